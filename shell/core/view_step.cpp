#include "shell/core/view_step.h"

#include <cstring>
#include <ctime>

#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/events.h"
#include "engine/core/number_text.h"
#include "engine/core/startup.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"
#include "engine/run/display.h"
#include "engine/shell_services.h"
#include "engine/storage/chunk_file.h"
#include "shell/core/main_loop.h"
#include "shell/core/shell_state.h"

namespace {

constexpr uint32_t kInterlacedDisplay = 0x8000000;
int32_t gStepActive;
uint32_t gFrames;

}  // namespace

uint32_t RandomSeedFromTime(int32_t second, int32_t minute, int32_t hour, int32_t day) {
    uint32_t s = (uint32_t(second) << 8) + uint32_t(minute);
    s = (s << 15) + uint32_t(hour) * 320u + uint32_t(day);
    return s << 3;
}

int32_t StartEngine(const char* path) {
    gEditorKind = 0x10;
    if (gEngineRunning) return 1;
    if (InitEngine(path && *path ? path : nullptr) != 0) {
        gEngineStarted = 0;
        return 0;
    }
    return StartEngineRun();
}

int32_t StartEngineRun() {
    if (gWorldBlock && gShapeBlock) ResetWorldForRun(gWorldBlock + kChunkHeaderSize, gShapeBlock + kChunkHeaderSize);
    gInstrumentsDirty = 0;
    SelectView(0);
    if (gDisplayDeviceCount > 0) gCurrentDisplayDevice = gDisplayDeviceList[0];
    if (gCurrentViewEntry) std::memcpy(gCurrentViewEntry, gCurrentView, kViewRecordSize);
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    RandomNext(int32_t(RandomSeedFromTime(local.tm_sec, local.tm_min, local.tm_hour, local.tm_mday)));
    gEventReadIndex = gEventWriteIndex;
    gPointerViewIndex = 1;
    gMainViewNumber = 1;
    gCurrentViewNumber = 1;
    gEngineRunning = 1;
    gPaletteDirtyLast = 0xFF;
    if (EnterBeholder(1) != 1) {
        gEngineRunning = 0;
        gEngineStarted = 0;
        return 0;
    }
    gModeCode = MODE_BEHOLDER;
    gSavedEngineStateFlags &= ~0x18u;
    gEngineStateFlags = gSavedEngineStateFlags;
    gShellBusy = 0;
    gFrames = 0;
    return 1;
}

void ViewStep(int32_t x, int32_t y) {
    if (!gEngineRunning || !gStartupDone || gShellBusy) return;
    if (gSkipViewStep) {
        PresentFrame();
        return;
    }
    if (gMouseState) {
        gMouseState->x = int16_t(x);
        gMouseState->y = int16_t(gWorldConfigFlags & kInterlacedDisplay ? y / 2 : y);
    }
    if (gStepActive) return;
    gStepActive = 1;
    int32_t next = BeholderFrameStep();
    PresentFrame();
    ++gFrames;
    if (next == MODE_QUIT) {
        if (ShellLoopHost* host = LoopHost()) host->PostFrameClose();
    }
    gStepActive = 0;
}

uint32_t ViewStepFrames() { return gFrames; }
