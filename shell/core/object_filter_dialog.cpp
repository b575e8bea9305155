/*
 * The dialog edits the filter block that gDialogueData points to. OnInit turns the rows into list
 * lines and marks the active ones; OnCommand writes the choices back on OK. List line i stands for
 * row i throughout, so the two must keep the same order and count. Each way of ending goes through
 * EndWith, which sets the engine's result and the dialog's end code together.
 */
#include "shell/core/object_filter_dialog.h"

#include <string>

#include "editors/world/world_pick_filter.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/dialogue/resources.h"
#include "engine/shell_services.h"
#include "shell/core/dialog_behaviour.h"
#include "shell/core/shell_state.h"

const T_DLGTEMPLATE kObjectFilterTemplate = {
    IDD_OBJECT_FILTER,
    "Object Selection Filters",
    220,
    180,
    8,
    "Sans Serif",
    {
        {T_CONTROLKIND::MultiListBox, IDC_FILTER_LIST, "", 7, 7, 150, 166},
        {T_CONTROLKIND::DefPushButton, IDOK, "OK", 163, 7, 50, 14},
        {T_CONTROLKIND::PushButton, IDCANCEL, "Cancel", 163, 24, 50, 14},
        {T_CONTROLKIND::PushButton, IDC_FILTER_ALL, "A&ll", 163, 48, 50, 14},
        {T_CONTROLKIND::PushButton, IDC_FILTER_NONE, "&None", 163, 65, 50, 14},
        {T_CONTROLKIND::PushButton, IDC_FILTER_RESET, "R&eset", 163, 82, 50, 14},
        {T_CONTROLKIND::GroupBox, -1, "Combine", 163, 104, 50, 42},
        {T_CONTROLKIND::RadioButton, IDC_FILTER_AND, "&AND", 168, 116, 40, 10},
        {T_CONTROLKIND::RadioButton, IDC_FILTER_OR, "&OR", 168, 130, 40, 10},
    },
};

namespace {

uint8_t* Block() { return static_cast<uint8_t*>(gDialogueData); }
// Row does not check for a missing block, so callers test Block() first.
uint8_t* Row(int32_t i) { return Block() + PICKFILT_ROWS + kFilterRowSize * i; }

std::unique_ptr<BridgeDialog> MakeObjectFilter(const char*) { return std::make_unique<ObjectFilterDialog>(); }

void ChooseAll(DialogControls& c, bool chosen) {
    for (int32_t i = 0; i < kFilterRows; ++i) c.SetListChosen(IDC_FILTER_LIST, i, chosen);
}

// Returns true so that OnCommand can pass it straight on as its own "ended" answer.
bool EndWith(int32_t result, int32_t code, int32_t* endCode) {
    gDialogueResult = result;
    *endCode = code;
    return true;
}

}  // namespace

void ObjectFilterDialog::OnInit(DialogControls& c) {
    if (!Block()) return;
    std::string text;
    for (int32_t i = 0; i < kFilterRows; ++i) {
        // A row without a name still adds an empty line; skipping it would shift the later lines
        // away from their rows.
        const char* name = PtrAs<const char>(LoadU32(Row(i), FILTROW_NAME));
        if (i) text += '\n';
        text += name ? name : "";
    }
    c.SetText(IDC_FILTER_LIST, text);
    for (int32_t i = 0; i < kFilterRows; ++i)
        if (Row(i)[FILTROW_STATE] == FILTSTATE_ACTIVE) c.SetListChosen(IDC_FILTER_LIST, i, true);
    // Any stored value other than FILTCOMB_OR shows as AND, so one of the two buttons is checked
    // and the other is not.
    const bool all = LoadI16(Block(), PICKFILT_COMBINATION) != FILTCOMB_OR;
    c.SetCheck(IDC_FILTER_AND, all);
    c.SetCheck(IDC_FILTER_OR, !all);
}

bool ObjectFilterDialog::OnCommand(DialogControls& c, int32_t id, int32_t* endCode) {
    uint8_t* b = Block();
    switch (id) {
        case IDC_FILTER_AND:
        case IDC_FILTER_OR:
            if (b) StoreI16(b, PICKFILT_COMBINATION, id == IDC_FILTER_AND ? FILTCOMB_AND : FILTCOMB_OR);
            // False keeps the dialog open after the combination is stored.
            return false;
        case IDC_FILTER_ALL:
            // This changes the list on screen only; the code left in gDialogueResult carries the
            // request.
            ChooseAll(c, true);
            return EndWith(int32_t(PICKFILTCODE_ALL), int32_t(PICKFILTCODE_ALL), endCode);
        case IDC_FILTER_NONE:
            ChooseAll(c, false);
            return EndWith(int32_t(PICKFILTCODE_NONE), int32_t(PICKFILTCODE_NONE), endCode);
        case IDC_FILTER_RESET:
            ChooseAll(c, false);
            return EndWith(int32_t(PICKFILTCODE_RESET), int32_t(PICKFILTCODE_RESET), endCode);
        case IDOK:
            // Without a block nothing is written, yet the dialog still ends with OK.
            if (b)
                for (int32_t i = 0; i < kFilterRows; ++i)
                    Row(i)[FILTROW_STATE] = c.ListChosen(IDC_FILTER_LIST, i) ? FILTSTATE_ACTIVE : FILTSTATE_OFF;
            return EndWith(DLGRESULT_OK, IDOK, endCode);
        case IDCANCEL: return EndWith(DLGRESULT_CANCEL, IDCANCEL, endCode);
        default: return false;
    }
}

void RegisterObjectFilterDialog() {
    RegisterBridgeDialog({"CEditWPickFiltDlg", &kObjectFilterTemplate, MakeObjectFilter, nullptr});
}
