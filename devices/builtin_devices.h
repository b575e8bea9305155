// The device libraries built into the program, and what the hosts and tests
// reach of them directly: the timer poll, the keyboard and pointer feeds, and
// the display surface. Every built-in device describes itself with device
// type 1.
#pragma once

#include <cstdint>

#include "engine/core/device_library.h"

// Registers a device's operation table the way every library does: through
// the service table's registration cell. -1 when the table has no such cell.
inline int16_t RegisterThroughServiceTable(void* apiVectors, T_DEVICEOPS* ops, int32_t cls) {
    auto** cells = static_cast<void**>(apiVectors);
    if (!cells || !cells[APICELL_REGISTER_DEVICE_OPS]) return -1;
    auto reg = reinterpret_cast<int16_t (*)(T_DEVICEOPS*, int32_t)>(cells[APICELL_REGISTER_DEVICE_OPS]);
    return reg(ops, cls);
}

// What every operation a built-in device leaves unset does: nothing (null).
inline void* NoDeviceOp(void*) { return nullptr; }
// An operation table with NoDeviceOp in every slot, for a device to fill in.
inline T_DEVICEOPS EmptyDeviceOps() {
    T_DEVICEOPS ops;
    for (auto& o : ops.op) o = NoDeviceOp;
    return ops;
}

// A built-in library entry's answer: request 0 registers `ops` under `cls`
// (*status 1 when that fails, else 0); any other request sets *status to 0.
// Returns status.
inline void* AnswerLibraryRequest(int16_t* status, void* apiVectors, int32_t request, T_DEVICEOPS* ops,
                                  int32_t cls) {
    *status = request == 0 && RegisterThroughServiceTable(apiVectors, ops, cls) < 0 ? 1 : 0;
    return status;
}

// Library entries (the APIEntryPoint of each built-in library).
void* TimingLibraryEntry(void* crtTable, void* apiVectors, int32_t request);
void* KeyboardLibraryEntry(void* crtTable, void* apiVectors, int32_t request);
void* PointerLibraryEntry(void* crtTable, void* apiVectors, int32_t request);
void* DisplayLibraryEntry(void* crtTable, void* apiVectors, int32_t request);
void* SoundLibraryEntry(void* crtTable, void* apiVectors, int32_t request);

// ---- timing --------------------------------------------------------------------------
// The monotonic clock in ms, as a 32-bit count. Every built-in device reads
// its time here.
uint32_t TimingNowMs();
// Puts `clock` in place of the monotonic clock (tests step time with it);
// null restores the monotonic clock.
void SetTimingClock(uint32_t (*clock)());
// Refreshes the status record's clock and calls every started timer that is
// due (never while paused). Hosts call it from their message pump and modal
// loops; timers are never called from another thread.
void TimingDevicePoll();
// Number of timers started and not stopped (for tests).
int32_t TimingActiveTimerCount();
// Milliseconds until the next started timer is due (0 when one is due now);
// -1 when no timer runs (none started, or the device is paused). A host that
// waits for input wakes by then at the latest.
int32_t TimingMsUntilNextTimer();

// ---- keyboard -------------------------------------------------------------------------
// A key went down or up (PC set-1 scan code); `ch` is its character (0 none).
void KeyboardDeviceKey(uint8_t scanCode, bool down, uint8_t ch, uint8_t modifiers);
// A key is held down (what the engine reads of it changes while it is held).
bool KeyboardDeviceKeyHeld();
// Every held key comes up and no modifier is held: the host's window lost
// the keyboard, so the releases of the keys held go elsewhere.
void KeyboardDeviceReleaseKeys();

// ---- pointer ----------------------------------------------------------------------------
void PointerDeviceSet(int16_t x, int16_t y, uint16_t buttons);

// ---- sound --------------------------------------------------------------------------------
// True while no audio device is open (the device then plays silently). The
// sound device opens its output device when the first note plays; asked
// before that, this opens it first.
bool SoundDeviceIsSilent();
int32_t SoundDeviceVoiceCount();
// A playing voice as the device holds it.
struct T_SOUNDVOICE {
    int32_t handle;
    uint8_t channel;
    uint8_t note;
    uint8_t level;  // 0..127
    uint8_t pan;    // 0 left .. 64 centre .. 127 right
    bool loop;
};
// The voice with `handle`; false when no such voice plays.
bool SoundDeviceVoice(int32_t handle, T_SOUNDVOICE* out);
// Mixes the playing voices into `frames` stereo 16-bit frames (22050 Hz),
// as the audio device would.
void SoundDeviceMix(int16_t* out, int32_t frames);

// ---- display ------------------------------------------------------------------------------
struct T_DISPLAYSURFACE {
    int32_t width;
    int32_t height;
    const uint8_t* pixels;     // the drawing surface (palette indices)
    const uint8_t* presented;  // the last presented frame
    const uint8_t* palette;    // 256 RGB triples
    int32_t presentCount;
    bool open;
};
T_DISPLAYSURFACE DisplayDeviceSurface();
// The size of the host's window, which mode 3 fills (kept within 16 x 16
// and 2048 x 1024); it takes effect when mode 3 is set next.
void DisplayDeviceSetWindowSize(int32_t width, int32_t height);
// Called after every present (null: none), so that the host shows the frame.
void DisplayDeviceSetPresentHook(void (*hook)());
// The graphics configurations the display offers in place of its own one
// (`count` information words and names, kept by the caller while offered);
// null or a count below 1 brings its own one back. Either way configuration
// 0 becomes the current one.
void DisplayDeviceOfferConfigurations(uint32_t* info, const char** names, int16_t count);
