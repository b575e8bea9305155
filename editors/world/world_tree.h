// Editing the object tree of the world block: the current object, byte
// replacement with growth and relocation, the object index, linking and
// unlinking objects, positions re-expressed for a new parent, rotated boxes
// and subtree counts. ReplaceWorldBytes, UnlinkObject, LinkObjectIntoTree,
// RebaseObjectPosition and the link-undo record are the engine's services
// (engine/world_editor_services.h).
//
// The world block: a 256-byte chunk header, then the object tree (the root,
// object 0, first; Movable objects, flags A bit 29, follow it in the root's
// sibling chain), then the world's typed-record list (header +240 its
// offset). An object is its header (T_OBJHEADER, engine/core/world_db.h) and
// its attribute records up to an end word; its links (OBJ_CHILD, OBJ_SIBLING)
// are byte offsets from its header and may point backward.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "editors/world/world_mode_state.h"

// ---- the current object (gCurrentObject, world_mode_state.h) ----------------------------------------
// Makes n current: a number without a header (a free slot, 32700 or more)
// makes all three numbers -1; n <= 0 leaves gSelectedObject null. The drag
// snapshot is taken again when n is not the drag object.
void SetCurrentObject(int16_t n);
// Keeps the selection when the selected object is n or one of n's
// ancestors (the root is never compared); else SetCurrentObject (n).
void SelectObjectUnlessAncestorCurrent(int16_t n);
int16_t GetDragObject();
int16_t GetSnapshotObject();
// Frees the old drag snapshot (world_snapshot.h); with a snapshot object
// whose slot is held, captures its subtree (no undo). A free slot clears the
// selection; no memory shows the out-of-memory alert and leaves no snapshot.
void TakeDragSnapshot();

// ---- relocation -----------------------------------------------------------------------------------
// After bytes at `at` (an address in the moved block) changed length by
// `change` and the block moved by `displacement`, corrects every address
// into the block that the world and the script language hold: the script
// run's instruction pointer, local frame and resume block, the referencing
// value-stack entries, the resume offsets, saved values and loop words of
// suspended programs, the addresses held in programs' pointer variables,
// the text addresses of speech bubbles, and the objects' child and sibling
// links. An address of the old layout, inside the old block's used bytes
// (`oldUsed`), moves by the displacement when it lay before the change and
// by the displacement plus the change otherwise; one inside bytes the
// change removed becomes 0 (a link to removed bytes becomes "none").
// Marks the world modified. `firstObject` is the root's header.
void RelocateWorldLinks(uint8_t* at, int32_t change, ptrdiff_t displacement, int32_t oldUsed, uint8_t* firstObject);

// ---- attribute records ------------------------------------------------------------------------------
// Every attribute record the world editor builds or replaces in an object's
// run is written here. The `length` bytes of `record` (a record head, its
// length word as the caller built it) go in place of the oldLength bytes at
// `at` (0: inserted there); a record shorter than its type's least length
// (gAttrMinLength) is lengthened with zero bytes to it, its length word
// following, so no command leaves a record the world's readers refuse. With
// undoKind 0 or more (an UNDO_KIND of the world block) the replaced bytes are
// saved for undo first, as the open step's record. Returns how far the world
// block moved (ReplaceWorldBytes; gOutOfMemoryFlag set when it could not grow).
constexpr int32_t kRecordUnsaved = -1;
ptrdiff_t PutAttributeRecord(uint8_t* at, int32_t oldLength, const uint8_t* record, int32_t length, int32_t undoKind);
// The length a record of this type and length is written at.
int32_t HeldRecordLength(int32_t type, int32_t length);

// ---- the object index ------------------------------------------------------------------------------
// Rebuilds the object index from the tree that starts at the root (grows the
// attribute pool first: when it cannot grow, message 239 becomes the pending
// message and the program ends with exit status -1) and tells the display
// device that the object tables changed.
void RebuildObjectTables();

// ---- links ---------------------------------------------------------------------------------------------
// Links an unlinked object at the end of the root's children (its first
// child when the root has none), or of the top level when it is Movable.
void LinkObjectAtTopLevel(uint8_t* header);
// Writes the last link change into the undo journal (world group, kind 0):
// each changed word as it was before the change.
void RecordUnlinkUndo();

// The root's header (null without a world); a link of a header as stored
// (offsets may point backward), checked against the used world block (null
// for none); the parent's header as indexed (null for the root and the
// Movable top-level objects).
uint8_t* WorldRootHeader();
uint8_t* StoredObjectLink(const uint8_t* header, int32_t field);
uint8_t* IndexedParentHeader(const uint8_t* header);

// ---- boxes and counts --------------------------------------------------------------------------------
// Levels below the object (0 for a leaf).
int16_t SubtreeDepth(const uint8_t* header);
// The object's box in its parent's frame: position .. position + size on each
// axis; with a rotations record (ATTR_ROTATIONS; null for none) the bounds
// of the box's eight corners turned about the record's centre.
void RotatedBox(const uint8_t* header, const uint8_t* rotations, int32_t* minX, int32_t* maxX, int32_t* minY,
                int32_t* maxY, int32_t* minZ, int32_t* maxZ);
// Objects in the subtree, the object included; adds each object's record
// bytes to gSubtreeRecordBytes and its name records' bytes to
// gSubtreeNameBytes (the caller clears both first).
int32_t CountSubtreeObjects(const uint8_t* header);
// For every object number, its first name record in the world's record list
// (as FindObjectRecord(number, NAME_KIND_OBJECT) finds it), from one walk of
// the list: for the commands that look up the names of many objects.
std::vector<uint8_t*> ObjectNameRecords();
extern int32_t gSubtreeRecordBytes;
extern int32_t gSubtreeNameBytes;
// The index cells the counted objects take (each its highest record type + 1;
// cleared by the caller with the two above).
extern int32_t gSubtreeAttributeCells;
