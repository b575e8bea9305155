// The world editor's commands that act on the current object through the
// view or an in-world dialogue, run through the command dispatcher on worlds
// the test builds: Add Attachments by a click on a facet, Resize box, Select
// and Drag, New world chunk, Drag Children, the Standard Attributes layer
// choice and the animated-colour list's transfers. Each ends with
// hand-worked bytes, and undo and redo give the world back byte for byte.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "devices/builtin_devices.h"
#include "editors/common/common_commands.h"
#include "editors/world/world_attributes.h"
#include "editors/world/world_codes.h"
#include "editors/world/world_commands.h"
#include "editors/world/world_editor.h"
#include "editors/world/world_layers.h"
#include "editors/world/world_mode_state.h"
#include "editors/world/world_selection.h"
#include "editors/world/world_tree.h"
#include "editors/world/world_view.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/hierarchy.h"
#include "engine/core/undo.h"
#include "engine/core/views.h"
#include "engine/dialogue/manager.h"
#include "engine/dialogue/pick_lists.h"
#include "engine/dialogue/resources.h"
#include "engine/shape/shape_data.h"
#include "engine/shape/shape_index.h"
#include "engine/start/engine_start.h"
#include "engine/storage/file_commands.h"
#include "engine/world_editor_services.h"
#include "host/headless/headless_host.h"
#include "shell/core/pick_dialogs.h"
#include "shell/core/attribute_dialogs.h"
#include "shell/core/dialogue_bridge.h"
#include "shell/core/shell_state.h"
#include "tests/support/world_builder.h"
#include "tests/support/bridge_stand_ins.h"

using namespace worldtest;

namespace {

using Block = std::vector<uint8_t>;
using Xyz = std::array<int32_t, 3>;
using Steps = std::vector<std::function<void()>>;
constexpr int32_t kWorldRoom = 65536;
// EDIT_W_RESIZE: its OK and Cancel items.
constexpr int16_t kResizeOk = 15, kResizeCancel = 16;
// Scan codes of the keys the dialogue scripts type.
constexpr uint8_t kScanDigit = 0x02, kScanTab = 0x0F;

uint8_t* H(int n) { return n == 0 ? gWorldBlock + kChunkHeaderSize : GetObjectHeader(uint32_t(n)); }
Xyz Get3(int n, int32_t field) {
    return {LoadI32(H(n), size_t(field)), LoadI32(H(n), size_t(field + 4)), LoadI32(H(n), size_t(field + 8))};
}
Xyz WorldOrigin(int n) {
    Xyz p = {0, 0, 0};
    LocalToWorldPosition(&p[0], &p[1], &p[2], uint32_t(n), 0, nullptr);
    return p;
}
Bytes RecordOf(int object, int type) {
    const uint8_t* r = GetObjectAttr(uint32_t(object), type);
    return r ? Bytes(r, r + LoadU16(r, ATTRHEAD_LENGTH)) : Bytes{};
}

struct BoxCommands : ::testing::Test {
    void SetUp() override {
        ASSERT_EQ(InitEngine(nullptr), 0);
        gTimingDeviceStatus->milliseconds = 1000;
        gDebounceCommand = 0;
    }
    void TearDown() override {
        EXPECT_EQ(HeadlessPerPumpLeft(), 0) << "steps of the pointer script were not run";
        ExitWorldEditor();
        RunExitRoutines();
    }
    // The tree under a root 20000 cubed (the built-in world's chunk header,
    // and so its view), with room to grow in place; the editor entered, the
    // journal empty.
    static void Build(std::vector<Obj> children, const std::vector<std::pair<int, const char*>>& names = {}) {
        const Block header(gWorldBlock, gWorldBlock + kChunkHeaderSize);
        LoadWorld(Obj{0, {}, {20000, 20000, 20000}, -1, {}, std::move(children)});
        uint8_t* roomy = static_cast<uint8_t*>(AllocMemory(gWorldBlockUsed + kWorldRoom));
        std::memcpy(roomy, gWorldBlock, size_t(gWorldBlockUsed));
        FreeMemory(gWorldBlock);
        gWorldBlock = roomy;
        gWorldBlockCapacity = gWorldBlockUsed + kWorldRoom;
        std::memcpy(gWorldBlock, header.data(), kChunkHeaderSize);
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
        gDirtyFlags = 0;
        HeadlessClearAlerts();
        HeadlessDialogs().ClearRuns();
    }
    static Block World() { return {gWorldBlock, gWorldBlock + gWorldBlockUsed}; }
    static void Run(int16_t current, uint32_t code) {
        SetCurrentObject(current);
        gTimingDeviceStatus->milliseconds += 1000;  // past the debounce
        DispatchWorldCommand(code);
        for (int k = 0; k < 8 && HeadlessPerPumpLeft() > 0; ++k) PumpMessages();
    }
    static void Undo() {
        gTimingDeviceStatus->milliseconds += 1000;
        DispatchWorldCommand(COMMONCMD_UNDO);
    }
    static void Redo() {
        gTimingDeviceStatus->milliseconds += 1000;
        DispatchWorldCommand(WORLDCMD_REDO);
    }
    // Undo gives `before` back, redo the world as the command left it.
    static void ExpectUndoRedo(const Block& before) {
        const Block after = World();
        Undo();
        EXPECT_EQ(World(), before) << FirstDifference(World(), before);
        Redo();
        EXPECT_EQ(World(), after) << FirstDifference(World(), after);
    }
    static std::string FirstDifference(const Block& a, const Block& b) {
        size_t k = 0;
        while (k < a.size() && k < b.size() && a[k] == b[k]) ++k;
        return "lengths " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + ", first difference at byte " +
               std::to_string(k);
    }
    // A point of the view where a pick finds `object`, and the facet found there.
    static bool FindInView(int16_t object, int16_t* px, int16_t* py, int16_t* facet) {
        RedrawWorldView();
        for (int16_t y = 4; y < 480; y += 4)
            for (int16_t x = 4; x < 640; x += 4) {
                T_PICKRESULT r{};
                if (PickAtPoint(x, y, &r, kPickSkipNone)->object == object) {
                    *px = x, *py = y, *facet = r.facet;
                    return true;
                }
            }
        return false;
    }
    // One pointer state per pump, from the next pump on.
    static void Script(const std::vector<std::array<int16_t, 3>>& states) {
        for (const auto& s : states) HeadlessPostPerPump([s] { PointerDeviceSet(s[0], s[1], uint16_t(s[2])); });
    }
    // The steps, one per pump, from the pump on which an in-world dialogue is open.
    static void WhenOpen(Steps steps, int waits = 0) {
        HeadlessPostPerPump([=] {
            if (gOpenDialogueCount == 0 && waits < 2000) return WhenOpen(steps, waits + 1);
            for (const auto& step : steps) HeadlessPostPerPump(step);
        });
    }
    // A click of the main button in the middle of an item of the dialogue on top.
    static Steps ClickItem(int16_t item) {
        Steps steps;
        for (uint16_t buttons : {0, 0, 1, 0})
            steps.push_back([=] {
                const T_ITEMSTATE& s = gOpenDialogues[gOpenDialogueCount].items[item];
                gTimingDeviceStatus->milliseconds += 500;
                PointerDeviceSet(int16_t((s.x0 + s.x1) / 2), int16_t((s.y0 + s.y1) / 2), buttons);
            });
        return steps;
    }
    // Keys typed: digits, and "\t" for TAB.
    static Steps Typed(const std::string& text) {
        Steps steps;
        for (char ch : text)
            steps.push_back([ch] {
                gTimingDeviceStatus->milliseconds += 500;
                if (ch == '\t') KeyboardDeviceKey(kScanTab, true, 9, 0);
                else KeyboardDeviceKey(kScanDigit, true, uint8_t(ch), 0);
            });
        return steps;
    }
    static Steps Then(Steps a, const Steps& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }
};

// ---- Add Attachments ------------------------------------------------------------------------

// The Lamp 2 is attached to a facet of the Table 1 by a click with the main
// button (the record made: {11, 12, 1 entry, facet, 2, 0}), a second click
// appends a second entry for the same facet, a click with the second button
// removes the first of them, and another removes the last, which takes the
// record with it: the world is as it was. Every step undoes to the byte.
TEST_F(BoxCommands, AddAttachmentsByClickingAFacet) {
    Build({Obj{1, {6000, 0, 6000}, {6000, 6000, 6000}, 0}, Obj{2, {500, 0, 500}, {500, 500, 500}, 0}});
    int16_t x = 0, y = 0, facet = 0;
    ASSERT_TRUE(FindInView(1, &x, &y, &facet));
    const Block original = World();
    const uint16_t runBefore = LoadU16(H(1), OBJ_RUN_LENGTH);
    auto click = [&](uint16_t button) {
        Script({{x, y, 0}, {x, y, int16_t(button)}, {x, y, 0}});
        Run(2, WORLDCMD_ADD_ATTACHMENTS);
    };
    const Bytes one = Attr(ATTR_ATTACHMENTS, Cat({I16s({1}), I16s({facet, 2, 0})}));
    const Bytes two = Attr(ATTR_ATTACHMENTS, Cat({I16s({2}), I16s({facet, 2, 0}), I16s({facet, 2, 0})}));

    Block before = World();
    click(POINTER_BUTTON_MAIN);
    EXPECT_EQ(RecordOf(1, ATTR_ATTACHMENTS), one);
    EXPECT_EQ(LoadU16(H(1), OBJ_RUN_LENGTH), runBefore + 12);
    EXPECT_TRUE(gDirtyFlags & CHUNKBIT_WORLD);
    EXPECT_EQ(gCurrentObject, 2);
    ExpectUndoRedo(before);

    before = World();
    click(POINTER_BUTTON_MAIN);
    EXPECT_EQ(RecordOf(1, ATTR_ATTACHMENTS), two);
    ExpectUndoRedo(before);

    before = World();
    click(POINTER_BUTTON_SECOND);
    EXPECT_EQ(RecordOf(1, ATTR_ATTACHMENTS), one);
    ExpectUndoRedo(before);

    click(POINTER_BUTTON_SECOND);
    EXPECT_EQ(RecordOf(1, ATTR_ATTACHMENTS), Bytes{});
    EXPECT_EQ(World(), original);
    EXPECT_TRUE(HeadlessAlerts().empty());

    // The second button where no entry of this object is: nothing changes.
    const uint8_t* journal = gUndoJournalTop;
    click(POINTER_BUTTON_SECOND);
    EXPECT_EQ(World(), original);
    EXPECT_EQ(gUndoJournalTop, journal);
}

// The world itself cannot carry attachments: the message names the type and
// nothing waits for a click.
TEST_F(BoxCommands, AddAttachmentsOnTheWorldItselfIsRefused) {
    Build({Obj{1, {6000, 0, 6000}, {6000, 6000, 6000}, 0}});
    const Block before = World();
    Run(0, WORLDCMD_ADD_ATTACHMENTS);
    ASSERT_EQ(HeadlessAlerts().size(), 1u);
    EXPECT_EQ(HeadlessAlerts()[0].text, "The world itself cannot have the attribute \"Attachments\".");
    EXPECT_EQ(World(), before);
}

// ---- Resize box ----------------------------------------------------------------------------------

// The Table 1 (4000 x 2000 x 1000, holding the Cup 3 at (500, 500, 500),
// 1000 cubed, with a distance instance of 8000000 / 8500000) goes to 8000 x 2000 x
// 500: x doubles, y stays, z halves. The Cup becomes 2000 x 1000 x 500 at
// (1000, 500, 250); the Table stays where it was; its sibling 2 is not
// touched. Its distance values follow the x factor only when the percentage
// is not 100. Cancel changes nothing and records nothing.
TEST_F(BoxCommands, ResizeBoxRescalesTheSubtree) {
    struct Case {
        const char* what;
        int16_t percent;
        bool ok;
        Bytes distance;
    };
    // Distances far beyond the view, so that drawing never marks them passed.
    const Bytes distance = Attr(ATTR_DISTANCE_INSTANCE, Cat({I32s({8000000, 8500000}), I16s({0, 0})}));
    const std::vector<Case> cases = {
        {"OK at 100 %", 100, true, distance},
        {"OK at 50 %", 50, true, Attr(ATTR_DISTANCE_INSTANCE, Cat({I32s({16000000, 17000000}), I16s({0, 0})}))},
        {"Cancel", 100, false, distance},
    };
    for (const Case& c : cases) {
        Build({Obj{1, {1000, 0, 1000}, {4000, 2000, 1000}, -1, {}, {Obj{3, {500, 500, 500}, {1000, 1000, 1000}, -1, {distance}}}},
               Obj{2, {9000, 0, 9000}, {700, 700, 700}}});
        const Block before = World();
        const uint8_t* journal = gUndoJournalTop;
        const Block sibling(H(2), H(2) + OBJ_HEADER_SIZE);
        // TAB from the title to the new size: x, y (left as it is), z, the percentage.
        WhenOpen(Then(Typed("\t8000\t\t500\t" + std::to_string(c.percent)), ClickItem(c.ok ? kResizeOk : kResizeCancel)));
        Run(1, WORLDCMD_RESIZE_BOX);
        if (!c.ok) {
            EXPECT_EQ(World(), before) << c.what;
            EXPECT_EQ(gUndoJournalTop, journal) << c.what;
            ExitWorldEditor();
            continue;
        }
        EXPECT_EQ(Get3(1, OBJ_SIZE), (Xyz{8000, 2000, 500})) << c.what;
        EXPECT_EQ(Get3(1, OBJ_POSITION), (Xyz{1000, 0, 1000})) << c.what;
        EXPECT_EQ(Get3(3, OBJ_SIZE), (Xyz{2000, 1000, 500})) << c.what;
        EXPECT_EQ(Get3(3, OBJ_POSITION), (Xyz{1000, 500, 250})) << c.what;
        EXPECT_EQ(RecordOf(3, ATTR_DISTANCE_INSTANCE), c.distance) << c.what;
        EXPECT_EQ(Block(H(2), H(2) + OBJ_HEADER_SIZE), sibling) << c.what;
        EXPECT_TRUE(gDirtyFlags & CHUNKBIT_WORLD) << c.what;
        ExpectUndoRedo(before);
        ExitWorldEditor();
    }
}

// ---- Select and Drag -----------------------------------------------------------------------------

// In the plan view the Table 1 is chosen with a shift key held, then a click
// on the Lamp 2 starts the drag; the pointer moves 40 pixels right and 20
// down before the button comes up. Both move by the same way in the plan
// (the world point under the pointer at the end less the one at the start;
// their heights stay); the Table's child keeps its place in the Table. With
// the second button held the child stays where it was in the world instead.
TEST_F(BoxCommands, SelectAndDragMovesTheChosenObjectsTogether) {
    for (uint16_t button : {uint16_t(POINTER_BUTTON_MAIN), uint16_t(POINTER_BUTTON_SECOND)}) {
        Build({Obj{1, {2000, 0, 2000}, {3000, 3000, 3000}, 0, {}, {Obj{3, {500, 500, 500}, {800, 800, 800}, 0}}},
               Obj{2, {6000, 0, 2000}, {3000, 3000, 3000}, 0}});
        SetCurrentObject(1);
        gTimingDeviceStatus->milliseconds += 1000;
        DispatchWorldCommand(WORLDCMD_PLAN);
        int16_t x1, y1, x2, y2, facet;
        ASSERT_TRUE(FindInView(1, &x1, &y1, &facet));
        ASSERT_TRUE(FindInView(2, &x2, &y2, &facet));
        const Xyz table = WorldOrigin(1), lamp = WorldOrigin(2), cup = WorldOrigin(3), cupLocal = Get3(3, OBJ_POSITION);
        int32_t from[3], to[3];
        PointerDeviceSet(x2, y2, 0);
        PumpMessages();
        SnapEditPosition(&from[0], &from[1], &from[2], 0, 0, 0, gViewType, 0, -1);
        PointerDeviceSet(int16_t(x2 + 40), int16_t(y2 + 20), 0);
        PumpMessages();
        SnapEditPosition(&to[0], &to[1], &to[2], 0, 0, 0, gViewType, 0, -1);
        const Xyz way = {to[0] - from[0], 0, to[2] - from[2]};
        ASSERT_NE(way[0], 0);
        ASSERT_NE(way[2], 0);
        const Block before = World();
        const int16_t b = int16_t(button);
        HeadlessPostPerPump([] { KeyboardDeviceKey(0x2A, true, 0, KBMOD_SHIFT); });
        Script({{x1, y1, 0}, {x1, y1, 1}, {x1, y1, 0}});
        HeadlessPostPerPump([] { KeyboardDeviceKey(0x2A, false, 0, 0); });
        Script({{x2, y2, 0}, {x2, y2, b}, {int16_t(x2 + 20), int16_t(y2 + 10), b}, {int16_t(x2 + 40), int16_t(y2 + 20), b},
                {int16_t(x2 + 40), int16_t(y2 + 20), 0}});
        Run(-1, WORLDCMD_SELECT_AND_DRAG);
        EXPECT_EQ(WorldOrigin(1), (Xyz{table[0] + way[0], table[1], table[2] + way[2]})) << button;
        EXPECT_EQ(WorldOrigin(2), (Xyz{lamp[0] + way[0], lamp[1], lamp[2] + way[2]})) << button;
        if (button == POINTER_BUTTON_MAIN) {
            EXPECT_EQ(Get3(3, OBJ_POSITION), cupLocal);
        } else {
            EXPECT_EQ(WorldOrigin(3), cup);
        }
        EXPECT_EQ(gCurrentObject, 2);
        ExpectUndoRedo(before);
        ExitWorldEditor();
    }
}

// ---- New world chunk, Drag Children, Play Options -----------------------------------------------------

// On a changed world, Cancel keeps it; Discard puts the built-in default
// world in its place, unchanged and named NOTNAMED.WLD, with nothing current.
TEST_F(BoxCommands, NewWorldChunkAsksThenTakesTheBuiltInWorld) {
    Build({Obj{1, {1000, 0, 1000}, {4000, 2000, 1000}}});
    gDirtyFlags |= CHUNKBIT_WORLD;
    const Block changed = World();
    HeadlessQueueAlertAnswer(RESULT_CANCEL);
    Run(1, COMMONCMD_NEW_WORLD_CHUNK);
    ASSERT_EQ(HeadlessAlerts().size(), 1u);
    EXPECT_EQ(World(), changed);
    EXPECT_TRUE(gDirtyFlags & CHUNKBIT_WORLD);

    HeadlessClearAlerts();
    HeadlessQueueAlertAnswer(RESULT_THIRD);  // Discard
    Run(1, COMMONCMD_NEW_WORLD_CHUNK);
    // The stored bytes are the built-in image's; the run-time fields of the
    // object headers (run length, parent and attribute links, the current
    // flag bits) are the world reset's.
    ASSERT_EQ(gWorldBlockUsed, gDefaultWorldLength);
    Block now = World(), image(gDefaultWorldData, gDefaultWorldData + gDefaultWorldLength);
    for (int n = -1; n < kMaxObjects; ++n) {
        const uint8_t* h = n < 0 ? H(0) : GetObjectHeader(uint32_t(n));
        if (!h) continue;
        const size_t at = size_t(h - gWorldBlock);
        for (auto [from, to] : {std::pair{OBJ_RUN_LENGTH, OBJ_NUMBER}, std::pair{OBJ_PARENT, OBJ_SIZE}, std::pair{OBJ_FLAGS_B, OBJ_HEADER_SIZE}})
            for (int32_t k = from; k < to; ++k) now[at + size_t(k)] = image[at + size_t(k)] = 0;
    }
    EXPECT_EQ(now, image) << FirstDifference(now, image);
    EXPECT_FALSE(gDirtyFlags & CHUNKBIT_WORLD);
    EXPECT_EQ(gCurrentObject, -1);
    EXPECT_EQ(gLayerCount, 0);
    EXPECT_EQ(gComponentName[COMP_WORLD], "NOTNAMED.WLD");
}

// Drag Children switches whether a drag leaves the children behind; Play
// Options is offered now that its dialog is there; the commands built here
// are offered, Resize box from the in-world Object menu.
TEST_F(BoxCommands, DragChildrenTogglesAndPlayOptionsIsOffered) {
    Build({Obj{1, {1000, 0, 1000}, {4000, 2000, 1000}}});
    const uint8_t was = gRenderOptionFlags & RENDEROPT_NO_DRAG_CHILDREN;
    Run(1, WORLDCMD_DRAG_CHILDREN);
    EXPECT_EQ(gRenderOptionFlags & RENDEROPT_NO_DRAG_CHILDREN, was ^ RENDEROPT_NO_DRAG_CHILDREN);
    Run(1, WORLDCMD_DRAG_CHILDREN);
    EXPECT_EQ(gRenderOptionFlags & RENDEROPT_NO_DRAG_CHILDREN, was);
    EXPECT_TRUE(WorldCommandAvailable(WORLDCMD_PLAY_OPTIONS));
    // Resize box, which the frame's menus do not offer, is an entry of the in-world Object menu.
    uint8_t* objectMenu = FindDialogueByName("MENU_W_OBJECT");
    ASSERT_NE(objectMenu, nullptr);
    EXPECT_EQ(uint32_t(GetDialValue(FindDialItem(objectMenu, 19), SLOT_ACTION)), uint32_t(WORLDCMD_RESIZE_BOX));
    for (uint32_t code : {uint32_t(WORLDCMD_ADD_ATTACHMENTS), uint32_t(COMMONCMD_NEW_WORLD_CHUNK), uint32_t(WORLDCMD_RESIZE_BOX),
                          uint32_t(WORLDCMD_DRAG_CHILDREN), uint32_t(WORLDCMD_SELECT_AND_DRAG)})
        EXPECT_TRUE(WorldCommandAvailable(code)) << std::hex << code;
}

// ---- the Standard Attributes layer choice --------------------------------------------------------

// Choose a layer: the layer list (layers 0 to 2, made for the Lamp on layer
// 2, sorted: Default, Layer 2, System) shows, its second row with OK puts
// the Table on layer 2; OK in the
// dialog stores it as one undo step.
TEST_F(BoxCommands, StandardAttributesChooseALayer) {
    Build({Obj{1, {1000, 0, 1000}, {4000, 2000, 1000}}, Obj{2, {9000, 0, 9000}, {700, 700, 700}}}, {{1, "Table"}, {2, "Lamp"}});
    StoreI16(H(2), OBJ_LAYER, 2);
    ResetUndoJournal();
    HeadlessDialogs().Queue({DialogPress(IDC_STD_SELECT_LAYER)});
    HeadlessDialogs().Queue({DialogSelect(IDC_PICKOBJ_LIST, 1), DialogPress(IDOK)});
    HeadlessDialogs().Queue({DialogPress(IDOK)});
    SetCurrentObject(1);
    const Block header(H(1), H(1) + OBJ_HEADER_SIZE);
    Run(1, kAttributeCommandBase + ATTR_STANDARD);
    std::string rows = "(no list)";
    for (const T_SCRIPTEDRUN& run : HeadlessDialogs().Runs())
        if (run.templateNumber == IDD_PICK_OBJECT)
            for (const T_SCRIPTEDCONTROL& c : run.controls)
                if (c.id == IDC_PICKOBJ_LIST) rows = c.text;
    EXPECT_EQ(rows, "Default\nLayer 2\nSystem");
    EXPECT_EQ(LoadI16(H(1), OBJ_LAYER), 2);
    Block expected = header;
    StoreI16(expected.data(), OBJ_LAYER, 2);
    EXPECT_EQ(Block(H(1), H(1) + OBJ_HEADER_SIZE), expected);
    EXPECT_GE(gLayerCount, 3);
    Undo();
    EXPECT_EQ(LoadI16(H(1), OBJ_LAYER), 0);
}

// ---- the animated-colour list's transfers -------------------------------------------------------------

// The animated-colour dialog comes with the colour dialogs; until then a
// stand-in of its class ends each pass with the next code of the script.
std::vector<uint32_t> sAnimatedColourPasses;
void AnimatedColourPass(const char*) {
    if (sAnimatedColourPasses.empty()) {
        gDialogueResult = int32_t(RESULT_CANCEL);
        return;
    }
    gDialogueResult = int32_t(sAnimatedColourPasses.front());
    sAnimatedColourPasses.erase(sAnimatedColourPasses.begin());
}

// The Table (shape 0) has current colours {7, 8, 9} and animated colours of
// 3 per cel, 2 cels {10 11 12, 20 21 22}. > Current puts the shown entry
// into the current colours at once; > Shape makes the record the shape's
// default animated colours (section 8); Next, then < Current takes the
// current colours (now 10 11 12) into the second entry, stored on OK. A
// second edit's < Shape takes the shape's section back whole. Four undos
// give the world and the shapes back byte for byte.
TEST_F(BoxCommands, AnimatedColoursGoToAndFromTheShapeAndTheCurrentColours) {
    BridgeStandIns standIns;
    standIns.Register({"CEditWAnimColDlg", nullptr, nullptr, AnimatedColourPass});
    const Bytes anim = Attr(ATTR_ANIMATED_COLOURS, Cat({I16s({3, 2}), Bytes{10, 11, 12, 20, 21, 22}}));
    Build({Obj{1, {1000, 0, 1000}, {4000, 2000, 1000}, 0, {Attr(ATTR_CURRENT_COLOURS, Bytes{7, 8, 9}), anim}}});
    ASSERT_EQ(CheckedShapeSection(ShapeRecordOf(0), SHAPE_SECTION_ANIMCOLOURS), nullptr);
    const Block world = World();
    const Block shapes(gShapeBlock, gShapeBlock + gShapeBlockUsed);
    SetCurrentObject(1);

    sAnimatedColourPasses = {ATTRRESULT_TO_CURRENT, ATTRRESULT_TO_SHAPE, ATTRRESULT_NEXT, ATTRRESULT_FROM_CURRENT, RESULT_OK};
    EditListAttribute(ATTR_ANIMATED_COLOURS, "EDIT_W_ACL");
    EXPECT_TRUE(sAnimatedColourPasses.empty());
    EXPECT_EQ(RecordOf(1, ATTR_CURRENT_COLOURS), Attr(ATTR_CURRENT_COLOURS, Bytes{10, 11, 12}));
    EXPECT_EQ(RecordOf(1, ATTR_ANIMATED_COLOURS), Attr(ATTR_ANIMATED_COLOURS, Cat({I16s({3, 2}), Bytes{10, 11, 12, 10, 11, 12}})));
    const uint8_t* section = CheckedShapeSection(ShapeRecordOf(0), SHAPE_SECTION_ANIMCOLOURS);
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(Bytes(section, section + LoadU16(section, T_SHAPESECTION::kLength)),
              Cat({I16s({SHAPE_SECTION_ANIMCOLOURS, 14, 3, 2}), Bytes{10, 11, 12, 20, 21, 22}}));
    EXPECT_TRUE(gDirtyFlags & CHUNKBIT_SHAPES);

    sAnimatedColourPasses = {ATTRRESULT_FROM_SHAPE, RESULT_OK};
    EditListAttribute(ATTR_ANIMATED_COLOURS, "EDIT_W_ACL");
    EXPECT_EQ(RecordOf(1, ATTR_ANIMATED_COLOURS), anim);

    for (int k = 0; k < 4; ++k) Undo();
    EXPECT_EQ(World(), world);
    EXPECT_EQ(Block(gShapeBlock, gShapeBlock + gShapeBlockUsed), shapes);
}

}  // namespace
