// Nearest-colour remapping of a picture to the world palette: the table the
// engine builds once per palette (256 entries) and then one look-up per
// pixel, beside a plain per-pixel search of the nearest world colour. The
// table's time grows linearly with the pixels (its fixed part is the 256
// searches); the plain loop pays one search per pixel.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/media_editor_services.h"

namespace {

constexpr int kColours = 256;
constexpr int kFirstTarget = 16;  // the world colours a remap may choose

struct Inputs {
    std::vector<uint8_t> world, palette;
    Inputs() {
        uint32_t s = 2024;
        auto next = [&s]() {
            s = s * 1664525u + 1013904223u;
            return uint8_t(s >> 24);
        };
        for (int i = 0; i < 3 * kColours; ++i) world.push_back(next());
        for (int i = 0; i < 3 * kColours; ++i) palette.push_back(next());
    }
};
const Inputs& In() {
    static Inputs in;
    return in;
}

std::vector<uint8_t> Picture(int64_t pixels) {
    std::vector<uint8_t> p(static_cast<size_t>(pixels));
    for (size_t i = 0; i < p.size(); ++i) p[i] = uint8_t(i * 37 + (i >> 7));
    return p;
}

uint8_t Nearest(const uint8_t* c, const uint8_t* world) {
    int best = 1 << 30, nearest = kFirstTarget;
    for (int j = kFirstTarget; j < kColours; ++j) {
        const uint8_t* w = world + 3 * j;
        const int d = std::abs(c[0] - w[0]) + std::abs(c[1] - w[1]) + std::abs(c[2] - w[2]);
        if (d < best) best = d, nearest = j;
    }
    return uint8_t(nearest);
}

void BM_RemapThroughTable(benchmark::State& state) {
    const Inputs& in = In();
    std::vector<uint8_t> picture = Picture(state.range(0));
    for (auto _ : state) {
        uint8_t table[kColours];
        BuildRemapTable(in.palette.data(), in.world.data(), table);
        for (uint8_t& p : picture) p = table[p];
        benchmark::DoNotOptimize(picture.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ReferencePlainPerPixelSearch(benchmark::State& state) {
    const Inputs& in = In();
    std::vector<uint8_t> picture = Picture(state.range(0));
    for (auto _ : state) {
        for (uint8_t& p : picture) p = Nearest(in.palette.data() + 3 * p, in.world.data());
        benchmark::DoNotOptimize(picture.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_RemapThroughTable)->RangeMultiplier(4)->Range(1 << 12, 1 << 20);
BENCHMARK(BM_ReferencePlainPerPixelSearch)->RangeMultiplier(4)->Range(1 << 12, 1 << 20);
BENCHMARK_MAIN();
