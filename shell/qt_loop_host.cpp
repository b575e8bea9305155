#include "shell/qt_loop_host.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <vector>

#include "shell/application.h"
#include "shell/main_frame.h"

namespace {

bool gQuitRequested;

// The input a flush drops. A release is never dropped: it ends what its
// press began (in the engine's pointer record or keyboard state), and
// without it the button or key would stay held until the next press.
bool IsDroppedInput(QEvent::Type t) {
    switch (t) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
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
        flushedWindows_.clear();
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
    void DiscardPendingInput() override {
        // The windows on screen now are those the flushed input was meant for.
        flushedWindows_.clear();
        for (QWindow* w : QGuiApplication::topLevelWindows())
            if (w->isVisible()) flushedWindows_.emplace_back(w);
        dropInput_ = true;
    }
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
        if (dropInput_ && IsDroppedInput(e->type()) && !ForWindowShownSince(watched)) return true;
        return QObject::eventFilter(watched, e);
    }

private:
    // The top-level window an event for `watched` goes to (null for none).
    static QWindow* WindowOf(QObject* watched) {
        if (auto* win = qobject_cast<QWindow*>(watched)) {
            while (win->parent()) win = win->parent();
            return win;
        }
        if (auto* w = qobject_cast<QWidget*>(watched)) return w->window()->windowHandle();
        return nullptr;
    }

    // Input for a window that opened after the flush was asked for - a modal
    // dialog, a popup, a name completer, a menu or a drop-down list - is the
    // user's answer to it, never input left over from before it opened (a
    // dialog is flushed for just before it shows and runs its own loop, so
    // the flag outlives its opening). Input for the modal dialog on screen is
    // its own as well. Only windows already on screen lose their input.
    bool ForWindowShownSince(QObject* watched) const {
        QWindow* target = WindowOf(watched);
        if (!target) return false;
        if (QWidget* modal = QApplication::activeModalWidget(); modal && target == modal->windowHandle()) return true;
        for (const QPointer<QWindow>& w : flushedWindows_)
            if (w == target) return false;
        return true;
    }

    QEventLoop loop_;
    bool dropInput_ = false;
    std::vector<QPointer<QWindow>> flushedWindows_;  // on screen when input was last flushed
};

}  // namespace

void InstallQtLoopHost() {
    static QtLoopHost* host = new QtLoopHost;
    SetLoopHost(host);
}

void RequestShellQuit() { gQuitRequested = true; }
bool ShellQuitRequested() { return gQuitRequested; }
void ClearShellQuitRequest() { gQuitRequested = false; }
