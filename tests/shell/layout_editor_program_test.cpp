// The layout editor in the Qt program, as a user reaches it: Mode > Layout
// Editor, the whole-screen window clicked (selected), sized by its top-left
// handle and moved by its centre handle with the mouse, the element commands offered, the
// editor left (which commits), the world saved and the program started again
// on it: the window is where it was put.
//
// A user's new instrument: the status bar says nothing is selected, the kind
// is chosen in the list, the instrument's dialog is given a width and no
// place, and a click on the screen puts the instrument there with that
// width, even a click whose press and release come in together.
//
// A Decimal instrument typed in the dialog shows its value in the viewer's
// frames right after the editor is left, and again after save and restart.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "devices/builtin_devices.h"
#include "devices/image_codec.h"
#include "editors/layout/layout_mode_state.h"
#include "editors/layout/layout_view.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/display_device.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_routines.h"
#include "engine/core/view_record.h"
#include "engine/core/views.h"
#include "engine/run/beholder.h"
#include "engine/run/background.h"
#include "engine/storage/world_open.h"
#include "shell/application.h"
#include "shell/core/command_tables.h"
#include "shell/core/frame_bars.h"
#include "shell/core/layout_element_dialogs.h"
#include "shell/core/main_loop.h"
#include "shell/core/pick_dialogs.h"
#include "shell/core/shell_state.h"
#include "shell/core/view_step.h"
#include "shell/editor_status_bar.h"
#include "shell/main_frame.h"
#include "shell/view.h"
#include "tests/support/shell_test_support.h"
#include "tests/support/test_support.h"

namespace {

// Runs the steps in turn, each two passes of the loop after the one before,
// while the program's passes run, until all ran and `done` holds.
void RunSteps(const std::vector<std::function<void()>>& work, std::function<bool()> done) {
    LoopSteps user;
    for (const auto& w : work) user.steps.push_back({[] { return true; }, w});
    user.During([&] { PassesUntil([&] { return user.done == user.steps.size() && done(); }); });
}

int WindowElement() {
    for (int k = 0; k < kLayoutElementSlots; ++k)
        if (gLayoutElements[k].kind == LAYKIND_WINDOW && gLayoutElements[k].view == 1) return k;
    return -1;
}

}  // namespace

TEST(LayoutEditorProgram, AWindowSizedWithTheMouseIsWhereItWasPutAfterSaveAndRestart) {
    TempDir dir;
    const std::string world = dir.file("Laid Out.ZQL");
    const std::string saved = dir.file("Laid Out Again.ZQL");
    SaveDefaultWorld(world);
    int16_t wantLeft = 0, wantTop = 0, wantRight = 0, wantBottom = 0;
    {
        CWinKMXApp app;
        ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world, true));
        EnabledMenuItem(ID_MODE_LAYOUT)->trigger();
        Passes(3);
        ASSERT_EQ(gModeCode, MODE_LAYOUT_EDITOR);
        EXPECT_EQ(gEditorKind, EDITOR_LAYOUT);
        ShowMenus();
        EXPECT_TRUE(MenuAction(ID_MODE_LAYOUT)->isChecked());
        EXPECT_TRUE(MenuAction(ID_LAYOUT_NEW_WINDOW)->isEnabled());
        EXPECT_TRUE(MenuAction(ID_LAYOUT_SHOW_WINDOWS)->isEnabled());
        EXPECT_TRUE(MenuAction(ID_LAYOUT_SHOW_WINDOWS)->isChecked());
        // What would find nothing to work on is grey: Duplicate and Delete
        // with nothing selected, Discard Changes with nothing changed, the
        // Unload ... Picture items with no picture loaded.
        for (uint32_t id : {ID_LAYOUT_DUPLICATE, ID_LAYOUT_DELETE, ID_SHAPE_DISCARD_CHANGES,
                            ID_LAYOUT_UNLOAD_LAYOUT_PICTURE, ID_LAYOUT_UNLOAD_WINDOW_PICTURE})
            EXPECT_FALSE(MenuAction(id)->isEnabled()) << id;

        // The window covers the screen; a click selects it.
        const int w = WindowElement();
        ASSERT_GE(w, 0);
        const T_LAYOUTELEMENT start = gLayoutElements[w];
        ASSERT_LE(start.left, 1);
        ASSERT_LE(start.top, 1);
        ASSERT_GT(start.right, 100);
        QWidget* view = gMainFrame->View();
        const QPoint middle((start.left + start.right) / 3, (start.top + start.bottom) / 3);
        auto press = [view](QPoint at) { QTest::mousePress(view, Qt::LeftButton, {}, at); };
        auto release = [view](QPoint at) { QTest::mouseRelease(view, Qt::LeftButton, {}, at); };
        RunSteps({[&] { QTest::mouseMove(view, middle); }, [&] { press(middle); }, [&] { release(middle); }},
                 [&] { return (gLayoutElements[WindowElement()].flags & LAYELEM_CURRENT) != 0; });
        ASSERT_NE(gLayoutElements[WindowElement()].flags & LAYELEM_CURRENT, 0);
        // With the window selected, Duplicate and Delete act on it.
        ShowMenus();
        EXPECT_TRUE(MenuAction(ID_LAYOUT_DUPLICATE)->isEnabled());
        EXPECT_TRUE(MenuAction(ID_LAYOUT_DELETE)->isEnabled());

        // Its top-left handle dragged to the middle of the screen: the
        // edges move in steps of 2 pixels from the right and bottom edges.
        const QPoint corner(start.left + 1, start.top + 1);
        const QPoint to(start.right / 2 + 1, start.bottom / 2 + 1);
        wantRight = start.right;
        wantBottom = start.bottom;
        wantLeft = int16_t(wantRight - 2 * ((wantRight - to.x()) / 2));
        wantTop = int16_t(wantBottom - 2 * ((wantBottom - to.y()) / 2));
        bool dragReleased = false;
        RunSteps({[&] { QTest::mouseMove(view, corner); },
                  [&] {
                      DuringPress({[&] { QTest::mouseMove(view, corner + QPoint(40, 30)); },
                                   [&] { QTest::mouseMove(view, to); },
                                   [&] {
                                       release(to);
                                       dragReleased = true;
                                   }},
                                  [&] { press(corner); });
                  }},
                 [&] { return dragReleased && gLayoutElements[WindowElement()].left != start.left; });
        Passes(5);
        {
            const T_LAYOUTELEMENT& sized = gLayoutElements[WindowElement()];
            EXPECT_EQ(sized.left, wantLeft);
            EXPECT_EQ(sized.top, wantTop);
            EXPECT_EQ(sized.right, wantRight);
            EXPECT_EQ(sized.bottom, wantBottom);
        }
        // Then moved by its centre handle 200 pixels left and 150 up, well
        // inside every screen the program shows.
        const QPoint centre((wantLeft + wantRight) / 2, (wantTop + wantBottom) / 2);
        const QPoint moved = centre - QPoint(200, 150);
        dragReleased = false;
        RunSteps({[&] { QTest::mouseMove(view, centre); },
                  [&] {
                      DuringPress({[&] { QTest::mouseMove(view, centre - QPoint(100, 70)); },
                                   [&] { QTest::mouseMove(view, moved); },
                                   [&] {
                                       release(moved);
                                       dragReleased = true;
                                   }},
                                  [&] { press(centre); });
                  }},
                 [&] { return dragReleased && gLayoutElements[WindowElement()].left != wantLeft; });
        Passes(5);
        wantLeft -= 200, wantRight -= 200, wantTop -= 150, wantBottom -= 150;
        const T_LAYOUTELEMENT& sized = gLayoutElements[WindowElement()];
        EXPECT_EQ(sized.left, wantLeft);
        EXPECT_EQ(sized.top, wantTop);
        EXPECT_EQ(sized.right, wantRight);
        EXPECT_EQ(sized.bottom, wantBottom);
        EXPECT_TRUE(gLayoutChanged);
        ShowMenus();
        EXPECT_TRUE(MenuAction(ID_SHAPE_DISCARD_CHANGES)->isEnabled());  // the change can be discarded now
        ShootScreen();

        // Mode > World Editor leaves the layout editor, which commits; the world saved.
        EnabledMenuItem(ID_MODE_WORLD)->trigger();
        Passes(3);
        ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
        EXPECT_FALSE(gLayoutChanged);
        EXPECT_NE(gDirtyFlags & CHUNKBIT_CONFIG, 0u);
        ASSERT_EQ(SaveWorldFile(saved.c_str()), 0);
        RunExitRoutines();
    }
    // Started again on the saved world: the window's record holds the new
    // geometry (no longer the whole screen, its scales following it), and
    // the layout editor shows it there.
    CWinKMXApp app;
    ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, saved, true));
    const uint8_t* v = ViewRecord(1);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(LoadU16(v, VIEWREC_FLAGS) & (VIEWFLAG_WHOLE_SCREEN | VIEWFLAG_ASPECT), VIEWFLAG_ASPECT);
    // The centre halfway between the edges, the half sizes from it to the left and top edges.
    const int16_t cx = int16_t(wantLeft + (wantRight - wantLeft) / 2), cy = int16_t(wantTop + (wantBottom - wantTop) / 2);
    EXPECT_EQ(LoadI16(v, VIEWREC_CENTRE_X), cx);
    EXPECT_EQ(LoadI16(v, VIEWREC_HALF_WIDTH), cx - wantLeft);
    EXPECT_EQ(LoadI16(v, VIEWREC_CENTRE_Y), cy);
    EXPECT_EQ(LoadI16(v, VIEWREC_HALF_HEIGHT), cy - wantTop);
    EnabledMenuItem(ID_MODE_LAYOUT)->trigger();
    Passes(3);
    ASSERT_EQ(gModeCode, MODE_LAYOUT_EDITOR);
    const int w = WindowElement();
    ASSERT_GE(w, 0);
    EXPECT_EQ(gLayoutElements[w].left, wantLeft);
    EXPECT_EQ(gLayoutElements[w].right, wantRight);
    EXPECT_EQ(gLayoutElements[w].bottom, wantBottom);
    Passes(2);
    ShootScreen("-again");
    RunExitRoutines();
}

namespace {

QPushButton* Control(QWidget* w, int32_t id) { return w->findChild<QPushButton*>(QStringLiteral("ctl%1").arg(id)); }

// Types into a dialog's line edit as a user does: the field clicked, its
// text selected with the keys and typed over.
void TypeInto(QWidget* dialog, int32_t id, const char* text) {
    auto* e = dialog->findChild<QLineEdit*>(QStringLiteral("ctl%1").arg(id));
    ASSERT_NE(e, nullptr) << "no field " << id;
    QTest::mouseClick(e, Qt::LeftButton);
    QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(e, QString::fromLatin1(text));
}

// Answers the modal windows of a new instrument as they come: the kind list
// with "Decimal number", the number dialog with its place,
// size and value typed in (photographed first).
struct InstrumentUser {
    int lists = 0, dialogs = 0;
    QTimer timer;
    InstrumentUser() {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w || !w->isVisible()) return;
            if (auto* list = w->findChild<QListWidget*>(QStringLiteral("ctl%1").arg(IDC_PICKMULTI_LIST))) {
                const auto rows = list->findItems(QStringLiteral("Decimal number"), Qt::MatchExactly);
                if (rows.isEmpty()) return;
                ++lists;
                list->setCurrentItem(rows.front());
                emit list->itemClicked(rows.front());
                if (QPushButton* ok = Control(w, IDOK)) ok->click();
                return;
            }
            if (w->findChild<QLineEdit*>(QStringLiteral("ctl%1").arg(IDC_LINSTR_VALUE))) {
                ++dialogs;
                const std::pair<int32_t, const char*> fields[] = {{IDC_LINSTR_X, "40"},
                                                                  {IDC_LINSTR_Y, "60"},
                                                                  {IDC_LINSTR_WIDTH, "6"},
                                                                  {IDC_LINSTR_HEIGHT, "1"},
                                                                  {IDC_LINSTR_VALUE, "4321"}};
                for (auto [id, text] : fields) TypeInto(w, id, text);
                ShootScreen("-dialog");
                if (QPushButton* ok = Control(w, IDOK)) ok->click();
            }
        });
        timer.start(0);
    }
};

// The first number instrument of the chain of windows from the main view.
uint8_t* NumberInstrument() {
    int32_t n = gMainViewNumber;
    for (int steps = 0; steps < kMaxViews && n >= 1; ++steps) {
        uint8_t* v = ViewRecord(n);
        if (!v) return nullptr;
        for (int32_t s = 0; s < ViewInstrumentCount(v); ++s) {
            uint8_t* r = v + VIEWREC_INSTRUMENTS + kInstrumentRecordSize * s;
            if (LoadI16(r, INSTR_KIND) == 0) return r;
        }
        n = LoadI16(v, VIEWREC_NEXT);
    }
    return nullptr;
}

// The glyphs of the system font from the font's source (content/font.txt):
// rows of '#' (set) and '.' (clear) per character, cells 6 x 8.
constexpr int kCellW = 6, kCellH = 8;
std::map<char, std::vector<std::string>> SystemFontGlyphs(const std::string& text) {
    std::ifstream in(std::string(FW_SOURCE_DIR) + "/content/font.txt");
    std::map<char, std::vector<std::string>> glyphs;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("char ", 0) != 0) continue;
        const std::string name = line.substr(5);
        const char c = name == "space" ? ' ' : name.size() == 1 ? name[0] : '\0';
        if (!c || text.find(c) == std::string::npos) continue;
        std::vector<std::string> rows;
        for (int r = 0; r < kCellH && std::getline(in, line); ++r) rows.push_back(line);
        glyphs[c] = rows;
    }
    return glyphs;
}

// What the viewer's last presented frame shows at x, y against `text` drawn
// in the system font, colour `ink` on `paper`: "" when every pixel of its
// cells matches, else the first that does not.
std::string FrameShowsText(int x, int y, const std::string& text, uint8_t ink, uint8_t paper) {
    const T_DISPLAYSURFACE s = DisplayDeviceSurface();
    if (!s.presented) return "no frame";
    const auto glyphs = SystemFontGlyphs(text);
    for (size_t i = 0; i < text.size(); ++i) {
        const auto g = glyphs.find(text[i]);
        if (g == glyphs.end() || g->second.size() != size_t(kCellH)) return std::string("no glyph for ") + text[i];
        for (int row = 0; row < kCellH; ++row)
            for (int col = 0; col < kCellW; ++col) {
                const int px = x + int(i) * kCellW + col, py = y + row;
                if (px >= s.width || py >= s.height) return "off the screen";
                const uint8_t want = g->second[size_t(row)][size_t(col)] == '#' ? ink : paper;
                const uint8_t got = s.presented[size_t(py) * size_t(s.width) + size_t(px)];
                if (got != want)
                    return "pixel (" + std::to_string(px) + ", " + std::to_string(py) + ") of '" + text[i] + "' is " +
                           std::to_string(got) + ", not " + std::to_string(want);
            }
    }
    return "";
}

// Runs the viewer's passes until `frames` more frames were presented.
void ViewerFrames(int frames) {
    const int32_t until = DisplayDeviceSurface().presentCount + frames;
    PassesUntil([&] { return DisplayDeviceSurface().presentCount >= until; });
    ASSERT_GE(DisplayDeviceSurface().presentCount, until);
}

}  // namespace

// A Decimal instrument typed in the layout editor (width 6, value 4321, at
// 40, 60 on the world's window), the editor left for the viewer: the
// viewer's frames show "  4321" there, frame after frame (the view's
// picture is drawn over the instrument each frame), in the new variable's
// colours (15 on 1). Saved and started again, the viewer shows it again.
TEST(LayoutEditorProgram, ANumberInstrumentAddedInTheEditorShowsItsVariableInTheViewerAndAfterRestart) {
    TempDir dir;
    const std::string world = dir.file("Instrumented.ZQL");
    const std::string saved = dir.file("Instrumented Again.ZQL");
    SaveDefaultWorld(world);
    constexpr uint8_t kInk = 15, kPaper = 1;  // the style of a new variable, 0x0F010000
    const std::string shown = "  4321";       // 4321 right-aligned in 6 digits
    int16_t variable = -1;
    {
        CWinKMXApp app;
        ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world, true));
        EnabledMenuItem(ID_MODE_LAYOUT)->trigger();
        Passes(3);
        ASSERT_EQ(gModeCode, MODE_LAYOUT_EDITOR);
        ASSERT_EQ(NumberInstrument(), nullptr);
        {
            InstrumentUser user;
            EnabledMenuItem(ID_LAYOUT_NEW_INSTRUMENT)->trigger();
            PassesUntil([&] { return NumberInstrument() != nullptr; });
            EXPECT_EQ(user.lists, 1);
            EXPECT_EQ(user.dialogs, 1);
        }
        const uint8_t* r = NumberInstrument();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(LoadI16(r, INSTR_X), 40);
        EXPECT_EQ(LoadI16(r, INSTR_Y), 60);
        EXPECT_EQ(LoadI16(r, INSTR_WIDTH), 6);
        variable = LoadI16(r, INSTR_VARIABLE);
        ASSERT_GE(variable, 0);
        EXPECT_EQ(gInstrumentVariables[variable], 4321u);
        Passes(5);
        ShootScreen("-instrument");

        // Mode > Beholder straight from the layout editor.
        EnabledMenuItem(ID_MODE_BEHOLDER)->trigger();
        ASSERT_NO_FATAL_FAILURE(ViewerFrames(3));
        ASSERT_EQ(gModeCode, uint32_t(MODE_BEHOLDER));
        EXPECT_EQ(FrameShowsText(40, 60, shown, kInk, kPaper), "") << "in the viewer";
        ASSERT_NO_FATAL_FAILURE(ViewerFrames(3));
        EXPECT_EQ(FrameShowsText(40, 60, shown, kInk, kPaper), "") << "three frames later";
        ShootScreen("-viewer");
        ASSERT_EQ(SaveWorldFile(saved.c_str()), 0);
        RunExitRoutines();
    }
    // Started again: the instrument is there, and the viewer draws it with
    // its variable's value.
    CWinKMXApp app;
    ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, saved, true));
    EXPECT_EQ(gInstrumentVariables[variable], 4321u);
    const uint8_t* r = NumberInstrument();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(LoadI16(r, INSTR_VARIABLE), variable);
    EXPECT_EQ(LoadI16(r, INSTR_WIDTH), 6);
    if (gModeCode != uint32_t(MODE_BEHOLDER)) EnabledMenuItem(ID_MODE_BEHOLDER)->trigger();
    ASSERT_NO_FATAL_FAILURE(ViewerFrames(3));
    EXPECT_EQ(FrameShowsText(40, 60, shown, kInk, kPaper), "") << "after the restart";
    ShootScreen("-viewer-again");
    RunExitRoutines();
}

// Two Decimal instruments made one after the other in the editor (on a
// world whose configuration ends right after its end mark, as saved worlds
// and the templates do): each has a variable of its own (the first free
// one), so each shows its own value, and the variables' entries are kept in
// the configuration.
TEST(LayoutEditorProgram, EachNewInstrumentTakesAVariableOfItsOwn) {
    TempDir dir;
    const std::string world = dir.file("Two Instruments.ZQL");
    SaveDefaultWorld(world);
    CWinKMXApp app;
    ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world, true));
    EnabledMenuItem(ID_MODE_LAYOUT)->trigger();
    Passes(3);
    ASSERT_EQ(gModeCode, MODE_LAYOUT_EDITOR);
    auto instruments = [] {
        std::vector<const uint8_t*> found;
        const uint8_t* v = ViewRecord(gMainViewNumber);
        for (int32_t s = 0; v && s < ViewInstrumentCount(v); ++s)
            if (LoadI16(v + VIEWREC_INSTRUMENTS + kInstrumentRecordSize * s, INSTR_KIND) == 0)
                found.push_back(v + VIEWREC_INSTRUMENTS + kInstrumentRecordSize * s);
        return found;
    };
    for (size_t made = 1; made <= 2; ++made) {
        InstrumentUser user;
        EnabledMenuItem(ID_LAYOUT_NEW_INSTRUMENT)->trigger();
        PassesUntil([&] { return instruments().size() >= made; });
        ASSERT_EQ(instruments().size(), made);
    }
    const auto both = instruments();
    EXPECT_EQ(LoadI16(both[0], INSTR_VARIABLE), 0);
    EXPECT_EQ(LoadI16(both[1], INSTR_VARIABLE), 1);
    const uint8_t* defaults = FindConfigEntryInBlock(gLayoutBlock, gLayoutBlockUsed, CFG_INSTRUMENTS, 0);
    ASSERT_NE(defaults, nullptr);
    EXPECT_EQ(ConfigEntryLength(defaults), kConfigEntryHead + 2 * kInstrumentEntrySize + 2);
    RunExitRoutines();
}

namespace {

// The first number instrument once it has a place (a new one has none
// until the user gives it one).
uint8_t* PlacedInstrument() {
    uint8_t* r = NumberInstrument();
    return r && LoadI16(r, INSTR_X) != -1 && LoadI16(r, INSTR_Y) != -1 ? r : nullptr;
}

// A user who places a new instrument: the kind list answered with "Decimal
// number" and OK, the instrument's dialog with a width of 6 typed and OK
// (the place left open); once the
// engine waits for the place (a pump after the dialog went, so the input
// the dialog's end drops is not this), a click at `at` whose press and
// release the next pump brings in together. When two more pumps go by
// without the instrument, the click was missed: a press and, at the next
// tick, a release free the editor's wait.
struct PlacingUser {
    QPoint at;
    int lists = 0, dialogs = 0;
    bool clicked = false, missed = false, released = false;
    uint32_t closedPump = 0, clickPump = 0;
    QTimer timer;
    explicit PlacingUser(QPoint where) : at(where) {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            QWidget* view = gMainFrame->View();
            QWidget* w = QApplication::activeModalWidget();
            if (w && w->isVisible()) {
                if (auto* list = w->findChild<QListWidget*>(QStringLiteral("ctl%1").arg(IDC_PICKMULTI_LIST))) {
                    const auto rows = list->findItems(QStringLiteral("Decimal number"), Qt::MatchExactly);
                    if (rows.isEmpty()) return;
                    ++lists;
                    list->setCurrentItem(rows.front());
                    emit list->itemClicked(rows.front());
                    if (QPushButton* ok = Control(w, IDOK)) ok->click();
                } else if (w->findChild<QLineEdit*>(QStringLiteral("ctl%1").arg(IDC_LINSTR_VALUE))) {
                    ++dialogs;
                    TypeInto(w, IDC_LINSTR_WIDTH, "6");
                    closedPump = PumpCount();
                    if (QPushButton* ok = Control(w, IDOK)) ok->click();
                }
                return;
            }
            auto mouse = [view](QEvent::Type type, QPoint p) {
                const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
                return new QMouseEvent(type, QPointF(p), view->mapToGlobal(QPointF(p)), Qt::LeftButton, held, Qt::NoModifier);
            };
            if (dialogs == 1 && !clicked && PumpCount() > closedPump + 1) {
                clicked = true;
                clickPump = PumpCount();
                QCoreApplication::postEvent(view, mouse(QEvent::MouseButtonPress, at));
                QCoreApplication::postEvent(view, mouse(QEvent::MouseButtonRelease, at));
            } else if (clicked && !missed && !PlacedInstrument() && PumpCount() > clickPump + 2) {
                missed = true;
                std::unique_ptr<QMouseEvent> press(mouse(QEvent::MouseButtonPress, at));
                QCoreApplication::sendEvent(view, press.get());
            } else if (missed && !released) {
                released = true;
                std::unique_ptr<QMouseEvent> release(mouse(QEvent::MouseButtonRelease, at));
                QCoreApplication::sendEvent(view, release.get());
            }
        });
        timer.start(0);
    }
};

// Where the engine sees a point of the view (inside its one-pixel border when it has one).
QPoint EnginePoint(QPoint at) {
    const int border = gMainFrame->View()->Bordered() ? 1 : 0;
    return at - QPoint(border, border);
}

QString LayoutStatusField(int i) {
    CEditorStatusBar* bar = gMainFrame->EditorStatusBar(BAR_LAYOUT_STATUS);
    return bar && bar->isVisible() && i < bar->FieldCount() && bar->Field(i)->isVisible() ? bar->Field(i)->text() : QString();
}

}  // namespace

TEST(LayoutEditorProgram, ANewInstrumentGoesWhereTheUserClicks) {
    TempDir dir;
    const std::string world = dir.file("Clicked Instrument.ZQL");
    const std::string saved = dir.file("Clicked Instrument Again.ZQL");
    SaveDefaultWorld(world);
    const QPoint at(120, 90);
    {
        CWinKMXApp app;
        ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world, true));
        EnabledMenuItem(ID_MODE_LAYOUT)->trigger();
        Passes(3);
        ASSERT_EQ(gModeCode, MODE_LAYOUT_EDITOR);
        EXPECT_EQ(LayoutStatusField(0), QStringLiteral("No Item Selected"));
        ASSERT_EQ(NumberInstrument(), nullptr);
        PlacingUser user(at);
        EnabledMenuItem(ID_LAYOUT_NEW_INSTRUMENT)->trigger();
        PassesUntil([&] { return user.clicked; });
        PassesUntil([&] { return PlacedInstrument() != nullptr; });
        EXPECT_EQ(user.lists, 1);
        EXPECT_EQ(user.dialogs, 1);
        EXPECT_TRUE(user.clicked);
        EXPECT_FALSE(user.missed) << "the click whose press and release came together was not seen";
        const uint8_t* r = PlacedInstrument();
        ASSERT_NE(r, nullptr);
        const QPoint pixel = EnginePoint(at);
        EXPECT_EQ(LoadI16(r, INSTR_X), pixel.x());
        EXPECT_EQ(LoadI16(r, INSTR_Y), pixel.y());
        EXPECT_EQ(LoadI16(r, INSTR_WIDTH), 6) << "the width typed in the dialog";
        EXPECT_EQ(LoadI16(r, INSTR_HEIGHT), 1);
        Passes(2);
        EXPECT_EQ(LayoutStatusField(0), QStringLiteral("Instrument 1"));
        ShootScreen("-clicked");
        ASSERT_NO_FATAL_FAILURE(SaveInTheWorldEditorAndStop(saved));
    }
    CWinKMXApp app;
    ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, saved, true));
    const uint8_t* r = PlacedInstrument();
    ASSERT_NE(r, nullptr);
    const QPoint pixel = EnginePoint(at);
    EXPECT_EQ(LoadI16(r, INSTR_X), pixel.x());
    EXPECT_EQ(LoadI16(r, INSTR_Y), pixel.y());
    EXPECT_EQ(LoadI16(r, INSTR_WIDTH), 6);
    RunExitRoutines();
}

// Load Window Picture... with the file choice cancelled leaves the views'
// background as it was: the viewer and the world editor still draw the sky
// and the ground. A picture loaded makes it the pictures'; Unload Window
// Picture (its question answered OK) gives the sky back.
TEST(LayoutEditorProgram, AWindowPictureCancelledOrUnloadedLeavesTheSkyAsItWas) {
    TempDir dir;
    const std::string world = dir.file("Sky.ZQL");
    SaveDefaultWorld(world);
    T_PICTURE picture;
    picture.width = 8, picture.height = 4;
    picture.pixels.assign(32, 9);
    picture.palette.assign(768, 0);
    for (int i = 0; i < 768; ++i) picture.palette[size_t(i)] = uint8_t(i / 3);
    std::vector<uint8_t> png;
    ASSERT_TRUE(EncodePng(picture, &png));
    const std::string file = dir.file("Backdrop.png");
    WriteBytes(file, png);

    CWinKMXApp app;
    ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world, true));
    ASSERT_EQ(gBackgroundMode, BACKGROUND_HORIZON) << "the default world shows the horizon";
    EnabledMenuItem(ID_MODE_LAYOUT)->trigger();
    Passes(3);
    ASSERT_EQ(gModeCode, MODE_LAYOUT_EDITOR);
    // Every question on the way (a picture's palette, the undo that will be lost) answered as offered.
    QTimer answers;
    QObject::connect(&answers, &QTimer::timeout, [] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible() || qobject_cast<QFileDialog*>(w)) return;
        for (QPushButton* b : w->findChildren<QPushButton*>())
            if (b->isVisible() && (b->text().remove(QLatin1Char('&')) == QStringLiteral("Leave") ||
                                   b->text().remove(QLatin1Char('&')) == QStringLiteral("OK"))) {
                b->click();
                return;
            }
    });
    answers.start(kYieldMs);

    auto chooseFile = [](const std::string& path) {
        return [path](QFileDialog* d) {
            if (path.empty()) {
                d->reject();
                return;
            }
            TypeFileChoice(d, QString::fromStdString(path));
            QMetaObject::invokeMethod(d, "accept", Qt::DirectConnection);
        };
    };
    {
        WhenShown user(ModalShown<QFileDialog>, chooseFile(""));
        EnabledMenuItem(ID_LAYOUT_LOAD_WINDOW_PICTURE)->trigger();
        PassesUntil([&] { return user.shown && !QApplication::activeModalWidget(); });
    }
    EXPECT_EQ(gBackgroundMode, BACKGROUND_HORIZON) << "no picture was loaded";
    {
        WhenShown user(ModalShown<QFileDialog>, chooseFile(file));
        EnabledMenuItem(ID_LAYOUT_LOAD_WINDOW_PICTURE)->trigger();
        PassesUntil([&] { return user.shown && !QApplication::activeModalWidget(); });
    }
    Passes(2);
    EXPECT_EQ(gBackgroundMode, BACKGROUND_PICTURE);
    EnabledMenuItem(ID_LAYOUT_UNLOAD_WINDOW_PICTURE)->trigger();
    PassesUntil([&] { return !QApplication::activeModalWidget(); });
    Passes(2);
    answers.stop();
    EXPECT_EQ(gBackgroundMode, BACKGROUND_HORIZON) << "the sky is back";

    // The viewer draws the sky and the ground: more than one colour in the view.
    EnabledMenuItem(ID_MODE_BEHOLDER)->trigger();
    Passes(4);
    const QImage shown = CWinKMXView::PresentedImage();
    ASSERT_FALSE(shown.isNull());
    QSet<QRgb> colours;
    for (int y = 0; y < shown.height(); y += 8) colours.insert(shown.pixel(shown.width() / 2, y));
    EXPECT_GT(colours.size(), 1) << "one colour from top to bottom";
    ShootScreen();
    RunExitRoutines();
}
