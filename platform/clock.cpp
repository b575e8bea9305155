/*
 * Answers from the installed source, else from the system clock cut to 32 bits, wrapping after
 * about 49.7 days.
 */
#include "platform/clock.h"

#include <ctime>

static uint32_t (*sSource)() = nullptr;

void SetMonotonicMsSource(uint32_t (*source)()) { sSource = source; }

uint32_t MonotonicMs() {
    if (sSource) return sSource();
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint32_t(uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u);
}
