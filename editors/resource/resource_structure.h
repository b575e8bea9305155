// The resource editor's commands on the structure of the current dialogue:
// deleting items with their subtrees, grouping the siblings that lie inside
// an item under it and giving an item's children back to its parent, making
// the selected items children of the primary one, the drawing order among
// siblings (an item drawn later lies in front), the tab list (the circular
// chain of the items the focus visits, entered from the root) and the redraw
// item. Each command is one undo step; the item and parent tables are
// rebuilt from the links afterwards.
#pragma once

#include <cstdint>

// True for the item types the focus can rest on (the tab list holds only them).
bool ResItemFocusable(int32_t type);
// Takes an item out of the tab list and out of its parent's children
// (undo-saved): 0, or -1 when it has no parent or its parent does not list it.
int32_t UnlinkItem(int32_t item);
// Deletes an item with its subtree (the root only loses its children): 0, or
// -1 when the block could not change.
int32_t DeleteItemTree(int32_t item);
// Appends an item to the end of the tab list (undo-saved); with no list it
// becomes the list and its entry.
void AppendToTabList(int32_t item);

void ResourceCmd_DeleteControl();
void ResourceCmd_GroupWithin();
void ResourceCmd_Ungroup();
void ResourceCmd_MakeChildren();
void ResourceCmd_SendToBack();
void ResourceCmd_BringToFront();
void ResourceCmd_SetTabList();
void ResourceCmd_AddToTabList();
void ResourceCmd_RedrawParent();
