/*
 * Lists the current screen's modes as menu items, switches between them on a command and carries a
 * recorded mode over to the next start. Menu commands and the card offer both end in
 * ChooseDisplayMode, which hands the mode to the device, records it when asked and then fits the
 * display to the view. The start-up path restores a mode through SelectMode alone. Mode numbers
 * are indexes into the arrays of the screen descriptor.
 */
#include "shell/core/display_modes.h"

#include "engine/core/display_device.h"
#include "engine/core/engine_state.h"
#include "engine/storage/data_files.h"
#include "shell/core/preferences.h"
#include "shell/core/startup_dialogs.h"
#include "shell/core/view_step.h"

const char* const kDisplayModeWarning =
    "This display mode may cause unexpected results as it relies on third party software.\n\n"
    "Do you want to use this display mode?";
const char* const kHardwareOffer =
    "3D Fablewick has detected a 3D graphics card in your computer. It can use the the card's built-in 3D "
    "capabilities, but there may be unexpected results as the card relies on the third party drivers supplied "
    "with it.\n\nDo you want 3D Fablewick to use the graphics card's drivers?";

namespace {

// Larger than any menu index, so a missing preference fails the range test in
// RestoreSavedDisplayMode without a case of its own.
constexpr uint32_t kNoSavedMode = 0xFFFFFFFF;

// The current display's modes as far as the menu shows them (at most 16).
int32_t ModeCount(const T_SCREENDESC* s) {
    // A missing descriptor counts as 0 modes, which lets DisplayModeItems loop without testing the
    // pointer.
    if (!s || s->configCount <= 0) return 0;
    return s->configCount < kDisplayModeItemsMax ? s->configCount : kDisplayModeItemsMax;
}

uint32_t ModeFlags(const T_SCREENDESC* s, int32_t n) {
    // Unknown modes read as 0: they do not count as hardware, and RunDisplayModeCommand warns
    // before using them.
    return s && s->configInfo && n >= 0 && n < s->configCount ? s->configInfo[n] : 0;
}

bool UsesHardware(const T_SCREENDESC* s, int32_t n) { return (ModeFlags(s, n) & DISPCFG_HARDWARE_3D) != 0; }

// Hands mode n and the save flag to the device.
void SelectMode(int32_t mode, int32_t save) {
    T_DISPLAYCONFIGREQUEST request{mode, save};
    CallDisplayOp(DISPOP_CONFIGURATION, &request);
}

void SizeDisplayToViewWindow() {
    ViewFrame* frame = CurrentViewFrame();
    if (!frame) return;
    int32_t w = 0, h = 0;
    frame->ViewClientSize(&w, &h);
    SizeDisplayToView(w, h);
}

}  // namespace

std::vector<T_DISPLAYMODEITEM> DisplayModeItems() {
    std::vector<T_DISPLAYMODEITEM> items;
    const T_SCREENDESC* s = CurrentScreen();
    for (int32_t n = 0; n < ModeCount(s); ++n) {
        const char* name = s->configNames ? s->configNames[n] : nullptr;
        // A nameless mode still gets its item, so the id minus 33398 stays the mode number: mode 2
        // is 33400.
        items.push_back({ID_DISPLAY_MODE_FIRST + uint32_t(n), name ? name : "", n == s->currentConfig});
    }
    return items;
}

bool RunDisplayModeCommand(uint32_t id) {
    if (id < ID_DISPLAY_MODE_FIRST || id > ID_DISPLAY_MODE_LAST) return false;
    const int32_t n = int32_t(id - ID_DISPLAY_MODE_FIRST);
    const T_SCREENDESC* s = CurrentScreen();
    // The id belongs to the submenu even when the device has fewer modes, so it is consumed: with
    // 5 modes, 33410 (n = 12) does nothing.
    if (n >= ModeCount(s)) return true;
    int32_t save = 1;
    if ((ModeFlags(s, n) & DISPCFG_KIND_MASK) != DISPCFG_OWN_RENDERER &&
        RunNoticeDialog(kDisplayModeWarning, kNoDisplayWarn, IDYES, &save) != IDYES)
        return true;
    ChooseDisplayMode(n, save);
    return true;
}

void ChooseDisplayMode(int32_t mode, int32_t save) {
    const T_SCREENDESC* s = CurrentScreen();
    // The limit is the device's full count, not the menu's 16, since the card offer searches the
    // full list.
    if (!s || mode < 0 || mode >= s->configCount) return;
    SelectMode(mode, save);
    if (save) {
        WriteSettingInt(kPreferencesSection, kDisplayConfigurationPreference, uint32_t(mode));
        SaveConfigInPlace();
    }
    SizeDisplayToViewWindow();
}

void RestoreSavedDisplayMode() {
    const uint32_t saved = ReadSettingInt(kPreferencesSection, kDisplayConfigurationPreference, kNoSavedMode);
    const T_SCREENDESC* s = CurrentScreen();
    if (s && saved < uint32_t(ModeCount(s)) && int32_t(saved) != s->currentConfig) SelectMode(int32_t(saved), 0);
}

void OfferHardwareDisplayMode(void (*fillMenu)()) {
    if (fillMenu) fillMenu();
    const T_SCREENDESC* s = CurrentScreen();
    if (!s || UsesHardware(s, s->currentConfig)) return;
    int32_t card = -1;
    for (int32_t n = 0; n < s->configCount && card < 0; ++n)
        if (UsesHardware(s, n)) card = n;
    if (card < 0) return;
    int32_t save = 0;
    if (RunNoticeDialog(kHardwareOffer, kNoHWDetect, IDNO, &save) != IDYES) return;
    ChooseDisplayMode(card, save);
    // Filled a second time so that the check mark follows the new mode.
    if (fillMenu) fillMenu();
}
