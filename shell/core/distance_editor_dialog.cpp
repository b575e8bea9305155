/*
 * Shows the distance rows of the shared dialogue block and turns clicks, drags and edits into
 * values that a polling launcher reads back. Refresh carries the block to the controls, while the
 * input handlers write to the block or set pressed, toLevel and fromLevel. One row at a time can
 * be edited in place; editRow names it, and EndEdit closes that edit before other input is
 * handled. Room or RowCount must approve a block access first, because the global pointer may be
 * null or the block too short.
 */
#include "shell/core/distance_editor_dialog.h"

#include <cstdio>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <memory>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/dialogue/resources.h"
#include "shell/core/dialog_bases.h"

using K = T_CONTROLKIND;

const T_DLGTEMPLATE kDistanceEditorTemplate = {
    IDD_DISTANCE_EDITOR,
    "Distance Editor",
    250,
    150,
    8,
    "Sans Serif",
    {
        {K::ListBox, IDC_DIST_LIST, "", 7, 7, 180, 110},
        {K::Edit, IDC_DIST_EDIT, "", 100, 7, 60, 12, false},
        {K::DefPushButton, IDOK, "Close", 193, 7, 50, 14},
        {K::PushButton, IDC_DIST_INSERT, "&Insert", 193, 27, 50, 14},
        {K::PushButton, IDC_DIST_DELETE, "&Delete", 193, 45, 50, 14},
        {K::PushButton, IDC_DIST_UNDO, "&Undo", 193, 63, 50, 14},
        {K::PushButton, IDC_DIST_SCALE, "&Scale", 7, 125, 40, 14},
        {K::Static, -1, "Scale all distances by", 52, 128, 80, 8},
        {K::Edit, IDC_DIST_PERCENT, "", 134, 126, 30, 12},
        {K::Static, -1, "%", 167, 128, 10, 8},
    },
};

namespace {

// Offsets from gDialogueData (the levels from +4, 10 bytes each).
enum : int32_t {
    DISTDLG_POSITION = -2,
    DISTDLG_SCALE = 0,
    DISTDLG_ROWS = 4,
    DISTROW_NAME = 0,
    DISTROW_DISTANCE = 4,
    kDistanceRowSize = 10,
    kRowLine = 10,  // the position word's units per row
    kRowPixels = 16,
};
// Bit 31 of a distance word marks the selected row; the lower 31 bits are the distance, so it has
// to be masked off before display.
constexpr uint32_t kSelectedMark = 0x80000000u;

uint8_t* Data() { return static_cast<uint8_t*>(gDialogueData); }

// The block reaches from `offset` for `need` bytes.
bool Room(int32_t offset, int32_t need) {
    uint8_t* d = Data();
    if (!d) return false;
    // A negative offset starts in front of the data pointer, so the bytes up to the pointer must
    // belong to the block too: -2 needs at least 2.
    if (offset < 0 && DialDataRoom(d + offset) < -offset) return false;
    return DialDataRoom(d + offset) >= need;
}

int32_t RowCount() {
    if (!Room(DISTBLOCK_COUNT, 2)) return 0;
    const int32_t n = LoadI16(Data(), DISTBLOCK_COUNT);
    // A count that does not fit the block gives 0 rows rather than a shortened list, so callers
    // may use Row(r) for r below this result without another check.
    return n > 0 && Room(DISTDLG_ROWS, n * kDistanceRowSize) ? n : 0;
}

uint8_t* Row(int32_t r) { return Data() + DISTDLG_ROWS + kDistanceRowSize * r; }

std::string RefText(Ref32 r) {
    const char* p = PtrAs<const char>(r);
    if (!r || !ArenaContains(p)) return {};
    return std::string(p, strnlen(p, ArenaBytesFrom(p)));
}

}  // namespace

void DistanceEditorDialog::OnInit(DialogControls& c) {
    pressed = -1;
    editRow = -1;
    fromLevel = toLevel = -1;
    shownRows_.clear();
    // The caches are reset so that the first Refresh fills the new window's controls instead of
    // taking them as up to date.
    shownScale_ = INT32_MIN;
    Refresh(c);
}

void DistanceEditorDialog::Refresh(DialogControls& c) {
    // The percentage is shown when the editor changed it, so that what the
    // user is typing there stays.
    if (Room(DISTDLG_SCALE, 4) && LoadI32(Data(), DISTDLG_SCALE) != shownScale_) {
        shownScale_ = LoadI32(Data(), DISTDLG_SCALE);
        c.SetText(IDC_DIST_PERCENT, std::to_string(shownScale_));
    }
    c.LimitText(IDC_DIST_PERCENT, kScaleChars);
    const int32_t n = RowCount();
    std::string rows;
    int32_t current = 0;
    for (int32_t r = 0; r < n; ++r) {
        const uint32_t word = LoadU32(Row(r), DISTROW_DISTANCE);
        if (word & kSelectedMark) current = r;
        char distance[16];
        std::snprintf(distance, sizeof distance, "%ld", long(word & ~kSelectedMark));
        if (r) rows += '\n';
        rows += RefText(LoadU32(Row(r), DISTROW_NAME)) + '\t' + distance;
    }
    if (rows != shownRows_) {
        c.SetText(IDC_DIST_LIST, rows);
        shownRows_ = rows;
    }
    // The editor keeps the position word on the row it selects itself; a
    // click of the user's not yet taken over stays in it.
    if (n > 0) c.SetListRow(IDC_DIST_LIST, current);
}

void DistanceEditorDialog::EndEdit(DialogControls& c, bool keep) {
    if (editRow < 0) return;
    const int32_t row = editRow;
    // Cleared before the controls are touched, so a command raised by hiding the edit or moving
    // the focus would find no edit open.
    editRow = -1;
    const std::string text = c.Text(IDC_DIST_EDIT).substr(0, kInPlaceChars);
    long value = 0;
    // The row is checked again because the chain may have become shorter during the edit. Text
    // without a leading number, such as "abc", leaves the distance alone, while "12abc" stores 12.
    if (keep && std::sscanf(text.c_str(), " %ld", &value) == 1 && row < RowCount())
        StoreU32(Row(row), DISTROW_DISTANCE, uint32_t(value));
    c.Show(IDC_DIST_EDIT, false);
    c.SetFocus(IDC_DIST_LIST);
}

bool DistanceEditorDialog::OnCommand(DialogControls& c, int32_t id, int32_t*) {
    if (id == IDC_DIST_LIST) {
        EndEdit(c, true);
        const int32_t row = c.ListRow(IDC_DIST_LIST);
        if (row >= 0 && Room(DISTDLG_POSITION, 2)) StoreI16(Data(), DISTDLG_POSITION, int16_t(row * kRowLine));
        return false;
    }
    // During an edit, Enter and Escape belong to the edit: they are not noted in pressed, and the
    // window stays open.
    if (editRow >= 0 && (id == IDOK || id == IDCANCEL)) {
        EndEdit(c, id == IDOK);
        return false;
    }
    // Any other button first stores the open edit, so the launcher acts on the distance just
    // typed.
    EndEdit(c, true);
    if (id == IDC_DIST_SCALE && Room(DISTDLG_SCALE, 4))
        StoreI32(Data(), DISTDLG_SCALE, int32_t(std::strtol(c.Text(IDC_DIST_PERCENT).c_str(), nullptr, 10)));
    pressed = id;
    if (id == IDOK) {
        ResetPersistentPosition();
        return true;
    }
    return false;
}

bool DistanceEditorDialog::OnListDoubleClick(DialogControls& c, int32_t id, int32_t row, int32_t, int32_t*) {
    if (id != IDC_DIST_LIST || row < 0 || row >= RowCount()) return false;
    EndEdit(c, true);
    const T_PIXELRECT list = c.ControlRect(IDC_DIST_LIST);
    const T_PIXELRECT edit = c.ControlRect(IDC_DIST_EDIT);
    const int32_t top = c.ListTop(IDC_DIST_LIST);
    // The edit covers the right half of the row, counted from the first visible one: row 7 with
    // row 5 on top lies 2 x 16 = 32 pixels below the list's top.
    c.SetControlRect(IDC_DIST_EDIT, {list.x + list.width / 2, list.y + (row - top) * kRowPixels, edit.width, edit.height});
    c.SetText(IDC_DIST_EDIT, std::to_string(LoadU32(Row(row), DISTROW_DISTANCE) & ~kSelectedMark));
    c.Show(IDC_DIST_EDIT, true);
    c.SetFocus(IDC_DIST_EDIT);
    editRow = row;
    return false;
}

// The launcher reads the drag's source (toLevel) and target (fromLevel) rows.
void DistanceEditorDialog::OnListDrag(DialogControls& c, int32_t id, int32_t phase, int32_t row) {
    if (id != IDC_DIST_LIST) return;
    if (phase == LISTDRAG_BEGIN) {
        EndEdit(c, true);
        c.SetFocus(IDC_DIST_LIST);
        // Both start on the same row, so a drag that does not move names no other target.
        toLevel = fromLevel = row;
    } else if (phase == LISTDRAG_OVER) {
        fromLevel = row;
    } else {
        // The target stays in fromLevel after the release; a source of -1 is what marks the end.
        toLevel = -1;
    }
}

namespace {
std::unique_ptr<BridgeDialog> MakeDistanceEditor(const char*) { return std::make_unique<DistanceEditorDialog>(); }
}  // namespace

void RegisterDistanceEditorDialog() {
    RegisterBridgeDialog({"CEditWDistEditDlg", &kDistanceEditorTemplate, MakeDistanceEditor, nullptr});
}
