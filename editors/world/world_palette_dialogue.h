// The palette editor of the editors (RunPaletteDialogue, declared in
// engine/world_editor_services.h) and the palette-chunk services behind it.
//
// The dialogue edits the live palette: the current palette's RGB table
// (gPaletteRgb, the working copy the display shows), its colour information
// (gPaletteColourInfo) and its shade ranges (gPaletteShadeRanges), both inside
// the palette chunk. Every change goes to the display at once, is one undo
// step (step codes below) and marks the palette modified (CHUNKBIT_PALETTE).
// OK keeps the changes and writes the working RGB table into the palette's
// colour record; Cancel puts back the three tables as they were when the
// dialogue (or the last palette switch) began.
//
// The dialog reads and writes gPaletteDialogueBlock (PALBLOCK_* offsets in
// palette_dialogue_block.h) and returns PALCMD_* codes, which run through
// PaletteDialogueCommand; the codes the facet dialogues do not handle come
// here (PaletteEditorCommand).
//
// Palette chunk: after the 256-byte chunk header, records {i16 kind, u16
// length with the 4-byte head, data} ended by a negative kind; kind 0 the
// 768 RGB bytes, 1 the 256 8-byte information entries, 2 the 256 shade-range
// bytes. Palette n (from 0) is the n-th record of each kind.
#pragma once

#include <cstdint>

#include "editors/world/palette_dialogue_block.h"

extern uint8_t gPaletteDialogueBlock[kPaletteBlockSize];
// The name of the palette dialogue that runs (empty when none).
extern char gPaletteDialogueName[32];
// Set when the components were applied since the dialog last changed them;
// the snapshot holds the components as last loaded.
extern uint8_t gComponentsChanged;
extern uint8_t gComponentSnapshot[3];
extern uint32_t gLastPaletteCommand;
// The colour clipboard: RGB triples and their number.
extern uint8_t gColourClipboard[768];
extern int32_t gColourClipboardCount;
// The number of palettes in the chunk (every kind has this many records).
extern int32_t gPaletteCount;

// Undo step codes of the palette editor.
constexpr int32_t kUndoStepPaletteColours = 40;
constexpr int32_t kUndoStepColourInfo = 42;
constexpr int32_t kUndoStepShadeRanges = 43;

// "Palette...": the palette editor EDIT_PALETTE.
void WorldCmd_Palette();
// Records the n bytes at p, of the palette's tables, for undo in the group
// of the editor that runs the palette (the image editor's own when it opened
// the dialogue). A range of the working colours records the same range of
// the palette's colour record as well, which the dialogue's OK brings level
// with them: an undo then puts both back. 0 when the user chose to abandon
// the change (too large for the journal), else 1.
int16_t SavePaletteBytes(uint8_t* p, int32_t n);

// Runs one palette-editor code (the codes PaletteDialogueCommand has no case
// for); a code the editor does not know goes to the device library's
// command fallback (callback cell 78). Returns the code.
int32_t PaletteEditorCommand(uint32_t code);

// Runs one code of the environment dialogues (palette, facet colour, facet
// direction); returns the code. A pending engine message is shown first (and
// the code then does nothing); the facet codes paint, take, flip and step
// cells; the others run through PaletteEditorCommand.
int32_t PaletteDialogueCommand(uint32_t code);
// Nothing came from an environment dialogue: the view's own input runs
// through PaletteDialogueCommand. True when that input ended the run (the
// named dialogue is closed then).
bool DrainViewInput(const char* dialogue);

// Makes the palette chunk consistent: a chunk with a kind missing or a
// damaged record list becomes the built-in palette (one palette); kinds with
// fewer records get copies of their last record until every kind has as many
// as the largest count. Selects the current palette again (palette 0 when the
// chunk was replaced) and sets gPaletteCount; a change empties the undo
// journal (its palette addresses may point where the chunk was). 0, or -1 when memory ran out or
// there is no built-in palette (the alert is the caller's).
int32_t EnsurePaletteRecords();

// Replaces oldLength bytes at `at` (inside the palette chunk) by newLength
// bytes from source (null: zeros), growing the chunk by half again while it is
// short. The palette pointers into the chunk and the header's offset field
// at +240 keep pointing at the same bytes (a pointer into the replaced bytes
// goes to the built-in palette). Returns how far the chunk moved; when it
// cannot grow, gOutOfMemoryFlag is set and nothing changed.
int32_t ResizePaletteBlock(uint8_t* at, int32_t newLength, int32_t oldLength, const uint8_t* source);

// Checks a palette record list handed to StorePalette: records of kinds 0, 1
// and 2, each at most once, each exactly as long as its kind needs, ended by
// a negative kind, read no further than `limit` bytes. The number of records,
// or -1 when the list is malformed.
int32_t CheckPaletteRecordList(const uint8_t* records, int32_t limit);
// StorePalette and DeletePalette (engine/world_editor_services.h) number the
// palettes from 1; a change empties the undo journal as above.
// The most bytes a well-formed list can take (three records and the end).
constexpr int32_t kPaletteRecordListMax = 772 + 2052 + 260 + 2;
