// Root items: the frame of a dialogue, its kind at opening, and how the focus
// leaves it for another dialogue (one step per external message; the manager
// repeats the message until the focus settles).
#include "engine/core/bytes.h"
#include "engine/core/engine_state.h"
#include "engine/dialogue/drawing.h"
#include "engine/dialogue/focus.h"
#include "engine/dialogue/input.h"
#include "engine/dialogue/item_services.h"
#include "engine/dialogue/item_types.h"
#include "engine/dialogue/manager.h"
#include "engine/dialogue/resources.h"

namespace {

constexpr uint32_t kToolFormBit = 0x1;  // root slot 12 of a dialog box: the tool-dialogue form

int32_t DrawRootFrame(const T_DIALMSG* m) {
    T_ITEMBOX box = ItemBoxOf(m);
    DrawItemFrame(&box);
    return 0;
}

// Numbers run from 1 to the count; 0 stands for the background, so it does not count as open here.
bool Open(int32_t n) { return n >= 1 && n <= gOpenDialogueCount; }

}  // namespace

// Answers 1 when the focus step it tried was refused, otherwise 0, also when it tried none.
int32_t BackgroundRootItem(T_DIALMSG* m) {
    if (m->msg == DIALMSG_INPUT) {
        if (m->event && m->event->kind == DIALINPUT_KEY) ReturnKeyToSystem();
        return 0;
    }
    if (m->msg != DIALMSG_EXTERNAL) return 0;
    // An open dialogue can lie only below the background, so any other relation is reported as an
    // internal error.
    if (m->relation != FOCUS_BELOW_IN_CHAIN) DialogueInternalError("SA: External event above root dialog");
    const int16_t target = m->targetDialogue;
    // A toolbox opened by name leaves the focus on the background; a user pick moves it to a
    // toolbox as well.
    const bool toolbox = Open(target) && (gOpenDialogues[target].flags & DIALFLAG_TOOLBOX);
    if (m->reason == EXTERNAL_USER_PICK || (m->reason == EXTERNAL_OPENED_BY_NAME && !toolbox)) {
        int16_t top = target;
        // Climbs to the dialogue directly above the background. If 3 has parent 2 and 2 has parent
        // 0, target 3 gives top 2, and the next message lets 2 step down to its child. The step
        // limit ends the climb should the parent links form a ring.
        for (int32_t steps = 0; steps < kMaxOpenDialogues && Open(top) && gOpenDialogues[top].parent != 0; ++steps)
            top = gOpenDialogues[top].parent;
        return SetDialogueFocus(top, 0) ? 0 : 1;
    }
    return 0;
}

int32_t MenuRootItem(T_DIALMSG* m) {
    if (m->msg == DIALMSG_DRAW) return DrawRootFrame(m);
    if (m->msg != DIALMSG_EXTERNAL) return 0;
    switch (m->reason) {
        case EXTERNAL_USER_PICK:
            if (m->relation == FOCUS_BELOW_IN_CHAIN) return FocusChainChild() ? 0 : 1;
            if (m->relation == FOCUS_UNRELATED) {
                // The focus has to reach the parent before the close is requested; if it cannot,
                // the menu stays open and answers 1.
                if (!FocusChainParent()) return 1;
                RequestDialogueClose();
            }
            return 0;
        case EXTERNAL_OPENED_BY_NAME:
        case EXTERNAL_BACK_TO_BACKGROUND:
            if (FocusChainParent()) RequestDialogueClose();
            return 0;
        default:
            return 1;
    }
}

int32_t DialogBoxRootItem(T_DIALMSG* m) {
    switch (m->msg) {
        case DIALMSG_DRAW:
            return DrawRootFrame(m);
        case DIALMSG_OPEN:
            if (uint32_t(GetDialValue(m->item, SLOT_ROOT_FLAGS)) & kToolFormBit) SetDialogueFlags(DIALFLAG_TOOL_DIALOGUE);
            return 0;
        case DIALMSG_EXTERNAL:
            if (m->reason == EXTERNAL_USER_PICK) {
                if (m->relation == FOCUS_BELOW_IN_CHAIN) return FocusChainChild() ? 0 : 1;
                // Refusing an unrelated pick with 1 is what makes the box modal: the user cannot
                // click away to another chain.
                return m->relation == FOCUS_UNRELATED ? 1 : 0;
            }
            if ((m->reason == EXTERNAL_OPENED_BY_NAME || m->reason == EXTERNAL_CASCADE) &&
                m->relation == FOCUS_BELOW_IN_CHAIN)
                FocusChainChild();
            return 0;
        default:
            return 0;
    }
}

int32_t ToolboxRootItem(T_DIALMSG* m) {
    switch (m->msg) {
        case DIALMSG_DRAW:
            return DrawRootFrame(m);
        case DIALMSG_OPEN:
            SetDialogueFlags(DIALFLAG_TOOLBOX);
            return 0;
        case DIALMSG_EXTERNAL:
            break;
        default:
            return 0;
    }
    if (m->reason == EXTERNAL_USER_PICK && m->relation == FOCUS_BELOW_IN_CHAIN) return FocusChainChild() ? 0 : 1;
    if (m->reason == EXTERNAL_USER_PICK && m->relation == FOCUS_UNRELATED) return FocusChainParent() ? 0 : 1;
    if (m->reason == EXTERNAL_OPENED_BY_NAME && m->relation == FOCUS_BELOW_IN_CHAIN) {
        // The dialogue opened from the toolbox lives on by itself.
        const int16_t self = m->dialogue;
        if (Open(self)) {
            const int16_t child = gOpenDialogues[self].child;
            if (child > 0 && Open(child)) {
                // Both sides of the link are cut before the focus goes up. With toolbox 2 and
                // child 3, dialogue 3 then has parent 0, so the background's climb from target 3
                // stops at 3 and not at the toolbox.
                gOpenDialogues[child].parent = 0;
                gOpenDialogues[child].returnItem = 0;
            }
            gOpenDialogues[self].child = -1;
        }
        FocusChainParent();
        return 0;
    }
    // For what is left of these three reasons the focus just goes up one step; unlike a menu, the
    // toolbox does not ask to be closed.
    if (m->reason == EXTERNAL_USER_PICK || m->reason == EXTERNAL_OPENED_BY_NAME ||
        m->reason == EXTERNAL_BACK_TO_BACKGROUND) {
        FocusChainParent();
        return 0;
    }
    // Other reasons, a cascade for one, are refused.
    return 1;
}
