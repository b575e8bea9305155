/*
 * Runs three modal dialogs that edit engine data through the block gDialogueData points at: one
 * key's bindings, a marker-setting code and the text of one user function. A launcher presets
 * gDialogueResult to cancel and runs the dialog; OnInit then reads the block into the controls.
 * OnCommand puts the answer in gDialogueResult, stores an edited code or text in the block, and
 * returns true with an end code to finish, or false to stay open. The functions after the dialogs
 * hold no state and do the bit packing and text mapping the dialogs rely on.
 */
#include "shell/core/key_marker_dialogs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "editors/layout/layout_user_functions.h"
#include "engine/core/bytes.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/dialogue/resources.h"
#include "engine/media_editor_services.h"
#include "engine/shell_services.h"
#include "shell/core/dialogue_bridge.h"
#include "shell/core/shell_state.h"

namespace {

// ---- Edit Key ------------------------------------------------------------------------------------

const T_DLGTEMPLATE kEditKeyTemplate = {
    IDD_EDIT_KEY,
    "Edit Key",
    262,
    110,
    8,
    "Sans Serif",
    {
        {T_CONTROLKIND::Static, -1, "Key code", 7, 8, 36, 8},
        {T_CONTROLKIND::Static, IDC_KEY_CODE, "", 46, 8, 40, 8},
        {T_CONTROLKIND::Static, -1, "Label", 96, 8, 24, 8},
        {T_CONTROLKIND::Edit, IDC_KEY_NAME, "", 122, 6, 40, 12},
        {T_CONTROLKIND::Static, -1, "Key", 7, 26, 30, 8},
        {T_CONTROLKIND::Edit, IDC_KEY_PLAIN_NAME, "", 40, 24, 120, 12},
        {T_CONTROLKIND::PushButton, IDC_KEY_PLAIN_SELECT, "&Select", 164, 23, 44, 14},
        {T_CONTROLKIND::PushButton, IDC_KEY_PLAIN_KPL, "KPL", 212, 23, 43, 14},
        {T_CONTROLKIND::Static, -1, "Shift", 7, 44, 30, 8},
        {T_CONTROLKIND::Edit, IDC_KEY_SHIFT_NAME, "", 40, 42, 120, 12},
        {T_CONTROLKIND::PushButton, IDC_KEY_SHIFT_SELECT, "S&elect", 164, 41, 44, 14},
        {T_CONTROLKIND::PushButton, IDC_KEY_SHIFT_KPL, "KPL", 212, 41, 43, 14},
        {T_CONTROLKIND::Static, -1, "Ctrl", 7, 62, 30, 8},
        {T_CONTROLKIND::Edit, IDC_KEY_CTRL_NAME, "", 40, 60, 120, 12},
        {T_CONTROLKIND::PushButton, IDC_KEY_CTRL_SELECT, "Se&lect", 164, 59, 44, 14},
        {T_CONTROLKIND::PushButton, IDC_KEY_CTRL_KPL, "KPL", 212, 59, 43, 14},
        {T_CONTROLKIND::PushButton, IDC_KEY_DELETE, "&Delete", 7, 88, 50, 14},
        {T_CONTROLKIND::DefPushButton, IDOK, "OK", 150, 88, 50, 14},
        {T_CONTROLKIND::PushButton, IDCANCEL, "Cancel", 205, 88, 50, 14},
    },
};

// The three controls of one binding row, so that OnInit and OnCommand can loop over the rows
// instead of naming each control.
struct KeyRow {
    int32_t name, select, kpl;
};
// The row order is part of the contract: the index selects names[b] and codes[b] in the block and
// is added to the base answer codes, so it has to stay plain, Shift, Ctrl.
constexpr KeyRow kKeyRows[kKeyNamedBanks] = {
    {IDC_KEY_PLAIN_NAME, IDC_KEY_PLAIN_SELECT, IDC_KEY_PLAIN_KPL},
    {IDC_KEY_SHIFT_NAME, IDC_KEY_SHIFT_SELECT, IDC_KEY_SHIFT_KPL},
    {IDC_KEY_CTRL_NAME, IDC_KEY_CTRL_SELECT, IDC_KEY_CTRL_KPL},
};

// Copies up to the first NUL but never more than size bytes, so a name that fills its fixed field
// without a terminator does not run into the next one. A null pointer gives an empty string.
std::string Bounded(const char* text, size_t size) { return text ? std::string(text, strnlen(text, size)) : std::string(); }

// Shows the bindings but changes none of them: each button only answers a code, and the caller
// does the work. The block is therefore read in OnInit and never written here.
class EditKeyDialog : public BridgeDialog {
public:
    const char* ClassName() const override { return "CEditKeyDialog"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::PersistentDialog; }
    void OnInit(DialogControls& c) override {
        block_ = static_cast<T_KEYEDITBLOCK*>(gDialogueData);
        if (!block_) return;
        char code[16];
        // Key 65 shows as 0x41. The longest text, 0x with eight digits and the terminator, takes
        // 11 of the 16 bytes.
        std::snprintf(code, sizeof code, "0x%x", unsigned(block_->key));
        c.SetText(IDC_KEY_CODE, code);
        // The label in a field of its own, read and not edited, like the names.
        c.SetText(IDC_KEY_NAME, Bounded(block_->label, kKeyCodeNameSize));
        c.Enable(IDC_KEY_NAME, false);
        for (int32_t b = 0; b < kKeyNamedBanks; ++b) {
            c.SetText(kKeyRows[b].name, Bounded(block_->names[b], kKeyCodeNameSize));
            c.Enable(kKeyRows[b].name, false);
            // The KPL button opens a user function for editing, so it is live only in rows whose
            // code is bound to one.
            c.Enable(kKeyRows[b].kpl, IsUserFunctionCode(block_->codes[b]));
        }
        // The fields are read, not typed into: the focus starts on OK, so
        // that Enter ends the dialog rather than pressing the first Select
        // (which would reopen the list just chosen from).
        c.SetFocus(IDOK);
    }
    bool OnCommand(DialogControls&, int32_t id, int32_t* endCode) override {
        uint32_t answer = 0;
        // Cancel returns ahead of ResetPersistentPosition, so the position is forgotten only when
        // a button gives an answer of its own.
        if (id == IDCANCEL) {
            gDialogueResult = int32_t(RESULT_CANCEL);
            *endCode = id;
            return true;
        }
        if (id == IDOK) answer = RESULT_OK;
        if (id == IDC_KEY_DELETE) answer = KEYEDIT_DELETE;
        // The row index is the offset from the plain row's answer: Select in the Ctrl row (b = 2)
        // answers 0x54000004 + 2 = 0x54000006, and KPL in the Shift row (b = 1) answers
        // 0x4D00D00C.
        for (int32_t b = 0; b < kKeyNamedBanks; ++b) {
            if (id == kKeyRows[b].select) answer = KEYEDIT_PICK_PLAIN + uint32_t(b);
            if (id == kKeyRows[b].kpl) answer = KEYEDIT_USERKPL_PLAIN + uint32_t(b);
        }
        // Zero stands for "not one of the answering buttons", which works because none of the
        // answers is zero. Other commands leave the dialog open.
        if (answer == 0) return false;
        ResetPersistentPosition();
        // The end code is IDOK for OK, Delete, Select and KPL alike, so only gDialogueResult tells
        // the caller which one was pressed.
        gDialogueResult = int32_t(answer);
        *endCode = IDOK;
        return true;
    }

private:
    T_KEYEDITBLOCK* block_ = nullptr;
};

// ---- Marker Set ----------------------------------------------------------------------------------

const T_DLGTEMPLATE kMarkerSetTemplate = {
    IDD_MARKER_SET,
    "Marker Set",
    170,
    84,
    8,
    "Sans Serif",
    {
        {T_CONTROLKIND::Static, -1, "Set &Marker", 7, 9, 50, 8},
        {T_CONTROLKIND::Edit, IDC_MARKER_NUMBER, "", 62, 7, 40, 12},
        {T_CONTROLKIND::Static, -1, "To &Value", 7, 27, 50, 8},
        {T_CONTROLKIND::Edit, IDC_MARKER_VALUE, "", 62, 25, 40, 12},
        {T_CONTROLKIND::RadioButton, IDC_MARKER_SET, "&Set (-1)", 110, 8, 54, 10},
        {T_CONTROLKIND::RadioButton, IDC_MARKER_RESET, "&Reset (0)", 110, 26, 54, 10},
        {T_CONTROLKIND::DefPushButton, IDOK, "OK", 58, 62, 50, 14},
        {T_CONTROLKIND::PushButton, IDCANCEL, "Cancel", 113, 62, 50, 14},
    },
};

// A whole number in [low, high] from a field's text; false for anything else.
bool ParseInRange(const std::string& text, int32_t low, int32_t high, int32_t* out) {
    // Empty text has to be caught before strtol, which would return 0 with end at the terminator
    // and so pass as a typed zero.
    if (text.empty()) return false;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    while (end && (*end == ' ' || *end == '\t')) ++end;
    // Text left after the trailing blanks, as in "12a", fails here. Numbers too large for a long
    // come back from strtol as its extreme values, which the ranges used here exclude. On failure
    // *out is not written.
    if (!end || *end != 0 || v < low || v > high) return false;
    *out = int32_t(v);
    return true;
}

// Always starts from marker 0 and value 0 rather than from the block's present code. The block is
// touched only when OK is accepted.
class MarkerSetDialog : public BridgeDialog {
public:
    const char* ClassName() const override { return "CMarkerSetDialog"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::PersistentDialog; }
    void OnInit(DialogControls& c) override {
        block_ = static_cast<T_MARKERPICK*>(gDialogueData);
        c.SetFilter(IDC_MARKER_NUMBER, FILTER_INTEGER, false);
        c.SetFilter(IDC_MARKER_VALUE, FILTER_INTEGER, true);
        // The Reset button and the value "0" set below belong together, so the dialog opens with
        // its buttons and its value field in agreement.
        c.SetCheck(IDC_MARKER_RESET, true);
        c.SetCheck(IDC_MARKER_SET, false);
        c.SetText(IDC_MARKER_NUMBER, "0");
        c.SetText(IDC_MARKER_VALUE, "0");
    }
    bool OnCommand(DialogControls& c, int32_t id, int32_t* endCode) override {
        // The radio buttons are only shortcuts that fill the value field. OK reads the field and
        // not the buttons, so typing 5 after clicking Set stores 5.
        if (id == IDC_MARKER_SET || id == IDC_MARKER_RESET) {
            // The typed marker stays; the value becomes the button's.
            c.SetText(IDC_MARKER_VALUE, id == IDC_MARKER_SET ? "-1" : "0");
            return false;
        }
        if (id == IDCANCEL) {
            gDialogueResult = int32_t(RESULT_CANCEL);
            *endCode = id;
            return true;
        }
        if (id != IDOK) return false;
        int32_t marker = 0, value = 0;
        // Both fields are checked before anything is stored, so a refused entry leaves the block
        // and gDialogueResult as they were and the dialog open for correction.
        if (!ParseInRange(c.Text(IDC_MARKER_NUMBER), 0, kMarkerMax, &marker)) {
            Refuse(c, IDC_MARKER_NUMBER, 0, kMarkerMax);
            return false;
        }
        if (!ParseInRange(c.Text(IDC_MARKER_VALUE), kMarkerValueMin, kMarkerValueMax, &value)) {
            Refuse(c, IDC_MARKER_VALUE, kMarkerValueMin, kMarkerValueMax);
            return false;
        }
        ResetPersistentPosition();
        // Only the marker and value bits change; whatever else the code carries is passed through.
        // Without a block OK still ends the dialog, with nothing stored.
        if (block_) block_->code = MarkerSettingCode(block_->code, marker, value);
        gDialogueResult = int32_t(RESULT_OK);
        *endCode = IDOK;
        return true;
    }

private:
    // Names the allowed range in a warning, then returns the focus to the offending field once the
    // box is closed.
    static void Refuse(DialogControls& c, int32_t id, int32_t low, int32_t high) {
        AlertBox(FormatChecked(Msg(MSG_ENTER_NUMBER_IN_RANGE), {low, high}).c_str(), ALERT_WARNING, ALERT_BUTTONS_OK);
        c.SetFocus(id);
    }
    T_MARKERPICK* block_ = nullptr;
};

// ---- KPL Program -------------------------------------------------------------------------------

const T_DLGTEMPLATE kUserKplTemplate = {
    IDD_USER_KPL,
    "KPL Program",
    300,
    200,
    8,
    "Sans Serif",
    {
        {T_CONTROLKIND::TextEdit, IDC_USERKPL_TEXT, "", 7, 7, 286, 146},
        {T_CONTROLKIND::Static, IDC_USERKPL_ERROR, "", 7, 158, 286, 10, true, 0, kUserKplErrorColour},
        {T_CONTROLKIND::PushButton, IDC_USERKPL_DELETE, "&Delete", 7, 178, 50, 14},
        {T_CONTROLKIND::DefPushButton, IDOK, "OK", 188, 178, 50, 14},
        {T_CONTROLKIND::PushButton, IDCANCEL, "Cancel", 243, 178, 50, 14},
    },
};

// Works on a raw byte block addressed by the USERKPL_ offsets. The text is converted for display
// in OnInit, so places in the shown text and in the block can differ.
class UserKplDialog : public BridgeDialog {
public:
    const char* ClassName() const override { return "CUserKPLDialog"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::PersistentDialog; }
    void OnInit(DialogControls& c) override {
        block_ = static_cast<uint8_t*>(gDialogueData);
        if (!block_) return;
        // Forces a terminator into the last text byte, because UserKplShownText scans for a NUL
        // and would otherwise run past the text. This writes to the block even if the user then
        // cancels.
        block_[kUserKplTextEnd - 1] = 0;
        const char* text = reinterpret_cast<const char*>(block_ + USERKPL_TEXT);
        int32_t caret = 0;
        // The stored caret counts bytes of the block's text. Dropped CRs shift later places, so
        // the caret is mapped while the text is converted.
        const std::string shown = UserKplShownText(text, LoadI32(block_, USERKPL_CARET), &caret);
        c.SetText(IDC_USERKPL_TEXT, shown);
        // The error with its place, as the text windows show it.
        std::string error = UserKplErrorText(LoadI16(block_, USERKPL_ERROR));
        if (!error.empty()) {
            int32_t line = 0, column = 0;
            // Counts in the shown text with the mapped caret; mixing in the block's own offset
            // would give a wrong column after CR LF line ends.
            UserKplLineAndColumn(shown, caret, &line, &column);
            error = FormatChecked(Msg(MSG_USERKPL_ERROR_AT), {error.c_str(), line, column});
        }
        // Set even when there is no error, which leaves the line under the program blank.
        c.SetText(IDC_USERKPL_ERROR, error);
        c.LimitText(IDC_USERKPL_TEXT, kUserKplTextChars);
        c.SetFocus(IDC_USERKPL_TEXT);
        // An empty selection places the caret. It comes after SetText because the offset is a
        // place in that text.
        c.SetSelection(IDC_USERKPL_TEXT, caret, caret);
    }
    bool OnCommand(DialogControls& c, int32_t id, int32_t* endCode) override {
        if (id == IDCANCEL) {
            gDialogueResult = int32_t(RESULT_CANCEL);
        } else if (id == IDC_USERKPL_DELETE) {
            // Deleting keeps the block's text as it was.
            ResetPersistentPosition();
            gDialogueResult = int32_t(kUserKplDelete);
        } else if (id == IDOK) {
            ResetPersistentPosition();
            if (block_) {
                const std::string text = c.Text(IDC_USERKPL_TEXT);
                // Cuts the text to the same limit given to LimitText, so the copy stays bounded
                // whatever the control returns. The line ends are stored as the control gives
                // them.
                const size_t n = std::min(text.size(), size_t(kUserKplTextChars));
                std::memcpy(block_ + USERKPL_TEXT, text.data(), n);
                block_[USERKPL_TEXT + int32_t(n)] = 0;
            }
            gDialogueResult = int32_t(RESULT_OK);
        } else {
            return false;
        }
        // Delete ends as Cancel does: the block's text is not touched.
        *endCode = id == IDOK ? IDOK : IDCANCEL;
        return true;
    }

private:
    uint8_t* block_ = nullptr;
};

// Factory for the bridge's table. The name argument is ignored, since the template parameter
// already fixes the class.
template <typename Dialog>
std::unique_ptr<BridgeDialog> Make(const char*) {
    return std::make_unique<Dialog>();
}

// Constructed without a parent, run modally, destroyed.
template <typename Dialog>
void Launch(const T_DLGTEMPLATE& tmpl) {
    // Preset so that the caller reads a cancel when there is no runner, or when the dialog ends
    // without OnCommand giving a result.
    gDialogueResult = int32_t(RESULT_CANCEL);
    Dialog dialog;
    if (DialogRunner* runner = CurrentDialogRunner()) runner->RunModal(tmpl, dialog);
}
// These wrappers pair each class with its template in the plain function form the bridge's table
// takes; the name is not used.
void LaunchEditKey(const char*) { Launch<EditKeyDialog>(kEditKeyTemplate); }
void LaunchMarkerSet(const char*) { Launch<MarkerSetDialog>(kMarkerSetTemplate); }
void LaunchUserKpl(const char*) { Launch<UserKplDialog>(kUserKplTemplate); }

// The compiler's error texts by number; 1 .. 18 show their number.
constexpr const char* kErrorTexts[] = {
    "ERROR: Unknown word",
    "ERROR: Control element in wrong place",
    "ERROR: Illegal procedure name",
    "ERROR: Illegal parameters for resume",
    "ERROR: Cannot initialise variable",
    "ERROR: Table entry must be decimal",
    "ERROR: Illegal object number",
    "ERROR: Cannot assign to this expression",
    "ERROR: Expecting ';'",
    "ERROR: Expression syntax wrong",
    "ERROR: Mismatched brackets",
    "ERROR: Incorrect argument type",
    "ERROR: Expecting ','",
    "ERROR: Not a valid variable name",
    "ERROR: Expecting '\"'",
    "ERROR: Expecting '('",
    "ERROR: Expecting ')'",
    "ERROR: Expecting numeric expression",
    "ERROR: Expecting object number",
    "ERROR: Expecting variable address",
    "ERROR: Expecting pointer",
    "ERROR: Return not inside procedure definition",
    "ERROR: Cannot index this expression",
    "ERROR: Expecting ']'",
    "ERROR: Illegal number of return values",
    "ERROR: Illegal value of arguments",
    "ERROR: Expecting ':'",
    "ERROR: Expecting '{'",
    "ERROR: Expecting '}'",
    "ERROR: Unknown error",
};
// Number of the first entry in kErrorTexts: error 19 is index 0, and error 27 is index 8, "ERROR:
// Expecting ';'".
constexpr int32_t kFirstWordedError = 19;
// 19 plus the 30 texts must equal the error count, here 49. Adding or removing a text without
// adjusting the count stops the build instead of shifting the lookup out of bounds.
static_assert(kFirstWordedError + int32_t(std::size(kErrorTexts)) == kUserKplErrorCount);

}  // namespace

// Clears the marker and value bits, then inserts both. The masks matter for negative values: -1
// converts to all ones, and unmasked it would overwrite the marker and the rest of the code.
uint32_t MarkerSettingCode(uint32_t code, int32_t marker, int32_t value) {
    return (code & ~kMarkerSettingBits) | ((uint32_t(marker) & kMarkerMask) << kMarkerShift) |
           (uint32_t(value) & kMarkerValueMask);
}

// Errors 1 to 18 give their number as text and 19 to 48 their wording. Zero, negative numbers and
// anything from 49 up give an empty string, which OnInit takes as no error.
std::string UserKplErrorText(int32_t n) {
    if (n <= 0 || n >= kUserKplErrorCount) return {};
    if (n < kFirstWordedError) return std::to_string(n);
    return kErrorTexts[n - kFirstWordedError];
}

void UserKplLineAndColumn(const std::string& shown, int32_t caret, int32_t* line, int32_t* column) {
    *line = 1, *column = 1;
    for (int32_t i = 0; i < caret && size_t(i) < shown.size(); ++i) {
        if (shown[size_t(i)] == '\n') ++*line, *column = 1;
        else ++*column;
    }
}

// For "a\r\nb\rc" the shown text is "a\nb\nc"; byte 3, the b, maps to place 2 and byte 5, the c,
// to place 4. A negative caret matches no byte and stays at 0.
std::string UserKplShownText(const char* text, int32_t caret, int32_t* shownCaret) {
    std::string shown;
    *shownCaret = 0;
    for (int32_t i = 0; text[i] != 0; ++i) {
        // Recorded before the character is added, so a caret on the CR or on the LF of one pair
        // lands at the same place, just before the line break.
        if (i == caret) *shownCaret = int32_t(shown.size());
        if (text[i] == '\r') {
            // A lone CR becomes a line break; a CR before LF is dropped because the LF follows on
            // its own. Looking one byte ahead is at worst the terminator.
            if (text[i + 1] != '\n') shown += '\n';
            continue;
        }
        shown += text[i];
    }
    // The loop stops at the terminator and never meets a caret standing there or beyond it, so
    // that caret is set to the end here.
    if (caret >= int32_t(std::strlen(text))) *shownCaret = int32_t(shown.size());
    return shown;
}

// Each entry carries the class name that ClassName() also returns, the template, a factory and a
// modal launcher. The templates are passed by address and live as long as the program.
void RegisterKeyMarkerDialogs() {
    RegisterBridgeDialog({"CEditKeyDialog", &kEditKeyTemplate, Make<EditKeyDialog>, LaunchEditKey});
    RegisterBridgeDialog({"CMarkerSetDialog", &kMarkerSetTemplate, Make<MarkerSetDialog>, LaunchMarkerSet});
    RegisterBridgeDialog({"CUserKPLDialog", &kUserKplTemplate, Make<UserKplDialog>, LaunchUserKpl});
}
