// Framework dialogs: every dialog of the shell is a template, a model and a
// runner.
//   - The template is a table of controls (kind, id, caption, rectangle in
//     dialog units) under the dialog's template number.
//   - The model is plain C++ keyed by control ids: it fills the controls when
//     the dialog opens and answers each command; it decides when the dialog
//     ends and with which code.
//   - The runner shows the dialog: the Qt runner builds widgets from the
//     template; the scripted runner plays a script of presses and edits, so
//     tests and the headless host run the same model with no window.
//
// Dialog units: x units are a quarter of the dialog font's average character
// width, y units an eighth of its height (DialogUnitsToPixels).
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/core/dialog_bases.h"
#include "shell/core/thumbnail_pictures.h"

class PaletteGrid;

// Command ids every dialog knows.
constexpr int32_t IDOK = 1;
constexpr int32_t IDCANCEL = 2;  // also what Escape and the close box send

enum class T_CONTROLKIND : uint8_t {
    Static,        // text, left-aligned
    StaticCentre,  // text, centred
    PushButton,
    DefPushButton,  // the button Enter presses
    Edit,
    CheckBox,     // a click toggles it, then its command
    RadioButton,  // a click checks it and clears the others of its group, then its command;
                  // a run of radio buttons in the template is one group
    GroupBox,     // a frame with a caption around other controls
    ListBox,      // rows of text (SetText gives them, one per line); picking a row sends its command
    PasswordEdit, // an edit that shows a mark for every character, never the text
    TextView,     // read-only lines of text in a fixed-pitch font that the user may select and scroll
    PaletteGrid,  // the world's 256 colours as a 16 x 16 grid of swatches (shell/core/palette_grid.h)
    TextEdit,     // lines of text the user edits, in a fixed-pitch font; Tab inserts
                  // blanks up to the next even column (TabBlankCount)
    MultiListBox, // rows of text of which several may be chosen at once (Ctrl and Shift
                  // clicks); a click sends its command, a double click OnListDoubleClick
    Trackbar,     // a horizontal slider over a range (0 .. 255 until set); the user's moves
                  // reach the model's OnScroll
    ColourCell,   // a swatch of palette colours in a 2 x 2 pattern (SetCellColours); a
                  // press sends its command
    ProgressBar,  // a bar filled to its position within its range (SetTrackRange,
                  // SetTrackPosition, as a trackbar's); the user cannot move it
    ArrowButton,  // a push button of the tool windows that reports being held (Held): the
                  // main pointer button down over it, or the space bar while it has the focus
    SpinEdit,     // an edit of a whole number with up and down arrows beside it (a spin
                  // box) that step it by 1 within its range (SetTrackRange; 0 .. 255 until
                  // set); typing reaches the model's OnEditChange as in an edit
    Tabs,         // a tab control: pages of controls, one shown at a time under a row of tabs (the
                  // caption, tab captions parted by tabs); ListRow gives the page shown and
                  // SetListRow shows another; the user's switch asks the model first (OnPageChange)
    Drawing,      // a picture the model gives as rectangles filled in palette colours
                  // (SetDrawing), measured in pixels from the control's top-left corner;
                  // what lies outside them shows the window through; it takes no input
    Table,        // a scrolling grid of text cells under column titles (the caption, titles
                  // parted by tabs); SetText gives the rows, one per line, cells parted by
                  // tabs; a cell the user edits goes to the model's OnCellEdit, which keeps or
                  // refuses it
};

// How a control follows the window of a resizable template: moved right or
// down by the growth of the window's width or height, or widened or
// lengthened by it.
enum : uint8_t {
    ANCHOR_MOVE_RIGHT = 0x1,
    ANCHOR_MOVE_DOWN = 0x2,
    ANCHOR_GROW_WIDTH = 0x4,
    ANCHOR_GROW_HEIGHT = 0x8,
};
constexpr int32_t kDefaultTextColour = -1;

struct T_DLGCONTROL {
    T_CONTROLKIND kind;
    int32_t id;
    const char* caption;
    int16_t x, y, width, height;  // dialog units
    bool visible = true;
    uint8_t anchors = 0;                   // ANCHOR_ bits, for a resizable template
    int32_t textColour = kDefaultTextColour;  // 0xRRGGBB
    // A control on a page of a tab control: page 1, 2, ... of the tab control
    // `tabs` (0: the template's first tab control); its rectangle is measured
    // from the page's top-left corner. Page 0: on the window itself.
    int16_t page = 0;
    int32_t tabs = 0;
};

// One rectangle of a drawing control, in a palette colour.
struct T_DRAWRECT {
    int32_t x, y, width, height;
    uint8_t colour;
    bool operator==(const T_DRAWRECT&) const = default;
};

// What characters a number field takes (besides control characters, DEL and
// the digits, which every mode takes): 0 nothing else, 1 hexadecimal letters,
// 2, 3 and 6 the decimal point, 4 an exponent ("e", "E", "+", "-"), 5 every
// character. With the sign allowed "+" and "-" are taken in every mode.
enum : int32_t {
    FILTER_INTEGER = 0,
    FILTER_HEX = 1,
    FILTER_FIXED = 2,
    FILTER_DECIMAL = 3,
    FILTER_FLOAT = 4,
    FILTER_ANY = 5,
    FILTER_ANGLE = 6,
};
constexpr int32_t kNoFilter = -1;
bool FilterAccepts(int32_t mode, bool signAllowed, uint32_t ch);
// The text with every character the filter refuses dropped (as a typist's
// refused keys are).
std::string FilterText(int32_t mode, bool signAllowed, const std::string& text);

struct T_DLGTEMPLATE {
    int32_t number;
    const char* caption;
    int16_t width, height;  // dialog units
    int16_t fontPoints;
    const char* fontFamily;
    std::vector<T_DLGCONTROL> controls;
    bool titleBar = true;  // false: a bare window with no caption or frame
    bool resizable = false;          // the user may size the window (controls follow their anchors)
    int16_t minWidth = 0, minHeight = 0;  // pixels, the smallest size the user may give it
    // A modeless window that appears beside the view without taking the
    // keyboard from it (the keys go on reaching the world).
    bool showsWithoutFocus = false;
};

// A table's text: rows parted by new lines, cells by tabs. The cell's text
// (empty beyond the table), and the table with one cell replaced (false, with
// nothing changed, when there is no such cell).
constexpr char kTableRowBreak = '\n', kTableCellBreak = '\t';
std::string TableCellText(const std::string& table, int32_t row, int32_t column);
bool ReplaceTableCell(std::string* table, int32_t row, int32_t column, const std::string& cell);

// The blanks a Tab inserts in a text edit at `column` (characters from the
// line's start to the caret) for a key held `repeat` times: up to the next
// even column each time, at most 50 times.
int32_t TabBlankCount(int32_t column, int32_t repeat);

// A text edit's selection: characters start to end (start <= end) of its
// text, and the caret (at one of them).
struct T_TEXTSELECTION {
    int32_t start, end, caret;
};

struct T_PIXELRECT {
    int32_t x, y, width, height;
};
// A rectangle in dialog units to pixels, for a font whose average character
// width is baseX and whose height is baseY (each value x * base / 4 or
// y * base / 8, rounded to the nearest pixel).
T_PIXELRECT DialogUnitsToPixels(int32_t x, int32_t y, int32_t width, int32_t height, int32_t baseX, int32_t baseY);

// What a model may do to the controls of an open dialog.
class DialogControls {
public:
    virtual ~DialogControls() = default;
    virtual void SetTitle(const std::string& title) = 0;
    virtual void SetText(int32_t id, const std::string& text) = 0;
    virtual std::string Text(int32_t id) const = 0;
    virtual void Show(int32_t id, bool show) = 0;
    virtual void Enable(int32_t id, bool enable) = 0;
    // Gives a control a new id; later commands from it carry the new one.
    virtual void SetId(int32_t id, int32_t newId) = 0;
    // Check boxes and radio buttons.
    virtual void SetCheck(int32_t id, bool checked) = 0;
    virtual bool Checked(int32_t id) const = 0;
    // An edit takes at most `chars` characters (longer text is cut).
    virtual void LimitText(int32_t id, int32_t chars) = 0;
    // The keyboard focus goes to the control; an edit's text is selected.
    virtual void SetFocus(int32_t id) = 0;
    // The dialog window's rectangle (screen coordinates) and a new one for it.
    virtual T_RECT32 WindowRect() const = 0;
    virtual void SetWindowRect(const T_RECT32& rect) = 0;
    // A control's size, its top-left corner kept.
    virtual void SetControlSize(int32_t id, int32_t width, int32_t height) = 0;
    // A control's rectangle within the window (pixels of the client area; the
    // scripted runner keeps dialog units), and a new place and size for it.
    virtual T_PIXELRECT ControlRect(int32_t) const { return {0, 0, 0, 0}; }
    virtual void SetControlRect(int32_t, const T_PIXELRECT&) {}
    // Puts the control's whole text on the clipboard (the user's selection kept).
    virtual void CopyText(int32_t) {}
    // List boxes: the selected row (-1 none) and the first visible row.
    virtual int32_t ListRow(int32_t) const { return -1; }
    virtual void SetListRow(int32_t, int32_t) {}
    virtual int32_t ListTop(int32_t) const { return 0; }
    virtual void SetListTop(int32_t, int32_t) {}
    // Palette grids: the grid's state (null for another kind of control), and
    // a repaint of the control from it (the cached picture too when the
    // grid's mode asks for a rebuild).
    virtual PaletteGrid* Grid(int32_t) { return nullptr; }
    virtual void Redraw(int32_t) {}
    // List boxes: one 48 x 48 picture per row, the rows then shown as large icons.
    virtual void SetListPictures(int32_t, const PictureList&) {}
    // Text edits: the selection (characters of the control's text, lines ended
    // by LF) and a new one from `anchor` to `caret`, the caret scrolled into view.
    virtual T_TEXTSELECTION Selection(int32_t) const { return {0, 0, 0}; }
    virtual void SetSelection(int32_t, int32_t, int32_t) {}
    // Lists of several choices: whether row `row` is chosen, and choosing it
    // or not (the other rows keep theirs). A one-choice list has its one row.
    virtual bool ListChosen(int32_t id, int32_t row) const { return row >= 0 && ListRow(id) == row; }
    virtual void SetListChosen(int32_t id, int32_t row, bool chosen) {
        if (chosen) SetListRow(id, row);
        else if (ListRow(id) == row) SetListRow(id, -1);
    }
    // Trackbars: the range, and the position (kept inside the range). Setting
    // either sends no OnScroll.
    // Whether an arrow button is held down now (false for any other control).
    virtual bool Held(int32_t) const { return false; }
    virtual void SetTrackRange(int32_t, int32_t /*min*/, int32_t /*max*/) {}
    virtual int32_t TrackPosition(int32_t) const { return 0; }
    virtual void SetTrackPosition(int32_t, int32_t) {}
    // Colour cells: the palette colours of the 2 x 2 pattern's positions
    // ((even, even), (odd, even), (even, odd), (odd, odd)); four equal ones
    // show as one plain colour.
    virtual void SetCellColours(int32_t, const std::array<uint8_t, 4>&) {}
    // Edits: the characters the user may type (FILTER_ modes; kNoFilter any).
    virtual void SetFilter(int32_t, int32_t /*mode*/, bool /*signAllowed*/) {}
    // Statics: the colour the text is written in (0xRRGGBB).
    virtual void SetTextColour(int32_t, uint32_t /*rgb*/) {}
    // Drawing controls: the picture, drawn in order (later rectangles over earlier ones).
    virtual void SetDrawing(int32_t, const std::vector<T_DRAWRECT>&) {}
};

enum : int32_t {
    LISTDRAG_BEGIN = 0,
    LISTDRAG_OVER = 1,
    LISTDRAG_END = 2,
};

class DialogModel {
public:
    virtual ~DialogModel() = default;
    // The dialog's run-time class name (placement is kept per name) and its
    // base; a class that names none reports its base's name.
    virtual const char* ClassName() const { return nullptr; }
    virtual T_DIALOGBASE Base() const { return T_DIALOGBASE::PlainDialog; }
    std::string RuntimeClassName() const {
        const char* name = ClassName();
        return name ? name : DialogBaseName(Base());
    }
    // The dialog opens: fill the controls.
    virtual void OnInit(DialogControls& controls) = 0;
    // A command from control `id` (IDCANCEL for Escape and the close box).
    // True when the dialog ends; *endCode is then its result.
    virtual bool OnCommand(DialogControls& controls, int32_t id, int32_t* endCode) = 0;
    // A double click on row `row` of list `id`, `x` pixels right of the
    // list's left edge. True when the dialog ends (*endCode its result).
    virtual bool OnListDoubleClick(DialogControls&, int32_t /*id*/, int32_t /*row*/, int32_t /*x*/, int32_t* /*endCode*/) {
        return false;
    }
    // The user drags rows of list `id`: LISTDRAG_BEGIN when a drag starts on
    // row `row`, LISTDRAG_OVER each time the pointer comes over row `row`
    // (the list scrolled by the drag near its edges), LISTDRAG_END when the
    // button is released (`row` the last row under the pointer).
    virtual void OnListDrag(DialogControls&, int32_t /*id*/, int32_t /*phase*/, int32_t /*row*/) {}
    // The user changed the text of edit `id` (the model's own SetText sends nothing).
    virtual void OnEditChange(DialogControls&, int32_t /*id*/) {}
    // The user moved trackbar `id`; TrackPosition gives where to.
    virtual void OnScroll(DialogControls&, int32_t /*id*/) {}
    // The user typed `text` into cell (row, column) of table `id`; the cell
    // already shows it. False refuses it: the cell's text before comes back.
    virtual bool OnCellEdit(DialogControls&, int32_t /*id*/, int32_t /*row*/, int32_t /*column*/, const std::string& /*text*/) {
        return true;
    }
    // The user asks tab control `id` to show page `to` instead of `from`
    // (pages from 0). False keeps page `from`.
    virtual bool OnPageChange(DialogControls&, int32_t /*id*/, int32_t /*from*/, int32_t /*to*/) { return true; }
};

// A modeless window of a template over a model, kept open beside the view
// while the engine runs: the user's presses reach the model while messages
// are pumped. A command the model ends the dialog with hides the window (it
// still exists); deleting the object destroys the window.
class ModelessWindow {
public:
    virtual ~ModelessWindow() = default;
    // False once the window was destroyed behind the owner's back.
    virtual bool Exists() const = 0;
    virtual bool Visible() const = 0;
    virtual void Show(bool show) = 0;
    // The controls; only while the window exists.
    virtual DialogControls& Controls() = 0;
};

class DialogRunner {
public:
    virtual ~DialogRunner() = default;
    // Runs the dialog modally; its end code.
    virtual int32_t RunModal(const T_DLGTEMPLATE& tmpl, DialogModel& model) = 0;
    // Creates the dialog's modeless window (not shown yet; the model's OnInit
    // has run); null when this runner has no windows of that kind.
    virtual std::unique_ptr<ModelessWindow> CreateModeless(const T_DLGTEMPLATE&, DialogModel&) { return nullptr; }
};

// The runner the shell's dialogs use (installed by the host).
void SetDialogRunner(DialogRunner* runner);
DialogRunner* CurrentDialogRunner();

// ---- the scripted runner ---------------------------------------------------------------------

struct T_DIALOGACTION {
    enum Kind : uint8_t { Press, Escape, SetText, Move, Enter, Select, SelectText, DoubleClick, PickColour, Scroll, SetCell, Look, Drag } kind;
    int32_t id = 0;
    std::string text;
    T_RECT32 rect{};
    std::function<void()> look = {};
};
inline T_DIALOGACTION DialogPress(int32_t id) { return {T_DIALOGACTION::Press, id, {}}; }
inline T_DIALOGACTION DialogEscape() { return {T_DIALOGACTION::Escape, 0, {}}; }
inline T_DIALOGACTION DialogSetText(int32_t id, std::string text) { return {T_DIALOGACTION::SetText, id, std::move(text)}; }
// The user types `text` into cell (row, column) of table `id`.
inline T_DIALOGACTION DialogSetCell(int32_t id, int32_t row, int32_t column, std::string text) {
    return {T_DIALOGACTION::SetCell, id, std::move(text), {row, column, 0, 0}};
}
// The user moves (or sizes) the dialog's window to `rect` (screen coordinates).
inline T_DIALOGACTION DialogMove(T_RECT32 rect) { return {T_DIALOGACTION::Move, 0, {}, rect}; }
// The user picks row `row` of list box `id` (its command follows); in a list
// of several choices the click toggles the row's choice (a Ctrl click). On a
// tab control: a click on tab `row` (the model's OnPageChange decides).
inline T_DIALOGACTION DialogSelect(int32_t id, int32_t row) { return {T_DIALOGACTION::Select, id, {}, {row, 0, 0, 0}}; }
// The user selects characters `anchor` to `caret` of text edit `id` (no command follows).
inline T_DIALOGACTION DialogSelectText(int32_t id, int32_t anchor, int32_t caret) {
    return {T_DIALOGACTION::SelectText, id, {}, {anchor, caret, 0, 0}};
}
// A double click on row `row` of list box `id`, `x` pixels right of its left edge.
inline T_DIALOGACTION DialogDoubleClick(int32_t id, int32_t row, int32_t x) {
    return {T_DIALOGACTION::DoubleClick, id, {}, {row, x, 0, 0}};
}
// A click on colour `index` of palette grid `id` (no command follows; the
// dialog reads the grid's selection).
inline T_DIALOGACTION DialogPickColour(int32_t id, int32_t index) {
    return {T_DIALOGACTION::PickColour, id, {}, {index, 0, 0, 0}};
}
// The user drags trackbar `id` to `position` (kept inside its range); the
// model's OnScroll follows.
inline T_DIALOGACTION DialogScroll(int32_t id, int32_t position) {
    return {T_DIALOGACTION::Scroll, id, {}, {position, 0, 0, 0}};
}
// The user drags row `from` of list `id` over the rows up to `to` and lets go
// there (the model hears the begin, each row passed and the end); with
// `release` false the button stays down, and DialogDragRelease lets it go
// over row `row` later.
enum : int32_t {
    kDragWhole = 0,
    kDragHeld = 1,
    kDragRelease = 2,
};
inline T_DIALOGACTION DialogDrag(int32_t id, int32_t from, int32_t to, bool release = true) {
    return {T_DIALOGACTION::Drag, id, {}, {from, to, release ? kDragWhole : kDragHeld, 0}};
}
inline T_DIALOGACTION DialogDragRelease(int32_t id, int32_t row) {
    return {T_DIALOGACTION::Drag, id, {}, {row, row, kDragRelease, 0}};
}
// The Enter key: the visible default button, else OK.
inline T_DIALOGACTION DialogEnter() { return {T_DIALOGACTION::Enter, 0, {}}; }
// The test looks at the program while the dialog is open (`look` runs; the
// dialog is not touched).
inline T_DIALOGACTION DialogLook(std::function<void()> look) { return {T_DIALOGACTION::Look, 0, {}, {}, std::move(look)}; }

// The state of one control of a scripted dialog.
struct T_SCRIPTEDCONTROL {
    T_DLGCONTROL control;  // as in the template
    int32_t id;            // the current id
    std::string text;
    bool visible;
    bool enabled = true;
    bool checked = false;
    int32_t textLimit = -1;  // characters an edit takes (-1: any number)
    int32_t width = 0, height = 0;  // as the template gives it, or as the model sized it
    int32_t x = 0, y = 0;           // its top-left corner, as the template gives it or the model placed it
    int32_t row = -1, top = 0;      // list boxes: the selected and the first visible row
    int32_t anchor = 0, caret = 0;  // text edits: the selection
    std::vector<int32_t> chosen = {};  // lists of several choices: the chosen rows
    int32_t position = 0, rangeMin = 0, rangeMax = 255;  // trackbars
    std::array<uint8_t, 4> cell = {};  // colour cells: the pattern's colours
    std::vector<T_DRAWRECT> drawing = {};  // drawing controls: the picture
    int32_t textColour = kDefaultTextColour;  // statics: as the model set it
    int32_t filter = kNoFilter;        // edits: the characters typing keeps
    bool filterSign = true;
};

// One finished run: what the dialog showed when it ended, its result, and
// where its window opened (as its model placed it) and was when it closed.
struct T_SCRIPTEDRUN {
    int32_t templateNumber;
    std::string title;
    std::vector<T_SCRIPTEDCONTROL> controls;
    int32_t result;
    T_RECT32 openedAt;
    T_RECT32 closedAt;
};

// Plays, for each run, the next queued script. The window opens at the
// template's size with its top-left corner at (0, 0), placed as its base
// says (dialog_bases.h), and its rectangle is recorded when it closes. A
// press of a check box toggles it and of a radio button checks it (clearing
// the others of its group) before the command goes to the model; setting an
// edit's text keeps to its limit and tells the model (OnEditChange); a press
// of a colour cell sends its command. A script of nothing (or one that does not
// end the dialog) is followed by the default action: the template's default
// button when it is visible, else the first visible push button, else
// Escape. A dialog that still does not end gives -1.
// A scripted modeless window: a test acts on it between two polls as the
// user would (Act plays one action: a press of a hidden or disabled control
// does nothing; a command that ends the dialog hides the window), and may
// destroy it behind its owner's back. Password edits are recorded as marks.
// What the scripted controls' CopyText put on the clipboard last.
extern std::string gScriptedClipboardText;

class ScriptedModelessWindow : public ModelessWindow {
public:
    ScriptedModelessWindow(const T_DLGTEMPLATE& tmpl, DialogModel& model);
    ~ScriptedModelessWindow() override;
    bool Exists() const override { return !destroyed_; }
    bool Visible() const override { return !destroyed_ && visible_; }
    void Show(bool show) override { visible_ = show; }
    DialogControls& Controls() override;
    void Act(const T_DIALOGACTION& action);
    void Destroy() { destroyed_ = true; }
    int32_t TemplateNumber() const { return number_; }
    // The state of control `id` (null for none).
    const T_SCRIPTEDCONTROL* Control(int32_t id) const;
    // The window's caption as the model left it.
    const std::string& Title() const;

private:
    struct State;
    std::unique_ptr<State> state_;
    DialogModel& model_;
    int32_t number_;
    bool visible_ = false;
    bool destroyed_ = false;
};

class ScriptedDialogRunner : public DialogRunner {
public:
    void Queue(std::vector<T_DIALOGACTION> script);
    // Queues a script for the very next run, in front of those queued before.
    void QueueFirst(std::vector<T_DIALOGACTION> script) { scripts_.push_front(std::move(script)); }
    // Drops the scripts no run has taken yet.
    void ClearQueue() { scripts_.clear(); }
    int32_t RunModal(const T_DLGTEMPLATE& tmpl, DialogModel& model) override;
    std::unique_ptr<ModelessWindow> CreateModeless(const T_DLGTEMPLATE& tmpl, DialogModel& model) override;
    // The newest modeless window of template `number` that has not been deleted (null for none).
    ScriptedModelessWindow* Modeless(int32_t number) const;
    const std::vector<T_SCRIPTEDRUN>& Runs() const { return runs_; }
    void ClearRuns() { runs_.clear(); }
    // The scripts queued and not yet played.
    size_t Queued() const { return scripts_.size(); }
    // The model of the run in progress (null between runs).
    DialogModel* Running() const { return running_; }

private:
    std::deque<std::vector<T_DIALOGACTION>> scripts_;
    std::vector<T_SCRIPTEDRUN> runs_;
    DialogModel* running_ = nullptr;
};
