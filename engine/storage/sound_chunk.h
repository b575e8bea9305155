// The sound chunk "SOUN" (files .SND, the sound member of a world): its
// stored layout and the check every reader runs before it trusts one.
//
//     0  chunk header; at 236 the stamp offset, at 240 the name table's
//        offset (0 none), at 244 the tag "SOUN"
//   256  sound records back to back, slot n being the n-th:
//          +0  int16 format: 0 signed 8-bit samples, 1 signed 16-bit
//              samples (little-endian); -1 here ends the list
//          +2  int32 record length: 12 + the sample bytes
//          +6  rate code: the note at which the sound plays at its own rate
//          +7  a byte copied, not read
//          +8  int32 device word, copied, not read
//         +12  the samples
//   name table: the shared name-table layout (engine/shape/name_table.h)
//        with records {uint16 kind 6, uint16 length 38, uint16 slot,
//        char name[32]}.
#pragma once

#include <cstdint>
#include <string>

enum : int32_t {
    SOUNDREC_FORMAT = 0,   // int16
    SOUNDREC_LENGTH = 2,   // int32
    SOUNDREC_RATE = 6,     // uint8
    SOUNDREC_SPARE = 7,    // uint8
    SOUNDREC_DEVICE = 8,   // int32
    SOUNDREC_SAMPLES = 12,
    kSoundRecordHead = 12,
    kSoundRecordsAt = 256,
    kSoundListEndSize = 2,
    SNDNAME_SLOT = 4,      // uint16 in a name record
    SNDNAME_TEXT = 6,      // char[32]
    kSoundNameRecordLength = 38,
    kSoundNameGroupLength = 40,  // the record and its group end
    kSoundNameSize = 32,         // at most 31 characters and a NUL
    kEmptySoundNameTableLength = 4,
};
enum : int16_t {
    SOUNDFMT_8BIT = 0,
    SOUNDFMT_16BIT = 1,
    kSoundListEnd = -1,
};
// Rate codes: the note at which a sound plays at 11025, 22050 and 44100
// samples per second when the editor plays at its default note.
enum : uint8_t {
    SOUNDRATE_11025 = '@',
    SOUNDRATE_22050 = '4',
    SOUNDRATE_44100 = '(',
};
constexpr int32_t kSoundDefaultPlayNote = 64;

// Samples per second of a sound played d semitones above its rate code
// (defined for d >= -144).
int32_t SemitoneRate(int32_t d);

// Checks a sound chunk of `used` bytes as every reader walks it: records of
// format 0 or 1 whose lengths fit (16-bit records an even number of sample
// bytes) ended by -1 inside the chunk; a name table, when its offset is not
// 0, behind the list and ending inside the chunk with every record's length
// inside its group; a stamp offset inside the chunk. 0, or -1 with the
// fault in `why`.
int32_t CheckSoundChunk(const uint8_t* chunk, int32_t used, std::string* why);
// The number of records of a chunk that passed the check.
int32_t CountSoundRecords(const uint8_t* chunk);
