/*
 * Runs seven small shape editor dialogs from one table, kDialogs, and one class, ShapeValueDialog,
 * that acts on whichever row it was given. The bridge hands over a dialogue name, which is
 * resolved to a class name and then to a table row. The dialog copies its starting values from
 * gDialogueData when constructed, shows them in OnInit, takes the typed ones in OnCommand and
 * stores them in WriteBack. The launch function calls WriteBack only after an accepting end code,
 * so a cancelled dialog leaves the block as it was. Number fields are wholly table driven, while
 * lists, check boxes and radios are handled by tests on the dialog kind.
 */
#include "shell/core/shape_value_dialogs.h"

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/bytes.h"
#include "engine/dialogue/resources.h"
#include "engine/shell_services.h"
#include "shell/core/dialog_behaviour.h"
#include "shell/core/dialogue_bridge.h"
#include "shell/core/shell_state.h"
#include "shell/core/world_dialogs.h"

namespace {

constexpr int32_t kMessageInformation = 1;
constexpr int32_t kMessageOk = 1;
constexpr int32_t kNoLimitLow = INT32_MIN;
constexpr int32_t kNoLimitHigh = INT32_MAX;
constexpr int32_t kPositiveHigh = 2147483647;
// The row index is also the power of two shown: row 3 reads "/ 8" because 1 << 3 is 8. The texts
// must therefore stay in this order, as the index itself is what goes into the block.
constexpr int32_t kShiftEntries = 9;
constexpr const char* kShiftTexts[kShiftEntries] = {"/ 1", "/ 2", "/ 4", "/ 8", "/ 16", "/ 32", "/ 64", "/ 128", "/ 256"};

// A number field: its edit, where it lies in the block and how wide, its range.
enum class T_WIDTH : uint8_t { I32, I16, U8 };
// The offset counts bytes from the start of the block. The range must fit the width, because
// WriteField narrows the value with a plain cast.
struct T_NUMBERFIELD {
    int32_t id;
    int32_t offset;
    T_WIDTH width;
    int32_t min, max;
};
// A row of the attributes filter: its radios and the request bits they add.
struct T_ATTRIBROW {
    // "Leave" adds no bit, so it needs an id here but no mask.
    int32_t on, off, leave;
    int32_t byte;
    uint8_t onBit, offBit;
};
// Each row must stand in the same order as the names in AttribsTemplate, which pairs the two by
// index.
constexpr T_ATTRIBROW kAttribRows[] = {
    {IDC_ATTRIBS_ASSOC_ON, IDC_ATTRIBS_ASSOC_OFF, IDC_ATTRIBS_ASSOC_LEAVE, 0, 0x01, 0x02},
    {IDC_ATTRIBS_INSIDE_ON, IDC_ATTRIBS_INSIDE_OFF, IDC_ATTRIBS_INSIDE_LEAVE, 0, 0x04, 0x08},
    {IDC_ATTRIBS_HOLE_ON, IDC_ATTRIBS_HOLE_OFF, IDC_ATTRIBS_HOLE_LEAVE, 0, 0x10, 0x20},
    {IDC_ATTRIBS_BOTH_ON, IDC_ATTRIBS_BOTH_OFF, IDC_ATTRIBS_BOTH_LEAVE, 0, 0x40, 0x80},
    {IDC_ATTRIBS_MESH_ON, IDC_ATTRIBS_MESH_OFF, IDC_ATTRIBS_MESH_LEAVE, 1, 0x01, 0x02},
    {IDC_ATTRIBS_LIGHT_ON, IDC_ATTRIBS_LIGHT_OFF, IDC_ATTRIBS_LIGHT_LEAVE, 1, 0x04, 0x08},
};
// Must be greater than the largest byte index in kAttribRows, since that index is used on
// requests_ unchecked.
constexpr int32_t kAttribBytes = 2;

enum class T_SHAPEDIALOG : uint8_t { AniCon, Attribs, Cube, Geom, MeshPoint, MeshSize, Relative };

struct T_SHAPEVALUEDIALOG {
    T_SHAPEDIALOG which;
    const char* className;
    const T_DLGTEMPLATE* tmpl;
    std::vector<T_NUMBERFIELD> fields;
    // Has to reach past the last byte touched, including bytes that are handled outside the field
    // list, because LaunchShapeValue compares it with the room in the block.
    int32_t blockBytes;  // the bytes of the block the dialog reads and writes
};

using K = T_CONTROLKIND;
// The text is 8 high and the edit beside it 12, so starting 2 lower centres it on the edit.
T_DLGCONTROL Label(const char* text, int16_t x, int16_t y) { return {K::Static, -1, text, x, int16_t(y + 2), 60, 8}; }
T_DLGCONTROL Field(int32_t id, int16_t x, int16_t y) { return {K::Edit, id, "", x, y, 60, 12}; }
T_DLGCONTROL Ok(int16_t x) { return {K::DefPushButton, IDOK, "OK", x, 7, 50, 14}; }
T_DLGCONTROL Cancel(int16_t x) { return {K::PushButton, IDCANCEL, "Cancel", x, 24, 50, 14}; }

// Three number edits under their labels, with OK and Cancel beside them.
T_DLGTEMPLATE ThreeNumbers(int32_t number, const char* caption, const char* const labels[3], const int32_t ids[3]) {
    // Rows lie 17 apart, so the third edit ends at 41 + 12 = 53, inside the height of 62.
    return {number, caption, 196, 62, 8, "Sans Serif",
            {Label(labels[0], 7, 7), Field(ids[0], 70, 7), Label(labels[1], 7, 24), Field(ids[1], 70, 24),
             Label(labels[2], 7, 41), Field(ids[2], 70, 41), Ok(139), Cancel(139)}};
}

const char* const kRelLabels[3] = {"&X Position", "&Y Position", "&Z Position"};
const int32_t kRelIds[3] = {IDC_SHAPE_REL_X, IDC_SHAPE_REL_Y, IDC_SHAPE_REL_Z};
const T_DLGTEMPLATE kRelTemplate = ThreeNumbers(IDD_SHAPE_REL, "Relative Point Position", kRelLabels, kRelIds);
const char* const kMeshPointLabels[3] = {"&X Position", "&Height", "&Z Position"};
const int32_t kMeshPointIds[3] = {IDC_SHAPE_MESHPNT_X, IDC_SHAPE_MESHPNT_HEIGHT, IDC_SHAPE_MESHPNT_Z};
const T_DLGTEMPLATE kMeshPointTemplate = ThreeNumbers(IDD_SHAPE_MESHPNT, "Set Mesh Point", kMeshPointLabels, kMeshPointIds);

T_DLGTEMPLATE CubeTemplate() {
    // These arrays may be local: only the pointers to the string literals are passed on, and
    // literals last for the whole run.
    const char* const labels[3] = {"&X Size", "&Y Size", "&Z Size"};
    const int32_t ids[3] = {IDC_SHAPE_CUBE_X, IDC_SHAPE_CUBE_Y, IDC_SHAPE_CUBE_Z};
    T_DLGTEMPLATE t = ThreeNumbers(IDD_SHAPE_CUBE, "Shape Size", labels, ids);
    // The check box spans 60 to 70, which would not fit the common height of 62.
    t.height = 78;
    t.controls.push_back({K::CheckBox, IDC_SHAPE_CUBE_RESIZE_POINTS, "&Resize Points", 7, 60, 100, 10});
    return t;
}
const T_DLGTEMPLATE kCubeTemplate = CubeTemplate();

const T_DLGTEMPLATE kMeshSizeTemplate = {
    IDD_SHAPE_MESHSIZE, "Create Mesh", 196, 130, 8, "Sans Serif",
    {Label("X &Spacing", 7, 7), Field(IDC_SHAPE_MESH_X_SPACING, 70, 7), Label("Z S&pacing", 7, 24),
     Field(IDC_SHAPE_MESH_Z_SPACING, 70, 24), Label("&X Points", 7, 41), Field(IDC_SHAPE_MESH_X_POINTS, 70, 41),
     Label("&Z Points", 7, 58), Field(IDC_SHAPE_MESH_Z_POINTS, 70, 58), Label("X O&rigin", 7, 75),
     Field(IDC_SHAPE_MESH_X_ORIGIN, 70, 75), Label("&Y Origin", 7, 92), Field(IDC_SHAPE_MESH_Y_ORIGIN, 70, 92),
     Label("Z Ori&gin", 7, 109), Field(IDC_SHAPE_MESH_Z_ORIGIN, 70, 109), Ok(139), Cancel(139),
     {K::PushButton, IDC_SHAPE_FLAT, "&Flat", 139, 41, 50, 14}},
};

// The static text and the list box start empty; OnInit fills both from the table of shift texts.
const T_DLGTEMPLATE kGeomTemplate = {
    IDD_SHAPE_GEOM, "Geometric Point Position", 196, 112, 8, "Sans Serif",
    {Label("&Between Points", 7, 7), Field(IDC_SHAPE_GEOM_A, 70, 7), Label("and", 7, 24), Field(IDC_SHAPE_GEOM_B, 70, 24),
     Label("&Distance", 7, 41), Field(IDC_SHAPE_GEOM_DISTANCE, 70, 41),
     {K::Static, IDC_SHAPE_GEOM_SHIFT_TEXT, "", 134, 43, 30, 8}, {K::ListBox, IDC_SHAPE_GEOM_SHIFT, "", 70, 58, 60, 48},
     Ok(139), Cancel(139)},
};

const T_DLGTEMPLATE kAniConTemplate = {
    IDD_SHAPE_ANICON, "Animation Controller", 196, 44, 8, "Sans Serif",
    {{K::Static, -1, "&Animation Controller:", 7, 9, 76, 8}, {K::SpinEdit, IDC_SHAPE_ANICON_CHANNEL, "", 86, 7, 40, 12},
     Ok(139), Cancel(139)},
};

T_DLGTEMPLATE AttribsTemplate() {
    // The control list starts empty and is filled row by row from kAttribRows, then closed with
    // the two buttons.
    T_DLGTEMPLATE t{IDD_SHAPE_ATTRIBS, "Facet Attributes Filter", 250, 124, 8, "Sans Serif", {}};
    const char* const names[] = {"Associated", "Inside", "Hole", "Both Sides", "Mesh Group", "Light Same"};
    for (size_t i = 0; i < std::size(kAttribRows); ++i) {
        // The last row, i = 5, starts at 7 + 90 = 97 and ends at 107, within the height of 124.
        const int16_t y = int16_t(7 + 18 * i);
        t.controls.push_back({K::Static, -1, names[i], 7, int16_t(y + 1), 50, 8});
        t.controls.push_back({K::RadioButton, kAttribRows[i].on, "On", 60, y, 30, 10});
        t.controls.push_back({K::RadioButton, kAttribRows[i].off, "Off", 95, y, 30, 10});
        t.controls.push_back({K::RadioButton, kAttribRows[i].leave, "Leave", 130, y, 40, 10});
    }
    t.controls.push_back(Ok(193));
    t.controls.push_back(Cancel(193));
    return t;
}
const T_DLGTEMPLATE kAttribsTemplate = AttribsTemplate();

// The first entry doubles as the fallback in MakeShapeValue. In Geom, byte 4 has no field because
// it holds the list row, so the fields skip from offset 2 (two bytes wide) to offset 5, and the
// size is 6. MeshPoint's fields begin at byte 16, so the bytes before that are left alone. Attribs
// has no number fields at all, so code that uses fields[0] must allow for an empty list.
const T_SHAPEVALUEDIALOG kDialogs[] = {
    {T_SHAPEDIALOG::AniCon, "CEditSAniCon", &kAniConTemplate, {{IDC_SHAPE_ANICON_CHANNEL, 0, T_WIDTH::U8, 1, 8}}, 1},
    {T_SHAPEDIALOG::Attribs, "CEditSAttribs", &kAttribsTemplate, {}, kAttribBytes},
    {T_SHAPEDIALOG::Cube, "CEditSCube", &kCubeTemplate,
     {{IDC_SHAPE_CUBE_X, 0, T_WIDTH::I32, kNoLimitLow, kNoLimitHigh},
      {IDC_SHAPE_CUBE_Y, 4, T_WIDTH::I32, kNoLimitLow, kNoLimitHigh},
      {IDC_SHAPE_CUBE_Z, 8, T_WIDTH::I32, kNoLimitLow, kNoLimitHigh}},
     kCubeOptionByte + 1},
    {T_SHAPEDIALOG::Geom, "CEditSGeom", &kGeomTemplate,
     {{IDC_SHAPE_GEOM_A, 0, T_WIDTH::I16, 0, 32767},
      {IDC_SHAPE_GEOM_B, 2, T_WIDTH::I16, 0, 32767},
      {IDC_SHAPE_GEOM_DISTANCE, 5, T_WIDTH::U8, 1, 255}},
     6},
    {T_SHAPEDIALOG::MeshPoint, "CEditSMeshPnt", &kMeshPointTemplate,
     {{IDC_SHAPE_MESHPNT_X, 16, T_WIDTH::I32, 0, kPositiveHigh},
      {IDC_SHAPE_MESHPNT_HEIGHT, 20, T_WIDTH::I32, 0, kPositiveHigh},
      {IDC_SHAPE_MESHPNT_Z, 24, T_WIDTH::I32, 0, kPositiveHigh}},
     28},
    {T_SHAPEDIALOG::MeshSize, "CEditSMeshSize", &kMeshSizeTemplate,
     {{IDC_SHAPE_MESH_X_SPACING, 0, T_WIDTH::I32, 0, kPositiveHigh},
      {IDC_SHAPE_MESH_Z_SPACING, 4, T_WIDTH::I32, 0, kPositiveHigh},
      {IDC_SHAPE_MESH_X_POINTS, 8, T_WIDTH::I32, 0, 100},
      {IDC_SHAPE_MESH_Z_POINTS, 12, T_WIDTH::I32, 0, 100},
      {IDC_SHAPE_MESH_X_ORIGIN, 16, T_WIDTH::I32, 0, kPositiveHigh},
      {IDC_SHAPE_MESH_Y_ORIGIN, 20, T_WIDTH::I32, 0, kPositiveHigh},
      {IDC_SHAPE_MESH_Z_ORIGIN, 24, T_WIDTH::I32, 0, kPositiveHigh}},
     28},
    {T_SHAPEDIALOG::Relative, "CEditSRel", &kRelTemplate,
     {{IDC_SHAPE_REL_X, 0, T_WIDTH::I32, kNoLimitLow, kNoLimitHigh},
      {IDC_SHAPE_REL_Y, 4, T_WIDTH::I32, kNoLimitLow, kNoLimitHigh},
      {IDC_SHAPE_REL_Z, 8, T_WIDTH::I32, kNoLimitLow, kNoLimitHigh}},
     12},
};

int32_t ReadField(const uint8_t* block, const T_NUMBERFIELD& f) {
    switch (f.width) {
        case T_WIDTH::I32: return LoadI32(block, size_t(f.offset));
        case T_WIDTH::I16: return LoadI16(block, size_t(f.offset));
        default: return block[f.offset];
    }
}
// I16 and U8 drop the high bits of the value; the field ranges, at most 32767 and 255, keep that
// from losing anything.
void WriteField(uint8_t* block, const T_NUMBERFIELD& f, int32_t v) {
    switch (f.width) {
        case T_WIDTH::I32: StoreI32(block, size_t(f.offset), v); break;
        case T_WIDTH::I16: StoreI16(block, size_t(f.offset), int16_t(v)); break;
        default: block[f.offset] = uint8_t(v); break;
    }
}

// One run of a shape value dialog: the values it shows, copied from the
// block on opening and written back on OK (or Flat).
class ShapeValueDialog : public BridgeDialog {
public:
    // Fills values_ in the order of d_.fields, and the rest of the class relies on the two sharing
    // an index.
    explicit ShapeValueDialog(const T_SHAPEVALUEDIALOG& d) : d_(d) {
        const uint8_t* block = static_cast<const uint8_t*>(gDialogueData);
        // With no block the fields start at 0, so a dialog can still be built and shown.
        for (const T_NUMBERFIELD& f : d_.fields) values_.push_back(block ? ReadField(block, f) : 0);
        if (d_.which == T_SHAPEDIALOG::AniCon) values_[0] = 1;  // the channel starts at 1 whatever the block holds
        // The byte is capped at the last row because OnInit indexes kShiftTexts with it: a stored
        // 200 becomes 8, shown as "/ 256".
        if (d_.which == T_SHAPEDIALOG::Geom && block) shift_ = std::min<int32_t>(block[4], kShiftEntries - 1);
    }
    const char* ClassName() const override { return d_.className; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }

    void OnInit(DialogControls& c) override {
        // The channel's arrows step it within its range.
        if (d_.which == T_SHAPEDIALOG::AniCon) c.SetTrackRange(d_.fields[0].id, d_.fields[0].min, d_.fields[0].max);
        for (size_t i = 0; i < d_.fields.size(); ++i) c.SetText(d_.fields[i].id, std::to_string(values_[i]));
        switch (d_.which) {
            // The box starts checked whatever the option byte holds; that byte is written but not
            // read here.
            case T_SHAPEDIALOG::Cube: c.SetCheck(IDC_SHAPE_CUBE_RESIZE_POINTS, true); break;
            case T_SHAPEDIALOG::Attribs:
                // Starting on "Leave" means that pressing OK at once requests no change.
                for (const T_ATTRIBROW& r : kAttribRows) c.SetCheck(r.leave, true);
                break;
            case T_SHAPEDIALOG::Geom: {
                std::string rows;
                // The rows are joined by newlines with none in front of the first, giving "/ 1",
                // newline, "/ 2" and so on.
                for (int32_t i = 0; i < kShiftEntries; ++i) rows += std::string(i ? "\n" : "") + kShiftTexts[i];
                c.SetText(IDC_SHAPE_GEOM_SHIFT, rows);
                c.SetListRow(IDC_SHAPE_GEOM_SHIFT, shift_);
                c.SetText(IDC_SHAPE_GEOM_SHIFT_TEXT, kShiftTexts[shift_]);
                break;
            }
            default: break;
        }
        // The test guards fields[0] for the attributes filter, whose list is empty.
        if (!d_.fields.empty()) c.SetFocus(d_.fields[0].id);
    }

    // Returning true ends the dialog with *endCode; returning false keeps it open, both for
    // unrelated controls and for a field that fails its check.
    bool OnCommand(DialogControls& c, int32_t id, int32_t* endCode) override {
        if (id == IDCANCEL) {
            *endCode = IDCANCEL;
            return true;
        }
        // Flat is a second way to accept: it passes the same field checks as OK and differs only
        // in its end code.
        const bool flat = d_.which == T_SHAPEDIALOG::MeshSize && id == IDC_SHAPE_FLAT;
        if (id != IDOK && !flat) return false;
        // Every field is checked before any value is taken.
        std::vector<int32_t> typed(d_.fields.size());
        for (size_t i = 0; i < d_.fields.size(); ++i) {
            std::string message;
            // The first bad field stops the loop, so the user sees one message at a time with the
            // focus on the field concerned. Results go to a local list, which leaves values_
            // unchanged on failure.
            if (!ParseIntegerField(c.Text(d_.fields[i].id), d_.fields[i].min, d_.fields[i].max, &typed[i], &message)) {
                AlertBox(message.c_str(), kMessageInformation, kMessageOk);
                c.SetFocus(d_.fields[i].id);
                return false;
            }
        }
        values_ = typed;
        if (d_.which == T_SHAPEDIALOG::Cube) resizePoints_ = c.Checked(IDC_SHAPE_CUBE_RESIZE_POINTS);
        if (d_.which == T_SHAPEDIALOG::Geom) {
            const int32_t row = c.ListRow(IDC_SHAPE_GEOM_SHIFT);
            // A row outside the list, such as a negative one for no selection, keeps the earlier
            // shift.
            if (row >= 0 && row < kShiftEntries) shift_ = row;
        }
        if (d_.which == T_SHAPEDIALOG::Attribs) {
            // Collected from zero, so the bytes hold just the present radios. With Associated "On"
            // and Mesh Group "Off" and the rest on "Leave", they become 0x01 and 0x02.
            requests_[0] = requests_[1] = 0;
            for (const T_ATTRIBROW& r : kAttribRows) {
                if (c.Checked(r.on)) requests_[r.byte] |= r.onBit;
                if (c.Checked(r.off)) requests_[r.byte] |= r.offBit;
            }
        }
        *endCode = flat ? kMeshFlatEnd : IDOK;
        return true;
    }

    // The accepted values into the block.
    void WriteBack(uint8_t* block) const {
        for (size_t i = 0; i < d_.fields.size(); ++i) WriteField(block, d_.fields[i], values_[i]);
        // The sense is inverted: a checked box is stored as 0 and an unchecked one as 1.
        if (d_.which == T_SHAPEDIALOG::Cube) block[kCubeOptionByte] = resizePoints_ ? 0 : 1;
        if (d_.which == T_SHAPEDIALOG::Geom) block[4] = uint8_t(shift_);
        // The requests are merged with OR, so bits already set in the block stay set: 0x10 with a
        // request of 0x01 gives 0x11.
        if (d_.which == T_SHAPEDIALOG::Attribs)
            for (int32_t k = 0; k < kAttribBytes; ++k) block[k] |= requests_[k];
    }

private:
    // Held by reference, so the description must outlive the dialog; the rows of kDialogs do.
    const T_SHAPEVALUEDIALOG& d_;
    std::vector<int32_t> values_;
    int32_t shift_ = 0;
    // Matches the check box's state on opening.
    bool resizePoints_ = true;
    uint8_t requests_[kAttribBytes] = {};
};

// Returns null for a class outside this table; className itself must not be null, as strcmp reads
// it.
const T_SHAPEVALUEDIALOG* ByClass(const char* className) {
    for (const T_SHAPEVALUEDIALOG& d : kDialogs)
        if (std::strcmp(d.className, className) == 0) return &d;
    return nullptr;
}
// Null when the bridge has no such row, when the row names no dialog class, or when the class is
// not in kDialogs.
const T_SHAPEVALUEDIALOG* ByName(const char* name) {
    const T_BRIDGEROW* row = FindBridgeRow(name);
    return row && row->dialogClass ? ByClass(row->dialogClass) : nullptr;
}

std::unique_ptr<BridgeDialog> MakeShapeValue(const char* name) {
    const T_SHAPEVALUEDIALOG* d = ByName(name);
    // An unknown name gets the first dialog instead of a null pointer, so callers receive an
    // object either way.
    return std::make_unique<ShapeValueDialog>(d ? *d : kDialogs[0]);
}

void LaunchShapeValue(const char* name) {
    // Set before anything can fail, so every early return below reports a cancel.
    gDialogueResult = DLGRESULT_CANCEL;
    const T_SHAPEVALUEDIALOG* d = ByName(name);
    auto* block = static_cast<uint8_t*>(gDialogueData);
    DialogRunner* runner = CurrentDialogRunner();
    // A block too short for the dialog's values is not touched.
    if (!d || !block || DialDataRoom(block) < d->blockBytes || !runner) return;
    // Built after the size check, because the constructor already reads the block.
    ShapeValueDialog dialog(*d);
    const int32_t end = runner->RunModal(*d->tmpl, dialog);
    // Any other end code counts as a cancel, leaving both the block and the result set above
    // unchanged.
    if (end != IDOK && end != kMeshFlatEnd) return;
    dialog.WriteBack(block);
    // Flat stores the same values as OK; the separate result is how the engine can tell the two
    // apart.
    gDialogueResult = int32_t(end == kMeshFlatEnd ? kMeshFlatResult : RESULT_OK);
}

}  // namespace

// All rows share the same two functions, which find their dialog again from the name they are
// passed. Call this after static initialisation, since kDialogs holds vectors and is filled at run
// time.
void RegisterShapeValueDialogs() {
    for (const T_SHAPEVALUEDIALOG& d : kDialogs) RegisterBridgeDialog({d.className, d.tmpl, MakeShapeValue, LaunchShapeValue});
}
