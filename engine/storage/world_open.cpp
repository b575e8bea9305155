#include "engine/storage/world_open.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/device_library.h"
#include "engine/core/engine_state.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/pointer.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/world_clock.h"
#include "engine/core/undo.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"
#include "engine/core/world_reset.h"
#include "engine/core_upcalls.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/media_editor_services.h"
#include "engine/run/beholder.h"
#include "engine/run/display.h"
#include "engine/shape/shape_data.h"
#include "engine/shell_services.h"
#include "engine/storage/chunk_file.h"
#include "engine/storage/component_loaders.h"
#include "engine/storage/whole_file.h"
#include "engine/storage/world_stamp.h"
#include "engine/storage/world_writer.h"
#include "engine/storage/zql_stream.h"
#include "engine/world_editor_services.h"
#include "platform/arj.h"
#include "platform/paths.h"
#include "platform/szdd.h"

std::string gWorldFileFullPath;
int32_t gOpenWorldHasStamp;
int32_t gOpenCancelled;
int32_t gOpenFromWorldList;
int32_t gBindPreferencesOnly;

namespace {

constexpr int16_t kBusyPointer = -68;
constexpr uint32_t kKeptConfigFlags = 0x14800000;
constexpr uint32_t kSavedDirtyMask = 0x56F0;
constexpr const char* kUntitled = "Untitled";

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The extension of the name part, from its last dot ("" when none).
std::string ExtensionOf(const std::string& path) {
    size_t sep = path.find_last_of("\\/:");
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return {};
    return path.substr(dot);
}

std::string FolderOf(const std::string& path) {
    size_t sep = path.find_last_of("\\/:");
    return sep == std::string::npos ? std::string() : path.substr(0, sep + 1);
}

bool EqualNoCase(const std::string& a, const std::string& b) { return Upper(a) == Upper(b); }

void Free(uint8_t*& p) {
    if (p) FreeMemory(p);
    p = nullptr;
}

// The open world's chunk blocks go, after the dialogues on any of them (a
// world resource or a data block lent from a world program) were closed.
void FreeChunkBlocks() {
    uint8_t** const blocks[] = {&gLayoutBlock,       &gWorldBlock,         &gShapeBlock, &gPaletteBlock,
                                &gWorldMessageBlock, &gWorldResourceBlock, &gImageBlock, &gSoundBlock};
    for (uint8_t** b : blocks) CloseDialoguesOnBlock(*b);
    DetachPalettePointers(gPaletteBlock, gPaletteBlockCapacity);
    for (uint8_t** b : blocks) Free(*b);
}

// ---- the forms of a world file ------------------------------------------------------------

enum class Form { Missing, Plain, Stream, Packed };

struct CloseFile {
    void operator()(FILE* f) const { std::fclose(f); }
};

// What a world path's name and first bytes say, read once on its way in and
// passed along.
struct WorldFileForm {
    Form form = Form::Missing;
    bool container = false;  // a plain container: our banner and the container tag
    std::string ext;         // the name's extension, upper-cased ("" when none)
    // A stream's file, unbuffered and back at its start, so that it is
    // expanded without opening it again (null when not asked for).
    std::unique_ptr<FILE, CloseFile> stream;
};

// Decided by the first bytes: the stream magic, the LZ or archive signature,
// or (for the compressed-world names) anything that is not one of our chunks,
// since an archive may begin with a program. `keepStream` keeps a stream's
// file open in the result.
WorldFileForm FormOf(const std::string& path, bool keepStream) {
    WorldFileForm w;
    w.ext = Upper(ExtensionOf(path));
    FILE* f = HostOpenForReading(path);
    if (!f) return w;
    std::setvbuf(f, nullptr, _IONBF, 0);  // only the head is read here
    uint8_t head[kChunkHeaderSize] = {};
    const size_t n = std::fread(head, 1, sizeof head, f);
    if (n >= 3 && std::memcmp(head, "ZQL", 3) == 0) {
        w.form = Form::Stream;
        if (keepStream && std::fseek(f, 0, SEEK_SET) == 0) w.stream.reset(f);
        else std::fclose(f);
        return w;
    }
    std::fclose(f);
    if (IsSzddData(head, n) || (n >= 4 && head[0] == 0x60 && head[1] == 0xEA)) {
        w.form = Form::Packed;
        return w;
    }
    const bool ours = n >= size_t(kChunkBannerSize) && std::memcmp(head, kChunkBanner, kChunkBannerSize) == 0;
    w.container = ours && n == sizeof head && std::memcmp(head + CHUNK_TAG, ".KMX", 4) == 0;
    w.form = (w.ext == ".ZQL" || w.ext == ".ZQM") && !ours ? Form::Packed : Form::Plain;
    return w;
}

// A new file "<unique>.<ext>" in the "Tempdir" folder; "" when none can be made.
constexpr const char* kWorkFileKind = "world";
std::string NewWorkFile(const char* ext) {
    return MakeUniqueTempFile(WorkFileFolder(), kWorkFileKind, (std::string(".") + ext).c_str());
}

// ---- steps shared by open and new -------------------------------------------------------------

// The default name of data slot n: the template of message 137 with its
// eighth character replaced by '1' + n, fitted into the 12 characters a
// slot name holds ("NOTNAMED" cut to seven characters when the digit and
// extension would not fit).
std::string DefaultSlotName(int32_t n) {
    std::string t = Msg(MSG_DATA_SLOT_NAME_PATTERN);
    std::string ext = ExtensionOf(t);
    std::string stem = t.substr(0, t.size() - ext.size());
    if (stem.size() > 7) stem.resize(7);
    char digit = static_cast<char>(Msg(MSG_HIGHEST_BINARY_DIGIT)[0] ? Msg(MSG_HIGHEST_BINARY_DIGIT)[0] + n : '1' + n);
    std::string name = stem + digit + ext;
    if (name.size() > 12) name.resize(12);
    return name;
}

void EmptyDataSlots() {
    for (int32_t i = 0; i < kDataSlotCount; ++i) {
        Free(gDataSlots[i]);
        gDataSlotLength[i] = gDataSlotCapacity[i] = 0;
        gDataSlotName[i] = DefaultSlotName(i);
    }
}

// Empties what a world leaves behind, for an open and a new world alike:
// data slots, tables, numbers, folders and default names.
void ResetWorldTables() {
    EmptyDataSlots();
    std::fill(std::begin(gWorldMessageTable), std::end(gWorldMessageTable), nullptr);
    if (gCurrentDisplayDevice >= 0 && gCurrentDisplayDevice < kDevicesPerClass)
        ReleaseDeviceImageTableInfo(gCurrentDisplayDevice);
    std::fill(std::begin(gMarkFunctionTable), std::end(gMarkFunctionTable), nullptr);
    gPaletteNumber = -1;
    gResourceCount = 0;
    gImageCount = 0;
    gCurrentViewpoint = 0xFF;
    gViewTypeNumber = 0xFF;
    gConfigFromFile = 1;
}

void ResetComponentNames() {
    for (ComponentKind k : {COMP_DATA, COMP_SOUNDS, COMP_WORLD_MESSAGES, COMP_WORLD_RESOURCES, COMP_WORLD_IMAGES}) {
        gComponentDir[k] = gDefaultDir;
        gComponentSaveDir[k] = gLayoutSaveDir;
    }
    const struct {
        ComponentKind kind;
        int message;
    } names[] = {{COMP_SOUNDS, MSG_DEFAULT_SOUND_NAME},
                 {COMP_WORLD_MESSAGES, MSG_DEFAULT_MESSAGE_NAME},
                 {COMP_WORLD_RESOURCES, MSG_DEFAULT_RESOURCE_NAME},
                 {COMP_WORLD_IMAGES, MSG_DEFAULT_IMAGE_NAME}};
    for (const auto& n : names) gComponentName[n.kind] = gComponentSaveName[n.kind] = Msg(n.message);
}

// Each active sound device gets its operation 1 with the sound block (or null).

void WriteBackCurrentView() {
    if (gCurrentViewNumber >= 0 && gCurrentViewNumber < gViewCount && gViewTable[gCurrentViewNumber])
        std::memcpy(gViewTable[gCurrentViewNumber], gCurrentView, kViewRecordSize);
}

// Settles a freshly opened or new world: views, screen layout, run reset.
void SettleViewsAndWorld() {
    for (int32_t v = 0; v < gViewCount && v < kMaxViews; ++v)
        if (gViewTable[v]) ComputeViewRect(gViewTable[v]);
    ComputeScreenLayout();
    SelectView(0);
    ResetWorldForRun(gWorldBlock ? gWorldBlock + kChunkHeaderSize : nullptr,
                     gShapeBlock ? gShapeBlock + kChunkHeaderSize : nullptr);
    WriteBackCurrentView();
}

// The proportional device whose handler record starts with 0 names the menu
// (the second one when the first is of device kind 6).
void ChooseMenuName() {
    std::snprintf(gCurrentMenuName, sizeof gCurrentMenuName, "%s", "PROP_MENU0");
    int32_t seen = 0;
    for (int32_t i = 0; i < gActiveDeviceCounts[DEVCLASS_PROPORTIONAL] && i < kDevicesPerClass; ++i) {
        int32_t d = gActiveDeviceUnits[DEVCLASS_PROPORTIONAL][i];
        if (d < 0 || d >= kDevicesPerClass) continue;
        uint8_t* handler = gProportionalDeviceHandlers[d];
        if (handler == nullptr || LoadU8(handler, kDeviceInfoStatus) != 0) continue;
        if (seen++ == 0 && gDeviceTypes[DEVCLASS_PROPORTIONAL][d] == 6) continue;
        gCurrentMenuName[9] = static_cast<char>('0' + LoadU8(handler, kDeviceInfoType));
        return;
    }
}

// Remembers the pointer image and shows the busy one.
int16_t gSavedPointerImage = -1;
void ShowBusyPointer() {
    gSavedPointerImage = gPointerImage;
    SetPointerImage(kBusyPointer);
}
void RestorePointer() { SetPointerImage(gSavedPointerImage); }

// ---- configuration binding ------------------------------------------------------------------

template <typename T>
bool Field(const uint8_t* e, int32_t len, int32_t at, T* out) {
    if (at + static_cast<int32_t>(sizeof(T)) > len) return false;
    std::memcpy(out, e + at, sizeof(T));
    return true;
}
template <typename T>
void PutField(uint8_t* e, int32_t len, int32_t at, T value) {
    if (at + static_cast<int32_t>(sizeof(T)) <= len) std::memcpy(e + at, &value, sizeof(T));
}

void BindGeneralSettings(const uint8_t* e, int32_t len) {
    for (int32_t t = 1; t <= 4; ++t) {
        uint16_t period;
        if (!Field(e, len, GENERAL_TIMER_PERIODS + 2 * (t - 1), &period)) continue;
        CallDeviceOp(DEVCLASS_TIMING, gCurrentTimingDevice, 4, &gTimerRecords[t]);
        gTimerRecords[t].period = period;
        if (period != 0) CallDeviceOp(DEVCLASS_TIMING, gCurrentTimingDevice, 3, &gTimerRecords[t]);
    }
    ApplyGeneralSettingFields(e, len);
}

void RefreshGeneralSettings(uint8_t* e, int32_t len) {
    for (int32_t t = 1; t <= 4; ++t) PutField(e, len, GENERAL_TIMER_PERIODS + 2 * (t - 1), static_cast<uint16_t>(gTimerRecords[t].period));
    PutField(e, len, GENERAL_KEYBOARD, gKeyboardConfig[0]);
    PutField(e, len, GENERAL_KEYBOARD + 2, gKeyboardConfig[1]);
    PutField(e, len, GENERAL_DETAIL, gDetailLevel);
    PutField(e, len, GENERAL_DISPLAY_MODE, gConfigDisplayMode);
    PutField(e, len, GENERAL_BACKGROUND_MODE, gBackgroundMode);
    PutField(e, len, GENERAL_DRAW_LIST, gConfigDrawListCapacity);
    PutField(e, len, GENERAL_BACKGROUND_COLOUR, gBackgroundColour);
    PutField(e, len, GENERAL_TEXTURE_DETAIL, gTextureDetail);
    uint32_t stored = 0;
    Field(e, len, GENERAL_OPTIONS, &stored);
    PutField(e, len, GENERAL_OPTIONS, (gWorldConfigFlags & ~kConfigFlagKeepSounds) | (stored & kConfigFlagKeepSounds));
    PutField(e, len, GENERAL_MOVE_STEP_LOW, static_cast<uint16_t>(gDefaultMoveStep & 0xFFFF));
    PutField(e, len, GENERAL_TURN_STEP, gDefaultTurnStep);
    PutField(e, len, GENERAL_UNDO_SIZE, gConfigUndoBufferSize);
    PutField(e, len, GENERAL_KEPT_SETTINGS_WORD, gKeptSettingsWord);
    PutField(e, len, GENERAL_MOVE_STEP_HIGH, static_cast<uint16_t>(static_cast<uint32_t>(gDefaultMoveStep) >> 16));
    PutField(e, len, GENERAL_POLL_PERIOD, gInputPollPeriod);
    PutField(e, len, GENERAL_MIN_FRAME_TIME, gMinFrameTime);
    PutField(e, len, GENERAL_POINT_SIZE, gConfigDrawListPointSize);
    PutField(e, len, GENERAL_TIME_SCALE, gTimeScale);
}

// The chunk kind of the component file a world configuration record names
// (the records the binding measures); null for other records.
const char* NamedChunkId(int16_t type) {
    switch (type) {
        case CFG_PALETTE: return "PALT";
        case CFG_SHAPES: return "SHAP";
        case CFG_WORLD: return "WRLD";
        case CFG_WORLD_MESSAGES: return "MESS";
        case CFG_WORLD_RESOURCES: return "RESC";
        case CFG_WORLD_IMAGES: return "SPRT";
        case CFG_SOUNDS: return "SOUN";
        default: return nullptr;
    }
}

// Size of the chunk a file-name record names, reported when it cannot be
// measured (0 or less then). Resources are tried in the current form first,
// quietly, then in the old one.
int32_t MeasureNamedFile(const uint8_t* e) {
    std::string name = ConfigEntryName(e);
    int16_t type = ConfigEntryType(e);
    if (type != CFG_WORLD_RESOURCES) return GetChunkFileSize(name.c_str(), NamedChunkId(type), 1);
    const char* keep = gMessageText;
    int32_t size = GetChunkFileSize(name.c_str(), "RESC", 0);
    gMessageText = keep;
    return size > 0 ? size : GetChunkFileSize(name.c_str(), "RSRC", 1);
}

// Measures the chunk a file-name record names into a capacity.
bool MeasureInto(const uint8_t* e, int32_t* capacity) {
    int32_t size = MeasureNamedFile(e);
    if (size <= 0) return false;
    *capacity = std::max(*capacity, size);
    return true;
}

bool BoundWithPreferences(int16_t type) {
    return type == CFG_GENERAL || type == CFG_VIEW || type == CFG_VIEW_TYPE || type == CFG_INPUT_TIMING ||
           type == CFG_DEVICE_LIST || type == CFG_ENVIRONMENT;
}

// ---- the open ------------------------------------------------------------------------------------

// The world's configuration read before anything is torn down: a damaged,
// cut-short or foreign file, one that names a component file that is missing
// or of another kind, or whose world, shapes, palette or messages are damaged
// (CheckNamedComponents), is refused here with a message and the current
// world stays. `path` is the file to load (possibly a temporary container).
bool CheckWorldBeforeLoading(const std::string& path) {
    int32_t size = GetChunkFileSize(path.c_str(), "CNFG", 1);
    if (size < 0) return false;
    std::string resolved = ResolveDataPath(path.c_str(), "CNFG");
    uint8_t* scratch = static_cast<uint8_t*>(AllocMemory(size + 1000));
    if (scratch == nullptr) {
        AlertBox(Msg(MSG_OUT_OF_MEMORY), ALERT_ERROR, ALERT_BUTTONS_OK);
        return false;
    }
    // The header and banner were checked by the measure; the stamp (and its
    // password question) waits for the real load, and so do the stamps of
    // the component files read here.
    int32_t relaxed = gRelaxedLoading;
    gRelaxedLoading = 1;
    int32_t got = LoadChunkFile(path.c_str(), scratch, size + 1000, "CNFG", 2);
    bool ok = got >= 0 && CheckConfigEntries(scratch, got) >= 0;
    if (got >= 0 && !ok) AlertBox((path + "\n\n" + gMessageText).c_str(), ALERT_ERROR, ALERT_BUTTONS_OK);
    // A damaged key table is named and left out; the world still opens.
    if (ok) ReportDamagedKeyTables(scratch, got, MSG_KEY_TABLE_DAMAGED);
    if (ok) {
        // Names are looked up where the loader will look them up.
        std::string keepDir = gDefaultDir;
        std::string folder, name;
        SplitPathUpper(resolved.c_str(), &folder, &name);
        gDefaultDir = folder;
        bool world = false, shapes = false, palette = false;
        for (uint8_t* e = ConfigFirstEntry(scratch, got); ok && e; e = ConfigNextEntry(scratch, got, e)) {
            int16_t type = ConfigEntryType(e);
            if (NamedChunkId(type) && MeasureNamedFile(e) <= 0) ok = false;
            world |= type == CFG_WORLD;
            shapes |= type == CFG_SHAPES;
            palette |= type == CFG_PALETTE;
        }
        if (ok && (!world || !shapes || !palette)) {
            AlertBox(Msg(MSG_WORLD_INCOMPLETE), ALERT_ERROR, ALERT_BUTTONS_OK);
            ok = false;
        }
        if (const char* damaged = ok ? CheckNamedComponents(scratch, got) : nullptr) {
            AlertBox(damaged, ALERT_ERROR, ALERT_BUTTONS_OK);
            ok = false;
        }
        gDefaultDir = keepDir;
    }
    gRelaxedLoading = relaxed;
    FreeMemory(scratch);
    return ok;
}

// The world's own device libraries go: the devices are reloaded from the
// preferences block alone.
void DropWorldDevices() {
    uint8_t* prefs = gConfigBlock;
    int32_t prefsUsed = gConfigBlockUsed;
    gConfigBlock = nullptr;
    gConfigBlockUsed = 0;
    ReloadPreferenceDevices();
    gConfigBlock = prefs;
    gConfigBlockUsed = prefsUsed;
}

// The chunk buffers of the open world go, with the caches and tables kept
// on them; the world's tables and component names go back to their
// defaults and the message lines are emptied.
void FreeOpenWorld() {
    gEnvironment = gDefaultEnvironment;
    FreeChunkBlocks();
    FreeVcaClipboard();
    for (int32_t* n : {&gLayoutBlockCapacity, &gLayoutBlockUsed, &gWorldBlockCapacity, &gWorldBlockUsed,
                       &gShapeBlockCapacity, &gShapeBlockUsed, &gPaletteBlockCapacity, &gPaletteBlockUsed,
                       &gWorldMessageBlockCapacity, &gWorldMessageBlockUsed, &gWorldResourceBlockCapacity,
                       &gWorldResourceBlockUsed, &gImageBlockCapacity, &gImageBlockUsed, &gSoundBlockCapacity,
                       &gSoundBlockUsed})
        *n = 0;
    gWorldRecordList = nullptr;
    gShapeNameTable = nullptr;
    if (gCurrentDisplayDevice >= 0 && gCurrentDisplayDevice < kDevicesPerClass)
        Free(gImageCaches[1][gCurrentDisplayDevice]);
    Free(gViewPathData);
    gViewPathDataSize = 0;
    gIconSet = nullptr;
    gIconSetNumber = -1;
    ChooseMenuName();
    ResetWorldTables();
    ResetComponentNames();
    AddMessageLine(nullptr);
}

// The configuration chunk read into a fresh layout block (the newer-version
// question allowed), its folder and name noted and its device records
// loaded. False when it cannot be read or there is no memory.
bool LoadLayoutBlock(const std::string& path) {
    std::fill(std::begin(gChunkAccessFlags), std::end(gChunkAccessFlags), 0);
    int32_t size = GetChunkFileSize(path.c_str(), "CNFG", 1);
    if (size < 0) return false;
    gLayoutBlock = static_cast<uint8_t*>(AllocMemory(size + 1000));
    if (gLayoutBlock == nullptr) {
        AlertBox(Msg(MSG_OUT_OF_MEMORY), ALERT_ERROR, ALERT_BUTTONS_OK);
        return false;
    }
    gLayoutBlockCapacity = size + 1000;
    gWorldLoaded = 0;
    gNewerVersionPrompt = 1;
    int32_t got = LoadChunkFile(path.c_str(), gLayoutBlock, gLayoutBlockCapacity, "CNFG", 1);
    if (got < 0) return false;
    gLayoutBlockUsed = got;
    std::string folder, name;
    SplitPathUpper(ResolveDataPath(path.c_str(), "CNFG"), &folder, &name);
    gDefaultDir = folder;
    gLayoutFileName = name;
    LoadConfigDevices();
    return true;
}

// The stamp of the container the world came from (none outside one): its
// read result in *stampResult. False when the stamp refuses the open.
bool ReadContainerStamp(const std::string& source, bool expanded, int32_t* stampResult) {
    *stampResult = 0;
    size_t sep = FindMemberSeparator(gDefaultDir, ".KMX");
    if (sep == std::string::npos) sep = FindMemberSeparator(gDefaultDir, ".YVJ");
    if (sep == std::string::npos) {
        gOpenWorldHasStamp = 0;
        gWorldLoaded = 1;
        return true;
    }
    std::string container = gDefaultDir.substr(0, sep + 4);
    *stampResult = ReadWorldStamp(container.c_str(), gOpenWorldStamp, 1);
    if (*stampResult < 0) return false;
    gOpenWorldHasStamp = LoadI32(gOpenWorldStamp, STAMP_PRESENCE) != 0;
    NoteLoadedWorldStamp(expanded ? source.c_str() : container.c_str(), gOpenWorldStamp, *stampResult);
    return true;
}

// The records of both configurations bound (the preferences first, the
// layout over them), the kept flags and the view counts carried over, the
// keyboard record and the device records applied. False when the layout's
// records are refused.
bool BindBothConfigurations() {
    uint32_t keptFlags = gWorldConfigFlags & kKeptConfigFlags;
    int32_t viewTypes = 0, views = 1;
    gBindPreferencesOnly = 1;
    BindDefaultSettings();
    gKeyboardDeviceRecord = nullptr;
    gDeviceList = nullptr;
    if (gConfigBlock) {
        BindConfigRecords(gConfigBlock, gConfigBlockUsed);
        viewTypes = gViewTypeCount;
        views = gViewCount;
    }
    BindEnvironmentCopy();
    gBindPreferencesOnly = 0;
    if (BindConfigRecords(gLayoutBlock, gLayoutBlockUsed) < 0) return false;
    gViewTypeCount = std::max(gViewTypeCount, viewTypes);
    gViewCount = std::max(gViewCount, views);
    gWorldConfigFlags = (gWorldConfigFlags & ~kKeptConfigFlags) | keptFlags;
    gKeepSoundsOnPaletteChange = (gWorldConfigFlags & kConfigFlagKeepSounds) ? 1 : 0;
    if (gKeyboardDeviceRecord && gKeyboardState)
        std::memcpy(gKeyboardState->data, gKeyboardDeviceRecord, kKeyboardRecordSize);
    AssignDeviceRecords();
    ApplyDeviceSettings();
    return true;
}

// The component buffers at the capacities the configuration measured, with
// room to grow. False (with an alert) when a required one was not measured
// or there is no memory.
bool AllocateComponentBlocks() {
    if (gWorldBlockCapacity == 0 || gShapeBlockCapacity == 0 || gPaletteBlockCapacity == 0) {
        AlertBox(Msg(MSG_WORLD_INCOMPLETE), ALERT_ERROR, ALERT_BUTTONS_OK);
        return false;
    }
    for (int32_t* cap : {&gWorldBlockCapacity, &gShapeBlockCapacity})
        *cap = *cap < 15000 ? 31000 : *cap + 16000;
    gPaletteBlockCapacity += 1000;
    for (int32_t* cap : {&gWorldMessageBlockCapacity, &gWorldResourceBlockCapacity, &gImageBlockCapacity,
                         &gSoundBlockCapacity})
        if (*cap > 0) *cap += 1000;
    const struct {
        uint8_t** block;
        int32_t capacity;
    } blocks[] = {{&gWorldBlock, gWorldBlockCapacity},           {&gShapeBlock, gShapeBlockCapacity},
                  {&gPaletteBlock, gPaletteBlockCapacity},       {&gWorldMessageBlock, gWorldMessageBlockCapacity},
                  {&gWorldResourceBlock, gWorldResourceBlockCapacity}, {&gImageBlock, gImageBlockCapacity},
                  {&gSoundBlock, gSoundBlockCapacity}};
    for (const auto& b : blocks) {
        if (b.capacity <= 0) continue;
        *b.block = static_cast<uint8_t*>(AllocMemory(b.capacity));
        if (*b.block == nullptr) {
            AlertBox(Msg(MSG_OUT_OF_MEMORY), ALERT_ERROR, ALERT_BUTTONS_OK);
            return false;
        }
    }
    return true;
}

// The components the configuration names, each into its buffer. False when
// one fails.
bool LoadComponents() {
    if (LoadConfigWorld(0) < 0 || LoadConfigShapes(0) < 0) return false;
    if (LoadConfigWorldMessages(0) < 0 || LoadConfigSounds(0) < 0) return false;
    HandSoundBlockToDevices(gSoundBlock);
    if (FindConfigEntry(CFG_WORLD_RESOURCES, 0, CONFIG_LAYOUT_ONLY) && LoadConfigWorldResources(0) < 0) return false;
    if (LoadDataSlots() < 0 || LoadConfigWorldImages(0) < 0) return false;
    PointPaletteAtDefault();
    return LoadConfigPalette(0) >= 0;
}

// Back from a temporary container: the expanded files go and the world's
// folder is the one it came from.
void LeaveTemporaryContainer(std::string& path, const std::string& source) {
    DeleteFileAndRename(&path, source);
    gDefaultDir = source + "\\";
}

// Views and world settled, a layer for every layer in use, nothing selected;
// the world is loaded and unchanged, and every chunk kind takes the stamp
// result.
void SettleLoadedWorld(int32_t stampResult) {
    SettleViewsAndWorld();
    EnsureLayers(static_cast<uint16_t>(HighestLayerInUse() + 1));
    gSelectedObject = nullptr;
    gDirtyFlags = 0;
    gWorldLoaded = 1;
    gNewerVersionPrompt = 0;
    for (int32_t& f : gChunkAccessFlags) f |= stampResult;
}

// Everything after the file was checked; false fails the open (the caller
// then makes a new world).
bool LoadWorld(std::string& path, const std::string& source, bool expanded) {
    DropWorldDevices();
    FreeOpenWorld();
    if (!LoadLayoutBlock(path)) return false;
    int32_t stampResult = 0;
    if (!ReadContainerStamp(source, expanded, &stampResult)) return false;
    if (!BindBothConfigurations()) return false;
    if (!AllocateComponentBlocks()) return false;
    if (!LoadComponents()) return false;
    if (expanded) LeaveTemporaryContainer(path, source);
    SettleLoadedWorld(stampResult);
    return true;
}

// The header an object's child or sibling link leads to when a whole header
// lies there inside the world block (links may point backward), else null.
uint8_t* LinkedInWorld(uint8_t* header, int32_t field) {
    int32_t off = LoadI32(header, field);
    int64_t at = (header - gWorldBlock) + int64_t(off);
    if (off == 0 || at < 0 || at > int64_t(gWorldBlockUsed) - OBJ_HEADER_SIZE) return nullptr;
    return header + off;
}

}  // namespace

std::string DefaultDataSlotName(int32_t n) { return DefaultSlotName(n); }

void HandSoundBlockToDevices(uint8_t* block) {
    for (int32_t i = 0; i < gSoundDeviceCount && i < kDevicesPerClass; ++i) {
        gCurrentSoundDevice = gSoundDeviceList[i];
        CallDeviceOp(DEVCLASS_SOUND, gCurrentSoundDevice, 1, block);
    }
}

// ---- DecompressWorldFile ------------------------------------------------------------------------

namespace {

// DecompressWorldFile for a path whose form was read (`w`; its stream is used up).
int32_t Decompress(std::string* path, std::string* original, WorldFileForm& w) {
    if (w.form == Form::Missing || w.form == Form::Plain) return 1;
    const bool clipArt = w.ext == ".ZQM";
    const char* failed = clipArt ? "Erroring Decompressing ZQM File" : "Erroring Decompressing ZQL File";

    if (w.form == Form::Stream) {
        // Expanded straight into the new work file, made as it is written,
        // from the file as it was opened to be told.
        std::string work;
        const char* ext = clipArt ? ".VCA" : ".KMX";
        int32_t r = w.stream ? ZqlDecompressToNewFile(w.stream.release(), WorkFileFolder(), kWorkFileKind, ext, &work)
                             : ZqlDecompressToNewFile(path->c_str(), WorkFileFolder(), kWorkFileKind, ext, &work);
        if (r == 0) {
            if (original) *original = *path;
            *path = work;
            return 0;
        }
        if (r != 1) {
            gMessageText = r == ZQL_CORRUPT ? (clipArt ? "Corrupt ZQM File" : "Corrupt ZQL File") : failed;
            return 2;
        }
    }

    // The older packed form: an archive, possibly LZ-compressed as a whole.
    // Its members land beside it under their stored names, so it is unpacked
    // in a folder of its own that goes with the world it holds.
    std::string folder = MakeUniqueTempFolder(WorkFileFolder(), "unpack");
    if (folder.empty()) {
        gMessageText = "Erroring Decompressing ZQL File";
        return 2;
    }
    std::string work = folder + "/" + kTempFilePrefix + (clipArt ? "archive.ZQM" : "archive.ZQL");
    std::string member;
    if (ExpandLzFile(HostPath(*path), work) == SZDD_OK) member = ArjExtractAll(work);
    std::remove(work.c_str());
    if (member.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
        gMessageText = "Erroring Decompressing ZQL File";
        return 2;
    }
    if (original) *original = *path;
    *path = member;
    return 0;
}

// PrepareWorldFile for a path whose form was read (`w`; its stream is used up).
int32_t Prepare(std::string* path, std::string* original, WorldFileForm& w) {
    int32_t r = Decompress(path, original, w);
    // Not expanded: *path is still the file `w` describes.
    if (r != 1 || !w.container) return r;
    if (w.ext == ".KMX" || w.ext == ".VCA") return 1;
    std::string work = NewWorkFile("KMX");
    std::error_code ec;
    if (!work.empty())
        std::filesystem::copy_file(HostPath(*path), work, std::filesystem::copy_options::overwrite_existing, ec);
    if (work.empty() || ec) {
        if (!work.empty()) std::remove(work.c_str());
        gMessageText = "The world file cannot be copied into the temporary folder.";
        return 2;
    }
    if (original) *original = *path;
    *path = work;
    return 0;
}

}  // namespace

int32_t DecompressWorldFile(std::string* path, std::string* original) {
    if (path == nullptr || path->empty()) return 1;
    WorldFileForm w = FormOf(*path, true);
    return Decompress(path, original, w);
}

int32_t PrepareWorldFile(std::string* path, std::string* original) {
    if (path == nullptr || path->empty()) return 1;
    WorldFileForm w = FormOf(*path, true);
    return Prepare(path, original, w);
}

int32_t DeleteFileAndRename(std::string* path, const std::string& newPath) {
    if (path == nullptr) return 0;
    HostRemove(*path);
    // An unpacked archive's folder goes with it.
    std::string host = HostPath(*path);
    size_t cut = host.rfind('/');
    if (cut != std::string::npos && cut > 0 && IsOwnTempName(host.substr(0, cut))) {
        std::error_code ec;
        std::filesystem::remove_all(host.substr(0, cut), ec);
    }
    *path = newPath;
    return static_cast<int32_t>(newPath.size()) + 1;
}

// ---- configuration records ------------------------------------------------------------------

int32_t BindConfigRecords(uint8_t* chunk, int32_t used) {
    gViewTypeCount = 0;
    gViewCount = 1;
    gViewTable[0] = gDefaultWindow;
    if (chunk == nullptr) return 0;
    if (CheckConfigEntries(chunk, used) < 0) {
        AlertBox(gMessageText, ALERT_ERROR, ALERT_BUTTONS_OK);
        return -1;
    }
    for (uint8_t* e = ConfigFirstEntry(chunk, used); e != nullptr; e = ConfigNextEntry(chunk, used, e)) {
        int16_t type = ConfigEntryType(e);
        int32_t len = ConfigEntryLength(e);
        if (gBindPreferencesOnly && !BoundWithPreferences(type)) continue;
        bool ok = true;
        switch (type) {
            case CFG_GENERAL: BindGeneralSettings(e, len); break;
            case CFG_PALETTE: ok = MeasureInto(e, &gPaletteBlockCapacity); break;
            case CFG_VIEW:
                if (gViewCount < kMaxViews) gViewTable[gViewCount++] = e + kConfigEntryHead;
                break;
            case CFG_SHAPES: ok = MeasureInto(e, &gShapeBlockCapacity); break;
            case CFG_WORLD: ok = MeasureInto(e, &gWorldBlockCapacity); break;
            case CFG_MARK_FUNCTION: gMarkFunctionTable[e[4] & 127] = e + 5; break;
            case CFG_WORLD_MESSAGES: ok = MeasureInto(e, &gWorldMessageBlockCapacity); break;
            case CFG_VIEW_TYPE: ++gViewTypeCount; break;
            case CFG_WORLD_RESOURCES: ok = MeasureInto(e, &gWorldResourceBlockCapacity); break;
            case CFG_WORLD_IMAGES: ok = MeasureInto(e, &gImageBlockCapacity); break;
            case CFG_INPUT_TIMING: gCnfgSettings = e + kConfigEntryHead; break;
            case CFG_SOUNDS: ok = MeasureInto(e, &gSoundBlockCapacity); break;
            case CFG_KEYBOARD_RECORD: gKeyboardDeviceRecord = e + kConfigEntryHead; break;
            case CFG_DEVICE_LIST: gDeviceList = e + kConfigEntryHead; break;
            case CFG_ENVIRONMENT: gEnvironment = e + kConfigEntryHead; break;
            default: break;
        }
        if (!ok) return -1;
    }
    return 0;
}

int32_t RefreshConfigRecords(uint8_t* chunk, int32_t used) {
    for (uint8_t* e = ConfigFirstEntry(chunk, used); e != nullptr; e = ConfigNextEntry(chunk, used, e)) {
        int32_t len = ConfigEntryLength(e);
        const std::string* name = nullptr;
        switch (ConfigEntryType(e)) {
            case CFG_GENERAL: RefreshGeneralSettings(e, len); break;
            case CFG_PALETTE: name = &gComponentName[COMP_PALETTE]; break;
            case CFG_SHAPES: name = &gComponentName[COMP_SHAPES]; break;
            case CFG_WORLD: name = &gComponentSaveName[COMP_WORLD]; break;
            case CFG_WORLD_RESOURCES: name = &gComponentName[COMP_WORLD_RESOURCES]; break;
            case CFG_SOUNDS: name = &gComponentName[COMP_SOUNDS]; break;
            default: break;
        }
        int32_t field = len - kConfigEntryHead;
        if (name && !name->empty() && static_cast<int32_t>(name->size()) < field) {
            std::memset(e + kConfigEntryHead, 0, static_cast<size_t>(field));
            std::memcpy(e + kConfigEntryHead, name->data(), name->size());
        }
    }
    return 0;
}

int32_t ReloadPreferenceDevices() {
    for (int32_t slot = kDeviceSlotCount - 1; slot >= 0; --slot)
        if (gDeviceLibraries[slot].module != 0 && !(gDeviceLibraries[slot].flags & LIBSLOT_KEEP))
            UnloadDeviceLibrary(slot);
    uint8_t* layout = gLayoutBlock;
    int32_t layoutUsed = gLayoutBlockUsed;
    gLayoutBlock = nullptr;
    gLayoutBlockUsed = 0;
    LoadConfigDevices();
    gLayoutBlock = layout;
    gLayoutBlockUsed = layoutUsed;
    return 0;
}

// ---- open --------------------------------------------------------------------------------------------

std::string WorldOpenDialogFilters() {
    return BuildDialogFilters(kWorldOpenFileTypes, Msg(MSG_COMPRESSED_WORLD_WILDCARD));
}

int32_t FileCmd_OpenWorld() {
    gOpenCancelled = 0;
    if (AskSaveChanges() == RESULT_CANCEL) {
        gOpenCancelled = 1;
        return -1;
    }
    if (gFileNameQueued) {
        gFileNameQueued = 0;
        return OpenWorldFile(gQueuedFileName);
    }
    const char* chosen = nullptr;
    if (gOpenFromWorldList) {
        chosen = OpenWorldListDialog(nullptr);
    } else {
        chosen = SelectFile(gWorldFolder.c_str(), gWorldFilePath.empty() ? nullptr : gWorldFilePath.c_str(),
                            "Open ZQL File", kWorldOpenFileTypes);
    }
    if (chosen == nullptr) return OpenWorldFile(nullptr);
    std::string choice = chosen;
    char shortForm[1024];
    if (LocateFileShort(choice.c_str(), shortForm, sizeof shortForm)) choice = shortForm;
    return OpenWorldFile(choice.c_str());
}

int32_t OpenWorldFile(const char* pathIn) {
    gWorldStampResult = -1;
    gOpenCancelled = 0;
    if (pathIn == nullptr) {
        gOpenCancelled = 1;
        return -1;
    }
    const std::string given = pathIn;
    char located[260] = {};
    std::string longForm = LocateFile(given.c_str(), located) ? std::string(located) : given;

    // The file is checked before the current world is given up: a wrong kind,
    // a damaged or cut-short stream and a configuration that cannot be read
    // are refused with the world left as it was. A world file is recognised
    // by its extension or, whatever its name, by its content.
    std::string wildcard;
    MakeWildcardFromExtension(given.c_str(), &wildcard);
    WorldFileForm form = FormOf(given, true);
    bool worldName = EqualNoCase(wildcard, Msg(MSG_COMPRESSED_WORLD_WILDCARD));
    bool worldContent =
        form.form == Form::Stream ||
        (form.form == Form::Plain && (form.container || GetChunkFileSize(given.c_str(), "CNFG", 0) > 0));
    if (!gOpenFromWorldList && !worldName && !worldContent) {
        std::string text = FormatChecked("%s is not a Halvorcast 3D Fablewick file.", {longForm.c_str()});
        AlertBox(text.c_str(), ALERT_ERROR, ALERT_BUTTONS_OK);
        return -1;
    }
    std::string path = given, source;
    int32_t r = Prepare(&path, &source, form);
    if (r == 2) {
        // The reason with the file's name (its long form).
        std::string shown = ExpandShortPath(longForm);
        if (shown.empty()) shown = longForm;
        const char* format = *Msg(MSG_FMT_FILE_ERROR_BOX) ? Msg(MSG_FMT_FILE_ERROR_BOX) : "%s: %s";
        std::string text = FormatChecked(format, {shown.c_str(), gMessageText ? gMessageText : ""});
        AlertBox(text.c_str(), ALERT_ERROR, ALERT_BUTTONS_OK);
        return -1;
    }
    bool expanded = r == 0;
    if (!CheckWorldBeforeLoading(path)) {
        if (expanded) DeleteFileAndRename(&path, source);
        return -1;
    }

    // From here the world is replaced.
    gWorldFileFullPath = given;
    gWorldFilePath = longForm;
    ShowBusyPointer();
    ResetUndoJournal();
    DoWaitCursor(1);
    gShellBusy = 1;
    RefreshViewLayout();
    {
        void* request[4] = {nullptr, nullptr, nullptr, nullptr};
        CallDeviceOp(DEVCLASS_DISPLAY, gCurrentDisplayDevice, 6, request);
    }

    if (!LoadWorld(path, source, expanded)) {
        if (expanded && path != source) DeleteFileAndRename(&path, source);
        NewWorld();
        FinishWorldLoad();
        return -1;
    }
    RestorePointer();
    FinishWorldLoad();
    if (!gOpenFromWorldList) {
        AddToRecentFiles(gWorldFilePath.c_str());
        gWorldFolder = FolderOf(gWorldFilePath);
    }
    gWorldStampResult = -1;
    return 0;
}

// ---- save ------------------------------------------------------------------------------------------

int32_t FileCmd_SaveWorldFile() {
    std::string folder = gWorldFolder;
    for (const char* sep : {".KMX\\", ".YVJ\\", Msg(MSG_COMPRESSED_WORLD_MEMBER_SEP)}) {
        if (!*sep) continue;
        std::string up = Upper(folder);
        size_t at = up.find(Upper(sep));
        if (at == std::string::npos) continue;
        std::string f, n;
        SplitPathUpper(folder.substr(0, at).c_str(), &f, &n);
        folder = f;
        break;
    }
    std::string defName = gWorldFilePath.empty() ? std::string("Unnamed.ZQL")
                                                 : gWorldFilePath.substr(gWorldFilePath.find_last_of("\\/:") + 1);
    if (!defName.empty() && IsPathSeparator(defName.back())) defName.pop_back();
    // The base name is the name less its extension ("My.World" of "My.World.ZQL").
    std::string base = defName.substr(0, defName.rfind('.'));
    std::string wildcard;
    MakeWildcardFromExtension(defName.c_str(), &wildcard);
    if (EqualNoCase(wildcard, Msg(MSG_COMPRESSED_WORLD_WILDCARD))) {
        folder += Msg(MSG_COMPRESSED_WORLD_WILDCARD);
        base += Msg(MSG_COMPRESSED_WORLD_EXT);
    } else {
        folder += Msg(MSG_WILDCARD_CONTAINER);
        base += ".KMX";
    }
    const char* chosen = SelectFile(folder.c_str(), base.c_str(), "Save ZQL File", kWorldSaveFileTypes);
    // A world is saved compressed: a name chosen with the container's
    // extension takes the world extension in its place (SaveWorldFile
    // appends it to any other).
    std::string path = chosen ? chosen : "";
    const std::string containerExt = ExtensionOf(Msg(MSG_WILDCARD_CONTAINER));
    if (!containerExt.empty() && EqualNoCase(ExtensionOf(path), containerExt)) path.resize(path.size() - containerExt.size());
    int32_t r = SaveWorldFile(chosen ? path.c_str() : nullptr);
    if (r == 0) AddToRecentFiles(gWorldFilePath.c_str());
    return r;
}

int32_t SaveWorldFile(const char* pathIn) {
    if (pathIn == nullptr) return -1;
    ShowBusyPointer();
    std::string longPath = pathIn;
    if (!EqualNoCase(ExtensionOf(longPath), Msg(MSG_COMPRESSED_WORLD_EXT))) longPath += Msg(MSG_COMPRESSED_WORLD_EXT);
    uint32_t selection = CHUNKBIT_WHOLE_WORLD;
    if (EqualNoCase(ExtensionOf(longPath), ".KMX")) selection |= CHUNKBIT_THUMBNAIL;

    bool existed = HostExists(longPath);
    char shortForm[1024];
    if (!LocateFileCreate(longPath.c_str(), shortForm, sizeof shortForm)) {
        ReportFileError(longPath.c_str(), ".KMX", FILEERR_IO, 1);
        RestorePointer();
        return -1;
    }
    std::string shortPath = shortForm;
    RefreshConfigRecords(gLayoutBlock, gLayoutBlockUsed);
    if (SaveWorldContainer(shortPath.c_str(), selection, 1) < 0) {
        // An empty file made only for this save does not stay behind.
        if (!existed && GetFileLength(shortPath.c_str()) == 0) HostRemove(shortPath);
        RestorePointer();
        return -1;
    }
    // The short form names the same file as the long one (through a symbolic
    // link, the file the link leads to): the save went there and the link stays.

    gWorldFileFullPath = shortPath;
    gWorldFilePath = longPath;
    SetDocumentTitle(gWorldFilePath.c_str());
    {
        std::string folder, name;
        SplitPathUpper(ResolveDataPath(shortPath.c_str(), "CNFG"), &folder, &name);
        gDefaultDir = folder;
        gLayoutFileName = name;
    }
    gWorldFolder = FolderOf(longPath);
    gDirtyFlags &= kSavedDirtyMask;
    RestorePointer();
    return 0;
}

// ---- new ---------------------------------------------------------------------------------------------

int32_t FileCmd_New() {
    if (AskSaveChanges() == RESULT_CANCEL) return -1;
    ShowBusyPointer();
    NewWorld();
    return 0;
}

void NewWorld() {
    // Reset the undo journal, bring the preferences' devices back and free
    // the open world's chunk buffers and tables.
    gWorldStampResult = -1;
    ResetUndoJournal();
    ReloadPreferenceDevices();
    FreeChunkBlocks();
    if (gCurrentDisplayDevice >= 0 && gCurrentDisplayDevice < kDevicesPerClass)
        Free(gImageCaches[1][gCurrentDisplayDevice]);
    for (int32_t* n : {&gWorldMessageBlockCapacity, &gWorldMessageBlockUsed, &gWorldResourceBlockCapacity,
                       &gWorldResourceBlockUsed, &gImageBlockCapacity, &gImageBlockUsed, &gSoundBlockCapacity,
                       &gSoundBlockUsed})
        *n = 0;
    gWorldRecordList = nullptr;
    gShapeNameTable = nullptr;
    Free(gViewPathData);
    gViewPathDataSize = 0;
    ResetWorldTables();

    // Take the sounds from the devices and clear the message lines.
    HandSoundBlockToDevices(nullptr);
    AddMessageLine(nullptr);

    // Bind the preferences' records alone (or the built-in view), the
    // environment and the device records.
    gEnvironment = gDefaultEnvironment;
    gConfigFromFile = 0;
    gBindPreferencesOnly = 1;
    BindDefaultSettings();
    gDeviceList = nullptr;
    if (gConfigBlock) {
        BindConfigRecords(gConfigBlock, gConfigBlockUsed);
    } else {
        gViewTypeCount = 0;
        gViewCount = 1;
        gViewTable[0] = gDefaultWindow;
    }
    gBindPreferencesOnly = 0;
    BindEnvironmentCopy();
    AssignDeviceRecords();
    ApplyDeviceSettings();

    // Size the blocks for the built-in components.
    gLayoutBlockUsed = gLayoutBlockCapacity = gDefaultConfigLength;
    gWorldBlockUsed = gDefaultWorldLength;
    gWorldBlockCapacity = gDefaultWorldLength < 15000 ? 30000 : gDefaultWorldLength + 15000;
    gShapeBlockUsed = gDefaultShapeLength;
    gShapeBlockCapacity = gDefaultShapeLength < 15000 ? 30000 : gDefaultShapeLength + 15000;
    gPaletteBlockUsed = gPaletteBlockCapacity = gDefaultPaletteLength;
    for (auto [block, capacity] : {std::pair{&gLayoutBlock, gLayoutBlockCapacity}, std::pair{&gWorldBlock, gWorldBlockCapacity},
                                   std::pair{&gShapeBlock, gShapeBlockCapacity}, std::pair{&gPaletteBlock, gPaletteBlockCapacity}})
        *block = capacity > 0 ? static_cast<uint8_t*>(AllocMemory(capacity)) : nullptr;
    if (gLayoutBlock && gDefaultConfigData)
        std::memcpy(gLayoutBlock, gDefaultConfigData, static_cast<size_t>(gDefaultConfigLength));

    // Default names and folders.
    gWorldFileFullPath.clear();
    gWorldFilePath.clear();
    SetDocumentTitle(kUntitled);
    {
        std::string folder, name;
        SplitPathUpper(Msg(MSG_NEW_WORLD_CONFIG_NAME), &folder, &name);
        gDefaultDir = folder;
        gLayoutFileName = name;
    }
    ResetComponentNames();
    gComponentName[COMP_DATA] = gComponentSaveName[COMP_DATA] = Msg(MSG_NEW_WORLD_DATA_NAME);

    // Copy in the built-in world, shapes and palette.
    LoadConfigWorld(0);
    LoadConfigShapes(0);
    PointPaletteAtDefault();
    LoadConfigPalette(0);
    SettleViewsAndWorld();

    // Mark the world loaded, unchanged and unstamped; refresh the editors' windows.
    std::fill(std::begin(gChunkAccessFlags), std::end(gChunkAccessFlags), 0);
    gSelectedObject = nullptr;
    gDirtyFlags = 0;
    gOpenWorldHasStamp = 0;
    gWorldLoaded = 1;
    gNewerVersionPrompt = 0;
    DoWaitCursor(0);
    RemoveAttribute33Records(0);
    RefreshSoundsWindow();
    RefreshTexturesWindow();
    RefreshShapesWindow();
    gDirtyFlags = 0;
    RestorePointer();
    gWorldStampResult = -1;
}

// ---- after a load ---------------------------------------------------------------------------------

void FinishWorldLoad() {
    uint32_t dirty = gDirtyFlags;
    SetDocumentTitle(gWorldFilePath.empty() ? kUntitled : gWorldFilePath.c_str());
    DoWaitCursor(0);
    gShellBusy = 0;
    RefreshViewLayout();
    RemoveAttribute33Records(0);
    RefreshSoundsWindow();
    RefreshTexturesWindow();
    RefreshShapesWindow();
    // The root and its siblings, the movable objects at the top level.
    int32_t steps = 0;
    for (uint8_t* h = GetObjectHeader(0); h != nullptr && steps < kMaxObjects; ++steps) {
        RefreshObjectTextureMaps(LoadI16(h, OBJ_NUMBER));
        h = LinkedInWorld(h, OBJ_SIBLING);
    }
    ResetShapeRuntimeFields();
    gDirtyFlags = dirty;
}

void RemoveAttribute33Records(int32_t object) {
    // The object numbers of the subtree, collected first: every cut rebuilds
    // the index and moves the bytes behind it.
    std::vector<int16_t> numbers;
    std::vector<uint8_t*> pending;
    if (uint8_t* h = GetObjectHeader(static_cast<uint32_t>(object))) pending.push_back(h);
    bool first = true;
    while (!pending.empty() && numbers.size() < static_cast<size_t>(kMaxObjects)) {
        uint8_t* h = pending.back();
        pending.pop_back();
        numbers.push_back(LoadI16(h, OBJ_NUMBER));
        if (!first)
            if (uint8_t* sibling = LinkedInWorld(h, OBJ_SIBLING)) pending.push_back(sibling);
        if (uint8_t* child = LinkedInWorld(h, OBJ_CHILD)) pending.push_back(child);
        first = false;
    }
    for (int16_t n : numbers) {
        uint8_t* h = GetObjectHeader(static_cast<uint32_t>(n));
        if (h == nullptr || LoadI16(h, OBJ_TOP_TYPE) <= 32) continue;
        uint8_t* rec = GetObjectAttr(static_cast<uint32_t>(n), 33);
        if (rec == nullptr) continue;
        // The cut rebuilds the index, which stores the object's shorter total length.
        ReplaceWorldBytes(rec, 0, LoadU16(rec, ATTRHEAD_LENGTH), gWorldBlock + gWorldBlockCapacity, nullptr);
        if (gOutOfMemoryFlag) return;
    }
}

void ResetShapeRuntimeFields() {
    uint8_t* b = gShapeBlock;
    int32_t used = gShapeBlockUsed;
    if (b == nullptr) return;
    int32_t at = kChunkHeaderSize;
    bool afterEnd = false;
    while (used - at >= 2) {
        int16_t type = LoadI16(b, at);
        if (type == -1) {
            if (afterEnd) return;  // two end marks in a row end the chunk
            afterEnd = true;
            at += 2;
            continue;
        }
        afterEnd = false;
        if (used - at < 4) return;
        int32_t len = LoadU16(b, at + 2);
        if (len < 4 || len > used - at) return;
        if ((type == 9 || type == 10) && len >= 6) {
            int32_t count = LoadI16(b, at + 4);
            if (type == 9) {
                for (int32_t i = 0; i < count && 8 + 26 * (i + 1) <= len; ++i) {
                    StoreI16(b, at + 8 + 26 * i, 0);
                    StoreI16(b, at + 8 + 26 * i + 12, 0);
                }
            } else {
                for (int32_t i = 0; i < count && 6 + 2 * (i + 1) <= len; ++i) StoreI16(b, at + 6 + 2 * i, 0);
            }
        }
        at += len;
    }
}
