/*
 * Asks for a shape's name: OnInit puts nameText into a length-limited edit field, and OnCommand
 * takes the text back on OK.
 */
#include "shell/core/shape_name_dialog.h"

const T_DLGTEMPLATE kShapeNameTemplate = {
    IDD_SHAPE_NAME,
    "Shape Name",
    186,
    46,
    8,
    "Sans Serif",
    {
        {T_CONTROLKIND::Static, -1, "&Name:", 7, 9, 30, 8},
        {T_CONTROLKIND::Edit, IDC_SHAPE_NAME, "", 40, 7, 139, 12},
        {T_CONTROLKIND::DefPushButton, IDOK, "OK", 78, 26, 47, 14},
        {T_CONTROLKIND::PushButton, IDCANCEL, "Cancel", 132, 26, 47, 14},
    },
};

void ShapeNameDialog::OnInit(DialogControls& c) {
    c.LimitText(IDC_SHAPE_NAME, kShapeNameDialogChars);
    c.SetText(IDC_SHAPE_NAME, nameText);
    c.SetFocus(IDC_SHAPE_NAME);
}

bool ShapeNameDialog::OnCommand(DialogControls& c, int32_t id, int32_t* endCode) {
    if (id != IDOK && id != IDCANCEL) return false;
    // Cut again here, so nameText holds at most 31 characters whatever the field returns. Cancel
    // leaves nameText as it was.
    if (id == IDOK) nameText = c.Text(IDC_SHAPE_NAME).substr(0, kShapeNameDialogChars);
    *endCode = id;
    return true;
}

namespace {
std::unique_ptr<BridgeDialog> MakeShapeName(const char*) { return std::make_unique<ShapeNameDialog>(); }
}  // namespace

// No launcher is given, unlike a registration that brings its own run function.
void RegisterShapeNameDialog() { RegisterBridgeDialog({"CEditSShnam", &kShapeNameTemplate, MakeShapeName, nullptr}); }
