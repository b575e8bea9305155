#include "shell/text_print.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include "engine/shell_services.h"
#include "platform/engine_text.h"
#include "shell/core/text_window.h"
#include "shell/view_print.h"

namespace {

constexpr const char* kTextDocumentName = "Print KPL";
constexpr const char* kNotPrinted = "The text could not be printed: the printer did not start.";
// The least margin between the paper's edges and a printed text.
constexpr double kTextMarginMm = 20.0;
constexpr double kMmPerInch = 25.4;

// The text's area in the painter's coordinates (whose origin is the
// printable area's corner): the paper less the margin on every side, within
// the printable area.
QRect TextArea(QPrinter* printer, const QRect& printable) {
    const QRect paper = printer->paperRect(QPrinter::DevicePixel).toRect();
    const QRect page = printer->pageRect(QPrinter::DevicePixel).toRect();
    const int mx = int(kTextMarginMm * printer->logicalDpiX() / kMmPerInch + 0.5);
    const int my = int(kTextMarginMm * printer->logicalDpiY() / kMmPerInch + 0.5);
    const QRect text = paper.adjusted(mx, my, -mx, -my).translated(-page.topLeft());
    return text.intersected(QRect(QPoint(0, 0), printable.size()));
}

}  // namespace

int32_t PrintTextPages(QPrinter* printer, const std::string& text) {
    if (!printer || text.empty()) return 0;
    printer->setDocName(QString::fromLatin1(kTextDocumentName));
    QPainter painter;
    if (!painter.begin(printer)) return 0;
    const QRect page = TextArea(printer, painter.viewport());
    const QRect sample = painter.fontMetrics().boundingRect(QStringLiteral("test"));
    const int lineHeight = painter.fontMetrics().lineSpacing() > sample.height() ? painter.fontMetrics().lineSpacing()
                                                                                 : sample.height();
    const std::vector<std::string> pages = SplitPages(text, LinesPerPage(page.height(), lineHeight));
    for (size_t i = 0; i < pages.size(); ++i) {
        if (i > 0) printer->newPage();
        QString shown = FromEngineText(pages[i]);
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        painter.drawText(page, Qt::AlignLeft | Qt::AlignTop | Qt::TextExpandTabs, shown);
    }
    painter.end();
    return int32_t(pages.size());
}

void PrintTextWindowText(const std::string& whole, const std::string& selection) {
    QPrinter* printer = ShellPrinter();
    QPrintDialog dialog(printer, QApplication::activeWindow());
    // Printing to a file is offered only where no printer is installed: the
    // PDF file is then where the text goes (without it the dialog would
    // print on no printer at all).
    dialog.setOption(QAbstractPrintDialog::PrintToFile, QPrinterInfo::availablePrinters().isEmpty());
    dialog.setOption(QAbstractPrintDialog::PrintSelection, true);
    if (dialog.exec() != QDialog::Accepted) return;
    const std::string& text = printer->printRange() == QPrinter::Selection ? selection : whole;
    if (!text.empty() && PrintTextPages(printer, text) == 0)
        AlertBox(kNotPrinted, ALERT_WARNING, ALERT_BUTTONS_OK);
}

int32_t PrintTextBlockOnPrinter(const char* text, int32_t count) {
    if (!text || count < 0) return 0;
    QPrinter* printer = ShellPrinter();
    // Print to file stays offered: with no printer installed it is where the PDF goes.
    QPrintDialog dialog(printer, QApplication::activeWindow());
    if (dialog.exec() != QDialog::Accepted) return 1;  // the user's choice, not a failure
    // An empty block prints nothing and is no failure either.
    if (count == 0) return 1;
    return PrintTextPages(printer, std::string(text, size_t(count))) > 0 ? 1 : 0;
}
