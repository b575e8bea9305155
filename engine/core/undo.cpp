#include "engine/core/undo.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/config.h"
#include "engine/core/device_library.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/fixed_math.h"
#include "engine/core/hierarchy.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/number_text.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"
#include "engine/core_upcalls.h"
#include "engine/media_editor_services.h"
#include "engine/shape/shape_index.h"
#include "engine/shape_editor_services.h"
#include "engine/shell_services.h"
#include "engine/world_editor_services.h"

namespace {

// The world header word holding the offset of the record list, and the shape
// and sound chunk words that move with their blocks.
constexpr int32_t kWorldRecordListOffset = CHUNK_TABLE_OFFSET;
constexpr int32_t kSoundChunkWord = CHUNK_TABLE_OFFSET;
// The six horizon colour bytes of the root's attribute 1.
constexpr int32_t kHorizonColours = 4;
constexpr int32_t kLayoutCommit = 0x4D00A017;

std::string sResultText;
uint8_t* sRedoEnd;  // one past the redo buffer's last byte

// The steps Undo took back and Redo has not given again, each the inverse
// step in an engine block of its own, oldest first. gRedoBuffer, gRedoTop and
// sRedoEnd show the newest; the ones under it come back in turn as each is
// redone.
struct RedoStep {
    uint8_t* buffer;
    uint8_t* top;
    uint8_t* end;
};
std::vector<RedoStep> sRedoSteps;

// Addresses recorded by kind-112 records: the record's offset field holds the
// address's number here, since an address does not fit the 32-bit field.
std::vector<uint8_t*> sRecordedAddresses;

int32_t AddressNumber(const uint8_t* p) {
    auto it = std::find(sRecordedAddresses.begin(), sRecordedAddresses.end(), p);
    if (it != sRecordedAddresses.end()) return int32_t(it - sRecordedAddresses.begin());
    sRecordedAddresses.push_back(const_cast<uint8_t*>(p));
    return int32_t(sRecordedAddresses.size() - 1);
}

bool HasJournal() { return gUndoBuffer != nullptr && gUndoBufferSize >= 2 && gUndoJournalTop != nullptr; }
uint8_t* JournalEnd() { return gUndoBuffer + gUndoBufferSize - 1; }  // the end mark

// The journal's shape, which every change keeps: its top lies inside the
// buffer and the buffer's last byte holds the end mark.
[[maybe_unused]] bool JournalIntact() {
    return !HasJournal() ||
           (gUndoJournalTop >= gUndoBuffer && gUndoJournalTop <= JournalEnd() && *JournalEnd() == UNDO_GROUP_END);
}

bool IsRecord(uint8_t group) { return int8_t(group) > 0; }

// A record header read from the bytes at p, or false when it does not fit
// between p and `limit` with its data.
struct Record {
    uint8_t* at;
    uint8_t group;
    uint8_t kind;
    int32_t length;
    int32_t aux;
    int32_t offset;
    uint8_t* data() const { return at + UNDOREC_HEADER_SIZE; }
    int32_t size() const { return UNDOREC_HEADER_SIZE + length; }
};

bool ReadRecord(uint8_t* p, const uint8_t* limit, Record* r) {
    if (p == nullptr || limit - p < UNDOREC_HEADER_SIZE) return false;
    r->at = p;
    r->group = LoadU8(p, UNDOREC_GROUP);
    r->kind = LoadU8(p, UNDOREC_KIND);
    r->length = LoadI32(p, UNDOREC_LENGTH);
    r->aux = LoadI32(p, UNDOREC_AUX);
    r->offset = LoadI32(p, UNDOREC_OFFSET);
    if (!IsRecord(r->group) || r->length < 0 || r->aux < 0) return false;
    return r->length <= limit - p - UNDOREC_HEADER_SIZE;
}

void WriteHeader(uint8_t* p, uint8_t group, uint8_t kind, int32_t length, int32_t aux, int32_t offset) {
    StoreU8(p, UNDOREC_GROUP, group);
    StoreU8(p, UNDOREC_KIND, kind);
    StoreI32(p, UNDOREC_LENGTH, length);
    StoreI32(p, UNDOREC_AUX, aux);
    StoreI32(p, UNDOREC_OFFSET, offset);
}

bool Recording() { return gUndoSuspendCount == 0 && gUndoFlags == 0; }

// The separators of the journal from the top toward the end mark; false when
// its bytes do not form records, separators and the end mark.
bool JournalSeparators(std::vector<uint8_t*>* seps) {
    uint8_t* end = JournalEnd();
    for (uint8_t* p = gUndoJournalTop; p < end;) {
        if (*p == UNDO_GROUP_SEPARATOR) {
            seps->push_back(p++);
            continue;
        }
        Record r;
        if (!ReadRecord(p, end, &r)) return false;
        p += r.size();
    }
    return true;
}

// Drops the oldest steps until `need` bytes are free below the top. False when
// the journal holds fewer than two separators (nothing older can go).
bool MakeRoom(int64_t need) {
    while (gUndoJournalTop - gUndoBuffer < need) {
        std::vector<uint8_t*> seps;
        if (!JournalSeparators(&seps) || seps.size() < 2) return false;
        uint8_t* last = seps[seps.size() - 1];
        uint8_t* secondLast = seps[seps.size() - 2];
        int64_t dropped = last - secondLast;  // the oldest step with its separator
        int64_t keep = secondLast + 1 - gUndoJournalTop;
        // Move everything newer toward the end, back to front.
        uint8_t* from = gUndoJournalTop;
        uint8_t* to = gUndoJournalTop + dropped;
        while (keep > 0) {
            int32_t slice = int32_t(std::min<int64_t>(keep, kMoveSlice));
            keep -= slice;
            std::memmove(to + keep, from + keep, size_t(slice));
        }
        gUndoJournalTop += dropped;
    }
    return true;
}

void LoseStep() {
    ResetUndoJournal();
    gUndoFlags |= UNDOFLAG_STEP_LOST;
}

const char* SetResult(const std::string& text) {
    sResultText = text;
    return sResultText.c_str();
}

std::string StepName(int32_t code) {
    if (code >= 1 && code <= UNDO_STEP_REDO) return Msg(MSG_UNDO_STEP_NAMES + code);
    return {};
}

std::string GroupName(int32_t group) {
    char field[64];
    GetBackslashField(group, field, sizeof field, Msg(MSG_UNDO_GROUP_NAMES));
    return field;
}

// ---- the blocks each kind replays into --------------------------------------------------------

struct Target {
    uint8_t* base;
    int32_t used;  // bytes in use: a record's range must lie inside them
};

bool TargetOf(uint8_t kind, Target* t) {
    switch (kind) {
        case UNDO_KIND_WORLD:
        case UNDO_KIND_WORLD_RECORDS:
        case UNDO_KIND_WORLD_HORIZON:
        case UNDO_KIND_WORLD_VIEWPOINTS: *t = {gWorldBlock, gWorldBlockUsed}; break;
        case UNDO_KIND_SHAPES:
        case UNDO_KIND_SHAPE_NAMES: *t = {gShapeBlock, gShapeBlockUsed}; break;
        case UNDO_KIND_SHAPE_EDIT: *t = {gShapeEditBuffer, gShapeEditUsed}; break;
        case UNDO_KIND_IMAGES: *t = {gImageBlock, gImageBlockUsed}; break;
        case UNDO_KIND_RESOURCES: *t = {gWorldResourceBlock, gWorldResourceBlockUsed}; break;
        case UNDO_KIND_RESOURCE_WORK: *t = {gResourceWork, gResourceWorkSize}; break;
        case UNDO_KIND_SOUNDS:
        case UNDO_KIND_SOUND_NAMES: *t = {gSoundBlock, gSoundBlockUsed}; break;
        case UNDO_KIND_SOUND_EDIT: *t = {gSoundEditBuffer, gSoundEditCapacity}; break;
        default: return false;
    }
    return true;
}

bool KnownKind(uint8_t kind) {
    Target t;
    return TargetOf(kind, &t) || kind == UNDO_KIND_ADDRESS || kind == UNDO_KIND_STEP || kind == UNDO_KIND_PALETTE;
}

// The bytes a record's range covers now (its aux bytes), or null when the
// range does not lie inside the block as it is now.
uint8_t* CurrentRange(const Record& r) {
    if (r.kind == UNDO_KIND_ADDRESS) {
        if (r.length != r.aux || r.offset < 0 || size_t(r.offset) >= sRecordedAddresses.size()) return nullptr;
        return sRecordedAddresses[size_t(r.offset)];
    }
    Target t;
    if (!TargetOf(r.kind, &t) || t.base == nullptr) return nullptr;
    if (r.offset < 0 || r.offset > t.used || r.aux > t.used - r.offset) return nullptr;
    return t.base + r.offset;
}

// What a replay leaves to do once all its records are back.
struct AfterReplay {
    bool shapes = false;
    bool editedShape = false;
    bool viewpoints = false;
    bool horizon = false;
    bool palette = false;  // the palette's colours or colour information came back
};

// Whether `n` bytes at `at` lie in the working palette's colours or colour
// information, which the display device holds copies of.
bool InPaletteTables(const uint8_t* at, int32_t n) {
    auto inside = [at, n](const uint8_t* table, int32_t size) {
        return table != nullptr && at >= table && at + n <= table + size;
    };
    return inside(gPaletteRgb, kPaletteRgbBytes) || inside(gPaletteColourInfo, kPaletteColourInfoBytes);
}

// Sends the palette's colour information and colours to the display device again.
void ResendPalette() {
    if (gActiveDeviceCounts[DEVCLASS_DISPLAY] > 0 && gPaletteColourInfo) {
        T_PALETTERANGE shading{0, 256, gPaletteColourInfo};
        CallDeviceOp(DEVCLASS_DISPLAY, gCurrentDisplayDevice, DISPOP_SHADING, &shading);
    }
    StopAllSounds();
    if (gActiveDeviceCounts[DEVCLASS_DISPLAY] > 0 && gPaletteRgb) {
        T_PALETTERANGE palette{0, 256, gPaletteRgb};
        CallDeviceOp(DEVCLASS_DISPLAY, gCurrentDisplayDevice, DISPOP_PALETTE, &palette);
    }
}

bool ReplaceWorld(const Record& r, uint8_t* at) {
    bool lower = r.kind == UNDO_KIND_WORLD_RECORDS && gWorldRecordList != nullptr;
    if (lower) --gWorldRecordList;
    ReplaceWorldBytes(at, r.length, r.aux, gWorldBlock + gWorldBlockCapacity, r.data());
    if (lower) {
        ++gWorldRecordList;
        StoreI32(gWorldBlock, kWorldRecordListOffset, int32_t(gWorldRecordList - gWorldBlock));
    }
    return gOutOfMemoryFlag == 0;
}

// Puts the record's data back in place of the aux bytes at `at`.
bool ApplyRecord(const Record& r, uint8_t* at, AfterReplay* after) {
    int32_t delta = r.length - r.aux;
    switch (r.kind) {
        case UNDO_KIND_WORLD:
        case UNDO_KIND_WORLD_RECORDS: return ReplaceWorld(r, at);
        case UNDO_KIND_WORLD_HORIZON: after->horizon = true; return ReplaceWorld(r, at);
        case UNDO_KIND_WORLD_VIEWPOINTS: after->viewpoints = true; return ReplaceWorld(r, at);
        case UNDO_KIND_SHAPES:
        case UNDO_KIND_SHAPE_NAMES:
            // The chunk grows as a change of its own would (a step that shortened
            // it may leave no room to spare); the name table's offset follows a
            // change in front of it.
            ResizeShapeBlock(at, r.length, r.aux, gShapeBlock + gShapeBlockCapacity, r.data());
            after->shapes = true;
            return gOutOfMemoryFlag == 0;
        case UNDO_KIND_SHAPE_EDIT: {
            int32_t off = int32_t(at - gShapeEditBuffer);
            if (ReplaceBlockBytes(at, r.length, r.aux, gShapeEditBuffer + kShapeEditBufferSize, r.data(),
                                  gShapeEditUsed - off) < 0)
                return false;
            gShapeEditUsed += delta;
            after->editedShape = true;
            return true;
        }
        case UNDO_KIND_ADDRESS:
            std::memcpy(at, r.data(), size_t(r.length));
            // Colours the display holds copies of go to it once the step is back.
            if (InPaletteTables(at, r.length)) after->palette = true;
            return true;
        case UNDO_KIND_IMAGES:
            return ResizeImageBlock(at, r.length, r.aux, gImageBlock + gImageBlockCapacity, r.data()) == 0 &&
                   gOutOfMemoryFlag == 0;
        case UNDO_KIND_RESOURCES:
            return ReplaceResourceBytes(at, r.length, r.aux, gWorldResourceBlock + gWorldResourceBlockCapacity,
                                        r.data()) == 0 &&
                   gOutOfMemoryFlag == 0;
        case UNDO_KIND_RESOURCE_WORK:
            return ReplaceResourceWorkBytes(at, r.length, r.aux, gResourceWork + gResourceWorkSize, r.data()) == 0;
        case UNDO_KIND_SOUNDS:
        case UNDO_KIND_SOUND_NAMES: {
            int32_t off = int32_t(at - gSoundBlock);
            if (ReplaceBlockBytes(at, r.length, r.aux, gSoundBlock + gSoundBlockCapacity, r.data(),
                                  gSoundBlockUsed - off) < 0)
                return false;
            gSoundBlockUsed += delta;
            if (r.kind == UNDO_KIND_SOUNDS && gSoundBlockUsed >= kSoundChunkWord + 4)
                StoreI32(gSoundBlock, kSoundChunkWord, LoadI32(gSoundBlock, kSoundChunkWord) + delta);
            return true;
        }
        case UNDO_KIND_SOUND_EDIT: {
            // A fixed work area larger than the sound it holds.
            return ReplaceBlockBytes(at, r.length, r.aux, gSoundEditBuffer + gSoundEditCapacity, r.data(), 0) == 0;
        }
        default: return false;
    }
}

// Which way a step is replayed: Undo takes it back, Redo gives it again.
enum class Way { Undo, Redo };

void ShowProgress(int32_t group, Way way, const std::string& name, int32_t left) {
    std::string text = FormatChecked(Msg(way == Way::Undo ? MSG_UNDO_PROGRESS : MSG_REDO_PROGRESS), {name.c_str(), left});
    if (group == UNDO_GROUP_WORLD) ShowEditorPrompt(text.c_str(), 0);
    else if (group == UNDO_GROUP_SHAPE) ShowShapeStatusMessage(text.c_str(), 1);
}

void ReloadHorizonColours() {
    uint8_t* a = GetObjectAttr(0, 1);
    if (a == nullptr || LoadU16(a, ATTRHEAD_LENGTH) < kHorizonColours + 6) return;
    gHorizonSkyColour = a[kHorizonColours];
    gHorizonSkyBands = a[kHorizonColours + 1];
    gHorizonSkyBandStep = a[kHorizonColours + 2];
    gHorizonGroundColour = a[kHorizonColours + 3];
    gHorizonGroundBands = a[kHorizonColours + 4];
    gHorizonGroundBandStep = a[kHorizonColours + 5];
}

void Finish(const AfterReplay& after) {
    if (after.shapes) IndexShapeBlock();
    if (after.editedShape) IndexCurrentShapeSections();
    if (after.viewpoints) BuildViewpointTables(GetObjectAttr(0, ATTR_VIEWPOINTS));
    if (after.horizon) ReloadHorizonColours();
    if (after.palette) ResendPalette();
}

const char* Fail(int32_t group) {
    bool empty = !HasJournal() || *gUndoJournalTop == UNDO_GROUP_END;
    if (empty) {
        AlertBox(Msg(MSG_NOTHING_TO_UNDO), ALERT_ERROR, ALERT_BUTTONS_OK);
    } else {
        std::string name = GroupName(*gUndoJournalTop);
        AlertBox(FormatChecked(Msg(MSG_UNDO_ELSEWHERE), {name.c_str()}).c_str(), ALERT_ERROR, ALERT_BUTTONS_OK);
    }
    return SetResult(Msg(MSG_NOTHING_UNDONE));
}

// The newest step from `top` (separators already skipped) up to `limit`:
// its records, checked to lie inside the buffer and to be of known kinds.
bool ReadStep(uint8_t* top, const uint8_t* limit, std::vector<Record>* records) {
    for (uint8_t* p = top; p < limit && IsRecord(*p);) {
        Record r;
        if (!ReadRecord(p, limit, &r) || !KnownKind(r.kind)) return false;
        records->push_back(r);
        p += r.size();
    }
    return true;
}

// Replays the records of a step (newest first) and writes its inverse into
// the `size` bytes at `inverse` (null: the inverse is not kept). The inverse
// of each record goes in front of the ones written before it, so the inverse
// step holds its records in the order opposite to the replay: replaying it
// later puts each record back on the block exactly as this replay found it,
// and no offset needs to move. The inverse step is headed by the step's own
// code, so that the step keeps its name however often it is undone and
// redone (a step without a header gets the code of no name). Sets noRedo from
// the step's code; ok is false when a record turned out damaged or stale (the
// replay stopped there; what was replayed stays, with its inverse).
struct ReplayResult {
    bool ok = true;
    std::string name;
    bool named = false;
    bool noRedo = false;
    uint8_t* inverseStart = nullptr;  // the inverse step's first byte (its step header)
};

// Set while a step is replayed: a block that cannot grow then takes back
// nothing of its own (the replay reports the record as failed).
bool sReplaying = false;

ReplayResult Replay(int32_t group, const std::vector<Record>& records, uint8_t* inverse, int64_t size, Way way) {
    struct Flag {
        bool kept = sReplaying;
        Flag() { sReplaying = true; }
        ~Flag() { sReplaying = kept; }
    } replaying;
    ReplayResult out;
    // The inverse records fill the region from its separator toward its start;
    // the step header goes in front of the last one written.
    uint8_t* w = inverse ? inverse + size - 1 : nullptr;
    if (w) *w = UNDO_GROUP_SEPARATOR;
    AfterReplay after;
    int32_t code = UNDO_STEP_UNNAMED;
    int32_t left = int32_t(records.size());
    for (const Record& r : records) {
        --left;
        if (r.kind == UNDO_KIND_STEP) {
            code = r.offset;
            out.name = StepName(r.offset);
            out.named = !out.name.empty();
            out.noRedo = r.offset >= UNDO_STEP_CREATE && r.offset <= UNDO_STEP_DELETE;
        }
        if (left % 10 == 0) ShowProgress(group, way, out.name, left);
        if (r.kind == UNDO_KIND_STEP) continue;
        if (r.kind == UNDO_KIND_PALETTE) {
            // A marker without bytes: the palette is sent to the display once
            // the whole step is back; the inverse keeps the marker.
            if (w) {
                w -= UNDOREC_HEADER_SIZE;
                assert(w >= inverse + UNDOREC_HEADER_SIZE);
                WriteHeader(w, r.group, r.kind, 0, 0, r.offset);
            }
            after.palette = true;
            continue;
        }
        uint8_t* at = CurrentRange(r);
        if (at == nullptr) {
            out.ok = false;
            break;
        }
        if (w) {
            w -= UNDOREC_HEADER_SIZE + r.aux;
            assert(w >= inverse + UNDOREC_HEADER_SIZE);
            WriteHeader(w, r.group, r.kind, r.aux, r.length, r.offset);
            std::memcpy(w + UNDOREC_HEADER_SIZE, at, size_t(r.aux));
        }
        if (!ApplyRecord(r, at, &after)) {
            out.ok = false;
            break;
        }
    }
    Finish(after);
    if (w) {
        w -= UNDOREC_HEADER_SIZE;
        assert(w >= inverse);
        WriteHeader(w, UNDO_GROUP_ANY, UNDO_KIND_STEP, 0, 0, code);
    }
    out.inverseStart = w;
    return out;
}

// Bytes the inverse of a step needs: its own header, each data record with
// the current (aux) bytes, and the separator.
int64_t InverseSize(const std::vector<Record>& records) {
    int64_t size = UNDOREC_HEADER_SIZE + 1;
    for (const Record& r : records)
        if (r.kind != UNDO_KIND_STEP) size += int64_t(r.aux) + UNDOREC_HEADER_SIZE;
    return size;
}

// What the prompt says of a step replayed: "Move points undone" or "Move
// points redone", "Undone" or "Redone" for a step without a name.
std::string DoneText(const ReplayResult& r, Way way) {
    if (!r.named) return Msg(way == Way::Undo ? MSG_UNDONE : MSG_REDONE);
    std::string text = r.name + Msg(way == Way::Undo ? MSG_UNDONE_SUFFIX : MSG_REDONE_SUFFIX);
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = char(text[0] - 'a' + 'A');
    return text;
}

// Empties the journal and leaves the redo buffer alone (a redo that is being
// replayed empties the journal this way when its inverse cannot be kept).
void EmptyJournal() {
    gUndoSuspendCount = 0;
    gUndoFlags &= uint8_t(~UNDOFLAG_STEP_LOST);
    if (gUndoBuffer == nullptr || gUndoBufferSize < 2) return;
    gUndoJournalTop = JournalEnd();
    *gUndoJournalTop = UNDO_GROUP_END;
}

// The globals show the newest step kept for redo (all null without one).
void ShowNewestRedo() {
    const RedoStep none{nullptr, nullptr, nullptr};
    const RedoStep& newest = sRedoSteps.empty() ? none : sRedoSteps.back();
    gRedoBuffer = newest.buffer;
    gRedoTop = newest.top;
    sRedoEnd = newest.end;
}

// Forgets every step kept for redo.
void FreeRedo() {
    for (const RedoStep& r : sRedoSteps) FreeMemory(r.buffer);
    sRedoSteps.clear();
    ShowNewestRedo();
}

// Forgets the newest step kept for redo (the one just redone); the one under
// it is next.
void DropNewestRedo() {
    assert(!sRedoSteps.empty());
    FreeMemory(sRedoSteps.back().buffer);
    sRedoSteps.pop_back();
    ShowNewestRedo();
}

// Counts the changes of the journal's steps (a step opened, replayed, taken
// back or dropped, the journal emptied).
uint32_t sJournalChanges = 0;

bool GroupMatches(uint8_t newest, int32_t group) {
    return group == -1 || newest == group || newest == UNDO_GROUP_ANY;
}

// The group of a step: that of its first record with data (its step header
// matches every group).
uint8_t StepGroup(const std::vector<Record>& records) {
    for (const Record& r : records)
        if (r.kind != UNDO_KIND_STEP) return r.group;
    return records.empty() ? uint8_t(UNDO_GROUP_ANY) : records.front().group;
}

// Whether the `length` bytes at a recorded address can be read now: inside
// the world block's bytes in use (the world's link words), inside a live
// engine block (an editor's buffers, the palette tables), or outside the
// engine's memory altogether (an editor's own variables, which live as long
// as the program).
bool AddressReadable(const uint8_t* p, int32_t length) {
    if (gWorldBlock != nullptr && p >= gWorldBlock && p < gWorldBlock + gWorldBlockCapacity)
        return length <= gWorldBlockUsed && p - gWorldBlock <= gWorldBlockUsed - length;
    if (ArenaContains(p)) return ArenaBytesFrom(p) >= size_t(length);
    return p != nullptr;
}

// The bytes of the blocks and recorded addresses a step touches, copied so
// that the step can be taken back on the copies alone.
struct TrialBytes {
    const uint8_t* base;  // the block's first byte, or the recorded address
    size_t length;        // bytes of it in use now
    std::vector<uint8_t> bytes;
};

// The block whose records a step may change in length that holds p: its
// first byte and its bytes in use; false when p lies in none.
bool ResizableBlockOf(const uint8_t* p, const uint8_t** base, size_t* used) {
    struct Block {
        const uint8_t* first;
        int64_t capacity, used;
    } const blocks[] = {
        {gWorldBlock, gWorldBlockCapacity, gWorldBlockUsed},
        {gShapeBlock, gShapeBlockCapacity, gShapeBlockUsed},
        {gShapeEditBuffer, kShapeEditBufferSize, gShapeEditUsed},
        {gImageBlock, gImageBlockCapacity, gImageBlockUsed},
        {gSoundBlock, gSoundBlockCapacity, gSoundBlockUsed},
        {gSoundEditBuffer, gSoundEditCapacity, gSoundEditCapacity},
        {gWorldResourceBlock, gWorldResourceBlockCapacity, gWorldResourceBlockUsed},
        {gResourceWork, gResourceWorkSize, gResourceWorkSize},
    };
    for (const Block& b : blocks)
        if (b.first != nullptr && p >= b.first && p - b.first < b.capacity) {
            *base = b.first;
            *used = size_t(std::max<int64_t>(b.used, 0));
            return true;
        }
    return false;
}

// The copy that holds a record's range (made on first use), and where the
// range starts in it; null when it cannot be read. A recorded address inside
// a block is taken back in the block's copy, where the block's bytes stand at
// that point of the replay.
TrialBytes* TrialFor(std::vector<TrialBytes>* trials, const Record& r, size_t* offset) {
    const uint8_t* base = nullptr;
    size_t used = 0;
    if (r.kind == UNDO_KIND_ADDRESS) {
        if (r.length != r.aux || r.offset < 0 || size_t(r.offset) >= sRecordedAddresses.size()) return nullptr;
        const uint8_t* at = sRecordedAddresses[size_t(r.offset)];
        if (!AddressReadable(at, r.length)) return nullptr;
        if (ResizableBlockOf(at, &base, &used)) {
            *offset = size_t(at - base);
        } else {
            base = at;
            used = size_t(r.length);
            *offset = 0;
        }
    } else {
        Target t;
        if (!TargetOf(r.kind, &t) || t.base == nullptr || t.used < 0 || r.offset < 0) return nullptr;
        base = t.base;
        used = size_t(t.used);
        *offset = size_t(r.offset);
    }
    for (TrialBytes& t : *trials)
        if (t.base == base) return t.length == used ? &t : nullptr;
    trials->push_back({base, used, std::vector<uint8_t>(base, base + used)});
    return &trials->back();
}

// Whether every byte a step with records of changed lengths recorded comes
// back as it stands when the step is taken back on copies, newest record
// first (a record made and removed again within the step).
bool TakenBackOnCopiesChangesNothing(const std::vector<Record>& records) {
    std::vector<TrialBytes> trials;
    trials.reserve(records.size());
    for (const Record& r : records) {
        if (r.kind == UNDO_KIND_STEP || r.kind == UNDO_KIND_PALETTE) continue;
        size_t offset = 0;
        TrialBytes* t = TrialFor(&trials, r, &offset);
        if (t == nullptr || offset > t->bytes.size() || size_t(r.aux) > t->bytes.size() - offset) return false;
        t->bytes.erase(t->bytes.begin() + ptrdiff_t(offset), t->bytes.begin() + ptrdiff_t(offset + size_t(r.aux)));
        t->bytes.insert(t->bytes.begin() + ptrdiff_t(offset), r.data(), r.data() + r.length);
    }
    for (const TrialBytes& t : trials)
        if (t.bytes.size() != t.length || std::memcmp(t.bytes.data(), t.base, t.length) != 0) return false;
    return true;
}

// True when the step at `top` changed nothing: it recorded no bytes (its
// header alone, or only markers: a command that was cancelled or found
// nothing to do), or taking it back would leave every byte it recorded as
// it stands: each block and each recorded address (an editor's own
// variables among them).
bool StepChangedNothing(uint8_t* top) {
    std::vector<Record> records;
    if (!ReadStep(top, JournalEnd(), &records)) return false;
    for (const Record& r : records)
        if (r.kind != UNDO_KIND_STEP && r.kind != UNDO_KIND_PALETTE && r.length != r.aux)
            return TakenBackOnCopiesChangesNothing(records);
    // No length changed: what a replay leaves in each byte is what the
    // oldest record of it holds (a range recorded again later in the step
    // comes back to the first bytes saved of it). Records from the oldest on,
    // each compared where no older record reached.
    std::vector<std::pair<const uint8_t*, const uint8_t*>> covered;
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        const Record& r = *it;
        if (r.kind == UNDO_KIND_STEP || r.kind == UNDO_KIND_PALETTE || r.length == 0) continue;
        const uint8_t* at = nullptr;
        if (r.kind == UNDO_KIND_ADDRESS) {
            if (r.offset < 0 || size_t(r.offset) >= sRecordedAddresses.size()) return false;
            at = sRecordedAddresses[size_t(r.offset)];
            if (!AddressReadable(at, r.length)) return false;
        } else {
            at = CurrentRange(r);
        }
        if (at == nullptr) return false;
        for (int32_t i = 0; i < r.length;) {
            const uint8_t* p = at + i;
            const uint8_t* past = nullptr;  // the end of an older record's range over p
            for (const auto& c : covered)
                if (p >= c.first && p < c.second) past = c.second;
            if (past != nullptr) {
                i = int32_t(std::min<ptrdiff_t>(past - at, r.length));
                continue;
            }
            if (*p != r.data()[i]) return false;
            ++i;
        }
        covered.push_back({at, at + r.length});
    }
    return true;
}

// Takes the newest step (its records and its separator) off the journal
// without replaying it.
void DropNewestStep() {
    uint8_t* end = JournalEnd();
    uint8_t* p = gUndoJournalTop;
    while (p < end && IsRecord(*p)) {
        Record r;
        if (!ReadRecord(p, end, &r)) {
            EmptyJournal();
            return;
        }
        p += r.size();
    }
    if (p < end && *p == UNDO_GROUP_SEPARATOR) ++p;
    gUndoJournalTop = p;
    assert(JournalIntact());
}

}  // namespace

// ---- recording --------------------------------------------------------------------------------------

int32_t SuspendUndoRecording(int32_t resume) {
    if (resume == 0) ++gUndoSuspendCount;
    else if (gUndoSuspendCount > 0) --gUndoSuspendCount;
    return gUndoSuspendCount;
}

void DisableUndoRecording(int32_t off) {
    if (off) gUndoFlags |= UNDOFLAG_OFF;
    else gUndoFlags &= uint8_t(~UNDOFLAG_OFF);
}

uint32_t UndoJournalChanges() { return sJournalChanges; }

void ResetUndoJournal() {
    ++sJournalChanges;
    // What the redo buffer holds was taken from the journal's blocks as they
    // were: after a reset (a world opened, a new editor entered) it no longer
    // fits them.
    FreeRedo();
    EmptyJournal();
}

int32_t UndoGroupFor(int32_t group) {
    if (group != UNDO_GROUP_CURRENT) return group;
    switch (gEditorKind) {
        case EDITOR_BEHOLDER: return UNDO_GROUP_BEHOLDER;
        case EDITOR_WORLD: return UNDO_GROUP_WORLD;
        case EDITOR_SHAPE: return UNDO_GROUP_SHAPE;
        case EDITOR_IMAGE: return UNDO_GROUP_IMAGE;
        default: return UNDO_GROUP_CURRENT;
    }
}

namespace {
int32_t sUndoStepHolds = 0;
}  // namespace

void HoldUndoSteps(int32_t hold) {
    if (hold) ++sUndoStepHolds;
    else if (sUndoStepHolds > 0) --sUndoStepHolds;
}

void BeginUndoStep() {
    // A new change makes the step an undo took back stale: its offsets are of
    // the blocks before this change.
    FreeRedo();
    ++sJournalChanges;
    if (!Recording() || !HasJournal() || sUndoStepHolds > 0) return;
    // The step before, when its recorded bytes all stand as they were, changed
    // nothing: it goes, so that an undo is never spent on it.
    if (IsRecord(*gUndoJournalTop) && StepChangedNothing(gUndoJournalTop)) DropNewestStep();
    if (!MakeRoom(1)) {
        LoseStep();
        return;
    }
    *--gUndoJournalTop = UNDO_GROUP_SEPARATOR;
    assert(JournalIntact());
}

void RecordUndoStepHeader(int32_t code) {
    if (Recording() && HasJournal()) {
        uint8_t newest = *gUndoJournalTop;
        uint8_t group = IsRecord(newest) ? newest : uint8_t(UNDO_GROUP_ANY);
        PushUndoRecord(nullptr, 0, UNDOREC_HEADER_SIZE);
        if (!(gUndoFlags & UNDOFLAG_STEP_LOST)) WriteHeader(gUndoJournalTop, group, UNDO_KIND_STEP, 0, 0, code);
    }
    // A step too large for the journal keeps no part of itself: the header of
    // a command run inside a held step leaves it lost until the step ends.
    if (HasJournal() && sUndoStepHolds == 0) gUndoFlags &= uint8_t(~UNDOFLAG_STEP_LOST);
}

int16_t CheckUndoRoom(int32_t length) {
    if (!HasJournal()) {
        gUndoFlags |= UNDOFLAG_STEP_LOST;
        return 1;
    }
    int64_t need = length;
    if (length == -1 && *gUndoJournalTop != UNDO_GROUP_END) need = gUndoBufferSize;
    if (need <= int64_t(gUndoBufferSize) - 2) return 1;
    if (AlertBox(Msg(MSG_UNDO_WILL_BE_LOST), ALERT_WARNING, ALERT_BUTTONS_OK_CANCEL) == RESULT_CANCEL) return 0;
    ResetUndoJournal();
    if (length >= 0) gUndoFlags |= UNDOFLAG_STEP_LOST;
    return 1;
}

int16_t SaveUndoBytes(int32_t group, int32_t kind, int32_t length, int32_t aux, const uint8_t* pointer) {
    if (!Recording() || !HasJournal()) return 1;
    if (length < 0 || aux < 0 || (length > 0 && pointer == nullptr)) return 1;
    if (CheckUndoRoom(length) == 0) return 0;
    if (gUndoFlags != 0) return 1;
    PushUndoRecord(pointer, length, UNDOREC_HEADER_SIZE);
    if (gUndoFlags != 0) return 1;
    int32_t offset = 0;
    Target t;
    if (kind == UNDO_KIND_ADDRESS) offset = AddressNumber(pointer);
    else if (TargetOf(uint8_t(kind), &t) && t.base != nullptr && pointer != nullptr) offset = int32_t(pointer - t.base);
    WriteHeader(gUndoJournalTop, uint8_t(UndoGroupFor(group)), uint8_t(kind), length, aux, offset);
    return 1;
}

void PushUndoRecord(const uint8_t* src, int32_t length, int32_t headerRoom) {
    if (!HasJournal()) return;
    int64_t need = int64_t(length) + headerRoom;
    if (!MakeRoom(need)) {
        LoseStep();
        return;
    }
    gUndoJournalTop -= need;
    assert(JournalIntact());
    if (length > 0) CopyInSlices(gUndoJournalTop + headerRoom, src, length);
}

void DiscardLastUndoStep(int32_t group) {
    group = UndoGroupFor(group);
    FreeRedo();
    ++sJournalChanges;
    if (!HasJournal() || !IsRecord(*gUndoJournalTop) || !GroupMatches(*gUndoJournalTop, group)) {
        AlertBox(Msg(MSG_NOTHING_TO_UNDO), ALERT_ERROR, ALERT_BUTTONS_OK);
        return;
    }
    uint8_t* end = JournalEnd();
    uint8_t* p = gUndoJournalTop;
    while (p < end && IsRecord(*p)) {
        Record r;
        if (!ReadRecord(p, end, &r)) {
            ResetUndoJournal();
            return;
        }
        p += r.size();
    }
    gUndoJournalTop = p;
    assert(JournalIntact());
}

bool RedoStepHeld() { return gRedoBuffer != nullptr && gRedoTop != nullptr; }

void ForgetRedoOfEndedRun() {
    sRedoSteps.clear();
    ShowNewestRedo();
}

bool UndoHistoryHeld() {
    if (gRedoBuffer != nullptr) return true;
    if (!HasJournal()) return false;
    for (uint8_t* p = gUndoJournalTop; p < JournalEnd(); ++p)
        if (*p != UNDO_GROUP_SEPARATOR) return true;
    return false;
}

void RollBackUndoStep(int32_t group) {
    if (sReplaying) return;
    group = UndoGroupFor(group);
    FreeRedo();
    ++sJournalChanges;
    if (!HasJournal() || !Recording()) return;
    uint8_t* end = JournalEnd();
    if (gUndoJournalTop >= end) return;
    if (*gUndoJournalTop == UNDO_GROUP_SEPARATOR) {
        // The step recorded nothing: only its separator goes.
        if (sUndoStepHolds == 0) ++gUndoJournalTop;
        return;
    }
    if (!IsRecord(*gUndoJournalTop) || !GroupMatches(*gUndoJournalTop, group)) return;
    std::vector<Record> records;
    if (!ReadStep(gUndoJournalTop, end, &records)) {
        AlertBox(Msg(MSG_UNDO_DAMAGED), ALERT_ERROR, ALERT_BUTTONS_OK);
        EmptyJournal();
        return;
    }
    const ReplayResult r = Replay(group, records, nullptr, 0, Way::Undo);
    DropNewestStep();
    if (!r.ok) AlertBox(Msg(MSG_UNDO_DAMAGED), ALERT_ERROR, ALERT_BUTTONS_OK);
}

// ---- replaying ----------------------------------------------------------------------------------------

const char* UndoLastStep(int32_t group) {
    group = UndoGroupFor(group);
    ++sJournalChanges;
    if (!HasJournal()) return Fail(group);
    uint8_t* end = JournalEnd();
    // Empty steps and steps whose bytes all stand as they were are passed over.
    for (;;) {
        while (gUndoJournalTop < end && *gUndoJournalTop == UNDO_GROUP_SEPARATOR) ++gUndoJournalTop;
        if (gUndoJournalTop >= end || !IsRecord(*gUndoJournalTop) || !StepChangedNothing(gUndoJournalTop)) break;
        DropNewestStep();
    }
    if (gUndoJournalTop >= end || !IsRecord(*gUndoJournalTop) || !GroupMatches(*gUndoJournalTop, group))
        return Fail(group);

    std::vector<Record> records;
    if (!ReadStep(gUndoJournalTop, end, &records)) {
        AlertBox(Msg(MSG_UNDO_DAMAGED), ALERT_ERROR, ALERT_BUTTONS_OK);
        ResetUndoJournal();
        return SetResult(Msg(MSG_NOTHING_UNDONE));
    }
    int64_t size = InverseSize(records);
    int64_t alloc = size + 1024;
    uint8_t* redo = alloc <= INT32_MAX ? static_cast<uint8_t*>(AllocMemory(int32_t(alloc))) : nullptr;
    if (redo == nullptr) {
        AlertBox(Msg(MSG_OUT_OF_MEMORY), ALERT_ERROR, ALERT_BUTTONS_OK);
        return SetResult(Msg(MSG_NOTHING_UNDONE));
    }
    redo[alloc - 1] = 0;
    uint8_t* inverse = redo + alloc - 1 - size;

    ReplayResult r = Replay(group, records, inverse, size, Way::Undo);
    // The step (and its separator) leaves the journal, replayed or damaged.
    const Record& last = records.back();
    uint8_t* after = last.at + last.size();
    if (after < end && *after == UNDO_GROUP_SEPARATOR) ++after;
    gUndoJournalTop = after;
    assert(JournalIntact());
    // A replay that stopped half way leaves the blocks as no older step kept
    // for redo found them: only its own inverse is kept.
    if (!r.ok) FreeRedo();
    sRedoSteps.push_back({redo, r.inverseStart, redo + alloc});
    ShowNewestRedo();
    if (!r.ok) {
        AlertBox(Msg(MSG_UNDO_DAMAGED), ALERT_ERROR, ALERT_BUTTONS_OK);
        return SetResult(Msg(MSG_NOTHING_UNDONE));
    }
    // Redo of an older step would need this one redone first.
    if (r.noRedo) FreeRedo();
    return SetResult(DoneText(r, Way::Undo));
}

const char* RedoLastStep(int32_t group) {
    group = UndoGroupFor(group);
    ++sJournalChanges;
    if (gRedoBuffer == nullptr || gRedoTop == nullptr) return SetResult(Msg(MSG_NOTHING_TO_REDO));
    std::vector<Record> records;
    if (!ReadStep(gRedoTop, sRedoEnd, &records) || records.empty() || !GroupMatches(StepGroup(records), group)) {
        FreeRedo();
        return Fail(group);
    }
    int64_t size = InverseSize(records);
    uint8_t* inverse = nullptr;
    if (HasJournal()) {
        if (size > int64_t(gUndoBufferSize) - 2) {
            // The inverse cannot be kept: the redo goes on without undo when the user agrees.
            if (AlertBox(Msg(MSG_UNDO_WILL_BE_LOST), ALERT_WARNING, ALERT_BUTTONS_OK_CANCEL) == RESULT_CANCEL)
                return SetResult(Msg(MSG_NOTHING_UNDONE));
            EmptyJournal();
        } else if (!MakeRoom(size)) {
            EmptyJournal();
            inverse = gUndoJournalTop - size;
        } else {
            inverse = gUndoJournalTop - size;
        }
    }
    ReplayResult r = Replay(group, records, inverse, size, Way::Redo);
    if (inverse) gUndoJournalTop = r.inverseStart;
    assert(JournalIntact());
    DropNewestRedo();
    if (!r.ok) {
        FreeRedo();
        AlertBox(Msg(MSG_UNDO_DAMAGED), ALERT_ERROR, ALERT_BUTTONS_OK);
        return SetResult(Msg(MSG_NOTHING_UNDONE));
    }
    return SetResult(DoneText(r, Way::Redo));
}

// ---- the save-changes question ----------------------------------------------------------------------

uint32_t AskSaveChanges() {
    if (gEditorKind == EDITOR_LAYOUT) DispatchLayoutCommand(kLayoutCommit);
    if ((gDirtyFlags & CHUNKBIT_STORED_PARTS) == 0) return RESULT_OK;
    uint32_t answer = AlertBox(Msg(MSG_SAVE_CHANGES), ALERT_WARNING, ALERT_BUTTONS_SAVE_DISCARD_CANCEL);
    if (answer != RESULT_OK) return answer;
    bool failed = false;
    if ((gDirtyFlags & CHUNKBIT_STORED_PARTS & ~uint32_t(CHUNKBIT_PREFERENCES | CHUNKBIT_RESOURCE_FILE)) != 0 &&
        FileCmd_SaveWorldFile() == -1)
        failed = true;
    if ((gDirtyFlags & CHUNKBIT_PREFERENCES) && FileCmd_SaveConfig() == -1) failed = true;
    if ((gDirtyFlags & CHUNKBIT_RESOURCE_FILE) && FileCmd_SaveSystemResources() == -1) failed = true;
    return failed ? RESULT_CANCEL : RESULT_OK;
}

// ---- edit position ----------------------------------------------------------------------------------

namespace {
// View record fields the edit position reads.
enum : int32_t {
    VIEW_CAMERA_OFFSETS = 66,  // int32 x3: the camera of a plan or elevation view
};
constexpr int32_t kFrontDistance = 10000;

}  // namespace

void SnapEditPosition(int32_t* x, int32_t* y, int32_t* z, int32_t, int32_t, int32_t, int32_t viewType,
                      int32_t gridStep, int32_t skip) {
    if (viewType < 0 || viewType > 5) return;
    T_MATRIX3 r;
    Mat3FromAnglesZXY(kPlanViewAngles[viewType][0], kPlanViewAngles[viewType][1], 0, &r);

    // Screen offsets from the view's centre to distances along the view's x
    // and y axes: the plan projection taken back (depth = plan distance x
    // scale, the aspect factors of the view matrix divided out).
    // The pointer as the pointing device has it now (the screen record's
    // position is only where the pointer was last put).
    int32_t px = gMouseState ? gMouseState->x : gScreenBounds[4], py = gMouseState ? gMouseState->y : gScreenBounds[5];
    int64_t dist = gPlanView, scale = UsableViewScale(LoadI16(gCurrentView, VIEWREC_SCALE));
    int64_t hw = std::max<int16_t>(1, LoadI16(gCurrentView, VIEWREC_HALF_WIDTH));
    int64_t hh = std::max<int16_t>(1, LoadI16(gCurrentView, VIEWREC_HALF_HEIGHT));
    int64_t ax = LoadI16(gCurrentView, VIEWREC_ASPECT_X), ay = LoadI16(gCurrentView, VIEWREC_ASPECT_Y);
    if (ax == 0) ax = 0x4000;
    if (ay == 0) ay = 0x4000;
    int32_t shift = std::clamp<int32_t>(gPlanViewKind, 0, 30);
    int64_t v[2] = {
        (int64_t(px - LoadI16(gCurrentView, VIEWREC_CENTRE_X)) * dist * scale / hw / ax) << shift,
        (-int64_t(py - LoadI16(gCurrentView, VIEWREC_CENTRE_Y)) * dist * scale / hh / ay) << shift,
    };

    int32_t camera[3], out[3];
    for (int j = 0; j < 3; ++j) camera[j] = LoadI32(gCurrentView, size_t(VIEW_CAMERA_OFFSETS + 4 * j));
    // The world axis the view looks along: the largest entry of the view's z row.
    int32_t depthAxis = 0;
    for (int j = 1; j < 3; ++j)
        if (std::abs(r.m[6 + j]) > std::abs(r.m[6 + depthAxis])) depthAxis = j;
    for (int j = 0; j < 3; ++j) {
        int64_t d = (int64_t(r.m[j]) * v[0] + int64_t(r.m[3 + j]) * v[1]) / 0x4000;  // transposed rotation
        out[j] = Clamp32(int64_t(camera[j]) + d);
    }

    T_PICKRESULT pick{0, 0};
    PickAtPoint(int16_t(px), int16_t(py), &pick, uint16_t(skip));
    if (pick.object > 0) {
        // The top of the object under the pointer along the depth axis.
        uint8_t* h = GetObjectHeader(uint32_t(pick.object));
        int32_t p[3] = {0, 0, 0};
        if (h) p[depthAxis] = LoadI32(h, size_t(OBJ_SIZE + 4 * depthAxis));
        LocalToWorldPosition(&p[0], &p[1], &p[2], uint32_t(pick.object), 0, nullptr);
        out[depthAxis] = p[depthAxis];
    } else if (viewType == 0 && depthAxis == 1) {
        out[depthAxis] = 0;
    } else {
        out[depthAxis] = Clamp32(int64_t(camera[depthAxis]) + (r.m[6 + depthAxis] > 0 ? kFrontDistance : -kFrontDistance));
    }

    if (gridStep != 0)
        for (int32_t& c : out) c = c / gridStep * gridStep;
    if (x) *x = out[0];
    if (y) *y = out[1];
    if (z) *z = out[2];
}

// ---- devices around disk work -------------------------------------------------------------------------

void StopAllSounds() {
    int16_t keep = gCurrentSoundDevice;
    for (int i = 0; i < gSoundDeviceCount && i < kDevicesPerClass; ++i) {
        gCurrentSoundDevice = gSoundDeviceList[i];
        CallDeviceOp(DEVCLASS_SOUND, gCurrentSoundDevice, 4, nullptr);
    }
    if (gSoundDeviceCount > 0) return;  // the last device addressed stays current
    gCurrentSoundDevice = keep;
}

void PauseTimingForFileAccess(int32_t arg) {
    if (gActiveDeviceCounts[DEVCLASS_TIMING] <= 0) return;
    CallDeviceOpValue(DEVCLASS_TIMING, gCurrentTimingDevice, 6, arg);
}

void ResumeTimingAfterFileAccess(int32_t arg) {
    if (gActiveDeviceCounts[DEVCLASS_TIMING] <= 0) return;
    CallDeviceOpValue(DEVCLASS_TIMING, gCurrentTimingDevice, 5, arg);
}
