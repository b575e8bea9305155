#include "shell/core/view_step.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "devices/builtin_devices.h"
#include "devices/link_library.h"
#include "editors/resource/resource_editor.h"
#include "editors/resource/resource_view.h"
#include "editors/image/image_canvas.h"
#include "editors/keyboard/keyboard_editor.h"
#include "editors/keyboard/keyboard_mode_state.h"
#include "editors/layout/layout_mode_state.h"
#include "editors/image/image_editor.h"
#include "editors/shape/shape_editor.h"
#include "editors/sound/sound_editor.h"
#include "editors/shape/shape_views.h"
#include "editors/world/world_editor.h"
#include "editors/world/world_view.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/device_library.h"
#include "engine/core/engine_state.h"
#include "engine/core/events.h"
#include "engine/core/hierarchy.h"
#include "engine/core/number_text.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"
#include "engine/core/world_reset.h"
#include "engine/run/background.h"
#include "engine/run/display.h"
#include "engine/shell_services.h"
#include "engine/start/engine_start.h"
#include "engine/storage/chunk_file.h"
#include "engine/storage/whole_file.h"
#include "shell/core/anchors.h"
#include "shell/core/command_tables.h"
#include "shell/core/link_streams.h"
#include "shell/core/main_loop.h"
#include "shell/core/pointer_help.h"
#include "shell/core/shell_state.h"
#include "shell/core/shell_strings.h"

int32_t gViewSized;
int32_t gPrinting;
int32_t gSizingMove;
uint8_t gViewerDisplayMode;
uint16_t gLastDisplayMode;
int16_t gViewpointButton;
int32_t gViewLayoutPending;
T_LIBRARYINFO* gLinkLibrary;

namespace {

ViewFrame* gFrame;
int32_t gStepActive;
bool gModeStepWaits;  // the last step found nothing to do (an editor's tick, or a frame that changed no pixel)
uint32_t gFrames;
bool gLastStepWasFrame;  // the last step was a frame of the Beholder's step

constexpr size_t kPaletteBytes = 256 * 3;  // the display's palette: 256 RGB triples

// The picture and palette of the last present, to tell a present that
// changed nothing on screen.
struct T_SHOWNPICTURE {
    std::vector<uint8_t> pixels;
    uint8_t palette[kPaletteBytes] = {};
    int32_t width = 0, height = 0;
    int32_t presentCount = -1;  // the present compared last
    bool changed = true;        // whether it differed from the one before
};
T_SHOWNPICTURE gShown;

constexpr int32_t kShellTimerMs = 5000;
constexpr int32_t kTimingStartOp = 3;
constexpr int32_t kBorder = 1;  // the view window's border, each side
constexpr int32_t kSmallestClient = 10;

// One row per mode: whether it may be entered, the editor's enter, leave and
// tick, whether the tick just run found nothing to do, and the bars its
// entering shows. The viewing modes have no editor: they run the Beholder
// step. The layout and keyboard editors are entered by their first tick. A
// mode code without a row is refused.
struct T_MODEROW {
    uint32_t code;
    bool available;
    int32_t (*enter)();
    void (*leave)();
    int32_t (*tick)();
    bool (*waits)();  // the tick just run found nothing to do (null: the mode never waits)
    int32_t toolBar;
    int32_t statusBar;
};

const T_MODEROW kModes[] = {
    {uint32_t(MODE_BEHOLDER), true, nullptr, nullptr, nullptr, nullptr, 0, 0},
    {uint32_t(MODE_BROWSER), true, nullptr, nullptr, nullptr, nullptr, 0, 0},
    {uint32_t(MODE_WORLD_EDITOR), true, EnterWorldEditor, LeaveWorldEditorMode, WorldEditorTick, WorldEditorWaits,
     BAR_WORLD_TOOLS, BAR_WORLD_STATUS},
    {uint32_t(MODE_SHAPE_EDITOR), true, EnterShapeEditor, LeaveShapeEditorMode, ShapeEditorTick, ShapeEditorWaits,
     BAR_SHAPE_TOOLS, BAR_SHAPE_STATUS},
    {uint32_t(MODE_IMAGE_EDITOR), true, EnterImageEditor, LeaveImageEditorMode, ImageEditorTick, ImageEditorWaits,
     BAR_IMAGE_TOOLS, BAR_IMAGE_STATUS},
    {uint32_t(MODE_SOUND_EDITOR), true, EnterSoundEditor, LeaveSoundEditorMode, SoundEditorTick, SoundEditorWaits,
     BAR_SOUND_TOOLS, BAR_SOUND_STATUS},
    {MODE_LAYOUT_EDITOR, true, EnterLayoutEditor, LeaveLayoutEditor, LayoutEditorTick, LayoutEditorWaits, 0,
     BAR_LAYOUT_STATUS},
    {MODE_KEYS_EDITOR, true, EnterKeyboardEditor, LeaveKeyboardEditor, KeyboardEditorTick, KeyboardEditorWaits, 0,
     BAR_KEYS_STATUS},
    {MODE_RESOURCE_EDITOR, true, EnterResourceEditor, LeaveResourceEditor, ResourceEditorTick, ResourceEditorWaits,
     BAR_RESOURCE_TOOLS, BAR_RESOURCE_STATUS},
};

const T_MODEROW* ModeRow(uint32_t code) {
    for (const T_MODEROW& r : kModes)
        if (r.code == code) return &r;
    return nullptr;
}

bool IsViewingMode(uint32_t code) {
    return code == uint32_t(MODE_BEHOLDER) || code == uint32_t(MODE_BROWSER) || code == MODE_LAYOUT_EDITOR;
}

bool IsModeCode(int32_t r) {
    return (r >= MODE_BEHOLDER && r <= int32_t(MODE_SOUND_EDITOR)) || r == MODE_BROWSER;
}

T_TIMERRECORD gShellTimer;

void ShellTimerTick() { RedrawFrame(); }

// The engine's exit ends its run for the view: nothing steps, sizes or
// paints through the engine's freed blocks afterwards.
// The run's end: no mode runs (a run started again enters its own).
void EngineStopped() {
    gEngineRunning = 0;
    gViewSized = 0;
    // No mode runs, so no editor: the next run enters its editor afresh.
    gModeCode = kNoModeCode;
    gEditorKind = EDITOR_NONE;
}

void StartShellTimer() {
    if (gActiveDeviceCounts[DEVCLASS_TIMING] <= 0) return;
    gShellTimer = {uint32_t(kShellTimerMs), {uint32_t(kShellTimerMs), 0}, ShellTimerTick};
    CallDeviceOp(DEVCLASS_TIMING, gCurrentTimingDevice, kTimingStartOp, &gShellTimer);
}

// The link library: found among the loaded device libraries by its
// registered name. Missing, without an entry, or (in plug-in mode) refusing
// to initialise: the message (owned by the view, captioned with the program's
// title), then the program ends. Outside plug-in mode a missing link library
// only costs the plug-in services, so the program runs on without it.
bool StartLinkLibrary() {
    SetLinkHostReady(false);
    gLinkLibrary = FindLibraryInfo(kLinkLibraryName);
    if (!gLinkLibrary && gPluginMode) {
        // The built-in link library, kept for the whole run, speaks to the host of "/plugin:".
        LinkDeviceSetHost(gHostWindow);
        int16_t slot = LoadDeviceLibrary(kLinkLibraryFile, 0, 0);
        if (slot >= 0) gDeviceLibraries[slot].flags |= LIBSLOT_KEEP;
        gLinkLibrary = FindLibraryInfo(kLinkLibraryName);
    }
    const char* failure = nullptr;
    if (!gLinkLibrary) {
        if (gPluginMode) failure = "Error Loading ZARIDODA.DLL";
    } else if (!gLinkLibrary->function) {
        failure = "ZARIDODA.DLL Initialisation Error";
    } else if (gPluginMode && !gLinkLibrary->function(kLinkInitialise, nullptr)) {
        failure = "Error Loading VI3REZ.DLL";
    }
    SetLinkHostReady(gPluginMode && !failure);
    if (!failure) return true;
    if (gFrame) gFrame->MessageBox(ShellString(IDS_PRODUCT_TITLE), failure);
    if (ShellLoopHost* host = LoopHost()) host->PostFrameClose();
    return false;
}


// A plug-in follows the anchor of the object a left press lands on in a
// viewing mode: the host opens its address.
void FollowPressedAnchor() {
    static uint16_t previousButtons;
    uint16_t buttons = gMouseState ? gMouseState->buttons : 0;
    bool pressed = (buttons & POINTER_BUTTON_MAIN) && !(previousButtons & POINTER_BUTTON_MAIN);
    previousButtons = buttons;
    if (pressed && IsViewingMode(gModeCode) && LinkHostReady()) FollowAnchorAtPointer();
}

// Runs the step function of the current mode; the next mode code.
int32_t RunModeStep() {
    const T_MODEROW* row = ModeRow(gModeCode);
    if (row && row->tick) {
        const int32_t next = row->tick();
        gModeStepWaits = row->waits && row->waits();
        return next;
    }
    // The Beholder family: a shared world first stores the user's viewpoint in the view.
    if (gNumUsers > 1 && gCurrentUser >= 0 && gCurrentUser < kViewSlots)
        if (uint8_t* view = ViewRecord(gCurrentViewNumber))
            StoreI16(view, VIEWREC_VIEWPOINT, gViewViewpoints[gCurrentUser]);
    int32_t next = BeholderFrameStep();
    PresentFrame();
    ++gFrames;
    // A frame that left the picture as it was lets the loop wait for input,
    // at most until the world's minimum frame time has passed.
    gModeStepWaits = !PresentedPictureChanged();
    gLastStepWasFrame = true;
    return next;
}

// The pointer help of the step: the world editor's tool cursors, the
// browser's anchors at the picked object (a plug-in's viewer follows anchors
// too, so it shows them as well: the link cursor, and the anchor's
// description as the prompt the host shows), else the default cursor.
void PointerHelp() {
    if (gModeCode == uint32_t(MODE_WORLD_EDITOR)) {
        WorldEditorPointerHelp();
    } else if (gModeCode == uint32_t(MODE_BROWSER) || (gPluginMode && gModeCode == uint32_t(MODE_BEHOLDER))) {
        T_PICKRESULT pick{0, 0};
        PickAtPointer(&pick);
        AnchorPointerHelp(pick.object);
    } else {
        SetViewCursor(PlainCursor());
    }
}

void SwitchMode(int32_t next) {
    if (uint32_t(next) != gModeCode) gPreviousModeCode = gModeCode;
    if (gFrameHidden && gFrame) gFrame->ToggleFrameHidden();
    // A command the shell left for the next step (the open of a file named
    // on the command line) goes to the new mode: the menus and bars the
    // modes close and open on the way do not take it.
    const int32_t pending = gDialogueResult;
    LeaveMode(gModeCode);
    gModeCode = uint32_t(next);
    if (!gFrameHidden && gFrame) gFrame->EnableMenuBar();
    if (EnterMode(gModeCode) != 0) {
        gModeCode = uint32_t(MODE_BROWSER);
        EnterMode(gModeCode);
    }
    if (gDialogueResult == 0) gDialogueResult = pending;
    int32_t w = 0, h = 0;
    if (gFrame) gFrame->ViewClientSize(&w, &h);
    SizeDisplayToView(w, h);
}

// The size of the view window a fixed display mode needs: the mode's pixels
// and a border on each side.
void RequiredSize(int32_t m, int32_t* w, int32_t* h) {
    *w = (m == 2 ? 800 : 320 * (m + 1)) + 2 * kBorder;
    *h = (m == 2 ? 600 : 240 * (m + 1)) + 2 * kBorder;
}

// The display mode for the view's place: a fixed mode that fits (the view
// moved to its size, centred), else 3.
int32_t ChooseDisplayMode(int32_t m) {
    if (m > 2 || !gFrame || gSizingMove || gFrameHidden) return m;
    for (;;) {
        int32_t w = 0, h = 0;
        RequiredSize(m, &w, &h);
        T_WINDOWRECT place = gFrame->ViewPlace();
        int32_t pw = place.right - place.left, ph = place.bottom - place.top;
        if (w < pw && h < ph) {
            int32_t left = (place.left + (pw - kBorder - w) / 2) & ~3;
            int32_t top = (place.top + (ph - kBorder - h) / 2) & ~3;
            gSizingMove = 1;
            gFrame->MoveView(left, top, w, h);
            gSizingMove = 0;
            return m;
        }
        if (w == pw && h == ph) return m;
        if (m == 0 || m - 1 == gLastDisplayMode) return kFillDisplayMode;
        --m;
    }
}

// Locks the display surface and unlocks it at once (a zero rectangle, flag 1).
void LockAndUnlockSurface() {
    struct {
        uintptr_t context, window;
        int32_t width, height, flag;
    } lock{0, gViewWnd, 0, 0, 1};
    void* locked = CallDisplayOp(DISPOP_SURFACE, &lock);
    CallDisplayOp(DISPOP_SURFACE, locked);
}

// The redraw of the current mode after the sizing (the viewing modes draw at
// their next step).
void RedrawMode() {
    // The editors' click areas follow the view's size (the shape, layout and
    // keyboard editors place theirs as they redraw).
    if (gModeCode == uint32_t(MODE_WORLD_EDITOR)) {
        PlaceWorldEditorIcon();
        RedrawWorldView();
    }
    if (gModeCode == uint32_t(MODE_SHAPE_EDITOR)) RedrawShapeEditor(0);
    if (gModeCode == MODE_RESOURCE_EDITOR) {
        PlaceResourceEditorIcon();
        RefreshResourceEditor();
    }
    if (gModeCode == uint32_t(MODE_SOUND_EDITOR) && gSoundEditorRunning) PlaceSoundEditorIcon();
    if (gModeCode == MODE_LAYOUT_EDITOR && gLayoutEditorRunning) RedrawLayoutEditor();
    if (gModeCode == MODE_KEYS_EDITOR) RedrawKeyboardEditor();
    if (gModeCode == uint32_t(MODE_IMAGE_EDITOR) && gImageEditorRunning) {
        PlaceImageEditorIcon();
        LayoutImageEditorPanes(false);
        LoadCurrentImage(false);
    }
}

}  // namespace

uint32_t gShellModeRequest;

void SetViewFrame(ViewFrame* frame) { gFrame = frame; }
ViewFrame* CurrentViewFrame() { return gFrame; }

uint32_t RandomSeedFromTime(int32_t second, int32_t minute, int32_t hour, int32_t day) {
    uint32_t s = (uint32_t(second) << 8) + uint32_t(minute);
    s = (s << 15) + uint32_t(hour) * 320u + uint32_t(day);
    return s << 3;
}

bool CommandLineNamesContainer() {
    std::string wildcard;
    if (MakeWildcardFromExtension(gCommandLinePath, &wildcard) <= 0) return false;
    return strcasecmp(wildcard.c_str(), "*.kmx") == 0;
}

bool ModeAvailable(uint32_t code) {
    const T_MODEROW* row = ModeRow(code);
    return row && row->available;
}

void RestoreModeAfterEditor(uint32_t editorMode) {
    LeaveMode(editorMode);
    SwitchMode(int32_t(gModeCode));
}

int32_t StartEngine() {
    gEditorKind = EDITOR_BEHOLDER;
    if (!gPluginMode) SetSplashText(ShellString(IDS_SPLASH_CONFIGURATION));
    if (gEngineRunning) return 1;
    ResetPointerHelp();
    if (gFrame) {
        gViewWnd = gViewWndCopy = gFrame->ViewHandle();
        int32_t w = 0, h = 0;
        gFrame->ViewClientSize(&w, &h);
        gFrame->SetDisplayWindowSize(w, h);
    }
    // A container named on the command line is not handed to the engine's
    // start: the application opens it once the engine runs, as File Open does.
    if (InitEngine(gCommandLinePath[0] && !CommandLineNamesContainer() ? gCommandLinePath : nullptr) != 0) {
        if (gFrame) gFrame->MessageBox(gCommandLinePath, gMessageText ? gMessageText : "");
        gEngineStarted = 0;
        if (gPluginMode) {
            if (ShellLoopHost* host = LoopHost()) host->PostFrameClose();
        }
        return 0;
    }
    if (!gPluginMode) SetSplashText(ShellString(IDS_SPLASH_INITIALISING));
    if (!StartEngineRun()) return 0;
    StartShellTimer();
    return StartLinkLibrary() ? 1 : 0;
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
    RegisterExitRoutine(EngineStopped);
    gPaletteDirtyLast = 0xFF;
    if (EnterBeholder(1) != 1) {
        gEngineRunning = 0;
        gEngineStarted = 0;
        return 0;
    }
    gModeCode = uint32_t(MODE_BEHOLDER);
    gSavedEngineStateFlags &= ~0x18u;
    gEngineStateFlags = gSavedEngineStateFlags;
    gConfigDisplayMode = gDisplayMode = gViewerDisplayMode = kFillDisplayMode;
    gShellBusy = 0;
    // The run's frames and passes count from its start.
    gFrames = 0;
    gPassCount = 0;
    return 1;
}

bool PresentedPictureChanged() {
    const T_DISPLAYSURFACE s = DisplayDeviceSurface();
    if (!s.open || !s.presented || s.width <= 0 || s.height <= 0) return gShown.changed = true;
    if (s.presentCount == gShown.presentCount) return gShown.changed;
    gShown.presentCount = s.presentCount;
    const size_t bytes = size_t(s.width) * size_t(s.height);
    const bool same = s.width == gShown.width && s.height == gShown.height &&
                      std::memcmp(s.palette, gShown.palette, kPaletteBytes) == 0 &&
                      std::memcmp(s.presented, gShown.pixels.data(), bytes) == 0;
    if (!same) {
        gShown.width = s.width;
        gShown.height = s.height;
        std::memcpy(gShown.palette, s.palette, kPaletteBytes);
        gShown.pixels.assign(s.presented, s.presented + bytes);
    }
    return gShown.changed = !same;
}

int32_t ViewingFrameWaitMs() {
    if (!gLastStepWasFrame || !gEngineRunning) return -1;
    const int32_t since = FrameClockMs() - gFrameStamps[STAMP_BACKGROUND_START];
    return since >= 0 && since < int32_t(gMinFrameTime) ? int32_t(gMinFrameTime) - since : 0;
}

bool ViewingFramesLimited() { return gLastStepWasFrame && (gWorldConfigFlags & kConfigFlagFrameLimit); }

void ViewStep(int32_t x, int32_t y) {
    if (!gStepActive) {
        gModeStepWaits = false;
        gLastStepWasFrame = false;
    }
    // No step before the engine runs and the view is sized, nor while the
    // shell is busy or prints; a skipped step only presents the frame.
    if (!gEngineRunning || !gStartupDone || !gViewSized || gShellBusy || gPrinting) return;
    if (gSkipViewStep) {
        CallDisplayOp(DISPOP_PRESENT, nullptr);
        return;
    }
    // Hand the pointer position to the engine; a nested step ends here.
    if (gMouseState) {
        gMouseState->x = int16_t(x);
        gMouseState->y = int16_t(gWorldConfigFlags & kInterlacedDisplay ? y / 2 : y);
    }
    if (gStepActive) return;
    LetHeldPointerButtonsGo();
    gStepActive = 1;
    // Note the held hand-over and whether the pointer is over the view. A
    // plug-in whose host window went ends at once, saving nothing.
    if (gMouseState) gMouseState->edgeX = (gEngineStateFlags & ENGINE_HANDOVER_HELD) ? 1 : 0;
    if (gPluginMode && gFrame && !gFrame->HostWindowExists()) std::_Exit(1);
    if (!gFrame || gFrame->PointerOverView())
        gEngineStateFlags &= ~ENGINE_POINTER_OUTSIDE_VIEW;
    else
        gEngineStateFlags |= ENGINE_POINTER_OUTSIDE_VIEW;
    // One step of the mode that runs, then the pointer's help text.
    int32_t next = RunModeStep();
    if (!IsModeCode(next) && next != MODE_QUIT && gShellModeRequest != 0) next = int32_t(gShellModeRequest);
    gShellModeRequest = 0;
    PointerHelp();
    FollowPressedAnchor();
    // A mode code switches modes (Mode > Beholder asks for the Beholder); the
    // quit code closes the frame.
    if (IsModeCode(next)) {
        gModeStepWaits = false;
        gLastStepWasFrame = false;
        SwitchMode(next);
    } else if (next == MODE_QUIT) {
        gModeStepWaits = false;
        if (ShellLoopHost* host = LoopHost()) host->PostFrameClose();
    }
    gStepActive = 0;
}

uint32_t ViewStepFrames() { return gFrames; }

bool ModeWaitsForInput() { return gModeStepWaits && !gStepActive; }

bool ViewStepRunning() { return gStepActive != 0; }

int32_t EnterMode(uint32_t code) {
    gModeSwitchComplete = 0;
    gDisplayMode = IsViewingMode(code) ? gViewerDisplayMode : kFillDisplayMode;
    int32_t result = 0;
    const T_MODEROW* row = ModeRow(code);
    ViewFrame* f = gFrame;
    if (code == uint32_t(MODE_BEHOLDER)) {
        EnterBeholder(gMainViewNumber);
        if (f) {
            f->ReleaseEngineMenu();
            f->ApplyViewerMenuState(true);
            f->Memory().RestoreMainBars(*f, false);
            f->Memory().ShowMoveBar(*f, false);
        }
    } else if (code == uint32_t(MODE_BROWSER)) {
        EnterBeholder(gMainViewNumber);
        if (f) {
            f->PutUpEngineMenu(kBrowserMenuName);
            f->ShowBar(BAR_STATUS, true, false);
            f->EnableToolTips(true);
            f->Memory().ShowMoveBar(*f, true);
        }
    } else if (code == MODE_KEYS_EDITOR && f) {
        // The keyboard editor's status bar shows the record its ticks keep.
        f->SetStatusBlock(BAR_KEYS_STATUS, gKeysStatus);
        f->ShowBar(BAR_KEYS_STATUS, true, false);
    } else if (row && row->code != MODE_LAYOUT_EDITOR && row->code != MODE_KEYS_EDITOR &&
               row->code != MODE_RESOURCE_EDITOR) {
        // The world, shape, image and sound editors.
        result = row->enter ? row->enter() : kModeCannotStart;
        if (result == 0 && f) {
            f->Memory().RestoreToolBar(*f, row->toolBar, false);
            f->Memory().RestoreToolBar(*f, BAR_EDITOR_TOOLS, false);
            if (code == uint32_t(MODE_WORLD_EDITOR) || code == uint32_t(MODE_SHAPE_EDITOR)) f->Memory().ShowMoveBar(*f, false);
            if (code == uint32_t(MODE_WORLD_EDITOR)) f->PalettesFollowEditor(true);
        }
        // The editor's view is drawn once it is up: a host whose view keeps
        // its size gets no size handler's redraw.
        if (result == 0) RedrawMode();
    } else if (row && !row->available) {
        result = kModeCannotStart;
    }
    gModeSwitchComplete = 1;
    return result;
}

void LeaveMode(uint32_t code) {
    gModeSwitchComplete = 0;
    const T_MODEROW* row = ModeRow(code);
    ViewFrame* f = gFrame;
    if (code == uint32_t(MODE_BEHOLDER)) {
        if (f) {
            f->Memory().HideMainBars(*f);
            f->Memory().HideMoveBar(*f);
        }
        LeaveBeholder();
    } else if (code == uint32_t(MODE_BROWSER)) {
        if (f) {
            f->SetStandardCursor();
            gCurrentCursor = CURSORID_ARROW;
            f->EnableToolTips(false);
            f->ShowBar(BAR_STATUS, false, false);
            f->Memory().HideMoveBar(*f);
        }
        LeaveBeholder();
    } else if (row && row->leave) {
        if (f) {
            f->Memory().HideToolBar(*f, row->toolBar);
            f->Memory().HideToolBar(*f, BAR_EDITOR_TOOLS);
            f->ShowBar(row->statusBar, false, false);
            if (code != uint32_t(MODE_IMAGE_EDITOR) && code != uint32_t(MODE_SOUND_EDITOR)) f->Memory().HideMoveBar(*f);
            if (code == uint32_t(MODE_WORLD_EDITOR)) f->PalettesFollowEditor(false);
        }
        row->leave();
    }
    if (IsViewingMode(code)) gViewerDisplayMode = gDisplayMode;
    gModeSwitchComplete = 1;
}

void SizeDisplayToView(int32_t width, int32_t height) {
    if (width <= kSmallestClient || height <= kSmallestClient) {
        RedrawFrame();
        return;
    }
    int32_t m = ChooseDisplayMode(gDisplayMode);
    if (m >= kFillDisplayMode && gFrame && !gFrameHidden) gFrame->FillViewPlace();
    if (gFrame) {
        int32_t w = width, h = height;
        gFrame->ViewClientSize(&w, &h);
        gFrame->SetDisplayWindowSize(w, h);
    }
    // The switch is forced: the mode is set again even when it is current.
    gLastDisplayMode = uint16_t(m);
    gDisplayMode = 0xFF;
    gBackgroundImage = -1;
    SwitchDisplayMode(m);
    gConfigDisplayMode = gDisplayMode;
    gScreenCleared = 1;
    if (gFrame && gMouseState) ViewStep(gMouseState->x, gMouseState->y);
    gViewSized = 1;
    LockAndUnlockSurface();
    if (gModeSwitchComplete) RedrawMode();
    RedrawFrame();
}

void ViewOnSize(int32_t width, int32_t height) {
    if (!gEngineRunning || !gModeSwitchComplete || gSizingMove) return;
    gViewSized = 0;
    SizeDisplayToView(width, height);
    CallDisplayOp(DISPOP_PRESENT, nullptr);
}

void ViewOnUpdate() {
    if (!gEngineRunning) return;
    gSavedEngineStateFlags &= ~0x18u;
    gEngineStateFlags = gSavedEngineStateFlags;
    gDisplayMode = kFillDisplayMode;
    int32_t w = 0, h = 0;
    if (gFrame) gFrame->ViewClientSize(&w, &h);
    SizeDisplayToView(w, h);
    if (gModeCode == uint32_t(MODE_SHAPE_EDITOR)) return;
    if (gNumUsers > 1 && gCurrentUser >= 0 && gCurrentUser < kViewSlots)
        GoToViewpoint(gViewViewpoints[gCurrentUser]);
    else
        GoToViewpoint(LoadI16(gCurrentView, VIEWREC_START_VIEWPOINT));
}

void ViewOnDraw() {
    if (!gEngineRunning) return;
    if (gShellBusy) {
        CallDisplayOp(DISPOP_PRESENT, nullptr);
        return;
    }
    if (gViewLayoutPending) {
        gViewLayoutPending = 0;
        int32_t w = 0, h = 0;
        if (gFrame) gFrame->ViewClientSize(&w, &h);
        SizeDisplayToView(w, h);
        if (gMouseState) ViewStep(gMouseState->x, gMouseState->y);
    } else if (gViewSized && gModeSwitchComplete) {
        CallDisplayOp(DISPOP_PRESENT, nullptr);
    }
}

void RefreshViewLayout() {
    RedrawFrame();
    if (gFrame) gFrame->InvalidateView();
    gViewLayoutPending = 1;
}

void StepWithFunctionCode(int32_t n) {
    PostEvent(kGoToViewpointCode + uint32_t(n), 0);
    gViewpointButton = int16_t(n);
    if (gMouseState) ViewStep(gMouseState->x, gMouseState->y);
    RedrawFrame();
}

void RedrawFrame() {
    if (gEngineRunning && gFrame) gFrame->RedrawFrame();
}
