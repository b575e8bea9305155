/*
 * Runs dialogs from queued lists of actions on an in-memory set of controls, and supplies the
 * table, filter and unit helpers they use. RunModal builds the controls from a template, lets the
 * model initialise them, plays one queued script through Play, then presses a closing button if
 * the script left the dialog open, and records the outcome. Modeless windows use the same controls
 * and the same Play, but take their actions one at a time through Act and stay listed until they
 * are deleted. Play checks most input against what a user could reach before the model hears of
 * it.
 */
#include "shell/core/dialog_framework.h"

#include <algorithm>
#include <map>

#include "shell/core/palette_grid.h"

std::string gScriptedClipboardText;

// Tab stops lie two columns apart, so from an odd column the first tab is one blank short. Column
// 5 with repeat 3 gives 2 * 3 - 1 = 5 blanks and ends at column 10; column 4 with repeat 1 gives
// 2. A repeat below 1 counts as 1, and one above 50 as 50.
int32_t TabBlankCount(int32_t column, int32_t repeat) {
    constexpr int32_t kMostTabs = 50;
    return 2 * std::clamp(repeat, 1, kMostTabs) - (column & 1);
}

namespace {

// The start and end of cell (row, column) in a table's text; false when there is none.
bool CellSpan(const std::string& table, int32_t row, int32_t column, size_t* start, size_t* end) {
    // An empty table has no cells at all, so even cell (0, 0) is refused; a table of one row break
    // alone has two rows with one empty cell each.
    if (row < 0 || column < 0 || table.empty()) return false;
    size_t at = 0;
    for (int32_t r = 0; r < row; ++r) {
        at = table.find(kTableRowBreak, at);
        if (at == std::string::npos) return false;
        ++at;
    }
    // The last row has no break after it: find then gives npos, and the minimum turns that into
    // the end of the text.
    const size_t lineEnd = std::min(table.find(kTableRowBreak, at), table.size());
    for (int32_t c = 0; c < column; ++c) {
        // The search is not confined to the row, so a cell break found at or past lineEnd belongs
        // to a later row and means this row has too few cells.
        at = table.find(kTableCellBreak, at);
        if (at == std::string::npos || at >= lineEnd) return false;
        ++at;
    }
    *start = at;
    *end = std::min(table.find(kTableCellBreak, at), lineEnd);
    return true;
}

}  // namespace

// A missing cell and an empty one both come back as an empty string; ReplaceTableCell is the one
// that tells them apart.
std::string TableCellText(const std::string& table, int32_t row, int32_t column) {
    size_t start = 0, end = 0;
    return CellSpan(table, row, column, &start, &end) ? table.substr(start, end - start) : std::string();
}

// The cell goes in exactly as given, so it must hold no row or cell break, or the cells after it
// would shift. When the cell does not exist the table is left unchanged.
bool ReplaceTableCell(std::string* table, int32_t row, int32_t column, const std::string& cell) {
    size_t start = 0, end = 0;
    if (!CellSpan(*table, row, column, &start, &end)) return false;
    table->replace(start, end - start, cell);
    return true;
}

// Judges one character without its neighbours: "1..2" passes FILTER_DECIMAL, so a filtered text
// still has to be checked as a number when it is read. Digits, control characters and DEL pass in
// every mode, and signAllowed adds the two signs to whatever the mode accepts.
bool FilterAccepts(int32_t mode, bool signAllowed, uint32_t ch) {
    constexpr uint32_t kDel = 127, kLastControl = 31;
    if (ch <= kLastControl || ch == kDel || (ch >= '0' && ch <= '9')) return true;
    if (signAllowed && (ch == '+' || ch == '-')) return true;
    switch (mode) {
        case FILTER_HEX: return (ch >= 'A' && ch <= 'F') || (ch >= 'a' && ch <= 'f');
        case FILTER_FIXED:
        case FILTER_DECIMAL:
        case FILTER_ANGLE: return ch == '.';
        case FILTER_FLOAT: return ch == 'e' || ch == 'E' || ch == '+' || ch == '-';
        case FILTER_ANY: return true;
        default: return false;
    }
}

std::string FilterText(int32_t mode, bool signAllowed, const std::string& text) {
    if (mode == kNoFilter) return text;
    std::string out;
    // Refused characters are dropped and the rest close up. The cast to uint8_t keeps bytes above
    // 127 between 128 and 255 where char is signed, instead of letting them become huge values.
    for (char ch : text)
        if (FilterAccepts(mode, signAllowed, uint8_t(ch))) out += ch;
    return out;
}

namespace {

// Not owned here, and null until SetDialogRunner is called; whoever sets a runner keeps it alive
// while it is current.
DialogRunner* gDialogRunner;

// Computes v * base / divisor to the nearest integer, halves away from zero, with the product in
// 64 bits so it cannot overflow. With base 6 and divisor 4, v = 7 gives (42 + 2) / 4 = 11 and v =
// -7 gives -11; without the negative branch, truncation would give -10.
int32_t Scale(int32_t v, int32_t base, int32_t divisor) {
    int64_t n = int64_t(v) * base;
    return int32_t(n >= 0 ? (n + divisor / 2) / divisor : -((-n + divisor / 2) / divisor));
}

bool HasRange(T_CONTROLKIND k) {
    return k == T_CONTROLKIND::Trackbar || k == T_CONTROLKIND::ProgressBar || k == T_CONTROLKIND::SpinEdit;
}
bool IsButton(T_CONTROLKIND k) {
    return k == T_CONTROLKIND::PushButton || k == T_CONTROLKIND::DefPushButton || k == T_CONTROLKIND::ArrowButton;
}
// A colour cell can be pressed like a button: it sends its command but has no checked state to
// change.
bool IsClickable(T_CONTROLKIND k) {
    return IsButton(k) || k == T_CONTROLKIND::CheckBox || k == T_CONTROLKIND::RadioButton || k == T_CONTROLKIND::ColourCell;
}
bool IsEdit(T_CONTROLKIND k) {
    return k == T_CONTROLKIND::Edit || k == T_CONTROLKIND::PasswordEdit || k == T_CONTROLKIND::TextEdit ||
           k == T_CONTROLKIND::SpinEdit;
}

// The controls of a scripted dialog.
class ScriptedControls : public DialogControls {
public:
    // Copies the template's controls in template order and never adds or removes one later.
    // Pointers from Find, the indexes in grids_ and the radio button runs all depend on that.
    ScriptedControls(const T_DLGTEMPLATE& t, const T_RECT32& window) : title_(t.caption ? t.caption : ""), window_(window) {
        for (const T_DLGCONTROL& c : t.controls) {
            T_SCRIPTEDCONTROL s{c, c.id, c.caption ? c.caption : "", c.visible};
            // Row 0 opens a tab control on its first page, since OnShownPage compares the row with
            // a control's page number less one.
            if (c.kind == T_CONTROLKIND::Tabs) s.row = 0;
            s.width = c.width;
            s.height = c.height;
            s.x = c.x;
            s.y = c.y;
            controls_.push_back(s);
        }
    }
    // The grid is created on the first request. It is keyed by the control's position, not its id,
    // so SetId does not lose it, and the returned pointer stays valid as other grids are added to
    // the map.
    PaletteGrid* Grid(int32_t id) override {
        for (size_t i = 0; i < controls_.size(); ++i)
            if (controls_[i].id == id && controls_[i].control.kind == T_CONTROLKIND::PaletteGrid) return &grids_[i];
        return nullptr;
    }
    // Nothing is painted here, so a redraw comes down to clearing the grid's pending rebuild bit.
    void Redraw(int32_t id) override {
        if (PaletteGrid* g = Grid(id)) g->ClearModeBits(PALGRID_REBUILD);
    }
    void SetTitle(const std::string& title) override { title_ = title; }
    // Text set by the program is cut to the limit but does not go through the edit's filter; that
    // applies to typing, in Type. The selection and caret return to the start. A negative limit
    // means none.
    void SetText(int32_t id, const std::string& text) override {
        if (T_SCRIPTEDCONTROL* c = Find(id)) {
            c->text = c->textLimit >= 0 ? text.substr(0, size_t(c->textLimit)) : text;
            c->anchor = c->caret = 0;
        }
    }
    // Anchor and caret are stored as given, so a selection may run backwards: anchor 5 and caret 2
    // are reported as start 2, end 5, caret 2. An unknown id gives zeros.
    T_TEXTSELECTION Selection(int32_t id) const override {
        for (const T_SCRIPTEDCONTROL& c : controls_)
            if (c.id == id) return {std::min(c.anchor, c.caret), std::max(c.anchor, c.caret), c.caret};
        return {0, 0, 0};
    }
    void SetSelection(int32_t id, int32_t anchor, int32_t caret) override {
        T_SCRIPTEDCONTROL* c = Find(id);
        if (!c) return;
        const int32_t length = int32_t(c->text.size());
        c->anchor = std::clamp(anchor, 0, length);
        c->caret = std::clamp(caret, 0, length);
    }
    std::string Text(int32_t id) const override {
        for (const T_SCRIPTEDCONTROL& c : controls_)
            if (c.id == id) return c.text;
        return {};
    }
    void Show(int32_t id, bool show) override {
        if (T_SCRIPTEDCONTROL* c = Find(id)) c->visible = show;
    }
    void Enable(int32_t id, bool enable) override {
        if (T_SCRIPTEDCONTROL* c = Find(id)) c->enabled = enable;
    }
    void SetId(int32_t id, int32_t newId) override {
        if (T_SCRIPTEDCONTROL* c = Find(id)) c->id = newId;
    }
    void SetCheck(int32_t id, bool checked) override {
        if (T_SCRIPTEDCONTROL* c = Find(id)) c->checked = checked;
    }
    bool Checked(int32_t id) const override {
        for (const T_SCRIPTEDCONTROL& c : controls_)
            if (c.id == id) return c.checked;
        return false;
    }
    // Setting the control's own text again cuts what is already too long for the new limit; it
    // also resets the selection.
    void LimitText(int32_t id, int32_t chars) override {
        if (T_SCRIPTEDCONTROL* c = Find(id)) {
            c->textLimit = chars;
            SetText(id, c->text);
        }
    }
    void SetFocus(int32_t id) override { focus_ = id; }
    void CopyText(int32_t id) override { gScriptedClipboardText = Text(id); }
    T_RECT32 WindowRect() const override { return window_; }
    void SetWindowRect(const T_RECT32& rect) override { window_ = rect; }
    void SetControlSize(int32_t id, int32_t width, int32_t height) override {
        if (T_SCRIPTEDCONTROL* c = Find(id)) c->width = width, c->height = height;
    }
    T_PIXELRECT ControlRect(int32_t id) const override {
        for (const T_SCRIPTEDCONTROL& c : controls_)
            if (c.id == id) return {c.x, c.y, c.width, c.height};
        return {0, 0, 0, 0};
    }
    void SetControlRect(int32_t id, const T_PIXELRECT& r) override {
        if (T_SCRIPTEDCONTROL* c = Find(id)) c->x = r.x, c->y = r.y, c->width = r.width, c->height = r.height;
    }
    int32_t ListRow(int32_t id) const override {
        for (const T_SCRIPTEDCONTROL& c : controls_)
            if (c.id == id) return c.row;
        return -1;
    }
    void SetListRow(int32_t id, int32_t row) override {
        if (T_SCRIPTEDCONTROL* c = Find(id)) {
            c->row = row;
            // Keeps the list of choices in step with the row: exactly this row is chosen, or none
            // when the row is negative.
            if (c->control.kind == T_CONTROLKIND::MultiListBox) c->chosen.assign(row >= 0 ? 1 : 0, row);
        }
    }
    bool ListChosen(int32_t id, int32_t row) const override {
        for (const T_SCRIPTEDCONTROL& c : controls_)
            if (c.id == id)
                return c.control.kind == T_CONTROLKIND::MultiListBox ? std::count(c.chosen.begin(), c.chosen.end(), row) > 0
                                                                     : row >= 0 && c.row == row;
        return false;
    }
    // In a list of several choices, row follows the last change: a row just chosen becomes
    // current, while after a removal the highest remaining choice does, or -1 when none is left.
    // From {1, 4}, choosing 2 gives {1, 2, 4} with row 2; removing 4 from {1, 4} gives {1} with
    // row 1.
    void SetListChosen(int32_t id, int32_t row, bool chosen) override {
        T_SCRIPTEDCONTROL* c = Find(id);
        if (!c || c->control.kind != T_CONTROLKIND::MultiListBox) return DialogControls::SetListChosen(id, row, chosen);
        // Removing the row first keeps it from being listed twice when it was already chosen.
        std::erase(c->chosen, row);
        if (chosen && row >= 0) c->chosen.push_back(row);
        std::sort(c->chosen.begin(), c->chosen.end());
        c->row = chosen ? row : (c->chosen.empty() ? -1 : c->chosen.back());
    }
    int32_t ListTop(int32_t id) const override {
        for (const T_SCRIPTEDCONTROL& c : controls_)
            if (c.id == id) return c.top;
        return 0;
    }
    void SetTrackRange(int32_t id, int32_t min, int32_t max) override {
        T_SCRIPTEDCONTROL* c = Find(id);
        // A reversed range is ignored, because std::clamp is undefined when its lower bound
        // exceeds its upper one. The rule also protects the later clamp in SetTrackPosition.
        if (!c || !HasRange(c->control.kind) || min > max) return;
        c->rangeMin = min, c->rangeMax = max;
        c->position = std::clamp(c->position, min, max);
    }
    int32_t TrackPosition(int32_t id) const override {
        for (const T_SCRIPTEDCONTROL& c : controls_)
            if (c.id == id) return c.position;
        return 0;
    }
    void SetTrackPosition(int32_t id, int32_t position) override {
        T_SCRIPTEDCONTROL* c = Find(id);
        if (c && HasRange(c->control.kind)) c->position = std::clamp(position, c->rangeMin, c->rangeMax);
    }
    void SetCellColours(int32_t id, const std::array<uint8_t, 4>& colours) override {
        T_SCRIPTEDCONTROL* c = Find(id);
        if (c && c->control.kind == T_CONTROLKIND::ColourCell) c->cell = colours;
    }
    void SetFilter(int32_t id, int32_t mode, bool signAllowed) override {
        if (T_SCRIPTEDCONTROL* c = Find(id)) c->filter = mode, c->filterSign = signAllowed;
    }
    void SetTextColour(int32_t id, uint32_t rgb) override {
        if (T_SCRIPTEDCONTROL* c = Find(id)) c->textColour = int32_t(rgb);
    }
    void SetDrawing(int32_t id, const std::vector<T_DRAWRECT>& rects) override {
        T_SCRIPTEDCONTROL* c = Find(id);
        if (c && c->control.kind == T_CONTROLKIND::Drawing) c->drawing = rects;
    }
    // A control the user can reach: on the window, or on the page its tab
    // control shows (that tab control reachable too).
    bool OnShownPage(const T_SCRIPTEDCONTROL& c) const {
        // Pages count from 1; zero or less means the control sits directly on the window, which is
        // also where the recursion for nested tab controls ends.
        if (c.control.page <= 0) return true;
        const T_SCRIPTEDCONTROL* tabs = TabsOf(c);
        // Tab rows count from 0, so page 2 shows when the row is 1. A control whose tab control
        // cannot be found is out of reach.
        return tabs && tabs->row == c.control.page - 1 && tabs->visible && OnShownPage(*tabs);
    }
    const T_SCRIPTEDCONTROL* TabsOf(const T_SCRIPTEDCONTROL& c) const {
        // A control naming no tab control belongs to the first one in the template. The match uses
        // the template's id, so renaming a tab control with SetId does not cut off its pages.
        for (const T_SCRIPTEDCONTROL& t : controls_)
            if (t.control.kind == T_CONTROLKIND::Tabs && (c.control.tabs == 0 || t.control.id == c.control.tabs)) return &t;
        return nullptr;
    }
    bool Reachable(const T_SCRIPTEDCONTROL* c) const { return c && c->visible && c->enabled && OnShownPage(*c); }
    // A click on a tab: the model is asked, then the page shows. True when `id` is a tab control.
    bool ClickTab(DialogModel& model, int32_t id, int32_t page) {
        T_SCRIPTEDCONTROL* c = Find(id);
        if (!c || c->control.kind != T_CONTROLKIND::Tabs) return false;
        // The tab captions are one text parted by tab characters: "A\tB\tC" has two of them, so
        // three pages, 0 to 2.
        const int32_t pages = int32_t(std::count(c->text.begin(), c->text.end(), '\t')) + 1;
        // A click that changes nothing still returns true, because the control is a tab control
        // and Play must not go on to treat the action as a list pick.
        if (!Reachable(c) || page < 0 || page >= pages || page == c->row) return true;
        // The row changes after the model has agreed, so during OnPageChange the old page is still
        // the shown one, and a refusal leaves it there.
        if (model.OnPageChange(*this, id, c->row, page)) Find(id)->row = page;
        return true;
    }
    // A drag reaches the model only on a visible, enabled trackbar.
    bool Scroll(int32_t id, int32_t position) {
        T_SCRIPTEDCONTROL* c = Find(id);
        if (!c || c->control.kind != T_CONTROLKIND::Trackbar || !Reachable(c)) return false;
        // The position is clamped to the range, so a drag beyond either end stops there. The model
        // is told even when the position did not change.
        SetTrackPosition(id, position);
        return true;
    }
    // The user types into a visible, enabled edit; true when the control is one.
    bool Type(int32_t id, const std::string& text) {
        T_SCRIPTEDCONTROL* c = Find(id);
        if (c && !Reachable(c)) return false;
        // The typed text replaces the whole content, filtered first and cut to the limit second:
        // with FILTER_HEX and a limit of 3, "1x2y3f" becomes "123f" and then "123". A control that
        // is no edit takes the text too, but false is returned and the model is not told.
        SetText(id, c ? FilterText(c->filter, c->filterSign, text) : text);
        return c && IsEdit(c->control.kind);
    }
    void SetListTop(int32_t id, int32_t top) override {
        if (T_SCRIPTEDCONTROL* c = Find(id)) c->top = top;
    }
    // A pick reaches the model only from a visible, enabled list box with that row.
    // In a list of several choices the pick toggles the row's choice.
    bool Select(int32_t id, int32_t row) {
        T_SCRIPTEDCONTROL* c = ListWithRow(id, row);
        if (!c) return false;
        if (c->control.kind == T_CONTROLKIND::MultiListBox) SetListChosen(id, row, !ListChosen(id, row));
        else c->row = row;
        return true;
    }
    // A visible, enabled list box (either kind) that has row `row`; else null.
    T_SCRIPTEDCONTROL* ListWithRow(int32_t id, int32_t row) {
        T_SCRIPTEDCONTROL* c = Find(id);
        const bool list = c && (c->control.kind == T_CONTROLKIND::ListBox || c->control.kind == T_CONTROLKIND::MultiListBox);
        if (!list || !Reachable(c) || row < 0) return nullptr;
        // Rows are parted by line feeds: "a\nb" has rows 0 and 1, and an empty text has no rows,
        // not one empty row.
        int32_t rows = c->text.empty() ? 0 : 1;
        for (char ch : c->text) rows += ch == '\n';
        return row < rows ? c : nullptr;
    }
    // A press reaches the model only from a visible, enabled button, check box
    // or radio button; the last two change their state first.
    bool Press(int32_t id) {
        T_SCRIPTEDCONTROL* c = Find(id);
        if (!c || !IsClickable(c->control.kind) || !Reachable(c)) return false;
        if (c->control.kind == T_CONTROLKIND::CheckBox) c->checked = !c->checked;
        if (c->control.kind == T_CONTROLKIND::RadioButton) CheckRadio(c);
        return true;
    }
    // The id Enter would press: the visible default button, else the first visible button.
    int32_t DefaultButton() const {
        for (const T_SCRIPTEDCONTROL& c : controls_)
            if (c.control.kind == T_CONTROLKIND::DefPushButton && c.visible && c.enabled) return c.id;
        for (const T_SCRIPTEDCONTROL& c : controls_)
            if (IsButton(c.control.kind) && c.visible && c.enabled) return c.id;
        return 0;
    }
    // The Enter key: the visible default button, else OK.
    int32_t EnterCommand() const {
        for (const T_SCRIPTEDCONTROL& c : controls_)
            if (c.control.kind == T_CONTROLKIND::DefPushButton && c.visible && c.enabled) return c.id;
        return IDOK;
    }
    const std::string& Title() const { return title_; }
    const std::vector<T_SCRIPTEDCONTROL>& All() const { return controls_; }

private:
    T_SCRIPTEDCONTROL* Find(int32_t id) {
        for (T_SCRIPTEDCONTROL& c : controls_)
            if (c.id == id) return &c;
        return nullptr;
    }
    // Checks the radio button and clears the others of its run in the template.
    void CheckRadio(T_SCRIPTEDCONTROL* c) {
        // A group is an unbroken run of radio buttons in template order; any other kind of control
        // ends it. With radio buttons at 2, 3, 4 and 6 and a label at 5, pressing 3 clears 2 and 4
        // and leaves 6 alone. The index comes from pointer subtraction, so c must point into
        // controls_.
        size_t i = size_t(c - controls_.data()), first = i, last = i;
        while (first > 0 && controls_[first - 1].control.kind == T_CONTROLKIND::RadioButton) --first;
        while (last + 1 < controls_.size() && controls_[last + 1].control.kind == T_CONTROLKIND::RadioButton) ++last;
        for (size_t k = first; k <= last; ++k) controls_[k].checked = k == i;
    }
    std::string title_;
    std::vector<T_SCRIPTEDCONTROL> controls_;
    std::map<size_t, PaletteGrid> grids_;  // by control index
    T_RECT32 window_;
    int32_t focus_ = 0;
};

// Plays one action on the controls; `command` takes the commands it sends,
// `doubleClick` the double clicks on list rows (id, row, x); the model hears
// of typing and trackbar drags.
template <typename Command, typename DoubleClick>
void Play(ScriptedControls& controls, DialogModel& model, const T_DIALOGACTION& a, Command&& command,
          DoubleClick&& doubleClick) {
    // The fields of a.rect are reused as plain numbers: left is a row, page, position, colour or
    // selection anchor depending on the kind, and top a column, caret, target row or x. It is a
    // real rectangle for Move.
    switch (a.kind) {
        case T_DIALOGACTION::Press:
            if (controls.Press(a.id)) command(a.id);
            break;
        case T_DIALOGACTION::Escape:
            command(IDCANCEL);
            break;
        case T_DIALOGACTION::Enter:
            command(controls.EnterCommand());
            break;
        case T_DIALOGACTION::SetText:
            if (controls.Type(a.id, a.text)) model.OnEditChange(controls, a.id);
            break;
        case T_DIALOGACTION::Scroll:
            if (controls.Scroll(a.id, a.rect.left)) model.OnScroll(controls, a.id);
            break;
        case T_DIALOGACTION::SetCell: {
            const std::string before = controls.Text(a.id);
            std::string after = before;
            if (!ReplaceTableCell(&after, a.rect.left, a.rect.top, a.text)) break;
            // The edited table is written before the model is asked, so OnCellEdit sees the new
            // content. On a refusal the old text returns, unless the model has meanwhile written a
            // text of its own, which is kept.
            controls.SetText(a.id, after);
            if (!model.OnCellEdit(controls, a.id, a.rect.left, a.rect.top, a.text) && controls.Text(a.id) == after)
                controls.SetText(a.id, before);
            break;
        }
        case T_DIALOGACTION::Move:
            controls.SetWindowRect(a.rect);
            break;
        case T_DIALOGACTION::Select:
            // Tab controls and lists share this action. ClickTab claims every tab control, and
            // whatever else comes here must be a reachable list with that row before a command is
            // sent.
            if (controls.ClickTab(model, a.id, a.rect.left)) break;
            if (controls.Select(a.id, a.rect.left)) command(a.id);
            break;
        case T_DIALOGACTION::SelectText:
            controls.SetSelection(a.id, a.rect.left, a.rect.top);
            break;
        case T_DIALOGACTION::DoubleClick:
            if (controls.ListWithRow(a.id, a.rect.left)) doubleClick(a.id, a.rect.left, a.rect.top);
            break;
        // Plays a drag from row left to row top, both of which must exist. A drag from 4 to 1
        // reports BEGIN 4, OVER 3, 2 and 1, then END 1 if it is kDragWhole. Otherwise it stays
        // open, and a later kDragRelease action sends the END alone, at row left.
        case T_DIALOGACTION::Drag: {
            if (!controls.ListWithRow(a.id, a.rect.left) || !controls.ListWithRow(a.id, a.rect.top)) break;
            if (a.rect.right == kDragRelease) {
                model.OnListDrag(controls, a.id, LISTDRAG_END, a.rect.left);
                break;
            }
            model.OnListDrag(controls, a.id, LISTDRAG_BEGIN, a.rect.left);
            const int32_t step = a.rect.top >= a.rect.left ? 1 : -1;
            for (int32_t row = a.rect.left; row != a.rect.top;) {
                // The step comes before the report, so the starting row gets no OVER, while the
                // target row does.
                row += step;
                model.OnListDrag(controls, a.id, LISTDRAG_OVER, row);
            }
            if (a.rect.right == kDragWhole) model.OnListDrag(controls, a.id, LISTDRAG_END, a.rect.top);
            break;
        }
        case T_DIALOGACTION::PickColour:
            if (PaletteGrid* grid = controls.Grid(a.id)) {
                // A press and release in the middle of the swatch, the grid 8 pixels a colour.
                constexpr int32_t kSwatch = 8;
                // With no painting to set it, the grid's size is given by hand before the press. A
                // colour index splits into column (remainder) and row (quotient): one full line
                // plus 2 is column 2, row 1, so the press lands at x = 2 * 8 + 4 = 20, y = 12.
                grid->NotePaintSize(kSwatch * kPaletteGridSide, kSwatch * kPaletteGridSide);
                grid->LeftDown(a.rect.left % kPaletteGridSide * kSwatch + kSwatch / 2,
                               a.rect.left / kPaletteGridSide * kSwatch + kSwatch / 2);
                grid->ButtonUp();
            }
            break;
        case T_DIALOGACTION::Look:
            // Runs the script's own callback between two actions, where it can inspect the dialog
            // while it is still open.
            if (a.look) a.look();
            break;
    }
}

// The controls as a run records them: a password edit's text becomes marks.
std::vector<T_SCRIPTEDCONTROL> Recorded(const std::vector<T_SCRIPTEDCONTROL>& all) {
    // Works on a copy, so the live controls keep the real password for the model; the marks
    // preserve its length.
    std::vector<T_SCRIPTEDCONTROL> out = all;
    for (T_SCRIPTEDCONTROL& c : out)
        if (c.control.kind == T_CONTROLKIND::PasswordEdit) c.text.assign(c.text.size(), '*');
    return out;
}

// The scripted modeless windows not yet deleted, oldest first.
std::vector<ScriptedModelessWindow*>& OpenModeless() {
    // Never destroyed: windows held by other statics leave it at exit.
    static auto& open = *new std::vector<ScriptedModelessWindow*>;
    return open;
}

}  // namespace

// Horizontal units are quarters of baseX and vertical ones eighths of baseY: with bases 6 and 13,
// a size of 50 by 14 becomes 75 by 23 pixels. Each value is rounded by itself, so x plus width can
// differ by a pixel from the converted right edge.
T_PIXELRECT DialogUnitsToPixels(int32_t x, int32_t y, int32_t width, int32_t height, int32_t baseX, int32_t baseY) {
    return {Scale(x, baseX, 4), Scale(y, baseY, 8), Scale(width, baseX, 4), Scale(height, baseY, 8)};
}

void SetDialogRunner(DialogRunner* runner) { gDialogRunner = runner; }
DialogRunner* CurrentDialogRunner() { return gDialogRunner; }

// Each RunModal call takes one script from the front, so scripts must be queued in the order the
// dialogs open.
void ScriptedDialogRunner::Queue(std::vector<T_DIALOGACTION> script) { scripts_.push_back(std::move(script)); }

// The script is taken off the queue before the model runs, so a dialog opened from inside this
// one, even from OnInit, gets the next script. With no script queued, the dialog goes straight to
// its closing button.
int32_t ScriptedDialogRunner::RunModal(const T_DLGTEMPLATE& tmpl, DialogModel& model) {
    std::vector<T_DIALOGACTION> script;
    if (!scripts_.empty()) {
        script = std::move(scripts_.front());
        scripts_.pop_front();
    }
    const T_DIALOGBASE base = model.Base();
    const std::string className = model.RuntimeClassName();
    ScriptedControls controls(tmpl, OpeningPlacement(base, className, {0, 0, tmpl.width, tmpl.height}, nullptr));
    // Dialogs can nest: the outer model is remembered here and becomes the running one again when
    // this dialog ends.
    DialogModel* outer = running_;
    running_ = &model;
    model.OnInit(controls);
    // Read after OnInit, so the recorded opening rectangle includes any move or resize the model
    // made there.
    const T_RECT32 opened = controls.WindowRect();
    int32_t result = -1;
    bool ended = false;
    auto command = [&](int32_t id) { ended = model.OnCommand(controls, id, &result); };
    auto doubleClick = [&](int32_t id, int32_t row, int32_t x) { ended = model.OnListDoubleClick(controls, id, row, x, &result); };
    for (const T_DIALOGACTION& a : script) {
        // Actions left in the script after the dialog has ended are dropped.
        if (ended) break;
        Play(controls, model, a, command, doubleClick);
    }
    // A script need not close its dialog. The default button is tried first, then Cancel if the
    // model refuses to end, as it may when a field fails its check. If Cancel is refused as well,
    // the result is forced to -1, whatever the model wrote into it.
    if (!ended) {
        int32_t button = controls.DefaultButton();
        command(button ? button : IDCANCEL);
    }
    if (!ended) command(IDCANCEL);
    if (!ended) result = -1;
    // Applies to a persistent dialog closed with IDOK; any other result leaves the stored position
    // as it was before RecordPlacement is called.
    if (base == T_DIALOGBASE::PersistentDialog && result == IDOK) ResetPersistentPosition();
    const T_RECT32 window = controls.WindowRect();
    RecordPlacement(base, className, window);
    running_ = outer;
    // The record is added when the dialog ends, so a nested dialog's run stands before that of the
    // dialog that opened it.
    runs_.push_back({tmpl.number, controls.Title(), Recorded(controls.All()), result, opened, window});
    return result;
}

// ---- scripted modeless windows --------------------------------------------------------------

struct ScriptedModelessWindow::State {
    ScriptedControls controls;
};

ScriptedModelessWindow::ScriptedModelessWindow(const T_DLGTEMPLATE& tmpl, DialogModel& model)
    : state_(std::make_unique<State>(State{ScriptedControls(tmpl, {0, 0, tmpl.width, tmpl.height})})),
      model_(model),
      number_(tmpl.number) {
    // The model is kept by reference and must outlive the window. The window is listed after
    // OnInit, so Modeless does not find it while the model is still initialising.
    model_.OnInit(state_->controls);
    OpenModeless().push_back(this);
}

// Leaving the list here keeps Modeless from returning a pointer to a deleted window.
ScriptedModelessWindow::~ScriptedModelessWindow() {
    auto& open = OpenModeless();
    open.erase(std::remove(open.begin(), open.end(), this), open.end());
}

DialogControls& ScriptedModelessWindow::Controls() { return state_->controls; }

const T_SCRIPTEDCONTROL* ScriptedModelessWindow::Control(int32_t id) const {
    for (const T_SCRIPTEDCONTROL& c : state_->controls.All())
        if (c.id == id) return &c;
    return nullptr;
}

const std::string& ScriptedModelessWindow::Title() const { return state_->controls.Title(); }

void ScriptedModelessWindow::Act(const T_DIALOGACTION& a) {
    // A window that was closed or hidden takes no more input, just as a user could not reach it.
    if (destroyed_ || !visible_) return;
    ScriptedControls& controls = state_->controls;
    int32_t end = 0;
    auto command = [&](int32_t id) {
        // Ending a modeless dialog hides the window but does not delete it, and the end code is
        // not passed on; the owner still holds the object.
        if (model_.OnCommand(controls, id, &end)) visible_ = false;
    };
    auto doubleClick = [&](int32_t id, int32_t row, int32_t x) {
        if (model_.OnListDoubleClick(controls, id, row, x, &end)) visible_ = false;
    };
    Play(controls, model_, a, command, doubleClick);
}

std::unique_ptr<ModelessWindow> ScriptedDialogRunner::CreateModeless(const T_DLGTEMPLATE& tmpl, DialogModel& model) {
    return std::make_unique<ScriptedModelessWindow>(tmpl, model);
}

// Searches from the newest window back, so of several with the same template number the latest is
// returned. Hidden windows are found too, until they are deleted; null means there is none.
ScriptedModelessWindow* ScriptedDialogRunner::Modeless(int32_t number) const {
    const auto& open = OpenModeless();
    for (auto it = open.rbegin(); it != open.rend(); ++it)
        if ((*it)->TemplateNumber() == number) return *it;
    return nullptr;
}
