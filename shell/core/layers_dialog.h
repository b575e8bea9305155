// The layers dialog (template 300 "Edit Layers", class CEditLayersDlg on
// CPersistentDialog) that serves EDIT_W_LAYERS. The world editor's layers
// command (editors/world/world_layers.h, whose head gives the data block)
// runs it in a loop; Add, Delete and Make Current end it with their code and
// the command reopens it after doing the work.
//
// Controls: list 1937 (several rows may be chosen; row r reads "name\t Y"
// for a layer shown, "name\t n" for one switched off), "&Add" 1939,
// "&Delete" 1940, "R&ename" 1941, "&Redraw" 1942, "Make C&urrent" 1943,
// "O&n" 1944, "O&ff" 1945, "Current" 1938 (read only), OK, Cancel.
//
// Each row stands for its layer's NUMBER (the two bytes before its name
// buffer): On, Off, Redraw and the double click set that layer's
// switched-off bit, whatever the row's position. Row 1 (the "System" layer's
// place) is never chosen: every command and choice clears it first, and its
// name is not renamed in place. Add, Delete and Make Current set gLayerMarks
// from the chosen rows, which are chosen again when the dialog reopens.
//
// A double click right of the name column (more than kLayerNameColumn pixels
// from the list's left edge) switches the row's layer on or off; on the name
// (any row but row 1) it renames the layer in the edit box (template 298),
// which keeps at most 33 characters.
#pragma once

#include <cstdint>
#include <vector>

#include "shell/core/dialogue_bridge.h"

constexpr int32_t IDD_LAYERS = 300;
enum : int32_t {
    IDC_LAYERS_LIST = 1937,
    IDC_LAYERS_CURRENT = 1938,
    IDC_LAYERS_ADD = 1939,
    IDC_LAYERS_DELETE = 1940,
    IDC_LAYERS_RENAME = 1941,
    IDC_LAYERS_REDRAW = 1942,
    IDC_LAYERS_MAKE_CURRENT = 1943,
    IDC_LAYERS_ON = 1944,
    IDC_LAYERS_OFF = 1945,
};
// The name column's width in pixels: its tab stop of 82 dialog units x 3 / 2.
constexpr int32_t kLayerNameColumn = 123;
// Characters a renamed layer keeps (its buffer holds them and a NUL).
constexpr int32_t kLayerNameKept = 33;
// The row that is never chosen.
constexpr int32_t kUnchosenLayerRow = 1;
extern const T_DLGTEMPLATE kLayersTemplate;

class LayersDialog : public BridgeDialog {
public:
    const char* ClassName() const override { return "CEditLayersDlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::PersistentDialog; }
    void OnInit(DialogControls& controls) override;
    bool OnCommand(DialogControls& controls, int32_t id, int32_t* endCode) override;
    bool OnListDoubleClick(DialogControls& controls, int32_t id, int32_t row, int32_t x, int32_t* endCode) override;

private:
    int32_t Rows() const;
    // The list's text anew, each row's choice kept.
    void ShowRows(DialogControls& c);
    void SetFlag(int32_t row, bool off);
    void Rename(DialogControls& c, int32_t row);
    std::vector<int32_t> Chosen(DialogControls& c) const;
};

// Makes the dialog available to the bridge.
void RegisterLayersDialog();
