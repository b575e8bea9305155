#include "shell/dde_transport.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include <malloc.h>

#include "engine/kpl/kpl_dde.h"
#include "platform/private_folder.h"
#include "shell/core/dde_client.h"
#include "shell/core/dde_server.h"
#include "shell/main_frame.h"

namespace {

constexpr int32_t kServiceNameMax = 64;
constexpr int32_t kWaitSliceMs = 10;

std::string gSocketFolder;
QLocalServer* gServer;
std::map<uint32_t, QPointer<QLocalSocket>> gConnections;
uint32_t gNextConnection = 1;
QPointer<QLocalSocket> gSlots[kKplDdeConversations];
int32_t gWaitingSlot = -1;
QTimer* gCloseTimer;
bool gCloseForced;

using Clock = std::chrono::steady_clock;

int32_t MsLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int32_t(left) : 0;
}

// The folder of the sockets, made when missing; it must belong to this user
// and be closed to everyone else. Empty when that cannot be had.
std::string SocketFolder() {
    std::string folder = gSocketFolder;
    if (folder.empty()) {
        QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (runtime.isEmpty()) runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        if (runtime.isEmpty()) return {};
        folder = QFile::encodeName(runtime).toStdString() + "/fablewick-dde";
    }
    return MakeFolderPrivate(folder) ? folder : std::string();
}

// ---- lines on a socket ---------------------------------------------------------------------------------
// The next message waiting on the socket: 1 with *m, 0 when no whole line
// waits, -1 when the peer broke the form (an over-long line; the connection
// is dropped). Lines that are no message are skipped.
int32_t TakeMessage(QLocalSocket* s, T_DDEMESSAGE* m) {
    while (s->canReadLine()) {
        QByteArray line = s->readLine(kDdeLineMax + 2);
        if (!line.endsWith('\n')) {
            s->abort();
            return -1;
        }
        line.chop(1);
        if (ParseDdeLine(line.toStdString(), m)) return 1;
    }
    if (s->bytesAvailable() > kDdeLineMax) {
        s->abort();
        return -1;
    }
    return 0;
}

bool WriteMessage(QLocalSocket* s, const T_DDEMESSAGE& m) {
    if (!s || s->state() != QLocalSocket::ConnectedState) return false;
    QByteArray line = QByteArray::fromStdString(FormatDdeLine(m));
    line += '\n';
    if (s->write(line) != line.size()) return false;
    s->flush();
    return true;
}

// ---- the server's connections ----------------------------------------------------------------------------
void ConnectionGone(uint32_t id) {
    auto it = gConnections.find(id);
    if (it == gConnections.end()) return;
    QPointer<QLocalSocket> s = it->second;
    gConnections.erase(it);
    DdeClientGone(id);
    if (s) s->deleteLater();
    // With its last connection gone the service hands the pages its
    // connections' buffers took back to the system, once the sockets are
    // deleted (the allocator would otherwise keep them for the process's life).
    if (gConnections.empty()) QTimer::singleShot(0, [] { ::malloc_trim(0); });
}

// Drops a connection the server cut off (its peer left its answers unread);
// the answers waiting for it go with it.
void DropConnection(uint32_t id) {
    auto it = gConnections.find(id);
    if (it == gConnections.end()) return;
    if (QPointer<QLocalSocket> s = it->second) {
        s->disconnect();
        s->abort();
    }
    ConnectionGone(id);
}

void DropCutOffConnections() {
    std::vector<uint32_t> ids;
    for (const auto& [id, s] : gConnections)
        if (DdeClientCutOff(id)) ids.push_back(id);
    for (uint32_t id : ids) DropConnection(id);
}

void ServeConnection(uint32_t id) {
    auto it = gConnections.find(id);
    if (it == gConnections.end() || !it->second) return;
    QPointer<QLocalSocket> s = it->second;
    T_DDEMESSAGE m;
    while (s && TakeMessage(s, &m) == 1) {
        RouteDdeMessage(id, m);
        if (DdeClientCutOff(id)) return DropConnection(id);
    }
}

// The process at the other end of a local socket, or -1 when the system
// does not say.
int64_t PeerProcess(QLocalSocket* s) {
    struct ucred peer {};
    socklen_t length = sizeof peer;
    const int fd = int(s->socketDescriptor());
    if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || length != sizeof peer) return -1;
    return peer.pid > 0 ? int64_t(peer.pid) : -1;
}

void AcceptPending() {
    while (gServer && gServer->hasPendingConnections()) {
        QLocalSocket* s = gServer->nextPendingConnection();
        uint32_t id = gNextConnection++;
        gConnections[id] = s;
        SetDdeClientProcess(id, PeerProcess(s));
        QObject::connect(s, &QLocalSocket::readyRead, s, [id] { ServeConnection(id); });
        QObject::connect(s, &QLocalSocket::disconnected, s, [id] { ConnectionGone(id); });
        ServeConnection(id);
    }
}

// Serves the server's connections without Qt's event loop (during a
// script's wait, which handles no other events).
void ServeServerOnce() {
    if (!gServer) return;
    gServer->waitForNewConnection(0);
    AcceptPending();
    std::vector<uint32_t> ids;
    for (const auto& [id, s] : gConnections) ids.push_back(id);
    for (uint32_t id : ids) {
        auto it = gConnections.find(id);
        if (it == gConnections.end() || !it->second) continue;
        QPointer<QLocalSocket> s = it->second;
        if (s->bytesAvailable() == 0) s->waitForReadyRead(0);
        if (s && s->state() != QLocalSocket::ConnectedState && s->bytesAvailable() == 0) {
            ConnectionGone(id);
            continue;
        }
        ServeConnection(id);
    }
}

// The bytes left waiting on the connection: what the system's socket buffer
// did not take because the peer does not read.
int64_t SendToConnection(uint32_t id, const T_DDEMESSAGE& m) {
    auto it = gConnections.find(id);
    if (it == gConnections.end() || !it->second) return 0;
    QPointer<QLocalSocket> s = it->second;  // the write may see the peer go and forget the entry
    WriteMessage(s, m);
    return s ? s->bytesToWrite() : 0;
}

// ---- the window the commands act on -----------------------------------------------------------------------
class FrameTarget : public DdeTarget {
public:
    void ShowWindow(int32_t command) override {
        if (!gMainFrame) return;
        switch (command) {
            case 0: gMainFrame->hide(); break;
            case 2: case 6: case 7: gMainFrame->showMinimized(); break;
            case 3: gMainFrame->showMaximized(); break;
            case 4: case 5: case 8: gMainFrame->show(); break;
            default: gMainFrame->showNormal(); break;
        }
    }
    void MoveWindow(int32_t x, int32_t y, int32_t width, int32_t height) override {
        if (!gMainFrame) return;
        QRect outer = gMainFrame->frameGeometry(), inner = gMainFrame->geometry();
        gMainFrame->move(x, y);
        gMainFrame->resize(std::max(1, width - (outer.width() - inner.width())),
                           std::max(1, height - (outer.height() - inner.height())));
    }
    void PostCommand(uint32_t id) override {
        if (gMainFrame) QTimer::singleShot(0, gMainFrame, [id] { gMainFrame->OnCommand(id); });
    }
    void PostClose() override {
        if (gMainFrame) QTimer::singleShot(0, gMainFrame, [] { gMainFrame->close(); });
    }
};
FrameTarget gFrameTarget;

// ---- the script client ---------------------------------------------------------------------------------------
void DropSlot(int32_t slot) {
    QPointer<QLocalSocket> s = gSlots[slot];
    gSlots[slot] = nullptr;
    if (!s) return;
    s->disconnect();
    s->abort();
    s->deleteLater();
}

void SlotReadable(int32_t slot, QLocalSocket* s) {
    if (gWaitingSlot == slot) return;  // the wait reads it
    T_DDEMESSAGE m;
    while (gSlots[slot] == s && TakeMessage(s, &m) == 1) RouteDdeClientMessage(slot, m);
}

void SlotGone(int32_t slot, QLocalSocket* s) {
    if (gWaitingSlot == slot || gSlots[slot] != s) return;
    SlotReadable(slot, s);
    if (gSlots[slot] != s) return;
    // The server went away without a terminate: as if it had sent one.
    if (!KplDdeServerTerminated(slot)) DropSlot(slot);
}

// The next message on the socket within `ms`: 1, 0 (none in time), -1 gone.
// The program's own server is served meanwhile.
int32_t WaitOnSocket(QLocalSocket* s, int32_t ms, T_DDEMESSAGE* m) {
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        int32_t got = TakeMessage(s, m);
        if (got != 0) return got;
        if (s->state() != QLocalSocket::ConnectedState && s->bytesAvailable() == 0) return -1;
        ServeServerOnce();
        got = TakeMessage(s, m);
        if (got != 0) return got;
        int32_t left = MsLeft(deadline);
        if (left <= 0) return 0;
        s->waitForReadyRead(std::min(left, kWaitSliceMs));
    }
}

class SocketClient : public DdeClientTransport {
public:
    int32_t Initiate(int32_t slot, const char* application, const char* topic) override {
        if (slot < 0 || slot >= kKplDdeConversations) return -2;
        DropSlot(slot);
        std::string path = DdeSocketPath(*application ? application : kDdeServiceName);
        if (path.empty()) return 0;
        auto* s = new QLocalSocket;
        s->connectToServer(QFile::decodeName(QByteArray::fromStdString(path)));
        if (!s->waitForConnected(kDdeWaitMs)) {
            delete s;
            return 0;  // nobody offers the service: the conversation stays unanswered
        }
        gSlots[slot] = s;
        QObject::connect(s, &QLocalSocket::readyRead, s, [slot, s] { SlotReadable(slot, s); });
        QObject::connect(s, &QLocalSocket::disconnected, s, [slot, s] { SlotGone(slot, s); });
        T_DDEMESSAGE initiate;
        initiate.kind = DDE_INITIATE;
        initiate.name = application;
        initiate.topic = topic;
        if (!WriteMessage(s, initiate)) return -2;
        Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kDdeWaitMs);
        int32_t outer = gWaitingSlot;
        gWaitingSlot = slot;
        T_DDEMESSAGE m;
        while (gSlots[slot] == s && WaitOnSocket(s, MsLeft(deadline), &m) == 1 && m.kind != DDE_END_INITIATE)
            if (m.kind == DDE_ACK_INITIATE) RouteDdeClientMessage(slot, m);
        gWaitingSlot = outer;
        return 0;
    }
    int32_t Post(int32_t slot, const T_DDEMESSAGE& m) override {
        return slot >= 0 && slot < kKplDdeConversations && WriteMessage(gSlots[slot], m) ? 1 : 0;
    }
    int32_t Wait(int32_t slot, int32_t ms, T_DDEMESSAGE* m) override {
        if (slot < 0 || slot >= kKplDdeConversations || !gSlots[slot]) return -1;
        QPointer<QLocalSocket> s = gSlots[slot];
        int32_t outer = gWaitingSlot;
        gWaitingSlot = slot;
        int32_t got = WaitOnSocket(s, ms, m);
        gWaitingSlot = outer;
        return got;
    }
    void Close(int32_t slot) override {
        if (slot >= 0 && slot < kKplDdeConversations) DropSlot(slot);
    }
};
SocketClient gSocketClient;

bool OpenWithDesktop(const std::string& url) {
    return QDesktopServices::openUrl(QUrl::fromEncoded(QByteArray::fromStdString(url), QUrl::StrictMode));
}

void InstallClientSide() {
    SetDdeClientTransport(&gSocketClient);
    SetDesktopOpener(OpenWithDesktop);
}

}  // namespace

void SetDdeSocketFolder(const std::string& folder) { gSocketFolder = folder; }

std::string DdeSocketPath(const std::string& service) {
    if (service.empty() || service.size() > size_t(kServiceNameMax)) return {};
    std::string name;
    for (unsigned char c : service) {
        if (!std::isalnum(c) && c != '_' && c != '-' && c != '.') return {};
        name += char(std::toupper(c));
    }
    if (name == "." || name == "..") return {};
    std::string folder = SocketFolder();
    return folder.empty() ? std::string() : folder + "/" + name;
}

bool StartDdeService() {
    InstallClientSide();
    StopDdeService();
    std::string path = DdeSocketPath(kDdeServiceName);
    if (path.empty()) return false;
    QString name = QFile::decodeName(QByteArray::fromStdString(path));
    {
        QLocalSocket probe;  // another copy already serves the name
        probe.connectToServer(name);
        if (probe.waitForConnected(kDdeWaitMs)) return false;
    }
    QLocalServer::removeServer(name);  // a socket left by a copy that ended badly
    gServer = new QLocalServer;
    gServer->setSocketOptions(QLocalServer::UserAccessOption);
    if (!gServer->listen(name)) {
        delete gServer;
        gServer = nullptr;
        return false;
    }
    QObject::connect(gServer, &QLocalServer::newConnection, gServer, [] { AcceptPending(); });
    SetDdeSink(SendToConnection);
    StartDdeServer(&gFrameTarget);
    gCloseForced = false;
    return true;
}

void StopDdeService() {
    if (gCloseTimer) gCloseTimer->stop();
    for (auto& [id, s] : gConnections)
        if (s) {
            s->disconnect();
            s->abort();
            s->deleteLater();
        }
    gConnections.clear();
    if (gServer) {
        gServer->close();
        delete gServer;
        gServer = nullptr;
    }
    gDdeServerActive = 0;
    gDdeServerTerminating = 0;
}

bool PostponeCloseForDde() {
    if (gCloseForced || !gServer || !gDdeServerActive) return false;
    int32_t some = TerminateDdeConversations();
    DropCutOffConnections();  // a client the terminates pushed past its bound
    if (!some || !gDdeServerActive) return false;
    // A client that never answers cannot keep the program open.
    if (!gCloseTimer) {
        gCloseTimer = new QTimer;
        gCloseTimer->setSingleShot(true);
        QObject::connect(gCloseTimer, &QTimer::timeout, [] {
            gCloseForced = true;
            gDdeServerTerminating = 0;
            gDdeServerActive = 0;
            if (gMainFrame) gMainFrame->close();
        });
    }
    gCloseTimer->start(kDdeWaitMs);
    return true;
}

bool HandWorldToRunningCopy(const std::string& path) {
    std::string socket = DdeSocketPath(kDdeServiceName);
    if (socket.empty()) return false;
    QLocalSocket s;
    s.connectToServer(QFile::decodeName(QByteArray::fromStdString(socket)));
    if (!s.waitForConnected(kDdeWaitMs)) return false;
    T_DDEMESSAGE m;
    m.kind = DDE_INITIATE;
    m.name = kDdeServiceName;
    m.topic = "System";
    if (!WriteMessage(&s, m)) return false;
    int32_t conv = -1;
    T_DDEMESSAGE answer;
    while (WaitOnSocket(&s, kDdeWaitMs, &answer) == 1 && answer.kind != DDE_END_INITIATE)
        if (answer.kind == DDE_ACK_INITIATE && conv < 0) conv = answer.conv;
    if (conv < 0) return false;
    T_DDEMESSAGE open;
    open.kind = DDE_EXECUTE;
    open.conv = conv;
    open.text = "[open(\"" + path + "\")]";
    bool taken = false;
    if (WriteMessage(&s, open)) {
        while (WaitOnSocket(&s, kDdeWaitMs, &answer) == 1)
            if (answer.kind == DDE_ACK) {
                taken = (answer.word & DDE_ACK_POSITIVE) != 0;
                break;
            }
    }
    T_DDEMESSAGE end;
    end.kind = DDE_TERMINATE;
    end.conv = conv;
    if (WriteMessage(&s, end)) s.waitForBytesWritten(kDdeWaitMs);
    return taken;
}
