// Making objects in the world editor on a small world made here: Clone and
// Duplicate Replacement through the dispatcher, with the object numbers
// inside the copied programs renumbered (read back by decompiling), Duplicate
// placed with the pointer in the plan view, refusals when no number is free
// or the world block cannot grow, undo back to the very bytes, a save and a
// reopen; the script built-ins dup, create and delete from a compiled
// program; the device service that deletes.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "devices/builtin_devices.h"
#include "editors/world/world_commands.h"
#include "editors/world/world_create.h"
#include "editors/world/world_editor.h"
#include "editors/world/world_subtree_copy.h"
#include "editors/world/world_tree.h"
#include "editors/world/world_view.h"
#include "engine/core/arena.h"
#include "engine/core/chunk_header.h"
#include "engine/core/config.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/undo.h"
#include "engine/core/view_record.h"
#include "engine/core/views.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/manager.h"
#include "engine/dialogue/pick_lists.h"
#include "engine/dialogue/resources.h"
#include "engine/shape/name_table.h"
#include "engine/kpl/kpl_decompiler.h"
#include "engine/kpl/kpl_interpreter.h"
#include "engine/shell_services.h"
#include "engine/start/engine_start.h"
#include "engine/storage/world_open.h"
#include "engine/world_editor_services.h"
#include "host/headless/headless_host.h"
#include "shell/core/object_name_dialog.h"
#include "shell/core/pick_dialogs.h"
#include "tests/engine/kpl/kpl_world_programs.h"
#include "tests/support/test_support.h"
#include "tests/support/world_builder.h"

using namespace worldtest;

namespace {

uint8_t* H(int n) { return GetObjectHeader(uint32_t(n)); }
int Number(const uint8_t* h) { return h ? LoadI16(h, OBJ_NUMBER) : -1; }
int Linked(int n, int32_t field) {
    const uint8_t* h = H(n);
    if (!h) return -2;
    return Number(FollowObjectLink(h, field));
}
int32_t Pos(int n, int axis) { return LoadI32(H(n), size_t(OBJ_POSITION + 4 * axis)); }

// The object's name, or "" without a name record.
std::string NameOf(int n) {
    const uint8_t* rec = FindObjectRecord(uint32_t(n), 0);
    return rec ? std::string(reinterpret_cast<const char*>(rec + 6)) : "";
}

// The decompiled text of the object's program.
std::string ProgramText(int n) {
    const uint8_t* rec = GetObjectAttr(uint32_t(n), ATTR_PROGRAM);
    if (!rec) return "<none>";
    std::vector<char> text(4096);
    EXPECT_EQ(DecompileKpl(rec + 4, LoadU16(rec, 2) - 4, text.data(), int32_t(text.size()), nullptr, nullptr), 0);
    return text.data();
}

// A name record {0, 38, number, name} and the group's end mark.
Bytes NameGroup(int number, const char* name) {
    Bytes g(40, 0);
    StoreU16(g.data(), 2, 38);
    StoreI16(g.data(), 4, int16_t(number));
    std::memcpy(g.data() + 6, name, std::strlen(name));
    StoreU16(g.data(), 38, 0xFFFF);
    return g;
}

// Puts the record list (no leading records, then the name groups) after the
// objects and leaves room for the tests' insertions, so that the block never
// moves and the run-time fields come back the same after an undo.
// The chunk header of the default world, which the worlds made here take over.
Bytes gDefaultWorldHeader;

void AttachRecordList(const std::vector<Bytes>& groups, int32_t spare = 1 << 20) {
    std::memcpy(gWorldBlock, gDefaultWorldHeader.data(), 256);
    StoreI32(gWorldBlock, CHUNK_STAMP_OFFSET, 0);
    Bytes list = {0xFF, 0xFF};
    for (const Bytes& g : groups) list.insert(list.end(), g.begin(), g.end());
    list.push_back(0xFF), list.push_back(0xFF);
    const int32_t used = gWorldBlockUsed;
    gWorldBlock = static_cast<uint8_t*>(ReallocMemory(gWorldBlock, used + int32_t(list.size()) + spare));
    std::memcpy(gWorldBlock + used, list.data(), list.size());
    gWorldBlockUsed = used + int32_t(list.size());
    gWorldBlockCapacity = gWorldBlockUsed + spare;
    gWorldRecordList = gWorldBlock + used;
    StoreI32(gWorldBlock, CHUNK_TABLE_OFFSET, used);
    ResetWorldForRun(gWorldBlock + 256, gShapeBlock + 256);
}

// Shape 0 carries a size section (2000, 3000, 4000) and two facet colours;
// shape 1 has neither.
void LoadTestShapes() {
    const Bytes header(gShapeBlock, gShapeBlock + 256);
    LoadShapes({Cat({Section(0, I16s({0, 0})), Section(3, {7, 9}), Section(6, I32s({2000, 3000, 4000}))}),
                Section(0, I16s({0, 0}))});
    std::memcpy(gShapeBlock, header.data(), header.size());
    StoreI32(gShapeBlock, CHUNK_STAMP_OFFSET, 0);
    StoreI32(gShapeBlock, CHUNK_TABLE_OFFSET, 0);
    IndexShapeBlock();
}

// The program of object 2: references to its parent 1, to itself and to the
// far object 3 (which a copy of 1 does not hold).
constexpr const char* kLidProgram = "long x; x = table(1) {#1, #2, #3}; x = mdist(#1, #3);";

struct CreateWorld : ::testing::Test {
    kpltest::Compiled lid;
    void SetUp() override {
        ASSERT_EQ(InitEngine(nullptr), 0);
        gDefaultWorldHeader.assign(gWorldBlock, gWorldBlock + 256);
        HeadlessClearAlerts();
        gTimingDeviceStatus->milliseconds = 1000;
        LoadTestShapes();
        lid = kpltest::Compile(kLidProgram);
        const Bytes attach = Attr(ATTR_ATTACHMENTS, Cat({I16s({2}), I16s({5, 2, 0}), I16s({6, 3, 0})}));
        // Root 0 (1,000,000 cubed) holds 1 (with child 2) and 3.
        LoadWorld(Obj{0, {}, {1000000, 1000000, 1000000}, -1, {},
                      {Obj{1, {1000, 0, 1000}, {500, 500, 500}, 0, {attach},
                           {Obj{2, {10, 10, 10}, {100, 100, 100}, 1, {Attr(ATTR_PROGRAM, lid.code)}}}},
                       Obj{3, {50000, 0, 50000}, {800, 800, 800}, 0}}});
        AttachRecordList({NameGroup(0, "World"), NameGroup(1, "Box[1]"), NameGroup(2, "Lid"), NameGroup(3, "Far")});
        ASSERT_EQ(EnterWorldEditor(), 0);
        ResetUndoJournal();
    }
    void TearDown() override {
        SetTimingClock(nullptr);
        RunExitRoutines();
    }
    static Bytes WorldBytes() { return {gWorldBlock, gWorldBlock + gWorldBlockUsed}; }
    static void Command(uint32_t code) { DispatchWorldCommand(code); }
    static std::vector<std::string> AlertTexts() {
        std::vector<std::string> texts;
        for (const HeadlessAlert& a : HeadlessAlerts()) texts.push_back(a.text);
        return texts;
    }
};

// Clone copies the subtree of 1 under the lowest free numbers (4 for 1, 5
// for 2), links the copy as 1's next sibling at 1's place and names the
// copies after the originals; references among the copied objects follow
// the copies, the references to 3 stay and are reported once per kind.
// Undo gives back the world's bytes; Create, Duplicate and Delete steps
// cannot be redone, so a redo changes nothing.
TEST_F(CreateWorld, CloneRenumbersTheCopiedProgramsAndUndoesToTheByte) {
    const Bytes before = WorldBytes();
    SetCurrentObject(1);
    Command(WORLDCMD_CLONE);
    EXPECT_EQ(gCurrentObject, 4);
    EXPECT_EQ(Linked(1, OBJ_SIBLING), 4);
    EXPECT_EQ(Linked(4, OBJ_SIBLING), 3);
    EXPECT_EQ(Linked(4, OBJ_CHILD), 5);
    EXPECT_EQ(Pos(4, 0), 1000);
    EXPECT_EQ(Pos(4, 2), 1000);
    EXPECT_EQ(NameOf(4), "Box[4]");
    EXPECT_EQ(NameOf(5), "Lid[5]");
    EXPECT_EQ(LoadI16(H(5), OBJ_SHAPE), 1);
    // The copies' programs and attachments: 1 and 2 became 4 and 5, 3 stayed.
    const std::string copied = ProgramText(5);
    EXPECT_NE(copied.find("table(1) {#4, 5, 3};"), std::string::npos) << copied;
    EXPECT_NE(copied.find("mdist('Box[4]', 'Far');"), std::string::npos) << copied;
    const std::string original = ProgramText(2);
    EXPECT_NE(original.find("table(1) {#1, 2, 3};"), std::string::npos) << original;
    EXPECT_NE(original.find("mdist('Box[1]', 'Far');"), std::string::npos) << original;
    const uint8_t* attach = GetObjectAttr(4, ATTR_ATTACHMENTS);
    ASSERT_NE(attach, nullptr);
    EXPECT_EQ(LoadI16(attach, 8), 5);
    EXPECT_EQ(LoadI16(attach, 14), 3);
    // Object 3 reported as the target of a program reference and of an
    // attachment, each once (the second program reference to it is not).
    const std::vector<std::string> alerts = AlertTexts();
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_NE(alerts[0].find("\"Box[4]\" refers to \"Far\""), std::string::npos) << alerts[0];
    EXPECT_NE(alerts[0].find("an attachment"), std::string::npos) << alerts[0];
    EXPECT_NE(alerts[1].find("\"Lid[5]\" refers to \"Far\""), std::string::npos) << alerts[1];
    EXPECT_NE(alerts[1].find("a program reference"), std::string::npos) << alerts[1];
    std::string why;
    EXPECT_EQ(CheckWorldChunk(gWorldBlock, gWorldBlockUsed, &why), 0) << why;

    UndoLastStep(UNDO_GROUP_WORLD);
    EXPECT_EQ(WorldBytes(), before);
    EXPECT_EQ(H(4), nullptr);
    RedoLastStep(UNDO_GROUP_WORLD);
    EXPECT_EQ(WorldBytes(), before);
}

// Duplicate Replacement copies the object alone, even with children; the
// source keeps its child.
TEST_F(CreateWorld, DuplicateReplacementCopiesOneObject) {
    const Bytes before = WorldBytes();
    SetCurrentObject(1);
    Command(WORLDCMD_DUPLICATE_REPLACEMENT);
    EXPECT_EQ(gCurrentObject, 4);
    EXPECT_EQ(Linked(4, OBJ_CHILD), -1);
    EXPECT_EQ(Linked(1, OBJ_CHILD), 2);
    EXPECT_EQ(H(5), nullptr);
    EXPECT_EQ(Linked(1, OBJ_SIBLING), 4);
    UndoLastStep(UNDO_GROUP_WORLD);
    EXPECT_EQ(WorldBytes(), before);
}

// Copying the root or nothing alerts and changes nothing.
TEST_F(CreateWorld, NothingToCopyChangesNothing) {
    const Bytes before = WorldBytes();
    SetCurrentObject(0);
    Command(WORLDCMD_CLONE);
    SetCurrentObject(-1);
    Command(WORLDCMD_CLONE);
    EXPECT_EQ(AlertTexts(), (std::vector<std::string>{Msg(2607), Msg(MSG_NO_CURRENT_OBJECT)}));
    EXPECT_EQ(WorldBytes(), before);
}

// Duplicate in the plan view of object 3: the copy follows the pointer
// until the main button goes down. With the pointer at the view's centre
// it lands under the camera in x and z; its height stays at the sum of the
// positions of 3 and its ancestors (0).
TEST_F(CreateWorld, DuplicatePlacesTheCopyWhereThePointerIs) {
    const Bytes before = WorldBytes();
    SetCurrentObject(3);
    Command(WORLDCMD_PLAN);
    ASSERT_NE(gPlanView, 0);
    const int16_t cx = LoadI16(gCurrentView, VIEWREC_CENTRE_X), cy = LoadI16(gCurrentView, VIEWREC_CENTRE_Y);
    // The view's plan camera (offsets from +66) lies above the object's centre.
    const int32_t camX = LoadI32(gCurrentView, 66), camZ = LoadI32(gCurrentView, 74);
    PointerDeviceSet(cx, cy, 0);
    HeadlessPostPerPump([] {});
    HeadlessPostPerPump([=] { PointerDeviceSet(cx, cy, 1); });
    HeadlessPostPerPump([=] { PointerDeviceSet(cx, cy, 0); });
    Command(WORLDCMD_DUPLICATE);
    ASSERT_EQ(gCurrentObject, 4);
    EXPECT_EQ(camX, 50400);
    EXPECT_EQ(camZ, 50400);
    EXPECT_EQ(Pos(4, 0), camX);
    EXPECT_EQ(Pos(4, 1), 0);
    EXPECT_EQ(Pos(4, 2), camZ);
    EXPECT_EQ(Linked(0, OBJ_CHILD) >= 0, true);
    EXPECT_EQ(NameOf(4), "Far[4]");
    UndoLastStep(UNDO_GROUP_WORLD);
    EXPECT_EQ(WorldBytes(), before);
}

// A saved world reopens with the clone in it.
TEST_F(CreateWorld, SaveAndReopenKeepTheClone) {
    SetCurrentObject(1);
    Command(WORLDCMD_CLONE);
    ASSERT_EQ(gCurrentObject, 4);
    LeaveWorldEditorMode();
    std::filesystem::remove(testing::TempDir() + "/CLONEWLD.ZQL");
    ASSERT_EQ(SaveWorldFile((testing::TempDir() + "/CLONEWLD").c_str()), 0);
    const std::string path = gWorldFilePath;
    NewWorld();
    ASSERT_EQ(H(4), nullptr);
    ASSERT_EQ(OpenWorldFile(path.c_str()), 0) << ::testing::PrintToString(AlertTexts());
    EXPECT_EQ(Linked(1, OBJ_SIBLING), 4);
    EXPECT_EQ(Linked(4, OBJ_CHILD), 5);
    EXPECT_EQ(NameOf(5), "Lid[5]");
    EXPECT_NE(ProgramText(5).find("table(1) {#4, 5, 3};"), std::string::npos);
    std::filesystem::remove(path);
}

// ---- the pick lists: Create, Select By Name, Look At Object ------------------------------------

// Names the test shapes in the shape chunk's name table, one group each in
// the order given: {slot, name}.
void NameTestShapes(const std::vector<std::pair<int, const char*>>& names) {
    Bytes table = {0xFF, 0xFF};  // no leading records
    for (const auto& [slot, name] : names) {
        Bytes r(T_SHAPENAME::kSize, 0);
        StoreU16(r.data(), T_SHAPENAME::kKind, NAME_KIND_SHAPE);
        StoreU16(r.data(), T_SHAPENAME::kLength, T_SHAPENAME::kSize);
        StoreU16(r.data(), T_SHAPENAME::kSlot, uint16_t(slot));
        std::memcpy(r.data() + T_SHAPENAME::kName, name, std::strlen(name));
        table.insert(table.end(), r.begin(), r.end());
        table.push_back(0xFF), table.push_back(0xFF);
    }
    table.push_back(0xFF), table.push_back(0xFF);
    const int32_t at = gShapeBlockUsed;
    gShapeBlock = static_cast<uint8_t*>(ReallocMemory(gShapeBlock, at + int32_t(table.size())));
    std::memcpy(gShapeBlock + at, table.data(), table.size());
    gShapeBlockUsed = gShapeBlockCapacity = at + int32_t(table.size());
    StoreI32(gShapeBlock, CHUNK_TABLE_OFFSET, at);
    IndexShapeBlock();
}

// The list's run as the scripted dialogs recorded it, and the text of its list.
const T_SCRIPTEDRUN& LastList() { return HeadlessDialogs().Runs().back(); }
std::string ListText(const T_SCRIPTEDRUN& run) {
    for (const T_SCRIPTEDCONTROL& c : run.controls)
        if (c.id == IDC_PICKOBJ_LIST) return c.text;
    return "(no list)";
}

// Input steps run one per pump, the first of them once `ready` holds (the
// commands pump before and between their dialogs).
void PostWhen(std::function<bool()> ready, std::vector<std::function<void()>> steps, int waits = 0) {
    HeadlessPostPerPump([=] {
        if (!ready() && waits < 2000) return PostWhen(ready, steps, waits + 1);
        for (const auto& step : steps) HeadlessPostPerPump(step);
    });
}
bool sListShown = false;

// Create in the plan view of object 3: the name "Crate", then the second
// row of the shape list ("Bare", "Cube": "Cube" is shape 0), then a click at the view's centre places it. Object 4
// (the lowest free number) has shape 0, the size of shape 0's size section
// and lies under the camera above 3's centre at 3's height (0); undo takes
// the object and its name away again to the byte.
TEST_F(CreateWorld, CreatePicksTheShapeFromTheListAndUndoesToTheByte) {
    NameTestShapes({{1, "Bare"}, {0, "Cube"}});
    EXPECT_TRUE(WorldCommandAvailable(WORLDCMD_CREATE));
    SetCurrentObject(3);
    Command(WORLDCMD_PLAN);
    ASSERT_NE(gPlanView, 0);
    const Bytes before = WorldBytes();
    const int16_t cx = LoadI16(gCurrentView, VIEWREC_CENTRE_X), cy = LoadI16(gCurrentView, VIEWREC_CENTRE_Y);
    HeadlessDialogs().Queue({DialogSetText(IDC_OBJECT_NAME, "Crate"), DialogPress(IDOK)});
    sListShown = false;
    HeadlessDialogs().Queue({DialogLook([] { sListShown = true; }), DialogSelect(IDC_PICKOBJ_LIST, 1), DialogPress(IDOK)});
    PostWhen([] { return sListShown; }, {[=] { PointerDeviceSet(cx, cy, 0); }, [=] { PointerDeviceSet(cx, cy, 1); },
                                         [=] { PointerDeviceSet(cx, cy, 0); }});
    HeadlessClearAlerts();
    HeadlessDialogs().ClearRuns();
    Command(WORLDCMD_CREATE);
    EXPECT_TRUE(AlertTexts().empty());
    ASSERT_EQ(HeadlessDialogs().Runs().size(), 2u);
    EXPECT_EQ(LastList().templateNumber, IDD_PICK_OBJECT);
    EXPECT_EQ(ListText(LastList()), "Bare\nCube");
    ASSERT_EQ(gCurrentObject, 4);
    const uint8_t* h = H(4);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(LoadI16(h, OBJ_SHAPE), 0);
    EXPECT_EQ(LoadU16(h, ATTRHEAD_LENGTH), 68);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(LoadI32(h, size_t(OBJ_SIZE + 4 * i)), 2000 + 1000 * i) << i;
    EXPECT_EQ(Pos(4, 0), 50400);
    EXPECT_EQ(Pos(4, 1), 0);
    EXPECT_EQ(Pos(4, 2), 50400);
    EXPECT_EQ(NameOf(4), "Crate");
    UndoLastStep(UNDO_GROUP_WORLD);
    EXPECT_EQ(WorldBytes(), before);
    EXPECT_EQ(H(4), nullptr);
}

// Cancelling the shape list after naming leaves nothing behind.
TEST_F(CreateWorld, CreateWithoutAShapeLeavesNothing) {
    NameTestShapes({{0, "Cube"}});
    SetCurrentObject(3);
    Command(WORLDCMD_PLAN);
    const Bytes before = WorldBytes();
    HeadlessDialogs().Queue({DialogSetText(IDC_OBJECT_NAME, "Crate"), DialogPress(IDOK)});
    HeadlessDialogs().Queue({DialogEscape()});
    Command(WORLDCMD_CREATE);
    EXPECT_EQ(WorldBytes(), before);
    EXPECT_EQ(H(4), nullptr);
    EXPECT_EQ(NameOf(4), "");
}

// The shape list with a preselected shape: while it runs the world's root
// has the preview object as its only child, with the preselected shape and
// its size, the preview's distance is the sum of the size and the block's
// preview slot points at it; afterwards the world's bytes, links and
// modified bits are as before.
TEST_F(CreateWorld, TheShapeListPreviewsThePreselectedShapeAndLeavesTheWorldAlone) {
    const Bytes before = WorldBytes();
    gDirtyFlags = 0;
    const int child = Linked(0, OBJ_CHILD);
    std::vector<T_PICKENTRY> entries = {{"Bare", 1, 0}, {"Cube", 0, 0}, {nullptr, 0, 0}};
    int rootChild = -1, rootChildSibling = -1, shape = -1;
    int32_t size[3] = {};
    bool slotPointsAtPreview = false;
    HeadlessDialogs().Queue({DialogLook([&] {
                                 rootChild = Linked(0, OBJ_CHILD);
                                 rootChildSibling = Linked(rootChild, OBJ_SIBLING);
                                 const uint8_t* p = H(rootChild);
                                 if (!p) return;
                                 shape = LoadI16(p, OBJ_SHAPE);
                                 for (int i = 0; i < 3; ++i) size[i] = LoadI32(p, size_t(OBJ_SIZE + 4 * i));
                                 const auto* block = static_cast<const uint8_t*>(gDialogueData);
                                 slotPointsAtPreview = block && PtrAs<const uint8_t>(LoadU32(block + PICKBLOCK_PREVIEW, 0)) == p;
                             }),
                             DialogEscape()});
    EXPECT_EQ(PickShape("Shapes", entries.data(), PICKFLAG_PRESELECT, 0), nullptr);
    EXPECT_EQ(rootChild, kMaxObjects - 1);
    EXPECT_EQ(rootChildSibling, -1);
    EXPECT_EQ(shape, 0);
    EXPECT_EQ(size[0], 2000);
    EXPECT_EQ(size[1], 3000);
    EXPECT_EQ(size[2], 4000);
    EXPECT_TRUE(slotPointsAtPreview);
    EXPECT_EQ(GetDialItemValue(FindDialogueByName("EDIT_SHAPELIST"), PICKITEM_SHAPE_PREVIEW, kPreviewDistanceSelector),
              9000u);
    EXPECT_EQ(WorldBytes(), before);
    EXPECT_EQ(Linked(0, OBJ_CHILD), child);
    EXPECT_EQ(H(kMaxObjects - 1), nullptr);
    EXPECT_EQ(gDirtyFlags, 0u);
}


namespace {
// The timing device's clock in the tests that pace commands: 10 ms per look.
uint32_t sCreateClock = 100000;
uint32_t SteppedCreateClock() { return sCreateClock += 10; }
}  // namespace

// Select By Name lists the named objects sorted (Box[1], Far, Lid, World)
// under its title, the current one (Box) selected: the third row chosen
// with OK becomes the current object; Escape keeps the one before.
TEST_F(CreateWorld, SelectByNameChoosesByPointerAndEscapeKeepsTheSelection) {
    EXPECT_TRUE(WorldCommandAvailable(WORLDCMD_SELECT_BY_NAME));
    struct Case {
        const char* what;
        std::vector<T_DIALOGACTION> script;
        int row, expected;
    };
    // Escape leaves the row selected as the list opened: Box's.
    const std::vector<Case> cases = {
        {"third row", {DialogSelect(IDC_PICKOBJ_LIST, 2), DialogPress(IDOK)}, 2, 2},
        {"Escape", {DialogEscape()}, 0, 1},
    };
    // Each case a second after the one before: a repeat within 250 ms would
    // be swallowed as a bounce of the same press.
    SetTimingClock(SteppedCreateClock);
    for (const Case& c : cases) {
        sCreateClock += 1000;
        gTimingDeviceStatus->milliseconds = int32_t(sCreateClock);
        SetCurrentObject(1);
        HeadlessDialogs().ClearRuns();
        HeadlessDialogs().Queue(c.script);
        Command(WORLDCMD_SELECT_BY_NAME);
        ASSERT_EQ(HeadlessDialogs().Runs().size(), 1u) << c.what;
        EXPECT_EQ(LastList().title, "Choose Objects") << c.what;
        EXPECT_EQ(ListText(LastList()), "Box[1]\nFar\nLid\nWorld") << c.what;
        for (const T_SCRIPTEDCONTROL& control : LastList().controls)
            if (control.id == IDC_PICKOBJ_LIST) EXPECT_EQ(control.row, c.row) << c.what;
        EXPECT_EQ(gCurrentObject, c.expected) << c.what;
    }
}

// Look At Object chooses Far (3: at (50000, 0, 50000), 800 cubed, the
// second row) by name and aims the view at its centre (50400, 400, 50400)
// from a camera the sum of its size (2400) above and twice that to the
// south, where the eye is once the view is drawn.
TEST_F(CreateWorld, LookAtObjectLooksAtTheObjectChosenByName) {
    EXPECT_TRUE(WorldCommandAvailable(WORLDCMD_LOOK_AT_OBJECT));
    HeadlessDialogs().ClearRuns();
    HeadlessDialogs().Queue({DialogSelect(IDC_PICKOBJ_LIST, 1), DialogPress(IDOK)});
    Command(WORLDCMD_LOOK_AT_OBJECT);
    ASSERT_EQ(HeadlessDialogs().Runs().size(), 1u);
    EXPECT_EQ(ListText(LastList()), "Box[1]\nFar\nLid\nWorld");
    EXPECT_EQ(gPlanView, 0);
    const int32_t eye[3] = {LoadI32(gCurrentView, VIEWREC_EYE), LoadI32(gCurrentView, VIEWREC_EYE + 4),
                            LoadI32(gCurrentView, VIEWREC_EYE + 8)};
    const int32_t cam[3] = {LoadI32(gCurrentView, VIEWREC_OFFSETS), LoadI32(gCurrentView, VIEWREC_OFFSETS + 4),
                            LoadI32(gCurrentView, VIEWREC_OFFSETS + 8)};
    EXPECT_EQ(eye[0], 50400);
    EXPECT_EQ(eye[1], 400 + 2400);
    EXPECT_EQ(eye[2], 50400 - 4800);
    EXPECT_EQ(cam[0], 50400);
    EXPECT_EQ(cam[1], 400 + 2400);
    EXPECT_EQ(cam[2], 50400 - 4800);
}

// Without a free number for every copied object, or without memory for the
// world block to grow, the copy is refused and the world stays as it was.
TEST_F(CreateWorld, RefusesWithoutFreeNumbersOrMemory) {
    // Fill numbers 4 .. 32697 with children of 3: two numbers are left. A copy
    // needs more free numbers than objects copied: the subtree of 1 (two
    // objects) is refused, the leaf 2 is copied.
    std::vector<Obj> many;
    for (int n = 4; n < kMaxObjects - 2; ++n) many.push_back(Obj{n, {}, {1, 1, 1}});
    LoadWorld(Obj{0, {}, {1000000, 1000000, 1000000}, -1, {},
                  {Obj{1, {}, {500, 500, 500}, 0, {}, {Obj{2, {}, {10, 10, 10}}}}, Obj{3, {}, {800, 800, 800}, 0, {}, many}}});
    AttachRecordList({NameGroup(1, "Box")});
    const Bytes before = WorldBytes();
    SetCurrentObject(1);
    Command(WORLDCMD_CLONE);
    EXPECT_EQ(AlertTexts(), std::vector<std::string>{Msg(2593)});
    EXPECT_EQ(WorldBytes(), before);
    // A script's dup of 1 gets 0; its copy of 2 takes 32698, its create the last number.
    gKplObjectCall = 1;
    SelectObjectForScript(1);
    const int16_t depth = gKplStackDepth;
    DuplicateObject(1);
    ASSERT_EQ(gKplStackDepth, depth + 1);
    EXPECT_EQ(PopKplValue(KPLTYPE_OBJNUM), 0);
    EXPECT_EQ(WorldBytes(), before);
    SelectObjectForScript(2);
    DuplicateObject(1);
    EXPECT_EQ(PopKplValue(KPLTYPE_OBJNUM), 32698);
    gKplObjectCall = 0;
    EXPECT_EQ(CreateObjectForShape(0, nullptr, 0), 32699);
    // No number left for Create either (its name dialogue is never asked).
    HeadlessClearAlerts();
    const Bytes full = WorldBytes();
    Command(WORLDCMD_CREATE);
    EXPECT_EQ(AlertTexts(), std::vector<std::string>{Msg(2593)});
    EXPECT_EQ(CreateObjectForShape(0, nullptr, 0), 0);
    EXPECT_EQ(WorldBytes(), full);
}

TEST_F(CreateWorld, RefusesWhenTheWorldCannotGrow) {
    // No spare room: the copy must grow the block, and the arena is full.
    // Objects 10 to 49 make the block big enough that it grows by more than
    // a gap the fillers cannot take (one grain between two blocks' guard
    // zones, which earlier tests of the process may have left behind it).
    std::vector<Obj> children{Obj{1, {}, {500, 500, 500}, 0}};
    for (int n = 10; n < 50; ++n) children.push_back(Obj{n, {}, {500, 500, 500}, 0});
    LoadWorld(Obj{0, {}, {1000000, 1000000, 1000000}, -1, {}, children});
    ASSERT_GT(gWorldBlockCapacity / 2, int32_t(2 * kArenaGrain));
    AttachRecordList({NameGroup(1, "Box")}, 0);
    const Bytes before = WorldBytes();
    const uint8_t* top = gUndoJournalTop;
    // Made current (its drag snapshot taken) while there is memory.
    SetCurrentObject(1);
    std::vector<void*> fillers;
    for (int32_t size = 1 << 24; size >= 256; size /= 2)
        while (void* p = AllocMemory(size)) fillers.push_back(p);
    Command(WORLDCMD_CLONE);
    EXPECT_EQ(CreateObjectForShape(0, nullptr, 0), 0);
    EXPECT_EQ(InsertObjectRecords(H(1), "Again", -1), -1);
    for (void* p : fillers) FreeMemory(p);
    EXPECT_EQ(AlertTexts(), std::vector<std::string>{Msg(MSG_OUT_OF_MEMORY)});
    EXPECT_EQ(WorldBytes(), before);
    EXPECT_EQ(gUndoJournalTop, top);
    EXPECT_EQ(H(2), nullptr);
}

// The script built-ins, from one compiled program of object 3: dup(#1)
// copies 1 and 2 as 4 and 5; create(0, t) makes object 6 (the lowest free
// number) for shape 0 with the records 0, 1, 3 and 15 (the program type 6
// of the list is never made); delete(#4) deletes 4 and 5 and answers 2.
TEST_F(CreateWorld, ScriptBuiltInsDupCreateAndDelete) {
    const kpltest::Compiled program =
        kpltest::Compile("objnum a; objnum b; long n; short t[5] = {1, 3, 6, 15, -1};\n"
                         "a = dup(#1); b = create(0, t); n = delete(#4);");
    LoadWorld(Obj{0, {}, {1000000, 1000000, 1000000}, -1, {},
                  {Obj{1, {1000, 0, 1000}, {500, 500, 500}, 0, {}, {Obj{2, {10, 10, 10}, {100, 100, 100}, 1}}},
                   Obj{3, {50000, 0, 50000}, {800, 800, 800}, 0, {Attr(ATTR_PROGRAM, program.code)}}}});
    AttachRecordList({NameGroup(1, "Box")});
    ASSERT_EQ(kpltest::RunFrames(1, 3), 0);
    EXPECT_EQ(kpltest::Variable(3, program.names, "a"), 4);
    EXPECT_EQ(kpltest::Variable(3, program.names, "b"), 6);
    EXPECT_EQ(kpltest::Variable(3, program.names, "n"), 2);
    EXPECT_EQ(H(4), nullptr);
    EXPECT_EQ(H(5), nullptr);
    ASSERT_NE(H(6), nullptr);
    EXPECT_EQ(gKplObjectCall, 0);
    EXPECT_EQ(NameOf(6), "Object[6]");
    EXPECT_EQ(LoadI16(H(6), OBJ_SHAPE), 0);
    EXPECT_EQ(LoadI32(H(6), OBJ_SIZE + 4), 3000);
    // Colours from the shape's two facet colours; the rotation centre at half the size.
    const uint8_t* colours = GetObjectAttr(6, ATTR_CURRENT_COLOURS);
    ASSERT_NE(colours, nullptr);
    EXPECT_EQ(LoadU16(colours, 2), 6);
    EXPECT_EQ(colours[4], 7);
    EXPECT_EQ(colours[5], 9);
    const uint8_t* rot = GetObjectAttr(6, ATTR_ROTATIONS);
    ASSERT_NE(rot, nullptr);
    EXPECT_EQ(LoadI32(rot, ROT_PIVOT), 1000);
    EXPECT_EQ(LoadI32(rot, ROT_PIVOT + 8), 2000);
    EXPECT_NE(GetObjectAttr(6, ATTR_INITIAL_SIZE), nullptr);
    EXPECT_EQ(GetObjectAttr(6, ATTR_PROGRAM), nullptr);
    EXPECT_EQ(LoadI16(H(6), OBJ_TOP_TYPE), 15);
    std::string why;
    EXPECT_EQ(CheckWorldChunk(gWorldBlock, gWorldBlockUsed, &why), 0) << why;
}

// A type above 39 in create's list ends the program with -8; a program that
// deletes its own object ends.
TEST_F(CreateWorld, ScriptCreateWithABadTypeAndSelfDeletion) {
    const kpltest::Compiled bad = kpltest::Compile("short t[2] = {40, -1}; objnum b; b = create(0, t);");
    const kpltest::Compiled self = kpltest::Compile("long n; long after; n = delete(me); after = 1;");
    LoadWorld(Obj{0, {}, {1000000, 1000000, 1000000}, -1, {},
                  {Obj{1, {}, {500, 500, 500}, 0, {Attr(ATTR_PROGRAM, bad.code)}},
                   Obj{2, {}, {500, 500, 500}, 0, {Attr(ATTR_PROGRAM, self.code)}}}});
    AttachRecordList({});
    EXPECT_EQ(kpltest::RunFrames(1, 1), -8);
    EXPECT_EQ(H(3), nullptr);
    EXPECT_EQ(H(2), nullptr);
}

// The device service deletes outside any program and leaves the value stack alone.
TEST_F(CreateWorld, DeviceServiceDeletesWithoutTouchingTheValueStack) {
    const int16_t depth = gKplStackDepth;
    EXPECT_EQ(DeleteObjectByNumber(1), 0);
    EXPECT_EQ(gKplStackDepth, depth);
    EXPECT_EQ(H(1), nullptr);
    EXPECT_EQ(H(2), nullptr);
    EXPECT_EQ(NameOf(1), "");
    EXPECT_EQ(NameOf(2), "");
    EXPECT_EQ(DeleteObjectByNumber(1), -1);
    EXPECT_EQ(Linked(0, OBJ_CHILD), 3);
    std::string why;
    EXPECT_EQ(CheckWorldChunk(gWorldBlock, gWorldBlockUsed, &why), 0) << why;
}

}  // namespace

namespace {

// Packing the root for clip-art: its header alone, its box shrunk round its
// children (1 at (1000, 0, 1000) size 500 with child 2, and 3 at (50000, 0,
// 50000) size 800: x and z from 1000 to 50800, y from 0 to 800), the
// children's positions from the box's lower corner, numbered 1, 2, 3, 4 in
// the order packed (the root, 1, its child 2, then 3); a copied name cut to
// 30 characters keeps its new number.
TEST_F(CreateWorld, PackingTheRootShrinksItsBoxRoundTheChildren) {
    std::vector<uint8_t> out(4096, 0xEE);
    int16_t map[16];
    gRenumberMap = map;
    gRenumberCount = 0;
    uint8_t* end = nullptr;
    const int32_t written = PackSubtreeForClipArt(H(0), out.data(), out.data() + out.size(), 0, &end);
    ASSERT_GT(written, 0);
    EXPECT_EQ(gPackedObjectCount, 4);
    const uint8_t* root = out.data();
    EXPECT_EQ(LoadU16(root, OBJ_RUN_LENGTH), 70);
    EXPECT_EQ(LoadI32(root, OBJ_POSITION), 1000);
    EXPECT_EQ(LoadI32(root, OBJ_POSITION + 8), 1000);
    EXPECT_EQ(LoadI32(root, OBJ_SIZE), 49800);
    EXPECT_EQ(LoadI32(root, OBJ_SIZE + 4), 800);
    const uint8_t* first = root + LoadI32(root, OBJ_CHILD);
    EXPECT_EQ(LoadI16(first, OBJ_NUMBER), 1);
    EXPECT_EQ(LoadI32(first, OBJ_POSITION), 0);
    const uint8_t* lidCopy = first + LoadI32(first, OBJ_CHILD);
    EXPECT_EQ(LoadI32(lidCopy, OBJ_POSITION), 10);  // a grandchild keeps its place in its parent
    const uint8_t* far = first + LoadI32(first, OBJ_SIBLING);
    EXPECT_EQ(LoadI16(far, OBJ_NUMBER), 3);
    EXPECT_EQ(LoadI32(far, OBJ_POSITION), 49000);
    EXPECT_EQ(LoadI32(far, OBJ_SIBLING), 0);
    EXPECT_EQ(LoadI16(end, 0), -1);
    EXPECT_EQ(std::vector<int16_t>(map, map + gRenumberCount), (std::vector<int16_t>{0, 1, 1, 2, 2, 3, 3, 4}));
    // The name groups follow, numbered by position: "Box[1]" is object 2 of the file.
    const uint8_t* groups = end + 2;
    EXPECT_EQ(LoadI16(groups, 4), 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(groups + 6), "World");
    EXPECT_EQ(LoadI16(groups + 40, 4), 2);
    EXPECT_EQ(LoadI16(out.data(), size_t(written - 2)), -1);
    gRenumberMap = nullptr;

    // A 30-character name copied as 4: the ending moves left into it.
    uint8_t* rec = FindObjectRecord(3, 0);
    std::memcpy(rec + 6, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcd", 31);
    SetCurrentObject(3);
    Command(WORLDCMD_CLONE);
    EXPECT_EQ(NameOf(4), "ABCDEFGHIJKLMNOPQRSTUVWXYZa[4]");
}

}  // namespace

namespace {

// Place Current in the plan view of object 3: 3 follows the pointer (the
// view's centre: under the camera in x and z) until the main button goes
// down; undo puts it back to the byte.
TEST_F(CreateWorld, PlaceCurrentMovesTheObjectUnderThePointer) {
    SetCurrentObject(3);
    Command(WORLDCMD_PLAN);
    const int16_t cx = LoadI16(gCurrentView, VIEWREC_CENTRE_X), cy = LoadI16(gCurrentView, VIEWREC_CENTRE_Y);
    const int32_t camX = LoadI32(gCurrentView, 66), camZ = LoadI32(gCurrentView, 74);
    // The object is moved off the view's centre first, so that the move shows.
    PointerDeviceSet(cx, cy, 0);
    HeadlessPostPerPump([=] { PointerDeviceSet(cx, cy, 1); });
    HeadlessPostPerPump([=] { PointerDeviceSet(cx, cy, 0); });
    StoreI32(H(3), OBJ_POSITION, 70000);
    const Bytes moved = WorldBytes();
    Command(WORLDCMD_PLACE_CURRENT);
    EXPECT_EQ(Pos(3, 0), camX);
    EXPECT_EQ(Pos(3, 2), camZ);
    EXPECT_EQ(gCurrentObject, 3);
    UndoLastStep(UNDO_GROUP_WORLD);
    EXPECT_EQ(WorldBytes(), moved);
}

}  // namespace

namespace {

// An object made for a shape without colours still gets records as long as
// a load asks of their types (the colour records 6 bytes, the animated
// colours 8), so the world it is in stays loadable.
TEST_F(CreateWorld, AnObjectForAShapeWithoutColoursIsLoadable) {
    const int16_t types[] = {1, 2, 10, 23, 24, -1};
    const int16_t n = CreateObjectForShape(1, types, 6);
    ASSERT_EQ(n, 4);
    EXPECT_EQ(LoadU16(GetObjectAttr(4, ATTR_CURRENT_COLOURS), 2), 6);
    EXPECT_EQ(LoadU16(GetObjectAttr(4, ATTR_ANIMATED_COLOURS), 2), 8);
    std::string why;
    EXPECT_EQ(CheckWorldChunk(gWorldBlock, gWorldBlockUsed, &why), 0) << why;
}

}  // namespace
