// The main of a fuzz driver outside libFuzzer (the normal GCC build): runs
// the driver once on each file named, and on every file of each folder
// named, so the drivers are built and exercised with the project.
//
//   NAME_fuzz FILE|FOLDER...
//   NAME_fuzz --random SECONDS [SEED]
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fs = std::filesystem;

namespace {

int RunFile(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return 1;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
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
        LLVMFuzzerTestOneInput(buffer.data(), buffer.size());
        ++runs;
    }
    std::printf("%llu random inputs in %.0f s, seed %u: clean\n", static_cast<unsigned long long>(runs), seconds, seed);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE|FOLDER...\n       %s --random SECONDS [SEED]\n", argv[0], argv[0]);
        return 2;
    }
    if (std::strcmp(argv[1], "--random") == 0) {
        if (argc < 3) return 2;
        return RunRandom(std::atof(argv[2]), argc > 3 ? uint32_t(std::strtoul(argv[3], nullptr, 0)) : 1);
    }
    int failed = 0, runs = 0;
    for (int i = 1; i < argc; ++i) {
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
    std::printf("%s: %d inputs replayed\n", fs::path(argv[0]).filename().c_str(), runs);
    return failed ? 1 : 0;
}
