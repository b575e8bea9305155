// fablewick-headless: starts the engine on the shipped files with no windows,
// prints what it loaded and shuts down.
#include <cstdio>

#include "engine/core/message_table.h"
#include "host/headless/headless_host.h"

int main(int argc, char** argv) {
    HeadlessStart("");
    int count = 0;
    for (int i = kFirstFileMessage; i < kMessageCount; ++i)
        if (*Msg(i)) ++count;
    std::printf("home folder: %s\n", HeadlessDataDir());
    std::printf("system messages: %d\n", count);
    return 0;
}
