// The link protocol over any input, from both ends: the bytes read by the
// host as the plug-in's questions (each message that decodes must encode
// back to the same bytes), and the bytes answered by the host to the link
// library (FWLINK.DEV) while it opens a URL, opens, reads, writes and closes
// streams. Nothing the library hands back exceeds what was asked; the input
// ends with the end of the socket, so no run waits.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "devices/link_library.h"
#include "devices/link_protocol.h"
#include "engine/core/device_library.h"
#include "fuzz/fuzz_engine.h"

namespace {

constexpr size_t kInputMax = 16384;  // what a socket pair holds without a wait

// The host's side: messages one after another until one breaks the form.
void DecodeAsHost(const uint8_t* data, size_t size) {
    size_t at = 0;
    while (size - at >= kLinkHeaderSize) {
        T_LINKMESSAGE m;
        uint32_t length = 0;
        if (!LinkHeaderBodyLength(data + at, &length, &m.kind) || size - at - kLinkHeaderSize < length) return;
        m.body.assign(data + at + kLinkHeaderSize, data + at + kLinkHeaderSize + length);
        at += kLinkHeaderSize + length;
        T_LINKQUESTION q;
        if (!LinkDecodeQuestion(m, &q)) continue;
        std::vector<uint8_t> again;
        if (q.kind == LINKMSG_OPEN_URL || q.kind == LINKMSG_OPEN_STREAM) {
            if (!LinkTextsBody(q.text1, q.text2, &again)) __builtin_trap();
        } else if (q.kind == LINKMSG_READ) {
            again = LinkNumbersBody(q.stream, q.number);
        } else if (q.kind == LINKMSG_WRITE) {
            again = LinkNumbersBody(q.stream);
            again.insert(again.end(), q.data.begin(), q.data.end());
        } else {
            again = LinkNumbersBody(q.number);
        }
        if (again != m.body) __builtin_trap();
    }
}

T_LIBRARYINFO* Link() {
    static T_LIBRARYINFO* link = [] {
        FuzzStartEngine();
        int16_t slot = LoadDeviceLibrary("FWLINK.DEV", 0, 0);
        if (slot < 0) __builtin_trap();
        gDeviceLibraries[slot].flags |= LIBSLOT_KEEP;
        return FindLibraryInfo(kLinkRegisteredName);
    }();
    return link;
}

int32_t Call(uint32_t op, void* arg) { return LinkAnswer(Link()->function(op, arg)); }

// The library's operations against the bytes as the host's answers.
void RunLibrary(const uint8_t* data, size_t size) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return;
    if (size > 0 && write(fds[1], data, size) != ssize_t(size)) __builtin_trap();
    shutdown(fds[1], SHUT_WR);
    LinkDeviceUseConnection(fds[0]);
    if (Call(LINKOP_INITIALISE, nullptr) == 1) {
        FuzzReached();
        T_LINKURLARGS url{"http://example.test/next.html", "_top"};
        Call(LINKOP_OPEN_URL, &url);
        for (int round = 0; round < 4; ++round) {
            T_LINKOPENARGS open{"http://example.test/data.txt", "ru"};
            void* s = Link()->function(LINKOP_OPEN_STREAM, &open);
            if (!s) continue;
            uint8_t buffer[96];
            T_LINKTRANSFERARGS read{buffer, 3, 32, s};
            int32_t n = Call(LINKOP_READ, &read);
            if (n < 0 || n > 32) __builtin_trap();
            int32_t c = Call(LINKOP_GET_CHAR, s);
            if (c < -1 || c > 255) __builtin_trap();
            T_LINKTRANSFERARGS write{buffer, 2, 5, s};
            n = Call(LINKOP_WRITE, &write);
            if (n < 0 || n > 5) __builtin_trap();
            T_LINKPUTCHARARGS put{'x', s};
            Call(LINKOP_PUT_CHAR, &put);
            T_LINKPUTTEXTARGS text{"line", s};
            Call(LINKOP_PUT_TEXT, &text);
            Call(round % 2 ? LINKOP_CLOSE_STREAM : LINKOP_CLOSE_STREAM_2, s);
        }
    }
    // The next initialise drops this connection; the host's end goes now.
    close(fds[1]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kInputMax) return 0;
    DecodeAsHost(data, size);
    RunLibrary(data, size);
    return 0;
}
