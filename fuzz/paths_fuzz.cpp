// The path layer and the shell's file name services over any path text, as
// a world's configuration or a script hands it to them: short forms given
// out and read back, the shell's splitter, wildcard matches, the locate
// services on a folder with long names in both cases, and the local paths
// of "file:" URLs.
//
// Input: byte 0 picks the buffer size (16 to 271 bytes), byte 1 bit 0 puts
// the text under the long folder; the rest is the path text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/shell_services.h"
#include "fuzz/fuzz_engine.h"
#include "platform/file_url.h"
#include "platform/paths.h"
#include "shell/core/file_services.h"

namespace {

std::string gFolder;
std::vector<std::string> gFiles;

void MakeFolder() {
    if (!gFolder.empty()) return;
    FuzzStartEngine();
    gFolder = FuzzWorkDir() + "/Worlds With A Name Longer Than The Engine Holds/And Another Level Of It";
    std::filesystem::create_directories(gFolder);
    for (const char* name : {"City Of Glass.kmx", "city of glass.KMX", "B.ZQL", "back\\slash.zql"}) {
        gFiles.push_back(gFolder + "/" + name);
        FuzzWriteFile(std::string("Worlds With A Name Longer Than The Engine Holds/And Another Level Of It/") + name,
                      FuzzBytes{1});
    }
}

void Check(bool ok, const std::string& what = {}) {
    if (ok) return;
    std::fprintf(stderr, "paths_fuzz: %s\n", what.c_str());
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MakeFolder();
    if (size < 2) return 0;
    const size_t capacity = 16 + data[0];
    std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    text = text.substr(0, text.find('\0'));
    if (data[1] & 1) text = gFolder + "/" + text;

    // Every long file's short form leads back to it.
    for (const std::string& file : gFiles) {
        std::string form = EngineFormOfPath(file, capacity);
        if (form.empty()) continue;
        Check(form.size() < capacity, form);
        Check(HostPath(form) == file, file + " -> " + form + " -> " + HostPath(form));
        Check(ExpandShortPath(form) == file || form == file, file + " -> " + form);
    }
    // Whatever the text: the layer answers without reading outside it.
    HostPath(text);
    ExpandShortPath(text);
    ExistingHostPath(text);
    std::string folder, name;
    SplitShellPath(text.c_str(), &folder, &name);
    Check(name.find_first_of(":\\/") == std::string::npos);
    std::string match;
    if (FindFirstMatch(text.c_str(), &match)) Check(!match.empty() && match.find('/') == std::string::npos);

    std::string local;
    if (FileUrlPath(text, &local)) {
        Check(HasUrlScheme(text), text);
        Check(!local.empty() && local[0] == '/' && local.find('\0') == std::string::npos, text);
    }

    std::vector<char> out(capacity, 'x');
    out.back() = 0;
    if (LocateFileShort(text.c_str(), out.data(), int32_t(capacity))) Check(std::strlen(out.data()) < capacity);
    char located[kLocateFileOut];
    std::memset(located, 0, sizeof located);
    LocateFile(text.c_str(), located);
    Check(std::strlen(located) < sizeof located);
    return 0;
}
