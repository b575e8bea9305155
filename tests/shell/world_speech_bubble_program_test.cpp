// A speech bubble edited in the Qt program as a user does it: a saved world
// whose object 1 has a bubble record (image at (10, 20) with reference 3,
// message at (-30, 40), no message number, background 1, text colour 2);
// the world editor, Attributes > Speech Bubble... from the menu bar; in the
// window the image's x typed as -5 and the message's x as 33, "&BG" and
// colour 12, "&FG" and colour 200, OK; File > Save in the viewer; the program
// started again on the saved world has the record as edited. The message
// number's field is hidden (the record has none) and cannot be typed into.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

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
#include "shell/core/command_tables.h"
#include "shell/core/shell_state.h"
#include "shell/core/speech_bubble_dialog.h"
#include "shell/main_frame.h"
#include "tests/engine/run/render_world.h"
#include "tests/support/shell_test_support.h"
#include "tests/support/test_support.h"
#include "tests/support/world_builder.h"

using namespace worldtest;

namespace {

Bytes Bubble(int imageX, int messageX, uint8_t background, uint8_t text) {
    return Attr(ATTR_SPEECH_BUBBLE, Cat({I16s({imageX, 20, 3, messageX, 40}), Bytes{0, 0, 0, 0}, I16s({-1}),
                                         Bytes{background, text}}));
}

void SaveWorld(const std::string& path) {
    ASSERT_EQ(InitEngine(nullptr), 0);
    const Bytes shapeHeader(gShapeBlock, gShapeBlock + kChunkHeaderSize);
    const Bytes worldHeader(gWorldBlock, gWorldBlock + kChunkHeaderSize);
    LoadShapes({rendertest::ShapeOf({{0, 4}, {4, 6}, {6, 2}, {2, 0}}, {{0, 1, {0, 1, 2, 3}}}, {10})});
    std::memcpy(gShapeBlock, shapeHeader.data(), kChunkHeaderSize);
    StoreI32(gShapeBlock, CHUNK_STAMP_OFFSET, 0);
    StoreI32(gShapeBlock, CHUNK_TABLE_OFFSET, 0);
    IndexShapeBlock();
    LoadWorld(Obj{0, {}, {20000, 20000, 20000}, -1, {}, {Obj{1, {-100, -100, 1000}, {200, 200, 200}, 0, {Bubble(10, -30, 1, 2)}}}});
    std::memcpy(gWorldBlock, worldHeader.data(), kChunkHeaderSize);
    StoreI32(gWorldBlock, CHUNK_STAMP_OFFSET, 0);
    StoreI32(gWorldBlock, CHUNK_TABLE_OFFSET, 0);
    ResetWorldForRun(gWorldBlock + kChunkHeaderSize, gShapeBlock + kChunkHeaderSize);
    gDirtyFlags |= CHUNKBIT_WORLD | CHUNKBIT_SHAPES;
    ASSERT_EQ(SaveWorldFile(path.c_str()), 0);
    RunExitRoutines();
}

QWidget* BubbleWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == QStringLiteral("Speech Bubble")) return w;
    return nullptr;
}
template <typename W>
W* Ctl(QWidget* w, int32_t id) {
    return w->findChild<W*>(QStringLiteral("ctl%1").arg(id));
}
// The field's text replaced by what the user types.
void Type(QLineEdit* edit, const char* text) { edit->setText(QString::fromLatin1(text)); }
void ClickColour(QWidget* grid, int colour) {
    const QPoint at((colour % 16) * grid->width() / 16 + grid->width() / 32,
                    (colour / 16) * grid->height() / 16 + grid->height() / 32);
    QTest::mouseClick(grid, Qt::LeftButton, {}, at);
}

struct User {
    int steps = 0;
    QString imageX;
    bool numberShown = true;
    QTimer timer;
    User() {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            QWidget* w = BubbleWindow();
            if (!w) return;
            QWidget* grid = Ctl<QWidget>(w, IDC_BUBBLE_GRID);
            if (!grid) return;
            switch (steps) {
                case 0:
                    imageX = Ctl<QLineEdit>(w, IDC_BUBBLE_IMAGE_X)->text();
                    numberShown = Ctl<QLineEdit>(w, IDC_BUBBLE_MESSAGE)->isVisible();
                    Type(Ctl<QLineEdit>(w, IDC_BUBBLE_IMAGE_X), "-5");
                    Type(Ctl<QLineEdit>(w, IDC_BUBBLE_MESSAGE_X), "33");
                    break;
                case 1: Ctl<QRadioButton>(w, IDC_BUBBLE_BG)->click(); break;
                case 2: ClickColour(grid, 12); break;
                case 3: Ctl<QRadioButton>(w, IDC_BUBBLE_FG)->click(); break;
                case 4: ClickColour(grid, 200); break;
                case 5: Ctl<QPushButton>(w, IDOK)->click(); break;
                default: return;
            }
            ++steps;
        });
        timer.start(20);
    }
};

Bytes RecordOf1() {
    const uint8_t* rec = GetObjectAttr(1, ATTR_SPEECH_BUBBLE);
    return rec ? Bytes(rec, rec + LoadU16(rec, ATTRHEAD_LENGTH)) : Bytes{};
}

}  // namespace

TEST(WorldSpeechBubbleProgram, TheBubbleEditedInItsDialogIsThereAfterSaveAndRestart) {
    TempDir dir;
    const std::string world = dir.file("Bubble World.ZQL");
    SaveWorld(world);
    const Bytes edited = Bubble(-5, 33, 12, 200);
    {
        CWinKMXApp app;
        ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world));
        ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
        SetCurrentObject(1);
        QAction* item = EnabledMenuItem(ID_SPEECH_BUBBLE);
        ASSERT_NE(item, nullptr);
        User user;
        item->trigger();
        Passes(3);
        EXPECT_EQ(user.steps, 6);
        EXPECT_EQ(user.imageX, QStringLiteral("10"));
        EXPECT_FALSE(user.numberShown);
        EXPECT_EQ(BubbleWindow(), nullptr);
        EXPECT_EQ(RecordOf1(), edited);
        user.timer.stop();
        ASSERT_NO_FATAL_FAILURE(SaveFromTheBeholder());
        EXPECT_EQ(gDirtyFlags & CHUNKBIT_WORLD, 0u);
        RunExitRoutines();
    }
    CWinKMXApp app;
    ASSERT_TRUE(app.InitInstance(CommandLineFor(world)));
    Passes(2);
    EXPECT_EQ(RecordOf1(), edited);
    RunExitRoutines();
}
