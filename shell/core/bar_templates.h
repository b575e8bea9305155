// The dialog templates of the frame's dialog bars: the function bar (251,
// eight captions 1312 to 1319 in two rows of four) and the six editor status
// bars (21 dialog units high, the editor's title 1669 at the left).
#pragma once

#include "shell/core/dialog_framework.h"

constexpr int32_t IDC_STATUS_TITLE = 1669;
constexpr int32_t IDC_STATUS_MESSAGE = 1449;  // hidden until a message shows, across the value fields
constexpr int32_t IDC_STATUS_FIELD1 = 1450;   // the value fields, in the order the editor fills them
constexpr int16_t kStatusBarWidth = 400;      // dialog units; a wider bar gives its fields the extra
constexpr int16_t kStatusBarHeight = 21;

extern const T_DLGTEMPLATE kFunctionBarTemplate;
// The template of an editor status bar (276, 270, 273, 271, 424, 425); null
// for another number. Its value fields are its controls from IDC_STATUS_FIELD1 on.
const T_DLGTEMPLATE* EditorStatusTemplate(int32_t number);
