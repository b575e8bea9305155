/*
 * Runs three modal dialogs of the shape editor, for extrusion settings, display options and a
 * facet texture, each over a binary block in gDialogueData. Launch checks the block, and the
 * CopyDialog base takes a private copy of it; OnInit fills the controls from that copy. On a
 * storing button OnCommand first reads and checks the fields, then writes the copy, and only then
 * does Launch copy it back to the block. A refused field therefore leaves both block and copy
 * untouched and the dialog open.
 */
#include "shell/core/shape_option_dialogs.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <iterator>
#include <string>
#include <vector>

#include "editors/shape/shape_extrude.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/dialogue/resources.h"
#include "engine/shape/shape_data.h"
#include "engine/shell_services.h"
#include "shell/core/dialog_behaviour.h"
#include "shell/core/kpl_windows.h"
#include "shell/core/shell_state.h"
#include "shell/core/world_dialogs.h"

namespace {

using K = T_CONTROLKIND;

constexpr double kDegreesPerTurn = 360.0;
// Turns degrees into stored angle units: 90 degrees are 16384.
constexpr double kAngleUnitsPerDegree = 182.04444444444445;  // 65536 / 360
constexpr double kFixedOne = 256.0;                           // 8.8 fixed point
// The angle field takes what an i32 holds once converted.
constexpr double kAngleDegreesMax = double(INT32_MAX) / kAngleUnitsPerDegree;
// The limits keep a value times 256 inside an int16: -128 gives -32768, and 127.89 gives 32739
// after truncation, below 32767.
constexpr double kScaleLow = -128.0, kFixedHigh = 127.89, kOffsetLow = 0.0;
constexpr int32_t kPixelSizeHigh = 4;
constexpr int32_t kImageNameChars = 32;

// A label is 8 units high and a field 12, so moving the label down by 2 centres it beside a field
// given the same y. The cast is needed because y + 2 is an int, which braces would not narrow.
T_DLGCONTROL Label(int32_t id, const char* text, int16_t x, int16_t y, int16_t w = 50) {
    return {K::Static, id, text, x, int16_t(y + 2), w, 8};
}
T_DLGCONTROL Field(int32_t id, int16_t x, int16_t y, int16_t w = 50) { return {K::Edit, id, "", x, y, w, 12}; }

// ---- templates ---------------------------------------------------------------------------------------

const T_DLGTEMPLATE kExtrude = {
    IDD_SHAPE_EXTRUDE,
    "Extrude and Spin",
    300,
    196,
    8,
    "Sans Serif",
    {
        {K::GroupBox, -1, "Rotation", 7, 7, 140, 96},
        Label(-1, "&Rotate by", 14, 20),
        Field(IDC_EXTRUDE_ANGLE, 84, 20, 56),
        {K::RadioButton, IDC_EXTRUDE_AXIS_X, "&X Axis", 14, 38, 40, 10},
        {K::RadioButton, IDC_EXTRUDE_AXIS_Y, "&Y Axis", 56, 38, 40, 10},
        {K::RadioButton, IDC_EXTRUDE_AXIS_Z, "&Z Axis", 98, 38, 40, 10},
        Label(IDC_EXTRUDE_CENTRE_1_LABEL, "X Center", 14, 56),
        Field(IDC_EXTRUDE_CENTRE_1, 84, 56, 56),
        Label(IDC_EXTRUDE_CENTRE_2_LABEL, "Y Center", 14, 74),
        Field(IDC_EXTRUDE_CENTRE_2, 84, 74, 56),
        {K::GroupBox, -1, "Translation", 153, 7, 140, 64},
        Label(-1, "X Translation", 160, 20, 66),
        Field(IDC_EXTRUDE_MOVE_X, 230, 20, 56),
        Label(-1, "Y Translation", 160, 36, 66),
        Field(IDC_EXTRUDE_MOVE_Y, 230, 36, 56),
        Label(-1, "Z Translation", 160, 52, 66),
        Field(IDC_EXTRUDE_MOVE_Z, 230, 52, 56),
        {K::GroupBox, -1, "Scaling", 7, 108, 140, 82},
        Label(-1, "Scale by", 14, 120),
        Field(IDC_EXTRUDE_SCALE, 84, 120, 56),
        Label(-1, "X Center", 14, 136),
        Field(IDC_EXTRUDE_SCALE_X, 84, 136, 56),
        Label(-1, "Y Center", 14, 152),
        Field(IDC_EXTRUDE_SCALE_Y, 84, 152, 56),
        Label(-1, "Z Center", 14, 168),
        Field(IDC_EXTRUDE_SCALE_Z, 84, 168, 56),
        Label(-1, "St&eps", 160, 80),
        Field(IDC_EXTRUDE_STEPS, 230, 80, 56),
        {K::CheckBox, IDC_EXTRUDE_CLOSE_ENDS, "Close &Ends", 160, 98, 80, 10},
        {K::GroupBox, -1, "Facets", 153, 112, 140, 26},
        {K::RadioButton, IDC_EXTRUDE_NONE, "&None", 160, 124, 40, 10},
        {K::RadioButton, IDC_EXTRUDE_TRIANGLES, "&Triangles", 200, 124, 46, 10},
        {K::RadioButton, IDC_EXTRUDE_SQUARES, "S&quares", 248, 124, 42, 10},
        {K::DefPushButton, IDOK, "OK", 180, 172, 50, 14},
        {K::PushButton, IDCANCEL, "Cancel", 240, 172, 50, 14},
    },
};

// The geometric list is empty here; OptionsDialog::OnInit gives it its rows.
const T_DLGTEMPLATE kOptions = {
    IDD_SHAPE_OPTIONS,
    "Options",
    290,
    170,
    8,
    "Sans Serif",
    {
        {K::GroupBox, -1, "Display", 7, 7, 130, 100},
        {K::CheckBox, IDC_SOPT_POINTS, "&Points", 14, 19, 110, 10},
        {K::CheckBox, IDC_SOPT_LINES, "Construction &Lines", 14, 31, 110, 10},
        {K::CheckBox, IDC_SOPT_POINT_NUMBERS, "Point &Numbers", 14, 43, 110, 10},
        {K::CheckBox, IDC_SOPT_CUBE_EDGES, "Bounding Cube &Edges", 14, 55, 110, 10},
        {K::CheckBox, IDC_SOPT_CUBE_POINTS, "&Bounding Cube Points", 14, 67, 110, 10},
        {K::CheckBox, IDC_SOPT_ALL_LINES, "&All Construction Lines", 14, 79, 110, 10},
        {K::CheckBox, IDC_SOPT_FACET_NUMBERS, "&Facet Numbers", 14, 91, 110, 10},
        {K::GroupBox, -1, "Point Markers", 7, 112, 130, 40},
        {K::RadioButton, IDC_SOPT_MARKER_X, "x", 14, 124, 30, 10},
        {K::RadioButton, IDC_SOPT_MARKER_DOT, ".", 48, 124, 30, 10},
        {K::RadioButton, IDC_SOPT_MARKER_PLUS, "+", 82, 124, 30, 10},
        {K::CheckBox, IDC_SOPT_LARGE_MARKERS, "Large mar&kers", 14, 137, 110, 10},
        {K::CheckBox, IDC_SOPT_IMPORT_CHILDREN, "I&mport Children", 143, 10, 110, 10},
        {K::CheckBox, IDC_SOPT_LIGHTING, "Lig&hting", 143, 23, 110, 10},
        {K::GroupBox, -1, "New Facets", 143, 37, 140, 50},
        {K::RadioButton, IDC_SOPT_NEXT_COLOUR, "Ne&xt Color", 150, 49, 100, 10},
        {K::RadioButton, IDC_SOPT_ALTERNATE, "Al&ternate", 150, 61, 100, 10},
        {K::RadioButton, IDC_SOPT_LIGHT_FACET, "L&ight Facet", 150, 73, 100, 10},
        {K::GroupBox, -1, "Movement Steps", 143, 92, 140, 56},
        Label(-1, "&Geometric Points", 150, 104, 66),
        {K::ListBox, IDC_SOPT_GEOMETRIC, "", 220, 104, 56, 26},
        Label(-1, "&Relative Points", 150, 132, 66),
        Field(IDC_SOPT_RELATIVE, 220, 132, 56),
        {K::DefPushButton, IDOK, "OK", 173, 152, 50, 14},
        {K::PushButton, IDCANCEL, "Cancel", 233, 152, 50, 14},
    },
};

// The image field is for display: TextureDialog disables it and does not read it back. Choose and
// Delete end the dialog with their own codes and leave the work to the caller.
const T_DLGTEMPLATE kTexture = {
    IDD_SHAPE_TEXTURE,
    "Texture",
    220,
    124,
    8,
    "Sans Serif",
    {
        Label(-1, "&Image", 7, 7),
        Field(IDC_STXR_IMAGE, 60, 7, 90),
        Label(-1, "&X Scale", 7, 25),
        Field(IDC_STXR_SCALE_X, 60, 25),
        Label(-1, "&Y Scale", 7, 41),
        Field(IDC_STXR_SCALE_Y, 60, 41),
        Label(-1, "X O&ffset", 7, 57),
        Field(IDC_STXR_OFFSET_X, 60, 57),
        Label(-1, "Y Off&set", 7, 73),
        Field(IDC_STXR_OFFSET_Y, 60, 73),
        Label(-1, "&Pixel Size", 7, 89),
        Field(IDC_STXR_PIXEL_SIZE, 60, 89),
        {K::DefPushButton, IDOK, "OK", 163, 7, 50, 14},
        {K::PushButton, IDCANCEL, "Cancel", 163, 24, 50, 14},
        {K::PushButton, IDC_STXR_CHOOSE, "&Choose", 163, 48, 50, 14},
        {K::PushButton, IDC_STXR_DELETE, "&Delete", 163, 65, 50, 14},
    },
};

// ---- shared ------------------------------------------------------------------------------------------

std::string TwoPlaces(double v) {
    char text[64];
    // snprintf cuts text that does not fit, so the buffer cannot overflow.
    std::snprintf(text, sizeof text, "%.2f", v);
    return text;
}

// The field's whole number in [min, max], or the framework's message, the
// focus on the field and false.
bool ReadInteger(DialogControls& c, int32_t id, int32_t min, int32_t max, int32_t* value) {
    std::string message;
    if (ParseIntegerField(c.Text(id), min, max, value, &message)) return true;
    AlertBox(message.c_str(), ALERT_INFO, ALERT_BUTTONS_OK);
    c.SetFocus(id);
    return false;
}
// The same for a real number. Callers use the value only after true, and stop at the first false
// so that one message appears for each press.
bool ReadReal(DialogControls& c, int32_t id, double min, double max, double* value) {
    std::string message;
    if (ParseRealField(c.Text(id), min, max, value, &message)) return true;
    AlertBox(message.c_str(), ALERT_INFO, ALERT_BUTTONS_OK);
    c.SetFocus(id);
    return false;
}

// The dialog's block, or null when there is none or it has less room than the dialog needs.
uint8_t* Block(int32_t bytes) {
    auto* block = static_cast<uint8_t*>(gDialogueData);
    return block && DialDataRoom(block) >= bytes ? block : nullptr;
}

// A dialog that works on a copy of its block: OK (and the dialog's other
// storing buttons) fill the copy; the launcher writes it back.
class CopyDialog : public BridgeDialog {
public:
    // The copy has the full size in either case, so the handlers can load and store at their
    // offsets without further checks. The zero filling serves an object built while no fitting
    // block is set, which Make allows; Launch refuses that case beforehand.
    explicit CopyDialog(int32_t bytes) : bytes_(bytes) {
        if (const uint8_t* block = Block(bytes)) copy_.assign(block, block + bytes);
        else copy_.assign(size_t(bytes), 0);
    }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    // The target needs room for the whole copy, which Launch has checked through Block.
    void WriteBack(uint8_t* block) const { std::memcpy(block, copy_.data(), size_t(bytes_)); }

protected:
    uint8_t* Copy() { return copy_.data(); }
    const uint8_t* Copy() const { return copy_.data(); }

private:
    int32_t bytes_;
    std::vector<uint8_t> copy_;
};

// ---- Extrude and Spin ----------------------------------------------------------------------------------

constexpr int32_t kAxisRadios[3] = {IDC_EXTRUDE_AXIS_X, IDC_EXTRUDE_AXIS_Y, IDC_EXTRUDE_AXIS_Z};
// The captions of the two centres across each axis.
constexpr const char* kCentreCaptions[3][2] = {{"Y Center", "Z Center"}, {"X Center", "Z Center"}, {"X Center", "Y Center"}};
// Ties an edit field to the int32 at an offset of the settings and to the range accepted on OK.
struct T_INTFIELD {
    int32_t id, offset, min, max;
};
// One table drives both directions, so a field added here is shown, checked and stored. The three
// scale centres are consecutive int32 values, hence the steps of 4 bytes. At least one step is
// demanded, while a scale of 0 is accepted.
constexpr T_INTFIELD kExtrudeIntegers[] = {
    {IDC_EXTRUDE_CENTRE_1, EXTRUDE_CENTRE_1, INT32_MIN, INT32_MAX},
    {IDC_EXTRUDE_CENTRE_2, EXTRUDE_CENTRE_2, INT32_MIN, INT32_MAX},
    {IDC_EXTRUDE_MOVE_X, EXTRUDE_MOVE_X, INT32_MIN, INT32_MAX},
    {IDC_EXTRUDE_MOVE_Y, EXTRUDE_MOVE_Y, INT32_MIN, INT32_MAX},
    {IDC_EXTRUDE_MOVE_Z, EXTRUDE_MOVE_Z, INT32_MIN, INT32_MAX},
    {IDC_EXTRUDE_SCALE, EXTRUDE_SCALE, 0, kExtrudeMaxScale},
    {IDC_EXTRUDE_SCALE_X, EXTRUDE_SCALE_CENTRE, INT32_MIN, INT32_MAX},
    {IDC_EXTRUDE_SCALE_Y, EXTRUDE_SCALE_CENTRE + 4, INT32_MIN, INT32_MAX},
    {IDC_EXTRUDE_SCALE_Z, EXTRUDE_SCALE_CENTRE + 8, INT32_MIN, INT32_MAX},
    {IDC_EXTRUDE_STEPS, EXTRUDE_STEPS, 1, kExtrudeMaxSteps},
};

// Edits the extrusion settings. The angle is handled apart from the integer table because it is
// shown in degrees and stored in angle units.
class ExtrudeDialog : public CopyDialog {
public:
    ExtrudeDialog() : CopyDialog(kExtrudeSettingsSize) {}
    const char* ClassName() const override { return "CEditSExtrude"; }
    void OnInit(DialogControls& c) override {
        const uint8_t* s = Copy();
        c.SetText(IDC_EXTRUDE_ANGLE, TwoPlaces(LoadI32(s, EXTRUDE_ANGLE) * kDegreesPerTurn / kExtrudeFullTurn));
        for (const T_INTFIELD& f : kExtrudeIntegers) c.SetText(f.id, std::to_string(LoadI32(s, size_t(f.offset))));
        const int32_t axis = LoadI32(s, EXTRUDE_AXIS);
        // An axis outside 0 to 2 would index past the tables; it checks no radio button and keeps
        // the template's captions.
        if (axis >= 0 && axis < 3) {
            c.SetCheck(kAxisRadios[axis], true);
            Relabel(c, axis);
        }
        const int32_t flags = LoadI32(s, EXTRUDE_FLAGS);
        // The stored bit says open and the box says closed, so the sense is turned here and again
        // on OK.
        c.SetCheck(IDC_EXTRUDE_CLOSE_ENDS, (flags & EXTRUDEFLAG_OPEN) == 0);
        const int32_t mode = flags & EXTRUDEFLAG_FACET_MASK;
        if (mode == EXTRUDEFLAG_NO_FACETS) c.SetCheck(IDC_EXTRUDE_NONE, true);
        else if (mode == EXTRUDEFLAG_SQUARES) c.SetCheck(IDC_EXTRUDE_SQUARES, true);
        else if (mode == EXTRUDEFLAG_TRIANGLES) c.SetCheck(IDC_EXTRUDE_TRIANGLES, true);
        c.SetFocus(IDC_EXTRUDE_ANGLE);
    }
    bool OnCommand(DialogControls& c, int32_t id, int32_t* endCode) override {
        // A click on an axis changes the two captions at once but not the copy; the axis is stored
        // on OK, so Cancel has nothing to undo.
        for (int32_t axis = 0; axis < 3; ++axis)
            if (id == kAxisRadios[axis]) {
                Relabel(c, axis);
                return false;
            }
        if (id == IDCANCEL) {
            *endCode = IDCANCEL;
            return true;
        }
        if (id != IDOK) return false;
        // Every field is checked before anything is taken.
        double degrees = 0;
        if (!ReadReal(c, IDC_EXTRUDE_ANGLE, -kAngleDegreesMax, kAngleDegreesMax, &degrees)) return false;
        // Held aside until the last field has passed, so a bad step count cannot leave the earlier
        // fields half stored.
        int32_t values[std::size(kExtrudeIntegers)];
        for (size_t i = 0; i < std::size(kExtrudeIntegers); ++i) {
            const T_INTFIELD& f = kExtrudeIntegers[i];
            if (!ReadInteger(c, f.id, f.min, f.max, &values[i])) return false;
        }
        uint8_t* s = Copy();
        // Truncated towards zero: 0.5 degrees is 91.02 units and becomes 91, and -0.5 becomes -91.
        // The range checked above keeps the result inside an int32.
        StoreI32(s, EXTRUDE_ANGLE, int32_t(std::trunc(degrees * kAngleUnitsPerDegree)));
        for (size_t i = 0; i < std::size(kExtrudeIntegers); ++i) StoreI32(s, size_t(kExtrudeIntegers[i].offset), values[i]);
        // With no radio button checked the stored axis stays as it was.
        for (int32_t axis = 0; axis < 3; ++axis)
            if (c.Checked(kAxisRadios[axis])) StoreI32(s, EXTRUDE_AXIS, axis);
        // Just the bits this dialog owns are cleared; other flags pass through unchanged.
        int32_t flags = LoadI32(s, EXTRUDE_FLAGS) & ~(EXTRUDEFLAG_OPEN | EXTRUDEFLAG_FACET_MASK);
        if (!c.Checked(IDC_EXTRUDE_CLOSE_ENDS)) flags |= EXTRUDEFLAG_OPEN;
        // Triangles sets nothing: its choice leaves the facet bits cleared above.
        if (c.Checked(IDC_EXTRUDE_NONE)) flags |= EXTRUDEFLAG_NO_FACETS;
        else if (c.Checked(IDC_EXTRUDE_SQUARES)) flags |= EXTRUDEFLAG_SQUARES;
        StoreI32(s, EXTRUDE_FLAGS, flags);
        *endCode = IDOK;
        return true;
    }

private:
    // The two centre fields serve different axes in turn: turning about X asks for the Y and Z
    // centres. The numbers in the fields stay when the captions change. The axis must be 0 to 2.
    static void Relabel(DialogControls& c, int32_t axis) {
        c.SetText(IDC_EXTRUDE_CENTRE_1_LABEL, kCentreCaptions[axis][0]);
        c.SetText(IDC_EXTRUDE_CENTRE_2_LABEL, kCentreCaptions[axis][1]);
    }
};

// ---- Options ---------------------------------------------------------------------------------------------

// The view checks of byte 0, bit k for entry k.
constexpr int32_t kViewChecks[7] = {IDC_SOPT_POINTS,      IDC_SOPT_LINES,     IDC_SOPT_POINT_NUMBERS, IDC_SOPT_CUBE_EDGES,
                                    IDC_SOPT_CUBE_POINTS, IDC_SOPT_ALL_LINES, IDC_SOPT_FACET_NUMBERS};
// The position in each of these two tables is the value stored in the options word, so the order
// must not change.
constexpr int32_t kMarkerRadios[3] = {IDC_SOPT_MARKER_X, IDC_SOPT_MARKER_DOT, IDC_SOPT_MARKER_PLUS};
constexpr int32_t kNextColourRadios[3] = {IDC_SOPT_NEXT_COLOUR, IDC_SOPT_ALTERNATE, IDC_SOPT_LIGHT_FACET};
constexpr int32_t kMarkerShift = 8, kNextColourShift = 17;
// Row n stands for the exponent kGeometricStepLow + n, and the divisor doubles from row to row.
// The number of rows has to match the range up to kGeometricStepHigh.
constexpr const char* kGeometricRows = "/ 8\n/ 16\n/ 32\n/ 64\n/ 128\n/ 256";

// Edits an options word whose bits are spread over check boxes and radio groups, and two int16
// movement steps. OnInit unpacks the word and OnCommand packs it again with the same tables and
// shifts.
class OptionsDialog : public CopyDialog {
public:
    OptionsDialog() : CopyDialog(kShapeOptionsBlockSize) {}
    const char* ClassName() const override { return "CEditSOpts"; }
    void OnInit(DialogControls& c) override {
        const uint32_t w = LoadU32(Copy(), SOPTBLOCK_OPTIONS);
        // A word with low bits 0x05 checks entries 0 and 2, Points and Point Numbers.
        for (size_t k = 0; k < std::size(kViewChecks); ++k) c.SetCheck(kViewChecks[k], (w >> k) & 1);
        // The field is shifted down to a table index; a value of 3 or more checks none of the
        // radio buttons.
        const uint32_t marker = (w & SOPT_MARKER) >> kMarkerShift;
        if (marker < 3) c.SetCheck(kMarkerRadios[marker], true);
        c.SetCheck(IDC_SOPT_LARGE_MARKERS, (w & SOPT_LARGE_MARKERS) != 0);
        // The bit means no children, so the box shows its opposite.
        c.SetCheck(IDC_SOPT_IMPORT_CHILDREN, (w & SOPT_NO_CHILDREN) == 0);
        const uint32_t next = (w & SOPT_NEXT_COLOUR) >> kNextColourShift;
        if (next < 3) c.SetCheck(kNextColourRadios[next], true);
        c.SetCheck(IDC_SOPT_LIGHTING, (w & SOPT_LIGHTING) != 0);
        c.SetText(IDC_SOPT_GEOMETRIC, kGeometricRows);
        const int32_t exponent = LoadI16(Copy(), SOPTBLOCK_GEOMETRIC_STEP);
        // An exponent outside the list selects no row, and OK then keeps it unless the user picks
        // one.
        if (exponent >= kGeometricStepLow && exponent <= kGeometricStepHigh)
            c.SetListRow(IDC_SOPT_GEOMETRIC, exponent - kGeometricStepLow);
        c.SetText(IDC_SOPT_RELATIVE, std::to_string(LoadI16(Copy(), SOPTBLOCK_RELATIVE_STEP)));
    }
    bool OnCommand(DialogControls& c, int32_t id, int32_t* endCode) override {
        if (id == IDCANCEL) {
            *endCode = IDCANCEL;
            return true;
        }
        if (id != IDOK) return false;
        int32_t relative = 0;
        // This is the one typed field, so it is checked before the copy is changed.
        if (!ReadInteger(c, IDC_SOPT_RELATIVE, kRelativeStepLow, kRelativeStepHigh, &relative)) return false;
        uint8_t* b = Copy();
        // The mask has to cover each bit set below, or clearing a check box would leave its old
        // bit standing. Bits outside it survive.
        uint32_t w = LoadU32(b, SOPTBLOCK_OPTIONS) & ~SOPT_REWRITTEN;
        for (size_t k = 0; k < std::size(kViewChecks); ++k)
            if (c.Checked(kViewChecks[k])) w |= 1u << k;
        // Choice 2 adds 0x200 for the marker and 0x40000 for the new facet colour; choice 0 adds
        // nothing, as the bits are clear already.
        for (uint32_t m = 0; m < 3; ++m) {
            if (c.Checked(kMarkerRadios[m])) w |= m << kMarkerShift;
            if (c.Checked(kNextColourRadios[m])) w |= m << kNextColourShift;
        }
        if (c.Checked(IDC_SOPT_LARGE_MARKERS)) w |= SOPT_LARGE_MARKERS;
        if (!c.Checked(IDC_SOPT_IMPORT_CHILDREN)) w |= SOPT_NO_CHILDREN;
        if (c.Checked(IDC_SOPT_LIGHTING)) w |= SOPT_LIGHTING;
        StoreU32(b, SOPTBLOCK_OPTIONS, w);
        const int32_t row = c.ListRow(IDC_SOPT_GEOMETRIC);
        // Without a selected row the stored exponent is left alone.
        if (row >= 0 && row <= kGeometricStepHigh - kGeometricStepLow)
            StoreI16(b, SOPTBLOCK_GEOMETRIC_STEP, int16_t(kGeometricStepLow + row));
        StoreI16(b, SOPTBLOCK_RELATIVE_STEP, int16_t(relative));
        *endCode = IDOK;
        return true;
    }
};

// ---- Texture ---------------------------------------------------------------------------------------------

struct T_FIXEDFIELD {
    int32_t id, offset;
    double min, max;
};
constexpr T_FIXEDFIELD kTextureFields[] = {
    {IDC_STXR_SCALE_X, T_SHAPETEXTURE::kScaleX, kScaleLow, kFixedHigh},
    {IDC_STXR_SCALE_Y, T_SHAPETEXTURE::kScaleY, kScaleLow, kFixedHigh},
    {IDC_STXR_OFFSET_X, T_SHAPETEXTURE::kOffsetX, kOffsetLow, kFixedHigh},
    {IDC_STXR_OFFSET_Y, T_SHAPETEXTURE::kOffsetY, kOffsetLow, kFixedHigh},
};

// The image's name the block refers to: at most 32 characters, and only
// what lies inside the engine's memory.
std::string ImageName(const uint8_t* block) {
    // The block holds the name as a 32-bit engine address, which PtrOf turns into a pointer; a
    // null pointer gives an empty name.
    const auto* text = static_cast<const char*>(PtrOf(LoadU32(block, STXRBLOCK_NAME)));
    if (!text) return {};
    // A name need not be NUL-terminated: the scan stops after 32 characters, or sooner where the
    // arena ends, so with 10 bytes left at most 10 are read.
    const size_t reach = std::min<size_t>(ArenaBytesFrom(text), kImageNameChars);
    return std::string(text, strnlen(text, reach));
}

// Edits scale and offset as 8.8 fixed-point numbers shown with two decimals, together with the
// pixel size. The image reference in the copy is not changed here.
class TextureDialog : public CopyDialog {
public:
    TextureDialog() : CopyDialog(kShapeTextureBlockSize) {}
    const char* ClassName() const override { return "CEditSTxr"; }
    void OnInit(DialogControls& c) override {
        c.SetText(IDC_STXR_IMAGE, ImageName(Copy()));
        c.Enable(IDC_STXR_IMAGE, false);
        for (const T_FIXEDFIELD& f : kTextureFields)
            c.SetText(f.id, TwoPlaces(LoadI16(Copy(), size_t(f.offset)) / kFixedOne));
        c.SetText(IDC_STXR_PIXEL_SIZE, std::to_string(LoadI16(Copy(), T_SHAPETEXTURE::kPixelSize)));
        c.SetFocus(IDC_STXR_SCALE_X);
    }
    bool OnCommand(DialogControls& c, int32_t id, int32_t* endCode) override {
        if (id == IDCANCEL) {
            *endCode = IDCANCEL;
            return true;
        }
        int32_t end = 0;
        // Choose and Delete share the path of OK, so a field out of range holds them back too, and
        // the values typed so far are stored before the caller acts on the code.
        switch (id) {
            case IDOK: end = IDOK; break;
            case IDC_STXR_CHOOSE: end = int32_t(kTextureChooseResult); break;
            case IDC_STXR_DELETE: end = int32_t(kTextureDeleteResult); break;
            default: return false;
        }
        double values[std::size(kTextureFields)];
        for (size_t i = 0; i < std::size(kTextureFields); ++i) {
            const T_FIXEDFIELD& f = kTextureFields[i];
            if (!ReadReal(c, f.id, f.min, f.max, &values[i])) return false;
        }
        int32_t pixelSize = 0;
        // The last check; nothing has been written to the copy up to here.
        if (!ReadInteger(c, IDC_STXR_PIXEL_SIZE, 0, kPixelSizeHigh, &pixelSize)) return false;
        uint8_t* b = Copy();
        // Scaled and truncated towards zero: 1.5 becomes 384, -0.75 becomes -192, and 0.01 is 2.56
        // and becomes 2.
        for (size_t i = 0; i < std::size(kTextureFields); ++i)
            StoreI16(b, size_t(kTextureFields[i].offset), int16_t(std::trunc(values[i] * kFixedOne)));
        StoreI16(b, T_SHAPETEXTURE::kPixelSize, int16_t(pixelSize));
        *endCode = end;
        return true;
    }
};

// ---- launchers -------------------------------------------------------------------------------------------

template <typename D>
std::unique_ptr<BridgeDialog> Make(const char*) {
    // The object takes its copy of the block at this moment, so the block has to be in place
    // before the call if its values are to show.
    return std::make_unique<D>();
}

// Runs the dialog on its block: OK writes the copy back and answers OK; the
// end codes of other storing buttons write it back too and are answered as
// they are; Cancel writes nothing. A block too short is not touched.
template <typename D>
void Launch(const T_DLGTEMPLATE& tmpl, int32_t bytes) {
    // Stands as the answer for each early return below.
    gDialogueResult = DLGRESULT_CANCEL;
    uint8_t* block = Block(bytes);
    DialogRunner* runner = CurrentDialogRunner();
    if (!block || !runner) return;
    // Built after the block was checked, so the copy starts from real data.
    D dialog;
    const int32_t end = runner->RunModal(tmpl, dialog);
    // Zero and negative end codes count as Cancel too, so the code of a storing button has to be
    // positive as an int32.
    if (end == IDCANCEL || end < 0 || end == 0) return;
    dialog.WriteBack(block);
    gDialogueResult = end == IDOK ? DLGRESULT_OK : end;
}

// The size given here must be the one the dialog's constructor passes to CopyDialog: Launch checks
// the first, while WriteBack copies the second.
void LaunchExtrude(const char*) { Launch<ExtrudeDialog>(kShapeExtrudeTemplate, kExtrudeSettingsSize); }
void LaunchOptions(const char*) { Launch<OptionsDialog>(kShapeOptionsTemplate, kShapeOptionsBlockSize); }
void LaunchTexture(const char*) { Launch<TextureDialog>(kShapeTextureTemplate, kShapeTextureBlockSize); }

}  // namespace

// Copies of the tables above, which are initialised first because they are defined earlier in the
// same file.
const T_DLGTEMPLATE kShapeExtrudeTemplate = kExtrude;
const T_DLGTEMPLATE kShapeOptionsTemplate = kOptions;
const T_DLGTEMPLATE kShapeTextureTemplate = kTexture;

// Makes the three dialogs available under the names their ClassName methods return. The templates
// are handed over by address, which holds for the whole run since they are globals.
void RegisterShapeOptionDialogs() {
    RegisterBridgeDialog({"CEditSExtrude", &kShapeExtrudeTemplate, Make<ExtrudeDialog>, LaunchExtrude});
    RegisterBridgeDialog({"CEditSOpts", &kShapeOptionsTemplate, Make<OptionsDialog>, LaunchOptions});
    RegisterBridgeDialog({"CEditSTxr", &kShapeTextureTemplate, Make<TextureDialog>, LaunchTexture});
}
