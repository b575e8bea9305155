// The resource editor's view of the current dialogue block: its item and
// parent tables, the items' rectangles on the screen, the drawing of the
// dialogue as it will look with the selected items framed, hit-testing,
// the selection and the pointer commands (select, move and resize with the
// frame and its handles, editors/common/frame_handles.h), and the steps
// through the items by their structure.
//
// Item positions (slots 1 to 4: x, y, width, height, relative to the
// parent): x = -32768 centres the item, another negative x counts from the
// parent's right edge, a width below 1 reaches to the parent's right edge
// less a margin; y and height likewise. The anchoring flags (RESANCHOR_) say
// which of these rules an item's slots follow.
#pragma once

#include <cstddef>
#include <cstdint>

#include "editors/common/frame_handles.h"

// ---- options (the status block keeps copies) -----------------------------------------------------
extern uint8_t gResShowAnchors;       // draw the anchoring lines of the primary item
extern uint8_t gResMinSizeFromSlots;  // a container's least size comes from its children's slots
extern uint8_t gResUseTypeSpacing;
extern uint8_t gResShowTabNumbers;    // draw each item's place in the tab list
extern uint8_t gResConfineToParent;   // a dragged item stays inside its parent

// ---- the current dialogue -------------------------------------------------------------------------
constexpr int32_t kResItemSlots = 4096;
extern int16_t gResCurrentDialogue;  // from 0 in storage order
extern uint8_t* gResDialogueRoot;    // inside gWorldResourceBlock, or null
extern uint8_t* gResItemTable[kResItemSlots];
extern int16_t gResParentTable[kResItemSlots];
extern int16_t gResItemCount;        // highest item id + 1
extern int16_t gResDialogueBounds[4];  // left, top, right, bottom of the root on the screen
extern int16_t gResDialogueOrigin[2];  // root slots 1 and 2; -1 without a resource block
extern uint8_t gResQuietRebuild;
// The data block the editor draws with (Buffer slots read 0 in the editor):
// kResDataBufferSize bytes, the data block from kResDataBlockAt on.
constexpr int32_t kResDataBufferSize = 32968;
constexpr int32_t kResDataBlockAt = 200;
extern uint8_t gResDataBuffer[kResDataBufferSize];

// ---- the selection --------------------------------------------------------------------------------
constexpr int32_t kResSelectionSlots = 100;
struct T_RESSELECTION {
    int16_t item;   // -1 free
    int16_t next;   // -1 end
    uint8_t* record;
};
extern T_RESSELECTION gResSelection[kResSelectionSlots];
extern int16_t gResSelectionHead;  // its item is the primary selection; -1 none
extern int16_t gResSelectionFree;
extern int16_t gResHandleSize;     // half-size of the handles (5 x 5 squares)
extern int16_t gResHitItem;        // found by the last hit test, -1 none
extern int16_t gResClickPoint[2];  // where the click that 0x4D00F011 handles was

// Anchoring flags of GetItemRect / SetItemRect.
enum : uint8_t {
    RESANCHOR_RIGHT = 0x01,       // x from the parent's right edge
    RESANCHOR_WIDTH_FILL = 0x02,  // the width reaches to the parent's right edge less a margin
    RESANCHOR_BOTTOM = 0x04,      // y from the parent's bottom edge
    RESANCHOR_HEIGHT_FILL = 0x08,
    RESANCHOR_CENTRE_X = 0x10,
    RESANCHOR_CENTRE_Y = 0x20,
};
// Style bits of slot 5 the view reads.
enum : uint32_t {
    RESSTYLE_CHILDREN_HIDDEN = 0x100,
    RESSTYLE_SELECTABLE = 0x8000,
    RESSTYLE_HIDDEN = 0x40000000,
};
// The colours of the view's frames (palette indices).
enum : uint8_t {
    RESCOLOUR_TAB_FRAME = 1,
    RESCOLOUR_ANCHOR = 2,
    RESCOLOUR_SELECTION = 3,
    RESCOLOUR_TAB_FILL = 13,
    RESCOLOUR_DRAG = 15,
};

// ---- interfaces -------------------------------------------------------------------------------------
// The screen's width and height (640 x 480 without a display).
void ResourceScreenSize(int32_t* w, int32_t* h);
// Rebuilds the view of the current dialogue block, reselects the primary
// item alone and refreshes.
void LoadCurrentDialogue();
// index < 1 refills the item table from the block's records; index >= 0 then
// fills the parent table from the links, from that item on.
void BuildItemTable(uint8_t* root, int32_t index);
// The item's rectangle on the screen and its anchoring flags.
T_SCREENRECT GetItemRect(int32_t item, uint8_t* flags);
// The inverse: records slots 1 to 4 for undo and stores the item's slots.
void SetItemRect(int32_t item, const T_SCREENRECT& r, uint8_t flags);
// Draws the whole view and presents it.
void RefreshResourceEditor();
// 1 when a handle of the primary item was hit; gResHitItem the deepest item
// under the point.
int32_t HitTestDialogue(int32_t index, int32_t x, int32_t y);
// The drag loop: follows the pointer while its main button is held, from
// `handle` (1..9) or the handle under the pointer (0). Returns the edges moved;
// r holds the normalised result. `moved` is told each new rectangle.
uint8_t DragItemRectangle(T_SCREENRECT* r, const T_DRAGBOUND* inner, const T_DRAGBOUND* outer,
                          const T_DRAGGRID* grid, int32_t s, int32_t handle, void (*moved)(const T_SCREENRECT&));

void ClearSelection();
int32_t AddToSelection(int32_t item);
int32_t RemoveFromSelection(int32_t item);
void SelectItem(int32_t item, bool toggle);
// The primary selection's item, -1 none.
int32_t PrimaryItem();

// Fills the status block from a point (asPoint) or a rectangle (null: no
// position); `redraw` then shows it.
void UpdateResourceStatus(const int16_t* xywh, bool asPoint, bool redraw);
// Called by the view after the status block changed (the mode redraws its bar).
extern void (*gResourceStatusChanged)();

// ---- commands -----------------------------------------------------------------------------------------
void ResourceCmd_Click();
void DragCurrentControl();
void ResourceCmd_NextControl();
void ResourceCmd_PreviousControl();
void ResourceCmd_NextSibling();
void ResourceCmd_PreviousSibling();
void ResourceCmd_FirstChild();
void ResourceCmd_Parent();
void ResourceCmd_NextInTabList();
void ResourceCmd_PreviousInTabList();
void ResourceCmd_SelectAll();

// ---- the status block (the data block of MENU_E_STATUS) -----------------------------------------------
enum : int32_t {
    RESSTATUS_FLAGS = 0,        // uint16 RESSTATUSF_
    RESSTATUS_DIALOGUE = 2,     // int16 current dialogue, from 1
    RESSTATUS_NAME = 4,         // Ref32 its name
    RESSTATUS_WIDTH = 8,        // int16
    RESSTATUS_HEIGHT = 10,      // int16
    RESSTATUS_X = 12,           // int16 pointer or rectangle, from the dialogue's left edge
    RESSTATUS_Y = 14,           // int16 from its top edge
    RESSTATUS_RECT_W = 16,
    RESSTATUS_RECT_H = 18,
    RESSTATUS_ITEM = 20,        // int16 the current control's index
    RESSTATUS_TYPE_NAME = 22,   // Ref32 its type's name
    RESSTATUS_SLOTS = 26,       // int16 x 4: its slots 1 to 4
    RESSTATUS_SHOW_ANCHORS = 34,
    RESSTATUS_MIN_FROM_SLOTS = 35,
    RESSTATUS_TYPE_SPACING = 36,
    RESSTATUS_TAB_NUMBERS = 37,
    RESSTATUS_GAP = 38,         // int16 the default gap of Compress
    kResStatusSize = 40,
    // The menus' lights follow the status fields; the shared commands' lights
    // and the editor kind stand in front of the block (editors/common/editor_frame.h).
    RESMENU_LIGHTS = 40,        // uint8[16]: lit bits of the editor's codes 0x4D00F000 + n
    RESMENU_COMMON_LIGHTS = -9, // uint8[8]: lit bits of the shared codes 0x4D020000 + n
    RESMENU_EDITOR_KIND = -1,
    kResMenuBefore = 9,
    kResMenuAfter = 56,
};
enum : uint16_t {
    RESSTATUSF_POINT = 1,
    RESSTATUSF_RECT = 3,
    RESSTATUSF_NO_DIALOGUE = 4,
    RESSTATUSF_CONTROL = 8,
};
constexpr int16_t kResDefaultGap = 2;
// The menu area: the status block and the lights.
extern uint8_t* const gResEditorStatus;
