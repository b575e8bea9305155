/*
 * Runs the engine's smaller file operations: writing the preferences, system resource and font
 * chunks, filling data slots with pictures, loading a font, and writing pixel rectangles as
 * picture files. A save command turns the picked name into a creatable path, writes the chunk, and
 * only then clears the dirty bit and remembers folder and name. Loads read into a local buffer
 * first and replace the shared engine block last, so a failed read leaves that block alone.
 * Pictures outside containers pass through the image codec, whose entry points in gApiVectors are
 * called only after LoadImageCodecLibrary succeeds.
 */
#include "engine/storage/data_files.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/device_library.h"
#include "engine/core/display_device.h"
#include "engine/core/engine_state.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/pointer.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/undo.h"
#include "engine/run/display.h"
#include "engine/core_upcalls.h"
#include "engine/shell_services.h"
#include "engine/storage/chunk_file.h"
#include "engine/storage/component_loaders.h"
#include "engine/storage/whole_file.h"
#include "engine/storage/world_open.h"
#include "platform/paths.h"
#include "platform/settings.h"

namespace {

constexpr uint32_t kFontFileTypes = FILETYPE_ALL | FILETYPE_FONT;
constexpr uint32_t kPictureFileTypes = FILETYPE_ALL | FILETYPE_PICTURES;
constexpr int32_t kReportQuiet = 2;
constexpr uint32_t kConfigFileTypes = FILETYPE_ALL | FILETYPE_CONFIG;
constexpr uint32_t kResourceFileTypes = FILETYPE_ALL | FILETYPE_RESOURCE;
constexpr int32_t kReportInteractive = 1;

// Only the part after the last slash or backslash counts: "my.dir\prefs" has no dot and gets the
// extension, while "dir\prefs.old" keeps its own.
bool HasDot(const std::string& path) {
    size_t slash = path.find_last_of("\\/");
    return path.find('.', slash == std::string::npos ? 0 : slash + 1) != std::string::npos;
}

// The chosen path in its creatable short form ("ext" added when it has no
// dot), or empty when nothing was chosen or it cannot be created.
std::string PrepareTarget(const char* chosen, const char* ext) {
    if (chosen == nullptr || *chosen == 0) return {};
    std::string path = chosen;
    if (!HasDot(path)) path += ext;
    char located[1024];
    if (!LocateFileCreate(path.c_str(), located, sizeof located)) return {};
    return located;
}

void RecordFolderAndName(const std::string& path, std::string* folder, std::string* name) {
    SplitPathUpper(path.c_str(), folder, name);
}

// A path naming a member of a world, clip-art or script container.
bool InContainer(const std::string& path, bool scriptsAndClipArt) {
    // The search runs on an upper-case copy with backslashes, so "maps/town.kmx/sky.pcx" becomes
    // "MAPS\TOWN.KMX\SKY.PCX" and matches ".KMX\". The mark ends in a backslash, so the path of
    // the container itself does not match.
    std::string upper = path;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (char& c : upper)
        if (c == '/') c = '\\';
    for (const char* mark : {".KMX\\", ".YVJ\\", ".VCA\\", ".YAJ\\"}) {
        // Without the flag .VCA and .YAJ members do not count: ReadPictureFile sends them through
        // the codec like plain files, while SaveImageFile sets the flag and refuses them too.
        if (!scriptsAndClipArt && (std::strcmp(mark, ".VCA\\") == 0 || std::strcmp(mark, ".YAJ\\") == 0)) continue;
        if (upper.find(mark) != std::string::npos) return true;
    }
    return false;
}

// These four look the entry point up at the moment of the call and do not test it for null, so
// callers must have had a non-negative result from LoadImageCodecLibrary first.
T_IMAGECODECPREPARE CodecPrepare() { return reinterpret_cast<T_IMAGECODECPREPARE>(gApiVectors[APICELL_IMAGE_CODEC_PREPARE]); }
T_IMAGECODECFREE CodecFree() { return reinterpret_cast<T_IMAGECODECFREE>(gApiVectors[APICELL_IMAGE_CODEC_FREE]); }
T_IMAGECODECLOAD CodecLoad() { return reinterpret_cast<T_IMAGECODECLOAD>(gApiVectors[APICELL_IMAGE_CODEC_LOAD]); }
T_IMAGECODECSAVE CodecSave() { return reinterpret_cast<T_IMAGECODECSAVE>(gApiVectors[APICELL_IMAGE_CODEC_SAVE]); }

// The codec's image record as the engine fills it: its pixels, palette and
// row length (the codec's own layout, devices/image_codec.h).
struct CodecRecord {
    uint8_t* pixels;
    uint8_t* palette;
    int16_t width;
    int16_t height;
    int16_t stride;
    uint8_t bitsPerPixel;
    uint8_t prepared;
};

// The file converted into the engine's picture form in a fresh temporary
// file: its name, or empty when the codec is missing or cannot read it.
std::string ConvertPicture(const std::string& path) {
    if (LoadImageCodecLibrary() < 0) return {};
    // The codec opens files by name itself: under a confinement it is handed
    // the file the confinement opened.
    std::string source = path;
    // Closes the file on whichever path the function returns. The name from ReopenPathOf is
    // derived from this open file, so it has to stay open until the codec has loaded from it.
    struct Opened {
        FILE* f = nullptr;
        ~Opened() {
            if (f) std::fclose(f);
        }
    } opened;
    if (ConfinementInForce()) {
        opened.f = HostOpen(path, "rb");
        if (!opened.f) return {};
        source = ReopenPathOf(opened.f);
    }
    CodecRecord record{};
    if (CodecLoad()(source.c_str(), &record) != 0) return {};
    std::string temp = MakeUniqueTempFile(WorkFileFolder(), "picture", ".PCX");
    // Format 3 is PCX, the form IsPcxWithPalette looks for later. A missing temporary name counts
    // as a failed save, so the record is released on both outcomes before the result is tested.
    int32_t saved = temp.empty() ? -1 : CodecSave()(temp.c_str(), &record, 3);
    CodecFree()(&record);
    if (saved != 0) {
        if (!temp.empty()) std::remove(temp.c_str());
        return {};
    }
    return temp;
}

// An 8-bit PCX picture that ends in its palette block (marker 12, 768 RGB bytes).
constexpr int32_t kPcxPaletteBlock = 769;
bool IsPcxWithPalette(const uint8_t* data, int32_t length) {
    // The length test comes first, so the bytes read after it exist: 4 + 769 = 773 at least. The
    // header must show the PCX maker byte 10, version 5, run-length encoding 1 and 8 bits per
    // pixel. In a file of 10000 bytes the marker is expected at offset 9231.
    return length >= 4 + kPcxPaletteBlock && data[0] == 10 && data[1] == 5 && data[2] == 1 && data[3] == 8 &&
           data[length - kPcxPaletteBlock] == 12;
}

}  // namespace

// LoadDataSlotFile sets these four names before it reads anything, so even a failed load changes
// where the next selection starts.
std::string gDataFileDirAsTyped;
std::string gDataFileNameAsTyped;
std::string gDataFileDir;
std::string gDataFileName;

std::string UserPreferencesPath() { return SettingsUserFolder() + gConfigFileName; }

int32_t FileCmd_SaveConfig() {
    std::string target;
    if (gSavingInPlace) {
        // Saved in place: into the user's folder (made when missing), never
        // into the program's.
        target = UserPreferencesPath();
        std::error_code ec;
        std::filesystem::create_directories(SettingsUserFolder(), ec);
    } else {
        std::string folder = gConfigFileDir + Msg(MSG_CONFIG_WILDCARD);
        target = PrepareTarget(SelectFile(folder.c_str(), gConfigSaveName.c_str(), Msg(MSG_SAVE_PREFERENCES),
                                          kConfigFileTypes),
                               ".CFG");
    }
    if (target.empty() || gConfigBlock == nullptr) return -1;
    RefreshConfigRecords(gConfigBlock, gConfigBlockUsed);
    int32_t kind = ChunkKindIndex("CNFG");
    int32_t access = gChunkAccessFlags[kind];
    // The access flags of the CNFG kind are cleared for this one save and put back before the
    // result is tested, so a failed save cannot leave them cleared.
    gChunkAccessFlags[kind] = 0;
    int32_t r = SaveChunkFile(target.c_str(), gConfigBlock, gConfigBlockUsed, "CNFG", kReportInteractive);
    gChunkAccessFlags[kind] = access;
    if (r < 0) return -1;
    gDirtyFlags &= ~CHUNKBIT_PREFERENCES;
    // A save in place leaves the folder and name of the last picked file alone, so the next
    // selection still starts there.
    if (!gSavingInPlace) {
        std::string folder, name;
        RecordFolderAndName(target, &folder, &name);
        gConfigFileDir = folder;
        gConfigSaveName = name;
    }
    return 0;
}

int32_t SaveConfigInPlace() {
    // The earlier value is put back rather than 0, so a call made while a save in place is under
    // way does not end that mode for its caller.
    const int32_t was = gSavingInPlace;
    gSavingInPlace = 1;
    const int32_t r = FileCmd_SaveConfig();
    gSavingInPlace = was;
    return r;
}

int32_t FileCmd_SaveSystemResources() {
    // References into the component tables: RecordFolderAndName writes through them at the end,
    // which is reached only after a successful save.
    std::string& dir = gComponentSaveDir[COMP_SYSTEM_RESOURCES];
    std::string& name = gComponentSaveName[COMP_SYSTEM_RESOURCES];
    std::string folder = dir + Msg(MSG_RESOURCE_WILDCARD);
    std::string target = PrepareTarget(
        SelectFile(folder.c_str(), name.c_str(), Msg(MSG_SAVE_SYSTEM_RESOURCES), kResourceFileTypes), ".RSC");
    if (target.empty() || gResourceBlock == nullptr) return -1;
    if (SaveChunkFile(target.c_str(), gResourceBlock, gResourceBlockUsed, "RESC", kReportInteractive) < 0) return -1;
    gDirtyFlags &= ~CHUNKBIT_RESOURCE_FILE;
    RecordFolderAndName(target, &dir, &name);
    return 0;
}

// ---- data slots ----------------------------------------------------------------------------------

int32_t PromptLoadDataSlot(int32_t slot) { return SelectDataSlotFile(slot, Msg(MSG_LOAD_DATA_SLOT)); }
int32_t PromptLoadDataSlotAlt(int32_t slot) { return SelectDataSlotFile(slot, Msg(MSG_LOAD_DATA_SLOT_PICTURE)); }

int32_t SelectDataSlotFile(int32_t slot, const char* title) {
    if (slot < 0 || slot >= kDataSlotCount) return -1;
    // Offers files with the extension of the last one: for "TREE.PCX" the dot is at 4 and the
    // pattern ends in ".PCX". A last name without a dot, or none yet, gives a wildcard extension.
    std::string pattern = gDataFileDirAsTyped + Msg(MSG_WILDCARD_ANY);
    size_t dot = gDataFileName.rfind('.');
    pattern += dot == std::string::npos ? std::string(".") + Msg(MSG_WILDCARD_ANY) : gDataFileName.substr(dot);
    const char* chosen = SelectFile(pattern.c_str(), gDataFileNameAsTyped.c_str(), title, kPictureFileTypes);
    char located[1024];
    const char* path = nullptr;
    // Without a short form the name is used as chosen. After a cancel path stays null, and
    // LoadDataSlotFile answers -1 without touching the slot.
    if (chosen != nullptr && *chosen != 0) path = LocateFileShort(chosen, located, sizeof located) ? located : chosen;
    // The low 16 bits of -1 are 0xFFFF, which include kSlotPaletteAsk (0x8000), so the user is
    // asked about the palette.
    return LoadDataSlotFile(path, slot, -1);
}

int32_t ReadPictureFile(const std::string& path, std::vector<uint8_t>* bytes) {
    std::string converted;
    if (!InContainer(path, false)) {
        // Tested here so that a missing library gives -2; ConvertPicture would return an empty
        // name for it, just as for an unreadable picture.
        if (LoadImageCodecLibrary() < 0) return -2;
        converted = ConvertPicture(path);
        if (converted.empty()) return -1;
    }
    const std::string& file = converted.empty() ? path : converted;
    // Deletes the temporary picture on the returns below. It is declared after converted and so
    // destroyed before it, while the name still exists; for a container member the name is empty
    // and nothing is deleted.
    struct RemoveWhenDone {
        const std::string& name;
        ~RemoveWhenDone() {
            if (!name.empty()) std::remove(name.c_str());
        }
    } removeConverted{converted};
    gFileOpIsLoad = 1;
    int32_t size = GetChunkFileSize(file.c_str(), nullptr, kReportQuiet);
    if (size < 0) return -1;
    // The extra byte keeps data() valid for an empty file; the resize below cuts the buffer to
    // what was loaded. After a failed load the contents mean nothing, so callers go by the result.
    bytes->assign(static_cast<size_t>(size) + 1, 0);
    int32_t got = size > 0 ? LoadChunkFile(file.c_str(), bytes->data(), size, nullptr, kReportInteractive) : 0;
    if (got < 0) return -1;
    bytes->resize(static_cast<size_t>(got));
    return 0;
}

int32_t LoadDataSlotFile(const char* path, int32_t slot, int32_t paletteFlags) {
    if (slot < 0 || slot >= kDataSlotCount || path == nullptr) return -1;
    BusyPointer busy;
    SplitPath(path, &gDataFileDirAsTyped, &gDataFileNameAsTyped);
    gFileOpIsLoad = 1;
    std::string resolved = ResolveDataPath(path, nullptr);
    SplitPathUpper(resolved.c_str(), &gDataFileDir, &gDataFileName);

    // Read beside the slot first: the slot changes only once the whole file is in.
    std::vector<uint8_t> bytes;
    if (ReadPictureFile(resolved, &bytes) != 0) return -1;
    int32_t got = static_cast<int32_t>(bytes.size());

    if (IsPcxWithPalette(bytes.data(), got)) {
        // With 0 in place of 12 the block no longer passes IsPcxWithPalette, so the palette is
        // dropped while the length stays the same.
        uint8_t& marker = bytes[static_cast<size_t>(got - kPcxPaletteBlock)];
        uint32_t low = static_cast<uint32_t>(paletteFlags) & 0xFFFF;
        if (low & kSlotPaletteAsk) {
            uint32_t answer = AlertBox(Msg(MSG_SLOT_PALETTE), ALERT_WARNING, ALERT_BUTTONS_REMAP_LEAVE_CANCEL);
            if (answer == RESULT_CANCEL) {
                // Cancel empties the slot through its length alone; its memory, capacity and name
                // stay.
                gDataSlotLength[slot] = 0;
                return -1;
            }
            if (answer == RESULT_THIRD) marker = 0;
        } else if (low == 0) {
            marker = 0;
        }
    }
    // Slot memory only grows: 5000 bytes after a picture of 9000 reuse the block. Pointer and
    // capacity change only once the larger block exists.
    if (gDataSlotCapacity[slot] < got) {
        void* grown = ReallocMemory(gDataSlots[slot], got);
        if (grown == nullptr) {
            AlertBox(Msg(MSG_OUT_OF_MEMORY), ALERT_ERROR, ALERT_BUTTONS_OK);
            return -1;
        }
        gDataSlots[slot] = static_cast<uint8_t*>(grown);
        gDataSlotCapacity[slot] = got;
    }
    if (got > 0) std::memcpy(gDataSlots[slot], bytes.data(), static_cast<size_t>(got));
    gDataSlotLength[slot] = got;
    gDataSlotName[slot] = gDataFileName;
    return 0;
}

// ---- the font ------------------------------------------------------------------------------------

int32_t CheckFontChunk(const uint8_t* chunk, int32_t used, std::string* why) {
    auto fault = [why](const char* text) {
        if (why) *why = text;
        return -1;
    };
    if (chunk == nullptr || used < FONT_OFFSETS) return fault("it holds no font count");
    int32_t fonts = LoadI16(chunk, FONT_COUNT);
    if (fonts < 1) return fault("it holds no fonts");
    if (FONT_OFFSETS + 4 * static_cast<int64_t>(fonts) > used) return fault("its font table runs past the end of the file");
    for (int32_t n = 0; n < fonts; ++n) {
        // Held in 64 bits, because an offset near the top of the 32-bit range would overflow when
        // FONTREC_HEAD is added.
        int64_t at = LoadI32(chunk, FONT_OFFSETS + 4 * n);
        if (at < FONT_OFFSETS || at + FONTREC_HEAD > used) return fault("a font lies outside the file");
        const uint8_t* r = chunk + at;
        const uint8_t w = r[FONTREC_WIDTH], h = r[FONTREC_HEIGHT], rowBytes = r[FONTREC_ROW_BYTES];
        // A glyph row takes whole bytes: a width of 9 needs (9 + 7) / 8 = 2. The baseline may
        // equal the height but not pass it.
        if (w < 1 || w > 32 || h < 1 || h > 64 || rowBytes != (w + 7) / 8 || r[FONTREC_BASELINE] > h)
            return fault("a font has a bad cell size");
        int64_t glyphs = r[FONTREC_CHARACTERS] != 0 ? r[FONTREC_CHARACTERS] : 256;  // a count of 0 stands for 256
        // An 8 by 16 font with a stored count of 0 needs 256 * 16 * 1 = 4096 bytes after its head.
        if (at + FONTREC_HEAD + glyphs * h * rowBytes > used) return fault("a font's glyphs run past the end of the file");
    }
    return 0;
}

int32_t LoadFontFile(const char* path) {
    if (path == nullptr) return -1;
    BusyPointer busy;
    auto fail = [] {
        ResetUndoJournal();
        return -1;
    };
    int32_t size = GetChunkFileSize(path, "FONT", kReportQuiet);
    if (size < 0) return fail();
    std::vector<uint8_t> chunk(static_cast<size_t>(size) + 1);
    int32_t got = LoadChunkFile(path, chunk.data(), size, "FONT", kReportInteractive);
    std::string why;
    if (got > 0 && CheckFontChunk(chunk.data(), got, &why) < 0) {
        // Static because gMessageText goes on pointing at this text after the return. During a
        // script load the text is set but no alert is shown.
        static std::string text;
        std::string folder, name;
        SplitPathUpper(path, &folder, &name);
        text = "ERROR: Font file " + name + " is damaged (" + why + ").";
        gMessageText = text.c_str();
        if (!gLoadingFromScript) AlertBox(text.c_str(), ALERT_ERROR, ALERT_BUTTONS_OK);
        return fail();
    }
    if (got <= 0) return fail();
    if (gFontBlockCapacity < got) {
        // The spare 1000 bytes let a slightly larger font load later without moving the block:
        // 5000 bytes give a capacity of 6000.
        void* grown = ReallocMemory(gFontBlock, got + 1000);
        if (grown == nullptr) {
            AlertBox(Msg(MSG_OUT_OF_MEMORY), ALERT_ERROR, ALERT_BUTTONS_OK);
            return fail();
        }
        // The block may have moved, so the display parameters can hold a stale address until they
        // are set again below.
        gFontBlock = static_cast<uint8_t*>(grown);
        gFontBlockCapacity = got + 1000;
    }
    std::memcpy(gFontBlock, chunk.data(), static_cast<size_t>(got));
    gFontBlockUsed = got;
    SplitPathUpper(path, &gComponentDir[COMP_FONT], &gComponentName[COMP_FONT]);
    gDirtyFlags &= ~CHUNKBIT_FONT;
    // The display devices take the font again with the palette.
    for (T_DISPLAYPARAMS& p : gDisplayParams) p.fontRecords = gFontBlock + kChunkHeaderSize;
    gPaletteNumber = -1;
    SelectPalette(0);
    return 0;
}

int32_t FileCmd_SaveFont() {
    std::string& dir = gComponentSaveDir[COMP_FONT];
    std::string& name = gComponentSaveName[COMP_FONT];
    std::string folder = dir + Msg(MSG_FONT_WILDCARD);
    std::string target =
        PrepareTarget(SelectFile(folder.c_str(), name.c_str(), Msg(MSG_SAVE_FONT), kFontFileTypes), ".FNT");
    if (target.empty() || gFontBlock == nullptr) return -1;
    // After a failed write the dirty bit stays set, so the font still counts as unsaved.
    if (SaveChunkFile(target.c_str(), gFontBlock, gFontBlockUsed, "FONT", kReportInteractive) < 0) return -1;
    gDirtyFlags &= ~CHUNKBIT_FONT;
    RecordFolderAndName(target, &dir, &name);
    return 0;
}

// ---- image files -------------------------------------------------------------------------------------

// Reads the rectangle from the current display device into the record's
// rows: the first interface image record, with no pixels of its own, saves
// the background under one row at a time.
static int32_t ReadDisplayRect(const T_SAVERECT& r, CodecRecord* record) {
    int16_t d = gCurrentDisplayDevice;
    uint8_t* table = d >= 0 && d < kDevicesPerClass ? gWindowSystemImageTables[d] : nullptr;
    auto* buffer = static_cast<uint8_t*>(AllocMemory(r.width + kSaveAreaHeader));
    if (buffer == nullptr || table == nullptr) {
        if (buffer) FreeMemory(buffer);
        return -1;
    }
    uint8_t kept[kImageRecordSize];
    // The borrowed image record is in use by the window system, so its contents are set aside here
    // and put back after the last row.
    std::memcpy(kept, table, sizeof kept);
    uint8_t hidden = gPointerHiddenForDraw;
    gPointerHiddenForDraw = 1;
    std::memset(table, 0, kImageRecordSize);
    StoreI16(table, IMAGEREC_X, static_cast<int16_t>(r.x));
    StoreI16(table, IMAGEREC_Y, static_cast<int16_t>(r.y));
    StoreI16(table, IMAGEREC_WIDTH, static_cast<int16_t>(r.width));
    // The record describes a strip one row high whose y goes up after each read: a rectangle at y
    // 100 with height 3 reads rows 100, 101 and 102.
    StoreI16(table, IMAGEREC_HEIGHT, 1);
    StoreI16(table, IMAGEREC_MODE, 1);
    StoreU32(table, IMAGEREC_STATE, RefOf(buffer));
    for (int32_t row = 0; row < r.height; ++row) {
        std::memset(buffer, 0, static_cast<size_t>(r.width + kSaveAreaHeader));
        auto* saved = static_cast<uint8_t*>(CallDeviceOp(DEVCLASS_DISPLAY, d, 7, table));
        // The pixels follow kSaveAreaHeader bytes in the returned area. When the device returns
        // nothing, the row stays as the codec prepared it.
        if (saved != nullptr)
            std::memcpy(record->pixels + static_cast<size_t>(row) * record->stride, saved + kSaveAreaHeader,
                        static_cast<size_t>(r.width));
        StoreI16(table, IMAGEREC_Y, static_cast<int16_t>(LoadI16(table, IMAGEREC_Y) + 1));
    }
    std::memcpy(table, kept, sizeof kept);
    gPointerHiddenForDraw = hidden;
    FreeMemory(buffer);
    return 0;
}

int32_t SaveImageFile(const T_SAVERECT* rect, const uint8_t* pixels, const uint8_t* palette, const char* path,
                      int32_t format) {
    if (path == nullptr || *path == 0 || rect == nullptr) return -2;
    if (palette == nullptr) palette = gPaletteRgb;
    if (InContainer(path, true)) {
        AlertBox(Msg(MSG_IMAGE_IN_CONTAINER), ALERT_ERROR, ALERT_BUTTONS_OK);
        return -1;
    }
    gFileOpIsLoad = 0;
    if (GetFileLength(path) > 0) {
        if (IsFileWriteProtected(path)) {
            ReportFileError(path, nullptr, FILEERR_READ_ONLY, kReportInteractive);
            return -1;
        }
        std::string folder, name;
        SplitPath(path, &folder, &name);
        std::string question = FormatChecked(Msg(MSG_FMT_REPLACE_FILE), {name.c_str()});
        if (AlertBox(question.c_str(), ALERT_WARNING, ALERT_BUTTONS_OK_CANCEL) == RESULT_CANCEL) return -1;
    }
    if (LoadImageCodecLibrary() < 0) return -1;
    auto* record = static_cast<CodecRecord*>(CodecPrepare()(rect->width, rect->height, 8));
    if (record == nullptr) return -1;
    if (pixels == nullptr) {
        if (ReadDisplayRect(*rect, record) < 0) {
            CodecFree()(record);
            return -1;
        }
    } else {
        // Source rows are packed at the rectangle's width, codec rows lie stride bytes apart: with
        // width 5 and stride 8, row 2 goes from offset 10 to offset 16.
        for (int32_t row = 0; row < rect->height; ++row)
            std::memcpy(record->pixels + static_cast<size_t>(row) * record->stride,
                        pixels + static_cast<size_t>(row) * rect->width, static_cast<size_t>(rect->width));
    }
    BusyPointer busy;
    if (palette != nullptr) {
        record->palette = new uint8_t[768];
        std::memcpy(record->palette, palette, 768);
    }
    int32_t r = CodecSave()(path, record, format);
    CodecFree()(record);
    return r == 0 ? 0 : -1;
}
