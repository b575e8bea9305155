#include "shell/core/main_loop.h"

#include <algorithm>
#include <bitset>

#include "devices/builtin_devices.h"
#include "engine/core/device_library.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/shell_services.h"
#include "shell/core/shell_state.h"
#include "shell/core/view_step.h"

namespace {

ShellLoopHost* gLoopHost;
bool gPumpFoundQueueEmpty;  // the last pump's queue was empty
uint32_t gIdleWaits;
uint32_t gMessageWaits;

constexpr int32_t kSoundPollOp = 7;

// Pumps since the start, the pump of each button's last press (main,
// second, middle) and the buttons whose release is held back.
uint32_t gPumps;
uint32_t gPressPump[3];
uint16_t gHeldBack;
// The same for keys: the pump of each key's last press, the keys whose
// release is held back, and the modifier bits their release came with.
constexpr int kKeyCount = 256;
uint32_t gKeyPressPump[kKeyCount];
std::bitset<kKeyCount> gKeysHeldBack;
uint8_t gHeldBackModifiers;

int32_t ButtonSlot(uint16_t button) {
    switch (button) {
        case POINTER_BUTTON_MAIN: return 0;
        case POINTER_BUTTON_SECOND: return 1;
        case POINTER_BUTTON_MIDDLE: return 2;
        default: return -1;
    }
}

// A world that limits its frame rate: the rest of the minimum frame time is
// spent waiting for events (which are handled meanwhile, as the step's own
// wait would leave them for the next pass), not in the frame step's busy wait.
void WaitOutFrameLimit(ShellLoopHost* host) {
    while (gEngineRunning && ViewingFramesLimited() && !host->QuitPending()) {
        const int32_t ms = std::min(ViewingFrameWaitMs(), kIdleWaitMaxMs);
        if (ms <= 0) return;
        host->WaitForInput(ms);
    }
}

void PollSoundDevice() {
    if (gSoundDeviceCount <= 0) return;
    CallDeviceOpValue(DEVCLASS_SOUND, gCurrentSoundDevice, kSoundPollOp, 0);
}

}  // namespace

void SetLoopHost(ShellLoopHost* host) { gLoopHost = host; }
ShellLoopHost* LoopHost() { return gLoopHost; }

void NotePointerPress(uint16_t button) {
    const int32_t slot = ButtonSlot(button);
    if (slot < 0) return;
    gPressPump[slot] = gPumps;
    gHeldBack = uint16_t(gHeldBack & ~button);
}

bool HoldPointerRelease(uint16_t button, bool nested) {
    const int32_t slot = ButtonSlot(button);
    if (!nested || slot < 0 || gPressPump[slot] != gPumps) return false;
    gHeldBack = uint16_t(gHeldBack | button);
    return true;
}

void NoteKeyPress(uint8_t scanCode) {
    gKeyPressPump[scanCode] = gPumps;
    gKeysHeldBack.reset(scanCode);
}

bool HoldKeyRelease(uint8_t scanCode, uint8_t modifiers, bool nested) {
    if (!nested || gKeyPressPump[scanCode] != gPumps) return false;
    gKeysHeldBack.set(scanCode);
    gHeldBackModifiers = modifiers;
    return true;
}

void LetHeldPointerButtonsGo() {
    if (gMouseState) gMouseState->buttons = uint16_t(gMouseState->buttons & ~gHeldBack);
    gHeldBack = 0;
    if (gKeysHeldBack.none()) return;
    for (int k = 0; k < kKeyCount; ++k)
        if (gKeysHeldBack.test(size_t(k))) KeyboardDeviceKey(uint8_t(k), false, 0, gHeldBackModifiers);
    gKeysHeldBack.reset();
}

uint32_t PumpCount() { return gPumps; }

int32_t PumpMessages() {
    LetHeldPointerButtonsGo();
    ++gPumps;
    ShellLoopHost* host = gLoopHost;
    TimingDevicePoll();  // timers run from the pump, never from another thread
    gPumpFoundQueueEmpty = false;
    if (!host) return 1;
    bool empty = false;
    for (int round = 0; round < kPumpRoundsPerPass; ++round) {
        if (host->QuitPending()) {
            gIdleCount = 0;
            return 0;
        }
        if (!host->DispatchPending()) {
            empty = true;
            break;
        }
        gIdleCount = 0;
    }
    if (!empty) return host->QuitPending() ? 0 : 1;
    gPumpFoundQueueEmpty = true;
    if (gIdleCount < 0) return 1;
    gIdleCount = ShellOnIdle(gIdleCount) ? gIdleCount + 1 : -1;
    return 1;
}

int32_t WaitMessages() {
    if (!PumpMessages()) return 0;
    ShellLoopHost* host = gLoopHost;
    if (!gPumpFoundQueueEmpty || !host) return 1;
    // What the wait brings in is looked at before the next pump, so that a
    // release held back behind its press lets the waiting loop see the press.
    ++gMessageWaits;
    host->WaitForInput(IdleWaitMs());
    return host->QuitPending() ? 0 : 1;
}

uint32_t MessageWaitCount() { return gMessageWaits; }

int32_t CommandWaiting() { return gDialogueResult != 0 || gShellModeRequest != 0 ? 1 : 0; }

int32_t ShellOnIdle(int32_t count) {
    if (gLoopHost && gLoopHost->FrameworkIdle(count)) return 1;
    bool busy = ShellBlocked();
    if (busy == (gMenusGreyed != 0)) return 0;
    gMenusGreyed = busy;
    if (gLoopHost) gLoopHost->GreyMenus(busy);
    return 0;
}

bool PassFoundNothing() {
    if (!gPumpFoundQueueEmpty || gSkipViewStep || !ModeWaitsForInput()) return false;
    if (gMouseState && (gMouseState->buttons & (POINTER_BUTTONS | POINTER_BUTTON_MIDDLE))) return false;
    if (KeyboardDeviceKeyHeld()) return false;
    return gSoundDeviceCount <= 0 || SoundDeviceVoiceCount() == 0;
}

int32_t IdleWaitMs() {
    const int32_t timer = TimingMsUntilNextTimer();
    const int32_t wait = timer < 0 ? kIdleWaitMaxMs : std::min(timer, kIdleWaitMaxMs);
    const int32_t frame = ViewingFrameWaitMs();
    return frame < 0 ? wait : std::min(wait, frame);
}

uint32_t IdleWaitCount() { return gIdleWaits; }

int32_t RunMainLoop() {
    ShellLoopHost* host = gLoopHost;
    if (!host) return 0;
    while (gEngineRunning) {
        PollSoundDevice();
        if (!PumpMessages()) return host->ExitInstance();
        if (!gSkipViewStep) {
            if (gMouseState) ViewStep(gMouseState->x, gMouseState->y);
            ++gPassCount;
        }
        if (PassFoundNothing()) {
            ++gIdleWaits;
            if (int32_t ms = IdleWaitMs(); ms > 0) host->WaitForInput(ms);
        }
        WaitOutFrameLimit(host);
    }
    return host->RunFrameworkLoop();
}
