// The main frame's side of the pointer help: the view's cursor, the message
// line, the view's tool tip and the clipboard (shell/core/pointer_help.h).
#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QToolTip>

#include "platform/engine_text.h"
#include "shell/application.h"
#include "shell/core/pointer_help.h"
#include "shell/core/shell_strings.h"
#include "shell/main_frame.h"
#include "shell/view.h"
#include "shell/view_cursors.h"

// Without a view the request is dropped. CURSORID_HIDDEN and CURSORID_BUILT are handled here;
// every other id is looked up by ShellCursor.
void CWinKMXMainFrame::SetViewCursor(int32_t id) {
    if (!view_) return;
    if (id == CURSORID_HIDDEN) view_->setCursor(Qt::BlankCursor);
    else view_->setCursor(id == CURSORID_BUILT ? BuiltCursor() : ShellCursor(id));
}

// QWidget::setCursor keeps its own copy of the cursor, so a new picture has to be set on the view
// again while the built cursor is the current one. The picture goes in first, so that BuiltCursor
// is asked only afterwards.
void CWinKMXMainFrame::SetBuiltCursor(const T_CURSORPICTURE* picture) {
    SetBuiltCursorPicture(picture);
    if (view_ && gCurrentCursor == CURSORID_BUILT) view_->setCursor(BuiltCursor());
}

// Null and empty text both bring back the ready text.
void CWinKMXMainFrame::SetMessageLine(const char* text) {
    SetMessageString(text && *text ? FromEngineText(text) : QString::fromLatin1(ShellString(IDS_READY)));
}

void CWinKMXMainFrame::UpdateToolTip(const char* text) {
    if (!view_) return;
    const QString tip = text ? FromEngineText(text) : QString();
    view_->setToolTip(tip);
    // Changing the widget's tip does not close one already on screen, so it is hidden explicitly.
    if (tip.isEmpty()) {
        QToolTip::hideText();
    } else if (view_->isVisible()) {
        const QPoint at = view_->mapFromGlobal(QCursor::pos());
        // The one-pixel rectangle makes Qt drop the tip as soon as the pointer moves off this
        // spot.
        QToolTip::showText(view_->mapToGlobal(at), tip, view_, QRect(at, QSize(1, 1)));
    }
}

void CWinKMXMainFrame::CopyText(const char* text) {
    if (QClipboard* c = QGuiApplication::clipboard()) c->setText(FromEngineText(text ? text : ""));
}
