#include "engine/storage/file_commands.h"

#include <strings.h>

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "engine/media_editor_services.h"
#include "engine/shape/shape_data.h"
#include "engine/storage/component_loaders.h"
#include "engine/world_editor_services.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/device_library.h"
#include "engine/core/engine_state.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/pointer.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/undo.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"
#include "engine/core/world_reset.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/run/display.h"
#include "engine/shell_services.h"
#include "engine/storage/chunk_file.h"
#include "engine/storage/sound_chunk.h"
#include "engine/storage/whole_file.h"
#include "engine/storage/world_open.h"
#include "engine/storage/world_writer.h"

namespace {

constexpr int32_t kReportInteractive = 1;
constexpr int32_t kImageBlockMargin = 1000;  // room a loaded image block gets beyond its chunk
constexpr int32_t kReportQuiet = 2;
constexpr const char* kConvertFailed = "Failed to convert resource file";
constexpr const char* kVerifyFailed = "Failed to verify resource file";

// How a block grows for a chunk that does not fit it.
enum class Grow { HalfAgain, PlusThousand, Exact };

// One stored part of the world.
struct Part {
    const char* kind;     // kind named in refusals
    const char* id;       // chunk id
    const char* ext;      // ".WLD"
    const char* newName;  // name a New gives
    uint32_t bit;
    uint8_t** block;
    int32_t* capacity;  // null for the configuration
    int32_t* used;
    std::string* fileDir;
    std::string* fileName;
    std::string* saveDir;
    std::string* saveName;
    int32_t pattern, savePrompt, loadPrompt;
    uint32_t saveTypes, loadTypes;
    Grow grow;
    int32_t (*check)(const uint8_t* chunk, int32_t used, std::string* why);
    int32_t (*save)();
    // The part's files are of kinds other programs read too (the sounds:
    // WAVE files): a name typed with another extension than the part's own
    // is asked about, and the file written takes the part's extension.
    bool keepsItsExtension = false;
};

int32_t CheckImages(const uint8_t* chunk, int32_t used, std::string* why) {
    return CheckImageChunk(chunk, used, kWorldImageCount, why);
}
// Sounds: the records, their list end and the name table (sound_chunk.h).
int32_t CheckSounds(const uint8_t* chunk, int32_t used, std::string* why) { return CheckSoundChunk(chunk, used, why); }

int32_t CheckResources(const uint8_t* chunk, int32_t used, std::string* why) {
    if (CountResourceDialogues(chunk, used) >= 0) return 0;
    if (why) *why = "it is not a chain of dialogues";
    return -1;
}

Part gWorldPart = {"World", "WRLD", ".WLD", "NOTNAMED.WLD", CHUNKBIT_WORLD,
                   &gWorldBlock, &gWorldBlockCapacity, &gWorldBlockUsed,
                   &gComponentDir[COMP_WORLD], &gComponentName[COMP_WORLD],
                   &gComponentSaveDir[COMP_WORLD], &gComponentSaveName[COMP_WORLD],
                   MSG_WORLD_WILDCARD, MSG_SAVE_WORLD, MSG_LOAD_WORLD,
                   FILETYPE_ALL | FILETYPE_WORLD, FILETYPE_ALL | FILETYPE_COMPRESSED_WORLD,
                   Grow::HalfAgain, CheckWorldChunk, FileCmd_SaveWorld};
Part gShapePart = {"Shape", "SHAP", ".SHP", "NOTNAMED.SHP", CHUNKBIT_SHAPES,
                   &gShapeBlock, &gShapeBlockCapacity, &gShapeBlockUsed,
                   &gComponentDir[COMP_SHAPES], &gComponentName[COMP_SHAPES],
                   &gComponentSaveDir[COMP_SHAPES], &gComponentSaveName[COMP_SHAPES],
                   MSG_SHAPE_WILDCARD, MSG_SAVE_SHAPES, MSG_LOAD_SHAPES,
                   FILETYPE_ALL | FILETYPE_SHAPE, FILETYPE_ALL | FILETYPE_WORLD_FILES | FILETYPE_SHAPE,
                   Grow::HalfAgain, CheckShapeChunk, FileCmd_SaveShapes};
Part gPalettePart = {"Palette", "PALT", ".PAL", "NOTNAMED.PAL", CHUNKBIT_PALETTE,
                     &gPaletteBlock, &gPaletteBlockCapacity, &gPaletteBlockUsed,
                     &gComponentDir[COMP_PALETTE], &gComponentName[COMP_PALETTE],
                     &gComponentSaveDir[COMP_PALETTE], &gComponentSaveName[COMP_PALETTE],
                     MSG_PALETTE_WILDCARD, MSG_SAVE_PALETTE, MSG_LOAD_PALETTE,
                     FILETYPE_ALL | FILETYPE_PALETTE,
                     FILETYPE_ALL | FILETYPE_WORLD_FILES | FILETYPE_PICTURES | FILETYPE_CLIP_ART | FILETYPE_PALETTE,
                     Grow::PlusThousand, CheckPaletteChunk, FileCmd_SavePalette};
Part gLayoutPart = {"Configuration", "CNFG", ".CFG", nullptr, CHUNKBIT_CONFIG,
                    &gLayoutBlock, nullptr, &gLayoutBlockUsed,
                    &gDefaultDir, &gLayoutFileName,
                    &gLayoutSaveDir, &gLayoutSaveName,
                    MSG_CONFIG_WILDCARD, MSG_SAVE_CONFIGURATION, 0,
                    FILETYPE_ALL | FILETYPE_CONFIG, 0,
                    Grow::Exact, nullptr, FileCmd_SaveLayout};
Part gMessagePart = {"Message", "MESS", ".MSG", "NOTNAMED.MSG", CHUNKBIT_MESSAGES,
                     &gWorldMessageBlock, &gWorldMessageBlockCapacity, &gWorldMessageBlockUsed,
                     &gComponentDir[COMP_WORLD_MESSAGES], &gComponentName[COMP_WORLD_MESSAGES],
                     &gComponentSaveDir[COMP_WORLD_MESSAGES], &gComponentSaveName[COMP_WORLD_MESSAGES],
                     MSG_MESSAGE_WILDCARD, MSG_SAVE_MESSAGES, MSG_LOAD_MESSAGES,
                     FILETYPE_ALL | FILETYPE_MESSAGE, FILETYPE_ALL | FILETYPE_MESSAGE,
                     Grow::Exact, CheckWorldMessageChunk, FileCmd_SaveMessages};
Part gSoundPart = {"Sound", "SOUN", ".SND", "NOTNAMED.SND", CHUNKBIT_SOUNDS,
                   &gSoundBlock, &gSoundBlockCapacity, &gSoundBlockUsed,
                   &gComponentDir[COMP_SOUNDS], &gComponentName[COMP_SOUNDS],
                   &gComponentSaveDir[COMP_SOUNDS], &gComponentSaveName[COMP_SOUNDS],
                   MSG_SOUND_WILDCARD, MSG_SAVE_SOUNDS, MSG_LOAD_SOUNDS,
                   FILETYPE_ALL | FILETYPE_SOUND, FILETYPE_ALL | FILETYPE_WORLD_FILES | FILETYPE_SOUND,
                   Grow::PlusThousand, CheckSounds, FileCmd_SaveSounds, true};
Part gImagePart = {"Image", "SPRT", ".SPR", "NOTNAMED.SPR", CHUNKBIT_IMAGES,
                   &gImageBlock, &gImageBlockCapacity, &gImageBlockUsed,
                   &gComponentDir[COMP_WORLD_IMAGES], &gComponentName[COMP_WORLD_IMAGES],
                   &gComponentSaveDir[COMP_WORLD_IMAGES], &gComponentSaveName[COMP_WORLD_IMAGES],
                   MSG_IMAGE_WILDCARD, MSG_SAVE_IMAGES, MSG_LOAD_IMAGES,
                   FILETYPE_ALL | FILETYPE_IMAGE, FILETYPE_ALL | FILETYPE_WORLD_FILES | FILETYPE_IMAGE,
                   Grow::PlusThousand, CheckImages, FileCmd_SaveSprites};
Part gResourcePart = {"Resource", "RESC", ".RSC", "NOTNAMED.RSC", CHUNKBIT_RESOURCES,
                      &gWorldResourceBlock, &gWorldResourceBlockCapacity, &gWorldResourceBlockUsed,
                      &gComponentDir[COMP_WORLD_RESOURCES], &gComponentName[COMP_WORLD_RESOURCES],
                      &gComponentSaveDir[COMP_WORLD_RESOURCES], &gComponentSaveName[COMP_WORLD_RESOURCES],
                      MSG_RESOURCE_WILDCARD, MSG_SAVE_RESOURCES, MSG_LOAD_RESOURCES,
                      FILETYPE_ALL | FILETYPE_RESOURCE, FILETYPE_ALL | FILETYPE_WORLD_FILES | FILETYPE_RESOURCE,
                      Grow::PlusThousand, CheckResources, FileCmd_SaveResources};

// ---- shared steps ------------------------------------------------------------------------------

// The save-changes question: false when the user cancelled.
bool AskSaveChanges(const Part& p) {
    if (!(gDirtyFlags & p.bit)) return true;
    uint32_t answer = AlertBox(Msg(MSG_SAVE_CHANGES), ALERT_WARNING, ALERT_BUTTONS_SAVE_DISCARD_CANCEL);
    if (answer == RESULT_CANCEL) return false;
    if (answer == RESULT_OK) p.save();
    return true;
}

bool HasDotAnywhere(const std::string& path) { return path.find('.') != std::string::npos; }

// The refusal of a chunk that failed its check, named with its file.
int32_t RefuseDamaged(const Part& p, const char* path, const std::string& why) {
    static std::string text;
    std::string folder, name;
    SplitPathUpper(path, &folder, &name);
    text = std::string("ERROR: ") + p.kind + " file " + name + " is damaged (" + why + ").";
    gMessageText = text.c_str();
    if (!gLoadingFromScript) AlertBox(text.c_str(), ALERT_ERROR, ALERT_BUTTONS_OK);
    return -1;
}

// Reads the part's chunk (of kind `id`) from `path` beside the block and
// checks it: its length, or -1 (reported) with the block, the part's access
// word and everything else as they were.
int32_t ReadChecked(const Part& p, const char* path, const char* id, int32_t flags, std::vector<uint8_t>* out) {
    int32_t kind = ChunkKindIndex(id);
    int32_t access = gChunkAccessFlags[kind];
    gFileOpIsLoad = 1;
    int32_t size = GetChunkFileSize(path, id, kReportQuiet);
    int32_t got = -1;
    if (size > 0) {
        out->assign(static_cast<size_t>(size), 0);
        got = LoadChunkFile(path, out->data(), size, id, flags);
    }
    std::string why;
    if (got > 0 && p.check != nullptr && p.check(out->data(), got, &why) < 0) got = RefuseDamaged(p, path, why);
    if (got <= 0) {
        gChunkAccessFlags[kind] = access;
        return -1;
    }
    return got;
}

// Puts a checked chunk into the part's block, growing the block by the
// part's rule when it is too small; the dialogues on the block (a data block
// lent to one) are closed first. 0, or -1 (out-of-memory alert; the block
// and its length as they were).
int32_t Install(const Part& p, const std::vector<uint8_t>& chunk, int32_t n) {
    CloseDialoguesOnBlock(*p.block);
    const T_PALETTEPOINTERS kept = DetachPalettePointers(*p.block, *p.capacity);
    if (*p.capacity < n || *p.block == nullptr) {
        int64_t want = p.grow == Grow::HalfAgain ? int64_t(n) * 3 / 2 : p.grow == Grow::PlusThousand ? int64_t(n) + 1000 : n;
        void* grown = want <= 0x7FFFFEFF ? ReallocMemory(*p.block, static_cast<int32_t>(want)) : nullptr;
        if (grown == nullptr) {
            RestorePalettePointers(kept);
            AlertBox(Msg(MSG_OUT_OF_MEMORY), ALERT_ERROR, ALERT_BUTTONS_OK);
            return -1;
        }
        *p.block = static_cast<uint8_t*>(grown);
        *p.capacity = static_cast<int32_t>(want);
    }
    std::memcpy(*p.block, chunk.data(), static_cast<size_t>(n));
    *p.used = n;
    return 0;
}

// The names after a load: the save pair from the file as found, the file
// pair from the path read.
void NoteLoaded(const Part& p, const char* path, const char* chosen) {
    char located[1024] = {};
    const char* savePath = chosen;
    if (savePath == nullptr) savePath = LocateFile(path, located) ? located : path;
    SplitPath(savePath, p.saveDir, p.saveName);
    SplitPathUpper(path, p.fileDir, p.fileName);
}

// The record table of a chunk (header byte 240) when it lies inside it.
uint8_t* RecordTable(uint8_t* block, int32_t used) {
    if (block == nullptr || used < kChunkHeaderSize) return nullptr;
    int32_t off = LoadI32(block, CHUNK_TABLE_OFFSET);
    return off > 0 && off < used ? block + off : nullptr;
}

// The file the user picks for a load: as chosen and in its canonical form
// (both empty when nothing was chosen).
struct Choice {
    std::string chosen, path;
};
Choice ChooseLoadPath(const Part& p, const std::string& folder, const std::string& name) {
    std::string pattern = folder + Msg(p.pattern);
    const char* chosen = SelectFile(pattern.c_str(), name.c_str(), Msg(p.loadPrompt), p.loadTypes);
    if (chosen == nullptr || *chosen == 0) return {};
    char located[1024];
    Choice c{chosen, chosen};
    if (LocateFileShort(chosen, located, sizeof located)) c.path = located;
    return c;
}

// ---- save ------------------------------------------------------------------------------------------

int32_t SavePart(const Part& p) {
    std::string pattern = *p.saveDir + Msg(p.pattern);
    const char* chosen = SelectFile(pattern.c_str(), p.saveName->c_str(), Msg(p.savePrompt), p.saveTypes);
    if (chosen == nullptr || *chosen == 0) return -1;
    std::string path = chosen;
    if (!p.keepsItsExtension) {
        if (!HasDotAnywhere(path)) path += p.ext;
    } else {
        // The chunk under a name that says it is something else (a sound
        // saved as "Boom.wav" is no WAVE file): the user is asked, and the
        // file takes the part's own extension.
        std::string folder, name;
        SplitPath(path.c_str(), &folder, &name);
        const size_t dot = name.rfind('.');
        if (dot == std::string::npos) {
            path += p.ext;
        } else if (::strcasecmp(name.c_str() + dot, p.ext) != 0) {
            const std::string own = name.substr(0, dot) + p.ext;
            const std::string question = FormatChecked(Msg(MSG_FMT_SAVED_UNDER_OWN_EXTENSION), {name.c_str(), p.ext, own.c_str()});
            if (AlertBox(question.c_str(), ALERT_WARNING, ALERT_BUTTONS_OK_CANCEL) != RESULT_OK) return -1;
            path = path.substr(0, path.size() - name.size()) + own;
        }
    }
    BusyPointer busy;
    char out[1024];
    if (!LocateFileCreate(path.c_str(), out, sizeof out) || *p.block == nullptr) return -1;
    gFileOpIsLoad = 0;
    if (&p == &gLayoutPart) RefreshConfigRecords(gLayoutBlock, gLayoutBlockUsed);
    std::vector<int32_t> converted;
    if (&p == &gImagePart) converted = ImageRefsToOffsets(gImageBlock, gImageBlockUsed);
    int32_t r = SaveChunkFile(out, *p.block, *p.used, p.id, kReportInteractive);
    if (&p == &gImagePart) ImageOffsetsToRefs(gImageBlock, converted);
    // A save writes a temporary file that replaces the old one only when
    // complete, so a short result means nothing was replaced.
    if (r != *p.used) return -1;
    SplitPath(path.c_str(), p.saveDir, p.saveName);
    std::string folder;
    SplitPathUpper(out, &folder, p.fileName);
    if (&p != &gLayoutPart) *p.fileDir = folder;
    gDirtyFlags &= ~p.bit;
    return 0;
}

// ---- rebuilding after a load or New -------------------------------------------------------------

void AfterWorldReplaced(bool layers) {
    ResetUndoJournal();
    ResetWorldForRun(gWorldBlock + kChunkHeaderSize, gShapeBlock ? gShapeBlock + kChunkHeaderSize : nullptr);
    gWorldRecordList = RecordTable(gWorldBlock, gWorldBlockUsed);
    if (layers && gWorldRecordList != nullptr && FindLayerRecord() == nullptr) {
        // A world without a layer record gets layers up to the highest in use;
        // that is no change of the user's.
        uint32_t dirty = gDirtyFlags;
        EnsureLayers(static_cast<uint16_t>(HighestLayerInUse() + 1));
        gDirtyFlags = dirty;
    }
    gSelectedObject = nullptr;
}

void AfterShapesReplaced() {
    ResetUndoJournal();
    gShapeNameTable = RecordTable(gShapeBlock, gShapeBlockUsed);
    ResetShapeRuntimeFields();
    ResetWorldForRun(gWorldBlock + kChunkHeaderSize, gShapeBlock + kChunkHeaderSize);
}

// The number of shapes a checked shape chunk lists, shape -1 included.
int32_t ShapesListed(const std::vector<uint8_t>& chunk, int32_t used) {
    assert(used >= kShapeChunkHeader && size_t(used) <= chunk.size());
    const uint8_t* end = chunk.data() + used;
    const uint8_t* at = chunk.data() + kShapeChunkHeader;
    int32_t count = 0;
    while (count < kShapeTableEntries && end - at >= 2 && LoadI16(at, 0) != kShapeEndMark) {
        const int32_t length = ShapeStoredLength(at, end);
        if (length <= 0) break;
        at += length;
        ++count;
    }
    return count;
}

// A shape chunk that lacks a shape an object of the world uses is refused:
// the object would be left without its shape. The first such object is
// named; -1 (reported), or 0 when every object's shape is there.
int32_t RefuseMissingShapes(const Part& p, const char* path, const std::vector<uint8_t>& chunk, int32_t used) {
    const int32_t listed = ShapesListed(chunk, used);
    for (uint32_t object = 0; object < uint32_t(kMaxObjects); ++object) {
        const uint8_t* h = GetObjectHeader(object);
        if (h == nullptr) continue;
        const int32_t shape = LoadI16(h, OBJ_SHAPE);
        if (shape < -1 || shape + 1 < listed) continue;
        static std::string text;
        std::string folder, name;
        SplitPathUpper(path, &folder, &name);
        text = std::string("ERROR: ") + p.kind + " file " + name + " holds " + std::to_string(std::max(listed - 1, 0)) +
               " shapes, but object " + std::to_string(object) + " uses shape " + std::to_string(shape) +
               ". The shapes were not opened.";
        gMessageText = text.c_str();
        if (!gLoadingFromScript) AlertBox(text.c_str(), ALERT_ERROR, ALERT_BUTTONS_OK);
        return -1;
    }
    return 0;
}

// The world or shape load: the user picks the file, the chunk is read and
// checked, then put in place. Shapes that would leave an object without its
// shape are refused with the world as it was.
int32_t LoadWorldOrShapes(const Part& p) {
    if (!AskSaveChanges(p)) return -1;
    Choice c = ChooseLoadPath(p, *p.fileDir, *p.fileName);
    if (c.path.empty()) return -1;
    BusyPointer busy;
    std::vector<uint8_t> chunk;
    const int32_t kind = ChunkKindIndex(p.id);
    const int32_t access = gChunkAccessFlags[kind];
    int32_t n = ReadChecked(p, c.path.c_str(), p.id, kReportInteractive, &chunk);
    if (n < 0) return -1;
    if (&p == &gShapePart && RefuseMissingShapes(p, c.path.c_str(), chunk, n) < 0) {
        gChunkAccessFlags[kind] = access;  // the refused file's permissions are not the world's
        return -1;
    }
    if (Install(p, chunk, n) < 0) return -1;
    NoteLoaded(p, c.path.c_str(), c.chosen.c_str());
    gDirtyFlags &= ~p.bit;
    if (&p == &gWorldPart) AfterWorldReplaced(true);
    else AfterShapesReplaced();
    return 0;
}

// A loader's load command: the question, the selector, then the loader.
int32_t LoadThrough(const Part& p, int32_t (*loader)(const char*)) {
    if (!AskSaveChanges(p)) return -1;
    Choice c = ChooseLoadPath(p, *p.saveDir, *p.saveName);
    return loader(c.path.empty() ? nullptr : c.path.c_str());
}

// The New of the parts without a built-in template: the block goes, and
// the dialogues on it with it.
int32_t NewEmpty(const Part& p, int32_t chunkKind) {
    if (*p.block == nullptr) return -1;
    if (!AskSaveChanges(p)) return -1;
    ResetUndoJournal();
    CloseDialoguesOnBlock(*p.block);
    FreeMemory(*p.block);
    *p.block = nullptr;
    *p.used = 0;
    *p.capacity = 0;
    *p.fileDir = gDefaultDir;
    *p.fileName = p.newName;
    *p.saveDir = gLayoutSaveDir;
    *p.saveName = p.newName;
    gDirtyFlags &= ~p.bit;
    gChunkAccessFlags[chunkKind] = 0;
    return 0;
}

// The New of the parts with a built-in template: the question, then a copy
// of the template in the block (grown when it is smaller) and the file pair
// named as new. False when cancelled or failed.
bool CopyTemplate(const Part& p, const uint8_t* data, int32_t length) {
    if (!AskSaveChanges(p)) return false;
    ResetUndoJournal();
    if (data == nullptr || length <= 0) return false;
    CloseDialoguesOnBlock(*p.block);
    const T_PALETTEPOINTERS kept = DetachPalettePointers(*p.block, *p.capacity);
    if (*p.capacity < length || *p.block == nullptr) {
        void* grown = ReallocMemory(*p.block, length);
        if (grown == nullptr) {
            RestorePalettePointers(kept);
            AlertBox(Msg(MSG_OUT_OF_MEMORY), ALERT_ERROR, ALERT_BUTTONS_OK);
            return false;
        }
        *p.block = static_cast<uint8_t*>(grown);
        *p.capacity = length;
    }
    std::memcpy(*p.block, data, static_cast<size_t>(length));
    *p.used = length;
    *p.fileDir = gDefaultDir;
    *p.fileName = p.newName;
    gDirtyFlags &= ~p.bit;
    gChunkAccessFlags[ChunkKindIndex(p.id)] = 0;
    return true;
}

}  // namespace

// ---- save commands -----------------------------------------------------------------------------

int32_t FileCmd_SaveWorld() { return SavePart(gWorldPart); }
int32_t FileCmd_SaveShapes() { return SavePart(gShapePart); }
int32_t FileCmd_SavePalette() { return SavePart(gPalettePart); }
int32_t FileCmd_SaveLayout() { return SavePart(gLayoutPart); }
int32_t FileCmd_SaveMessages() { return SavePart(gMessagePart); }
int32_t FileCmd_SaveSounds() { return SavePart(gSoundPart); }
int32_t FileCmd_SaveSprites() { return SavePart(gImagePart); }
int32_t FileCmd_SaveResources() { return SavePart(gResourcePart); }

// ---- load commands --------------------------------------------------------------------------------

int32_t FileCmd_LoadWorld() { return LoadWorldOrShapes(gWorldPart); }
int32_t FileCmd_LoadShapes() { return LoadWorldOrShapes(gShapePart); }
int32_t FileCmd_LoadPalette() { return LoadThrough(gPalettePart, LoadPaletteFile); }
int32_t FileCmd_LoadMessages() { return LoadThrough(gMessagePart, LoadMessagesFile); }
int32_t FileCmd_LoadSounds() { return LoadThrough(gSoundPart, LoadSoundsFile); }
int32_t FileCmd_LoadSprites() { return LoadThrough(gImagePart, LoadSpritesFile); }
int32_t FileCmd_LoadResources() { return LoadThrough(gResourcePart, LoadResourcesFile); }

int32_t LoadPaletteFile(const char* path) {
    if (path == nullptr) return -1;
    const Part& p = gPalettePart;
    BusyPointer busy;
    // A picture the codec reads gives the colours of the current palette.
    PauseTimingForFileAccess(0);
    uint8_t rgb[768];
    auto reader = reinterpret_cast<T_IMAGECODECLOADPALETTE>(gApiVectors[APICELL_IMAGE_CODEC_LOAD_PALETTE]);
    bool picture = LoadImageCodecLibrary() == 0 &&
                   (reader = reinterpret_cast<T_IMAGECODECLOADPALETTE>(gApiVectors[APICELL_IMAGE_CODEC_LOAD_PALETTE])) &&
                   reader(path, rgb) == 0;
    ResumeTimingAfterFileAccess(0);
    if (picture) {
        int32_t number = std::max<int32_t>(gPaletteNumber, 0);
        std::memcpy(gWorkingPalette, rgb, sizeof rgb);
        // The colours go into the palette record the current number selects.
        int32_t seen = 0;
        for (int32_t at = kChunkHeaderSize; gPaletteBlock && gPaletteBlockUsed - at >= 4;) {
            int16_t kind = LoadI16(gPaletteBlock, at);
            int32_t len = LoadU16(gPaletteBlock, at + 2);
            if (kind < 0 || len < 4 || len > gPaletteBlockUsed - at) break;
            if (kind == 0 && seen++ == number && len - 4 >= 768) {
                // The world's palette changed: it is to be saved like any edit.
                std::memcpy(gPaletteBlock + at + 4, rgb, sizeof rgb);
                gDirtyFlags |= CHUNKBIT_PALETTE;
                break;
            }
            at += len;
        }
        gPaletteNumber = -1;
        SelectPalette(number);
        return 0;
    }
    std::string file = path, given;
    int32_t r = DecompressWorldFile(&file, &given);
    if (r == 2) return -1;
    auto done = [&](int32_t result) {
        if (r == 0) DeleteFileAndRename(&file, given);
        return result;
    };
    std::vector<uint8_t> chunk;
    int32_t n = ReadChecked(p, file.c_str(), p.id, kReportInteractive, &chunk);
    if (n < 0 || Install(p, chunk, n) < 0) return done(-1);
    NoteLoaded(p, r == 0 ? given.c_str() : path, nullptr);
    gDirtyFlags &= ~p.bit;
    gPaletteNumber = -1;
    SelectPalette(0);
    return done(0);
}

namespace {

// The shared steps of the loaders that take a path: the chunk read and
// checked, put in place (after `beforeInstall`, when given) and named; the
// part's modified bit cleared. 0, or -1 with the part as it was.
int32_t LoadPartFile(const Part& p, const char* path, void (*beforeInstall)() = nullptr) {
    if (path == nullptr) return -1;
    std::vector<uint8_t> chunk;
    int32_t n = ReadChecked(p, path, p.id, kReportInteractive, &chunk);
    if (n < 0) return -1;
    if (beforeInstall) beforeInstall();
    if (Install(p, chunk, n) < 0) return -1;
    NoteLoaded(p, path, nullptr);
    gDirtyFlags &= ~p.bit;
    return 0;
}

}  // namespace

int32_t LoadMessagesFile(const char* path) {
    BusyPointer busy;
    if (LoadPartFile(gMessagePart, path) < 0) return -1;
    FillWorldMessages(gWorldMessageBlock, gWorldMessageBlockUsed);
    return 0;
}

int32_t LoadSoundsFile(const char* path) {
    BusyPointer busy;
    // The devices let go of the old sounds before the block changes.
    if (LoadPartFile(gSoundPart, path, StopAllSounds) < 0) return -1;
    HandSoundBlockToDevices(gSoundBlock);
    return 0;
}

int32_t ReplaceImageBlock(const uint8_t* chunk, int32_t length) {
    // The new images go into a block of their own: the old one stays until
    // the display took the new images, and comes back when it refused them.
    const int32_t capacity = length + kImageBlockMargin;
    auto* block = static_cast<uint8_t*>(AllocMemory(capacity));
    if (block == nullptr) {
        gMessageText = Msg(MSG_OUT_OF_MEMORY);
        return -1;
    }
    std::memcpy(block, chunk, static_cast<size_t>(length));
    uint8_t* const oldBlock = gImageBlock;
    const int32_t oldCapacity = gImageBlockCapacity, oldUsed = gImageBlockUsed;
    gImageBlock = block;
    gImageBlockCapacity = capacity;
    gImageBlockUsed = length;
    if (RegisterWorldImages() < 0) {
        static std::string reason;
        reason = gMessageText ? gMessageText : "";
        FreeMemory(block);
        gImageBlock = oldBlock;
        gImageBlockCapacity = oldCapacity;
        gImageBlockUsed = oldUsed;
        // The display had the old images before: it takes them back.
        if (gImageBlock != nullptr) {
            ImageRefsToOffsets(gImageBlock, gImageBlockUsed);
            RegisterWorldImages();
        }
        gMessageText = reason.c_str();
        return -1;
    }
    if (oldBlock != nullptr) FreeMemory(oldBlock);
    gImageCount = static_cast<int16_t>(LoadI16(gImageBlock, SPRT_COUNT));
    for (int32_t v = 0; v < gViewCount && v < kMaxViews; ++v)
        if (gViewTable[v] != nullptr && (gViewTable[v][VIEWREC_FLAGS] & VIEWFLAG_IMAGE)) ComputeViewRect(gViewTable[v]);
    return 0;
}

int32_t LoadSpritesFile(const char* path) {
    if (path == nullptr) return -1;
    const Part& p = gImagePart;
    BusyPointer busy;
    const int32_t kind = ChunkKindIndex(p.id);
    const int32_t access = gChunkAccessFlags[kind];
    std::vector<uint8_t> chunk;
    int32_t n = ReadChecked(p, path, p.id, kReportInteractive, &chunk);
    if (n < 0) return -1;
    if (ReplaceImageBlock(chunk.data(), n) < 0) {
        gChunkAccessFlags[kind] = access;
        if (!gLoadingFromScript) AlertBox(gMessageText, ALERT_ERROR, ALERT_BUTTONS_OK);
        return -1;
    }
    NoteLoaded(p, path, nullptr);
    gDirtyFlags &= ~p.bit;
    return 0;
}

int32_t LoadResourcesFile(const char* path) {
    if (path == nullptr) return -1;
    const Part& p = gResourcePart;
    BusyPointer busy;
    // The older form, probed quietly.
    const char* keptText = gMessageText;
    int32_t keptQuiet = gLoadingFromScript;
    gLoadingFromScript = 1;
    std::vector<uint8_t> old;
    int32_t size = GetChunkFileSize(path, "RSRC", kReportInteractive);
    int32_t got = -1;
    if (size > 0) {
        old.assign(static_cast<size_t>(size), 0);
        got = LoadChunkFile(path, old.data(), size, "RSRC", kReportInteractive);
    }
    gLoadingFromScript = keptQuiet;
    gMessageText = keptText;
    if (got > 0) {
        T_CONVERTEDRESOURCE* converted = ConvertResourceFile(old.data(), got);
        if (converted == nullptr) {
            gMessageText = kConvertFailed;
            if (!gLoadingFromScript) AlertBox(kConvertFailed, ALERT_ERROR, ALERT_BUTTONS_OK);
            return -1;
        }
        int16_t count = CountResourceDialogues(converted->block, converted->used);
        if (count < 0) {
            FreeMemory(converted->block);
            FreeMemory(converted);
            gMessageText = kVerifyFailed;
            return -1;
        }
        void* open = SaveDialoguesOnBlock(*p.block);
        if (*p.block) FreeMemory(*p.block);
        *p.block = converted->block;
        *p.capacity = converted->capacity;
        *p.used = converted->used;
        FreeMemory(converted);
        gResourceCount = count;
        if (open) ReopenDialogues(open);
    } else {
        std::vector<uint8_t> chunk;
        int32_t keptAccess = gChunkAccessFlags[ChunkKindIndex("RESC")];
        Part checkless = p;
        checkless.check = nullptr;
        int32_t n = ReadChecked(checkless, path, "RESC", kReportInteractive, &chunk);
        if (n < 0) return -1;
        int16_t count = CountResourceDialogues(chunk.data(), n);
        if (count < 0) {
            gChunkAccessFlags[ChunkKindIndex("RESC")] = keptAccess;
            gMessageText = kVerifyFailed;
            if (!gLoadingFromScript) AlertBox(kVerifyFailed, ALERT_ERROR, ALERT_BUTTONS_OK);
            return -1;
        }
        // The dialogues on the old block are found again by name in the new
        // one (or in the old one when it could not be replaced).
        void* open = SaveDialoguesOnBlock(*p.block);
        int32_t installed = Install(p, chunk, n);
        if (open) ReopenDialogues(open);
        if (installed < 0) return -1;
        gResourceCount = count;
    }
    NoteLoaded(p, path, nullptr);
    gDirtyFlags &= ~p.bit;
    ClearPendingDialogueSelection();
    return 0;
}

// ---- New commands -------------------------------------------------------------------------------

int32_t FileCmd_NewWorld() {
    const Part& p = gWorldPart;
    if (!CopyTemplate(p, gDefaultWorldData, gDefaultWorldLength)) return -1;
    *p.saveDir = gDefaultDir;
    *p.saveName = p.newName;
    AfterWorldReplaced(false);
    return 0;
}

int32_t FileCmd_NewShapes() {
    if (!CopyTemplate(gShapePart, gDefaultShapeData, gDefaultShapeLength)) return -1;
    AfterShapesReplaced();  // the save pair stays
    return 0;
}

int32_t FileCmd_NewPalette() {
    const Part& p = gPalettePart;
    if (!CopyTemplate(p, gDefaultPaletteData, gDefaultPaletteLength)) return -1;
    *p.saveDir = gLayoutSaveDir;
    *p.saveName = p.newName;
    gPaletteNumber = -1;
    SelectPalette(0);
    return 0;
}

int32_t FileCmd_NewMessages() {
    if (NewEmpty(gMessagePart, ChunkKindIndex("MESS")) < 0) return -1;
    std::fill(std::begin(gWorldMessageTable), std::end(gWorldMessageTable), nullptr);
    return 0;
}

int32_t FileCmd_NewSounds() {
    if (gSoundBlock != nullptr) StopAllSounds();
    if (NewEmpty(gSoundPart, ChunkKindIndex("SOUN")) < 0) return -1;
    HandSoundBlockToDevices(nullptr);
    return 0;
}

int32_t FileCmd_NewResources() {
    if (NewEmpty(gResourcePart, ChunkKindIndex("RESC")) < 0) return -1;
    gResourceCount = 0;
    ClearPendingDialogueSelection();
    return 0;
}

int32_t FileCmd_NewSprites() {
    if (NewEmpty(gImagePart, ChunkKindIndex("SPRT")) < 0) return -1;
    int16_t d = gCurrentDisplayDevice;
    if (d >= 0 && d < kDevicesPerClass) {
        FreeMemory(gImageCaches[1][d]);
        gImageCaches[1][d] = nullptr;
        gImageTableAnswers[1][d] = nullptr;
        if (uint8_t* table = gWindowImageTables[d]) {
            for (int32_t m = 0; m < kWorldImageCount; ++m) {
                uint8_t* ir = table + kImageRecordSize * m;
                StoreU16(ir, IMAGEREC_WIDTH, 0);
                StoreU16(ir, IMAGEREC_HEIGHT, 0);
                StoreU16(ir, IMAGEREC_MODE, 0);
                StoreU32(ir, IMAGEREC_STATE, 0);
                StoreU32(ir, IMAGEREC_PIXELS, 0);
            }
        }
        ReleaseDeviceImageTableInfo(d);
    }
    gImageCount = 0;
    return 0;
}
