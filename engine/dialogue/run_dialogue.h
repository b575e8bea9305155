// Running a dialogue by name: the engine hands a resource name and gets a
// 32-bit result code back. The call opens the dialogue when it is not open
// yet, polls the input until an item is chosen, and closes it again; a
// non-blocking dialogue (flag 0x1) returns after each pass and stays open, and
// a call for a dialogue that is open already (or with no name) only polls.
// A name the shell's framework-dialog bridge serves never reaches the table
// of open dialogues.
//
// Result codes (unsigned 32-bit):
//   0xFFFFFFFF  nothing was chosen (a non-blocking pass, a call that only
//               opens, input suspended)
//   0x58000001  OK
//   0x58000002  cancel; also an unknown name, a dialogue that cannot open, or
//               focus that cannot leave its item for a sub-dialogue
//   0x5400000A  a press or release outside every dialogue while the focused
//               dialogue has DIALFLAG_BACKGROUND_ENDS
//   other       the chosen item's slot 8 value
// Codes with top byte 0x58 always close a non-blocking dialogue.
#pragma once

#include <cstdint>

#include "engine/shell_services.h"

constexpr uint32_t kRunResultBackground = 0x5400000A;
constexpr uint32_t kRunResultCloseFamily = 0x58000000;  // top byte of the codes that always close

// Set by ChainNextDialogue: the next dialogue a run opens is chained to the
// focused dialogue. Cleared whenever a run returns.
extern uint8_t gChainNextDialogue;
// 1 when the last run by name showed nothing: the shell does not serve the
// name and the resources hold no dialogue of that name, or it could not be
// opened. Cleared by every run.
extern uint8_t gRunShowedNothing;

// The run (see above). A null or empty name polls what is open.
int32_t RunDialogueByName(const char* name);
// Opens the dialogue 6 pixels up and left of the pointer (a dialogue already
// open keeps its place), runs it, and forgets the placement.
int32_t RunDialogueAtMouse(const char* name);
// When a dialogue has focus and focus may go to its root, closes its chain
// and forgets the placement.
void CloseActiveDialogueChain();
void ChainNextDialogue();
// While suspended a run opens and draws but returns -1 without polling.
void SuspendDialogueInput();
void ResumeDialogueInput();
// Clears the pointer device's two edge bytes, so the button change that ended
// a run is not seen again by the engine.
void ConsumePointerEdges();
