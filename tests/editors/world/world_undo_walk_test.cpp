// Random walks of editor actions on the walk's own world, from a seed:
// selections, renames, clones, duplicates, deletes, the hierarchy commands
// and adoption, nudges and box steps, the Flags dialog, layer edits,
// shape-editor sessions, the attribute dialogs and list editors, the
// attribute and object clipboards, clip art saved and loaded, texture
// mapping (Apply Texture, Texture Coordinates, the texture tool), lighting
// (Object Lighting, ambient light, fog, horizon, Remap Colors), viewpoints,
// the Position and Size and Rotate tools, the Distance Editor (Insert,
// Delete, rows dragged, Scale), Undo, Redo, and save and reopen.
// After every action the world must pass the world verifier and hold no
// record shorter than its type's least length; after about half of the
// actions that changed the world, Undo must give back the bytes before it (a
// command the editor records as two steps takes two, and a run of nudges on
// one object is one step) and Redo the bytes after it (Clone, Duplicate and
// Delete keep no redo, as the editor gives them); a world saved and
// reopened, saved and reopened again, must come back with the same bytes.
// At every depth of the journal, from time to time and at the end of a walk:
// Undo pressed down to the oldest step the journal keeps (the program's
// 4000 bytes drop the oldest steps) gives back each state before in turn,
// and Redo as often each state after, up to a step that keeps no redo; a
// step that changed nothing is passed over, as the journal passes it over.
//
// Twenty seeds of 1,000 actions run in the suite, split over UndoWalkA to
// UndoWalkE so that they run side by side. Longer walks run through
// scripts/undo-walk, which sets FW_UNDO_WALK_SEED and FW_UNDO_WALK_ACTIONS for
// UndoWalk.FromTheEnvironment. The walks count processor time, not the clock.
// With FW_WALK_TRACE set a walk prints each action as it starts (a walk that
// hangs in a window shows where).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "devices/builtin_devices.h"
#include "editors/shape/shape_codes.h"
#include "editors/shape/shape_commands.h"
#include "editors/shape/shape_editor.h"
#include "editors/world/pointer_tools.h"
#include "editors/world/world_codes.h"
#include "editors/world/world_commands.h"
#include "editors/world/world_drag_loops.h"
#include "editors/world/world_editor.h"
#include "editors/world/world_layers.h"
#include "editors/world/world_place_tools.h"
#include "editors/world/world_remap.h"
#include "editors/world/world_selection.h"
#include "editors/world/world_texture_commands.h"
#include "editors/world/world_texture_tool.h"
#include "editors/world/world_tree.h"
#include "editors/world/world_view.h"
#include "editors/world/world_viewpoints.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/config.h"
#include "engine/core/device_library.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/undo.h"
#include "engine/core/world_clock.h"
#include "engine/core/world_db.h"
#include "engine/run/beholder.h"
#include "engine/start/engine_start.h"
#include "engine/texture_preferences.h"
#include "engine/world_editor_services.h"
#include "host/headless/headless_host.h"
#include "shell/core/attribute_dialogs.h"
#include "shell/core/autosound_dialogs.h"
#include "shell/core/colour_list_dialogs.h"
#include "shell/core/dialogue_bridge.h"
#include "shell/core/distance_editor_dialog.h"
#include "shell/core/environment_dialogs.h"
#include "shell/core/layers_dialog.h"
#include "shell/core/light_object_dialog.h"
#include "shell/core/lighting_list_dialogs.h"
#include "shell/core/object_name_dialog.h"
#include "shell/core/pick_dialogs.h"
#include "shell/core/place_tool_dialogs.h"
#include "shell/core/polled_launchers.h"
#include "shell/core/remap_dialog.h"
#include "shell/core/shell_state.h"
#include "shell/core/speech_bubble_dialog.h"
#include "shell/core/shape_name_dialog.h"
#include "shell/core/texture_coords_dialog.h"
#include "shell/core/texture_dialogs.h"
#include "shell/core/texture_manip_dialog.h"
#include "shell/core/view_option_dialogs.h"
#include "shell/core/viewpoint_dialogs.h"
#include "shell/core/world_dialogs.h"
#include "tests/editors/world/scripted_user.h"
#include "tests/engine/run/render_world.h"
#include "tests/support/test_support.h"
#include "tests/support/undo_depth.h"
#include "tests/support/world_builder.h"

using namespace rendertest;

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

// The walk's shapes: 0 a cube of four square facets coloured 10 to 13, 1 a
// square of one facet coloured 16 (its colour section of 5 bytes).
const std::vector<std::array<int, 2>> kCubeEdges = {
    {0, 4}, {4, 6}, {6, 2}, {2, 0}, {4, 5}, {5, 7}, {7, 6}, {6, 4},
    {2, 6}, {6, 7}, {7, 3}, {3, 2}, {1, 3}, {3, 7}, {7, 5}, {5, 1},
};
Bytes CubeShape() {
    return ShapeOf(kCubeEdges, {{0, 1, {0, 1, 2, 3}}, {0, 2, {4, 5, 6, 7}}, {0, 3, {8, 9, 10, 11}}, {0, 4, {12, 13, 14, 15}}},
                   {10, 11, 12, 13});
}

// The walk's images: 1 is 4 x 4 of colours 40 to 55, 2 is 1 x 1 of colour 60.
void LoadWalkImages() {
    constexpr int32_t kImages = 3, kPixels = 16 + 1;
    const int32_t size = SPRT_RECORDS + SPRT_RECORD_SIZE * kImages + kPixels;
    gImageBlock = static_cast<uint8_t*>(AllocMemory(size));
    std::memset(gImageBlock, 0, size_t(size));
    gImageBlockCapacity = gImageBlockUsed = size;
    StoreI16(gImageBlock, SPRT_COUNT, kImages);
    uint8_t* pixels = gImageBlock + SPRT_RECORDS + SPRT_RECORD_SIZE * kImages;
    for (int i = 0; i < 16; ++i) pixels[i] = uint8_t(40 + i);
    pixels[16] = 60;
    uint8_t* r1 = gImageBlock + SPRT_RECORDS + SPRT_RECORD_SIZE;
    StoreU16(r1, SPRTREC_WIDTH, 4);
    StoreU16(r1, SPRTREC_HEIGHT, 4);
    StoreU32(r1, SPRTREC_PIXELS, RefOf(pixels));
    uint8_t* r2 = r1 + SPRT_RECORD_SIZE;
    StoreU16(r2, SPRTREC_WIDTH, 1);
    StoreU16(r2, SPRTREC_HEIGHT, 1);
    StoreU32(r2, SPRTREC_PIXELS, RefOf(pixels + 16));
    gImageCount = kImages;
}

// The world bytes past which a walk copies no more.
constexpr int32_t kLargestWalkWorld = 32768;

// The first six nudges move; the twelve after them step a side of the box.
constexpr uint32_t kMoveCommands = 6;

enum class Kind {
    Recorded,   // one step (or the editor's two) that Undo and Redo give back
    NoRedo,     // one step that Undo gives back; Redo may have nothing to redo
    Unrecorded, // changes the world without a step, or starts the journal afresh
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
    {"Duplicate Replacement", WORLDCMD_DUPLICATE_REPLACEMENT, Kind::NoRedo},
    {"Delete", WORLDCMD_DELETE, Kind::NoRedo},
    {"Cut Object", WORLDCMD_CUT_OBJECT, Kind::NoRedo},
    {"Copy Object", WORLDCMD_COPY_OBJECT, Kind::Recorded},
    {"Clear Selection", WORLDCMD_CLEAR_SELECTION, Kind::Recorded},
};

// The attribute clipboard's commands; each chooses every record its list offers.
constexpr Action kClipboardActions[] = {
    {"Copy Attributes", WORLDCMD_COPY_ATTRIBUTES, Kind::Recorded},
    {"Cut Attributes", WORLDCMD_CUT_ATTRIBUTES, Kind::Recorded},
    {"Add Attributes", WORLDCMD_ADD_ATTRIBUTES, Kind::Recorded},
    {"Paste Attributes", WORLDCMD_PASTE_ATTRIBUTES, Kind::Recorded},
    {"Paste Attributes Again", WORLDCMD_PASTE_ATTRIBUTES_AGAIN, Kind::Recorded},
};

// The colour-list editors the walk runs (kColourListDialogs).
constexpr int32_t kCurrentColourList = 0, kLitColourList = 2;

// Per-pump steps a modeless window is given before the walk gives up on it.
constexpr int kWindowPumps = 400;
// The pumps a command that waits on the pointer is given.
constexpr int kPointerPumps = 16;

// Posted after a window's script: should the window still be open once the
// script's pumps are spent, it is closed with `button` at the next poll it
// shows at, and *stuck is set (the walk then fails); a window that never shows
// again is left after `tries` polls.
void PostCloser(int32_t box, int32_t button, bool* stuck, int tries = 2000) {
    HeadlessPostPerPump([=] {
        ScriptedModelessWindow* w = HeadlessDialogs().Modeless(box);
        if (w && w->Visible()) {
            *stuck = true;
            w->Act(DialogPress(button));
        } else if (tries > 0) {
            PostCloser(box, button, stuck, tries - 1);
        }
    });
}

struct Walk {
    std::mt19937 rng;
    TempDir dir;
    std::deque<std::string> log;  // the latest actions, for the failure message
    int32_t names = 0;
    int32_t saves = 0;
    int32_t clipArts = 0;
    bool failed = false;
    // A run of moves (kind 0) or box steps (kind 1) on one object is one
    // step: the bytes before its first command.
    int32_t runKind = -1;
    int16_t runObject = -1;
    Block runBefore;
    // The states of the steps the journal keeps (the program's journal of
    // 4000 bytes drops its oldest steps), and the depth of the step a run of
    // nudges makes (none: SIZE_MAX).
    undodepth::History history;
    size_t runMark = SIZE_MAX;
    bool nothingFound = false;  // the last Undo or Redo found nothing to do

    explicit Walk(uint32_t seed) : rng(seed) { history.journalMayDrop = true; }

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
    // A command as the menu gives it; the dialogs and windows it does not
    // open leave no script behind for the next action.
    static void Run(uint32_t code) {
        // Past the debounce of a repeated command (the clock follows the
        // timing device, which windows' polls set from the real one).
        gTimingDeviceStatus->milliseconds += 1000;
        gDebounceUntil = 0;
        DispatchWorldCommand(code);
        for (int k = 0; k < 16 && HeadlessPerPumpLeft() > 0; ++k) PumpMessages();
        HeadlessClearPerPump();
        HeadlessDialogs().ClearQueue();
        HeadlessDialogs().ClearRuns();
        gMouseState->buttons = 0;
        gKeyboardState->modifiers = 0;
        gKeyboardState->keyStates[kCancelKey] = 0;
    }
    static std::string Prompt() { return gEditorPromptText; }
    // Whether the action asked to go on without undo (a change larger than
    // the journal): then it keeps no step to check.
    static bool UndoGivenUp() {
        for (const HeadlessAlert& a : HeadlessAlerts())
            if (a.text == Msg(MSG_UNDO_WILL_BE_LOST)) return true;
        return false;
    }

    static uint64_t Print() { return undodepth::Fold(World()); }

    // ---- the journal's depth ----
    void PressUndo() {
        HeadlessClearAlerts();
        Run(COMMONCMD_UNDO);
        nothingFound = Prompt() == Msg(MSG_NOTHING_UNDONE);
        Note("  Undo: " + Prompt());
        for (const HeadlessAlert& a : HeadlessAlerts()) Note("  alert: " + a.text);
        HeadlessClearAlerts();
        Verify("Undo");
    }
    void PressRedo() {
        HeadlessClearAlerts();
        Run(WORLDCMD_REDO);
        nothingFound = Prompt() == Msg(MSG_NOTHING_TO_REDO);
        Note("  Redo: " + Prompt());
        for (const HeadlessAlert& a : HeadlessAlerts()) Note("  alert: " + a.text);
        HeadlessClearAlerts();
        Verify("Redo");
    }
    undodepth::Presses Presses() {
        return {[this] { PressUndo(); }, [this] { PressRedo(); }, [] { return Print(); },
                [this](const std::string& what) { Fail(what); }, [this] { return nothingFound; }};
    }
    // What an action left, told to the history: a step (a run's latest state
    // replaces the run's step; an action may take two Undos, as the editor
    // records some as two steps), the journal emptied, or a change without
    // a step, below which the journal's steps are not known.
    void Track(const std::string& name, Kind kind, uint64_t before, uint64_t after, bool continuing = false,
               int32_t presses = 2) {
        if (!UndoHistoryHeld()) return history.Restart(after, name, true);
        if (before != history.marks.back().print) history.Restart(before, "a change the walk made between actions", false);
        if (kind == Kind::Unrecorded) {
            if (after != before) history.Restart(after, name, false);
            return;
        }
        if (continuing && runMark != SIZE_MAX && runMark == history.Depth()) {
            history.marks.back().print = after;
            if (after == history.marks[runMark - 1].print) {
                history.marks.pop_back();
                runMark = SIZE_MAX;
            }
            return;
        }
        const size_t depth = history.Depth();
        history.Stepped(after, name, presses, kind == Kind::NoRedo);
        runMark = history.Depth() > depth ? history.Depth() : SIZE_MAX;
    }
    // After the check of an action's Undo and Redo: the state after it, or
    // the state before it when Redo had nothing to give.
    void SyncAfterCheck() {
        const uint64_t now = Print();
        if (now == history.marks.back().print) return;
        if (history.Depth() > 0 && now == history.marks[history.Depth() - 1].print) {
            history.undone.push_back(history.marks.back());
            history.undone.back().mayBeGone = true;
            history.marks.pop_back();
            return;
        }
        Fail("the check of Undo and Redo left a state the walk does not know");
    }
    // Undo down `depth` steps (all: SIZE_MAX), each checked, and Redo back.
    void DeepCheck(size_t depth) {
        runKind = -1;
        Note("Undo " + (depth == SIZE_MAX ? std::string("every step") : std::to_string(depth) + " steps") + " of " +
             std::to_string(history.Depth()) + ", then Redo as often");
        history.CheckDepth(Presses(), depth);
    }

    void Note(const std::string& what) {
        if (std::getenv("FW_WALK_TRACE")) std::fprintf(stderr, "%s\n", what.c_str());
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
    // The world verifier, and every object's records at least their type's
    // least length (the verifier reads an older world's one-facet colour
    // record of 5 bytes; no command writes one).
    void Verify(const char* when) {
        std::string why;
        if (CheckWorldChunk(gWorldBlock, gWorldBlockUsed, &why) != 0) {
            Fail(std::string(when) + ": the world verifier refuses the world: " + why);
            return;
        }
        for (uint32_t n = 0; n < uint32_t(kMaxObjects); ++n) {
            const uint8_t* h = GetObjectHeader(n);
            if (!h) continue;
            for (const uint8_t* r = h; LoadI16(r, ATTRHEAD_TYPE) >= 0; r += LoadU16(r, ATTRHEAD_LENGTH)) {
                const int16_t type = LoadI16(r, ATTRHEAD_TYPE);
                if (type < kAttrTypeCount && LoadU16(r, ATTRHEAD_LENGTH) < gAttrMinLength[type]) {
                    Fail(std::string(when) + ": object " + std::to_string(n) + " holds a record of type " +
                         std::to_string(type) + " of " + std::to_string(LoadU16(r, ATTRHEAD_LENGTH)) + " bytes");
                    return;
                }
            }
        }
    }

    // A live object other than the root (its number), or -1 when none.
    int16_t SomeObject() {
        std::vector<int16_t> live;
        for (int16_t n = 1; n < 64; ++n)
            if (GetObjectHeader(uint32_t(n))) live.push_back(n);
        return live.empty() ? -1 : live[size_t(Pick(int32_t(live.size())))];
    }
    // A live object, current; false when there is none.
    bool SelectSome(int16_t* n) {
        *n = SomeObject();
        if (*n < 0) return false;
        SetCurrentObject(*n);
        return true;
    }

    // Undo must give `before` back (in at most two steps); then Redo gives
    // `after` when the step keeps its redo.
    void CheckUndoRedo(const Block& before, const Block& after, Kind kind) {
        int undos = 0;
        while (undos < 2) {
            Run(COMMONCMD_UNDO);
            ++undos;
            Note("  the check's Undo: " + Prompt() + ", world " + std::to_string(gWorldBlockUsed) + " bytes");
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

    // Runs an action that may change the world, then verifies it and, about
    // half the time when it changed the world, checks its Undo and Redo.
    // An action of several steps (`presses` Undos take it back) is left to
    // the depth checks.
    void Checked(const std::string& name, Kind kind, const std::function<void()>& act, int32_t presses = 2) {
        runKind = -1;
        Note(name);
        const Block before = World();
        act();
        Verify(name.c_str());
        const Block after = World();
        for (const HeadlessAlert& al : HeadlessAlerts()) Note("  alert: " + al.text);
        Note("  prompt: " + Prompt() + ", world " + std::to_string(gWorldBlockUsed) + " bytes");
        if (failed) return;
        Track(name, kind, undodepth::Fold(before), undodepth::Fold(after), false, presses);
        if (after != before && kind != Kind::Unrecorded && presses <= 2 && !UndoGivenUp() && Chance(50)) {
            CheckUndoRedo(before, after, kind);
            if (!failed) SyncAfterCheck();
        }
    }

    void WorldAction() {
        const Action& a = kWorldActions[size_t(Pick(int32_t(std::size(kWorldActions))))];
        const int16_t n = SomeObject();
        if (n < 0) return;
        // Copies double a subtree: past a size the walk stops making the world larger.
        if ((a.code == WORLDCMD_CLONE || a.code == WORLDCMD_DUPLICATE_REPLACEMENT) && gWorldBlockUsed > kLargestWalkWorld) return;
        SetCurrentObject(n);
        Note(std::string(a.name) + " on " + std::to_string(n));
        // Delete asks first when the object has children: answered Cancel at times.
        if (a.code == WORLDCMD_DELETE && Chance(30) && CountSubtreeObjects(GetObjectHeader(uint32_t(n))) > 1) {
            HeadlessQueueAlertAnswer(RESULT_CANCEL);
            Note("  (the question answered Cancel)");
        }
        Block before = World();
        const uint64_t printBefore = undodepth::Fold(before);
        const bool nudge = a.code >= WORLDCMD_NUDGE_FIRST && a.code <= WORLDCMD_NUDGE_LAST;
        const int32_t kind = nudge ? (a.code - WORLDCMD_NUDGE_FIRST < kMoveCommands ? 0 : 1) : -1;
        const bool continuing = nudge && kind == runKind && n == runObject;
        if (continuing) before = runBefore;
        else runBefore = before;
        runKind = kind;
        runObject = n;
        Run(a.code);
        Verify(a.name);
        const Block after = World();
        for (const HeadlessAlert& al : HeadlessAlerts()) Note("  alert: " + al.text);
        Note("  prompt: " + Prompt() + ", world " + std::to_string(gWorldBlockUsed) + " bytes");
        if (failed) return;
        Track(a.name, a.kind, printBefore, undodepth::Fold(after), continuing);
        if (after != before && a.kind != Kind::Unrecorded && !UndoGivenUp() && Chance(50)) {
            CheckUndoRedo(before, after, a.kind);
            runKind = -1;
            if (!failed) SyncAfterCheck();
        }
    }

    // Duplicate: the copy follows the pointer to a point of the view and lands
    // where the main button goes down.
    void Duplicate() {
        int16_t n;
        if (gWorldBlockUsed > kLargestWalkWorld || !SelectSome(&n)) return;
        const int16_t x = int16_t(20 + Pick(160)), y = int16_t(20 + Pick(160));
        Checked("Duplicate of " + std::to_string(n) + " to " + std::to_string(x) + ", " + std::to_string(y), Kind::NoRedo, [&] {
            PointerDeviceSet(x, y, 0);
            HeadlessPostPerPump([] {});
            HeadlessPostPerPump([=] { PointerDeviceSet(x, y, POINTER_BUTTON_MAIN); });
            HeadlessPostPerPump([=] { PointerDeviceSet(x, y, 0); });
            Run(WORLDCMD_DUPLICATE);
            PointerDeviceSet(x, y, 0);
        });
    }

    // Paste Object: a copy of what Copy or Cut Object put on the clipboard.
    // Adopt New Child: one of the named objects in the list becomes a child
    // of the current object.
    void PasteOrAdopt() {
        int16_t n;
        if (!SelectSome(&n)) return;
        if (Chance(50)) {
            if (gWorldBlockUsed > kLargestWalkWorld) return;
            // Like a clip art load, a paste starts the journal afresh.
            Checked("Paste Object under " + std::to_string(n), Kind::Unrecorded, [] { Run(WORLDCMD_PASTE_OBJECT); });
            return;
        }
        const int32_t row = Pick(3);
        Checked("Adopt New Child of " + std::to_string(n) + ": row " + std::to_string(row), Kind::Recorded, [&] {
            HeadlessDialogs().Queue({DialogSelect(IDC_PICKOBJ_LIST, row), DialogPress(IDOK)});
            Run(WORLDCMD_ADOPT_NEW_CHILD);
        });
    }

    void AttributeClipboard() {
        const Action& a = kClipboardActions[size_t(Pick(int32_t(std::size(kClipboardActions))))];
        int16_t n;
        if (!SelectSome(&n)) return;
        Checked(std::string(a.name) + " on " + std::to_string(n), a.kind, [&] {
            HeadlessDialogs().Queue({DialogPress(IDC_PICKMULTI_ALL), DialogPress(IDOK)});
            Run(a.code);
        });
    }

    void Rename() {
        int16_t n;
        if (!SelectSome(&n)) return;
        const bool cancel = Chance(20);
        const std::string name = "N" + std::to_string(++names);
        Checked("Rename " + std::to_string(n) + (cancel ? " (cancelled)" : " to " + name), Kind::Recorded, [&] {
            if (cancel) HeadlessDialogs().Queue({DialogEscape()});
            else HeadlessDialogs().Queue({DialogSetText(IDC_OBJECT_NAME, name), DialogPress(IDOK)});
            Run(WORLDCMD_RENAME);
        });
    }

    // Edit Layers: Add, a Delete of a row, or a Cancel, then OK. No undo.
    void Layers() {
        const int32_t which = Pick(3);
        static const char* kWhat[] = {"Add", "Delete row 2", "Cancel"};
        Checked(std::string("Edit Layers: ") + kWhat[which], Kind::Unrecorded, [&] {
            if (which == 0) HeadlessDialogs().Queue({DialogPress(IDC_LAYERS_ADD)});
            if (which == 1) HeadlessDialogs().Queue({DialogSelect(IDC_LAYERS_LIST, 2), DialogPress(IDC_LAYERS_DELETE)});
            HeadlessDialogs().Queue({DialogPress(which == 2 ? IDCANCEL : IDOK)});
            Run(WORLDCMD_EDIT_LAYERS);
        });
    }

    // Undo or Redo as the user gives them, each checked against the states
    // the journal keeps; an Undo taken back at once by Redo at times.
    void UndoOrRedo() {
        runKind = -1;
        const bool undo = Chance(60);
        Note(undo ? "Undo" : "Redo");
        const uint64_t before = Print();
        const undodepth::Presses p = Presses();
        if (undo) history.Undo(p, "Undo");
        else history.Redo(p, "Redo");
        if (!failed && undo && Print() != before && Chance(50)) history.Redo(p, "Redo after Undo");
    }

    // Save and reopen twice: the world reopened from the second save holds
    // the same bytes as the one reopened from the first (a file carries its
    // own name and save count, and an opened world gets its layer record, so
    // the comparison is of the reopened worlds).
    void SaveAndReopen() {
        runKind = -1;
        Note("Save, reopen, save and reopen");
        const uint64_t before = Print();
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
        SetView({0, 0, 0});
        Track("Save and reopen", Kind::Unrecorded, before, Print());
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
        HeadlessDialogs().ClearQueue();
        Verify("the shape editor's command");
        gShapeEditorExitCode = MODE_WORLD_EDITOR;
        ExitShapeEditor();
        EnterWorldEditor();
        SetView({0, 0, 0});
        Verify("back from the shape editor");
        // The shape editor started the journal afresh; what it recorded is
        // its own to undo.
        history.Restart(Print(), "a session of the shape editor", true);
    }

    // ---- the distance editor ----
    // Distance Editor... on an object: one of Insert after a row (the first
    // sibling the list offers), Delete of a row, a row dragged onto
    // another, Scale by a percentage typed; then OK (the window ends by
    // itself when its last level goes). Each is a step of its own (an Insert
    // that makes the list's first distance record two), and so are the
    // distances the window writes as it ends.
    void DistanceEditor() {
        int16_t n;
        if (!SelectSome(&n)) return;
        constexpr int32_t W = IDD_DISTANCE_EDITOR;
        // One change a session: two that undo each other would leave the
        // walk's state as it was with two steps to undo.
        const int32_t ops = 1;
        std::string name = "Distance Editor on " + std::to_string(n) + ":";
        ScriptedUser user;
        for (int32_t k = 0; k < ops; ++k) {
            const int32_t row = Pick(4), to = Pick(4);
            switch (Pick(4)) {
                case 0:
                    name += " Insert after row " + std::to_string(row);
                    user.On(W, DialogSelect(IDC_DIST_LIST, row)).Wait(2)
                        .Then(W, [] { HeadlessDialogs().Queue({DialogSelect(IDC_PICKOBJ_LIST, 0), DialogPress(IDOK)}); })
                        .On(W, DialogPress(IDC_DIST_INSERT)).Wait(2);
                    break;
                case 1:
                    name += " Delete row " + std::to_string(row);
                    user.On(W, DialogSelect(IDC_DIST_LIST, row)).Wait(2).On(W, DialogPress(IDC_DIST_DELETE)).Wait(2);
                    break;
                case 2:
                    name += " row " + std::to_string(row) + " dragged to " + std::to_string(to);
                    user.On(W, DialogDrag(IDC_DIST_LIST, row, to, false)).Wait(5).On(W, DialogDragRelease(IDC_DIST_LIST, to)).Wait(3);
                    break;
                default: {
                    const std::string percent = std::to_string(10 + Pick(300));
                    name += " Scale " + percent + "%";
                    user.On(W, DialogSetText(IDC_DIST_PERCENT, percent)).On(W, DialogPress(IDC_DIST_SCALE)).Wait(2);
                }
            }
        }
        name += " OK";
        user.On(W, DialogPress(IDOK));
        Checked(name, Kind::Recorded, [&] {
            user.Start(kWindowPumps);
            bool stuck = false;
            PostCloser(W, IDOK, &stuck);
            Run(WORLDCMD_DISTANCE_EDITOR);
            if (stuck) Fail("the Distance Editor window did not take its script");
        }, 2 * ops + 1);  // an Insert may make two steps; the distances written at the end are one
    }

    // ---- the attribute dialogs ----
    // One of them on a random object: a light source (made, its brightness
    // typed, or deleted), a bend inserted, a facet texture entry, a
    // textures-used list, a distance instance at the current distance, the
    // sounds-used list, an autosound added or deleted with purge, the
    // rotations, animations and attachments editors, each OK or Cancel. A
    // record the object lacks is made after the question is answered OK.
    void AttributeDialog() {
        int16_t n;
        if (!SelectSome(&n)) return;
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
            {"Rotations", ATTR_ROTATIONS, {{DialogPress(IDOK)}}},
            {"Animations", ATTR_ANIMATIONS, {{DialogPress(IDOK)}}},
            {"Attachments", ATTR_ATTACHMENTS, {{DialogPress(IDOK)}}},
        };
        const Edit& e = edits[size_t(Pick(int32_t(std::size(edits))))];
        const bool cancel = Chance(15);
        Checked(std::string(e.name) + " on " + std::to_string(n) + (cancel ? " (cancelled)" : ""), Kind::Recorded, [&] {
            if (!GetObjectAttr(uint32_t(n), e.type)) HeadlessDialogs().Queue({DialogPress(IDOK)});
            if (cancel) {
                HeadlessDialogs().Queue({DialogEscape()});
            } else {
                for (const auto& script : e.scripts) HeadlessDialogs().Queue(script);
            }
            gAutosoundPurgeUnused = 1;
            Run(kAttributeCommandBase + uint32_t(e.type));
        });
    }

    // The colour-list editors of the current and lit colours: a row given a
    // colour, then at times All 1 Color, or Delete (which ends the window),
    // then OK or Cancel.
    void ColourAttribute() {
        int16_t n;
        if (!SelectSome(&n)) return;
        const bool lit = Chance(50), ok = Chance(70), more = Chance(30);
        const T_COLOURLISTDIALOG& d = kColourListDialogs[lit ? kLitColourList : kCurrentColourList];
        const int32_t colour = Pick(256), extra = Chance(50) ? d.setAll : d.erase;
        const int16_t type = lit ? ATTR_LIT_COLOURS : ATTR_CURRENT_COLOURS;
        Checked(std::string(lit ? "Lit" : "Current") + " Colours on " + std::to_string(n) + ": colour " +
                    std::to_string(colour) + (more ? " and " + std::to_string(extra) : "") + (ok ? " OK" : " Cancel"),
                Kind::Recorded, [&] {
                    if (!GetObjectAttr(uint32_t(n), type)) HeadlessDialogs().Queue({DialogPress(IDOK)});
                    ScriptedUser user;
                    user.On(d.number, DialogSelect(d.list, 0)).On(d.number, DialogPickColour(d.grid, colour));
                    // Delete ends the window with the record.
                    if (more) user.On(d.number, DialogPress(extra));
                    if (!more || extra != d.erase) user.On(d.number, DialogPress(ok ? d.ok : d.cancel));
                    user.Start(kWindowPumps);
                    bool stuck = false;
                    PostCloser(d.number, d.cancel, &stuck);
                    Run(kAttributeCommandBase + uint32_t(type));
                    // A shape whose facets are out of order is refused with a
                    // message before the window opens.
                    const bool refused = user.next == 0 && !stuck && !HeadlessAlerts().empty();
                    if (!refused && (!user.Done() || stuck)) Fail("the colour window did not take its script");
                });
    }

    // The speech bubble's window (made after the question when the object
    // has none): a colour picked, a number typed, then OK, Cancel, Escape,
    // Enter or Delete; each must end the window.
    void SpeechBubble() {
        int16_t n;
        if (!SelectSome(&n)) return;
        static const char* kEnds[] = {"OK", "Cancel", "Escape", "Enter", "Delete"};
        const int32_t end = Pick(int32_t(std::size(kEnds)));
        const int32_t colour = Pick(256);
        const std::string x = std::to_string(Pick(2000) - 1000);
        Checked("Speech Bubble on " + std::to_string(n) + ": colour " + std::to_string(colour) + ", image x " + x + ", " +
                    kEnds[end],
                Kind::Recorded, [&] {
                    if (!GetObjectAttr(uint32_t(n), ATTR_SPEECH_BUBBLE)) HeadlessDialogs().Queue({DialogPress(IDOK)});
                    ScriptedUser user;
                    const int32_t box = IDD_SPEECH_BUBBLE_SHOWN;
                    user.On(box, DialogPress(Chance(50) ? IDC_BUBBLE_FG : IDC_BUBBLE_BG))
                        .On(box, DialogPickColour(IDC_BUBBLE_GRID, colour))
                        .On(box, DialogSetText(IDC_BUBBLE_IMAGE_X, x));
                    static const T_DIALOGACTION kEndActions[] = {DialogPress(IDOK), DialogPress(IDCANCEL), DialogEscape(),
                                                                 DialogEnter(), DialogPress(IDC_BUBBLE_DELETE)};
                    user.On(box, kEndActions[end]).Start(kWindowPumps);
                    bool stuck = false;
                    PostCloser(box, IDCANCEL, &stuck);
                    Run(kAttributeCommandBase + ATTR_SPEECH_BUBBLE);
                    if (!user.Done() || stuck) Fail("the Speech Bubble window did not end");
                });
    }

    // ---- texture mapping ----
    // Apply Texture (an image or none, a kind of mapping, sometimes to the
    // children too), Texture Coordinates (OK, Cancel, or its page deleted),
    // or the texture tool pressed at a point of the view with one of its
    // tools, a drag moving the pointer on.
    void Textures() {
        int16_t n;
        if (!SelectSome(&n)) return;
        const int32_t which = Pick(3);
        if (which == 0) {
            static const int32_t kKinds[] = {IDC_APPLYTEX_PLANAR_Y, IDC_APPLYTEX_PLANAR_Z, IDC_APPLYTEX_WRAP_X,
                                             IDC_APPLYTEX_CYLINDER_Y, IDC_APPLYTEX_SPHERE_Z};
            static const int32_t kTypes[] = {APPLYTEX_TYPE_PLANAR, APPLYTEX_TYPE_PLANAR, APPLYTEX_TYPE_WRAP,
                                             APPLYTEX_TYPE_CYLINDRICAL, APPLYTEX_TYPE_SPHERICAL};
            const int32_t image = Pick(3), k = Pick(int32_t(std::size(kKinds)));
            const bool children = Chance(30), cancel = Chance(10);
            Checked("Apply Texture " + std::to_string(image) + " kind " + std::to_string(k) + " on " + std::to_string(n) +
                        (children ? " with children" : "") + (cancel ? " (cancelled)" : ""),
                    Kind::Recorded, [&] {
                        std::vector<T_DIALOGACTION> script{DialogSelect(IDC_APPLYTEX_IMAGE, image),
                                                           DialogSelect(IDC_APPLYTEX_TYPE, kTypes[k]), DialogPress(kKinds[k])};
                        if (children) script.push_back(DialogPress(IDC_APPLYTEX_CHILDREN));
                        script.push_back(DialogPress(cancel ? IDCANCEL : IDOK));
                        HeadlessDialogs().Queue(script);
                        Run(WORLDCMD_APPLY_TEXTURE);
                    });
            return;
        }
        if (which == 1) {
            const int32_t how = Pick(4);
            static const char* kHow[] = {"OK", "Cancel", "a cell typed, OK", "its page deleted"};
            Checked(std::string("Texture Coordinates on ") + std::to_string(n) + ": " + kHow[how], Kind::Recorded, [&] {
                if (how == 0) HeadlessDialogs().Queue({DialogPress(IDOK)});
                if (how == 1) HeadlessDialogs().Queue({DialogEscape()});
                if (how == 2) HeadlessDialogs().Queue({DialogSetCell(IDC_TEXCOORD_GRID, 0, 0, "0.5"), DialogPress(IDOK)});
                if (how == 3) HeadlessDialogs().Queue({DialogPress(IDC_TEXCOORD_DELETE), DialogPress(IDOK)});
                Run(WORLDCMD_TEXTURE_COORDINATES);
            });
            return;
        }
        static const int32_t kTools[] = {TEXTOOL_MOVE_DRAG, TEXTOOL_SCALE_DRAG, TEXTOOL_ROTATE_DRAG, TEXTOOL_FLIP_U,
                                         TEXTOOL_FLIP_V,    TEXTOOL_MOVE_STEP,  TEXTOOL_SCALE_STEP,  TEXTOOL_ROTATE_STEP,
                                         TEXTOOL_DELETE};
        const int32_t tool = kTools[Pick(int32_t(std::size(kTools)))];
        const int16_t x = int16_t(20 + Pick(160)), y = int16_t(20 + Pick(160));
        const int16_t toX = int16_t(x + Pick(21) - 10), toY = int16_t(y + Pick(21) - 10);
        const bool escape = Chance(10);
        Checked("Texture tool " + std::to_string(tool) + " pressed at " + std::to_string(x) + ", " + std::to_string(y) +
                    " to " + std::to_string(toX) + ", " + std::to_string(toY) + (escape ? " (Escape)" : ""),
                Kind::Recorded, [&] {
                    gTextureMappingFacetSelection = Pick(3);
                    gTextureMappingPurge = Pick(2);
                    gTextureManipTool = tool;
                    if (!(gWorldEditorFlags & WEFLAG_TEXTURE_MANIPULATION)) Run(WORLDCMD_MANIPULATE_TEXTURES);
                    RedrawWorldView();
                    gMouseState->x = x;
                    gMouseState->y = y;
                    gMouseState->buttons = POINTER_BUTTON_MAIN;
                    HeadlessPostPerPump([=] {
                        gMouseState->x = toX;
                        gMouseState->y = toY;
                    });
                    if (escape) HeadlessPostPerPump([] { gKeyboardState->keyStates[kCancelKey] |= KEYSTATE_DOWN; });
                    HeadlessPostPerPump([] { gMouseState->buttons = 0; });
                    WorldEditorTick();
                    HeadlessClearPerPump();
                    gMouseState->buttons = 0;
                    gKeyboardState->keyStates[kCancelKey] = 0;
                    if (Chance(30)) Run(WORLDCMD_MANIPULATE_TEXTURES);  // the tool put away
                });
    }

    // ---- lighting ----
    // Object Lighting (its options, then the light tool turned and OK or
    // Cancel), Ambient Light, Fog and Horizon (OK or Cancel), Remap Colors.
    void Lighting() {
        int16_t n;
        if (!SelectSome(&n)) return;
        const int32_t which = Pick(5);
        const bool ok = Chance(70);
        const std::string how = ok ? " OK" : " Cancel";
        if (which == 0) {
            const uint16_t elevation = uint16_t(Pick(0x10000)), azimuth = uint16_t(Pick(0x10000));
            Checked("Object Lighting on " + std::to_string(n) + how, Kind::Recorded, [&] {
                HeadlessDialogs().Queue({DialogPress(IDOK)});
                ScriptedUser user;
                user.On(IDD_LIGHT_OBJECT, DialogScroll(IDC_LIGHT_ELEVATION, elevation))
                    .On(IDD_LIGHT_OBJECT, DialogScroll(IDC_LIGHT_AZIMUTH, azimuth))
                    .On(IDD_LIGHT_OBJECT, DialogScroll(IDC_LIGHT_AMBIENT, Pick(256)))
                    .On(IDD_LIGHT_OBJECT, DialogPress(ok ? IDOK : IDCANCEL))
                    .Start(kWindowPumps);
                bool stuck = false;
                PostCloser(IDD_LIGHT_OBJECT, IDCANCEL, &stuck);
                Run(WORLDCMD_OBJECT_LIGHTING);
                if (!user.Done() || stuck) Fail("the Object Lighting window did not take its script");
            });
        } else if (which == 1) {
            const std::string level = std::to_string(Pick(101));
            Checked("Ambient Light " + level + how, Kind::Recorded, [&] {
                HeadlessDialogs().Queue({DialogSetText(IDC_AMBIENT_CURRENT, level), DialogPress(ok ? IDOK : IDCANCEL)});
                Run(WORLDCMD_AMBIENT_LIGHT);
            });
        } else if (which == 2) {
            const std::string start = std::to_string(Pick(5000)), end = std::to_string(5000 + Pick(5000));
            Checked("Fog " + start + " to " + end + how, Kind::Recorded, [&] {
                ScriptedUser user;
                user.On(IDD_FOG, DialogPress(IDC_FOG_ENABLE))
                    .On(IDD_FOG, DialogSetText(IDC_FOG_START, start))
                    .On(IDD_FOG, DialogSetText(IDC_FOG_END, end))
                    .On(IDD_FOG, DialogPickColour(IDC_FOG_GRID, Pick(256)))
                    .On(IDD_FOG, DialogPress(ok ? IDOK : IDCANCEL))
                    .Start(kWindowPumps);
                bool stuck = false;
                PostCloser(IDD_FOG, IDCANCEL, &stuck);
                Run(WORLDCMD_FOG);
                if (!user.Done() || stuck) Fail("the Fog window did not take its script");
            });
        } else if (which == 3) {
            const int32_t sky = Pick(256), bands = Pick(4);
            Checked("Horizon sky " + std::to_string(sky) + " ground bands " + std::to_string(bands) + how, Kind::Recorded, [&] {
                ScriptedUser user;
                user.On(IDD_HORIZON, DialogPickColour(IDC_HORIZON_SKY_GRID, sky))
                    .On(IDD_HORIZON, DialogSelect(IDC_HORIZON_GROUND_BANDS, bands))
                    .On(IDD_HORIZON, DialogPress(ok ? IDOK : IDCANCEL))
                    .Start(kWindowPumps);
                bool stuck = false;
                PostCloser(IDD_HORIZON, IDCANCEL, &stuck);
                Run(WORLDCMD_HORIZON);
                if (!user.Done() || stuck) Fail("the Horizon window did not take its script");
            });
        } else {
            const uint8_t options = uint8_t(Pick(16));
            const uint8_t range[kRemapRangeSize] = {uint8_t(Pick(256)), uint8_t(Pick(256)), uint8_t(Pick(256)),
                                                    uint8_t(Pick(256))};
            Checked("Remap Colors on " + std::to_string(n) + " options " + std::to_string(options) + how, Kind::Recorded, [&] {
                std::memset(gRemapRanges, 0, sizeof gRemapRanges);
                std::memcpy(gRemapRanges[0], range, sizeof range);
                gRemapOptions = options;
                HeadlessDialogs().Queue({DialogPress(IDOK)});  // the options
                ScriptedUser user;
                user.On(IDD_REMAP_COLOURS, DialogPress(ok ? IDOK : IDCANCEL)).Start(kWindowPumps);
                bool stuck = false;
                PostCloser(IDD_REMAP_COLOURS, IDCANCEL, &stuck);
                Run(WORLDCMD_REMAP_COLOURS);
                if (!user.Done() || stuck) Fail("the Remap Colors window did not take its script");
            });
        }
    }

    // ---- viewpoints ----
    // The Viewpoints window: Store (on the world or attached to an object),
    // Next, Clear, then OK or Cancel.
    void Viewpoints() {
        int16_t n;
        if (!SelectSome(&n)) return;
        const bool ok = Chance(60), attach = Chance(40), next = Chance(40), clear = Chance(20);
        Checked(std::string("Viewpoints:") + (next ? " Next" : "") + (attach ? " attached to " + std::to_string(n) : "") +
                    " Store" + (clear ? " Clear" : "") + (ok ? " OK" : " Cancel"),
                Kind::Recorded, [&] {
                    ScriptedUser user;
                    if (next) user.On(IDD_VIEWPOINTS, DialogPress(IDC_VP_NEXT));
                    if (attach) user.Then(IDD_VIEWPOINTS, [n] { StoreI16(gViewpointBlock, VPBLK_ATTACHED, n); });
                    user.On(IDD_VIEWPOINTS, DialogPress(IDC_VP_STORE));
                    if (clear) user.On(IDD_VIEWPOINTS, DialogPress(IDC_VP_CLEAR));
                    user.On(IDD_VIEWPOINTS, DialogPress(ok ? IDOK : IDCANCEL)).Start(kWindowPumps);
                    bool stuck = false;
                    PostCloser(IDD_VIEWPOINTS, IDCANCEL, &stuck);
                    Run(WORLDCMD_VIEWPOINTS);
                    if (!user.Done() || stuck) Fail("the Viewpoints window did not take its script");
                    SetView({0, 0, 0});
                });
    }

    // ---- the Position and Size and Rotate tools ----
    // Position and Size: a tab and a step (typed or a radio), at times the
    // options, then one to three arrows; or Parent then arrows, Wrap, Include
    // or Clone alone; Close or Escape. Rotate: a step, one to three arrows;
    // or angles typed, Parent then arrows, Center (its dialog answered OK or
    // Cancel), Delete; Close or Cancel. A run of arrows is one step.
    void PlaceTools() {
        int16_t n;
        if (!SelectSome(&n)) return;
        const bool rotate = Chance(50), ok = Chance(70);
        const int32_t box = rotate ? IDD_ROTATE_BOX : IDD_MOVE_BOX;
        const int32_t which = Pick(10);
        static const int32_t kMoveArrows[] = {IDC_MOVBOX_ARROW_TOP, IDC_MOVBOX_ARROW_BOTTOM, IDC_MOVBOX_ARROW_LEFT,
                                              IDC_MOVBOX_ARROW_RIGHT, IDC_MOVBOX_ARROW_UP, IDC_MOVBOX_ARROW_DOWN};
        static const int32_t kMoveSteps[] = {IDC_MOVBOX_STEP_1, IDC_MOVBOX_STEP_10, IDC_MOVBOX_STEP_100,
                                             IDC_MOVBOX_STEP_1K, IDC_MOVBOX_STEP_10K};
        static const int32_t kTurns[] = {IDC_ROTBOX_X_MINUS, IDC_ROTBOX_X_PLUS, IDC_ROTBOX_Y_PLUS,
                                         IDC_ROTBOX_Y_MINUS, IDC_ROTBOX_Z_MINUS, IDC_ROTBOX_Z_PLUS};
        static const int32_t kTurnSteps[] = {IDC_ROTBOX_STEP_1, IDC_ROTBOX_STEP_5, IDC_ROTBOX_STEP_15, IDC_ROTBOX_STEP_45};
        std::vector<T_DIALOGACTION> script;
        std::string name = std::string(rotate ? "Rotate Object" : "Position and Size") + " on " + std::to_string(n) + ":";
        auto add = [&](const T_DIALOGACTION& a, const std::string& what) {
            script.push_back(a);
            name += " " + what;
        };
        auto arrows = [&](const int32_t* ids, int32_t count) {
            for (int32_t k = 1 + Pick(3); k > 0; --k) {
                const int32_t id = ids[Pick(count)];
                add(DialogPress(id), "arrow " + std::to_string(id));
            }
        };
        Kind kind = Kind::Recorded;
        bool centre = false, centreOk = false;
        if (!rotate) {
            if (which == 6) {
                add(DialogPress(IDC_MOVBOX_WRAP), "Wrap");
            } else if (which == 7) {
                add(DialogPress(IDC_MOVBOX_INCLUDE), "Include");
            } else if (which == 8 && gWorldBlockUsed <= kLargestWalkWorld) {
                if (Chance(50)) add(DialogPress(IDC_MOVBOX_AFFECT_CHILDREN), "Affect Children off");
                add(DialogPress(IDC_MOVBOX_CLONE), "Clone");
                kind = Kind::NoRedo;
            } else {
                if (which == 9) add(DialogPress(IDC_MOVBOX_PARENT), "Parent");
                const int32_t tab = Pick(3);
                add(DialogSelect(IDC_MOVBOX_TAB, tab), "tab " + std::to_string(tab));
                if (Chance(50)) {
                    const std::string step = std::to_string(1 + Pick(2000));
                    add(DialogSetText(IDC_MOVBOX_STEP, step), "step " + step);
                } else {
                    const int32_t id = kMoveSteps[Pick(int32_t(std::size(kMoveSteps)))];
                    add(DialogPress(id), "step radio " + std::to_string(id));
                }
                if (Chance(20)) add(DialogPress(IDC_MOVBOX_AFFECT_CHILDREN), "Affect Children toggled");
                if (Chance(20)) add(DialogPress(IDC_MOVBOX_COLLISIONS), "Collisions toggled");
                arrows(kMoveArrows, int32_t(std::size(kMoveArrows)));
            }
        } else if (which < 5) {
            if (Chance(60)) {
                const int32_t id = kTurnSteps[Pick(int32_t(std::size(kTurnSteps)))];
                add(DialogPress(id), "step radio " + std::to_string(id));
            }
            arrows(kTurns, int32_t(std::size(kTurns)));
        } else if (which == 5) {
            static const int32_t kFields[] = {IDC_ROTBOX_X, IDC_ROTBOX_Y, IDC_ROTBOX_Z};
            const int32_t field = kFields[Pick(3)];
            const std::string degrees = std::to_string(Pick(721) - 360);
            add(DialogSetText(field, degrees), "field " + std::to_string(field) + " " + degrees);
        } else if (which == 6) {
            add(DialogPress(IDC_ROTBOX_PARENT), "Parent");
            arrows(kTurns, int32_t(std::size(kTurns)));
        } else if (which == 7) {
            centre = true;
            centreOk = Chance(60);
            add(DialogPress(IDC_ROTBOX_CENTRE), std::string("Center, its dialog ") + (centreOk ? "OK" : "Cancel"));
        } else {
            add(DialogPress(IDC_ROTBOX_DELETE), "Delete");
        }
        // The Position and Size window has no Cancel: Escape ends it as Close does.
        name += ok ? " Close" : rotate ? " Cancel" : " Escape";
        Checked(name, kind, [&] {
            if (centre) {
                if (centreOk) HeadlessDialogs().Queue({DialogSetText(IDC_ROT_CENTRE_X, std::to_string(Pick(2000))), DialogPress(IDOK)});
                else HeadlessDialogs().Queue({DialogEscape()});
            }
            ScriptedUser user;
            for (const T_DIALOGACTION& a : script) user.On(box, a).Wait();
            // Delete ends the tool: no window is left to close.
            const bool ends = rotate && which >= 8;
            if (!ends) user.On(box, ok ? DialogPress(IDOK) : rotate ? DialogPress(IDCANCEL) : DialogEscape());
            user.Start(kWindowPumps);
            bool stuck = false;
            PostCloser(box, rotate ? IDCANCEL : IDOK, &stuck);
            Run(rotate ? WORLDCMD_ROTATE_OBJECT : WORLDCMD_POSITION_AND_SIZE);
            gMoveBoxHeldCommand = gRotBoxHeldCommand = 0;
            if (!ends && (!user.Done() || stuck)) Fail("the tool's window did not take its script");
        });
    }

    // ---- clip art ----
    // Save VCA of the current object, or Load VCA of one saved before (the
    // answer to its question: remap the colours). Loading starts the journal
    // afresh.
    void ClipArt() {
        int16_t n;
        if (!SelectSome(&n)) return;
        if (clipArts == 0 || Chance(40)) {
            const std::string path = dir.file("C" + std::to_string(++clipArts) + ".VCA");
            Checked("Save VCA of " + std::to_string(n) + " as " + path, Kind::Unrecorded, [&] {
                HeadlessQueueFileChoice(path);
                Run(COMMONCMD_SAVE_CLIP_ART);
            });
            return;
        }
        if (gWorldBlockUsed > kLargestWalkWorld) return;
        const std::string path = dir.file("C" + std::to_string(1 + Pick(clipArts)) + ".VCA");
        Checked("Load VCA " + path, Kind::Unrecorded, [&] {
            HeadlessQueueFileChoice(path);
            Run(COMMONCMD_LOAD_CLIP_ART);
        });
    }

    void Step() {
        if (Chance(2)) return DeepCheck(SIZE_MAX);
        if (Chance(5)) return DeepCheck(size_t(1 + Pick(int32_t(std::max<size_t>(history.Depth(), 1)))));
        const int32_t r = Pick(100);
        if (r < 22) WorldAction();
        else if (r < 25) Duplicate();
        else if (r < 28) PasteOrAdopt();
        else if (r < 32) AttributeClipboard();
        else if (r < 36) Rename();
        else if (r < 38) Layers();
        else if (r < 55) UndoOrRedo();
        else if (r < 58) SaveAndReopen();
        else if (r < 61) ShapeSession();
        else if (r < 65) AttributeDialog();
        else if (r < 66) SpeechBubble();
        else if (r < 69) ColourAttribute();
        else if (r < 77) Textures();
        else if (r < 83) Lighting();
        else if (r < 88) Viewpoints();
        else if (r < 93) PlaceTools();
        else if (r < 96) ClipArt();
        else if (r < 98) DistanceEditor();
        else {
            const int16_t n = SomeObject();
            Note("Select " + std::to_string(n));
            if (n != runObject) runKind = -1;
            const uint64_t before = Print();
            SetCurrentObject(n);
            Track("Select", Kind::Unrecorded, before, Print());
        }
    }
};

// Each walk starts from the same world, shapes and images: root 0 holds 1
// (the cube, its own colours; it holds 3 "Knob", the square, and 5, the
// cube), 2 "Lamp" (the square of one facet, no colour records) and 4 (the
// cube), with the name groups of 2 and 3 in the record list; the eye at the
// origin looks along +z at them.
struct UndoWalk : ::testing::Test {
    void SetUp() override {
        ASSERT_EQ(InitEngine(nullptr), 0);
        gTimingDeviceStatus->milliseconds = 1000;
        gWorldConfigFlags = 0;
        gDetailLevel = 0;
        gTextureDetail = 0;
        LoadShapes({CubeShape(), QuadShapeAsStored(16)});
        LoadWalkImages();
        Block header(gWorldBlock, gWorldBlock + kChunkHeaderSize);
        LoadWorld(Obj{0, {}, {20000, 20000, 20000}, -1, {},
                      {Obj{1, {-2000, -2000, 3000}, {4000, 4000, 4000}, 0, {Attr(ATTR_CURRENT_COLOURS, {10, 11, 12, 13})},
                           {Obj{3, {500, 500, 500}, {1000, 1000, 1000}, 1}, Obj{5, {2000, 500, 500}, {1000, 1000, 1000}, 0}}},
                       Obj{2, {1000, -1000, 2500}, {2000, 2000, 2000}, 1}, Obj{4, {-5000, 0, 4000}, {2000, 2000, 2000}, 0}}});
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
        RegisterWorldEditorDialogs();
        SetView({0, 0, 0});
        // A held arrow of the place tools repeats without waiting for the clock.
        SetBoxRepeatWait([](uint32_t) {});
        HeadlessClearAlerts();
        HeadlessClearPerPump();
        HeadlessDialogs().ClearQueue();
        HeadlessDialogs().ClearRuns();
    }
    void TearDown() override {
        SetBoxRepeatWait(nullptr);
        HeadlessClearPerPump();
        HeadlessDialogs().ClearQueue();
        if (gShapeEditObject) ExitShapeEditor();
        ExitWorldEditor();
        RunExitRoutines();
    }
    // A walk has this much processor time per action (a sanitizer build) and
    // the floor besides.
    static constexpr unsigned kSecondsPerAction = 1;
    static constexpr unsigned kWalkSecondsFloor = 60;
    static void Walk(uint32_t seed, int32_t actions) {
        WatchTestProcessorTime(unsigned(actions) * kSecondsPerAction + kWalkSecondsFloor);
        ::Walk w(seed);
        w.Verify("the world at the start");
        w.history.Restart(w.Print(), "the start", true);
        for (int32_t i = 0; i < actions && !w.failed; ++i) {
            w.Step();
            HeadlessClearAlerts();
        }
        if (!w.failed) w.DeepCheck(SIZE_MAX);
        EXPECT_FALSE(w.failed) << "seed " << seed;
    }
};

// Twenty walks of 1,000 actions, four to a suite so that they run side by side.
constexpr int32_t kSuiteActions = 1000;
struct UndoWalkA : UndoWalk {};
struct UndoWalkB : UndoWalk {};
struct UndoWalkC : UndoWalk {};
struct UndoWalkD : UndoWalk {};
struct UndoWalkE : UndoWalk {};
TEST_F(UndoWalkA, Seed1) { Walk(1, kSuiteActions); }
TEST_F(UndoWalkA, Seed2) { Walk(2, kSuiteActions); }
TEST_F(UndoWalkA, Seed3) { Walk(3, kSuiteActions); }
TEST_F(UndoWalkA, Seed4) { Walk(4, kSuiteActions); }
TEST_F(UndoWalkB, Seed5) { Walk(5, kSuiteActions); }
TEST_F(UndoWalkB, Seed6) { Walk(6, kSuiteActions); }
TEST_F(UndoWalkB, Seed7) { Walk(7, kSuiteActions); }
TEST_F(UndoWalkB, Seed8) { Walk(8, kSuiteActions); }
TEST_F(UndoWalkC, Seed9) { Walk(9, kSuiteActions); }
TEST_F(UndoWalkC, Seed10) { Walk(10, kSuiteActions); }
TEST_F(UndoWalkC, Seed11) { Walk(11, kSuiteActions); }
TEST_F(UndoWalkC, Seed12) { Walk(12, kSuiteActions); }
TEST_F(UndoWalkD, Seed13) { Walk(13, kSuiteActions); }
TEST_F(UndoWalkD, Seed14) { Walk(14, kSuiteActions); }
TEST_F(UndoWalkD, Seed15) { Walk(15, kSuiteActions); }
TEST_F(UndoWalkD, Seed16) { Walk(16, kSuiteActions); }
TEST_F(UndoWalkE, Seed17) { Walk(17, kSuiteActions); }
TEST_F(UndoWalkE, Seed18) { Walk(18, kSuiteActions); }
TEST_F(UndoWalkE, Seed19) { Walk(19, kSuiteActions); }
TEST_F(UndoWalkE, Seed20) { Walk(20, kSuiteActions); }

constexpr int32_t kMaxWalkActions = 1000000;

// The walk scripts/undo-walk asks for; skipped when the variables are not set.
TEST_F(UndoWalk, FromTheEnvironment) {
    const char* seed = std::getenv("FW_UNDO_WALK_SEED");
    const char* actions = std::getenv("FW_UNDO_WALK_ACTIONS");
    if (!seed || !actions) GTEST_SKIP() << "FW_UNDO_WALK_SEED and FW_UNDO_WALK_ACTIONS are not set";
    Walk(uint32_t(std::strtoul(seed, nullptr, 10)),
         std::clamp<int32_t>(int32_t(std::strtol(actions, nullptr, 10)), 0, kMaxWalkActions));
}

}  // namespace
