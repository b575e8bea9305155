// "FWIMAGE.DEV": the image codec library. It registers no device; its open
// request fills the codec entries of the service table (prepare, free, load,
// save, palette reader) and publishes the function that fills them again.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "devices/image_codec.h"
#include "devices/library_support.h"
#include "engine/core/device_library.h"
#include "engine/storage/whole_file.h"
#include "platform/paths.h"

namespace {

constexpr long kMaxPictureFile = 256L << 20;

void** gCells;  // the service table the library was opened with
int16_t gLibraryStatus;

std::string gRefusal;  // the reason of the last refused load, which the message text cell points at

// A refused load: the reason goes to the engine's message text, where the
// caller reads it. -1.
int32_t Refused(const std::string& why) {
    gRefusal = why;
    if (gCells != nullptr && gCells[APICELL_MESSAGE_TEXT] != nullptr)
        *static_cast<const char**>(gCells[APICELL_MESSAGE_TEXT]) = gRefusal.c_str();
    return -1;
}

// The bytes of a file, or false with the reason when it cannot be read or is
// larger than any picture the codec takes.
bool ReadPictureFile(const char* path, std::vector<uint8_t>* out, std::string* why) {
    if (path == nullptr) return false;
    FILE* f = OpenRegularFileForReading(path);
    if (f == nullptr) {
        *why = "it cannot be opened";
        return false;
    }
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    long size = ok ? std::ftell(f) : -1;
    if (ok && size > kMaxPictureFile) {
        *why = "it is larger than any picture this program reads (" + std::to_string(kMaxPictureFile >> 20) + " MB)";
        ok = false;
    }
    ok = ok && size >= 0 && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        out->resize(size_t(size));
        ok = std::fread(out->data(), 1, out->size(), f) == out->size();
    }
    if (!ok && why->empty()) *why = "it cannot be read";
    std::fclose(f);
    return ok;
}

T_IMAGEFILEDESC* NewRecord(int32_t width, int32_t height, bool prepared) {
    auto* r = new (std::nothrow) T_IMAGEFILEDESC{};
    if (r == nullptr) return nullptr;
    r->pixels = new (std::nothrow) uint8_t[size_t(width) * size_t(height)]();
    if (r->pixels == nullptr) {
        delete r;
        return nullptr;
    }
    r->width = int16_t(width);
    r->height = int16_t(height);
    r->stride = int16_t(width);
    r->bitsPerPixel = 8;
    r->prepared = prepared ? 1 : 0;
    return r;
}

void* Prepare(int32_t width, int32_t height, int32_t bits) {
    if (bits != 8 || width < 1 || height < 1 || width > kMaxImageSide || height > kMaxImageSide ||
        int64_t(width) * height > kMaxImagePixels)
        return nullptr;
    return NewRecord(width, height, true);
}

void Free(void* record) {
    auto* r = static_cast<T_IMAGEFILEDESC*>(record);
    if (r == nullptr) return;
    delete[] r->pixels;
    delete[] r->palette;
    r->pixels = r->palette = nullptr;
    if (r->prepared) delete r;
}

// A refusal leaves its reason in the engine's message text.
int32_t Load(const char* path, void* record) {
    auto* r = static_cast<T_IMAGEFILEDESC*>(record);
    std::vector<uint8_t> bytes;
    T_PICTURE p;
    std::string why;
    if (r == nullptr) return -1;
    if (!ReadPictureFile(path, &bytes, &why) || !DecodePicture(bytes.data(), bytes.size(), &p, &why))
        return why.empty() ? -1 : Refused(why);
    *r = {};
    r->pixels = new (std::nothrow) uint8_t[p.pixels.size()];
    if (!p.palette.empty()) r->palette = new (std::nothrow) uint8_t[768];
    if (r->pixels == nullptr || (!p.palette.empty() && r->palette == nullptr)) {
        Free(r);
        return Refused("there is not enough memory for it");
    }
    std::memcpy(r->pixels, p.pixels.data(), p.pixels.size());
    if (r->palette) std::memcpy(r->palette, p.palette.data(), 768);
    r->width = int16_t(p.width);
    r->height = int16_t(p.height);
    r->stride = int16_t(p.width);
    r->bitsPerPixel = 8;
    return 0;
}

// Formats 0 BMP, 1 PNG and 3 PCX; the others are refused.
int32_t Save(const char* path, void* record, int32_t format) {
    auto* r = static_cast<T_IMAGEFILEDESC*>(record);
    if (path == nullptr || r == nullptr || r->pixels == nullptr || r->bitsPerPixel != 8 || r->width < 1 ||
        r->height < 1 || r->stride < r->width)
        return -1;
    T_PICTURE p;
    p.width = r->width;
    p.height = r->height;
    p.pixels.resize(size_t(p.width) * size_t(p.height));
    for (int32_t y = 0; y < p.height; ++y)
        std::memcpy(&p.pixels[size_t(y) * size_t(p.width)], r->pixels + size_t(y) * size_t(r->stride), size_t(p.width));
    if (r->palette) p.palette.assign(r->palette, r->palette + 768);
    std::vector<uint8_t> out;
    bool encoded = format == IMAGEFMT_PCX   ? EncodePcx(p, &out)
                   : format == IMAGEFMT_BMP ? EncodeBmp(p, &out)
                   : format == IMAGEFMT_PNG ? EncodePng(p, &out)
                                            : false;
    if (!encoded || out.size() > 0x7FFFFFFFu) return -1;
    // Written to a temporary file that replaces the target only when complete.
    return WriteWholeFile(path, out.data(), int32_t(out.size())) == int32_t(out.size()) ? 0 : -1;
}

int32_t LoadPalette(const char* path, uint8_t* rgb) {
    std::vector<uint8_t> bytes;
    T_PICTURE p;
    std::string why;
    if (rgb == nullptr || !ReadPictureFile(path, &bytes, &why) || !DecodePicture(bytes.data(), bytes.size(), &p, nullptr) ||
        p.palette.size() != 768)
        return -1;
    std::memcpy(rgb, p.palette.data(), 768);
    return 0;
}

void FillCells(bool fill) {
    if (gCells == nullptr) return;
    gCells[APICELL_IMAGE_CODEC_PREPARE] = fill ? reinterpret_cast<void*>(&Prepare) : nullptr;
    gCells[APICELL_IMAGE_CODEC_FREE] = fill ? reinterpret_cast<void*>(&Free) : nullptr;
    gCells[APICELL_IMAGE_CODEC_LOAD] = fill ? reinterpret_cast<void*>(&Load) : nullptr;
    gCells[APICELL_IMAGE_CODEC_SAVE] = fill ? reinterpret_cast<void*>(&Save) : nullptr;
    gCells[APICELL_IMAGE_CODEC_LOAD_PALETTE] = fill ? reinterpret_cast<void*>(&LoadPalette) : nullptr;
}

void* Refill(uint32_t request, void*) {
    if (request == kImageCodecRefill) FillCells(true);
    return nullptr;
}

T_LIBRARYINFO gInfo = {"FWIMAGE", 0, Refill};

}  // namespace

void* ImageCodecLibraryEntry(void*, void* apiVectors, int32_t request) {
    auto** cells = static_cast<void**>(apiVectors);
    gLibraryStatus = 0;
    if (request != 0) {
        FillCells(false);
        gCells = nullptr;
        return &gLibraryStatus;
    }
    gCells = cells;
    if (cells == nullptr || cells[APICELL_SET_LIBRARY_INFO] == nullptr || cells[APICELL_LOADING_SLOT] == nullptr) {
        gLibraryStatus = 1;
        return &gLibraryStatus;
    }
    FillCells(true);
    PublishLibraryInfo(cells, &gInfo);
    return &gLibraryStatus;
}
