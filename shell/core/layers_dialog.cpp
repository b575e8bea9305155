/*
 * Shows the layer rows of the block at gDialogueData and edits them in place. The rows are read
 * from the block whenever they are needed, so the list text is only a picture of it: changes go to
 * the block first and ShowRows then rebuilds the list. On, Off, Redraw and Rename act at once and
 * leave the dialog open. Add, Delete and Make Current do no work here; they leave the chosen rows
 * in gLayerMarks and a code in gDialogueResult, and close.
 */
#include "shell/core/layers_dialog.h"

#include <algorithm>
#include <cstring>

#include "editors/world/world_layers.h"
#include "editors/world/world_view.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/resources.h"
#include "engine/shell_services.h"
#include "shell/core/shell_state.h"
#include "shell/core/view_step.h"
#include "shell/core/world_dialogs.h"

const T_DLGTEMPLATE kLayersTemplate = {
    IDD_LAYERS,
    "Edit Layers",
    222,
    160,
    8,
    "Sans Serif",
    {
        {T_CONTROLKIND::Static, -1, "Current:", 7, 8, 32, 8},
        {T_CONTROLKIND::Edit, IDC_LAYERS_CURRENT, "", 42, 6, 112, 12},
        {T_CONTROLKIND::Static, -1, "Layer", 9, 22, 60, 8},
        {T_CONTROLKIND::Static, -1, "Visible", 48, 22, 40, 8},
        {T_CONTROLKIND::MultiListBox, IDC_LAYERS_LIST, "", 7, 32, 147, 120},
        {T_CONTROLKIND::PushButton, IDC_LAYERS_ADD, "&Add", 162, 32, 53, 14},
        {T_CONTROLKIND::PushButton, IDC_LAYERS_DELETE, "&Delete", 162, 49, 53, 14},
        {T_CONTROLKIND::PushButton, IDC_LAYERS_RENAME, "R&ename", 162, 66, 53, 14},
        {T_CONTROLKIND::PushButton, IDC_LAYERS_MAKE_CURRENT, "Make C&urrent", 162, 83, 53, 14},
        {T_CONTROLKIND::PushButton, IDC_LAYERS_ON, "O&n", 162, 100, 25, 14},
        {T_CONTROLKIND::PushButton, IDC_LAYERS_OFF, "O&ff", 190, 100, 25, 14},
        {T_CONTROLKIND::PushButton, IDC_LAYERS_REDRAW, "&Redraw", 162, 117, 53, 14},
        {T_CONTROLKIND::DefPushButton, IDOK, "OK", 162, 6, 53, 14},
        {T_CONTROLKIND::PushButton, IDCANCEL, "Cancel", 162, 138, 53, 14},
    },
};

namespace {

constexpr const char* kShownMark = " Y";
constexpr const char* kHiddenMark = " n";

uint8_t* Block() { return static_cast<uint8_t*>(gDialogueData); }

// Plain address arithmetic from the start of the rows; callers keep r between 0 and kMaxLayers -
// 1.
uint8_t* RowRecord(int32_t r) { return Block() + LAYERBLOCK_ROWS + kLayerRowSize * r; }

// The row's name buffer in the command's working copy; null past the rows.
char* RowName(int32_t r) {
    const Ref32 ref = LoadU32(RowRecord(r), LAYERROW_NAME);
    return ref ? PtrAs<char>(ref) : nullptr;
}

// The row's layer number: the entry's number lies just before its name.
int32_t RowLayer(int32_t r) {
    // The reference points into the middle of a layer entry, so stepping back by LAYER_NAME
    // reaches its start, from which LAYER_NUMBER is counted. A row without a name gives -1.
    const auto* name = reinterpret_cast<const uint8_t*>(RowName(r));
    return name ? LoadU16(name - LAYER_NAME, LAYER_NUMBER) : -1;
}

bool RowOff(int32_t r) { return LoadU16(RowRecord(r), LAYERROW_OFF) != 0; }

std::unique_ptr<BridgeDialog> MakeLayers(const char*) { return std::make_unique<LayersDialog>(); }

}  // namespace

int32_t LayersDialog::Rows() const {
    if (!Block()) return 0;
    // The limit is tested before the name, so no record past kMaxLayers is read. The first row
    // without a name ends the list, so used rows must be contiguous.
    int32_t n = 0;
    while (n < kMaxLayers && RowName(n)) ++n;
    return n;
}

std::vector<int32_t> LayersDialog::Chosen(DialogControls& c) const {
    std::vector<int32_t> out;
    for (int32_t r = 0; r < Rows(); ++r)
        if (c.ListChosen(IDC_LAYERS_LIST, r)) out.push_back(r);
    return out;
}

void LayersDialog::ShowRows(DialogControls& c) {
    // Choice and scroll place are read before SetText replaces the rows and put back after it.
    // Both go by row number, so the rows must keep their order in between.
    const std::vector<int32_t> chosen = Chosen(c);
    const int32_t top = c.ListTop(IDC_LAYERS_LIST);
    std::string text;
    for (int32_t r = 0; r < Rows(); ++r) {
        if (r) text += '\n';
        // The length is bounded because a name may fill its buffer with no NUL. The tab starts the
        // second column: a shown layer "Roads" becomes "Roads\t Y".
        text += std::string(RowName(r), strnlen(RowName(r), kLayerNameSize)) + '\t' + (RowOff(r) ? kHiddenMark : kShownMark);
    }
    c.SetText(IDC_LAYERS_LIST, text);
    for (int32_t r : chosen) c.SetListChosen(IDC_LAYERS_LIST, r, true);
    c.SetListTop(IDC_LAYERS_LIST, top);
}

void LayersDialog::SetFlag(int32_t row, bool off) {
    // The block's flag feeds the list and the layer's own flag feeds the world, so both change
    // together. The caller runs ShowRows afterwards.
    StoreU16(RowRecord(row), LAYERROW_OFF, off ? 1 : 0);
    SetLayerHidden(RowLayer(row), off);
}

void LayersDialog::Rename(DialogControls& c, int32_t row) {
    char* name = RowName(row);
    DialogRunner* runner = CurrentDialogRunner();
    if (!name || !runner) return;
    // Scrolling the row to the top first puts it where the edit box will open.
    c.SetListTop(IDC_LAYERS_LIST, row);
    EditBoxDialog box;
    box.text.assign(name, strnlen(name, kLayerNameSize));
    // Over the row, as wide as the name column.
    const T_RECT32 window = c.WindowRect();
    box.left = window.left;
    box.top = window.top;
    box.width = kLayerNameColumn;
    if (runner->RunModal(kEditBoxTemplate, box) != IDOK) return;
    const std::string typed = box.text.substr(0, kLayerNameKept);
    // The whole buffer is cleared first, or "Buildings" renamed to "Road" would read "Roaddings".
    // An empty name is accepted and the row stays, since Rows tests the reference and not the
    // text.
    std::memset(name, 0, kLayerNameSize);
    std::memcpy(name, typed.data(), typed.size());
    ShowRows(c);
}

void LayersDialog::OnInit(DialogControls& c) {
    uint8_t* b = Block();
    if (!b) return;
    const Ref32 current = LoadU32(b, LAYERBLOCK_CURRENT_NAME);
    c.SetText(IDC_LAYERS_CURRENT, current ? std::string(PtrAs<char>(current), strnlen(PtrAs<char>(current), kLayerNameSize)) : "");
    c.Enable(IDC_LAYERS_CURRENT, false);
    ShowRows(c);
    // The choice of the previous run, and the list where the command scrolled it.
    for (int32_t r = 0; r < Rows(); ++r)
        if (gLayerMarks[r] && r != kUnchosenLayerRow) c.SetListChosen(IDC_LAYERS_LIST, r, true);
    // The block keeps the scroll place in bytes; dividing by the row size gives a row, so 3 *
    // kLayerRowSize puts row 3 at the top.
    c.SetListTop(IDC_LAYERS_LIST, LoadI16(b, LAYERBLOCK_SCROLL) / kLayerRowSize);
}

bool LayersDialog::OnCommand(DialogControls& c, int32_t id, int32_t* endCode) {
    if (!Block()) {
        *endCode = IDCANCEL;
        // With no block there is nothing to edit, so OK and Cancel both close as a cancel and
        // other controls do nothing.
        return id == IDOK || id == IDCANCEL;
    }
    // This must come before Chosen, which then cannot return the row.
    c.SetListChosen(IDC_LAYERS_LIST, kUnchosenLayerRow, false);
    const std::vector<int32_t> chosen = Chosen(c);
    uint32_t code = 0;
    switch (id) {
        case IDC_LAYERS_ADD: code = LAYERSRESULT_ADD; break;
        case IDC_LAYERS_DELETE: code = LAYERSRESULT_DELETE; break;
        case IDC_LAYERS_MAKE_CURRENT: code = LAYERSRESULT_MAKE_CURRENT; break;
        case IDC_LAYERS_RENAME:
            // Several chosen rows open their edit boxes one after another; cancelling one moves on
            // to the next.
            for (int32_t r : chosen) Rename(c, r);
            return false;
        case IDC_LAYERS_ON:
        case IDC_LAYERS_OFF:
            for (int32_t r : chosen) SetFlag(r, id == IDC_LAYERS_OFF);
            ShowRows(c);
            return false;
        case IDC_LAYERS_REDRAW:
            // Sends the flags of all rows to their layers again, chosen or not, before the view is
            // drawn.
            for (int32_t r = 0; r < Rows(); ++r) SetLayerHidden(RowLayer(r), RowOff(r));
            RedrawWorldView();
            if (ViewFrame* f = CurrentViewFrame()) f->InvalidateView();
            return false;
        case IDOK:
            gDialogueResult = int32_t(RESULT_OK);
            *endCode = IDOK;
            return true;
        case IDCANCEL:
            *endCode = IDCANCEL;
            return true;
        default: return false;
    }
    // Add, Delete and Make Current: the chosen rows for the command, the window's place kept.
    const T_RECT32 window = c.WindowRect();
    gPersistentDialogX = window.left;
    gPersistentDialogY = window.top;
    // Marks of an earlier run would otherwise be added to the new choice.
    std::memset(gLayerMarks, 0, sizeof gLayerMarks);
    for (int32_t r : chosen) gLayerMarks[r] = 1;
    // The action travels in gDialogueResult, while the dialog itself ends with IDCANCEL.
    gDialogueResult = int32_t(code);
    *endCode = IDCANCEL;
    return true;
}

bool LayersDialog::OnListDoubleClick(DialogControls& c, int32_t id, int32_t row, int32_t x, int32_t*) {
    if (id != IDC_LAYERS_LIST || !Block() || row < 0 || row >= Rows()) return false;
    // With the column 123 wide, x = 130 switches the layer and x = 123 still counts as the name.
    if (x > kLayerNameColumn) {
        SetFlag(row, !RowOff(row));
        ShowRows(c);
    } else if (row != kUnchosenLayerRow) {
        Rename(c, row);
    }
    // Choosing the row and then clearing kUnchosenLayerRow, in this order, leaves that row
    // unchosen even when it was the one clicked.
    c.SetListChosen(IDC_LAYERS_LIST, row, true);
    c.SetListChosen(IDC_LAYERS_LIST, kUnchosenLayerRow, false);
    return false;
}

void RegisterLayersDialog() { RegisterBridgeDialog({"CEditLayersDlg", &kLayersTemplate, MakeLayers, nullptr}); }
