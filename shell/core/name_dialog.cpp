/*
 * Three one-edit dialogs come out of one template builder and one class; a constant row per dialog
 * supplies what differs: class name, template, edit id, length limit and whether OK refuses empty
 * text. Registering hands the bridge a row's class name and template with the factory that makes a
 * NameDialog for that row. The name travels in nameText, shown by OnInit and replaced when OK is
 * accepted.
 */
#include "shell/core/name_dialog.h"

namespace {

// The template of a name dialog: its caption, its edit's id.
T_DLGTEMPLATE NameTemplate(int32_t number, const char* caption, int32_t edit) {
    return {
        number,
        caption,
        186,
        46,
        8,
        "Sans Serif",
        {
            {T_CONTROLKIND::Static, -1, "&Name:", 7, 9, 30, 8},
            {T_CONTROLKIND::Edit, edit, "", 40, 7, 139, 12},
            {T_CONTROLKIND::DefPushButton, IDOK, "OK", 78, 26, 47, 14},
            {T_CONTROLKIND::PushButton, IDCANCEL, "Cancel", 132, 26, 47, 14},
        },
    };
}

}  // namespace

const T_DLGTEMPLATE kObjectNameTemplate = NameTemplate(IDD_OBJECT_NAME, "Object Name", IDC_OBJECT_NAME);
const T_DLGTEMPLATE kShapeNameTemplate = NameTemplate(IDD_SHAPE_NAME, "Shape Name", IDC_SHAPE_NAME);
const T_DLGTEMPLATE kImageNameTemplate = NameTemplate(IDD_IMAGE_NAME, "Image Name", IDC_IMAGE_NAME);

namespace {

// NameDialog keeps a reference to its row, not a copy, so the rows need to outlive the dialogs;
// static storage gives them that.
const T_NAMEDIALOGKIND kObjectName = {"CEditWObjNameDlg", &kObjectNameTemplate, IDC_OBJECT_NAME, kObjectNameSize, true};
const T_NAMEDIALOGKIND kShapeName = {"CEditSShnam", &kShapeNameTemplate, IDC_SHAPE_NAME, kShapeNameDialogChars, false};
const T_NAMEDIALOGKIND kImageName = {"CImageName", &kImageNameTemplate, IDC_IMAGE_NAME, kImageNameDialogChars, false};

std::unique_ptr<BridgeDialog> MakeObjectName(const char*) { return std::make_unique<NameDialog>(kObjectName); }
std::unique_ptr<BridgeDialog> MakeShapeName(const char*) { return std::make_unique<NameDialog>(kShapeName); }
std::unique_ptr<BridgeDialog> MakeImageName(const char*) { return std::make_unique<NameDialog>(kImageName); }

}  // namespace

void NameDialog::OnInit(DialogControls& c) {
    c.LimitText(kind_.edit, kind_.chars);
    c.SetText(kind_.edit, nameText);
    c.SetFocus(kind_.edit);
}

bool NameDialog::OnCommand(DialogControls& c, int32_t id, int32_t* endCode) {
    if (id == IDCANCEL) {
        *endCode = IDCANCEL;
        // nameText is left as it was, so a cancelled dialog still holds the name it opened with.
        return true;
    }
    if (id != IDOK) return false;
    // The cut repeats the edit's limit, so nameText stays within it whatever the control returns;
    // shorter text passes whole.
    const std::string typed = c.Text(kind_.edit).substr(0, size_t(kind_.chars));
    // An empty name is no name where the dialog asks for one: OK waits.
    if (typed.empty() && kind_.refusesEmpty) return false;
    nameText = typed;
    *endCode = IDOK;
    return true;
}

void RegisterObjectNameDialog() { RegisterBridgeDialog({kObjectName.className, kObjectName.tmpl, MakeObjectName, nullptr}); }
void RegisterShapeNameDialog() { RegisterBridgeDialog({kShapeName.className, kShapeName.tmpl, MakeShapeName, nullptr}); }
void RegisterImageNameDialog() { RegisterBridgeDialog({kImageName.className, kImageName.tmpl, MakeImageName, nullptr}); }
