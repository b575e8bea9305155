#include "engine/storage/clipboard_file.h"

#include <algorithm>
#include <cstring>

#include "engine/core/bytes.h"
#include "engine/shell_services.h"
#include "engine/storage/chunk_file.h"

uint8_t* gClipboardData;
int32_t gClipboardSize;

namespace {

// A record: int32 length, the name and its terminator, then the chunk's bytes
// from 200 on. The first 200 bytes (banner and header text) are not kept.
enum : int32_t {
    CLIPREC_LENGTH = 0,  // int32, the whole record
    CLIPREC_NAME = 4,
};
constexpr int32_t kSkipped = 200;
constexpr int32_t kCopySlice = 32000;

// Offset of the first record stored under `name` (compared exactly), -1 when
// none. Records that do not fit the store end the walk.
int32_t FindRecord(const char* name, int32_t* recordLength) {
    if (!gClipboardData || !name) return -1;
    size_t nameLen = std::strlen(name);
    int32_t at = 0;
    while (gClipboardSize - at >= 5) {
        int32_t len = LoadI32(gClipboardData, at + CLIPREC_LENGTH);
        if (len < CLIPREC_NAME + 1 || len > gClipboardSize - at) return -1;
        const char* stored = reinterpret_cast<const char*>(gClipboardData + at + CLIPREC_NAME);
        size_t room = static_cast<size_t>(len - CLIPREC_NAME);
        if (nameLen < room && std::memcmp(stored, name, nameLen + 1) == 0) {
            *recordLength = len;
            return at;
        }
        at += len;
    }
    return -1;
}

}  // namespace

const char* GetClipboardFileName() { return kClipboardFileName; }

int32_t GetClipboardSize() { return gClipboardSize; }

void ClearClipboard() {
    FreeMemory(gClipboardData);
    gClipboardData = nullptr;
    gClipboardSize = 0;
}

int32_t ClipboardPutChunk(const uint8_t* chunk, int32_t length, const char* name) {
    // Anything shorter than a chunk header would give a record shorter than
    // its own head.
    if (!chunk || !name || length < kChunkHeaderSize) return -1;
    int64_t nameLen = static_cast<int64_t>(std::strlen(name));
    int64_t record = nameLen + length - 195;  // 4 + name + 1 + (length - 200)
    if (static_cast<int64_t>(gClipboardSize) + record > 0x7FFFFEFF) return -1;
    int32_t newSize = gClipboardSize + static_cast<int32_t>(record);
    uint8_t* grown = static_cast<uint8_t*>(gClipboardData ? ReallocMemory(gClipboardData, newSize)
                                                          : AllocMemory(newSize));
    if (!grown) return -1;
    gClipboardData = grown;
    uint8_t* at = gClipboardData + gClipboardSize;
    StoreI32(at, CLIPREC_LENGTH, static_cast<int32_t>(record));
    std::memcpy(at + CLIPREC_NAME, name, static_cast<size_t>(nameLen) + 1);
    uint8_t* dst = at + CLIPREC_NAME + nameLen + 1;
    for (int32_t done = kSkipped; done < length;) {
        int32_t slice = std::min(kCopySlice, length - done);
        std::memcpy(dst, chunk + done, static_cast<size_t>(slice));
        dst += slice;
        done += slice;
    }
    gClipboardSize = newSize;
    return static_cast<int32_t>(record);
}

int32_t ClipboardGetChunk(uint8_t* dest, int32_t capacity, const char* name) {
    int32_t record = 0;
    int32_t at = FindRecord(name, &record);
    // A destination that cannot hold a chunk header gets nothing.
    if (at < 0 || !dest || capacity < kChunkHeaderSize) return 0;
    int32_t nameLen = static_cast<int32_t>(std::strlen(name));
    int32_t data = record - 5 - nameLen;
    if (capacity < data + kSkipped) data = capacity - kSkipped;
    std::memset(dest, 0, kSkipped);
    std::memcpy(dest, kChunkBanner, kChunkBannerSize);
    std::memcpy(dest + kSkipped, gClipboardData + at + CLIPREC_NAME + nameLen + 1, static_cast<size_t>(data));
    return kSkipped + data;
}

int32_t ClipboardChunkSize(const char* name) {
    int32_t record = 0;
    if (FindRecord(name, &record) < 0) return 0;
    return record - static_cast<int32_t>(std::strlen(name)) + 195;
}
