// The shape editor's animation cells: showing and stepping through cells,
// inserting and deleting a cell, making points dynamic or static, copying a
// marked cell's positions and tweening between the marked and the current
// cell, and the animation dialogue that offers these commands.
//
// A dynamic point (kind bit 15, channel in bits 3-5) holds 6 bytes per cell;
// the animated-colours section holds one row of facet colours per cell. The
// object under edit shows a cell through the current-cell words of the first
// seven channels of its animation attribute. Each changing command is one
// undo step (group 2) that journals the whole edit buffer.
#pragma once

#include <cstdint>

// Undo step codes of the cell commands.
enum : int32_t {
    SHAPESTEP_STATIC_DYNAMIC = 17,
    SHAPESTEP_INSERT_CELL = 20,
    SHAPESTEP_DELETE_CELL = 21,
    SHAPESTEP_TWEEN = 22,
    SHAPESTEP_COPY_CELL = 23,
};
// The most cells the editor handles: the first and last cell of an animation
// channel are bytes.
constexpr int32_t kMaxShapeCells = 255;
// Tween types the tween-type alert offers (its result's low byte).
enum : int32_t {
    TWEEN_LINEAR = 0,
    TWEEN_SLOW_IN_OUT = 1,
    TWEEN_OVERSHOOT = 2,
    TWEEN_SLOW_OUT = 3,
    TWEEN_SLOW_IN = 4,
};
// The data block of EDIT_S_ANIM: byte current cell, byte cells, i16 marked cell.
enum : int32_t {
    ANIMDLG_CURRENT = 0,
    ANIMDLG_CELLS = 1,
    ANIMDLG_MARKED = 2,
    kAnimDialogueSize = 4,
};
// The data block of EDIT_S_ANICON: the animation channel, 1..8.
constexpr int32_t kAnimChannelCount = 8;
// The command a click in the view sends while the animation dialogue is up.
constexpr uint32_t kAnimDialogueViewClick = 0x5400000A;

// Set while the animation dialogue is open.
extern uint8_t gShapeAnimDialogueOpen;

// Shows `cell` in the object under edit: the current-cell word of its first
// seven channels; with `range` also first cell 1 and last cell the count.
void ShowShapeCell(int32_t cell, bool range);
// The eased fraction (16384 = 1) of tween type `type` at u (0..16384).
int32_t TweenFraction(int32_t type, int32_t u);
// Sets the shape's cell count to `cells` (1..kMaxShapeCells), giving every
// dynamic point a record of that many cells (new cells copy its last one);
// false when the buffer has no room (nothing changed). No undo record.
bool ResizeShapeCells(int32_t cells);

void NextAnimationCell();      // 0x4D00901F
void PreviousAnimationCell();  // 0x4D00901E
void InsertAnimationCell();    // 0x54000006 .. 0x54000009
void DeleteAnimationCell();    // 0x54000001
void MarkAnimationCell();      // 0x4D00902A
void CopyMarkedCell();         // 0x4D00902B
void TweenAnimationCells();    // 0x4D00902C
void MakePointsDynamic();      // 0x4D009046
void MakePointsStatic();       // 0x4D009047
void RunAnimationDialogue();   // 0x4D009049
