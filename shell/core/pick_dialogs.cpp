/*
 * Shows the entries of the engine's data block as sorted list rows and writes the user's choice
 * back into the entries' flag bytes. OnInit runs Fill first, which takes the block's address and
 * builds the row tables that Rows, EntryOf, Text and Flags rely on. Commands then change mark bits
 * in the block itself and leave the answer in two places, gDialogueResult and the dialog's end
 * code. The block is not copied, so it has to outlive the dialog.
 */
#include "shell/core/pick_dialogs.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>

#include "editors/world/world_selection.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/dialogue/pick_lists.h"
#include "engine/dialogue/resources.h"
#include "engine/shell_services.h"
#include "shell/core/dialog_behaviour.h"
#include "shell/core/shell_state.h"

// Filter and Select lie at the same spot, so OnInit may leave at most one of them visible.
const T_DLGTEMPLATE kPickObjectTemplate = {
    IDD_PICK_OBJECT,
    "Select Object",
    200,
    180,
    8,
    "Sans Serif",
    {
        {T_CONTROLKIND::ListBox, IDC_PICKOBJ_LIST, "", 7, 7, 130, 166},
        {T_CONTROLKIND::DefPushButton, IDOK, "&OK", 143, 7, 50, 14},
        {T_CONTROLKIND::PushButton, IDCANCEL, "&Cancel", 143, 24, 50, 14},
        {T_CONTROLKIND::PushButton, IDC_PICKOBJ_FILTER, "&Filter", 143, 48, 50, 14},
        {T_CONTROLKIND::PushButton, IDC_PICKOBJ_SELECT, "&Select", 143, 48, 50, 14},
    },
};

const T_DLGTEMPLATE kPickObjectsTemplate = {
    IDD_PICK_OBJECTS,
    "Select Objects",
    200,
    180,
    8,
    "Sans Serif",
    {
        {T_CONTROLKIND::MultiListBox, IDC_PICKMULTI_LIST, "", 7, 7, 130, 166},
        {T_CONTROLKIND::DefPushButton, IDOK, "OK", 143, 7, 50, 14},
        {T_CONTROLKIND::PushButton, IDCANCEL, "Cancel", 143, 24, 50, 14},
        {T_CONTROLKIND::PushButton, IDC_PICKMULTI_ALL, "&All", 143, 48, 50, 14},
        {T_CONTROLKIND::PushButton, IDC_PICKMULTI_NONE, "&None", 143, 65, 50, 14},
        {T_CONTROLKIND::PushButton, IDC_PICKMULTI_FILTER, "&Filter", 143, 89, 50, 14},
    },
};

namespace {

// A text as one row: control characters show as blanks.
std::string RowText(const char* text) {
    // A null text gives an empty row.
    std::string row = text ? text : "";
    // The cast matters where char is signed: bytes from 0x80 up would count as negative and be
    // blanked too.
    for (char& ch : row)
        if (static_cast<unsigned char>(ch) < ' ') ch = ' ';
    return row;
}

bool EndWith(int32_t result, int32_t code, int32_t* endCode) {
    gDialogueResult = result;
    *endCode = code;
    return true;
}

std::unique_ptr<BridgeDialog> MakePickObject(const char*) { return std::make_unique<PickObjectDialog>(); }
std::unique_ptr<BridgeDialog> MakePickObjects(const char*) { return std::make_unique<PickObjectsDialog>(); }

}  // namespace

// ---- both lists ------------------------------------------------------------------------------------

bool PickListDialog::Fill(DialogControls& c, int32_t id) {
    block_ = static_cast<uint8_t*>(gDialogueData);
    // The old rows go before the block is tested, so a failed fill leaves Rows() at 0 and the row
    // loops do nothing.
    rows_.clear();
    texts_.clear();
    if (!block_) return false;
    // Entries as far as the block reaches (a block without a reach has its header only).
    const int32_t room = DialDataRoom(block_);
    std::vector<int32_t> entries;
    std::vector<std::string> names;
    // An entry is read only if its last byte lies within the block. With 9-byte entries and a room
    // of 30, entries 1 and 2 end at 18 and 27 and are read, while entry 3 would end at 36. The
    // product is 64-bit so that it cannot overflow.
    for (int32_t n = 1; int64_t(PICKBLOCK_ENTRY_SIZE) * (n + 1) <= room; ++n) {
        const char* text = PtrAs<const char>(LoadU32(block_ + PICKBLOCK_ENTRY_SIZE * n, PICKENTRY_NAME));
        if (!text) break;
        entries.push_back(n);
        names.emplace_back(text);
    }
    // Positions are sorted instead of names, which keeps each name paired with its entry number.
    // Names "b", "a" give the order 1, 0, so rows_ becomes 2, 1.
    std::vector<size_t> order(entries.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return CompareListNames(names[a].c_str(), names[b].c_str()) < 0; });
    std::string text;
    for (size_t k : order) {
        rows_.push_back(entries[k]);
        texts_.push_back(names[k]);
        // Counting rows, not testing for empty text, keeps a blank first name as a row of its own.
        if (rows_.size() > 1) text += '\n';
        // A line break inside a name would split it in two and shift the later rows away from
        // rows_, hence RowText. texts_ keeps the name unchanged.
        text += RowText(names[k].c_str());
    }
    c.SetText(id, text);
    return true;
}

const char* PickListDialog::Caption() const {
    // The caption lies in front of the block, so it is read only when the recorded reach belongs
    // to this very block and goes back far enough.
    if (!block_ || gDialogueDataReachOf != block_ || gDialogueDataBefore < -PICKBLOCK_TITLE) return nullptr;
    return PtrAs<const char>(LoadU32(block_, PICKBLOCK_TITLE));
}

uint8_t PickListDialog::HeaderFlags() const { return block_ ? block_[PICKBLOCK_FLAGS] : 0; }

// Valid only after a successful Fill and for rows from 0 to Rows() - 1. If row 0 shows entry 3,
// this is byte 9 * 3 + 8 = 35 of the block, and writing to it changes the engine's data.
uint8_t& PickListDialog::Flags(int32_t row) {
    return block_[PICKBLOCK_ENTRY_SIZE * rows_[size_t(row)] + PICKENTRY_FLAGS];
}

bool PickListDialog::EndStep(DialogControls& c, int32_t code, int32_t* endCode) {
    const T_RECT32 r = c.WindowRect();
    RememberPosition(r.left, r.top);
    return EndWith(code, code, endCode);
}

// ---- one choice -------------------------------------------------------------------------------------

void PickObjectDialog::OnInit(DialogControls& c) {
    // One kept coordinate is enough to move the window. Its size is carried over: a window from
    // (10, 20) to (210, 200) kept at (50, 60) ends at (250, 240).
    if (gPersistentDialogX != kPositionUnset || gPersistentDialogY != kPositionUnset) {
        T_RECT32 r = c.WindowRect();
        const int32_t w = r.right - r.left, h = r.bottom - r.top;
        r = {gPersistentDialogX, gPersistentDialogY, gPersistentDialogX + w, gPersistentDialogY + h};
        c.SetWindowRect(r);
    }
    // Must come before HeaderFlags and Caption, which read the block that Fill sets.
    const bool filled = Fill(c, IDC_PICKOBJ_LIST);
    c.Show(IDC_PICKOBJ_FILTER, false);
    c.Show(IDC_PICKOBJ_SELECT, false);
    if (HeaderFlags() & PICKHEAD_EXTRA_BUTTON) c.Show(gSelectListMode ? IDC_PICKOBJ_FILTER : IDC_PICKOBJ_SELECT, true);
    if (const char* caption = Caption()) {
        c.SetTitle(caption);
        if (std::strcmp(caption, kAdoptChildCaption) == 0) {
            c.Show(IDC_PICKOBJ_SELECT, true);
            c.Show(IDC_PICKOBJ_FILTER, false);
        }
    }
    if (!filled || Rows() == 0) return;
    // The first preselected entry in block order; the first row showing its text.
    int32_t preselected = -1;
    // Rows are in name order, so the entry numbers have to be compared: with rows showing entries
    // 5 and 2, both preselected, row 1 wins.
    for (int32_t row = 0; row < Rows(); ++row)
        if ((Flags(row) & PICKENTRY_PRESELECTED) && (preselected < 0 || EntryOf(row) < EntryOf(preselected)))
            preselected = row;
    int32_t select = 0;
    // With equal names the topmost of them is selected, even if the preselected entry stands
    // further down.
    if (preselected >= 0)
        for (int32_t row = 0; row < Rows(); ++row)
            if (Text(row) == Text(preselected)) {
                select = row;
                break;
            }
    c.SetListRow(IDC_PICKOBJ_LIST, select);
    c.SetFocus(IDC_PICKOBJ_LIST);
}

void PickObjectDialog::Choose(DialogControls& c) {
    const int32_t chosen = c.ListRow(IDC_PICKOBJ_LIST);
    // Every row is rewritten, so marks from an earlier round do not survive. If the list reports
    // no valid row, no entry is marked.
    for (int32_t row = 0; row < Rows(); ++row) {
        if (row == chosen) Flags(row) |= PICKENTRY_USER_MARK;
        else Flags(row) &= uint8_t(~PICKENTRY_USER_MARK);
    }
    // A final choice drops the kept position, while EndStep is the path that keeps it.
    ResetPersistentPosition();
}

bool PickObjectDialog::OnCommand(DialogControls& c, int32_t id, int32_t* endCode) {
    switch (id) {
        case IDOK:
            Choose(c);
            return EndWith(DLGRESULT_OK, IDOK, endCode);
        case IDC_PICKOBJ_FILTER: return EndStep(c, kPickFilterCode, endCode);
        case IDC_PICKOBJ_SELECT:
            for (int32_t row = 0; row < Rows(); ++row) Flags(row) &= uint8_t(~PICKENTRY_USER_MARK);
            c.SetListRow(IDC_PICKOBJ_LIST, -1);
            return EndStep(c, int32_t(kPickInView), endCode);
        case IDCANCEL: return EndWith(DLGRESULT_CANCEL, IDCANCEL, endCode);
        default: return false;
    }
}

bool PickObjectDialog::OnListDoubleClick(DialogControls& c, int32_t id, int32_t row, int32_t, int32_t* endCode) {
    if (id != IDC_PICKOBJ_LIST || row < 0 || row >= Rows()) return false;
    // Choose reads the list's current row, so the clicked row is made current first.
    c.SetListRow(IDC_PICKOBJ_LIST, row);
    Choose(c);
    return EndWith(DLGRESULT_OK, DLGRESULT_OK, endCode);
}

// ---- several choices --------------------------------------------------------------------------------

void PickObjectsDialog::OnInit(DialogControls& c) {
    const bool filled = Fill(c, IDC_PICKMULTI_LIST);
    c.Show(IDC_PICKMULTI_FILTER, (HeaderFlags() & PICKHEAD_EXTRA_BUTTON) != 0);
    if (const char* caption = Caption()) c.SetTitle(caption);
    if (!filled) return;
    for (int32_t row = 0; row < Rows(); ++row)
        if (Flags(row) & PICKENTRY_PRESELECTED) c.SetListChosen(IDC_PICKMULTI_LIST, row, true);
}

bool PickObjectsDialog::OnCommand(DialogControls& c, int32_t id, int32_t* endCode) {
    switch (id) {
        // Only the list changes here. The block's marks are written at OK, and returning false
        // keeps the dialog open.
        case IDC_PICKMULTI_ALL:
        case IDC_PICKMULTI_NONE:
            for (int32_t row = 0; row < Rows(); ++row) c.SetListChosen(IDC_PICKMULTI_LIST, row, id == IDC_PICKMULTI_ALL);
            return false;
        case IDC_PICKMULTI_FILTER: return EndStep(c, kPickFilterCode, endCode);
        case IDOK:
            // The bits of the rows not chosen stay as the engine left them.
            for (int32_t row = 0; row < Rows(); ++row)
                if (c.ListChosen(IDC_PICKMULTI_LIST, row)) Flags(row) |= PICKENTRY_USER_MARK;
            return EndWith(DLGRESULT_OK, IDOK, endCode);
        case IDCANCEL: return EndWith(DLGRESULT_CANCEL, IDCANCEL, endCode);
        default: return false;
    }
}

void RegisterPickDialogs() {
    RegisterBridgeDialog({"CEditWPickObjDlg", &kPickObjectTemplate, MakePickObject, nullptr});
    RegisterBridgeDialog({"CEditWPickMultiDlg", &kPickObjectsTemplate, MakePickObjects, nullptr});
}
