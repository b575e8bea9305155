// The VRML fuzz driver's scene reader, built next to the drivers, where the
// import library looks for its reader first: a file that already holds a
// reader's reply (it starts with the reply's magic) is handed back as it
// stands, so that the fuzzer's replies reach the library's checks, building
// and packing in the driver's own process, a run taking the time of a copy
// instead of the scene library's start; any other file goes to the real
// reader, which this program becomes.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "devices/vrml_reply.h"

int main(int argc, char** argv) {
    if (argc == 2) {
        if (FILE* f = std::fopen(argv[1], "rb")) {
            char head[sizeof kVrmlReplyMagic];
            if (std::fread(head, 1, sizeof head, f) == sizeof head && std::memcmp(head, kVrmlReplyMagic, sizeof head) == 0) {
                std::fwrite(head, 1, sizeof head, stdout);
                char buffer[1 << 16];
                size_t n;
                while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
                    if (std::fwrite(buffer, 1, n, stdout) != n) return 1;
                const bool failed = std::ferror(f) != 0;
                std::fclose(f);
                return failed || std::fflush(stdout) != 0 ? 1 : 0;
            }
            std::fclose(f);
        }
    }
    char reader[] = FW_VRML_READER_PATH;
    argv[0] = reader;
    execv(reader, argv);
    return 127;
}
