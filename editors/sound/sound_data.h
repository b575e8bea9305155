// The world's sounds (the SOUN chunk in gSoundBlock, laid out as
// engine/storage/sound_chunk.h gives it) and the services every user of
// sounds relies on: counting and walking records, names, the pick list,
// storing and deleting slots, and the one routine through which the block's
// bytes change (InsertSoundBlockBytes), which keeps the name table's and the
// stamp's offsets pointing at the same bytes.
//
// A slot named "__EMPTY" is free: it keeps a short silent record so that the
// slots behind it keep their numbers. A slot without a name record shows its
// default name (message 2202 with its number + 1).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/dialogue/pick_lists.h"
#include "engine/storage/sound_chunk.h"

// ---- state shared by the sound editor's layers ----------------------------------------------------
extern int16_t gSoundCurrentSlot;  // the editor's current sound, -1 none

// ---- reading ------------------------------------------------------------------------------------------
// The number of records of gSoundBlock; 0 without a block.
int32_t CountSounds();
// Record n (0 <= n < CountSounds()) inside gSoundBlock, or null.
uint8_t* SoundRecord(int32_t n);
// The byte offset of record n, or of the list end for n = CountSounds().
int32_t SoundRecordOffset(int32_t n);
// The number of samples of a record.
int32_t SoundSampleCount(const uint8_t* record);
// The offsets of the records of a block of `used` bytes, found in one walk
// that stops where CountSounds stops; `listEnd` (when given) receives the
// offset of the list end, or -1 when the block holds none.
std::vector<int32_t> SoundRecordOffsets(const uint8_t* block, int32_t used, int32_t* listEnd = nullptr);
// The name record of every slot number as NameTableFind finds it (the first
// kind-6 record in table order whose group holds that number), found in one
// walk of the table at `table` up to `end`; empty without a table.
std::unordered_map<uint16_t, uint8_t*> SoundNameRecordsBySlot(uint8_t* table, const uint8_t* end);
// The kind-6 name record of slot n, or null (no block, no table, no record).
uint8_t* FindSoundNameRecord(int32_t n);
// The name table of gSoundBlock, or null (no block, or an offset of 0 or
// outside the used bytes).
uint8_t* SoundNameTableStart();
// The name of slot n: its record's text, else the default name; the empty
// text of message 457 for a slot out of range or without a block.
std::string SoundName(int32_t n);
// The same into buffer (at least 32 bytes).
void GetSoundName(char* buffer, int32_t n);
// The names of every slot, 0 to CountSounds() - 1, found in one walk of the
// records and one of the name table (SoundName of each slot walks both).
std::vector<std::string> SoundNames();
// Message 2202 with n + 1.
std::string DefaultSoundName(int32_t n);
// Whether slot n is a free slot ("__EMPTY").
bool SoundSlotFree(int32_t n);

// ---- names --------------------------------------------------------------------------------------------
// 1 when `name` may name slot ownSlot; 0 for "__EMPTY" (alert "Illegal
// name") or for a name another slot's record has (alert "Name already in
// use", silent when ownSlot is negative). The scan stops at the first slot
// without a name record.
int32_t CheckSoundName(const char* name, int32_t ownSlot);
// The name table's offset, created empty at the end of the used bytes when
// the block has none; -1 without a block or memory.
int32_t EnsureSoundNameTable();
// Gives slot n the name: its record's text is overwritten, or a new group
// {6, 38, n, name} + 0xFFFF goes to the front of the groups. 0, or -1.
int32_t SetSoundNameRecord(int32_t n, const char* name);

// ---- the pick list ------------------------------------------------------------------------------------
// Entries {name, slot, 0} for every slot whose name is not "__EMPTY", the
// texts in 33-byte cells behind the entries, a null text ending the list;
// one AllocMemory block. flags >= 0: shown at once with `title` and the
// current sound preselected; the chosen entries are returned (null on
// cancel, the list then freed). flags < 0: the list itself. The caller
// frees what is returned; null without memory.
T_PICKENTRY* BuildSoundList(const char* title, int32_t flags);

// ---- changing the block ---------------------------------------------------------------------------------
// Replaces oldLength bytes at `place` (inside gSoundBlock) by newLength
// bytes from `source` (which may lie in the block), growing the block by
// half again while they do not fit (the devices get the moved block). The
// name-table and stamp offsets at or after the place move by the
// difference, gSoundBlockUsed too. Returns how far the block moved; on
// failure the out-of-memory alert, gOutOfMemoryFlag = 1 and nothing changed.
intptr_t InsertSoundBlockBytes(uint8_t* place, int32_t newLength, int32_t oldLength, const uint8_t* source);
// Makes the empty block (header, no records, an empty name table) when there
// is none. False after the out-of-memory alert.
bool EnsureSoundBlock();
// Grows gSoundBlock so that `extra` more bytes fit without a further move
// (the devices get the moved block). False, with nothing changed and no
// alert, when there is no block or no memory for it.
bool ReserveSoundBlockBytes(int64_t extra);
// Stores a record (its length from its +2) in slot n, or appends it when n
// is not below the count (or negative), and names the slot. Stops all
// sounds and hands the block to the devices. The slot used, or -1 (a bad
// record, or no memory).
int16_t SetSoundSlot(const uint8_t* record, const char* name, int32_t n);
// Frees slot n (1-based): a silent one-sample record named "__EMPTY", then
// FreeSoundBlockIfEmpty. 0, or -1 for n < 1 or a failed store.
int16_t DeleteSoundSlot(int32_t n);
// When every record is named "__EMPTY" (or there is none), the devices get
// no block, the block is freed and its modified bit cleared: 1; else 0.
int32_t FreeSoundBlockIfEmpty();
// Hands gSoundBlock to every active sound device.
void HandSoundsToDevices();
// Checks gSoundBlock (sound_chunk.h); 0, or -1 after the alert (message 3802
// with the fault).
int32_t CheckSoundBlock();
