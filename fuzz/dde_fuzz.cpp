// What other programs send the DDE service: every line of the bytes is read
// as a message (one that parses must come back the same from its line
// form), and the bytes run as a command string on the "Commands" topic over
// the sample world's objects, names, counters and markers, then are served
// as the router serves them (initiates, requests, pokes, terminates; an
// execute only on "Commands", since "System" opens worlds) for two clients
// by the parity of the conversation number: client 1 reads everything,
// client 2 never reads, its unread answers starting 2 KiB under the bound.
// The reply text always stays inside its 99 characters; no client holds more
// than its share of conversations; once client 2 is cut off nothing more is
// sent to it and it holds no conversation. The world stays open between
// runs (FuzzEndRun would put the default world back each time).
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_engine.h"
#include "shell/core/dde_server.h"

namespace {

constexpr uint32_t kReader = 1, kSilent = 2;
constexpr int64_t kPiledUp = kDdeBacklogMax - 2048;
int64_t gUnread;

int64_t Sink(uint32_t client, const T_DDEMESSAGE& m) {
    if (client != kSilent) return 0;
    gUnread += int64_t(FormatDdeLine(m).size()) + 1;
    return gUnread;
}

bool Same(const T_DDEMESSAGE& a, const T_DDEMESSAGE& b) {
    return a.kind == b.kind && a.conv == b.conv && a.word == b.word && a.name == b.name && a.topic == b.topic &&
           a.text == b.text;
}

void CheckReplies() {
    for (const T_DDECONVERSATION& c : gDdeConversations)
        if (c.replyPos < 0 || c.replyPos >= kDdeReplySize || strnlen(c.reply, kDdeReplySize) >= size_t(kDdeReplySize))
            __builtin_trap();
}

// After a message was routed: no client holds more than its share, the
// silent client once cut off holds nothing, and if it was cut off before the
// message, nothing more was sent to it.
void CheckClients(bool silentWasCutOff, int64_t unreadBefore) {
    for (uint32_t client : {kReader, kSilent}) {
        int32_t held = 0;
        for (const T_DDECONVERSATION& c : gDdeConversations) held += c.inUse && c.client == client ? 1 : 0;
        if (held > kDdeConversationsPerClient) __builtin_trap();
        if (client == kSilent && DdeClientCutOff(client) && held != 0) __builtin_trap();
    }
    if (silentWasCutOff && gUnread != unreadBefore) __builtin_trap();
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
    SetDdeSink(Sink);
    StartDdeServer(nullptr);
    gUnread = kPiledUp;
    OnDdeInitiate(kReader, "WBHL", "Commands");  // conversation 0

    std::string text(reinterpret_cast<const char*>(data), size);
    RunDdeCommandString(0, text);
    CheckReplies();

    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        T_DDEMESSAGE m, back;
        if (ParseDdeLine(line, &m)) {
            FuzzReached();
            if (!ParseDdeLine(FormatDdeLine(m), &back) || !Same(m, back)) __builtin_trap();
            bool opensWorlds = m.kind == DDE_EXECUTE && (m.conv >= kDdeConversationPool ||
                                                         !gDdeConversations[m.conv].inUse ||
                                                         gDdeConversations[m.conv].topic != 1);
            const bool wasCutOff = DdeClientCutOff(kSilent);
            const int64_t unread = gUnread;
            if (!opensWorlds) RouteDdeMessage(1 + (m.conv & 1), m);
            CheckReplies();
            CheckClients(wasCutOff, unread);
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    DdeClientGone(kSilent);  // as the transport does when it drops the connection
    SetDdeSink(nullptr);
    return 0;
}
