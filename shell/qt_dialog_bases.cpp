/*
 * Gives the shell's dialogs, property sheets and pages their remembered placement and their
 * context help. The first show of a dialog or sheet looks up the rectangle kept under its run-time
 * class name and moves the window there; done hands the final rectangle back once, and only for a
 * window that has been shown. Help events and F1 become a help id through the object names of a
 * control and the siblings after it. Dialogs and sheets are separate QDialog branches, so each
 * keeps its own flags for first show and recording, while the helpers at the top serve both.
 */
#include "shell/qt_dialog_bases.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMetaObject>
#include <QTabWidget>
#include <QVBoxLayout>

#include <vector>

namespace {

// Help for the widget under a help event (the question-mark cursor's click).
bool HandleHelpEvent(QWidget* window, QEvent* e) {
    // Qt sends this query while the question-mark cursor moves; accepting it for the window at
    // large marks help as available even over a spot whose help id is 0.
    if (e->type() == QEvent::QueryWhatsThis) {
        e->accept();
        return true;
    }
    if (e->type() != QEvent::WhatsThis) return false;
    auto* help = static_cast<QHelpEvent*>(e);
    WinHelpContext(HelpHitTest(window, window->mapFromGlobal(help->globalPos())));
    return true;
}

// F1: help for the control that has the focus.
bool HandleF1(QWidget* window, QKeyEvent* e) {
    if (e->key() != Qt::Key_F1) return false;
    QWidget* focus = window->focusWidget();
    // With no focused control the context is 0, the same value HelpHitTest gives for a point that
    // hits no child.
    WinHelpContext(focus && focus != window ? FindDialogItemHelpId(focus) : 0);
    return true;
}

// A window's rectangle is its own area (screen coordinates for a window),
// without the frame the window manager adds: that frame is not known until
// the window is on the screen, so a rectangle that counted it would put a
// reopened window off by the frame's caption each time.
T_RECT32 WindowRectOf(const QWidget* w) {
    const QRect r = w->geometry();
    // Right and bottom lie one past the last pixel, unlike QRect::right: a window at x 100 with
    // width 200 gives 300, so right minus left is the width again in MoveWidgetToRect.
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

void MoveWidgetToRect(QWidget* w, const T_RECT32& rect) {
    // An empty or reversed rectangle still gives a window of at least one pixel each way.
    w->setGeometry(rect.left, rect.top, std::max(1, rect.right - rect.left), std::max(1, rect.bottom - rect.top));
}

}  // namespace

int32_t ControlIdOf(const QWidget* widget) {
    if (!widget) return -1;
    const QString name = widget->objectName();
    // "ctl12" gives 12. A name without the prefix or with a tail that is no number gives -1, the
    // same as "ctl-1", so callers see one value for no id.
    if (!name.startsWith(QLatin1String("ctl"))) return -1;
    bool ok = false;
    const int id = name.mid(3).toInt(&ok);
    return ok ? id : -1;
}

uint32_t FindDialogItemHelpId(const QWidget* control) {
    if (!control) return 0;
    std::vector<int32_t> chain;
    const QWidget* parent = control->parentWidget();
    if (!parent) return FindDialogItemHelpId(std::vector<int32_t>{ControlIdOf(control)});
    bool from = false;
    for (const QObject* o : parent->children()) {
        // The chain starts at the control itself and runs on in child order, so a label without an
        // id followed by "ctl7" yields -1, 7 and takes its help from 7. Raising or lowering
        // siblings changes that order.
        if (o == control) from = true;
        if (!from) continue;
        // Layouts and other plain objects are passed over, and so are child windows, which are no
        // controls of this parent.
        if (const auto* w = qobject_cast<const QWidget*>(o); w && !w->isWindow()) chain.push_back(ControlIdOf(w));
    }
    return FindDialogItemHelpId(chain);
}

uint32_t HelpHitTest(const QWidget* window, QPoint point) {
    const QWidget* child = window->childAt(point);
    return child ? FindDialogItemHelpId(child) : 0;
}

// ---- dialogs ------------------------------------------------------------------------------------

CPermanentDialog::CPermanentDialog(int32_t templateId, QWidget* parent) : QDialog(parent), templateId_(templateId) {}

bool CPermanentDialog::HasHelp() const {
    return Base() == T_DIALOGBASE::DialogWithHelp || Base() == T_DIALOGBASE::PersistentDialog;
}

T_RECT32 CPermanentDialog::WindowRect() const { return WindowRectOf(this); }
void CPermanentDialog::MoveToRect(const T_RECT32& rect) { MoveWidgetToRect(this, rect); }

void CPermanentDialog::OnInitDialog() {
    bool restored = false;
    // The present rectangle goes in as the fallback and is compared with the answer, so a window
    // that needs no move gets no geometry call. The restore hook runs whenever a saved place was
    // used, even if it equals the present one.
    const T_RECT32 now = WindowRect();
    const T_RECT32 place = OpeningPlacement(Base(), RuntimeClassName(), now, &restored);
    if (place.left != now.left || place.top != now.top || place.right != now.right || place.bottom != now.bottom)
        MoveToRect(place);
    if (restored) OnRestorePlacement(place);
}

void CPermanentDialog::OnRestorePlacement(const T_RECT32&) {}

void CPermanentDialog::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // A show event comes after each hide as well; without the flag a window shown again would jump
    // back to its saved place.
    if (initialised_) return;
    initialised_ = true;
    OnInitDialog();
}

void CPermanentDialog::RecordOnDestroy() {
    // A window that was never shown has no place worth keeping, and a second done must not record
    // again.
    if (recorded_ || !initialised_) return;
    recorded_ = true;
    RecordPlacement(Base(), RuntimeClassName(), WindowRect());
}

void CPermanentDialog::done(int r) {
    // The rectangle is read before QDialog::done hides the window.
    RecordOnDestroy();
    QDialog::done(r);
}

void CPermanentDialog::accept() {
    if (Base() == T_DIALOGBASE::PersistentDialog) ResetPersistentPosition();
    QDialog::accept();
}

bool CPermanentDialog::event(QEvent* e) {
    if (HasHelp() && HandleHelpEvent(this, e)) return true;
    return QDialog::event(e);
}

void CPermanentDialog::keyPressEvent(QKeyEvent* e) {
    if (HasHelp() && HandleF1(this, e)) return;
    QDialog::keyPressEvent(e);
}

CDialogWithHelp::CDialogWithHelp(int32_t templateId, QWidget* parent) : CPermanentDialog(templateId, parent) {
    setWindowFlag(Qt::WindowContextHelpButtonHint, true);
}

CPersistentDialog::CPersistentDialog(int32_t templateId, QWidget* parent) : CDialogWithHelp(templateId, parent) {}

void CPersistentDialog::RememberPosition() {
    const T_RECT32 r = WindowRect();
    ::RememberPosition(r.left, r.top);
}

// ---- sheets and pages ---------------------------------------------------------------------------

CPermanentPropertySheet::CPermanentPropertySheet(const QString& caption, QWidget* parent, int firstPage)
    : QDialog(parent), tabs_(new QTabWidget(this)), firstPage_(firstPage) {
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
}

void CPermanentPropertySheet::AddPage(QWidget* page, const QString& caption) { tabs_->addTab(page, caption); }

T_RECT32 CPermanentPropertySheet::WindowRect() const { return WindowRectOf(this); }

// The sheet's creation posts the restore to itself, so the window is placed
// after the framework has laid out its pages.
void CPermanentPropertySheet::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (created_) return;
    created_ = true;
    // A first page outside the tabs is ignored and leaves the current tab as it is.
    if (firstPage_ >= 0 && firstPage_ < tabs_->count()) tabs_->setCurrentIndex(firstPage_);
    if (const T_RECT32* saved = PlacementToRestore(Base(), RuntimeClassName())) {
        // The rectangle is copied because the queued call runs later, when the pointer may no
        // longer hold. The sheet is the call's context object, so Qt drops the call if the sheet
        // is destroyed first.
        const T_RECT32 rect = *saved;
        QMetaObject::invokeMethod(this, [this, rect] { MoveWidgetToRect(this, rect); }, Qt::QueuedConnection);
    }
}

void CPermanentPropertySheet::done(int r) {
    if (created_ && !recorded_) {
        recorded_ = true;
        RecordPlacement(Base(), RuntimeClassName(), WindowRect());
    }
    QDialog::done(r);
}

bool CPermanentPropertySheet::event(QEvent* e) {
    if (Base() == T_DIALOGBASE::PropertySheetWithQuestionMark && HandleHelpEvent(this, e)) return true;
    return QDialog::event(e);
}

void CPermanentPropertySheet::keyPressEvent(QKeyEvent* e) {
    if (Base() == T_DIALOGBASE::PropertySheetWithQuestionMark && HandleF1(this, e)) return;
    QDialog::keyPressEvent(e);
}

CPropertySheetWithQuestionMark::CPropertySheetWithQuestionMark(const QString& caption, QWidget* parent, int firstPage)
    : CPermanentPropertySheet(caption, parent, firstPage) {
    setWindowFlag(Qt::WindowContextHelpButtonHint, true);
}

CPropertyPageWithHelp::CPropertyPageWithHelp() = default;
CPropertyPageWithHelp::CPropertyPageWithHelp(int32_t templateId, const QString& caption)
    : templateId_(templateId), caption_(caption) {}

bool CPropertyPageWithHelp::event(QEvent* e) {
    if (HandleHelpEvent(this, e)) return true;
    return QWidget::event(e);
}
