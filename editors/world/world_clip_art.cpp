/*
 * Packs an object and its subtree, with the images, shapes, sounds, shared functions and dialogues
 * they use, into chunks for a file or the clipboard, and merges such chunks back into the world.
 * Both directions number the resources first, collect old and new numbers in PairMap tables, and
 * then rewrite the references inside the objects from those tables. BuildMembers drives saving;
 * LoadClipArt drives loading and finishes its reading and checking before it changes the world.
 * The renumbering services work on the global world block, so ChunkAsWorld puts a chunk in its
 * place for a while. The Warehouse, clipboard, script and menu entry points sit on top, and
 * TidyWorld reuses the same resource lists to delete what is unused.
 */
#include "editors/world/world_clip_art.h"
#include "editors/world/world_clip_art_thumbnail.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "editors/image/image_data.h"
#include "editors/sound/sound_data.h"
#include "editors/sound/sound_import.h"
#include "editors/world/world_commands.h"
#include "editors/world/world_codes.h"
#include "editors/world/world_create.h"
#include "editors/world/world_mode_state.h"
#include "editors/world/world_object_insert.h"
#include "editors/world/world_object_paste.h"
#include "editors/world/world_placement.h"
#include "editors/world/world_selection.h"
#include "editors/world/world_subtree_copy.h"
#include "editors/world/world_tree.h"
#include "editors/world/world_view.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_routines.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/number_text.h"
#include "engine/core/undo.h"
#include "engine/core/view_record.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/pick_lists.h"
#include "engine/dialogue/resources.h"
#include "engine/kpl/kpl_decompiler.h"
#include "engine/kpl/kpl_values.h"
#include "engine/media_editor_services.h"
#include "engine/shape/shape_data.h"
#include "engine/shape/shape_exchange.h"
#include "engine/shape/shape_index.h"
#include "engine/shell_services.h"
#include "engine/storage/chunk_file.h"
#include "engine/storage/clipboard_file.h"
#include "engine/storage/whole_file.h"
#include "engine/world_editor_services.h"
#include "platform/paths.h"

// Empty means that no folder has been remembered yet: StartFolder then fills it in, and the save
// and load commands replace it with the folder of the chosen file.
std::string gClipArtFolder;

namespace {

using Bytes = std::vector<uint8_t>;

// Ends an object's records, a group of name records and the record list as a whole.
constexpr int16_t kEndWord = -1;
constexpr int32_t kWordSize = 2;
// Image numbers are read unsigned, so an entry of -1 shows up as this value; collecting and
// renumbering both pass over it.
constexpr uint16_t kNoImage = 0xFFFF;
// Texture lists (an object's ATTR_TEXTURES_USED, a shape's texture-list
// section): uint16 count at +4, a uint16 that is no image at +6, then
// count - 1 image numbers from +8.
constexpr int32_t kTextureListCount = 4;
// The count includes the word at +6 that is no image: a count of 3 means two images, at +8 and
// +10, and the record is 12 bytes long.
constexpr int32_t kTextureListImages = 8;
// Sound lists (ATTR_SOUNDS_USED): uint16 count at +4, numbers from +6.
constexpr int32_t kSoundListCount = 4;
constexpr int32_t kSoundListSounds = 6;
// An initial-position record: int32 x, y, z from +4.
constexpr int32_t kInitialPositionXyz = 4;
// The palette member.
enum : int32_t {
    // Each offset is built from the one before. With the 256-byte chunk header and 4-byte record
    // heads the RGB bytes start at 260, the second head at 1028, the colour information at 1032
    // and the end word at 3080, which gives the 3,082 bytes.
    PALT_RGB_HEAD = kChunkHeaderSize,
    PALT_RGB = PALT_RGB_HEAD + kPaletteRecordHead,
    PALT_INFO_HEAD = PALT_RGB + kPaletteRgbBytes,
    PALT_INFO = PALT_INFO_HEAD + kPaletteRecordHead,
    PALT_END = PALT_INFO + kPaletteColourInfoBytes,
    kClipArtPaletteSize = PALT_END + kWordSize,  // 3,082
};
constexpr int16_t kPaletteRgbKind = 0, kPaletteInfoKind = 1;
constexpr int32_t kColourInfoEntry = 8;
// A colour is looked up in two steps: its 8-byte information entry gives an index here, and that
// index times 3 is the place of its red, green and blue bytes.
constexpr int32_t kColourInfoRgbIndex = 3;   // the RGB entry this colour shows
constexpr int32_t kColourInfoCompared = 4;   // bytes 4..7 are compared too
constexpr int32_t kFixedColours = 16;        // never remapped
constexpr int32_t kColours = 256;
// Object names.
constexpr int32_t kNameGroupSize = 40, kNameGroupNumber = 4, kNameGroupText = 6, kNameGroupTextSize = 32;
// Counts the bracketed number as well. It stays below the 32 bytes of the text field, so a
// numbered name still has its closing zero.
constexpr size_t kMaxCopiedName = 30;
// The root put in front of a clip art's objects while they are checked and
// renumbered: a bare header and its end word.
constexpr int32_t kClipRootLength = OBJ_HEADER_SIZE + kWordSize;
// Warehouse shape items.
constexpr const char* kShapeItemFormat = ":Shape in RAM %d";
// Rotated names of an earlier file: the name with its last character "1", "2".
constexpr char kFirstBackup = '1', kSecondBackup = '2';
// Cuts the random number to 20 bits, so the number in the temporary name is at most 1,048,575.
constexpr uint32_t kTempNameMask = 0xFFFFF;
constexpr uint32_t kClipArtFileTypes = FILETYPE_CLIP_ART | FILETYPE_ALL;
constexpr const char* kClipboardDamaged = "The clipboard's objects are damaged and were not pasted.";
constexpr const char* kClipboardEmpty = "The clipboard is empty.";
constexpr const char* kClipArtExtension = "VCA";

const char* MemberName(int message) { return Msg(message); }

// A file keeps its members apart by name, as in "file\member". The clipboard's chunks are told
// apart by their id alone, so every member there has the same path, the clipboard's own name.
std::string MemberPath(const char* source, int message) {
    if (std::strcmp(source, kClipboardFileName) == 0) return source;
    return std::string(source) + "\\" + MemberName(message);
}

// A member as stored (with its header); empty when the source holds none,
// `bad` set when one is there but cannot be read.
Bytes ReadMember(const char* source, int message, const char* id, bool* bad) {
    const std::string path = MemberPath(source, message);
    const bool clipboard = std::strcmp(source, kClipboardFileName) == 0;
    // For the clipboard the id decides whether a chunk is there; a missing one is an ordinary
    // empty result and leaves `bad` alone.
    if (clipboard && ClipboardChunkSize(id) <= 0) return {};
    if (!clipboard) {
        // Absent members are not faults: look in the directory first.
        const int32_t size = GetChunkFileSize(path.c_str(), nullptr, 0);
        if (size <= 0) return {};
    }
    // This second query names the id. A member that is present but does not give at least a full
    // header under that id is a fault, not an absence.
    const int32_t size = GetChunkFileSize(path.c_str(), id, 0);
    if (size < kChunkHeaderSize) {
        *bad = true;
        return {};
    }
    // The clipboard gets a header's worth of extra room. The resize further down cuts the buffer
    // to the bytes really delivered, so callers can take chunk.size() as the member's true length.
    Bytes chunk(size_t(size) + (clipboard ? kChunkHeaderSize : 0));
    const int32_t got = LoadChunkFile(path.c_str(), chunk.data(), int32_t(chunk.size()), id, 0);
    if (got < kChunkHeaderSize) {
        *bad = true;
        return {};
    }
    chunk.resize(size_t(got));
    return chunk;
}

// ---- the object list and the used resources --------------------------------------------------------

uint8_t* Child(uint8_t* h, int32_t field) { return FollowObjectLink(h, field); }

// The subtree of `top` in pre-order.
void ListSubtree(uint8_t* top, std::vector<uint8_t*>& out) {
    // An explicit stack replaces recursion, so a deep tree cannot exhaust the call stack. Siblings
    // of `top` itself are not followed.
    std::vector<uint8_t*> pending{top};
    // The limit also ends the walk when damaged links form a loop, as does the one on the children
    // below.
    while (!pending.empty() && out.size() < size_t(kMaxObjects)) {
        uint8_t* h = pending.back();
        pending.pop_back();
        out.push_back(h);
        std::vector<uint8_t*> children;
        for (uint8_t* c = Child(h, OBJ_CHILD); c && children.size() < size_t(kMaxObjects); c = Child(c, OBJ_SIBLING))
            children.push_back(c);
        // Pushed in reverse so that the first child is popped first: a top with children A and B
        // comes out as top, A, everything below A, then B.
        for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back(*it);
    }
}

// The shape table is shifted by one: entry 0 belongs to shape -1, the missing shape, and shape 0
// is entry 1. Negative numbers and numbers past the table give null, which ForTextureList accepts.
const uint8_t* ShapeSection(int32_t shape, int16_t type) {
    if (shape < 0 || shape + 1 >= CountIndexedShapes()) return nullptr;
    return FindShapeSection(gShapeRecordTable[shape + 1], type);
}

// Hands the visitor the offset of each image number and not its value, so the same walk serves for
// reading and for replacing in place. Both the count and the record's stored length limit it; a
// null record or one shorter than 8 bytes gives no visits.
template <typename Visit>
void ForTextureList(const uint8_t* record, Visit visit) {
    if (!record) return;
    const int32_t length = LoadU16(record, ATTRHEAD_LENGTH);
    if (length < kTextureListImages) return;
    const int32_t count = LoadU16(record, kTextureListCount);
    for (int32_t i = 0; i + 1 < count && kTextureListImages + 2 * (i + 1) <= length; ++i)
        visit(size_t(kTextureListImages + 2 * i));
}

// Keeps the order of first use. That order matters when saving, because BuildImageMember numbers
// its images 1, 2, 3 and so on along this list.
void AddOnce(std::vector<int32_t>& list, int32_t v) {
    if (std::find(list.begin(), list.end(), v) == list.end()) list.push_back(v);
}

// Goes over the objects' own texture lists first and the texture lists of their shapes second. The
// second pass is needed because a shape can name an image that no object lists; without it the
// image would be left out of a clip art and deleted by TidyWorld.
std::vector<int32_t> UsedImages(const std::vector<uint8_t*>& objects) {
    std::vector<int32_t> used;
    for (uint8_t* h : objects) {
        const uint8_t* r = GetObjectAttr(uint32_t(LoadI16(h, OBJ_NUMBER)), ATTR_TEXTURES_USED);
        ForTextureList(r, [&](size_t at) {
            if (LoadU16(r, at) != kNoImage) AddOnce(used, LoadU16(r, at));
        });
    }
    for (uint8_t* h : objects) {
        const uint8_t* s = ShapeSection(LoadI16(h, OBJ_SHAPE), SHAPE_SECTION_TEXTURELIST);
        ForTextureList(s, [&](size_t at) {
            if (LoadU16(s, at) != kNoImage) AddOnce(used, LoadU16(s, at));
        });
    }
    return used;
}

// Starts with -1, the number of an object without a shape. BuildShapeMember relies on this being
// the first entry, and AddOnce keeps it from being listed again.
std::vector<int32_t> UsedShapes(const std::vector<uint8_t*>& objects) {
    std::vector<int32_t> used{-1};
    for (uint8_t* h : objects) AddOnce(used, LoadI16(h, OBJ_SHAPE));
    return used;
}

// The numbers are read unsigned, so a free entry of -1 arrives as 65535. BuildSoundMember drops it
// with its range test.
std::vector<int32_t> UsedSounds(const std::vector<uint8_t*>& objects) {
    std::vector<int32_t> used;
    for (uint8_t* h : objects) {
        const uint8_t* r = GetObjectAttr(uint32_t(LoadI16(h, OBJ_NUMBER)), ATTR_SOUNDS_USED);
        if (!r) continue;
        const int32_t length = LoadU16(r, ATTRHEAD_LENGTH);
        const int32_t count = length >= kSoundListSounds ? LoadU16(r, kSoundListCount) : 0;
        for (int32_t i = 0; i < count && kSoundListSounds + 2 * (i + 1) <= length; ++i)
            AddOnce(used, LoadU16(r, size_t(kSoundListSounds + 2 * i)));
    }
    return used;
}

// Renumbering maps as pairs {old, new}.
struct PairMap {
    // Kept flat because the renumbering services take a plain array and a count of values, not of
    // pairs: mapping 5 to 1 and 9 to 2 is stored as 5, 1, 9, 2 and Count gives 4.
    std::vector<int16_t> values;
    void Add(int32_t from, int32_t to) {
        values.push_back(int16_t(from));
        values.push_back(int16_t(to));
    }
    // Values past kRenumberMapValues are not passed on, which also keeps the result within the
    // int16 the services take.
    int16_t Count() const { return int16_t(std::min<size_t>(values.size(), size_t(kRenumberMapValues))); }
    // Compares as int16, the way the numbers were stored, so 40000 is looked up as -25536. The
    // first matching pair wins, and a number without a pair gives `fallback`.
    int32_t Find(int32_t from, int32_t fallback) const {
        for (size_t i = 0; i + 1 < values.size(); i += 2)
            if (values[i] == int16_t(from)) return values[i + 1];
        return fallback;
    }
};

// Runs the subtree renumbering of the world editor on a chunk laid out like
// the world block (header, objects from 256), the world block set aside for
// the call; the modified bits are kept.
class ChunkAsWorld {
public:
    // The world block points straight into the chunk's buffer from here on, so the chunk must not
    // be resized while this object lives.
    explicit ChunkAsWorld(Bytes& chunk)
        : block_(gWorldBlock), used_(gWorldBlockUsed), capacity_(gWorldBlockCapacity), dirty_(gDirtyFlags) {
        gWorldBlock = chunk.data();
        gWorldBlockUsed = gWorldBlockCapacity = int32_t(chunk.size());
    }
    // Runs on every way out of the scope, early returns included, so the real world block is back
    // before anything else uses it. Restoring the modified bits keeps work on a chunk from marking
    // the world as changed.
    ~ChunkAsWorld() {
        gWorldBlock = block_;
        gWorldBlockUsed = used_;
        gWorldBlockCapacity = capacity_;
        gDirtyFlags = dirty_;
    }
    // A copy would put the saved globals back a second time, perhaps after they had rightly
    // changed.
    ChunkAsWorld(const ChunkAsWorld&) = delete;
    ChunkAsWorld& operator=(const ChunkAsWorld&) = delete;

private:
    uint8_t* block_;
    int32_t used_, capacity_;
    uint32_t dirty_;
};

// Rewrites the image numbers in the texture lists of all shapes of a chunk, in place, so no length
// changes. It expects a chunk header in front of the shapes; LoadClipArt builds one around a
// single run to be able to call it.
void RenumberImagesInShapeChunk(Bytes& chunk, const PairMap& images) {
    if (images.values.empty() || chunk.size() < size_t(kChunkHeaderSize)) return;
    const uint8_t* end = chunk.data() + chunk.size();
    for (uint8_t* s = chunk.data() + kChunkHeaderSize; end - s >= kWordSize && LoadI16(s, 0) != kShapeEndMark;) {
        const int32_t length = ShapeStoredLength(s, end);
        // A run that does not fit the chunk ends the work here; the shapes before it have been
        // renumbered already, the rest stay as they were.
        if (length < kWordSize || length > end - s) return;
        for (uint8_t* sec = s; LoadI16(sec, T_SHAPESECTION::kType) != kShapeEndMark;
             sec += LoadU16(sec, T_SHAPESECTION::kLength)) {
            if (LoadI16(sec, T_SHAPESECTION::kType) != SHAPE_SECTION_TEXTURELIST) continue;
            ForTextureList(sec, [&](size_t at) {
                const uint16_t v = LoadU16(sec, at);
                // A number without a pair is written back unchanged, because the fallback is the
                // number itself.
                if (v != kNoImage) StoreU16(sec, at, uint16_t(images.Find(int16_t(v), v)));
            });
        }
        s += length;
    }
}

// ---- building the members --------------------------------------------------------------------------

Bytes BuildImageMember(const std::vector<int32_t>& used, PairMap& map) {
    // The result has the layout of the world's image block: header, count, a table of slots, then
    // the pixel data the slots point to. It stays empty when no used image exists, and the caller
    // then leaves the member out.
    Bytes chunk;
    if (used.empty() || !gImageBlock) return chunk;
    std::vector<int32_t> images;
    // Numbers outside the table and slots without data are dropped here and get no pair in the
    // map.
    for (int32_t n : used)
        if (n >= 1 && n < ImageSlotCount() && ImageSlotUsed(n) && ImageSlotData(n)) images.push_back(n);
    if (images.empty()) return chunk;
    // Slot 0 holds no image, so there is one slot more than images: three images make four slots
    // and become numbers 1 to 3.
    const int32_t slots = int32_t(images.size()) + 1;
    chunk.assign(size_t(SPRT_RECORDS + SPRT_RECORD_SIZE * slots), 0);
    std::memcpy(chunk.data(), gImageBlock, kChunkHeaderSize);
    // The header is copied from the world's block, but its stamp and table offset describe that
    // block, so both are cleared.
    StoreI32(chunk.data(), CHUNK_STAMP_OFFSET, 0);
    StoreI32(chunk.data(), CHUNK_TABLE_OFFSET, 0);
    StoreU16(chunk.data(), SPRT_COUNT, uint16_t(slots));
    for (size_t i = 0; i < images.size(); ++i) {
        const uint8_t* slot = ImageSlotRecord(images[i]);
        const uint16_t w = LoadU16(slot, SPRTREC_WIDTH), h = LoadU16(slot, SPRTREC_HEIGHT);
        const size_t at = size_t(SPRT_RECORDS + SPRT_RECORD_SIZE * int32_t(i + 1));
        StoreU16(chunk.data(), at + SPRTREC_WIDTH, w);
        StoreU16(chunk.data(), at + SPRTREC_HEIGHT, h);
        // Must be stored before the insert below: the chunk's present size is exactly where this
        // image's data will begin.
        StoreU32(chunk.data(), at + SPRTREC_PIXELS, uint32_t(chunk.size()));
        const uint8_t* data = ImageSlotData(images[i]);
        chunk.insert(chunk.end(), data, data + ImageDataLength(w, h));
        map.Add(images[i], int32_t(i + 1));
    }
    return chunk;
}

// Describes the wanted shapes in a pick list, has the exporter build the block from it, and fills
// the map from the same list. An empty result means failure, since the list holds at least the
// entry for "no shape".
Bytes BuildShapeMember(const std::vector<int32_t>& used, PairMap& map) {
    std::vector<uint8_t> list(size_t(used.size() + 1) * kShapeListEntrySize, 0);
    const char* name = Msg(MSG_CLIP_ART_USED_ITEM);
    for (size_t i = 0; i < used.size(); ++i)
        SetShapeListEntry(list.data(), int32_t(i), i == 0 ? Msg(MSG_CLIP_ART_NO_SHAPE) : name, used[i], 0);
    // The entry with a null name ends the list; room for it is the + 1 in the allocation above.
    SetShapeListEntry(list.data(), int32_t(used.size()), nullptr, 0, 0);
    int32_t length = 0;
    uint8_t* block = BuildShapeBlockForExport(list.data(), &length);
    if (!block) return {};
    Bytes chunk(block, block + length);
    // The exporter's block belongs to the caller, so it is copied and freed at once.
    FreeMemory(block);
    // Read after the export call, because the list then holds the numbers the shapes have in the
    // new block.
    for (size_t i = 0; i < used.size(); ++i) map.Add(used[i], ShapeListNumber(list.data(), int32_t(i)));
    return chunk;
}

// Works like BuildShapeMember, with a list ended by a null text. Nothing to export and a failed
// export both give an empty result, and BuildMembers then leaves the member out.
Bytes BuildSoundMember(const std::vector<int32_t>& used, PairMap& map) {
    if (used.empty()) return {};
    std::vector<T_PICKENTRY> list;
    const char* name = Msg(MSG_CLIP_ART_USED_ITEM);
    for (int32_t n : used)
        if (n >= 0 && n < CountSounds()) list.push_back({name, n, 0});
    if (list.empty()) return {};
    list.push_back({nullptr, 0, 0});
    int32_t size = 0;
    uint8_t* block = BuildSoundBlockForExport(list.data(), &size);
    if (!block) return {};
    Bytes chunk(block, block + size);
    FreeMemory(block);
    size_t i = 0;
    // Repeats the test used to fill the list, so that `i` stays in step with it; change one test
    // and the other has to follow, or sounds get each other's numbers.
    for (int32_t n : used)
        if (n >= 0 && n < CountSounds()) map.Add(n, list[i++].value);
    return chunk;
}

// Has a fixed size whatever the world holds: without palette tables the records are still written,
// filled with zeros, so that ReadPalette accepts the member.
Bytes BuildPaletteMember() {
    Bytes chunk(size_t(kClipArtPaletteSize), 0);
    // The world's palette header is reused when there is a whole one; otherwise the tag alone is
    // set in a zeroed header.
    if (gPaletteBlock && gPaletteBlockUsed >= kChunkHeaderSize) std::memcpy(chunk.data(), gPaletteBlock, kChunkHeaderSize);
    else std::memcpy(chunk.data() + CHUNK_TAG, "PALT", 4);
    StoreI32(chunk.data(), CHUNK_STAMP_OFFSET, 0);
    StoreI32(chunk.data(), CHUNK_TABLE_OFFSET, 0);
    StoreI16(chunk.data(), PALT_RGB_HEAD, kPaletteRgbKind);
    StoreU16(chunk.data(), PALT_RGB_HEAD + 2, uint16_t(kPaletteRecordHead + kPaletteRgbBytes));
    if (gPaletteRgb) std::memcpy(chunk.data() + PALT_RGB, gPaletteRgb, kPaletteRgbBytes);
    StoreI16(chunk.data(), PALT_INFO_HEAD, kPaletteInfoKind);
    StoreU16(chunk.data(), PALT_INFO_HEAD + 2, uint16_t(kPaletteRecordHead + kPaletteColourInfoBytes));
    if (gPaletteColourInfo) std::memcpy(chunk.data() + PALT_INFO, gPaletteColourInfo, kPaletteColourInfoBytes);
    StoreI16(chunk.data(), PALT_END, kEndWord);
    return chunk;
}

// ---- shared functions and dialogue resources -------------------------------------------------------
//
// The world root's program record holds the world's shared functions at the
// start of its code: entries {uint8 tag 10, uint16 length n, n bytes};
// programs call them by index. A clip art carries the ones its programs call
// in a program record of its own right behind the top object's header (the
// carrier), in the order of the calls' new indices.

enum : int32_t {
    FUNCENTRY_TAG = 0,
    FUNCENTRY_LENGTH = 1,  // uint16 body length
    // The stored length counts the body alone, so an entry with a body of 10 bytes takes 13.
    kFunctionEntryHead = 3,
    kProgramCodeAt = 4,    // code of a program record (type 6)
    kTriggerCodeAt = 6,    // code of a trigger program record (types 8, 9)
    DECLBLOCK_LENGTH = 2,  // int16 length of a declaration or initial-value block after its head
    kDeclBlockHead = 4,
    INLINESTR_LENGTH = 1,  // int16 length of the inline text
    INLINESTR_TEXT = 3,
    kEmptyProgramSize = kProgramCodeAt + 1,  // head and the 0 that ends the code
    kMaxRecordLength = 0xFFFF,
    kRenameRoom = 64 * 1024,
};
constexpr uint8_t kFunctionTag = 10;
constexpr uint8_t kOpInlineText = 19;

// The run of function entries of a program record's code, each as stored:
// they open the code, behind the variable declarations and initial values
// when the program has those (as the interpreter finds the root's
// procedures). *runEnd (when given) the offset in the record after the run;
// -1 when the declarations do not fit the record.
std::vector<Bytes> FunctionEntries(const uint8_t* program, int32_t length, int32_t* runEnd = nullptr) {
    // The entries are copied with their heads, so comparing two of them byte by byte compares
    // whole functions. A function's position in this vector is the index programs call it by.
    std::vector<Bytes> out;
    int32_t at = kProgramCodeAt;
    // Both blocks are optional, and each is skipped at most once, in this order.
    for (uint8_t block : {uint8_t(KPLOP_DEFVAR), uint8_t(KPLOP_INIT)})
        if (at + kDeclBlockHead <= length && program[at] == block) {
            at += kDeclBlockHead + LoadI16(program, size_t(at + DECLBLOCK_LENGTH));
            // The block length is a signed word, so a damaged one can also lead backwards; that is
            // refused like a length past the end.
            if (at < kProgramCodeAt || at > length) {
                if (runEnd) *runEnd = -1;
                return out;
            }
        }
    while (at + kFunctionEntryHead <= length && program[at + FUNCENTRY_TAG] == kFunctionTag) {
        const int32_t n = LoadU16(program, size_t(at + FUNCENTRY_LENGTH));
        // An entry that would run past the record ends the run; the whole entries before it are
        // kept.
        if (at + kFunctionEntryHead + n > length) break;
        out.emplace_back(program + at, program + at + kFunctionEntryHead + n);
        at += kFunctionEntryHead + n;
    }
    // A record shorter than its own head leaves `at` past the end, so the result can be below
    // kProgramCodeAt. PlanSharedFunctions refuses such a record.
    if (runEnd) *runEnd = std::min(at, length);
    return out;
}

// Puts the carrier of the called functions (`calls`: the root's function
// indices in the order of their new indices) behind the top object's header
// of a world member. False when it would not fit a record.
bool CarrySharedFunctions(Bytes& chunk, const std::vector<int16_t>& calls) {
    const uint8_t* program = GetObjectAttr(0, ATTR_PROGRAM);
    // Nothing has to be carried, which counts as success and leaves the chunk as it is.
    if (calls.empty() || !program) return true;
    const std::vector<Bytes> entries = FunctionEntries(program, LoadU16(program, ATTRHEAD_LENGTH));
    Bytes carrier(size_t(kEmptyProgramSize), 0);
    StoreI16(carrier.data(), ATTRHEAD_TYPE, ATTR_PROGRAM);
    // Each entry goes in front of the last byte, the 0 that ends the code, so the entries line up
    // in the order of `calls`.
    for (int16_t k : calls)
        if (k >= 0 && size_t(k) < entries.size()) carrier.insert(carrier.end() - 1, entries[size_t(k)].begin(), entries[size_t(k)].end());
    const int32_t length = int32_t(carrier.size());
    uint8_t* top = chunk.data() + kChunkHeaderSize;
    // Lengths are 16-bit words, so the limit of 65535 applies to the carrier itself and to the top
    // object's whole run with the carrier added. The chunk has not been touched yet when this
    // fails.
    if (length > kMaxRecordLength || LoadU16(top, OBJ_RUN_LENGTH) + length > kMaxRecordLength) return false;
    StoreU16(carrier.data(), ATTRHEAD_LENGTH, uint16_t(length));
    const size_t at = size_t(kChunkHeaderSize + LoadU16(top, ATTRHEAD_LENGTH));
    chunk.insert(chunk.begin() + ptrdiff_t(at), carrier.begin(), carrier.end());
    // The insertion may have moved the buffer, so the pointer has to be fetched again.
    top = chunk.data() + kChunkHeaderSize;
    StoreU16(top, OBJ_RUN_LENGTH, uint16_t(LoadU16(top, OBJ_RUN_LENGTH) + length));
    // Links are distances from the object's own start, and 0 is no link. The carrier now lies
    // between the top object's header and whatever its links lead to, so both grow by its length:
    // a child 300 bytes away is 340 away behind a 40-byte carrier.
    for (int32_t link : {int32_t(OBJ_CHILD), int32_t(OBJ_SIBLING)})
        if (LoadI32(top, size_t(link)) > 0) StoreI32(top, size_t(link), LoadI32(top, size_t(link)) + length);
    // The record list lies behind the objects and has moved by the same number of bytes.
    StoreI32(chunk.data(), CHUNK_TABLE_OFFSET, LoadI32(chunk.data(), CHUNK_TABLE_OFFSET) + length);
    return true;
}

// Calls visit(text) for the inline texts of the object's programs.
template <typename Visit>
void ForEachInlineText(int16_t object, Visit visit) {
    // Steps from instruction to instruction instead of searching for the opcode byte, because the
    // same byte value can also occur inside another instruction's data.
    for (int16_t type : {ATTR_PROGRAM, ATTR_LOCAL_TRIGGER_PROGRAM, ATTR_GLOBAL_TRIGGER_PROGRAM}) {
        const uint8_t* rec = GetObjectAttr(uint32_t(object), type);
        if (!rec) continue;
        const int32_t length = LoadU16(rec, ATTRHEAD_LENGTH);
        for (int32_t at = type == ATTR_PROGRAM ? int32_t(kProgramCodeAt) : int32_t(kTriggerCodeAt); at < length && rec[at] != 0;) {
            // An instruction without a usable length ends the walk of this program; the object's
            // other programs are still visited.
            const int32_t len = KplInstructionLengthIn(rec + at, length - at);
            if (len <= 0 || len > length - at) break;
            if (rec[at] == kOpInlineText && len > INLINESTR_TEXT) {
                // The text is limited by its stored length and by what the instruction really
                // holds, whichever is less, and is then cut at the first zero.
                const int32_t room = std::min<int32_t>(LoadI16(rec, size_t(at + INLINESTR_LENGTH)), len - INLINESTR_TEXT);
                const char* text = reinterpret_cast<const char*>(rec + at + INLINESTR_TEXT);
                if (room > 0) visit(std::string(text, strnlen(text, size_t(room))));
            }
            at += len;
        }
    }
}

// The dialogues the subtree's programs name (an inline text equal to a
// dialogue's name; named twice, listed twice), as a resource block with
// their image numbers mapped; empty when they name none.
Bytes BuildResourceMember(const std::vector<uint8_t*>& objects, const PairMap& images) {
    if (!gWorldResourceBlock) return {};
    std::vector<std::string> names;
    for (uint8_t* h : objects)
        ForEachInlineText(LoadI16(h, OBJ_NUMBER), [&](const std::string& text) {
            // Any inline text may be a dialogue's name, so each is tried against the world's
            // block, and ordinary texts drop out here.
            if (!text.empty() && FindDialogueInBlock(gWorldResourceBlock, gWorldResourceBlockUsed, text.c_str())) names.push_back(text);
        });
    if (names.empty()) return {};
    std::vector<const char*> list;
    // The pointers are taken after `names` is complete; taken earlier, they could dangle when the
    // vector grows and moves its strings.
    for (const std::string& n : names) list.push_back(n.c_str());
    int32_t size = 0;
    uint8_t* block = ResourceEditorExport(list.data(), int32_t(list.size()), &size);
    if (!block || size < DIALRES_EMPTY_SIZE) {
        if (block) FreeMemory(block);
        return {};
    }
    // Works on the exported copy, so the world's own dialogues keep their image numbers.
    // RenumberItemValues gives the next block to treat, and null ends the loop.
    if (!images.values.empty())
        for (uint8_t* q = block + DIALRES_FIRST_BLOCK; q;)
            q = RenumberItemValues(q, block + size, images.values.data(), images.Count(), RENUMBER_TEXTURES_USED);
    Bytes member(block, block + size);
    FreeMemory(block);
    return member;
}

// The subtree packed behind the world's header; objects renumbered 1 upward
// for a file; the root's functions the programs call in *calls, in the order
// of their new indices.
Bytes BuildWorldMember(uint8_t* top, const std::vector<uint8_t*>& objects, bool file, const PairMap& shapes,
                       const PairMap& images, const PairMap& sounds, std::vector<int16_t>* calls) {
    // A first guess at the size: header, some slack, every object's run, and room for two name
    // groups, 80 bytes, per object. If it is too small, the packer reports it and the loop tries
    // again.
    int64_t room = kChunkHeaderSize + 64;
    for (uint8_t* h : objects) room += LoadU16(h, OBJ_RUN_LENGTH) + 2 * kNameGroupSize;
    std::vector<int16_t> numbers(size_t(kRenumberMapValues), 0);
    // Each try doubles the room, so a first guess of 1 MB reaches 128 MB at the eighth. Room above
    // 1 GB is refused.
    for (int attempt = 0; attempt < 8; ++attempt, room *= 2) {
        if (room > (int64_t(1) << 30)) return {};
        Bytes chunk(size_t(room), 0);
        std::memcpy(chunk.data(), gWorldBlock, kChunkHeaderSize);
        StoreI32(chunk.data(), CHUNK_STAMP_OFFSET, 0);
        // The packer takes its number map and target through globals. They are saved here and put
        // back right after the call, before any return can leave them pointing at the local
        // `numbers`.
        int16_t* savedMap = gRenumberMap;
        const int16_t savedCount = gRenumberCount;
        const uint8_t savedTarget = gClipboardTarget;
        gRenumberMap = numbers.data();
        gRenumberCount = 0;
        gClipboardTarget = file ? 0 : 1;
        uint8_t* end = nullptr;
        const int32_t written = PackSubtreeForClipArt(top, chunk.data() + kChunkHeaderSize, chunk.data() + chunk.size(), 0, &end);
        const int16_t pairs = gRenumberCount;
        // In this code the list holds the indices of the root's functions that the packed programs
        // call, whatever its name says. The clamp keeps a count outside the array from being used.
        calls->assign(gProgramSoundList, gProgramSoundList + std::clamp<int32_t>(gProgramSoundCount, 0, kProgramSoundListSize));
        gRenumberMap = savedMap;
        gRenumberCount = savedCount;
        gClipboardTarget = savedTarget;
        if (written < 0) continue;
        chunk.resize(size_t(kChunkHeaderSize + written));
        StoreI32(chunk.data(), CHUNK_TABLE_OFFSET, int32_t(end - (chunk.data())));
        ChunkAsWorld as(chunk);
        uint8_t* first = chunk.data() + kChunkHeaderSize;
        if (file) {
            // The packer numbered the copies already: their references are
            // mapped from the old numbers, which go back in first.
            // The copies lie in the order the pairs were made.
            uint8_t* at = first;
            // Even positions of `numbers` are old numbers and odd ones new numbers, hence the step
            // of 2 and `pairs` counting values. Each old number goes into the next object in
            // storage order.
            for (int16_t k = 0; k + 1 < pairs; k += 2) {
                if (at + OBJ_HEADER_SIZE > end) return {};
                StoreI16(at, OBJ_NUMBER, numbers[size_t(k)]);
                at += LoadU16(at, OBJ_RUN_LENGTH);
            }
            // The walk must end exactly where the objects end; otherwise pairs and objects do not
            // belong together and the member is given up.
            if (at != end) return {};
            const uint8_t report = gReportMissingReferences;
            // The report of missing references is switched off while an object call of a program
            // is running, and its setting is restored right after.
            gReportMissingReferences = gKplObjectCall ? 0 : report;
            RenumberSubtreeReferences(first, 0, numbers.data(), pairs, RENUMBER_OBJECTS);
            gReportMissingReferences = report;
        }
        // This list is not made of pairs: the value is the old index and its position the new one.
        // With {4, 7}, calls to function 4 become calls to 0 and calls to 7 become 1, matching the
        // order in which CarrySharedFunctions stores them.
        if (!calls->empty()) RenumberSubtreeReferences(first, 0, calls->data(), int16_t(calls->size()), RENUMBER_PROGRAM_SOUNDS);
        // Needs no test for an empty map, since UsedShapes lists at least the -1 entry.
        RenumberSubtreeReferences(first, 0, shapes.values.data(), shapes.Count(), RENUMBER_SHAPES);
        if (!images.values.empty())
            RenumberSubtreeReferences(first, 0, images.values.data(), images.Count(), RENUMBER_TEXTURES_USED);
        if (!sounds.values.empty())
            RenumberSubtreeReferences(first, 0, sounds.values.data(), sounds.Count(), RENUMBER_SOUNDS_USED);
        return chunk;
    }
    return {};
}

// One chunk waiting to be written: `message` gives its name inside a file, `id` its chunk tag. The
// clipboard uses the id alone.
struct Member {
    int message;
    const char* id;
    Bytes bytes;
};

// Every member of the subtree of `object`, in the order they are written.
bool BuildMembers(int16_t object, bool file, std::vector<Member>& members) {
    uint8_t* top = GetObjectHeader(uint32_t(object));
    if (!top || !gWorldBlock || !gShapeBlock) return false;
    // The shape table must be current before UsedImages looks through it for the shapes' texture
    // lists.
    IndexShapeBlock();
    std::vector<uint8_t*> objects;
    ListSubtree(top, objects);
    PairMap images, shapes, sounds;
    // The images come first because the shapes, the objects and the dialogues all need the
    // finished image map. In the same way the world member waits for the maps of shapes and
    // sounds.
    Bytes sprt = BuildImageMember(UsedImages(objects), images);
    Bytes shap = BuildShapeMember(UsedShapes(objects), shapes);
    if (shap.empty()) return false;
    RenumberImagesInShapeChunk(shap, images);
    Bytes soun = BuildSoundMember(UsedSounds(objects), sounds);
    std::vector<int16_t> calls;
    Bytes wrld = BuildWorldMember(top, objects, file, shapes, images, sounds, &calls);
    if (wrld.empty() || !CarrySharedFunctions(wrld, calls)) return false;
    Bytes resc = BuildResourceMember(objects, images);
    // The list is filled only after every required part has been built, so a failure leaves it
    // untouched. Images, sounds and dialogues are left out when there are none; shapes, palette
    // and objects are written in each case.
    if (!sprt.empty()) members.push_back({MSG_CLIP_ART_IMAGES_MEMBER, "SPRT", std::move(sprt)});
    members.push_back({MSG_CLIP_ART_SHAPES_MEMBER, "SHAP", std::move(shap)});
    if (!soun.empty()) members.push_back({MSG_CLIP_ART_SOUNDS_MEMBER, "SOUN", std::move(soun)});
    members.push_back({MSG_CLIP_ART_PALETTE_MEMBER, "PALT", BuildPaletteMember()});
    members.push_back({MSG_CLIP_ART_WORLD_MEMBER, "WRLD", std::move(wrld)});
    if (!resc.empty()) members.push_back({MSG_CLIP_ART_RESOURCES_MEMBER, "RESC", std::move(resc)});
    return true;
}

// Keeps the closing separator so that a file name can be appended directly: "A\B.VCA" gives "A\".
// A bare name gives an empty folder.
std::string FolderOf(const std::string& path) {
    const size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// Turns "LAMP.VCA" into "LAMP.VC1" or "LAMP.VC2"; an empty path stays empty.
std::string WithLastChar(const std::string& path, char c) {
    std::string p = path;
    if (!p.empty()) p.back() = c;
    return p;
}

// ---- reading the members ------------------------------------------------------------------------------

struct ClipImage {
    // Empty `data` marks an empty slot. Such slots are kept in the list so that image n stays at
    // index n - 1.
    uint16_t width, height;
    Bytes data;
};

// Everything read from one source. ReadClipArt fills it, and LoadClipArt then recolours, renumbers
// and renames in these buffers, so the source itself is left alone and the insertion gets finished
// data.
struct ClipArt {
    Bytes world, shapes, palette, sounds, images, resources;
    std::vector<Bytes> functions;  // the carried shared functions, in clip-art index order
    Bytes framed;  // the world member with a root of our own in front of its objects
    std::vector<ClipImage> imageList;  // clip-art images 1.. at index 0..
    T_OBJECTINSERT in;
    Bytes list;  // the objects under a root of our own
    std::vector<T_LISTOBJECT> objects;
    std::vector<int32_t> topLevel;
    int32_t shapeCount = 0;
};

// Returns false so that a check can leave its function in one statement; `why` may be null when
// the caller wants no reason.
bool Fail(std::string* why, const char* text) {
    if (why) *why = text;
    return false;
}

// The record list of a world member: -1, groups each ended by -1, -1. The
// object-name record of each group is kept as a 40-byte name group.
bool ReadNameGroups(const Bytes& chunk, int32_t table, Bytes& groups, std::string* why) {
    const size_t size = chunk.size();
    if (table < kChunkHeaderSize || size_t(table) + kWordSize > size) return Fail(why, "its record list lies outside it");
    size_t at = size_t(table);
    // Leading records up to the first -1.
    for (int32_t steps = 0; LoadI16(chunk.data(), at) != kEndWord; ++steps) {
        // The step limit and the minimum record length below make sure that this loop ends on
        // damaged data: a record length of 0 would otherwise never move on.
        if (at + T_NAMERECORD::kHeadSize > size || steps > kMaxObjects) return Fail(why, "its record list is damaged");
        const uint16_t len = LoadU16(chunk.data(), at + T_NAMERECORD::kLength);
        if (len < T_NAMERECORD::kHeadSize || at + len + kWordSize > size) return Fail(why, "its record list is damaged");
        at += len;
    }
    at += kWordSize;
    for (int32_t group = 0;; ++group) {
        if (at + kWordSize > size || group > kMaxObjects) return Fail(why, "its record list has no end");
        // A -1 where a group should begin closes the whole list; within a group it closes that
        // group alone.
        if (LoadI16(chunk.data(), at) == kEndWord) return true;
        for (;;) {
            if (at + kWordSize > size) return Fail(why, "its record list has no end");
            if (LoadI16(chunk.data(), at) == kEndWord) {
                at += kWordSize;
                break;
            }
            if (at + T_NAMERECORD::kHeadSize > size) return Fail(why, "its record list is damaged");
            const uint16_t kind = LoadU16(chunk.data(), at + T_NAMERECORD::kKind);
            const uint16_t len = LoadU16(chunk.data(), at + T_NAMERECORD::kLength);
            if (len < T_NAMERECORD::kHeadSize || at + len > size) return Fail(why, "its record list is damaged");
            // A name record needs 38 bytes, which with its own end word make the 40 of a name
            // group. Anything longer is cut to that size, and other kinds of records are skipped.
            if (kind == NAME_KIND_OBJECT && len >= kNameGroupSize - kWordSize) {
                Bytes g(size_t(kNameGroupSize), 0);
                std::memcpy(g.data(), chunk.data() + at, size_t(kNameGroupSize - kWordSize));
                StoreU16(g.data(), T_NAMERECORD::kLength, uint16_t(kNameGroupSize - kWordSize));
                // The text fills bytes 6 to 37 of the group. Its last byte is forced to zero so
                // that later text functions stop inside the group.
                g[kNameGroupText + kNameGroupTextSize - 1] = 0;
                StoreI16(g.data(), kNameGroupSize - kWordSize, kEndWord);
                groups.insert(groups.end(), g.begin(), g.end());
            }
            at += len;
        }
    }
}

bool ReadShapeMember(ClipArt& c, std::string* why) {
    const Bytes& chunk = c.shapes;
    const uint8_t* end = chunk.data() + chunk.size();
    const uint8_t* at = chunk.data() + kChunkHeaderSize;
    // Counting starts at -1 because the first run stands for the missing shape. It is measured and
    // passed over; the second run becomes shape 0.
    for (int32_t s = -1;; ++s) {
        if (end - at < kWordSize) return Fail(why, "its shapes have no end");
        if (LoadI16(at, 0) == kShapeEndMark) {
            at += kWordSize;
            break;
        }
        const int32_t length = ShapeStoredLength(at, end);
        if (length < kWordSize || length > end - at) return Fail(why, "a shape runs past the end of its member");
        if (s >= 0) {
            std::string what;
            if (CheckShapeRun(at, length, &what) != 0) return Fail(why, ("a shape is damaged: " + what).c_str());
            c.in.shapeRuns.emplace_back(at, at + length);
        }
        at += length;
        // Keeps shape numbers within the range an object header may carry.
        if (int32_t(c.in.shapeRuns.size()) > kMaxShapeNumber) return Fail(why, "it holds too many shapes");
    }
    c.shapeCount = int32_t(c.in.shapeRuns.size());
    c.in.shapeNames.assign(c.in.shapeRuns.size(), std::string());
    // Names: the table behind the shapes, when one is there and whole.
    const int32_t table = int32_t(at - chunk.data());
    // The names are optional: without a whole table the shapes are still accepted and simply have
    // no names.
    if (size_t(table) + kWordSize <= chunk.size()) {
        std::string what;
        uint8_t* t = const_cast<uint8_t*>(at);
        if (CheckNameTable(t, const_cast<uint8_t*>(end), &what, nullptr) == 0)
            NameTableForEach(t, const_cast<uint8_t*>(end), NAME_KIND_SHAPE, [&](uint8_t* record) {
                if (LoadU16(record, T_SHAPENAME::kLength) < T_SHAPENAME::kSize) return;
                const int16_t n = LoadI16(record, T_SHAPENAME::kSlot);
                const char* text = reinterpret_cast<const char*>(record + T_SHAPENAME::kName);
                // Slots outside this member's shapes are ignored, and the text is cut at
                // kShapeNameChars in case it has no closing zero.
                if (n >= 0 && n < c.shapeCount) c.in.shapeNames[size_t(n)] = std::string(text, strnlen(text, kShapeNameChars));
            });
    }
    return true;
}

bool ReadImageMember(ClipArt& c, std::string* why) {
    const Bytes& chunk = c.images;
    if (chunk.size() < size_t(SPRT_RECORDS)) return Fail(why, "its images are cut short");
    const int32_t slots = LoadU16(chunk.data(), SPRT_COUNT);
    if (slots < 1 || slots > kMaxImageSlots) return Fail(why, "its image count is out of range");
    // Worked out in 64 bits, as are the ends of the image data below, so that a large offset plus
    // a length cannot wrap round and pass the test.
    const int64_t dataFrom = int64_t(SPRT_RECORDS) + int64_t(SPRT_RECORD_SIZE) * slots;
    if (dataFrom > int64_t(chunk.size())) return Fail(why, "its image table runs past the end of its member");
    for (int32_t n = 1; n < slots; ++n) {
        const size_t slot = size_t(SPRT_RECORDS + SPRT_RECORD_SIZE * n);
        const uint16_t w = LoadU16(chunk.data(), slot + SPRTREC_WIDTH), h = LoadU16(chunk.data(), slot + SPRTREC_HEIGHT);
        const uint32_t offset = LoadU32(chunk.data(), slot + SPRTREC_PIXELS);
        // The sizes are masked because the words also carry flag bits; a size of 0 under the mask
        // means an empty slot even when a flag is set.
        if ((w & kImageSizeMask) == 0 || (h & kImageSizeMask) == 0 || offset == 0) {
            c.imageList.push_back({0, 0, {}});  // an empty slot
            continue;
        }
        const int64_t length = ImageDataLength(w, h);
        // The data must lie behind the slot table and end inside the member. Only then are the
        // bytes copied.
        if (offset < dataFrom || length <= 0 || int64_t(offset) + length > int64_t(chunk.size()))
            return Fail(why, "an image's data lies outside its member");
        c.imageList.push_back({w, h, Bytes(chunk.begin() + ptrdiff_t(offset), chunk.begin() + ptrdiff_t(offset + length))});
    }
    return true;
}

bool ReadPalette(const Bytes& p, std::string* why) {
    // Checks the size, both record kinds and both record lengths, because LoadClipArt later passes
    // the two tables on as bare pointers. A member longer than needed is accepted.
    if (p.size() < size_t(kClipArtPaletteSize) || LoadI16(p.data(), PALT_RGB_HEAD) != kPaletteRgbKind ||
        LoadU16(p.data(), PALT_RGB_HEAD + 2) != kPaletteRecordHead + kPaletteRgbBytes ||
        LoadI16(p.data(), PALT_INFO_HEAD) != kPaletteInfoKind ||
        LoadU16(p.data(), PALT_INFO_HEAD + 2) != kPaletteRecordHead + kPaletteColourInfoBytes)
        return Fail(why, "its palette is damaged");
    return true;
}

// The dialogues member ("RESC", or the older id "RSRC"), checked whole.
bool ReadResourceMember(const char* source, ClipArt& c, std::string* why) {
    bool bad = false;
    c.resources = ReadMember(source, MSG_CLIP_ART_RESOURCES_MEMBER, "RESC", &bad);
    if (bad || c.resources.empty()) {
        // A failed read under the newer id may just mean that the member carries the older one, so
        // the verdict waits for this second try.
        bool older = false;
        c.resources = ReadMember(source, MSG_CLIP_ART_RESOURCES_MEMBER, "RSRC", &older);
        // A fault in the second read is final. A fault in the first counts only when the second
        // found nothing either.
        if (older || (bad && c.resources.empty())) return Fail(why, "its dialogues cannot be read");
    }
    T_RESOURCEFAULT fault{};
    // The size is compared with INT32_MAX before it is narrowed to the int32 the verifier takes.
    if (!c.resources.empty() && (c.resources.size() < size_t(DIALRES_EMPTY_SIZE) || c.resources.size() > size_t(INT32_MAX) ||
                                 VerifyResourceBlock(c.resources.data(), int32_t(c.resources.size()), &fault) < 0))
        return Fail(why, "its dialogues are damaged");
    return true;
}

// Takes the carrier of shared functions from behind the first object's
// header of the world member (its record list moves up by its length).
bool TakeFunctionCarrier(ClipArt& c, int32_t* table, std::string* why) {
    uint8_t* w = c.world.data();
    const int32_t top = kChunkHeaderSize;
    const int32_t head = LoadU16(w, size_t(top + ATTRHEAD_LENGTH));
    const int32_t run = LoadU16(w, size_t(top + OBJ_RUN_LENGTH));
    const int32_t rec = top + head;
    // Too little room behind the header means that there is no carrier, which is an ordinary clip
    // art and no fault.
    if (head < OBJ_HEADER_SIZE || rec + kEmptyProgramSize > *table || head + kEmptyProgramSize > run) return true;
    // The carrier is recognised by its place directly behind the header and by code that starts
    // with a function entry. An object's own program that starts otherwise is left where it is.
    if (LoadI16(w, size_t(rec + ATTRHEAD_TYPE)) != ATTR_PROGRAM || w[rec + kProgramCodeAt] != kFunctionTag) return true;
    const int32_t length = LoadU16(w, size_t(rec + ATTRHEAD_LENGTH));
    if (length < kEmptyProgramSize || head + length > run || rec + length > *table)
        return Fail(why, "its shared functions are damaged");
    int32_t end = 0;
    c.functions = FunctionEntries(w + rec, length, &end);
    // The entries must fill the record up to its last byte, the closing 0: in a record of 40 bytes
    // the run has to end at 39.
    if (end != length - 1 || w[rec + end] != 0) return Fail(why, "its shared functions are damaged");
    for (int32_t link : {int32_t(OBJ_CHILD), int32_t(OBJ_SIBLING)}) {
        const int32_t v = LoadI32(w, size_t(top + link));
        // A link shorter than the object's own run would lead into the object itself, and taking
        // the carrier's length off it would make that worse.
        if (v != 0 && v < run) return Fail(why, "its objects do not follow one another");
    }
    // The reverse of CarrySharedFunctions: the bytes go, the buffer pointer is fetched again, and
    // the run length, both links and the offset of the record list shrink by the same length.
    c.world.erase(c.world.begin() + rec, c.world.begin() + rec + length);
    w = c.world.data();
    StoreU16(w, size_t(top + OBJ_RUN_LENGTH), uint16_t(run - length));
    for (int32_t link : {int32_t(OBJ_CHILD), int32_t(OBJ_SIBLING)})
        if (const int32_t v = LoadI32(w, size_t(top + link)); v != 0) StoreI32(w, size_t(top + link), v - length);
    *table -= length;
    StoreI32(w, CHUNK_TABLE_OFFSET, *table);
    return true;
}

// Reads and checks every member; nothing of the world changes.
bool ReadClipArt(const char* source, ClipArt& c, std::string* why) {
    bool bad = false;
    c.world = ReadMember(source, MSG_CLIP_ART_WORLD_MEMBER, "WRLD", &bad);
    // The world member is the one that must be there; the others may be absent and then stay
    // empty.
    if (bad || c.world.empty()) return Fail(why, "it holds no objects");
    c.shapes = ReadMember(source, MSG_CLIP_ART_SHAPES_MEMBER, "SHAP", &bad);
    if (bad) return Fail(why, "its shapes cannot be read");
    c.palette = ReadMember(source, MSG_CLIP_ART_PALETTE_MEMBER, "PALT", &bad);
    if (bad || (!c.palette.empty() && !ReadPalette(c.palette, why))) return bad ? Fail(why, "its palette cannot be read") : false;
    c.images = ReadMember(source, MSG_CLIP_ART_IMAGES_MEMBER, "SPRT", &bad);
    if (bad) return Fail(why, "its images cannot be read");
    if (!c.images.empty() && !ReadImageMember(c, why)) return false;
    if (!c.shapes.empty() && !ReadShapeMember(c, why)) return false;

    if (!ReadResourceMember(source, c, why)) return false;

    int32_t table = LoadI32(c.world.data(), CHUNK_TABLE_OFFSET);
    // The record list has to leave room for at least one object in front of it and for one word of
    // its own, and the word just before it must be an end word.
    if (table < kChunkHeaderSize + OBJ_HEADER_SIZE + kWordSize || size_t(table) + kWordSize > c.world.size() ||
        LoadI16(c.world.data(), size_t(table - kWordSize)) != kEndWord)
        return Fail(why, "its objects have no record list");
    // Object number 0 is the world's root, so a first object with that number means a whole world
    // was stored, which cannot be inserted into another.
    if (LoadI16(c.world.data(), kChunkHeaderSize + OBJ_NUMBER) == 0) return Fail(why, Msg(MSG_CLIP_ART_WHOLE_WORLD));
    // Comes before the walk over the objects, because it shortens the first object and moves
    // `table`.
    if (!TakeFunctionCarrier(c, &table, why)) return false;
    // The objects lie back to back up to the record list; converters put a
    // word -1 of their own between the two.
    int32_t objectsEnd = kChunkHeaderSize;
    for (int32_t steps = 0; objectsEnd < table && steps <= kMaxObjects; ++steps) {
        // With less than a smallest object left the length counts as 0, so the loop breaks without
        // reading past the list. The test after it then decides whether the place reached is
        // acceptable.
        const int32_t len = table - objectsEnd >= OBJ_HEADER_SIZE + kWordSize
                                ? LoadU16(c.world.data(), size_t(objectsEnd + OBJ_RUN_LENGTH))
                                : 0;
        if (len < OBJ_HEADER_SIZE + kWordSize || len > table - objectsEnd) break;
        objectsEnd += len;
    }
    if (objectsEnd != table &&
        !(objectsEnd == table - kWordSize && LoadI16(c.world.data(), size_t(objectsEnd)) == kEndWord))
        return Fail(why, "its objects do not follow one another");
    // The objects under a root of our own (number 0, no records), checked as
    // a world is checked before it is opened.
    c.framed.assign(c.world.begin(), c.world.begin() + kChunkHeaderSize);
    c.framed.resize(size_t(kChunkHeaderSize + kClipRootLength), 0);
    uint8_t* root = c.framed.data() + kChunkHeaderSize;
    StoreU16(root, OBJ_RUN_LENGTH, uint16_t(kClipRootLength));
    StoreI16(root, ATTRHEAD_LENGTH, OBJ_HEADER_SIZE);
    // The link is a distance from the root's own start, so the root's length leads to the first
    // object right behind it.
    StoreI32(root, OBJ_CHILD, kClipRootLength);
    StoreI16(root, OBJ_HEADER_SIZE, kEndWord);
    c.framed.insert(c.framed.end(), c.world.begin() + kChunkHeaderSize, c.world.begin() + objectsEnd);
    const int32_t framedTable = int32_t(c.framed.size());
    // The record list is taken from `table`, so an extra end word between objects and list is not
    // copied.
    c.framed.insert(c.framed.end(), c.world.begin() + table, c.world.end());
    StoreI32(c.framed.data(), CHUNK_TABLE_OFFSET, framedTable);
    StoreI32(c.framed.data(), CHUNK_STAMP_OFFSET, 0);
    std::string what;
    if (CheckWorldChunk(c.framed.data(), int32_t(c.framed.size()), &what) != 0)
        return Fail(why, ("its objects are damaged: " + what).c_str());
    // Uses the member without the added root, since `table` is an offset into it.
    if (!ReadNameGroups(c.world, table, c.in.objectNames, why)) return false;
    // The same bytes as the framed chunk without its header and record list: the added root and
    // the objects. The offsets in c.objects refer to this buffer.
    c.list.assign(c.framed.begin() + kChunkHeaderSize, c.framed.begin() + framedTable);
    // The objects must lie back to back up to the record list.
    if (!CheckObjectList(c.list.data(), int32_t(c.list.size()), kClipRootLength, c.shapeCount, c.objects, c.topLevel) ||
        c.topLevel.empty())
        return Fail(why, "its objects do not follow one another");
    return true;
}

// ---- merging ---------------------------------------------------------------------------------------

void RemapShapeColours(Bytes& shape, const uint8_t* map) {
    // Has no bounds checks of its own and relies on ReadShapeMember having checked the run, with
    // its section lengths and end mark.
    for (uint8_t* s = shape.data(); LoadI16(s, T_SHAPESECTION::kType) != kShapeEndMark; s += LoadU16(s, T_SHAPESECTION::kLength)) {
        const int16_t type = LoadI16(s, T_SHAPESECTION::kType);
        const int32_t len = LoadU16(s, T_SHAPESECTION::kLength);
        int32_t from = 0;
        if ((type == SHAPE_SECTION_COLOURS || type == SHAPE_SECTION_COLOURS + 1) && len > T_SHAPESECTION::kData)
            from = T_SHAPESECTION::kData;
        // In this section the colour bytes start twice as far in as in the plain colour sections.
        // A `from` of 0 means that the section is left alone.
        if (type == SHAPE_SECTION_ANIMCOLOURS && len > 2 * T_SHAPESECTION::kData) from = 2 * T_SHAPESECTION::kData;
        for (int32_t i = from; from && i < len; ++i) s[i] = map[s[i]];
    }
}

// The lowest free number from 1 up in storage order, as the insertion gives them.
bool NewNumbers(const ClipArt& c, PairMap& objects) {
    int32_t number = 0;
    for (const T_LISTOBJECT& o : c.objects) {
        // Nothing is taken yet while the numbers are handed out, so each search starts behind the
        // last one given; otherwise every object would get the same number. With 1, 2 and 4 in
        // use, three objects get 3, 5 and 6.
        number = LowestFreeObjectNumber(number + 1);
        if (number < 0) return false;
        objects.Add(LoadI16(c.list.data(), size_t(o.offset + OBJ_NUMBER)), number);
    }
    return true;
}

std::string NumberedName(std::string text, int32_t number) {
    // The old number is cut off from the last "[" on, so a name copied many times does not collect
    // endings.
    if (size_t b = text.rfind('['); b != std::string::npos) text.resize(b);
    const std::string ending = FormatChecked(Msg(MSG_NAME_NUMBER), {int(number)});
    if (text.size() + ending.size() > kMaxCopiedName)
        text.resize(ending.size() >= kMaxCopiedName ? 0 : kMaxCopiedName - ending.size());
    return text + ending;
}

std::set<std::string> WorldObjectNames() {
    std::set<std::string> names;
    for (int32_t n = 0; n < kMaxObjects; ++n) {
        // A negative entry marks a number without an object.
        if (gObjectAttrTop[n] < 0) continue;
        const uint8_t* r = FindObjectRecord(uint32_t(n), NAME_KIND_OBJECT);
        if (!r || LoadU16(r, T_NAMERECORD::kLength) < kNameGroupSize - kWordSize) continue;
        const char* text = reinterpret_cast<const char*>(r + kNameGroupText);
        // Cut to 31 characters just as RenameObjects cuts its names, so that equal names also
        // compare equal.
        names.insert(std::string(text, strnlen(text, kNameGroupTextSize - 1)));
    }
    return names;
}

// New numbers into the name groups; a bracketed ending becomes the new
// number, and a name the world or a later group holds already is numbered.
void RenameObjects(Bytes& groups, const PairMap& objects) {
    // Works in two passes. The first gives each group its new number and settles bracketed names;
    // the second compares the names, which it can do only when the later ones are known.
    const std::set<std::string> world = WorldObjectNames();
    std::vector<std::string> names;
    for (size_t at = 0; at + kNameGroupSize <= groups.size(); at += kNameGroupSize) {
        const int16_t old = LoadI16(groups.data(), at + kNameGroupNumber);
        const int32_t number = objects.Find(old, -1);
        if (number < 0) {
            StoreI16(groups.data(), at + kNameGroupNumber, -1);  // a group of no copied object
            // The empty entry keeps `names` in step with the groups; the second pass skips it.
            names.emplace_back();
            continue;
        }
        StoreI16(groups.data(), at + kNameGroupNumber, int16_t(number));
        const char* text = reinterpret_cast<const char*>(groups.data() + at + kNameGroupText);
        std::string name(text, strnlen(text, kNameGroupTextSize - 1));
        if (name.find('[') != std::string::npos && name.find(']') != std::string::npos) name = NumberedName(name, number);
        names.push_back(name);
    }
    for (size_t i = 0; i < names.size(); ++i) {
        const size_t at = i * kNameGroupSize;
        const int16_t number = LoadI16(groups.data(), at + kNameGroupNumber);
        if (number < 0 || names[i].empty()) continue;
        bool clash = world.count(names[i]) != 0;
        // Looks at later groups only, so of three new objects called "Box" the first two get a
        // number and the last keeps the plain name, unless the world has a "Box" already.
        for (size_t j = i + 1; j < names.size() && !clash; ++j) clash = names[j] == names[i];
        if (clash) names[i] = NumberedName(names[i], number);
        // The whole field is cleared first, and at most 31 characters are copied, so no rest of a
        // longer old name remains and the last byte is zero.
        std::memset(groups.data() + at + kNameGroupText, 0, kNameGroupTextSize);
        std::memcpy(groups.data() + at + kNameGroupText, names[i].data(), std::min<size_t>(names[i].size(), kNameGroupTextSize - 1));
    }
}

// World image n as the image would be stored: the same words, pixels and hot
// spot; an own palette that the world image has and the clip-art image has
// not is the one the store would give it (the world palette).
bool SameImage(int32_t n, const ClipImage& image) {
    const uint8_t* slot = ImageSlotRecord(n);
    const uint8_t* data = ImageSlotData(n);
    if (!slot || !data) return false;
    const uint16_t w = LoadU16(slot, SPRTREC_WIDTH), h = LoadU16(slot, SPRTREC_HEIGHT);
    // The widths must agree with all their bits. The heights are compared without the palette
    // flag, because the palettes get their own tests below.
    if (w != image.width || (h & ~kImagePaletteFlag) != (image.height & ~kImagePaletteFlag)) return false;
    const int32_t plain = ImageDataLength(w, uint16_t(h & ~kImagePaletteFlag));
    // The size test comes first, so the comparison cannot read past the clip-art image's data.
    if (plain > int32_t(image.data.size()) || std::memcmp(data, image.data.data(), size_t(plain)) != 0) return false;
    if ((h & kImagePaletteFlag) && (image.height & kImagePaletteFlag))
        return std::memcmp(data + plain, image.data.data() + plain, kImagePaletteBytes) == 0;
    if (h & kImagePaletteFlag) return gPaletteRgb && std::memcmp(data + plain, gPaletteRgb, kImagePaletteBytes) == 0;
    // Reached when the world image has no palette of its own: they are the same only if the
    // clip-art image has none either.
    return !(image.height & kImagePaletteFlag);
}

// The clip art's images into the world (an identical one stands for a new
// one); pairs {clip-art number, world number}. False when one cannot be added.
bool MergeImages(ClipArt& c, const uint8_t* colours, PairMap& map) {
    // Remembered because adding images may change which one is current; it is put back after the
    // loop.
    const int16_t current = gCurrentImage;
    for (size_t i = 0; i < c.imageList.size(); ++i) {
        ClipImage& image = c.imageList[i];
        if (image.data.empty()) continue;
        // Pixels of an image with its own palette refer to that palette, so they are not mapped to
        // the world's colours.
        if (colours && !(image.height & kImagePaletteFlag)) {
            const size_t pixels = size_t(image.width & kImageSizeMask) * size_t(image.height & kImageSizeMask);
            // Recolouring comes before the search, so an image is compared in the form in which it
            // would be stored.
            for (size_t p = 0; p < std::min(pixels, image.data.size()); ++p) image.data[p] = colours[image.data[p]];
        }
        int32_t found = -1;
        // The slot count is asked for again each time, so images added earlier in this loop are
        // searched too, and two identical images of one clip art share a slot.
        for (int32_t n = 1; n < ImageSlotCount() && found < 0; ++n)
            if (ImageSlotUsed(n) && SameImage(n, image)) found = n;
        if (found < 0) found = AddImageData(image.width, image.height, image.data.data(), ADDIMAGE_QUIET);
        if (found < 0) return false;
        map.Add(int32_t(i + 1), found);
    }
    gCurrentImage = current;
    if (!map.values.empty()) gDirtyFlags |= CHUNKBIT_IMAGES;
    return true;
}

// A world shape stored byte for byte as the run.
bool SameShape(const Bytes& run, const uint8_t* shape) {
    if (!shape) return false;
    // The world shape's length is measured first, so equal length is established before the bytes
    // are compared.
    const int32_t length = ShapeStoredLength(shape, gShapeBlock + gShapeBlockUsed);
    return length == int32_t(run.size()) && std::memcmp(shape, run.data(), run.size()) == 0;
}

// The clip art's shapes: an identical world shape stands for one; the others
// go in as new runs. The object headers then carry world shape numbers.
void MatchShapes(ClipArt& c, const uint8_t* colours, PairMap& map) {
    IndexShapeBlock();
    // The table has one entry more than there are shapes: with 10 entries the shapes are -1 to 8,
    // and the first new one will be 9.
    const int32_t firstNew = CountIndexedShapes() - 1;
    std::vector<std::vector<uint8_t>> runs;
    std::vector<std::string> names;
    for (int32_t s = 0; s < c.shapeCount; ++s) {
        Bytes& run = c.in.shapeRuns[size_t(s)];
        if (colours) RemapShapeColours(run, colours);
        int32_t same = -1;
        for (int32_t w = 0; w < CountIndexedShapes() && same < 0; ++w) {
            // The name table goes by shape number while the shape table is shifted by one, hence w
            // - 1. Shapes whose name starts with the empty-slot name are passed over, so that no
            // new object is tied to such a slot.
            const uint8_t* name = NameTableFind(gShapeNameTable, gShapeBlock + gShapeBlockUsed, uint16_t(w - 1), NAME_KIND_SHAPE);
            if (name && LoadU16(name, T_SHAPENAME::kLength) >= T_SHAPENAME::kSize &&
                std::strncmp(reinterpret_cast<const char*>(name + T_SHAPENAME::kName), gEmptySlotName, sizeof gEmptySlotName) == 0)
                continue;
            if (w > 0 && SameShape(run, gShapeRecordTable[w])) same = w - 1;
        }
        if (same < 0) {
            // The number this run will get if the new runs are added in this order behind the
            // existing shapes. Later steps must therefore not reorder c.in.shapeRuns or add shapes
            // of their own before the insertion.
            same = firstNew + int32_t(runs.size());
            runs.push_back(run);
            names.push_back(c.in.shapeNames[size_t(s)]);
        }
        map.Add(s, same);
    }
    // From here on the vectors hold just the new shapes, while the map still covers every shape of
    // the clip art.
    c.in.shapeRuns = std::move(runs);
    c.in.shapeNames = std::move(names);
}

// How a clip art's shared functions join the world root's: `list` holds,
// per root function after the merge, the clip-art index it stands for
// (-1 for the root's own); `record` is the root's new program record.
struct FunctionMerge {
    std::vector<int16_t> list;
    Bytes record;
    int32_t oldLength = 0;  // of the root's program record, 0 when it has none
};

// False when the root's program would outgrow a record.
bool PlanSharedFunctions(const std::vector<Bytes>& functions, FunctionMerge& m) {
    m = {};
    if (functions.empty()) return true;
    uint8_t* root = GetObjectHeader(0);
    if (!root) return false;
    const uint8_t* program = GetObjectAttr(0, ATTR_PROGRAM);
    // Starts from a copy of the root's program, or from an empty one of 5 bytes. The world itself
    // is not changed until ApplySharedFunctions.
    if (program) {
        m.oldLength = LoadU16(program, ATTRHEAD_LENGTH);
        m.record.assign(program, program + m.oldLength);
    } else {
        m.record.assign(size_t(kEmptyProgramSize), 0);
        StoreI16(m.record.data(), ATTRHEAD_TYPE, ATTR_PROGRAM);
    }
    int32_t runEnd = kProgramCodeAt;
    const std::vector<Bytes> own = FunctionEntries(m.record.data(), int32_t(m.record.size()), &runEnd);
    // The root's declarations do not fit its record, so there is no reliable place for new
    // entries.
    if (runEnd < kProgramCodeAt) return false;
    m.list.assign(own.size(), -1);
    Bytes added;
    // Example: the root has A and B, the clip art B and C. The list starts as -1, -1; B is found
    // and gives -1, 0; C is new and gives -1, 0, 1, and the record then holds A, B, C.
    for (size_t j = 0; j < functions.size(); ++j) {
        const auto same = std::find(own.begin(), own.end(), functions[j]);
        // Each root function can stand for one clip-art function, since it has one place in the
        // list. A second identical one is added as new.
        if (same != own.end() && m.list[size_t(same - own.begin())] < 0) {
            m.list[size_t(same - own.begin())] = int16_t(j);
            continue;
        }
        added.insert(added.end(), functions[j].begin(), functions[j].end());
        m.list.push_back(int16_t(j));
    }
    // The new functions go behind the root's own, so the indices the world's programs already use
    // keep their meaning.
    m.record.insert(m.record.begin() + runEnd, added.begin(), added.end());
    // With no old record the growth is the whole new one. Record and root object must both stay
    // within 65535 bytes, and the list within the table size of the renumbering.
    const int32_t growth = int32_t(m.record.size()) - m.oldLength;
    if (int32_t(m.record.size()) > kMaxRecordLength || LoadU16(root, OBJ_RUN_LENGTH) + growth > kMaxRecordLength ||
        m.list.size() > size_t(kProgramSoundListSize))
        return false;
    StoreU16(m.record.data(), ATTRHEAD_LENGTH, uint16_t(m.record.size()));
    return true;
}

// The root's program record replaced by the planned one (put behind its
// header when it had none).
bool ApplySharedFunctions(const FunctionMerge& m) {
    // An unchanged length means that every function was found in the root already, so nothing has
    // to be written.
    if (m.list.empty() || int32_t(m.record.size()) == m.oldLength) return true;
    uint8_t* root = GetObjectHeader(0);
    if (!root) return false;
    // Without an old record this is the place right behind the root's header, and replacing 0
    // bytes there amounts to an insertion.
    uint8_t* at = m.oldLength ? GetObjectAttr(0, ATTR_PROGRAM) : root + LoadU16(root, ATTRHEAD_LENGTH);
    // Cleared first so that the test below sees a failure of this call and not an older one.
    gOutOfMemoryFlag = 0;
    PutAttributeRecord(at, m.oldLength, m.record.data(), int32_t(m.record.size()), kRecordUnsaved);
    return !gOutOfMemoryFlag;
}

// Merges the clip art's dialogues (their images mapped first) into the
// world's; the {old name, new name} texts of the merged ones in `renames`,
// pointers to them in `pairs`.
void MergeResources(ClipArt& c, const PairMap& images, std::vector<char>& renames, std::vector<const char*>& pairs) {
    if (c.resources.empty()) return;
    uint8_t* block = c.resources.data();
    const uint8_t* end = block + c.resources.size();
    if (!images.values.empty())
        for (uint8_t* q = block + DIALRES_FIRST_BLOCK; q;)
            q = RenumberItemValues(q, end, images.values.data(), images.Count(), RENUMBER_TEXTURES_USED);
    // Given its full size once, because `pairs` points into it: the caller must keep it alive and
    // must not resize it until the names have been replaced in the programs.
    renames.assign(size_t(kRenameRoom), 0);
    const int32_t texts = ResourceEditorMergeBlock(block, int32_t(c.resources.size()), renames.data(), kRenameRoom);
    // The merge returns the number of texts, two for each renamed dialogue. They lie one behind
    // the other, each with its closing zero.
    for (int32_t i = 0, at = 0; i < texts; ++i) {
        pairs.push_back(renames.data() + at);
        at += int32_t(std::strlen(renames.data() + at)) + 1;
    }
}

void Report(const char* source, const std::string& why, int32_t flags) {
    // A quiet load, as the script import uses, shows no message; the caller still gets the reason
    // through `why`.
    if (flags & CLIPLOAD_QUIET) return;
    if (std::strcmp(source, kClipboardFileName) == 0) {
        AlertBox(kClipboardDamaged, ALERT_ERROR, ALERT_BUTTONS_OK);
        return;
    }
    const std::string text = FormatChecked(Msg(MSG_CLIP_ART_DAMAGED), {source, why.c_str()});
    AlertBox(text.c_str(), ALERT_ERROR, ALERT_BUTTONS_OK);
}

// A new top object with an initial position starts where it now stands.
void StartWhereItStands(const std::vector<int16_t>& top) {
    for (int16_t n : top) {
        uint8_t* h = GetObjectHeader(uint32_t(n));
        uint8_t* r = GetObjectAttr(uint32_t(n), ATTR_INITIAL_POSITION);
        // The three coordinates need 16 bytes, 4 of head and 12 of data. Objects without the
        // record, or with a shorter one, are left alone.
        if (!h || !r || LoadU16(r, ATTRHEAD_LENGTH) < kInitialPositionXyz + 3 * 4) continue;
        for (int i = 0; i < 3; ++i) StoreI32(r, size_t(kInitialPositionXyz + 4 * i), LoadI32(h, size_t(OBJ_POSITION + 4 * i)));
    }
}

bool EditRefused() { return ChunkEditingRefused("WRLD"); }

}  // namespace

// ---- the colour map ------------------------------------------------------------------------------------

void BuildClipArtColourMap(const uint8_t* rgb, const uint8_t* info, uint8_t map[256]) {
    // Every colour starts as itself, and that stays the result when the world has no palette.
    for (int32_t c = 0; c < kColours; ++c) map[c] = uint8_t(c);
    if (!gPaletteRgb || !gPaletteColourInfo) return;
    // The sum of the squared differences of red, green and blue and of information bytes 4 to 7.
    // Colours that differ by 3 in red and 4 in green and are otherwise alike are 9 + 16 = 25
    // apart.
    auto distance = [&](int32_t c, int32_t k) {
        const uint8_t* ci = info + kColourInfoEntry * c;
        const uint8_t* wi = gPaletteColourInfo + kColourInfoEntry * k;
        const uint8_t* cr = rgb + 3 * ci[kColourInfoRgbIndex];
        const uint8_t* wr = gPaletteRgb + 3 * wi[kColourInfoRgbIndex];
        int64_t sum = 0;
        for (int i = 0; i < 3; ++i) sum += int64_t(cr[i] - wr[i]) * (cr[i] - wr[i]);
        for (int i = kColourInfoCompared; i < kColourInfoEntry; ++i) sum += int64_t(ci[i] - wi[i]) * (ci[i] - wi[i]);
        return sum;
    };
    for (int32_t c = kFixedColours; c < kColours; ++c) {
        // Candidates start at 16 too, so no other colour is mapped onto one of the fixed ones.
        int32_t best = kFixedColours;
        int64_t bestSum = distance(c, best);
        for (int32_t k = kFixedColours + 1; k < kColours; ++k) {
            const int64_t sum = distance(c, k);
            // On a tie the colour's own number wins, otherwise the lowest. Two identical palettes
            // therefore give a map that changes nothing, even when they hold the same colour
            // twice.
            if (sum < bestSum || (sum == bestSum && k == c)) best = k, bestSum = sum;
        }
        map[c] = uint8_t(best);
    }
}

// ---- saving ------------------------------------------------------------------------------------------

int32_t SaveClipArtToClipboard(int16_t object) {
    std::vector<Member> members;
    // Building the members raises modified bits, but copying does not change the world, so the
    // bits are restored on every way out.
    const uint32_t dirty = gDirtyFlags;
    DoWaitCursor(1);
    const bool ok = BuildMembers(object, false, members);
    if (ok) {
        // The clipboard is emptied only after all members have been built, so a failed build
        // leaves its earlier contents in place.
        ClearClipboard();
        for (Member& m : members)
            if (ClipboardPutChunk(m.bytes.data(), int32_t(m.bytes.size()), m.id) < 0) {
                // An incomplete set could not be pasted, so what has been written so far is
                // removed again.
                ClearClipboard();
                DoWaitCursor(0);
                gDirtyFlags = dirty;
                return -1;
            }
    }
    DoWaitCursor(0);
    gDirtyFlags = dirty;
    return ok ? 0 : -1;
}

int32_t SaveClipArtFile(int16_t object, const char* path, std::string* why) {
    if (!path || !*path) return -1;
    // Comes before the members are built, so a cancelled save costs nothing and leaves no file
    // behind.
    if (!PrepareClipArtThumbnail(path)) return kClipArtSaveCancelled;
    std::vector<Member> members;
    const uint32_t dirty = gDirtyFlags;
    if (!BuildMembers(object, true, members)) {
        gDirtyFlags = dirty;
        if (why) *why = Msg(MSG_OUT_OF_MEMORY);
        return -1;
    }
    const std::string target = path;
    // The temporary file is made in the target's own folder so that the final rename stays on one
    // volume and does not have to copy.
    const std::string folder = FolderOf(target);
    const std::string temp =
        folder + FormatChecked(Msg(MSG_CLIP_ART_TEMP_NAME), {int(uint32_t(RandomNext(0)) & kTempNameMask)});
    const std::string hostTemp = HostPath(temp);
    std::remove(hostTemp.c_str());
    // The thumbnail is written to the temporary file first and the members follow into the same
    // file. Until all of them are in, a failure removes this file and leaves the target as it was.
    if (!WriteClipArtThumbnail(temp)) {
        std::remove(hostTemp.c_str());
        gDirtyFlags = dirty;
        if (why) *why = gFileErrorText;
        return -1;
    }
    for (Member& m : members) {
        const std::string member = temp + "\\" + MemberName(m.message);
        if (SaveChunkFile(member.c_str(), m.bytes.data(), int32_t(m.bytes.size()), m.id, 0) < 0) {
            std::remove(hostTemp.c_str());
            gDirtyFlags = dirty;
            if (why) *why = gFileErrorText;
            return -1;
        }
    }
    // The new file takes the target's place; the earlier ones move down.
    const std::string host = HostPath(target);
    const std::string first = WithLastChar(host, kFirstBackup), second = WithLastChar(host, kSecondBackup);
    // The oldest backup goes first to free its name, since on Windows a rename onto an existing
    // file fails. Then LAMP.VC1 becomes LAMP.VC2 and LAMP.VCA becomes LAMP.VC1.
    std::remove(second.c_str());
    std::rename(first.c_str(), second.c_str());
    // An empty target is not worth a backup and would push out a useful one, so it is removed.
    if (GetFileLength(target.c_str()) > 0) std::rename(host.c_str(), first.c_str());
    else std::remove(host.c_str());
    const bool ok = std::rename(hostTemp.c_str(), host.c_str()) == 0;
    std::remove(WithLastChar(hostTemp, kFirstBackup).c_str());
    std::remove(WithLastChar(hostTemp, kSecondBackup).c_str());
    gDirtyFlags = dirty;
    if (!ok && why) *why = "the file could not be written";
    return ok ? 0 : -1;
}

// ---- loading -----------------------------------------------------------------------------------------

int32_t LoadClipArt(const char* source, int32_t flags, std::string* why) {
    std::string reason;
    if (!source || !gWorldBlock || !gShapeBlock) return -1;
    ClipArt c;
    // No part of the world has been changed when this fails, so there is nothing to take back.
    if (!ReadClipArt(source, c, &reason)) {
        Report(source, reason, flags);
        if (why) *why = reason;
        return -1;
    }
    // Sounds: read whole before the world changes.
    T_PICKENTRY* soundList = nullptr;
    std::vector<int32_t> soundNumbers;
    {
        bool bad = false;
        const Bytes sounds = ReadMember(source, MSG_CLIP_ART_SOUNDS_MEMBER, "SOUN", &bad);
        if (bad) reason = "its sounds cannot be read";
        if (!bad && !sounds.empty()) {
            const std::string path = MemberPath(source, MSG_CLIP_ART_SOUNDS_MEMBER);
            soundList = ReadSoundFile(path.c_str(), 0, true);
            if (!soundList) bad = true, reason = "its sounds are damaged";
            // The sounds' own numbers are noted now, because adding the sounds replaces the values
            // in the list with world numbers; both are needed for the pairs.
            for (T_PICKENTRY* e = soundList; e && e->text; ++e) soundNumbers.push_back(e->value);
        }
        if (bad) {
            Report(source, reason, flags);
            if (why) *why = reason;
            return -1;
        }
    }
    // The common way out for later failures: it also frees the sound list. The list pointer is set
    // to null once the list has been used, so it is not freed twice.
    auto refuse = [&](const char* text) {
        if (soundList) FreeMemory(soundList);
        reason = text;
        if (!(flags & CLIPLOAD_QUIET)) AlertBox(text, ALERT_ERROR, ALERT_BUTTONS_OK);
        if (why) *why = reason;
        return -1;
    };
    PairMap objects;
    if (CountFreeObjectNumbers() < int32_t(c.objects.size()) + 1 || !NewNumbers(c, objects))
        return refuse(Msg(MSG_NO_FREE_OBJECT_NUMBER));

    // Room for every image and shape, before anything changes.
    int32_t newImages = 0;
    // Counts as if no image or shape had a match in the world, which is the most room that can be
    // needed.
    for (const ClipImage& image : c.imageList) newImages += image.data.empty() ? 0 : 1;
    IndexShapeBlock();
    // The last shape number the insertion could give: with 10 table entries and 4 shapes the new
    // numbers are 9 to 12, and 10 - 1 + 4 - 1 is 12.
    if (ImageSlotCount() + newImages > kMaxImageSlots || CountIndexedShapes() - 1 + c.shapeCount - 1 > kMaxShapeNumber)
        return refuse(Msg(MSG_OUT_OF_MEMORY));

    FunctionMerge functions;
    // Planned here and applied later, so a root program that would grow too long is refused while
    // the world is still unchanged.
    if (!PlanSharedFunctions(c.functions, functions)) return refuse(Msg(MSG_OUT_OF_MEMORY));

    uint8_t colours[kColours];
    // Without a palette in the clip art there is nothing to compare with, so the colours stay as
    // they are even if remapping was asked for.
    const bool remap = (flags & CLIPLOAD_REMAP) && !c.palette.empty();
    if (remap) BuildClipArtColourMap(c.palette.data() + PALT_RGB, c.palette.data() + PALT_INFO, colours);

    // From here on the world changes.
    DoWaitCursor(1);
    PairMap images, shapes, sounds;
    if (!MergeImages(c, remap ? colours : nullptr, images)) {
        DoWaitCursor(0);
        return refuse(Msg(MSG_OUT_OF_MEMORY));
    }
    // Texture lists inside the shapes name the world's images before shapes are compared.
    if (!images.values.empty())
        for (Bytes& run : c.in.shapeRuns) {
            // The renumbering expects a whole chunk, so the run gets an empty header in front and
            // an end word behind. Image numbers are replaced in place, so the run keeps its length
            // and can be copied back.
            Bytes framed(size_t(kChunkHeaderSize), 0);
            framed.insert(framed.end(), run.begin(), run.end());
            framed.push_back(0xFF), framed.push_back(0xFF);
            RenumberImagesInShapeChunk(framed, images);
            std::copy(framed.begin() + kChunkHeaderSize, framed.begin() + kChunkHeaderSize + ptrdiff_t(run.size()), run.begin());
        }
    // Comes after the image numbers, because a shape is compared byte for byte: with clip-art
    // image numbers still inside, an identical world shape would not be recognised.
    MatchShapes(c, remap ? colours : nullptr, shapes);
    if (soundList) {
        if (AddSoundsToWorld(soundList) != 0) {
            DoWaitCursor(0);
            return refuse(Msg(MSG_OUT_OF_MEMORY));
        }
        size_t i = 0;
        // The list keeps its order when the sounds are added, so the i-th noted number belongs to
        // the i-th entry.
        for (T_PICKENTRY* e = soundList; e->text; ++e, ++i) sounds.Add(soundNumbers[i], e->value);
        FreeMemory(soundList);
        soundList = nullptr;
    }
    if (!ApplySharedFunctions(functions)) {
        DoWaitCursor(0);
        return refuse(Msg(MSG_OUT_OF_MEMORY));
    }
    std::vector<char> renames;
    std::vector<const char*> dialogueNames;
    MergeResources(c, images, renames, dialogueNames);

    // The references of the objects, renumbered in the member before it goes in.
    {
        // Lives only to the end of this block: the insertion below needs the real world block
        // back.
        ChunkAsWorld as(c.framed);
        uint8_t* first = c.framed.data() + kChunkHeaderSize + kClipRootLength;
        const int32_t depth = 1;  // the top-level objects and their siblings
        const uint8_t report = gReportMissingReferences;
        gReportMissingReferences = 0;
        RenumberSubtreeReferences(first, depth, objects.values.data(), objects.Count(), RENUMBER_OBJECTS);
        gReportMissingReferences = report;
        // Like the list used when saving, this one gives the old index at the position of the new
        // one; -1 stands for functions that the clip art does not call.
        if (!functions.list.empty())
            RenumberSubtreeReferences(first, depth, functions.list.data(), int16_t(functions.list.size()), RENUMBER_PROGRAM_SOUNDS);
        if (!dialogueNames.empty())
            RenumberSubtreeReferences(first, depth, dialogueNames.data(), int16_t(dialogueNames.size()), RENUMBER_PROGRAM_NAMES);
        PairMap shapeMap = shapes;
        // The clip art's shapes start at 0, so the pair for objects without a shape has to be
        // added here.
        shapeMap.Add(-1, -1);
        RenumberSubtreeReferences(first, depth, shapeMap.values.data(), shapeMap.Count(), RENUMBER_SHAPES);
        if (!images.values.empty())
            RenumberSubtreeReferences(first, depth, images.values.data(), images.Count(), RENUMBER_TEXTURES_USED);
        if (!sounds.values.empty())
            RenumberSubtreeReferences(first, depth, sounds.values.data(), sounds.Count(), RENUMBER_SOUNDS_USED);
        if (remap) RenumberSubtreeReferences(first, depth, colours, kColours, RENUMBER_COLOURS);
    }
    c.list.assign(c.framed.begin() + kChunkHeaderSize, c.framed.begin() + kChunkHeaderSize + ptrdiff_t(c.list.size()));
    RenameObjects(c.in.objectNames, objects);
    c.in.objects = c.list.data();
    c.in.bytes = int32_t(c.list.size());
    c.in.rootLength = kClipRootLength;
    // Tells the insertion that the object headers already carry the world's shape numbers, as
    // MatchShapes worked them out.
    c.in.worldShapeNumbers = true;

    std::vector<int16_t> top;
    const int32_t r = InsertObjectList(c.in, &top);
    DoWaitCursor(0);
    if (r != 0 || top.empty()) {
        reason = Msg(MSG_OUT_OF_MEMORY);
        if (why) *why = reason;
        return -1;
    }
    // An insertion cannot be undone: the merged shapes, images and sounds
    // are not in the journal.
    ResetUndoJournal();
    gDirtyFlags |= CHUNKBIT_WORLD | CHUNKBIT_SHAPES;
    // SettleAtThePastePoint also makes the first object current, so both branches end with the
    // same selection.
    if (flags & CLIPLOAD_SETTLE) SettleAtThePastePoint(top);
    else SetCurrentObject(top.front());
    // With CLIPLOAD_SETTLE the objects have just been moved, so their positions are read after
    // that step and not before it.
    StartWhereItStands(top);
    return top.front();
}

// ---- the script built-ins ------------------------------------------------------------------------------

int32_t ScriptExportClipArt(int16_t n, const char* path) {
    // Number 0 is the world's root and is refused, as are negative numbers and numbers without an
    // object.
    if (n <= 0 || !GetObjectHeader(uint32_t(n)) || !path || !*path) return -1;
    return SaveClipArtFile(n, path, nullptr);
}

int32_t ScriptImportClipArt(const char* path, int32_t remap) {
    if (!path || !*path) return 0;
    const int32_t top = LoadClipArt(path, CLIPLOAD_QUIET | (remap ? CLIPLOAD_REMAP : 0), nullptr);
    // Failure is reported to the program as 0, not as the -1 used inside the editor.
    return top > 0 ? top : 0;
}

// ---- the clipboard and the Warehouse ---------------------------------------------------------------

// After an insertion from the Warehouse or the clipboard: the drag-and-drop
// hint (once per user), the new object's properties in their after-drop
// form, then, when the single-shot options ask for it (bit 1; for a paste
// bit 2), one run of the new programs, whose object stays current.
void FinishInsertion(int16_t top, bool paste) {
    constexpr uint32_t kSingleShotAfterInsertion = 0x2, kSingleShotAfterPaste = 0x4;
    ShowDragDropHint();
    ShowObjectProperties(top, 1);
    // Each kind of insertion has its own bit: options of 0x4 run the programs after a paste but
    // not after an insertion from the Warehouse.
    if (uint32_t(KplSingleShotOptions()) & (paste ? kSingleShotAfterPaste : kSingleShotAfterInsertion)) {
        SetCurrentObject(RunObjectProgramsOnce(top, 0));
        RedrawWorldView();
    }
}

int32_t PasteClipboardObjects() {
    // Without a world chunk there are no objects to paste; this returns -1 without a message and
    // leaves that to the caller.
    if (GetClipboardSize() <= 0 || ClipboardChunkSize("WRLD") <= 0) return -1;
    const int32_t top = LoadClipArt(kClipboardFileName, CLIPLOAD_SETTLE, nullptr);
    if (top > 0) FinishInsertion(int16_t(top), true);
    return top > 0 ? 0 : -1;
}

void SettleAtThePastePoint(const std::vector<int16_t>& top) {
    // Each new subtree settles from the paste point.
    const int32_t pasteX = LoadI16(gCurrentView, VIEWREC_CENTRE_X);
    // Half the half-height below the centre, in view coordinates: a centre of 100 and a
    // half-height of 80 give 140.
    const int32_t pasteY = LoadI16(gCurrentView, VIEWREC_CENTRE_Y) + LoadI16(gCurrentView, VIEWREC_HALF_HEIGHT) / 2;
    for (int16_t number : top) {
        // The point and the mode are set afresh for each subtree, so every one starts from the
        // same place whatever settling the one before did to them.
        gPastePointX = pasteX;
        gPastePointY = pasteY;
        gPlacementMode = 1;
        if (uint8_t* h = GetObjectHeader(uint32_t(number))) SettleInsertedObject(h);
        gPlacementMode = 0;
    }
    if (!top.empty()) SetCurrentObject(top.front());
    RedrawWorldView();
}

namespace {

// A shape item of the Warehouse: an object for that shape, placed from the
// paste point; -1 when the item is no shape item.
int32_t InsertShapeItem(const char* item, int32_t placement, int32_t x, int32_t y, bool* wasShape) {
    int shape = -1;
    // The second scan tries to read one more character: ":Shape in RAM 7" yields just the number
    // and is a shape item, while ":Shape in RAM 7.VCA" yields both and is treated as a file name.
    char tail = 0;
    *wasShape = std::sscanf(item, kShapeItemFormat, &shape) == 1 && std::sscanf(item, ":Shape in RAM %d%c", &shape, &tail) == 1;
    if (!*wasShape) return -1;
    IndexShapeBlock();
    // `*wasShape` stays true for a number that does not exist, so the caller returns -1 and does
    // not go on to look for a file of that name.
    if (shape < 0 || shape + 1 >= CountIndexedShapes()) return -1;
    const int16_t noTypes[] = {-1};
    const int16_t n = CreateObjectForShape(int16_t(shape), noTypes, 1);
    uint8_t* h = n > 0 ? GetObjectHeader(uint32_t(n)) : nullptr;
    if (!h) return -1;
    gPastePointX = x;
    gPastePointY = y;
    gPlacementMode = int16_t(placement);
    SettleInsertedObject(h);
    gPlacementMode = 0;
    SetCurrentObject(n);
    RedrawWorldView();
    return n;
}

int32_t InsertItemAt(const char* item, int32_t x, int32_t y) {
    if (!item || !*item || EditRefused()) return -1;
    bool shapeItem = false;
    // Shape items are tried first; if the item was one, its result is final, failure included.
    const int32_t n = InsertShapeItem(item, 1, x, y, &shapeItem);
    if (shapeItem) return n;
    DoWaitCursor(1);
    gPastePointX = x;
    gPastePointY = y;
    // Loaded without CLIPLOAD_SETTLE, because that would settle at the view's own paste point and
    // not at the given x and y. Colours are remapped here without asking.
    const int32_t top = LoadClipArt(item, CLIPLOAD_REMAP, nullptr);
    if (top > 0) {
        if (uint8_t* h = GetObjectHeader(uint32_t(top))) {
            // Set again after the load, so that the settling starts from the requested point even
            // if the insertion changed it.
            gPastePointX = x;
            gPastePointY = y;
            gPlacementMode = 1;
            SettleInsertedObject(h);
            gPlacementMode = 0;
        }
        SetCurrentObject(int16_t(top));
        RedrawWorldView();
        FinishInsertion(int16_t(top), false);
    }
    DoWaitCursor(0);
    return top;
}

}  // namespace

// Uses the same point of the view as a paste; DropWarehouseItem passes on the point it was given.
int32_t InsertWarehouseItem(const char* item) {
    const int32_t x = LoadI16(gCurrentView, VIEWREC_CENTRE_X);
    const int32_t y = LoadI16(gCurrentView, VIEWREC_CENTRE_Y) + LoadI16(gCurrentView, VIEWREC_HALF_HEIGHT) / 2;
    return InsertItemAt(item, x, y);
}

int32_t DropWarehouseItem(const char* item, int32_t x, int32_t y) { return InsertItemAt(item, x, y); }

// ---- Tidy World ----------------------------------------------------------------------------------------

void TidyWorld(int32_t sounds, int32_t textures, int32_t shapes) {
    // All four chunk types are asked about before anything is deleted, so a refusal cannot leave
    // the world half tidied.
    for (const char* id : {"WRLD", "SHAP", "SPRT", "SOUN"})
        if (ChunkEditingRefused(id)) return;
    uint8_t* root = GetObjectHeader(0);
    if (root) {
        IndexShapeBlock();
        std::vector<uint8_t*> objects;
        ListSubtree(root, objects);
        if (textures && gImageBlock) {
            const std::vector<int32_t> used = UsedImages(objects);
            // Starts at 1 because slot 0 holds no image.
            for (int32_t i = 1; i < gImageCount; ++i)
                if (std::find(used.begin(), used.end(), i) == used.end() && ImageSlotUsed(i)) DeleteImageSlot(i);
        }
        if (shapes) {
            const std::vector<int32_t> used = UsedShapes(objects);
            for (int32_t i = 0; i < CountShapeSlots(); ++i)
                if (std::find(used.begin(), used.end(), i) == used.end()) ClearShapeSlot(i);
        }
        if (sounds) {
            const std::vector<int32_t> used = UsedSounds(objects);
            for (int32_t i = 0; i < CountSounds(); ++i)
                if (std::find(used.begin(), used.end(), i) == used.end()) DeleteSoundSlot(i + 1);
        }
    }
    // Deleted resources are not kept in the journal, so older steps that may depend on them are
    // dropped as well.
    ResetUndoJournal();
}

// ---- commands ------------------------------------------------------------------------------------------

namespace {

bool HaveCurrentObject() {
    if (gCurrentObject >= 0 && GetObjectHeader(uint32_t(gCurrentObject))) return true;
    AlertBox(Msg(MSG_NO_CURRENT_OBJECT), ALERT_ERROR, ALERT_BUTTONS_OK);
    return false;
}

// The folder the clip-art dialogs remember lasts the run of the engine: the
// next run starts again in the user's own clip-art folder.
void ForgetClipArtFolder() {
    gClipArtFolder.clear();
}

// Where the clip-art file dialogs start (each is asked here before it
// remembers the folder of its file).
std::string StartFolder() {
    // Registered here, at the first use of the folder, so that the clearing at exit is arranged
    // before anything is remembered.
    RegisterExitRoutineOnce(ForgetClipArtFolder);
    if (gClipArtFolder.empty()) {
        gClipArtFolder = UserClipArtFolder();
        // When the user's folder lies inside a world file treated as a folder, the folder around
        // that file is used: "C:\W\A.KMX\B\" is cut to "C:\W\A" and then gives "C:\W\".
        for (const char* sep : {".KMX\\", ".YVJ\\", ".kmx\\", ".yvj\\"})
            if (size_t at = gClipArtFolder.find(sep); at != std::string::npos) gClipArtFolder = FolderOf(gClipArtFolder.substr(0, at));
    }
    return gClipArtFolder;
}

bool CopySelection() {
    // Copying goes by the snapshot object, not by gCurrentObject; the root, number 0, cannot be
    // copied.
    if (gSnapshotObject <= 0 || !GetObjectHeader(uint32_t(gSnapshotObject))) {
        AlertBox(Msg(MSG_NO_CURRENT_OBJECT), ALERT_ERROR, ALERT_BUTTONS_OK);
        return false;
    }
    SetCurrentObject(gSnapshotObject);
    if (SaveClipArtToClipboard(gSnapshotObject) != 0) {
        AlertBox(Msg(MSG_OUT_OF_MEMORY), ALERT_ERROR, ALERT_BUTTONS_OK);
        return false;
    }
    return true;
}

}  // namespace

void WorldCmd_SaveClipArt() {
    if (!HaveCurrentObject()) return;
    const std::string folder = StartFolder();
    const char* chosen = SelectFile(folder.c_str(), Msg(MSG_CLIP_ART_DEFAULT_NAME), Msg(MSG_CLIP_ART_SAVE_TITLE), kClipArtFileTypes);
    if (!chosen || !*chosen) return;
    std::string path = chosen;
    if (path.find('.') == std::string::npos) path += std::string(".") + kClipArtExtension;
    // Remembered before the replace question, so the next dialog opens there even if the user
    // declines.
    gClipArtFolder = FolderOf(path);
    if (GetFileLength(path.c_str()) > 0 &&
        AlertBox(FormatChecked(Msg(MSG_FMT_REPLACE_FILE), {path.c_str()}).c_str(), ALERT_WARNING, ALERT_BUTTONS_OK_CANCEL) !=
            RESULT_OK)
        return;
    std::string why;
    // Raised around this one call, so a save started by a program through ScriptExportClipArt runs
    // without it.
    gClipArtThumbnailAsk = 1;
    const int32_t saved = SaveClipArtFile(gCurrentObject, path.c_str(), &why);
    gClipArtThumbnailAsk = 0;
    if (saved < 0)
        AlertBox(FormatChecked(Msg(MSG_CLIP_ART_NOT_SAVED), {path.c_str(), why.c_str()}).c_str(), ALERT_ERROR, ALERT_BUTTONS_OK);
    RedrawWorldView();
}

// Unlike FinishInsertion it shows neither the drag-and-drop hint nor the object's properties; it
// just runs the programs once if the options ask for it.
void RunLoadedClipArtOnce(int16_t top) {
    constexpr uint32_t kSingleShotAfterClipArt = 0x2;
    if (uint32_t(KplSingleShotOptions()) & kSingleShotAfterClipArt) RunObjectProgramsOnce(top, 0);
    RedrawWorldView();
}

void WorldCmd_LoadClipArt() {
    const std::string folder = StartFolder();
    const char* chosen = SelectFile(folder.c_str(), Msg(MSG_CLIP_ART_DEFAULT_NAME), Msg(MSG_CLIP_ART_LOAD_TITLE), kClipArtFileTypes);
    if (!chosen || !*chosen) return;
    const std::string path = chosen;
    gClipArtFolder = FolderOf(path);
    // A file without objects is refused before the colour question.
    const std::string objects = MemberPath(path.c_str(), MSG_CLIP_ART_WORLD_MEMBER);
    // A size of no more than the header means that the member is missing or has nothing in it.
    if (GetChunkFileSize(objects.c_str(), "WRLD", 0) <= kChunkHeaderSize) {
        Report(path.c_str(), "it holds no objects", 0);
        return;
    }
    // Three answers are possible: OK remaps the colours, Cancel loads nothing, and the remaining
    // one loads the clip art with its colour numbers unchanged.
    const uint32_t answer = AlertBox(Msg(MSG_CLIP_ART_REMAP_QUESTION), ALERT_WARNING, ALERT_BUTTONS_REMAP_LEAVE_CANCEL);
    if (answer == RESULT_CANCEL) return;
    const int32_t top = LoadClipArt(path.c_str(), (answer == RESULT_OK ? CLIPLOAD_REMAP : 0) | CLIPLOAD_SETTLE, nullptr);
    if (top > 0) RunLoadedClipArtOnce(int16_t(top));
}

void WorldCmd_CopyObject() { CopySelection(); }

void WorldCmd_CutObject() {
    // The object is deleted only after it has been copied successfully, so a failed copy cannot
    // lose it.
    if (!CopySelection()) return;
    const uint32_t code = gLastCommandCode;
    // The delete command learns from the command code that it is to run without a confirmation;
    // the code is put back afterwards so that later readers see the cut command.
    gLastCommandCode = WORLDCMD_DELETE_UNCONFIRMED;
    WorldCmd_Delete();
    gLastCommandCode = code;
}

void WorldCmd_PasteObject() {
    if (GetClipboardSize() <= 0) {
        AlertBox(kClipboardEmpty, ALERT_ERROR, ALERT_BUTTONS_OK);
        return;
    }
    PasteClipboardObjects();
}

void WorldCmd_ClearSelection() {
    gCurrentObject = -1;
    SetCurrentObject(-1);
    RedrawWorldView();
}

void WorldCmd_TidyWorld() {
    int32_t sounds = 0, textures = 0, shapes = 0;
    // A result of 0 means that the dialog was left without confirming, and nothing is deleted.
    if (RunTidyWorldDialog(&sounds, &textures, &shapes) == 0) return;
    TidyWorld(sounds, textures, shapes);
    RedrawWorldView();
}
