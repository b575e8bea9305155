/*
 * Runs the keyboard editor as a mode of the program, one pass per tick. The first tick enters the
 * mode; each tick then turns a dialogue's answer or polled input into events and drains them into
 * the dispatcher, which runs a table row or opens the key edit. Handlers don't return a mode: they
 * leave it in gKeysExitCode, which the tick returns. The working copy of one key table is shared
 * by all of this, so changing the page, leaving and several commands commit it first.
 */
#include "editors/keyboard/keyboard_editor.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <thread>

#include "editors/common/editor_frame.h"
#include "editors/common/editor_system_colours.h"
#include "editors/keyboard/keyboard_codes.h"
#include "editors/keyboard/keyboard_mode_state.h"
#include "editors/keyboard/keyboard_picture.h"
#include "editors/keyboard/keyboard_tables.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/display_device.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/pointer.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/manager.h"
#include "engine/dialogue/resources.h"
#include "engine/run/beholder.h"
#include "engine/run/display.h"
#include "engine/shell_services.h"
#include "engine/storage/chunk_file.h"

int16_t gKeysTableNumber;
uint32_t gKeysWorkTable[kKeyTableSize];
uint32_t gKeysEditorPage;
uint16_t gKeysEditorFilter = kDefaultKeysFilter;
uint8_t gKeysChanged;
int32_t gKeysExitCode = MODE_STAY;
uint32_t gCurrentKeysCommand;
uint8_t gKeyboardEditorRunning;
uint8_t gKeysScriptMode;
uint8_t gKeysStatus[kKeysStatusSize];

namespace {

constexpr int32_t kKeyboardMode = 0x4D000005;
constexpr int32_t kLayoutMode = 0x4D000004;
constexpr int32_t kResourceMode = 0x4D000007;
constexpr uint32_t kNoCode = 0xFFFFFFFFu;
constexpr int16_t kKeysSystemColour = SETTINGS_KEYS_CLEAR;  // the editor's colour among the system colours
constexpr const char* kMainMenu = "MENU_K_MAIN";
constexpr uint32_t FUNC_NEW_WORLD = 326;
constexpr uint32_t FUNC_EXIT_PROGRAM = 62;

// The pages: command, table, the command-name rows its pick list offers.
struct T_KEYSPAGE {
    uint32_t code;
    int16_t table;
    uint32_t names;
};
// The command codes don't run in table order (table 4 has 0x4D00D006, table 3 has 0x4D00D007, and
// other commands lie between them), so code and table are matched by searching these rows and not
// by subtraction. Each table has one row.
constexpr T_KEYSPAGE kPages[kKeyTables] = {
    {KEYSCMD_PAGE_0, 0, 0x002}, {KEYSCMD_PAGE_1, 1, 0x004}, {KEYSCMD_PAGE_2, 2, 0x008}, {KEYSCMD_PAGE_3, 3, 0x010},
    {KEYSCMD_PAGE_4, 4, 0x100}, {KEYSCMD_PAGE_5, 5, 0x020}, {KEYSCMD_PAGE_6, 6, 0x080}, {KEYSCMD_PAGE_7, 7, 0x040},
};
constexpr int32_t kFirstPage = 0;

// Storage for the icon set that gIconSet points to while the editor runs, so it has to outlive
// each call; leaving the mode clears the pointer.
uint8_t gKeysIconEntry[kEditorIconEntrySize];
// A press on the picture picks the key under the pointer.
constexpr uint32_t kIconCodes[4] = {0, KEYSCMD_PICK_AT_POINTER, 0, 0};
T_COMMANDHISTORY gKeysCommandHistory = {{KEYSCMD_PAGE_0, KEYSCMD_PAGE_1, KEYSCMD_COMMIT, KEYSCMD_STORE_IN_PREFERENCES,
                                         COMMONCMD_DISCARD_CHANGES},
                                        {}};
uint32_t gLastKeysCommand;
int32_t gKeysRepeatGuardTime;
uint8_t gKeysDispatchDepth;
bool gKeysTickFoundNothing;

// The editor's menus carry no lights for the command being run.
void NoLight(uint32_t, bool) {}
const T_COMMANDRUN kRun = {&gKeysCommandHistory, NoLight, nullptr, nullptr};

// The indices are masked into the ring, which needs kEventRingSize to be a power of two. A next
// slot with code 0 counts as nothing pending even when the indices differ.
bool EventPending() {
    const T_EVENT& e = gEventRing[gEventReadIndex & (kEventRingSize - 1)];
    return gEventReadIndex != gEventWriteIndex && e.code != 0;
}

// Lays one icon over the whole screen, so a press anywhere posts a code from kIconCodes. The size
// is kept at 1 or more in each direction.
void PlaceIcon() {
    gIconSet = BuildEditorIconSet(gKeysIconEntry, kIconCodes);
    gIconSetNumber = -1;
    PlaceEditorIcon(gKeysIconEntry, 0, 0, uint16_t(std::max(CurrentScreenWidth(), 1)),
                    uint16_t(std::max(CurrentScreenHeight(), 1)));
}

void Redraw() {
    DrawKeyTable();
    PresentFrame();
    PlaceIcon();
}

// The commit must come before the table number changes: until then the working copy still holds
// the old page's keys, and loading the new table overwrites it.
void ShowPage(const T_KEYSPAGE& page) {
    CommitKeyTable();
    gKeysTableNumber = page.table;
    LoadKeyTable(page.table);
    Redraw();
    gKeysEditorPage = page.names;
}

// The icon over the picture posts its code at every poll while the button
// is held: one press picks once, and the next pick waits for the release.
bool gPickServed;
constexpr uint16_t kPointerButtons = 0x0003;

// The key under the pointer becomes a key pick.
void PickAtPointer() {
    if (gPickServed) return;
    // Set before the box is looked up, so a press that misses every key is used up too: sliding
    // onto a key with the button still held picks nothing.
    gPickServed = true;
    const int32_t x = gMouseState ? gMouseState->x : -1, y = gMouseState ? gMouseState->y : -1;
    const int32_t box = KeyBoxAt(x, y);
    if (box >= 0) DispatchKeysCommand(KeyPickCode(box));
}

// ---- the handlers -----------------------------------------------------------------------------------

void KeysCmd_Page() {
    // One handler serves all eight page rows, so it reads the running command to learn which page
    // was asked for.
    if (const int32_t t = KeysPageTable(gCurrentKeysCommand); t >= 0)
        for (const T_KEYSPAGE& p : kPages)
            if (p.table == t) ShowPage(p);
}

template <uint32_t N>
void CommitThenFunction() {
    // Commits first so that the function finds the edited keys in the configuration and not only
    // in the working copy. The exit code is set last and so replaces one set during the call; the
    // tick then returns this mode's own number instead of MODE_STAY.
    CommitKeyTable();
    DispatchFunctionCode(kFunctionCodeFamily + N);
    gKeysExitCode = kKeyboardMode;
}

void KeysCmd_CommitAndExit() {
    CommitKeyTable();
    DispatchFunctionCode(kFunctionCodeFamily + FUNC_EXIT_PROGRAM);
}

void KeysCmd_SystemColours() {
    EditSystemColours(kEditorSystemColoursDialogue, kKeysSystemColour);
    Redraw();
}

void KeysCmd_Filter() {
    const uint16_t bit = gCurrentKeysCommand == KEYSCMD_FILTER_PLAIN   ? KEYFILTER_PLAIN
                         : gCurrentKeysCommand == KEYSCMD_FILTER_SHIFT ? KEYFILTER_SHIFT
                                                                       : KEYFILTER_CTRL;
    // Each command flips one bank's bit and leaves the others: from the default 0x000F, Shift
    // gives 0x000D, and Shift again gives 0x000F.
    gKeysEditorFilter ^= bit;
    Redraw();
}

void KeysCmd_Discard() {
    DiscardKeyChanges();
    PlaceIcon();
}

// ---- the table -------------------------------------------------------------------------------------------

constexpr uint16_t W = CMDF_WAIT_RELEASE;

// The array size is fixed by kKeysCommandCount, so a new row needs that count raised as well. The
// filter rows carry the wait-for-release flag because they toggle: a repeat from a held button
// would undo the change.
constexpr T_COMMANDROW kRows[kKeysCommandCount] = {
    {COMMONCMD_EDIT_PALETTE_SCRIPT, FunctionCommand<FUNC_EDIT_PALETTE_SCRIPT>, 0, "edit palette script"},
    {COMMONCMD_EDIT_MESSAGES_SCRIPT, FunctionCommand<FUNC_EDIT_MESSAGES_SCRIPT>, 0, "edit messages script"},
    {COMMONCMD_EDIT_CONFIGURATION_SCRIPT, CommitThenFunction<FUNC_EDIT_CONFIGURATION_SCRIPT>, 0,
     "edit configuration script"},
    {COMMONCMD_EDIT_PREFERENCES_SCRIPT, CommitThenFunction<FUNC_EDIT_PREFERENCES_SCRIPT>, 0, "edit preferences script"},
    {COMMONCMD_SYSTEM_COLOURS, KeysCmd_SystemColours, 0, "System Colors..."},
    {COMMONCMD_BEHOLDER, ExitToMode<gKeysExitCode, MODE_BEHOLDER>, 0, "switch to the viewer"},
    {COMMONCMD_WORLD_EDITOR, ExitToMode<gKeysExitCode, MODE_WORLD_EDITOR>, 0, "World Editor"},
    {COMMONCMD_SHAPE_EDITOR, ExitToMode<gKeysExitCode, MODE_SHAPE_EDITOR>, 0, "Shape Editor"},
    {COMMONCMD_IMAGE_EDITOR, ExitToMode<gKeysExitCode, MODE_IMAGE_EDITOR>, 0, "Image Editor"},
    {COMMONCMD_LAYOUT_EDITOR, ExitToMode<gKeysExitCode, kLayoutMode>, 0, "Layout Editor"},
    {COMMONCMD_RESOURCE_EDITOR, ExitToMode<gKeysExitCode, kResourceMode>, 0, "Resource Editor"},
    {COMMONCMD_SOUND_EDITOR, ExitToMode<gKeysExitCode, MODE_SOUND_EDITOR>, 0, "Sound Editor"},
    {COMMONCMD_BROWSER_VIEW, ExitToMode<gKeysExitCode, MODE_BROWSER>, 0, "browser-style viewing"},
    {COMMONCMD_EXIT, ExitToMode<gKeysExitCode, MODE_QUIT>, 0, "Exit"},
    {COMMONCMD_ABOUT, FunctionCommand<FUNC_ABOUT>, 0, "About"},
    {COMMONCMD_OPEN, CommitThenFunction<FUNC_OPEN_WORLD>, 0, "Open..."},
    {COMMONCMD_SAVE_AS, FunctionCommand<FUNC_SAVE_WORLD_AS>, 0, "Save As..."},
    {COMMONCMD_NEW, CommitThenFunction<FUNC_NEW_WORLD>, 0, "New"},
    {COMMONCMD_SAVE_PREFERENCES_AS, FunctionCommand<FUNC_SAVE_PREFERENCES_AS>, 0, "Save Preferences As..."},
    {COMMONCMD_DISCARD_CHANGES, KeysCmd_Discard, 0, "Discard Changes"},
    {COMMONCMD_FUNCTION_108, FunctionCommand<FUNC_DO_NOTHING>, 0, "Do Nothing"},
    {COMMONCMD_PRINT_SETUP, FunctionCommand<FUNC_PRINT_SETUP>, 0, "Print Setup..."},
    {COMMONCMD_PRINT, FunctionCommand<FUNC_PRINT>, 0, "Print"},
    {COMMONCMD_FILE_OPERATIONS, FunctionCommand<FUNC_FILE_OPERATIONS>, 0, "File Operations"},
    {COMMONCMD_SET_PASSWORD, FunctionCommand<FUNC_SET_PASSWORD>, 0, "Set Password..."},
    {KEYSCMD_PAGE_0, KeysCmd_Page, 0, "Viewer Keys"},
    {KEYSCMD_PAGE_1, KeysCmd_Page, 0, "World Editor Keys"},
    {KEYSCMD_PAGE_2, KeysCmd_Page, 0, "Shape Editor Keys"},
    {KEYSCMD_PAGE_3, KeysCmd_Page, 0, "Layout Editor Keys"},
    {KEYSCMD_PAGE_5, KeysCmd_Page, 0, "Image Editor Keys"},
    {KEYSCMD_PAGE_4, KeysCmd_Page, 0, "Keyboard Editor Keys"},
    {KEYSCMD_PAGE_7, KeysCmd_Page, 0, "Sound Editor Keys"},
    {KEYSCMD_PAGE_6, KeysCmd_Page, 0, "Spare Keys"},
    {KEYSCMD_COMMIT, CommitKeyTable, 0, "commit"},
    {KEYSCMD_STORE_IN_PREFERENCES, StoreKeyTableInPreferences, 0, "Store in Preferences"},
    {KEYSCMD_COMMIT_AND_EXIT, KeysCmd_CommitAndExit, 0, "commit and exit"},
    {KEYSCMD_FILTER_PLAIN, KeysCmd_Filter, W, "Show Key Bindings"},
    {KEYSCMD_FILTER_SHIFT, KeysCmd_Filter, W, "Show Shift Bindings"},
    {KEYSCMD_FILTER_CTRL, KeysCmd_Filter, W, "Show Ctrl Bindings"},
};

constexpr std::array<T_COMMANDENTRY, kKeysCommandCount> kTable = CommandEntries(kRows);

void NotAvailable() { ShowNotAvailable(kKeyboardEditorName, KeysCommandName(gCurrentKeysCommand)); }

}  // namespace

uint32_t KeysPageCommand(int32_t table) {
    for (const T_KEYSPAGE& p : kPages)
        if (p.table == table) return p.code;
    // 0 is no command, and the dispatcher ignores it.
    return 0;
}

int32_t KeysPageTable(uint32_t code) {
    for (const T_KEYSPAGE& p : kPages)
        if (p.code == code) return p.table;
    // Not 0, which is a valid table.
    return -1;
}

const T_COMMANDENTRY* FindKeysCommand(uint32_t code) { return FindCommandEntry(kTable, code); }

const char* KeysCommandName(uint32_t code) { return CommandRowName(kRows, code); }

bool KeysCommandAvailable(uint32_t code) {
    // This editor's own command has no row, so the table can't answer for it. It is offered all
    // the same, and dispatching it does nothing, as it lies above the key-pick range.
    if (code == COMMONCMD_KEYBOARD_EDITOR) return true;
    return CommandAvailable(kTable, code, NotAvailable);
}

void DispatchKeysCommand(uint32_t code) {
    if (code == 0 || code == kNoCode) return;
    // While the low 16 bits of the answer are not zero, the command is dropped, not kept for
    // later.
    if (ShowPendingMessage() & 0xFFFF) return;
    const T_COMMANDENTRY* row = FindKeysCommand(code);
    if (!row) {
        // Key picks leave here, before the repeat guard below; what keeps a held button from
        // picking again is gPickServed.
        if (code < kKeyPickLimit) EditKey(code);
        return;
    }
    // Only a repeat of the last command is held back until the guard time; a different command
    // runs at once.
    if (code == gLastKeysCommand && TimingClock() < gKeysRepeatGuardTime) return;
    gLastKeysCommand = code;
    // Handlers read gCurrentKeysCommand, and a handler may dispatch another command. Putting the
    // outer code back keeps it right for the rest of the outer handler.
    const uint32_t outer = gCurrentKeysCommand;
    gCurrentKeysCommand = code;
    RunCommandRow(kRun, *row, code, gKeysDispatchDepth, gKeysRepeatGuardTime);
    gCurrentKeysCommand = outer;
}

// ---- the mode ----------------------------------------------------------------------------------------

int32_t EnterKeyboardEditor() {
    // Refused before any state changes, so a later LeaveKeyboardEditor finds nothing running and
    // returns.
    if (!gLayoutBlock) return MODE_BEHOLDER;
    gEditorKind = EDITOR_KEYBOARD;
    gKeyboardEditorRunning = 1;
    gKeysExitCode = MODE_STAY;
    gKeysChanged = 0;
    RefreshEditorMenus(gAllEditorMenusEnabled);
    // Taken before ShowPage, whose first step is a commit, so the snapshots show the chunks as
    // they were on entry. gKeysChanged is already 0 by then, marking whatever the working copy
    // still holds as unchanged.
    TakeKeySnapshots();
    ShowPage(kPages[kFirstPage]);
    OpenEditorMenus({kMainMenu});
    return 0;
}

// Commits before the snapshots are freed and the running flag falls. A second call does nothing.
void LeaveKeyboardEditor() {
    if (!gKeyboardEditorRunning) return;
    CommitKeyTable();
    CloseEditorMenus({kMainMenu});
    gDialogueRedraw = 0;
    CloseAllDialogues();
    gDialogueRedraw = 1;
    ClearAllScreens();
    gIconSet = nullptr;
    gIconSetNumber = -1;
    FreeKeySnapshots();
    gKeyboardEditorRunning = 0;
    gEditorKind = EDITOR_NONE;
}

int32_t KeyboardEditorTick() {
    if (!gKeyboardEditorRunning) {
        const int32_t r = EnterKeyboardEditor();
        if (r != 0) return r;
    }
    // Reset at every pass, so an exit code lasts for one return value only: the caller has to act
    // on it, and one set between ticks is lost.
    gKeysExitCode = MODE_STAY;
    // Something else may have installed its own icon set since the last tick; without this,
    // presses on the picture would no longer post the pick.
    if (gIconSet != gKeysIconEntry + kConfigEntryHead) PlaceIcon();
    // The status bar's record: the page and the key under the pointer.
    StoreI16(gKeysStatus, KEYSSTAT_TABLE, gKeysTableNumber);
    StoreI16(gKeysStatus, KEYSSTAT_BOX, int16_t(gMouseState ? KeyBoxAt(gMouseState->x, gMouseState->y) : -1));
    const int32_t chosen = RunDialogue("");
    if (chosen >= 1) {
        // The answer replaces all events still queued and is then drained below like any other, so
        // menu choices and input share one path.
        gEventReadIndex = gEventWriteIndex;
        PostEvent(uint32_t(chosen), 0);
    } else {
        PollInput();
    }
    // Both button bits must be clear before another pick is allowed. This is checked before the
    // events are drained, so the pick code of a held button finds the flag still set.
    if (!gMouseState || !(gMouseState->buttons & kPointerButtons)) gPickServed = false;
    const bool pending = EventPending();
    gKeysTickFoundNothing = chosen < 1 && !pending;
    if (pending) {
        const uint32_t r = DrainEvents([](uint32_t code) -> int32_t {
            if (code == KEYSCMD_PICK_AT_POINTER) PickAtPointer();
            else DispatchKeysCommand(code);
            return 0;
        });
        // The handler above returns 0 for every code, so a result other than 0 comes from the
        // draining itself: 1 means quit, another value is taken as the mode to go to. An exit code
        // set by a command takes precedence.
        if (r != 0 && gKeysExitCode == MODE_STAY) gKeysExitCode = r == 1 ? MODE_QUIT : int32_t(r);
        // What the commands and key edits drew is shown.
        if (gKeyboardEditorRunning && gKeysExitCode == MODE_STAY) PresentFrame();
    }
    // Whatever is still unread is dropped, so no event carries over to the next tick.
    gEventReadIndex = gEventWriteIndex;
    // When the editor is leaving, the flag stays set and nothing is drawn.
    if (gScreenCleared && gKeysExitCode == MODE_STAY) {
        gScreenCleared = 0;
        Redraw();
    }
    std::this_thread::yield();
    return gKeysExitCode;
}

// True only if the last tick had neither a dialogue answer nor an event and the editor is staying,
// so waiting delays no work already begun.
bool KeyboardEditorWaits() { return gKeysTickFoundNothing && gKeyboardEditorRunning && gKeysExitCode == MODE_STAY; }

void RedrawKeyboardEditor() {
    if (gKeyboardEditorRunning) Redraw();
}
