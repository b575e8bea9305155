// Services of the image, sound, layout, keyboard and resource editors that the
// engine core, storage and script code call (most through cells of the device
// library service table). Declared here, on the engine's side, and defined by
// the editors that own them (editors/image, editors/sound, editors/layout,
// editors/keyboard, editors/resource, and editors/media for what they share):
// the engine never includes an editor's header.
#pragma once

#include <cstdint>

#include "engine/core/device_library.h"
#include "engine/core/display_device.h"

// ---- layout editor ----------------------------------------------------------------------------
// The device libraries' layout services (editors/layout/layout_records.h):
// a window added after the screen layout of window `a` (its number, or -1);
// window n removed (not the current one); an instrument set at a 1-based
// position of a window (0 appends; the slot + 1, or -1) or cleared; an icon
// written into a set (the set, or -1; gLastIconPosition the position used)
// or removed. The working copy of the current view follows its record.
int16_t AddViewRecord(const uint8_t* view, int32_t a);
int16_t RemoveViewRecord(int32_t n);
int16_t SetViewListEntry(const uint8_t* entry, int32_t view, int32_t position);
int16_t ClearViewListEntry(int32_t view, int32_t position);
int16_t AddIconToList(const uint8_t* entry, int32_t list, int32_t position, int32_t flag);
int16_t DeleteIconFromList(int32_t iconSet, int32_t position);
extern int32_t gLastIconPosition;
// Runs one command of the layout editor (0x4D00A017 commits its changes).
void DispatchLayoutCommand(uint32_t code);
// User functions (editors/layout/layout_user_functions.h): function codes
// 0x46008000 + n (n 0..127) run the configuration's type-9 record n.
// Launch_EDIT_USERKPL edits the program of the function a code names in the
// dialogue "EDIT_USERKPL": 0 when that dialogue is missing; a code that names
// no user function edits nothing and answers the code with its low 7 bits
// cleared; otherwise 1.
constexpr uint32_t kUserFunctionFirst = 0x46008000;
constexpr uint32_t kUserFunctionLast = 0x4600807F;
constexpr uint32_t kUserFunctionNumberMask = 0x7F;
inline bool IsUserFunctionCode(uint32_t code) { return code >= kUserFunctionFirst && code <= kUserFunctionLast; }
int32_t Launch_EDIT_USERKPL(uint32_t code);
// Marker settings: 0x46004000 | (marker << 8) | (value AND 0xFF) sets script
// flag `marker` (0..63) to `value` (-128..127). The function pick lists offer
// the generic code kMarkerSettingFirst for all of them.
constexpr uint32_t kMarkerSettingFirst = 0x46004000;
constexpr uint32_t kMarkerSettingLast = 0x46007FFF;
constexpr uint32_t kMarkerSettingBits = 0x3FFF;  // the marker and the value
constexpr int32_t kMarkerShift = 8;
constexpr uint32_t kMarkerMask = 0x3F;
constexpr uint32_t kMarkerValueMask = 0xFF;
inline bool IsMarkerSettingCode(uint32_t code) { return code >= kMarkerSettingFirst && code <= kMarkerSettingLast; }
// The data block of "EDIT_MARKFUNC": a pick result, the chosen entry's name
// and its code, whose marker and value bits the dialogue's OK replaces.
struct T_MARKERPICK {
    const char* name;
    uint32_t code;
};
// Runs "EDIT_MARKFUNC" on the pick: true on OK (pick->code holds the new
// marker setting), false on Cancel (pick->code as it was).
bool ComposeMarkerSetting(T_MARKERPICK* pick);
// Replace bytes inside gConfigBlock / gLayoutBlock, growing the block by half
// again when needed (the out-of-memory alert and gOutOfMemoryFlag when it cannot).
int16_t ResizeConfigBlock(uint8_t* at, int32_t newLength, int32_t oldLength, const uint8_t* source);
int16_t ResizeLayoutBlock(uint8_t* at, int32_t newLength, int32_t oldLength, const uint8_t* source);

// ---- keyboard editor ------------------------------------------------------------------------------
// The data block of "EDIT_K_TABLE", the bindings of one key while it is
// edited: the codes of the four banks (plain, Shift, Ctrl, Alt), the key's
// label and scan code, and the names of the plain, Shift and Ctrl codes.
constexpr int32_t kKeyBanks = 4;
constexpr int32_t kKeyNamedBanks = 3;
constexpr int32_t kKeyCodeNameSize = 80;
struct T_KEYEDITBLOCK {
    uint32_t codes[kKeyBanks];
    const char* label;
    int32_t key;
    char* names[kKeyNamedBanks];  // each a buffer of kKeyCodeNameSize bytes
};

// ---- image editor ------------------------------------------------------------------------------
// The device libraries' slot services: an image {uint16 width word, uint16
// height word, Ref32 data} stored into slot n (a used slot is replaced; -1:
// the first free slot) under `name`: its number, or -1. Deleting a used
// slot: 0, or -1 for a free slot or a bad number.
int16_t StoreImageSlot(const uint8_t* image, const char* name, int32_t n);
int16_t DeleteImageSlot(int32_t n);
// Replaces bytes inside gImageBlock (growing it to the used length, the
// change and 65536 bytes when needed), keeping the name list, the stamp and
// every image's data pointing at the same bytes. 0, or -1 (out of memory
// after the alert, gOutOfMemoryFlag set; or a range outside the block).
int16_t ResizeImageBlock(uint8_t* at, int32_t newLength, int32_t oldLength, uint8_t* blockEnd,
                         const uint8_t* source);
// The name of image n into buffer (at least 32 bytes): its name record's, a
// numbered default for an unnamed image, "(no image)" for a free slot or a
// number out of range.
void GetImageName(char* buffer, int32_t n);
// The image palette remapping. Each world image is mapped to the world
// palette (gPaletteRgb): its pixels through the table of its own palette, or
// of the shared palette (colour 0 then stays 0), when that palette differs
// from the world's; then the world palette becomes the shared palette and
// every own palette goes. The images are registered again and marked
// modified. 0 (also when there are no images), or -1 with the images as they
// were and the reason in gMessageText (a damaged image block, or no memory).
int32_t RemapAllImagesToPalette();
// Fills table[256]: entry i is the colour of the world palette (768 bytes
// RGB) from 16 to 255 nearest to colour i of `palette` by the sum of the
// three channel differences; ties keep the lowest number.
void BuildRemapTable(const uint8_t* palette, const uint8_t* world, uint8_t* table);
// Per display device, the answer of display operation 16 that the image
// editor keeps; the entry array is an engine block.
extern T_IMAGETABLEANSWER* gDeviceImageTableInfo[kDevicesPerClass];
// Frees the kept answer's entry array of one display and clears its entry.
void ReleaseDeviceImageTableInfo(int32_t device);
extern int32_t gImageEditorOwnPointer;  // the image editor draws the pointer itself

// ---- sound editor --------------------------------------------------------------------------------
// The device libraries' slot services (editors/sound): a sound record
// stored into slot n (n negative or past the last: appended) under `name`:
// the slot used, or -1. Deleting slot n (1-based) leaves a silent record
// named "__EMPTY": 0, or -1.
int16_t StoreSoundSlot(const uint8_t* sound, const char* name, int32_t n);
int16_t DeleteSoundSlot(int32_t n);
// The name of sound slot n into buffer (at least 32 bytes): its name
// record's, else its default name; the empty name for a slot out of range.
void GetSoundName(char* buffer, int32_t n);
// Imports the first sound of a sound file (a multi-channel WAVE's mix) into
// the world's sounds: its slot, or -1 (nothing read).
int32_t ImportSoundFileToWorld(const char* path);
// The sound pick list (editors/sound/sound_data.h): flags >= 0 shows it with
// `title` and returns the chosen entries, flags < 0 returns the list; the
// caller frees it with FreeMemory; null on cancel or without memory.
struct T_PICKENTRY;
T_PICKENTRY* BuildSoundList(const char* title, int32_t flags);
// The sound editor's radix-2 transform of 2^order points of re and im in
// place (order 1 .. 10; flags as a signed 16-bit value below 0: the inverse,
// scaled by 1 / N): 0, or -1 for a bad order or a null array.
int16_t ComputeFft(float* re, float* im, int32_t order, int32_t flags);

// ---- resource editor -------------------------------------------------------------------------------
int16_t AddResourceToWorld(const uint8_t* resource);
int16_t DeleteResourceByName(const char* name);
uint8_t* ResourceEditorImport(const char* path, int32_t flags);
int16_t ResourceEditorSave(uint8_t* block);
// A clip art's dialogues: a new resource block (engine memory, the caller
// frees it) of the world's dialogues named in `names` (`count` texts, in that
// order; a name the world lacks is left out); its size in *size. Null without
// memory or when no name is the world's.
uint8_t* ResourceEditorExport(const char* const* names, int32_t count, int32_t* size);
// Merges the dialogues of a resource block in memory (`used` bytes, checked
// first) into the world's: identical ones are reused, clashing names made
// unique. `renames` gets, per merged dialogue, its old name and its name in
// the world (NUL-ended texts one after the other, at most `room` bytes).
// The number of texts written, or -1 (a damaged block or no memory: the
// world's block unchanged).
int32_t ResourceEditorMergeBlock(const uint8_t* block, int32_t used, char* renames, int32_t room);
int16_t ReplaceResourceBytes(uint8_t* at, int32_t newLength, int32_t oldLength, uint8_t* blockEnd,
                             const uint8_t* source);
int16_t ReplaceResourceWorkBytes(uint8_t* at, int32_t newLength, int32_t oldLength, uint8_t* blockEnd,
                                 const uint8_t* source);
extern int32_t gResourceEditPosition;
extern int32_t gResourceEditIndex;
