// What every dialog, property sheet and property page of the shell shares:
// it reopens where the user last left a window of its class during the run,
// and context help maps a control to a help id.
//
// Placement stores (kept in memory for the run only; nothing is saved):
//   gDialogPlacements  run-time class name -> rectangle of the last dialog of
//                      that class destroyed
//   gSheetPlacements   the same for property sheets
// Each rectangle is four signed 32-bit screen coordinates: left, top, right,
// bottom, of the window's own area (the frame a window manager adds is not
// counted: it is not known when a window is placed before it shows). A class
// that declares no run-time class of its own reports its base's name:
// dialogs reporting "CDialogWithHelp" are neither recorded nor restored,
// dialogs reporting "CPersistentDialog" are recorded but never restored,
// sheets reporting "CPropertySheetWithQuestionMark" are recorded but never
// restored.
//
// Requested position of the persistent dialogs (gPersistentDialogX / Y, signed
// 32-bit screen coordinates of the top-left corner): 0x8000 in both means
// unset. A persistent dialog that opens moves its top-left corner there; a
// saved rectangle of its class then wins. Its OK path resets both to 0x8000.
//
// Help ids: a control's is 0x50000 + its control id, a menu command's
// 0x10000 + its command id.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct T_RECT32 {
    int32_t left, top, right, bottom;
};

// The base a dialog class stands on.
enum class T_DIALOGBASE : uint8_t {
    PlainDialog,                    // none of the bases: no placement, no help
    PermanentDialog,                // CPermanentDialog: placement per class
    DialogWithHelp,                 // CDialogWithHelp: placement, question-mark button, F1
    PersistentDialog,               // CPersistentDialog: and the requested position
    PermanentPropertySheet,         // CPermanentPropertySheet: placement per class
    PropertySheetWithQuestionMark,  // CPropertySheetWithQuestionMark: and the question-mark button
    PropertyPageWithHelp,           // CPropertyPageWithHelp: help hit test
};

// The run-time class name a class of each base reports when it declares none of its own.
const char* DialogBaseName(T_DIALOGBASE base);
bool IsSheetBase(T_DIALOGBASE base);

extern std::map<std::string, T_RECT32*> gDialogPlacements;
extern std::map<std::string, T_RECT32*> gSheetPlacements;
constexpr int32_t kPositionUnset = 0x8000;
extern int32_t gPersistentDialogX;
extern int32_t gPersistentDialogY;

constexpr uint32_t kControlHelpBase = 0x50000;
constexpr uint32_t kMenuHelpBase = 0x10000;
constexpr uint32_t kHelpHitTestMessage = 0x0366;
constexpr uint32_t kRestoreSheetPlacementMessage = 1224;

// The saved rectangle a dialog (or, for a sheet base, a sheet) of class
// `className` opens at; null when it has none or its class is never restored.
const T_RECT32* PlacementToRestore(T_DIALOGBASE base, const std::string& className);
// Records the rectangle of a window of that class that is being destroyed
// (nothing for a dialog reporting "CDialogWithHelp").
void RecordPlacement(T_DIALOGBASE base, const std::string& className, const T_RECT32& rect);
// Frees every saved rectangle and empties both stores (at exit).
void FreeDialogPlacements();

// Where a dialog opens: `templatePlace` moved to the requested position for
// a persistent dialog, then to the saved rectangle of its class. *restored
// tells whether a saved rectangle was used.
T_RECT32 OpeningPlacement(T_DIALOGBASE base, const std::string& className, T_RECT32 templatePlace,
                          bool* restored);
// The persistent dialog's OK path: the requested position becomes unset.
void ResetPersistentPosition();
// A persistent dialog that ends with a code of its own keeps its top-left corner here.
void RememberPosition(int32_t left, int32_t top);

// The help id of a control window: over `chainIds`, the control ids of the
// window and its following siblings in order, the first that is not -1
// gives 0x50000 + that id; 0 when there is none.
uint32_t FindDialogItemHelpId(const std::vector<int32_t>& chainIds);

// The application's context help for a help id: the id is kept
// (gLastHelpContext); no help page is opened for it.
void WinHelpContext(uint32_t helpId);
extern uint32_t gLastHelpContext;
