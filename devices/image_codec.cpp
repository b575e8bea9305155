/*
 * Converts between PCX, BMP or PNG bytes in memory and a T_PICTURE, which holds one palette index
 * per pixel, rows from the top, with a palette of 768 RGB bytes. DecodePicture looks at the
 * leading bytes and hands the data to the matching decoder. The BMP and PNG decoders fill the
 * picture after their checks have passed and otherwise return false with a reason through Refuse
 * or the libpng error text. The encoders first test the picture with PictureValid, take an empty
 * palette as a grey ramp and report failure by false alone. PNG work goes through libpng, whose
 * errors jump back into the calling function, so the order of set-up there matters.
 */
#include "devices/image_codec.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include "engine/core/bytes.h"

namespace {

// The BMP_ offsets count from the start of the file, the BMPI_ offsets from the information head
// at byte 14. BMPI_HEAD is the length of that head as written and the least accepted when reading,
// so pixels can start no earlier than byte 54.
enum : int32_t {
    BMP_SIZE = 2,
    BMP_PIXEL_OFFSET = 10,
    BMP_INFO = 14,  // information head, offsets below from its start
    BMPI_SIZE = 0,
    BMPI_WIDTH = 4,
    BMPI_HEIGHT = 8,
    BMPI_PLANES = 12,
    BMPI_BITS = 14,
    BMPI_COMPRESSION = 16,
    BMPI_IMAGE_SIZE = 20,
    BMPI_XRES = 24,
    BMPI_YRES = 28,
    BMPI_USED = 32,
    BMPI_IMPORTANT = 36,
    BMPI_HEAD = 40,
};

// Returns false so that a decoder can refuse and give its reason in one statement; a null `why`
// drops the text.
bool Refuse(std::string* why, const char* text) {
    if (why) *why = text;
    return false;
}

// The sides are tested before the product, and both are 64-bit, so a huge width or height from a
// file header is turned away before the multiplication.
bool SizeAllowed(int64_t w, int64_t h) {
    return w >= 1 && h >= 1 && w <= kMaxImageSide && h <= kMaxImageSide && w * h <= kMaxImagePixels;
}

std::vector<uint8_t> GreyRamp() {
    std::vector<uint8_t> p(768);
    for (int i = 0; i < 256; ++i) p[3 * i] = p[3 * i + 1] = p[3 * i + 2] = uint8_t(i);
    return p;
}

// The result refers either to the picture's own palette or to `*grey`, so the caller's `grey`
// vector must live as long as the reference is used.
const std::vector<uint8_t>& PaletteOf(const T_PICTURE& p, std::vector<uint8_t>* grey) {
    if (p.palette.size() == 768) return p.palette;
    *grey = GreyRamp();
    return *grey;
}

// The encoders copy whole rows by width without further checks; the exact pixel count demanded
// here keeps those copies inside the vector.
bool PictureValid(const T_PICTURE& p) {
    return SizeAllowed(p.width, p.height) && p.pixels.size() == size_t(p.width) * size_t(p.height) &&
           (p.palette.empty() || p.palette.size() == 768);
}

}  // namespace

// ---- PCX ---------------------------------------------------------------------------------------

bool DecodePcx(const uint8_t* d, size_t size, T_PICTURE* out, std::string* why) {
    return DecodePcxPicture(d, size, &out->width, &out->height, &out->pixels, &out->palette, why);
}

bool EncodePcx(const T_PICTURE& p, std::vector<uint8_t>* out) {
    if (!PictureValid(p)) return false;
    // PCX rows take an even number of bytes: a width of 5 gives 6. The extra byte stays 0, because
    // `row` starts zeroed and the copy below fills just the width.
    size_t rowBytes = size_t(p.width + (p.width & 1));
    std::vector<uint8_t>& o = *out;
    o.assign(PCX_HEAD, 0);
    o[PCX_MAKER] = 10;
    o[PCX_VERSION] = 5;
    o[PCX_ENCODING] = 1;
    o[PCX_BITS] = 8;
    // The header holds the last column and row, not the size: a width of 320 is stored as 319.
    StoreI16(o.data(), PCX_XMAX, int16_t(p.width - 1));
    StoreI16(o.data(), PCX_YMAX, int16_t(p.height - 1));
    StoreI16(o.data(), PCX_HRES, 72);
    StoreI16(o.data(), PCX_VRES, 72);
    o[PCX_PLANES] = 1;
    StoreU16(o.data(), PCX_ROW_BYTES, uint16_t(rowBytes));
    StoreU16(o.data(), PCX_PALETTE_KIND, 1);
    std::vector<uint8_t> row(rowBytes, 0);
    for (int32_t y = 0; y < p.height; ++y) {
        std::memcpy(row.data(), &p.pixels[size_t(y) * size_t(p.width)], size_t(p.width));
        for (size_t x = 0; x < rowBytes;) {
            size_t run = 1;
            while (x + run < rowBytes && run < 63 && row[x + run] == row[x]) ++run;
            // A byte with both top bits set is a count in its low six bits, which is why runs stop
            // at 63. Three bytes of 5 become C3 05 and a single 5 stays 05, but a single C7 must
            // be written as C1 C7 or it would be read as a count. Runs end with the row, since
            // each row is packed separately.
            if (run > 1 || row[x] >= 0xC0) o.push_back(uint8_t(0xC0 | run));
            o.push_back(row[x]);
            x += run;
        }
    }
    std::vector<uint8_t> grey;
    const std::vector<uint8_t>& pal = PaletteOf(p, &grey);
    o.push_back(kPcxPaletteMark);
    o.insert(o.end(), pal.begin(), pal.end());
    return true;
}

// ---- BMP ---------------------------------------------------------------------------------------

bool DecodeBmp(const uint8_t* d, size_t size, T_PICTURE* out, std::string* why) {
    if (size < BMP_INFO + BMPI_HEAD || d[0] != 'B' || d[1] != 'M') return Refuse(why, "it is not a BMP picture");
    const uint8_t* info = d + BMP_INFO;
    uint32_t infoSize = LoadU32(info, BMPI_SIZE);
    // The subtraction cannot wrap, as the size is at least 54 here. Longer heads are accepted; the
    // colour table is then looked for after their full length.
    if (infoSize < BMPI_HEAD || infoSize > size - BMP_INFO) return Refuse(why, "its information head is damaged");
    if (LoadU16(info, BMPI_PLANES) != 1 || LoadU16(info, BMPI_BITS) != 8)
        return Refuse(why, "it is not an 8-bit BMP picture");
    if (LoadU32(info, BMPI_COMPRESSION) != 0) return Refuse(why, "it is a compressed BMP picture");
    // Held in 64 bits so that negating the lowest 32-bit height does not overflow.
    int64_t w = LoadI32(info, BMPI_WIDTH);
    int64_t h = LoadI32(info, BMPI_HEIGHT);
    // A negative height means that the rows are stored from the top; otherwise the bottom row
    // comes first.
    bool topFirst = h < 0;
    if (topFirst) h = -h;
    if (w < 1 || h < 1) return Refuse(why, "the picture has no pixels");
    if (!SizeAllowed(w, h)) return Refuse(why, "the picture is too large");
    uint32_t colours = LoadU32(info, BMPI_USED);
    if (colours == 0) colours = 256;
    if (colours > 256) return Refuse(why, "its colour table has more than 256 colours");
    size_t tableAt = BMP_INFO + size_t(infoSize);
    if (size_t(colours) * 4 > size - tableAt) return Refuse(why, "its colour table runs past the end of the file");
    // Rows are padded to a multiple of four bytes: a width of 5 takes 8.
    size_t stride = (size_t(w) + 3) & ~size_t(3);
    uint32_t pixelAt = LoadU32(d, BMP_PIXEL_OFFSET);
    // The start is compared with the size before it is subtracted from it, so the room left for
    // the pixels cannot wrap round.
    if (pixelAt < tableAt + size_t(colours) * 4 || pixelAt > size || stride * size_t(h) > size - pixelAt)
        return Refuse(why, "its pixels lie outside the file");
    out->width = int32_t(w);
    out->height = int32_t(h);
    out->pixels.resize(size_t(w) * size_t(h));
    for (int64_t y = 0; y < h; ++y) {
        // With three rows stored bottom first, picture row 0 comes from file row 2.
        int64_t src = topFirst ? y : h - 1 - y;
        std::memcpy(&out->pixels[size_t(y * w)], d + pixelAt + size_t(src) * stride, size_t(w));
    }
    // Entries past a short colour table stay black, so every pixel index has a colour. The file
    // keeps blue, green, red and a spare byte for each entry.
    out->palette.assign(768, 0);
    for (uint32_t c = 0; c < colours; ++c) {
        const uint8_t* q = d + tableAt + 4 * size_t(c);
        out->palette[3 * c] = q[2];
        out->palette[3 * c + 1] = q[1];
        out->palette[3 * c + 2] = q[0];
    }
    return true;
}

bool EncodeBmp(const T_PICTURE& p, std::vector<uint8_t>* out) {
    if (!PictureValid(p)) return false;
    size_t stride = (size_t(p.width) + 3) & ~size_t(3);
    // 14 + 40 + 1024 = 1078: both heads and 256 colours of four bytes.
    size_t pixelAt = BMP_INFO + BMPI_HEAD + 1024;
    std::vector<uint8_t>& o = *out;
    // The zero fill also supplies the row padding, the spare palette bytes and the compression
    // field, where 0 means uncompressed.
    o.assign(pixelAt + stride * size_t(p.height), 0);
    o[0] = 'B';
    o[1] = 'M';
    StoreU32(o.data(), BMP_SIZE, uint32_t(o.size()));
    StoreU32(o.data(), BMP_PIXEL_OFFSET, uint32_t(pixelAt));
    uint8_t* info = o.data() + BMP_INFO;
    StoreU32(info, BMPI_SIZE, BMPI_HEAD);
    StoreI32(info, BMPI_WIDTH, p.width);
    StoreI32(info, BMPI_HEIGHT, p.height);
    StoreU16(info, BMPI_PLANES, 1);
    StoreU16(info, BMPI_BITS, 8);
    StoreU32(info, BMPI_IMAGE_SIZE, uint32_t(stride * size_t(p.height)));
    // BMP counts pixels per metre; 2835 is about 72 per inch, the resolution EncodePcx writes.
    StoreU32(info, BMPI_XRES, 2835);
    StoreU32(info, BMPI_YRES, 2835);
    StoreU32(info, BMPI_USED, 256);
    std::vector<uint8_t> grey;
    const std::vector<uint8_t>& pal = PaletteOf(p, &grey);
    for (int c = 0; c < 256; ++c) {
        uint8_t* q = info + BMPI_HEAD + 4 * c;
        q[0] = pal[3 * c + 2];
        q[1] = pal[3 * c + 1];
        q[2] = pal[3 * c];
    }
    // The stored height is positive, so the rows must go in bottom first.
    for (int32_t y = 0; y < p.height; ++y)
        std::memcpy(o.data() + pixelAt + size_t(p.height - 1 - y) * stride, &p.pixels[size_t(y) * size_t(p.width)],
                    size_t(p.width));
    return true;
}

// ---- PNG ---------------------------------------------------------------------------------------

namespace {

// A read position over bytes it does not own; `at` never passes `size`, which keeps the
// subtraction in PngRead from wrapping.
struct PngSource {
    const uint8_t* data;
    size_t size;
    size_t at;
};

void PngRead(png_structp png, png_bytep out, png_size_t n) {
    auto* s = static_cast<PngSource*>(png_get_io_ptr(png));
    // png_error does not return, so the copy runs only when all `n` bytes are there.
    if (n > s->size - s->at) png_error(png, "the file ends early");
    std::memcpy(out, s->data + s->at, n);
    s->at += n;
}

void PngWrite(png_structp png, png_bytep in, png_size_t n) {
    auto* o = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    o->insert(o->end(), in, in + n);
}

void PngFlush(png_structp) {}

// libpng reports through longjmp; the message is kept here.
void PngError(png_structp png, png_const_charp text) {
    auto* why = static_cast<std::string*>(png_get_error_ptr(png));
    if (why) *why = std::string("the PNG data is damaged (") + text + ")";
    // libpng requires that an error handler not return. The temporary strings are already
    // destroyed by the end of the statement above, so the jump skips no destructor here.
    png_longjmp(png, 1);
}
void PngWarning(png_structp, png_const_charp) {}

}  // namespace

bool DecodePng(const uint8_t* d, size_t size, T_PICTURE* out, std::string* why) {
    if (size < 8 || png_sig_cmp(d, 0, 8) != 0) return Refuse(why, "it is not a PNG picture");
    std::string error;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, PngError, PngWarning);
    if (png == nullptr) return Refuse(why, "there is not enough memory");
    png_infop info = png_create_info_struct(png);
    PngSource src{d, size, 0};
    // What the reading fills lives outside the frame the error jump returns
    // to, so nothing of it is left indeterminate by the jump.
    struct Work {
        std::vector<uint8_t> pixels, palette;
        std::vector<png_bytep> rows;
        const char* fault = nullptr;
    };
    auto work = std::make_unique<Work>();
    std::vector<uint8_t>& pixels = work->pixels;
    std::vector<uint8_t>& palette = work->palette;
    std::vector<png_bytep>& rows = work->rows;
    const char*& fault = work->fault;
    // A libpng error in any later call lands here with a non-zero value, and `out` is still
    // untouched then. The null test comes first, so a failed info allocation takes the same way
    // out, with `error` empty.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        if (why) *why = error.empty() ? "there is not enough memory" : error;
        return false;
    }
    png_set_read_fn(png, &src, PngRead);
    // libpng refuses a side past its user limits as an error of the file:
    // every side the format allows is let through to the size test below,
    // which tells a picture too large for the program as such.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    // Bounds the number of ancillary chunks kept and the memory a single chunk may take (8 MB).
    png_set_chunk_cache_max(png, 1000);
    png_set_chunk_malloc_max(png, 8 << 20);
    png_read_info(png, info);
    png_uint_32 w = 0, h = 0;
    int depth = 0, colour = 0, interlace = 0;
    png_get_IHDR(png, info, &w, &h, &depth, &colour, &interlace, nullptr, nullptr);
    if (!SizeAllowed(w, h)) {
        fault = "the picture is too large";
    } else if (colour == PNG_COLOR_TYPE_PALETTE) {
        png_colorp entries = nullptr;
        int count = 0;
        if (png_get_PLTE(png, info, &entries, &count) != PNG_INFO_PLTE || count < 1 || count > 256) {
            fault = "its palette is damaged";
        } else {
            palette.assign(768, 0);
            for (int c = 0; c < count; ++c) {
                palette[3 * c] = entries[c].red;
                palette[3 * c + 1] = entries[c].green;
                palette[3 * c + 2] = entries[c].blue;
            }
            // Spreads packed indices to one byte each without scaling them, so index 3 stays 3.
            if (depth < 8) png_set_packing(png);
        }
    } else if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) {
        // Unlike packing, this scales the value: a 2-bit grey of 3 becomes 255, which is its index
        // in the grey ramp.
        if (depth < 8) png_set_expand_gray_1_2_4_to_8(png);
        if (depth == 16) png_set_strip_16(png);
        if (colour == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_strip_alpha(png);
        palette = GreyRamp();
    } else {
        fault = "it is not an 8-bit picture (it has full colour)";
    }
    if (fault == nullptr) {
        if (interlace != PNG_INTERLACE_NONE) png_set_interlace_handling(png);
        // The transforms must be chosen before this call, which works out the row size they lead
        // to.
        png_read_update_info(png, info);
        // The row pointers lie exactly `w` bytes apart, so a longer row would run over the next
        // one and past the end of the last.
        if (png_get_rowbytes(png, info) != w) {
            fault = "it is not an 8-bit picture";
        } else {
            pixels.resize(size_t(w) * h);
            rows.resize(h);
            for (png_uint_32 y = 0; y < h; ++y) rows[y] = pixels.data() + size_t(y) * w;
            png_read_image(png, rows.data());
            // Reads the chunks after the pixels too, so an error there still refuses the picture.
            png_read_end(png, nullptr);
        }
    }
    // Faults found above are not returned on the spot, so that they too pass through this release.
    png_destroy_read_struct(&png, &info, nullptr);
    if (fault) return Refuse(why, fault);
    // Indices beyond a short palette keep black entries (the palette is 256 long).
    out->width = int32_t(w);
    out->height = int32_t(h);
    out->pixels = std::move(pixels);
    out->palette = std::move(palette);
    return true;
}

bool EncodePng(const T_PICTURE& p, std::vector<uint8_t>* out) {
    if (!PictureValid(p)) return false;
    std::string error;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, PngError, PngWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    std::vector<uint8_t> grey;
    const std::vector<uint8_t>& pal = PaletteOf(p, &grey);
    png_color entries[256];
    for (int c = 0; c < 256; ++c) entries[c] = {pal[3 * c], pal[3 * c + 1], pal[3 * c + 2]};
    std::vector<png_bytep> rows(size_t(p.height));
    // libpng takes non-const rows, but writing does not change them as no transform is set.
    for (int32_t y = 0; y < p.height; ++y)
        rows[size_t(y)] = const_cast<png_bytep>(&p.pixels[size_t(y) * size_t(p.width)]);
    out->clear();
    // The palette, entries and rows are prepared before this point, so a jump back finds them
    // intact and they are destroyed normally. On failure `out` may hold part of a file.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_set_write_fn(png, out, PngWrite, PngFlush);
    png_set_IHDR(png, info, png_uint_32(p.width), png_uint_32(p.height), 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, entries, 256);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// The longest signature is tested first and the single PCX byte last; each length test guards the
// bytes read after it.
bool DecodePicture(const uint8_t* d, size_t size, T_PICTURE* out, std::string* why) {
    if (size >= 8 && png_sig_cmp(d, 0, 8) == 0) return DecodePng(d, size, out, why);
    if (size >= 2 && d[0] == 'B' && d[1] == 'M') return DecodeBmp(d, size, out, why);
    if (size >= 1 && d[0] == 10) return DecodePcx(d, size, out, why);
    return Refuse(why, "it is not a picture the codec knows (PCX, BMP or PNG)");
}
