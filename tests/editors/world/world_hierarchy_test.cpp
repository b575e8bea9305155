// The hierarchy commands run through the world command dispatcher on worlds
// the test builds: each ends with a hand-worked tree (links, parents and
// positions that keep every moved object where it was in the world), and
// undo and redo give the world block back byte for byte. Moves that would
// make a cycle or a tree too deep are refused with the world unchanged.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "editors/world/world_commands.h"
#include "editors/world/world_editor.h"
#include "editors/world/world_hierarchy.h"
#include "editors/world/world_selection.h"
#include "editors/world/world_view.h"
#include "editors/world/world_tree.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/hierarchy.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/undo.h"
#include "engine/dialogue/manager.h"
#include "engine/dialogue/pick_lists.h"
#include "engine/start/engine_start.h"
#include "engine/world_editor_services.h"
#include "devices/builtin_devices.h"
#include "host/headless/headless_host.h"
#include "shell/core/attribute_dialogs.h"
#include "shell/core/pick_dialogs.h"
#include "shell/core/shell_state.h"
#include "tests/support/world_builder.h"

using namespace worldtest;

namespace {

using Block = std::vector<uint8_t>;
using Xyz = std::array<int32_t, 3>;

uint8_t* H(int n) { return n == 0 ? gWorldBlock + kChunkHeaderSize : GetObjectHeader(uint32_t(n)); }
int Number(const uint8_t* h) { return h ? LoadI16(h, OBJ_NUMBER) : -1; }
int Parent(int n) {
    const Ref32 r = LoadU32(H(n), OBJ_PARENT);
    return r ? Number(static_cast<uint8_t*>(PtrOf(r))) : -1;
}
// The numbers of n's children in chain order.
std::vector<int> Children(int n) {
    std::vector<int> out;
    for (uint8_t* c = FollowObjectLink(H(n), OBJ_CHILD); c && out.size() < 100; c = FollowObjectLink(c, OBJ_SIBLING))
        out.push_back(Number(c));
    return out;
}
Xyz Position(int n) {
    return {LoadI32(H(n), OBJ_POSITION), LoadI32(H(n), OBJ_POSITION + 4), LoadI32(H(n), OBJ_POSITION + 8)};
}
Xyz Size(int n) { return {LoadI32(H(n), OBJ_SIZE), LoadI32(H(n), OBJ_SIZE + 4), LoadI32(H(n), OBJ_SIZE + 8)}; }

struct HierarchyCommands : ::testing::Test {
    void SetUp() override {
        ASSERT_EQ(InitEngine(nullptr), 0);
        gTimingDeviceStatus->milliseconds = 1000;
    }
    void TearDown() override {
        SetTimingClock(nullptr);
        ExitWorldEditor();
        RunExitRoutines();
    }
    // The tree under a root 20000 cubed, the editor entered, the journal empty.
    // With names: the built-in world's chunk header (and so its view) and a
    // record list of one name group per {number, name}.
    static void Build(std::vector<Obj> children, const std::vector<std::pair<int, const char*>>& names = {}) {
        const Block header(gWorldBlock, gWorldBlock + kChunkHeaderSize);
        LoadWorld(Obj{0, {}, {20000, 20000, 20000}, -1, {}, std::move(children)});
        if (!names.empty()) std::memcpy(gWorldBlock, header.data(), kChunkHeaderSize);
        StoreI32(gWorldBlock, CHUNK_STAMP_OFFSET, 0);
        StoreI32(gWorldBlock, CHUNK_TABLE_OFFSET, 0);
        gWorldRecordList = nullptr;
        if (!names.empty()) {
            Block list = {0xFF, 0xFF};
            for (const auto& [number, name] : names) {
                Block r(kObjectNameRecordSize, 0);
                StoreU16(r.data(), OBJNAMEREC_LENGTH, kObjectNameRecordSize);
                StoreI16(r.data(), OBJNAMEREC_NUMBER, int16_t(number));
                std::memcpy(r.data() + OBJNAMEREC_NAME, name, std::strlen(name));
                list.insert(list.end(), r.begin(), r.end());
                list.insert(list.end(), {0xFF, 0xFF});
            }
            list.insert(list.end(), {0xFF, 0xFF});
            const int32_t at = gWorldBlockUsed;
            ReplaceWorldBytes(gWorldBlock + at, int32_t(list.size()), 0, nullptr, list.data());
            gWorldRecordList = gWorldBlock + at;
            StoreI32(gWorldBlock, CHUNK_TABLE_OFFSET, at);
        }
        ResetWorldForRun(gWorldBlock + kChunkHeaderSize, gShapeBlock + kChunkHeaderSize);
        ASSERT_EQ(EnterWorldEditor(), 0);
        ResetUndoJournal();
        HeadlessClearAlerts();
    }
    static Block World() { return {gWorldBlock, gWorldBlock + gWorldBlockUsed}; }
    static void Run(int16_t current, uint32_t code) {
        SetCurrentObject(current);
        gTimingDeviceStatus->milliseconds += 1000;  // past the debounce
        DispatchWorldCommand(code);
    }
    // Undo gives `before` back, redo the world as the command left it.
    static void ExpectUndoRedo(const Block& before) {
        const Block after = World();
        gTimingDeviceStatus->milliseconds += 1000;
        DispatchWorldCommand(COMMONCMD_UNDO);
        EXPECT_EQ(World(), before);
        gTimingDeviceStatus->milliseconds += 1000;
        DispatchWorldCommand(WORLDCMD_REDO);
        EXPECT_EQ(World(), after);
    }
};

// Ungroup of 1 (children 3, 5, 6 in that order) leaves 6, 5, 3 in front of
// the root's children, each at its former world position.
TEST_F(HierarchyCommands, UngroupReversesTheChildrenAtTheirWorldPositions) {
    Build({Obj{1, {1000, 0, 1000}, {4000, 4000, 4000}, -1, {},
               {Obj{3, {500, 500, 500}, {100, 100, 100}}, Obj{5, {2000, 500, 500}, {100, 100, 100}},
                Obj{6, {-10, 20, 30}, {5, 5, 5}}}},
           Obj{2, {8000, 0, 8000}, {2000, 2000, 2000}}});
    const Block before = World();
    Run(1, WORLDCMD_UNGROUP_CHILDREN);
    EXPECT_EQ(Children(0), (std::vector<int>{6, 5, 3, 1, 2}));
    EXPECT_TRUE(Children(1).empty());
    for (int n : {3, 5, 6}) EXPECT_EQ(Parent(n), 0) << n;
    EXPECT_EQ(Position(3), (Xyz{1500, 500, 1500}));
    EXPECT_EQ(Position(5), (Xyz{3000, 500, 1500}));
    EXPECT_EQ(Position(6), (Xyz{990, 20, 1030}));
    EXPECT_TRUE(gDirtyFlags & CHUNKBIT_WORLD);
    ExpectUndoRedo(before);
}

// Group takes the siblings whose boxes 1's box contains, equal bounds
// included (2), and leaves the one that sticks out (3).
TEST_F(HierarchyCommands, GroupTakesEnclosedSiblingsIncludingEqualBounds) {
    Build({Obj{1, {1000, 0, 0}, {4000, 4000, 4000}}, Obj{2, {1000, 0, 0}, {4000, 4000, 4000}},
           Obj{3, {4000, 0, 0}, {2000, 100, 100}}, Obj{4, {2000, 1000, 1000}, {500, 500, 500}}});
    const Block before = World();
    Run(1, WORLDCMD_GROUP_ENCLOSED);
    EXPECT_EQ(Children(0), (std::vector<int>{1, 3}));
    EXPECT_EQ(Children(1), (std::vector<int>{4, 2}));
    EXPECT_EQ(Position(2), (Xyz{0, 0, 0}));
    EXPECT_EQ(Position(4), (Xyz{1000, 1000, 1000}));
    ExpectUndoRedo(before);

    // Nothing enclosed: no change and no undo step.
    ResetUndoJournal();
    const Block grouped = World();
    Run(3, WORLDCMD_GROUP_ENCLOSED);
    EXPECT_EQ(World(), grouped);
    EXPECT_EQ(*gUndoJournalTop, UNDO_GROUP_END);
}

// Include: 3 lies inside 1 and, deeper, inside 1's child 2: it ends as 2's
// child, at the same place in the world.
TEST_F(HierarchyCommands, IncludeGoesToTheInnermostEnclosingObject) {
    Build({Obj{4, {15000, 0, 0}, {3000, 3000, 3000}, -1, {}, {Obj{3, {-12000, 2000, 2000}, {100, 100, 100}}}},
           Obj{1, {1000, 0, 0}, {10000, 10000, 10000}, -1, {}, {Obj{2, {1000, 1000, 1000}, {5000, 5000, 5000}}}}});
    const Block before = World();
    Run(3, WORLDCMD_INCLUDE_IN_ENCLOSING);
    EXPECT_EQ(Parent(3), 2);
    EXPECT_EQ(Children(2), (std::vector<int>{3}));
    EXPECT_TRUE(Children(4).empty());
    // World (3000, 2000, 2000) less 1 at (1000, 0, 0) and 2 at (1000, 1000, 1000).
    EXPECT_EQ(Position(3), (Xyz{1000, 1000, 1000}));
    ExpectUndoRedo(before);
}

// Exclude from parent goes one level up; Top level goes to the root; each
// keeps the world position; neither does anything for a child of the root.
TEST_F(HierarchyCommands, ExcludeFromParentAndTopLevel) {
    Build({Obj{1, {1000, 0, 0}, {10000, 10000, 10000}, -1, {},
               {Obj{2, {100, 200, 300}, {5000, 5000, 5000}, -1, {}, {Obj{3, {10, 20, 30}, {100, 100, 100}}}}}}});
    Block before = World();
    Run(3, WORLDCMD_EXCLUDE_FROM_PARENT);
    EXPECT_EQ(Parent(3), 1);
    EXPECT_EQ(Children(1), (std::vector<int>{3, 2}));
    EXPECT_EQ(Position(3), (Xyz{110, 220, 330}));
    ExpectUndoRedo(before);

    before = World();
    Run(3, WORLDCMD_TOP_LEVEL_OBJECT);
    EXPECT_EQ(Parent(3), 0);
    EXPECT_EQ(Children(0), (std::vector<int>{3, 1}));
    EXPECT_EQ(Position(3), (Xyz{1110, 220, 330}));
    ExpectUndoRedo(before);

    const Block top = World();
    Run(1, WORLDCMD_EXCLUDE_FROM_PARENT);
    EXPECT_EQ(World(), top);
}

// Wrap around children that all lie at negative coordinates: the minima come
// from the children, the maxima start at 0 (x stays 0); the object, its pivot
// and its children move so that the children stay put in the world.
TEST_F(HierarchyCommands, WrapAroundChildrenAtNegativeCoordinates) {
    Build({Obj{1, {1000, 0, 1000}, {4000, 4000, 4000}, -1, {Rotations(0, 0, 0, {50, 60, 70})},
               {Obj{3, {-500, -300, -200}, {100, 100, 100}}, Obj{5, {-1000, -100, -50}, {200, 200, 200}}}}});
    const Block before = World();
    Run(1, WORLDCMD_WRAP_CHILDREN);
    EXPECT_EQ(Size(1), (Xyz{1000, 400, 350}));
    EXPECT_EQ(Position(1), (Xyz{0, -300, 800}));
    EXPECT_EQ(Position(3), (Xyz{500, 0, 0}));
    EXPECT_EQ(Position(5), (Xyz{0, 200, 150}));
    const uint8_t* rot = GetObjectAttr(1, ATTR_ROTATIONS);
    ASSERT_NE(rot, nullptr);
    EXPECT_EQ(LoadI32(rot, ROT_PIVOT), 1050);
    EXPECT_EQ(LoadI32(rot, ROT_PIVOT + 4), 360);
    EXPECT_EQ(LoadI32(rot, ROT_PIVOT + 8), 270);
    ExpectUndoRedo(before);
}

// The worker of Select new parent and Adopt child: a move under the object
// itself or one of its descendants, or one that makes the tree deeper than a
// world may be, is refused and changes nothing; an accepted one is one step.
TEST_F(HierarchyCommands, ReparentRefusesCyclesAndTooDeepTrees) {
    // A chain 1 > 2 > ... > 998 under the root, and 999 beside it holding 1000.
    Obj chain{998, {}, {10, 10, 10}};
    for (int n = 997; n >= 1; --n) chain = Obj{n, {}, {10, 10, 10}, -1, {}, {chain}};
    Build({chain, Obj{999, {}, {10, 10, 10}, -1, {}, {Obj{1000, {}, {10, 10, 10}}}}});
    const Block before = World();
    struct Case {
        int object, parent;
    };
    for (Case c : {Case{1, 1}, Case{1, 500}, Case{500, 998}, Case{0, 5}, Case{999, 998}}) {
        EXPECT_EQ(ReparentObject(H(c.object), H(c.parent)), -1) << c.object << " under " << c.parent;
        EXPECT_EQ(World(), before);
    }
    EXPECT_EQ(*gUndoJournalTop, UNDO_GROUP_END);
    // 1000 alone fits under the deepest object (999 levels).
    ASSERT_EQ(ReparentObject(H(1000), H(998)), 0);
    EXPECT_EQ(Parent(1000), 998);
    EXPECT_TRUE(Children(999).empty());
    std::string why;
    EXPECT_EQ(CheckWorldChunk(gWorldBlock, gWorldBlockUsed, &why), 0) << why;
    ExpectUndoRedo(before);
}

// Each command needs a current object other than the root.
TEST_F(HierarchyCommands, CommandsWithoutACurrentObjectSaySo) {
    Build({Obj{1, {}, {100, 100, 100}}});
    const Block before = World();
    for (uint32_t code : {WORLDCMD_UNGROUP_CHILDREN, WORLDCMD_GROUP_ENCLOSED, WORLDCMD_WRAP_CHILDREN}) {
        HeadlessClearAlerts();
        Run(-1, code);
        ASSERT_EQ(HeadlessAlerts().size(), 1u) << std::hex << code;
        EXPECT_EQ(HeadlessAlerts()[0].text, Msg(MSG_NO_CURRENT_OBJECT));
        EXPECT_EQ(World(), before);
    }
}

}  // namespace

// ---- choosing the object: Select new parent, Adopt new child -----------------------------------

namespace {

using Steps = std::vector<std::function<void()>>;

// The object list ("Select Object") shows the names sorted; its Select
// button hands the choice to the view. The clicks in the view run one per
// pump once the list has been shown.
bool sListShown = false;

// The list's answer: the script played on it, noting that it was shown.
void AnswerList(std::vector<T_DIALOGACTION> script) {
    sListShown = false;
    script.insert(script.begin(), DialogLook([] { sListShown = true; }));
    HeadlessDialogs().Queue(script);
}

// The steps, one per pump, from the pump after the list was shown.
void WhenListShown(Steps steps, int waits = 0) {
    HeadlessPostPerPump([=] {
        if (!sListShown && waits < 2000) return WhenListShown(steps, waits + 1);
        for (const auto& step : steps) HeadlessPostPerPump(step);
    });
}
// A click of the main button at (x, y).
Steps ClickAt(std::function<std::pair<int16_t, int16_t>()> where) {
    Steps steps;
    for (uint16_t buttons : {0, 0, 1, 0})
        steps.push_back([=] {
            const auto [x, y] = where();
            PointerDeviceSet(x, y, buttons);
        });
    return steps;
}

// Root 0 holds 1 "Arm" (holding 3 "Knob") at (1000, 0, 1000), 2 "Lamp" at
// (8000, 0, 8000) and 4 "Post" at (12000, 0, 2000). Knob lies at
// (1500, 500, 1500) in the world. The list for Knob shows Arm, Lamp, Post.
void BuildNamedTree() {
    HierarchyCommands::Build({Obj{1, {1000, 0, 1000}, {4000, 4000, 4000}, 0, {}, {Obj{3, {500, 500, 500}, {1000, 1000, 1000}, 0}}},
                              Obj{2, {8000, 0, 8000}, {2000, 2000, 2000}, 0}, Obj{4, {12000, 0, 2000}, {2000, 2000, 2000}, 0}},
                             {{1, "Arm"}, {2, "Lamp"}, {3, "Knob"}, {4, "Post"}});
}

}  // namespace

// Select new parent on Knob (the list: Arm, Lamp, Post): the second row
// (Lamp) with OK, the third (Post) by a double click, and Escape. A move
// keeps Knob's world position, makes it the new parent's first child and
// undoes to the byte; Escape changes nothing and records nothing.
TEST_F(HierarchyCommands, SelectNewParentFromTheList) {
    struct Case {
        const char* what;
        std::vector<T_DIALOGACTION> script;
        int parent;
        Xyz position;
    };
    const std::vector<Case> cases = {
        {"Lamp by its row", {DialogSelect(IDC_PICKOBJ_LIST, 1), DialogPress(IDOK)}, 2, {-6500, 500, -6500}},
        {"Post by a double click", {DialogDoubleClick(IDC_PICKOBJ_LIST, 2, 5)}, 4, {-10500, 500, -500}},
        {"Escape", {DialogEscape()}, 1, {500, 500, 500}},
    };
    for (const Case& c : cases) {
        BuildNamedTree();
        const Block before = World();
        const uint8_t* journal = gUndoJournalTop;
        HeadlessDialogs().ClearRuns();
        AnswerList(c.script);
        Run(3, WORLDCMD_SELECT_NEW_PARENT);
        ASSERT_EQ(HeadlessDialogs().Runs().size(), 1u) << c.what;
        const T_SCRIPTEDRUN& run = HeadlessDialogs().Runs().back();
        EXPECT_EQ(run.title, "Select Parent") << c.what;
        for (const T_SCRIPTEDCONTROL& control : run.controls)
            if (control.id == IDC_PICKOBJ_LIST) EXPECT_EQ(control.text, "Arm\nLamp\nPost") << c.what;
        EXPECT_EQ(Parent(3), c.parent) << c.what;
        EXPECT_EQ(Position(3), c.position) << c.what;
        EXPECT_EQ(gCurrentObject, 3) << c.what;
        if (c.parent == 1) {
            EXPECT_EQ(World(), before) << c.what;
            EXPECT_EQ(gUndoJournalTop, journal) << c.what;
        } else {
            EXPECT_EQ(Children(c.parent).front(), 3) << c.what;
            EXPECT_TRUE(Children(1).empty()) << c.what;
            ExpectUndoRedo(before);
        }
        ExitWorldEditor();
    }
}

// Adopt new child on Lamp (the list: Arm, Knob, Post): Post (third row)
// with OK becomes Lamp's child at Post's world place.
TEST_F(HierarchyCommands, AdoptNewChildFromTheList) {
    BuildNamedTree();
    const Block before = World();
    AnswerList({DialogSelect(IDC_PICKOBJ_LIST, 2), DialogPress(IDOK)});
    Run(2, WORLDCMD_ADOPT_NEW_CHILD);
    EXPECT_EQ(Parent(4), 2);
    EXPECT_EQ(Children(2), (std::vector<int>{4}));
    EXPECT_EQ(Position(4), (Xyz{4000, 0, -6000}));
    EXPECT_EQ(gCurrentObject, 2);
    ExpectUndoRedo(before);
}

// Adopt New Child in a world of seven named objects (1 holds 3, which holds
// 6 with a one-facet colour record of 5 bytes; 2 holds 5 and 7; 4 stands
// alone), after a nudge of 4: from every object and the root, each row of
// the list. A move is one step that Undo gives back to the byte and Redo
// takes again; a refused move (a cycle) changes nothing, and the next Undo
// takes back the nudge.
TEST_F(HierarchyCommands, AdoptNewChildFromEveryObjectUndoesToTheByte) {
    const std::vector<std::pair<int, const char*>> names = {{1, "Arm"}, {2, "Lamp"}, {3, "Knob"}, {4, "Post"},
                                                             {5, "Cap"}, {6, "Pin"},  {7, "Rod"}};
    for (int current = 0; current <= 7; ++current) {
        // The list holds the named objects other than the current one.
        for (int row = 0; row < (current == 0 ? 7 : 6); ++row) {
            SCOPED_TRACE("current " + std::to_string(current) + ", row " + std::to_string(row));
            Build({Obj{1, {1000, 0, 1000}, {4000, 4000, 4000}, 0, {},
                       {Obj{3, {500, 500, 500}, {1000, 1000, 1000}, 0, {},
                            {Obj{6, {100, 100, 100}, {200, 200, 200}, 0, {Attr(ATTR_CURRENT_COLOURS, {16})}}}}}},
                   Obj{2, {8000, 0, 8000}, {2000, 2000, 2000}, 0, {},
                       {Obj{5, {100, 0, 100}, {500, 500, 500}, 0}, Obj{7, {900, 0, 900}, {500, 500, 500}, 0}}},
                   Obj{4, {12000, 0, 2000}, {2000, 2000, 2000}, 0}},
                  names);
            const Block start = World();
            Run(4, WORLDCMD_NUDGE_FIRST);
            const Block before = World();
            ASSERT_NE(before, start);
            AnswerList({DialogSelect(IDC_PICKOBJ_LIST, row), DialogPress(IDOK)});
            Run(int16_t(current), WORLDCMD_ADOPT_NEW_CHILD);
            if (World() != before) {
                ExpectUndoRedo(before);
                gTimingDeviceStatus->milliseconds += 1000;
                DispatchWorldCommand(COMMONCMD_UNDO);
            }
            gTimingDeviceStatus->milliseconds += 1000;
            DispatchWorldCommand(COMMONCMD_UNDO);
            EXPECT_EQ(World(), start);
            ExitWorldEditor();
        }
    }
}

// Adopt new child offers Select: Select, then a click on Post in the view,
// and Post goes under Lamp at its world place, Lamp the current object
// again. Post picking itself changes nothing.
TEST_F(HierarchyCommands, AdoptNewChildByAPickInTheView) {
    for (int current : {2, 4}) {
        const int target = 4;
        BuildNamedTree();
        RedrawWorldView();
        int16_t px = -1, py = -1;
        for (int16_t y = 0; y < 480 && px < 0; y += 2)
            for (int16_t x = 0; x < 640 && px < 0; x += 2) {
                T_PICKRESULT r{};
                if (PickAtPoint(x, y, &r, kPickSkipNone)->object == target) px = x, py = y;
            }
        ASSERT_GE(px, 0) << "Post is not in view";
        const Block before = World();
        const uint8_t* journal = gUndoJournalTop;
        HeadlessDialogs().ClearRuns();
        AnswerList({DialogPress(IDC_PICKOBJ_SELECT)});
        WhenListShown(ClickAt([=] { return std::pair<int16_t, int16_t>{px, py}; }));
        Run(int16_t(current), WORLDCMD_ADOPT_NEW_CHILD);
        for (int k = 0; k < 4 && HeadlessPerPumpLeft() > 0; ++k) PumpMessages();
        ASSERT_EQ(HeadlessDialogs().Runs().size(), 1u) << current;
        EXPECT_EQ(HeadlessDialogs().Runs().back().result, int32_t(kPickInView)) << current;
        EXPECT_EQ(gCurrentObject, current);
        if (current == 2) {
            EXPECT_EQ(Parent(4), 2);
            EXPECT_EQ(Position(4), (Xyz{4000, 0, -6000}));
            ExpectUndoRedo(before);
        } else {
            EXPECT_EQ(World(), before);
            EXPECT_EQ(gUndoJournalTop, journal);
        }
        gEditorDialogWnd = 0;
        ExitWorldEditor();
    }
}

// Flags with Movable turned on takes a turned child (90 degrees about y,
// pivot 50 along its x) of 1 to the top level; its own rotation stays, and
// so does its pivot's place in the world: (1000, 0, 1000) + (3000, 200, 3000)
// + (50, 0, 0) = (4050, 200, 4000), so its position is (4000, 200, 4000).
// Movable turned off again puts it back under 1 (whose box holds it), where
// it started.
TEST_F(HierarchyCommands, MovableKeepsTheOwnRotationAndThePivotsPlace) {
    Build({Obj{1, {1000, 0, 1000}, {10000, 10000, 10000}, -1, {},
               {Obj{2, {3000, 200, 3000}, {400, 400, 400}, -1, {Rotations(0, 16384, 0, {50, 0, 0})}}}}});
    const uint8_t* rot = GetObjectAttr(2, ATTR_ROTATIONS);
    ASSERT_NE(rot, nullptr);
    const Block turn(rot, rot + LoadU16(rot, ATTRHEAD_LENGTH));
    const Block before = World();
    HeadlessDialogs().Queue({DialogPress(IDC_FLAG_MOVABLE), DialogPress(IDOK)});
    Run(2, WORLDCMD_FLAGS);
    EXPECT_TRUE(HeadlessAlerts().empty());
    EXPECT_NE(LoadU32(H(2), OBJ_FLAGS_A) & kFlagsAMovable, 0u);
    EXPECT_EQ(Parent(2), -1) << "a Movable object hangs from no parent";
    EXPECT_EQ(Position(2), (Xyz{4000, 200, 4000}));
    rot = GetObjectAttr(2, ATTR_ROTATIONS);
    ASSERT_NE(rot, nullptr);
    EXPECT_EQ(Block(rot, rot + LoadU16(rot, ATTRHEAD_LENGTH)), turn);
    ExpectUndoRedo(before);

    HeadlessDialogs().Queue({DialogPress(IDC_FLAG_MOVABLE), DialogPress(IDOK)});
    Run(2, WORLDCMD_FLAGS);
    EXPECT_EQ(Parent(2), 1);
    EXPECT_EQ(Position(2), (Xyz{3000, 200, 3000}));
}
