// The link library against a host on the other end of a socket pair: URLs and
// streams go to the host and its answers come back; every answer that breaks
// the message rules ends the connection instead of being used.
#include "devices/link_library.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "devices/link_protocol.h"
#include "engine/core/bytes.h"
#include "engine/core/device_library.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The library's entry, loaded as the engine loads it.
int16_t gSlot = -1;
// EXPECT is used because ASSERT cannot leave a function that returns a value; each caller
// therefore asserts the pointer before using it.
T_LIBRARYINFO* LoadLink() {
    gSlot = LoadDeviceLibrary("FWLINK.DEV", 0, 0);
    EXPECT_GE(gSlot, 0);
    T_LIBRARYINFO* info = FindLibraryInfo(kLinkRegisteredName);
    EXPECT_NE(info, nullptr);
    return info;
}

// A host on a thread: each question decoded goes to `answer`, which sends
// what it likes; the thread ends when the library hangs up.
struct Host {
    // The library is given fds[0]; the thread reads, answers on and closes fds[1].
    int fds[2] = {-1, -1};
    std::thread thread;
    // Filled by the thread without a lock, so a test may look at it only after joining the thread.
    std::vector<T_LINKQUESTION> questions;

    // The library gets its end of the pair before the test sends LINKOP_INITIALISE, so the
    // greeting already has a host to reach. The thread keeps its own copy of the answer function
    // but points back at this Host, which must therefore stay where it is until the thread has
    // ended.
    explicit Host(std::function<Bytes(const T_LINKQUESTION&)> answer) {
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        LinkDeviceUseConnection(fds[0]);
        thread = std::thread([this, answer] {
            T_LINKMESSAGE m;
            while (LinkReceive(fds[1], 10000, &m)) {
                T_LINKQUESTION q;
                if (!LinkDecodeQuestion(m, &q)) break;
                questions.push_back(q);
                Bytes reply = answer(q);
                // An empty reply is the way for an answer function to hang up.
                if (reply.empty() || !LinkSend(fds[1], 1000, reply)) break;
                // Less than a header, then the end: the library must not wait for the rest.
                if (reply.size() < kLinkHeaderSize) shutdown(fds[1], SHUT_WR);
            }
            // Reached on every way out of the loop, so the library sees the end of the connection
            // and is not left waiting for an answer.
            close(fds[1]);
        });
    }
    // Joining waits until the loop ends, so the connection must be broken or closed by then. The
    // check is needed because a test may have joined the thread already.
    ~Host() {
        if (thread.joinable()) thread.join();
    }
};

void* Call(T_LIBRARYINFO* link, uint32_t op, void* arg) { return link->function(op, arg); }
// For operations whose result is a number: LinkAnswer turns the returned pointer back into one.
int32_t Int(T_LIBRARYINFO* link, uint32_t op, void* arg) { return LinkAnswer(Call(link, op, arg)); }

const std::string kServed = "Hello, link";

// A host that serves kServed for any stream and refuses writes.
Bytes FriendlyAnswer(const T_LINKQUESTION& q, size_t* at) {
    switch (q.kind) {
    case LINKMSG_HELLO:
    case LINKMSG_OPEN_URL:
    case LINKMSG_CLOSE: return LinkMessage(LINKMSG_OK, {});
    case LINKMSG_OPEN_STREAM: return LinkMessage(LINKMSG_STREAM, LinkNumbersBody(7));
    case LINKMSG_READ: {
        // Never more than what is left of the text. At its end n is 0 and the reply is an empty
        // DATA message, which the library takes as the end of the stream.
        size_t n = std::min<size_t>(q.number, kServed.size() - *at);
        Bytes b(kServed.begin() + long(*at), kServed.begin() + long(*at + n));
        *at += n;
        return LinkMessage(LINKMSG_DATA, b);
    }
    default: return LinkMessage(LINKMSG_FAIL, {});
    }
}

}  // namespace

TEST(LinkLibrary, UrlsAndStreamsGoThroughTheHost) {
    T_LIBRARYINFO* link = LoadLink();
    ASSERT_TRUE(link && link->function);
    // Not initialised: nothing reaches a host.
    T_LINKOPENARGS open{"http://example.test/a.txt", "ru"};
    EXPECT_EQ(Call(link, LINKOP_OPEN_STREAM, &open), nullptr);
    // The read position lives outside the host's answer function, so it carries over from one READ
    // to the next.
    size_t at = 0;
    {
        Host host([&at](const T_LINKQUESTION& q) { return FriendlyAnswer(q, &at); });
        ASSERT_EQ(Int(link, LINKOP_INITIALISE, nullptr), 1);
        T_LINKURLARGS url{"http://example.test/next.html", "_blank"};
        EXPECT_EQ(Int(link, LINKOP_OPEN_URL, &url), 1);
        void* s = Call(link, LINKOP_OPEN_STREAM, &open);
        ASSERT_NE(s, nullptr);
        char buffer[16] = {};
        // Three bytes an item, two items: the call returns the 2 items, not the 6 bytes.
        T_LINKTRANSFERARGS read{buffer, 3, 2, s};
        EXPECT_EQ(Int(link, LINKOP_READ, &read), 2);
        EXPECT_EQ(std::string(buffer, 6), "Hello,");
        EXPECT_EQ(Int(link, LINKOP_GET_CHAR, s), ' ');
        // "Hello, link" has 11 bytes and 7 are used up, so ten items of one byte yield only the 4
        // that remain.
        T_LINKTRANSFERARGS rest{buffer, 1, 10, s};
        EXPECT_EQ(Int(link, LINKOP_READ, &rest), 4);
        EXPECT_EQ(std::string(buffer, 4), "link");
        EXPECT_EQ(Int(link, LINKOP_GET_CHAR, s), -1);
        // Refused writes write nothing; a negative size is refused before asking.
        T_LINKTRANSFERARGS write{buffer, 1, 4, s};
        EXPECT_EQ(Int(link, LINKOP_WRITE, &write), 0);
        T_LINKTRANSFERARGS bad{buffer, -1, 4, s};
        EXPECT_EQ(Int(link, LINKOP_READ, &bad), 0);
        EXPECT_EQ(Int(link, LINKOP_CLOSE_STREAM, s), 0);
        EXPECT_EQ(Int(link, LINKOP_CLOSE_STREAM, s), -1);  // gone
        // The library has to hang up before the join: the host's thread is waiting for the next
        // question and would otherwise hold up the test.
        UnloadDeviceLibrary(gSlot);                          // hangs up
        host.thread.join();
        // Question 0 is the greeting, so the URL is question 1 and the opened stream question 2.
        // Only a lower bound is checked, which leaves open how many READ messages the library
        // sends.
        ASSERT_GE(host.questions.size(), 5u);
        EXPECT_EQ(host.questions[1].kind, LINKMSG_OPEN_URL);
        EXPECT_EQ(host.questions[1].text1, "http://example.test/next.html");
        EXPECT_EQ(host.questions[1].text2, "_blank");
        EXPECT_EQ(host.questions[2].text1, "http://example.test/a.txt");
        EXPECT_EQ(host.questions[2].text2, "ru");
    }
}

TEST(LinkLibrary, AnAnswerThatBreaksTheRulesEndsTheConnection) {
    // Builds a bare header from any three values, so a case can claim a length, kind or reserved
    // word that breaks the rules without sending a matching body.
    auto header = [](uint32_t length, uint16_t kind, uint16_t reserved) {
        Bytes h(kLinkHeaderSize);
        StoreU32(h.data(), LINKHDR_LENGTH, length);
        StoreU16(h.data(), LINKHDR_KIND, kind);
        StoreU16(h.data(), LINKHDR_RESERVED, reserved);
        return h;
    };
    const struct {
        const char* name;
        Bytes answer;  // to the first READ
    } kCases[] = {
        {"more data than asked", LinkMessage(LINKMSG_DATA, Bytes(kLinkChunkMax + 1, 'x'))},
        {"the wrong kind", LinkMessage(LINKMSG_STREAM, LinkNumbersBody(3))},
        {"a reserved word", header(0, LINKMSG_DATA, 1)},
        {"an unknown kind", header(0, 0x77, 0)},
        {"a body over the limit", header(kLinkBodyMax + 1, LINKMSG_DATA, 0)},
        {"a failure with a body", LinkMessage(LINKMSG_FAIL, Bytes(1, 0))},
        {"half a header, then nothing", Bytes(3, 0)},
    };
    T_LIBRARYINFO* link = LoadLink();
    ASSERT_TRUE(link && link->function);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Declared before the host so that it outlives the thread that counts in it: the host is
        // destroyed first and joins.
        int reads = 0;
        Host host([&](const T_LINKQUESTION& q) -> Bytes {
            if (q.kind == LINKMSG_HELLO) return LinkMessage(LINKMSG_OK, {});
            if (q.kind == LINKMSG_OPEN_STREAM) return LinkMessage(LINKMSG_STREAM, LinkNumbersBody(9));
            // Only the first READ gets the bad answer. Later ones would get valid data, so a
            // library that kept using the connection would return 'y' from LINKOP_GET_CHAR below
            // instead of -1.
            if (q.kind == LINKMSG_READ && reads++ == 0) return c.answer;
            return LinkMessage(LINKMSG_DATA, Bytes(4, 'y'));
        });
        // The library is loaded once, but every case brings a new connection, so initialising must
        // work again after the previous one was ended.
        ASSERT_EQ(Int(link, LINKOP_INITIALISE, nullptr), 1);
        T_LINKOPENARGS open{"http://example.test/a", "ru"};
        void* s = Call(link, LINKOP_OPEN_STREAM, &open);
        ASSERT_NE(s, nullptr);
        char buffer[8] = {};
        T_LINKTRANSFERARGS read{buffer, 1, 8, s};
        EXPECT_EQ(Int(link, LINKOP_READ, &read), 0);
        // The buffer stays untouched: nothing of a refused answer may reach the caller, even when
        // it carried more data than was asked for.
        EXPECT_EQ(buffer[0], 0);
        // The connection is gone: the stream with it, and every later operation fails.
        EXPECT_EQ(Int(link, LINKOP_GET_CHAR, s), -1);
        EXPECT_EQ(Call(link, LINKOP_OPEN_STREAM, &open), nullptr);
    }
}

TEST(LinkProtocol, QuestionsThatBreakTheRulesAreRefused) {
    auto texts = [](const std::string& a, const std::string& b) {
        Bytes body;
        EXPECT_TRUE(LinkTextsBody(a, b, &body));
        return body;
    };
    Bytes withZero = texts("abc", "r");
    // Each text follows a length of two bytes, so "abc" sits at 2 to 4 and index 3 is its 'b'. The
    // length still says 3.
    withZero[3] = 0;  // a 0 inside the first text
    Bytes longText(2 + 2, 0);
    StoreU16(longText.data(), 0, uint16_t(kLinkTextMax + 1));
    Bytes trailing = texts("a", "b");
    trailing.push_back('!');
    // The cases marked true sit beside the refused ones to pin the limits: a read of exactly
    // kLinkChunkMax passes and one byte more does not.
    const struct {
        const char* name;
        uint16_t kind;
        Bytes body;
        bool ok;
    } kCases[] = {
        {"two texts", LINKMSG_OPEN_STREAM, texts("http://a/b", "ru"), true},
        {"an empty URL", LINKMSG_OPEN_URL, texts("", "_top"), false},
        {"a 0 in a text", LINKMSG_OPEN_STREAM, withZero, false},
        {"a text longer than allowed", LINKMSG_OPEN_URL, longText, false},
        {"a text past the body", LINKMSG_OPEN_URL, Bytes{9, 0, 'a'}, false},
        {"bytes after the texts", LINKMSG_OPEN_URL, trailing, false},
        {"a read of nothing", LINKMSG_READ, LinkNumbersBody(1, 0), false},
        {"a read over the chunk", LINKMSG_READ, LinkNumbersBody(1, kLinkChunkMax + 1), false},
        {"a read of a chunk", LINKMSG_READ, LinkNumbersBody(1, kLinkChunkMax), true},
        {"a close too short", LINKMSG_CLOSE, Bytes(3, 0), false},
        {"an answer is no question", LINKMSG_OK, Bytes{}, false},
    };
    for (const auto& c : kCases) {
        T_LINKQUESTION q;
        EXPECT_EQ(LinkDecodeQuestion({c.kind, c.body}, &q), c.ok) << c.name;
    }
    Bytes unused;
    // The sending side keeps the same rules as the decoder, refusing a text with a 0 inside or one
    // longer than kLinkTextMax. The count of 3 is needed to get the 0 into the string at all.
    EXPECT_FALSE(LinkTextsBody(std::string("a\0b", 3), "", &unused));
    EXPECT_FALSE(LinkTextsBody(std::string(kLinkTextMax + 1, 'a'), "", &unused));
}
