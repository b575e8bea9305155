// The world editor's Apply texture command: it runs the dialogue
// EDIT_W_APPLYTEXTURE on a data block filled from the shell's texture-mapping
// preferences (engine/texture_preferences.h), waits for a facet pick in the
// view when the dialogue asks for one, and on OK keeps the dialogue's choices
// as the preferences. The dialogue itself applies the texture
// (ApplyTextureToFacet, world_texture_mapping.h).
#pragma once

#include <cstdint>

// The dialogue's data block.
enum : int32_t {
    APPLYTEX_FACET = 0,      // i16 in an i32: the picked facet, -1 none
    APPLYTEX_IMAGE = 4,      // i32 world image number, 0 removes the texture
    APPLYTEX_TYPE = 8,       // i32 mapping type index 0..4
    APPLYTEX_WORDS = 12,     // i32 x 4: the mapping words of Wrap, Planar, Cylindrical, Spherical
    APPLYTEX_CHILDREN = 28,  // i32 "Affect Children" 0/1
    APPLYTEX_ROTATED = 32,   // i32 "Affected by Rotations" 0/1
    kApplyTextureBlockSize = 36,
    kApplyTextureWords = 4,
};
// The mapping type indexes of the dialogue's list.
enum : int32_t {
    APPLYTEX_TYPE_WRAP = 0,
    APPLYTEX_TYPE_SINGLE_FACET = 1,
    APPLYTEX_TYPE_PLANAR = 2,
    APPLYTEX_TYPE_CYLINDRICAL = 3,
    APPLYTEX_TYPE_SPHERICAL = 4,
    kApplyTextureTypes = 5,
};
// The dialogue's result that asks for a facet pick in the view.
constexpr uint32_t kApplyTexturePickFacet = 0x55000112;
constexpr const char* kApplyTextureDialogue = "EDIT_W_APPLYTEXTURE";

struct T_PICKRESULT;
// Waits until the pointer buttons are up, then until one is pressed, and
// picks the object and facet under the pointer (both 0 for nothing); false
// when the program is asked to quit meanwhile.
bool PickAtNextClick(T_PICKRESULT* pick);

// World command 0x4D0080B3, "Apply texture".
void WorldCmd_ApplyTexture();

// World command 0x4D0080BD, "Texture Coordinates": runs the dialogue
// EDIT_W_TEXCOORDS on an i32 block holding -1; while the dialogue answers
// kApplyTexturePickFacet ("Choose"), waits for a click in the view, puts the
// facet picked on the selected object in the block and runs it again. The
// object's drag handles are hidden meanwhile.
constexpr const char* kTextureCoordsDialogue = "EDIT_W_TEXCOORDS";
constexpr int32_t kTexCoordsNewRun = -1;
constexpr int32_t kTexCoordsMissedPick = -2;  // back from a click that missed the object
void WorldCmd_TextureCoordinates();
