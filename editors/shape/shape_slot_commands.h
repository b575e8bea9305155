// The shape editor's commands on the shape slots: the next and previous
// shape in name order, Undo and Discard Changes. They work through the edit
// buffer's copy and commit.
#pragma once

#include <cstdint>

// Undo step code of a change of the shape under edit.
constexpr int32_t kShapeStepShapeChange = 5;

// Name order: case-insensitive, ties broken by plain byte comparison; names
// are read up to 32 bytes. Negative, 0 or positive.
int32_t CompareShapeNames(const char* a, const char* b);

extern char gShapeSavedName[32];  // the name before a delete made the slot "__EMPTY"

void SelectNextShape();      // 0x4D009014
void SelectPreviousShape();  // 0x4D009015
void UndoShapeStep();        // 0x4D020019
void DiscardShapeChanges();  // 0x4D02001A
