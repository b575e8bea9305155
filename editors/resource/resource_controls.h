// The resource editor's new controls: the 28 built-in item templates and
// Create Control, which picks one, puts it as the last child of the current
// dialogue's root (on the tab list when the focus can rest on it) and lets
// the user place it: a click puts it there at the template's size, a drag
// gives it the dragged size. Place Copy and Duplicate Control copy the
// primary item (Duplicate with its subtree) beside it and put the copy's
// top-left corner where the user clicks next.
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

// Puts a copy of item `source` (its record as it stands, a new id, no
// children) as the last child of `parent`, in the open undo step: the new id, or -1.
int32_t InsertItemCopy(int32_t source, int32_t parent);
// The same for the item and its whole subtree (children in order): the id of the top copy, or -1.
int32_t CopyItemTree(int32_t source, int32_t parent);

void ResourceCmd_CreateControl();
void ResourceCmd_PlaceCopy();
void ResourceCmd_DuplicateControl();
