// The shape editor's facet editor: the command that opens it as one undo
// step, and the loop that runs the engine dialogue "EDIT_S_FACORD" (served by
// the shell's facet editor window) while the shape editor stays alive: shape
// commands and view input are processed while the window is open, and the
// loop ends when the window reports OK (0x58000001).
//
// The facet-order list (gDialogueData while the window is open; count x 5 +
// 20 bytes, count = the facet records):
//    0  int32  list state, 0 at the start
//    4  byte   list state flags, 0 at the start (bit 0x10: hide backface highlights)
//    5  int16  0
//    7  byte   7
//    8  byte   0
//    9  byte   0
//   10  one 5-byte entry per facet record in section order:
//       +0 int16 facet number; +2 byte colour (the animated-colours row of
//       the current cell when the shape has one); +3 byte the attribute
//       byte, 0x80 set when the facet has a texture entry; +4 byte vertex
//       count (7 at most), + 8 for a mesh head, + 0x80 when selected.
#pragma once

#include <cstdint>

enum : int32_t {
    FACORD_STATE = 0,
    FACORD_FLAGS = 4,
    FACORD_WORD5 = 5,
    FACORD_SEVEN = 7,
    FACORD_ENTRIES = 10,
    FACORD_ENTRY_SIZE = 5,
    FACORD_LIST_EXTRA = 20,
    FACENTRY_NUMBER = 0,
    FACENTRY_COLOUR = 2,
    FACENTRY_ATTRIBUTES = 3,
    FACENTRY_VERTICES = 4,
};
constexpr uint8_t kFacetOrderSeven = 7;
constexpr uint8_t kFacetOrderMeshHead = 8;
constexpr uint8_t kFacetOrderSelected = 0x80;
constexpr uint8_t kFacetOrderMaxVertices = 7;
constexpr const char* kFacetEditorDialogue = "EDIT_S_FACORD";
// Results the window hands to the loop.
constexpr uint32_t kFacetEditorPick = 0x5400000A;       // pick the facet under the pointer
constexpr uint32_t kFacetEditorFrontOnly = 0x5400002A;  // toggle gFacetSelectionFrontOnly
// The undo step of the whole facet editor run.
constexpr int32_t SHAPESTEP_FACET_EDITOR = 19;

extern int16_t gHighestFacetNumber;
extern int16_t gPickedFacet;  // the facet under the pointer after a pick, 0 none
extern uint8_t* gFacetOrderList;

// Builds the facet-order list of the shape under edit into a new block of
// AllocMemory (null when memory runs out); *bytes its size.
uint8_t* BuildFacetOrderList(int32_t* bytes);
// The loop; returns when the window reports OK, or at once when the dialogue
// cannot be shown.
void RunFacetEditorSession();
// The command 0x4D00902E: the changes made while the window is open as one
// undo step, in the order they were made; none when the run changed nothing
// (ignored while it runs).
void RunFacetEditor();
