/*
 * Runs a modal text editor, with its find and replace dialogs, over a raw record in engine memory.
 * The record is the shared state: the window copies text and selection from it into the control,
 * and writes them back before a search or on OK. The option dialogs leave search texts and flags
 * in the same record, where the engine's search routines pick them up. Line ends are CR in the
 * record and LF in the control, one character each, which lets positions pass between the two
 * unconverted. The templates, the page-splitting helpers and the registration of the four dialogs
 * complete the code.
 */
#include "shell/core/text_window.h"

#include <algorithm>
#include <cstring>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/dialogue/resources.h"
#include "engine/dialogue/text_editor.h"
#include "engine/shell_services.h"
#include "shell/core/shell_state.h"

// Null until a printer is installed. The window reads it on opening, to enable the Print button,
// and again when Print is pressed, so a printer installed while the window is open does not enable
// the button.
T_TEXTPRINTER gTextWindowPrinter;

namespace {

constexpr int32_t kResultOk = int32_t(RESULT_OK);
constexpr int32_t kResultCancel = int32_t(RESULT_CANCEL);
// Tells the caller that Delete was pressed. The record's text is not touched in that case; acting
// on the result is left to the caller.
constexpr int32_t kResultDelete = 0x54000001;
constexpr char kCR = '\r', kLF = '\n';

// ---- the record ----------------------------------------------------------------------------------

// A text field of the record and the bytes its engine block holds from there (0: none).
char* Field(uint8_t* record, int32_t field, size_t* room) {
    // The record holds its pointers as 32-bit values, so they go through PtrAs before use and are
    // never read as native pointers.
    char* p = PtrAs<char>(LoadU32(record, size_t(field)));
    *room = p ? ArenaBytesFrom(p) : 0;
    // A pointer with no room behind it comes back as null, so callers test only the pointer and
    // may then rely on `room` being at least 1.
    return *room > 0 ? p : nullptr;
}
std::string FieldText(uint8_t* record, int32_t field) {
    size_t room = 0;
    const char* p = Field(record, field, &room);
    // The length is bounded by the block: a text with no terminator ends at the last byte of its
    // room. A missing field reads as an empty string.
    return p ? std::string(p, strnlen(p, room)) : std::string();
}
// The greatest text length the record takes: its capacity within the text's block.
int32_t Capacity(uint8_t* record) {
    // Zero when there is no text field. A negative capacity also becomes 0.
    size_t room = 0;
    if (!Field(record, TEXTEDIT_TEXT, &room)) return 0;
    // One byte is kept back for the terminator: a capacity of 500 with 300 bytes left in the block
    // gives 299. `room - 1` cannot wrap, because Field returned a pointer and so room is at least
    // 1.
    return std::clamp<int32_t>(LoadI32(record, TEXTEDIT_CAPACITY), 0, int32_t(std::min<size_t>(room - 1, INT32_MAX)));
}
// Writes `text` (at most 32 characters) into a search-text field that holds at least 33 bytes.
void StoreSearchText(uint8_t* record, int32_t field, const std::string& text) {
    size_t room = 0;
    char* p = Field(record, field, &room);
    // A smaller field is left unchanged rather than given a shortened text.
    if (!p || room < size_t(kSearchTextMax + 1)) return;
    const size_t n = std::min<size_t>(text.size(), kSearchTextMax);
    std::memcpy(p, text.data(), n);
    p[n] = 0;
}

// Turns every CR LF of the record's text into CR, the positions after them moved back.
void SingleLineEnds(uint8_t* record) {
    // Works in place: `out` never runs ahead of `i`, so the characters still to be read, and the
    // one just before them, are intact. An LF without a CR directly before it is kept.
    size_t room = 0;
    char* text = Field(record, TEXTEDIT_TEXT, &room);
    if (!text) return;
    const int32_t length = int32_t(strnlen(text, room));
    // Caret and selection ends are shifted together with the text; otherwise each removed LF would
    // leave them one character too far on.
    int32_t positions[3] = {LoadI32(record, TEXTEDIT_POSITION), LoadI32(record, TEXTEDIT_SEL_START),
                            LoadI32(record, TEXTEDIT_SEL_END)};
    int32_t out = 0;
    for (int32_t i = 0; i < length; ++i) {
        if (text[i] == kLF && i > 0 && text[i - 1] == kCR) {
            // `p` is already corrected for the pairs before this one, so it is compared with
            // `out`, not `i`. In "A", CR, LF, "B", a position of 3 (before B) meets out = 2 and
            // becomes 2, again before B. A selection start of -1 is never greater than `out` and
            // stays -1.
            for (int32_t& p : positions)
                if (p > out) --p;
            continue;
        }
        text[out++] = text[i];
    }
    text[out] = 0;
    StoreI32(record, TEXTEDIT_POSITION, positions[0]);
    StoreI32(record, TEXTEDIT_SEL_START, positions[1]);
    StoreI32(record, TEXTEDIT_SEL_END, positions[2]);
}

// ---- the text window -----------------------------------------------------------------------------

class TextWindowDialog;
// The window now open, or null. ReplaceQuestionDialog uses it to refresh the text behind the
// question. It is not an owning pointer; the window clears it in its destructor.
TextWindowDialog* sOpenWindow;

// Edits the record that gDialogueData points at when the window opens. `record_` and `controls_`
// are set in OnInit, and the methods that move text test both, so a window opened without a record
// shows no text and stores none.
class TextWindowDialog : public BridgeDialog {
public:
    ~TextWindowDialog() override {
        // Cleared only if it still points here, so destroying one window does not drop the pointer
        // to another that opened later.
        if (sOpenWindow == this) sOpenWindow = nullptr;
    }
    const char* ClassName() const override { return "CEditTText2Dlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::PersistentDialog; }

    void OnInit(DialogControls& c) override {
        record_ = static_cast<uint8_t*>(gDialogueData);
        controls_ = &c;
        sOpenWindow = this;
        // Comes before the test for a record, so the button has the right state even when there is
        // nothing to edit.
        c.Enable(IDC_EDIT_TEXT_PRINT, gTextWindowPrinter != nullptr);
        if (!record_) return;
        c.SetTitle(FieldText(record_, TEXTEDIT_TITLE));
        // Must run before ShowSelection: it shortens the line ends and moves the record's
        // positions to match, and it puts in the text that the selection refers to.
        Reload();
        ShowStatus(c);
        c.SetFocus(IDC_EDIT_TEXT_TEXT);
        ShowSelection();
    }

    bool OnCommand(DialogControls& c, int32_t id, int32_t* endCode) override {
        switch (id) {
            case IDOK:
                // OK is the closing command that writes the control back. Cancel and Delete leave
                // the record as the last Store left it, so edits already stored by a search remain
                // there after Cancel.
                Store();
                gDialogueResult = kResultOk;
                ResetPersistentPosition();
                *endCode = IDOK;
                return true;
            case IDCANCEL:
                gDialogueResult = kResultCancel;
                *endCode = IDCANCEL;
                return true;
            case IDC_EDIT_TEXT_DELETE:
                c.SetFocus(IDC_EDIT_TEXT_TEXT);
                gDialogueResult = kResultDelete;
                *endCode = IDC_EDIT_TEXT_DELETE;
                return true;
            case IDC_EDIT_TEXT_FIND:
            case IDC_EDIT_TEXT_FIND_NEXT:
            // Returning false with no end code leaves the window open after the search.
            case IDC_EDIT_TEXT_REPLACE: Search(c, id); return false;
            case IDC_EDIT_TEXT_PRINT: Print(c); return false;
            default: return false;
        }
    }

    // The record's text into the control (its line ends made single first).
    void Reload() {
        if (!record_ || !controls_) return;
        // Changes the record itself, not a copy, so that its positions and the control's count the
        // same characters.
        SingleLineEnds(record_);
        controls_->SetText(IDC_EDIT_TEXT_TEXT, TextForControl(FieldText(record_, TEXTEDIT_TEXT)));
    }
    // The record's selection, or the caret alone, shown in the control.
    void ShowSelection() {
        if (!record_ || !controls_) return;
        int32_t start = LoadI32(record_, TEXTEDIT_SEL_START), end = LoadI32(record_, TEXTEDIT_SEL_END);
        // A negative start means no selection; start and end both take the caret's position, which
        // gives an empty selection there.
        if (start < 0) start = end = LoadI32(record_, TEXTEDIT_POSITION);
        controls_->SetSelection(IDC_EDIT_TEXT_TEXT, start, end);
    }

private:
    // The control's text and selection into the record.
    void Store() {
        if (!record_ || !controls_) return;
        size_t room = 0;
        char* text = Field(record_, TEXTEDIT_TEXT, &room);
        if (!text) return;
        std::string stored = TextForRecord(controls_->Text(IDC_EDIT_TEXT_TEXT));
        // Text beyond the record's capacity is cut off. Capacity leaves a byte for the terminator,
        // so the write of the 0 below stays within the block.
        stored.resize(std::min<size_t>(stored.size(), size_t(Capacity(record_))));
        std::memcpy(text, stored.data(), stored.size());
        text[stored.size()] = 0;
        const int32_t length = int32_t(stored.size());
        // Positions are taken from the control, which still has the uncut text, and limited to the
        // stored length. With 14 characters cut to 10, a caret at 12 is stored as 10.
        const T_TEXTSELECTION s = controls_->Selection(IDC_EDIT_TEXT_TEXT);
        StoreI32(record_, TEXTEDIT_SEL_START, std::min(s.start, length));
        StoreI32(record_, TEXTEDIT_SEL_END, std::min(s.end, length));
        StoreI32(record_, TEXTEDIT_POSITION, std::min(s.caret, length));
    }

    void ShowStatus(DialogControls& c) {
        // A mode other than the two handled below shows an empty status line.
        const std::string status = FieldText(record_, TEXTEDIT_MESSAGE);
        std::string shown;
        switch (LoadI16(record_, TEXTEDIT_MESSAGE_MODE)) {
            case TEXTMSG_TEXT: shown = status; break;
            case TEXTMSG_LIST_LINE: {
                size_t from = 0;
                bool found = true;
                for (int16_t n = LoadI16(record_, TEXTEDIT_MESSAGE_LINE); n > 0; --n) {
                    const size_t cr = status.find(kCR, from);
                    if (cr == std::string::npos) {
                        found = false;
                        break;
                    }
                    from = cr + 1;
                }
                // The list line is shown once: the mode is reset even when the line was not found.
                StoreI16(record_, TEXTEDIT_MESSAGE_MODE, TEXTMSG_NONE);
                // A list with fewer lines leaves the status line as it is.
                if (!found) return;
                // On the last line no CR follows; the count is then very large, and substr stops
                // at the end of the text.
                shown = status.substr(from, status.find(kCR, from) - from);
                break;
            }
            default: break;
        }
        c.SetText(IDC_EDIT_TEXT_STATUS, shown);
    }

    void Search(DialogControls& c, int32_t id) {
        const T_RECT32 r = c.WindowRect();
        RememberPosition(r.left, r.top);
        // Has to come before the search: the engine's routines work on the record, and Reload
        // below replaces the control's text, so edits not stored here would be lost.
        Store();
        if (id == IDC_EDIT_TEXT_FIND_NEXT) {
            // Repeats the search with the text left in the record, without opening a dialog.
            FindNextInText(record_, FieldText(record_, TEXTEDIT_FIND).c_str());
        } else if (DialogRunner* runner = CurrentDialogRunner()) {
            const bool replace = id == IDC_EDIT_TEXT_REPLACE;
            std::unique_ptr<BridgeDialog> options = MakeOptions(replace);
            if (runner->RunModal(replace ? kReplaceTextTemplate : kFindTextTemplate, *options) == IDOK) {
                // Read only after the dialog has ended with OK, since that is when it writes the
                // search texts into the record.
                const std::string find = FieldText(record_, TEXTEDIT_FIND);
                if (replace) FindReplaceDialogue(record_, find.c_str(), FieldText(record_, TEXTEDIT_REPLACE).c_str());
                else FindNextInText(record_, find.c_str());
            }
        }
        // Also reached when the options were cancelled. Text that Store cut to the capacity now
        // appears cut in the control too.
        Reload();
        ShowSelection();
        c.SetFocus(IDC_EDIT_TEXT_TEXT);
    }

    void Print(DialogControls& c) {
        c.SetFocus(IDC_EDIT_TEXT_TEXT);
        if (!gTextWindowPrinter) return;
        const std::string text = c.Text(IDC_EDIT_TEXT_TEXT);
        const T_TEXTSELECTION s = c.Selection(IDC_EDIT_TEXT_TEXT);
        std::string whole;
        // Each LF becomes CR LF for the printer, so "a", LF, "b" grows from 3 characters to 4.
        for (char ch : text) {
            if (ch == kLF) whole += kCR;
            whole += ch;
        }
        // Cut from the unexpanded text, because the control's positions count a line end as one
        // character. The selection therefore keeps its plain LF line ends.
        std::string selected = text.substr(size_t(std::min<int32_t>(s.start, int32_t(text.size()))),
                                           size_t(std::max(0, s.end - s.start)));
        gTextWindowPrinter(whole, selected);
    }

    std::unique_ptr<BridgeDialog> MakeOptions(bool replace);

    uint8_t* record_ = nullptr;
    // Kept from OnInit so that Reload and ShowSelection can also be called from
    // ReplaceQuestionDialog, which has only its own controls.
    DialogControls* controls_ = nullptr;
};

// ---- the Find and Replace option dialogs ---------------------------------------------------------

// One check box of an option dialog and the flag it shows (inverted: shown when clear).
struct T_FLAGBOX {
    int32_t id;
    uint16_t flag;
    bool inverted;
};

// Serves as both the Find and the Replace dialog; `replace_` selects the control ids, the rows of
// check boxes and the flag mask. It changes the record on OK only.
class SearchOptionsDialog : public BridgeDialog {
public:
    SearchOptionsDialog(uint8_t* record, bool replace) : record_(record), replace_(replace) {}
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    const char* ClassName() const override { return replace_ ? "CReplaceDlg" : "CFindTextDlg"; }

    void OnInit(DialogControls& c) override {
        // The limit matches what StoreSearchText can store, so text typed here is not shortened on
        // OK.
        c.LimitText(FindId(), kSearchTextMax);
        c.SetText(FindId(), FieldText(record_, TEXTEDIT_FIND));
        if (replace_) {
            c.LimitText(IDC_REPLACE_WITH, kSearchTextMax);
            c.SetText(IDC_REPLACE_WITH, FieldText(record_, TEXTEDIT_REPLACE));
        }
        const uint16_t flags = LoadU16(record_, TEXTEDIT_FLAGS);
        // With an inverted row the box is ticked when the flag is clear: SEARCH_PATTERN unset
        // shows Literal Characters ticked.
        for (const T_FLAGBOX& b : Boxes()) c.SetCheck(b.id, ((flags & b.flag) != 0) != b.inverted);
        c.SetFocus(FindId());
    }
    bool OnCommand(DialogControls& c, int32_t id, int32_t* endCode) override {
        if (id == IDCANCEL) {
            *endCode = IDCANCEL;
            return true;
        }
        if (id != IDOK) return false;
        StoreSearchText(record_, TEXTEDIT_FIND, c.Text(FindId()));
        if (replace_) StoreSearchText(record_, TEXTEDIT_REPLACE, c.Text(IDC_REPLACE_WITH));
        // Clears only the bits this dialog owns, so the others survive. Find on flags 0x1F keeps
        // 0x06, then adds the bits from its own boxes. A new row in Boxes needs its bit in the
        // matching mask, or unticking it would not clear the flag.
        uint16_t flags = LoadU16(record_, TEXTEDIT_FLAGS) & uint16_t(~(replace_ ? kReplaceDialogFlags : kFindDialogFlags));
        for (const T_FLAGBOX& b : Boxes())
            if (c.Checked(b.id) != b.inverted) flags |= b.flag;
        StoreU16(record_, TEXTEDIT_FLAGS, flags);
        *endCode = IDOK;
        return true;
    }

private:
    int32_t FindId() const { return replace_ ? IDC_REPLACE_FIND : IDC_FIND_TEXT; }
    std::vector<T_FLAGBOX> Boxes() const {
        if (!replace_)
            return {{IDC_FIND_LITERAL, SEARCH_PATTERN, true},
                    {IDC_FIND_WHOLE_WORD, SEARCH_WHOLE_WORD, false},
                    {IDC_FIND_MATCH_CASE, SEARCH_MATCH_CASE, false}};
        return {{IDC_REPLACE_LITERAL, SEARCH_PATTERN, true},  {IDC_REPLACE_WHOLE_WORD, SEARCH_WHOLE_WORD, false},
                {IDC_REPLACE_MATCH_CASE, SEARCH_MATCH_CASE, false}, {IDC_REPLACE_BLOCK_ONLY, SEARCH_BLOCK_ONLY, false},
                {IDC_REPLACE_ALL, SEARCH_REPLACE_ALL, false}};
    }
    uint8_t* record_;
    bool replace_;
};

// Defined here because SearchOptionsDialog has to be a complete type. The options get the window's
// own record, not whatever gDialogueData holds at that moment.
std::unique_ptr<BridgeDialog> TextWindowDialog::MakeOptions(bool replace) {
    return std::make_unique<SearchOptionsDialog>(record_, replace);
}

// ---- the question for each occurrence ------------------------------------------------------------

class ReplaceQuestionDialog : public BridgeDialog {
public:
    const char* ClassName() const override { return "CEditTCrepDlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    void OnInit(DialogControls&) override {
        // The window behind shows the replacements so far and the occurrence.
        if (sOpenWindow) {
            // Text and positions come from the record, so the window shows changes made to it
            // since the search began. The order matters, as the selection refers to the reloaded
            // text.
            sOpenWindow->Reload();
            sOpenWindow->ShowSelection();
        }
    }
    bool OnCommand(DialogControls&, int32_t id, int32_t* endCode) override {
        switch (id) {
            // The answer travels in gDialogueResult; `endCode` only carries the id of the button.
            // Other ids leave the question open with the result unchanged.
            case IDOK: gDialogueResult = kResultOk; break;
            case IDC_REPLACE_SKIP: gDialogueResult = int32_t(kReplaceSkipResult); break;
            case IDCANCEL: gDialogueResult = kResultCancel; break;
            default: return false;
        }
        *endCode = id;
        return true;
    }
};

std::unique_ptr<BridgeDialog> MakeTextWindow(const char*) { return std::make_unique<TextWindowDialog>(); }
std::unique_ptr<BridgeDialog> MakeReplaceQuestion(const char*) { return std::make_unique<ReplaceQuestionDialog>(); }
// Used when the dialog is opened through the bridge by name. The record is then taken from
// gDialogueData at creation, whereas a search started in the window passes its own through
// MakeOptions.
std::unique_ptr<BridgeDialog> MakeFindOptions(const char*) {
    return std::make_unique<SearchOptionsDialog>(static_cast<uint8_t*>(gDialogueData), false);
}
std::unique_ptr<BridgeDialog> MakeReplaceOptions(const char*) {
    return std::make_unique<SearchOptionsDialog>(static_cast<uint8_t*>(gDialogueData), true);
}

}  // namespace

// ---- templates -----------------------------------------------------------------------------------

const T_DLGTEMPLATE kEditTextTemplate = {
    IDD_EDIT_TEXT,
    "Edit Text",
    330,
    200,
    8,
    "Sans Serif",
    {
        {T_CONTROLKIND::TextEdit, IDC_EDIT_TEXT_TEXT, "", 7, 7, 258, 168, true, ANCHOR_GROW_WIDTH | ANCHOR_GROW_HEIGHT},
        {T_CONTROLKIND::DefPushButton, IDOK, "&OK", 273, 7, 50, 14, true, ANCHOR_MOVE_RIGHT | ANCHOR_MOVE_DOWN},
        {T_CONTROLKIND::PushButton, IDCANCEL, "Cancel", 273, 24, 50, 14, true, ANCHOR_MOVE_RIGHT | ANCHOR_MOVE_DOWN},
        {T_CONTROLKIND::PushButton, IDC_EDIT_TEXT_FIND, "&Find...", 273, 48, 50, 14, true, ANCHOR_MOVE_RIGHT},
        {T_CONTROLKIND::PushButton, IDC_EDIT_TEXT_FIND_NEXT, "Find &Next", 273, 65, 50, 14, true, ANCHOR_MOVE_RIGHT},
        {T_CONTROLKIND::PushButton, IDC_EDIT_TEXT_REPLACE, "&Replace...", 273, 82, 50, 14, true, ANCHOR_MOVE_RIGHT},
        {T_CONTROLKIND::PushButton, IDC_EDIT_TEXT_PRINT, "&Print", 273, 106, 50, 14, true, ANCHOR_MOVE_RIGHT},
        {T_CONTROLKIND::PushButton, IDC_EDIT_TEXT_DELETE, "&Delete", 273, 161, 50, 14, true, ANCHOR_MOVE_DOWN},
        {T_CONTROLKIND::Static, IDC_EDIT_TEXT_STATUS, "", 7, 181, 316, 12, true, ANCHOR_MOVE_DOWN, kTextStatusColour},
    },
    true,
    true,
    kTextWindowMinWidth,
    kTextWindowMinHeight,
};

// The check box ids must agree with the rows of SearchOptionsDialog::Boxes, which finds the
// controls by id. IDC_FIND_UNUSED is neither filled nor read by that class.
const T_DLGTEMPLATE kFindTextTemplate = {
    IDD_FIND_TEXT,
    "Find",
    220,
    86,
    8,
    "Sans Serif",
    {
        {T_CONTROLKIND::Static, -1, "&Find:", 7, 9, 30, 8},
        {T_CONTROLKIND::Edit, IDC_FIND_TEXT, "", 40, 7, 118, 12},
        {T_CONTROLKIND::CheckBox, IDC_FIND_LITERAL, "&Literal Characters", 7, 26, 150, 10},
        {T_CONTROLKIND::CheckBox, IDC_FIND_WHOLE_WORD, "Match &Whole Word Only", 7, 40, 150, 10},
        {T_CONTROLKIND::CheckBox, IDC_FIND_MATCH_CASE, "Match &Case", 7, 54, 150, 10},
        {T_CONTROLKIND::Edit, IDC_FIND_UNUSED, "", 7, 68, 10, 10, false},
        {T_CONTROLKIND::DefPushButton, IDOK, "OK", 166, 7, 47, 14},
        {T_CONTROLKIND::PushButton, IDCANCEL, "Cancel", 166, 24, 47, 14},
    },
};

const T_DLGTEMPLATE kReplaceTextTemplate = {
    IDD_REPLACE_TEXT,
    "Replace",
    240,
    132,
    8,
    "Sans Serif",
    {
        {T_CONTROLKIND::Static, -1, "&Find:", 7, 9, 50, 8},
        {T_CONTROLKIND::Edit, IDC_REPLACE_FIND, "", 60, 7, 118, 12},
        {T_CONTROLKIND::Static, -1, "&Replace With:", 7, 25, 50, 8},
        {T_CONTROLKIND::Edit, IDC_REPLACE_WITH, "", 60, 23, 118, 12},
        {T_CONTROLKIND::CheckBox, IDC_REPLACE_LITERAL, "&Literal Characters", 7, 42, 160, 10},
        {T_CONTROLKIND::CheckBox, IDC_REPLACE_WHOLE_WORD, "Match &Whole Word Only", 7, 56, 160, 10},
        {T_CONTROLKIND::CheckBox, IDC_REPLACE_MATCH_CASE, "Match Ca&se", 7, 70, 160, 10},
        {T_CONTROLKIND::CheckBox, IDC_REPLACE_BLOCK_ONLY, "Search Marked &Block Only", 7, 84, 160, 10},
        {T_CONTROLKIND::CheckBox, IDC_REPLACE_ALL, "Replace &All Occurrences", 7, 98, 160, 10},
        {T_CONTROLKIND::Edit, IDC_FIND_UNUSED, "", 7, 112, 10, 10, false},
        {T_CONTROLKIND::DefPushButton, IDOK, "OK", 186, 7, 47, 14},
        {T_CONTROLKIND::PushButton, IDCANCEL, "Cancel", 186, 24, 47, 14},
    },
};

// The three button ids are the ones ReplaceQuestionDialog::OnCommand turns into results; a button
// with another id would not close the question.
const T_DLGTEMPLATE kReplaceQuestionTemplate = {
    IDD_REPLACE_QUESTION,
    "Replace",
    180,
    46,
    8,
    "Sans Serif",
    {
        {T_CONTROLKIND::Static, -1, "Replace this occurrence?", 7, 7, 166, 10},
        {T_CONTROLKIND::DefPushButton, IDOK, "&Replace", 7, 25, 50, 14},
        {T_CONTROLKIND::PushButton, IDC_REPLACE_SKIP, "&Skip", 65, 25, 50, 14},
        {T_CONTROLKIND::PushButton, IDCANCEL, "&Cancel", 123, 25, 50, 14},
    },
};

// ---- text helpers --------------------------------------------------------------------------------

std::string TextForControl(const std::string& stored) {
    // "A", CR, LF, "B", CR, "C" becomes "A", LF, "B", LF, "C". A lone LF passes through unchanged.
    std::string out;
    out.reserve(stored.size());
    for (size_t i = 0; i < stored.size(); ++i) {
        if (stored[i] == kCR) {
            // Skips the LF of a pair, so that it does not add a second line end.
            if (i + 1 < stored.size() && stored[i + 1] == kLF) ++i;
            out += kLF;
        } else {
            out += stored[i];
        }
    }
    return out;
}

std::string TextForRecord(const std::string& control) {
    std::string out = control;
    // A one-for-one replacement: the length stays the same, and Store can use the control's
    // positions for the stored text.
    std::replace(out.begin(), out.end(), kLF, kCR);
    return out;
}

int32_t LinesPerPage(int32_t printableHeight, int32_t lineHeight) {
    // Guards the division. A height of 700 with lines of 16 gives 43; a line taller than the page
    // still gives 1, which SplitPages needs in order to advance.
    if (lineHeight <= 0) return 1;
    return std::max(1, printableHeight / lineHeight);
}

// `linesPerPage` must be at least 1, otherwise `end` does not move past `from`. Joined together
// the pages give the text back unchanged, and an empty text gives no pages.
std::vector<std::string> SplitPages(const std::string& text, int32_t linesPerPage) {
    std::vector<std::string> pages;
    size_t from = 0;
    while (from < text.size()) {
        size_t end = from;
        // With 2 lines per page, "a", CR, "b", CR, "c" gives a first page up to and including the
        // second CR, then a page with "c". A last line without a CR runs to the end of the text.
        for (int32_t line = 0; line < linesPerPage && end < text.size(); ++line) {
            const size_t cr = text.find(kCR, end);
            end = cr == std::string::npos ? text.size() : cr + 1;
        }
        // A CR LF pair stays on the page its CR ends.
        if (end < text.size() && text[end] == kLF) ++end;
        pages.push_back(text.substr(from, end - from));
        from = end;
    }
    return pages;
}

void RegisterTextWindowDialogs() {
    // The names are the same strings the dialogs return from ClassName, so the two places must be
    // changed together.
    RegisterBridgeDialog({"CEditTText2Dlg", &kEditTextTemplate, MakeTextWindow, nullptr});
    RegisterBridgeDialog({"CEditTCrepDlg", &kReplaceQuestionTemplate, MakeReplaceQuestion, nullptr});
    RegisterBridgeDialog({"CFindTextDlg", &kFindTextTemplate, MakeFindOptions, nullptr});
    RegisterBridgeDialog({"CReplaceDlg", &kReplaceTextTemplate, MakeReplaceOptions, nullptr});
}
