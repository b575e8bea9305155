// "Shape Normals" (dialog 448, class EditSNormalDlg), serving EDIT_S_NORM: it
// edits the smoothing angle of the shape normals, kept as its cosine in the
// world's environment record (ENV_SMOOTHING_COSINE), through a slider of
// whole degrees (2488, 0 .. 90) and an edit of degrees shown "%4.1f" (2489).
// Moving the slider sets the cosine and shows its angle in the edit; typing
// an angle of 0 .. 90 sets the cosine and moves the slider (other text
// changes nothing). There is no data block.
//
// Answers (gDialogueResult): OK 0x58000001, Cancel 0x58000002, "&Delete"
// (2490) 0x54000001, "&All" (2491) 0x54000002, "&Delete All" (2492)
// 0x54000003. One dialog object serves every run of the program.
#pragma once

#include <cstdint>

#include "shell/core/dialogue_bridge.h"

enum : int32_t {
    IDD_SHAPE_NORMALS = 448,
    IDC_NORMALS_SLIDER = 2488,
    IDC_NORMALS_ANGLE = 2489,
    IDC_NORMALS_DELETE = 2490,
    IDC_NORMALS_ALL = 2491,
    IDC_NORMALS_DELETE_ALL = 2492,
    kNormalsAngleMax = 90,
    kNormalsAngleChars = 10,
};
extern const T_DLGTEMPLATE kShapeNormalsTemplate;

void RegisterShapeNormalsDialog();
