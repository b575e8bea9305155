// Random walks of sound-editor actions from a seed, on a chunk of four
// sounds (an 8-bit one, an unnamed 16-bit one at another rate, a free slot,
// a longer 8-bit one): marks and blocks made with the pointer and the block
// commands, Delete, Crop, Rescale, Reverse, Fade In and Out, Cut, Copy,
// Paste, Add and Merge, the three filters and Sample Pitch with odd values
// typed, samples drawn in Wave Edit, Resample at a play pitch typed, zoom
// and scroll, Play and Stop, the slot commands (Next, Previous, Select,
// Create, Duplicate, Rename, Delete), Import Sound, Save Selection, Discard
// Changes, leaving and entering again, saving and opening the sound file,
// Undo and Redo. (Record is left out: the capture device fills the samples
// while it runs.)
//
// After every action the sound block passes the chunk check and the
// editor's picture of the current sound (its sample count, the view, the
// block) agrees with its work record. The walk keeps the editor's bytes (the
// sound block, the work record, the current slot and its name) after each
// action the journal holds a step of, and checks the journal at every depth:
// each Undo gives back the bytes before the action it takes back (an action
// of several steps, such as one that stores an edit first, may pass bytes of
// its own on the way), Undo after Undo back to the oldest step the journal
// holds, below which Undo changes nothing; then Redo after Redo gives back
// the bytes after each in turn (the journal keeps every step undone for
// redo until a new step, or an Undo of a step that keeps no redo, drops
// them). Actions that changed nothing leave no depth: the
// journal passes over their steps. Right after about half of the actions
// Undo and Redo are checked at once, now and then Undo at every depth down
// to the oldest step, and at the end of the walk every depth. The commands
// that empty the journal leave nothing for Undo, and the others change no
// bytes. Saved, opened and saved again, the sound file holds the block as it
// was. Seeds divisible by 4 walk with the program's default journal of 4000
// bytes (which drops its oldest steps for room), the others with one that
// holds every step.
//
// Twenty seeds of 1,000 actions run in the suite, four to each of
// SoundUndoWalkA to SoundUndoWalkE. Longer walks run through
// scripts/undo-walk, which sets FW_UNDO_WALK_SEED and FW_UNDO_WALK_ACTIONS
// for SoundUndoWalk.FromTheEnvironment.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "devices/builtin_devices.h"
#include "editors/sound/sound_commands.h"
#include "editors/sound/sound_data.h"
#include "editors/sound/sound_edit.h"
#include "editors/sound/sound_editor.h"
#include "editors/sound/sound_view.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/display_device.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/undo.h"
#include "engine/dialogue/field_utils.h"
#include "engine/dialogue/manager.h"
#include "engine/run/beholder.h"
#include "engine/shell_services.h"
#include "engine/storage/file_commands.h"
#include "host/headless/headless_host.h"
#include "shell/core/pick_dialogs.h"
#include "shell/core/sound_dialogs.h"
#include "tests/editors/sound/sound_bytes.h"
#include "tests/support/shipped_files.h"
#include "tests/support/test_support.h"
#include "tests/support/undo_walk.h"

namespace {

// ---- the walk's sounds ---------------------------------------------------------------------------------

// A record of `count` samples of a wave in the given format and rate code.
Bytes WaveRecord(bool sixteen, int count, uint8_t code, int period) {
    Bytes r;
    Put16(r, sixteen ? SOUNDFMT_16BIT : SOUNDFMT_8BIT), Put32(r, uint32_t(kSoundRecordHead + count * (sixteen ? 2 : 1)));
    r.push_back(code), r.push_back(0), Put32(r, 3);
    for (int i = 0; i < count; ++i) {
        const int v = (i % period) * 2 - period;  // a saw tooth
        if (sixteen) Put16(r, v * 300);
        else r.push_back(uint8_t(int8_t(std::clamp(v * 4, -128, 127))));
    }
    return r;
}

// Slot 0 "Bell" (8-bit, 300 samples at '@'), slot 1 unnamed (16-bit, 200
// samples at '4'), slot 2 free ("__EMPTY"), slot 3 "Long" (8-bit, 1000
// samples at '@'); the name table behind the list.
Bytes WalkChunk() {
    Bytes c = SoundHeader(0);
    for (const Bytes& r : {WaveRecord(false, 300, '@', 20), WaveRecord(true, 200, '4', 30), Record8({0, 0, 0, 0}, '@'),
                           WaveRecord(false, 1000, '@', 45)})
        c.insert(c.end(), r.begin(), r.end());
    Put16(c, kSoundListEnd);
    StoreU32(c.data(), CHUNK_TABLE_OFFSET, uint32_t(c.size()));
    Put16(c, 0xFFFF);
    for (const Bytes& g : {NameGroup(0, "Bell"), NameGroup(2, "__EMPTY"), NameGroup(3, "Long")}) c.insert(c.end(), g.begin(), g.end());
    Put16(c, 0xFFFF);
    return c;
}

// A WAVE file of 8-bit mono samples at 11025 per second.
Bytes WaveFile(const Bytes& samples) {
    Bytes w = {'R', 'I', 'F', 'F'};
    Put32(w, uint32_t(4 + 8 + 16 + 8 + samples.size()));
    for (char c : std::string("WAVEfmt ")) w.push_back(uint8_t(c));
    Put32(w, 16);
    Put16(w, 1), Put16(w, 1), Put32(w, 11025), Put32(w, 11025), Put16(w, 1), Put16(w, 8);
    for (char c : std::string("data")) w.push_back(uint8_t(c));
    Put32(w, uint32_t(samples.size()));
    w.insert(w.end(), samples.begin(), samples.end());
    return w;
}

// ---- what the walk compares ---------------------------------------------------------------------------

// The editor's bytes: the sound block, the work record, the current slot and its name.
struct State {
    Bytes block, work;
    int16_t slot = -1;
    std::string name;
    bool operator==(const State&) const = default;
};

State Now() {
    State s;
    if (gSoundBlock) s.block.assign(gSoundBlock, gSoundBlock + gSoundBlockUsed);
    if (gSoundEditRecord) {
        const int32_t length = LoadI32(gSoundEditRecord, SOUNDREC_LENGTH);
        if (length >= kSoundRecordHead && length <= gSoundEditCapacity) s.work.assign(gSoundEditRecord, gSoundEditRecord + length);
    }
    s.slot = gSoundCurrentSlot;
    s.name = std::string(gSoundCurrentName, strnlen(gSoundCurrentName, sizeof gSoundCurrentName));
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
    bytes("block", a.block, b.block);
    bytes("work record", a.work, b.work);
    if (a.slot != b.slot) out += " slot " + std::to_string(a.slot) + " / " + std::to_string(b.slot);
    if (a.name != b.name) out += " name \"" + a.name + "\" / \"" + b.name + "\"";
    return out;
}

// ---- the walk ---------------------------------------------------------------------------------------------

// What the check after an action expects of it.
enum class Kind {
    Recorded,    // one step that Undo and Redo give back
    Steps,       // one step or more (an edit stored, free slots passed): Undos give back
    Unrecorded,  // changes none of the editor's bytes
    Reset,       // empties the journal: Undo changes nothing after it
};

// The journal of the walks that keep every step, and the program's default.
constexpr int32_t kLargeJournal = 1 << 22;
constexpr int32_t kDefaultJournal = 4000;
// Past this many sample bytes in the block the walk makes no sound longer.
constexpr int32_t kWalkBlockLimit = 120000;
// The most Undos that take back one action of several steps (an edit
// stored, then the action's own step).
constexpr int32_t kMostSteps = 8;

struct Walk : undowalk::WalkLog {
    const ShippedEngine& engine;
    bool largeJournal;
    int32_t names = 0, files = 0;

    // What Undo gives back, step by step: the bytes after each action the
    // journal holds a step of, the oldest first, the last being the bytes
    // now. An entry's `undos` is the most Undos that lead from it to the one
    // below (an action of several steps passes bytes of its own on the way).
    // Actions that changed nothing have no entry: the journal passes over
    // their steps.
    struct Depth {
        State state;
        int32_t undos = 1;
    };
    std::vector<Depth> depths;
    // The journal was emptied in the middle of an action and holds its later
    // steps: Undo below the oldest entry may still change the bytes.
    bool unknownBelow = false;
    // The entries the Undos since the last step took off (or, part way
    // through an action of several steps, changed), newest last: Redo puts
    // them back in turn while the bytes are those the Undos left.
    struct Undone {
        Depth depth;
        bool popped;  // the Undo took the entry off (else it changed it)
    };
    std::vector<Undone> undoneSteps;

    Walk(uint32_t seed, bool large, const ShippedEngine& e) : WalkLog(seed), engine(e), largeJournal(large) {}

    // ---- checks ----
    void Verify(const std::string& when) {
        std::string why;
        if (gSoundBlock && CheckSoundChunk(gSoundBlock, gSoundBlockUsed, &why) != 0)
            return Fail(when + ": the sound block is refused: " + why);
        for (const HeadlessAlert& a : HeadlessAlerts())
            if (a.text == Msg(MSG_UNDO_DAMAGED)) return Fail(when + ": " + a.text);
        if (!gSoundEditorRunning || !gSoundEditRecord) return;
        const int32_t length = LoadI32(gSoundEditRecord, SOUNDREC_LENGTH);
        const int16_t format = LoadI16(gSoundEditRecord, SOUNDREC_FORMAT);
        if (format != SOUNDFMT_8BIT && format != SOUNDFMT_16BIT) return Fail(when + ": the work record's format is " + std::to_string(format));
        if (length < kSoundRecordHead || length > gSoundEditCapacity)
            return Fail(when + ": the work record's length " + std::to_string(length) + " does not fit its area of " +
                        std::to_string(gSoundEditCapacity));
        const int32_t samples = (length - kSoundRecordHead) / (format == SOUNDFMT_16BIT ? 2 : 1);
        if (samples != gSoundTotalSamples)
            return Fail(when + ": the editor counts " + std::to_string(gSoundTotalSamples) + " samples, the work record holds " +
                        std::to_string(samples));
        if (gSoundViewStart < 0 || gSoundViewSamples < 0 || gSoundViewStart + gSoundViewSamples > gSoundTotalSamples)
            return Fail(when + ": the view (" + std::to_string(gSoundViewStart) + ", " + std::to_string(gSoundViewSamples) +
                        " samples) runs past the sound");
        if (gSoundBlockStart >= 0 && (gSoundBlockEnd < gSoundBlockStart || gSoundBlockEnd >= gSoundTotalSamples))
            return Fail(when + ": the block " + std::to_string(gSoundBlockStart) + " to " + std::to_string(gSoundBlockEnd) +
                        " runs past the sound of " + std::to_string(gSoundTotalSamples) + " samples");
        if (gSoundMark >= gSoundTotalSamples)
            return Fail(when + ": the mark " + std::to_string(gSoundMark) + " lies past the sound");
    }

    // The answer to the next alert or question: OK, or Cancel.
    static void QueueAnswer(bool ok) { HeadlessQueueAlertAnswer(ok ? RESULT_OK : RESULT_CANCEL); }
    // Alerts the action's own answers do not cover are answered OK, so that
    // none plays a script meant for a dialog.
    static constexpr int32_t kSpareAnswers = 8;
    static void QueueSpareAnswers() {
        for (int32_t i = 0; i < kSpareAnswers; ++i) HeadlessQueueAlertAnswer(RESULT_OK);
    }

    // Whether the journal's room check for a change of `length` bytes (-1:
    // one that drops the journal) asks first: then an answer is queued.
    static bool JournalAsks(int32_t length) {
        if (!gUndoBuffer || gUndoBufferSize < 2 || !gUndoJournalTop) return false;
        return (length == -1 && *gUndoJournalTop != UNDO_GROUP_END) || int64_t(length) > int64_t(gUndoBufferSize) - 2;
    }

    static void Run(uint32_t code) {
        QueueSpareAnswers();
        gTimingDeviceStatus->milliseconds += 1000;  // past the repeat guard of the command before
        DispatchSoundCommand(code);
    }
    // Redo has no command of its own in this editor: the journal's redo,
    // then what the editor does after its Undo.
    static void Redo() {
        const int16_t slot = gSoundCurrentSlot;
        RedoLastStep(UNDO_GROUP_SOUND);
        SoundJournalReplayed(slot);
    }

    // An Undo that makes another sound current selects it as a new step
    // would, which leaves nothing to redo (Redo is no command of this
    // editor): `undone` is the state that Undo took back.
    static bool NoRedoAfter(const State& undone) { return Now().slot != undone.slot && !RedoStepHeld(); }

    // Whether the journal holds a step (the one kept for redo aside).
    static bool JournalHoldsSteps() {
        if (!gUndoBuffer || gUndoBufferSize < 2 || !gUndoJournalTop) return false;
        for (const uint8_t* p = gUndoJournalTop; p < gUndoBuffer + gUndoBufferSize - 1; ++p)
            if (*p != UNDO_GROUP_SEPARATOR) return true;
        return false;
    }

    // The journal's records from the newest, for a failure message: group,
    // kind and the lengths before and after; "|" between steps.
    static std::string JournalText() {
        if (!gUndoBuffer || gUndoBufferSize < 2 || !gUndoJournalTop) return " (no journal)";
        std::string out;
        const uint8_t* end = gUndoBuffer + gUndoBufferSize - 1;
        for (const uint8_t* p = gUndoJournalTop; p < end;) {
            if (*p == UNDO_GROUP_SEPARATOR) {
                out += " |";
                ++p;
                continue;
            }
            if (end - p < UNDOREC_HEADER_SIZE) return out + " (damaged)";
            const int32_t length = LoadI32(p, UNDOREC_LENGTH);
            out += " " + std::to_string(p[UNDOREC_GROUP]) + "/" + std::to_string(p[UNDOREC_KIND]) + ":" +
                   std::to_string(length) + ">" + std::to_string(LoadI32(p, UNDOREC_AUX));
            if (length < 0 || length > end - p - UNDOREC_HEADER_SIZE) return out + " (damaged)";
            p += UNDOREC_HEADER_SIZE + length;
        }
        return out.empty() ? " (empty)" : out;
    }

    // ---- the journal's depths ----
    // The journal holds no step (or, with `unknown`, only steps of an
    // action it was emptied in): Undo goes no further back than the bytes now.
    // Steps kept for redo stay: an emptied journal leaves them, and Redo still
    // gives them back while the bytes are those the Undos left.
    void Restart(const State& now, bool unknown) {
        depths.assign(1, Depth{now, 1});
        unknownBelow = unknown;
    }


    // Checks an Undo that found the bytes `before` (the top entry): it gave
    // back the entry below, or, for an action of several steps, bytes on the
    // way to it; below the oldest entry it changed nothing. Where the small
    // journal dropped its oldest steps for room, an Undo may find nothing
    // before the oldest entry is reached.
    void TookBackOne(const State& before, const std::string& when) {
        const State now = Now();
        const Depth top = depths.back();
        if (now == before) {
            if (depths.size() == 1) {
                unknownBelow = false;
                return;
            }
            if (!largeJournal && !JournalHoldsSteps()) return Restart(now, false);
            return Fail(when + ": Undo changed nothing, with " + std::to_string(depths.size() - 1) +
                        " of the walk's actions still to take back; the journal:" + JournalText());
        }
        if (depths.size() == 1) {
            if (!unknownBelow) return Fail(when + ": Undo changed the bytes, with nothing left to take back:" + Differences(before, now));
            depths.back() = Depth{now, 1};
            undoneSteps.push_back({top, false});
            return;
        }
        const State& below = depths[depths.size() - 2].state;
        const bool popped = now == below;
        if (popped) depths.pop_back();
        else if (top.undos > 1) depths.back() = Depth{now, top.undos - 1};
        else return Fail(when + ": Undo did not give back the bytes before the action:" + Differences(below, now));
        undoneSteps.push_back({top, popped});
    }

    // Undo, checked.
    void UndoChecked(const std::string& when) {
        const State before = Now();
        Run(COMMONCMD_UNDO);
        HeadlessClearAlertAnswers();
        NoteAlerts();
        Verify(when);
        HeadlessClearAlerts();
        if (!failed) TookBackOne(before, when);
        // A step that keeps no redo (or an Undo that chose another sound)
        // leaves nothing for Redo to give again.
        if (!RedoStepHeld()) undoneSteps.clear();
    }

    // Redo, checked: it gives back what the newest Undo not yet redone took,
    // or nothing.
    void RedoChecked(const std::string& when) {
        const State before = Now();
        Redo();
        HeadlessClearAlertAnswers();
        NoteAlerts();
        Verify(when);
        HeadlessClearAlerts();
        if (failed || Now() == before) return;
        if (undoneSteps.empty() || before != depths.back().state)
            return Fail(when + ": a Redo changed the bytes without an Undo to take back:" + Differences(before, Now()));
        const Undone u = undoneSteps.back();
        if (Now() != u.depth.state)
            return Fail(when + ": Redo did not give back the bytes the Undo took:" + Differences(u.depth.state, Now()));
        if (u.popped) depths.push_back(u.depth);
        else depths.back() = u.depth;
        // A step given back below the oldest entry is one more to take back.
        if (!u.popped && depths.size() == 1) unknownBelow = true;
        undoneSteps.pop_back();
    }

    // Right after an action: Undo gives back the bytes before it (step by
    // step for an action of several), and Redo the bytes after it.
    void CheckUndoRedo(const State& before, const State& after, Kind kind) {
        const size_t depth = depths.size();
        const int32_t most = top().undos;
        for (int32_t k = 0; k < most && depths.size() == depth && !failed; ++k)
            UndoChecked("the check's Undo " + std::to_string(k + 1));
        if (failed) return;
        if (Now() != before) return Fail("Undos did not give back the bytes before the action:" + Differences(before, Now()));
        if (kind == Kind::Steps || NoRedoAfter(after)) return;
        RedoChecked("the check's Redo");
        if (!failed && Now() != after) Fail("Redo did not give back the bytes after the action:" + Differences(after, Now()));
    }
    const Depth& top() const { return depths.back(); }

    // Every depth of the journal: Undo after Undo gives back the bytes
    // before each action in turn, back to the oldest step the journal holds
    // (below it Undo changes nothing); then Redo after Redo gives back the
    // bytes after each in turn, as far as the journal keeps steps for redo
    // (none past one that keeps no redo).
    void CheckEveryDepth() {
        Note("Undo at every depth: " + std::to_string(depths.size() - 1) + " actions back");
        while (depths.size() > 1 && !failed) {
            const State high = Now();
            UndoChecked("Undo at depth " + std::to_string(depths.size() - 1));
            if (failed || Now() == high) break;
        }
        if (!failed && !unknownBelow) UndoChecked("Undo below the oldest step");
        Note("Redo at every depth: " + std::to_string(undoneSteps.size()) + " steps kept");
        while (!undoneSteps.empty() && !failed) {
            const State low = Now();
            RedoChecked("Redo at depth " + std::to_string(depths.size() - 1));
            if (Now() == low) break;
        }
    }

    // Runs `action` (named `name`) and checks it as `kind` says.
    void Act(const std::string& name, Kind kind, const std::function<void()>& action) {
        Note(name);
        const State before = Now();
        if (before != top().state) return Fail("the walk lost track of the journal before \"" + name + "\":" + Differences(top().state, before));
        HeadlessClearAlertAnswers();
        action();
        HeadlessClearPerPump();
        HeadlessDialogs().ClearQueue();
        HeadlessClearAlertAnswers();
        HeadlessClearFileChoices();
        PointerDeviceSet(gMouseState->x, gMouseState->y, 0);
        NoteAlerts();
        Verify(name);
        // A change too large for the journal (even the large one takes no
        // paste of a clip at a far higher rate, nor a sound created at the
        // longest length) asks whether to go on without undo.
        const bool askedToGoOnWithoutUndo =
            std::any_of(HeadlessAlerts().begin(), HeadlessAlerts().end(),
                        [](const HeadlessAlert& a) { return a.text == Msg(MSG_UNDO_WILL_BE_LOST); });
        HeadlessClearAlerts();
        if (failed) return;
        const State after = Now();
        Note("  slot " + std::to_string(gSoundCurrentSlot) + ", " + std::to_string(gSoundTotalSamples) + " samples, block " +
             std::to_string(gSoundBlockStart) + " to " + std::to_string(gSoundBlockEnd) + ", mark " + std::to_string(gSoundMark));
        if (after != before || !RedoStepHeld()) undoneSteps.clear();
        if (kind == Kind::Unrecorded) {
            if (after != before) Fail("the action changed the bytes:" + Differences(before, after));
            return;
        }
        // A sound made where there were none brings a block with it: the
        // journal keeps the sound's step, not the making of the block, so Undo
        // ends at the block without sounds.
        if (before.block.empty() && !after.block.empty()) return Restart(after, JournalHoldsSteps());
        if (kind == Kind::Reset) {
            // A command cancelled at its question keeps the journal.
            if (after != before && JournalHoldsSteps()) return Fail("the action left steps in the journal it should have emptied");
            if (!JournalHoldsSteps()) Restart(after, false);
            if (after != before && Chance(50)) UndoChecked("Undo after the journal was emptied");
            return;
        }
        if (after == before) {
            if (!JournalHoldsSteps()) Restart(after, false);
            return;
        }
        if (!UndoHistoryHeld()) {
            // The step was too large for the journal: nothing of it is kept.
            // (An edit stored into the last sound's free slot takes the block
            // with it, and the journal, whose steps were of its bytes.)
            if (largeJournal && !askedToGoOnWithoutUndo && (after.block.empty() == before.block.empty()))
                return Fail("the action changed the bytes and left no step:" + Differences(before, after));
            Restart(after, false);
            UndoChecked("Undo after a lost step");
            return;
        }
        // Gone on without undo: the journal was emptied at the question, and
        // Undo gives back only the steps recorded after it.
        if (askedToGoOnWithoutUndo) return Restart(after, JournalHoldsSteps());
        depths.push_back(Depth{after, kind == Kind::Steps ? kMostSteps : 1});
        if (Chance(50)) CheckUndoRedo(before, after, kind);
    }

    // ---- the pointer ----
    // Whether the point lies on one of the open in-world dialogues (record 0,
    // the background, aside): the headless host shows the editor's menus and
    // bars there, and a press there is theirs, not the waveform's.
    static bool OnADialogue(int32_t x, int32_t y) {
        for (int32_t d = 1; d <= gOpenDialogueCount && d <= kMaxOpenDialogues; ++d) {
            const T_OPENDIAL& o = gOpenDialogues[d];
            if (!o.items || o.indexSize < 1) continue;
            const T_ITEMSTATE& r = o.items[0];
            if (x >= r.x0 && x <= r.x1 && y >= r.y0 && y <= r.y1) return true;
        }
        return false;
    }
    std::pair<int32_t, int32_t> SomePoint() {
        const int32_t w = CurrentScreenWidth(), h = CurrentScreenHeight();
        for (int32_t tries = 0; tries < 20; ++tries) {
            const int32_t x = Pick(w + 20) - 10, y = Pick(h);
            if (!OnADialogue(x, y)) return {x, y};
        }
        return {w / 2, h / 2};
    }

    // A press in the waveform, moves while held, the release.
    void Press(int32_t moves) {
        const auto [x, y] = SomePoint();
        std::string name = "press at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
        std::vector<std::pair<int32_t, int32_t>> path;
        for (int32_t k = 0; k < moves; ++k) {
            const auto q = SomePoint();
            path.push_back(q);
            name += " (" + std::to_string(q.first) + ", " + std::to_string(q.second) + ")";
        }
        Act(name + (gSoundWaveEdit ? " drawing" : ""), gSoundWaveEdit ? Kind::Recorded : Kind::Unrecorded, [&] {
            for (const auto& q : path) HeadlessPostPerPump([q] { PointerDeviceSet(int16_t(q.first), int16_t(q.second), 1); });
            HeadlessPostPerPump([] { PointerDeviceSet(gMouseState->x, gMouseState->y, 0); });
            PointerDeviceSet(int16_t(x), int16_t(y), moves > 0 ? 1 : 0);
            Run(SOUNDCMD_VIEW_PRESS);
        });
    }

    // ---- the actions ----
    bool Large() const { return gSoundBlockUsed > kWalkBlockLimit || (gSoundEditRecord && LoadI32(gSoundEditRecord, SOUNDREC_LENGTH) > kWalkBlockLimit / 4); }

    void Selection() {
        switch (Pick(8)) {
            case 0:
            case 1:
            case 2: Press(Pick(4)); break;
            case 3: Act("Select Whole Sound", Kind::Unrecorded, [] { Run(SOUNDCMD_SELECT_ALL); }); break;
            case 4: Act("block start at mark", Kind::Unrecorded, [] { Run(SOUNDCMD_BLOCK_START); }); break;
            case 5: Act("block end at mark", Kind::Unrecorded, [] { Run(SOUNDCMD_BLOCK_END); }); break;
            case 6: Act("Hide Block", Kind::Unrecorded, [] { Run(SOUNDCMD_HIDE_BLOCK); }); break;
            default: {
                static constexpr uint32_t kViews[] = {SOUNDCMD_ZOOM_IN, SOUNDCMD_ZOOM_OUT, SOUNDCMD_FAST_FORWARD, SOUNDCMD_REWIND};
                const uint32_t code = kViews[Pick(4)];
                Act(SoundCommandName(code), Kind::Unrecorded, [code] { Run(code); });
            }
        }
    }

    void BlockCommand() {
        static constexpr uint32_t kCodes[] = {SOUNDCMD_DELETE_BLOCK, SOUNDCMD_CROP,     SOUNDCMD_RESCALE,
                                              SOUNDCMD_REVERSE,      SOUNDCMD_FADE_IN,  SOUNDCMD_FADE_OUT,
                                              SOUNDCMD_CUT,          SOUNDCMD_COPY,     SOUNDCMD_PASTE,
                                              SOUNDCMD_PASTE_ADD,    SOUNDCMD_PASTE_MERGE};
        const uint32_t code = kCodes[Pick(int32_t(std::size(kCodes)))];
        if ((code == SOUNDCMD_PASTE || code == SOUNDCMD_PASTE_ADD || code == SOUNDCMD_PASTE_MERGE) && Large()) return;
        const bool ok = Chance(70);
        Act(std::string(SoundCommandName(code)) + (ok ? "" : ", a question answered Cancel"),
            code == SOUNDCMD_COPY ? Kind::Unrecorded : Kind::Recorded, [&] {
                // A change too large for the journal asks whether to go on;
                // a paste without a clip says so.
                QueueAnswer(ok);
                Run(code);
            });
    }

    // A number for a dialog's field: mostly in range, sometimes odd.
    std::string OddNumber(int32_t small) {
        static const char* kOdd[] = {"0", "-1", "-32768", "32767", "65535", "65536", "99999", "", "x", "1"};
        if (Chance(75)) return std::to_string(Pick(small));
        return kOdd[Pick(int32_t(std::size(kOdd)))];
    }

    void Filter() {
        if (Large()) return;
        const bool cancel = Chance(15);
        static constexpr int32_t kSeverities[] = {IDC_SOUND_SEVERITY_3DB, IDC_SOUND_SEVERITY_6DB, IDC_SOUND_SEVERITY_9DB,
                                                  IDC_SOUND_SEVERITY_12DB};
        const int32_t severity = kSeverities[Pick(4)];
        switch (Pick(3)) {
            case 0:
            case 1: {
                const bool low = Pick(2) == 0;
                const std::string corner = OddNumber(6000);
                Act(std::string(low ? "Low" : "High") + " Pass " + corner + (cancel ? " (cancelled)" : ""), Kind::Recorded, [&] {
                    HeadlessDialogs().Queue({DialogSetText(IDC_SOUND_CORNER_EDIT, corner), DialogPress(severity),
                                             cancel ? DialogEscape() : DialogPress(IDOK)});
                    Run(low ? SOUNDCMD_LOW_PASS : SOUNDCMD_HIGH_PASS);
                });
                break;
            }
            default: {
                const std::string lower = OddNumber(3000), upper = OddNumber(6000);
                Act("Band Pass " + lower + " to " + upper + (cancel ? " (cancelled)" : ""), Kind::Recorded, [&] {
                    HeadlessDialogs().Queue({DialogSetText(IDC_SOUND_BAND_LOWER_EDIT, lower),
                                             DialogSetText(IDC_SOUND_BAND_UPPER_EDIT, upper), DialogPress(severity),
                                             cancel ? DialogEscape() : DialogPress(IDOK)});
                    Run(SOUNDCMD_BAND_PASS);
                });
            }
        }
    }

    void Pitch() {
        const bool cancel = Chance(15);
        switch (Pick(4)) {
            case 0: {
                const std::string code = OddNumber(128);
                Act("Sample Pitch " + code + (cancel ? " (cancelled)" : ""), Kind::Recorded, [&] {
                    HeadlessDialogs().Queue({DialogSetText(IDC_SOUND_SAMPLE_PITCH, code), cancel ? DialogEscape() : DialogPress(IDOK)});
                    Run(SOUNDCMD_SAMPLE_PITCH);
                });
                break;
            }
            case 1: {
                // Mostly near the sounds' own codes, so that a resample stays short.
                const std::string note = Chance(80) ? std::to_string(40 + Pick(40)) : OddNumber(128);
                Act("Play Pitch " + note + (cancel ? " (cancelled)" : ""), Kind::Unrecorded, [&] {
                    HeadlessDialogs().Queue({DialogSetText(IDC_SOUND_PLAY_PITCH, note), cancel ? DialogEscape() : DialogPress(IDOK)});
                    Run(SOUNDCMD_PLAY_PITCH);
                });
                break;
            }
            case 2: {
                if (Large() || std::abs(int32_t(gSoundPlayNote) - (gSoundEditRecord ? gSoundEditRecord[SOUNDREC_RATE] : 0)) > 24) return;
                const bool ok = Chance(80);
                // An edit is stored first, as a step of its own.
                Act("Resample at " + std::to_string(gSoundPlayNote) + (ok ? "" : ", the question answered Cancel"), Kind::Steps,
                    [&] {
                        if (JournalAsks(-1)) QueueAnswer(ok);
                        Run(SOUNDCMD_RESAMPLE);
                    });
                break;
            }
            default:
                Act("Wave Edit", Kind::Unrecorded, [] { Run(SOUNDCMD_WAVE_EDIT); });
        }
    }

    void Playing() {
        switch (Pick(2)) {
            case 0: Act("Play", Kind::Unrecorded, [] { Run(SOUNDCMD_PLAY); }); break;
            default: Act("Stop", Kind::Unrecorded, [] { Run(SOUNDCMD_STOP); });
        }
    }

    std::string NewName() { return "S" + std::to_string(++names); }
    // A name for the name dialog: new, taken, the free slots' name, empty or too long.
    std::string OddName() {
        const int32_t r = Pick(12);
        if (r == 0) return "";
        if (r == 1) return "Bell";
        if (r == 2) return "__EMPTY";
        if (r == 3) return std::string(40, 'L');
        return NewName();
    }
    // The name dialog's script: the name, OK or Cancel. A name refused is
    // asked for again, as is a Cancel: then the user cancels, and keeps the
    // name the dialog shows.
    static void QueueName(const std::string& name, bool cancel) {
        HeadlessDialogs().Queue({DialogSetText(IDC_SOUND_NAME_EDIT, name), cancel ? DialogEscape() : DialogPress(IDOK)});
        HeadlessDialogs().Queue({DialogEscape()});
        HeadlessDialogs().Queue({DialogPress(IDOK)});
    }

    void SlotCommand() {
        const bool cancel = Chance(20);
        switch (Pick(8)) {
            case 0: Act("Next", Kind::Steps, [] { Run(SOUNDCMD_NEXT); }); break;
            case 1: Act("Previous", Kind::Steps, [] { Run(SOUNDCMD_PREVIOUS); }); break;
            case 2: {
                const int32_t row = cancel ? -1 : Pick(CountSounds() + 1);
                Act("Select " + (row < 0 ? std::string("cancelled") : "row " + std::to_string(row)), Kind::Steps, [&] {
                    if (row < 0) HeadlessDialogs().Queue({DialogEscape()});
                    else HeadlessDialogs().Queue({DialogSelect(IDC_PICKOBJ_LIST, row), DialogPress(IDOK)});
                    Run(SOUNDCMD_SELECT);
                });
                break;
            }
            case 3: {
                if (Large() || CountSounds() > 30) return;
                const bool sixteen = Chance(50);
                // Mostly short; now and then the longest (a large sound the walk then keeps from growing).
                static const char* kOddLengths[] = {"0", "-1", "", "x", "1", "65535"};
                const std::string length = Chance(80)   ? std::to_string(Pick(5))
                                           : Chance(90) ? kOddLengths[Pick(5)]
                                                        : kOddLengths[5];
                const std::string name = OddName();
                const bool ok = Chance(80);
                Act(std::string("Create ") + (sixteen ? "16" : "8") + "-bit, length " + length + ", named \"" + name + "\"" +
                        (cancel ? " (cancelled)" : "") + (ok ? "" : ", the question answered Cancel"),
                    Kind::Steps, [&] {
                        if (JournalAsks(-1)) QueueAnswer(ok);
                        HeadlessDialogs().Queue({DialogPress(sixteen ? IDC_SOUND_16_BITS : IDC_SOUND_8_BITS),
                                                 DialogSetText(IDC_SOUND_LENGTH_EDIT, length),
                                                 cancel ? DialogEscape() : DialogPress(IDOK)});
                        QueueName(name, false);
                        Run(SOUNDCMD_CREATE);
                    });
                break;
            }
            case 4: {
                if (Large() || CountSounds() > 30) return;
                const std::string name = OddName();
                Act("Duplicate named \"" + name + "\"" + (cancel ? " (cancelled)" : ""), Kind::Steps, [&] {
                    QueueName(name, cancel);
                    Run(SOUNDCMD_DUPLICATE);
                });
                break;
            }
            case 5:
            case 6: {
                const std::string name = OddName();
                Act("Rename to \"" + name + "\"" + (cancel ? " (cancelled)" : ""), Kind::Recorded, [&] {
                    QueueName(name, cancel);
                    Run(SOUNDCMD_RENAME);
                });
                break;
            }
            default: {
                const bool asks = JournalAsks(-1);
                Act(std::string("Delete") + (asks && cancel ? ", the question answered Cancel" : ""), Kind::Reset, [&] {
                        if (asks) QueueAnswer(!cancel);
                        Run(SOUNDCMD_DELETE);
                    });
            }
        }
    }

    // Import Sound, Save Selection, Discard Changes, leaving and entering again.
    void SoundCommand() {
        switch (Pick(4)) {
            case 0: {
                if (Large() || CountSounds() > 30) return;
                Bytes samples(size_t(1 + Pick(400)));
                for (uint8_t& s : samples) s = uint8_t(Pick(256));
                const std::string path = engine.file("IMPORT" + std::to_string(++files) + ".WAV");
                WriteBytes(path, WaveFile(samples));
                const bool asks = JournalAsks(-1), ok = !asks || Chance(80);
                Act("Import Sound of " + std::to_string(samples.size()) + " samples" + (ok ? "" : ", the question answered Cancel"),
                    Kind::Reset, [&] {
                        if (asks) QueueAnswer(ok);
                        HeadlessQueueFileChoice(path);
                        Run(SOUNDCMD_IMPORT);
                    });
                break;
            }
            case 1: {
                const std::string path = engine.file("SELECTION" + std::to_string(++files) + ".SND");
                // An edit is stored first, as one step.
                Act("Save Selection", Kind::Recorded, [&] {
                    HeadlessDialogs().Queue({DialogPress(IDC_PICKMULTI_ALL), DialogPress(IDOK)});
                    HeadlessQueueFileChoice(path);
                    Run(COMMONCMD_SAVE_CLIP_ART);
                });
                break;
            }
            case 2: {
                const bool asks = JournalAsks(-1), ok = !asks || Chance(80);
                Act(std::string("Discard Changes") + (ok ? "" : ", the question answered Cancel"), Kind::Reset,
                    [&] {
                        if (asks) QueueAnswer(ok);
                        Run(COMMONCMD_DISCARD_CHANGES);
                    });
                break;
            }
            default:
                Act("Leave and enter again", Kind::Reset, [this] {
                    gSoundStepResult = MODE_SOUND_EDITOR;
                    ExitSoundEditor();
                    Verify("the sounds left behind");
                    if (EnterSoundEditor() != 0) Fail("the sound editor did not start again");
                    UseJournal();
                });
        }
    }

    // Saved, opened and saved again: the block as it was, and the second
    // file as the first. The journal is emptied.
    void SaveAndOpen() {
        Act("Save, open, save and open", Kind::Reset, [this] {
            const auto body = [](const Bytes& b) {
                return b.size() < size_t(kChunkHeaderSize) ? Bytes{} : Bytes(b.begin() + kChunkHeaderSize, b.end());
            };
            Bytes saved[2];
            for (Bytes& file : saved) {
                const std::string path = engine.file("W" + std::to_string(++files) + ".SND");
                HeadlessQueueFileChoice(path);
                Run(COMMONCMD_SAVE_WORLD_CHUNK_AS);
                HeadlessClearFileChoices();
                // The save stores an edit first: the block to compare is the one saved.
                const Bytes stored = Now().block;
                HeadlessQueueFileChoice(path);
                Run(COMMONCMD_LOAD_WORLD_CHUNK);
                HeadlessClearFileChoices();
                NoteAlerts();
                Verify("the sound file opened");
                HeadlessClearAlerts();
                if (failed) return;
                file = ReadBytes(path);
                const Bytes opened = Now().block;
                if (body(opened) != body(stored) ||
                    (stored.size() >= size_t(kChunkHeaderSize) &&
                     LoadU32(opened.data(), CHUNK_TABLE_OFFSET) != LoadU32(stored.data(), CHUNK_TABLE_OFFSET)))
                    return Fail("the sound file opened holds other sounds than were saved (" + std::to_string(stored.size()) +
                                " / " + std::to_string(opened.size()) + " bytes)");
            }
            if (body(saved[0]) != body(saved[1])) Fail("the sound file saved again differs from the first");
        });
    }

    // Undo or Redo at random; an Undo that changed the bytes may be taken
    // back at once by Redo.
    void UndoOrRedo() {
        if (Chance(60)) {
            Note("Undo");
            const State before = Now();
            UndoChecked("Undo");
            if (failed || Now() == before || !Chance(50) || NoRedoAfter(before)) return;
            Note("Redo after Undo");
            RedoChecked("Redo after Undo");
            if (!failed && Now() != before) Fail("Redo did not give back the bytes before the Undo:" + Differences(before, Now()));
            return;
        }
        Note("Redo");
        RedoChecked("Redo");
    }

    void UseJournal() { undowalk::UseJournalOfSize(largeJournal ? kLargeJournal : kDefaultJournal); }

    void Step() {
        const int32_t r = Pick(100);
        if (r < 22) Selection();
        else if (r < 44) BlockCommand();
        else if (r < 50) Filter();
        else if (r < 57) Pitch();
        else if (r < 60) Playing();
        else if (r < 72) SlotCommand();
        else if (r < 77) SoundCommand();
        else if (r < 79) SaveAndOpen();
        else if (r < 82) CheckEveryDepth();
        else UndoOrRedo();
    }
};

struct SoundUndoWalk : ::testing::Test {
    struct DummyAudio {
        DummyAudio() { setenv("SDL_AUDIODRIVER", "dummy", 1); }
        ~DummyAudio() { unsetenv("SDL_AUDIODRIVER"); }
    } audio;
    ShippedEngine e;
    void SetUp() override {
        FreeSounds();
        gDirtyFlags = 0;
        gSoundScriptMode = 0;
        gSoundPlayNote = kSoundDefaultPlayNote;
        HeadlessClearAlerts();
        HeadlessClearPerPump();
        HeadlessDialogs().ClearQueue();
        HeadlessDialogs().ClearRuns();
    }
    void TearDown() override {
        HeadlessClearPerPump();
        HeadlessDialogs().ClearQueue();
        if (gSoundEditorRunning) ExitSoundEditor();
        FreeSounds();
        FreeMemory(gEditorClipboard);
        gEditorClipboard = nullptr;
        gEditorClipboardKind = -1;
        gEditorClipboardSize = 0;
        gSoundPlayNote = kSoundDefaultPlayNote;
        gSoundWaveEdit = 0;
    }
    static void FreeSounds() {
        FreeMemory(gSoundBlock);
        gSoundBlock = nullptr;
        gSoundBlockUsed = gSoundBlockCapacity = 0;
    }
    // A walk has this much processor time per action (a sanitizer build) and
    // the floor besides.
    static constexpr unsigned kSecondsPerAction = 1;
    static constexpr unsigned kWalkSecondsFloor = 60;
    void Walk(uint32_t seed, int32_t actions) {
        WatchTestProcessorTime(unsigned(actions) * kSecondsPerAction + kWalkSecondsFloor);
        const std::string path = e.file("SOUNDS.SND");
        WriteBytes(path, WalkChunk());
        ASSERT_EQ(LoadSoundsFile(path.c_str()), 0);
        ASSERT_EQ(EnterSoundEditor(), 0);
        ::Walk w(seed, seed % 4 != 0, e);
        w.UseJournal();
        HeadlessClearAlerts();
        w.Verify("the sounds at the start");
        w.Restart(Now(), false);
        for (int32_t i = 0; i < actions && !w.failed; ++i) {
            w.Step();
            HeadlessClearAlerts();
        }
        if (!w.failed) w.CheckEveryDepth();
        EXPECT_FALSE(w.failed) << "seed " << seed;
    }
};

// Twenty walks of 1,000 actions, four to a suite so that they run side by side.
constexpr int32_t kSuiteActions = 1000;
struct SoundUndoWalkA : SoundUndoWalk {};
struct SoundUndoWalkB : SoundUndoWalk {};
struct SoundUndoWalkC : SoundUndoWalk {};
struct SoundUndoWalkD : SoundUndoWalk {};
struct SoundUndoWalkE : SoundUndoWalk {};
TEST_F(SoundUndoWalkA, Seed1) { Walk(1, kSuiteActions); }
TEST_F(SoundUndoWalkA, Seed2) { Walk(2, kSuiteActions); }
TEST_F(SoundUndoWalkA, Seed3) { Walk(3, kSuiteActions); }
TEST_F(SoundUndoWalkA, Seed4) { Walk(4, kSuiteActions); }
TEST_F(SoundUndoWalkB, Seed5) { Walk(5, kSuiteActions); }
TEST_F(SoundUndoWalkB, Seed6) { Walk(6, kSuiteActions); }
TEST_F(SoundUndoWalkB, Seed7) { Walk(7, kSuiteActions); }
TEST_F(SoundUndoWalkB, Seed8) { Walk(8, kSuiteActions); }
TEST_F(SoundUndoWalkC, Seed9) { Walk(9, kSuiteActions); }
TEST_F(SoundUndoWalkC, Seed10) { Walk(10, kSuiteActions); }
TEST_F(SoundUndoWalkC, Seed11) { Walk(11, kSuiteActions); }
TEST_F(SoundUndoWalkC, Seed12) { Walk(12, kSuiteActions); }
TEST_F(SoundUndoWalkD, Seed13) { Walk(13, kSuiteActions); }
TEST_F(SoundUndoWalkD, Seed14) { Walk(14, kSuiteActions); }
TEST_F(SoundUndoWalkD, Seed15) { Walk(15, kSuiteActions); }
TEST_F(SoundUndoWalkD, Seed16) { Walk(16, kSuiteActions); }
TEST_F(SoundUndoWalkE, Seed17) { Walk(17, kSuiteActions); }
TEST_F(SoundUndoWalkE, Seed18) { Walk(18, kSuiteActions); }
TEST_F(SoundUndoWalkE, Seed19) { Walk(19, kSuiteActions); }
TEST_F(SoundUndoWalkE, Seed20) { Walk(20, kSuiteActions); }

// The walk scripts/undo-walk asks for; skipped when the variables are not set.
TEST_F(SoundUndoWalk, FromTheEnvironment) {
    uint32_t seed = 0;
    int32_t actions = 0;
    if (!undowalk::WalkFromEnvironment(&seed, &actions))
        GTEST_SKIP() << "FW_UNDO_WALK_SEED and FW_UNDO_WALK_ACTIONS are not set";
    Walk(seed, actions);
}

}  // namespace
