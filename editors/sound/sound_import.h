// Sounds into and out of the world: the reader of RIFF WAVE files, raw
// 8-bit sample files ("GOLD SAMPLE") and sound chunks; the merge of what it
// read into the world's sound block (identical records are reused); the
// packer of chosen sounds into a new sound block; and the editor's Load,
// Import Sound and Save Selection commands built on them.
//
// WAVE files: "RIFF" at 0, "WAVEfmt " at 8, the sample rate at 24, the block
// align at 32, the bits per sample at 34; from byte 12 chunks {char[4] id,
// uint32 size} are skipped by their size until "data", whose frames follow.
// A file of more than one channel gives the mix (record 0, the frame's mean)
// and one record per channel. Every size and count is bounded by the file.
#pragma once

#include <cstdint>
#include <string>

#include "engine/dialogue/pick_lists.h"

// The WAVE header fields the reader uses.
enum : int32_t {
    WAVE_RIFF = 0,
    WAVE_FORMAT_TAG = 8,   // "WAVEfmt "
    WAVE_SAMPLE_RATE = 24,
    WAVE_BLOCK_ALIGN = 32,
    WAVE_BITS = 34,
    kWaveHeaderSize = 44,
    kWaveFirstChunk = 12,
    kWaveChunkHead = 8,
    kRawHeaderSize = 44,
    kRawMarkLength = 11,
};

// The import block: what one ReadSoundFile read, laid out as a sound block
// (records from 256). Null after a merge.
extern uint8_t* gSoundImportBlock;
extern int32_t gSoundImportUsed;

// Reads a sound file. ask = 0 returns the list of every record not named
// "__EMPTY" ({name, record index, 0}); otherwise the list is shown (one
// record: preselected) and the chosen entries are returned. Null when
// nothing was read (a file it cannot read or does not recognise gets an
// alert naming it, unless `quiet`), or on cancel. The caller frees the list.
T_PICKENTRY* ReadSoundFile(const char* path, int32_t ask, bool quiet = false);
// Merges the listed records of the import block into gSoundBlock (a record
// identical to a world record reuses its slot), frees the import block and
// writes each entry's slot into its value. 0, or -1 (no memory).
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
