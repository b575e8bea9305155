// An attachment made through the attribute editor on a world the test builds:
// the Edit Attachments dialog's Select chooses the attached object from the
// name list ("Select Object", scripted through the headless host), OK stores
// the record, undo and redo give it back byte for byte, and in the viewer the
// attached child follows its turning and moving host frame by frame while the
// host's drawn entry lists it.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devices/builtin_devices.h"
#include "editors/world/world_attributes.h"
#include "editors/world/world_commands.h"
#include "editors/world/world_editor.h"
#include "editors/world/world_selection.h"
#include "editors/world/world_tree.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/config.h"
#include "engine/core/display_device.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/hierarchy.h"
#include "engine/core/undo.h"
#include "engine/dialogue/manager.h"
#include "engine/dialogue/pick_lists.h"
#include "engine/run/beholder.h"
#include "engine/run/renderer.h"
#include "engine/start/engine_start.h"
#include "engine/world_editor_services.h"
#include "host/headless/frame_runner.h"
#include "host/headless/headless_host.h"
#include "shell/core/attribute_dialogs.h"
#include "shell/core/pick_dialogs.h"
#include "tests/support/test_support.h"
#include "tests/support/world_builder.h"

using namespace worldtest;

namespace {

using Block = std::vector<uint8_t>;
using Point = std::array<int32_t, 3>;
constexpr int32_t kWorldRoom = 65536;
constexpr int16_t kTable = 1, kLamp = 2, kVase = 3;

Bytes NameRecord(int number, const char* name) {
    Bytes r(kObjectNameRecordSize, 0);
    StoreU16(r.data(), OBJNAMEREC_LENGTH, kObjectNameRecordSize);
    StoreI16(r.data(), OBJNAMEREC_NUMBER, int16_t(number));
    std::memcpy(r.data() + OBJNAMEREC_NAME, name, std::strlen(name));
    return r;
}
const Bytes kEnd = {0xFF, 0xFF};

struct Attachment : ::testing::Test {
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
    // Root 0 holds the Table 1 (turning 180 degrees about y per frame round
    // its centre, and holding the Vase 3) and the Lamp 2. Named: the Lamp and
    // the Vase (the Table has no name, so it is not in the list).
    void Build() {
        Block header(gWorldBlock, gWorldBlock + kChunkHeaderSize);
        LoadWorld(Obj{0, {}, {20000, 20000, 20000}, -1, {},
                      {Obj{kTable, {1000, 0, 1000}, {4000, 4000, 4000}, 0,
                           {Rotations(0, 0, 0, {2000, 2000, 2000}),
                            Attr(ATTR_ANGULAR_VELOCITY, I16s({0, -32768, 0, 0, -32768, 0}))},
                           {Obj{kVase, {500, 500, 500}, {1000, 1000, 1000}, 0}}},
                       Obj{kLamp, {8000, 0, 8000}, {2000, 2000, 2000}, 0}}});
        // Room to grow in place, so that the edits do not move the block.
        uint8_t* roomy = static_cast<uint8_t*>(AllocMemory(gWorldBlockUsed + kWorldRoom));
        std::memcpy(roomy, gWorldBlock, size_t(gWorldBlockUsed));
        FreeMemory(gWorldBlock);
        gWorldBlock = roomy;
        gWorldBlockCapacity = gWorldBlockUsed + kWorldRoom;
        std::memcpy(gWorldBlock, header.data(), kChunkHeaderSize);
        StoreI32(gWorldBlock, CHUNK_STAMP_OFFSET, 0);
        const Bytes list = Cat({kEnd, NameRecord(kLamp, "Lamp"), kEnd, NameRecord(kVase, "Vase"), kEnd, kEnd});
        const int32_t at = gWorldBlockUsed;
        ReplaceWorldBytes(gWorldBlock + at, int32_t(list.size()), 0, nullptr, list.data());
        gWorldRecordList = gWorldBlock + at;
        StoreI32(gWorldBlock, CHUNK_TABLE_OFFSET, at);
        ResetWorldForRun(gWorldBlock + kChunkHeaderSize, gShapeBlock + kChunkHeaderSize);
        ASSERT_EQ(EnterWorldEditor(), 0);
        ResetUndoJournal();
        HeadlessClearAlerts();
        HeadlessDialogs().ClearRuns();
    }
    static Block World() { return {gWorldBlock, gWorldBlock + gWorldBlockUsed}; }
    static void Run(uint32_t code, std::vector<T_DIALOGACTION> script) {
        if (!script.empty()) HeadlessDialogs().Queue(std::move(script));
        gTimingDeviceStatus->milliseconds += 1000;  // past the debounce
        DispatchWorldCommand(code);
    }
    static Bytes RecordOf(int object, int type) {
        const uint8_t* r = GetObjectAttr(uint32_t(object), type);
        return r ? Bytes(r, r + LoadU16(r, ATTRHEAD_LENGTH)) : Bytes{};
    }
    // The object numbers of the kind-4 record of `object`'s entry in drawing
    // list 0 (empty when the object was not drawn or carries none).
    static std::vector<int> DrawnAttachments(int16_t object) {
        std::vector<int> found;
        std::function<void(const uint8_t*)> walk = [&](const uint8_t* e) {
            for (int guard = 0; e && guard < 10000; ++guard, e = Link(e, DLE_NEXT)) {
                if (LoadU32(e, DLE_HEADER) && LoadI16(e, DLE_OBJECT) == object) {
                    for (uint32_t at = LoadU16(e, DLE_HEADER_LENGTH); LoadI16(e, at + DRAWREC_KIND) != -1;
                         at += LoadU16(e, at + DRAWREC_LENGTH)) {
                        if (LoadI16(e, at + DRAWREC_KIND) != DRAWREC_ATTACHMENTS) continue;
                        for (uint32_t k = DRAWREC_DATA; k + 2 <= LoadU16(e, at + DRAWREC_LENGTH); k += 2)
                            found.push_back(LoadU16(e, at + k));
                        break;
                    }
                }
                walk(Link(e, DLE_FIRST_CHILD));
            }
        };
        walk(Link(gDrawListBuffers[0], DLE_FIRST_CHILD));
        return found;
    }
    static uint8_t* Link(const uint8_t* e, int32_t field) { return static_cast<uint8_t*>(PtrOf(LoadU32(e, field))); }
    static Point WorldOrigin(int16_t object) {
        int32_t p[1][3] = {{0, 0, 0}};
        LocalToWorldPositions(p, 1, uint32_t(object), 0, nullptr);
        return {p[0][0], p[0][1], p[0][2]};
    }
};

}  // namespace

TEST_F(Attachment, ChosenByNameAndFollowingItsHostInTheViewer) {
    Build();
    SetCurrentObject(kTable);
    const Block original = World();
    // "Create it?" answered OK; facet 2 typed, Select, the second row of the
    // name list (Lamp, Vase) clicked and the list's OK; the dialog's OK.
    HeadlessDialogs().Queue({DialogPress(IDOK)});
    HeadlessDialogs().Queue({DialogSetText(IDC_ATT_FACET, "2"), DialogPress(IDC_ATT_SELECT), DialogPress(IDOK)});
    HeadlessDialogs().Queue({DialogSelect(IDC_PICKOBJ_LIST, 1), DialogPress(IDOK)});
    Run(kAttributeCommandBase + ATTR_ATTACHMENTS, {});
    EXPECT_EQ(RecordOf(kTable, ATTR_ATTACHMENTS), Attr(11, Cat({I16s({1}), I16s({2, kVase, 0})})));
    // The object field showed the chosen name when the dialog closed, and
    // the current object stayed the host.
    const T_SCRIPTEDRUN& run = HeadlessDialogs().Runs().back();
    ASSERT_EQ(run.templateNumber, IDD_ATTACHMENTS);
    for (const T_SCRIPTEDCONTROL& c : run.controls) {
        if (c.id == IDC_ATT_OBJECT) {
            EXPECT_EQ(c.text, "Vase");
        }
    }
    EXPECT_EQ(gCurrentObject, kTable);

    const Block attached = World();
    Run(COMMONCMD_UNDO, {});
    EXPECT_EQ(World(), original);
    Run(WORLDCMD_REDO, {});
    EXPECT_EQ(World(), attached);

    // The viewer: the Table turns half a turn about its centre (2000, 2000,
    // 2000) each frame and the test moves it 300 along x before each. The
    // Vase's corner (500, 500, 500) in the Table is at (500, 500, 500) or,
    // turned, at (3500, 500, 3500); the Table's position is added. The
    // Table's entry in the drawing list carries the Vase.
    ExitWorldEditor();
    ASSERT_EQ(EnterBeholder(gMainViewNumber), 1);
    ASSERT_EQ(LoadU16(GetObjectAttr(kTable, ATTR_ROTATIONS), ROT_ANGLES + 2), 0);
    EXPECT_EQ(WorldOrigin(kVase), (Point{1500, 500, 1500}));
    const Point expected[] = {{4800, 500, 4500}, {2100, 500, 1500}, {5400, 500, 4500}};
    for (int frame = 1; frame <= 3; ++frame) {
        SCOPED_TRACE(frame);
        uint8_t* table = GetObjectHeader(kTable);
        StoreI32(table, OBJ_POSITION, LoadI32(table, OBJ_POSITION) + 300);
        ASSERT_EQ(HeadlessRunFrames(1).frames, 1);
        EXPECT_EQ(LoadU16(GetObjectAttr(kTable, ATTR_ROTATIONS), ROT_ANGLES + 2), frame % 2 ? 32768 : 0);
        EXPECT_EQ(WorldOrigin(kVase), expected[frame - 1]);
        EXPECT_EQ(WorldOrigin(kLamp), (Point{8000, 0, 8000}));
        const std::vector<int> drawn = DrawnAttachments(kTable);
        ASSERT_EQ(drawn.size(), 1u);  // length (1 + 2) x 2: the head and one word
        EXPECT_EQ(drawn[0] & 0x7FFF, kVase);
    }
    LeaveBeholder();
    ASSERT_EQ(EnterWorldEditor(), 0);
    EXPECT_EQ(RecordOf(kTable, ATTR_ATTACHMENTS), Attr(11, Cat({I16s({1}), I16s({2, kVase, 0})})));
}
