// The object filter dialog (template 230 "Object Selection Filters", class
// CEditWPickFiltDlg on CDialogWithHelp) that serves EDIT_W_PICKFILT. Its data
// block is the filter block of the world editor's object filter
// (editors/world/world_pick_filter.h): the rows' names and states and the
// AND/OR combination.
//
// The list shows the 45 rows in block order; the rows in force (state 1)
// start chosen. A click on AND or OR writes the combination at once. All,
// None and Reset end the dialog with their code (the rows' states stay as
// they were: only OK writes them, state 1 for a chosen row, 2 otherwise).
#pragma once

#include <cstdint>

#include "shell/core/dialogue_bridge.h"

enum : int32_t {
    IDD_OBJECT_FILTER = 230,
    IDC_FILTER_LIST = 1206,
    IDC_FILTER_ALL = 1203,
    IDC_FILTER_NONE = 1268,
    IDC_FILTER_RESET = 1271,
    IDC_FILTER_AND = 1204,
    IDC_FILTER_OR = 1270,
};
extern const T_DLGTEMPLATE kObjectFilterTemplate;

class ObjectFilterDialog : public BridgeDialog {
public:
    const char* ClassName() const override { return "CEditWPickFiltDlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    void OnInit(DialogControls& controls) override;
    bool OnCommand(DialogControls& controls, int32_t id, int32_t* endCode) override;
};

void RegisterObjectFilterDialog();
