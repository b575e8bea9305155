// The millisecond clock: the monotonic system clock in milliseconds as a
// 32-bit count that wraps (compare times by their difference).
#pragma once

#include <cstdint>

uint32_t MonotonicMs();

// Replaces the clock's source (tests step time by hand); null restores the
// system clock.
void SetMonotonicMsSource(uint32_t (*source)());
