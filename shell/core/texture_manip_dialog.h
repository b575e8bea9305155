// The texture manipulator's window (dialog 570, class CManipTextureDlg),
// opened beside the view by Launch_MANIP_TEXTURE (polled_launchers.h) while
// the world editor's texture manipulation is on. It edits the tool settings:
// the tool ("&Mode:" list), the facet selection, "Apply to all &children",
// the purge choice of "Delete texture" and the three fixed steps; only the
// controls of the chosen tool show. A change sets the dialog's action to -1,
// a press to the button's id (1 Close, 3 Undo); the launcher takes it at its
// next poll.
#pragma once

#include <cstdint>

#include "shell/core/polled_launchers.h"

constexpr int32_t IDD_MANIP_TEXTURE = 570;
enum : int32_t {
    IDC_TEXMANIP_SINGLE = 2835,
    IDC_TEXMANIP_COLOUR_RANGE = 2836,
    IDC_TEXMANIP_ALL = 2837,
    IDC_TEXMANIP_CHILDREN = 2838,
    IDC_TEXMANIP_SCALE_X = 2846,
    IDC_TEXMANIP_SCALE_Y = 2847,
    IDC_TEXMANIP_MOVE_X = 2848,
    IDC_TEXMANIP_PURGE = 2849,
    IDC_TEXMANIP_ANGLE = 2850,
    IDC_TEXMANIP_MODE = 2851,
    IDC_TEXMANIP_DEGREES = 2852,
    IDC_TEXMANIP_X_LABEL = 2853,
    IDC_TEXMANIP_Y_LABEL = 2854,
    IDC_TEXMANIP_MOVE_Y = 2855,
    IDC_TEXMANIP_UNDO = 3,
};
// The dialog's action after an edit or a change of mode.
constexpr int16_t kTexManipChanged = -1;

// The ranges of the step settings.
enum : int32_t {
    kTexScaleLeast = 1,
    kTexScaleMost = 1000,
    kTexMoveLeast = -100,
    kTexMoveMost = 100,
    kTexAngleLeast = -360,
    kTexAngleMost = 360,
};

extern const T_DLGTEMPLATE kManipTextureTemplate;

class ManipTextureDialog : public TextureManipDialog {
public:
    const char* ClassName() const override { return kTextureManipClass; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    void OnInit(DialogControls& controls) override;
    bool OnCommand(DialogControls& controls, int32_t id, int32_t* endCode) override;
    void OnEditChange(DialogControls& controls, int32_t id) override;
    void UpdateControls(DialogControls& controls) override;

private:
    void ShowMode(DialogControls& c);
    void TakeControls(DialogControls& c);
};

void RegisterManipTextureDialog();
