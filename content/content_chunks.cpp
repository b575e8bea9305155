/*
 * Appends integers low byte first and fixed-size text to a growing byte buffer, and puts a
 * 256-byte header in front of finished chunk data. The signed writers cast to unsigned and call
 * the unsigned ones, so the byte order is set in one place for each width.
 */
#include "content/content_chunks.h"

#include <cstring>

#include "engine/storage/chunk_file.h"

void PutU8(Bytes& b, uint8_t v) { b.push_back(v); }
void PutI16(Bytes& b, int16_t v) { PutU16(b, static_cast<uint16_t>(v)); }
void PutU16(Bytes& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v & 0xFF));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void PutI32(Bytes& b, int32_t v) { PutU32(b, static_cast<uint32_t>(v)); }
void PutU32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutFixedText(Bytes& b, const std::string& text, size_t size) {
    // With size 0, size - 1 would wrap to a huge value and the whole text would be copied.
    if (size == 0) return;
    size_t n = std::min(text.size(), size - 1);
    b.insert(b.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
    b.insert(b.end(), size - n, 0);
}

Bytes MakeChunk(const char tag[4], const std::string& headerText, int32_t tableOffset, const Bytes& data) {
    Bytes chunk(256, 0);
    std::memcpy(chunk.data(), kChunkBanner, sizeof kChunkBanner);
    // The text area runs from 48 to 199.
    std::memcpy(chunk.data() + 48, headerText.data(), std::min<size_t>(headerText.size(), 152));
    Bytes word;
    PutI32(word, tableOffset);
    std::memcpy(chunk.data() + 240, word.data(), 4);
    std::memcpy(chunk.data() + 244, tag, 4);
    // 248: int16 0; 250: save counter 0; version 5.10.
    chunk[254] = 5;
    chunk[255] = 10;
    chunk.insert(chunk.end(), data.begin(), data.end());
    return chunk;
}
