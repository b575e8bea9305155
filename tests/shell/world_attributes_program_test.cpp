// Attributes edited in the Qt program as a user edits them: the world
// editor, an Attributes or World menu item, the question whether to make the
// record answered OK, a number typed into the dialog or an image picked from
// its list, OK; File > Save in the viewer; the program started again finds
// the records as the user left them. With FW_SHOT_FILE set (the test run under Xvfb) the screen
// with the open dialog is photographed into that file with ImageMagick's
// import.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <string>

#include "editors/world/world_tree.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/world_db.h"
#include "engine/core/world_reset.h"
#include "engine/start/engine_start.h"
#include "engine/storage/world_open.h"
#include "shell/application.h"
#include "editors/world/world_texture_mapping.h"
#include "shell/core/attribute_dialogs.h"
#include "shell/core/lighting_list_dialogs.h"
#include "shell/core/pick_dialogs.h"
#include "shell/core/command_tables.h"
#include "shell/core/shell_state.h"
#include "shell/main_frame.h"
#include "tests/support/shell_test_support.h"
#include "tests/support/test_support.h"
#include "tests/support/texture_world.h"
#include "tests/support/world_builder.h"

using namespace worldtest;

namespace {

QPushButton* ButtonNamed(QWidget* w, const char* text) {
    for (QPushButton* b : w->findChildren<QPushButton*>())
        if (b->text() == QString::fromLatin1(text)) return b;
    return nullptr;
}

// Answers the modal windows as they come: the question with OK; the Initial
// Size dialog with the number in X and OK (photographed first when asked).
struct User {
    int questions = 0, dialogs = 0;
    QTimer timer;
    User() {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w || !w->isVisible()) return;
            if (auto* x = w->findChild<QLineEdit*>(QStringLiteral("ctl%1").arg(IDC_ISIZE_X))) {
                ++dialogs;
                x->setText(QStringLiteral("4321"));
                ShootScreen();
                if (QPushButton* ok = w->findChild<QPushButton*>(QStringLiteral("ctl1"))) ok->click();
                return;
            }
            if (QPushButton* ok = ButtonNamed(w, "&OK")) {
                ++questions;
                ok->click();
            }
        });
        timer.start(20);
    }
};

// Answers the modal windows of one command as they come: the question with
// OK; the image pick list with a click on row `pickRow` and OK; the command's
// dialog (the one holding control `field`) with `fill`, given the dialog and
// how often it showed before.
struct Answers {
    int32_t field;
    std::function<void(QWidget*, int)> fill;
    int pickRow = -1;
    int questions = 0, dialogs = 0, picks = 0;
    QTimer timer;
    Answers(int32_t f, std::function<void(QWidget*, int)> fl, int row = -1) : field(f), fill(std::move(fl)), pickRow(row) {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w || !w->isVisible()) return;
            if (w->objectName() == QStringLiteral("dlg%1").arg(IDD_PICK_OBJECT)) {
                auto* list = w->findChild<QListWidget*>(QStringLiteral("ctl%1").arg(IDC_PICKOBJ_LIST));
                if (!list || list->count() <= pickRow) return;
                ++picks;
                list->setCurrentRow(pickRow);
                w->findChild<QPushButton*>(QStringLiteral("ctl%1").arg(IDOK))->click();
                return;
            }
            if (w->findChild<QWidget*>(QStringLiteral("ctl%1").arg(field))) {
                fill(w, dialogs++);
                return;
            }
            if (QPushButton* ok = ButtonNamed(w, "&OK")) {
                ++questions;
                ok->click();
            }
        });
        timer.start(20);
    }
};

void Type(QWidget* dialog, int32_t id, const char* text) {
    if (auto* e = dialog->findChild<QLineEdit*>(QStringLiteral("ctl%1").arg(id))) e->setText(QString::fromLatin1(text));
}
void Press(QWidget* dialog, int32_t id) {
    if (auto* b = dialog->findChild<QPushButton*>(QStringLiteral("ctl%1").arg(id))) b->click();
}
// The text a field or a shown name reads.
QString Text(QWidget* dialog, int32_t id) {
    if (auto* e = dialog->findChild<QLineEdit*>(QStringLiteral("ctl%1").arg(id))) return e->text();
    if (auto* l = dialog->findChild<QLabel*>(QStringLiteral("ctl%1").arg(id))) return l->text();
    return QStringLiteral("(none)");
}

// The menu item run with its answers until its dialogs are done.
void RunItem(uint32_t id, Answers& answers) {
    QAction* item = EnabledMenuItem(id);
    ASSERT_NE(item, nullptr);
    item->trigger();
    Passes(3);
    answers.timer.stop();
}

Bytes RecordBytes(int object, int type) {
    const uint8_t* r = GetObjectAttr(uint32_t(object), type);
    return r ? Bytes(r, r + LoadU16(r, ATTRHEAD_LENGTH)) : Bytes{};
}

}  // namespace

TEST(WorldAttributesProgram, AnInitialSizeTypedInTheDialogIsThereAfterSaveAndRestart) {
    TempDir dir;
    const std::string world = dir.file("Sized World.ZQL");
    SaveDefaultWorld(world);
    {
        CWinKMXApp app;
        ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world));
        ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
        ASSERT_EQ(GetObjectAttr(1, ATTR_INITIAL_SIZE), nullptr);
        // The selection commands choose the object a user clicks; here it is made current directly.
        SetCurrentObject(1);
        QAction* item = EnabledMenuItem(ID_INITIAL_SIZE);
        ASSERT_NE(item, nullptr);
        User user;
        item->trigger();
        Passes(3);
        EXPECT_EQ(user.questions, 1);
        EXPECT_EQ(user.dialogs, 1);
        const uint8_t* rec = GetObjectAttr(1, ATTR_INITIAL_SIZE);
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(LoadI32(rec, 4), 4321);
        const int32_t y = LoadI32(GetObjectHeader(1), OBJ_SIZE + 4);
        EXPECT_EQ(LoadI32(rec, 8), y);
        user.timer.stop();
        ASSERT_NO_FATAL_FAILURE(SaveFromTheBeholder());
        EXPECT_EQ(gDirtyFlags & CHUNKBIT_WORLD, 0u);
        RunExitRoutines();
    }
    CWinKMXApp app;
    ASSERT_TRUE(app.InitInstance(CommandLineFor(world)));
    Passes(2);
    const uint8_t* rec = GetObjectAttr(1, ATTR_INITIAL_SIZE);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(LoadU16(rec, ATTRHEAD_LENGTH), 16);
    EXPECT_EQ(LoadI32(rec, 4), 4321);
    RunExitRoutines();
}

// On the world's object: Light Source and Bending made; a texture applied
// (its textures-used list holds that image), Textures Used shows it and takes
// another; Facet Textures makes an entry whose image joins the list. The
// world saved and opened again holds all four records as they were left.
TEST(WorldAttributesProgram, LightBendingAndTextureListsAreThereAfterSaveAndRestart) {
    TempDir dir;
    const std::string world = dir.file("Lit World.ZQL");
    SaveDefaultWorldWithImages(world, 2, 253);
    // (The world's start gives every record its initial values, so the user
    // types both.) A new light with brightness -500; a bend of 180 degrees
    // about X; the list {0, 2} of the applied image 2 changed to {0, 1}; a
    // texture entry on facet 2 showing image 2, which the list takes as its
    // entry 2.
    const Bytes light = Attr(14, Cat({I32s({-500, -500}), I16s({0xC400}), I32s({0, 0, 0, 0, 0, 0}),
                                      I16s({0, 0, 0, 0, 0, 0, 0, 0}), I16s({200, 200}), Bytes(6, 0xFF), I16s({0, 0})}));
    const Bytes bend = Attr(16, Cat({I16s({1}), I16s({32768, 0, 0, 32768, 0, 0, 0, 0, 0})}));
    const Bytes texture = Attr(26, Cat({I16s({1}), I16s({2, 2, 256, 256, 0, 0, 0, 2, 256, 256, 0, 0, 0})}));
    const Bytes used = Attr(28, I16s({3, 0, 1, 2}));
    int16_t object = -1;
    {
        CWinKMXApp app;
        ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world));
        ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
        object = TexturableObject();
        ASSERT_GT(object, 0);
        SetCurrentObject(object);
        {
            Answers a(IDC_LIG_BRIGHTNESS, [](QWidget* d, int) {
                Type(d, IDC_LIG_BRIGHTNESS, "-500");
                Type(d, IDC_LIG_INITIAL_BRIGHTNESS, "-500");
                ShootScreen("-light");
                Press(d, IDOK);
            });
            ASSERT_NO_FATAL_FAILURE(RunItem(ID_LIGHT_SOURCE, a));
            EXPECT_EQ(a.questions, 1);
            EXPECT_EQ(a.dialogs, 1);
        }
        EXPECT_EQ(RecordBytes(object, ATTR_LIGHT_SOURCE), light);
        {
            Answers a(IDC_BEN_CURRENT_X, [](QWidget* d, int) {
                Type(d, IDC_BEN_CURRENT_X, "180");
                Type(d, IDC_BEN_INITIAL_X, "180");
                ShootScreen("-bending");
                Press(d, IDOK);
            });
            ASSERT_NO_FATAL_FAILURE(RunItem(ID_BENDING, a));
            EXPECT_EQ(a.dialogs, 1);
        }
        EXPECT_EQ(RecordBytes(object, ATTR_BENDING), bend);

        // A texture applied: its list holds image 2, and Textures Used shows it.
        ASSERT_EQ(ApplyTextureToFacet(object, 0, 2, TEXMAP_PLANAR | TEXMAP_AXIS_Y, 0), 1);
        EXPECT_EQ(RecordBytes(object, ATTR_TEXTURES_USED), Attr(28, I16s({2, 0, 2})));
        {
            QString before, after;
            Answers a(
                IDC_SPX_IMAGE,
                [&](QWidget* d, int pass) {
                    (pass == 0 ? before : after) = Text(d, IDC_SPX_IMAGE);
                    if (pass == 1) ShootScreen("-textures-used");
                    Press(d, pass == 0 ? IDC_SPX_SELECT : IDOK);
                },
                1);
            ASSERT_NO_FATAL_FAILURE(RunItem(ID_TEXTURES_USED, a));
            EXPECT_EQ(a.questions, 0);
            EXPECT_EQ(a.picks, 1);
            EXPECT_EQ(before, QStringLiteral("Image 2"));
            EXPECT_EQ(after, QStringLiteral("Image 1"));
        }
        EXPECT_EQ(RecordBytes(object, ATTR_TEXTURES_USED), Attr(28, I16s({2, 0, 1})));
        {
            QString shown;
            Answers a(
                IDC_TXR_FACET,
                [&shown](QWidget* d, int pass) {
                    if (pass == 0) {
                        Type(d, IDC_TXR_FACET, "2");
                        Press(d, IDC_TXR_SELECT);
                        return;
                    }
                    if (pass == 1) {
                        Press(d, IDC_TXR_SELECT_INITIAL);
                        return;
                    }
                    shown = Text(d, IDC_TXR_IMAGE) + QLatin1Char('/') + Text(d, IDC_TXR_INITIAL_IMAGE);
                    ShootScreen("-textures");
                    Press(d, IDOK);
                },
                2);
            ASSERT_NO_FATAL_FAILURE(RunItem(ID_FACET_TEXTURES, a));
            EXPECT_EQ(a.questions, 1);
            EXPECT_EQ(a.picks, 2);
            EXPECT_EQ(a.dialogs, 3);
            EXPECT_EQ(shown, QStringLiteral("Image 2/Image 2"));
        }
        EXPECT_EQ(RecordBytes(object, ATTR_TEXTURE), texture);
        EXPECT_EQ(RecordBytes(object, ATTR_TEXTURES_USED), used);
        ASSERT_NO_FATAL_FAILURE(SaveFromTheBeholder());
        EXPECT_EQ(gDirtyFlags & CHUNKBIT_WORLD, 0u);
        RunExitRoutines();
    }
    CWinKMXApp app;
    ASSERT_TRUE(app.InitInstance(CommandLineFor(world)));
    Passes(2);
    EXPECT_EQ(RecordBytes(object, ATTR_LIGHT_SOURCE), light);
    EXPECT_EQ(RecordBytes(object, ATTR_BENDING), bend);
    EXPECT_EQ(RecordBytes(object, ATTR_TEXTURE), texture);
    EXPECT_EQ(RecordBytes(object, ATTR_TEXTURES_USED), used);
    RunExitRoutines();
}

// Attributes > Shooting Points... on object 1: the question whether to make
// the list answered OK, a pair typed into the dialog, Insert > After, the
// second pair typed, OK: the record holds both pairs, as one step that Undo
// takes away whole and Redo brings back. The world saved and opened again
// holds the record as it was left.
TEST(WorldAttributesProgram, ShootingPointsTypedInTheDialogAreThereAfterSaveAndRestart) {
    TempDir dir;
    const std::string world = dir.file("Shooting World.ZQL");
    SaveDefaultWorld(world);
    const Bytes shoot = Attr(ATTR_SHOOT, I16s({2, 3, 7, 12, 4}));
    {
        CWinKMXApp app;
        ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world));
        ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
        ASSERT_EQ(GetObjectAttr(1, ATTR_SHOOT), nullptr);
        SetCurrentObject(1);
        const Bytes before(gWorldBlock, gWorldBlock + gWorldBlockUsed);
        bool inserted = false;
        QString shown;
        Answers a(IDC_SHO_FROM, [&](QWidget* d, int pass) {
            if (pass == 0) {
                shown = Text(d, IDC_SHO_NUMBER) + QLatin1Char('/') + Text(d, IDC_SHO_COUNT) + QLatin1Char(' ') +
                        Text(d, IDC_SHO_FROM) + QLatin1Char(',') + Text(d, IDC_SHO_TO);
                Type(d, IDC_SHO_FROM, "3");
                Type(d, IDC_SHO_TO, "7");
                // Insert asks where: after the shown pair.
                QTimer::singleShot(0, d, [&inserted] {
                    QWidget* w = QApplication::activeModalWidget();
                    if (QPushButton* after = w ? w->findChild<QPushButton*>(QStringLiteral("ctl%1").arg(IDC_INSERT_AFTER)) : nullptr) {
                        inserted = true;
                        after->click();
                    }
                });
                Press(d, IDC_SHO_INSERT);
                return;
            }
            Type(d, IDC_SHO_FROM, "12");
            Type(d, IDC_SHO_TO, "4");
            ShootScreen("-shooting-points");
            Press(d, IDOK);
        });
        ASSERT_NO_FATAL_FAILURE(RunItem(ID_SHOOTING_POINTS, a));
        EXPECT_EQ(a.questions, 1);
        EXPECT_EQ(a.dialogs, 2);
        EXPECT_TRUE(inserted);
        EXPECT_EQ(shown, QStringLiteral("1/1 0,0"));
        EXPECT_EQ(RecordBytes(1, ATTR_SHOOT), shoot);
        EnabledMenuItem(ID_EDIT_UNDO)->trigger();
        Passes(3);
        EXPECT_EQ(GetObjectAttr(1, ATTR_SHOOT), nullptr);
        EXPECT_EQ(Bytes(gWorldBlock, gWorldBlock + gWorldBlockUsed), before) << "one step takes the record away whole";
        EnabledMenuItem(ID_EDIT_REDO)->trigger();
        Passes(3);
        EXPECT_EQ(RecordBytes(1, ATTR_SHOOT), shoot);
        ASSERT_NO_FATAL_FAILURE(SaveFromTheBeholder());
        RunExitRoutines();
    }
    CWinKMXApp app;
    ASSERT_TRUE(app.InitInstance(CommandLineFor(world)));
    Passes(2);
    EXPECT_EQ(RecordBytes(1, ATTR_SHOOT), shoot);
    RunExitRoutines();
}
