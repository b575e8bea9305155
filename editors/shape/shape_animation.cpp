/*
 * Edits the cells of an animated shape in place in the edit buffer, where a dynamic point record
 * holds one data block per cell and a static one a single block. A cell command checks its limits,
 * opens an undo step, resizes or rewrites records, has the sections indexed again where sizes
 * changed, then closes the step and redraws. The commands share the 1-based current and marked
 * cells: a cell must be marked before Copy or Tween can use it. The dialogue loop at the end turns
 * the user's choices into shape commands until it is closed.
 */
#include "editors/shape/shape_animation.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "editors/shape/shape_edit_buffer.h"
#include "editors/shape/shape_editor.h"
#include "editors/shape/shape_point_commands.h"
#include "engine/core/bytes.h"
#include "engine/core/device_library.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/engine_state.h"
#include "engine/core/events.h"
#include "engine/core/fixed_math.h"
#include "engine/core/message_table.h"
#include "engine/core/undo.h"
#include "engine/core/undo_journal.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/resources.h"
#include "engine/dialogue/run_dialogue.h"
#include "engine/shape/shape_data.h"
#include "engine/shape/shape_index.h"
#include "engine/shell_services.h"

// Is 1 from the start of RunAnimationDialogue until its loop has ended, and 0 again before the
// final redraw.
uint8_t gShapeAnimDialogueOpen;

namespace {

constexpr int32_t kFirstStored = 8;
constexpr int32_t kCell = T_SHAPEPOINT::kCellData;
constexpr int32_t kOne = 16384;     // 1.0 of an eased fraction and of a relative coordinate
constexpr int32_t kHalfTurn = 2048; // a quarter of the sine table
constexpr int32_t kFractionOne = 256;
constexpr int32_t kFractionShift = 8;
// Section lengths are stored as 16-bit words, so a longer section could not record its own size.
constexpr int32_t kMaxSectionLength = 0xFFFF;
// Animation positions count in 1/256 of a cell: cell 3 is stored as 768.
constexpr int32_t kCellPositionScale = 256;
// The item-style bit the animation dialogue's items lose when it opens.
constexpr uint32_t kAnimItemStyleCleared = 0x2000;

uint8_t* Points() { return gShapeEditSections[SHAPE_SECTION_POINTS]; }
int32_t SecLength(const uint8_t* s) { return LoadU16(s, T_SHAPESECTION::kLength); }
int32_t CellWord() { return Points() ? LoadU16(Points(), kPointsCells) : 0; }
// A cell word of 0, or no points section, counts as one cell, so size sums and divisions into
// cells never work with 0.
int32_t Cells() { return std::max(1, CellWord()); }
bool Dynamic(const uint8_t* rec) { return (LoadU16(rec, T_SHAPEPOINT::kKind) & POINT_DYNAMIC) != 0; }
// Record sizes differ within one section, so a record can be found only by walking all those
// before it; see Records.
int32_t RecordSize(const uint8_t* rec, int32_t cells) {
    return Dynamic(rec) ? T_SHAPEPOINT::kData + kCell * cells : T_SHAPEPOINT::kStaticSize;
}

struct PointRecord {
    int32_t number;  // point number, 8 and up
    int32_t offset;  // from the points section's start
};

// The stored point records that lie whole inside the points section, in order.
std::vector<PointRecord> Records() {
    std::vector<PointRecord> list;
    const uint8_t* s = Points();
    if (!s) return list;
    // The walk stops at the first record that does not fit, because each later offset depends on
    // the size of the one before. The list may therefore be shorter than the stored count, and
    // callers can touch all the bytes it names.
    const int32_t count = LoadU16(s, kPointsCount), length = SecLength(s), cells = Cells();
    int32_t at = kPointsFirst;
    for (int32_t i = 0; i < count; ++i) {
        if (at + T_SHAPEPOINT::kData > length) break;
        const int32_t size = RecordSize(s + at, cells);
        if (at + size > length) break;
        list.push_back({kFirstStored + i, at});
        at += size;
    }
    return list;
}

// Cells count from 1. Passing the cell count plus one gives the address just past a dynamic
// record's last block, which is where a cell is appended.
uint8_t* CellData(uint8_t* rec, int32_t cell) { return rec + T_SHAPEPOINT::kData + kCell * (cell - 1); }

void Alert(int32_t message) {
    // In script mode a command fails silently, so a script is not stopped by a message box.
    if (!gShapeScriptMode) AlertBox(Msg(message), ALERT_ERROR, ALERT_BUTTONS_OK);
}

// A negative `more` is allowed: it describes an edit that shrinks the buffer.
bool HasRoom(int32_t more) { return gShapeEditBuffer && gShapeEditUsed + more <= kShapeEditBufferSize; }

// A cell command's step: the buffer and the cells shown, as they were.
void OpenStep() {
    // This must run before the first changed byte, since the journal takes the old contents here.
    // Each OpenStep needs a matching CloseStep on every path that follows.
    BeginUndoStep();
    JournalShownCells();
    JournalShapeBufferBefore();
}
void CloseStep(int32_t code) {
    // The state after the edit is journalled before the header that completes the step, so all
    // changes to the buffer must be finished by now.
    JournalShapeBufferAfter();
    RecordUndoStepHeader(code);
}

// Inserts `length` bytes from `bytes` at `at` inside the points section.
void InsertInPoints(uint8_t* at, const uint8_t* bytes, int32_t length) {
    // `at` lies behind the section's head, so the section's start stays put and `s` is still right
    // after the bytes move. Only the points length is updated here; the starts of later sections
    // are stale until IndexCurrentShapeSections runs.
    uint8_t* s = Points();
    ReplaceShapeBufferBytes(at, length, 0, bytes);
    StoreU16(s, T_SHAPESECTION::kLength, uint16_t(SecLength(s) + length));
}
void RemoveFromPoints(uint8_t* at, int32_t length) {
    uint8_t* s = Points();
    ReplaceShapeBufferBytes(at, 0, length, nullptr);
    StoreU16(s, T_SHAPESECTION::kLength, uint16_t(SecLength(s) - length));
}

// The animated-colours section when its table lies inside it: colours per
// row and rows.
uint8_t* AnimatedColours(int32_t* n, int32_t* rows) {
    uint8_t* s = gShapeEditSections[SHAPE_SECTION_ANIMCOLOURS];
    if (!s || SecLength(s) < T_SHAPEANIMCOLOURS::kTable) return nullptr;
    *n = LoadU16(s, T_SHAPEANIMCOLOURS::kColours);
    *rows = LoadU16(s, T_SHAPEANIMCOLOURS::kSteps);
    // A row without colours is refused, and the product is taken in 64 bits because two 16-bit
    // counts can overflow a 32-bit one.
    if (*n == 0 || T_SHAPEANIMCOLOURS::kTable + int64_t(*n) * *rows > SecLength(s)) return nullptr;
    return s;
}

int32_t DynamicCount() {
    int32_t k = 0;
    for (const PointRecord& r : Records()) k += Dynamic(Points() + r.offset);
    return k;
}

// The global may lie outside the cells after the count has changed, so it is clamped before it is
// used to address cell data.
int32_t CurrentCell() { return std::clamp<int32_t>(gShapeCurrentCell, 1, Cells()); }

// The fraction of a geometric point's cell data in 1/256 (multiplier 0 counts 1).
int32_t GeometricFraction(const uint8_t* d) {
    // The fraction is factor / 2^shift. Factor 3 with shift 2 gives 3 << 6 = 192, which is 3/4 of
    // 256. Shifts above 8 move right instead, capped at 31 because shifting a 32-bit value further
    // is undefined.
    const int32_t mult = d[GEOPOINT_FACTOR] ? d[GEOPOINT_FACTOR] : 1;
    const int32_t shift = d[GEOPOINT_SHIFT];
    return shift <= kFractionShift ? mult << (kFractionShift - shift) : mult >> std::min(shift - kFractionShift, 31);
}
void StoreGeometricFraction(uint8_t* d, int32_t v) {
    // Halves the value while it is even or too big for the factor byte, lowering the shift each
    // time. 192 ends as factor 3, shift 2; 256 ends as 1 with shift 0. A factor of 1 is written as
    // 0, which GeometricFraction reads back as 1.
    int32_t shift = kFractionShift;
    while (v != 0 && shift > 0 && (v % 2 == 0 || v > 255)) {
        v /= 2;
        --shift;
    }
    d[GEOPOINT_SHIFT] = uint8_t(shift);
    d[GEOPOINT_FACTOR] = v == 1 ? 0 : uint8_t(v);
}

}  // namespace

void ShowShapeCell(int32_t cell, bool range) {
    uint8_t* a = gShapeEditObject ? gShapeEditObject + SEOBJ_ANIMATION : nullptr;
    // The slot is used only while it really holds an animation attribute; otherwise nothing is
    // written.
    if (!a || LoadI16(a, ATTRHEAD_TYPE) != ATTR_ANIMATIONS) return;
    for (int32_t c = 0; c < kShapeAnimChannels; ++c) {
        uint8_t* ch = a + ATTRREC_ENTRIES + c * kAnimEntrySize;
        // The range is reset only when the number of cells has changed; plain stepping through the
        // cells leaves the channel's first and last cell alone.
        if (range) {
            ch[ANIM_FIRST_CELL] = 1;
            ch[ANIM_LAST_CELL] = uint8_t(std::min(Cells(), kMaxShapeCells));
        }
        StoreU16(ch, ANIM_POSITION, uint16_t(cell * kCellPositionScale));
    }
}

int32_t TweenFraction(int32_t type, int32_t u) {
    // The mask wraps the index, so the cosine below can be read as a sine a quarter table further
    // on.
    const auto S = [](int32_t i) { return int32_t(gSineTable[i & (kSineTableSize - 1)]); };
    // `u` runs from 0 to 16384, so u >> 2 covers half the table and C falls from +1 to -1 over the
    // tween.
    const int32_t C = S((u >> 2) + kHalfTurn);
    switch (type) {
        case TWEEN_SLOW_IN_OUT: return kOne / 2 - C / 2;
        // The extra sine makes a full turn over the tween and is 0 at both ends and in the middle.
        // With a sine peak of 16384, u = 4096 gives about 2400 - 4096 = -1696, below the start
        // value, and u = 12288 passes the end value by as much.
        case TWEEN_OVERSHOOT: return kOne / 2 - C / 2 - S((u & 0x3FFE) / 2) / 4;
        // Reads the first quarter of the sine, steep at the start and flat at the end: u = 8192
        // already gives about 11585 of 16384.
        case TWEEN_SLOW_OUT: return S(u >> 3);
        // Reads the second quarter, falling from the peak to 0, and subtracts it from 1, so the
        // curve starts flat and ends steep.
        case TWEEN_SLOW_IN: return kOne - S(((u + 0x4000) & 0xFFFF) >> 3);
        default: return u;
    }
}

// Opens no undo step and leaves the current cell and the animated colours alone; these are the
// caller's concern. False means nothing was changed.
bool ResizeShapeCells(int32_t cells) {
    uint8_t* s = Points();
    if (!s || cells < 1 || cells > kMaxShapeCells) return false;
    const int32_t old = Cells();
    const std::vector<PointRecord> records = Records();
    const int32_t dynamic = DynamicCount();
    // Negative when cells are removed. Going from 2 to 4 cells with 3 dynamic points adds 2 * 3 =
    // 6 blocks.
    const int32_t grow = kCell * (cells - old) * dynamic;
    if (SecLength(s) + grow > kMaxSectionLength || !HasRoom(grow)) return false;
    // Runs from the last record to the first: a size change moves only the bytes behind it, so the
    // offsets collected beforehand stay right for the records still to come. The other commands
    // that resize records depend on the same order.
    for (auto r = records.rbegin(); r != records.rend(); ++r) {
        uint8_t* rec = Points() + r->offset;
        if (!Dynamic(rec)) continue;
        if (cells > old) {
            std::vector<uint8_t> copies;
            // New cells repeat the last old one, gathered in a separate buffer because the
            // insertion moves the bytes being copied.
            for (int32_t c = old; c < cells; ++c) copies.insert(copies.end(), CellData(rec, old), CellData(rec, old) + kCell);
            InsertInPoints(CellData(rec, old + 1), copies.data(), int32_t(copies.size()));
        } else if (cells < old) {
            RemoveFromPoints(CellData(rec, cells + 1), kCell * (old - cells));
        }
    }
    // The count is written after the loop, when every dynamic record has its new size; Records
    // would misread the section if it ran in between.
    StoreU16(Points(), kPointsCells, uint16_t(cells));
    IndexCurrentShapeSections();
    return true;
}

void NextAnimationCell() {
    const int32_t c = CurrentCell();
    // Stepping past the last cell wraps to the first; PreviousAnimationCell wraps the other way.
    gShapeCurrentCell = int16_t(c >= Cells() ? 1 : c + 1);
    ShowShapeCell(gShapeCurrentCell, false);
    RedrawShapeEditor(1);
}

void PreviousAnimationCell() {
    const int32_t c = CurrentCell();
    gShapeCurrentCell = int16_t(c <= 1 ? Cells() : c - 1);
    ShowShapeCell(gShapeCurrentCell, false);
    RedrawShapeEditor(1);
}

void InsertAnimationCell() {
    if (!Points() || !gShapeEditObject) return;
    const int32_t cells = Cells(), current = CurrentCell();
    if (cells >= kMaxShapeCells) return;
    const uint32_t code = gCurrentShapeCommand;
    const bool before = code == SHAPECMD_INSERT_CELL_BEFORE || code == SHAPECMD_INSERT_CELL_FIRST;
    // `a` is the number of old cells that stay in front of the new one. With 5 cells and cell 3
    // current, before gives 2, after gives 3, first gives 0, and at the end gives 5; the new cell
    // is a + 1.
    const int32_t a = code == SHAPECMD_INSERT_CELL_BEFORE  ? current - 1
                      : code == SHAPECMD_INSERT_CELL_AFTER ? current
                      : code == SHAPECMD_INSERT_CELL_FIRST ? 0
                                                           : cells;
    int32_t n = 0, rows = 0;
    const bool colours = AnimatedColours(&n, &rows) != nullptr && rows > 0;
    const int32_t grow = kCell * DynamicCount();
    // Both sections and the whole buffer are checked before the step opens, so a refusal leaves
    // the shape and the undo journal untouched.
    if (SecLength(Points()) + grow > kMaxSectionLength || !HasRoom(grow + (colours ? n : 0)) ||
        (colours && SecLength(gShapeEditSections[SHAPE_SECTION_ANIMCOLOURS]) + n > kMaxSectionLength)) {
        Alert(MSG_SHAPE_TOO_LONG);
        return;
    }
    OpenStep();
    // The new cell copies the cell that will follow it (before, at the start)
    // or the one before it (after, at the end).
    const int32_t source = before ? a + 1 : a;  // 1-based in the old cells
    const std::vector<PointRecord> records = Records();
    for (auto r = records.rbegin(); r != records.rend(); ++r) {
        uint8_t* rec = Points() + r->offset;
        if (!Dynamic(rec)) continue;
        // The block is copied out first because the insertion shifts the bytes it would be read
        // from.
        uint8_t copy[kCell];
        std::memcpy(copy, CellData(rec, source), kCell);
        InsertInPoints(CellData(rec, a + 1), copy, kCell);
    }
    StoreU16(Points(), kPointsCells, uint16_t(cells + 1));
    // The colour section may have moved with the insertion, so the sections are indexed again
    // before AnimatedColours is asked for it.
    IndexCurrentShapeSections();
    if (uint8_t* s = AnimatedColours(&n, &rows); s && rows > 0) {
        // The table may have fewer rows than the shape has cells; the new row then goes at its
        // end. It copies the current cell's colours, or the last row's if the current cell has
        // none, even when the point data comes from another cell.
        const int32_t row = std::min(a, rows);
        const int32_t from = std::min(current, rows) - 1;
        std::vector<uint8_t> copy(s + T_SHAPEANIMCOLOURS::kTable + from * n, s + T_SHAPEANIMCOLOURS::kTable + (from + 1) * n);
        ReplaceShapeBufferBytes(s + T_SHAPEANIMCOLOURS::kTable + row * n, n, 0, copy.data());
        StoreU16(s, T_SHAPEANIMCOLOURS::kSteps, uint16_t(rows + 1));
        StoreU16(s, T_SHAPESECTION::kLength, uint16_t(SecLength(s) + n));
        IndexCurrentShapeSections();
    }
    gShapeCurrentCell = int16_t(a + 1);
    ShowShapeCell(a + 1, true);
    CloseStep(SHAPESTEP_INSERT_CELL);
    gShapeEditModified = 1;
    RedrawShapeEditor(1);
}

void DeleteAnimationCell() {
    // The last remaining cell cannot be deleted, since every dynamic point needs at least one
    // block.
    if (!Points() || Cells() < 2) return;
    const int32_t cells = Cells(), current = CurrentCell();
    OpenStep();
    const std::vector<PointRecord> records = Records();
    for (auto r = records.rbegin(); r != records.rend(); ++r) {
        uint8_t* rec = Points() + r->offset;
        if (Dynamic(rec)) RemoveFromPoints(CellData(rec, current), kCell);
    }
    StoreU16(Points(), kPointsCells, uint16_t(cells - 1));
    IndexCurrentShapeSections();
    int32_t n = 0, rows = 0;
    // A colour row is removed only if the table reaches the deleted cell; a shorter table stays as
    // it is.
    if (uint8_t* s = AnimatedColours(&n, &rows); s && rows >= current) {
        ReplaceShapeBufferBytes(s + T_SHAPEANIMCOLOURS::kTable + (current - 1) * n, 0, n, nullptr);
        StoreU16(s, T_SHAPEANIMCOLOURS::kSteps, uint16_t(rows - 1));
        StoreU16(s, T_SHAPESECTION::kLength, uint16_t(SecLength(s) - n));
        IndexCurrentShapeSections();
    }
    // The cell that followed the deleted one takes its number and becomes current. Deleting cell 5
    // of 5 makes cell 4 current.
    gShapeCurrentCell = int16_t(std::min(current, cells - 1));
    ShowShapeCell(gShapeCurrentCell, true);
    CloseStep(SHAPESTEP_DELETE_CELL);
    gShapeEditModified = 1;
    RedrawShapeEditor(1);
}

void MarkAnimationCell() { gShapeMarkedCell = gShapeCurrentCell; }

namespace {

// The checks Copy and Tween share: false (with the message) when the mark
// cannot be used.
bool MarkUsable(int32_t m, int32_t c) {
    // Catches a cell never marked (0) as well as a mark left beyond the end after cells were
    // deleted. Such a mark is cleared, unless it equals the current cell.
    if (m < 1 || m > Cells()) {
        if (m != c) {
            Alert(MSG_SHAPE_MARK_INVALID);
            gShapeMarkedCell = 0;
        } else {
            Alert(MSG_SHAPE_MARK_IS_CURRENT);
        }
        return false;
    }
    if (m == c) {
        Alert(MSG_SHAPE_MARK_IS_CURRENT);
        return false;
    }
    return true;
}

}  // namespace

void CopyMarkedCell() {
    const int32_t m = gShapeMarkedCell, c = gShapeCurrentCell;
    if (!Points() || !MarkUsable(m, c)) return;
    OpenStep();
    int32_t copied = 0;
    for (const PointRecord& r : Records()) {
        uint8_t* rec = Points() + r.offset;
        // Only selected dynamic points take part; a static point has no separate block for each
        // cell.
        if (!Dynamic(rec) || !PointSelected(r.number)) continue;
        std::memmove(CellData(rec, c), CellData(rec, m), kCell);
        ++copied;
    }
    CloseStep(SHAPESTEP_COPY_CELL);
    RedrawShapeEditor(1);
    if (copied > 0) {
        // The mark is used up by a successful copy but kept when no point changed, so the user can
        // select points and try again.
        gShapeMarkedCell = 0;
        gShapeEditModified = 1;
    } else {
        Alert(MSG_SHAPE_NO_DYNAMIC_CHANGED);
    }
}

void TweenAnimationCells() {
    int32_t m = gShapeMarkedCell, c = gShapeCurrentCell;
    if (!Points() || !MarkUsable(m, c)) return;
    ChainNextDialogue();
    const int32_t answer = RunDialogue("ALERT_TWTYPE");
    // Cancel, or no alert to ask with, tweens linearly.
    const int32_t type = uint32_t(answer) == RESULT_CANCEL || gRunShowedNothing ? TWEEN_LINEAR : (answer & 0xFF);
    OpenStep();
    // The later of the two cells becomes the current one, inside the step.
    if (c < m) {
        std::swap(m, c);
        gShapeCurrentCell = int16_t(c);
        gShapeMarkedCell = int16_t(m);
        ShowShapeCell(c, false);
    }
    int32_t tweened = 0;
    for (const PointRecord& r : Records()) {
        uint8_t* rec = Points() + r.offset;
        if (!Dynamic(rec) || !PointSelected(r.number)) continue;
        ++tweened;
        const uint16_t kind = LoadU16(rec, T_SHAPEPOINT::kKind) & POINT_KIND_MASK;
        const uint8_t* dm = CellData(rec, m);
        const uint8_t* dc = CellData(rec, c);
        const int32_t fm = GeometricFraction(dm);
        const int32_t fc = GeometricFraction(dc);
        // Equal first base points mean both fractions count from the same end. If they differ, the
        // later fraction counts from the other end and is turned round: 64 becomes 256 - 64 = 192.
        const bool sameBase = LoadI16(dm, GEOPOINT_BASE_A) == LoadI16(dc, GEOPOINT_BASE_A);
        const int32_t target = sameBase ? fc : kFractionOne - fc;
        for (int32_t k = m + 1; k < c; ++k) {
            // The cell's share of the way from m to c: between cells 1 and 5, cell 3 gets 2 *
            // 16384 / 4 = 8192, one half. The two end cells are never written.
            const int32_t u = (k - m) * kOne / (c - m);
            const int64_t l = TweenFraction(type, u);
            uint8_t* dk = CellData(rec, k);
            if (kind == POINT_GEOMETRIC) {
                // From 64 to 192, a linear quarter of the way gives 96. A cell with the first
                // cell's base stores 96, any other 160; the base points themselves are not
                // changed.
                const int32_t D = int32_t(fm + l * (target - fm) / kOne);
                StoreGeometricFraction(dk, LoadI16(dk, GEOPOINT_BASE_A) == LoadI16(dm, GEOPOINT_BASE_A) ? D : kFractionOne - D);
                continue;
            }
            for (int a = 0; a < 3; ++a) {
                const size_t at = size_t(T_SHAPEPOINT::Coord(a));
                // Unsigned coordinates need their own path: halfway from 30000 to 40000 is 35000,
                // but read as signed words 40000 would be -25536 and the tween would run the wrong
                // way.
                if (kind == POINT_ABSOLUTE_UNSIGNED) {
                    const int64_t vm = LoadU16(dm, at), vc = LoadU16(dc, at);
                    StoreU16(dk, at, uint16_t(vm + l * (vc - vm) / kOne));
                } else {
                    const int64_t vm = LoadI16(dm, at), vc = LoadI16(dc, at);
                    StoreI16(dk, at, int16_t(vm + l * (vc - vm) / kOne));
                }
            }
        }
    }
    CloseStep(SHAPESTEP_TWEEN);
    RedrawShapeEditor(1);
    if (tweened == 0) {
        Alert(MSG_SHAPE_NO_DYNAMIC_CHANGED);
    } else {
        gShapeMarkedCell = 0;
        gShapeEditModified = 1;
    }
}

void MakePointsDynamic() {
    if (!Points()) return;
    // In script mode the mode value itself is the channel number and no dialogue is shown.
    int32_t channel = gShapeScriptMode;
    if (!gShapeScriptMode) {
        if (gShapeSelectionHead < 0) return;
        uint8_t* block = gShapeDialogueBlock;
        block[0] = 1;
        DialogueDataScope scope(block, 0, kShapeDialogueBlockSize);
        if (uint32_t(RunDialogue("EDIT_S_ANICON")) != RESULT_OK) return;
        channel = block[0];
    }
    channel = std::clamp(channel, 1, kAnimChannelCount);
    const uint16_t bits = uint16_t((channel - 1) << kPointChannelShift);
    const int32_t cells = Cells();
    int32_t grow = 0;
    const std::vector<PointRecord> records = Records();
    for (const PointRecord& r : records)
        if (PointSelected(r.number) && !Dynamic(Points() + r.offset)) grow += kCell * (cells - 1);
    if (SecLength(Points()) + grow > kMaxSectionLength || !HasRoom(grow)) {
        Alert(MSG_SHAPE_TOO_LONG);
        return;
    }
    OpenStep();
    // An unset cell count becomes an explicit 1 once dynamic records are about to depend on it.
    if (CellWord() < 1) StoreU16(Points(), kPointsCells, 1);
    for (auto r = records.rbegin(); r != records.rend(); ++r) {
        if (!PointSelected(r->number)) continue;
        uint8_t* rec = Points() + r->offset;
        gShapeEditModified = 1;
        const uint16_t kind = LoadU16(rec, T_SHAPEPOINT::kKind);
        StoreU16(rec, T_SHAPEPOINT::kKind, uint16_t((kind & ~POINT_CHANNEL_MASK) | bits | POINT_DYNAMIC));
        // A point that was already dynamic keeps its cells. The test uses the kind read before the
        // bit was set, so it still tells old dynamic points from new ones.
        if (kind & POINT_DYNAMIC) continue;
        std::vector<uint8_t> copies;
        // The static position is already block 1; it is repeated for cells 2 and up, so the point
        // starts out motionless.
        for (int32_t c = 1; c < cells; ++c) copies.insert(copies.end(), CellData(rec, 1), CellData(rec, 1) + kCell);
        if (!copies.empty()) InsertInPoints(CellData(rec, 2), copies.data(), int32_t(copies.size()));
    }
    IndexCurrentShapeSections();
    CloseStep(SHAPESTEP_STATIC_DYNAMIC);
    RedrawShapeEditor(1);
}

void MakePointsStatic() {
    if (!Points()) return;
    const int32_t cells = Cells(), current = CurrentCell();
    OpenStep();
    const std::vector<PointRecord> records = Records();
    for (auto r = records.rbegin(); r != records.rend(); ++r) {
        uint8_t* rec = Points() + r->offset;
        if (!PointSelected(r->number) || !Dynamic(rec)) continue;
        uint8_t kept[kCell];
        // Saved before the removal, which drops cell 2 and all later ones, perhaps including the
        // current one. The point thus stays where it is shown, not where cell 1 had it. Its
        // channel bits are kept.
        std::memcpy(kept, CellData(rec, current), kCell);
        if (cells > 1) RemoveFromPoints(CellData(rec, 2), kCell * (cells - 1));
        StoreU16(rec, T_SHAPEPOINT::kKind, uint16_t(LoadU16(rec, T_SHAPEPOINT::kKind) & ~POINT_DYNAMIC));
        std::memcpy(CellData(rec, 1), kept, kCell);
        gShapeEditModified = 1;
    }
    IndexCurrentShapeSections();
    CloseStep(SHAPESTEP_STATIC_DYNAMIC);
    RedrawShapeEditor(1);
}

void RunAnimationDialogue() {
    static bool running = false;
    // Commands are dispatched from inside the loop, so a nested call must return at once instead
    // of starting a second loop.
    if (running) return;
    running = true;
    gShapeAnimDialogueOpen = 1;
    // An in-world form of the dialogue shows its items plainly; the shell's dialog serves the name first.
    if (uint8_t* dialogue = FindDialogueByName("EDIT_S_ANIM")) ClearDialItemFlags(dialogue, 0, kAnimItemStyleCleared);
    // Waits until the main button is released, so a press still held from before does not reach
    // the dialogue.
    while (gMouseState && (gMouseState->buttons & POINTER_BUTTON_MAIN))
        if (!PumpMessages()) break;
    uint8_t* block = gShapeDialogueBlock;
    for (;;) {
        // Filled again on every pass, because commands change the cells and the mark, and
        // MakePointsDynamic uses the same block for its own dialogue.
        block[ANIMDLG_CURRENT] = uint8_t(gShapeCurrentCell);
        block[ANIMDLG_CELLS] = uint8_t(std::min(Cells(), kMaxShapeCells));
        StoreI16(block, ANIMDLG_MARKED, gShapeMarkedCell);
        int32_t r;
        {
            // The scope ends before a command is dispatched, so a dialogue opened by that command
            // can bind the block itself.
            DialogueDataScope scope(block, 0, kShapeDialogueBlockSize);
            r = RunDialogue("EDIT_S_ANIM");
        }
        // Without this exit the loop would spin forever when there is no dialogue to show.
        if (gRunShowedNothing) break;
        if (uint32_t(r) == RESULT_OK || uint32_t(r) == RESULT_CANCEL || !gShapeEditObject) break;
        if (r >= 0) {
            DispatchShapeCommand(uint32_t(r) == kAnimDialogueViewClick ? SHAPECMD_VIEW_CLICK : uint32_t(r));
            gShapeWheelDelta = 0;
            continue;
        }
        // Nothing was chosen: the pointer and keys act on the view meanwhile.
        if (gMouseState && (gMouseState->buttons & POINTER_BUTTON_MAIN)) continue;
        PostWheelZoom();
        PollInput();
        // The view is loaded before the queued events act on it and stored afterwards, so their
        // changes last into the next pass.
        LoadShapeView(0);
        DrainEvents(DispatchShapeCommand);
        StoreShapeView(0);
        RedrawShapeEditor(0);
        if (!PumpMessages()) break;
    }
    gShapeAnimDialogueOpen = 0;
    RedrawShapeEditor(1);
    running = false;
}
