// A shape program in the Qt program as a user gives it: the world editor
// with object 1 chosen, Mode > Shape Editor, the shape's Edit KPL... from the
// menu bar with a program that builds a pyramid typed into the text window,
// OK, Rebuild from KPL from the menu bar, Mode > World Editor, File > Save;
// the program started again on the saved world holds the pyramid as the
// object's shape.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <string>
#include <vector>

#include "editors/shape/shape_editor.h"
#include "engine/core/bytes.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/world_db.h"
#include "engine/shape/shape_data.h"
#include "engine/storage/world_open.h"
#include "editors/world/world_tree.h"
#include "engine/world_editor_services.h"
#include "shell/application.h"
#include "shell/core/command_tables.h"
#include "shell/core/text_window.h"
#include "shell/main_frame.h"
#include "tests/support/shell_test_support.h"
#include "tests/support/test_support.h"

namespace {

constexpr uint32_t kEditKplItem = 33038;
constexpr uint32_t kRebuildItem = 33042;

// The five _newrel points come out as numbers 8 to 12, since a default cube's own corners take 0
// to 7; the _select lines rely on that numbering. Points 8 to 11 are the base and 12 is the apex.
// The apex is given no z, and the test expects it to stay at 8192, the middle of the 16384 range.
// The order of the _select calls is the order of the facet's points in the stored shape.
const char* const kPyramid =
    "long p;\n"
    "_clrshp;\n"
    "_newrel; p = _1stsel; _relx(p, 1) = 0; _rely(p, 1) = 0; _relz(p, 1) = 0; _clrsel;\n"
    "_newrel; p = _1stsel; _relx(p, 1) = 16384; _rely(p, 1) = 0; _relz(p, 1) = 0; _clrsel;\n"
    "_newrel; p = _1stsel; _relx(p, 1) = 16384; _rely(p, 1) = 0; _relz(p, 1) = 16384; _clrsel;\n"
    "_newrel; p = _1stsel; _relx(p, 1) = 0; _rely(p, 1) = 0; _relz(p, 1) = 16384; _clrsel;\n"
    "_newrel; p = _1stsel; _relx(p, 1) = 8192; _rely(p, 1) = 16384; _clrsel;\n"
    "_select(8); _select(11); _select(10); _select(9); _newfac;\n"
    "_select(8); _select(9); _select(12); _newfac;\n"
    "_select(9); _select(10); _select(12); _newfac;\n"
    "_select(10); _select(11); _select(12); _newfac;\n"
    "_select(11); _select(8); _select(12); _newfac;\n";

// Types the program into the text window when it comes, and presses OK.
struct User {
    // Timer ticks that found the text window open: 1 means the program was taken, 0 that the
    // window never came, 2 that it was still there or came back after OK.
    int windows = 0;
    QString status;
    QTimer timer;
    User() {
        // The typing is done from a timer because the menu command may not return while its modal
        // window is open; the timer goes on ticking in the window's own event loop.
        QObject::connect(&timer, &QTimer::timeout, [this] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w || !w->isVisible()) return;
            if (auto* text = w->findChild<QPlainTextEdit*>(QStringLiteral("ctl%1").arg(IDC_EDIT_TEXT_TEXT))) {
                ++windows;
                // A window shown again shows an error: recorded, and the window cancelled.
                if (windows > 1) {
                    if (auto* s = w->findChild<QLabel*>(QStringLiteral("ctl%1").arg(IDC_EDIT_TEXT_STATUS))) status = s->text();
                    // Cancelling lets the menu command return, so a rejected program ends as a
                    // failed count with its status text instead of a test that hangs.
                    if (QPushButton* cancel = w->findChild<QPushButton*>(QStringLiteral("ctl2"))) cancel->click();
                    return;
                }
                text->setPlainText(QString::fromLatin1(kPyramid));
                if (QPushButton* ok = w->findChild<QPushButton*>(QStringLiteral("ctl1"))) ok->click();
            }
        });
        timer.start(20);
    }
};

// The points section's words after its head, and every facet's points.
std::vector<int> PointWords(const std::vector<uint8_t>& shape) {
    // The word at byte 2 is the section's length in bytes and bounds the loop. A shape without the
    // section gives an empty list.
    const uint8_t* s = FindShapeSection(shape.data(), SHAPE_SECTION_POINTS);
    std::vector<int> words;
    for (int i = 4; s && i < LoadU16(s, 2); i += 2) words.push_back(LoadI16(s, size_t(i)));
    return words;
}
// A facet names edges, not points. The low 15 bits of a reference are the edge's index and the top
// bit chooses its second point: 0x0003 reads the word at 6 + 4 * 3 = 18, 0x8003 the one at 20.
std::vector<std::vector<int>> FacetPoints(const std::vector<uint8_t>& shape) {
    const uint8_t* e = FindShapeSection(shape.data(), SHAPE_SECTION_EDGES);
    const uint8_t* s = FindShapeSection(shape.data(), SHAPE_SECTION_FACETS);
    std::vector<std::vector<int>> list;
    if (!e || !s) return list;
    const uint8_t* f = s + 6;
    // Records vary in size, 4 bytes and 2 for each reference, so a triangle takes 10 and a quad
    // 12; the step must read f[0] before f moves.
    for (int i = 0; i < LoadU16(s, 4); ++i, f += 4 + 2 * f[0]) {
        std::vector<int> points;
        for (int k = 0; k < f[0]; ++k) {
            const int ref = LoadU16(f, size_t(4 + 2 * k));
            points.push_back(LoadU16(e, size_t(6 + 4 * (ref & 0x7FFF) + ((ref & 0x8000) ? 2 : 0))));
        }
        list.push_back(points);
    }
    return list;
}

}  // namespace

TEST(ShapeProgramEdit, APyramidProgramRunInTheShapeEditorIsTheShapeAfterSaveAndRestart) {
    TempDir dir;
    const std::string world = dir.file("Pyramid World.ZQL");
    const std::string saved = dir.file("Pyramid Saved.ZQL");
    SaveDefaultWorld(world);
    // Kept outside the block because the second run selects no object and finds the shape by this
    // number.
    int16_t shapeNumber = -1;
    {
        CWinKMXApp app;
        ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world));
        ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
        SetCurrentObject(1);
        ASSERT_NE(gSelectedObject, nullptr);
        shapeNumber = LoadI16(gSelectedObject, OBJ_SHAPE);
        ShowMenus();
        MenuAction(ID_MODE_SHAPE)->trigger();
        Passes(3);
        ASSERT_EQ(gModeCode, uint32_t(MODE_SHAPE_EDITOR));
        ShowMenus();
        QAction* edit = MenuAction(kEditKplItem);
        ASSERT_NE(edit, nullptr);
        EXPECT_TRUE(edit->isEnabled());
        // Made before the command is triggered, so that its timer is already running when the
        // window opens.
        User user;
        edit->trigger();
        Passes(3);
        EXPECT_EQ(user.windows, 1) << user.status.toStdString();
        // Stopped so that it can't act on a later modal window.
        user.timer.stop();
        ShowMenus();
        QAction* rebuild = MenuAction(kRebuildItem);
        ASSERT_NE(rebuild, nullptr);
        EXPECT_TRUE(rebuild->isEnabled());
        rebuild->trigger();
        Passes(3);
        EXPECT_TRUE(gShapeEditModified);
        ShowMenus();
        MenuAction(ID_MODE_WORLD)->trigger();
        Passes(3);
        ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
        ASSERT_EQ(SaveWorldFile(saved.c_str()), 0);
        RunExitRoutines();
    }
    CWinKMXApp app;
    ASSERT_TRUE(app.InitInstance(CommandLineFor(saved)));
    QApplication::processEvents();
    Passes(2);
    const std::vector<uint8_t> shape = StoredShape(shapeNumber);
    ASSERT_FALSE(shape.empty());
    // Two leading words, the first being the count of 5, then four words a point: a 1 and its x, y
    // and z.
    EXPECT_EQ(PointWords(shape), (std::vector<int>{5, 1, 1, 0, 0, 0, 1, 16384, 0, 0, 1, 16384, 0, 16384, 1, 0, 0, 16384, 1,
                                                   8192, 16384, 8192}));
    EXPECT_EQ(FacetPoints(shape), (std::vector<std::vector<int>>{{8, 11, 10, 9}, {8, 9, 12}, {9, 10, 12}, {10, 11, 12}, {11, 8, 12}}));
    // The program is kept with the shape.
    const uint8_t* program = FindShapeSection(shape.data(), SHAPE_SECTION_PROGRAM);
    ASSERT_NE(program, nullptr);
    EXPECT_GT(LoadU16(program, 2), 5);
    RunExitRoutines();
}
