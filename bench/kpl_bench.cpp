// Speed of compiled script programs: six programs compiled from their text
// and run by the interpreter, each beside the same work written as plain C++
// over the same 32-bit values. Reported in CPU nanoseconds per iteration of
// the program's unit of work (a loop step, a procedure call, an element
// update), for the program and for the C++, and their ratio.
//
//   loop:      long i, s; while (i < N) { s = s + (i % 7) * 3; i += 1; }
//   recursion: long x; repeat (50) x = fib(20);   with fib in the world's
//              procedure library (the root object's program):
//              proc(fib, 1, 1); if (p1 < 2) return(p1); return(fib(p1 - 1) + fib(p1 - 2));
//   array:     long a[100], i; repeat (R) { i = 0; repeat (100) { a[i] += i; i += 1; } }
//   grid:      long a[1024], i, j; repeat (R) { i = 0; repeat (32) { j = 0; repeat (32) {
//                  a[i * 32 + j] += f(i, j); j += 1; } i += 1; } }
//              with proc(f, 1, 2); return(p1 * 2 + p2);   (unit: an element update)
//   calls:     long s, i; repeat (N) { s = add3(mix(s, i), i, 3); i += 1; }
//              with proc(mix, 1, 2); return((p1 + p2) % 1000);
//                   proc(add3, 1, 3); return(p1 + p2 * p3);   (unit: a call)
//   strings:   char s[64], t[16]; long n, i; repeat (N) { strcpy(s, "item "); ltoa(t, i);
//                  strcat(s, t); strcat(s, ", "); n += strlen(s); i += 1; }   (unit: a string built)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/core/message_table.h"
#include "engine/kpl/kpl_compiler.h"
#include "engine/kpl/kpl_interpreter.h"
#include "engine/storage/chunk_file.h"
#include "testkit/kpl_asm.h"

namespace {

constexpr int32_t kLoopCount = 100000;
constexpr int32_t kFibCalls = 50;
constexpr int32_t kFibCallsPerRun = kFibCalls * 21891;  // calls of fib(20): 2 fib(21) - 1 each
constexpr int32_t kArrayRounds = 1000;
constexpr int32_t kGridRounds = 100;
constexpr int32_t kGridUnits = kGridRounds * 1024;
constexpr int32_t kCallRounds = 100000;
constexpr int32_t kCallUnits = kCallRounds * 2;
constexpr int32_t kStringRounds = 100000;

// The system message file the program loads at start: ltoa writes its
// numbers with the integer format it holds, so the strings program builds
// the same texts as its Lua twin.
void LoadSystemMessages() {
    static std::vector<uint8_t> block;  // the message table points into it
    const std::string path = std::string(FW_BUILD_DATA_DIR) + "/SYSTEM.MSG";
    const int32_t size = GetChunkFileSize(path.c_str(), "MESS", 0);
    block.resize(size_t(size > 0 ? size : 0));
    if (size <= 0 || LoadChunkFile(path.c_str(), block.data(), size, "MESS", 0) != size ||
        FillMessageTable(block.data(), block.size()) < 0) {
        std::fprintf(stderr, "cannot load the system messages from %s\n", path.c_str());
        std::exit(1);
    }
}

std::vector<uint8_t> Compile(const std::string& text) {
    std::vector<uint8_t> code(65536);
    int32_t n = CompileKpl(text.data(), int32_t(text.size()), code.data(), int32_t(code.size()), nullptr, 0, nullptr, 0);
    if (n <= 0) {
        std::fprintf(stderr, "compile error %d at %d in:\n%s\n", -n, gKplCompileErrorOffset, text.c_str());
        std::exit(1);
    }
    code.resize(size_t(n));
    return code;
}

const std::string kLoop = "long i, s; i = 0; s = 0; while (i < " + std::to_string(kLoopCount) +
                          ") { s = s + (i % 7) * 3; i += 1; }";
const std::string kFibLibrary = "proc(fib, 1, 1); if (p1 < 2) return(p1); return(fib(p1 - 1) + fib(p1 - 2));";
const std::string kFib = "long x; repeat (" + std::to_string(kFibCalls) + ") x = fib(20);";
const std::string kArray = "long a[100], i; repeat (" + std::to_string(kArrayRounds) +
                           ") { i = 0; repeat (100) { a[i] += i; i += 1; } }";

const std::string kGridLibrary = "proc(f, 1, 2); return(p1 * 2 + p2);";
const std::string kGrid = "long a[1024], i, j; repeat (" + std::to_string(kGridRounds) +
                          ") { i = 0; repeat (32) { j = 0; repeat (32) { a[i * 32 + j] += f(i, j); j += 1; } i += 1; } }";
const std::string kCallLibrary = "proc(mix, 1, 2); return((p1 + p2) % 1000); proc(add3, 1, 3); return(p1 + p2 * p3);";
const std::string kCalls = "long s, i; i = 0; s = 0; repeat (" + std::to_string(kCallRounds) +
                           ") { s = add3(mix(s, i), i, 3); i += 1; }";
const std::string kStrings = "char s[64], t[16]; long n, i; i = 0; n = 0; repeat (" + std::to_string(kStringRounds) +
                             ") { strcpy(s, \"item \"); ltoa(t, i); strcat(s, t); strcat(s, \", \"); n += strlen(s); "
                             "i += 1; }";

// The world's procedure library: a library that calls itself is compiled a
// second time once its first form is stored and its names can be found.
void InstallLibrary(const std::string& library) {
    InitKplOpcodeTable();
    kplasm::InstallRootProgram(Compile(library));
    kplasm::InstallRootProgram(Compile(library));
}
void InstallFibLibrary() {
    InitKplOpcodeTable();
    kplasm::InstallRootProgram(Compile("proc(fib, 1, 1); return(0);"));
    kplasm::InstallRootProgram(Compile(kFibLibrary));
}

void RunProgram(benchmark::State& state, const std::string& text, int64_t unitsPerRun) {
    std::vector<uint8_t> code = Compile(text);
    uint8_t* block = kplasm::PlaceCode(code);
    for (auto _ : state) {
        int16_t status = RunKplProgram(block, static_cast<int32_t>(code.size()));
        if (status != 0) {
            state.SkipWithError("program failed");
            return;
        }
        benchmark::DoNotOptimize(gKplStackDepth);
    }
    state.SetItemsProcessed(state.iterations() * unitsPerRun);
    state.counters["units"] = double(unitsPerRun);
}

void BM_KplLoop(benchmark::State& state) { RunProgram(state, kLoop, kLoopCount); }
BENCHMARK(BM_KplLoop)->Unit(benchmark::kMillisecond);

void BM_KplRecursion(benchmark::State& state) {
    InstallFibLibrary();
    RunProgram(state, kFib, kFibCallsPerRun);
}
BENCHMARK(BM_KplRecursion)->Unit(benchmark::kMillisecond);

void BM_KplArray(benchmark::State& state) { RunProgram(state, kArray, int64_t(kArrayRounds) * 100); }
BENCHMARK(BM_KplArray)->Unit(benchmark::kMillisecond);

void BM_KplGrid(benchmark::State& state) {
    InstallLibrary(kGridLibrary);
    RunProgram(state, kGrid, kGridUnits);
}
BENCHMARK(BM_KplGrid)->Unit(benchmark::kMillisecond);

void BM_KplCalls(benchmark::State& state) {
    InstallLibrary(kCallLibrary);
    RunProgram(state, kCalls, kCallUnits);
}
BENCHMARK(BM_KplCalls)->Unit(benchmark::kMillisecond);

void BM_KplStrings(benchmark::State& state) { RunProgram(state, kStrings, kStringRounds); }
BENCHMARK(BM_KplStrings)->Unit(benchmark::kMillisecond);

// ---- references: the same work in C++ ----------------------------------------------------------
void BM_NativeLoop(benchmark::State& state) {
    for (auto _ : state) {
        int32_t s = 0;
        for (int32_t i = 0; i < kLoopCount; benchmark::DoNotOptimize(i += 1)) s = s + (i % 7) * 3;
        benchmark::DoNotOptimize(s);
    }
    state.SetItemsProcessed(state.iterations() * kLoopCount);
    state.counters["units"] = kLoopCount;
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
    state.SetItemsProcessed(state.iterations() * kFibCallsPerRun);
    state.counters["units"] = kFibCallsPerRun;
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
    state.counters["units"] = kArrayRounds * 100;
}
BENCHMARK(BM_NativeArray)->Unit(benchmark::kMillisecond);

int32_t F(int32_t x, int32_t y) {
    benchmark::DoNotOptimize(x);
    return x * 2 + y;
}
void BM_NativeGrid(benchmark::State& state) {
    static int32_t a[1024];
    for (auto _ : state) {
        std::memset(a, 0, sizeof a);
        for (int r = 0; r < kGridRounds; ++r)
            for (int32_t i = 0; i < 32; ++i)
                for (int32_t j = 0; j < 32; ++j) {
                    a[i * 32 + j] += F(i, j);
                    benchmark::ClobberMemory();
                }
        benchmark::DoNotOptimize(a);
    }
    state.SetItemsProcessed(state.iterations() * kGridUnits);
    state.counters["units"] = kGridUnits;
}
BENCHMARK(BM_NativeGrid)->Unit(benchmark::kMillisecond);

int32_t Mix(int32_t x, int32_t y) {
    benchmark::DoNotOptimize(x);
    return (x + y) % 1000;
}
int32_t Add3(int32_t x, int32_t y, int32_t z) {
    benchmark::DoNotOptimize(x);
    return x + y * z;
}
void BM_NativeCalls(benchmark::State& state) {
    for (auto _ : state) {
        int32_t s = 0;
        for (int32_t i = 0; i < kCallRounds; ++i) s = Add3(Mix(s, i), i, 3);
        benchmark::DoNotOptimize(s);
    }
    state.SetItemsProcessed(state.iterations() * kCallUnits);
    state.counters["units"] = kCallUnits;
}
BENCHMARK(BM_NativeCalls)->Unit(benchmark::kMillisecond);

void BM_NativeStrings(benchmark::State& state) {
    char s[64], t[16];
    for (auto _ : state) {
        int32_t n = 0;
        for (int32_t i = 0; i < kStringRounds; ++i) {
            std::strcpy(s, "item ");
            std::snprintf(t, sizeof t, "%d", i);
            std::strcat(s, t);
            std::strcat(s, ", ");
            benchmark::DoNotOptimize(s);
            n += int32_t(std::strlen(s));
        }
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * kStringRounds);
    state.counters["units"] = kStringRounds;
}
BENCHMARK(BM_NativeStrings)->Unit(benchmark::kMillisecond);

// After the runs: CPU nanoseconds per unit of work for each program and its
// C++ form, and the ratio (with --benchmark_repetitions, of the median
// repetition).
class PerIterationReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.error_occurred || r.iterations == 0) continue;
            // With repetitions, the median of them stands for the program.
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
            std::string name = r.run_name.str();
            auto units = r.counters.find("units");
            if (units == r.counters.end() || units->second.value <= 0) continue;
            // CPU time per benchmark iteration, in ns, over the units of one run.
            double ns = r.GetAdjustedCPUTime() * 1e9 / benchmark::GetTimeUnitMultiplier(r.time_unit) /
                        units->second.value;
            if (name.rfind("BM_Kpl", 0) == 0) kpl_[name.substr(6)] = ns;
            if (name.rfind("BM_Native", 0) == 0) native_[name.substr(9)] = ns;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-10s %18s %18s %8s\n", "program", "KPL ns/iteration", "C++ ns/iteration", "ratio");
        for (const auto& [name, t] : kpl_) {
            auto it = native_.find(name);
            double c = it == native_.end() ? 0.0 : it->second;
            std::printf("%-10s %18.2f %18.2f %8.1f\n", name.c_str(), t, c, c > 0 ? t / c : 0.0);
        }
    }

private:
    std::map<std::string, double> kpl_, native_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    LoadSystemMessages();
    PerIterationReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
