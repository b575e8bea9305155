#include "engine/core/undo.h"

#include <algorithm>
#include <cstring>

#include "engine/core/device_library.h"

uint8_t* gUndoBuffer;
uint8_t* gUndoJournalTop;

static constexpr int32_t kMovePiece = 32000;

int16_t ReplaceBlockBytes(uint8_t* at, int32_t newLen, int32_t oldLen, uint8_t* blockEnd,
                          const uint8_t* src, int32_t usedFromAt) {
    if (!at || !blockEnd || newLen < 0 || oldLen < 0 || blockEnd < at) return -1;
    int32_t delta = newLen - oldLen;
    int64_t span = blockEnd - at;
    if (delta > 0 && span - usedFromAt < int64_t(delta) + 8) return -1;
    if (oldLen > span || newLen > span) return -1;  // both ranges must lie inside the block
    if (delta != 0) {
        // A source that lies behind `at` moves with the bytes.
        if (src && src > at && src < blockEnd) src += delta;
        if (delta < 0) {
            // Shrink: bytes from at + (oldLen - newLen) up to blockEnd move down
            // to `at`, front to back.
            uint8_t* from = at - delta;
            int64_t count = blockEnd - from;
            uint8_t* to = at;
            while (count > 0) {
                int32_t piece = int32_t(std::min<int64_t>(count, kMovePiece));
                std::memmove(to, from, size_t(piece));
                to += piece;
                from += piece;
                count -= piece;
            }
        } else {
            // Grow: bytes from `at` to blockEnd - growth move up, back to front.
            int64_t count = span - delta;
            while (count > 0) {
                int32_t piece = int32_t(std::min<int64_t>(count, kMovePiece));
                count -= piece;
                std::memmove(at + count + delta, at + count, size_t(piece));
            }
        }
    }
    if (src && newLen > 0) std::memmove(at, src, size_t(newLen));
    return 0;
}

void StopAllSounds() {
    int16_t keep = gCurrentSoundDevice;
    for (int i = 0; i < gSoundDeviceCount && i < kDevicesPerClass; ++i) {
        gCurrentSoundDevice = gSoundDeviceList[i];
        CallDeviceOp(DEVCLASS_SOUND, gCurrentSoundDevice, 4, nullptr);
    }
    if (gSoundDeviceCount > 0) return;  // the last device addressed stays current
    gCurrentSoundDevice = keep;
}

void PauseTimingForFileAccess(int32_t arg) {
    if (gActiveDeviceCounts[DEVCLASS_TIMING] <= 0) return;
    CallDeviceOpValue(DEVCLASS_TIMING, gCurrentTimingDevice, 6, arg);
}

void ResumeTimingAfterFileAccess(int32_t arg) {
    if (gActiveDeviceCounts[DEVCLASS_TIMING] <= 0) return;
    CallDeviceOpValue(DEVCLASS_TIMING, gCurrentTimingDevice, 5, arg);
}
