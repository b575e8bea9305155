// The Display Mode submenu: the current display device's graphics
// configurations (its "modes": screen descriptor +24 count, +26 current,
// +28 information words, +32 names), one item each with the command id
// 33398 + n (33398 to 33413), the current one checked.
//
// Choosing mode n (RunDisplayModeCommand): a mode whose information bits
// 0x1F8 are not 0x48 first shows the notice (CDontShowAgainDlg) with
// kDisplayModeWarning under the preference "NoDisplayWarn" (answer Yes
// when the user chose not to see it again); any answer but Yes ends the
// command, and the notice's "Do not show this dialog again" box is the save
// flag. Without the warning the save flag is 1.
//
// A saved mode is kept: the preferences file is saved in place and the
// preference "DisplayConfiguration" records the mode, which the start-up
// selects again before the card offer.
//
// The card offer (OfferHardwareDisplayMode, once at start-up): when the
// current mode does not use 3D hardware (0x200) and another does, the
// notice kHardwareOffer under "NoHWDetect" (answer No when not to be shown
// again); Yes chooses the first such mode with the box as the save flag.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t ID_DISPLAY_MODE_FIRST = 33398;
constexpr uint32_t ID_DISPLAY_MODE_LAST = 33413;
constexpr int32_t kDisplayModeItemsMax = int32_t(ID_DISPLAY_MODE_LAST - ID_DISPLAY_MODE_FIRST + 1);

constexpr const char* kNoDisplayWarn = "NoDisplayWarn";
constexpr const char* kNoHWDetect = "NoHWDetect";
constexpr const char* kDisplayConfigurationPreference = "DisplayConfiguration";
extern const char* const kDisplayModeWarning;
extern const char* const kHardwareOffer;

// One Display Mode item.
struct T_DISPLAYMODEITEM {
    uint32_t id;
    std::string name;
    bool checked;
};
// The items for the current display device (at most 16; none without a device).
std::vector<T_DISPLAYMODEITEM> DisplayModeItems();

// Command 33398 + n; false when it is no display mode command.
bool RunDisplayModeCommand(uint32_t id);

// Switches the current display device to mode n (its configuration
// operation with {n, save}); when `save` is set the preferences file is
// saved in place and the mode recorded; then the display is sized to the
// view again. A mode outside the device's list changes nothing.
void ChooseDisplayMode(int32_t mode, int32_t save);

// Selects the mode the preferences recorded (when the device has it).
void RestoreSavedDisplayMode();

// The card offer; `fillMenu` (may be null) fills the Display Mode submenu first.
void OfferHardwareDisplayMode(void (*fillMenu)());
