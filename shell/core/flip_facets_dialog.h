// The "Flip Facets" tool window (dialog 218, class CEditWFlipFacDlg) that
// serves the engine dialogue EDIT_FACDIR through the polled launcher
// LaunchFlipFacets: while it is open a pointer button pressed in the 3D view
// turns the facet under it round. "Close" (1), Escape and the close box set
// the dialog's done flag, "&Undo" (1677) its undo flag; the launcher reads
// and clears them at its next poll (undo first), so the window stays up
// until then. Both flags are clear when the window opens.
#pragma once

#include <cstdint>

#include "shell/core/polled_launchers.h"

constexpr int32_t IDD_FLIP_FACETS = 218;
extern const T_DLGTEMPLATE kFlipFacetsTemplate;

class FlipFacetsDialog : public PolledDialog {
public:
    const char* ClassName() const override { return "CEditWFlipFacDlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    void OnInit(DialogControls&) override;
    bool OnCommand(DialogControls& controls, int32_t id, int32_t* endCode) override;
};

void RegisterFlipFacetsDialog();
