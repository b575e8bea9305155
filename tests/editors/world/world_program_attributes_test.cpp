// Programs and texts edited through the attribute editor as a user does it:
// the command, the question whether to make the record, the text window
// played by the scripted runner. A program with an error keeps the window
// open with the error and the caret at it; the corrected one is stored with
// its two name records (the object's name group made first when it has
// none), runs in the viewer, comes back as text, and undo takes it all back.
// Texts get their even length; the Link command writes the keyed lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editors/world/world_attributes.h"
#include "editors/world/world_commands.h"
#include "editors/world/world_create.h"
#include "editors/world/world_editor.h"
#include "editors/world/world_file_commands.h"
#include "editors/world/world_program_attributes.h"
#include "editors/world/world_tree.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/undo.h"
#include "engine/core/world_reset.h"
#include "engine/kpl/kpl_compiler.h"
#include "engine/kpl/kpl_scheduler.h"
#include "engine/run/beholder.h"
#include "engine/shape/name_table.h"
#include "engine/start/engine_start.h"
#include "engine/world_editor_services.h"
#include "host/headless/frame_runner.h"
#include "host/headless/headless_host.h"
#include "shell/core/link_dialog.h"
#include "shell/core/text_window.h"
#include "tests/support/test_support.h"
#include "tests/support/world_builder.h"

using namespace worldtest;

namespace {

using Block = std::vector<uint8_t>;
constexpr int32_t kWorldRoom = 65536;
constexpr uint32_t Cmd(int type) { return kAttributeCommandBase + uint32_t(type); }

struct ProgramAttributes : ::testing::Test {
    void SetUp() override {
        ASSERT_EQ(InitEngine(nullptr), 0);
        gTimingDeviceStatus->milliseconds = 1000;
        gDebounceCommand = 0;
        // Root 0 holds 1 at x 1000 and 2.
        LoadWorldWithRoom(Obj{0, {}, {20000, 20000, 20000}, -1, {},
                      {Obj{1, {1000, 0, 1000}, {4000, 4000, 4000}, 0}, Obj{2, {8000, 0, 8000}, {2000, 2000, 2000}, 0}}}, kWorldRoom);
        ASSERT_EQ(EnterWorldEditor(), 0);
        // An empty record list: no object has a name group yet.
        ASSERT_TRUE(MakeRecordList(false));
        ResetUndoJournal();
        HeadlessClearAlerts();
        HeadlessDialogs().ClearRuns();
    }
    void TearDown() override {
        ExitWorldEditor();
        RunExitRoutines();
    }
    // The world's objects and records (the chunk header's copy of the record
    // list's offset is not kept by the undo of record-list changes; the
    // list's own position is).
    static Block World() {
        Block b(gWorldBlock + kChunkHeaderSize, gWorldBlock + gWorldBlockUsed);
        const int32_t list = gWorldRecordList ? int32_t(gWorldRecordList - gWorldBlock) : 0;
        b.insert(b.begin(), reinterpret_cast<const uint8_t*>(&list), reinterpret_cast<const uint8_t*>(&list) + 4);
        return b;
    }
    static std::string FirstDifference(const Block& a, const Block& b) {
        for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
            if (a[i] != b[i]) return "at " + std::to_string(i) + " of " + std::to_string(a.size()) + "/" + std::to_string(b.size());
        return "sizes " + std::to_string(a.size()) + "/" + std::to_string(b.size());
    }
    static void Run(uint32_t code, std::vector<std::vector<T_DIALOGACTION>> scripts) {
        for (auto& s : scripts) HeadlessDialogs().Queue(std::move(s));
        gTimingDeviceStatus->milliseconds += 1000;  // past the debounce
        DispatchWorldCommand(code);
    }
    static Block RecordOf(int object, int type) {
        const uint8_t* r = GetObjectAttr(uint32_t(object), type);
        return r ? Block(r, r + LoadU16(r, ATTRHEAD_LENGTH)) : Block{};
    }
    static Block NameRecord(int object, uint16_t kind) {
        const uint8_t* r = gWorldRecordList ? FindObjectRecord(uint32_t(object), kind) : nullptr;
        return r ? Block(r, r + LoadU16(r, T_NAMERECORD::kLength)) : Block{};
    }
    // The runs of the text window, in order.
    static std::vector<T_SCRIPTEDRUN> TextWindowRuns() {
        std::vector<T_SCRIPTEDRUN> out;
        for (const T_SCRIPTEDRUN& r : HeadlessDialogs().Runs())
            if (r.templateNumber == IDD_EDIT_TEXT) out.push_back(r);
        return out;
    }
    static const T_SCRIPTEDCONTROL& Control(const T_SCRIPTEDRUN& run, int32_t id) {
        for (const T_SCRIPTEDCONTROL& c : run.controls)
            if (c.id == id) return c;
        static T_SCRIPTEDCONTROL none{};
        return none;
    }
};

struct Compiled {
    Block code, names, symbols;
};
// The compiler's own output for a text, as the independent expectation.
Compiled Compile(const std::string& text) {
    Compiled c;
    c.code.assign(4096, 0), c.names.assign(1024, 0), c.symbols.assign(4096, 0);
    const int32_t n = CompileKpl(text.data(), int32_t(text.size()), c.code.data(), 4096, c.symbols.data(), 4096,
                                 c.names.data(), 1024);
    EXPECT_GT(n, 0) << text;
    c.code.resize(size_t(n > 0 ? n : 0));
    c.names.resize(LoadU16(c.names.data(), 2));
    c.symbols.resize(LoadU16(c.symbols.data(), 2));
    return c;
}

}  // namespace

TEST_F(ProgramAttributes, ProgramWithAnErrorThenCorrectedIsStoredRunsComesBackAndUndoes) {
    SetCurrentObject(1);
    const Block original = World();
    // Line 3 names a variable never declared: "dy" starts at 9 + 10 + 26 = 45,
    // line 3, column 27.
    const std::string wrong = "long dx;\ndx = 250;\ncounter(1) = counter(1) + dy;\n";
    const std::string right = "/* count up */\nlong dx;\ndx = 250;\ncounter(1) = counter(1) + dx;\n";
    HeadlessDialogs().Queue({DialogPress(IDOK)});  // make the record
    Run(Cmd(ATTR_PROGRAM), {{DialogSetText(IDC_EDIT_TEXT_TEXT, wrong), DialogPress(IDOK)},
                            {DialogPress(IDOK)},  // as it came back: still wrong
                            {DialogSetText(IDC_EDIT_TEXT_TEXT, right), DialogPress(IDOK)}});
    std::vector<T_SCRIPTEDRUN> runs = TextWindowRuns();
    ASSERT_EQ(runs.size(), 3u);
    // The new, empty program shows as an empty text under the program's title.
    EXPECT_EQ(runs[0].title, "Edit Program");
    // The second and third runs show the error; the caret is at "dy".
    for (int i : {1, 2}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Control(runs[size_t(i)], IDC_EDIT_TEXT_STATUS).text.substr(0, 9), "Error 19:");
    }
    EXPECT_NE(Control(runs[1], IDC_EDIT_TEXT_STATUS).text.find("(line 3, column 27)"), std::string::npos)
        << Control(runs[1], IDC_EDIT_TEXT_STATUS).text;
    EXPECT_EQ(Control(runs[1], IDC_EDIT_TEXT_TEXT).caret, 45);

    // The record holds the compiled code; the name records follow the new name group of object 1.
    const Compiled c = Compile(TextForRecord(right));
    ASSERT_FALSE(c.code.empty());
    EXPECT_EQ(RecordOf(1, ATTR_PROGRAM), Attr(ATTR_PROGRAM, c.code));
    ASSERT_GT(c.names.size(), size_t(kEmptyNameRecord));
    ASSERT_GT(c.symbols.size(), size_t(kEmptyNameRecord));
    EXPECT_EQ(NameRecord(1, OBJREC_PROGRAM_NAMES), c.names);
    EXPECT_EQ(NameRecord(1, OBJREC_PROGRAM_SYMBOLS), c.symbols);
    const Block name = NameRecord(1, NAME_KIND_OBJECT);
    ASSERT_EQ(name.size(), 38u);
    EXPECT_STREQ(reinterpret_cast<const char*>(name.data() + 6), "Object[1]");
    // Each goes in right after the name record, the second name record first:
    // the name record, the variable names, the second name record, the group's end.
    const uint8_t* n = FindObjectRecord(1, NAME_KIND_OBJECT);
    EXPECT_EQ(n + 38, FindObjectRecord(1, OBJREC_PROGRAM_NAMES));
    EXPECT_EQ(n + 38 + c.names.size(), FindObjectRecord(1, OBJREC_PROGRAM_SYMBOLS));
    EXPECT_EQ(LoadU16(n, 38 + c.symbols.size() + c.names.size()), 0xFFFF);
    const Block stored = World();

    // Reopened: the text shown compiles to the same code; Cancel changes nothing.
    HeadlessDialogs().ClearRuns();
    Run(Cmd(ATTR_PROGRAM), {{DialogEscape()}});
    runs = TextWindowRuns();
    ASSERT_EQ(runs.size(), 1u);
    const std::string shown = Control(runs[0], IDC_EDIT_TEXT_TEXT).text;
    EXPECT_NE(shown.find("count up"), std::string::npos) << shown;
    EXPECT_EQ(Compile(TextForRecord(shown)).code, c.code);
    EXPECT_EQ(World(), stored);

    // The viewer: counter 1 goes up by 250 each frame.
    ExitWorldEditor();
    ASSERT_EQ(EnterBeholder(gMainViewNumber), 1);
    const int32_t c0 = LoadI32(gCounters, 4);
    ASSERT_EQ(HeadlessRunFrames(2).frames, 2);
    EXPECT_EQ(LoadI32(gCounters, 4), c0 + 500) << gKplErrorReport;
    LeaveBeholder();
    ASSERT_EQ(EnterWorldEditor(), 0);
}

TEST_F(ProgramAttributes, UndoAndDeleteTakeTheNameRecordsWithTheProgram) {
    SetCurrentObject(1);
    const Block original = World();
    HeadlessDialogs().Queue({DialogPress(IDOK)});
    Run(Cmd(ATTR_PROGRAM), {{DialogSetText(IDC_EDIT_TEXT_TEXT, "long a;\na = 1;\n"), DialogPress(IDOK)}});
    ASSERT_FALSE(RecordOf(1, ATTR_PROGRAM).empty());
    ASSERT_FALSE(NameRecord(1, OBJREC_PROGRAM_NAMES).empty());
    const Block added = World();
    Run(COMMONCMD_UNDO, {});
    EXPECT_EQ(World(), original);
    Run(WORLDCMD_REDO, {});
    EXPECT_EQ(World(), added);

    // A text without variables or comments removes the old name records.
    Run(Cmd(ATTR_PROGRAM), {{DialogSetText(IDC_EDIT_TEXT_TEXT, "xpos(me) = 5;\n"), DialogPress(IDOK)}});
    EXPECT_EQ(RecordOf(1, ATTR_PROGRAM), Attr(ATTR_PROGRAM, Compile("xpos(me) = 5;\r").code));
    EXPECT_TRUE(NameRecord(1, OBJREC_PROGRAM_NAMES).empty());
    EXPECT_TRUE(NameRecord(1, OBJREC_PROGRAM_SYMBOLS).empty());
    Run(COMMONCMD_UNDO, {});
    EXPECT_TRUE(World() == added) << FirstDifference(World(), added);

    // Delete: the record and both name records go.
    Run(Cmd(ATTR_PROGRAM), {{DialogPress(IDC_EDIT_TEXT_DELETE)}});
    EXPECT_TRUE(RecordOf(1, ATTR_PROGRAM).empty());
    EXPECT_TRUE(NameRecord(1, OBJREC_PROGRAM_NAMES).empty());
    EXPECT_TRUE(NameRecord(1, OBJREC_PROGRAM_SYMBOLS).empty());
    Run(COMMONCMD_UNDO, {});
    EXPECT_TRUE(World() == added) << FirstDifference(World(), added);
}

// A trigger program keeps its event mask (-1 for a new one) in front of its
// code and its names under kinds 8 and 9.
TEST_F(ProgramAttributes, TriggerProgramKeepsItsMaskAndKinds) {
    SetCurrentObject(2);
    HeadlessDialogs().Queue({DialogPress(IDOK)});
    Run(Cmd(ATTR_LOCAL_TRIGGER_PROGRAM), {{DialogSetText(IDC_EDIT_TEXT_TEXT, "long b;\nb = 2;\n"), DialogPress(IDOK)}});
    const Compiled c = Compile("long b;\rb = 2;\r");
    EXPECT_EQ(RecordOf(2, ATTR_LOCAL_TRIGGER_PROGRAM), Attr(ATTR_LOCAL_TRIGGER_PROGRAM, Cat({I16s({-1}), c.code})));
    Block names = c.names;
    StoreU16(names.data(), 0, OBJREC_LOCAL_TRIGGER_NAMES);
    EXPECT_EQ(NameRecord(2, OBJREC_LOCAL_TRIGGER_NAMES), names);
    EXPECT_TRUE(NameRecord(2, OBJREC_PROGRAM_NAMES).empty());
}

// The text record's length is the text's + 5, rounded up to even.
TEST_F(ProgramAttributes, TextRecordsTakeTheirEvenLength) {
    SetCurrentObject(2);
    const struct {
        std::string text;
        int length;
    } cases[] = {{"", 6}, {"seven77", 12}, {"eight888", 14}};
    bool made = false;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.text);
        if (!made) HeadlessDialogs().Queue({DialogPress(IDOK)});
        made = true;
        Run(Cmd(ATTR_TEXT), {{DialogSetText(IDC_EDIT_TEXT_TEXT, k.text), DialogPress(IDOK)}});
        const Block r = RecordOf(2, ATTR_TEXT);
        ASSERT_EQ(r.size(), size_t(k.length));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data() + 4)), k.text);
        EXPECT_EQ(TextWindowRuns().back().title, "Edit Text");
    }
}

// The Link command edits the text attribute in the link dialog.
TEST_F(ProgramAttributes, LinkCommandWritesTheKeyedLines) {
    SetCurrentObject(2);
    HeadlessDialogs().Queue({DialogPress(IDOK)});
    HeadlessDialogs().Queue({DialogSetText(IDC_LINK_URL, "http://x/a b"), DialogSetText(IDC_LINK_DESCRIPTION, "two words"),
                             DialogPress(IDOK)});
    gTimingDeviceStatus->milliseconds += 1000;
    WorldCmd_Link();
    const std::string text = "WWWAnchor http://x/a b\nWWWDesc \"two words\"\n";
    EXPECT_EQ(RecordOf(2, ATTR_TEXT), Attr(ATTR_TEXT, Cat({Block(text.begin(), text.end()), Block(text.size() % 2 ? 1 : 2, 0)})));
    // Opened again: the URL up to its first blank; Delete removes the record.
    HeadlessDialogs().ClearRuns();
    HeadlessDialogs().Queue({DialogPress(IDC_LINK_DELETE)});
    gTimingDeviceStatus->milliseconds += 1000;
    WorldCmd_Link();
    ASSERT_EQ(HeadlessDialogs().Runs().size(), 1u);
    EXPECT_EQ(Control(HeadlessDialogs().Runs()[0], IDC_LINK_URL).text, "http://x/a");
    EXPECT_EQ(Control(HeadlessDialogs().Runs()[0], IDC_LINK_DESCRIPTION).text, "two words");
    EXPECT_TRUE(RecordOf(2, ATTR_TEXT).empty());
}
