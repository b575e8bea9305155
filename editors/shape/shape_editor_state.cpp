#include "engine/shape_editor_services.h"

int16_t gCaptureObjectNumber = -1;
void* gCapturePointBuffer;
uint32_t gShapeViewOptions;

const char* gShapeStatusText;
int32_t gShapeStatusCount;
uint8_t gShapeStatusFlags;

void ShowShapeStatusMessage(const char* text, int32_t count) {
    // Least form: the status dialogue and its redraw belong to the shape
    // editor's mode; the record is kept for it.
    if (text) {
        gShapeStatusText = text;
        gShapeStatusCount = count;
        gShapeStatusFlags |= kShapeStatusMessage;
    } else {
        gShapeStatusCount = 0;
        gShapeStatusFlags &= static_cast<uint8_t>(~kShapeStatusMessage);
    }
}
