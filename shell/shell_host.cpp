// The shell services of the Qt program that differ from the headless host's:
// messages and file choices through Qt dialogs, the frame's viewpoint
// buttons, the document title and the wait cursor.
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/shell_services.h"
#include "shell/core/shell_strings.h"
#include "shell/main_frame.h"
#include "shell/qt_text.h"

namespace {

void CopyOut(char* out, int32_t size, const std::string& s) {
    if (!out || size <= 0) return;
    size_t n = std::min(s.size(), size_t(size) - 1);
    std::memcpy(out, s.data(), n);
    out[n] = 0;
}

int gWaitCursorDepth;
std::string gPasswordText;

}  // namespace

void ShowFatalMessage(const char* caption, const char* text) {
    std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
    std::fflush(stderr);
    if (qApp) QMessageBox::critical(nullptr, FromEngineText(caption), FromEngineText(text));
}

int32_t ShellChooseFile(const char* title, const char* folder, const char* defName, const char* filters, int32_t save,
                        char* out, int32_t size) {
    // "description|pattern" pairs, one a line, become Qt's "description (pattern)" filters.
    QStringList list;
    for (const QString& line : FromEngineText(filters).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        QStringList parts = line.split(QLatin1Char('|'));
        list << (parts.size() >= 2 ? QStringLiteral("%1 (%2)").arg(parts[0], parts[1].replace(QLatin1Char(';'), QLatin1Char(' ')))
                                   : line);
    }
    QString start = FromEngineText(folder);
    if (defName && *defName) start = start.isEmpty() ? FromEngineText(defName) : start + QLatin1Char('/') + FromEngineText(defName);
    QString chosen = save ? QFileDialog::getSaveFileName(QApplication::activeWindow(), FromEngineText(title), start, list.join(QStringLiteral(";;")))
                          : QFileDialog::getOpenFileName(QApplication::activeWindow(), FromEngineText(title), start, list.join(QStringLiteral(";;")));
    if (chosen.isEmpty()) return 0;
    std::string path = ToEngineText(chosen);
    if (path.size() >= size_t(std::max(size, 1))) return 0;  // a path the caller's buffer cannot hold
    CopyOut(out, size, path);
    return 1;
}

void SetFrameButtonStates(const int16_t values[100]) {
    if (gMainFrame && values) gMainFrame->SetFrameButtonStates(values);
}

int16_t SelectEditorButton(int16_t index) { return gMainFrame ? gMainFrame->SelectEditorButton(index) : 0; }

void SetDocumentTitle(const char* pathOrUntitled) {
    if (!gMainFrame) return;
    QString name = QFileInfo(FromEngineText(pathOrUntitled).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
    if (name.isEmpty()) name = QStringLiteral("Untitled");
    gMainFrame->setWindowTitle(name + QStringLiteral(" - ") + FromEngineText(ShellString(IDS_PRODUCT_TITLE)));
}

void DoWaitCursor(int32_t start) {
    if (!qApp) return;
    if (start > 0) {
        ++gWaitCursorDepth;
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (start == 0 && gWaitCursorDepth > 0) {
        --gWaitCursorDepth;
        QApplication::restoreOverrideCursor();
    } else if (start < 0 && gWaitCursorDepth > 0) {
        QApplication::changeOverrideCursor(Qt::WaitCursor);
    }
}

const char* AskWorldPassword() {
    bool ok = false;
    QString text = QInputDialog::getText(QApplication::activeWindow(), FromEngineText(ShellString(IDS_PRODUCT_TITLE)),
                                         QStringLiteral("Password:"), QLineEdit::Password, QString(), &ok);
    if (!ok) return nullptr;
    gPasswordText = ToEngineText(text);
    return gPasswordText.c_str();
}

int32_t SetWorldPassword(const char** textOut) {
    bool ok = false;
    QString text = QInputDialog::getText(QApplication::activeWindow(), FromEngineText(ShellString(IDS_PRODUCT_TITLE)),
                                         QStringLiteral("New password:"), QLineEdit::Password, QString(), &ok);
    if (!ok) return 0;
    gPasswordText = ToEngineText(text);
    if (textOut) *textOut = gPasswordText.empty() ? nullptr : gPasswordText.c_str();
    return 1;
}

// The window services the function codes reach whose windows the frame does
// not have yet (frame hiding, interlace, printing, device set-up, About):
// nothing is shown.
void HideWindowFrame() {}
void ToggleInterlace() {}
void PrinterSetup() {}
void RequestPrint() {}
void RunDeviceSetup(int32_t) {}
void RunAboutDialog() {}
