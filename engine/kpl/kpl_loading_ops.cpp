// Loading from programs: another world, the world's component files (images,
// messages, palette, resources, sounds, the font), pictures into data slots,
// and a picture file shown on the current display.
//
// Component loaders run while gLoadingFromScript is set, so that their file
// errors come back as results instead of alerts. A world load never replaces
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

// The short form of an existing path; the path unchanged when nothing is
// there (the loader then reports the missing file).
std::string Shortened(const std::string& path) {
    char out[kPathSize];
    return LocateFileShort(path.c_str(), out, sizeof out) ? std::string(out) : path;
}

// Runs a loader with file errors returned rather than shown.
int32_t Quietly(int32_t (*loader)(const char*), const std::string& path) {
    int32_t kept = gLoadingFromScript;
    gLoadingFromScript = 1;
    int32_t r = loader(Shortened(path).c_str());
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
    int32_t kept = gLoadingFromScript;
    gLoadingFromScript = 1;
    int32_t r = LoadDataSlotFile(Shortened(path).c_str(), slot - 1, flags);
    gLoadingFromScript = kept;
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
constexpr int32_t kPictureKind = 4;  // a picture file's bytes

// display(path, keep palette): 0 shown, -1 no path, -2 out of memory, -3 the
// file cannot be converted or read, -4 no image codec.
void OpDisplay() {
    int32_t keepPalette = KplPopInt();
    std::string path;
    if (!PopPath(&path)) return KplPushInt(kDisplayNoPath);
    gFileOpIsLoad = 1;
    std::string resolved = Shortened(ResolveDataPath(path.c_str(), nullptr));
    std::vector<uint8_t> bytes;
    int32_t kept = gLoadingFromScript;
    gLoadingFromScript = 1;
    int32_t r = ReadPictureFile(resolved, &bytes);
    gLoadingFromScript = kept;
    if (r != 0 || bytes.empty()) return KplPushInt(r == -2 ? kDisplayNoCodec : kDisplayUnreadable);
    if (keepPalette == 0 && bytes.size() >= size_t(kPcxPaletteBlock)) bytes[bytes.size() - kPcxPaletteBlock] = 0;
    auto* data = static_cast<uint8_t*>(AllocMemory(int32_t(bytes.size())));
    if (!data) return KplPushInt(kDisplayNoMemory);
    std::memcpy(data, bytes.data(), bytes.size());
    T_PICTUREREQUEST request{};
    request.data = data;
    request.length = uint32_t(bytes.size());
    request.mode = kPictureKind;
    int32_t d = gCurrentDisplayDevice;
    if (d >= 0 && d < kDevicesPerClass) {
        request.width = int16_t(gScreenWidth[d]);
        request.height = int16_t(gScreenHeight[d]);
        CallDeviceOp(DEVCLASS_DISPLAY, d, DISPOP_PICTURE, &request);
    }
    FreeMemory(data);
    KplPushInt(kDisplayShown);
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
    if (p == 0 || gKplStatus < 0 || !KplReadText(p, &name)) return;
    std::string path = Shortened(WorldPath(name));
    if (FILE* f = std::fopen(path.c_str(), "rb"))
        std::fclose(f);
    else
        return;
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
    OpenWorldFile(path.c_str());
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
