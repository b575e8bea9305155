// The loaders of the components a configuration names: each finds its entry
// by the selection rule (engine/core/config.h), reads the chunk file it names
// into the component's block (or copies the built-in default), checks it
// before it takes the place of what the block held, and notes where it came
// from. Beside them: the application of a configuration block at start-up
// (which measures the files it names into the blocks' capacities), the
// checks of the chunks the loaders read, and the selection of a palette.
//
// Failures follow the start-up rule: while gEngineReady is 0 a load failure
// ends the process (FatalError); once it is 1 the call returns a negative
// value and leaves the previous buffer contents.
#pragma once

#include <cstdint>
#include <string>

// ---- applying a block -----------------------------------------------------------------
// Applies one block's list: the view-type count becomes 0, the view count 1
// and view 0 the default view, then every entry in order (general settings,
// chunk sizes into the capacities, views, device libraries of types 6/32,
// mark functions, view types, input timing, users, records 31/33/36).
// A damaged list is refused before anything is applied. 0, or -1 after start.
int32_t ApplyConfigEntries(uint8_t* block, int32_t used);

// ---- checks of the chunks the loaders read ------------------------------------------------
// Each checks a chunk of `used` bytes the way its loader and the code after
// it read it: 0, or -1 with a short description of the first fault in *why.
// A loader refuses a chunk that fails with "ERROR: <kind> file NAME is
// damaged (<fault>)." and leaves its buffer, names and tables as they were.
// (Worlds: CheckWorldChunk, world_db.h; shapes: CheckShapeChunk.)
// Palette: records {int16 kind (negative ends), uint16 length, data} from
// byte 256; kinds 0, 1 and 2 hold at least 768, 2048 and 256 data bytes.
// A palette may hold no colour table (kind 0): the colours in force stay.
int32_t CheckPaletteChunk(const uint8_t* chunk, int32_t used, std::string* why);
// World messages: records {int16 number (negative ends), int16 length,
// text} from byte 256, each at least 5 bytes with its text ending inside it.
int32_t CheckWorldMessageChunk(const uint8_t* chunk, int32_t used, std::string* why);
// Images: int16 count (at most `records`) at 256, count records of 8 bytes
// {uint16 width, uint16 height, uint32 data offset} from 258, the shared
// palette (768 bytes, bit 15 of slot 0's height) inside the file; each
// image's pixels, hot spot (bit 14 of the width) and own palette (bit 15 of
// the height) behind the table and inside the file, no two sharing a byte;
// the name list's offset (at 240) 0, or inside the file and inside no
// image's data. The fault names the image ("image 3: ...").
int32_t CheckImageChunk(const uint8_t* chunk, int32_t used, int32_t records, std::string* why);
// The same check with the image apart: *slot is the number of the damaged
// image (0 for the shared palette), -1 when the fault is the chunk's own.
int32_t CheckImageSlots(const uint8_t* chunk, int32_t used, int32_t records, int32_t* slot, std::string* why);
// Before a world replaces the open one: reads the world, shape, palette,
// world-message and world-resource files that a configuration block's first entries of those
// types name (resolved as the loaders resolve them) and checks each as its
// loader will. Null, or the refusal text of the first damaged file (files
// that cannot be read are left to the caller's measure).
const char* CheckNamedComponents(uint8_t* block, int32_t used);

// ---- component loaders -----------------------------------------------------------------
int32_t LoadConfigWorld(int32_t n);
int32_t LoadConfigShapes(int32_t n);
int32_t LoadConfigPalette(int32_t n);
int32_t LoadConfigFont(int32_t n);
int32_t LoadConfigWorldMessages(int32_t n);
int32_t LoadConfigSystemResources(int32_t n);
int32_t LoadConfigWorldResources(int32_t n);
int32_t LoadConfigInterfaceImages(int32_t n);
int32_t LoadConfigWorldImages(int32_t n);
int32_t LoadConfigSounds(int32_t n);
int32_t LoadDataSlots();
// Fills gWorldMessageTable from a message chunk CheckWorldMessageChunk passed
// (emptied first; a later record of a number wins; numbers from 200 on get no
// entry).
void FillWorldMessages(uint8_t* block, int32_t used);
// Hands the world image block (a chunk CheckImageChunk passed, as it lies on
// disk) to the display devices as LoadConfigWorldImages does; without a
// block the display is told there are no images. 0, or -1 with gMessageText
// saying why (the block and its used length are left as they are).
int32_t RegisterWorldImages();
int32_t LoadConfigDevices();

// Loads the n-th system message file the configuration names (entry type 29,
// layout block first) into gSystemMessageBlock and points the table at its
// records; every entry a previous file filled is reset first, so no entry
// points into replaced text. No such entry: 0, nothing changes. A load
// failure or a damaged record list keeps the previous table and block and
// returns -1 once gEngineReady is set; before that it is FatalError.
int32_t LoadSystemMessages(int32_t n);

// ---- the palette ----------------------------------------------------------------------------
// Selects palette n of the palette block: its colour table (kind 0) goes to
// the working palette and the open display, its colour information (kind 1)
// and shade ranges (kind 2) are pointed at. 0 when palette n has a colour
// table, else -1 (0 at once when n is already selected).
int32_t SelectPalette(int32_t n);

// Where the built-in palette (gDefaultPaletteData) keeps its three records'
// data: after the 256-byte header, each record's 4-byte head, then 768 bytes
// of colours, 2048 of colour information and 256 of shade ranges.
constexpr int32_t kDefaultPaletteRgbAt = 256 + 4;
constexpr int32_t kDefaultPaletteColourInfoAt = kDefaultPaletteRgbAt + 768 + 4;
constexpr int32_t kDefaultPaletteShadeRangesAt = kDefaultPaletteColourInfoAt + 2048 + 4;

// Points gPaletteRgb, gPaletteColourInfo and gPaletteShadeRanges at the
// built-in palette's records (nothing without a built-in palette).
void PointPaletteAtDefault();

// The palette pointers as they stand.
struct T_PALETTEPOINTERS {
    uint8_t* rgb;
    uint8_t* colourInfo;
    uint8_t* shadeRanges;
};
// Before the palette block [block, block + capacity) is freed, grown or
// refilled: each palette pointer into it is pointed at the built-in
// palette's record of its kind (null without a built-in palette), since the
// palette that takes its place may lack that kind and SelectPalette points
// only at the kinds it finds. Returns the pointers as they were, for a
// change that fails and leaves the block as it was.
T_PALETTEPOINTERS DetachPalettePointers(const uint8_t* block, int32_t capacity);
void RestorePalettePointers(const T_PALETTEPOINTERS& kept);
