/*
 * Provides the windows for converting drawings: the options sheet, two progress windows and the
 * choice of blocks or objects. The options sheet works on a copy that LaunchConvMain makes of the
 * shared dialogue block, checks its fields and reports the wanted action in gDialogueResult. The
 * progress windows turn the counters in that block into control texts at each Refresh. The choice
 * windows load flags into a DxfChoice, change them there and write them back on OK. Sizes are
 * checked before the block is read, and RegisterDxfDialogs makes the classes known to the dialog
 * bridge.
 */
#include "shell/core/dxf_dialogs.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "editors/common/editor_frame.h"
#include "editors/world/world_dxf_import.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/dialogue/resources.h"
#include "engine/shell_services.h"
#include "engine/storage/dxf_host.h"
#include "shell/core/dialog_behaviour.h"
#include "shell/core/dialogue_bridge.h"
#include "shell/core/dxf_selection.h"
#include "shell/core/shell_state.h"

namespace {

constexpr int32_t IDD_CONV_MAIN = 363;
constexpr int32_t IDD_DXF_PROGRESS = 374;
constexpr int32_t IDD_DXF_PROGRESS_2 = 375;
constexpr int32_t IDD_DXF_SEL_BLOCKS = 378;
constexpr int32_t IDD_DXF_SEL_OBJS = 379;
// The object choice's block: a count, then entries of a name reference and flags.
constexpr int32_t SELOBJS_COUNT = 0, kSelObjsHead = 2, kSelObjsEntry = 6, SELOBJ_NAME = 0, SELOBJ_FLAGS = 4;
// Flags of a block record the block choice edits.
constexpr uint16_t kBlockChoiceFlags = DXFSEL_CUT | DXFSEL_LIGHT | DXFSEL_CHOSEN;
constexpr int32_t kPercentMax = 100;
constexpr int32_t kBarCells = 25;  // the bar is a row of marks, one per 4 percent
// The export window's block.
constexpr int32_t DXF2_OBJECT = 0, DXF2_FACET = 4, DXF2_TOTAL = 6, DXF2_PERCENT = 12, kDxf2BlockSize = 14;

// Indexed by the progress block's activity byte, so the order is fixed: 0 is "Processing File" and
// 12 is "Subobject Preparation". DxfProgressTexts shows nothing for numbers outside the list.
const char* const kActivities[] = {"Processing File",         "Creating VERTEX list",     "Creating FACET/LINE list",
                                   "Storing Shape definition", "Creating GROUP specifier", "Creating children",
                                   "Creating a world object", "Shading shape",            "Cookie Cutter",
                                   "Facet direction calculation", "Auto-grouping",        "Facet associations",
                                   "Subobject Preparation"};
// DxfProgressTexts picks a frame from the low two bits of a byte, so this table must keep four
// entries.
const char* const kSpinner[] = {"\\", "---", "/", "|"};
// The row in this list plus 1 is the stored light position, so the order must not change: "Above"
// is row 4 and is stored as 5.
const char* const kLightPlaces[] = {"NorthWest", "North",     "NorthEast", "West",     "Above",
                                    "East",      "SouthWest", "South",     "SouthEast"};

// The text a Ref32 field names, read no further than its engine block.
std::string RefText(Ref32 r) {
    const char* p = PtrAs<const char>(r);
    // A zero reference or one outside the arena gives an empty text. The length limit matters for
    // a text without a terminator, which then ends where its block ends.
    if (!r || !ArenaContains(p)) return {};
    return std::string(p, strnlen(p, ArenaBytesFrom(p)));
}

std::string Bar(int32_t percent) {
    // Clamped first, because a negative percentage would become a huge string length. The division
    // rounds down: 3 percent gives no mark, 50 gives 12 and 100 gives 25.
    const int32_t p = std::max(0, std::min(percent, kPercentMax));
    return std::string(size_t(p * kBarCells / kPercentMax), '#');
}

// ---- progress windows ------------------------------------------------------------------------------

T_DLGTEMPLATE MakeProgressTemplate() {
    T_DLGTEMPLATE t{IDD_DXF_PROGRESS, "Converting File", 230, 150, 8, "Sans Serif", {}};
    // Adds a caption and, 58 units to its right, the value that Refresh fills. Captions have the
    // id -1 because nothing addresses them later. In the rows with two columns the width is 40, so
    // a value from x = 66 ends at 106, clear of the second caption at 116.
    auto row = [&](int16_t y, const char* label, int32_t id, int16_t x = 8, int16_t w = 150) {
        t.controls.push_back({T_CONTROLKIND::Static, -1, label, x, y, 56, 8});
        t.controls.push_back({T_CONTROLKIND::Static, id, "", int16_t(x + 58), y, w, 8});
    };
    row(6, "File:", IDC_DXF_FILE);
    // This line is placed by hand because the pass number stands in the middle of its sentence and
    // the activity and spinner follow on the same line.
    t.controls.push_back({T_CONTROLKIND::Static, -1, "Pass", 8, 18, 20, 8});
    t.controls.push_back({T_CONTROLKIND::Static, IDC_DXF_PASS, "", 30, 18, 12, 8});
    t.controls.push_back({T_CONTROLKIND::Static, -1, "of File", 44, 18, 30, 8});
    t.controls.push_back({T_CONTROLKIND::Static, IDC_DXF_ACTIVITY, "", 80, 18, 120, 8});
    t.controls.push_back({T_CONTROLKIND::Static, IDC_DXF_SPINNER, "", 204, 18, 16, 8});
    row(30, "Item:", IDC_DXF_ITEM);
    row(42, "Facets:", IDC_DXF_FACETS, 8, 40);
    row(42, "Facet:", IDC_DXF_FACET, 116, 40);
    row(54, "Sub-objects:", IDC_DXF_SUBOBJECTS, 8, 40);
    row(54, "Vertices:", IDC_DXF_VERTICES, 116, 40);
    row(66, "Edges:", IDC_DXF_EDGES, 8, 40);
    row(66, "Shapes:", IDC_DXF_SHAPES, 116, 40);
    row(78, "Objects:", IDC_DXF_OBJECTS, 8, 40);
    t.controls.push_back({T_CONTROLKIND::Static, IDC_DXF_MESSAGE, "", 8, 92, 214, 8});
    t.controls.push_back({T_CONTROLKIND::Static, IDC_DXF_BAR, "", 8, 106, 180, 10});
    t.controls.push_back({T_CONTROLKIND::Static, IDC_DXF_PERCENT, "99", 192, 106, 16, 8});
    t.controls.push_back({T_CONTROLKIND::Static, -1, "%", 210, 106, 10, 8});
    t.controls.push_back({T_CONTROLKIND::PushButton, IDCANCEL, "Cancel", 90, 126, 50, 14});
    return t;
}
// Kept at namespace scope because RegisterDxfDialogs passes on its address; a template local to a
// function would be gone by the time a window is opened.
const T_DLGTEMPLATE kProgressTemplate = MakeProgressTemplate();

const T_DLGTEMPLATE kProgress2Template = {
    IDD_DXF_PROGRESS_2,
    "KMX to DXF Progress",
    200,
    84,
    8,
    "Sans Serif",
    {
        {T_CONTROLKIND::Static, -1, "Object:", 8, 8, 40, 8},
        {T_CONTROLKIND::Static, IDC_DXF2_OBJECT, "", 50, 8, 140, 8},
        {T_CONTROLKIND::Static, -1, "Facet", 8, 22, 24, 8},
        {T_CONTROLKIND::Static, IDC_DXF2_FACET, "", 34, 22, 30, 8},
        {T_CONTROLKIND::Static, -1, "of", 66, 22, 12, 8},
        {T_CONTROLKIND::Static, IDC_DXF2_TOTAL, "", 80, 22, 30, 8},
        {T_CONTROLKIND::Static, IDC_DXF2_BAR, "", 8, 38, 150, 10},
        {T_CONTROLKIND::Static, IDC_DXF2_PERCENT, "", 162, 38, 16, 8},
        {T_CONTROLKIND::Static, -1, "%", 180, 38, 10, 8},
        {T_CONTROLKIND::PushButton, IDCANCEL, "Cancel", 75, 60, 50, 14},
    },
};

// Serves both progress windows. The flag given at construction selects the class name, the bar's
// control and the block layout, and it must match the template the object is registered with.
class DxfProgressDialog : public PolledDialog {
public:
    explicit DxfProgressDialog(bool second) : second_(second) {}
    const char* ClassName() const override { return second_ ? "CEditDxfProg2Dlg" : "CEditDxfProgDlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    void OnInit(DialogControls& c) override { c.SetText(second_ ? IDC_DXF2_BAR : IDC_DXF_BAR, ""); }
    bool OnCommand(DialogControls&, int32_t id, int32_t* end) override {
        // Enter arrives as IDOK and ends the window just as Cancel does; other ids are ignored.
        if (id != IDCANCEL && id != IDOK) return false;
        *end = id;
        return true;  // the window hides: the launcher answers cancel, the conversion stops
    }
    void Refresh(DialogControls& c) override {
        // When the block is missing or too short the list of texts is empty, so the window keeps
        // what it showed last.
        for (const auto& [id, text] : DxfProgressTexts(static_cast<const uint8_t*>(gDialogueData), second_))
            c.SetText(id, text);
    }

private:
    bool second_;
};

// ---- options -------------------------------------------------------------------------------------

// A control on page `page` of the options' tab control.
void OnPage(std::vector<T_DLGCONTROL>& c, int16_t page, T_DLGCONTROL control) {
    // The control is passed by value, so the page and its tab control are stamped on this copy
    // before it is stored. Pages count from 1 here, while page_ in ConvMainDialog counts from 0.
    control.page = page;
    control.tabs = IDC_CONV_SHEET;
    c.push_back(control);
}

T_DLGTEMPLATE MakeConvMainTemplate() {
    // The sheet is tall enough for the Import page's last row and its button
    // beneath the tabs (page coordinates start below them).
    T_DLGTEMPLATE t{IDD_CONV_MAIN, "Data Conversion", 330, 230, 8, "Sans Serif", {}};
    auto& c = t.controls;
    // The captions are separated by tab characters, and their order gives the page numbers used
    // below: 1 Import, 2 Export, 3 Lighting.
    c.push_back({T_CONTROLKIND::Tabs, IDC_CONV_SHEET, "Import\tExport\tLighting", 6, 4, 318, 200});
    OnPage(c, 1, {T_CONTROLKIND::CheckBox, IDC_CONV_COOKIE, "Coo&kie Cutter Active", 10, 6, 100, 10});
    OnPage(c, 1, {T_CONTROLKIND::Static, IDC_CONV_METHOD_LABEL, "Method:", 10, 20, 30, 8});
    OnPage(c, 1, {T_CONTROLKIND::RadioButton, IDC_CONV_BISECTIONS, "&Bisections", 42, 19, 60, 10});
    OnPage(c, 1, {T_CONTROLKIND::RadioButton, IDC_CONV_ADAPTIVE, "A&daptive", 108, 19, 60, 10});
    OnPage(c, 1, {T_CONTROLKIND::Static, IDC_CONV_X_LABEL, "X", 10, 35, 8, 8});
    OnPage(c, 1, {T_CONTROLKIND::Edit, IDC_CONV_X, "", 20, 33, 24, 12});
    OnPage(c, 1, {T_CONTROLKIND::Static, IDC_CONV_Y_LABEL, "Y", 52, 35, 8, 8});
    OnPage(c, 1, {T_CONTROLKIND::Edit, IDC_CONV_Y, "", 62, 33, 24, 12});
    OnPage(c, 1, {T_CONTROLKIND::Static, IDC_CONV_Z_LABEL, "Z", 94, 35, 8, 8});
    OnPage(c, 1, {T_CONTROLKIND::Edit, IDC_CONV_Z, "", 104, 33, 24, 12});
    OnPage(c, 1, {T_CONTROLKIND::Static, IDC_CONV_FACETS_LABEL, "Optimum Facets", 10, 52, 60, 8});
    OnPage(c, 1, {T_CONTROLKIND::Edit, IDC_CONV_FACETS, "", 78, 50, 40, 12});
    OnPage(c, 1, {T_CONTROLKIND::Static, -1, "Optimum Children", 10, 68, 64, 8});
    OnPage(c, 1, {T_CONTROLKIND::Edit, IDC_CONV_CHILDREN, "", 78, 66, 40, 12});
    OnPage(c, 1, {T_CONTROLKIND::CheckBox, IDC_CONV_LIGHTING, "Li&ghting", 10, 84, 80, 10});
    OnPage(c, 1, {T_CONTROLKIND::CheckBox, IDC_CONV_DIRECTION, "&Direction Check", 10, 96, 80, 10});
    OnPage(c, 1, {T_CONTROLKIND::CheckBox, IDC_CONV_ASSOCIATIONS, "&Associations Check", 10, 108, 90, 10});
    OnPage(c, 1, {T_CONTROLKIND::CheckBox, IDC_CONV_CUBES, "Cu&bes", 10, 120, 80, 10});
    OnPage(c, 1, {T_CONTROLKIND::Static, -1, "Scale (%)", 10, 136, 50, 8});
    OnPage(c, 1, {T_CONTROLKIND::Edit, IDC_CONV_SCALE, "", 78, 134, 40, 12});
    OnPage(c, 1, {T_CONTROLKIND::Static, -1, "Arc iterations", 10, 152, 60, 8});
    OnPage(c, 1, {T_CONTROLKIND::Edit, IDC_CONV_ARCS, "", 78, 150, 40, 12});
    OnPage(c, 1, {T_CONTROLKIND::PushButton, IDC_CONV_IMPORT, "Imp&ort", 138, 156, 56, 14});
    OnPage(c, 2, {T_CONTROLKIND::CheckBox, IDC_CONV_EXPLODE, "Ex&plode", 10, 16, 60, 10});
    OnPage(c, 2, {T_CONTROLKIND::PushButton, IDC_CONV_EXPORT, "Exp&ort", 58, 28, 56, 14});
    OnPage(c, 3, {T_CONTROLKIND::ListBox, IDC_CONV_LIGHT_LIST, "", 10, 16, 104, 92});
    OnPage(c, 3, {T_CONTROLKIND::Static, -1, "Height", 10, 116, 30, 8});
    OnPage(c, 3, {T_CONTROLKIND::Edit, IDC_CONV_HEIGHT, "", 46, 114, 40, 12});
    // OK and Cancel are added without OnPage, so they belong to no page. They start at y = 208,
    // just under the sheet, which ends at 4 + 200 = 204.
    c.push_back({T_CONTROLKIND::DefPushButton, IDOK, "OK", 210, 208, 54, 14});
    c.push_back({T_CONTROLKIND::PushButton, IDCANCEL, "Cancel", 270, 208, 54, 14});
    return t;
}
const T_DLGTEMPLATE kConvMainTemplate = MakeConvMainTemplate();

// The import flags and their check boxes.
const struct {
    int32_t id;
    uint16_t bit;
} kFlagBoxes[] = {{IDC_CONV_COOKIE, 0x0004},
                  {IDC_CONV_LIGHTING, 0x0008},
                  {IDC_CONV_DIRECTION, 0x0100},
                  {IDC_CONV_ASSOCIATIONS, 0x0200},
                  {IDC_CONV_CUBES, 0x0400}};
// This bit lies in the export flags word, not in the import flags that kFlagBoxes describes, which
// is why it is loaded and stored apart from them.
constexpr uint16_t kExplodeBit = 0x40;
// Number fields: control, offset (u16 unless noted), range and name for the range message.
const struct {
    // OnInit and Store both walk this table, so a new u16 field needs an entry here and a control
    // in the template. The three bisection counts are neighbouring words, 2 bytes apart. Both ends
    // of a range are allowed: Optimum Children takes 2 and 16 but refuses 17.
    int32_t id, offset, min, max;
    const char* name;
} kNumbers[] = {{IDC_CONV_X, DXFOPTS_BISECT_X, 0, 8, "Bisections X"},
                {IDC_CONV_Y, DXFOPTS_BISECT_X + 2, 0, 8, "Bisections Y"},
                {IDC_CONV_Z, DXFOPTS_BISECT_X + 4, 0, 8, "Bisections Z"},
                {IDC_CONV_FACETS, DXFOPTS_OPTIMUM_FACETS, 5, 2000, "Optimum Facets"},
                {IDC_CONV_CHILDREN, DXFOPTS_OPTIMUM_CHILDREN, 2, 16, "Optimum Children"},
                {IDC_CONV_ARCS, DXFOPTS_ARC_ITERATIONS, 5, 100, "Arc Iterations"}};
// The two limits act differently in Store: a scale above 10000 is refused with a message, a height
// above 8192 is lowered to it.
constexpr int32_t kScaleMax = 10000, kHeightMax = 8192;

// Edits the options through the controls and touches the block in two places: OnInit reads it and
// Store writes it. Closing with IDOK tells LaunchConvMain to keep the edited copy; the action
// itself travels in gDialogueResult.
class ConvMainDialog : public BridgeDialog {
public:
    // `block`: the options block edited (null: the dialog shows and stores nothing).
    explicit ConvMainDialog(uint8_t* block) : b_(block) {}
    const char* ClassName() const override { return "CPropertySheetWithQuestionMark"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::PropertySheetWithQuestionMark; }
    void OnInit(DialogControls& c) override {
        if (!b_) return;
        const uint16_t flags = LoadU16(b_, DXFOPTS_IMPORT_FLAGS);
        for (const auto& f : kFlagBoxes) c.SetCheck(f.id, flags & f.bit);
        // Method 1 means bisections and every other value shows as adaptive, so exactly one of the
        // two buttons starts checked.
        const bool bisections = LoadU16(b_, DXFOPTS_METHOD) == 1;
        c.SetCheck(IDC_CONV_BISECTIONS, bisections);
        c.SetCheck(IDC_CONV_ADAPTIVE, !bisections);
        for (const auto& n : kNumbers) c.SetText(n.id, std::to_string(LoadU16(b_, size_t(n.offset))));
        float scale = 0;
        // Copied as bytes because the field is a float inside a byte block, where a cast pointer
        // could break alignment and aliasing rules.
        std::memcpy(&scale, b_ + DXFOPTS_SCALE_PERCENT, 4);
        char text[32];
        // An infinite or undefined scale would print as text that Number cannot accept, so 100 is
        // shown in its place.
        std::snprintf(text, sizeof text, "%g", std::isfinite(scale) ? double(scale) : 100.0);
        c.SetText(IDC_CONV_SCALE, text);
        c.SetCheck(IDC_CONV_EXPLODE, LoadU16(b_, DXFOPTS_EXPORT_FLAGS) & kExplodeBit);
        std::string places;
        for (const char* p : kLightPlaces) places += std::string(p) + "\n";
        c.SetText(IDC_CONV_LIGHT_LIST, places);
        // Stored positions run from 1 to 9 and rows from 0 to 8. Values outside are pulled to the
        // nearest row: 0 selects row 0, and 200 selects row 8.
        c.SetListRow(IDC_CONV_LIGHT_LIST, std::max(0, std::min(8, int32_t(b_[DXFOPTS_LIGHT_POSITION]) - 1)));
        c.SetText(IDC_CONV_HEIGHT, std::to_string(LoadI32(b_, DXFOPTS_LIGHT_HEIGHT)));
        // Has to follow the SetCheck calls above, since Enable reads the check boxes and radio
        // buttons back from the controls.
        Enable(c);
        // Export needs an export converter to hand the world to; without one it is greyed.
        c.Enable(IDC_CONV_EXPORT, ExportVrmlServed());
    }
    bool OnCommand(DialogControls& c, int32_t id, int32_t* end) override {
        switch (id) {
        case IDC_CONV_COOKIE:
        case IDC_CONV_BISECTIONS:
        // These three controls decide which fields apply, so the greying is worked out again after
        // each click on them.
        case IDC_CONV_ADAPTIVE: Enable(c); return false;
        case IDC_CONV_EXPORT:
            // The same test that greys the button is made again here, so the command does nothing
            // without a converter even if it arrives another way.
            if (!ExportVrmlServed()) return false;
            [[fallthrough]];
        case IDC_CONV_IMPORT:
            // Storing comes before the answer: with a bad field the window stays open and
            // gDialogueResult still holds the cancel that LaunchConvMain put there.
            if (!Store(c)) return false;
            gDialogueResult = id == IDC_CONV_IMPORT ? int32_t(kDxfAnswerImport) : int32_t(kDxfAnswerExport);
            *end = IDOK;
            return true;
        case IDOK:
            // OK does what the page shown is for: the Export page exports (when
            // an export converter is there), the Import and Lighting pages import.
            if (!Store(c)) return false;
            // On the Export page without a converter neither branch applies: the options are still
            // stored, but the answer stays at the launcher's cancel and no conversion is asked
            // for.
            if (page_ != kExportPage) gDialogueResult = int32_t(kDxfAnswerImport);
            else if (ExportVrmlServed()) gDialogueResult = int32_t(kDxfAnswerExport);
            *end = IDOK;
            return true;
        case IDCANCEL: *end = IDCANCEL; return true;
        default: return false;
        }
    }
    bool OnPageChange(DialogControls&, int32_t id, int32_t, int32_t to) override {
        // Remembered for OK, whose action depends on the page in view. The initial 0 matches the
        // Import page.
        if (id == IDC_CONV_SHEET) page_ = to;
        return true;
    }

private:
    // X, Y, Z with the cutter on and bisections chosen; the facet limit with it on and adaptive.
    void Enable(DialogControls& c) {
        // The state comes from the controls and not from the block, because the block is unchanged
        // until Store. With the cutter off, the method and both groups are greyed; Optimum
        // Children is in none of these lists and stays usable.
        const bool cut = c.Checked(IDC_CONV_COOKIE), bisect = c.Checked(IDC_CONV_BISECTIONS);
        for (int32_t id : {IDC_CONV_X_LABEL, IDC_CONV_Y_LABEL, IDC_CONV_Z_LABEL, IDC_CONV_X, IDC_CONV_Y, IDC_CONV_Z})
            c.Enable(id, cut && bisect);
        for (int32_t id : {IDC_CONV_FACETS_LABEL, IDC_CONV_FACETS}) c.Enable(id, cut && !bisect);
        for (int32_t id : {IDC_CONV_METHOD_LABEL, IDC_CONV_BISECTIONS, IDC_CONV_ADAPTIVE}) c.Enable(id, cut);
    }
    static bool Number(DialogControls& c, int32_t id, int32_t min, int32_t max, const char* name, int32_t* out) {
        // Reads a whole number from the front of the field: "12abc" counts as 12, while an empty
        // field or plain letters count as no number. On failure the focus goes to the field at
        // fault and *out is left unset, so callers must stop at false.
        const std::string text = c.Text(id);
        char* stop = nullptr;
        const long v = std::strtol(text.c_str(), &stop, 10);
        const bool number = stop && stop != text.c_str();
        // The value is limited to 2^30 before it is narrowed to 32 bits. Where long has 64 bits,
        // 4294967301 would otherwise wrap to 5 and pass as a valid facet count.
        if (!number || CheckNumberRange(min, max, number ? int32_t(std::max(-1L, std::min(v, 1L << 30))) : min - 1, name)) {
            // Text that is no number skips the check above, so it is reported here by passing min
            // - 1, a value sure to be out of range: -1 for Bisections X.
            if (!number) CheckNumberRange(min, max, min - 1, name);
            c.SetFocus(id);
            return false;
        }
        *out = int32_t(v);
        return true;
    }
    // Checks every field, then writes them all; false (nothing written) on a bad one.
    bool Store(DialogControls& c) {
        // Without a block there is nothing to check or write, and true lets the buttons close the
        // window.
        if (!b_) return true;
        // Holds the parsed numbers until the last check has passed. With X = 3 and Y = 9, Y is
        // refused and the block does not receive the 3 either.
        int32_t values[std::size(kNumbers)];
        for (size_t k = 0; k < std::size(kNumbers); ++k)
            if (!Number(c, kNumbers[k].id, kNumbers[k].min, kNumbers[k].max, kNumbers[k].name, &values[k])) return false;
        int32_t scale = 0, height = 0;
        if (!Number(c, IDC_CONV_SCALE, 0, kScaleMax, "Scale", &scale)) return false;
        // The height is clamped, not refused: a number above the top is the top, text is 0.
        height = std::max(0, std::min(kHeightMax, int32_t(std::strtol(c.Text(IDC_CONV_HEIGHT).substr(0, 8).c_str(), nullptr, 10))));
        // From here on nothing can fail. The table's largest limit is 2000, so the narrowing to 16
        // bits loses nothing.
        for (size_t k = 0; k < std::size(kNumbers); ++k) StoreU16(b_, size_t(kNumbers[k].offset), uint16_t(values[k]));
        uint16_t flags = LoadU16(b_, DXFOPTS_IMPORT_FLAGS);
        // Changes just the bits that have a box and keeps the rest: 0x0014 with every box cleared
        // becomes 0x0010.
        for (const auto& f : kFlagBoxes) flags = c.Checked(f.id) ? uint16_t(flags | f.bit) : uint16_t(flags & ~f.bit);
        StoreU16(b_, DXFOPTS_IMPORT_FLAGS, flags);
        StoreU16(b_, DXFOPTS_METHOD, c.Checked(IDC_CONV_BISECTIONS) ? 1 : 0);
        const float percent = float(scale);
        std::memcpy(b_ + DXFOPTS_SCALE_PERCENT, &percent, 4);
        const int32_t row = c.ListRow(IDC_CONV_LIGHT_LIST);
        // With no row selected the list reports a row outside 0 to 8, and the stored position
        // stays as it was.
        if (row >= 0 && row < 9) b_[DXFOPTS_LIGHT_POSITION] = uint8_t(row + 1);
        StoreI32(b_, DXFOPTS_LIGHT_HEIGHT, height);
        uint16_t exportFlags = LoadU16(b_, DXFOPTS_EXPORT_FLAGS);
        // The other export flags pass through unchanged, as with the import flags above.
        exportFlags = c.Checked(IDC_CONV_EXPLODE) ? uint16_t(exportFlags | kExplodeBit) : uint16_t(exportFlags & ~kExplodeBit);
        StoreU16(b_, DXFOPTS_EXPORT_FLAGS, exportFlags);
        return true;
    }
    static constexpr int32_t kExportPage = 1;  // the sheet's pages from 0: Import, Export, Lighting
    // Not owned. In LaunchConvMain it points to a local array declared before the dialog, so the
    // array outlives it.
    uint8_t* b_;
    int32_t page_ = 0;
};

// ---- block and object choices -----------------------------------------------------------------------

T_DLGTEMPLATE MakeChoiceTemplate(bool blocks) {
    // Both choice windows share the list and the All, None, OK and Cancel buttons. Blocks get Cut
    // and Light, objects get Explode, matching the flags that DxfChoiceDialog toggles for each
    // button.
    T_DLGTEMPLATE t{blocks ? IDD_DXF_SEL_BLOCKS : IDD_DXF_SEL_OBJS,
                    blocks ? "Select Required Blocks" : "Select Required Objects", 230, 170, 8, "Sans Serif", {}};
    auto& c = t.controls;
    // Several rows can be selected at once, because a selected row stands for a chosen block or
    // object.
    c.push_back({T_CONTROLKIND::MultiListBox, IDC_DXF_SEL_LIST, "", 6, 6, 160, 158});
    c.push_back({T_CONTROLKIND::PushButton, IDC_DXF_SEL_ALL, "&All", 172, 6, 52, 14});
    c.push_back({T_CONTROLKIND::PushButton, IDC_DXF_SEL_NONE, "&None", 172, 24, 52, 14});
    if (blocks) {
        c.push_back({T_CONTROLKIND::PushButton, IDC_DXF_SEL_CUT, "C&ut", 172, 48, 52, 14});
        c.push_back({T_CONTROLKIND::PushButton, IDC_DXF_SEL_LIGHT, "&Light", 172, 66, 52, 14});
    } else {
        c.push_back({T_CONTROLKIND::PushButton, IDC_DXF_SEL_EXPLODE, "E&xplode", 172, 48, 52, 14});
    }
    c.push_back({T_CONTROLKIND::DefPushButton, IDOK, "OK", 172, 132, 52, 14});
    c.push_back({T_CONTROLKIND::PushButton, IDCANCEL, "Cancel", 172, 150, 52, 14});
    return t;
}
const T_DLGTEMPLATE kSelBlocksTemplate = MakeChoiceTemplate(true);
const T_DLGTEMPLATE kSelObjsTemplate = MakeChoiceTemplate(false);

// The block table's rows, or none when the table is not sound.
std::vector<T_DXFCHOICEROW> BlockRows() {
    std::vector<T_DXFCHOICEROW> rows;
    // The full table must lie inside the arena before the first record is read. The count is
    // tested for a positive value first, since a negative one would turn into a huge size in the
    // multiplication.
    if (!gDxfBlocks || gDxfBlockCount <= 0 || !ArenaContains(gDxfBlocks) ||
        ArenaBytesFrom(gDxfBlocks) < size_t(gDxfBlockCount) * kDxfBlockSize)
        return rows;
    for (int32_t k = 0; k < gDxfBlockCount; ++k) {
        const uint8_t* rec = gDxfBlocks + k * kDxfBlockSize;
        const char* name = reinterpret_cast<const char*>(rec + DXFBLOCK_NAME);
        // The name is cut at its field size, so one that fills the field without a terminator does
        // not run into the next data. Row k comes from record k, and Store relies on that order.
        rows.push_back({std::string(name, strnlen(name, kDxfNameSize)), LoadU16(rec, DXFBLOCK_FLAGS)});
    }
    return rows;
}

// The object block's rows, or none when its count does not fit its room.
std::vector<T_DXFCHOICEROW> ObjectRows(const uint8_t* b) {
    std::vector<T_DXFCHOICEROW> rows;
    // The count can be read once the 2-byte head is known to fit; the second test then covers the
    // entries. Three entries need 2 + 3 x 6 = 20 bytes.
    if (!b || DialDataRoom(b) < kSelObjsHead) return rows;
    const int32_t n = LoadI16(b, SELOBJS_COUNT);
    if (n <= 0 || DialDataRoom(b) < kSelObjsHead + int64_t(n) * kSelObjsEntry) return rows;
    for (int32_t k = 0; k < n; ++k) {
        const uint8_t* e = b + kSelObjsHead + k * kSelObjsEntry;
        // The flags are a single byte at offset 4 of the entry, so the byte after it is neither
        // read nor written back.
        rows.push_back({RefText(LoadU32(e, SELOBJ_NAME)), e[SELOBJ_FLAGS]});
    }
    return rows;
}

// Lets the user choose blocks from the global table or objects from the dialogue block. The flags
// live in choice_ while the window is open: commands change them there, Show copies them to the
// list, and Store returns them to their source.
class DxfChoiceDialog : public BridgeDialog {
public:
    explicit DxfChoiceDialog(bool blocks) : blocks_(blocks) {}
    const char* ClassName() const override { return blocks_ ? "CEditDxfSelBlocksDlg" : "CEditDxfSelObjsDlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    void OnInit(DialogControls& c) override {
        // The object block's address is kept so that Store can tell whether the shared pointer
        // still names the same block. Blocks need none, as their table has its own global pointer.
        data_ = blocks_ ? nullptr : static_cast<uint8_t*>(gDialogueData);
        // The model gets copies of the rows and the address of a global word, which both kinds of
        // window share and which outlives the dialog.
        choice_ = DxfChoice(blocks_ ? DxfChoice::Kind::Blocks : DxfChoice::Kind::Objects,
                            blocks_ ? BlockRows() : ObjectRows(data_), &gDxfChoiceAllBits);
        if (!blocks_) c.Enable(IDC_DXF_SEL_EXPLODE, false);
        Show(c);
    }
    bool OnCommand(DialogControls& c, int32_t id, int32_t* end) override {
        switch (id) {
        case IDC_DXF_SEL_LIST: {
            std::vector<bool> selected;
            // The selection of the whole list is collected, one entry per row in row order,
            // because the model takes it in one piece.
            for (size_t r = 0; r < choice_.Rows().size(); ++r) selected.push_back(c.ListChosen(IDC_DXF_SEL_LIST, int32_t(r)));
            choice_.ChooseFrom(selected);
            return false;
        }
        case IDC_DXF_SEL_ALL:
        case IDC_DXF_SEL_NONE:
            // The model changes first and Show then brings the list into line, after which the
            // focus returns from the button to the list.
            choice_.ChooseAll(id == IDC_DXF_SEL_ALL);
            Show(c);
            c.SetFocus(IDC_DXF_SEL_LIST);
            return false;
        case IDC_DXF_SEL_CUT:
        case IDC_DXF_SEL_LIGHT:
        case IDC_DXF_SEL_EXPLODE:
            // One call serves the three buttons; the id decides which flag is toggled. Texts and
            // selection are then rebuilt from the model.
            choice_.ToggleAll(id == IDC_DXF_SEL_CUT ? DXFSEL_CUT : id == IDC_DXF_SEL_LIGHT ? DXFSEL_LIGHT : DXFSEL_EXPLODE);
            Show(c);
            return false;
        case IDOK:
            // Flags reach the table or block here and nowhere else, so Cancel drops the changes by
            // simply not storing them.
            Store();
            *end = IDOK;
            return true;
        case IDCANCEL: *end = IDCANCEL; return true;
        default: return false;
        }
    }
    bool OnListDoubleClick(DialogControls& c, int32_t id, int32_t row, int32_t x, int32_t*) override {
        // The model decides from the horizontal position whether the click concerns it. When it
        // reports false, nothing is redrawn.
        if (id != IDC_DXF_SEL_LIST || row < 0 || !choice_.ClickImage(size_t(row), x)) return false;
        Show(c);
        return false;
    }

private:
    // The rows' texts, and each row selected exactly when it is chosen.
    void Show(DialogControls& c) {
        // The texts go in first, so that the rows exist when they are selected below. Going
        // through all rows also clears selections the model no longer has.
        c.SetText(IDC_DXF_SEL_LIST, choice_.ListText());
        for (size_t r = 0; r < choice_.Rows().size(); ++r)
            c.SetListChosen(IDC_DXF_SEL_LIST, int32_t(r), choice_.Rows()[r].flags & DXFSEL_CHOSEN);
    }
    // Writes the flags back where they came from (the table or block is read again, not trusted to be the same).
    void Store() {
        const auto& rows = choice_.Rows();
        if (blocks_) {
            // Rows are matched to records by position alone, so a table that is gone or has
            // another length is left untouched.
            if (BlockRows().size() != rows.size()) return;
            for (size_t k = 0; k < rows.size(); ++k) {
                uint8_t* rec = gDxfBlocks + k * kDxfBlockSize;
                // The record's other flag bits are taken from the table as it is now, and the
                // three editable bits are then added from the model.
                const uint16_t kept = uint16_t(LoadU16(rec, DXFBLOCK_FLAGS) & ~kBlockChoiceFlags);
                StoreU16(rec, DXFBLOCK_FLAGS, uint16_t(kept | (rows[k].flags & kBlockChoiceFlags)));
            }
            return;
        }
        // Object flags are written just when the shared pointer still names the block read in
        // OnInit and the count agrees; otherwise an index could hit foreign data.
        if (data_ != gDialogueData || ObjectRows(data_).size() != rows.size()) return;
        for (size_t k = 0; k < rows.size(); ++k) data_[kSelObjsHead + k * kSelObjsEntry + SELOBJ_FLAGS] = uint8_t(rows[k].flags);
    }

    bool blocks_;
    // Borrowed from gDialogueData and not freed here; null in the block window.
    uint8_t* data_ = nullptr;
    DxfChoice choice_{DxfChoice::Kind::Blocks, {}, &gDxfChoiceAllBits};
};

// The class the bridge's row names; its launcher runs a dialog of its own on the block.
std::unique_ptr<BridgeDialog> MakeConvMain(const char*) { return std::make_unique<ConvMainDialog>(nullptr); }
// The flag passed by each of these functions must agree with the template in the same row of
// RegisterDxfDialogs, because it decides which controls and block layout the object uses.
std::unique_ptr<BridgeDialog> MakeProgress(const char*) { return std::make_unique<DxfProgressDialog>(false); }
std::unique_ptr<BridgeDialog> MakeProgress2(const char*) { return std::make_unique<DxfProgressDialog>(true); }
std::unique_ptr<BridgeDialog> MakeSelBlocks(const char*) { return std::make_unique<DxfChoiceDialog>(true); }
std::unique_ptr<BridgeDialog> MakeSelObjs(const char*) { return std::make_unique<DxfChoiceDialog>(false); }

}  // namespace

// Starts at 0 and keeps its value between windows, since each DxfChoice works through its address.
uint16_t gDxfChoiceAllBits;

// Turns a progress block into pairs of control id and text without touching a window. The two
// layouts differ in offsets and field sizes, so the flag must match the block in use. A missing or
// short block gives an empty list, not blank texts.
std::vector<std::pair<int32_t, std::string>> DxfProgressTexts(const uint8_t* b, bool second) {
    std::vector<std::pair<int32_t, std::string>> out;
    if (second) {
        if (!b || DialDataRoom(b) < kDxf2BlockSize) return out;
        const int32_t percent = LoadI16(b, DXF2_PERCENT);
        out = {{IDC_DXF2_OBJECT, RefText(LoadU32(b, DXF2_OBJECT))},
               {IDC_DXF2_FACET, std::to_string(LoadI16(b, DXF2_FACET))},
               {IDC_DXF2_TOTAL, std::to_string(LoadI16(b, DXF2_TOTAL))},
               {IDC_DXF2_PERCENT, std::to_string(percent)},
               {IDC_DXF2_BAR, Bar(percent)}};
        return out;
    }
    if (!b || DialDataRoom(b) < kDxfProgressSize) return out;
    const int32_t percent = LoadI32(b, DXFPROG_PERCENT);
    // Read as a signed byte, so 0xFF is -1 and shows a blank activity, as does 13, the first
    // number past the table.
    const int8_t activity = int8_t(b[DXFPROG_ACTIVITY]);
    // The spinner byte can count on without limit, because the mask keeps its index from 0 to 3: a
    // value of 6 shows frame 2, the "/".
    out = {{IDC_DXF_PERCENT, std::to_string(percent)},
           {IDC_DXF_BAR, Bar(percent)},
           {IDC_DXF_ACTIVITY, activity >= 0 && size_t(activity) < std::size(kActivities) ? kActivities[activity] : ""},
           {IDC_DXF_PASS, std::to_string(int8_t(b[DXFPROG_MODE]))},
           {IDC_DXF_ITEM, RefText(LoadU32(b, DXFPROG_ITEM))},
           {IDC_DXF_FACETS, std::to_string(LoadI32(b, DXFPROG_FACETS))},
           {IDC_DXF_MESSAGE, RefText(LoadU32(b, DXFPROG_STATUS))},
           {IDC_DXF_SUBOBJECTS, std::to_string(LoadI16(b, DXFPROG_SUBOBJECTS))},
           {IDC_DXF_VERTICES, std::to_string(LoadI16(b, DXFPROG_VERTICES))},
           {IDC_DXF_FILE, RefText(LoadU32(b, DXFPROG_FILE))},
           {IDC_DXF_EDGES, std::to_string(LoadI32(b, DXFPROG_EDGES))},
           {IDC_DXF_FACET, std::to_string(LoadI32(b, DXFPROG_FACET))},
           {IDC_DXF_OBJECTS, std::to_string(LoadI16(b, DXFPROG_OBJECTS))},
           {IDC_DXF_SHAPES, std::to_string(LoadI16(b, DXFPROG_SHAPES))},
           {IDC_DXF_SPINNER, kSpinner[b[DXFPROG_SPINNER] & 3]}};
    return out;
}

void LaunchConvMain(const T_BRIDGEROW&, const char*) {
    // Set before anything can return, so a missing block, a missing runner and a cancelled window
    // all leave the same answer. The dialog overwrites it when an import or export is asked for.
    gDialogueResult = DLGRESULT_CANCEL;
    auto* data = static_cast<uint8_t*>(gDialogueData);
    DialogRunner* runner = CurrentDialogRunner();
    // The block must hold the full options size, because both copies below move that many bytes.
    if (!data || DialDataRoom(data) < kDxfOptionsBlockSize || !runner) return;
    // The dialog edits a copy; OK, Import and Export write it back.
    uint8_t copy[kDxfOptionsBlockSize];
    std::memcpy(copy, data, sizeof copy);
    ConvMainDialog dialog(copy);
    // The copy goes back just for IDOK. Cancel leaves the original options untouched, even if a
    // field had been edited.
    if (runner->RunModal(kConvMainTemplate, dialog) == IDOK) std::memcpy(data, copy, sizeof copy);
}

// Must run after this file's templates have been constructed, so not from the initializer of a
// global elsewhere: three of the five are built by functions at start-up, and the rows hold their
// addresses.
void RegisterDxfDialogs() {
    RegisterBridgeDialog({"CConvMainImpDlg", &kConvMainTemplate, MakeConvMain, nullptr});
    RegisterBridgeDialog({"CEditDxfProgDlg", &kProgressTemplate, MakeProgress, nullptr});
    RegisterBridgeDialog({"CEditDxfProg2Dlg", &kProgress2Template, MakeProgress2, nullptr});
    RegisterBridgeDialog({"CEditDxfSelBlocksDlg", &kSelBlocksTemplate, MakeSelBlocks, nullptr});
    RegisterBridgeDialog({"CEditDxfSelObjsDlg", &kSelObjsTemplate, MakeSelObjs, nullptr});
}
