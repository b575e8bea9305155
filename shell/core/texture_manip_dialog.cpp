/*
 * Runs the window in which the user picks a texture tool and its settings. The fields it edits,
 * such as toolIndex, facetSelection and the five steps, live in the dialog object and are shared
 * with the launcher, which polls them. UpdateControls carries fields to widgets and TakeControls
 * carries widgets back to fields, while ShowMode shows what the current tool needs. OnCommand and
 * OnEditChange read the widgets first and set action afterwards, so that a poll that sees an
 * action finds the settings that go with it.
 */
#include "shell/core/texture_manip_dialog.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

const T_DLGTEMPLATE kManipTextureTemplate = {
    IDD_MANIP_TEXTURE,
    "Manipulate Textures",
    186,
    170,
    8,
    "Sans Serif",
    {
        {T_CONTROLKIND::Static, -1, "Choose an action in the mode list, then click and drag textures in the view. Close this window when you have finished.",
         7, 7, 172, 26},
        {T_CONTROLKIND::Static, -1, "&Mode:", 7, 38, 30, 10},
        {T_CONTROLKIND::ListBox, IDC_TEXMANIP_MODE, "", 40, 36, 139, 46},
        {T_CONTROLKIND::GroupBox, -1, "Facet Selection", 7, 86, 172, 40},
        {T_CONTROLKIND::RadioButton, IDC_TEXMANIP_SINGLE, "&Single", 13, 97, 50, 10},
        {T_CONTROLKIND::RadioButton, IDC_TEXMANIP_COLOUR_RANGE, "C&olor range", 66, 97, 56, 10},
        {T_CONTROLKIND::RadioButton, IDC_TEXMANIP_ALL, "&All", 125, 97, 40, 10},
        {T_CONTROLKIND::CheckBox, IDC_TEXMANIP_CHILDREN, "Apply to all &children", 13, 111, 120, 10},
        // The step controls share one row; the chosen mode's show.
        {T_CONTROLKIND::Edit, IDC_TEXMANIP_SCALE_X, "", 7, 131, 30, 12},
        {T_CONTROLKIND::Edit, IDC_TEXMANIP_MOVE_X, "", 7, 131, 30, 12},
        {T_CONTROLKIND::Edit, IDC_TEXMANIP_ANGLE, "", 7, 131, 30, 12},
        {T_CONTROLKIND::Static, IDC_TEXMANIP_X_LABEL, "% in &x and", 40, 133, 42, 10},
        {T_CONTROLKIND::Static, IDC_TEXMANIP_DEGREES, "&degrees", 40, 133, 42, 10},
        {T_CONTROLKIND::Edit, IDC_TEXMANIP_SCALE_Y, "", 84, 131, 30, 12},
        {T_CONTROLKIND::Edit, IDC_TEXMANIP_MOVE_Y, "", 84, 131, 30, 12},
        {T_CONTROLKIND::Static, IDC_TEXMANIP_Y_LABEL, "% in &y", 117, 133, 40, 10},
        {T_CONTROLKIND::CheckBox, IDC_TEXMANIP_PURGE, "&Purge 'textures used' entries", 7, 132, 172, 10},
        {T_CONTROLKIND::PushButton, IDC_TEXMANIP_UNDO, "&Undo", 72, 150, 50, 14},
        {T_CONTROLKIND::DefPushButton, IDOK, "Close", 129, 150, 50, 14},
    },
};

namespace {

constexpr int32_t kModes = 9;
constexpr const char* kModeTexts[kModes] = {"Move by dragging",     "Scale by dragging",     "Rotate by dragging",
                                            "Flip horizontal",      "Flip vertical",         "Move by fixed ratios",
                                            "Scale by fixed ratios", "Rotate by fixed angle", "Delete texture"};
// Rows of kModeTexts, counted from 0, whose tools have controls of their own. They must move
// together with the texts: inserting a row before "Move by fixed ratios" would make 5 mean another
// tool.
enum : int32_t {
    MODE_MOVE_STEPS = 5,
    MODE_SCALE_STEPS = 6,
    MODE_ROTATE_STEPS = 7,
    MODE_DELETE = 8,
};
// The place in this array is the value of facetSelection: 0 Single, 1 Color range, 2 All.
constexpr int32_t kRadios[3] = {IDC_TEXMANIP_SINGLE, IDC_TEXMANIP_COLOUR_RANGE, IDC_TEXMANIP_ALL};

// Ties an edit box to the dialog field it sets and to the inclusive range of that field, so that
// filling, reading and clamping can run over one table.
struct T_STEPEDIT {
    int32_t id;
    int32_t ManipTextureDialog::*member;
    int32_t least, most;
};
const T_STEPEDIT kEdits[] = {
    {IDC_TEXMANIP_SCALE_X, &ManipTextureDialog::scaleU, kTexScaleLeast, kTexScaleMost},
    {IDC_TEXMANIP_SCALE_Y, &ManipTextureDialog::scaleV, kTexScaleLeast, kTexScaleMost},
    {IDC_TEXMANIP_MOVE_X, &ManipTextureDialog::moveU, kTexMoveLeast, kTexMoveMost},
    {IDC_TEXMANIP_MOVE_Y, &ManipTextureDialog::moveV, kTexMoveLeast, kTexMoveMost},
    {IDC_TEXMANIP_ANGLE, &ManipTextureDialog::rotateStep, kTexAngleLeast, kTexAngleMost},
};

// A whole number, alone in the text but for blanks.
bool ParseWhole(const std::string& text, int32_t* out) {
    const char* s = text.c_str();
    char* end = nullptr;
    // strtol skips leading blanks and takes a sign, so " -12 " gives -12, while "12a" stops at the
    // "a" and is refused below. A number too long for a long comes back as its nearest limit.
    const long v = std::strtol(s, &end, 10);
    // Nothing was converted: the text is empty, blank or only a sign, as happens while the user is
    // still typing.
    if (end == s) return false;
    while (*end == ' ') ++end;
    if (*end != 0) return false;
    *out = int32_t(std::clamp<long>(v, INT32_MIN, INT32_MAX));
    return true;
}

}  // namespace

// Shows the controls of the tool in toolIndex and hides the rest. It has to run after each change
// of toolIndex or facetSelection, since several controls share one place in the template and would
// otherwise overlap.
void ManipTextureDialog::ShowMode(DialogControls& c) {
    const int32_t mode = toolIndex;
    c.Show(IDC_TEXMANIP_PURGE, mode == MODE_DELETE);
    c.Show(IDC_TEXMANIP_SCALE_X, mode == MODE_SCALE_STEPS);
    c.Show(IDC_TEXMANIP_SCALE_Y, mode == MODE_SCALE_STEPS);
    c.Show(IDC_TEXMANIP_MOVE_X, mode == MODE_MOVE_STEPS);
    c.Show(IDC_TEXMANIP_MOVE_Y, mode == MODE_MOVE_STEPS);
    c.Show(IDC_TEXMANIP_X_LABEL, mode == MODE_SCALE_STEPS || mode == MODE_MOVE_STEPS);
    c.Show(IDC_TEXMANIP_Y_LABEL, mode == MODE_SCALE_STEPS || mode == MODE_MOVE_STEPS);
    c.Show(IDC_TEXMANIP_ANGLE, mode == MODE_ROTATE_STEPS);
    c.Show(IDC_TEXMANIP_DEGREES, mode == MODE_ROTATE_STEPS);
    // "Apply to all children" can be chosen only with Color range or All; with Single (0) it is
    // greyed but keeps its check.
    c.Enable(IDC_TEXMANIP_CHILDREN, facetSelection != 0);
}

// Fills every widget from the fields, the reverse of TakeControls, and leaves action alone.
void ManipTextureDialog::UpdateControls(DialogControls& c) {
    c.SetListRow(IDC_TEXMANIP_MODE, std::clamp(toolIndex, 0, kModes - 1));
    for (int32_t i = 0; i < 3; ++i) c.SetCheck(kRadios[i], facetSelection == i);
    c.SetCheck(IDC_TEXMANIP_CHILDREN, allChildren != 0);
    c.SetCheck(IDC_TEXMANIP_PURGE, purge != 0);
    for (const T_STEPEDIT& e : kEdits) c.SetText(e.id, std::to_string(this->*e.member));
    ShowMode(c);
}

void ManipTextureDialog::OnInit(DialogControls& c) {
    std::string rows;
    // The list takes its rows as one text with a line break between rows and none before the
    // first. The rows must be there before UpdateControls selects one.
    for (int32_t i = 0; i < kModes; ++i) rows += std::string(i ? "\n" : "") + kModeTexts[i];
    c.SetText(IDC_TEXMANIP_MODE, rows);
    UpdateControls(c);
    // Cleared last, so that the window opens with no action waiting for the launcher.
    action = 0;
}

// Reads all settings at once, the hidden step boxes included, so a step survives a change of tool.
// With no radio button down, facetSelection keeps its value.
void ManipTextureDialog::TakeControls(DialogControls& c) {
    for (int32_t i = 0; i < 3; ++i)
        if (c.Checked(kRadios[i])) facetSelection = i;
    allChildren = c.Checked(IDC_TEXMANIP_CHILDREN) ? 1 : 0;
    purge = c.Checked(IDC_TEXMANIP_PURGE) ? 1 : 0;
    // A value that is not a whole number keeps the one before.
    for (const T_STEPEDIT& e : kEdits) {
        int32_t v = 0;
        // Only the field is clamped here; the text in the box stays as typed. OnEditChange is what
        // corrects the box.
        if (ParseWhole(c.Text(e.id), &v)) this->*e.member = std::clamp(v, e.least, e.most);
    }
}

bool ManipTextureDialog::OnCommand(DialogControls& c, int32_t id, int32_t*) {
    if (id == IDC_TEXMANIP_MODE) {
        const int32_t row = c.ListRow(IDC_TEXMANIP_MODE);
        // With no row selected, or one outside the nine, the tool stays as it was.
        if (row >= 0 && row < kModes) toolIndex = row;
        TakeControls(c);
        action = kTexManipChanged;
    } else {
        TakeControls(c);
        // Every control except the mode list reports its own id, so Undo gives 3. The settings are
        // taken before it, so they are current when the launcher reads them.
        action = int16_t(id);
    }
    ShowMode(c);
    // The window stays until the launcher's next poll takes the action.
    return false;
}

// Follows the typing in a step box. Text that is not yet a number, such as "" or "-", changes
// neither the field nor action; an id that is not in kEdits is ignored.
void ManipTextureDialog::OnEditChange(DialogControls& c, int32_t id) {
    for (const T_STEPEDIT& e : kEdits) {
        if (e.id != id) continue;
        int32_t v = 0;
        if (!ParseWhole(c.Text(id), &v)) return;
        // A value beyond the range becomes its nearest end, shown in the box.
        const int32_t clamped = std::clamp(v, e.least, e.most);
        // The box is corrected before TakeControls reads it back: 1500 typed as a scale becomes
        // 1000, and 0 becomes 1. A value in range is not written again, which leaves the user's
        // text untouched.
        if (clamped != v) c.SetText(id, std::to_string(clamped));
        TakeControls(c);
        action = kTexManipChanged;
        return;
    }
}

namespace {
std::unique_ptr<BridgeDialog> MakeManipTexture(const char*) { return std::make_unique<ManipTextureDialog>(); }
}  // namespace

void RegisterManipTextureDialog() {
    RegisterBridgeDialog({kTextureManipClass, &kManipTextureTemplate, MakeManipTexture, nullptr});
}
