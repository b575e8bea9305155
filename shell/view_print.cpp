#include "shell/view_print.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <memory>

#include "engine/core/engine_state.h"
#include "engine/shell_services.h"
#include "platform/engine_text.h"
#include "shell/core/command_tables.h"
#include "shell/core/shell_state.h"
#include "shell/core/view_printing.h"
#include "shell/core/view_step.h"
#include "shell/main_frame.h"
#include "shell/view.h"

namespace {

constexpr const char* kDefaultPdfName = "Printed World.pdf";

QWidget* DialogOwner() { return gMainFrame ? static_cast<QWidget*>(gMainFrame->View()) : nullptr; }

}  // namespace

QPrinter* ShellPrinter() {
    static std::unique_ptr<QPrinter> printer;
    if (!printer) {
        printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        if (QPrinterInfo::availablePrinters().isEmpty()) {
            printer->setOutputFormat(QPrinter::PdfFormat);
            QString folder = FromEngineText(gWorldFolder);
            if (folder.isEmpty()) folder = QDir::homePath();
            printer->setOutputFileName(QDir(folder).filePath(QString::fromLatin1(kDefaultPdfName)));
        }
    }
    return printer.get();
}

bool PrintViewOn(QPrinter* printer) {
    if (!printer || !gEngineRunning) return false;
    const QRect page = printer->pageLayout().paintRectPixels(printer->resolution());
    const int32_t kept = gPrinting;
    BeginPrinting();
    DrawPictureForPrinting(0, page.width(), page.height());
    gPrinting = kept;
    const QImage surface = CWinKMXView::PresentedImage();
    if (surface.isNull()) return false;
    const T_PRINTRECT source = PrintSource(surface.width(), surface.height());
    const T_PRINTRECT size = PrintedSize(page.width(), page.height(), source.width, source.height);
    if (size.width <= 0 || size.height <= 0) return false;
    QPainter p;
    if (!p.begin(printer)) return false;
    p.drawImage(QRect(0, 0, size.width, size.height),
                surface.copy(source.left, source.top, source.width, source.height).convertToFormat(QImage::Format_RGB32));
    return p.end();
}

bool PrintWithDialog() {
    QPrinter* printer = ShellPrinter();
    QPrintDialog dialog(printer, DialogOwner());
    dialog.setWindowTitle(QStringLiteral("Print"));
    if (!PreparePrinting(dialog.exec() == QDialog::Accepted ? 1 : 0)) return false;
    const bool printed = PrintViewOn(printer);
    EndPrinting();
    return printed;
}

void ShowPrintPreview() {
    QPrintPreviewDialog preview(ShellPrinter(), DialogOwner());
    preview.setWindowTitle(QStringLiteral("Print Preview"));
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, [](QPrinter* p) { PrintViewOn(p); });
    PreparePrinting(1);
    preview.exec();
    EndPrinting();
}

// ---- the shell services the engine reaches ------------------------------------------------------

void RequestPrint() { PrintWithDialog(); }

// Print setup: the print dialog in its setup form; the printer chosen and its
// settings stay the application's printer for the next print.
void PrinterSetup() {
    QPrintDialog dialog(ShellPrinter(), DialogOwner());
    dialog.setWindowTitle(QStringLiteral("Print Setup"));
    dialog.setOptions(QAbstractPrintDialog::PrintShowPageSize);
    dialog.exec();
}

void ToggleInterlace() {
    const bool on = SwitchInterlace();
    if (gMainFrame) gMainFrame->CheckFrameMenuItem(ID_INTERLACE_DISPLAY, on);
}
