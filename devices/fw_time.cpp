// "FWTIME.DEV": the timing device. A monotonic millisecond clock and a list of
// started timer records, called back from TimingDevicePoll on the caller's
// thread.
#include <algorithm>
#include <cstring>
#include <vector>

#include "devices/builtin_devices.h"
#include "engine/core/device_library.h"
#include "platform/clock.h"

namespace {

struct Timer {
    T_TIMERRECORD* record;
    uint32_t due;
};
std::vector<Timer> gTimers;
T_TIMINGSTATUS gStatus;
int32_t gOpenStatus[2];
int16_t gLibraryStatus;
int32_t gPauseDepth;
uint32_t gPausedAt;
uint8_t gInfo[40] = {0, 0, 1, 0, 'M', 'o', 'n', 'o', 't', 'o', 'n', 'i', 'c', ' ', 't', 'i', 'm', 'e', 'r', 0};

void* Describe(void* arg) {
    if (!arg) return gInfo;
    gTimers.clear();
    gPauseDepth = 0;
    gStatus.milliseconds = int32_t(TimingNowMs());
    return gOpenStatus;
}
void* Status(void*) {
    gStatus.milliseconds = int32_t(TimingNowMs());
    return &gStatus;
}
void* Close(void*) {
    gTimers.clear();
    return nullptr;
}
void* Start(void* arg) {
    auto* r = static_cast<T_TIMERRECORD*>(arg);
    if (!r) return nullptr;
    uint32_t now = TimingNowMs();
    for (Timer& t : gTimers)
        if (t.record == r) {
            t.due = now + r->period;
            return nullptr;
        }
    gTimers.push_back({r, now + r->period});
    return nullptr;
}
void* Stop(void* arg) {
    gTimers.erase(std::remove_if(gTimers.begin(), gTimers.end(), [&](const Timer& t) { return t.record == arg; }),
                  gTimers.end());
    return nullptr;
}
void* Resume(void*) {
    if (gPauseDepth > 0 && --gPauseDepth == 0) {
        // The paused span does not count toward the timers.
        uint32_t gap = TimingNowMs() - gPausedAt;
        for (Timer& t : gTimers) t.due += gap;
    }
    return nullptr;
}
void* Pause(void*) {
    if (gPauseDepth++ == 0) gPausedAt = TimingNowMs();
    return nullptr;
}

T_DEVICEOPS gOps = [] {
    T_DEVICEOPS ops = EmptyDeviceOps();
    ops.op[0] = Describe;
    ops.op[1] = Status;
    ops.op[2] = Close;
    ops.op[3] = Start;
    ops.op[4] = Stop;
    ops.op[5] = Resume;
    ops.op[6] = Pause;
    return ops;
}();

}  // namespace

static uint32_t (*gClockOverride)();

void SetTimingClock(uint32_t (*clock)()) { gClockOverride = clock; }

uint32_t TimingNowMs() { return gClockOverride ? gClockOverride() : MonotonicMs(); }

void TimingDevicePoll() {
    uint32_t now = TimingNowMs();
    gStatus.milliseconds = int32_t(now);
    if (gPauseDepth > 0) return;
    // A callback may start or stop timers: work on a snapshot of the records.
    std::vector<T_TIMERRECORD*> due;
    for (Timer& t : gTimers) {
        if (!t.record->period || int32_t(now - t.due) < 0) continue;
        // One call per elapsed period, so a slow pump does not lose ticks;
        // after a long stall the timer resumes from now instead of bursting.
        int calls = 0;
        while (int32_t(now - t.due) >= 0 && calls < 8) {
            due.push_back(t.record);
            t.due += t.record->period;
            ++calls;
        }
        if (int32_t(now - t.due) >= 0) t.due = now + t.record->period;
    }
    for (T_TIMERRECORD* r : due) {
        bool still = std::any_of(gTimers.begin(), gTimers.end(), [&](const Timer& t) { return t.record == r; });
        if (still && r->callback) r->callback();
    }
}

int32_t TimingActiveTimerCount() { return int32_t(gTimers.size()); }

int32_t TimingMsUntilNextTimer() {
    if (gPauseDepth > 0) return -1;
    const uint32_t now = TimingNowMs();
    int32_t soonest = -1;
    for (const Timer& t : gTimers) {
        if (!t.record->period) continue;
        const int32_t left = std::max(int32_t(t.due - now), 0);
        if (soonest < 0 || left < soonest) soonest = left;
    }
    return soonest;
}

void* TimingLibraryEntry(void*, void* apiVectors, int32_t request) {
    return AnswerLibraryRequest(&gLibraryStatus, apiVectors, request, &gOps, DEVCLASS_TIMING);
}
