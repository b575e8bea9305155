/*
 * Runs the startup picture window and loads bitmap files from the same picture folder. One global
 * window passes through create, text updates, hide and destroy; the free functions check the
 * pointer, so text and close calls without a window do nothing to it. Loading a world can hide the
 * window through WorldLoadedHook, but only DestroySplash frees it.
 */
#include "shell/splash_window.h"

#include <QGuiApplication>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QScreen>

#include <cstring>

#include "engine/shell_services.h"
#include "platform/engine_text.h"
#include "shell/application.h"
#include "shell/core/shell_strings.h"
#include "shell/core/startup_picture.h"

// Owned here: null until CreateSplashWindow and again after DestroySplash. It stays set while the
// window is merely hidden.
CStartupPictureDlg* gSplashDialog;

namespace {

constexpr int kBorder = 2;
// QRect built from two points includes both corners, so this is 237 by 21; the constructor takes 1
// off each, giving a 236 by 20 label.
const QRect kStatusRect(QPoint(16, 447), QPoint(252, 467));

}  // namespace

CStartupPictureDlg::CStartupPictureDlg() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("splash"));
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("splashStatus"));
    status_->setGeometry(kStatusRect.left(), kStatusRect.top(), kStatusRect.width() - 1, kStatusRect.height() - 1);
    status_->setAlignment(Qt::AlignCenter);
    status_->setTextFormat(Qt::PlainText);
    // Without this the label would not paint its black palette background, and the picture would
    // show behind the text.
    status_->setAutoFillBackground(true);
    QPalette pal = status_->palette();
    pal.setColor(QPalette::Window, Qt::black);
    pal.setColor(QPalette::WindowText, Qt::white);
    status_->setPalette(pal);
    picture_.load(QString::fromStdString(CWinKMXApp::PictureFolder() + "splash.png"));
    // The border is added on both sides: a 640 by 480 picture makes a 644 by 484 window.
    QSize size = picture_.isNull() ? QSize(kSplashEmptyWidth, kSplashEmptyHeight)
                                   : picture_.size() + QSize(2 * kBorder, 2 * kBorder);
    resize(size);
    if (!picture_.isNull()) {
        QRect desktop = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect();
        move((desktop.width() - size.width()) / 2, (desktop.height() - size.height()) / 2);
    }
}

void CStartupPictureDlg::SetText(const QString& text) {
    status_->setText(text);
    // repaint() draws at once instead of queuing a paint, so the text shows even if the event loop
    // is not running yet.
    if (isVisible()) repaint();
}

QString CStartupPictureDlg::Text() const { return status_->text(); }

void CStartupPictureDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int w = width(), h = height();
    // The raised border: white along the left and top, grey along the right and bottom.
    p.setPen(Qt::white);
    for (int i = 0; i < kBorder; ++i) {
        p.drawLine(i, i, w - 1 - i, i);
        p.drawLine(i, i, i, h - 1 - i);
    }
    // Grey is drawn after white, so it takes the top-right and bottom-left corner pixels that both
    // colours' lines cover.
    p.setPen(QColor(128, 128, 128));
    for (int i = 0; i < kBorder; ++i) {
        p.drawLine(w - 1 - i, i, w - 1 - i, h - 1 - i);
        p.drawLine(i, h - 1 - i, w - 1 - i, h - 1 - i);
    }
    if (!picture_.isNull()) p.drawImage(kBorder, kBorder, picture_);
}

void CreateSplashWindow() {
    // A window that exists but is hidden also ends the call here, so it is not shown again.
    if (gSplashDialog) return;
    gSplashDialog = new CStartupPictureDlg;
    gSplashDialog->show();
    gSplashDialog->raise();
    gSplashDialog->repaint();
}

void SetSplashText(const char* text) {
    if (gSplashDialog) gSplashDialog->SetText(FromEngineText(text ? text : ""));
}

void SetSplashTextId(int32_t id) { SetSplashText(ShellString(id)); }

int32_t CloseSplash() {
    if (gSplashDialog) gSplashDialog->hide();
    return 1;
}

void DestroySplash() {
    delete gSplashDialog;
    gSplashDialog = nullptr;
}

int32_t WorldLoadedHook(const char*, const void* stamp, int32_t permission) {
    // The stamp decides whether the picture closes; the path is unused, and the result is 0 either
    // way.
    if (StampClosesStartupPicture(stamp, permission) && gSplashDialog && gSplashDialog->isVisible()) CloseSplash();
    return 0;
}

int32_t NoteLoadedWorldStamp(const char* path, const void* stamp, int32_t permission) {
    return WorldLoadedHook(path, stamp, permission);
}

uint8_t* LoadBitmapResourceCopy(const char* name) {
    constexpr qint64 kBitmapFileHeader = 14;
    // The name must be a bare file name without extension: "a/b" or "a..b" gives null, as do the
    // failures below.
    if (!name || !*name || std::strpbrk(name, "/\\") || std::strstr(name, "..")) return nullptr;
    QFile file(QString::fromStdString(CWinKMXApp::PictureFolder()) + QString::fromLatin1(name) + QStringLiteral(".bmp"));
    // The size is checked before reading, so an oversized file is not loaded into memory.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kDibMaxBytes + kBitmapFileHeader) return nullptr;
    const QByteArray bytes = file.readAll();
    if (bytes.size() < kBitmapFileHeader || !bytes.startsWith("BM")) return nullptr;
    // Skips the 14-byte file header, so a 1014-byte file passes on 1000 bytes starting at the
    // bitmap's info header.
    return PackedBitmapCopy(reinterpret_cast<const uint8_t*>(bytes.constData()) + kBitmapFileHeader,
                            size_t(bytes.size() - kBitmapFileHeader));
}
