// World records: the bytes are the world member of the sample world, which
// is opened and run for a few frames; objects are looked up, picked and
// their points read, and the first viewpoints visited. Every object the index
// holds must store its total length (its records and end mark), whatever
// value the member carried. Then the world is edited as the world editor
// edits it (records inserted into objects and removed again, the block
// growing and moving), which relocates the links and the addresses inside
// the objects' programs, and run again; the object names are listed and
// looked up, and object 1 is deleted with its subtree as a script does it.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/core/bytes.h"
#include "engine/core/engine_state.h"
#include "engine/core/hierarchy.h"
#include "engine/core/world_db.h"
#include "editors/world/world_selection.h"
#include "editors/world/world_tree.h"
#include "engine/kpl/kpl_interpreter.h"
#include "engine/world_editor_services.h"
#include "fuzz/fuzz_engine.h"

namespace {

void CheckTotalLengths() {
    for (uint32_t n = 0; n < uint32_t(kMaxObjects); ++n) {
        const uint8_t* h = GetObjectHeader(n);
        if (h == nullptr) continue;
        const uint8_t* q = h;
        while (LoadI16(q, ATTRHEAD_TYPE) >= 0) q += LoadU16(q, ATTRHEAD_LENGTH);
        if (LoadU16(h, OBJ_RUN_LENGTH) != uint16_t(q + 2 - h)) std::abort();
    }
}

// A text record of `length` bytes.
std::vector<uint8_t> TextRecord(int32_t length) {
    std::vector<uint8_t> r(size_t(length), 'x');
    StoreI16(r.data(), ATTRHEAD_TYPE, ATTR_TEXT);
    StoreU16(r.data(), ATTRHEAD_LENGTH, uint16_t(length));
    return r;
}

// Inserts a record behind the object's header, then takes it out again.
void EditObject(uint32_t n, int32_t length) {
    uint8_t* h = GetObjectHeader(n);
    if (!h) return;
    const std::vector<uint8_t> text = TextRecord(length);
    const int32_t at = int32_t(h - gWorldBlock) + LoadU16(h, ATTRHEAD_LENGTH);
    ReplaceWorldBytes(gWorldBlock + at, length, 0, gWorldBlock + gWorldBlockCapacity, text.data());
    if (gOutOfMemoryFlag) return;
    ReplaceWorldBytes(gWorldBlock + at, 0, length, gWorldBlock + gWorldBlockCapacity, nullptr);
}

// The world editor's walks of the record list (the name list, names looked
// up) and a script's delete of an object with its subtree and name group.
void NameAndDelete() {
    for (const T_PICKENTRY& e : BuildObjectNameList())
        if (e.text) FindObjectByName(e.text);
    FindObjectNameRecord(1);
    gKplObjectCall = 1;
    SetCurrentObject(1);
    if (gCurrentObject == 1) WorldCmd_Delete();
    gKplObjectCall = 0;
    gKplStackDepth = 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartEngine();
    // The script's value stack (made on its first push and kept) exists
    // before the first run ends, so that the delete's count is no growth.
    PushKplValue(0, 0);
    gKplStackDepth = 0;
    if (FuzzOpenSampleWith(".WLD", data, size)) {
        CheckTotalLengths();
        FuzzRunFrames(3);
        for (uint32_t n = 0; n < 4; ++n) {
            for (uint32_t kind = 0; kind < 3; ++kind) FindObjectRecord(n, kind);
            int32_t x, y, z;
            for (uint32_t point = 0; point < 3; ++point) GetObjectPoint(n, point, &x, &y, &z);
        }
        T_PICKRESULT pick;
        for (int16_t at : {0, 80, 160}) PickAtPoint(at, at, &pick, 0);
        for (int32_t v = 0; v < 3; ++v) GoToViewpoint(v);
        FuzzRunFrames(1);
        EditObject(0, 8);
        EditObject(1, 4096);  // more than the block's room: it grows
        EditObject(2, 6);
        FuzzRunFrames(1);
        NameAndDelete();
        FuzzRunFrames(1);
    }
    FuzzEndRun();
    return 0;
}
