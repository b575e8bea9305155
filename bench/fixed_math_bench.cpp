// Speed of the fixed-point matrix and rotation helpers. Each is reported as a
// ratio against a reference measured in the same run: the same work done with
// double-precision floating point (matrix from angles with sin/cos, matrix
// product, matrix times vector).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "engine/core/fixed_math.h"

namespace {

// Number of inputs handled per iteration of a timed loop. The helpers and their references share
// it, so their times per iteration can be divided directly.
constexpr int kBatch = 1024;

// The inputs shared by the benchmarks: kBatch angle triples, and kBatch vectors packed so that
// vector i occupies v[i * 3] to v[i * 3 + 2]. The seed is fixed, so each run works on the same
// numbers.
struct Inputs {
    std::vector<ANGLE16> ax, ay, az;
    std::vector<int32_t> v;
    Inputs() {
        uint32_t s = 12345;
        auto next = [&s]() {
            // The generator relies on unsigned arithmetic wrapping modulo 2^32; with a signed
            // state the overflow would be undefined.
            s = s * 1664525u + 1013904223u;
            return s;
        };
        for (int i = 0; i < kBatch; ++i) {
            ax.push_back(static_cast<ANGLE16>(next() >> 16));
            ay.push_back(static_cast<ANGLE16>(next() >> 16));
            az.push_back(static_cast<ANGLE16>(next() >> 16));
            // The draw is taken as signed before the shift, which leaves values from -8388608 to
            // 8388607: a draw of 0x80000000 becomes -8388608.
            for (int k = 0; k < 3; ++k) v.push_back(static_cast<int32_t>(next()) >> 8);
        }
    }
};
// The inputs are built on the first call. Benchmarks fetch them before their timed loop, so the
// generation is not measured.
const Inputs& In() {
    static Inputs in;
    return in;
}

struct DMatrix {
    double m[9];
};
// Builds one row-major matrix per axis and combines them as rz * (rx * ry). One call costs six
// sine and cosine calls and two full matrix products, which is the work the matrix ratios are
// measured against.
DMatrix DRotation(double x, double y, double z) {
    // Angles count 65536 units to a full turn, so 0x4000 (16384) times k is pi / 2.
    const double k = 2 * M_PI / 65536;
    double cx = std::cos(x * k), sx = std::sin(x * k), cy = std::cos(y * k), sy = std::sin(y * k);
    double cz = std::cos(z * k), sz = std::sin(z * k);
    DMatrix rx{{1, 0, 0, 0, cx, sx, 0, -sx, cx}}, ry{{cy, 0, sy, 0, 1, 0, -sy, 0, cy}}, rz{{cz, sz, 0, -sz, cz, 0, 0, 0, 1}};
    auto mul = [](const DMatrix& a, const DMatrix& b) {
        DMatrix r{};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) r.m[i * 3 + j] = a.m[i * 3] * b.m[j] + a.m[i * 3 + 1] * b.m[3 + j] + a.m[i * 3 + 2] * b.m[6 + j];
        return r;
    };
    return mul(rz, mul(rx, ry));
}

void BM_ReferenceDoubleMatrixFromAngles(benchmark::State& state) {
    const Inputs& in = In();
    for (auto _ : state)
        for (int i = 0; i < kBatch; ++i) benchmark::DoNotOptimize(DRotation(in.ax[i], in.ay[i], in.az[i]));
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_ReferenceDoubleMatrixFromAngles);

void BM_Mat3FromAnglesZXY(benchmark::State& state) {
    const Inputs& in = In();
    T_MATRIX3 m;
    for (auto _ : state)
        for (int i = 0; i < kBatch; ++i) {
            benchmark::DoNotOptimize(Mat3FromAnglesZXY(in.ax[i], in.ay[i], in.az[i], &m));
            // The returned value says nothing about m, so the clobber makes the compiler assume
            // the matrix is read before the next step overwrites it.
            benchmark::ClobberMemory();
        }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_Mat3FromAnglesZXY);

void BM_Mat3FromAnglesYXZ(benchmark::State& state) {
    const Inputs& in = In();
    T_MATRIX3 m;
    for (auto _ : state)
        for (int i = 0; i < kBatch; ++i) {
            benchmark::DoNotOptimize(Mat3FromAnglesYXZ(in.ax[i], in.ay[i], in.az[i], &m));
            benchmark::ClobberMemory();
        }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_Mat3FromAnglesYXZ);

void BM_Mat3Multiply(benchmark::State& state) {
    const Inputs& in = In();
    std::vector<T_MATRIX3> ms(kBatch);
    // The rotations are prepared before the timed loop, so that only the products are measured.
    for (int i = 0; i < kBatch; ++i) Mat3FromAnglesZXY(in.ax[i], in.ay[i], in.az[i], &ms[i]);
    T_MATRIX3 out;
    for (auto _ : state)
        for (int i = 0; i < kBatch; ++i) {
            // Each matrix is multiplied by its successor, and the modulo pairs the last one (1023)
            // with matrix 0 instead of reading past the end.
            Mat3Multiply(&ms[i], &ms[(i + 1) % kBatch], &out);
            benchmark::DoNotOptimize(out);
        }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_Mat3Multiply);

void BM_ReferenceDoubleRotateVector(benchmark::State& state) {
    const Inputs& in = In();
    // One matrix serves the whole run and is built outside the timing, leaving nine
    // multiplications and six additions per vector.
    DMatrix m = DRotation(1000, 2000, 3000);
    for (auto _ : state)
        for (int i = 0; i < kBatch; ++i) {
            const int32_t* v = &in.v[i * 3];
            double out[3];
            for (int r = 0; r < 3; ++r) out[r] = m.m[r * 3] * v[0] + m.m[r * 3 + 1] * v[1] + m.m[r * 3 + 2] * v[2];
            benchmark::DoNotOptimize(out);
        }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_ReferenceDoubleRotateVector);

// Times RotateVector32 for one fixed rotation. The code returned when the matrix is built is
// handed on to each call, so the two benchmarks below differ only in their angles.
void RotateBatch32(benchmark::State& state, ANGLE16 x, ANGLE16 y, ANGLE16 z) {
    const Inputs& in = In();
    T_MATRIX3 m;
    int16_t code = Mat3FromAnglesYXZ(x, y, z, &m);
    for (auto _ : state)
        for (int i = 0; i < kBatch; ++i) {
            // RotateVector32 gets no separate output, so each step works on a fresh copy. The
            // shared inputs stay unchanged, and the copying is part of the measured time.
            int32_t v[3] = {in.v[i * 3], in.v[i * 3 + 1], in.v[i * 3 + 2]};
            RotateVector32(v, &m, code);
            benchmark::DoNotOptimize(v);
        }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
void BM_RotateVector32Matrix(benchmark::State& state) { RotateBatch32(state, 1000, 2000, 3000); }
// The angles are a quarter, a half and three quarters of a turn.
void BM_RotateVector32QuarterTurns(benchmark::State& state) { RotateBatch32(state, 0x4000, 0x8000, 0xC000); }
BENCHMARK(BM_RotateVector32Matrix);
BENCHMARK(BM_RotateVector32QuarterTurns);

void BM_RotateVector16Matrix(benchmark::State& state) {
    const Inputs& in = In();
    T_MATRIX3 m;
    Mat3FromAnglesYXZ(1000, 2000, 3000, &m);
    for (auto _ : state)
        for (int i = 0; i < kBatch; ++i) {
            // The inputs span 24 bits signed, so shifting by another 10 leaves -8192 to 8191,
            // which fits int16_t. The three components go to elements 0, 1 and 3, with element 2
            // set to zero.
            int16_t p[4] = {static_cast<int16_t>(in.v[i * 3] >> 10), static_cast<int16_t>(in.v[i * 3 + 1] >> 10), 0,
                            static_cast<int16_t>(in.v[i * 3 + 2] >> 10)};
            // Passes -1 as the code instead of the value Mat3FromAnglesYXZ returned, unlike
            // RotateBatch32.
            RotateVector16(p, &m, -1);
            benchmark::DoNotOptimize(p);
        }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_RotateVector16Matrix);

void BM_Mat3ToAngles(benchmark::State& state) {
    const Inputs& in = In();
    std::vector<T_MATRIX3> ms(kBatch);
    for (int i = 0; i < kBatch; ++i) Mat3FromAnglesYXZ(in.ax[i], in.ay[i], in.az[i], &ms[i]);
    for (auto _ : state)
        for (int i = 0; i < kBatch; ++i) {
            ANGLE16 x, y, z;
            Mat3ToAngles(&ms[i], &x, &y, &z);
            // Summing the three angles makes each of them count as used.
            benchmark::DoNotOptimize(x + y + z);
        }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_Mat3ToAngles);

// Console output as usual, plus the time per batch of each helper relative to
// its floating-point reference from the same run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // Aggregates such as mean and median are left out. With repetitions, a later run of the
        // same name replaces the earlier one, so the last repetition gives the ratio.
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0) times_[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    // Must follow the runs, since ReportRuns fills times_ as they finish. The names have to match
    // the registered benchmarks exactly, or the row is silently missing.
    void PrintRatios() const {
        const char* matrixRef = "BM_ReferenceDoubleMatrixFromAngles";
        const char* vectorRef = "BM_ReferenceDoubleRotateVector";
        std::printf("\nTime relative to the double-precision reference of this run (lower is faster):\n");
        Ratio("BM_Mat3FromAnglesZXY", matrixRef);
        Ratio("BM_Mat3FromAnglesYXZ", matrixRef);
        Ratio("BM_Mat3Multiply", matrixRef);
        Ratio("BM_Mat3ToAngles", matrixRef);
        Ratio("BM_RotateVector32Matrix", vectorRef);
        Ratio("BM_RotateVector32QuarterTurns", vectorRef);
        Ratio("BM_RotateVector16Matrix", vectorRef);
    }

private:
    // Divides the two times per batch: 20 us against a reference of 80 us prints 0.25. Nothing is
    // printed when either benchmark did not run, for example because a filter excluded it, or when
    // the reference time is not positive.
    void Ratio(const std::string& name, const std::string& ref) const {
        auto a = times_.find(name), b = times_.find(ref);
        if (a == times_.end() || b == times_.end() || b->second <= 0) return;
        std::printf("  %-32s %6.2f x %s\n", name.c_str(), a->second / b->second, ref.c_str());
    }
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
