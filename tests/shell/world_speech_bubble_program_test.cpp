// A speech bubble edited in the Qt program as a user does it: a saved world
// whose object 1 has a bubble record (image at (10, 20) with reference 3,
// message at (-30, 40), no message number, background 1, text colour 2);
// the world editor, Attributes > Speech Bubble... from the menu bar; in the
// window the image's x typed as -5 and the message's x as 33, "&BG" and
// colour 12, "&FG" and colour 200, OK; File > Save in the viewer; the program
// started again on the saved world has the record as edited. The message
// number's field is hidden (the record has none) and cannot be typed into.
// The object's program gives the bubble its text, as a world builder does;
// once the restarted program runs the world in the Beholder the view shows
// the bubble's colours beside the object, and the editor's still world
// before it shows none.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "devices/builtin_devices.h"
#include "editors/world/world_tree.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/world_db.h"
#include "engine/core/world_reset.h"
#include "engine/kpl/kpl_compiler.h"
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

constexpr uint8_t kObjectColour = 10;         // the colour of object 1's facet
constexpr uint8_t kBubbleBackground = 12;     // the colours the dialog gives the bubble
constexpr uint8_t kBubbleText = 200;
constexpr int kNear = 100;  // pixels around the object's box that count as near it

// The object's program: every frame it puts a text in its speech bubble, one
// short enough that the bubble lies on the object, where the ground (which
// has the bubble's text colour) cannot show through it.
Bytes BubbleProgram() {
    const std::string program = "sptext(me) = \"Hello\";";
    Bytes code(4096), names(256);
    const int32_t n = CompileKpl(program.data(), int32_t(program.size()), code.data(), int32_t(code.size()), nullptr,
                                 0, names.data(), int32_t(names.size()));
    EXPECT_GT(n, 0);
    code.resize(size_t(std::max(n, 0)));
    return code;
}

Bytes Bubble(int imageX, int messageX, uint8_t background, uint8_t text) {
    return Attr(ATTR_SPEECH_BUBBLE, Cat({I16s({imageX, 20, 3, messageX, 40}), Bytes{0, 0, 0, 0}, I16s({-1}),
                                         Bytes{background, text}}));
}

void SaveWorld(const std::string& path) {
    SaveBuiltWorld(path, {rendertest::ShapeOf({{0, 4}, {4, 6}, {6, 2}, {2, 0}}, {{0, 1, {0, 1, 2, 3}}}, {10})}, Obj{0, {}, {20000, 20000, 20000}, -1, {}, {Obj{1, {-100, -100, 1000}, {200, 200, 200}, 0, {Bubble(10, -30, 1, 2), Attr(ATTR_PROGRAM, BubbleProgram())}}}});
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

// The view's last shown picture (palette indices), row by row.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    uint8_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};
Picture Shown() {
    const T_DISPLAYSURFACE s = DisplayDeviceSurface();
    Picture p;
    const uint8_t* from = s.presented ? s.presented : s.pixels;
    if (!from || s.width <= 0 || s.height <= 0) return p;
    p.width = s.width;
    p.height = s.height;
    p.pixels.assign(from, from + size_t(s.width) * size_t(s.height));
    return p;
}
struct Box {
    int left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
    bool empty() const { return left > right; }
    Box grown(int margin) const { return {left - margin, top - margin, right + margin, bottom + margin}; }
};
// The box of the pixels of a colour within `within` (the whole picture
// when empty), and their number.
Box BoxOf(const Picture& p, uint8_t colour, Box within = {}, int* count = nullptr) {
    if (within.empty()) within = {0, 0, p.width - 1, p.height - 1};
    Box b;
    int n = 0;
    for (int y = std::max(0, within.top); y <= std::min(p.height - 1, within.bottom); ++y)
        for (int x = std::max(0, within.left); x <= std::min(p.width - 1, within.right); ++x)
            if (p.at(x, y) == colour) {
                ++n;
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x);
                b.top = std::min(b.top, y);
                b.bottom = std::max(b.bottom, y);
            }
    if (count) *count = n;
    return b;
}
int PixelsIn(const Picture& p, const Box& within, uint8_t colour) {
    int n = 0;
    BoxOf(p, colour, within, &n);
    return n;
}

Bytes RecordOf1() {
    const uint8_t* rec = GetObjectAttr(1, ATTR_SPEECH_BUBBLE);
    return rec ? Bytes(rec, rec + LoadU16(rec, ATTRHEAD_LENGTH)) : Bytes{};
}

}  // namespace

TEST(WorldSpeechBubbleProgram, TheBubbleEditedInItsDialogShowsWhenTheRestartedWorldRuns) {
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
    ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world));
    EXPECT_EQ(RecordOf1(), edited);
    // The world editor shows the world still: the program has not run and
    // the bubble has no text, so none of its colours is near the object.
    ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
    Passes(3);
    const Picture still = Shown();
    const Box stillObject = BoxOf(still, kObjectColour);
    ASSERT_FALSE(stillObject.empty()) << "the object is not in the world editor's view";
    EXPECT_EQ(LoadU32(GetObjectAttr(1, ATTR_SPEECH_BUBBLE), BUBBLE_TEXT), 0u);
    EXPECT_EQ(PixelsIn(still, stillObject.grown(kNear), kBubbleBackground), 0);
    EXPECT_EQ(PixelsIn(still, stillObject, kBubbleText), 0);
    // Mode > Beholder runs the world: the program puts its text in the bubble.
    QAction* beholder = EnabledMenuItem(ID_MODE_BEHOLDER);
    ASSERT_NE(beholder, nullptr);
    beholder->trigger();
    Passes(5);
    ASSERT_EQ(gModeCode, uint32_t(MODE_BEHOLDER));
    ShootScreen("-running");
    const char* text = static_cast<const char*>(PtrOf(LoadU32(GetObjectAttr(1, ATTR_SPEECH_BUBBLE), BUBBLE_TEXT)));
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "Hello");
    // The view shows the bubble: its background colour on the object,
    // its text's left edge at the centre of the object's box plus the
    // message's x (33) and its top at the centre plus the message's y (40),
    // and the text's colour drawn inside the background.
    const Picture running = Shown();
    const Box object = BoxOf(running, kObjectColour);
    ASSERT_FALSE(object.empty()) << "the object is not in the Beholder's view";
    const int centreX = (object.left + object.right + 1) / 2, centreY = (object.top + object.bottom + 1) / 2;
    const Box bubble = BoxOf(running, kBubbleBackground, object.grown(kNear));
    ASSERT_FALSE(bubble.empty()) << "no bubble near the object";
    EXPECT_EQ(bubble.left, centreX + 33);
    EXPECT_EQ(bubble.top, centreY + 40);
    EXPECT_LE(bubble.right, object.right);
    EXPECT_LE(bubble.bottom, object.bottom);
    EXPECT_GT(PixelsIn(running, bubble, kBubbleText), 0) << "the bubble shows no text";
    RunExitRoutines();
}
