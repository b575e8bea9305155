// Images between worlds and files: image chunks ("SPRT" files or the SPRT
// member of a container) read into a block of their own, offered in the image
// picker and merged into the world's images with identical images reused; a
// chosen set of images written as a new chunk; and pictures (PCX, BMP, PNG)
// read and written through the image codec library.
//
// Everything read is checked before it is used: a damaged chunk or picture is
// refused with a message and changes nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/dialogue/pick_lists.h"

// The picture format proposed for an export name without a known extension.
extern uint8_t gDefaultPictureFormat;
// The row length of the picture pixels an import hands to AddImage.
extern int16_t gImportStride;

// The formats of the codec's save entry, and the extension texts that pick them.
enum : int32_t {
    PICTUREFMT_BMP = 0,
    PICTUREFMT_PNG = 1,
    PICTUREFMT_PCX = 3,
    PICTUREFMT_UNWRITTEN = -2,  // a known picture extension the codec does not write
    PICTUREFMT_UNKNOWN = -1,
};
// The format an export name asks for (from the text after its first "." of
// the upper-cased name).
int32_t PictureFormatOfName(const std::string& name);

// Reads the image chunk file `path` into gLoadedImageBlock (checked as a load
// checks it) and lists its images: with the picker the ones the user chose,
// else every used one. Inside the image editor the user is asked whether to
// remap the images to the world palette (Cancel gives up). The list (entries
// {name, loaded number}, null-name ended; FreeMemory) or null.
T_PICKENTRY* LoadImageChunkFile(const char* path, bool withPicker);
// Adds the listed images of the loaded chunk to the world's (a slot without
// data adds nothing, its entry's number becomes 0): an image equal
// to one already there (words and pixels) reuses it (its entry's number
// becomes minus that number), the others are added (the entry's number
// becomes the new one) with their names, a clashing name given the number
// suffix. Frees the loaded chunk. All or none: when an image cannot be added
// or the display refuses the images (a message says why), the world's images
// are put back as they were. 0, or -1.
int32_t MergeLoadedImages(T_PICKENTRY* list);
// Frees the loaded chunk without merging.
void FreeLoadedImages();
// A complete image chunk of the listed images (numbers 1..N-1 of the world's
// chunk), renumbered 1.. in list order, with their names; the list's
// numbers become the new ones. Empty when nothing is listed or no memory.
std::vector<uint8_t> BuildImageBlockForExport(T_PICKENTRY* list);

// Adds the picture file `path` (any form the codec reads) as a new image,
// named after the file; an image equal to the picture already there is
// reused. remap: the pixels are mapped to the world palette through the
// picture's palette. The image number, or -1 (after a message saying why).
int32_t ImportImageAsTexture(const char* path, bool remap);
// Imports the picture at `path` as the image editor's Import Picture does
// once the file is chosen (the remap question, the naming step). The new
// image's number, or -1.
int32_t ImportPictureFile(const char* path);
// Writes the current image to `path` as the export does once the name is
// chosen. 0, or -1.
int32_t ExportPictureFile(const char* path);

// ---- the commands ------------------------------------------------------------------------------------
void LoadImageSelection();
void SaveImageSelection();
void ImportImageFile();
void ExportImageFile();
