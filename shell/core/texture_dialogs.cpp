/*
 * Lets the user choose an image and a way of mapping it, and applies both to the selected object.
 * LaunchApplyTexture runs the dialog only when the shared parameter block is large enough. OnInit
 * loads the block into ApplyTextureChoices, OnCommand keeps type and orientation current, and OK
 * or a facet pick reads the remaining controls and saves the block. OK then hands the choices to
 * ApplyTextureToFacet as a mapping word and flags. The Texture Coordinates dialog uses the image
 * list helpers too, and the last functions copy global mapping settings in and out.
 */
#include "shell/core/texture_dialogs.h"

#include <cassert>
#include <cstdio>
#include <cstring>
#include <memory>

#include "editors/image/image_data.h"
#include "editors/world/world_texture_mapping.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/engine_state.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/resources.h"
#include "engine/shape/name_table.h"
#include "engine/shape/shape_data.h"
#include "engine/texture_preferences.h"
#include "engine/world_editor_services.h"
#include "shell/core/dialog_bases.h"
#include "shell/core/dialog_behaviour.h"
#include "shell/core/shell_state.h"

const T_DLGTEMPLATE kApplyTextureTemplate = {
    IDD_APPLY_TEXTURE,
    "Texture Coordinates",
    220,
    170,
    8,
    "Sans Serif",
    {
        {T_CONTROLKIND::Static, -1, "Image", 7, 7, 100, 10},
        {T_CONTROLKIND::ListBox, IDC_APPLYTEX_IMAGE, "", 7, 18, 100, 90},
        {T_CONTROLKIND::Static, -1, "Mapping", 114, 7, 99, 10},
        {T_CONTROLKIND::ListBox, IDC_APPLYTEX_TYPE, "", 114, 18, 99, 50},
        // The four orientation groups lie on the same spot; the current type's shows.
        {T_CONTROLKIND::CheckBox, IDC_APPLYTEX_WRAP_Y, "Y Axis", 114, 74, 32, 12},
        {T_CONTROLKIND::CheckBox, IDC_APPLYTEX_WRAP_X, "X Axis", 147, 74, 32, 12},
        {T_CONTROLKIND::CheckBox, IDC_APPLYTEX_WRAP_Z, "Z Axis", 180, 74, 32, 12},
        {T_CONTROLKIND::CheckBox, IDC_APPLYTEX_PLANAR_Y, "Y Axis", 114, 74, 32, 12, false},
        {T_CONTROLKIND::CheckBox, IDC_APPLYTEX_PLANAR_X, "X Axis", 147, 74, 32, 12, false},
        {T_CONTROLKIND::CheckBox, IDC_APPLYTEX_PLANAR_Z, "Z Axis", 180, 74, 32, 12, false},
        {T_CONTROLKIND::CheckBox, IDC_APPLYTEX_CYLINDER_Y, "Y Axis", 114, 74, 32, 12, false},
        {T_CONTROLKIND::CheckBox, IDC_APPLYTEX_CYLINDER_X, "X Axis", 147, 74, 32, 12, false},
        {T_CONTROLKIND::CheckBox, IDC_APPLYTEX_CYLINDER_Z, "Z Axis", 180, 74, 32, 12, false},
        {T_CONTROLKIND::CheckBox, IDC_APPLYTEX_SPHERE_Y, "Y Axis", 114, 74, 32, 12, false},
        {T_CONTROLKIND::CheckBox, IDC_APPLYTEX_SPHERE_X, "X Axis", 147, 74, 32, 12, false},
        {T_CONTROLKIND::CheckBox, IDC_APPLYTEX_SPHERE_Z, "Z Axis", 180, 74, 32, 12, false},
        {T_CONTROLKIND::PushButton, IDC_APPLYTEX_SELECT_FACET, "Select Facet", 114, 74, 60, 14, false},
        {T_CONTROLKIND::Static, IDC_APPLYTEX_FACET, "-1", 178, 77, 35, 10, false},
        {T_CONTROLKIND::CheckBox, IDC_APPLYTEX_CHILDREN, "Affect Children", 114, 94, 99, 10},
        {T_CONTROLKIND::CheckBox, IDC_APPLYTEX_ROTATED, "Affected by Rotations", 114, 108, 99, 10},
        {T_CONTROLKIND::DefPushButton, IDOK, "OK", 106, 149, 50, 14},
        {T_CONTROLKIND::PushButton, IDCANCEL, "Cancel", 163, 149, 50, 14},
    },
};

namespace {

// A list row is used directly as the type number, so these texts must stay in the order of the
// APPLYTEX_TYPE_ values.
constexpr const char* kTypeTexts[kApplyTextureTypes] = {"Wrap", "Planar - Single Facet", "Planar - Whole Object", "Cylindrical",
                                                        "Spherical"};
// The kinds of the four projecting groups and the axes of their three buttons.
constexpr int32_t kGroupKinds[kApplyTextureWords] = {TEXMAP_BOX, TEXMAP_PLANAR, TEXMAP_CYLINDRICAL, TEXMAP_SPHERICAL};
constexpr int32_t kButtonAxes[kOrientationButtons] = {TEXMAP_AXIS_Y, TEXMAP_AXIS_X, TEXMAP_AXIS_Z};
// Rows follow GroupOfType and kGroupKinds, columns follow kButtonAxes; a button moved in one table
// has to move in the others, or a click would choose another axis.
constexpr int32_t kGroupButtons[kApplyTextureWords][kOrientationButtons] = {
    {IDC_APPLYTEX_WRAP_Y, IDC_APPLYTEX_WRAP_X, IDC_APPLYTEX_WRAP_Z},
    {IDC_APPLYTEX_PLANAR_Y, IDC_APPLYTEX_PLANAR_X, IDC_APPLYTEX_PLANAR_Z},
    {IDC_APPLYTEX_CYLINDER_Y, IDC_APPLYTEX_CYLINDER_X, IDC_APPLYTEX_CYLINDER_Z},
    {IDC_APPLYTEX_SPHERE_Y, IDC_APPLYTEX_SPHERE_X, IDC_APPLYTEX_SPHERE_Z},
};
constexpr int32_t kLastButton = kOrientationButtons - 1;

// Gives null unless the whole block fits in the dialogue data, so Load and Save can use its
// offsets without checks of their own.
uint8_t* Block() {
    auto* data = static_cast<uint8_t*>(gDialogueData);
    return data && DialDataRoom(data) >= kApplyTextureBlockSize ? data : nullptr;
}

std::string JoinRows(const std::vector<T_IMAGEITEM>& items) {
    std::string text;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) text += '\n';
        text += items[i].text;
    }
    return text;
}

}  // namespace

// Image 0 means no image and is offered only in the world and layout editors. Unused slots are
// skipped, so rows and image numbers differ: with slots 1 and 3 used in the world editor, rows 0,
// 1 and 2 are images 0, 1 and 3.
std::vector<T_IMAGEITEM> ImageListItems() {
    std::vector<T_IMAGEITEM> items;
    if (gEditorKind == EDITOR_WORLD || gEditorKind == EDITOR_LAYOUT) items.push_back({Msg(MSG_NO_IMAGE), 0});
    for (int32_t n = 1; n < gImageCount; ++n) {
        if (ImageSlotUsed(n)) items.push_back({ListedImageName(n), n});
    }
    return items;
}

// An image not in the list gives row 0, and so does an empty list, which a caller must tell apart
// itself.
int32_t ImageListRow(const std::vector<T_IMAGEITEM>& items, int32_t image) {
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].image == image) return int32_t(i);
    return 0;
}

// Combines the group's kind with the button's axis, as in TEXMAP_PLANAR | TEXMAP_AXIS_X for group
// 1, button 1. The indices are only asserted, so a group with no button down (-1) must go through
// GroupWord.
int32_t OrientationWord(int32_t group, int32_t button) {
    assert(group >= 0 && group < kApplyTextureWords && button >= 0 && button < kOrientationButtons);
    return kGroupKinds[group] | kButtonAxes[button];
}
int32_t OrientationButton(int32_t group, int32_t button) { return kGroupButtons[group][button]; }

// The single facet type has no orientation buttons and gives -1, on which ShowType and MappingType
// branch.
int32_t ApplyTextureChoices::GroupOfType(int32_t type) {
    switch (type) {
        case APPLYTEX_TYPE_WRAP: return 0;
        case APPLYTEX_TYPE_PLANAR: return 1;
        case APPLYTEX_TYPE_CYLINDRICAL: return 2;
        case APPLYTEX_TYPE_SPHERICAL: return 3;
        default: return -1;
    }
}

// Finds the pressed buttons by comparing each word with what the buttons would give. A word that
// matches none leaves down at -1, so no button shows as pressed, and a type out of range becomes
// wrap.
void ApplyTextureChoices::Load(const uint8_t* block) {
    facet = LoadI16(block, APPLYTEX_FACET);
    image = LoadI32(block, APPLYTEX_IMAGE);
    type = LoadI32(block, APPLYTEX_TYPE);
    if (type < 0 || type >= kApplyTextureTypes) type = APPLYTEX_TYPE_WRAP;
    for (int32_t g = 0; g < kApplyTextureWords; ++g) {
        const int32_t word = LoadI32(block, size_t(APPLYTEX_WORDS + 4 * g));
        down[g] = -1;
        for (int32_t b = 0; b < kOrientationButtons; ++b)
            if (word == OrientationWord(g, b)) down[g] = b;
    }
    children = LoadI32(block, APPLYTEX_CHILDREN) != 0;
    rotated = LoadI32(block, APPLYTEX_ROTATED) != 0;
}

// With no button down the last one, the Z axis, counts, so Save and MappingType still get a valid
// word.
int32_t ApplyTextureChoices::GroupWord(int32_t g) const { return OrientationWord(g, down[g] >= 0 ? down[g] : kLastButton); }

// Leaves the facet alone, which is only read from the block. Words are saved for the hidden groups
// too, so their choices survive a change of type.
void ApplyTextureChoices::Save(uint8_t* block) const {
    StoreI32(block, APPLYTEX_IMAGE, image);
    StoreI32(block, APPLYTEX_TYPE, type);
    for (int32_t g = 0; g < kApplyTextureWords; ++g) StoreI32(block, size_t(APPLYTEX_WORDS + 4 * g), GroupWord(g));
    StoreI32(block, APPLYTEX_CHILDREN, children ? 1 : 0);
    StoreI32(block, APPLYTEX_ROTATED, rotated ? 1 : 0);
}

int32_t ApplyTextureChoices::MappingType() const {
    const int32_t g = GroupOfType(type);
    return g < 0 ? TEXMAP_FIT : GroupWord(g);
}

// A single facet with children checked and rotation off gives TEXAPPLY_SINGLE_FACET |
// TEXAPPLY_CHILDREN.
int32_t ApplyTextureChoices::ApplyFlags() const {
    int32_t flags = type == APPLYTEX_TYPE_SINGLE_FACET ? TEXAPPLY_SINGLE_FACET : 0;
    if (children) flags |= TEXAPPLY_CHILDREN;
    if (rotated) flags |= TEXAPPLY_ROTATED;
    return flags;
}

// Works on one type's controls only, so a change needs two calls, one to hide the old type and one
// to show the new.
void ApplyTextureDialog::ShowType(DialogControls& c, int32_t type, bool show) {
    const int32_t g = ApplyTextureChoices::GroupOfType(type);
    if (g >= 0) {
        for (int32_t b = 0; b < kOrientationButtons; ++b) c.Show(kGroupButtons[g][b], show);
        return;
    }
    c.Show(IDC_APPLYTEX_SELECT_FACET, show);
    c.Show(IDC_APPLYTEX_FACET, show);
}

void ApplyTextureDialog::OnInit(DialogControls& c) {
    if (const uint8_t* block = Block()) choices_.Load(block);
    images_ = ImageListItems();
    c.SetText(IDC_APPLYTEX_IMAGE, JoinRows(images_));
    const int32_t row = ImageListRow(images_, choices_.image);
    c.SetListRow(IDC_APPLYTEX_IMAGE, images_.empty() ? -1 : row);
    std::string types;
    for (int32_t t = 0; t < kApplyTextureTypes; ++t) types += std::string(t ? "\n" : "") + kTypeTexts[t];
    c.SetText(IDC_APPLYTEX_TYPE, types);
    c.SetListRow(IDC_APPLYTEX_TYPE, choices_.type);
    c.SetText(IDC_APPLYTEX_FACET, choices_.facet == -1 ? std::string("None") : std::to_string(choices_.facet));
    // The controls on the shared spot are hidden first, then ShowType brings up one set; otherwise
    // those of several types could lie over each other.
    for (int32_t g = 0; g < kApplyTextureWords; ++g) {
        for (int32_t b = 0; b < kOrientationButtons; ++b) {
            c.SetCheck(kGroupButtons[g][b], choices_.down[g] == b);
            c.Show(kGroupButtons[g][b], false);
        }
    }
    c.Show(IDC_APPLYTEX_SELECT_FACET, false);
    c.Show(IDC_APPLYTEX_FACET, false);
    ShowType(c, choices_.type, true);
    c.Enable(IDOK, choices_.OkEnabled());
    c.SetCheck(IDC_APPLYTEX_CHILDREN, choices_.children);
    c.SetCheck(IDC_APPLYTEX_ROTATED, choices_.rotated);
}

// Type and buttons are already in choices_ from OnCommand, so only the rest is read here. It must
// run before Save, or the block would get the values loaded at the start. Without a selected row
// the image becomes 0.
void ApplyTextureDialog::ReadControls(DialogControls& c) {
    const int32_t row = c.ListRow(IDC_APPLYTEX_IMAGE);
    choices_.image = row >= 0 && row < int32_t(images_.size()) ? images_[size_t(row)].image : 0;
    choices_.children = c.Checked(IDC_APPLYTEX_CHILDREN);
    choices_.rotated = c.Checked(IDC_APPLYTEX_ROTATED);
}

bool ApplyTextureDialog::OnCommand(DialogControls& c, int32_t id, int32_t* endCode) {
    for (int32_t g = 0; g < kApplyTextureWords; ++g)
        for (int32_t b = 0; b < kOrientationButtons; ++b) {
            if (id != kGroupButtons[g][b]) continue;
            // A latched button stays down under the user's click; the others of its group go up.
            choices_.down[g] = b;
            for (int32_t k = 0; k < kOrientationButtons; ++k) c.SetCheck(kGroupButtons[g][k], k == b);
            return false;
        }
    switch (id) {
        case IDC_APPLYTEX_TYPE: {
            const int32_t type = c.ListRow(IDC_APPLYTEX_TYPE);
            if (type < 0 || type >= kApplyTextureTypes || type == choices_.type) return false;
            // Needs the old type, so it comes before choices_.type is overwritten.
            ShowType(c, choices_.type, false);
            ShowType(c, type, true);
            choices_.type = type;
            c.Enable(IDOK, choices_.OkEnabled());
            return false;
        }
        // The dialog closes for the facet pick, so position and choices are kept; saving them to
        // the block lets a later OnInit load them again. Nothing is applied yet.
        case IDC_APPLYTEX_SELECT_FACET: {
            const T_RECT32 r = c.WindowRect();
            RememberPosition(r.left, r.top);
            ReadControls(c);
            if (uint8_t* block = Block()) choices_.Save(block);
            gDialogueResult = int32_t(kApplyTexturePickFacet);
            *endCode = int32_t(kApplyTexturePickFacet);
            return true;
        }
        case IDOK: {
            if (!choices_.OkEnabled()) return false;
            ReadControls(c);
            if (uint8_t* block = Block()) choices_.Save(block);
            // Without a selected object the choices are still saved and the dialog still ends with
            // OK, but nothing is applied.
            if (gSelectedObject)
                ApplyTextureToFacet(LoadI16(gSelectedObject, OBJ_NUMBER), int16_t(choices_.facet), choices_.image,
                                    choices_.MappingType(), choices_.ApplyFlags());
            ResetPersistentPosition();
            *endCode = IDOK;
            return true;
        }
        case IDCANCEL:
            *endCode = IDCANCEL;
            return true;
        default: return false;
    }
}

namespace {

std::unique_ptr<BridgeDialog> MakeApplyTexture(const char*) { return std::make_unique<ApplyTextureDialog>(); }

// A result of cancel covers a runner or block that is not there, and any end code other than OK
// and the facet pick.
void LaunchApplyTexture(const char*) {
    gDialogueResult = DLGRESULT_CANCEL;
    DialogRunner* runner = CurrentDialogRunner();
    if (!runner || !Block()) return;
    ApplyTextureDialog dialog;
    const int32_t code = runner->RunModal(kApplyTextureTemplate, dialog);
    if (code == IDOK) gDialogueResult = DLGRESULT_OK;
    else if (code == int32_t(kApplyTexturePickFacet)) gDialogueResult = int32_t(kApplyTexturePickFacet);
    else gDialogueResult = DLGRESULT_CANCEL;
}

}  // namespace

void RegisterApplyTextureDialog() {
    RegisterBridgeDialog({"CEditWApplyTextureDlg", &kApplyTextureTemplate, MakeApplyTexture, LaunchApplyTexture});
}

// Filled by position, so the order here must match the members of T_TEXTOOLSETTINGS.
T_TEXTOOLSETTINGS GetTextureToolSettings() {
    return {gTextureMappingFacetSelection, gTextureMappingAllChildren, gTextureMappingPurge};
}

// The positions are shared with SetTextureMappingSettings, so changing one function without the
// other would mix up settings that are read out and put back. The array needs room for
// kTextureMappingSettings values.
void GetTextureMappingSettings(int32_t out[kTextureMappingSettings]) {
    out[0] = gTextureMappingType;
    out[1] = gTextureMappingType1State;
    out[2] = gTextureMappingType2State;
    out[3] = gTextureMappingType3State;
    out[4] = gTextureMappingType4State;
    out[5] = gTextureMappingAllChildren;
    out[6] = gTextureMappingAffectedByRotations;
}

// Position 5 also changes what GetTextureToolSettings returns, as both use
// gTextureMappingAllChildren.
void SetTextureMappingSettings(const int32_t in[kTextureMappingSettings]) {
    gTextureMappingType = in[0];
    gTextureMappingType1State = in[1];
    gTextureMappingType2State = in[2];
    gTextureMappingType3State = in[3];
    gTextureMappingType4State = in[4];
    gTextureMappingAllChildren = in[5];
    gTextureMappingAffectedByRotations = in[6];
}
