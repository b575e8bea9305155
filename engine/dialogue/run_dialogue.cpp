/*
 * Runs a named dialogue from opening to result code. RunDialogueByName first settles whether the
 * name is already open, served by the framework bridge or to be opened by OpenByName, then loops:
 * present, poll, route the event, deliver it, and act on a choice. ChooseFocused turns the focused
 * item into a cascade, a replacement or a result, and its Choice tells the loop to go on or to
 * stop. The loop works on the global focus, so focus must be moved to an item before that item can
 * be chosen. RunScope restores the drawing state on each return.
 */
#include "engine/dialogue/run_dialogue.h"

#include <cstring>
#include <string>

#include "engine/core/device_library.h"
#include "engine/core/engine_state.h"
#include "engine/core/pointer.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/focus.h"
#include "engine/dialogue/input.h"
#include "engine/dialogue/items.h"
#include "engine/dialogue/manager.h"
#include "engine/dialogue/resources.h"
#include "engine/dialogue/stacking.h"
#include "engine/dialogue/caret.h"
#include "engine/run/display.h"
#include "engine/shell_services.h"

uint8_t gChainNextDialogue;
uint8_t gRunShowedNothing;

namespace {

constexpr uint32_t kPointerHandOverBits = 0x18;
constexpr int32_t kMousePlacementShift = 6;

bool Open(int32_t n) { return n >= 1 && n <= gOpenDialogueCount; }

// The flags of the dialogue that has focus (the background's included).
uint32_t FocusFlags() {
    // Unlike Open, this admits number 0, so the background's own flags can make a run
    // non-blocking. A focus number outside the table gives no flags.
    return gActiveDialogue >= 0 && gActiveDialogue <= gOpenDialogueCount ? gOpenDialogues[gActiveDialogue].flags : 0;
}

void PresentIfDirty() {
    if (gDialogueScreenDirty) PresentDialogues();
}

// What every way out of a run does: the drawing list and instruments come
// back, the chain request is forgotten.
struct RunScope {
    // Member initialisers run before the constructor body, so both fields hold the values from
    // before the run.
    int32_t instruments = gInstrumentsDirty;
    uint8_t* frameStart = gDrawListFrameStart[0];
    RunScope() {
        gDrawListFrameStart[0] = gDrawListEnd;
        gInstrumentsDirty = 1;
    }
    // Runs after the return expression has been evaluated, so the presenting done in Finish still
    // sees the run's own frame start.
    ~RunScope() {
        gInstrumentsDirty = instruments;
        gDrawListFrameStart[0] = frameStart;
        gChainNextDialogue = 0;
    }
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;
};

// The common end of a run that returns `result`.
int32_t Finish(int32_t result) {
    PresentIfDirty();
    HideFloatingDialogues(0);
    // After a pass without a result the edges are left in place, so the engine can still use the
    // pointer change.
    if (result != kDialogueNothing) ConsumePointerEdges();
    return result;
}

const char* RootName(int16_t n) { return static_cast<const char*>(ReadOpenDialPointer(n, 0, SLOT_ROOT_NAME)); }

// Whether the name is that of an open dialogue (or an open dialogue has none).
bool NamesOpenDialogue(const char* name) {
    for (int16_t n = 1; n <= gOpenDialogueCount; ++n) {
        const char* open = RootName(n);
        // A match makes the run drop the name and only poll, so one nameless open dialogue keeps
        // any named one from being opened.
        if (!open || std::strcmp(open, name) == 0) return true;
    }
    return false;
}

bool IsOpenRoot(const uint8_t* root) {
    for (int16_t n = 1; n <= gOpenDialogueCount; ++n)
        if (gOpenDialogues[n].root == root) return true;
    return false;
}

// Opens `root` chained to `parent` on the data block and reach of dialogue
// `from` (its number), draws it and gives focus to its first TAB item.
void OpenFrom(uint8_t* root, int16_t parent, const T_OPENDIAL& from, int16_t reason) {
    int16_t n;
    {
        // The scope covers the opening alone; drawing and the focus change come after it has
        // ended.
        DialogueDataScope scope(from.data, from.dataBefore, from.dataAfter);
        n = OpenDialogue(root, parent, from.data);
    }
    // A failed opening changes neither focus nor screen.
    if (n < 1) return;
    DrawDialogue(n, 0);
    gDialogueScreenDirty = 1;
    SendFocusChange(n, NextTabItem(n, 0, 1), reason);
}

// EndPass keeps the run polling, with the result reset; Done ends it with the result set.
enum class Choice { EndPass, Done };
// The style of the item chosen last (its bit 0x1 keeps the screen unpresented).
uint32_t sChosenStyle;

// Choosing the focused item (d, i): opens a cascade or replacement, or takes
// the item's slot 8 as the result and closes a blocking dialogue.
Choice ChooseFocused(int32_t* result) {
    // Dialogue and item are copied because closing or opening a dialogue below moves the global
    // focus.
    const int16_t d = gActiveDialogue, i = gActiveItem;
    if (!Open(d)) return Choice::EndPass;
    const uint32_t style = uint32_t(ReadOpenDialValue(d, i, SLOT_STYLE));
    // Read before the close, since the flags are still tested once the entry has been given up.
    const uint32_t flags = gOpenDialogues[d].flags;
    sChosenStyle = style;
    uint8_t* target = nullptr;
    if (style & (ITEMFLAG_CASCADE | ITEMFLAG_REPLACE)) {
        const char* name = static_cast<const char*>(ReadOpenDialPointer(d, i, SLOT_ACTION));
        target = name ? FindResourceDialogue(name) : nullptr;
        // A dialogue is not opened twice. With no target left, the item is handled below like a
        // plain choice.
        if (target && IsOpenRoot(target)) target = nullptr;
    }
    if ((style & ITEMFLAG_CASCADE) && target) {
        OpenFrom(target, d, gOpenDialogues[d], EXTERNAL_CASCADE);
        return Choice::EndPass;
    }
    if ((style & ITEMFLAG_REPLACE) && target) {
        // A copy is needed: CloseDialogue gives up entry d, yet the replacement opens on the same
        // data block. Its parent is whichever dialogue has focus after the close.
        const T_OPENDIAL kept = gOpenDialogues[d];
        if (CloseDialogue(d, 0)) OpenFrom(target, gActiveDialogue, kept, EXTERNAL_OPENED_BY_NAME);
        return Choice::EndPass;
    }
    PresentIfDirty();
    *result = ReadOpenDialValue(d, i, SLOT_ACTION);
    // 0x58000002 masks to 0x58000000 and closes even a non-blocking dialogue; 0x5400000A masks to
    // 0x54000000 and does not.
    const bool closeFamily = (uint32_t(*result) & 0xFF000000u) == kRunResultCloseFamily;
    if (!(flags & DIALFLAG_NONBLOCKING) || closeFamily) {
        // When the close is refused the choice is void and polling goes on.
        if (!CloseDialogue(d, 0)) return Choice::EndPass;
        // A sub-dialogue ends its run at once, leaving the focus where the close put it.
        if (flags & DIALFLAG_SUBDIALOGUE) return Choice::Done;
        // Otherwise the focus is offered to the background. If a dialogue holds on to it, the run
        // ends only when that dialogue is non-blocking and not editing; a blocking one is polled
        // further.
        if (SendFocusChange(0, 0, EXTERNAL_BACK_TO_BACKGROUND)) return Choice::Done;
        const uint32_t now = FocusFlags();
        if ((now & (DIALFLAG_NONBLOCKING | DIALFLAG_EDITING)) == DIALFLAG_NONBLOCKING) return Choice::Done;
        return Choice::EndPass;
    }
    // The dialogue stays open, so its request bits are cleared rather than carried into the next
    // run.
    gOpenDialogues[d].flags &= ~DIALFLAG_REQUEST_MASK;
    return Choice::Done;
}

// Choosing from Escape or a default item: a chained child is closed first.
Choice ChooseWithChain(int32_t* result) {
    // The chain has to go first because ChooseFocused may close the parent. If a child refuses to
    // close, nothing is chosen.
    if (Open(gActiveDialogue) && Open(gOpenDialogues[gActiveDialogue].child) &&
        !CloseDialogueChain(gOpenDialogues[gActiveDialogue].child))
        return Choice::EndPass;
    return ChooseFocused(result);
}

int32_t Done(int32_t result) {
    // Reached only after ChooseFocused answered Done, so the style belongs to this choice.
    // Clearing the dirty flag keeps Finish from presenting what the close changed.
    if (sChosenStyle & 0x1) gDialogueScreenDirty = 0;
    PlaceNextDialogue(-1, -1);
    // Zeroes the whole key table, so the key that made the choice is not left marked as down.
    if (gKeyboardState && gKeyboardState->keyStates) std::memset(gKeyboardState->keyStates, 0, 256);
    return Finish(result);
}

// Opens the named dialogue (steps of a run before polling); false with
// *result set when the run ends here.
bool OpenByName(const char* name, int32_t* result) {
    // Clearing the bits here also lets the run go on to polling; a call without a name leaves them
    // set and returns before the loop.
    if (gEngineStateFlags & kPointerHandOverBits) {
        HidePointerInOtherWindows();
        gEngineStateFlags &= ~kPointerHandOverBits;
    }
    uint8_t* root = FindResourceDialogue(name);
    if (!root) {
        gRunShowedNothing = 1;
        *result = int32_t(RESULT_CANCEL);
        return false;
    }
    const uint32_t flags = uint32_t(GetDialValue(root, SLOT_ROOT_FLAGS));
    if (flags & DIALFLAG_SUBDIALOGUE) {
        const int16_t keptDialogue = gActiveDialogue, keptItem = gActiveItem;
        // A trial move to the root item: if the current item will not let go of the focus, the
        // sub-dialogue is not opened. On success the focus is put back and the chain request makes
        // the focused dialogue the parent. A refusal leaves gRunShowedNothing at 0.
        if (!SetDialogueFocus(gActiveDialogue, 0)) {
            *result = int32_t(RESULT_CANCEL);
            return false;
        }
        SetDialogueFocus(keptDialogue, keptItem);
        ChainNextDialogue();
    }
    const int16_t n = OpenDialogue(root, gChainNextDialogue ? gActiveDialogue : 0, gDialogueData);
    // The request serves one opening and is used up even if that opening fails.
    gChainNextDialogue = 0;
    if (n < 1) {
        gRunShowedNothing = 1;
        DialogueTrace("Failed to open new dialogue\n");
        *result = int32_t(RESULT_CANCEL);
        return false;
    }
    DialogueTrace((std::string("Dialogue ") + name + "\n").c_str());
    DrawDialogue(n, 0);
    gDialogueScreenDirty = 1;
    const int16_t first = NextTabItem(n, 0, 1);
    // A sub-dialogue takes the focus directly. Others go through SendFocusChange, which can be
    // refused; the dialogue then stays open without focus and the pointer state is kept.
    if (flags & DIALFLAG_SUBDIALOGUE) SetDialogueFocus(n, first);
    else if (SendFocusChange(n, first, EXTERNAL_OPENED_BY_NAME)) ResetPointerState();
    return true;
}

bool IsBackgroundPress(const T_DIALINPUT& e) {
    if (e.dialogue != 0) return false;
    // A move counts only with a button held, so merely passing over the background does not end a
    // run.
    return e.kind == DIALINPUT_PRESS || e.kind == DIALINPUT_RELEASE || (e.kind == DIALINPUT_MOVE && e.buttons);
}

}  // namespace

int32_t RunDialogueByName(const char* name) {
    int32_t result = kDialogueNothing;
    gRunShowedNothing = 0;
    if (name && !name[0]) name = nullptr;
    // Placed before the first return, so that each way out restores what it saved.
    RunScope scope;
    gDialogueScreenDirty = uint8_t(RefreshFloatingDialogues(0));
    if (gOpenDialogueCount > 0 && name && NamesOpenDialogue(name)) name = nullptr;
    // With no dialogue open the dialogue layer has nothing to present: a poll
    // of an empty table leaves the frame to its owner.
    if (gDialogueRedraw && (gOpenDialogueCount > 0 || name)) gDialogueScreenDirty = 1;
    // The bridge is asked before the resources and can set the result itself; only the answer 1
    // ends the run here.
    if (MfcDialogueForName(name, &result) == 1) return Finish(result);
    if (name && !OpenByName(name, &result)) return Finish(result);
    result = kDialogueNothing;
    // With redraw off the run neither presents nor polls, though a named dialogue has been opened
    // by now.
    if (!gDialogueRedraw) {
        gDialogueScreenDirty = 0;
        HideFloatingDialogues(0);
        return kDialogueNothing;
    }
    if ((gEngineStateFlags & kPointerHandOverBits) || gDialogueInputSuspended) return Finish(kDialogueNothing);

    // Declared outside the loop because a redispatch handles the same event again without polling.
    T_DIALINPUT event{};
    for (;;) {
        if (!gDialogueRedispatch) {
            PresentIfDirty();
            BlinkCaret();
            ForgetDialogueKey();
            PollDialogueInput(&event);
            gLastInputModifiers = uint8_t(event.buttons & 0xFF);
        }
        // Cleared before the event is handled, so that a handler can ask for another round.
        gDialogueRedispatch = 0;
        Choice choice = Choice::EndPass;
        bool choose = false;
        bool route = true;
        if (event.kind == DIALINPUT_KEY && event.character == kEscapeCharacter && Open(gActiveDialogue)) {
            // Escape chooses the root item, whose slot 8 is then the result. With 0 in that slot
            // the key is routed as usual, but the focus has already moved to the root.
            if (SetDialogueFocus(gActiveDialogue, 0) && ReadOpenDialValue(gActiveDialogue, 0, SLOT_ACTION) != 0) {
                choice = ChooseWithChain(&result);
                choose = true;
                route = false;
            }
        } else if (event.kind == DIALINPUT_DOUBLE_CLICK && (event.character & 1) && Open(gActiveDialogue) &&
                   event.dialogue == gActiveDialogue &&
                   (uint32_t(ReadOpenDialValue(gActiveDialogue, gActiveItem, SLOT_STYLE)) & ITEMFLAG_DOUBLECHOOSE)) {
            const int16_t def = FindDefaultItem(gActiveDialogue);
            // The double click is used up here even when there is no default item or it cannot
            // take the focus.
            route = false;
            if (def >= 0 && SetDialogueFocus(gActiveDialogue, def)) {
                choice = ChooseWithChain(&result);
                choose = true;
            }
        }
        if (route) {
            bool endPass = false;
            if (RouteInputEvent(&event)) {
                const int32_t answer = DeliverInputEvent(&event);
                // A passed-over event ends the pass without the non-blocking return below, so
                // polling goes on.
                if (answer == DELIVER_PASS_OVER) endPass = true;
                else if (answer == DELIVER_CHOOSE) {
                    choice = ChooseFocused(&result);
                    choose = true;
                }
            } else {
                if (event.kind == DIALINPUT_KEY) ReturnKeyToSystem();
                if (IsBackgroundPress(event) && (FocusFlags() & DIALFLAG_BACKGROUND_ENDS))
                    result = int32_t(kRunResultBackground);
            }
            // A key left for the system gets a last try here; if it is handled, the run does not
            // return on this pass.
            if (!endPass && !choose && gDialogueKeyPresent && gDialogueKeyForSystem && HandleDialogueKey(&event))
                endPass = true;
            if (!endPass && !choose) {
                const uint32_t flags = FocusFlags();
                // A non-blocking dialogue hands control back after one pass. While it is editing,
                // only a background press lets it return here, so typing is not cut into separate
                // runs.
                if ((flags & DIALFLAG_NONBLOCKING) &&
                    (!(flags & DIALFLAG_EDITING) || result == int32_t(kRunResultBackground))) {
                    PlaceNextDialogue(-1, -1);
                    return Finish(result);
                }
            }
        }
        if (choose && choice == Choice::Done) return Done(result);
        PumpMessages();
        // Drops a value left by a choice whose close was refused, so a later pass cannot return
        // it.
        result = kDialogueNothing;
    }
}

int32_t RunDialogueAtMouse(const char* name) {
    int16_t x = 0, y = 0;
    ReadMousePosition(&x, &y);
    // A pointer at (100, 80) places the dialogue at (94, 74).
    PlaceNextDialogue(int16_t(x - kMousePlacementShift), int16_t(y - kMousePlacementShift));
    const int32_t result = RunDialogueByName(name);
    // Needed because a run that opens nothing may return without using up the placement, which
    // would then apply to a later dialogue.
    PlaceNextDialogue(-1, -1);
    return result;
}

void CloseActiveDialogueChain() {
    // The background (0) has no chain to close, and an item that will not give up the focus keeps
    // the dialogue open.
    if (gActiveDialogue >= 1 && SetDialogueFocus(gActiveDialogue, 0)) {
        CloseDialogueChain(gActiveDialogue);
        PlaceNextDialogue(-1, -1);
    }
}

void ChainNextDialogue() { gChainNextDialogue = 1; }
void SuspendDialogueInput() { gDialogueInputSuspended = 1; }
void ResumeDialogueInput() { gDialogueInputSuspended = 0; }

void ConsumePointerEdges() {
    if (!gMouseState) return;
    gMouseState->edgeX = 0;
    gMouseState->edgeY = 0;
}
