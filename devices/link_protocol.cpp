/*
 * Builds, checks and moves the length-prefixed messages exchanged between plug-in and host over a
 * stream socket. An outgoing body is made by one of the body builders, framed by LinkMessage and
 * written by LinkSend. An incoming message passes through LinkReceive, which checks the header
 * before it reads the body; LinkDecodeQuestion or LinkDecodeAnswer then checks the body against
 * its kind. Nothing is remembered between calls, so whoever asks must keep the kind and limit of
 * the question to judge its answer.
 */
#include "devices/link_protocol.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>

#include "engine/core/bytes.h"
#include "platform/private_folder.h"

namespace {

// Accepts questions and answers alike; a kind that is valid but travels the wrong way is refused
// later by the decoders.
bool KnownKind(uint16_t kind) {
    switch (kind) {
    case LINKMSG_HELLO: case LINKMSG_OPEN_URL: case LINKMSG_OPEN_STREAM: case LINKMSG_CLOSE:
    case LINKMSG_READ: case LINKMSG_WRITE: case LINKMSG_OK: case LINKMSG_FAIL: case LINKMSG_STREAM:
    case LINKMSG_DATA: case LINKMSG_COUNT:
        return true;
    default:
        return false;
    }
}

// The length is narrowed to 16 bits, so the text must have passed TextOk first, as LinkTextsBody
// ensures.
void PutText(std::vector<uint8_t>* body, const std::string& t) {
    size_t at = body->size();
    body->resize(at + 2 + t.size());
    StoreU16(body->data(), at, uint16_t(t.size()));
    std::copy(t.begin(), t.end(), body->begin() + long(at + 2));
}

bool TextOk(const std::string& t) { return t.size() <= kLinkTextMax && t.find('\0') == std::string::npos; }

// The text at *at of the body; false when it runs past the end or breaks the rules.
bool TakeText(const std::vector<uint8_t>& body, size_t* at, std::string* t) {
    if (body.size() - *at < 2) return false;
    uint16_t n = LoadU16(body.data(), *at);
    // The check above guarantees two bytes, so this subtraction cannot wrap. With 6 bytes left and
    // n = 5, only 4 follow the length and the text is refused.
    if (n > kLinkTextMax || body.size() - *at - 2 < n) return false;
    t->assign(reinterpret_cast<const char*>(body.data()) + *at + 2, n);
    *at += 2 + size_t(n);
    return TextOk(*t);
}

using Clock = std::chrono::steady_clock;

// Clamped at 0 because a negative timeout would make poll wait forever.
int MsLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

// Moves exactly n bytes in or out, waiting at most until the deadline.
bool Transfer(int fd, uint8_t* p, size_t n, bool in, Clock::time_point deadline) {
    while (n > 0) {
        pollfd pfd{fd, short(in ? POLLIN : POLLOUT), 0};
        int r = ::poll(&pfd, 1, MsLeft(deadline));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that
        // would end the process.
        ssize_t k = in ? ::recv(fd, p, n, MSG_DONTWAIT) : ::send(fd, p, n, MSG_DONTWAIT | MSG_NOSIGNAL);
        // Readiness can be gone by the time of the call; going back to poll keeps the wait under
        // the deadline.
        if (k < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (k <= 0) return false;
        p += k;
        n -= size_t(k);
    }
    return true;
}

}  // namespace

std::vector<uint8_t> LinkMessage(uint16_t kind, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> m(kLinkHeaderSize + body.size());
    StoreU32(m.data(), LINKHDR_LENGTH, uint32_t(body.size()));
    StoreU16(m.data(), LINKHDR_KIND, kind);
    StoreU16(m.data(), LINKHDR_RESERVED, 0);
    std::copy(body.begin(), body.end(), m.begin() + long(kLinkHeaderSize));
    return m;
}

bool LinkTextsBody(const std::string& a, const std::string& b, std::vector<uint8_t>* body) {
    if (!TextOk(a) || !TextOk(b)) return false;
    body->clear();
    PutText(body, a);
    PutText(body, b);
    return true;
}

std::vector<uint8_t> LinkNumbersBody(uint32_t a) {
    // The offset of the second number, 4, doubles as the size of a body holding one.
    std::vector<uint8_t> b(LINKBODY_VALUE);
    StoreU32(b.data(), LINKBODY_STREAM, a);
    return b;
}

std::vector<uint8_t> LinkNumbersBody(uint32_t a, uint32_t b) {
    std::vector<uint8_t> body(LINKBODY_VALUE + 4);
    StoreU32(body.data(), LINKBODY_STREAM, a);
    StoreU32(body.data(), LINKBODY_VALUE, b);
    return body;
}

bool LinkHeaderBodyLength(const uint8_t* header, uint32_t* length, uint16_t* kind) {
    *length = LoadU32(header, LINKHDR_LENGTH);
    *kind = LoadU16(header, LINKHDR_KIND);
    // Both outputs are filled even when the result is false.
    return LoadU16(header, LINKHDR_RESERVED) == 0 && *length <= kLinkBodyMax && KnownKind(*kind);
}

bool LinkDecodeQuestion(const T_LINKMESSAGE& m, T_LINKQUESTION* q) {
    *q = T_LINKQUESTION{};
    q->kind = m.kind;
    const std::vector<uint8_t>& b = m.body;
    switch (m.kind) {
    case LINKMSG_OPEN_URL:
    case LINKMSG_OPEN_STREAM: {
        size_t at = 0;
        // Bytes left over after the second text refuse the message; the second text may be empty,
        // the first may not.
        return TakeText(b, &at, &q->text1) && TakeText(b, &at, &q->text2) && at == b.size() && !q->text1.empty();
    }
    case LINKMSG_HELLO:
    case LINKMSG_CLOSE:
        if (b.size() != 4) return false;
        // Both kinds carry one number at offset 0, so it is given under both names.
        q->number = q->stream = LoadU32(b.data(), LINKBODY_NUMBER);
        return true;
    case LINKMSG_READ:
        if (b.size() != 8) return false;
        q->stream = LoadU32(b.data(), LINKBODY_STREAM);
        q->number = LoadU32(b.data(), LINKBODY_VALUE);
        return q->number >= 1 && q->number <= kLinkChunkMax;
    case LINKMSG_WRITE:
        // The minimum is tested first so that the subtraction cannot wrap; exactly 4 bytes is a
        // valid write of no data.
        if (b.size() < 4 || b.size() - 4 > kLinkChunkMax) return false;
        q->stream = LoadU32(b.data(), LINKBODY_STREAM);
        q->data.assign(b.begin() + LINKBODY_VALUE, b.end());
        return true;
    default:
        return false;
    }
}

bool LinkDecodeAnswer(uint16_t asked, uint32_t limit, const T_LINKMESSAGE& m, uint32_t* value,
                      std::vector<uint8_t>* data) {
    *value = 0;
    if (data) data->clear();
    const std::vector<uint8_t>& b = m.body;
    // A well-formed FAIL returns true with *value 0: the host declined, but the connection still
    // keeps the rules. False means a broken answer.
    if (m.kind == LINKMSG_FAIL) return b.empty();
    switch (asked) {
    case LINKMSG_HELLO:
    case LINKMSG_OPEN_URL:
    case LINKMSG_CLOSE:
        if (m.kind != LINKMSG_OK || !b.empty()) return false;
        *value = 1;
        return true;
    case LINKMSG_OPEN_STREAM:
        if (m.kind != LINKMSG_STREAM || b.size() != 4) return false;
        *value = LoadU32(b.data(), LINKBODY_STREAM);
        return *value != 0;
    case LINKMSG_READ:
        // Fewer bytes than asked are accepted, even none, which gives the same *value of 0 as
        // FAIL.
        if (m.kind != LINKMSG_DATA || b.size() > limit) return false;
        *value = uint32_t(b.size());
        if (data) *data = b;
        return true;
    case LINKMSG_WRITE:
        if (m.kind != LINKMSG_COUNT || b.size() != 4) return false;
        *value = LoadU32(b.data(), LINKBODY_NUMBER);
        return *value <= limit;
    default:
        return false;
    }
}

bool LinkReceive(int fd, int timeoutMs, T_LINKMESSAGE* m) {
    uint8_t header[kLinkHeaderSize];
    // One deadline covers header and body together, so a slow header leaves less time for the
    // body.
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    if (!Transfer(fd, header, sizeof header, true, deadline)) return false;
    uint32_t length = 0;
    if (!LinkHeaderBodyLength(header, &length, &m->kind)) return false;
    // The header check has already capped length at kLinkBodyMax, which bounds this allocation.
    m->body.resize(length);
    return length == 0 || Transfer(fd, m->body.data(), length, true, deadline);
}

bool LinkSend(int fd, int timeoutMs, const std::vector<uint8_t>& message) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // The cast only fits Transfer's shared signature; when sending, the bytes are just read.
    return Transfer(fd, const_cast<uint8_t*>(message.data()), message.size(), false, deadline);
}

bool LinkSocketFolder(std::string* folder) {
    *folder = PrivateRuntimeFolder("fablewick-link");
    return !folder->empty();
}

std::string LinkSocketName(uintptr_t hostWindow) {
    // Two digits per byte and the closing zero: 17 characters for an 8-byte pointer.
    char hex[2 * sizeof(uintptr_t) + 1];
    std::snprintf(hex, sizeof hex, "%" PRIxPTR, hostWindow);
    return hex;
}
