// The dialogs the VRML export converter runs by name:
//   - VRML_Options (CEditWExpVRML, dialog 216 "VRML Export Options", modal):
//     the converter's block holds at +0 the world units per metre (i32) and
//     at +4 the option bits (u32): bit 1 write levels of detail, bit 0 write
//     comments; other bits are kept;
//   - VRML_EXPORT (CEditWVRMLExportDlg, dialog 302 "VRML Export", polled by
//     LaunchVrmlExport): while the export runs it shows "Exporting" and the
//     name of the object being written; once the converter sets the block's
//     state a new window shows "VRML Export operation complete." and its
//     Close ends the dialogue.
#pragma once

#include <cstdint>

#include "shell/core/polled_launchers.h"

enum : int32_t {
    IDD_VRML_OPTIONS = 216,
    IDD_VRML_EXPORT = 302,
    IDC_VRMLOPT_UNITS = 1693,
    IDC_VRMLOPT_LODS = 1489,
    IDC_VRMLOPT_COMMENTS = 1488,
    IDC_VRMLEXP_EXPORTING = 1956,
    IDC_VRMLEXP_COMPLETE = 1959,
};

// The options block.
enum : int32_t {
    VRMLOPT_UNITS = 0,
    VRMLOPT_FLAGS = 4,
    kVrmlOptionsSize = 8,
};
enum : uint32_t {
    VRMLOPT_COMMENTS = 0x1,
    VRMLOPT_LODS = 0x2,
};

class VrmlOptionsDialog : public BridgeDialog {
public:
    const char* ClassName() const override { return "CEditWExpVRML"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    void OnInit(DialogControls& controls) override;
    bool OnCommand(DialogControls& controls, int32_t id, int32_t* endCode) override;
};

class VrmlExportDialog : public PolledDialog {
public:
    const char* ClassName() const override { return "CEditWVRMLExportDlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    void OnInit(DialogControls& controls) override;
    bool OnCommand(DialogControls& controls, int32_t id, int32_t* endCode) override;
};

// Makes both dialog classes available to the bridge (both hosts call it at start).
void RegisterVrmlExportDialogs();
