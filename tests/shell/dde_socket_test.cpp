// DDE over the real local sockets, in one process: other programs' clients
// (a socket speaking the line form), a world's program talking to this
// program's own service, and a world's program talking to another program's
// service (a peer server on its own thread). The sockets live in this test
// run's private folder.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>

#include <malloc.h>
// Present when the program runs under AddressSanitizer, whose allocator then
// holds the heap's figures.
extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/kpl/kpl_dde.h"
#include "engine/shell_services.h"
#include "engine/start/engine_start.h"
#include "shell/core/dde_server.h"
#include "shell/core/shell_state.h"
#include "shell/core/view_step.h"
#include "shell/dde_transport.h"
#include "tests/engine/kpl/kpl_display_world.h"
#include "tests/support/shell_test_support.h"

using namespace kpltest;

namespace {

using Lines = std::vector<std::string>;

// Handles Qt's events (the program's own server) until `done`.
template <typename Done>
void PumpUntil(Done done) {
    EventsUntil(done);
}

// Another program's client: sends lines, reads the answers while the program
// handles its events.
class Client {
public:
    bool Connect() {
        s_.connectToServer(QString::fromStdString(DdeSocketPath("wbhl")));
        return s_.waitForConnected(-1);
    }
    Lines Say(const std::string& line, size_t answers) {
        Send(line);
        return Read(answers);
    }
    // Sends the lines, then reads answers until `done` holds of them.
    Lines SayUntil(const std::string& line, const std::function<bool(const Lines&)>& done) {
        Send(line);
        return ReadUntil(done);
    }
    // Sends the lines, then reads answers until the last one read is `last`.
    Lines SayThrough(const std::string& line, const std::string& last) {
        return SayUntil(line, [&](const Lines& got) { return !got.empty() && got.back() == last; });
    }
    Lines Read(size_t answers) {
        return ReadUntil([answers](const Lines& got) { return got.size() >= answers; });
    }
    Lines ReadUntil(const std::function<bool(const Lines&)>& done) {
        Lines got;
        PumpUntil([&] {
            while (!done(got) && s_.canReadLine()) got.push_back(s_.readLine().chopped(1).toStdString());
            return done(got);
        });
        return got;
    }
    void Close() { s_.disconnectFromServer(); }

private:
    void Send(const std::string& line) {
        s_.write(QByteArray::fromStdString(line + "\n"));
        s_.flush();
    }
    QLocalSocket s_;
};

// What a new client is answered when it initiates on "Commands" (the
// number of the conversation it gets).
Lines NewClientInitiates() {
    Client c;
    EXPECT_TRUE(c.Connect());
    return c.Say("INITIATE WBHL Commands", 2);
}

// The script conversation records settle on Qt's events (answers that
// arrive outside the built-ins' waits).
void PumpUntilFree(int conv) {
    PumpUntil([&] { return gKplDdeConversations[conv].state == KPLDDE_FREE; });
}

}  // namespace

// A client initiates both topics, executes every command, reads items and
// terminates; a second client sees the terminate rules, and at the frame's
// close the last answer to the server's terminates ends the service.
TEST(DdeSocket, ClientConversationsOverTheSocket) {
    ASSERT_EQ(InitEngine(nullptr), 0);
    LoadProgramWorld("long z;", {}, {}, {Obj{4}});
    ASSERT_TRUE(StartDdeService());
    struct stat st {};
    ASSERT_EQ(::stat(DdeSocketPath("WBHL").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);  // this user's only

    Client one;
    ASSERT_TRUE(one.Connect());
    EXPECT_EQ(one.Say("INITIATE WBHL Commands", 2), (Lines{"ACK-INITIATE 0 WBHL Commands", "END-INITIATE"}));
    std::string viewpoint = std::to_string(int8_t(gCurrentViewpoint + 1));
    EXPECT_EQ(one.Say("EXECUTE 0 [ShowWindow(show)][MoveWindow(1,2,300,200)][HideWindowFrame][SetTrigger(4,2)]"
                      "[GetTrigger(4,2)][SetCounter(4,-7)][ModCounter(4,2)][GetCounter(4)][SetMarker(9,5)]"
                      "[ModMarker(9,-6)][Getmarker(9)][GetViewpoint][SetViewpoint(1)]",
                      1),
              Lines{"ACK 0 0 "});
    EXPECT_EQ(one.Say("REQUEST 0 1 Result", 1),
              Lines{"DATA 0 12288 Result OK;OK;OK;OK;1;OK;OK;-5;OK;OK;-1;" + viewpoint + ";Range:Viewpoint:1,1,0"});
    EXPECT_EQ(LoadI32(gCounters, 16), -5);
    EXPECT_EQ(one.Say("EXECUTE 0 [ExitBeholder]", 1), Lines{"ACK 0 32768 "});
    EXPECT_EQ(one.Say("ADVISE 0 32768 Result", 1), Lines{"ACK 0 0 Result"});
    EXPECT_EQ(one.Say("TERMINATE 0", 1), Lines{"TERMINATE 0"});
    EXPECT_EQ(one.Say("INITIATE WBHL System", 2), (Lines{"ACK-INITIATE 0 WBHL System", "END-INITIATE"}));
    EXPECT_EQ(one.Say("INITIATE Other System", 1), Lines{"END-INITIATE"});

    Client two;
    ASSERT_TRUE(two.Connect());
    EXPECT_EQ(two.Say("INITIATE  ", 3),
              (Lines{"ACK-INITIATE 1 WBHL System", "ACK-INITIATE 2 WBHL Commands", "END-INITIATE"}));
    EXPECT_EQ(two.Say("EXECUTE 0 [GetCounter(4)]", 1), Lines{"ACK 0 0 "});  // not its conversation
    EXPECT_EQ(two.Say("REQUEST 1 1 Status", 1), Lines{"DATA 1 12288 Status Ready"});
    EXPECT_EQ(two.Say("TERMINATE 1", 1), Lines{"TERMINATE 1"});
    // Gone: no answer (the next answer is that to the line after it).
    EXPECT_EQ(two.Say("TERMINATE 1\nINITIATE Other System", 1), Lines{"END-INITIATE"});

    // The close: each client is told; client one answers, client two goes away.
    EXPECT_TRUE(PostponeCloseForDde());
    EXPECT_EQ(one.Read(1), Lines{"TERMINATE 0"});
    EXPECT_EQ(two.Read(1), Lines{"TERMINATE 2"});
    Client three;
    ASSERT_TRUE(three.Connect());
    EXPECT_EQ(three.Say("INITIATE WBHL Commands", 1), Lines{"END-INITIATE"});  // not while closing
    // An answer is not answered (the next answer is that to the line after it).
    EXPECT_EQ(one.Say("TERMINATE 0\nINITIATE Other System", 1), Lines{"END-INITIATE"});
    EXPECT_EQ(gDdeServerActive, 1);
    two.Close();
    PumpUntil([] { return gDdeServerActive == 0; });
    EXPECT_EQ(gDdeServerActive, 0);
    EXPECT_FALSE(PostponeCloseForDde());
    StopDdeService();
}

namespace {

// What another program is answered when it initiates on "Commands": a
// child process speaks the line form on a socket of its own while this
// program serves it.
Lines AnotherProgramInitiates() {
    const std::string path = DdeSocketPath("wbhl");
    int out[2];
    if (::pipe(out) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        // Only system calls here: the child of a threaded program.
        ::close(out[0]);
        char got[256];
        size_t n = 0;
        const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.c_str(), std::min(path.size(), sizeof address.sun_path - 1));
        const char line[] = "INITIATE WBHL Commands\n";
        if (s >= 0 && ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::write(s, line, sizeof line - 1) == ssize_t(sizeof line - 1)) {
            // Up to the END-INITIATE line, the last of the answer.
            constexpr char kEnd[] = "END-INITIATE\n";
            constexpr size_t kEndLength = sizeof kEnd - 1;
            while (n < sizeof got && ::read(s, got + n, 1) == 1) {
                ++n;
                if (n >= kEndLength && std::memcmp(got + n - kEndLength, kEnd, kEndLength) == 0) break;
            }
        }
        if (n > 0 && ::write(out[1], got, n) < 0) ::_exit(1);
        ::_exit(0);
    }
    ::close(out[1]);
    std::string got;
    PumpUntil([&] {
        pollfd p{out[0], POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0) return false;
        char buffer[256];
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0) return true;
        got.append(buffer, size_t(n));
        return got.find("END-INITIATE\n") != std::string::npos;
    });
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    Lines lines;
    for (size_t at = 0, end; (end = got.find('\n', at)) != std::string::npos; at = end + 1) lines.push_back(got.substr(at, end - at));
    return lines;
}

}  // namespace

// One program holds at most four conversations, however many connections it
// opens: initiates on every topic past them open nothing, and the pool stays
// open to other programs.
TEST(DdeSocket, OneProgramCannotTakeThePool) {
    ASSERT_EQ(InitEngine(nullptr), 0);
    ASSERT_TRUE(StartDdeService());
    constexpr int kConnections = 13;
    std::vector<std::unique_ptr<Client>> greedy;
    Lines got;
    for (int k = 0; k < kConnections; ++k) {
        greedy.push_back(std::make_unique<Client>());
        ASSERT_TRUE(greedy.back()->Connect());
        // Every answer, up to the third END-INITIATE (the last line of the third answer).
        const Lines answers = greedy.back()->SayUntil("INITIATE  \nINITIATE  \nINITIATE  ", [](const Lines& lines) {
            return std::count(lines.begin(), lines.end(), "END-INITIATE") == 3;
        });
        got.insert(got.end(), answers.begin(), answers.end());
    }
    EXPECT_EQ(std::count(got.begin(), got.end(), "END-INITIATE"), 3 * kConnections);
    EXPECT_EQ(std::count_if(got.begin(), got.end(), [](const std::string& l) { return l.rfind("ACK-INITIATE", 0) == 0; }),
              4);
    EXPECT_EQ(AnotherProgramInitiates(), (Lines{"ACK-INITIATE 4 WBHL Commands", "END-INITIATE"}));
    // When connections close, their conversations leave the program's share.
    for (auto& c : greedy) c->Close();
    PumpUntil([] { return std::none_of(std::begin(gDdeConversations), std::begin(gDdeConversations) + 4,
                                       [](const T_DDECONVERSATION& c) { return c.inUse != 0; }); });
    EXPECT_EQ(NewClientInitiates(), (Lines{"ACK-INITIATE 0 WBHL Commands", "END-INITIATE"}));
    StopDdeService();
}

namespace {

// The bytes the program's heap holds now, after Qt's deferred deletions.
size_t HeapInUse() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (__sanitizer_get_current_allocated_bytes) return __sanitizer_get_current_allocated_bytes();
    return mallinfo2().uordblks;
}

// The sockets this process holds open: the clients' ends and the program's.
int OpenSockets() {
    int n = 0;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::filesystem::path target = std::filesystem::read_symlink(fd.path(), error);
        n += !error && target.string().rfind("socket:", 0) == 0;
    }
    return n;
}

// One round of a program that opens many connections, asks for an answer
// again and again on each and closes them all.
void ManyConnectionsAskAndClose() {
    constexpr int kConnections = 13, kRequests = 200;
    const int socketsBefore = OpenSockets();
    std::vector<std::unique_ptr<Client>> clients;
    for (int k = 0; k < kConnections; ++k) {
        clients.push_back(std::make_unique<Client>());
        ASSERT_TRUE(clients.back()->Connect());
        // Past its share of conversations a program is answered END-INITIATE alone.
        clients.back()->SayThrough("INITIATE WBHL System", "END-INITIATE");
    }
    std::string batch;
    for (int r = 0; r < kRequests; ++r) batch += "REQUEST 0 1 Help\n";
    batch.pop_back();
    for (auto& c : clients) EXPECT_EQ(c->Say(batch, kRequests).size(), size_t(kRequests));
    for (auto& c : clients) c->Close();
    clients.clear();
    PumpUntil([] { return std::none_of(std::begin(gDdeConversations), std::end(gDdeConversations),
                                       [](const T_DDECONVERSATION& c) { return c.inUse != 0; }); });
    // Every connection's end taken by the program (connections past the
    // program's share held no conversation) and its socket deleted, then the
    // zero timer after the last.
    PumpUntil([socketsBefore] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return OpenSockets() <= socketsBefore;
    });
    QCoreApplication::processEvents();
}

}  // namespace

// Connections that close give back what they held: after a first round
// (which warms Qt's caches) further rounds leave the heap where it was.
TEST(DdeSocket, ClosedConnectionsGiveBackTheirMemory) {
    ASSERT_EQ(InitEngine(nullptr), 0);
    ASSERT_TRUE(StartDdeService());
    ManyConnectionsAskAndClose();
    const size_t after1 = HeapInUse();
    ManyConnectionsAskAndClose();
    ManyConnectionsAskAndClose();
    const size_t after3 = HeapInUse();
    EXPECT_LT(after3, after1 + 16 * 1024) << "heap grew from " << after1 << " to " << after3;
    StopDdeService();
}

// A client that sends and never reads: once the answers waiting for it pass
// the bound, the program drops its connection and its conversations end,
// instead of keeping every answer.
TEST(DdeSocket, AClientThatNeverReadsIsDropped) {
    ASSERT_EQ(InitEngine(nullptr), 0);
    ASSERT_TRUE(StartDdeService());
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = DdeSocketPath("WBHL");
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    std::string batch = "INITIATE WBHL System\n";
    for (int i = 0; i < 1000; ++i) batch += "REQUEST 0 1 Help\n";
    // Each batch asks for about 90 KB of answers; 200 batches are far past
    // any bound.
    bool dropped = false;
    for (int b = 0; b < 200 && !dropped; ++b) {
        size_t sent = 0;
        while (sent < batch.size() && !dropped) {
            ssize_t n = ::send(fd, batch.data() + sent, batch.size() - sent, MSG_NOSIGNAL);
            if (n > 0) sent += size_t(n);
            else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) dropped = true;
            QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
    }
    ::close(fd);
    EXPECT_TRUE(dropped);
    // Its conversation was freed: the next client gets number 0.
    EXPECT_EQ(NewClientInitiates(), (Lines{"ACK-INITIATE 0 WBHL Commands", "END-INITIATE"}));
    StopDdeService();
}

// An execute that arrives while another runs is refused busy: a client's
// SetViewpoint steps the view, the step runs the world's programs, and a
// program's execute on the same service (a second client) is refused.
TEST(DdeSocket, AnExecuteWhileAnotherRunsIsRefusedBusy) {
    ASSERT_EQ(InitEngine(nullptr), 0);
    Bytes vp(VP_FIRST_KEY + 2 * VP_KEY_SIZE, 0);  // the record holds at least 61 bytes
    StoreU16(vp.data(), VP_LENGTH, uint16_t(vp.size()));
    StoreU16(vp.data(), VP_OBJECT, 1);
    StoreU16(vp.data(), VP_SCALE, 256);
    Compiled program = LoadProgramWorld(
        "long f, c, b; f = f + 1; c = ddeopen(\"WBHL\", \"Commands\"); b = ddeexec(c, \"[SetCounter(9,9)]\");",
        {Attr(ATTR_VIEWPOINTS, worldtest::Cat({worldtest::I16s({1}), vp}))});
    ASSERT_TRUE(StartDdeService());
    gEngineRunning = 1;
    gStartupDone = 1;
    gViewSized = 1;
    Client one;
    ASSERT_TRUE(one.Connect());
    EXPECT_EQ(one.Say("INITIATE WBHL Commands", 2), (Lines{"ACK-INITIATE 0 WBHL Commands", "END-INITIATE"}));
    EXPECT_EQ(one.Say("EXECUTE 0 [SetViewpoint(1)]", 1), Lines{"ACK 0 32768 "});
    EXPECT_EQ(Variable(1, program.names, "f"), 1);
    EXPECT_EQ(Variable(1, program.names, "c"), 0);
    EXPECT_EQ(Variable(1, program.names, "b"), -7);
    EXPECT_EQ(LoadI32(gCounters, 36), 0);
    gEngineRunning = 0;
    StopDdeService();
}

// A client that never answers the server's terminate cannot keep the
// program from closing: after two seconds the close goes on.
TEST(DdeSocket, AClientThatNeverAnswersDoesNotHoldTheClose) {
    ASSERT_EQ(InitEngine(nullptr), 0);
    ASSERT_TRUE(StartDdeService());
    Client silent;
    ASSERT_TRUE(silent.Connect());
    EXPECT_EQ(silent.Say("INITIATE WBHL System", 2), (Lines{"ACK-INITIATE 0 WBHL System", "END-INITIATE"}));
    EXPECT_TRUE(PostponeCloseForDde());
    EXPECT_EQ(silent.Read(1), Lines{"TERMINATE 0"});
    EXPECT_EQ(gDdeServerActive, 1);
    PumpUntil([] { return gDdeServerActive == 0; });
    EXPECT_EQ(gDdeServerActive, 0);
    EXPECT_FALSE(PostponeCloseForDde());
    StopDdeService();
}

// A world's program is a client of this program's own service: the waits
// serve the service, so the conversation runs in one thread.
TEST(DdeSocket, AWorldProgramTalksToItsOwnProgram) {
    ASSERT_EQ(InitEngine(nullptr), 0);
    Compiled program = LoadProgramWorld(
        "char r[12], t[20]; long c, d, e, g, l, s, n, bad, gt, q, x;"
        "c = ddeopen(\"WBHL\", \"Commands\");"
        "e = ddeexec(c, \"[SetCounter(7,41)][ModCounter(7,1)][GetCounter(7)]\");"
        "g = ddeget(c, \"Result\", r, 12);"
        "l = ddelink(c, \"Result\", t, 20);"
        "s = ddesend(c, \"Result\", \"x\", 1);"
        "n = ddenew?(c, \"Result\");"
        "bad = ddeexec(c, \"[GetCounter(99)]\");"
        "d = ddeopen(\"wbhl\", \"system\");"
        "gt = ddeget(d, \"Topics\", t, 20);"
        "q = ddeget(d, \"Result\", r, 12);"
        "x = ddeclose(c);");
    ASSERT_TRUE(StartDdeService());
    EXPECT_EQ(RunFrames(1, 1), 0);
    const std::pair<const char*, int32_t> expected[] = {{"c", 0},   {"e", 0},  {"g", 0},  {"l", -7},
                                                        {"s", -7},  {"n", -1}, {"bad", -7}, {"d", 1},
                                                        {"gt", 0},  {"q", -1}, {"x", 0}};
    for (const auto& [name, value] : expected) EXPECT_EQ(Variable(1, program.names, name), value) << name;
    Bytes r = ArrayBytes(1, program.names, "r"), t = ArrayBytes(1, program.names, "t");
    EXPECT_EQ(std::string(r.begin(), r.end()), std::string("OK;OK;42\0\0\0\0", 12));
    EXPECT_EQ(std::string(t.begin(), t.end()), std::string("System\tCommands\0\0\0\0\0", 20));
    EXPECT_EQ(LoadI32(gCounters, 28), 42);
    // The service answers the close with its own terminate; the other stays.
    EXPECT_EQ(gKplDdeConversations[0].state, KPLDDE_CONNECTED);
    PumpUntilFree(0);
    EXPECT_EQ(gKplDdeConversations[0].state, KPLDDE_FREE);
    EXPECT_EQ(gKplDdeConversations[1].state, KPLDDE_CONNECTED);
    ResetKplDde();
    EXPECT_EQ(gKplDdeConversations[1].state, KPLDDE_FREE);
    StopDdeService();
}

namespace {

// Another program's service "PEER" (topic "Prices") on its own thread:
// advise links and pokes are taken, "Long" is answered with ten digits,
// "Missing" and executes are refused, "Slow" is never answered; on request
// it sends advise data for "GOLD".
class Peer {
public:
    Peer() {
        thread_ = std::thread([this] { Run(); });
        while (!listening_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~Peer() { Stop(); }
    void SendGold() { sendGold_ = true; }
    // Stops the thread: what it heard.
    Lines Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        return heard_;
    }

private:
    void Run() {
        QLocalServer server;
        server.listen(QString::fromStdString(DdeSocketPath("PEER")));
        listening_ = true;
        QLocalSocket* s = nullptr;
        while (!stop_) {
            if (!s) {
                if (server.waitForNewConnection(10)) s = server.nextPendingConnection();
                continue;
            }
            s->waitForReadyRead(5);
            while (s->canReadLine()) Answer(s, s->readLine().chopped(1).toStdString());
            if (sendGold_.exchange(false)) Write(s, "DATA 5 32768 GOLD 1234567890");
        }
    }
    void Answer(QLocalSocket* s, const std::string& line) {
        heard_.push_back(line);
        const std::pair<const char*, const char*> replies[] = {
            {"INITIATE peer PRICES", "ACK-INITIATE 5 PEER Prices\nEND-INITIATE"},
            {"ADVISE 5 32768 Gold", "ACK 5 32768 Gold"},
            {"ADVISE 5 32768 gold", "ACK 5 32768 gold"},
            {"REQUEST 5 1 Long", "DATA 5 32768 Long 0123456789"},
            {"REQUEST 5 1 Missing", "ACK 5 0 Missing"},
            {"EXECUTE 5 [x]", "ACK 5 0 "},
            {"POKE 5 Gold 12", "ACK 5 32768 Gold"},
            {"TERMINATE 5", "TERMINATE 5"},
        };
        for (const auto& [heard, reply] : replies)
            if (line == heard) Write(s, reply);
    }
    static void Write(QLocalSocket* s, const std::string& lines) {
        s->write(QByteArray::fromStdString(lines + "\n"));
        s->flush();
    }

    std::thread thread_;
    std::atomic<bool> listening_{false}, stop_{false}, sendGold_{false};
    Lines heard_;
};

}  // namespace

// A world's program talks to another program: the initiate's answer
// connects whatever the case of the names; requests, pokes, executes and
// advise links get the results worked out from the peer's answers; advise
// data fills both links on the item, each cut to leave its terminating zero;
// a request nobody answers ends after two seconds.
TEST(DdeSocket, AWorldProgramTalksToAnotherProgram) {
    ASSERT_EQ(InitEngine(nullptr), 0);
    ASSERT_TRUE(StartDdeService());
    Peer peer;
    Compiled program = LoadProgramWorld(
        "char a[8], b[4], g[4], m[8]; long f, c, l1, l2, n0, n1, n2, u, gl, gm, gs, e, s, x;"
        "if (f == 0) {"
        "  c = ddeopen(\"peer\", \"PRICES\"); l1 = ddelink(c, \"Gold\", a, 8); l2 = ddelink(c, \"gold\", b, 4);"
        "  n0 = ddenew?(c, \"Gold\"); gl = ddeget(c, \"Long\", g, 4); gm = ddeget(c, \"Missing\", m, 8);"
        "  e = ddeexec(c, \"[x]\"); s = ddesend(c, \"Gold\", \"12\", 2);"
        "}"
        "if (f == 1) {"
        "  n1 = ddenew?(c, \"Gold\"); n2 = ddenew?(c, \"Gold\"); u = ddeunlnk(c, \"gold\");"
        "  gs = ddeget(c, \"Slow\", m, 8); x = ddeclose(c);"
        "}"
        "f = f + 1;",
        {}, {}, {Obj{2, {}, {}, -1, {Attr(ATTR_PROGRAM, Compile("long w; w = w + 1;").code)}}});
    EXPECT_EQ(RunFrames(1, 1), 0);
    peer.SendGold();  // arrives after another object's program ran
    PumpUntil([] { return gKplDdeTransactions[0].newData != 0 && gKplDdeTransactions[1].newData != 0; });
    EXPECT_EQ(RunFrames(1, 1), 0);
    PumpUntilFree(0);
    const std::pair<const char*, int32_t> expected[] = {
        {"c", 0},  {"l1", 0}, {"l2", 0}, {"n0", 0}, {"gl", 0}, {"gm", -1}, {"e", -7},
        {"s", 0},  {"n1", 1}, {"n2", 0}, {"u", 0},  {"gs", -6}, {"x", 0}};
    for (const auto& [name, value] : expected) EXPECT_EQ(Variable(1, program.names, name), value) << name;
    const std::pair<const char*, std::string> arrays[] = {
        {"a", std::string("1234567\0", 8)}, {"b", std::string("123\0", 4)}, {"g", "0123"}};
    for (const auto& [name, bytes] : arrays) {
        Bytes got = ArrayBytes(1, program.names, name);
        EXPECT_EQ(std::string(got.begin(), got.end()), bytes) << name;
    }
    EXPECT_EQ(gKplDdeConversations[0].state, KPLDDE_FREE);
    // Data that asked for it was acknowledged; the close unadvised the link left.
    Lines heard = peer.Stop();
    for (const char* line : {"ACK 5 32768 Long", "ACK 5 32768 GOLD", "UNADVISE 5 gold", "UNADVISE 5 Gold"})
        EXPECT_NE(std::find(heard.begin(), heard.end(), line), heard.end()) << line;
    StopDdeService();
}

// A second copy started with a world hands it to the running copy on the
// "System" topic: the running copy queues it for its engine's Open. A shared
// world (more than one user) is not replaced from outside.
TEST(DdeSocket, ASecondCopyHandsItsWorldToTheRunningOne) {
    ASSERT_EQ(InitEngine(nullptr), 0);
    EXPECT_FALSE(HandWorldToRunningCopy("/worlds/CITY.ZQL"));  // nobody serves yet
    ASSERT_TRUE(StartDdeService());
    gEngineRunning = 1;
    gFileNameQueued = 0;
    EXPECT_TRUE(HandWorldToRunningCopy("/worlds/My City.ZQL"));
    EXPECT_EQ(gFileNameQueued, 1);
    EXPECT_STREQ(gQueuedFileName, "/worlds/My City.ZQL");
    gFileNameQueued = 0;
    gNumUsers = 2;
    EXPECT_TRUE(HandWorldToRunningCopy("/worlds/OTHER.ZQL"));
    EXPECT_EQ(gFileNameQueued, 0);
    gNumUsers = 1;
    gEngineRunning = 0;
    StopDdeService();
    RunExitRoutines();
}
