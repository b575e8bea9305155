/*
 * Runs two modeless palette windows by repeated launcher calls instead of a modal loop. A first
 * call opens the window; later calls pump messages, carry selections and colours between the
 * controls and the block at gDialogueData, and leave command codes in gDialogueResult. The windows
 * share gEditorDialogWnd, where 0 asks for a fresh window, and gColourDialogFlag, which silences
 * the handlers in the editor but records typing in the quick palette. The colour model functions
 * convert between stored RGB and the components shown.
 */
#include "shell/core/palette_dialogs.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <memory>
#include <string>

#include "editors/shape/facet_tree.h"
#include "editors/world/palette_dialogue_block.h"
#include "engine/core/config.h"
#include "engine/core/device_library.h"
#include "engine/core/engine_state.h"
#include "engine/core/undo.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/input.h"
#include "engine/dialogue/resources.h"
#include "engine/shell_services.h"
#include "shell/core/dialog_behaviour.h"
#include "shell/core/facet_colour_dialog.h"
#include "shell/core/palette_grid.h"
#include "shell/core/shell_state.h"

uint8_t gPaletteColourModel;
// Bit 0 follows the "Ranges" box.
uint8_t gPaletteRangesOn;
// The control id of the last stipple cell pressed, or 0 for none; PollEditor acts on it and clears
// it.
int32_t gStippleCellClicked;

using K = T_CONTROLKIND;

const T_DLGTEMPLATE kPaletteEditorTemplate = {
    IDD_PALETTE_EDITOR,
    "Palette",
    358,
    206,
    8,
    "Sans Serif",
    {
        {K::Static, -1, "Palette", 7, 4, 60, 8},
        {K::PaletteGrid, IDC_PAL_GRID, "", 7, 14, 128, 128},
        {K::Static, -1, "Stipples", 142, 4, 60, 8},
        {K::PaletteGrid, IDC_PAL_STIPPLES, "", 142, 14, 96, 96},
        {K::ColourCell, IDC_PAL_CELL0, "", 142, 116, 12, 12},
        {K::ColourCell, IDC_PAL_CELL1, "", 156, 116, 12, 12},
        {K::ColourCell, IDC_PAL_CELL2, "", 142, 130, 12, 12},
        {K::ColourCell, IDC_PAL_CELL3, "", 156, 130, 12, 12},
        {K::ColourCell, IDC_PAL_STIPPLE_PREVIEW, "", 174, 116, 64, 26},
        {K::Static, IDC_PAL_TITLE, "Palette 1 of 1", 7, 146, 128, 8},
        {K::Static, IDC_PAL_LABEL1, "R", 7, 160, 10, 8},
        {K::Edit, IDC_PAL_EDIT1, "", 18, 158, 24, 12},
        {K::Trackbar, IDC_PAL_TRACK1, "", 46, 158, 89, 12},
        {K::Static, IDC_PAL_LABEL2, "G", 7, 176, 10, 8},
        {K::Edit, IDC_PAL_EDIT2, "", 18, 174, 24, 12},
        {K::Trackbar, IDC_PAL_TRACK2, "", 46, 174, 89, 12},
        {K::Static, IDC_PAL_LABEL3, "B", 7, 192, 10, 8},
        {K::Edit, IDC_PAL_EDIT3, "", 18, 190, 24, 12},
        {K::Trackbar, IDC_PAL_TRACK3, "", 46, 190, 89, 12},
        {K::ColourCell, IDC_PAL_COLOUR_PREVIEW, "", 142, 150, 44, 50},
        {K::PushButton, IDC_PAL_MODEL, "RGB", 192, 150, 46, 14},
        {K::PushButton, IDC_PAL_FAST, "&Fast...", 246, 4, 50, 14},
        {K::PushButton, IDC_PAL_PREVIOUS, "&Previous", 246, 20, 50, 14},
        {K::PushButton, IDC_PAL_NEXT, "&Next", 246, 36, 50, 14},
        {K::PushButton, IDC_PAL_LOAD, "&Load", 246, 52, 50, 14},
        {K::PushButton, IDC_PAL_SAVE, "&Save", 246, 68, 50, 14},
        {K::PushButton, IDC_PAL_DEFAULT, "D&efault", 246, 84, 50, 14},
        {K::PushButton, IDC_PAL_UNDO, "&Undo", 246, 100, 50, 14},
        {K::DefPushButton, IDOK, "OK", 246, 170, 50, 14},
        {K::PushButton, IDCANCEL, "Cancel", 246, 186, 50, 14},
        {K::CheckBox, IDC_PAL_RANGES, "Ranges", 302, 4, 50, 10},
        {K::PushButton, IDC_PAL_ADD_RANGE, "Add Range", 302, 18, 50, 14},
        {K::PushButton, IDC_PAL_DEL_RANGE, "Del Range", 302, 34, 50, 14},
        {K::PushButton, IDC_PAL_SPREAD, "Spread", 302, 50, 50, 14},
        {K::PushButton, IDC_PAL_COPY, "Copy", 302, 66, 50, 14},
        {K::PushButton, IDC_PAL_PASTE, "Paste", 302, 82, 50, 14},
        {K::PushButton, IDC_PAL_INSERT, "&Insert", 302, 98, 50, 14},
        {K::PushButton, IDC_PAL_DELETE, "&Del", 302, 114, 50, 14},
    },
};

const T_DLGTEMPLATE kQuickPaletteTemplate = {
    IDD_QUICK_PALETTE,
    "Quick Palette Edit",
    176,
    124,
    8,
    "Sans Serif",
    {
        {K::PaletteGrid, IDC_QPAL_GRID, "", 7, 7, 110, 110},
        {K::Static, -1, "&R", 124, 9, 10, 8},
        {K::Edit, IDC_QPAL_RED, "", 136, 7, 32, 12},
        {K::Static, -1, "&G", 124, 25, 10, 8},
        {K::Edit, IDC_QPAL_GREEN, "", 136, 23, 32, 12},
        {K::Static, -1, "&B", 124, 41, 10, 8},
        {K::Edit, IDC_QPAL_BLUE, "", 136, 39, 32, 12},
        {K::DefPushButton, IDC_QPAL_NEXT, "&Next >>", 124, 83, 44, 14},
        {K::PushButton, IDOK, "Close", 124, 103, 44, 14},
    },
};

// ---- colour models -----------------------------------------------------------------------------

namespace {

constexpr double kFull = 255.0;
constexpr double kSextants = 6.0;

// Lightness, saturation and hue (each 0 .. 1) of the HLS model.
void RgbToHls(double r, double g, double b, double* h, double* l, double* s) {
    // The inputs are 0 .. 1. Orange (1, 0.5, 0) has max 1 and min 0, so lightness is 0.5 and
    // saturation 1; g2 is 0.5, which gives sextant 1 - 0.5 and hue 0.5 / 6 = 0.083.
    const double max = std::max({r, g, b}), min = std::min({r, g, b});
    *l = (max + min) / 2;
    *h = *s = 0;
    // Black and greys have no hue; they keep hue and saturation 0, and the divisions by d and by
    // the saturation's divisor are avoided.
    if (*l <= 0 || max <= min) return;
    const double d = max - min;
    *s = *l <= 0.5 ? d / (max + min) : d / (2 - max - min);
    const double r2 = (max - r) / d, g2 = (max - g) / d, b2 = (max - b) / d;
    // Pure red takes the first branch: g equals min and b2 is 1, so the hue becomes 6 / 6 = 1
    // rather than 0. HlsToRgb has to accept that end of the range.
    if (r == max) *h = g == min ? 5 + b2 : 1 - g2;
    else if (g == max) *h = b == min ? 1 + r2 : 3 - b2;
    else *h = r == min ? 3 + g2 : 5 - r2;
    *h /= kSextants;
}

void HlsToRgb(double h, double l, double s, double* r, double* g, double* b) {
    // m2 is the largest component and m1 the smallest; their mean is the lightness. Lightness 0.5
    // with saturation 1 gives 1 and 0.
    const double m2 = l <= 0.5 ? l * (1 + s) : l + s - l * s;
    *r = *g = *b = 0;
    if (m2 <= 0) return;
    const double m1 = 2 * l - m2;
    // The whole part picks the sextant and the fraction places the middle component. Hue 0.083
    // gives k = 0 and f = 0.5, so (1, 0.5, 0) comes back.
    const int k = int(kSextants * h);
    const double f = kSextants * h - k, p = (m2 - m1) * f;
    switch (k) {
        case 0:
        // Hue 1 gives sextant 6 with fraction 0, the same red as hue 0; without this case it would
        // fall to the default.
        case 6: *r = m2, *g = m1 + p, *b = m1; break;
        case 1: *r = m2 - p, *g = m2, *b = m1; break;
        case 2: *r = m1, *g = m2, *b = m1 + p; break;
        case 3: *r = m1, *g = m2 - p, *b = m2; break;
        case 4: *r = m1 + p, *g = m1, *b = m2; break;
        default: *r = m2, *g = m1, *b = m2 - p; break;
    }
}

// The conversion drops the fraction: 0.5 becomes 127, not 128. Converting to a model and back can
// therefore change a colour slightly.
uint8_t Scaled(double v) { return uint8_t(std::clamp(int(v * kFull), 0, 255)); }

}  // namespace

std::array<uint8_t, 3> RgbToModel(uint8_t model, uint8_t r, uint8_t g, uint8_t b) {
    switch (model) {
        case PALMODEL_COMPLEMENT: return {uint8_t(255 - r), uint8_t(255 - g), uint8_t(255 - b)};
        case PALMODEL_HSV: {
            double h, l, s;
            RgbToHls(r / kFull, g / kFull, b / kFull, &h, &l, &s);
            // The order is hue, saturation, lightness, although RgbToHls takes its outputs as hue,
            // lightness, saturation. Pure red gives 255, 255, 127.
            return {Scaled(h), Scaled(s), Scaled(l)};
        }
        default: return {r, g, b};
    }
}

std::array<uint8_t, 3> ModelToRgb(uint8_t model, int32_t c1, int32_t c2, int32_t c3) {
    // Components outside 0 .. 255 are held to the nearest end before they are converted.
    const auto byte = [](int32_t v) { return uint8_t(std::clamp(v, 0, 255)); };
    switch (model) {
        case PALMODEL_COMPLEMENT: return {uint8_t(255 - byte(c1)), uint8_t(255 - byte(c2)), uint8_t(255 - byte(c3))};
        case PALMODEL_HSV: {
            double r, g, b;
            // c3 goes before c2 because HlsToRgb takes the lightness second; this mirrors the
            // order RgbToModel returns.
            HlsToRgb(byte(c1) / kFull, byte(c3) / kFull, byte(c2) / kFull, &r, &g, &b);
            return {Scaled(r), Scaled(g), Scaled(b)};
        }
        default: return {byte(c1), byte(c2), byte(c3)};
    }
}

// ---- shared pieces of both dialogs -------------------------------------------------------------

namespace {

constexpr int32_t kNothing = -1;
constexpr int32_t kRgbBytes = 3;
// A block must reach at least to the end of the named field; Block turns down a shorter one.
constexpr int32_t kEditorBlockBytes = PALBLOCK_INFO_SECOND + 1;
constexpr int32_t kQuickBlockBytes = PALBLOCK_COLOUR + 1;
constexpr int32_t kDitherPositions = 4;
constexpr uint32_t kMarkRebuild = PALGRID_REBUILD;
// The picked bit makes the next poll load the edits and trackbars from the selected colour, for
// commands that may replace the colours themselves.
constexpr uint32_t kMarkReload = PALGRID_PICKED | PALGRID_REBUILD;
// The quick palette reads at most this many characters of an edit.
constexpr size_t kQuickEditChars = 13;

constexpr int32_t kTracks[3] = {IDC_PAL_TRACK1, IDC_PAL_TRACK2, IDC_PAL_TRACK3};
constexpr int32_t kEdits[3] = {IDC_PAL_EDIT1, IDC_PAL_EDIT2, IDC_PAL_EDIT3};
constexpr int32_t kLabels[3] = {IDC_PAL_LABEL1, IDC_PAL_LABEL2, IDC_PAL_LABEL3};
constexpr int32_t kCells[kDitherPositions] = {IDC_PAL_CELL0, IDC_PAL_CELL1, IDC_PAL_CELL2, IDC_PAL_CELL3};
constexpr int32_t kQuickEdits[3] = {IDC_QPAL_RED, IDC_QPAL_GREEN, IDC_QPAL_BLUE};
constexpr int32_t kComponentAt[3] = {PALBLOCK_COMPONENT1, PALBLOCK_COMPONENT2, PALBLOCK_COMPONENT3};
constexpr int32_t kModels = 3;
const char* const kModelNames[kModels] = {"RGB", "CMY", "HSV"};
const char* const kModelLabels[kModels][3] = {{"R", "G", "B"}, {"C", "M", "Y"}, {"H", "S", "V"}};

uint8_t* Block(int32_t bytes) {
    auto* data = static_cast<uint8_t*>(gDialogueData);
    // A missing block and one that is too short both give null, so callers need a single test.
    return data && DialDataRoom(data) >= bytes ? data : nullptr;
}

bool ValidColour(int32_t index) { return index >= 0 && index < kPaletteGridColours; }
// Null for a missing table or an index out of range, which lets callers pass a grid's -1 directly.
// Colour 5 starts at byte 15.
uint8_t* RgbEntry(int32_t index) { return gPaletteRgb && ValidColour(index) ? gPaletteRgb + kRgbBytes * index : nullptr; }
uint8_t* InfoEntry(int32_t index) {
    return gPaletteColourInfo && ValidColour(index) ? gPaletteColourInfo + kColourInfoBytes * index : nullptr;
}

// Both 0 and -1 mean that no command waits; a poll that ends normally turns 0 into -1.
bool ResultPending() { return gDialogueResult != 0 && gDialogueResult != kNothing; }

// Writes the three RGB values into entry `index`, as one undo step when `journal`.
void WriteEntry(int32_t index, const std::array<uint8_t, 3>& rgb, bool journal) {
    uint8_t* entry = RgbEntry(index);
    // The journal needs the old bytes, so it comes before the write. When it returns false the
    // entry stays as it was, and no colour changes without its undo step.
    if (!entry || (journal && !JournalPaletteBytes(entry, kRgbBytes, kPaletteEntryStep))) return;
    PaletteGrid::SetPaletteEntry(index, rgb[0], rgb[1], rgb[2]);
}

std::string Decimal(int32_t v) { return std::to_string(v); }

// The text as a whole decimal number (blanks around it allowed); false for anything else.
bool ReadNumber(const std::string& text, int32_t* value) {
    // Only spaces are trimmed, so " 42 " reads as 42.
    const size_t first = text.find_first_not_of(' '), last = text.find_last_not_of(' ');
    if (first == std::string::npos) return false;
    const char* begin = text.data() + first;
    const char* end = text.data() + last + 1;
    const auto [ptr, ec] = std::from_chars(begin, end, *value);
    // Parsing has to stop exactly at the end: "12a" fails there, and a number too large for 32
    // bits fails by its error code. A negative number passes, so callers check the range.
    return ec == std::errc() && ptr == end;
}

// The palette colours a swatch of `index` shows with its dither pattern.
std::array<uint8_t, 4> PatternOf(int32_t index) {
    // A temporary grid in dither mode works out the pattern, so the modes of the grids on screen
    // are not touched.
    PaletteGrid dither;
    dither.SetMode(PALGRID_DITHER);
    const PaletteGrid::Swatch s = dither.SwatchColours(index);
    return {s.colour[0], s.colour[1], s.colour[2], s.colour[3]};
}

// ---- the palette editor ------------------------------------------------------------------------

class PaletteEditorDialog : public BridgeDialog {
public:
    const char* ClassName() const override { return "CEditPalDlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    void OnInit(DialogControls& c) override;
    bool OnCommand(DialogControls& c, int32_t id, int32_t* endCode) override;
    void OnEditChange(DialogControls& c, int32_t id) override;
    void OnScroll(DialogControls& c, int32_t id) override;

    // -1 also stands for palette 0 of the block, where none is chosen yet.
    int32_t index = -1;  // the current palette, from 0
    int32_t count = 0;   // the number of palettes
};

// A dialog kept for the life of the program and its window while open.
template <typename Dialog>
struct KeptWindow {
    // Members are destroyed in reverse order, so the window goes before the dialog it was created
    // with; keep this order.
    std::unique_ptr<Dialog> dialog;
    std::unique_ptr<ModelessWindow> window;
    // Serves as an identity to compare with gEditorDialogWnd; it is 0 while there is no window.
    uintptr_t Handle() const { return reinterpret_cast<uintptr_t>(window.get()); }
    void Close() {
        // The two palette windows share gEditorDialogWnd, so it is cleared only if it still names
        // this one. Otherwise closing one window would make the other's launcher open it afresh.
        if (window && gEditorDialogWnd == Handle()) gEditorDialogWnd = 0;
        window.reset();
    }
    // The window was ended (a button that closes it) or destroyed: it goes; true then.
    bool Ended() {
        // A hidden window counts as ended just as a destroyed one does. With no window at all
        // nothing has ended, and the answer is false.
        if (!window || (window->Exists() && window->Visible())) return false;
        Close();
        return true;
    }
};
KeptWindow<PaletteEditorDialog> sEditor;

PaletteGrid* ColourGrid(DialogControls& c) { return c.Grid(IDC_PAL_GRID); }
PaletteGrid* StippleGrid(DialogControls& c) { return c.Grid(IDC_PAL_STIPPLES); }

void MarkGrids(DialogControls& c, uint32_t bits) {
    // The bits are added to the mode; those already set, such as a waiting pick, survive.
    for (PaletteGrid* g : {ColourGrid(c), StippleGrid(c)})
        if (g) g->SetMode(g->Mode() | bits);
}

// -1 without a grid, which ValidColour rejects like any index out of range.
int32_t ColourFirst(DialogControls& c) { return ColourGrid(c) ? ColourGrid(c)->SelectionStart() : -1; }
int32_t StippleFirst(DialogControls& c) { return StippleGrid(c) ? StippleGrid(c)->SelectionStart() : -1; }

void ShowTitle(DialogControls& c, const PaletteEditorDialog& d) {
    c.SetText(IDC_PAL_TITLE, "Palette " + Decimal(d.index + 1) + " of " + Decimal(d.count));
}

void ShowModelNames(DialogControls& c) {
    // A model number beyond the tables shows as RGB, matching the default branch of RgbToModel.
    const uint8_t model = gPaletteColourModel < kModels ? gPaletteColourModel : uint8_t(PALMODEL_RGB);
    for (int k = 0; k < 3; ++k) c.SetText(kLabels[k], kModelLabels[model][k]);
    c.SetText(IDC_PAL_MODEL, kModelNames[model]);
}

// The edits and trackbars show colour `index` in the current model (their handlers kept quiet).
void ShowComponents(DialogControls& c, int32_t index) {
    const uint8_t* rgb = RgbEntry(index);
    if (!rgb) return;
    const std::array<uint8_t, 3> v = RgbToModel(gPaletteColourModel, rgb[0], rgb[1], rgb[2]);
    // Setting the controls can call OnEditChange and OnScroll. Without the flag they would write
    // the shown values back into the palette, and the rounding of the HSV model could alter a
    // colour that was only looked at.
    gColourDialogFlag = 1;
    for (int k = 0; k < 3; ++k) {
        c.SetText(kEdits[k], Decimal(v[size_t(k)]));
        c.SetTrackPosition(kTracks[k], v[size_t(k)]);
    }
    gColourDialogFlag = 0;
}

// The previews and the stipple cells as the selections stand: the colour
// preview and the stipple preview with their dither patterns, the four cells
// plain (colour 0 where the position is transparent).
void DrawPreviews(DialogControls& c) {
    const int32_t a = ColourFirst(c), s = StippleFirst(c);
    if (ValidColour(a)) c.SetCellColours(IDC_PAL_COLOUR_PREVIEW, PatternOf(a));
    // Without a valid stipple colour the stipple preview and the four cells keep what they last
    // showed.
    if (!ValidColour(s)) return;
    c.SetCellColours(IDC_PAL_STIPPLE_PREVIEW, PatternOf(s));
    const uint8_t* info = InfoEntry(s);
    for (int k = 0; k < kDitherPositions; ++k) {
        const uint8_t colour = info && !info[kColourInfoClear + k] ? info[k] : 0;
        c.SetCellColours(kCells[k], {colour, colour, colour, colour});
    }
}

// The fields of OK and of every poll: the dither colours of stipple colour s
// (0 for a transparent position), colour a's index and its red, green, blue.
void WriteColourFields(uint8_t* b, int32_t a, int32_t s) {
    // An info entry starts with the four dither colours; the marks for transparent positions begin
    // at kColourInfoClear, in the same order.
    if (const uint8_t* info = InfoEntry(s))
        for (int k = 0; k < kDitherPositions; ++k) b[PALBLOCK_INFO1 + k] = info[kColourInfoClear + k] ? 0 : info[k];
    if (const uint8_t* rgb = RgbEntry(a))
        for (int k = 0; k < 3; ++k) b[kComponentAt[k]] = rgb[k];
}

// The three trackbars' components as RGB, written into colour a.
void ApplyTracks(DialogControls& c, int32_t a, bool journal, const PaletteEditorDialog& d) {
    // The trackbars hold components of the current model, not RGB, so they are converted before
    // the entry is written.
    const std::array<uint8_t, 3> rgb = ModelToRgb(gPaletteColourModel, c.TrackPosition(kTracks[0]),
                                                  c.TrackPosition(kTracks[1]), c.TrackPosition(kTracks[2]));
    WriteEntry(a, rgb, journal);
    // The entry is already written here, so the reselected grids and the previews below work from
    // the new colour.
    for (PaletteGrid* g : {ColourGrid(c), StippleGrid(c)})
        if (g) ReselectPalette(*g, d.index);
    DrawPreviews(c);
}

void PaletteEditorDialog::OnInit(DialogControls& c) {
    uint8_t* b = Block(kEditorBlockBytes);
    if (!b) return;
    // The block counts palettes from 1 and the dialog from 0: palette 2 of 3 gives index 1 and
    // count 3.
    index = b[PALBLOCK_PALETTE] - 1;
    count = b[PALBLOCK_PALETTES];
    // The anchor is the start of the selection and the colour its end; the polls store them back
    // the same way round.
    if (PaletteGrid* g = ColourGrid(c)) g->SetSelection(b[PALBLOCK_ANCHOR], b[PALBLOCK_COLOUR]);
    if (PaletteGrid* g = StippleGrid(c)) g->SetSelection(b[PALBLOCK_INFO_SECOND], b[PALBLOCK_INFO_COLOUR]);
    const uint8_t* rgb = RgbEntry(b[PALBLOCK_COLOUR]);
    for (int k = 0; k < 3; ++k) {
        c.SetTrackRange(kTracks[k], 0, 255);
        c.SetTrackPosition(kTracks[k], rgb ? rgb[k] : 0);
    }
    ShowTitle(c, *this);
    ShowModelNames(c);
    // The "Ranges" box opens unchecked.
    gPaletteRangesOn &= uint8_t(~1u);
}

void PaletteEditorDialog::OnScroll(DialogControls& c, int32_t id) {
    uint8_t* b = Block(kEditorBlockBytes);
    const int32_t a = ColourFirst(c);
    // The flag is up while code sets the controls itself; such changes must not reach the palette.
    if (gColourDialogFlag || !b || !ValidColour(a)) return;
    b[PALBLOCK_COLOUR] = uint8_t(a);
    bool changed = false;
    for (int k = 0; k < 3; ++k) {
        if (kTracks[k] != id) continue;
        const std::string text = Decimal(c.TrackPosition(id));
        // Compared before the edit is refreshed. A scroll message that leaves the number as it was
        // still applies the colour but adds no undo step.
        changed = c.Text(kEdits[k]) != text;
        // Keeps the new text from running OnEditChange, which would apply the same colour a second
        // time.
        gColourDialogFlag = 1;
        c.SetText(kEdits[k], text);
        gColourDialogFlag = 0;
    }
    ApplyTracks(c, a, changed, *this);
}

void PaletteEditorDialog::OnEditChange(DialogControls& c, int32_t id) {
    // An id that is not one of the three edits gives k = 3 and is turned away below.
    const int32_t k = int32_t(std::find(std::begin(kEdits), std::end(kEdits), id) - std::begin(kEdits));
    const int32_t a = ColourFirst(c);
    int32_t value = 0;
    // Text that is empty, not a number or outside 0 .. 255 changes nothing, so the colour keeps
    // its last valid value while the user is still typing.
    if (gColourDialogFlag || k >= 3 || !ValidColour(a) || !ReadNumber(c.Text(id), &value) || value < 0 || value > 255)
        return;
    c.SetTrackPosition(kTracks[k], value);
    ApplyTracks(c, a, true, *this);
}

// Most buttons do no palette work here: they leave a command in gDialogueResult and mark the grids
// for a later refresh. False keeps the window open; true ends it with *endCode.
bool PaletteEditorDialog::OnCommand(DialogControls& c, int32_t id, int32_t* endCode) {
    uint8_t* b = Block(kEditorBlockBytes);
    PaletteGrid* colours = ColourGrid(c);
    PaletteGrid* stipples = StippleGrid(c);
    // A command of the table: its result and grid marks, when no result waits.
    const auto leave = [&](uint32_t code, uint32_t marks) {
        // A command still waiting is not replaced. Callers fill block fields only after true, so
        // the fields of the waiting command stay intact.
        if (ResultPending()) return false;
        gDialogueResult = int32_t(code);
        MarkGrids(c, marks);
        return true;
    };
    const auto stippleFields = [&] {
        if (!b || !stipples) return;
        b[PALBLOCK_INFO_COLOUR] = uint8_t(stipples->SelectionEnd());
        b[PALBLOCK_INFO_SECOND] = uint8_t(stipples->SelectionStart());
    };
    const auto colourFields = [&] {
        if (!b || !colours) return;
        b[PALBLOCK_COLOUR] = uint8_t(colours->SelectionEnd());
        b[PALBLOCK_ANCHOR] = uint8_t(colours->SelectionStart());
    };
    const bool ranges = c.Checked(IDC_PAL_RANGES);
    switch (id) {
        case IDC_PAL_NEXT:
            // With 3 palettes the last index is 2, and Next does nothing there.
            if (index < count - 1) leave(PALCMD_NEXT_PALETTE, kMarkReload);
            return false;
        case IDC_PAL_PREVIOUS:
            if (index > 0) leave(PALCMD_PREVIOUS_PALETTE, kMarkReload);
            return false;
        case IDC_PAL_ADD_RANGE:
        case IDC_PAL_DEL_RANGE:
            // The buttons act only while "Ranges" is checked; the stipple selection then tells the
            // command which colours it covers.
            if (ranges && leave(id == IDC_PAL_ADD_RANGE ? PALCMD_ADD_RANGE : PALCMD_CLEAR_RANGE, kMarkRebuild))
                stippleFields();
            return false;
        case IDC_PAL_COPY:
            if (leave(PALCMD_COPY_COLOURS, kMarkRebuild)) colourFields();
            return false;
        case IDC_PAL_PASTE:
            // Pasting starts at the lower end whichever way the selection was dragged: from 40
            // back to 12 it starts at 12.
            if (leave(PALCMD_PASTE_COLOURS, kMarkReload) && b && colours)
                b[PALBLOCK_COLOUR] = uint8_t(std::min(colours->SelectionStart(), colours->SelectionEnd()));
            return false;
        case IDC_PAL_DEFAULT: leave(PALCMD_DEFAULT, kMarkReload); return false;
        case IDC_PAL_DELETE: leave(PALCMD_DELETE_PALETTE, kMarkReload); return false;
        case IDC_PAL_INSERT: leave(PALCMD_ADD_PALETTE, kMarkRebuild); return false;
        case IDC_PAL_LOAD: leave(PALCMD_LOAD_PALETTE_FILE, kMarkReload); return false;
        case IDC_PAL_SAVE: leave(PALCMD_SAVE_PALETTE_FILE, PALGRID_PICKED); return false;
        case IDC_PAL_SPREAD:
            // Spread goes even over a waiting result.
            gDialogueResult = int32_t(PALCMD_SPREAD);
            // The command is set without leave, so both selections are stored unconditionally for
            // it.
            stippleFields();
            colourFields();
            MarkGrids(c, kMarkRebuild);
            return false;
        case IDC_PAL_FAST:
            if (!leave(PALCMD_QUICK_PALETTE, kMarkRebuild)) return false;
            // With the handle at 0, the next launch that gets as far as its window test opens a
            // new window. If a result was waiting, the line above has already returned and the
            // window stays.
            gEditorDialogWnd = 0;
            *endCode = IDOK;
            return true;
        case IDC_PAL_RANGES:
            if (ranges) gPaletteRangesOn |= 1;
            else gPaletteRangesOn &= uint8_t(~1u);
            // SetMode replaces the whole mode here, so bits waiting in the stipple grid's mode are
            // not carried over.
            if (stipples) stipples->SetMode(ranges ? kStippleGridRangesMode : kStippleGridPlainMode);
            c.Redraw(IDC_PAL_STIPPLES);
            return false;
        case IDC_PAL_UNDO:
            // Undo acts at once instead of leaving a command. The rebuild bit on one grid is
            // enough, since the launcher tests both modes together; the picked bit makes the poll
            // reload the edits.
            UndoLastStep(UNDO_GROUP_CURRENT);
            if (stipples) stipples->SetMode(stipples->Mode() | PALGRID_REBUILD);
            if (colours) colours->SetMode(colours->Mode() | PALGRID_PICKED);
            return false;
        case IDC_PAL_MODEL:
            // Goes round RGB, CMY, HSV and back to RGB. Only the display changes; the stored
            // colour stays RGB.
            gPaletteColourModel = uint8_t((gPaletteColourModel + 1) % kModels);
            ShowModelNames(c);
            ShowComponents(c, ColourFirst(c));
            MarkGrids(c, kMarkRebuild);
            return false;
        case IDC_PAL_CELL0:
        case IDC_PAL_CELL1:
        case IDC_PAL_CELL2:
        case IDC_PAL_CELL3:
            // Only noted here; the next poll assigns the colour. Of two presses between polls the
            // later one counts.
            gStippleCellClicked = id;
            return false;
        case IDOK:
            if (b) {
                const int32_t a = ColourFirst(c);
                WriteColourFields(b, a, StippleFirst(c));
                // OK stores the start of the selection as the colour, where a poll stores its end;
                // the two differ only for a range.
                if (ValidColour(a)) b[PALBLOCK_COLOUR] = uint8_t(a);
            }
            // OK is not held back by a waiting command: it replaces it.
            gDialogueResult = DLGRESULT_OK;
            gEditorDialogWnd = 0;
            *endCode = IDOK;
            return true;
        case IDCANCEL:
            ModelessCancel();
            *endCode = IDCANCEL;
            return true;
        default: return false;
    }
}

// A stipple cell pressed since the last poll: dither position k of stipple
// colour s becomes colour a (colour 0 makes it transparent), as one undo step.
void AssignStippleCell(DialogControls& c, const PaletteEditorDialog& d, int32_t a, int32_t s) {
    // The subtraction relies on the four cell ids being consecutive, with IDC_PAL_CELL2 giving
    // position 2.
    const int32_t k = gStippleCellClicked - IDC_PAL_CELL0;
    uint8_t* info = InfoEntry(s);
    if (k < 0 || k >= kDitherPositions || !info) return;
    uint8_t& colour = info[k];
    uint8_t& clear = info[kColourInfoClear + k];
    // Nothing to record when the position already is what it would become;
    // colour 0's transparent positions stay so.
    const bool already = a == 0 ? clear != 0 : colour == a && clear == 0;
    const bool stays = s == 0 && clear != 0;
    // The whole info entry is journalled before either byte changes, so one undo brings back both
    // colour and mark.
    if (already || stays || !JournalPaletteBytes(info, kColourInfoBytes, kColourInfoStep)) return;
    if (a == 0) {
        // The old colour byte stays under the mark; readers test the mark first and show 0.
        clear = kColourInfoClearMark;
    } else {
        colour = uint8_t(a);
        clear = 0;
    }
    if (PaletteGrid* g = StippleGrid(c)) {
        g->SetMode(g->Mode() | kMarkReload);
        ReselectPalette(*g, d.index);
    }
}

void PollEditor(DialogControls& c, const PaletteEditorDialog& d, uint8_t* b) {
    PaletteGrid* colours = ColourGrid(c);
    PaletteGrid* stipples = StippleGrid(c);
    // Leaving here keeps a cell press pending, since the click is cleared only further down.
    if (!colours || !stipples || !ValidColour(colours->SelectionStart()) || !ValidColour(stipples->SelectionStart())) return;
    if (gStippleCellClicked) AssignStippleCell(c, d, colours->SelectionStart(), stipples->SelectionStart());
    // The engine changed the selections (a pick in the 3D view): the grids take them from the block.
    if (stipples->Mode() & PALGRID_EDITOR_SIGNAL) {
        // This must come before the fields are written below; otherwise the grids' old selections
        // would overwrite the ones the engine put in the block.
        stipples->SetSelection(b[PALBLOCK_INFO_SECOND], b[PALBLOCK_INFO_COLOUR]);
        // The signal is used up, and the rebuild bit makes the launcher reselect and redraw both
        // grids in the same call.
        stipples->SetMode((stipples->Mode() & ~PALGRID_EDITOR_SIGNAL) | PALGRID_REBUILD);
    }
    if (colours->Mode() & PALGRID_EDITOR_SIGNAL) {
        colours->SetSelection(b[PALBLOCK_ANCHOR], b[PALBLOCK_COLOUR]);
        colours->SetMode((colours->Mode() & ~PALGRID_EDITOR_SIGNAL) | PALGRID_REBUILD);
    }
    const int32_t a = colours->SelectionStart(), s = stipples->SelectionStart();
    WriteColourFields(b, a, s);
    b[PALBLOCK_ANCHOR] = uint8_t(a);
    b[PALBLOCK_COLOUR] = uint8_t(colours->SelectionEnd());
    b[PALBLOCK_INFO_SECOND] = uint8_t(s);
    b[PALBLOCK_INFO_COLOUR] = uint8_t(stipples->SelectionEnd());
    // Cleared even when the press changed nothing, so that it is not applied again at the next
    // poll.
    gStippleCellClicked = 0;
    if (colours->Mode() & PALGRID_PICKED) {
        // The user picked colours: a single one shows in the edits and trackbars.
        colours->ClearModeBits(PALGRID_PICKED);
        // For a range, or for colour 0, the edits and trackbars keep their earlier values.
        if (a == colours->SelectionEnd() && a > 0) {
            ShowComponents(c, a);
            ReselectPalette(*colours, d.index);
        }
    }
    stipples->ClearModeBits(PALGRID_PICKED);
}

void OpenEditor(uint8_t* b) {
    PaletteEditorDialog& d = *sEditor.dialog;
    DialogRunner* runner = CurrentDialogRunner();
    // The block chooses the model the window starts with; a number beyond the tables falls back to
    // RGB.
    gPaletteColourModel = b[PALBLOCK_MODEL] < kModels ? b[PALBLOCK_MODEL] : uint8_t(PALMODEL_RGB);
    sEditor.window = runner ? runner->CreateModeless(kPaletteEditorTemplate, d) : nullptr;
    if (!sEditor.window) {
        // No window can be shown: the dialogue ends as cancelled.
        gDialogueResult = DLGRESULT_CANCEL;
        return;
    }
    sEditor.window->Show(true);
    DialogControls& c = sEditor.window->Controls();
    if (PaletteGrid* g = StippleGrid(c)) {
        // The window exists by now and OnInit has set the selection; the rebuild bit makes a
        // following poll refresh the grids in full.
        g->SetMode(kStippleGridEditMode | PALGRID_REBUILD);
        ReselectPalette(*g, d.index);
    }
    if (PaletteGrid* g = ColourGrid(c)) {
        g->SetMode(kPaletteGridEditMode | PALGRID_REBUILD);
        ReselectPalette(*g, d.index);
    }
    // A flag left raised would silence the edit and trackbar handlers of the new window.
    gColourDialogFlag = 0;
    gEditorDialogWnd = sEditor.Handle();
    if (b[PALBLOCK_PALETTE] == 0 && b[PALBLOCK_PALETTES] >= 1) {
        // No palette chosen yet: the engine selects the first.
        gDialogueResult = int32_t(PALCMD_NEXT_PALETTE);
        // The picked bit lets the poll after the command load the controls from the newly chosen
        // palette.
        MarkGrids(c, kMarkReload);
    }
    DrawPreviews(c);
}

// ---- the quick palette --------------------------------------------------------------------------

class QuickPaletteDialog : public BridgeDialog {
public:
    const char* ClassName() const override { return "CEditCQuickDlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    void OnInit(DialogControls& c) override;
    bool OnCommand(DialogControls& c, int32_t id, int32_t* endCode) override;
    void OnEditChange(DialogControls&, int32_t) override {
        // Here the flag means "typed since the last poll"; PollQuick reads the edits and lowers
        // it. No colour is written while the message is handled.
        if (!gColourDialogFlag) gColourDialogFlag = 1;
    }
};

KeptWindow<QuickPaletteDialog> sQuick;

void QuickPaletteDialog::OnInit(DialogControls& c) {
    if (PaletteGrid* g = c.Grid(IDC_QPAL_GRID)) g->SetMode(g->Mode() | PALGRID_PICKED);
    // The edits start from the block's components, not from the palette entry.
    if (const uint8_t* b = Block(kQuickBlockBytes))
        for (int k = 0; k < 3; ++k) c.SetText(kQuickEdits[k], Decimal(b[kComponentAt[k]]));
}

bool QuickPaletteDialog::OnCommand(DialogControls& c, int32_t id, int32_t* endCode) {
    switch (id) {
        case IDC_QPAL_NEXT: {
            const PaletteGrid* g = c.Grid(IDC_QPAL_GRID);
            uint8_t* b = Block(kQuickBlockBytes);
            const int32_t picked = g ? g->SelectionStart() : -1;
            // Without a block or a valid pick the command still goes out, with the block as it
            // was.
            if (b && ValidColour(picked)) {
                if (const uint8_t* rgb = RgbEntry(picked))
                    for (int k = 0; k < 3; ++k) b[kComponentAt[k]] = rgb[k];
                b[PALBLOCK_COLOUR] = uint8_t(picked);
            }
            gDialogueResult = int32_t(PALCMD_NEXT_PALETTE);
            gEditorDialogWnd = 0;
            *endCode = IDOK;
            return true;
        }
        case IDOK:
        // Closing and cancelling end alike, because the polls have already written typed values
        // into the palette.
        case IDCANCEL:
            ModelessOk();
            *endCode = IDOK;
            return true;
        default: return false;
    }
}

// An edit's integer as the quick palette reads it: its first characters, a
// leading number (0 for none), kept to the low byte.
uint8_t QuickValue(const std::string& text) {
    // More lenient than ReadNumber: "12x" reads as 12 and "abc" as 0. Values are not limited to
    // the range but wrap: 300 becomes 44 and -1 becomes 255.
    return uint8_t(std::strtol(text.substr(0, kQuickEditChars).c_str(), nullptr, 10));
}

// Handles two events since the last call: typing moves values from the edits to the palette, and a
// pick moves them from the palette to the edits.
void PollQuick(DialogControls& c, uint8_t* b) {
    PaletteGrid* grid = c.Grid(IDC_QPAL_GRID);
    if (!grid) return;
    if (gColourDialogFlag) {
        // Typed since the last poll: the entry takes the three values.
        const int32_t picked = grid->SelectionStart();
        if (ValidColour(picked)) b[PALBLOCK_COLOUR] = uint8_t(picked);
        std::array<uint8_t, 3> rgb{};
        bool differs = false;
        for (int k = 0; k < 3; ++k) {
            rgb[size_t(k)] = QuickValue(c.Text(kQuickEdits[k]));
            // The block holds the values last shown or typed, so it tells whether anything is new.
            // Retyping the same number writes no entry and adds no undo step.
            differs |= rgb[size_t(k)] != b[kComponentAt[k]];
            b[kComponentAt[k]] = rgb[size_t(k)];
        }
        gDialogueResult = kNothing;
        if (differs && ValidColour(picked)) {
            WriteEntry(picked, rgb, true);
            grid->SetMode(grid->Mode() | PALGRID_REBUILD);
            ReselectPalette(*grid, gPaletteNumber);
        }
        gColourDialogFlag = 0;
    }
    if (grid->Mode() & PALGRID_PICKED) {
        // The user picked a colour: its values go to the block and the edits.
        const int32_t picked = grid->SelectionStart();
        if (const uint8_t* rgb = RgbEntry(picked)) {
            gColourDialogFlag = 1;
            b[PALBLOCK_COLOUR] = uint8_t(picked);
            for (int k = 0; k < 3; ++k) {
                b[kComponentAt[k]] = rgb[k];
                c.SetText(kQuickEdits[k], Decimal(rgb[k]));
            }
        }
        // Filling the edits raises the same flag as typing; if it stayed up, the next poll would
        // take these values as typed.
        gColourDialogFlag = 0;
        grid->ClearModeBits(PALGRID_PICKED);
    }
}

std::unique_ptr<BridgeDialog> MakeEditor(const char*) { return std::make_unique<PaletteEditorDialog>(); }
std::unique_ptr<BridgeDialog> MakeQuick(const char*) { return std::make_unique<QuickPaletteDialog>(); }

}  // namespace

// Called again and again while the dialogue runs. A call closes, opens or polls the window, and
// the result it leaves tells the engine whether to act.
void LaunchPaletteEditor(const char* name) {
    if (IsCloseRequest(name)) {
        sEditor.Close();
        return;
    }
    if (!sEditor.dialog) sEditor.dialog = std::make_unique<PaletteEditorDialog>();
    PaletteEditorDialog& d = *sEditor.dialog;
    // Ended between two polls: the window goes, its result stands.
    if (sEditor.Ended()) {
        // A command or end code left by the closing button is kept; only an empty result becomes
        // -1.
        if (gDialogueResult == 0) gDialogueResult = kNothing;
        return;
    }
    uint8_t* b = Block(kEditorBlockBytes);
    if (!b) {
        // No data block to edit: the dialogue ends as cancelled.
        sEditor.Close();
        gDialogueResult = DLGRESULT_CANCEL;
        return;
    }
    // The engine may have added, deleted or changed palettes since the last call; the block is the
    // authority, and the marks bring title and grids up to date.
    if (b[PALBLOCK_PALETTES] != d.count || b[PALBLOCK_PALETTE] - 1 != d.index) {
        d.count = b[PALBLOCK_PALETTES];
        d.index = b[PALBLOCK_PALETTE] - 1;
        if (sEditor.window && sEditor.window->Exists()) MarkGrids(sEditor.window->Controls(), kMarkRebuild);
    }
    // A handle of 0 asks for a fresh window even if the old one is still there, so that one is
    // closed first.
    if (!sEditor.window || gEditorDialogWnd == 0) {
        sEditor.Close();
        OpenEditor(b);
        return;
    }
    PumpMessages();
    // Handlers run during the pump and may end the window or leave a command. Polling after that
    // would overwrite the command's fields: Paste's start colour would be replaced by the end of
    // the selection.
    if (sEditor.Ended() || ResultPending()) return;
    DialogControls& c = sEditor.window->Controls();
    PollEditor(c, d, b);
    PaletteGrid* colours = ColourGrid(c);
    PaletteGrid* stipples = StippleGrid(c);
    // Tested after the poll, so a rebuild requested by an engine signal or a cell press is carried
    // out in this same call.
    if (colours && stipples && ((colours->Mode() | stipples->Mode()) & PALGRID_REBUILD)) {
        ShowTitle(c, d);
        ReselectPalette(*colours, d.index);
        ReselectPalette(*stipples, d.index);
        ReselectPalette(*colours, d.index);
        c.Redraw(IDC_PAL_GRID);
        c.Redraw(IDC_PAL_STIPPLES);
        gColourDialogFlag = 0;
    }
    DrawPreviews(c);
    if (!(gEngineStateFlags & kPaletteIgnorePointerFlag)) {
        const uint16_t buttons = ReadMousePosition(nullptr, nullptr);
        if (buttons & POINTER_BUTTONS) {
            // A press in the 3D view: the engine picks there and changes the selections.
            gLastInputModifiers = uint8_t(buttons & POINTER_BUTTONS);
            gDialogueResult = int32_t(DLGRESULT_VIEW_CLICK);
            // Tells the next poll to take the selections from the block, where the engine puts its
            // pick, instead of writing the old ones over them.
            MarkGrids(c, PALGRID_EDITOR_SIGNAL);
        }
    }
    if (gDialogueResult == 0) gDialogueResult = kNothing;
}

// Opens, polls or closes the quick palette in the same manner, but a call that only opens the
// window returns before any polling.
void LaunchQuickPalette(const char* name) {
    if (IsCloseRequest(name)) {
        sQuick.Close();
        return;
    }
    if (!sQuick.dialog) sQuick.dialog = std::make_unique<QuickPaletteDialog>();
    if (sQuick.Ended()) return;
    uint8_t* b = Block(kQuickBlockBytes);
    if (!b) {
        sQuick.Close();
        gDialogueResult = DLGRESULT_CANCEL;
        return;
    }
    if (!sQuick.window || gEditorDialogWnd == 0) {
        sQuick.Close();
        DialogRunner* runner = CurrentDialogRunner();
        sQuick.window = runner ? runner->CreateModeless(kQuickPaletteTemplate, *sQuick.dialog) : nullptr;
        if (!sQuick.window) {
            gDialogueResult = DLGRESULT_CANCEL;
            return;
        }
        if (PaletteGrid* g = sQuick.window->Controls().Grid(IDC_QPAL_GRID)) {
            g->SetSelection(b[PALBLOCK_COLOUR]);
            g->SetMode(kQuickGridMode);
        }
        // OnInit's own texts may have raised the flag; lowering it keeps the first poll from
        // treating them as typing.
        gColourDialogFlag = 0;
        sQuick.window->Show(true);
        gEditorDialogWnd = sQuick.Handle();
        return;
    }
    // The poll comes before the pump here, so what is typed or picked during this pump is handled
    // by the next call.
    PollQuick(sQuick.window->Controls(), b);
    PumpMessages();
    // Called for its effect: a window ended during the pump is released now and not at the next
    // call.
    sQuick.Ended();
}

// Only the windows go; the dialog objects stay for reuse, and the editor's keeps its index and
// count.
void ClosePaletteWindows() {
    sEditor.Close();
    sQuick.Close();
}

void RegisterPaletteDialogs() {
    // The last field is the launcher that opens and polls the window, which these modeless dialogs
    // need besides their factory.
    RegisterBridgeDialog({"CEditPalDlg", &kPaletteEditorTemplate, MakeEditor, LaunchPaletteEditor});
    RegisterBridgeDialog({"CEditCQuickDlg", &kQuickPaletteTemplate, MakeQuick, LaunchQuickPalette});
}
