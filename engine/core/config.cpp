/*
 * Walks configuration blocks, lists of variable-length entries ended by a negative type, and turns
 * what they hold into the engine's global settings. Lookups start at ConfigFirstEntry, which
 * checks the whole block first, so SelectIconSet can trust stored counts; key tables are the
 * exception and are checked when used. Preferences and layout are separate blocks, and the search
 * order decides which one wins. Pointers such as gIconSet lead into the block itself and are good
 * only as long as it stays in place. Device flags travel both ways: AssignDeviceRecords reads them
 * from the device list, SelectActiveDevices writes them back.
 */
#include "engine/core/config.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/device_library.h"
#include "engine/core/display_device.h"
#include "engine/core/engine_state.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/number_text.h"
#include "engine/core/world_clock.h"
#include "engine/core/view_record.h"
#include "engine/core_upcalls.h"
#include "engine/shell_services.h"

int16_t gKeyboardConfig[2] = {4, 1};
int16_t& gDetailLevel = ArenaStatic<int16_t>();
uint8_t gConfigDisplayMode;
uint8_t& gBackgroundMode = ArenaStatic<uint8_t>();
// The gConfig values hold what a configuration asks for; their counterparts without Config hold
// the size in use and change here only in SizeStartupBuffers. Applying another configuration
// therefore does not alter the size of a buffer already in use.
uint32_t gConfigDrawListCapacity = 40000;
uint32_t gDrawListCapacity = 40000;
uint8_t gBackgroundColour;
uint8_t& gTextureDetail = ArenaStatic<uint8_t>();
uint32_t& gWorldConfigFlags = ArenaStatic<uint32_t>();
int32_t gDefaultMoveStep = 1000;
int16_t gDefaultTurnStep = 911;
// 0 means that no configuration has given a size; SizeStartupBuffers then uses 4000.
uint32_t gConfigUndoBufferSize;
uint32_t gUndoBufferSize;
int16_t gKeptSettingsWord;
uint16_t gInputPollPeriod = 100;
uint16_t gMinFrameTime = 50;
uint16_t gConfigDrawListPointSize = 4;
uint16_t gDrawListPointSize = 4;
// The assignment yields the referenced cell itself, so this both binds the reference and gives the
// cell its starting value of 256.
uint16_t& gTimeScale = ArenaStatic<uint16_t>() = 256;
int32_t gKeepSoundsOnPaletteChange;
// These seven timings start with the same values, in the same order, as the timings in
// MakeDefaultSettings; a change to one set needs the same change in the other.
int16_t gDoubleClickTime = 400, gDoubleClickDistance = 16, gClickTime = 200, gClickDistance = 16;
int16_t gRepeatDelay = 300, gRepeatInterval = 80, gScrollRepeatTime = 50;

// The built-in settings record: the editors' colours from the default palette
// (1 black, 2 dark blue, 5 magenta, 7 and 13 light greys, 8 dark grey,
// 9 sky blue, 10 blue, 11 red, 12 green, 14 yellow, 15 white), the dialogue
// colour scheme and the input timings.
static std::array<uint8_t, kSettingsRecordSize> MakeDefaultSettings() {
    // The empty braces zero the whole record, so every byte not set below is 0.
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
    // The order is the one BindDefaultSettings reads back: double-click time and distance, click
    // time and distance, repeat delay and interval, scroll repeat time.
    const int16_t timings[7] = {400, 16, 200, 16, 300, 80, 50};
    for (int32_t i = 0; i < 7; ++i) StoreI16(r.data(), size_t(SETTINGS_TIMINGS + 2 * i), timings[i]);
    StoreI16(r.data(), SETTINGS_VIEW_DIRECTION, 5);
    return r;
}
// Built at run time, so it must stay above gBuiltInSettings: objects in one source file are
// initialised in order of definition, and the copy would otherwise be taken from a record still
// all zero.
const std::array<uint8_t, kSettingsRecordSize> kDefaultSettingsRecord = MakeDefaultSettings();
// The copy of the built-in record that is bound when no configuration holds
// one (the editors write into the bound record).
static std::array<uint8_t, kSettingsRecordSize> gBuiltInSettings = kDefaultSettingsRecord;
uint8_t* gCnfgSettings = gBuiltInSettings.data();

// Restores the built-in copy before binding it, so edits made to it while it was bound earlier are
// dropped. The timing globals are then loaded from the fresh record, so that they and the record
// agree.
void BindDefaultSettings() {
    gBuiltInSettings = kDefaultSettingsRecord;
    gCnfgSettings = gBuiltInSettings.data();
    // The position in this array is the position in the record: entry i is read from
    // SETTINGS_TIMINGS + 2 * i, so gClickTime, at index 2, comes from byte 4 of the timings.
    int16_t* const values[] = {&gDoubleClickTime, &gDoubleClickDistance, &gClickTime, &gClickDistance,
                               &gRepeatDelay,     &gRepeatInterval,      &gScrollRepeatTime};
    for (int32_t i = 0; i < 7; ++i) *values[i] = LoadI16(gCnfgSettings, size_t(SETTINGS_TIMINGS + 2 * i));
}
int16_t gNumUsers = 1;
int16_t gLocalUser;
uint8_t* gKeyboardDeviceRecord;
uint8_t* gDeviceList;
uint8_t* gEnvironment;
uint8_t (&gEnvironmentCopy)[kEnvironmentSize] = ArenaStatic<uint8_t[kEnvironmentSize]>();
// Where the contents of gEnvironmentCopy were taken from; set by BindEnvironmentCopy.
uint8_t* gEnvironmentSource;
uint8_t* gMarkFunctionTable[kMarkFunctionCount];
int32_t gViewTypeCount;
// A reference to a whole array, not a pointer, so sizeof gives the size of the full table and the
// memset calls in SelectKeyTable clear all of it.
uint32_t (&gKeyFunctionTable)[kKeyTableSize] = ArenaStatic<uint32_t[kKeyTableSize]>();
// -1 until SelectKeyTable runs. Afterwards it holds the number asked for, even when no table of
// that number was found.
int32_t gKeyTableNumber = -1;
// Points just past the entry head, inside the configuration block; null when no set is selected.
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
// Non-null while a message waits for ShowPendingMessage, which fills the format with the two
// arguments below.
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

// ---- the entry walk ------------------------------------------------------------------------------
static const char* const kErrShortEntry = "The configuration holds an entry shorter than its head.";
// gMessageText is given the pointer and not a copy of the text, so these messages have to be
// literals or other storage that lasts.
static const char* const kErrEntryPastEnd = "The configuration holds an entry that runs past its end.";
static const char* const kErrNoEndMark = "The configuration's entry list has no end mark.";
static const char* const kErrBadCount = "The configuration holds an entry with a bad record count.";
static const char* const kErrDeviceList = "The configuration holds a damaged device list.";
static const char* const kErrTooManyViews = "The configuration holds more than 50 views.";
static const char* const kErrShortRecord = "The configuration holds a record too short for its type.";

// Key tables and patches: int16 count, count records {int16 key, uint32 code}
// with keys inside the 1024-entry table, the record exactly as long as its
// keys. A damaged one does not spoil the rest of the list: it is left out
// when a table is selected (ReportDamagedKeyTables names it).
static const char* const kKeyFaultShort = "shorter than its head";
static const char* const kKeyFaultCount = "its count of keys does not match its length";
static const char* const kKeyFaultKey = "a key lies outside the table";

// Returns null for a sound table, otherwise a phrase that ReportDamagedKeyTables puts into its
// alert. The length must match the count exactly, so spare bytes after the last key count as
// damage too.
const char* KeyTableFault(const uint8_t* e, int32_t len) {
    if (len < KEYTABLE_RECORDS) return kKeyFaultShort;
    const int32_t count = LoadI16(e, KEYTABLE_COUNT);
    if (count < 0 || count > kKeyTableSize || KEYTABLE_RECORDS + kKeyRecordSize * count != len) return kKeyFaultCount;
    // SelectKeyTable uses the key as an array index without a test of its own, so negative keys
    // and keys past the table must be caught here. The same key may occur twice; the later record
    // then wins.
    for (int32_t i = 0; i < count; ++i) {
        const int16_t key = LoadI16(e, size_t(KEYTABLE_RECORDS + kKeyRecordSize * i + KEYREC_KEY));
        if (key < 0 || key >= kKeyTableSize) return kKeyFaultKey;
    }
    return nullptr;
}

// Device list: class blocks {uint16 class, uint16 length including the 6-byte
// head, uint16 count, records {int16 type, byte flags, int16 n, n bytes}},
// ended by class 0xFFFF.
static const char* CheckDeviceList(const uint8_t* e, int32_t len) {
    // Offsets count from the start of the entry, so the first class block begins after the entry
    // head.
    int32_t at = kConfigEntryHead;
    for (;;) {
        // Two bytes are enough for the end mark, which has no length or count after it; the full
        // block head is demanded only once the class is known not to be the mark.
        if (len - at < 2) return kErrDeviceList;
        uint16_t cls = LoadU16(e, size_t(at + DEVBLOCK_CLASS));
        if (cls == kDeviceListEnd) return nullptr;
        if (cls >= kDeviceClassCount || len - at < DEVBLOCK_RECORDS) return kErrDeviceList;
        int32_t blockLen = LoadU16(e, size_t(at + DEVBLOCK_LENGTH));
        int32_t count = LoadU16(e, size_t(at + DEVBLOCK_COUNT));
        // The lower bound also makes the loop end: a block of length 0 would leave the offset
        // where it is for ever.
        if (blockLen < DEVBLOCK_RECORDS || blockLen > len - at) return kErrDeviceList;
        int32_t r = at + DEVBLOCK_RECORDS, blockEnd = at + blockLen;
        for (int32_t i = 0; i < count; ++i) {
            if (blockEnd - r < DEVREC_DATA) return kErrDeviceList;
            int32_t n = LoadI16(e, size_t(r + DEVREC_DATA_LENGTH));
            // Compared by subtraction against the room left in the block. In a block of length 15,
            // the 6-byte head and one 5-byte record head leave 4 bytes, so n may be 0 to 4 and 5
            // is refused.
            if (n < 0 || n > blockEnd - r - DEVREC_DATA) return kErrDeviceList;
            r += DEVREC_DATA + n;
        }
        // Goes on from the stated block length and not from the last record, so spare bytes behind
        // the records are skipped.
        at = blockEnd;
    }
}

// Per-type checks of the records whose contents the engine indexes or copies.
static const char* CheckEntryPayload(const uint8_t* e, int32_t len) {
    // The length has already been found to lie inside the block when this runs. Key tables and
    // patches fall to the default and pass, since a damaged one must not make the whole list fail.
    switch (ConfigEntryType(e)) {
        case CFG_VIEW:
            return len < 4 + kViewRecordSize ? kErrShortRecord : nullptr;
        case CFG_ICON_SET: {
            if (len < kConfigEntryHead + ICONSET_RECORDS) return kErrShortRecord;
            // Only a count too large for the entry is refused; extra bytes after the last icon
            // record are accepted.
            return kConfigEntryHead + ICONSET_RECORDS + kIconRecordSize * LoadU16(e, kConfigEntryHead + ICONSET_COUNT) > len
                       ? kErrBadCount
                       : nullptr;
        }
        case CFG_MARK_FUNCTION:
            // At least one byte of code must follow the fixed part.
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

// Returns the number of entries, 0 for a list that holds only its end mark, or -1 with the reason
// in gMessageText. The first fault ends the walk, so one bad entry makes the whole block unusable
// to the lookups below.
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
        // Any negative type is the end mark. It is tested before the room for a full entry head,
        // because the mark may be the last two bytes of the block.
        if (LoadI16(block, at) < 0) return count;
        if (used - at < kConfigEntryHead) {
            gMessageText = kErrEntryPastEnd;
            return -1;
        }
        int32_t len = LoadI16(block, at + 2);
        const char* fault = nullptr;
        // The order of the tests matters: the payload checks read inside the entry and need its
        // length proved first. The view count goes up only for entries of type CFG_VIEW, so the
        // 50th view passes and the 51st is a fault. A length of at least the head also makes each
        // round move forward.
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

// Returns null for an empty list as well as for a faulty one. The whole block is checked again on
// each call, so edits made to it since the last lookup are covered.
uint8_t* ConfigFirstEntry(uint8_t* block, int32_t used) {
    if (block == nullptr || used < kConfigEntriesStart + 2) return nullptr;
    // A lookup is not meant to report anything: the message a failed check leaves behind is
    // replaced by the one that stood there before.
    const char* keep = gMessageText;
    int32_t count = CheckConfigEntries(block, used);
    gMessageText = keep;
    return count > 0 ? block + kConfigEntriesStart : nullptr;
}

// Tests the bounds of the following entry again but not its payload, so a walk should begin with
// ConfigFirstEntry. Null means the end mark, too little room or a bad length; the caller can't
// tell them apart.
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
    // n counts from 0, and only matching entries use it up, because the decrement sits behind the
    // type test. With the types t1, other, t2 and n = 1, the first entry lowers n to 0, the second
    // is passed over and the third is returned.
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

// n is counted afresh in each block, so the second block is asked for its own n-th entry, not for
// the rest of a joint count. fromPrefs may be null and is left untouched when nothing is found.
uint8_t* FindConfigEntry(int32_t type, int32_t n, ConfigOrder order, int32_t* fromPrefs) {
    bool prefsFirst = order == CONFIG_PREFS_THEN_LAYOUT || order == CONFIG_PREFS_ONLY;
    bool both = order == CONFIG_PREFS_THEN_LAYOUT || order == CONFIG_LAYOUT_THEN_PREFS;
    for (int32_t pass = 0; pass < (both ? 2 : 1); ++pass) {
        // The first pass takes the preferred block and the second the other. For
        // CONFIG_LAYOUT_THEN_PREFS, prefsFirst is false, so pass 0 gives false (layout) and pass 1
        // gives true (preferences).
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
    // The name may fill the entry with no terminator, so the search for one stops at the entry's
    // end.
    return std::string(text, strnlen(text, static_cast<size_t>(len)));
}

// ---- applying a block ------------------------------------------------------------------------------
void ApplyGeneralSettingFields(const uint8_t* e, int32_t len) {
    ConfigEntryField(e, len, GENERAL_KEYBOARD, &gKeyboardConfig[0]);
    ConfigEntryField(e, len, GENERAL_KEYBOARD + 2, &gKeyboardConfig[1]);
    ConfigEntryField(e, len, GENERAL_DETAIL, &gDetailLevel);
    ConfigEntryField(e, len, GENERAL_DISPLAY_MODE, &gConfigDisplayMode);
    ConfigEntryField(e, len, GENERAL_BACKGROUND_MODE, &gBackgroundMode);
    // Only the lower limit is applied here; SizeStartupBuffers adds the upper one.
    if (ConfigEntryField(e, len, GENERAL_DRAW_LIST, &gConfigDrawListCapacity) && gConfigDrawListCapacity < 6000) gConfigDrawListCapacity = 6000;
    ConfigEntryField(e, len, GENERAL_BACKGROUND_COLOUR, &gBackgroundColour);
    ConfigEntryField(e, len, GENERAL_TEXTURE_DETAIL, &gTextureDetail);
    ConfigEntryField(e, len, GENERAL_OPTIONS, &gWorldConfigFlags);
    // The move step is stored as two 16-bit halves in different places, and each half replaces
    // only its own bits. A low half of 500 and a high half of 1 give 65536 + 500 = 66036; with the
    // low half alone, the upper bits stay as they were.
    uint16_t low;
    if (ConfigEntryField(e, len, GENERAL_MOVE_STEP_LOW, &low))
        gDefaultMoveStep = static_cast<int32_t>((static_cast<uint32_t>(gDefaultMoveStep) & 0xFFFF0000u) | low);
    ConfigEntryField(e, len, GENERAL_TURN_STEP, &gDefaultTurnStep);
    if (ConfigEntryField(e, len, GENERAL_UNDO_SIZE, &gConfigUndoBufferSize) && gConfigUndoBufferSize == 0) gConfigUndoBufferSize = 4000;
    ConfigEntryField(e, len, GENERAL_KEPT_SETTINGS_WORD, &gKeptSettingsWord);
    uint16_t high;
    if (ConfigEntryField(e, len, GENERAL_MOVE_STEP_HIGH, &high))
        gDefaultMoveStep = static_cast<int32_t>((static_cast<uint32_t>(gDefaultMoveStep) & 0xFFFFu) |
                                                (static_cast<uint32_t>(high) << 16));
    if (ConfigEntryField(e, len, GENERAL_POLL_PERIOD, &gInputPollPeriod) && gInputPollPeriod == 0) gInputPollPeriod = 100;
    // The frame step waits out the minimum frame time without pumping, so a
    // world's value is held to kMaxMinFrameTime (a value of 65535 froze the
    // viewer for over a minute per frame).
    if (ConfigEntryField(e, len, GENERAL_MIN_FRAME_TIME, &gMinFrameTime))
        gMinFrameTime = gMinFrameTime == 0 ? 50 : std::min<uint16_t>(gMinFrameTime, kMaxMinFrameTime);
    uint16_t pointSize;
    // A size outside 4 to 20 is ignored and not clamped, so the previous size stays in force.
    if (ConfigEntryField(e, len, GENERAL_POINT_SIZE, &pointSize) && pointSize >= 4 && pointSize <= 20) gConfigDrawListPointSize = pointSize;
    if (ConfigEntryField(e, len, GENERAL_TIME_SCALE, &gTimeScale) && gTimeScale == 0) gTimeScale = 256;
}

// Turns the requested sizes into the sizes in use and holds them within limits. It clamps again
// although ApplyGeneralSettingFields already corrects some values, so a request set by another
// route is bounded too.
void SizeStartupBuffers() {
    gDrawListCapacity = std::clamp<uint32_t>(gConfigDrawListCapacity, 6000, kMaxDrawListCapacity);
    gUndoBufferSize = gConfigUndoBufferSize ? std::min(gConfigUndoBufferSize, kMaxUndoBufferSize) : 4000;
    gDrawListPointSize = std::clamp<uint16_t>(gConfigDrawListPointSize, 4, 20);
}

// Makes gEnvironment point at a private copy, so later changes through it do not reach the
// configuration's record or the built-in one. Without a configured environment the default record
// is copied.
void BindEnvironmentCopy() {
    const uint8_t* source = gEnvironment ? gEnvironment : kDefaultEnvironmentRecord;
    // memmove, because the source may be the copy itself when this runs again before gEnvironment
    // has been bound to another record.
    std::memmove(gEnvironmentCopy, source, kEnvironmentSize);
    // The cast drops const from the default record as well, so nothing may write through
    // gEnvironmentSource while it points there.
    gEnvironmentSource = const_cast<uint8_t*>(source);
    gEnvironment = gEnvironmentCopy;
}

// Slot of the codec library once it has loaded and filled its entries, else -1.
static int32_t sCodecSlot = -1;

static bool CodecEntriesSet() {
    // All four entries are needed; a partly filled set counts as not loaded.
    return gApiVectors[APICELL_IMAGE_CODEC_PREPARE] && gApiVectors[APICELL_IMAGE_CODEC_FREE] &&
           gApiVectors[APICELL_IMAGE_CODEC_LOAD] && gApiVectors[APICELL_IMAGE_CODEC_SAVE];
}

// The codec library fills its entries when it opens; a loaded codec whose
// entries were emptied is asked through its published function to fill them
// again.
int32_t LoadImageCodecLibrary() {
    if (CodecEntriesSet()) return 0;
    // A remembered slot is used only while it still holds a module. If the library does not refill
    // its entries, the call fails but keeps the slot, so the next call asks the same library again
    // and does not load a second one.
    if (sCodecSlot >= 0 && sCodecSlot < kDeviceSlotCount && gDeviceLibraries[sCodecSlot].module != 0) {
        T_LIBRARYINFO& info = gDeviceLibraries[sCodecSlot].info;
        if (info.function != nullptr) info.function(0x4DA471C, nullptr);
        return CodecEntriesSet() ? 0 : -1;
    }
    std::string path = gHomeDir + Msg(MSG_IMAGE_CODEC_LIBRARY);
    int16_t slot = LoadDeviceLibrary(path.c_str(), 0, 0);
    if (slot < 0) {
        sCodecSlot = -1;
        return -1;
    }
    // A library that opened but left an entry empty is no use as a codec, so it is unloaded and
    // its slot given up.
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
    // The count was checked against the entry's length during the lookup, so each record lies
    // inside the entry. One matching command cell, in whichever icon, is enough to set
    // gIconPointerButton.
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* rec = gIconSet + ICONSET_RECORDS + kIconRecordSize * i;
        for (int32_t cell = 0; cell < 3; ++cell)
            if (LoadU32(rec, size_t(ICON_COMMAND_CELLS + 4 * cell)) == 0x4600011C) gIconPointerButton = 1;
    }
    return 0;
}

// Lays the preferences' keys down first and the layout's over them. A full table wipes what came
// before it, while a patch changes only the keys it names: if the preferences set keys 65 and 66
// and a layout patch sets 66, key 65 survives; a layout table setting only 66 would leave 65 at 0.
// Returns -1, with the table cleared, when neither block has a usable one.
int32_t SelectKeyTable(int32_t n) {
    std::memset(gKeyFunctionTable, 0, sizeof gKeyFunctionTable);
    bool any = false;
    struct Source {
        uint8_t* block;
        int32_t used;
    };
    for (Source s : {Source{gConfigBlock, gConfigBlockUsed}, Source{gLayoutBlock, gLayoutBlockUsed}}) {
        // Tables and patches share one numbering, so n is the position among both kinds within
        // that block.
        uint8_t* e = FindEntryOfTypes(s.block, s.used, CFG_KEY_TABLE, CFG_KEY_PATCH, n);
        // A damaged table is left out: the keys stay as the other chunk gives them.
        if (e == nullptr || KeyTableFault(e, ConfigEntryLength(e)) != nullptr) continue;
        any = true;
        if (ConfigEntryType(e) == CFG_KEY_TABLE) std::memset(gKeyFunctionTable, 0, sizeof gKeyFunctionTable);
        int32_t count = LoadI16(e, KEYTABLE_COUNT);
        for (int32_t i = 0; i < count; ++i) {
            const uint8_t* rec = e + KEYTABLE_RECORDS + kKeyRecordSize * i;
            gKeyFunctionTable[LoadI16(rec, KEYREC_KEY)] = LoadU32(rec, KEYREC_CODE);
        }
    }
    gKeyTableNumber = n;
    return any ? 0 : -1;
}

// Shows one alert for each damaged table and returns how many there were. A block that fails
// CheckConfigEntries yields no entries, so the result is then 0 as well.
int32_t ReportDamagedKeyTables(uint8_t* block, int32_t used, int32_t message) {
    int32_t n = 0, damaged = 0;
    for (uint8_t* e = ConfigFirstEntry(block, used); e != nullptr; e = ConfigNextEntry(block, used, e)) {
        const int16_t type = ConfigEntryType(e);
        if (type != CFG_KEY_TABLE && type != CFG_KEY_PATCH) continue;
        if (const char* fault = KeyTableFault(e, ConfigEntryLength(e))) {
            ++damaged;
            AlertBox(FormatChecked(Msg(message), {n, fault}).c_str(), ALERT_ERROR, ALERT_BUTTONS_OK);
        }
        // Sound tables are counted too, so the number shown is the one SelectKeyTable takes.
        ++n;
    }
    return damaged;
}

// ---- devices ------------------------------------------------------------------------------------------
static void AppendActive(int32_t cls, int32_t d) {
    // The count is a reference, so the increment changes the class's list directly. Units beyond
    // kDevicesPerClass are dropped without notice.
    int16_t& count = gActiveDeviceCounts[cls];
    if (count < kDevicesPerClass) gActiveDeviceUnits[cls][count++] = static_cast<int16_t>(d);
}

// The first active proportional device becomes the current one; with none active the current one
// is kept. Of several active displays only the first stays.
static void FinishActiveLists() {
    if (gActiveDeviceCounts[DEVCLASS_PROPORTIONAL] > 0)
        gCurrentProportionalDevice = gActiveDeviceUnits[DEVCLASS_PROPORTIONAL][0];
    if (gActiveDeviceCounts[DEVCLASS_DISPLAY] > 1) gActiveDeviceCounts[DEVCLASS_DISPLAY] = 1;
}

// Devices a record addresses: every registered device of the class whose type is the record's.
template <typename Visit>
static void ForMatchingDevices(int32_t cls, const uint8_t* rec, Visit visit) {
    // One record can match several devices of the same type, or none; matches are visited in
    // rising unit order.
    int16_t type = LoadI16(rec, DEVREC_TYPE);
    for (int32_t d = 0; d < kDevicesPerClass; ++d)
        if (gDeviceOpTables[cls][d] != nullptr && gDeviceTypes[cls][d] == type) visit(d);
}

// Rebuilds the active lists from the stored device list. Without a list, unit 0 of the keyboard,
// pointing, display and timing classes is enabled, so the engine still has its basic devices.
void AssignDeviceRecords() {
    std::memset(gActiveDeviceCounts, 0, sizeof gActiveDeviceCounts);
    if (gDeviceList == nullptr) {
        for (int32_t cls : {DEVCLASS_KEYBOARD, DEVCLASS_POINTING, DEVCLASS_DISPLAY, DEVCLASS_TIMING}) {
            gDeviceFlags[cls][0] |= DEVFLAG_ENABLED;
            AppendActive(cls, 0);
        }
        return;
    }
    WalkDeviceList([](int32_t cls, uint8_t* rec) {
        ForMatchingDevices(cls, rec, [&](int32_t d) {
            // The device keeps a pointer into the list, not a copy, so the list must stay in place
            // while the devices use it.
            gDeviceSettings[cls][d] = rec;
            uint8_t flags = rec[DEVREC_FLAGS];
            if (cls == DEVCLASS_DISPLAY) {
                // The window position is two int16 values, so the record needs at least 4 data
                // bytes. A display that is not enabled, or has less data, gets the origin 0, 0.
                bool placed = LoadI16(rec, DEVREC_DATA_LENGTH) > 3 && (flags & DEVFLAG_ENABLED);
                gWindowOrigins[d][0] = placed ? LoadI16(rec, DEVREC_WINDOW_X) : 0;
                gWindowOrigins[d][1] = placed ? LoadI16(rec, DEVREC_WINDOW_Y) : 0;
            }
            uint8_t old = gDeviceFlags[cls][d];
            // The stored running flag is not believed. The record's other flags are taken over,
            // and the device's previous enabled bit is moved up two places and merged in; it has
            // to be read before the flags are overwritten.
            gDeviceFlags[cls][d] = static_cast<uint8_t>((flags & ~DEVFLAG_RUNNING) | ((old & DEVFLAG_ENABLED) << 2));
            if (flags & DEVFLAG_ENABLED) AppendActive(cls, d);
        });
    });
    FinishActiveLists();
}

// The reverse of AssignDeviceRecords: the flags in memory are the source and are copied into the
// list's records, so that the choice is part of the preferences, which are marked as changed. With
// a list, the order of its records sets the order of the active units, and so which proportional
// device becomes current.
void SelectActiveDevices() {
    std::memset(gActiveDeviceCounts, 0, sizeof gActiveDeviceCounts);
    if (gDeviceList == nullptr) {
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

// Changes to the classes in kNotice are only announced, one alert for each class, as taking effect
// at the next start. Proportional and sound devices are restarted at once.
void ApplyDeviceSettings() {
    static const int32_t kNotice[] = {DEVCLASS_TIMING,  DEVCLASS_KEYBOARD, DEVCLASS_DISPLAY,
                                      DEVCLASS_POINTING, DEVCLASS_NETWORK, DEVCLASS_SERIAL};
    for (int32_t cls : kNotice) {
        if (!DeviceClassChanged(cls)) continue;
        char className[64];
        GetBackslashField(cls, className, sizeof className, Msg(MSG_DEVICE_CLASS_NAMES));
        std::string text = FormatChecked(Msg(MSG_DEVICE_SETTINGS_AT_RESTART), {static_cast<const char*>(className)});
        AlertBox(text.c_str(), ALERT_INFO, ALERT_BUTTONS_OK);
    }
    // RestartDevices is start-up's (engine/start/device_start.h).
    if (DeviceClassChanged(DEVCLASS_PROPORTIONAL)) RestartDevices(DEVCLASS_PROPORTIONAL);
    if (DeviceClassChanged(DEVCLASS_SOUND)) RestartDevices(DEVCLASS_SOUND);
    // Makes the present choice the saved one. It comes after all the class tests and restarts, so
    // they still see the earlier saved lists.
    std::memcpy(gSavedActiveDeviceUnits, gActiveDeviceUnits, sizeof gSavedActiveDeviceUnits);
    std::memcpy(gSavedActiveDeviceCounts, gActiveDeviceCounts, sizeof gSavedActiveDeviceCounts);
    for (int32_t cls = 0; cls < kDeviceClassCount; ++cls)
        for (int32_t d = 0; d < kDevicesPerClass; ++d) {
            uint8_t& f = gDeviceFlags[cls][d];
            // Gives the flags the same form as AssignDeviceRecords does, this time from the
            // device's own current enabled bit.
            f = static_cast<uint8_t>((f & ~DEVFLAG_RUNNING) | ((f & DEVFLAG_ENABLED) << 2));
        }
}

// Returns 1 only when a message was shown and answered with OK, which also discards it. After any
// other answer the message stays pending and the next call shows it again; with nothing pending
// the result is 0.
int32_t ShowPendingMessage() {
    if (gPendingMessageFormat == nullptr) return 0;
    CallDeviceOp(DEVCLASS_TIMING, gCurrentTimingDevice, 4, &gTimerRecords[0]);
    std::string text = FormatChecked(gPendingMessageFormat, {gPendingMessageArgs[0], gPendingMessageArgs[1]});
    if (AlertBox(text.c_str(), ALERT_ERROR, ALERT_BUTTONS_OK_CANCEL) == RESULT_OK) {
        gPendingMessageFormat = nullptr;
        return 1;
    }
    CallDeviceOp(DEVCLASS_TIMING, gCurrentTimingDevice, 3, &gTimerRecords[0]);
    return 0;
}

