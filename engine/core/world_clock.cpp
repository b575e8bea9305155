/*
 * Advances an in-world date and time and raises frame-event bits through a table of timer
 * callbacks. The first entry steps the clock, carrying fractions into seconds and on up to years,
 * while the others each set one bit in gPendingFrameEvents. Setting and stepping the clock share
 * the same month-length rule.
 */
#include "engine/core/world_clock.h"

#include <algorithm>

#include "engine/core/engine_state.h"

static void SetTimerFlag2() { gPendingFrameEvents |= 2; }
static void SetTimerFlag4() { gPendingFrameEvents |= 4; }
static void SetTimerFlag8() { gPendingFrameEvents |= 8; }
static void SetTimerFlag16() { gPendingFrameEvents |= 16; }

T_TIMERRECORD gTimerRecords[5] = {
    {1000, {0, 0}, AdvanceWorldClock},
    {0, {0, 0}, SetTimerFlag2},
    {0, {0, 0}, SetTimerFlag4},
    {0, {0, 0}, SetTimerFlag8},
    {0, {0, 0}, SetTimerFlag16},
};

uint16_t gClockYear;
uint8_t gClockMonth;
uint8_t gClockDay = 1;
uint8_t gClockHours;
uint8_t gClockMinutes;
uint8_t gClockSeconds;
uint32_t gClockFraction;

// ---- the in-world clock --------------------------------------------------------------------------

int32_t DaysInMonth(int32_t yearSince1900, int32_t month) {
    static const int8_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // A month out of range counts as 31 days instead of reading past the table.
    if (month < 0 || month > 11) return 31;
    if (month != 1) return kDays[month];
    int32_t y = 1900 + yearSince1900;
    // Year 0 is 1900, which has 28 days in February; year 100 is 2000, which has 29.
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return leap ? 29 : 28;
}

void AdvanceWorldClock() {
    // The remainder carries over between calls: a scale of 384 adds 1 second, then 2, then 1
    // again.
    gClockFraction += gTimeScale ? gTimeScale : 256;
    uint32_t add = gClockFraction >> 8;
    gClockFraction &= 0xFF;
    uint32_t seconds = gClockSeconds + add;
    uint32_t minutes = gClockMinutes + seconds / 60;
    gClockSeconds = uint8_t(seconds % 60);
    uint32_t hours = gClockHours + minutes / 60;
    gClockMinutes = uint8_t(minutes % 60);
    uint32_t days = hours / 24;
    gClockHours = uint8_t(hours % 24);
    while (days--) {
        if (++gClockDay > DaysInMonth(gClockYear, gClockMonth)) {
            gClockDay = 1;
            if (++gClockMonth > 11) {
                gClockMonth = 0;
                if (gClockYear < 0xFFFF) ++gClockYear;  // held at the last year rather than wrapping
            }
        }
    }
}

void SetWorldClock(int32_t yearSince1900, int32_t month, int32_t day, int32_t hours, int32_t minutes,
                   int32_t seconds) {
    gClockYear = uint16_t(std::clamp(yearSince1900, 0, 0xFFFF));
    gClockMonth = uint8_t(std::clamp(month, 0, 11));
    // The day is limited last because its maximum needs the stored year and month: 31 February
    // 2023 becomes the 28th.
    gClockDay = uint8_t(std::clamp(day, 1, int(DaysInMonth(gClockYear, gClockMonth))));
    gClockHours = uint8_t(std::clamp(hours, 0, 23));
    gClockMinutes = uint8_t(std::clamp(minutes, 0, 59));
    gClockSeconds = uint8_t(std::clamp(seconds, 0, 59));
}
