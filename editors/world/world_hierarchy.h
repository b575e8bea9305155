// The world editor's hierarchy commands: they move the current object (or
// objects around it) to another place in the object tree, keeping each moved
// object where it is in the world, and fit a parent's box to its children.
//
// Tree links (T_OBJHEADER, engine/core/world_db.h): OBJ_CHILD and OBJ_SIBLING
// byte offsets from the header (0 none), OBJ_PARENT the parent's header at
// run time (null for the root and the Movable objects of the top level),
// OBJ_POSITION relative to the parent, OBJ_SIZE the box. ROTATIONS +18 the
// pivot in the object's own frame.
//
// Boxes: an object's box in its parent's frame is the min/max over its eight
// corners after its rotation (RotatedBox). Box A contains box B when A's
// minimum is not above B's and A's maximum not below B's on every axis
// (equal bounds count as contained).
//
// Undo: every command that changes the tree is one undo step of the world
// group whose records give back each link word and position it changed, so
// undo restores the world block byte for byte and redo repeats it. Step codes:
// 32 Group and Include, 33 Ungroup and Exclude specific children, 34 one
// re-parenting (Exclude from parent, Top level, Select new parent, Adopt
// child), 0 Wrap around all children.
//
// A move that would put an object under itself or one of its descendants, or
// make the tree deeper than a world may be (kMaxTreeDepth levels), is refused
// and changes nothing.
#pragma once

#include <cstdint>

// Undo step codes of the hierarchy commands.
enum : int32_t {
    kStepGroup = 32,
    kStepUngroup = 33,
    kStepReparent = 34,
    kStepWrap = 0,
    kStepAttachment = 29,
    kStepResize = 35,
};

// Moves `object` (with its subtree) to be the first child of `newParent`,
// its pivot kept at the same world position (its rotation unchanged); one
// undo step (code 34). Returns 0, or -1 when refused (null headers, the root
// moved, a cycle, a tree too deep): nothing changed.
int32_t ReparentObject(uint8_t* object, uint8_t* newParent);
// Whether ReparentObject would accept the move.
bool CanReparent(const uint8_t* object, const uint8_t* newParent);

// Each command works on the current object (gCurrentObject); with none, or
// with the root where a child is needed, the no-current-object alert.
// Ungroup all children: every child of the object goes to the object's
// parent (the root for a Movable top-level object) as its first child, so
// children A, B, C become C, B, A at the front of the parent's children.
void UngroupChildren();
// Exclude specific children: the object's named children in a pick list
// (message 491, "Choose Objects", its title); the chosen ones go to the object's parent.
void ExcludeChosenChildren();
// Group all enclosed objects: every sibling whose box the object's box
// contains becomes a child of the object.
void GroupEnclosedObjects();
// Exclude from parent: an object under a parent other than the root goes to
// its grandparent (the root when the parent is a Movable top-level object).
void ExcludeFromParent();
// Top level object: an object with a parent becomes the root's first child.
void MakeTopLevel();
// Include in enclosing object: the object goes to the top level, then down
// into the deepest object whose box contains its box (first match on each
// level).
void IncludeInEnclosingObject();
// Wrap around all children: the object's box becomes the bounds of its
// children's boxes (minima from the largest int32, maxima from 0), its
// position, pivot and children moved so that nothing moves in the world.
void WrapAroundChildren();
// Select new parent / Adopt new child: the named objects other than the
// current one in the EDIT_PICKOBJ list ("Select Parent" / "Adopt Child");
// the chosen object becomes the current object's parent / child. OK with
// nothing marked chooses the root; Cancel ends.
void SelectNewParent();
void AdoptChild();

// Drag Children: switches whether dragging an object takes its children
// along (bit RENDEROPT_NO_DRAG_CHILDREN of gRenderOptionFlags set: they stay).
void ToggleDragChildren();
// Add Attachments: the prompt (message 507), then a click on a facet of an
// object in the view. The main button appends the entry {facet, current
// object} to that object's ATTACHMENTS record (made when it has none); the
// second button removes the first entry for that facet and the current
// object, and the last entry removed takes the record with it. One undo step
// (code 29). The root as the current object: message 2602 with the type name.
void AddAttachmentAtPointer();
// Resize box: the in-world dialogue EDIT_W_RESIZE on a T_SIZECHANGE block
// (new size preset to the current one, then the current size) with an i16
// percentage 2 bytes in front of it, preset 100. On OK the object and its
// descendants are rescaled from the old to the new size (descendants'
// positions too, the object's own position not; distance instances only when
// the percentage is not 100). One undo step (code 35). A new size below 1 on
// any axis changes nothing.
void ResizeBoxCommand();
