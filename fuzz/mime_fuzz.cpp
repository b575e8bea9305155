// The reader of the desktop's shared MIME database (shell/core/mime_types.h)
// over any file of it: the bytes become one of its files in a private
// database folder beside small good ones, and names and first bytes are
// typed with it. A type found must be one the database names, and every
// query answers.
//
// Input: byte 0 picks the file (0 magic, 1 globs2, 2 aliases, 3 subclasses);
// the rest is its content, and is typed as a name and as first bytes too.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz_engine.h"
#include "shell/core/mime_types.h"

namespace {

const char* const kFiles[] = {"magic", "globs2", "aliases", "subclasses"};

std::string MagicFile() {
    auto line = [](int offset, const std::string& value) {
        return ">" + std::to_string(offset) + "=" + std::string(1, char(value.size() >> 8)) +
               std::string(1, char(value.size() & 0xFF)) + value + "\n";
    };
    return std::string("MIME-Magic\0\n", 12) + "[60:application/zip]\n" + line(0, "PK\x03\x04") +
           "[50:text/x-script]\n" + line(0, "#!") + "1" + line(2, "/bin/sh") + "[40:image/png]\n" +
           ">1=" + std::string("\0\x03", 2) + "PNG&\xff\xdf\xff~2+4\n" + "[50:text/x-alias]\n" + line(0, "AL");
}

const std::string kGood[] = {
    MagicFile(),
    "# weight:type:pattern\n50:text/plain:*.txt\n60:application/zip:*.zip:cs\n50:image/png:*.png\n10:text/x-any:*\n",
    "text/x-alias image/png\n",
    "application/x-jar application/zip\napplication/zip application/x-archive\n",
};

std::string gFolder;

void Check(bool ok, const std::string& what) {
    if (ok) return;
    std::fprintf(stderr, "mime_fuzz: %s\n", what.c_str());
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (gFolder.empty()) {
        FuzzStartEngine();
        gFolder = FuzzWorkDir() + "/mime database";
        std::filesystem::create_directories(gFolder + "/mime");
        ::setenv("XDG_DATA_HOME", gFolder.c_str(), 1);
        ::setenv("XDG_DATA_DIRS", gFolder.c_str(), 1);
    }
    if (size < 1) return 0;
    const size_t pick = data[0] % 4;
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    for (size_t i = 0; i < 4; ++i)
        FuzzWriteFile(std::string("mime database/mime/") + kFiles[i],
                      i == pick ? FuzzBytes(rest.begin(), rest.end()) : FuzzBytes(kGood[i].begin(), kGood[i].end()));
    ForgetMimeDatabase();
    FuzzReached();

    std::string all;
    for (size_t i = 0; i < 4; ++i) all += i == pick ? rest : kGood[i];
    auto known = [&](const std::string& type) { return type.empty() || all.find(type) != std::string::npos; };
    const std::vector<uint8_t> heads[] = {
        std::vector<uint8_t>(rest.begin(), rest.end()),
        {'P', 'K', 3, 4, 0},
        {'#', '!', '/', 'b', 'i', 'n', '/', 's', 'h'},
        {0x89, 'P', 'N', 'G', '\r', '\n'},
        {'A', 'L'},
    };
    Check(MimeMagicExtent() <= 64 * 1024, "extent");
    for (const auto& head : heads) {
        std::string type = MimeTypeOfContent(head);
        Check(known(type), "content type " + type);
    }
    for (const std::string& name : {std::string("a.txt"), std::string("A.ZIP"), std::string("x.png"), rest}) {
        std::string type = MimeTypeOfName(name);
        Check(known(type), "name type " + type);
        MimeTypeIsA(type, "application/zip");
    }
    MimeTypeIsA("application/x-jar", "application/x-archive");
    MimeTypeIsA(rest, rest);
    Check(known(CanonicalMimeType("text/x-alias")), "alias");
    return 0;
}
