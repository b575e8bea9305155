// The shape editor's commands on the shape slots: the next and previous
// shape in name order, creating, duplicating, renaming and deleting a shape,
// Undo and Discard Changes. They work through the edit buffer's copy and
// commit.
#pragma once

#include <cstdint>

#include "engine/core/message_numbers.h"

// Undo step codes of the slot commands.
constexpr int32_t kShapeStepShapeChange = 5;
constexpr int32_t kShapeStepCreate = 9;
constexpr int32_t kShapeStepRename = 14;
constexpr int32_t kShapeStepDelete = 0;

// Told when every shape number up to 4999 is in use.
extern const char* const kShapeSlotsFullText;

extern char gShapeSavedName[32];  // the name before a delete made the slot "__EMPTY"

void SelectNextShape();      // 0x4D009014
void SelectPreviousShape();  // 0x4D009015
void CreateShape();          // 0x4D00901A
void DuplicateShape();       // 0x4D00904A
void RenameShapeCmd();       // 0x4D009017
void DeleteCurrentShape();   // 0x4D00901B
void SelectShapeByName();    // 0x4D009018
// 0x4D009065: after the user agrees that undo is lost, removes every shape
// 0 .. 4999 that no object of the world's real tree uses, with its name
// group, and numbers the rest 0, 1, ... in their old order; the objects and
// name records follow. Numbers past the last stored shape are left as they
// are. The editor goes to shape 0 and the journal is emptied.
void PurgeUnusedShapes();
void UndoShapeStep();        // 0x4D020019
void DiscardShapeChanges();  // 0x4D02001A

// Asks for a new name for the shape under edit ("EDIT_S_SHNAM", prefilled
// with its name) until the user cancels or gives a name that is not empty
// (message 2575) and not the name of another slot (message 2576). An accepted
// name becomes gShapeEditName and marks the buffer modified; with recordUndo
// it is a step of its own (code 14), otherwise the caller's step holds it.
// True when a name was accepted.
bool RenameShape(int32_t recordUndo);
