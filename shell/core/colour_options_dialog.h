// The colour options dialog of Remap Colors (template 495 "Add Color
// Attributes", class CEditWAddColour2Dlg on CDialogWithHelp) that serves
// EDIT_LIGHTOPTS2: four checks, one per bit 0 to 3 of the data block's byte
// (editors/world/world_remap.h, REMAPOPT_). The bridge's launcher fills the
// checks from the byte and writes them back on OK.
#pragma once

#include <cstdint>

#include "shell/core/dialogue_bridge.h"

enum : int32_t {
    IDD_COLOUR_OPTIONS = 495,
    IDC_COLOPT_ADD_CURRENT = 1001,
    IDC_COLOPT_ADD_LIT = 1002,
    IDC_COLOPT_MAP_CURRENT = 1003,
    IDC_COLOPT_MAP_LIT = 1004,
};
constexpr int32_t kColourOptionChecks = 4;
extern const T_DLGTEMPLATE kColourOptionsTemplate;

class ColourOptionsDialog : public BridgeDialog {
public:
    const char* ClassName() const override { return "CEditWAddColour2Dlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    void OnInit(DialogControls& controls) override;
    bool OnCommand(DialogControls& controls, int32_t id, int32_t* endCode) override;
};

void RegisterColourOptionsDialog();
