// Random walks of editor actions on a small world, from a seed: selections,
// renames, clones, deletes, the hierarchy commands, nudges and box steps, the
// Flags dialog, layer edits, shape-editor sessions, Undo, Redo, and save and
// reopen. After every action the world must pass the world verifier; after
// about half of the actions that changed the world, Undo must give back the
// bytes before it (a command the editor records as two steps takes two, and
// a run of nudges on one object is one step) and
// Redo the bytes after it (Clone and Delete keep no redo, as the editor
// gives them); a world saved and reopened, saved and reopened again, must
// come back with the same bytes.
//
// A handful of fixed seeds run in the suite. Longer walks run through
// scripts/undo-walk, which sets FW_UNDO_WALK_SEED and FW_UNDO_WALK_ACTIONS for
// UndoWalk.FromTheEnvironment.
#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>
#include <cstring>
#include <deque>
#include <iterator>
#include <random>
#include <algorithm>
#include <string>
#include <vector>

#include "editors/shape/shape_codes.h"
#include "editors/shape/shape_commands.h"
#include "editors/shape/shape_editor.h"
#include "editors/world/world_commands.h"
#include "editors/world/world_editor.h"
#include "editors/world/world_layers.h"
#include "editors/world/world_selection.h"
#include "editors/world/world_tree.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/undo.h"
#include "engine/core/world_clock.h"
#include "engine/core/world_db.h"
#include "engine/run/beholder.h"
#include "engine/start/engine_start.h"
#include "engine/world_editor_services.h"
#include "host/headless/headless_host.h"
#include "shell/core/attribute_dialogs.h"
#include "shell/core/autosound_dialogs.h"
#include "shell/core/dialogue_bridge.h"
#include "shell/core/layers_dialog.h"
#include "shell/core/lighting_list_dialogs.h"
#include "shell/core/view_option_dialogs.h"
#include "shell/core/object_name_dialog.h"
#include "shell/core/shape_name_dialog.h"
#include "tests/support/test_support.h"
#include "tests/support/world_builder.h"

using namespace worldtest;

namespace {

using Block = std::vector<uint8_t>;

const Bytes kEnd = {0xFF, 0xFF};

Bytes NameRecord(int number, const char* name) {
    Bytes r(kObjectNameRecordSize, 0);
    StoreU16(r.data(), OBJNAMEREC_LENGTH, kObjectNameRecordSize);
    StoreI16(r.data(), OBJNAMEREC_NUMBER, int16_t(number));
    std::memcpy(r.data() + OBJNAMEREC_NAME, name, std::strlen(name));
    return r;
}

// The commands a walk picks from, with what the check after them expects.
// The world bytes past which a walk clones no more.
constexpr int32_t kLargestWalkWorld = 32768;

// The first six nudges move; the twelve after them step a side of the box.
constexpr uint32_t kMoveCommands = 6;

enum class Kind {
    Recorded,   // one step (or the editor's two) that Undo and Redo give back
    NoRedo,     // one step that Undo gives back and Redo does not redo
    Unrecorded, // changes the world without a step (layer edits)
};
struct Action {
    const char* name;
    uint32_t code;
    Kind kind;
};
constexpr Action kWorldActions[] = {
    {"Nudge Forward", WORLDCMD_NUDGE_FIRST, Kind::Recorded},
    {"Nudge Left", WORLDCMD_NUDGE_FIRST + 2, Kind::Recorded},
    {"Nudge Up", WORLDCMD_NUDGE_FIRST + 4, Kind::Recorded},
    {"Expand Right", WORLDCMD_NUDGE_FIRST + 9, Kind::Recorded},
    {"Expand Back", WORLDCMD_NUDGE_FIRST + 7, Kind::Recorded},
    {"Shrink Back", WORLDCMD_NUDGE_FIRST + 13, Kind::Recorded},
    {"Shrink Left", WORLDCMD_NUDGE_FIRST + 14, Kind::Recorded},
    {"Top Level Object", WORLDCMD_TOP_LEVEL_OBJECT, Kind::Recorded},
    {"Exclude From Parent", WORLDCMD_EXCLUDE_FROM_PARENT, Kind::Recorded},
    {"Include In Enclosing", WORLDCMD_INCLUDE_IN_ENCLOSING, Kind::Recorded},
    {"Group Enclosed", WORLDCMD_GROUP_ENCLOSED, Kind::Recorded},
    {"Ungroup Children", WORLDCMD_UNGROUP_CHILDREN, Kind::Recorded},
    {"Wrap Children", WORLDCMD_WRAP_CHILDREN, Kind::Recorded},
    {"Flags", WORLDCMD_FLAGS, Kind::Recorded},
    {"Clone", WORLDCMD_CLONE, Kind::NoRedo},
    {"Delete", WORLDCMD_DELETE, Kind::NoRedo},
};

struct Walk {
    std::mt19937 rng;
    TempDir dir;
    std::deque<std::string> log;  // the latest actions, for the failure message
    int32_t names = 0;
    int32_t saves = 0;
    bool failed = false;
    // A run of moves (kind 0) or box steps (kind 1) on one object is one
    // step: the bytes before its first command.
    int32_t runKind = -1;
    int16_t runObject = -1;
    Block runBefore;

    explicit Walk(uint32_t seed) : rng(seed) {}

    int32_t Pick(int32_t n) { return int32_t(std::uniform_int_distribution<int32_t>(0, n - 1)(rng)); }
    bool Chance(int32_t percent) { return Pick(100) < percent; }

    // The world's bytes, less the run-time references of each object header
    // (its parent and its attribute array): they follow the block where it
    // moves, and an Undo rebuilds them rather than giving them back. The
    // view's drawing marks the distance instances the eye has passed in the
    // flags: they follow the view, not the edits.
    static Block World() {
        Block b(gWorldBlock, gWorldBlock + gWorldBlockUsed);
        for (uint32_t n = 0; n < uint32_t(kMaxObjects); ++n) {
            const uint8_t* h = GetObjectHeader(n);
            if (!h || h < gWorldBlock || size_t(h - gWorldBlock) + OBJ_HEADER_SIZE > b.size()) continue;
            const size_t at = size_t(h - gWorldBlock);
            std::fill_n(b.begin() + ptrdiff_t(at + OBJ_PARENT), 4, uint8_t(0));
            std::fill_n(b.begin() + ptrdiff_t(at + OBJ_ATTRS), 4, uint8_t(0));
            StoreU32(b.data() + at, OBJ_FLAGS_B, LoadU32(b.data() + at, OBJ_FLAGS_B) & ~kFlagsBDistancePassed);
        }
        return b;
    }
    static void Run(uint32_t code) {
        gTimingDeviceStatus->milliseconds += 1000;  // past the debounce of a repeated command
        DispatchWorldCommand(code);
        for (int k = 0; k < 16 && HeadlessPerPumpLeft() > 0; ++k) PumpMessages();
    }
    static std::string Prompt() { return gEditorPromptText; }
    // Whether the action asked to go on without undo (a change larger than
    // the journal): then it keeps no step to check.
    static bool UndoGivenUp() {
        for (const HeadlessAlert& a : HeadlessAlerts())
            if (a.text == Msg(MSG_UNDO_WILL_BE_LOST)) return true;
        return false;
    }

    void Note(const std::string& what) {
        log.push_back(what);
        if (log.size() > 40) log.pop_front();
    }
    std::string History() const {
        std::string out;
        for (const std::string& s : log) out += "  " + s + "\n";
        return out;
    }
    void Fail(const std::string& what) {
        if (failed) return;
        failed = true;
        for (const HeadlessAlert& al : HeadlessAlerts()) Note("  alert: " + al.text);
        ADD_FAILURE() << what << "\nthe latest actions:\n" << History();
    }
    void Verify(const char* when) {
        std::string why;
        if (CheckWorldChunk(gWorldBlock, gWorldBlockUsed, &why) != 0) Fail(std::string(when) + ": the world verifier refuses the world: " + why);
    }

    // A live object other than the root (its number), or -1 when none.
    int16_t SomeObject() {
        std::vector<int16_t> live;
        for (int16_t n = 1; n < 64; ++n)
            if (GetObjectHeader(uint32_t(n))) live.push_back(n);
        return live.empty() ? -1 : live[size_t(Pick(int32_t(live.size())))];
    }

    // Undo must give `before` back (in at most two steps); then Redo gives
    // `after` when the step keeps its redo.
    void CheckUndoRedo(const Block& before, const Block& after, Kind kind) {
        int undos = 0;
        while (undos < 2) {
            Run(COMMONCMD_UNDO);
            ++undos;
            Verify("after the check's Undo");
            if (World() == before) break;
        }
        if (World() != before) {
            const Block now = World();
            size_t at = 0;
            while (at < now.size() && at < before.size() && now[at] == before[at]) ++at;
            Note("  sizes " + std::to_string(before.size()) + " / " + std::to_string(now.size()) + ", first difference at " +
                 std::to_string(at) + " list at " + std::to_string(gWorldRecordList ? gWorldRecordList - gWorldBlock : -1));
            Fail("Undo did not give back the bytes before the action (prompt \"" + Prompt() + "\")");
            return;
        }
        if (undos > 1) return;  // the redo holds only the last of the steps
        Run(WORLDCMD_REDO);
        Verify("after the check's Redo");
        if (World() == after) return;
        if (kind == Kind::NoRedo && World() == before && Prompt() == Msg(MSG_NOTHING_TO_REDO)) return;
        Fail("Redo did not give back the bytes after the action (prompt \"" + Prompt() + "\")");
    }

    void WorldAction() {
        const Action& a = kWorldActions[size_t(Pick(int32_t(std::size(kWorldActions))))];
        const int16_t n = SomeObject();
        if (n < 0) return;
        // Clones double a subtree: past a size the walk stops making the world larger.
        if (a.code == WORLDCMD_CLONE && gWorldBlockUsed > kLargestWalkWorld) return;
        SetCurrentObject(n);
        Note(std::string(a.name) + " on " + std::to_string(n));
        Block before = World();
        const bool nudge = a.code >= WORLDCMD_NUDGE_FIRST && a.code <= WORLDCMD_NUDGE_LAST;
        const int32_t kind = nudge ? (a.code - WORLDCMD_NUDGE_FIRST < kMoveCommands ? 0 : 1) : -1;
        if (nudge && kind == runKind && n == runObject) before = runBefore;
        else runBefore = before;
        runKind = kind;
        runObject = n;
        Run(a.code);
        Verify(a.name);
        const Block after = World();
        for (const HeadlessAlert& al : HeadlessAlerts()) Note("  alert: " + al.text);
        Note("  prompt: " + Prompt() + ", world " + std::to_string(gWorldBlockUsed) + " bytes");
        if (after != before && a.kind != Kind::Unrecorded && !UndoGivenUp() && Chance(50)) {
            CheckUndoRedo(before, after, a.kind);
            runKind = -1;
        }
    }

    void Rename() {
        runKind = -1;
        const int16_t n = SomeObject();
        if (n < 0) return;
        SetCurrentObject(n);
        const bool cancel = Chance(20);
        const std::string name = "N" + std::to_string(++names);
        Note("Rename " + std::to_string(n) + (cancel ? " (cancelled)" : " to " + name));
        if (cancel) HeadlessDialogs().Queue({DialogEscape()});
        else HeadlessDialogs().Queue({DialogSetText(IDC_OBJECT_NAME, name), DialogPress(IDOK)});
        const Block before = World();
        Run(WORLDCMD_RENAME);
        Verify("Rename");
        const Block after = World();
        if (after != before && !UndoGivenUp() && Chance(50)) CheckUndoRedo(before, after, Kind::Recorded);
    }

    // Edit Layers: Add, a Delete of a row, or a Cancel, then OK. No undo.
    void Layers() {
        runKind = -1;
        const int32_t which = Pick(3);
        static const char* kWhat[] = {"Add", "Delete row 2", "Cancel"};
        Note(std::string("Edit Layers: ") + kWhat[which]);
        if (which == 0) HeadlessDialogs().Queue({DialogPress(IDC_LAYERS_ADD)});
        if (which == 1) HeadlessDialogs().Queue({DialogSelect(IDC_LAYERS_LIST, 2), DialogPress(IDC_LAYERS_DELETE)});
        HeadlessDialogs().Queue({DialogPress(which == 2 ? IDCANCEL : IDOK)});
        Run(WORLDCMD_EDIT_LAYERS);
        Verify("Edit Layers");
    }

    void UndoOrRedo() {
        runKind = -1;
        const bool undo = Chance(60);
        Note(undo ? "Undo" : "Redo");
        const Block before = World();
        Run(undo ? COMMONCMD_UNDO : WORLDCMD_REDO);
        Verify(undo ? "Undo" : "Redo");
        // An undo taken back at once: Redo gives the bytes before the Undo,
        // unless the step keeps no redo.
        if (undo && World() != before && Chance(50)) {
            const Block undone = World();
            Run(WORLDCMD_REDO);
            Verify("Redo after Undo");
            if (World() != before && !(World() == undone && Prompt() == Msg(MSG_NOTHING_TO_REDO)))
                Fail("Redo did not give back the bytes before the Undo (prompt \"" + Prompt() + "\")");
        }
    }

    // Save and reopen twice: the world reopened from the second save holds
    // the same bytes as the one reopened from the first (a file carries its
    // own name and save count, and an opened world gets its layer record, so
    // the comparison is of the reopened worlds).
    void SaveAndReopen() {
        runKind = -1;
        Note("Save, reopen, save and reopen");
        Block reopened[2];
        for (Block& w : reopened) {
            const std::string path = dir.file("W" + std::to_string(++saves) + ".ZQL");
            HeadlessQueueFileChoice(path);
            Run(COMMONCMD_SAVE_AS);
            HeadlessQueueFileChoice(path);
            Run(COMMONCMD_OPEN);
            Verify("the reopened world");
            // The chunk header's text names the file and counts its saves:
            // the record list's offset is all of it compared.
            w = World();
            std::fill(w.begin(), w.begin() + kChunkHeaderSize, uint8_t(0));
            StoreI32(w.data(), CHUNK_TABLE_OFFSET, LoadI32(gWorldBlock, CHUNK_TABLE_OFFSET));
        }
        if (reopened[0] != reopened[1]) {
            size_t at = 0;
            while (at < reopened[0].size() && at < reopened[1].size() && reopened[0][at] == reopened[1][at]) ++at;
            Fail("the world saved and reopened twice differs from the one reopened once (" +
                 std::to_string(reopened[0].size()) + " and " + std::to_string(reopened[1].size()) +
                 " bytes, the first difference at " + std::to_string(at) + ")");
        }
    }

    // A session of the shape editor on an object: a cancelled or a named
    // Duplicate, or nothing, then back to the world editor (which commits).
    void ShapeSession() {
        runKind = -1;
        const int16_t n = SomeObject();
        if (n < 0) return;
        SetCurrentObject(n);
        const int32_t which = Pick(3);
        static const char* kWhat[] = {"Duplicate cancelled", "Duplicate named", "nothing"};
        Note("Shape editor on " + std::to_string(n) + ": " + kWhat[which]);
        ExitWorldEditor();
        if (EnterShapeEditor() != 0) {
            Fail("the shape editor did not start");
            EnterWorldEditor();
            return;
        }
        Verify("the world with the shape editor's copy");
        if (which == 0) {
            HeadlessDialogs().Queue({DialogEscape()});
            gTimingDeviceStatus->milliseconds += 1000;
            DispatchShapeCommand(SHAPECMD_DUPLICATE_SHAPE);
        } else if (which == 1) {
            HeadlessDialogs().Queue({DialogSetText(IDC_SHAPE_NAME, "S" + std::to_string(++names)), DialogPress(IDOK)});
            gTimingDeviceStatus->milliseconds += 1000;
            DispatchShapeCommand(SHAPECMD_DUPLICATE_SHAPE);
        }
        Verify("the shape editor's command");
        gShapeEditorExitCode = MODE_WORLD_EDITOR;
        ExitShapeEditor();
        EnterWorldEditor();
        Verify("back from the shape editor");
    }

    // ---- the attribute dialogs ----
    // One of them on a random object: a light source (made, its brightness
    // typed, or deleted), a bend inserted, a facet texture entry, a
    // textures-used list, a distance instance at the current distance, the
    // sounds-used list, an autosound added or deleted with purge. A record
    // the object lacks is made after the question is answered OK.
    void AttributeDialog() {
        runKind = -1;
        const int16_t n = SomeObject();
        if (n < 0) return;
        SetCurrentObject(n);
        struct Edit {
            const char* name;
            int16_t type;
            std::vector<std::vector<T_DIALOGACTION>> scripts;
        };
        const std::string number = std::to_string(Pick(20000) - 10000);
        const Edit edits[] = {
            {"Light Source", ATTR_LIGHT_SOURCE, {{DialogSetText(IDC_LIG_BRIGHTNESS, number), DialogPress(IDOK)}}},
            {"Light Source deleted", ATTR_LIGHT_SOURCE, {{DialogPress(IDC_LIG_DELETE)}}},
            {"Bending", ATTR_BENDING,
             {{DialogSetText(IDC_BEN_CURRENT_X, "90"), DialogPress(IDC_BEN_INSERT)}, {DialogPress(IDC_INSERT_LAST)},
              {DialogPress(IDOK)}}},
            {"Facet Textures", ATTR_TEXTURE, {{DialogSetText(IDC_TXR_FACET, "1"), DialogPress(IDOK)}}},
            {"Textures Used", ATTR_TEXTURES_USED, {{DialogPress(IDOK)}}},
            {"Distance Instance", ATTR_DISTANCE_INSTANCE, {{DialogPress(IDC_DIS_CURRENT)}, {DialogPress(IDOK)}}},
            {"Sounds Used", ATTR_SOUNDS_USED, {{DialogPress(IDOK)}}},
            {"Autosounds", ATTR_AUTOSOUNDS, {{DialogPress(IDOK)}}},
            {"Autosound deleted with purge", ATTR_AUTOSOUNDS, {{DialogPress(IDC_ASN_DELETE)}}},
        };
        const Edit& e = edits[size_t(Pick(int32_t(std::size(edits))))];
        Note(std::string(e.name) + " on " + std::to_string(n));
        if (!GetObjectAttr(uint32_t(n), e.type)) HeadlessDialogs().Queue({DialogPress(IDOK)});
        for (const auto& script : e.scripts) HeadlessDialogs().Queue(script);
        gAutosoundPurgeUnused = 1;
        const Block before = World();
        Run(kAttributeCommandBase + uint32_t(e.type));
        Verify(e.name);
        const Block after = World();
        for (const HeadlessAlert& al : HeadlessAlerts()) Note("  alert: " + al.text);
        if (after != before && !UndoGivenUp() && Chance(50)) CheckUndoRedo(before, after, Kind::Recorded);
    }

    void Step() {
        if (Chance(8)) return AttributeDialog();
        const int32_t r = Pick(100);
        if (r < 40) WorldAction();
        else if (r < 50) Rename();
        else if (r < 56) Layers();
        else if (r < 80) UndoOrRedo();
        else if (r < 84) SaveAndReopen();
        else if (r < 90) ShapeSession();
        else {
            const int16_t n = SomeObject();
            Note("Select " + std::to_string(n));
            if (n != runObject) runKind = -1;
            SetCurrentObject(n);
        }
    }
};

struct UndoWalk : ::testing::Test {
    void SetUp() override {
        ASSERT_EQ(InitEngine(nullptr), 0);
        gTimingDeviceStatus->milliseconds = 1000;
        // Root 0 holds 1 (which holds 3 "Knob" and 5), 2 "Lamp" and 4, with
        // the name groups of 2 and 3 in the record list.
        Block header(gWorldBlock, gWorldBlock + kChunkHeaderSize);
        LoadWorld(Obj{0, {}, {20000, 20000, 20000}, -1, {},
                      {Obj{1, {1000, 0, 1000}, {4000, 4000, 4000}, 0, {},
                           {Obj{3, {500, 500, 500}, {1000, 1000, 1000}, 0}, Obj{5, {2000, 500, 500}, {1000, 1000, 1000}, 0}}},
                       Obj{2, {8000, 0, 8000}, {2000, 2000, 2000}, 0}, Obj{4, {12000, 0, 2000}, {2000, 2000, 2000}, 0}}});
        std::memcpy(gWorldBlock, header.data(), kChunkHeaderSize);
        StoreI32(gWorldBlock, CHUNK_STAMP_OFFSET, 0);
        const Bytes list = Cat({kEnd, NameRecord(2, "Lamp"), kEnd, NameRecord(3, "Knob"), kEnd, kEnd});
        const int32_t at = gWorldBlockUsed;
        ReplaceWorldBytes(gWorldBlock + at, int32_t(list.size()), 0, nullptr, list.data());
        gWorldRecordList = gWorldBlock + at;
        StoreI32(gWorldBlock, CHUNK_TABLE_OFFSET, at);
        ResetWorldForRun(gWorldBlock + kChunkHeaderSize, gShapeBlock + kChunkHeaderSize);
        ResetUndoJournal();
        ASSERT_EQ(EnterWorldEditor(), 0);
        HeadlessClearAlerts();
        HeadlessDialogs().ClearRuns();
    }
    void TearDown() override {
        if (gShapeEditObject) ExitShapeEditor();
        ExitWorldEditor();
        RunExitRoutines();
    }
    static void Walk(uint32_t seed, int32_t actions) {
        ::Walk w(seed);
        w.Verify("the world at the start");
        for (int32_t i = 0; i < actions && !w.failed; ++i) {
            w.Step();
            HeadlessClearAlerts();
        }
        EXPECT_FALSE(w.failed) << "seed " << seed;
    }
};

TEST_F(UndoWalk, Seed1) { Walk(1, 100); }
TEST_F(UndoWalk, Seed2) { Walk(2, 100); }
TEST_F(UndoWalk, Seed3) { Walk(3, 100); }
TEST_F(UndoWalk, Seed4) { Walk(4, 100); }

constexpr int32_t kMaxWalkActions = 1000000;
constexpr unsigned kWalkAlarmFloor = 60;

// The walk scripts/undo-walk asks for; skipped when the variables are not set.
TEST_F(UndoWalk, FromTheEnvironment) {
    const char* seed = std::getenv("FW_UNDO_WALK_SEED");
    const char* actions = std::getenv("FW_UNDO_WALK_ACTIONS");
    if (!seed || !actions) GTEST_SKIP() << "FW_UNDO_WALK_SEED and FW_UNDO_WALK_ACTIONS are not set";
    const int32_t count = int32_t(std::strtol(actions, nullptr, 10));
    // A long walk gets a second per action from the test watchdog.
    ::alarm(unsigned(std::clamp<int32_t>(count, 0, kMaxWalkActions)) + kWalkAlarmFloor);
    Walk(uint32_t(std::strtoul(seed, nullptr, 10)), count);
}

}  // namespace
