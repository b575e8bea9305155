// Menu entries: plain, radio and check entries are chosen; cascade and
// drop-down entries open the dialogue their slot 8 names as a child of their
// menu. Keys move the focus along a menu and between a submenu and its parent
// by rewriting the event and having the run deliver it again.
#include <algorithm>

#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/drawing.h"
#include "engine/dialogue/field_utils.h"
#include "engine/dialogue/focus.h"
#include "engine/dialogue/input.h"
#include "engine/dialogue/item_services.h"
#include "engine/dialogue/item_types.h"
#include "engine/dialogue/manager.h"
#include "engine/dialogue/resources.h"

namespace {

// Handles the draw, open, focus and input messages of the menu entry types, which all go through
// one handler that branches on the entry kind. Choosing entries change their value slot if they
// have one and then mark themselves activated; submenu entries set the position of the next
// dialogue, mark themselves activated and track the request with a state bit. The open child and
// its return item in the dialogue table tell an entry whether a submenu is showing and whether it
// opened it. Arrow keys that cross menus work in two steps: the focus moves first, then the event,
// often rewritten, is delivered again to the entry that now has the focus.
enum : int32_t { SLOT_OWN = 12, SLOT_ON = 12, SLOT_OFF = 13 };
constexpr uint16_t kEnter = 13;
constexpr uint16_t kTabCharacter = 9;
constexpr uint32_t kEntryOpenClears = ITEMFLAG_INDENTED | ITEMFLAG_FRAME_NORMAL;
constexpr uint32_t kAlignBits = ITEMFLAG_HALIGN_MASK | ITEMFLAG_VALIGN_MASK;

enum class Entry { Plain, Radio, Check, Cascade, DropDown };

// Leaves out 0, the background record, as well as the -1 that stands for no dialogue, so a result
// of true also makes the number a valid table index.
bool Open(int32_t n) { return n >= 1 && n <= gOpenDialogueCount; }

T_OPENDIAL* Menu(const T_DIALMSG* m) { return Open(m->dialogue) ? &gOpenDialogues[m->dialogue] : nullptr; }

// The menu's open child dialogue, -1 when none.
int16_t OpenChild(const T_DIALMSG* m) {
    const T_OPENDIAL* d = Menu(m);
    return d && Open(d->child) ? d->child : -1;
}

bool HasParent(const T_DIALMSG* m) {
    const T_OPENDIAL* d = Menu(m);
    return d && d->parent != 0;
}

void CloseChild(const T_DIALMSG* m) {
    // The check matters because CloseDialogueChain treats a bad number as an internal error, which
    // ends the program.
    const int16_t child = OpenChild(m);
    if (child > 0) CloseDialogueChain(child);
}

void ProcessAgain() { gDialogueRedispatch = 1; }

// A press is not a choice: the pointer may go down on one entry and choose another by being
// released there.
bool Choosing(const T_DIALINPUT* e) {
    return (e->kind == DIALINPUT_KEY && (e->character == kEnter || e->character == kDialKeyUsed)) ||
           e->kind == DIALINPUT_RELEASE || e->kind == DIALINPUT_CLICK || e->kind == DIALINPUT_DOUBLE_CLICK;
}

int16_t Scan(const T_DIALINPUT* e) {
    // Enter and used keys give 0, so an event whose character was rewritten to Enter no longer
    // counts as the arrow still held in its key code.
    if (e->kind != DIALINPUT_KEY || e->character == kDialKeyUsed || e->character == kEnter) return 0;
    return int16_t(e->keyCode);
}

void MoveAlong(const T_DIALMSG* m, int32_t direction) {
    SetDialogueFocus(m->dialogue, NextTabItem(m->dialogue, m->itemNumber, direction));
}

// Plain, radio and check entries: Left or Right travels up to the parent menu.
void GoUp(T_DIALINPUT* e, const T_DIALMSG* m) {
    // The focus must reach the parent before the event is repeated, or this entry would receive
    // its own key again.
    if (!HasParent(m) || !FocusChainParent()) return;
    // The separate code stops a cascade parent from taking the key as a plain Right, which would
    // send the focus back into the submenu just left. Example: Right on a plain entry two levels
    // down becomes MENUKEY_RIGHT_UP, the cascade closes its child and passes it on, and the
    // drop-down above closes its menu and steps to the next entry.
    if (int16_t(e->keyCode) == MENUKEY_RIGHT) e->keyCode = uint16_t(MENUKEY_RIGHT_UP);
    else if (int16_t(e->keyCode) == MENUKEY_LEFT) e->keyCode = uint16_t(MENUKEY_LEFT_UP);
    ProcessAgain();
    RequestDialogueRedraw();
}

// Cascade and drop-down entries: request their dialogue once.
void OpenSubmenu(const T_DIALMSG* m, Entry kind, bool byKey) {
    // The bit stays set until a focus message clears it, so repeated presses or held pointer
    // entries don't request the same dialogue twice.
    if (TestItemStateBits(ENTRYSTATE_OPENING)) return;
    SetItemStateBits(ENTRYSTATE_HIGHLIGHT | ENTRYSTATE_OPENING);
    // The position is set before the activation so that it is waiting when the dialogue opens. A
    // cascade with x1 = 200 and y0 = 50 places it at (200, 48).
    if (kind == Entry::Cascade) PlaceNextDialogue(m->x1, int16_t(m->y0 - 2));
    else PlaceNextDialogue(int16_t(std::max(m->x0 - 4, 0)), int16_t(m->y1 + 1));
    MarkItemActivated();
    RequestDialogueRedraw();
    // The repeated key finds the submenu open and moves the focus into it; opening by pointer
    // leaves the focus on the entry.
    if (byKey) ProcessAgain();
}

bool OpenedByThis(const T_DIALMSG* m) {
    const int16_t child = OpenChild(m);
    // A menu has one child at a time, so the return item tells which of its entries the child
    // belongs to.
    return child > 0 && gOpenDialogues[child].returnItem == m->itemNumber;
}

bool Highlighted(const T_DIALMSG* m) {
    if (TestItemStateBits(ENTRYSTATE_HIGHLIGHT)) return true;
    // When the focus goes down into the submenu the highlight bit is cleared, yet the entry must
    // still look selected while its submenu is open.
    return OpenedByThis(m);
}

int32_t Draw(const T_DIALMSG* m, Entry kind) {
    T_ITEMBOX box = ItemBoxOf(m);
    if (box.style & ITEMFLAG_HIDDEN) return 0;
    if ((kind == Entry::Cascade || kind == Entry::DropDown) ? Highlighted(m) : TestItemStateBits(ENTRYSTATE_HIGHLIGHT))
        std::swap(box.foreground, box.background);
    DrawItemFrame(&box);
    int16_t w = 0, h = 0;
    GetImageDisplayRecord(DIALIMAGE_RADIO_MARK, &w, &h);
    box.style = (box.style & ~kAlignBits) | ITEMFLAG_ALIGN_LEFT;
    const int16_t font = int16_t(GetDialValue(m->item, SLOT_FONT));
    switch (kind) {
        case Entry::Plain:
        case Entry::Cascade:
            // Leaves room for a mark even though none is drawn, so labels line up in mixed menus:
            // with w = 10 this shifts by 12, as do the 1 + 10 + 1 of radio and check entries.
            box.x0 = int16_t(box.x0 + w + 2);
            DrawItemLabel(&box, m->item, SLOT_LABEL);
            break;
        case Entry::Radio:
        case Entry::Check:
            box.x0 = int16_t(box.x0 + 1);
            // One comparison serves both kinds because SLOT_OWN and SLOT_ON are the same slot.
            if (GetDialValue(m->item, SLOT_VALUE) == GetDialValue(m->item, SLOT_OWN))
                DrawImageInBox(&box, kind == Entry::Radio ? DIALIMAGE_RADIO_MARK : DIALIMAGE_CHECK_MARK);
            box.x0 = int16_t(box.x0 + w + 1);
            DrawItemLabel(&box, m->item, SLOT_LABEL);
            break;
        case Entry::DropDown:
            box.x0 = int16_t(box.x0 + 8);
            DrawItemLabel(&box, m->item, SLOT_LABEL);
            break;
    }
    if (kind == Entry::Cascade) {
        const char mark[2] = {kCascadeMark, 0};
        T_ITEMBOX right = box;
        // Flipping the alignment bits gives the opposite side only because the style was set to
        // left alignment above.
        right.style ^= ITEMFLAG_HALIGN_MASK;
        DrawTextInBox(&right, mark, font);
    }
    const uint32_t style = uint32_t(GetDialValue(m->item, SLOT_STYLE));
    if ((kind == Entry::Plain || kind == Entry::Radio || kind == Entry::Check) &&
        !(style & (ITEMFLAG_CASCADE | ITEMFLAG_REPLACE))) {
        const char* keys = KeyBindingText(uint32_t(GetDialValue(m->item, SLOT_ACTION)));
        // A null or empty binding text draws nothing.
        if (keys && *keys) {
            T_ITEMBOX right = box;
            right.style ^= ITEMFLAG_HALIGN_MASK;
            DrawTextInBox(&right, keys, font);
        }
    }
    return 0;
}

int32_t OpenEntry(const T_DIALMSG* m) {
    const uint32_t style = uint32_t(GetDialValue(m->item, SLOT_STYLE));
    // An inactive entry gets no region and its style is left as it was.
    if (!(style & ITEMFLAG_ACTIVE)) return 0;
    // The new style is written into the item record itself, so later reads of the slot see it.
    SetDialValue(m->item, SLOT_STYLE, int32_t((style & ~kEntryOpenClears) | ITEMFLAG_PRESSFOLLOW));
    AddItemRegion(m, 0, ACCEPT_HOVER_BUTTON);
    SetItemStateBits(ITEMSTATE_PLAINHOTKEY);
    return 0;
}

int32_t Focus(const T_DIALMSG* m, bool submenu) {
    if (m->phase == FOCUS_ENTERING) {
        SetItemStateBits(ENTRYSTATE_HIGHLIGHT);
        SetDialogueFlags(DIALFLAG_EDITING);
        // Focus coming back from the submenu needs no redraw, since the entry was already drawn
        // highlighted as the opener.
        if (!submenu || m->relation != FOCUS_BELOW_IN_CHAIN) RequestDialogueRedraw();
    } else if (m->phase == FOCUS_LEAVING && TestItemStateBits(ENTRYSTATE_HIGHLIGHT)) {
        // The entry is redrawn before its submenu closes: closing a dialogue
        // below this one in the table (a raised menu) renumbers this one.
        ClearItemStateBits(ENTRYSTATE_HIGHLIGHT | ENTRYSTATE_OPENING);
        ClearDialogueFlags(DIALFLAG_EDITING);
        if (!submenu || m->relation != FOCUS_BELOW_IN_CHAIN) RequestDialogueRedraw();
        // Focus moving down into the submenu must leave it open; a move elsewhere closes it with
        // everything chained below.
        if (submenu && m->relation != FOCUS_BELOW_IN_CHAIN) CloseChild(m);
        return 0;
    }
    // Reached on entering, and on leaving without a highlight; it lets the entry request its
    // submenu again.
    ClearItemStateBits(ENTRYSTATE_OPENING);
    return 0;
}

// Plain, radio and check entries: choosing first runs `choose`.
template <typename Fn>
int32_t ChoiceInput(T_DIALMSG* m, Fn choose) {
    T_DIALINPUT* e = m->event;
    if (Choosing(e)) {
        // Runs before the activation, so the slot already holds the new value when the entry is
        // marked.
        choose();
        MarkItemActivated();
        return 0;
    }
    switch (Scan(e)) {
        case MENUKEY_UP: MoveAlong(m, -1); return 0;
        case MENUKEY_DOWN: MoveAlong(m, 1); return 0;
        case MENUKEY_LEFT:
        case MENUKEY_RIGHT:
        case MENUKEY_LEFT_UP:
        case MENUKEY_RIGHT_UP: GoUp(e, m); return 0;
        default: break;
    }
    if (e->kind == DIALINPUT_KEY) ReturnKeyToSystem();
    return 0;
}

bool Disabled(T_DIALMSG* m) {
    if (!(uint32_t(GetDialValue(m->item, SLOT_STYLE)) & ITEMFLAG_DISABLED)) return false;
    // A disabled entry still hands keys back, while pointer events are dropped.
    if (m->event && m->event->kind == DIALINPUT_KEY) ReturnKeyToSystem();
    return true;
}

bool EntersHeld(const T_DIALINPUT* e) {
    // Entering counts only with one of the two low button bits set, so dragging along a menu opens
    // submenus and plain hovering does not.
    return e->kind == DIALINPUT_PRESS || (e->kind == DIALINPUT_ENTER && (e->buttons & 3));
}

int32_t CascadeInput(T_DIALMSG* m) {
    T_DIALINPUT* e = m->event;
    const int16_t scan = Scan(e);
    if ((e->kind == DIALINPUT_KEY && (e->character == kEnter || e->character == kDialKeyUsed)) || scan == MENUKEY_RIGHT) {
        if (OpenedByThis(m)) FocusChainChild();
        else OpenSubmenu(m, Entry::Cascade, true);
    } else if (scan == MENUKEY_UP || scan == MENUKEY_DOWN) {
        CloseChild(m);
        MoveAlong(m, scan == MENUKEY_UP ? -1 : 1);
    } else if (scan == MENUKEY_LEFT || scan == MENUKEY_LEFT_UP) {
        if (!HasParent(m)) ReturnKeyToSystem();
        else if (OpenChild(m) > 0) CloseChild(m);
        else if (FocusChainParent()) {
            e->keyCode = uint16_t(MENUKEY_LEFT_UP);
            ProcessAgain();
            RequestDialogueRedraw();
        } else {
            ReturnKeyToSystem();
        }
    } else if (scan == MENUKEY_RIGHT_UP) {
        if (!HasParent(m)) {
            ReturnKeyToSystem();
        } else {
            CloseChild(m);
            if (FocusChainParent()) {
                // The key code stays MENUKEY_RIGHT_UP, so the climb repeats at each cascade until
                // an entry handles it otherwise.
                ProcessAgain();
                RequestDialogueRedraw();
            } else {
                ReturnKeyToSystem();
            }
        }
    } else if (EntersHeld(e)) {
        OpenSubmenu(m, Entry::Cascade, false);
    } else if (e->kind == DIALINPUT_RELEASE || e->kind == DIALINPUT_CLICK || e->kind == DIALINPUT_DOUBLE_CLICK) {
        // The press opened the submenu without moving the focus; the release moves it in.
        FocusChainChild();
    } else if (e->kind == DIALINPUT_KEY) {
        ReturnKeyToSystem();
    }
    return 0;
}

// Drop-down entries: Right and Left go to the next or previous entry (its
// drop-down opening when one was open) or act as TAB and Shift+TAB.
void Sideways(T_DIALMSG* m, int32_t direction) {
    T_DIALINPUT* e = m->event;
    if (OpenChild(m) > 0) {
        CloseChild(m);
        MoveAlong(m, direction);
        // The arrow becomes Enter for the entry now focused, and a drop-down there answers by
        // opening its own menu.
        e->character = kEnter;
    } else {
        e->character = kTabCharacter;
        e->keyCode = kTabKeyCode;
        e->modifiers = direction < 0 ? 1 : 0;
    }
    ProcessAgain();
}

int32_t DropDownInput(T_DIALMSG* m) {
    T_DIALINPUT* e = m->event;
    const int16_t scan = Scan(e);
    if ((e->kind == DIALINPUT_KEY && (e->character == kEnter || e->character == kDialKeyUsed)) || scan == MENUKEY_DOWN) {
        if (OpenChild(m) > 0) FocusChainChild();
        else OpenSubmenu(m, Entry::DropDown, true);
    } else if (scan == MENUKEY_RIGHT || scan == MENUKEY_RIGHT_UP) {
        Sideways(m, 1);
    } else if (scan == MENUKEY_LEFT || scan == MENUKEY_LEFT_UP) {
        Sideways(m, -1);
    } else if (EntersHeld(e)) {
        OpenSubmenu(m, Entry::DropDown, false);
    } else if (e->kind == DIALINPUT_RELEASE || e->kind == DIALINPUT_CLICK || e->kind == DIALINPUT_DOUBLE_CLICK) {
        FocusChainChild();
    } else if (e->kind == DIALINPUT_KEY) {
        ReturnKeyToSystem();
    }
    return 0;
}

int32_t EntryHandler(T_DIALMSG* m, Entry kind) {
    switch (m->msg) {
        case DIALMSG_DRAW: return Draw(m, kind);
        case DIALMSG_OPEN: return OpenEntry(m);
        case DIALMSG_FOCUS: return Focus(m, kind == Entry::Cascade || kind == Entry::DropDown);
        case DIALMSG_INPUT: break;
        default: return 0;
    }
    // Draw, open and focus have returned by now, so the event is required for input alone.
    if (!m->event || Disabled(m)) return 0;
    switch (kind) {
        case Entry::Plain:
            return ChoiceInput(m, [] {});
        case Entry::Radio:
            return ChoiceInput(m, [m] {
                SetDialValue(m->item, SLOT_VALUE, GetDialValue(m->item, SLOT_OWN));
                RequestDialogueRedraw();
            });
        case Entry::Check:
            // Shows the highlight at the press; the value changes later, when a choosing event
            // such as the release arrives.
            if (m->event->kind == DIALINPUT_PRESS && !TestItemStateBits(ENTRYSTATE_HIGHLIGHT)) {
                SetItemStateBits(ENTRYSTATE_HIGHLIGHT);
                RequestDialogueRedraw();
            }
            return ChoiceInput(m, [m] {
                const int32_t on = GetDialValue(m->item, SLOT_ON);
                // A value that is neither on nor off turns on: with on = 1 and off = 0, 1 becomes
                // 0, while 0 and 5 both become 1.
                SetDialValue(m->item, SLOT_VALUE, GetDialValue(m->item, SLOT_VALUE) == on ? GetDialValue(m->item, SLOT_OFF) : on);
                RequestDialogueRedraw();
            });
        case Entry::Cascade:
            return CascadeInput(m);
        case Entry::DropDown:
            return DropDownInput(m);
    }
    return 0;
}

}  // namespace

int32_t CascadeEntryItem(T_DIALMSG* m) { return EntryHandler(m, Entry::Cascade); }
int32_t DropDownEntryItem(T_DIALMSG* m) { return EntryHandler(m, Entry::DropDown); }
int32_t MenuEntryItem(T_DIALMSG* m) { return EntryHandler(m, Entry::Plain); }
int32_t RadioEntryItem(T_DIALMSG* m) { return EntryHandler(m, Entry::Radio); }
int32_t CheckEntryItem(T_DIALMSG* m) { return EntryHandler(m, Entry::Check); }
