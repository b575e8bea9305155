// fw-resc: compiles dialogue resource sources to a resource file, and turns a
// resource file back into its text form for reading and review.
//
//   fw-resc compile OUTPUT.RSC SOURCE...   sources in the text form of resource_text.h
//   fw-resc decompile INPUT.RSC [OUTPUT]   the text on standard output, or into OUTPUT
//
// Files are read and written with the engine's own chunk routines.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "content/resource_text.h"
#include "engine/core/engine_state.h"
#include "engine/shell_services.h"
#include "engine/storage/chunk_file.h"
#include "host/headless/headless_host.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t kEnginePathSize = 1024;

int Usage() {
    std::fprintf(stderr,
                 "usage: fw-resc compile OUTPUT.RSC SOURCE...\n"
                 "       fw-resc decompile INPUT.RSC [OUTPUT]\n");
    return 2;
}

int Fail(const std::string& what) {
    std::fprintf(stderr, "fw-resc: %s\n", what.c_str());
    return 1;
}

std::string TempSettings() {
    std::string templ = (fs::temp_directory_path() / "fwresc-XXXXXX").string();
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back(0);
    return ::mkdtemp(buf.data()) ? std::string(buf.data()) : std::string();
}

int Compile(const std::string& output, const std::vector<std::string>& inputs) {
    std::vector<ResourceSource> sources;
    for (const std::string& in : inputs) {
        std::ifstream f(in, std::ios::binary);
        if (!f) return Fail("cannot read " + in);
        std::ostringstream s;
        s << f.rdbuf();
        sources.push_back({in, s.str()});
    }
    Bytes chunk;
    std::string error;
    if (!CompileResources(sources, &chunk, &error)) return Fail(error);
    const int32_t length = static_cast<int32_t>(chunk.size());
    // The engine's routines take names in upper case: the file is made under
    // the name as given first, and written through the engine's form of it.
    std::error_code ec;
    const bool existed = fs::exists(output, ec);
    char engineForm[kEnginePathSize];
    if (!LocateFileCreate(output.c_str(), engineForm, sizeof engineForm)) return Fail("cannot write " + output);
    if (SaveChunkFile(engineForm, chunk.data(), length, "RESC", 0) != length) {
        if (!existed) fs::remove(output, ec);
        return Fail("cannot write " + output + (gMessageText ? std::string(": ") + gMessageText : std::string()));
    }
    return 0;
}

int Decompile(const std::string& input, const std::string& output) {
    const int32_t size = GetChunkFileSize(input.c_str(), "RESC", 0);
    if (size < 256) return Fail(input + " is not a resource file" + (gFileErrorText.empty() ? "" : ": " + gFileErrorText));
    std::vector<uint8_t> chunk(static_cast<size_t>(size));
    if (LoadChunkFile(input.c_str(), chunk.data(), size, "RESC", 0) != size) return Fail("cannot read " + input);
    std::string text, error;
    if (!DecompileResources(chunk.data(), size, &text, &error)) return Fail(input + ": " + error);
    if (output.empty()) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        return 0;
    }
    std::ofstream f(output, std::ios::binary);
    if (!(f << text)) return Fail("cannot write " + output);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    const std::string command = argv[1];
    if (command == "compile" && argc < 4) return Usage();
    if (command == "decompile" && argc > 4) return Usage();
    if (command != "compile" && command != "decompile") return Usage();
    const std::string settings = TempSettings();
    if (settings.empty()) return Fail("cannot make a work folder");
    HeadlessStart(settings);
    int status = command == "compile" ? Compile(argv[2], std::vector<std::string>(argv + 3, argv + argc))
                                      : Decompile(argv[2], argc == 4 ? argv[3] : "");
    std::error_code ec;
    fs::remove_all(settings, ec);
    return status;
}
