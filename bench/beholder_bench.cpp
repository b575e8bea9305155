// Frames of the shipped default world in the Beholder mode, headless: each
// iteration is one frame step and its present on the software display, in its
// 640 x 480 mode (display mode 1; the start-up mode is 320 x 240). Reports
// frames per second and the screen size, and as the reference measured in the
// same run the cost of the present alone (one surface copy), so the frame can
// be read as a multiple of it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/core/display_device.h"
#include "engine/core/engine_state.h"
#include "engine/core/views.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/run/beholder.h"
#include "engine/run/display.h"
#include "engine/start/engine_start.h"
#include "host/headless/frame_runner.h"
#include "host/headless/headless_host.h"

namespace {

bool gStarted;

void StartOnce() {
    if (gStarted) return;
    gStarted = true;
    std::string settings = (std::filesystem::temp_directory_path() / "fw-beholder-bench-XXXXXX").string();
    if (!mkdtemp(settings.data())) std::abort();
    HeadlessStart(settings);
    if (InitEngine(FW_BUILD_DATA_DIR "/DEFAULT.KMX") != 0 || EnterBeholder(gMainViewNumber) != 1) {
        std::fprintf(stderr, "the default world could not be entered\n");
        std::abort();
    }
    SwitchDisplayMode(1);
    if (gScreenWidth[gCurrentDisplayDevice] != 640 || gScreenHeight[gCurrentDisplayDevice] != 480) {
        std::fprintf(stderr, "the 640 x 480 display mode could not be set\n");
        std::abort();
    }
}

void BM_BeholderFrame(benchmark::State& state) {
    StartOnce();
    for (auto _ : state) {
        HeadlessFrameRun run = HeadlessRunFrames(1);
        benchmark::DoNotOptimize(run.modeCode);
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["width"] = gScreenWidth[gCurrentDisplayDevice];
    state.counters["height"] = gScreenHeight[gCurrentDisplayDevice];
}
BENCHMARK(BM_BeholderFrame)->Unit(benchmark::kMicrosecond);

void BM_PresentOnly(benchmark::State& state) {
    StartOnce();
    for (auto _ : state) PresentFrame();
    state.counters["presents/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PresentOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
