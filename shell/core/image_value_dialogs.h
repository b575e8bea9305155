// The image editor's number dialogs, each serving one engine dialogue
// through the dialogue bridge: Create Image (EDIT_P_SIZE2, the new image's
// width and height, closed with its only button), Rescale Image
// (EDIT_P_SCALE, width and height), Crop to Size (EDIT_P_SIZE, x, y, width,
// height) and Hotspot (EDIT_P_HOTSP, x and y).
//
// Each block is a row of int16 values in the order of the dialog's edits.
// A dialog shows the block's values when it opens; OK (Close) checks every
// edit as a whole number 0..9999 (a field that is not gets the framework's
// message and the focus, and the dialog stays open), writes the values back
// as 16-bit numbers and answers 0x58000001. Cancel answers 0x58000002 and
// writes nothing.
#pragma once

#include <cstdint>

enum : int32_t {
    IDD_IMAGE_CREATE_SIZE = 284,
    IDD_IMAGE_RESCALE = 285,
    IDD_IMAGE_CROP = 286,
    IDD_IMAGE_HOTSPOT = 287,
};
enum : int32_t {
    IDC_IMAGE_CREATE_WIDTH = 1781,
    IDC_IMAGE_CREATE_HEIGHT = 1782,
    IDC_IMAGE_RESCALE_WIDTH = 1833,
    IDC_IMAGE_RESCALE_HEIGHT = 1834,
    IDC_IMAGE_CROP_X = 1835,
    IDC_IMAGE_CROP_Y = 1836,
    IDC_IMAGE_CROP_WIDTH = 1837,
    IDC_IMAGE_CROP_HEIGHT = 1838,
    IDC_IMAGE_HOTSPOT_X = 1839,
    IDC_IMAGE_HOTSPOT_Y = 1840,
    IDC_IMAGE_VALUE_SPARE = 1826,  // a hidden edit of the four templates
};
// The values' range.
constexpr int32_t kImageValueMin = 0;
constexpr int32_t kImageValueMax = 9999;

// Makes the four dialogs available to the bridge (both hosts call it at start).
void RegisterImageValueDialogs();
