// Random walks of shape-editor actions from a seed, on a chunk of six shapes
// (a box-only shape, a one-facet shape, a textured one, one of three cells
// with dynamic points and animated colours, a net of points and facets, and
// a second faceted one): the transforms, box steps and Shape Size, point
// moves, creation, deletion and the other point commands, facets and meshes,
// Extrude and Spin, the cell commands, static and dynamic points, the facet
// editor (a row dragged, facets flipped, Copy To), the slot commands (Next,
// Previous, Select, Create, Duplicate, Delete, Rename), Verify All Shapes,
// Purge Unused Shapes, Save Shape File and Open Shape File (of a file saved
// before, of the shapes without a name table, of a clip-art file of the
// object), leaving and entering again, Undo and Redo.
//
// After every action the shape chunk, the edit buffer and the world pass
// their verifiers, and every object's shape is one the chunk holds. After
// about half of the actions that changed the editor's bytes (the chunk, the
// buffer, the world with the edit copy, the name, the slot and the current
// cell), Undo gives back the bytes before and Redo the bytes after (a run of
// point moves or box steps is one step). At every depth of the journal, from
// time to time and at the end of a walk: Undo pressed down to the oldest step
// the journal keeps gives back each state before in turn (the stored shapes
// and the work copy), and Redo as often each state after; a step that changed
// nothing is passed over. A step too large for the journal is lost whole:
// Undo then changes nothing. Seeds divisible by 4 walk with the program's
// default journal of 4000 bytes, which drops its oldest steps, the others
// with one that holds every step.
//
// Twenty seeds of 1,000 actions run in the suite, four to each of
// ShapeUndoWalkA to ShapeUndoWalkE. Longer walks run through scripts/undo-walk,
// which sets FW_UNDO_WALK_SEED and FW_UNDO_WALK_ACTIONS for
// ShapeUndoWalk.FromTheEnvironment.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "editors/shape/facet_editor.h"
#include "editors/shape/facet_tree.h"
#include "editors/shape/shape_codes.h"
#include "editors/shape/shape_commands.h"
#include "editors/shape/shape_extrude.h"
#include "editors/shape/shape_file_commands.h"
#include "editors/world/world_clip_art.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/undo.h"
#include "engine/run/beholder.h"
#include "engine/shape/shape_data.h"
#include "engine/storage/chunk_file.h"
#include "host/headless/headless_host.h"
#include "shell/core/facet_editor_dialog.h"
#include "shell/core/facet_tree_view.h"
#include "shell/core/pick_dialogs.h"
#include "shell/core/shape_name_dialog.h"
#include "shell/core/shape_option_dialogs.h"
#include "shell/core/shape_value_dialogs.h"
#include "tests/editors/shape/shape_fixture.h"
#include "tests/support/undo_depth.h"
#include "tests/support/undo_walk.h"

using namespace shapetest;

namespace {

// ---- the walk's shapes ------------------------------------------------------------------------------

Bytes Size() { return Section(6, I32s({1000, 1000, 1000})); }
Bytes Square(int number, std::vector<int> refs) {
    Bytes f = Cat({Bytes{uint8_t(refs.size()), 0}, I16s({number})});
    for (int r : refs) f = Cat({f, I16s({r})});
    return f;
}
// The box face z = 0 on corners 0, 4, 6, 2 (edges 0 to 3), as `facets` facets.
Bytes FaceEdges() { return Section(1, I16s({4, 0, 4, 4, 6, 6, 2, 2, 0})); }

std::vector<std::pair<std::string, Bytes>> WalkShapes() {
    const Bytes boxOnly = Size();
    const Bytes oneFacet = Cat({FaceEdges(), Section(2, Cat({I16s({1}), Square(1, {0, 1, 2, 3})})), Section(3, Bytes{40}), Size()});
    // Two facets, the first textured from image 1 (list entry 1).
    Bytes texture(T_SHAPETEXTURE::kSize, 0);
    StoreU16(texture.data(), T_SHAPETEXTURE::kFacet, 1);
    StoreU16(texture.data(), T_SHAPETEXTURE::kListIndex, 1);
    StoreU16(texture.data(), T_SHAPETEXTURE::kScaleX, 256);
    StoreU16(texture.data(), T_SHAPETEXTURE::kScaleY, 256);
    StoreU16(texture.data(), T_SHAPETEXTURE::kSecondSet, 1);
    const Bytes textured =
        Cat({Section(0, I16s({1, 1, 1, 8192, 8192, 8192})), FaceEdges(),
             Section(2, Cat({I16s({2}), Square(1, {0, 1, 2, 3}), Square(2, {0x8003, 0x8002, 0x8001, 0x8000})})),
             Section(3, Bytes{50, 51}), Section(9, Cat({I16s({1}), texture})), Section(10, I16s({2, 0, 1})), Size()});
    // Three cells: point 8 dynamic relative, 9 dynamic geometric on corners
    // 0 and 6, 10 static relative; a triangle on 8, 9, 10; animated colours.
    const Bytes cells =
        Cat({Section(0, Cat({I16s({3, 3}), I16s({0x8001, 1000, 2000, 3000, 5000, 2000, 3000, 9000, 2000, 3000}),
                             I16s({0x8002, 0, 6, 1, 0, 6, 2, 0, 6, 0x0301}), I16s({1, 4000, 12000, 8000})})),
             Section(1, I16s({3, 8, 9, 9, 10, 10, 8})), Section(2, Cat({I16s({1}), Square(1, {0, 1, 2})})),
             Section(3, Bytes{60}), Section(8, Cat({I16s({1, 3}), Bytes{61, 62, 63}})), Size()});
    // A net: four relative points, a geometric one, two facets over them.
    const Bytes net = Cat({Section(0, I16s({5, 1, 1, 0, 0, 0, 1, 16000, 0, 0, 1, 16000, 16000, 0, 1, 0, 16000, 0, 2, 8,
                                            10, 1})),
                           Section(1, I16s({5, 8, 9, 9, 10, 10, 8, 10, 11, 11, 8})),
                           Section(2, Cat({I16s({2}), Square(1, {0, 1, 2}), Square(2, {0x8002, 3, 4})})),
                           Section(3, Bytes{70, 71}), Size()});
    const Bytes three = Cat({FaceEdges(),
                             Section(2, Cat({I16s({3}), Square(3, {0, 1, 2, 3}), Square(1, {0, 1, 2, 3}),
                                             Square(2, {0x8003, 0x8002, 0x8001, 0x8000})})),
                             Section(3, Bytes{10, 20, 30}), Size()});
    return {{"Box", boxOnly}, {"One", oneFacet}, {"Textured", textured}, {"Cells", cells}, {"Net", net}, {"Three", three}};
}

// ---- what the walk compares ---------------------------------------------------------------------------

// The editor's bytes: the shape chunk, the edit buffer, the world (the edit
// copy in it) less the run-time references of each object header and the
// flag the drawing sets, the name, the slot and the current cell.
struct State {
    Bytes chunk, buffer, world, name;
    int32_t number = 0, stored = 0;
    int16_t cell = 0;
    bool operator==(const State&) const = default;
};

void ClearRunTimeFields(Bytes& world, const uint8_t* h) {
    if (!h || h < gWorldBlock || size_t(h - gWorldBlock) + OBJ_HEADER_SIZE > world.size()) return;
    const size_t at = size_t(h - gWorldBlock);
    std::fill_n(world.begin() + ptrdiff_t(at + OBJ_PARENT), 4, uint8_t(0));
    std::fill_n(world.begin() + ptrdiff_t(at + OBJ_ATTRS), 4, uint8_t(0));
    StoreU32(world.data() + at, OBJ_FLAGS_B, LoadU32(world.data() + at, OBJ_FLAGS_B) & ~kFlagsBDistancePassed);
}

State Now() {
    State s;
    s.chunk.assign(gShapeBlock, gShapeBlock + gShapeBlockUsed);
    if (gShapeEditBuffer) s.buffer.assign(gShapeEditBuffer, gShapeEditBuffer + gShapeEditUsed);
    s.world.assign(gWorldBlock, gWorldBlock + gWorldBlockUsed);
    for (uint32_t n = 0; n < 64; ++n) ClearRunTimeFields(s.world, GetObjectHeader(n));
    ClearRunTimeFields(s.world, gShapeEditObject);
    ClearRunTimeFields(s.world, gShapeOriginalObject);
    if (gShapeEditName) s.name.assign(gShapeEditName, gShapeEditName + kShapeEditNameSize);
    s.number = gShapeEditNumber;
    s.stored = gShapeStoredLength;
    s.cell = gShapeCurrentCell;
    return s;
}

std::string Differences(const State& a, const State& b) {
    std::string out;
    const auto bytes = [&](const char* what, const Bytes& x, const Bytes& y) {
        if (x == y) return;
        size_t at = 0;
        while (at < x.size() && at < y.size() && x[at] == y[at]) ++at;
        out += std::string(" ") + what + " (" + std::to_string(x.size()) + " / " + std::to_string(y.size()) +
               " bytes, first difference at " + std::to_string(at) + ")";
    };
    bytes("chunk", a.chunk, b.chunk);
    bytes("buffer", a.buffer, b.buffer);
    bytes("world", a.world, b.world);
    bytes("name", a.name, b.name);
    if (a.number != b.number) out += " slot " + std::to_string(a.number) + " / " + std::to_string(b.number);
    if (a.stored != b.stored) out += " stored length " + std::to_string(a.stored) + " / " + std::to_string(b.stored);
    if (a.cell != b.cell) out += " cell " + std::to_string(a.cell) + " / " + std::to_string(b.cell);
    return out;
}

// The fingerprint the journal's depth is checked on: the whole state.
uint64_t Print(const State& s) {
    uint64_t h = undodepth::Fold(s.chunk);
    h = undodepth::Fold(s.buffer, h);
    h = undodepth::Fold(s.world, h);
    h = undodepth::Fold(s.name, h);
    h = undodepth::FoldValue(s.number, h);
    h = undodepth::FoldValue(s.stored, h);
    return undodepth::FoldValue(s.cell, h);
}

// ---- the walk ---------------------------------------------------------------------------------------------

// What the check after an action expects of it.
enum class Kind {
    Recorded,    // one step that Undo and Redo give back
    TwoSteps,    // two steps (a point created, then placed by its dialogue): two Undos give back
    Unrecorded,  // changes what the editor shows, without a step (the cell shown, the mark)
    Reset,       // empties the journal (Purge, leaving)
};

// A run of point moves (0) or of box steps (1) is one step.
constexpr int kMoveRun = 0, kBoxRun = 1;
// Past this many stored points or buffer bytes the walk adds no more.
constexpr int32_t kWalkPointLimit = 300;
constexpr int32_t kWalkBufferLimit = 24000;
// The journal of the walks that keep every step, and the program's default.
constexpr int32_t kLargeJournal = 1 << 21;
constexpr int32_t kDefaultJournal = 4000;
constexpr int32_t kFacetEditorTreeRows = 20;

struct Walk : undowalk::WalkLog {
    bool largeJournal;
    int32_t names = 0;
    int32_t runKind = -1;
    State runBefore;
    // The states of the steps the journal keeps, and the depth of the step a
    // run of moves or box steps makes (none: SIZE_MAX).
    undodepth::History history;
    size_t runMark = SIZE_MAX;
    bool nothingFound = false;  // the last Undo or Redo found nothing to do
    // The files Open Shape File may read: the shape files the walk saved, the
    // walk's shapes without a name table, a clip-art file of the object.
    TempDir dir;
    std::vector<std::string> shapeFiles;
    std::string plainFile, clipArtFile;

    Walk(uint32_t seed, bool large) : WalkLog(seed), largeJournal(large) { history.journalMayDrop = !large; }

    // The shape files the walk opens besides its own saves: the chunk it
    // starts on without its name table, and the object saved as clip art.
    void MakeFiles() {
        Bytes plain(gShapeBlock, gShapeBlock + LoadI32(gShapeBlock, kShapeNameTableField));
        StoreI32(plain.data(), kShapeNameTableField, 0);
        plainFile = dir.file("PLAIN.SHP");
        SaveChunkFile(plainFile.c_str(), plain.data(), int32_t(plain.size()), "SHAP", 0);
        clipArtFile = dir.file("OBJECT.VCA");
        std::string why;
        if (SaveClipArtFile(1, clipArtFile.c_str(), &why) != 0) Fail("the clip-art file was not written: " + why);
    }

    // ---- checks ----
    void Verify(const std::string& when) {
        std::string why;
        if (CheckShapeChunk(gShapeBlock, gShapeBlockUsed, &why) != 0)
            return Fail(when + ": the shape verifier refuses the chunk: " + why);
        if (gShapeEditBuffer && CheckShapeRun(gShapeEditBuffer, gShapeEditUsed, &why) != 0)
            return Fail(when + ": the shape verifier refuses the edit buffer: " + why);
        if (CheckWorldChunk(gWorldBlock, gWorldBlockUsed, &why) != 0)
            return Fail(when + ": the world verifier refuses the world: " + why);
        // Every object's shape is one the chunk holds.
        for (uint32_t n = 0; n < 64; ++n)
            if (const uint8_t* h = GetObjectHeader(n); h && LoadI16(h, OBJ_SHAPE) + 1 >= CountIndexedShapes())
                return Fail(when + ": object " + std::to_string(n) + " uses shape " + std::to_string(LoadI16(h, OBJ_SHAPE)) +
                            ", which the chunk of " + std::to_string(CountIndexedShapes() - 1) + " shapes does not hold");
    }

    // ---- the journal's depth ----
    void PressUndo() {
        HeadlessClearAlerts();
        Run(COMMONCMD_UNDO);
        nothingFound = false;
        for (const HeadlessAlert& a : HeadlessAlerts())
            if (a.text == Msg(MSG_NOTHING_TO_UNDO)) nothingFound = true;
        Note("  Undo: " + (HeadlessAlerts().empty() ? std::string("done") : HeadlessAlerts()[0].text));
        NoteAlerts();
        HeadlessClearAlerts();
        Verify("Undo");
    }
    void PressRedo() {
        const std::string text = RedoLastStep(UNDO_GROUP_SHAPE);
        nothingFound = text == Msg(MSG_NOTHING_TO_REDO);
        Note("  Redo: " + text);
        NoteAlerts();
        HeadlessClearAlerts();
        Verify("Redo");
    }
    undodepth::Presses Presses() {
        return {[this] { PressUndo(); }, [this] { PressRedo(); }, [] { return Print(Now()); },
                [this](const std::string& what) { Fail(what); }, [this] { return nothingFound; }};
    }
    // What an action left, told to the history: a step (a run's latest state
    // replaces the run's step), the journal started afresh, or nothing.
    void Track(const std::string& name, Kind kind, bool continuing, const State& after) {
        const uint64_t print = Print(after);
        if (kind == Kind::Reset) {
            if (!UndoHistoryHeld()) history.Restart(print, name, true);
            else if (print != history.marks.back().print) history.Restart(print, name, false);
            return;
        }
        if (kind == Kind::Unrecorded) {
            if (print != history.marks.back().print) history.Restart(print, name, false);
            return;
        }
        if (print != history.marks.back().print && !UndoHistoryHeld()) return history.Restart(print, name + " (lost)", true);
        if (continuing && runMark != SIZE_MAX && runMark == history.Depth()) {
            history.marks.back().print = print;
            if (print == history.marks[runMark - 1].print) {
                // The run came back to where it started: its step changed nothing.
                history.marks.pop_back();
                runMark = SIZE_MAX;
            }
            return;
        }
        const size_t depth = history.Depth();
        history.Stepped(print, name, kind == Kind::TwoSteps ? 2 : 1);
        runMark = history.Depth() > depth ? history.Depth() : SIZE_MAX;
    }
    // After the check of an action's Undo and Redo: the state after it, or,
    // when two Undos were needed, the state before it.
    void SyncAfterCheck() {
        const uint64_t now = Print(Now());
        if (now == history.marks.back().print) return;
        if (history.Depth() > 0 && now == history.marks[history.Depth() - 1].print) {
            history.undone.push_back(history.marks.back());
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

    static void Run(uint32_t code) {
        gTimingDeviceStatus->milliseconds += 1000;  // past the repeat guard of the command before
        DispatchShapeCommand(code);
    }

    // Undo (the editor's command; twice for an action of two steps) gives
    // back `before`; Redo gives back `after` (after one Undo).
    void CheckUndoRedo(const State& before, const State& after, Kind kind) {
        Run(COMMONCMD_UNDO);
        Verify("after the check's Undo");
        if (kind == Kind::TwoSteps && Now() != before) {
            Run(COMMONCMD_UNDO);
            Verify("after the check's second Undo");
            if (Now() != before) Fail("two Undos did not give back the bytes before the action:" + Differences(before, Now()));
            return;
        }
        if (Now() != before) return Fail("Undo did not give back the bytes before the action:" + Differences(before, Now()));
        RedoLastStep(UNDO_GROUP_SHAPE);
        Verify("after the check's Redo");
        if (Now() != after) return Fail("Redo did not give back the bytes after the action:" + Differences(after, Now()));
    }

    // Runs `action` (named `name`) and checks it as `kind` says. `run` is the
    // run kind of a point move or box step (-1 for anything else).
    void Act(const std::string& name, Kind kind, const std::function<void()>& action, int32_t run = -1) {
        Note(name);
        const bool continuing = run >= 0 && run == runKind;
        State before = Now();
        if (run >= 0 && run == runKind) before = runBefore;
        else runBefore = before;
        runKind = run;
        action();
        HeadlessDialogs().ClearQueue();
        NoteAlerts();
        HeadlessClearAlerts();
        Verify(name);
        if (failed) return;
        const State after = Now();
        Note("  shape " + std::to_string(gShapeEditNumber) + ", " + std::to_string(gShapeEditUsed) + " buffer bytes, cell " +
             std::to_string(gShapeCurrentCell));
        Track(name, kind, continuing, after);
        if ((kind != Kind::Recorded && kind != Kind::TwoSteps) || after == before) return;
        if (!UndoHistoryHeld()) {
            // The step was too large for the journal: nothing of it is kept.
            if (largeJournal) return Fail("the action changed the shape and left no step:" + Differences(before, after));
            Run(COMMONCMD_UNDO);
            HeadlessClearAlerts();
            if (Now() != after) Fail("Undo after a lost step changed the bytes:" + Differences(after, Now()));
            runKind = -1;
            return;
        }
        if (Chance(50)) {
            CheckUndoRedo(before, after, kind);
            runKind = -1;
            if (!failed) SyncAfterCheck();
        }
    }

    // ---- the selection, as clicks would leave it ----
    static int32_t Points() { return ShapeStoredPointCount() + 8; }
    void Select(int32_t count, bool storedOnly = false) {
        Run(SHAPECMD_CLEAR_SELECTION);
        std::vector<int> chosen;
        const int32_t first = storedOnly ? 8 : 0;
        if (Points() <= first) return;
        for (int32_t i = 0; i < count; ++i) {
            const int p = first + Pick(Points() - first);
            if (std::find(chosen.begin(), chosen.end(), p) == chosen.end()) chosen.push_back(p);
        }
        SelectInOrder(std::initializer_list<int>{});
        for (int p : chosen) {
            gPointSelectionLinks[p] = gShapeSelectionHead < 0 ? -2 : gShapeSelectionHead;
            gShapeSelectionHead = int16_t(p);
            ++gShapeSelectionCount;
        }
        std::string list;
        for (int p : chosen) list += " " + std::to_string(p);
        Note("select" + list);
    }
    bool Large() const { return ShapeStoredPointCount() > kWalkPointLimit || gShapeEditUsed > kWalkBufferLimit; }

    // ---- the actions ----
    void Transform() {
        static constexpr uint32_t kCodes[] = {SHAPECMD_REFLECT_X,      SHAPECMD_REFLECT_Y,     SHAPECMD_REFLECT_Z,
                                              SHAPECMD_ROTATE_X_PLUS,  SHAPECMD_ROTATE_Y_PLUS, SHAPECMD_ROTATE_Z_PLUS,
                                              SHAPECMD_ROTATE_X_MINUS, SHAPECMD_ROTATE_Y_MINUS, SHAPECMD_ROTATE_Z_MINUS,
                                              SHAPECMD_REFLECT_X_TO_Y, SHAPECMD_REFLECT_X_TO_Z, SHAPECMD_REFLECT_Y_TO_Z};
        const uint32_t code = kCodes[Pick(int32_t(std::size(kCodes)))];
        Act(ShapeCommandName(code), Kind::Recorded, [code] { Run(code); });
    }

    void BoxStep() {
        const uint32_t code = SHAPECMD_BOX_X_PLUS + uint32_t(Pick(6));
        Act(ShapeCommandName(code), Kind::Recorded, [code] { Run(code); }, kBoxRun);
    }

    void ShapeSize() {
        const std::string x = std::to_string(200 + Pick(3000)), y = std::to_string(200 + Pick(3000));
        const bool points = Chance(50), cancel = Chance(15);
        Act("Shape Size " + x + " x " + y + (points ? " with the points" : "") + (cancel ? " (cancelled)" : ""), Kind::Recorded,
            [&] {
                std::vector<T_DIALOGACTION> script = {DialogSetText(IDC_SHAPE_CUBE_X, x), DialogSetText(IDC_SHAPE_CUBE_Y, y)};
                if (points) script.push_back(DialogPress(IDC_SHAPE_CUBE_RESIZE_POINTS));
                script.push_back(cancel ? DialogEscape() : DialogPress(IDOK));
                HeadlessDialogs().Queue(script);
                Run(SHAPECMD_SHAPE_SIZE);
            });
    }

    void Move() {
        if (runKind != kMoveRun || gShapeSelectionHead < 8) Select(1 + Pick(3), true);
        const uint32_t code = SHAPECMD_MOVE_PLUS_Y + uint32_t(Pick(6));
        Act(ShapeCommandName(code), Kind::Recorded, [code] { Run(code); }, kMoveRun);
    }

    void PointCommand() {
        if (Large() && Pick(2) == 0) {
            Select(1 + Pick(4), true);
            Act("Delete points", Kind::Recorded, [] { Run(SHAPECMD_DELETE_POINTS); });
            return;
        }
        switch (Pick(9)) {
            case 0: {
                Select(Pick(2));
                const bool cancel = Chance(25);
                const std::string x = std::to_string(Pick(1000)), z = std::to_string(Pick(1000));
                Act(std::string("Create Relative") + (cancel ? " (cancelled)" : " at " + x + ", " + z), Kind::TwoSteps, [&] {
                    HeadlessDialogs().Queue(cancel ? std::vector<T_DIALOGACTION>{DialogEscape()}
                                                   : std::vector<T_DIALOGACTION>{DialogSetText(IDC_SHAPE_REL_X, x),
                                                                                 DialogSetText(IDC_SHAPE_REL_Z, z), DialogPress(IDOK)});
                    Run(SHAPECMD_CREATE_RELATIVE);
                    HeadlessClearPerPump();
                });
                break;
            }
            case 1:
                Select(2);
                Act("Create Geometric", Kind::Recorded, [] { Run(SHAPECMD_CREATE_GEOMETRIC); });
                break;
            case 2:
                Select(1 + Pick(2), true);
                Act("Delete points", Kind::Recorded, [] { Run(SHAPECMD_DELETE_POINTS); });
                break;
            case 3: Act("Purge Unused points", Kind::Recorded, [] { Run(SHAPECMD_PURGE_POINTS); }); break;
            case 4:
                Select(2 + Pick(3), true);
                Act("Reorder", Kind::Recorded, [] { Run(SHAPECMD_REORDER_POINTS); });
                break;
            case 5:
                Select(1 + Pick(3), true);
                Act("Geometric to Relative", Kind::Recorded, [] { Run(SHAPECMD_GEOMETRIC_TO_RELATIVE); });
                break;
            case 6:
                Select(1 + Pick(3), true);
                Act("Flip Geometric", Kind::Recorded, [] { Run(SHAPECMD_FLIP_GEOMETRIC); });
                break;
            case 7: Act("Wrap Bounding Cube", Kind::Recorded, [] { Run(SHAPECMD_WRAP_BOUNDING_CUBE); }); break;
            default: {
                Select(1);
                const bool cancel = Chance(20);
                const std::string x = std::to_string(Pick(2000) - 500);
                Act(std::string("Position") + (cancel ? " (cancelled)" : " x " + x), Kind::Recorded, [&] {
                    HeadlessDialogs().Queue(cancel ? std::vector<T_DIALOGACTION>{DialogEscape()}
                                                   : std::vector<T_DIALOGACTION>{DialogSetText(IDC_SHAPE_REL_X, x), DialogPress(IDOK)});
                    Run(SHAPECMD_POSITION);
                });
            }
        }
    }

    void FacetCommand() {
        if (Large()) return;
        switch (Pick(3)) {
            case 0:
                Select(3 + Pick(2));
                Act("Create Facet", Kind::Recorded, [] { Run(SHAPECMD_CREATE_FACET); });
                break;
            case 1: {
                const int nx = 2 + Pick(2), nz = 2 + Pick(2), how = Pick(3);
                static const char* kHow[] = {"OK", "Flat", "cancelled"};
                Act("Create Mesh " + std::to_string(nx) + " x " + std::to_string(nz) + " " + kHow[how], Kind::Recorded, [&] {
                    HeadlessDialogs().Queue({DialogSetText(IDC_SHAPE_MESH_X_POINTS, std::to_string(nx)),
                                             DialogSetText(IDC_SHAPE_MESH_Z_POINTS, std::to_string(nz)),
                                             how == 0 ? DialogPress(IDOK) : how == 1 ? DialogPress(IDC_SHAPE_FLAT) : DialogEscape()});
                    Run(SHAPECMD_CREATE_MESH);
                });
                break;
            }
            default: {
                Select(1 + Pick(4));
                const int steps = 1 + Pick(3), facets = Pick(3);
                static const int32_t kFacets[] = {IDC_EXTRUDE_NONE, IDC_EXTRUDE_TRIANGLES, IDC_EXTRUDE_SQUARES};
                const std::string move = std::to_string(Pick(2000) - 1000);
                Act("Extrude and Spin, " + std::to_string(steps) + " steps, facets " + std::to_string(facets) + ", move " + move,
                    Kind::Recorded, [&] {
                        HeadlessDialogs().Queue({DialogSetText(IDC_EXTRUDE_STEPS, std::to_string(steps)),
                                                 DialogSetText(IDC_EXTRUDE_MOVE_Z, move), DialogPress(kFacets[facets]),
                                                 DialogPress(IDOK)});
                        Run(SHAPECMD_EXTRUDE_AND_SPIN);
                    });
            }
        }
    }

    // The cell shown becomes `cell` by Next cell.
    void ToCell(int32_t cell) {
        for (int32_t guard = 0; gShapeCurrentCell != cell && guard <= ShapeCellCount(); ++guard)
            Act("Next cell", Kind::Unrecorded, [] { Run(SHAPECMD_NEXT_CELL); });
    }

    void CellCommand() {
        switch (Pick(9)) {
            case 0: Act("Next cell", Kind::Unrecorded, [] { Run(SHAPECMD_NEXT_CELL); }); break;
            case 1: Act("Previous cell", Kind::Unrecorded, [] { Run(SHAPECMD_PREVIOUS_CELL); }); break;
            case 2: Act("Mark cell", Kind::Unrecorded, [] { Run(SHAPECMD_MARK_CELL); }); break;
            case 3: {
                if (Large()) return;
                static constexpr uint32_t kInserts[] = {SHAPECMD_INSERT_CELL_BEFORE, SHAPECMD_INSERT_CELL_AFTER,
                                                        SHAPECMD_INSERT_CELL_FIRST, SHAPECMD_INSERT_CELL_LAST};
                const uint32_t code = kInserts[Pick(4)];
                Act(ShapeCommandName(code), Kind::Recorded, [code] { Run(code); });
                break;
            }
            case 4: Act("Delete cell", Kind::Recorded, [] { Run(SHAPECMD_DELETE_CELL); }); break;
            case 5:
            case 6: {
                // Mostly from a mark on another cell, as a user sets one.
                if (Chance(80) && ShapeCellCount() > 1) {
                    ToCell(1 + Pick(ShapeCellCount()));
                    Act("Mark cell", Kind::Unrecorded, [] { Run(SHAPECMD_MARK_CELL); });
                    ToCell(1 + Pick(ShapeCellCount()));
                }
                Select(1 + Pick(3), true);
                const bool tween = Pick(2) == 1;
                Act(tween ? "Tween" : "Copy marked cell", Kind::Recorded,
                    [tween] { Run(tween ? SHAPECMD_TWEEN_CELLS : SHAPECMD_COPY_MARKED_CELL); });
                break;
            }
            case 7: {
                if (Large()) return;
                Select(1 + Pick(3), true);
                const std::string channel = std::to_string(1 + Pick(7));
                const bool cancel = Chance(15);
                Act("Static to Dynamic, channel " + channel + (cancel ? " (cancelled)" : ""), Kind::Recorded, [&] {
                    HeadlessDialogs().Queue(cancel ? std::vector<T_DIALOGACTION>{DialogEscape()}
                                                   : std::vector<T_DIALOGACTION>{DialogSetText(IDC_SHAPE_ANICON_CHANNEL, channel),
                                                                                 DialogPress(IDOK)});
                    Run(SHAPECMD_STATIC_TO_DYNAMIC);
                });
                break;
            }
            default:
                Select(1 + Pick(3), true);
                Act("Dynamic to Static", Kind::Recorded, [] { Run(SHAPECMD_DYNAMIC_TO_STATIC); });
        }
    }

    // ---- the facet editor ----
    static ScriptedModelessWindow* Window() { return HeadlessDialogs().Modeless(IDD_FACET_EDITOR); }
    static FacetTreeView* Tree() {
        CEditSFacetDlg* d = OpenFacetEditor();
        if (!d) return nullptr;
        d->tree.SetArea(300, 400);
        d->tree.BuildArea(12, 6, 16);
        return &d->tree;
    }
    static int32_t RowY(int32_t visible) { return 17 + 16 * visible + 8; }

    void FacetEditor() {
        const int what = Pick(3);
        const int rows = std::min<int>(kFacetEditorTreeRows, LoadU16(gShapeEditSections[SHAPE_SECTION_FACETS], kSectionCount));
        const int from = Pick(std::max(rows, 1)), to = Pick(std::max(rows, 1)) - 1, level = Pick(2);
        const int copyRow = Pick(CountIndexedShapes()) - 1;  // -1: Copy To cancelled
        std::string name = "Facet Editor: ";
        if (what == 0) name += "row " + std::to_string(from) + " dragged below " + std::to_string(to);
        if (what == 1) name += "Select All, Flip";
        if (what == 2) name += "row " + std::to_string(from) + ", Copy To " + (copyRow < 0 ? "cancelled" : "row " + std::to_string(copyRow));
        Act(name, Kind::Recorded, [&] {
            std::vector<std::function<void()>> steps;
            if (what == 0) {
                steps.push_back([=] {
                    FacetTreeView* t = Tree();
                    if (!t) return;
                    t->LeftDown(60, RowY(from), false, false);
                    const int y = to < 0 ? 10 : RowY(to);
                    t->MouseMove(28 + 20 * level + 5, y, true);
                    t->LeftUp(28 + 20 * level + 5, y, false, false);
                });
            } else if (what == 1) {
                steps.push_back([] {
                    if (ScriptedModelessWindow* w = Window()) w->Act(DialogPress(IDC_FACET_SELECT_ALL));
                });
                steps.push_back([] {
                    if (ScriptedModelessWindow* w = Window()) w->Act(DialogPress(IDC_FACET_FLIP));
                });
            } else {
                steps.push_back([=] {
                    if (FacetTreeView* t = Tree()) {
                        t->LeftDown(60, RowY(from), false, false);
                        t->LeftUp(60, RowY(from), false, false);
                    }
                    if (OpenFacetEditor()) gFacetEditorState = 2;
                });
                steps.push_back([] {});
                steps.push_back([=] {
                    if (copyRow < 0) HeadlessDialogs().Queue({DialogEscape()});
                    else HeadlessDialogs().Queue({DialogSelect(IDC_PICKOBJ_LIST, copyRow), DialogPress(IDOK)});
                    if (ScriptedModelessWindow* w = Window()) w->Act(DialogPress(IDC_FACET_COPY_TO));
                });
            }
            for (const auto& s : steps) HeadlessPostPerPump(s);
            HeadlessPostPerPump([] {
                if (ScriptedModelessWindow* w = Window()) w->Act(DialogPress(IDOK));
            });
            Run(SHAPECMD_FACET_EDITOR);
            HeadlessClearPerPump();
            if (OpenFacetEditor()) Fail("the facet editor's window is still open");
        });
    }

    // ---- the slot commands ----
    std::string NewName() { return "W" + std::to_string(++names); }
    void SlotCommand() {
        switch (Pick(7)) {
            case 0: Act("Next shape", Kind::Recorded, [] { Run(SHAPECMD_NEXT_SHAPE); }); break;
            case 1: Act("Previous shape", Kind::Recorded, [] { Run(SHAPECMD_PREVIOUS_SHAPE); }); break;
            case 2: {
                const int row = Pick(CountIndexedShapes() + 1) - 1;
                Act("Select shape " + (row < 0 ? std::string("cancelled") : "row " + std::to_string(row)), Kind::Recorded, [&] {
                    if (row < 0) HeadlessDialogs().Queue({DialogEscape()});
                    else HeadlessDialogs().Queue({DialogSelect(IDC_PICKOBJ_LIST, row), DialogPress(IDOK)});
                    Run(SHAPECMD_SELECT_SHAPE);
                });
                break;
            }
            case 3:
            case 4: {
                const bool duplicate = Pick(2) == 1, cancel = Chance(25);
                const std::string name = NewName();
                Act(std::string(duplicate ? "Duplicate" : "Create") + (cancel ? " (cancelled)" : " as " + name), Kind::Recorded,
                    [&] {
                        HeadlessDialogs().Queue(cancel ? std::vector<T_DIALOGACTION>{DialogEscape()}
                                                       : std::vector<T_DIALOGACTION>{DialogSetText(IDC_SHAPE_NAME, name),
                                                                                     DialogPress(IDOK)});
                        // A name refused is asked for again: the user gives up.
                        HeadlessDialogs().Queue({DialogEscape()});
                        Run(duplicate ? SHAPECMD_DUPLICATE_SHAPE : SHAPECMD_CREATE_SHAPE);
                    });
                break;
            }
            case 5: Act("Delete shape", Kind::Recorded, [] { Run(SHAPECMD_DELETE_SHAPE); }); break;
            default: {
                const bool cancel = Chance(25);
                const std::string name = NewName();
                Act("Rename" + (cancel ? std::string(" (cancelled)") : " to " + name), Kind::Recorded, [&] {
                    HeadlessDialogs().Queue(cancel ? std::vector<T_DIALOGACTION>{DialogEscape()}
                                                   : std::vector<T_DIALOGACTION>{DialogSetText(IDC_SHAPE_NAME, name), DialogPress(IDOK)});
                    HeadlessDialogs().Queue({DialogEscape()});
                    Run(SHAPECMD_RENAME_SHAPE);
                });
            }
        }
    }

    // Verify All Shapes, Purge Unused Shapes (which empties the journal), or
    // back to the world and into the shape editor again.
    void ChunkCommand() {
        switch (Pick(4)) {
            case 0:
            case 1: Act("Verify All Shapes", Kind::Recorded, [] { Run(SHAPECMD_VERIFY_ALL_SHAPES); }); break;
            case 2:
                Act("Purge Unused Shapes", Kind::Reset, [] {
                    HeadlessQueueAlertAnswer(RESULT_OK);
                    Run(SHAPECMD_PURGE_SHAPES);
                });
                break;
            default:
                Act("Leave and enter again", Kind::Reset, [this] {
                    gShapeEditorExitCode = MODE_SHAPE_EDITOR;
                    ExitShapeEditor();
                    Verify("the chunk left behind");
                    if (EnterShapeEditor() != 0) Fail("the shape editor did not start again");
                    UseJournal();
                });
        }
    }

    // Undo or Redo as the user gives them, each checked against the states
    // the journal keeps; an Undo taken back at once by Redo at times.
    void UndoOrRedo() {
        const int32_t runKeptKind = runKind;
        runKind = -1;
        const bool undo = Chance(60);
        Note(undo ? "Undo" : "Redo");
        const uint64_t before = Print(Now());
        const undodepth::Presses p = Presses();
        if (undo) history.Undo(p, "Undo");
        else history.Redo(p, "Redo");
        if (failed) return;
        // A Redo with nothing to redo leaves a run of moves or box steps going.
        if (!undo && Print(Now()) == before) runKind = runKeptKind;
        if (undo && Print(Now()) != before && Chance(50)) history.Redo(p, "Redo after Undo");
    }

    // Save Shape File, or Open Shape File of a file saved before, of the
    // walk's shapes without names, or of the clip-art file (whose shapes
    // are fewer than the object's number: refused).
    void FileCommand() {
        const int32_t which = Pick(5);
        if (which == 0 || (which == 1 && shapeFiles.empty())) {
            const std::string path = dir.file("S" + std::to_string(shapeFiles.size() + 1) + ".SHP");
            Act("Save Shape File as " + path, Kind::Recorded, [&] {
                HeadlessQueueFileChoice(path);
                Run(COMMONCMD_SAVE_WORLD_CHUNK_AS);
            });
            shapeFiles.push_back(path);
            return;
        }
        const std::string path = which == 1 ? shapeFiles[size_t(Pick(int32_t(shapeFiles.size())))]
                                 : which < 4 ? plainFile
                                             : clipArtFile;
        Act("Open Shape File " + path, Kind::Reset, [&] {
            HeadlessQueueFileChoice(path);
            Run(COMMONCMD_LOAD_WORLD_CHUNK);
            HeadlessClearFileChoices();
            UseJournal();
        });
    }

    void UseJournal() { undowalk::UseJournalOfSize(largeJournal ? kLargeJournal : kDefaultJournal); }

    void Step() {
        if (Chance(2)) return DeepCheck(SIZE_MAX);
        if (Chance(5)) return DeepCheck(size_t(1 + Pick(int32_t(std::max<size_t>(history.Depth(), 1)))));
        const int32_t r = Pick(100);
        if (r < 8) Transform();
        else if (r < 14) BoxStep();
        else if (r < 17) ShapeSize();
        else if (r < 27) Move();
        else if (r < 41) PointCommand();
        else if (r < 49) FacetCommand();
        else if (r < 63) CellCommand();
        else if (r < 70) FacetEditor();
        else if (r < 80) SlotCommand();
        else if (r < 83) ChunkCommand();
        else if (r < 85) FileCommand();
        else UndoOrRedo();
    }
};

struct ShapeUndoWalk : ShapeEditor {
    void TearDown() override {
        CloseFacetEditorWindow();
        FreeFacetRows();
        ResetExtrudeSettings();
        ShapeEditor::TearDown();
    }
    // A walk has this much processor time per action (a sanitizer build) and
    // the floor besides.
    static constexpr unsigned kSecondsPerAction = 1;
    static constexpr unsigned kWalkSecondsFloor = 60;
    void Walk(uint32_t seed, int32_t actions) {
        WatchTestProcessorTime(unsigned(actions) * kSecondsPerAction + kWalkSecondsFloor);
        ::Walk w(seed, seed % 4 != 0);
        StartOn(WalkShapes(), int(seed % WalkShapes().size()));
        w.MakeFiles();
        w.UseJournal();
        w.history.Restart(Print(Now()), "the start", true);
        ResetExtrudeSettings();
        HeadlessClearAlerts();
        HeadlessDialogs().ClearRuns();
        w.Verify("the chunk at the start");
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
struct ShapeUndoWalkA : ShapeUndoWalk {};
struct ShapeUndoWalkB : ShapeUndoWalk {};
struct ShapeUndoWalkC : ShapeUndoWalk {};
struct ShapeUndoWalkD : ShapeUndoWalk {};
struct ShapeUndoWalkE : ShapeUndoWalk {};
TEST_F(ShapeUndoWalkA, Seed1) { Walk(1, kSuiteActions); }
TEST_F(ShapeUndoWalkA, Seed2) { Walk(2, kSuiteActions); }
TEST_F(ShapeUndoWalkA, Seed3) { Walk(3, kSuiteActions); }
TEST_F(ShapeUndoWalkA, Seed4) { Walk(4, kSuiteActions); }
TEST_F(ShapeUndoWalkB, Seed5) { Walk(5, kSuiteActions); }
TEST_F(ShapeUndoWalkB, Seed6) { Walk(6, kSuiteActions); }
TEST_F(ShapeUndoWalkB, Seed7) { Walk(7, kSuiteActions); }
TEST_F(ShapeUndoWalkB, Seed8) { Walk(8, kSuiteActions); }
TEST_F(ShapeUndoWalkC, Seed9) { Walk(9, kSuiteActions); }
TEST_F(ShapeUndoWalkC, Seed10) { Walk(10, kSuiteActions); }
TEST_F(ShapeUndoWalkC, Seed11) { Walk(11, kSuiteActions); }
TEST_F(ShapeUndoWalkC, Seed12) { Walk(12, kSuiteActions); }
TEST_F(ShapeUndoWalkD, Seed13) { Walk(13, kSuiteActions); }
TEST_F(ShapeUndoWalkD, Seed14) { Walk(14, kSuiteActions); }
TEST_F(ShapeUndoWalkD, Seed15) { Walk(15, kSuiteActions); }
TEST_F(ShapeUndoWalkD, Seed16) { Walk(16, kSuiteActions); }
TEST_F(ShapeUndoWalkE, Seed17) { Walk(17, kSuiteActions); }
TEST_F(ShapeUndoWalkE, Seed18) { Walk(18, kSuiteActions); }
TEST_F(ShapeUndoWalkE, Seed19) { Walk(19, kSuiteActions); }
TEST_F(ShapeUndoWalkE, Seed20) { Walk(20, kSuiteActions); }

// The walk scripts/undo-walk asks for; skipped when the variables are not set.
TEST_F(ShapeUndoWalk, FromTheEnvironment) {
    uint32_t seed = 0;
    int32_t actions = 0;
    if (!undowalk::WalkFromEnvironment(&seed, &actions))
        GTEST_SKIP() << "FW_UNDO_WALK_SEED and FW_UNDO_WALK_ACTIONS are not set";
    Walk(seed, actions);
}

}  // namespace
