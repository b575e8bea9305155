/*
 * Builds an editor's status bar from its dialog template, finds the labels again by object name,
 * and lets a registered refresh function fill them. The constructor collects the labels and then
 * records their first geometry; after that, resizing works from the recorded rectangles and not
 * from the current ones. Refresh functions sit in one map keyed by bar id, shared by the bars. A
 * bar with no template, or without its title or message label, ends with an empty field list,
 * which Valid() reports and the layout code checks.
 */
#include "shell/editor_status_bar.h"

#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QResizeEvent>
#include <QShowEvent>

#include <map>
#include <string>

#include "shell/core/bar_templates.h"
#include "shell/core/frame_bars.h"
#include "shell/qt_dialog_runner.h"
#include "platform/engine_text.h"

namespace {

constexpr size_t kStatusTextMax = 255;

// The map is built on the first call, so a refresh can be registered even during static
// initialization.
std::map<int32_t, T_STATUSREFRESH>& Refreshes() {
    static std::map<int32_t, T_STATUSREFRESH> refreshes;
    return refreshes;
}

}  // namespace

void SetEditorStatusRefresh(int32_t barId, T_STATUSREFRESH refresh) { Refreshes()[barId] = refresh; }

CEditorStatusBar::CEditorStatusBar(int32_t barId, QWidget* parent) : QWidget(parent), barId_(barId) {
    setObjectName(QStringLiteral("content%1").arg(barId));
    const T_DLGTEMPLATE* tmpl = EditorStatusTemplate(barId);
    if (!tmpl) return;
    BuildTemplateWidgets(*tmpl, this);
    setMinimumSize(size());
    title_ = findChild<QLabel*>(QStringLiteral("ctl%1").arg(IDC_STATUS_TITLE));
    message_ = findChild<QLabel*>(QStringLiteral("ctl%1").arg(IDC_STATUS_MESSAGE));
    // Field ids run on from IDC_STATUS_FIELD1 without gaps; the first id with no label ends the
    // list.
    for (int32_t id = IDC_STATUS_FIELD1;; ++id) {
        auto* f = findChild<QLabel*>(QStringLiteral("ctl%1").arg(id));
        if (!f) break;
        fields_.push_back(f);
    }
    // Emptying the list is what makes Valid() false, so layout and title font are skipped when
    // either label is missing.
    if (!title_ || !message_) fields_.clear();
    FirstLayout();
}

void CEditorStatusBar::FirstLayout() {
    if (!Valid()) return;
    title_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    messageSize_ = message_->size();
    for (QLabel* field : fields_) initial_.push_back(field->geometry());
    fixedWidth_ = width();
    firstLayout_ = false;
}

void CEditorStatusBar::SetTitleFont() {
    if (titleFontSet_ || !Valid()) return;
    titleFontSet_ = true;
    // The title in a bold font of twice the height, smaller where the
    // title would not fit its place ("RESOURCE").
    QFont f = title_->font();
    // With a line height of 16 the search starts at 32 pixels and goes down one pixel at a time
    // until the text fits, stopping at 1 because a pixel size must stay positive.
    f.setPixelSize(2 * QFontMetrics(f).height());
    f.setBold(true);
    const int room = title_->contentsRect().width();
    while (f.pixelSize() > 1 && QFontMetrics(f).horizontalAdvance(title_->text()) > room) f.setPixelSize(f.pixelSize() - 1);
    title_->setFont(f);
}

void CEditorStatusBar::showEvent(QShowEvent* e) {
    SetTitleFont();
    QWidget::showEvent(e);
}

void CEditorStatusBar::Refresh() {
    // A bar id can be in the map with a null refresh, so both the entry and its pointer are
    // tested.
    auto it = Refreshes().find(barId_);
    if (block_ && it != Refreshes().end() && it->second) it->second(*this);
}

QLabel* CEditorStatusBar::Field(int index) const {
    return index >= 0 && index < FieldCount() ? fields_[size_t(index)] : nullptr;
}

bool CEditorStatusBar::SetTextIfChanged(QLabel* label, const char* text) {
    if (!label || !text) return false;
    std::string t(text);
    // The cut is made on the engine's bytes, before they are converted to a QString.
    if (t.size() > kStatusTextMax) t.resize(kStatusTextMax);
    const QString wanted = FromEngineText(t);
    if (label->text() == wanted) return false;
    label->setText(wanted);
    ++textSets_;
    return true;
}

void CEditorStatusBar::SetFieldText(int index, const char* text) {
    QLabel* field = Field(index);
    if (!field) return;
    if (!text || !*text) {
        field->hide();
        return;
    }
    SetTextIfChanged(field, text);
    field->show();
}

void CEditorStatusBar::SetMessage(const char* text) {
    if (!message_) return;
    if (!text || !*text) {
        message_->hide();
        return;
    }
    SetTextIfChanged(message_, text);
    message_->show();
    message_->raise();
}

void CEditorStatusBar::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    if (firstLayout_ || !Valid()) return;
    // A bar narrower than its template counts as no extra width, so the labels keep their template
    // sizes.
    const int extra = std::max(0, width() - fixedWidth_);
    message_->resize(messageSize_.width() + extra, messageSize_.height());
    auto place = [&](int i, int dx, int dw) {
        const QRect r = initial_[size_t(i)];
        fields_[size_t(i)]->setGeometry(r.x() + dx, r.y(), r.width() + dw, r.height());
    };
    const bool world = barId_ == BAR_WORLD_STATUS && FieldCount() >= 2;
    // The fields that stretch: the world bar's two upper ones, else the first.
    const int stretching = world ? 2 : 1;
    // Only fields that start right of this edge move. One that starts further left, such as on the
    // other row, stays where it is.
    const int rightEdge = initial_[size_t(stretching - 1)].right();
    if (world) {
        // With 51 extra pixels the first field grows by 25, the second moves by 25 and grows by
        // 26, so its right edge moves by the full 51.
        const int half = extra / 2;
        place(0, 0, half);
        place(1, half, extra - half);
    } else {
        place(0, 0, extra);
    }
    for (int i = stretching; i < FieldCount(); ++i)
        place(i, initial_[size_t(i)].left() > rightEdge ? extra : 0, 0);
}
