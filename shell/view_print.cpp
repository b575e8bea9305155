#include "shell/view_print.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>

#include <memory>

#include "engine/core/engine_state.h"
#include "engine/shell_services.h"
#include "platform/engine_text.h"
#include "shell/core/command_tables.h"
#include "shell/core/document.h"
#include "shell/core/shell_state.h"
#include "shell/core/view_printing.h"
#include "shell/core/view_step.h"
#include "shell/main_frame.h"
#include "shell/view.h"

namespace {

constexpr const char* kDefaultPdfName = "Printed World.pdf";
constexpr const char* kPdfSuffix = ".pdf";
constexpr const char* kSetupAccept = "OK";

QWidget* DialogOwner() { return gMainFrame ? static_cast<QWidget*>(gMainFrame->View()) : nullptr; }

// The PDF file proposed for the open world: its name with ".pdf" beside it;
// "Printed World.pdf" in the worlds folder (or the home folder) while no
// world file is open.
QString ProposedPdfFile() {
    const QFileInfo world(FromEngineText(DocumentPathName()));
    if (!DocumentPathName().empty() && !world.completeBaseName().isEmpty())
        return world.dir().filePath(world.completeBaseName() + QString::fromLatin1(kPdfSuffix));
    QString folder = FromEngineText(gWorldFolder);
    if (folder.isEmpty()) folder = QDir::homePath();
    return QDir(folder).filePath(QString::fromLatin1(kDefaultPdfName));
}

}  // namespace

QPrinter* ShellPrinter() {
    static std::unique_ptr<QPrinter> printer;
    static QString proposed;  // the file last proposed, while the user keeps it
    if (!printer) {
        printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        if (QPrinterInfo::availablePrinters().isEmpty()) printer->setOutputFormat(QPrinter::PdfFormat);
    }
    // A PDF file follows the open world until the user names another one.
    if (printer->outputFormat() == QPrinter::PdfFormat &&
        (printer->outputFileName().isEmpty() || printer->outputFileName() == proposed)) {
        proposed = ProposedPdfFile();
        printer->setOutputFileName(proposed);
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
// The PDF file stays offered among the printers (where none is installed it
// is the only one); the dialog prints nothing, so its button says OK.
void PrinterSetup() {
    QPrintDialog dialog(ShellPrinter(), DialogOwner());
    dialog.setWindowTitle(QStringLiteral("Print Setup"));
    dialog.setOptions(QAbstractPrintDialog::PrintShowPageSize | QAbstractPrintDialog::PrintToFile);
    for (QDialogButtonBox* buttons : dialog.findChildren<QDialogButtonBox*>())
        if (QPushButton* accept = buttons->button(QDialogButtonBox::Ok)) accept->setText(QString::fromLatin1(kSetupAccept));
    dialog.exec();
}

void ToggleInterlace() {
    const bool on = SwitchInterlace();
    if (gMainFrame) gMainFrame->CheckFrameMenuItem(ID_INTERLACE_DISPLAY, on);
}
