// The "Select Color" picker through the bridge: it opens on the data byte's
// colour, OK writes the colour picked in the grid, Cancel leaves the byte;
// over an open engine dialog window it does not run.
#include <gtest/gtest.h>

#include "engine/dialogue/resources.h"
#include "engine/shell_services.h"
#include "host/headless/headless_host.h"
#include "shell/core/colour_list_dialogs.h"
#include "shell/core/shell_state.h"

namespace {

constexpr int32_t kOk = 0x58000001;
constexpr int32_t kCancel = 0x58000002;

int32_t Ask(uint8_t* byte) {
    DialogueDataScope scope(byte, 0, 1);
    int32_t result = 0x7777;
    return MfcDialogueForName("EDIT_SETCOL", &result) == 1 ? result : 0x7777;
}

}  // namespace

TEST(SelectColour, OkWritesThePickAndCancelKeepsTheByte) {
    gEditorDialogWnd = 0;
    HeadlessDialogs().ClearRuns();
    struct Case {
        std::vector<T_DIALOGACTION> script;
        int32_t result;
        uint8_t byte;
    };
    for (const Case& c : {Case{{DialogPickColour(IDC_SELCOL_GRID, 41), DialogPress(IDOK)}, kOk, 41},
                          Case{{DialogPickColour(IDC_SELCOL_GRID, 41), DialogPress(IDCANCEL)}, kCancel, 200},
                          Case{{DialogEscape()}, kCancel, 200},
                          Case{{DialogPress(IDOK)}, kOk, 200}}) {  // the colour it opened on
        uint8_t byte = 200;
        HeadlessDialogs().Queue(c.script);
        EXPECT_EQ(Ask(&byte), c.result);
        EXPECT_EQ(byte, c.byte);
    }
    ASSERT_EQ(HeadlessDialogs().Runs().size(), 4u);
    EXPECT_EQ(HeadlessDialogs().Runs()[0].title, "Select Color");
    // An engine dialog window is open: nothing runs.
    gEditorDialogWnd = 1;
    uint8_t byte = 200;
    HeadlessDialogs().Queue({DialogPickColour(IDC_SELCOL_GRID, 41), DialogPress(IDOK)});
    EXPECT_NE(Ask(&byte), kOk);
    EXPECT_EQ(byte, 200);
    EXPECT_EQ(HeadlessDialogs().Runs().size(), 4u);
    gEditorDialogWnd = 0;
}
