// The clipboard pseudo-file: chunks saved and loaded under the reserved name
// "?CLIPBRD.VCA" are kept in memory, named by their chunk id, without the
// first 200 bytes of their header (banner and header text).
#pragma once

#include <cstdint>

extern uint8_t* gClipboardData;  // engine block, null when empty
extern int32_t gClipboardSize;   // bytes used

const char* GetClipboardFileName();
int32_t GetClipboardSize();
void ClearClipboard();
// Appends a record behind any earlier one of the same name: -1 when the
// store cannot grow (then unchanged) or the chunk is shorter than its 256-byte
// header; otherwise a non-negative count.
int32_t ClipboardPutChunk(const uint8_t* chunk, int32_t length, const char* name);
// Bytes placed in `dest` (banner, zeros to 200, then the stored bytes); 0 when
// the store is empty, the name is absent or the capacity is below 256. A
// smaller capacity than the chunk delivers only its first `capacity` bytes.
int32_t ClipboardGetChunk(uint8_t* dest, int32_t capacity, const char* name);
// Length of the first chunk stored under `name`, 0 when absent.
int32_t ClipboardChunkSize(const char* name);
