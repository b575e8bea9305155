// The current view as a console (or window): which view is current and the
// chain and groups of views it belongs to, its size, centre, aspect and zoom
// in the working copy, showing and hiding it, clearing the screens or its
// rectangle, filling rectangles straight onto the display, changing the
// display resolution and reading the screen size.
//
// They act in the run-time view (editor kind 16) only, unless said
// otherwise; a reference asked for outside it is the null reference.
#include <algorithm>
#include <cstring>

#include "engine/core/bytes.h"
#include "engine/core/engine_state.h"
#include "engine/core/events.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"
#include "engine/kpl/kpl_builtins.h"
#include "engine/kpl/kpl_local.h"
#include "engine/run/display.h"
#include "engine/shell_services.h"

namespace {

constexpr uint32_t kFunctionCodeBase = 0x46000000;
constexpr uint32_t kResolutionUp = 109;
constexpr uint32_t kResolutionDown = 110;

bool RunTime() { return gEditorKind == EDITOR_BEHOLDER && gKplStatus > 0; }

uint16_t Flags(const uint8_t* v) { return LoadU16(v, VIEWREC_FLAGS); }
bool StartsGroup(const uint8_t* v) { return (Flags(v) & VIEWFLAG_BACKGROUND_OWNER) != 0; }
void SetHidden(uint8_t* v, bool hidden) {
    uint16_t f = Flags(v);
    StoreU16(v, VIEWREC_FLAGS, uint16_t(hidden ? f | VIEWFLAG_HIDDEN : f & ~VIEWFLAG_HIDDEN));
}

// Calls f(number, record) for the views of the chain from the main view
// (at most kMaxViews of them); f returns false to stop.
template <typename F>
void ForChain(F f) {
    int32_t n = gMainViewNumber;
    for (int32_t steps = 0; steps < kMaxViews; ++steps) {
        uint8_t* v = ViewRecord(n);
        if (!v || !f(n, v)) return;
        n = LoadI16(v, VIEWREC_NEXT);
    }
}

// The group of view `to`: the last view with the group bit on the chain from
// the main view up to `to` (the whole chain when `to` is not on it); the main
// view when none has it.
int32_t GroupOf(int32_t to) {
    int32_t group = gMainViewNumber;
    ForChain([&](int32_t n, uint8_t* v) {
        if (StartsGroup(v)) group = n;
        return n != to;
    });
    return group;
}

// ---- views -------------------------------------------------------------------------------------
void OpGetcons() { KplPushInt(gCurrentViewNumber); }

// setcons(n): view n becomes current; when the chain is made of groups and n
// lies in another group than the current view, only n's group is shown.
void OpSetcons() {
    int32_t n = KplPopInt();
    uint8_t* next = ViewRecord(n);
    if (!RunTime() || n < 0 || n > gViewCount || !next) return;
    int32_t oldGroup = GroupOf(gCurrentViewNumber);
    if (uint8_t* current = ViewRecord(gCurrentViewNumber); current && current != gCurrentView)
        std::memcpy(current, gCurrentView, kViewRecordSize);
    gCurrentViewNumber = int16_t(n);
    gCurrentViewEntry = next;
    std::memcpy(gCurrentView, next, kViewRecordSize);
    if (gCurrentUser >= 0 && gCurrentUser < kViewSlots) gViewViewpoints[gCurrentUser] = LoadI16(next, VIEWREC_VIEWPOINT);

    int32_t groups = 0;
    ForChain([&](int32_t v, uint8_t* rec) {
        if (v != gMainViewNumber && StartsGroup(rec)) ++groups;
        return true;
    });
    if (groups == 0) return;
    int32_t newGroup = GroupOf(n);
    if (newGroup == oldGroup) return;
    bool shown = false;
    ForChain([&](int32_t v, uint8_t* rec) {
        if (v == newGroup) shown = true;
        else if (shown && StartsGroup(rec)) shown = false;
        SetHidden(rec, !shown);
        return true;
    });
    // The working copy keeps the flags its record now has.
    std::memcpy(gCurrentView + VIEWREC_FLAGS, next + VIEWREC_FLAGS, 2);
    if (n != gMainViewNumber && !StartsGroup(next)) return;
    SelectView(n);
    MenuCaptionsFromDialogue(gCurrentMenuName);
}

// setcsize(cx, cy, w, h): the working copy's size and centre words.
void OpSetcsize() {
    int32_t h = KplPopInt(), w = KplPopInt(), cy = KplPopInt(), cx = KplPopInt();
    if (!RunTime()) return;
    StoreI16(gCurrentView, VIEWREC_CENTRE_X, int16_t(cx));
    StoreI16(gCurrentView, VIEWREC_CENTRE_Y, int16_t(cy));
    StoreI16(gCurrentView, VIEWREC_HALF_WIDTH, int16_t(w));
    StoreI16(gCurrentView, VIEWREC_HALF_HEIGHT, int16_t(h));
    ComputeViewRect(gCurrentView);
}

template <int32_t offset, int16_t tag>
void OpViewField() {
    PushKplFieldReference(gEditorKind == EDITOR_BEHOLDER ? gCurrentView + offset : nullptr, 2, tag);
}

// ascale: the aspect from the width and height words, r = w * 16384 / h
// (unsigned; a height of 0 counts as a square view).
void OpAscale() {
    if (!RunTime()) return;
    uint32_t w = LoadU16(gCurrentView, VIEWREC_HALF_WIDTH), h = LoadU16(gCurrentView, VIEWREC_HALF_HEIGHT);
    uint32_t r = h ? w * 16384u / h : 16384u;
    bool tall = r <= 16384;
    StoreI16(gCurrentView, VIEWREC_ASPECT_X, int16_t(tall ? 16384 : (1u << 28) / r));
    StoreI16(gCurrentView, VIEWREC_ASPECT_Y, int16_t(tall ? r : 16384));
}

// consoff, conson, conson? (the first two in any mode).
void OpConsoff() { SetHidden(gCurrentView, true); }
void OpConson() { SetHidden(gCurrentView, false); }
void OpConsonQuery() { KplPushBool(RunTime() && !(Flags(gCurrentView) & VIEWFLAG_HIDDEN)); }

void OpSetact() { KplPopInt(); }

// ---- drawing on the screens ---------------------------------------------------------------------------
int16_t Clamp(int32_t v, int32_t limit) { return int16_t(std::clamp(v, 0, limit - 1)); }

void OpClrwin() {
    int32_t colour = KplPopInt();
    if (!RunTime()) return;
    gInstrumentsDirty = 1;
    FillScreenRect(LoadI16(gCurrentView, VIEWREC_LEFT), LoadI16(gCurrentView, VIEWREC_TOP),
                   LoadI16(gCurrentView, VIEWREC_RIGHT), LoadI16(gCurrentView, VIEWREC_BOTTOM), uint8_t(colour));
    gScreenCleared = 1;
}

void OpClrscrn() {
    int32_t colour = KplPopInt();
    if (!RunTime()) return;
    gInstrumentsDirty = 1;
    ClearScreensTo(uint8_t(colour));
    gScreenCleared = 1;
}

// drawrect(x1, y1, x2, y2, colour, flags): ordered, dropped when it lies
// wholly off one side of the screen, clamped to it.
void OpDrawrect() {
    int32_t flags = KplPopInt(), colour = KplPopInt();
    int32_t y2 = KplPopInt(), x2 = KplPopInt(), y1 = KplPopInt(), x1 = KplPopInt();
    if (!RunTime()) return;
    gInstrumentsDirty = 1;
    if (flags & 1) gScreenCleared = 1;
    const T_SCREENDESC* screen = CurrentScreen();
    if (!screen) return;
    int32_t w = screen->width, h = screen->height;
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    if (x2 < 0 || y2 < 0 || x1 >= w || y1 >= h) return;
    FillScreenRect(Clamp(x1, w), Clamp(y1, h), Clamp(x2, w), Clamp(y2, h), uint8_t(colour));
}

template <uint32_t code>
void OpResolution() {
    if (!RunTime()) return;
    gInstrumentsDirty = 1;
    DispatchFunctionCode(kFunctionCodeBase + code);
    RefreshViewLayout();
}

template <bool height>
void OpScreenSize() {
    const T_SCREENDESC* screen = RunTime() ? CurrentScreen() : nullptr;
    if (screen) gInstrumentsDirty = 1;
    KplPushInt(screen ? (height ? screen->height : screen->width) : 0);
}

}  // namespace

void InstallKplConsoleBuiltins(KplHandler* t) {
    t[640] = OpGetcons;
    t[641] = OpSetcons;
    t[642] = OpViewField<VIEWREC_NEXT, KPLREF_RO_SHORT>;
    t[643] = OpSetcsize;
    t[644] = OpViewField<VIEWREC_HALF_WIDTH, KPLREF_RO_USHORT>;
    t[645] = OpViewField<VIEWREC_HALF_HEIGHT, KPLREF_RO_USHORT>;
    t[646] = OpViewField<VIEWREC_CENTRE_X, KPLREF_RO_USHORT>;
    t[647] = OpViewField<VIEWREC_CENTRE_Y, KPLREF_RO_USHORT>;
    t[648] = OpViewField<VIEWREC_INITIAL, KPLREF_RO_USHORT>;
    t[649] = OpViewField<VIEWREC_INITIAL + 2, KPLREF_RO_USHORT>;
    t[650] = OpViewField<VIEWREC_INITIAL + 4, KPLREF_RO_USHORT>;
    t[651] = OpViewField<VIEWREC_INITIAL + 6, KPLREF_RO_USHORT>;
    t[652] = OpViewField<VIEWREC_ASPECT_X, KPLREF_RW_SHORT>;
    t[653] = OpViewField<VIEWREC_ASPECT_Y, KPLREF_RW_SHORT>;
    t[654] = OpViewField<VIEWREC_SCALE, KPLREF_RW_SHORT>;
    t[655] = OpAscale;
    t[656] = OpConsoff;
    t[657] = OpConson;
    t[658] = OpConsonQuery;
    t[659] = OpSetact;
    t[660] = OpClrwin;
    t[661] = OpClrscrn;
    t[662] = OpDrawrect;
    t[664] = OpResolution<kResolutionDown>;
    t[665] = OpResolution<kResolutionUp>;
    t[666] = OpScreenSize<true>;
    t[667] = OpScreenSize<false>;
}
