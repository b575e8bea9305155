// The least a Qt widget program does to its first painted view: one window
// whose widget (named "view", as the program's view) fills itself black.
// The yardstick for the program's start-up (see first_paint.sh).
#include <QApplication>
#include <QPainter>
#include <QWidget>

namespace {

class View : public QWidget {
public:
    View() {
        setObjectName(QStringLiteral("view"));
        resize(640, 480);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    View view;
    view.show();
    return app.exec();
}
