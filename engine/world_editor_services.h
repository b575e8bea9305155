// The world editor's services that the engine core, storage, run-time and
// script code call, and the editor data the renderer reads. Declared here, on
// the engine's side, and defined by the world editor (editors/world): the
// engine never includes an editor's header.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- world block and object tree ----------------------------------------------------------
// The object header the world editor has selected (null when none).
extern uint8_t* gSelectedObject;
extern int16_t gLayerCount;  // entries of the layer record, 0 when there is none
// Bit 0x01 the object manipulator is on, 0x02 texture manipulation is on; the
// whole word is kept as the "ManipulatorMode" preference.
extern uint16_t gWorldEditorFlags;
enum : uint16_t {
    WEFLAG_OBJECT_DRAGGING = 0x01,
    WEFLAG_TEXTURE_MANIPULATION = 0x02,
};

// Replaces oldLength bytes at dst (inside gWorldBlock) by newLength bytes from
// source (null inserts zeros), growing the block by half again while it is
// full. Keeps pointing at the same bytes: the record list (when it starts at
// or after dst), the stamp offset, the viewpoint table, the objects' child
// and sibling links and the addresses the script language holds into the
// world (editors/world/world_tree.h, RelocateWorldLinks); then indexes the
// objects again without resetting them. Returns how far the block moved (0
// when it did not). When the block cannot grow: the out-of-memory alert,
// the undo step in progress is closed and undone (so what the operation
// changed before is rolled back), gOutOfMemoryFlag = 1.
ptrdiff_t ReplaceWorldBytes(uint8_t* dst, int32_t newLength, int32_t oldLength, uint8_t* bufferEnd,
                            const uint8_t* source);

// Puts a prepared object (records starting with a header, ended by a
// negative type) into the world as object n (negative: the lowest free
// number), named `name` (at most 31 characters; null: "Object[n]"): an
// existing object of that number is replaced where it lies, keeping its
// children. The number, or -1 for records without a header, no free number
// or a world that cannot grow (nothing changed). No undo is recorded.
// Rebuilds the object index from the tree that starts at the root
// (editors/world/world_tree.h); marks the world modified.
void RebuildObjectTables();
int16_t InsertObjectRecords(const uint8_t* records, const char* name, int32_t n);
// Deletes object n with its subtree, without a dialogue or undo, and pushes
// nothing on the script value stack (a device library calls it outside any
// program). 0, or -1 when there is no such object.
int16_t DeleteObjectByNumber(int32_t n);

// ---- the script built-ins that make and delete objects -----------------------------------------
// Set while a script built-in or device service runs the editor's workers:
// no dialogue, prompt or undo record; results go onto the value stack.
extern uint8_t gKplObjectCall;
// Makes object n current (a number without an object: none).
void SelectObjectForScript(int16_t n);
// Copies the current object: mode 1 (Clone) its subtree, linked as its next
// sibling. With gKplObjectCall set it pushes the copy's number (0 when it
// cannot copy).
void DuplicateObject(int32_t mode);
// A new object for a shape with the listed attribute types (see
// editors/world/world_create.h): its number, 0 when none could be made, -1
// for a bad type list (gKplStatus -8).
int16_t CreateObjectForShape(int16_t index, const int16_t* types, int32_t count);
// The script built-ins export and import (editors/world/world_clip_art.h):
// the subtree of object n written to the clip-art file at `path` (0, or -1);
// the clip art at `path` merged into the world, its colours mapped when
// `remap` is not 0, the new top object linked under the root and made
// current (its number, or 0). Neither asks or shows anything.
int32_t ScriptExportClipArt(int16_t n, const char* path);
int32_t ScriptImportClipArt(const char* path, int32_t remap);
// The world editor's Delete of the current object with its subtree. With
// gKplObjectCall set (a script's built-in) it shows nothing, records no undo
// and pushes the count of objects deleted (0 for no object or the root);
// nothing is current afterwards.
void WorldCmd_Delete();
// Takes the object (with its subtree) out of its sibling chain: the link that
// led to it (its parent's first-child link, or its previous sibling's
// next-sibling link; the chain of a top-level object starts at the root)
// leads past it, and its own next-sibling link becomes 0. Links are header-
// relative byte offsets and may point backward.
void UnlinkObject(uint8_t* header);
// Links an unlinked object whose position is a world position back into the
// tree: a Movable object (flags A bit 29) at the end of the top-level chain;
// any other as the last child of the deepest object whose box holds the
// object's rotated box (at most 32 levels including the object's own
// subtree; objects with flags A bit 21 hold none), its position re-expressed
// relative to that parent; as a child of the root when none holds it. The
// walk order of the object index is renewed (RenumberObjectTree).
void LinkObjectIntoTree(uint8_t* header);
// Re-expresses the object's position, taken as a world position, relative to
// a new parent through the positions and rotations of the parent's chain
// (depth is always 0).
void RebaseObjectPosition(int32_t depth, uint8_t* newParent, uint8_t* object);
// The last link a link or unlink changed, with its value before the change;
// an unlink also records the unlinked object's own next-sibling word (else
// null).
extern uint8_t* gLinkUndoWord;
extern int32_t gLinkUndoOld;
extern uint8_t* gLinkUndoSiblingWord;
extern int32_t gLinkUndoSiblingOld;
// Recomputes the facet texture-mapping records of the object's subtree.
void RefreshObjectTextureMaps(int16_t object);

// The layer record (type 4 in the first run of the world record list) or null;
// sets gLayerCount.
uint8_t* FindLayerRecord();
// Makes the layer record hold at least `count` entries ("Default", "System",
// then "Layer %d"): 0, or -1 without a record list or memory. Layer edits
// record no undo: when the world block's length changed, the undo journal is
// emptied (EndUndoAfterLayerResize).
int16_t EnsureLayers(uint16_t count);
// After a layer edit that started with gWorldBlockUsed at usedBefore: when
// the length changed, the journal's steps point into bytes that moved, so the
// journal is emptied (and the step kept for redo forgotten), and the prompt
// line says so when there was anything to undo or redo.
void EndUndoAfterLayerResize(int32_t usedBefore);
// The highest layer number below 256 used by an object; a number of 256 or
// more is reset to 0 on the way.
int16_t HighestLayerInUse();

// Frees the world editor's display-filter list (a world reset outside the
// editor: its object numbers belong to the world that was open).
void FreeDisplayFilterList();

// ---- dialogues and prompts ------------------------------------------------------------------
void RunPaletteDialogue(const char* name);
void RunFacetColourDialogue(const char* name);
// Runs one code of the palette and facet-colour dialogues' input (the view's
// clicks, Undo, the cell steps) as their dialogue loops do; returns the code.
int32_t PaletteDialogueCommand(uint32_t code);
void RunFacetDirectionDialogue(const char* name);
void RunHorizonDialogue(const char* name);
void RunViewpointDialogue(const char* name);
// The prompt line of the world editor's status line (its menu area's prompt
// item: the visible status bit, the text slot and the number slot, which
// holds the redraws the prompt stays for). With a text: copies at most 256
// characters of it into gEditorPromptText (always terminated), sets the
// visible bit, points the text slot at the buffer, stores the 16-bit value
// in the number slot and runs the dialogues once (RunDialogue with no name),
// which refreshes the status line. With null: clears the visible bit and
// both slots.
void ShowEditorPrompt(const char* text, int32_t value);
constexpr int32_t kEditorPromptMax = 256;
// On the arena's static page, so that the text slot can hold its Ref32.
extern char (&gEditorPromptText)[kEditorPromptMax + 1];
int16_t StorePalette(const uint8_t* records, int32_t n);
int16_t DeletePalette(int32_t n);

// ---- autosounds ------------------------------------------------------------------------------
void SetAutosoundFocusObject(int16_t object, int32_t flags);
void UpdateAutosounds(uint8_t* root, void* unused);

// ---- data the renderer reads ---------------------------------------------------------------------
extern uint16_t gColourDialogueObject;  // the object whose facet colours a colour dialogue edits, 0 none
extern int16_t gColourGridRow;    // colours per row of an open colour dialogue, else 0
extern int16_t gColourGridMove;
extern uint8_t* gHighlightList;   // {int16 count, int16 object numbers...} or null
enum : int32_t {
    HIGHLIGHT_COUNT = 0,    // int16
    HIGHLIGHT_OBJECTS = 2,  // int16 object numbers (bit 15 ignored)
};
extern int16_t gHighlightObject;
extern uint16_t gHighlightFlags;
constexpr uint16_t kHighlightEditorBox = 0x02;  // the selected object gets the editor's box
extern int32_t gDragGuide[6][3];  // six points (world coordinates) drawn with the editor box
extern int32_t gDragGuideActive;  // non-zero while a drag shows its guide
extern uint8_t* gEditorLight;     // a light-source record while the editor relights, else null
// The world view's drawing options: bit 0 the drag handles are drawn around
// the selected object (Object Dragging on), bit 1 the surface under a dragged
// object is the floor, bit 2 Drag Children is off.
extern uint8_t& gRenderOptionFlags;
enum : uint8_t {
    RENDEROPT_HANDLES = 0x01,
    RENDEROPT_DROP_ON_FLOOR = 0x02,
    RENDEROPT_NO_DRAG_CHILDREN = 0x04,
};
// The drag handles' pick codes: kHandleFacetBase + handle number (1 to 66).
constexpr uint16_t kHandleFacetBase = 0xF000;
