#include <gtest/gtest.h>

#include <regex>

#include "engine/run/beholder.h"
#include "shell/core/frame_bars.h"
#include "shell/core/status_panes.h"
#include "shell/core/view_step.h"

// Turn steps in units of 16384 to a quarter turn, shown as whole degrees
// rounded up from truncated tenths.
TEST(StatusPanes, TurnStepInWholeDegreesRoundedUp) {
    const struct {
        int16_t units;
        const char* shown;
    } cases[] = {
        {0, "0"}, {18, "0"},      // 18 * 900 / 16384 = 0.98: no tenth
        {19, "1"},                // t = 1
        {182, "1"},               // t = 9
        {183, "1"},               // t = 164700 / 16384 = 10: a whole degree, no rounding
        {911, "5"},               // t = 819900 / 16384 = 50: 5
        {16384, "90"},
    };
    for (const auto& c : cases) EXPECT_EQ(TurnStepText(c.units), c.shown) << c.units;
}

TEST(StatusPanes, FrameRateNeedsAStartTimeAndPassesBetweenPaints) {
    gLastRateTick = 0;
    gLastRatePasses = 0;
    // No start yet: nothing shown, the start is taken.
    EXPECT_EQ(FrameRateText(100, 5000), "");
    EXPECT_EQ(gLastRateTick, 5000u);
    // 30 passes in one second: 30.0.
    EXPECT_EQ(FrameRateText(130, 6000), "30.0");
    // The same tick again, or no pass between: empty.
    EXPECT_EQ(FrameRateText(140, 6000), "");
    EXPECT_EQ(FrameRateText(140, 6500), "");
    // 25 passes in 3 seconds: 8.3 (83.33 tenths truncated).
    EXPECT_EQ(FrameRateText(165, 9500), "8.3");
    // Half a million passes between paints do not overflow.
    EXPECT_EQ(FrameRateText(500165, 10500), "500000.0");
    // Across the clock's wrap: 10 passes in 20 ms.
    gLastRateTick = 0xFFFFFFF6u;
    EXPECT_EQ(FrameRateText(500175, 10), "500.0");
}

TEST(StatusPanes, TextsOfThePanes) {
    EXPECT_EQ(MoveStepText(1000), "1000");
    EXPECT_EQ(DisplaySizeText(640, 480), "640x480");
    EXPECT_TRUE(std::regex_match(ClockText(0), std::regex("(0[1-9]|1[0-2]):[0-5][0-9] (AM|PM)"))) << ClockText(0);
    EXPECT_EQ(StatusPrompt("Ready"), "");
    EXPECT_EQ(StatusPrompt(nullptr), "");
    EXPECT_EQ(StatusPrompt("Ready."), "Ready.");
}

TEST(StatusPanes, BarsAndHelpOfEachMode) {
    const struct {
        uint32_t mode;
        int32_t prompts, refreshes;
        uint32_t help;
    } cases[] = {
        {uint32_t(MODE_BEHOLDER), 0, 0, 0x20000 + 449},
        {uint32_t(MODE_BROWSER), 0, 0, 0x20000 + 449},
        {uint32_t(MODE_WORLD_EDITOR), BAR_WORLD_STATUS, BAR_WORLD_STATUS, 0x20000 + 174},
        {uint32_t(MODE_SHAPE_EDITOR), BAR_SHAPE_STATUS, BAR_SHAPE_STATUS, 0x20000 + 165},
        {MODE_LAYOUT_EDITOR, BAR_RESOURCE_STATUS, BAR_LAYOUT_STATUS, 0x20000 + 451},
        {MODE_KEYS_EDITOR, BAR_KEYS_STATUS, BAR_KEYS_STATUS, 0x20000 + 450},
        {uint32_t(MODE_IMAGE_EDITOR), BAR_IMAGE_STATUS, BAR_IMAGE_STATUS, 0x20000 + 168},
        {MODE_RESOURCE_EDITOR, BAR_RESOURCE_STATUS, BAR_RESOURCE_STATUS, 0x20000 + 429},
        {uint32_t(MODE_SOUND_EDITOR), BAR_SOUND_STATUS, BAR_SOUND_STATUS, 0x20000 + 167},
        {MODE_NONE, 0, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PromptStatusBarOfMode(c.mode), c.prompts) << std::hex << c.mode;
        EXPECT_EQ(StatusBarOfMode(c.mode), c.refreshes) << std::hex << c.mode;
        EXPECT_EQ(FrameHelpId(c.mode), c.help) << std::hex << c.mode;
    }
}
