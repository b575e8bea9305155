// The program's file dialog as a user works it in the Qt program.
//
// World Editor > File > Save As... right after the program started: the user
// types the start of a folder's path into the name field, Qt's name
// completer opens its list, Down and a click on a row of the list reach it
// (the field takes the row), the "Files of type" drop-down opens and takes
// its keys too, and Escape closes the dialog, which saved nothing. All the
// while the dialog's button says "Save", a folder in the field or not.
//
// The name a dialog offers takes the extension the file of that name spells
// in the folder shown as the choice is accepted.
//
// Where the dialogs start: Save As of a world without a file starts in the
// user's documents folder, or in the home folder where there is none; an
// import (DXF, a sound) starts beside the world, Import Sound without a
// name filled in.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/shell_services.h"
#include "engine/storage/world_open.h"
#include "shell/application.h"
#include "shell/core/command_line.h"
#include "shell/core/command_tables.h"
#include "shell/core/dxf_dialogs.h"
#include "shell/main_frame.h"
#include "tests/support/shell_test_support.h"
#include "tests/support/test_support.h"

namespace {

// Pumps Qt's events until `done` holds (a wait that never ends is ended by
// the test watchdog); true then.
bool PumpUntil(const std::function<bool()>& done) {
    EventsUntil(done);
    return done();
}

QFileDialog* OpenFileDialog() {
    return qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
}

// Keys as the window system delivers them: to the window the user types into.
void Type(QWidget* w, const std::string& text) {
    for (char c : text) QTest::keyClick(w->window()->windowHandle(), c);
}
void Press(QWidget* w, Qt::Key key) { QTest::keyClick(w->window()->windowHandle(), key); }

// The accept button's caption as the user reads it (after it was drawn).
QString AcceptCaption(QFileDialog* d) {
    auto* box = d->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QPushButton* b = box ? box->button(QDialogButtonBox::Save) : nullptr;
    if (!b) return {};
    b->grab();
    return b->text().remove(QLatin1Char('&'));
}

// Runs `user` once the next file dialog is up (inside the dialog's own loop),
// then the menu item; true when a file dialog came.
bool WithFileDialog(QAction* item, const std::function<void(QFileDialog*)>& user) {
    bool came = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QFileDialog* d = OpenFileDialog();
        if (!d || came) return;
        came = true;
        watch.stop();
        user(d);
        // Whatever the user did, the dialog goes (Escape already closed it).
        if (d == OpenFileDialog()) d->reject();
    });
    watch.start(20);
    item->trigger();
    Passes(2);
    return came;
}

std::string Folder(const std::string& path) { return QDir(QString::fromStdString(path)).absolutePath().toStdString(); }

}  // namespace

TEST(FileDialogProgram, ACompleterAndADropDownInTheSaveAsDialogTakeKeysAndClicksAndEscapeCloses) {
    TempDir dir;
    const std::string world = dir.file("Completed World.ZQL");
    SaveDefaultWorld(world);
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir.file("chosen-one"))));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir.file("chosen-two"))));
    CWinKMXApp app;
    ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world, true));
    ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
    const std::string pathBefore = gWorldFilePath;

    bool popupShown = false, keyReached = false, clickReached = false, dropDownReached = false, closed = false;
    QString caption, folderCaption;
    const bool came = WithFileDialog(EnabledMenuItem(ID_FILE_SAVE_AS), [&](QFileDialog* d) {
        caption = AcceptCaption(d);
        auto* field = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(field, nullptr);
        // The user's keys go to the dialog's name field, the name offered selected.
        d->activateWindow();
        PumpUntil([d] { return QApplication::activeWindow() == d; });
        field->setFocus();
        field->selectAll();
        Type(field, dir.path() + "/chosen-");
        QAbstractItemView* list = field->completer() ? field->completer()->popup() : nullptr;
        ASSERT_NE(list, nullptr);
        popupShown = PumpUntil([list] { return list->isVisible() && list->model()->rowCount() >= 2; });
        ASSERT_TRUE(popupShown) << "the completer's list did not open";
        // A key in the list: the first row becomes the field's text.
        const QString typed = field->text();
        Press(list, Qt::Key_Down);
        keyReached = PumpUntil([field, typed] { return field->text() != typed; });
        // A click on the second row: the field takes it and the list closes.
        const QModelIndex second = list->model()->index(1, 0);
        const QString secondText = second.data(Qt::EditRole).toString();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(second).center());
        clickReached = PumpUntil([field, list, secondText] {
            return !list->isVisible() && field->text().endsWith(secondText.section('/', -1));
        });
        // A folder in the field: the button still says Save.
        folderCaption = AcceptCaption(d);
        // The drop-down of the file types opens and takes a key.
        auto* types = d->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        ASSERT_NE(types, nullptr);
        if (types->count() > 1) {
            const int before = types->currentIndex();
            types->showPopup();
            QWidget* drop = types->view()->window();
            if (PumpUntil([drop] { return drop->isVisible(); })) {
                Press(types->view(), before + 1 < types->count() ? Qt::Key_Down : Qt::Key_Up);
                Press(types->view(), Qt::Key_Return);
                dropDownReached = PumpUntil([types, before] { return types->currentIndex() != before; });
            }
        } else {
            dropDownReached = true;  // nothing to choose between
        }
        // Escape closes the dialog.
        Press(field, Qt::Key_Escape);
        closed = PumpUntil([d] { return OpenFileDialog() != d; });
    });
    ASSERT_TRUE(came) << "no file dialog";
    EXPECT_TRUE(keyReached) << "Down in the completer's list did not reach it";
    EXPECT_TRUE(clickReached) << "a click on the completer's list did not reach it";
    EXPECT_TRUE(dropDownReached) << "the file types' drop-down took no key";
    EXPECT_TRUE(closed) << "Escape did not close the dialog";
    EXPECT_EQ(caption, QStringLiteral("Save"));
    EXPECT_EQ(folderCaption, QStringLiteral("Save"));
    // Nothing was saved, and the program goes on taking input.
    EXPECT_EQ(gWorldFilePath, pathBefore);
    EXPECT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
    RunExitRoutines();
}

namespace {

// The program started without a world under a home folder of its own (with
// a "Documents" folder in it when asked): the folder World Editor > File >
// Save As... starts in, and the home folder.
void SaveAsFolderOfAFreshStart(bool documents, std::string* shown, std::string* homeFolder) {
    const char* keptHome = std::getenv("HOME");
    const std::string kept = keptHome ? keptHome : "";
    TempDir home;
    *homeFolder = Folder(home.path());
    if (documents) ASSERT_TRUE(QDir().mkpath(QString::fromStdString(home.file("Documents"))));
    ::setenv("HOME", home.path().c_str(), 1);
    const char* argv[] = {"fablewick"};
    CWinKMXApp app;
    const bool started = app.InitInstance(CommandLineText(1, argv));
    ::setenv("HOME", kept.c_str(), 1);
    ASSERT_TRUE(started);
    gMainFrame->resize(800, 600);
    QApplication::processEvents();
    Passes(2);
    if (gModeCode != uint32_t(MODE_WORLD_EDITOR)) EnabledMenuItem(ID_MODE_WORLD)->trigger();
    Passes(2);
    ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
    ASSERT_TRUE(gWorldFilePath.empty()) << "the program started on the built-in world";
    EXPECT_TRUE(WithFileDialog(EnabledMenuItem(ID_FILE_SAVE_AS), [&](QFileDialog* d) {
        *shown = d->directory().absolutePath().toStdString();
    }));
    RunExitRoutines();
}

}  // namespace

// Each a start of its own: no world was opened before it in the process.
TEST(FreshStartFileDialog, AnUntitledWorldsSaveAsStartsInTheDocumentsFolder) {
    std::string shown, home;
    ASSERT_NO_FATAL_FAILURE(SaveAsFolderOfAFreshStart(true, &shown, &home));
    EXPECT_EQ(shown, home + "/Documents");
}

TEST(FreshStartFileDialog, AnUntitledWorldsSaveAsStartsInTheHomeFolderWithoutADocumentsFolder) {
    std::string shown, home;
    ASSERT_NO_FATAL_FAILURE(SaveAsFolderOfAFreshStart(false, &shown, &home));
    EXPECT_EQ(shown, home);
}

TEST(FileDialogProgram, ImportsStartBesideTheWorldAndImportSoundOffersNoName) {
    TempDir dir;
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir.file("worlds"))));
    const std::string world = dir.file("worlds/Imported World.ZQL");
    SaveDefaultWorld(world);
    CWinKMXApp app;
    ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world, true));
    ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));

    // File > Import DXF..., Import in the Data Conversion dialog: the file dialog.
    std::string dxfFolder;
    bool converted = false;
    QTimer convert;
    QObject::connect(&convert, &QTimer::timeout, [&] {
        if (QFileDialog* d = OpenFileDialog()) {
            dxfFolder = d->directory().absolutePath().toStdString();
            d->reject();
            return;
        }
        QWidget* w = QApplication::activeModalWidget();
        auto* import = w ? w->findChild<QPushButton*>(QStringLiteral("ctl%1").arg(IDC_CONV_IMPORT)) : nullptr;
        if (!import || converted) return;
        converted = true;
        import->click();
    });
    convert.start(20);
    EnabledMenuItem(ID_IMPORT_DXF)->trigger();
    Passes(2);
    convert.stop();
    EXPECT_TRUE(converted);
    EXPECT_EQ(dxfFolder, Folder(dir.file("worlds")));

    // Mode > Sound Editor, File > Import Sound...
    EnabledMenuItem(ID_MODE_SOUND)->trigger();
    Passes(3);
    ASSERT_EQ(gModeCode, uint32_t(MODE_SOUND_EDITOR));
    std::string soundFolder;
    QString offeredName = QStringLiteral("(none)");
    EXPECT_TRUE(WithFileDialog(EnabledMenuItem(ID_SOUND_IMPORT), [&](QFileDialog* d) {
        soundFolder = d->directory().absolutePath().toStdString();
        if (auto* field = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) offeredName = field->text();
    }));
    EXPECT_EQ(soundFolder, Folder(dir.file("worlds")));
    EXPECT_EQ(offeredName, QString());
    RunExitRoutines();
}

// The name a file dialog offers is completed by the extension the file of
// that name spells in the folder shown when the choice is accepted: the
// name the engine offers with its folder ("<folder>/GUARDED", as File Open
// offers the open world) taken as it stands, and the offered "GUARDED" taken
// after the user moved from a folder without the file to the one holding
// "GUARDED.KMX" (a lower-case extension named no file there, and the dialog
// said so).
TEST(FileDialogProgram, TheOfferedNameIsCompletedAsTheFolderShownSpellsIt) {
    TempDir dir;
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir.file("first"))));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir.file("held"))));
    WriteBytes(dir.file("held/GUARDED.KMX"), {1, 2, 3});
    const struct {
        std::string start, offered, movedTo;
    } cases[] = {
        {dir.file("held"), dir.file("held/GUARDED"), ""},
        {dir.file("first"), "GUARDED", dir.file("held")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offered);
        QStringList messages;
        WhenShown message(ModalShown<QMessageBox>, [&](QMessageBox* box) {
            messages << box->text();
            box->reject();
        });
        WhenShown choice(ModalShown<QFileDialog>, [&](QFileDialog* d) {
            if (!c.movedTo.empty()) d->setDirectory(QString::fromStdString(c.movedTo));
            QMetaObject::invokeMethod(d, "accept", Qt::DirectConnection);
            if (d == OpenFileDialog()) d->reject();
        });
        char chosen[1024] = {};
        const int32_t took = ShellChooseFile("Open", c.start.c_str(), c.offered.c_str(), "Worlds (*.kmx)|*.kmx\n", 0,
                                             chosen, int32_t(sizeof chosen));
        EXPECT_TRUE(choice.shown);
        EXPECT_EQ(messages.join(QLatin1Char('\n')).toStdString(), "");
        ASSERT_EQ(took, 1);
        EXPECT_EQ(Folder(chosen), Folder(dir.file("held/GUARDED.KMX")));
    }
}

// World Editor > File > Save As..., then File > Open, for names with a dot
// before their extension: "Plain.KMX" typed under "All Files" (the
// container's extension, where a world is saved compressed) is saved as
// Plain.ZQL; "My.World.zql" typed under the worlds' filter is saved under
// that name. File > Open then offers the world by the name it has, its Open
// button is enabled, and accepting it opens the world.
TEST(FileDialogProgram, AWorldSavedUnderADottedNameIsOfferedAndOpenedByIt) {
    TempDir dir;
    const std::string start = dir.file("Start.ZQL");
    SaveDefaultWorld(start);
    CWinKMXApp app;
    ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, start, true));
    ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
    const struct {
        std::string typed;
        bool allFiles;
        std::string saved, offered;
    } cases[] = {
        {"Plain.KMX", true, "Plain.ZQL", "Plain"},
        {"My.World.zql", false, "My.World.zql", "My.World.zql"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        QStringList messages;
        WhenShown message(ModalShown<QMessageBox>, [&](QMessageBox* box) {
            messages << box->text();
            box->reject();
        });
        ASSERT_TRUE(WithFileDialog(EnabledMenuItem(ID_FILE_SAVE_AS), [&](QFileDialog* d) {
            if (c.allFiles)
                for (const QString& filter : d->nameFilters())
                    if (filter.startsWith(QStringLiteral("All Files"))) d->selectNameFilter(filter);
            TypeFileChoice(d, QString::fromStdString(dir.file(c.typed)));
            QMetaObject::invokeMethod(d, "accept", Qt::DirectConnection);
        }));
        EXPECT_EQ(messages.join(QLatin1Char('\n')).toStdString(), "");
        ASSERT_TRUE(FileExists(dir.file(c.saved))) << gWorldFilePath;
        EXPECT_FALSE(FileExists(dir.file(c.typed + ".ZQL")));
        EXPECT_EQ(Folder(gWorldFilePath), Folder(dir.file(c.saved)));

        // File > Open offers the world open, the one just saved.
        gOpenCancelled = 1;
        QString offered;
        bool openEnabled = false;
        ASSERT_TRUE(WithFileDialog(EnabledMenuItem(ID_FILE_OPEN), [&](QFileDialog* d) {
            if (auto* field = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) offered = field->text();
            auto* box = d->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
            QPushButton* open = box ? box->button(QDialogButtonBox::Open) : nullptr;
            openEnabled = open && open->isEnabled();
            if (openEnabled) open->click();
        }));
        EXPECT_EQ(messages.join(QLatin1Char('\n')).toStdString(), "");
        EXPECT_EQ(offered.toStdString(), c.offered);
        EXPECT_TRUE(openEnabled) << offered.toStdString();
        EXPECT_EQ(gOpenCancelled, 0) << "the world was opened";
        EXPECT_EQ(Folder(gWorldFilePath), Folder(dir.file(c.saved)));
    }
    RunExitRoutines();
}
