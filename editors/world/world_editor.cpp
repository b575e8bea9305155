#include "editors/world/world_editor.h"

#include <cstring>
#include <thread>

#include "editors/world/world_commands.h"
#include "editors/world/world_drag_handles.h"
#include "editors/world/world_snapshot.h"
#include "editors/world/world_tree.h"
#include "editors/world/world_view.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/display_device.h"
#include "engine/core/engine_state.h"
#include "engine/core/events.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/pointer.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/world_clock.h"
#include "engine/core/undo.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/manager.h"
#include "engine/run/beholder.h"
#include "engine/run/display.h"
#include "engine/shell_services.h"
#include "engine/storage/chunk_file.h"
#include "engine/texture_preferences.h"
#include "engine/world_editor_services.h"

namespace {

// Bit of a chunk kind's access word that refuses editing that part.
// Views skipped when the camera to borrow is chosen: hidden views and views
// that render into an image.
constexpr uint16_t kViewsNotBorrowed = VIEWFLAG_HIDDEN | VIEWFLAG_IMAGE;
// The view record the editor's camera starts from: the default window.
constexpr int32_t kDefaultViewRecord = 0;
// The view the chain gives when it ends without one.
constexpr int16_t kFallbackView = 1;
// The backdrop's data slot.
constexpr int32_t kBackdropSlot = 31;
// The key table of the configuration the editor uses (the second).
constexpr int32_t kWorldEditorKeyTable = 1;
// Bits of gSavedEngineStateFlags that a mode change clears.
constexpr uint32_t kHandOverShown = ENGINE_HANDOVER_HELD | ENGINE_HANDOVER_TOGGLED;
// The icon's codes by the pointer's button bits: the main button selects at
// the pointer, the second opens the command history.
constexpr uint32_t kIconCodes[4] = {0, WORLDCMD_SELECT_AT_POINTER, WORLDCMD_HISTORY_MENU, 0};

// The editor's own in-world menus and script windows.
constexpr const char* kMainMenu = "MENU_W_MAIN";
constexpr const char* kToolsMenu = "MENU_W_TOOLS";
constexpr const char* kStatusMenu = "MENU_W_STATUS";
constexpr const char* kPrintWindow = "KPL_PRINT";
constexpr const char* kErrorWindow = "KPL_ERROR";
constexpr const char* kCloseTextureToolWindow = "~MANIP_TEXTURE";

// A script-error window that nobody shows cannot end the wait for it.
constexpr int32_t kErrorWindowRounds = 1000;

uint8_t* SettingsRecord() { return gCnfgSettings; }

bool WorldRefusesEditing() { return ChunkEditingRefused("WRLD"); }

bool IsFunctionCode(uint32_t code) { return (code & 0xFF000000u) == kFunctionCodeFamily; }

// A menu choice or a script window's answer: function codes through the
// engine's function table, everything else through the dispatcher.
void DispatchChoice(uint32_t code) {
    if (IsFunctionCode(code)) DispatchFunctionCode(code);
    else DispatchWorldCommand(code);
}

// The process yields once per pass.
void YieldPass() { std::this_thread::yield(); }

// The tick ran no command, read no input and runs no world: nothing changes
// until the user does something (or a timer runs). The handles' step reads
// only the pointer, whose moves and buttons are input of their own.
bool gTickFoundNothing;

// ---- entering ------------------------------------------------------------------------------------

bool AllocateWorkBuffers() {
    gWorldEditBuffer = static_cast<uint8_t*>(AllocMemory(kWorldEditBufferSize));
    gWorldEditBuffer2 = static_cast<uint8_t*>(AllocMemory(kWorldEditBufferSize));
    if (gWorldEditBuffer && gWorldEditBuffer2) return true;
    FreeMemory(gWorldEditBuffer);
    FreeMemory(gWorldEditBuffer2);
    gWorldEditBuffer = gWorldEditBuffer2 = nullptr;
    AlertBox(Msg(MSG_OUT_OF_MEMORY), ALERT_ERROR, ALERT_BUTTONS_OK);
    return false;
}

void TakeOptionFlags() {
    gOptionFlagsAtEntry = gWorldConfigFlags;
    if (gWorldEditorOptionFlags == kOptionFlagsNotTaken)
        gWorldEditorOptionFlags = gWorldConfigFlags;
    else
        gWorldEditorOptionFlags =
            (gWorldEditorOptionFlags & ~kWorldOwnedConfigFlags) | (gWorldConfigFlags & kWorldOwnedConfigFlags);
    gWorldConfigFlags = gWorldEditorOptionFlags & ~kEditorClearedConfigFlags;
}

// The view whose camera the editor borrows: the current view, or from the
// main view on along the chain past hidden and image views.
int16_t ChooseBorrowedView() {
    int16_t n = gCurrentViewNumber;
    if (n != 0) return n;
    n = gMainViewNumber;
    for (int32_t guard = 0; guard < kMaxViews && n != -1; ++guard) {
        const uint8_t* rec = ViewRecord(n);
        if (!rec || !(LoadU16(rec, VIEWREC_FLAGS) & kViewsNotBorrowed)) return n;
        n = LoadI16(rec, VIEWREC_NEXT);
    }
    return n == -1 ? kFallbackView : n;
}

// The camera fields a view record lends the editor and gets back.
void CopyCamera(uint8_t* to, const uint8_t* from) {
    std::memcpy(to + VIEWREC_OFFSETS, from + VIEWREC_OFFSETS, 12);
    std::memcpy(to + VIEWREC_ROT_OFFSETS, from + VIEWREC_ROT_OFFSETS, 6);
    to[VIEWREC_LOCKS] = from[VIEWREC_LOCKS];
    StoreI16(to, VIEWREC_SCALE, LoadI16(from, VIEWREC_SCALE));
    StoreI16(to, VIEWREC_VIEWPOINT, LoadI16(from, VIEWREC_VIEWPOINT));
}

void BorrowCamera() {
    gWorldEditorViewNumber = ChooseBorrowedView();
    if (const uint8_t* base = ViewRecord(kDefaultViewRecord)) std::memcpy(gCurrentView, base, kViewRecordSize);
    if (const uint8_t* rec = ViewRecord(gWorldEditorViewNumber)) {
        CopyCamera(gCurrentView, rec);
        StoreI16(gCurrentView, VIEWREC_BACKDROP, LoadI16(rec, VIEWREC_BACKDROP));
    }
}

void SetUpBackground() {
    gSavedBackgroundMode = gBackgroundMode;
    if (gEditorBackdropMode > kLastPlainBackgroundMode) gBackgroundMode = gEditorBackdropMode;
    if (gDataSlots[kBackdropSlot] && gDataSlotLength[kBackdropSlot]) StoreI16(gCurrentView, VIEWREC_BACKDROP, kBackdropSlot);
    StoreI16(gCurrentView, VIEWREC_INSTRUMENT_COUNT, 0);
}


uint8_t OptionBits() {
    const uint8_t* s = SettingsRecord();
    uint8_t bits = 0;
    if (gGridSnapStep != 0) bits |= WMOPT_GRID_SNAP;
    if (s && (s[SETTINGS_PLAY_OPTIONS] & PLAYOPT_PLAY)) bits |= WMOPT_PLAY;
    if (gWorldConfigFlags & kConfigFlagGroupObjects) bits |= WMOPT_GROUP_OBJECTS;
    if (s && (s[SETTINGS_PLAY_OPTIONS] & PLAYOPT_GRID_ON)) bits |= WMOPT_GRID_ON;
    if (s && s[SETTINGS_OBJECT_NUMBERS] != 0) bits |= WMOPT_OBJECT_NUMBERS;
    return bits;
}

void FillMenuArea() {
    const int16_t viewType = gPlanView ? gViewType : kViewTypePerspective;
    StoreI16(gWorldMenuBlock, WMENU_VIEW_TYPE, viewType);
    if (uint8_t* s = SettingsRecord()) StoreI16(s, SETTINGS_VIEW_DIRECTION, viewType);
    gWorldMenuBlock[WMENU_FILTER] = 0;
    gDisplayFilterMode = 0;
    gWorldMenuBlock[WMENU_OPTIONS] = OptionBits();
    std::memset(gWorldMenuBlock + WMENU_WORLD_LIGHTS, 0, WMENU_VIEW_TYPE - WMENU_WORLD_LIGHTS);
    std::memset(gCommonCommandLights, 0, kWorldMenuBefore - 1);
    gEditorKindMirror = gEditorKind;
    gWorldMenuBlock[WMENU_EDITOR_KIND] = gEditorKind;
}

void OpenMenus() {
    SetDialogueData(gWorldMenuBlock, kWorldMenuBefore, kWorldMenuAfter);
    OpenEditorMenus({kMainMenu, kToolsMenu, kStatusMenu});
    if (gCurrentUser >= 0 && gCurrentUser < kViewSlots) gViewViewpoints[gCurrentUser] = LoadI16(gCurrentView, VIEWREC_VIEWPOINT);
}

// ---- the tick ----------------------------------------------------------------------------------------

void RunPrintWindow() {
    if (!gKplPrintPending) return;
    SetDialogueData(gKplPrintLines, 0, sizeof gKplPrintLines);
    gKplPrintOpen = 1;
    gDialogueRedraw = 0;
    const int32_t r = RunDialogue(kPrintWindow);
    gDialogueRedraw = 1;
    if (r >= 0) DispatchChoice(uint32_t(r));
}

// The script-error window; with Pause on Error it is asked again until it
// answers Close (function code 344 or 346) or the choice is taken back.
void RunErrorWindow() {
    if (!(gKplErrorTextReady || gKplErrorPending) || !gKplErrorText) return;
    auto* pause = reinterpret_cast<uint8_t*>(const_cast<char*>(gKplErrorText)) - 1;
    for (int32_t round = 0; round < kErrorWindowRounds; ++round) {
        SetDialogueData(const_cast<char*>(gKplErrorText), 1, int32_t(std::strlen(gKplErrorText) + 1));
        gKplErrorPending = 1;
        if (gWorldConfigFlags & kConfigFlagPauseOnError) {
            *pause = 1;
        } else {
            *pause = 0;
            gDialogueRedraw = 0;
        }
        int32_t r = RunDialogue(kErrorWindow);
        gDialogueRedraw = 1;
        if (*pause) gWorldConfigFlags |= kConfigFlagPauseOnError;
        else gWorldConfigFlags &= ~kConfigFlagPauseOnError;
        if (r >= 0) {
            if (uint32_t(r) == COMMONCMD_WORLD_EDITOR) r = int32_t(FUNCCODE_CLOSE_ERROR_WINDOW);
            DispatchFunctionCode(uint32_t(r));
        }
        if (uint32_t(r) == FUNCCODE_CLOSE_ERROR_WINDOW || uint32_t(r) == FUNCCODE_ERROR_WINDOW_346 ||
            !(gWorldConfigFlags & kConfigFlagPauseOnError) || gRunShowedNothing)
            break;
    }
}

int32_t PollMenus(void* block) {
    SetDialogueData(gWorldMenuBlock, kWorldMenuBefore, kWorldMenuAfter);
    const int32_t c = RunDialogue(nullptr);
    SetDialogueData(block, 0, kWorldEditBufferSize - kWorldStatusBlockOffset);
    return c;
}

bool NewEventWaits() {
    const T_EVENT& e = gEventRing[gEventReadIndex & (kEventRingSize - 1)];
    return gEventReadIndex != gEventWriteIndex && e.code != 0;
}

bool PlayOptionOn() {
    const uint8_t* s = SettingsRecord();
    return s && (s[SETTINGS_PLAY_OPTIONS] & PLAYOPT_PLAY);
}

// Nothing was chosen: the input events, drained through the dispatcher.
// False when the world refused editing meanwhile.
bool DrainInput() {
    while (gEventReadIndex != gEventWriteIndex && gEventRing[gEventReadIndex & (kEventRingSize - 1)].code == 0)
        gEventReadIndex = uint16_t((gEventReadIndex + 1) & (kEventRingSize - 1));
    PollInput();
    if (!NewEventWaits() && !PlayOptionOn()) {
        gTickFoundNothing = true;
        return true;
    }
    const uint32_t r = DrainEvents(DispatchWorldCommand);
    if (r != 0) gWorldEditorExitCode = r == 1 ? MODE_QUIT : int32_t(r);
    gEventReadIndex = gEventWriteIndex;
    if (WorldRefusesEditing()) return false;
    SetCurrentObject(gCurrentObject);
    if (gWorldEditorExitCode == MODE_STAY) {
        const uint8_t keptThroughMenus = gRedrawThroughMenus, keptNoPresent = gRedrawNoPresent;
        gRedrawThroughMenus &= uint8_t(~kRedrawThroughMenusBit);
        gRedrawNoPresent = 1;
        RedrawWorldView();
        gRedrawThroughMenus = keptThroughMenus;
        gRedrawNoPresent = keptNoPresent;
        // The next poll of the menus presents the frame; with the menus on the
        // shell's frame no dialogue in the world does, so it is presented here.
        if (gOpenDialogueCount == 0) PresentFrame();
    }
    return true;
}

// A menu chose a command. False when the world refused editing meanwhile.
bool RunChosenCommand(uint32_t c) {
    NoteLastEventCode(c, 0);
    DispatchChoice(c);
    if (WorldRefusesEditing()) return false;
    SetCurrentObject(gCurrentObject);
    if (gWorldEditorExitCode == MODE_STAY) RedrawWorldView();
    return true;
}

// The per-tick steps of the dragging and texture tools.
void RunToolSteps() {
    if (gWorldEditorFlags & WEFLAG_OBJECT_DRAGGING) TrackObjectHandles();
    if (gWorldEditorFlags & WEFLAG_TEXTURE_MANIPULATION) TextureManipulationStep();
}

// The chosen object belongs to the world of this run of the engine: the
// run's end forgets it, so that a run started again (a second session in the
// same program) begins with nothing chosen and points into no freed world.
// So does a plan or elevation view the editor showed: the next run starts
// with the perspective camera; and the grid the user set: the next run
// starts with the default grid, Grid Snap off.
void ForgetSelection() {
    gCurrentObject = gDragObject = gSnapshotObject = -1;
    gSelectedObject = nullptr;
    gPlanView = 0;
    ResetGridSettings();
    // The status line's texts were the world's and the messages': it shows nothing.
    for (int32_t slot : {WMENU_OBJECT_NAME, WMENU_SHAPE_NAME, WMENU_PROMPT}) StoreU32(gWorldMenuBlock, size_t(slot), 0);
    gWorldMenuBlock[WMENU_STATUS] = uint8_t((gWorldMenuBlock[WMENU_STATUS] & ~WMSTATUS_PROMPT) | WMSTATUS_NO_OBJECT);
}

}  // namespace


int32_t EnterWorldEditor() {
    // The world editor becomes the current editor; it needs the main menu.
    gEditorKind = EDITOR_WORLD;
    gEditorKindMirror = EDITOR_WORLD;
    RegisterExitRoutineOnce(ForgetSelection);
    SetCurrentObject(gCurrentObject);
    ApplyDisplayFilter();
    gRedrawNoPresent = 0;
    if (FindDialogueByName(kMainMenu) == nullptr) return MODE_BEHOLDER;
    // The work buffers and the editor's icon set.
    if (!AllocateWorkBuffers()) return MODE_BEHOLDER;
    gSavedIconSet = gIconSet;
    gWorldStatusBlock = gWorldEditBuffer2 + kWorldStatusBlockOffset;
    gIconSet = BuildEditorIconSet(gWorldEditorIconEntry, kIconCodes);
    // Options, engine state, instruments and the key table.
    TakeOptionFlags();
    gSavedEngineStateFlags &= ~kHandOverShown;
    gEngineStateFlags = gSavedEngineStateFlags;
    gSavedInstrumentsDirty = gInstrumentsDirty;
    gInstrumentsDirty = 1;
    SelectKeyTable(kWorldEditorKeyTable);
    // The camera, the background and the icon.
    BorrowCamera();
    SetUpBackground();
    PlaceWorldEditorIcon();
    // The menu area and the menus.
    FillMenuArea();
    RefreshEditorMenus(gAllEditorMenusEnabled);
    OpenMenus();
    // The getting-started window, once, when it is due.
    if (gShowGettingStartedOnce) {
        ShowGettingStarted();
        gShowGettingStartedOnce = 0;
    }
    return 0;
}

// The icon covers the whole view.
void PlaceWorldEditorIcon() {
    ComputeViewRect(gCurrentView);
    const int16_t halfW = LoadI16(gCurrentView, VIEWREC_HALF_WIDTH), halfH = LoadI16(gCurrentView, VIEWREC_HALF_HEIGHT);
    PlaceEditorIcon(gWorldEditorIconEntry, int16_t(LoadI16(gCurrentView, VIEWREC_CENTRE_X) - halfW),
                    int16_t(LoadI16(gCurrentView, VIEWREC_CENTRE_Y) - halfH), uint16_t(2 * halfW), uint16_t(2 * halfH));
}

int32_t WorldEditorTick() {
    // A world that refuses editing sends the user back to the Beholder.
    if (WorldRefusesEditing()) return RefuseProtectedWorld();
    // The block in force between ticks carries the world block's free space.
    gWorldEditorExitCode = MODE_STAY;
    gPointerPickCached = 0;
    void* block = gWorldStatusBlock;
    SetDialogueData(block, 0, kWorldEditBufferSize - kWorldStatusBlockOffset);
    if (gWorldStatusBlock) StoreI32(gWorldStatusBlock, 0, gWorldBlockCapacity - gWorldBlockUsed);
    // The script windows.
    RunPrintWindow();
    RunErrorWindow();
    gKplPrintPending = 0;
    gKplErrorTextReady = 0;
    gTickFoundNothing = false;
    // A menu choice, or the input events.
    const int32_t c = PollMenus(block);
    if (c <= 0) {
        if (!DrainInput()) {
            YieldPass();
            return gWorldEditorExitCode;
        }
    } else if (!RunChosenCommand(uint32_t(c))) {
        YieldPass();
        return gWorldEditorExitCode;
    }
    // The tools take their steps and the pass ends.
    RunToolSteps();
    YieldPass();
    return gWorldEditorExitCode;
}

bool WorldEditorWaits() { return gTickFoundNothing && gWorldEditorExitCode == MODE_STAY; }

int32_t ExitWorldEditor() {
    // The texture tool's window and a plan or elevation view end.
    if (gWorldEditorFlags & WEFLAG_TEXTURE_MANIPULATION) Launch_MANIP_TEXTURE(kCloseTextureToolWindow);
    if (gPlanView) {
        DispatchWorldCommand(WORLDCMD_PERSPECTIVE);
        gPlanView = 0;
    }
    // The backdrop mode is kept for the next visit.
    gEditorBackdropMode = gBackgroundMode;
    if (gBackgroundMode > kLastPlainBackgroundMode && gSavedBackgroundMode <= kLastPlainBackgroundMode)
        gBackgroundMode = gSavedBackgroundMode;
    // The pointer hides in other windows; options, engine state, instruments and icons go back.
    HidePointerInOtherWindows();
    gSavedEngineStateFlags = gEngineStateFlags & ~kHandOverShown;
    gInstrumentsDirty = gSavedInstrumentsDirty;
    gWorldEditorOptionFlags = gWorldConfigFlags;
    gEngineStateFlags = 0;
    gOptionFlagsAtEntry = (gOptionFlagsAtEntry & ~kWorldOwnedConfigFlags) | (gWorldConfigFlags & kWorldOwnedConfigFlags);
    gWorldConfigFlags = gOptionFlagsAtEntry;
    gIconSet = gSavedIconSet;
    // The current object is set again without the display filter, and the editor's windows close.
    SetCurrentObject(gCurrentObject);
    LiftDisplayFilter();
    CloseWorldEditorWindows();
    // The camera goes back to the view it came from.
    if (uint8_t* rec = ViewRecord(gWorldEditorViewNumber)) CopyCamera(rec, gCurrentView);
    // No editor is current any more, and the sounds stop.
    gEditorKind = EDITOR_NONE;
    StopAllSounds();
    return gWorldEditorExitCode;
}

void CloseWorldEditorWindows() {
    FreeDragSnapshot();
    FreeMemory(gWorldEditBuffer);
    FreeMemory(gWorldEditBuffer2);
    // The block left in force between ticks goes with its buffer.
    if (gDialogueData == gWorldStatusBlock) SetDialogueData(nullptr, 0, 0);
    gWorldEditBuffer = gWorldEditBuffer2 = nullptr;
    gWorldStatusBlock = nullptr;
    CloseEditorMenus({kToolsMenu, kMainMenu, kStatusMenu, kPrintWindow, kErrorWindow});
    gKplPrintOpen = 0;
    gKplErrorPending = 0;
    if (gWorldEditorExitCode != MODE_WORLD_EDITOR) ClearAllScreens();
}

void LeaveWorldEditorMode() { ExitWorldEditor(); }
