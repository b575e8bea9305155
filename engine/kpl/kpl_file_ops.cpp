// Files for object programs: eight stream slots with the C library's stream
// semantics, the engine's file selector, and removing and renaming files.
//
// A world's program may come from anywhere, so every path it names is held
// to the world's own folder (KplWorldFolder): a relative path is taken
// inside it, an absolute one must lie below it as written, and a path with a
// ".." component is refused whatever it leads to. The path is then opened
// from the folder's descriptor one component at a time without following
// links, so a link inside the folder, dangling or not, opens nothing, and a
// folder swapped for a link between the check and the open cannot lead
// outside. The paths the user picked through `fsel` during this run are
// allowed wherever they are. A refused path opens, removes or renames
// nothing and answers -1.
//
// A mode with u or U opens the stream through the browser link
// (engine/shell_services.h); such a stream can only be read.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "engine/core/arena.h"
#include "engine/core/engine_state.h"
#include "engine/core/startup.h"
#include "engine/core/undo.h"
#include "engine/core_upcalls.h"
#include "engine/kpl/kpl_builtins.h"
#include "engine/kpl/kpl_local.h"
#include "engine/shell_services.h"
#include "engine/storage/whole_file.h"
#include "platform/file_url.h"
#include "platform/paths.h"

void* gKplFiles[kKplFileSlots];
uint8_t gKplFileModes[kKplFileSlots];

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kSelectAnyFile = 0x5FFFFFFF;
constexpr int32_t kChosenPathSize = 1024;  // the `fsel` result block

// Canonical forms of the paths the user chose through `fsel` in this run.
std::set<std::string> gChosenPaths;
char* gChosenPathBlock;

// ---- where a program may touch files -----------------------------------------------------------
// The absolute form of `host` with every link and "." followed, as far as
// it exists; empty when it cannot be formed.
std::string Canonical(const std::string& host) {
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::absolute(host, ec), ec);
    return ec ? std::string() : p.string();
}

bool HasParentStep(const std::string& path) {
    size_t start = 0;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || IsPathSeparator(path[i])) {
            if (path.compare(start, i - start, "..") == 0 && i - start == 2) return true;
            start = i + 1;
        }
    }
    return false;
}

bool IsAbsolute(const std::string& path) {
    if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') return true;
    return !path.empty() && IsPathSeparator(path[0]);
}

// The folder a program's path leads into, open, and the rest of the path
// inside it (for a file the user chose: its folder and its name); no folder
// when the path is refused.
struct Target {
    int folder = -1;
    std::string relative;
    Target() = default;
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;
    ~Target() {
        if (folder >= 0) ::close(folder);
    }
    bool Refused() const { return folder < 0; }
};

// Where a program's `path` leads: inside the world's folder (a relative path,
// or an absolute one below the folder as the engine spells it or as it
// really is), else to a file the user chose, else nowhere.
void FindTarget(const std::string& path, Target* t) {
    if (path.empty() || HasParentStep(path)) return;
    std::string spelt;
    std::string root = KplWorldFolder(&spelt);
    std::string relative = path;
    bool inside = !root.empty() && !IsAbsolute(path);
    if (!inside && !root.empty() && IsAbsolute(path)) {
        std::string host = HostPath(path);
        inside = PathBelow(root, host, &relative) || (!spelt.empty() && PathBelow(HostPath(spelt), host, &relative));
    }
    if (inside) {
        t->folder = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        t->relative = relative;
        return;
    }
    std::string host = IsAbsolute(path) ? HostPath(path) : std::string();
    std::string canonical = host.empty() || host[0] != '/' ? std::string() : Canonical(host);
    if (canonical.empty() || !gChosenPaths.count(canonical)) return;
    size_t cut = canonical.rfind('/');
    t->folder = ::open(cut == 0 ? "/" : canonical.substr(0, cut).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    t->relative = canonical.substr(cut + 1);
}

// ---- the bracket of every file access ---------------------------------------------------------------
struct FileAccess {
    bool pause;
    explicit FileAccess(bool pauseTiming = true) : pause(pauseTiming) {
        StopAllSounds();
        if (pause) PauseTimingForFileAccess(0);
    }
    ~FileAccess() {
        if (pause) ResumeTimingAfterFileAccess(0);
    }
};

bool Running() { return gKplStatus > 0; }

// Pops a slot argument: the slot's number when it holds a stream, else -1.
int32_t PopSlot() {
    auto slot = int16_t(KplPopInt());
    return slot >= 0 && slot < kKplFileSlots && gKplFiles[slot] ? slot : -1;
}

FILE* Local(int32_t slot) { return static_cast<FILE*>(gKplFiles[slot]); }
bool IsLink(int32_t slot) { return gKplFileModes[slot] != 0; }

// A string argument's text; false for a null string or an unreadable one
// (the run's status is left as the pop left it).
bool PopText(std::string* text) {
    Ref32 p = PopKplString();
    if (p == 0) return false;
    int16_t status = gKplStatus;
    bool ok = KplReadText(p, text);
    if (!ok && status > 0) gKplStatus = status;
    return ok;
}

// ---- opening and closing ------------------------------------------------------------------------------
int32_t OpenStream(const std::string& path, const std::string& mode) {
    int32_t slot = 0;
    while (slot < kKplFileSlots && gKplFiles[slot]) ++slot;
    if (slot == kKplFileSlots) return -1;
    bool link = mode.find_first_of("uU") != std::string::npos;
    std::string local = path;
    bool localFile = !link || !HasUrlScheme(path) || FileUrlPath(path, &local);
    FileAccess access;
    if (link && !localFile) {
        // Another scheme: the link itself fetches it.
        gKplFileModes[slot] = 1;
        gKplFiles[slot] = LinkOpenStream(path.c_str(), mode.c_str());
        if (!gKplFiles[slot]) gKplFileModes[slot] = 0;
        return gKplFiles[slot] ? slot : -1;
    }
    Target target;
    FindTarget(local, &target);
    if (target.Refused()) return -1;
    if (link) {
        // A local file through the link: opened here, read through the
        // descriptor, so the link reads what was checked.
        FILE* f = FopenBeneath(target.folder, target.relative, "rb");
        if (!f) return -1;
        gKplFileModes[slot] = 1;
        gKplFiles[slot] = LinkOpenStream(ReopenPathOf(f).c_str(), mode.c_str());
        std::fclose(f);
        if (!gKplFiles[slot]) gKplFileModes[slot] = 0;
        return gKplFiles[slot] ? slot : -1;
    }
    gKplFiles[slot] = FopenBeneath(target.folder, target.relative, mode.c_str());
    return gKplFiles[slot] ? slot : -1;
}

void OpFopen() {
    std::string path, mode;
    bool haveMode = PopText(&mode);
    bool havePath = PopText(&path);
    KplPushInt(haveMode && havePath && Running() ? OpenStream(path, mode) : -1);
}

int32_t CloseSlot(int32_t slot) {
    int32_t r;
    if (IsLink(slot)) {
        gKplFileModes[slot] = 0;
        r = LinkCloseStream(gKplFiles[slot]);
    } else {
        r = std::fclose(Local(slot));
    }
    if (r == 0) gKplFiles[slot] = nullptr;
    return r;
}

void OpFclose() {
    int32_t slot = PopSlot();
    if (slot < 0 || !Running()) return KplPushInt(-1);
    FileAccess access;
    KplPushInt(CloseSlot(slot));
}

// ---- reading and writing --------------------------------------------------------------------------------
// The arguments of fread and fwrite: buffer, size, count, slot; the bytes
// size x count, or -1 when the call cannot go on.
struct Transfer {
    Ref32 buffer;
    int32_t size, count, slot;
    int64_t Bytes() const { return int64_t(size) * count; }
};

// A buffer argument: a pointer of any storage type; another tag ends the run
// with -8 and gives null.
Ref32 PopBuffer() {
    KplEntry e = KplPopRaw();
    if (e.value == 0) return 0;
    if (!(e.tag & kKplTagPointerBit)) {
        gKplStatus = KPLERR_TYPE;
        return 0;
    }
    return Ref32(e.value);
}

bool PopTransfer(Transfer* t) {
    t->slot = PopSlot();
    t->count = uint16_t(KplPopInt());
    t->size = uint16_t(KplPopInt());
    t->buffer = PopBuffer();
    return t->slot >= 0 && t->buffer != 0 && Running();
}

// The native address of the buffer when its place holds all `bytes`, else
// null (the run goes on). A place the program may write (a variable, an
// `alloc` buffer) holds its whole length; for reading from a place it may
// not write (a literal, a read-only field) only its text and the NUL count.
uint8_t* CheckedBuffer(Ref32 p, int64_t bytes, bool intoBuffer) {
    if (bytes > INT32_MAX) return nullptr;
    int32_t n = std::max<int32_t>(int32_t(bytes), 1);
    int16_t status = gKplStatus;
    uint8_t* a = KplAccess(p, n, 1);
    gKplStatus = status;
    if (a || intoBuffer) return a;
    int32_t readable = KplReadableBytes(p);
    gKplStatus = status;
    if (readable <= 0) return nullptr;
    auto* text = static_cast<uint8_t*>(PtrOf(p));
    size_t extent = std::min<size_t>(strnlen(reinterpret_cast<const char*>(text), size_t(readable)) + 1, size_t(readable));
    return size_t(n) <= extent ? text : nullptr;
}

void OpFread() {
    Transfer t;
    if (!PopTransfer(&t)) return KplPushInt(-1);
    uint8_t* into = CheckedBuffer(t.buffer, t.Bytes(), true);
    if (!into) return KplPushInt(-1);
    FileAccess access;
    if (IsLink(t.slot)) return KplPushInt(LinkReadStream(into, t.size, t.count, gKplFiles[t.slot]));
    KplPushInt(t.Bytes() == 0 ? 0 : int32_t(std::fread(into, size_t(t.size), size_t(t.count), Local(t.slot))));
}

void OpFwrite() {
    Transfer t;
    if (!PopTransfer(&t) || IsLink(t.slot)) return KplPushInt(-1);
    const uint8_t* from = CheckedBuffer(t.buffer, t.Bytes(), false);
    if (!from) return KplPushInt(-1);
    FileAccess access;
    KplPushInt(t.Bytes() == 0 ? 0 : int32_t(std::fwrite(from, size_t(t.size), size_t(t.count), Local(t.slot))));
}

void OpFseek() {
    int32_t origin = KplPopInt();
    int32_t offset = KplPopInt();
    int32_t slot = PopSlot();
    if (slot < 0 || !Running() || IsLink(slot)) return KplPushInt(-1);
    FileAccess access(false);
    int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : -1;
    KplPushInt(whence < 0 ? -1 : std::fseek(Local(slot), offset, whence));
}

void OpFtell() {
    int32_t slot = PopSlot();
    if (slot < 0 || !Running() || IsLink(slot)) return KplPushInt(-1);
    FileAccess access;
    long at = std::ftell(Local(slot));
    KplPushInt(at < 0 || at > INT32_MAX ? -1 : int32_t(at));
}

void OpFputc() {
    int32_t slot = PopSlot();
    int32_t c = KplPopInt();
    if (slot < 0 || !Running() || IsLink(slot)) return KplPushInt(-1);
    FileAccess access;
    KplPushInt(std::fputc(c, Local(slot)));
}

void OpFgetc() {
    int32_t slot = PopSlot();
    if (slot < 0 || !Running()) return KplPushInt(-1);
    FileAccess access;
    KplPushInt(IsLink(slot) ? LinkStreamOp6(gKplFiles[slot]) : std::fgetc(Local(slot)));
}

void OpFputs() {
    int32_t slot = PopSlot();
    std::string text;
    bool haveText = PopText(&text);
    if (slot < 0 || !haveText || !Running() || IsLink(slot)) return KplPushInt(-1);
    FileAccess access;
    KplPushInt(std::fputs(text.c_str(), Local(slot)));
}

// ---- the file selector, removing and renaming --------------------------------------------------------------
void OpFsel() {
    std::string folder, name, prompt;
    bool havePrompt = PopText(&prompt);
    bool haveName = PopText(&name);
    bool haveFolder = PopText(&folder);
    if (!havePrompt || !haveName || !haveFolder || !Running()) return KplPush(KPLTYPE_NULL_STRING, 0);
    const char* chosen;
    {
        FileAccess access;
        chosen = SelectFile(folder.c_str(), name.c_str(), prompt.c_str(), kSelectAnyFile);
    }
    size_t length = chosen ? std::strlen(chosen) : 0;
    if (length == 0 || length >= size_t(kChosenPathSize)) return KplPush(KPLTYPE_NULL_STRING, 0);
    if (!gChosenPathBlock) gChosenPathBlock = static_cast<char*>(AllocMemory(kChosenPathSize));
    if (!gChosenPathBlock) return KplPush(KPLTYPE_NULL_STRING, 0);
    std::memcpy(gChosenPathBlock, chosen, length + 1);
    std::string canonical = Canonical(HostPath(chosen));
    if (!canonical.empty()) gChosenPaths.insert(canonical);
    KplNoteEngineField(gChosenPathBlock, int32_t(length) + 1, 0);
    KplPush(KPLTYPE_STRING, int32_t(RefOf(gChosenPathBlock)));
}

void OpRemove() {
    std::string path;
    if (!PopText(&path) || !Running()) return KplPushInt(-1);
    Target t;
    FindTarget(path, &t);
    if (t.Refused()) return KplPushInt(-1);
    FileAccess access;
    KplPushInt(RemoveBeneath(t.folder, t.relative) == 0 ? 0 : -1);
}

void OpRename() {
    std::string from, to;
    bool haveTo = PopText(&to);
    bool haveFrom = PopText(&from);
    if (!haveFrom || !haveTo || !Running()) return KplPushInt(-1);
    Target a, b;
    FindTarget(from, &a);
    FindTarget(to, &b);
    if (a.Refused() || b.Refused()) return KplPushInt(-1);
    FileAccess access;
    KplPushInt(RenameBeneath(a.folder, a.relative, b.folder, b.relative) == 0 ? 0 : -1);
}

}  // namespace

std::string KplWorldFolder(std::string* spelt) {
    std::string folder = gWorldFolder;
    if (gWorldFilePath.empty()) {
        folder = DefaultWorldFolder();
    } else {
        // A world inside a container: the container's folder.
        for (const char* ext : {".KMX", ".ZQL", ".VCA"}) {
            size_t at = FindMemberSeparator(folder, ext);
            if (at == std::string::npos) continue;
            folder.resize(at);
            size_t cut = folder.find_last_of("\\/");
            folder.resize(cut == std::string::npos ? 0 : cut + 1);
        }
    }
    if (spelt) *spelt = folder;
    return folder.empty() ? std::string() : ExistingHostPath(folder);
}

const std::set<std::string>& KplChosenPaths() { return gChosenPaths; }

bool KplPathHasParentStep(const std::string& path) { return HasParentStep(path); }

void ResetKplFiles() {
    for (int32_t slot = 0; slot < kKplFileSlots; ++slot) {
        if (!gKplFiles[slot]) continue;
        if (IsLink(slot)) LinkCloseStream(gKplFiles[slot]);
        else std::fclose(Local(slot));
        gKplFiles[slot] = nullptr;
        gKplFileModes[slot] = 0;
    }
    FreeMemory(gChosenPathBlock);
    gChosenPathBlock = nullptr;
}

void InstallKplFileBuiltins(KplHandler* t) {
    t[384] = OpFopen;
    t[385] = OpFclose;
    t[386] = OpFread;
    t[387] = OpFwrite;
    t[388] = OpFseek;
    t[389] = OpFtell;
    t[390] = OpFputc;
    t[391] = OpFgetc;
    t[392] = OpFputs;
    t[393] = OpFsel;
    t[394] = OpRemove;
    t[395] = OpRename;
}
