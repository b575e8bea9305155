#include "engine/storage/sound_chunk.h"

#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/shape/name_table.h"

namespace {

constexpr int32_t kSemitones = 12;
constexpr int32_t kLowestSemitone = -144;
// round(11025 x 2^(i/12)), i = 0..11.
constexpr int32_t kSemitoneRates[kSemitones] = {11025, 11681, 12375, 13111, 13891, 14717,
                                                 15592, 16519, 17501, 18542, 19644, 20812};

int32_t Fail(std::string* why, const char* text) {
    if (why) *why = text;
    return -1;
}

}  // namespace

int32_t SemitoneRate(int32_t d) {
    if (d >= 0) return kSemitoneRates[d % kSemitones] << (d / kSemitones);
    if (d < kLowestSemitone) d = kLowestSemitone;
    return kSemitoneRates[(d - kLowestSemitone) % kSemitones] >> ((kSemitones - 1 - d) / kSemitones);
}

int32_t CheckSoundChunk(const uint8_t* chunk, int32_t used, std::string* why) {
    if (chunk == nullptr || used < kSoundRecordsAt + kSoundListEndSize) return Fail(why, "it is too short");
    int32_t at = kSoundRecordsAt;
    for (;;) {
        if (used - at < kSoundListEndSize) return Fail(why, "its sound list has no end");
        const int16_t format = LoadI16(chunk, at);
        if (format == kSoundListEnd) break;
        if (format != SOUNDFMT_8BIT && format != SOUNDFMT_16BIT) return Fail(why, "a sound has an unknown sample format");
        if (used - at < kSoundRecordHead) return Fail(why, "a sound runs past the end of the file");
        const int32_t length = LoadI32(chunk, at + SOUNDREC_LENGTH);
        if (length < kSoundRecordHead || length > used - at) return Fail(why, "a sound runs past the end of the file");
        if (format == SOUNDFMT_16BIT && (length - kSoundRecordHead) % 2 != 0)
            return Fail(why, "a 16-bit sound has an odd number of bytes");
        at += length;
    }
    const int32_t listEnd = at + kSoundListEndSize;
    const int32_t table = LoadI32(chunk, CHUNK_TABLE_OFFSET);
    if (table != 0) {
        if (table < listEnd || table > used - kEmptySoundNameTableLength)
            return Fail(why, "its name table lies outside the file");
        uint8_t* t = const_cast<uint8_t*>(chunk) + table;
        const uint8_t* end = chunk + used;
        if (NameTableEnd(t, end) == nullptr) return Fail(why, "its name table has no end");
        bool bad = false;
        NameTableForEach(t, end, NAME_KIND_SOUND, [&](uint8_t* r) {
            if (LoadU16(r, T_NAMERECORD::kLength) != kSoundNameRecordLength) bad = true;
        });
        if (bad) return Fail(why, "a sound name record has the wrong length");
    }
    const int32_t stamp = LoadI32(chunk, CHUNK_STAMP_OFFSET);
    if (stamp < 0 || stamp > used) return Fail(why, "its stamp lies outside the file");
    return 0;
}

int32_t CountSoundRecords(const uint8_t* chunk) {
    int32_t n = 0;
    for (int32_t at = kSoundRecordsAt; LoadI16(chunk, at) != kSoundListEnd; at += LoadI32(chunk, at + SOUNDREC_LENGTH)) ++n;
    return n;
}
