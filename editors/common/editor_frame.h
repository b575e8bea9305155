// The frame every editor's mode stands on: its command rows and the run of
// one row (history, button light, repeat guard, the wait for the pointer
// buttons' release), the lights of its menu area, its icon over the view, its
// in-world menus and their status refresh, the answer of a command that is
// not available, and the helpers of the dialogue loops its
// commands run. Each editor keeps its own state (its mode's header names
// it); the frame works on what the editor hands it.
//
// An editor's menu area is the data block of its in-world menus: the bytes
// in front of the block hold the lit bits of the shared commands
// (common_commands.h) and the editor kind, the block itself the lit bits of
// the editor's own commands and its status fields:
//
//   -9  uint8[8]  lit bits of the shared commands 0x4D020000 + n (n < 64)
//   -1  uint8     the editor kind (EDITOR_)
//    0  ...       the editor's own lights and fields
// A lit bit n of a bitmap is bit (n & 7) of byte (n >> 3).
//
// docs/editors.md says how an editor is added on this frame.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

#include "editors/common/common_commands.h"
#include "engine/core/config.h"
#include "engine/core/events.h"

// ---- the menu area -----------------------------------------------------------------------------
enum : int32_t {
    EDMENU_COMMON_LIGHTS = -9,
    EDMENU_EDITOR_KIND = -1,
    kEditorMenuBefore = 9,  // bytes in front of the block
    kCommonLightBytes = 8,
};

// ---- command rows ------------------------------------------------------------------------------
// A row of an editor's command table with the command's name as the menus show
// it (the name of the "not available" answer). The engine's T_COMMANDENTRY is
// the same row without the name.
struct T_COMMANDROW {
    uint32_t code;
    void (*handler)();  // no arguments; the command's code is the editor's current command
    uint16_t flags;     // CMDF_ (engine/core/events.h)
    const char* name;
};

// The engine's rows of a named table, in its order.
template <std::size_t N>
constexpr std::array<T_COMMANDENTRY, N> CommandEntries(const T_COMMANDROW (&rows)[N]);

// The row of a code, or null. The table is searched from its first row.
const T_COMMANDROW* FindCommandRow(std::span<const T_COMMANDROW> rows, uint32_t code);
const T_COMMANDENTRY* FindCommandEntry(std::span<const T_COMMANDENTRY> rows, uint32_t code);
// The name of a code's row, or null for a code no row holds.
const char* CommandRowName(std::span<const T_COMMANDROW> rows, uint32_t code);
// Whether a library filled the command fallback cell (cell 78), which serves
// the codes no row holds.
bool CommandFallbackServes();
// Whether it serves `code`: the library that filled it says so, when it
// tells which codes it serves (devices/fw_funcs.cpp).
bool CommandFallbackServes(uint32_t code);
// Whether a library serves the Export VRML command behind function code 0xE000.
bool ExportVrmlServed();
// Whether function n (0 to kFunctionCount - 1) has work behind it: a handler
// other than the empty one.
bool FunctionActs(int32_t n);
// Whether a code does something now: a function code; not a shared command
// whose function is empty (ForwardedFunctionCode); a row whose handler
// is not `notAvailable`; a code no row holds when the fallback serves it.
bool CommandAvailable(std::span<const T_COMMANDENTRY> rows, uint32_t code, void (*notAvailable)());

// The "not available" answer of a command that cannot act: an alert
// (information, OK) that names the command ("This command" for a null name)
// and the editor ("world editor", "shape editor"); nothing changes.
void ShowNotAvailable(const char* editor, const char* command);

// A row that runs function code N of the engine's function table.
template <uint32_t N>
void FunctionCommand() {
    DispatchFunctionCode(kFunctionCodeFamily + N);
}
// A row that leaves the editor: the editor's exit code takes the mode code.
template <int32_t& ExitCode, int32_t Mode>
void ExitToMode() {
    ExitCode = Mode;
}

// ---- running a row -----------------------------------------------------------------------------
// What an editor's dispatcher hands the run of a row: its command history and
// the light of a command's button (lit or dark; the editor redraws it).
struct T_COMMANDRUN {
    T_COMMANDHISTORY* history;
    void (*light)(uint32_t code, bool on);
    // Asked before the handler, one level deep: false skips the handler (the
    // editor's own repeat check, which dims what it lit). Null: always run.
    bool (*before)(uint32_t code);
    // Called right after the handler (null: nothing).
    void (*after)(uint32_t code);
};
constexpr int32_t kRepeatGuardCounts = 250;  // timing counts a repeat of a waited-for command is swallowed

// One run of a found row at nesting `depth` (0 between commands): at the
// outermost level the code joins the history and, unless the row has
// CMDF_NO_BUTTON_LIGHT, its button lights; the handler runs one level
// deeper; with CMDF_WAIT_RELEASE the run waits until the pointer buttons
// are up and, when a pointer button was down as the handler began or ended
// (the press that chose the command may be delivered again), `guardUntil`
// becomes the clock plus kRepeatGuardCounts; otherwise (a key, a menu pick,
// a row without the flag) it becomes 0, so that a second press runs again.
// Back at the outermost level the button goes dark.
template <typename Depth>
void RunCommandRow(const T_COMMANDRUN& run, const T_COMMANDENTRY& row, uint32_t code, Depth& depth,
                   int32_t& guardUntil);
// The editor's command-history menu: the chosen code is noted as the last
// event and dispatched one level up, so that it runs (lights, joins the
// history) as a top-level command.
template <typename Depth>
void RepeatFromHistory(T_COMMANDHISTORY* history, Depth& depth, int32_t (*dispatch)(uint32_t));

// ---- the devices' state the dispatchers read --------------------------------------------------
// The timing device's clock (0 without one).
int32_t TimingClock();
// Whether the main or the second pointer button is down (false without a pointer).
bool PointerButtonsDown();
// Whether the held-input key is down (a command that asks to repeat runs again).
bool HeldInputDown();
// Waits until the pointer buttons are up, the input polled meanwhile, so that
// one press acts once; a quit request ends the wait.
void WaitForPointerRelease();

// ---- a command's wait for a press ------------------------------------------------------------
// How a wait for a press of the pointer ended.
enum class T_PRESSWAIT : uint8_t {
    Pressed,    // a button waited for is down
    Cancelled,  // Escape, the second button, a command chosen meanwhile, or the wait's own look
    Ended,      // the program is closing (or there is no pointer)
};
// Escape's entry in the keyboard state's key table (its scan code).
constexpr int32_t kEscapeKeyEntry = 1;
// Waits for a press of one of `buttons` (POINTER_BUTTON_ bits), sleeping on
// input between looks rather than spinning; with `afterRelease` those buttons
// are let go first. Each look runs `look` when given (a marker that follows
// the pointer), whose false cancels the wait. Escape (its held bit taken),
// the second button when it is not waited for (its release waited for, so
// that it does not open the command history afterwards) and a command the
// user chose meanwhile (a menu item, a tool button, a menu's key; it stays
// for the editor's next tick) cancel the wait.
T_PRESSWAIT WaitForPointerPress(uint16_t buttons, bool afterRelease, bool (*look)(void*) = nullptr,
                                void* lookData = nullptr);
template <typename Look>
T_PRESSWAIT WaitForPointerPress(uint16_t buttons, bool afterRelease, Look& look) {
    return WaitForPointerPress(buttons, afterRelease, [](void* d) { return (*static_cast<Look*>(d))(); }, &look);
}

// ---- lights ------------------------------------------------------------------------------------
// A range of codes and the bitmap that holds their lights.
struct T_LIGHTRANGE {
    uint32_t base;
    uint32_t span;
    uint8_t* bitmap;
};
// Sets (on) or clears the bit of `code` in the range that holds it; false,
// with nothing changed, for a code of no range.
bool SetCommandLight(std::initializer_list<T_LIGHTRANGE> ranges, uint32_t code, bool on);

// ---- the icon over the view ----------------------------------------------------------------------
// An editor's icon set as a configuration entry: the entry head, the set's
// count (1) and one icon whose four codes, by the pointer's button bits, are
// what a click on it posts.
constexpr int32_t kEditorIconEntrySize = kConfigEntryHead + ICONSET_RECORDS + kIconRecordSize;
// Writes the entry; returns the icon set (what gIconSet takes).
uint8_t* BuildEditorIconSet(uint8_t* entry, const uint32_t (&codes)[4]);
// Places the entry's icon.
void PlaceEditorIcon(uint8_t* entry, int16_t x, int16_t y, uint16_t width, uint16_t height);

// ---- the tick ------------------------------------------------------------------------------------
// A world whose protection refuses the editor's part: the screens are
// cleared and presented (and cleared again where the display asks for it),
// the alert says the world cannot be edited; returns the Beholder's mode code.
int32_t RefuseProtectedWorld();

// ---- the in-world menus ---------------------------------------------------------------------------
// The record RefreshEditorMenus gets at entry: every item of the shared menus enabled.
extern const uint8_t gAllEditorMenusEnabled[];
// Runs (opens) the named menus with the drawing held until the last.
void OpenEditorMenus(std::initializer_list<const char*> names);
// Closes the named menus with the drawing held until the last.
void CloseEditorMenus(std::initializer_list<const char*> names);
// The open menus run once with the editor's menu area as their data block,
// so that lights and status fields show what the area now holds.
void RefreshEditorStatus(uint8_t* block, int32_t before, int32_t after);

// ---- the dialogue loops both editors run -----------------------------------------------------------
// The shape editor's redraw for the colour dialogues it shares with the world
// editor, told whether the shape under edit changed (null outside it).
extern void (*gShapeEditorRefresh)(bool shapeChanged);

// ---- template bodies -------------------------------------------------------------------------------
#include <utility>

namespace editor_frame_detail {
template <std::size_t N, std::size_t... I>
constexpr std::array<T_COMMANDENTRY, N> Entries(const T_COMMANDROW (&rows)[N], std::index_sequence<I...>) {
    return {{{rows[I].code, rows[I].handler, rows[I].flags}...}};
}
void LightRowOn(const T_COMMANDRUN& run, const T_COMMANDENTRY& row, uint32_t code);
void WaitAfterRow(const T_COMMANDENTRY& row, int32_t& guardUntil, bool pressed);
}  // namespace editor_frame_detail

template <std::size_t N>
constexpr std::array<T_COMMANDENTRY, N> CommandEntries(const T_COMMANDROW (&rows)[N]) {
    return editor_frame_detail::Entries(rows, std::make_index_sequence<N>());
}

template <typename Depth>
void RunCommandRow(const T_COMMANDRUN& run, const T_COMMANDENTRY& row, uint32_t code, Depth& depth,
                   int32_t& guardUntil) {
    const bool light = !(row.flags & CMDF_NO_BUTTON_LIGHT);
    // Whether a pointer press chose the command, read before lighting its
    // button (which may pump the messages that release the press).
    const bool pressed = PointerButtonsDown();
    if (depth == 0) editor_frame_detail::LightRowOn(run, row, code);
    ++depth;
    if (run.before && !run.before(code)) {
        --depth;
        return;
    }
    row.handler();
    if (run.after) run.after(code);
    editor_frame_detail::WaitAfterRow(row, guardUntil, pressed);
    --depth;
    if (depth == 0 && light) run.light(code, false);
}

template <typename Depth>
void RepeatFromHistory(T_COMMANDHISTORY* history, Depth& depth, int32_t (*dispatch)(uint32_t)) {
    const uint32_t code = ShowCommandHistory(history);
    NoteLastEventCode(code, 0);
    --depth;
    dispatch(code);
    ++depth;
}
