// Making new objects: Create (a named object for a chosen shape, placed with
// the pointer in a plan or elevation view), Duplicate, Duplicate Replacement
// and Clone (copies of the current object's subtree under fresh numbers,
// world_subtree_copy.h), the objects a script or a device library makes, and
// the one-off run of a new object's programs.
//
// Every interactive command records its change as one undo step (step codes
// 24 Create, 25 the Duplicate family): undo gives back the world block as it
// was. While gKplObjectCall is set (script built-ins, device services) no
// dialogue, prompt or undo record is made and the results go onto the script
// value stack (PushKplValue, tag 1: the object number, 0 for failure).
//
// Both refuse before they change anything when no object number is free or
// the world block cannot be made large enough for what they add.
#pragma once

#include <cstdint>
#include <string>

#include "engine/shape/name_table.h"

// ---- the new-object template ---------------------------------------------------------------------
// A T_OBJHEADER kept between uses: record length 68, total length 70 (the
// header and the end word), size and position 100 each, the int32 at +50 300.
constexpr int32_t kNewObjectTotal = 70;
constexpr int32_t kNewObjectReserved = 300;
extern uint8_t gNewObjectTemplate[68];
// The layer new objects are put on.
extern int16_t gCurrentLayer;
// The size of an object for a shape without a size section.
constexpr int32_t kDefaultNewObjectSize = 10000;

// ---- commands ---------------------------------------------------------------------------------------
void WorldCmd_Create();
void WorldCmd_Duplicate();
void WorldCmd_DuplicateReplacement();
void WorldCmd_Clone();
// Moves the current object (not the root) with the pointer in the plan or
// elevation view until a button goes down; one undo step (code 27).
void WorldCmd_PlaceCurrent();
// Select and Drag: clicks in the plan or elevation view choose objects (a
// shift key held adds the next click's object, up to 99); the click without
// it starts the drag, and while a button is held every chosen object moves
// by the pointer's way in the view's plane (its depth kept; Grid Snap
// truncates the plane's coordinates to the snap step). With the second
// button the chosen objects' children keep their places in the world. One
// undo step (code 27) gives back every position and link. Without a plan or
// elevation view it needs a current object and shows the plan first.
void WorldCmd_SelectAndDrag();

// Copies the current object (mode 0 Duplicate: placed with the pointer; 1
// Clone: the subtree, linked as the object's next sibling; 2 Duplicate
// Replacement: the object alone, linked the same way). The copy becomes the
// current object. Refuses with an alert (a script: 0 pushed) without a
// current object, for the root, when the free numbers do not cover the
// subtree, or when the world block cannot grow; the world is then unchanged.
void DuplicateObject(int32_t mode);

// A new object joins a display filter in force (layer 1, its own layer kept
// in the list), else its layer is made visible; its children likewise.
void AddNewObjectToFilter(uint8_t* header);

// The object a script's create makes: the lowest free number from 1, with
// the records of the attribute types listed (`types`, up to the first
// negative value or `count`), filled from shape `index` (bit 15 set: no
// shape data). Types 6, 8, 9, 11, 12, 13 and 17 are never made. A name
// "Object[n]" is given. Linked at the top level. Returns the number, 0 when
// no number is free or the world cannot grow (nothing changed), -1 with
// gKplStatus -8 when a type above 39 is listed. No undo is recorded.
int16_t CreateObjectForShape(int16_t index, const int16_t* types, int32_t count);

// Runs the programs of the object and its descendants once (the frame event
// bit 0 set with `flag`); the undo journal is emptied when the object moved
// or vanished or the world changed meanwhile. The number, or -1 when the
// object is gone.
int16_t RunObjectProgramsOnce(int16_t object, int32_t flag);

// ---- the world's record list, for the editors that change it ------------------------------------
// The first object group (right after the leading records' end mark); null
// without a list or when the list is damaged.
uint8_t* FirstObjectGroup();
// Replaces bytes of the record list, its start staying where it is when bytes
// go in at its very front (the undo kind UNDO_KIND_WORLD_RECORDS replays it).
void ReplaceInRecordList(uint8_t* at, int32_t newLength, int32_t oldLength, const uint8_t* source);
// Appends an empty record list when the world has none (the change saved for
// undo when asked); false when the world cannot grow.
bool MakeRecordList(bool recordUndo);
// A name record {kind, 38, number, name} (an object's name unless a shape's
// is asked for) and its group end, kNewNameGroupSize bytes.
void FillNameGroup(uint8_t* out, int16_t number, const char* name, uint16_t kind = NAME_KIND_OBJECT);
// The name a new object of that number gets ("Object[n]").
std::string DefaultObjectName(int32_t number);
// ---- shared with the drawing import ------------------------------------------------------------------------
// The world block grown to take `extra` more bytes (false: out of memory).
bool WorldRoomFor(int64_t extra);
// Whether the object index takes `cells` more cells (alert when not).
bool WorldIndexTakes(int64_t cells);
// Names the step being recorded and undoes it.
void WorldTakeStepBack(int32_t stepCode);
