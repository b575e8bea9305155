#include "shell/qt_dialog_runner.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/engine_text.h"
#include "shell/qt_dialog_bases.h"

QWidget* T_QTCONTROLS::Find(int32_t id) const {
    for (const auto& c : controls)
        if (c.first == id) return c.second;
    return nullptr;
}

QFont TemplateFont(const T_DLGTEMPLATE& tmpl) {
    QFont f(QString::fromLatin1(tmpl.fontFamily ? tmpl.fontFamily : ""));
    f.setPointSize(tmpl.fontPoints > 0 ? tmpl.fontPoints : 8);
    return f;
}

void DialogBaseUnits(const QFont& font, int32_t* baseX, int32_t* baseY) {
    QFontMetrics fm(font);
    int width = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    *baseX = (width / 26 + 1) / 2;
    *baseY = fm.height();
    if (*baseX < 1) *baseX = 1;
    if (*baseY < 1) *baseY = 1;
}

T_QTCONTROLS BuildTemplateWidgets(const T_DLGTEMPLATE& tmpl, QWidget* parent) {
    T_QTCONTROLS out;
    QFont font = TemplateFont(tmpl);
    parent->setFont(font);
    DialogBaseUnits(font, &out.baseX, &out.baseY);
    T_PIXELRECT size = DialogUnitsToPixels(0, 0, tmpl.width, tmpl.height, out.baseX, out.baseY);
    parent->resize(size.width, size.height);
    for (const T_DLGCONTROL& c : tmpl.controls) {
        QWidget* w = nullptr;
        QString caption = FromEngineText(c.caption);
        switch (c.kind) {
            case T_CONTROLKIND::Static:
            case T_CONTROLKIND::StaticCentre: {
                auto* label = new QLabel(caption, parent);
                label->setAlignment(c.kind == T_CONTROLKIND::StaticCentre ? Qt::AlignHCenter | Qt::AlignTop
                                                                          : Qt::AlignLeft | Qt::AlignTop);
                label->setWordWrap(true);
                label->setTextFormat(Qt::PlainText);
                w = label;
                break;
            }
            case T_CONTROLKIND::PushButton:
            case T_CONTROLKIND::DefPushButton: {
                auto* button = new QPushButton(caption, parent);
                button->setDefault(c.kind == T_CONTROLKIND::DefPushButton);
                button->setAutoDefault(false);
                w = button;
                break;
            }
            case T_CONTROLKIND::Edit:
                w = new QLineEdit(caption, parent);
                break;
        }
        T_PIXELRECT r = DialogUnitsToPixels(c.x, c.y, c.width, c.height, out.baseX, out.baseY);
        w->setGeometry(r.x, r.y, r.width, r.height);
        w->setObjectName(QStringLiteral("ctl%1").arg(c.id));
        w->setVisible(c.visible);
        out.controls.push_back({c.id, w});
    }
    return out;
}

namespace {

// A modal dialog over a model: buttons, Enter, Escape and the close box
// become commands; the model decides when it ends. It stands on the base the
// model names and keeps its placement under the model's class name.
class TemplateDialog : public CPermanentDialog, public DialogControls {
public:
    TemplateDialog(const T_DLGTEMPLATE& tmpl, DialogModel& model, QWidget* owner)
        : CPermanentDialog(tmpl.number, owner), model_(model) {
        Qt::WindowFlags flags = Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (model.Base() == T_DIALOGBASE::DialogWithHelp || model.Base() == T_DIALOGBASE::PersistentDialog)
            flags |= Qt::WindowContextHelpButtonHint;
        setWindowFlags(flags);
        setObjectName(QStringLiteral("dlg%1").arg(tmpl.number));
        setWindowTitle(FromEngineText(tmpl.caption));
        widgets_ = BuildTemplateWidgets(tmpl, this);
        setFixedSize(size());
        for (auto& c : widgets_.controls)
            if (auto* b = qobject_cast<QPushButton*>(c.second))
                QObject::connect(b, &QPushButton::clicked, this, [this, b] { Command(IdOf(b)); });
        model_.OnInit(*this);
    }

    std::string RuntimeClassName() const override { return model_.RuntimeClassName(); }
    T_DIALOGBASE Base() const override { return model_.Base(); }
    bool Ended() const { return ended_; }
    int32_t EndCode() const { return endCode_; }

    // DialogControls
    void SetTitle(const std::string& title) override { setWindowTitle(FromEngineText(title)); }
    void SetText(int32_t id, const std::string& text) override {
        QWidget* w = widgets_.Find(id);
        QString t = FromEngineText(text);
        if (auto* l = qobject_cast<QLabel*>(w)) l->setText(t);
        if (auto* b = qobject_cast<QPushButton*>(w)) b->setText(t);
        if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(t);
    }
    std::string Text(int32_t id) const override {
        QWidget* w = widgets_.Find(id);
        if (auto* l = qobject_cast<QLabel*>(w)) return ToEngineText(l->text());
        if (auto* b = qobject_cast<QPushButton*>(w)) return ToEngineText(b->text());
        if (auto* e = qobject_cast<QLineEdit*>(w)) return ToEngineText(e->text());
        return {};
    }
    void Show(int32_t id, bool show) override {
        if (QWidget* w = widgets_.Find(id)) w->setVisible(show);
    }
    void Enable(int32_t id, bool enable) override {
        if (QWidget* w = widgets_.Find(id)) w->setEnabled(enable);
    }
    void SetId(int32_t id, int32_t newId) override {
        for (auto& c : widgets_.controls)
            if (c.first == id) {
                c.first = newId;
                return;
            }
    }

protected:
    void reject() override { Command(IDCANCEL); }
    void accept() override { Command(IDOK); }
    void closeEvent(QCloseEvent* e) override {
        if (!ended_) Command(IDCANCEL);
        if (ended_)
            e->accept();
        else
            e->ignore();
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            if (auto* b = qobject_cast<QPushButton*>(focusWidget()); b && b->isVisible() && b->isEnabled())
                b->click();
            else
                Command(IDOK);
            return;
        }
        CPermanentDialog::keyPressEvent(e);
    }

private:
    int32_t IdOf(QWidget* w) const {
        for (const auto& c : widgets_.controls)
            if (c.second == w) return c.first;
        return 0;
    }
    void Command(int32_t id) {
        if (ended_) return;
        int32_t code = 0;
        if (model_.OnCommand(*this, id, &code)) {
            ended_ = true;
            endCode_ = code;
            if (code == IDOK && Base() == T_DIALOGBASE::PersistentDialog) ResetPersistentPosition();
            done(QDialog::Accepted);
        }
    }

    DialogModel& model_;
    T_QTCONTROLS widgets_;
    bool ended_ = false;
    int32_t endCode_ = -1;
};

}  // namespace

int32_t QtDialogRunner::RunModal(const T_DLGTEMPLATE& tmpl, DialogModel& model) {
    TemplateDialog dialog(tmpl, model, QApplication::activeWindow());
    dialog.exec();
    return dialog.Ended() ? dialog.EndCode() : -1;
}
