// The shape's name dialog (template 199 "Shape Name", class CEditSShnam on
// CDialogWithHelp) that serves EDIT_S_SHNAM: one edit "Name" of at most 31
// characters, OK and Cancel. OK hands back whatever was typed, an empty name
// too: the shape editor refuses empty and taken names with its own alerts
// and asks again.
#pragma once

#include "shell/core/dialogue_bridge.h"

constexpr int32_t IDD_SHAPE_NAME = 199;
constexpr int32_t IDC_SHAPE_NAME = 1270;
constexpr int32_t kShapeNameDialogChars = 31;
extern const T_DLGTEMPLATE kShapeNameTemplate;

class ShapeNameDialog : public BridgeDialog {
public:
    const char* ClassName() const override { return "CEditSShnam"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    void OnInit(DialogControls& controls) override;
    bool OnCommand(DialogControls& controls, int32_t id, int32_t* endCode) override;
};

// Makes the dialog available to the bridge.
void RegisterShapeNameDialog();
