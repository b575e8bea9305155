/*
 * Turns input into queued codes and then carries them out. PollInput looks at the pointer, the
 * proportional devices, the keys and the icons in a fixed order, and what they yield goes through
 * PostEvent, which may fill in the value, appends to the ring and remembers repeatable codes; a
 * zero code closes the batch. DrainEvents takes codes out oldest first and sends function codes to
 * DispatchFunctionCode, others to the caller's handler or the fallback cell. A name table expanded
 * from compact runs at program start serves the repeat key, the display names and the history
 * menu. The halves share only globals, chiefly the ring with its two indices and the hand-over
 * bits in gEngineStateFlags.
 */
#include "engine/core/events.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/device_library.h"
#include "engine/core/hierarchy.h"
#include "engine/core/engine_state.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/pointer.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"
#include "engine/core/display_device.h"
#include "engine/core_upcalls.h"
#include "engine/shell_services.h"

// Of the 1024 slots at most 1023 are in use: a completely filled ring would have equal indices,
// which already means empty.
T_EVENT gEventRing[kEventRingSize];
uint16_t gEventWriteIndex;
uint16_t gEventReadIndex;

T_COMMANDNAME gCommandNameTable[kCommandNameCount];
int16_t gCommandNameCount;

uint32_t gLastNotedEventCode;
int16_t gLastNotedEventValue;

int16_t gCodeUseCount;
// Entry i of this array and of gCodeUseCounts belong together; entries from gCodeUseCount on are
// not in use.
uint32_t gCodeUseCodes[kCodeUseCapacity];
uint32_t gCodeUseCounts[kCodeUseCapacity];

uint32_t gEventLoopResult;
uint32_t gCurrentEventCode;
int16_t& gPickedObject = ArenaStatic<int16_t>();
int16_t gActivatedObject;

namespace {

// ---- the name table -----------------------------------------------------------------------------

// A run of codes base + first .. base + last with the flags they share.
struct NameRun {
    uint32_t base;
    uint32_t first, last;
    uint16_t flags;
};

constexpr uint32_t kEditor = kModeCodeFamily;
constexpr uint16_t kFunctionPages = uint16_t(CMDPAGE_BEHOLDER | CMDPAGE_WORLD | CMDPAGE_SHAPE);
// Every page except the Beholder's: 0x1FE without 0x002 leaves 0x1FC.
constexpr uint16_t kEditorPages = uint16_t(CMDNAME_PAGES & ~CMDPAGE_BEHOLDER);
// World-editor commands are remembered for the repeat key and entered in the
// history; so are the other editors' own commands (history only). Attribute
// commands and commands common to all editors are neither.
constexpr uint16_t kWorld = uint16_t(CMDPAGE_WORLD | CMDNAME_HISTORY | CMDNAME_NOTE);
constexpr uint16_t kShape = uint16_t(CMDPAGE_SHAPE | CMDNAME_HISTORY);
constexpr uint16_t kLayout = CMDPAGE_LAYOUT;
constexpr uint16_t kKeys = CMDPAGE_KEYBOARD;
constexpr uint16_t kImage = uint16_t(CMDPAGE_IMAGE | CMDNAME_HISTORY);
constexpr uint16_t kResource = uint16_t(CMDPAGE_RESOURCE | CMDNAME_HISTORY);
constexpr uint16_t kSound = CMDPAGE_SOUND;

// The order of the runs is part of the data. A record's position in the expanded table selects its
// message number, so a run inserted or moved here shifts the names of all records after it. The
// leading zero run gives the batch-ending code 0 a record of its own at index 0.
constexpr NameRun kNameRuns[] = {
    {0, 0, 0, CMDNAME_PAGES},
    // Function codes, script flags (one name for the family) and mark functions.
    {kFunctionCodeFamily, 0, 6, kFunctionPages}, {kFunctionCodeFamily, 8, 13, kFunctionPages},
    {kFunctionCodeFamily, 16, 22, kFunctionPages}, {kFunctionCodeFamily, 24, 29, kFunctionPages},
    {kFunctionCodeFamily, 46, 50, kFunctionPages}, {kFunctionCodeFamily, 58, 61, kFunctionPages},
    {kFunctionCodeFamily, 63, 72, kFunctionPages}, {kFunctionCodeFamily, 75, 95, kFunctionPages},
    {kFunctionCodeFamily, 109, 120, kFunctionPages}, {kFunctionCodeFamily, 123, 124, kFunctionPages},
    {kFunctionCodeFamily, 126, 126, kFunctionPages}, {kFunctionCodeFamily, 128, 263, kFunctionPages},
    {kFunctionCodeFamily, 268, 270, kFunctionPages}, {kFunctionCodeFamily, 273, 296, kFunctionPages},
    {kFunctionCodeFamily, 300, 302, kFunctionPages}, {kFunctionCodeFamily, 344, 346, kFunctionPages},
    {kFunctionCodeFamily, 16384, 16384, kFunctionPages}, {kFunctionCodeFamily, 32768, 32895, kFunctionPages},
    // World editor.
    {kEditor, 0x8000, 0x8000, kWorld}, {kEditor, 0x8002, 0x8002, kWorld}, {kEditor, 0x8020, 0x8021, kWorld},
    {kEditor, 0x8028, 0x802F, kWorld}, {kEditor, 0x8040, 0x8040, kWorld}, {kEditor, 0x8048, 0x8048, kWorld},
    {kEditor, 0x804A, 0x804A, kWorld}, {kEditor, 0x8050, 0x8051, kWorld}, {kEditor, 0x8068, 0x8075, kWorld},
    {kEditor, 0x8077, 0x8077, kWorld}, {kEditor, 0x807B, 0x8081, kWorld}, {kEditor, 0x8083, 0x8097, kWorld},
    {kEditor, 0x8099, 0x80A3, kWorld}, {kEditor, 0x80A5, 0x80AD, kWorld}, {kEditor, 0x80AF, 0x80C6, kWorld},
    // Shape editor.
    {kEditor, 0x9001, 0x900A, kShape}, {kEditor, 0x900C, 0x9010, kShape}, {kEditor, 0x9014, 0x9018, kShape},
    {kEditor, 0x901A, 0x9026, kShape}, {kEditor, 0x902A, 0x902F, kShape}, {kEditor, 0x9032, 0x9033, kShape},
    {kEditor, 0x9038, 0x9044, kShape}, {kEditor, 0x9046, 0x904A, kShape}, {kEditor, 0x904D, 0x904D, kShape},
    {kEditor, 0x9050, 0x9051, kShape}, {kEditor, 0x9054, 0x905D, kShape}, {kEditor, 0x9061, 0x906A, kShape},
    {kEditor, 0x906D, 0x9073, kShape}, {kEditor, 0x9075, 0x9075, kShape},
    // Layout editor.
    {kEditor, 0xA000, 0xA006, kLayout}, {kEditor, 0xA008, 0xA008, kLayout}, {kEditor, 0xA00A, 0xA00A, kLayout},
    {kEditor, 0xA00C, 0xA00C, kLayout}, {kEditor, 0xA00E, 0xA00E, kLayout}, {kEditor, 0xA011, 0xA013, kLayout},
    {kEditor, 0xA016, 0xA016, kLayout}, {kEditor, 0xA018, 0xA01C, kLayout},
    // Keyboard editor.
    {kEditor, 0xD000, 0xD002, kKeys}, {kEditor, 0xD005, 0xD00A, kKeys}, {kEditor, 0xD010, 0xD012, kKeys},
    // Image editor.
    {kEditor, 0xE002, 0xE004, kImage}, {kEditor, 0xE007, 0xE009, kImage}, {kEditor, 0xE00B, 0xE00F, kImage},
    {kEditor, 0xE012, 0xE014, kImage}, {kEditor, 0xE018, 0xE020, kImage}, {kEditor, 0xE024, 0xE02D, kImage},
    {kEditor, 0xE030, 0xE03F, kImage},
    // Resource editor.
    {kEditor, 0xF002, 0xF004, kResource}, {kEditor, 0xF007, 0xF009, kResource},
    {kEditor, 0xF00B, 0xF00E, kResource}, {kEditor, 0xF011, 0xF012, kResource},
    {kEditor, 0xF014, 0xF014, kResource}, {kEditor, 0xF01D, 0xF020, kResource},
    {kEditor, 0xF025, 0xF025, kResource}, {kEditor, 0xF027, 0xF042, kResource},
    // Sound editor.
    {kEditor, 0x10006, 0x1000C, kSound}, {kEditor, 0x10011, 0x1001A, kSound}, {kEditor, 0x1001C, 0x10027, kSound},
    {kEditor, 0x10029, 0x10029, kSound}, {kEditor, 0x1002B, 0x10031, kSound},
    // Commands common to all editors.
    {kEditor, 0x20000, 0x20030, kEditorPages},
    // Attribute commands.
    {kAttributeCodeFamily, 0, 11, CMDPAGE_WORLD}, {kAttributeCodeFamily, 13, 16, CMDPAGE_WORLD},
    {kAttributeCodeFamily, 18, 18, CMDPAGE_WORLD}, {kAttributeCodeFamily, 20, 24, CMDPAGE_WORLD},
    {kAttributeCodeFamily, 26, 34, CMDPAGE_WORLD},
};

// Both ends of a run count, so {8, 13} stands for 6 names. Evaluated at compile time, it stops the
// build when the runs and kCommandNameCount disagree, before NameTableInit could write past the
// end of gCommandNameTable.
constexpr int32_t CountNames() {
    int32_t n = 0;
    for (const NameRun& r : kNameRuns) n += int32_t(r.last - r.first + 1);
    return n;
}
static_assert(CountNames() == kCommandNameCount, "the name table holds 818 records");

// The names' texts come from the system message file: the first 703 records
// take messages 1499 to 2201 in table order, the rest 2848 on.
constexpr int32_t kFirstBlockNames = 703;

// Expands the runs into gCommandNameTable from the constructor of a static object, so the table is
// filled during static initialisation. It reads nothing but compile-time constants and therefore
// does not depend on the order in which other globals are constructed.
struct NameTableInit {
    NameTableInit() {
        int32_t i = 0;
        for (const NameRun& r : kNameRuns)
            for (uint32_t c = r.first; c <= r.last; ++c, ++i) {
                // The index i runs on across the runs, which ties the message number to the table
                // position. Record 702 is the last of the first block and takes message 2201;
                // record 703 starts the second block at 2848.
                T_COMMANDNAME& rec = gCommandNameTable[i];
                rec.code = r.base + c;
                rec.message = int16_t(i < kFirstBlockNames ? MSG_COMMAND_NAMES_FIRST + i
                                                           : MSG_COMMAND_NAMES_SECOND + (i - kFirstBlockNames));
                rec.flags = r.flags;
            }
        gCommandNameCount = int16_t(i);
    }
} gNameTableInit;

std::string gCodeNameText;

// Functions whose value becomes the object under the pointer.
bool IsPickingCode(uint32_t code) {
    // The second range is the sixteen codes 0x110 to 0x11F; both of its ends belong to it.
    return code == kCodeTriggerObjectEvent || (code >= kCodePickEventFirst && code <= kCodePickEventLast);
}

// The object under the pointer (0 when none); the facet goes to the user's
// activated facet. In the Beholder mode the pointer is taken relative to the
// window of the view under it.
int16_t PickUnderPointer() {
    int32_t x = gMouseState ? gMouseState->x : 0, y = gMouseState ? gMouseState->y : 0;
    // View 0 does not count as a view under the pointer here. If any of these checks fails, the
    // coordinates stay as the pointer reported them.
    if (gEditorKind == EDITOR_BEHOLDER && gPointerViewIndex > 0 && gPointerViewIndex < kMaxViews &&
        gViewTable[gPointerViewIndex]) {
        int d = LoadI16(gViewTable[gPointerViewIndex], VIEWREC_DISPLAY);
        if (d >= 0 && d < gDisplayDeviceCount && d < kDevicesPerClass) {
            int unit = gDisplayDeviceList[d];
            if (unit >= 0 && unit < kDevicesPerClass) {
                // Screen to window coordinates: with a window origin of 640 and the pointer at
                // 700, the pick uses x = 60.
                x -= gWindowOrigins[unit][0];
                y -= gWindowOrigins[unit][1];
            }
        }
    }
    // Starts as zeros, so a pick that leaves the record untouched reads as no object and facet 0.
    T_PICKRESULT pick{0, 0};
    PickAtPoint(int16_t(x), int16_t(y), &pick, kPickSkipNone);
    // The facet is stored whatever the pick found, so a miss replaces the user's previous facet
    // too.
    if (gCurrentUser >= 0 && gCurrentUser < 25) gActivatedFacet[gCurrentUser] = pick.facet;
    return pick.object;
}

// Looks up the code of mark function m, runs it and reports a failure as text. Only the low seven
// bits of m count, which keeps the index within 128 entries; an empty slot does nothing.
void RunMarkFunction(int32_t m) {
    uint8_t* code = gMarkFunctionTable[m & 127];
    if (!code) return;
    // The compiled code runs to the end of its configuration entry.
    const uint8_t* entry = code - 5;
    // The table points 5 bytes into the configuration entry, so the same 5 bytes come off the
    // entry's length to leave the length of the code alone.
    int32_t length = ConfigEntryLength(entry) - 5;
    if (length <= 0) return;
    int16_t status = RunKplProgram(code, length);
    // A program that loaded a world ends with its own status. That counts as success, but the load
    // still has to be completed here before returning.
    if (status == kKplRunWorldLoaded) FinishKplWorldLoad();
    if (status == 0 || status == kKplRunWorldLoaded) return;
    SetKplErrorReport(FormatChecked(Msg(MSG_USER_FUNCTION_ERROR), {KplStatusText(status), int(m & 127)}).c_str());
    // Set after the report text is in place, so that the flag stands for a finished message.
    gKplErrorTextReady = 1;
}

// ---- the input poll ---------------------------------------------------------------------------------

uint16_t MouseButtons() { return gMouseState ? gMouseState->buttons : 0; }

// The point the hand-over pointers centre on: the pointer, or the centre of
// the current display window's screen.
void SetPointerTrack() {
    // Without tracking, or without a pointer state, the centre of the current screen is used; a
    // 1920 by 1080 screen gives 960, 540. A device number out of range gives 0, 0.
    if ((gEngineStateFlags & ENGINE_TRACK_POINTER) && gMouseState) {
        gPointerTrack[0] = gMouseState->x;
        gPointerTrack[1] = gMouseState->y;
        return;
    }
    int d = gCurrentDisplayDevice;
    bool valid = d >= 0 && d < kDevicesPerClass;
    gPointerTrack[0] = valid ? int16_t(gScreenWidth[d] / 2) : 0;
    gPointerTrack[1] = valid ? int16_t(gScreenHeight[d] / 2) : 0;
}

// Drives the hand-over pointer from button bit 0x04 in one of two modes. In the first, the pointer
// is handed over for as long as the button is held; in the second, each full click toggles it. If
// both mode bits are set, the hold mode wins.
void PollPointerHandOver() {
    uint32_t& f = gEngineStateFlags;
    bool down = (MouseButtons() & 0x04) != 0;
    if (f & ENGINE_HANDOVER_ON_BUTTON) {
        // ENGINE_HANDOVER_HELD turns the button level into an edge: the hand-over runs once at the
        // press and not again on the polls during which the button stays down. A pointer already
        // shown by a toggle is hidden first, then placed anew.
        if (down && !(f & ENGINE_HANDOVER_HELD)) {
            if (f & ENGINE_HANDOVER_TOGGLED) HidePointerInOtherWindows();
            SetPointerTrack();
            f |= ENGINE_HANDOVER_HELD;
            MovePointerToWindow();
        } else if (!down && (f & ENGINE_HANDOVER_HELD)) {
            HidePointerInOtherWindows();
            // The release ends both forms of hand-over, so a toggle that was active before the
            // press does not come back.
            f &= ~uint32_t(ENGINE_HANDOVER_HELD | ENGINE_HANDOVER_TOGGLED);
        }
    } else if (f & ENGINE_HANDOVER_TOGGLE) {
        if (down) {
            // The press is only remembered; the toggle happens on the first poll that finds the
            // button up. A long press therefore toggles once.
            f |= ENGINE_TOGGLE_PRESSED;
        } else if (f & ENGINE_TOGGLE_PRESSED) {
            f &= ~uint32_t(ENGINE_TOGGLE_PRESSED);
            ToggleHandOverPointer();
        }
    }
}

// Turns channel deflections and buttons of the active proportional devices into the codes bound to
// them in gViewTypeTable. The devices share one run of channel slots and one of button slots:
// after a first device with 4 channels and 8 buttons, the second starts at channel slot 4 and
// button slot 8. Editors other than the Beholder, world and shape modes ignore these devices.
void PollProportionalDevices() {
    if (gEditorKind != EDITOR_BEHOLDER && gEditorKind != EDITOR_WORLD && gEditorKind != EDITOR_SHAPE) return;
    if (!gViewTypeTable) return;
    const int cls = DEVCLASS_PROPORTIONAL;
    int32_t channelBase = 0, buttonBase = 0;
    int count = std::clamp<int>(gActiveDeviceCounts[cls], 0, kDevicesPerClass);
    for (int i = 0; i < count; ++i) {
        int d = gActiveDeviceUnits[cls][i];
        if (d < 0 || d >= kDevicesPerClass) continue;
        // The device reports its channel and button counts with its status words.
        int32_t channels = std::max<int32_t>(0, gProportionalDeviceStatus[d][0]);
        int32_t buttons = std::max<int32_t>(0, gProportionalDeviceStatus[d][1]);
        const uint8_t* handler = gProportionalDeviceHandlers[d];
        // A device that fails this check posts nothing, yet its counts are still added to the
        // bases below. The bindings of the devices after it thus keep their slots.
        if (gDeviceOpTables[cls][d] && handler && LoadI16(handler, kDeviceInfoStatus) == 0) {
            auto* record = static_cast<const uint8_t*>(CallDeviceOp(cls, d, 3, nullptr));
            if (record) {
                for (int32_t j = 0; j < channels; ++j) {
                    int32_t slot = channelBase + j;
                    if (slot >= kViewTypeChannelCount) break;  // no binding for it
                    int16_t v = LoadI16(record, size_t(PROPREAD_CHANNELS + 2 * j));
                    const uint8_t* rec = gViewTypeTable + VIEWTYPE_CHANNELS + kViewTypeChannelSize * slot;
                    // The sign selects one of two codes and the size travels as the value: -12
                    // posts the negative code with 12. A channel at rest posts nothing.
                    if (v > 0) PostEvent(LoadU32(rec, VIEWTYPE_CHANNEL_POSITIVE), v);
                    else if (v < 0) PostEvent(LoadU32(rec, VIEWTYPE_CHANNEL_NEGATIVE), int16_t(-v));
                }
                uint32_t bits = LoadU32(record, PROPREAD_BUTTONS);
                for (int32_t b = 0; b < 32; ++b) {
                    if (!(bits & (1u << b))) continue;
                    int32_t slot = buttonBase + b;
                    if (slot >= kViewTypeButtonCount) break;
                    // Posted with value 0, which PostEvent replaces by the default move step when
                    // the bound code is a thrust code.
                    PostEvent(LoadU32(gViewTypeTable, size_t(VIEWTYPE_BUTTONS + 4 * slot)), 0);
                }
            }
        }
        // Devices of type 6 do not advance the bases, so the next device in the list uses the same
        // slots as they do.
        if (gDeviceTypes[cls][d] != 6) {
            channelBase += channels;
            buttonBase += buttons;
        }
    }
}

// Returns true when the key scan was silenced.
bool PollKeys() {
    if (!gKeyboardState || !gKeyboardState->keyStates) return false;
    uint8_t* keys = gKeyboardState->keyStates;
    bool silenced = false;
    for (int k = 0; k < 256; ++k) {
        uint8_t b = keys[k];
        bool posts;
        if (!(b & KEYSTATE_DOWN)) {
            // Once the key is up, the posted mark is cleared so that its next press counts as new.
            b &= uint8_t(~(KEYSTATE_FLUSHED | KEYSTATE_POSTED));
            keys[k] = b;
            continue;
        }
        // Dropping the down bit here makes this the last poll that sees the press. A short press
        // nobody has posted yet still gets its one event, and a press already posted does not get
        // an extra one.
        if (b & KEYSTATE_FLUSHED) {
            b &= uint8_t(~(KEYSTATE_DOWN | KEYSTATE_FLUSHED));
            posts = !(b & KEYSTATE_POSTED);
        } else {
            posts = true;
        }
        if (!posts) {
            keys[k] = uint8_t(b & ~KEYSTATE_POSTED);
            continue;
        }
        int page = 0;
        // From the silencing key on, no further key of this scan posts, because the flag is never
        // reset inside the loop; keys with lower numbers have already posted. The later keys still
        // get their posted mark.
        if (b & KEYSTATE_SILENCE) silenced = true;
        else page = (b & KEYSTATE_PAGE_512) ? 512 : (b & KEYSTATE_PAGE_256) ? 256 : 0;
        keys[k] = uint8_t(b | KEYSTATE_POSTED);
        if (silenced) continue;
        // The page shifts the key into another part of the binding table: key 30 uses slot 30, 286
        // or 542. When both page bits are set, 512 wins.
        int slot = page + k;
        if (slot >= kKeyTableSize) continue;  // outside the binding table
        uint32_t code = gKeyFunctionTable[slot];
        if (code == 0) continue;
        // The repeat key stands for the remembered event, so that event is posted with its old
        // value and the repeat code itself never enters the ring. Nothing happens before an event
        // has been remembered.
        if (code == kCodeRepeatLastEvent) {
            if (gLastNotedEventCode) PostEvent(gLastNotedEventCode, gLastNotedEventValue);
        } else {
            PostEvent(code, 0);
        }
    }
    return silenced;
}

// Posts the code of every icon under the pointer, chosen by the current state of the two lower
// buttons. Overlapping icons all post, in record order, and a poll with the same state posts
// again.
void PollIcons() {
    if (!gIconSet || gIconsDisabled) return;
    uint32_t s = MouseButtons() & 0x03;
    uint32_t f = gEngineStateFlags;
    // The pointer is away: handed over, outside the view, or the move bar holds a press.
    if (f & (ENGINE_MOVE_BAR_PRESS | ENGINE_POINTER_OUTSIDE_VIEW | ENGINE_HANDOVER_TOGGLED | ENGINE_HANDOVER_HELD)) {
        // With no button pressed this is never true, so while the pointer is away, mere hovering
        // triggers no icon.
        bool ok = (s == 1 && (f & ENGINE_ICONS_MAIN_BUTTON)) || (s == 2 && (f & ENGINE_ICONS_OTHER_BUTTON)) ||
                  (s == 3 && (f & (ENGINE_ICONS_MAIN_BUTTON | ENGINE_ICONS_OTHER_BUTTON)));
        if (!ok) return;
    }
    int16_t x = gMouseState ? gMouseState->x : 0, y = gMouseState ? gMouseState->y : 0;
    // The icon records must lie inside their configuration entry.
    int32_t room = (ConfigEntryLength(gIconSet - kConfigEntryHead) - kConfigEntryHead - ICONSET_RECORDS) / kIconRecordSize;
    // The stored count is cut to the number of whole records that fit in the entry; a negative
    // room counts as none.
    int32_t count = std::min<int32_t>(LoadU16(gIconSet, ICONSET_COUNT), std::max(room, 0));
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* icon = gIconSet + ICONSET_RECORDS + kIconRecordSize * i;
        int32_t ix = LoadI16(icon, ICON_X), iy = LoadI16(icon, ICON_Y);
        int32_t w = LoadU16(icon, ICON_WIDTH), h = LoadU16(icon, ICON_HEIGHT);
        // Both edges belong to the icon: x = 10 with width 20 covers 10 to 30.
        if (x < ix || x > ix + w || y < iy || y > iy + h) continue;
        // An icon holds four codes, indexed by the button bits: 0 for hovering, 1 and 2 for a
        // single button, 3 for both. A zero code means no action in that state.
        uint32_t code = LoadU32(icon, size_t(ICON_CODES + 4 * s));
        if (code) PostEvent(code, 0);
    }
}

// Re-posts the last noted event while the hand-over button is held, then
// waits for the button's release (pumping messages, which feed the pointer).
void PollHeldRepeat() {
    // In either hand-over mode the same button moves the pointer, so it cannot serve as the repeat
    // button as well.
    if (gEngineStateFlags & (ENGINE_HANDOVER_ON_BUTTON | ENGINE_HANDOVER_TOGGLE)) return;
    if (!(MouseButtons() & 0x04) || !gLastNotedEventCode) return;
    PostEvent(gLastNotedEventCode, gLastNotedEventValue);
    // Waiting for the release makes one press one repeat. The caller is held up meanwhile, and the
    // wait also ends when PumpMessages returns false.
    while (MouseButtons() & 0x04) {
        if (!PumpMessages()) break;
        CallDeviceOp(DEVCLASS_POINTING, gCurrentPointerDevice, 3, nullptr);
    }
}

}  // namespace

// ---- handlers ------------------------------------------------------------------------------------------

void ToggleHandOverPointer() {
    uint32_t& f = gEngineStateFlags;
    if (f & ENGINE_HANDOVER_TOGGLED) {
        HidePointerInOtherWindows();
        f &= ~uint32_t(ENGINE_HANDOVER_TOGGLED);
        return;
    }
    // While the button holds the pointer handed over, a toggle only hides and re-places it.
    // ENGINE_HANDOVER_TOGGLED is not set then, so the release handling in PollPointerHandOver
    // remains in charge of taking it away.
    if (f & ENGINE_HANDOVER_HELD) HidePointerInOtherWindows();
    SetPointerTrack();
    if (!(f & ENGINE_HANDOVER_HELD)) f |= ENGINE_HANDOVER_TOGGLED;
    MovePointerToWindow();
}

int32_t DoNothing(uint32_t) { return 0; }

void CallCommandFallback(uint32_t code) {
    // Library cells are stored untyped; a cell a library filled takes the code.
    void* cell = gCommandFallback;
    if (cell && !IsEmptyCallback(cell)) reinterpret_cast<void (*)(uint32_t)>(cell)(code);
}

uint32_t EventTickMs() { return gTimingDeviceStatus ? uint32_t(gTimingDeviceStatus->milliseconds) : 0; }

bool ToggleGuardPassed(uint32_t* lastTick, uint32_t interval) {
    uint32_t now = EventTickMs();
    // The unsigned difference stays right when the tick wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
    // Without a timing device the tick is 0, which is recorded as "never", so a guard that starts
    // at 0 lets every call through.
    if (*lastTick != 0 && now - *lastTick <= interval) return false;
    *lastTick = now;
    return true;
}

bool IsLocalUserEvent() { return gCurrentUser == gLocalUser; }

// ---- posting and draining -----------------------------------------------------------------------------

int16_t PostEvent(uint32_t code, int16_t value) {
    // A full ring keeps what it holds: the newest event is refused.
    if (uint16_t((gEventWriteIndex - gEventReadIndex) & (kEventRingSize - 1)) >= kEventRingMaxPending) return -1;
    // Picking happens at posting time, so the event carries what was under the pointer then, not
    // when it is drained. It replaces the value passed in. The check for a full ring comes first,
    // so a refused post changes neither the activated facet nor the remembered event.
    if (IsPickingCode(code)) value = PickUnderPointer();
    // Codes 8 to 23 with value 0 take the default step, limited to what the 16-bit value can hold:
    // a step of 40000 becomes 32767.
    if (code >= kCodeThrustFirst && code < kCodeThrustEnd && value == 0)
        value = int16_t(std::min<int32_t>(gDefaultMoveStep, 0x7FFF));
    gEventRing[gEventWriteIndex & (kEventRingSize - 1)] = {code, value};
    gEventWriteIndex = uint16_t((gEventWriteIndex + 1) & (kEventRingSize - 1));
    // The value remembered for the repeat key is the one filled in above, so a repeat passes on
    // the same step.
    return NoteLastEventCode(code, value);
}

uint32_t DrainEvents(T_COMMANDHANDLER handler) {
    gEventLoopResult = 0;
    ShellEmptyHandler();
    while (gEventReadIndex != gEventWriteIndex) {
        T_EVENT e = gEventRing[gEventReadIndex & (kEventRingSize - 1)];
        // Handlers take no value argument; they read it from gPickedObject, directly or through
        // EventStep, so it has to be set before any dispatch.
        gCurrentEventCode = e.code;
        gPickedObject = e.value;
        // The event leaves the ring before it is handled. A handler that posts adds behind the
        // waiting events, and one that drains again does not meet its own event a second time.
        gEventReadIndex = uint16_t((gEventReadIndex + 1) & (kEventRingSize - 1));
        // Events behind the zero code stay in the ring for the next call.
        if (e.code == 0) break;
        // Compares the upper 16 bits, not just the family byte: 0x46000032 is a function code
        // here, while 0x46010000 goes to the handler.
        if ((e.code >> 16) == (kFunctionCodeFamily >> 16)) {
            DispatchFunctionCode(e.code);
            continue;
        }
        CountFunctionCodeUse(e.code);
        if (handler) {
            // Only function codes may set the loop's result. Whatever the handler does to it is
            // undone, including the reset to 0 by a nested DrainEvents.
            uint32_t kept = gEventLoopResult;
            handler(e.code);
            gEventLoopResult = kept;
        } else {
            CallCommandFallback(e.code);
        }
    }
    return gEventLoopResult;
}

// Sorts the low 16 bits into ranges: mark functions, script flags, codes for the fallback cell and
// the built-in table. Numbers outside them are counted and otherwise ignored. It may be called
// with or without the family bits.
int32_t DispatchFunctionCode(uint32_t code) {
    uint32_t n = code & 0xFFFF;
    // Function handlers see the bare number here, whereas DrainEvents sets the full code for other
    // events; the handler's argument is still the code as passed in.
    gCurrentEventCode = n;
    // The family is added back so that a function is counted under one code whichever form the
    // caller used: 50 and 0x46000032 share an entry.
    CountFunctionCodeUse(kFunctionCodeFamily + n);
    if (n >= 0x8000 && n <= 0x807F) {
        RunMarkFunction(int32_t(n & 127));
        return 0;
    }
    if (n >= 0x4000 && n <= 0x7FFF) {
        // The code carries both the flag and its new value: 0x4503 sets flag 5 to 3.
        gKplFlags[(n >> 8) & 63] = uint8_t(n & 0xFF);
        return 0;
    }
    if (n >= 0xE000) {
        CallCommandFallback(kFunctionCodeFamily + n);
        return 0;
    }
    if (n < uint32_t(kFunctionCount)) {
        // gFunctionTable is filled by BuildFunctionTable (engine/start/function_handlers.cpp).
        T_COMMANDHANDLER f = gFunctionTable[n];
        return f ? f(code) : 0;
    }
    return 0;
}

void CountFunctionCodeUse(uint32_t code) {
    for (int32_t i = 0; i < gCodeUseCount; ++i)
        if (gCodeUseCodes[i] == code) {
            ++gCodeUseCounts[i];
            return;
        }
    // Once the table is full, new codes are dropped while those already listed go on being
    // counted.
    if (gCodeUseCount < kCodeUseCapacity) {
        gCodeUseCodes[gCodeUseCount] = code;
        gCodeUseCounts[gCodeUseCount] = 1;
        ++gCodeUseCount;
    }
}

// ---- polling -------------------------------------------------------------------------------------------

void PollInput() {
    PollPointerHandOver();
    PollProportionalDevices();
    // The silenced result matters only for the keyboard call at the end; icons and the held repeat
    // are polled regardless.
    bool silenced = PollKeys();
    PollIcons();
    PollHeldRepeat();
    MoveBarUpdate();
    // Ends the batch, so that one DrainEvents call stops after the events of this poll. In a full
    // ring it is refused, and the drain then stops at the empty ring instead.
    PostEvent(0, 0);
    if (!(gEditorKind == EDITOR_BEHOLDER && silenced))
        CallDeviceOp(DEVCLASS_KEYBOARD, gCurrentKeyboardDevice, 3, nullptr);
}

// ---- names and history ---------------------------------------------------------------------------------

int32_t FindCommandName(uint32_t code) {
    // The count is limited to the table's size before it bounds the scan.
    int32_t count = std::clamp<int32_t>(gCommandNameCount, 0, kCommandNameCount);
    for (int32_t i = 0; i < count; ++i)
        if (gCommandNameTable[i].code == code) return i;
    return -1;
}

int16_t NoteLastEventCode(uint32_t code, int16_t value) {
    int32_t i = FindCommandName(code);
    if (i < 0) return gCommandNameCount;
    if (gCommandNameTable[i].flags & CMDNAME_NOTE) {
        gLastNotedEventCode = code;
        gLastNotedEventValue = value;
    }
    return int16_t(i);
}

const char* GetEventCodeName(uint32_t code) {
    // Tested before the table lookup because the table has a single record for the whole flag
    // family. The value is shown signed: 0x45FF names flag 5 with value -1.
    if (code >= FunctionCode(0x4000) && code <= FunctionCode(0x7FFF)) {
        gCodeNameText = FormatChecked(Msg(MSG_FLAG_EVENT_NAME), {int((code >> 8) & 63), int(int8_t(code & 0xFF))});
    } else if (int32_t i = FindCommandName(code); i >= 0) {
        gCodeNameText = Msg(gCommandNameTable[i].message);
    } else {
        gCodeNameText = FormatChecked(Msg(MSG_UNNAMED_CODE), {unsigned(code)});
    }
    return gCodeNameText.c_str();
}

void PushCommandHistory(uint32_t code, T_COMMANDHISTORY* history) {
    if (!history) return;
    // A command without a menu id is not recorded, since an entry needs both numbers.
    uint32_t id = MenuIdForEngineCommand(code);
    if (id == 0) return;
    int32_t i = FindCommandName(code);
    if (i < 0 || !(gCommandNameTable[i].flags & CMDNAME_HISTORY)) return;
    // Shift down to the entry that held the same code, or to the end.
    int32_t at = 4;
    for (int32_t k = 0; k < 5; ++k)
        if (history->codes[k] == code) {
            at = k;
            break;
        }
    // Moves entries from the back so that none is overwritten before it is copied. With A B C D E
    // held, pushing C gives C A B D E, and pushing a new F gives F A B C D, dropping E. No code is
    // thus listed twice.
    for (int32_t k = at; k > 0; --k) {
        history->codes[k] = history->codes[k - 1];
        history->menuIds[k] = history->menuIds[k - 1];
    }
    history->codes[0] = code;
    history->menuIds[0] = id;
}

uint32_t ShowCommandHistory(T_COMMANDHISTORY* history) {
    if (!history) return 0;
    std::string texts[kHistoryMenuEntries];
    size_t longest = 0, textBytes = 0;
    for (int32_t k = 0; k < kHistoryMenuEntries; ++k) {
        uint32_t code = history->codes[k];
        int32_t i = FindCommandName(code);
        if (i >= 0) {
            std::string name = Msg(gCommandNameTable[i].message);
            // Only the part after the first ": " is shown, which drops a prefix from the name; a
            // name without one is shown whole.
            size_t colon = name.find(": ");
            texts[k] = colon == std::string::npos ? name : name.substr(colon + 2);
        } else {
            char buf[16];
            std::snprintf(buf, sizeof buf, "0x%08x", code);
            texts[k] = buf;
        }
        longest = std::max(longest, texts[k].size());
        textBytes += texts[k].size() + 1;
    }
    // The menu's block, a copy of the history and the texts lie in one engine
    // block, so that the menu reaches them through Ref32 fields.
    const size_t size = kHistoryMenuBlockSize + sizeof(T_COMMANDHISTORY) + textBytes;
    auto* block = static_cast<uint8_t*>(AllocMemory(int32_t(size)));
    if (!block) return 0;
    auto* copy = block + kHistoryMenuBlockSize;
    std::memcpy(copy, history, sizeof(T_COMMANDHISTORY));
    char* text = reinterpret_cast<char*>(copy + sizeof(T_COMMANDHISTORY));
    // Six pixels per character plus five characters of margin, and at least 80: a longest text of
    // 20 characters gives 150.
    StoreI16(block, HISTMENU_WIDTH, int16_t(std::max<size_t>(80, 6 * (longest + 5))));
    for (int32_t k = 0; k < kHistoryMenuEntries; ++k) {
        std::memcpy(text, texts[k].c_str(), texts[k].size() + 1);
        StoreU32(block, size_t(HISTMENU_TEXTS + 4 * k), RefOf(text));
        text += texts[k].size() + 1;
    }
    StoreU32(block, HISTMENU_HISTORY, RefOf(copy));
    // Saved around the menu and put back afterwards, so that the caller's dialogue data is current
    // again before the block is freed.
    void* kept = gDialogueData;
    SetDialogueData(block, 0, kHistoryMenuBlockSize);
    uint32_t r = uint32_t(RunDialogueAtMouse("MENU_HISTORY"));
    gDialogueData = kept;
    FreeMemory(block);
    // Translates the menu's answer into the command: 0x4D000002 returns the code of entry 2, read
    // from the caller's history because the copy is already freed. Other answers pass through
    // unchanged, with -1 arriving as 0xFFFFFFFF.
    if (r >= kModeCodeFamily && r < kModeCodeFamily + kHistoryMenuEntries) return history->codes[r - kModeCodeFamily];
    return r;
}
