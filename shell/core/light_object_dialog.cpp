/*
 * Fills four sliders from the shared data block and turns OK and Cancel into two flags, which
 * leaves the poller to end the window. This code only reads the block; the positions go back
 * through SliderPosition when the launcher asks for them.
 */
#include "shell/core/light_object_dialog.h"

#include <memory>

#include "engine/core/bytes.h"
#include "engine/dialogue/resources.h"

using K = T_CONTROLKIND;

const T_DLGTEMPLATE kLightObjectTemplate = {
    IDD_LIGHT_OBJECT,
    "Light Object",
    214,
    104,
    8,
    "Sans Serif",
    {
        {K::Static, -1, "Elevation", 7, 7, 40, 8},
        {K::Trackbar, IDC_LIGHT_ELEVATION, "", 14, 18, 20, 78},
        {K::Static, -1, "Azimuth", 52, 7, 100, 8},
        {K::Trackbar, IDC_LIGHT_AZIMUTH, "", 52, 17, 100, 14},
        {K::Static, -1, "Brightness", 52, 37, 100, 8},
        {K::Trackbar, IDC_LIGHT_BRIGHTNESS, "", 52, 47, 100, 14},
        {K::Static, -1, "Ambient", 52, 67, 100, 8},
        {K::Trackbar, IDC_LIGHT_AMBIENT, "", 52, 77, 100, 14},
        {K::DefPushButton, IDOK, "OK", 157, 7, 50, 14},
        {K::PushButton, IDCANCEL, "Cancel", 157, 25, 50, 14},
    },
};

void LightObjectDialog::OnInit(DialogControls& c) {
    doneFlag = 0;
    cancelFlag = 0;
    auto* data = static_cast<const uint8_t*>(gDialogueData);
    // With no block, or one too short for the whole light record, the sliders open at 0 and
    // nothing is read.
    const bool block = data && DialDataRoom(data) >= LIGHTBLOCK_SIZE;
    struct Slider {
        int32_t id, min, max, position;
    };
    // A stored elevation of 4096 opens at -4096, above the middle, as an upright trackbar has its
    // minimum at the top. The azimuth is read unsigned, so 0xC000 opens at 49152 and not at a
    // negative position.
    const Slider sliders[] = {
        {IDC_LIGHT_ELEVATION, kLightElevationMin, kLightElevationMax, block ? -LoadI16(data, LIGHTBLOCK_ELEVATION) : 0},
        {IDC_LIGHT_AZIMUTH, 0, kLightAzimuthMax, block ? LoadU16(data, LIGHTBLOCK_AZIMUTH) : 0},
        {IDC_LIGHT_BRIGHTNESS, 0, kLightBrightnessMax, block ? LoadI16(data, LIGHTBLOCK_BRIGHTNESS) : 0},
        {IDC_LIGHT_AMBIENT, 0, kLightAmbientMax, block ? data[LIGHTBLOCK_AMBIENT] : 0},
    };
    // The range goes first because a trackbar holds its position within the range it has.
    for (const Slider& s : sliders) {
        c.SetTrackRange(s.id, s.min, s.max);
        c.SetTrackPosition(s.id, s.position);
    }
}

bool LightObjectDialog::OnCommand(DialogControls&, int32_t id, int32_t*) {
    if (id == IDOK) doneFlag = 1;
    else if (id == IDCANCEL) cancelFlag = 1;
    // The window stays until the launcher's next poll closes it.
    return false;
}

namespace {
std::unique_ptr<BridgeDialog> MakeLightObject(const char*) { return std::make_unique<LightObjectDialog>(); }
}  // namespace

void RegisterLightObjectDialog() {
    RegisterBridgeDialog({"CEditWLightObjectDlg", &kLightObjectTemplate, MakeLightObject, nullptr});
}
