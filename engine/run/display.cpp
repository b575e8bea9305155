/*
 * Collects a frame's 2D items (polygons, rectangles, text, images) in three drawing lists and
 * draws them, with helpers that clear screens and present the frame. AppendDisplayItem opens a
 * record at a list's frame start, adds items behind it and keeps an end mark after the last one.
 * FlushList closes the record and hands it to ReplayDrawingList, which passes the list whole to a
 * display that draws lists itself, or else walks it item by item. The header, batch, byte count
 * and write pointer of a list describe one open record and must change together. DrawFrameLists
 * comes after the renderer has filled its lists, and CloseDisplayRecords before they are started
 * over.
 */
#include "engine/run/display.h"
#include "engine/core_upcalls.h"
#include "engine/run/clipping.h"
#include "engine/run/facet_output.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/hierarchy.h"
#include "engine/core/pointer.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"
#include "engine/run/layer2d.h"
#include "engine/run/transform.h"

// Shared by the clears here and the polygon fills. A lineCount of 0 means empty, so each clear
// sets it back to 0 after its drawing call.
T_SPANLIST gSpanList;
uint8_t gPolygonRecord[kPolygonRecordSize];
uint8_t gFillPolygonRecord[kPolygonRecordSize];
// Start of the record that is open in each list, or null when none is. AppendDisplayItem opens one
// on demand and CloseList forgets it.
uint8_t* gDisplayListHeaders[3];
// Head of the batch that the next polygon may join. It points into the open record, so it must be
// dropped together with that record.
uint8_t* gPolygonBatch[3];
uint8_t* gRectBatch[3];
// Bytes from the open record's header to the write pointer, header included and end mark not.
int32_t gDisplayListUsed[3];
// Kind of the item appended last. A change of kind starts a new batch, which keeps the drawing
// order: polygon, rectangle, polygon makes three batches, not two.
int16_t gDisplayListLastKind[3];
int16_t gPolygonSkipCount;
// Index into the viewpoint tables; a negative value shows no path.
int16_t gShownViewPath = -1;

namespace {

// A batch stores its length in 16 bits, so a batch stops growing before an addition would take it
// past this value.
constexpr int32_t kBatchLimit = 65000;
// Bytes kept free behind each item. The end mark is written into this room.
constexpr int32_t kListMargin = 1000;
// Bounds the recursion through child links, so that a loop in them ends; deeper records are not
// drawn.
constexpr int32_t kMaxReplayDepth = 64;

T_DISPLAYREQUEST gBracketRequest;

// The capacity the list buffers were made with (start-up bounds it).
int32_t Capacity() { return int32_t(std::min<uint32_t>(gDrawListCapacity, kMaxDrawListCapacity)); }

// The first and one-past-last byte of the buffer that holds `p`, or false.
bool BufferRange(const uint8_t* p, uint8_t** start, uint8_t** end) {
    if (!p) return false;
    int64_t cap = Capacity();
    // Buffer 0 may be moved to its second half for the pointer view's list;
    // the whole block runs from gDrawListEnd - capacity.
    uint8_t* b0 = gDrawListEnd ? gDrawListEnd - cap : gDrawListBuffers[0];
    const struct {
        uint8_t* s;
        int64_t n;
    } ranges[] = {{b0, 2 * cap}, {gDrawListBuffers[1], cap}, {gDrawListBuffers[2], cap}};
    // The ranges are half open: a pointer equal to a buffer's end is not inside it. Buffers that
    // were not allocated are passed over.
    for (const auto& r : ranges) {
        if (r.s && p >= r.s && p < r.s + r.n) {
            *start = r.s;
            *end = r.s + r.n;
            return true;
        }
    }
    return false;
}

// A list with no frame start set begins at the start of its buffer.
uint8_t* FrameStart(int16_t list) {
    return gDrawListFrameStart[list] ? gDrawListFrameStart[list] : gDrawListBuffers[list];
}

// Used in pairs around the two ALT batch kinds: DISPREQ_ALTERNATE before the batch and
// DISPREQ_SET_MODE after it. Leaving out the second would let the first act on the items that
// follow.
void SendBracket(int16_t code, uint8_t mode) {
    gBracketRequest = {};
    gBracketRequest.pointSize = int16_t(gDrawListPointSize);
    gBracketRequest.code = code;
    gBracketRequest.mode = mode;
    CallDisplayOp(DISPOP_REQUEST, &gBracketRequest);
}

// Bytes from one vertex to the next. The lower bound of 4 holds the two 16-bit coordinates, the
// upper bound of 20 is what the buffer in AppendLineItem is sized for. Writers and readers of
// polygon records must both use this value, or the vertices fall out of step.
int32_t PointSize() { return std::clamp<int32_t>(gDrawListPointSize, 4, 20); }

// Empties the span list; lines left with a count (a "keep filling" polygon
// that never got its partner) are cleared so they cannot join a later fill.
void ResetSpanList() {
    if (gSpanList.lineCount != 0) {
        int first = std::clamp<int>(gSpanList.firstLine, 0, kSpanListLines);
        int last = std::clamp<int>(gSpanList.firstLine + gSpanList.lineCount, 0, kSpanListLines);
        for (int y = first; y < last; ++y) gSpanList.lines[y].count = 0;
    }
    gSpanList.lineCount = 0;
}

// Forgets the open record without drawing it. The bytes and the write pointer stay as they are;
// the next append starts again at the frame start.
void CloseList(int16_t list) {
    gDisplayListHeaders[list] = nullptr;
    gPolygonBatch[list] = nullptr;
    gRectBatch[list] = nullptr;
    gDisplayListUsed[list] = 0;
}

// Draws what list `list` holds and closes its record.
void FlushList(int16_t list) {
    // Steps over the 16-bit end mark, so that the length ReplayDrawingList works out from this
    // pointer includes it.
    if (gDrawListWritePtrs[list]) gDrawListWritePtrs[list] += 2;
    // Taken before CloseList, which sets the header pointer to null.
    uint8_t* start = gDisplayListHeaders[list];
    CloseList(list);
    ReplayDrawingList(start);
}

// Size of the item that kind/data/length would append (batch head not counted).
int32_t ItemSize(int16_t kind, const void* data, uint16_t length, int32_t* textChars) {
    switch (kind) {
        case DISPITEM_POLYGONS:
        case DISPITEM_POLYGONS_ALT:
        case DISPITEM_RECTS:
        case DISPITEM_RECTS_ALT:
            return length;
        case DISPITEM_TEXT: {
            auto* t = static_cast<const T_TEXTREC*>(data);
            if (!t->text) return -1;
            // Counts the terminator too. The bound keeps the whole item within 65535 bytes, the
            // most its 16-bit length can hold.
            int32_t n = int32_t(strnlen(t->text, 65535 - 4 - kTextRecordSize - 1)) + 1;
            // A count of 0 or more can shorten the copy: "HELLO" takes 6 bytes with count -1, but
            // 3 bytes and no terminator with count 3.
            if (t->count >= 0 && t->count < n) n = t->count;
            *textChars = n;
            return 4 + kTextRecordSize + n;
        }
        case DISPITEM_IMAGE:
            return 4 + length;
        default:
            return 0;
    }
}

// Declared ahead because a polygon batch replays the record's children, which are records
// themselves.
void ReplayRecord(uint8_t* record, int depth);

// Goes over the batch twice: first the polygons flagged POLYFLAG_BEFORE_CHILDREN, then the
// record's children, then the other polygons. With A and C flagged and B not, the order is A, C,
// children, B. nestedDone is shared by the batches of one record, so the children are drawn once,
// at its first batch.
void ReplayPolygonBatch(uint8_t* batch, uint8_t* itemEnd, uint8_t* record, bool* nestedDone, int depth) {
    uint16_t count = LoadU16(batch, ITEM_COUNT);
    int32_t ps = PointSize();
    uint8_t *listStart, *listEnd;
    uint8_t* b0 = gDrawListEnd ? gDrawListEnd - Capacity() : gDrawListBuffers[0];
    // Flag 0x10 has a different meaning in list 0, so the batch's address decides how it is read
    // below.
    const bool inList0 = BufferRange(batch, &listStart, &listEnd) && listStart == b0;
    for (int pass = 0; pass < 2; ++pass) {
        uint8_t* p = batch + 6;
        for (uint16_t i = 0; i < count; ++i) {
            // Checks that the fixed part is there before the vertex count is read from it; the
            // check on size then covers the vertices. A record that is cut short ends the pass.
            if (itemEnd - p < POLY_VERTICES) break;
            int32_t n = LoadU16(p, POLY_COUNT) & kPolyCountMask;
            int32_t size = POLY_VERTICES + n * ps;
            if (itemEnd - p < size) break;
            bool before = (LoadU8(p, POLY_FLAGS) & POLYFLAG_BEFORE_CHILDREN) != 0;
            // In the 3D list, flag 0x10 marks a texture record that stands
            // before the polygon it textures: both go to the texture drawing,
            // never to the generic polygon drawing (where 0x10 means ellipse).
            if (inList0 && (LoadU8(p, POLY_FLAGS) & 0x10)) {
                uint8_t* polygon = p + size;
                if (i + 1 >= count) break;  // a texture record with no polygon behind it
                if (itemEnd - polygon < POLY_VERTICES) break;
                int32_t pn = LoadU16(polygon, POLY_COUNT) & kPolyCountMask;
                int32_t psize = POLY_VERTICES + pn * ps;
                if (itemEnd - polygon < psize) break;
                // The texture record's flag picks the pass for the pair; the polygon's own flag is
                // not looked at. When DrawTexturedPolygon returns false, the polygon is drawn
                // plain.
                if (before == (pass == 0) && !DrawTexturedPolygon(p, polygon)) DrawPolygonItem(polygon);
                p = polygon + psize;
                // The texture record and its polygon count as two entries of the batch, so the
                // index moves one further than the loop does.
                ++i;
                continue;
            }
            if (before == (pass == 0)) DrawPolygonItem(p);
            p += size;
        }
        // Reached even if the first pass stopped early, so a damaged batch does not cost the
        // children.
        if (pass == 0 && !*nestedDone) {
            uint8_t* nested = static_cast<uint8_t*>(PtrOf(LoadU32(record, DLE_FIRST_CHILD)));
            if (nested) {
                *nestedDone = true;
                ReplayRecord(nested, depth + 1);
            }
        }
    }
}

// Takes the characters from behind the text record in the item itself and does not follow the
// pointer stored in TEXTREC_TEXT.
void ReplayText(uint8_t* item, int32_t length) {
    if (length < 4 + kTextRecordSize) return;
    const uint8_t* rec = item + 4;
    int32_t stored = length - 4 - kTextRecordSize;
    const char* text = reinterpret_cast<const char*>(item + 4 + kTextRecordSize);
    int16_t count = LoadI16(rec, TEXTREC_COUNT);
    // The copy holds the terminator unless the count limited it.
    if (count < 0 && !std::memchr(text, 0, size_t(stored))) count = int16_t(stored);
    // Never reads past the stored characters: a count of 10 with 3 stored becomes 3. A negative
    // count stays negative when the terminator was stored.
    if (count > stored) count = int16_t(stored);
    DrawText2D(LoadI16(rec, TEXTREC_X), LoadI16(rec, TEXTREC_Y), LoadU8(rec, TEXTREC_FOREGROUND),
                     LoadU8(rec, TEXTREC_BACKGROUND), LoadI16(rec, TEXTREC_FONT), count,
                     LoadI16(rec, TEXTREC_FORMAT), LoadU8(rec, TEXTREC_FLAGS), text);
}

void ReplayRects(uint8_t* batch, uint8_t* itemEnd) {
    uint16_t count = LoadU16(batch, ITEM_COUNT);
    uint8_t* p = batch + ITEM_POLYGONS;
    // Stops at the batch's count or where less than a whole rectangle is left, whichever comes
    // first.
    for (uint16_t i = 0; i < count && itemEnd - p >= kRectRecordSize; ++i, p += kRectRecordSize)
        FillRect2D(LoadI16(p, RECT_X0), LoadI16(p, RECT_Y0), LoadI16(p, RECT_X1), LoadI16(p, RECT_Y1),
                   LoadU8(p, RECT_COLOUR));
}

// Replays one chain of object records.
void ReplayRecord(uint8_t* record, int depth) {
    // Follows the DLE_NEXT links in a loop and the child links by recursion, so a long chain of
    // siblings uses no extra stack.
    if (depth > kMaxReplayDepth) return;
    // Ends the walk if the chain links back to itself.
    int guard = 0;
    while (record && guard++ < kMaxObjects) {
        uint8_t *start, *end;
        // Each link must lead into one of the list buffers with room for a header and an end mark;
        // if not, the rest of the chain is dropped.
        if (!BufferRange(record, &start, &end) || end - record < kDrawListHeaderSize + 2) return;
        if (LoadI16(record, DLE_TYPE) != 0) return;
        uint16_t headerLength = LoadU16(record, DLE_HEADER_LENGTH);
        if (headerLength < kDrawListHeaderSize || end - record < headerLength + 2) return;
        bool nestedDone = false;
        // Items start after the header length stored in the record, which may be longer than
        // kDrawListHeaderSize.
        uint8_t* p = record + headerLength;
        while (end - p >= 2) {
            int16_t kind = LoadI16(p, ITEM_KIND);
            // The end mark is only 2 bytes long, so the kind is tested before the rest of the item
            // head is expected.
            if (kind == DISPITEM_END || end - p < kItemHeadSize) break;
            uint16_t length = LoadU16(p, ITEM_LENGTH);
            // A length shorter than the head could leave p where it is and the loop would not end;
            // a longer one than the remaining bytes would lead out of the buffer.
            if (length < kItemHeadSize || length > end - p) break;
            uint8_t* itemEnd = p + length;
            switch (kind) {
                case DISPITEM_POLYGONS:
                case DISPITEM_POLYGONS_ALT:
                    // Leaves the switch only: the item is skipped and the walk goes on at itemEnd.
                    // The 6 bytes are the batch head with its count.
                    if (length < 6) break;
                    if (kind == DISPITEM_POLYGONS_ALT) SendBracket(DISPREQ_ALTERNATE, 255);
                    ReplayPolygonBatch(p, itemEnd, record, &nestedDone, depth);
                    if (kind == DISPITEM_POLYGONS_ALT) SendBracket(DISPREQ_SET_MODE, 255);
                    break;
                case DISPITEM_TEXT:
                    ReplayText(p, length);
                    break;
                case DISPITEM_IMAGE:
                    if (length >= 4 + kImageRecordSize) CallDisplayOp(DISPOP_IMAGE, p + 4);
                    break;
                case DISPITEM_RECTS:
                case DISPITEM_RECTS_ALT:
                    if (length < 6) break;
                    if (kind == DISPITEM_RECTS_ALT) SendBracket(DISPREQ_ALTERNATE, 255);
                    ReplayRects(p, itemEnd);
                    if (kind == DISPITEM_RECTS_ALT) SendBracket(DISPREQ_SET_MODE, 255);
                    break;
                // Items of an unknown kind are stepped over by their length.
                default:
                    break;
            }
            p = itemEnd;
        }
        // A record without a polygon batch has not drawn its children yet, so they come after its
        // items.
        if (!nestedDone) {
            uint8_t* nested = static_cast<uint8_t*>(PtrOf(LoadU32(record, DLE_FIRST_CHILD)));
            if (nested) ReplayRecord(nested, depth + 1);
        }
        record = static_cast<uint8_t*>(PtrOf(LoadU32(record, DLE_NEXT)));
    }
}

// ---- overlay marks ------------------------------------------------------------------------------

int16_t ViewWord(int32_t off) { return LoadI16(gCurrentView, size_t(off)); }

// Goes to list 2, which DrawFrameLists draws last, so the marks lie over the picture.
void QueueRect(int16_t x0, int16_t y0, int16_t x1, int16_t y1, uint8_t colour) {
    uint8_t r[kRectRecordSize] = {};
    StoreI16(r, RECT_X0, x0);
    StoreI16(r, RECT_Y0, y0);
    StoreI16(r, RECT_X1, x1);
    StoreI16(r, RECT_Y1, y1);
    StoreU8(r, RECT_COLOUR, colour);
    AppendDisplayItem(DISPITEM_RECTS, r, kRectRecordSize, 0, 2);
}

void QueueSegment(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t colour) {
    AppendLineItem(int16_t(x0), int16_t(y0), int16_t(x1), int16_t(y1), colour, 2);
}

int32_t Clamp32(int64_t v, int32_t lo, int32_t hi) { return int32_t(std::clamp<int64_t>(v, lo, hi)); }

// Marks the points of the shown path with small crosses, starting at the current frame and
// wrapping round to the points before it. Key frames get a larger cross in another colour.
void DrawViewPath() {
    int v = gShownViewPath;
    if (v < 0 || v >= kMaxViewpoints) return;
    const uint8_t* rec = gViewpointTable[v];
    const uint8_t* points = gViewpointPoints[v];
    if (!rec || !points) return;
    int32_t length = LoadU16(rec, VP_FRAMES);
    int32_t current = LoadU16(rec, VP_FRAME);
    // The number of keys is in the low 12 bits of the word.
    int32_t keys = LoadU16(rec, VP_KEYS) & 0xFFF;
    if (length <= 0) return;
    // The points must lie inside the path data block.
    if (gViewPathData && points >= gViewPathData &&
        (points - gViewPathData) + int64_t(length) * 12 > gViewPathDataSize)
        return;
    // Thins out long paths: 500 points give step 1 and all are tried, 2500 give step 3 and every
    // third is tried. A point recognised as a key passes whatever the step.
    int32_t step = length / 1000 + 1;
    int32_t key = 0;
    // Finds the first key at or after the current frame: with keys at 0, 30 and 60 and frame 40
    // that is key 2. If there is none, key 0 stands, because the walk wraps to the start of the
    // path.
    for (int32_t k = 0; k < keys; ++k)
        if (LoadU16(rec, size_t(VP_FIRST_KEY + VP_KEY_SIZE * k + VPKEY_FRAME)) >= current) {
            key = k;
            break;
        }
    int16_t left = ViewWord(VIEWREC_LEFT), right = ViewWord(VIEWREC_RIGHT), top = ViewWord(VIEWREC_TOP),
            bottom = ViewWord(VIEWREC_BOTTOM);
    int32_t cx = ViewWord(VIEWREC_CENTRE_X), cy = ViewWord(VIEWREC_CENTRE_Y), hw = ViewWord(VIEWREC_HALF_WIDTH), hh = ViewWord(VIEWREC_HALF_HEIGHT);
    for (int32_t i = 0; i < length; ++i) {
        int32_t index = (current + i) % length;
        bool isKey = keys > 0 && index == LoadU16(rec, size_t(VP_FIRST_KEY + VP_KEY_SIZE * key + VPKEY_FRAME));
        if (!isKey && step != 1 && index % step != 0) continue;
        int32_t p[3] = {LoadI32(points, size_t(index) * 12), LoadI32(points, size_t(index) * 12 + 4),
                        LoadI32(points, size_t(index) * 12 + 8)};
        LocalToWorldPosition(&p[0], &p[1], &p[2], uint16_t(LoadI16(rec, VP_OBJECT)), LoadU8(gCurrentView, VIEWREC_LOCKS), nullptr);
        int64_t d[3];
        // The difference of two 32-bit coordinates can need 33 bits, hence the 64-bit values.
        for (int a = 0; a < 3; ++a) d[a] = int64_t(p[a]) - LoadI32(gCurrentView, size_t(VIEWREC_EYE + 4 * a));  // minus the eye
        int halvings = 0;
        // Halves the three components together, which keeps the direction, until they fit the
        // 16-bit rotation: 100000 takes 3 halvings to 12500. With a limit of 16384 the vector is
        // at most about 28378 long, so a pure rotation cannot push a component past int16.
        while (std::max({std::llabs(d[0]), std::llabs(d[1]), std::llabs(d[2])}) > 0x4000) {
            for (auto& c : d) c >>= 1;
            ++halvings;
        }
        // RotateVector16 is given z in the fourth word; the third is filled with 0.
        int16_t q[4] = {int16_t(d[0]), int16_t(d[1]), 0, int16_t(d[2])};
        RotateVector16(q, &gViewMatrix, kNotQuarterTurns);
        int32_t x = q[0], y = q[1], z = q[3];
        // The scale has 14 fraction bits: 16384 leaves the depth as it is, 8192 halves it.
        int32_t depth = (z * ViewWord(VIEWREC_SCALE)) >> 14;
        // Code 0 means that neither |x| nor |y| exceeds the depth, so the projected point stays
        // within the view's half width and half height. A depth of 0 would divide by zero below.
        if (ComputeClipCode(x, y, depth) != 0 || depth == 0) continue;
        // Arm length in pixels, shrinking with distance. The halvings are undone first so that far
        // points are not drawn too large. Depth 90 gives 1000 / 100 = 10, or 16 for a key; from
        // depth 991 on it is 0, or 1 for a key.
        int64_t size = 1000 / ((int64_t(depth) << halvings) + 10);
        int32_t sx = depth > 0 ? Clamp32(cx + int64_t(x) * hw / depth, -32768, 32767) : cx;
        // Subtracted because y points up in view space and down on the screen.
        int32_t sy = depth > 0 ? Clamp32(cy - int64_t(y) * hh / depth, -32768, 32767) : cy;
        uint8_t colour = 13;
        if (isKey) {
            colour = 15;
            size = 3 * size / 2 + 1;
            key = (key + 1) % keys;
        }
        QueueSegment(Clamp32(sx - size, left, right), sy, Clamp32(sx + size, left, right), sy, colour);
        QueueSegment(sx, Clamp32(sy - size, top, bottom), sx, Clamp32(sy + size, top, bottom), colour);
    }
}

// The axes model: three axes with arrowheads and their letters.
struct T_SEGMENT {
    int16_t a[3], b[3];
};
// Three axes 1000 units long, 8 edges for each arrowhead and 2 + 3 + 3 strokes for the letters
// make 35. The size must follow the table: entries left out would become zero-length segments at
// the origin.
constexpr T_SEGMENT kAxes[35] = {
    {{0, 0, 0}, {1000, 0, 0}}, {{0, 0, 0}, {0, 1000, 0}}, {{0, 0, 0}, {0, 0, 1000}},
    // x arrowhead
    {{1000, 0, 0}, {750, 50, 0}}, {{1000, 0, 0}, {750, 0, 50}}, {{1000, 0, 0}, {750, -50, 0}},
    {{1000, 0, 0}, {750, 0, -50}}, {{750, 50, 0}, {750, 0, 50}}, {{750, 0, 50}, {750, -50, 0}},
    {{750, -50, 0}, {750, 0, -50}}, {{750, 0, -50}, {750, 50, 0}},
    // y arrowhead
    {{0, 1000, 0}, {50, 750, 0}}, {{0, 1000, 0}, {0, 750, 50}}, {{0, 1000, 0}, {-50, 750, 0}},
    {{0, 1000, 0}, {0, 750, -50}}, {{50, 750, 0}, {0, 750, 50}}, {{0, 750, 50}, {-50, 750, 0}},
    {{-50, 750, 0}, {0, 750, -50}}, {{0, 750, -50}, {50, 750, 0}},
    // z arrowhead
    {{0, 0, 1000}, {50, 0, 750}}, {{0, 0, 1000}, {0, 50, 750}}, {{0, 0, 1000}, {-50, 0, 750}},
    {{0, 0, 1000}, {0, -50, 750}}, {{50, 0, 750}, {0, 50, 750}}, {{0, 50, 750}, {-50, 0, 750}},
    {{-50, 0, 750}, {0, -50, 750}}, {{0, -50, 750}, {50, 0, 750}},
    // X
    {{1100, 100, 0}, {1200, -100, 0}}, {{1200, 100, 0}, {1100, -100, 0}},
    // Y
    {{-50, 1300, 0}, {0, 1200, 0}}, {{50, 1300, 0}, {0, 1200, 0}}, {{0, 1200, 0}, {0, 1100, 0}},
    // Z
    {{0, 100, 1100}, {0, 100, 1200}}, {{0, 100, 1200}, {0, -100, 1100}}, {{0, -100, 1100}, {0, -100, 1200}},
};

// Turns a model point with the view but leaves out the eye position, so the axes rotate and stay
// in one place on the screen. The origin lands at x 2800, y -2800, z 8000; its depth is 4000,
// which puts it 0.7 of the half width to the right of the centre and 0.7 of the half height below
// it.
void AxisPoint(const int16_t* m, int32_t slot) {
    int16_t q[4] = {m[0], m[1], 0, m[2]};
    RotateVector16(q, &gViewMatrix, kNotQuarterTurns);
    int32_t x = q[0] + 2800, y = q[1] - 2800, z = q[3] + 8000;
    int32_t depth = (z * 8192) >> 14;
    int16_t* p = gTransformedPoints + slot * kViewPointWords;
    p[0] = int16_t(std::clamp(x, -32768, 32767));
    p[1] = int16_t(std::clamp(y, -32768, 32767));
    p[2] = int16_t(std::clamp(depth, -32768, 32767));
    p[3] = int16_t(std::clamp(z, -32768, 32767));
    // ClipEdgeToView reads the code as well as the point, so both must be written for the slot.
    gClipCodes[slot] = uint8_t(ComputeClipCode(p[0], p[1], p[2]));
}

void DrawAxes() {
    // The two last work-array slots: the renderer's points are done by now.
    const int32_t a = kViewPointCount - 2, b = kViewPointCount - 1;
    for (const T_SEGMENT& s : kAxes) {
        AxisPoint(s.a, a);
        AxisPoint(s.b, b);
        int16_t out[4];
        // out holds screen ends only when the call returns 1; an edge that is not visible is not
        // queued.
        if (ClipEdgeToView(a, b, out)) QueueSegment(out[0], out[1], out[2], out[3], 13);
    }
}

}  // namespace

// The renderer starts its lists over: a display record still open on them
// would point at bytes the new frame writes over.
void CloseDisplayRecords() {
    // Items that were appended but not flushed are dropped, not drawn.
    for (int16_t list = 0; list < 3; ++list) CloseList(list);
}

// A line is stored as a polygon with two vertices. With a point size of 8, the second vertex
// starts 8 bytes after the first and the item is POLY_VERTICES + 16 bytes long; vertex bytes
// beyond x and y stay 0.
void AppendLineItem(int16_t x0, int16_t y0, int16_t x1, int16_t y1, uint8_t colour, int16_t list) {
    uint8_t item[POLY_VERTICES + 2 * 20] = {};
    int32_t ps = PointSize();
    StoreU8(item, POLY_FLAGS, 0);
    StoreU8(item, POLY_COLOUR, colour);
    StoreU16(item, POLY_COUNT, 2);
    StoreI16(item, int32_t{POLY_VERTICES} + VERTEX_X, x0);
    StoreI16(item, int32_t{POLY_VERTICES} + VERTEX_Y, y0);
    StoreI16(item, size_t(POLY_VERTICES + ps + VERTEX_X), x1);
    StoreI16(item, size_t(POLY_VERTICES + ps + VERTEX_Y), y1);
    AppendDisplayItem(DISPITEM_POLYGONS, item, uint16_t(POLY_VERTICES + 2 * ps), 0, list);
}

// Copies the item into the list, so the caller's data may change afterwards. An item that cannot
// be stored is dropped without a report. Null data or a length of 0 adds nothing and leaves just
// the flush.
void AppendDisplayItem(int16_t kind, const void* data, uint16_t length, uint8_t flush, int16_t list) {
    if (list < 0 || list > 2 || !gDrawListBuffers[list]) return;
    if (data && length) {
        int32_t textChars = 0;
        int32_t size = ItemSize(kind, data, length, &textChars);
        if (size < 0) return;
        // Room: a safety margin behind the item, and never past the end of the buffer.
        uint8_t *bufStart, *bufEnd;
        uint8_t* start = FrameStart(list);
        if (!BufferRange(start, &bufStart, &bufEnd)) return;
        // Measured from the frame start, not the buffer start, because a list may begin further
        // into its buffer.
        int32_t limit = int32_t(std::min<int64_t>(Capacity(), bufEnd - start));
        if (kDrawListHeaderSize + 6 + size + kListMargin > limit) return;  // can never fit
        // Draws what is there to make room, then goes on at the frame start. With a limit of 10000
        // and 8900 bytes used, an item of 200 needs 8900 + 6 + 200 + 1000 = 10106 and flushes
        // first. The 6 bytes for a new batch head are counted even when the item joins an open
        // batch.
        if (gDisplayListHeaders[list] && gDisplayListUsed[list] + 6 + size + kListMargin > limit) FlushList(list);
        if (!gDisplayListHeaders[list]) {
            uint8_t* rec = start;
            // Zeros give type 0 and no child or next link, so a replay draws this record and
            // stops.
            std::memset(rec, 0, kDrawListHeaderSize);
            StoreU16(rec, DLE_HEADER_LENGTH, kDrawListHeaderSize);
            gDisplayListHeaders[list] = rec;
            gDisplayListUsed[list] = kDrawListHeaderSize;
            gDrawListWritePtrs[list] = rec + kDrawListHeaderSize;
            StoreI16(gDrawListWritePtrs[list], ITEM_KIND, DISPITEM_END);
            gDisplayListLastKind[list] = 0;
        }
        // A reference, so that moving w also moves the list's shared write pointer.
        uint8_t*& w = gDrawListWritePtrs[list];
        switch (kind) {
            case DISPITEM_POLYGONS:
            case DISPITEM_POLYGONS_ALT:
            case DISPITEM_RECTS:
            case DISPITEM_RECTS_ALT: {
                bool polygons = kind == DISPITEM_POLYGONS || kind == DISPITEM_POLYGONS_ALT;
                uint8_t*& batch = polygons ? gPolygonBatch[list] : gRectBatch[list];
                // The item joins the open batch only when it directly follows an item of the same
                // kind and the batch has room for it.
                if (gDisplayListLastKind[list] != kind || !batch || LoadU16(batch, ITEM_LENGTH) + length > kBatchLimit) {
                    batch = w;
                    StoreI16(batch, ITEM_KIND, kind);
                    // The length starts with the batch head alone and grows with each item; a
                    // replay uses it to find the next item.
                    StoreU16(batch, ITEM_LENGTH, ITEM_POLYGONS);
                    StoreU16(batch, ITEM_COUNT, 0);
                    w += ITEM_POLYGONS;
                    gDisplayListUsed[list] += ITEM_POLYGONS;
                }
                std::memcpy(w, data, length);
                StoreU16(batch, ITEM_COUNT, uint16_t(LoadU16(batch, ITEM_COUNT) + 1));
                StoreU16(batch, ITEM_LENGTH, uint16_t(LoadU16(batch, ITEM_LENGTH) + length));
                w += length;
                gDisplayListUsed[list] += length;
                break;
            }
            case DISPITEM_TEXT: {
                auto* t = static_cast<const T_TEXTREC*>(data);
                uint8_t* rec = w + kItemHeadSize;
                uint8_t* copy = rec + kTextRecordSize;
                StoreI16(w, ITEM_KIND, kind);
                StoreU16(w, ITEM_LENGTH, uint16_t(size));
                StoreI16(rec, TEXTREC_X, t->x);
                StoreI16(rec, TEXTREC_Y, t->y);
                StoreI16(rec, TEXTREC_FORMAT, t->format);
                StoreI16(rec, TEXTREC_FONT, t->font);
                StoreI16(rec, TEXTREC_COUNT, t->count);
                StoreU8(rec, TEXTREC_BACKGROUND, t->background);
                StoreU8(rec, TEXTREC_FOREGROUND, t->foreground);
                // Points at the copy in the list, not at the caller's string, which need not
                // outlive this call.
                StoreU32(rec, TEXTREC_TEXT, RefOf(copy));
                StoreU8(rec, TEXTREC_FLAGS, t->flags);
                std::memcpy(copy, t->text, size_t(textChars));
                w += size;
                gDisplayListUsed[list] += size;
                break;
            }
            case DISPITEM_IMAGE:
                StoreI16(w, ITEM_KIND, kind);
                StoreU16(w, ITEM_LENGTH, uint16_t(size));
                std::memcpy(w + kItemHeadSize, data, length);
                w += size;
                gDisplayListUsed[list] += size;
                break;
            default:
                break;
        }
        gDisplayListLastKind[list] = kind;
        // The open record's count of bytes is where the next item goes, and
        // the room kept before each append leaves the end mark and the
        // margin inside the buffer.
        assert(w - gDisplayListHeaders[list] == gDisplayListUsed[list]);
        assert(gDisplayListUsed[list] + kItemHeadSize + kListMargin <= limit);
        // Rewritten after each append, so the list can be replayed at any point between appends.
        // The next item overwrites it.
        StoreI16(w, ITEM_KIND, DISPITEM_END);
    }
    // Needs an open record, so flushing a second time draws nothing twice.
    if (flush && gDisplayListHeaders[list] && gDrawListWritePtrs[list] != FrameStart(list)) FlushList(list);
}

// A display with SCREEN_DRAWS_LISTS gets the whole list in one request; for others the records are
// walked here and drawn item by item.
void ReplayDrawingList(uint8_t* record) {
    if (!record) return;
    if (CurrentScreenFlags() & SCREEN_DRAWS_LISTS) {
        static T_LISTDRAWREQUEST request;
        uint8_t *start, *end;
        int32_t length = 0;
        // Looks for the list whose write pointer lies in the same buffer at or behind the record;
        // the distance is the length in bytes. It stays 0 if there is none.
        for (int l = 0; l < 3; ++l)
            if (BufferRange(record, &start, &end) && gDrawListWritePtrs[l] && gDrawListWritePtrs[l] >= record &&
                gDrawListWritePtrs[l] < end) {
                length = int32_t(gDrawListWritePtrs[l] - record);
                break;
            }
        uint32_t flags = gWorldConfigFlags;
        if (gEditorKind != EDITOR_BEHOLDER && gEditorKind != EDITOR_LAYOUT) flags &= ~kConfigFlagInterlace;
        request = {record, record, length, gPolygonSkipCount, flags};
        CallDisplayOp(DISPOP_LIST, &request);
        return;
    }
    // Lines left over from an earlier fill would otherwise be drawn with the first polygon.
    ResetSpanList();
    ReplayRecord(record, 0);
}

void DrawFrameLists() {
    // Must come first: the marks are queued in list 2, which is drawn at the end of this function.
    DrawOverlayMarks();
    // A write pointer still at the frame start means that nothing was written. The call with null
    // data only flushes.
    if (gDrawListFrameStart[1] && gDrawListFrameStart[1] != gDrawListWritePtrs[1])
        AppendDisplayItem(-1, nullptr, 0, 1, 1);
    // Replayed straight from its frame start, without needing a record opened by
    // AppendDisplayItem.
    if (gDrawListFrameStart[0] && gDrawListFrameStart[0] != gDrawListWritePtrs[0])
        ReplayDrawingList(gDrawListFrameStart[0]);
    if (gDrawListFrameStart[2] && gDrawListFrameStart[2] != gDrawListWritePtrs[2])
        AppendDisplayItem(-1, nullptr, 0, 1, 2);
}

void DrawOverlayMarks() {
    int16_t cx = ViewWord(VIEWREC_CENTRE_X), cy = ViewWord(VIEWREC_CENTRE_Y);
    if (gWorldConfigFlags & kConfigFlagCrosshair) {
        // Four bars around an open centre: with the centre at (160, 100), the upright ones cover y
        // 92 to 97 and 103 to 108.
        QueueRect(cx, int16_t(cy - 8), cx, int16_t(cy - 3), 8);
        QueueRect(cx, int16_t(cy + 3), cx, int16_t(cy + 8), 8);
        QueueRect(int16_t(cx - 8), cy, int16_t(cx - 3), cy, 8);
        QueueRect(int16_t(cx + 3), cy, int16_t(cx + 8), cy, 8);
    }
    DrawViewPath();
    if (LoadU8(gCurrentView, VIEWREC_FLAGS) & VIEWFLAG_NO_TEXT) {
        int16_t l = ViewWord(VIEWREC_LEFT), r = ViewWord(VIEWREC_RIGHT), t = ViewWord(VIEWREC_TOP), b = ViewWord(VIEWREC_BOTTOM);
        QueueRect(l, t, l, b, 1);
        QueueRect(r, t, r, b, 1);
        QueueRect(l, t, r, t, 1);
        QueueRect(l, b, r, b, 1);
    }
    if (gWorldConfigFlags & kConfigFlagAxes) DrawAxes();
}

void ClearAllScreens() { ClearScreensTo(1); }

void ClearScreensTo(uint8_t colour) {
    // The loop makes each listed device current for its drawing call; the caller's device is put
    // back at the end.
    int16_t keep = gCurrentDisplayDevice;
    for (int i = 0; i < gDisplayDeviceCount && i < kDevicesPerClass; ++i) {
        int d = gDisplayDeviceList[i];
        if (d < 0 || d >= kDevicesPerClass) continue;
        gCurrentDisplayDevice = int16_t(d);
        // Never more lines than the span list holds.
        int h = std::min<int>(gScreenHeight[d], kSpanListLines), w = gScreenWidth[d];
        if (h <= 0 || w <= 0) continue;
        gSpanList.firstLine = 0;
        gSpanList.lineCount = int16_t(h);
        gSpanList.colour = colour;
        gSpanList.shade = 255;
        gSpanList.zero = 0;
        // One span per line, given as two x values with the right end included: a width of 320
        // gives 0 and 319.
        for (int y = 0; y < h; ++y) gSpanList.lines[y] = {2, {0, int16_t(w - 1), 0, 0}};
        CallDisplayOp(DISPOP_SPANS, &gSpanList);
        gSpanList.lineCount = 0;
    }
    gCurrentDisplayDevice = keep;
}

void ClearViewBackground() {
    FillScreenRect(ViewWord(VIEWREC_LEFT), ViewWord(VIEWREC_TOP), ViewWord(VIEWREC_RIGHT), ViewWord(VIEWREC_BOTTOM),
                   gBackgroundColour);
}

// Both corners belong to the rectangle. A screen with SCREEN_FILLS_POLYGONS gets it as a polygon
// with four corners; for others it is cut to the screen and filled through the span list.
void FillScreenRect(int16_t l, int16_t t, int16_t r, int16_t b, uint8_t colour) {
    if (CurrentScreenFlags() & SCREEN_FILLS_POLYGONS) {
        int32_t ps = PointSize();
        std::memset(gFillPolygonRecord, 0, sizeof gFillPolygonRecord);
        StoreU8(gFillPolygonRecord, POLY_COLOUR, colour);
        StoreU16(gFillPolygonRecord, POLY_COUNT, 4);
        // The corners go round the outline; swapping two neighbours would make the polygon cross
        // itself.
        const int16_t corners[4][2] = {{l, t}, {l, b}, {r, b}, {r, t}};
        for (int i = 0; i < 4; ++i) {
            StoreI16(gFillPolygonRecord, size_t(POLY_VERTICES + i * ps), corners[i][0]);
            StoreI16(gFillPolygonRecord, size_t(POLY_VERTICES + i * ps + 2), corners[i][1]);
        }
        CallDisplayOp(DISPOP_POLYGON, gFillPolygonRecord);
        return;
    }
    // Lines and columns past the span list (or the screen) are not cleared.
    T_SCREENDESC* s = CurrentScreen();
    int last = std::min<int>(b, kSpanListLines - 1);
    // Without a screen description, only the span list's height and the zero edges limit the
    // rectangle.
    if (s) last = std::min<int>(last, s->height - 1);
    int first = std::max<int>(t, 0);
    l = int16_t(std::max<int>(l, 0));
    if (s) r = int16_t(std::min<int>(r, s->width - 1));
    // Nothing is left after the cut, or the corners were given the wrong way round.
    if (first > last || l > r) return;
    ResetSpanList();
    gSpanList.firstLine = int16_t(first);
    gSpanList.lineCount = int16_t(last - first + 1);
    gSpanList.colour = colour;
    gSpanList.shade = 255;
    gSpanList.zero = 0;
    for (int y = first; y <= last; ++y) gSpanList.lines[y] = {2, {l, r, 0, 0}};
    CallDisplayOp(DISPOP_SPANS, &gSpanList);
    gSpanList.lineCount = 0;
}

void PresentFrame() {
    int d = gCurrentDisplayDevice;
    // The engine draws the pointer itself while the hand-over pointer is
    // shown and enabled.
    bool drawPointer = (gEngineStateFlags & (ENGINE_HANDOVER_HELD | ENGINE_HANDOVER_TOGGLED)) &&
                       (gEngineStateFlags & ENGINE_HANDOVER_ENABLED) && gPointerRecord;
    if (drawPointer) {
        int16_t x = gMouseState ? gMouseState->x : LoadI16(gPointerRecord, IMAGEREC_X);
        int16_t y = gMouseState ? gMouseState->y : LoadI16(gPointerRecord, IMAGEREC_Y);
        int ox = (d >= 0 && d < kDevicesPerClass) ? gWindowOrigins[d][0] : 0;
        int oy = (d >= 0 && d < kDevicesPerClass) ? gWindowOrigins[d][1] : 0;
        // Turns the mouse position into window coordinates and centres the image on it: x 400,
        // window origin 100 and width 32 give 284.
        StoreI16(gPointerRecord, IMAGEREC_X, int16_t(x - ox - LoadI16(gPointerRecord, IMAGEREC_WIDTH) / 2));
        StoreI16(gPointerRecord, IMAGEREC_Y, int16_t(y - oy - LoadI16(gPointerRecord, IMAGEREC_HEIGHT) / 2));
        StoreI16(gPointerRecord, IMAGEREC_MODE, 2);
        CallDisplayOp(DISPOP_IMAGE, gPointerRecord);
    }
    CallDisplayOp(DISPOP_PRESENT, &gInstrumentsDirty);
    // The pointer is taken away only after the present call, so that it is part of the frame shown
    // but not left in the picture for the next one.
    if (drawPointer) {
        auto* state = static_cast<uint8_t*>(PtrOf(LoadU32(gPointerRecord, IMAGEREC_STATE)));
        CallDisplayOp(DISPOP_REMOVE_IMAGE, state);
        // Clears bit 1 and sets bit 0, so 2 and 3 both become 1. A state of 0 is left alone.
        if (state && *state) *state = uint8_t((*state & ~2u) | 1u);
        StoreI16(gPointerRecord, IMAGEREC_MODE, 1);
    }
}
