// Loading from programs: another world, the world's component files (images,
// messages, palette, resources, sounds, the font), pictures into data slots,
// and a picture file shown on the current display.
//
// Component loaders run while gLoadingFromScript is set, so that their file
// errors come back as results instead of alerts.
//
// Every file a loader opens for a program is held to the world's folder as
// the file built-ins' paths are (kpl_file_ops.cpp): while it runs, a
// confinement (platform/paths.h) opens paths below the folder from its
// descriptor without following links, and refuses paths elsewhere except
// the files the user chose through `fsel`. A relative path with a folder in
// it is taken inside the world's folder; a bare name is looked for where
// the loaders look for it (beside the configuration), and then held to the
// folder too. A refused file loads nothing: the loader's error comes back. A world load never replaces
// the world under the running program: `loadkmx` checks the file, ends the
// run with -32768 and leaves the load pending, and whoever ran the program
// opens the world once the run has returned (FinishKplWorldLoad).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/arena.h"
#include "engine/core/config.h"
#include "engine/core/device_library.h"
#include "engine/core/display_device.h"
#include "engine/core/engine_state.h"
#include "engine/core/undo.h"
#include "engine/core/views.h"
#include "engine/core_upcalls.h"
#include "engine/kpl/kpl_builtins.h"
#include "engine/kpl/kpl_local.h"
#include "engine/media_editor_services.h"
#include "engine/run/background.h"
#include "engine/shell_services.h"
#include "engine/storage/chunk_file.h"
#include "engine/storage/data_files.h"
#include "engine/storage/file_commands.h"
#include "engine/storage/whole_file.h"
#include "engine/storage/world_open.h"
#include "platform/paths.h"

namespace {

constexpr int32_t kPathSize = 1024;

// The world a program asked for; empty when none is pending.
std::string gPendingWorld;

// Pops a path argument: its text, false for the null string or an
// unreadable one.
bool PopPath(std::string* path) {
    Ref32 p = PopKplString();
    return p != 0 && gKplStatus > 0 && KplReadText(p, path);
}

bool IsBareName(const std::string& path) { return path.find_first_of("\\/:") == std::string::npos; }

// The short form of an existing path, a relative path with a folder in it
// taken inside the world's folder; a bare name, or a path where nothing is
// (the loader then reports the missing file), unchanged.
std::string Shortened(const std::string& path) {
    if (IsBareName(path)) return path;
    std::string full = path;
    if (!IsPathSeparator(path[0]) && path.find(':') == std::string::npos) {
        std::string folder = KplWorldFolder();
        if (folder.empty()) return path;
        full = folder + "/" + path;
    }
    char out[kPathSize];
    return LocateFileShort(full.c_str(), out, sizeof out) ? std::string(out) : full;
}

// Holds the files opened while it stands to the world's folder (see the
// top of the file); with `outside`, paths outside the folder open as usual
// and only those below it are held to no links. `held` is false when the
// world has no folder: nothing may be loaded then.
struct ConfinedLoad {
    bool held = false;
    explicit ConfinedLoad(bool outside = false) {
        T_CONFINEMENT c;
        c.folder = KplWorldFolder(&c.spelt);
        c.allowed = &KplChosenPaths();
        c.outside = outside;
        held = !c.folder.empty() && BeginConfinement(c);
    }
    ~ConfinedLoad() {
        if (held) EndConfinement();
    }
    ConfinedLoad(const ConfinedLoad&) = delete;
    ConfinedLoad& operator=(const ConfinedLoad&) = delete;
};

// Runs a loader confined, with file errors returned rather than shown.
int32_t Quietly(int32_t (*loader)(const char*), const std::string& path) {
    if (KplPathHasParentStep(path)) return -1;
    std::string shortened = Shortened(path);
    ConfinedLoad confined;
    if (!confined.held) return -1;
    int32_t kept = gLoadingFromScript;
    gLoadingFromScript = 1;
    int32_t r = loader(shortened.c_str());
    gLoadingFromScript = kept;
    return r;
}

// ---- component files -----------------------------------------------------------------------------
template <int32_t (*loader)(const char*)>
void OpLoadFile() {
    std::string path;
    KplPushInt(PopPath(&path) ? Quietly(loader, path) : -1);
}

// loadimg(path, remap): the images, mapped to the palette when asked; -1
// when they cannot be (they stay loaded as the file holds them).
void OpLoadimg() {
    int32_t remap = KplPopInt();
    std::string path;
    if (!PopPath(&path)) return KplPushInt(-1);
    int32_t r = Quietly(LoadSpritesFile, path);
    if (r == 0 && remap != 0) r = RemapAllImagesToPalette();
    KplPushInt(r);
}

// The slot and flags of the loadpic under way.
int32_t gLoadpicSlot, gLoadpicFlags;

// loadpic(path, slot, flags): into data slot 1..32, below 1 the first empty
// one; the slot number, -1 when there is no such slot, or the loader's error.
void OpLoadpic() {
    int32_t flags = KplPopInt(), slot = KplPopInt();
    std::string path;
    if (!PopPath(&path)) return KplPushInt(-1);
    if (slot < 1)
        for (int32_t i = 0; i < kDataSlotCount && slot < 1; ++i)
            if (!gDataSlots[i] || gDataSlotLength[i] <= 0) slot = i + 1;
    if (slot < 1 || slot > kDataSlotCount) return KplPushInt(-1);
    gLoadpicSlot = slot - 1;
    gLoadpicFlags = flags;
    int32_t r = Quietly([](const char* p) { return LoadDataSlotFile(p, gLoadpicSlot, gLoadpicFlags); }, path);
    if (r != 0) return KplPushInt(r);
    if (gBackgroundImage == slot - 1) {
        gBackgroundImage = -1;
        SelectView(gCurrentViewNumber);
    }
    KplPushInt(slot);
}

// ---- a picture on the screen ---------------------------------------------------------------------
constexpr int32_t kDisplayShown = 0, kDisplayNoPath = -1, kDisplayNoMemory = -2, kDisplayUnreadable = -3,
                  kDisplayNoCodec = -4;
constexpr int32_t kPcxPaletteBlock = 769;  // marker byte and 768 palette bytes at a PCX picture's end

// display(path, keep palette): 0 shown, -1 no path, -2 out of memory, -3 the
// file cannot be converted or read, or the display drew nothing of it, -4 no
// image codec.
void OpDisplay() {
    int32_t keepPalette = KplPopInt();
    std::string path;
    if (!PopPath(&path)) return KplPushInt(kDisplayNoPath);
    std::string shortened = Shortened(path);
    std::vector<uint8_t> bytes;
    int32_t r = -1;
    if (ConfinedLoad confined; confined.held && !KplPathHasParentStep(path)) {
        gFileOpIsLoad = 1;
        std::string resolved = ResolveDataPath(shortened.c_str(), nullptr);
        int32_t kept = gLoadingFromScript;
        gLoadingFromScript = 1;
        r = ReadPictureFile(resolved, &bytes);
        gLoadingFromScript = kept;
    }
    if (r != 0 || bytes.empty()) return KplPushInt(r == -2 ? kDisplayNoCodec : kDisplayUnreadable);
    if (keepPalette == 0 && bytes.size() >= size_t(kPcxPaletteBlock)) bytes[bytes.size() - kPcxPaletteBlock] = 0;
    auto* data = static_cast<uint8_t*>(AllocMemory(int32_t(bytes.size())));
    if (!data) return KplPushInt(kDisplayNoMemory);
    std::memcpy(data, bytes.data(), bytes.size());
    T_PICTUREREQUEST request{};
    request.data = data;
    request.length = uint32_t(bytes.size());
    request.mode = PICTMODE_PCX_FILE;
    int32_t d = gCurrentDisplayDevice;
    void* drawn = nullptr;
    if (d >= 0 && d < kDevicesPerClass) {
        request.width = int16_t(gScreenWidth[d]);
        request.height = int16_t(gScreenHeight[d]);
        drawn = CallDeviceOp(DEVCLASS_DISPLAY, d, DISPOP_PICTURE, &request);
    }
    FreeMemory(data);
    KplPushInt(drawn ? kDisplayShown : kDisplayUnreadable);
}

// ---- another world -------------------------------------------------------------------------------
// A bare name lies in the configuration's folder, or beside the container
// that folder lies in.
std::string WorldPath(const std::string& name) {
    if (name.find_first_of("\\/:") != std::string::npos) return name;
    std::string folder = gDefaultDir, part, file;
    if (const char* container = SplitPathUpper(folder.c_str(), &part, &file)) {
        std::string containerPath(folder.c_str(), size_t(container - folder.c_str()) + 4);
        SplitPath(containerPath.c_str(), &folder, &file);
    }
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
    return folder + name;
}

// loadkmx(name): a world that can be read ends the run; it is opened once
// the run has returned. A name that cannot be opened changes nothing.
void OpLoadkmx() {
    Ref32 p = PopKplString();
    std::string name;
    if (p == 0 || gKplStatus < 0 || !KplReadText(p, &name) || KplPathHasParentStep(name)) return;
    std::string path = Shortened(WorldPath(name));
    {
        ConfinedLoad confined;
        FILE* f = confined.held ? HostOpen(path, "rb") : nullptr;
        if (!f) return;
        std::fclose(f);
    }
    gPendingWorld = path;
    gKplStatus = KPLERR_WORLD_LOADED;
    if (gKplResumeBlock) StoreI32(gKplResumeBlock, KPLRESUME_OFFSET, 0);
    gKplResumeBlock = nullptr;
}

}  // namespace

void FinishKplWorldLoad() {
    if (gPendingWorld.empty()) return;
    std::string path;
    path.swap(gPendingWorld);
    StopAllSounds();
    PauseTimingForFileAccess(0);
    int32_t kept = gLoadingFromScript;
    gLoadingFromScript = 1;
    {
        // What was checked is what opens: below the old world's folder no link is followed.
        ConfinedLoad confined(true);
        if (confined.held) OpenWorldFile(path.c_str());
    }
    gLoadingFromScript = kept;
    ResumeTimingAfterFileAccess(0);
    SelectView(gMainViewNumber);
    MenuCaptionsFromDialogue(gCurrentMenuName);
}

void InstallKplLoadingBuiltins(KplHandler* t) {
    t[512] = OpLoadimg;
    t[513] = OpLoadFile<LoadMessagesFile>;
    t[514] = OpLoadFile<LoadPaletteFile>;
    t[515] = OpLoadpic;
    t[516] = OpLoadFile<LoadResourcesFile>;
    t[517] = OpLoadFile<LoadSoundsFile>;
    t[518] = OpLoadFile<LoadFontFile>;
    t[519] = OpDisplay;
    t[688] = OpLoadkmx;
}
