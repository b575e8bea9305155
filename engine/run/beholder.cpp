/*
 * Runs the world in its run-time mode, one frame per call of BeholderFrameStep, between
 * EnterBeholder and LeaveBeholder. A frame polls input, drains the event ring through the command
 * entry, runs motion and object programs on the world root, then renders, sorts and draws each
 * visible view of the view chain. Views are worked on in gCurrentView: LoadView copies a record
 * in, StoreView copies it back, and whatever is not stored is lost at the next load. gNextModeCode
 * carries the outcome: once it is no longer MODE_STAY, draining stops and motion and programs are
 * skipped, but the views are still drawn. The stamps taken on the way feed the timings window and
 * the frame limit.
 */
#include "engine/run/beholder.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/config.h"
#include "engine/core/device_library.h"
#include "engine/core/engine_state.h"
#include "engine/core/events.h"
#include "engine/core/pointer.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/undo.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/run/background.h"
#include "engine/run/beholder_commands.h"
#include "engine/run/display.h"
#include "engine/run/draw_order.h"
#include "engine/run/dynamics.h"
#include "engine/run/layer2d.h"
#include "engine/kpl/kpl_scheduler.h"
#include "engine/run/renderer.h"
#include "engine/shell_services.h"
#include "engine/world_editor_services.h"

int32_t gNextModeCode = MODE_STAY;

// A line whose first character is 0 counts as unused. gMessageRingNext is the slot written next,
// so the newest line is the one before it.
char gMessageRing[kMessageRingLines][kMessageRingWidth];
int16_t gMessageRingNext;
int16_t gMessageRingShown;
uint8_t gTimingsWindowOpen;
uint8_t gPointerToggleAtStart;
// Indexed by the STAMP_ values and never reset between frames, so a stage that has not yet run in
// this frame still shows the time of an earlier one. MeasureFrameTimings and the frame limit rely
// on that.
int32_t gFrameStamps[kFrameStampCount];
int32_t gTimingsUpdateMs;
int32_t gFrameMilliseconds;
T_FRAMETIMINGS gFrameTimings;

namespace {

uint8_t gBeholderDialogueBlock[256];
T_DISPLAYREQUEST gImageTargetRequest;
T_PALETTERANGE gPaletteRange;
int32_t gPreviousDialogueStage;  // last frame's after-dialogues - after-messages - timings update

// The shared-world exchange records of the network device (operation 3).
struct T_NETREQUEST {
    int16_t user;
    int16_t length;  // bytes: events x 6
    const T_EVENT* events;
};
struct T_NETREPLYRECORD {
    int16_t user;
    int16_t length;
    const T_EVENT* events;
};
// The device may report more users than there are records; ExchangeEvents limits the count to
// kViewSlots before it indexes them.
struct T_NETREPLY {
    int16_t users;
    T_NETREPLYRECORD records[kViewSlots];
};
T_EVENT gNetEvents[kEventRingMaxPending];
T_NETREQUEST gNetRequest;

void Stamp(int32_t which) {
    int32_t now = FrameClockMs();
    gFrameStamps[which] = now;
    if (gTimingDeviceStatus) gTimingDeviceStatus->milliseconds = now;
}

// Remembers the record as the place StoreView writes back to. With a null record gCurrentView
// keeps its old contents and the next StoreView does nothing.
void LoadView(uint8_t* record) {
    gCurrentViewEntry = record;
    if (record) std::memcpy(gCurrentView, record, kViewRecordSize);
    if (gCurrentUser >= 0 && gCurrentUser < kViewSlots) gViewViewpoints[gCurrentUser] = LoadI16(gCurrentView, VIEWREC_VIEWPOINT);
}

// The second test keeps memcpy from copying the block onto itself when the entry is gCurrentView.
void StoreView() {
    if (gCurrentViewEntry && gCurrentViewEntry != gCurrentView) std::memcpy(gCurrentViewEntry, gCurrentView, kViewRecordSize);
}

// A number outside the device list, -1 included, leaves the current display as it is, so such a
// view is drawn on the display chosen before it.
void MakeDisplayCurrent(int16_t number) {
    if (number >= 0 && number < gDisplayDeviceCount && number < kDevicesPerClass)
        gCurrentDisplayDevice = gDisplayDeviceList[number];
}

// Returns whether the read index moved. The draining loops stop on false, so a drain that takes
// nothing from the ring cannot hang the frame. A result other than 0 becomes the next mode.
bool DrainOnce() {
    uint16_t before = gEventReadIndex;
    CallApiCell(APICELL_BEFORE_EVENT_DRAIN);
    uint32_t r = DrainEvents(gBeholderCommandEntry);
    if (r != 0) gNextModeCode = int32_t(r);
    CallApiCell(APICELL_AFTER_EVENT_DRAIN);
    return gEventReadIndex != before;
}

// Takes the local events out of the ring, sends them, and replays each user's returned events
// through the same ring. Local events are not carried out directly: they take effect only when
// they come back in the reply, and without a reply they are gone.
void ExchangeEvents() {
    int32_t n = 0;
    while (gEventReadIndex != gEventWriteIndex && n < kEventRingMaxPending) {
        gNetEvents[n++] = gEventRing[gEventReadIndex];
        gEventReadIndex = uint16_t((gEventReadIndex + 1) % kEventRingSize);
    }
    // Drops what exceeds kEventRingMaxPending, the size of gNetEvents.
    gEventReadIndex = gEventWriteIndex;
    gNetRequest = {gLocalUser, int16_t(n * int32_t(sizeof(T_EVENT))), gNetEvents};
    auto* reply = static_cast<T_NETREPLY*>(CallDeviceOp(DEVCLASS_NETWORK, gCurrentNetworkDevice, 3, &gNetRequest));
    if (!reply) return;
    // The next frame tests this count: at 1 or below it drains its events locally instead of
    // exchanging them.
    gNumUsers = reply->users;
    int32_t users = std::clamp<int32_t>(reply->users, 0, kViewSlots);
    for (int32_t u = 0; u < users && gNextModeCode == MODE_STAY; ++u) {
        const T_NETREPLYRECORD& r = reply->records[u];
        // The length is in bytes, so with events of 6 bytes a length of 20 gives 3 events and the
        // odd 2 bytes are ignored. A negative length gives 0.
        int32_t count = std::clamp<int32_t>(r.length / int32_t(sizeof(T_EVENT)), 0, kEventRingMaxPending);
        if (!r.events) count = 0;
        // With null events the count is already 0; the ring stands in as the source because memcpy
        // needs a valid pointer even for no bytes.
        std::memcpy(gEventRing, r.events ? r.events : gEventRing, size_t(count) * sizeof(T_EVENT));
        gEventWriteIndex = uint16_t(count);
        gEventReadIndex = 0;
        // Commands drained now run for this user. BeholderFrameStep sets the local user again
        // before motion and programs.
        gCurrentUser = r.user;
        while (gEventReadIndex != gEventWriteIndex && gNextModeCode == MODE_STAY)
            if (!DrainOnce()) break;
    }
}

// Posts a dialogue result: the pending events are dropped first.
void PostDialogueResult(int32_t result) {
    // A negative result posts nothing and leaves the pending events alone.
    if (result < 0) return;
    gEventReadIndex = gEventWriteIndex;
    PostEvent(uint32_t(result), 0);
}

// Runs the print window, the error window and the general dialogue, in that order. The frame has
// already emptied its event ring by then, so a posted result is drained in the next frame. Each
// later result replaces an earlier one, since PostDialogueResult drops what is pending.
void RunScriptWindows() {
    if (gKplPrintPending) {
        SetDialogueData(gKplPrintLines, 0, sizeof gKplPrintLines);
        gDialogueRedraw = 0;
        int32_t r = RunDialogue("KPL_PRINT");
        gDialogueRedraw = 1;
        PostDialogueResult(r);
        gKplPrintOpen = 1;
    }
    if ((gKplErrorTextReady || gKplErrorPending) && gKplErrorText) {
        // The byte before the text is the window's stay flag.
        auto* stay = reinterpret_cast<uint8_t*>(const_cast<char*>(gKplErrorText)) - 1;
        // While the pause flag is on, the world stands still here: the window is run again until
        // it gives one of the three closing results or the user turns the flag off. The guard
        // bounds the loop at 1000 passes.
        for (int guard = 0; guard < 1000; ++guard) {
            SetDialogueData(const_cast<char*>(gKplErrorText), 1, int32_t(std::strlen(gKplErrorText) + 1));
            if (gWorldConfigFlags & kConfigFlagPauseOnError) {
                *stay = 1;
            } else {
                *stay = 0;
                gDialogueRedraw = 0;
            }
            int32_t r = RunDialogue("KPL_ERROR");
            gDialogueRedraw = 1;
            // The window may have changed its stay byte, so the byte is copied back to the
            // configuration flag before the loop condition reads that flag.
            if (*stay) gWorldConfigFlags |= kConfigFlagPauseOnError;
            else gWorldConfigFlags &= ~kConfigFlagPauseOnError;
            PostDialogueResult(r);
            // Keeps the error window coming back in later frames although gKplErrorTextReady is
            // reset below, and tells LeaveBeholder that there is a window to close.
            gKplErrorPending = 1;
            if (r == kCodeCloseKplErrorWindow || r == kCodeFlagKplErrorObject || r == kCodeSwitchToWorldEditor ||
                !(gWorldConfigFlags & kConfigFlagPauseOnError))
                break;
            // A window that neither the shell nor the resources provide
            // cannot give one of those results: it is asked again next frame.
            if (gRunShowedNothing) break;
        }
    }
    SetDialogueData(gBeholderDialogueBlock, 0, sizeof gBeholderDialogueBlock);
    PostDialogueResult(RunDialogue(""));
    gInstrumentsDirty = 0;
    gKplPrintPending = 0;
    gKplErrorTextReady = 0;
}

// Runs once a frame, when the first visible view is rendered and sorted but not yet drawn. The
// timings come first because the stamps of the previous frame's drawing are overwritten soon
// after.
void FirstViewStage() {
    Stamp(STAMP_TIMINGS_START);
    MeasureFrameTimings();
    Stamp(STAMP_TIMINGS_END);
    gTimingsUpdateMs = gFrameStamps[STAMP_TIMINGS_END] - gFrameStamps[STAMP_TIMINGS_START];
    CallApiCell(APICELL_AFTER_TIMINGS);
    // A first index above the last means that no colour changed. For example 16 to 31 sends 16
    // colours starting at byte 48 of the palette, three bytes to a colour; 255 and 0 then mark the
    // range empty again.
    if (gPaletteDirtyFirst <= gPaletteDirtyLast && gPaletteRgb) {
        gPaletteRange = {gPaletteDirtyFirst, int16_t(gPaletteDirtyLast - gPaletteDirtyFirst + 1),
                         gPaletteRgb + 3 * gPaletteDirtyFirst};
        if (!gKeepSoundsOnPaletteChange) StopAllSounds();
        CallDisplayOp(DISPOP_PALETTE, &gPaletteRange);
        gPaletteDirtyFirst = 255;
        gPaletteDirtyLast = 0;
    }
    // After a cleared screen the windows wait one frame. Their requests are not lost, since the
    // flags are reset only inside RunScriptWindows.
    if (!gScreenCleared) RunScriptWindows();
    gScreenCleared = 0;
    Stamp(STAMP_AFTER_DIALOGUES);
    gPreviousDialogueStage =
        gFrameStamps[STAMP_AFTER_DIALOGUES] - gFrameStamps[STAMP_AFTER_MESSAGES] - gTimingsUpdateMs;
    // STAMP_BACKGROUND_START is still that of the last view drawn before this frame, so this spans
    // a whole frame without the cost of the timings. Background at 1000, dialogues done at 1030
    // and 2 ms of timings give 28 ms.
    auto measure = [] {
        gFrameMilliseconds = gFrameStamps[STAMP_AFTER_DIALOGUES] - gTimingsUpdateMs - gFrameStamps[STAMP_BACKGROUND_START];
    };
    measure();
    // Waits by moving the end stamp forward until the frame is long enough. With a minimum of 40
    // ms the example above ends at 1042.
    if (gWorldConfigFlags & kConfigFlagFrameLimit)
        while (gFrameMilliseconds < int32_t(gMinFrameTime)) {
            gFrameStamps[STAMP_AFTER_DIALOGUES] = FrameClockMs();
            measure();
        }
}

// The image a view renders into (its flag 0x40), or null.
uint8_t* ViewTargetImage(const uint8_t* view) {
    if (!(LoadU16(view, VIEWREC_FLAGS) & VIEWFLAG_IMAGE)) return nullptr;
    int d = gCurrentDisplayDevice;
    uint8_t* table = (d >= 0 && d < kDevicesPerClass) ? gWindowImageTables[d] : nullptr;
    // Image numbers start at 1, so icon set 0 selects record 1, and icon set -1 gives 0, which
    // means no image.
    int32_t m = LoadI16(view, VIEWREC_ICON_SET) + 1;
    if (!table || m <= 0 || m >= kWorldImageCount) return nullptr;
    uint8_t* rec = table + m * kImageRecordSize;
    return PtrOf(LoadU32(rec, IMAGEREC_PIXELS)) ? rec : nullptr;
}

// BeholderFrameStep calls this in pairs around a view's drawing: mode 255 before the background,
// mode 0 after the instruments. A missing second call would leave later views without the closing
// request.
void SendImageTarget(const uint8_t* image, uint8_t mode) {
    gImageTargetRequest = {};
    gImageTargetRequest.pointSize = int16_t(gDrawListPointSize);
    gImageTargetRequest.code = DISPREQ_IMAGE_TARGET;
    gImageTargetRequest.mode = mode;
    gImageTargetRequest.param5 = LoadI16(image, IMAGEREC_WIDTH);
    gImageTargetRequest.param7 = LoadI16(image, IMAGEREC_HEIGHT);
    gImageTargetRequest.data = PtrOf(LoadU32(image, IMAGEREC_PIXELS));
    CallDisplayOp(DISPOP_REQUEST, &gImageTargetRequest);
}

// Goes backwards from the newest line and upwards from the view's bottom edge. With bottom 199 the
// newest line is at y 197 and the next at 189; unused lines take no room.
void DrawMessageLines() {
    int32_t x = LoadI16(gCurrentView, VIEWREC_LEFT) + 2;
    int32_t y = LoadI16(gCurrentView, VIEWREC_BOTTOM) - 2;
    int32_t line = gMessageRingNext;
    for (int i = 0; i < kMessageRingLines; ++i) {
        line = (line + kMessageRingLines - 1) % kMessageRingLines;
        if (!gMessageRing[line][0]) continue;
        DrawText2D(int16_t(x), int16_t(y), 15, 0, 6, -1, 8, 2, gMessageRing[line]);
        y -= 8;
    }
}

// The objects' automatic sounds, once a frame from the world's root.
void UpdateAutosoundsOfFrame(uint8_t* rootHeader, int32_t) { UpdateAutosounds(rootHeader, nullptr); }

}  // namespace

int32_t (*gBeholderCommandEntry)(uint32_t code) = DispatchBeholderCommand;
void (*gRunDynamicsEntry)(uint8_t* worldRoot) = RunDynamics;
void (*gRunObjectProgramsEntry)(uint8_t* worldRoot);
void (*gUpdateAutosoundsEntry)(uint8_t* rootHeader, int32_t arg) = UpdateAutosoundsOfFrame;
// Called without a null test in BeholderFrameStep, so it must hold a function at all times, unlike
// the dynamics, program, autosound and instrument entries.
void (*gDrawViewBackgroundEntry)() = DrawViewBackground;
void (*gUpdateInstrumentsEntry)(int16_t view) = UpdateInstruments;

// Uses the steady clock, so setting the system time does not disturb the timings. The count is cut
// to 32 bits and may be negative; only differences between stamps mean anything.
int32_t FrameClockMs() {
    using namespace std::chrono;
    return int32_t(uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count()));
}

// Returns 1 when the view was selected and the mode prepared, 0 when SelectView refused the view.
int32_t EnterBeholder(int16_t view) {
    gEditorKind = EDITOR_BEHOLDER;
    if (SelectView(view) != 0) return 0;
    // BeholderFrameStep loads the view from its record, so the record must match gCurrentView
    // first, or the first frame would bring back older contents.
    if (uint8_t* rec = ViewRecord(gCurrentViewNumber); rec && rec != gCurrentView)
        std::memcpy(rec, gCurrentView, kViewRecordSize);
    gWorldConfigFlags &= ~kConfigFlagRateOption;
    // Drops events left from before, so that they do not act as commands in the first frame.
    gEventReadIndex = gEventWriteIndex;
    MenuCaptionsFromDialogue(gCurrentMenuName);
    CallApiCell(APICELL_ENTER_BEHOLDER);
    // Takes up the flags LeaveBeholder saved; the two handover bits start cleared on every entry.
    gSavedEngineStateFlags &= ~uint32_t(ENGINE_HANDOVER_HELD | ENGINE_HANDOVER_TOGGLED);
    gEngineStateFlags = gSavedEngineStateFlags;
    gPointerToggleAtStart = (gWorldConfigFlags & kConfigFlagPointerToggle) ? 1 : 0;
    ForgetClosedKplReport();
    return 1;
}

int32_t LeaveBeholder() {
    if (gDisplayDeviceCount > 0) gCurrentDisplayDevice = gDisplayDeviceList[0];
    CallApiCell(APICELL_LEAVE_BEHOLDER);
    HidePointerInOtherWindows();
    // Keeps the low 15 bits without the handover bits for the next EnterBeholder, then clears the
    // live flags.
    gSavedEngineStateFlags = gEngineStateFlags & 0x7FFF & ~uint32_t(ENGINE_HANDOVER_HELD | ENGINE_HANDOVER_TOGGLED);
    gEngineStateFlags = 0;
    gInstrumentsDirty = 0;
    gScreenCleared = 0;
    gIconsDisabled = 0;
    SetPointerImage(gDefaultPointerImage);
    SetDialogueSavedPointer(gPointerImage);
    StopAllSounds();
    gDialogueRedraw = 0;
    // The flag is set again so that the timings window, closed here with the mode, reopens on the
    // next entry.
    if (gTimingsWindowOpen) {
        CloseDialogueByName("MENU_V_TIMES");
        gTimingsWindowOpen = 0;
        gWorldConfigFlags |= kConfigFlagShowTimings;
    }
    if (gKplPrintOpen) CloseDialogueByName("KPL_PRINT");
    if (gKplErrorPending) CloseDialogueByName("KPL_ERROR");
    CloseAllDialogues();
    gDialogueRedraw = 1;
    gKplPrintOpen = 0;
    gKplErrorPending = 0;
    ClearAllScreens();
    gEditorKind = EDITOR_NONE;
    // A next mode of 1 is returned as 0; other codes pass unchanged.
    if (gNextModeCode == 1) gNextModeCode = 0;
    return gNextModeCode;
}

// The world root: the world chunk's data behind its header. Taken where it
// is used, since a command the frame drains may load another world.
static uint8_t* WorldRoot() { return gWorldBlock ? gWorldBlock + kChunkHeaderSize : nullptr; }

int32_t BeholderFrameStep() {
    // The first display and the current view.
    gWorldConfigFlags &= ~kConfigFlagRateOption;
    // The previous frame may have ended on another display, the one of its last drawn view.
    if (gDisplayDeviceCount > 0) gCurrentDisplayDevice = gDisplayDeviceList[0];
    gPointerPickCached = 0;
    LoadView(ViewRecord(gCurrentViewNumber));
    gNextModeCode = MODE_STAY;
    // Input.
    CallApiCell(APICELL_FRAME_START);
    PollInput();
    CallApiCell(APICELL_AFTER_POLL);
    // Takes the collected flags and clears the collector, so anything noted later in this frame
    // counts for the next one.
    gFrameEvents = gPendingFrameEvents;
    gPendingFrameEvents = 0;
    // Posts the toggle once per entry, and only after gInstrumentsDirty has gone back to 0, which
    // RunScriptWindows does.
    if (gPointerToggleAtStart == 1 && gInstrumentsDirty == 0) {
        PostEvent(kCodeToggleHandoverPointer, 0);
        gPointerToggleAtStart = 0;
    }
    // Events: exchanged in a shared world, else taken locally.
    int nd = gCurrentNetworkDevice;
    if (gNumUsers > 1 && nd >= 0 && nd < kDevicesPerClass && gDeviceOpTables[DEVCLASS_NETWORK][0]) {
        ExchangeEvents();
    } else {
        while (gEventReadIndex != gEventWriteIndex && gNextModeCode == MODE_STAY)
            if (!DrainOnce()) break;
    }
    // Sounds, motion and programs.
    if (gUpdateAutosoundsEntry) gUpdateAutosoundsEntry(GetObjectHeader(0), 0);
    if (gNextModeCode == MODE_STAY) {
        Stamp(STAMP_FRAME_START);
        // Events left undrained are dropped. What is posted from here on starts in an empty ring
        // and waits for the next frame.
        gEventReadIndex = gEventWriteIndex = 0;
        gCurrentUser = gLocalUser;
        CallApiCell(APICELL_BEFORE_DYNAMICS);
        if (gRunDynamicsEntry && WorldRoot()) gRunDynamicsEntry(WorldRoot());
        Stamp(STAMP_AFTER_DYNAMICS);
        CallApiCell(APICELL_BEFORE_PROGRAMS);
        // gRunObjectProgramsEntry is set by InstallKplLanguage (engine/kpl/kpl_scheduler.cpp).
        if (gRunObjectProgramsEntry && WorldRoot()) gRunObjectProgramsEntry(WorldRoot());
        Stamp(STAMP_AFTER_PROGRAMS);
    }
    CallApiCell(APICELL_AFTER_PROGRAMS);
    // Saves what commands, motion and programs changed in gCurrentView. The loops below read the
    // records, and the first LoadView would otherwise overwrite those changes.
    StoreView();
    // The view under the pointer. View chains are followed at most
    // kMaxViews steps, so a cyclic chain cannot hang the frame.
    if (gWorldConfigFlags & kConfigFlagPickAtCrosshair) {
        gPointerViewIndex = gCurrentViewNumber;
    } else {
        gPointerViewIndex = -1;
        // The chain is followed to its end without stopping at a hit, so where views overlap the
        // later one wins, as it is also drawn later.
        int16_t v = gMainViewNumber;
        for (int guard = 0; guard < kMaxViews && v != -1; ++guard) {
            uint8_t* rec = ViewRecord(v);
            if (!rec) break;
            int16_t display = LoadI16(rec, VIEWREC_DISPLAY);
            if (!(LoadU16(rec, VIEWREC_FLAGS) & (VIEWFLAG_HIDDEN | VIEWFLAG_IMAGE)) && display < gDisplayDeviceCount && gMouseState) {
                int d = display >= 0 ? gDisplayDeviceList[display] : gCurrentDisplayDevice;
                int x = gMouseState->x, y = gMouseState->y;
                // Turns the mouse position into window coordinates: with a window origin of 100, a
                // mouse x of 150 becomes 50. The view's edges count as inside.
                if (d >= 0 && d < kDevicesPerClass) x -= gWindowOrigins[d][0], y -= gWindowOrigins[d][1];
                if (LoadI16(rec, VIEWREC_LEFT) <= x && x <= LoadI16(rec, VIEWREC_RIGHT) && LoadI16(rec, VIEWREC_TOP) <= y &&
                    y <= LoadI16(rec, VIEWREC_BOTTOM))
                    gPointerViewIndex = v;
            }
            v = LoadI16(rec, VIEWREC_NEXT);
        }
    }
    // Every visible view of the chain.
    bool first = true, pointerViewMet = false;
    uint8_t* keptFrameStart = nullptr;
    uint8_t* keptBuffer = nullptr;
    int16_t v = gMainViewNumber;
    for (int guard = 0; guard < kMaxViews && v != -1; ++guard) {
        uint8_t* rec = ViewRecord(v);
        if (!rec) break;
        int16_t next = LoadI16(rec, VIEWREC_NEXT);
        int16_t display = LoadI16(rec, VIEWREC_DISPLAY);
        if ((LoadU16(rec, VIEWREC_FLAGS) & VIEWFLAG_HIDDEN) || display >= gDisplayDeviceCount) {
            v = next;
            continue;
        }
        MakeDisplayCurrent(display);
        LoadView(rec);
        CallApiCell(APICELL_BEFORE_RENDER);
        RenderView(WorldRoot());
        Stamp(STAMP_AFTER_RENDER);
        CallApiCell(APICELL_AFTER_RENDER);
        gDrawListFrameStart[1] = gDrawListWritePtrs[1];
        gDrawListFrameStart[2] = gDrawListWritePtrs[2];
        gDrawListFrameStart[0] = SortDrawingList();
        Stamp(STAMP_AFTER_SORT);
        Stamp(STAMP_AFTER_MESSAGES);
        // Hangs on a drawn view: in a frame without a visible view, dialogues, palette changes and
        // the frame limit are all left out.
        if (first) {
            FirstViewStage();
            first = false;
        }
        uint8_t* target = ViewTargetImage(gCurrentView);
        if (target) SendImageTarget(target, 255);
        Stamp(STAMP_BACKGROUND_START);
        gDrawViewBackgroundEntry();
        Stamp(STAMP_BACKGROUND_END);
        // Stored before the next view is loaded over it. DrawHorizon narrows the view rectangle in
        // gCurrentView but restores it before returning, so the record keeps the full rectangle.
        StoreView();
        CallApiCell(APICELL_BEFORE_FRAME_LISTS);
        DrawFrameLists();
        // The message lines go over the finished picture, so that the
        // present after the step shows them.
        if (gMessageRingShown) DrawMessageLines();
        CallApiCell(APICELL_AFTER_FRAME_LISTS);
        Stamp(STAMP_OVERLAYS_END);
        CallApiCell(APICELL_AFTER_OVERLAYS);
        // Must follow DrawFrameLists, because the picture covers instruments lying on it, and must
        // run while this view is still in gCurrentView, whose rectangle decides which of them are
        // redrawn.
        if (!gScreenCleared && gUpdateInstrumentsEntry) gUpdateInstrumentsEntry(v);
        if (next == -1) ShowFrameTimings();
        if (target) SendImageTarget(target, 0);
        // Sets the pointer view's list 0 aside and gives later views gDrawListEnd as their buffer,
        // so the frame ends with list 0 describing the view under the pointer and not the last one
        // drawn. pointerViewMet lets this happen once, so a cyclic chain cannot store the moved
        // buffer as the original.
        if (v == gPointerViewIndex && !pointerViewMet && gDrawListEnd) {
            pointerViewMet = true;
            keptFrameStart = gDrawListFrameStart[0];
            keptBuffer = gDrawListBuffers[0];
            gDrawListBuffers[0] = gDrawListEnd;
        }
        v = next;
    }
    // The frame's end: its callback, and list 0 back in its own buffer when
    // the pointer's view drew into the second half.
    CallApiCell(APICELL_FRAME_END);
    if (pointerViewMet) {
        gDrawListFrameStart[0] = keptFrameStart;
        gDrawListBuffers[0] = keptBuffer;
    }
    return gNextModeCode;
}

// Null empties the ring and hides the lines. A text is cut to kMessageRingWidth - 1 characters
// and, in a full ring, replaces the oldest line.
void AddMessageLine(const char* text) {
    if (!text) {
        for (auto& line : gMessageRing) line[0] = 0;
        gMessageRingNext = 0;
        gMessageRingShown = 0;
        return;
    }
    // Brings any index into range, also a negative one: -1 becomes the last line.
    int16_t at = int16_t(((gMessageRingNext % kMessageRingLines) + kMessageRingLines) % kMessageRingLines);
    size_t n = strnlen(text, kMessageRingWidth - 1);
    std::memcpy(gMessageRing[at], text, n);
    gMessageRing[at][n] = 0;
    gMessageRing[at][kMessageRingWidth - 1] = 0;
    gMessageRingNext = int16_t((at + 1) % kMessageRingLines);
    gMessageRingShown = 1;
}

// Mixes two frames. Motion, programs, render and sort come from the current frame, while
// background and drawing still hold the previous frame's stamps. The os time runs from the end of
// that drawing to the start of motion, so it includes input and events.
void MeasureFrameTimings() {
    if (!(gWorldConfigFlags & kConfigFlagShowTimings)) return;
    if (gFrameMilliseconds == 0) gFrameMilliseconds = 55;
    const int32_t* s = gFrameStamps;
    T_FRAMETIMINGS& t = gFrameTimings;
    t.os = s[STAMP_FRAME_START] - s[STAMP_OVERLAYS_END];
    t.move = s[STAMP_AFTER_DYNAMICS] - s[STAMP_FRAME_START];
    t.kpl = s[STAMP_AFTER_PROGRAMS] - s[STAMP_AFTER_DYNAMICS];
    t.proc = s[STAMP_AFTER_RENDER] - s[STAMP_AFTER_PROGRAMS];
    t.sort = s[STAMP_AFTER_SORT] - s[STAMP_AFTER_RENDER];
    t.copy = gPreviousDialogueStage;
    t.horz = s[STAMP_BACKGROUND_END] - s[STAMP_BACKGROUND_START];
    t.draw = s[STAMP_OVERLAYS_END] - s[STAMP_BACKGROUND_END];
    t.inst = s[STAMP_AFTER_MESSAGES] - s[STAMP_AFTER_SORT];
    t.total = gFrameMilliseconds;
    t.facets = gFacetCount;
    // A frame of 0 ms or less counts as 55 ms here too, so nothing divides by zero.
    int32_t ms = gFrameMilliseconds > 0 ? gFrameMilliseconds : 55;
    // The product is taken in 64 bits, since more than 2147483 facets times 1000 would overflow
    // 32. For 2000 facets in 40 ms the result is 50000 a second, at 25 frames a second.
    t.facetsPerSecond = int32_t(int64_t(gFacetCount) * 1000 / ms);
    t.frames = 1000.0f / float(ms);
}

// Runs the window anew in each frame while the flag is set, so its numbers stay current. When the
// flag has gone, it closes the window once.
void ShowFrameTimings() {
    if (gWorldConfigFlags & kConfigFlagShowTimings) {
        SetDialogueData(&gFrameTimings, 0, sizeof gFrameTimings);
        gDialogueRedraw = 0;
        RunDialogue("MENU_V_TIMES");
        gDialogueRedraw = 1;
        gTimingsWindowOpen = 1;
    } else if (gTimingsWindowOpen) {
        gDialogueRedraw = 0;
        CloseDialogueByName("MENU_V_TIMES");
        gDialogueRedraw = 1;
        gTimingsWindowOpen = 0;
    }
}
