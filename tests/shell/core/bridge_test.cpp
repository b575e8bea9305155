#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <string>

#include "engine/core/config.h"
#include "engine/core/device_library.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/dialogue/manager.h"
#include "engine/dialogue/pick_lists.h"
#include "engine/dialogue/resources.h"
#include "engine/shell_services.h"
#include "host/headless/headless_host.h"
#include "devices/builtin_devices.h"
#include "platform/clock.h"
#include "shell/core/dialogue_bridge.h"
#include "shell/core/shell_state.h"
#include "shell/core/view_step.h"
#include "tests/support/bridge_stand_ins.h"

namespace {

// ---- the tables as written down, in search order: the first 89 rows are the first table ----------

enum Kind { F, C, W, X, MP, MK, MO, MS, MOS, S, P, H };
const T_BRIDGEKIND kKinds[] = {
    T_BRIDGEKIND::Frame,       T_BRIDGEKIND::MediaDialog,  T_BRIDGEKIND::WorldDialog,
    T_BRIDGEKIND::ProportionalSheet, T_BRIDGEKIND::ModalPreset, T_BRIDGEKIND::ModalOk,
    T_BRIDGEKIND::ModalOwn,    T_BRIDGEKIND::ModalSpecial, T_BRIDGEKIND::ModalOwnSpecial,
    T_BRIDGEKIND::Sheet,       T_BRIDGEKIND::Polled,       T_BRIDGEKIND::HistoryMenu,
};
struct ExpectedRow {
    const char* name;
    Kind kind;
};
const ExpectedRow kRows[] = {
    {"MENU_W_MAIN", F}, {"MENU_S_MAIN", F}, {"MENU_N_MAIN", F},
    {"MENU_P_MAIN", F}, {"MENU_K_MAIN", F}, {"MENU_E_MAIN", F},
    {"MENU_L_MAIN", F}, {"MENU_W_TOOLS", F}, {"MENU_S_TOOLS", F},
    {"MENU_N_TOOLS", F}, {"MENU_P_TOOLS", F}, {"MENU_E_TOOLS", F},
    {"MENU_W_STATUS", F}, {"MENU_S_STATUS", F}, {"MENU_P_STATUS", F},
    {"MENU_N_STATUS", F}, {"MENU_L_STATUS", F}, {"MENU_E_STATUS", F},
    {"EDIT_W_OBJNAM", MS}, {"EDIT_PICKOBJ", MOS}, {"EDIT_SHAPELIST", MOS},
    {"EDIT_W_PICKFILT", MO}, {"EDIT_W_IPS", MOS}, {"EDIT_W_ISZ", MO},
    {"EDIT_W_INV", MO}, {"EDIT_W_INVF", MO}, {"EDIT_W_REMAP", C},
    {"EDIT_W_ROTBOX", P}, {"EDIT_W_COL", C}, {"EDIT_W_LIT", C},
    {"EDIT_W_DLC", C}, {"EDIT_W_DEF", C}, {"EDIT_W_ACL", C},
    {"EDIT_S_ACL", C}, {"EDIT_W_BUB", C}, {"EDIT_W_FOG", W},
    {"EDIT_SETCOL", C}, {"EDIT_C_FAC", C}, {"EDIT_P_BGCOL", C},
    {"EDIT_P_FGCOL", C}, {"EDIT_C_FACSHP", C}, {"EDIT_HORIZON", C},
    {"EDIT_SYSCOLS", C}, {"EDIT_SETCOL", C}, {"EDIT_PALFAST", C},
    {"EDIT_P_NAME", MS}, {"EDIT_PALETTE", C}, {"EDIT_S_FACORD", C},
    {"EDIT_N_NAME", C}, {"EDIT_W_MOVBOX", P}, {"EDIT_S_ANICON", C},
    {"EDIT_S_ANIM", C}, {"EDIT_S_ATTRIBS", C}, {"EDIT_S_CUBE", C},
    {"EDIT_S_EXTRUDE", C}, {"EDIT_S_GEOM", C}, {"EDIT_S_MESHPNT", C},
    {"EDIT_S_MESHSIZE", C}, {"EDIT_S_OPTS", C}, {"EDIT_S_REL", C},
    {"EDIT_S_SHNAM", MS}, {"EDIT_S_TXR", C}, {"EDIT_S_SYSCOL", C},
    {"VRML_Options", MO}, {"VRML_EXPORT", P}, {"EDIT_K_TABLE", C},
    {"EDIT_MARKFUNC", C}, {"EDIT_USERKPL", C}, {"EDIT_E_NAME", C},
    {"EDIT_E_HOTKEY", C}, {"EDIT_C_ICON", C}, {"EDIT_C_CONS", C},
    {"EDIT_C_TCON", C}, {"EDIT_C_SPR", C}, {"EDIT_C_USR", C},
    {"EDIT_C_TEX", C}, {"EDIT_C_NUM", C}, {"EDIT_C_BAR", C},
    {"EDIT_E_TDV", C}, {"EDIT_E_COLOUR", C}, {"EDIT_E_ITEM", C},
    {"EDIT_S_NORM", C}, {"EDIT_W_ADVD", W}, {"ALERT_TWTYPE", W},
    {"EDIT_W_PROPERTIES", W}, {"EDIT_W_APPLYTEXTURE", W}, {"EDIT_W_TEXCOORDS", W},
    {"EDIT_D_SBALL", X}, {"EDIT_PICKLIST", MOS}, {"EDIT_W_HELP", MOS},
    {"ALERT_HELP", MOS}, {"EDIT_COPYRGHT", S}, {"EDIT_W_SOR", MP},
    {"EDIT_W_ATT", MP}, {"EDIT_W_ROT", MP}, {"EDIT_W_ANG", MP},
    {"EDIT_W_DYN", S}, {"EDIT_W_CLN", MP}, {"EDIT_W_ANI", MP},
    {"EDIT_W_BEN", MP}, {"EDIT_W_SHO", MP}, {"EDIT_LIGHTOPTS", MS}, {"EDIT_FACDIR", P},
    {"EDIT_LIGHTOBJ", P}, {"EDIT_LIGHTSHAPE", P}, {"EDIT_W_LIG", MP},
    {"EDIT_W_AMBIENT", MP}, {"EDIT_W_TXR", MP}, {"EDIT_PICKSPR", MS},
    {"EDIT_W_SPX", MP}, {"EDIT_T_TEXT2", MP}, {"EDIT_T_CREP", MP},
    {"EDIT_W_SNX", MP}, {"EDIT_W_DIS", MP}, {"EDIT_W_MONI", MS},
    {"EDIT_MONITOR", MS}, {"EDIT_W_UPFLAGS", MK}, {"EDIT_VIEWPOINT", P},
    {"EDIT_VIEWPATH", P}, {"EDIT_VIEWFRAME", MK}, {"DEBUG_OPTS", MK},
    {"EDIT_W_GRID", MK}, {"DEBUG_KPL", P}, {"DEBUG_VARS", MK},
    {"EDIT_NEWSOUND", MK}, {"EDIT_N_SPTCH", MK}, {"EDIT_N_PPTCH", MK},
    {"EDIT_LOPASS", MK}, {"EDIT_HIPASS", MK}, {"EDIT_BANDPASS", MK},
    {"EDIT_P_SIZE2", MK}, {"EDIT_P_SCALE", MK}, {"EDIT_P_SIZE", MK},
    {"EDIT_P_HOTSP", MK}, {"EDIT_P_BRUSH", MK}, {"EDIT_P_SPRAYCAN", MK},
    {"MENU_HISTORY", H}, {"EDIT_W_DISTNC", P}, {"~EDIT_W_DISTNC", P},
    {"EDIT_W_LAYERS", MP}, {"CONV_MAIN", S}, {"DXF_PROGRESS", P},
    {"~DXF_PROGRESS", P}, {"DXF_SEL_BLOCKS", MK}, {"DXF_SEL_OBJS", MK},
    {"DXF_PROGRESS_2", P}, {"~DXF_PROGRESS_2", P}, {"FILE_APP_TYPE", W},
    {"EDIT_W_LINK", W}, {"EDIT_LIGHTOPTS2", MS}, {"EDIT_W_ASN", MS},
    {"EDIT_SINGLESHOT", MS}, {"KPL_PRINT", P}, {"~KPL_PRINT", P},
    {"KPL_ERROR", P}, {"~KPL_ERROR", P}, {"MENU_V_TIMES", P},
    {"~MENU_V_TIMES", P}, {"EDIT_RATES", MK}, {"~EDIT_C_FAC", C},
    {"~EDIT_C_FACSHP", C}, {"~EDIT_PALETTE", C}, {"~EDIT_PALFAST", C},
    {"~EDIT_FACDIR", P},
};

constexpr int32_t kOwnCode = 0x58000004;

// ---- stand-ins for dialog classes whose dialogs come with their editors -----------------------
// Buttons: OK, Cancel, 1500 (stores 0x58000004 and ends with 1500), 1600
// (ends with the pick-in-view code), 1700 (ends with 1700 without storing).
// Edit 1269 shows the name member; edits 2000..2003 the checks ("0" / "1").

std::function<void(BridgeDialog&)> gDuringRun;  // runs when a stand-in opens
int gMade = 0;                                   // stand-ins built so far
std::string gToldName;                           // the name the last one was built for

class StandIn : public BridgeDialog {
public:
    explicit StandIn(bool okSetsResult) : okSetsResult_(okSetsResult) {}
    void OnInit(DialogControls& c) override {
        c.SetText(1269, nameText);
        for (int i = 0; i < 4; ++i) c.SetText(2000 + i, checks[i] ? "1" : "0");
        if (gDuringRun) gDuringRun(*this);
    }
    bool OnCommand(DialogControls& c, int32_t id, int32_t* end) override {
        switch (id) {
            case IDOK:
                nameText = c.Text(1269);
                for (int i = 0; i < 4; ++i) checks[i] = c.Text(2000 + i) == "1";
                if (okSetsResult_) gDialogueResult = int32_t(RESULT_OK);
                break;
            case 1500: gDialogueResult = kOwnCode; break;
            case 1600: id = int32_t(kPickInView); break;
            case IDCANCEL:
            case 1700: break;
            default: return false;
        }
        *end = id;
        return true;
    }

private:
    bool okSetsResult_;
};

std::unique_ptr<BridgeDialog> MakeQuiet(const char* name) {
    ++gMade;
    gToldName = name;
    return std::make_unique<StandIn>(false);
}
std::unique_ptr<BridgeDialog> MakeSetting(const char* name) {
    ++gMade;
    gToldName = name;
    return std::make_unique<StandIn>(true);
}

const T_DLGTEMPLATE& StandInTemplate(int32_t number) {
    static std::deque<T_DLGTEMPLATE> templates;
    templates.push_back({number, "Stand-in", 200, 80, 8, "Sans Serif",
                         {{T_CONTROLKIND::Edit, 1269, "", 4, 4, 150, 12},
                          {T_CONTROLKIND::Edit, 2000, "", 4, 20, 20, 12},
                          {T_CONTROLKIND::Edit, 2001, "", 30, 20, 20, 12},
                          {T_CONTROLKIND::Edit, 2002, "", 56, 20, 20, 12},
                          {T_CONTROLKIND::Edit, 2003, "", 82, 20, 20, 12},
                          {T_CONTROLKIND::DefPushButton, IDOK, "OK", 4, 60, 40, 12},
                          {T_CONTROLKIND::PushButton, IDCANCEL, "Cancel", 48, 60, 40, 12},
                          {T_CONTROLKIND::PushButton, 1500, "Own", 92, 60, 30, 12},
                          {T_CONTROLKIND::PushButton, 1600, "Pick", 126, 60, 30, 12},
                          {T_CONTROLKIND::PushButton, 1700, "Again", 160, 60, 30, 12}}});
    return templates.back();
}

T_BRIDGEDIALOG StandInFor(const char* className, int32_t number, bool okSetsResult) {
    return {className, &StandInTemplate(number), okSetsResult ? MakeSetting : MakeQuiet, nullptr};
}

ScriptedDialogRunner& Dialogs() { return HeadlessDialogs(); }

// Asks for a dialogue: the bridge's answer and the result it handed out (0x7777 when none).
struct Answer {
    int32_t served;
    int32_t result;
};
Answer Ask(const char* name) {
    int32_t result = 0x7777;
    int32_t served = MfcDialogueForName(name, &result);
    return {served, result};
}

class Bridge : public ::testing::Test {
protected:
    void SetUp() override {
        gDialogueResult = 0;
        gEditorDialogWnd = 0;
        gEditorDialogName[0] = 0;
        gDuringRun = nullptr;
        gMade = 0;
        Dialogs().ClearRuns();
    }
    // The stand-in takes the class's place until the test ends.
    void RegisterStandIn(const char* className, int32_t number, bool okSetsResult) {
        standIns_.Register(StandInFor(className, number, okSetsResult));
    }
    BridgeStandIns standIns_;
};

}  // namespace

// Every row in its place with its kind; the first match wins, so the second
// EDIT_SETCOL is never reached; names match case and all; other names fall
// through to in-world drawing with the result word untouched.
TEST_F(Bridge, TablesFindEveryNameInOrder) {
    ASSERT_EQ(std::size(kRows), size_t(kDialogueHandlerRows + kDialogueHandlerRows2));
    for (size_t i = 0; i < std::size(kRows); ++i) {
        const bool first = i < size_t(kDialogueHandlerRows);
        const T_BRIDGEROW& row = first ? gDialogueHandlerTable[i] : gDialogueHandlerTable2[i - kDialogueHandlerRows];
        SCOPED_TRACE(kRows[i].name);
        EXPECT_STREQ(row.name, kRows[i].name);
        EXPECT_EQ(row.kind, kKinds[kRows[i].kind]);
        const T_BRIDGEROW* found = FindBridgeRow(kRows[i].name);
        if (std::strcmp(kRows[i].name, "EDIT_SETCOL") == 0)
            EXPECT_EQ(found, &gDialogueHandlerTable[36]);
        else
            EXPECT_EQ(found, &row);
        std::string lower = kRows[i].name;
        for (char& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_EQ(FindBridgeRow(lower.c_str()), nullptr);
    }
    EXPECT_STREQ(gDialogueHandlerTable[43].name, "EDIT_SETCOL");

    gDialogueResult = 0x4D02000B;
    for (const char* name : {"EDIT_UNKNOWN", "EDIT_W_OBJNAM ", "~EDIT_W_OBJNAM", "~MENU_W_MAIN", "Edit_W_Objnam"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(FindBridgeRow(name), nullptr);
        const Answer a = Ask(name);
        EXPECT_EQ(a.served, 0);
        EXPECT_EQ(a.result, 0x7777);
        EXPECT_EQ(gDialogueResult, 0x4D02000B);
    }
}

// Rows whose dialog is not there (nothing registered, no frame in this host)
// answer as unknown names (the frame and history-menu rows need the main frame);
// so do the sheets.
TEST_F(Bridge, RowsWithoutTheirDialogAreNotServed) {
    for (const char* name : {"MENU_W_MAIN", "MENU_HISTORY", "EDIT_D_SBALL"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Ask(name).served, 0);
    }
    // A dialog class registered without a launcher of its own does not serve its own-launcher row.
    RegisterStandIn("CEditCRemapDlg", 291, false);
    EXPECT_EQ(Ask("EDIT_W_REMAP").served, 0);
    EXPECT_TRUE(Dialogs().Runs().empty());
}

// The null-name poll hands a pending result out once; with a tool window
// open it runs the saved name's launcher, and an empty saved name matches nothing.
TEST_F(Bridge, NullNamePoll) {
    EXPECT_EQ(Ask(nullptr).served, 0);
    gDialogueResult = 0x4D02000B;
    const Answer a = Ask(nullptr);
    EXPECT_EQ(a.served, 1);
    EXPECT_EQ(a.result, 0x4D02000B);
    EXPECT_EQ(gDialogueResult, 0);
    EXPECT_EQ(Ask("").served, 0);

    gDialogueResult = 0x4D02000B;
    gEditorDialogWnd = 9;  // a tool window whose name a later request cleared
    EXPECT_EQ(Ask(nullptr).served, 0);
    EXPECT_EQ(gDialogueResult, 0x4D02000B);
}

// The modal forms: preset Cancel, run, and OK from the dialog (ModalPreset)
// or from the launcher (ModalOk); ModalOwn leaves the result to the dialog.
TEST_F(Bridge, ModalLaunchersPresetRunAndStoreTheResult) {
    RegisterStandIn("CEditWSorDlg", 235, true);        // EDIT_W_SOR, preset
    RegisterStandIn("CEditWGridDlg", 219, false);      // EDIT_W_GRID, IDOK sets OK
    RegisterStandIn("CEditWPickFiltDlg", 230, false);  // EDIT_W_PICKFILT, own
    struct Case {
        const char* name;
        T_DIALOGACTION action;
        int32_t result;
    } cases[] = {
        {"EDIT_W_SOR", DialogPress(IDOK), int32_t(RESULT_OK)},
        {"EDIT_W_SOR", DialogEscape(), int32_t(RESULT_CANCEL)},
        {"EDIT_W_SOR", DialogPress(1500), kOwnCode},
        {"EDIT_W_GRID", DialogPress(IDOK), int32_t(RESULT_OK)},
        {"EDIT_W_GRID", DialogPress(IDCANCEL), int32_t(RESULT_CANCEL)},
        {"EDIT_W_GRID", DialogPress(1700), int32_t(RESULT_CANCEL)},
        {"EDIT_W_PICKFILT", DialogPress(1500), kOwnCode},
        {"EDIT_W_PICKFILT", DialogPress(IDOK), 0},  // the stand-in stores nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.action.id));
        Dialogs().Queue({c.action});
        const Answer a = Ask(c.name);
        EXPECT_EQ(a.served, 1);
        EXPECT_EQ(a.result, c.result);
        EXPECT_EQ(gDialogueResult, 0);
        EXPECT_EQ(gToldName, c.name);
    }
    ASSERT_EQ(Dialogs().Runs().size(), std::size(cases));
    EXPECT_EQ(Dialogs().Runs()[3].templateNumber, 219);
    // Without a runner the dialog cannot be shown: the preset stands.
    SetDialogRunner(nullptr);
    EXPECT_EQ(Ask("EDIT_W_SOR").result, int32_t(RESULT_CANCEL));
    EXPECT_EQ(Ask("EDIT_W_PICKFILT").result, 0);
    SetDialogRunner(&Dialogs());
}

// Input is flushed before the search when no tool window is open (not for
// the run-time viewer showing its timings), and after a launcher that leaves
// no tool window open (the second table keeping the viewer's exception).
TEST_F(Bridge, InputFlushRules) {
    ASSERT_EQ(StartEngine(), 1);
    ASSERT_TRUE(gKeyboardState && gKeyboardState->keyStates);
    uint8_t* keys = gKeyboardState->keyStates;
    RegisterStandIn("CEditWPickFiltDlg", 230, false);  // first table
    RegisterStandIn("CEditWGridDlg", 219, false);      // second table
    struct Case {
        const char* name;
        bool viewerTimings;
        uintptr_t toolWindow;
        bool closesToolWindow;
        int during;     // key 30 as the dialog opens (-1: no dialog runs)
        uint8_t after;  // key 30 after the request; a key went down while the dialog ran
    } cases[] = {
        {"EDIT_UNKNOWN", false, 0, false, -1, 4},
        {"EDIT_UNKNOWN", true, 0, false, -1, 1},
        {"EDIT_W_PICKFILT", false, 0, false, 4, 4},
        {"EDIT_W_PICKFILT", true, 0, false, 1, 4},
        {"EDIT_W_GRID", false, 0, false, 4, 4},
        {"EDIT_W_GRID", true, 0, false, 1, 1},
        {"EDIT_W_GRID", false, 5, false, 1, 1},  // a tool window stays open: no flush at all
        {"EDIT_W_GRID", false, 5, true, 1, 4},   // the launcher closed it: flushed afterwards
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.viewerTimings ? " viewer" : "") + (c.toolWindow ? " window" : ""));
        gEditorKind = c.viewerTimings ? EDITOR_BEHOLDER : EDITOR_WORLD;
        gWorldConfigFlags = c.viewerTimings ? kConfigFlagShowTimings : 0;
        gEditorDialogWnd = c.toolWindow;
        int during = -1;
        gDuringRun = [&](BridgeDialog&) {
            during = keys[30];
            keys[30] = 1;
            if (c.closesToolWindow) gEditorDialogWnd = 0;
        };
        keys[30] = 1;
        Ask(c.name);
        EXPECT_EQ(during, c.during);
        EXPECT_EQ(keys[30], c.after);
        EXPECT_EQ(gEditorDialogName[0], 0);  // no request here opened a tool window
    }
    gDuringRun = nullptr;
    gEditorDialogWnd = 0;
    RunExitRoutines();
}

// The object name: a changed name is written into the 32-byte field at
// offset 6 (no terminator when it fills the field); an unchanged one, or a
// Cancel, leaves the field and answers Cancel.
TEST_F(Bridge, ObjectNameWritesOnlyAChangedName) {
    RegisterStandIn("CEditWObjNameDlg", 229, false);
    const std::string full32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
    struct Case {
        std::string old, typed;
        bool ok;
        int32_t result;
        std::string field;  // the 32 bytes afterwards, zeros included
    } cases[] = {
        {"Lamp", "Desk", true, int32_t(RESULT_OK), std::string("Desk") + std::string(28, '\0')},
        {"Lamp", "Lamp", true, int32_t(RESULT_CANCEL), std::string("Lamp") + std::string(28, '\0')},
        {"Lamp", "Desk", false, int32_t(RESULT_CANCEL), std::string("Lamp") + std::string(28, '\0')},
        {"Lamp", full32, true, int32_t(RESULT_OK), full32},
        {full32, full32, true, int32_t(RESULT_CANCEL), full32},
        {full32, "", true, int32_t(RESULT_OK), std::string(32, '\0')},
        {"Lamp", full32 + "6789", true, int32_t(RESULT_OK), full32},  // cut to 32
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.old + " -> " + c.typed);
        uint8_t block[48];
        std::memset(block, 0xEE, sizeof block);
        std::memset(block + OBJNAME_FIELD, 0, kObjectNameSize);
        std::memcpy(block + OBJNAME_FIELD, c.old.data(), c.old.size());
        gDialogueData = block;
        Dialogs().Queue({DialogSetText(1269, c.typed), c.ok ? DialogPress(IDOK) : DialogEscape()});
        const Answer a = Ask("EDIT_W_OBJNAM");
        EXPECT_EQ(a.served, 1);
        EXPECT_EQ(a.result, c.result);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(block + OBJNAME_FIELD), kObjectNameSize), c.field);
        EXPECT_EQ(block[OBJNAME_FIELD - 1], 0xEE);
        EXPECT_EQ(block[OBJNAME_FIELD + kObjectNameSize], 0xEE);
        // The dialog opened with the old name.
        const T_SCRIPTEDRUN& run = Dialogs().Runs().back();
        EXPECT_EQ(run.templateNumber, 229);
    }
    gDialogueData = nullptr;
}

// Picking: EDIT_PICKOBJ asks for the single list; "pick in the view" makes
// the view the open tool window, whose name the poll then runs again; the
// pick lists choose by byte 8; EDIT_PICKSPR presets Cancel.
TEST_F(Bridge, PickListsAndPickInTheView) {
    RegisterStandIn("CEditWPickObjDlg", 186, false);
    RegisterStandIn("CEditWPickMultiDlg", 377, false);
    gViewWnd = 0x5151;
    uint8_t block[16] = {};
    gDialogueData = block;

    Dialogs().Queue({DialogPress(1600)});
    EXPECT_EQ(Ask("EDIT_PICKOBJ").served, 1);
    EXPECT_EQ(block[PICKLIST_SINGLE], 1);
    EXPECT_EQ(gEditorDialogWnd, uintptr_t(0x5151));
    EXPECT_STREQ(gEditorDialogName, "EDIT_PICKOBJ");
    // The poll runs the saved name's launcher; a named request meanwhile records nothing.
    Dialogs().Queue({DialogPress(1500)});
    Answer a = Ask(nullptr);
    EXPECT_EQ(a.served, 1);
    EXPECT_EQ(a.result, kOwnCode);
    EXPECT_STREQ(gEditorDialogName, "EDIT_PICKOBJ");
    EXPECT_EQ(Ask("EDIT_UNKNOWN").served, 0);
    EXPECT_STREQ(gEditorDialogName, "");
    EXPECT_EQ(Ask(nullptr).served, 0);
    gEditorDialogWnd = 0;

    struct Case {
        const char* name;
        uint8_t byte8;
        int32_t templateNumber;
        int32_t result;  // with Escape, which the stand-ins store nothing for
    } cases[] = {
        {"EDIT_PICKLIST", 1, 186, 0},  {"EDIT_PICKLIST", 0, 377, 0},  {"EDIT_SHAPELIST", 3, 186, 0},
        {"EDIT_SHAPELIST", 2, 377, 0}, {"EDIT_PICKSPR", 1, 186, int32_t(RESULT_CANCEL)},
        {"EDIT_PICKSPR", 0, 377, int32_t(RESULT_CANCEL)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.byte8));
        block[PICKLIST_SINGLE] = c.byte8;
        Dialogs().Queue({DialogEscape()});
        a = Ask(c.name);
        EXPECT_EQ(a.result, c.result);
        EXPECT_EQ(block[PICKLIST_SINGLE], c.byte8);
        EXPECT_EQ(Dialogs().Runs().back().templateNumber, c.templateNumber);
    }
    // The single list's pick in the view works from the shared launcher too.
    block[PICKLIST_SINGLE] = 1;
    Dialogs().Queue({DialogPress(1600)});
    Ask("EDIT_PICKLIST");
    EXPECT_EQ(gEditorDialogWnd, uintptr_t(0x5151));
    EXPECT_STREQ(gEditorDialogName, "EDIT_PICKLIST");
    gEditorDialogWnd = 0;
    gDialogueData = nullptr;
}

// ALERT_HELP shows a copy of the text with room for twice its length plus
// one byte, freed afterwards; EDIT_W_HELP edits the data block itself.
TEST_F(Bridge, WorldInformationOnACopyForAlerts) {
    RegisterStandIn("CEditWInfoDlg", 246, true);
    char text[] = "Made by hand";  // 12 characters
    gDialogueData = text;
    void* seen = nullptr;
    std::string seenText;
    int32_t seenReach = 0;
    gDuringRun = [&](BridgeDialog&) {
        seen = gDialogueData;
        seenText = static_cast<const char*>(gDialogueData);
        seenReach = gDialogueDataReachOf == gDialogueData ? gDialogueDataAfter : -1;
        std::memcpy(gDialogueData, "Overwritten, at length", 23);  // within 25 bytes
    };
    Dialogs().Queue({DialogPress(IDOK)});
    Answer a = Ask("ALERT_HELP");
    EXPECT_EQ(a.result, int32_t(RESULT_OK));
    EXPECT_EQ(gToldName, "ALERT_HELP");
    EXPECT_NE(seen, static_cast<void*>(text));
    EXPECT_EQ(seenText, "Made by hand");
    EXPECT_EQ(seenReach, 25);
    EXPECT_STREQ(text, "Made by hand");
    EXPECT_EQ(gDialogueData, static_cast<void*>(text));

    char edited[32] = "Old";
    gDialogueData = edited;
    gDuringRun = [&](BridgeDialog&) { seen = gDialogueData; };
    Dialogs().Queue({DialogEscape()});
    a = Ask("EDIT_W_HELP");
    EXPECT_EQ(seen, static_cast<void*>(edited));
    EXPECT_EQ(gToldName, "EDIT_W_HELP");
    EXPECT_EQ(a.result, 0);  // no preset: Cancel leaves what the dialog left
    gDuringRun = nullptr;
    gDialogueData = nullptr;
}

// The display options reopen after each of their own buttons; Cancel puts
// the environment record back as it was before the first opening.
TEST_F(Bridge, DisplayOptionsReopenAndCancelRestoresTheEnvironment) {
    RegisterStandIn("CEditWDispOptsDlg", 210, false);
    uint8_t environment[kEnvironmentSize];
    for (int i = 0; i < kEnvironmentSize; ++i) environment[i] = uint8_t(i);
    uint8_t* keptEnvironment = gEnvironment;
    gEnvironment = environment;
    int runs = 0;
    gDuringRun = [&](BridgeDialog&) {
        ++runs;
        gEnvironment[0] = uint8_t(100 + runs);
        gEnvironment[97] = 0xFF;
    };
    Dialogs().Queue({DialogPress(1700)});
    Dialogs().Queue({DialogPress(1700)});
    Dialogs().Queue({DialogEscape()});
    Answer a = Ask("EDIT_W_MONI");
    EXPECT_EQ(runs, 3);
    EXPECT_EQ(gMade, 1);  // one dialog object for all openings
    EXPECT_EQ(a.result, int32_t(RESULT_CANCEL));
    for (int i = 0; i < kEnvironmentSize; ++i) ASSERT_EQ(environment[i], uint8_t(i));

    runs = 0;
    Dialogs().Queue({DialogPress(1700)});
    Dialogs().Queue({DialogPress(IDOK)});
    a = Ask("EDIT_MONITOR");
    EXPECT_EQ(gToldName, "EDIT_MONITOR");
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(a.result, int32_t(RESULT_OK));
    EXPECT_EQ(environment[0], 102);
    EXPECT_EQ(environment[97], 0xFF);
    gEnvironment = keptEnvironment;
    gDuringRun = nullptr;
}

// The initial-position dialog is built once and shown again on every request.
// The object lives until the program ends: when an earlier test of this
// process built it already (of the program's own class), both requests run
// that one and the stand-in is never built.
TEST_F(Bridge, InitialPositionDialogIsKept) {
    RegisterStandIn("CEditWInitPosDlg", 221, true);
    BridgeDialog* first = nullptr;
    BridgeDialog* second = nullptr;
    gDuringRun = [&](BridgeDialog& d) { (first ? second : first) = &d; };
    EXPECT_EQ(Ask("EDIT_W_IPS").result, int32_t(RESULT_OK));
    const int made = gMade;
    EXPECT_LE(made, 1);
    Dialogs().Queue({DialogEscape()});
    EXPECT_EQ(Ask("EDIT_W_IPS").result, 0);
    EXPECT_EQ(gMade, made) << "the second request builds no dialog";
    EXPECT_EQ(first, second);
    if (made == 1) EXPECT_NE(second, nullptr);
    ASSERT_EQ(Dialogs().Runs().size(), 2u);
    EXPECT_EQ(Dialogs().Runs()[0].title, Dialogs().Runs()[1].title);
    gDuringRun = nullptr;
}

// The check dialogs: the colour-attribute bits of byte 0 (rebuilt on OK),
// the single-shot preference's bits 0-2 (other bits kept) and the
// autosound purge check kept for the run.
TEST_F(Bridge, CheckDialogsReadAndWriteTheirBits) {
    RegisterStandIn("CEditWAddColourDlg", 203, false);
    RegisterStandIn("CEditWAddColour2Dlg", 495, false);
    RegisterStandIn("CEditSingleShotDlg", 582, false);
    RegisterStandIn("CEditAutosoundDlg", 533, true);
    uint8_t block[4] = {};
    gDialogueData = block;
    struct Case {
        const char* name;
        uint8_t byte0;
        std::string shown;  // the four checks as the dialog opened
        std::string typed;  // the four checks on OK; empty: Cancel
        uint8_t byte0After;
        int32_t result;
    } cases[] = {
        {"EDIT_LIGHTOPTS", 0xF6, "0100", "1000", 0x01, int32_t(RESULT_OK)},
        {"EDIT_LIGHTOPTS", 0xF6, "0100", "1111", 0x03, int32_t(RESULT_OK)},  // only two bits
        {"EDIT_LIGHTOPTS", 0xF6, "0100", "", 0xF6, int32_t(RESULT_CANCEL)},
        {"EDIT_LIGHTOPTS2", 0xF5, "1010", "0111", 0x0E, int32_t(RESULT_OK)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.typed);
        block[0] = c.byte0;
        std::vector<T_DIALOGACTION> script;
        for (int i = 0; i < 4 && !c.typed.empty(); ++i) script.push_back(DialogSetText(2000 + i, c.typed.substr(i, 1)));
        script.push_back(c.typed.empty() ? DialogEscape() : DialogPress(IDOK));
        gDuringRun = [&](BridgeDialog& d) {
            std::string shown;
            for (int v : d.checks) shown += v ? '1' : '0';
            EXPECT_EQ(shown, c.shown);
        };
        Dialogs().Queue(script);
        EXPECT_EQ(Ask(c.name).result, c.result);
        EXPECT_EQ(block[0], c.byte0After);
    }
    gDuringRun = nullptr;

    gKplSingleShot = 0x2D;  // bits 0, 2, 3, 5
    // The result stays Cancel: the changed preference is the effect.
    Dialogs().Queue({DialogSetText(2000, "0"), DialogSetText(2001, "1"), DialogSetText(2002, "0"), DialogPress(IDOK)});
    EXPECT_EQ(Ask("EDIT_SINGLESHOT").result, int32_t(RESULT_CANCEL));
    EXPECT_EQ(gKplSingleShot, 0x2A);
    Dialogs().Queue({DialogSetText(2000, "1"), DialogEscape()});
    EXPECT_EQ(Ask("EDIT_SINGLESHOT").result, int32_t(RESULT_CANCEL));
    EXPECT_EQ(gKplSingleShot, 0x2A);

    EXPECT_EQ(gAutosoundPurgeUnused, 1);
    int32_t shown = -1;
    gDuringRun = [&](BridgeDialog& d) {
        shown = d.purgeUnused;
        d.purgeUnused = 0;
    };
    Dialogs().Queue({DialogEscape()});
    EXPECT_EQ(Ask("EDIT_W_ASN").result, int32_t(RESULT_CANCEL));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(gAutosoundPurgeUnused, 1);
    Dialogs().Queue({DialogPress(IDOK)});
    EXPECT_EQ(Ask("EDIT_W_ASN").result, int32_t(RESULT_OK));
    EXPECT_EQ(gAutosoundPurgeUnused, 0);
    gDuringRun = nullptr;
    gDialogueData = nullptr;
}

// Closing an in-world dialogue by name asks the bridge first, as a named request.
TEST_F(Bridge, CloseByNameAsksTheBridge) {
    ResetDialogueManager();
    std::strcpy(gEditorDialogName, "EDIT_W_DISTNC");
    EXPECT_EQ(CloseDialogueByName("EDIT_W_DISTNC"), 0);
    EXPECT_STREQ(gEditorDialogName, "");
}

// The wait of the held buttons: at least one pump, then until the time has
// passed, across the clock's wrap.
TEST_F(Bridge, DelayWithMessagesPumpsUntilTheTimeHasPassed) {
    static uint32_t now;
    static int pumps;
    SetMonotonicMsSource([] { return now; });
    SetTimingClock([] {  // the timing device looks at its clock once per pump: each pump takes 10 ms
        ++pumps;
        return now += 10;
    });
    struct Case {
        uint32_t start, wait;
        int pumps;
    } cases[] = {{1000, 0, 1}, {1000, 10, 1}, {1000, 25, 3}, {0xFFFFFFF0u, 35, 4}};
    for (const Case& c : cases) {
        now = c.start;
        pumps = 0;
        DelayWithMessages(c.wait);
        EXPECT_EQ(pumps, c.pumps) << c.start << " + " << c.wait;
    }
    SetTimingClock(nullptr);
    SetMonotonicMsSource(nullptr);
}
