// What the frame's status bar and the editor status bars show, without
// widgets: the five panes the frame fills itself (turn step, move step,
// frame rate, display size, clock), the prompt routing of the status
// messages, the help ids of the modes, and the editor status bar a mode uses.
//
// Panes, left to right after the stretching prompt pane:
//   0x9003 turn step in whole degrees, rounded up    sized on "00.0"
//   0x9004 move step                                 sized on "000000"
//   0x9005 passes per second, one decimal            sized on "000"
//   0x9000 display size "WxH"                        sized on "0000x000"
//   0x9002 local time "%I:%M %p"                     sized on "00:00 PM"
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

constexpr int kStatusPaneCount = 5;
enum : int32_t {
    PANE_TURN_STEP = 0x9003,
    PANE_MOVE_STEP = 0x9004,
    PANE_FRAME_RATE = 0x9005,
    PANE_DISPLAY_SIZE = 0x9000,
    PANE_CLOCK = 0x9002,
};
struct T_STATUSPANE {
    int32_t id;
    const char* sample;  // the text whose width, plus 4 pixels, is the pane's width
};
extern const T_STATUSPANE kStatusPanes[kStatusPaneCount];
constexpr int32_t kStatusPanePadding = 4;

// The tick and pass count of the last frame-rate pane (0: none shown yet).
extern uint32_t gLastRateTick;
extern uint32_t gLastRatePasses;

// Turn step units (16384 to a quarter turn) as whole degrees,
// rounded up from the tenths: 18 units show 0, 19 show 1, 16384 show 90.
std::string TurnStepText(int16_t turnStep);
std::string MoveStepText(int32_t moveStep);
// Passes per second since the last call, "r/10.r%10"; empty when no time
// passed, no pass ran or no earlier call set the start. Every call moves
// the start to (now, passes).
std::string FrameRateText(uint32_t passes, uint32_t now);
std::string DisplaySizeText(int32_t width, int32_t height);
std::string ClockText(std::time_t when);

// The texts of the five panes in kStatusPanes order, from the engine's
// state now (the frame-rate pane moves its start).
struct T_PANETEXTS {
    std::string text[kStatusPaneCount];
};
T_PANETEXTS CurrentPaneTexts();

// A status prompt as the frame shows it: "Ready" becomes empty.
std::string StatusPrompt(const char* text);

// The editor status bar that shows the prompts of a mode: world, shape,
// image and sound editors their own, the layout and resource editors the
// resource editor's; 0 for the viewing modes and the keys editor.
int32_t PromptStatusBarOfMode(uint32_t modeCode);
// The editor status bar a mode refreshes (the layout editor its own); 0 for none.
int32_t StatusBarOfMode(uint32_t modeCode);
// The help topic of the frame in a mode: 0x20000 + the resource of the
// mode's tool bar (449 for viewing), 0 for a mode without one.
uint32_t FrameHelpId(uint32_t modeCode);
