// The shape editor's value dialogs as the bridge runs them for their engine
// dialogue names, played by the scripted runner: what each shows from the
// data block, what OK writes back, the range checks that keep a dialog open,
// and Cancel writing nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/bytes.h"
#include "engine/dialogue/resources.h"
#include "engine/shell_services.h"
#include "host/headless/headless_host.h"
#include "shell/core/shape_value_dialogs.h"
#include "tests/support/world_builder.h"

using namespace worldtest;

namespace {

ScriptedDialogRunner& Dialogs() { return HeadlessDialogs(); }

const T_SCRIPTEDCONTROL* Control(const T_SCRIPTEDRUN& run, int32_t id) {
    for (const T_SCRIPTEDCONTROL& c : run.controls)
        if (c.id == id) return &c;
    return nullptr;
}

// Runs the named dialogue on `block` through the bridge; its result.
uint32_t Play(const char* name, std::vector<uint8_t>& block, std::vector<T_DIALOGACTION> script) {
    Dialogs().ClearRuns();
    HeadlessClearAlerts();
    Dialogs().Queue(std::move(script));
    SetDialogueData(block.data(), 0, int32_t(block.size()));
    int32_t result = 0;
    EXPECT_EQ(MfcDialogueForName(name, &result), 1) << name;
    SetDialogueData(nullptr, 0, 0);
    return uint32_t(result);
}

std::vector<std::string> Alerts() {
    std::vector<std::string> out;
    for (const HeadlessAlert& a : HeadlessAlerts()) out.push_back(a.text);
    return out;
}

constexpr uint32_t kOk = 0x58000001, kCancel = 0x58000002;

}  // namespace

// The channel starts at 1 whatever the block holds; 9 is refused with the
// range and the dialog stays open; 3 is taken.
TEST(ShapeValueDialogs, AnimationControllerChecksItsRange) {
    std::vector<uint8_t> block = {6};
    EXPECT_EQ(Play("EDIT_S_ANICON", block,
                  {DialogSetText(IDC_SHAPE_ANICON_CHANNEL, "9"), DialogPress(IDOK),
                   DialogSetText(IDC_SHAPE_ANICON_CHANNEL, "3"), DialogPress(IDOK)}),
              kOk);
    EXPECT_EQ(Alerts(), std::vector<std::string>{"Please enter an integer between 1 and 8."});
    EXPECT_EQ(block[0], 3);
    std::vector<uint8_t> other = {6};
    EXPECT_EQ(Play("EDIT_S_ANICON", other, {DialogPress(IDOK)}), kOk);
    EXPECT_EQ(other[0], 1);
    ASSERT_EQ(Dialogs().Runs().size(), 1u);
    EXPECT_EQ(Dialogs().Runs()[0].title, "Animation Controller");
}

// A point with shift 3 opens on "/ 8", shown beside the distance; another
// divisor and distance are written back; a distance of 300 is refused.
TEST(ShapeValueDialogs, GeometricPointPositionShowsItsDivisor) {
    std::vector<uint8_t> block = Cat({I16s({5, 6}), std::vector<uint8_t>{3, 2}});
    EXPECT_EQ(Play("EDIT_S_GEOM", block, {DialogPress(IDOK)}), kOk);
    ASSERT_EQ(Dialogs().Runs().size(), 1u);
    EXPECT_EQ(Control(Dialogs().Runs()[0], IDC_SHAPE_GEOM_SHIFT)->row, 3);
    EXPECT_EQ(Control(Dialogs().Runs()[0], IDC_SHAPE_GEOM_SHIFT_TEXT)->text, "/ 8");
    EXPECT_EQ(block, Cat({I16s({5, 6}), std::vector<uint8_t>{3, 2}}));
    EXPECT_EQ(Play("EDIT_S_GEOM", block,
                  {DialogSetText(IDC_SHAPE_GEOM_B, "12"), DialogSelect(IDC_SHAPE_GEOM_SHIFT, 5),
                   DialogSetText(IDC_SHAPE_GEOM_DISTANCE, "300"), DialogPress(IDOK),
                   DialogSetText(IDC_SHAPE_GEOM_DISTANCE, "7"), DialogPress(IDOK)}),
              kOk);
    EXPECT_EQ(Alerts(), std::vector<std::string>{"Please enter an integer between 1 and 255."});
    EXPECT_EQ(block, Cat({I16s({5, 12}), std::vector<uint8_t>{5, 7}}));
}

// Create Mesh: "Flat" checks and stores the values like OK and answers
// 0x54000001; 101 points are refused; Cancel writes nothing.
TEST(ShapeValueDialogs, CreateMeshFlatStoresAndAnswersItsOwnCode) {
    std::vector<uint8_t> block = I32s({1000, 1000, 10, 10, 0, 0, 0});
    EXPECT_EQ(Play("EDIT_S_MESHSIZE", block,
                  {DialogSetText(IDC_SHAPE_MESH_X_POINTS, "101"), DialogPress(IDC_SHAPE_FLAT),
                   DialogSetText(IDC_SHAPE_MESH_X_POINTS, "20"), DialogSetText(IDC_SHAPE_MESH_Y_ORIGIN, "250"),
                   DialogPress(IDC_SHAPE_FLAT)}),
              kMeshFlatResult);
    EXPECT_EQ(Alerts(), std::vector<std::string>{"Please enter an integer between 0 and 100."});
    EXPECT_EQ(block, I32s({1000, 1000, 20, 10, 0, 250, 0}));
    EXPECT_EQ(Play("EDIT_S_MESHSIZE", block, {DialogSetText(IDC_SHAPE_MESH_Z_POINTS, "3"), DialogPress(IDCANCEL)}), kCancel);
    EXPECT_EQ(block, I32s({1000, 1000, 20, 10, 0, 250, 0}));
}

// Shape Size: "Resize Points" opens checked (byte 14 := 0); unchecked gives 1.
// Relative Point Position takes any whole number, negative ones too.
TEST(ShapeValueDialogs, ShapeSizeAndRelativePosition) {
    std::vector<uint8_t> block = Cat({I32s({1000, 2000, 3000}), std::vector<uint8_t>{9, 9, 9}});
    EXPECT_EQ(Play("EDIT_S_CUBE", block, {DialogSetText(IDC_SHAPE_CUBE_Z, "-40"), DialogPress(IDOK)}), kOk);
    EXPECT_EQ(block, Cat({I32s({1000, 2000, -40}), std::vector<uint8_t>{9, 9, 0}}));
    EXPECT_EQ(Play("EDIT_S_CUBE", block, {DialogPress(IDC_SHAPE_CUBE_RESIZE_POINTS), DialogPress(IDOK)}), kOk);
    EXPECT_EQ(block[14], 1);
    EXPECT_EQ(Dialogs().Runs()[0].title, "Shape Size");

    std::vector<uint8_t> rel = I32s({1, 2, 3});
    EXPECT_EQ(Play("EDIT_S_REL", rel, {DialogSetText(IDC_SHAPE_REL_Y, "-2500"), DialogSetText(IDC_SHAPE_REL_X, "x"),
                                      DialogPress(IDOK), DialogSetText(IDC_SHAPE_REL_X, "7"),
                                      DialogPress(IDOK)}),
              kOk);
    EXPECT_EQ(Alerts(), std::vector<std::string>{"Please enter an integer."});
    EXPECT_EQ(rel, I32s({7, -2500, 3}));
}

// Set Mesh Point edits the three words from 16 on.
TEST(ShapeValueDialogs, SetMeshPointEditsItsThreeWords) {
    std::vector<uint8_t> block = I32s({1, 2, 3, 4, 100, 200, 300});
    EXPECT_EQ(Play("EDIT_S_MESHPNT", block, {DialogSetText(IDC_SHAPE_MESHPNT_HEIGHT, "75"), DialogPress(IDOK)}), kOk);
    EXPECT_EQ(block, I32s({1, 2, 3, 4, 100, 75, 300}));
}

// Facet Attributes Filter: every row opens on "Leave"; the chosen rows OR
// their request bits into the two bytes.
TEST(ShapeValueDialogs, FacetAttributesFilterOrsItsRequests) {
    std::vector<uint8_t> block = {0x80, 0};
    EXPECT_EQ(Play("EDIT_S_ATTRIBS", block,
                  {DialogPress(IDC_ATTRIBS_ASSOC_ON), DialogPress(IDC_ATTRIBS_HOLE_OFF), DialogPress(IDC_ATTRIBS_LIGHT_ON),
                   DialogPress(IDOK)}),
              kOk);
    EXPECT_EQ(block, (std::vector<uint8_t>{0x80 | 0x01 | 0x20, 0x04}));
    const T_SCRIPTEDRUN& run = Dialogs().Runs()[0];
    EXPECT_TRUE(Control(run, IDC_ATTRIBS_INSIDE_LEAVE)->checked);
    EXPECT_FALSE(Control(run, IDC_ATTRIBS_ASSOC_LEAVE)->checked);
    std::vector<uint8_t> cancelled = {0, 0};
    EXPECT_EQ(Play("EDIT_S_ATTRIBS", cancelled, {DialogPress(IDC_ATTRIBS_MESH_ON), DialogEscape()}), kCancel);
    EXPECT_EQ(cancelled, (std::vector<uint8_t>{0, 0}));
}
