// Extrude and Spin, the shape editor's Options and the shape Texture dialog
// as the bridge runs them for their engine dialogue names, played by the
// scripted runner: what each shows from its block, the bytes OK writes (worked
// out by hand), the range checks that keep a dialog open, and Cancel writing
// nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/exit_routines.h"
#include "engine/dialogue/resources.h"
#include "engine/shell_services.h"
#include "engine/start/engine_start.h"
#include "host/headless/headless_host.h"
#include "shell/core/shape_option_dialogs.h"
#include "tests/support/world_builder.h"

using namespace worldtest;

namespace {

ScriptedDialogRunner& Dialogs() { return HeadlessDialogs(); }

const T_SCRIPTEDCONTROL* Control(int32_t id) {
    if (Dialogs().Runs().empty()) return nullptr;
    for (const T_SCRIPTEDCONTROL& c : Dialogs().Runs().back().controls)
        if (c.id == id) return &c;
    return nullptr;
}
std::string Text(int32_t id) { return Control(id) ? Control(id)->text : "(none)"; }

uint32_t Play(const char* name, Bytes& block, std::vector<T_DIALOGACTION> script) {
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

// Settings: move (1, 2, 3), angle 16384, axis Z, centre (10, 20), 4 steps,
// flags 0 (closed, triangles), scale 100, scaling centre (5, 6, 7).
Bytes ExtrudeBlock() { return I32s({1, 2, 3, 16384, 2, 10, 20, 4, 0, 100, 5, 6, 7}); }

}  // namespace

// A quarter turn shows as 90.00 with the Z axis's captions; 45 degrees is
// stored as 8192 and 360 as 65536; choosing the Y axis relabels the centres
// at once; "Close Ends" cleared and "Squares" give flags 1 | 4.
TEST(ShapeOptionDialogs, ExtrudeShowsDegreesAndStoresAngleUnits) {
    Bytes block = ExtrudeBlock();
    EXPECT_EQ(Play("EDIT_S_EXTRUDE", block, {DialogPress(IDCANCEL)}), kCancel);
    EXPECT_EQ(block, ExtrudeBlock());
    ASSERT_EQ(Dialogs().Runs().size(), 1u);
    EXPECT_EQ(Dialogs().Runs()[0].title, "Extrude and Spin");
    EXPECT_EQ(Text(IDC_EXTRUDE_ANGLE), "90.00");
    EXPECT_TRUE(Control(IDC_EXTRUDE_AXIS_Z)->checked);
    EXPECT_EQ(Text(IDC_EXTRUDE_CENTRE_1_LABEL), "X Center");
    EXPECT_EQ(Text(IDC_EXTRUDE_CENTRE_2_LABEL), "Y Center");
    EXPECT_TRUE(Control(IDC_EXTRUDE_CLOSE_ENDS)->checked);
    EXPECT_TRUE(Control(IDC_EXTRUDE_TRIANGLES)->checked);

    EXPECT_EQ(Play("EDIT_S_EXTRUDE", block,
                   {DialogPress(IDC_EXTRUDE_AXIS_Y), DialogSetText(IDC_EXTRUDE_ANGLE, "45"),
                    DialogSetText(IDC_EXTRUDE_CENTRE_1, "-7"), DialogPress(IDC_EXTRUDE_CLOSE_ENDS),
                    DialogPress(IDC_EXTRUDE_SQUARES), DialogPress(IDOK)}),
              kOk);
    // Relabelled when the radio was clicked (nothing else relabels them).
    EXPECT_EQ(Text(IDC_EXTRUDE_CENTRE_1_LABEL), "X Center");
    EXPECT_EQ(Text(IDC_EXTRUDE_CENTRE_2_LABEL), "Z Center");
    EXPECT_EQ(block, I32s({1, 2, 3, 8192, 1, -7, 20, 4, 1 | 4, 100, 5, 6, 7}));

    EXPECT_EQ(Play("EDIT_S_EXTRUDE", block,
                   {DialogSetText(IDC_EXTRUDE_ANGLE, "360"), DialogPress(IDC_EXTRUDE_NONE), DialogPress(IDOK)}),
              kOk);
    EXPECT_EQ(LoadI32(block.data(), 12), 65536);
    EXPECT_EQ(LoadI32(block.data(), 32), 1 | 2);
}

// 1000 steps and a scale of 20000 are refused in turn with the range
// message, the dialog staying open; nothing is written until all fields pass.
TEST(ShapeOptionDialogs, ExtrudeRangesKeepTheDialogOpen) {
    Bytes block = ExtrudeBlock();
    std::vector<uint8_t> during;
    EXPECT_EQ(Play("EDIT_S_EXTRUDE", block,
                   {DialogSetText(IDC_EXTRUDE_STEPS, "1000"), DialogPress(IDOK),
                    DialogSetText(IDC_EXTRUDE_STEPS, "999"), DialogSetText(IDC_EXTRUDE_SCALE, "20000"),
                    DialogPress(IDOK), DialogLook([&] { during = block; }), DialogSetText(IDC_EXTRUDE_SCALE, "10000"),
                    DialogPress(IDOK)}),
              kOk);
    EXPECT_EQ(Alerts(), (std::vector<std::string>{"Please enter an integer between 1 and 999.",
                                                  "Please enter an integer between 0 and 10000."}));
    EXPECT_EQ(during, ExtrudeBlock());
    EXPECT_EQ(block, I32s({1, 2, 3, 16384, 2, 10, 20, 999, 0, 10000, 5, 6, 7}));
}

// Options: bits 0x01 | 0x08 | 0x40, marker "+" (2), next colour "Alternate"
// (1), no children, byte 3 0xA5; exponent 5 shows "/ 32", step 100.
// Clearing Points, ticking Point Numbers, picking ".", Large markers,
// Import Children, Light Facet and Lighting, "/ 256" and step 7 give
// byte 0 0x4C, byte 1 0x05, byte 2 0x14 (light facet 2 << 1 | lighting
// 0x10), byte 3 kept, exponent 8, step 7.
TEST(ShapeOptionDialogs, OptionsRewritesThreeBytesAndTheSteps) {
    const uint32_t bits = 0xA5000000u | 0x10000u | (1u << 17) | (2u << 8) | 0x49u;
    Bytes block = Cat({I32s({int32_t(bits)}), I16s({5, 100})});
    const Bytes before = block;
    EXPECT_EQ(Play("EDIT_S_OPTS", block, {DialogPress(IDC_SOPT_POINTS), DialogPress(IDCANCEL)}), kCancel);
    EXPECT_EQ(block, before);
    EXPECT_EQ(Dialogs().Runs()[0].title, "Options");
    EXPECT_TRUE(Control(IDC_SOPT_CUBE_EDGES)->checked);
    EXPECT_TRUE(Control(IDC_SOPT_FACET_NUMBERS)->checked);
    EXPECT_FALSE(Control(IDC_SOPT_LINES)->checked);
    EXPECT_TRUE(Control(IDC_SOPT_MARKER_PLUS)->checked);
    EXPECT_TRUE(Control(IDC_SOPT_ALTERNATE)->checked);
    EXPECT_FALSE(Control(IDC_SOPT_IMPORT_CHILDREN)->checked);
    EXPECT_EQ(Control(IDC_SOPT_GEOMETRIC)->row, 2);
    EXPECT_EQ(Text(IDC_SOPT_RELATIVE), "100");

    EXPECT_EQ(Play("EDIT_S_OPTS", block,
                   {DialogPress(IDC_SOPT_POINTS), DialogPress(IDC_SOPT_POINT_NUMBERS), DialogPress(IDC_SOPT_MARKER_DOT),
                    DialogPress(IDC_SOPT_LARGE_MARKERS), DialogPress(IDC_SOPT_IMPORT_CHILDREN),
                    DialogPress(IDC_SOPT_LIGHT_FACET), DialogPress(IDC_SOPT_LIGHTING),
                    DialogSelect(IDC_SOPT_GEOMETRIC, 5), DialogSetText(IDC_SOPT_RELATIVE, "7"), DialogPress(IDOK)}),
              kOk);
    EXPECT_EQ(block, Cat({Bytes{0x4C, 0x05, 0x14, 0xA5}, I16s({8, 7})}));
}

// "/ 32" stores exponent 5; a relative step of 0 is refused.
TEST(ShapeOptionDialogs, OptionsRefusesAZeroStep) {
    Bytes block = Cat({I32s({0}), I16s({3, 1000})});
    EXPECT_EQ(Play("EDIT_S_OPTS", block,
                   {DialogSelect(IDC_SOPT_GEOMETRIC, 2), DialogSetText(IDC_SOPT_RELATIVE, "0"), DialogPress(IDOK),
                    DialogSetText(IDC_SOPT_RELATIVE, "10000"), DialogPress(IDOK)}),
              kOk);
    EXPECT_EQ(Alerts(), std::vector<std::string>{"Please enter an integer between 1 and 10000."});
    // Nothing was ticked: Import Children opened ticked, so no bit is set.
    EXPECT_EQ(block, Cat({I32s({0}), I16s({5, 10000})}));
}

// Texture: scales 1.5 and -2 (384, -512), offsets 0.5 and 0, pixel size 1;
// the name comes from the engine block the entry refers to. x scale 1.25 is
// stored as 320; -128 is accepted, 128 refused; "Choose" writes the edited
// values and answers its own code; "Delete" too; Cancel writes nothing.
TEST(ShapeOptionDialogs, TextureStoresEighthsOfAPixelAndAnswersItsButtons) {
    ASSERT_EQ(InitEngine(nullptr), 0);
    char* name = static_cast<char*>(AllocMemory(16));
    ASSERT_NE(name, nullptr);
    std::strcpy(name, "BRICKS");
    const Bytes entry = Cat({I16s({3, 1, 384, -512, 128, 0, 1}), Bytes(12, 0), I32s({int32_t(RefOf(name))})});
    Bytes block = entry;
    EXPECT_EQ(Play("EDIT_S_TXR", block, {DialogSetText(IDC_STXR_SCALE_X, "9"), DialogPress(IDCANCEL)}), kCancel);
    EXPECT_EQ(block, entry);
    EXPECT_EQ(Play("EDIT_S_TXR", block, {DialogPress(IDCANCEL)}), kCancel);
    EXPECT_EQ(Dialogs().Runs()[0].title, "Texture");
    EXPECT_EQ(Text(IDC_STXR_IMAGE), "BRICKS");
    EXPECT_FALSE(Control(IDC_STXR_IMAGE)->enabled);
    EXPECT_EQ(Text(IDC_STXR_SCALE_X), "1.50");
    EXPECT_EQ(Text(IDC_STXR_SCALE_Y), "-2.00");
    EXPECT_EQ(Text(IDC_STXR_OFFSET_X), "0.50");
    EXPECT_EQ(Text(IDC_STXR_PIXEL_SIZE), "1");

    EXPECT_EQ(Play("EDIT_S_TXR", block,
                   {DialogSetText(IDC_STXR_SCALE_X, "128"), DialogPress(IDC_STXR_CHOOSE),
                    DialogSetText(IDC_STXR_SCALE_X, "-128"), DialogSetText(IDC_STXR_OFFSET_Y, "1.25"),
                    DialogPress(IDC_STXR_CHOOSE)}),
              0x5400002Cu);
    EXPECT_EQ(Alerts(), std::vector<std::string>{"Please enter a number between -128 and 127.89."});
    EXPECT_EQ(block, Cat({I16s({3, 1, -32768, -512, 128, 320, 1}), Bytes(12, 0), I32s({int32_t(RefOf(name))})}));

    EXPECT_EQ(Play("EDIT_S_TXR", block,
                   {DialogSetText(IDC_STXR_PIXEL_SIZE, "5"), DialogPress(IDC_STXR_DELETE),
                    DialogSetText(IDC_STXR_PIXEL_SIZE, "4"), DialogSetText(IDC_STXR_SCALE_Y, "0.999"),
                    DialogPress(IDC_STXR_DELETE)}),
              0x54000001u);
    EXPECT_EQ(Alerts(), std::vector<std::string>{"Please enter an integer between 0 and 4."});
    EXPECT_EQ(block, Cat({I16s({3, 1, -32768, 255, 128, 320, 4}), Bytes(12, 0), I32s({int32_t(RefOf(name))})}));
    FreeMemory(name);
    RunExitRoutines();
}
