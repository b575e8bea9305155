// The built-ins that make, copy and delete objects through the world
// editor's workers (engine/world_editor_services.h): dup, create, delete,
// export and import. While one runs the editor's workers show no dialogue
// and record no undo (gKplObjectCall), and put their result on the value
// stack themselves; the flag is cleared on every path.
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/engine_state.h"
#include "engine/core/undo.h"
#include "engine/core/world_db.h"
#include "engine/kpl/kpl_builtins.h"
#include "engine/kpl/kpl_local.h"
#include "engine/shell_services.h"
#include "engine/world_editor_services.h"

namespace {

// Clone mode of the editor's copy.
constexpr int32_t kCopyClone = 1;

// The editor's workers run as a script's call while this lives.
struct ObjectCall {
    ObjectCall() { gKplObjectCall = 1; }
    ~ObjectCall() { gKplObjectCall = 0; }
};

// Pops an object number; -1 when the value names no object.
int32_t PopObjectNumber() {
    int32_t n = -1;
    ObjectArgumentNumbered(ATTR_STANDARD, &n);
    return n;
}

// dup(o): the copy of o's subtree as o's next sibling; 0 when it cannot be made.
void OpDup() {
    const int32_t n = PopObjectNumber();
    if (gKplStatus <= 0) return;
    ObjectCall call;
    SelectObjectForScript(int16_t(n));
    DuplicateObject(kCopyClone);
}

// The attribute types a script lists: int16 values up to the first negative
// one, read only inside the variable or buffer that holds them.
std::vector<int16_t> ReadTypeList(Ref32 list) {
    std::vector<int16_t> types;
    if (list == 0) return types;
    auto* at = static_cast<uint8_t*>(PtrOf(list));
    uint8_t *lo = nullptr, *hi = nullptr;
    if (!KplDataSpan(at, &lo, &hi) || at < lo) return types;
    for (uint8_t* p = at; hi - p >= 2; p += 2) {
        const int16_t t = LoadI16(p, 0);
        if (t < 0) break;
        types.push_back(t);
    }
    return types;
}

// create(shape, types): a new object for the shape with the listed attribute types.
void OpCreate() {
    const Ref32 list = PopKplPointer(KPLREF_RO_SHORT);
    const int32_t shape = KplPopInt();
    if (gKplStatus < 0) return;
    // The list is copied first: making the object may move the world that holds it.
    const std::vector<int16_t> types = ReadTypeList(list);
    const int16_t n = CreateObjectForShape(int16_t(shape), types.data(), int32_t(types.size()));
    if (n != -1) KplPush(KPLTYPE_OBJNUM, n);
}

// delete(o): deletes o with its subtree; the count of objects deleted. A
// program that deleted its own object ends.
void OpDelete() {
    const int32_t n = PopObjectNumber();
    if (gKplStatus <= 0) return;
    {
        ObjectCall call;
        SelectObjectForScript(int16_t(n));
        WorldCmd_Delete();
    }
    if (!GetObjectHeader(gCurrentObjectNumber)) gKplStatus = KPLERR_DONE;
}

// export(o, path): o's subtree written as a clip-art file. The built-in
// gives the script no value: nothing is left on the stack, also when there
// is no object or path or the file cannot be written.
void OpExport() {
    const Ref32 path = PopKplString();
    const int32_t n = PopObjectNumber();
    if (gKplStatus <= 0) return;
    std::string text;
    if (n < 0 || path == 0 || !KplReadText(path, &text) || text.empty()) return;
    StopAllSounds();
    ObjectCall call;
    ScriptExportClipArt(int16_t(n), text.c_str());
}

// import(path, remap): the clip-art file merged into the world; the new top
// object, or object 0 for no path or a file that cannot be loaded.
void OpImport() {
    const int32_t remap = KplPopInt();
    const Ref32 path = PopKplString();
    if (gKplStatus <= 0) return;
    std::string text;
    if (path == 0 || !KplReadText(path, &text) || text.empty()) return KplPush(KPLTYPE_OBJNUM, 0);
    StopAllSounds();
    int32_t n = 0;
    {
        ObjectCall call;
        n = ScriptImportClipArt(text.c_str(), remap);
    }
    KplPush(KPLTYPE_OBJNUM, n > 0 ? n : 0);
}

}  // namespace

void InstallKplObjectEditBuiltins(KplHandler* t) {
    t[689] = OpDup;
    t[690] = OpCreate;
    t[691] = OpDelete;
    t[692] = OpExport;
    t[693] = OpImport;
}
