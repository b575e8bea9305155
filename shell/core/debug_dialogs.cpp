/*
 * Lays out and runs three script-debugger dialogs: the view shown at a stop, the debugger's option
 * flags, and the values of one variable. Each OnInit copies texts and flags from the raw block at
 * gDialogueData into the controls, and each OnCommand returns true when the run ends, with the
 * code in *endCode. The block is reached through Room, which checks bounds, and then At, which
 * does not, so the Room test has to come first. The stop view also writes scroll and picked rows
 * back into the block and its command into gDialogueResult; the options view writes its flag byte
 * on OK.
 */
#include "shell/core/debug_dialogs.h"

#include <cstring>
#include <string>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/resources.h"
#include "shell/core/dialog_behaviour.h"
#include "shell/core/polled_launchers.h"
#include "shell/core/shell_state.h"

// Static and list texts are left empty here because OnInit fills them by control id; id -1 marks
// captions that no code addresses. There is no Cancel button, so IDCANCEL comes from the close
// box.
const T_DLGTEMPLATE kDebugKplTemplate = {
    IDD_DEBUG_KPL,
    "Debug KPL",
    330,
    236,
    8,
    "Sans Serif",
    {
        {T_CONTROLKIND::Static, -1, "Object:", 7, 7, 30, 8},
        {T_CONTROLKIND::Static, IDC_DBG_OBJECT, "", 40, 7, 110, 8},
        {T_CONTROLKIND::Static, -1, "Instruction:", 155, 7, 45, 8},
        {T_CONTROLKIND::Static, IDC_DBG_INSTRUCTION, "", 202, 7, 60, 8},
        {T_CONTROLKIND::ListBox, IDC_DBG_LISTING, "", 7, 20, 255, 126},
        {T_CONTROLKIND::Static, IDC_DBG_VARIABLES_LABEL, "Variables", 7, 150, 60, 8},
        {T_CONTROLKIND::ListBox, IDC_DBG_VARIABLES, "", 7, 160, 170, 70},
        {T_CONTROLKIND::Static, IDC_DBG_STACK_LABEL, "Stack", 184, 150, 60, 8},
        {T_CONTROLKIND::ListBox, IDC_DBG_STACK, "", 184, 160, 78, 70},
        {T_CONTROLKIND::PushButton, IDC_DBG_PREVIOUS, "&<<", 268, 20, 27, 14},
        {T_CONTROLKIND::PushButton, IDC_DBG_NEXT, "&>>", 297, 20, 27, 14},
        {T_CONTROLKIND::PushButton, IDC_DBG_STEP, "&Step", 268, 40, 56, 14},
        {T_CONTROLKIND::DefPushButton, IDC_DBG_LINE, "&Line", 268, 58, 56, 14},
        {T_CONTROLKIND::PushButton, IDC_DBG_GO_TO, "&Go To", 268, 76, 56, 14},
        {T_CONTROLKIND::PushButton, IDC_DBG_CONTINUE, "Co&ntinue", 268, 94, 56, 14},
        {T_CONTROLKIND::PushButton, IDC_DBG_RUN, "&Run", 268, 112, 56, 14},
        {T_CONTROLKIND::PushButton, IDC_DBG_OFF, "O&ff", 268, 130, 56, 14},
        {T_CONTROLKIND::PushButton, IDC_DBG_OPTIONS, "&Options", 268, 160, 56, 14},
    },
};

// The ids of the radio buttons are paired with flag values in kObjectButtons and kOptionGroups
// below, so a button added or swapped here needs the same change there.
const T_DLGTEMPLATE kDebugOptionsTemplate = {
    IDD_DEBUG_OPTIONS,
    "Debug Options",
    190,
    150,
    8,
    "Sans Serif",
    {
        {T_CONTROLKIND::GroupBox, -1, "Objects to debug", 7, 7, 120, 30},
        {T_CONTROLKIND::RadioButton, IDC_DBGOPT_ALL, "&All", 13, 19, 34, 10},
        {T_CONTROLKIND::RadioButton, IDC_DBGOPT_SOME, "&Some", 49, 19, 36, 10},
        {T_CONTROLKIND::RadioButton, IDC_DBGOPT_NONE, "&None", 87, 19, 36, 10},
        {T_CONTROLKIND::GroupBox, -1, "Numbers", 7, 41, 120, 30},
        {T_CONTROLKIND::RadioButton, IDC_DBGOPT_DECIMAL, "&Decimal", 13, 53, 50, 10},
        {T_CONTROLKIND::RadioButton, IDC_DBGOPT_HEX, "&Hexadecimal", 65, 53, 60, 10},
        {T_CONTROLKIND::GroupBox, -1, "Characters", 7, 75, 120, 30},
        {T_CONTROLKIND::RadioButton, IDC_DBGOPT_NUMBERS, "Nu&mbers", 13, 87, 50, 10},
        {T_CONTROLKIND::RadioButton, IDC_DBGOPT_ASCII, "ASC&II", 65, 87, 50, 10},
        {T_CONTROLKIND::GroupBox, -1, "String pointers", 7, 109, 120, 30},
        {T_CONTROLKIND::RadioButton, IDC_DBGOPT_POINTERS, "&Pointers", 13, 121, 50, 10},
        {T_CONTROLKIND::RadioButton, IDC_DBGOPT_STRINGS, "Strin&gs", 65, 121, 50, 10},
        {T_CONTROLKIND::DefPushButton, IDOK, "OK", 134, 7, 50, 14},
        {T_CONTROLKIND::PushButton, IDCANCEL, "Cancel", 134, 24, 50, 14},
    },
};

const T_DLGTEMPLATE kVariableDisplayTemplate = {
    IDD_VARIABLE_DISPLAY,
    "Variable Display",
    220,
    150,
    8,
    "Sans Serif",
    {
        {T_CONTROLKIND::Static, IDC_VARDISP_NAME, "", 7, 7, 206, 8},
        {T_CONTROLKIND::ListBox, IDC_VARDISP_VALUES, "", 7, 18, 206, 106},
        {T_CONTROLKIND::DefPushButton, IDOK, "Close", 85, 129, 50, 14},
    },
};

namespace {

// Slot counts of the two Ref32 tables in the debug block. They fill the space up to the next
// field: 10 + 64 * 4 = 266 is the variables' scroll row, and 268 + 256 * 4 = 1292 is the listing.
constexpr int32_t kStackTexts = 64;
constexpr int32_t kVariableTexts = 256;

// The bytes of the data block from `offset` on that the dialog may read: 0
// when the block does not reach that far.
int32_t Room(int32_t offset, int32_t need) {
    // Returns the whole room from `offset` on, not just `need`, so callers can use it as a read
    // limit.
    auto* data = static_cast<uint8_t*>(gDialogueData);
    if (!data) return 0;
    // A field before the data pointer needs its own test: the memory from there must reach at
    // least to the pointer. The subtraction below then adds those bytes, so offset -2 with 100
    // bytes after the pointer gives 102.
    if (offset < 0 && DialDataRoom(data + offset) < -offset) return 0;
    int32_t room = DialDataRoom(data) - offset;
    return room >= need ? room : 0;
}
// Plain pointer arithmetic with no check for null or bounds; call it after Room has accepted the
// same range.
uint8_t* At(int32_t offset) { return static_cast<uint8_t*>(gDialogueData) + offset; }

// The text a Ref32 field names, read no further than its engine block.
std::string RefText(Ref32 r) {
    const char* p = PtrAs<const char>(r);
    // A null reference or one pointing outside the arena gives an empty text, which Rows in turn
    // takes as the end of its list.
    if (!r || !ArenaContains(p)) return {};
    return std::string(p, strnlen(p, ArenaBytesFrom(p)));
}

// Texts of a list of Ref32 fields, one per row, up to the first null or empty one.
std::string Rows(int32_t offset, int32_t slots) {
    std::string rows;
    // The full table must fit, even if few slots are in use; otherwise the list stays empty.
    if (!Room(offset, 4 * slots)) return rows;
    for (int32_t k = 0; k < slots; ++k) {
        std::string t = RefText(LoadU32(At(offset), 4 * k));
        if (t.empty()) break;
        if (k) rows += '\n';
        rows += t;
    }
    return rows;
}

std::string ObjectName(uint16_t object) {
    const uint8_t* rec = FindObjectRecord(object, 0);
    if (!rec) return "-1";
    // The name ends at whichever comes first: the field's size, the record's own length or a zero
    // byte. A name that fills its field has no zero.
    int32_t len = LoadU16(rec, ATTRHEAD_LENGTH);
    std::string name;
    for (int32_t k = 0; k < STD_NAME_SIZE && STD_NAME + k < len && rec[STD_NAME + k]; ++k) name.push_back(char(rec[STD_NAME + k]));
    return name;
}

// The listing's lines (cut at CR, LFs after it skipped) and the first row
// holding byte 15 (0 when none does).
std::string ListingRows(int32_t* current) {
    *current = 0;
    // The room also caps the search for the closing NUL, so a listing without one ends with its
    // block.
    int32_t room = Room(DBGDLG_LISTING, 1);
    if (!room) return {};
    const char* text = reinterpret_cast<const char*>(At(DBGDLG_LISTING));
    size_t n = strnlen(text, size_t(room));
    std::string rows;
    bool found = false;
    // Counts lines rather than testing whether `rows` is empty, so a blank first line still gets
    // its separator. For "a", CR, LF, byte 15, "b", CR the result is two rows with *current = 1;
    // the final CR adds no empty row.
    int32_t row = 0;
    for (size_t i = 0; i < n;) {
        size_t end = i;
        while (end < n && text[end] != '\r') ++end;
        std::string line(text + i, end - i);
        if (!found && line.find('\x0F') != std::string::npos) found = true, *current = row;
        if (row) rows += '\n';
        rows += line;
        ++row;
        i = end < n ? end + 1 : n;
        while (i < n && text[i] == '\n') ++i;
    }
    return rows;
}

// The first visible rows go back into the block for the next stop.
void KeepScrollRows(DialogControls& c) {
    // One test covers both stores, since the stack's scroll field lies below the variables' one.
    // Rows are kept times 4, so top row 3 is stored as 12.
    if (!Room(DBGDLG_VAR_TOP, 2)) return;
    StoreI16(At(DBGDLG_STACK_TOP), 0, int16_t(c.ListTop(IDC_DBG_STACK) * 4));
    StoreI16(At(DBGDLG_VAR_TOP), 0, int16_t(c.ListTop(IDC_DBG_VARIABLES) * 4));
}

// Gives 0 for an id that is no button of the stop view; OnCommand takes that as "keep running".
// The two lists are absent because their results depend on the chosen row.
int32_t ButtonResult(int32_t id) {
    switch (id) {
        case IDC_DBG_STEP: return KPLDBG_STEP;
        case IDC_DBG_LINE: return KPLDBG_LINE;
        case IDC_DBG_PREVIOUS: return KPLDBG_PREVIOUS;
        case IDC_DBG_NEXT: return KPLDBG_NEXT;
        case IDC_DBG_OPTIONS: return KPLDBG_OPTIONS;
        case IDC_DBG_CONTINUE: return KPLDBG_CONTINUE;
        case IDC_DBG_GO_TO: return KPLDBG_GO_TO;
        case IDC_DBG_RUN: return KPLDBG_RUN;
        case IDC_DBG_OFF: return KPLDBG_OFF;
        case IDCANCEL: return DLGRESULT_CANCEL;
        default: return 0;
    }
}

// The radio groups of the options byte: objects (index = 2 - value), then
// numbers, characters and string pointers (index 0 clear, 1 set).
struct OptionGroup {
    // `first` is the button for a clear bit, `second` the one for a set bit.
    int32_t first, second;
    uint8_t bit;
};
const OptionGroup kOptionGroups[] = {
    {IDC_DBGOPT_DECIMAL, IDC_DBGOPT_HEX, 0x20},
    {IDC_DBGOPT_NUMBERS, IDC_DBGOPT_ASCII, 0x10},
    {IDC_DBGOPT_POINTERS, IDC_DBGOPT_STRINGS, 0x08},
};
// Kept apart from kOptionGroups because this choice is a two-bit number, not a single flag: button
// i stands for the value 2 - i.
const int32_t kObjectButtons[] = {IDC_DBGOPT_ALL, IDC_DBGOPT_SOME, IDC_DBGOPT_NONE};

}  // namespace

// ---- Debug KPL -------------------------------------------------------------------------------------
void DebugKplDialog::OnInit(DialogControls& c) {
    // The listing is the last field, so room for it covers all fields from offset 0 on; the picked
    // row lies before the data pointer and needs its own test. If either fails, the controls stay
    // empty.
    if (!Room(DBGDLG_LISTING, 1) || !Room(DBGDLG_PICKED_ROW, 2)) return;
    c.SetText(IDC_DBG_OBJECT, ObjectName(LoadU16(At(DBGDLG_OBJECT), 0)));
    c.SetText(IDC_DBG_INSTRUCTION, RefText(LoadU32(At(DBGDLG_INSTRUCTION), 0)));
    c.SetText(IDC_DBG_VARIABLES, Rows(DBGDLG_VARIABLES, kVariableTexts));
    c.SetText(IDC_DBG_STACK, Rows(DBGDLG_STACK, kStackTexts));
    int32_t current;
    c.SetText(IDC_DBG_LISTING, ShownListing(ListingRows(&current)));
    // Scroll positions are set after the texts, when the lists have rows to scroll to.
    c.SetListTop(IDC_DBG_VARIABLES, LoadI16(At(DBGDLG_VAR_TOP), 0) / 4);
    c.SetListTop(IDC_DBG_STACK, LoadI16(At(DBGDLG_STACK_TOP), 0) / 4);
    // Selecting the current row scrolls it into view; the selection goes again.
    c.SetListRow(IDC_DBG_LISTING, current);
    // With no row selected, a later selection in the listing means a pick by the user.
    c.SetListRow(IDC_DBG_LISTING, -1);
}

bool DebugKplDialog::OnCommand(DialogControls& c, int32_t id, int32_t* endCode) {
    int32_t result = ButtonResult(id);
    if (id == IDC_DBG_VARIABLES) {
        // The result carries the row's place in the visible part, not its index: row 7 with top
        // row 5 gives k = 2. KeepScrollRows stores the top row that completes it.
        int32_t k = c.ListRow(id) - c.ListTop(id);
        c.SetListRow(id, -1);
        // Rejects a missing selection and a row outside the visible range, which would otherwise
        // give a result code beyond those meant for variable rows.
        if (k < 0 || k >= kKplDebugVisibleRows) return false;
        result = KPLDBG_VARIABLE_ROW + k;
    } else if (id == IDC_DBG_LISTING) {
        int32_t row = c.ListRow(id);
        c.SetListRow(id, -1);
        if (row < 0 || !Room(DBGDLG_PICKED_ROW, 2)) return false;
        // Unlike a variable, a listing line is passed as its absolute row, counted as in
        // ListingRows; the result code only says that a line was picked.
        StoreI16(At(DBGDLG_PICKED_ROW), 0, int16_t(row));
        result = KPLDBG_LINE_CHOSEN;
    }
    if (!result) return false;
    // Done for each command that ends the run, the close box included, so the next stop opens at
    // the same scroll positions.
    KeepScrollRows(c);
    gDialogueResult = result;
    *endCode = result;
    return true;
}

// ---- Debug Options ---------------------------------------------------------------------------------
void DebugOptionsDialog::OnInit(DialogControls& c) {
    if (!Room(0, 4)) return;
    uint8_t flags = *At(0);
    int32_t objects = flags & 3;
    // A stored value of 3 matches no button, so the group then shows no choice.
    for (int32_t i = 0; i < 3; ++i) c.SetCheck(kObjectButtons[i], objects == 2 - i);
    for (const OptionGroup& g : kOptionGroups) {
        c.SetCheck(g.first, !(flags & g.bit));
        c.SetCheck(g.second, flags & g.bit);
    }
}

bool DebugOptionsDialog::OnCommand(DialogControls& c, int32_t id, int32_t* endCode) {
    if (id == IDCANCEL) {
        *endCode = IDCANCEL;
        return true;
    }
    if (id != IDOK) return false;
    if (Room(0, 4)) {
        // Starts from the stored byte so that bits without a button survive. With 0x46 stored,
        // picking Some gives 0x45, and Hexadecimal then makes it 0x65; bits 2 and 6 are unchanged.
        uint8_t flags = *At(0);
        for (int32_t i = 0; i < 3; ++i)
            if (c.Checked(kObjectButtons[i])) flags = uint8_t((flags & ~3) | (2 - i));
        // Both buttons are tested separately, so a group with neither checked leaves its bit
        // alone.
        for (const OptionGroup& g : kOptionGroups) {
            if (c.Checked(g.first)) flags = uint8_t(flags & ~g.bit);
            if (c.Checked(g.second)) flags = uint8_t(flags | g.bit);
        }
        *At(0) = flags;
    }
    *endCode = IDOK;
    return true;
}

// ---- Variable Display ------------------------------------------------------------------------------
// The value texts are Ref32 entries of the inspection block.
constexpr int32_t kInspectTextRefSize = 4;

void VariableDisplayDialog::OnInit(DialogControls& c) {
    // Asks for the fixed head, but keeps the full room to limit the number of texts below.
    int32_t room = Room(0, KPLINSPECT_TEXTS);
    if (!room) return;
    c.SetText(IDC_VARDISP_NAME, RefText(LoadU32(At(KPLINSPECT_DECLARATION), 0)));
    int32_t n = LoadI16(At(0), KPLINSPECT_COUNT);
    if (n < 0) n = 0;
    // The count comes from the block and is cut to the entries that fit: with 20 bytes of room and
    // texts starting at 6, at most (20 - 6) / 4 = 3 are read.
    if (n > (room - KPLINSPECT_TEXTS) / kInspectTextRefSize) n = (room - KPLINSPECT_TEXTS) / kInspectTextRefSize;
    std::string rows;
    // The count decides the end here, so an empty text keeps its row instead of ending the list as
    // in Rows.
    for (int32_t k = 0; k < n; ++k) {
        if (k) rows += '\n';
        rows += RefText(LoadU32(At(KPLINSPECT_TEXTS), kInspectTextRefSize * k));
    }
    c.SetText(IDC_VARDISP_VALUES, rows);
}

// Both ids just close the dialog; nothing is written back to the block.
bool VariableDisplayDialog::OnCommand(DialogControls&, int32_t id, int32_t* endCode) {
    if (id != IDOK && id != IDCANCEL) return false;
    *endCode = id;
    return true;
}

namespace {
std::unique_ptr<BridgeDialog> MakeDebugKpl(const char*) { return std::make_unique<DebugKplDialog>(); }
std::unique_ptr<BridgeDialog> MakeDebugOptions(const char*) { return std::make_unique<DebugOptionsDialog>(); }
std::unique_ptr<BridgeDialog> MakeVariableDisplay(const char*) { return std::make_unique<VariableDisplayDialog>(); }
}  // namespace

// Each class name must equal what the dialog's ClassName() returns, and each template goes with
// the dialog whose control ids it holds.
void RegisterDebugDialogs() {
    RegisterBridgeDialog({"CEditWDbgKPLDlg", &kDebugKplTemplate, MakeDebugKpl, nullptr});
    RegisterBridgeDialog({"CEditWKPLDbgDlg", &kDebugOptionsTemplate, MakeDebugOptions, nullptr});
    RegisterBridgeDialog({"CEditWVarDispDlg", &kVariableDisplayTemplate, MakeVariableDisplay, nullptr});
}
