// The texture-mapping preferences of the shell that the world editor's Apply
// Texture command hands its dialogue and takes back on OK, in the order of
// the dialogue's data block from offset 8: the mapping type index (0 to 4),
// the mapping words of "Wrap", "Planar - Whole Object", "Cylindrical" and
// "Spherical", "Affect Children" (0/1) and "Affected by Rotations" (0/1).
// Declared here and defined by the shell (shell/core/texture_dialogs.cpp).
#pragma once

#include <cstdint>

constexpr int32_t kTextureMappingSettings = 7;
void GetTextureMappingSettings(int32_t out[kTextureMappingSettings]);
void SetTextureMappingSettings(const int32_t in[kTextureMappingSettings]);

// The texture manipulator's facet selection (TEXTOOL_SELECT_...), "Apply to
// all children" and "Purge 'textures used' entries" (0/1 each), kept with the
// texture-mapping preferences.
enum : int32_t {
    TEXTOOL_SELECT_SINGLE = 0,
    TEXTOOL_SELECT_COLOUR_RANGE = 1,
    TEXTOOL_SELECT_ALL = 2,
};
struct T_TEXTOOLSETTINGS {
    int32_t facetSelection, allChildren, purge;
};
T_TEXTOOLSETTINGS GetTextureToolSettings();

// The texture manipulator's window, run by the world editor itself:
// "MANIP_TEXTURE" opens it (turning texture manipulation on) or polls it, a
// name beginning "~" closes it. False when the shell cannot make the window.
// Defined by the shell (shell/core/polled_launchers.cpp).
bool Launch_MANIP_TEXTURE(const char* name);
