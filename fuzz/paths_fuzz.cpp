// The path layer and the shell's file name services over any path text, as
// a world's configuration or a script hands it to them: short forms given
// out and read back, the shell's splitter, wildcard matches, the locate
// services on a folder with long names in both cases, and the local paths
// of "file:" URLs. Then the same text opened inside a world folder laden
// with symbolic links (dangling, to a file and a folder outside, to a file
// inside, to its own parent, to itself), without following links and under
// a confinement: whatever opens is a regular file inside the folder, and
// nothing outside it is made or changed.
//
// Input: byte 0 picks the buffer size (16 to 271 bytes), byte 1 bit 0 puts
// the text under the long folder, bit 1 under the world folder, bit 2 opens
// for appending (a file made so is removed again); the rest is the path text.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The world folder with its links, and the folder outside it.
std::string gWorld, gOutside;
constexpr const char* kSecret = "secret";

void Link(const std::string& target, const std::string& at) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(at, ec))) {
        std::filesystem::remove(at, ec);
        std::filesystem::create_symlink(target, at, ec);
    }
}

void MakeWorldFolder() {
    if (gWorld.empty()) {
        gWorld = std::filesystem::canonical(FuzzWorkDir()).string() + "/Link World";
        gOutside = std::filesystem::canonical(FuzzWorkDir()).string() + "/outside";
        std::filesystem::create_directories(gWorld + "/sub/deep");
        std::filesystem::create_directories(gOutside);
        FuzzWriteFile("Link World/doc.txt", FuzzBytes{'d'});
        FuzzWriteFile("Link World/sub/Inner.TXT", FuzzBytes{'i'});
        FuzzWriteFile("outside/secret.txt", FuzzBytes(kSecret, kSecret + 6));
    }
    Link(gOutside + "/made.txt", gWorld + "/dangle");
    Link(gOutside + "/secret.txt", gWorld + "/flink");
    Link(gOutside, gWorld + "/dlink");
    Link(gWorld + "/doc.txt", gWorld + "/inlink");
    Link("..", gWorld + "/sub/up");
    Link("loop", gWorld + "/sub/loop");
    Link("../../dlink", gWorld + "/sub/deep/far");
}

// What an opened descriptor really is: a regular file inside the world folder.
void CheckInside(int fd, const std::string& text) {
    struct stat st {};
    Check(::fstat(fd, &st) == 0 && S_ISREG(st.st_mode), "not a regular file: " + text);
    char real[4096] = {};
    ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), real, sizeof real - 1);
    Check(n > 0 && std::string(real).rfind(gWorld + "/", 0) == 0, text + " opened " + real);
}

void CheckOutsideUntouched(const std::string& text) {
    size_t entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(gOutside)) entries += e.path().filename() == "secret.txt";
    size_t all = size_t(std::distance(std::filesystem::directory_iterator(gOutside), {}));
    FuzzBytes secret = FuzzReadFile(gOutside + "/secret.txt");
    Check(entries == 1 && all == 1 && secret == FuzzBytes(kSecret, kSecret + 6), "outside changed by " + text);
}

// The text opened inside the world folder, directly and under a confinement.
void OpenInsideTheWorld(const std::string& text, bool append) {
    int root = ::open(gWorld.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    Check(root >= 0, "world folder");
    std::string relative;
    if (PathBelow(gWorld, text, &relative)) Check(gWorld + "/" + relative == text, text);
    const std::string& inside = IsPathSeparator(text.empty() ? 0 : text[0]) ? relative : text;
    int fd = OpenBeneath(root, inside, O_RDONLY);
    bool existed = fd >= 0;
    if (fd >= 0) {
        CheckInside(fd, text);
        ::close(fd);
    }
    if (append) {
        if (FILE* f = FopenBeneath(root, inside, "a")) {
            CheckInside(::fileno(f), text);
            std::fclose(f);
            if (!existed) Check(RemoveBeneath(root, inside) == 0, "remove " + text);
        }
    }
    ::close(root);
    T_CONFINEMENT confinement;
    confinement.folder = gWorld;
    Check(BeginConfinement(confinement), "confinement");
    Check(!BeginConfinement(confinement), "nested confinement");
    if (FILE* f = HostOpen(text.empty() || IsPathSeparator(text[0]) ? text : gWorld + "/" + text, "rb")) {
        CheckInside(::fileno(f), text);
        std::fclose(f);
    }
    EndConfinement();
    Check(!ConfinementInForce(), "confinement ended");
    CheckOutsideUntouched(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MakeFolder();
    MakeWorldFolder();
    if (size < 2) return 0;
    const size_t capacity = 16 + data[0];
    std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    text = text.substr(0, text.find('\0'));
    FuzzReached();
    if (data[1] & 1) text = gFolder + "/" + text;
    else if (data[1] & 2) text = gWorld + "/" + text;
    OpenInsideTheWorld(text, data[1] & 4);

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
