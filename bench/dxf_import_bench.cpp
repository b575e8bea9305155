// Building the shapes of a drawing with the direction check and the facet
// ordering on, headless, for drawings of a growing number of faces (the
// argument): a flat grid of squares that fits one stored shape (31 x 31
// squares make 1984 edges of the 2048 a shape holds), and a grid
// too large for one shape, which the converter refuses (the time to the
// refusal). Each iteration runs the whole conversion of the drawing; the
// reader runs as a program of its own, so its time is not in the CPU time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "engine/core/exit_and_defaults.h"
#include "engine/start/engine_start.h"
#include "engine/storage/dxf_host.h"
#include "host/headless/headless_host.h"
#include "platform/settings.h"
#include "testkit/dxf_writer.h"

namespace {

bool gStarted;
std::string gWork;

void StartOnce() {
    if (gStarted) return;
    gStarted = true;
    std::string settings = (std::filesystem::temp_directory_path() / "fw-dxf-bench-XXXXXX").string();
    if (!mkdtemp(settings.data())) std::abort();
    HeadlessStart(settings);
    const std::string home = settings + "/home";
    std::filesystem::create_directory(home);
    for (const auto& e : std::filesystem::directory_iterator(FW_BUILD_DATA_DIR))
        if (e.is_regular_file()) std::filesystem::copy_file(e.path(), home + "/" + e.path().filename().string());
    SettingsWrite("Preferences", "Path", home);
    gWork = settings;
    if (InitEngine(nullptr) != 0) {
        std::fprintf(stderr, "the engine could not start\n");
        std::abort();
    }
}

// A side x side grid of unit squares in the plane z = 0, written once.
const std::string& Grid(int side) {
    static std::map<int, std::string> paths;
    auto it = paths.find(side);
    if (it != paths.end()) return it->second;
    DxfWriter w;
    w.Layers({{"0", 7}}).Section("ENTITIES");
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            w.Face({x + 0.0, y + 0.0, 0}, {x + 1.0, y + 0.0, 0}, {x + 1.0, y + 1.0, 0}, {x + 0.0, y + 1.0, 0});
    const std::string path = gWork + "/GRID" + std::to_string(side) + ".DXF";
    std::ofstream(path, std::ios::binary) << w.EndSection().End();
    return paths.emplace(side, path).first->second;
}

int32_t Convert(int side) {
    gDxfUnitScale = 1000.0;
    gDxfOptions = DXFBLOCKF_CHECK_FACETS | DXFBLOCKF_ORDER_FACETS;
    HeadlessClearAlerts();
    const int32_t r = RunDxfConverter(Grid(side).c_str());
    FinishDxfConversion();
    return r;
}

void BM_GridThatFits(benchmark::State& state) {
    StartOnce();
    const int side = int(state.range(0));
    Grid(side);
    for (auto _ : state)
        if (Convert(side) != 0) std::abort();
    state.counters["faces"] = double(side) * side;
}
BENCHMARK(BM_GridThatFits)->Arg(10)->Arg(20)->Arg(31)->Unit(benchmark::kMillisecond);

void BM_GridRefused(benchmark::State& state) {
    StartOnce();
    const int side = int(state.range(0));
    Grid(side);
    for (auto _ : state)
        if (Convert(side) != -1) std::abort();
    state.counters["faces"] = double(side) * side;
}
BENCHMARK(BM_GridRefused)->Arg(50)->Arg(100)->Arg(141)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
