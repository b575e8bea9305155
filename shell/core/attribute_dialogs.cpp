/*
 * Implements the world editor's attribute dialogs, from flags and standard attributes to angles,
 * the sorting cuboid and attachments. Each dialog class is paired with a control template, and
 * RegisterAttributeDialogs ties the pairs together by class name; the Insert Item box is instead
 * run directly by RunInsertItem. OnInit copies fields of the record at gDialogueData into the
 * controls, and OnCommand writes them back at the same byte offsets. A button that ends a dialog
 * can leave two answers: a result in gDialogueResult for the engine side and an end code for the
 * dialog runner. The number readers near the end differ in strictness: ReadDecimal turns text
 * without a number into 0, while ReadAngleField and ReadIntField refuse it.
 */
#include "shell/core/attribute_dialogs.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "editors/world/world_attributes.h"
#include "editors/world/world_selection.h"
#include "engine/core/bytes.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/resources.h"
#include "engine/shell_services.h"
#include "engine/world_editor_services.h"
#include "shell/core/dialog_behaviour.h"
#include "shell/core/shell_state.h"
#include "shell/core/world_dialogs.h"

namespace {

using K = T_CONTROLKIND;

// Fields of the records the dialogs show.
enum : int32_t {
    // Byte offset of the first of three 32-bit values, so X, Y and Z lie at 4, 8 and 12.
    XYZ_FIELDS = 4,  // INITIAL_POSITION, INITIAL_SIZE
    // Three 16-bit angles start here, at bytes 4, 6 and 8; the initial angles follow directly at
    // 10, 12 and 14.
    ANG_CURRENT = 4,
    ANG_INITIAL = 10,
    // The attachment entry is embedded in the dialog's record from ATTRDLG_ENTRY on, so its field
    // offsets are added to that base.
    ATT_FACET = ATTRDLG_ENTRY + ATTACH_FACET,
    ATT_OBJECT = ATTRDLG_ENTRY + ATTACH_OBJECT,
};
constexpr int32_t kFieldChars = 8;  // angle and centre fields are read from this many characters
// Angles are stored as 16-bit fractions of a turn: 90 degrees is 65536 / 4 = 16384.
constexpr double kFullTurn = 65536.0;
constexpr double kDegrees = 360.0;
constexpr double kAngleRounding = 0.005;
// Compared with the whole degrees only, so 359.9 is accepted and 360 is not.
constexpr int32_t kLargestDegree = 359;
constexpr int32_t kRescaleMin = 0, kRescaleMax = 9999;
// The field's part of the message, handed to CheckNumberRange along with the limits.
constexpr const char* kRescaleField = "for the Rescale value!";
// Limits for the second check of the percentage. The lower one is -32767, one short of what 16
// bits can hold.
constexpr int32_t kShortMin = -32767, kShortMax = 32767;
constexpr int16_t kPercentPreset = 100;
constexpr uint32_t kShapeNameKind = 1;
// Byte offset of the name inside an object or shape record.
constexpr int32_t kNameText = 6;
// Longest name in characters. A name that fills all 32 has no terminating zero, so readers must
// bound their scan with this.
constexpr int32_t kNameChars = 32;

// The record being edited, looked up afresh at each call because gDialogueData can change while
// another dialog runs. It may be null, and callers test for that before they load or store.
uint8_t* Data() { return static_cast<uint8_t*>(gDialogueData); }

std::string Decimal(int32_t v) { return std::to_string(v); }

// The text of a name record (object or shape), or "".
std::string RecordName(const uint8_t* rec) {
    // A failed lookup can be passed straight in; it shows as an empty name.
    if (!rec) return "";
    const char* text = reinterpret_cast<const char*>(rec + kNameText);
    return std::string(text, strnlen(text, kNameChars));
}

// Ends a dialog with an answer: `result` goes to gDialogueResult and `code` to the runner. It
// returns true so that OnCommand can return the call itself, true being what closes the dialog.
bool EndWith(int32_t result, int32_t code, int32_t* endCode) {
    gDialogueResult = result;
    *endCode = code;
    return true;
}

// ---- flags ----------------------------------------------------------------------------------------------

struct T_FLAGBOX {
    // Byte offset in the object record of the 32-bit word that holds the flag.
    int32_t word;  // OBJ_FLAGS_A or OBJ_FLAGS_B
    uint32_t bit;
    int32_t id;
    bool inverted;  // checked when the bit is clear
};
// One row per check box, used for both loading and storing, so the two directions cannot drift
// apart. Inverted rows are for bits that mean "off": with the IDC_FLAG_VISIBLE bit clear, the test
// gives false != true and the box is checked. A new flag needs a row here and a control in
// kFlagsTemplate.
constexpr T_FLAGBOX kFlagBoxes[] = {
    {OBJ_FLAGS_A, 0x80000000u, IDC_FLAG_CHILDREN_PRESORTED, false},
    {OBJ_FLAGS_A, 0x40000000u, IDC_FLAG_ENTERABLE, false},
    {OBJ_FLAGS_A, 0x20000000u, IDC_FLAG_MOVABLE, false},
    {OBJ_FLAGS_A, 0x10000000u, IDC_FLAG_REPLACEMENT, false},
    {OBJ_FLAGS_A, 0x08000000u, IDC_FLAG_INITIAL_SHAPE_COLOURS, false},
    {OBJ_FLAGS_A, 0x04000000u, IDC_FLAG_REJECT_CHILDREN, true},
    {OBJ_FLAGS_A, 0x01000000u, IDC_FLAG_ROTATED_COLLISIONS, false},
    {OBJ_FLAGS_A, 0x00800000u, IDC_FLAG_ROTATED_SORTING, false},
    {OBJ_FLAGS_A, 0x00400000u, IDC_FLAG_CHECKSUM, true},
    {OBJ_FLAGS_A, 0x00200000u, IDC_FLAG_ADOPT_CHILDREN, true},
    {OBJ_FLAGS_B, 0x80000000u, IDC_FLAG_VISIBLE, true},
    {OBJ_FLAGS_B, 0x40000000u, IDC_FLAG_INITIAL_VISIBLE, true},
    {OBJ_FLAGS_B, 0x20000000u, IDC_FLAG_KILLED, false},
    {OBJ_FLAGS_B, 0x10000000u, IDC_FLAG_MOVEMENT, true},
    {OBJ_FLAGS_B, 0x08000000u, IDC_FLAG_ANIMATE, false},
    {OBJ_FLAGS_B, 0x04000000u, IDC_FLAG_INITIAL_ANIMATE, false},
    {OBJ_FLAGS_B, 0x01000000u, IDC_FLAG_COUPLED, false},
    {OBJ_FLAGS_B, 0x00800000u, IDC_FLAG_INITIAL_COUPLED, false},
    {OBJ_FLAGS_B, 0x00400000u, IDC_FLAG_KPL, true},
    {OBJ_FLAGS_B, 0x00200000u, IDC_FLAG_ANGULAR_VELOCITIES, true},
    {OBJ_FLAGS_B, 0x00040000u, IDC_FLAG_DEBUG, false},
    {OBJ_FLAGS_B, 0x00020000u, IDC_FLAG_INITIAL_DEBUG, false},
    {OBJ_FLAGS_B, 0x00004000u, IDC_FLAG_TANGIBLE, false},
    {OBJ_FLAGS_B, 0x00002000u, IDC_FLAG_INITIAL_TANGIBLE, false},
    {OBJ_FLAGS_B, 0x00001000u, IDC_FLAG_PUSH, true},
    {OBJ_FLAGS_B, 0x00000800u, IDC_FLAG_INITIAL_PUSH, true},
};

// Edits single bits of the two flag words. Nothing reaches the record until OK, so Cancel needs no
// undo.
class FlagsDialog : public BridgeDialog {
public:
    const char* ClassName() const override { return "CEditWFlagsDlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    void OnInit(DialogControls& c) override {
        const uint8_t* b = Data();
        if (!b) return;
        // Comparing with `inverted` flips the bit's sense for inverted rows and leaves it alone
        // for the others.
        for (const T_FLAGBOX& f : kFlagBoxes) c.SetCheck(f.id, ((LoadU32(b, size_t(f.word)) & f.bit) != 0) != f.inverted);
    }
    bool OnCommand(DialogControls& c, int32_t id, int32_t* endCode) override {
        // Cancel sets just the end code; gDialogueResult keeps the value it had.
        if (id == IDCANCEL) {
            *endCode = IDCANCEL;
            return true;
        }
        if (id != IDOK) return false;
        if (uint8_t* b = Data())
            for (const T_FLAGBOX& f : kFlagBoxes) {
                // The word is loaded again for each row because many rows share one word, and each
                // must build on the bit stored before it. Bits without a row in the table keep
                // their value.
                const uint32_t w = LoadU32(b, size_t(f.word));
                // The same flip as in OnInit, reversed: a checked inverted box gives true != true,
                // so its bit is cleared.
                StoreU32(b, size_t(f.word), c.Checked(f.id) != f.inverted ? w | f.bit : w & ~f.bit);
            }
        return EndWith(int32_t(RESULT_OK), IDOK, endCode);
    }
};

// ---- standard attributes -------------------------------------------------------------------------------

constexpr int32_t kStdPosition[3] = {IDC_STD_POSITION_X, IDC_STD_POSITION_Y, IDC_STD_POSITION_Z};
constexpr int32_t kStdSize[3] = {IDC_STD_SIZE_X, IDC_STD_SIZE_Y, IDC_STD_SIZE_Z};

// Edits an object's position and size and takes a rescale percentage with its options. Shape and
// layer are shown as names only; their Select buttons end the dialog with a pick result, leaving
// the choice itself to the caller.
class StandardAttributesDialog : public BridgeDialog {
public:
    const char* ClassName() const override { return "CEditWStdAttInvDlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    void OnInit(DialogControls& c) override {
        const uint8_t* b = Data();
        if (!b) return;
        const int16_t layer = LoadI16(b, OBJ_LAYER);
        std::string layerName;
        // Finds the layer's name by a linear search of the layer record's entries. A missing
        // record or an unmatched number leaves the name empty.
        if (const uint8_t* rec = FindLayerRecord())
            for (int32_t i = 0; i < gLayerCount; ++i) {
                const uint8_t* e = rec + LAYERREC_ENTRIES + i * kLayerEntry;
                // Both sides are compared as unsigned 16-bit numbers. Without the cast a negative
                // layer such as -1 would never equal the 65535 loaded from the entry.
                if (LoadU16(e, LAYER_NUMBER) != uint16_t(layer)) continue;
                const char* t = reinterpret_cast<const char*>(e + LAYER_NAME);
                // Bounded by the field's size, as a name that fills the field has no terminator.
                layerName.assign(t, strnlen(t, kLayerNameSize));
                break;
            }
        c.SetText(IDC_STD_LAYER, layerName);
        const int16_t shape = LoadI16(b, OBJ_SHAPE);
        // A negative shape number means there is no shape to look up, and the field stays blank.
        c.SetText(IDC_STD_SHAPE, shape >= 0 ? RecordName(FindShapeRecord(uint32_t(shape), kShapeNameKind)) : "");
        for (int i = 0; i < 3; ++i) {
            c.SetText(kStdPosition[i], Decimal(LoadI32(b, size_t(OBJ_POSITION + 4 * i))));
            c.SetText(kStdSize[i], Decimal(LoadI32(b, size_t(OBJ_SIZE + 4 * i))));
        }
        // The percentage and the children box open with fixed presets rather than values from the
        // record, so pressing OK at once asks for 100 percent with children affected.
        c.SetText(IDC_STD_RESCALE, Decimal(kPercentPreset));
        c.SetCheck(IDC_STD_AFFECT_CHILDREN, true);
    }
    bool OnCommand(DialogControls& c, int32_t id, int32_t* endCode) override {
        uint8_t* b = Data();
        switch (id) {
            case IDCANCEL: *endCode = IDCANCEL; return true;
            // The pick buttons leave without reading the edit fields, so numbers typed so far are
            // not stored in the record.
            case IDC_STD_SELECT_SHAPE: return EndWith(ATTRRESULT_PICK_SHAPE, int32_t(ATTRRESULT_PICK_SHAPE), endCode);
            case IDC_STD_SELECT_LAYER: return EndWith(ATTRRESULT_PICK_LAYER, int32_t(ATTRRESULT_PICK_LAYER), endCode);
            case IDC_STD_INITIAL:
                // Copies the object's initial position into the edit fields only. The record takes
                // it over on OK, and an object without that attribute leaves the fields as they
                // are.
                if (b)
                    if (const uint8_t* r = GetObjectAttr(uint32_t(LoadI16(b, OBJ_NUMBER)), ATTR_INITIAL_POSITION))
                        for (int i = 0; i < 3; ++i) c.SetText(kStdPosition[i], Decimal(LoadI32(r, size_t(XYZ_FIELDS + 4 * i))));
                return false;
            case IDOK: break;
            default: return false;
        }
        if (!b) return false;
        for (int i = 0; i < 3; ++i) {
            // ReadDecimal cannot fail, so an empty or non-numeric field is stored as 0 and no
            // message appears.
            StoreI32(b, size_t(OBJ_POSITION + 4 * i), ReadDecimal(c.Text(kStdPosition[i])));
            StoreI32(b, size_t(OBJ_SIZE + 4 * i), ReadDecimal(c.Text(kStdSize[i])));
        }
        const std::string rescale = c.Text(IDC_STD_RESCALE);
        const int32_t percent = ReadDecimal(rescale);
        // A nonzero answer means the value was refused; the focus goes back to the field and the
        // dialog stays open.
        if (CheckNumberRange(kRescaleMin, kRescaleMax, percent, kRescaleField) != 0) {
            c.SetFocus(IDC_STD_RESCALE);
            return false;
        }
        // The range check above caps the value at 9999, so the cast to 16 bits loses nothing.
        StoreI16(b, ATTRDLG_PERCENT, int16_t(percent));
        const int16_t options = LoadI16(b, ATTRDLG_OPTIONS);
        // The stored option has the opposite sense to the box: ticked clears
        // kAttrOptionChildrenStay and unticked sets it. The other option bits are carried over.
        StoreI16(b, ATTRDLG_OPTIONS, c.Checked(IDC_STD_AFFECT_CHILDREN) ? int16_t(options & ~kAttrOptionChildrenStay)
                                                                          : int16_t(options | kAttrOptionChildrenStay));
        // The framework's own check of the percentage field: an integer in 16 bits.
        int32_t exact = 0;
        std::string message;
        // Parses the text itself, not the number already read from it: ReadDecimal stops quietly
        // at the first character that is not a digit, so "50x" has passed the range check as 50.
        // `exact` is needed only as an output; the value stored is `percent`.
        if (!ParseIntegerField(rescale, kShortMin, kShortMax, &exact, &message)) {
            AlertBox(message.c_str(), ALERT_INFO, ALERT_BUTTONS_OK);
            c.SetFocus(IDC_STD_RESCALE);
            return false;
        }
        return EndWith(int32_t(RESULT_OK), IDOK, endCode);
    }
};

// ---- initial position and size ------------------------------------------------------------------------

class XyzDialog : public BridgeDialog {
public:
    // Keeps a reference, not a copy, so the id array must outlive the dialog. The arrays used are
    // constants at namespace scope.
    XyzDialog(const int32_t (&ids)[3]) : ids_(ids) {}
    // Loads the three values into the edits; without a record the fields stay empty. Fill and Take
    // use the same offsets and must change together.
    void Fill(DialogControls& c) const {
        if (const uint8_t* b = Data())
            for (int i = 0; i < 3; ++i) c.SetText(ids_[i], Decimal(LoadI32(b, size_t(XYZ_FIELDS + 4 * i))));
    }
    // Stores the three fields through ReadDecimal, so it has no failure to report and OK can close
    // the dialog right after it.
    void Take(DialogControls& c) const {
        if (uint8_t* b = Data())
            for (int i = 0; i < 3; ++i) StoreI32(b, size_t(XYZ_FIELDS + 4 * i), ReadDecimal(c.Text(ids_[i])));
    }

private:
    const int32_t (&ids_)[3];
};

constexpr int32_t kInitialPositionIds[3] = {IDC_IPOS_X, IDC_IPOS_Y, IDC_IPOS_Z};
constexpr int32_t kInitialSizeIds[3] = {IDC_ISIZE_X, IDC_ISIZE_Y, IDC_ISIZE_Z};

// Shows the initial position and can ask for the object's current one instead. That request closes
// the dialog, so the window's place is remembered and used again at the next opening.
class InitialPositionDialog : public XyzDialog {
public:
    InitialPositionDialog() : XyzDialog(kInitialPositionIds) {}
    const char* ClassName() const override { return "CEditWInitPosDlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    void OnInit(DialogControls& c) override {
        // A remembered position places the window.
        if (gPersistentDialogX != kPositionUnset || gPersistentDialogY != kPositionUnset) {
            // Moves the window without resizing it: a window from 100 to 256 with a remembered X
            // of 50 ends up from 50 to 206.
            const T_RECT32 r = c.WindowRect();
            c.SetWindowRect({gPersistentDialogX, gPersistentDialogY, gPersistentDialogX + r.right - r.left,
                             gPersistentDialogY + r.bottom - r.top});
        }
        Fill(c);
    }
    bool OnCommand(DialogControls& c, int32_t id, int32_t* endCode) override {
        switch (id) {
            case IDCANCEL: *endCode = IDCANCEL; return true;
            case IDC_IPOS_CURRENT: {
                // The place must be taken while the window still exists. The typed numbers are not
                // stored, since this button asks for them to be replaced by the object's own.
                const T_RECT32 r = c.WindowRect();
                RememberPosition(r.left, r.top);
                return EndWith(int32_t(ATTRRESULT_FROM_OBJECT), int32_t(ATTRRESULT_FROM_OBJECT), endCode);
            }
            case IDC_IPOS_DELETE: return RunSharedButton(T_SHAREDBUTTON::AttributeDelete, c, true, endCode);
            case IDOK:
                // OK finishes the editing, so the remembered place is dropped and the next opening
                // is not moved to it.
                ResetPersistentPosition();
                Take(c);
                return EndWith(int32_t(RESULT_OK), IDOK, endCode);
            default: return false;
        }
    }
};

// The same three fields for the initial size, without a remembered window place. Buttons other
// than OK go through the shared button code.
class InitialSizeDialog : public XyzDialog {
public:
    InitialSizeDialog() : XyzDialog(kInitialSizeIds) {}
    const char* ClassName() const override { return "CEditWInitSizeDlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    void OnInit(DialogControls& c) override { Fill(c); }
    bool OnCommand(DialogControls& c, int32_t id, int32_t* endCode) override {
        switch (id) {
            case IDCANCEL: return RunSharedButton(T_SHAREDBUTTON::ModalCancel, c, true, endCode);
            case IDC_ISIZE_CURRENT: return RunSharedButton(T_SHAREDBUTTON::TakeFromObject, c, true, endCode);
            case IDC_ISIZE_DELETE: return RunSharedButton(T_SHAREDBUTTON::AttributeDelete, c, true, endCode);
            case IDOK:
                Take(c);
                return EndWith(int32_t(RESULT_OK), IDOK, endCode);
            default: return false;
        }
    }
};

// ---- angles ---------------------------------------------------------------------------------------------

// Reads the angle fields in order, storing each good one; at the first bad
// one the focus goes there and false comes back.
bool TakeAngles(DialogControls& c, const int32_t* ids, const int32_t* offsets, int n) {
    // The record may be null; the fields are still checked then, but nothing is stored.
    uint8_t* b = Data();
    for (int i = 0; i < n; ++i) {
        uint16_t v = 0;
        if (!ReadAngleField(c.Text(ids[i]), &v)) {
            c.SetFocus(ids[i]);
            return false;
        }
        if (b) StoreU16(b, size_t(offsets[i]), v);
    }
    return true;
}

// The id and offset arrays run in parallel: entries 0 to 2 are the current angles and 3 to 5 the
// initial ones. RotationsTemplate relies on this split when it passes kRotAngleIds + 3 as the
// initial column.
constexpr int32_t kRotAngleIds[6] = {IDC_ROT_X, IDC_ROT_Y, IDC_ROT_Z, IDC_ROT_INITIAL_X, IDC_ROT_INITIAL_Y, IDC_ROT_INITIAL_Z};
constexpr int32_t kAngleOffsets[6] = {ANG_CURRENT, ANG_CURRENT + 2, ANG_CURRENT + 4, ANG_INITIAL, ANG_INITIAL + 2, ANG_INITIAL + 4};
constexpr int32_t kRotCentreIds[3] = {IDC_ROT_CENTRE_X, IDC_ROT_CENTRE_Y, IDC_ROT_CENTRE_Z};
constexpr int32_t kAngIds[6] = {IDC_ANG_X, IDC_ANG_Y, IDC_ANG_Z, IDC_ANG_INITIAL_X, IDC_ANG_INITIAL_Y, IDC_ANG_INITIAL_Z};

// Edits six angles and the centre of rotation. Both OK and Re-Center must get through TakeAll,
// which checks the fields in order and puts the focus on the first bad one.
class RotationsDialog : public BridgeDialog {
public:
    const char* ClassName() const override { return "CEditWRot"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::PersistentDialog; }
    void OnInit(DialogControls& c) override {
        const uint8_t* b = Data();
        if (!b) return;
        for (int i = 0; i < 6; ++i) c.SetText(kRotAngleIds[i], FormatAngle16(LoadU16(b, size_t(kAngleOffsets[i])), false));
        for (int i = 0; i < 3; ++i) c.SetText(kRotCentreIds[i], Decimal(LoadI32(b, size_t(ROT_PIVOT + 4 * i))));
    }
    bool OnCommand(DialogControls& c, int32_t id, int32_t* endCode) override {
        switch (id) {
            case IDCANCEL: *endCode = IDCANCEL; return true;
            case IDC_ROT_DELETE: return RunSharedButton(T_SHAREDBUTTON::EntryDelete, c, true, endCode);
            case IDC_ROT_RECENTRE:
                // The typed values are stored before the dialog closes for the new centre, so
                // angles edited so far are not lost. A bad field keeps it open.
                if (!TakeAll(c)) return false;
                {
                    const T_RECT32 r = c.WindowRect();
                    RememberPosition(r.left, r.top);
                }
                return EndWith(int32_t(ATTRRESULT_FROM_OBJECT), int32_t(ATTRRESULT_FROM_OBJECT), endCode);
            // TakeAll runs before the shared code, being its argument, and its outcome tells that
            // code whether the fields were good.
            case IDOK: return RunSharedButton(T_SHAREDBUTTON::EntryOK, c, TakeAll(c), endCode);
            default: return false;
        }
    }

private:
    // Reads the angles first and then the centre, stopping at the first bad field. Good fields
    // before it are already in the record by then, so false does not mean the record is unchanged.
    static bool TakeAll(DialogControls& c) {
        if (!TakeAngles(c, kRotAngleIds, kAngleOffsets, 6)) return false;
        uint8_t* b = Data();
        for (int i = 0; i < 3; ++i) {
            int32_t v = 0;
            // Unlike ReadDecimal, this refuses a field that holds no number, so an emptied centre
            // field is not taken as 0.
            if (!ReadIntField(c.Text(kRotCentreIds[i]), &v)) {
                c.SetFocus(kRotCentreIds[i]);
                return false;
            }
            if (b) StoreI32(b, size_t(ROT_PIVOT + 4 * i), v);
        }
        return true;
    }
};

// Edits six 16-bit values at the same offsets as the angles in RotationsDialog, but has no centre.
// A negative entry is stored as its positive equivalent: -90 becomes 270 degrees, or 49152.
class AngularVelocityDialog : public BridgeDialog {
public:
    const char* ClassName() const override { return "CEditWAngDlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    void OnInit(DialogControls& c) override {
        if (const uint8_t* b = Data())
            for (int i = 0; i < 6; ++i) c.SetText(kAngIds[i], FormatAngle16(LoadU16(b, size_t(kAngleOffsets[i])), true));
    }
    bool OnCommand(DialogControls& c, int32_t id, int32_t* endCode) override {
        switch (id) {
            case IDCANCEL: *endCode = IDCANCEL; return true;
            case IDC_ANG_DELETE: return RunSharedButton(T_SHAREDBUTTON::AttributeDelete, c, true, endCode);
            case IDOK: return RunSharedButton(T_SHAREDBUTTON::ValidatedOK, c, TakeAngles(c, kAngIds, kAngleOffsets, 6), endCode);
            default: return false;
        }
    }
};

// ---- sorting cuboid -------------------------------------------------------------------------------------

constexpr int32_t kSorIds[6] = {IDC_SOR_X, IDC_SOR_Y, IDC_SOR_Z, IDC_SOR_SIZE_X, IDC_SOR_SIZE_Y, IDC_SOR_SIZE_Z};

// Edits six consecutive 32-bit values from SORTBOX_OFFSET: the position at +0, +4 and +8, then the
// size at +12, +16 and +20. The order of kSorIds must match.
class SortingCuboidDialog : public BridgeDialog {
public:
    const char* ClassName() const override { return "CEditWSorDlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    void OnInit(DialogControls& c) override {
        if (const uint8_t* b = Data())
            for (int i = 0; i < 6; ++i) c.SetText(kSorIds[i], Decimal(LoadI32(b, size_t(SORTBOX_OFFSET + 4 * i))));
    }
    bool OnCommand(DialogControls& c, int32_t id, int32_t* endCode) override {
        switch (id) {
            case IDCANCEL: *endCode = IDCANCEL; return true;
            case IDC_SOR_FULL_SIZE: return RunSharedButton(T_SHAREDBUTTON::TakeFromObject, c, true, endCode);
            case IDC_SOR_DELETE: return RunSharedButton(T_SHAREDBUTTON::AttributeDelete, c, true, endCode);
            case IDOK:
                if (uint8_t* b = Data())
                    for (int i = 0; i < 6; ++i) StoreI32(b, size_t(SORTBOX_OFFSET + 4 * i), ReadDecimal(c.Text(kSorIds[i])));
                return EndWith(int32_t(RESULT_OK), IDOK, endCode);
            default: return false;
        }
    }
};

// ---- attachments ----------------------------------------------------------------------------------------

constexpr int32_t kAttachPreviousItem = 5, kAttachNextItem = 6;
constexpr const char* kAttachDialogue = "EDIT_W_ATT";

// Shows one attachment entry at a time. Moving, inserting and deleting close the dialog with a
// result that tells the caller what to do, so the window's place is remembered for the next
// opening; choosing an object keeps it open.
class AttachmentsDialog : public BridgeDialog {
public:
    const char* ClassName() const override { return "CEditAttachDlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::PersistentDialog; }
    void OnInit(DialogControls& c) override {
        const uint8_t* b = Data();
        if (!b) return;
        // Loaded as signed and cast to unsigned, so numbers above 32767 do not show as negative.
        const int32_t number = uint16_t(LoadI16(b, ATTRDLG_ENTRY_NUMBER));
        // The number of entries comes from ATTRDLG_PERCENT, the same field in which
        // StandardAttributesDialog stores its percentage.
        const int32_t count = uint16_t(LoadI16(b, ATTRDLG_PERCENT));
        if (FindDialogueByName(kAttachDialogue)) {
            ApplyItemDisabledFlags(kAttachDialogue, c, kAttachPreviousItem, kAttachNextItem, IDC_ATT_PREVIOUS, IDC_ATT_NEXT);
        } else {
            // Without the engine's dialogue the buttons follow the entry number.
            c.Enable(IDC_ATT_PREVIOUS, number > 1);
            // For entry 1 of 3 this enables Next while Previous is off; for 3 of 3 it is the
            // reverse, and for 1 of 1 both are off.
            c.Enable(IDC_ATT_NEXT, number < count);
        }
        c.SetText(IDC_ATT_NUMBER, std::to_string(number));
        c.SetText(IDC_ATT_COUNT, std::to_string(count));
        c.SetText(IDC_ATT_FACET, std::to_string(uint16_t(LoadI16(b, ATT_FACET))));
        ShowObject(c);
    }
    bool OnCommand(DialogControls& c, int32_t id, int32_t* endCode) override {
        switch (id) {
            case IDCANCEL: *endCode = IDCANCEL; return true;
            case IDC_ATT_SELECT: {
                // The facet is stored before the chooser opens, so what was typed is in the record
                // whatever the chooser returns.
                TakeFacet(c);
                uint8_t* b = Data();
                int16_t chosen = -1;
                {
                    // The chooser is a dialogue of its own. This scope object covers the three
                    // dialogue data pointers for the length of the inner block only, so it is gone
                    // before ShowObject reads the record again.
                    DialogueDataScope keep(gDialogueData, gDialogueDataBefore, gDialogueDataAfter);
                    chosen = ChooseObjectByName(b ? LoadI16(b, ATT_OBJECT) : int16_t(-1), 1);
                }
                Remember(c);
                // A negative answer means nothing was chosen and keeps the present object. `b` was
                // fetched before the chooser ran, so the number goes into this dialog's record.
                if (chosen >= 0 && b) StoreI16(b, ATT_OBJECT, chosen);
                ShowObject(c);
                // The dialog stays open, so this is no final answer; a button that ends it through
                // EndWith sets the result anew.
                gDialogueResult = int32_t(RESULT_CANCEL);
                return false;
            }
            case IDC_ATT_PREVIOUS:
            case IDC_ATT_NEXT:
                TakeFacet(c);
                Remember(c);
                return EndWith(int32_t(id == IDC_ATT_NEXT ? ATTRRESULT_NEXT : ATTRRESULT_PREVIOUS),
                               int32_t(id == IDC_ATT_NEXT ? ATTRRESULT_NEXT : ATTRRESULT_PREVIOUS), endCode);
            case IDC_ATT_INSERT:
                TakeFacet(c);
                Remember(c);
                // False means that no place was chosen, and this dialog stays open. Otherwise
                // InsertItemDialog has left the chosen place in gDialogueResult, which then serves
                // as this dialog's end code too.
                if (!RunInsertItem()) return false;
                *endCode = gDialogueResult;
                return true;
            case IDC_ATT_DELETE:
                // The facet is not read here, as the entry it belongs to is about to go.
                Remember(c);
                return EndWith(int32_t(ATTRRESULT_DELETE), int32_t(ATTRRESULT_DELETE), endCode);
            case IDOK:
                TakeFacet(c);
                // OK is the last step of the editing, so the next opening starts without a
                // remembered place.
                ResetPersistentPosition();
                return EndWith(int32_t(RESULT_OK), IDOK, endCode);
            default: return false;
        }
    }

private:
    static void Remember(DialogControls& c) {
        const T_RECT32 r = c.WindowRect();
        RememberPosition(r.left, r.top);
    }
    static void TakeFacet(DialogControls& c) {
        // Only the low 16 bits are kept: 65535 is stored as -1 and shown again as 65535 by the
        // unsigned cast in OnInit, while 70000 would become 4464.
        if (uint8_t* b = Data()) StoreI16(b, ATT_FACET, int16_t(ReadDecimal(c.Text(IDC_ATT_FACET))));
        ShowObject(c);
    }
    // Refreshes the object's name from the record. No record, a negative number, a failed lookup
    // and an empty name all show as "-1".
    static void ShowObject(DialogControls& c) {
        const uint8_t* b = Data();
        const int16_t n = b ? LoadI16(b, ATT_OBJECT) : int16_t(-1);
        const std::string name = n >= 0 ? RecordName(FindObjectRecord(uint32_t(n), 0)) : "";
        c.SetText(IDC_ATT_OBJECT, name.empty() ? "-1" : name);
    }
};

// ---- insert item ----------------------------------------------------------------------------------------

class InsertItemDialog : public DialogModel {
public:
    const char* ClassName() const override { return "CInsertItem"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    void OnInit(DialogControls&) override {}
    bool OnCommand(DialogControls&, int32_t id, int32_t* endCode) override {
        // Maps each button to the result it stands for. The end code is the button's own id, so
        // RunInsertItem can tell a choice from a cancel, while the result tells the caller where
        // to insert.
        static constexpr struct {
            int32_t id;
            uint32_t result;
        } kButtons[] = {{IDC_INSERT_BEFORE, ATTRRESULT_INSERT_BEFORE},
                        {IDC_INSERT_AFTER, ATTRRESULT_INSERT_AFTER},
                        {IDC_INSERT_FIRST, ATTRRESULT_INSERT_FIRST},
                        {IDC_INSERT_LAST, ATTRRESULT_INSERT_LAST}};
        for (const auto& b : kButtons)
            if (b.id == id) return EndWith(int32_t(b.result), id, endCode);
        // Ids that are neither in the table nor Cancel are left unhandled.
        if (id != IDCANCEL) return false;
        return EndWith(int32_t(RESULT_CANCEL), IDCANCEL, endCode);
    }
};

// Factory for the registrations at the end. One instance is made per dialog class, so the name
// passed in is not needed.
template <class D>
std::unique_ptr<BridgeDialog> Make(const char*) {
    return std::make_unique<D>();
}

}  // namespace

// ---- templates --------------------------------------------------------------------------------------------

namespace {
// Each column of check boxes starts 3 units inside its group box, whose left edges are at 4, 94
// and 174.
constexpr int16_t kCol1 = 7, kCol2 = 97, kCol3 = 177;
// Rows are 12 units apart, starting at 18 below the group's caption. Row 9, the last in use, is at
// 18 + 108 = 126 and ends at 136, inside the boxes that end at 144.
T_DLGCONTROL Check(int32_t id, const char* caption, int16_t x, int16_t row) { return {K::CheckBox, id, caption, x, int16_t(18 + 12 * row), 80, 10}; }
}  // namespace

// The Initial column skips rows 1, 2, 5 and 6 so that each of its boxes stands level with the
// Current box of the same caption. Controls with id -1 are never addressed by the dialogs.
const T_DLGTEMPLATE kFlagsTemplate = {
    IDD_FLAGS, "Flags", 312, 172, 8, "Sans Serif",
    {
        {K::GroupBox, -1, "Object", 4, 4, 88, 140},
        Check(IDC_FLAG_CHILDREN_PRESORTED, "Children &Presorted", kCol1, 0),
        Check(IDC_FLAG_ENTERABLE, "E&nterable", kCol1, 1),
        Check(IDC_FLAG_MOVABLE, "&Movable", kCol1, 2),
        Check(IDC_FLAG_REPLACEMENT, "R&eplacement", kCol1, 3),
        Check(IDC_FLAG_INITIAL_SHAPE_COLOURS, "&Initial Shape Colors", kCol1, 4),
        Check(IDC_FLAG_REJECT_CHILDREN, "Re&ject Children", kCol1, 5),
        Check(IDC_FLAG_ROTATED_COLLISIONS, "R&otated Collisions", kCol1, 6),
        Check(IDC_FLAG_ROTATED_SORTING, "&Rotated Sorting", kCol1, 7),
        Check(IDC_FLAG_CHECKSUM, "&CheckSum", kCol1, 8),
        Check(IDC_FLAG_ADOPT_CHILDREN, "&Adopt Children", kCol1, 9),
        {K::GroupBox, -1, "Current", 94, 4, 84, 140},
        Check(IDC_FLAG_VISIBLE, "&Visible", kCol2, 0),
        Check(IDC_FLAG_KILLED, "&Killed", kCol2, 1),
        Check(IDC_FLAG_MOVEMENT, "&Movement", kCol2, 2),
        Check(IDC_FLAG_ANIMATE, "Anima&te", kCol2, 3),
        Check(IDC_FLAG_COUPLED, "Co&upled", kCol2, 4),
        Check(IDC_FLAG_KPL, "&KPL", kCol2, 5),
        Check(IDC_FLAG_ANGULAR_VELOCITIES, "Angu&lar Velocities", kCol2, 6),
        Check(IDC_FLAG_DEBUG, "&Debug", kCol2, 7),
        Check(IDC_FLAG_TANGIBLE, "Tan&gible", kCol2, 8),
        Check(IDC_FLAG_PUSH, "Pus&h", kCol2, 9),
        {K::GroupBox, -1, "Initial", 174, 4, 84, 140},
        Check(IDC_FLAG_INITIAL_VISIBLE, "&Visible", kCol3, 0),
        Check(IDC_FLAG_INITIAL_ANIMATE, "Anima&te", kCol3, 3),
        Check(IDC_FLAG_INITIAL_COUPLED, "Co&upled", kCol3, 4),
        Check(IDC_FLAG_INITIAL_DEBUG, "&Debug", kCol3, 7),
        Check(IDC_FLAG_INITIAL_TANGIBLE, "Tan&gible", kCol3, 8),
        Check(IDC_FLAG_INITIAL_PUSH, "Pus&h", kCol3, 9),
        {K::DefPushButton, IDOK, "OK", 262, 8, 46, 14},
        {K::PushButton, IDCANCEL, "Cancel", 262, 26, 46, 14},
    },
};

// Shape and layer are Static controls, so their names change only through the pick buttons. The
// size labels carry no "&" because the position labels already use X, Y and Z as access keys.
const T_DLGTEMPLATE kStandardAttributesTemplate = {
    IDD_STANDARD_ATTRIBUTES, "Standard Attributes", 250, 150, 8, "Sans Serif",
    {
        {K::Static, -1, "&Shape:", 7, 9, 30, 8},
        {K::Static, IDC_STD_SHAPE, "", 40, 9, 120, 8},
        {K::PushButton, IDC_STD_SELECT_SHAPE, "S&elect", 164, 6, 40, 14},
        {K::Static, -1, "&Layer:", 7, 27, 30, 8},
        {K::Static, IDC_STD_LAYER, "", 40, 27, 120, 8},
        {K::PushButton, IDC_STD_SELECT_LAYER, "Sele&ct", 164, 24, 40, 14},
        {K::GroupBox, -1, "Position", 4, 44, 96, 74},
        {K::Static, -1, "&X:", 10, 58, 12, 8},
        {K::Edit, IDC_STD_POSITION_X, "", 24, 56, 70, 12},
        {K::Static, -1, "&Y:", 10, 74, 12, 8},
        {K::Edit, IDC_STD_POSITION_Y, "", 24, 72, 70, 12},
        {K::Static, -1, "&Z:", 10, 90, 12, 8},
        {K::Edit, IDC_STD_POSITION_Z, "", 24, 88, 70, 12},
        {K::PushButton, IDC_STD_INITIAL, "&Initial", 24, 102, 40, 13},
        {K::GroupBox, -1, "Size", 104, 44, 96, 74},
        {K::Static, -1, "X:", 110, 58, 12, 8},
        {K::Edit, IDC_STD_SIZE_X, "", 124, 56, 70, 12},
        {K::Static, -1, "Y:", 110, 74, 12, 8},
        {K::Edit, IDC_STD_SIZE_Y, "", 124, 72, 70, 12},
        {K::Static, -1, "Z:", 110, 90, 12, 8},
        {K::Edit, IDC_STD_SIZE_Z, "", 124, 88, 70, 12},
        {K::Static, -1, "&Rescale %:", 7, 128, 40, 8},
        {K::Edit, IDC_STD_RESCALE, "", 50, 126, 40, 12},
        {K::CheckBox, IDC_STD_AFFECT_CHILDREN, "Affect C&hildren", 104, 127, 90, 10},
        {K::DefPushButton, IDOK, "OK", 204, 56, 42, 14},
        {K::PushButton, IDCANCEL, "Cancel", 204, 74, 42, 14},
    },
};

namespace {
// The part shared by the two position and size templates. `ids` must be the array that the dialog
// class uses, or Fill and Take would address controls that do not exist.
std::vector<T_DLGCONTROL> XyzControls(const int32_t (&ids)[3], const char* first) {
    return {
        {K::Static, -1, first, 7, 9, 12, 8},          {K::Edit, ids[0], "", 22, 7, 70, 12},
        {K::Static, -1, "&Y:", 7, 25, 12, 8},         {K::Edit, ids[1], "", 22, 23, 70, 12},
        {K::Static, -1, "&Z:", 7, 41, 12, 8},         {K::Edit, ids[2], "", 22, 39, 70, 12},
        {K::DefPushButton, IDOK, "OK", 100, 6, 50, 14}, {K::PushButton, IDCANCEL, "Cancel", 100, 23, 50, 14},
    };
}
// Adds the two buttons that differ between the dialogs to the common controls: the one that takes
// the object's current value, and Delete.
T_DLGTEMPLATE XyzTemplate(int32_t number, const char* caption, const int32_t (&ids)[3], int32_t current,
                          const char* currentCaption, int32_t del) {
    T_DLGTEMPLATE t{number, caption, 156, 60, 8, "Sans Serif", XyzControls(ids, "&X:")};
    t.controls.push_back({K::PushButton, current, currentCaption, 100, 40, 50, 14});
    t.controls.push_back({K::PushButton, del, "&Delete", 22, 56 - 2, 50, 14});
    // The Delete button ends at 54 + 14 = 68, below the height of 60 set at first, so the height
    // is raised to make room.
    t.height = 74;
    return t;
}
}  // namespace

// Built by a function call at program start from constant id arrays, so it does not depend on the
// start-up order of other source files for its ids.
const T_DLGTEMPLATE kInitialPositionTemplate =
    XyzTemplate(IDD_INITIAL_POSITION, "Initial Position", kInitialPositionIds, IDC_IPOS_CURRENT, "&Current Pos", IDC_IPOS_DELETE);
const T_DLGTEMPLATE kInitialSizeTemplate =
    XyzTemplate(IDD_INITIAL_SIZE, "Initial Size", kInitialSizeIds, IDC_ISIZE_CURRENT, "C&urrent Size", IDC_ISIZE_DELETE);

const T_DLGTEMPLATE kAttachmentsTemplate = {
    IDD_ATTACHMENTS, "Edit Attachments", 210, 92, 8, "Sans Serif",
    {
        {K::Static, -1, "Attachment", 7, 9, 40, 8},
        {K::Static, IDC_ATT_NUMBER, "", 50, 9, 24, 8},
        {K::Static, -1, "Of", 78, 9, 12, 8},
        {K::Static, IDC_ATT_COUNT, "", 92, 9, 24, 8},
        {K::Static, -1, "To &Facet:", 7, 27, 40, 8},
        {K::Edit, IDC_ATT_FACET, "", 50, 25, 40, 12},
        {K::Static, -1, "O&bject:", 7, 45, 40, 8},
        {K::Static, IDC_ATT_OBJECT, "", 50, 45, 90, 8},
        {K::PushButton, IDC_ATT_SELECT, "&Select", 100, 24, 44, 14},
        {K::PushButton, IDC_ATT_PREVIOUS, "&Previous", 7, 70, 44, 14},
        {K::PushButton, IDC_ATT_NEXT, "&Next", 55, 70, 44, 14},
        {K::PushButton, IDC_ATT_INSERT, "&Insert", 103, 70, 44, 14},
        {K::PushButton, IDC_ATT_DELETE, "&Delete", 151, 70, 44, 14},
        {K::DefPushButton, IDOK, "OK", 158, 6, 46, 14},
        {K::PushButton, IDCANCEL, "Cancel", 158, 24, 46, 14},
    },
};

namespace {
// Builds two group boxes side by side with X, Y and Z edits in each. Both pointers must lead to at
// least three ids.
std::vector<T_DLGCONTROL> AngleColumns(const int32_t* current, const int32_t* initial) {
    // The group boxes must stay first: SortingCuboidTemplate renames them as controls 0 and 1.
    std::vector<T_DLGCONTROL> v = {
        {K::GroupBox, -1, "Current", 4, 4, 80, 64},
        {K::GroupBox, -1, "Initial", 88, 4, 80, 64},
    };
    // Only the left column gets access keys, since the same letter in both would stand for two
    // fields.
    const char* const labels[2][3] = {{"&X:", "&Y:", "&Z:"}, {"X:", "Y:", "Z:"}};
    for (int i = 0; i < 3; ++i) {
        v.push_back({K::Static, -1, labels[0][i], 10, int16_t(18 + 16 * i), 12, 8});
        // Rows are 16 units apart: the edits lie at 16, 32 and 48, and the last ends at 60, inside
        // the box that ends at 68. Labels sit 2 units lower than their edits.
        v.push_back({K::Edit, current[i], "", 24, int16_t(16 + 16 * i), 54, 12});
        v.push_back({K::Static, -1, labels[1][i], 94, int16_t(18 + 16 * i), 12, 8});
        v.push_back({K::Edit, initial[i], "", 108, int16_t(16 + 16 * i), 54, 12});
    }
    return v;
}
T_DLGTEMPLATE RotationsTemplate() {
    T_DLGTEMPLATE t{IDD_ROTATIONS, "Rotations", 228, 96, 8, "Sans Serif", AngleColumns(kRotAngleIds, kRotAngleIds + 3)};
    t.controls.push_back({K::GroupBox, -1, "Center", 4, 70, 164, 22});
    const char* const labels[3] = {"X:", "Y:", "Z:"};
    // The centre fields lie in one row, 54 units apart. The third edit starts at 20 + 108 = 128
    // and ends at 168, just at the group box's right edge.
    for (int i = 0; i < 3; ++i) {
        t.controls.push_back({K::Static, -1, labels[i], int16_t(10 + 54 * i), 80, 10, 8});
        t.controls.push_back({K::Edit, kRotCentreIds[i], "", int16_t(20 + 54 * i), 78, 40, 12});
    }
    t.controls.push_back({K::DefPushButton, IDOK, "OK", 174, 6, 50, 14});
    t.controls.push_back({K::PushButton, IDCANCEL, "Cancel", 174, 23, 50, 14});
    t.controls.push_back({K::PushButton, IDC_ROT_RECENTRE, "&Re-Center", 174, 40, 50, 14});
    t.controls.push_back({K::PushButton, IDC_ROT_DELETE, "&Delete", 174, 57, 50, 14});
    return t;
}
T_DLGTEMPLATE AngularVelocityTemplate() {
    T_DLGTEMPLATE t{IDD_ANGULAR_VELOCITY, "Angular Velocity", 228, 74, 8, "Sans Serif", AngleColumns(kAngIds, kAngIds + 3)};
    t.controls.push_back({K::DefPushButton, IDOK, "OK", 174, 6, 50, 14});
    t.controls.push_back({K::PushButton, IDCANCEL, "Cancel", 174, 23, 50, 14});
    t.controls.push_back({K::PushButton, IDC_ANG_DELETE, "&Delete", 174, 40, 50, 14});
    return t;
}
// Reuses the two angle columns for whole numbers: the left one holds the position and the right
// one the size.
T_DLGTEMPLATE SortingCuboidTemplate() {
    T_DLGTEMPLATE t{IDD_SORTING_CUBOID, "Sorting Cuboid", 228, 74, 8, "Sans Serif",
                    AngleColumns(kSorIds, kSorIds + 3)};
    // Replaces the "Current" and "Initial" captions that AngleColumns gives its first two
    // controls.
    t.controls[0].caption = "Position";
    t.controls[1].caption = "Size";
    t.controls.push_back({K::DefPushButton, IDOK, "OK", 174, 6, 50, 14});
    t.controls.push_back({K::PushButton, IDCANCEL, "Cancel", 174, 23, 50, 14});
    t.controls.push_back({K::PushButton, IDC_SOR_FULL_SIZE, "&Full Size", 174, 40, 50, 14});
    t.controls.push_back({K::PushButton, IDC_SOR_DELETE, "&Delete", 174, 57, 50, 14});
    return t;
}
}  // namespace

const T_DLGTEMPLATE kRotationsTemplate = RotationsTemplate();
const T_DLGTEMPLATE kAngularVelocityTemplate = AngularVelocityTemplate();
const T_DLGTEMPLATE kSortingCuboidTemplate = SortingCuboidTemplate();

// Has no OK button: each of the four places is an answer in itself, and Close counts as Cancel.
const T_DLGTEMPLATE kInsertItemTemplate = {
    IDD_INSERT_ITEM, "Insert Item", 110, 66, 8, "Sans Serif",
    {
        {K::PushButton, IDC_INSERT_BEFORE, "&Before", 7, 7, 44, 14},
        {K::PushButton, IDC_INSERT_AFTER, "&After", 57, 7, 44, 14},
        {K::PushButton, IDC_INSERT_FIRST, "&First", 7, 27, 44, 14},
        {K::PushButton, IDC_INSERT_LAST, "&Last", 57, 27, 44, 14},
        {K::PushButton, IDCANCEL, "Close", 57, 47, 44, 14},
    },
};

// ---- numbers ----------------------------------------------------------------------------------------------

int32_t ReadDecimal(const std::string& text) {
    // Skips leading blanks, takes one optional sign, then reads digits up to the first other
    // character. " -12ab" gives -12, and "" or "abc" gives 0.
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    // Summed as unsigned so that too many digits wrap round instead of overflowing a signed
    // number, which would be undefined: "4294967297" gives 1.
    uint32_t v = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) v = v * 10 + uint32_t(text[i] - '0');
    // Negated while still unsigned, so that -2147483648 also comes out right.
    return int32_t(negative ? 0u - v : v);
}

// Turns degrees into a 16-bit angle. On false `*value` is untouched, and TakeAngles leaves that
// field's stored angle alone.
bool ReadAngleField(const std::string& text, uint16_t* value) {
    const std::string head = text.substr(0, kFieldChars);
    float x = 0;
    // scanf's %f also accepts words such as "inf" and "nan", hence the separate test for a finite
    // number. Text after the number is ignored.
    if (std::sscanf(head.c_str(), " %f", &x) != 1 || !std::isfinite(x)) return false;
    if (std::fabs(std::trunc(double(x))) > kLargestDegree) return false;
    double d = x;
    // Brings negative angles into the positive turn, so -90 continues as 270 and is stored as
    // 49152. The result can reach 65536 just below a full turn, as with 359.999, and the 16-bit
    // cast then wraps it to 0.
    if (d < 0) d += kDegrees;
    *value = uint16_t(uint32_t(std::trunc((d + kAngleRounding) * kFullTurn / kDegrees)));
    return true;
}

bool ReadIntField(const std::string& text, int32_t* value) {
    // At most eight characters count, sign and blanks included, so "123456789" is read as
    // 12345678. The largest value is thus 99999999, which fits in 32 bits.
    const std::string head = text.substr(0, kFieldChars);
    long v = 0;
    // False when no number starts the text; one followed by other characters, such as "12x", is
    // accepted as 12.
    if (std::sscanf(head.c_str(), " %ld", &v) != 1) return false;
    *value = int32_t(v);
    return true;
}

// Runs the Insert Item box on top of the current dialog. True means that a place was chosen and
// its result is in gDialogueResult; Cancel, a run that gives -1 and the absence of a runner all
// give false.
bool RunInsertItem() {
    DialogRunner* runner = CurrentDialogRunner();
    if (!runner) return false;
    InsertItemDialog dialog;
    const int32_t code = runner->RunModal(kInsertItemTemplate, dialog);
    return code != IDCANCEL && code != -1;
}

// Makes the dialogs known under their class names, so it must run before one of them is opened by
// name. Each name equals the ClassName() of the class it is registered with. InsertItemDialog is
// absent because RunInsertItem creates it itself.
void RegisterAttributeDialogs() {
    RegisterBridgeDialog({"CEditWFlagsDlg", &kFlagsTemplate, Make<FlagsDialog>, nullptr});
    RegisterBridgeDialog({"CEditWStdAttInvDlg", &kStandardAttributesTemplate, Make<StandardAttributesDialog>, nullptr});
    RegisterBridgeDialog({"CEditWInitPosDlg", &kInitialPositionTemplate, Make<InitialPositionDialog>, nullptr});
    RegisterBridgeDialog({"CEditWInitSizeDlg", &kInitialSizeTemplate, Make<InitialSizeDialog>, nullptr});
    RegisterBridgeDialog({"CEditAttachDlg", &kAttachmentsTemplate, Make<AttachmentsDialog>, nullptr});
    RegisterBridgeDialog({"CEditWRot", &kRotationsTemplate, Make<RotationsDialog>, nullptr});
    RegisterBridgeDialog({"CEditWAngDlg", &kAngularVelocityTemplate, Make<AngularVelocityDialog>, nullptr});
    RegisterBridgeDialog({"CEditWSorDlg", &kSortingCuboidTemplate, Make<SortingCuboidDialog>, nullptr});
}
