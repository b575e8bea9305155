/*
 * Builds Qt widgets from a dialogue template and runs them against a model, either modally or as a
 * modeless window that can be hidden and shown again. User actions reach the model as commands,
 * edits, scrolls, page changes, cell edits and row drags; the model works the widgets by control
 * id through DialogControls. Flags keep its own changes to sliders, spin boxes and tabs from
 * coming back to it as user actions. When the model accepts a command, a modal dialog stores the
 * end code and closes, while a modeless one only hides. The dialog holds the model by reference,
 * so the model must outlive it.
 */
#include "shell/qt_dialog_runner.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QFontMetrics>
#include <QResizeEvent>
#include <QGroupBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTextCursor>
#include <QPushButton>
#include <QRadioButton>
#include <QProgressBar>
#include <QSlider>
#include <QSpinBox>
#include <QAbstractTableModel>
#include <QHeaderView>
#include <QTableView>
#include <QTabWidget>
#include <QValidator>
#include <functional>

#include <algorithm>
#include <cassert>
#include <map>
#include <optional>

#include "platform/engine_text.h"
#include "shell/core/dialog_behaviour.h"
#include "shell/fixed_pitch_font.h"
#include "shell/main_frame.h"
#include "shell/palette_grid_widget.h"
#include "shell/qt_dialog_bases.h"
#include "shell/warehouse_window.h"

namespace {

// The room round a picture shown alone in a list row, in pixels.
constexpr int kPictureRowMargin = 4;

// The text edit of a template: Tab inserts blanks up to the next even column
// (replacing the selection, as one undoable step).
class TemplateTextEdit : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    void keyPressEvent(QKeyEvent* e) override {
        // Tab with a modifier is left to the base class, as is each other key.
        if (e->key() != Qt::Key_Tab || e->modifiers() != Qt::NoModifier) {
            QPlainTextEdit::keyPressEvent(e);
            return;
        }
        QTextCursor cursor = textCursor();
        QTextCursor lineStart = cursor;
        lineStart.setPosition(cursor.selectionStart());
        // The column is counted from the start of the selection, not from the caret, because the
        // selected text goes away and the blanks begin there.
        const int column = lineStart.positionInBlock();
        // The event's count goes in too, since one event can stand for several repeats of the key.
        // Inserting over a selection replaces it within the same undo step.
        cursor.insertText(QString(TabBlankCount(column, e->count()), QLatin1Char(' ')));
        setTextCursor(cursor);
    }
};

// An arrow button of the tool windows: held while the main button is down
// over it, or while the space bar is down and it has the focus. A click
// sends its command as a push button's does.
class HeldArrowButton : public QPushButton {
public:
    using QPushButton::QPushButton;
    // Both signs are passed on because they differ: Qt clears isDown when the pointer leaves the
    // button with the mouse button held, while pointerDown_ stays set until the release.
    bool Held() const { return state_.Pressed(pointerDown_, isDown()); }

protected:
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) pointerDown_ = true;
        QPushButton::mousePressEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) pointerDown_ = false;
        QPushButton::mouseReleaseEvent(e);
    }
    void keyPressEvent(QKeyEvent* e) override {
        // A held key sends repeated presses; only the first one counts as the space bar going
        // down.
        if (e->key() == Qt::Key_Space && !e->isAutoRepeat()) state_.SpaceDown();
        QPushButton::keyPressEvent(e);
    }
    void keyReleaseEvent(QKeyEvent* e) override {
        // Repeats are skipped here as well, so that a key still held is not taken as released.
        if (!e->isAutoRepeat()) state_.KeyUp();
        QPushButton::keyReleaseEvent(e);
    }
    void focusInEvent(QFocusEvent* e) override {
        state_.FocusIn();
        QPushButton::focusInEvent(e);
    }
    void focusOutEvent(QFocusEvent* e) override {
        state_.FocusOut();
        QPushButton::focusOutEvent(e);
    }

private:
    T_SINGLECLICKBUTTON state_;
    bool pointerDown_ = false;
};

// The cells of a template's table, apart from the view that shows them: rows
// of text cells under column titles. An edit goes to the judge first; a cell
// the judge refuses keeps its text.
class TemplateTableModel : public QAbstractTableModel {
public:
    using Judge = std::function<bool(int32_t row, int32_t column, const std::string& text)>;
    TemplateTableModel(const QStringList& titles, QObject* parent) : QAbstractTableModel(parent), titles_(titles) {}
    void SetJudge(Judge judge) { judge_ = std::move(judge); }
    // Replaces the whole table without asking the judge, which sees only edits made through
    // setData. The reset tells the view to drop what it knew of the old rows.
    void SetRows(const QString& text) {
        beginResetModel();
        rows_.clear();
        // Splitting an empty text would give one row with one empty cell, so it is caught here and
        // means no rows.
        if (!text.isEmpty())
            for (const QString& line : text.split(QLatin1Char(kTableRowBreak))) rows_.push_back(line.split(QLatin1Char(kTableCellBreak)));
        endResetModel();
    }
    // The reverse of SetRows: cells are joined within a row, then the rows. A row shorter than the
    // titles is written as short as it is stored.
    QString Rows() const {
        QStringList lines;
        for (const QStringList& r : rows_) lines << r.join(QLatin1Char(kTableCellBreak));
        return lines.join(QLatin1Char(kTableRowBreak));
    }
    // A valid parent asks for the children of a cell; a flat table has none, so both counts are 0
    // there.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(titles_.size()); }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
        const QStringList& r = rows_[size_t(index.row())];
        // Rows may hold fewer cells than there are titles; the absent ones read as empty text.
        return index.column() < r.size() ? r[index.column()] : QString();
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (role != Qt::DisplayRole) return {};
        if (o == Qt::Horizontal) return section < titles_.size() ? titles_[section] : QString();
        // Row headings count from 1, while the row numbers given to the judge count from 0.
        return section + 1;
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override { return QAbstractTableModel::flags(index) | Qt::ItemIsEditable; }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        if (!index.isValid() || role != Qt::EditRole) return false;
        // A short row is filled with empty cells until the edited column exists: a row of one cell
        // edited at column 3 grows to four cells.
        QStringList& r = rows_[size_t(index.row())];
        while (r.size() <= index.column()) r << QString();
        const QString before = r[index.column()];
        // The new text is stored before the judge is asked, so a judge that reads the table
        // through Text finds the edit already in it. On refusal the old text is put back and the
        // view is told of no change.
        r[index.column()] = value.toString();
        if (judge_ && !judge_(index.row(), index.column(), ToEngineText(value.toString()))) {
            r[index.column()] = before;
            return false;
        }
        emit dataChanged(index, index);
        return true;
    }

private:
    QStringList titles_;
    std::vector<QStringList> rows_;
    Judge judge_;
};

// The characters a number field takes: a text with a refused character is
// refused whole, so the key that brought it does nothing but beep.
class FilterValidator : public QValidator {
public:
    FilterValidator(int32_t mode, bool signAllowed, QObject* parent) : QValidator(parent), mode_(mode), sign_(signAllowed) {}
    // Empty input passes, because the loop has nothing to refuse, so a field can be cleared. There
    // is no intermediate state: the text is taken or refused as a whole.
    State validate(QString& input, int&) const override {
        for (QChar ch : input)
            if (!FilterAccepts(mode_, sign_, ch.unicode())) {
                QApplication::beep();
                return Invalid;
            }
        return Acceptable;
    }

private:
    int32_t mode_;
    bool sign_;
};

}  // namespace

// Returns the first control with the id, so later ones that share it cannot be reached this way.
// An unknown id gives null, which the casts in the callers turn into doing nothing or a neutral
// answer.
QWidget* T_QTCONTROLS::Find(int32_t id) const {
    for (const auto& c : controls)
        if (c.first == id) return c.second;
    return nullptr;
}

QFont TemplateFont(const T_DLGTEMPLATE& tmpl) {
    QFont f(QString::fromLatin1(tmpl.fontFamily ? tmpl.fontFamily : ""));
    // Qt takes only point sizes above zero; a template without one gets 8.
    f.setPointSize(tmpl.fontPoints > 0 ? tmpl.fontPoints : 8);
    return f;
}

void DialogBaseUnits(const QFont& font, int32_t* baseX, int32_t* baseY) {
    QFontMetrics fm(font);
    // The string holds 52 letters, so a 26th of its width is twice the average letter. Adding one
    // before halving rounds up: a width of 312 gives (12 + 1) / 2 = 6, and 338 gives (13 + 1) / 2
    // = 7.
    int width = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    *baseX = (width / 26 + 1) / 2;
    *baseY = fm.height();
    // A font without usable metrics would give 0 and shrink the controls to nothing; a unit is
    // therefore at least one pixel.
    if (*baseX < 1) *baseX = 1;
    if (*baseY < 1) *baseY = 1;
}

// Creates the controls in template order and returns them in that same order. TemplateDialog pairs
// the two lists by index to find the anchors, so an entry must not be left out or moved.
T_QTCONTROLS BuildTemplateWidgets(const T_DLGTEMPLATE& tmpl, QWidget* parent) {
    T_QTCONTROLS out;
    QFont font = TemplateFont(tmpl);
    // The font is set on the parent first, so that the children created below inherit it and match
    // the base units measured from it.
    parent->setFont(font);
    DialogBaseUnits(font, &out.baseX, &out.baseY);
    T_PIXELRECT size = DialogUnitsToPixels(0, 0, tmpl.width, tmpl.height, out.baseX, out.baseY);
    parent->resize(size.width, size.height);
    QButtonGroup* radios = nullptr;  // the group of the run of radio buttons being built
    QWidget* const window = parent;
    for (const T_DLGCONTROL& c : tmpl.controls) {
        QWidget* w = nullptr;
        QString caption = FromEngineText(c.caption);
        // A control of a tab control's page lives on that page.
        parent = window;
        // Pages count from 1, and 0 means the window itself: page 2 is widget(1). A c.tabs of 0
        // takes the first tab control built so far, so a tab control must come before its pages'
        // controls in the template. A page number past the last tab leaves the control on the
        // window.
        if (c.page > 0) {
            for (size_t i = 0; i < out.controls.size(); ++i) {
                auto* tabs = qobject_cast<QTabWidget*>(out.controls[i].second);
                if (!tabs || (c.tabs != 0 && out.controls[i].first != c.tabs)) continue;
                if (c.page <= tabs->count()) parent = tabs->widget(c.page - 1);
                break;
            }
        }
        // A control of another kind ends the run of radio buttons. Radio, radio, label, radio thus
        // makes two groups, the second with one button.
        if (c.kind != T_CONTROLKIND::RadioButton) radios = nullptr;
        switch (c.kind) {
            case T_CONTROLKIND::Static:
            case T_CONTROLKIND::StaticCentre: {
                auto* label = new QLabel(caption, parent);
                label->setAlignment(c.kind == T_CONTROLKIND::StaticCentre ? Qt::AlignHCenter | Qt::AlignTop
                                                                          : Qt::AlignLeft | Qt::AlignTop);
                label->setWordWrap(true);
                // Plain text keeps a caption with angle brackets from being drawn as markup.
                label->setTextFormat(Qt::PlainText);
                w = label;
                break;
            }
            case T_CONTROLKIND::PushButton:
            case T_CONTROLKIND::DefPushButton: {
                auto* button = new QPushButton(caption, parent);
                button->setDefault(c.kind == T_CONTROLKIND::DefPushButton);
                // Push buttons in a QDialog are auto-default unless told otherwise, and would then
                // take over the default role when focused. The dialog settles Enter itself in
                // keyPressEvent.
                button->setAutoDefault(false);
                w = button;
                break;
            }
            case T_CONTROLKIND::Edit:
                w = new QLineEdit(caption, parent);
                break;
            case T_CONTROLKIND::TextView: {
                auto* view = new QPlainTextEdit(parent);
                view->setReadOnly(true);
                // The fixed-pitch font is set on the widget itself, since it would otherwise
                // inherit the template's font.
                view->setFont(FixedPitchFont());
                w = view;
                break;
            }
            case T_CONTROLKIND::TextEdit: {
                auto* edit = new TemplateTextEdit(parent);
                edit->setFont(FixedPitchFont());
                edit->setLineWrapMode(QPlainTextEdit::NoWrap);
                // Tab must stay in the field for the key handler above to turn it into blanks.
                edit->setTabChangesFocus(false);
                w = edit;
                break;
            }
            case T_CONTROLKIND::PasswordEdit: {
                auto* edit = new QLineEdit(parent);
                edit->setEchoMode(QLineEdit::Password);
                w = edit;
                break;
            }
            case T_CONTROLKIND::CheckBox:
                w = new QCheckBox(caption, parent);
                break;
            case T_CONTROLKIND::RadioButton: {
                auto* radio = new QRadioButton(caption, parent);
                // Without a group of their own, Qt makes all radio buttons of one parent exclude
                // each other, and separate runs on a page would clear one another.
                if (!radios) radios = new QButtonGroup(parent);
                radios->addButton(radio);
                w = radio;
                break;
            }
            case T_CONTROLKIND::GroupBox:
                w = new QGroupBox(caption, parent);
                break;
            case T_CONTROLKIND::ListBox:
                w = new QListWidget(parent);
                break;
            case T_CONTROLKIND::PaletteGrid:
                w = new PaletteGridWidget(parent);
                break;
            case T_CONTROLKIND::MultiListBox: {
                auto* list = new QListWidget(parent);
                list->setSelectionMode(QAbstractItemView::ExtendedSelection);
                w = list;
                break;
            }
            case T_CONTROLKIND::Trackbar: {
                constexpr int kTrackMax = 255;
                // A trackbar taller than wide stands upright, its range's low end at the top.
                const bool upright = c.height > c.width;
                auto* slider = new QSlider(upright ? Qt::Vertical : Qt::Horizontal, parent);
                slider->setInvertedAppearance(upright);
                // This range stands until the model calls SetTrackRange.
                slider->setRange(0, kTrackMax);
                w = slider;
                break;
            }
            case T_CONTROLKIND::SpinEdit: {
                constexpr int kSpinMax = 255;
                auto* spin = new QSpinBox(parent);
                spin->setRange(0, kSpinMax);
                w = spin;
                break;
            }
            case T_CONTROLKIND::ColourCell:
                w = new ColourCellWidget(parent);
                break;
            case T_CONTROLKIND::Drawing:
                w = new DrawingWidget(parent);
                break;
            case T_CONTROLKIND::ArrowButton:
                w = new HeldArrowButton(caption, parent);
                break;
            case T_CONTROLKIND::Table: {
                auto* view = new QTableView(parent);
                // A table has no caption of its own: the text carries the column titles, and their
                // number fixes the number of columns.
                const QStringList titles = caption.split(QLatin1Char(kTableCellBreak));
                // The view does not take ownership of a model set on it, so the view is made the
                // model's parent and they go together.
                view->setModel(new TemplateTableModel(titles, view));
                view->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
                view->setEditTriggers(QAbstractItemView::AllEditTriggers);
                w = view;
                break;
            }
            case T_CONTROLKIND::Tabs: {
                auto* tabs = new QTabWidget(parent);
                // Each caption part makes one empty page, which the tab widget then owns. Controls
                // later in the template are placed on these pages.
                for (const QString& t : caption.split(QLatin1Char('\t'))) tabs->addTab(new QWidget, t);
                w = tabs;
                break;
            }
            case T_CONTROLKIND::ProgressBar: {
                constexpr int kTrackMax = 255;
                auto* bar = new QProgressBar(parent);
                bar->setRange(0, kTrackMax);
                bar->setValue(0);
                bar->setTextVisible(false);
                w = bar;
                break;
            }
        }
        T_PIXELRECT r = DialogUnitsToPixels(c.x, c.y, c.width, c.height, out.baseX, out.baseY);
        // The geometry is relative to the parent chosen above, so a control on a page is measured
        // from that page's corner, not from the window's.
        w->setGeometry(r.x, r.y, r.width, r.height);
        // This name is what ControlIdOf reads when help is asked for the control.
        w->setObjectName(QStringLiteral("ctl%1").arg(c.id));
        // An explicit hide here keeps the control hidden when the window is shown later; an
        // explicit show takes effect only with the window.
        w->setVisible(c.visible);
        if (c.textColour != kDefaultTextColour) {
            QPalette p = w->palette();
            p.setColor(QPalette::WindowText, QColor(QRgb(uint32_t(c.textColour))));
            w->setPalette(p);
        }
        // Duplicate ids are kept as separate entries, each with its own widget.
        out.controls.push_back({c.id, w});
    }
    // Frames stay behind the controls they hold.
    for (auto& c : out.controls)
        if (qobject_cast<QGroupBox*>(c.second)) c.second->lower();
    // A label names the control after it: its mnemonic ("&P") shows
    // underlined and puts the focus there. A label with a mark but nothing
    // after it to name shows its text without the mark.
    auto isLabel = [](T_CONTROLKIND k) {
        // Group boxes count as labels here, so the search for the control a label names passes
        // over them.
        return k == T_CONTROLKIND::Static || k == T_CONTROLKIND::StaticCentre || k == T_CONTROLKIND::GroupBox;
    };
    for (size_t i = 0; i < tmpl.controls.size() && i < out.controls.size(); ++i) {
        const T_DLGCONTROL& c = tmpl.controls[i];
        auto* label = qobject_cast<QLabel*>(out.controls[i].second);
        if (!label || (c.kind != T_CONTROLKIND::Static && c.kind != T_CONTROLKIND::StaticCentre)) continue;
        const QString text = label->text();
        if (!text.contains(QLatin1Char('&'))) continue;
        QWidget* named = nullptr;
        // The search goes on past other labels and frames to the first real control, and stops at
        // the first hit.
        for (size_t j = i + 1; j < tmpl.controls.size() && j < out.controls.size() && !named; ++j)
            if (!isLabel(tmpl.controls[j].kind) && out.controls[j].second) named = out.controls[j].second;
        if (named) {
            label->setBuddy(named);
        } else {
            QString plain;
            for (qsizetype k = 0; k < text.size(); ++k) {
                // The mark is dropped and the character after it kept without a further look, so
                // "&Name" gives "Name" and "A && B" gives "A & B". A mark at the very end has
                // nothing to underline and stays.
                if (text[k] == QLatin1Char('&') && k + 1 < text.size()) ++k;
                plain += text[k];
            }
            label->setText(plain);
        }
    }
    return out;
}

namespace {

// A text view's new text (CR LF line ends shown as lines), the user's
// selection and scroll position kept where the text still reaches.
void SetViewText(QPlainTextEdit* view, QString text) {
    // The line ends are changed before the comparison, since toPlainText gives plain line feeds
    // and a text with CR LF would otherwise never compare equal.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // An unchanged text returns at once, so a model that refreshes the view often does not disturb
    // it.
    if (view->toPlainText() == text) return;
    QTextCursor cursor = view->textCursor();
    // Anchor and position are kept apart, not as start and end, so that a selection made backwards
    // stays backwards.
    const int anchor = cursor.anchor(), position = cursor.position();
    const int scroll = view->verticalScrollBar()->value();
    // A view scrolled to its end follows the end of the new text, as a growing log needs; any
    // other view keeps its line.
    const bool atEnd = scroll == view->verticalScrollBar()->maximum();
    view->setPlainText(text);
    const int length = int(text.size());
    cursor = view->textCursor();
    // With a new text of 25 characters, a selection from 10 to 40 becomes 10 to 25. Without the
    // limit setPosition would refuse the place as out of range.
    cursor.setPosition(std::min(anchor, length));
    cursor.setPosition(std::min(position, length), QTextCursor::KeepAnchor);
    view->setTextCursor(cursor);
    // Scrolling comes last, because replacing the text resets the scroll bar; its maximum is read
    // again for the new text.
    view->verticalScrollBar()->setValue(atEnd ? view->verticalScrollBar()->maximum() : scroll);
}

// A modal dialog over a model: buttons, Enter, Escape and the close box
// become commands; the model decides when it ends. It stands on the base the
// model names and keeps its placement under the model's class name.
class TemplateDialog : public CPermanentDialog, public DialogControls {
public:
    // Builds the widgets, connects them, and lets the model fill them in at the end. The window is
    // not shown here; the runner or the modeless wrapper does that.
    TemplateDialog(const T_DLGTEMPLATE& tmpl, DialogModel& model, QWidget* owner, bool modeless = false)
        : CPermanentDialog(tmpl.number, owner), model_(model), modeless_(modeless) {
        Qt::WindowFlags flags = Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (model.Base() == T_DIALOGBASE::DialogWithHelp || model.Base() == T_DIALOGBASE::PersistentDialog)
            flags |= Qt::WindowContextHelpButtonHint;
        // Without a title bar the earlier flags, the help button among them, are replaced as a
        // whole.
        if (!tmpl.titleBar) flags = Qt::Dialog | Qt::FramelessWindowHint;
        setWindowFlags(flags);
        setObjectName(QStringLiteral("dlg%1").arg(tmpl.number));
        setWindowTitle(FromEngineText(tmpl.caption));
        if (modeless && tmpl.showsWithoutFocus) setAttribute(Qt::WA_ShowWithoutActivating);
        widgets_ = BuildTemplateWidgets(tmpl, this);
        resizable_ = tmpl.resizable;
        if (resizable_) {
            // Widgets and template controls match by index here, not by id, as ids may repeat.
            for (size_t i = 0; i < tmpl.controls.size() && i < widgets_.controls.size(); ++i)
                anchors_.push_back({widgets_.controls[i].second, tmpl.controls[i].anchors});
            setMinimumSize(tmpl.minWidth, tmpl.minHeight);
            setSizeGripEnabled(true);
        } else {
            // BuildTemplateWidgets has just given the window its template size, which now becomes
            // both the smallest and the largest size.
            setFixedSize(size());
        }
        for (auto& c : widgets_.controls) {
            // The id is looked up at the click, not stored with the connection, so that a control
            // renamed by SetId sends its new id.
            if (auto* b = qobject_cast<QAbstractButton*>(c.second))
                QObject::connect(b, &QAbstractButton::clicked, this, [this, b] { Command(IdOf(b)); });
            if (auto* l = qobject_cast<QListWidget*>(c.second)) {
                // Drags of rows reach the model (OnListDrag).
                l->viewport()->installEventFilter(this);
                QObject::connect(l, &QListWidget::itemClicked, this, [this, l] { Command(IdOf(l)); });
                // In a list of pictures a double click picks the row and presses OK;
                // in any other list it goes to the model with the row and place.
                QObject::connect(l, &QListWidget::itemDoubleClicked, this, [this, l](QListWidgetItem* item) {
                    // The row's command goes first so that the model knows the picked row when OK
                    // arrives. If that first command already ended the dialog, Command drops the
                    // second.
                    if (l->viewMode() == QListView::IconMode) {
                        Command(IdOf(l));
                        Command(IDOK);
                        return;
                    }
                    // The signal carries no position, so the place within the row is taken from
                    // the pointer, in the viewport's coordinates.
                    const QPoint at = l->viewport()->mapFromGlobal(QCursor::pos());
                    DoubleClick(IdOf(l), l->row(item), at.x());
                });
            }
            // The user's typing and drags reach the model; the model's own settings do not.
            if (auto* e = qobject_cast<QLineEdit*>(c.second))
                QObject::connect(e, &QLineEdit::textEdited, this, [this, e] {
                    // textEdited is sent for typing but not for setText, so line edits need no
                    // flag like the ones that spin boxes and sliders use below.
                    if (!ended_) model_.OnEditChange(*this, IdOf(e));
                });
            if (auto* spin = qobject_cast<QSpinBox*>(c.second))
                QObject::connect(spin, &QSpinBox::textChanged, this, [this, spin] {
                    // textChanged also fires when the model sets the value; settingSpin_ keeps
                    // that from returning to the model as an edit.
                    if (!ended_ && !settingSpin_) model_.OnEditChange(*this, IdOf(spin));
                });
            if (auto* s = qobject_cast<QSlider*>(c.second))
                QObject::connect(s, &QSlider::valueChanged, this, [this, s] {
                    if (!ended_ && !settingTrack_) model_.OnScroll(*this, IdOf(s));
                });
            if (auto* cell = dynamic_cast<ColourCellWidget*>(c.second)) cell->OnPress([this, cell] { Command(IdOf(cell)); });
            // A tab the user clicks asks the model; a refused switch shows the page before again.
            if (auto* tabs = qobject_cast<QTabWidget*>(c.second)) {
                // The signal for a page change names only the new page, so the page last accepted
                // is kept here to be able to go back to it.
                shownPage_[tabs] = tabs->currentIndex();
                QObject::connect(tabs, &QTabWidget::currentChanged, this, [this, tabs](int to) {
                    // A switch made by the model, or by the refusal below, only updates the
                    // remembered page.
                    if (settingPage_ || ended_) {
                        shownPage_[tabs] = to;
                        return;
                    }
                    const int from = shownPage_[tabs];
                    if (model_.OnPageChange(*this, IdOf(tabs), from, to)) {
                        shownPage_[tabs] = to;
                        return;
                    }
                    // Going back raises currentChanged again, inside this handler. The flag sends
                    // that nested call through the branch above, so the model is not asked about
                    // its own refusal.
                    settingPage_ = true;
                    tabs->setCurrentIndex(from);
                    settingPage_ = false;
                });
            }
            if (auto* table = qobject_cast<QTableView*>(c.second))
                if (auto* cells = dynamic_cast<TemplateTableModel*>(table->model()))
                    cells->SetJudge([this, table](int32_t row, int32_t column, const std::string& text) {
                        // After the end, each cell edit is refused without asking the model.
                        return !ended_ && model_.OnCellEdit(*this, IdOf(table), row, column, text);
                    });
        }
        // This comes last because the model may now call any control, and the handlers must
        // already be in place. The window has not been shown yet, so a rectangle set by OnInit
        // waits in pendingRect_.
        model_.OnInit(*this);
    }

    // Placement is kept per model this way; the name of this one C++ class would make all the
    // templates share a single saved rectangle.
    std::string RuntimeClassName() const override { return model_.RuntimeClassName(); }
    T_DIALOGBASE Base() const override { return model_.Base(); }
    bool Ended() const { return ended_; }
    int32_t EndCode() const { return endCode_; }

    // DialogControls
    void SetTitle(const std::string& title) override { setWindowTitle(FromEngineText(title)); }
    // What the text means depends on the kind of control: a caption, a number, rows split at line
    // feeds, table rows and cells, or tab captions split at tabs. Text gives it back in the same
    // form. An unknown id matches none of the casts and changes nothing.
    void SetText(int32_t id, const std::string& text) override {
        QWidget* w = widgets_.Find(id);
        QString t = FromEngineText(text);
        if (auto* l = qobject_cast<QLabel*>(w)) l->setText(t);
        if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setText(t);
        if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(t);
        if (auto* spin = qobject_cast<QSpinBox*>(w)) {
            settingSpin_ = true;
            // A text that is no number counts as 0, and the box then holds the value to its range.
            spin->setValue(t.toInt());
            settingSpin_ = false;
        }
        // The editable field is tested first because it is a QPlainTextEdit too: it takes the text
        // anew, while a read-only view goes through SetViewText and keeps its selection and scroll
        // position.
        if (auto* te = dynamic_cast<TemplateTextEdit*>(w)) te->setPlainText(t);
        else if (auto* v = qobject_cast<QPlainTextEdit*>(w)) SetViewText(v, t);
        if (auto* g = qobject_cast<QGroupBox*>(w)) g->setTitle(t);
        if (auto* l = qobject_cast<QListWidget*>(w)) {
            l->clear();
            // An empty text means an empty list, not a list with one blank row.
            if (!t.isEmpty()) l->addItems(t.split(QLatin1Char('\n')));
        }
        if (auto* table = qobject_cast<QTableView*>(w))
            if (auto* cells = dynamic_cast<TemplateTableModel*>(table->model())) cells->SetRows(t);
        if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
            const QStringList captions = t.split(QLatin1Char('\t'));
            // The shorter side decides: tabs without a new caption keep theirs, and surplus
            // captions are dropped.
            for (int i = 0; i < tabs->count() && i < captions.size(); ++i) tabs->setTabText(i, captions[i]);
        }
    }
    void SetFilter(int32_t id, int32_t mode, bool signAllowed) override {
        auto* e = qobject_cast<QLineEdit*>(widgets_.Find(id));
        if (!e) return;
        // setValidator leaves the old validator alive, so it is deleted here; otherwise each call
        // would add one more child to the field until the dialog goes.
        delete e->validator();
        e->setValidator(mode == kNoFilter ? nullptr : new FilterValidator(mode, signAllowed, e));
    }
    std::string Text(int32_t id) const override {
        QWidget* w = widgets_.Find(id);
        if (auto* l = qobject_cast<QLabel*>(w)) return ToEngineText(l->text());
        if (auto* b = qobject_cast<QAbstractButton*>(w)) return ToEngineText(b->text());
        if (auto* e = qobject_cast<QLineEdit*>(w)) return ToEngineText(e->text());
        if (auto* spin = qobject_cast<QSpinBox*>(w)) return ToEngineText(spin->text());
        if (auto* v = qobject_cast<QPlainTextEdit*>(w)) return ToEngineText(v->toPlainText());
        if (auto* g = qobject_cast<QGroupBox*>(w)) return ToEngineText(g->title());
        if (auto* l = qobject_cast<QListWidget*>(w)) {
            QStringList rows;
            for (int i = 0; i < l->count(); ++i) rows << l->item(i)->text();
            return ToEngineText(rows.join(QLatin1Char('\n')));
        }
        if (auto* table = qobject_cast<QTableView*>(w))
            if (auto* cells = dynamic_cast<TemplateTableModel*>(table->model())) return ToEngineText(cells->Rows());
        if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
            QStringList captions;
            for (int i = 0; i < tabs->count(); ++i) captions << tabs->tabText(i);
            return ToEngineText(captions.join(QLatin1Char('\t')));
        }
        return {};
    }
    // For a tab control this is the current page, counted from 0, as SetListRow takes it. A list
    // without a current row and an id of another kind both give -1.
    int32_t ListRow(int32_t id) const override {
        if (auto* tabs = qobject_cast<QTabWidget*>(widgets_.Find(id))) return tabs->currentIndex();
        auto* l = qobject_cast<QListWidget*>(widgets_.Find(id));
        return l ? l->currentRow() : -1;
    }
    // The grid belongs to its widget, so the pointer is good only while the dialog lives.
    PaletteGrid* Grid(int32_t id) override {
        auto* g = dynamic_cast<PaletteGridWidget*>(widgets_.Find(id));
        return g ? &g->Grid() : nullptr;
    }
    void Redraw(int32_t id) override {
        // repaint draws at once, where update would wait for the event loop.
        if (auto* g = dynamic_cast<PaletteGridWidget*>(widgets_.Find(id))) g->repaint();
    }
    T_TEXTSELECTION Selection(int32_t id) const override {
        auto* v = qobject_cast<QPlainTextEdit*>(widgets_.Find(id));
        if (!v) return {0, 0, 0};
        // Start and end are in text order; the third value is the caret, which tells at which end
        // of the selection it stands.
        const QTextCursor c = v->textCursor();
        return {c.selectionStart(), c.selectionEnd(), c.position()};
    }
    void SetSelection(int32_t id, int32_t anchor, int32_t caret) override {
        auto* v = qobject_cast<QPlainTextEdit*>(widgets_.Find(id));
        if (!v) return;
        // The document's count includes the paragraph mark Qt keeps at its end, so an empty text
        // counts 1 and gives a length of 0.
        const int length = v->document()->characterCount() - 1;
        QTextCursor c = v->textCursor();
        c.setPosition(std::clamp(anchor, 0, length));
        // The first call puts both ends at the anchor and this one moves only the caret, so a
        // caret before the anchor gives a backward selection.
        c.setPosition(std::clamp(caret, 0, length), QTextCursor::KeepAnchor);
        v->setTextCursor(c);
        v->ensureCursorVisible();
    }
    // Copies the whole text, whatever is selected. A password field, or a control of another kind,
    // leaves the clipboard as it was.
    void CopyText(int32_t id) override {
        QString text;
        if (auto* v = qobject_cast<QPlainTextEdit*>(widgets_.Find(id))) text = v->toPlainText();
        else if (auto* e = qobject_cast<QLineEdit*>(widgets_.Find(id)); e && e->echoMode() == QLineEdit::Normal) text = e->text();
        else return;
        QGuiApplication::clipboard()->setText(text);
    }
    void SetListRow(int32_t id, int32_t row) override {
        if (auto* tabs = qobject_cast<QTabWidget*>(widgets_.Find(id))) {
            // The flag lets the switch through without asking OnPageChange; a page outside the
            // range changes nothing.
            settingPage_ = true;
            if (row >= 0 && row < tabs->count()) tabs->setCurrentIndex(row);
            settingPage_ = false;
            return;
        }
        auto* l = qobject_cast<QListWidget*>(widgets_.Find(id));
        if (!l) return;
        if (row >= 0 && row < l->count()) {
            l->setCurrentRow(row);
            l->scrollToItem(l->item(row));
        } else {
            // A row outside the list, such as -1, means no row: both the current row and the
            // selection are cleared, since Qt keeps them apart.
            l->setCurrentRow(-1);
            l->clearSelection();
        }
    }
    int32_t ListTop(int32_t id) const override {
        auto* l = qobject_cast<QListWidget*>(widgets_.Find(id));
        if (!l || l->count() == 0) return 0;
        // The top row is the one under a point just inside the upper left corner. Where no item
        // lies there, the answer falls back to row 0.
        QListWidgetItem* item = l->itemAt(2, 2);
        return item ? l->row(item) : 0;
    }
    void SetListTop(int32_t id, int32_t top) override {
        auto* l = qobject_cast<QListWidget*>(widgets_.Find(id));
        if (l && top >= 0 && top < l->count()) l->scrollToItem(l->item(top), QAbstractItemView::PositionAtTop);
    }
    // The pictures go onto rows that already exist, so the names must be set first; a later
    // SetText clears the rows and their icons with them.
    void SetListPictures(int32_t id, const PictureList& pictures) override {
        auto* l = qobject_cast<QListWidget*>(widgets_.Find(id));
        if (!l) return;
        l->setViewMode(QListView::IconMode);
        l->setIconSize(QSize(kLargePictureSide, kLargePictureSide));
        l->setResizeMode(QListView::Adjust);
        l->setMovement(QListView::Static);
        l->setWordWrap(true);
        // An empty list does not count as a list of pictures alone, and the first row with a name
        // clears the flag. Three blank rows with three pictures make a preview; one name among
        // them keeps the list selectable.
        bool picturesAlone = l->count() > 0;
        for (int i = 0; i < l->count() && i < int(pictures.size()); ++i) {
            QListWidgetItem* item = l->item(i);
            item->setIcon(ListPictureIcon(pictures[size_t(i)], pictures[size_t(i)]));
            // A row without a name is its picture alone, shown and never picked.
            if (item->text().trimmed().isEmpty()) {
                item->setText(QString());
                // Enabled without the selectable flag shows the picture in full colour but lets no
                // click choose it.
                item->setFlags(Qt::ItemIsEnabled);
                item->setSizeHint(l->iconSize() + QSize(kPictureRowMargin, kPictureRowMargin));
            } else {
                picturesAlone = false;
            }
        }
        // A list of pictures alone (a preview) takes no focus and no selection.
        if (picturesAlone) {
            l->setFocusPolicy(Qt::NoFocus);
            l->setSelectionMode(QAbstractItemView::NoSelection);
            l->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            l->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        }
    }
    void SetTrackRange(int32_t id, int32_t min, int32_t max) override {
        if (auto* bar = qobject_cast<QProgressBar*>(widgets_.Find(id))) {
            if (min <= max) bar->setRange(min, max);
            return;
        }
        if (auto* spin = qobject_cast<QSpinBox*>(widgets_.Find(id))) {
            settingSpin_ = true;
            // Narrowing the range can move the value and so raise a change signal; the flag is set
            // first to keep that from the model. A minimum above the maximum is ignored for all
            // three kinds.
            if (min <= max) spin->setRange(min, max);
            settingSpin_ = false;
            return;
        }
        auto* s = qobject_cast<QSlider*>(widgets_.Find(id));
        if (!s || min > max) return;
        // As with the spin box, a new range may push the slider's value and signal a change.
        settingTrack_ = true;
        s->setRange(min, max);
        settingTrack_ = false;
    }
    bool Held(int32_t id) const override {
        auto* b = dynamic_cast<HeldArrowButton*>(widgets_.Find(id));
        return b && b->Held();
    }
    int32_t TrackPosition(int32_t id) const override {
        if (auto* bar = qobject_cast<QProgressBar*>(widgets_.Find(id))) return bar->value();
        if (auto* spin = qobject_cast<QSpinBox*>(widgets_.Find(id))) return spin->value();
        auto* s = qobject_cast<QSlider*>(widgets_.Find(id));
        return s ? s->value() : 0;
    }
    void SetTrackPosition(int32_t id, int32_t position) override {
        if (auto* bar = qobject_cast<QProgressBar*>(widgets_.Find(id))) {
            // A progress bar ignores a value outside its range instead of moving to the nearest
            // end, so the value is limited here. With a range of 0 to 100, 120 shows as full.
            bar->setValue(std::clamp(position, bar->minimum(), bar->maximum()));
            return;
        }
        if (auto* spin = qobject_cast<QSpinBox*>(widgets_.Find(id))) {
            settingSpin_ = true;
            // Spin boxes and sliders hold a value to their range themselves, so no limit is needed
            // here or below.
            spin->setValue(position);
            settingSpin_ = false;
            return;
        }
        auto* s = qobject_cast<QSlider*>(widgets_.Find(id));
        if (!s) return;
        settingTrack_ = true;
        s->setValue(position);
        settingTrack_ = false;
    }
    void SetCellColours(int32_t id, const std::array<uint8_t, 4>& colours) override {
        if (auto* cell = dynamic_cast<ColourCellWidget*>(widgets_.Find(id))) cell->SetColours(colours);
    }
    void SetDrawing(int32_t id, const std::vector<T_DRAWRECT>& rects) override {
        if (auto* drawing = dynamic_cast<DrawingWidget*>(widgets_.Find(id))) drawing->SetRects(rects);
    }
    void SetTextColour(int32_t id, uint32_t rgb) override {
        QWidget* w = widgets_.Find(id);
        if (!w) return;
        QPalette p = w->palette();
        p.setColor(QPalette::WindowText, QColor(QRgb(rgb)));
        w->setPalette(p);
    }
    void SetCheck(int32_t id, bool checked) override {
        auto* b = qobject_cast<QAbstractButton*>(widgets_.Find(id));
        if (!b) return;
        // An exclusive group keeps one button checked: clearing the checked one takes the group apart for a moment.
        QButtonGroup* group = b->group();
        const bool exclusive = group && group->exclusive();
        // Qt ignores setChecked(false) on the checked button of an exclusive group. The group is
        // made exclusive again straight after, so that the user's clicks keep excluding each
        // other.
        if (exclusive && !checked) group->setExclusive(false);
        b->setChecked(checked);
        if (exclusive && !checked) group->setExclusive(true);
    }
    bool Checked(int32_t id) const override {
        auto* b = qobject_cast<QAbstractButton*>(widgets_.Find(id));
        return b && b->isChecked();
    }
    void LimitText(int32_t id, int32_t chars) override {
        if (auto* e = qobject_cast<QLineEdit*>(widgets_.Find(id))) e->setMaxLength(chars);
    }
    void SetFocus(int32_t id) override {
        QWidget* w = widgets_.Find(id);
        if (!w) return;
        w->setFocus();
        // Selecting the whole text lets the next key replace it.
        if (auto* e = qobject_cast<QLineEdit*>(w)) e->selectAll();
        if (auto* spin = qobject_cast<QSpinBox*>(w)) spin->selectAll();
    }
    // While a rectangle waits for the first show it is reported as the window's own, so a model
    // that sets one and reads it back gets the same values.
    T_RECT32 WindowRect() const override { return pendingRect_ ? *pendingRect_ : CPermanentDialog::WindowRect(); }
    // Before the window first shows, the rectangle waits until the class's
    // saved placement was applied: the model's placement comes after it.
    void SetWindowRect(const T_RECT32& rect) override {
        // shown_ is set in OnInitDialog and stays set when the window is hidden, so later calls
        // move the window at once.
        if (shown_) Place(rect);
        else pendingRect_ = rect;
    }
    void SetControlSize(int32_t id, int32_t width, int32_t height) override {
        if (QWidget* w = widgets_.Find(id)) w->resize(width, height);
    }
    T_PIXELRECT ControlRect(int32_t id) const override {
        QWidget* w = widgets_.Find(id);
        if (!w) return {0, 0, 0, 0};
        const QRect g = w->geometry();
        return {g.x(), g.y(), g.width(), g.height()};
    }
    void SetControlRect(int32_t id, const T_PIXELRECT& r) override {
        if (QWidget* w = widgets_.Find(id)) w->setGeometry(r.x, r.y, r.width, r.height);
    }
    void Show(int32_t id, bool show) override {
        if (QWidget* w = widgets_.Find(id)) w->setVisible(show);
    }
    void Enable(int32_t id, bool enable) override {
        if (QWidget* w = widgets_.Find(id)) w->setEnabled(enable);
    }
    // Renames only the first entry with the id. Commands and lookups use the new id from then on,
    // while the widget's object name, which help reads, keeps the template's id.
    void SetId(int32_t id, int32_t newId) override {
        for (auto& c : widgets_.controls)
            if (c.first == id) {
                c.first = newId;
                return;
            }
    }

protected:
    void OnInitDialog() override {
        // The saved placement is applied first, then the model's waiting rectangle, which so wins
        // over it.
        CPermanentDialog::OnInitDialog();
        shown_ = true;
        if (pendingRect_) Place(*pendingRect_);
        pendingRect_.reset();
    }
    void resizeEvent(QResizeEvent* e) override {
        CPermanentDialog::resizeEvent(e);
        // The first size only counts; later ones move and size the anchored controls.
        if (!resizable_ || !e->oldSize().isValid() || e->oldSize().width() <= 0) return;
        // The change since the last size is added to each control. Growing from 400 to 430 pixels
        // wide gives dx 30: a control that moves right shifts by 30, one that grows becomes 30
        // wider, and one with neither flag stays.
        const int dx = e->size().width() - e->oldSize().width(), dy = e->size().height() - e->oldSize().height();
        for (const auto& [w, a] : anchors_) {
            QRect r = w->geometry();
            if (a & ANCHOR_MOVE_RIGHT) r.translate(dx, 0);
            if (a & ANCHOR_MOVE_DOWN) r.translate(0, dy);
            // The width is changed at the right edge, the left one staying put, and never falls
            // below one pixel.
            if (a & ANCHOR_GROW_WIDTH) r.setWidth(std::max(1, r.width() + dx));
            if (a & ANCHOR_GROW_HEIGHT) r.setHeight(std::max(1, r.height() + dy));
            w->setGeometry(r);
        }
    }
    // Escape and the base class's own ways of closing land here, so the model can refuse them.
    // Nothing closes until Command calls done.
    void reject() override { Command(IDCANCEL); }
    // This passes by CPermanentDialog::accept, which is why Command resets the persistent position
    // itself.
    void accept() override { Command(IDOK); }
    // A window that shows without taking the keyboard: where the window
    // system activates it as it appears all the same, the keyboard goes back
    // to the window that had it. An activation the user asks for with the
    // pointer (a click on the window) stays.
    bool event(QEvent* e) override {
        if (modeless_ && testAttribute(Qt::WA_ShowWithoutActivating)) {
            if (e->type() == QEvent::Show) {
                QWidget* active = QApplication::activeWindow();
                // Taken at the show event, when another window may still be active; if this one
                // already is, there is nothing to go back to.
                keysBackTo_ = active != this ? active : nullptr;
            } else if (e->type() == QEvent::Hide) {
                keysBackTo_ = nullptr;
            } else if (e->type() == QEvent::WindowActivate) {
                // The pointer is taken out and cleared before use, so only the first activation
                // after a show is sent back and later ones stand. QPointer turns null if that
                // window has gone meanwhile.
                const QPointer<QWidget> back = keysBackTo_;
                keysBackTo_ = nullptr;
                // A mouse button held down means the user clicked the window to activate it, and
                // then it keeps the keyboard.
                if (back && back->isVisible() && QGuiApplication::mouseButtons() == Qt::NoButton)
                    back->activateWindow();
            }
        }
        return CPermanentDialog::event(e);
    }
    void closeEvent(QCloseEvent* e) override {
        if (modeless_) {
            // The close box is the model's Cancel; a window it ends is only hidden.
            Command(IDCANCEL);
            // Still visible means the model refused the cancel, so the close is refused as well.
            // If Command hid the window, the event stays accepted.
            if (isVisible()) e->ignore();
            return;
        }
        // Command may end the dialog within this call, so ended_ is tested again below to decide
        // whether the window may close.
        if (!ended_) Command(IDCANCEL);
        if (ended_)
            e->accept();
        else
            e->ignore();
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            // Enter presses the focused push button if there is one, otherwise it counts as OK.
            // The event never gets to QDialog, whose own search for a default button would act a
            // second time.
            if (auto* b = qobject_cast<QPushButton*>(focusWidget()); b && b->isVisible() && b->isEnabled())
                b->click();
            else
                Command(IDOK);
            return;
        }
        // Other keys go on to the base: F1 is handled there, and Escape comes back through reject
        // as the cancel command.
        CPermanentDialog::keyPressEvent(e);
    }

private:
    // The window is of a fixed size: a new size becomes the fixed one.
    void Place(const T_RECT32& rect) {
        const int w = rect.right - rect.left, h = rect.bottom - rect.top;
        if (resizable_) {
            // The window cannot go below the template's least size; the upper left corner is kept
            // and the right and bottom edges move out. With a least width of 300, a rectangle from
            // 50 to 200 becomes 50 to 350.
            MoveToRect({rect.left, rect.top, rect.left + std::max<int>(minimumWidth(), w),
                        rect.top + std::max<int>(minimumHeight(), h)});
            return;
        }
        // The fixed size must change first, since the old one would hold the window to its former
        // size in MoveToRect.
        setFixedSize(std::max(1, w), std::max(1, h));
        MoveToRect(rect);
    }
    // The reverse of Find, by widget; a widget that is not in the list gives 0.
    int32_t IdOf(QWidget* w) const {
        for (const auto& c : widgets_.controls)
            if (c.second == w) return c.first;
        return 0;
    }
    // A drag of rows in a list: begun once the pointer has moved the drag
    // distance from the press on a row; the list scrolls when the pointer
    // leaves it above or below; the release ends it.
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* viewport = qobject_cast<QWidget*>(watched);
        // Mouse events of a list go to its viewport, so that is the watched object and the list is
        // its parent.
        auto* l = viewport ? qobject_cast<QListWidget*>(viewport->parentWidget()) : nullptr;
        if (!l || ended_) return CPermanentDialog::eventFilter(watched, event);
        const auto* m = dynamic_cast<QMouseEvent*>(event);
        if (event->type() == QEvent::MouseButtonPress && m && m->button() == Qt::LeftButton) {
            // Only notes the press, and the event goes on, so the list still selects the row. A
            // press below the last row stores -1, and no drag can start from it.
            drag_ = {l, l->indexAt(m->position().toPoint()).row(), m->position().toPoint(), false, -1};
        } else if (event->type() == QEvent::MouseMove && m && drag_.list == l && (m->buttons() & Qt::LeftButton) &&
                   drag_.pressRow >= 0) {
            const QPoint p = m->position().toPoint();
            // The distance is the sum of both directions, so 6 across and 4 down count as 10.
            // Below the limit the move stays an ordinary one for the list.
            if (!drag_.active && (p - drag_.start).manhattanLength() >= QApplication::startDragDistance()) {
                drag_.active = true;
                // The drag starts over its own row, so the model gets no over notice until the
                // pointer reaches a different one.
                drag_.over = drag_.pressRow;
                viewport->setCursor(Qt::SizeVerCursor);
                model_.OnListDrag(*this, IdOf(l), LISTDRAG_BEGIN, drag_.pressRow);
            }
            if (drag_.active) {
                QScrollBar* bar = l->verticalScrollBar();
                // Each move event outside the list scrolls by one step; a pointer held still there
                // scrolls no further.
                if (p.y() < 0) bar->setValue(bar->value() - 1);
                else if (p.y() >= viewport->height()) bar->setValue(bar->value() + 1);
                // The row is sought near the left edge at the pointer's height, so moving sideways
                // out of the list does not lose it. The height is held within the viewport, which
                // makes a pointer above or below count as the first or last visible place.
                const int row = l->indexAt(QPoint(6, std::clamp(p.y(), 0, std::max(0, viewport->height() - 1)))).row();
                // Blank space below the rows gives -1 and is skipped, so the last row passed stays
                // the target; each change of row is reported once.
                if (row >= 0 && row != drag_.over) {
                    drag_.over = row;
                    model_.OnListDrag(*this, IdOf(l), LISTDRAG_OVER, row);
                }
                // The move is kept from the list, which would otherwise change its selection as
                // the pointer passes.
                return true;
            }
        } else if (event->type() == QEvent::MouseButtonRelease && drag_.list == l) {
            const bool active = drag_.active;
            const int over = drag_.over;
            // The drag is cleared before the model hears of its end, so whatever the model does in
            // that call finds no drag under way.
            drag_ = {};
            if (active) {
                viewport->unsetCursor();
                model_.OnListDrag(*this, IdOf(l), LISTDRAG_END, over);
                // The release that ends a drag is swallowed, so the list makes no click command of
                // it; a release without a drag goes on as usual.
                return true;
            }
        }
        return CPermanentDialog::eventFilter(watched, event);
    }
    // One drag at a time: a null list means none, pressRow is the row it began on, and over is the
    // row last reported to the model.
    struct RowDrag {
        QListWidget* list = nullptr;
        int pressRow = -1;
        QPoint start;
        bool active = false;
        int over = -1;
    };
    RowDrag drag_;

    void DoubleClick(int32_t id, int32_t row, int32_t x) {
        if (ended_) return;
        int32_t code = 0;
        // False means the model leaves the window open; true ends it with the code the model
        // wrote.
        if (!model_.OnListDoubleClick(*this, id, row, x, &code)) return;
        if (modeless_) {
            hide();
            return;
        }
        ended_ = true;
        endCode_ = code;
        done(QDialog::Accepted);
    }
    bool ListChosen(int32_t id, int32_t row) const override {
        auto* l = qobject_cast<QListWidget*>(widgets_.Find(id));
        // This asks whether a row is selected, not whether it is current: a list with extended
        // selection may have several such rows.
        return l && row >= 0 && row < l->count() && l->item(row)->isSelected();
    }
    void SetListChosen(int32_t id, int32_t row, bool chosen) override {
        auto* l = qobject_cast<QListWidget*>(widgets_.Find(id));
        if (l && row >= 0 && row < l->count()) l->item(row)->setSelected(chosen);
    }

    // The common way for buttons, lists, colour cells, Enter and Cancel. The model decides whether
    // the command ends the window; after the end of a modal dialog further commands are dropped.
    void Command(int32_t id) {
        if (ended_) return;
        int32_t code = 0;
        if (modeless_) {
            // A modeless window never sets ended_ and the code is not used, so it takes commands
            // again when next shown.
            if (model_.OnCommand(*this, id, &code)) hide();
            return;
        }
        if (model_.OnCommand(*this, id, &code)) {
            // Set before done, so that signals raised while the window closes no longer reach the
            // model.
            ended_ = true;
            endCode_ = code;
            if (code == IDOK && Base() == T_DIALOGBASE::PersistentDialog) ResetPersistentPosition();
            // The Qt result is Accepted for Cancel as well; the model's answer is in EndCode. This
            // call also records the placement, through CPermanentDialog::done.
            done(QDialog::Accepted);
        }
    }

    DialogModel& model_;
    bool modeless_;
    QPointer<QWidget> keysBackTo_;  // the window the keyboard goes back to (see event)
    T_QTCONTROLS widgets_;
    bool resizable_ = false;
    std::vector<std::pair<QWidget*, uint8_t>> anchors_;
    std::optional<T_RECT32> pendingRect_;
    bool shown_ = false;
    bool settingTrack_ = false;
    bool settingSpin_ = false;  // the model's own settings of a spin box send no edit change
    bool settingPage_ = false;  // the model's own page switches ask nothing
    std::map<QTabWidget*, int> shownPage_;
    bool ended_ = false;
    int32_t endCode_ = -1;
};

// The modeless window: the dialog lives until this object goes (or Qt
// destroys it first, which Exists then reports). It belongs to the main
// window, so that it stays in front of it (a click on the main window does
// not bury it) and goes with it.
class QtModelessWindow : public ModelessWindow {
public:
    QtModelessWindow(const T_DLGTEMPLATE& tmpl, DialogModel& model)
        : dialog_(new TemplateDialog(tmpl, model, gMainFrame, true)) {}
    // The pointer is null when the main window destroyed the dialog first, and deleting null does
    // nothing.
    ~QtModelessWindow() override { delete dialog_.data(); }
    bool Exists() const override { return !dialog_.isNull(); }
    bool Visible() const override { return dialog_ && dialog_->isVisible(); }
    void Show(bool show) override {
        if (dialog_) dialog_->setVisible(show);
    }
    DialogControls& Controls() override {
        // Unlike Show and Visible, this needs a living dialog, so Exists must hold before the
        // call.
        assert(dialog_);
        return *dialog_;
    }

private:
    QPointer<TemplateDialog> dialog_;
};

}  // namespace

std::unique_ptr<ModelessWindow> QtDialogRunner::CreateModeless(const T_DLGTEMPLATE& tmpl, DialogModel& model) {
    return std::make_unique<QtModelessWindow>(tmpl, model);
}

// The model's OnInit has already run when exec starts, as the constructor calls it. Whichever
// window is active becomes the owner.
int32_t QtDialogRunner::RunModal(const T_DLGTEMPLATE& tmpl, DialogModel& model) {
    TemplateDialog dialog(tmpl, model, QApplication::activeWindow());
    dialog.exec();
    // The code counts only if the model ended the dialog; when exec returns for another reason the
    // result is -1.
    return dialog.Ended() ? dialog.EndCode() : -1;
}
