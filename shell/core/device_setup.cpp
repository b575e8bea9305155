/*
 * Does the work of the device setup sheet that needs no widgets. Device rows are built by walking
 * the device list and matching each record's type with the loaded devices; the row states are
 * later written back by the same walk, so the list and the loaded devices must not change in
 * between. DisplayPageLogic copies engine values into its members, keeps typed values and bar
 * positions in step, and changes the engine only in Store. BeginDeviceSetup and EndDeviceSetup
 * enclose a run and decide from a copy of the device list whether the preferences count as
 * modified.
 */
#include "shell/core/device_setup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/device_library.h"
#include "engine/core/engine_state.h"
#include "engine/core/events.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/view_record.h"
#include "engine/core/views.h"
#include "engine/core_upcalls.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/resources.h"
#include "engine/storage/data_files.h"
#include "engine/shell_services.h"
#include "shell/core/alert_box.h"

const char* const kDeviceSetupCaption = "3D Fablewick Setup";
const char* const kValuesOutOfRangeText =
    "One or more of the values you have entered are out of range - please check and re-enter data.";
const char* const kBackgroundChoices[4] = {"Horizon", "Horizon - No redraw", "Solid", "Solid - No Redraw"};

// Used by DeviceSetupFirstPage when the caller requests no valid page; until it is changed, that
// is the Devices page.
int32_t gLastDeviceSetupPage = kDevicesPageIndex;
int32_t gLastDeviceRow = 0;

namespace {

constexpr int32_t kClassLabelWidth = 13;
constexpr int32_t kNameField = 16;  // the name field of a device's description
constexpr int32_t kNameWidth = kNameField;  // the list's name column: a whole name shows
constexpr int32_t kOwnSetupBlockSize = 4096;
constexpr int32_t kOwnSetupData = 2;  // the block's zero word, then the data
constexpr int16_t kMouseInputType = 6;  // the pointer used as an input device: never reset
constexpr int32_t kLastFixedPanelType = 10;
constexpr int32_t kLastRequestedPage = 10;

// Indexed by class number, so the order must not change.
const char* const kClassLabels[kDeviceClassCount] = {"Keyboard:", "Pointing:", "Unknown:", "Display:",
                                                     "Timing:",   "Proportional:", "Sound:", "Unknown:",
                                                     "Network:",  "Serial:"};

// Device numbers of a class that hold a library of the record's type.
template <typename Visit>
void ForSlotsOfType(int32_t cls, int16_t type, Visit visit) {
    // Several numbers can hold the same type, so one record may be visited more than once, in
    // rising number order. Where no operation table is loaded, the type entry is ignored.
    for (int32_t k = 0; k < kDevicesPerClass; ++k)
        if (gDeviceOpTables[cls][k] != nullptr && int16_t(gDeviceTypes[cls][k]) == type) visit(k);
}

// A device without an information block does not count as offline; only a block with a nonzero
// status does.
bool InputDeviceOffline(int32_t k) {
    const uint8_t* info = gProportionalDeviceHandlers[k];
    return info != nullptr && LoadI16(info, kDeviceInfoStatus) != 0;
}

std::string Padded(std::string text, size_t width) {
    // Cutting first keeps the subtraction on the next line from wrapping below zero.
    if (text.size() > width) text.resize(width);
    text.append(width - text.size(), ' ');
    return text;
}

}  // namespace

// ---- the Devices page ------------------------------------------------------------------------------

void BuildDeviceRows(T_DEVICEROWS& rows, bool computeStates) {
    // Built apart from `rows`, because the states carried over below are still read from the old
    // rows while the new ones are filled.
    T_DEVICEROWS built;
    WalkDeviceList([&](int32_t cls, uint8_t* rec) {
        const int16_t type = LoadI16(rec, DEVREC_TYPE);
        ForSlotsOfType(cls, type, [&](int32_t k) {
            // This leaves only the one visit: the walk goes on, and devices beyond the limit get
            // no row.
            if (built.rowCount >= kMaxDeviceRows) return;
            const int16_t i = built.rowCount++;
            built.rowClass[i] = int16_t(cls);
            built.rowType[i] = type;
            built.rowSlot[i] = k;
            if (computeStates) {
                const bool offline = cls == DEVCLASS_PROPORTIONAL && InputDeviceOffline(k);
                built.rowState[i] = offline ? kRowOffline : int32_t(gDeviceFlags[cls][k]);
            } else {
                // States are carried over by row number, not by device. Rows beyond the old count,
                // as after an added device, take the engine's flags.
                built.rowState[i] = i < rows.rowCount ? rows.rowState[i] : int32_t(gDeviceFlags[cls][k]);
            }
        });
    });
    rows = built;
}

std::string DeviceRowLabel(int32_t cls, const char* name, int32_t state) {
    std::string label = Padded(cls >= 0 && cls < kDeviceClassCount ? kClassLabels[cls] : "Unknown:", kClassLabelWidth);
    label += '\t';
    // The name may fill its 16 bytes without a terminator, so the length is bounded before the
    // string is made.
    label += Padded(name ? std::string(name, strnlen(name, kNameField)) : std::string(), kNameWidth);
    label += '\t';
    // kRowOffline is a value of its own and not a set of flags, so it has to be tested before the
    // enabled bit.
    label += state == kRowOffline ? "Offline" : (state & DEVFLAG_ENABLED) ? "Enabled" : "Disabled";
    return label;
}

std::string DeviceRowLabel(const T_DEVICEROWS& rows, int32_t row) {
    const int32_t cls = rows.rowClass[row], k = rows.rowSlot[row];
    return DeviceRowLabel(cls, gDeviceNames[cls][k], rows.rowState[row]);
}

T_DEVICEBUTTONS DeviceRowButtons(const T_DEVICEROWS& rows, int32_t row) {
    T_DEVICEBUTTONS b;
    // A row number out of range, such as -1 for no selection, and an offline row both get the
    // default buttons.
    if (row < 0 || row >= rows.rowCount || rows.rowState[row] == kRowOffline) return b;
    if (rows.rowState[row] & DEVFLAG_ENABLED) {
        b.disable = b.reset = true;
    } else {
        b.enable = true;
    }
    return b;
}

int32_t EnabledState(int32_t state) {
    // Setting one flag clears the other, so a row is not enabled and disabled by the user at once;
    // the other bits are kept. An offline row passes through unchanged.
    return state == kRowOffline ? state : (state & ~int32_t(DEVFLAG_USER_DISABLED)) | DEVFLAG_ENABLED;
}

int32_t DisabledState(int32_t state) {
    return state == kRowOffline ? state : (state & ~int32_t(DEVFLAG_ENABLED)) | DEVFLAG_USER_DISABLED;
}

int32_t PanelForRow(int16_t cls, int16_t type) {
    switch (cls) {
        case DEVCLASS_KEYBOARD:
        case DEVCLASS_POINTING:
        case DEVCLASS_TIMING:
            return type == 0 || type == 1 ? PANEL_WINDOWS : PANEL_NONE;
        case DEVCLASS_DISPLAY:
            if (type >= 0 && type <= 3) return PANEL_WINDOWS;
            return type == 4 ? PANEL_DISPLAY : PANEL_NONE;
        case DEVCLASS_PROPORTIONAL:
            switch (type) {
                case 0: case 7: case 9: return PANEL_WINDOWS;
                case 1: case 5: case 10: return PANEL_SERIAL;
                case 2: case 8: return PANEL_MOUSE;
                case 3: case 4: return PANEL_TRACKER;
                case 6: return PANEL_MOUSE_MODE;
                // Types 0 to 10 each have a case above. The unsigned comparison sends negative
                // types the same way as those above 10: -1 counts as 65535.
                default: return uint16_t(type) > kLastFixedPanelType ? PANEL_OWN_SETUP_DIALOGUE : PANEL_NONE;
            }
        case DEVCLASS_SOUND:
            return type >= 0 && type <= 4 ? PANEL_WINDOWS : PANEL_NONE;
        case DEVCLASS_NETWORK:
            if (type == 0) return PANEL_WINDOWS;
            return type == 1 ? PANEL_NETWORK : PANEL_NONE;
        case DEVCLASS_SERIAL:
            return type == 0 || type == 1 ? PANEL_WINDOWS : PANEL_NONE;
        default:
            return PANEL_NONE;
    }
}

bool ResetInputDevice(int16_t type) {
    const int32_t cls = DEVCLASS_PROPORTIONAL;
    int32_t k = -1;
    // The loop does not stop at a match, so the highest number with this type is taken.
    for (int32_t d = 0; d < kDevicesPerClass; ++d)
        if (int16_t(gDeviceTypes[cls][d]) == type) k = d;
    // Refuses a type that was not found (-1), number 0, a number without a loaded library, and the
    // mouse input type.
    if (k <= 0 || gDeviceOpTables[cls][k] == nullptr || gDeviceTypes[cls][k] == kMouseInputType) return false;
    // Operation 2 has to run before operation 0 below, whose result becomes the device's new
    // information block.
    CallDeviceOp(cls, k, 2, nullptr);
    if (gViewTypeTable) {
        if (const uint8_t* rec = gDeviceSettings[cls][k]) {
            // The length is limited to the space between the device data and the end of the
            // parameter block, so a bad record length cannot write past it.
            const int32_t length = std::clamp<int32_t>(LoadI16(rec, DEVREC_DATA_LENGTH), 0, kPropParamSize - VIEWTYPE_DEVICE_DATA);
            std::memcpy(gViewTypeTable + VIEWTYPE_DEVICE_DATA, rec + DEVREC_DATA, size_t(length));
        }
        // The device gets the shared table itself, with the record's data just copied in. Without
        // a table, the parameter block keeps its earlier data pointer.
        gDeviceParamBlock.data = gViewTypeTable;
    }
    gProportionalDeviceHandlers[k] = static_cast<uint8_t*>(CallDeviceOp(cls, k, 0, &gDeviceParamBlock));
    return true;
}

int32_t WriteBackDeviceRows(const T_DEVICEROWS& rows) {
    // Rows are matched by position alone. The walk must therefore visit devices in the order
    // BuildDeviceRows did; extra devices beyond the rows are left untouched.
    int16_t row = 0;
    WalkDeviceList([&](int32_t cls, uint8_t* rec) {
        ForSlotsOfType(cls, LoadI16(rec, DEVREC_TYPE), [&](int32_t k) {
            if (row >= rows.rowCount) return;
            // The row number advances before the offline test, so that an offline device still
            // uses up its row and later states reach the right devices.
            const int32_t state = rows.rowState[row++];
            if (state == kRowOffline) return;
            // The record and the engine's flags take the same low byte and stay in agreement.
            rec[DEVREC_FLAGS] = uint8_t(state);
            gDeviceFlags[cls][k] = uint8_t(state);
        });
    });
    // Counted from the engine's flags and not from the row states, so an offline device counts
    // when its untouched flags still have the enabled bit.
    int32_t enabledInputs = 0;
    for (int16_t i = 0; i < rows.rowCount; ++i)
        if (rows.rowClass[i] == DEVCLASS_PROPORTIONAL && (gDeviceFlags[DEVCLASS_PROPORTIONAL][rows.rowSlot[i]] & DEVFLAG_ENABLED))
            ++enabledInputs;
    return enabledInputs;
}

void ApplyDeviceListChanges(bool deviceAdded) {
    SelectActiveDevices();
    ApplyDeviceSettings();
    const int16_t number = gViewTypeNumber;
    // While SelectViewType runs, no view type is current; the number is put back afterwards,
    // whatever the call leaves there.
    gViewTypeNumber = -1;
    SelectViewType(number);
    gDirtyFlags |= CHUNKBIT_PREFERENCES;
    gViewTypeNumber = number;
    if (deviceAdded) gDirtyFlags |= CHUNKBIT_RESOURCE_FILE;
}

uint32_t RunOwnDeviceSetupDialogue(int16_t type, int32_t slot) {
    const int32_t cls = DEVCLASS_PROPORTIONAL;
    if (slot < 0 || slot >= kDevicesPerClass || gDeviceSetupDialogues[cls][slot] == nullptr) return 0;
    // The dialogue data is shared state that SetDialogueData replaces, so the earlier values are
    // kept for restoring at the end.
    void* kept = gDialogueData;
    const int32_t keptBefore = gDialogueDataBefore, keptAfter = gDialogueDataAfter;
    uint32_t result = 0;
    if (auto* block = static_cast<uint8_t*>(AllocMemory(kOwnSetupBlockSize))) {
        // Clearing the block gives the zero word at its start, and zero data when no record of the
        // type exists.
        std::memset(block, 0, kOwnSetupBlockSize);
        const int32_t room = kOwnSetupBlockSize - kOwnSetupData;
        bool found = false;
        WalkDeviceList([&](int32_t c, uint8_t* rec) {
            // Only the first matching record fills the block; the walk continues but skips the
            // rest.
            if (found || c != cls || LoadI16(rec, DEVREC_TYPE) != type) return;
            found = true;
            const int32_t n = std::min<int32_t>(LoadI16(rec, DEVREC_DATA_LENGTH), room);
            std::memcpy(block + kOwnSetupData, rec + DEVREC_DATA, size_t(n));
        });
        SetDialogueData(block, 0, kOwnSetupBlockSize);
        // The name lies in the library's description record: at most its own field.
        const char* name = gDeviceSetupDialogues[cls][slot];
        std::string dialogue(name, strnlen(name, kDialNameMax + 1));
        result = uint32_t(RunDialogueAtPointer(dialogue.c_str()));
        if (result == RESULT_OK) {
            // On OK the data goes into every matching record, although only the first one supplied
            // it. With any other result the records keep their data.
            WalkDeviceList([&](int32_t c, uint8_t* rec) {
                if (c != cls || LoadI16(rec, DEVREC_TYPE) != type) return;
                const int32_t n = std::min<int32_t>(LoadI16(rec, DEVREC_DATA_LENGTH), room);
                std::memcpy(rec + DEVREC_DATA, block + kOwnSetupData, size_t(n));
            });
        }
        FreeMemory(block);
    }
    // Also reached when the allocation failed. After a run it takes the dialogue data off the
    // block that was just freed.
    SetDialogueData(kept, keptBefore, keptAfter);
    FlushInputAfterDialog();
    return result;
}

// ---- the Display page ----------------------------------------------------------------------------------

T_BARRANGE DisplayBarRange(T_DISPLAYBAR bar) {
    // Each range is low end, high end and page step, in bar positions. The move bar's 0..100
    // stands for steps of 0 to 100000; the default case is the zoom bar, whose position is the
    // ratio itself.
    switch (bar) {
        case DISPBAR_MOVE: return {0, 100, 10};
        case DISPBAR_ANGLE: return {0, 90, 10};
        case DISPBAR_DETAIL: return {0, 20, 5};
        default: return {256, 16384, 16};
    }
}

namespace {
constexpr int32_t kMoveStepPerBar = 1000;
constexpr int32_t kMaxMoveStep = 100000;
constexpr int32_t kQuarterTurn = 16384;  // ANGLE16 of 90 degrees
// This is 16384 / 90, the angle units in one degree.
constexpr double kAngleUnitsPerDegree = 182.04444444444445;
constexpr int32_t kDetailOffset = 10;
constexpr int32_t kMinZoom = 256, kMaxZoom = 16384;
constexpr size_t kMoveTextChars = 31;

std::string Printed(const char* format, double value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}
}  // namespace

void DisplayPageLogic::Load() {
    moveStep = gDefaultMoveStep;
    turnStep = gDefaultTurnStep;
    detailLevel = gDetailLevel;
    zoomRatio = LoadI16(gCurrentView, VIEWREC_SCALE);
    background = gBackgroundMode;
    locks = gCurrentView[VIEWREC_LOCKS];
    crosshairVisible = (gWorldConfigFlags & kConfigFlagCrosshair) != 0;
    pickAtCrosshair = (gWorldConfigFlags & kConfigFlagPickAtCrosshair) != 0;
    // The division drops the remainder: a step of 1500 puts the bar at 1, while moveStep itself
    // stays 1500.
    bar_[DISPBAR_MOVE] = moveStep / kMoveStepPerBar;
    // For example 4096 units are 22.5 degrees; the bar stands at 22 and the edit text reads 22.50.
    bar_[DISPBAR_ANGLE] = turnStep * 90 / kQuarterTurn;
    // The levels -10..10 are shifted to the bar's 0..20.
    bar_[DISPBAR_DETAIL] = detailLevel + kDetailOffset;
    bar_[DISPBAR_ZOOM] = zoomRatio;
    for (bool& e : error_) e = false;
    // Until this is set, EditChanged ignores its calls, so filling the edit fields does not count
    // as typing.
    ready = false;
}

std::string DisplayPageLogic::EditText(T_DISPLAYBAR bar) const {
    switch (bar) {
        case DISPBAR_MOVE: return std::to_string(moveStep);
        case DISPBAR_ANGLE: return Printed("%5.2f", double(turnStep) * 90 / kQuarterTurn);
        case DISPBAR_DETAIL: return std::to_string(detailLevel);
        default: return std::to_string(uint16_t(zoomRatio));
    }
}

bool DisplayPageLogic::EditChanged(T_DISPLAYBAR bar, const std::string& text) {
    if (!ready) return false;
    switch (bar) {
        case DISPBAR_MOVE: {
            const std::string head = text.substr(0, kMoveTextChars);
            // Text without digits, an empty field included, reads as 0, which this field accepts.
            const long long v = std::strtoll(head.c_str(), nullptr, 10);
            // A refused entry marks the field and leaves both the value and the bar at the last
            // accepted entry. The other fields do the same.
            if (v < 0 || v > kMaxMoveStep) return error_[bar] = true, false;
            moveStep = int32_t(v);
            bar_[bar] = moveStep / kMoveStepPerBar;
            break;
        }
        case DISPBAR_ANGLE: {
            const double v = std::strtod(text.c_str(), nullptr);
            // The negated form also refuses a NaN, which strtod can return and which would pass a
            // test for v < 0 || v > 90.
            if (!(v >= 0 && v <= 90)) return error_[bar] = true, false;
            // The fraction is cut off: 10 degrees become 1820 units, which print as 10.00 again.
            turnStep = int16_t(v * kAngleUnitsPerDegree);
            bar_[bar] = int32_t(v);
            break;
        }
        case DISPBAR_DETAIL: {
            const long v = std::strtol(text.c_str(), nullptr, 10);
            if (v < -kDetailOffset || v > kDetailOffset) return error_[bar] = true, false;
            detailLevel = int16_t(v);
            bar_[bar] = detailLevel + kDetailOffset;
            break;
        }
        default: {
            const char* s = text.c_str();
            while (*s == ' ' || *s == '\t') ++s;
            // strtoul accepts a minus sign and wraps the number around, so a negative entry is
            // turned into 0 here, which the range test then refuses.
            const unsigned long v = *s == '-' ? 0 : std::strtoul(s, nullptr, 10);
            if (v < unsigned(kMinZoom) || v > unsigned(kMaxZoom)) return error_[bar] = true, false;
            zoomRatio = int16_t(v);
            bar_[bar] = zoomRatio;
            break;
        }
    }
    error_[bar] = false;
    return true;
}

int32_t DisplayPageLogic::Scroll(T_DISPLAYBAR bar, T_SCROLLACTION action, int32_t carried, bool* modified) {
    const T_BARRANGE r = DisplayBarRange(bar);
    const int32_t p = bar_[bar];
    int32_t n = p;
    switch (action) {
        // Line and page steps stop at the ends of the range: a page right from 95 on the move bar
        // ends at 100, not 105.
        case T_SCROLLACTION::LineLeft: n = std::max(r.lo, p - 1); break;
        case T_SCROLLACTION::LineRight: n = std::min(r.hi, p + 1); break;
        case T_SCROLLACTION::PageLeft: n = std::max(r.lo, p - r.page); break;
        case T_SCROLLACTION::PageRight: n = std::min(r.hi, p + r.page); break;
        case T_SCROLLACTION::Thumb: n = std::clamp(carried, r.lo, r.hi); break;
        case T_SCROLLACTION::Left: n = r.lo; break;
        case T_SCROLLACTION::Right: n = r.hi; break;
        case T_SCROLLACTION::End: break;
    }
    // Runs even when the position stays the same, setting the value to what the position stands
    // for: a typed 1500 with the bar at 1 becomes 1000.
    SetFromBar(bar, n);
    // Compares bar positions, not the values behind them.
    if (modified) *modified = n != p;
    return n;
}

void DisplayPageLogic::SetFromBar(T_DISPLAYBAR bar, int32_t position) {
    bar_[bar] = position;
    switch (bar) {
        case DISPBAR_MOVE: moveStep = position * kMoveStepPerBar; break;
        // Multiplying before dividing keeps the precision: position 45 gives 8192, half of a
        // quarter turn.
        case DISPBAR_ANGLE: turnStep = int16_t(position * kQuarterTurn / 90); break;
        case DISPBAR_DETAIL: detailLevel = int16_t(position - kDetailOffset); break;
        default: zoomRatio = int16_t(position); break;
    }
    // The value now comes from the bar, so an earlier refused entry in this field no longer holds
    // the page.
    error_[bar] = false;
}

bool DisplayPageLogic::MayLeave() const {
    for (bool e : error_)
        if (e) return false;
    return true;
}

void DisplayPageLogic::Store(bool lockX, bool lockY, bool lockZ, bool crosshair, bool pick) {
    const uint8_t viewLocks = gCurrentView[VIEWREC_LOCKS];
    const struct {
        bool checked;
        uint8_t bit;
        uint32_t code;
    } kLocks[] = {{lockX, VIEWLOCK_X, kToggleLockXCode}, {lockY, VIEWLOCK_Y, kToggleLockYCode}, {lockZ, VIEWLOCK_Z, kToggleLockZCode}};
    // The events toggle a lock, so one is posted only where the box differs from the view; posting
    // for a matching box would flip it. The lock byte itself is not written here.
    for (const auto& l : kLocks)
        if (l.checked != ((viewLocks & l.bit) != 0)) PostEvent(l.code, 0);
    gWorldConfigFlags = crosshair ? gWorldConfigFlags | kConfigFlagCrosshair : gWorldConfigFlags & ~kConfigFlagCrosshair;
    gWorldConfigFlags = pick ? gWorldConfigFlags | kConfigFlagPickAtCrosshair : gWorldConfigFlags & ~kConfigFlagPickAtCrosshair;
    gDefaultMoveStep = moveStep;
    gDefaultTurnStep = turnStep;
    gDetailLevel = detailLevel;
    // The zoom belongs to the current view's record, unlike the program-wide values around it.
    StoreI16(gCurrentView, VIEWREC_SCALE, zoomRatio);
    gBackgroundMode = background;
    gDirtyFlags |= CHUNKBIT_PREFERENCES;
}

// ---- one run of the sheet -------------------------------------------------------------------------------

T_DEVICESETUPRUN BeginDeviceSetup() {
    T_DEVICESETUPRUN run;
    // Remembers whether the preferences were already modified, so that EndDeviceSetup can restore
    // exactly that.
    run.prefsModified = (gDirtyFlags & CHUNKBIT_PREFERENCES) != 0;
    if (gDeviceList) {
        // Comes before the copy, so that whatever this call does to the list is not taken for a
        // change made during the run.
        SelectActiveDevices();
        run.hadList = true;
        // gDeviceList points behind the entry's head; stepping back includes the head, and with it
        // the length, in the copy.
        const uint8_t* entry = gDeviceList - kConfigEntryHead;
        run.entry.assign(entry, entry + ConfigEntryLength(entry));
    }
    return run;
}

int32_t EndDeviceSetup(const T_DEVICESETUPRUN& run, bool saveSettings) {
    // Puts the bit back as it was at the start, whatever set it since; the comparison below can
    // set it again.
    gDirtyFlags = run.prefsModified ? gDirtyFlags | CHUNKBIT_PREFERENCES : gDirtyFlags & ~CHUNKBIT_PREFERENCES;
    if (run.hadList && gDeviceList) {
        // The entry is located afresh and compared by content, because its block may have moved
        // during the run.
        const uint8_t* entry = gDeviceList - kConfigEntryHead;
        const int32_t length = ConfigEntryLength(entry);
        // The length test comes first, so that memcmp does not read past a shorter entry.
        if (length != int32_t(run.entry.size()) || std::memcmp(entry, run.entry.data(), run.entry.size()) != 0)
            gDirtyFlags |= CHUNKBIT_PREFERENCES;
    }
    return saveSettings ? SaveConfigInPlace() : 0;
}

int32_t DeviceSetupFirstPage(int32_t requested) {
    // Pages 0..10 are taken as requested; any other number, such as -1, means the page used last.
    if (requested >= 0 && requested <= kLastRequestedPage) return requested;
    return gLastDeviceSetupPage;
}
