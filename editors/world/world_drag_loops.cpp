/*
 * Three modal loops turn, resize or move an object while the main button is held. After the
 * pointer leaves the slack, an undo step is opened; each pass then works out the total change
 * since the press, applies it to the object's records, cuts it back where a collision or snap test
 * objects, redraws and pumps messages. Measuring from the press keeps rounding from piling up and
 * lets a blocked object catch up later. Objects are looked up again by number on each pass,
 * because messages are handled in between. Release keeps the result, while the cancel key rolls
 * the step back.
 */
#include "editors/world/world_drag_loops.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "editors/world/world_drag_geometry.h"
#include "editors/world/world_snapshot.h"
#include "editors/world/world_tree.h"
#include "editors/world/world_view.h"
#include "engine/core/bytes.h"
#include "engine/core/device_library.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/fixed_math.h"
#include "engine/core/hierarchy.h"
#include "engine/core/undo.h"
#include "engine/core/world_db.h"
#include "engine/shell_services.h"
#include "engine/world_editor_services.h"

// Two corners and the axis they differ on, so an edge turns the object about the axis it runs
// along. Corner numbers have x, y, z in bits 2, 1, 0: corners 0 and 4 differ in x, hence axis 0.
const T_EDGEHANDLE kEdgeHandles[12] = {{0, 1, 2}, {0, 4, 0}, {4, 5, 2}, {1, 5, 0}, {3, 1, 1}, {2, 3, 2},
                                       {2, 0, 1}, {2, 6, 0}, {6, 4, 1}, {6, 7, 2}, {7, 5, 1}, {3, 7, 0}};
// Corner mask and drag plane (0 is x-y, 1 is x-z, 2 is y-z). The eight corners appear once for
// each plane; handle 13, the first entry, is the corner at maximum y in the x-y plane.
const T_CORNERHANDLE kCornerHandles[24] = {{2, 0}, {6, 0}, {4, 0}, {0, 0}, {3, 1}, {2, 1}, {7, 1}, {6, 1},
                                           {1, 0}, {3, 0}, {7, 0}, {5, 0}, {0, 1}, {1, 1}, {4, 1}, {5, 1},
                                           {5, 2}, {7, 2}, {6, 2}, {4, 2}, {0, 2}, {2, 2}, {3, 2}, {1, 2}};

namespace {

constexpr int32_t kDragUndoStep = 0x1B;
constexpr int32_t kSizeAndPositionBytes = 24;
constexpr int32_t kXyzBytes = 12;
// The angle the rotate loop turns by to find which way the edge moves on
// screen (a 32nd of a turn), and the least screen width of half a turn.
constexpr uint16_t kProbeAngle = 2048;
constexpr int32_t kLeastHalfTurnPixels = 32;
constexpr int32_t kHalfTurn = 32768;
// Adding half an eighth and masking rounds to the nearest eighth of a turn: 0x2F00 gives 0x2000,
// 0x3000 gives 0x4000, and 0xF000 wraps to 0.
constexpr uint16_t kEighthRound = 0x1000, kEighthMask = 0xE000;
// The grid colour of every pass of the scale and move loops.
constexpr uint8_t kDragGridColour = 13;
// The bisection's smallest step.
constexpr double kLeastStep = 0.00001;
// Bounds the trials per axis, so the search ends even if the tests never settle.
constexpr int32_t kMaxSearchTrials = 256;
// The first record bytes a pass keeps to put back.
constexpr int32_t kPassBackupBytes = 258;
constexpr int32_t kFaceAxes[6][3] = {
    // plane axes u, v and the normal axis of the face-centre handles 37 to 42
    {0, 1, 2}, {0, 2, 1}, {0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {1, 2, 0}};
// Whether the face lies at the maximum of its normal axis: handle 37 is the minimum z face, 42 the
// maximum x face.
constexpr bool kMaxFace[6] = {false, true, true, false, false, true};

int16_t NumberOf(const uint8_t* h) { return LoadI16(h, OBJ_NUMBER); }
// Null for object 0 as well as for numbers out of range.
uint8_t* Header(int16_t n) { return n > 0 && n < kMaxObjects ? GetObjectHeader(uint32_t(n)) : nullptr; }
int32_t Xyz(const uint8_t* p, int32_t field, int i) { return LoadI32(p, size_t(field + 4 * i)); }
void SetXyz(uint8_t* p, int32_t field, int i, int32_t v) { StoreI32(p, size_t(field + 4 * i), v); }
void SaveBytes(const uint8_t* p, int32_t n) { SaveUndoBytes(UNDO_GROUP_WORLD, UNDO_KIND_WORLD, n, n, p); }

// A record too short to hold the full rotation data counts as none, so callers can read its fields
// without further checks.
uint8_t* Rotations(int16_t n) {
    uint8_t* r = GetObjectAttr(uint32_t(n), ATTR_ROTATIONS);
    return r && LoadU16(r, ATTRHEAD_LENGTH) >= ROT_MIN_LENGTH ? r : nullptr;
}
uint8_t* XyzRecord(int16_t n, int32_t type) {
    uint8_t* r = GetObjectAttr(uint32_t(n), type);
    return r && LoadU16(r, ATTRHEAD_LENGTH) >= ATTRREC_DATA + kXyzBytes ? r : nullptr;
}

bool MainButtonHeld() { return gMouseState && (gMouseState->buttons & POINTER_BUTTON_MAIN); }
uint8_t Modifiers() { return gKeyboardState ? uint8_t(gKeyboardState->modifiers & 0x0F) : 0; }

// The cancel key's held bit: taken (cleared) when set.
bool CancelPressed() {
    if (!gKeyboardState || !gKeyboardState->keyStates) return false;
    uint8_t& key = gKeyboardState->keyStates[kCancelKey];
    if (!(key & KEYSTATE_DOWN)) return false;
    key &= uint8_t(~KEYSTATE_DOWN);
    return true;
}

// Summed in doubles, as the squares of large sizes would overflow 32 bits. Sizes 300, 400, 0 give
// 500.
double Diagonal(const uint8_t* h) {
    double s = 0;
    for (int i = 0; i < 3; ++i) s += double(Xyz(h, OBJ_SIZE, i)) * Xyz(h, OBJ_SIZE, i);
    return std::trunc(std::sqrt(s));
}

bool DragChildrenOff() { return (gRenderOptionFlags & RENDEROPT_NO_DRAG_CHILDREN) != 0; }
bool HasChildren(const uint8_t* h) { return LoadI32(h, OBJ_CHILD) != 0; }

// Step 1 of every loop: the press point; waits while the pointer stays within
// the slack (and, with `wheel`, the wheel stays still). False when the button
// was released first or the program is closing.
bool WaitForDragStart(const uint8_t* h, bool wheel, int32_t* pressX, int32_t* pressY) {
    *pressX = gMouseState->x;
    *pressY = gMouseState->y;
    UpdateDropLine(h);
    RedrawWorldView();
    // Wheel movement from before the press must not count toward the drag.
    if (wheel) gWheelDelta = 0;
    while (MainButtonHeld() && std::abs(gMouseState->x - *pressX) <= kDragSlack &&
           std::abs(gMouseState->y - *pressY) <= kDragSlack && (!wheel || gWheelDelta == 0))
        if (!PumpMessages()) return false;
    // The callers open their undo step after this succeeds, so a plain click leaves none behind.
    return MainButtonHeld();
}

// The end of every loop: closes the step; a cancelled drag is undone.
void CloseDragStep(bool cancelled) {
    // Recorded for a cancelled drag too, so the rollback works on a finished step.
    RecordUndoStepHeader(kDragUndoStep);
    if (cancelled) RollBackUndoStep(UNDO_GROUP_WORLD);
    else gDirtyFlags |= CHUNKBIT_WORLD;
}

// The pass's end: drop line, redraw, pump. False to stop the loop.
bool EndPass(int16_t n, bool* cancelled) {
    if (const uint8_t* h = Header(n)) UpdateDropLine(h);
    RedrawWorldView();
    // Stopping here leaves the cancelled flag alone, so a drag cut off by the program closing
    // keeps what it has applied.
    if (!PumpMessages()) return false;
    if (CancelPressed()) {
        *cancelled = true;
        return false;
    }
    return true;
}

void Matrix(const uint8_t* rot, T_MATRIX3* m, int16_t* code) {
    *code = Mat3FromAnglesYXZ(LoadU16(rot, ROT_ANGLES), LoadU16(rot, ROT_ANGLES + 2), LoadU16(rot, ROT_ANGLES + 4), m);
}
// A missing record and three zero angles both mean that the object's axes match its parent's, and
// the matrix work can be skipped.
bool Turned(const uint8_t* rot) {
    return rot && (LoadU16(rot, ROT_ANGLES) | LoadU16(rot, ROT_ANGLES + 2) | LoadU16(rot, ROT_ANGLES + 4)) != 0;
}

// v turned by the matrix (code from its angles), or by its transpose.
void Turn(int64_t v[3], const T_MATRIX3& m, int16_t code, bool inverse) {
    int32_t w[3] = {Clamp32(v[0]), Clamp32(v[1]), Clamp32(v[2])};
    // The transpose of a rotation matrix is its inverse. The code describes the forward matrix and
    // does not fit the transpose, so the general case is passed instead.
    if (inverse) {
        T_MATRIX3 t;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) t.m[3 * r + c] = m.m[3 * c + r];
        RotateVector32(w, &t, kNotQuarterTurns);
    } else {
        RotateVector32(w, &m, code);
    }
    for (int i = 0; i < 3; ++i) v[i] = w[i];
}

// Keeps only the dominant change: of x and y the smaller is dropped, then z
// against the sum of the other two.
void KeepDominant(double g[3]) {
    // 30, -50, 40 first loses x, then z (40 is below 50), leaving 0, -50, 0. On a tie y wins over
    // x, and z wins over the remaining one.
    if (std::fabs(g[1]) < std::fabs(g[0])) g[1] = 0;
    else g[0] = 0;
    if (std::fabs(g[2]) < std::fabs(g[0]) + std::fabs(g[1])) g[2] = 0;
    else g[0] = g[1] = 0;
}

// The object's first record bytes, kept at a pass's start.
struct PassBackup {
    uint8_t bytes[kPassBackupBytes];
    int32_t length = 0;
    void Take(const uint8_t* h) {
        // A run shorter than the buffer is copied no further than its own end. Put writes the same
        // length back, so the run must not shrink between the two.
        length = std::min<int32_t>(kPassBackupBytes, LoadU16(h, OBJ_RUN_LENGTH));
        std::memcpy(bytes, h, size_t(length));
    }
    void Put(uint8_t* h) const { std::memcpy(h, bytes, size_t(length)); }
};

// The bisection over the factors of a pass: axes searched in the order x, y,
// z (or all at once), each factor halved toward the largest that fits.
// `apply` puts the factors in force; `fits` tests the state; `restore` puts
// the pass's start back. Returns with the factors found applied.
template <typename Apply, typename Fits, typename Restore>
void SearchFactors(double f[3], bool together, Apply apply, Fits fits, Restore restore) {
    // The search starts from the full change, so a pass with nothing in the way costs one trial
    // per axis.
    f[0] = f[1] = f[2] = 1.0;
    const int axes = together ? 1 : 3;
    for (int axis = 0; axis < axes; ++axis) {
        double step = 1.0, factor = 1.0;
        for (int trial = 0; trial < kMaxSearchTrials; ++trial) {
            if (together) f[0] = f[1] = f[2] = factor;
            else f[axis] = factor;
            apply(f);
            // A factor of 0 is accepted even if the test fails, since there is nothing left to
            // give up on this axis.
            if (fits() || factor <= 0) {
                // Done at the full change or when the step has become too fine; otherwise a larger
                // factor is tried. With a limit of 0.6 the trials run 1, 0.5, 0.75, 0.625, 0.5625
                // and so on.
                if (factor >= 1.0 || step < kLeastStep) break;
                restore();
                step /= 2;
                factor += step;
                continue;
            }
            // A failed trial is taken back before the next one, so trials do not build on each
            // other.
            restore();
            // The axes not searched yet give way first (z, then y).
            int later = together ? -1 : 2;
            while (later > axis && f[later] == 0) --later;
            // Dropping a later axis keeps the present factor, so this axis gets another try at the
            // same length. The dropped axis starts again from 1 when its own turn comes.
            if (later > axis) {
                f[later] = 0;
                continue;
            }
            // The lower bound keeps the step from shrinking to nothing, so repeated failures still
            // walk the factor down to a value that fits, or to 0.
            step = std::max(step, kLeastStep) / 2;
            factor = std::max(0.0, factor - step);
        }
    }
    // The trial limit can end an axis just after a restore, so the factors are put in force once
    // more.
    apply(f);
}

// ---- rotate ----------------------------------------------------------------------------------------

// The angles of the start rotation turned by `a` about `axis` (with `pure`:
// of the turn alone); a = 0 keeps the start (zero when pure).
void TurnedAngles(const uint16_t start[3], int axis, uint16_t a, bool pure, uint16_t out[3]) {
    // Returning the start angles directly avoids a trip through the matrix, which may give a
    // different set of angles for the same rotation.
    if (a == 0) {
        for (int i = 0; i < 3; ++i) out[i] = pure ? 0 : start[i];
        return;
    }
    T_MATRIX3 s, r, m;
    Mat3FromAnglesZXY(axis == 0 ? a : 0, axis == 1 ? a : 0, axis == 2 ? a : 0, &r);
    if (pure) {
        m = r;
    } else {
        Mat3FromAnglesYXZ(start[0], start[1], start[2], &s);
        // The turn is combined with the start rotation as matrices, since angles about different
        // axes cannot simply be added.
        Mat3Multiply(&s, &r, &m);
    }
    Mat3ToAngles(&m, &out[0], &out[1], &out[2]);
}

void SetAngles(uint8_t* rot, const uint16_t a[3]) {
    for (int i = 0; i < 3; ++i) StoreU16(rot, size_t(ROT_ANGLES + 2 * i), a[i]);
}

// Opens the rotate step: a record of its own for an object without one.
// The object's rotation record afterwards (null when the world cannot grow).
uint8_t* OpenRotateStep(int16_t n, bool* existed) {
    BeginUndoStep();
    uint8_t* rot = Rotations(n);
    *existed = rot != nullptr;
    if (rot) {
        // The whole record is saved, so the initial angles written at the end of the drag are
        // undone too.
        SaveBytes(rot, LoadU16(rot, ATTRHEAD_LENGTH));
        return rot;
    }
    uint8_t* h = Header(n);
    // The new record starts with zero angles and its centre in the middle of the box, so inserting
    // it does not turn the object.
    uint8_t record[ROT_MIN_LENGTH] = {};
    StoreI16(record, ATTRHEAD_TYPE, ATTR_ROTATIONS);
    StoreU16(record, ATTRHEAD_LENGTH, ROT_MIN_LENGTH);
    for (int i = 0; i < 3; ++i) StoreI32(record, size_t(ROT_PIVOT + 4 * i), Xyz(h, OBJ_SIZE, i) / 2);
    SaveBytes(h + OBJ_FLAGS_A, 4);
    StoreU32(h, OBJ_FLAGS_A, LoadU32(h, OBJ_FLAGS_A) | FLAGA_HAS_ROTATIONS);
    // The end of the object's records.
    int32_t at = 0;
    // Walks record by record to the insertion point. A negative type ends the list, and a length
    // below 4 stops the walk, which could otherwise stand still.
    const int32_t run = LoadU16(h, OBJ_RUN_LENGTH);
    while (at + 4 <= run && LoadI16(h, size_t(at)) >= 0 && LoadU16(h, size_t(at + ATTRHEAD_LENGTH)) >= 4)
        at += LoadU16(h, size_t(at + ATTRHEAD_LENGTH));
    // Zero old bytes against a full new record: undoing this step takes the inserted record out
    // again.
    SaveUndoBytes(UNDO_GROUP_WORLD, UNDO_KIND_WORLD, 0, ROT_MIN_LENGTH, h + at);
    ReplaceWorldBytes(h + at, ROT_MIN_LENGTH, 0, gWorldBlock + gWorldBlockUsed, record);
    if (gOutOfMemoryFlag) return nullptr;
    // Inserting shifts bytes in the world block, so the record is found afresh instead of through
    // h.
    return Rotations(n);
}

}  // namespace

// Turns the object about the axis of the grabbed edge. The pointer's distance from the press gives
// a total angle, and the pass tries the part not applied yet, bisecting it when it collides. A
// cancelled drag is rolled back, and so is one that ends at zero angles on an object that had no
// rotation record.
void RotateDrag(int32_t handle, uint8_t* header, uint8_t* colours) {
    if (handle < 1 || handle > kLastEdgeHandle || !header || !gMouseState) return;
    const T_EDGEHANDLE& edge = kEdgeHandles[handle - 1];
    const int axis = edge.axis;
    const int16_t n = NumberOf(header);
    int32_t pressX, pressY;
    if (!WaitForDragStart(header, false, &pressX, &pressY)) return;
    bool existed = false;
    uint8_t* rot = OpenRotateStep(n, &existed);
    if (!rot) return;
    uint16_t start[3];
    for (int i = 0; i < 3; ++i) start[i] = LoadU16(rot, size_t(ROT_ANGLES + 2 * i));
    const uint8_t* h = Header(n);
    // Which way the grabbed edge moves on screen as the object turns forward.
    int32_t now[8][2], ahead[8][2];
    uint16_t probe[3];
    TurnedAngles(start, axis, kProbeAngle, false, probe);
    ProjectHandleCorners(h, now);
    ProjectHandleCorners(h, ahead, probe);
    // The movement of both edge ends is summed, so the direction follows the edge as a whole.
    const int32_t moveX = ahead[edge.corner0][0] - now[edge.corner0][0] + ahead[edge.corner1][0] - now[edge.corner1][0];
    const int32_t moveY = ahead[edge.corner0][1] - now[edge.corner0][1] + ahead[edge.corner1][1] - now[edge.corner1][1];
    // No movement counts as forward, which also keeps the divisors below from being 0.
    const int32_t sx = moveX < 0 ? -1 : 1, sy = moveY < 0 ? -1 : 1;
    // Half a turn for W pixels: W is the screen width of the edge's circle.
    double pivot[3], corner[3];
    for (int i = 0; i < 3; ++i) {
        pivot[i] = LoadI32(rot, size_t(ROT_PIVOT + 4 * i));
        // Bit 2 of the corner number stands for x, bit 1 for y, bit 0 for z: corner 6 is at
        // maximum x and y and at minimum z.
        corner[i] = (edge.corner0 >> (2 - i)) & 1 ? Xyz(h, OBJ_SIZE, i) : 0;
    }
    // Distance of the edge from the rotation axis, leaving out the axis itself. Turning a 300 by
    // 400 box about z through its middle gives offsets of 150 and 200, a radius of 250.
    double r2 = 0;
    for (int i = 0; i < 3; ++i)
        if (i != axis) r2 += (corner[i] - pivot[i]) * (corner[i] - pivot[i]);
    const double radius = std::sqrt(r2);
    int32_t W = kLeastHalfTurnPixels;
    {
        // The screen width of 2r across the view at the pivot's depth.
        int32_t c[3] = {int32_t(pivot[0]), int32_t(pivot[1]), int32_t(pivot[2])};
        LocalToWorldPosition(&c[0], &c[1], &c[2], uint32_t(n), 0, nullptr);
        const double w[3] = {double(c[0]), double(c[1]), double(c[2])};
        const double perUnit = PixelsPerUnitAt(w);
        // A radius of 250 at 0.2 pixels per unit gives 100 pixels for half a turn. With the pivot
        // behind the eye, W stays at its minimum.
        if (perUnit > 0) W = std::max<int32_t>(kLeastHalfTurnPixels, int32_t(2 * radius * perUnit));
    }
    bool cancelled = false;
    // Total turn in force since the press, in 65536ths of a turn. It may pass a full turn and
    // wraps when the angle is formed.
    int32_t applied = 0;
    for (;;) {
        if (!MainButtonHeld()) break;
        h = Header(n);
        rot = h ? Rotations(n) : nullptr;
        if (!rot) break;
        // Restarted at the pass's start, so overlaps the object already has do not block it.
        CheckDragCollision(h, true, false);
        StoreI16(PlacementTrailBytes(), TRAIL_COUNT, 0);
        const uint8_t mods = Modifiers();
        // Both pointer directions add up. With W 128, sx 1 and sy -1, moving 32 right and 16 up
        // gives 8192 + 4096 = 12288, or 67.5 degrees. The products are 64-bit, as a long pointer
        // travel would overflow 32 bits.
        const int32_t target = int32_t((int64_t(gMouseState->x) - pressX) * kHalfTurn / (int64_t(sx) * W)) +
                               int32_t((int64_t(gMouseState->y) - pressY) * kHalfTurn / (int64_t(sy) * W));
        const int32_t step = target - applied;
        auto apply = [&](int32_t total) {
            uint16_t a = uint16_t(total);
            // The total is rounded, not the step, so slow movement still reaches the next eighth.
            if (mods & kModDominantAxis) a = uint16_t((a + kEighthRound) & kEighthMask);
            uint16_t angles[3];
            TurnedAngles(start, axis, a, (mods & kModSpecial) != 0, angles);
            SetAngles(rot, angles);
        };
        auto fits = [&] { return (mods & kModNoCollision) || !CheckDragCollision(h, false, false); };
        int32_t accepted = step;
        apply(applied + step);
        // A pointer at rest gives a zero step and skips the test.
        if (step != 0 && !fits()) {
            // Tested again at the blocked position, this time to list what is in the way.
            CheckDragCollision(h, false, true);
            int32_t lo = 0, hi = step;
            // lo holds the largest part that fitted, hi the smallest that failed. A step of 100
            // blocked beyond 37 tries 50, 25, 37, 43, 40, 38 and keeps 37; negative steps work the
            // same way.
            while (std::abs(hi - lo) > 1) {
                const int32_t mid = lo + (hi - lo) / 2;
                apply(applied + mid);
                if (fits()) lo = mid;
                else hi = mid;
            }
            accepted = lo;
            // The last trial may have been a failing one, so the accepted angle is set again.
            apply(applied + accepted);
        }
        // The refused part is not lost: the next pass measures from the press again and retries
        // it.
        applied += accepted;
        colours[handle - 1] = accepted == step ? HANDLE_COLOUR_FULL_STEP : HANDLE_COLOUR_CUT_SHORT;
        if (!EndPass(n, &cancelled)) break;
    }
    rot = Rotations(n);
    bool keep = !cancelled && rot;
    if (rot) {
        std::memcpy(rot + ROT_INITIAL, rot + ROT_ANGLES, 6);
        // A record made for this drag that ends without a turn is rolled back, together with its
        // flag.
        if (!existed && LoadU16(rot, ROT_ANGLES) == 0 && LoadU16(rot, ROT_ANGLES + 2) == 0 && LoadU16(rot, ROT_ANGLES + 4) == 0)
            keep = false;
    }
    CloseDragStep(!keep);
}

// ---- scale ------------------------------------------------------------------------------------------

namespace {

// The object as it was when the drag began. Sizes are worked out against these values, so rounding
// does not build up. The matrix and its code are filled in just when there is a rotation record.
struct ScaleState {
    int16_t n;
    int32_t mask;
    int32_t S[3], pos0[3];
    double centre0[3];
    bool hasRotations;
    T_MATRIX3 m;
    int16_t code;
};

// Puts the size `size` in force: rotation centre, position (the corner
// opposite the handle stays), then the children from the snapshot.
void ApplySize(const ScaleState& s, const int64_t size[3]) {
    uint8_t* h = Header(s.n);
    if (!h) return;
    uint8_t* rot = s.hasRotations ? Rotations(s.n) : nullptr;
    int64_t c1[3];
    for (int i = 0; i < 3; ++i) {
        SetXyz(h, OBJ_SIZE, i, Clamp32(size[i]));
        // The centre keeps its relative place: size 200 with centre 50, grown to 300, moves the
        // centre to 75. An axis that started at size 0 has no ratio, so the middle is taken.
        c1[i] = s.S[i] != 0 ? int64_t(s.centre0[i]) + int64_t(std::trunc(double(size[i] - s.S[i]) * s.centre0[i] / s.S[i]))
                            : size[i] / 2;
        if (rot) SetXyz(rot, ROT_PIVOT, i, Clamp32(c1[i]));
    }
    if (!Turned(rot)) {
        for (int i = 0; i < 3; ++i) {
            // A maximum side grows away from the position, which stays. For a minimum side the
            // position takes up the difference: at 100 with size 200, shrinking to 150 moves it to
            // 150, and the far side stays at 300.
            const bool maxSide = (s.mask >> (2 - i)) & 1;
            SetXyz(h, OBJ_POSITION, i, Clamp32(int64_t(s.pos0[i]) + (maxSide ? 0 : int64_t(s.S[i]) - size[i])));
        }
    } else {
        // The opposite corner at the start size and at the new one, each
        // turned about its centre, meet in the parent's frame.
        int64_t a[3], b[3];
        for (int i = 0; i < 3; ++i) {
            const bool opposite = !((s.mask >> (2 - i)) & 1);
            a[i] = (opposite ? s.S[i] : 0) - int64_t(s.centre0[i]);
            b[i] = (opposite ? size[i] : 0) - c1[i];
        }
        Turn(a, s.m, s.code, false);
        Turn(b, s.m, s.code, false);
        // A corner lies at position + centre + turned(corner - centre). Setting this equal for the
        // old and new box and solving for the new position gives this sum.
        for (int i = 0; i < 3; ++i)
            SetXyz(h, OBJ_POSITION, i, Clamp32(int64_t(s.pos0[i]) + a[i] + int64_t(s.centre0[i]) - b[i] - c1[i]));
    }
    RescaleGroup(Xyz(h, OBJ_SIZE, 0), Xyz(h, OBJ_SIZE, 1), Xyz(h, OBJ_SIZE, 2));
}

// With Drag Children off: the children keep their place and size in the
// world. Each child's captured position (and initial position) moves back
// by the object's change of position and centre, turned into the object's frame.
void KeepChildrenInPlace(const ScaleState& s) {
    uint8_t* h = Header(s.n);
    if (!h || !HasChildren(h)) return;
    // RescaleGroup at the start size brings the children back to their captured state. The
    // object's own run is copied out before and put back after, so it keeps the size just found.
    std::vector<uint8_t> own(h, h + LoadU16(h, OBJ_RUN_LENGTH));
    RescaleGroup(s.S[0], s.S[1], s.S[2]);
    h = Header(s.n);
    std::memcpy(h, own.data(), own.size());
    const uint8_t* rot = s.hasRotations ? Rotations(s.n) : nullptr;
    int64_t c1[3], shift[3];
    for (int i = 0; i < 3; ++i) {
        c1[i] = rot ? LoadI32(rot, size_t(ROT_PIVOT + 4 * i)) : 0;
        const int64_t c0 = rot ? int64_t(s.centre0[i]) : 0;
        // Old position plus old centre, less the new pair: how far the point the object turns
        // about has moved, in the parent's frame.
        shift[i] = int64_t(s.pos0[i]) - Xyz(h, OBJ_POSITION, i) + c0 - c1[i];
    }
    if (Turned(rot)) Turn(shift, s.m, s.code, true);
    // Child positions are measured from the box origin, not from the centre, so the change of
    // centre is added back in the object's own frame.
    for (int i = 0; i < 3; ++i)
        if (rot) shift[i] += c1[i] - int64_t(s.centre0[i]);
    // Direct children suffice, as deeper objects are placed relative to them. Without rotation, an
    // object moved from 100 to 150 takes a child from 20 to -30, which still gives 120.
    for (uint8_t* c = FollowObjectLink(h, OBJ_CHILD); c; c = FollowObjectLink(c, OBJ_SIBLING)) {
        for (int i = 0; i < 3; ++i) SetXyz(c, OBJ_POSITION, i, Clamp32(Xyz(c, OBJ_POSITION, i) + shift[i]));
        if (uint8_t* ip = XyzRecord(NumberOf(c), ATTR_INITIAL_POSITION))
            for (int i = 0; i < 3; ++i) SetXyz(ip, ATTRREC_DATA, i, Clamp32(Xyz(ip, ATTRREC_DATA, i) + shift[i]));
    }
}

// The initial position and initial size records take the current values.
void CopyToInitialRecords(int16_t n, bool size, bool saveFirst) {
    const uint8_t* h = Header(n);
    if (!h) return;
    struct {
        int32_t type, field;
        bool wanted;
    } const copies[] = {{ATTR_INITIAL_POSITION, OBJ_POSITION, true}, {ATTR_INITIAL_SIZE, OBJ_SIZE, size}};
    for (const auto& c : copies) {
        uint8_t* r = c.wanted ? XyzRecord(n, c.type) : nullptr;
        // Objects without an initial record are left without one.
        if (!r) continue;
        if (saveFirst) SaveBytes(r, LoadU16(r, ATTRHEAD_LENGTH));
        std::memcpy(r + ATTRREC_DATA, h + c.field, kXyzBytes);
    }
}

}  // namespace

// Resizes the object by a corner while the opposite corner stays put. The pointer sets two axes in
// the handle's plane, and the wheel sets the third. Each pass probes one unit ahead for contacts,
// then searches for the largest part of the change that fits.
void ScaleDrag(int32_t handle, uint8_t* header, uint8_t* colours) {
    if (handle <= kLastEdgeHandle || handle > kLastCornerHandle || !header || !gMouseState) return;
    const T_CORNERHANDLE& ch = kCornerHandles[handle - kLastEdgeHandle - 1];
    // Axis numbers add up to 3, so the remainder is the axis normal to the plane: for plane 1, x
    // and z leave y.
    const int ua = ch.plane == 2 ? 1 : 0, va = ch.plane == 0 ? 1 : 2, na = 3 - ua - va;
    ScaleState s{};
    s.n = NumberOf(header);
    s.mask = ch.mask;
    double wheelStep = 0.25 * Diagonal(header);
    // Minimum sides have their sign flipped further down. Together, positive wheel movement
    // shrinks the box on either side, by a quarter of the diagonal per notch.
    if ((ch.mask >> (2 - na)) & 1) wheelStep = -wheelStep;
    int32_t pressX, pressY;
    if (!WaitForDragStart(header, true, &pressX, &pressY)) return;
    uint8_t* h = Header(s.n);
    // The grabbed point: the handle's corner moved to where the press hit its plane.
    int32_t off[3], hsize[3], P[3];
    GetHandleBox(h, off, hsize);
    for (int i = 0; i < 3; ++i) P[i] = off[i] + (((ch.mask >> (2 - i)) & 1) ? hsize[i] : 0);
    double du = 0, dv = 0;
    // Measuring from the grabbed point makes the offset zero at the press, so the object does not
    // jump. If the plane is not hit, the corner itself serves.
    if (PointerToPlane(h, P, ua, va, pressX, pressY, &du, &dv)) P[ua] += int32_t(du), P[va] += int32_t(dv);
    BeginUndoStep();
    SaveRescaleUndo(h);
    for (int i = 0; i < 3; ++i) s.S[i] = Xyz(h, OBJ_SIZE, i), s.pos0[i] = Xyz(h, OBJ_POSITION, i);
    uint8_t* rot = Rotations(s.n);
    s.hasRotations = rot != nullptr;
    for (int i = 0; i < 3; ++i) s.centre0[i] = rot ? LoadI32(rot, size_t(ROT_PIVOT + 4 * i)) : s.S[i] / 2;
    if (rot) Matrix(rot, &s.m, &s.code);
    // Decided once: switching the option during the drag has no effect on it.
    const bool childrenStay = DragChildrenOff() && HasChildren(h);
    // Kept across passes, so the last target holds while the pointer gives no usable point on the
    // plane.
    double tU = 0, tV = 0;
    bool cancelled = false;
    for (;;) {
        if (!MainButtonHeld()) break;
        h = Header(s.n);
        if (!h) break;
        gGridLineColour = kDragGridColour;
        CheckDragCollision(h, true, false);
        StoreI16(PlacementTrailBytes(), TRAIL_COUNT, 0);
        const uint8_t mods = Modifiers();
        // The target on the handle's plane, measured in the start frame.
        {
            // The plane is tied to the object's frame, which moves as minimum sides are dragged.
            // Start position and centre are put in for the measurement, then the present ones come
            // back.
            int32_t keptPos[3], keptCentre[3];
            rot = s.hasRotations ? Rotations(s.n) : nullptr;
            for (int i = 0; i < 3; ++i) {
                keptPos[i] = Xyz(h, OBJ_POSITION, i);
                SetXyz(h, OBJ_POSITION, i, s.pos0[i]);
                if (rot) keptCentre[i] = Xyz(rot, ROT_PIVOT, i), SetXyz(rot, ROT_PIVOT, i, int32_t(s.centre0[i]));
            }
            double u = 0, v = 0;
            if (PointerToPlane(h, P, ua, va, gMouseState->x, gMouseState->y, &u, &v)) tU = std::trunc(u), tV = std::trunc(v);
            for (int i = 0; i < 3; ++i) {
                SetXyz(h, OBJ_POSITION, i, keptPos[i]);
                if (rot) SetXyz(rot, ROT_PIVOT, i, keptCentre[i]);
            }
        }
        double g[3] = {0, 0, 0};
        g[ua] = tU;
        g[va] = tV;
        g[na] = (mods & (kModDominantAxis | kModSpecial)) ? 0 : std::trunc(wheelStep * gWheelDelta / kWheelNotch);
        for (int i = 0; i < 3; ++i) {
            // Pulling a minimum side toward lower values enlarges the box, so the sign turns. The
            // limit keeps sizes from going below 0: at size 200, a change of -250 becomes -200.
            if (!((s.mask >> (2 - i)) & 1)) g[i] = -g[i];
            g[i] = std::max(g[i], -double(s.S[i]));
        }
        const bool together = (mods & kModSpecial) != 0;
        if (together) {
            double r = 1;
            for (int i = 0; i < 3; ++i) r *= s.S[i] != 0 ? (s.S[i] + g[i]) / s.S[i] : 1.0;
            // The wheel is off in this mode, so the product holds the ratios of the two plane axes
            // and its root is their mean. Sizes 100, 100, 50 with x pulled by 44 give 1.44, a
            // factor of 1.2, and 120, 120, 60.
            r = std::sqrt(std::max(r, 0.0));
            for (int i = 0; i < 3; ++i) g[i] = std::trunc(r * s.S[i] - s.S[i]);
        } else if (mods & kModDominantAxis) {
            KeepDominant(g);
        }
        int64_t cur[3];
        double d[3];
        // The search covers the way from the present size to the target, not from the start size.
        for (int i = 0; i < 3; ++i) cur[i] = Xyz(h, OBJ_SIZE, i), d[i] = g[i] + s.S[i] - double(cur[i]);
        PassBackup backup;
        backup.Take(h);
        auto restore = [&] {
            if (uint8_t* x = Header(s.n)) {
                backup.Put(x);
                // The saved bytes cover the object itself; the children need rescaling to follow
                // it back.
                RescaleGroup(Xyz(x, OBJ_SIZE, 0), Xyz(x, OBJ_SIZE, 1), Xyz(x, OBJ_SIZE, 2));
            }
        };
        auto apply = [&](const double f[3]) {
            int64_t size[3];
            for (int i = 0; i < 3; ++i) size[i] = cur[i] + int64_t(std::trunc(d[i] * f[i]));
            ApplySize(s, size);
        };
        // Pass 1: a probe one unit toward the target records what it touches.
        if (!(mods & kModNoCollision)) {
            const double signs[3] = {double((d[0] > 0) - (d[0] < 0)), double((d[1] > 0) - (d[1] < 0)), double((d[2] > 0) - (d[2] < 0))};
            int64_t size[3];
            for (int i = 0; i < 3; ++i) size[i] = cur[i] + int64_t(signs[i]);
            ApplySize(s, size);
            CheckDragCollision(Header(s.n), false, true);
            restore();
            // The snap test takes the restored state as its reference, not the probe's.
            CheckDragSnap(Header(s.n), true);
        }
        // Pass 2: the largest factors that fit.
        double f[3];
        auto fits = [&] {
            const uint8_t* x = Header(s.n);
            return (mods & kModNoCollision) || (!CheckDragCollision(x, false, false) && !CheckDragSnap(x, false));
        };
        SearchFactors(f, together, apply, fits, restore);
        // Renewed at the size reached, which is where the next change starts.
        if (!(mods & kModNoCollision)) CheckDragSnap(Header(s.n), true);
        colours[handle - 1] = (f[0] == 1.0 && f[1] == 1.0 && f[2] == 1.0) ? HANDLE_COLOUR_FULL_STEP : HANDLE_COLOUR_CUT_SHORT;
        // Done after the search, since each trial rescales the children along with the object.
        if (childrenStay) KeepChildrenInPlace(s);
        if (!EndPass(s.n, &cancelled)) break;
    }
    // SaveRescaleUndo kept the initial records.
    CopyToInitialRecords(s.n, true, false);
    CloseDragStep(cancelled);
    // The children now sit differently relative to the object, so a later rescale needs a new
    // capture. After a cancel, the rollback has brought back the captured state.
    if (childrenStay && !cancelled) TakeDragSnapshot();
}

// ---- move ---------------------------------------------------------------------------------------------

void MoveDrag(int32_t handle, uint8_t* header, uint8_t* colours) {
    // Moves the object by a face: in the face's plane with the pointer and along its normal with
    // the wheel, or along the normal with the pointer under kModSpecial. The change is measured on
    // the object's own axes, turned into the parent's frame and then cut back to what fits.
    if (handle <= kLastCornerHandle || handle > kLastCentreHandle || !header || !gMouseState) return;
    const int face = handle - kLastCornerHandle - 1;
    const int ua = kFaceAxes[face][0], va = kFaceAxes[face][1], na = kFaceAxes[face][2];
    const int16_t n = NumberOf(header);
    double wheelStep = 0.5 * Diagonal(header);
    // Positive wheel movement pushes the object from the grabbed face toward the opposite one,
    // half a diagonal per notch.
    if (kMaxFace[face]) wheelStep = -wheelStep;
    int32_t pressX, pressY;
    if (!WaitForDragStart(header, true, &pressX, &pressY)) return;
    uint8_t* h = Header(n);
    int32_t off[3], hsize[3], P[3];
    GetHandleBox(h, off, hsize);
    for (int i = 0; i < 3; ++i) P[i] = off[i] + (i == na && kMaxFace[face] ? hsize[i] : 0);
    double du = 0, dv = 0;
    if (PointerToPlane(h, P, ua, va, pressX, pressY, &du, &dv)) P[ua] += int32_t(du), P[va] += int32_t(dv);
    BeginUndoStep();
    const bool childrenStay = DragChildrenOff() && HasChildren(h);
    // Keeping the children in place rewrites their records as well, which needs the wider undo;
    // otherwise the object's own fields are enough.
    if (childrenStay) SaveRescaleUndo(h);
    else {
        SaveBytes(h + OBJ_SIZE, kSizeAndPositionBytes);
        if (uint8_t* ip = XyzRecord(n, ATTR_INITIAL_POSITION)) SaveBytes(ip, LoadU16(ip, ATTRHEAD_LENGTH));
    }
    int32_t pos0[3];
    for (int i = 0; i < 3; ++i) pos0[i] = Xyz(h, OBJ_POSITION, i);
    // Holds the last usable change, so the object stays where it was dragged while the pointer
    // misses the plane.
    double target[3] = {0, 0, 0};
    bool cancelled = false;
    for (;;) {
        if (!MainButtonHeld()) break;
        h = Header(n);
        if (!h) break;
        gGridLineColour = kDragGridColour;
        CheckDragCollision(h, true, false);
        StoreI16(PlacementTrailBytes(), TRAIL_COUNT, 0);
        const uint8_t mods = Modifiers();
        // The change from the start position, on the object's own axes.
        double change[3] = {target[0], target[1], target[2]};
        {
            int32_t kept[3];
            // Measured with the object at its start position; otherwise the plane would move along
            // with the object and the offset would shrink as it follows.
            for (int i = 0; i < 3; ++i) kept[i] = Xyz(h, OBJ_POSITION, i), SetXyz(h, OBJ_POSITION, i, pos0[i]);
            double u = 0, v = 0;
            if (mods & kModSpecial) {
                if (PointerToPlane(h, P, na, -1, gMouseState->x, gMouseState->y, &u, &v)) {
                    change[0] = change[1] = change[2] = 0;
                    change[na] = std::trunc(u);
                }
            } else if (PointerToPlane(h, P, ua, va, gMouseState->x, gMouseState->y, &u, &v)) {
                change[ua] = std::trunc(u);
                change[va] = std::trunc(v);
                change[na] = (mods & (kModDominantAxis | kModSpecial)) ? 0 : std::trunc(gWheelDelta * wheelStep / kWheelNotch);
            }
            for (int i = 0; i < 3; ++i) SetXyz(h, OBJ_POSITION, i, kept[i]);
        }
        // A change along one own axis may spread over several parent axes once turned. One shared
        // factor keeps the object on that line when it is cut short.
        const bool together = (mods & kModDominantAxis) && !(mods & kModSpecial);
        if (together) KeepDominant(change);
        for (int i = 0; i < 3; ++i) target[i] = change[i];
        int64_t turned[3] = {int64_t(change[0]), int64_t(change[1]), int64_t(change[2])};
        // Positions are in the parent's frame, while the change is on the object's axes.
        if (const uint8_t* rot = Rotations(n); Turned(rot)) {
            T_MATRIX3 m;
            int16_t code;
            Matrix(rot, &m, &code);
            Turn(turned, m, code, false);
        }
        int32_t passStart[3];
        double d[3];
        for (int i = 0; i < 3; ++i) passStart[i] = Xyz(h, OBJ_POSITION, i), d[i] = double(int64_t(pos0[i]) + turned[i] - passStart[i]);
        auto place = [&](const double f[3]) {
            if (uint8_t* x = Header(n))
                for (int i = 0; i < 3; ++i) SetXyz(x, OBJ_POSITION, i, Clamp32(int64_t(passStart[i]) + int64_t(std::trunc(d[i] * f[i]))));
        };
        auto restore = [&] {
            if (uint8_t* x = Header(n))
                for (int i = 0; i < 3; ++i) SetXyz(x, OBJ_POSITION, i, passStart[i]);
        };
        double f[3] = {1.0, 1.0, 1.0};
        if (!(mods & kModNoCollision)) {
            // Pass 1: the whole change, and where it collides (or the grid
            // snaps) a probe one unit toward the target.
            place(f);
            const bool collides = CheckDragCollision(Header(n), false, false) != 0;
            restore();
            // With no collision and no grid the probe is left out, and the hit list stays empty
            // for this pass.
            if (collides || gGridSnapStep != 0) {
                const double signs[3] = {double((d[0] > 0) - (d[0] < 0)), double((d[1] > 0) - (d[1] < 0)), double((d[2] > 0) - (d[2] < 0))};
                if (uint8_t* x = Header(n))
                    for (int i = 0; i < 3; ++i) SetXyz(x, OBJ_POSITION, i, Clamp32(int64_t(passStart[i]) + int64_t(signs[i])));
                CheckDragCollision(Header(n), false, true);
                restore();
                CheckDragSnap(Header(n), true);
            }
            auto fits = [&] {
                const uint8_t* x = Header(n);
                return !CheckDragCollision(x, false, false) && !CheckDragSnap(x, false);
            };
            SearchFactors(f, together, place, fits, restore);
        } else {
            place(f);
        }
        colours[handle - 1] = (f[0] == 1.0 && f[1] == 1.0 && f[2] == 1.0) ? HANDLE_COLOUR_FULL_STEP : HANDLE_COLOUR_CUT_SHORT;
        if (childrenStay) {
            // The children keep their place in the world.
            uint8_t* x = Header(n);
            // Taken from this pass's actual movement, not from the start, because the children
            // were already corrected in earlier passes. A pass that moves an unturned object by 50
            // shifts them by -50.
            int64_t back[3];
            for (int i = 0; i < 3; ++i) back[i] = int64_t(passStart[i]) - Xyz(x, OBJ_POSITION, i);
            if (const uint8_t* rot = Rotations(n); Turned(rot)) {
                T_MATRIX3 m;
                int16_t code;
                Matrix(rot, &m, &code);
                // Child positions are on the object's axes, so the shift is turned back from the
                // parent's frame. The centre does not change in a move and needs no correction.
                Turn(back, m, code, true);
            }
            for (uint8_t* c = FollowObjectLink(x, OBJ_CHILD); c; c = FollowObjectLink(c, OBJ_SIBLING)) {
                for (int i = 0; i < 3; ++i) SetXyz(c, OBJ_POSITION, i, Clamp32(Xyz(c, OBJ_POSITION, i) + back[i]));
                if (uint8_t* ip = XyzRecord(NumberOf(c), ATTR_INITIAL_POSITION))
                    for (int i = 0; i < 3; ++i) SetXyz(ip, ATTRREC_DATA, i, Clamp32(Xyz(ip, ATTRREC_DATA, i) + back[i]));
            }
        }
        if (!EndPass(n, &cancelled)) break;
    }
    CopyToInitialRecords(n, false, false);
    // Closed after the initial position is written, so that write belongs to the same step.
    CloseDragStep(cancelled);
    if (childrenStay && !cancelled) TakeDragSnapshot();
}
