#include "engine/core/undo_journal.h"

#include <algorithm>
#include <cstring>

uint8_t* gUndoBuffer;
uint8_t* gUndoJournalTop;
uint8_t gUndoFlags;
int32_t gUndoSuspendCount;
uint8_t* gRedoBuffer;
uint8_t* gRedoTop;

void CopyInSlices(uint8_t* to, const uint8_t* from, int64_t count) {
    while (count > 0) {
        int32_t slice = int32_t(std::min<int64_t>(count, kMoveSlice));
        std::memmove(to, from, size_t(slice));
        to += slice;
        from += slice;
        count -= slice;
    }
}

// ---- block editing --------------------------------------------------------------------------------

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
        // Only the bytes in use move; a caller that gives none moves what
        // lies up to the block's end.
        const int64_t used = usedFromAt > 0 ? std::min<int64_t>(std::max(usedFromAt, oldLen), span) : span;
        if (delta < 0) {
            // Shrink: the bytes from at + (oldLen - newLen) up to the end of
            // the used part move down to `at`, front to back; the bytes they
            // leave at the end of the used part are cleared.
            CopyInSlices(at, at - delta, used + delta);
            if (used < span) std::memset(at + used + delta, 0, size_t(-delta));
        } else {
            // Grow: the bytes from `at` up to the end of the used part (or
            // blockEnd - growth) move up, back to front.
            int64_t count = std::min<int64_t>(used, span - delta);
            while (count > 0) {
                int32_t slice = int32_t(std::min<int64_t>(count, kMoveSlice));
                count -= slice;
                std::memmove(at + count + delta, at + count, size_t(slice));
            }
        }
    }
    if (src && newLen > 0) CopyInSlices(at, src, newLen);
    return 0;
}
