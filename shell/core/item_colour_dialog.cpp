// The item colour dialog (see item_dialog.h).
#include <string>

#include "engine/core/bytes.h"
#include "engine/dialogue/item_edit_block.h"
#include "engine/dialogue/resources.h"
#include "engine/shell_services.h"
#include "shell/core/child_sheet.h"
#include "shell/core/dialogue_bridge.h"
#include "shell/core/item_dialog.h"
#include "shell/core/palette_grid.h"
#include "shell/core/shell_state.h"

namespace {

enum : int32_t { COLPAGE_FOREGROUND, COLPAGE_BACKGROUND, COLPAGE_OUTLINE, COLPAGE_CUSTOM, kColourPages };
enum : int32_t { OUTLINE_NORMAL, OUTLINE_BUTTON, OUTLINE_EDITABLE, kOutlinePages };
constexpr int32_t kPageBits = 0x0F, kOutlinePageShift = 4;
constexpr uint32_t kGridMode = 258;  // dithered swatches, the picture rebuilt
constexpr int32_t kSwatchIds = 0x10000;  // a radio button's swatch: its id + this

// One radio button: the colour number it stands for and its caption. A row's place in its list
// also picks the button's id, so captions, colours and ids stay in step only while the three keep
// the same order. No number stands in two of the lists below, so a stored colour checks at most
// one radio button in the whole dialog.
struct T_CAPTIONED {
    int32_t colour;
    const char* caption;
};
const std::vector<T_CAPTIONED> kForeground = {
    {280, "Item Foreground Color"},     {282, "Title Foreground Color"}, {284, "Editable Foreground Color"},
    {286, "Button Foreground Color"},   {287, "Disable Foreground Color"}, {293, "Slider Foreground Color"},
    {294, "Cursor Color"},
};
const std::vector<T_CAPTIONED> kBackground = {
    {279, "Item Background Color"},   {281, "Title Background Color"}, {283, "Editable Background Color"},
    {285, "Button Background Color"}, {291, "Slider Handle Color"},    {292, "Slider Background Color"},
    {288, "Group Background Color"},  {290, "Pane Background Color"},
};
const std::vector<T_CAPTIONED> kNormal = {
    {259, "Indented Top"}, {260, "Indented Bottom"}, {289, "Group Outline"},
    {257, "Raised Top"},   {258, "Raised Bottom"},   {256, "Disabled Outline"},
};
const std::vector<T_CAPTIONED> kButton = {
    {266, "Indented Outer"}, {264, "Indented Top Inner"}, {265, "Indented Bottom Inner"},
    {263, "Raised Outer"},   {261, "Raised Top Inner"},   {262, "Raised Bottom Inner"},
};
const std::vector<T_CAPTIONED> kEditable = {
    {267, "Indented Top Outer"},
    {269, "Indented Top Inner"},
    {270, "Indented Bottom Inner"},
    {268, "Indented Bottom Outer"},
};
// The radio buttons of each page; the Foreground page's last one has an id apart.
constexpr int32_t kCursorRadio = 2518;
// Consecutive ids from `first` on: a count of 3 gives first, first + 1 and first + 2. The resource
// ids of a page must therefore run without a gap.
std::vector<int32_t> Radios(int32_t first, size_t count) {
    std::vector<int32_t> ids;
    for (size_t i = 0; i < count; ++i) ids.push_back(first + int32_t(i));
    return ids;
}
// Pairs colours[i] with radios[i]. Load and Save run over the radios and index the colours with
// the same number, so a caller must pass exactly as many ids as the list has rows.
T_COLOURPAGE PageOf(const std::vector<T_CAPTIONED>& list, std::vector<int32_t> radios) {
    T_COLOURPAGE p;
    for (const T_CAPTIONED& c : list) p.colours.push_back(c.colour);
    p.radios = std::move(radios);
    return p;
}
// Six consecutive ids for the first six rows, then kCursorRadio for the seventh. The cursor colour
// must stay the last row of kForeground, or its button would pick another colour.
std::vector<int32_t> ForegroundRadios() {
    std::vector<int32_t> ids = Radios(IDC_COL_FG_FIRST, kForeground.size() - 1);
    ids.push_back(kCursorRadio);
    return ids;
}
// Built from the lists at program start, in the order of the file, so it has to stay below them.
// The index is COLPAGE_FOREGROUND or COLPAGE_BACKGROUND.
const T_COLOURPAGE kPages[] = {
    PageOf(kForeground, ForegroundRadios()),
    PageOf(kBackground, Radios(IDC_COL_BG_FIRST, kBackground.size())),
};
const T_COLOURPAGE kOutlines[kOutlinePages] = {
    PageOf(kNormal, Radios(IDC_COL_NORMAL_FIRST, kNormal.size())),
    PageOf(kButton, Radios(IDC_COL_BUTTON_FIRST, kButton.size())),
    PageOf(kEditable, Radios(IDC_COL_EDITABLE_FIRST, kEditable.size())),
};

// Edits one colour number in the caller's block, in place. The radio pages and the palette grid
// are different views of that number: a page change stores the choice of the page left, then sets
// up the page entered from the stored number.
class ColourDialog : public BridgeDialog {
public:
    const char* ClassName() const override { return "CEditEColourDialog"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::PersistentDialog; }

    void OnInit(DialogControls& c) override {
        block_ = static_cast<uint8_t*>(gDialogueData);
        if (!block_) return;
        c.SetTitle(block_[COLOUREDIT_WHICH] == 1 ? "Background Color" : "Foreground Color");
        if (PaletteGrid* grid = c.Grid(IDC_COL_GRID)) grid->SetMode(kGridMode);
        c.Redraw(IDC_COL_GRID);
        const uint8_t pages = block_[COLOUREDIT_PAGES];
        // One byte holds both start pages, the outer sheet's in the low four bits and the outline
        // sheet's in the high four. 0x12 opens Outline with its Button page in front. Larger
        // numbers are cut to the last page, so 0x0F opens Custom.
        shown_ = std::min<int32_t>(pages & kPageBits, kColourPages - 1);
        outline_ = std::min<int32_t>(pages >> kOutlinePageShift, kOutlinePages - 1);
        c.SetListRow(IDC_COL_SHEET, shown_);
        c.SetListRow(IDC_COL_OUTLINE_SHEET, outline_);
        Load(c);
    }

    bool OnPageChange(DialogControls& c, int32_t id, int32_t, int32_t to) override {
        if (!block_) return false;
        // Must come before shown_ or outline_ changes: Save finds the buttons to read through
        // RadioPage(), which goes by these two.
        Save(c);
        if (id == IDC_COL_OUTLINE_SHEET) outline_ = to;
        else shown_ = to;
        Load(c);
        return true;
    }

    bool OnCommand(DialogControls& c, int32_t id, int32_t* endCode) override {
        // Cancel leaves gDialogueResult as LaunchColour preset it. A page change may already have
        // stored a colour in the block, so the result, not the block, tells the caller that the
        // choice was dropped.
        if (id == IDCANCEL || !block_) {
            *endCode = IDCANCEL;
            return true;
        }
        if (id != IDOK) return false;
        Save(c);
        gDialogueResult = int32_t(RESULT_OK);
        *endCode = IDOK;
        return true;
    }

private:
    int32_t Colour() const { return LoadI32(block_, COLOUREDIT_COLOUR); }
    // Null on the Custom page, which has the grid in place of radio buttons; Load and Save take
    // that as their cue to use the grid.
    const T_COLOURPAGE* RadioPage() const {
        if (shown_ == COLPAGE_FOREGROUND || shown_ == COLPAGE_BACKGROUND) return &kPages[shown_];
        if (shown_ == COLPAGE_OUTLINE) return &kOutlines[outline_];
        return nullptr;
    }
    void Load(DialogControls& c) {
        if (const T_COLOURPAGE* p = RadioPage()) {
            for (size_t i = 0; i < p->radios.size(); ++i) {
                // A colour that is not on this page leaves all its buttons unchecked, and Save
                // then keeps the stored colour.
                c.SetCheck(p->radios[i], p->colours[i] == Colour());
                ShowColourCell(c, p->radios[i] + kSwatchIds, p->colours[i]);
            }
            return;
        }
        if (PaletteGrid* grid = c.Grid(IDC_COL_GRID)) {
            grid->SetSelection(InterfaceColourIndex(Colour()));
            c.Redraw(IDC_COL_GRID);
        }
    }
    void Save(DialogControls& c) {
        if (const T_COLOURPAGE* p = RadioPage()) {
            for (size_t i = 0; i < p->radios.size(); ++i)
                if (c.Checked(p->radios[i])) StoreI32(block_, COLOUREDIT_COLOUR, p->colours[i]);
            return;
        }
        // A palette colour picked on the grid replaces the colour; the colour's own index keeps it.
        if (PaletteGrid* grid = c.Grid(IDC_COL_GRID)) {
            const int32_t picked = grid->SelectionStart();
            // Colour 280, say, is shown as the palette entry InterfaceColourIndex gives for it. If
            // that entry is still selected, 280 stays stored and is not turned into a fixed
            // palette number. A negative selection changes nothing either.
            if (picked >= 0 && picked != InterfaceColourIndex(Colour())) StoreI32(block_, COLOUREDIT_COLOUR, picked);
        }
    }

    uint8_t* block_ = nullptr;
    int32_t shown_ = COLPAGE_FOREGROUND, outline_ = OUTLINE_NORMAL;
};

T_DLGTEMPLATE MakeColourTemplate() {
    T_DLGTEMPLATE t{IDD_COLOUR_DIALOG, "Foreground Color", 240, 230, 8, "Sans Serif", {}};
    auto& c = t.controls;
    c.push_back({T_CONTROLKIND::Tabs, IDC_COL_SHEET, "Foreground\tBackground\tOutline\tCustom", 6, 6, 228, 196});
    // `tabs` is the id of the tab control that owns the page. `page` counts from 1, while shown_
    // and outline_ count from 0: COLPAGE_BACKGROUND is 1, its controls are on page 2.
    auto add = [&c](int32_t tabs, int16_t page, T_CONTROLKIND kind, int32_t id, const char* caption, int16_t x, int16_t y,
                    int16_t w, int16_t h) {
        T_DLGCONTROL d{kind, id, caption, x, y, w, h};
        d.page = page;
        d.tabs = tabs;
        c.push_back(d);
    };
    // A page of radio buttons, each with a swatch of its colour beside it.
    auto radioPage = [&](int32_t tabs, int16_t page, const std::vector<T_CAPTIONED>& list, const T_COLOURPAGE& p, int16_t top) {
        for (size_t i = 0; i < list.size(); ++i)
            add(tabs, page, T_CONTROLKIND::RadioButton, p.radios[i], list[i].caption, 30, int16_t(top + 15 * i), 150, 10);
        // The swatch's id is the radio button's plus 0x10000, so button 2518 has swatch 68054.
        // Load works out the same sum to colour it.
        for (size_t i = 0; i < list.size(); ++i)
            add(tabs, page, T_CONTROLKIND::ColourCell, p.radios[i] + kSwatchIds, "", 8, int16_t(top + 15 * i), 18, 10);
    };
    radioPage(IDC_COL_SHEET, 1, kForeground, kPages[0], 8);
    radioPage(IDC_COL_SHEET, 2, kBackground, kPages[1], 8);
    add(IDC_COL_SHEET, 3, T_CONTROLKIND::Tabs, IDC_COL_OUTLINE_SHEET, "Normal\tButton\tEditable", 4, 4, 216, 170);
    radioPage(IDC_COL_OUTLINE_SHEET, 1, kNormal, kOutlines[0], 8);
    radioPage(IDC_COL_OUTLINE_SHEET, 2, kButton, kOutlines[1], 8);
    radioPage(IDC_COL_OUTLINE_SHEET, 3, kEditable, kOutlines[2], 8);
    add(IDC_COL_SHEET, 4, T_CONTROLKIND::PaletteGrid, IDC_COL_GRID, "", 8, 8, 160, 160);
    c.push_back({T_CONTROLKIND::PushButton, IDCANCEL, "Cancel", 124, 208, 50, 14});
    c.push_back({T_CONTROLKIND::DefPushButton, IDOK, "OK", 180, 208, 50, 14});
    return t;
}
const T_DLGTEMPLATE kColourTemplate = MakeColourTemplate();

std::unique_ptr<BridgeDialog> MakeColour(const char*) { return std::make_unique<ColourDialog>(); }

// The result is set to cancel first, so that a launch without data or without a runner, and a
// dialog left by Cancel, all report the same to the caller.
void LaunchColour(const char*) {
    gDialogueResult = int32_t(RESULT_CANCEL);
    DialogRunner* runner = CurrentDialogRunner();
    if (!gDialogueData || !runner) return;
    ColourDialog dialog;
    runner->RunModal(kColourTemplate, dialog);
}

}  // namespace

// Refers to a table filled at program start, so it must not be called from another file's static
// initialisers, whose order against this one is not fixed.
const T_COLOURPAGE& ForegroundColours() { return kPages[0]; }
const T_COLOURPAGE& BackgroundColours() { return kPages[1]; }

void RegisterItemColourDialog() {
    RegisterBridgeDialog({"CEditEColourDialog", &kColourTemplate, MakeColour, LaunchColour});
}
