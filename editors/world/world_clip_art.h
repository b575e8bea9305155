// Clip art: one object subtree with everything it needs (the shapes, images
// and sounds it uses, the palette its colours come from) written as a
// container of chunks (a ".VCA" file, or the clipboard pseudo-file
// "?CLIPBRD.VCA" for the object clipboard), and read back into another world
// under new object, shape, image and sound numbers.
//
// Members, in the order they are written (each a chunk with its 256-byte
// header; in a file named by the message table, in the clipboard by id):
//   "SPRT"  (message 528) the used images, renumbered from 1, when any:
//           +256 uint16 slot count N (slot 0 included), N slots of 8 bytes
//           {uint16 width word, uint16 height word, uint32 offset of the data
//           from the chunk's start}, then the data (ImageDataLength bytes).
//   "SHAP"  (message 624) the used shapes: the "no shape" entry's sections
//           first, then the used shapes in the order of the object list, with
//           their names; image numbers in their texture lists renumbered.
//   "SOUN"  (message 529) the used sounds, renumbered from 0, when any.
//   "PALT"  (message 526) the palette, 3,082 bytes: the world palette's
//           header, the record {0, 772, 768 RGB bytes}, the record {1, 2052,
//           256 8-byte colour-information entries}, the end word -1.
//   "WRLD"  (message 527) the world's header (+240: the offset of the record
//           list), the subtree in pre-order (links relative to each object,
//           the top object's sibling 0), then the record list: -1, the copied
//           objects' record groups, -1. In a file the objects are numbered 1
//           upward in pre-order; in the clipboard they keep their numbers.
//           The shared functions the programs call (entries {10, uint16 n,
//           n bytes} of the world root's program) ride in a program record
//           right behind the top object's header, renumbered 0 upward in
//           the order of the calls; a load folds them into the root's.
//   "RESC"  (message 530) the dialogues the programs name (an inline text
//           equal to a dialogue's name), when any: a resource block; a load
//           merges them and renames the texts to the merged names.
//
// The reader checks every member whole before the world changes: a damaged
// clip art is refused with a message naming the file and the fault.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// ---- saving -----------------------------------------------------------------------------------------
// Writes the subtree of `object` to the clip-art file `path` (built beside it
// under a temporary name, then put in its place; an earlier file becomes the
// name ending in "1", the one before that "2"). The world's modified bits are
// left as they were. The target's thumbnail is kept, or, for the interactive
// save, chosen in the thumbnail dialog (world_clip_art_thumbnail.h) and
// written first. 0, kClipArtSaveCancelled (the dialog cancelled: nothing
// written), or -1 (the reason in *why when given).
constexpr int32_t kClipArtSaveCancelled = 1;
int32_t SaveClipArtFile(int16_t object, const char* path, std::string* why);
// The same into the clipboard pseudo-file, which is emptied first; the
// objects keep their numbers. 0, or -1.
int32_t SaveClipArtToClipboard(int16_t object);

// ---- loading ----------------------------------------------------------------------------------------
enum : int32_t {
    CLIPLOAD_REMAP = 0x1,    // map the clip art's colours onto the world palette
    CLIPLOAD_SETTLE = 0x2,   // place the new subtree from the paste point
    CLIPLOAD_QUIET = 0x4,    // no alert: the reason goes to *why only
};
// Merges the clip art at `source` (a file path, or "?CLIPBRD.VCA") into the
// world: new object numbers (the lowest free ones, in storage order), clashing
// object names made unique by their numbers, shapes, images and sounds added
// unless an identical one is there, every reference rewritten. The new top
// object is linked under the root and made current. Its number, or -1 (the
// world unchanged; the reason in *why when given, and in an alert unless
// CLIPLOAD_QUIET).
int32_t LoadClipArt(const char* source, int32_t flags, std::string* why);

// The colour map from a clip art's palette to the world's: entry c is the
// world colour that clip-art colour c becomes; 0..15 map to themselves; for
// the others the world colour from 16 whose RGB and colour information are
// nearest (ties keep the lower colour, or c itself). `rgb` holds 768 bytes,
// `info` 256 entries of 8 bytes.
void BuildClipArtColourMap(const uint8_t* rgb, const uint8_t* info, uint8_t map[256]);

// After a clip art was loaded by the Load command: when the single-shot
// options ask for it (bit 1), the programs of the new subtree run once; the
// view is redrawn.
void RunLoadedClipArtOnce(int16_t top);

// ---- the object clipboard and the Warehouse -------------------------------------------------------
// After an insertion from the Warehouse or the clipboard (`paste`): the new
// object's properties in their after-drop form, and one run of its programs
// when the single-shot options ask for it (bit 1; for a paste bit 2).
void FinishInsertion(int16_t top, bool paste);
// Pastes the clipboard's clip art as a new subtree placed from the paste
// point (the view's centre x, its centre y plus a quarter of its height) and
// made current. 0, or -1 (nothing pasted; the world is as it was).
int32_t PasteClipboardObjects();
// New top-level objects placed where a paste puts them (settled from the
// point under the view's centre), the first made current, the view redrawn.
void SettleAtThePastePoint(const std::vector<int16_t>& top);

// A Warehouse item: ":Shape in RAM %d" (a shape of this world by number) or
// the path of a clip-art file. Double-click: inserted from the paste point.
// The new object's number, or -1 (nothing inserted; a protected world does
// nothing).
int32_t InsertWarehouseItem(const char* item);
// A Warehouse item dropped on the world view at view point (x, y): inserted
// and placed as a paste from that point places it. The new object's number,
// or -1.
int32_t DropWarehouseItem(const char* item, int32_t x, int32_t y);

// ---- Tidy World -------------------------------------------------------------------------------------
// Empties the image slots (from 1), shape slots and sound slots that no
// object uses (an image counts as used by an object's texture list or its
// shape's texture list); the chosen kinds only; the undo journal is emptied.
// Nothing for a protected world.
void TidyWorld(int32_t sounds, int32_t textures, int32_t shapes);

// ---- world-editor commands --------------------------------------------------------------------------
void WorldCmd_SaveClipArt();
void WorldCmd_LoadClipArt();
void WorldCmd_CutObject();
void WorldCmd_CopyObject();
void WorldCmd_PasteObject();
void WorldCmd_ClearSelection();
void WorldCmd_TidyWorld();

// The folder last used for clip-art files ("" until first used).
extern std::string gClipArtFolder;
