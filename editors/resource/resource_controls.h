// The resource editor's new controls: the 28 built-in item templates and
// Create Control, which picks one, puts it as the last child of the current
// dialogue's root (on the tab list when the focus can rest on it) and lets
// the user place it: a click puts it there at the template's size, a drag
// gives it the dragged size.
#pragma once

#include <cstdint>

constexpr int32_t kResItemTemplateCount = 28;
struct T_RESITEMTEMPLATE {
    int32_t nameMessage;  // the pick list's text
    const uint8_t* record;
};
extern const T_RESITEMTEMPLATE gResItemTemplates[kResItemTemplateCount];

// The lowest item id without an item; the item count grows (undo-saved) when
// it is the next one.
int32_t FreeItemId();
// Adds item template t (0..27) to the current dialogue as the root's last
// child, selected alone, in the open undo step: its id, or -1.
int32_t AddControlFromTemplate(int32_t t);

void ResourceCmd_CreateControl();
