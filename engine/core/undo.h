// The undo journal's block-editing primitive and the calls that quiet the
// sound and timing devices around disk work.
#pragma once

#include <cstdint>

// The undo journal buffer (gUndoBufferSize bytes) and its top; the last byte
// of the buffer holds the 0xFF end mark.
extern uint8_t* gUndoBuffer;
extern uint8_t* gUndoJournalTop;

// Replaces the oldLen bytes at `at` by newLen bytes from src, moving what
// follows within the block that ends at blockEnd. usedFromAt is the number of
// bytes in use from `at` on, the old range included. 0, or -1 with nothing
// changed when the block would grow and blockEnd - at - usedFromAt is less
// than the growth + 8. A src inside (at, blockEnd) is moved with the bytes.
int16_t ReplaceBlockBytes(uint8_t* at, int32_t newLen, int32_t oldLen, uint8_t* blockEnd,
                          const uint8_t* src, int32_t usedFromAt);

// Stop-all (operation 4) of every active sound device.
void StopAllSounds();
// Pause (operation 6) / resume (operation 5) of the current timing device
// around file access, when a timing device is active.
void PauseTimingForFileAccess(int32_t arg);
void ResumeTimingAfterFileAccess(int32_t arg);
