/*
 * Keeps the table of view records and turns a chosen record into pixel geometry, an icon set, a
 * key table and a redrawn screen. Selecting a view computes its rectangle inside the record,
 * copies the record into the working copy, then clears the screens and marks instruments for
 * redrawing. A mode switch repeats the geometry for the whole table once the device has reported
 * its new screen size. Chains are followed through the records' next numbers under a step limit,
 * so a looped chain still ends. View types are built in one shared store from the configuration
 * block and then the layout block.
 */
#include "engine/core/views.h"

#include <algorithm>
#include <cstring>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/display_device.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core_upcalls.h"
#include "engine/shell_services.h"

uint8_t* gViewTable[kMaxViews];
// Starts at 1 because entry 0, the built-in view, is present before any configuration is loaded.
int32_t gViewCount = 1;
uint8_t gDefaultWindow[kViewRecordSize];
uint8_t (&gCurrentView)[kViewRecordSize] = ArenaStatic<uint8_t[kViewRecordSize]>();
int16_t gCurrentViewNumber = 1;
int16_t gLastBackgroundSlot = -1;
uint8_t* gViewTypeTable;
uint8_t* gViewTypeEntry;
int16_t gViewTypeNumber = -1;
uint8_t gViewTypeStore[kViewTypeTableSize];
int16_t gScreenBounds[6];
uint32_t (&gInstrumentStyles)[kInstrumentCount] = ArenaStatic<uint32_t[kInstrumentCount]>();
uint32_t (&gInstrumentVariables)[kInstrumentCount] = ArenaStatic<uint32_t[kInstrumentCount]>();
uint8_t gPropParamRecord[kPropParamSize];
void (*gHidePointerEntry)();
void (*gShowPointerEntry)();

// Bytes a view record may use: the built-in view its own size, a
// configuration view the payload of its entry.
int32_t ViewRecordLength(const uint8_t* v) {
    // The built-in view has no entry head in front of it, so it is recognised by address. Any
    // other pointer must be the start of an entry's payload; the working copy gCurrentView is not
    // one and must not be passed here.
    if (v == gDefaultWindow) return kViewRecordSize;
    return ConfigEntryLength(v - kConfigEntryHead) - kConfigEntryHead;
}

int32_t ViewInstrumentCount(const uint8_t* v) {
    // The division drops a partly stored record, and the lower limit of 0 covers an entry that
    // ends before its instruments. A stored count that is too large therefore cannot lead a loop
    // past the entry.
    int32_t room = (ViewRecordLength(v) - VIEWREC_INSTRUMENTS) / kInstrumentRecordSize;
    return std::min<int32_t>(LoadU16(v, VIEWREC_INSTRUMENT_COUNT), std::max(room, 0));
}

void ResetDefaultWindow() {
    std::memset(gDefaultWindow, 0, sizeof gDefaultWindow);
    StoreU16(gDefaultWindow, VIEWREC_FLAGS, VIEWFLAG_WHOLE_SCREEN | VIEWFLAG_ASPECT);
    // These words need -1 because 0 is a real number for them: picture slot 0 would count as a
    // picture, and next view 0 would link the built-in view to itself.
    StoreI16(gDefaultWindow, VIEWREC_PICTURE_SLOT, -1);
    StoreI16(gDefaultWindow, VIEWREC_NEXT, -1);
    StoreI16(gDefaultWindow, VIEWREC_BACKDROP, -1);
    gViewTable[0] = gDefaultWindow;
}

namespace {

// Its constructor runs during static initialisation, so entry 0 of the view table is filled
// without an explicit call.
struct DefaultWindowInit {
    DefaultWindowInit() { ResetDefaultWindow(); }
} gDefaultWindowInit;

void HidePointerNow() {
    // The pointer entries have no filler in the engine: a host or a test may set them.
    if (gHidePointerEntry) gHidePointerEntry();
}
void ShowPointerNow() {
    if (gShowPointerEntry) gShowPointerEntry();
}

uint16_t Flags(const uint8_t* v) { return LoadU16(v, VIEWREC_FLAGS); }
bool Hidden(const uint8_t* v) { return (Flags(v) & VIEWFLAG_HIDDEN) != 0; }


// Calls f(number, record) for each view of the chain from `start`.
template <typename F>
void ForChain(int32_t start, F f) {
    int32_t n = start;
    // At most kMaxViews records are visited, which ends a chain that loops back on itself. A
    // normal chain ends earlier, when ViewRecord returns null for a next number such as -1, or
    // when f returns false.
    for (int steps = 0; steps < kMaxViews; ++steps) {
        uint8_t* v = ViewRecord(n);
        if (!v) return;
        if (!f(n, v)) return;
        n = LoadI16(v, VIEWREC_NEXT);
    }
}

// Every instrument's style last drawn becomes its variable's style + 1, so
// the next update draws it again.
void MarkInstruments(uint8_t* v) {
    int32_t count = ViewInstrumentCount(v);
    for (int32_t i = 0; i < count; ++i) {
        uint8_t* rec = v + VIEWREC_INSTRUMENTS + i * kInstrumentRecordSize;
        uint16_t variable = LoadU16(rec, INSTR_VARIABLE);
        // Adding 1 makes the stored style differ from the variable's even when the sum wraps to 0.
        // An instrument whose variable number is out of range is left unmarked.
        if (variable < kInstrumentCount) StoreU32(rec, INSTR_STYLE, gInstrumentStyles[variable] + 1);
    }
}

void MarkChainInstruments(int32_t start) {
    ForChain(start, [](int32_t, uint8_t* v) {
        // A hidden view is left alone, but returning true still follows its next link to the views
        // behind it.
        if (!Hidden(v)) MarkInstruments(v);
        return true;
    });
}

// The view's background picture slot when it holds data, else -1.
int32_t PictureSlot(const uint8_t* v) {
    int16_t slot = LoadI16(v, VIEWREC_PICTURE_SLOT);
    // The slot number is checked first because it indexes both tables; slot 0 is valid.
    if (slot < 0 || slot >= kDataSlotCount || !gDataSlots[slot] || gDataSlotLength[slot] <= 0) return -1;
    return slot;
}

// Draws a data slot's picture on a display through its picture operation.
void DrawPicture(int32_t device, int32_t slot, int16_t mode) {
    if (device < 0 || device >= kDevicesPerClass) return;
    T_PICTUREREQUEST r{};
    r.data = gDataSlots[slot];
    r.length = uint32_t(gDataSlotLength[slot]);
    r.mode = mode;
    r.width = gScreenWidth[device];
    r.height = gScreenHeight[device];
    // The pointer is hidden before the display number changes and shown after it is restored, so
    // both pointer calls run with the caller's display current while the picture operation sees
    // the target display.
    HidePointerNow();
    int16_t current = gCurrentDisplayDevice;
    gCurrentDisplayDevice = int16_t(device);
    CallDeviceOp(DEVCLASS_DISPLAY, device, DISPOP_PICTURE, &r);
    gCurrentDisplayDevice = current;
    ShowPointerNow();
}

// The first visible view of the chain from `start` (-1: none).
int32_t FirstVisible(int32_t start) {
    int32_t found = -1;
    ForChain(start, [&](int32_t n, uint8_t* v) {
        if (Hidden(v)) return true;
        found = n;
        return false;
    });
    return found;
}

// The four words after an active icon set's count become the screen bounds.
void IconSetBounds() {
    if (!gIconSet) return;
    int32_t length = ConfigEntryLength(gIconSet - kConfigEntryHead) - kConfigEntryHead;
    // The length is tested before the count is read, so a short entry is never read past its end.
    // Only the first four bounds words change; the pointer position in words 4 and 5 stays.
    if (length < ICONSET_RECORDS + ICON_CODES || LoadU16(gIconSet, ICONSET_COUNT) == 0) return;
    for (int i = 0; i < 4; ++i) gScreenBounds[i] = LoadI16(gIconSet, size_t(ICONSET_RECORDS + ICON_X + 2 * i));
}

}  // namespace

int16_t UsableViewScale(int32_t scale) {
    if (scale == 0) return kViewScaleDefault;
    return int16_t(std::clamp<int32_t>(scale, kViewScaleMin, kViewScaleMax));
}

uint8_t* ViewRecord(int32_t n) {
    // The second upper limit protects the table even if gViewCount is larger than it. A valid
    // number can still give null when its entry was not filled, so callers test the result.
    if (n < 0 || n >= gViewCount || n >= kMaxViews) return nullptr;
    return gViewTable[n];
}

// Rewrites the record in place: it finds the target size, derives half sizes and centre, clips
// them to the target, then stores edges, corners and perhaps aspect factors. Because clipped
// values replace the earlier ones, a later call on a larger screen does not grow the view back
// unless its words are first restored, as SwitchDisplayMode does.
void ComputeViewRect(uint8_t* view) {
    if (!view) return;
    uint16_t flags = LoadU16(view, VIEWREC_FLAGS);
    int W = 0, H = 0;
    int d = gCurrentDisplayDevice;
    if (flags & VIEWFLAG_IMAGE) {
        // An image view renders into world image (+95) + 1 of the current display.
        int m = LoadI16(view, VIEWREC_ICON_SET) + 1;
        uint8_t* table = (d >= 0 && d < kDevicesPerClass) ? gWindowImageTables[d] : nullptr;
        uint8_t* rec = (table && m > 0 && m < kWorldImageCount) ? table + m * kImageRecordSize : nullptr;
        if (!rec || LoadU32(rec, IMAGEREC_PIXELS) == 0) {
            // Without a pixel image there is no size to work from, so the view is hidden and its
            // rectangle stays as it was. Nothing in this function clears the bit again.
            StoreU16(view, VIEWREC_FLAGS, uint16_t(flags | VIEWFLAG_HIDDEN));
            return;
        }
        W = LoadI16(rec, IMAGEREC_WIDTH);
        H = LoadI16(rec, IMAGEREC_HEIGHT);
    } else if (d >= 0 && d < kDevicesPerClass) {
        W = gScreenWidth[d];
        H = gScreenHeight[d];
    }
    // A view without a scale (the built-in view is all zero) or with one out
    // of range would stall or divide by zero in the renderer.
    StoreI16(view, VIEWREC_SCALE, UsableViewScale(LoadI16(view, VIEWREC_SCALE)));

    int hw = LoadI16(view, VIEWREC_HALF_WIDTH), hh = LoadI16(view, VIEWREC_HALF_HEIGHT);
    int cx = LoadI16(view, VIEWREC_CENTRE_X), cy = LoadI16(view, VIEWREC_CENTRE_Y);
    int left, right, top, bottom;
    bool aspect = (flags & VIEWFLAG_ASPECT) != 0;
    if (flags & VIEWFLAG_WHOLE_SCREEN) {
        // The view is centred and keeps an odd pixel width: a 320 by 200 screen gives half sizes
        // 159 and 99, centre 160, 100, and edges 1 to 319 and 1 to 199.
        hw = W / 2 - 1, cx = W / 2, left = 1, right = (W / 2) * 2 - 1;
        hh = H / 2 - 1, cy = H / 2, top = 1, bottom = (H / 2) * 2 - 1;
        aspect = true;
    } else if (flags & (VIEWFLAG_FROM_RIGHT | VIEWFLAG_WIDTH_FROM_SCREEN | VIEWFLAG_FROM_BOTTOM |
                        VIEWFLAG_HEIGHT_FROM_SCREEN)) {
        // Here the initial words are read as width, height, left and top, and a word measured from
        // the screen is an offset added to its size. With W = 320, a left word of -99 from the
        // right gives 220; a width word of 0 then gives 99, so hw is 49 and right is 318. Left
        // must be final before the width is derived from it, and top before the height.
        left = LoadI16(view, VIEWREC_INITIAL + 4);
        if (flags & VIEWFLAG_FROM_RIGHT) left = W + left - 1;
        int width = LoadI16(view, VIEWREC_INITIAL);
        if (flags & VIEWFLAG_WIDTH_FROM_SCREEN) width = W + width - left - 1;
        hw = width / 2, cx = left + hw, right = left + 2 * hw;
        top = LoadI16(view, VIEWREC_INITIAL + 6);
        if (flags & VIEWFLAG_FROM_BOTTOM) top = H + top - 1;
        int height = LoadI16(view, VIEWREC_INITIAL + 2);
        if (flags & VIEWFLAG_HEIGHT_FROM_SCREEN) height = H + height - top - 1;
        hh = height / 2, cy = top + hh, bottom = top + 2 * hh;
    } else {
        left = cx - hw, right = cx + hw, top = cy - hh, bottom = cy + hh;
    }
    // The left edge is off the screen, so the view is cut at 0 and recentred on what remains: hw
    // 50 at cx 30 reaches 80, which becomes hw and cx 40. Clipping changes the proportions, so
    // each of these branches also asks for new aspect factors.
    if (cx < hw) {
        left = 0, hw = cx = right >> 1, aspect = true;
    } else if (left > W - 1) {
        // A view wholly past the right edge becomes a narrow strip just inside it; with W = 320 it
        // covers 310 to 318.
        hw = 4, cx = W - 6, aspect = true;
    } else if (right > W - 1) {
        // The left edge stays and the width shrinks: with W = 320 and left 200, hw becomes 59, cx
        // 259 and right 318.
        hw = (W - left - 1) / 2, cx = left + hw, aspect = true;
    }
    if (cy < hh) {
        top = 0, hh = cy = bottom >> 1, aspect = true;
    } else if (top > H - 1) {
        hh = 4, cy = H - 6, aspect = true;
    } else if (bottom > H - 1) {
        hh = (H - top - 1) / 2, cy = top + hh, aspect = true;
    }
    // The clipping above settles only the half sizes and the centre, so the edges are derived
    // again from them to keep all the stored words consistent.
    left = cx - hw, right = cx + hw, top = cy - hh, bottom = cy + hh;
    StoreI16(view, VIEWREC_HALF_WIDTH, int16_t(hw));
    StoreI16(view, VIEWREC_HALF_HEIGHT, int16_t(hh));
    StoreI16(view, VIEWREC_CENTRE_X, int16_t(cx));
    StoreI16(view, VIEWREC_CENTRE_Y, int16_t(cy));
    StoreI16(view, VIEWREC_LEFT, int16_t(left));
    StoreI16(view, VIEWREC_RIGHT, int16_t(right));
    StoreI16(view, VIEWREC_TOP, int16_t(top));
    StoreI16(view, VIEWREC_BOTTOM, int16_t(bottom));
    // Four x, y pairs in the order bottom left, bottom right, top right, top left, stored twice,
    // 16 bytes apart.
    const int corners[4][2] = {{left, bottom}, {right, bottom}, {right, top}, {left, top}};
    for (int copy = 0; copy < 2; ++copy)
        for (int i = 0; i < 4; ++i) {
            StoreI16(view, size_t(VIEWREC_CORNERS + copy * 16 + i * 4), int16_t(corners[i][0]));
            StoreI16(view, size_t(VIEWREC_CORNERS + 2 + copy * 16 + i * 4), int16_t(corners[i][1]));
        }
    // Without the aspect bit or any clipping, the factors already in the record are kept.
    if (aspect) {
        // m is hw / hh with 0x4000 standing for 1. The longer side's factor is reduced and the
        // other stays at 0x4000: half sizes 159 and 99 give m = 26313, so X becomes 0x10000000 /
        // 26313 = 10201, about 99/159 of 0x4000. A half height of 0 counts as square, which avoids
        // the division.
        uint32_t m = hh ? uint32_t(uint32_t(hw) * 0x4000u) / uint32_t(hh) : 0x4000u;
        if (m > 0x4000) {
            StoreI16(view, VIEWREC_ASPECT_Y, 0x4000);
            StoreI16(view, VIEWREC_ASPECT_X, int16_t(0x10000000u / m));
        } else {
            StoreI16(view, VIEWREC_ASPECT_X, 0x4000);
            StoreI16(view, VIEWREC_ASPECT_Y, int16_t(m));
        }
    }
}

int16_t SelectView(int32_t n) {
    // Move past hidden views, then past image views, along the next links;
    // the current view number follows the walk.
    gCurrentViewNumber = int16_t(n);
    uint8_t* v = nullptr;
    // The limit ends a chain made up only of hidden views, and v is null by then, so the function
    // returns -1. A failed walk has still moved gCurrentViewNumber; only the working copy is
    // unchanged.
    for (int steps = 0; steps <= kMaxViews; ++steps) {
        v = ViewRecord(n);
        if (!v) return -1;
        if (!Hidden(v)) break;
        n = LoadI16(v, VIEWREC_NEXT);
        gCurrentViewNumber = int16_t(n);
        v = nullptr;
    }
    for (int steps = 0; v && (Flags(v) & VIEWFLAG_IMAGE); ++steps) {
        n = LoadI16(v, VIEWREC_NEXT);
        gCurrentViewNumber = int16_t(n);
        v = steps < kMaxViews ? ViewRecord(n) : nullptr;
    }
    if (!v) return -1;

    // Compute the view's rectangle on its screen.
    ComputeViewRect(v);

    // Select the icon set and key table with the view's display current.
    int16_t previous = gCurrentDisplayDevice;
    int16_t display = LoadI16(v, VIEWREC_DISPLAY);
    // A display word of -2, or one out of range, leaves the current display in place.
    if (display != -2 && display >= 0 && display < kDevicesPerClass) gCurrentDisplayDevice = display;
    int16_t icons = LoadI16(v, VIEWREC_ICON_SET);
    // For the icon set and the key table alike, -1 clears the active one, -2 keeps it, and other
    // values select by number.
    if (icons == -1) {
        gIconSet = nullptr;
        gIconSetNumber = -1;
    } else if (icons != -2) {
        SelectIconSet(icons);
    }
    // Runs after the selection so that the bounds come from the set now active; with no set they
    // stay as they were.
    IconSetBounds();
    int16_t keys = LoadI16(v, VIEWREC_KEY_TABLE);
    if (keys == -1)
        std::memset(gKeyFunctionTable, 0, sizeof gKeyFunctionTable);
    else if (keys != -2)
        SelectKeyTable(keys);
    gCurrentDisplayDevice = previous;

    // The view becomes the current view (unless it keeps the current one).
    if (LoadI16(v, VIEWREC_HALF_WIDTH) != -2) {
        // This is a copy, so later writes to the working copy do not reach the record in the
        // table. gCurrentViewEntry remembers which record it came from.
        std::memcpy(gCurrentView, v, kViewRecordSize);
        gCurrentViewEntry = v;
    }
    // Update the screens and the chain's instruments.
    UpdateConsoles(n, 0);
    return 0;
}

void UpdateConsoles(int32_t view, int32_t force) {
    // Clear the screens (and show them at once outside the run-time and the
    // layout editor).
    ClearAllScreens();
    // In these two modes nothing is presented here; the flags only record that the screens were
    // cleared and the instruments need drawing.
    if (gEditorKind == EDITOR_BEHOLDER || gEditorKind == EDITOR_LAYOUT) {
        gInstrumentsDirty = 1;
        gScreenCleared = 1;
    } else {
        PresentFrame();
        if (CurrentScreenFlags() & SCREEN_CLEAR_TWICE) ClearAllScreens();
    }

    // The chain starts at the view, or (bit 15) at the view that owns the
    // background before the current one.
    int32_t start = view & 0x7FFF;
    if (view & 0x8000) {
        start = gMainViewNumber;
        // Each owner found replaces the one before, so the last one wins. The flag is tested
        // before the stop, so the current view counts too: with owners 1 and 3 in the chain 1, 2,
        // 3, 4 and view 4 current, start becomes 3. With no owner it stays the main view.
        ForChain(gMainViewNumber, [&](int32_t n, uint8_t* v) {
            if (Flags(v) & VIEWFLAG_BACKGROUND_OWNER) start = n;
            return n != gCurrentViewNumber;
        });
    }

    // Per active display the first visible view of the chain placed on it
    // that has a background picture.
    if (gEditorKind == EDITOR_BEHOLDER) {
        for (int i = 0; i < gDisplayDeviceCount && i < kDevicesPerClass; ++i) {
            int32_t slot = -1;
            ForChain(start, [&](int32_t, uint8_t* v) {
                if (LoadI16(v, VIEWREC_DISPLAY) != i || Hidden(v)) return true;
                slot = PictureSlot(v);
                // A visible view without a usable picture does not end the search; the next one on
                // the same display is tried.
                return slot < 0;
            });
            if (slot < 0) continue;
            int16_t mode = 2;
            // Bit 4 is added when the picture differs from the last one drawn or when forced. One
            // number serves all displays, so two displays showing different pictures get the bit
            // on every update.
            if (slot != gLastBackgroundSlot || force) {
                mode |= 4;
                gLastBackgroundSlot = int16_t(slot);
            }
            DrawPicture(gDisplayDeviceList[i], slot, mode);
        }
    }

    // Mark every instrument of the chain to be drawn again.
    MarkChainInstruments(start);
}

int16_t SwitchDisplayMode(int32_t mode) {
    int d = gCurrentDisplayDevice;
    if (d < 0 || d >= kDevicesPerClass) return -1;
    // The mode: 0 with bit 7, else at most the screen's highest; the same
    // mode changes nothing.
    T_SCREENDESC* screen = gScreenTable[d];
    // Bit 7 overrides the rest of the number. Otherwise a request for mode 5 on a screen whose
    // highest is 3 gives 3, and a display without a descriptor gets at most 0.
    if (mode & 0x80)
        mode = 0;
    else
        mode = std::min<int32_t>(mode, screen ? screen->highestMode : 0);
    if (mode == gDisplayMode) return -1;

    // The device switches with the pointer hidden and the open dialogues
    // kept; the pointer comes back at the centre of the new screen.
    HidePointerNow();
    // The dialogues are saved before the device changes mode and reopened only after the new width
    // and height are stored.
    void* dialogues = SaveOpenDialogues();
    T_DISPLAYREQUEST request{};
    request.pointSize = int16_t(gDrawListPointSize);
    request.code = DISPREQ_SET_MODE;
    request.mode = uint8_t(mode);
    request.data = gDeviceSettings[DEVCLASS_DISPLAY][d] ? gDeviceSettings[DEVCLASS_DISPLAY][d] + 5 : nullptr;
    auto* next = static_cast<T_SCREENDESC*>(CallDeviceOp(DEVCLASS_DISPLAY, d, DISPOP_REQUEST, &request));
    gDisplayMode = uint8_t(mode);
    // A null answer leaves the descriptor and sizes as they were, and the remaining steps work
    // with those.
    if (next) {
        gScreenTable[d] = next;
        gScreenWidth[d] = next->width;
        gScreenHeight[d] = next->height;
    }
    ReopenDialogues(dialogues);
    // This must come before ComputeScreenLayout, which passes the pointer record's position to the
    // pointing device when the bounds have changed.
    if (gPointerRecord) {
        StoreI16(gPointerRecord, IMAGEREC_X, int16_t(gScreenWidth[d] / 2));
        StoreI16(gPointerRecord, IMAGEREC_Y, int16_t(gScreenHeight[d] / 2));
    }
    ComputeScreenLayout();
    // The layout step may have replaced gMouseState, so the position the pointing device holds is
    // taken over before the pointer is shown.
    if (gPointerRecord && gMouseState) {
        StoreI16(gPointerRecord, IMAGEREC_X, gMouseState->x);
        StoreI16(gPointerRecord, IMAGEREC_Y, gMouseState->y);
    }
    ShowPointerNow();

    // Set every view again from its initial words.
    auto reset = [](uint8_t* v) {
        // Restoring the initial words undoes earlier clipping; without it a view cut down for a
        // small mode would stay small after a return to a larger one.
        std::memcpy(v, v + VIEWREC_INITIAL, 8);
        ComputeViewRect(v);
    };
    for (int v = 0; v < gViewCount && v < kMaxViews; ++v)
        if (gViewTable[v]) reset(gViewTable[v]);
    // The working copy is separate from its table record, so it needs its own reset.
    reset(gCurrentView);

    // Draw the background of the view in front.
    uint8_t* background = nullptr;
    if (gEditorKind == EDITOR_WORLD || gEditorKind == EDITOR_SHAPE) {
        background = gCurrentView;
    } else {
        // With no visible view FirstVisible gives -1, ViewRecord gives null, and no picture is
        // drawn.
        background = ViewRecord(FirstVisible(gMainViewNumber));
        if (gEditorKind == EDITOR_NONE || gEditorKind == EDITOR_BEHOLDER) IconSetBounds();
    }
    int32_t slot = background ? PictureSlot(background) : -1;
    if (slot >= 0) {
        int16_t pictureMode = 2;
        if (slot != gLastBackgroundSlot) {
            pictureMode = 6;
            gLastBackgroundSlot = int16_t(slot);
        }
        DrawPicture(d, slot, pictureMode);
        gInstrumentsDirty = 1;
    }

    // Mark every instrument of the current chain to be drawn again.
    MarkChainInstruments(gCurrentViewNumber);

    // The save buffer follows the screen: a full-screen capture fits it.
    uint8_t* record = gWindowSystemImageTables[d];
    if (record) {
        // One byte per pixel, so 640 by 480 needs 307200; the lower limits keep the request from
        // being zero.
        int32_t size = std::max(1, int(gScreenWidth[d])) * std::max(1, int(gScreenHeight[d]));
        void* grown = ReallocMemory(gWindowSaveBuffers[d], size);
        // If the buffer cannot be resized, the old one is released and the record's reference set
        // to 0, so that the record does not point at freed memory.
        if (!grown) {
            if (gWindowSaveBuffers[d]) FreeMemory(gWindowSaveBuffers[d]);
            gWindowSaveBuffers[d] = nullptr;
            StoreU32(record, IMAGEREC_STATE, 0);
        } else {
            gWindowSaveBuffers[d] = static_cast<uint8_t*>(grown);
            // The buffer may have moved, so the record's 32-bit reference must be renewed with it.
            StoreU32(record, IMAGEREC_STATE, RefOf(grown));
        }
    }
    return 0;
}

void ComputeScreenLayout() {
    if (gDisplayDeviceCount <= 0) return;
    int16_t b[6];
    int first = gDisplayDeviceList[0];
    if (first < 0 || first >= kDevicesPerClass) return;
    // The first active display is placed at 0, 0 whatever its stored origin. If it is 640 by 480
    // and a second of 800 by 600 has its origin at 640, 0, the bounds become 0, 0, 1439, 599.
    b[0] = 0, b[1] = 0, b[2] = int16_t(gScreenWidth[first] - 1), b[3] = int16_t(gScreenHeight[first] - 1);
    for (int i = 1; i < gDisplayDeviceCount && i < kDevicesPerClass; ++i) {
        int d = gDisplayDeviceList[i];
        if (d < 0 || d >= kDevicesPerClass) continue;
        int x = gWindowOrigins[d][0], y = gWindowOrigins[d][1];
        b[0] = int16_t(std::min<int>(b[0], x));
        b[1] = int16_t(std::min<int>(b[1], y));
        b[2] = int16_t(std::max<int>(b[2], x + gScreenWidth[d] - 1));
        b[3] = int16_t(std::max<int>(b[3], y + gScreenHeight[d] - 1));
    }
    // Only the four edges are compared, since words 4 and 5 of b are not set. Unchanged bounds end
    // the function without a call to the pointing device.
    if (std::memcmp(b, gScreenBounds, 4 * sizeof(int16_t)) == 0) return;
    std::memcpy(gScreenBounds, b, 4 * sizeof(int16_t));
    gScreenBounds[4] = gPointerRecord ? LoadI16(gPointerRecord, IMAGEREC_X) : 0;
    gScreenBounds[5] = gPointerRecord ? LoadI16(gPointerRecord, IMAGEREC_Y) : 0;
    void* state = CallDeviceOp(DEVCLASS_POINTING, gCurrentPointerDevice, 1, gScreenBounds);
    if (state) gMouseState = static_cast<T_MOUSESTATE*>(state);
}

void SetMousePosition(int32_t x, int32_t y) {
    HidePointerNow();
    gScreenBounds[4] = int16_t(x);
    gScreenBounds[5] = int16_t(y);
    void* state = CallDeviceOp(DEVCLASS_POINTING, gCurrentPointerDevice, 1, gScreenBounds);
    if (state) gMouseState = static_cast<T_MOUSESTATE*>(state);
    // The pointer record takes the position from the device's state rather than from x and y, so
    // the two agree.
    if (gPointerRecord && gMouseState) {
        StoreI16(gPointerRecord, IMAGEREC_X, gMouseState->x);
        StoreI16(gPointerRecord, IMAGEREC_Y, gMouseState->y);
    }
    ShowPointerNow();
}

// Hands the view-type table again to every open proportional device.
static void GiveTableToProportionalDevices() {
    for (int i = 0; i < gActiveDeviceCounts[DEVCLASS_PROPORTIONAL] && i < kDevicesPerClass; ++i) {
        int d = gActiveDeviceUnits[DEVCLASS_PROPORTIONAL][i];
        if (d < 0 || d >= kDevicesPerClass || !gDeviceOpened[DEVCLASS_PROPORTIONAL][d]) continue;
        CallDeviceOp(DEVCLASS_PROPORTIONAL, d, 1, gPropParamRecord);
    }
}

int16_t SelectViewType(int32_t n) {
    // -1 selects nothing and only asks whether a table is active. Repeating the active number
    // returns early, without reloading the table or refreshing the move bar.
    if (n == -1 || n == gViewTypeNumber) return gViewTypeTable ? 0 : -1;
    // The old selection is dropped before the search, so a number that is not found leaves no
    // table active.
    std::memset(gViewTypeStore, 0, sizeof gViewTypeStore);
    gViewTypeTable = nullptr;
    gViewTypeEntry = nullptr;
    gViewTypeNumber = -1;
    int16_t result = -1;
    struct Block {
        uint8_t* block;
        int32_t used;
    } blocks[] = {{gConfigBlock, gConfigBlockUsed}, {gLayoutBlock, gLayoutBlockUsed}};
    for (const Block& b : blocks) {
        if (!b.block) continue;
        int count = 0;
        for (uint8_t* e = ConfigFirstEntry(b.block, b.used); e; e = ConfigNextEntry(b.block, b.used, e)) {
            int16_t type = ConfigEntryType(e);
            if (type != CFG_VIEW_TYPE && type != CFG_VIEW_TYPE_PATCH) continue;
            // Tables and patches share one numbering, which restarts in each block. The break
            // below leaves only the inner loop, so the layout block's entry n can replace or patch
            // what the configuration block supplied.
            if (count++ != n) continue;
            int32_t payload = ConfigEntryLength(e) - kConfigEntryHead;
            uint8_t* data = e + kConfigEntryHead;
            if (type == CFG_VIEW_TYPE) {
                gViewTypeTable = gViewTypeStore;
                gViewTypeEntry = data;
                // A short payload leaves zeros after it, and a long one is cut at the store's
                // size.
                std::memcpy(gViewTypeStore, data, size_t(std::clamp(payload, 0, kViewTypeTableSize)));
                std::memset(gViewTypeStore + VIEWTYPE_DEVICE_DATA, 0, VIEWTYPE_CLOCK - VIEWTYPE_DEVICE_DATA);
                // The timing status record's address does not fit the 32-bit
                // cell; its clock value stands there.
                StoreU32(gViewTypeStore, VIEWTYPE_CLOCK, gTimingDeviceStatus ? uint32_t(gTimingDeviceStatus->milliseconds) : 0);
                if (gDeviceList) {
                    std::memcpy(gPropParamRecord, gViewTypeStore, kPropParamSize);
                    GiveTableToProportionalDevices();
                }
                gViewTypeNumber = int16_t(n);
                result = 0;
            } else if (gViewTypeTable) {
                // A patch starts at the button codes, leaving the name and device data alone. A
                // zero word in it means keep the existing code, so a patch cannot clear one.
                for (int32_t off = 128; off + 4 <= payload && off + 4 <= kViewTypeTableSize; off += 4) {
                    uint32_t v = LoadU32(data, size_t(off));
                    if (v) StoreU32(gViewTypeStore, size_t(off), v);
                }
                if (gDeviceList) {
                    // The parameter record must be refreshed before the devices are called,
                    // because they are handed that record and not the store.
                    std::memcpy(gPropParamRecord, gViewTypeStore, kPropParamSize);
                    GiveTableToProportionalDevices();
                }
                result = 0;
            }
            break;
        }
    }
    RefreshMoveBar();
    return result;
}

// The pointers are passed by reference so that visit can replace them. Some are null or point
// outside the blocks, as entry 0 of the view table does, so visit must check each one. A new
// global that points into a block has to be added here, or it would be left behind when the block
// moves.
void ForEachConfigPointer(const std::function<void(uint8_t*&)>& visit) {
    visit(gDeviceList);
    for (auto& row : gDeviceSettings)
        for (uint8_t*& p : row) visit(p);
    visit(gKeyboardDeviceRecord);
    visit(gCnfgSettings);
    visit(gEnvironmentSource);
    for (uint8_t*& p : gViewTable) visit(p);
    for (uint8_t*& p : gMarkFunctionTable) visit(p);
    visit(gViewTypeEntry);
    visit(gCurrentViewEntry);
    visit(gIconSet);
}

void RebaseConfigPointers(const uint8_t* oldBlock, int32_t used, uint8_t* newBlock) {
    ForEachConfigPointer([&](uint8_t*& p) {
        // Null pointers and those outside the old range are left alone, and the end is exclusive.
        // A pointer 40 bytes into the old block ends up 40 bytes into the new one; neither block's
        // contents are read.
        if (p && p >= oldBlock && p < oldBlock + used) p = newBlock + (p - oldBlock);
    });
}
