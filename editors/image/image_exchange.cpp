/*
 * Moves images between the world's image block and files, either as single pictures through the
 * image codec or as "SPRT" chunks holding a selection. A chunk comes in by two calls that share
 * gLoaded: LoadImageChunkFile reads and checks it and returns the picker's list, then
 * MergeLoadedImages adds the chosen images and lets the chunk go. Going out,
 * BuildImageBlockForExport packs chosen slots into a chunk of its own. The menu commands at the
 * end first write the working image back to its slot, then ask for a file and call these
 * functions.
 */
#include "editors/image/image_exchange.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <strings.h>

#include "editors/image/image_canvas.h"
#include "editors/image/image_data.h"
#include "editors/image/image_mode_state.h"
#include "editors/image/image_slots.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/config.h"
#include "engine/core/device_library.h"
#include "engine/core/engine_state.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/undo.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/resources.h"
#include "engine/media_editor_services.h"
#include "engine/run/beholder.h"
#include "engine/shape/name_table.h"
#include "engine/shape/shape_index.h"
#include "engine/shell_services.h"
#include "engine/storage/chunk_file.h"
#include "engine/storage/component_loaders.h"
#include "engine/storage/data_files.h"
#include "engine/storage/whole_file.h"
#include "engine/storage/world_writer.h"
#include "platform/paths.h"

uint8_t gDefaultPictureFormat = PICTUREFMT_PCX;
// Set from the codec's record by ImportPictureFile just before it calls AddImage.
int16_t gImportStride;

namespace {

constexpr int32_t kColours = 256;
constexpr int32_t kLoadedSlackBytes = 1000;  // a container member's copy gets this much room beyond its size
constexpr uint32_t kImageChunkTypes = FILETYPE_ALL | FILETYPE_WORLD | FILETYPE_CONTAINER | FILETYPE_IMAGE;
constexpr uint32_t kImageChunkSaveTypes = FILETYPE_ALL | FILETYPE_IMAGE;
constexpr uint32_t kPictureTypes = FILETYPE_ALL | FILETYPE_PICTURES;
constexpr int32_t kReportQuietly = 2;
constexpr int32_t kReportToUser = 1;
constexpr const char* kContainerCopyName = "___KMX__";
constexpr const char* kPcxSuffix = ".pcx";
constexpr size_t kNameCutAt = 28;  // a clashing name keeps this much before its number (less for longer numbers)
constexpr int32_t kSelectionStepCode = 0;

// The image codec's record as the engine hands it on (the codec's own layout).
struct T_CODECRECORD {
    // Rows lie `stride` bytes apart, one byte per pixel; LoadedPicture::Pixels drops the padding
    // between them.
    uint8_t* pixels;
    // May be null. Both import functions then take the pixel values unchanged, as there is nothing
    // to remap from.
    uint8_t* palette;
    int16_t width;
    int16_t height;
    int16_t stride;
    uint8_t bitsPerPixel;
    uint8_t prepared;
};
// Both entries are read from the vector table at each call and not kept, because the cells are of
// use only once LoadImageCodecLibrary has succeeded.
T_IMAGECODECLOAD CodecLoad() { return reinterpret_cast<T_IMAGECODECLOAD>(gApiVectors[APICELL_IMAGE_CODEC_LOAD]); }
T_IMAGECODECFREE CodecFree() { return reinterpret_cast<T_IMAGECODECFREE>(gApiVectors[APICELL_IMAGE_CODEC_FREE]); }

// The chunk read by LoadImageChunkFile until it is merged or freed.
struct T_LOADEDCHUNK {
    uint8_t* block = nullptr;
    // Bytes really read, which bound the look-ups in the block; `capacity` is the size that was
    // allocated.
    int32_t used = 0;
    int32_t capacity = 0;
    std::string file;  // the file's name, for the messages
};
T_LOADEDCHUNK gLoaded;

// Inside scripts nothing is shown, so a caller there learns of a failure from the return value
// alone.
void Say(const char* text) {
    if (!gImageScriptMode) AlertBox(text, ALERT_ERROR, ALERT_BUTTONS_OK);
}

// The message must be a format taking one string, the file's name. Longer results are cut to fit
// the buffer.
void SayAbout(int32_t message, const std::string& file) {
    char text[1024];
    std::snprintf(text, sizeof text, Msg(message), file.c_str());
    Say(text);
}

std::string FileNameOf(const std::string& path) {
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// True when a separator follows the container's extension, in either case and with either slash:
// "w/game.kmx/a.pcx" becomes "W\GAME.KMX\A.PCX" and matches, while "w/game.kmx" names the
// container itself and does not.
bool InWorldContainer(const std::string& path) {
    std::string upper = path;
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    for (char& c : upper)
        if (c == '/') c = '\\';
    return upper.find(".KMX\\") != std::string::npos || upper.find(".YVJ\\") != std::string::npos;
}

// The picture loaded by the codec; freed with the object.
class LoadedPicture {
public:
    ~LoadedPicture() {
        if (loaded_ && CodecFree()) CodecFree()(&record_);
    }
    // Loads `path` (a container member through a temporary copy). False
    // with the user told why.
    bool Load(const std::string& path) {
        if (LoadImageCodecLibrary() < 0) {
            Say(Msg(MSG_NO_IMAGE_CODEC));
            return false;
        }
        std::string file = path;
        std::string copy;
        if (InWorldContainer(path)) {
            // The size is asked for quietly because a failure here gets its own message just
            // below.
            const int32_t size = GetChunkFileSize(path.c_str(), nullptr, kReportQuietly);
            if (size <= 0) {
                SayAbout(MSG_FMT_PICTURE_UNREADABLE, FileNameOf(path));
                return false;
            }
            std::vector<uint8_t> bytes(size_t(size) + kLoadedSlackBytes);
            const int32_t got = LoadChunkFile(path.c_str(), bytes.data(), size, nullptr, kReportToUser);
            if (got <= 0) return false;
            copy = MakeUniqueTempFile(WorkFileFolder(), kContainerCopyName, ".KMX");
            // A short write counts as a failure too, so the codec is not given a truncated copy.
            if (copy.empty() || WriteWholeFile(copy.c_str(), bytes.data(), got) != got) {
                std::remove(copy.c_str());
                return false;
            }
            file = copy;
        }
        record_ = T_CODECRECORD{};
        // The codec leaves its reason for a refusal in the message text.
        const char* const kept = gMessageText;
        // Cleared before the call so that a text left from earlier is not taken for the codec's
        // reason. The reason is copied to a string before the old pointer goes back.
        gMessageText = nullptr;
        const int32_t r = CodecLoad()(file.c_str(), &record_);
        const std::string why = r != 0 && gMessageText ? gMessageText : "";
        gMessageText = kept;
        // The temporary copy goes right after the codec returns, on success and on refusal alike,
        // ahead of the returns below.
        if (!copy.empty()) std::remove(copy.c_str());
        if (r != 0) {
            if (why.empty()) {
                SayAbout(MSG_FMT_PICTURE_UNREADABLE, FileNameOf(path));
            } else {
                Say(FormatChecked(Msg(MSG_FMT_PICTURE_REFUSED), {FileNameOf(path).c_str(), why.c_str()}).c_str());
            }
            return false;
        }
        // Set before the checks below: if they refuse the record, the destructor must still hand
        // it back to the codec.
        loaded_ = true;
        // What the codec handed over is checked before it is used.
        if (!record_.pixels || record_.width < 1 || record_.height < 1 || record_.stride < record_.width ||
            record_.width > kImageSizeMask || record_.height > kImageSizeMask) {
            SayAbout(MSG_FMT_PICTURE_UNREADABLE, FileNameOf(path));
            return false;
        }
        return true;
    }
    // The pointers in the record belong to the codec and end with this object, so gImportPalette
    // must not keep one beyond it.
    const T_CODECRECORD& Record() const { return record_; }
    // The pixels w x h without the rows' padding, each through `table`.
    std::vector<uint8_t> Pixels(const uint8_t* table) const {
        const int32_t w = record_.width, h = record_.height;
        std::vector<uint8_t> out(size_t(w) * size_t(h));
        for (int32_t y = 0; y < h; ++y) {
            const uint8_t* row = record_.pixels + size_t(y) * size_t(record_.stride);
            for (int32_t x = 0; x < w; ++x) out[size_t(y) * w + x] = table[row[x]];
        }
        return out;
    }

private:
    T_CODECRECORD record_{};
    bool loaded_ = false;
};

void IdentityTable(uint8_t* table) {
    for (int32_t i = 0; i < kColours; ++i) table[i] = uint8_t(i);
}

// The answer to the remap question: inside scripts and tests the remap.
uint32_t AskRemap() {
    if (gImageScriptMode) return RESULT_OK;
    return AlertBox(Msg(MSG_SLOT_PALETTE), ALERT_WARNING, ALERT_BUTTONS_REMAP_LEAVE_CANCEL);
}

// ---- the loaded chunk ------------------------------------------------------------------------------
int32_t SlotAt(int32_t n) { return SPRT_RECORDS + SPRT_RECORD_SIZE * n; }
// Counts slot 0 as well, so the images are 1 to count - 1. Gives 0 when nothing is loaded.
int32_t LoadedCount() { return gLoaded.block ? LoadI16(gLoaded.block, SPRT_COUNT) : 0; }
uint16_t LoadedWord(int32_t n, int32_t field) { return LoadU16(gLoaded.block + SlotAt(n), field); }
// The loaded slot's data (offsets in the loaded block), or null.
uint8_t* LoadedData(int32_t n) {
    const uint32_t at = LoadU32(gLoaded.block + SlotAt(n), SPRTREC_PIXELS);
    return at ? gLoaded.block + at : nullptr;
}
// Slot 0 is no image: the palette flag in its height word says that a palette for the whole chunk
// follows the slots.
bool LoadedSharedPalette() { return LoadedCount() > 0 && (LoadedWord(0, SPRTREC_HEIGHT) & kImagePaletteFlag); }
// Null when the chunk has no name list, when the list's offset lies outside the bytes read, or
// when the image has no name.
uint8_t* LoadedName(int32_t n) {
    const int32_t list = LoadI32(gLoaded.block, CHUNK_TABLE_OFFSET);
    if (list <= 0 || list >= gLoaded.used) return nullptr;
    return NameTableFind(gLoaded.block + list, gLoaded.block + gLoaded.used, uint16_t(n), NAME_KIND_IMAGE);
}

// The loaded chunk stands in for the world's while the picker lists it.
class LoadedAsCurrent {
public:
    LoadedAsCurrent()
        : block_(gImageBlock), used_(gImageBlockUsed), capacity_(gImageBlockCapacity), count_(gImageCount) {
        // From here until the destructor the world's own images are out of reach, so the object
        // should live no longer than the picker call.
        gImageBlock = gLoaded.block;
        gImageBlockUsed = gLoaded.used;
        gImageBlockCapacity = gLoaded.capacity;
        gImageCount = int16_t(LoadedCount());
        // Data offsets become references for the look-ups.
        for (int32_t m = 1; m < gImageCount; ++m) {
            uint8_t* rec = gImageBlock + SlotAt(m);
            if (const uint32_t at = LoadU32(rec, SPRTREC_PIXELS)) StoreU32(rec, SPRTREC_PIXELS, RefOf(gImageBlock + at));
        }
    }
    ~LoadedAsCurrent() {
        // Must come before the globals are put back, as it works on the loaded block through them.
        // LoadedData later adds these values to the block's address and needs offsets, not
        // references.
        ImageRefsToOffsets(gImageBlock, gImageBlockUsed);
        gImageBlock = block_;
        gImageBlockUsed = used_;
        gImageBlockCapacity = capacity_;
        gImageCount = count_;
    }
    LoadedAsCurrent(const LoadedAsCurrent&) = delete;
    LoadedAsCurrent& operator=(const LoadedAsCurrent&) = delete;

private:
    uint8_t* block_;
    int32_t used_, capacity_;
    int16_t count_;
};

// The name of a merged image when another image has it: cut at its first
// "[" (or to leave room for the number) and the number appended.
std::string DistinctName(const std::string& name, int32_t number) {
    size_t keep = kNameCutAt - (number >= 100 ? 2 : number >= 10 ? 1 : 0);
    const size_t bracket = name.find('[');
    if (bracket != std::string::npos) keep = std::min(keep, bracket);
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, Msg(MSG_NAME_NUMBER), int(number));
    std::string out = name.substr(0, std::min(keep, name.size())) + suffix;
    // Leaves room for the closing zero, however long the message's text makes the suffix.
    if (out.size() > size_t(kImageNameSize - 1)) out.resize(kImageNameSize - 1);
    return out;
}

// `except` is the slot being named, so that its own record does not count as a clash. The
// comparison minds upper and lower case. Without a name list no name is taken.
bool NameTaken(const std::string& name, int32_t except) {
    const int32_t list = EnsureImageNameList();
    if (list < 0) return false;
    bool taken = false;
    NameTableForEach(gImageBlock + list, gImageBlock + gImageBlockUsed, NAME_KIND_IMAGE, [&](uint8_t* rec) {
        if (LoadU16(rec, IMGNAME_NUMBER) != uint16_t(except) &&
            std::strncmp(reinterpret_cast<const char*>(rec + IMGNAME_TEXT), name.c_str(), kImageNameSize) == 0)
            taken = true;
    });
    return taken;
}

// The folder the selection dialogues start in: where the images were last
// saved, a container member's folder being the container's.
std::string SelectionFolder() {
    std::string folder = gComponentSaveDir[COMP_WORLD_IMAGES];
    std::string upper = folder;
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    for (const char* mark : {".KMX\\", ".YVJ\\", ".KMX/", ".YVJ/"}) {
        const size_t at = upper.find(mark);
        if (at == std::string::npos) continue;
        const size_t slash = folder.find_last_of("/\\", at);
        folder = slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
        break;
    }
    return folder + Msg(MSG_IMAGE_WILDCARD);
}

// The world's images before a merge, put back when a step of it fails: a
// merge adds all of its images or none.
class ImagesBefore {
public:
    // Must be made before the first AddImage of a merge; it copies the whole block, the current
    // image number and the dirty flags.
    ImagesBefore()
        : stored_(StoredImageBlock()), hadBlock_(gImageBlock != nullptr), current_(gCurrentImage), dirty_(gDirtyFlags) {}
    // The block's bytes as they were (the merge only grew it, so they fit;
    // a block the merge made is freed), handed to the display again.
    void PutBack() const {
        if (!hadBlock_) {
            FreeMemory(gImageBlock);
            gImageBlock = nullptr;
            gImageBlockUsed = gImageBlockCapacity = 0;
            gImageCount = 0;
        } else {
            // A block of no slots may have been made anew, smaller.
            const int32_t size = int32_t(stored_.size());
            if (!gImageBlock || size > gImageBlockCapacity) {
                void* grown = ReallocMemory(gImageBlock, size);
                if (!grown) return;
                gImageBlock = static_cast<uint8_t*>(grown);
                gImageBlockCapacity = size;
            }
            std::memcpy(gImageBlock, stored_.data(), stored_.size());
            gImageBlockUsed = int32_t(stored_.size());
            // The count has to be taken anew from the restored bytes, since the merge had raised
            // it.
            gImageCount = int16_t(ImageSlotCount());
        }
        gCurrentImage = current_;
        RegisterWorldImages();
        // Comes last, so that marks set by the steps above are dropped along with those of the
        // merge.
        gDirtyFlags = dirty_;
    }

private:
    std::vector<uint8_t> stored_;
    bool hadBlock_;
    int16_t current_;
    uint32_t dirty_;
};

// Follows a change to the slots from outside the drawing tools. The undo journal is emptied, and a
// running editor takes up the current image again, or, where editing is refused, has its mode set
// to be entered anew.
void AfterImagesChanged() {
    gStampStepOpen = 0;
    ResetUndoJournal();
    if (!gImageEditorRunning) return;
    if (ImageEditingRefused()) {
        gNextImageEditorMode = MODE_IMAGE_EDITOR;
        return;
    }
    LoadCurrentImage(true);
}

// The palette an image is shown with: its own, else the shared palette of
// the world's images, else the world palette.
const uint8_t* ShownPalette(int32_t slot) {
    const uint8_t* rec = ImageSlotRecord(slot);
    const uint8_t* data = ImageSlotData(slot);
    if (rec && data) {
        const uint16_t ww = LoadU16(rec, SPRTREC_WIDTH), hw = LoadU16(rec, SPRTREC_HEIGHT);
        // An image's own palette lies behind its other data. The length is taken with the palette
        // flag cleared, which gives the offset where the palette starts.
        if (hw & kImagePaletteFlag) return data + ImageDataLength(ww, uint16_t(hw & ~kImagePaletteFlag));
    }
    if (const uint8_t* shared = SharedImagePalette()) return shared;
    return gPaletteRgb;
}

}  // namespace

// ---- picture formats ---------------------------------------------------------------------------------
int32_t PictureFormatOfName(const std::string& name) {
    std::string upper = FileNameOf(name);
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    const size_t dot = upper.find('.');
    if (dot == std::string::npos) return PICTUREFMT_UNKNOWN;
    const std::string ext = upper.substr(dot + 1);
    struct Known {
        int32_t message, format;
    };
    static const Known kKnown[] = {
        {MSG_EXT_BMP, PICTUREFMT_BMP},         {MSG_PICTURE_EXT_PNG, PICTUREFMT_PNG}, {MSG_EXT_GIF, PICTUREFMT_UNWRITTEN},
        {MSG_EXT_TGA, PICTUREFMT_UNWRITTEN},   {MSG_PICTURE_EXT_PCX, PICTUREFMT_PCX}, {MSG_EXT_TIF, PICTUREFMT_UNWRITTEN},
        {MSG_EXT_JPG, PICTUREFMT_UNWRITTEN},
    };
    // An empty message is passed over, because an empty string is found in every text and would
    // claim each name.
    for (const Known& k : kKnown)
        if (*Msg(k.message) && ext.find(Msg(k.message)) != std::string::npos) return k.format;
    return PICTUREFMT_UNKNOWN;
}

// ---- pictures ---------------------------------------------------------------------------------------------
int32_t ImportPictureFile(const char* path) {
    if (!path || !*path) return -1;
    LoadedPicture picture;
    if (!picture.Load(path)) return -1;
    const T_CODECRECORD& r = picture.Record();
    uint8_t table[kColours];
    IdentityTable(table);
    gImportPalette = nullptr;
    // A picture in the palette the images are shown in (one this editor
    // exported, say) takes its pixels as they are: nothing to ask.
    const uint8_t* shown = SharedImagePalette() ? SharedImagePalette() : gPaletteRgb;
    const bool samePalette = r.palette && shown && std::memcmp(r.palette, shown, kImagePaletteBytes) == 0;
    // Three ways on: remapped through the table to the world palette, kept as it is with its own
    // palette passed in gImportPalette, or cancelled. A picture without a palette, or with the
    // shown one, skips the question and uses the identity table.
    if (r.palette && !samePalette) {
        const uint32_t answer = AskRemap();
        if (answer == RESULT_CANCEL) return -1;
        if (answer == RESULT_OK) BuildRemapTable(r.palette, gPaletteRgb, table);
        else gImportPalette = r.palette;
    }
    gImportStride = r.stride;
    const std::vector<uint8_t> pixels = picture.Pixels(table);
    // Load refuses sizes above kImageSizeMask, so the flag can share the word with the width
    // without touching it.
    const int32_t added = AddImage(uint16_t(r.width | kImageNoSaveFlag), uint16_t(r.height), pixels.data(), ADDIMAGE_IMPORT);
    // The palette belongs to `picture`, which is destroyed on return; a pointer left here would
    // dangle.
    gImportPalette = nullptr;
    return added;
}

// Returns the slot of an equal image when there is one, else the new slot, or -1 on failure.
// Unlike ImportPictureFile it asks nothing: `remap` decides, and has no effect on a picture
// without a palette.
int32_t ImportImageAsTexture(const char* path, bool remap) {
    if (!path || !*path) return -1;
    LoadedPicture picture;
    if (!picture.Load(path)) return -1;
    const T_CODECRECORD& r = picture.Record();
    uint8_t table[kColours];
    IdentityTable(table);
    if (remap && r.palette) BuildRemapTable(r.palette, gPaletteRgb, table);
    const std::vector<uint8_t> pixels = picture.Pixels(table);
    const uint16_t ww = uint16_t(r.width), hw = uint16_t(r.height);
    // The same picture dropped again is the image it gave before.
    for (int32_t m = 1, n = ImageSlotCount(); m < n; ++m) {
        const uint8_t* rec = ImageSlotRecord(m);
        const uint8_t* data = ImageSlotData(m);
        // The size words are compared whole, flags included, so a slot with any flag set does not
        // match a plain picture. Equal words also mean equal pixel counts, which keeps the
        // comparison within the slot's pixels.
        if (data && LoadU16(rec, SPRTREC_WIDTH) == ww && LoadU16(rec, SPRTREC_HEIGHT) == hw &&
            std::memcmp(data, pixels.data(), pixels.size()) == 0)
            return m;
    }
    // The name is the file's without a final ".pcx".
    std::string name = FileNameOf(std::filesystem::path(path).filename().string());
    const size_t suffix = std::strlen(kPcxSuffix);
    // "Brick.PCX" becomes "Brick", "brick.png" stays whole, and a file called just ".pcx" keeps
    // its name instead of ending up with none.
    if (name.size() > suffix && strcasecmp(name.c_str() + name.size() - suffix, kPcxSuffix) == 0)
        name.resize(name.size() - suffix);
    if (name.size() > size_t(kImageNameSize - 1)) name.resize(kImageNameSize - 1);
    // The slot record refers to its pixels through RefOf, so they are copied from the vector into
    // engine memory first. That copy stays this function's and is freed below whether or not the
    // slot was stored.
    auto* data = static_cast<uint8_t*>(AllocMemory(int32_t(pixels.size())));
    if (!data) {
        Say(Msg(MSG_OUT_OF_MEMORY));
        return -1;
    }
    std::memcpy(data, pixels.data(), pixels.size());
    uint8_t size[SPRT_RECORD_SIZE] = {};
    StoreU16(size, SPRTREC_WIDTH, ww);
    StoreU16(size, SPRTREC_HEIGHT, hw);
    StoreU32(size, SPRTREC_PIXELS, RefOf(data));
    const int32_t added = StoreImageSlot(size, name.c_str(), -1);
    FreeMemory(data);
    return added;
}

// Writes the working pixels at their working size, with the palette of the stored slot. Returns 0
// when written and -1 otherwise, cancelling included.
int32_t ExportPictureFile(const char* path) {
    const uint8_t* pixels = CurrentImagePixels();
    if (!pixels || !path || !*path) return -1;
    int32_t format = PictureFormatOfName(path);
    if (format == PICTUREFMT_UNKNOWN) {
        uint8_t chosen = gDefaultPictureFormat;
        // The format question where the world's resources hold it; else the proposal stands.
        if (FindDialogueByName("EDIT_SCREENTYPE")) {
            DialogueDataScope scope(&chosen, 0, 1);
            if (uint32_t(RunDialogue("EDIT_SCREENTYPE")) == RESULT_CANCEL) return -1;
        }
        if (chosen == 0xFF) return -1;
        format = chosen;
    }
    // Stops the formats that are recognised by name but cannot be written, and also an unexpected
    // value from the format question.
    if (format != PICTUREFMT_BMP && format != PICTUREFMT_PNG && format != PICTUREFMT_PCX) {
        SayAbout(MSG_FMT_PICTURE_NOT_WRITTEN, FileNameOf(path));
        return -1;
    }
    T_SAVERECT rect{0, 0, gImageWorkWidth, gImageWorkHeight};
    return SaveImageFile(&rect, pixels, ShownPalette(gCurrentImage), path, format) == 0 ? 0 : -1;
}

// ---- image chunks ------------------------------------------------------------------------------------
void FreeLoadedImages() {
    FreeMemory(gLoaded.block);
    // The whole record is reset, not just the pointer: LoadedCount then gives 0 and
    // MergeLoadedImages refuses to run.
    gLoaded = T_LOADEDCHUNK{};
}

// With a list returned, the chunk stays in gLoaded for MergeLoadedImages, and the caller must free
// the list. With null, nothing stays loaded. A chunk left from an earlier call is dropped first.
T_PICKENTRY* LoadImageChunkFile(const char* path, bool withPicker) {
    FreeLoadedImages();
    if (!path || !*path) return nullptr;
    const int32_t size = GetChunkFileSize(path, "SPRT", kReportQuietly);
    if (size <= 0) return nullptr;
    auto* block = static_cast<uint8_t*>(AllocMemory(size));
    if (!block) {
        Say(Msg(MSG_OUT_OF_MEMORY));
        return nullptr;
    }
    const int32_t got = LoadChunkFile(path, block, size, "SPRT", kReportToUser);
    std::string why;
    // Must pass before the block becomes gLoaded, as the helpers above follow its counts and
    // offsets without testing each one. The reason is shown only when bytes were read; a failed
    // read is left to LoadChunkFile's own reporting.
    if (got < 0 || CheckImageChunk(block, got, kWorldImageCount, &why) != 0) {
        if (got >= 0) {
            char text[1024];
            std::snprintf(text, sizeof text, Msg(MSG_FMT_IMAGES_REFUSED), FileNameOf(path).c_str(), why.c_str());
            Say(text);
        }
        FreeMemory(block);
        return nullptr;
    }
    gLoaded = T_LOADEDCHUNK{block, got, size, FileNameOf(path)};
    // Remap: asked inside the image editor, else when the clip art's table is set.
    bool remap = gClipArtRemapTable != nullptr;
    // In the image editor the answer replaces the clip art's setting. Cancelling has to free the
    // chunk, which is already in gLoaded.
    if (gEditorKind == EDITOR_IMAGE) {
        const uint32_t answer = AskRemap();
        if (answer == RESULT_CANCEL) {
            FreeLoadedImages();
            return nullptr;
        }
        remap = answer == RESULT_OK;
    }
    const int32_t n = LoadedCount();
    for (int32_t m = 1; remap && m < n; ++m) {
        uint8_t* data = LoadedData(m);
        const uint16_t ww = LoadedWord(m, SPRTREC_WIDTH), hw = LoadedWord(m, SPRTREC_HEIGHT);
        // The masks strip the flags kept in the size words. A 16 x 8 image has 128 pixels,
        // whatever flags are set.
        const int32_t pixels = (ww & kImageSizeMask) * (hw & kImageSizeMask);
        if (!data) continue;
        uint8_t table[kColours];
        if (hw & kImagePaletteFlag) {
            // Data runs pixels, then the hot spot if flagged, then the palette. For a 16 x 8 image
            // the palette starts at 128, or at 128 + kImageHotSpotBytes.
            const int32_t at = pixels + ((ww & kImageHotSpotFlag) ? kImageHotSpotBytes : 0);
            BuildRemapTable(data + at, gPaletteRgb, table);
            // Colour 0 keeps its number, whatever entry the palette match would have picked for
            // it.
            table[0] = 0;
            // The palette bytes stay behind the data, no longer flagged.
            StoreU16(gLoaded.block + SlotAt(m), SPRTREC_HEIGHT, uint16_t(hw & ~kImagePaletteFlag));
        } else if (LoadedSharedPalette()) {
            BuildRemapTable(gLoaded.block + SlotAt(n), gPaletteRgb, table);
            table[0] = 0;
        } else {
            std::memcpy(table, gClipArtRemapTable, kColours);
        }
        // Stops after the pixels, so that hot spot bytes are not run through the colour table.
        for (int32_t i = 0; i < pixels; ++i) data[i] = table[data[i]];
    }
    T_PICKENTRY* list = nullptr;
    {
        // The inner scope matters: the globals must be restored before FreeLoadedImages below can
        // free the block they point to.
        LoadedAsCurrent swap;
        list = Launch_EDIT_PICKSPR(Msg(MSG_CHOOSE_IMAGES_TO_LOAD), withPicker ? 0 : -1, 0);
    }
    if (!list) {
        FreeLoadedImages();
        return nullptr;
    }
    // The picker's no-image entry is no image of the chunk.
    T_PICKENTRY* to = list;
    for (T_PICKENTRY* e = list; e->text; ++e)
        if (e->value >= 1) *to++ = *e;
    *to = {nullptr, 0, 0};
    return list;
}

// Runs in two passes over the list: the first marks what is unusable or already there, the second
// adds the rest. While it works, a positive value is a chunk slot still to add, 0 is dropped, and
// -k means world slot k has the same image. The loaded chunk is freed on every way out; the list
// stays the caller's. Returns 0 on success, also when nothing was new, and -1 on failure.
int32_t MergeLoadedImages(T_PICKENTRY* list) {
    gImportPalette = nullptr;
    if (!list || !gLoaded.block) {
        FreeLoadedImages();
        return -1;
    }
    const int32_t loadedCount = LoadedCount();
    bool anyNew = false;
    for (T_PICKENTRY* e = list; e->text; ++e) {
        const int32_t m = e->value;
        if (m < 1 || m >= loadedCount) {
            e->value = 0;
            continue;
        }
        const uint16_t ww = LoadedWord(m, SPRTREC_WIDTH), hw = LoadedWord(m, SPRTREC_HEIGHT);
        const uint8_t* data = LoadedData(m);
        // A slot without data has nothing to add, whatever size its words
        // give: the file holds none of its pixels (a blank image of that
        // size would let a few bytes of file ask for hundreds of megabytes).
        if (!data) {
            e->value = 0;
            continue;
        }
        const int32_t pixels = (ww & kImageSizeMask) * (hw & kImageSizeMask);
        for (int32_t k = 1, n = ImageSlotCount(); k < n; ++k) {
            const uint8_t* rec = ImageSlotRecord(k);
            const uint8_t* there = ImageSlotData(k);
            // Same size words and same pixels make the same image. Hot spot and palette bytes are
            // not compared, though the flags for them must agree.
            if (there && data && LoadU16(rec, SPRTREC_WIDTH) == ww && LoadU16(rec, SPRTREC_HEIGHT) == hw &&
                std::memcmp(there, data, size_t(pixels)) == 0) {
                // The sign keeps the second pass from adding it: a chunk image equal to world slot
                // 9 gets -9.
                e->value = -k;
                break;
            }
        }
        if (e->value > 0) anyNew = true;
    }
    if (!anyNew) {
        // Nothing to add, so the marks become plain slot numbers (-9 turns into 9) and the world's
        // block is left untouched.
        for (T_PICKENTRY* e = list; e->text; ++e) e->value = std::abs(e->value);
        FreeLoadedImages();
        return 0;
    }
    // Taken after the early return, which needs no copy, and before the first AddImage, so it
    // holds the images as they were.
    const ImagesBefore before;
    // Points into the loaded block, so it has to be cleared before FreeLoadedImages is called
    // further down.
    gImportPalette = LoadedSharedPalette() ? gLoaded.block + SlotAt(loadedCount) : nullptr;
    int32_t result = 0;
    for (T_PICKENTRY* e = list; e->text; ++e) {
        const int32_t m = e->value;
        if (m <= 0) continue;
        const uint16_t ww = LoadedWord(m, SPRTREC_WIDTH), hw = LoadedWord(m, SPRTREC_HEIGHT);
        const int32_t added = AddImage(ww, hw, LoadedData(m), ADDIMAGE_QUIET);
        // Images added earlier in this loop are not undone here; PutBack removes them together at
        // the end.
        if (added < 0) {
            result = -1;
            break;
        }
        e->value = added;
        if (const uint8_t* rec = LoadedName(m)) {
            // The length is bounded because the text in the file need not end with a zero.
            std::string name(reinterpret_cast<const char*>(rec + IMGNAME_TEXT),
                             strnlen(reinterpret_cast<const char*>(rec + IMGNAME_TEXT), kImageNameSize - 1));
            if (NameTaken(name, added)) name = DistinctName(name, added);
            if (SetImageNameRecord(added, name.c_str()) < 0) {
                result = -1;
                break;
            }
        }
    }
    gImportPalette = nullptr;
    // Copied because freeing the chunk clears its file name, which the message below still needs.
    const std::string file = gLoaded.file;
    FreeLoadedImages();
    // Read before the display is rebuilt and written back at the end with the image bit added, so
    // marks made by the rebuild itself do not stay.
    const uint32_t dirty = gDirtyFlags;
    if (result == 0 && RebuildDeviceImages() != 0) {
        // The display refused the merged images: the reason goes to the user.
        char text[1024];
        std::snprintf(text, sizeof text, Msg(MSG_FMT_IMAGES_NOT_ADDED), file.c_str(),
                      gMessageText ? gMessageText : "");
        Say(text);
        result = -1;
    }
    if (result != 0) {
        // What the merge changed goes; the images are the ones before it.
        before.PutBack();
        return -1;
    }
    gDirtyFlags = dirty | CHUNKBIT_IMAGES;
    return 0;
}

// Builds header, slot 0, one slot per image, shared palette, image data and name list, in that
// order. For two images there are 3 slots, the palette is at SlotAt(3), and the first data follows
// kImagePaletteBytes later. Empty when no listed slot has data. The list is changed too: its
// values become the new chunk's slot numbers.
std::vector<uint8_t> BuildImageBlockForExport(T_PICKENTRY* list) {
    std::vector<int32_t> images;
    for (T_PICKENTRY* e = list; e && e->text; ++e)
        if (ImageSlotUsed(e->value) && ImageSlotData(e->value)) images.push_back(e->value);
    if (images.empty() || !gImageBlock) return {};
    const int32_t slots = int32_t(images.size()) + 1;
    std::vector<uint8_t> chunk(size_t(SlotAt(slots)) + kImagePaletteBytes, 0);
    // The world's header serves as a start; the stamp, the slot count and the name list's offset
    // are then overwritten with the chunk's own.
    std::memcpy(chunk.data(), gImageBlock, kChunkHeaderSize);
    StoreI32(chunk.data(), CHUNK_STAMP_OFFSET, 0);
    StoreI16(chunk.data(), SPRT_COUNT, int16_t(slots));
    // This is the flag LoadedSharedPalette looks for when the chunk is read back.
    StoreU16(chunk.data() + SlotAt(0), SPRTREC_HEIGHT, kImagePaletteFlag);
    const uint8_t* shared = SharedImagePalette();
    const uint8_t* palette = shared ? shared : gPaletteRgb;
    if (palette) std::memcpy(chunk.data() + SlotAt(slots), palette, kImagePaletteBytes);
    for (size_t i = 0; i < images.size(); ++i) {
        const uint8_t* rec = ImageSlotRecord(images[i]);
        const uint16_t ww = LoadU16(rec, SPRTREC_WIDTH), hw = LoadU16(rec, SPRTREC_HEIGHT);
        // Fetched anew in each pass and used before the insert below, which may move the vector's
        // memory and leave the pointer stale.
        uint8_t* slot = chunk.data() + SlotAt(int32_t(i) + 1);
        StoreU16(slot, SPRTREC_WIDTH, ww);
        StoreU16(slot, SPRTREC_HEIGHT, hw);
        // The data is appended next, so the present size is its offset. It must be stored before
        // the insert.
        StoreU32(slot, SPRTREC_PIXELS, uint32_t(chunk.size()));
        const uint8_t* data = ImageSlotData(images[i]);
        chunk.insert(chunk.end(), data, data + ImageDataLength(ww, hw));
    }
    // The name list: no leading records, one group per named image.
    StoreI32(chunk.data(), CHUNK_TABLE_OFFSET, int32_t(chunk.size()));
    // Low byte first, written out by hand so the order does not depend on the machine.
    auto Put16 = [&](uint16_t v) { chunk.insert(chunk.end(), {uint8_t(v), uint8_t(v >> 8)}); };
    Put16(kNameGroupEnd);
    for (size_t i = 0; i < images.size(); ++i) {
        const uint8_t* rec = FindImageNameRecord(images[i]);
        if (!rec) continue;
        const size_t at = chunk.size();
        chunk.insert(chunk.end(), rec, rec + kImageNameRecordLength);
        // Goes through the position `at`, not a pointer taken earlier, as the insert may have
        // moved the bytes. The record carried the world's slot number and now gets the chunk's.
        StoreU16(chunk.data() + at, IMGNAME_NUMBER, uint16_t(i + 1));
        Put16(kNameGroupEnd);
    }
    // A second end mark straight after the last one closes the list as a whole.
    Put16(kNameGroupEnd);
    // The list's numbers become the chunk's.
    int32_t k = 0;
    // Repeats the test that chose the images, in the same order, so the numbers agree with the
    // slots written: 7 and 12 become 1 and 2. Entries that fail it keep their value.
    for (T_PICKENTRY* e = list; e && e->text; ++e)
        if (ImageSlotUsed(e->value) && ImageSlotData(e->value)) e->value = ++k;
    return chunk;
}

// ---- the commands ------------------------------------------------------------------------------------
void LoadImageSelection() {
    // The working image goes to its slot first, since the merge compares against the stored slots
    // and takes its copy for undoing a failure from them.
    StoreCurrentImage();
    const std::string folder = SelectionFolder();
    const char* chosen = SelectFile(folder.c_str(), Msg(MSG_IMAGE_SELECTION_NAME), Msg(MSG_LOAD_IMAGE_SELECTION),
                                    kImageChunkTypes);
    if (!chosen || !*chosen) return;
    char located[1024];
    const std::string path = LocateFileShort(chosen, located, sizeof located) ? located : chosen;
    T_PICKENTRY* list = LoadImageChunkFile(path.c_str(), true);
    if (!list) return;
    // The result is not looked at: a failed merge has rewritten the block as well, so the editor
    // must reload its image either way.
    MergeLoadedImages(list);
    FreeMemory(list);
    AfterImagesChanged();
}

void SaveImageSelection() {
    // Without this the chunk would be built from the slot's older pixels, as the export reads the
    // stored slots.
    StoreCurrentImage();
    T_PICKENTRY* list = Launch_EDIT_PICKSPR(Msg(MSG_CHOOSE_IMAGES_TO_SAVE), 0, 0);
    if (!list) return;
    // Built before the file is asked for, so an empty choice ends here without a file dialogue,
    // and the list can go at once.
    std::vector<uint8_t> chunk = BuildImageBlockForExport(list);
    FreeMemory(list);
    if (chunk.empty()) return;
    const std::string folder = SelectionFolder();
    const char* chosen = SelectFile(folder.c_str(), Msg(MSG_IMAGE_SELECTION_NAME), Msg(MSG_SAVE_IMAGE_SELECTION),
                                    kImageChunkSaveTypes);
    if (!chosen || !*chosen) return;
    std::string path = chosen;
    // Added only when the name has no dot at all, so "ART" gets the extension and "ART.V2" stays
    // as typed. Folders with dots do not count.
    if (FileNameOf(path).find('.') == std::string::npos) path += std::string(".") + Msg(MSG_EXT_SPRITE);
    char located[1024];
    if (!LocateFileCreate(path.c_str(), located, sizeof located)) return;
    SaveChunkFile(located, chunk.data(), int32_t(chunk.size()), "SPRT", kReportToUser);
    (void)kSelectionStepCode;
}

namespace {

// The file dialogue's pattern: the last picture's folder and its extension.
std::string PicturePattern() {
    std::string pattern = gDataFileDirAsTyped + Msg(MSG_WILDCARD_ANY);
    const size_t dot = gDataFileName.rfind('.');
    pattern += dot == std::string::npos ? std::string(".") + Msg(MSG_WILDCARD_ANY) : gDataFileName.substr(dot);
    return pattern;
}

// The extension text of a format the codec writes.
const char* FormatExtension(int32_t format) {
    switch (format) {
        case PICTUREFMT_BMP: return Msg(MSG_EXT_BMP);
        case PICTUREFMT_PNG: return Msg(MSG_PICTURE_EXT_PNG);
        default: return Msg(MSG_PICTURE_EXT_PCX);
    }
}

// The file name Export Picture proposes: the current image's name (a folder
// separator in it made a dash), with the last picture's extension when the
// codec writes that format, else the extension of the format proposed for
// names without one.
std::string ExportPictureName() {
    std::string name = ListedImageName(gCurrentImage);
    for (char& c : name)
        if (c == '/' || c == '\\') c = '-';
    const size_t dot = gDataFileNameAsTyped.rfind('.');
    const int32_t last = dot == std::string::npos ? PICTUREFMT_UNKNOWN : PictureFormatOfName(gDataFileName);
    if (last >= 0) return name + gDataFileNameAsTyped.substr(dot);
    std::string extension = FormatExtension(gDefaultPictureFormat);
    for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
    return name + "." + extension;
}

// Empty when the user cancels, and the remembered names then stay as they were. Otherwise both are
// updated before the picture is read or written, so they also stay when that fails: the typed form
// for proposals, the located upper-case form for the pattern.
std::string ChosenPicture(int32_t prompt, const std::string& proposed) {
    const std::string pattern = PicturePattern();
    const char* chosen = SelectFile(pattern.c_str(), proposed.c_str(), Msg(prompt), kPictureTypes);
    if (!chosen || !*chosen) return {};
    char located[1024];
    // When the file cannot be located, the choice is used as typed, which an export to a new file
    // needs.
    const std::string path = LocateFileShort(chosen, located, sizeof located) ? located : chosen;
    SplitPath(chosen, &gDataFileDirAsTyped, &gDataFileNameAsTyped);
    SplitPathUpper(path.c_str(), &gDataFileDir, &gDataFileName);
    return path;
}

}  // namespace

void ImportImageFile() {
    StoreCurrentImage();
    const std::string path = ChosenPicture(MSG_IMPORT_PICTURE, gDataFileNameAsTyped);
    if (path.empty()) return;
    ImportPictureFile(path.c_str());
}

// Does nothing without a current image, and checks that before any dialogue opens. The slot is
// stored first because ExportPictureFile takes the palette from it.
void ExportImageFile() {
    if (!CurrentImagePixels()) return;
    StoreCurrentImage();
    const std::string path = ChosenPicture(MSG_EXPORT_PICTURE, ExportPictureName());
    if (path.empty()) return;
    ExportPictureFile(path.c_str());
}
