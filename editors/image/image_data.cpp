#include "editors/image/image_data.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/config.h"
#include "engine/core/display_device.h"
#include "engine/core/engine_state.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/undo.h"
#include "engine/media_editor_services.h"
#include "engine/shape/name_table.h"
#include "engine/shell_services.h"
#include "engine/storage/chunk_file.h"
#include "engine/storage/component_loaders.h"
#include "engine/storage/world_writer.h"

int16_t gCurrentImage = 1;
uint8_t gMoveEqualSlots;
int16_t gRequestedImageSlot = -1;
const uint8_t* gImportPalette;
uint8_t gImageLeftColour = 15;
uint8_t gImageRightColour = 1;

namespace {

constexpr int32_t kImageBlockMargin = 65536;  // what the block grows by beyond a change
constexpr int32_t kResizeSlack = 8;           // the byte mover's room beyond the used part
constexpr int32_t kDefaultNameDigitsAt = 7;
constexpr int32_t kDefaultNameDigits = 3;
constexpr int32_t kDecimalWrap = 1000;
constexpr int32_t kHeaderVersionMajorAt = 254, kHeaderVersionMinorAt = 255;
constexpr uint8_t kHeaderVersionMajor = 5, kHeaderVersionMinor = 10;
constexpr int32_t kChunkTagAt = 244;
constexpr int32_t kChunkOffsetBytes = 4;  // the int32 name-list offset of the header
// The size record a device library hands over: {uint16 width word, uint16 height word, Ref32 data}.
enum : int32_t { IMGSIZE_WIDTH = 0, IMGSIZE_HEIGHT = 2, IMGSIZE_DATA = 4 };

int32_t SlotAt(int32_t n) { return SPRT_RECORDS + SPRT_RECORD_SIZE * n; }

// While an operation runs the slots' data hold offsets from the block's
// start (the stored form), so that the block may move under it; the
// references come back at its end.
class StoredForm {
public:
    StoredForm() {
        if (gImageBlock) ImageRefsToOffsets(gImageBlock, gImageBlockUsed);
    }
    ~StoredForm() { ToRefs(); }
    StoredForm(const StoredForm&) = delete;
    StoredForm& operator=(const StoredForm&) = delete;

private:
    // An image of no bytes may begin at the end of the used part, as
    // ImageRefsToOffsets and the load have it.
    static void ToRefs() {
        if (!gImageBlock || gImageBlockUsed < SPRT_RECORDS) return;
        const int32_t n = LoadI16(gImageBlock, SPRT_COUNT);
        for (int32_t m = 1; m < n && SlotAt(m + 1) <= gImageBlockUsed; ++m) {
            uint8_t* rec = gImageBlock + SlotAt(m);
            const uint32_t off = LoadU32(rec, SPRTREC_PIXELS);
            if (off != 0 && off <= uint32_t(gImageBlockUsed)) StoreU32(rec, SPRTREC_PIXELS, RefOf(gImageBlock + off));
        }
    }
};

int32_t CountIn(const uint8_t* block) { return LoadI16(block, SPRT_COUNT); }

// Replaces oldLen bytes at offset `at` by newLen bytes from src (src may lie
// in the block) in the stored form, and moves what points behind the change:
// the name list, the stamp, and every slot's data that begins after `at` (or
// at it, with gMoveEqualSlots). False after the out-of-memory alert, with
// gOutOfMemoryFlag set and nothing changed.
bool ReplaceStored(int32_t at, int32_t newLen, int32_t oldLen, const uint8_t* src) {
    assert(gImageBlock && at >= 0 && oldLen >= 0 && newLen >= 0 && at + oldLen <= gImageBlockUsed);
    gOutOfMemoryFlag = 0;
    const int32_t delta = newLen - oldLen;
    const bool srcInside = src && src >= gImageBlock && src < gImageBlock + gImageBlockCapacity;
    const int32_t srcAt = srcInside ? int32_t(src - gImageBlock) : 0;
    if (gImageBlockUsed + delta + kResizeSlack > gImageBlockCapacity) {
        const int32_t want = gImageBlockUsed + delta + kImageBlockMargin;
        void* grown = ReallocMemory(gImageBlock, want);
        if (!grown) {
            AlertBox(Msg(MSG_OUT_OF_MEMORY), ALERT_ERROR, ALERT_BUTTONS_OK);
            gOutOfMemoryFlag = 1;
            return false;
        }
        gImageBlock = static_cast<uint8_t*>(grown);
        gImageBlockCapacity = want;
        if (srcInside) src = gImageBlock + srcAt;
    }
    if (ReplaceBlockBytes(gImageBlock + at, newLen, oldLen, gImageBlock + gImageBlockCapacity, src,
                          gImageBlockUsed - at) != 0) {
        AlertBox(Msg(MSG_OUT_OF_MEMORY), ALERT_ERROR, ALERT_BUTTONS_OK);
        gOutOfMemoryFlag = 1;
        return false;
    }
    const int32_t oldUsed = gImageBlockUsed;
    gImageBlockUsed += delta;
    if (delta == 0) return true;
    // Offsets into the moved bytes move with them; others are left alone.
    for (int32_t field : {int32_t(CHUNK_TABLE_OFFSET), int32_t(CHUNK_STAMP_OFFSET)}) {
        const int32_t off = LoadI32(gImageBlock, field);
        if (off > 0 && off >= at && off <= oldUsed) StoreI32(gImageBlock, field, off + delta);
    }
    // The count and the slots lie in front of any data; a change inside the
    // slot table itself (a slot added or removed) moves the slots' words, not
    // their data offsets, which follow their own rule.
    const int32_t n = CountIn(gImageBlock);
    for (int32_t m = 1; m < n; ++m) {
        uint8_t* rec = gImageBlock + SlotAt(m);
        const int32_t off = int32_t(LoadU32(rec, SPRTREC_PIXELS));
        if (off == 0) continue;
        if (off > oldUsed || off < 0) continue;  // not an offset into the block
        if (off > at || (off == at && gMoveEqualSlots)) StoreU32(rec, SPRTREC_PIXELS, uint32_t(off + delta));
    }
    return true;
}

uint16_t Width(int32_t n) { return LoadU16(gImageBlock + SlotAt(n), SPRTREC_WIDTH); }
uint16_t Height(int32_t n) { return LoadU16(gImageBlock + SlotAt(n), SPRTREC_HEIGHT); }
// The stored form's data offset of slot n.
int32_t DataAt(int32_t n) { return int32_t(LoadU32(gImageBlock + SlotAt(n), SPRTREC_PIXELS)); }

bool HasSharedPalette() { return ImageSlotCount() > 0 && (Height(0) & kImagePaletteFlag); }
int32_t FirstDataAt() { return SlotAt(ImageSlotCount()) + (HasSharedPalette() ? kImagePaletteBytes : 0); }

// In the stored form: the end of the image data (where new data goes).
int32_t DataEnd() {
    int32_t end = FirstDataAt();
    const int32_t n = ImageSlotCount();
    for (int32_t m = 1; m < n; ++m) {
        const int32_t at = DataAt(m);
        if (at != 0 && at >= end) end = at + ImageDataLength(Width(m), Height(m));
    }
    return end;
}

bool SlotFree(int32_t m) { return LoadU32(gImageBlock + SlotAt(m), SPRTREC_WIDTH) == 0 && DataAt(m) == 0; }

// In the stored form: the name record of n, or null.
uint8_t* NameRecordStored(int32_t n) {
    const int32_t list = LoadI32(gImageBlock, CHUNK_TABLE_OFFSET);
    if (list <= 0 || list >= gImageBlockUsed) return nullptr;
    return NameTableFind(gImageBlock + list, gImageBlock + gImageBlockUsed, uint16_t(n), NAME_KIND_IMAGE);
}

void SetCount(int32_t n) {
    StoreI16(gImageBlock, SPRT_COUNT, int16_t(n));
    gImageCount = int16_t(n);
}

// Creates an empty chunk: a header, count 1, slot 0 zero; a block there
// before (one of no slots) is freed. False without memory.
bool CreateImageBlock() {
    auto* block = static_cast<uint8_t*>(AllocMemory(kEmptyImageChunkSize + kImageBlockMargin));
    if (!block) {
        AlertBox(Msg(MSG_OUT_OF_MEMORY), ALERT_ERROR, ALERT_BUTTONS_OK);
        gOutOfMemoryFlag = 1;
        return false;
    }
    std::memset(block, 0, kEmptyImageChunkSize);
    if (gInterfaceImageBlock && gInterfaceImageBlockUsed >= kChunkHeaderSize) {
        std::memcpy(block, gInterfaceImageBlock, kChunkHeaderSize);
    } else {
        std::memcpy(block, kChunkBanner, kChunkBannerSize);
        std::memcpy(block + kChunkTagAt, "SPRT", 4);
        block[kHeaderVersionMajorAt] = kHeaderVersionMajor;
        block[kHeaderVersionMinorAt] = kHeaderVersionMinor;
    }
    StoreI32(block, CHUNK_TABLE_OFFSET, 0);
    StoreI32(block, CHUNK_STAMP_OFFSET, 0);
    FreeMemory(gImageBlock);
    gImageBlock = block;
    gImageBlockCapacity = kEmptyImageChunkSize + kImageBlockMargin;
    gImageBlockUsed = kEmptyImageChunkSize;
    SetCount(1);
    return true;
}

// With `journal` the bytes the list adds are recorded into the open undo
// step: the insertion first, then the list's offset, which its undo puts
// back before the insertion is taken out (and its redo sets after).
int32_t EnsureNameListStored(bool journal) {
    const int32_t list = LoadI32(gImageBlock, CHUNK_TABLE_OFFSET);
    if (list > 0 && list <= gImageBlockUsed - kEmptyImageNameListLength) return list;
    static const uint8_t kEmptyList[kEmptyImageNameListLength] = {0xFF, 0xFF, 0xFF, 0xFF};
    const int32_t at = DataEnd();
    if (journal) {
        SaveUndoBytes(UNDO_GROUP_IMAGE, UNDO_KIND_IMAGES, 0, kEmptyImageNameListLength, gImageBlock + at);
        SaveUndoBytes(UNDO_GROUP_IMAGE, UNDO_KIND_IMAGES, kChunkOffsetBytes, kChunkOffsetBytes,
                      gImageBlock + CHUNK_TABLE_OFFSET);
    }
    gMoveEqualSlots = 0;
    StoreI32(gImageBlock, CHUNK_TABLE_OFFSET, 0);  // a bad offset is forgotten, not moved
    if (!ReplaceStored(at, kEmptyImageNameListLength, 0, kEmptyList)) return -1;
    StoreI32(gImageBlock, CHUNK_TABLE_OFFSET, at);
    return at;
}

int32_t SetNameStored(int32_t n, const char* name, bool journal) {
    const int32_t list = EnsureNameListStored(journal);
    if (list < 0) return -1;
    if (uint8_t* rec = NameRecordStored(n)) {
        StoreNameField(rec + IMGNAME_TEXT, name);
        return 0;
    }
    uint8_t* groups = NameTableGroups(gImageBlock + list, gImageBlock + gImageBlockUsed);
    if (!groups) return -1;
    uint8_t group[kImageNameGroupLength] = {};
    StoreU16(group, T_NAMERECORD::kKind, NAME_KIND_IMAGE);
    StoreU16(group, T_NAMERECORD::kLength, kImageNameRecordLength);
    StoreU16(group, IMGNAME_NUMBER, uint16_t(n));
    StoreNameField(group + IMGNAME_TEXT, name);
    StoreU16(group, kImageNameRecordLength, kNameGroupEnd);
    if (journal) SaveUndoBytes(UNDO_GROUP_IMAGE, UNDO_KIND_IMAGES, 0, kImageNameGroupLength, groups);
    gMoveEqualSlots = 0;
    return ReplaceStored(int32_t(groups - gImageBlock), kImageNameGroupLength, 0, group) ? 0 : -1;
}

}  // namespace

// ---- look-up -----------------------------------------------------------------------------------------
int32_t ImageSlotCount() {
    if (!gImageBlock || gImageBlockUsed < SPRT_RECORDS) return 0;
    const int32_t n = CountIn(gImageBlock);
    return n > 0 && SlotAt(n) <= gImageBlockUsed ? n : 0;
}

uint8_t* ImageSlotRecord(int32_t n) { return n >= 0 && n < ImageSlotCount() ? gImageBlock + SlotAt(n) : nullptr; }

bool ImageSlotUsed(int32_t n) {
    const uint8_t* rec = n >= 1 ? ImageSlotRecord(n) : nullptr;
    return rec && (LoadU32(rec, SPRTREC_WIDTH) != 0 || LoadU32(rec, SPRTREC_PIXELS) != 0);
}

int32_t ImageDataLength(uint16_t widthWord, uint16_t heightWord) {
    return (widthWord & kImageSizeMask) * (heightWord & kImageSizeMask) +
           ((widthWord & kImageHotSpotFlag) ? kImageHotSpotBytes : 0) +
           ((heightWord & kImagePaletteFlag) ? kImagePaletteBytes : 0);
}

uint8_t* ImageSlotData(int32_t n) {
    const uint8_t* rec = n >= 1 ? ImageSlotRecord(n) : nullptr;
    const uint32_t ref = rec ? LoadU32(rec, SPRTREC_PIXELS) : 0;
    auto* p = ref ? static_cast<uint8_t*>(PtrOf(ref)) : nullptr;
    return p && p >= gImageBlock && p <= gImageBlock + gImageBlockUsed ? p : nullptr;
}

uint8_t* SharedImagePalette() { return HasSharedPalette() ? gImageBlock + SlotAt(ImageSlotCount()) : nullptr; }

uint8_t* FindImageNameRecord(int32_t n) {
    if (ImageSlotCount() == 0) return nullptr;
    return NameRecordStored(n);  // the name list is found by its offset in either form
}

std::string DefaultImageName(int32_t n) {
    std::string text = Msg(MSG_IMAGE_DEFAULT_NAME);
    char digits[8];
    std::snprintf(digits, sizeof digits, "%03d", ((n % kDecimalWrap) + kDecimalWrap) % kDecimalWrap);
    if (text.size() < size_t(kDefaultNameDigitsAt + kDefaultNameDigits))
        text.resize(size_t(kDefaultNameDigitsAt + kDefaultNameDigits), ' ');
    text.replace(size_t(kDefaultNameDigitsAt), size_t(kDefaultNameDigits), digits);
    return text;
}

std::string ListedImageName(int32_t n) { return FindImageNameRecord(n) ? ImageName(n) : DefaultImageName(n); }

std::string ImageName(int32_t n) {
    if (!ImageSlotUsed(n)) return Msg(MSG_NO_IMAGE);
    if (const uint8_t* rec = FindImageNameRecord(n))
        return std::string(reinterpret_cast<const char*>(rec + IMGNAME_TEXT),
                           strnlen(reinterpret_cast<const char*>(rec + IMGNAME_TEXT), kImageNameSize - 1));
    char text[kImageNameSize * 2];
    std::snprintf(text, sizeof text, Msg(MSG_FMT_NEW_IMAGE_NAME), int(n));
    return text;
}

void GetImageName(char* buffer, int32_t n) {
    const std::string name = ImageName(n);
    std::memset(buffer, 0, kImageNameSize);
    std::memcpy(buffer, name.data(), std::min<size_t>(name.size(), kImageNameSize - 1));
}

std::vector<uint8_t> StoredImageBlock() {
    if (!gImageBlock) return {};
    StoredForm stored;
    return std::vector<uint8_t>(gImageBlock, gImageBlock + gImageBlockUsed);
}

// ---- checks --------------------------------------------------------------------------------------------
int32_t CheckImageBlockQuietly(std::string* message) {
    if (!gImageBlock) return 0;
    StoredForm stored;
    int32_t slot = -1;
    std::string fault;
    if (CheckImageSlots(gImageBlock, gImageBlockUsed, kWorldImageCount, &slot, &fault) == 0) return 0;
    char text[256];
    std::snprintf(text, sizeof text, Msg(MSG_FMT_IMAGE_DAMAGED), int(slot < 0 ? 0 : slot), fault.c_str());
    *message = text;
    return -1;
}

int32_t CheckImageBlock() {
    std::string message;
    if (CheckImageBlockQuietly(&message) == 0) return 0;
    AlertBox(message.c_str(), ALERT_ERROR, ALERT_BUTTONS_OK);
    return -1;
}

// ---- operations -------------------------------------------------------------------------------------------
int16_t ResizeImageBlock(uint8_t* at, int32_t newLength, int32_t oldLength, uint8_t*, const uint8_t* source) {
    gOutOfMemoryFlag = 0;
    if (!gImageBlock || at < gImageBlock || newLength < 0 || oldLength < 0 || at + oldLength > gImageBlock + gImageBlockUsed)
        return -1;
    StoredForm stored;
    return ReplaceStored(int32_t(at - gImageBlock), newLength, oldLength, source) ? 0 : -1;
}

int32_t EnsureImageNameList(bool journal) {
    if (ImageSlotCount() == 0) return -1;
    StoredForm stored;
    return EnsureNameListStored(journal);
}

int32_t SetImageNameRecord(int32_t n, const char* name, bool journal) {
    if (ImageSlotCount() == 0) return -1;
    StoredForm stored;
    return SetNameStored(n, name, journal);
}

int32_t AddImageData(uint16_t widthWord, uint16_t heightWord, const uint8_t* source, int32_t mode) {
    // An import hands over its pixels already remapped and without the rows' padding.
    assert(mode == ADDIMAGE_CREATE || mode == ADDIMAGE_IMPORT || mode == ADDIMAGE_QUIET);
    if (ImageSlotCount() == 0 && !CreateImageBlock()) return -1;
    StoredForm stored;
    const bool srcInside = source && source >= gImageBlock && source < gImageBlock + gImageBlockUsed;
    int32_t srcAt = srcInside ? int32_t(source - gImageBlock) : 0;
    auto Source = [&]() -> const uint8_t* { return srcInside ? gImageBlock + srcAt : source; };
    // The words: with a source the flags come along, without one only "no save".
    uint16_t w = widthWord, h = heightWord;
    if (!source) {
        w = uint16_t(widthWord & (kImageSizeMask | kImageNoSaveFlag));
        h = uint16_t(heightWord & kImageSizeMask);
    }
    const int32_t length = source ? ImageDataLength(w, h) : (w & kImageSizeMask) * (h & kImageSizeMask);
    // The shared palette, the world's, when there is none.
    if (!HasSharedPalette()) {
        uint8_t palette[kImagePaletteBytes] = {};
        if (gPaletteRgb) std::memcpy(palette, gPaletteRgb, kImagePaletteBytes);
        const int32_t at = SlotAt(ImageSlotCount());
        gMoveEqualSlots = 1;
        const bool ok = ReplaceStored(at, kImagePaletteBytes, 0, palette);
        gMoveEqualSlots = 0;
        if (!ok) return -1;
        if (srcInside && srcAt >= at) srcAt += kImagePaletteBytes;
        StoreU16(gImageBlock + SlotAt(0), SPRTREC_HEIGHT, uint16_t(Height(0) | kImagePaletteFlag));
    }
    // The slot: the one asked for, the first free one, or a new one.
    int32_t n = ImageSlotCount();
    int32_t slot = -1;
    if (gRequestedImageSlot >= 1 && gRequestedImageSlot < n && SlotFree(gRequestedImageSlot)) slot = gRequestedImageSlot;
    for (int32_t m = 1; slot < 0 && m < n; ++m)
        if (SlotFree(m)) slot = m;
    if (slot < 0) {
        if (n >= kMaxImageSlots) {
            AlertBox(Msg(MSG_TOO_MANY_IMAGES), ALERT_ERROR, ALERT_BUTTONS_OK);
            return -1;
        }
        static const uint8_t kFreeSlot[SPRT_RECORD_SIZE] = {};
        const int32_t at = SlotAt(n);
        gMoveEqualSlots = 1;
        const bool ok = ReplaceStored(at, SPRT_RECORD_SIZE, 0, kFreeSlot);
        gMoveEqualSlots = 0;
        if (!ok) return -1;
        if (srcInside && srcAt >= at) srcAt += SPRT_RECORD_SIZE;
        slot = n;
        SetCount(++n);
    }
    // The data, appended after the last image's.
    const int32_t at = DataEnd();
    gMoveEqualSlots = 0;
    if (!ReplaceStored(at, length, 0, nullptr)) return -1;
    if (srcInside && srcAt >= at) srcAt += length;
    uint8_t* rec = gImageBlock + SlotAt(slot);
    StoreU16(rec, SPRTREC_WIDTH, w);
    StoreU16(rec, SPRTREC_HEIGHT, h);
    StoreU32(rec, SPRTREC_PIXELS, uint32_t(at));
    if (source) std::memcpy(gImageBlock + at, Source(), size_t(length));
    else std::memset(gImageBlock + at, gImageRightColour, size_t(length));
    gCurrentImage = int16_t(slot);
    // An own palette only where it differs from the shared one.
    const uint8_t* candidate = gImportPalette ? gImportPalette : gPaletteRgb;
    const int32_t pixelsAndHotSpot = ImageDataLength(w, uint16_t(h & ~kImagePaletteFlag));
    const int32_t sharedAt = SlotAt(n);
    if (!(h & kImagePaletteFlag)) {
        if (candidate && std::memcmp(candidate, gImageBlock + sharedAt, kImagePaletteBytes) != 0) {
            uint8_t palette[kImagePaletteBytes];
            std::memcpy(palette, candidate, kImagePaletteBytes);
            gMoveEqualSlots = 1;
            const bool ok = ReplaceStored(at + pixelsAndHotSpot, kImagePaletteBytes, 0, palette);
            gMoveEqualSlots = 0;
            if (!ok) return -1;
            // An image of no pixels and no hot spot begins where its palette
            // goes in: its data stays in front of the palette.
            StoreU32(gImageBlock + SlotAt(slot), SPRTREC_PIXELS, uint32_t(at));
            StoreU16(gImageBlock + SlotAt(slot), SPRTREC_HEIGHT, uint16_t(h | kImagePaletteFlag));
        }
    } else if (std::memcmp(gImageBlock + at + pixelsAndHotSpot, gImageBlock + sharedAt, kImagePaletteBytes) == 0) {
        gMoveEqualSlots = 0;
        if (!ReplaceStored(at + pixelsAndHotSpot, 0, kImagePaletteBytes, nullptr)) return -1;
        StoreU16(gImageBlock + SlotAt(slot), SPRTREC_HEIGHT, uint16_t(h & ~kImagePaletteFlag));
    }
    return slot;
}

void DeleteCurrentImage() {
    int32_t n = ImageSlotCount();
    if (gCurrentImage < 1 || gCurrentImage >= n) return;
    {
        StoredForm stored;
        const int32_t cur = gCurrentImage;
        gMoveEqualSlots = 0;
        if (uint8_t* rec = NameRecordStored(cur)) {
            const bool alone = LoadU16(rec, kImageNameRecordLength) == kNameGroupEnd;
            if (!ReplaceStored(int32_t(rec - gImageBlock), 0, alone ? kImageNameGroupLength : kImageNameRecordLength,
                               nullptr))
                return;
        }
        if (DataAt(cur) != 0 && !ReplaceStored(DataAt(cur), 0, ImageDataLength(Width(cur), Height(cur)), nullptr)) return;
        std::memset(gImageBlock + SlotAt(cur), 0, SPRT_RECORD_SIZE);
        if (cur == n - 1) {
            gMoveEqualSlots = 1;
            while (n >= 2 && SlotFree(n - 1)) {
                if (!ReplaceStored(SlotAt(n - 1), 0, SPRT_RECORD_SIZE, nullptr)) break;
                SetCount(--n);
                gCurrentImage = int16_t(n - 1);
            }
            gMoveEqualSlots = 0;
        }
    }
    RebuildDeviceImages();
    if (ImageSlotCount() <= 1) gDirtyFlags &= ~CHUNKBIT_IMAGES;
}

int32_t RebuildDeviceImages() {
    if (!gImageBlock) return 0;
    gImageCount = int16_t(ImageSlotCount());
    ImageRefsToOffsets(gImageBlock, gImageBlockUsed);
    const int32_t r = RegisterWorldImages();
    gDirtyFlags |= CHUNKBIT_IMAGES;
    return r;
}

// ---- the device libraries' slot services ---------------------------------------------------------------
int16_t StoreImageSlot(const uint8_t* image, const char* name, int32_t n) {
    if (!image) return -1;
    if (n >= 1 && n < ImageSlotCount() && ImageSlotUsed(n)) {
        gCurrentImage = int16_t(n);
        DeleteCurrentImage();
    } else {
        n = -1;
    }
    if (ImageSlotCount() == 0 && !CreateImageBlock()) return -1;
    gDirtyFlags |= CHUNKBIT_IMAGES;
    if (EnsureImageNameList() < 0) return -1;
    const uint16_t w = LoadU16(image, IMGSIZE_WIDTH), h = LoadU16(image, IMGSIZE_HEIGHT);
    const uint32_t ref = LoadU32(image, IMGSIZE_DATA);
    gRequestedImageSlot = int16_t(n);
    const uint8_t* data = ref ? static_cast<const uint8_t*>(PtrOf(ref)) : nullptr;
    const uint32_t dirty = gDirtyFlags;
    int32_t added = AddImageData(w, h, data, ADDIMAGE_QUIET);
    gRequestedImageSlot = -1;
    if (added < 0) return -1;
    RebuildDeviceImages();
    gDirtyFlags = dirty | CHUNKBIT_IMAGES;
    char text[kImageNameSize] = {};
    if (name) std::strncpy(text, name, kImageNameSize - 1);
    if (SetImageNameRecord(added, text) < 0) return -1;
    return int16_t(added);
}

int16_t DeleteImageSlot(int32_t n) {
    if (n < 1 || n >= ImageSlotCount() || !ImageSlotUsed(n)) return -1;
    gCurrentImage = int16_t(n);
    EnsureImageNameList();
    DeleteCurrentImage();
    if (ImageSlotCount() <= 1) gCurrentImage = 1;
    return 0;
}
