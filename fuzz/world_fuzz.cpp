// World records: the bytes are the world member of the sample world, which
// is opened and run for a few frames; objects are looked up, picked and
// their points read, and the first viewpoints visited. Every object the index
// holds must store its total length (its records and end mark), whatever
// value the member carried. Then the world is edited as the world editor
// edits it (records inserted into objects and removed again, the block
// growing and moving), which relocates the links and the addresses inside
// the objects' programs, and run again. Last, objects are copied with their
// subtrees (the copies' references and the object numbers inside their
// programs renumbered), made for a shape, replaced by prepared records and
// deleted, as scripts and device libraries do, and the world must still pass
// the load's check; then the object names are listed and looked up, object 1
// is deleted with its subtree as a script does it, and the world runs again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/bytes.h"
#include "engine/core/engine_state.h"
#include "engine/core/hierarchy.h"
#include "engine/core/world_db.h"
#include "editors/world/world_selection.h"
#include "editors/world/world_tree.h"
#include "engine/kpl/kpl_interpreter.h"
#include "engine/kpl/kpl_values.h"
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

// The result a script's copy pushes.
int32_t CloneForScript(uint32_t n) {
    gKplObjectCall = 1;
    SelectObjectForScript(int16_t(n));
    DuplicateObject(1);
    gKplObjectCall = 0;
    return PopKplValue(KPLTYPE_OBJNUM);
}

void CheckWorld(const char* after) {
    std::string why;
    if (CheckWorldChunk(gWorldBlock, gWorldBlockUsed, &why) != 0) {
        std::fprintf(stderr, "world_fuzz: after %s the world fails its check: %s\n", after, why.c_str());
        std::abort();
    }
    CheckTotalLengths();
}

void MakeAndDeleteObjects() {
    const int32_t first = CloneForScript(1);
    const int32_t second = CloneForScript(2);
    CheckWorld("the copies");
    const int16_t types[] = {1, 2, 3, 7, 10, 15, 18, 20, 22, 23, 24, 26, -1};
    const int16_t made = CreateObjectForShape(int16_t(first % 7), types, 13);
    CheckWorld("the object made for a shape");
    if (const uint8_t* h = GetObjectHeader(1)) {
        const std::vector<uint8_t> records(h, h + LoadU16(h, OBJ_RUN_LENGTH));
        InsertObjectRecords(records.data(), "again", second > 0 ? second : -1);
        CheckWorld("the replaced records");
    }
    for (int32_t n : {first, int32_t(made), second})
        if (n > 0) DeleteObjectByNumber(n);
    CheckWorld("the deletes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartEngine();
    // The script value stack, made on first use and kept for the whole run,
    // exists from the first run on (the delete's count and the copies'
    // results are pushed on it, which must be no growth).
    PushKplValue(KPLTYPE_INT, 0);
    PopKplValue(KPLTYPE_INT);
    if (FuzzOpenSampleWith(".WLD", data, size)) {
        FuzzReached();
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
        // The copies come first: object 1 and its subtree go in the delete.
        MakeAndDeleteObjects();
        NameAndDelete();
        FuzzRunFrames(1);
    }
    FuzzEndRun();
    return 0;
}
