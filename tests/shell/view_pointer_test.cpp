// The pointer over the program's view: the cursor and the help text at
// positions of a world the test made (anchors in browser-style viewing, the
// texture tools in the world editor), a resize that keeps the picture where
// it was, and printing the view to a PDF file and in the preview.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "devices/builtin_devices.h"
#include "editors/world/pointer_tools.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/config.h"
#include "engine/core/display_device.h"
#include "engine/core/engine_state.h"
#include "engine/core/events.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/hierarchy.h"
#include "engine/core/world_db.h"
#include "engine/core/world_reset.h"
#include "engine/run/beholder.h"
#include "engine/shell_services.h"
#include "engine/start/engine_start.h"
#include "engine/storage/world_open.h"
#include "engine/world_editor_services.h"
#include "shell/application.h"
#include "shell/core/command_tables.h"
#include "shell/core/pointer_help.h"
#include "shell/core/view_step.h"
#include "shell/main_frame.h"
#include "shell/view.h"
#include "shell/view_print.h"
#include "tests/support/shell_test_support.h"
#include "tests/support/test_support.h"
#include "tests/support/world_builder.h"

namespace {

using worldtest::Attr;
using worldtest::Bytes;
using worldtest::InsertAttribute;

Bytes Text(const std::string& t) { return Bytes(t.begin(), t.end() + 1); }

// The default world with an anchor on its root (with a target) and a
// description on its one object, saved where the test says.
void MakeAnchorWorld(const std::string& path) {
    ASSERT_EQ(InitEngine(nullptr), 0);
    ResetWorldForRun(gWorldBlock + kChunkHeaderSize, gShapeBlock + kChunkHeaderSize);
    InsertAttribute(0, Attr(ATTR_TEXT, Text("WWWAnchor /next.html WWWTarget _top")));
    InsertAttribute(1, Attr(ATTR_TEXT, Text("WWWDesc \"The first object\"")));
    gDirtyFlags |= CHUNKBIT_WORLD;
    ASSERT_EQ(SaveWorldFile(path.c_str()), 0);
    RunExitRoutines();
}

// A view position whose pick is `object` (0: nothing), searched on a grid; (-1, -1) when none.
QPoint PositionOf(int object, QSize client) {
    for (int y = 8; y < client.height() - 8; y += 6)
        for (int x = 8; x < client.width() - 8; x += 6) {
            T_PICKRESULT pick{0, 0};
            PickAtPoint(int16_t(x), int16_t(y), &pick, kPickSkipNone);
            if (pick.object == object) return {x, y};
        }
    return {-1, -1};
}

QImage CursorPicture(const QCursor& c) { return c.pixmap().toImage(); }

// Accepts the next modal dialog of type D once it is up.
template <class D>
void AcceptWhenUp() {
    QTimer::singleShot(20, [] {
        if (auto* d = qobject_cast<D*>(QApplication::activeModalWidget()))
            d->accept();
        else
            AcceptWhenUp<D>();
    });
}

bool OnPath(const char* program) {
    return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace

// Browser-style viewing on a world whose root carries an anchor and whose one
// object a description: over the object the link cursor and the object's
// description (the root's address and target behind it), over nothing the
// arrow and the idle message; the right button there opens the link popup,
// whose Copy Link Location puts the address on the clipboard.
TEST(ViewPointer, CursorAndHelpAtViewPositionsInBrowserViewing) {
    TempDir dir;
    const std::string world = dir.file("Anchors.ZQL");
    MakeAnchorWorld(world);
    CWinKMXApp app;
    ASSERT_TRUE(app.InitInstance(CommandLineFor(world)));
    StayInTheViewer();
    gMainFrame->resize(720, 560);
    QApplication::processEvents();
    PostEvent(0x4D020030, 0);  // browser-style viewing
    Passes(3);
    ASSERT_EQ(gModeCode, uint32_t(MODE_BROWSER));
    CWinKMXView* view = gMainFrame->View();
    const QPoint onObject = PositionOf(1, view->ClientSize()), onNothing = PositionOf(0, view->ClientSize());
    ASSERT_GE(onObject.x(), 0);
    ASSERT_GE(onNothing.x(), 0);
    const struct {
        QPoint at;
        int32_t cursor;
        const char* help;
    } kRows[] = {
        {onNothing, CURSORID_ARROW, ""},
        {onObject, CURSORID_LINK, "The first object"},
        {onObject, CURSORID_LINK, "The first object"},  // the same help stays
        {onNothing, CURSORID_ARROW, ""},
    };
    for (const auto& r : kRows) {
        SCOPED_TRACE(r.help);
        QTest::mouseMove(view, r.at);
        QApplication::processEvents();
        EXPECT_EQ(gCurrentCursor, r.cursor);
        EXPECT_EQ(CursorPicture(view->cursor()), CursorPicture(ShellCursor(r.cursor)));
        EXPECT_EQ(gMainFrame->statusBar()->currentMessage(), QString::fromLatin1(r.help));
        EXPECT_EQ(view->toolTip(), QString::fromLatin1(r.help));
        EXPECT_STREQ(gToolTipText, r.help);
    }
    // The link cursor is our own picture, not the arrow.
    EXPECT_NE(CursorPicture(ShellCursor(CURSORID_LINK)), CursorPicture(QCursor(Qt::ArrowCursor)));
    QTest::mouseMove(view, onObject);
    EXPECT_STREQ(gAnchorAddress, "/next.html");  // no plug-in base outside plug-in mode
    EXPECT_STREQ(gAnchorTarget, "_top");
    // The right button over the link opens the link popup; its last item copies the address.
    QTest::mouseClick(view, Qt::RightButton, {}, onObject);
    auto* menu = view->findChild<QMenu*>(QStringLiteral("linkMenu"));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_EQ(menu->actions()[2]->text(), QStringLiteral("&Copy Link Location"));
    menu->actions()[2]->trigger();
    menu->close();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("/next.html"));
    RunExitRoutines();
}

// The view keeps its picture where it was when the frame changes size: a
// fixed display mode stays centred in the larger place (left and top
// rounded down to a multiple of 4) inside its border, and the fill mode's
// picture fills the new size from the top-left corner.
TEST(ViewPointer, AResizeKeepsThePicturesPlacement) {
    CWinKMXApp app;
    ASSERT_TRUE(app.InitInstance(""));
    StayInTheViewer();
    gMainFrame->resize(720, 560);
    QApplication::processEvents();
    Passes(2);
    CWinKMXView* view = gMainFrame->View();
    // The fill mode: the picture fills the view after the resize.
    gMainFrame->resize(760, 600);
    QApplication::processEvents();
    Passes(2);
    EXPECT_EQ(view->pos(), QPoint(0, 0));
    EXPECT_EQ(view->size(), view->parentWidget()->size());
    EXPECT_EQ(QSize(DisplayDeviceSurface().width, DisplayDeviceSurface().height), view->ClientSize());
    EXPECT_EQ(view->grab().toImage().convertToFormat(QImage::Format_RGB32),
              CWinKMXView::PresentedImage().convertToFormat(QImage::Format_RGB32));
    // 320 x 240, then a larger frame.
    gMainFrame->OnCommand(ID_INCREASE_RESOLUTION);
    Passes(4);
    ASSERT_EQ(gDisplayMode, 0);
    gMainFrame->resize(800, 640);
    QApplication::processEvents();
    Passes(2);
    const QSize place = view->parentWidget()->size();
    EXPECT_EQ(view->geometry(), QRect((place.width() - 322) / 2 / 4 * 4, (place.height() - 242) / 2 / 4 * 4, 322, 242));
    EXPECT_EQ(view->grab().toImage().convertToFormat(QImage::Format_RGB32).copy(1, 1, 320, 240),
              CWinKMXView::PresentedImage().convertToFormat(QImage::Format_RGB32));
    RunExitRoutines();
}

// File > Print on the default world with no printer: the PDF file's first
// page, rendered by pdftoppm, holds the view's picture at the printable
// area's top-left corner as wide as that area, its aspect kept, and its
// colours where the view has them.
TEST(ViewPointer, PrintingTheDefaultWorldToAPdfFileKeepsItsAspect) {
    if (!OnPath("pdftoppm")) GTEST_SKIP() << "pdftoppm is not installed (scripts/setup installs poppler-utils)";
    TempDir dir;
    CWinKMXApp app;
    ASSERT_TRUE(app.InitInstance(""));
    StayInTheViewer();
    gMainFrame->resize(720, 560);
    QApplication::processEvents();
    Passes(2);
    QPrinter* printer = ShellPrinter();
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(QString::fromStdString(dir.file("view.pdf")));
    AcceptWhenUp<QPrintDialog>();
    gMainFrame->OnCommand(ID_FILE_PRINT);
    EXPECT_EQ(gPrinting, 0);
    ASSERT_TRUE(FileExists(dir.file("view.pdf")));
    const QImage presented = CWinKMXView::PresentedImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(presented.isNull());

    constexpr int kDpi = 72;  // one pixel a point
    const std::string command = "pdftoppm -r " + std::to_string(kDpi) + " -f 1 -l 1 -png '" + dir.file("view.pdf") +
                                "' '" + dir.file("page") + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    QImage page(QString::fromStdString(dir.file("page-1.png")));
    ASSERT_FALSE(page.isNull());
    page = page.convertToFormat(QImage::Format_RGB32);
    const QRectF paper = printer->pageLayout().fullRectPoints();
    const QRectF area = printer->pageLayout().paintRectPoints();
    EXPECT_NEAR(page.width(), paper.width(), 1);
    // The picture is narrower than high on the page than the page is: it
    // takes the area's width, and its height follows the aspect.
    const double width = area.width(), height = width * presented.height() / presented.width();
    ASSERT_LT(height, area.height());
    const QRect picture(int(area.left() + 0.5), int(area.top() + 0.5), int(width), int(height));
    // Outside the picture the page is white; inside, the view's colours at
    // the centres of a 6 x 6 grid.
    EXPECT_EQ(page.pixel(picture.left() + picture.width() / 2, picture.bottom() + 4), qRgb(255, 255, 255));
    EXPECT_EQ(page.pixel(picture.right() + 4 < page.width() ? picture.right() + 4 : picture.left() - 4, picture.top() + 4),
              qRgb(255, 255, 255));
    for (int gy = 0; gy < 6; ++gy)
        for (int gx = 0; gx < 6; ++gx) {
            const double fx = (gx + 0.5) / 6, fy = (gy + 0.5) / 6;
            const QRgb want = presented.pixel(int(fx * presented.width()), int(fy * presented.height()));
            const QRgb got = page.pixel(picture.left() + int(fx * picture.width()), picture.top() + int(fy * picture.height()));
            SCOPED_TRACE(std::to_string(gx) + "," + std::to_string(gy));
            EXPECT_NEAR(qRed(got), qRed(want), 48);
            EXPECT_NEAR(qGreen(got), qGreen(want), 48);
            EXPECT_NEAR(qBlue(got), qBlue(want), 48);
        }
    RunExitRoutines();
}

// File > Print Preview holds the view step while it is open and clears the
// print flag when it closes, after which the steps run again.
TEST(ViewPointer, PrintPreviewHoldsTheStepAndReleasesIt) {
    CWinKMXApp app;
    ASSERT_TRUE(app.InitInstance(""));
    StayInTheViewer();
    QApplication::processEvents();
    Passes(2);
    static int32_t printingWhileOpen;
    static uint32_t framesWhileOpen[2];
    printingWhileOpen = -1;
    WhenShown user(ModalShown<QPrintPreviewDialog>, [](QPrintPreviewDialog* preview) {
        printingWhileOpen = gPrinting;
        // Under an X server, FW_PREVIEW_SHOT names a PNG file for a picture of the screen with the preview.
        if (const char* shot = std::getenv("FW_PREVIEW_SHOT")) {
            preview->resize(900, 700);
            QTest::qWait(1500);
            std::system(("import -window root '" + std::string(shot) + "'").c_str());
        }
        framesWhileOpen[0] = ViewStepFrames();
        Passes(2);
        framesWhileOpen[1] = ViewStepFrames();
        preview->reject();
    });
    gMainFrame->OnCommand(ID_FILE_PRINT_PREVIEW);
    EXPECT_EQ(printingWhileOpen, 1);
    EXPECT_EQ(framesWhileOpen[1], framesWhileOpen[0]);
    EXPECT_EQ(gPrinting, 0);
    const uint32_t frames = ViewStepFrames();
    Passes(2);
    EXPECT_GT(ViewStepFrames(), frames);
    RunExitRoutines();
}

namespace {

// What a print dialog showed: its printers, the file offered and the
// caption of the button that accepts it.
struct PrintDialogSeen {
    QStringList printers;
    QString file, accept;
};

PrintDialogSeen SeeAndAccept(QPrintDialog* d) {
    PrintDialogSeen seen;
    if (auto* printers = d->findChild<QComboBox*>(QStringLiteral("printers")))
        for (int i = 0; i < printers->count(); ++i) seen.printers << printers->itemText(i);
    if (auto* file = d->findChild<QLineEdit*>(QStringLiteral("filename"))) seen.file = file->text();
    for (QDialogButtonBox* box : d->findChildren<QDialogButtonBox*>())
        if (QPushButton* ok = box->button(QDialogButtonBox::Ok)) seen.accept = ok->text();
    d->accept();
    return seen;
}

}  // namespace

// Where no printer is installed, the world editor's File > Print Setup...
// offers the PDF file (the printer there is) under a button that says OK,
// and File > Print afterwards offers the file named after the open world,
// beside it, and prints the view there.
TEST(ViewPointer, PrintSetupWithoutAPrinterOffersThePdfFileNamedAfterTheWorld) {
    if (!QPrinterInfo::availablePrinters().isEmpty()) GTEST_SKIP() << "a printer is installed: the test would print on it";
    TempDir dir;
    const std::string world = dir.file("Harbour Walk.ZQL");
    SaveDefaultWorld(world);
    CWinKMXApp app;
    ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world, true));
    // No file named by the user yet (an earlier test of this process may have).
    ShellPrinter()->setOutputFileName(QString());
    const QString pdf = QString::fromStdString(dir.file("Harbour Walk.pdf"));

    PrintDialogSeen setup, print;
    {
        WhenShown user(ModalShown<QPrintDialog>, [&](QPrintDialog* d) { setup = SeeAndAccept(d); });
        EnabledMenuItem(ID_EDITOR_PRINT_SETUP)->trigger();
        PassesUntil([&] { return user.shown && !QApplication::activeModalWidget(); });
    }
    EXPECT_EQ(setup.accept, QStringLiteral("OK"));
    ASSERT_EQ(setup.printers.size(), 1) << "the PDF file is the one printer";
    EXPECT_TRUE(setup.printers[0].contains(QStringLiteral("PDF"))) << setup.printers[0].toStdString();
    EXPECT_EQ(setup.file, pdf);
    EXPECT_EQ(ShellPrinter()->outputFileName(), pdf);
    {
        WhenShown user(ModalShown<QPrintDialog>, [&](QPrintDialog* d) { print = SeeAndAccept(d); });
        EnabledMenuItem(ID_EDITOR_PRINT)->trigger();
        PassesUntil([&] { return user.shown && !QApplication::activeModalWidget(); });
    }
    EXPECT_EQ(print.file, pdf);
    EXPECT_TRUE(FileExists(pdf.toStdString())) << "the view printed to it";
    RunExitRoutines();
}
