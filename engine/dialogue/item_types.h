// The handlers of the item types: root items (the background, menu, dialog box
// and toolbox roots), menu entries (plain, radio, check, cascade and drop-down),
// the simple items (group box, text control or push button, toggle
// button, enumerated button, radio button, check box, pane and tab) and the
// editable fields and text page. Each is a T_ITEMHANDLER; gDialItemHandlers
// holds them by type.
#pragma once

#include <cstdint>

#include "engine/dialogue/items.h"

// Root items: the frame, the dialogue's kind at opening, and the one step of
// a focus move across dialogues (external message).
int32_t BackgroundRootItem(T_DIALMSG* msg);
int32_t MenuRootItem(T_DIALMSG* msg);
int32_t DialogBoxRootItem(T_DIALMSG* msg);
int32_t ToolboxRootItem(T_DIALMSG* msg);

// Dialogue flags the roots set at opening.
enum : uint32_t {
    DIALFLAG_TOOL_DIALOGUE = 0x5000000,  // no foreign hot keys; a press on the background ends the run
    DIALFLAG_TOOLBOX = 0x8000000,        // opening it by name does not take the focus
};

// Menu entries.
int32_t CascadeEntryItem(T_DIALMSG* msg);
int32_t DropDownEntryItem(T_DIALMSG* msg);
int32_t MenuEntryItem(T_DIALMSG* msg);
int32_t RadioEntryItem(T_DIALMSG* msg);
int32_t CheckEntryItem(T_DIALMSG* msg);
// State bits of menu entries.
enum : uint32_t {
    ENTRYSTATE_HIGHLIGHT = 0x10000,
    ENTRYSTATE_OPENING = 0x20000,
};
// Scan codes the menus move by; -3 and -2 are Left and Right handed up from a submenu.
enum : int16_t {
    MENUKEY_UP = 0x68,
    MENUKEY_DOWN = 0x70,
    MENUKEY_LEFT = 0x6B,
    MENUKEY_RIGHT = 0x6D,
    MENUKEY_LEFT_UP = -3,
    MENUKEY_RIGHT_UP = -2,
};
// The cascade mark character of cascade entries.
constexpr char kCascadeMark = 16;

// Buttons, panes and static items.
int32_t BoxControlItem(T_DIALMSG* msg);
int32_t TextControlItem(T_DIALMSG* msg);
int32_t ToggleButtonItem(T_DIALMSG* msg);
int32_t EnumeratedButtonItem(T_DIALMSG* msg);
int32_t RadioButtonItem(T_DIALMSG* msg);
int32_t CheckBoxItem(T_DIALMSG* msg);
int32_t PaneItem(T_DIALMSG* msg);
int32_t TabItem(T_DIALMSG* msg);

// Editable fields: the text line, the object and shape name fields and the
// number field; the multi-line text page.
int32_t TextLineItem(T_DIALMSG* msg);
int32_t ObjectNameItem(T_DIALMSG* msg);
int32_t ShapeNameItem(T_DIALMSG* msg);
int32_t NumberFieldItem(T_DIALMSG* msg);
int32_t TextPageItem(T_DIALMSG* msg);
// The sliders (horizontal, vertical), drawn and driven by engine/dialogue/scroll_bars.h.
int32_t SliderHItem(T_DIALMSG* msg);
int32_t SliderVItem(T_DIALMSG* msg);

// Items that choose and show: the colour chart (one colour or a run picked by
// the pointer), the scroll box (scrolls the records its children show), the
// list box (a selected line of a text) and the object view (an object's
// subtree rendered by a camera the user turns by dragging).
int32_t ColourChartItem(T_DIALMSG* msg);
int32_t ScrollBoxItem(T_DIALMSG* msg);
int32_t ListBoxItem(T_DIALMSG* msg);
int32_t ObjectTreeItem(T_DIALMSG* msg);
// The buttons' double-click guards forget the last press (the dialogue
// manager starts afresh).
void ForgetItemPresses();
// Set while the palette dialogues want the lit-colour ranges marked on colour charts.
extern uint8_t gShowShadeMarks;

