// The distance editor's window (dialog 211 "Distance Editor", class
// CEditWDistEditDlg on CPersistentDialog) that serves EDIT_W_DISTNC through
// the polled launcher LaunchDistanceEditor (polled_launchers.h): the chain's
// levels as rows "name<TAB>distance", head first; buttons Close (1),
// "&Insert" 1868, "&Delete" 1869, "&Undo" 1870 and "&Scale" 1014 with its
// percentage (edit 1576, at most 4 characters); the hidden edit 1823 edits
// one distance in place.
//
// What it does with the block (offsets from gDialogueData, polled_launchers.h):
//   - picking a row writes row x 10 into the position word (-2);
//   - "&Scale" writes the number in 1576 at +0 (i32) before it is noted;
//   - a double click on a row puts 1823 over it with the row's distance;
//     Enter (OK) or a click in the list ends the edit: text read as " %ld"
//     (at most 18 characters) replaces the row's whole distance word; Escape
//     (Cancel) drops it;
//   - a drag of a row in the list sets the rows the launcher moves between:
//     the source (toLevel) and target (fromLevel) rows; the release sets the
//     source to -1.
// Buttons and Close are noted as the last command (pressed); Close also
// forgets the remembered position and hides the window, the close box and
// Escape note Cancel. Refresh (FillDistanceList) shows +0 in 1576 and the
// rows, and selects the last row whose distance word has bit 31 (row 0 when none).
#pragma once

#include <cstdint>
#include <string>

#include "shell/core/polled_launchers.h"

constexpr int32_t IDD_DISTANCE_EDITOR = 211;
constexpr int32_t IDC_DIST_EDIT = 1823;
constexpr int32_t IDC_DIST_PERCENT = 1576;
constexpr int32_t kScaleChars = 4;
constexpr int32_t kInPlaceChars = 18;
extern const T_DLGTEMPLATE kDistanceEditorTemplate;

class DistanceEditorDialog : public PolledDialog {
public:
    const char* ClassName() const override { return "CEditWDistEditDlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::PersistentDialog; }
    void OnInit(DialogControls& c) override;
    bool OnCommand(DialogControls& c, int32_t id, int32_t* endCode) override;
    bool OnListDoubleClick(DialogControls& c, int32_t id, int32_t row, int32_t x, int32_t* endCode) override;
    void OnListDrag(DialogControls& c, int32_t id, int32_t phase, int32_t row) override;
    void Refresh(DialogControls& c) override;

    int32_t editRow = -1;  // the row being edited in place

private:
    void EndEdit(DialogControls& c, bool keep);
    std::string shownRows_;
    int32_t shownScale_ = 0;
};

void RegisterDistanceEditorDialog();
