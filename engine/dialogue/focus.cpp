/*
 * Moves the focus between items and turns keys that no item consumed into focus moves.
 * SetDialogueFocus is the one function here that writes the focus pair; the chain moves, TAB,
 * Enter and hot keys reach it directly or through SendFocusChange, which asks the focused
 * dialogue's root. The messages sent on the way run item code that can close dialogues and shift
 * the numbers of others, so a dialogue needed afterwards is found again by its item index pointer.
 * The caret's owner is a separate pair, set from the item being dispatched.
 */
#include "engine/dialogue/focus.h"

#include <string>

#include "engine/core/bytes.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/dialogue/caret.h"
#include "engine/dialogue/input.h"
#include "engine/dialogue/item_services.h"
#include "engine/dialogue/resources.h"
#include "engine/dialogue/items.h"
#include "engine/dialogue/manager.h"

// Zero-initialised, so the program starts with focus on the background and no caret owner.
int16_t gActiveDialogue;
int16_t gActiveItem;
int16_t gCaretDialogue;
int16_t gCaretItem;

// The order of the tests matters: background focus answers before any chain is walked. With focus
// in dialogue 2, whose child is 4, whose child is 5, a target in 5 gives 1 and a target in 1 gives
// -1.
int16_t DialogueFocusRelation(int16_t dialogue, int16_t item) {
    if (dialogue == gActiveDialogue && item == gActiveItem) return FOCUS_SAME_ITEM;
    if (gActiveDialogue == 0) {
        if (gActiveItem != 0) DialogueInternalError("Invalid background focus item");
        return FOCUS_BELOW_IN_CHAIN;
    }
    if (dialogue == gActiveDialogue) return FOCUS_SAME_DIALOGUE;
    int16_t d = gActiveDialogue;
    // The step limit ends the walk even if child links form a ring; a link outside the open
    // numbers ends the chain.
    for (int32_t steps = 0; steps < kMaxOpenDialogues && d >= 1 && d <= gOpenDialogueCount; ++steps) {
        d = gOpenDialogues[d].child;
        if (d == dialogue) return FOCUS_BELOW_IN_CHAIN;
    }
    return FOCUS_UNRELATED;
}

int32_t SetDialogueFocus(int16_t dialogue, int16_t item) {
    if (dialogue == gActiveDialogue && item == gActiveItem) return 1;
    // Measured before the pair changes, because both messages describe the move against the old
    // focus.
    const int16_t relation = DialogueFocusRelation(dialogue, item);
    T_DIALMSG leaving;
    if (!BuildItemMessage(&leaving, gActiveDialogue, gActiveItem, DIALMSG_FOCUS, DIALMSG_SIZE_INPUT)) return 0;
    leaving.phase = FOCUS_LEAVING;
    leaving.relation = relation;
    // A nonzero answer is the refusal; the pair has not been touched yet, so focus simply stays.
    if (DialItemDispatch(&leaving) != 0) return 0;
    // The pair reads as background while the entering message is built, which is where focus
    // remains if the target cannot be addressed.
    gActiveDialogue = 0;
    gActiveItem = 0;
    T_DIALMSG entering;
    if (!BuildItemMessage(&entering, dialogue, item, DIALMSG_FOCUS, DIALMSG_SIZE_INPUT)) return 0;
    entering.phase = FOCUS_ENTERING;
    // The gaining item sees the relation from its own side: a target below the old focus (1) hears
    // -1, and the reverse; 0 and 2 read the same from both sides.
    entering.relation = relation == 1 ? -1 : relation == -1 ? 1 : relation;
    // Set before the dispatch, so the entering item already finds itself focused. Its answer is
    // not looked at.
    gActiveDialogue = dialogue;
    gActiveItem = item;
    DialItemDispatch(&entering);
    return 1;
}

// ---- across dialogues ----------------------------------------------------------------------------------

namespace {

// Rejects 0, the background; HasItem below accepts it.
bool Open(int32_t n) { return n >= 1 && n <= gOpenDialogueCount; }

uint32_t Style(int16_t d, int16_t i) { return uint32_t(ReadOpenDialValue(d, i, SLOT_STYLE)); }

bool HasItem(int16_t d, int16_t i) {
    if (d < 0 || d > gOpenDialogueCount) return false;
    const T_OPENDIAL& o = gOpenDialogues[d];
    return o.items && i >= 0 && i < o.indexSize && o.items[i].item;
}

// The open dialogue whose item index is `items`; -1 when it closed.
int16_t FindByIndex(const T_ITEMSTATE* items) {
    // The index pointer serves as identity because a dialogue's number drops when a lower one
    // closes.
    for (int16_t n = 1; n <= gOpenDialogueCount; ++n)
        if (gOpenDialogues[n].items == items) return n;
    return -1;
}

// Closes the chain below dialogue d (when it has one); 0 when refused. *d
// follows the dialogue's number.
int32_t CloseChildChain(int16_t* d) {
    // Having nothing to close counts as success and leaves *d alone.
    if (!Open(*d)) return 1;
    const int16_t child = gOpenDialogues[*d].child;
    if (!Open(child)) return 1;
    const T_ITEMSTATE* items = gOpenDialogues[*d].items;
    // *d is looked up again even when closing was refused, and becomes -1 if the dialogue itself
    // went away.
    const int32_t closed = CloseDialogueChain(child);
    *d = FindByIndex(items);
    return closed;
}

// Folds ASCII letters only; other bytes pass unchanged and must match exactly.
char Upper(uint8_t c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : char(c); }

// Gives 0 without a usable table entry, which FindHotKeyItem takes as no letter.
uint8_t KeyTableCharacter(uint16_t code) {
    if (!gKeyboardState || !gKeyboardState->charTable || code > 255) return 0;
    return gKeyboardState->charTable[code];
}

// The first item of d in number order whose hot key is `letter` and that is
// reachable (and, unless alt is held, takes its hot key without alt); -1.
int16_t FindHotKeyItem(int16_t d, char letter, bool alt, bool localRules) {
    // A zero letter must be turned away here, or it would match items whose hot key byte is 0.
    if (!letter || d < 0 || d > gOpenDialogueCount || !gOpenDialogues[d].items) return -1;
    const T_OPENDIAL& o = gOpenDialogues[d];
    for (int16_t k = 0; k < o.indexSize; ++k) {
        const T_ITEMSTATE& s = o.items[k];
        if (!s.item) continue;
        // Only the low byte of the hot key word counts. The caller passes `letter` already in
        // upper case, so a record holding 's' (0x73) is compared as 'S' (0x53).
        if (Upper(uint8_t(LoadU16(s.item, ITEMREC_HOTKEY) & 0xFF)) != letter) continue;
        if (localRules && !alt && !(s.stateBits & ITEMSTATE_PLAINHOTKEY)) continue;
        // An unreachable match does not end the search; a later item with the same letter can
        // still win.
        if (IsItemReachable(d, k)) return k;
    }
    return -1;
}

}  // namespace

int32_t SendFocusChange(int16_t d, int16_t i, int16_t reason) {
    for (int32_t pass = 0;; ++pass) {
        // Stops dialogues that keep handing the focus to one another: passes 0 to 9 run, the next
        // one is fatal.
        if (pass >= kMaxFocusPasses) {
            gMessageText = nullptr;
            FatalError(0);
        }
        const int16_t rel = DialogueFocusRelation(d, i);
        if (rel == FOCUS_SAME_ITEM) return 1;
        const int16_t keptDialogue = gActiveDialogue, keptItem = gActiveItem;
        const T_ITEMSTATE* keptIndex = gOpenDialogues[keptDialogue].items;
        // Old requests are cleared so that a close request found after the dispatch belongs to
        // this pass.
        gOpenDialogues[keptDialogue].flags &= ~DIALFLAG_REQUEST_MASK;
        if (rel == FOCUS_SAME_DIALOGUE) {
            SetDialogueFocus(d, i);
        } else {
            T_DIALMSG msg;
            // Item 0, the root, is asked instead of the focused item.
            if (!BuildItemMessage(&msg, keptDialogue, 0, DIALMSG_EXTERNAL, DIALMSG_SIZE_EXTERNAL)) return 0;
            msg.reason = reason;
            msg.relation = rel;
            msg.targetDialogue = d;
            msg.targetItem = i;
            DialItemDispatch(&msg);
        }
        // The dispatch may have renumbered or closed the dialogue. The background keeps number 0
        // and is never closed here.
        const int16_t now = keptDialogue == 0 ? 0 : FindByIndex(keptIndex);
        if (now >= 1 && (gOpenDialogues[now].flags & DIALFLAG_CLOSE_REQUEST)) {
            // Closing a lower number shifts the target: target 4 becomes 3 once dialogue 2 is
            // gone.
            if (CloseDialogue(now, 0) && now < d) --d;
        }
        // An unchanged pair means the focused side held on, so asking again would only repeat the
        // question.
        if (gActiveDialogue == keptDialogue && gActiveItem == keptItem) return 0;
    }
}

int32_t FocusChainParent() {
    const int16_t parent = Open(gActiveDialogue) ? gOpenDialogues[gActiveDialogue].parent : 0;
    if (parent < 0 || parent > gOpenDialogueCount) return 0;
    return SetDialogueFocus(parent, gOpenDialogues[parent].returnItem);
}

int32_t FocusChainChild() {
    if (!Open(gActiveDialogue)) return 0;
    const int16_t d = gActiveDialogue, child = gOpenDialogues[d].child;
    if (!Open(child)) return 0;
    const int16_t had = gActiveItem;
    // If the child has no TAB item, NextTabItem returns its start, 0, and the root gets the focus.
    const int32_t moved = SetDialogueFocus(child, NextTabItem(child, 0, 1));
    gOpenDialogues[d].returnItem = had;
    return moved;
}

// ---- TAB order, default item, reachability ---------------------------------------------------------

int32_t IsItemReachable(int16_t d, int16_t i) {
    if (!HasItem(d, i)) return 0;
    if (Style(d, i) & (ITEMFLAG_DISABLED | ITEMFLAG_HIDDEN)) return 0;
    const T_OPENDIAL& o = gOpenDialogues[d];
    int16_t p = o.items[i].parent;
    // A disabled ancestor does not block the item, unlike a hidden one or one with closed
    // children. The step count guards against a ring of parent links.
    for (int32_t steps = 0; p >= 0 && steps < o.indexSize; ++steps) {
        if (!HasItem(d, p)) break;
        if (Style(d, p) & (ITEMFLAG_HIDDEN | ITEMFLAG_NOCHILDREN)) return 0;
        p = o.items[p].parent;
    }
    return 1;
}

int16_t NextTabItem(int16_t d, int16_t start, int32_t direction) {
    if (!Open(d) || start < 0 || start >= gOpenDialogues[d].indexSize) return start;
    const T_OPENDIAL& o = gOpenDialogues[d];
    const int32_t link = direction == 1 ? ITEMREC_TAB_NEXT : ITEMREC_TAB_PREV;
    int16_t k = start;
    // Bounds rings that never come back to `start`, such as 1 to 2 to 3 to 2. In the ring 1, 2, 3
    // with item 2 disabled, starting at 1 gives 3.
    for (int32_t steps = 0; steps < o.indexSize; ++steps) {
        if (!o.items[k].item) return start;
        const int16_t next = LoadI16(o.items[k].item, link);
        if (next == -1 || next == start || !HasItem(d, next)) return start;
        k = next;
        const uint32_t style = Style(d, k);
        if ((style & ITEMFLAG_ACTIVE) && !(style & (ITEMFLAG_DISABLED | ITEMFLAG_HIDDEN)) && IsItemReachable(d, k))
            return k;
    }
    return start;
}

int16_t FindDefaultItem(int16_t d) {
    if (!Open(d)) return -1;
    for (int16_t k = 0; k < gOpenDialogues[d].indexSize; ++k)
        if (HasItem(d, k) && (Style(d, k) & ITEMFLAG_DEFAULT) && IsItemReachable(d, k)) return k;
    return -1;
}

// ---- keys ------------------------------------------------------------------------------------------------

int32_t HandleDialogueKey(T_DIALINPUT* e) {
    if (!e || !gDialogueKeyPresent || !gDialogueKeyForSystem) {
        DialogueTrace("SYSTEM ERROR:No key event to be processed by system\n");
        return 0;
    }
    // This key has already had its second delivery; dropping it keeps one key from moving the
    // focus twice.
    if (e->character == kDialKeyUsed) {
        ForgetDialogueKey();
        return 0;
    }
    int16_t d = gActiveDialogue;
    const bool alt = (e->modifiers & KEYMOD_ALT) != 0;
    // Marks the event for redelivery to the item that just got the focus.
    auto used = [&] {
        e->character = kDialKeyUsed;
        gDialogueRedispatch = 1;
    };
    bool tryLocal = d != 0;
    // Enter: the default item.
    if (e->character == kEnterCharacter && Open(d)) {
        // Without a default item, or when the focus is refused, Enter falls through to the hot key
        // searches.
        const int16_t def = FindDefaultItem(d);
        if (def >= 0) {
            if (!CloseChildChain(&d) || d < 0) {
                ForgetDialogueKey();
                return 1;
            }
            if (SetDialogueFocus(d, def)) {
                used();
                return 1;
            }
        }
    } else if (e->keyCode == kTabKeyCode) {
        if (d == 0) {
            tryLocal = false;
        } else {
            DialogueTrace("Searching for TAB sequence\n");
            const int32_t dir = (e->modifiers & KEYMOD_SHIFT) ? -1 : 1;
            int16_t next = NextTabItem(d, gActiveItem, dir);
            // An item off the TAB links returns itself, so the search restarts from the root; 0
            // then means that the root leads nowhere either.
            if (next == gActiveItem) {
                next = NextTabItem(d, 0, dir);
                if (next == 0) next = gActiveItem;
            }
            if (next == gActiveItem) {
                DialogueTrace("No TAB item found\n");
            } else {
                ForgetDialogueKey();
                if (!CloseChildChain(&d) || d < 0) return 1;
                SetDialogueFocus(d, next);
                return 0;
            }
        }
    }
    // Local hot key.
    if (tryLocal && Open(d)) {
        char letter = 0;
        bool local = true;
        // Plain keys are matched by their character; with Alt the character must be 0 and the
        // letter comes from the key table.
        if (e->character != 0 && !alt) letter = Upper(uint8_t(e->character));
        else if (e->character == 0 && e->keyCode != 0 && alt) letter = Upper(KeyTableCharacter(e->keyCode));
        else local = false;
        if (local) {
            DialogueTrace((std::string("Scanning for hot key '") + letter + "'\n").c_str());
            const int16_t k = FindHotKeyItem(d, letter, alt, true);
            if (k >= 0) {
                // A matching item settles the key even if the focus is refused; then it is just
                // not delivered again.
                gDialogueKeyForSystem = 0;
                if (SetDialogueFocus(d, k)) used();
                return 1;
            }
            DialogueTrace("Local HotKey not found\n");
        }
    }
    // Global hot key.
    const uint32_t focusFlags = (d >= 0 && d <= gOpenDialogueCount) ? gOpenDialogues[d].flags : 0;
    if (!(focusFlags & DIALFLAG_NO_FOREIGN_HOTKEYS) && e->character == 0 && e->keyCode != 0 && alt) {
        const char letter = Upper(KeyTableCharacter(e->keyCode));
        for (int16_t n = 1; n <= gOpenDialogueCount; ++n) {
            // The focused dialogue was covered by the local search; chained children are left out.
            if (n == d || gOpenDialogues[n].parent != 0 || !DialogueOwnedByCurrentMode(n)) continue;
            const int16_t k = FindHotKeyItem(n, letter, true, false);
            if (k < 0) continue;
            gDialogueKeyForSystem = 0;
            // A refusal ends the search, even if a later dialogue has the same hot key.
            if (!SendFocusChange(n, k, EXTERNAL_USER_PICK)) return 0;
            used();
            return 1;
        }
        DialogueTrace("Global HotKey not found\n");
    }
    // Nothing took it: a non-blocking dialogue that is not being edited gives it back.
    if ((focusFlags & (DIALFLAG_EDITING | DIALFLAG_NONBLOCKING)) == DIALFLAG_NONBLOCKING && gKeyboardState &&
        gKeyboardState->keyStates && e->keyCode < 256)
        gKeyboardState->keyStates[e->keyCode] = gDialogueKeySnapshot[e->keyCode];
    ForgetDialogueKey();
    return 0;
}

// ---- the text caret's owner ------------------------------------------------------------------------------

void TakeTextCursor() {
    HideCaret();
    // The previous owner must have released the caret first.
    if (gCaretDialogue != 0 || gCaretItem != 0) DialogueInternalError("Cursor not released");
    gCaretDialogue = gDispatchDialogue;
    gCaretItem = gDispatchItemNumber;
}

void ReleaseTextCursor() {
    HideCaret();
    if (gCaretDialogue != gDispatchDialogue || gCaretItem != gDispatchItemNumber) DialogueInternalError("Cursor not owned");
    gCaret.x = -1;
    gCaret.y = -1;
    gCaretDialogue = 0;
    gCaretItem = 0;
}
