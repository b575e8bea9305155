// The world editor's viewpoint dialogs, served through the polled launchers
// of polled_launchers.h:
//   "Viewpoints" (243, CEditWViewPointDlg, EDIT_VIEWPOINT): the viewpoint
//       shown, the view type's name with its Select, the attached and the
//       controlled object with their Selects, the lock check boxes, the
//       "Initial Viewpoint" check (hidden until the launcher shows it) and
//       the buttons Previous, Next, Goto, Clear, Copy, View, Store, Path...;
//   "Viewpoint Path" (244, CEditWVPPathDlg, EDIT_VIEWPATH): the viewpoint,
//       the path's frame count (edit 1310: a positive number typed there
//       goes into the block at +12 at once), the frame shown with Select...,
//       the position and rotation kinds as radio buttons, the target object
//       with its Select, and Previous, Next, Goto, View, Clear, Store, Play.
// Both only note the control pressed last; the launcher turns it into the
// engine's code at its next poll and redraws what the engine changed.
//   "Select Frame" (245, CEditWVPPSelFrameDlg, EDIT_VIEWFRAME), modal: "&Frame"
//       (2062) shows +14 of the block as a signed number; OK stores the typed
//       number there (the engine checks its range).
#pragma once

#include <cstdint>

#include "shell/core/polled_launchers.h"

constexpr int32_t IDD_VIEWPOINTS = 243;
constexpr int32_t IDD_VIEWPOINT_PATH = 244;
constexpr int32_t IDD_SELECT_FRAME = 245;
constexpr int32_t IDC_VPF_FRAME = 2062;
constexpr int32_t kSelectFrameBlockSize = 16;  // the block reaches +14 .. +15

extern const T_DLGTEMPLATE kViewpointsTemplate;
extern const T_DLGTEMPLATE kViewpointPathTemplate;
extern const T_DLGTEMPLATE kSelectFrameTemplate;

class ViewpointsDialog : public PolledDialog {
public:
    const char* ClassName() const override { return "CEditWViewPointDlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    void OnInit(DialogControls& c) override;
    bool OnCommand(DialogControls& c, int32_t id, int32_t* endCode) override;
};

class ViewpointPathDialog : public PolledDialog {
public:
    const char* ClassName() const override { return "CEditWVPPathDlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    void OnInit(DialogControls& c) override;
    bool OnCommand(DialogControls& c, int32_t id, int32_t* endCode) override;
    void OnEditChange(DialogControls& c, int32_t id) override;
};

class SelectFrameDialog : public BridgeDialog {
public:
    const char* ClassName() const override { return "CEditWVPPSelFrameDlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    void OnInit(DialogControls& c) override;
    bool OnCommand(DialogControls& c, int32_t id, int32_t* endCode) override;
};

// Makes the three classes available to the bridge.
void RegisterViewpointDialogs();
