// Sounds into and out of the world: the reader of RIFF WAVE files, raw
// 8-bit sample files ("GOLD SAMPLE") and sound chunks; the merge of what it
// read into the world's sound block (identical records are reused); the
// packer of chosen sounds into a new sound block; and the editor's Load,
// Import Sound and Save Selection commands built on them.
//
// WAVE files: "RIFF" at 0, "WAVEfmt " at 8, the format code at 20, the
// sample rate at 24, the block align at 32, the bits per sample at 34; from
// byte 12 chunks {char[4] id, uint32 size} are skipped by their size (and the
// pad byte after an odd size) until "data", whose frames follow. A file of
// more than one channel gives the mix (record 0, the frame's mean) and one
// record per channel. Only PCM samples are read; a file coded otherwise is
// refused naming its coding. The header and the data size are read first,
// the data then in pieces: every size and count is bounded by the file.
#pragma once

#include <cstdint>
#include <string>

#include "engine/dialogue/pick_lists.h"

// The WAVE header fields the reader uses ("fmt " is the first chunk).
enum : int32_t {
    WAVE_RIFF = 0,
    WAVE_FORMAT_TAG = 8,   // "WAVEfmt "
    WAVE_FMT_SIZE = 16,    // uint32: the "fmt " chunk's size
    WAVE_FORMAT_CODE = 20, // uint16: how the samples are coded
    WAVE_SAMPLE_RATE = 24,
    WAVE_BLOCK_ALIGN = 32,
    WAVE_BITS = 34,
    WAVE_SUBFORMAT = 44,   // uint16: the coding of the extensible form (the first word of its GUID)
    kWaveHeaderSize = 44,
    kWaveReadHead = 46,    // the bytes read before the chunk walk
    kWaveFmtLeast = 16,    // the smallest "fmt " chunk
    kWaveExtensibleFmt = 40,  // an extensible "fmt " chunk, up to its subformat
    kWaveFirstChunk = 12,
    kWaveChunkHead = 8,    // a chunk's head: char[4] id, then
    WAVECHUNK_SIZE = 4,    // uint32 size of what follows the head
    kRawHeaderSize = 44,
    kRawMarkLength = 11,
};

// Format codes of WAVE files: only PCM is read (8 and 16 bits as they are,
// 24 and 32 bits reduced to 16); the others are refused by name.
enum : int32_t {
    WAVEFMT_PCM = 1,
    WAVEFMT_ADPCM = 2,
    WAVEFMT_FLOAT = 3,
    WAVEFMT_ALAW = 6,
    WAVEFMT_ULAW = 7,
    WAVEFMT_IMA_ADPCM = 0x11,
    WAVEFMT_MPEG_LAYER3 = 0x55,
    WAVEFMT_EXTENSIBLE = 0xFFFE,
};

// The import block: what one ReadSoundFile read, laid out as a sound block
// (records from 256). Null after a merge.
extern uint8_t* gSoundImportBlock;
extern int32_t gSoundImportUsed;
// The name of the file it was read from, and whether its refusals are
// silent (ReadSoundFile's `quiet`).
extern std::string gSoundImportName;
extern bool gSoundImportQuiet;

// Reads a sound file. ask = 0 returns the list of every record not named
// "__EMPTY" ({name, record index, 0}); otherwise the list is shown (one
// record: preselected) and the chosen entries are returned. Null when
// nothing was read (a file it cannot read or does not recognise gets an
// alert naming it, unless `quiet`), or on cancel. The caller frees the list.
T_PICKENTRY* ReadSoundFile(const char* path, int32_t ask, bool quiet = false);
// Merges the listed records of the import block into gSoundBlock (a record
// identical to a world record, or to one listed before it, takes that
// slot), frees the import block and writes each entry's slot into its value.
// 0, or -1 with the world's sounds as they were: no memory for all of them
// (an alert naming the file unless the read was quiet; gOutOfMemoryFlag set).
int32_t AddSoundsToWorld(T_PICKENTRY* list);
// Imports the first sound of a file (a multi-channel WAVE's mix): its slot,
// or -1.
int32_t ImportSoundFileToWorld(const char* path);
// The Warehouse's preview: plays the file's first sound without keeping it
// (the world's sounds and their modified bit are as before); the pointer
// image is put back. SetDialogueSavedPointer's answer.
int16_t PreviewSoundFile(const char* path);
// Packs the listed world slots into a new sound block in list order (each
// entry's value becomes its new slot); the caller frees it. Null without
// memory.
uint8_t* BuildSoundBlockForExport(T_PICKENTRY* list, int32_t* size);

// ---- the editor's commands -----------------------------------------------------------------------
// Load (0x4D020004, any sound file) and Import Sound (0x4D010004, WAVE files).
void LoadSoundsCommand();
void ImportSoundCommand();
// The Import/Export Sounds dialog's Import: Import Sound without the pick
// list (every sound of the file).
void ImportSoundsForDialog();
// Save Selection (0x4D020005): chosen sounds to a sound chunk file.
void ExportSoundsCommand();
// The remembered folder and pattern of the import and export selectors.
extern std::string gSoundImportFolder;
extern std::string gSoundImportPattern;
