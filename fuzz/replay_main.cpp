// fw-fuzz-replay, the fuzz drivers outside libFuzzer (the normal GCC build):
// every driver is linked in, its entry point renamed FuzzEntry_<name> when it
// is compiled. Runs the driver NAME once on each file named, and on every file
// of each folder named, so the drivers are built and exercised with the
// project.
//
//   fw-fuzz-replay NAME FILE|FOLDER...
//   fw-fuzz-replay NAME --random SECONDS [SEED]
//   fw-fuzz-replay --list
//
// As libFuzzer does, the empty input runs first, so a driver whose first
// run leaves out what later runs make once for the program's life (and
// which the arena check of the runs after it then reports) fails here too.
// The files must reach the driver's target (fuzz_engine.h, FuzzReached):
// when none does, the replay fails.
//
// --random feeds buffers of random bytes (1 to 4096) for the given time: a
// rough search where clang's libFuzzer is not at hand.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "fuzz/fuzz_engine.h"

using FuzzEntry = int (*)(const uint8_t* data, size_t size);

// The drivers' entry points and the table of them by name: the build defines
// FW_FUZZ_DRIVERS as FW_FUZZ_DRIVER(name) for each driver.
#define FW_FUZZ_DRIVER(name) extern "C" int FuzzEntry_##name(const uint8_t* data, size_t size);
FW_FUZZ_DRIVERS
#undef FW_FUZZ_DRIVER

namespace fs = std::filesystem;

namespace {

struct Driver {
    const char* name;
    FuzzEntry entry;
};

#define FW_FUZZ_DRIVER(name) {#name, FuzzEntry_##name},
const Driver kDrivers[] = {FW_FUZZ_DRIVERS};
#undef FW_FUZZ_DRIVER

FuzzEntry gDriver = nullptr;  // the driver named on the command line

int RunFile(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return 1;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    gDriver(bytes.data(), bytes.size());
    return 0;
}

int RunRandom(double seconds, uint32_t seed) {
    std::mt19937 rng(seed);
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    uint64_t runs = 0;
    std::vector<uint8_t> buffer;
    while (std::chrono::steady_clock::now() < until) {
        buffer.resize(1 + rng() % 4096);
        for (uint8_t& b : buffer) b = uint8_t(rng());
        gDriver(buffer.data(), buffer.size());
        ++runs;
    }
    std::printf("%llu random inputs in %.0f s, seed %u: clean, %llu reached the driver's target\n",
                static_cast<unsigned long long>(runs), seconds, seed, static_cast<unsigned long long>(FuzzReachedCount()));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
        for (const Driver& d : kDrivers) std::printf("%s\n", d.name);
        return 0;
    }
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: %s NAME FILE|FOLDER...\n       %s NAME --random SECONDS [SEED]\n       %s --list\n",
                     argv[0], argv[0], argv[0]);
        return 2;
    }
    for (const Driver& d : kDrivers)
        if (std::strcmp(d.name, argv[1]) == 0) gDriver = d.entry;
    if (!gDriver) {
        std::fprintf(stderr, "%s: no driver %s (--list names them)\n", argv[0], argv[1]);
        return 2;
    }
    // The empty input first, as libFuzzer runs it first.
    const uint8_t nothing = 0;
    gDriver(&nothing, 0);
    const uint64_t reachedBefore = FuzzReachedCount();
    if (std::strcmp(argv[2], "--random") == 0) {
        if (argc < 4) return 2;
        return RunRandom(std::atof(argv[3]), argc > 4 ? uint32_t(std::strtoul(argv[4], nullptr, 0)) : 1);
    }
    int failed = 0, runs = 0;
    for (int i = 2; i < argc; ++i) {
        fs::path p = argv[i];
        std::error_code ec;
        if (fs::is_directory(p, ec)) {
            std::vector<fs::path> files;
            for (const auto& e : fs::directory_iterator(p, ec))
                if (e.is_regular_file()) files.push_back(e.path());
            std::sort(files.begin(), files.end());
            for (const fs::path& f : files) failed += RunFile(f), ++runs;
        } else {
            failed += RunFile(p), ++runs;
        }
    }
    const uint64_t reached = FuzzReachedCount() - reachedBefore;
    std::printf("%s %s: %d inputs replayed, %llu reached the driver's target\n", fs::path(argv[0]).filename().c_str(),
                argv[1], runs, static_cast<unsigned long long>(reached));
    if (reached == 0) {
        std::fprintf(stderr, "%s %s: no input reached the driver's target: the driver tests nothing\n",
                     fs::path(argv[0]).filename().c_str(), argv[1]);
        return 1;
    }
    return failed ? 1 : 0;
}
