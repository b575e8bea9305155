// fw-picture-builder: draws the program's pictures into the home folder.
//
//   fw-picture-builder <output folder>
//
// Writes pictures/<name>.png (the tool-bar buttons and the start-up picture
// "splash.png", whose text needs the offscreen platform's fonts) and
// icons/hicolor/<size>x<size>/{apps,mimetypes}/ the program icon
// "fablewick.png" and the document icon "fablewick-world.png".
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QString>

#include <cstdio>

#include "content/pictures.h"

namespace {

const int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

bool Save(const QImage& image, const QString& path) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !image.save(path, "PNG")) {
        std::fprintf(stderr, "fw-picture-builder: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    QGuiApplication app(argc, argv);
    QString out = QString::fromLocal8Bit(argv[1]);
    bool ok = true;
    for (const T_PICTUREFILE& p : BarPictures())
        ok &= Save(p.image, out + QStringLiteral("/pictures/") + QString::fromStdString(p.name) + QStringLiteral(".png"));
    ok &= Save(SplashPicture(), out + QStringLiteral("/pictures/splash.png"));
    for (int size : kIconSizes) {
        QString dir = out + QStringLiteral("/icons/hicolor/%1x%1/").arg(size);
        ok &= Save(ProgramIcon(size), dir + QStringLiteral("apps/fablewick.png"));
        ok &= Save(DocumentIcon(size), dir + QStringLiteral("mimetypes/fablewick-world.png"));
    }
    return ok ? 0 : 1;
}
