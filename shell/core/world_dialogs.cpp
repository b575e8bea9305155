/*
 * Runs two small framework dialogs and registers the dialogs of the world editor with the bridge.
 * The grid dialog works on the block gDialogueData points to: OnInit copies it into the controls,
 * and OK checks both numbers through TakeInteger and ParseIntegerField before it stores anything.
 * The edit box has no block; its caller sets its public fields before the run and reads text
 * afterwards. RegisterWorldEditorDialogs has to run before the bridge can find the dialogs by
 * class name.
 */
#include "shell/core/place_tool_dialogs.h"
#include "shell/core/world_dialogs.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "editors/world/world_editor.h"
#include "editors/world/world_view.h"
#include "engine/core/bytes.h"
#include "engine/dialogue/resources.h"
#include "engine/shell_services.h"
#include "shell/core/attribute_dialogs.h"
#include "shell/core/motion_dialogs.h"
#include "shell/core/view_option_dialogs.h"
#include "shell/core/autosound_dialogs.h"
#include "shell/core/colour_options_dialog.h"
#include "shell/core/environment_dialogs.h"
#include "shell/core/lighting_list_dialogs.h"
#include "shell/core/layers_dialog.h"
#include "shell/core/name_dialog.h"
#include "shell/core/object_filter_dialog.h"
#include "shell/core/pick_dialogs.h"
#include "shell/core/remap_dialog.h"
#include "shell/core/speech_bubble_dialog.h"
#include "shell/core/summary_dialog.h"
#include "shell/core/system_colours_dialog.h"
#include "shell/core/link_dialog.h"
#include "shell/core/distance_editor_dialog.h"
#include "shell/core/text_window.h"
#include "shell/core/viewpoint_dialogs.h"
#include "shell/core/world_info_dialog.h"

const T_DLGTEMPLATE kGridSettingsTemplate = {
    IDD_GRID_SETTINGS,
    "Grid Settings",
    164,
    92,
    8,
    "Sans Serif",
    {
        {T_CONTROLKIND::Static, -1, "&Spacing:", 7, 9, 40, 8},
        {T_CONTROLKIND::Edit, IDC_GRID_SPACING, "", 50, 7, 54, 12},
        {T_CONTROLKIND::Static, -1, "Si&ze:", 7, 25, 40, 8},
        {T_CONTROLKIND::Edit, IDC_GRID_SIZE, "", 50, 23, 54, 12},
        {T_CONTROLKIND::GroupBox, -1, "Drawing order", 7, 40, 97, 30},
        {T_CONTROLKIND::RadioButton, IDC_GRID_PREDRAW, "&PreDraw", 13, 52, 42, 10},
        {T_CONTROLKIND::RadioButton, IDC_GRID_POSTDRAW, "Po&stDraw", 57, 52, 44, 10},
        {T_CONTROLKIND::CheckBox, IDC_GRID_DISPLAY, "&Display Grid", 7, 76, 90, 10},
        {T_CONTROLKIND::DefPushButton, IDOK, "OK", 110, 7, 47, 14},
        {T_CONTROLKIND::PushButton, IDCANCEL, "Cancel", 110, 24, 47, 14},
    },
};

const T_DLGTEMPLATE kEditBoxTemplate = {
    IDD_EDIT_BOX, "", 38, 14, 8, "Sans Serif", {{T_CONTROLKIND::Edit, IDC_EDIT_BOX_TEXT, "", 0, 0, 38, 14}}, false,
};

namespace {

// The framework's messages for integer fields.
constexpr const char* kNotAnInteger = "Please enter an integer.";
constexpr const char* kIntegerRange = "Please enter an integer between %d and %d.";
// The message box of the framework: the program's title, an OK button.
constexpr int32_t kMessageInformation = 1;
constexpr int32_t kMessageOk = 1;

// The pointer is fetched anew on each call, so nothing here keeps an address from an earlier run.
// It may be null, and both users test for that.
uint8_t* GridBlock() { return static_cast<uint8_t*>(gDialogueData); }

// Checks one integer field; on failure its message, and the focus on it.
bool TakeInteger(DialogControls& c, int32_t id, int32_t min, int32_t max, int32_t* value) {
    std::string message;
    if (ParseIntegerField(c.Text(id), min, max, value, &message)) return true;
    AlertBox(message.c_str(), kMessageInformation, kMessageOk);
    c.SetFocus(id);
    return false;
}

// The bridge hands over a dialogue name, which is ignored because this class has a single role.
std::unique_ptr<BridgeDialog> MakeGridSettings(const char*) { return std::make_unique<GridSettingsDialog>(); }

}  // namespace

// Trims the blanks, checks the characters, then the range. *value is written on success only and
// *message on failure only, so a caller can keep its old value when the check fails.
bool ParseIntegerField(const std::string& text, int32_t min, int32_t max, int32_t* value, std::string* message) {
    size_t i = 0, end = text.size();
    while (i < end && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    while (end > i && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    // One leading sign is stepped over and the rest must be digits. A lone "-" leaves digits equal
    // to end and counts as no number, as does blank text.
    size_t digits = i < end && (text[i] == '-' || text[i] == '+') ? i + 1 : i;
    bool number = digits < end;
    for (size_t k = digits; k < end; ++k) number &= std::isdigit(static_cast<unsigned char>(text[k])) != 0;
    if (!number) {
        *message = kNotAnInteger;
        return false;
    }
    // More digits than any value in range has: out of range, whatever they say.
    const std::string body = text.substr(i, end - i);
    // Up to 18 digits always fit a 64-bit value, so strtoll cannot overflow here. Leading zeros
    // count as digits too: nineteen zeros and a 5 are reported as out of range. The limits chosen
    // for longer texts lie outside any int32 range, so the next test rejects them.
    const long long v = end - digits > 18 ? (text[i] == '-' ? INT64_MIN : INT64_MAX) : std::strtoll(body.c_str(), nullptr, 10);
    if (v < min || v > max) {
        char buffer[96];
        std::snprintf(buffer, sizeof buffer, kIntegerRange, int(min), int(max));
        *message = buffer;
        return false;
    }
    *value = int32_t(v);
    return true;
}

// ---- grid settings ---------------------------------------------------------------------------------

void GridSettingsDialog::OnInit(DialogControls& c) {
    const uint8_t* b = GridBlock();
    // Without a block the controls stay as the template made them.
    if (!b) return;
    c.SetText(IDC_GRID_SPACING, std::to_string(LoadI32(b, GRIDBLOCK_SPACING)));
    c.SetText(IDC_GRID_SIZE, std::to_string(LoadI32(b, GRIDBLOCK_COUNT)));
    const int16_t order = LoadI16(b, GRIDBLOCK_ORDER);
    c.SetCheck(IDC_GRID_PREDRAW, order == kGridBeforeWorld);
    c.SetCheck(IDC_GRID_POSTDRAW, order == kGridAfterWorld);
    c.SetCheck(IDC_GRID_DISPLAY, (b[GRIDBLOCK_OPTIONS] & PLAYOPT_GRID_ON) != 0);
}

bool GridSettingsDialog::OnCommand(DialogControls& c, int32_t id, int32_t* endCode) {
    if (id == IDCANCEL) {
        *endCode = IDCANCEL;
        return true;
    }
    if (id != IDOK) return false;
    int32_t spacing = 0, size = 0;
    // Both numbers are checked before the first store. With a spacing of 500 and a size of 0, the
    // size is refused and the spacing in the block stays as it was. Returning false keeps the
    // dialog open.
    if (!TakeInteger(c, IDC_GRID_SPACING, kGridSpacingMin, kGridSpacingMax, &spacing)) return false;
    if (!TakeInteger(c, IDC_GRID_SIZE, kGridCountMin, kGridCountMax, &size)) return false;
    if (uint8_t* b = GridBlock()) {
        StoreI32(b, GRIDBLOCK_SPACING, spacing);
        StoreI32(b, GRIDBLOCK_COUNT, size);
        // With neither radio checked nothing is stored, so an order value that is neither of the
        // two survives an OK.
        if (c.Checked(IDC_GRID_PREDRAW)) StoreI16(b, GRIDBLOCK_ORDER, kGridBeforeWorld);
        else if (c.Checked(IDC_GRID_POSTDRAW)) StoreI16(b, GRIDBLOCK_ORDER, kGridAfterWorld);
        // Only the grid bit is set or cleared; the other options share this byte.
        if (c.Checked(IDC_GRID_DISPLAY)) b[GRIDBLOCK_OPTIONS] |= PLAYOPT_GRID_ON;
        else b[GRIDBLOCK_OPTIONS] &= uint8_t(~PLAYOPT_GRID_ON);
    }
    *endCode = IDOK;
    return true;
}

// ---- the edit box -----------------------------------------------------------------------------------

void EditBoxDialog::OnInit(DialogControls& c) {
    T_RECT32 r = c.WindowRect();
    // One set value is enough to move the window, and then both are used, so a caller must set
    // left and top together. The same goes for width and height below.
    if (left != kPositionUnset || top != kPositionUnset) {
        const int32_t w = r.right - r.left, h = r.bottom - r.top;
        r = {left, top, left + w, top + h};
    }
    // The size comes after the move because right and bottom are counted from the new corner. With
    // left 100, top 50, width 80 and height 20 the window becomes 100, 50, 180, 70 and the edit 73
    // by 13.
    if (width != kPositionUnset || height != kPositionUnset) {
        r.right = r.left + width;
        r.bottom = r.top + height;
        c.SetControlSize(IDC_EDIT_BOX_TEXT, width - kEditBoxInset, height - kEditBoxInset);
    }
    c.SetWindowRect(r);
    c.LimitText(IDC_EDIT_BOX_TEXT, kEditBoxTextMax);
    c.SetText(IDC_EDIT_BOX_TEXT, text);
}

bool EditBoxDialog::OnCommand(DialogControls& c, int32_t id, int32_t* endCode) {
    if (id != IDOK && id != IDCANCEL) return false;
    // The text is cut to the limit here as well, whatever the control returns. Cancel leaves text
    // as the caller set it.
    if (id == IDOK) text = c.Text(IDC_EDIT_BOX_TEXT).substr(0, kEditBoxTextMax);
    *endCode = id;
    return true;
}

// The edit box is not in this list: it is a plain DialogModel that its callers run themselves, not
// a dialog the bridge creates by name.
void RegisterWorldEditorDialogs() {
    RegisterBridgeDialog({"CEditWGridDlg", &kGridSettingsTemplate, MakeGridSettings, nullptr});
    RegisterObjectNameDialog();
    RegisterAttributeDialogs();
    RegisterMotionDialogs();
    RegisterViewOptionDialogs();
    RegisterAutosoundDialogs();
    RegisterTextWindowDialogs();
    RegisterLinkDialog();
    RegisterLayersDialog();
    RegisterWorldInfoDialog();
    RegisterObjectFilterDialog();
    RegisterColourOptionsDialog();
    RegisterSystemColoursDialog();
    RegisterRemapColoursDialog();
    RegisterSummaryDialog();
    RegisterPickDialogs();
    RegisterSpeechBubbleDialog();
    RegisterPlaceToolDialogs();
    RegisterEnvironmentDialogs();
    RegisterLightingListDialogs();
    RegisterViewpointDialogs();
    RegisterDistanceEditorDialog();
}
