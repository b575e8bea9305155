// The in-world text editor's Print in the Qt program: its print step goes to
// the application's printer (here a PDF file, as where no printer is
// installed), after the print dialog. The PDF holds as many pages as the
// printable height takes lines, and page 1, rendered, shows the first line.
// The text window's Print (a program's text) writes the PDF file too.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPrintDialog>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "editors/world/world_tree.h"
#include "engine/dialogue/text_editor.h"
#include "shell/application.h"
#include "shell/core/command_tables.h"
#include "shell/core/text_window.h"
#include "shell/main_frame.h"
#include "shell/view_print.h"
#include "tests/support/shell_test_support.h"
#include "tests/support/test_support.h"

namespace {

// A printed text's margin: 20 mm, in points.
constexpr double kPointsPerInch = 72.0;
constexpr double kMarginPoints = 20.0 / 25.4 * kPointsPerInch;

template <class D>
void AcceptWhenUp() {
    QTimer::singleShot(20, [] {
        if (auto* d = qobject_cast<D*>(QApplication::activeModalWidget()))
            d->accept();
        else
            AcceptWhenUp<D>();
    });
}

template <class D>
void RejectWhenUp() {
    QTimer::singleShot(20, [] {
        if (auto* d = qobject_cast<D*>(QApplication::activeModalWidget()))
            d->reject();
        else
            RejectWhenUp<D>();
    });
}

bool OnPath(const char* program) {
    return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

std::string Output(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        pclose(p);
    }
    return out;
}

std::string FirstLine(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.find_first_not_of(" \f\r") != std::string::npos) return line;
    return {};
}

}  // namespace

TEST(TextEditorPrint, AWorldTextPrintsToPdfPagesWithItsFirstLineOnTop) {
    if (!OnPath("pdftoppm") || !OnPath("pdftotext") || !OnPath("pdfinfo"))
        GTEST_SKIP() << "poppler-utils is not installed (scripts/setup installs it)";
    TempDir dir;
    CWinKMXApp app;
    ASSERT_TRUE(app.InitInstance(""));
    StayInTheViewer();
    QApplication::processEvents();
    Passes(2);
    ASSERT_NE(gTextBlockPrinter, nullptr);
    QPrinter* printer = ShellPrinter();
    printer->setOutputFormat(QPrinter::PdfFormat);
    const std::string pdf = dir.file("note.pdf");
    printer->setOutputFileName(QString::fromStdString(pdf));

    // 150 lines ended by CR, as the world keeps texts.
    constexpr int kLines = 150;
    std::string text;
    for (int i = 1; i <= kLines; ++i) text += "Line " + std::to_string(i) + " of the note\r";

    // The pages worked out: the paper's height less a margin of 20 mm above
    // and below (the printable area reaches past them) over the printer
    // font's line height.
    int perPage = 0;
    {
        QPrinter probe(QPrinter::HighResolution);
        probe.setOutputFormat(QPrinter::PdfFormat);
        probe.setOutputFileName(QString::fromStdString(dir.file("probe.pdf")));
        probe.setPageLayout(printer->pageLayout());
        QPainter p(&probe);
        const QRectF paper = printer->pageLayout().fullRectPoints();
        ASSERT_GT(printer->pageLayout().paintRectPoints().height(), paper.height() - 2 * kMarginPoints);
        const int height = int((paper.height() - 2 * kMarginPoints) * probe.resolution() / kPointsPerInch);
        const int line = std::max(p.fontMetrics().lineSpacing(), p.fontMetrics().boundingRect(QStringLiteral("test")).height());
        perPage = height / line;
        p.end();
    }
    ASSERT_GT(perPage, 0);
    const int pages = (kLines + perPage - 1) / perPage;
    ASSERT_GT(pages, 1) << "the text is long enough for two pages";

    AcceptWhenUp<QPrintDialog>();
    EXPECT_NE(PrintTextBlock(text.data(), int32_t(text.size())), 0);
    ASSERT_TRUE(FileExists(pdf));
    const std::string info = Output("pdfinfo '" + pdf + "'");
    int printed = -1;
    if (const size_t at = info.find("Pages:"); at != std::string::npos) printed = std::atoi(info.c_str() + at + 6);
    EXPECT_EQ(printed, pages) << info;
    EXPECT_EQ(FirstLine(Output("pdftotext -layout -f 1 -l 1 '" + pdf + "' -")), "Line 1 of the note");
    EXPECT_EQ(FirstLine(Output("pdftotext -layout -f 2 -l 2 '" + pdf + "' -")),
              "Line " + std::to_string(perPage + 1) + " of the note");

    // Rendered at 72 dots per inch (a dot a point), page 1 has ink in its
    // first line's band 20 mm (57 points) in from the paper's top-left
    // corner, and none nearer the paper's edges.
    ASSERT_EQ(std::system(("pdftoppm -r 72 -f 1 -l 1 -png '" + pdf + "' '" + dir.file("page") + "'").c_str()), 0);
    QImage page(QString::fromStdString(dir.file("page-1.png")));
    ASSERT_FALSE(page.isNull());
    page = page.convertToFormat(QImage::Format_RGB32);
    auto inkIn = [&page](int x0, int y0, int x1, int y1) {
        int ink = 0;
        for (int y = std::max(0, y0); y < std::min(page.height(), y1); ++y)
            for (int x = std::max(0, x0); x < std::min(page.width(), x1); ++x)
                if (qGray(page.pixel(x, y)) < 128) ++ink;
        return ink;
    };
    const int margin = int(kMarginPoints);
    EXPECT_GT(inkIn(margin, margin, margin + 120, margin + 14), 20) << "the first line";
    EXPECT_EQ(inkIn(0, 0, page.width(), margin - 1), 0) << "nothing in the top margin";
    EXPECT_EQ(inkIn(0, 0, margin - 1, page.height()), 0) << "nothing in the left margin";

    // A cancelled print dialog is the user's choice: no failure, nothing written.
    std::remove(pdf.c_str());
    RejectWhenUp<QPrintDialog>();
    EXPECT_NE(PrintTextBlock(text.data(), int32_t(text.size())), 0);
    EXPECT_FALSE(FileExists(pdf));
    RunExitRoutines();
}

// The text window's Print as a user reaches it where no printer is
// installed: World Editor, Attributes > Program... on an object (its program
// created), a text typed, Print, the print dialog accepted: the text is in
// the PDF file the dialog offers.
TEST(TextEditorPrint, TheTextWindowsPrintWritesThePdfWhereNoPrinterIsInstalled) {
    if (!OnPath("pdftotext")) GTEST_SKIP() << "poppler-utils is not installed (scripts/setup installs it)";
    if (!QPrinterInfo::availablePrinters().isEmpty()) GTEST_SKIP() << "a printer is installed: the test would print on it";
    TempDir dir;
    const std::string world = dir.file("Printed World.ZQL");
    SaveDefaultWorld(world);
    CWinKMXApp app;
    ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world, true));
    ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
    SetCurrentObject(int16_t(LastTopLevel()));
    Passes(1);
    QPrinter* printer = ShellPrinter();
    printer->setOutputFormat(QPrinter::PdfFormat);
    const std::string pdf = dir.file("program.pdf");
    printer->setOutputFileName(QString::fromStdString(pdf));

    int texts = 0, prints = 0;
    QPointer<QWidget> answered;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible() || w == answered) return;
        answered = w;
        if (auto* d = qobject_cast<QPrintDialog*>(w)) {
            ++prints;
            d->accept();
        } else if (auto* text = w->findChild<QPlainTextEdit*>(QStringLiteral("ctl%1").arg(IDC_EDIT_TEXT_TEXT))) {
            if (texts++ == 0) {
                text->setPlainText(QStringLiteral("long printed;\nprinted = 1;"));
                // Clicked outside this timer's call: the print dialog's own loop must see the timer again.
                if (auto* print = w->findChild<QPushButton*>(QStringLiteral("ctl%1").arg(IDC_EDIT_TEXT_PRINT)))
                    QTimer::singleShot(0, print, &QPushButton::click);
                answered = nullptr;  // the window is answered again once the print is done
            } else if (auto* cancel = w->findChild<QPushButton*>(QStringLiteral("ctl%1").arg(IDCANCEL))) {
                cancel->click();
            }
        } else {
            QTest::keyClick(w, Qt::Key_Return);  // OK to "The object has no Program attribute. Create it?"
        }
    });
    user.start(20);
    EnabledMenuItem(ID_PROGRAM)->trigger();
    PassesUntil([&] { return texts >= 2 && !QApplication::activeModalWidget(); });
    user.stop();
    EXPECT_EQ(prints, 1);
    ASSERT_TRUE(FileExists(pdf)) << "nothing was printed";
    EXPECT_EQ(FirstLine(Output("pdftotext -layout '" + pdf + "' -")), "long printed;");
    RunExitRoutines();
}
