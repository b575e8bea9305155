// The speech bubble attribute edited through the attribute editor's
// EDIT_W_BUB window, played by the headless host's scripted user between the
// passes of the window's loop: the colours picked with FG and BG and the
// numbers typed land in the record's bytes worked out by hand; a field that
// does not read as a number keeps its value; Cancel keeps the record and
// Delete takes the attribute away.
#include <gtest/gtest.h>

#include <vector>

#include "editors/world/world_codes.h"
#include "editors/world/world_commands.h"
#include "editors/world/world_editor.h"
#include "editors/world/world_selection.h"
#include "editors/world/world_tree.h"
#include "engine/core/bytes.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/world_db.h"
#include "engine/start/engine_start.h"
#include "engine/world_editor_services.h"
#include "host/headless/headless_host.h"
#include "shell/core/palette_grid.h"
#include "shell/core/shell_state.h"
#include "shell/core/speech_bubble_dialog.h"
#include "tests/support/world_builder.h"

using namespace worldtest;

namespace {

ScriptedModelessWindow* Window() { return HeadlessDialogs().Modeless(IDD_SPEECH_BUBBLE_SHOWN); }

// Image at (10, 20), reference 3; message at (-30, 40), number `message`
// (-1: none; the dialog shows the number plus one, 0 for none); background
// 1, text colour 2.
Bytes Payload(int message) {
    return Cat({I16s({10, 20, 3, -30, 40}), Bytes{0, 0, 0, 0}, I16s({message}), Bytes{1, 2}});
}

struct SpeechBubble : ::testing::Test {
    void Start(int message) {
        ASSERT_EQ(InitEngine(nullptr), 0);
        gTimingDeviceStatus->milliseconds = 1000;
        gDebounceCommand = 0;
        LoadWorldWithRoom(Obj{0, {}, {}, -1, {}, {Obj{2, {}, {}, 0, {Attr(ATTR_SPEECH_BUBBLE, Payload(message))}, {}}}},
                          4096);
        ASSERT_EQ(EnterWorldEditor(), 0);
        HeadlessDialogs().ClearRuns();
        HeadlessClearAlerts();
        SetCurrentObject(2);
    }
    void TearDown() override {
        ExitWorldEditor();
        RunExitRoutines();
    }
    static void Run() {
        gTimingDeviceStatus->milliseconds += 1000;  // past the debounce
        DispatchWorldCommand(kAttributeCommandBase + ATTR_SPEECH_BUBBLE);
    }
    static Bytes Record() {
        const uint8_t* r = GetObjectAttr(2, ATTR_SPEECH_BUBBLE);
        return r ? Bytes(r, r + LoadU16(r, ATTRHEAD_LENGTH)) : Bytes{};
    }
};

// BG, colour 12; FG, colour 200; the image's x typed as -5 and its
// reference as "x" (not a number); OK: background 12, text colour 200,
// image x -5, the reference still 3, still no message (its field hidden).
TEST_F(SpeechBubble, OkWritesTheColoursAndNumbers) {
    Start(-1);
    bool numberShown = true, boxShown = false, fgChecked = false;
    int32_t firstShown = -1, bgShown = -1;
    HeadlessPostPerPump([&] {
        ScriptedModelessWindow* w = Window();
        ASSERT_NE(w, nullptr);
        numberShown = w->Control(IDC_BUBBLE_MESSAGE)->visible;
        boxShown = w->Control(IDC_BUBBLE_MESSAGE_BOX)->visible;
        fgChecked = w->Control(IDC_BUBBLE_FG)->checked;
        firstShown = w->Controls().Grid(IDC_BUBBLE_GRID)->SelectionStart();
        w->Act(DialogPress(IDC_BUBBLE_BG));
        bgShown = w->Controls().Grid(IDC_BUBBLE_GRID)->SelectionStart();
        w->Act(DialogPickColour(IDC_BUBBLE_GRID, 12));
    });
    HeadlessPostPerPump([] {
        Window()->Act(DialogPress(IDC_BUBBLE_FG));
        Window()->Act(DialogPickColour(IDC_BUBBLE_GRID, 200));
    });
    HeadlessPostPerPump([] {
        Window()->Act(DialogSetText(IDC_BUBBLE_IMAGE_X, "-5"));
        Window()->Act(DialogSetText(IDC_BUBBLE_IMAGE, "x"));
        Window()->Act(DialogPress(IDOK));
    });
    Run();
    EXPECT_EQ(HeadlessPerPumpLeft(), 0);
    EXPECT_FALSE(numberShown);
    EXPECT_TRUE(boxShown);
    EXPECT_TRUE(fgChecked);
    EXPECT_EQ(firstShown, 2);
    EXPECT_EQ(bgShown, 1);
    EXPECT_EQ(Record(), Attr(ATTR_SPEECH_BUBBLE, Cat({I16s({-5, 20, 3, -30, 40}), Bytes{0, 0, 0, 0}, I16s({-1}), Bytes{12, 200}})));
    EXPECT_TRUE(HeadlessAlerts().empty()) << HeadlessAlerts().front().text;
    EXPECT_EQ(gEditorDialogWnd, 0u);
}

// Message 7 shows as 8; Cancel keeps the record as it was,
// Delete takes the attribute away.
TEST_F(SpeechBubble, CancelKeepsTheRecordAndDeleteRemovesIt) {
    Start(7);
    const Bytes before = Record();
    std::string number;
    HeadlessPostPerPump([&] {
        number = Window()->Control(IDC_BUBBLE_MESSAGE)->visible ? Window()->Control(IDC_BUBBLE_MESSAGE)->text : "(hidden)";
        Window()->Act(DialogSetText(IDC_BUBBLE_IMAGE_X, "99"));
        Window()->Act(DialogPress(IDCANCEL));
    });
    Run();
    EXPECT_EQ(number, "8");
    EXPECT_EQ(Record(), before);
    HeadlessPostPerPump([] { Window()->Act(DialogPress(IDC_BUBBLE_DELETE)); });
    Run();
    EXPECT_EQ(HeadlessPerPumpLeft(), 0);
    EXPECT_EQ(Record(), Bytes{});
}

}  // namespace
