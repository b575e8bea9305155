// The dialogue bridge: before the engine draws a dialogue inside the 3D
// window it asks here whether a framework dialog of the shell serves that
// name (MfcDialogueForName, engine/shell_services.h).
//
// Shared globals of the protocol:
//   gDialogueResult    (shell_state.h) the result word handed to the engine:
//                      launchers preset it, dialogs set it, the bridge hands
//                      it out once and clears it to 0
//   gDialogueData      (engine/dialogue/resources.h) the data block the engine
//                      prepared for the dialogue
//   gEditorDialogWnd   (shell_state.h) the tool window a launcher keeps open
//                      (0 = none)
//   gEditorDialogName  the NUL-terminated name of the dialogue whose launcher
//                      opened that tool window, for the null-name poll
//
// Two name tables map a dialogue name to a launcher: gDialogueHandlerTable (89
// rows) is searched first, gDialogueHandlerTable2 (74 rows) second. Names
// match exactly (byte compare, case-sensitive) in table order, the first
// match wins: the second EDIT_SETCOL row of the first table is dead, kept in
// its place. A "~" before a name asks its launcher to close its tool window;
// eleven names have such a row.
//
// A row serves its name only while its launcher can run: the frame rows and
// the history menu need the main frame; the dialog rows, the property sheets
// and the polled tool windows (shell/core/polled_launchers.h) need their
// dialog class registered (RegisterBridgeDialog; the script debugger's
// window, a polled row, is shown modally at each stop). A row that does not
// serve answers as a name in neither table: 0, and the dialogue is drawn
// in-world.
//
// Modal launchers: construct the dialog, preset gDialogueResult to 0x58000002
// (kinds ModalPreset and ModalOk and the specials that say so), run it
// through the dialog runner, turn IDOK into 0x58000001 (ModalOk), destroy it.
// Without a runner the dialog cannot be created and the preset stands.
#pragma once

#include <cstdint>
#include <memory>

#include "shell/core/dialog_framework.h"

constexpr int32_t kEditorDialogNameSize = 256;
extern char gEditorDialogName[kEditorDialogNameSize];
// The autosound dialog's "Purge unused 'sounds used' entries" check, kept for the run.
extern int32_t gAutosoundPurgeUnused;

// What serves a row.
enum class T_BRIDGEKIND : uint8_t {
    Frame,              // the main frame: an engine menu into the frame menu, or a mode's bar
    MediaDialog,        // a colour, media or resource-editor dialog with its own launcher
    WorldDialog,        // a world-editor dialog with its own launcher
    ProportionalSheet,  // the proportional-control setup sheet with its own launcher
    ModalPreset,        // modal; preset cancel; the dialog's OK sets OK
    ModalOk,            // modal; preset cancel; IDOK sets OK
    ModalOwn,           // modal; no preset; the dialog sets the result
    ModalSpecial,       // modal with its own handling of the data
    ModalOwnSpecial,    // the same, the dialog setting the result
    Sheet,              // a property sheet with its pages
    Polled,             // a tool window kept open across calls
    HistoryMenu,        // the history popup menu
};

struct T_BRIDGEROW;
using T_BRIDGELAUNCHER = void (*)(const T_BRIDGEROW& row, const char* name);
struct T_BRIDGEROW {
    const char* name;
    T_BRIDGEKIND kind;
    const char* dialogClass;  // the class the launcher builds (the first of two); null for none
    int32_t dialogNumber;     // its template number; 0 for none
    T_BRIDGELAUNCHER launcher;  // runs the dialog (null: the row is not served)
};
constexpr int kDialogueHandlerRows = 89;
constexpr int kDialogueHandlerRows2 = 75;
extern const T_BRIDGEROW gDialogueHandlerTable[kDialogueHandlerRows];
extern const T_BRIDGEROW gDialogueHandlerTable2[kDialogueHandlerRows2];
// A name with the "~" that asks a launcher to close its window.
inline bool IsCloseRequest(const char* name) { return name && name[0] == '~'; }

// The first row of either table whose name is `name` (table 1 first); null
// for a name in neither and for null.
const T_BRIDGEROW* FindBridgeRow(const char* name);
// The row's launcher can run now.
bool BridgeRowServed(const T_BRIDGEROW& row);

// The second table's half of MfcDialogueForName: 0 when no row serves the
// name; else runs the launcher, flushes input when no tool window is open
// (unless the run-time viewer shows its timings window), hands out
// gDialogueResult in *result and clears it, and returns 1.
int32_t MfcDialogueForName2(const char* name, int32_t* result);

// Pumps messages at least once, then until `milliseconds` have passed on the
// monotonic clock (or the pump answers quit).
void DelayWithMessages(uint32_t milliseconds);

// ---- dialogs the launchers build -------------------------------------------------------------

// A framework dialog that serves named dialogues. The launchers of some names
// fill members before the run and read them back after IDOK.
class BridgeDialog : public DialogModel {
public:
    std::string nameText;     // the object-name dialog: the name (at most 32 characters)
    int32_t checks[4] = {};   // the colour-attribute (2 or 4) and single-shot (3) dialogs' checks, 0 or 1
    int32_t purgeUnused = 0;  // the autosound dialog's purge check
};

// A dialog class the launchers can build: its template, a new dialog for one
// run of the named dialogue (a class serving several names is told which by
// `name`), and, for rows whose launcher comes with the dialog, that launcher.
struct T_BRIDGEDIALOG {
    const char* className;
    const T_DLGTEMPLATE* tmpl;
    std::unique_ptr<BridgeDialog> (*make)(const char* name);
    void (*launch)(const char* name);
};
// Makes a dialog class available to the launchers (replacing one of the same class name).
void RegisterBridgeDialog(const T_BRIDGEDIALOG& dialog);
const T_BRIDGEDIALOG* FindBridgeDialog(const char* className);

// The object-name field of the EDIT_W_OBJNAM data block.
constexpr int32_t OBJNAME_FIELD = 6;
constexpr int32_t kObjectNameSize = 32;
// The history menu's data block: at 2, 6, 10, 14 and 18 the Ref32 of each
// item's text; at 22 the Ref32 of a 32-bit array whose entries 5 to 9 are the
// items' command ids.
constexpr int32_t HISTORY_TEXTS = 2;
constexpr int32_t HISTORY_COMMANDS = 22;
constexpr int kHistoryItems = 5;
constexpr int kHistoryFirstCommand = 5;
// Byte 8 of the pick-list data block: bit 0 set asks for the single-choice list.
constexpr int32_t PICKLIST_SINGLE = 8;
