#include "engine/start/engine_start.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/device_library.h"
#include "engine/core/display_device.h"
#include "engine/core/engine_state.h"
#include "engine/core/events.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/pointer.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/world_clock.h"
#include "engine/start/device_start.h"
#include "engine/start/function_handlers.h"
#include "engine/core/undo.h"
#include "engine/core/undo_journal.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/manager.h"
#include "engine/kpl/kpl_scheduler.h"
#include "engine/run/background.h"
#include "engine/run/display.h"
#include "engine/shell_services.h"
#include "engine/storage/chunk_file.h"
#include "engine/storage/data_files.h"
#include "engine/storage/component_loaders.h"
#include "engine/storage/whole_file.h"
#include "engine/storage/world_open.h"
#include "engine/storage/world_stamp.h"
#include "platform/paths.h"
#include "platform/settings.h"

namespace {

constexpr int kPathPreferenceSize = 128;

// The world start-up was asked to open, as the steps find it.
struct StartWorld {
    std::string path;             // the world or configuration named; empty for the built-in world
    std::string configPath = {};  // the configuration the layout block is read from
    bool expanded = false;   // path is a temporary container expanded from gCompressedWorldName
};

// Texts that gMessageText points at.
std::string gFatalText;
std::string gNetworkFailure;

// The temporary container a compressed world was expanded into, while start-up runs.
std::string gExpandedWorld;
// Sound devices wait until the sound block stands.
int16_t gHeldSoundCount;

[[noreturn]] void Fatal(const char* text) {
    gFatalText = text ? text : "";
    gMessageText = gFatalText.c_str();
    FatalError(-1);
}
[[noreturn]] void FatalMsg(int message) {
    gMessageText = Msg(message);
    FatalError(-1);
}
// A failed chunk call: its report text when it left one, else gMessageText.
[[noreturn]] void FatalChunk() {
    if (!gFileErrorText.empty()) Fatal(gFileErrorText.c_str());
    FatalError(-1);
}

uint8_t* Alloc(int32_t size) { return size > 0 ? static_cast<uint8_t*>(AllocMemory(size)) : nullptr; }
void Free(uint8_t*& p) {
    if (p) FreeMemory(p);
    p = nullptr;
}

bool EndsWithSeparator(const std::string& s) { return !s.empty() && IsPathSeparator(s.back()); }

std::string Upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The name part of a path has an extension.
bool HasExtension(const std::string& p) {
    size_t slash = p.find_last_of("\\/:");
    size_t dot = p.rfind('.');
    return dot != std::string::npos && (slash == std::string::npos || dot > slash);
}

std::string FolderOf(const std::string& p) {
    size_t slash = p.find_last_of("\\/:");
    return slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
}

// A file search: the path itself, a container member, or (for a name without
// an extension) the name with ".CFG" or ".KMX".
bool PathMatchesFile(const std::string& p) {
    char out[1024];
    if (LocateFileShort(p.c_str(), out, sizeof out)) return true;
    if (!HasExtension(p))
        for (const char* ext : {".CFG", ".KMX"})
            if (LocateFileShort((p + ext).c_str(), out, sizeof out)) return true;
    return false;
}

std::string ShortForm(const std::string& p) {
    char out[1024];
    return LocateFileShort(p.c_str(), out, sizeof out) ? std::string(out) : p;
}

void NetworkClose() { CallDeviceOp(DEVCLASS_NETWORK, gCurrentNetworkDevice, 2, nullptr); }

// Entries of one configuration block (all, in order).
template <typename F>
void ForEachEntry(uint8_t* block, int32_t used, F f) {
    if (!block) return;
    for (uint8_t* e = ConfigFirstEntry(block, used); e; e = ConfigNextEntry(block, used, e)) f(e);
}

void RemoveExpandedWorld() {
    if (gExpandedWorld.empty()) return;
    DeleteFileAndRename(&gExpandedWorld, std::string());
}

// Loads one chunk of DEFAULT.KMX into a block of exactly its size.
uint8_t* LoadDefaultChunk(const std::string& container, const char* id, int32_t* length) {
    gFileErrorText.clear();
    int32_t size = GetChunkFileSize(container.c_str(), id, 0);
    if (size <= 0) FatalChunk();
    uint8_t* block = Alloc(size);
    if (!block) Fatal(("ERROR: Cannot allocate memory for the default " + std::string(id) + " data").c_str());
    int32_t got = LoadChunkFile(container.c_str(), block, size, id, 0);
    if (got != size) FatalChunk();
    *length = size;
    return block;
}

// The folder holds the shipped DEFAULT.KMX as a regular file.
bool HoldsShippedFiles(const std::string& folder) {
    std::string p = folder;
    if (!EndsWithSeparator(p)) p += "/";
    struct stat st;
    return ::stat(HostPath(p + "DEFAULT.KMX").c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// ---- the steps of InitEngine, in their order --------------------------------------------------------

// The path named on the command line when a file answers to it (the path
// itself, a container member, or the name with ".CFG" or ".KMX"), else "".
std::string NamedWorld(const char* pathArg) {
    std::string path = pathArg ? pathArg : "";
    return !path.empty() && PathMatchesFile(path) ? path : std::string();
}

void ZeroEngineTables() {
    std::memset(gMarkFunctionTable, 0, sizeof gMarkFunctionTable);
    std::fill(gViewTable, gViewTable + 8, nullptr);
    // The built-in view and the working view start as the program started
    // them: the cameras a run's worlds gave them are that run's.
    ResetDefaultWindow();
    std::memset(gCurrentView, 0, sizeof gCurrentView);
    std::memset(gKeyFunctionTable, 0, sizeof gKeyFunctionTable);
    std::memset(gChunkAccessFlags, 0, sizeof gChunkAccessFlags);
    std::memset(gDeviceSettings, 0, sizeof gDeviceSettings);
    std::memset(gDeviceTypes, 0, sizeof gDeviceTypes);
    std::memset(gActiveDeviceUnits, 0, sizeof gActiveDeviceUnits);
    std::memset(gSavedActiveDeviceUnits, 0, sizeof gSavedActiveDeviceUnits);
    std::memset(gDeviceFlags, 0, sizeof gDeviceFlags);
    std::memset(gDeviceDescriptions, 0, sizeof gDeviceDescriptions);
    std::memset(gDeviceNames, 0, sizeof gDeviceNames);
    std::memset(gDeviceSetupDialogues, 0, sizeof gDeviceSetupDialogues);
    std::memset(gActiveDeviceCounts, 0, sizeof gActiveDeviceCounts);
    std::memset(gSavedActiveDeviceCounts, 0, sizeof gSavedActiveDeviceCounts);
    std::memset(gDataSlots, 0, sizeof gDataSlots);
    std::memset(gDataSlotLength, 0, sizeof gDataSlotLength);
    std::memset(gDataSlotCapacity, 0, sizeof gDataSlotCapacity);
    gSystemMessageBlockCapacity = gWorldBlockCapacity = gShapeBlockCapacity = 0;
    gLayoutBlockCapacity = gPaletteBlockCapacity = gResourceBlockCapacity = 0;
    gWorldResourceBlockCapacity = gInterfaceImageBlockCapacity = gSoundBlockCapacity = 0;
    gImageBlockCapacity = gFontBlockCapacity = gConfigBlockCapacity = gWorldMessageBlockCapacity = 0;
    gConfigUndoBufferSize = 0;
    // No step of an earlier run is kept for redo: its buffers went with that run's memory.
    ForgetRedoOfEndedRun();
    gViewPathData = nullptr;
    gViewPathDataSize = 0;
    gKeyboardDeviceRecord = nullptr;
    std::memset(gWindowSystemImageTables, 0, sizeof gWindowSystemImageTables);
    std::memset(gWindowImageTables, 0, sizeof gWindowImageTables);
    // No screen bounds have been handed to a pointer device yet: the one this
    // run opens gets them (and the pointer's place) in full.
    std::memset(gScreenBounds, 0, sizeof gScreenBounds);
    // The step-size indices and the code-use counts are the run's own: they
    // start at their initial values.
    gTurnStepIndex = kFirstTurnStepIndex;
    gMoveStepIndex = kFirstMoveStepIndex;
    gCodeUseCount = 0;
    std::memset(gCodeUseCodes, 0, sizeof gCodeUseCodes);
    std::memset(gCodeUseCounts, 0, sizeof gCodeUseCounts);
    // No event is pending: what an earlier run posted and never drained
    // (a mode switch, a command) was that run's.
    std::memset(gEventRing, 0, sizeof gEventRing);
    gEventReadIndex = gEventWriteIndex = 0;
    // Nothing is changed yet: the changes an earlier run left unsaved (a
    // device added to the system resources, preferences) were that run's.
    gDirtyFlags = 0;
    // Until this start is done a failed load ends the process.
    gEngineReady = 0;
    gRelaxedLoading = 1;  // no world stamps are read until the buffers stand
    gWorldStampResult = -1;
    gMessageText = Msg(MSG_TERMINATED_NORMALLY);
}

// The preferences file's name, the home folder (setting "Path"; a setting
// whose folder lacks the shipped files is reported and the host's default
// folder used), and the temporary files that earlier runs, killed or
// crashed, left behind.
void FindHomeFolder() {
    gConfigFileName = Upper(std::string("LEW") + "." + Msg(MSG_EXT_CONFIG));
    gConfigSaveName = gConfigFileName;
    std::string refused;
    gPathPreference = HomeFolderSetting(&refused);
    if (!refused.empty()) {
        std::string text = FormatChecked(
            "The folder of the setting \"Path\", %s, holds no DEFAULT.KMX. The program's own folder, %s, is used.",
            {refused.c_str(), gPathPreference.c_str()});
        AlertBox(text.c_str(), ALERT_ERROR, ALERT_BUTTONS_OK);
    }
    gConfigFileDir = gPathPreference;
    if (!EndsWithSeparator(gConfigFileDir)) gConfigFileDir += "\\";
    gHomeDir = ShortForm(gConfigFileDir);
    if (!EndsWithSeparator(gHomeDir)) gHomeDir += "/";
    gDeviceDir = gHomeDir;
    for (const char* variable : {"TEMP", "TMP"})
        if (const char* folder = std::getenv(variable); folder && *folder) SweepStaleTempFiles(folder);
    SweepStaleTempFiles(WorkFileFolder());
    SweepStaleTempFiles(SystemTempFolder());
}

// The built-in defaults of DEFAULT.KMX. Everything below needs them (the
// default configuration, world, shapes and the palette the displays open
// with), so a missing or unreadable DEFAULT.KMX ends the start here.
void LoadBuiltInDefaults() {
    std::string container = gHomeDir + "DEFAULT.KMX";
    gFileErrorText.clear();
    if (GetChunkFileSize(container.c_str(), "WRLD", 0) <= 0) {
        std::string reason = gFileErrorText.empty() ? std::string("not found or unreadable") : gFileErrorText;
        Fatal(("ERROR: Cannot read the default world file " + container + ": " + reason).c_str());
    }
    gDefaultWorldData = LoadDefaultChunk(container, "WRLD", &gDefaultWorldLength);
    gDefaultShapeData = LoadDefaultChunk(container, "SHAP", &gDefaultShapeLength);
    gDefaultPaletteData = LoadDefaultChunk(container, "PALT", &gDefaultPaletteLength);
    gDefaultConfigData = LoadDefaultChunk(container, "CNFG", &gDefaultConfigLength);
    // The palette pointers reach up to the end of the shade ranges.
    if (gDefaultPaletteLength < kDefaultPaletteMinLength) Fatal(("ERROR: Palette file " + container + " invalid.").c_str());
    if (CheckConfigEntries(gDefaultConfigData, gDefaultConfigLength) < 0)
        Fatal(("ERROR: Configuration file " + container + " invalid.").c_str());
    gDefaultEnvironment = nullptr;
    ForEachEntry(gDefaultConfigData, gDefaultConfigLength, [](uint8_t* e) {
        if (!gDefaultEnvironment && ConfigEntryType(e) == CFG_ENVIRONMENT &&
            ConfigEntryLength(e) >= kConfigEntryHead + kEnvironmentSize)
            gDefaultEnvironment = e + kConfigEntryHead;
    });
}

// The preferences file into gConfigBlock, when there is one: the user's own
// copy, else (missing or unreadable) the one shipped in the home folder.
void LoadPreferences() {
    std::string prefs = UserPreferencesPath();
    gFileErrorText.clear();
    int32_t size = GetChunkFileSize(prefs.c_str(), "CNFG", 0);
    if (size <= 0) {
        prefs = gHomeDir + gConfigFileName;
        gFileErrorText.clear();
        size = GetChunkFileSize(prefs.c_str(), "CNFG", 0);
    }
    if (size <= 0) return;
    gConfigBlock = Alloc(size);
    if (!gConfigBlock) FatalMsg(MSG_NO_MEMORY_PREFERENCES);
    gConfigBlockCapacity = gConfigBlockUsed = size;
    if (LoadChunkFile(prefs.c_str(), gConfigBlock, size, "CNFG", 0) < 0) FatalChunk();
}

// The world configuration: the built-in one, or the named world's (expanded
// first when the world is compressed or packed; inside a container, its
// configuration member, so that the names it holds are looked up inside the
// container). False when the named world failed to expand.
bool FindWorldConfiguration(StartWorld& world) {
    std::string& path = world.path;
    gCompressedWorldName.clear();
    if (path.empty()) {
        // The built-in world has no file of its own (an earlier run's world
        // named one).
        gWorldFilePath.clear();
        gWorldFileFullPath.clear();
        world.configPath = Msg(MSG_DEFAULT_CONFIG_NAME);
        gLayoutBlockUsed = gDefaultConfigLength;
        gWorldBlockCapacity = gDefaultWorldLength;
        gShapeBlockCapacity = gDefaultShapeLength;
        gPaletteBlockCapacity = gDefaultPaletteLength;
        gConfigFromFile = 0;
        return true;
    }
    path = ShortForm(path);
    std::string original;
    int32_t r = PrepareWorldFile(&path, &original);
    if (r == 2) return false;
    if (r == 0) {
        world.expanded = true;
        gCompressedWorldName = original;
        // The expanded world goes on every way out, a fatal error included.
        gExpandedWorld = path;
        RegisterExitRoutine(RemoveExpandedWorld);
    }
    path = Upper(path);
    gConfigFromFile = 1;
    gFileErrorText.clear();
    int32_t size = GetChunkFileSize(path.c_str(), "CNFG", 0);
    if (size <= 0 && !HasExtension(path)) {
        for (const char* ext : {".CFG", ".KMX"}) {
            gFileErrorText.clear();
            size = GetChunkFileSize((path + ext).c_str(), "CNFG", 0);
            if (size > 0) {
                path += ext;
                break;
            }
        }
    }
    if (size <= 0) FatalChunk();
    if (!IsPathSeparator(path[0]) && !(path.size() > 1 && path[1] == ':')) path = HostCurrentDir() + "\\" + path;
    gLayoutBlockUsed = size;
    world.configPath = ResolveDataPath(path.c_str(), "CNFG");
    gWorldFilePath = world.expanded ? gCompressedWorldName : path;
    return true;
}

// The layout block: the world configuration (a copy of the built-in one, or
// read from its file), with its folder as the default folder.
void LoadLayoutBlock(const StartWorld& world) {
    gLayoutBlockCapacity = gLayoutBlockUsed + 1000;
    std::string folder, name;
    SplitPathUpper(world.configPath.c_str(), &folder, &name);
    gDefaultDir = folder;
    gLayoutFileName = name;
    gLayoutSaveDir = folder;
    gLayoutSaveName = name;
    gLayoutBlock = Alloc(gLayoutBlockCapacity);
    if (!gLayoutBlock) FatalMsg(MSG_NO_MEMORY_CONFIGURATION);
    if (!gConfigFromFile) {
        std::memcpy(gLayoutBlock, gDefaultConfigData, size_t(gDefaultConfigLength));
        return;
    }
    gFileErrorText.clear();
    int32_t got = LoadChunkFile(world.configPath.c_str(), gLayoutBlock, gLayoutBlockCapacity, "CNFG", 0);
    if (got < 0) FatalChunk();
    gLayoutBlockUsed = got;
}

// The system messages, in a block as large as the largest file any
// system-messages entry of either configuration names.
void LoadStartupMessages() {
    int32_t largest = 0;
    bool found = false;
    auto measure = [&](uint8_t* e) {
        if (ConfigEntryType(e) != CFG_SYSTEM_MESSAGES) return;
        found = true;
        gFileErrorText.clear();
        int32_t size = GetChunkFileSize(ConfigEntryName(e).c_str(), "MESS", 0);
        if (size <= 0) FatalChunk();
        largest = std::max(largest, size);
    };
    ForEachEntry(gLayoutBlock, gLayoutBlockUsed, measure);
    ForEachEntry(gConfigBlock, gConfigBlockUsed, measure);
    if (!found) FatalMsg(MSG_NO_SYSTEM_MESSAGES);
    gSystemMessageBlockCapacity = largest + 1000;
    gSystemMessageBlock = Alloc(gSystemMessageBlockCapacity);
    if (!gSystemMessageBlock) FatalMsg(MSG_NO_MEMORY_SYSTEM_MESSAGES);
    LoadSystemMessages(0);
}

// The default names of the components and the folders they load from and
// save to.
void NameComponents() {
    if (!gConfigFromFile) {
        gLayoutFileName = Msg(MSG_DEFAULT_CONFIG_NAME);
        gLayoutSaveName = gLayoutFileName;
    }
    const struct {
        ComponentKind kind;
        int message;
    } names[] = {{COMP_WORLD, MSG_DEFAULT_WORLD_NAME},
                 {COMP_SHAPES, MSG_DEFAULT_SHAPE_NAME},
                 {COMP_DATA, MSG_DEFAULT_DATA_NAME},
                 {COMP_SOUNDS, MSG_DEFAULT_SOUND_NAME},
                 {COMP_WORLD_MESSAGES, MSG_DEFAULT_MESSAGE_NAME},
                 {COMP_WORLD_RESOURCES, MSG_DEFAULT_RESOURCE_NAME},
                 {COMP_PALETTE, MSG_DEFAULT_PALETTE_NAME},
                 {COMP_WORLD_IMAGES, MSG_DEFAULT_IMAGE_NAME},
                 {COMP_FONT, MSG_DEFAULT_FONT_NAME}};
    for (const auto& n : names) gComponentName[n.kind] = gComponentSaveName[n.kind] = Msg(n.message);
    for (ComponentKind k : {COMP_WORLD_MESSAGES, COMP_WORLD_RESOURCES, COMP_WORLD_IMAGES, COMP_SOUNDS, COMP_DATA}) {
        gComponentDir[k] = gDefaultDir;
        gComponentSaveDir[k] = gLayoutSaveDir;
    }
    for (int k = 0; k < COMP_COUNT; ++k)
        if (gComponentSaveDir[k].empty()) gComponentSaveDir[k] = gLayoutSaveDir;
    std::string& dataDir = gComponentDir[COMP_DATA];
    for (const char* sep : {".KMX", ".YVJ"}) {
        size_t at = FindMemberSeparator(dataDir, sep);
        if (at == std::string::npos) continue;
        std::string folder, name;
        SplitPathUpper(dataDir.substr(0, at + 4).c_str(), &folder, &name);
        dataDir = folder;
        break;
    }
}

// The settings of the preferences, then of the world configuration; the
// world keeps at least the preferences' view types, views and drawing-list
// capacity, and the preferences' own option bits.
void ApplyStartupSettings() {
    gEnvironment = gDefaultEnvironment;
    int32_t prefViewTypes = 0, prefViews = 1;
    uint32_t prefDrawList = gConfigDrawListCapacity;
    constexpr uint32_t kPrefsFlagBits = (1u << 23) | (1u << 26) | (1u << 28);
    uint32_t prefFlags = gWorldConfigFlags & kPrefsFlagBits;
    if (gConfigBlock) {
        ApplyConfigEntries(gConfigBlock, gConfigBlockUsed);
        ReportDamagedKeyTables(gConfigBlock, gConfigBlockUsed, MSG_PREFS_KEY_TABLE_DAMAGED);
        prefViewTypes = gViewTypeCount;
        prefViews = gViewCount;
        prefDrawList = gConfigDrawListCapacity;
        prefFlags = gWorldConfigFlags & kPrefsFlagBits;
    }
    gKeepSoundsOnPaletteChange = (gWorldConfigFlags & kConfigFlagKeepSounds) ? 1 : 0;
    BindEnvironmentCopy();
    if (gConfigFromFile) {
        ApplyConfigEntries(gLayoutBlock, gLayoutBlockUsed);
        ReportDamagedKeyTables(gLayoutBlock, gLayoutBlockUsed, MSG_KEY_TABLE_DAMAGED);
        gViewTypeCount = std::max(gViewTypeCount, prefViewTypes);
        gViewCount = std::max(gViewCount, prefViews);
        gConfigDrawListCapacity = std::max(gConfigDrawListCapacity, prefDrawList);
        gWorldConfigFlags = (gWorldConfigFlags & ~kPrefsFlagBits) | prefFlags;
    }
}

// Libraries go after every device is stopped: the libraries a world named are
// unloaded once the stop routines (registered later, so run earlier) have
// closed the devices, then the kept ones.
void RegisterLibraryUnloads() {
    RegisterExitRoutine(UnloadMarkedDevices);
    RegisterExitRoutine(FreeUnkeptDeviceLibraries);
}

// Every component the engine cannot run without has a capacity; the world
// and shape blocks get room to grow.
void CheckComponentCapacities() {
    if (!gWorldBlockCapacity) FatalMsg(MSG_NO_WORLD_FILE);
    if (!gShapeBlockCapacity) FatalMsg(MSG_NO_SHAPE_FILE);
    if (!gPaletteBlockCapacity) FatalMsg(MSG_NO_PALETTE_FILE);
    if (!gResourceBlockCapacity) FatalMsg(MSG_NO_RESOURCE_FILE);
    if (!gFontBlockCapacity) FatalMsg(MSG_NO_FONT_FILE);
    if (!gInterfaceImageBlockCapacity) FatalMsg(MSG_NO_INTERFACE_IMAGE_FILE);
    for (int32_t* cap : {&gWorldBlockCapacity, &gShapeBlockCapacity}) *cap = *cap < 15000 ? 30000 : *cap + 15000;
}

// The undo buffer, the attribute-pointer pool, the device scratch area, the
// three drawing lists, and the resource, font and interface-image blocks.
// Their sizes are fixed for the run (bounded, whatever a configuration says);
// a world opened later changes only the settings.
void AllocateWorkBuffers() {
    SizeStartupBuffers();
    gUndoBuffer = Alloc(int32_t(gUndoBufferSize));
    if (!gUndoBuffer) FatalMsg(MSG_NO_MEMORY_UNDO);
    gUndoJournalTop = gUndoBuffer + gUndoBufferSize - 1;
    *gUndoJournalTop = 0xFF;
    if (gAttributePoolCapacity <= 0) gAttributePoolCapacity = 5000;
    gAttrPointerPool = reinterpret_cast<uint8_t**>(Alloc(int32_t(gAttributePoolCapacity * sizeof(uint8_t*))));
    if (!gAttrPointerPool) FatalMsg(MSG_NO_MEMORY_OBJECT_INDEX);
    gDeviceScratch = Alloc(1000);
    gDeviceScratchSize = gDeviceScratch ? 1000 : 0;
    gDrawListBuffers[0] = Alloc(int32_t(2 * gDrawListCapacity));
    gDrawListBuffers[1] = Alloc(int32_t(gDrawListCapacity));
    gDrawListBuffers[2] = Alloc(int32_t(gDrawListCapacity));
    if (!gDrawListBuffers[0] || !gDrawListBuffers[1] || !gDrawListBuffers[2]) FatalMsg(MSG_NO_MEMORY_DRAW_LISTS);
    gDrawListEnd = gDrawListBuffers[0] + gDrawListCapacity;
    const struct {
        uint8_t** block;
        int32_t* capacity;
        int message;
    } early[] = {{&gResourceBlock, &gResourceBlockCapacity, MSG_NO_MEMORY_RESOURCES},
                 {&gFontBlock, &gFontBlockCapacity, MSG_NO_MEMORY_FONT},
                 {&gInterfaceImageBlock, &gInterfaceImageBlockCapacity, MSG_NO_MEMORY_INTERFACE_IMAGES}};
    for (const auto& b : early) {
        *b.capacity += 1000;
        *b.block = Alloc(*b.capacity);
        if (!*b.block) FatalMsg(b.message);
    }
    gRelaxedLoading = 0;
}

// Every device described, the device-list records assigned, the active
// devices kept as the saved choice, the enabled ones marked running. Sound
// devices wait until the sound block stands.
void PrepareDeviceTables() {
    for (int cls = 0; cls < kDeviceClassCount; ++cls) QueryDevices(cls);
    AssignDeviceRecords();
    std::memcpy(gSavedActiveDeviceUnits, gActiveDeviceUnits, sizeof gActiveDeviceUnits);
    std::memcpy(gSavedActiveDeviceCounts, gActiveDeviceCounts, sizeof gActiveDeviceCounts);
    for (auto& row : gDeviceFlags)
        for (uint8_t& f : row) f = (f & DEVFLAG_ENABLED) ? (f | DEVFLAG_RUNNING) : (f & ~DEVFLAG_RUNNING);
    gDeviceParamBlock = {gDeviceOpTables, gActiveDeviceCounts, gActiveDeviceUnits, nullptr};
    gHeldSoundCount = gSoundDeviceCount;
    gSoundDeviceCount = 0;
}

// The timing device, the in-world clock set from the local time, and the
// timers that run.
void StartTimingAndClock() {
    StartTimingDevice();
    RegisterExitRoutine(StopTimingDevice);
    AdvanceWorldClock();
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    SetWorldClock(local.tm_year, local.tm_mon, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    for (int t = 0; t < 5; ++t)
        if (t == 0 || gTimerRecords[t].period) CallDeviceOp(DEVCLASS_TIMING, gCurrentTimingDevice, 3, &gTimerRecords[t]);
}

// The keyboard, the font, and the palette pointers into the default palette.
void StartKeyboardAndFont() {
    StartKeyboardDevice();
    RegisterExitRoutine(StopKeyboardDevice);
    LoadConfigFont(0);
    gPaletteRgb = gDefaultPaletteData + kDefaultPaletteRgb;
    gPaletteColourInfo = gDefaultPaletteData + kDefaultPaletteColourInfo;
    gPaletteShadeRanges = gDefaultPaletteData + kDefaultPaletteShadeRanges;
}

// The displays; when none opens, a second try with the active devices
// chosen again, and no display at all ends the start.
void StartDisplays() {
    if (!StartDisplayDevices()) {
        if (!StartDisplayDevices()) {
            RegisterExitRoutine(StopDisplayDevices);
            Fatal("ERROR: No display device could be opened");
        }
        uint32_t dirty = gDirtyFlags;
        SelectActiveDevices();
        gDirtyFlags = dirty;
    }
    RegisterExitRoutine(StopDisplayDevices);
}

// The system and world image tables of every active display, positions,
// hot spots and modes cleared.
void AllocateImageTables() {
    for (int i = 0; i < gDisplayDeviceCount; ++i) {
        int d = gDisplayDeviceList[i];
        gWindowSystemImageTables[d] = Alloc(kSystemImageCount * kImageRecordSize);
        gWindowImageTables[d] = Alloc(kWorldImageCount * kImageRecordSize);
        if (!gWindowSystemImageTables[d] || !gWindowImageTables[d]) FatalMsg(MSG_NO_MEMORY_IMAGE_TABLES);
        for (auto [table, count] : {std::pair{gWindowSystemImageTables[d], kSystemImageCount},
                                    std::pair{gWindowImageTables[d], kWorldImageCount}})
            for (int r = 0; r < count; ++r)
                for (int w : {0, 2, 8, 10, 12}) StoreI16(table, size_t(r * kImageRecordSize + w), 0);
    }
}

// Serial and proportional devices, the first view type, the system
// resources and the interface images.
void StartInputDevicesAndInterface() {
    StartSerialDevices();
    RegisterExitRoutine(StopSerialDevices);
    for (int d = 0; d < kDevicesPerClass; ++d) {
        if (!gDeviceOpTables[DEVCLASS_PROPORTIONAL][d]) continue;
        QueryDevices(DEVCLASS_PROPORTIONAL);
        break;
    }
    for (int d = 0; d < kDevicesPerClass; ++d)
        gProportionalDeviceHandlers[d] = gDeviceDescriptions[DEVCLASS_PROPORTIONAL][d];
    SelectViewType(0);
    StartProportionalDevices();
    RegisterExitRoutine(StopProportionalDevices);
    LoadConfigSystemResources(0);
    LoadConfigInterfaceImages(0);
}

// The save buffers (a full-screen capture each) behind the pointer images,
// the pointer, the view rectangles, and the first presented frame.
void ShowPointerAndFirstFrame() {
    for (int i = 0; i < gDisplayDeviceCount; ++i) {
        int d = gDisplayDeviceList[i];
        int32_t size = std::max(1, int(gScreenWidth[d])) * std::max(1, int(gScreenHeight[d]));
        gWindowSaveBuffers[d] = Alloc(size);
        if (!gWindowSaveBuffers[d]) FatalMsg(MSG_NO_MEMORY_IMAGE_TABLES);
        uint8_t* rec = gWindowSystemImageTables[d];
        StoreI16(rec, IMAGEREC_WIDTH, 0);
        StoreI16(rec, IMAGEREC_HEIGHT, 0);
        StoreI16(rec, IMAGEREC_MODE, 1);
        StoreU32(rec, IMAGEREC_PIXELS, 0);
        StoreU32(rec, IMAGEREC_STATE, RefOf(gWindowSaveBuffers[d]));
        StoreI16(gWindowSaveBuffers[d], SAVEAREA_STATE, 0);  // state and mode
    }
    StartPointerDevice();
    RegisterExitRoutine(StopPointerDevice);
    for (int v = 0; v < gViewCount && v < kMaxViews; ++v)
        if (gViewTable[v]) ComputeViewRect(gViewTable[v]);
    if (gPointerRecord && gMouseState) {
        StoreI16(gPointerRecord, IMAGEREC_X, gMouseState->x);
        StoreI16(gPointerRecord, IMAGEREC_Y, gMouseState->y);
    }
    ShowPointer();
    gInstrumentsDirty = 1;
    PresentFrame();
    gInstrumentsDirty = 0;
    gMessageText = Msg(MSG_TERMINATED_NORMALLY);
}

// The stamps of the world's container and of its configuration.
void ReadWorldStamps(const StartWorld& world) {
    std::string container;
    for (const char* sep : {".KMX", ".YVJ"}) {
        size_t at = FindMemberSeparator(gDefaultDir, sep);
        if (at != std::string::npos) {
            container = gDefaultDir.substr(0, at + 4);
            break;
        }
    }
    if (!container.empty()) {
        int32_t r = ReadWorldStamp(container.c_str(), gOpenWorldStamp, 1);
        if (r < 0) FatalChunk();
        gOpenWorldHasStamp = LoadI32(gOpenWorldStamp, STAMP_PRESENCE) != 0;
        NoteLoadedWorldStamp(world.expanded ? gCompressedWorldName.c_str() : container.c_str(), gOpenWorldStamp, r);
    } else {
        std::memset(gOpenWorldStamp, 0, sizeof gOpenWorldStamp);
        gOpenWorldHasStamp = 0;
    }
    gConfigStampResult = 0;
    if (gConfigFromFile) {
        gConfigStampResult = ReadWorldStamp(world.configPath.c_str(), gWorldStamp, 1);
        if (gConfigStampResult < 0) FatalChunk();
    }
}

// The world, shape and palette blocks, and the message, resource, image and
// sound blocks a configuration asks for; then the sound devices.
void AllocateComponentBlocksAndStartSound() {
    const struct {
        uint8_t** block;
        int32_t* capacity;
        int message;
        bool always;
    } blocks[] = {{&gWorldBlock, &gWorldBlockCapacity, MSG_NO_MEMORY_WORLD, true},
                  {&gShapeBlock, &gShapeBlockCapacity, MSG_NO_MEMORY_SHAPES, true},
                  {&gPaletteBlock, &gPaletteBlockCapacity, MSG_NO_MEMORY_PALETTE, true},
                  {&gWorldMessageBlock, &gWorldMessageBlockCapacity, MSG_NO_MEMORY_WORLD_MESSAGES, false},
                  {&gWorldResourceBlock, &gWorldResourceBlockCapacity, MSG_NO_MEMORY_WORLD_RESOURCES, false},
                  {&gImageBlock, &gImageBlockCapacity, MSG_NO_MEMORY_IMAGES, false},
                  {&gSoundBlock, &gSoundBlockCapacity, MSG_NO_MEMORY_SOUNDS, false}};
    for (const auto& b : blocks) {
        if (!b.always && *b.capacity == 0) continue;
        *b.capacity += 1000;
        *b.block = Alloc(*b.capacity);
        if (!*b.block) FatalMsg(b.message);
    }
    gSoundDeviceCount = gHeldSoundCount;
    StartSoundDevices();
    RegisterExitRoutine(StopSoundDevices);
}

// The device records, world images, data slots, world, shapes, world
// messages, world resources and sounds the configuration names.
void LoadComponents() {
    LoadConfigDevices();
    LoadConfigWorldImages(0);
    LoadDataSlots();
    LoadConfigWorld(0);
    LoadConfigShapes(0);
    LoadConfigWorldMessages(0);
    LoadConfigWorldResources(0);
    LoadConfigSounds(0);
}

// The network device when one is active and the world has several users;
// otherwise, or when it cannot open, one local user.
void StartNetwork() {
    if (gActiveDeviceCounts[DEVCLASS_NETWORK] <= 0) {
        gNumUsers = 1;
        gLocalUser = 0;
        return;
    }
    gCurrentNetworkDevice = gActiveDeviceUnits[DEVCLASS_NETWORK][0];
    int d = gCurrentNetworkDevice;
    bool multi = false;
    if (gNumUsers > 1 && d >= 0 && d < kDevicesPerClass && gDeviceOpTables[DEVCLASS_NETWORK][d]) {
        gNetworkParams.localUser = gLocalUser;
        gNetworkParams.numUsers = gNumUsers;
        gNetworkParams.timingStatus = gTimingDeviceStatus;
        gNetworkParams.worldBlockCell = &gWorldBlock;
        gNetworkParams.showWait = ShowNetworkWait;
        gNetworkParams.showMessage = ShowNetworkMessage;
        gNetworkParams.end = -1;
        gDeviceParamBlock.data = &gNetworkParams;
        auto* r = static_cast<int8_t*>(CallDeviceOp(DEVCLASS_NETWORK, d, 0, &gDeviceParamBlock));
        int8_t e = r ? r[0] : int8_t(-1);
        if (e >= 0) {
            gDeviceOpened[DEVCLASS_NETWORK][d] = true;
            RegisterExitRoutine(NetworkClose);
            multi = true;
        } else {
            gNetworkFailure = FormatChecked(Msg(MSG_NETWORK_START_FAILED), {-int(e)});
            gMessageText = gNetworkFailure.c_str();
            if (e <= -100) FatalError(-1);
        }
    }
    if (!multi) {
        gNumUsers = 1;
        gLocalUser = 0;
    }
}

// The first cleared frame on the first display, and the world's palette.
void ClearScreensAndLoadPalette() {
    gCurrentDisplayDevice = gDisplayDeviceList[0];
    ClearAllScreens();
    PresentFrame();
    if (CurrentScreen() && (CurrentScreen()->flags & SCREEN_CLEAR_TWICE)) ClearAllScreens();
    LoadConfigPalette(0);
}

// An expanded world gives way to the compressed file it came from, whose
// folder becomes the world's; the world folder follows the named world, and
// the built-in world has none (the shell then offers the user's documents).
void ReturnFromExpandedWorld(StartWorld& world) {
    if (world.expanded) {
        DeleteFileAndRename(&world.path, gCompressedWorldName);
        gExpandedWorld.clear();
        std::string folder = FolderOf(world.path);
        gDefaultDir = gLayoutSaveDir = folder;
        gComponentDir[COMP_WORLD] = gComponentSaveDir[COMP_WORLD] = folder;
    }
    gWorldFolder = world.path.empty() ? std::string() : FolderOf(world.path);
}

// Every chunk kind takes the configuration's stamp result; the engine is up.
void MarkEngineReady() {
    for (int32_t& f : gChunkAccessFlags) f |= gConfigStampResult;
    gWorldStampResult = -1;
    gEngineReady = 1;
}

}  // namespace

std::string HomeFolderSetting(std::string* refused) {
    char buf[kPathPreferenceSize + 1];
    ReadSettingString("Preferences", "Path", ".", buf, sizeof buf, "");
    std::string setting = buf, fallback;
    if (refused) refused->clear();
    if (HoldsShippedFiles(setting) || !SettingsReadHostDefault("Preferences", "Path", fallback) ||
        fallback.size() > size_t(kPathPreferenceSize) || !HoldsShippedFiles(fallback))
        return setting;
    if (refused) *refused = setting;
    return fallback;
}

int16_t InitEngine(const char* pathArg) {
    // A run that was never stopped is stopped first (its devices closed, its
    // libraries unloaded, its buffers freed), so that this run starts from
    // the zeroed state rather than on top of that run's.
    RunExitRoutines();
    DetectCpu();
    StartWorld world{NamedWorld(pathArg)};
    ZeroEngineTables();
    RegisterExitRoutine(FreeEngineBuffers);
    // The script language's keyword table and hooks, before any device
    // library can register keywords of its own.
    InstallKplLanguage();
    FindHomeFolder();
    LoadBuiltInDefaults();
    LoadPreferences();
    if (!FindWorldConfiguration(world)) return -1;
    LoadLayoutBlock(world);
    LoadStartupMessages();
    NameComponents();
    ApplyStartupSettings();
    RegisterLibraryUnloads();
    CheckComponentCapacities();
    AllocateWorkBuffers();
    PrepareDeviceTables();
    StartTimingAndClock();
    StartKeyboardAndFont();
    StartDisplays();
    AllocateImageTables();
    StartInputDevicesAndInterface();
    ShowPointerAndFirstFrame();
    ReadWorldStamps(world);
    AllocateComponentBlocksAndStartSound();
    LoadComponents();
    StartNetwork();
    ClearScreensAndLoadPalette();
    ReturnFromExpandedWorld(world);
    MarkEngineReady();
    return 0;
}

void FreeEngineBuffers() {
    Free(gLayoutBlock);
    // The message table points into the system messages: back to the built-in
    // texts before the block goes, so nothing reads freed texts after exit.
    ResetMessageTable();
    Free(gSystemMessageBlock);
    Free(gWorldBlock);
    Free(gShapeBlock);
    Free(gPaletteBlock);
    Free(gWorldMessageBlock);
    // The open dialogues are items of the resource blocks: they are
    // forgotten before the blocks go, so that an engine started again draws
    // none of the freed items.
    ResetDialogueManager();
    Free(gResourceBlock);
    Free(gWorldResourceBlock);
    Free(gFontBlock);
    Free(gInterfaceImageBlock);
    Free(gImageBlock);
    Free(gSoundBlock);
    FreeVcaClipboard();
    Free(gDrawListBuffers[1]);
    Free(gDrawListBuffers[0]);
    Free(gDrawListBuffers[2]);
    gDrawListEnd = nullptr;
    uint8_t* pool = reinterpret_cast<uint8_t*>(gAttrPointerPool);
    Free(pool);
    gAttrPointerPool = nullptr;
    // The object index points into the pool and the world, and the viewpoint
    // tables into the world and the view-path buffer: all of them go empty,
    // so that an engine started again finds no object until its world is
    // reset.
    gAttrPoolCursor = 0;
    for (int16_t& top : gObjectAttrTop) top = -1;
    std::memset(gObjectAttrTable, 0, sizeof gObjectAttrTable);
    std::memset(gViewpointTable, 0, sizeof gViewpointTable);
    std::memset(gViewpointPoints, 0, sizeof gViewpointPoints);
    Free(gUndoBuffer);
    gUndoJournalTop = nullptr;
    Free(gViewPathData);
    gViewPathDataSize = 0;
    for (int d = 0; d < kDevicesPerClass; ++d) {
        Free(gWindowWorkBuffers[d]);
        Free(gWindowSaveBuffers[d]);
    }
    Free(gDeviceScratch);
    gDeviceScratchSize = 0;
    // The records bound from the configurations point into the blocks that go
    // here: the built-in settings take their place, and the others are
    // forgotten, so that the shell and the editors read nothing freed after
    // the engine stops and an engine started again binds them afresh.
    BindDefaultSettings();
    gKeyboardDeviceRecord = nullptr;
    gDeviceList = nullptr;
    gEnvironmentSource = nullptr;
    ForgetPasswordChoice();
    std::memset(gMarkFunctionTable, 0, sizeof gMarkFunctionTable);
    std::fill(gViewTable, gViewTable + kMaxViews, nullptr);
    gViewTable[0] = gDefaultWindow;
    gViewCount = 1;
    gViewTypeCount = 0;
    Free(gConfigBlock);
    for (int i = 0; i < kDataSlotCount; ++i) {
        ForgetBackgroundPicture(i);
        Free(gDataSlots[i]);
        gDataSlotLength[i] = gDataSlotCapacity[i] = 0;
    }
    Free(gDefaultWorldData);
    Free(gDefaultShapeData);
    Free(gDefaultPaletteData);
    Free(gDefaultConfigData);
    gDefaultEnvironment = nullptr;
    // The blocks are gone, and so are their sizes: an engine started again
    // measures and fills them afresh, and saves none of this run's parts.
    for (int32_t* n : {&gLayoutBlockCapacity, &gLayoutBlockUsed, &gConfigBlockCapacity, &gConfigBlockUsed,
                       &gSystemMessageBlockCapacity, &gSystemMessageBlockUsed, &gWorldBlockCapacity, &gWorldBlockUsed,
                       &gShapeBlockCapacity, &gShapeBlockUsed, &gPaletteBlockCapacity, &gPaletteBlockUsed,
                       &gFontBlockCapacity, &gFontBlockUsed, &gResourceBlockCapacity, &gResourceBlockUsed,
                       &gWorldResourceBlockCapacity, &gWorldResourceBlockUsed, &gWorldMessageBlockCapacity,
                       &gWorldMessageBlockUsed, &gInterfaceImageBlockCapacity, &gInterfaceImageBlockUsed,
                       &gImageBlockCapacity, &gImageBlockUsed, &gSoundBlockCapacity, &gSoundBlockUsed})
        *n = 0;
}
