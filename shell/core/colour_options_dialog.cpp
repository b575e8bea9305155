/*
 * Defines the layout of the colour options dialog, moves its four checks between the controls and
 * the checks array, and registers it with the dialogue bridge.
 */
#include "shell/core/colour_options_dialog.h"

const T_DLGTEMPLATE kColourOptionsTemplate = {
    IDD_COLOUR_OPTIONS,
    "Add Color Attributes",
    200,
    86,
    8,
    "Sans Serif",
    {
        {T_CONTROLKIND::CheckBox, IDC_COLOPT_ADD_CURRENT, "Add &current colors where missing", 7, 7, 186, 10},
        {T_CONTROLKIND::CheckBox, IDC_COLOPT_ADD_LIT, "Add &lit colors where missing", 7, 21, 186, 10},
        {T_CONTROLKIND::CheckBox, IDC_COLOPT_MAP_CURRENT, "Remap c&urrent, initial and animated colors", 7, 35, 186, 10},
        {T_CONTROLKIND::CheckBox, IDC_COLOPT_MAP_LIT, "Remap l&it and initial lit colors", 7, 49, 186, 10},
        {T_CONTROLKIND::DefPushButton, IDOK, "OK", 88, 66, 50, 14},
        {T_CONTROLKIND::PushButton, IDCANCEL, "Cancel", 143, 66, 50, 14},
    },
};

namespace {

// Position i here is checks[i] in both directions, so reordering the ids would change which option
// a stored check means.
constexpr int32_t kCheckIds[kColourOptionChecks] = {IDC_COLOPT_ADD_CURRENT, IDC_COLOPT_ADD_LIT, IDC_COLOPT_MAP_CURRENT,
                                                    IDC_COLOPT_MAP_LIT};

std::unique_ptr<BridgeDialog> MakeColourOptions(const char*) { return std::make_unique<ColourOptionsDialog>(); }

}  // namespace

void ColourOptionsDialog::OnInit(DialogControls& c) {
    for (int32_t i = 0; i < kColourOptionChecks; ++i) c.SetCheck(kCheckIds[i], checks[i] != 0);
}

bool ColourOptionsDialog::OnCommand(DialogControls& c, int32_t id, int32_t* endCode) {
    // Another id, such as a click on a check box, returns false and leaves endCode alone.
    if (id != IDOK && id != IDCANCEL) return false;
    // Cancel skips this copy, so checks keeps the values it had before the dialog; OK stores 1 or
    // 0 per box.
    if (id == IDOK)
        for (int32_t i = 0; i < kColourOptionChecks; ++i) checks[i] = c.Checked(kCheckIds[i]) ? 1 : 0;
    *endCode = id;
    return true;
}

void RegisterColourOptionsDialog() {
    RegisterBridgeDialog({"CEditWAddColour2Dlg", &kColourOptionsTemplate, MakeColourOptions, nullptr});
}
