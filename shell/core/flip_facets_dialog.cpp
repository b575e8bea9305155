/*
 * Defines the layout of the facet-flipping tool window and the class behind it, which turns button
 * presses into flags for a poller. RegisterFlipFacetsDialog ties the layout and the class together
 * under one class name.
 */
#include "shell/core/flip_facets_dialog.h"

#include <memory>

const T_DLGTEMPLATE kFlipFacetsTemplate = {
    IDD_FLIP_FACETS,
    "Flip Facets",
    120,
    42,
    8,
    "Sans Serif",
    {
        {T_CONTROLKIND::Static, -1, "Click a facet to flip it.", 7, 7, 106, 10},
        {T_CONTROLKIND::PushButton, IDC_FLIP_UNDO, "&Undo", 7, 21, 50, 14},
        {T_CONTROLKIND::DefPushButton, IDOK, "Close", 63, 21, 50, 14},
    },
};

void FlipFacetsDialog::OnInit(DialogControls&) {
    doneFlag = 0;
    undoFlag = 0;
}

// The layout has no cancel button, yet IDCANCEL takes the same path as Close. endCode is left
// unwritten.
bool FlipFacetsDialog::OnCommand(DialogControls&, int32_t id, int32_t*) {
    if (id == IDC_FLIP_UNDO) undoFlag = 1;
    else if (id == IDOK || id == IDCANCEL) doneFlag = 1;
    // The window stays until the launcher's next poll closes it.
    return false;
}

namespace {
std::unique_ptr<BridgeDialog> MakeFlipFacets(const char*) { return std::make_unique<FlipFacetsDialog>(); }
}  // namespace

void RegisterFlipFacetsDialog() {
    RegisterBridgeDialog({"CEditWFlipFacDlg", &kFlipFacetsTemplate, MakeFlipFacets, nullptr});
}
