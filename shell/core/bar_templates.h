// The dialog templates of the frame's dialog bars: the function bar (251,
// eight captions 1312 to 1319 in two rows of four) and the six editor status
// bars (21 dialog units high, the editor's title 1669 at the left).
#pragma once

#include "shell/core/dialog_framework.h"

constexpr int32_t IDC_STATUS_TITLE = 1669;

extern const T_DLGTEMPLATE kFunctionBarTemplate;
// The template of an editor status bar (276, 270, 273, 271, 424, 425); null for another number.
const T_DLGTEMPLATE* EditorStatusTemplate(int32_t number);
