#include "engine/storage/component_loaders.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/config.h"
#include "engine/core/device_library.h"
#include "engine/core/display_device.h"
#include "engine/core/engine_state.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/world_clock.h"
#include "engine/core/undo.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/manager.h"
#include "engine/dialogue/resources.h"
#include "engine/shape/shape_data.h"
#include "engine/shell_services.h"
#include "engine/storage/chunk_file.h"
#include "engine/storage/whole_file.h"

// ---- failures --------------------------------------------------------------------------------
// While the engine starts a failure ends the process; afterwards it is a result.
static int32_t Fail(const char* text = nullptr) {
    if (text != nullptr) gMessageText = text;
    if (gEngineReady == 0) FatalError(-1);
    return -1;
}

// ---- applying a block ------------------------------------------------------------------------------
static const char* const kErrTooManyViews = "The configuration holds more than 50 views.";

static void ApplyGeneralSettings(const uint8_t* e, int32_t len) {
    for (int32_t t = 1; t <= 4; ++t) {
        uint16_t period;
        if (ConfigEntryField(e, len, GENERAL_TIMER_PERIODS + 2 * (t - 1), &period) && period != 0) gTimerRecords[t].period = period;
    }
    ApplyGeneralSettingFields(e, len);
}

static void ApplyInputTiming(uint8_t* e, int32_t len) {
    gCnfgSettings = e + kConfigEntryHead;
    int16_t* const values[] = {&gDoubleClickTime, &gDoubleClickDistance, &gClickTime, &gClickDistance,
                               &gRepeatDelay,     &gRepeatInterval,      &gScrollRepeatTime};
    for (int32_t i = 0; i < 7; ++i) ConfigEntryField(e, len, kInputTimingTimes + 2 * i, values[i]);
}

// The capacity a file-name entry feeds, and the chunk id it names.
struct SizedKind {
    int16_t type;
    const char* id;
    int32_t* capacity;
};
static const SizedKind kSizedKinds[] = {
    {CFG_PALETTE, "PALT", &gPaletteBlockCapacity},
    {CFG_SHAPES, "SHAP", &gShapeBlockCapacity},
    {CFG_WORLD, "WRLD", &gWorldBlockCapacity},
    {CFG_WORLD_MESSAGES, "MESS", &gWorldMessageBlockCapacity},
    {CFG_FONT, "FONT", &gFontBlockCapacity},
    {CFG_INTERFACE_IMAGES, "SPRT", &gInterfaceImageBlockCapacity},
    {CFG_WORLD_IMAGES, "SPRT", &gImageBlockCapacity},
    {CFG_SOUNDS, "SOUN", &gSoundBlockCapacity},
};

int32_t ApplyConfigEntries(uint8_t* block, int32_t used) {
    if (CheckConfigEntries(block, used) < 0) return Fail();
    gViewTypeCount = 0;
    gViewCount = 1;
    gViewTable[0] = gDefaultWindow;
    for (uint8_t* e = ConfigFirstEntry(block, used); e != nullptr; e = ConfigNextEntry(block, used, e)) {
        int16_t type = ConfigEntryType(e);
        int32_t len = ConfigEntryLength(e);
        switch (type) {
            case CFG_GENERAL:
                ApplyGeneralSettings(e, len);
                break;
            case CFG_PALETTE: case CFG_SHAPES: case CFG_WORLD: case CFG_WORLD_MESSAGES:
            case CFG_FONT: case CFG_INTERFACE_IMAGES: case CFG_WORLD_IMAGES: case CFG_SOUNDS: {
                const SizedKind* kind = nullptr;
                for (const SizedKind& k : kSizedKinds)
                    if (k.type == type) kind = &k;
                std::string name = ConfigEntryName(e);
                int32_t size = GetChunkFileSize(name.c_str(), kind->id, gEngineReady);
                if (size <= 0) return Fail();
                *kind->capacity = std::max(*kind->capacity, size);
                break;
            }
            case CFG_SYSTEM_RESOURCES:
            case CFG_WORLD_RESOURCES: {
                std::string name = ConfigEntryName(e);
                const char* keep = gMessageText;
                int32_t size = GetChunkFileSize(name.c_str(), "RESC", gEngineReady);
                if (size <= 0) size = GetChunkFileSize(name.c_str(), "RSRC", gEngineReady);
                if (size <= 0) return Fail();
                gMessageText = keep;
                int32_t& cap = type == CFG_SYSTEM_RESOURCES ? gResourceBlockCapacity : gWorldResourceBlockCapacity;
                cap = std::max(cap, size);
                break;
            }
            case CFG_VIEW:
                if (gViewCount >= kMaxViews) return Fail(kErrTooManyViews);
                gViewTable[gViewCount++] = e + kConfigEntryHead;
                break;
            case CFG_DEVICE_LIBRARY:
            case CFG_PREFERENCE_DEVICE:
                if (LoadDeviceEntry(ConfigEntryName(e).c_str()) < 0) return Fail();
                break;
            case CFG_MARK_FUNCTION:
                gMarkFunctionTable[e[MARKFN_NUMBER] & 0x7F] = e + MARKFN_CODE;
                break;
            case CFG_VIEW_TYPE:
                ++gViewTypeCount;
                break;
            case CFG_INPUT_TIMING:
                ApplyInputTiming(e, len);
                break;
            case CFG_USERS:
                gNumUsers = LoadI16(e, USERS_COUNT);
                gLocalUser = LoadI16(e, USERS_LOCAL);
                gNetworkParams.numUsers = gNumUsers;
                gNetworkParams.localUser = gLocalUser;
                gNetworkParams.waitTime = LoadU32(e, USERS_WAIT_TIME);
                gNetworkParams.secondPeriod = LoadU32(e, USERS_SECOND_PERIOD);
                gNetworkParams.thirdValue = LoadU32(e, USERS_THIRD_VALUE);
                break;
            case CFG_KEYBOARD_RECORD:
                gKeyboardDeviceRecord = e + kConfigEntryHead;
                break;
            case CFG_DEVICE_LIST:
                gDeviceList = e + kConfigEntryHead;
                break;
            case CFG_ENVIRONMENT:
                gEnvironment = e + kConfigEntryHead;
                break;
            default:
                break;
        }
    }
    return 0;
}

// ---- checks of the chunks the loaders read ------------------------------------------------------------
static int32_t Damaged(std::string* why, const char* text) {
    if (why) *why = text;
    return -1;
}

int32_t CheckPaletteChunk(const uint8_t* chunk, int32_t used, std::string* why) {
    static const int32_t kNeed[3] = {768, 2048, 256};
    for (int32_t at = kChunkHeaderSize;;) {
        if (chunk == nullptr || used - at < 2) return Damaged(why, "the record list has no end");
        int16_t kind = LoadI16(chunk, at);
        if (kind < 0) break;
        if (used - at < 4) return Damaged(why, "the record list has no end");
        int32_t len = LoadU16(chunk, at + 2);
        if (len < 4 || len > used - at) return Damaged(why, "a record runs past the end of the file");
        if (kind <= 2 && len - 4 < kNeed[kind]) return Damaged(why, "a record is shorter than its kind needs");
        at += len;
    }
    return 0;  // a palette without a colour table leaves the colours as they are
}

int32_t CheckWorldMessageChunk(const uint8_t* chunk, int32_t used, std::string* why) {
    for (int32_t at = kChunkHeaderSize;;) {
        if (chunk == nullptr || used - at < 2) return Damaged(why, "the message list has no end");
        if (LoadI16(chunk, at) < 0) return 0;
        if (used - at < 4) return Damaged(why, "the message list has no end");
        int32_t len = LoadI16(chunk, at + 2);
        if (len < 5) return Damaged(why, "a message record is too short");
        if (len > used - at) return Damaged(why, "a message runs past the end of the file");
        if (std::memchr(chunk + at + 4, 0, static_cast<size_t>(len - 4)) == nullptr)
            return Damaged(why, "a message text has no end");
        at += len;
    }
}

// ---- component loaders -----------------------------------------------------------------------------
static void NoteComponentPath(ComponentKind kind, const std::string& path) {
    std::string folder, name;
    SplitPathUpper(path.c_str(), &folder, &name);
    gComponentDir[kind] = gComponentSaveDir[kind] = folder;
    gComponentName[kind] = gComponentSaveName[kind] = name;
}

// The loaded chunk of one component.
struct ComponentBlock {
    uint8_t** block;
    int32_t* capacity;
    int32_t* used;
};

// The check a component's chunk passes before it takes the place of the
// block's contents, and the kind named when it is refused.
struct ChunkCheck {
    int32_t (*check)(const uint8_t* chunk, int32_t used, std::string* why);
    const char* kind;
};

// The refusal of a damaged chunk, with the file and the fault named.
static int32_t RefuseDamaged(const ChunkCheck& c, const std::string& path, const std::string& why) {
    static std::string text;
    std::string folder, name;
    SplitPathUpper(path.c_str(), &folder, &name);
    text = std::string("ERROR: ") + c.kind + " file " + name + " is damaged (" + why + ").";
    gMessageText = text.c_str();
    return -1;
}

// Loads the chunk the entry names into the block: 0, or -1 with the block
// and the component's names as they were. A checked chunk is read into a
// scratch block first and copied over the block only once it passed.
static int32_t LoadEntryChunk(const uint8_t* e, const char* id, ComponentBlock b, ComponentKind kind,
                              int32_t flags, const ChunkCheck* check = nullptr) {
    std::string path = ResolveDataPath(ConfigEntryName(e).c_str(), id);
    if (*b.block == nullptr || *b.capacity <= 0) {
        gMessageText = "There is no buffer for this component.";
        return -1;
    }
    uint8_t* into = *b.block;
    if (check != nullptr && (into = static_cast<uint8_t*>(AllocMemory(*b.capacity))) == nullptr) {
        gMessageText = "There is no memory to load this component.";
        return -1;
    }
    int32_t got = LoadChunkFile(path.c_str(), into, *b.capacity, id, flags);
    if (check != nullptr) {
        std::string why;
        if (got >= 0 && check->check(into, got, &why) < 0) got = RefuseDamaged(*check, path, why);
        if (got >= 0) std::memcpy(*b.block, into, static_cast<size_t>(got));
        FreeMemory(into);
    }
    if (got < 0) return -1;
    *b.used = got;
    NoteComponentPath(kind, path);
    return 0;
}

// Copies a built-in default chunk into the block (checked like a file).
static int32_t CopyDefaultChunk(const uint8_t* data, int32_t length, ComponentBlock b, const ChunkCheck* check) {
    if (*b.block == nullptr || length > *b.capacity) {
        gMessageText = "The built-in default does not fit its buffer.";
        return -1;
    }
    std::string why;
    if (check != nullptr && check->check(data, length, &why) < 0) return RefuseDamaged(*check, "DEFAULT.KMX", why);
    std::memcpy(*b.block, data, static_cast<size_t>(length));
    *b.used = length;
    return 0;
}

// The shared shape of the loaders: the entry by the selection rule, then the
// built-in default (when the configuration is the built-in one and a default
// exists) or the named chunk. 1 when there was no entry, 0 loaded, -1 failed
// after start.
static int32_t LoadComponent(int32_t type, int32_t n, ConfigOrder order, const char* id, ComponentBlock b,
                             ComponentKind kind, const ChunkCheck* check = nullptr,
                             const uint8_t* defaultData = nullptr, int32_t defaultLength = 0) {
    if (gConfigFromFile == 0 && defaultData != nullptr && defaultLength > 0) {
        if (CopyDefaultChunk(defaultData, defaultLength, b, check) < 0) return Fail();
        return 0;
    }
    uint8_t* e = FindConfigEntry(type, n, order);
    if (e == nullptr) return 1;
    if (LoadEntryChunk(e, id, b, kind, gEngineReady, check) < 0) return Fail();
    return 0;
}

// The record table of a loaded chunk (header byte 240), when it lies inside it.
static uint8_t* RecordTable(uint8_t* block, int32_t used) {
    if (block == nullptr || used < kChunkHeaderSize) return nullptr;
    int32_t off = LoadI32(block, CHUNK_TABLE_OFFSET);
    return off > 0 && off < used ? block + off : nullptr;
}

static const ChunkCheck kWorldCheck = {CheckWorldChunk, "World"};
static const ChunkCheck kShapeCheck = {CheckShapeChunk, "Shape"};
static const ChunkCheck kPaletteCheck = {CheckPaletteChunk, "Palette"};
static const ChunkCheck kMessageCheck = {CheckWorldMessageChunk, "Message"};
// Dialogue resources in the current form (an old-form file is the converter's).
static int32_t CheckResourceChunk(const uint8_t* chunk, int32_t used, std::string* why) {
    T_RESOURCEFAULT fault{};
    if (VerifyResourceBlock(chunk, used, &fault) >= 0) return 0;
    *why = fault.what;
    return -1;
}
static const ChunkCheck kResourceCheck = {CheckResourceChunk, "Resource"};

const char* CheckNamedComponents(uint8_t* block, int32_t used) {
    static const struct {
        int16_t type;
        const char* id;
        const ChunkCheck* check;
    } kChecked[] = {{CFG_WORLD, "WRLD", &kWorldCheck},
                    {CFG_SHAPES, "SHAP", &kShapeCheck},
                    {CFG_PALETTE, "PALT", &kPaletteCheck},
                    {CFG_WORLD_MESSAGES, "MESS", &kMessageCheck},
                    {CFG_WORLD_RESOURCES, "RESC", &kResourceCheck}};
    for (const auto& k : kChecked) {
        const uint8_t* e = FindConfigEntryInBlock(block, used, k.type, 0);
        if (e == nullptr) continue;
        std::string path = ResolveDataPath(ConfigEntryName(e).c_str(), k.id);
        int32_t size = GetChunkFileSize(path.c_str(), k.id, 0);
        if (size <= 0) continue;  // the measure of the named files reports it
        uint8_t* chunk = static_cast<uint8_t*>(AllocMemory(size));
        if (chunk == nullptr) continue;
        // Stamps (and their password questions) wait for the real load.
        int32_t relaxed = gRelaxedLoading;
        gRelaxedLoading = 1;
        int32_t got = LoadChunkFile(path.c_str(), chunk, size, k.id, 0);
        gRelaxedLoading = relaxed;
        std::string why;
        bool damaged = got >= 0 && k.check->check(chunk, got, &why) < 0;
        FreeMemory(chunk);
        if (damaged) {
            RefuseDamaged(*k.check, path, why);
            return gMessageText;
        }
    }
    return nullptr;
}

int32_t LoadConfigWorld(int32_t n) {
    int32_t r = LoadComponent(CFG_WORLD, n, CONFIG_LAYOUT_THEN_PREFS, "WRLD",
                              {&gWorldBlock, &gWorldBlockCapacity, &gWorldBlockUsed}, COMP_WORLD, &kWorldCheck,
                              gDefaultWorldData, gDefaultWorldLength);
    if (r < 0) return r;
    if (r == 0) gWorldRecordList = RecordTable(gWorldBlock, gWorldBlockUsed);
    return 0;
}

int32_t LoadConfigShapes(int32_t n) {
    int32_t r = LoadComponent(CFG_SHAPES, n, CONFIG_LAYOUT_THEN_PREFS, "SHAP",
                              {&gShapeBlock, &gShapeBlockCapacity, &gShapeBlockUsed}, COMP_SHAPES, &kShapeCheck,
                              gDefaultShapeData, gDefaultShapeLength);
    if (r < 0) return r;
    if (r == 0) gShapeNameTable = RecordTable(gShapeBlock, gShapeBlockUsed);
    return 0;
}

int32_t LoadConfigPalette(int32_t n) {
    const T_PALETTEPOINTERS kept = DetachPalettePointers(gPaletteBlock, gPaletteBlockCapacity);
    int32_t r = LoadComponent(CFG_PALETTE, n, CONFIG_LAYOUT_THEN_PREFS, "PALT",
                              {&gPaletteBlock, &gPaletteBlockCapacity, &gPaletteBlockUsed}, COMP_PALETTE,
                              &kPaletteCheck, gDefaultPaletteData, gDefaultPaletteLength);
    if (r != 0) RestorePalettePointers(kept);  // the block holds what it held
    if (r < 0) return r;
    if (r == 0) {
        gPaletteNumber = -1;
        SelectPalette(0);
    }
    return 0;
}

int32_t LoadConfigFont(int32_t n) {
    int32_t r = LoadComponent(CFG_FONT, n, CONFIG_LAYOUT_THEN_PREFS, "FONT",
                              {&gFontBlock, &gFontBlockCapacity, &gFontBlockUsed}, COMP_FONT);
    return r < 0 ? r : 0;
}

int32_t LoadConfigSounds(int32_t n) {
    int32_t r = LoadComponent(CFG_SOUNDS, n, CONFIG_LAYOUT_THEN_PREFS, "SOUN",
                              {&gSoundBlock, &gSoundBlockCapacity, &gSoundBlockUsed}, COMP_SOUNDS);
    return r < 0 ? r : 0;
}

// World messages: records from byte 256 {int16 number (negative ends), int16
// length including the head, zero-terminated text}; CheckWorldMessageChunk
// passed the chunk.
void FillWorldMessages(uint8_t* block, int32_t used) {
    std::fill(std::begin(gWorldMessageTable), std::end(gWorldMessageTable), nullptr);
    for (int32_t at = kChunkHeaderSize; used - at >= 4 && LoadI16(block, at) >= 0; at += LoadI16(block, at + 2)) {
        int16_t number = LoadI16(block, at);
        if (number < kWorldMessageCount) gWorldMessageTable[number] = reinterpret_cast<const char*>(block + at + 4);
    }
}

int32_t LoadConfigWorldMessages(int32_t n) {
    // A refused file leaves the table as it was; no entry at all empties it.
    const char* kept[kWorldMessageCount];
    std::copy(std::begin(gWorldMessageTable), std::end(gWorldMessageTable), kept);
    std::fill(std::begin(gWorldMessageTable), std::end(gWorldMessageTable), nullptr);
    int32_t r = LoadComponent(CFG_WORLD_MESSAGES, n, CONFIG_LAYOUT_THEN_PREFS, "MESS",
                              {&gWorldMessageBlock, &gWorldMessageBlockCapacity, &gWorldMessageBlockUsed},
                              COMP_WORLD_MESSAGES, &kMessageCheck);
    if (r < 0) {
        std::copy(std::begin(kept), std::end(kept), gWorldMessageTable);
        return r;
    }
    if (r == 0) FillWorldMessages(gWorldMessageBlock, gWorldMessageBlockUsed);
    return 0;
}

// Resource loaders: the old form first (quietly), converted when it loads;
// else the current form. The file is read into a fresh block and checked
// whole (VerifyResourceBlock) before it takes the place of the block in use,
// so a damaged file leaves the resources in use as they were.
static int32_t LoadResources(const uint8_t* e, ComponentBlock b, ComponentKind kind) {
    if (*b.block == nullptr || *b.capacity <= 0) return Fail("There is no buffer for this component.");
    std::string path = ResolveDataPath(ConfigEntryName(e).c_str(), "RSRC");
    int32_t capacity = *b.capacity, used = 0;
    auto* fresh = static_cast<uint8_t*>(AllocMemory(capacity));
    if (fresh == nullptr) return Fail("There is no memory for the resource file.");
    const char* keep = gMessageText;
    int32_t quiet = gDialogueQuiet;
    gDialogueQuiet = 1;
    int32_t got = LoadChunkFile(path.c_str(), fresh, capacity, "RSRC", 0);
    gDialogueQuiet = quiet;
    gMessageText = keep;
    if (got >= 0) {
        T_CONVERTEDRESOURCE* converted = ConvertResourceFile(fresh, got);
        FreeMemory(fresh);
        if (converted == nullptr) return Fail("Failed to convert resource file");
        fresh = converted->block;
        capacity = converted->capacity;
        used = converted->used;
        FreeMemory(converted);
        NoteComponentPath(kind, path);
    } else if (LoadEntryChunk(e, "RESC", {&fresh, &capacity, &used}, kind, gEngineReady) < 0) {
        FreeMemory(fresh);
        return Fail();
    }
    T_RESOURCEFAULT fault{};
    if (VerifyResourceBlock(fresh, used, &fault) < 0) {
        FreeMemory(fresh);
        static std::string text;
        text = "Failed to verify resource file " + path + ": " + fault.what;
        return Fail(text.c_str());
    }
    FreeMemory(*b.block);
    *b.block = fresh;
    *b.capacity = capacity;
    *b.used = used;
    ClearPendingDialogueSelection();
    return 0;
}

// The dialogues open on the block in use are closed before it is replaced
// and found again by name in the new one (or in the old one when the load
// failed).
int32_t LoadConfigSystemResources(int32_t n) {
    uint8_t* e = FindConfigEntry(CFG_SYSTEM_RESOURCES, n, CONFIG_LAYOUT_THEN_PREFS);
    if (e == nullptr) return 0;
    void* open = SaveDialoguesOnBlock(gResourceBlock);
    int32_t r = LoadResources(e, {&gResourceBlock, &gResourceBlockCapacity, &gResourceBlockUsed}, COMP_SYSTEM_RESOURCES);
    if (open != nullptr) ReopenDialogues(open);
    return r;
}

int32_t LoadConfigWorldResources(int32_t n) {
    uint8_t* e = FindConfigEntry(CFG_WORLD_RESOURCES, n, CONFIG_LAYOUT_ONLY);
    if (e == nullptr) return -1;
    void* open = SaveDialoguesOnBlock(gWorldResourceBlock);
    int32_t r = LoadResources(e, {&gWorldResourceBlock, &gWorldResourceBlockCapacity, &gWorldResourceBlockUsed},
                              COMP_WORLD_RESOURCES);
    if (r == 0) gResourceCount = static_cast<int16_t>(VerifyResourceBlock(gWorldResourceBlock, gWorldResourceBlockUsed, nullptr));
    if (open != nullptr) ReopenDialogues(open);
    return r;
}

// ---- image loaders --------------------------------------------------------------------------------
static int32_t Displays() { return std::clamp<int32_t>(gDisplayDeviceCount, 0, kDevicesPerClass); }

// Turns each image's pixel offset into a reference and checks that pixels and
// hot spot lie inside the chunk; the hot spots go to every display's table.
static const char* PrepareImages(uint8_t* block, int32_t used, int32_t count, uint8_t* const* tables) {
    for (int32_t m = 0; m < count; ++m) {
        uint8_t* rec = block + SPRT_RECORDS + SPRT_RECORD_SIZE * m;
        uint32_t off = LoadU32(rec, SPRTREC_PIXELS);
        if (off == 0) continue;
        uint16_t w = LoadU16(rec, SPRTREC_WIDTH);
        int64_t bytes = static_cast<int64_t>(w & kSprtSizeMask) * (LoadU16(rec, SPRTREC_HEIGHT) & kSprtSizeMask);
        bool hot = (w & kSprtHotSpot) != 0;
        if (off < static_cast<uint32_t>(kChunkHeaderSize) || off + bytes + (hot ? 4 : 0) > used)
            return "The image file holds an image outside the file.";
        uint8_t* pixels = block + off;
        StoreU32(rec, SPRTREC_PIXELS, RefOf(pixels));
        if (hot) {
            for (int32_t i = 0; i < Displays(); ++i) {
                if (tables[i] == nullptr) continue;
                uint8_t* ir = tables[i] + kImageRecordSize * m;
                StoreI16(ir, IMAGEREC_HOT_X, LoadI16(pixels, bytes));
                StoreI16(ir, IMAGEREC_HOT_Y, LoadI16(pixels, bytes + 2));
            }
        }
    }
    return nullptr;
}

// The image tables of every display of one kind (world or interface), with
// their fields cleared and the last image-table answers forgotten.
static void ResetImageTables(bool world, uint8_t** tables) {
    const int32_t records = world ? kWorldImageCount : kSystemImageCount;
    for (int32_t i = 0; i < Displays(); ++i) {
        tables[i] = nullptr;
        int16_t d = gDisplayDeviceList[i];
        if (d < 0 || d >= kDevicesPerClass) continue;
        tables[i] = world ? gWindowImageTables[d] : gWindowSystemImageTables[d];
        if (tables[i] != nullptr) {
            for (int32_t m = 0; m < records; ++m) {
                uint8_t* ir = tables[i] + kImageRecordSize * m;
                std::memset(ir + 4, 0, 10);
                StoreU32(ir, IMAGEREC_STATE, 0);
                StoreU32(ir, IMAGEREC_PIXELS, 0);
            }
        }
        gImageTableAnswers[world][d] = nullptr;
    }
}

// Hands the loaded image chunk (its used length in *used) to every display:
// offsets become references, hot spots and sizes go to the image tables,
// the converted images get their cache.
static int32_t RegisterImages(bool world, uint8_t* const* tables, uint8_t* block, int32_t* used) {
    const int32_t records = world ? kWorldImageCount : kSystemImageCount;
    int32_t count = *used >= SPRT_RECORDS ? LoadI16(block, SPRT_COUNT) : -1;
    if (count < 0 || count > records || SPRT_RECORDS + SPRT_RECORD_SIZE * count > *used) {
        *used = 0;
        return Fail("The image file holds a bad image count.");
    }
    if (const char* fault = PrepareImages(block, *used, count, tables)) {
        *used = 0;
        return Fail(fault);
    }
    for (int32_t i = 0; i < Displays(); ++i) {
        int16_t d = gDisplayDeviceList[i];
        if (d < 0 || d >= kDevicesPerClass) continue;
        gCurrentDisplayDevice = d;
        T_IMAGETABLEREQUEST request{static_cast<int16_t>(count), block + SPRT_RECORDS, 1};
        auto* answer = static_cast<T_IMAGETABLEANSWER*>(CallDeviceOp(DEVCLASS_DISPLAY, d, 16, &request));
        if (answer == nullptr || answer->status != 0) return Fail(Msg(MSG_DISPLAY_REFUSED_IMAGES));
        gImageTableAnswers[world][d] = answer;
        if (count > 0 && answer->pairs) gScreenCaptureSize[d] = answer->pairs[0];
        uint64_t total = 0;
        for (int32_t m = 1; m < count; ++m) total += answer->pairs[2 * m];
        if (total > 0x7FFFFEFF) return Fail(Msg(MSG_NO_MEMORY_IMAGE_TABLES));
        void* cache = ReallocMemory(gImageCaches[world][d], static_cast<int32_t>(total));
        if (cache == nullptr && total > 0) return Fail(Msg(MSG_NO_MEMORY_IMAGE_TABLES));
        if (cache != nullptr) gImageCaches[world][d] = static_cast<uint8_t*>(cache);
        uint8_t* next = gImageCaches[world][d];
        if (tables[i] == nullptr) continue;
        for (int32_t m = 1; m < count; ++m) {
            const uint8_t* rec = block + SPRT_RECORDS + SPRT_RECORD_SIZE * m;
            uint8_t* ir = tables[i] + kImageRecordSize * m;
            uint16_t w = LoadU16(rec, SPRTREC_WIDTH);
            StoreU16(ir, IMAGEREC_WIDTH, w & kSprtSizeMask);
            StoreU16(ir, IMAGEREC_HEIGHT, LoadU16(rec, SPRTREC_HEIGHT) & kSprtSizeMask);
            StoreU16(ir, IMAGEREC_MODE, 1);
            StoreU32(ir, IMAGEREC_PIXELS, answer->pairs[2 * m + 1]);
            if (!(w & 0x8000) && next != nullptr) {
                StoreU32(ir, IMAGEREC_STATE, RefOf(next));
                if (answer->pairs[2 * m] >= 2) StoreU16(next, SAVEAREA_STATE, 0);  // state and mode
                next += answer->pairs[2 * m];
            }
        }
    }
    if (Displays() > 0) gCurrentDisplayDevice = gDisplayDeviceList[0];
    return 0;
}

static int32_t LoadImages(int32_t n, bool world) {
    ComponentBlock b = world ? ComponentBlock{&gImageBlock, &gImageBlockCapacity, &gImageBlockUsed}
                             : ComponentBlock{&gInterfaceImageBlock, &gInterfaceImageBlockCapacity,
                                              &gInterfaceImageBlockUsed};
    uint8_t* tables[kDevicesPerClass] = {};
    ResetImageTables(world, tables);
    uint8_t* e = FindConfigEntry(world ? CFG_WORLD_IMAGES : CFG_INTERFACE_IMAGES, n,
                                 world ? CONFIG_LAYOUT_ONLY : CONFIG_LAYOUT_THEN_PREFS);
    if (e == nullptr) {
        T_IMAGETABLEREQUEST none{0, nullptr, 1};
        CallDeviceOp(DEVCLASS_DISPLAY, gCurrentDisplayDevice, 16, &none);
        return 0;
    }
    if (LoadEntryChunk(e, "SPRT", b, world ? COMP_WORLD_IMAGES : COMP_INTERFACE_IMAGES, gEngineReady) < 0)
        return Fail();
    return RegisterImages(world, tables, *b.block, b.used);
}

int32_t RegisterWorldImages() {
    uint8_t* tables[kDevicesPerClass] = {};
    ResetImageTables(true, tables);
    if (gImageBlock == nullptr) {
        // No images: the display is told so, as a world without an image file does.
        T_IMAGETABLEREQUEST none{0, nullptr, 1};
        CallDeviceOp(DEVCLASS_DISPLAY, gCurrentDisplayDevice, DISPOP_IMAGE_TABLE, &none);
        return 0;
    }
    // A refusal leaves the world's block whole, its used length kept: the
    // caller puts back what it changed (a load forgets a block it refuses).
    int32_t used = gImageBlockUsed;
    return RegisterImages(true, tables, gImageBlock, &used);
}

int32_t CheckImageSlots(const uint8_t* chunk, int32_t used, int32_t records, int32_t* slot, std::string* why) {
    constexpr int32_t kPaletteBytes = 768, kHotSpotBytes = 4;
    constexpr uint16_t kPaletteFollows = 0x8000;  // height word: a palette follows (slot 0: the shared one)
    *slot = -1;
    if (chunk == nullptr || used < SPRT_RECORDS) return Damaged(why, "it holds no image count");
    const int32_t count = LoadI16(chunk, SPRT_COUNT);
    if (count < 0 || count > records) return Damaged(why, "it holds a bad image count");
    const int64_t tableEnd = SPRT_RECORDS + int64_t(SPRT_RECORD_SIZE) * count;
    if (tableEnd > used) return Damaged(why, "its image table runs past the end of the file");
    const bool shared = count > 0 && (LoadU16(chunk, SPRT_RECORDS + SPRTREC_HEIGHT) & kPaletteFollows);
    const int64_t firstData = tableEnd + (shared ? kPaletteBytes : 0);
    if (firstData > used) {
        *slot = 0;
        return Damaged(why, "the shared palette runs past the end of the file");
    }
    // Each image's pixels, hot spot and own palette lie in the file behind
    // the table; no two images share a byte.
    std::vector<std::pair<int64_t, int64_t>> spans;  // start, end
    std::vector<int32_t> owners;
    std::vector<std::pair<int64_t, int32_t>> empties;  // where an image of no bytes points, its slot
    for (int32_t m = 1; m < count; ++m) {
        const uint8_t* rec = chunk + SPRT_RECORDS + SPRT_RECORD_SIZE * m;
        const uint32_t off = LoadU32(rec, SPRTREC_PIXELS);
        if (off == 0) continue;
        const uint16_t w = LoadU16(rec, SPRTREC_WIDTH), h = LoadU16(rec, SPRTREC_HEIGHT);
        const int64_t bytes = int64_t(w & kSprtSizeMask) * (h & kSprtSizeMask) + ((w & kSprtHotSpot) ? kHotSpotBytes : 0) +
                              ((h & kPaletteFollows) ? kPaletteBytes : 0);
        *slot = m;
        if (off < firstData) return Damaged(why, "its data lies inside the image table");
        if (int64_t(off) + bytes > used) return Damaged(why, "its data runs past the end of the file");
        if (bytes > 0) {
            spans.push_back({int64_t(off), int64_t(off) + bytes});
            owners.push_back(m);
        } else {
            empties.push_back({int64_t(off), m});
        }
    }
    // An image of no bytes points at no other image's data either: the end
    // of the images' data, where names and new images go, is found through
    // every image's data in slot order.
    for (const auto& [at, m] : empties)
        for (const auto& span : spans)
            if (at > span.first && at < span.second) {
                *slot = m;
                return Damaged(why, "its data lies inside another image's");
            }
    std::vector<size_t> order(spans.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return spans[a].first < spans[b].first; });
    for (size_t i = 1; i < order.size(); ++i)
        if (spans[order[i]].first < spans[order[i - 1]].second) {
            *slot = owners[order[i]];
            return Damaged(why, "its data overlaps another image's");
        }
    *slot = -1;
    const int32_t names = LoadI32(chunk, CHUNK_TABLE_OFFSET);
    if (names != 0 && (names < firstData || names > used - 4)) return Damaged(why, "its name list lies outside the file");
    // The name list follows the images' data: it starts inside none of them.
    for (size_t i = 0; names != 0 && i < spans.size(); ++i)
        if (names >= spans[i].first && names < spans[i].second) {
            *slot = owners[i];
            return Damaged(why, "its data holds the name list");
        }
    return 0;
}

int32_t CheckImageChunk(const uint8_t* chunk, int32_t used, int32_t records, std::string* why) {
    int32_t slot = -1;
    std::string fault;
    if (CheckImageSlots(chunk, used, records, &slot, &fault) == 0) return 0;
    if (slot >= 0) fault = "image " + std::to_string(slot) + ": " + fault;
    return Damaged(why, fault.c_str());
}

int32_t LoadConfigInterfaceImages(int32_t n) { return LoadImages(n, false); }
int32_t LoadConfigWorldImages(int32_t n) { return LoadImages(n, true); }

// ---- data slots ----------------------------------------------------------------------------------
static std::string DefaultSlotName(int32_t slot) {
    std::string name = std::string(Msg(MSG_DATA_SLOT_STEM)) + "." + "BIN";
    if (name.size() > 7) name[7] = static_cast<char>('1' + slot);
    return name;
}

static int32_t LoadDataSlot(int32_t slot, const uint8_t* e) {
    std::string name = ConfigEntryName(e);
    int32_t size = GetChunkFileSize(name.c_str(), nullptr, gEngineReady);
    int32_t got = -1;
    if (size > 0) {
        if (gDataSlotCapacity[slot] < size) {
            void* grown = ReallocMemory(gDataSlots[slot], size);
            if (grown == nullptr) return Fail(Msg(MSG_NO_MEMORY_DATA_SLOT));
            gDataSlots[slot] = static_cast<uint8_t*>(grown);
            gDataSlotCapacity[slot] = size;
        }
        got = LoadChunkFile(name.c_str(), gDataSlots[slot], gDataSlotCapacity[slot], nullptr, gEngineReady);
    }
    if (got < 0) {
        gDataSlotLength[slot] = 0;
        gDataSlotName[slot] = DefaultSlotName(slot);
        return 0;
    }
    gDataSlotLength[slot] = got;
    std::string folder, file;
    SplitPathUpper(ResolveDataPath(name.c_str(), nullptr), &folder, &file);
    gDataSlotName[slot] = file;
    if (slot == 0) {
        gComponentDir[COMP_DATA] = folder;
        gComponentName[COMP_DATA] = file;
    }
    return 0;
}

int32_t LoadDataSlots() {
    const char* keep = gMessageText;
    for (int32_t slot = 0; slot < kDataSlotCount; ++slot) gDataSlotName[slot] = DefaultSlotName(slot);
    struct Source {
        uint8_t* block;
        int32_t used;
    };
    for (Source s : {Source{gLayoutBlock, gLayoutBlockUsed}, Source{gConfigBlock, gConfigBlockUsed}}) {
        int32_t slot = 0;
        for (uint8_t* e = ConfigFirstEntry(s.block, s.used); e != nullptr && slot < kDataSlotCount;
             e = ConfigNextEntry(s.block, s.used, e)) {
            if (ConfigEntryType(e) != CFG_DATA_SLOT) continue;
            if (LoadDataSlot(slot++, e) < 0) return -1;
        }
    }
    gMessageText = keep;
    return 0;
}

// ---- device libraries named by the configurations -------------------------------------------------
int32_t LoadConfigDevices() {
    int32_t result = 0;
    struct Source {
        uint8_t* block;
        int32_t used;
        bool prefs;
    };
    for (Source s : {Source{gConfigBlock, gConfigBlockUsed, true}, Source{gLayoutBlock, gLayoutBlockUsed, false}}) {
        for (uint8_t* e = ConfigFirstEntry(s.block, s.used); e != nullptr; e = ConfigNextEntry(s.block, s.used, e)) {
            int16_t type = ConfigEntryType(e);
            int32_t kind;
            if (type == CFG_WORLD_DEVICE) kind = 0;
            else if (type == CFG_WORLD_DEVICE_8) kind = 8;
            else if (type == CFG_DEVICE_SLOT) kind = 4;
            else continue;
            std::string path = ResolveDataPath(ConfigEntryName(e).c_str(), "DDRV");
            if (s.prefs) {
                std::string folder, file;
                SplitPathUpper(path.c_str(), &folder, &file);
                bool loaded = false;
                for (const T_DEVICESLOT& slot : gDeviceLibraries)
                    if (slot.module != 0 && file == slot.name) loaded = true;
                if (loaded) continue;
            }
            int16_t slot = LoadDeviceLibrary(path.c_str(), gEngineReady, kind);
            if (slot < 0) {
                if (gEngineReady == 0) FatalError(-1);
                result = -1;
                continue;
            }
            if (s.prefs) gDeviceLibraries[slot].flags |= 2;
        }
    }
    return result;
}

// ---- the palette ------------------------------------------------------------------------------------
static bool DisplayOpen() {
    int16_t d = gCurrentDisplayDevice;
    return d >= 0 && d < kDevicesPerClass && gDisplayDeviceCount > 0 && gDeviceOpTables[DEVCLASS_DISPLAY][d] &&
           (gDeviceFlags[DEVCLASS_DISPLAY][d] & DEVFLAG_RUNNING);
}

int32_t SelectPalette(int32_t n) {
    if (n == gPaletteNumber) return 0;
    uint8_t* block = gPaletteBlock;
    int32_t used = gPaletteBlockUsed;
    if (block == nullptr || n < 0) return -1;
    int32_t seen[3] = {0, 0, 0};
    bool found[3] = {false, false, false};
    static const int32_t kNeed[3] = {768, 2048, 256};
    for (int32_t at = kChunkHeaderSize; used - at >= 4 && !(found[0] && found[1] && found[2]);) {
        int16_t kind = LoadI16(block, at);
        int32_t len = LoadU16(block, at + 2);
        if (kind < 0 || len < 4 || len > used - at) break;
        uint8_t* data = block + at + 4;
        if (kind <= 2 && !found[kind] && seen[kind]++ == n && len - 4 >= kNeed[kind]) {
            found[kind] = true;
            if (kind == 0) {
                std::memcpy(gWorkingPalette, data, 768);
                gPaletteRgb = gWorkingPalette;
                if (DisplayOpen()) {
                    if (!gKeepSoundsOnPaletteChange) StopAllSounds();
                    T_PALETTERANGE range{0, 256, gWorkingPalette};
                    CallDeviceOp(DEVCLASS_DISPLAY, gCurrentDisplayDevice, 10, &range);
                }
                gPaletteNumber = n;
            } else if (kind == 1) {
                gPaletteColourInfo = data;
                if (DisplayOpen()) {
                    T_PALETTERANGE range{0, 256, data};
                    CallDeviceOp(DEVCLASS_DISPLAY, gCurrentDisplayDevice, 15, &range);
                }
            } else {
                gPaletteShadeRanges = data;
            }
        }
        at += len;
    }
    return found[0] ? 0 : -1;
}

void PointPaletteAtDefault() {
    if (gDefaultPaletteData == nullptr) return;
    gPaletteRgb = gDefaultPaletteData + kDefaultPaletteRgbAt;
    gPaletteColourInfo = gDefaultPaletteData + kDefaultPaletteColourInfoAt;
    gPaletteShadeRanges = gDefaultPaletteData + kDefaultPaletteShadeRangesAt;
}

T_PALETTEPOINTERS DetachPalettePointers(const uint8_t* block, int32_t capacity) {
    const T_PALETTEPOINTERS kept{gPaletteRgb, gPaletteColourInfo, gPaletteShadeRanges};
    if (block == nullptr || capacity <= 0) return kept;
    const auto inside = [&](const uint8_t* p) {
        return std::less_equal<>()(block, p) && std::less<>()(p, block + capacity);
    };
    const auto fallback = [](int32_t at) { return gDefaultPaletteData ? gDefaultPaletteData + at : nullptr; };
    if (inside(gPaletteRgb)) gPaletteRgb = fallback(kDefaultPaletteRgbAt);
    if (inside(gPaletteColourInfo)) gPaletteColourInfo = fallback(kDefaultPaletteColourInfoAt);
    if (inside(gPaletteShadeRanges)) gPaletteShadeRanges = fallback(kDefaultPaletteShadeRangesAt);
    return kept;
}

void RestorePalettePointers(const T_PALETTEPOINTERS& kept) {
    gPaletteRgb = kept.rgb;
    gPaletteColourInfo = kept.colourInfo;
    gPaletteShadeRanges = kept.shadeRanges;
}

// ---- the system message file ---------------------------------------------------

static std::string gMessageLoadError;

static int32_t MessageLoadFailed() {
    if (!gFileErrorText.empty()) {
        gMessageLoadError = gFileErrorText;
        gMessageText = gMessageLoadError.c_str();
    }
    if (!gEngineReady) FatalError(-1);
    return -1;
}

int32_t LoadSystemMessages(int32_t n) {
    uint8_t* entry = FindConfigEntry(CFG_SYSTEM_MESSAGES, n, CONFIG_LAYOUT_THEN_PREFS);
    if (!entry) return 0;
    std::string name = ConfigEntryName(entry);
    int32_t capacity = gSystemMessageBlockCapacity;
    // Load into a fresh block so that a failure leaves the current texts whole.
    uint8_t* fresh = capacity > 0 ? static_cast<uint8_t*>(AllocMemory(capacity)) : nullptr;
    if (!fresh) {
        gMessageText = Msg(MSG_NO_MEMORY_SYSTEM_MESSAGES);
        if (!gEngineReady) FatalError(-1);
        return -1;
    }
    gFileErrorText.clear();
    int32_t got = LoadChunkFile(name.c_str(), fresh, capacity, Msg(MSG_TAG_MESSAGES), gEngineReady);
    if (got < 0) {
        FreeMemory(fresh);
        return MessageLoadFailed();
    }
    const char* saved[kMessageCount];
    std::memcpy(saved, gMessageTable, sizeof saved);
    ResetMessageTable();
    if (FillMessageTable(fresh, size_t(got)) < 0) {
        std::memcpy(gMessageTable, saved, sizeof saved);
        FreeMemory(fresh);
        gMessageLoadError = std::string(Msg(MSG_FILE_ERROR_PREFIX)) + Msg(MSG_KIND_MESSAGE) + Msg(MSG_FILE_ERROR_FILE) + name + Msg(MSG_REASON_INVALID);
        gFileErrorText.clear();
        gMessageText = gMessageLoadError.c_str();
        if (!gEngineReady) FatalError(-1);
        return -1;
    }
    FreeMemory(gSystemMessageBlock);
    gSystemMessageBlock = fresh;
    gSystemMessageBlockUsed = got;
    std::string folder, file;
    SplitPathUpper(name.c_str(), &folder, &file);
    gComponentDir[COMP_SYSTEM_MESSAGES] = folder;
    gComponentName[COMP_SYSTEM_MESSAGES] = file;
    gComponentSaveDir[COMP_SYSTEM_MESSAGES] = folder;
    gComponentSaveName[COMP_SYSTEM_MESSAGES] = file;
    return 0;
}
