#include "shell/qt_loop_host.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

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
        // Input waiting when a flush was asked for is dropped by this pass;
        // what comes after it is the user's next input and is kept (a pump
        // that always finds work, as under an animated dialogue, must not
        // drop input for ever).
        bool handled = loop_.processEvents(QEventLoop::AllEvents);
        dropInput_ = false;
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
    void WaitForInput(int32_t ms) override {
        // Input still to be dropped is dropped by the next pass, never by a wait.
        if (dropInput_) return;
        // The wake timer is an event of its own: the wait ends by then at the latest.
        QTimer wake;
        wake.setSingleShot(true);
        wake.start(std::max(ms, 0));
        loop_.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    void PostFrameClose() override {
        if (gMainFrame) QTimer::singleShot(0, gMainFrame, [] { gMainFrame->close(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Quit) gQuitRequested = true;
        if (dropInput_ && IsInput(e->type()) && !ForModalShownSince(watched)) return true;
        return QObject::eventFilter(watched, e);
    }

private:
    // Input for the modal dialog on screen is the user's answer to it, never
    // input left over from before it opened (a dialog is flushed for just
    // before it shows, and runs its own loop, so the flag would outlive it).
    static bool ForModalShownSince(QObject* watched) {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return false;
        if (auto* w = qobject_cast<QWidget*>(watched)) return w->window() == modal;
        if (auto* win = qobject_cast<QWindow*>(watched)) return win == modal->windowHandle();
        return false;
    }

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
