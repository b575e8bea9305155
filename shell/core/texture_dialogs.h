// The Apply Texture dialog (dialog 492, class CEditWApplyTextureDlg) that
// serves the world editor's EDIT_W_APPLYTEXTURE, and the image lists of the
// texture dialogs.
//
// The dialog works on the command's data block (editors/world/
// world_texture_commands.h): an image, one of five mapping types, an
// orientation per projecting type, "Affect Children" and "Affected by
// Rotations". OK applies the texture to the selected object
// (ApplyTextureToFacet) and ends with 0x58000001; Cancel 0x58000002; "Select
// Facet" keeps the choices in the block and ends with 0x55000112, and the
// command reopens the dialog, at the same place, after the user has clicked a
// facet in the view.
//
// The orientation groups are three latching buttons each (Y, X and Z axis);
// one group shows at a time, the current type's. ApplyTextureChoices holds
// the dialog's state and logic apart from its widgets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "editors/world/world_texture_commands.h"
#include "shell/core/dialogue_bridge.h"

constexpr int32_t IDD_APPLY_TEXTURE = 492;
enum : int32_t {
    IDC_APPLYTEX_TYPE = 2711,
    IDC_APPLYTEX_WRAP_Y = 2712,
    IDC_APPLYTEX_WRAP_X = 2713,
    IDC_APPLYTEX_WRAP_Z = 2714,
    IDC_APPLYTEX_IMAGE = 2715,
    IDC_APPLYTEX_PLANAR_Y = 2717,
    IDC_APPLYTEX_PLANAR_X = 2718,
    IDC_APPLYTEX_PLANAR_Z = 2719,
    IDC_APPLYTEX_CYLINDER_Y = 2720,
    IDC_APPLYTEX_CYLINDER_X = 2721,
    IDC_APPLYTEX_CYLINDER_Z = 2722,
    IDC_APPLYTEX_SELECT_FACET = 2723,
    IDC_APPLYTEX_FACET = 2724,
    IDC_APPLYTEX_CHILDREN = 2758,
    IDC_APPLYTEX_ROTATED = 2760,
    IDC_APPLYTEX_SPHERE_Y = 2780,
    IDC_APPLYTEX_SPHERE_X = 2781,
    IDC_APPLYTEX_SPHERE_Z = 2782,
};
constexpr int32_t kOrientationButtons = 3;  // Y, X, Z axis

extern const T_DLGTEMPLATE kApplyTextureTemplate;

// One row of an image list: its text and the image number it stands for.
struct T_IMAGEITEM {
    std::string text;
    int32_t image;
};
// The world's images for a list: in the world and layout editors first the
// no-image row (data 0); then every image slot 1 .. gImageCount - 1 in use,
// by its name or, without one, its default name (the number in three digits).
std::vector<T_IMAGEITEM> ImageListItems();
// The row whose image is `image`, else row 0.
int32_t ImageListRow(const std::vector<T_IMAGEITEM>& items, int32_t image);

// The dialog's state over the data block.
struct ApplyTextureChoices {
    int32_t facet = -1;
    int32_t image = 0;
    int32_t type = APPLYTEX_TYPE_WRAP;
    // Per projecting group (Wrap, Planar, Cylindrical, Spherical): the button
    // down (0 Y, 1 X, 2 Z), -1 none.
    int32_t down[kApplyTextureWords] = {-1, -1, -1, -1};
    bool children = false;
    bool rotated = false;

    void Load(const uint8_t* block);
    void Save(uint8_t* block) const;
    // The mapping word that group `g` saves: its button's, the third's when none is down.
    int32_t GroupWord(int32_t g) const;
    // The group of a projecting type (-1 for "Planar - Single Facet").
    static int32_t GroupOfType(int32_t type);
    bool OkEnabled() const { return type != APPLYTEX_TYPE_SINGLE_FACET || facet != -1; }
    // The mapping type word and the apply flags OK passes.
    int32_t MappingType() const;
    int32_t ApplyFlags() const;
};
// The mapping word of button b (0 Y, 1 X, 2 Z) of group g.
int32_t OrientationWord(int32_t group, int32_t button);
// The control of button b of group g.
int32_t OrientationButton(int32_t group, int32_t button);

class ApplyTextureDialog : public BridgeDialog {
public:
    const char* ClassName() const override { return "CEditWApplyTextureDlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::PersistentDialog; }
    void OnInit(DialogControls& controls) override;
    bool OnCommand(DialogControls& controls, int32_t id, int32_t* endCode) override;
    const ApplyTextureChoices& Choices() const { return choices_; }

private:
    void ShowType(DialogControls& c, int32_t type, bool show);
    void ReadControls(DialogControls& c);
    ApplyTextureChoices choices_;
    std::vector<T_IMAGEITEM> images_;
};

void RegisterApplyTextureDialog();
