// Layers: every object carries a layer number (OBJ_LAYER) that groups objects
// for showing and hiding. The world keeps the layers' numbers and names in
// one layer record (type 4) in the first run of its record list
// (engine/core/world_db.h, LAYERREC_ / LAYER_): {type 4, length 6 + 36 x
// count, count, entries {u16 number 0..255, char[34] name}}. Layer 0
// ("Default") is never deleted; objects of a deleted layer go to it.
//
// gLayerVisibility (engine/core/world_db.h) holds one bit per layer NUMBER (a
// set bit hides the layer); gCurrentLayer (world_create.h) is the layer
// NUMBER new objects get. The layers dialogue's rows list the entries in
// record order; each row is tied to its entry's number, never to its
// position, so rows and bits still agree after a layer in the middle was
// deleted.
//
// Data block of EDIT_W_LAYERS (gDialogueData points kLayerBlockBefore bytes
// into the row list; offsets from it):
//   -2        u8     row of the current layer
//   -1        u8     number of rows (below 128; the rows end at a null name)
//    0        Ref32  the current layer's name
//    4        i16    first shown row x 6, 0 at the start
//    6 + 6k   Ref32  row k: the layer's name buffer (34 bytes) in the
//                    working copy of the record; the entry's number lies in
//                    the two bytes before it; 0 ends the rows
//   10 + 6k   u16    row k: 1 = switched off, 0 = on
// gLayerMarks[k] is set by the dialog for each chosen row k (Add, Delete,
// Make Current) and cleared by the command.
//
// The dialogue's results: 0x58000001 OK, 0x58000002 Cancel, 0x58000003 Add,
// 0x58000007 Make Current, 0x5800000A Delete; any other runs it again.
// Layer edits record no undo; one that changes the world block's length
// empties the undo journal.
#pragma once

#include <cstdint>

#include "engine/shell_services.h"

enum : int32_t {
    LAYERBLOCK_CURRENT_ROW = -2,
    LAYERBLOCK_ROW_COUNT = -1,
    LAYERBLOCK_CURRENT_NAME = 0,
    LAYERBLOCK_SCROLL = 4,
    LAYERBLOCK_ROWS = 6,
    LAYERROW_NAME = 0,
    LAYERROW_OFF = 4,
    kLayerRowSize = 6,
    kLayerBlockBefore = 2,
    kMaxLayers = 256,
    kLayerRowsShown = 10,
};
enum : uint32_t {
    LAYERSRESULT_ADD = RESULT_THIRD,
    LAYERSRESULT_MAKE_CURRENT = 0x58000007,
    LAYERSRESULT_DELETE = 0x5800000A,
};
// An entry number that marks an entry deleted in the working copy.
constexpr uint16_t kDeletedLayer = 0xFFFF;
constexpr const char* kLayersDialogue = "EDIT_W_LAYERS";

extern uint8_t gLayerMarks[kMaxLayers];

// Whether layer n is switched off / switches it.
bool LayerHidden(int32_t n);
void SetLayerHidden(int32_t n, bool hidden);

// The entry of layer `layer` in the layer record, or the first entry when no
// entry has that number; null without a layer record.
uint8_t* FindLayerEntry(uint16_t layer);
// The lowest number 0..255 no entry of the record uses; 0xFFFF when all are.
uint16_t FreeLayerNumber(const uint8_t* record);
// Removes the layer record (nothing without one).
void DeleteLayerRecord();
// The layer number chosen in the "Select Layer" pick list (every entry, the
// given layer preselected), or `layer` when nothing was chosen.
uint16_t SelectLayerDialogue(uint16_t layer);
// Edit Layers: runs EDIT_W_LAYERS over a working copy of the layer record
// (see the head) until OK or Cancel. OK moves the objects of deleted layers
// to layer 0, stores the surviving entries as the new record and takes the
// current layer and the switched-off bits; Cancel puts the bits back and
// leaves the record as it was. Nothing happens without a world record list
// or without memory.
void LayersCommand();
