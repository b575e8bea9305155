#include "shell/core/bar_templates.h"

#include <algorithm>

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

// A value field: its place in the bar, in dialog units.
struct T_FIELDPLACE {
    int16_t x, row, width;
};

// An editor status bar: the title at the left, the value fields on two rows
// after it, and the hidden message static across the fields.
T_DLGTEMPLATE StatusTemplate(int32_t number, const char* title, std::vector<T_FIELDPLACE> fields) {
    T_DLGTEMPLATE t{number, "", kStatusBarWidth, kStatusBarHeight, 8, "Sans Serif",
                    {{T_CONTROLKIND::Static, IDC_STATUS_TITLE, title, 1, 1, 72, 19}}};
    int16_t right = 0;
    for (size_t i = 0; i < fields.size(); ++i) {
        const T_FIELDPLACE& f = fields[i];
        t.controls.push_back({T_CONTROLKIND::Static, IDC_STATUS_FIELD1 + int32_t(i), "", f.x, int16_t(1 + 10 * f.row),
                              f.width, 9});
        right = std::max<int16_t>(right, int16_t(f.x + f.width));
    }
    t.controls.push_back({T_CONTROLKIND::Static, IDC_STATUS_MESSAGE, "", 76, 6, int16_t(right - 76), 9, false});
    return t;
}

const T_DLGTEMPLATE kStatusTemplates[] = {
    // two texts, the attribute, the mode string, a number, two positions
    StatusTemplate(BAR_WORLD_STATUS, "WORLD",
                   {{76, 0, 110}, {190, 0, 110}, {304, 0, 90}, {76, 1, 40}, {120, 1, 40}, {164, 1, 110}, {278, 1, 116}}),
    // name, points, facets, point, kind, range, coordinates, cel, step
    StatusTemplate(BAR_SHAPE_STATUS, "SHAPE",
                   {{76, 0, 110}, {190, 0, 60}, {254, 0, 60}, {318, 0, 76}, {76, 1, 70}, {150, 1, 70}, {224, 1, 90},
                    {318, 1, 36}, {358, 1, 36}}),
    // image number, name, width, height, selection x, y, w, h
    StatusTemplate(BAR_IMAGE_STATUS, "IMAGE",
                   {{76, 0, 50}, {130, 0, 136}, {270, 0, 60}, {334, 0, 60}, {76, 1, 40}, {120, 1, 40}, {164, 1, 40},
                    {208, 1, 40}}),
    // name, number, length, play, pitch, mark, zoom, play state
    StatusTemplate(BAR_SOUND_STATUS, "SOUND",
                   {{76, 0, 110}, {190, 0, 50}, {244, 0, 150}, {76, 1, 50}, {130, 1, 50}, {184, 1, 70}, {258, 1, 50},
                    {312, 1, 82}}),
    // item kind, name, index, value, x, y, w, h
    StatusTemplate(BAR_LAYOUT_STATUS, "LAYOUT",
                   {{76, 0, 110}, {190, 0, 110}, {304, 0, 44}, {352, 0, 42}, {76, 1, 40}, {120, 1, 40}, {164, 1, 40},
                    {208, 1, 40}}),
    // dialog, name, width, height, x, y, w, h; control, type, x, y, w, h
    StatusTemplate(BAR_RESOURCE_STATUS, "RESOURCE",
                   {{76, 0, 50}, {130, 0, 90}, {224, 0, 40}, {268, 0, 40}, {312, 0, 20}, {336, 0, 20}, {358, 0, 18},
                    {378, 0, 16}, {76, 1, 50}, {130, 1, 90}, {224, 1, 40}, {268, 1, 40}, {312, 1, 40}, {356, 1, 38}}),
    // page, key under the pointer; its plain, Shift and Ctrl bindings
    StatusTemplate(BAR_KEYS_STATUS, "KEYS",
                   {{76, 0, 170}, {250, 0, 144}, {76, 1, 104}, {184, 1, 104}, {292, 1, 102}}),
};

}  // namespace

const T_DLGTEMPLATE kFunctionBarTemplate = FunctionBarTemplate();

const T_DLGTEMPLATE* EditorStatusTemplate(int32_t number) {
    for (const T_DLGTEMPLATE& t : kStatusTemplates)
        if (t.number == number) return &t;
    return nullptr;
}
