/*
 * Holds a few shape editor variables and sets or clears the status line's message; a null text
 * clears the count and SMFLAG_MESSAGE but leaves the old pointer.
 */
#include "editors/shape/shape_editor.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/shape_editor_services.h"

int16_t gCaptureObjectNumber = -1;
void* gCapturePointBuffer;
uint32_t gShapeViewOptions;

const char* gShapeStatusText;
int32_t gShapeStatusCount;
uint8_t gShapeStatusFlags;

void ShowShapeStatusMessage(const char* text, int32_t count) {
    if (text) {
        // The pointer is stored, not the characters, so the text must outlive the message.
        gShapeStatusText = text;
        gShapeStatusCount = count;
        SetShapeMenuFlags(SMFLAG_MESSAGE, 0);
        // The status line shows the message at once while the editor runs.
        if (gShapeEditObject) RefreshEditorStatus(gShapeMenuData, kShapeMenuBefore, kShapeMenuAfter);
    } else {
        gShapeStatusCount = 0;
        SetShapeMenuFlags(0, SMFLAG_MESSAGE);
    }
}
