/*
 * Formats the frame's status texts from engine state and maps mode codes to status bars and help
 * ids. CurrentPaneTexts calls one formatter per pane and fills its slots in kStatusPanes order, so
 * table and slots must change together. The formatters depend on their arguments alone, except
 * FrameRateText, which measures against the tick and pass count left by its previous call.
 */
#include "shell/core/status_panes.h"

#include <cstdio>

#include "engine/core/config.h"
#include "engine/core/display_device.h"
#include "engine/run/beholder.h"
#include "platform/clock.h"
#include "shell/core/frame_bars.h"
#include "shell/core/shell_state.h"
#include "shell/core/view_step.h"

// The frame rate's pane holds four digits and the tenths ("1234.5"): idle
// passes run well above a hundred a second.
const T_STATUSPANE kStatusPanes[kStatusPaneCount] = {
    {PANE_TURN_STEP, "00.0"}, {PANE_MOVE_STEP, "000000"}, {PANE_FRAME_RATE, "0000.0"},
    {PANE_DISPLAY_SIZE, "0000x000"}, {PANE_CLOCK, "00:00 PM"},
};

uint32_t gLastRateTick;
uint32_t gLastRatePasses;

namespace {

constexpr int32_t kTenthsPerQuarterTurn = 900;
constexpr int32_t kUnitsPerQuarterTurn = 16384;
constexpr uint32_t kHelpResourceBase = 0x20000;
constexpr uint32_t kViewerHelpResource = 449;
constexpr uint32_t kLayoutHelpResource = 451;
constexpr uint32_t kKeysHelpResource = 450;

}  // namespace

std::string TurnStepText(int16_t turnStep) {
    // The product fits in 32 bits for an int16 input. Example: 1000 units give 900000 / 16384 = 54
    // tenths, shown as 6.
    int32_t tenths = int32_t(turnStep) * kTenthsPerQuarterTurn / kUnitsPerQuarterTurn;
    return std::to_string(tenths / 10 + (tenths % 10 != 0 ? 1 : 0));
}

std::string MoveStepText(int32_t moveStep) { return std::to_string(moveStep); }

std::string FrameRateText(uint32_t passes, uint32_t now) {
    std::string text;
    // A tick of 0 marks that no start is set. The pass test also stops the subtraction below from
    // wrapping when the counter has gone back.
    if (gLastRateTick != 0 && passes > gLastRatePasses && now != gLastRateTick) {
        // In 64 bits: many passes between two paints would overflow 32.
        uint64_t r = uint64_t(passes - gLastRatePasses) * 10000u / uint32_t(now - gLastRateTick);
        // r is in tenths, since 10000 is 1000 ms times 10: 250 passes in 2000 ms give 1250, shown
        // as "125.0".
        text = std::to_string(r / 10) + "." + std::to_string(r % 10);
    }
    // The start moves even when the text is empty, so the next call has an interval to measure.
    gLastRateTick = now;
    gLastRatePasses = passes;
    return text;
}

std::string DisplaySizeText(int32_t width, int32_t height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

std::string ClockText(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char text[32];
    // strftime returns 0 when the text does not fit, which gives an empty string.
    size_t n = std::strftime(text, sizeof text, "%I:%M %p", &local);
    return std::string(text, n);
}

T_PANETEXTS CurrentPaneTexts() {
    T_PANETEXTS t;
    t.text[0] = TurnStepText(gDefaultTurnStep);
    t.text[1] = MoveStepText(gDefaultMoveStep);
    // Each call restarts the rate interval, so an extra call shortens the next measurement.
    t.text[2] = FrameRateText(gPassCount, MonotonicMs());
    // Without a screen the size pane stays empty.
    if (const T_SCREENDESC* s = CurrentScreen()) t.text[3] = DisplaySizeText(s->width, s->height);
    t.text[4] = ClockText(std::time(nullptr));
    return t;
}

std::string StatusPrompt(const char* text) {
    // Null counts as an empty prompt.
    std::string p = text ? text : "";
    return p == "Ready" ? std::string() : p;
}

int32_t PromptStatusBarOfMode(uint32_t modeCode) {
    if (modeCode == MODE_LAYOUT_EDITOR) return BAR_RESOURCE_STATUS;
    return StatusBarOfMode(modeCode);
}

int32_t StatusBarOfMode(uint32_t modeCode) {
    switch (modeCode) {
        case uint32_t(MODE_WORLD_EDITOR): return BAR_WORLD_STATUS;
        case uint32_t(MODE_SHAPE_EDITOR): return BAR_SHAPE_STATUS;
        case uint32_t(MODE_IMAGE_EDITOR): return BAR_IMAGE_STATUS;
        case uint32_t(MODE_SOUND_EDITOR): return BAR_SOUND_STATUS;
        case MODE_LAYOUT_EDITOR: return BAR_LAYOUT_STATUS;
        case MODE_RESOURCE_EDITOR: return BAR_RESOURCE_STATUS;
        case MODE_KEYS_EDITOR: return BAR_KEYS_STATUS;
        default: return 0;
    }
}

uint32_t FrameHelpId(uint32_t modeCode) {
    switch (modeCode) {
        case uint32_t(MODE_BEHOLDER):
        case uint32_t(MODE_BROWSER): return kHelpResourceBase + kViewerHelpResource;
        case MODE_LAYOUT_EDITOR: return kHelpResourceBase + kLayoutHelpResource;
        case MODE_KEYS_EDITOR: return kHelpResourceBase + kKeysHelpResource;
        default: {
            // A bar of 0 must stay 0 and not become the bare base, which would look like a help
            // topic.
            int32_t bar = CurrentEditorToolBar(modeCode);
            return bar ? kHelpResourceBase + uint32_t(bar) : 0;
        }
    }
}
