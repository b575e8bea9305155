/*
 * Builds the templates and behaviour of the image editor's tool dialogs and registers them with
 * the dialogue bridge. The width, spray and colour dialogs work on a small block at gDialogueData,
 * which Block hands out only when it has enough room, and they answer through gDialogueResult. A
 * colour picker runs its own message loop in RunPicker, with gEditorDialogWnd marking that a
 * window is open. The textures dialog stands apart: RunImportExportTexturesDialog starts it, it
 * enters the image editor when that is not running, and it makes an image current before working
 * on it.
 */
#include "shell/core/image_tool_dialogs.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>
#include <utility>
#include <vector>

#include "editors/image/image_canvas.h"
#include "editors/image/image_data.h"
#include "editors/image/image_editor.h"
#include "editors/image/image_exchange.h"
#include "editors/image/image_remap.h"
#include "editors/image/image_slots.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/run/beholder.h"
#include "engine/dialogue/resources.h"
#include "engine/shell_services.h"
#include "shell/core/dialog_behaviour.h"
#include "shell/core/dialogue_bridge.h"
#include "shell/core/facet_colour_dialog.h"
#include "shell/core/palette_grid.h"
#include "shell/core/shell_state.h"
#include "shell/core/view_step.h"

namespace {

using K = T_CONTROLKIND;
// The blocks: EDIT_P_BRUSH {int16 width}; EDIT_P_SPRAYCAN {int16 radius, int16 flow}.
enum : int32_t { LINEWIDTH_WIDTH = 0, kLineWidthBytes = 2, SPRAY_RADIUS = 0, SPRAY_FLOW = 2, kSprayBytes = 4 };

T_DLGCONTROL Ok(int16_t x, int16_t y) { return {K::DefPushButton, IDOK, "OK", x, y, 50, 14}; }
T_DLGCONTROL Cancel(int16_t x, int16_t y) { return {K::PushButton, IDCANCEL, "Cancel", x, y, 50, 14}; }

const T_DLGTEMPLATE kLineWidthTemplate = {IDD_IMAGE_LINE_WIDTH,
                                          "Line Width",
                                          186,
                                          46,
                                          8,
                                          "Sans Serif",
                                          {{K::Trackbar, IDC_LINE_WIDTH_TRACK, "", 7, 7, 80, 14},
                                           {K::Static, IDC_LINE_WIDTH_TEXT, "", 90, 10, 14, 8},
                                           {K::Static, -1, "pixel(s)", 106, 10, 20, 8},
                                           Ok(129, 7),
                                           Cancel(129, 24)}};

const T_DLGTEMPLATE kSprayTemplate = {IDD_IMAGE_SPRAY_CAN,
                                      "Spray Can Settings",
                                      200,
                                      62,
                                      8,
                                      "Sans Serif",
                                      {{K::Static, -1, "Radius", 7, 9, 25, 8},
                                       {K::Trackbar, IDC_SPRAY_RADIUS_TRACK, "", 34, 7, 60, 14},
                                       {K::Edit, IDC_SPRAY_RADIUS_EDIT, "", 96, 8, 20, 12},
                                       {K::Static, -1, "pixels", 119, 10, 22, 8},
                                       {K::Static, -1, "Flow", 7, 30, 25, 8},
                                       {K::Trackbar, IDC_SPRAY_FLOW_TRACK, "", 34, 28, 60, 14},
                                       {K::Edit, IDC_SPRAY_FLOW_EDIT, "", 96, 29, 20, 12},
                                       {K::Static, -1, "pixels", 119, 31, 22, 8},
                                       Ok(143, 7),
                                       Cancel(143, 24)}};

// Close carries IDOK, yet ColourPickerDialog answers DLGRESULT_CANCEL for it: a colour is taken by
// a click in the grid, not by a button.
T_DLGTEMPLATE PickerTemplate(int32_t number, const char* caption, int32_t grid) {
    return {number, caption, 200, 142, 8, "Sans Serif",
            {{K::PaletteGrid, grid, "", 7, 7, 128, 128}, {K::DefPushButton, IDOK, "Close", 143, 7, 50, 14}}};
}
const T_DLGTEMPLATE kLeftTemplate = PickerTemplate(IDD_IMAGE_LEFT_COLOUR, "Left Color", IDC_LEFT_COLOUR_GRID);
const T_DLGTEMPLATE kRightTemplate = PickerTemplate(IDD_IMAGE_RIGHT_COLOUR, "Right Color", IDC_RIGHT_COLOUR_GRID);

const T_DLGTEMPLATE kTexturesTemplate = {IDD_IMPORT_EXPORT_TEXTURES,
                                         "Import/Export Textures",
                                         200,
                                         140,
                                         8,
                                         "Sans Serif",
                                         {{K::MultiListBox, IDC_TEXTURES_LIST, "", 7, 7, 126, 126},
                                          {K::PushButton, IDC_TEXTURES_IMPORT, "&Import", 143, 7, 50, 14},
                                          {K::PushButton, IDC_TEXTURES_EXPORT, "&Export", 143, 24, 50, 14},
                                          {K::PushButton, IDC_TEXTURES_DELETE, "&Delete", 143, 41, 50, 14},
                                          {K::PushButton, IDC_TEXTURES_RENAME, "&Rename", 143, 58, 50, 14},
                                          {K::PushButton, IDC_TEXTURES_REMAP, "Re&map", 143, 75, 50, 14},
                                          {K::DefPushButton, IDCANCEL, "Close", 143, 119, 50, 14}}};

// Null when no block is set or DialDataRoom reports fewer than `bytes` bytes. The width and spray
// dialogs ask again at each event instead of keeping the pointer; on null they show the minimum or
// skip the store.
uint8_t* Block(int32_t bytes) {
    auto* block = static_cast<uint8_t*>(gDialogueData);
    return block && DialDataRoom(block) >= bytes ? block : nullptr;
}

// ---- Line Width ------------------------------------------------------------------------------------
class LineWidthDialog : public BridgeDialog {
public:
    const char* ClassName() const override { return "CEditPBrushDlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    void OnInit(DialogControls& c) override {
        const uint8_t* block = Block(kLineWidthBytes);
        const int32_t width = block ? LoadI16(block, LINEWIDTH_WIDTH) : kLineWidthMin;
        // The range goes in before the position, so that the position is set against the right
        // limits.
        c.SetTrackRange(IDC_LINE_WIDTH_TRACK, kLineWidthMin, kLineWidthMax);
        c.SetTrackPosition(IDC_LINE_WIDTH_TRACK, width);
        c.SetText(IDC_LINE_WIDTH_TEXT, std::to_string(width));
        c.SetFocus(IDC_LINE_WIDTH_TRACK);
    }
    // A move is stored at once, so the block already holds the new width when OK is pressed. The
    // text follows the trackbar even when there is no block to write to.
    void OnScroll(DialogControls& c, int32_t id) override {
        if (id != IDC_LINE_WIDTH_TRACK) return;
        const int32_t width = std::clamp(c.TrackPosition(id), kLineWidthMin, kLineWidthMax);
        if (uint8_t* block = Block(kLineWidthBytes)) StoreI16(block, LINEWIDTH_WIDTH, int16_t(width));
        c.SetText(IDC_LINE_WIDTH_TEXT, std::to_string(width));
    }
    // Only OK writes gDialogueResult. Cancel leaves it as it was and does not put an earlier width
    // back into the block.
    bool OnCommand(DialogControls&, int32_t id, int32_t* endCode) override {
        if (id != IDOK && id != IDCANCEL) return false;
        if (id == IDOK) gDialogueResult = DLGRESULT_OK;
        *endCode = id;
        return true;
    }
};

// ---- Spray Can Settings -----------------------------------------------------------------------------
struct T_SPRAYFIELD {
    int32_t track, edit, offset, least, most;
};
// The offsets follow the block's layout, radius at byte 0 and flow at byte 2. Another number would
// need a row here, a larger kSprayBytes and its controls in kSprayTemplate.
constexpr T_SPRAYFIELD kSprayFields[] = {
    {IDC_SPRAY_RADIUS_TRACK, IDC_SPRAY_RADIUS_EDIT, SPRAY_RADIUS, kSprayRadiusMin, kSprayRadiusMax},
    {IDC_SPRAY_FLOW_TRACK, IDC_SPRAY_FLOW_EDIT, SPRAY_FLOW, kSprayFlowMin, kSprayFlowMax},
};

class SprayCanDialog : public BridgeDialog {
public:
    const char* ClassName() const override { return "CEditPSprayCanDlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    // One test covers both numbers: with fewer than 4 bytes neither is read, and both start at
    // their minimum.
    void OnInit(DialogControls& c) override {
        const uint8_t* block = Block(kSprayBytes);
        for (const T_SPRAYFIELD& f : kSprayFields) {
            const int32_t value = block ? LoadI16(block, f.offset) : f.least;
            c.SetTrackRange(f.track, f.least, f.most);
            c.SetTrackPosition(f.track, value);
            c.SetText(f.edit, std::to_string(value));
        }
    }
    void OnScroll(DialogControls& c, int32_t id) override {
        for (const T_SPRAYFIELD& f : kSprayFields) {
            if (f.track != id) continue;
            const int32_t value = std::clamp(c.TrackPosition(id), f.least, f.most);
            Store(f, value);
            c.SetText(f.edit, std::to_string(value));
        }
    }
    // A typed number is clamped to its range, stored and shown on the trackbar;
    // one out of range is written back as the clamped value.
    void OnEditChange(DialogControls& c, int32_t id) override {
        for (const T_SPRAYFIELD& f : kSprayFields) {
            if (f.edit != id) continue;
            const std::string text = c.Text(id);
            // An empty edit or a lone minus sign is taken as a number still being typed: the block
            // and the trackbar keep their last value.
            if (text.empty() || text == "-") return;
            // Text without a leading number reads as 0 and so becomes the minimum: "abc" in the
            // radius edit stores 1 and is rewritten as "1".
            const int32_t typed = int32_t(std::strtol(text.c_str(), nullptr, 10));
            const int32_t value = std::clamp(typed, f.least, f.most);
            Store(f, value);
            c.SetTrackPosition(f.track, value);
            // The edit is rewritten only when clamping changed the number: 40 in the radius edit
            // becomes 25, while "07" stays as typed because it already reads as 7.
            if (value != typed) c.SetText(id, std::to_string(value));
        }
    }
    bool OnCommand(DialogControls&, int32_t id, int32_t* endCode) override {
        if (id != IDOK && id != IDCANCEL) return false;
        if (id == IDOK) gDialogueResult = DLGRESULT_OK;
        *endCode = id;
        return true;
    }

private:
    // Both callers clamp first, to 100 at most, so the int16_t cast loses nothing.
    static void Store(const T_SPRAYFIELD& f, int32_t value) {
        if (uint8_t* block = Block(kSprayBytes)) StoreI16(block, f.offset, int16_t(value));
    }
};

// ---- the colour pickers --------------------------------------------------------------------------------
class ColourPickerDialog : public BridgeDialog {
public:
    // Keeps the pointer, not a copy, so the name must outlive the dialog; the callers pass string
    // literals.
    explicit ColourPickerDialog(const char* className) : className_(className) {}
    const char* ClassName() const override { return className_; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    // RunPicker prepares the grid itself once the window exists.
    void OnInit(DialogControls&) override {}
    // Close and Escape: the colour stays.
    bool OnCommand(DialogControls&, int32_t id, int32_t* endCode) override {
        if (id != IDOK && id != IDCANCEL) return false;
        // This value ends the loop in RunPicker, which then finds nothing picked and answers with
        // the same result.
        gDialogueResult = DLGRESULT_CANCEL;
        gEditorDialogWnd = 0;
        *endCode = IDOK;
        return true;
    }

private:
    const char* className_;
};

// One picker and what is kept between its runs: the dialog is made on first use and stays, the
// window lives for one run. `window` is declared after `dialog` so that it is destroyed first,
// because it was created on that dialog.
struct T_PICKER {
    const char* className;
    const T_DLGTEMPLATE* tmpl;
    int32_t grid;
    std::unique_ptr<ColourPickerDialog> dialog;
    std::unique_ptr<ModelessWindow> window;
};
T_PICKER gPickers[] = {
    {"CEditPLeftColDlg", &kLeftTemplate, IDC_LEFT_COLOUR_GRID, nullptr, nullptr},
    {"CEditPRightDlg", &kRightTemplate, IDC_RIGHT_COLOUR_GRID, nullptr, nullptr},
};

// Shows one picker and pumps messages until a colour is picked, the dialog closes or PumpMessages
// returns 0; the last two count as a cancel. `colour` is held through the whole loop, so the block
// must stay in place until this returns.
void RunPicker(T_PICKER& p) {
    if (!p.dialog) p.dialog = std::make_unique<ColourPickerDialog>(p.className);
    uint8_t* colour = Block(1);
    DialogRunner* runner = CurrentDialogRunner();
    if (!colour || !runner) return;
    // Another engine dialog window is open: nothing now.
    if (gEditorDialogWnd != 0) return;
    p.window = runner->CreateModeless(*p.tmpl, *p.dialog);
    if (!p.window) return;
    DialogControls& c = p.window->Controls();
    PaletteGrid* grid = c.Grid(p.grid);
    if (grid) {
        // The grid starts on the current colour, so the loop knows a click by the selection
        // differing from it. Clicking the same colour therefore leaves the window open.
        grid->SetSelection(*colour);
        grid->SetMode(kColourPickerGridMode);
        ReselectPalette(*grid, gPaletteNumber);
    }
    p.window->Show(true);
    c.Redraw(p.grid);
    // The window's address serves as its handle in gEditorDialogWnd, where a value other than 0
    // keeps another picker from opening.
    const uintptr_t handle = reinterpret_cast<uintptr_t>(p.window.get());
    gEditorDialogWnd = handle;
    // Cleared before the loop, or a DLGRESULT_CANCEL left from an earlier dialog would end it at
    // once.
    gDialogueResult = 0;
    int32_t picked = -1;
    while (gDialogueResult != int32_t(DLGRESULT_CANCEL) && p.window->Exists() && p.window->Visible()) {
        if (grid) {
            if (grid->Mode() & PALGRID_REBUILD) c.Redraw(p.grid);
            // A selection outside the grid's colours is ignored, which leaves -1 free in `picked`
            // to mean that nothing was chosen.
            if (grid->SelectionStart() != *colour && grid->SelectionStart() >= 0 &&
                grid->SelectionStart() < kPaletteGridColours) {
                picked = grid->SelectionStart();
                break;
            }
        }
        if (PumpMessages() == 0) break;
    }
    if (picked >= 0) {
        *colour = uint8_t(picked);
        gDialogueResult = DLGRESULT_OK;
    } else {
        gDialogueResult = DLGRESULT_CANCEL;
    }
    // Cleared only while it still holds this window: OnCommand may have zeroed it already, and
    // another window's handle must not be lost.
    if (gEditorDialogWnd == handle) gEditorDialogWnd = 0;
    p.window.reset();
}

void LaunchLeftColour(const char*) { RunPicker(gPickers[0]); }
void LaunchRightColour(const char*) { RunPicker(gPickers[1]); }

// ---- Import/Export Textures --------------------------------------------------------------------------------
class ImportExportTexturesDialog;
ImportExportTexturesDialog* gTexturesDialog;

class ImportExportTexturesDialog : public DialogModel {
public:
    // The editor kind and key table are saved before EnterImageEditor, so that the destructor can
    // put them back. An image editor that is already running is not entered again, and the dialog
    // then counts as started.
    ImportExportTexturesDialog() {
        gTexturesDialog = this;
        savedKind_ = gEditorKind;
        savedKeys_ = gKeyTableNumber;
        ownsEditor_ = !gImageEditorRunning;
        started_ = !ownsEditor_ || EnterImageEditor() == 0;
    }
    // Leaves only an editor that the constructor entered successfully. The saved kind and key
    // table go back after ExitImageEditor, so that they are what remains.
    ~ImportExportTexturesDialog() override {
        gTexturesDialog = nullptr;
        if (ownsEditor_ && started_) {
            ExitImageEditor();
            gEditorKind = savedKind_;
            SelectKeyTable(savedKeys_);
        }
    }
    bool Started() const { return started_; }
    bool OwnsEditor() const { return ownsEditor_; }
    const char* ClassName() const override { return "CImportExportTextures"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    void OnInit(DialogControls& c) override { Load(c); }
    bool OnCommand(DialogControls& c, int32_t id, int32_t* endCode) override {
        // Slot numbers are collected before any action, so deleting one image does not shift the
        // ones still to come. Cases that break reload the list, as images or names may have
        // changed; those that return keep the rows chosen.
        const std::vector<int32_t> chosen = Chosen(c);
        switch (id) {
            case IDOK:
            case IDCANCEL: *endCode = id; return true;
            case IDC_TEXTURES_LIST: Buttons(c); return false;
            case IDC_TEXTURES_IMPORT: ImportImageFile(); break;
            case IDC_TEXTURES_DELETE:
                for (int32_t n : chosen) {
                    if (!ImageSlotUsed(n)) continue;
                    MakeCurrent(n);
                    DeleteCurrentImage();
                }
                break;
            case IDC_TEXTURES_EXPORT:
                // Keeps front() from being called on an empty vector; Buttons enables Export for
                // exactly one chosen row.
                if (chosen.empty()) return false;
                MakeCurrent(chosen.front());
                ExportImageFile();
                return false;
            case IDC_TEXTURES_RENAME:
                if (chosen.empty()) return false;
                MakeCurrent(chosen.front());
                Launch_EDIT_P_NAME();
                break;
            case IDC_TEXTURES_REMAP:
                for (int32_t n : chosen) {
                    MakeCurrent(n);
                    RemapCurrentImageToPalette();
                }
                return false;
            default: return false;
        }
        Load(c);
        return false;
    }

private:
    // Neither call takes a slot number, so the order matters: the store runs while gCurrentImage
    // still names the old image, the load once it names n.
    static void MakeCurrent(int32_t n) {
        StoreCurrentImage();
        gCurrentImage = int16_t(n);
        LoadCurrentImage(false);
    }
    // Row r of the list stands for images_[r], so the result holds slot numbers, not rows. With
    // images_ {5, 3, 7} and rows 0 and 2 chosen it is {5, 7}.
    std::vector<int32_t> Chosen(const DialogControls& c) const {
        std::vector<int32_t> out;
        for (size_t row = 0; row < images_.size(); ++row)
            if (c.ListChosen(IDC_TEXTURES_LIST, int32_t(row))) out.push_back(images_[row]);
        return out;
    }
    // Two chosen rows leave Delete and Remap enabled, since these loop over the choice, but
    // disable Rename and Export, which take one image.
    void Buttons(DialogControls& c) {
        const size_t chosen = Chosen(c).size();
        c.Enable(IDC_TEXTURES_DELETE, chosen >= 1);
        c.Enable(IDC_TEXTURES_REMAP, chosen >= 1);
        c.Enable(IDC_TEXTURES_RENAME, chosen == 1);
        c.Enable(IDC_TEXTURES_EXPORT, chosen == 1);
    }
    // The images by name, sorted as the list shows them, each row keeping its number.
    void Load(DialogControls& c) {
        std::vector<std::pair<std::string, int32_t>> rows;
        for (int32_t n = 1, count = ImageSlotCount(); n < count; ++n) {
            if (!ImageSlotUsed(n)) continue;
            char name[kImageNameSize] = {};
            GetImageName(name, n);
            if (std::strcmp(name, kUnlistedImageName) != 0) rows.push_back({name, n});
        }
        // Case is ignored, and the stable sort keeps equal names in slot order: "wall" in slot 3,
        // "Brick" in 5 and "WALL" in 7 come out as 5, 3, 7.
        std::stable_sort(rows.begin(), rows.end(),
                         [](const auto& a, const auto& b) { return ::strcasecmp(a.first.c_str(), b.first.c_str()) < 0; });
        std::string text;
        images_.clear();
        for (const auto& [name, n] : rows) {
            // images_ is empty only for the first row, so line feeds fall between the names.
            if (!images_.empty()) text += '\n';
            text += name;
            images_.push_back(n);
        }
        c.SetText(IDC_TEXTURES_LIST, text);
        // The rows may now stand for other images, so the old choice is dropped. Buttons comes
        // last because it counts the chosen rows through images_.
        for (size_t row = 0; row < images_.size(); ++row) c.SetListChosen(IDC_TEXTURES_LIST, int32_t(row), false);
        Buttons(c);
    }

    std::vector<int32_t> images_;
    EditorKind savedKind_ = EDITOR_NONE;
    int32_t savedKeys_ = 0;
    bool ownsEditor_ = false;
    bool started_ = false;
};

std::unique_ptr<BridgeDialog> MakeLineWidth(const char*) { return std::make_unique<LineWidthDialog>(); }
std::unique_ptr<BridgeDialog> MakeSpray(const char*) { return std::make_unique<SprayCanDialog>(); }
std::unique_ptr<BridgeDialog> MakeLeft(const char*) { return std::make_unique<ColourPickerDialog>("CEditPLeftColDlg"); }
std::unique_ptr<BridgeDialog> MakeRight(const char*) { return std::make_unique<ColourPickerDialog>("CEditPRightDlg"); }

}  // namespace

// Each class name matches what the dialog's ClassName returns. The pickers also give a launch
// function, since RunPicker shows them modeless with its own loop; the other two pass null there.
void RegisterImageToolDialogs() {
    RegisterBridgeDialog({"CEditPBrushDlg", &kLineWidthTemplate, MakeLineWidth, nullptr});
    RegisterBridgeDialog({"CEditPSprayCanDlg", &kSprayTemplate, MakeSpray, nullptr});
    RegisterBridgeDialog({"CEditPLeftColDlg", &kLeftTemplate, MakeLeft, LaunchLeftColour});
    RegisterBridgeDialog({"CEditPRightDlg", &kRightTemplate, MakeRight, LaunchRightColour});
}

void RunImportExportTexturesDialog() {
    DialogRunner* runner = CurrentDialogRunner();
    if (!runner) return;
    const uint32_t mode = gModeCode;
    bool owned = false;
    {
        // The inner block destroys the dialog, and so leaves an editor it entered, before the mode
        // is restored below. `owned` is copied out because the dialog is gone by then.
        ImportExportTexturesDialog dialog;
        if (!dialog.Started()) return;
        owned = dialog.OwnsEditor();
        runner->RunModal(kTexturesTemplate, dialog);
    }
    // The image editor's state came and went under another mode: that mode
    // takes its menus, bars and screen back as a mode switch gives them.
    if (owned && mode != uint32_t(MODE_IMAGE_EDITOR) && ModeAvailable(mode) && gEngineRunning) {
        RestoreModeAfterEditor(uint32_t(MODE_IMAGE_EDITOR));
    }
}

bool ImportExportTexturesOpen() { return gTexturesDialog != nullptr; }

// The address is compared before reset() destroys the window; a handle that belongs to another
// window is left alone.
void CloseImageColourPickers() {
    for (T_PICKER& p : gPickers) {
        if (p.window && gEditorDialogWnd == reinterpret_cast<uintptr_t>(p.window.get())) gEditorDialogWnd = 0;
        p.window.reset();
    }
}
