/*
 * Runs the image editor as a mode of the program. ImageEditorTick enters it when needed, lets the
 * menus or the input supply events, and passes these to DispatchImageCommand; ExitImageEditor puts
 * back the engine state that was borrowed. Handlers ask for another mode through
 * gNextImageEditorMode, which the tick returns. Drawing only marks the image as modified, so
 * StoreCurrentImage has to run before a file or world command uses the image block, and before the
 * editor leaves.
 */
#include "editors/image/image_editor.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "editors/common/editor_system_colours.h"
#include "editors/image/image_canvas.h"
#include "editors/image/image_commands.h"
#include "editors/image/image_commands.h"
#include "editors/image/image_data.h"
#include "editors/image/image_draw.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/display_device.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/undo.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/run/beholder.h"
#include "engine/run/display.h"
#include "engine/shape/shape_index.h"
#include "engine/shell_services.h"
#include "engine/storage/chunk_file.h"
#include "engine/storage/file_commands.h"
#include "engine/world_editor_services.h"

// Set back to MODE_STAY at each tick; a handler that wants to leave stores another mode here, and
// the tick then returns it.
int32_t gNextImageEditorMode = MODE_STAY;
// The working image has changes the display devices have not been given; StoreCurrentImage clears
// it.
uint8_t gImageModified;
uint8_t gImageEditorRunning;
uint8_t gImageNamingStep;
uint32_t gImageToolCode;
int16_t gImagePointerState = IMGPTR_NO_TOOL;
int16_t gSavedPointerState = IMGPTR_NO_TOOL;
uint32_t gSavedToolCode;
uint8_t gToolStateSaved;
uint8_t gStampStepOpen;
uint32_t gCurrentImageCommand;
uint8_t gImageScriptMode;
T_IMAGEDISCARD gImageDiscard;

namespace {

uint8_t gImageMenuArea[kImageMenuBefore + kImageMenuAfter];
uint8_t gImageEditorIconEntry[kEditorIconEntrySize];
// A click on the canvas, with either button, is the canvas-button command.
constexpr uint32_t kIconCodes[4] = {0, IMAGECMD_CANVAS_BUTTON, IMAGECMD_CANVAS_BUTTON, 0};
T_COMMANDHISTORY gImageCommandHistory = {{0x4D020000, IMAGECMD_NEXT, IMAGECMD_PREVIOUS, IMAGECMD_CREATE,
                                          IMAGECMD_DUPLICATE}, {}};

constexpr const char* kMainMenu = "MENU_P_MAIN";
constexpr const char* kToolsMenu = "MENU_P_TOOLS";
constexpr const char* kStatusMenu = "MENU_P_STATUS";
constexpr int32_t kImageKeyTable = 5;
constexpr uint32_t kNoCode = 0xFFFFFFFFu;
constexpr uint32_t kExitProgramFunction = 62;

uint32_t gLastImageCommand;
int32_t gImageRepeatGuardTime;
uint8_t gImageDispatchDepth;

// Engine values the editor replaces while it runs. They are valid from EnterImageEditor to
// ExitImageEditor, which puts them back.
struct T_IMAGESAVED {
    uint8_t* iconSet = nullptr;
    int32_t instrumentsDirty = 0;
};
T_IMAGESAVED gSaved;

// Where each image stood in the current display window's image table when
// the editor took over (numbers without a slot then: zeros), put back when
// it leaves.
struct T_WINDOWPLACE {
    int16_t x = 0, y = 0, state = 0;
};
T_WINDOWPLACE gWindowPlaces[kWorldImageCount];
int32_t gWindowPlacesTaken;  // the slot count when they were taken

// Null when the current device number is outside the window tables; both users of the table check
// for it.
uint8_t* CurrentWindowImageTable() {
    const int16_t d = gCurrentDisplayDevice;
    return d >= 0 && d < kDevicesPerClass ? gWindowImageTables[d] : nullptr;
}

void SetMenuData() { SetDialogueData(gImageMenuData, kImageMenuBefore, kImageMenuAfter); }

void LightImageCommand(uint32_t code, bool on) { SetToolButtonLight(code, on); }

const T_COMMANDRUN kRun = {&gImageCommandHistory, LightImageCommand, nullptr, nullptr};

// An event of code 0 counts as none, even when the indexes differ. The mask wraps the read index
// and needs a ring size that is a power of two.
bool EventPending() {
    const T_EVENT& e = gEventRing[gEventReadIndex & (kEventRingSize - 1)];
    return gEventReadIndex != gEventWriteIndex && e.code != 0;
}

// The first used slot from gCurrentImage on (wrapping past the last to 1).
void ChooseFirstUsedImage() {
    const int32_t n = ImageSlotCount();
    // The current number can be stale after another file or world was loaded, so it is brought
    // into range before it is used as the start.
    if (gCurrentImage >= n || gCurrentImage < 1) gCurrentImage = 1;
    if (n < 2) return;
    const int32_t start = gCurrentImage;
    int32_t m = start;
    // With 5 slots, start 3 and slots 3 and 4 free, m goes 3, 4, 1 and skips slot 0. When no slot
    // is used the search comes back to its start and gCurrentImage keeps that number.
    for (int32_t guard = 0; guard < n && !ImageSlotUsed(m); ++guard) {
        m = m + 1 >= n ? 1 : m + 1;
        if (m == start) break;
    }
    gCurrentImage = int16_t(m);
}

// Leaves the editor around `work` (a world open or new) and comes back.
template <typename Work>
void AroundTheEditor(Work work) {
    // Must be set before ExitImageEditor, which clears all screens for any other mode.
    gNextImageEditorMode = MODE_IMAGE_EDITOR;
    ExitImageEditor();
    work();
    // Entering can fail after the work, for instance when the new image block does not pass its
    // check; the beholder then takes over.
    if (EnterImageEditor() != 0) gNextImageEditorMode = MODE_BEHOLDER;
    else gNextImageEditorMode = MODE_STAY;
}

}  // namespace

void SaveWindowImagePlaces() {
    // Has to run again whenever another image block is loaded, or the places of the old images
    // would be put back on the new ones.
    const uint8_t* table = CurrentWindowImageTable();
    const int32_t n = ImageSlotCount();
    for (int32_t m = 0; m < kWorldImageCount; ++m) {
        T_WINDOWPLACE& p = gWindowPlaces[m];
        p = T_WINDOWPLACE{};
        if (!table || m >= n) continue;
        const uint8_t* rec = table + kImageRecordSize * m;
        p = {LoadI16(rec, IMAGEREC_X), LoadI16(rec, IMAGEREC_Y), LoadI16(rec, IMAGEREC_MODE)};
    }
    gWindowPlacesTaken = n;
}

void RestoreWindowImagePlaces() {
    uint8_t* table = CurrentWindowImageTable();
    if (!table) return;
    // An image made while the editor ran keeps the state its registration
    // gave it: putting back the zeros of a number that had no slot would mark
    // a registered image unused.
    const int32_t n = std::min(ImageSlotCount(), int32_t(kWorldImageCount));
    for (int32_t m = 0; m < kWorldImageCount; ++m) {
        // With 5 slots at the start and 7 now, records 5 and 6 are skipped, while those from 7 on
        // get zeros.
        if (m >= gWindowPlacesTaken && m < n) continue;
        uint8_t* rec = table + kImageRecordSize * m;
        const T_WINDOWPLACE& p = gWindowPlaces[m];
        StoreI16(rec, IMAGEREC_X, p.x);
        StoreI16(rec, IMAGEREC_Y, p.y);
        StoreI16(rec, IMAGEREC_MODE, p.state);
    }
}

// Points past the leading part of the area, so the kImageMenuBefore bytes in front of it are
// reached with negative offsets.
uint8_t* const gImageMenuData = gImageMenuArea + kImageMenuBefore;

bool ImageEditingRefused() { return ChunkEditingRefused("SPRT"); }

bool ImageToolChecked(uint32_t code) {
    // After a cut the tool code is 0 but the brush is still carried, so the cut command goes on
    // showing as the active tool.
    if (code == IMAGECMD_CUT_BRUSH && gImageToolCode == 0 && gImagePointerState == IMGPTR_BRUSH && gBrush.exists)
        return true;
    return gImageToolCode == code;
}

void ImageCmd_NotAvailable() {
    if (!gImageScriptMode) ShowNotAvailable(kImageEditorName, ImageCommandName(gCurrentImageCommand));
}

void StoreCurrentImage() {
    if (!gImageModified) return;
    gImageModified = 0;
    // An image reduced to no width or no height is deleted instead of being handed to the devices.
    if (ImageSlotUsed(gCurrentImage) && (gImageWorkWidth == 0 || gImageWorkHeight == 0)) {
        DeleteCurrentImage();
        return;
    }
    RebuildDeviceImages();
}

// ---- the shared commands ----------------------------------------------------------------------------
void OpenImageFileCommand() {
    StoreCurrentImage();
    // A failed load that leaves an image block only needs the view drawn again; the current image
    // and the undo journal stay as they are.
    if (FileCmd_LoadSprites() == -1 && gImageBlock) {
        DrawImageEditorView();
        return;
    }
    // Comes before the slots are searched or an image is loaded, since both rely on a sound block.
    if (CheckImageBlock() < 0) return;
    SaveWindowImagePlaces();
    gCurrentImage = 1;
    ChooseFirstUsedImage();
    gStampStepOpen = 0;
    // The recorded steps belong to the block that was replaced and must not be applied to the new
    // one.
    ResetUndoJournal();
    if (ImageEditingRefused()) {
        // Any value but MODE_STAY ends the tick's stay; here no image is loaded for editing.
        gNextImageEditorMode = MODE_IMAGE_EDITOR;
        return;
    }
    LoadCurrentImage(true);
}

void SaveImageFileCommand() {
    StoreCurrentImage();
    FileCmd_SaveSprites();
    DrawImageEditorView();
}

void OpenWorldFromImageEditor() {
    StoreCurrentImage();
    // Opening a world replaces the images and window tables the editor holds on to, so the editor
    // is left first and entered again afterwards. Saving needs only a redraw.
    AroundTheEditor([] { DispatchFunctionCode(FunctionCode(FUNC_OPEN_WORLD)); });
}

void SaveWorldFromImageEditor() {
    StoreCurrentImage();
    DispatchFunctionCode(FunctionCode(FUNC_SAVE_WORLD));
    DrawImageEditorView();
}

void SaveWorldAsFromImageEditor() {
    StoreCurrentImage();
    DispatchFunctionCode(FunctionCode(FUNC_SAVE_WORLD_AS));
    DrawImageEditorView();
}

void NewWorldFromImageEditor() {
    StoreCurrentImage();
    AroundTheEditor([] { NewWorldFromList(); });
}

void EditPaletteFromImageEditor() {
    RunPaletteDialogue("EDIT_PALETTE");
    DrawImageEditorView();
}

void ImageCmd_SystemColours() {
    EditSystemColours(kEditorSystemColoursDialogue, 0);
    DrawImageEditorView();
}

void ExitFromImageEditor() {
    StoreCurrentImage();
    DispatchFunctionCode(FunctionCode(kExitProgramFunction));
}

void DoNothingInImageEditor() {}

// ---- the mode ----------------------------------------------------------------------------------------
void PlaceImageEditorIcon() {
    if (const T_SCREENDESC* s = CurrentScreen()) PlaceEditorIcon(gImageEditorIconEntry, 0, 0, uint16_t(s->width), uint16_t(s->height));
}

int32_t EnterImageEditor() {
    // Checked before anything is allocated or changed, so there is nothing to undo. The later
    // refusals free the status texts, and the engine values are replaced only after the last of
    // them.
    if (FindDialogueByName(kMainMenu) == nullptr) return MODE_BEHOLDER;
    if (!AllocateImageStatusTexts()) {
        FreeImageStatusTexts();
        AlertBox(Msg(MSG_OUT_OF_MEMORY), ALERT_ERROR, ALERT_BUTTONS_OK);
        return MODE_BEHOLDER;
    }
    // A damaged image block is not edited: the alert names the image.
    if (CheckImageBlock() < 0) {
        FreeImageStatusTexts();
        return MODE_BEHOLDER;
    }
    SaveWindowImagePlaces();
    ReleaseBrush();
    gBrush.capacity = kBrushBufferBytes;
    gEditorKind = EDITOR_IMAGE;
    std::memset(gImageMenuArea, 0, sizeof gImageMenuArea);
    gImageMenuData[IMENU_EDITOR_KIND] = EDITOR_IMAGE;
    // Both old values must be read before they are overwritten, here and for the icon set below.
    gSaved.instrumentsDirty = gInstrumentsDirty;
    gInstrumentsDirty = 1;
    gSaved.iconSet = gIconSet;
    gIconSet = BuildEditorIconSet(gImageEditorIconEntry, kIconCodes);
    PlaceImageEditorIcon();
    gImagePointerState = gSavedPointerState = IMGPTR_NO_TOOL;
    gImageToolCode = gSavedToolCode = 0;
    gToolStateSaved = 0;
    gImageModified = 0;
    gImportPalette = nullptr;
    gClipArtRemapTable = nullptr;
    LayoutImageEditorPanes(false);
    SelectKeyTable(kImageKeyTable);
    gStampStepOpen = 0;
    ResetUndoJournal();
    ChooseFirstUsedImage();
    gImageEditorRunning = 1;
    gNextImageEditorMode = MODE_STAY;
    RefreshEditorMenus(gAllEditorMenusEnabled);
    SetMenuData();
    // Held at 0 only while the menus open; it has to be 1 again before the image is loaded and
    // drawn.
    gDialogueRedraw = 0;
    OpenEditorMenus({kStatusMenu, kToolsMenu, kMainMenu});
    gDialogueRedraw = 1;
    // Repeated so that the dialogue data is the editor's own, whatever opening the menus left
    // there.
    SetMenuData();
    LoadCurrentImage(true);
    return 0;
}

// The tick chose no menu entry and found no input event: nothing changes
// until the user does something (or a timer runs).
bool gImageTickFoundNothing;

int32_t ImageEditorTick() {
    if (!gImageEditorRunning) {
        // A refusal is returned as the next mode, and the rest of the tick is skipped.
        const int32_t r = EnterImageEditor();
        if (r != 0) return r;
    }
    if (ChunkEditingRefused("WRLD")) return RefuseProtectedWorld();
    gNextImageEditorMode = MODE_STAY;
    TrackImagePointer();
    int32_t chosen;
    {
        gImageMenuData[IMENU_MAGNIFIER] = gMagnifierOn;
        DialogueDataScope scope(gImageMenuData, kImageMenuBefore, kImageMenuAfter);
        chosen = RunDialogue("");
    }
    if (chosen >= 1) {
        // A menu choice discards the input still waiting and becomes the only event, so menus and
        // keys go through the same dispatcher.
        gEventReadIndex = gEventWriteIndex;
        PostEvent(uint32_t(chosen), 0);
    } else {
        PollInput();
    }
    // Has to be noted before the events are drained, because afterwards a busy tick would look
    // idle.
    gImageTickFoundNothing = chosen < 1 && !EventPending();
    if (EventPending()) {
        const uint32_t r = DrainEvents(DispatchImageCommand);
        // A mode chosen by a handler wins over the drain result. Otherwise 1 means quit and other
        // non-zero values are taken as the mode itself.
        if (r != 0 && gNextImageEditorMode == MODE_STAY) gNextImageEditorMode = r == 1 ? MODE_QUIT : int32_t(r);
    }
    gEventReadIndex = gEventWriteIndex;
    // When the editor is about to leave, the flag stays set and nothing is drawn.
    if (gScreenCleared && gNextImageEditorMode == MODE_STAY) {
        gScreenCleared = 0;
        DrawImageEditorView();
    }
    SetMenuData();
    std::this_thread::yield();
    return gNextImageEditorMode;
}

// The extra tests matter because the flag keeps its last value after the editor has exited or
// chosen another mode.
bool ImageEditorWaits() { return gImageTickFoundNothing && gImageEditorRunning && gNextImageEditorMode == MODE_STAY; }

int32_t ExitImageEditor() {
    // Makes a second call harmless: the saved values are put back once per entry.
    if (!gImageEditorRunning) return gNextImageEditorMode;
    RestoreDefaultPointer();
    // Comes before the places are restored, since handing the images to the devices again may
    // change the window's records.
    StoreCurrentImage();
    gImageEditorRunning = 0;
    RestoreWindowImagePlaces();
    // Without images left the block goes.
    if (ImageSlotCount() <= 1 && gImageBlock) {
        FreeMemory(gImageBlock);
        gImageBlock = nullptr;
        gImageBlockUsed = gImageBlockCapacity = 0;
        gImageCount = 0;
        gDirtyFlags &= ~CHUNKBIT_IMAGES;
    }
    gImageDiscard = T_IMAGEDISCARD{};
    ReleaseBrush();
    gDialogueRedraw = 0;
    CloseEditorMenus({kToolsMenu, kMainMenu, kStatusMenu});
    gDialogueRedraw = 1;
    // Only the editor's own data is detached; data that someone else has set stays.
    if (gDialogueData == gImageMenuData) SetDialogueData(nullptr, 0, 0);
    FreeImageStatusTexts();
    gInstrumentsDirty = gSaved.instrumentsDirty;
    gIconSet = gSaved.iconSet;
    gEditorKind = EDITOR_NONE;
    if (gNextImageEditorMode != MODE_IMAGE_EDITOR) ClearAllScreens();
    return gNextImageEditorMode;
}

void LeaveImageEditorMode() { ExitImageEditor(); }

int32_t DispatchImageCommand(uint32_t code) {
    if (code == 0 || code == kNoCode) return 0;
    // While a message is pending, showing it takes the place of the command, which is dropped if
    // the low 16 bits of the result are non-zero.
    if (ShowPendingMessage() & 0xFFFF) return 0;
    const T_COMMANDENTRY* row = FindImageCommand(code);
    if (!row) {
        CallCommandFallback(code);
        return 0;
    }
    // A repeat of the last command within the guard time is dropped.
    if (code == gLastImageCommand && TimingClock() < gImageRepeatGuardTime) return 0;
    gLastImageCommand = code;
    // A command may dispatch another one, so the outer code is kept and put back after the run.
    const uint32_t outer = gCurrentImageCommand;
    gCurrentImageCommand = code;
    const uint32_t tool = gImageToolCode;
    // What the pointer drew goes before the command draws; the next tick draws it again.
    RestoreFeedbackBackground();
    RunCommandRow(kRun, *row, code, gImageDispatchDepth, gImageRepeatGuardTime);
    gForceImagePointerUpdate = 1;
    // Compares the tool before and after the run: a replaced tool loses its light, and the command
    // gets one if it is now the tool. Choosing the same tool again therefore keeps it lit.
    if (tool != gImageToolCode && tool != 0) SetToolButtonLight(tool, false);
    if (gImageToolCode == code) SetToolButtonLight(code, true);
    gCurrentImageCommand = outer;
    return 0;
}

void SetToolButtonLight(uint32_t code, bool on) {
    // Lights are left alone once a mode change is under way.
    if (gNextImageEditorMode != MODE_STAY) return;
    // The editor's own commands and the common ones have separate ranges of light bytes. When the
    // call returns false, the status is not refreshed.
    if (!SetCommandLight({{kImageCommandBase, kImageCommandSpan, gImageMenuData + IMENU_LIGHTS},
                          {kCommonCommandBase, kCommonCommandSpan, gImageMenuData + IMENU_COMMON_LIGHTS}},
                         code, on))
        return;
    if (gImageEditorRunning) RefreshEditorStatus(gImageMenuData, kImageMenuBefore, kImageMenuAfter);
}
