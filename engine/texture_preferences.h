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
