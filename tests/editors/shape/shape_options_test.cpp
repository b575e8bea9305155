// Options... of the shape editor, played by the headless host's scripted
// user in its dialog: OK takes the option bits into the settings record and
// the view, sets the world configuration bits that follow them (worked out
// by hand) and the two movement steps; Cancel changes nothing.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "editors/shape/shape_codes.h"
#include "editors/shape/shape_settings.h"
#include "engine/core/config.h"
#include "engine/shape_editor_services.h"
#include "host/headless/headless_host.h"
#include "shell/core/shape_option_dialogs.h"
#include "tests/editors/shape/shape_fixture.h"

using namespace shapetest;

namespace {

using Settings = std::array<uint8_t, kSettingsRecordSize>;

Bytes OnePoint() { return Cat({Section(0, I16s({1, 1, 0, 5, 0, 0})), Section(6, I32s({1000, 1000, 1000}))}); }

Settings CurrentSettings() {
    Settings s;
    std::memcpy(s.data(), gCnfgSettings, s.size());
    return s;
}

struct ShapeOptions : ShapeEditor {
    Settings saved{};
    uint32_t savedFlags = 0;
    void SetUp() override {
        Start(OnePoint());
        saved = CurrentSettings();
        savedFlags = gWorldConfigFlags;
        // Points shown; steps / 8 and 1000; world bits 0x100 set, 0x200 and 0x800 clear.
        StoreU32(gCnfgSettings, SETTINGS_SHAPE_OPTIONS, 0x01);
        StoreI16(gCnfgSettings, SETTINGS_GEOMETRIC_STEP, 3);
        StoreI16(gCnfgSettings, SETTINGS_RELATIVE_STEP, 1000);
        gWorldConfigFlags = (gWorldConfigFlags | SHAPECFG_CLEARED) & ~(SHAPECFG_AXES | SHAPECFG_FROM_OPTION);
        HeadlessDialogs().ClearRuns();
    }
    void TearDown() override {
        std::memcpy(gCnfgSettings, saved.data(), saved.size());
        gWorldConfigFlags = savedFlags;
        ShapeEditor::TearDown();
    }
};

// Bounding Cube Edges (0x08) and Lighting (0x100000) ticked, "/ 32" and a
// step of 250: the settings hold 0x100009, 5 and 250, the view shows the
// same bits, and the world bits 0x800 and 0x200 are set and 0x100 cleared.
TEST_F(ShapeOptions, OkStoresTheOptionsAndSteps) {
    const uint32_t others = gWorldConfigFlags & ~(SHAPECFG_CLEARED | SHAPECFG_AXES | SHAPECFG_FROM_OPTION);
    HeadlessDialogs().Queue({DialogPress(IDC_SOPT_CUBE_EDGES), DialogPress(IDC_SOPT_LIGHTING),
                             DialogSelect(IDC_SOPT_GEOMETRIC, 2), DialogSetText(IDC_SOPT_RELATIVE, "250"), DialogPress(IDOK)});
    Command(SHAPECMD_OPTIONS);
    ASSERT_EQ(HeadlessDialogs().Runs().size(), 1u);
    EXPECT_EQ(HeadlessDialogs().Runs()[0].templateNumber, IDD_SHAPE_OPTIONS);
    EXPECT_EQ(LoadU32(gCnfgSettings, SETTINGS_SHAPE_OPTIONS), 0x100009u);
    EXPECT_EQ(gShapeViewOptions, 0x100009u);
    EXPECT_EQ(LoadI16(gCnfgSettings, SETTINGS_GEOMETRIC_STEP), 5);
    EXPECT_EQ(LoadI16(gCnfgSettings, SETTINGS_RELATIVE_STEP), 250);
    EXPECT_EQ(gWorldConfigFlags, others | SHAPECFG_AXES | SHAPECFG_FROM_OPTION);
    EXPECT_TRUE(HeadlessAlerts().empty());
}

TEST_F(ShapeOptions, CancelChangesNothing) {
    const Settings before = CurrentSettings();
    const uint32_t flags = gWorldConfigFlags;
    HeadlessDialogs().Queue({DialogPress(IDC_SOPT_CUBE_EDGES), DialogSetText(IDC_SOPT_RELATIVE, "10"), DialogPress(IDCANCEL)});
    Command(SHAPECMD_OPTIONS);
    ASSERT_EQ(HeadlessDialogs().Runs().size(), 1u);
    EXPECT_EQ(CurrentSettings(), before);
    EXPECT_EQ(gWorldConfigFlags, flags);
}

}  // namespace
