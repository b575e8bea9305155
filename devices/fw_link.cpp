// "FWLINK.DEV": the link library (devices/link_library.h).
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "devices/link_library.h"
#include "devices/library_support.h"
#include "devices/link_protocol.h"
#include "engine/core/device_library.h"

namespace {

// A stream the host serves: its number there and what was read ahead.
struct LinkStream {
    // Sent with each read, write and close request; the engine's own handle is the address of this
    // struct instead.
    uint32_t hostStream;
    std::vector<uint8_t> ahead;
    // Bytes before this index are already handed out; when it equals ahead.size() the buffer is
    // spent.
    size_t next = 0;
    bool ended = false;
    bool dead = false;  // its connection ended
};

uintptr_t gHost;
int gSocket = -1;
// Each stream has its own allocation, so growing the vector moves only the pointers and the
// addresses given out as handles stay valid.
std::vector<std::unique_ptr<LinkStream>> gStreams;
int16_t gLibraryStatus;

// Widening through intptr_t keeps the sign, so -1 becomes a pointer with all bits set.
void* Value(int32_t v) { return reinterpret_cast<void*>(intptr_t(v)); }

// The connection ends; its streams stay known until closed (so no handle the
// engine still holds is ever reused) but read and write nothing more.
void Disconnect() {
    if (gSocket >= 0) ::close(gSocket);
    gSocket = -1;
    for (auto& s : gStreams) {
        // Both flags are needed: ReadBytes tests only ended, WriteBytes only dead.
        s->ended = s->dead = true;
        s->ahead.clear();
        s->next = 0;
    }
}

// Asks the host and takes its answer; false (and the connection ends) when
// the exchange fails or the answer does not fit the question.
bool Ask(uint16_t kind, const std::vector<uint8_t>& body, uint32_t limit, uint32_t* value,
         std::vector<uint8_t>* data = nullptr) {
    if (gSocket < 0) return false;
    T_LINKMESSAGE answer;
    // After a failed exchange a late answer could be taken for the next question's, so the
    // connection is given up rather than reused.
    if (!LinkSend(gSocket, kLinkAnswerMs, LinkMessage(kind, body)) || !LinkReceive(gSocket, kLinkAnswerMs, &answer) ||
        !LinkDecodeAnswer(kind, limit, answer, value, data)) {
        Disconnect();
        return false;
    }
    // A refusal by the host also gives false, but leaves the connection and the other streams
    // working.
    return answer.kind != LINKMSG_FAIL;
}

// The host's socket, when it belongs to this user.
int Connect() {
    std::string folder;
    if (gHost == 0 || !LinkSocketFolder(&folder)) return -1;
    std::string path = folder + "/" + LinkSocketName(gHost);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The terminating zero must fit too: with Linux's 108-byte sun_path, 107 characters pass and
    // 108 are refused.
    if (path.size() >= sizeof addr.sun_path) return -1;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    ucred peer{};
    socklen_t len = sizeof peer;
    // The peer's user is known only once connected; on a mismatch the socket is closed before
    // anything is sent.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || peer.uid != ::geteuid()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int gGivenSocket = -1;

void* Initialise() {
    // On a repeated call this closes the old socket before gSocket is overwritten, and streams
    // opened on it stop reading and writing.
    Disconnect();
    gSocket = gGivenSocket >= 0 ? gGivenSocket : Connect();
    gGivenSocket = -1;
    uint32_t ok = 0;
    return Value(gSocket >= 0 && Ask(LINKMSG_HELLO, LinkNumbersBody(kLinkVersion), 0, &ok) ? 1 : 0);
}

// Compares addresses without following the handle, so null or an already closed stream's pointer
// simply finds nothing.
LinkStream* Known(void* handle) {
    for (auto& s : gStreams)
        if (s.get() == handle) return s.get();
    return nullptr;
}

void* OpenUrl(const T_LINKURLARGS* a) {
    std::vector<uint8_t> body;
    uint32_t ok = 0;
    if (a && a->url && LinkTextsBody(a->url, a->target ? a->target : "", &body)) Ask(LINKMSG_OPEN_URL, body, 0, &ok);
    return Value(int32_t(ok));
}

void* OpenStream(const T_LINKOPENARGS* a) {
    std::vector<uint8_t> body;
    uint32_t stream = 0;
    if (!a || !a->path || !*a->path || !LinkTextsBody(a->path, a->mode ? a->mode : "", &body) ||
        !Ask(LINKMSG_OPEN_STREAM, body, 0, &stream))
        return nullptr;
    // Listed only after the host has opened it, so each entry carries a number the host gave.
    gStreams.push_back(std::make_unique<LinkStream>(LinkStream{stream, {}, 0, false, false}));
    return gStreams.back().get();
}

void* CloseStream(void* handle) {
    LinkStream* s = Known(handle);
    if (!s) return Value(-1);
    uint32_t ok = 0;
    bool closed = gSocket >= 0 && Ask(LINKMSG_CLOSE, LinkNumbersBody(s->hostStream), 0, &ok);
    // The entry goes even when the host did not confirm; s dangles from here on, and closing the
    // handle again answers -1.
    std::erase_if(gStreams, [handle](const auto& p) { return p.get() == handle; });
    return Value(closed ? 0 : -1);
}

// Moves up to n bytes of the stream into `out`: what was read ahead first,
// then chunks from the host until n bytes came or the stream ended.
size_t ReadBytes(LinkStream* s, uint8_t* out, size_t n) {
    size_t done = 0;
    while (done < n) {
        // With 4 bytes left ahead and n = 10, this copies 4, the next pass fetches a chunk, and 6
        // of its bytes complete the read; the rest wait for the next call.
        if (s->next < s->ahead.size()) {
            size_t k = std::min(n - done, s->ahead.size() - s->next);
            std::memcpy(out + done, s->ahead.data() + s->next, k);
            s->next += k;
            done += k;
            continue;
        }
        if (s->ended) break;
        uint32_t got = 0;
        s->ahead.clear();
        s->next = 0;
        // Asks for a full chunk whatever n is, so a run of GetChar calls does not cost one
        // exchange per byte.
        if (!Ask(LINKMSG_READ, LinkNumbersBody(s->hostStream, kLinkChunkMax), kLinkChunkMax, &got, &s->ahead) ||
            got == 0) {
            s->ended = true;
            s->ahead.clear();
        }
    }
    return done;
}

// Sends the bytes to the host in chunks: the bytes it took.
size_t WriteBytes(LinkStream* s, const uint8_t* p, size_t n) {
    size_t done = 0;
    while (done < n && !s->dead) {
        size_t k = std::min<size_t>(n - done, kLinkChunkMax);
        std::vector<uint8_t> body = LinkNumbersBody(s->hostStream);
        body.insert(body.end(), p + done, p + done + k);
        uint32_t took = 0;
        if (!Ask(LINKMSG_WRITE, body, uint32_t(k), &took)) break;
        done += took;
        // Sending the next chunk after a short one would leave a gap in the stream's data.
        if (took < k) break;
    }
    return done;
}

// The byte count of `count` elements of `size`; false when either is not
// positive or the product does not fit.
bool TransferBytes(const T_LINKTRANSFERARGS* a, size_t* bytes) {
    if (!a || !a->buffer || a->size <= 0 || a->count <= 0) return false;
    *bytes = size_t(a->size) * size_t(a->count);
    // Keeps the later element count within int32_t: size 4 and count 0x20000000 make 2^31, one too
    // many, and are refused.
    return *bytes <= size_t(INT32_MAX);
}

void* Read(const T_LINKTRANSFERARGS* a) {
    size_t bytes = 0;
    LinkStream* s = a ? Known(a->stream) : nullptr;
    if (!s || !TransferBytes(a, &bytes)) return Value(0);
    // Counts whole elements only: 10 bytes read at size 4 answer 2, though the last 2 bytes are
    // also in the buffer and consumed.
    return Value(int32_t(ReadBytes(s, static_cast<uint8_t*>(a->buffer), bytes) / size_t(a->size)));
}

void* GetChar(void* handle) {
    LinkStream* s = Known(handle);
    uint8_t c = 0;
    // The byte is unsigned, so 0xFF answers 255 and stays distinct from the -1 for end or failure.
    return Value(s && ReadBytes(s, &c, 1) == 1 ? c : -1);
}

void* Write(const T_LINKTRANSFERARGS* a) {
    size_t bytes = 0;
    LinkStream* s = a ? Known(a->stream) : nullptr;
    if (!s || !TransferBytes(a, &bytes)) return Value(0);
    return Value(int32_t(WriteBytes(s, static_cast<const uint8_t*>(a->buffer), bytes) / size_t(a->size)));
}

void* PutChar(const T_LINKPUTCHARARGS* a) {
    LinkStream* s = a ? Known(a->stream) : nullptr;
    return Value(s && WriteBytes(s, &a->character, 1) == 1 ? 1 : -1);
}

void* PutText(const T_LINKPUTTEXTARGS* a) {
    LinkStream* s = a ? Known(a->stream) : nullptr;
    if (!s || !a->text) return Value(-1);
    size_t n = std::strlen(a->text);
    if (n > size_t(INT32_MAX)) return Value(-1);
    // The terminating zero is not sent. Empty text answers 0 without asking the host; a partial
    // write answers -1 although some bytes went out.
    return Value(WriteBytes(s, reinterpret_cast<const uint8_t*>(a->text), n) == n ? int32_t(n) : -1);
}

// What arg points to depends on the operation: the close and get-char calls pass the stream handle
// itself, the others an argument record.
void* Entry(uint32_t operation, void* arg) {
    switch (operation) {
    case LINKOP_INITIALISE: return Initialise();
    case LINKOP_OPEN_URL: return OpenUrl(static_cast<const T_LINKURLARGS*>(arg));
    case LINKOP_OPEN_STREAM: return OpenStream(static_cast<const T_LINKOPENARGS*>(arg));
    case LINKOP_CLOSE_STREAM:
    case LINKOP_CLOSE_STREAM_2: return CloseStream(arg);
    case LINKOP_READ: return Read(static_cast<const T_LINKTRANSFERARGS*>(arg));
    case LINKOP_GET_CHAR: return GetChar(arg);
    case LINKOP_WRITE: return Write(static_cast<const T_LINKTRANSFERARGS*>(arg));
    case LINKOP_PUT_CHAR: return PutChar(static_cast<const T_LINKPUTCHARARGS*>(arg));
    case LINKOP_PUT_TEXT: return PutText(static_cast<const T_LINKPUTTEXTARGS*>(arg));
    default: return Value(-1);
    }
}

T_LIBRARYINFO gInfo = {kLinkRegisteredName, 0, Entry};

}  // namespace

// Takes effect at the next Initialise that has to connect; a connection already open is not
// changed.
void LinkDeviceSetHost(uintptr_t hostWindow) { gHost = hostWindow; }
// Initialise uses this descriptor once in place of connecting, then owns it: Disconnect closes it.
void LinkDeviceUseConnection(int fd) { gGivenSocket = fd; }

void* LinkLibraryEntry(void*, void* apiVectors, int32_t request) {
    auto** cells = static_cast<void**>(apiVectors);
    gLibraryStatus = 0;
    // A non-zero request shuts the library down: handles still held by the engine become unknown,
    // and the status stays 0.
    if (request != 0) {
        Disconnect();
        gStreams.clear();
        return &gLibraryStatus;
    }
    if (!PublishLibraryInfo(cells, &gInfo)) gLibraryStatus = 1;
    return &gLibraryStatus;
}
