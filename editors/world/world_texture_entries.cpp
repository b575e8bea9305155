/*
 * Edits the texture coordinates stored for an object's facets, either by single steps (flip,
 * rotate, scale, move) or by a pointer drag. Both routes pick their facets with ChooseSelection,
 * save the old bytes for undo, then send operations through RunTextureOperation to OnEntry, which
 * changes one facet's entry. Operations take their inputs from shared globals, so bounds, operand
 * pair, colour range and drag state must be set before the run that reads them. Move and scale
 * drags change only the live offset and scale in the entry's head until EndTextureDrag works them
 * into the coordinates; a rotation drag turns the coordinates at once.
 */
#include "editors/world/world_texture_entries.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <vector>

#include "editors/world/pointer_tools.h"
#include "editors/world/world_texture_mapping.h"
#include "editors/world/world_tree.h"
#include "engine/core/bytes.h"
#include "engine/core/bytes_float.h"
#include "engine/core/config.h"
#include "engine/core/undo.h"
#include "engine/core/undo_journal.h"
#include "engine/core/world_db.h"
#include "editors/world/world_view.h"
#include "engine/core/device_library.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/hierarchy.h"
#include "engine/core/view_record.h"
#include "engine/core/views.h"
#include "engine/world_editor_services.h"

T_TEXBOUNDS gTexBounds = {};
// The meaning depends on the operation about to run: the amount to subtract for TEXOP_TRANSLATE,
// the centre for TEXOP_ROTATE_STEP, cosine and sine for TEXOP_ROTATE_DRAG. Each use overwrites the
// one before, so set it just ahead of the run.
float gTexOpPair[2] = {0, 0};

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int32_t kLastColour = 255;
constexpr double kPercent = 100.0;
constexpr double kTrigZero = 1e-12;

int32_t Length(const uint8_t* r) { return LoadU16(r, ATTRHEAD_LENGTH); }


// The box starts inside out, so the first vertex widened into it sets both ends of each axis.
void ResetBounds() {
    gTexBounds.minU = gTexBounds.minV = std::numeric_limits<float>::infinity();
    gTexBounds.maxU = gTexBounds.maxV = -std::numeric_limits<float>::infinity();
}

void Widen(float u, float v) {
    gTexBounds.minU = std::fmin(gTexBounds.minU, u);
    gTexBounds.maxU = std::fmax(gTexBounds.maxU, u);
    gTexBounds.minV = std::fmin(gTexBounds.minV, v);
    gTexBounds.maxV = std::fmax(gTexBounds.maxV, v);
}

// Quarter turns exactly: a cosine or sine that is 0 but for rounding counts as 0.
double Trig(double value) { return std::fabs(value) < kTrigZero ? 0.0 : value; }

// The differences are taken before *u is written, because the new v needs the old u. With c = 0
// and s = 1 a point at (1, 0) from the centre goes to (0, -1).
void Rotate(double cu, double cv, double c, double s, float* u, float* v) {
    const double du = *u - cu, dv = *v - cv;
    *u = float(cu + du * c + dv * s);
    *v = float(cv + dv * c - du * s);
}

// Scale 1, offset 0 and the initial image and size as the current ones.
void ResetMappingHead(uint8_t* e) {
    StoreU16(e, TEXMAPENT_INITIAL_IMAGE, LoadU16(e, TEXMAPENT_IMAGE));
    StoreU16(e, TEXMAPENT_INITIAL_PIXEL_SIZE, LoadU16(e, TEXMAPENT_PIXEL_SIZE));
    StoreI16(e, TEXMAPENT_SCALE_X, kScaleOne);
    StoreI16(e, TEXMAPENT_SCALE_Y, kScaleOne);
    StoreU16(e, TEXMAPENT_OFFSET_X, 0);
    StoreU16(e, TEXMAPENT_OFFSET_Y, 0);
}

// One operation on one entry.
void OnEntry(uint8_t* e, int32_t operation) {
    // Live offset and scale belong to the entry's head, so those cases return before the vertex
    // loop. A rotation drag first makes the head neutral, then turns the coordinates themselves.
    switch (operation) {
        case TEXOP_SET_OFFSET:
            StoreU16(e, TEXMAPENT_OFFSET_X, uint16_t(gTexDrag.liveX));
            StoreU16(e, TEXMAPENT_OFFSET_Y, uint16_t(gTexDrag.liveY));
            return;
        case TEXOP_SET_SCALE:
            StoreI16(e, TEXMAPENT_SCALE_X, int16_t(gTexDrag.liveX));
            StoreI16(e, TEXMAPENT_SCALE_Y, int16_t(gTexDrag.liveY));
            return;
        case TEXOP_ROTATE_DRAG: ResetMappingHead(e); break;
        default: break;
    }
    const int32_t n = LoadU16(e, TEXMAPENT_VERTICES);
    const double rad = gTextureManipRotateStep * kPi / 180;
    for (int32_t k = 0; k < n; ++k) {
        const size_t at = size_t(TEXMAPENT_COORDS + kTexMapEntryVertexBytes * k);
        float u = LoadF32(e, at), v = LoadF32(e, at + 4);
        switch (operation) {
            case TEXOP_BOUNDS: Widen(u, v); break;
            case TEXOP_TRANSLATE:
                u -= gTexOpPair[0];
                v -= gTexOpPair[1];
                break;
            // Mirrors within the box: with bounds 0.25 to 0.75, a u of 0.25 becomes 0.75 and the
            // reverse. The box stays where it was, which is why ApplyTextureStep does no shift
            // after a flip.
            case TEXOP_FLIP_U: u = gTexBounds.maxU + gTexBounds.minU - u; break;
            case TEXOP_FLIP_V: v = gTexBounds.maxV + gTexBounds.minV - v; break;
            case TEXOP_ROTATE_STEP: Rotate(gTexOpPair[0], gTexOpPair[1], Trig(std::cos(rad)), Trig(std::sin(rad)), &u, &v); break;
            case TEXOP_SCALE_STEP:
                // The step is a percentage of texture size, so coordinates are divided by it, with
                // the box minimum held still. At 200 percent, minimum 1 and u = 3 give 1 + 2 * 100
                // / 200 = 2. A step of 0 leaves that axis alone.
                if (gTextureManipScaleU != 0) u = float(gTexBounds.minU + (u - gTexBounds.minU) * kPercent / gTextureManipScaleU);
                if (gTextureManipScaleV != 0) v = float(gTexBounds.minV + (v - gTexBounds.minV) * kPercent / gTextureManipScaleV);
                break;
            case TEXOP_MOVE_STEP:
                // Move steps are hundredths of the texture: 25 adds 0.25.
                u = float(u + gTextureManipMoveU / kPercent);
                v = float(v + gTextureManipMoveV / kPercent);
                break;
            case TEXOP_ROTATE_DRAG: Rotate(gTexDrag.startU, gTexDrag.startV, gTexOpPair[0], gTexOpPair[1], &u, &v); break;
            case TEXOP_BAKE:
                // Only the offset's low byte counts, which drops whole repeats. An offset of -64
                // is stored as 0xFFC0, its low byte 192 gives 0.75, the same place as -0.25 one
                // repeat on. A stored scale of 512 doubles u before the offset is added.
                u = float(u * LoadI16(e, TEXMAPENT_SCALE_X) / 256.0 + (LoadU16(e, TEXMAPENT_OFFSET_X) & 0xFF) / 256.0);
                v = float(v * LoadI16(e, TEXMAPENT_SCALE_Y) / 256.0 + (LoadU16(e, TEXMAPENT_OFFSET_Y) & 0xFF) / 256.0);
                // The bounds collected here are those of the baked coordinates, so EndTextureDrag
                // needs no separate bounds run.
                Widen(u, v);
                break;
            default: return;
        }
        StoreF32(e, at, u);
        StoreF32(e, at + 4, v);
    }
    // This must wait until the loop is done, since every vertex reads the scale and offset that it
    // clears.
    if (operation == TEXOP_BAKE) ResetMappingHead(e);
}

// A facet number of 0 or more selects just that entry; a negative one selects by the facet's
// colour against gTexColourRange. Facets count from 1, so facet n has its colour at index n - 1,
// and entries outside the colour array are left out.
bool Selected(int16_t object, int32_t facet, const uint8_t* e) {
    const int32_t number = LoadU16(e, TEXMAPENT_FACET);
    if (facet >= 0) return number == facet;
    int32_t count = 0;
    const uint8_t* colours = FacetColoursOfObject(object, &count);
    if (!colours || number < 1 || number > count) return false;
    return colours[number - 1] >= gTexColourRange[0] && colours[number - 1] <= gTexColourRange[1];
}

// Lists object numbers depth first, each parent before its children, using a stack instead of
// recursion. The kMaxObjects limits make the walk end even if the stored links form a loop. An
// unknown object leaves the list empty.
void CollectObjects(int16_t object, bool siblings, bool children, std::vector<int16_t>* out) {
    uint8_t* h = GetObjectHeader(uint32_t(object));
    if (!h) return;
    std::vector<uint8_t*> roots{h};
    if (siblings)
        for (uint8_t* s = StoredObjectLink(h, OBJ_SIBLING); s && int32_t(roots.size()) < kMaxObjects; s = StoredObjectLink(s, OBJ_SIBLING))
            roots.push_back(s);
    // Pushed in reverse so that popping from the back yields the stored sibling order.
    std::vector<uint8_t*> pending(roots.rbegin(), roots.rend());
    while (!pending.empty() && int32_t(out->size()) < kMaxObjects) {
        uint8_t* p = pending.back();
        pending.pop_back();
        out->push_back(LoadI16(p, OBJ_NUMBER));
        if (!children) continue;
        std::vector<uint8_t*> kids;
        for (uint8_t* c = StoredObjectLink(p, OBJ_CHILD); c && int32_t(kids.size()) < kMaxObjects; c = StoredObjectLink(c, OBJ_SIBLING))
            kids.push_back(c);
        pending.insert(pending.end(), kids.rbegin(), kids.rend());
    }
}

// The whole-number shift that brings a minimum into 0 .. 1.
float WholeShift(float minimum) {
    // The result is meant to be subtracted: 2.3 gives 2 and leaves 0.3, while -0.3 gives
    // trunc(-1.3) = -1 and leaves 0.7. An exact -1 gives -2 and lands on 1.
    if (minimum >= 1) return std::trunc(minimum);
    if (minimum >= 0) return 0;
    return std::trunc(minimum - 1);
}

bool IsAncestorOrSelf(const uint8_t* candidate, const uint8_t* h) {
    for (int32_t steps = 0; h && steps < kMaxObjects; ++steps, h = IndexedParentHeader(h))
        if (h == candidate) return true;
    return false;
}

}  // namespace

// Applies one operation to the selected entries of the object and, if asked, its later siblings
// and subtrees. Children are ignored when a facet is named, because a facet number means something
// only within its own object. Objects without a mapping record are skipped.
void RunTextureOperation(int16_t object, int32_t facetOrMinus1, int32_t operation, bool siblings, bool children) {
    std::vector<int16_t> objects;
    CollectObjects(object, siblings, children && facetOrMinus1 < 0, &objects);
    for (int16_t o : objects) {
        uint8_t* rec = GetObjectAttr(uint32_t(o), ATTR_TEXTURE_MAPPING);
        if (!rec) continue;
        if (operation == TEXOP_SAVE_UNDO) {
            // Undo takes the whole record once, whatever the colour range. The old and new lengths
            // are equal because the operations rewrite entries in place.
            SaveUndoBytes(UNDO_GROUP_WORLD, UNDO_KIND_WORLD, Length(rec), Length(rec), rec);
            continue;
        }
        ForEachTextureMapEntry(rec, [&](uint8_t* e) {
            if (Selected(o, facetOrMinus1, e)) OnEntry(e, operation);
        });
    }
}

// Checks the request and turns the flags into an anchor object, a facet filter and a children
// flag; `out` is written only on success. It also sets gTexColourRange, which Selected goes on
// reading through a whole drag, so calling this during a drag would change which facets the drag
// affects.
bool ChooseSelection(int16_t object, int16_t facet, int32_t flags, T_TEXSELECTION* out) {
    uint8_t* h = object > 0 ? GetObjectHeader(uint32_t(object)) : nullptr;
    int32_t count = 0;
    const uint8_t* colours = h ? FacetColoursOfObject(object, &count) : nullptr;
    if (!h || !colours || !GetObjectAttr(uint32_t(object), ATTR_TEXTURE_MAPPING)) return false;
    const bool single = (flags & TEXAPPLY_SINGLE_FACET) != 0;
    gTexColourRange[0] = 0;
    gTexColourRange[1] = kLastColour;
    int16_t anchor = object;
    if (single) {
        if (!FindFacetMapping(object, facet)) return false;
    } else {
        if (flags & TEXAPPLY_COLOUR_RANGE) {
            if (facet < 1 || facet > count || colours[facet - 1] == 0) return false;
            int32_t c = colours[facet - 1];
            // A positive shade entry tells how many further colours follow in the same range, so
            // the walk goes down while the colour below still has some. If colours 16 to 19 hold
            // 3, 2, 1, 0 and colour 15 holds 0, a click on 18 walks to 16 and selects 16 to 19.
            if (const auto* shade = reinterpret_cast<const int8_t*>(gPaletteShadeRanges)) {
                while (c > 0 && shade[c - 1] > 0) --c;
                gTexColourRange[0] = c;
                gTexColourRange[1] = std::min(kLastColour, c + std::max<int32_t>(0, shade[c]));
            } else {
                gTexColourRange[0] = gTexColourRange[1] = c;
            }
        }
        // When the clicked object is the selected one or lies below it, the work starts from the
        // selected object, so its whole subtree is covered and not just the clicked branch.
        if ((flags & TEXAPPLY_CHILDREN) && gSelectedObject && IsAncestorOrSelf(gSelectedObject, h))
            anchor = LoadI16(gSelectedObject, OBJ_NUMBER);
    }
    out->anchor = anchor;
    out->filter = single ? facet : -1;
    out->children = !single && (flags & TEXAPPLY_CHILDREN);
    return true;
}

namespace {

// Opens the undo step of a step or drag: the bytes of the selection as they are now.
void SaveSelection(const T_TEXSELECTION& sel) {
    // Has to run before the first change to the entries. A single facet saves only its own entry,
    // otherwise the whole mapping records go in; the step header is recorded after the bytes.
    BeginUndoStep();
    if (sel.filter >= 0) {
        if (const uint8_t* e = FindFacetMapping(sel.anchor, sel.filter)) {
            const int32_t size = TexMapEntrySize(LoadU16(e, TEXMAPENT_VERTICES));
            SaveUndoBytes(UNDO_GROUP_WORLD, UNDO_KIND_WORLD, size, size, e);
        }
    } else {
        RunTextureOperation(sel.anchor, -1, TEXOP_SAVE_UNDO, false, sel.children);
    }
    RecordUndoStepHeader(0);
}

void RunOnSelection(const T_TEXSELECTION& sel, int32_t operation) {
    RunTextureOperation(sel.anchor, sel.filter, operation, false, sel.children);
}

}  // namespace

// Performs one step as one undo step and returns 0 without changes when nothing suitable is
// selected. The bounds are measured first because flips mirror in the box, scaling holds its
// minimum and rotation turns about its middle.
int32_t ApplyTextureStep(int16_t object, int16_t facet, int32_t operation, int32_t flags) {
    assert(operation >= TEXOP_FLIP_U && operation <= TEXOP_MOVE_STEP);
    T_TEXSELECTION sel;
    if (!ChooseSelection(object, facet, flags, &sel)) return 0;
    SaveSelection(sel);
    ResetBounds();
    RunOnSelection(sel, TEXOP_BOUNDS);
    if (operation == TEXOP_ROTATE_STEP) {
        gTexOpPair[0] = (gTexBounds.minU + gTexBounds.maxU) / 2;
        gTexOpPair[1] = (gTexBounds.minV + gTexBounds.maxV) / 2;
    }
    RunOnSelection(sel, operation);
    // These steps can carry the coordinates far from the origin, so the box is measured again and
    // moved back by whole numbers. The fractional parts, and with them the place in the repeating
    // texture, stay the same.
    if (operation == TEXOP_ROTATE_STEP || operation == TEXOP_SCALE_STEP || operation == TEXOP_MOVE_STEP) {
        ResetBounds();
        RunOnSelection(sel, TEXOP_BOUNDS);
        gTexOpPair[0] = WholeShift(gTexBounds.minU);
        gTexOpPair[1] = WholeShift(gTexBounds.minV);
        if (gTexOpPair[0] != 0 || gTexOpPair[1] != 0) RunOnSelection(sel, TEXOP_TRANSLATE);
    }
    return 1;
}

// ---- the drag engine ------------------------------------------------------------------------------

namespace {

constexpr double kLiveOne = 256.0;  // live scale and offset values are in 1/256
constexpr float kRightAngle = 90, kHalfRightAngle = 45;

bool Constrained() { return gKeyboardState && (gKeyboardState->modifiers & KBMOD_SHIFT); }

// The drag is active and its anchor and clicked object are still there.
bool DragUsable() {
    return gTexDrag.active && GetObjectHeader(uint32_t(gTexDrag.anchor)) && GetObjectHeader(uint32_t(gTexDrag.object));
}

// Rebuilds the selection made at the start of the drag from gTexDrag. The colour range is not part
// of it and stays in gTexColourRange.
T_TEXSELECTION DragSelection() {
    return {int16_t(gTexDrag.anchor), gTexDrag.allFacets ? -1 : gTexDrag.facet, gTexDrag.allFacets && gTexDrag.children};
}

// A live value in the range of the entry's 16-bit head fields.
int32_t LiveValue(double v) {
    // Written as a negated comparison so that NaN is caught too and becomes INT16_MAX instead of
    // reaching the integer conversion.
    if (!(std::fabs(v) < INT16_MAX)) return v < 0 ? INT16_MIN : INT16_MAX;
    return int32_t(std::trunc(v));
}

// How far a live scale s is from 1, either way.
double ScaleChange(int32_t s) {
    // Makes shrinking and growing comparable: live scales 128 and 512 both give 2. A scale of 0
    // counts as an infinite change, and a negative scale gives a negative result, so callers
    // compare absolute values.
    if (std::abs(s) <= kScaleOne) return s == 0 ? std::numeric_limits<double>::infinity() : kLiveOne / s;
    return s / kLiveOne;
}

}  // namespace

T_TEXDRAG gTexDrag = {};

// Starts a drag and saves the undo bytes for all of it; the later drag calls save none. The
// texture coordinates under the pointer are kept as the start point, from which moves and scales
// are measured and about which rotation turns.
int32_t BeginTextureDrag(int16_t object, int16_t facet, int32_t flags, int16_t x, int16_t y) {
    T_TEXSELECTION sel;
    if (!ChooseSelection(object, facet, flags, &sel)) return 0;
    SaveSelection(sel);
    gTexDrag = {};
    float u = 0, v = 0;
    TextureCoordsAtPoint(object, facet, x, y, nullptr, &u, &v);
    gTexDrag.startU = u;
    gTexDrag.startV = v;
    gTexDrag.anchor = sel.anchor;
    gTexDrag.object = object;
    gTexDrag.facet = facet;
    gTexDrag.allFacets = sel.filter < 0;
    gTexDrag.children = sel.children;
    gTexDrag.active = 1;
    return 1;
}

int32_t DragTextureMove(int32_t, int16_t x, int16_t y) {
    if (!DragUsable()) return 0;
    float u = 0, v = 0;
    if (!TextureCoordsAtPoint(int16_t(gTexDrag.object), int16_t(gTexDrag.facet), x, y, nullptr, &u, &v)) return 0;
    // Measured from the start point each time, so a new offset replaces the last one instead of
    // adding to it. Start 0.5 and pointer 0.25 give 64; added as 64 / 256, this puts 0.5 back
    // under the pointer, so the grabbed spot follows it.
    gTexDrag.liveX = LiveValue((double(gTexDrag.startU) - u) * kLiveOne);
    gTexDrag.liveY = LiveValue((double(gTexDrag.startV) - v) * kLiveOne);
    if (Constrained()) {
        // With Shift held only the axis with the larger offset moves; on a tie that is the
        // vertical one.
        if (std::abs(gTexDrag.liveX) <= std::abs(gTexDrag.liveY)) gTexDrag.liveX = 0;
        else gTexDrag.liveY = 0;
    }
    RunOnSelection(DragSelection(), TEXOP_SET_OFFSET);
    return 1;
}

// Chooses the scale that brings the grabbed coordinate under the pointer: start 0.5 and pointer
// 0.25 give 512, and 0.25 * 512 / 256 is 0.5 again. The stored coordinates do not change during
// the drag, so every call works from the same base.
int32_t DragTextureScale(int32_t, int16_t x, int16_t y) {
    if (!DragUsable()) return 0;
    float u = 0, v = 0;
    if (!TextureCoordsAtPoint(int16_t(gTexDrag.object), int16_t(gTexDrag.facet), x, y, nullptr, &u, &v)) return 0;
    // A pointer on the texture's zero line gives no ratio there: that axis keeps its scale.
    if (u != 0) gTexDrag.liveX = LiveValue(gTexDrag.startU * kLiveOne / u);
    else if (gTexDrag.liveX == 0) gTexDrag.liveX = kScaleOne;
    if (v != 0) gTexDrag.liveY = LiveValue(gTexDrag.startV * kLiveOne / v);
    else if (gTexDrag.liveY == 0) gTexDrag.liveY = kScaleOne;
    if (Constrained()) {
        // Shift keeps the axis that changed more, by ratio, and sets the other back to scale 1; on
        // a tie the vertical scale is kept.
        if (std::fabs(ScaleChange(gTexDrag.liveY)) >= std::fabs(ScaleChange(gTexDrag.liveX))) gTexDrag.liveX = kScaleOne;
        else gTexDrag.liveY = kScaleOne;
    }
    RunOnSelection(DragSelection(), TEXOP_SET_SCALE);
    return 1;
}

int32_t DragTextureRotate(int32_t, int32_t degrees) {
    if (!DragUsable()) return 0;
    // The total keeps the unsnapped degrees, so small turns add up under Shift until they reach
    // the next right angle.
    gTexDrag.rotationTotal += float(degrees);
    float target = gTexDrag.rotationTotal;
    if (Constrained()) {
        const float half = target < 0 ? -kHalfRightAngle : kHalfRightAngle;
        // Rounds to the nearest right angle by integer division, with the half taking the sign of
        // the angle: 50 becomes 95 / 90 * 90 = 90, -50 becomes -90, and 44 becomes 0.
        target = float(int32_t(target + half) / int32_t(kRightAngle) * int32_t(kRightAngle));
    }
    // The coordinates already hold the earlier turns, so only the difference is applied. With
    // Shift, totals of 50 and then 60 both snap to 90, and the second call turns by 0.
    const double delta = (target - gTexDrag.rotationApplied) * kPi / 180;
    gTexDrag.rotationApplied = target;
    gTexOpPair[0] = float(Trig(std::cos(delta)));
    gTexOpPair[1] = float(Trig(std::sin(delta)));
    RunOnSelection(DragSelection(), TEXOP_ROTATE_DRAG);
    return 1;
}

int32_t EndTextureDrag() {
    if (!gTexDrag.active) return 0;
    // Cleared before the anchor is looked up, so the drag ends even when that object is gone.
    // DragSelection does not depend on this flag.
    gTexDrag.active = 0;
    if (!GetObjectHeader(uint32_t(gTexDrag.anchor))) return 0;
    const T_TEXSELECTION sel = DragSelection();
    ResetBounds();
    RunOnSelection(sel, TEXOP_BAKE);
    const float minU = gTexBounds.minU, minV = gTexBounds.minV;
    gTexOpPair[0] = WholeShift(minU);
    if (minV >= 1 || minV <= -1) gTexOpPair[1] = std::trunc(minV);
    else if (minV < 0) gTexOpPair[1] = -1;
    else gTexOpPair[1] = 0;
    if (gTexOpPair[0] != 0 || gTexOpPair[1] != 0) RunOnSelection(sel, TEXOP_TRANSLATE);
    return 1;
}

// ---- the texture under a screen point -----------------------------------------------------------

int32_t TextureCoordsAtPoint(int16_t object, int16_t facet, int16_t x, int16_t y, double hit[3], float* u, float* v) {
    // Casts a ray from the eye through the screen point onto the facet's plane and reads the
    // texture coordinates there. The point is not tested against the facet's outline, so a drag
    // may leave the facet and still get values. `u` and `v` are written only if both are given and
    // the facet has a mapping of at least three vertices; the result can be 1 without them, so
    // callers set them beforehand.
    std::vector<int32_t> points;
    if (object <= 0 || FacetVertexPoints(object, facet, &points) < 3 || points.size() < 3 || !gCurrentView) return 0;
    // The view: its turn with the aspect factors, the eye, the scale and the screen.
    T_MATRIX3 m;
    BuildGridViewMatrix(&m);
    double eye[3];
    for (int i = 0; i < 3; ++i) eye[i] = LoadI32(gCurrentView, size_t(VIEWREC_EYE + 4 * i));
    const double scale = UsableViewScale(LoadI16(gCurrentView, VIEWREC_SCALE)) / 16384.0;
    const double hw = LoadI16(gCurrentView, VIEWREC_HALF_WIDTH), hh = LoadI16(gCurrentView, VIEWREC_HALF_HEIGHT);
    // Both values divide the screen offset below.
    if (hw <= 0 || hh <= 0) return 0;
    // The facet's first three vertices in view space.
    double p[3][3];
    for (int k = 0; k < 3; ++k) {
        int32_t w[3];
        GetObjectPoint(uint32_t(object), uint32_t(points[size_t(k)]), &w[0], &w[1], &w[2]);
        LocalToWorldPosition(&w[0], &w[1], &w[2], uint32_t(object), 0, nullptr);
        const double d[3] = {w[0] - eye[0], w[1] - eye[1], w[2] - eye[2]};
        // The matrix entries are fixed-point numbers with 16384 as one, hence the division.
        for (int r = 0; r < 3; ++r) p[k][r] = (m.m[3 * r] * d[0] + m.m[3 * r + 1] * d[1] + m.m[3 * r + 2] * d[2]) / 16384.0;
    }
    // The ray from the eye through the screen point, and where it meets the facet's plane.
    const double ray[3] = {(x - LoadI16(gCurrentView, VIEWREC_CENTRE_X)) / hw * scale,
                           -(y - LoadI16(gCurrentView, VIEWREC_CENTRE_Y)) / hh * scale, 1};
    // The edges a and b both start at vertex 1, and their cross product n is the plane's normal.
    double a[3], b[3], n[3];
    for (int i = 0; i < 3; ++i) a[i] = p[2][i] - p[1][i], b[i] = p[0][i] - p[1][i];
    n[0] = a[1] * b[2] - a[2] * b[1];
    n[1] = a[2] * b[0] - a[0] * b[2];
    n[2] = a[0] * b[1] - a[1] * b[0];
    const double along = n[0] * ray[0] + n[1] * ray[1] + n[2] * ray[2];
    // The ray runs parallel to the plane, or the three vertices lie on one line and n is zero.
    if (along == 0) return 0;
    const double t = (n[0] * p[1][0] + n[1] * p[1][1] + n[2] * p[1][2]) / along;
    // A negative t means the plane is met behind the eye; the negated test also rejects NaN.
    if (!(t >= 0) || !std::isfinite(t)) return 0;
    double q[3];
    for (int i = 0; i < 3; ++i) q[i] = ray[i] * t;
    // The hit point is in view space, relative to the eye, not in world coordinates.
    if (hit)
        for (int i = 0; i < 3; ++i) hit[i] = q[i];
    // q - P1 = g (P2 - P1) + f (P0 - P1), solved in the plane of the normal's largest component.
    int drop = 0;
    // Leaving out the axis where the normal is largest keeps the projected triangle as big as
    // possible; a fixed choice would flatten facets seen edge-on along that axis.
    for (int i = 1; i < 3; ++i)
        if (std::fabs(n[i]) > std::fabs(n[drop])) drop = i;
    const int i0 = drop == 0 ? 1 : 0, i1 = drop == 2 ? 1 : 2;
    const double det = a[i0] * b[i1] - a[i1] * b[i0];
    if (det == 0) return 0;
    const double d0 = q[i0] - p[1][i0], d1 = q[i1] - p[1][i1];
    // Cramer's rule: g is the share along the edge to vertex 2 and f the share along the edge to
    // vertex 0. At vertex 1 both are 0.
    const double g = (d0 * b[i1] - d1 * b[i0]) / det, f = (a[i0] * d1 - a[i1] * d0) / det;
    const uint8_t* e = FindFacetMapping(object, facet);
    if (e && LoadU16(e, TEXMAPENT_VERTICES) >= 3 && u && v) {
        // Vertex k of the mapping entry is taken to belong to the facet's k-th point, so both must
        // keep the same order. With g = 0.5 and f = 0, u values of 0.2 at vertex 1 and 0.6 at
        // vertex 2 give 0.4.
        auto uv = [&](int k, int c) { return double(LoadF32(e, size_t(TEXMAPENT_COORDS + kTexMapEntryVertexBytes * k + 4 * c))); };
        *u = float(uv(1, 0) + g * (uv(2, 0) - uv(1, 0)) + f * (uv(0, 0) - uv(1, 0)));
        *v = float(uv(1, 1) + g * (uv(2, 1) - uv(1, 1)) + f * (uv(0, 1) - uv(1, 1)));
    }
    return 1;
}
