// Speed of expanding a compressed world file as a world is opened: the
// stream file expanded into a new work file of its own
// (ZqlDecompressToNewFile), and the whole of the world-open step around it
// (DecompressWorldFile, which first tells the file's form and reads the work
// folder's setting). Beside it, zlib doing the same work on the same
// deflate data: plain inflate (the stream file read, inflated and written in
// 64 KB slices, no check of the trailer) and zlib's own file layer (gzopen /
// gzread of a gzip file holding that data with the same CRC-32 and length),
// each writing a new plain file. Every expansion writes a file that did not
// exist (removed again outside the timing). Containers of 80 KB (a small world), 1 MB and
// 8 MB, made of world-like records (small coordinates, flags, a few names)
// that compress about as well as real worlds. Reported in CPU time, each
// size's forms one after the other, and the ratio of ZQL to zlib (with
// --benchmark_repetitions, of the fastest repetitions: the figure least moved
// by other load on a shared machine; best with
// --benchmark_enable_random_interleaving=true).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/core/bytes.h"
#include "engine/storage/world_open.h"
#include "engine/storage/zql_stream.h"

namespace {

constexpr int64_t kSizes[] = {80 * 1024, 1024 * 1024, 8 * 1024 * 1024};
constexpr int32_t kSlice = 65536;
// A world-like record: kind, three coordinates, flags, a colour and a name.
enum : int32_t {
    REC_KIND = 0,
    REC_X = 2,
    REC_Y = 4,
    REC_Z = 6,
    REC_FLAGS = 8,
    REC_COLOUR = 12,
    REC_NAME = 16,
    kRecordSize = 32,
};
constexpr int32_t kGzipHeaderSize = 10;
constexpr int32_t kTrailerSize = 8;

// A container's worth of world-like bytes: 32-byte records of a kind word,
// three coordinates near the previous record's, flags, a colour, and a name
// from a small set.
std::vector<uint8_t> WorldLikeBytes(int64_t size) {
    static const char* const kNames[] = {"wall", "floor", "door", "lamp", "chair", "table", "tree", "stair"};
    std::vector<uint8_t> out(size_t(size), 0);
    uint32_t s = 2024;
    auto next = [&s]() {
        s = s * 1664525u + 1013904223u;
        return s >> 8;
    };
    int16_t x = 0, y = 0, z = 0;
    for (int64_t at = 0; at + kRecordSize <= size; at += kRecordSize) {
        uint8_t* r = out.data() + at;
        StoreU16(r, REC_KIND, uint16_t(next() % 12));
        x = int16_t(x + int16_t(next() % 64) - 32);
        y = int16_t(y + int16_t(next() % 16) - 8);
        z = int16_t(z + int16_t(next() % 64) - 32);
        StoreI16(r, REC_X, x);
        StoreI16(r, REC_Y, y);
        StoreI16(r, REC_Z, z);
        StoreU32(r, REC_FLAGS, next() % 4 == 0 ? 0x10u : 0x11u);
        r[REC_COLOUR] = uint8_t(next() % 256);
        const char* name = kNames[next() % 8];
        std::memcpy(r + REC_NAME, name, std::strlen(name));
    }
    return out;
}

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t slice[kSlice];
        size_t n;
        while ((n = std::fread(slice, 1, sizeof slice, f)) > 0) bytes.insert(bytes.end(), slice, slice + n);
        std::fclose(f);
    }
    return bytes;
}

bool WriteAll(const std::string& path, const uint8_t* data, size_t n) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(data, 1, n, f) == n;
    return std::fclose(f) == 0 && ok;
}

// One size's files: the plain container, its stream file, and a gzip file
// of the same deflate data.
struct Files {
    std::string folder, plain, stream, gzip;
    int64_t streamBytes;
};
Files MakeFiles(int64_t size) {
    std::string folder = (std::filesystem::temp_directory_path() / ("fw_zql_bench_" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(folder);
    std::string stem = folder + "/w" + std::to_string(size);
    Files f{folder, stem + ".KMX", stem + ".ZQL", stem + ".gz", 0};
    std::vector<uint8_t> plain = WorldLikeBytes(size);
    if (!WriteAll(f.plain, plain.data(), plain.size()) || ZqlCompressFile(f.plain.c_str(), f.stream.c_str()) != 0) {
        std::fprintf(stderr, "cannot make %s\n", f.stream.c_str());
        std::exit(1);
    }
    std::vector<uint8_t> stream = ReadAll(f.stream);
    f.streamBytes = int64_t(stream.size());
    // The gzip form: its ten-byte header, then the stream's deflate data and
    // trailer (CRC-32 and length, the same layout) as they are.
    std::vector<uint8_t> gz = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 3};
    gz.insert(gz.end(), stream.begin() + kZqlHeaderSize, stream.end());
    if (!WriteAll(f.gzip, gz.data(), gz.size())) std::exit(1);
    return f;
}
const Files& FilesFor(int64_t size) {
    static std::map<int64_t, Files> made;
    auto it = made.find(size);
    if (it == made.end()) it = made.emplace(size, MakeFiles(size)).first;
    return it->second;
}

// A new name for a plain file, and removing it outside the timing.
std::string NewName(const Files& f) {
    static int64_t count = 0;
    return f.folder + "/out" + std::to_string(++count) + ".KMX";
}
void Remove(benchmark::State& state, const std::string& path) {
    state.PauseTiming();
    std::remove(path.c_str());
    state.ResumeTiming();
}

void BM_Zql(benchmark::State& state) {
    const Files& f = FilesFor(state.range(0));
    for (auto _ : state) {
        std::string work;
        if (ZqlDecompressToNewFile(f.stream.c_str(), f.folder, "world", ".KMX", &work) != 0) {
            state.SkipWithError("expansion failed");
            return;
        }
        Remove(state, work);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
    state.counters["stream"] = double(f.streamBytes);
}

void BM_World(benchmark::State& state) {
    const Files& f = FilesFor(state.range(0));
    for (auto _ : state) {
        std::string work = f.stream, original;
        if (DecompressWorldFile(&work, &original) != 0) {
            state.SkipWithError("expansion failed");
            return;
        }
        Remove(state, work);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_Zlib(benchmark::State& state) {
    const Files& f = FilesFor(state.range(0));
    std::vector<uint8_t> slice(kSlice);
    for (auto _ : state) {
        std::string name = NewName(f);
        gzFile in = gzopen(f.gzip.c_str(), "rb");
        FILE* out = std::fopen(name.c_str(), "wb");
        int64_t total = 0;
        int n;
        while (in && out && (n = gzread(in, slice.data(), kSlice)) > 0) {
            std::fwrite(slice.data(), 1, size_t(n), out);
            total += n;
        }
        if (out) std::fclose(out);
        if (!in || gzclose(in) != Z_OK || total != state.range(0)) {
            state.SkipWithError("expansion failed");
            return;
        }
        Remove(state, name);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// Plain zlib inflate of the stream file's deflate data: read in slices,
// inflated in slices and written, no check of the trailer.
void BM_Inflate(benchmark::State& state) {
    const Files& f = FilesFor(state.range(0));
    std::vector<uint8_t> in(kSlice), outSlice(kSlice);
    for (auto _ : state) {
        std::string name = NewName(f);
        FILE* src = std::fopen(f.stream.c_str(), "rb");
        FILE* out = std::fopen(name.c_str(), "wb");
        z_stream zs{};
        int zr = inflateInit2(&zs, -MAX_WBITS);
        bool skipped = src && std::fseek(src, kZqlHeaderSize, SEEK_SET) == 0;
        int64_t total = 0;
        while (skipped && out && zr == Z_OK) {
            if (zs.avail_in == 0) {
                zs.avail_in = uInt(std::fread(in.data(), 1, kSlice, src));
                zs.next_in = in.data();
                if (zs.avail_in == 0) break;
            }
            zs.next_out = outSlice.data();
            zs.avail_out = kSlice;
            zr = inflate(&zs, Z_NO_FLUSH);
            size_t n = kSlice - zs.avail_out;
            std::fwrite(outSlice.data(), 1, n, out);
            total += int64_t(n);
        }
        inflateEnd(&zs);
        if (out) std::fclose(out);
        if (src) std::fclose(src);
        if (zr != Z_STREAM_END || total != state.range(0)) {
            state.SkipWithError("expansion failed");
            return;
        }
        Remove(state, name);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// Each size's ZQL and zlib runs one after the other, so that both meet the
// machine in nearly the same state.
// With repetitions, the fastest of them as one more aggregate.
double Fastest(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()); }
void RegisterAll() {
    for (int64_t size : kSizes) {
        using Fn = void (*)(benchmark::State&);
        const std::pair<const char*, Fn> forms[] = {
            {"BM_Zql", BM_Zql}, {"BM_World", BM_World}, {"BM_Zlib", BM_Zlib}, {"BM_Inflate", BM_Inflate}};
        for (auto [name, fn] : forms)
            benchmark::RegisterBenchmark(name, fn)->Arg(size)->Unit(benchmark::kMicrosecond)->ComputeStatistics(
                "min", Fastest);
    }
}

// After the runs: per size, CPU microseconds of one expansion in each (the
// fastest repetition) and their ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.error_occurred || r.iterations == 0) continue;
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "min") continue;
            if (r.run_type != Run::RT_Aggregate && r.repetitions > 1) continue;
            std::string name = r.run_name.function_name;
            int64_t size = std::stoll(r.run_name.args);
            double us = r.GetAdjustedCPUTime() * 1e6 / benchmark::GetTimeUnitMultiplier(r.time_unit);
            (name == "BM_Zql" ? zql_ : name == "BM_World" ? world_ : name == "BM_Zlib" ? zlib_ : inflate_)[size] = us;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%9s %9s %9s %9s %9s   %-17s %-17s\n", "size", "ZQL us", "world us", "gzread us", "inflate us",
                    "ZQL / gz / infl", "world / gz / infl");
        for (const auto& [size, t] : zql_) {
            double w = world_.count(size) ? world_[size] : 0.0, z = zlib_.count(size) ? zlib_[size] : 0.0,
                   i = inflate_.count(size) ? inflate_[size] : 0.0;
            auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
            std::printf("%9lld %9.1f %9.1f %9.1f %9.1f   %7.2f %7.2f   %7.2f %7.2f\n", static_cast<long long>(size), t,
                        w, z, i, ratio(t, z), ratio(t, i), ratio(w, z), ratio(w, i));
        }
    }

private:
    std::map<int64_t, double> zql_, world_, zlib_, inflate_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RegisterAll();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::temp_directory_path() / ("fw_zql_bench_" + std::to_string(::getpid())), ec);
    return 0;
}
