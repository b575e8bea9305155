// The main loop and the message pump. One thread alternates between window
// events and one step of the engine:
//
//   while the engine runs:
//     - the current sound device's per-pass poll (operation 7, argument 0),
//       skipped when no sound device is open;
//     - PumpMessages; 0 (quit) ends the loop through the application's exit;
//     - unless gSkipViewStep: the view's step with the pointer position
//       (when the pointer record exists), and gPassCount + 1.
//   when the engine does not run (or stops): the framework's own loop.
//
// PumpMessages handles what is waiting (a quit request stays waiting and
// makes it answer 0); when nothing waits it runs the idle work once, with a
// count that grows while the idle work asks for more, and not again until
// the next event. Engine loops that wait for the user call it too and stop
// when it answers 0.
#pragma once

#include <cstdint>

// What the loop needs of the windowing side (the Qt program, or the headless host).
class ShellLoopHost {
public:
    virtual ~ShellLoopHost() = default;
    // Handles waiting events; true when anything was handled.
    virtual bool DispatchPending() = 0;
    // A quit request is waiting.
    virtual bool QuitPending() = 0;
    // The framework's idle work with the idle count: true when it wants more.
    virtual bool FrameworkIdle(int32_t count) = 0;
    // Greys (or enables again) every top-level item of the frame's menu bar.
    virtual void GreyMenus(bool grey) = 0;
    // The framework's own loop, then the application's exit: the exit code.
    virtual int32_t RunFrameworkLoop() = 0;
    // The application's exit (preferences saved): the exit code.
    virtual int32_t ExitInstance() = 0;
    // Drops keyboard and mouse input that waits (after a framework dialog).
    virtual void DiscardPendingInput() = 0;
    // Asks the main frame to close (as its close box does).
    virtual void PostFrameClose() = 0;
};

void SetLoopHost(ShellLoopHost* host);
ShellLoopHost* LoopHost();

// One pass dispatches at most this many rounds of waiting events, so that a
// steady stream of events cannot stop the engine; the rest waits for the next pass.
constexpr int kPumpRoundsPerPass = 16;

// The application's Run: the exit code.
int32_t RunMainLoop();
// The application's idle handler: non-zero when it wants more idle time.
int32_t ShellOnIdle(int32_t count);
