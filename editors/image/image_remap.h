// The image editor's palette remapping: an image's pixels rewritten to the
// nearest colours of the world palette (gPaletteRgb, colours 16 to 255) and
// its palettes made to agree with the world's.
#pragma once

#include <cstdint>

// Remaps image `slot`: its pixels through the table of its own palette, or
// of the shared palette (colour 0 then stays 0), when that palette differs
// from the world's; then an own palette becomes the world palette (dropped
// when the shared palette is the world's), and an image without one that is
// shown with a shared palette other than the world's gets the world palette
// as its own.
void RemapImageToPalette(int32_t slot);
// Re&map: the current image; Remap &All Images: every image, the world
// palette the shared one and the own palettes gone.
void RemapCurrentImageToPalette();
void RemapAllImagesCommand();
// (Defined beside the transforms, in image_transforms.cpp.)
