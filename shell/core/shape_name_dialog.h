// The numbers of the shape's name dialog (template 199 "Shape Name", class
// CEditSShnam), which serves EDIT_S_SHNAM; the dialog is one of the name
// dialogs (shell/core/name_dialog.h).
#pragma once

#include <cstdint>

constexpr int32_t IDD_SHAPE_NAME = 199;
constexpr int32_t IDC_SHAPE_NAME = 1270;
constexpr int32_t kShapeNameDialogChars = 31;

// The image's name dialog (template 187 "Image Name", class CImageName),
// which serves EDIT_P_NAME the same way: at most 31 characters.
constexpr int32_t IDD_IMAGE_NAME = 187;
constexpr int32_t IDC_IMAGE_NAME = 1271;
constexpr int32_t kImageNameDialogChars = 31;
