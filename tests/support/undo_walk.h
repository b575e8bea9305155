// What the random walks of editor actions share: the walk's random choices
// from its seed, the log of its latest actions for a failure message, and
// the seed and length a longer walk takes from the environment
// (FW_UNDO_WALK_SEED, FW_UNDO_WALK_ACTIONS; scripts/undo-walk sets them).
// With FW_WALK_TRACE set, every action is also written to the error output
// as it is taken.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <optional>
#include <random>
#include <string>

#include "engine/core/config.h"
#include "engine/core/undo.h"
#include "engine/core/undo_journal.h"
#include "engine/shell_services.h"
#include "host/headless/headless_host.h"
#include "tests/support/test_support.h"

namespace undowalk {

struct WalkLog {
    std::mt19937 rng;
    std::deque<std::string> log;  // the latest actions, for the failure message
    bool failed = false;

    explicit WalkLog(uint32_t seed) : rng(seed) {}

    int32_t Pick(int32_t n) { return n <= 1 ? 0 : int32_t(std::uniform_int_distribution<int32_t>(0, n - 1)(rng)); }
    bool Chance(int32_t percent) { return Pick(100) < percent; }

    void Note(const std::string& what) {
        if (std::getenv("FW_WALK_TRACE")) std::fprintf(stderr, "%s\n", what.c_str());
        log.push_back(what);
        if (log.size() > 40) log.pop_front();
    }
    // The alerts shown since they were last cleared go to the log.
    void NoteAlerts() {
        for (const HeadlessAlert& a : HeadlessAlerts()) Note("  alert: " + a.text);
    }
    std::string History() const {
        std::string out;
        for (const std::string& s : log) out += "  " + s + "\n";
        return out;
    }
    // The first failure of a walk is reported with the actions that led to it.
    void Fail(const std::string& what) {
        if (failed) return;
        failed = true;
        NoteAlerts();
        ADD_FAILURE() << what << "\nthe latest actions:\n" << History();
    }
};

// The most actions a walk from the environment takes, and the seconds the
// test watchdog allows it beyond one a action.
constexpr int32_t kMaxWalkActions = 1000000;
constexpr unsigned kWalkAlarmFloor = 60;

// The seed and the number of actions scripts/undo-walk asks for; false when
// the variables are not set. The test watchdog then allows a second of
// processor time per action.
inline bool WalkFromEnvironment(uint32_t* seed, int32_t* actions) {
    const char* s = std::getenv("FW_UNDO_WALK_SEED");
    const char* a = std::getenv("FW_UNDO_WALK_ACTIONS");
    if (!s || !a) return false;
    *seed = uint32_t(std::strtoul(s, nullptr, 10));
    *actions = std::clamp<int32_t>(int32_t(std::strtol(a, nullptr, 10)), 0, kMaxWalkActions);
    WatchTestProcessorTime(unsigned(*actions) + kWalkAlarmFloor);
    return true;
}

// Undo or Redo at random, checked: an Undo that changed something may be
// taken back at once by Redo, which must give the bytes before it; a Redo
// must change nothing, or give back exactly what the last Undo took away
// (or, with a step kept for redo and no Undo noted, an older Undo's: every
// step undone is kept for Redo).
// The walk gives Run(code) (its editor's command), Redo(), Verify(when),
// NoRedoAfter(state) (true where the editor keeps no redo step for that
// Undo), the states `redoTo` and `undone`, and its state's Now() and
// Differences(a, b).
template <typename Walk, typename State, typename NowFn, typename DiffFn>
void UndoOrRedoChecked(Walk& w, uint32_t undoCode, std::optional<State>& redoTo, std::optional<State>& undone, NowFn now,
                       DiffFn differences) {
    const bool undo = w.Chance(60);
    w.Note(undo ? "Undo" : "Redo");
    const State before = now();
    const bool redoHeld = RedoStepHeld();
    if (undo) w.Run(undoCode);
    else w.Redo();
    HeadlessClearAlertAnswers();
    w.NoteAlerts();
    w.Verify(undo ? "Undo" : "Redo");
    HeadlessClearAlerts();
    if (w.failed) return;
    const State after = now();
    if (undo) {
        if (after != before) {
            redoTo = before;
            undone = after;
            // An undo taken back at once: Redo gives the bytes before the Undo.
            if (w.Chance(50) && !w.NoRedoAfter(before)) {
                w.Redo();
                w.Verify("Redo after Undo");
                if (now() != before) w.Fail("Redo did not give back the bytes before the Undo:" + differences(before, now()));
                redoTo.reset();
            }
        }
        return;
    }
    if (after == before) return;
    if (redoTo && undone && before == *undone && after == *redoTo) {
        redoTo.reset();
        return;
    }
    if (!redoTo && redoHeld) return;  // a step undone before the last one, given again
    w.Fail("a Redo changed the bytes without an Undo to take back:" + differences(before, after));
}

// Gives the undo journal `size` bytes (a walk switches between a small and a
// large journal to reach the steps too large to keep), emptied.
inline void UseJournalOfSize(int32_t size) {
    if (gUndoBufferSize == uint32_t(size)) return;
    FreeMemory(gUndoBuffer);
    gUndoBufferSize = uint32_t(size);
    gUndoBuffer = static_cast<uint8_t*>(AllocMemory(gUndoBufferSize));
    ResetUndoJournal();
}

}  // namespace undowalk
