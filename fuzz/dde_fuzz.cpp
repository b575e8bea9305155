// What other programs send the DDE service: every line of the bytes is read
// as a message (one that parses must come back the same from its line
// form), and the bytes run as a command string on the "Commands" topic over
// the sample world's objects, names, counters and markers, then are served
// as the router serves them (initiates, requests, pokes, terminates; an
// execute only on "Commands", since "System" opens worlds). The reply text
// always stays inside its 99 characters. The world stays open between runs
// (FuzzEndRun would put the default world back each time).
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_engine.h"
#include "shell/core/dde_server.h"

namespace {

void Discard(uint32_t, const T_DDEMESSAGE&) {}

bool Same(const T_DDEMESSAGE& a, const T_DDEMESSAGE& b) {
    return a.kind == b.kind && a.conv == b.conv && a.word == b.word && a.name == b.name && a.topic == b.topic &&
           a.text == b.text;
}

void CheckReplies() {
    for (const T_DDECONVERSATION& c : gDdeConversations)
        if (c.replyPos < 0 || c.replyPos >= kDdeReplySize || strnlen(c.reply, kDdeReplySize) >= size_t(kDdeReplySize))
            __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartEngine();
    // The sample world is opened once and kept: the commands change only its
    // counters, markers and trigger bits, and allocate nothing.
    static const bool opened = [] {
        const FuzzBytes& world = FuzzSampleMember(".WLD");
        bool ok = FuzzOpenSampleWith(".WLD", world.data(), world.size());
        if (ok) FuzzRunFrames(1);
        return ok;
    }();
    (void)opened;
    SetDdeSink(Discard);
    StartDdeServer(nullptr);
    OnDdeInitiate(1, "WBHL", "Commands");  // conversation 0

    std::string text(reinterpret_cast<const char*>(data), size);
    RunDdeCommandString(0, text);
    CheckReplies();

    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        T_DDEMESSAGE m, back;
        if (ParseDdeLine(line, &m)) {
            if (!ParseDdeLine(FormatDdeLine(m), &back) || !Same(m, back)) __builtin_trap();
            bool opensWorlds = m.kind == DDE_EXECUTE && (m.conv >= kDdeConversationPool ||
                                                         !gDdeConversations[m.conv].inUse ||
                                                         gDdeConversations[m.conv].topic != 1);
            if (!opensWorlds) RouteDdeMessage(1 + (m.conv & 1), m);
            CheckReplies();
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    SetDdeSink(nullptr);
    return 0;
}
