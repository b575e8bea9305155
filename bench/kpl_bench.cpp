// Speed of the script interpreter on three byte-code programs: a counting
// loop with arithmetic, recursive world procedure calls and array updates.
// Each is reported as a ratio against a reference measured in the same run:
// the same work written as plain C++ over the same 32-bit values (the
// interpreter's overhead per unit of work).
//
//   loop:      long i, s; i = 0; s = 0; while (i < N) { s = s + (i % 7) * 3; i += 1; }
//   recursion: repeat (50) x = fib(20);   with fib in the root program:
//              proc(fib,1,1); if (p1 < 2) return(p1); return(fib(p1-1) + fib(p1-2));
//   array:     long a[100], i; repeat (R) { i = 0; repeat (100) { a[i] += i; i += 1; } }
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "tests/engine/kpl/kpl_asm.h"

using namespace kplasm;

namespace {

constexpr int32_t kLoopCount = 100000;
constexpr int32_t kFibCalls = 50;
constexpr int32_t kArrayRounds = 1000;

std::vector<uint8_t> LoopProgram() {
    Asm a;
    a.defvar({{kLong, 0}, {kLong, 0}});  // i, s: static, so cleared at every run
    a.set(0, [](Asm& x) { x.lit(0); }).set(1, [](Asm& x) { x.lit(0); });
    int cond = a.label(), out = a.label();
    a.op(4).here(cond).get(0).lit(kLoopCount).op(82).jump(6, out);
    a.var(1).get(1).get(0).lit(7).op(52).lit(3).op(50).op(48).op(66).op(33);
    a.var(0).lit(1).op(75).op(33).jump(7, cond).here(out);
    return a.finish();
}

std::vector<uint8_t> FibRoot() {
    Asm r;
    r.proc("fib", 1, 1);
    int big = r.label();
    r.param(0).op(113).lit(2).op(82).jump(1, big).param(0).op(113).ext(kExtReturn).here(big).op(3);
    r.param(0).op(113).lit(1).op(49).call(0, 1);
    r.param(0).op(113).lit(2).op(49).call(0, 1).op(48).ext(kExtReturn);
    return r.finish();
}

std::vector<uint8_t> FibProgram() {
    Asm a;
    a.defvar({{kLong, 0}});
    int body = a.label();
    a.lit(kFibCalls).op(8).here(body).var(0).lit(20).call(0, 1).op(66).op(33).jump(9, body);
    return a.finish();
}

std::vector<uint8_t> ArrayProgram() {
    Asm a;
    a.defvar({{kLong, 100}, {kLong, 0}});  // a[100], i
    int outer = a.label(), inner = a.label();
    a.lit(kArrayRounds).op(8).here(outer).set(1, [](Asm& x) { x.lit(0); });
    a.lit(100).op(8).here(inner).var(0).get(1).op(111).get(1).op(75).op(33);
    a.var(1).lit(1).op(75).op(33).jump(9, inner).jump(9, outer);
    return a.finish();
}

void RunProgram(benchmark::State& state, const std::vector<uint8_t>& code) {
    InstallTestExtensions();
    uint8_t* block = PlaceCode(code);
    for (auto _ : state) {
        int16_t status = RunKplProgram(block, static_cast<int32_t>(code.size()));
        if (status != 0) {
            state.SkipWithError("program failed");
            return;
        }
        benchmark::DoNotOptimize(gKplStackDepth);
    }
}

void BM_KplLoop(benchmark::State& state) {
    RunProgram(state, LoopProgram());
    state.SetItemsProcessed(state.iterations() * kLoopCount);
}
BENCHMARK(BM_KplLoop)->Unit(benchmark::kMillisecond);

void BM_KplRecursion(benchmark::State& state) {
    InstallRootProgram(FibRoot());
    RunProgram(state, FibProgram());
    state.SetItemsProcessed(state.iterations() * kFibCalls * 21891);  // calls of fib(20)
}
BENCHMARK(BM_KplRecursion)->Unit(benchmark::kMillisecond);

void BM_KplArray(benchmark::State& state) {
    RunProgram(state, ArrayProgram());
    state.SetItemsProcessed(state.iterations() * kArrayRounds * 100);
}
BENCHMARK(BM_KplArray)->Unit(benchmark::kMillisecond);

// ---- references: the same work in C++ ----------------------------------------------------------
void BM_NativeLoop(benchmark::State& state) {
    for (auto _ : state) {
        int32_t s = 0;
        for (int32_t i = 0; i < kLoopCount; benchmark::DoNotOptimize(i += 1)) s = s + (i % 7) * 3;
        benchmark::DoNotOptimize(s);
    }
    state.SetItemsProcessed(state.iterations() * kLoopCount);
}
BENCHMARK(BM_NativeLoop)->Unit(benchmark::kMillisecond);

int32_t Fib(int32_t n) {
    benchmark::DoNotOptimize(n);
    return n < 2 ? n : Fib(n - 1) + Fib(n - 2);
}
void BM_NativeRecursion(benchmark::State& state) {
    for (auto _ : state) {
        int32_t x = 0;
        for (int k = 0; k < kFibCalls; ++k) x = Fib(20);
        benchmark::DoNotOptimize(x);
    }
    state.SetItemsProcessed(state.iterations() * kFibCalls * 21891);
}
BENCHMARK(BM_NativeRecursion)->Unit(benchmark::kMillisecond);

void BM_NativeArray(benchmark::State& state) {
    int32_t a[100] = {};
    for (auto _ : state) {
        for (int r = 0; r < kArrayRounds; ++r)
            for (int32_t i = 0; i < 100; ++i) {
                a[i] += i;
                benchmark::ClobberMemory();
            }
        benchmark::DoNotOptimize(a);
    }
    state.SetItemsProcessed(state.iterations() * kArrayRounds * 100);
}
BENCHMARK(BM_NativeArray)->Unit(benchmark::kMillisecond);

// Prints interpreter time / reference time for each program after the runs.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            std::string name = r.benchmark_name();
            double t = r.GetAdjustedRealTime();
            if (name.rfind("BM_Kpl", 0) == 0) kpl_[name.substr(6)] = t;
            if (name.rfind("BM_Native", 0) == 0) native_[name.substr(9)] = t;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const auto& [name, t] : kpl_) {
            auto it = native_.find(name);
            if (it != native_.end() && it->second > 0)
                std::printf("ratio %-10s interpreter / native = %.1f\n", name.c_str(), t / it->second);
        }
    }

private:
    std::map<std::string, double> kpl_, native_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
