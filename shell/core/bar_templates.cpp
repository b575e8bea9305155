#include "shell/core/bar_templates.h"

#include "shell/core/frame_bars.h"
#include "shell/core/menu_captions.h"

namespace {

T_DLGTEMPLATE FunctionBarTemplate() {
    T_DLGTEMPLATE t{BAR_FUNCTION, "Button Commands", 330, 30, 8, "Sans Serif", {}};
    for (int k = 0; k < kFunctionBarCaptions; ++k)
        t.controls.push_back({T_CONTROLKIND::Static, IDC_FUNCTION_CAPTION1 + k, "", int16_t(6 + 80 * (k % 4)),
                              int16_t(4 + 13 * (k / 4)), 74, 10});
    return t;
}

T_DLGTEMPLATE StatusTemplate(int32_t number, const char* title) {
    return {number, "", 400, 21, 8, "Sans Serif", {{T_CONTROLKIND::Static, IDC_STATUS_TITLE, title, 1, 1, 72, 19}}};
}

const T_DLGTEMPLATE kStatusTemplates[] = {
    StatusTemplate(BAR_WORLD_STATUS, "World Editor"),       StatusTemplate(BAR_SHAPE_STATUS, "Shape Editor"),
    StatusTemplate(BAR_IMAGE_STATUS, "Image Editor"),       StatusTemplate(BAR_SOUND_STATUS, "Sound Editor"),
    StatusTemplate(BAR_LAYOUT_STATUS, "Layout Editor"),     StatusTemplate(BAR_RESOURCE_STATUS, "Resource Editor"),
};

}  // namespace

const T_DLGTEMPLATE kFunctionBarTemplate = FunctionBarTemplate();

const T_DLGTEMPLATE* EditorStatusTemplate(int32_t number) {
    for (const T_DLGTEMPLATE& t : kStatusTemplates)
        if (t.number == number) return &t;
    return nullptr;
}
