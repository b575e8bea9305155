// The splash window: a borderless window, centred on the screen, showing the
// start-up picture (pictures/splash.png of the home folder) inside a 2-pixel
// raised border, with one status line (white on black) over the picture's
// foot. The frame creates it as its window is created (never in plug-in
// mode); the start-up sets its status lines and CloseSplash hides it at the
// end. It stays, hidden, until the frame goes: a later status line (the name
// of a world being opened) changes only the hidden window.
#pragma once

#include <QImage>
#include <QWidget>

#include <cstdint>

class QLabel;

class CStartupPictureDlg : public QWidget {
public:
    CStartupPictureDlg();
    void SetText(const QString& text);
    QString Text() const;
    bool HasPicture() const { return !picture_.isNull(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QImage picture_;
    QLabel* status_ = nullptr;
};

// The size of the window without a picture (the template's 217 x 165 dialog units).
constexpr int kSplashEmptyWidth = 326;
constexpr int kSplashEmptyHeight = 268;

extern CStartupPictureDlg* gSplashDialog;

// Creates and shows the splash window (kept in gSplashDialog).
void CreateSplashWindow();
// The status line of a string number (SetSplashText is the shell service).
void SetSplashTextId(int32_t id);
// Hides the splash when it exists; always 1.
int32_t CloseSplash();
// Destroys it; gSplashDialog is null afterwards.
void DestroySplash();

// The storage code's note that a world's stamp was read: closes the
// start-up picture when the stamp asks for it (shell/core/startup_picture.h).
// Always 0.
int32_t WorldLoadedHook(const char* path, const void* stamp, int32_t permission);
// A copy of the program's bitmap picture `name` (pictures/<name>.bmp of the
// home folder) as a packed bitmap block (shell/core/startup_picture.h); null
// when there is none, it is damaged or no block can be had. Names with a
// folder separator or ".." are refused.
uint8_t* LoadBitmapResourceCopy(const char* name);
