// The 256-byte header every chunk starts with, in a file of its own, in a
// container member and in every engine block loaded from one (the world,
// shapes, palette, messages, configuration): banner, text, stamp offset,
// record table, tag, save counter and version. Chunk files are read and
// written by engine/storage/chunk_file.h.
#pragma once

#include <cstdint>

constexpr int32_t kChunkHeaderSize = 256;

enum : int32_t {
    CHUNK_TEXT = 48,            // header text (message 220), up to 199
    CHUNK_RESERVED_BYTE = 227,  // every writer stores 0
    CHUNK_RESERVED_WORD = 228,  // every writer stores 0
    CHUNK_STAMP_OFFSET = 236,   // int32, from the header's first byte; 0 = no stamp
    CHUNK_TABLE_OFFSET = 240,   // int32, record table of the chunk's data
    CHUNK_TAG = 244,            // four characters, no terminator
    CHUNK_ZERO = 248,           // int16 0
    CHUNK_COUNTER = 250,        // int32 save counter
    CHUNK_VERSION_MAJOR = 254,
    CHUNK_VERSION_MINOR = 255,
};
