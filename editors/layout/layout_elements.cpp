/*
 * Creates, edits, duplicates and deletes the windows, icons and instruments of a screen layout,
 * and loads or unloads its background pictures. A command adds or changes a record in the
 * configuration, rebuilds the element list, selects the matching element and hands it to an edit
 * routine, which works on a copy in a shared edit block and writes that back. A coordinate of -1
 * in the copy asks for placing with the pointer, followed by a drag that sets the size. Changes to
 * the configuration can move its records, so pointers are looked up again by view number, slot or
 * position afterwards. The current view number and the changed flag are shared with the editor's
 * mode code.
 */
#include "editors/layout/layout_elements.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>
#include <string>

#include "editors/common/editor_frame.h"
#include "editors/image/image_slots.h"
#include "editors/layout/layout_mode_state.h"
#include "editors/layout/layout_records.h"
#include "editors/layout/layout_view.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/display_device.h"
#include "engine/core/engine_state.h"
#include "engine/core/events.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/views.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/pick_lists.h"
#include "engine/dialogue/resources.h"
#include "engine/media_editor_services.h"
#include "engine/run/background.h"
#include "engine/shell_services.h"
#include "engine/storage/data_files.h"
#include "engine/storage/world_open.h"

// One block for the three edit routines, allocated on first use and kept. EditBlock clears it on
// each call, so its contents don't outlast the start of another edit.
uint8_t* gLayoutEditBlock;

namespace {

constexpr int32_t kInstrumentKinds = 11;  // the kinds a new instrument offers (messages 1384..1394)
constexpr uint32_t kNewVariableStyle = 0x0F010000;
constexpr uint32_t kUserInstrumentStyle = 0;
constexpr uint32_t kImageInstrumentStyle = 3;  // drawn on the foreground and the background
constexpr int32_t kPictureSlots = 30;          // data slots 0..29 hold background pictures
constexpr int32_t kIconUserFunctionItem = 7;   // the icon dialogue's user-function button
constexpr uint32_t kItemDisabledStyle = 0x40000000;
constexpr uint8_t kBackgroundPictureMode = 4, kBackgroundPlainMode = 2;
// Bounds a walk along the chain of views, so that a chain linked into a loop still ends.
constexpr int32_t kWalkLimit = kMaxViews + 1;

// Flags and fields of a new window by its command.
constexpr uint16_t kNewLayoutFlags = VIEWFLAG_ASPECT | VIEWFLAG_BACKGROUND_OWNER;
constexpr uint16_t kNewWindowFlags = VIEWFLAG_ASPECT | VIEWFLAG_NO_TEXT;
constexpr uint16_t kNewTextureWindowFlags = VIEWFLAG_ASPECT | VIEWFLAG_IMAGE;
// A texture window has no icon set and keeps its image in the icon-set field, stored as the image
// number less one: 0 here is image 1.
constexpr int16_t kFirstImageField = 0;  // image 1
constexpr int16_t kNoKeyTable = -1;

// The element dialogues.
constexpr const char* kWindowDialogue = "EDIT_C_CONS";
constexpr const char* kTextureWindowDialogue = "EDIT_C_TCON";
constexpr const char* kIconDialogue = "EDIT_C_ICON";

// Chooses the form by kind. Kinds from kFirstUserInstrument upwards share one form, as do the
// three number formats; a kind not named here gets the bar form.
const char* InstrumentDialogue(int32_t kind) {
    if (kind >= kFirstUserInstrument) return "EDIT_C_USR";
    switch (kind) {
        case INSTRUMENT_TEXT: return "EDIT_C_TEX";
        case INSTRUMENT_IMAGE: return "EDIT_C_SPR";
        case INSTRUMENT_DECIMAL:
        case INSTRUMENT_HEX:
        case INSTRUMENT_BINARY: return "EDIT_C_NUM";
        default: return "EDIT_C_BAR";
    }
}

// Relies on the instrument kinds being numbered from 0 up to just below LAYKIND_WINDOW, so an
// element's kind field can hold either an instrument kind or a LAYKIND value.
bool IsInstrumentKind(int32_t kind) { return kind >= 0 && kind < LAYKIND_WINDOW; }

int32_t ScreenW() { return std::max(CurrentScreenWidth(), 1); }
int32_t ScreenH() { return std::max(CurrentScreenHeight(), 1); }
int32_t PointerX() { return gMouseState ? gMouseState->x : 0; }
int32_t PointerY() { return gMouseState ? gMouseState->y : 0; }
bool MainButtonHeld() { return gMouseState && (gMouseState->buttons & POINTER_BUTTON_MAIN); }

// Waits for the main pointer button to go down (scripts place at once),
// sleeping on input meanwhile.
void WaitForMainPress() {
    if (gLayoutScriptMode) return;
    // A result of 0 from WaitMessages ends the wait although the button is up. Callers then go on
    // with the pointer where it is, so they can't take the button as held.
    while (!MainButtonHeld())
        if (WaitMessages() == 0) return;
}

uint8_t* EditBlock() {
    if (!gLayoutEditBlock) gLayoutEditBlock = static_cast<uint8_t*>(AllocMemory(kLayoutEditBlockSize));
    // Cleared even when the block already existed, so that fields of the previous element don't
    // show up in the next form. The result is null when memory ran out.
    if (gLayoutEditBlock) std::memset(gLayoutEditBlock, 0, kLayoutEditBlockSize);
    return gLayoutEditBlock;
}

// A text for a Ref32 of the edit block (an engine block the caller frees).
struct EditText {
    // Allocated with the object and freed with it. The edit block holds a reference to this text,
    // so the object has to live as long as the dialogue loop that shows it; without memory the
    // reference is 0.
    char* text = static_cast<char*>(AllocMemory(kLayoutEditNameSize));
    EditText() {
        if (text) std::memset(text, 0, kLayoutEditNameSize);
    }
    ~EditText() { FreeMemory(text); }
    // A copy would free the same block twice, so copying is ruled out.
    EditText(const EditText&) = delete;
    EditText& operator=(const EditText&) = delete;
    void Set(const char* s) {
        if (text) std::snprintf(text, kLayoutEditNameSize, "%s", s ? s : "");
    }
    Ref32 Ref() const { return text ? RefOf(text) : 0; }
};

uint32_t RunElementDialogue(const char* name) {
    // The edit block is the dialogue's data for the length of the call; the scope object puts the
    // former data back on return, nested dialogues included.
    DialogueDataScope scope(gLayoutEditBlock, 0, kLayoutEditBlockSize);
    return uint32_t(RunDialogue(name));
}

int32_t FirstSelected() {
    for (int32_t k = 0; k < kLayoutElementSlots; ++k)
        if (gLayoutElements[k].kind != LAYKIND_FREE && (gLayoutElements[k].flags & LAYELEM_SELECTED)) return k;
    return -1;
}

// Selects (selected and current) the one element that `match` accepts, after
// the list was rebuilt: its entry, or -1.
template <typename Match>
int32_t SelectElement(Match match) {
    // The flags of every entry are cleared during the same pass, so at most one element is
    // selected afterwards. If several match, the first in the list is taken; if none does, nothing
    // stays selected.
    int32_t found = -1;
    for (int32_t k = 0; k < kLayoutElementSlots; ++k) {
        T_LAYOUTELEMENT& e = gLayoutElements[k];
        e.flags = 0;
        if (found < 0 && e.kind != LAYKIND_FREE && match(e)) found = k;
    }
    if (found >= 0) gLayoutElements[found].flags = LAYELEM_SELECTED | LAYELEM_CURRENT;
    return found;
}

int32_t SelectWindowElement(int32_t n) {
    return SelectElement([n](const T_LAYOUTELEMENT& e) { return e.kind == LAYKIND_WINDOW && e.view == n; });
}

int32_t SelectInstrumentElement(int32_t n, int32_t slot) {
    const uint8_t* v = ViewRecord(n);
    if (!v) return -1;
    // The slot is turned into the record's address, because elements know their instrument by its
    // record pointer. This needs an element list built after the last change to the configuration,
    // or the pointers won't match.
    const uint8_t* r = v + VIEWREC_INSTRUMENTS + kInstrumentRecordSize * slot;
    return SelectElement([n, r](const T_LAYOUTELEMENT& e) { return IsInstrumentKind(e.kind) && e.view == n && e.record == r; });
}

int32_t SelectIconElement(int32_t set, int32_t position) {
    // Icons belong to a set and not to a view, so the search accepts an icon of a view that uses
    // this set at the given position.
    return SelectElement([set, position](const T_LAYOUTELEMENT& e) {
        const uint8_t* v = ViewRecord(e.view);
        return e.kind == LAYKIND_ICON && e.index == position && v && LoadI16(v, VIEWREC_ICON_SET) == set;
    });
}

// The slot of an instrument element in its window.
int32_t InstrumentSlot(const T_LAYOUTELEMENT& e) {
    const uint8_t* v = ViewRecord(e.view);
    if (!v || !e.record) return -1;
    // Works back from the record's address to its slot: the distance from the window's first
    // instrument has to be a whole number of records. A pointer before the list or in the middle
    // of a record gives -1.
    const std::ptrdiff_t d = e.record - (v + VIEWREC_INSTRUMENTS);
    return d >= 0 && d % kInstrumentRecordSize == 0 ? int32_t(d / kInstrumentRecordSize) : -1;
}

int32_t IconSetOf(const T_LAYOUTELEMENT& e) {
    const uint8_t* v = ViewRecord(e.view);
    return v ? LoadI16(v, VIEWREC_ICON_SET) : -1;
}

// Closes an edit. With an entry of -1, for example when the element's kind is switched off in the
// view, the flags stay as they are, but the change is still marked and drawn.
void Finish(int32_t entry) {
    if (entry >= 0) {
        for (T_LAYOUTELEMENT& e : gLayoutElements) e.flags = 0;
        gLayoutElements[entry].flags = LAYELEM_SELECTED | LAYELEM_CURRENT;
    }
    gLayoutChanged = 1;
    DrawLayoutView();
}

void RedrawAll() {
    BuildLayoutElementList();
    DrawLayoutView();
}

// ---- instrument defaults ---------------------------------------------------------------------------

uint8_t* DefaultsRecord() { return FindConfigEntryInBlock(gLayoutBlock, gLayoutBlockUsed, CFG_INSTRUMENTS, 0); }

// The entry of `variable` in the defaults record r (its offset in r), or -1.
int32_t DefaultEntryAt(const uint8_t* r, int32_t variable) {
    const int32_t length = ConfigEntryLength(r);
    // The record ends with a two-byte end mark, so an entry has to fit in front of the last two
    // bytes. A negative index is that mark and stops the search early.
    for (int32_t at = kConfigEntryHead; at + kInstrumentEntrySize <= length - 2; at += kInstrumentEntrySize) {
        const int16_t v = LoadI16(r, size_t(at + INSTRENT_INDEX));
        if (v < 0) break;
        if (v == variable) return at;
    }
    return -1;
}

// A free variable as a new instrument takes it: its number and whether one was free.
int32_t TakeVariable(bool* fresh) {
    // A variable is free when it has no entry in the defaults record.
    const int32_t free = FreeInstrumentVariable();
    *fresh = free >= 0;
    // With no free variable the last one is shared. `fresh` is then false and callers leave its
    // value and style alone, since another instrument may be using them.
    return free >= 0 ? free : kInstrumentCount - 1;
}

}  // namespace

int32_t FreeInstrumentVariable() {
    const uint8_t* r = DefaultsRecord();
    // Without a defaults record no variable is in use, so the first one is free. Otherwise the
    // lowest number without an entry is returned, or -1 when all have one.
    if (!r) return 0;
    for (int32_t v = 0; v < kInstrumentCount; ++v)
        if (DefaultEntryAt(r, v) < 0) return v;
    return -1;
}

// Stores the value and style a variable starts with, creating the defaults record if the
// configuration has none. Returns false when the configuration couldn't be extended; `variable`
// has to be in range.
bool SetInstrumentDefault(int32_t variable, uint32_t value, uint32_t style) {
    assert(variable >= 0 && variable < kInstrumentCount);
    uint8_t* r = DefaultsRecord();
    if (!r) {
        uint8_t* end = LayoutListEnd();
        if (!end) return false;
        uint8_t empty[kInstrumentDefaultsEmptyLength];
        StoreI16(empty, CFGENTRY_TYPE, CFG_INSTRUMENTS);
        StoreI16(empty, CFGENTRY_LENGTH, kInstrumentDefaultsEmptyLength);
        // An empty record is just the head and the end mark -1, which DefaultEntryAt stops at.
        StoreI16(empty, kConfigEntryHead, -1);
        if (ResizeLayoutBlock(end, kInstrumentDefaultsEmptyLength, 0, empty) != 0) return false;
        r = DefaultsRecord();
        if (!r) return false;
    }
    // A variable that already has an entry is overwritten in place, so the record doesn't grow and
    // no variable is listed twice.
    if (const int32_t at = DefaultEntryAt(r, variable); at >= 0) {
        StoreU32(r, size_t(at + INSTRENT_VARIABLE), value);
        StoreU32(r, size_t(at + INSTRENT_STYLE), style);
        return true;
    }
    uint8_t entry[kInstrumentEntrySize];
    StoreI16(entry, INSTRENT_INDEX, int16_t(variable));
    StoreU32(entry, INSTRENT_VARIABLE, value);
    StoreU32(entry, INSTRENT_STYLE, style);
    const int32_t length = ConfigEntryLength(r);
    // The resize may move the block, so r can't be used after it. The offset finds the record
    // again when the longer length has to be taken back.
    const int32_t offset = int32_t(r - gLayoutBlock);
    StoreI16(r, CFGENTRY_LENGTH, int16_t(length + kInstrumentEntrySize));
    // The new entry goes in front of the two-byte end mark, which moves back and keeps closing the
    // list.
    if (ResizeLayoutBlock(r + length - 2, kInstrumentEntrySize, 0, entry) != 0) {
        StoreI16(gLayoutBlock + offset, CFGENTRY_LENGTH, int16_t(length));
        return false;
    }
    return true;
}

T_WINDOWTERMS WindowTermsFromDialogue(uint16_t flags, int32_t x, int32_t width, int32_t y, int32_t height, int32_t w,
                                      int32_t h) {
    // Turns a position into the form its flag asks for. Relative to the far edge, the last pixel
    // is 0 and those before it are negative: on a screen 640 wide, 600 becomes -39, and -39
    // becomes 600 when the flag is off. Values already in the right form pass unchanged.
    auto place = [](bool relative, int32_t p, int32_t screen) {
        if (relative && p >= 0) return p - screen + 1;
        if (!relative && p < 0) return p + screen - 1;
        return p;
    };
    // A relative size tells where the far edge lies, counted from the screen's last pixel. With
    // the near edge at 10, a width of 620 and a screen of 640, the window ends at 629 and the term
    // is -10 + 0 only after the edge's own pixel is counted: 10 - 640 + 620 + 1 = -9.
    auto size = [](bool relative, int32_t a, int32_t s, int32_t screen) {
        if (relative && s >= 0) return a - screen + s + 1;
        if (!relative && s < 0) return screen - a + s - 1;
        return s;
    };
    const int32_t xt = place(flags & VIEWFLAG_FROM_RIGHT, x, w);
    const int32_t yt = place(flags & VIEWFLAG_FROM_BOTTOM, y, h);
    // The size terms need the near edge as a plain screen position, so a position counted from the
    // far edge is converted back first: -39 on a 640 screen gives 600.
    const int32_t ax = xt < 0 ? xt + w - 1 : xt;
    const int32_t ay = yt < 0 ? yt + h - 1 : yt;
    const int32_t wt = size(flags & VIEWFLAG_WIDTH_FROM_SCREEN, ax, width, w);
    const int32_t ht = size(flags & VIEWFLAG_HEIGHT_FROM_SCREEN, ay, height, h);
    if (flags & kAnchoredGeometry) return {wt, ht, xt, yt};
    // Without anchoring the terms are half sizes and a centre. X 10 with width 100 gives a half
    // width of (100 - 1) / 2 = 49 and a centre of 59. The division rounds down, so an even width
    // counts like the odd one below it.
    const int32_t hw = (wt - 1) / 2, hh = (ht - 1) / 2;
    return {hw, hh, xt + hw, yt + hh};
}

namespace {

// ---- editing a window ----------------------------------------------------------------------------------

void ShowImageName(EditText& name, int32_t image) {
    char buffer[kLayoutEditNameSize] = {};
    GetImageName(buffer, image);
    name.Set(buffer);
}

// The texture picker: the chosen image above 0, or 0.
int32_t PickTexture(int32_t preselected) {
    // The result is read before the list is freed. A cancelled choice, an entry without text and a
    // negative value all come out as 0, which callers take as no new image.
    T_PICKENTRY* chosen = Launch_EDIT_PICKSPR(Msg(MSG_LAYOUT_PICK_TEXTURE), PICKFLAG_PRESELECT, preselected);
    if (!chosen) return 0;
    const int32_t n = chosen[0].text ? chosen[0].value : 0;
    FreeMemory(chosen);
    return std::max(n, 0);
}

// RESULT_CANCEL means that the window was deleted. RESULT_OK also covers a form left without
// changes and a missing record, so it doesn't prove that something was stored.
uint32_t EditWindow(int32_t entry, int32_t mode) {
    const int32_t n = gLayoutElements[entry].view;
    uint8_t* v = ViewRecord(n);
    uint8_t* b = EditBlock();
    if (!v || !b) return RESULT_OK;
    // The form works on this copy and the record stays as it is until the end, so leaving the loop
    // early needs no undoing.
    std::memcpy(b, v, kViewRecordSize);
    const uint16_t flags = LoadU16(b, VIEWREC_FLAGS);
    const bool texture = flags & VIEWFLAG_IMAGE;
    if (mode == LAYEDITMODE_NEW && !texture) {
        // A new window offers X and Y of -1, which ask for placing with the pointer. Typing other
        // values in the form places the window by numbers instead. A texture window is left out
        // and shows its real rectangle.
        StoreI16(b, LAYEDIT_WINDOW_X, -1), StoreI16(b, LAYEDIT_WINDOW_WIDTH, 1);
        StoreI16(b, LAYEDIT_WINDOW_Y, -1), StoreI16(b, LAYEDIT_WINDOW_HEIGHT, 1);
    } else if (texture || !(flags & kAnchoredGeometry) || mode == LAYEDITMODE_STORE) {
        // The rectangle (for a stored drag, the element's) as X, width, Y, height.
        const T_LAYOUTELEMENT& e = gLayoutElements[entry];
        const int32_t left = mode == LAYEDITMODE_STORE ? e.left : LoadI16(v, VIEWREC_LEFT);
        const int32_t right = mode == LAYEDITMODE_STORE ? e.right : LoadI16(v, VIEWREC_RIGHT);
        const int32_t top = mode == LAYEDITMODE_STORE ? e.top : LoadI16(v, VIEWREC_TOP);
        const int32_t bottom = mode == LAYEDITMODE_STORE ? e.bottom : LoadI16(v, VIEWREC_BOTTOM);
        StoreI16(b, LAYEDIT_WINDOW_X, int16_t(left)), StoreI16(b, LAYEDIT_WINDOW_WIDTH, int16_t(right - left + 1));
        StoreI16(b, LAYEDIT_WINDOW_Y, int16_t(top)), StoreI16(b, LAYEDIT_WINDOW_HEIGHT, int16_t(bottom - top + 1));
        // A drag gives plain screen positions, so the anchoring flags go. Otherwise
        // WindowTermsFromDialogue would turn them back into distances from the far edges, and an
        // anchored window becomes a plain one by being dragged.
        if (mode == LAYEDITMODE_STORE) StoreU16(b, VIEWREC_FLAGS, uint16_t(flags & ~kAnchoredGeometry));
    } else {
        // An anchored window shows the terms it was stored with and not its present rectangle. The
        // record keeps them as width, height, X, Y, the form as X, width, Y, height, hence the
        // crossed offsets.
        StoreI16(b, LAYEDIT_WINDOW_X, LoadI16(v, VIEWREC_INITIAL + 4));
        StoreI16(b, LAYEDIT_WINDOW_WIDTH, LoadI16(v, VIEWREC_INITIAL));
        StoreI16(b, LAYEDIT_WINDOW_Y, LoadI16(v, VIEWREC_INITIAL + 6));
        StoreI16(b, LAYEDIT_WINDOW_HEIGHT, LoadI16(v, VIEWREC_INITIAL + 2));
    }
    // The form counts viewpoints and icon sets from 1, the record from 0. Both fields are taken
    // down again after the loop, so code in between has to use the raised values; for a texture
    // window the raised field is the image number itself.
    StoreI16(b, VIEWREC_START_VIEWPOINT, int16_t(LoadI16(b, VIEWREC_START_VIEWPOINT) + 1));
    StoreI16(b, VIEWREC_ICON_SET, int16_t(LoadI16(b, VIEWREC_ICON_SET) + 1));
    EditText name;
    if (mode != LAYEDITMODE_STORE) {
        for (;;) {
            if (texture) {
                ShowImageName(name, LoadI16(b, VIEWREC_ICON_SET));
                StoreU32(b, LAYEDIT_WINDOW_IMAGE_NAME, name.Ref());
            }
            const uint32_t r = RunElementDialogue(texture ? kTextureWindowDialogue : kWindowDialogue);
            if (r == RESULT_OK) break;
            // A new window was already added to the configuration before its form opened, so
            // Cancel has to delete it. For an existing window Cancel only drops the copy, by the
            // return further down.
            if (r == LAYRESULT_DELETE || (r == RESULT_CANCEL && mode == LAYEDITMODE_NEW)) {
                DeleteView(n);
                RedrawAll();
                gLayoutChanged = 1;
                return RESULT_CANCEL;
            }
            if (r != LAYRESULT_PICK_IMAGE) return RESULT_OK;
            // After a choice the form opens again with the new image. The rectangle becomes the
            // image less a border of one pixel: a 64 by 64 image gives X 1 and width 62, columns 1
            // to 62. With no choice the fields stay.
            const int32_t image = PickTexture(LoadI16(b, VIEWREC_ICON_SET));
            int32_t iw = 0, ih = 0;
            if (image > 0) {
                ImageSizeOnCurrentDisplay(image, &iw, &ih);
                StoreI16(b, VIEWREC_ICON_SET, int16_t(image));
                StoreI16(b, LAYEDIT_WINDOW_X, 1), StoreI16(b, LAYEDIT_WINDOW_WIDTH, int16_t(iw - 2));
                StoreI16(b, LAYEDIT_WINDOW_Y, 1), StoreI16(b, LAYEDIT_WINDOW_HEIGHT, int16_t(ih - 2));
            }
        }
    }
    uint16_t f = LoadU16(b, VIEWREC_FLAGS);
    const int32_t x = LoadI16(b, LAYEDIT_WINDOW_X), y = LoadI16(b, LAYEDIT_WINDOW_Y);
    bool placed = false;
    int16_t geometry[4];  // half width, half height, centre x, centre y
    int16_t terms[4];     // as VIEWREC_INITIAL holds them
    // One coordinate of -1 is enough to place the window with the pointer, and the other typed
    // values are then ignored.
    if (x == -1 || y == -1) {
        WaitForMainPress();
        // The window starts as a plain one of no extent, its centre at the pointer; the drag at
        // the end of the routine gives it its size. Anchoring is dropped because the terms are
        // screen positions.
        f = uint16_t(f & ~kAnchoredGeometry);
        const int16_t px = int16_t(PointerX()), py = int16_t(PointerY());
        geometry[0] = 0, geometry[1] = 0, geometry[2] = px, geometry[3] = py;
        terms[0] = 0, terms[1] = 0, terms[2] = px, terms[3] = py;
        placed = true;
    } else {
        const T_WINDOWTERMS t = WindowTermsFromDialogue(f, x, LoadI16(b, LAYEDIT_WINDOW_WIDTH), y,
                                                        LoadI16(b, LAYEDIT_WINDOW_HEIGHT), ScreenW(), ScreenH());
        terms[0] = int16_t(t.width), terms[1] = int16_t(t.height), terms[2] = int16_t(t.x), terms[3] = int16_t(t.y);
        // An anchored window keeps the half sizes and centre it has now, as its terms are in
        // another form. For a plain window the terms are half sizes and centre themselves and
        // replace them.
        for (int32_t k = 0; k < 4; ++k) geometry[k] = int16_t(LoadI16(v, size_t(VIEWREC_HALF_WIDTH + 2 * k)));
        if (!(f & kAnchoredGeometry)) std::copy(terms, terms + 4, geometry);
    }
    StoreU16(b, VIEWREC_FLAGS, f);
    for (int32_t k = 0; k < 4; ++k) {
        StoreI16(b, size_t(VIEWREC_INITIAL + 2 * k), terms[k]);
        StoreI16(b, size_t(VIEWREC_HALF_WIDTH + 2 * k), geometry[k]);
    }
    // Takes back the raise by one made for the form, before the copy goes into the configuration.
    StoreI16(b, VIEWREC_START_VIEWPOINT, int16_t(LoadI16(b, VIEWREC_START_VIEWPOINT) - 1));
    StoreI16(b, VIEWREC_ICON_SET, int16_t(LoadI16(b, VIEWREC_ICON_SET) - 1));
    // The dialogue may have changed the configuration: the record is looked up again.
    v = ViewRecord(n);
    if (!v) return RESULT_OK;
    // The rectangle follows from the geometry.
    for (int32_t field : {VIEWREC_LEFT, VIEWREC_RIGHT, VIEWREC_TOP, VIEWREC_BOTTOM})
        StoreI16(b, size_t(field), LoadI16(v, size_t(field)));
    // The rectangle and the instrument count come from the record as it is now, since the copy
    // dates from before the dialogue and would undo a change made meanwhile.
    StoreU16(b, VIEWREC_INSTRUMENT_COUNT, LoadU16(v, VIEWREC_INSTRUMENT_COUNT));
    std::memcpy(v, b, kViewRecordSize);
    // The copied half sizes and centre don't match the old rectangle any more, so it is computed
    // once the record is in place. A current view is then selected again to work with the new
    // values.
    ComputeViewRect(v);
    if (n == gCurrentViewNumber) SelectView(n);
    BuildLayoutElementList();
    const int32_t k = SelectWindowElement(n);
    Finish(k);
    // Follows Finish because it needs the rebuilt entry. The right and bottom edges follow the
    // pointer, so one press sets the corner and the drag the size.
    if (placed && k >= 0) DragLayoutElement(k, LAYDRAG_RIGHT | LAYDRAG_BOTTOM);
    return RESULT_OK;
}

// ---- editing an icon -----------------------------------------------------------------------------------

void ShowFunctionName(EditText& name, uint32_t code) { name.Set(GetEventCodeName(code)); }

// The function pick list: the chosen code, or `code` unchanged on Cancel.
uint32_t PickFunction(uint32_t code, uint32_t* preselection) {
    // The top byte of a code tells its family; only codes of the same family as kNoFunctionCode
    // are offered.
    auto isFunction = [](const T_COMMANDNAME& row) { return (row.code >> 24) == (kNoFunctionCode >> 24); };
    const int32_t names = std::clamp<int32_t>(gCommandNameCount, 0, kCommandNameCount);
    int32_t rows = 0;
    // A first pass counts the rows so that the list can be allocated in one piece, with one more
    // for the closing row without text. The second pass fills it with the same test.
    for (int32_t k = 0; k < names; ++k)
        if (isFunction(gCommandNameTable[k])) ++rows;
    auto* list = static_cast<T_PICKENTRY*>(AllocMemory(int32_t(sizeof(T_PICKENTRY)) * (rows + 1)));
    if (!list) return code;
    int32_t r = 0;
    for (int32_t k = 0; k < names && r < rows; ++k)
        if (isFunction(gCommandNameTable[k]))
            list[r++] = {Msg(gCommandNameTable[k].message), int32_t(gCommandNameTable[k].code), 0};
    list[r] = {nullptr, 0, 0};
    // The list has no row for a composed marker setting, so the first code of that family is
    // marked instead. Without a function the caller's preselection stays, which brings back the
    // row marked the time before.
    if (IsMarkerSettingCode(code)) *preselection = kMarkerSettingFirst;
    else if (code != kNoFunctionCode) *preselection = code;
    T_PICKENTRY* chosen = PickFromListWithDefault(Msg(MSG_LAYOUT_PICK_FUNCTION), list, PICKFLAG_PRESELECT, *preselection, nullptr);
    uint32_t result = code;
    if (chosen && chosen[0].text) {
        const uint32_t picked = uint32_t(chosen[0].value);
        if (IsMarkerSettingCode(picked)) {
            // A marker setting: the marker dialogue makes the code.
            T_MARKERPICK pick{chosen[0].text, picked};
            if (ComposeMarkerSetting(&pick)) result = pick.code;
        } else {
            result = picked;
        }
    }
    // Freed after the chosen row was read and its text handed to the marker dialogue, since the
    // choice comes from this list.
    FreeMemory(list);
    return result;
}

uint32_t EditIcon(int32_t entry, int32_t mode) {
    // A copy, because the element list may be rebuilt while the form is open and the entry could
    // then describe another element. The set and position identify the icon from here on.
    const T_LAYOUTELEMENT e = gLayoutElements[entry];
    const int32_t set = IconSetOf(e), position = e.index;
    uint8_t* b = EditBlock();
    if (!b || !e.record) return RESULT_OK;
    uint8_t* dialogue = FindDialogueByName(kIconDialogue);
    std::memcpy(b, e.record, kIconRecordSize);
    EditText name;
    uint32_t preselection = kNoFunctionCode;
    if (mode != LAYEDITMODE_STORE) {
        for (;;) {
            // Read again in each round, so the name shown and the user-function button follow a
            // function picked in the round before.
            const uint32_t command = LoadU32(b, ICON_MAIN_COMMAND);
            ShowFunctionName(name, command);
            StoreU32(b, LAYEDIT_ICON_NAME, name.Ref());
            // The in-world form's user-function button follows the command.
            if (dialogue) {
                const bool user = IsUserFunctionCode(command);
                const uint32_t itemFlags = GetDialItemFlags(dialogue, kIconUserFunctionItem);
                SetDialItemFlagsWord(dialogue, kIconUserFunctionItem,
                                     user ? itemFlags & ~kItemDisabledStyle : itemFlags | kItemDisabledStyle);
            }
            const uint32_t r = RunElementDialogue(kIconDialogue);
            if (r == RESULT_OK) break;
            if (r == LAYRESULT_PICK_FUNCTION) {
                StoreU32(b, ICON_MAIN_COMMAND, PickFunction(command, &preselection));
                continue;
            }
            if (r == LAYRESULT_EDIT_USER_FUNCTION) {
                Launch_EDIT_USERKPL(command);
                continue;
            }
            // As with windows, a new icon is already in its set when the form opens, so Cancel
            // removes it. Other results that aren't handled above leave the icon unchanged.
            if (r == LAYRESULT_DELETE || (r == RESULT_CANCEL && mode == LAYEDITMODE_NEW)) {
                DeleteIconFromList(set, position);
                RedrawAll();
                gLayoutChanged = 1;
                return RESULT_CANCEL;
            }
            return RESULT_OK;
        }
    } else {
        // A stored drag takes position and size from the element. Its edges are inclusive, so the
        // size is one more than their difference: 10 to 41 is 32 wide.
        StoreI16(b, ICON_X, e.left), StoreI16(b, ICON_Y, e.top);
        StoreU16(b, ICON_WIDTH, uint16_t(e.right - e.left + 1)), StoreU16(b, ICON_HEIGHT, uint16_t(e.bottom - e.top + 1));
    }
    bool placed = false;
    if (LoadI16(b, ICON_X) == -1 || LoadI16(b, ICON_Y) == -1) {
        WaitForMainPress();
        StoreI16(b, ICON_X, int16_t(PointerX())), StoreI16(b, ICON_Y, int16_t(PointerY()));
        // The icon starts as a single pixel at the pointer and gets its size from the drag after
        // it has been stored.
        StoreU16(b, ICON_WIDTH, 1), StoreU16(b, ICON_HEIGHT, 1);
        placed = true;
    }
    // Written back through the icon list (the dialogue may have moved the records).
    if (AddIconToList(b, set, position, 1) < 0) return RESULT_OK;
    BuildLayoutElementList();
    const int32_t k = SelectIconElement(set, position);
    Finish(k);
    if (placed && k >= 0) DragLayoutElement(k, LAYDRAG_RIGHT | LAYDRAG_BOTTOM);
    return RESULT_OK;
}

// ---- editing an instrument --------------------------------------------------------------------------------

uint32_t EditInstrument(int32_t entry, int32_t mode) {
    const T_LAYOUTELEMENT e = gLayoutElements[entry];
    const int32_t n = e.view, slot = InstrumentSlot(e);
    uint8_t* b = EditBlock();
    if (!b || !e.record || slot < 0) return RESULT_OK;
    // The variable number indexes the value and style arrays, so a number outside them is brought
    // to the nearest valid one, here and again for the number typed in the form.
    const int32_t variable = std::clamp<int32_t>(LoadI16(e.record, INSTR_VARIABLE), 0, kInstrumentCount - 1);
    // Copies just the fields ahead of the variable, which the edit block and the record share.
    // What follows is laid out differently in the form and is filled in field by field.
    std::memcpy(b, e.record, INSTR_VARIABLE);
    StoreI16(b, LAYEDIT_INSTR_INDEX, int16_t(variable + 1));
    StoreU32(b, LAYEDIT_INSTR_VALUE, gInstrumentVariables[variable]);
    StoreU32(b, LAYEDIT_INSTR_STYLE, gInstrumentStyles[variable]);
    b[LAYEDIT_INSTR_COLOUR_BYTE] = INSTRSTYLE_FOREGROUND_BYTE;
    StoreI16(b, LAYEDIT_INSTR_SLOT, int16_t(slot + 1));
    // The kind on entry chooses the form for the whole loop. The kind is read again after the
    // loop, because that is the one to be stored.
    const int32_t kind = LoadI16(b, INSTR_KIND);
    EditText name;
    if (mode != LAYEDITMODE_STORE) {
        for (;;) {
            if (kind == INSTRUMENT_IMAGE) {
                ShowImageName(name, LoadI32(b, LAYEDIT_INSTR_VALUE));
                StoreU32(b, LAYEDIT_INSTR_IMAGE_NAME, name.Ref());
            }
            const uint32_t r = RunElementDialogue(InstrumentDialogue(kind));
            if (r == RESULT_OK) break;
            if (r == LAYRESULT_DELETE || (r == RESULT_CANCEL && mode == LAYEDITMODE_NEW)) {
                DeleteViewInstrument(n, slot);
                RedrawAll();
                gLayoutChanged = 1;
                return RESULT_CANCEL;
            }
            if (r != LAYRESULT_PICK_IMAGE) return RESULT_OK;
            // An image instrument shows the image whose number is its variable's value, so a
            // choice changes the value; 0 from the picker keeps the old one.
            if (const int32_t image = PickTexture(LoadI32(b, LAYEDIT_INSTR_VALUE)); image > 0)
                StoreI32(b, LAYEDIT_INSTR_VALUE, image);
        }
    } else {
        // A drag moves an instrument but doesn't size it here: the width and height are taken from
        // its record and not from the element's edges.
        StoreI16(b, INSTR_X, e.left), StoreI16(b, INSTR_Y, e.top);
        StoreI16(b, INSTR_WIDTH, LoadI16(e.record, INSTR_WIDTH)), StoreI16(b, INSTR_HEIGHT, LoadI16(e.record, INSTR_HEIGHT));
    }
    const int32_t storedKind = LoadI16(b, INSTR_KIND);
    // A text instrument is stored with the value 0, whatever stood in the field.
    if (storedKind == INSTRUMENT_TEXT) StoreI32(b, LAYEDIT_INSTR_VALUE, 0);
    bool placed = false;
    if (LoadI16(b, INSTR_X) == -1 || LoadI16(b, INSTR_Y) == -1) {
        WaitForMainPress();
        StoreI16(b, INSTR_X, int16_t(PointerX())), StoreI16(b, INSTR_Y, int16_t(PointerY()));
        // The size typed in the dialogue stays (at least 1 by 1); an image
        // takes its picture's size. Dragging the pointer sizes it afterwards.
        int32_t w = std::max<int32_t>(1, LoadI16(b, INSTR_WIDTH)), h = std::max<int32_t>(1, LoadI16(b, INSTR_HEIGHT));
        if (storedKind == INSTRUMENT_IMAGE && !ImageSizeOnCurrentDisplay(LoadI32(b, LAYEDIT_INSTR_VALUE), &w, &h)) w = h = 1;
        StoreI16(b, INSTR_WIDTH, int16_t(w)), StoreI16(b, INSTR_HEIGHT, int16_t(h));
        placed = true;
    }
    // The form counts variables from 1: a typed 5 is variable 4, and a typed 0 gives -1, which is
    // brought up to 0.
    const int32_t stored = std::clamp<int32_t>(LoadI16(b, LAYEDIT_INSTR_INDEX) - 1, 0, kInstrumentCount - 1);
    const uint32_t value = LoadU32(b, LAYEDIT_INSTR_VALUE), style = LoadU32(b, LAYEDIT_INSTR_STYLE);
    uint8_t rec[kInstrumentRecordSize];
    std::memcpy(rec, b, INSTR_VARIABLE);
    StoreI16(rec, INSTR_VARIABLE, int16_t(stored));
    // Instrument records hold value and style raised by one, while the variables and the defaults
    // record hold them as they are. Code that copies between the two has to add or take off that
    // one.
    StoreU32(rec, INSTR_VALUE, value + 1);
    StoreU32(rec, INSTR_STYLE, style + 1);
    // The variable belongs to no single window, so an instrument elsewhere that uses the same one
    // follows this change too.
    gInstrumentVariables[stored] = value;
    gInstrumentStyles[stored] = style;
    if (SetViewInstrument(rec, n, slot) < 0) return RESULT_OK;
    // The defaults are updated after the instrument was stored, so that the variable counts as
    // taken when the next new instrument looks for a free one.
    SetInstrumentDefault(stored, value, style);
    BuildLayoutElementList();
    const int32_t k = SelectInstrumentElement(n, slot);
    Finish(k);
    if (placed && k >= 0) DragLayoutElement(k, LAYDRAG_RIGHT | LAYDRAG_BOTTOM);
    return RESULT_OK;
}

// ---- creating ----------------------------------------------------------------------------------------------

int32_t CurrentHead() { return FindScreenLayoutHead(gCurrentViewNumber); }

void LimitAlert(int32_t message) {
    if (!gLayoutScriptMode) AlertBox(Msg(message), ALERT_ERROR, ALERT_BUTTONS_OK);
}

// Places an element's left and top at the pointer, pulled back inside the screen.
void PlaceAtPointer(int32_t k) {
    // On a screen 640 wide, an element from 0 to 99 has w = 99. With the pointer at 600, x becomes
    // min(600, 540) = 540 and the right edge 639. The outer max puts an element wider than the
    // screen at 0.
    WaitForMainPress();
    T_LAYOUTELEMENT& e = gLayoutElements[k];
    const int32_t w = e.right - e.left, h = e.bottom - e.top;
    int32_t x = PointerX(), y = PointerY();
    if (e.kind == LAYKIND_WINDOW) {
        // A window is kept one pixel off the left and top edges, unless it is so large that the
        // limits below push it back to 0.
        x = std::max(x, 1), y = std::max(y, 1);
    }
    x = std::max(0, std::min(x, ScreenW() - 1 - w));
    y = std::max(0, std::min(y, ScreenH() - 1 - h));
    e.left = int16_t(x), e.top = int16_t(y), e.right = int16_t(x + w), e.bottom = int16_t(y + h);
}

}  // namespace

uint32_t EditLayoutElement(int32_t mode) {
    // Works on the first selected entry, so callers select the element they mean beforehand. With
    // nothing selected the user is told, a script isn't, and the result is still RESULT_OK.
    const int32_t k = FirstSelected();
    if (k < 0) {
        LimitAlert(MSG_LAYOUT_NOTHING_SELECTED);
        return RESULT_OK;
    }
    const int16_t kind = gLayoutElements[k].kind;
    if (kind == LAYKIND_WINDOW) return EditWindow(k, mode);
    if (kind == LAYKIND_ICON) return EditIcon(k, mode);
    return EditInstrument(k, mode);
}

void LayoutCmd_Edit() { EditLayoutElement(LAYEDITMODE_EDIT); }

void LayoutCmd_NewWindow() {
    const uint32_t command = gCurrentLayoutCommand;
    const uint8_t* current = ViewRecord(gCurrentViewNumber);
    if (!current) return;
    uint8_t t[kViewRecordSize];
    // The new window starts as a copy of the current one and keeps those of its settings that
    // aren't replaced below. Pictures, the link and the instruments are reset, because they belong
    // to the original.
    std::memcpy(t, current, sizeof t);
    StoreI16(t, VIEWREC_BACKDROP, kNoPicture);
    StoreI16(t, VIEWREC_PICTURE_SLOT, kNoPicture);
    StoreI16(t, VIEWREC_NEXT, kNoLink);
    StoreU16(t, VIEWREC_INSTRUMENT_COUNT, 0);
    StoreI16(t, VIEWREC_INITIAL, 0), StoreI16(t, VIEWREC_INITIAL + 2, 0);
    StoreI16(t, VIEWREC_INITIAL + 4, 1), StoreI16(t, VIEWREC_INITIAL + 6, 1);
    if (command == LAYOUTCMD_NEW_SCREEN_LAYOUT) {
        StoreU16(t, VIEWREC_FLAGS, kNewLayoutFlags);
        // A new layout gets no icon set of its own yet, while a plain window keeps the set and key
        // table in use. A texture window needs image 1 in that field, as it is read as an image.
        StoreI16(t, VIEWREC_ICON_SET, kNoIconSet);
    } else if (command == LAYOUTCMD_NEW_TEXTURE_WINDOW) {
        StoreU16(t, VIEWREC_FLAGS, kNewTextureWindowFlags);
        StoreI16(t, VIEWREC_ICON_SET, kFirstImageField);
        StoreI16(t, VIEWREC_KEY_TABLE, kNoKeyTable);
    } else {
        StoreU16(t, VIEWREC_FLAGS, kNewWindowFlags);
        StoreI16(t, VIEWREC_ICON_SET, kKeepIconSet);
        StoreI16(t, VIEWREC_KEY_TABLE, kKeepKeyTable);
    }
    const int32_t n = AddView(t, gCurrentViewNumber);
    if (n < 1) return;
    BuildLayoutElementList();
    // With windows switched off in the view, the new one has no element. It stays in the
    // configuration, but its form isn't opened.
    if (SelectWindowElement(n) < 0) {
        DrawLayoutView();
        return;
    }
    gLayoutChanged = 1;
    const uint32_t r = EditLayoutElement(LAYEDITMODE_NEW);
    // The record is looked up again because the form may have deleted the window. Selecting the
    // view changes what the list shows, so the element is selected once more after the rebuild.
    if (r == RESULT_OK && command == LAYOUTCMD_NEW_SCREEN_LAYOUT && ViewRecord(n)) {
        SelectView(n);
        RedrawAll();
        SelectWindowElement(n);
    }
}

void LayoutCmd_NewIcon() {
    // Icons go to the first view of the current layout, whichever of its windows is current.
    const int32_t head = CurrentHead();
    uint8_t* v = ViewRecord(head);
    if (!v) return;
    uint8_t icon[kIconRecordSize] = {};
    StoreI16(icon, ICON_X, -1), StoreI16(icon, ICON_Y, -1);
    StoreU16(icon, ICON_WIDTH, 1), StoreU16(icon, ICON_HEIGHT, 1);
    StoreU32(icon, ICON_MAIN_COMMAND, kNoFunctionCode);
    // Position -1 appends. The set returned can differ from the one passed in, for a view that had
    // none, so it is written back to the view below.
    const int16_t set = AddIconToList(icon, LoadI16(v, VIEWREC_ICON_SET), -1, 1);
    if (set < 0) return;
    // Read right after the icon was added, before another addition can change it.
    const int32_t position = gLastIconPosition;
    if ((v = ViewRecord(head)) != nullptr) StoreI16(v, VIEWREC_ICON_SET, set);
    gLayoutChanged = 1;
    BuildLayoutElementList();
    if (SelectIconElement(set, position) < 0) {
        DrawLayoutView();
        return;
    }
    EditLayoutElement(LAYEDITMODE_NEW);
}

void LayoutCmd_NewInstrument() {
    const int32_t head = CurrentHead();
    const uint8_t* v = ViewRecord(head);
    if (!v) return;
    const int32_t count = ViewInstrumentCount(v);
    int32_t slot = count;
    // The slot of a deleted instrument is used again before the list grows, so a window at its
    // limit can still take a new one when it has a gap.
    for (int32_t s = 0; s < count; ++s)
        if (LoadI16(v + VIEWREC_INSTRUMENTS + kInstrumentRecordSize * s, INSTR_KIND) == kInstrumentDeleted) {
            slot = s;
            break;
        }
    if (slot == count && count >= kMaxWindowInstruments) {
        LimitAlert(MSG_LAYOUT_TOO_MANY_INSTRUMENTS);
        return;
    }
    bool fresh;
    const int32_t variable = TakeVariable(&fresh);
    // A shared variable keeps its value and style here; a fresh one gets known starting values
    // instead of what was left in the arrays.
    if (fresh) {
        gInstrumentVariables[variable] = 0;
        gInstrumentStyles[variable] = kNewVariableStyle;
    }
    // The kinds by name.
    T_PICKENTRY list[kInstrumentKinds + 1];
    // Entry k has the value k and the k-th message of the block, so the kinds' numbers and their
    // names have to stay in the same order. The row without text closes the list.
    for (int32_t k = 0; k < kInstrumentKinds; ++k) list[k] = {Msg(MSG_INSTRUMENT_KIND_NAMES + k), k, 0};
    list[kInstrumentKinds] = {nullptr, 0, 0};
    T_PICKENTRY* chosen = PickFromList(Msg(MSG_LAYOUT_PICK_INSTRUMENT_KIND), list, 0, nullptr);
    if (!chosen || !chosen[0].text) return;
    const int32_t kind = chosen[0].value;
    // User instruments and images can't use the style for new variables, so theirs replaces it,
    // also for a shared variable.
    if (kind >= kFirstUserInstrument) gInstrumentStyles[variable] = kUserInstrumentStyle;
    else if (kind == INSTRUMENT_IMAGE) gInstrumentStyles[variable] = kImageInstrumentStyle;
    uint8_t rec[kInstrumentRecordSize];
    StoreI16(rec, INSTR_X, -1), StoreI16(rec, INSTR_Y, -1), StoreI16(rec, INSTR_WIDTH, 1), StoreI16(rec, INSTR_HEIGHT, 1);
    StoreI16(rec, INSTR_KIND, int16_t(kind)), StoreI16(rec, INSTR_VARIABLE, int16_t(variable));
    StoreU32(rec, INSTR_VALUE, gInstrumentVariables[variable] + 1);
    StoreU32(rec, INSTR_STYLE, gInstrumentStyles[variable] + 1);
    const int32_t written = SetViewInstrument(rec, head, slot);
    if (written < 0) return;
    gLayoutChanged = 1;
    BuildLayoutElementList();
    if (SelectInstrumentElement(head, written) < 0) {
        DrawLayoutView();
        return;
    }
    EditLayoutElement(LAYEDITMODE_NEW);
}

// ---- duplicating and deleting ----------------------------------------------------------------------------

namespace {

void DuplicateWindow(const T_LAYOUTELEMENT& e) {
    if (gViewCount >= kMaxViews) {
        LimitAlert(MSG_LAYOUT_TOO_MANY_WINDOWS);
        return;
    }
    const int32_t source = e.view;
    const uint8_t* v = ViewRecord(source);
    // The copy is appended behind the last window record and so gets the next number, which leaves
    // the numbers of the existing views and the links between them valid.
    const int32_t last = ConfigWindowCount();
    uint8_t* lastEntry = WindowEntry(last);
    if (!v || !lastEntry) return;
    uint8_t t[kWindowRecordLength];
    StoreI16(t, CFGENTRY_TYPE, CFG_VIEW);
    StoreI16(t, CFGENTRY_LENGTH, kWindowRecordLength);
    uint8_t* c = t + kConfigEntryHead;
    std::memcpy(c, v, kViewRecordSize);
    // Without this flag the copy doesn't start a layout of its own but belongs to the source's.
    // Pictures and instruments aren't taken along.
    StoreU16(c, VIEWREC_FLAGS, uint16_t(LoadU16(c, VIEWREC_FLAGS) & ~VIEWFLAG_BACKGROUND_OWNER));
    StoreI16(c, VIEWREC_PICTURE_SLOT, kNoPicture);
    StoreI16(c, VIEWREC_BACKDROP, kNoPicture);
    StoreU16(c, VIEWREC_INSTRUMENT_COUNT, 0);
    const int16_t sourceNext = LoadI16(v, VIEWREC_NEXT);
    StoreI16(c, VIEWREC_NEXT, sourceNext);
    const int32_t copy = last + 1;
    if (ResizeLayoutBlock(lastEntry + ConfigEntryLength(lastEntry), kWindowRecordLength, 0, t) != 0) return;
    uint8_t* sv = ViewRecord(source);
    if (!sv || !ViewRecord(copy)) return;
    // Puts the copy right behind its source in the chain: with 1, 2, 3 linked in that order,
    // duplicating 1 makes view 4 and the order 1, 4, 2, 3. The source is looked up again because
    // the insertion may have moved it.
    StoreI16(sv, VIEWREC_NEXT, int16_t(copy));
    SelectView(copy);
    BuildLayoutElementList();
    const int32_t k = SelectWindowElement(copy);
    if (k < 0) {
        // Not shown: the chain is put back.
        if ((sv = ViewRecord(source)) != nullptr) StoreI16(sv, VIEWREC_NEXT, sourceNext);
        DrawLayoutView();
        return;
    }
    gLayoutChanged = 1;
    // Moves just the element; the store pass that follows takes the element's rectangle and writes
    // it to the record without opening the form.
    PlaceAtPointer(k);
    EditLayoutElement(LAYEDITMODE_STORE);
}

void DuplicateIcon(const T_LAYOUTELEMENT& e) {
    const int32_t set = IconSetOf(e);
    if (set < 0 || !e.record) return;
    uint8_t icon[kIconRecordSize];
    // Copied out first, because adding an icon can move the records and the element's pointer
    // would then be stale.
    std::memcpy(icon, e.record, sizeof icon);
    if (AddIconToList(icon, set, -1, 1) < 0) return;
    const int32_t position = gLastIconPosition;
    gLayoutChanged = 1;
    BuildLayoutElementList();
    const int32_t k = SelectIconElement(set, position);
    if (k < 0) return;
    PlaceAtPointer(k);
    EditLayoutElement(LAYEDITMODE_STORE);
}

void DuplicateInstrument(const T_LAYOUTELEMENT& e) {
    const uint8_t* v = ViewRecord(e.view);
    if (!v || !e.record) return;
    const int32_t count = ViewInstrumentCount(v);
    if (count >= kMaxWindowInstruments) {
        LimitAlert(MSG_LAYOUT_TOO_MANY_INSTRUMENTS);
        return;
    }
    // The copy gets a variable of its own where one is free, starting with the original's value
    // and style, so that changing one instrument doesn't change the other. Otherwise it shares the
    // last variable.
    const int32_t from = std::clamp<int32_t>(LoadI16(e.record, INSTR_VARIABLE), 0, kInstrumentCount - 1);
    bool fresh;
    const int32_t variable = TakeVariable(&fresh);
    if (fresh) {
        gInstrumentVariables[variable] = gInstrumentVariables[from];
        gInstrumentStyles[variable] = gInstrumentStyles[from];
    }
    uint8_t rec[kInstrumentRecordSize];
    std::memcpy(rec, e.record, sizeof rec);
    StoreI16(rec, INSTR_VARIABLE, int16_t(variable));
    const int32_t n = e.view;
    // The copy goes behind the last instrument, at slot `count`; gaps left by deleted ones aren't
    // used here.
    const int32_t slot = SetViewInstrument(rec, n, count);
    if (slot < 0) return;
    gLayoutChanged = 1;
    BuildLayoutElementList();
    const int32_t k = SelectInstrumentElement(n, slot);
    if (k < 0) return;
    PlaceAtPointer(k);
    EditLayoutElement(LAYEDITMODE_STORE);
}

}  // namespace

void LayoutCmd_Duplicate() {
    const int32_t k = FirstSelected();
    if (k < 0) return;
    // A copy of the entry, because the routines below rebuild the list that holds it. The
    // original's selection is cleared so that EditLayoutElement finds the duplicate.
    const T_LAYOUTELEMENT e = gLayoutElements[k];
    gLayoutElements[k].flags = 0;
    if (e.kind == LAYKIND_WINDOW) DuplicateWindow(e);
    else if (e.kind == LAYKIND_ICON) DuplicateIcon(e);
    else DuplicateInstrument(e);
}

void LayoutCmd_Delete() {
    const int32_t k = FirstSelected();
    if (k < 0) return;
    const T_LAYOUTELEMENT e = gLayoutElements[k];
    if (e.kind == LAYKIND_WINDOW) {
        DeleteView(e.view);
        // Deleting the current view would leave its number without a record, so the main view
        // becomes current before the redraw.
        if (!ViewRecord(gCurrentViewNumber)) SelectView(gMainViewNumber);
    } else if (e.kind == LAYKIND_ICON) {
        DeleteIconFromList(IconSetOf(e), e.index);
    } else {
        DeleteViewInstrument(e.view, InstrumentSlot(e));
    }
    gLayoutChanged = 1;
    RedrawAll();
}

// ---- pictures -----------------------------------------------------------------------------------------------

namespace {

// The picture field's slot, or the first empty data slot when it has none
// (the field's negative value when all are in use).
int32_t PictureSlotFor(int32_t field) {
    // A view that already has a picture loads the new one into the same slot. Otherwise the first
    // slot of length 0 is used, as that length marks an empty slot.
    if (field >= 0) return field;
    for (int32_t s = 0; s < kPictureSlots; ++s)
        if (gDataSlotLength[s] == 0) return s;
    return field;
}

// Whether a shown window of the chain still has a window picture.
bool SomeWindowPicture() {
    int32_t n = gMainViewNumber;
    // Hidden windows don't count, and the walk ends at a missing record, at the default window or
    // at the end of the chain.
    for (int32_t steps = 0; steps < kWalkLimit && n >= 1; ++steps) {
        const uint8_t* w = ViewRecord(n);
        if (!w || w == gDefaultWindow) break;
        if (!(LoadU16(w, VIEWREC_FLAGS) & VIEWFLAG_HIDDEN) && LoadI16(w, VIEWREC_BACKDROP) >= 0) return true;
        n = LoadI16(w, VIEWREC_NEXT);
    }
    return false;
}

// Empties the picture's slot after the question; false when the user declined
// or the field names no slot.
bool UnloadPicture(int32_t n, int32_t field) {
    uint8_t* v = ViewRecord(n);
    if (!v) return false;
    const int32_t slot = LoadI16(v, size_t(field));
    if (slot < 0 || slot >= kPictureSlots) return false;
    if (!gLayoutScriptMode &&
        AlertBox(Msg(MSG_UNDO_WILL_BE_LOST), ALERT_WARNING, ALERT_BUTTONS_OK_CANCEL) != RESULT_OK)
        return false;
    // Setting the length to 0 frees the slot for PictureSlotFor. The name goes back to the slot's
    // default, so the file that was loaded is no longer named there.
    gDataSlotLength[slot] = 0;
    gDataSlotName[slot] = DefaultDataSlotName(slot);
    // The field is cleared only in this view; the record is looked up again because the question
    // was asked in between.
    if ((v = ViewRecord(n)) != nullptr) StoreI16(v, size_t(field), kNoPicture);
    return true;
}

void AfterPicture() {
    gLayoutChanged = 1;
    RedrawAll();
}

}  // namespace

void LayoutCmd_LoadLayoutPicture() {
    const int32_t head = CurrentHead();
    const uint8_t* v = ViewRecord(head);
    if (!v) return;
    const int32_t slot = PictureSlotFor(LoadI16(v, VIEWREC_PICTURE_SLOT));
    if (PromptLoadDataSlotAlt(slot) != -1)
        if (uint8_t* w = ViewRecord(head)) StoreI16(w, VIEWREC_PICTURE_SLOT, int16_t(slot));
    // The noted background image is set to none, so the background isn't taken as already showing
    // the right picture.
    gBackgroundImage = -1;
    AfterPicture();
}

// The views' background before a window picture made it the pictures' (the
// world's setting, which every mode draws): the last window picture
// unloaded gives it back.
namespace {
// Holds the mode from before the first window picture; it starts as the plain background for the
// case that a picture mode was already in force.
uint8_t sBackgroundBeforePicture = kBackgroundPlainMode;
}  // namespace

void LayoutCmd_LoadWindowPicture() {
    const int32_t n = gCurrentViewNumber;
    const uint8_t* v = ViewRecord(n);
    if (!v) return;
    const int32_t slot = PictureSlotFor(LoadI16(v, VIEWREC_BACKDROP));
    // No picture loaded (the choice cancelled, or a file refused): the
    // background stays as it was; a picture mode without a picture would
    // leave every view black, in every mode.
    if (PromptLoadDataSlot(slot) == -1) return;
    if (uint8_t* w = ViewRecord(n)) StoreI16(w, VIEWREC_BACKDROP, int16_t(slot));
    // Noted only when coming from another mode. Loading a second picture would otherwise save the
    // picture mode itself, and unloading the last one could not leave it.
    if (gBackgroundMode != kBackgroundPictureMode) sBackgroundBeforePicture = gBackgroundMode;
    gBackgroundImage = -1;
    gBackgroundMode = kBackgroundPictureMode;
    AfterPicture();
}

namespace {

// The picture field of view n names a slot.
bool PictureIn(int32_t n, int32_t field) {
    const uint8_t* v = ViewRecord(n);
    if (!v) return false;
    const int32_t slot = LoadI16(v, size_t(field));
    return slot >= 0 && slot < kPictureSlots;
}

}  // namespace

bool LayoutElementSelected() { return FirstSelected() >= 0; }
// Looks at the first view of the current layout, which holds the layout's picture, while a window
// picture belongs to the current view itself. The unload commands use the same views, so the
// greyed state agrees with them.
bool LayoutPictureLoaded() { return PictureIn(CurrentHead(), VIEWREC_PICTURE_SLOT); }
bool WindowPictureLoaded() { return PictureIn(gCurrentViewNumber, VIEWREC_BACKDROP); }

void LayoutCmd_UnloadLayoutPicture() {
    if (!UnloadPicture(CurrentHead(), VIEWREC_PICTURE_SLOT)) return;
    AfterPicture();
}

void LayoutCmd_UnloadWindowPicture() {
    if (!UnloadPicture(gCurrentViewNumber, VIEWREC_BACKDROP)) return;
    // The picture mode stays while a shown window still has a picture. It is tested after the
    // unloading, so the picture just removed doesn't count.
    gBackgroundMode = SomeWindowPicture() ? kBackgroundPictureMode : sBackgroundBeforePicture;
    AfterPicture();
}
