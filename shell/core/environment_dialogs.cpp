/*
 * Edits the world editor's fog, ambient light, colour attribute and horizon settings through four
 * dialogs. Fog and horizon are modeless: their launchers are called again and again, and a call
 * opens the window, polls it, reports a Cancel when it has gone, or destroys it on a close
 * request. Their edits go straight into gEnvironment or the dialogue block while the window is
 * open. gEditorDialogWnd holds the address of the window in use, which is how a launcher tells an
 * opening from a poll. Ambient light and colour attributes register no launcher and hand over
 * their values on OK.
 */
#include "shell/core/environment_dialogs.h"

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/dialogue/resources.h"
#include "engine/run/fog.h"
#include "engine/shell_services.h"
#include "shell/core/dialog_behaviour.h"
#include "shell/core/palette_grid.h"
#include "shell/core/shell_state.h"
#include "shell/core/world_dialogs.h"

using K = T_CONTROLKIND;

// The labels have id -1 because no code addresses them; the other ids are the ones FogDialog and
// PollFog use.
const T_DLGTEMPLATE kFogTemplate = {
    IDD_FOG,
    "Fog",
    214,
    142,
    8,
    "Sans Serif",
    {
        {K::PaletteGrid, IDC_FOG_GRID, "", 7, 7, 128, 128},
        {K::CheckBox, IDC_FOG_ENABLE, "&Enable", 143, 7, 64, 10},
        {K::Static, -1, "Fog Start", 143, 24, 64, 8},
        {K::Edit, IDC_FOG_START, "", 143, 34, 64, 12},
        {K::Static, -1, "Fog End", 143, 52, 64, 8},
        {K::Edit, IDC_FOG_END, "", 143, 62, 64, 12},
        {K::DefPushButton, IDOK, "OK", 157, 103, 50, 14},
        {K::PushButton, IDCANCEL, "Cancel", 157, 121, 50, 14},
    },
};

const T_DLGTEMPLATE kAmbientTemplate = {
    IDD_AMBIENT,
    "Ambient Light",
    160,
    62,
    8,
    "Sans Serif",
    {
        {K::Static, -1, "C&urrent", 7, 9, 40, 8},
        {K::Edit, IDC_AMBIENT_CURRENT, "", 50, 7, 40, 12},
        {K::Static, -1, "&Initial", 7, 27, 40, 8},
        {K::Edit, IDC_AMBIENT_INITIAL, "", 50, 25, 40, 12},
        {K::DefPushButton, IDOK, "OK", 103, 7, 50, 14},
        {K::PushButton, IDCANCEL, "Cancel", 103, 25, 50, 14},
    },
};

const T_DLGTEMPLATE kAddColoursTemplate = {
    IDD_ADD_COLOURS,
    "Add Color Attributes",
    200,
    58,
    8,
    "Sans Serif",
    {
        {K::CheckBox, IDC_ADD_CURRENT_COLOURS, "Add C&urrent Colors attribute", 7, 7, 186, 10},
        {K::CheckBox, IDC_ADD_LIT_COLOURS, "Add &Lit Colors Attribute", 7, 21, 186, 10},
        {K::DefPushButton, IDOK, "OK", 88, 38, 50, 14},
        {K::PushButton, IDCANCEL, "Cancel", 143, 38, 50, 14},
    },
};

// Three columns start at x 7, 117 and 227, a grid's width of 100 plus a gap of 10 apart. The lists
// and sliders are empty here: OnInit fills the lists, and OpenHorizon sets the sliders' range and
// position.
const T_DLGTEMPLATE kHorizonTemplate = {
    IDD_HORIZON,
    "Horizon",
    342,
    206,
    8,
    "Sans Serif",
    {
        {K::Static, -1, "Sky", 7, 7, 100, 8},
        {K::PaletteGrid, IDC_HORIZON_SKY_GRID, "", 7, 17, 100, 100},
        {K::Static, -1, "Ground", 117, 7, 100, 8},
        {K::PaletteGrid, IDC_HORIZON_GROUND_GRID, "", 117, 17, 100, 100},
        {K::Static, -1, "Solid", 227, 7, 100, 8},
        {K::PaletteGrid, IDC_HORIZON_SOLID_GRID, "", 227, 17, 100, 100},
        {K::Trackbar, IDC_HORIZON_SKY_VALUE, "", 7, 122, 100, 14},
        {K::Trackbar, IDC_HORIZON_GROUND_VALUE, "", 117, 122, 100, 14},
        {K::ListBox, IDC_HORIZON_SKY_BANDS, "", 7, 140, 100, 44},
        {K::ListBox, IDC_HORIZON_GROUND_BANDS, "", 117, 140, 100, 44},
        {K::Static, -1, "Background", 227, 122, 100, 8},
        {K::ListBox, IDC_HORIZON_BACKGROUND, "", 227, 132, 100, 36},
        {K::CheckBox, IDC_HORIZON_ZOOM, "&Zoom Horizon", 227, 172, 100, 10},
        {K::DefPushButton, IDOK, "OK", 7, 188, 50, 14},
        {K::PushButton, IDCANCEL, "Cancel", 62, 188, 50, 14},
    },
};

namespace {

constexpr int32_t kNothing = -1;
// Bounds a grid selection before it is cast to uint8_t, so that the cast loses nothing.
constexpr int32_t kPaletteEntries = 256;
constexpr int32_t kBandRows = 5;
// Indexed by list row, so the order must match the lines of kBandNames: row 3, "Quick Dark",
// stands for 254.
constexpr uint8_t kBandValues[kBandRows] = {0, 1, 2, 254, 255};
constexpr const char* kBandNames = "No Bands\nSlow Bright\nQuick Bright\nQuick Dark\nSlow Dark";
// The row number itself is stored as the background byte, so reordering these lines would change
// the meaning of existing blocks. The number of lines must stay equal to kBackgroundKinds.
constexpr const char* kBackgroundNames = "Horizon \nNone    \nSolid   \nBackdrop";
constexpr int32_t kBackgroundKinds = 4;
constexpr int32_t kPercentMax = 100;

uint8_t* Data() { return static_cast<uint8_t*>(gDialogueData); }
// The null test comes first, so DialDataRoom is asked only about a block that exists. Code that
// reads or writes the block goes through this check first.
bool Room(int32_t need) { return Data() && DialDataRoom(Data()) >= need; }

// Checks one integer field; on failure the framework's message, and the focus on it.
bool TakeInteger(DialogControls& c, int32_t id, int32_t min, int32_t max, int32_t* value) {
    std::string message;
    // The caller may use *value only when this returns true.
    if (ParseIntegerField(c.Text(id), min, max, value, &message)) return true;
    AlertBox(message.c_str(), ALERT_INFO, ALERT_BUTTONS_OK);
    c.SetFocus(id);
    return false;
}

// A modeless window the engine polls, with its one dialog object.
template <typename Dialog>
struct Slot {
    // Declared before the window, which is created over this object, so that on destruction the
    // window goes first.
    std::unique_ptr<Dialog> dialog;
    std::unique_ptr<ModelessWindow> window;
    uintptr_t Handle() const { return reinterpret_cast<uintptr_t>(window.get()); }
    // True only while the engine's record names this very window; another dialog's window in
    // gEditorDialogWnd does not count.
    bool Recorded() const { return window && gEditorDialogWnd == Handle(); }
    void Close() {
        // Must come before the reset, since the handle is the window's address. The record is
        // cleared only if it is ours, so that closing this slot does not drop another window's
        // record. The dialog object stays for the next opening.
        if (Recorded()) gEditorDialogWnd = 0;
        window.reset();
    }
};

// ---- fog ---------------------------------------------------------------------------------------

class FogDialog : public BridgeDialog {
public:
    // The palette entry last matched or picked. PollFog writes a colour only when the grid's
    // selection differs from it.
    uint8_t colourIndex = 1;
    // The option word as it was at opening, from which "&Enable" restores the fog mode.
    uint32_t savedOptions = 0;
    // Set while OnInit fills the distance fields. OnEditChange stores a value as both current and
    // initial distance, so without this flag a change reported during filling would overwrite the
    // initial distances with the current ones.
    bool filling = false;

    const char* ClassName() const override { return "CEditWFogDlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    void OnInit(DialogControls& c) override {
        c.SetFilter(IDC_FOG_START, FILTER_INTEGER, false);
        c.SetFilter(IDC_FOG_END, FILTER_INTEGER, false);
        // Without an environment record the fields stay blank, and the handlers below write
        // nothing either.
        if (!gEnvironment) return;
        // The record holds RGB bytes but the grid selects palette entries, so the nearest entry is
        // shown. The record keeps its exact colour until another entry is picked.
        colourIndex = NearestPaletteColour(gEnvironment[ENV_FOG_COLOUR], gEnvironment[ENV_FOG_COLOUR + 1],
                                           gEnvironment[ENV_FOG_COLOUR + 2]);
        if (PaletteGrid* grid = c.Grid(IDC_FOG_GRID)) {
            grid->SetSelection(colourIndex);
            grid->SetSelection(colourIndex);
        }
        savedOptions = LoadU32(gEnvironment, ENV_OPTIONS);
        c.SetCheck(IDC_FOG_ENABLE, (savedOptions & kEnvFogModeBits) != 0);
        filling = true;
        c.SetText(IDC_FOG_START, std::to_string(LoadI32(gEnvironment, ENV_FOG_START)));
        c.SetText(IDC_FOG_END, std::to_string(LoadI32(gEnvironment, ENV_FOG_END)));
        filling = false;
    }
    bool OnCommand(DialogControls& c, int32_t id, int32_t* endCode) override {
        switch (id) {
            case IDC_FOG_ENABLE:
                if (!gEnvironment) return false;
                if (c.Checked(IDC_FOG_ENABLE)) {
                    // With a mode at opening, the whole saved word goes back, not just the mode
                    // bits; otherwise 0x10 is added to the present word. Opened with 0x25,
                    // unchecking stores 0x05 and checking stores 0x25 again; opened with 0x05,
                    // checking stores 0x15.
                    if (savedOptions & kEnvFogModeBits) StoreU32(gEnvironment, ENV_OPTIONS, savedOptions);
                    else StoreU32(gEnvironment, ENV_OPTIONS, LoadU32(gEnvironment, ENV_OPTIONS) | 0x10u);
                } else {
                    StoreU32(gEnvironment, ENV_OPTIONS, LoadU32(gEnvironment, ENV_OPTIONS) & ~kEnvFogModeBits);
                }
                return false;
            case IDOK:
                ModelessOk();
                *endCode = IDOK;
                return true;
            case IDCANCEL:
                ModelessCancel();
                *endCode = IDCANCEL;
                return true;
            default: return false;
        }
    }
    void OnEditChange(DialogControls& c, int32_t id) override {
        if (filling || !gEnvironment || (id != IDC_FOG_START && id != IDC_FOG_END)) return;
        // The field's digits as a number (0 when empty); both values at once.
        const int32_t value = int32_t(std::strtol(c.Text(id).c_str(), nullptr, 10));
        const int32_t current = id == IDC_FOG_START ? ENV_FOG_START : ENV_FOG_END;
        // The initial distance lies 4 bytes after the current one. A value goes in with every
        // change, so typing 150 digit by digit stores 1, 15 and then 150.
        StoreI32(gEnvironment, current + 4, value);
        StoreI32(gEnvironment, current, value);
    }
};

Slot<FogDialog> sFog;

void OpenFog() {
    // One object is reused for every window of this slot; OnInit therefore has to reset whatever
    // an earlier run left in it.
    if (!sFog.dialog) sFog.dialog = std::make_unique<FogDialog>();
    if (!sFog.window || !sFog.window->Exists()) {
        DialogRunner* runner = CurrentDialogRunner();
        // With no runner nothing is recorded, so LaunchFog answers kNothing and the next call
        // tries again.
        if (!runner) return;
        sFog.window = runner->CreateModeless(kFogTemplate, *sFog.dialog);
        if (!sFog.window) return;
    } else {
        // Each opening takes the record afresh.
        sFog.dialog->OnInit(sFog.window->Controls());
    }
    DialogControls& c = sFog.window->Controls();
    if (PaletteGrid* grid = c.Grid(IDC_FOG_GRID)) grid->SetMode(kFogGridMode);
    sFog.window->Show(true);
    c.Redraw(IDC_FOG_GRID);
    // From here on LaunchFog polls instead of opening.
    gEditorDialogWnd = sFog.Handle();
}

void PollFog() {
    DialogControls& c = sFog.window->Controls();
    PaletteGrid* grid = c.Grid(IDC_FOG_GRID);
    FogDialog& d = *sFog.dialog;
    // Compared with colourIndex so that a colour lying between palette entries is not rounded to
    // the nearest one merely by opening the window. A selection outside 0 to 255 is ignored.
    if (gEnvironment && gPaletteRgb && grid && grid->SelectionStart() != d.colourIndex &&
        grid->SelectionStart() >= 0 && grid->SelectionStart() < kPaletteEntries) {
        d.colourIndex = uint8_t(grid->SelectionStart());
        // The palette holds three bytes per entry: entry 10 is read from bytes 30 to 32. Current
        // and initial colour are set together.
        for (int i = 0; i < 3; ++i)
            gEnvironment[ENV_FOG_COLOUR_INITIAL + i] = gEnvironment[ENV_FOG_COLOUR + i] = gPaletteRgb[3 * d.colourIndex + i];
    }
    // Comes last because the handlers run in here and may end the dialog; nothing after it touches
    // the window or its controls.
    PumpMessages();
}

void LaunchFog(const char* name) {
    if (IsCloseRequest(name)) {
        sFog.Close();
        return;
    }
    // Also true when the window is there but no longer recorded, for instance hidden after an
    // earlier run. OpenFog then shows it again, and creates a new one only if it no longer exists.
    if (!sFog.Recorded()) {
        OpenFog();
    } else if (!sFog.window->Exists() || !sFog.window->Visible()) {
        // Gone behind the launcher's back: the run ends as a Cancel.
        gEditorDialogWnd = 0;
        // The window object itself is kept until a close request or the next opening.
        gDialogueResult = int32_t(RESULT_CANCEL);
        return;
    } else {
        PollFog();
    }
    // OK and Cancel pass through to the engine; whatever else the result holds becomes -1, meaning
    // no answer yet.
    if (gDialogueResult != int32_t(RESULT_OK) && gDialogueResult != int32_t(RESULT_CANCEL)) gDialogueResult = kNothing;
}

// For the registration table only; LaunchFog works on the object in sFog.
std::unique_ptr<BridgeDialog> MakeFog(const char*) { return std::make_unique<FogDialog>(); }

// ---- ambient light ------------------------------------------------------------------------------

class AmbientDialog : public BridgeDialog {
public:
    const char* ClassName() const override { return "CEditWAmbientDlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    void OnInit(DialogControls& c) override {
        // Both bytes are needed to fill the fields; with less room they stay empty.
        if (!Room(2)) return;
        c.SetText(IDC_AMBIENT_CURRENT, std::to_string(Data()[0]));
        c.SetText(IDC_AMBIENT_INITIAL, std::to_string(Data()[1]));
    }
    bool OnCommand(DialogControls& c, int32_t id, int32_t* endCode) override {
        if (id == IDCANCEL) return RunSharedButton(T_SHAREDBUTTON::ModalCancel, c, true, endCode);
        if (id != IDOK) return false;
        const int32_t ids[2] = {IDC_AMBIENT_CURRENT, IDC_AMBIENT_INITIAL};
        for (int i = 0; i < 2; ++i) {
            int32_t value = 0;
            // A field that does not hold an integer from 0 to 100 keeps the dialog open, with the
            // focus on that field. The limit also makes the cast to a byte exact.
            if (!TakeInteger(c, ids[i], 0, kPercentMax, &value)) return false;
            // Asks for room up to the byte being written: 1 for the current level, 2 for the
            // initial one. A one-byte block thus receives the current level alone.
            if (Room(i + 1)) Data()[i] = uint8_t(value);
        }
        return RunSharedButton(T_SHAREDBUTTON::ValidatedOK, c, true, endCode);
    }
};

std::unique_ptr<BridgeDialog> MakeAmbient(const char*) { return std::make_unique<AmbientDialog>(); }

// ---- add colour attributes -------------------------------------------------------------------------

class AddColoursDialog : public BridgeDialog {
public:
    const char* ClassName() const override { return "CEditWAddColourDlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    void OnInit(DialogControls& c) override {
        // The boxes are exchanged through checks[] instead of the dialogue block, so checks[] must
        // be set before the dialog opens.
        c.SetCheck(IDC_ADD_CURRENT_COLOURS, checks[0] != 0);
        c.SetCheck(IDC_ADD_LIT_COLOURS, checks[1] != 0);
    }
    bool OnCommand(DialogControls& c, int32_t id, int32_t* endCode) override {
        if (id != IDOK && id != IDCANCEL) return false;
        // Cancel leaves checks[] as it was at opening.
        if (id == IDOK) {
            checks[0] = c.Checked(IDC_ADD_CURRENT_COLOURS) ? 1 : 0;
            checks[1] = c.Checked(IDC_ADD_LIT_COLOURS) ? 1 : 0;
        }
        *endCode = id;
        return true;
    }
};

std::unique_ptr<BridgeDialog> MakeAddColours(const char*) { return std::make_unique<AddColoursDialog>(); }

// ---- horizon ------------------------------------------------------------------------------------

constexpr int32_t kHorizonBlockBytes = 12;
// Offsets into the horizon block. The highest in use is 11, so one test for kHorizonBlockBytes
// covers every access.
constexpr int32_t kSkyColour = 0, kSkyValue = 1, kSkyBands = 2, kGroundColour = 3, kGroundValue = 4, kGroundBands = 5;
constexpr int32_t kBackgroundMode = 10, kSolidColour = 11;

class HorizonDialog : public BridgeDialog {
public:
    const char* ClassName() const override { return "CEditCHorizonDlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    void OnInit(DialogControls& c) override {
        // The lists get their rows before the room test, so they are not empty even without a
        // block.
        c.SetText(IDC_HORIZON_SKY_BANDS, kBandNames);
        c.SetText(IDC_HORIZON_GROUND_BANDS, kBandNames);
        c.SetText(IDC_HORIZON_BACKGROUND, kBackgroundNames);
        if (!Room(kHorizonBlockBytes)) return;
        const uint8_t* b = Data();
        c.SetListRow(IDC_HORIZON_SKY_BANDS, HorizonBandRow(b[kSkyBands]));
        c.SetListRow(IDC_HORIZON_GROUND_BANDS, HorizonBandRow(b[kGroundBands]));
        // A stored kind of 4 or more has no row, so none is chosen, and the byte stays until the
        // user picks a row.
        c.SetListRow(IDC_HORIZON_BACKGROUND, b[kBackgroundMode] < kBackgroundKinds ? b[kBackgroundMode] : -1);
        c.SetCheck(IDC_HORIZON_ZOOM, (b[kHorizonZoomAt] & kHorizonZoomByte) != 0);
    }
    bool OnCommand(DialogControls& c, int32_t id, int32_t* endCode) override {
        // Null when the block is missing or too short; the controls then still react, but nothing
        // is stored.
        uint8_t* b = Room(kHorizonBlockBytes) ? Data() : nullptr;
        switch (id) {
            case IDC_HORIZON_SKY_BANDS:
            case IDC_HORIZON_GROUND_BANDS: {
                const int32_t row = c.ListRow(id);
                // ListRow may give no valid row when nothing is selected; the stored band is then
                // left alone.
                if (b && row >= 0 && row < kBandRows)
                    b[id == IDC_HORIZON_SKY_BANDS ? kSkyBands : kGroundBands] = HorizonBandValue(row);
                return false;
            }
            case IDC_HORIZON_BACKGROUND: {
                const int32_t row = c.ListRow(id);
                if (b && row >= 0 && row < kBackgroundKinds) b[kBackgroundMode] = uint8_t(row);
                return false;
            }
            case IDC_HORIZON_ZOOM:
                // OnInit tests one bit, but this replaces the whole byte: a byte of 5 opens
                // checked, unchecking stores 0 and checking again stores 4.
                if (b) b[kHorizonZoomAt] = c.Checked(IDC_HORIZON_ZOOM) ? kHorizonZoomByte : 0;
                return false;
            case IDOK:
                ModelessOk();
                *endCode = IDOK;
                return true;
            case IDCANCEL:
                ModelessCancel();
                *endCode = IDCANCEL;
                return true;
            default: return false;
        }
    }
};

Slot<HorizonDialog> sHorizon;

// Paired by index with kHorizonGridBytes: entry 0 is the solid colour, 1 the sky, 2 the ground.
// Change both arrays together.
constexpr int32_t kHorizonGrids[3] = {IDC_HORIZON_SOLID_GRID, IDC_HORIZON_SKY_GRID, IDC_HORIZON_GROUND_GRID};
constexpr int32_t kHorizonGridBytes[3] = {kSolidColour, kSkyColour, kGroundColour};

void OpenHorizon() {
    if (!sHorizon.dialog) sHorizon.dialog = std::make_unique<HorizonDialog>();
    DialogRunner* runner = CurrentDialogRunner();
    // Nothing is recorded on this path, so the next launcher call tries again.
    if (!runner || !Room(kHorizonBlockBytes)) return;
    sHorizon.window = runner->CreateModeless(kHorizonTemplate, *sHorizon.dialog);
    if (!sHorizon.window) return;
    gEditorDialogWnd = sHorizon.Handle();
    DialogControls& c = sHorizon.window->Controls();
    const uint8_t* b = Data();
    for (int i = 0; i < 3; ++i)
        if (PaletteGrid* grid = c.Grid(kHorizonGrids[i])) {
            grid->SetSelection(b[kHorizonGridBytes[i]]);
            grid->SetMode(kHorizonGridMode);
        }
    for (int32_t id : {IDC_HORIZON_SKY_VALUE, IDC_HORIZON_GROUND_VALUE}) {
        c.SetTrackRange(id, 0, kHorizonValueMax);
        c.Enable(id, true);
    }
    // A stored value above 8 is shown at the end of the slider, and the first poll then writes
    // that position back: 200 is shown as 8 and becomes 8 in the block.
    c.SetTrackPosition(IDC_HORIZON_GROUND_VALUE, std::min<int32_t>(b[kGroundValue], kHorizonValueMax));
    c.SetTrackPosition(IDC_HORIZON_SKY_VALUE, std::min<int32_t>(b[kSkyValue], kHorizonValueMax));
    sHorizon.window->Show(true);
}

void PollHorizon() {
    DialogControls& c = sHorizon.window->Controls();
    // A grid is redrawn on every poll for as long as its mode carries the rebuild flag.
    for (int32_t id : kHorizonGrids)
        if (PaletteGrid* grid = c.Grid(id); grid && (grid->Mode() & PALGRID_REBUILD)) c.Redraw(id);
    if (Room(kHorizonBlockBytes)) {
        Data()[kSkyValue] = uint8_t(std::clamp<int32_t>(c.TrackPosition(IDC_HORIZON_SKY_VALUE), 0, kHorizonValueMax));
        Data()[kGroundValue] = uint8_t(std::clamp<int32_t>(c.TrackPosition(IDC_HORIZON_GROUND_VALUE), 0, kHorizonValueMax));
    }
    PumpMessages();
    // Tested again because handling messages may have closed the window, to which c belongs, or
    // ended the block.
    if (!sHorizon.window || !Room(kHorizonBlockBytes)) return;
    for (int i = 0; i < 3; ++i)
        if (PaletteGrid* grid = c.Grid(kHorizonGrids[i]);
            grid && grid->SelectionStart() >= 0 && grid->SelectionStart() < kPaletteEntries)
            Data()[kHorizonGridBytes[i]] = uint8_t(grid->SelectionStart());
}

void LaunchHorizon(const char* name) {
    if (IsCloseRequest(name)) {
        sHorizon.Close();
        return;
    }
    // Opens when no dialog is recorded or this window was never made. If another dialog's window
    // is recorded while this one exists, none of the branches runs and the answer is just
    // kNothing.
    if (gEditorDialogWnd == 0 || !sHorizon.window) {
        OpenHorizon();
    } else if (sHorizon.Recorded() && (!sHorizon.window->Exists() || !sHorizon.window->Visible())) {
        gEditorDialogWnd = 0;
        gDialogueResult = int32_t(RESULT_CANCEL);
        return;
    } else if (sHorizon.Recorded()) {
        PollHorizon();
    }
    if (gDialogueResult != int32_t(RESULT_OK) && gDialogueResult != int32_t(RESULT_CANCEL)) gDialogueResult = kNothing;
}

std::unique_ptr<BridgeDialog> MakeHorizon(const char*) { return std::make_unique<HorizonDialog>(); }

}  // namespace

// A row outside the list gives 0, the same value as "No Bands".
uint8_t HorizonBandValue(int32_t row) { return row >= 0 && row < kBandRows ? kBandValues[row] : 0; }

// The reverse search through the same table: 254 gives row 3, while 7 gives -1.
int32_t HorizonBandRow(uint8_t value) {
    for (int32_t r = 0; r < kBandRows; ++r)
        if (kBandValues[r] == value) return r;
    return -1;
}

// The slot keeps ownership. The pointer is null before the first opening and after Close, and a
// window the engine no longer records is still returned.
ModelessWindow* FogWindow() { return sFog.window.get(); }
ModelessWindow* HorizonWindow() { return sHorizon.window.get(); }

// Can be called with either window closed; the dialog objects stay in their slots.
void CloseEnvironmentWindows() {
    sFog.Close();
    sHorizon.Close();
}

void RegisterEnvironmentDialogs() {
    RegisterBridgeDialog({"CEditWFogDlg", &kFogTemplate, MakeFog, LaunchFog});
    // No launcher of its own: this dialog ends through the endCode its OnCommand sets, as does the
    // next one.
    RegisterBridgeDialog({"CEditWAmbientDlg", &kAmbientTemplate, MakeAmbient, nullptr});
    RegisterBridgeDialog({"CEditWAddColourDlg", &kAddColoursTemplate, MakeAddColours, nullptr});
    RegisterBridgeDialog({"CEditCHorizonDlg", &kHorizonTemplate, MakeHorizon, LaunchHorizon});
}
