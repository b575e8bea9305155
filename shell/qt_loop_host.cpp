#include "shell/qt_loop_host.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

#include "shell/application.h"
#include "shell/main_frame.h"

namespace {

bool gQuitRequested;

bool IsInput(QEvent::Type t) {
    switch (t) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
            return true;
        default:
            return false;
    }
}

class QtLoopHost : public QObject, public ShellLoopHost {
public:
    QtLoopHost() { qApp->installEventFilter(this); }

    bool DispatchPending() override {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        bool handled = loop_.processEvents(QEventLoop::AllEvents);
        if (!handled) dropInput_ = false;
        return handled;
    }
    bool QuitPending() override { return gQuitRequested; }
    bool FrameworkIdle(int32_t count) override {
        if (count > 0) return false;
        if (gMainFrame) gMainFrame->UpdateCommandUI();
        return true;
    }
    void GreyMenus(bool grey) override {
        if (gMainFrame) gMainFrame->GreyMenus(grey);
    }
    int32_t RunFrameworkLoop() override {
        if (!gQuitRequested && gMainFrame && gMainFrame->isVisible()) QApplication::exec();
        return ExitInstance();
    }
    int32_t ExitInstance() override { return gApp ? gApp->ExitInstance() : 0; }
    void DiscardPendingInput() override { dropInput_ = true; }
    void PostFrameClose() override {
        if (gMainFrame) QTimer::singleShot(0, gMainFrame, [] { gMainFrame->close(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Quit) gQuitRequested = true;
        // Input queued before a discard is dropped; a modal dialog opened since
        // (a question the step asks) takes the user's input.
        if (dropInput_ && IsInput(e->type()) && !QApplication::activeModalWidget()) return true;
        return QObject::eventFilter(watched, e);
    }

private:
    QEventLoop loop_;
    bool dropInput_ = false;
};

}  // namespace

void InstallQtLoopHost() {
    static QtLoopHost* host = new QtLoopHost;
    SetLoopHost(host);
}

void RequestShellQuit() { gQuitRequested = true; }
bool ShellQuitRequested() { return gQuitRequested; }
