/*
 * Shows the facet editor's dialog model in a Qt window. Button clicks, menu items, Return, Escape
 * and the close box go through Command to the model's OnCommand, and the model works on the window
 * through the DialogControls interface. QtFacetWindow owns the window and offers it as a
 * ModelessWindow, made by the factory that InstallFacetEditorWindow sets. A guarded pointer to the
 * latest window serves the two lookup functions at the end and turns null when that window is
 * destroyed.
 */
#include "shell/facet_editor_window.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGuiApplication>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyle>

#include <cassert>
#include <map>

#include "editors/shape/facet_tree.h"
#include "platform/engine_text.h"
#include "shell/facet_tree_widget.h"
#include "shell/qt_dialog_bases.h"

namespace {

constexpr int32_t kMinWidth = 320;
constexpr int32_t kMinHeight = 300;

// Holds the model by reference, so the model must outlive the window. The buttons are Qt children
// of the dialog; controls_ only finds them by id.
class FacetEditorWindow : public CDialogWithHelp, public DialogControls {
public:
    FacetEditorWindow(const T_DLGTEMPLATE& tmpl, CEditSFacetDlg& model) : CDialogWithHelp(tmpl.number, nullptr), model_(model) {
        setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                       Qt::WindowContextHelpButtonHint);
        setObjectName(QStringLiteral("dlg%1").arg(tmpl.number));
        setWindowTitle(FromEngineText(tmpl.caption));
        setSizeGripEnabled(true);
        menuBar_ = new QMenuBar(this);
        QMenu* edit = menuBar_->addMenu(QStringLiteral("&Edit"));
        AddItem(edit, "&Cut\tCtrl+X", IDM_FACET_CUT);
        AddItem(edit, "&Paste\tCtrl+V", IDM_FACET_PASTE);
        AddItem(edit, "Paste in Order", IDM_FACET_PASTE_IN_ORDER);
        edit->addSeparator();
        AddItem(edit, "&Delete\tDel", IDM_FACET_DELETE);
        QMenu* insert = menuBar_->addMenu(QStringLiteral("&Insert"));
        groupItems_.push_back(AddItem(insert, "&Mesh", IDM_FACET_MESH));
        groupItems_.push_back(AddItem(insert, "Mesh &Group", IDM_FACET_MESH_GROUP));
        groupItems_.push_back(AddItem(insert, "&Associate", IDM_FACET_ASSOCIATE));
        groupItems_.push_back(AddItem(insert, "&Lit Colors", IDM_FACET_LIT));
        // WM_INITMENU: the Insert items need two or more rows of the same kinds, no folder.
        connect(insert, &QMenu::aboutToShow, this, [this] {
            // Asked again at each opening of the menu, because the selected rows may have changed
            // since the last one.
            for (QAction* a : groupItems_) a->setEnabled(GroupCommandsAllowed());
        });
        tree_ = new FacetTreeWidget(model_.tree, this);
        for (const T_DLGCONTROL& c : tmpl.controls) {
            // The tree has its own widget, made above, and so never enters controls_.
            if (c.id == IDC_FACET_TREE) continue;
            QAbstractButton* b = nullptr;
            if (c.kind == T_CONTROLKIND::CheckBox) b = new QCheckBox(FromEngineText(c.caption), this);
            else b = new QPushButton(FromEngineText(c.caption), this);
            if (auto* push = qobject_cast<QPushButton*>(b)) {
                // Push buttons in a QDialog are auto-default unless told otherwise, and a focused
                // one would then take the Return key from the template's default button.
                push->setAutoDefault(false);
                push->setDefault(c.kind == T_CONTROLKIND::DefPushButton);
            }
            b->setObjectName(QStringLiteral("ctl%1").arg(c.id));
            // The handler outlives this loop, so it captures a copy of the id and not the
            // reference to the template's control.
            const int32_t id = c.id;
            connect(b, &QAbstractButton::clicked, this, [this, id] { Command(id); });
            controls_[id] = b;
        }
        // The template must have an IDOK button, since its size hint sets the button size for the
        // whole layout.
        const QSize closeSize = controls_[IDOK]->sizeHint();
        buttonW_ = std::max(closeSize.width(), 90);
        buttonH_ = closeSize.height();
        // Three buttons of 90 pixels need 290, so the minimum of 320 wins; at 110 pixels each the
        // width becomes 350.
        resize(std::max(kMinWidth, 3 * buttonW_ + 20), 460);
        setMinimumSize(std::max(kMinWidth, 3 * buttonW_ + 20), kMinHeight);
        // Comes last because the model may call back through DialogControls, which needs the
        // buttons and the tree in place.
        model_.OnInit(*this);
    }

    std::string RuntimeClassName() const override { return "CEditSFacetDlg"; }
    FacetTreeWidget* Tree() const { return tree_; }

    // DialogControls
    void SetTitle(const std::string& title) override { setWindowTitle(FromEngineText(title)); }
    void SetText(int32_t id, const std::string& text) override {
        if (QAbstractButton* b = Find(id)) b->setText(FromEngineText(text));
    }
    std::string Text(int32_t id) const override {
        QAbstractButton* b = Find(id);
        return b ? ToEngineText(b->text()) : std::string();
    }
    void Show(int32_t id, bool show) override {
        if (QAbstractButton* b = Find(id)) b->setVisible(show);
    }
    void Enable(int32_t id, bool enable) override {
        if (QAbstractButton* b = Find(id)) b->setEnabled(enable);
    }
    // Ids are fixed once the window is built: they are the keys of controls_ and are captured by
    // the click handlers.
    void SetId(int32_t, int32_t) override {}
    void SetCheck(int32_t id, bool checked) override {
        if (QAbstractButton* b = Find(id)) b->setChecked(checked);
    }
    bool Checked(int32_t id) const override {
        QAbstractButton* b = Find(id);
        return b && b->isChecked();
    }
    // The window makes only buttons and check boxes, so there is no text entry to limit.
    void LimitText(int32_t, int32_t) override {}
    void SetFocus(int32_t id) override {
        if (QAbstractButton* b = Find(id)) b->setFocus();
    }
    // The qualified name reaches the dialog base; a plain WindowRect() would call this override
    // again without end.
    T_RECT32 WindowRect() const override { return CPermanentDialog::WindowRect(); }
    void SetWindowRect(const T_RECT32& rect) override { MoveToRect(rect); }
    void SetControlSize(int32_t id, int32_t width, int32_t height) override {
        if (QAbstractButton* b = Find(id)) b->resize(width, height);
    }

protected:
    void resizeEvent(QResizeEvent* e) override {
        CDialogWithHelp::resizeEvent(e);
        // The model lays out only the area below the menu bar. With a bar of 24 pixels in a window
        // 460 high it gets a height of 436, and its y of 0 lands at 24.
        const int32_t top = menuBar_->sizeHint().height();
        menuBar_->setGeometry(0, 0, width(), top);
        const int32_t w = width(), h = height() - top;
        const int scrollWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        auto place = [&](QWidget* wdg, int32_t id) {
            const T_PIXELRECT r = CEditSFacetDlg::Layout(id, w, h, buttonW_, buttonH_, scrollWidth);
            wdg->setGeometry(r.x, r.y + top, r.width, r.height);
        };
        place(tree_, IDC_FACET_TREE);
        for (auto& [id, b] : controls_) place(b, id);
        // The area is marked stale before the refresh, since EnsureArea leaves an area alone that
        // is still ready.
        tree_->View().MarkAreaStale();
        tree_->Refresh();
    }
    // QDialog calls reject on Escape. Neither this nor accept calls the base, so the model decides
    // whether the window hides.
    void reject() override { Command(IDCANCEL); }
    void accept() override { Command(IDOK); }
    void closeEvent(QCloseEvent* e) override {
        Command(IDCANCEL);
        // A window still visible here was kept open by the model, so the close is refused.
        if (isVisible()) e->ignore();
    }

private:
    QAction* AddItem(QMenu* menu, const char* text, int32_t id) {
        // Keeps the part before the tab: "&Cut\tCtrl+X" becomes "&Cut". No shortcut is registered;
        // the tree widget receives those keys itself.
        QAction* a = menu->addAction(QString::fromLatin1(text).section(QLatin1Char('\t'), 0, 0));
        a->setObjectName(QStringLiteral("menu%1").arg(id));
        connect(a, &QAction::triggered, this, [this, id] { Command(id); });
        return a;
    }
    // Gives null for an id without a button, the tree's included, which the DialogControls methods
    // treat as nothing to do.
    QAbstractButton* Find(int32_t id) const {
        auto it = controls_.find(id);
        return it == controls_.end() ? nullptr : it->second;
    }
    void Command(int32_t id) {
        int32_t code = 0;
        // A true result only hides the window, and the object stays for the next Show. Otherwise
        // the tree is refreshed, as the command may have changed its rows.
        if (model_.OnCommand(*this, id, &code)) hide();
        else tree_->Refresh();
    }

    CEditSFacetDlg& model_;
    QMenuBar* menuBar_;
    FacetTreeWidget* tree_;
    std::map<int32_t, QAbstractButton*> controls_;
    std::vector<QAction*> groupItems_;
    int32_t buttonW_ = 90, buttonH_ = 24;
};

QPointer<FacetEditorWindow> sOpen;

// The window has no Qt parent, so this object deletes it. The guarded pointer also covers a window
// that is already gone: deleting null does nothing, and the other methods test for it or assert.
class QtFacetWindow : public ModelessWindow {
public:
    QtFacetWindow(const T_DLGTEMPLATE& tmpl, CEditSFacetDlg& model) : window_(new FacetEditorWindow(tmpl, model)) {
        sOpen = window_;
    }
    ~QtFacetWindow() override { delete window_.data(); }
    bool Exists() const override { return !window_.isNull(); }
    bool Visible() const override { return window_ && window_->isVisible(); }
    void Show(bool show) override {
        if (!window_) return;
        window_->setVisible(show);
        // Rows may have changed while the window was hidden.
        if (show) window_->Tree()->Refresh();
    }
    DialogControls& Controls() override {
        assert(window_);
        return *window_;
    }

private:
    QPointer<FacetEditorWindow> window_;
};

std::unique_ptr<ModelessWindow> MakeWindow(const T_DLGTEMPLATE& tmpl, CEditSFacetDlg& model) {
    return std::make_unique<QtFacetWindow>(tmpl, model);
}

}  // namespace

void InstallFacetEditorWindow() {
    gFacetEditorWindowFactory = MakeWindow;
    // Reads the keyboard's state at the moment of the call, not the modifiers of the last event
    // handled.
    gFacetEditorCtrlHeld = [] { return (QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier) != 0; };
}

// Not null as long as the window object exists, even while it is hidden.
FacetTreeWidget* OpenFacetTreeWidget() { return sOpen ? sOpen->Tree() : nullptr; }
QWidget* OpenFacetEditorWidget() { return sOpen.data(); }
