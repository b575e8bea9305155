// The device setup sheet's logic without widgets: the rows of the Devices
// page over the preferences' device list (configuration entry 33, see
// engine/core/config.h: class blocks {uint16 class, uint16 length with the
// 6-byte head, uint16 count, records}, records {int16 type, uint8 flags,
// int16 data length n, n data bytes}), the panel a row opens, the button
// states, Enable / Disable / Reset, the write-back at OK; the Display page's
// working values with their checks; and the bookkeeping around one run of
// the sheet (RunDeviceSetup).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "shell/core/device_panel_settings.h"

// ---- the sheet -----------------------------------------------------------------------------
constexpr int32_t IDS_DEVICE_SETUP_CAPTION = 61482;  // "3D Fablewick Setup"
constexpr int32_t kDevicesPageIndex = 0;
constexpr int32_t kDisplayPageIndex = 1;
constexpr int32_t IDC_SAVE_SETTINGS = 2167;            // "&Save settings" on both pages
extern const char* const kDeviceSetupCaption;

// ---- the Devices page (dialog 179) ---------------------------------------------------------------
constexpr int32_t IDD_DEVICES_PAGE = 179;
enum : int32_t {
    IDC_DEVICE_LIST = 1136,
    IDC_DEVICE_ENABLE = 1291,
    IDC_DEVICE_DISABLE = 1139,
    IDC_DEVICE_RESET = 1553,
    IDC_DEVICE_ADD = 1006,
    IDC_DEVICE_PANEL_FRAME = 1137,
};
constexpr int32_t kMaxDeviceRows = 32;
constexpr int32_t kRowOffline = -1;
// Flag bit the page sets on a device turned off (the bit the engine keeps
// the last applied ENABLED state in, DEVFLAG_RUNNING).
constexpr uint8_t DEVFLAG_USER_DISABLED = 0x04;
// commitState: a closing panel writes its settings back (1) or not (2).
constexpr int32_t kPanelCommits = 1;
constexpr int32_t kPanelDiscards = 2;
// The rows as far as the first of them is remembered: a remembered row
// beyond opens the page with no panel.
constexpr int32_t kLastRowShownAtOnce = 10;

// Settings panels by dialog number (the panels' own numbers); none, and the
// device's own setup dialogue that stands for class-5 types above 10.
enum : int32_t {
    PANEL_NONE = -1,
    PANEL_OWN_SETUP_DIALOGUE = -2,
};

struct T_DEVICEROWS {
    int16_t rowClass[kMaxDeviceRows] = {};
    int16_t rowType[kMaxDeviceRows] = {};
    int32_t rowState[kMaxDeviceRows] = {};
    int32_t rowSlot[kMaxDeviceRows] = {};
    int16_t rowCount = 0;
};

// Builds the rows from the device list (nothing without one): class blocks
// and their records in order, each record giving one row per device number
// 0..15 of its class whose library registered a table and reports the
// record's type. At most 32 rows. With computeStates each row's state is
// -1 when the input device of that number is offline, else the device's
// flags; without it the states of rows already held are kept.
void BuildDeviceRows(T_DEVICEROWS& rows, bool computeStates);
// The label of a row: class label padded to 13 and a tab, the device name
// padded to 16 (its whole field), a tab and "Offline", "Enabled" or "Disabled".
std::string DeviceRowLabel(int32_t cls, const char* name, int32_t state);
std::string DeviceRowLabel(const T_DEVICEROWS& rows, int32_t row);

struct T_DEVICEBUTTONS {
    bool enable = false, disable = false, reset = false;
};
// Buttons of a row (none for an offline row or a row out of range).
T_DEVICEBUTTONS DeviceRowButtons(const T_DEVICEROWS& rows, int32_t row);
// New states for Enable and Disable (an offline row keeps -1).
int32_t EnabledState(int32_t state);
int32_t DisabledState(int32_t state);
// The panel a row opens (PANEL_NONE when none).
int32_t PanelForRow(int16_t cls, int16_t type);

// Reset of an input device row: the highest class-5 device number whose type
// is the row's; nothing (false) when none, for device 0, without an
// operation table or for type 6. Else the device is closed, its record's
// data go to the view-type table's device data and it is opened again.
bool ResetInputDevice(int16_t type);

// The write-back at OK: each row's state (not -1) becomes its record's flags
// byte and the device's flags. The number of class-5 rows now enabled.
int32_t WriteBackDeviceRows(const T_DEVICEROWS& rows);
// After the write-back: the device list is read again, the current view type
// selected again so that the devices get the new table, and the preferences
// (and, when a device was added, the separate resources) marked modified.
void ApplyDeviceListChanges(bool deviceAdded);

// The device's own setup dialogue of a class-5 row whose type is above 10:
// the first class-5 record of that type lends its data to a 4096-byte block
// (a zero word, then the data) that becomes gDialogueData while the dialogue
// named by the device runs; on OK the edited data go back into every class-5
// record of the type. The dialogue's result (0 when nothing ran).
uint32_t RunOwnDeviceSetupDialogue(int16_t type, int32_t slot);

// ---- the Display page (dialog 252) ---------------------------------------------------------------
constexpr int32_t IDD_DISPLAY_PAGE = 252;
constexpr int32_t IDS_VALUES_OUT_OF_RANGE = 61447;
extern const char* const kValuesOutOfRangeText;
enum : int32_t {
    IDC_POINTER_MOUSE = 1003,
    IDC_POINTER_CROSSHAIR = 1002,
    IDC_CROSSHAIR_VISIBLE = 1074,
    IDC_MOVE_BAR = 1456,
    IDC_MOVE_EDIT = 1455,
    IDC_ANGLE_BAR = 1012,
    IDC_ANGLE_EDIT = 1011,
    IDC_LOCK_X = 1705,
    IDC_LOCK_Y = 1729,
    IDC_LOCK_Z = 1753,
    IDC_DETAIL_BAR = 1134,
    IDC_DETAIL_EDIT = 1133,
    IDC_ZOOM_BAR = 1748,
    IDC_ZOOM_EDIT = 1747,
    IDC_BACKGROUND = 1029,
};
// View lock bits of the current view and the function codes that toggle them.
enum : uint8_t { VIEWLOCK_X = 4, VIEWLOCK_Y = 2, VIEWLOCK_Z = 1 };
constexpr uint32_t kToggleLockXCode = 0x46000073;
constexpr uint32_t kToggleLockYCode = 0x46000074;
constexpr uint32_t kToggleLockZCode = 0x46000075;
extern const char* const kBackgroundChoices[4];

// The four bar-and-edit pairs.
enum T_DISPLAYBAR : int32_t { DISPBAR_MOVE, DISPBAR_ANGLE, DISPBAR_DETAIL, DISPBAR_ZOOM, DISPBAR_COUNT };
enum class T_SCROLLACTION : uint8_t { LineLeft, LineRight, PageLeft, PageRight, Thumb, Left, Right, End };

struct T_BARRANGE {
    int32_t lo, hi, page;
};
T_BARRANGE DisplayBarRange(T_DISPLAYBAR bar);

class DisplayPageLogic {
public:
    // Copies the engine's values (and the lock and crosshair bits).
    void Load();
    // The texts the edits show for the current values, and the bar positions.
    std::string EditText(T_DISPLAYBAR bar) const;
    int32_t BarPosition(T_DISPLAYBAR bar) const { return bar_[bar]; }
    // An edit's new text (only once the page is ready): in range, the value
    // and the bar follow and true (the page is modified); out of range, the
    // error flag is set and nothing else changes.
    bool EditChanged(T_DISPLAYBAR bar, const std::string& text);
    // A bar's action (`carried` the position thumb actions carry): the new
    // position; the value and the edit text follow. *modified when it moved.
    int32_t Scroll(T_DISPLAYBAR bar, T_SCROLLACTION action, int32_t carried, bool* modified);
    // Leaving the page is allowed (no error flag set).
    bool MayLeave() const;
    bool Error(T_DISPLAYBAR bar) const { return error_[bar]; }
    // OK: the lock events for each lock check box that differs from the
    // view's lock bit, the crosshair bits, the four values and the
    // background go to the engine; the preferences are marked modified.
    void Store(bool lockX, bool lockY, bool lockZ, bool crosshairVisible, bool pickAtCrosshair);

    bool ready = false;
    int32_t moveStep = 0;
    int16_t turnStep = 0;
    int16_t detailLevel = 0;
    int16_t zoomRatio = 0;
    uint8_t background = 0;
    uint8_t locks = 0;
    bool crosshairVisible = false, pickAtCrosshair = false;

private:
    void SetFromBar(T_DISPLAYBAR bar, int32_t position);
    int32_t bar_[DISPBAR_COUNT] = {};
    bool error_[DISPBAR_COUNT] = {};
};

// ---- one run of the sheet -------------------------------------------------------------------------
// Kept around the sheet: the device list re-read and its entry's bytes and
// the preferences-modified bit as they were before.
struct T_DEVICESETUPRUN {
    std::vector<uint8_t> entry;
    bool hadList = false;
    bool prefsModified = false;
};
T_DEVICESETUPRUN BeginDeviceSetup();
// After the sheet: the bit as it was, set again when the entry's length or
// bytes changed; with saveSettings the preferences file is saved in place.
// 0, or -1 when the save failed.
int32_t EndDeviceSetup(const T_DEVICESETUPRUN& run, bool saveSettings);
// The page the sheet opens on (the last one shown for any page beyond 10).
extern int32_t gLastDeviceSetupPage;
extern int32_t gLastDeviceRow;
int32_t DeviceSetupFirstPage(int32_t requested);
