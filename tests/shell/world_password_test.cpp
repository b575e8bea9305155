// The program's own password dialog when a protected world is opened, and
// the run-time viewer's timings window, as Qt windows offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/world_db.h"
#include "engine/core/world_reset.h"
#include "engine/dialogue/resources.h"
#include "engine/run/beholder.h"
#include "engine/shell_services.h"
#include "engine/start/engine_start.h"
#include "engine/storage/chunk_file.h"
#include "engine/storage/world_open.h"
#include "engine/storage/world_stamp.h"
#include "engine/storage/world_writer.h"
#include "engine/storage/zql_stream.h"
#include "shell/application.h"
#include "shell/core/dialogue_bridge.h"
#include "shell/core/polled_launchers.h"
#include "shell/core/small_dialogs.h"
#include "shell/main_frame.h"
#include "tests/support/shell_test_support.h"
#include "tests/support/test_support.h"

namespace {

constexpr int32_t kWorldKind = 2;  // the world's entry of gChunkAccessFlags
constexpr int32_t kLocked = STAMP_PERM_NO_SAVE | STAMP_PERM_NO_EDIT | STAMP_PERM_NO_PASSWORD_CHANGE;

// The default world, saved as a container at `path` and protected by
// `password` (saving, editing and password changes refused without it).
void MakeProtectedWorld(const TempDir& dir, const std::string& path, const std::string& password) {
    ASSERT_EQ(InitEngine(nullptr), 0);
    ResetWorldForRun(gWorldBlock + kChunkHeaderSize, gShapeBlock + kChunkHeaderSize);
    gDirtyFlags |= CHUNKBIT_WORLD;
    const std::string stream = dir.file("saved.ZQL");
    ASSERT_EQ(SaveWorldFile(stream.c_str()), 0);
    ASSERT_EQ(ZqlDecompressFile(stream.c_str(), path.c_str()), 0);
    std::vector<uint8_t> stamp(kWorldStampSize, 0);
    std::strcpy(reinterpret_cast<char*>(&stamp[STAMP_NAME1]), "Ada");
    std::memcpy(&stamp[STAMP_PASSWORD], password.data(), password.size());
    StoreI32(stamp.data(), STAMP_PERMISSION, STAMP_PERM_PASSWORD | kLocked);
    ASSERT_EQ(WriteWorldStamp(path.c_str(), stamp.data(), 0), 0);
    RunExitRoutines();
}

// Takes `path` in the next file dialog, looking every 10 ms while it lives.
// The timer is its own: nothing it started can run once it is gone (a
// timer left behind would answer a later test's dialog through a pointer
// into this one's finished stack).
struct FileChoice {
    QTimer timer;
    explicit FileChoice(const std::string& path) {
        QObject::connect(&timer, &QTimer::timeout, [this, path] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            timer.stop();
            TypeFileChoice(dialog, QString::fromStdString(path));
            QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
        });
        timer.start(10);
    }
};

// Answers the program's Enter Password dialogs with `answers` in turn (the
// last one again once they run out), counting them, every 10 ms while it
// lives; the edit must hide the text.
struct PasswordAnswers {
    std::vector<std::string> answers;
    int asked = 0;
    bool hidden = true;
    QTimer timer;
    explicit PasswordAnswers(std::vector<std::string> texts) : answers(std::move(texts)) {
        QObject::connect(&timer, &QTimer::timeout, [this] { Answer(); });
    }
    void Answer() {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog || dialog->objectName() != "dlg567") return;
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("ctl2827"));
        auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("ctl1"));
        if (!edit || !ok) return;
        hidden = hidden && edit->echoMode() == QLineEdit::Password && edit->maxLength() == 19;
        const std::string& text = answers[std::min<size_t>(size_t(asked), answers.size() - 1)];
        edit->setText(QString::fromStdString(text));
        ++asked;
        ok->click();
    }
};

// Opens `path` through File Open in the browser-style mode, the password
// dialogs answered by `answers`; they are answered no more afterwards.
void OpenThroughTheMenu(const std::string& path, PasswordAnswers* answers) {
    FileChoice choice(path);
    answers->timer.start(10);
    gMainFrame->OnCommand(57601);
    Passes(3);
    answers->timer.stop();
    QApplication::processEvents();
}

}  // namespace

// A protected world asks for its password through the program's dialog: the
// right one opens it unlocked; three wrong ones leave it locked (no saving,
// no editing) and the file as it was.
TEST(WorldPassword, AskedAtOpenThroughTheDialog) {
    TempDir dir;
    const std::string path = dir.file("GUARDED.KMX");
    MakeProtectedWorld(dir, path, "rosebud");
    const std::vector<uint8_t> before = ReadBytes(path);
    const std::string clear = "rosebud";
    EXPECT_EQ(std::search(before.begin(), before.end(), clear.begin(), clear.end()), before.end());

    CWinKMXApp app;
    ASSERT_TRUE(app.InitInstance(""));
    QApplication::processEvents();
    Passes(2);
    gMainFrame->OnCommand(33323);  // browser-style viewing
    Passes(2);

    PasswordAnswers wrong({"tulip", "daisy", "ROSEBUD"});
    OpenThroughTheMenu(path, &wrong);
    EXPECT_EQ(wrong.asked, 3);
    EXPECT_TRUE(wrong.hidden);
    EXPECT_EQ(gChunkAccessFlags[kWorldKind] & kLocked, kLocked);
    EXPECT_EQ(ReadBytes(path), before);

    PasswordAnswers right({"rosebud"});
    OpenThroughTheMenu(path, &right);
    EXPECT_GE(right.asked, 1);
    EXPECT_EQ(gChunkAccessFlags[kWorldKind] & kLocked, 0);
    EXPECT_EQ(ReadBytes(path), before);
    RunExitRoutines();
}

namespace {

// Answers the Qt program's windows while a command runs, every 10 ms until
// it is destroyed: the file dialog is accepted as it stands (the name it
// offers noted), Set Password gets `password` twice, Enter Password gets
// it once, and any message box is noted and closed.
struct WindowAnswers {
    std::string password;
    QString choose;  // a file the dialog is given before it is accepted (else the offered name)
    QString offeredName;
    QStringList messages;
    int setAsked = 0, enterAsked = 0;
    QPointer<QFileDialog> answered;
    qsizetype messagesWhenAnswered = 0;
    QTimer timer;
    explicit WindowAnswers(std::string text) : password(std::move(text)) {
        QObject::connect(&timer, &QTimer::timeout, [this] { Answer(); });
        timer.start(10);
    }
    void Answer() {
        QWidget* w = QApplication::activeModalWidget();
        if (!w) return;
        const QString text = QString::fromStdString(password);
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            messages << box->text();
            box->done(QMessageBox::Ok);
        } else if (auto* files = qobject_cast<QFileDialog*>(w)) {
            // On a busy machine the next tick can come before the queued
            // accept has run: the dialog is answered once, unless it has
            // put up a message since.
            if (files == answered && messages.size() == messagesWhenAnswered) return;
            answered = files;
            messagesWhenAnswered = messages.size();
            auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (name) offeredName = name->text();
            if (!choose.isEmpty()) {
                // The dialog selects a file only once its folder has been
                // read, which a busy machine may not have done yet: the
                // whole path is typed as well.
                TypeFileChoice(files, choose);
                if (name) name->setText(choose);
            }
            // A dialog that refused its name once is left with Cancel. The
            // accept runs after this tick: a message it puts up runs a loop
            // of its own, which this timer must be free to answer.
            if (messages.isEmpty()) QMetaObject::invokeMethod(files, "accept", Qt::QueuedConnection);
            else files->reject();
        } else if (w->objectName() == "dlg568") {
            ++setAsked;
            w->findChild<QLineEdit*>(QStringLiteral("ctl2829"))->setText(text);
            w->findChild<QLineEdit*>(QStringLiteral("ctl2828"))->setText(text);
            w->findChild<QPushButton*>(QStringLiteral("ctl1"))->click();
        } else if (w->objectName() == "dlg567") {
            ++enterAsked;
            w->findChild<QLineEdit*>(QStringLiteral("ctl2827"))->setText(text);
            w->findChild<QPushButton*>(QStringLiteral("ctl1"))->click();
        }
    }
};

}  // namespace

// File > Set Password offers the open world's file by its name without the
// extension ("Key World"); taken as offered it is that file: the password is
// set, and the world asks for it when it is opened again.
TEST(WorldPassword, SetPasswordTakesTheOfferedName) {
    TempDir dir;
    const std::string path = dir.file("Key World.KMX");
    {
        ASSERT_EQ(InitEngine(nullptr), 0);
        ResetWorldForRun(gWorldBlock + kChunkHeaderSize, gShapeBlock + kChunkHeaderSize);
        gDirtyFlags |= CHUNKBIT_WORLD | CHUNKBIT_SHAPES;
        const std::string stream = dir.file("saved.ZQL");
        ASSERT_EQ(SaveWorldFile(stream.c_str()), 0);
        ASSERT_EQ(ZqlDecompressFile(stream.c_str(), path.c_str()), 0);
        RunExitRoutines();
    }
    const std::vector<uint8_t> before = ReadBytes(path);

    CWinKMXApp app;
    StartProgramOn(app, path);
    {
        WindowAnswers answers("sesame");
        gMainFrame->OnCommand(ID_SET_PASSWORD);
        Passes(3);
        EXPECT_EQ(answers.offeredName, QStringLiteral("Key World"));
        EXPECT_TRUE(answers.messages.isEmpty()) << answers.messages.join(QStringLiteral(" / ")).toStdString();
        EXPECT_EQ(answers.setAsked, 1);
    }
    EXPECT_NE(ReadBytes(path), before);

    gMainFrame->OnCommand(33323);  // browser-style viewing
    Passes(2);
    {
        WindowAnswers answers("sesame");
        answers.choose = QString::fromStdString(path);
        gMainFrame->OnCommand(57601);
        Passes(3);
        EXPECT_EQ(answers.enterAsked, 1);
        EXPECT_TRUE(answers.messages.isEmpty()) << answers.messages.join(QStringLiteral(" / ")).toStdString();
    }
    EXPECT_EQ(gChunkAccessFlags[kWorldKind] & kLocked, 0);
    RunExitRoutines();
}

// The timings window as the run-time viewer opens it through the bridge:
// its values after one frame at interval 1; a picture under /work/shots
// when FW_SHOTS names a folder.
TEST(TimingsWindow, ShowsTheFrameRecord) {
    CWinKMXApp app;
    ASSERT_TRUE(app.InitInstance(""));
    QApplication::processEvents();
    Passes(2);
    T_FRAMETIMINGS t{3, 5, 2, 9, 4, 1, 6, 12, 0, 42, 1234, 29380, 23.8f};
    SetDialogueData(&t, 0, sizeof t);
    int32_t result = 0;
    ASSERT_EQ(MfcDialogueForName("MENU_V_TIMES", &result), 1);
    QWidget* window = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "dlg574" && w->isVisible()) window = w;
    ASSERT_NE(window, nullptr);
    QApplication::processEvents();
    auto text = [&](int id) { return window->findChild<QLabel*>(QStringLiteral("ctl%1").arg(id))->text(); };
    EXPECT_EQ(text(2871), "3");
    EXPECT_EQ(text(2880), "42");
    EXPECT_EQ(text(2882), "29380");
    EXPECT_EQ(text(2883), "23.8");
    EXPECT_FALSE(window->findChild<QLabel*>(QStringLiteral("ctl2876"))->isVisible());
    if (const char* shots = std::getenv("FW_SHOTS")) {
        // Under a real X server: the screen as the user sees it.
        for (int i = 0; i < 20; ++i) QApplication::processEvents();
        const std::string command = std::string("import -window root '") + shots + "/timings-window.png'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
    ASSERT_EQ(MfcDialogueForName("~MENU_V_TIMES", &result), 1);
    EXPECT_EQ(result, 0x58000002);
    SetDialogueData(nullptr, 0, 0);
    RunExitRoutines();
}
