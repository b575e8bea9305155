// "Animation" (dialog 189, class CEditSAnim, on CPersistentDialog), serving
// EDIT_S_ANIM for the shape editor's animation loop: it shows the current
// cell, the number of cells and the marked cell of its data block (byte,
// byte, int16) and ends at once with the command of the button pressed,
// which the loop runs before opening it again at the same place. "Close"
// forgets the place and ends with OK.
#pragma once

#include <cstdint>

#include "shell/core/dialogue_bridge.h"

enum : int32_t {
    IDD_SHAPE_ANIMATION = 189,
    IDC_ANIM_CURRENT = 1049,
    IDC_ANIM_CELLS = 1050,
    IDC_ANIM_MARKED = 1441,
    IDC_ANIM_PREVIOUS = 1953,
    IDC_ANIM_NEXT = 1954,
    IDC_ANIM_MARK = 1440,
    IDC_ANIM_COPY = 1914,
    IDC_ANIM_TWEEN = 1675,
    IDC_ANIM_DELETE = 1955,
    IDC_ANIM_FIRST = 1915,
    IDC_ANIM_BEFORE = 1916,
    IDC_ANIM_AFTER = 1917,
    IDC_ANIM_LAST = 1918,
};
extern const T_DLGTEMPLATE kShapeAnimationTemplate;

void RegisterShapeAnimationDialog();
