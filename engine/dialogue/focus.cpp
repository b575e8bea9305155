#include "engine/dialogue/focus.h"

#include "engine/dialogue/item_services.h"
#include "engine/dialogue/items.h"
#include "engine/dialogue/manager.h"

int16_t gActiveDialogue;
int16_t gActiveItem;
int16_t gCaretDialogue;
int16_t gCaretItem;

int16_t DialogueFocusRelation(int16_t dialogue, int16_t item) {
    if (dialogue == gActiveDialogue && item == gActiveItem) return FOCUS_SAME_ITEM;
    if (gActiveDialogue == 0) {
        if (gActiveItem != 0) DialogueInternalError("Invalid background focus item");
        return FOCUS_BELOW_IN_CHAIN;
    }
    if (dialogue == gActiveDialogue) return FOCUS_SAME_DIALOGUE;
    int16_t d = gActiveDialogue;
    for (int32_t steps = 0; steps < kMaxOpenDialogues && d >= 1 && d <= gOpenDialogueCount; ++steps) {
        d = gOpenDialogues[d].child;
        if (d == dialogue) return FOCUS_BELOW_IN_CHAIN;
    }
    return FOCUS_UNRELATED;
}

int32_t SetDialogueFocus(int16_t dialogue, int16_t item) {
    if (dialogue == gActiveDialogue && item == gActiveItem) return 1;
    const int16_t relation = DialogueFocusRelation(dialogue, item);
    T_DIALMSG leaving;
    if (!BuildItemMessage(&leaving, gActiveDialogue, gActiveItem, DIALMSG_FOCUS, DIALMSG_SIZE_INPUT)) return 0;
    leaving.phase = FOCUS_LEAVING;
    leaving.relation = relation;
    if (DialItemDispatch(&leaving) != 0) return 0;
    gActiveDialogue = 0;
    gActiveItem = 0;
    T_DIALMSG entering;
    if (!BuildItemMessage(&entering, dialogue, item, DIALMSG_FOCUS, DIALMSG_SIZE_INPUT)) return 0;
    entering.phase = FOCUS_ENTERING;
    entering.relation = relation == 1 ? -1 : relation == -1 ? 1 : relation;
    gActiveDialogue = dialogue;
    gActiveItem = item;
    DialItemDispatch(&entering);
    return 1;
}
