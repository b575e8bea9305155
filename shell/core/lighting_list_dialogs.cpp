/*
 * Runs the editor dialogs for bends, shooting points, light sources, textures and textures used,
 * which edit a record in place in gDialogueData. OnInit fills the controls from the block once
 * Room has found it long enough. A button that keeps the entry first calls the class's Take, which
 * checks and stores field after field and stops at the first bad one with an alert. The list
 * dialogs send their common buttons through RunEntryButton, while the light source, which is no
 * list entry, calls RunSharedButton itself. The end code tells the caller which step comes next.
 */
#include "shell/core/lighting_list_dialogs.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/resources.h"
#include "engine/shell_services.h"
#include "shell/core/attribute_dialogs.h"
#include "shell/core/dialog_bases.h"
#include "shell/core/dialog_behaviour.h"
#include "shell/core/shell_state.h"
#include "shell/core/world_dialogs.h"

using K = T_CONTROLKIND;

namespace {

constexpr const char* kBendDialogue = "EDIT_W_BEN";
constexpr const char* kNumberRange = "Please enter a number between %g and %g.";
// Keeps the converted angle inside a u16: 359.99 degrees gives 65534, while 360 would give 65536
// and wrap to 0.
constexpr double kLargestAngle = 359.99;
// kAngleRounding is in angle units, not degrees. It is added before truncation, so a product that
// floating point leaves a hair below a whole unit is not cut to the unit below.
constexpr double kFullTurn = 65536.0, kDegrees = 360.0, kAngleRounding = 0.001;
constexpr int32_t kPreviousItem = 5, kNextItem = 6;
constexpr int32_t kPointMax = 65535;
// These limits serve the light's positions as well as its brightness; both fit an int32_t.
constexpr int32_t kBrightnessMin = -99999999, kBrightnessMax = 999999999;
constexpr int32_t kBeamMax = 30000, kDispersionMax = 10000;
// The list-attribute block around the entry.
constexpr int32_t kEntryNumber = 0, kEntryCount = -4;
// Bend entry fields (block offsets).
enum : int32_t {
    BEND_CURRENT = 2,   // ANGLE16 x3
    BEND_INITIAL = 8,   // ANGLE16 x3
    BEND_FIRST = 14,    // u16
    BEND_LAST = 16,     // u16
    BEND_CENTRE = 18,   // u16
    // One past the last field, the u16 at 18: the room a block must have before a bend field is
    // read or written.
    kBendBlockEnd = 20,
};
// Light-source record fields (block offsets) besides those of world_db.h.
enum : int32_t {
    LIGSRC_BEAM_WIDTH = 50,
    LIGSRC_INITIAL_BEAM_WIDTH = 52,
    LIGSRC_DISPERSION = 54,
    LIGSRC_INITIAL_DISPERSION = 56,
    LIGSRC_BEAM_EDGE = 64,
    LIGSRC_INITIAL_BEAM_EDGE = 66,
    // The u16 at 66 ends the record, so a block with this much room holds every field named above.
    kLightSourceSize = 68,
};
// Works the other way round from its check box: the bit is set when negative contributions are not
// allowed.
constexpr uint16_t kLightNoNegative = 0x800;

uint8_t* Data() { return static_cast<uint8_t*>(gDialogueData); }
// True when the block exists and has at least `need` bytes from its start. The null test comes
// first, so DialDataRoom is not asked about a missing block.
bool Room(int32_t need) { return Data() && DialDataRoom(Data()) >= need; }

// Reads a whole number from a control. On bad input it shows the parser's message, puts the focus
// on the field and returns false, and the Take methods then return without storing that field.
bool TakeInteger(DialogControls& c, int32_t id, int32_t min, int32_t max, int32_t* value) {
    std::string message;
    if (ParseIntegerField(c.Text(id), min, max, value, &message)) return true;
    AlertBox(message.c_str(), ALERT_INFO, ALERT_BUTTONS_OK);
    c.SetFocus(id);
    return false;
}

// The counterpart of TakeInteger for angles in degrees; its alert reads "Please enter a number
// between 0 and 359.99."
bool TakeAngle(DialogControls& c, int32_t id, uint16_t* value) {
    if (ReadBendAngle(c.Text(id), value)) return true;
    char text[96];
    std::snprintf(text, sizeof text, kNumberRange, 0.0, kLargestAngle);
    AlertBox(text, ALERT_INFO, ALERT_BUTTONS_OK);
    c.SetFocus(id);
    return false;
}

// The shown entry's number and the number of entries of a list dialog.
// Previous and Next are greyed as the in-world dialogue's items 5 and 6 say;
// a world without that dialogue greys them on the first and the last entry.
void ShowEntry(DialogControls& c, const char* dialogue, int32_t numberId, int32_t countId, int32_t previous,
               int32_t next) {
    const uint8_t* b = Data();
    // The count lies 4 bytes before the entry, so the room is measured from there and must cover
    // at least those 4 bytes. Without it the count is neither shown nor used for greying.
    const bool counted = b && DialDataRoom(b + kEntryCount) >= -kEntryCount;
    if (FindDialogueByName(dialogue)) {
        ApplyItemDisabledFlags(dialogue, c, kPreviousItem, kNextItem, previous, next);
    } else if (counted) {
        // Entries are numbered from 1. Of three, entry 1 greys Previous and entry 3 greys Next; a
        // single entry greys both.
        c.Enable(previous, LoadI16(b, kEntryNumber) > 1);
        c.Enable(next, LoadI16(b, kEntryNumber) < LoadI16(b, kEntryCount));
    }
    // This test comes after the greying because the in-world dialogue's flags can be applied
    // without a block, while the two texts below need one.
    if (!b) return;
    c.SetText(numberId, std::to_string(LoadI16(b, kEntryNumber)));
    if (counted) c.SetText(countId, std::to_string(LoadI16(b, kEntryCount)));
}

// The buttons of a list dialog's entry: Previous, Next, Delete and Insert.
struct T_ENTRYBUTTONS {
    int32_t previous, next, remove, insert;
};
using TakeFields = bool (*)(DialogControls&);
// For a dialog whose entry has nothing typed to keep: its buttons are never held back by a field.
bool TakeNothing(DialogControls&) { return true; }

// Cancel, OK and the entry's buttons, as every list dialog runs them: OK,
// Previous, Next and Insert keep what was typed into the entry first (none
// runs while a field is wrong), Delete does not. Empty for another button.
std::optional<bool> RunEntryButton(DialogControls& c, int32_t id, const T_ENTRYBUTTONS& buttons, TakeFields take,
                                   int32_t* endCode) {
    // Cancel comes before any call of take, so a field with bad text cannot keep the user in the
    // dialog.
    if (id == IDCANCEL) {
        *endCode = IDCANCEL;
        return true;
    }
    // take(c) is an argument, so it has run before RunSharedButton starts: the block already holds
    // the new values, and the bool says whether all fields were good.
    if (id == buttons.previous) return RunSharedButton(T_SHAREDBUTTON::EntryPrevious, c, take(c), endCode);
    if (id == buttons.next) return RunSharedButton(T_SHAREDBUTTON::EntryNext, c, take(c), endCode);
    // The entry is going away, so its fields are not read and the check counts as passed.
    if (id == buttons.remove) return RunSharedButton(T_SHAREDBUTTON::EntryDelete, c, true, endCode);
    if (id == IDOK) return RunSharedButton(T_SHAREDBUTTON::EntryOK, c, take(c), endCode);
    // An empty result means the id is not one of these buttons, and the caller may try its own.
    // That differs from false, which means the button was handled and the dialog stays open.
    if (id != buttons.insert) return std::nullopt;
    // Insert is worked out here rather than in RunSharedButton. A bad field ends it before the
    // position is remembered or the item is run.
    if (!take(c)) return false;
    const T_RECT32 r = c.WindowRect();
    RememberPosition(r.left, r.top);
    // When the item does not run, the dialog stays open and endCode is left alone. gDialogueResult
    // is read only after the item has succeeded.
    if (!RunInsertItem()) return false;
    *endCode = gDialogueResult;
    return true;
}

// ---- bending -----------------------------------------------------------------------------------

constexpr int32_t kBendAngleIds[6] = {IDC_BEN_CURRENT_X, IDC_BEN_CURRENT_Y, IDC_BEN_CURRENT_Z,
                                      IDC_BEN_INITIAL_X, IDC_BEN_INITIAL_Y, IDC_BEN_INITIAL_Z};
// Pairs by index with kBendPointAt, so the two arrays must keep the same order. It is also the
// order in which the points are checked.
constexpr int32_t kBendPointIds[3] = {IDC_BEN_FIRST, IDC_BEN_LAST, IDC_BEN_CENTRE};
constexpr int32_t kBendPointAt[3] = {BEND_FIRST, BEND_LAST, BEND_CENTRE};

// Edits one bend: six angles, three current and three initial, and three point numbers. It has no
// buttons beyond the common ones of a list entry.
class BendDialog : public BridgeDialog {
public:
    const char* ClassName() const override { return "CEditWBendDlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::PersistentDialog; }
    void OnInit(DialogControls& c) override {
        ShowEntry(c, kBendDialogue, IDC_BEN_NUMBER, IDC_BEN_COUNT, IDC_BEN_PREVIOUS, IDC_BEN_NEXT);
        // ShowEntry has already run, so a block too short for the bend still shows its entry
        // number; only the bend's own fields stay blank.
        const uint8_t* b = Room(kBendBlockEnd) ? Data() : nullptr;
        if (!b) return;
        // The initial angles follow straight after the current ones, so one loop covers both:
        // index 3, the initial X, is read at 2 + 2 x 3 = 8, which is BEND_INITIAL. Moving either
        // group in the block breaks this.
        for (int i = 0; i < 6; ++i) c.SetText(kBendAngleIds[i], FormatAngle16(LoadU16(b, size_t(BEND_CURRENT + 2 * i)), false));
        for (int i = 0; i < 3; ++i) c.SetText(kBendPointIds[i], std::to_string(LoadU16(b, size_t(kBendPointAt[i]))));
    }
    bool OnCommand(DialogControls& c, int32_t id, int32_t* endCode) override {
        const T_ENTRYBUTTONS buttons{IDC_BEN_PREVIOUS, IDC_BEN_NEXT, IDC_BEN_DELETE, IDC_BEN_INSERT};
        // RunEntryButton gives an empty result for an id it does not know; that becomes false and
        // keeps the dialog open.
        return RunEntryButton(c, id, buttons, Take, endCode).value_or(false);
    }

private:
    // The fields in order; false at the first bad one (those before it stored).
    static bool Take(DialogControls& c) {
        // Without a long enough block the fields are still checked and a bad one still raises its
        // alert; only the storing is left out.
        uint8_t* b = Room(kBendBlockEnd) ? Data() : nullptr;
        for (int i = 0; i < 6; ++i) {
            uint16_t v = 0;
            if (!TakeAngle(c, kBendAngleIds[i], &v)) return false;
            if (b) StoreU16(b, size_t(BEND_CURRENT + 2 * i), v);
        }
        for (int i = 0; i < 3; ++i) {
            int32_t v = 0;
            if (!TakeInteger(c, kBendPointIds[i], 0, kPointMax, &v)) return false;
            // The cast loses nothing, as TakeInteger was given 0 to 65535 as the range. The points
            // are checked one by one and not against each other.
            if (b) StoreU16(b, size_t(kBendPointAt[i]), uint16_t(v));
        }
        return true;
    }
};

// ---- shooting points ---------------------------------------------------------------------------

constexpr const char* kShootDialogue = "EDIT_W_SHO";
// Shoot entry fields (block offsets).
enum : int32_t {
    SHOOT_FROM = 2,  // u16
    SHOOT_TO = 4,    // u16
    // One past SHOOT_TO, the room needed before either point is touched.
    kShootBlockEnd = 6,
};
// Pairs by index with kShootPointAt; a change of order in one needs the same change in the other.
constexpr int32_t kShootPointIds[2] = {IDC_SHO_FROM, IDC_SHO_TO};
constexpr int32_t kShootPointAt[2] = {SHOOT_FROM, SHOOT_TO};

// Edits one pair of point numbers and works as BendDialog does: the common entry buttons, with
// Take run before those that keep the entry.
class ShootDialog : public BridgeDialog {
public:
    const char* ClassName() const override { return "CEditWShootDlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::PersistentDialog; }
    void OnInit(DialogControls& c) override {
        ShowEntry(c, kShootDialogue, IDC_SHO_NUMBER, IDC_SHO_COUNT, IDC_SHO_PREVIOUS, IDC_SHO_NEXT);
        const uint8_t* b = Room(kShootBlockEnd) ? Data() : nullptr;
        if (!b) return;
        for (int i = 0; i < 2; ++i) c.SetText(kShootPointIds[i], std::to_string(LoadU16(b, size_t(kShootPointAt[i]))));
    }
    bool OnCommand(DialogControls& c, int32_t id, int32_t* endCode) override {
        const T_ENTRYBUTTONS buttons{IDC_SHO_PREVIOUS, IDC_SHO_NEXT, IDC_SHO_DELETE, IDC_SHO_INSERT};
        return RunEntryButton(c, id, buttons, Take, endCode).value_or(false);
    }

private:
    // The two points in order; false at the first bad one (the one before it stored).
    static bool Take(DialogControls& c) {
        // A null b turns Take into a pure check of the two fields.
        uint8_t* b = Room(kShootBlockEnd) ? Data() : nullptr;
        for (int i = 0; i < 2; ++i) {
            int32_t v = 0;
            if (!TakeInteger(c, kShootPointIds[i], 0, kPointMax, &v)) return false;
            if (b) StoreU16(b, size_t(kShootPointAt[i]), uint16_t(v));
        }
        return true;
    }
};

// ---- light source ------------------------------------------------------------------------------

struct T_LIGFIELD {
    // The offset counts from the start of the block. The range is applied when a field is read
    // back from its control, not when OnInit shows the stored value.
    int32_t id, offset, min, max;
    bool wide;  // i32, else u16
};
// The order of the rows is the order of checking, and so decides which of several bad fields is
// reported first. A position is three i32 in a row, hence the steps of 4 for Y and Z.
constexpr T_LIGFIELD kLightIntegers[] = {
    {IDC_LIG_BRIGHTNESS, LIGHT_RANGE, kBrightnessMin, kBrightnessMax, true},
    {IDC_LIG_INITIAL_BRIGHTNESS, LIGHT_INITIAL_RANGE, kBrightnessMin, kBrightnessMax, true},
    {IDC_LIG_X, LIGHT_POSITION, kBrightnessMin, kBrightnessMax, true},
    {IDC_LIG_Y, LIGHT_POSITION + 4, kBrightnessMin, kBrightnessMax, true},
    {IDC_LIG_Z, LIGHT_POSITION + 8, kBrightnessMin, kBrightnessMax, true},
    {IDC_LIG_INITIAL_X, LIGHT_INITIAL_POSITION, kBrightnessMin, kBrightnessMax, true},
    {IDC_LIG_INITIAL_Y, LIGHT_INITIAL_POSITION + 4, kBrightnessMin, kBrightnessMax, true},
    {IDC_LIG_INITIAL_Z, LIGHT_INITIAL_POSITION + 8, kBrightnessMin, kBrightnessMax, true},
};
constexpr int32_t kLightAngleIds[6] = {IDC_LIG_ROT_X,         IDC_LIG_ROT_Y,         IDC_LIG_ROT_Z,
                                       IDC_LIG_INITIAL_ROT_X, IDC_LIG_INITIAL_ROT_Y, IDC_LIG_INITIAL_ROT_Z};
// Pairs by index with kLightAngleIds. The angles are u16, so Y and Z lie 2 and 4 bytes after X.
constexpr int32_t kLightAngleAt[6] = {LIGHT_ANGLES,         LIGHT_ANGLES + 2,         LIGHT_ANGLES + 4,
                                      LIGHT_INITIAL_ANGLES, LIGHT_INITIAL_ANGLES + 2, LIGHT_INITIAL_ANGLES + 4};
// These are stored as u16; both upper limits, 30000 and 10000, fit.
constexpr T_LIGFIELD kLightBeams[] = {
    {IDC_LIG_WIDTH, LIGSRC_BEAM_WIDTH, 0, kBeamMax, false},
    {IDC_LIG_INITIAL_WIDTH, LIGSRC_INITIAL_BEAM_WIDTH, 0, kBeamMax, false},
    {IDC_LIG_EDGE, LIGSRC_BEAM_EDGE, 0, kBeamMax, false},
    {IDC_LIG_INITIAL_EDGE, LIGSRC_INITIAL_BEAM_EDGE, 0, kBeamMax, false},
    {IDC_LIG_DISPERSION, LIGSRC_DISPERSION, 0, kDispersionMax, false},
    {IDC_LIG_INITIAL_DISPERSION, LIGSRC_INITIAL_DISPERSION, 0, kDispersionMax, false},
};
// Ties a check box to the flag bit that is set exactly while the box is ticked.
struct T_LIGBOX {
    int32_t id;
    uint16_t bit;
};
// IDC_LIG_NEGATIVE is left out because its bit has the opposite sense; OnInit and Take treat it
// apart.
constexpr T_LIGBOX kLightBoxes[] = {{IDC_LIG_ROTATE, LIGHT_FROM_OBJECT},
                                    {IDC_LIG_PARALLEL, LIGHT_DIRECTIONAL},
                                    {IDC_LIG_INITIALLY_ON, LIGHT_INITIAL_ON},
                                    {IDC_LIG_ON, LIGHT_ON}};

// Edits a whole light-source record, with the current values beside the initial ones. It has no
// entry number and no Previous, Next or Insert, so it does not use ShowEntry or RunEntryButton.
class LightSourceDialog : public BridgeDialog {
public:
    const char* ClassName() const override { return "CEditWLightSourceDlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    void OnInit(DialogControls& c) override {
        // One test for the whole record covers all the reads below; a shorter block leaves every
        // control as the template made it.
        const uint8_t* b = Room(kLightSourceSize) ? Data() : nullptr;
        if (!b) return;
        for (const T_LIGFIELD& f : kLightIntegers) c.SetText(f.id, std::to_string(LoadI32(b, size_t(f.offset))));
        for (int i = 0; i < 6; ++i) c.SetText(kLightAngleIds[i], FormatAngle16(LoadU16(b, size_t(kLightAngleAt[i])), false));
        for (const T_LIGFIELD& f : kLightBeams) c.SetText(f.id, std::to_string(LoadU16(b, size_t(f.offset))));
        const uint16_t flags = LoadU16(b, LIGHT_FLAGS);
        for (const T_LIGBOX& box : kLightBoxes) c.SetCheck(box.id, (flags & box.bit) != 0);
        // Ticked while the bit is clear, so a record with flags 0 opens with this box on and the
        // four others off.
        c.SetCheck(IDC_LIG_NEGATIVE, (flags & kLightNoNegative) == 0);
    }
    bool OnCommand(DialogControls& c, int32_t id, int32_t* endCode) override {
        // Cancel and Delete pass true because neither depends on the fields. OK calls Take first,
        // so the record is already updated when ValidatedOK runs.
        switch (id) {
            case IDCANCEL: return RunSharedButton(T_SHAREDBUTTON::ModalCancel, c, true, endCode);
            case IDC_LIG_DELETE: return RunSharedButton(T_SHAREDBUTTON::AttributeDelete, c, true, endCode);
            case IDOK: return RunSharedButton(T_SHAREDBUTTON::ValidatedOK, c, Take(c), endCode);
            default: return false;
        }
    }

private:
    // Stores the integers, then the angles, the beam values and last the flags. When a field is
    // refused, those before it are already in the block, while the later ones and the flags keep
    // their old values.
    static bool Take(DialogControls& c) {
        uint8_t* b = Room(kLightSourceSize) ? Data() : nullptr;
        for (const T_LIGFIELD& f : kLightIntegers) {
            int32_t v = 0;
            if (!TakeInteger(c, f.id, f.min, f.max, &v)) return false;
            if (b) StoreI32(b, size_t(f.offset), v);
        }
        for (int i = 0; i < 6; ++i) {
            uint16_t v = 0;
            if (!TakeAngle(c, kLightAngleIds[i], &v)) return false;
            if (b) StoreU16(b, size_t(kLightAngleAt[i]), v);
        }
        for (const T_LIGFIELD& f : kLightBeams) {
            int32_t v = 0;
            if (!TakeInteger(c, f.id, f.min, f.max, &v)) return false;
            if (b) StoreU16(b, size_t(f.offset), uint16_t(v));
        }
        // Built up from 0, so the five boxes decide the whole word and a bit without a box comes
        // out clear. With only On and Allow Negative Contributions ticked the result is LIGHT_ON;
        // unticking the latter adds 0x800.
        uint16_t flags = 0;
        for (const T_LIGBOX& box : kLightBoxes)
            if (c.Checked(box.id)) flags |= box.bit;
        if (!c.Checked(IDC_LIG_NEGATIVE)) flags |= kLightNoNegative;
        if (b) StoreU16(b, LIGHT_FLAGS, flags);
        return true;
    }
};

// ---- textures and textures used ------------------------------------------------------------------

constexpr int32_t kImageNameAt = -8, kInitialImageNameAt = -12;
// One past the initial pixel size, the u16 at 26.
constexpr int32_t kTextureEntryEnd = 28;
constexpr double kScaleMin = -128.0, kFixedMax = 127.895, kFixedOne = 256.0;
constexpr int32_t kFacetMax = 32767, kPixelSizeMax = 4;
// The two i16 of a scale or an offset are X, then Y 2 bytes later; the initial X scale is at 18
// and the initial Y scale at 20.
enum : int32_t {
    TXR_FACET = 2,
    TXR_SCALE = 6,            // i16 8.8 x2
    TXR_OFFSET = 10,          // i16 8.8 x2
    TXR_PIXEL_SIZE = 14,
    TXR_INITIAL_SCALE = 18,
    TXR_INITIAL_OFFSET = 22,
    TXR_INITIAL_PIXEL_SIZE = 26,
};
// End codes by which the Textures and Textures Used dialogs name the step to be taken once they
// have closed.
enum : int32_t {
    kChooseFacetCode = 0x55000112,
    kSelectImageCode = 0x55000110,
    kSelectInitialImageCode = 0x55000111,
    kFromShapeCode = 0x54000114,
    kToShapeCode = 0x54000113,
};

// The text a Ref32 at block offset `at` names (empty when the block does not
// reach it or it points outside the engine's memory).
std::string NameAt(int32_t at) {
    const uint8_t* b = Data();
    // The references lie in front of the entry, so `at` is negative and the room is measured from
    // the reference itself, which needs 4 bytes.
    if (!b || DialDataRoom(b + at) < 4) return {};
    const char* p = PtrAs<const char>(LoadU32(b, at));
    if (!p || !ArenaContains(p)) return {};
    // The search for the terminator stops at the end of the arena, so a text without one cannot
    // lead the read past it.
    return std::string(p, strnlen(p, ArenaBytesFrom(p)));
}

// Ends the dialog with a code of its own, left both in gDialogueResult and in endCode, after
// remembering where the window stood. It returns true in every case, so callers can chain it after
// Take with &&.
bool EndWith(DialogControls& c, int32_t code, int32_t* endCode) {
    const T_RECT32 r = c.WindowRect();
    RememberPosition(r.left, r.top);
    gDialogueResult = code;
    *endCode = code;
    return true;
}


// A number from min to max as an 8.8 value, trunc(x x 256).
bool ReadTextureFixed(const std::string& text, double min, double max, int32_t* value) {
    const char* s = text.c_str();
    char* end = nullptr;
    const double x = std::strtod(s, &end);
    // end == s means that no number was found, as in an empty field. strtod also accepts "inf" and
    // "nan", which the second test refuses.
    if (end == s || !std::isfinite(x)) return false;
    while (*end == ' ') ++end;
    // Spaces after the number are allowed, other text is not: "1.5 " passes and "1.5x" fails.
    // Testing the range before scaling keeps the conversion in bounds. Truncation goes towards
    // zero: 1.5 gives 384, and -0.3 gives -76 from -76.8.
    if (*end != '\0' || x < min || x > max) return false;
    *value = int32_t(std::trunc(x * kFixedOne));
    return true;
}

// As TakeInteger, but for 8.8 values; the alert names the field's own limits, for a scale "between
// -128 and 127.895".
bool TakeFixed(DialogControls& c, int32_t id, double min, double max, int32_t* value) {
    if (ReadTextureFixed(c.Text(id), min, max, value)) return true;
    char text[96];
    std::snprintf(text, sizeof text, kNumberRange, min, max);
    AlertBox(text, ALERT_INFO, ALERT_BUTTONS_OK);
    c.SetFocus(id);
    return false;
}

// Edits one texture entry. The facet, scales, offsets and pixel sizes lie in the block, while the
// image names are reached through references in front of it and are only shown. Beside the common
// entry buttons it has five that close it with a code for the next step.
class TexturesDialog : public BridgeDialog {
public:
    const char* ClassName() const override { return "CEditWTexturesDlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::PersistentDialog; }
    void OnInit(DialogControls& c) override {
        ShowEntry(c, "EDIT_W_TXR", IDC_TXR_NUMBER, IDC_TXR_COUNT, IDC_TXR_PREVIOUS, IDC_TXR_NEXT);
        const uint8_t* b = Room(kTextureEntryEnd) ? Data() : nullptr;
        if (!b) return;
        c.SetText(IDC_TXR_FACET, std::to_string(LoadU16(b, TXR_FACET)));
        c.SetText(IDC_TXR_PIXEL_SIZE, std::to_string(LoadU16(b, TXR_PIXEL_SIZE)));
        c.SetText(IDC_TXR_INITIAL_PIXEL_SIZE, std::to_string(LoadU16(b, TXR_INITIAL_PIXEL_SIZE)));
        // The last argument is true for the scales, whose range goes below 0, and false for the
        // offsets, which start at 0.
        for (const auto& f : kFixedFields) c.SetText(f.id, FormatFixed8(LoadI16(b, size_t(f.offset)), f.min < 0));
        c.SetText(IDC_TXR_IMAGE, NameAt(kImageNameAt));
        c.SetText(IDC_TXR_INITIAL_IMAGE, NameAt(kInitialImageNameAt));
    }
    bool OnCommand(DialogControls& c, int32_t id, int32_t* endCode) override {
        const T_ENTRYBUTTONS buttons{IDC_TXR_PREVIOUS, IDC_TXR_NEXT, IDC_TXR_DELETE, IDC_TXR_INSERT};
        // A common button returns here even when its answer is false; only an id that
        // RunEntryButton does not know reaches the switch.
        if (const auto done = RunEntryButton(c, id, buttons, Take, endCode)) return *done;
        switch (id) {
            // The steps that come back to the entry keep what was typed into it.
            case IDC_TXR_CHOOSE: return Take(c) && EndWith(c, kChooseFacetCode, endCode);
            // The && stops at a bad field: EndWith does not run, and the dialog stays open with
            // the focus on that field.
            case IDC_TXR_SELECT: return Take(c) && EndWith(c, kSelectImageCode, endCode);
            case IDC_TXR_SELECT_INITIAL: return Take(c) && EndWith(c, kSelectInitialImageCode, endCode);
            // This step neither checks nor stores the fields, so it works even while one of them
            // holds bad text.
            case IDC_TXR_FROM_SHAPE: return EndWith(c, kFromShapeCode, endCode);
            case IDC_TXR_TO_SHAPE: return Take(c) && EndWith(c, kToShapeCode, endCode);
            default: return false;
        }
    }

private:
    // Limits are in the units the user types, before the scaling by 256; offsets are block
    // offsets.
    struct T_FIXEDFIELD {
        int32_t id, offset;
        double min, max;
    };
    // In the order they are checked.
    static constexpr T_FIXEDFIELD kFixedFields[] = {
        {IDC_TXR_SCALE_X, TXR_SCALE, kScaleMin, kFixedMax},
        {IDC_TXR_SCALE_Y, TXR_SCALE + 2, kScaleMin, kFixedMax},
        {IDC_TXR_INITIAL_SCALE_X, TXR_INITIAL_SCALE, kScaleMin, kFixedMax},
        {IDC_TXR_INITIAL_SCALE_Y, TXR_INITIAL_SCALE + 2, kScaleMin, kFixedMax},
        {IDC_TXR_OFFSET_X, TXR_OFFSET, 0, kFixedMax},
        {IDC_TXR_OFFSET_Y, TXR_OFFSET + 2, 0, kFixedMax},
        {IDC_TXR_INITIAL_OFFSET_X, TXR_INITIAL_OFFSET, 0, kFixedMax},
        {IDC_TXR_INITIAL_OFFSET_Y, TXR_INITIAL_OFFSET + 2, 0, kFixedMax},
    };
    // Checks the facet first, then the scales and offsets in table order, then the two pixel
    // sizes. Values accepted before a bad one stay stored in the block.
    static bool Take(DialogControls& c) {
        uint8_t* b = Room(kTextureEntryEnd) ? Data() : nullptr;
        int32_t v = 0;
        if (!TakeInteger(c, IDC_TXR_FACET, 0, kFacetMax, &v)) return false;
        if (b) StoreU16(b, TXR_FACET, uint16_t(v));
        for (const auto& f : kFixedFields) {
            if (!TakeFixed(c, f.id, f.min, f.max, &v)) return false;
            // The cast is exact, because the limits in kFixedFields keep the scaled value from
            // -32768 to 32741.
            if (b) StoreI16(b, size_t(f.offset), int16_t(v));
        }
        if (!TakeInteger(c, IDC_TXR_PIXEL_SIZE, 0, kPixelSizeMax, &v)) return false;
        if (b) StoreU16(b, TXR_PIXEL_SIZE, uint16_t(v));
        if (!TakeInteger(c, IDC_TXR_INITIAL_PIXEL_SIZE, 0, kPixelSizeMax, &v)) return false;
        if (b) StoreU16(b, TXR_INITIAL_PIXEL_SIZE, uint16_t(v));
        return true;
    }
};

// Shows which image an entry uses. Nothing in it is typed and kept, so it passes TakeNothing where
// the other list dialogs pass their Take.
class TexturesUsedDialog : public BridgeDialog {
public:
    const char* ClassName() const override { return "CEditWTexturesUsedDlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::PersistentDialog; }
    void OnInit(DialogControls& c) override {
        ShowEntry(c, "EDIT_W_SPX", IDC_SPX_NUMBER, IDC_SPX_COUNT, IDC_SPX_PREVIOUS, IDC_SPX_NEXT);
        // Needs no Room test, as NameAt checks the block itself and gives an empty text when the
        // name cannot be reached.
        c.SetText(IDC_SPX_IMAGE, NameAt(kImageNameAt));
    }
    bool OnCommand(DialogControls& c, int32_t id, int32_t* endCode) override {
        const T_ENTRYBUTTONS buttons{IDC_SPX_PREVIOUS, IDC_SPX_NEXT, IDC_SPX_DELETE, IDC_SPX_INSERT};
        if (const auto done = RunEntryButton(c, id, buttons, TakeNothing, endCode)) return *done;
        switch (id) {
            case IDC_SPX_SELECT: return EndWith(c, kSelectInitialImageCode, endCode);
            default: return false;
        }
    }
};

std::unique_ptr<BridgeDialog> MakeTextures(const char*) { return std::make_unique<TexturesDialog>(); }
std::unique_ptr<BridgeDialog> MakeTexturesUsed(const char*) { return std::make_unique<TexturesUsedDialog>(); }

// A text is 8 units high and a field 12, so moving the text down by 2 centres it on a field given
// the same y. The id -1 marks a control that the code does not address.
T_DLGCONTROL Label(const char* text, int16_t x, int16_t y, int16_t w = 60) { return {K::Static, -1, text, x, int16_t(y + 2), w, 8}; }
// Starts empty; OnInit puts the text in.
T_DLGCONTROL Field(int32_t id, int16_t x, int16_t y, int16_t w = 44) { return {K::Edit, id, "", x, y, w, 12}; }
// A name the dialog shows and the user does not type (an image's).
T_DLGCONTROL Name(int32_t id, int16_t x, int16_t y, int16_t w) { return {K::Static, id, "", x, int16_t(y + 2), w, 8}; }

std::unique_ptr<BridgeDialog> MakeBend(const char*) { return std::make_unique<BendDialog>(); }
std::unique_ptr<BridgeDialog> MakeLightSource(const char*) { return std::make_unique<LightSourceDialog>(); }
std::unique_ptr<BridgeDialog> MakeShoot(const char*) { return std::make_unique<ShootDialog>(); }

}  // namespace

// Turns degrees into a 16-bit angle where 65536 would be a full turn, for the bend and the
// light-source dialogs alike. 45 gives 8192, and 1 gives 182 from 182.04. The value is written
// only on success.
bool ReadBendAngle(const std::string& text, uint16_t* value) {
    const char* s = text.c_str();
    char* end = nullptr;
    const double x = std::strtod(s, &end);
    if (end == s || !std::isfinite(x)) return false;
    while (*end == ' ') ++end;
    // A negative angle is refused, so a quarter turn backwards is typed as 270, which gives 49152.
    // The upper limit also keeps the cast to u16 from wrapping.
    if (*end != '\0' || x < 0 || x > kLargestAngle) return false;
    *value = uint16_t(std::trunc(x * kFullTurn / kDegrees + kAngleRounding));
    return true;
}

// Label and Field are ordinary functions, so this table is filled at start-up and not at compile
// time; start-up code in other source files must not count on its contents. The number and count
// are edit fields, but Take does not read them back.
const T_DLGTEMPLATE kBendingTemplate = {
    IDD_BENDING,
    "Bending",
    250,
    150,
    8,
    "Sans Serif",
    {
        Label("Bend", 7, 7, 24), Field(IDC_BEN_NUMBER, 32, 7, 30), Label("of", 66, 7, 12), Field(IDC_BEN_COUNT, 80, 7, 30),
        Label("Current", 50, 26, 44), Label("Initial", 100, 26, 44),
        Label("X", 7, 38, 30), Field(IDC_BEN_CURRENT_X, 50, 38), Field(IDC_BEN_INITIAL_X, 100, 38),
        Label("Y", 7, 54, 30), Field(IDC_BEN_CURRENT_Y, 50, 54), Field(IDC_BEN_INITIAL_Y, 100, 54),
        Label("Z", 7, 70, 30), Field(IDC_BEN_CURRENT_Z, 50, 70), Field(IDC_BEN_INITIAL_Z, 100, 70),
        Label("&First", 7, 90, 40), Field(IDC_BEN_FIRST, 50, 90),
        Label("&Last", 7, 106, 40), Field(IDC_BEN_LAST, 50, 106),
        Label("C&enter", 7, 122, 40), Field(IDC_BEN_CENTRE, 50, 122),
        {K::DefPushButton, IDOK, "OK", 193, 7, 50, 14},
        {K::PushButton, IDCANCEL, "Cancel", 193, 24, 50, 14},
        {K::PushButton, IDC_BEN_PREVIOUS, "&Previous", 193, 48, 50, 14},
        {K::PushButton, IDC_BEN_NEXT, "&Next", 193, 65, 50, 14},
        {K::PushButton, IDC_BEN_INSERT, "&Insert", 193, 89, 50, 14},
        {K::PushButton, IDC_BEN_DELETE, "&Delete", 193, 106, 50, 14},
    },
};

// Current values stand at x 70 and initial ones at x 120 in the same row, so a new value needs
// both fields, a place in the record and a row in the matching table above.
const T_DLGTEMPLATE kLightSourceTemplate = {
    IDD_LIGHT_SOURCE,
    "Light Source",
    300,
    214,
    8,
    "Sans Serif",
    {
        Label("Current", 70, 7, 44), Label("Initial", 120, 7, 44),
        Label("&Brightness", 7, 19), Field(IDC_LIG_BRIGHTNESS, 70, 19), Field(IDC_LIG_INITIAL_BRIGHTNESS, 120, 19),
        Label("Position X", 7, 37), Field(IDC_LIG_X, 70, 37), Field(IDC_LIG_INITIAL_X, 120, 37),
        Label("Position Y", 7, 53), Field(IDC_LIG_Y, 70, 53), Field(IDC_LIG_INITIAL_Y, 120, 53),
        Label("Position Z", 7, 69), Field(IDC_LIG_Z, 70, 69), Field(IDC_LIG_INITIAL_Z, 120, 69),
        Label("Rotation X", 7, 87), Field(IDC_LIG_ROT_X, 70, 87), Field(IDC_LIG_INITIAL_ROT_X, 120, 87),
        Label("Rotation Y", 7, 103), Field(IDC_LIG_ROT_Y, 70, 103), Field(IDC_LIG_INITIAL_ROT_Y, 120, 103),
        Label("Rotation Z", 7, 119), Field(IDC_LIG_ROT_Z, 70, 119), Field(IDC_LIG_INITIAL_ROT_Z, 120, 119),
        Label("Beam &Width", 7, 137), Field(IDC_LIG_WIDTH, 70, 137), Field(IDC_LIG_INITIAL_WIDTH, 120, 137),
        Label("Di&spersion", 7, 153), Field(IDC_LIG_DISPERSION, 70, 153), Field(IDC_LIG_INITIAL_DISPERSION, 120, 153),
        Label("Beam &Edge", 7, 169), Field(IDC_LIG_EDGE, 70, 169), Field(IDC_LIG_INITIAL_EDGE, 120, 169),
        {K::CheckBox, IDC_LIG_ON, "O&n", 175, 19, 110, 10},
        {K::CheckBox, IDC_LIG_INITIALLY_ON, "&Initially On", 175, 33, 110, 10},
        {K::CheckBox, IDC_LIG_PARALLEL, "&Parallel", 175, 47, 110, 10},
        {K::CheckBox, IDC_LIG_ROTATE, "&Rotate", 175, 61, 110, 10},
        {K::CheckBox, IDC_LIG_NEGATIVE, "&Allow Negative Contributions", 175, 75, 120, 10},
        {K::DefPushButton, IDOK, "OK", 7, 193, 50, 14},
        {K::PushButton, IDCANCEL, "Cancel", 62, 193, 50, 14},
        {K::PushButton, IDC_LIG_DELETE, "&Delete", 117, 193, 50, 14},
    },
};

// The scale and offset rows hold four fields: current X and Y at 70 and 114, initial X and Y at
// 170 and 214. The image names are static texts, changed only through the Select buttons.
const T_DLGTEMPLATE kTexturesTemplate = {
    IDD_TEXTURES,
    "Textures",
    300,
    176,
    8,
    "Sans Serif",
    {
        Label("Texture", 7, 7, 30), Field(IDC_TXR_NUMBER, 40, 7, 30), Label("of", 74, 7, 12), Field(IDC_TXR_COUNT, 88, 7, 30),
        Label("Nu&mber", 7, 25, 40), Field(IDC_TXR_FACET, 70, 25),
        {K::PushButton, IDC_TXR_CHOOSE, "C&hoose", 120, 24, 50, 14},
        Label("Current", 70, 43, 44), Label("Initial", 170, 43, 44),
        Label("Image", 7, 55), Name(IDC_TXR_IMAGE, 70, 55, 60), Name(IDC_TXR_INITIAL_IMAGE, 170, 55, 60),
        {K::PushButton, IDC_TXR_SELECT, "&Select", 132, 54, 34, 14},
        {K::PushButton, IDC_TXR_SELECT_INITIAL, "S&elect", 232, 54, 34, 14},
        Label("Image Scale", 7, 73), Field(IDC_TXR_SCALE_X, 70, 73, 40), Field(IDC_TXR_SCALE_Y, 114, 73, 40),
        Field(IDC_TXR_INITIAL_SCALE_X, 170, 73, 40), Field(IDC_TXR_INITIAL_SCALE_Y, 214, 73, 40),
        Label("Image Offset", 7, 89), Field(IDC_TXR_OFFSET_X, 70, 89, 40), Field(IDC_TXR_OFFSET_Y, 114, 89, 40),
        Field(IDC_TXR_INITIAL_OFFSET_X, 170, 89, 40), Field(IDC_TXR_INITIAL_OFFSET_Y, 214, 89, 40),
        Label("Pixel Size", 7, 105), Field(IDC_TXR_PIXEL_SIZE, 70, 105, 40), Field(IDC_TXR_INITIAL_PIXEL_SIZE, 170, 105, 40),
        {K::DefPushButton, IDOK, "OK", 7, 155, 40, 14},
        {K::PushButton, IDCANCEL, "Cancel", 50, 155, 40, 14},
        {K::PushButton, IDC_TXR_PREVIOUS, "&Previous", 93, 155, 40, 14},
        {K::PushButton, IDC_TXR_NEXT, "&Next", 136, 155, 40, 14},
        {K::PushButton, IDC_TXR_INSERT, "&Insert", 179, 155, 40, 14},
        {K::PushButton, IDC_TXR_DELETE, "&Delete", 222, 155, 40, 14},
        {K::PushButton, IDC_TXR_FROM_SHAPE, "&< Shape", 7, 130, 50, 14},
        {K::PushButton, IDC_TXR_TO_SHAPE, "&> Shape", 60, 130, 50, 14},
    },
};

// The only edit fields are the entry's number and count, which are shown and not read back.
const T_DLGTEMPLATE kTexturesUsedTemplate = {
    IDD_TEXTURES_USED,
    "Textures Used",
    240,
    80,
    8,
    "Sans Serif",
    {
        Label("Texture Reference", 7, 7, 70), Field(IDC_SPX_NUMBER, 80, 7, 30), Label("of", 114, 7, 12),
        Field(IDC_SPX_COUNT, 128, 7, 30),
        Label("Image", 7, 25, 30), Name(IDC_SPX_IMAGE, 40, 25, 100),
        {K::PushButton, IDC_SPX_SELECT, "&Select", 146, 24, 50, 14},
        {K::DefPushButton, IDOK, "OK", 7, 59, 40, 14},
        {K::PushButton, IDCANCEL, "Cancel", 50, 59, 40, 14},
        {K::PushButton, IDC_SPX_PREVIOUS, "&Previous", 93, 59, 40, 14},
        {K::PushButton, IDC_SPX_NEXT, "&Next", 136, 59, 40, 14},
        {K::PushButton, IDC_SPX_INSERT, "&Insert", 179, 42, 40, 14},
        {K::PushButton, IDC_SPX_DELETE, "&Delete", 179, 59, 40, 14},
    },
};

// The number and count here refer to pairs, so one entry carries both the From and the To point.
const T_DLGTEMPLATE kShootingPointsTemplate = {
    IDD_SHOOTING_POINTS,
    "Shooting Points",
    200,
    90,
    8,
    "Sans Serif",
    {
        Label("Pair", 7, 7, 24), Field(IDC_SHO_NUMBER, 32, 7, 30), Label("of", 66, 7, 12), Field(IDC_SHO_COUNT, 80, 7, 30),
        Label("&From Point", 7, 30, 44), Field(IDC_SHO_FROM, 56, 30),
        Label("&To Point", 7, 48, 44), Field(IDC_SHO_TO, 56, 48),
        {K::DefPushButton, IDOK, "OK", 143, 7, 50, 14},
        {K::PushButton, IDCANCEL, "Cancel", 143, 24, 50, 14},
        {K::PushButton, IDC_SHO_PREVIOUS, "&Previous", 7, 70, 44, 14},
        {K::PushButton, IDC_SHO_NEXT, "&Next", 54, 70, 44, 14},
        {K::PushButton, IDC_SHO_INSERT, "&Insert", 101, 70, 44, 14},
        {K::PushButton, IDC_SHO_DELETE, "&Delete", 149, 70, 44, 14},
    },
};

// The names given here are the same strings that the classes return from ClassName, so a renamed
// class needs both changed. The templates are passed by address and live as long as the program.
void RegisterLightingListDialogs() {
    RegisterBridgeDialog({"CEditWShootDlg", &kShootingPointsTemplate, MakeShoot, nullptr});
    RegisterBridgeDialog({"CEditWBendDlg", &kBendingTemplate, MakeBend, nullptr});
    RegisterBridgeDialog({"CEditWLightSourceDlg", &kLightSourceTemplate, MakeLightSource, nullptr});
    RegisterBridgeDialog({"CEditWTexturesDlg", &kTexturesTemplate, MakeTextures, nullptr});
    RegisterBridgeDialog({"CEditWTexturesUsedDlg", &kTexturesUsedTemplate, MakeTexturesUsed, nullptr});
}
