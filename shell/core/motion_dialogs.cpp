/*
 * Runs three dialogs that edit motion data: the dynamics sheet, the collision cuboids and the
 * animation controllers. They work on the record behind gDialogueData: OnInit copies it into the
 * controls, and OnCommand checks the texts and writes them back. Tables tie control ids to record
 * offsets, and loading, storing and some of the templates use the same tables. A dialog closes
 * when OnCommand returns true, with the button in endCode and the outcome for the engine in
 * gDialogueResult. RegisterMotionDialogs makes the dialogs known by class name, which has to
 * happen before LaunchDynamicsSheet can find its own.
 */
#include "shell/core/motion_dialogs.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "editors/world/world_attributes.h"
#include "editors/world/world_selection.h"
#include "engine/core/bytes.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/resources.h"
#include "engine/shell_services.h"
#include "engine/world_editor_services.h"
#include "shell/core/attribute_dialogs.h"
#include "shell/core/dialog_behaviour.h"
#include "shell/core/shell_state.h"
#include "shell/core/world_dialogs.h"

namespace {

using K = T_CONTROLKIND;

constexpr const char* kNumberRange = "Please enter a number between %g and %g.";
constexpr int32_t kWordMax = 65535;
constexpr int32_t kMovementTypeMax = 10;
constexpr int32_t kPercentMax = 200;
// Fixed-point numbers with 8 fraction bits: 1.5 is held as 384.
constexpr double kFixed8 = 256.0;
// Added after scaling and before the fraction is cut off, so that a positive number typed a hair
// below a step still reaches it: 0.00390624 * 256 is 0.9999974, which becomes 1 and not 0.
constexpr double kFixed8Rounding = 0.001;
// Both limits fit 16 bits once scaled: 255 * 256 is 65280 for the unsigned fields, 127 * 256 is
// 32512 for the signed ones.
constexpr double kCelMax = 255.0, kVelocityMax = 127.0;
constexpr int32_t kByteMax = 255, kModeMax = 99;
constexpr int32_t kNameText = 6, kNameChars = 32;
constexpr int32_t kPreviousItem = 5, kNextItem = 6;
constexpr const char* kCollisionDialogue = "EDIT_W_CLN";
constexpr const char* kAnimationDialogue = "EDIT_W_ANI";

// Null when no record is set; the handlers test for that before they load or store.
uint8_t* Data() { return static_cast<uint8_t*>(gDialogueData); }

// Returns true whatever the result, so that OnCommand can close the dialog with a single return.
bool EndWith(int32_t result, int32_t code, int32_t* endCode) {
    gDialogueResult = result;
    *endCode = code;
    return true;
}

// The framework's integer check of one field: the message and the field selected on failure.
bool TakeInteger(DialogControls& c, int32_t id, int32_t min, int32_t max, int32_t* value) {
    std::string message;
    if (ParseIntegerField(c.Text(id), min, max, value, &message)) return true;
    AlertBox(message.c_str(), ALERT_INFO, ALERT_BUTTONS_OK);
    c.SetFocus(id);
    return false;
}

// The framework's check of a number field (a whole number or a fraction).
bool TakeFixed8(DialogControls& c, int32_t id, double min, double max, int32_t* value) {
    if (ReadFixed8Field(c.Text(id), min, max, value)) return true;
    char text[96];
    // %g prints whole limits without decimals, as in "between -127 and 127".
    std::snprintf(text, sizeof text, kNumberRange, min, max);
    AlertBox(text, ALERT_INFO, ALERT_BUTTONS_OK);
    c.SetFocus(id);
    return false;
}

std::string ObjectNameOrNone(int16_t n) {
    // A negative number means no object and is not looked up. It shows as "-1", and so does a
    // number whose record isn't found.
    const uint8_t* rec = n >= 0 ? FindObjectRecord(uint32_t(n), 0) : nullptr;
    if (!rec) return "-1";
    const char* text = reinterpret_cast<const char*>(rec + kNameText);
    // A name may fill all 32 bytes without a NUL, so the length is bounded here.
    return std::string(text, strnlen(text, kNameChars));
}

void Remember(DialogControls& c) {
    const T_RECT32 r = c.WindowRect();
    RememberPosition(r.left, r.top);
}

// The Previous and Next buttons of a list dialog: greyed as the engine's
// dialogue marks its items, or by the entry number when it has none.
void ApplyListButtons(DialogControls& c, const char* dialogue, int32_t previous, int32_t next) {
    const uint8_t* b = Data();
    if (FindDialogueByName(dialogue)) {
        ApplyItemDisabledFlags(dialogue, c, kPreviousItem, kNextItem, previous, next);
    } else if (b) {
        // The word at ATTRDLG_PERCENT serves as the number of entries in these dialogs. Entries
        // count from 1: at entry 1 of 3 Previous is greyed and Next is live, at entry 3 of 3 the
        // other way round.
        const int32_t number = LoadI16(b, ATTRDLG_ENTRY_NUMBER), count = LoadI16(b, ATTRDLG_PERCENT);
        c.Enable(previous, number > 1);
        c.Enable(next, number < count);
    }
}

void ShowEntryNumbers(DialogControls& c, int32_t numberId, int32_t countId) {
    const uint8_t* b = Data();
    if (!b) return;
    c.SetText(numberId, std::to_string(LoadI16(b, ATTRDLG_ENTRY_NUMBER)));
    c.SetText(countId, std::to_string(LoadI16(b, ATTRDLG_PERCENT)));
}

// The buttons the list dialogs share; `take` reads the fields (false keeps the dialog open).
template <class Take>
bool ListButton(DialogControls& c, int32_t id, int32_t previous, int32_t next, int32_t insert, int32_t del,
                Take take, int32_t* endCode) {
    if (id == IDCANCEL) {
        *endCode = IDCANCEL;
        return true;
    }
    // take() runs before RunSharedButton is entered, so the fields are already in the record when
    // the move to another entry begins; its result goes along as the sign that they were valid.
    if (id == previous) return RunSharedButton(T_SHAREDBUTTON::EntryPrevious, c, take(), endCode);
    if (id == next) return RunSharedButton(T_SHAREDBUTTON::EntryNext, c, take(), endCode);
    // Deleting passes true without reading the fields, so a bad number in an entry doesn't stop
    // its removal.
    if (id == del) return RunSharedButton(T_SHAREDBUTTON::EntryDelete, c, true, endCode);
    if (id == IDOK) return RunSharedButton(T_SHAREDBUTTON::EntryOK, c, take(), endCode);
    if (id == insert) {
        // Insert has no shared button, so the steps are done here: store the fields, remember the
        // window's place, then insert. If the insertion fails the dialog stays open, with the
        // fields already stored.
        if (!take()) return false;
        Remember(c);
        if (!RunInsertItem()) return false;
        *endCode = gDialogueResult;
        return true;
    }
    return false;
}

// ---- dynamics -------------------------------------------------------------------------------------

struct T_MOVEBOX {
    // The control ids of the two check boxes, for the current and for the initial movement word;
    // both words use the same bit.
    int32_t current, initial;
    uint32_t bit;
    bool inverted;  // checked when the bit is clear
};
constexpr T_MOVEBOX kMoveBoxes[] = {
    {IDC_DYN_CHECK_COLLISIONS, IDC_DYN_INITIAL_CHECK_COLLISIONS, DYNMOVE_NO_COLLISIONS, true},
    {IDC_DYN_VIEWPOINT, IDC_DYN_INITIAL_VIEWPOINT, DYNMOVE_VIEWPOINT, false},
    {IDC_DYN_PUSHABLE, IDC_DYN_INITIAL_PUSHABLE, DYNMOVE_PUSHABLE, false},
    {IDC_DYN_AUTO_ROTATE, IDC_DYN_INITIAL_AUTO_ROTATE, DYNMOVE_NO_AUTO_ROTATE, true},
    {IDC_DYN_ABSOLUTE, IDC_DYN_INITIAL_ABSOLUTE, DYNMOVE_ABSOLUTE, false},
};
// Ties a control to its place in the record. In the triples, id and offset name the first
// component; the other two follow at id + 1 and id + 2, and at offset + 4 and offset + 8.
struct T_NUMBERFIELD {
    int32_t id;
    int32_t offset;
    int32_t bytes;  // 2 or 4
};
// The six Movement numbers, 0..65535.
constexpr T_NUMBERFIELD kMoveNumbers[] = {
    {IDC_DYN_GRAVITY, DYNREC_GRAVITY, 2},   {IDC_DYN_INITIAL_GRAVITY, DYNREC_INITIAL_GRAVITY, 2},
    {IDC_DYN_CLIMBING, DYNREC_CLIMBING, 2}, {IDC_DYN_INITIAL_CLIMBING, DYNREC_INITIAL_CLIMBING, 2},
    {IDC_DYN_FALLING, DYNREC_FALLING, 4},   {IDC_DYN_INITIAL_FALLING, DYNREC_INITIAL_FALLING, 4},
};
// The six Response percentages, 0..200.
constexpr T_NUMBERFIELD kResponseNumbers[] = {
    {IDC_DYN_RESTITUTION_H, DYNREC_RESTITUTION_H, 2}, {IDC_DYN_INITIAL_RESTITUTION_H, DYNREC_INITIAL_RESTITUTION_H, 2},
    {IDC_DYN_RESTITUTION_V, DYNREC_RESTITUTION_V, 2}, {IDC_DYN_INITIAL_RESTITUTION_V, DYNREC_INITIAL_RESTITUTION_V, 2},
    {IDC_DYN_FRICTION, DYNREC_FRICTION, 2},           {IDC_DYN_INITIAL_FRICTION, DYNREC_INITIAL_FRICTION, 2},
};
// The Velocity triples: first control, record offset.
constexpr T_NUMBERFIELD kVelocityTriples[] = {
    {IDC_DYN_DRIVE, DYNREC_DRIVE, 4},       {IDC_DYN_INITIAL_DRIVE, DYNREC_INITIAL_DRIVE, 4},
    {IDC_DYN_EXTERNAL, DYNREC_EXTERNAL, 4}, {IDC_DYN_INITIAL_EXTERNAL, DYNREC_INITIAL_EXTERNAL, 4},
    {IDC_DYN_MAXIMUM, DYNREC_MAXIMUM, 4},   {IDC_DYN_INITIAL_MAXIMUM, DYNREC_INITIAL_MAXIMUM, 4},
};

// The sheet for an object's movement, velocity and response, all on one page. OK checks the ranged
// fields first and then stores the whole sheet, while Select writes the coupled object into the
// record at once.
class DynamicsSheet : public BridgeDialog {
public:
    const char* ClassName() const override { return "CPropertySheetWithQuestionMark"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::PropertySheetWithQuestionMark; }
    void OnInit(DialogControls& c) override {
        const uint8_t* b = Data();
        if (!b) return;
        for (const T_NUMBERFIELD& f : kMoveNumbers)
            c.SetText(f.id, std::to_string(f.bytes == 2 ? uint32_t(LoadU16(b, size_t(f.offset))) : LoadU32(b, size_t(f.offset))));
        // Each word packs the movement type number, under the mask DYNMOVE_TYPE, together with the
        // flags of kMoveBoxes.
        const uint32_t words[2] = {LoadU32(b, DYNREC_MOVEMENT), LoadU32(b, DYNREC_INITIAL_MOVEMENT)};
        c.SetText(IDC_DYN_MOVTYPE, std::to_string(words[0] & DYNMOVE_TYPE));
        c.SetText(IDC_DYN_INITIAL_MOVTYPE, std::to_string(words[1] & DYNMOVE_TYPE));
        for (const T_MOVEBOX& m : kMoveBoxes) {
            // Comparing with inverted flips the bits that forbid something: with
            // DYNMOVE_NO_COLLISIONS set, true != true is false and Check Collisions is shown
            // unchecked.
            c.SetCheck(m.current, ((words[0] & m.bit) != 0) != m.inverted);
            c.SetCheck(m.initial, ((words[1] & m.bit) != 0) != m.inverted);
        }
        c.SetText(IDC_DYN_COUPLED, ObjectNameOrNone(LoadI16(b, DYNREC_COUPLED)));
        for (const T_NUMBERFIELD& f : kVelocityTriples)
            for (int i = 0; i < 3; ++i) c.SetText(f.id + i, std::to_string(LoadI32(b, size_t(f.offset + 4 * i))));
        // Read as signed, so a stored value outside 0..200 is shown as it is and has to be changed
        // before OK accepts the sheet.
        for (const T_NUMBERFIELD& f : kResponseNumbers) c.SetText(f.id, std::to_string(LoadI16(b, size_t(f.offset))));
    }
    bool OnCommand(DialogControls& c, int32_t id, int32_t* endCode) override {
        switch (id) {
            case IDCANCEL: *endCode = IDCANCEL; return true;
            case IDC_DYN_DELETE_MOVEMENT:
            case IDC_DYN_DELETE_VELOCITY:
            // The three Delete buttons run the same action, and the fields are not read first.
            case IDC_DYN_DELETE_RESPONSE: return RunSharedButton(T_SHAREDBUTTON::AttributeDelete, c, true, endCode);
            case IDC_DYN_SELECT: Select(c); return false;
            case IDOK: break;
            default: return false;
        }
        uint8_t* b = Data();
        // Without a record there is nowhere to store, so OK ends like Cancel.
        if (!b) return EndWith(int32_t(RESULT_CANCEL), IDCANCEL, endCode);
        // Every field is checked before any is stored.
        int32_t moves[6], types[2], responses[6];
        // The bound 6 is the row count of kMoveNumbers and, further down, of kResponseNumbers. A
        // new row needs the arrays and these loops enlarged with it.
        for (int i = 0; i < 6; ++i)
            if (!TakeInteger(c, kMoveNumbers[i].id, 0, kWordMax, &moves[i])) return false;
        if (!TakeInteger(c, IDC_DYN_MOVTYPE, 0, kMovementTypeMax, &types[0]) ||
            !TakeInteger(c, IDC_DYN_INITIAL_MOVTYPE, 0, kMovementTypeMax, &types[1]))
            return false;
        for (int i = 0; i < 6; ++i)
            if (!TakeInteger(c, kResponseNumbers[i].id, 0, kPercentMax, &responses[i])) return false;
        for (int i = 0; i < 6; ++i) {
            const T_NUMBERFIELD& f = kMoveNumbers[i];
            // The check against 65535 has made the cast to 16 bits lossless. Falling has the same
            // limit but fills 4 bytes.
            if (f.bytes == 2) StoreU16(b, size_t(f.offset), uint16_t(moves[i]));
            else StoreI32(b, size_t(f.offset), moves[i]);
        }
        for (int w = 0; w < 2; ++w) {
            // The word is built from nothing, so bits outside the type, DYNMOVE_EDITED and the
            // boxes come out clear. With type 3 and Auto Rotate unchecked, false != true holds for
            // that box and DYNMOVE_NO_AUTO_ROTATE is set beside the 3.
            uint32_t word = DYNMOVE_EDITED | (uint32_t(types[w]) & DYNMOVE_TYPE);
            for (const T_MOVEBOX& m : kMoveBoxes)
                if (c.Checked(w == 0 ? m.current : m.initial) != m.inverted) word |= m.bit;
            StoreU32(b, w == 0 ? DYNREC_MOVEMENT : DYNREC_INITIAL_MOVEMENT, word);
        }
        // The velocity components have no range and no message; they are read once the checked
        // fields have passed, so they can't keep the sheet open.
        for (const T_NUMBERFIELD& f : kVelocityTriples)
            for (int i = 0; i < 3; ++i) StoreI32(b, size_t(f.offset + 4 * i), ReadDecimal(c.Text(f.id + i)));
        for (int i = 0; i < 6; ++i) StoreI16(b, size_t(kResponseNumbers[i].offset), int16_t(responses[i]));
        return EndWith(int32_t(RESULT_OK), IDOK, endCode);
    }

private:
    // The object the movement is coupled to, chosen by name; the block is
    // kept whole around the list, which uses the same data block.
    static void Select(DialogControls& c) {
        uint8_t* b = Data();
        if (!b) return;
        // The record must be at least this long, since the whole length is copied out and back.
        uint8_t kept[kDynamicsMinLength];
        std::memcpy(kept, b, sizeof kept);
        int16_t chosen = -1;
        {
            // The inner braces end this scope before the record is copied back and used again.
            DialogueDataScope keep(gDialogueData, gDialogueDataBefore, gDialogueDataAfter);
            chosen = ChooseObjectByName(LoadI16(b, DYNREC_COUPLED), 1);
        }
        std::memcpy(b, kept, sizeof kept);
        // Stored after the copy back, which would otherwise overwrite it. A negative number means
        // nothing was chosen, and the old coupling stays. OK doesn't store this field, as the
        // record already holds it.
        if (chosen >= 0) StoreI16(b, DYNREC_COUPLED, chosen);
        c.SetText(IDC_DYN_COUPLED, ObjectNameOrNone(LoadI16(b, DYNREC_COUPLED)));
        // The sheet is still open, so whatever the list left as its result must not stand as the
        // sheet's own; OK sets the final value later.
        gDialogueResult = int32_t(RESULT_CANCEL);
    }
    static constexpr int32_t kDynamicsMinLength = 258;
};

// ---- collision cuboids ----------------------------------------------------------------------------------

constexpr T_NUMBERFIELD kCuboidTriples[] = {
    {IDC_CLN_SIZE, CLNBLOCK_SIZE, 4},
    {IDC_CLN_POSITION, CLNBLOCK_POSITION, 4},
    {IDC_CLN_INITIAL_SIZE, CLNBLOCK_INITIAL_SIZE, 4},
    {IDC_CLN_INITIAL_POSITION, CLNBLOCK_INITIAL_POSITION, 4},
};
// The whole range of the type: sizes and positions have no narrower limit.
constexpr int32_t kIntMin = INT32_MIN, kIntMax = INT32_MAX;

// Edits one cuboid of an object's list: size and position, current and initial, as four triples of
// whole numbers. Moving between entries, inserting and deleting go through ListButton.
class CollisionCuboidsDialog : public BridgeDialog {
public:
    const char* ClassName() const override { return "CEditCollCuboidDlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::PersistentDialog; }
    void OnInit(DialogControls& c) override {
        ApplyListButtons(c, kCollisionDialogue, IDC_CLN_PREVIOUS, IDC_CLN_NEXT);
        ShowEntryNumbers(c, IDC_CLN_NUMBER, IDC_CLN_COUNT);
        if (const uint8_t* b = Data())
            for (const T_NUMBERFIELD& f : kCuboidTriples)
                for (int i = 0; i < 3; ++i) c.SetText(f.id + i, std::to_string(LoadI32(b, size_t(f.offset + 4 * i))));
    }
    bool OnCommand(DialogControls& c, int32_t id, int32_t* endCode) override {
        // Reads the twelve fields in table order and stores each as soon as it passes. If the
        // fifth is refused, the first four are already in the record, unlike the dynamics sheet,
        // which checks its ranged fields before storing. Without a record the fields are still
        // checked.
        auto take = [&c] {
            uint8_t* b = Data();
            for (const T_NUMBERFIELD& f : kCuboidTriples)
                for (int i = 0; i < 3; ++i) {
                    int32_t v = 0;
                    if (!TakeInteger(c, f.id + i, kIntMin, kIntMax, &v)) return false;
                    if (b) StoreI32(b, size_t(f.offset + 4 * i), v);
                }
            return true;
        };
        return ListButton(c, id, IDC_CLN_PREVIOUS, IDC_CLN_NEXT, IDC_CLN_INSERT, IDC_CLN_DELETE, take, endCode);
    }
};

// ---- animation controllers -------------------------------------------------------------------------------

class AnimationsDialog : public BridgeDialog {
public:
    const char* ClassName() const override { return "CEditWAnimDlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::PersistentDialog; }
    void OnInit(DialogControls& c) override {
        ApplyListButtons(c, kAnimationDialogue, IDC_ANI_PREVIOUS, IDC_ANI_NEXT);
        ShowEntryNumbers(c, IDC_ANI_NUMBER, IDC_ANI_COUNT);
        const uint8_t* b = Data();
        if (!b) return;
        // Cels and modes are single bytes, shown as 0 to 255; take accepts modes up to 99 only.
        c.SetText(IDC_ANI_FIRST_CEL, std::to_string(b[ANIBLOCK_FIRST_CEL]));
        c.SetText(IDC_ANI_LAST_CEL, std::to_string(b[ANIBLOCK_LAST_CEL]));
        c.SetText(IDC_ANI_MODE, std::to_string(b[ANIBLOCK_MODE]));
        c.SetText(IDC_ANI_INITIAL_MODE, std::to_string(b[ANIBLOCK_INITIAL_MODE]));
        // Cel and phase are loaded unsigned and the velocities signed, and the last argument
        // follows that. A stored 384 stands for 1.5.
        c.SetText(IDC_ANI_CURRENT_CEL, FormatFixed8(LoadU16(b, ANIBLOCK_CURRENT_CEL), false));
        c.SetText(IDC_ANI_PHASE, FormatFixed8(LoadU16(b, ANIBLOCK_PHASE), false));
        c.SetText(IDC_ANI_VELOCITY, FormatFixed8(LoadI16(b, ANIBLOCK_VELOCITY), true));
        c.SetText(IDC_ANI_INITIAL_VELOCITY, FormatFixed8(LoadI16(b, ANIBLOCK_INITIAL_VELOCITY), true));
    }
    bool OnCommand(DialogControls& c, int32_t id, int32_t* endCode) override {
        // Checks and stores field by field: first the four fixed-point numbers, then the four
        // bytes. The first refusal ends it, with the fields before it already stored.
        auto take = [&c] {
            uint8_t* b = Data();
            static constexpr struct {
                int32_t id, offset;
                double min, max;
            } kFixed[] = {{IDC_ANI_CURRENT_CEL, ANIBLOCK_CURRENT_CEL, 0, kCelMax},
                          {IDC_ANI_PHASE, ANIBLOCK_PHASE, 0, kCelMax},
                          {IDC_ANI_VELOCITY, ANIBLOCK_VELOCITY, -kVelocityMax, kVelocityMax},
                          {IDC_ANI_INITIAL_VELOCITY, ANIBLOCK_INITIAL_VELOCITY, -kVelocityMax, kVelocityMax}};
            for (const auto& f : kFixed) {
                int32_t v = 0;
                if (!TakeFixed8(c, f.id, f.min, f.max, &v)) return false;
                // The cast keeps the low 16 bits, so a negative velocity survives: a v of -512 is
                // stored as 65024, which LoadI16 reads as -512 again in OnInit.
                if (b) StoreU16(b, size_t(f.offset), uint16_t(v));
            }
            static constexpr struct {
                int32_t id, offset, max;
            } kBytes[] = {{IDC_ANI_FIRST_CEL, ANIBLOCK_FIRST_CEL, kByteMax},
                          {IDC_ANI_LAST_CEL, ANIBLOCK_LAST_CEL, kByteMax},
                          {IDC_ANI_MODE, ANIBLOCK_MODE, kModeMax},
                          {IDC_ANI_INITIAL_MODE, ANIBLOCK_INITIAL_MODE, kModeMax}};
            for (const auto& f : kBytes) {
                int32_t v = 0;
                if (!TakeInteger(c, f.id, 0, f.max, &v)) return false;
                // Both limits in the table, 255 and 99, fit the byte.
                if (b) b[f.offset] = uint8_t(v);
            }
            return true;
        };
        return ListButton(c, id, IDC_ANI_PREVIOUS, IDC_ANI_NEXT, IDC_ANI_INSERT, IDC_ANI_DELETE, take, endCode);
    }
};

// Gives the dialog table a plain function per class that creates its dialog. The name it is handed
// is not used, since these dialogs take their data from gDialogueData.
template <class D>
std::unique_ptr<BridgeDialog> Make(const char*) {
    return std::make_unique<D>();
}

// ---- templates ----------------------------------------------------------------------------------------

T_DLGCONTROL Label(const char* text, int16_t x, int16_t y, int16_t w = 60) { return {K::Static, -1, text, x, int16_t(y + 2), w, 8}; }
// A field is 12 units high. Label sets its 8-unit text 2 units below the y it is given, so a label
// and a field called with the same y share a centre line.
T_DLGCONTROL Field(int32_t id, int16_t x, int16_t y, int16_t w = 44) { return {K::Edit, id, "", x, y, w, 12}; }

// Lays out three group boxes side by side with OK and Cancel below them. The ids of the velocity
// and response fields come from the tables that load and store them, so a control can't drift from
// its record field.
T_DLGTEMPLATE DynamicsTemplate() {
    T_DLGTEMPLATE t{IDD_DYNAMICS_MOVEMENT, "Edit Dynamics", 470, 196, 8, "Sans Serif", {}};
    auto& v = t.controls;
    // Movement.
    v.push_back({K::GroupBox, -1, "Movement", 4, 4, 150, 168});
    v.push_back(Label("Current", 62, 12, 44));
    v.push_back(Label("Initial", 108, 12, 44));
    const struct {
        const char* label;
        int32_t current, initial;
    } rows[] = {{"&Gravity", IDC_DYN_GRAVITY, IDC_DYN_INITIAL_GRAVITY},
                {"Cl&imbing", IDC_DYN_CLIMBING, IDC_DYN_INITIAL_CLIMBING},
                {"Fa&lling", IDC_DYN_FALLING, IDC_DYN_INITIAL_FALLING},
                {"Mov&Type", IDC_DYN_MOVTYPE, IDC_DYN_INITIAL_MOVTYPE}};
    // y runs on through both loops: number rows at 24, 39, 54 and 69, check boxes from 84 to 132,
    // the coupled object at 144. Delete stands fixed at 154, so one more row would run into it.
    int16_t y = 24;
    for (const auto& r : rows) {
        v.push_back(Label(r.label, 8, y, 50));
        v.push_back(Field(r.current, 60, y));
        v.push_back(Field(r.initial, 106, y));
        y = int16_t(y + 15);
    }
    const struct {
        const char* label;
        int32_t current, initial;
    } boxes[] = {{"Chec&k Collisions", IDC_DYN_CHECK_COLLISIONS, IDC_DYN_INITIAL_CHECK_COLLISIONS},
                 {"Move As Vie&wpoint", IDC_DYN_VIEWPOINT, IDC_DYN_INITIAL_VIEWPOINT},
                 {"&Pushable", IDC_DYN_PUSHABLE, IDC_DYN_INITIAL_PUSHABLE},
                 {"&Auto Rotate", IDC_DYN_AUTO_ROTATE, IDC_DYN_INITIAL_AUTO_ROTATE},
                 {"A&bsolute", IDC_DYN_ABSOLUTE, IDC_DYN_INITIAL_ABSOLUTE}};
    for (const auto& r : boxes) {
        v.push_back({K::CheckBox, r.current, r.label, 8, y, 92, 10});
        // The initial box has no caption because the text of the current box names the whole row.
        v.push_back({K::CheckBox, r.initial, "", 110, y, 12, 10});
        y = int16_t(y + 12);
    }
    v.push_back(Label("&Coupled to", 8, y, 44));
    v.push_back({K::Static, IDC_DYN_COUPLED, "", 54, int16_t(y + 2), 60, 8});
    v.push_back({K::PushButton, IDC_DYN_SELECT, "&Select", 118, y, 32, 13});
    v.push_back({K::PushButton, IDC_DYN_DELETE_MOVEMENT, "Delete", 8, 154, 44, 14});
    // Velocity.
    v.push_back({K::GroupBox, -1, "Velocity", 158, 4, 150, 168});
    // These titles must keep the order of kVelocityTriples, since title and fields are paired by
    // index.
    const char* const triples[6] = {"Current &Drive", "Initial Drive", "Current &External",
                                    "Initial External", "Current &Maximum", "Initial Maximum"};
    for (int i = 0; i < 6; ++i) {
        const int16_t ty = int16_t(14 + 23 * i);
        v.push_back(Label(triples[i], 162, ty - 2, 140));
        // The three ids of a triple must be consecutive. The fields start at x 162, 210 and 258,
        // and the last ends at 302, inside the box edge at 308.
        for (int k = 0; k < 3; ++k) v.push_back(Field(kVelocityTriples[i].id + k, int16_t(162 + 48 * k), int16_t(ty + 8)));
    }
    v.push_back({K::PushButton, IDC_DYN_DELETE_VELOCITY, "Delete", 162, 154, 44, 14});
    // Response.
    v.push_back({K::GroupBox, -1, "Response", 312, 4, 154, 168});
    v.push_back(Label("Current", 376, 12, 40));
    v.push_back(Label("Initial", 420, 12, 40));
    const char* const responses[3] = {"&Horizontal %", "&Vertical %", "&Friction %"};
    for (int i = 0; i < 3; ++i) {
        const int16_t ry = int16_t(24 + 15 * i);
        v.push_back(Label(responses[i], 316, ry, 58));
        // kResponseNumbers alternates current and initial, so row i takes entries 2i and 2i + 1:
        // Friction, row 2, uses entries 4 and 5.
        v.push_back(Field(kResponseNumbers[2 * i].id, 376, ry, 40));
        v.push_back(Field(kResponseNumbers[2 * i + 1].id, 420, ry, 40));
    }
    v.push_back({K::PushButton, IDC_DYN_DELETE_RESPONSE, "Delete", 316, 154, 44, 14});
    v.push_back({K::DefPushButton, IDOK, "OK", 364, 178, 48, 14});
    v.push_back({K::PushButton, IDCANCEL, "Cancel", 416, 178, 48, 14});
    return t;
}

T_DLGTEMPLATE CollisionCuboidsTemplate() {
    T_DLGTEMPLATE t{IDD_COLLISION_CUBOIDS, "Collision Cuboids", 262, 150, 8, "Sans Serif", {}};
    auto& v = t.controls;
    v.push_back(Label("Collision", 7, 7, 34));
    // Empty until ShowEntryNumbers fills it, like the count after "of". Its y of 9 matches labels
    // given 7, which Label lowers by 2.
    v.push_back({K::Static, IDC_CLN_NUMBER, "", 42, 9, 20, 8});
    v.push_back(Label("of", 64, 7, 10));
    v.push_back({K::Static, IDC_CLN_COUNT, "", 76, 9, 20, 8});
    // In the order of kCuboidTriples, which supplies the ids for the same index.
    const char* const groups[4] = {"Current Size", "Current Position", "Initial Size", "Initial Position"};
    for (int g = 0; g < 4; ++g) {
        // The groups start at 22, 48, 74 and 100. The last fields end at 122, just above the
        // buttons at 130.
        const int16_t gy = int16_t(22 + 26 * g);
        v.push_back(Label(groups[g], 7, gy, 80));
        for (int k = 0; k < 3; ++k) v.push_back(Field(kCuboidTriples[g].id + k, int16_t(7 + 50 * k), int16_t(gy + 10)));
    }
    v.push_back({K::PushButton, IDC_CLN_PREVIOUS, "&Previous", 7, 130, 44, 14});
    v.push_back({K::PushButton, IDC_CLN_NEXT, "&Next", 55, 130, 44, 14});
    v.push_back({K::PushButton, IDC_CLN_INSERT, "&Insert", 103, 130, 44, 14});
    v.push_back({K::PushButton, IDC_CLN_DELETE, "&Delete", 151, 130, 44, 14});
    v.push_back({K::DefPushButton, IDOK, "OK", 208, 6, 48, 14});
    v.push_back({K::PushButton, IDCANCEL, "Cancel", 208, 24, 48, 14});
    return t;
}

// Placed by hand, without a table: four rows 18 units apart, from y 24 to 78, with two labelled
// fields in each. A new field also needs its line in OnInit and in one of the tables in take.
T_DLGTEMPLATE AnimationsTemplate() {
    T_DLGTEMPLATE t{IDD_ANIMATIONS, "Animation Controllers", 250, 132, 8, "Sans Serif", {}};
    auto& v = t.controls;
    v.push_back(Label("Controller", 7, 7, 38));
    v.push_back({K::Static, IDC_ANI_NUMBER, "", 46, 9, 20, 8});
    v.push_back(Label("of", 68, 7, 10));
    v.push_back({K::Static, IDC_ANI_COUNT, "", 80, 9, 20, 8});
    v.push_back(Label("&First Cel", 7, 24, 40));
    v.push_back(Field(IDC_ANI_FIRST_CEL, 50, 24, 36));
    v.push_back(Label("&Last Cel", 96, 24, 40));
    v.push_back(Field(IDC_ANI_LAST_CEL, 138, 24, 36));
    v.push_back(Label("Cel: C&urrent", 7, 42, 44));
    v.push_back(Field(IDC_ANI_CURRENT_CEL, 50, 42, 36));
    v.push_back(Label("P&hase", 96, 42, 40));
    v.push_back(Field(IDC_ANI_PHASE, 138, 42, 36));
    v.push_back(Label("Velocity: Cu&rrent", 7, 60, 44));
    v.push_back(Field(IDC_ANI_VELOCITY, 50, 60, 36));
    v.push_back(Label("Initi&al", 96, 60, 40));
    v.push_back(Field(IDC_ANI_INITIAL_VELOCITY, 138, 60, 36));
    v.push_back(Label("Mode: Curr&ent", 7, 78, 44));
    v.push_back(Field(IDC_ANI_MODE, 50, 78, 36));
    v.push_back(Label("Ini&tial", 96, 78, 40));
    v.push_back(Field(IDC_ANI_INITIAL_MODE, 138, 78, 36));
    v.push_back({K::PushButton, IDC_ANI_PREVIOUS, "&Previous", 7, 110, 44, 14});
    v.push_back({K::PushButton, IDC_ANI_NEXT, "&Next", 55, 110, 44, 14});
    v.push_back({K::PushButton, IDC_ANI_INSERT, "&Insert", 103, 110, 44, 14});
    v.push_back({K::PushButton, IDC_ANI_DELETE, "&Delete", 151, 110, 44, 14});
    v.push_back({K::DefPushButton, IDOK, "OK", 196, 6, 48, 14});
    v.push_back({K::PushButton, IDCANCEL, "Cancel", 196, 24, 48, 14});
    return t;
}

}  // namespace

// Built before main starts. The tables the builders read are constexpr and so are ready by then.
// Registration passes on the addresses of these objects, which therefore have to stay in place for
// the whole run.
const T_DLGTEMPLATE kDynamicsTemplate = DynamicsTemplate();
const T_DLGTEMPLATE kCollisionCuboidsTemplate = CollisionCuboidsTemplate();
const T_DLGTEMPLATE kAnimationsTemplate = AnimationsTemplate();

bool ReadFixed8Field(const std::string& text, double min, double max, int32_t* value) {
    const char* s = text.c_str();
    char* end = nullptr;
    const double x = std::strtod(s, &end);
    // Nothing was converted, as with an empty text. Like the other refusals, this leaves value
    // untouched.
    if (end == s) return false;
    while (*end == ' ' || *end == '\t') ++end;
    // Blanks may follow the number but nothing else, so "1.5x" is refused. isfinite is needed for
    // NaN, which would pass both range comparisons. The limits themselves are allowed.
    if (*end != 0 || !std::isfinite(x) || x < min || x > max) return false;
    *value = int32_t(std::trunc(x * kFixed8 + kFixed8Rounding));
    return true;
}

void LaunchDynamicsSheet(const T_BRIDGEROW& row, const char* name) {
    // Set first, so that each early return below, and a sheet closed by Cancel, counts as
    // cancelled.
    gDialogueResult = DLGRESULT_CANCEL;
    DialogRunner* runner = CurrentDialogRunner();
    const T_BRIDGEDIALOG* d = FindBridgeDialog(row.dialogClass);
    // The sheet needs a runner, its registered entry and a record; if one is missing, nothing is
    // shown.
    if (!runner || !d || !Data()) return;
    std::unique_ptr<BridgeDialog> dialog = d->make(name);
    // The dialog object must outlive the modal run. The return value isn't used, because the sheet
    // leaves its outcome in gDialogueResult.
    runner->RunModal(*d->tmpl, *dialog);
}

void RegisterMotionDialogs() {
    // The name here is the key for the lookup by row.dialogClass. It differs from what
    // DynamicsSheet returns as ClassName, so the two can't be exchanged.
    RegisterBridgeDialog({"CEditWDyn1", &kDynamicsTemplate, Make<DynamicsSheet>, nullptr});
    RegisterBridgeDialog({"CEditCollCuboidDlg", &kCollisionCuboidsTemplate, Make<CollisionCuboidsDialog>, nullptr});
    RegisterBridgeDialog({"CEditWAnimDlg", &kAnimationsTemplate, Make<AnimationsDialog>, nullptr});
}
