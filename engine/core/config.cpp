#include "engine/core/config.h"

#include "engine/core/chunk_header.h"
#include "engine/core_upcalls.h"
#include "engine/shape/shape_data.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/device_library.h"
#include "engine/core/display_device.h"
#include "engine/core/engine_state.h"
#include "engine/core/message_table.h"
#include "engine/core/number_text.h"
#include "engine/core/startup.h"
#include "engine/core/undo.h"
#include "engine/core/world_db.h"
#include "engine/core/views.h"
#include "engine/shell_services.h"

int16_t gKeyboardConfig[2] = {4, 1};
int16_t& gDetailLevel = ArenaStatic<int16_t>();
uint8_t gConfigDisplayMode;
uint8_t& gBackgroundMode = ArenaStatic<uint8_t>();
uint32_t gConfigDrawListCapacity = 40000;
uint32_t gDrawListCapacity = 40000;
uint8_t gBackgroundColour;
uint8_t& gTextureDetail = ArenaStatic<uint8_t>();
uint32_t& gWorldConfigFlags = ArenaStatic<uint32_t>();
int32_t gDefaultMoveStep = 1000;
int16_t gDefaultTurnStep = 911;
uint32_t gConfigUndoBufferSize;
uint32_t gUndoBufferSize;
int16_t gSettingsWord41;
uint16_t gInputPollPeriod = 100;
uint16_t gMinFrameTime = 50;
uint16_t gConfigDrawListPointSize = 4;
uint16_t gDrawListPointSize = 4;
uint16_t& gTimeScale = ArenaStatic<uint16_t>() = 256;
int32_t gKeepSoundsOnPaletteChange;
int16_t gDoubleClickTime = 400, gDoubleClickDistance = 16, gClickTime = 200, gClickDistance = 16;
int16_t gRepeatDelay = 300, gRepeatInterval = 80, gScrollRepeatTime = 50;

// The built-in settings record: the editors' colours from the default palette
// (1 black, 2 dark blue, 5 magenta, 7 and 13 light greys, 8 dark grey,
// 9 sky blue, 10 blue, 11 red, 12 green, 14 yellow, 15 white), the dialogue
// colour scheme and the input timings.
static std::array<uint8_t, kSettingsRecordSize> MakeDefaultSettings() {
    std::array<uint8_t, kSettingsRecordSize> r{};
    r[SETTINGS_POINT_COLOUR] = 15;
    r[SETTINGS_CORNER_COLOUR] = 14;
    r[SETTINGS_BOX_COLOUR] = 14;
    r[SETTINGS_AXIS_COLOURS] = 11;
    r[SETTINGS_AXIS_COLOURS + 1] = 12;
    r[SETTINGS_AXIS_COLOURS + 2] = 10;
    r[SETTINGS_SHAPE_BACKGROUND] = 1;
    r[SETTINGS_COLLISION_COLOUR] = 12;
    r[SETTINGS_SORTING_COLOUR] = 9;
    StoreI16(r.data(), SETTINGS_GEOMETRIC_STEP, 4);
    StoreI16(r.data(), SETTINGS_RELATIVE_STEP, 100);
    StoreU32(r.data(), SETTINGS_SHAPE_OPTIONS, 0x11);
    r[SETTINGS_FACET_COLOUR] = 7;
    r[SETTINGS_MARKER_COLOUR] = 14;
    r[SETTINGS_SELECTED_FACET_COLOUR] = 11;
    r[SETTINGS_NUMBER_COLOUR] = 15;
    r[SETTINGS_LABEL_COLOUR] = 15;
    r[SETTINGS_SELECTED_BOX_COLOUR] = 11;
    r[SETTINGS_INVISIBLE_COLOUR] = 5;
    r[SETTINGS_IMAGE_EDITOR_COLOUR] = 1;
    r[SETTINGS_LAYOUT_CLEAR] = 1;
    r[SETTINGS_WAVEFORM_BACKGROUND] = 1;
    r[SETTINGS_RESOURCE_BACKGROUND] = 8;
    r[SETTINGS_KEYS_CLEAR] = 1;
    // The scheme, entries 0x00..0x28: frames lit from the top left.
    static const uint8_t kScheme[kSchemeEntries] = {
        8,                      // 00 disabled outline
        15, 8, 8, 15,           // 01-04 raised top, bottom; indented top, bottom
        15, 8, 1,               // 05-07 button raised inner top, inner bottom, outer
        8, 15, 1,               // 08-0A button indented inner top, inner bottom, outer
        8, 15, 1, 13,           // 0B-0E editable frame: top outer, bottom outer, top inner, bottom inner
        7, 7, 7, 7,             // 0F-12 (not used)
        8, 15, 8,               // 13-15 sunken frame
        7,                      // 16 (not used)
        13, 1,                  // 17-18 item background, foreground
        2, 15,                  // 19-1A title background, foreground
        15, 1,                  // 1B-1C editable background, foreground
        13, 1,                  // 1D-1E button background, foreground
        8,                      // 1F disabled foreground
        13, 8, 13,              // 20-22 group background, outline, pane background
        13, 7, 1,               // 23-25 slider handle, background, foreground
        1,                      // 26 cursor
        7, 8,                   // 27-28 placeholder fill, cross
    };
    for (int32_t k = 0; k < kSchemeEntries; ++k) r[size_t(SETTINGS_SCHEME + k)] = kScheme[k];
    const int16_t timings[7] = {400, 16, 200, 16, 300, 80, 50};
    for (int32_t i = 0; i < 7; ++i) StoreI16(r.data(), size_t(SETTINGS_TIMINGS + 2 * i), timings[i]);
    StoreI16(r.data(), SETTINGS_VIEW_DIRECTION, 5);
    return r;
}
const std::array<uint8_t, kSettingsRecordSize> kDefaultSettingsRecord = MakeDefaultSettings();
// The copy of the built-in record that is bound when no configuration holds
// one (the editors write into the bound record).
static std::array<uint8_t, kSettingsRecordSize> gBuiltInSettings = kDefaultSettingsRecord;
uint8_t* gCnfgSettings = gBuiltInSettings.data();

void BindDefaultSettings() {
    gBuiltInSettings = kDefaultSettingsRecord;
    gCnfgSettings = gBuiltInSettings.data();
    int16_t* const values[] = {&gDoubleClickTime, &gDoubleClickDistance, &gClickTime, &gClickDistance,
                               &gRepeatDelay,     &gRepeatInterval,      &gScrollRepeatTime};
    for (int32_t i = 0; i < 7; ++i) *values[i] = LoadI16(gCnfgSettings, size_t(SETTINGS_TIMINGS + 2 * i));
}
int16_t gNumUsers = 1;
int16_t gLocalUser;
uint8_t* gCnfgRecord31;
uint8_t* gCnfgRecord33;
uint8_t* gEnvironment;
uint8_t (&gEnvironmentCopy)[kEnvironmentSize] = ArenaStatic<uint8_t[kEnvironmentSize]>();
uint8_t* gEnvironmentSource;
uint8_t* gMarkFunctionTable[kMarkFunctionCount];
int32_t gViewTypeCount;
uint32_t (&gKeyFunctionTable)[kKeyTableSize] = ArenaStatic<uint32_t[kKeyTableSize]>();
int32_t gKeyTableNumber = -1;
uint8_t* gIconSet;
int32_t gIconSetNumber = -1;
int32_t gIconPointerButton;
int32_t gPaletteNumber = -1;
uint8_t gWorkingPalette[768];
uint8_t* gPaletteRgb;
uint8_t* gPaletteColourInfo;
uint8_t* gPaletteShadeRanges;
uint8_t* gWorldRecordList;
uint8_t* gShapeNameTable;
const char* gWorldMessageTable[kWorldMessageCount];
std::string gComponentDir[COMP_COUNT];
std::string gComponentName[COMP_COUNT];
std::string gComponentSaveDir[COMP_COUNT];
std::string gComponentSaveName[COMP_COUNT];
uint8_t* gDataSlots[kDataSlotCount];
int32_t gDataSlotLength[kDataSlotCount];
int32_t gDataSlotCapacity[kDataSlotCount];
std::string gDataSlotName[kDataSlotCount];
const char* gPendingMessageFormat;
int32_t gPendingMessageArgs[2];
uint8_t* gImageCaches[2][16];
void* gImageTableAnswers[2][16];
uint32_t gScreenCaptureSize[16];

// No fog, automatic depth mode, near clip 1 (+20) and the far clip (+24) as
// far as it goes; every other field 0.
const uint8_t kDefaultEnvironmentRecord[kEnvironmentSize] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F,
};

// ---- failures --------------------------------------------------------------------------------
// While the engine starts a failure ends the process; afterwards it is a result.
static int32_t Fail(const char* text = nullptr) {
    if (text != nullptr) gMessageText = text;
    if (gEngineReady == 0) FatalError(-1);
    return -1;
}

// ---- the entry walk ------------------------------------------------------------------------------
static const char* const kErrShortEntry = "The configuration holds an entry shorter than its head.";
static const char* const kErrEntryPastEnd = "The configuration holds an entry that runs past its end.";
static const char* const kErrNoEndMark = "The configuration's entry list has no end mark.";
static const char* const kErrBadCount = "The configuration holds an entry with a bad record count.";
static const char* const kErrBadKey = "The configuration holds a key table with a key out of range.";
static const char* const kErrDeviceList = "The configuration holds a damaged device list.";
static const char* const kErrTooManyViews = "The configuration holds more than 50 views.";
static const char* const kErrShortRecord = "The configuration holds a record too short for its type.";

// Key tables and patches: int16 count, count records {int16 key, uint32 code}
// with keys inside the 1024-entry table.
static const char* CheckKeyTable(const uint8_t* e, int32_t len) {
    if (len < KEYTABLE_RECORDS) return kErrShortRecord;
    int32_t count = LoadI16(e, KEYTABLE_COUNT);
    if (count < 0 || KEYTABLE_RECORDS + kKeyRecordSize * count > len) return kErrBadCount;
    for (int32_t i = 0; i < count; ++i) {
        int16_t key = LoadI16(e, size_t(KEYTABLE_RECORDS + kKeyRecordSize * i + KEYREC_KEY));
        if (key < 0 || key >= kKeyTableSize) return kErrBadKey;
    }
    return nullptr;
}

// Device list: class blocks {uint16 class, uint16 length including the 6-byte
// head, uint16 count, records {int16 type, byte flags, int16 n, n bytes}},
// ended by class 0xFFFF.
static const char* CheckDeviceList(const uint8_t* e, int32_t len) {
    int32_t at = kConfigEntryHead;
    for (;;) {
        if (len - at < 2) return kErrDeviceList;
        uint16_t cls = LoadU16(e, size_t(at + DEVBLOCK_CLASS));
        if (cls == kDeviceListEnd) return nullptr;
        if (cls >= kDeviceClassCount || len - at < DEVBLOCK_RECORDS) return kErrDeviceList;
        int32_t blockLen = LoadU16(e, size_t(at + DEVBLOCK_LENGTH));
        int32_t count = LoadU16(e, size_t(at + DEVBLOCK_COUNT));
        if (blockLen < DEVBLOCK_RECORDS || blockLen > len - at) return kErrDeviceList;
        int32_t r = at + DEVBLOCK_RECORDS, blockEnd = at + blockLen;
        for (int32_t i = 0; i < count; ++i) {
            if (blockEnd - r < DEVREC_DATA) return kErrDeviceList;
            int32_t n = LoadI16(e, size_t(r + DEVREC_DATA_LENGTH));
            if (n < 0 || n > blockEnd - r - DEVREC_DATA) return kErrDeviceList;
            r += DEVREC_DATA + n;
        }
        at = blockEnd;
    }
}

// Per-type checks of the records whose contents the engine indexes or copies.
static const char* CheckEntryPayload(const uint8_t* e, int32_t len) {
    switch (ConfigEntryType(e)) {
        case CFG_VIEW:
            return len < 4 + kViewRecordSize ? kErrShortRecord : nullptr;
        case CFG_ICON_SET: {
            if (len < kConfigEntryHead + ICONSET_RECORDS) return kErrShortRecord;
            return kConfigEntryHead + ICONSET_RECORDS + kIconRecordSize * LoadU16(e, kConfigEntryHead + ICONSET_COUNT) > len
                       ? kErrBadCount
                       : nullptr;
        }
        case CFG_KEY_TABLE:
        case CFG_KEY_PATCH:
            return CheckKeyTable(e, len);
        case CFG_MARK_FUNCTION:
            return len < MARKFN_CODE + 1 ? kErrShortRecord : nullptr;
        case CFG_USERS:
            return len < kUsersEntrySize ? kErrShortRecord : nullptr;
        case CFG_KEYBOARD_RECORD:
            return len < 4 + kKeyboardRecordSize ? kErrShortRecord : nullptr;
        case CFG_DEVICE_LIST:
            return CheckDeviceList(e, len);
        case CFG_ENVIRONMENT:
            return len < 4 + kEnvironmentSize ? kErrShortRecord : nullptr;
        case CFG_INPUT_TIMING:  // the editors read and copy its first 120 bytes without a length
            return len < 4 + kSettingsRecordSize ? kErrShortRecord : nullptr;
        default:
            return nullptr;
    }
}

int32_t CheckConfigEntries(const uint8_t* block, int32_t used) {
    if (block == nullptr || used < kConfigEntriesStart + 2) {
        gMessageText = kErrNoEndMark;
        return -1;
    }
    int32_t at = kConfigEntriesStart;
    int32_t count = 0, views = 0;
    for (;;) {
        if (used - at < 2) {
            gMessageText = kErrNoEndMark;
            return -1;
        }
        if (LoadI16(block, at) < 0) return count;
        if (used - at < kConfigEntryHead) {
            gMessageText = kErrEntryPastEnd;
            return -1;
        }
        int32_t len = LoadI16(block, at + 2);
        const char* fault = nullptr;
        if (len < kConfigEntryHead)
            fault = kErrShortEntry;
        else if (len > used - at)
            fault = kErrEntryPastEnd;
        else if (LoadI16(block, at) == CFG_VIEW && ++views > kMaxViewEntries)
            fault = kErrTooManyViews;
        else
            fault = CheckEntryPayload(block + at, len);
        if (fault != nullptr) {
            gMessageText = fault;
            return -1;
        }
        ++count;
        at += len;
    }
}

uint8_t* ConfigFirstEntry(uint8_t* block, int32_t used) {
    if (block == nullptr || used < kConfigEntriesStart + 2) return nullptr;
    const char* keep = gMessageText;
    int32_t count = CheckConfigEntries(block, used);
    gMessageText = keep;
    return count > 0 ? block + kConfigEntriesStart : nullptr;
}

uint8_t* ConfigNextEntry(uint8_t* block, int32_t used, uint8_t* entry) {
    if (entry == nullptr) return nullptr;
    int32_t len = ConfigEntryLength(entry);
    if (len < kConfigEntryHead) return nullptr;
    uint8_t* next = entry + len;
    int32_t left = static_cast<int32_t>(block + used - next);
    if (left < kConfigEntryHead || LoadI16(next, CFGENTRY_TYPE) < 0) return nullptr;
    int32_t nextLen = LoadI16(next, CFGENTRY_LENGTH);
    if (nextLen < kConfigEntryHead || nextLen > left) return nullptr;
    return next;
}

// The n-th entry whose type is t1 or t2, counted together.
static uint8_t* FindEntryOfTypes(uint8_t* block, int32_t used, int32_t t1, int32_t t2, int32_t n) {
    if (n < 0) return nullptr;
    for (uint8_t* e = ConfigFirstEntry(block, used); e != nullptr; e = ConfigNextEntry(block, used, e)) {
        int16_t type = ConfigEntryType(e);
        if ((type == t1 || type == t2) && n-- == 0) return e;
    }
    return nullptr;
}

uint8_t* FindConfigEntryInBlock(uint8_t* block, int32_t used, int32_t type, int32_t n) {
    return FindEntryOfTypes(block, used, type, type, n);
}

uint8_t* FindConfigEntry(int32_t type, int32_t n, ConfigOrder order, int32_t* fromPrefs) {
    bool prefsFirst = order == CONFIG_PREFS_THEN_LAYOUT || order == CONFIG_PREFS_ONLY;
    bool both = order == CONFIG_PREFS_THEN_LAYOUT || order == CONFIG_LAYOUT_THEN_PREFS;
    for (int32_t pass = 0; pass < (both ? 2 : 1); ++pass) {
        bool prefs = (pass == 0) == prefsFirst;
        uint8_t* e = prefs ? FindConfigEntryInBlock(gConfigBlock, gConfigBlockUsed, type, n)
                           : FindConfigEntryInBlock(gLayoutBlock, gLayoutBlockUsed, type, n);
        if (e != nullptr) {
            if (fromPrefs) *fromPrefs = prefs ? 1 : 0;
            return e;
        }
    }
    return nullptr;
}

std::string ConfigEntryName(const uint8_t* entry) {
    int32_t len = ConfigEntryLength(entry) - kConfigEntryHead;
    if (len <= 0) return {};
    const char* text = reinterpret_cast<const char*>(entry + kConfigEntryHead);
    return std::string(text, strnlen(text, static_cast<size_t>(len)));
}

// ---- applying a block ------------------------------------------------------------------------------
// A field of the entry when it lies inside it.
template <typename T>
static bool Field(const uint8_t* e, int32_t len, int32_t at, T* out) {
    if (at + static_cast<int32_t>(sizeof(T)) > len) return false;
    std::memcpy(out, e + at, sizeof(T));
    return true;
}

static void ApplyGeneralSettings(const uint8_t* e, int32_t len) {
    for (int32_t t = 1; t <= 4; ++t) {
        uint16_t period;
        if (Field(e, len, GENERAL_TIMER_PERIODS + 2 * (t - 1), &period) && period != 0) gTimerRecords[t].period = period;
    }
    ApplyGeneralSettingFields(e, len);
}

void ApplyGeneralSettingFields(const uint8_t* e, int32_t len) {
    Field(e, len, GENERAL_KEYBOARD, &gKeyboardConfig[0]);
    Field(e, len, GENERAL_KEYBOARD + 2, &gKeyboardConfig[1]);
    Field(e, len, GENERAL_DETAIL, &gDetailLevel);
    Field(e, len, GENERAL_DISPLAY_MODE, &gConfigDisplayMode);
    Field(e, len, GENERAL_BACKGROUND_MODE, &gBackgroundMode);
    if (Field(e, len, GENERAL_DRAW_LIST, &gConfigDrawListCapacity) && gConfigDrawListCapacity < 6000) gConfigDrawListCapacity = 6000;
    Field(e, len, GENERAL_BACKGROUND_COLOUR, &gBackgroundColour);
    Field(e, len, GENERAL_TEXTURE_DETAIL, &gTextureDetail);
    Field(e, len, GENERAL_OPTIONS, &gWorldConfigFlags);
    uint16_t low;
    if (Field(e, len, GENERAL_MOVE_STEP_LOW, &low))
        gDefaultMoveStep = static_cast<int32_t>((static_cast<uint32_t>(gDefaultMoveStep) & 0xFFFF0000u) | low);
    Field(e, len, GENERAL_TURN_STEP, &gDefaultTurnStep);
    if (Field(e, len, GENERAL_UNDO_SIZE, &gConfigUndoBufferSize) && gConfigUndoBufferSize == 0) gConfigUndoBufferSize = 4000;
    Field(e, len, GENERAL_SETTINGS_WORD, &gSettingsWord41);
    uint16_t high;
    if (Field(e, len, GENERAL_MOVE_STEP_HIGH, &high))
        gDefaultMoveStep = static_cast<int32_t>((static_cast<uint32_t>(gDefaultMoveStep) & 0xFFFFu) |
                                                (static_cast<uint32_t>(high) << 16));
    if (Field(e, len, GENERAL_POLL_PERIOD, &gInputPollPeriod) && gInputPollPeriod == 0) gInputPollPeriod = 100;
    // The frame step waits out the minimum frame time without pumping, so a
    // world's value is held to kMaxMinFrameTime (a value of 65535 froze the
    // viewer for over a minute per frame).
    if (Field(e, len, GENERAL_MIN_FRAME_TIME, &gMinFrameTime))
        gMinFrameTime = gMinFrameTime == 0 ? 50 : std::min<uint16_t>(gMinFrameTime, kMaxMinFrameTime);
    uint16_t pointSize;
    if (Field(e, len, GENERAL_POINT_SIZE, &pointSize) && pointSize >= 4 && pointSize <= 20) gConfigDrawListPointSize = pointSize;
    if (Field(e, len, GENERAL_TIME_SCALE, &gTimeScale) && gTimeScale == 0) gTimeScale = 256;
}

void SizeStartupBuffers() {
    gDrawListCapacity = std::clamp<uint32_t>(gConfigDrawListCapacity, 6000, kMaxDrawListCapacity);
    gUndoBufferSize = gConfigUndoBufferSize ? std::min(gConfigUndoBufferSize, kMaxUndoBufferSize) : 4000;
    gDrawListPointSize = std::clamp<uint16_t>(gConfigDrawListPointSize, 4, 20);
}

static void ApplyInputTiming(uint8_t* e, int32_t len) {
    gCnfgSettings = e + kConfigEntryHead;
    int16_t* const values[] = {&gDoubleClickTime, &gDoubleClickDistance, &gClickTime, &gClickDistance,
                               &gRepeatDelay,     &gRepeatInterval,      &gScrollRepeatTime};
    for (int32_t i = 0; i < 7; ++i) Field(e, len, kInputTimingTimes + 2 * i, values[i]);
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
                gCnfgRecord31 = e + kConfigEntryHead;
                break;
            case CFG_DEVICE_LIST:
                gCnfgRecord33 = e + kConfigEntryHead;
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

void BindEnvironmentCopy() {
    const uint8_t* source = gEnvironment ? gEnvironment : kDefaultEnvironmentRecord;
    std::memmove(gEnvironmentCopy, source, kEnvironmentSize);
    gEnvironmentSource = const_cast<uint8_t*>(source);
    gEnvironment = gEnvironmentCopy;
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
    int32_t r = LoadComponent(CFG_PALETTE, n, CONFIG_LAYOUT_THEN_PREFS, "PALT",
                              {&gPaletteBlock, &gPaletteBlockCapacity, &gPaletteBlockUsed}, COMP_PALETTE,
                              &kPaletteCheck, gDefaultPaletteData, gDefaultPaletteLength);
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
        if (answer == nullptr || answer->status != 0) return Fail(Msg(188));
        gImageTableAnswers[world][d] = answer;
        if (count > 0 && answer->pairs) gScreenCaptureSize[d] = answer->pairs[0];
        uint64_t total = 0;
        for (int32_t m = 1; m < count; ++m) total += answer->pairs[2 * m];
        if (total > 0x7FFFFEFF) return Fail(Msg(177));
        void* cache = ReallocMemory(gImageCaches[world][d], static_cast<int32_t>(total));
        if (cache == nullptr && total > 0) return Fail(Msg(177));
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
    return RegisterImages(true, tables, gImageBlock, &gImageBlockUsed);
}

int32_t CheckImageChunk(const uint8_t* chunk, int32_t used, int32_t records, std::string* why) {
    if (chunk == nullptr || used < SPRT_RECORDS) return Damaged(why, "it holds no image count");
    int32_t count = LoadI16(chunk, SPRT_COUNT);
    if (count < 0 || count > records) return Damaged(why, "it holds a bad image count");
    if (SPRT_RECORDS + SPRT_RECORD_SIZE * count > used) return Damaged(why, "its image table runs past the end of the file");
    for (int32_t m = 0; m < count; ++m) {
        const uint8_t* rec = chunk + SPRT_RECORDS + SPRT_RECORD_SIZE * m;
        uint32_t off = LoadU32(rec, SPRTREC_PIXELS);
        if (off == 0) continue;
        uint16_t w = LoadU16(rec, SPRTREC_WIDTH);
        int64_t bytes = static_cast<int64_t>(w & kSprtSizeMask) * (LoadU16(rec, SPRTREC_HEIGHT) & kSprtSizeMask) +
                        ((w & kSprtHotSpot) ? 4 : 0);
        if (off < static_cast<uint32_t>(kChunkHeaderSize) || off + bytes > used)
            return Damaged(why, "an image lies outside the file");
    }
    return 0;
}

int32_t LoadConfigInterfaceImages(int32_t n) { return LoadImages(n, false); }
int32_t LoadConfigWorldImages(int32_t n) { return LoadImages(n, true); }

// ---- data slots ----------------------------------------------------------------------------------
static std::string DefaultSlotName(int32_t slot) {
    std::string name = std::string(Msg(186)) + "." + "BIN";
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
            if (grown == nullptr) return Fail(Msg(187));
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

static int32_t sCodecSlot = -1;

static bool CodecEntriesSet() {
    return gApiVectors[APICELL_IMAGE_CODEC_PREPARE] && gApiVectors[APICELL_IMAGE_CODEC_FREE] &&
           gApiVectors[APICELL_IMAGE_CODEC_LOAD] && gApiVectors[APICELL_IMAGE_CODEC_SAVE];
}

// The codec library fills its entries when it opens; a loaded codec whose
// entries were emptied is asked through its published function to fill them
// again.
int32_t LoadImageCodecLibrary() {
    if (CodecEntriesSet()) return 0;
    if (sCodecSlot >= 0 && sCodecSlot < kDeviceSlotCount && gDeviceLibraries[sCodecSlot].module != 0) {
        T_LIBRARYINFO& info = gDeviceLibraries[sCodecSlot].info;
        if (info.function != nullptr) info.function(0x4DA471C, nullptr);
        return CodecEntriesSet() ? 0 : -1;
    }
    std::string path = gHomeDir + Msg(147);
    int16_t slot = LoadDeviceLibrary(path.c_str(), 0, 0);
    if (slot < 0) {
        sCodecSlot = -1;
        return -1;
    }
    if (!CodecEntriesSet()) {
        UnloadDeviceLibrary(slot);
        sCodecSlot = -1;
        return -1;
    }
    gDeviceLibraries[slot].flags = 2;
    sCodecSlot = slot;
    return 0;
}

// ---- selectors -------------------------------------------------------------------------------------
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

int32_t SelectIconSet(int32_t n) {
    uint8_t* e = FindConfigEntry(CFG_ICON_SET, n, CONFIG_LAYOUT_THEN_PREFS);
    if (e == nullptr) {
        gIconSet = nullptr;
        gIconSetNumber = -1;
        gIconPointerButton = 0;
        return -1;
    }
    gIconSet = e + kConfigEntryHead;
    gIconSetNumber = n;
    gIconPointerButton = 0;
    int32_t count = LoadU16(gIconSet, ICONSET_COUNT);
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* rec = gIconSet + ICONSET_RECORDS + kIconRecordSize * i;
        for (int32_t cell = 0; cell < 3; ++cell)
            if (LoadU32(rec, size_t(ICON_COMMAND_CELLS + 4 * cell)) == 0x4600011C) gIconPointerButton = 1;
    }
    return 0;
}

int32_t SelectKeyTable(int32_t n) {
    std::memset(gKeyFunctionTable, 0, sizeof gKeyFunctionTable);
    bool any = false;
    struct Source {
        uint8_t* block;
        int32_t used;
    };
    for (Source s : {Source{gConfigBlock, gConfigBlockUsed}, Source{gLayoutBlock, gLayoutBlockUsed}}) {
        uint8_t* e = FindEntryOfTypes(s.block, s.used, CFG_KEY_TABLE, CFG_KEY_PATCH, n);
        if (e == nullptr) continue;
        any = true;
        if (ConfigEntryType(e) == CFG_KEY_TABLE) std::memset(gKeyFunctionTable, 0, sizeof gKeyFunctionTable);
        int32_t count = LoadI16(e, KEYTABLE_COUNT);  // count and keys were checked with the list
        for (int32_t i = 0; i < count; ++i) {
            const uint8_t* rec = e + KEYTABLE_RECORDS + kKeyRecordSize * i;
            gKeyFunctionTable[LoadI16(rec, KEYREC_KEY)] = LoadU32(rec, KEYREC_CODE);
        }
    }
    gKeyTableNumber = n;
    return any ? 0 : -1;
}

// ---- devices ------------------------------------------------------------------------------------------
// Calls `visit(class, record)` for every record of the device list.
template <typename Visit>
static void WalkDeviceList(Visit visit) {
    uint8_t* list = gCnfgRecord33;
    if (list == nullptr) return;
    // The list was checked with its configuration entry; its length is the entry's.
    int32_t len = ConfigEntryLength(list - kConfigEntryHead) - kConfigEntryHead;
    int32_t at = 0;
    while (len - at >= DEVBLOCK_RECORDS) {
        uint16_t cls = LoadU16(list, size_t(at + DEVBLOCK_CLASS));
        if (cls == kDeviceListEnd || cls >= kDeviceClassCount) return;
        int32_t blockLen = LoadU16(list, size_t(at + DEVBLOCK_LENGTH)), count = LoadU16(list, size_t(at + DEVBLOCK_COUNT));
        if (blockLen < DEVBLOCK_RECORDS || blockLen > len - at) return;
        int32_t r = at + DEVBLOCK_RECORDS;
        for (int32_t i = 0; i < count && at + blockLen - r >= DEVREC_DATA; ++i) {
            int32_t n = LoadI16(list, size_t(r + DEVREC_DATA_LENGTH));
            if (n < 0 || n > at + blockLen - r - DEVREC_DATA) return;
            visit(static_cast<int32_t>(cls), list + r);
            r += DEVREC_DATA + n;
        }
        at += blockLen;
    }
}

static void AppendActive(int32_t cls, int32_t d) {
    int16_t& count = gActiveDeviceCounts[cls];
    if (count < kDevicesPerClass) gActiveDeviceUnits[cls][count++] = static_cast<int16_t>(d);
}

static void FinishActiveLists() {
    if (gActiveDeviceCounts[DEVCLASS_PROPORTIONAL] > 0)
        gCurrentProportionalDevice = gActiveDeviceUnits[DEVCLASS_PROPORTIONAL][0];
    if (gActiveDeviceCounts[DEVCLASS_DISPLAY] > 1) gActiveDeviceCounts[DEVCLASS_DISPLAY] = 1;
}

// Devices a record addresses: every registered device of the class whose type is the record's.
template <typename Visit>
static void ForMatchingDevices(int32_t cls, const uint8_t* rec, Visit visit) {
    int16_t type = LoadI16(rec, DEVREC_TYPE);
    for (int32_t d = 0; d < kDevicesPerClass; ++d)
        if (gDeviceOpTables[cls][d] != nullptr && gDeviceTypes[cls][d] == type) visit(d);
}

void AssignDeviceRecords() {
    std::memset(gActiveDeviceCounts, 0, sizeof gActiveDeviceCounts);
    if (gCnfgRecord33 == nullptr) {
        for (int32_t cls : {DEVCLASS_KEYBOARD, DEVCLASS_POINTING, DEVCLASS_DISPLAY, DEVCLASS_TIMING}) {
            gDeviceFlags[cls][0] |= DEVFLAG_ENABLED;
            AppendActive(cls, 0);
        }
        return;
    }
    WalkDeviceList([](int32_t cls, uint8_t* rec) {
        ForMatchingDevices(cls, rec, [&](int32_t d) {
            gDeviceSettings[cls][d] = rec;
            uint8_t flags = rec[DEVREC_FLAGS];
            if (cls == DEVCLASS_DISPLAY) {
                bool placed = LoadI16(rec, DEVREC_DATA_LENGTH) > 3 && (flags & DEVFLAG_ENABLED);
                gWindowOrigins[d][0] = placed ? LoadI16(rec, DEVREC_WINDOW_X) : 0;
                gWindowOrigins[d][1] = placed ? LoadI16(rec, DEVREC_WINDOW_Y) : 0;
            }
            uint8_t old = gDeviceFlags[cls][d];
            gDeviceFlags[cls][d] = static_cast<uint8_t>((flags & ~DEVFLAG_RUNNING) | ((old & DEVFLAG_ENABLED) << 2));
            if (flags & DEVFLAG_ENABLED) AppendActive(cls, d);
        });
    });
    FinishActiveLists();
}

void SelectActiveDevices() {
    std::memset(gActiveDeviceCounts, 0, sizeof gActiveDeviceCounts);
    if (gCnfgRecord33 == nullptr) {
        for (int32_t cls = 0; cls < kDeviceClassCount; ++cls)
            for (int32_t d = 0; d < kDevicesPerClass; ++d)
                if (gDeviceOpTables[cls][d] != nullptr && (gDeviceFlags[cls][d] & DEVFLAG_ENABLED)) AppendActive(cls, d);
    } else {
        WalkDeviceList([](int32_t cls, uint8_t* rec) {
            ForMatchingDevices(cls, rec, [&](int32_t d) {
                rec[DEVREC_FLAGS] = gDeviceFlags[cls][d];
                if (gDeviceFlags[cls][d] & DEVFLAG_ENABLED) AppendActive(cls, d);
            });
        });
    }
    gDirtyFlags |= CHUNKBIT_PREFERENCES;
    FinishActiveLists();
}

void ApplyDeviceSettings() {
    static const int32_t kNotice[] = {DEVCLASS_TIMING,  DEVCLASS_KEYBOARD, DEVCLASS_DISPLAY,
                                      DEVCLASS_POINTING, DEVCLASS_NETWORK, DEVCLASS_SERIAL};
    for (int32_t cls : kNotice) {
        if (!DeviceClassChanged(cls)) continue;
        char className[64];
        GetBackslashField(cls, className, sizeof className, Msg(2635));
        std::string text = FormatChecked(Msg(2634), {static_cast<const char*>(className)});
        AlertBox(text.c_str(), 1, 1);
    }
    if (DeviceClassChanged(DEVCLASS_PROPORTIONAL)) {
        StopProportionalDevices();
        StartProportionalDevices();
    }
    if (DeviceClassChanged(DEVCLASS_SOUND)) {
        StopSoundDevices();
        StartSoundDevices();
    }
    std::memcpy(gSavedActiveDeviceUnits, gActiveDeviceUnits, sizeof gSavedActiveDeviceUnits);
    std::memcpy(gSavedActiveDeviceCounts, gActiveDeviceCounts, sizeof gSavedActiveDeviceCounts);
    for (int32_t cls = 0; cls < kDeviceClassCount; ++cls)
        for (int32_t d = 0; d < kDevicesPerClass; ++d) {
            uint8_t& f = gDeviceFlags[cls][d];
            f = static_cast<uint8_t>((f & ~DEVFLAG_RUNNING) | ((f & DEVFLAG_ENABLED) << 2));
        }
}

int32_t ShowPendingMessage() {
    if (gPendingMessageFormat == nullptr) return 0;
    CallDeviceOp(DEVCLASS_TIMING, gCurrentTimingDevice, 4, &gTimerRecords[0]);
    std::string text = FormatChecked(gPendingMessageFormat, {gPendingMessageArgs[0], gPendingMessageArgs[1]});
    if (AlertBox(text.c_str(), 3, 3) == RESULT_OK) {
        gPendingMessageFormat = nullptr;
        return 1;
    }
    CallDeviceOp(DEVCLASS_TIMING, gCurrentTimingDevice, 3, &gTimerRecords[0]);
    return 0;
}
