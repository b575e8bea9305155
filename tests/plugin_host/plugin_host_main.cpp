// fw-plugin-host: a small program that hosts fablewick as a plug-in, for the
// X11 test of plug-in mode. It shows a window, listens on the link socket of
// that window, and starts the program with "/plugin:" and the window's number
// and a world. It answers the link: URLs to open are written to the log,
// streams of "http://example.test/NAME" are served from the --serve folder.
// Once the world's program left its words in the shared page and the world
// is drawn over the window it saves a picture of its window, grows the
// window and, once the world is drawn over the grown part, saves a picture
// of the screen ("-grown" added to the name); once a click reached a
// hyperlink and the window heard a prompt it closes its window and reports
// the program's end. The messages the program sends the window (its start,
// its status prompts) are written to the log as they come.
//
// With "--start-fails 1" the world is one the program cannot start on: the
// host answers the program's message with Return until the program ends.
//
//   fw-plugin-host --program PATH --world PATH --serve FOLDER --log PATH --shot PNG [--start-fails 1]
//
// Log lines: "hello", "url URL TARGET", "open URL", "share W0 W1 W2",
// "shot PATH", "grown PATH", "closed", "exit CODE" (the program ended), or past the
// test's own limit "still running" (after the close) or "timeout"; from the
// window's messages "started child" (the window named is a child of the
// host's), "started stranger N" (a window that is not), "start failed",
// "prompt TEXT" ("prompt" alone for no prompt) and "message N A B" for any
// other.
// Exit status 0 when the program ended after the window closed (or, when its
// start fails, after it said so).

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <map>
#include <memory>

#include "devices/link_protocol.h"
#include "engine/core/bytes.h"
#include "platform/private_folder.h"

namespace {

constexpr int kDeadlineMs = 60000;  // the test's own limit on the clock
constexpr int kWidth = 640, kHeight = 480;
constexpr int kGrownWidth = 800, kGrownHeight = 560;
constexpr QRgb kHostColour = 0x203040;
constexpr int kBeyond = 100;  // a place of the empty screen, this far beyond the grown window
constexpr const char* kServedPrefix = "http://example.test/";

struct Options {
    QString program, world, serve, log, shot;
    bool startFails = false;
};

QFile gLog;
void Log(const QString& line) {
    gLog.write((line + "\n").toUtf8());
    gLog.flush();
    std::fprintf(stderr, "plugin-host: %s\n", qPrintable(line));
}

// One connection of the plug-in: bytes in, questions answered.
class Link : public QObject {
public:
    Link(QLocalSocket* s, const QString& folder) : socket_(s), folder_(folder) {
        connect(s, &QLocalSocket::readyRead, this, [this] { Serve(); });
    }
    bool urlSeen = false;

private:
    void Answer(uint16_t kind, const std::vector<uint8_t>& body = {}) {
        std::vector<uint8_t> m = LinkMessage(kind, body);
        socket_->write(reinterpret_cast<const char*>(m.data()), qint64(m.size()));
    }
    void Serve() {
        QByteArray more = socket_->readAll();
        in_.insert(in_.end(), more.begin(), more.end());
        while (in_.size() >= kLinkHeaderSize) {
            uint32_t length = 0;
            T_LINKMESSAGE m;
            if (!LinkHeaderBodyLength(in_.data(), &length, &m.kind)) {
                Log("bad message");
                socket_->abort();
                return;
            }
            if (in_.size() < kLinkHeaderSize + length) return;
            m.body.assign(in_.begin() + kLinkHeaderSize, in_.begin() + long(kLinkHeaderSize + length));
            in_.erase(in_.begin(), in_.begin() + long(kLinkHeaderSize + length));
            T_LINKQUESTION q;
            if (!LinkDecodeQuestion(m, &q)) {
                Answer(LINKMSG_FAIL);
                continue;
            }
            Take(q);
        }
    }
    void Take(const T_LINKQUESTION& q) {
        switch (q.kind) {
        case LINKMSG_HELLO:
            Log("hello");
            return Answer(q.number == kLinkVersion ? LINKMSG_OK : LINKMSG_FAIL);
        case LINKMSG_OPEN_URL:
            Log(QStringLiteral("url %1 %2").arg(QString::fromStdString(q.text1), QString::fromStdString(q.text2)));
            urlSeen = true;
            return Answer(LINKMSG_OK);
        case LINKMSG_OPEN_STREAM: {
            Log("open " + QString::fromStdString(q.text1));
            QString url = QString::fromStdString(q.text1);
            QString name = url.mid(int(std::strlen(kServedPrefix)));
            static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9._-]*$"));
            auto f = std::make_unique<QFile>(folder_ + "/" + name);
            if (!url.startsWith(kServedPrefix) || !plain.match(name).hasMatch() || !f->open(QIODevice::ReadOnly))
                return Answer(LINKMSG_FAIL);
            files_[++lastStream_] = std::move(f);
            return Answer(LINKMSG_STREAM, LinkNumbersBody(lastStream_));
        }
        case LINKMSG_READ: {
            auto it = files_.find(q.stream);
            if (it == files_.end()) return Answer(LINKMSG_FAIL);
            QByteArray b = it->second->read(q.number);
            return Answer(LINKMSG_DATA, std::vector<uint8_t>(b.begin(), b.end()));
        }
        case LINKMSG_CLOSE:
            return Answer(files_.erase(q.stream) ? LINKMSG_OK : LINKMSG_FAIL);
        default:
            return Answer(LINKMSG_FAIL);  // nothing is written to this host
        }
    }

    QLocalSocket* socket_;
    QString folder_;
    std::vector<uint8_t> in_;
    std::map<uint32_t, std::unique_ptr<QFile>> files_;
    uint32_t lastStream_ = 0;
};

Options ParseOptions(const QStringList& args) {
    Options o;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const QString& k = args[i];
        const QString& v = args[i + 1];
        if (k == "--program") o.program = v;
        else if (k == "--world") o.world = v;
        else if (k == "--serve") o.serve = v;
        else if (k == "--log") o.log = v;
        else if (k == "--shot") o.shot = v;
        else if (k == "--start-fails") o.startFails = v == "1";
    }
    return o;
}

// The messages the plug-in sends the host's window (devices/link_protocol.h),
// written to the log.
class WindowMessages : public QAbstractNativeEventFilter {
public:
    WindowMessages(xcb_connection_t* c, xcb_window_t window) : c_(c), window_(window) {
        const std::string name = kHostMessageType;
        xcb_intern_atom_reply_t* r =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.data()), nullptr);
        if (r) type_ = r->atom;
        std::free(r);
    }
    bool started = false, failed = false;
    QStringList prompts;

    bool nativeEventFilter(const QByteArray& kind, void* message, qintptr*) override {
        constexpr uint8_t kSentByClient = 0x80;  // the flag of an event a client sent
        if (kind != "xcb_generic_event_t") return false;
        const auto* e = static_cast<const xcb_generic_event_t*>(message);
        if ((e->response_type & ~kSentByClient) != XCB_CLIENT_MESSAGE) return false;
        const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(e);
        if (m->window != window_ || type_ == XCB_ATOM_NONE || m->type != type_ || m->format != 32) return false;
        const uint32_t number = m->data.data32[HOSTMSGDATA_NUMBER], first = m->data.data32[HOSTMSGDATA_FIRST],
                       second = m->data.data32[HOSTMSGDATA_SECOND];
        if (number == HOSTMSG_STARTED && first == 0 && second == kHostStartFailed) {
            failed = true;
            Log("start failed");
        } else if (number == HOSTMSG_STARTED && first != 0 && second == 0) {
            started = true;
            Log(ParentOf(first) == window_ ? QStringLiteral("started child")
                                           : QStringLiteral("started stranger %1").arg(first));
        } else if (number == HOSTMSG_PROMPT && second == 0) {
            const QString text = NameOf(first);
            prompts << text;
            Log(text.isEmpty() ? QStringLiteral("prompt") : "prompt " + text);
        } else {
            Log(QStringLiteral("message %1 %2 %3").arg(number).arg(first).arg(second));
        }
        return true;
    }

private:
    xcb_window_t ParentOf(xcb_window_t w) const {
        xcb_query_tree_reply_t* r = xcb_query_tree_reply(c_, xcb_query_tree(c_, w), nullptr);
        const xcb_window_t parent = r ? r->parent : XCB_NONE;
        std::free(r);
        return parent;
    }
    QString NameOf(xcb_atom_t atom) const {
        if (atom == XCB_ATOM_NONE) return {};
        xcb_get_atom_name_reply_t* r = xcb_get_atom_name_reply(c_, xcb_get_atom_name(c_, atom), nullptr);
        if (!r) return QStringLiteral("(no such atom)");
        const QString name = QString::fromLatin1(xcb_get_atom_name_name(r), xcb_get_atom_name_name_length(r));
        std::free(r);
        return name;
    }
    xcb_connection_t* c_;
    xcb_window_t window_;
    xcb_atom_t type_ = XCB_ATOM_NONE;
};

// The words 0 to 2 of the page the host shares with its plug-in.
bool SharedWords(WId window, int32_t* w) {
    QFile page(QString::fromStdString(PrivateRuntimeFolder("fablewick-share")) + "/VODeviz:" +
               QString::number(qulonglong(window), 16));
    if (!page.open(QIODevice::ReadOnly)) return false;
    QByteArray b = page.read(12);
    if (b.size() < 12) return false;
    for (int i = 0; i < 3; ++i) w[i] = LoadI32(b.constData(), size_t(4 * i));
    return true;
}

// The world is drawn over `area` of the screen: under a twentieth of its
// pixels (every fourth in each direction) show the host's own colour or the
// empty screen's (as beyond the grown window), as before the plug-in paints.
bool WorldDrawnOver(QScreen* screen, QRect area) {
    const QImage picture = screen->grabWindow(0).toImage();
    const QPoint beyond(kGrownWidth + kBeyond, kGrownHeight + kBeyond);
    if (!picture.rect().contains(beyond) || !picture.rect().contains(area)) return false;
    const QRgb empty = picture.pixel(beyond) & 0xFFFFFF;
    int bare = 0, total = 0;
    for (int y = area.top(); y <= area.bottom(); y += 4)
        for (int x = area.left(); x <= area.right(); x += 4, ++total) {
            const QRgb c = picture.pixel(x, y) & 0xFFFFFF;
            if (c == kHostColour || c == empty) ++bare;
        }
    return total > 0 && bare < total / 20;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The window's close is a step of the run, not its end.
    app.setQuitOnLastWindowClosed(false);
    Options o = ParseOptions(app.arguments());
    gLog.setFileName(o.log);
    if (o.program.isEmpty() || o.world.isEmpty() || !gLog.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "usage: fw-plugin-host --program P --world W --serve DIR --log LOG --shot PNG\n");
        return 64;
    }
    auto* window = new QWidget;
    window->setWindowTitle(QStringLiteral("Plug-in host"));
    window->setGeometry(0, 0, kWidth, kHeight);
    window->setStyleSheet(QStringLiteral("background: #%1").arg(kHostColour, 6, 16, QLatin1Char('0')));
    window->show();
    const WId wid = window->winId();
    auto* x11 = app.nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) return Log("no X11 display"), 67;
    WindowMessages messages(x11->connection(), xcb_window_t(wid));
    app.installNativeEventFilter(&messages);

    // The link socket of this window.
    std::string folder;
    if (!LinkSocketFolder(&folder)) return Log("no socket folder"), 65;
    QString socketPath = QString::fromStdString(folder + "/" + LinkSocketName(uintptr_t(wid)));
    QFile::remove(socketPath);
    QLocalServer server;
    server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server.listen(socketPath)) return Log("cannot listen on " + socketPath), 66;
    std::vector<std::unique_ptr<Link>> links;
    QObject::connect(&server, &QLocalServer::newConnection, [&] {
        while (QLocalSocket* s = server.nextPendingConnection()) links.push_back(std::make_unique<Link>(s, o.serve));
    });

    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(o.program, {QStringLiteral("/plugin:%1").arg(qulonglong(wid)), o.world});

    // The steps, each once what it needs is there: the words in the page and
    // the world drawn over the window, its picture; the window grown and the
    // world drawn over the new part, the picture of the screen; clicks over
    // the view until a hyperlink arrives; the window closed, then the
    // program's end.
    QElapsedTimer clock;
    clock.start();
    bool wordsSeen = false, shot = false, grownShot = false, closed = false;
    int clicks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (o.startFails) {
            if (program.state() == QProcess::NotRunning) {
                tick.stop();
                Log(QStringLiteral("exit %1").arg(program.exitCode()));
                app.exit(messages.failed ? 0 : 4);
            } else if (clock.elapsed() > kDeadlineMs) {
                tick.stop();
                Log("timeout");
                program.kill();
                program.waitForFinished(-1);
                app.exit(2);
            } else {
                // The program's message of what went wrong, answered with Return.
                QProcess::execute(QStringLiteral("xdotool"),
                                  {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                   QString::number(program.processId()), QStringLiteral("windowfocus"),
                                   QStringLiteral("key"), QStringLiteral("Return")});
            }
            return;
        }
        bool urlSeen = false;
        for (auto& l : links) urlSeen |= l->urlSeen;
        if (!wordsSeen) {
            int32_t w[3] = {};
            if (SharedWords(wid, w) && w[0] != 0) {
                wordsSeen = true;
                Log(QStringLiteral("share %1 %2 %3").arg(w[0]).arg(w[1]).arg(w[2]));
            }
        } else if (!shot) {
            if (WorldDrawnOver(window->screen(), QRect(0, 0, kWidth, kHeight))) {
                shot = true;
                window->screen()->grabWindow(0, 0, 0, kWidth, kHeight).save(o.shot);
                Log("shot " + o.shot);
                // The plug-in follows the host's size.
                window->resize(kGrownWidth, kGrownHeight);
            }
        } else if (!grownShot) {
            if (WorldDrawnOver(window->screen(), QRect(kWidth, 0, kGrownWidth - kWidth, kGrownHeight)) &&
                WorldDrawnOver(window->screen(), QRect(0, kHeight, kGrownWidth, kGrownHeight - kHeight))) {
                grownShot = true;
                QString grown = o.shot;
                grown.replace(QStringLiteral(".png"), QStringLiteral("-grown.png"));
                window->screen()->grabWindow(0).save(grown);
                Log("grown " + grown);
            }
        } else if (!urlSeen) {
            // A click over the view, a different place each time.
            int x = 80 + (clicks * 97) % 480, y = 60 + (clicks * 53) % 360;
            ++clicks;
            QProcess::execute(QStringLiteral("xdotool"),
                              {QStringLiteral("mousemove"), QString::number(x), QString::number(y),
                               QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("sleep"),
                               QStringLiteral("0.1"), QStringLiteral("mouseup"), QStringLiteral("1")});
        }
        // The pointer went over the anchored objects on its way: the
        // window heard a prompt by then, or hears it soon.
        const bool promptSeen = std::any_of(messages.prompts.begin(), messages.prompts.end(),
                                            [](const QString& p) { return !p.isEmpty(); });
        if (grownShot && urlSeen && promptSeen && !closed) {
            closed = true;
            delete window;  // the host's window goes, and the plug-in's with it
            window = nullptr;
            Log("closed");
        }
        if (closed && program.state() == QProcess::NotRunning) {
            tick.stop();
            Log(QStringLiteral("exit %1").arg(program.exitCode()));
            app.exit(0);
            return;
        }
        // Past the test's own limit the test is ended anyway: the host stops
        // the program, so that nothing outlives it.
        if (clock.elapsed() > kDeadlineMs) {
            tick.stop();
            Log(closed ? "still running" : "timeout");
            program.kill();
            program.waitForFinished(-1);
            app.exit(closed ? 3 : 2);
        }
    });
    tick.start(300);
    return app.exec();
}
