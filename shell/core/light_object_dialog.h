// The live lighting tool (dialog 223, class CEditWLightObjectDlg) that serves
// EDIT_LIGHTOBJ and EDIT_LIGHTSHAPE through the polled launcher
// LaunchLightObject: four sliders steer the editor light while the engine
// relights what it edits; the launcher copies them into the data block at
// every poll (polled_launchers.h). "Light Facets" is its caption in the shape
// editor, "Light Object" elsewhere.
//
// Sliders (ranges; what they open on, from the data block):
//   "Elevation" 1629, upright, -16384 .. 16384: minus the elevation at +1,
//       so that the thumb moved up raises the light
//   "Azimuth" 1627, 0 .. 65535: +6
//   "Brightness" 1628, 0 .. 6000: +3
//   "Ambient" 1626, 0 .. 255: +5
// OK (1) sets the dialog's done flag, Cancel (2), Escape and the close box
// its cancel flag; the window stays until the launcher's next poll ends it.
#pragma once

#include <cstdint>

#include "shell/core/polled_launchers.h"

constexpr int32_t IDD_LIGHT_OBJECT = 223;
extern const T_DLGTEMPLATE kLightObjectTemplate;

enum : int32_t {
    kLightElevationMin = -16384,
    kLightElevationMax = 16384,
    kLightAzimuthMax = 65535,
    kLightBrightnessMax = 6000,
    kLightAmbientMax = 255,
};

class LightObjectDialog : public PolledDialog {
public:
    const char* ClassName() const override { return "CEditWLightObjectDlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    void OnInit(DialogControls& controls) override;
    bool OnCommand(DialogControls& controls, int32_t id, int32_t* endCode) override;
    int32_t SliderPosition(DialogControls& controls, int32_t id) override { return controls.TrackPosition(id); }
};

void RegisterLightObjectDialog();
