// The shell services of the Qt program that differ from the headless host's:
// messages and file choices through Qt dialogs (the file dialog is Qt's own,
// "fileDialog", never the desktop's), the frame's viewpoint buttons, the
// document title and the wait cursor.
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "engine/shell_services.h"
#include "platform/engine_text.h"
#include "platform/paths.h"
#include "shell/core/file_services.h"
#include "shell/core/shell_strings.h"
#include "shell/core/shell_state.h"
#include "shell/core/properties_dialogs.h"
#include "shell/core/small_dialogs.h"
#include "shell/core/startup_dialogs.h"
#include "shell/device_setup_sheet.h"
#include "shell/main_frame.h"

namespace {

// The extension a name typed without one takes under a filter "Description
// (*.EXT ...)": its first pattern's, when that names one extension.
QString SuffixOfFilter(const QString& filter) {
    const qsizetype open = filter.lastIndexOf(QLatin1Char('('));
    const qsizetype close = filter.lastIndexOf(QLatin1Char(')'));
    if (open < 0 || close <= open) return {};
    const QString first = filter.mid(open + 1, close - open - 1).section(QLatin1Char(' '), 0, 0);
    if (!first.startsWith(QLatin1String("*.")) || first.size() < 3) return {};
    const QString suffix = first.mid(2);
    if (suffix.contains(QLatin1Char('*')) || suffix.contains(QLatin1Char('?')) || suffix.contains(QLatin1Char('.')))
        return {};
    return suffix;
}

void CopyOut(char* out, int32_t size, const std::string& s) {
    if (!out || size <= 0) return;
    size_t n = std::min(s.size(), size_t(size) - 1);
    std::memcpy(out, s.data(), n);
    out[n] = 0;
}

int gWaitCursorDepth;

// A save dialog's accept button says "Save" whatever the name field holds.
// Qt's own dialog calls it "Open" while the field names a folder (pressing it
// then opens the folder); the caption is put back before the button is drawn
// and whenever the field changes.
class SaveCaption : public QObject {
public:
    SaveCaption(QFileDialog& dialog, QPushButton* button) : QObject(&dialog), button_(button) {
        button_->installEventFilter(this);
        if (auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            connect(field, &QLineEdit::textChanged, this, [this] { Keep(); });
        connect(&dialog, &QFileDialog::currentChanged, this, [this] { Keep(); });
        connect(&dialog, &QFileDialog::directoryEntered, this, [this] { Keep(); });
        Keep();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched == button_ && (e->type() == QEvent::Paint || e->type() == QEvent::Show)) Keep();
        return QObject::eventFilter(watched, e);
    }

private:
    void Keep() {
        const QString caption = QFileDialog::tr("&Save");
        if (button_->text() != caption) button_->setText(caption);
    }
    QPushButton* button_;
};

// The program's file dialog: `beforeAccept` runs as a choice is accepted,
// before the dialog reads it.
class ChooseFileDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;
    std::function<void()> beforeAccept;
    void accept() override {
        if (beforeAccept) beforeAccept();
        QFileDialog::accept();
    }
};

}  // namespace

void ShowFatalMessage(const char* caption, const char* text) {
    std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
    std::fflush(stderr);
    if (qApp) QMessageBox::critical(nullptr, FromEngineText(caption), FromEngineText(text));
}

int32_t ShellChooseFile(const char* title, const char* folder, const char* defName, const char* filters, int32_t save,
                        char* out, int32_t size) {
    // "description|pattern" pairs, one a line, become Qt's "description (patterns)" filters.
    QStringList list;
    for (const std::string& filter : FileDialogFilters(filters ? filters : "")) list << FromEngineText(filter.c_str());
    // Paths are file-system names: the folder may be a short form of the path layer.
    std::string start = folder && *folder ? HostPath(folder) : std::string();
    ChooseFileDialog dialog(QApplication::activeWindow(), FromEngineText(title),
                            QFile::decodeName(QByteArray::fromStdString(start)), list.join(QStringLiteral(";;")));
    dialog.setObjectName(QStringLiteral("fileDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // The name field offers a name without its extension: the filter's own
    // extension completes it, so the offered name is the file it stands for,
    // spelt as the file of that name in its folder spells it ("Key World.KMX"
    // under "*.kmx"). The folder and the name may change before the choice
    // is made, so the extension is worked out again, for the name in the
    // field, as the filter changes and as the choice is accepted.
    const QString offered = defName ? QFile::decodeName(QByteArray(defName)) : QString();
    auto suffixFor = [&dialog](const QString& filter, const QString& typed) {
        const QString suffix = SuffixOfFilter(filter);
        if (suffix.isEmpty() || typed.isEmpty()) return suffix;
        const QFileInfo named(QDir(dialog.directory()), typed);
        const QString wanted = named.fileName() + QLatin1Char('.') + suffix;
        for (const QString& name : named.dir().entryList(QDir::Files))
            if (name.compare(wanted, Qt::CaseInsensitive) == 0) return name.mid(named.fileName().size() + 1);
        return suffix;
    };
    auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto typed = [field] { return field ? field->text() : QString(); };
    if (!list.isEmpty()) {
        dialog.setDefaultSuffix(suffixFor(list.front(), offered));
        QObject::connect(&dialog, &QFileDialog::filterSelected, [&dialog, suffixFor, typed](const QString& filter) {
            dialog.setDefaultSuffix(suffixFor(filter, typed()));
        });
        dialog.beforeAccept = [&dialog, suffixFor, typed] {
            dialog.setDefaultSuffix(suffixFor(dialog.selectedNameFilter(), typed()));
        };
    }
    if (!offered.isEmpty()) dialog.selectFile(offered);
    if (save)
        if (auto* box = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox")))
            if (QPushButton* accept = box->button(QDialogButtonBox::Save)) new SaveCaption(dialog, accept);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return 0;
    // The chosen path in the form the caller's buffer holds.
    std::string chosen = QFile::encodeName(dialog.selectedFiles().front()).toStdString();
    std::string form = EngineFormOfPath(chosen, size_t(std::max(size, 0)));
    if (form.empty()) return 0;
    CopyOut(out, size, form);
    return 1;
}

void SetFrameButtonStates(const int16_t values[100]) {
    if (gMainFrame && values) gMainFrame->SetFrameButtonStates(values);
}

int16_t SelectEditorButton(int16_t index) { return gMainFrame ? gMainFrame->SelectEditorButton(index) : 0; }

void SetDocumentTitle(const char* path) {
    if (!gMainFrame) return;
    // "Untitled" unless the path names a file; then its name as the file system reports it.
    char located[kLocateFileOut] = {};
    QString name;
    if (path && LocateFile(path, located)) {
        std::string found = ExpandShortPath(located);
        if (found.empty()) found = located;
        name = QFile::decodeName(QByteArray::fromStdString(found.substr(found.find_last_of("\\/") + 1)));
    }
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

// The world password dialogs of the shell (shell/core/small_dialogs.h).
const char* AskWorldPassword() { return AskWorldPasswordDialog(); }
int32_t SetWorldPassword(const char** textOut) { return SetWorldPasswordDialog(textOut); }
int32_t RunTidyWorldDialog(int32_t* sounds, int32_t* textures, int32_t* shapes) {
    return TidyWorldOptionsDialog(sounds, textures, shapes);
}
int32_t KplSingleShotOptions() { return gKplSingleShot; }
void ShowObjectProperties(int16_t object, int32_t afterDrop) { ShowObjectPropertiesDialog(object, afterDrop); }
int32_t ShowDragDropHint() { return ShowDragDropHintBox(); }
const char* UserClipArtFolder() { return gWarehousePath.c_str(); }

// "Hide Window Frame" for the engine: the frame's command 33004.
void HideWindowFrame() {
    if (gMainFrame) gMainFrame->OnCommand(ID_HIDE_WINDOW_FRAME);
}

// The device setup sheet (function codes 72 and 265).
void RunDeviceSetup(int32_t page) { RunDeviceSetupSheet(page); }
void RunAboutDialog() { RunAboutBox(); }
