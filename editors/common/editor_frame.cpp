/*
 * Holds what the editors share around their command tables: whether a command can be served, how a
 * row's button light and pointer wait are handled, and how menus, icons and lights are set. A code
 * is looked up among the forwarded functions, the editor's own rows and the device library's
 * fallback, in that order. The waiting routines read the mouse and keyboard state through global
 * pointers that may be null, and pump messages between looks so that state can change.
 */
#include "editors/common/editor_frame.h"

#include <cassert>
#include <cstdio>

#include "engine/core/bytes.h"
#include "engine/core/device_library.h"
#include "engine/core/display_device.h"
#include "engine/core/events.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/resources.h"
#include "engine/run/beholder.h"
#include "engine/run/display.h"
#include "engine/shell_services.h"

void (*gShapeEditorRefresh)(bool shapeChanged);

// Exactly as many ones as menu bytes are needed: an entry left out of the list would become zero.
const uint8_t gAllEditorMenusEnabled[kEditorMenuStateSize] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                                              1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

namespace {

// The first name is the command, the second the editor.
constexpr const char* kNotAvailableFormat = "\"%s\" is not available in this version of the %s.";
constexpr int32_t kNotAvailableTextSize = 200;
// A wait for the pointer buttons ends after this many rounds of the message pump.
constexpr int32_t kReleaseWaitRounds = 100000;

struct T_FORWARD {
    uint32_t command;
    uint32_t functionCode;
};
// Searched from the top, so the first pair with a given command wins.
constexpr T_FORWARD kForwards[] = {
    {COMMONCMD_PRINT_SETUP, FUNC_PRINT_SETUP},
    {COMMONCMD_PRINT, FUNC_PRINT},
    {COMMONCMD_FILE_OPERATIONS, FUNC_FILE_OPERATIONS},
    {COMMONCMD_SET_PASSWORD, FUNC_SET_PASSWORD},
    {COMMONCMD_OPEN_PALETTE, FUNC_OPEN_PALETTE},
    {COMMONCMD_OPEN_MESSAGES, FUNC_OPEN_MESSAGES},
    {COMMONCMD_OPEN_APPLICATION, FUNC_OPEN_APPLICATION},
    {COMMONCMD_SAVE_PALETTE_AS, FUNC_SAVE_PALETTE_AS},
    {COMMONCMD_SAVE_MESSAGES_AS, FUNC_SAVE_MESSAGES_AS},
    {COMMONCMD_SAVE_FONT, FUNC_SAVE_FONT},
    {COMMONCMD_SAVE_PREFERENCES_AS, FUNC_SAVE_PREFERENCES_AS},
    {COMMONCMD_CLEAR_PALETTE, FUNC_CLEAR_PALETTE},
    {COMMONCMD_CLEAR_MESSAGES, FUNC_CLEAR_MESSAGES},
    {COMMONCMD_CLEAR_APPLICATIONS, FUNC_CLEAR_APPLICATIONS},
    {COMMONCMD_EDIT_WORLD_SCRIPT, FUNC_EDIT_WORLD_SCRIPT},
    {COMMONCMD_EDIT_PALETTE_SCRIPT, FUNC_EDIT_PALETTE_SCRIPT},
    {COMMONCMD_EDIT_MESSAGES_SCRIPT, FUNC_EDIT_MESSAGES_SCRIPT},
    {COMMONCMD_EDIT_CONFIGURATION_SCRIPT, FUNC_EDIT_CONFIGURATION_SCRIPT},
    {COMMONCMD_EDIT_PREFERENCES_SCRIPT, FUNC_EDIT_PREFERENCES_SCRIPT},
    {COMMONCMD_DEVICE_SETUP, FUNC_DEVICE_SETUP},
    {COMMONCMD_PROPORTIONAL_SETUP, FUNC_PROPORTIONAL_SETUP},
    {COMMONCMD_RESET_PROPORTIONAL, FUNC_RESET_PROPORTIONAL},
    {COMMONCMD_FUNCTION_108, FUNC_DO_NOTHING},
    {COMMONCMD_ABOUT, FUNC_ABOUT},
};

}  // namespace

// The -1 for a command that is not forwarded lets callers test for n >= 0 before they use the
// result as a function number.
int32_t ForwardedFunctionCode(uint32_t command) {
    for (const T_FORWARD& f : kForwards)
        if (f.command == command) return int32_t(f.functionCode);
    return -1;
}

// ---- command rows ----------------------------------------------------------------------------------

const T_COMMANDROW* FindCommandRow(std::span<const T_COMMANDROW> rows, uint32_t code) {
    // The result points into the caller's rows and lives no longer than they do.
    for (const T_COMMANDROW& row : rows)
        if (row.code == code) return &row;
    return nullptr;
}

const T_COMMANDENTRY* FindCommandEntry(std::span<const T_COMMANDENTRY> rows, uint32_t code) {
    for (const T_COMMANDENTRY& row : rows)
        if (row.code == code) return &row;
    return nullptr;
}

const char* CommandRowName(std::span<const T_COMMANDROW> rows, uint32_t code) {
    const T_COMMANDROW* row = FindCommandRow(rows, code);
    return row ? row->name : nullptr;
}

// The cell can hold an empty placeholder as well as null, and neither counts as a served fallback.
bool CommandFallbackServes() { return gCommandFallback != nullptr && !IsEmptyCallback(gCommandFallback); }

// A library that fills the command fallback may say which codes it serves:
// it publishes the information kFallbackInfoName, whose function, asked
// kFallbackServes with a pointer to a code, answers non-null for a code it
// serves (devices/fw_funcs.cpp).
namespace {
constexpr const char* kFallbackInfoName = "FWFUNCS";
constexpr uint32_t kFallbackServes = 1;
// The code the fallback receives for the Export VRML command (function code 0xE000).
constexpr uint32_t kExportVrmlFallbackCode = 0x4600E000u;
}  // namespace

bool CommandFallbackServes(uint32_t code) {
    if (!CommandFallbackServes()) return false;
    // A library that tells which codes it serves is asked; one that does not
    // is taken to serve them all.
    const T_LIBRARYINFO* info = FindLibraryInfo(kFallbackInfoName);
    if (!info || !info->function) return true;
    // The library gets the address of this call's own parameter, which is gone once the function
    // returns.
    return info->function(kFallbackServes, &code) != nullptr;
}

bool ExportVrmlServed() { return CommandFallbackServes(kExportVrmlFallbackCode); }

// The range test must come first, since n indexes the table; -1 from ForwardedFunctionCode
// therefore answers false.
bool FunctionActs(int32_t n) { return n >= 0 && n < kFunctionCount && gFunctionTable[n] != &DoNothing; }

bool CommandAvailable(std::span<const T_COMMANDENTRY> rows, uint32_t code, void (*notAvailable)()) {
    // Codes of the function family are accepted without a look at gFunctionTable, even where their
    // entry does nothing.
    if ((code & kCodeFamilyMask) == kFunctionCodeFamily) return true;
    // A shared command whose function the program leaves empty does nothing.
    if (const int32_t n = ForwardedFunctionCode(code); n >= 0 && !FunctionActs(n)) return false;
    // The editor's notAvailable handler marks a row as unserved. A row that is found settles the
    // answer, so a marked one is not offered to the fallback.
    if (const T_COMMANDENTRY* row = FindCommandEntry(rows, code)) return row->handler != notAvailable;
    return CommandFallbackServes(code);
}

void ShowNotAvailable(const char* editor, const char* command) {
    char text[kNotAvailableTextSize];
    // Names too long for the buffer are cut, and the text still ends in a zero.
    std::snprintf(text, sizeof text, kNotAvailableFormat, command ? command : "This command", editor);
    AlertBox(text, ALERT_INFO, ALERT_BUTTONS_OK);
}

// ---- running a row ---------------------------------------------------------------------------------

namespace editor_frame_detail {

void LightRowOn(const T_COMMANDRUN& run, const T_COMMANDENTRY& row, uint32_t code) {
    // The history takes the code even when the row's flag keeps its button dark.
    PushCommandHistory(code, run.history);
    if (!(row.flags & CMDF_NO_BUTTON_LIGHT)) run.light(code, true);
}

void WaitAfterRow(const T_COMMANDENTRY& row, int32_t& guardUntil, bool pressed) {
    if (row.flags & CMDF_WAIT_RELEASE) {
        // Only a pointer press can come again for the same choice; a key or
        // a menu pick is the user's own next command.
        pressed = pressed || PointerButtonsDown();
        // The buttons are sampled and the guard time is set before the wait, because afterwards
        // they are normally up. Time spent holding the button therefore counts against the guard:
        // a press at clock 5000 gives 5000 + kRepeatGuardCounts however late the release comes.
        guardUntil = pressed ? TimingClock() + kRepeatGuardCounts : 0;
        WaitForPointerRelease();
    } else {
        guardUntil = 0;
    }
}

}  // namespace editor_frame_detail

// ---- the devices' state ----------------------------------------------------------------------------

int32_t TimingClock() { return gTimingDeviceStatus ? gTimingDeviceStatus->milliseconds : 0; }

bool PointerButtonsDown() { return gMouseState && (gMouseState->buttons & POINTER_BUTTONS); }

bool HeldInputDown() { return gKeyboardState && (gKeyboardState->heldFlags & KBHELD_INPUT); }

// Ends on release, when the pump answers 0, or at the round limit, so a release that never arrives
// cannot hang the editor.
void WaitForPointerRelease() {
    for (int32_t round = 0; PointerButtonsDown() && round < kReleaseWaitRounds; ++round)
        if (PumpMessages() == 0) break;
}

// ---- a command's wait for a press ----------------------------------------------------------------

namespace {

uint16_t ButtonsDown(uint16_t buttons) { return gMouseState ? uint16_t(gMouseState->buttons & buttons) : 0; }

// Escape's held bit, taken when set.
bool EscapePressed() {
    if (!gKeyboardState || !gKeyboardState->keyStates) return false;
    uint8_t& key = gKeyboardState->keyStates[kEscapeKeyEntry];
    if (!(key & KEYSTATE_DOWN)) return false;
    // Clearing the bit makes one press count once; otherwise the next look would find the same
    // Escape again.
    key &= uint8_t(~KEYSTATE_DOWN);
    return true;
}

}  // namespace

// Pressed leaves the button down for the caller to follow. Cancelled covers the second button,
// Escape, a waiting command and a false answer from `look`; Ended means the mouse state is missing
// or WaitMessages gave up.
T_PRESSWAIT WaitForPointerPress(uint16_t buttons, bool afterRelease, bool (*look)(void*), void* lookData) {
    assert(buttons != 0);
    if (!gMouseState) return T_PRESSWAIT::Ended;
    // A button still held from choosing the command would otherwise count at once as the press
    // being waited for.
    if (afterRelease)
        while (ButtonsDown(buttons))
            if (!WaitMessages()) return T_PRESSWAIT::Ended;
    for (;;) {
        if (!gMouseState) return T_PRESSWAIT::Ended;
        // Tested before the second button, so a caller that includes that button in `buttons` gets
        // Pressed for it and not Cancelled.
        if (ButtonsDown(buttons)) return T_PRESSWAIT::Pressed;
        if (ButtonsDown(POINTER_BUTTON_SECOND)) {
            // Waits for the release so that the cancelling press is not still down when the caller
            // goes on.
            while (ButtonsDown(POINTER_BUTTON_SECOND))
                if (!WaitMessages()) return T_PRESSWAIT::Ended;
            return T_PRESSWAIT::Cancelled;
        }
        if (EscapePressed() || CommandWaiting()) return T_PRESSWAIT::Cancelled;
        // `look` runs once a round, after the input tests and before the wait for messages.
        if (look && !look(lookData)) return T_PRESSWAIT::Cancelled;
        if (!WaitMessages()) return T_PRESSWAIT::Ended;
    }
}

// ---- lights ----------------------------------------------------------------------------------------

bool SetCommandLight(std::initializer_list<T_LIGHTRANGE> ranges, uint32_t code, bool on) {
    // Where ranges overlap, the first that holds the code gets the light; false means none holds
    // it.
    for (const T_LIGHTRANGE& r : ranges) {
        if (code < r.base || code >= r.base + r.span) continue;
        const uint32_t n = code - r.base;
        // One bit per code, lowest bit first: with base 0x100, code 0x10B gives n = 11, so byte 1
        // and mask 0x08.
        const uint8_t mask = uint8_t(1u << (n & 7));
        uint8_t& byte = r.bitmap[n >> 3];
        if (on) byte |= mask;
        else byte &= uint8_t(~mask);
        return true;
    }
    return false;
}

// ---- the icon --------------------------------------------------------------------------------------

uint8_t* BuildEditorIconSet(uint8_t* entry, const uint32_t (&codes)[4]) {
    // `entry` must have room for kEditorIconEntrySize bytes. The result points past the entry's
    // head, at the icon set itself.
    StoreI16(entry, CFGENTRY_TYPE, CFG_ICON_SET);
    StoreI16(entry, CFGENTRY_LENGTH, int16_t(kEditorIconEntrySize));
    uint8_t* set = entry + kConfigEntryHead;
    StoreU16(set, ICONSET_COUNT, 1);
    // The set's only record takes the four codes as 32-bit values, 4 bytes apart from ICON_CODES.
    for (int32_t b = 0; b < 4; ++b) StoreU32(set + ICONSET_RECORDS, size_t(ICON_CODES + 4 * b), codes[b]);
    return set;
}

// Takes the start of the entry, as BuildEditorIconSet does, and not the set pointer that function
// returns.
void PlaceEditorIcon(uint8_t* entry, int16_t x, int16_t y, uint16_t width, uint16_t height) {
    uint8_t* icon = entry + kConfigEntryHead + ICONSET_RECORDS;
    StoreI16(icon, ICON_X, x);
    StoreI16(icon, ICON_Y, y);
    StoreU16(icon, ICON_WIDTH, width);
    StoreU16(icon, ICON_HEIGHT, height);
}

// ---- the tick --------------------------------------------------------------------------------------

int32_t RefuseProtectedWorld() {
    ClearAllScreens();
    PresentFrame();
    // This clear has to follow PresentFrame; before it, it would only repeat the first one.
    if (const T_SCREENDESC* s = CurrentScreen(); s && (s->flags & SCREEN_CLEAR_TWICE)) ClearAllScreens();
    AlertBox(Msg(MSG_WORLD_NOT_EDITABLE), ALERT_ERROR, ALERT_BUTTONS_OK);
    // The caller receives the mode to go on in, not a success flag.
    return MODE_BEHOLDER;
}

// ---- menus -----------------------------------------------------------------------------------------

void OpenEditorMenus(std::initializer_list<const char*> names) {
    // Redrawing is held off while the dialogues open one after another. It is set to 1 afterwards
    // whatever it was before, so a caller that had it off must turn it off again.
    gDialogueRedraw = 0;
    for (const char* name : names) RunDialogue(name);
    gDialogueRedraw = 1;
}

void CloseEditorMenus(std::initializer_list<const char*> names) {
    gDialogueRedraw = 0;
    for (const char* name : names) CloseDialogueByName(name);
    gDialogueRedraw = 1;
}

void RefreshEditorStatus(uint8_t* block, int32_t before, int32_t after) {
    // The refresh is a poll, which would take a command the user chose
    // meanwhile as its answer and drop it: that command stays for the
    // editor's next tick instead, whose own poll shows the status.
    if (CommandWaiting()) return;
    // The scope is a named object so that it lasts until after the RunDialogue call; an unnamed
    // one would end on this line.
    DialogueDataScope scope(block, before, after);
    RunDialogue(nullptr);
}
