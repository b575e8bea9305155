/*
 * Runs the options dialog and the progress window of the VRML export over the block at
 * gDialogueData. The options dialog copies the block into its controls at start and back on OK,
 * and reports the outcome through gDialogueResult. The progress window picks its look once, when
 * it opens, from the state in the block, and signals its closing through doneFlag for the poll to
 * see.
 */
#include "shell/core/vrml_export_dialogs.h"

#include <cctype>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/core/bytes.h"
#include "engine/dialogue/resources.h"
#include "shell/core/dialog_behaviour.h"
#include "shell/core/shell_state.h"

namespace {

const T_DLGTEMPLATE kOptionsTemplate = {
    IDD_VRML_OPTIONS,
    "VRML Export Options",
    186,
    70,
    8,
    "Sans Serif",
    {
        {T_CONTROLKIND::Static, -1, "KMX units per meter", 7, 9, 80, 8},
        {T_CONTROLKIND::Edit, IDC_VRMLOPT_UNITS, "", 90, 7, 50, 12},
        {T_CONTROLKIND::CheckBox, IDC_VRMLOPT_LODS, "Output LODs", 7, 26, 80, 10},
        {T_CONTROLKIND::CheckBox, IDC_VRMLOPT_COMMENTS, "Output comments", 7, 39, 80, 10},
        {T_CONTROLKIND::DefPushButton, IDOK, "OK", 129, 26, 50, 14},
        {T_CONTROLKIND::PushButton, IDCANCEL, "Cancel", 129, 45, 50, 14},
    },
};

// One template serves both states of the window; OnInit hides the controls that do not belong to
// the current one.
const T_DLGTEMPLATE kExportTemplate = {
    IDD_VRML_EXPORT,
    "VRML Export",
    170,
    60,
    8,
    "Sans Serif",
    {
        {T_CONTROLKIND::Static, IDC_VRMLEXP_EXPORTING, "Exporting", 7, 9, 40, 8},
        {T_CONTROLKIND::Edit, IDC_VRML_OBJECT, "", 50, 7, 113, 12},
        {T_CONTROLKIND::StaticCentre, IDC_VRMLEXP_COMPLETE, "VRML Export operation complete.", 7, 25, 156, 8},
        {T_CONTROLKIND::DefPushButton, IDOK, "Close", 60, 40, 50, 14},
    },
};

uint8_t* Block() { return static_cast<uint8_t*>(gDialogueData); }
// Measures the room from `offset` onward, so a field deep in the block can be tested alone. The
// null test comes first because the offset may only be added to a real block.
bool Reaches(int32_t offset, int32_t need) {
    uint8_t* b = Block();
    return b && DialDataRoom(b + offset) >= need;
}

// The field's leading number as a signed integer, 0 when it starts with none.
int32_t SignedValue(const std::string& text) {
    // Parsed in 64 bits and clamped, so "3000000000" gives 2147483647 instead of wrapping to a
    // negative number.
    const long long v = std::strtoll(text.c_str(), nullptr, 10);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return int32_t(v);
}

std::unique_ptr<BridgeDialog> MakeOptions(const char*) { return std::make_unique<VrmlOptionsDialog>(); }
std::unique_ptr<BridgeDialog> MakeExport(const char*) { return std::make_unique<VrmlExportDialog>(); }

}  // namespace

void VrmlOptionsDialog::OnInit(DialogControls& c) {
    // With no complete block the controls keep the template's state.
    if (!Reaches(0, kVrmlOptionsSize)) return;
    const uint8_t* b = Block();
    c.SetText(IDC_VRMLOPT_UNITS, std::to_string(LoadI32(b, VRMLOPT_UNITS)));
    const uint32_t flags = LoadU32(b, VRMLOPT_FLAGS);
    c.SetCheck(IDC_VRMLOPT_LODS, (flags & VRMLOPT_LODS) != 0);
    c.SetCheck(IDC_VRMLOPT_COMMENTS, (flags & VRMLOPT_COMMENTS) != 0);
}

bool VrmlOptionsDialog::OnCommand(DialogControls& c, int32_t id, int32_t* endCode) {
    if (id == IDCANCEL) {
        // Cancel sets the result but leaves the block as it was.
        gDialogueResult = DLGRESULT_CANCEL;
        *endCode = IDCANCEL;
        return true;
    }
    if (id != IDOK) return false;
    if (Reaches(0, kVrmlOptionsSize)) {
        uint8_t* b = Block();
        StoreI32(b, VRMLOPT_UNITS, SignedValue(c.Text(IDC_VRMLOPT_UNITS)));
        // Only the two bits shown here are cleared and rebuilt. Flags 0x7 with just "Output LODs"
        // checked become 0x4, then 0x6: the unknown bit 0x4 survives.
        uint32_t flags = LoadU32(b, VRMLOPT_FLAGS) & ~(VRMLOPT_LODS | VRMLOPT_COMMENTS);
        if (c.Checked(IDC_VRMLOPT_LODS)) flags |= VRMLOPT_LODS;
        if (c.Checked(IDC_VRMLOPT_COMMENTS)) flags |= VRMLOPT_COMMENTS;
        StoreU32(b, VRMLOPT_FLAGS, flags);
    }
    // The result is OK even when the block was too short to take the values.
    gDialogueResult = DLGRESULT_OK;
    *endCode = IDOK;
    return true;
}

void VrmlExportDialog::OnInit(DialogControls& c) {
    doneFlag = 0;
    // An absent or short block counts as state 0, so the window opens as still exporting. The
    // state is read nowhere else in this class, so a later change shows only in a newly opened
    // window.
    const int16_t state = Reaches(VRMLBLOCK_PASS, 2) ? LoadI16(Block(), VRMLBLOCK_PASS) : int16_t(0);
    const bool exporting = state == 0;
    c.Show(IDC_VRMLEXP_COMPLETE, !exporting);
    // Close stays hidden while objects are being written.
    c.Show(IDOK, !exporting);
    c.Show(IDC_VRMLEXP_EXPORTING, exporting);
    c.Show(IDC_VRML_OBJECT, exporting);
    c.Enable(IDC_VRML_OBJECT, true);
}

// Every button (and Escape, and the close box) marks the window closed; the
// next poll ends the dialogue.
bool VrmlExportDialog::OnCommand(DialogControls&, int32_t id, int32_t* endCode) {
    // Set for any id, while only OK and Cancel also return true.
    doneFlag = 1;
    *endCode = id;
    return id == IDOK || id == IDCANCEL;
}

void RegisterVrmlExportDialogs() {
    RegisterBridgeDialog({"CEditWExpVRML", &kOptionsTemplate, MakeOptions, nullptr});
    RegisterBridgeDialog({"CEditWVRMLExportDlg", &kExportTemplate, MakeExport, nullptr});
}
