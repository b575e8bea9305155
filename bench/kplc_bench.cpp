// Speed of the script compiler and decompiler on a large program: about
// five thousand lines in forty procedures, with declarations, initial values,
// loops, switches, calls of built-ins and comments. Reported as ratios
// against a reference measured in the same run: one plain pass over the same
// text that splits it into words (the least any compiler must do).
#include <benchmark/benchmark.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/kpl/kpl_compiler.h"
#include "engine/kpl/kpl_decompiler.h"
#include "engine/kpl/kpl_keywords.h"

namespace {

// Generates the same text on each call: 4 lines at the top, then 40 procedures of 154 lines (3 to
// open, 30 steps of 5 lines, 1 return), 6164 lines in all. The numbers vary with p and k, so the
// steps are not identical.
std::string LargeProgram() {
    std::string s = "/* a large program */\r\nlong total = 0, n, grid[64];\r\nchar label[32] = \"large\";\r\n";
    s += "repeat (10) { total += n * 2; n += 1; }\r\n";
    for (int p = 0; p < 40; ++p) {
        s += "proc(q" + std::to_string(p) + ", 1, 2);\r\n";
        s += "long a = " + std::to_string(p) + ", b, c, t[10] = {1, 2, 3};\r\nfixed f = 1.5;\r\n";
        for (int k = 0; k < 30; ++k) {
            std::string i = std::to_string(k);
            s += "/* step " + i + " */\r\n";
            // The modulo keeps the literal subscript inside t[10]; step 29 uses t[9].
            s += "a = p1 * " + i + " + b / (c + 1) - t[" + std::to_string(k % 10) + "];\r\n";
            s += "if (a > " + i + " && b != c) { b += a; c = limit(b, 0, 1000); } else c -= 1;\r\n";
            s += "while (c > 0) { c -= 2; if (c == 7) break; }\r\n";
            s += "switch (a % 4); case 0: f = f * 2.0; case 1: f = fix(a); else t[2] = xpos(me) + 0x1F;\r\n";
        }
        s += "return(a + b);\r\n";
    }
    return s;
}

const std::string& Text() {
    static const std::string text = LargeProgram();
    return text;
}

// The output buffers are allocated once and reused, so allocating them is not measured. CompileKpl
// gets the capacity of each; its result is the code length when positive and a negated error
// number otherwise.
void BM_Compile(benchmark::State& state) {
    const std::string& text = Text();
    std::vector<uint8_t> out(1 << 20), names(8192), comments(1 << 16);
    int32_t n = 0;
    for (auto _ : state) {
        n = CompileKpl(text.data(), int32_t(text.size()), out.data(), int32_t(out.size()), comments.data(),
                       int32_t(comments.size()), names.data(), int32_t(names.size()));
        benchmark::DoNotOptimize(n);
    }
    // Checked after the loop, so the test adds nothing to the timing. The message shows up to 60
    // characters of the source from the error offset.
    if (n <= 0) {
        std::fprintf(stderr, "error %d at %d: %.60s\n", -n, gKplCompileErrorOffset, text.c_str() + gKplCompileErrorOffset);
        state.SkipWithError("the program does not compile");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["code_bytes"] = n;
}
BENCHMARK(BM_Compile)->Unit(benchmark::kMillisecond);

void BM_Decompile(benchmark::State& state) {
    const std::string& text = Text();
    std::vector<uint8_t> out(1 << 20), names(8192), comments(1 << 16);
    int32_t n = CompileKpl(text.data(), int32_t(text.size()), out.data(), int32_t(out.size()), comments.data(),
                           int32_t(comments.size()), names.data(), int32_t(names.size()));
    std::vector<char> back(1 << 21);
    int32_t r = 0;
    for (auto _ : state) {
        r = DecompileKpl(out.data(), n, back.data(), int32_t(back.size()), comments.data(), names.data());
        benchmark::DoNotOptimize(r);
    }
    if (n <= 0 || r != 0) state.SkipWithError("the program does not decompile");
    // Counts source text, not compiled code, so the rate is comparable with that of BM_Compile.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_Decompile)->Unit(benchmark::kMillisecond);

// Reference: split the text into words, numbers and symbols.
void BM_Reference(benchmark::State& state) {
    const std::string& text = Text();
    for (auto _ : state) {
        size_t tokens = 0;
        for (size_t k = 0; k < text.size();) {
            // The character functions are undefined for negative values, which a plain char may
            // hold, hence the cast.
            unsigned char c = static_cast<unsigned char>(text[k]);
            if (std::isspace(c)) {
                ++k;
                continue;
            }
            ++tokens;
            // A run of letters, digits and underscores is one token, and any other character is a
            // token of its own: "b += a;" gives five, and "1.5" gives three.
            if (std::isalnum(c) || c == '_')
                while (k < text.size() && (std::isalnum(static_cast<unsigned char>(text[k])) || text[k] == '_')) ++k;
            else
                ++k;
        }
        benchmark::DoNotOptimize(tokens);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_Reference)->Unit(benchmark::kMillisecond);

// Keeps the latest time of each of the three benchmarks and prints the ratios at the end. All
// three report in milliseconds, so the unit cancels out.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            std::string name = r.benchmark_name();
            double t = r.GetAdjustedRealTime();
            // Exact names leave out aggregates, whose names carry a suffix such as _mean.
            if (name == "BM_Compile") compile_ = t;
            if (name == "BM_Decompile") decompile_ = t;
            if (name == "BM_Reference") reference_ = t;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        int lines = 0;
        // Lines end in "\r\n", so counting only '\n' counts each once.
        for (char c : Text()) lines += c == '\n';
        std::printf("program: %d lines, %zu bytes\n", lines, Text().size());
        if (reference_ > 0) {
            std::printf("ratio compile / reference   = %.1f\n", compile_ / reference_);
            std::printf("ratio decompile / reference = %.1f\n", decompile_ / reference_);
        }
    }

private:
    double compile_ = 0, decompile_ = 0, reference_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    InitKplKeywords();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
