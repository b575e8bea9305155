// A preloaded library that ends a Qt program when its first paint of a named
// widget is about to run, and writes the process's CPU time (user + system,
// all threads) up to then in microseconds to the standard output:
//
//   LD_PRELOAD=libfirst_paint_stop.so FW_FIRST_PAINT_OBJECT=view PROGRAM ...
//
// The widget is the one whose object name is FW_FIRST_PAINT_OBJECT
// ("view" when unset). Nothing of the program changes: the library watches
// the application's events through an event filter installed when the
// application object is made.
#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

class FirstPaintStop : public QObject {
public:
    explicit FirstPaintStop(QString name) : name_(std::move(name)) {}

    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::Paint || watched->objectName() != name_) return false;
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        const long long us = (long long)(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000000LL + u.ru_utime.tv_usec +
                             u.ru_stime.tv_usec;
        std::printf("%lld\n", us);
        std::fflush(stdout);
        _exit(0);
    }

private:
    QString name_;
};

void InstallFirstPaintStop() {
    const char* name = std::getenv("FW_FIRST_PAINT_OBJECT");
    auto* stop = new FirstPaintStop(QString::fromLocal8Bit(name && *name ? name : "view"));
    QCoreApplication::instance()->installEventFilter(stop);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallFirstPaintStop)
