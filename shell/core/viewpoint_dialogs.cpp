/*
 * Lays out three viewpoint dialogs and links their controls to the block at gDialogueData. The two
 * polled windows hold no logic for their buttons: a click is kept in pressed until the launcher's
 * poll picks it up, and only the frame count is written straight to the block. The modal frame
 * picker reads its number at start and writes it back on OK. Access to the block goes through one
 * size check, so with a missing or short block the dialogs still open and close but store nothing.
 * RegisterViewpointDialogs has to run before the bridge can make them.
 */
#include "shell/core/viewpoint_dialogs.h"

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/core/bytes.h"
#include "engine/dialogue/resources.h"

using K = T_CONTROLKIND;

// Entries with id -1 are fixed captions that no code addresses; the empty texts are filled at run
// time. The closing false on "Initial Viewpoint" makes it start hidden. The right column ends at
// 205 + 50 = 255, which leaves a margin of 7 in the width of 262.
const T_DLGTEMPLATE kViewpointsTemplate = {
    IDD_VIEWPOINTS,
    "Viewpoints",
    262,
    150,
    8,
    "Sans Serif",
    {
        {K::Static, -1, "Viewpoint:", 7, 9, 40, 8},
        {K::Static, IDC_VP_NUMBER, "", 50, 9, 24, 8},
        {K::PushButton, IDC_VP_PREVIOUS, "&Previous", 80, 6, 50, 14},
        {K::PushButton, IDC_VP_NEXT, "&Next", 134, 6, 50, 14},
        {K::Static, -1, "View type:", 7, 29, 40, 8},
        {K::Edit, IDC_VP_NAME, "", 50, 27, 80, 12},
        {K::PushButton, IDC_VP_NUMBER_SELECT, "Select", 134, 26, 50, 14},
        {K::Static, -1, "&Attached to:", 7, 49, 42, 8},
        {K::Edit, IDC_VP_ATTACHED, "", 50, 47, 80, 12},
        {K::PushButton, IDC_VP_ATTACHED_SELECT, "Select", 134, 46, 50, 14},
        {K::Static, -1, "Controlled:", 7, 69, 42, 8},
        {K::Edit, IDC_VP_CONTROLLED, "", 50, 67, 80, 12},
        {K::PushButton, IDC_VP_CONTROLLED_SELECT, "Select", 134, 66, 50, 14},
        {K::CheckBox, IDC_VP_XLOCK, "&X Lock", 7, 89, 45, 10},
        {K::CheckBox, IDC_VP_YLOCK, "&Y Lock", 57, 89, 45, 10},
        {K::CheckBox, IDC_VP_ZLOCK, "&Z Lock", 107, 89, 45, 10},
        {K::CheckBox, IDC_VP_INITIAL, "Initial Viewpoint", 7, 105, 90, 10, false},
        {K::PushButton, IDC_VP_GOTO, "&Goto", 7, 127, 38, 14},
        {K::PushButton, IDC_VP_VIEW, "&View", 48, 127, 38, 14},
        {K::PushButton, IDC_VP_STORE, "&Store", 89, 127, 38, 14},
        {K::PushButton, IDC_VP_COPY, "C&opy", 130, 127, 38, 14},
        {K::PushButton, IDC_VP_CLEAR, "Cl&ear", 171, 127, 38, 14},
        {K::DefPushButton, IDOK, "OK", 205, 6, 50, 14},
        {K::PushButton, IDCANCEL, "Cancel", 205, 24, 50, 14},
        {K::PushButton, IDC_VP_PATH, "Pat&h...", 205, 46, 50, 14},
    },
};

// The radio buttons form two independent choices, three for position and four for rotation, each
// inside its own group box. Rows are 12 units apart, so the fourth rotation row ends at 92 + 10 =
// 102, inside the box that ends at 45 + 64 = 109; another row would need a taller box.
const T_DLGTEMPLATE kViewpointPathTemplate = {
    IDD_VIEWPOINT_PATH,
    "Viewpoint Path",
    262,
    170,
    8,
    "Sans Serif",
    {
        {K::Static, -1, "Viewpoint:", 7, 9, 40, 8},
        {K::Static, IDC_VPP_KEY, "", 50, 9, 24, 8},
        {K::Static, -1, "Frames:", 80, 9, 30, 8},
        {K::Edit, IDC_VPP_VALUE12, "", 112, 7, 36, 12},
        {K::Static, -1, "Frame:", 7, 27, 40, 8},
        {K::Static, IDC_VPP_VALUE14, "", 50, 27, 24, 8},
        {K::PushButton, IDC_VPP_SELECT, "&Select...", 80, 24, 50, 14},
        {K::GroupBox, -1, "Position", 7, 45, 80, 52},
        {K::RadioButton, IDC_VPP_POSITION_NONE, "None", 14, 56, 60, 10},
        {K::RadioButton, IDC_VPP_POSITION_MOVE, "Move", 14, 68, 60, 10},
        {K::RadioButton, IDC_VPP_POSITION_CURVE, "Curve", 14, 80, 60, 10},
        {K::GroupBox, -1, "Rotation", 94, 45, 100, 64},
        {K::RadioButton, IDC_VPP_ROTATION_NONE, "None", 101, 56, 60, 10},
        {K::RadioButton, IDC_VPP_ROTATION_TARGET, "Target", 101, 68, 60, 10},
        {K::RadioButton, IDC_VPP_ROTATION_RELATIVE, "Relative", 101, 80, 60, 10},
        {K::RadioButton, IDC_VPP_ROTATION_PATH, "Path", 101, 92, 60, 10},
        {K::Static, IDC_VPP_TARGET_LABEL, "Target:", 7, 119, 40, 8},
        {K::Edit, IDC_VPP_TARGET, "", 50, 117, 80, 12},
        {K::PushButton, IDC_VPP_TARGET_SELECT, "Select", 134, 116, 50, 14},
        {K::PushButton, IDC_VPP_PREVIOUS, "&Previous", 7, 145, 34, 14},
        {K::PushButton, IDC_VPP_NEXT, "&Next", 44, 145, 34, 14},
        {K::PushButton, IDC_VPP_GOTO, "&Goto", 81, 145, 34, 14},
        {K::PushButton, IDC_VPP_VIEW, "&View", 118, 145, 34, 14},
        {K::PushButton, IDC_VPP_CLEAR, "&Clear", 155, 145, 34, 14},
        {K::PushButton, IDC_VPP_STORE, "&Store", 192, 145, 34, 14},
        {K::DefPushButton, IDOK, "OK", 205, 6, 50, 14},
        {K::PushButton, IDCANCEL, "Cancel", 205, 24, 50, 14},
        {K::PushButton, IDC_VPP_PLAY, "Pl&ay", 205, 46, 50, 14},
    },
};

const T_DLGTEMPLATE kSelectFrameTemplate = {
    IDD_SELECT_FRAME,
    "Select Frame",
    150,
    46,
    8,
    "Sans Serif",
    {
        {K::Static, -1, "&Frame", 7, 9, 30, 8},
        {K::Edit, IDC_VPF_FRAME, "", 40, 7, 40, 12},
        {K::DefPushButton, IDOK, "OK", 93, 6, 50, 14},
        {K::PushButton, IDCANCEL, "Cancel", 93, 24, 50, 14},
    },
};

namespace {

// Gives the dialogue's block only when at least `need` bytes of room remain in it, else null.
// Callers test the result before each load or store, since a dialog can be open with no block set.
uint8_t* Block(int32_t need) {
    auto* data = static_cast<uint8_t*>(gDialogueData);
    return data && DialDataRoom(data) >= need ? data : nullptr;
}

}  // namespace

// -1 means nothing has been pressed yet; it is also the id of the fixed captions, so it cannot be
// mistaken for a button.
void ViewpointsDialog::OnInit(DialogControls&) { pressed = -1; }

// A click becomes the last command; the launcher's next poll acts on it.
bool ViewpointsDialog::OnCommand(DialogControls&, int32_t id, int32_t*) {
    // There is one slot, so a second click before the poll replaces the first. OK and Cancel take
    // this path too: false leaves the window open and endCode untouched, and ending the dialogue
    // is left to the launcher.
    pressed = id;
    return false;
}

void ViewpointPathDialog::OnInit(DialogControls&) { pressed = -1; }

bool ViewpointPathDialog::OnCommand(DialogControls&, int32_t id, int32_t*) {
    pressed = id;
    return false;
}

// A positive frame count typed in becomes the path's count.
void ViewpointPathDialog::OnEditChange(DialogControls& c, int32_t id) {
    // Edits of the target name also arrive here and are ignored.
    if (id != IDC_VPP_VALUE12) return;
    uint8_t* data = Block(VPPBLOCK_SIZE);
    char* end = nullptr;
    // The text needs a named variable because `end` points into its buffer; parsing a temporary
    // would leave `end` dangling at the comparison below.
    const std::string text = c.Text(id);
    const long n = std::strtol(text.c_str(), &end, 10);
    // The count field holds 16 bits, so the range is tested before narrowing. "12" and "12x" both
    // store 12, while "", "abc", "0", "-5" and "40000" leave the earlier count in place, which
    // keeps it intact while the user is halfway through typing.
    if (data && end != text.c_str() && n > 0 && n <= INT16_MAX) StoreI16(data, VPPBLOCK_VALUE12, int16_t(n));
}

void SelectFrameDialog::OnInit(DialogControls& c) {
    // The 16 bytes asked for just cover the two-byte field at +14. Without such a block the edit
    // starts empty instead of showing a made-up number.
    const uint8_t* data = Block(kSelectFrameBlockSize);
    c.SetText(IDC_VPF_FRAME, data ? std::to_string(LoadI16(data, VPPBLOCK_VALUE14)) : std::string());
}

// Ids other than OK and Cancel keep the dialog open. Cancel closes it with the block unchanged.
bool SelectFrameDialog::OnCommand(DialogControls& c, int32_t id, int32_t* endCode) {
    if (id != IDOK && id != IDCANCEL) return false;
    if (id == IDOK) {
        if (uint8_t* data = Block(kSelectFrameBlockSize)) {
            // Text without a leading number parses as 0, and that 0 is stored like a typed one.
            const long n = std::strtol(c.Text(IDC_VPF_FRAME).c_str(), nullptr, 10);
            StoreI16(data, VPPBLOCK_VALUE14, int16_t(n));
        }
    }
    *endCode = id;
    // Reached even when there was no block to store into, so OK still closes the dialog.
    return true;
}

namespace {
std::unique_ptr<BridgeDialog> MakeViewpoints(const char*) { return std::make_unique<ViewpointsDialog>(); }
std::unique_ptr<BridgeDialog> MakeViewpointPath(const char*) { return std::make_unique<ViewpointPathDialog>(); }
std::unique_ptr<BridgeDialog> MakeSelectFrame(const char*) { return std::make_unique<SelectFrameDialog>(); }
}  // namespace

// Each name must stay the same as the one its class returns from ClassName(). The templates are
// passed by address, which is sound because they live as long as the program.
void RegisterViewpointDialogs() {
    RegisterBridgeDialog({"CEditWViewPointDlg", &kViewpointsTemplate, MakeViewpoints, nullptr});
    RegisterBridgeDialog({"CEditWVPPathDlg", &kViewpointPathTemplate, MakeViewpointPath, nullptr});
    RegisterBridgeDialog({"CEditWVPPSelFrameDlg", &kSelectFrameTemplate, MakeSelectFrame, nullptr});
}
