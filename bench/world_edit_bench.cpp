// Editing a large world in the world editor, headless: deleting a subtree of
// 1,000 objects, undoing that delete, cloning the subtree and undoing the
// clone, in worlds of 1,000 to 30,000 named objects (the argument). Each
// iteration times one command on a freshly loaded world; the cost should
// follow the subtree, not the world.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "editors/world/world_codes.h"
#include "editors/world/world_commands.h"
#include "editors/world/world_editor.h"
#include "editors/world/world_selection.h"
#include "editors/world/world_tree.h"
#include "engine/core/arena.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/undo.h"
#include "engine/core/undo_journal.h"
#include "engine/start/engine_start.h"
#include "host/headless/headless_host.h"
#include "testkit/large_world.h"

namespace {

// Four benchmarks share one engine process, one undo journal and one cached world per size. Each
// calls StartOnce before its loop, then reloads the world with the clock paused, so no iteration
// sees the edits of the one before. Commands go through the editor's dispatcher and act on the
// current object. After each step an object header lookup or the current object shows whether it
// took effect, and the process aborts if not, so a command that did nothing can't pass as a fast
// one.
constexpr int32_t kSubtree = 1000;
constexpr int32_t kJournalBytes = 8 << 20;
constexpr int32_t kRoom = 1 << 20;

bool gStarted;

void StartOnce() {
    if (gStarted) return;
    gStarted = true;
    // mkdtemp overwrites the six X characters in place, so the path has to be a writable string,
    // which then holds the real folder name.
    std::string settings = (std::filesystem::temp_directory_path() / "fw-world-edit-bench-XXXXXX").string();
    if (!mkdtemp(settings.data())) std::abort();
    HeadlessStart(settings);
    if (InitEngine(nullptr) != 0 || EnterWorldEditor() != 0) {
        std::fprintf(stderr, "the world editor could not be entered\n");
        std::abort();
    }
    // A journal that holds a delete of the whole subtree.
    FreeMemory(gUndoBuffer);
    // Size and pointer describe the same buffer and change together; the reset follows so that the
    // journal starts afresh in the new one.
    gUndoBufferSize = kJournalBytes;
    gUndoBuffer = static_cast<uint8_t*>(AllocMemory(kJournalBytes));
    ResetUndoJournal();
}

// Load makes the first call for each size while timing is paused, so building a world is never
// measured. Map references survive later insertions, so a returned world stays valid.
const worldtest::LargeWorld& World(int32_t total) {
    static std::map<int32_t, worldtest::LargeWorld> worlds;
    auto it = worlds.find(total);
    if (it == worlds.end()) it = worlds.emplace(total, worldtest::MakeLargeWorld(total, kSubtree, false)).first;
    return it->second;
}

void Load(int32_t total) {
    worldtest::LoadLargeWorld(World(total), kRoom);
    ResetUndoJournal();
    HeadlessClearAlerts();
}

void Run(uint32_t code) {
    gTimingDeviceStatus->milliseconds += 1000;  // past the debounce
    DispatchWorldCommand(code);
}

void Delete(int32_t total) {
    SetCurrentObject(World(total).top);
    // Queued before the dispatch, so the answer is already waiting when the delete asks for
    // confirmation.
    HeadlessQueueAlertAnswer(RESULT_OK);
    Run(WORLDCMD_DELETE);
    if (GetObjectHeader(uint32_t(World(total).top)) != nullptr) std::abort();
}

void Clone(int32_t total) {
    SetCurrentObject(World(total).top);
    Run(WORLDCMD_CLONE);
    // A successful clone leaves the copy as the current object; BM_UndoClone relies on this to
    // find it.
    if (gCurrentObject == World(total).top || gCurrentObject <= 0) std::abort();
}

void Undo() { Run(COMMONCMD_UNDO); }

void Report(benchmark::State& state) {
    state.counters["objects"] = double(state.range(0));
    state.counters["subtree"] = kSubtree;
}

void BM_Delete(benchmark::State& state) {
    StartOnce();
    const int32_t total = int32_t(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        Load(total);
        state.ResumeTiming();
        Delete(total);
    }
    Report(state);
}

void BM_UndoDelete(benchmark::State& state) {
    StartOnce();
    const int32_t total = int32_t(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        Load(total);
        // Untimed here: it only gives Undo something to restore.
        Delete(total);
        state.ResumeTiming();
        Undo();
        if (GetObjectHeader(uint32_t(World(total).top)) == nullptr) std::abort();
    }
    Report(state);
}

void BM_Clone(benchmark::State& state) {
    StartOnce();
    const int32_t total = int32_t(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        Load(total);
        state.ResumeTiming();
        Clone(total);
    }
    Report(state);
}

void BM_UndoClone(benchmark::State& state) {
    StartOnce();
    const int32_t total = int32_t(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        Load(total);
        Clone(total);
        // Saved before the undo, which may change the current object.
        const int16_t copy = gCurrentObject;
        state.ResumeTiming();
        Undo();
        if (GetObjectHeader(uint32_t(copy)) != nullptr) std::abort();
    }
    Report(state);
}

void Sizes(benchmark::internal::Benchmark* b) {
    // At 1000 the total equals kSubtree; at 30000 the subtree is one thirtieth of it, yet the
    // times should stay close.
    for (int64_t n : {1000, 3000, 10000, 30000}) b->Arg(n);
    b->Unit(benchmark::kMillisecond)->Iterations(3);
}

BENCHMARK(BM_Delete)->Apply(Sizes);
BENCHMARK(BM_UndoDelete)->Apply(Sizes);
BENCHMARK(BM_Clone)->Apply(Sizes);
BENCHMARK(BM_UndoClone)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
