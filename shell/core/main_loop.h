// The main loop and the message pump. One thread alternates between window
// events and one step of the engine:
//
//   while the engine runs:
//     - the current sound device's per-pass poll (operation 7, argument 0),
//       skipped when no sound device is open;
//     - PumpMessages; 0 (quit) ends the loop through the application's exit;
//     - unless gSkipViewStep: the view's step with the pointer position
//       (when the pointer record exists), and gPassCount + 1;
//     - when the pass found nothing to do (PassFoundNothing), the host waits
//       for input: until an event arrives, the next engine timer is due, or
//       kIdleWaitMaxMs have passed, whichever comes first; after a frame of
//       the Beholder's step that changed nothing on screen, at most until the
//       world's minimum frame time has passed since the frame began;
//     - after a frame of a world that limits its frame rate, the host waits
//       for events until the minimum frame time has passed (the frame step's
//       own wait then finds it over).
//   when the engine does not run (or stops): the framework's own loop.
//
// PumpMessages handles what is waiting (a quit request stays waiting and
// makes it answer 0); when nothing waits it runs the idle work once, with a
// count that grows while the idle work asks for more, and not again until
// the next event. Engine loops that wait for the user call it too and stop
// when it answers 0; those that wait for a press call WaitMessages, which
// sleeps on input when nothing waits.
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
    // Sleeps until an event waits (and handles it) or `ms` milliseconds
    // have passed. A host with nothing to wait for returns at once.
    virtual void WaitForInput(int32_t ms) { (void)ms; }
};

void SetLoopHost(ShellLoopHost* host);
ShellLoopHost* LoopHost();

// One pass dispatches at most this many rounds of waiting events, so that a
// steady stream of events cannot stop the engine; the rest waits for the next pass.
constexpr int kPumpRoundsPerPass = 16;

// The longest a waiting pass sleeps, in milliseconds: a waiting editor
// still looks around once a second.
constexpr int32_t kIdleWaitMaxMs = 1000;

// The last pass found nothing to do: the pump found the queue empty, the
// current mode waits for input (ModeWaitsForInput: an editor with nothing to
// do, or a frame that changed no pixel), no pointer button and no key is
// held, and no sound plays.
bool PassFoundNothing();
// How long a waiting pass may sleep: until the next engine timer, at most
// kIdleWaitMaxMs; after a frame of the Beholder's step, at most until the
// world's minimum frame time since the frame began has passed.
int32_t IdleWaitMs();
// Passes that waited for input since the program started (for tests).
uint32_t IdleWaitCount();
// Calls of WaitMessages that slept (for tests).
uint32_t MessageWaitCount();

// A press of a pointer button and its release that one pump brings in
// together reach an engine loop that waits for the press (inside a step of
// the view) only as a button that is up again. Such a release is held back
// until the next pump or the next step of the view, so that the loop sees
// the button down once. The window notes every press (NotePointerPress)
// and asks before it lets a button go (HoldPointerRelease: true when it is
// held back, `nested` being whether a step of the view is running).
void NotePointerPress(uint16_t button);
bool HoldPointerRelease(uint16_t button, bool nested);
// The same for a key (its set-1 scan code): a loop that waits for Escape
// sees a tap of it whose press and release one pump brought in together.
// The held-back release comes with `modifiers` (the keyboard device's bits).
void NoteKeyPress(uint8_t scanCode);
bool HoldKeyRelease(uint8_t scanCode, uint8_t modifiers, bool nested);
// Lets the held-back buttons and keys go (the pump and the view's step call it).
void LetHeldPointerButtonsGo();
// Pumps since the program started (for tests).
uint32_t PumpCount();

// The application's Run: the exit code.
int32_t RunMainLoop();
// The application's idle handler: non-zero when it wants more idle time.
int32_t ShellOnIdle(int32_t count);
