/*
 * Turns mouse and keyboard state into dialogue events, one per poll, and takes them to items.
 * PollDialogueInput compares the devices with gPointerPrevious to choose the event's kind,
 * RouteInputEvent checks that the region accepts it and moves the focus if needed, and
 * DeliverInputEvent dispatches it and answers what is to happen next; they work in that order on
 * the same event. The regions searched by the hit test are added by items while they are being
 * dispatched. Press, last click and repeat records carry timing from poll to poll. Keys skip the
 * hit test and go to the focused item.
 */
#include "engine/dialogue/input.h"

#include <cstring>
#include <vector>

#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/device_library.h"
#include "engine/core/pointer.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/fixed_math.h"
#include "engine/dialogue/focus.h"
#include "engine/dialogue/item_services.h"
#include "engine/dialogue/items.h"
#include "engine/dialogue/manager.h"
#include "engine/dialogue/resources.h"
#include "engine/dialogue/stacking.h"
#include "engine/shell_services.h"

// Dialogue, item and region -1 mean the pointer is nowhere, so the first region found is reported
// as entered.
T_POINTERSTATE gPointerPrevious = {-1, -1, 0, 0, -1, -1, -1, 0, 0};
T_POINTERSTATE gPointerPress;
// Holds the press that began the last click, not its release, so double click time runs from the
// first press to the second release.
T_POINTERSTATE gPointerLastClick;
T_POINTERSTATE gPointerRepeat;
// Zero selects gRepeatDelay for the next repeat, any other count gRepeatInterval.
int32_t gPointerRepeatCount;
uint8_t gDialogueKeySnapshot[256];
uint8_t gDialogueKeyPresent;
// HandleDialogueKey works only when this and gDialogueKeyPresent are both set.
uint8_t gDialogueKeyForSystem;
uint8_t gDialogueRedispatch;

namespace {
// Whether gPointerPrevious was stored by a poll since the last reset (a reset
// keeps the buttons of the last poll, which may be from before a dialogue
// opened).
bool gPolledSinceReset;
}  // namespace

// The buttons are kept so that one still held down is not taken for a new press. The image falls
// back to that of the background's first region.
void ResetPointerState() {
    gPolledSinceReset = false;
    const uint16_t buttons = gPointerPrevious.buttons;
    const int16_t image = gOpenDialogues[0].regions ? gOpenDialogues[0].regions[0].pointerImage : -1;
    gPointerPrevious = {-1, -1, buttons, 0, -1, -1, -1, image, 0};
    if (image != 0) SetPointerImage(image);
}

// Also drops the buttons and click records, so a click made before cannot pair with a later one
// into a double click.
void ForgetPointerInput() {
    gPolledSinceReset = false;
    gPointerPrevious = {-1, -1, 0, 0, -1, -1, -1, 0, 0};
    gPointerPress = gPointerLastClick = gPointerRepeat = {};
    gPointerRepeatCount = 0;
}

namespace {
// The dispatched item's open dialogue and run-time record, or false.
bool Dispatched(T_OPENDIAL** d, T_ITEMSTATE** s) {
    // The background is rejected here, so regions can be added or found only for items of open
    // dialogues.
    if (gDispatchDialogue < 1 || gDispatchDialogue > gOpenDialogueCount) return false;
    *d = &gOpenDialogues[gDispatchDialogue];
    if (!(*d)->items || gDispatchItemNumber < 0 || gDispatchItemNumber >= (*d)->indexSize) return false;
    *s = &(*d)->items[gDispatchItemNumber];
    return true;
}
}  // namespace

void AddDialogueRegion(const T_DIALREGION* region) {
    T_OPENDIAL* d;
    T_ITEMSTATE* s;
    if (!region || !Dispatched(&d, &s)) return;
    // An item's regions form one unbroken run, which is all firstRegion and regionCount can
    // describe. With first 4 and count 2 it can add another only while regionsUsed is 6; once
    // another item has added one, the new region is dropped.
    if (s->firstRegion >= 0 && s->firstRegion + s->regionCount != d->regionsUsed) return;
    if (d->regionsUsed >= d->regionsCapacity) {
        const int32_t grown = d->regionsCapacity + kRegionGrowth;
        // The counts are 16-bit, so growth stops at that limit and the region is dropped, as it is
        // without memory.
        if (grown > INT16_MAX) return;
        auto* list = static_cast<T_DIALREGION*>(AllocMemory(int32_t(sizeof(T_DIALREGION)) * grown));
        if (!list) return;
        std::memcpy(list, d->regions, sizeof(T_DIALREGION) * size_t(d->regionsUsed));
        // Frees the old list after the copy; pointers into it, such as those FindItemRegion
        // returned, are invalid from here on.
        FreeMemory(d->regions);
        d->regions = list;
        d->regionsCapacity = static_cast<int16_t>(grown);
    }
    if (s->firstRegion < 0) {
        s->firstRegion = d->regionsUsed;
        s->regionCount = 0;
    }
    d->regions[d->regionsUsed++] = *region;
    ++s->regionCount;
}

// Clamping keeps large coordinates from wrapping into another part of the screen.
void AddItemRegionAt(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int16_t code, int16_t image, uint16_t kinds) {
    const T_DIALREGION region{Clamp16(x0), Clamp16(y0), Clamp16(x1), Clamp16(y1), code, image, kinds};
    AddDialogueRegion(&region);
}

// The pointer leads into the dialogue's region list, so a caller can change the region in place,
// but adding regions may move the list. If codes repeat, the first added wins.
T_DIALREGION* FindItemRegion(int16_t code) {
    T_OPENDIAL* d;
    T_ITEMSTATE* s;
    if (!Dispatched(&d, &s) || s->firstRegion < 0) return nullptr;
    for (int16_t i = 0; i < s->regionCount; ++i) {
        T_DIALREGION& r = d->regions[s->firstRegion + i];
        if (r.code == code) return &r;
    }
    return nullptr;
}

// ---- devices -----------------------------------------------------------------------------------------

uint16_t ReadMousePosition(int16_t* x, int16_t* y) {
    auto* state = static_cast<T_MOUSESTATE*>(CallDeviceOp(DEVCLASS_POINTING, gCurrentPointerDevice, 3, nullptr));
    // Falls back to the shared mouse state when the device gives none; with neither, position and
    // buttons read as 0.
    if (!state) state = gMouseState;
    if (x) *x = state ? state->x : 0;
    if (y) *y = state ? state->y : 0;
    return state ? state->buttons : 0;
}

int32_t DialogueKeyWaiting() {
    int32_t ask = 1;
    auto* waiting = static_cast<uint8_t*>(CallDeviceOp(DEVCLASS_KEYBOARD, gCurrentKeyboardDevice, 3, &ask));
    // No answer from the device counts as no key.
    return waiting && *waiting ? 1 : 0;
}

void ReadDialogueKey(uint8_t* character, uint8_t* keyCode, uint8_t* modifiers) {
    auto* key = static_cast<uint8_t*>(CallDeviceOp(DEVCLASS_KEYBOARD, gCurrentKeyboardDevice, 4, nullptr));
    *character = key ? key[0] : 0;
    *keyCode = key ? key[1] : 0;
    *modifiers = key ? key[2] : 0;
}

void ReturnKeyToSystem() {
    if (!gDialogueKeyPresent) {
        DialogueTrace("SYSTEM ERROR:No key event to be returned to system\n");
        return;
    }
    // Only marks the key; HandleDialogueKey does the work later.
    gDialogueKeyForSystem = 1;
}

void ForgetDialogueKey() {
    gDialogueKeyPresent = 0;
    gDialogueKeyForSystem = 0;
}

// ---- polling -----------------------------------------------------------------------------------------

namespace {

constexpr T_POINTERSTATE kNowhere = {-1, -1, 0, 0, -1, -1, -1, 0, 0};

// Both corners belong to the rectangle, so x0 equal to x1 still covers one column.
bool Contains(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t x, int16_t y) {
    return x >= x0 && x <= x1 && y >= y0 && y <= y1;
}

// Position, buttons and image are left out: two states are in the same region even if the pointer
// moved inside it.
bool SameRegion(const T_POINTERSTATE& a, const T_POINTERSTATE& b) {
    return a.dialogue == b.dialogue && a.item == b.item && a.regionCode == b.regionCode;
}

// Without a timing device the time stays 0, so elapsed times come out as 0.
uint32_t Clock() { return gTimingDeviceStatus ? uint32_t(gTimingDeviceStatus->milliseconds) : 0; }

// The item of dialogue n under (x, y) among item k and its siblings, children
// first, and its region; false when none.
bool SearchItems(int16_t n, int16_t k, int16_t x, int16_t y, std::vector<uint8_t>& seen, T_POINTERSTATE* out) {
    const T_OPENDIAL& d = gOpenDialogues[n];
    // `seen` ends the walk if sibling or child links lead back to an item already visited.
    for (; k >= 0 && k < d.indexSize && d.items[k].item && !seen[size_t(k)]; k = LoadI16(d.items[k].item, ITEMREC_SIBLING)) {
        seen[size_t(k)] = 1;
        const T_ITEMSTATE& s = d.items[k];
        const uint32_t style = uint32_t(GetDialValue(s.item, SLOT_STYLE));
        // Skipping an item skips its subtree too, so a child is never hit outside its parent's
        // rectangle.
        if ((style & (ITEMFLAG_HIDDEN | ITEMFLAG_DISABLED)) || !Contains(s.x0, s.y0, s.x1, s.y1, x, y)) continue;
        // Children are asked before the item's own regions, so a child's region wins where both
        // cover the point.
        if (!(style & ITEMFLAG_NOCHILDREN) && SearchItems(n, LoadI16(s.item, ITEMREC_CHILD), x, y, seen, out)) return true;
        // Regions are tried in the order added and the first that covers the point wins. An item
        // without a matching region lets the search go on to its siblings.
        for (int16_t r = 0; s.firstRegion >= 0 && r < s.regionCount; ++r) {
            const int32_t at = s.firstRegion + r;
            if (at >= d.regionsUsed) break;
            const T_DIALREGION& g = d.regions[at];
            if (!Contains(g.x0, g.y0, g.x1, g.y1, x, y)) continue;
            out->dialogue = n;
            out->item = k;
            out->regionCode = g.code;
            out->pointerImage = g.pointerImage;
            out->kinds = g.kinds;
            return true;
        }
    }
    return false;
}

// Fills the state's dialogue, item and region from the point.
void HitTest(T_POINTERSTATE* n) {
    // During a capture the previous region is kept wherever the pointer goes, so a drag that
    // leaves the item still reports to it.
    if (gItemCapture) {
        n->dialogue = gPointerPrevious.dialogue;
        n->item = gPointerPrevious.item;
        n->regionCode = gPointerPrevious.regionCode;
        n->pointerImage = gPointerPrevious.pointerImage;
        n->kinds = gPointerPrevious.kinds;
        return;
    }
    // The highest number is tried first. A dialogue whose root covers the point ends the search
    // even without a region hit, so it shields those below it.
    for (int16_t d = gOpenDialogueCount; d >= 0; --d) {
        const T_OPENDIAL& o = gOpenDialogues[d];
        if (!o.items || o.indexSize < 1) continue;
        const T_ITEMSTATE& r = o.items[0];
        if (!Contains(r.x0, r.y0, r.x1, r.y1, n->x, n->y)) continue;
        // Stays in force while SearchItems reads this dialogue's item slots.
        DialogueDataScope scope(o.data, o.dataBefore, o.dataAfter);
        std::vector<uint8_t> seen(size_t(o.indexSize), 0);
        SearchItems(d, 0, n->x, n->y, seen, n);
        return;
    }
}

// Whether the record passes the click test against the release in N.
bool ClickTest(const T_POINTERSTATE& rec, const T_POINTERSTATE& n, uint16_t released, int16_t time, int16_t distance) {
    const int32_t dx = n.x - rec.x, dy = n.y - rec.y;
    // A clock that went back (an engine started again) makes no double click.
    const int64_t elapsed = int64_t(n.time) - int64_t(rec.time);
    // The distance limit is compared squared: a move of 3 and 4 gives 25, which passes a limit of
    // 25 but not 24. The 64-bit product cannot overflow.
    return (rec.buttons & released) && rec.regionCode == n.regionCode && elapsed >= 0 && elapsed <= time &&
           int64_t(dx) * dx + int64_t(dy) * dy <= distance;
}

// The button rules: the kind, with the changed buttons in *changed.
int16_t ButtonRules(T_POINTERSTATE& n, uint16_t* changed) {
    const T_POINTERSTATE& p = gPointerPrevious;
    const uint16_t pressed = uint16_t(n.buttons & ~p.buttons);
    if (pressed) {
        *changed = pressed;
        // Presses go before releases. If the left button (1) goes up while the right (2) goes down
        // between polls, 3 is stored here, so the next poll still finds the release of 1.
        n.buttons = uint16_t(p.buttons | pressed);
        // Copied after the buttons are settled; the click test and the next double click test
        // measure from this record.
        gPointerPress = n;
        return DIALINPUT_PRESS;
    }
    const uint16_t released = uint16_t(p.buttons & ~n.buttons);
    if (!released) return DIALINPUT_NONE;
    if (ClickTest(gPointerPress, n, released, gClickTime, gClickDistance)) {
        // Tested before gPointerLastClick is overwritten below. A press at 1000 and release at
        // 1080 make a click; a second release at 1270 is 270 after that first press and must be
        // within gDoubleClickTime.
        const bool dbl = ClickTest(gPointerLastClick, n, released, gDoubleClickTime, gDoubleClickDistance);
        *changed = gPointerPress.buttons;
        n.buttons = uint16_t(p.buttons & ~gPointerPress.buttons);
        if (dbl) return DIALINPUT_DOUBLE_CLICK;
        gPointerLastClick = gPointerPress;
        return DIALINPUT_CLICK;
    }
    *changed = released;
    n.buttons = uint16_t(p.buttons & ~released);
    // Reached when the button was held too long or moved too far, or the region differs from the
    // press.
    return DIALINPUT_RELEASE;
}

int16_t RepeatRule(const T_POINTERSTATE& n, uint16_t* changed) {
    T_POINTERSTATE& ref = gPointerRepeat;
    // A change of buttons restarts the wait and never repeats by itself.
    if (ref.buttons != n.buttons) {
        ref = n;
        gPointerRepeatCount = 0;
        return DIALINPUT_NONE;
    }
    const uint16_t shared = uint16_t(ref.buttons & n.buttons);
    const int32_t wait = gPointerRepeatCount == 0 ? gRepeatDelay : gRepeatInterval;
    // The wait must be exceeded. With a delay of 500, an interval of 100 and a reference at 1000,
    // a poll at 1501 repeats and moves the reference there; the next repeat needs a time after
    // 1601. Being over another region holds repeats back but keeps the reference.
    if (SameRegion(ref, n) && ref.buttons && shared && int64_t(n.time) - int64_t(ref.time) > wait) {
        ref.time = n.time;
        ++gPointerRepeatCount;
        *changed = shared;
        return DIALINPUT_REPEAT;
    }
    return DIALINPUT_NONE;
}

}  // namespace

// A waiting key comes first, then a change of region, of buttons, a pointer at rest, and movement.
// One kind is reported per poll; what is left over still differs from gPointerPrevious and is
// picked up later.
void PollDialogueInput(T_DIALINPUT* event) {
    T_POINTERSTATE n = kNowhere;
    n.buttons = ReadMousePosition(&n.x, &n.y);
    n.time = Clock();
    const T_POINTERSTATE& p = gPointerPrevious;
    uint8_t ch = 0, code = 0, mods = gKeyboardState ? gKeyboardState->modifiers : 0;
    bool moved = n.x != p.x || n.y != p.y;
    int16_t kind;
    uint16_t changed = 0;
    T_POINTERSTATE belongs;  // where the event belongs
    if (DialogueKeyWaiting()) {
        if (DialogueOwnedByCurrentMode(gActiveDialogue)) {
            // Copied before the key is read, so HandleDialogueKey can put the key's state back if
            // nothing takes it.
            if (gKeyboardState && gKeyboardState->keyStates)
                std::memcpy(gDialogueKeySnapshot, gKeyboardState->keyStates, sizeof gDialogueKeySnapshot);
            gDialogueKeyPresent = 1;
            ReadDialogueKey(&ch, &code, &mods);
            // The state is stored as gPointerPrevious below; without the old region, the next poll
            // would report entering it again.
            n.dialogue = p.dialogue;
            n.item = p.item;
            n.regionCode = p.regionCode;
            n.pointerImage = p.pointerImage;
            n.kinds = p.kinds;
        }
        kind = DIALINPUT_KEY;
        belongs = n;
    } else {
        HitTest(&n);
        // In a region that does not take moves, movement counts as rest, so repeats go on while
        // the pointer moves.
        moved = moved && (n.kinds & DIALINPUT_MOVE);
        // A button pressed as the pointer crosses into another region is
        // reported by the next poll, inside the new region: a pointer that
        // jumps and presses between two polls still presses where it landed.
        // (A button already down when the dialogue opened is no new press.)
        if (!SameRegion(n, p) && gPolledSinceReset) n.buttons &= p.buttons;
        belongs = n;
        if (!SameRegion(n, p)) {
            if (!DialogueOwnedByCurrentMode(p.dialogue)) {
                kind = 0;
            } else if (p.dialogue == -1) {
                kind = n.dialogue == -1 ? DIALINPUT_NONE : DIALINPUT_ENTER;
            } else {
                // The old region hears of the leaving, but with the new position and buttons.
                kind = DIALINPUT_LEAVE;
                belongs = p;
                belongs.x = n.x, belongs.y = n.y, belongs.buttons = n.buttons, belongs.time = n.time;
            }
        } else if (n.buttons != p.buttons) {
            kind = DialogueOwnedByCurrentMode(n.dialogue) ? ButtonRules(n, &changed) : 0;
            belongs = n;
        } else if (!moved) {
            if (!(n.kinds & DIALINPUT_REPEAT)) kind = DIALINPUT_NONE;
            else kind = DialogueOwnedByCurrentMode(n.dialogue) ? RepeatRule(n, &changed) : 0;
        } else {
            kind = DialogueOwnedByCurrentMode(n.dialogue) ? (n.x != p.x || n.y != p.y ? DIALINPUT_MOVE : DIALINPUT_NONE) : 0;
        }
    }
    // `character` has two meanings: the typed character for keys, the changed buttons for pointer
    // events.
    const bool key = kind == DIALINPUT_KEY;
    *event = T_DIALINPUT{kind,
                         belongs.x,
                         belongs.y,
                         belongs.buttons,
                         key ? uint16_t(ch) : changed,
                         key ? uint16_t(code) : uint16_t(0),
                         mods,
                         n.time,
                         belongs.dialogue,
                         belongs.item,
                         belongs.regionCode,
                         belongs.pointerImage,
                         belongs.kinds};
    // Storing nowhere makes a direct step from region A to region B take two polls: leave A, then
    // enter B. The buttons are kept so that held ones do not look newly pressed.
    if (kind == DIALINPUT_LEAVE) {
        const uint16_t buttons = n.buttons;
        const uint32_t time = n.time;
        n = kNowhere;
        n.buttons = buttons;
        n.time = time;
    }
    // Kind 0 is not stored, so the next poll still compares with the older state.
    if (kind != 0) {
        gPointerPrevious = n;
        gPolledSinceReset = true;
    }
}

// ---- routing and delivering --------------------------------------------------------------------------

namespace {

uint32_t ItemStyle(int16_t d, int16_t i) { return uint32_t(ReadOpenDialValue(d, i, SLOT_STYLE)); }

// The open dialogue whose item index is `items` (dialogue numbers move when
// others close); -1 when it is gone.
int16_t FindByIndex(const T_ITEMSTATE* items) {
    // Begins at 1, so a caller must handle the background itself.
    for (int16_t n = 1; n <= gOpenDialogueCount; ++n)
        if (gOpenDialogues[n].items == items) return n;
    return -1;
}

}  // namespace

// Answers 1 when the event may be delivered, with the focus on its item, and 0 when it is to be
// dropped.
int32_t RouteInputEvent(T_DIALINPUT* e) {
    if (e->kind == DIALINPUT_KEY) {
        if (gActiveDialogue < 0 || gActiveDialogue > gOpenDialogueCount) return 0;
        const T_OPENDIAL& d = gOpenDialogues[gActiveDialogue];
        if (!d.items || gActiveItem < 0 || gActiveItem >= d.indexSize) return 0;
        const T_ITEMSTATE& s = d.items[gActiveItem];
        // A key takes the code and kinds of the item's first region, so an item without regions
        // gets no keys.
        if (s.firstRegion < 0 || s.regionCount < 1 || s.firstRegion >= d.regionsUsed) return 0;
        e->dialogue = gActiveDialogue;
        e->item = gActiveItem;
        e->regionCode = d.regions[s.firstRegion].code;
        e->kinds = d.regions[s.firstRegion].kinds;
        e->pointerImage = 0;
    }
    // Done before the tests below, so the image also changes over items that then refuse the
    // event.
    if (e->pointerImage != 0) SetPointerImage(e->pointerImage);
    if (e->dialogue < 0 || e->dialogue > gOpenDialogueCount) {
        e->kind = 0;
        return 0;
    }
    if (e->kind == 0) return 0;
    // A region that does not ask for clicks still gets the release that matches its press.
    if ((e->kind == DIALINPUT_CLICK && !(e->kinds & DIALINPUT_CLICK)) ||
        (e->kind == DIALINPUT_DOUBLE_CLICK && !(e->kinds & DIALINPUT_DOUBLE_CLICK)))
        e->kind = DIALINPUT_RELEASE;
    if (!(e->kinds & uint16_t(e->kind))) return 0;
    if (e->dialogue == gActiveDialogue && e->item == gActiveItem) return 1;
    const T_OPENDIAL& target = gOpenDialogues[e->dialogue];
    if (!target.items || e->item < 0 || e->item >= target.indexSize || !target.items[e->item].item) return 0;
    const uint32_t follow = ItemStyle(e->dialogue, e->item) & (ITEMFLAG_PRESSFOLLOW | ITEMFLAG_HOVER);
    // A hover item takes focus on whatever event passed, a press-follow item on one with button
    // bit 1 down, and other items on a press.
    const bool takes = (follow & ITEMFLAG_HOVER) ? true
                       : follow ? (e->buttons & 1) != 0
                                : e->kind == DIALINPUT_PRESS;
    if (!takes) return 0;
    // A target that is not further down the chain first needs the focused dialogue's children
    // closed; if they refuse, the event is dropped.
    if (DialogueFocusRelation(e->dialogue, e->item) != FOCUS_BELOW_IN_CHAIN && gActiveDialogue >= 1 &&
        gActiveDialogue <= gOpenDialogueCount) {
        const int16_t child = gOpenDialogues[gActiveDialogue].child;
        if (child >= 1 && child <= gOpenDialogueCount) {
            const T_ITEMSTATE* items = target.items;
            if (!CloseDialogueChain(child)) return 0;
            // Closing may have renumbered the target; the background always stays 0.
            if (e->dialogue != 0) e->dialogue = FindByIndex(items);
            if (e->dialogue < 0) return 0;
        }
    }
    return SendFocusChange(e->dialogue, e->item, EXTERNAL_USER_PICK);
}

int32_t DeliverInputEvent(T_DIALINPUT* e) {
    int16_t d = e->dialogue;
    if (d < 0 || d > gOpenDialogueCount) return DELIVER_GO_ON;
    // Read before raising, while e->dialogue is still the number the event came with.
    const uint32_t style = ItemStyle(d, e->item);
    if (d >= 1 && (gOpenDialogues[d].flags & DIALFLAG_RAISE)) {
        d = RaiseDialogue(d);
        e->dialogue = d;
    }
    // Such an item never gets the input message. The marked key of a second delivery chooses it,
    // as does a press or repeat of button bit 1; other keys are left to HandleDialogueKey.
    if ((style & ITEMFLAG_IMMEDIATE) && !(style & ITEMFLAG_REPORT)) {
        if (e->kind == DIALINPUT_KEY) {
            if (e->character == kDialKeyUsed) return DELIVER_CHOOSE;
            ReturnKeyToSystem();
            return DELIVER_GO_ON;
        }
        if ((e->kind == DIALINPUT_PRESS || e->kind == DIALINPUT_REPEAT) && (e->character & 1)) return DELIVER_CHOOSE;
        return DELIVER_GO_ON;
    }
    if ((style & ITEMFLAG_DRAGDIALOGUE) && e->kind == DIALINPUT_PRESS && (e->character & 1)) {
        MoveDialogue(d);
        return DELIVER_PASS_OVER;
    }
    // Cleared so that requests read after the dispatch come from this event.
    gOpenDialogues[d].flags &= ~DIALFLAG_REQUEST_MASK;
    T_DIALMSG msg;
    int32_t answer = 0;
    if (BuildItemMessage(&msg, e->dialogue, e->item, DIALMSG_INPUT, DIALMSG_SIZE_INPUT)) {
        msg.event = e;
        answer = DialItemDispatch(&msg);
    }
    // The handler may have closed dialogues, leaving no entry with this number to read flags from.
    if (d > gOpenDialogueCount) return DELIVER_GO_ON;
    const uint32_t flags = gOpenDialogues[d].flags;
    // A choice outranks a close request made in the same dispatch.
    if (flags & DIALFLAG_CHOOSE_REQUEST) return DELIVER_CHOOSE;
    // If closing is refused, the answer is still decided by the tests below.
    if ((flags & DIALFLAG_CLOSE_REQUEST) && d >= 1 && CloseDialogue(d, 0)) return DELIVER_PASS_OVER;
    // With both bits set, the item handles the input itself and counts as chosen only when it
    // answers that it changed.
    if ((style & ITEMFLAG_IMMEDIATE) && (style & ITEMFLAG_REPORT) && answer == ITEM_CHANGED) return DELIVER_CHOOSE;
    return DELIVER_GO_ON;
}
