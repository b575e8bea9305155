// The launchers of the tool windows that stay open beside the view while the
// engine keeps working (the bridge's Polled rows). The engine runs such a
// dialogue by asking for its name again and again; each request reaches the
// same launcher, which creates the modeless window on the first request and
// afterwards polls it: the control the user last pressed becomes a result
// code, live values are copied between the window and the data block, and
// the window is closed when it is done or on the name with a "~" before it.
//
// Each launcher keeps one slot (at most one window of each kind). A window
// destroyed behind the launcher's back counts as closed. A launcher whose
// dialog class is not registered does not serve its row (the engine then
// draws the dialogue in-world); a runner without modeless windows leaves the
// slot empty and the next request tries again.
//
// Result codes (gDialogueResult) the launchers give themselves:
//   0x58000001 closed with OK / done, 0x58000002 closed otherwise,
//   0x5400000A a pointer button is down over the view, -1 nothing happened.
//
// Data blocks (gDialogueData; a field outside its reach is not touched):
//   EDIT_LIGHTOBJ / EDIT_LIGHTSHAPE  +1 i16 elevation (minus the slider),
//       +3 i16 brightness, +5 u8 ambient, +6 i16 azimuth
//   VRML_EXPORT   +0 i16 object number, +2 i16 export pass
//   EDIT_VIEWPOINT  +0 u8 lock bits (2 X, 1 Y, 0 Z), +1 u8 viewpoint number,
//       +2 i16 attached-to object, +4 i16 controlling object, +6 u8 text
//       change count, +8 Ref32 of the viewpoint's name text
//   EDIT_VIEWPATH +1 u8 key number, +12 i16, +14 i16, +16 u8 position type,
//       +17 u8 rotation type, +18 i16 target object
//   EDIT_W_DISTNC  -6 u16 flags (bit 0: the list needs a refresh), -4 i16
//       level count, -2 i16 current distance value; +8 entries of 10 bytes,
//       each beginning with a u32 whose bit 31 marks the entry as in use
//   KPL_ERROR     the error text (NUL-ended); -1 u8: bit 0 "Pause on Error"
//   MENU_V_TIMES  the 52-byte timing record (engine/run/beholder.h)
#pragma once

#include <cstdint>
#include <string>

#include "shell/core/dialogue_bridge.h"

// The result codes of the polled windows.
constexpr int32_t kPolledPointerDown = 0x5400000A;
constexpr int32_t kFlipUndo = 0x43000002;
constexpr int32_t kKplErrorClose = 0x46000158;
constexpr int32_t kKplErrorStop = 0x4600015A;
constexpr int32_t kKplErrorEditor = 0x4D020026;
constexpr int32_t kDistanceStep = 0x55000000;
constexpr int32_t kDistanceList = 0x4D000003;

// Control ids the launchers read or write.
enum : int32_t {
    IDC_FLIP_UNDO = 1677,
    IDC_LIGHT_AMBIENT = 1626,
    IDC_LIGHT_AZIMUTH = 1627,
    IDC_LIGHT_BRIGHTNESS = 1628,
    IDC_LIGHT_ELEVATION = 1629,
    IDC_VRML_OBJECT = 1958,
    IDC_KPLERR_PAUSE = 1493,
    IDC_KPLERR_TEXT = 1434,
    IDC_KPLERR_STOP = 1809,
    IDC_KPLERR_EDITOR = 1810,
    IDC_DIST_SCALE = 1014,
    IDC_DIST_INSERT = 1868,
    IDC_DIST_DELETE = 1869,
    IDC_DIST_UNDO = 1870,
    IDC_DIST_LIST = 1822,
    IDC_VP_NUMBER = 1691,
    IDC_VP_NAME = 1692,
    IDC_VP_ATTACHED = 1689,
    IDC_VP_CONTROLLED = 1690,
    IDC_VP_XLOCK = 1701,
    IDC_VP_YLOCK = 1725,
    IDC_VP_ZLOCK = 1745,
    IDC_VP_INITIAL = 2903,
    IDC_VP_PATH = 1492,
    IDC_VPP_KEY = 1927,
    IDC_VPP_VALUE14 = 1309,
    IDC_VPP_VALUE12 = 1310,
    IDC_VPP_TARGET = 1660,
    IDC_VPP_TARGET_LABEL = 1661,
    IDC_VPP_TARGET_SELECT = 1604,
    // The viewpoint editor's buttons.
    IDC_VP_NUMBER_SELECT = 1605,
    IDC_VP_ATTACHED_SELECT = 1602,
    IDC_VP_CONTROLLED_SELECT = 1603,
    IDC_VP_VIEW = 1924,
    IDC_VP_PREVIOUS = 1920,
    IDC_VP_NEXT = 1921,
    IDC_VP_GOTO = 1922,
    IDC_VP_CLEAR = 1923,
    IDC_VP_COPY = 1070,
    IDC_VP_STORE = 1925,
    // The path editor's buttons and radio buttons.
    IDC_VPP_PLAY = 1499,
    IDC_VPP_VIEW = 1686,
    IDC_VPP_SELECT = 1601,
    IDC_VPP_PREVIOUS = 1511,
    IDC_VPP_NEXT = 1459,
    IDC_VPP_GOTO = 1926,
    IDC_VPP_CLEAR = 1055,
    IDC_VPP_STORE = 1652,
    IDC_VPP_POSITION_NONE = 1508,
    IDC_VPP_POSITION_MOVE = 1507,
    IDC_VPP_POSITION_CURVE = 1506,
    IDC_VPP_ROTATION_NONE = 1570,
    IDC_VPP_ROTATION_TARGET = 1573,
    IDC_VPP_ROTATION_RELATIVE = 1572,
    IDC_VPP_ROTATION_PATH = 1571,
};

// Data block offsets.
enum : int32_t {
    LIGHTBLOCK_ELEVATION = 1,
    LIGHTBLOCK_BRIGHTNESS = 3,
    LIGHTBLOCK_AMBIENT = 5,
    LIGHTBLOCK_AZIMUTH = 6,
    LIGHTBLOCK_SIZE = 8,
    VRMLBLOCK_OBJECT = 0,
    VRMLBLOCK_PASS = 2,
    VPBLOCK_LOCKS = 0,
    VPBLOCK_NUMBER = 1,
    VPBLOCK_ATTACHED = 2,
    VPBLOCK_CONTROLLED = 4,
    VPBLOCK_TEXT_COUNT = 6,
    VPBLOCK_TEXT = 8,
    VPBLOCK_SIZE = 12,
    VPPBLOCK_KEY = 1,
    VPPBLOCK_VALUE12 = 12,
    VPPBLOCK_VALUE14 = 14,
    VPPBLOCK_POSITION_TYPE = 16,
    VPPBLOCK_ROTATION_TYPE = 17,
    VPPBLOCK_TARGET = 18,
    VPPBLOCK_SIZE = 20,
    DISTBLOCK_FLAGS = -6,
    DISTBLOCK_COUNT = -4,
    DISTBLOCK_VALUE = -2,
    DISTBLOCK_ENTRIES = 8,
    kDistanceEntrySize = 10,
    KPLERRBLOCK_FLAGS = -1,
};

// A dialog class of a polled window: the fields its own handlers fill and
// the launcher reads on the next poll.
class PolledDialog : public BridgeDialog {
public:
    int32_t pressed = -1;  // the control pressed last; -1 (viewpoint editors also -2) none pending
    int32_t doneFlag = 0, cancelFlag = 0, undoFlag = 0;
    int16_t action = 0;  // texture manipulator: 0 nothing, 1 or 2 close, 3 undo, else changed
    // The distance editor's two level numbers, set by the user's moves in its list.
    int32_t fromLevel = 0, toLevel = 0;
    // Copies what the window shows from the engine's data (progress values,
    // the print lines, the timing record in gDialogueData).
    virtual void Refresh(DialogControls&) {}
    // A slider's position (default: the control's text as a number, 0 for none).
    virtual int32_t SliderPosition(DialogControls& controls, int32_t id);
};

// The dialog of the rotate and position boxes: the launcher lets it read its
// arrow buttons at the start of each poll (the held one becomes the box's
// held command and this poll's result, as the button's drawing does; a click
// never seen held counts as one click) and show the block again before the
// poll pumps messages.
class BoxDialog : public PolledDialog {
public:
    // Reads the arrows for this poll; true when it found a press that no
    // poll saw before (its repeat starts over with the repeat delay).
    virtual bool ReadArrows(DialogControls&) { return false; }
    virtual void AfterPoll(DialogControls&) {}
};

// The texture manipulator's dialog ("CManipTextureDlg"): its copies of the
// nine tool settings, the tool as its "&Mode:" list index (one less than
// gTextureManipTool). Its handlers set `action` when the user changes a
// setting (any value but those below), presses Close (1 or 2) or Undo (3).
class TextureManipDialog : public PolledDialog {
public:
    int32_t facetSelection = 0, toolIndex = 0, allChildren = 0, purge = 0;
    int32_t scaleU = 0, scaleV = 0, moveU = 0, moveV = 0, rotateStep = 0;
    // Shows the copies in the controls.
    virtual void UpdateControls(DialogControls&) {}
};
constexpr const char* kTextureManipClass = "CManipTextureDlg";
enum : int16_t {
    TEXMANIP_ACTION_NONE = 0,
    TEXMANIP_ACTION_CLOSE = 1,
    TEXMANIP_ACTION_CLOSE_2 = 2,
    TEXMANIP_ACTION_UNDO = 3,
};

// The texture manipulator, called by the world editor itself (it has no row):
// "MANIP_TEXTURE" opens the window or polls it, a name beginning "~" closes
// it. Opening turns texture manipulation on (gWorldEditorFlags = 2, bit 0 of
// gWorldViewOptions cleared, the flags saved); closing, by name, by the
// window's Close or by the window being destroyed, gives back the saved
// flags joined with the object manipulator's bit as it is then. A poll
// after the user changed something copies the dialog's nine values into the
// settings (Undo also undoes the newest world step); an idle poll shows the
// facet selection, children and purge settings again when the world editor
// changed them. false, with nothing changed, when the dialog class is not
// registered or its window cannot be made (the next call tries again).
bool Launch_MANIP_TEXTURE(const char* name);

// The launchers, as the bridge's rows name them.
void LaunchFlipFacets(const T_BRIDGEROW& row, const char* name);
void LaunchLightObject(const T_BRIDGEROW& row, const char* name);
void LaunchVrmlExport(const T_BRIDGEROW& row, const char* name);
// DXF_PROGRESS and DXF_PROGRESS_2 with their "~" forms: the progress window
// opened, refreshed from its block, or closed (then, and when the user hid
// it, the answer is cancel: the conversion stops).
void LaunchDxfProgress(const T_BRIDGEROW& row, const char* name);
void LaunchRotateBox(const T_BRIDGEROW& row, const char* name);
// The wait of a held box button before its first repeat (milliseconds,
// pumping messages); null gives back DelayWithMessages. Tests count polls
// with a wait of their own instead of the clock.
void SetBoxRepeatWait(void (*wait)(uint32_t milliseconds));
void LaunchMoveBox(const T_BRIDGEROW& row, const char* name);
void LaunchViewpoint(const T_BRIDGEROW& row, const char* name);
void LaunchViewPath(const T_BRIDGEROW& row, const char* name);
void LaunchDistanceEditor(const T_BRIDGEROW& row, const char* name);
void LaunchKplPrint(const T_BRIDGEROW& row, const char* name);
void LaunchKplError(const T_BRIDGEROW& row, const char* name);
void LaunchTimings(const T_BRIDGEROW& row, const char* name);
// A program listing as the windows show it: the mark of the current
// instruction (byte 15, a control character no font draws) becomes "»".
std::string ShownListing(std::string listing);

// Shared with the rotate and move boxes' own buttons: the engine command of
// the box button being held (0 when released), one click count for both
// boxes (1 when a box button is clicked, 0 once consumed), and the rotate
// box preview's redraw request.
extern int32_t gRotBoxHeldCommand;
extern int32_t gMoveBoxHeldCommand;
extern int32_t gHeldButtonRepeats;
extern uint8_t gRotBoxPreviewPending;
// Redraws of the rotate box's 3D preview so far (the preview itself comes with the box).
extern int32_t gRotBoxPreviewRedraws;

// Destroys every polled window (at exit, before the windows' toolkit goes).
void ClosePolledWindows();
