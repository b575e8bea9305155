// The timer records the timing device runs and the in-world clock that
// timer 0 advances.
#pragma once

#include <cstdint>

#include "engine/core/device_library.h"

// ---- timers and the in-world clock ---------------------------------------------------------
// Record 0 drives the in-world clock every second; records 1 to 4 set bits
// 2, 4, 8 and 16 of gPendingFrameEvents while their period is not 0.
extern T_TIMERRECORD gTimerRecords[5];
inline T_TIMERRECORD& gTimerRecord1 = gTimerRecords[1];
inline T_TIMERRECORD& gTimerRecord2 = gTimerRecords[2];
inline T_TIMERRECORD& gTimerRecord3 = gTimerRecords[3];
inline T_TIMERRECORD& gTimerRecord4 = gTimerRecords[4];

// The clock's rate in 1/256 of real time (0 counts as 256): the general
// settings' field at +51 (engine/core/config.h), defined with them.
extern uint16_t& gTimeScale;

// Year since 1900 (16 bits, so years after 2155 still count), month 0-11,
// day 1-31, hours, minutes, seconds, and the 1/256-second accumulator.
extern uint16_t gClockYear;
extern uint8_t gClockMonth;
extern uint8_t gClockDay;
extern uint8_t gClockHours;
extern uint8_t gClockMinutes;
extern uint8_t gClockSeconds;
extern uint32_t gClockFraction;

void AdvanceWorldClock();
// Sets the in-world clock from a local date and time.
void SetWorldClock(int32_t yearSince1900, int32_t month, int32_t day, int32_t hours,
                   int32_t minutes, int32_t seconds);
// Days in month 0-11 of a year counted from 1900 (Gregorian leap years).
int32_t DaysInMonth(int32_t yearSince1900, int32_t month);
