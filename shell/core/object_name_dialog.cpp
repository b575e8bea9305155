/*
 * One edit for an object's name: OnInit shows nameText under a length limit, and OnCommand
 * replaces it when OK finds text. Registering gives the bridge the template and the factory.
 */
#include "shell/core/object_name_dialog.h"

const T_DLGTEMPLATE kObjectNameTemplate = {
    IDD_OBJECT_NAME,
    "Object Name",
    186,
    46,
    8,
    "Sans Serif",
    {
        {T_CONTROLKIND::Static, -1, "&Name:", 7, 9, 30, 8},
        {T_CONTROLKIND::Edit, IDC_OBJECT_NAME, "", 40, 7, 139, 12},
        {T_CONTROLKIND::DefPushButton, IDOK, "OK", 78, 26, 47, 14},
        {T_CONTROLKIND::PushButton, IDCANCEL, "Cancel", 132, 26, 47, 14},
    },
};

void ObjectNameDialog::OnInit(DialogControls& c) {
    c.LimitText(IDC_OBJECT_NAME, kObjectNameSize);
    c.SetText(IDC_OBJECT_NAME, nameText);
    c.SetFocus(IDC_OBJECT_NAME);
}

bool ObjectNameDialog::OnCommand(DialogControls& c, int32_t id, int32_t* endCode) {
    if (id == IDCANCEL) {
        *endCode = IDCANCEL;
        // Leaves nameText unchanged.
        return true;
    }
    if (id != IDOK) return false;
    // Cuts the text to the size the edit was limited to, so nameText cannot exceed it even if the
    // control returns more.
    const std::string typed = c.Text(IDC_OBJECT_NAME).substr(0, kObjectNameSize);
    // An empty name is no name: OK waits for one.
    if (typed.empty()) return false;
    nameText = typed;
    *endCode = IDOK;
    return true;
}

namespace {
std::unique_ptr<BridgeDialog> MakeObjectName(const char*) { return std::make_unique<ObjectNameDialog>(); }
}  // namespace

void RegisterObjectNameDialog() {
    RegisterBridgeDialog({"CEditWObjNameDlg", &kObjectNameTemplate, MakeObjectName, nullptr});
}
