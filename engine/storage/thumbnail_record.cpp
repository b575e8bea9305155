#include "engine/storage/thumbnail_record.h"

#include <array>
#include <cstring>

#include "engine/core/bytes.h"

namespace {

constexpr int32_t kPaletteEntry = 4;
constexpr int32_t kTriple = 3;
constexpr int32_t kColours = 256;
constexpr uint8_t kMaskWhite = 255;

void PutBitmapHead(uint8_t* head, int32_t bits, int32_t imageSize) {
    std::memset(head, 0, BMHEAD_BYTES);
    StoreU32(head, BMHEAD_SIZE, BMHEAD_BYTES);
    StoreI32(head, BMHEAD_WIDTH, kThumbSide);
    StoreI32(head, BMHEAD_HEIGHT, kThumbSide);
    StoreU16(head, BMHEAD_PLANES, 1);
    StoreU16(head, BMHEAD_BITS, static_cast<uint16_t>(bits));
    StoreU32(head, BMHEAD_IMAGE_SIZE, static_cast<uint32_t>(imageSize));
}

// ---- packing steps ----

// Renumbers the used colours 0, 1, ... in ascending order, writes their
// triples from THUMB_PALETTE and returns their count.
int32_t CompactColours(uint8_t* r) {
    std::array<bool, kColours> used{};
    for (int32_t i = 0; i < kThumbPixelBytes; ++i) used[r[THUMB_PIXELS + i]] = true;
    std::array<uint8_t, kColours> renumber{};
    int32_t a = 0;
    for (int32_t c = 0; c < kColours; ++c) {
        if (!used[c]) continue;
        renumber[c] = static_cast<uint8_t>(a);
        // a <= c, so the triple never overwrites an entry still to be read.
        std::memmove(r + THUMB_PALETTE + kTriple * a, r + THUMB_PALETTE + kPaletteEntry * c, kTriple);
        ++a;
    }
    for (int32_t i = 0; i < kThumbPixelBytes; ++i) r[THUMB_PIXELS + i] = renumber[r[THUMB_PIXELS + i]];
    StoreU32(r + THUMB_PICTURE_HEAD, BMHEAD_COLOURS_USED, static_cast<uint32_t>(a));
    StoreU32(r + THUMB_PICTURE_HEAD, BMHEAD_COLOURS_IMPORTANT, static_cast<uint32_t>(a));
    return a;
}

uint16_t PixelWord(const uint8_t* r, int32_t i) { return LoadU16(r, THUMB_PIXELS + 2 * i); }

// The first marker from 0xFF01 downwards that no pixel word equals.
uint16_t ChoosePixelMarker(const uint8_t* r) {
    uint16_t k = kThumbFirstPixelMarker;
    for (int32_t i = 0; i < kThumbPixelWords; ++i) {
        if (PixelWord(r, i) == k) {
            --k;
            i = -1;
        }
    }
    return k;
}

// Packs the pixel words in place from THUMB_PIXELS; the packed bytes.
int32_t PackPixels(uint8_t* r, uint16_t k) {
    int32_t out = 0;
    int32_t i = 0;
    while (i < kThumbPixelWords) {
        uint16_t w = PixelWord(r, i);
        int32_t run = 1;
        while (i + run < kThumbPixelWords && PixelWord(r, i + run) == w) ++run;
        if (run >= kThumbMinRun) {
            StoreU16(r, THUMB_PIXELS + 2 * out, k);
            StoreU16(r, THUMB_PIXELS + 2 * (out + 1), static_cast<uint16_t>(run));
            StoreU16(r, THUMB_PIXELS + 2 * (out + 2), w);
            out += 3;
        } else {
            for (int32_t n = 0; n < run; ++n) StoreU16(r, THUMB_PIXELS + 2 * (out + n), w);
            out += run;
        }
        i += run;
    }
    return out * 2;
}

// The first mask marker from 255 downwards that no mask byte equals; -1 when
// every value occurs.
int32_t ChooseMaskMarker(const uint8_t* r) {
    std::array<bool, kColours> seen{};
    for (int32_t i = 0; i < kThumbMaskBytes; ++i) seen[r[THUMB_MASK + i]] = true;
    for (int32_t m = kColours - 1; m >= 0; --m)
        if (!seen[m]) return m;
    return -1;
}

int32_t PackMask(uint8_t* r, uint8_t marker) {
    uint8_t* m = r + THUMB_MASK;
    int32_t out = 0;
    int32_t i = 0;
    while (i < kThumbMaskBytes) {
        uint8_t b = m[i];
        int32_t run = 1;
        while (i + run < kThumbMaskBytes && run < kThumbMaxMaskRun && m[i + run] == b) ++run;
        if (run >= kThumbMinRun) {
            m[out++] = marker;
            m[out++] = static_cast<uint8_t>(run);
            m[out++] = b;
        } else {
            for (int32_t n = 0; n < run; ++n) m[out++] = b;
        }
        i += run;
    }
    return out;
}

// ---- expansion steps ----

// The packed record's parts, checked against each other and `available`.
struct PackedParts {
    int32_t colours;      // a
    int32_t pixelBytes;   // c
    int32_t maskBytes;    // g
    int32_t pictureLength;
};

bool ReadPackedParts(const uint8_t* r, int32_t available, PackedParts* p) {
    if (available < THUMB_PALETTE) return false;
    int32_t length = LoadU16(r, THUMB_LENGTH);
    p->pictureLength = LoadU16(r, THUMB_PICTURE_LENGTH);
    int32_t maskLength = LoadU16(r, THUMB_MASK_LENGTH);
    uint32_t used = LoadU32(r + THUMB_PICTURE_HEAD, BMHEAD_COLOURS_USED);
    if (used < 1 || used > kColours) return false;
    p->colours = static_cast<int32_t>(used);
    p->pixelBytes = p->pictureLength - BMHEAD_BYTES - kTriple * p->colours;
    p->maskBytes = maskLength - kThumbMaskHeadAndColours;
    if (p->pixelBytes < 0 || (p->pixelBytes & 1) || p->pixelBytes > kThumbPixelBytes) return false;
    if (p->maskBytes < 0 || p->maskBytes > kThumbMaskBytes) return false;
    if (length != kThumbPackedFixed + kTriple * p->colours + p->pixelBytes + p->maskBytes) return false;
    if (length > available) return false;
    int16_t maskMarker = LoadI16(r, THUMB_MASK_MARKER);
    if (maskMarker < -1 || maskMarker > 255) return false;
    if (maskMarker == -1 && p->maskBytes != kThumbMaskBytes) return false;
    return true;
}

// Runs of {marker, count, value} into `out` of `limit` units; false when a run
// passes the end, a run is cut short, or the data fills the units short.
template <typename Unit, typename Read>
bool ExpandRuns(int32_t inUnits, int32_t marker, Read read, Unit* out, int32_t limit) {
    int32_t o = 0;
    int32_t i = 0;
    while (i < inUnits) {
        int32_t u = read(i);
        if (marker >= 0 && u == marker) {
            if (i + 2 >= inUnits) return false;
            int32_t count = read(i + 1);
            if (count > limit - o) return false;
            for (int32_t n = 0; n < count; ++n) out[o++] = static_cast<Unit>(read(i + 2));
            i += 3;
        } else {
            if (o >= limit) return false;
            out[o++] = static_cast<Unit>(u);
            ++i;
        }
    }
    return o == limit;
}

}  // namespace

void BuildExpandedThumbnail(uint8_t* r, const uint8_t* pixels, const uint8_t* paletteRgb,
                            const uint8_t* transparent) {
    std::memset(r, 0, kThumbRecordSpace);
    StoreI16(r, THUMB_KIND, kThumbKind);
    StoreU16(r, THUMB_LENGTH, kThumbExpandedLength);
    StoreU16(r, THUMB_PICTURE_LENGTH, kThumbPictureLength);
    StoreU16(r, THUMB_MASK_LENGTH, kThumbMaskLength);
    StoreI16(r, THUMB_PIXEL_MARKER, -1);
    StoreI16(r, THUMB_MASK_MARKER, -1);
    StoreU16(r, THUMB_EXPANDED_LENGTH, kThumbExpandedLength);
    PutBitmapHead(r + THUMB_PICTURE_HEAD, 8, kThumbPixelBytes);
    for (int32_t c = 0; c < kColours; ++c) {
        r[THUMB_PALETTE + kPaletteEntry * c + 0] = paletteRgb[kTriple * c + 2];
        r[THUMB_PALETTE + kPaletteEntry * c + 1] = paletteRgb[kTriple * c + 1];
        r[THUMB_PALETTE + kPaletteEntry * c + 2] = paletteRgb[kTriple * c + 0];
    }
    PutBitmapHead(r + THUMB_MASK_HEAD, 1, kThumbMaskBytes);
    std::memset(r + THUMB_MASK_COLOURS + kPaletteEntry, kMaskWhite, kTriple);
    for (int32_t row = 0; row < kThumbSide; ++row) {
        int32_t stored = kThumbSide - 1 - row;  // bottom row first
        std::memcpy(r + THUMB_PIXELS + stored * kThumbSide, pixels + row * kThumbSide, kThumbSide);
        if (!transparent) continue;
        for (int32_t col = 0; col < kThumbSide; ++col)
            if (transparent[row * kThumbSide + col])
                r[THUMB_MASK + stored * kThumbMaskRow + col / 8] |= static_cast<uint8_t>(0x80 >> (col % 8));
    }
    StoreI16(r, THUMB_END, -1);
}

bool ThumbnailIsExpanded(const uint8_t* r) {
    return LoadU16(r, THUMB_LENGTH) == LoadU16(r, THUMB_EXPANDED_LENGTH);
}

bool PackThumbnail(uint8_t* r) {
    if (LoadU16(r, THUMB_LENGTH) != kThumbExpandedLength || !ThumbnailIsExpanded(r) ||
        LoadI16(r, THUMB_PIXEL_MARKER) != -1 || LoadI16(r, THUMB_MASK_MARKER) != -1)
        return false;
    StoreU16(r, THUMB_EXPANDED_LENGTH, kThumbExpandedLength);
    int32_t a = CompactColours(r);
    uint16_t k = ChoosePixelMarker(r);
    int32_t c = PackPixels(r, k);
    int32_t maskMarker = ChooseMaskMarker(r);
    int32_t g = maskMarker < 0 ? kThumbMaskBytes : PackMask(r, static_cast<uint8_t>(maskMarker));
    // Everything moves towards the start, so each move reads bytes not yet overwritten.
    int32_t pixelsAt = THUMB_PALETTE + kTriple * a;
    std::memmove(r + pixelsAt, r + THUMB_PIXELS, static_cast<size_t>(c));
    std::memmove(r + pixelsAt + c, r + THUMB_MASK_HEAD, kThumbMaskHeadAndColours);
    std::memmove(r + pixelsAt + c + kThumbMaskHeadAndColours, r + THUMB_MASK, static_cast<size_t>(g));
    int32_t length = kThumbPackedFixed + kTriple * a + c + g;
    StoreI16(r, length, -1);
    StoreU16(r, THUMB_MASK_LENGTH, static_cast<uint16_t>(kThumbMaskHeadAndColours + g));
    StoreU16(r, THUMB_LENGTH, static_cast<uint16_t>(length));
    StoreU16(r, THUMB_PICTURE_LENGTH, static_cast<uint16_t>(BMHEAD_BYTES + kTriple * a + c));
    StoreU16(r, THUMB_PIXEL_MARKER, k);
    StoreI16(r, THUMB_MASK_MARKER, static_cast<int16_t>(maskMarker));
    return true;
}

bool ExpandThumbnail(uint8_t* r, int32_t available, int32_t capacity) {
    if (!r || available < THUMB_PALETTE || capacity < kThumbRecordSpace) return false;
    if (LoadI16(r, THUMB_KIND) != kThumbKind || LoadU16(r, THUMB_EXPANDED_LENGTH) != kThumbExpandedLength)
        return false;
    if (ThumbnailIsExpanded(r))
        return available >= kThumbExpandedLength && LoadU16(r, THUMB_PICTURE_LENGTH) == kThumbPictureLength &&
               LoadU16(r, THUMB_MASK_LENGTH) == kThumbMaskLength && LoadI16(r, THUMB_PIXEL_MARKER) == -1 &&
               LoadI16(r, THUMB_MASK_MARKER) == -1;
    PackedParts p{};
    if (!ReadPackedParts(r, available, &p)) return false;

    // Everything is rebuilt in one temporary record and copied back whole,
    // so a damaged record is left as it was.
    std::array<uint8_t, kThumbRecordSpace> x{};
    std::memcpy(x.data(), r, THUMB_PALETTE);
    int32_t pixelsAt = THUMB_PALETTE + kTriple * p.colours;
    int32_t maskHeadAt = THUMB_PICTURE_HEAD + p.pictureLength;
    const uint8_t* packed = r + pixelsAt;
    int32_t pixelMarker = LoadU16(r, THUMB_PIXEL_MARKER);
    bool pixelsPlain = LoadI16(r, THUMB_PIXEL_MARKER) == -1;
    auto readWord = [packed](int32_t i) { return static_cast<int32_t>(LoadU16(packed, 2 * i)); };
    std::array<uint16_t, kThumbPixelWords> words{};
    if (!ExpandRuns<uint16_t>(p.pixelBytes / 2, pixelsPlain ? -1 : pixelMarker, readWord, words.data(),
                              kThumbPixelWords))
        return false;
    const uint8_t* maskIn = r + maskHeadAt + kThumbMaskHeadAndColours;
    int32_t maskMarker = LoadI16(r, THUMB_MASK_MARKER);
    auto readByte = [maskIn](int32_t i) { return static_cast<int32_t>(maskIn[i]); };
    if (!ExpandRuns<uint8_t>(p.maskBytes, maskMarker, readByte, x.data() + THUMB_MASK, kThumbMaskBytes))
        return false;

    for (int32_t i = 0; i < kThumbPixelWords; ++i) StoreU16(x.data(), THUMB_PIXELS + 2 * i, words[i]);
    for (int32_t c = 0; c < p.colours; ++c)
        std::memcpy(x.data() + THUMB_PALETTE + kPaletteEntry * c, r + THUMB_PALETTE + kTriple * c, kTriple);
    std::memcpy(x.data() + THUMB_MASK_HEAD, r + maskHeadAt, kThumbMaskHeadAndColours);
    StoreU16(x.data(), THUMB_LENGTH, kThumbExpandedLength);
    StoreU16(x.data(), THUMB_PICTURE_LENGTH, kThumbPictureLength);
    StoreU16(x.data(), THUMB_MASK_LENGTH, kThumbMaskLength);
    StoreI16(x.data(), THUMB_PIXEL_MARKER, -1);
    StoreI16(x.data(), THUMB_MASK_MARKER, -1);
    StoreI16(x.data(), THUMB_END, -1);
    std::memcpy(r, x.data(), x.size());
    return true;
}
