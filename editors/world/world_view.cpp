// The world view as far as the mode needs it: the world rendered through the
// editor's camera. The grid, the play options, the backdrop, the status
// fields and the display filters come with the view commands.
#include "editors/world/world_view.h"

#include "editors/world/world_editor.h"
#include "engine/core/chunk_header.h"
#include "engine/core/display_device.h"
#include "engine/core/engine_state.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/run/background.h"
#include "engine/run/display.h"
#include "engine/run/draw_order.h"
#include "engine/run/renderer.h"

uint8_t gDisplayFilterMode;
int32_t gGridSnapStep;

void RedrawWorldView() {
    if (gWorldBlock != nullptr && gWorldBlockUsed > kChunkHeaderSize) {
        RenderView(gWorldBlock + kChunkHeaderSize);
        gDrawListFrameStart[1] = gDrawListWritePtrs[1];
        gDrawListFrameStart[2] = gDrawListWritePtrs[2];
        gDrawListFrameStart[0] = SortDrawingList();
        DrawViewBackground();
        DrawFrameLists();
        UpdateInstruments(0);
    }
    if (gRedrawThroughMenus & kRedrawThroughMenusBit) {
        RunDialogue(nullptr);
        return;
    }
    if (gRedrawNoPresent) return;
    PresentFrame();
}

// No display filter can be made yet (its commands come with the view
// commands), so there is no list to apply or lift.
void ApplyDisplayFilter() {}
void LiftDisplayFilter() {}
