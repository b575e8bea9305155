// The grid settings dialog, run through the bridge as the world editor runs
// it, and the bare edit box other dialogs open over a list row; both played
// by the headless host's scripted user.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "editors/world/world_view.h"
#include "engine/core/bytes.h"
#include "engine/dialogue/resources.h"
#include "engine/shell_services.h"
#include "host/headless/headless_host.h"
#include "shell/core/dialogue_bridge.h"
#include "shell/core/world_dialogs.h"

namespace {

using Block = std::array<uint8_t, kGridBlockSize>;

Block GridBlock(int32_t spacing, int32_t size, int16_t order, uint8_t options) {
    Block b{};
    StoreI32(b.data(), GRIDBLOCK_SPACING, spacing);
    StoreI32(b.data(), GRIDBLOCK_COUNT, size);
    StoreI16(b.data(), GRIDBLOCK_ORDER, order);
    b[GRIDBLOCK_OPTIONS] = options;
    return b;
}

// EDIT_W_GRID over `block` with a scripted user; the result the engine gets.
int32_t RunGrid(Block& block, std::vector<T_DIALOGACTION> script) {
    HeadlessDialogs().Queue(std::move(script));
    DialogueDataScope scope(block.data(), 0, kGridBlockSize);
    int32_t result = 0;
    EXPECT_EQ(MfcDialogueForName("EDIT_W_GRID", &result), 1);
    return result;
}

const T_SCRIPTEDCONTROL& Control(const T_SCRIPTEDRUN& run, int32_t id) {
    for (const T_SCRIPTEDCONTROL& c : run.controls)
        if (c.control.id == id) return c;
    static T_SCRIPTEDCONTROL none{};
    ADD_FAILURE() << "no control " << id;
    return none;
}

struct GridDialog : ::testing::Test {
    void SetUp() override {
        HeadlessDialogs().ClearRuns();
        HeadlessClearAlerts();
    }
};

}  // namespace

// The block shows in the controls; a drawing order of 3 checks neither radio
// button and, with none chosen, stays 3; the options byte's other bits stay.
TEST_F(GridDialog, ShowsTheBlockAndWritesItBackOnOk) {
    Block b = GridBlock(123, 45, 3, 0xF7);
    EXPECT_EQ(RunGrid(b, {DialogPress(IDOK)}), int32_t(RESULT_OK));
    ASSERT_EQ(HeadlessDialogs().Runs().size(), 1u);
    const T_SCRIPTEDRUN& run = HeadlessDialogs().Runs()[0];
    EXPECT_EQ(run.templateNumber, IDD_GRID_SETTINGS);
    EXPECT_EQ(run.title, "Grid Settings");
    EXPECT_EQ(Control(run, IDC_GRID_SPACING).text, "123");
    EXPECT_EQ(Control(run, IDC_GRID_SIZE).text, "45");
    EXPECT_FALSE(Control(run, IDC_GRID_PREDRAW).checked);
    EXPECT_FALSE(Control(run, IDC_GRID_POSTDRAW).checked);
    EXPECT_FALSE(Control(run, IDC_GRID_DISPLAY).checked);
    EXPECT_EQ(b, GridBlock(123, 45, 3, 0xF7));

    // The user's choices: PreDraw (value 1), Display Grid on (bit 0x08 only).
    Block c = GridBlock(10000, 30, 2, 0x01);
    EXPECT_EQ(RunGrid(c, {DialogSetText(IDC_GRID_SPACING, " 2000000000 "), DialogSetText(IDC_GRID_SIZE, "7"),
                          DialogPress(IDC_GRID_PREDRAW), DialogPress(IDC_GRID_DISPLAY), DialogPress(IDOK)}),
              int32_t(RESULT_OK));
    EXPECT_EQ(c, GridBlock(2000000000, 7, 1, 0x09));
    EXPECT_TRUE(Control(HeadlessDialogs().Runs()[1], IDC_GRID_PREDRAW).checked);
    EXPECT_FALSE(Control(HeadlessDialogs().Runs()[1], IDC_GRID_POSTDRAW).checked);

    // Cancel (or Escape) writes nothing.
    Block d = GridBlock(10000, 30, 2, 0x08);
    EXPECT_EQ(RunGrid(d, {DialogSetText(IDC_GRID_SIZE, "9"), DialogPress(IDC_GRID_DISPLAY), DialogEscape()}),
              int32_t(RESULT_CANCEL));
    EXPECT_EQ(d, GridBlock(10000, 30, 2, 0x08));
    EXPECT_TRUE(HeadlessAlerts().empty());
}

// Numbers outside their ranges, or no numbers, are refused with the
// framework's message, in the order spacing then size; the dialog stays open
// and writes nothing until both are right.
TEST_F(GridDialog, RefusesNumbersOutOfRange) {
    struct Case {
        const char* spacing;
        const char* size;
        bool accepted;
        const char* message;
    };
    const Case cases[] = {
        {"0", "1", true, nullptr},
        {"2000000000", "200", true, nullptr},
        {"10", "0", false, "Please enter an integer between 1 and 200."},
        {"10", "201", false, "Please enter an integer between 1 and 200."},
        {"-1", "0", false, "Please enter an integer between 0 and 2000000000."},
        {"2000000001", "5", false, "Please enter an integer between 0 and 2000000000."},
        {"99999999999999999999", "5", false, "Please enter an integer between 0 and 2000000000."},
        {"12a", "5", false, "Please enter an integer."},
        {"", "5", false, "Please enter an integer."},
        {"7", "-", false, "Please enter an integer."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.spacing) + " / " + c.size);
        HeadlessClearAlerts();
        Block b = GridBlock(10000, 30, 2, 0);
        // A refused OK leaves the dialog open: the user then cancels.
        const int32_t result = RunGrid(b, {DialogSetText(IDC_GRID_SPACING, c.spacing), DialogSetText(IDC_GRID_SIZE, c.size),
                                           DialogPress(IDOK), DialogEscape()});
        if (c.accepted) {
            EXPECT_EQ(result, int32_t(RESULT_OK));
            EXPECT_EQ(LoadI32(b.data(), GRIDBLOCK_SPACING), std::stoll(c.spacing));
            EXPECT_EQ(LoadI32(b.data(), GRIDBLOCK_COUNT), std::stoi(c.size));
            EXPECT_TRUE(HeadlessAlerts().empty());
        } else {
            EXPECT_EQ(result, int32_t(RESULT_CANCEL));
            EXPECT_EQ(b, GridBlock(10000, 30, 2, 0));
            ASSERT_EQ(HeadlessAlerts().size(), 1u);
            EXPECT_EQ(HeadlessAlerts()[0].text, c.message);
        }
    }
}

// The edit box: opened with nothing requested it is where and as large as its
// template says; a requested position moves it, a requested size sizes it and
// its edit 7 smaller each way; the text is at most 50 characters.
TEST(EditBoxDialog, PlacesItselfAndKeepsItsTextShort) {
    ScriptedDialogRunner runner;
    EditBoxDialog box;
    box.text = "Layer one";
    runner.Queue({DialogEnter()});
    EXPECT_EQ(runner.RunModal(kEditBoxTemplate, box), IDOK);
    const T_SCRIPTEDRUN& plain = runner.Runs()[0];
    EXPECT_EQ(plain.openedAt.right - plain.openedAt.left, 38);
    EXPECT_EQ(plain.openedAt.bottom - plain.openedAt.top, 14);
    EXPECT_EQ(Control(plain, IDC_EDIT_BOX_TEXT).text, "Layer one");
    EXPECT_EQ(box.text, "Layer one");

    box.left = 100;
    box.top = 50;
    const std::string longName(60, 'x');
    runner.Queue({DialogSetText(IDC_EDIT_BOX_TEXT, longName), DialogEnter()});
    EXPECT_EQ(runner.RunModal(kEditBoxTemplate, box), IDOK);
    const T_SCRIPTEDRUN& moved = runner.Runs()[1];
    EXPECT_EQ(moved.openedAt.left, 100);
    EXPECT_EQ(moved.openedAt.top, 50);
    EXPECT_EQ(moved.openedAt.right - moved.openedAt.left, 38);
    EXPECT_EQ(box.text, longName.substr(0, 50));

    box.width = 200;
    box.height = 30;
    runner.Queue({DialogSetText(IDC_EDIT_BOX_TEXT, "Changed"), DialogEscape()});
    EXPECT_EQ(runner.RunModal(kEditBoxTemplate, box), IDCANCEL);
    const T_SCRIPTEDRUN& sized = runner.Runs()[2];
    EXPECT_EQ(sized.openedAt.left, 100);
    EXPECT_EQ(sized.openedAt.right - sized.openedAt.left, 200);
    EXPECT_EQ(sized.openedAt.bottom - sized.openedAt.top, 30);
    EXPECT_EQ(Control(sized, IDC_EDIT_BOX_TEXT).width, 193);
    EXPECT_EQ(Control(sized, IDC_EDIT_BOX_TEXT).height, 23);
    EXPECT_EQ(box.text, longName.substr(0, 50));  // Escape keeps the text
}
