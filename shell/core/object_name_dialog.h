// The object's name dialog (template 229 "Object Name", class
// CEditWObjNameDlg on CDialogWithHelp) that serves EDIT_W_OBJNAM: one edit
// "Name" (1269) of at most 32 characters, OK and Cancel. OK takes the typed
// name only while it is not empty; the bridge's launcher writes a changed
// name into the record and answers Cancel for an unchanged one.
#pragma once

#include "shell/core/dialogue_bridge.h"

constexpr int32_t IDD_OBJECT_NAME = 229;
constexpr int32_t IDC_OBJECT_NAME = 1269;
extern const T_DLGTEMPLATE kObjectNameTemplate;

class ObjectNameDialog : public BridgeDialog {
public:
    const char* ClassName() const override { return "CEditWObjNameDlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    void OnInit(DialogControls& controls) override;
    bool OnCommand(DialogControls& controls, int32_t id, int32_t* endCode) override;
};

// Makes the dialog available to the bridge.
void RegisterObjectNameDialog();
