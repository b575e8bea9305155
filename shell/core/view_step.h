// The view: it starts the engine when its window exists, runs one step of the
// current mode on every main-loop pass, switches modes when a step asks for
// another one, and sizes the engine's display to its window.
//
// Modes (gModeCode):
//   0x4D000001 Beholder            BeholderFrameStep   EnterBeholder / LeaveBeholder
//   0x4D000002 world editor        its tick            its enter / leave
//   0x4D000003 shape editor        its tick            its enter / leave
//   0x4D000004 layout editor       BeholderFrameStep   -
//   0x4D000005 keyboard editor     BeholderFrameStep   -
//   0x4D000006 image editor        its tick            its enter / leave
//   0x4D000007 resource editor     its tick            its enter / leave
//   0x4D000008 sound editor        its tick            its enter / leave
//   0x4D00000A browser-style view  BeholderFrameStep   EnterBeholder / LeaveBeholder
// 0x4D000009 is no mode. An editor that cannot start (its enter answers
// 0x4D000001, "cannot start", which EnterMode passes on) leaves the step to
// enter the browser-style viewing mode instead; ModeAvailable tells the menus
// which mode items to grey.
//
// Display modes (gDisplayMode): 0, 1 and 2 are 320 x 240, 640 x 480 and
// 800 x 600; 3 fills the view. A fixed mode needs a view window of its size
// plus a 1-pixel border on each side; SizeDisplayToView tries smaller modes
// when the view's place is too small, moves the view to the mode's size
// centred in its place (left and top rounded down to a multiple of 4) when
// the place is larger, and falls back to mode 3 when no mode fits or a mode
// would come back to the one the sizing switched to last.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/device_library.h"
#include "engine/run/beholder.h"
#include "shell/core/frame_bars.h"

struct T_CURSORPICTURE;

constexpr uint32_t MODE_LAYOUT_EDITOR = 0x4D000004;
constexpr uint32_t MODE_KEYS_EDITOR = 0x4D000005;
constexpr uint32_t MODE_RESOURCE_EDITOR = 0x4D000007;
constexpr uint32_t MODE_NONE = 0x4D000009;
constexpr int32_t kFillDisplayMode = 3;
// gWorldConfigFlags: interlaced display (the view halves the pointer's y).
constexpr uint32_t kInterlacedDisplay = 0x8000000;
// The enter functions' "cannot start" answer.
constexpr int32_t kModeCannotStart = 0x4D000001;
// Function code 160 + n goes to viewpoint n.
constexpr uint32_t kGoToViewpointCode = 0x460000A0;

// ---- view state -------------------------------------------------------------------------------------

extern int32_t gViewSized;           // the display was sized to the view at least once
extern int32_t gPrinting;            // a print job runs: the step waits
extern int32_t gSizingMove;          // the sizing is moving the view window
extern uint8_t gViewerDisplayMode;   // display mode of the viewing modes (Beholder, browser, layout)
extern uint16_t gLastDisplayMode;    // display mode the sizing last switched to
extern int16_t gViewpointButton;     // the viewpoint of the last StepWithFunctionCode
extern int32_t gWheelDelta;          // sum of the wheel turns received (120 a notch); the world editor's drags own it
// A mode the Mode menu asks for whose switch code no command table of the
// current mode holds (the resource editor's): the next step switches to it
// (0 none).
extern uint32_t gShellModeRequest;
// The link library's registration (null when no loaded library registered
// the name), found when the engine starts.
extern T_LIBRARYINFO* gLinkLibrary;
constexpr const char* kLinkLibraryName = "ZARIDODA";
constexpr const char* kLinkLibraryFile = "FWLINK.DEV";  // the built-in library loaded in plug-in mode
constexpr uint32_t kLinkInitialise = 1;  // the entry's request: initialise the plug-in side

// What the step needs of the view window and of the main frame. The Qt
// program's view and frame implement it; the headless host has a window of a
// fixed size and bars that are only flags.
class ViewFrame : public BarWindows {
public:
    FrameBarMemory& Memory() { return memory_; }

    // ---- the view window
    virtual uintptr_t ViewHandle() const = 0;
    virtual void ViewClientSize(int32_t* width, int32_t* height) const = 0;
    // The rectangle the view may take (its place inside the frame).
    virtual T_WINDOWRECT ViewPlace() const = 0;
    // Moves the view window (with a repaint) to that rectangle, in the place's coordinates.
    virtual void MoveView(int32_t left, int32_t top, int32_t width, int32_t height) = 0;
    // The view fills its place again, without a border.
    virtual void FillViewPlace() = 0;
    virtual bool PointerOverView() const = 0;
    virtual void SetStandardCursor() = 0;
    virtual void EnableToolTips(bool enable) = 0;
    // Tells the display device the size of the view window (what mode 3 fills).
    virtual void SetDisplayWindowSize(int32_t width, int32_t height) = 0;
    // The plug-in's host window still exists (a program that is no plug-in has none to lose).
    virtual bool HostWindowExists() const { return true; }

    // ---- the frame
    virtual void ReleaseEngineMenu() = 0;
    virtual void PutUpEngineMenu(const char* name) = 0;
    // The history popup menu with these (text, command id) items, its corner
    // 5 pixels left of and above (viewX, viewY) of the view; returns when it
    // closes, and a chosen item reaches the frame as a menu command.
    virtual void TrackHistoryMenu(int32_t viewX, int32_t viewY,
                                  const std::vector<std::pair<std::string, uint32_t>>& items) {
        (void)viewX, (void)viewY, (void)items;
    }
    virtual void ApplyViewerMenuState(bool force) = 0;
    // Enables every top-level item of the menu bar.
    virtual void EnableMenuBar() = 0;
    virtual void ToggleFrameHidden() = 0;
    virtual void RedrawFrame() = 0;
    // A message box owned by the view.
    virtual void MessageBox(const char* caption, const char* text) = 0;
    // The tool palettes follow the world editor: shown again as they were
    // when it is entered, hidden (remembering) when it is left.
    virtual void PalettesFollowEditor(bool /*entering*/) {}
    // The view is painted again and ViewOnDraw runs (soon, not at once, and
    // never inside a paint of the window system).
    virtual void InvalidateView() = 0;
    // An editor status bar (276, 270, 273, 271, 424, 425) takes the engine's
    // status block; null leaves it without one.
    virtual void SetStatusBlock(int32_t barId, const uint8_t* block) { (void)barId, (void)block; }
    // The current mode's editor status bar shows its block's values again.
    virtual void UpdateEditorStatusBar() {}
    // The image tool bar's colour swatch reads the left and right colour
    // indices from these bytes (null: no colours).
    virtual void SetSwatchSources(const uint8_t* left, const uint8_t* right) { (void)left, (void)right; }
    // The frame is minimised (tool windows it owns then stay hidden).
    virtual bool FrameMinimised() const { return false; }

    // ---- the pointer's look (shell/core/pointer_help.h)
    // The view's cursor by id (CURSORID_BUILT: the picture SetBuiltCursor gave last).
    virtual void SetViewCursor(int32_t id) { (void)id; }
    // The picture of the built cursor (null: there is none any more).
    virtual void SetBuiltCursor(const T_CURSORPICTURE* picture) { (void)picture; }
    // The frame's message line shows engine text; empty: the idle message.
    virtual void SetMessageLine(const char* text) { (void)text; }
    // The view's tool tip shows `text` at the pointer, or hides when it is empty.
    virtual void UpdateToolTip(const char* text) { (void)text; }
    // Puts engine text on the clipboard (a failure is ignored).
    virtual void CopyText(const char* text) { (void)text; }

private:
    FrameBarMemory memory_;
};

void SetViewFrame(ViewFrame* frame);
ViewFrame* CurrentViewFrame();

// ---- engine start and the step ----------------------------------------------------------------------

// Starts the engine when the view window exists: InitEngine on the world of
// the command line (none, or a container ".KMX" named there: the default
// world; the application opens the container once the engine runs), then StartEngineRun, the shell's 5-second timer (RedrawFrame) and
// the link library (gLinkLibrary). 1 when the engine runs; 0 when it did not
// start (a message box with the engine's message captioned with the
// command-line path; gEngineStarted cleared; a quit requested in plug-in
// mode) or the link library failed (its message, then the program ends).
int32_t StartEngine();
// The command-line path names a container (its extension is ".KMX" in any case).
bool CommandLineNamesContainer();
// What StartEngine does after a successful InitEngine: the world reset for
// running, view 1 selected, the random generator seeded from the local time,
// pending input dropped, the Beholder mode entered, all display modes set to
// 3 (the display fills the view). 1, or 0 when the Beholder cannot be entered.
int32_t StartEngineRun();

// The random seed of a local time: ((((second << 8) + minute) << 15) +
// hour * 320 + day) << 3, wrapping at 32 bits.
uint32_t RandomSeedFromTime(int32_t second, int32_t minute, int32_t hour, int32_t day);

// One pass with the pointer position in view pixels. Does nothing unless the
// engine runs, the start-up is done, the display was sized and the shell is
// neither busy nor printing; a nested call only stores the pointer position.
// A step that asks for a mode leaves the current one and enters that one (an
// editor that cannot be entered leaves the program in browser-style viewing);
// 0 closes the main frame; any other answer keeps the mode.
void ViewStep(int32_t x, int32_t y);
// The last step found nothing to do: it ran the current editor's tick and
// the tick found nothing to do (no menu choice, no input, nothing moving),
// or it ran a frame of the Beholder's step whose present left the picture
// and its palette as they were. The loop may then wait for input.
bool ModeWaitsForInput();
// Whether the last present changed the picture or its palette (the display
// device's presented frame compared with the one before; true when there is
// none). Compares once per present.
bool PresentedPictureChanged();
// After a frame of the Beholder's step: the milliseconds until the world's
// minimum frame time has passed since the frame began (0 when it has);
// -1 after any other step.
int32_t ViewingFrameWaitMs();
// The last step was a frame of the Beholder's step and the world limits its
// frame rate (frames last at least the minimum frame time).
bool ViewingFramesLimited();
// A step of the view runs (a window event now comes from a loop of the engine).
bool ViewStepRunning();
// Frames stepped in the Beholder family since the engine started.
uint32_t ViewStepFrames();

// 0 when entered, else the enter function's failure code (the mode's bars
// are then not shown). gModeSwitchComplete is 0 while it runs.
int32_t EnterMode(uint32_t code);
void LeaveMode(uint32_t code);
// The code names a mode that may be entered (every mode of the table above).
bool ModeAvailable(uint32_t code);
// An editor's state came and went under the running mode (a dialog entered
// and left that editor, which took the screens): the editor's bars go and
// the running mode is left and entered again, its menus, bars and screen
// back and the display sized to the view, as a mode switch gives them.
void RestoreModeAfterEditor(uint32_t editorMode);

// Chooses and switches the display mode for a view client area, redraws.
void SizeDisplayToView(int32_t width, int32_t height);

// ---- the view window's own events ---------------------------------------------------------------------

// Set by RefreshViewLayout: the view's next drawing sizes the display first.
extern int32_t gViewLayoutPending;
// The view window changed size: the display is sized to it again and presented
// (not while a mode switch runs or the sizing itself moves the view).
void ViewOnSize(int32_t width, int32_t height);
// A new world in the document: the pointer hand-over ends, the display fills
// the view again and the view goes to its viewpoint (the user's in a shared
// world, else the view's starting viewpoint).
void ViewOnUpdate();
// The view's drawing (after InvalidateView; outside any paint, since it may
// move the view and present): a pending layout sizes the display and steps;
// otherwise a sized display (or one while the shell is busy) is presented.
void ViewOnDraw();

// Posts function code 160 + n (go to viewpoint n), runs one step at the
// pointer's position and redraws the frame.
void StepWithFunctionCode(int32_t n);
// The frame's refresh (the shell timer's callback too).
void RedrawFrame();
