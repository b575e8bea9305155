#include "shell/text_print.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include "platform/engine_text.h"
#include "shell/core/text_window.h"
#include "shell/view_print.h"

void PrintTextWindowText(const std::string& whole, const std::string& selection) {
    QPrinter* printer = ShellPrinter();
    QPrintDialog dialog(printer, QApplication::activeWindow());
    dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, true);
    if (dialog.exec() != QDialog::Accepted) return;
    const std::string& text = printer->printRange() == QPrinter::Selection ? selection : whole;
    if (text.empty()) return;
    printer->setDocName(QStringLiteral("Print KPL"));
    QPainter painter;
    if (!painter.begin(printer)) return;
    const QRect page = painter.viewport();
    const QRect sample = painter.fontMetrics().boundingRect(QStringLiteral("test"));
    const int lineHeight = painter.fontMetrics().lineSpacing() > sample.height() ? painter.fontMetrics().lineSpacing()
                                                                                 : sample.height();
    const std::vector<std::string> pages = SplitPages(text, LinesPerPage(page.height(), lineHeight));
    for (size_t i = 0; i < pages.size(); ++i) {
        if (i > 0) printer->newPage();
        QString shown = FromEngineText(pages[i]);
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        painter.drawText(QRect(0, 0, page.width(), page.height()), Qt::AlignLeft | Qt::AlignTop | Qt::TextExpandTabs,
                         shown);
    }
    painter.end();
}
