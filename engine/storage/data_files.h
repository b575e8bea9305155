// The smaller file operations: saves of the preferences chunk and the
// separately stored system resource file (the File commands the save-changes
// question runs for the modified bits 0x400 and 0x20), pictures loaded into
// the 32 data slots through the image codec, the font file, and rectangles of
// pixels written as picture files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Saves the preferences chunk (gConfigBlock) as a configuration file: over the
// home folder's preferences file without a question while gSavingInPlace is
// set, else to a file the user picks (".CFG" added to a name without a dot).
// The chunk's records are refreshed from the engine first. 0 and bit 0x400
// cleared, or -1 (cancelled or failed; the old file and the bit stay).
// The user's own copy of the preferences file (LEW.CFG): read before the
// shipped one in the home folder, and where the preferences are saved; the
// program's folder is only read.
std::string UserPreferencesPath();
int32_t FileCmd_SaveConfig();
// The same over the preferences file, never asking (gSavingInPlace held for the call).
int32_t SaveConfigInPlace();

// Saves the system resource chunk as a resource file the user picks in the
// folder it came from (".RSC" added to a name without a dot). 0 and bit 0x20
// cleared, or -1.
int32_t FileCmd_SaveSystemResources();

// ---- data slots ------------------------------------------------------------------------------
// The folder and name of the last data-slot file, as typed and as resolved;
// the next selection starts there.
extern std::string gDataFileDirAsTyped;
extern std::string gDataFileNameAsTyped;
extern std::string gDataFileDir;
extern std::string gDataFileName;

// Palette flags of LoadDataSlotFile (low 16 bits): with kSlotPaletteAsk the
// user is asked about a PCX picture's own palette; otherwise a non-zero value
// keeps its palette block and 0 clears the block's marker byte.
constexpr uint32_t kSlotPaletteAsk = 0x8000;

// SelectDataSlotFile with the title of message 367 / message 2324.
int32_t PromptLoadDataSlot(int32_t slot);
int32_t PromptLoadDataSlotAlt(int32_t slot);
// Lets the user pick a picture (the six picture types and all files) and
// loads it into the slot asking about its palette. -1 for a slot outside 0 to
// 31, else LoadDataSlotFile's result.
int32_t SelectDataSlotFile(int32_t slot, const char* title);
// Loads a file into data slot 0..31: a file outside a container is converted
// by the image codec into the engine's picture form (an 8-bit PCX picture
// ending in its 769-byte palette block) first; a container member is taken
// as it is. The slot takes the bytes and the file's name only once all of
// them were read (a failure, or a picture over the codec's limits, leaves it
// as it was); Cancel in the palette question empties it. 0, or -1.
int32_t LoadDataSlotFile(const char* path, int32_t slot, int32_t paletteFlags);
// The whole of a picture file in the engine's picture form: a file outside a
// world container is converted by the image codec through a temporary file
// (removed again), a container member is read as it is. 0, -1 when it cannot
// be converted or read, -2 when no image codec library can be loaded.
int32_t ReadPictureFile(const std::string& path, std::vector<uint8_t>* bytes);

// ---- the font ----------------------------------------------------------------------------------
// The FONT chunk's layout (FONT_..., FONTREC_...) is in engine/core/display_device.h,
// beside the display interface that hands it to the displays.
// 0, or -1 with the first fault in *why.
int32_t CheckFontChunk(const uint8_t* chunk, int32_t used, std::string* why);
// Loads a font file into the font block (grown to its size + 1000 when
// smaller) once it passed CheckFontChunk, tells the display devices and
// applies the palette again; bit 0x10 is cleared. -1 (the font as it was and
// the undo journal emptied) for a missing, unreadable or damaged file.
int32_t LoadFontFile(const char* path);
// Saves the font block as a font file the user picks (".FNT" added to a name
// without a dot). 0 and bit 0x10 cleared, or -1.
int32_t FileCmd_SaveFont();

// ---- image files ----------------------------------------------------------------------------------
struct T_SAVERECT {
    int32_t x, y, width, height;
};
// Writes a rectangle of 8-bit pixels (rows of `width` bytes; null reads the
// rectangle from the current display device) as a picture file in codec
// format 0 BMP, 1 PNG or 3 PCX, with the palette given (null: the current
// one). Refused inside a world container (message 2612) and over a read-only
// file; an existing file is replaced only when the user agrees. 0 saved, -1
// failed or refused, -2 no path or rectangle.
int32_t SaveImageFile(const T_SAVERECT* rect, const uint8_t* pixels, const uint8_t* palette, const char* path,
                      int32_t format);
