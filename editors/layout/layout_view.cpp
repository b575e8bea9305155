/*
 * Keeps a table of the rectangles that make up a screen layout (windows, icons and instruments)
 * and lets the pointer select, move and resize them. BuildLayoutElementList walks the window chain
 * and fills gLayoutElements with screen rectangles, each with a pointer to the record it came
 * from; drawing, status, selection and dragging work on that table. A press selects an element
 * through its flags, a press on a handle of the current one drags it, and StoreLayoutElementRect
 * turns the final rectangle back into the record's own units. The table must be built first, and
 * built again when the records move.
 */
#include "editors/layout/layout_view.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "editors/common/frame_draw.h"
#include "editors/common/frame_handles.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/device_library.h"
#include "engine/core/display_device.h"
#include "engine/core/engine_state.h"
#include "engine/core/events.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/pointer.h"
#include "engine/core/views.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/drawing.h"
#include "engine/dialogue/pick_lists.h"
#include "engine/dialogue/resources.h"
#include "engine/run/background.h"
#include "engine/run/display.h"
#include "engine/run/layer2d.h"
#include "engine/shell_services.h"
#include "engine/storage/chunk_file.h"

// A slot of kind LAYKIND_FREE is empty and its other fields may be stale. Edges are inclusive
// pixels. `record` points into the live window, icon or instrument record, so storing a rectangle
// changes that record itself.
T_LAYOUTELEMENT gLayoutElements[kLayoutElementSlots];
// Set just while DragLayoutElement calls DrawLayoutView, -1 otherwise. The dragged element has
// lost its selected flag by then, so this number is how DrawLayoutView still finds it for the
// status.
int16_t gLayoutDragElement = -1;

namespace {

constexpr uint8_t kSelectedColour = 15;
constexpr uint8_t kWindowColour = 9;
constexpr uint8_t kIconColour = 3;
constexpr uint8_t kInstrumentColour = 2;
constexpr uint8_t kFilledRect = 6;
constexpr int32_t kSettingsClearColour = 30;  // byte of the settings record: the editor's screen colour
// Resizing a window in steps of 2 leaves right - left even. StoreLayoutElementRect may store a
// window as centre and half size, and a difference of 81 would put the centre 40 pixels from one
// edge and 41 from the other.
constexpr int32_t kWindowStep = 2;
// Ends WalkChain when the links form a ring. The ring is cut by this count and not at the first
// repeat, so a visitor can see the same window more than once.
constexpr int32_t kWalkLimit = kMaxViews + 1;
constexpr int16_t kPictureOnce = 2, kPictureNew = 6;
constexpr uint8_t kBackgroundPictureMode = 4, kBackgroundPlainMode = 2;
// The font number is byte 1 of an instrument style: style 0x0300 gives (0x0300 >> 8) & 0xFF = 3.
constexpr int32_t kStyleFontByte = 1;

bool IsTextKind(int32_t kind) { return kind >= INSTRUMENT_DECIMAL && kind <= INSTRUMENT_TEXT; }
bool IsInstrument(int32_t kind) { return kind >= 0 && kind < LAYKIND_WINDOW; }

uint16_t ViewFlags(const uint8_t* v) { return LoadU16(v, VIEWREC_FLAGS); }

// The chain of windows from the main view (a loop or a missing record ends it).
template <typename Visit>
void WalkChain(Visit visit) {
    int32_t n = gMainViewNumber;
    for (int32_t steps = 0; steps < kWalkLimit && n >= 1 && n < gViewCount; ++steps) {
        uint8_t* v = gViewTable[n];
        // An entry that is the default window counts as a missing record and ends the chain like a
        // null one.
        if (!v || v == gDefaultWindow) return;
        visit(n, v);
        n = LoadI16(v, VIEWREC_NEXT);
    }
}

// The active display of a window: its index among the active displays
// (a negative number keeps the current one).
int32_t WindowDisplayIndex(const uint8_t* v) { return std::max<int32_t>(LoadI16(v, VIEWREC_DISPLAY), 0); }

int32_t ElementDisplayIndex(const T_LAYOUTELEMENT& e) {
    // A view number outside the table, or an empty entry, falls back to display 0.
    const uint8_t* v = e.view >= 1 && e.view < gViewCount ? gViewTable[e.view] : nullptr;
    return v ? WindowDisplayIndex(v) : 0;
}

// At least 1, so that a clamp to 0 .. width - 1 has a valid range even when the screen reports no
// size.
int32_t ScreenW() { return std::max(CurrentScreenWidth(), 1); }
int32_t ScreenH() { return std::max(CurrentScreenHeight(), 1); }

T_SCREENRECT ToScreenRect(const T_LAYOUTELEMENT& e) {
    // The edges are inclusive, hence the + 1: left 10 and right 49 make a width of 40.
    return {e.left, e.top, int16_t(e.right - e.left + 1), int16_t(e.bottom - e.top + 1)};
}

std::string ElementName(int32_t kind, int32_t number) {
    const int32_t word = kind == LAYKIND_ICON ? MSG_LAYOUT_ICON_WORD
                         : kind == LAYKIND_WINDOW ? MSG_LAYOUT_WINDOW_WORD
                                                  : MSG_LAYOUT_INSTRUMENT_WORD;
    return std::string(Msg(word)) + " " + FormatChecked(Msg(MSG_NAME_NUMBER), {number});
}

void SetName(T_LAYOUTELEMENT& e, const std::string& name) {
    // A name too long for the field is cut and still ends with a NUL.
    std::snprintf(e.name, sizeof e.name, "%s", name.c_str());
}

}  // namespace

// The character cell of the font an instrument is written in; a variable outside the table gets
// style 0 and so font 0. Both results are at least 1, because the status and the store divide by
// them to turn pixels into columns and rows.
void InstrumentCellSize(int32_t variable, int16_t* width, int16_t* height) {
    const uint32_t style = variable >= 0 && variable < kInstrumentCount ? gInstrumentStyles[variable] : 0;
    GetFontCellSize(int16_t((style >> (8 * kStyleFontByte)) & 0xFF), width, height);
    if (*width < 1) *width = 1;
    if (*height < 1) *height = 1;
}

// ---- the element table ------------------------------------------------------------------------------

int32_t AddLayoutElement(const T_LAYOUTELEMENT& element) {
    // Copies the element into the first free slot and returns the slot, or -1 when the table is
    // full. Windows and icons arrive with finished edges; instruments arrive with a size in place
    // of right and bottom, which is converted here.
    int32_t k = 0;
    while (k < kLayoutElementSlots && gLayoutElements[k].kind != LAYKIND_FREE) ++k;
    if (k == kLayoutElementSlots) return -1;
    T_LAYOUTELEMENT e = element;
    if (IsInstrument(e.kind)) {
        // Instruments come with x, y, width and height.
        const int32_t x = e.left, y = e.top, w = e.right, h = e.bottom;
        // Text instruments measure their size in character cells: x 10, 5 columns and a cell 8
        // wide give right = 10 + 8 * 5 - 1 = 49. StoreLayoutElementRect divides by the same cell
        // to get the 5 back.
        if (IsTextKind(e.kind)) {
            int16_t cw, ch;
            InstrumentCellSize(e.index, &cw, &ch);
            e.right = int16_t(x + cw * w - 1);
            e.bottom = int16_t(y + ch * h - 1);
        } else if (e.kind == INSTRUMENT_IMAGE) {
            // An image instrument is as large as its image, whose number is the low 16 bits of the
            // variable; the record's width and height are ignored. When the image's size can't be
            // found, the element shrinks to the single pixel at x, y.
            const int32_t image = e.index >= 0 && e.index < kInstrumentCount
                                      ? int32_t(gInstrumentVariables[e.index] & 0xFFFF)
                                      : 0;
            int32_t iw = 0, ih = 0;
            if (ImageSizeOnCurrentDisplay(image, &iw, &ih)) {
                e.right = int16_t(std::max(x, x + iw - 1));
                e.bottom = int16_t(std::max(y, y + ih - 1));
            } else {
                e.right = int16_t(x);
                e.bottom = int16_t(y);
            }
        } else {
            e.right = int16_t(x + w - 1);
            e.bottom = int16_t(y + h - 1);
        }
    }
    gLayoutElements[k] = e;
    return k;
}

// Empties the table, which also drops the selection, and lists the kinds gLayoutElementMask asks
// for. Each visible window adds its icons, then itself, then its instruments; as the slots fill in
// that order, pick lists show it too.
void BuildLayoutElementList() {
    for (T_LAYOUTELEMENT& e : gLayoutElements) {
        e.kind = LAYKIND_FREE;
        e.flags = 0;
    }
    // SelectIconSet is called for one set after another below and the icons are read through
    // gIconSet, so the caller's set is kept here and put back at the end.
    uint8_t* const keptSet = gIconSet;
    const int32_t keptNumber = gIconSetNumber;
    // Windows may share an icon set, and its icons must be listed once. With windows 1 and 2 both
    // on set 3, the icons carry view 1 and window 2 adds none.
    std::vector<int32_t> listedSets;
    WalkChain([&](int32_t n, uint8_t* v) {
        if (ViewFlags(v) & VIEWFLAG_HIDDEN) return;
        // Must come before the window element is made, which copies the edges from VIEWREC_LEFT to
        // VIEWREC_BOTTOM.
        ComputeViewRect(v);
        const int32_t set = LoadI16(v, VIEWREC_ICON_SET);
        const bool texture = ViewFlags(v) & VIEWFLAG_IMAGE;
        if ((gLayoutElementMask & LAYMASK_ICONS) && set >= 0 && !texture &&
            std::find(listedSets.begin(), listedSets.end(), set) == listedSets.end()) {
            listedSets.push_back(set);
            if (SelectIconSet(set) == 0 && gIconSet) {
                const int32_t count = LoadU16(gIconSet, ICONSET_COUNT);
                // Record 0 of the set is left out: a count of 5 lists icons 1 to 4.
                for (int32_t p = 1; p < count; ++p) {
                    uint8_t* icon = gIconSet + ICONSET_RECORDS + kIconRecordSize * p;
                    T_LAYOUTELEMENT e{};
                    const int32_t x = LoadI16(icon, ICON_X), y = LoadI16(icon, ICON_Y);
                    e.left = int16_t(x), e.top = int16_t(y);
                    e.right = int16_t(x + LoadU16(icon, ICON_WIDTH) - 1);
                    e.bottom = int16_t(y + LoadU16(icon, ICON_HEIGHT) - 1);
                    e.kind = LAYKIND_ICON, e.index = int16_t(p), e.view = int16_t(n), e.record = icon;
                    SetName(e, ElementName(LAYKIND_ICON, p));
                    AddLayoutElement(e);
                }
            }
        }
        if (gLayoutElementMask & LAYMASK_WINDOWS) {
            T_LAYOUTELEMENT e{};
            e.left = LoadI16(v, VIEWREC_LEFT), e.top = LoadI16(v, VIEWREC_TOP);
            e.right = LoadI16(v, VIEWREC_RIGHT), e.bottom = LoadI16(v, VIEWREC_BOTTOM);
            e.kind = LAYKIND_WINDOW, e.index = -1, e.view = int16_t(n), e.record = v;
            SetName(e, ElementName(LAYKIND_WINDOW, n));
            AddLayoutElement(e);
        }
        if (gLayoutElementMask & LAYMASK_INSTRUMENTS) {
            const int32_t count = ViewInstrumentCount(v);
            for (int32_t s = 0; s < count; ++s) {
                uint8_t* r = v + VIEWREC_INSTRUMENTS + kInstrumentRecordSize * s;
                const int16_t kind = LoadI16(r, INSTR_KIND);
                // A slot with a negative kind is not listed, but s still counts it. If slot 0 is
                // skipped, slot 1 is still named number 2, the number ShowLayoutElementStatus
                // works out from the record's position.
                if (kind < 0) continue;
                T_LAYOUTELEMENT e{};
                e.left = LoadI16(r, INSTR_X), e.top = LoadI16(r, INSTR_Y);
                // For the moment right and bottom hold the width and height; AddLayoutElement
                // turns them into edges.
                e.right = LoadI16(r, INSTR_WIDTH), e.bottom = LoadI16(r, INSTR_HEIGHT);
                // Kinds at or above LAYKIND_WINDOW are lowered to the last instrument kind, as
                // they would otherwise be taken for a window or an icon.
                e.kind = std::min<int16_t>(kind, LAYKIND_WINDOW - 1), e.index = LoadI16(r, INSTR_VARIABLE);
                e.view = int16_t(n), e.record = r;
                // INSTRUMENT_DECIMAL serves for instruments of every kind here, since ElementName
                // has a single word for them.
                SetName(e, ElementName(INSTRUMENT_DECIMAL, s + 1));
                AddLayoutElement(e);
            }
        }
    });
    gIconSet = keptSet;
    gIconSetNumber = keptNumber;
}

// ---- drawing -----------------------------------------------------------------------------------------

void DrawLayoutElementFrame(const T_LAYOUTELEMENT& e) {
    if (e.flags & LAYELEM_SELECTED) {
        // HitTest is given the same handle size for the current element, so a press is looked for
        // where the handles are drawn. The frames below have handle size 0.
        DrawHandleFrame(ToScreenRect(e), kLayoutHandleSize, kSelectedColour, ScreenW(), ScreenH());
        return;
    }
    const uint8_t colour = e.kind == LAYKIND_WINDOW ? kWindowColour : e.kind == LAYKIND_ICON ? kIconColour : kInstrumentColour;
    DrawHandleFrame(ToScreenRect(e), 0, colour, ScreenW(), ScreenH());
}

namespace {

void DrawSlotPicture(int32_t slot, int16_t mode) {
    T_PICTUREREQUEST r{};
    r.data = gDataSlots[slot];
    r.length = uint32_t(gDataSlotLength[slot]);
    r.mode = mode;
    r.width = int16_t(ScreenW());
    r.height = int16_t(ScreenH());
    CallDisplayOp(DISPOP_PICTURE, &r);
}

bool SlotHoldsPicture(int32_t slot) {
    return slot >= 0 && slot < kDataSlotCount && gDataSlots[slot] && gDataSlotLength[slot] > 0;
}

}  // namespace

// Redraws the whole layout in two passes: first the windows with pictures, backgrounds and
// instruments, then the element frames display by display, so that no window's background covers a
// frame. The current device, gCurrentView and the background mode are changed on the way and put
// back. If editing the CNFG chunk is refused, nothing is drawn.
void DrawLayoutView() {
    if (ChunkEditingRefused("CNFG")) return;
    const int16_t startDevice = gCurrentDisplayDevice;
    uint8_t colour = gCnfgSettings ? gCnfgSettings[kSettingsClearColour] : 1;
    // Colour 0 is replaced by 1, the colour also used when there is no settings record.
    if (colour == 0) colour = 1;
    QueueRect2D(0, 0, int16_t(ScreenW() - 1), int16_t(ScreenH() - 1), colour, kFilledRect);
    AppendDisplayItem(0, nullptr, 0, 1, 0);
    HidePointer();
    const uint8_t keptMode = gBackgroundMode;
    // The first visible window of a display that has a filled picture slot supplies that display's
    // picture. Pictures of later windows there are skipped, as they would cover what has been
    // drawn by then.
    bool pictureDone[kDevicesPerClass] = {};
    bool first = true;
    uint8_t keptView[kViewRecordSize];
    // Kept by value, not by pointer: the walk copies one window record after another over the
    // contents of gCurrentView.
    std::memcpy(keptView, gCurrentView, kViewRecordSize);
    WalkChain([&](int32_t n, uint8_t* v) {
        if (ViewFlags(v) & VIEWFLAG_HIDDEN) return;
        const int32_t d = WindowDisplayIndex(v);
        if (d >= gDisplayDeviceCount) return;
        gCurrentDisplayDevice = gDisplayDeviceList[d];
        const int32_t slot = LoadI16(v, VIEWREC_PICTURE_SLOT);
        if (!pictureDone[d] && SlotHoldsPicture(slot)) {
            // The mode depends on whether the slot differs from the last picture drawn, so
            // gBackgroundImage may be updated only after this call.
            DrawSlotPicture(slot, slot != gBackgroundImage ? kPictureNew : kPictureOnce);
            gBackgroundImage = int16_t(slot);
            pictureDone[d] = true;
        }
        // The menu captions are drawn once, on the device that was current at the start, and after
        // the first window's picture, which would otherwise lie over them. gScreenCleared is set
        // for this call alone.
        if (first) {
            first = false;
            const int16_t here = gCurrentDisplayDevice;
            gCurrentDisplayDevice = startDevice;
            gScreenCleared = 1;
            MenuCaptionsFromDialogue(gCurrentMenuName);
            gScreenCleared = 0;
            gCurrentDisplayDevice = here;
        }
        if (!(ViewFlags(v) & VIEWFLAG_IMAGE)) {
            gBackgroundMode = LoadI16(v, VIEWREC_BACKDROP) >= 0 ? kBackgroundPictureMode : kBackgroundPlainMode;
            std::memcpy(gCurrentView, v, kViewRecordSize);
            DrawViewBackground();
        }
        const int32_t count = ViewInstrumentCount(v);
        for (int32_t s = 0; s < count; ++s) {
            uint8_t* r = v + VIEWREC_INSTRUMENTS + kInstrumentRecordSize * s;
            const int32_t variable = LoadI16(r, INSTR_VARIABLE);
            // The stored value is made to differ from the variable (7 is stored as 8), so that a
            // comparison of the two finds a change and the instrument is drawn again.
            if (variable >= 0 && variable < kInstrumentCount) StoreU32(r, INSTR_VALUE, gInstrumentVariables[variable] + 1);
        }
        UpdateInstruments(int16_t(n));
    });
    std::memcpy(gCurrentView, keptView, kViewRecordSize);
    gBackgroundMode = keptMode;
    for (int32_t i = 0; i < gDisplayDeviceCount && i < kDevicesPerClass; ++i) {
        gCurrentDisplayDevice = gDisplayDeviceList[i];
        bool drawn = false;
        // Frames of unselected elements come first, then the status, then the selected element, so
        // that its handles lie on top of the frames around it.
        for (const T_LAYOUTELEMENT& e : gLayoutElements)
            if (e.kind != LAYKIND_FREE && !(e.flags & LAYELEM_SELECTED) && ElementDisplayIndex(e) == i) {
                DrawLayoutElementFrame(e);
                drawn = true;
            }
        if (gLayoutStatusMenuShown && gDisplayDeviceList[i] == startDevice) {
            // The status is taken from the selected element. The dragged one is marked as selected
            // just for this call; leaving the flag set would make the loop below draw its handles
            // at the old place.
            const int16_t dragged = gLayoutDragElement;
            if (dragged >= 0) gLayoutElements[dragged].flags |= LAYELEM_SELECTED;
            ShowLayoutElementStatus();
            if (dragged >= 0) gLayoutElements[dragged].flags &= uint16_t(~LAYELEM_SELECTED);
        }
        for (const T_LAYOUTELEMENT& e : gLayoutElements)
            if (e.kind != LAYKIND_FREE && (e.flags & LAYELEM_SELECTED) && ElementDisplayIndex(e) == i) {
                DrawLayoutElementFrame(e);
                drawn = true;
            }
        if (drawn) AppendDisplayItem(0, nullptr, 0, 1, 0);
    }
    gCurrentDisplayDevice = startDevice;
    PresentFrame();
    ShowPointer();
    if (gLayoutEditorRunning) RefreshEditorStatus(gLayoutStatus, kLayoutStatusBefore, kLayoutStatusAfter);
}

// ---- the status -----------------------------------------------------------------------------------------

namespace {

// The texts the status block refers to lie in the arena (the menus read Ref32 fields).
constexpr int32_t kStatusTextSize = 96;
char* gFunctionName;
char* gStatusText;

void StatusRef(int32_t field, const char* text) {
    // The block holds 32-bit arena references, so a text outside the arena cannot be expressed and
    // is stored as 0, like a null one.
    StoreU32(gLayoutStatus, size_t(field), text && ArenaContains(text) ? RefOf(text) : 0);
}

}  // namespace

// May be called again: a text that is already there is kept and emptied. False means at least one
// is missing; the other stays allocated until FreeLayoutStatusTexts.
bool AllocateLayoutStatusTexts() {
    if (!gFunctionName) gFunctionName = static_cast<char*>(AllocMemory(kFunctionNameSize));
    if (!gStatusText) gStatusText = static_cast<char*>(AllocMemory(kStatusTextSize));
    if (gFunctionName) gFunctionName[0] = 0;
    if (gStatusText) gStatusText[0] = 0;
    return gFunctionName && gStatusText;
}

void FreeLayoutStatusTexts() {
    // The references are cleared before the texts are freed, so the status block does not point at
    // freed memory.
    StoreU32(gLayoutStatus, LAYSTAT_FUNCTION_NAME, 0);
    StoreU32(gLayoutStatus, LAYSTAT_TEXT, 0);
    FreeMemory(gFunctionName);
    FreeMemory(gStatusText);
    gFunctionName = gStatusText = nullptr;
}

// Describes the first selected element in table order. Text instruments are given in columns and
// rows, the others in pixels. With nothing selected the text is empty. Without the texts of
// AllocateLayoutStatusTexts the block is left as it was.
void ShowLayoutElementStatus() {
    uint8_t* s = gLayoutStatus;
    if (!gFunctionName || !gStatusText) return;
    // Clears the bytes in front of LAYSTAT_LIGHTS; this leaves the ones from there on as they are.
    std::memset(s, 0, LAYSTAT_LIGHTS);
    gStatusText[0] = 0;
    for (const T_LAYOUTELEMENT& e : gLayoutElements) {
        if (e.kind == LAYKIND_FREE || !(e.flags & LAYELEM_SELECTED)) continue;
        int32_t w = e.right - e.left + 1, h = e.bottom - e.top + 1;
        StoreI16(s, LAYSTAT_X, e.left);
        StoreI16(s, LAYSTAT_Y, e.top);
        if (e.kind == LAYKIND_WINDOW) {
            StoreI16(s, LAYSTAT_WHAT, LAYWHAT_WINDOW);
            StoreI16(s, LAYSTAT_NUMBER, e.view);
        } else if (e.kind == LAYKIND_ICON) {
            StoreI16(s, LAYSTAT_WHAT, LAYWHAT_ICON);
            const char* name = GetEventCodeName(LoadU32(e.record, ICON_MAIN_COMMAND));
            std::snprintf(gFunctionName, kFunctionNameSize, "%s", name ? name : "");
        } else {
            if (IsTextKind(e.kind)) {
                int16_t cw, ch;
                InstrumentCellSize(e.index, &cw, &ch);
                w /= cw;
                h /= ch;
            }
            const uint8_t* v = gViewTable[e.view];
            // The slot follows from the record's distance to the window's first instrument: two
            // record sizes further on is slot 2, shown as 3. This needs e.record to lie in the
            // record of window e.view.
            const int32_t slot = int32_t((e.record - (v + VIEWREC_INSTRUMENTS)) / kInstrumentRecordSize);
            StoreI16(s, LAYSTAT_WHAT, LAYWHAT_INSTRUMENT);
            StoreI16(s, LAYSTAT_NUMBER, int16_t(slot + 1));
            StoreI16(s, LAYSTAT_INDEX, int16_t(e.index + 1));
            StoreI32(s, LAYSTAT_VALUE,
                     e.index >= 0 && e.index < kInstrumentCount ? int32_t(gInstrumentVariables[e.index]) : 0);
            // Kinds from kFirstUserInstrument up share one name.
            const int32_t kind = std::min<int32_t>(e.kind, kFirstUserInstrument);
            StatusRef(LAYSTAT_KIND_NAME, Msg(MSG_INSTRUMENT_KIND_NAMES + kind));
        }
        StoreI16(s, LAYSTAT_WIDTH, int16_t(w));
        StoreI16(s, LAYSTAT_HEIGHT, int16_t(h));
        std::snprintf(gStatusText, kStatusTextSize, "%s  %d, %d  %d x %d", e.name, e.left, e.top, w, h);
        break;
    }
    StatusRef(LAYSTAT_FUNCTION_NAME, gFunctionName);
    StatusRef(LAYSTAT_TEXT, gStatusText);
}

// ---- the pointer ------------------------------------------------------------------------------------------

uint8_t LayoutHandleFlags(int32_t handle) {
    // Handles are numbered row by row: 1 is the top left corner, 5 the middle, which moves the
    // element, and 9 the bottom right corner. Entry 0, like a number out of range, means no drag.
    static const uint8_t kFlags[kFrameHandles + 1] = {
        0,
        LAYDRAG_LEFT | LAYDRAG_TOP,
        LAYDRAG_TOP,
        LAYDRAG_RIGHT | LAYDRAG_TOP,
        LAYDRAG_LEFT,
        LAYDRAG_MOVE,
        LAYDRAG_RIGHT,
        LAYDRAG_LEFT | LAYDRAG_BOTTOM,
        LAYDRAG_BOTTOM,
        LAYDRAG_RIGHT | LAYDRAG_BOTTOM,
    };
    return handle >= 1 && handle <= kFrameHandles ? kFlags[handle] : 0;
}

namespace {

// One axis of an edge drag: the near edge `a` dragged to p (its far edge b
// stays), or the far edge; then the edges kept apart as the steps ask.
void DragNear(int32_t& a, int32_t b, int32_t p, int32_t step, int32_t offset) { a = b + offset - step * ((b - p) / step); }
// The division cuts the size to whole steps. For text with cells 8 wide, offset 1 allows for the
// inclusive edge: a = 10 and p = 45 give 35 / 8 = 4 cells and b = 10 + 32 - 1 = 41, a width of 32.
void DragFar(int32_t a, int32_t& b, int32_t p, int32_t step, int32_t offset) { b = a + step * ((p - a) / step) - offset; }
// With a = 10, step 8 and offset 1, a drag of less than one cell gives b = 9, and the step makes
// it 17, one whole cell. A drag to p = -10 gives b = 10 - 16 - 1 = -7; adding 2 makes it -5, and
// -5 .. 10 is 16 pixels, two cells, once the edges are swapped.
void KeepApart(int32_t a, int32_t& b, int32_t step, int32_t offset) {
    if (b == a - 1) b += step;
    if (b < a) b += 2 * offset;
}

}  // namespace

// Pure arithmetic on one rectangle, touching neither table nor record. Edge drags use the pointer
// position px, py; a move uses the distance dx, dy since the last step. An edge dragged past its
// opposite comes out crossed (right < left), and the caller has to sort the edges before storing
// them.
T_LAYOUTRECT LayoutDragStep(T_LAYOUTRECT r, uint8_t flags, int32_t px, int32_t py, int32_t dx, int32_t dy,
                            int32_t stepX, int32_t stepY, int32_t offset, int32_t w, int32_t h) {
    assert(stepX >= 1 && stepY >= 1);
    if (flags & LAYDRAG_MOVE) {
        // The distance is limited, not the edges, so the size is kept. On a screen 640 wide, left
        // 10 and right 49 allow dx from -10 to 590.
        dx = std::clamp(dx, -r.left, w - 1 - r.right);
        dy = std::clamp(dy, -r.top, h - 1 - r.bottom);
        r.left += dx, r.right += dx, r.top += dy, r.bottom += dy;
        return r;
    }
    if (flags & LAYDRAG_LEFT) DragNear(r.left, r.right, px, stepX, offset);
    if (flags & LAYDRAG_RIGHT) DragFar(r.left, r.right, px, stepX, offset);
    if (flags & (LAYDRAG_LEFT | LAYDRAG_RIGHT)) KeepApart(r.left, r.right, stepX, offset);
    if (flags & LAYDRAG_TOP) DragNear(r.top, r.bottom, py, stepY, offset);
    if (flags & LAYDRAG_BOTTOM) DragFar(r.top, r.bottom, py, stepY, offset);
    if (flags & (LAYDRAG_TOP | LAYDRAG_BOTTOM)) KeepApart(r.top, r.bottom, stepY, offset);
    return r;
}

// Writes a rectangle to the table entry and, converted to the units of its kind, to the record
// behind it; for instruments it is the reverse of AddLayoutElement. The edges may come crossed and
// are sorted first.
void StoreLayoutElementRect(int32_t entry, T_LAYOUTRECT r) {
    assert(entry >= 0 && entry < kLayoutElementSlots);
    T_LAYOUTELEMENT& e = gLayoutElements[entry];
    if (r.right < r.left) std::swap(r.left, r.right);
    if (r.bottom < r.top) std::swap(r.top, r.bottom);
    e.left = int16_t(r.left), e.top = int16_t(r.top), e.right = int16_t(r.right), e.bottom = int16_t(r.bottom);
    uint8_t* rec = e.record;
    const int32_t sw = ScreenW(), sh = ScreenH();
    if (IsInstrument(e.kind)) {
        int32_t w = r.right - r.left + 1, h = r.bottom - r.top + 1;
        if (IsTextKind(e.kind)) {
            int16_t cw, ch;
            InstrumentCellSize(e.index, &cw, &ch);
            w /= cw;
            h /= ch;
        }
        StoreI16(rec, INSTR_X, int16_t(r.left));
        StoreI16(rec, INSTR_Y, int16_t(r.top));
        StoreI16(rec, INSTR_WIDTH, int16_t(w));
        StoreI16(rec, INSTR_HEIGHT, int16_t(h));
    } else if (e.kind == LAYKIND_ICON) {
        StoreI16(rec, ICON_X, int16_t(r.left));
        StoreI16(rec, ICON_Y, int16_t(r.top));
        StoreU16(rec, ICON_WIDTH, uint16_t(r.right - r.left + 1));
        StoreU16(rec, ICON_HEIGHT, uint16_t(r.bottom - r.top + 1));
    } else if (e.kind == LAYKIND_WINDOW) {
        uint16_t flags = LoadU16(rec, VIEWREC_FLAGS);
        if (flags & kAnchoredGeometry) {
            // Terms tied to the screen are stored as distances from its far edge. On a screen 640
            // wide, left 600 becomes 600 - 639 = -39, and a right edge of 639 gives a width term
            // of 0.
            const int32_t x = r.left - ((flags & VIEWFLAG_FROM_RIGHT) ? sw - 1 : 0);
            const int32_t y = r.top - ((flags & VIEWFLAG_FROM_BOTTOM) ? sh - 1 : 0);
            const int32_t wt = (flags & VIEWFLAG_WIDTH_FROM_SCREEN) ? r.right - sw + 1 : r.right - r.left;
            const int32_t ht = (flags & VIEWFLAG_HEIGHT_FROM_SCREEN) ? r.bottom - sh + 1 : r.bottom - r.top;
            const int16_t terms[4] = {int16_t(wt), int16_t(ht), int16_t(x), int16_t(y)};
            for (int32_t k = 0; k < 4; ++k) StoreI16(rec, size_t(VIEWREC_INITIAL + 2 * k), terms[k]);
        } else {
            // Other windows are stored as half size and centre: left 20 and right 100 give centre
            // 60 and half width 40. The values go to the current and the initial geometry alike,
            // so that the two agree.
            const int32_t cx = r.left + (r.right - r.left) / 2, cy = r.top + (r.bottom - r.top) / 2;
            const int16_t geometry[4] = {int16_t(cx - r.left), int16_t(cy - r.top), int16_t(cx), int16_t(cy)};
            for (int32_t k = 0; k < 4; ++k) {
                StoreI16(rec, size_t(VIEWREC_HALF_WIDTH + 2 * k), geometry[k]);
                StoreI16(rec, size_t(VIEWREC_INITIAL + 2 * k), geometry[k]);
            }
        }
        flags = uint16_t((flags & ~VIEWFLAG_WHOLE_SCREEN) | VIEWFLAG_ASPECT);
        StoreU16(rec, VIEWREC_FLAGS, flags);
        // Runs after the geometry and flags are stored, since it works from the record. The edges
        // are then read back, so the table shows what the record yields and not what was asked
        // for.
        ComputeViewRect(rec);
        e.left = LoadI16(rec, VIEWREC_LEFT), e.top = LoadI16(rec, VIEWREC_TOP);
        e.right = LoadI16(rec, VIEWREC_RIGHT), e.bottom = LoadI16(rec, VIEWREC_BOTTOM);
    }
}

namespace {

int32_t PointerX() { return gMouseState ? gMouseState->x : 0; }
int32_t PointerY() { return gMouseState ? gMouseState->y : 0; }
bool MainButtonHeld() { return gMouseState && (gMouseState->buttons & POINTER_BUTTON_MAIN); }

int32_t HitTest(const T_LAYOUTELEMENT& e, int32_t s, int32_t x, int32_t y) {
    const int32_t d = ElementDisplayIndex(e);
    const int32_t device = d < gDisplayDeviceCount ? gDisplayDeviceList[d] : 0;
    T_SCREENRECT r = ToScreenRect(e);
    // Element edges count from their display's own corner while the pointer position does not, so
    // the display's origin is added.
    r.x = int16_t(r.x + gWindowOrigins[device][0]);
    r.y = int16_t(r.y + gWindowOrigins[device][1]);
    return HitTestFrameHandles(r, s, x, y, 0x7FFF, 0x7FFF);
}

bool Encloses(const T_LAYOUTELEMENT& a, const T_LAYOUTELEMENT& b) {
    // Equal rectangles do not enclose each other; otherwise two elements in the same place would
    // rule each other out in LayoutCmd_SelectAtPointer.
    const bool same = a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    return !same && a.left <= b.left && a.top <= b.top && a.right >= b.right && a.bottom >= b.bottom;
}

// The names of `entries` in a pick list: the chosen entry, or -1.
int32_t PickElement(const std::vector<int32_t>& entries) {
    // With nothing to choose from, or in script mode, no list is shown and the answer is -1.
    if (gLayoutScriptMode || entries.empty()) return -1;
    auto* list = static_cast<T_PICKENTRY*>(AllocMemory(int32_t(sizeof(T_PICKENTRY) * (entries.size() + 1))));
    if (!list) return -1;
    // Each entry carries its table slot as value and points at the name in the table, so the table
    // must not be rebuilt while the list is open. The null text after the last entry ends the
    // list.
    for (size_t k = 0; k < entries.size(); ++k) list[k] = {gLayoutElements[entries[k]].name, entries[k], 0};
    list[entries.size()] = {nullptr, 0, 0};
    T_PICKENTRY* chosen = PickFromList(Msg(MSG_LAYOUT_PICK_TITLE), list, 0, nullptr);
    // Read before the list is freed, because the chosen entry may lie in it.
    const int32_t r = chosen && chosen[0].text ? chosen[0].value : -1;
    FreeMemory(list);
    return r;
}

void MakeOnlyCurrent(int32_t k) {
    for (T_LAYOUTELEMENT& e : gLayoutElements) e.flags = 0;
    gLayoutElements[k].flags = LAYELEM_SELECTED | LAYELEM_CURRENT;
}

}  // namespace

// Selecting and dragging take separate presses. A press on a handle of the current element drags
// it; elsewhere the elements under the pointer are collected, the innermost becomes current, and a
// pick list decides when several remain.
void LayoutCmd_SelectAtPointer() {
    const int32_t x = PointerX(), y = PointerY();
    int32_t d = -1, last = -1, counted = 0;
    bool onHandle = false;
    std::vector<int32_t> hits;
    for (int32_t k = 0; k < kLayoutElementSlots; ++k) {
        T_LAYOUTELEMENT& e = gLayoutElements[k];
        if (e.kind == LAYKIND_FREE || ElementDisplayIndex(e) >= std::max<int32_t>(gDisplayDeviceCount, 1)) continue;
        e.flags &= uint16_t(~LAYELEM_SELECTED);
        const bool current = e.flags & LAYELEM_CURRENT;
        const int32_t r = HitTest(e, current ? kLayoutHandleSize : 0, x, y);
        // Here the current element is noted but not counted as hit, so another element under the
        // pointer can take over. If there is none, the current one is made current again below.
        if (current && r == 0) {
            d = k;
        } else if (r >= 0) {
            e.flags |= LAYELEM_SELECTED;
            ++counted;
            hits.push_back(k);
            if (current) {
                d = k;
                onHandle = true;
                // A handle of the current element wins over whatever else lies there. The flags of
                // the remaining slots are not cleared here, but MakeOnlyCurrent does that below.
                break;
            }
            last = k;
        }
        e.flags &= uint16_t(~LAYELEM_CURRENT);
    }
    int32_t result = -1;
    if (onHandle) {
        result = d;
    } else if (counted == 0) {
        if (d >= 0) MakeOnlyCurrent(d);
        DrawLayoutView();
        return;
    } else if (counted == 1) {
        result = last;
    } else {
        // Hits that enclose another hit are dropped: a press on an instrument inside a window
        // selects the instrument. Partly overlapping or identical elements stay and go to the pick
        // list.
        std::vector<int32_t> kept;
        for (int32_t a : hits) {
            bool enclosing = false;
            for (int32_t b : hits)
                if (a != b && Encloses(gLayoutElements[a], gLayoutElements[b])) enclosing = true;
            if (!enclosing) kept.push_back(a);
        }
        result = kept.size() == 1 ? kept[0] : PickElement(kept);
    }
    if (result >= 0) {
        MakeOnlyCurrent(result);
        DrawLayoutView();
        // A newly selected element is not dragged by the same press; waiting for the release keeps
        // that press from having a second effect.
        if (result != d) {
            WaitForPointerRelease();
            return;
        }
        if (MainButtonHeld()) DragLayoutElement(result, 0);
    } else {
        for (T_LAYOUTELEMENT& e : gLayoutElements) e.flags = 0;
    }
    DrawLayoutView();
}

// Follows the pointer until the main button is released, then stores the result. With flags 0 the
// handle under the pointer decides what is dragged. The final picture is left to the caller, which
// has to redraw.
void DragLayoutElement(int32_t entry, uint8_t flags) {
    if (entry < 0 || entry >= kLayoutElementSlots || gLayoutElements[entry].kind == LAYKIND_FREE) return;
    T_LAYOUTELEMENT& e = gLayoutElements[entry];
    if (flags == 0) {
        const int32_t handle = HitTest(e, kLayoutHandleSize, PointerX(), PointerY());
        flags = LayoutHandleFlags(handle);
        if (flags == 0) return;
        // The size of an image instrument comes from its image, so each handle just moves it.
        if (e.kind == INSTRUMENT_IMAGE) flags = LAYDRAG_MOVE;
    }
    int32_t stepX = 1, stepY = 1, offset = 0;
    if (IsTextKind(e.kind)) {
        int16_t cw, ch;
        InstrumentCellSize(e.index, &cw, &ch);
        // Text is resized by whole cells. The offset of 1 is there because the last pixel of n
        // cells is n * cell - 1 from the first.
        stepX = cw, stepY = ch, offset = 1;
    } else if (e.kind == LAYKIND_WINDOW) {
        stepX = stepY = kWindowStep;
    }
    const int32_t d = ElementDisplayIndex(e);
    const int32_t device = d < gDisplayDeviceCount ? gDisplayDeviceList[d] : 0;
    const int32_t sw = ScreenW(), sh = ScreenH();
    auto px = [&] { return std::clamp(PointerX() - gWindowOrigins[device][0], 0, sw - 1); };
    auto py = [&] { return std::clamp(PointerY() - gWindowOrigins[device][1], 0, sh - 1); };
    const T_LAYOUTRECT start{e.left, e.top, e.right, e.bottom};
    T_LAYOUTRECT r = start;
    // Without the flag, DrawLayoutView draws a plain frame at the old place; the frame with
    // handles is drawn in the loop at the new one.
    e.flags &= uint16_t(~LAYELEM_SELECTED);
    gLayoutDragElement = int16_t(entry);
    DrawLayoutView();
    gLayoutDragElement = -1;
    int32_t lastX = px(), lastY = py();
    // The first round draws the frame with handles even if the pointer has not moved, as the
    // redraw above left them out.
    bool firstRound = true;
    while (MainButtonHeld()) {
        const int32_t x = px(), y = py();
        if (firstRound || x != lastX || y != lastY) {
            // The element follows the pointer once it moves: a press that
            // does not move (a click placing a new element) keeps its size.
            if (x != lastX || y != lastY) {
                gLayoutChanged = 1;
                r = LayoutDragStep(r, flags, x, y, x - lastX, y - lastY, stepX, stepY, offset, sw, sh);
            }
            lastX = x, lastY = y;
            firstRound = false;
            // Sorted for display alone. r itself may stay crossed during the drag, so that the
            // flags keep naming the same edge when it passes the opposite one.
            const T_LAYOUTRECT shown{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
                                     std::max(r.top, r.bottom)};
            int32_t w = shown.right - shown.left + 1, h = shown.bottom - shown.top + 1;
            if (IsTextKind(e.kind)) w /= stepX, h /= stepY;
            StoreI16(gLayoutStatus, LAYSTAT_X, int16_t(shown.left));
            StoreI16(gLayoutStatus, LAYSTAT_Y, int16_t(shown.top));
            StoreI16(gLayoutStatus, LAYSTAT_WIDTH, int16_t(w));
            StoreI16(gLayoutStatus, LAYSTAT_HEIGHT, int16_t(h));
            gLayoutDragElement = int16_t(entry);
            DrawLayoutView();
            gLayoutDragElement = -1;
            DrawHandleFrame({int16_t(shown.left), int16_t(shown.top), int16_t(w > 0 ? shown.right - shown.left + 1 : 1),
                             int16_t(shown.bottom - shown.top + 1)},
                            kLayoutHandleSize, kSelectedColour, sw, sh);
            AppendDisplayItem(0, nullptr, 0, 1, 0);
            PresentFrame();
        }
        // A 0 from PumpMessages ends the drag as a release would: what has been dragged so far is
        // still stored.
        if (PumpMessages() == 0) break;
    }
    e.flags |= LAYELEM_SELECTED;
    if (r.right < r.left) std::swap(r.left, r.right);
    if (r.bottom < r.top) std::swap(r.top, r.bottom);
    // An unchanged rectangle is not stored. For a window, storing would also rewrite its flags and
    // geometry.
    if (r == start) return;
    gLayoutChanged = 1;
    StoreLayoutElementRect(entry, r);
}

void LayoutCmd_ClearSelection() {
    for (T_LAYOUTELEMENT& e : gLayoutElements) e.flags = 0;
    DrawLayoutView();
}

void LayoutCmd_SelectByName() {
    std::vector<int32_t> all;
    // Offers the listed elements of all displays, wherever the pointer is. If none is chosen, the
    // present selection stays.
    for (int32_t k = 0; k < kLayoutElementSlots; ++k)
        if (gLayoutElements[k].kind != LAYKIND_FREE) all.push_back(k);
    const int32_t chosen = PickElement(all);
    if (chosen >= 0) MakeOnlyCurrent(chosen);
    DrawLayoutView();
}
