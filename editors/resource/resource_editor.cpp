/*
 * Runs the resource editor as one mode of the program. The first ResourceEditorTick enters it:
 * icon, menus and status are set up and the current dialogue is loaded. Each tick then turns a
 * menu choice or polled input into events, which DispatchResourceCommand looks up in kRows and
 * runs. A command that wants another mode writes it to gResNextModeCode, which the tick returns.
 * LeaveResourceEditor undoes the entry, and gEditorKind tells the tick whether an entry is due.
 */
#include "editors/resource/resource_editor.h"

#include <array>
#include <cstring>

#include "editors/common/editor_frame.h"
#include "editors/common/editor_system_colours.h"
#include "editors/resource/resource_arrange.h"
#include "editors/resource/resource_block.h"
#include "editors/resource/resource_codes.h"
#include "editors/resource/resource_controls.h"
#include "editors/resource/resource_dialogues.h"
#include "editors/resource/resource_standardize.h"
#include "editors/resource/resource_focus_key.h"
#include "editors/resource/resource_item_edit.h"
#include "editors/resource/resource_structure.h"
#include "editors/resource/resource_view.h"
#include "engine/core/config.h"
#include "engine/core/device_library.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/resources.h"
#include "engine/run/beholder.h"
#include "engine/shell_services.h"
#include "engine/storage/chunk_file.h"

// Set back to MODE_STAY at each tick, so a wish for another mode is reported once.
int32_t gResNextModeCode = MODE_STAY;
// Written by BeforeRow, which compares the next command with it; ResourceCmd_NotAvailable also
// takes the name it shows from here.
uint32_t gResLastCommand;
// Clock value up to which the same command is refused again. RunCommandRow gets it along with the
// row.
int32_t gResRepeatBlockUntil;
uint8_t gResTabNumbersCheck;
T_COMMANDHISTORY gResCommandHistory = {
    {RESCMD_CREATE_DIALOGUE, RESCMD_CREATE_CONTROL, RESCMD_DUPLICATE_CONTROL, RESCMD_EDIT_CONTROL, RESCMD_FLAGS},
    {0x81B2, 0x81BF, 0x81C0, 0x81C2, 0x81C3}};

namespace {

// Edit > System Colors: the editor's background colour (EDIT_SYSCOLS), then the view redrawn.
void ResourceCmd_SystemColours() {
    EditSystemColours(kEditorSystemColoursDialogue, 0);
    RefreshResourceEditor();
}

constexpr const char* kMainMenu = "MENU_E_MAIN";
constexpr const char* kToolsMenu = "MENU_E_TOOLS";
constexpr const char* kStatusMenu = "MENU_E_STATUS";
constexpr uint32_t kNoCode = 0xFFFFFFFFu;
uint8_t gDispatchDepth;
// The icon over the view: the main button clicks in it, the second opens
// the command history.
uint8_t gIconEntry[kEditorIconEntrySize];
// Indexed by button: 1 is the main button and 2 the second. The zeros do nothing, since
// DispatchResourceCommand ignores code 0.
constexpr uint32_t kIconCodes[4] = {0, RESCMD_CLICK, RESCMD_HISTORY, 0};
// The icon set that was in use before the editor came up, put back by LeaveResourceEditor.
uint8_t* gKeptIconSet;

constexpr const char* kEditorName = "resource editor";

// A command row holds a function without arguments, so each target mode gets its own instance. It
// just notes the mode; the change happens after the tick has returned it.
template <int32_t Mode>
void SwitchTo() {
    gResNextModeCode = Mode;
}

// Switches between 0 and 1. The status is updated before the redraw, so menus and view show the
// same state; the two toggles below work alike.
void ToggleAnchors() {
    gResShowAnchors ^= 1;
    UpdateResourceStatus(nullptr, false, true);
    RefreshResourceEditor();
}
void ToggleTabNumbers() {
    gResShowTabNumbers ^= 1;
    // The copy has to follow each change of the flag.
    gResTabNumbersCheck = gResShowTabNumbers;
    UpdateResourceStatus(nullptr, false, true);
    RefreshResourceEditor();
}
void ToggleMinSizeFromSlots() {
    gResMinSizeFromSlots ^= 1;
    UpdateResourceStatus(nullptr, false, true);
    RefreshResourceEditor();
}
// Declared ahead because kRows refers to it, while its body stands further down.
void History();

// One row per command code: handler, flags and the name shown to the user. Undo has two codes, the
// common one and the editor's own, with the same handler. Most common commands go straight to a
// function code, but editing as a script has a handler here, because the current dialogue,
// selection and undo journal have to be renewed afterwards.
const T_COMMANDROW kRows[] = {
    {0x4D020000, ResourceCmd_OpenFile, 0, "Open resource file"},
    {0x4D020002, ResourceCmd_SaveFileAs, 0, "Save resource file as"},
    {0x4D020003, ResourceCmd_NewFile, CMDF_WAIT_RELEASE, "New resource file"},
    {0x4D020004, ResourceCmd_Import, 0, "Import resources"},
    {0x4D020005, ResourceCmd_Export, 0, "Export resources"},
    {COMMONCMD_UNDO, ResourceCmd_Undo, CMDF_WAIT_RELEASE, "Undo"},
    {RESCMD_UNDO, ResourceCmd_Undo, CMDF_WAIT_RELEASE, "Undo"},
    {COMMONCMD_BEHOLDER, SwitchTo<MODE_BEHOLDER>, 0, "Beholder"},
    {COMMONCMD_WORLD_EDITOR, SwitchTo<MODE_WORLD_EDITOR>, 0, "World Editor"},
    {COMMONCMD_SHAPE_EDITOR, SwitchTo<MODE_SHAPE_EDITOR>, 0, "Shape Editor"},
    {COMMONCMD_LAYOUT_EDITOR, SwitchTo<0x4D000004>, 0, "Layout Editor"},
    {COMMONCMD_KEYBOARD_EDITOR, SwitchTo<0x4D000005>, 0, "Keyboard Editor"},
    {COMMONCMD_IMAGE_EDITOR, SwitchTo<MODE_IMAGE_EDITOR>, 0, "Image Editor"},
    {COMMONCMD_SOUND_EDITOR, SwitchTo<MODE_SOUND_EDITOR>, 0, "Sound Editor"},
    {COMMONCMD_BROWSER_VIEW, SwitchTo<MODE_BROWSER>, 0, "Browser View"},
    {COMMONCMD_PRINT_SETUP, FunctionCommand<FUNC_PRINT_SETUP>, 0, "Print Setup"},
    {COMMONCMD_PRINT, FunctionCommand<FUNC_PRINT>, 0, "Print"},
    {COMMONCMD_FILE_OPERATIONS, FunctionCommand<FUNC_FILE_OPERATIONS>, 0, "File Operations"},
    {COMMONCMD_SET_PASSWORD, FunctionCommand<FUNC_SET_PASSWORD>, 0, "Set Password"},
    {COMMONCMD_OPEN_PALETTE, FunctionCommand<FUNC_OPEN_PALETTE>, 0, "Load Palette"},
    {COMMONCMD_OPEN_MESSAGES, FunctionCommand<FUNC_OPEN_MESSAGES>, 0, "Common command 0x10"},
    {COMMONCMD_OPEN_APPLICATION, FunctionCommand<FUNC_OPEN_APPLICATION>, 0, "Common command 0x11"},
    {COMMONCMD_SAVE_PALETTE_AS, FunctionCommand<FUNC_SAVE_PALETTE_AS>, 0, "Save Palette"},
    {COMMONCMD_SAVE_MESSAGES_AS, FunctionCommand<FUNC_SAVE_MESSAGES_AS>, 0, "Common command 0x13"},
    {COMMONCMD_SAVE_FONT, FunctionCommand<FUNC_SAVE_FONT>, 0, "Save Font"},
    {COMMONCMD_SAVE_PREFERENCES_AS, FunctionCommand<FUNC_SAVE_PREFERENCES_AS>, 0, "Common command 0x15"},
    {COMMONCMD_CLEAR_PALETTE, FunctionCommand<FUNC_CLEAR_PALETTE>, 0, "New Palette"},
    {COMMONCMD_CLEAR_MESSAGES, FunctionCommand<FUNC_CLEAR_MESSAGES>, 0, "Common command 0x17"},
    {COMMONCMD_CLEAR_APPLICATIONS, FunctionCommand<FUNC_CLEAR_APPLICATIONS>, 0, "Common command 0x18"},
    {COMMONCMD_EDIT_WORLD_SCRIPT, ResourceCmd_EditAsScript, 0, "Edit Resources as Script"},
    {COMMONCMD_EDIT_PALETTE_SCRIPT, FunctionCommand<FUNC_EDIT_PALETTE_SCRIPT>, 0, "Edit Palette as Script"},
    {COMMONCMD_EDIT_MESSAGES_SCRIPT, FunctionCommand<FUNC_EDIT_MESSAGES_SCRIPT>, 0, "Edit Messages as Script"},
    {COMMONCMD_EDIT_CONFIGURATION_SCRIPT, FunctionCommand<FUNC_EDIT_CONFIGURATION_SCRIPT>, 0,
     "Edit Configuration as Script"},
    {COMMONCMD_EDIT_PREFERENCES_SCRIPT, FunctionCommand<FUNC_EDIT_PREFERENCES_SCRIPT>, 0, "Edit Preferences as Script"},
    {COMMONCMD_SYSTEM_COLOURS, ResourceCmd_SystemColours, 0, "System Colors"},
    {COMMONCMD_FUNCTION_108, FunctionCommand<FUNC_DO_NOTHING>, 0, "Common command 0x24"},
    {COMMONCMD_ABOUT, FunctionCommand<FUNC_ABOUT>, 0, "About"},
    {COMMONCMD_EXIT, SwitchTo<MODE_QUIT>, 0, "Exit"},
    {RESCMD_NEXT_DIALOGUE, ResourceCmd_NextDialogue, CMDF_WAIT_RELEASE, "Next Dialog"},
    {RESCMD_PREVIOUS_DIALOGUE, ResourceCmd_PreviousDialogue, CMDF_WAIT_RELEASE, "Previous Dialog"},
    {RESCMD_NEXT_CONTROL, ResourceCmd_NextControl, CMDF_WAIT_RELEASE, "Select Next Control"},
    {RESCMD_PREVIOUS_CONTROL, ResourceCmd_PreviousControl, CMDF_WAIT_RELEASE, "Select Previous Control"},
    {RESCMD_CREATE_DIALOGUE, ResourceCmd_CreateDialogue, CMDF_WAIT_RELEASE, "Create Dialog"},
    {RESCMD_DUPLICATE_DIALOGUE, ResourceCmd_DuplicateDialogue, 0, "Duplicate Dialog"},
    {RESCMD_CLICK, ResourceCmd_Click, 0, "Click"},
    {RESCMD_HISTORY, History, 0, "Command History"},
    {RESCMD_DELETE_DIALOGUE, ResourceCmd_DeleteDialogue, CMDF_WAIT_RELEASE, "Delete Dialog"},
    {RESCMD_SELECT_DIALOGUE, ResourceCmd_SelectDialogue, 0, "Select Dialog"},
    {RESCMD_DRAG_CONTROL, DragCurrentControl, 0, "Move or Resize Control"},
    {RESCMD_RENAME_DIALOGUE, ResourceCmd_RenameDialogue, 0, "Rename Dialog"},
    {RESCMD_CREATE_CONTROL, ResourceCmd_CreateControl, 0, "Create Control"},
    {RESCMD_PLACE_COPY, ResourceCmd_PlaceCopy, CMDF_WAIT_RELEASE, "Place Copy of Control"},
    {RESCMD_EDIT_CONTROL, ResourceCmd_EditControl, CMDF_WAIT_RELEASE, "Edit Control"},
    {RESCMD_FLAGS, ResourceCmd_Flags, CMDF_WAIT_RELEASE, "Flags"},
    {RESCMD_GROUP, ResourceCmd_GroupWithin, CMDF_WAIT_RELEASE, "Group Controls"},
    {RESCMD_UNGROUP, ResourceCmd_Ungroup, CMDF_WAIT_RELEASE, "Ungroup Controls"},
    {RESCMD_SEND_TO_BACK, ResourceCmd_SendToBack, CMDF_WAIT_RELEASE, "Send to Back"},
    {RESCMD_FLUSH_LEFT, ResourceCmd_FlushLeft, CMDF_WAIT_RELEASE, "Flush Left"},
    {RESCMD_FLUSH_RIGHT, ResourceCmd_FlushRight, CMDF_WAIT_RELEASE, "Flush Right"},
    {RESCMD_FLUSH_TOP, ResourceCmd_FlushTop, CMDF_WAIT_RELEASE, "Flush Top"},
    {RESCMD_FLUSH_BOTTOM, ResourceCmd_FlushBottom, CMDF_WAIT_RELEASE, "Flush Bottom"},
    {RESCMD_SPACE_HORIZONTAL, ResourceCmd_SpaceHorizontal, CMDF_WAIT_RELEASE, "Space Horizontal"},
    {RESCMD_SPACE_VERTICAL, ResourceCmd_SpaceVertical, CMDF_WAIT_RELEASE, "Space Vertically"},
    {RESCMD_COMPRESS_HORIZONTAL, ResourceCmd_CompressHorizontal, CMDF_WAIT_RELEASE, "Compress Horizontally"},
    {RESCMD_COMPRESS_VERTICAL, ResourceCmd_CompressVertical, CMDF_WAIT_RELEASE, "Compress Vertically"},
    {RESCMD_SAME_WIDTH, ResourceCmd_SameWidth, CMDF_WAIT_RELEASE, "Same Width"},
    {RESCMD_SAME_HEIGHT, ResourceCmd_SameHeight, CMDF_WAIT_RELEASE, "Same Height"},
    {RESCMD_BRING_TO_FRONT, ResourceCmd_BringToFront, CMDF_WAIT_RELEASE, "Bring to Front"},
    {RESCMD_DELETE_CONTROL, ResourceCmd_DeleteControl, CMDF_WAIT_RELEASE, "Delete Control"},
    {RESCMD_CENTRE_ALONGSIDE, ResourceCmd_CentreAlongside, CMDF_WAIT_RELEASE, "Center Alongside"},
    {RESCMD_CENTRE_BENEATH, ResourceCmd_CentreBeneath, CMDF_WAIT_RELEASE, "Center Beneath"},
    {RESCMD_TAB_LIST_FROM_SELECTION, ResourceCmd_SetTabList, CMDF_WAIT_RELEASE, "Set Tab List"},
    {RESCMD_DUPLICATE_CONTROL, ResourceCmd_DuplicateControl, CMDF_WAIT_RELEASE, "Duplicate Control"},
    {RESCMD_REDRAW_PARENT, ResourceCmd_RedrawParent, CMDF_WAIT_RELEASE, "Redraw Parent"},
    {RESCMD_ADD_TO_TAB_LIST, ResourceCmd_AddToTabList, CMDF_WAIT_RELEASE, "Add to Tab List"},
    {RESCMD_SHOW_ANCHORS, ToggleAnchors, CMDF_WAIT_RELEASE, "Show Anchors"},
    {RESCMD_SHOW_TAB_NUMBERS, ToggleTabNumbers, CMDF_WAIT_RELEASE, "Show Tab Numbers"},
    {RESCMD_MIN_SIZE_FROM_SLOTS, ToggleMinSizeFromSlots, CMDF_WAIT_RELEASE, "Minimum Size from Slots"},
    {RESCMD_FOCUS_KEY, ResourceCmd_FocusKey, CMDF_WAIT_RELEASE, "Assign Focus Key"},
    {RESCMD_ADOPT_SELECTION, ResourceCmd_MakeChildren, CMDF_WAIT_RELEASE, "Make Children"},
    {RESCMD_NEXT_SIBLING, ResourceCmd_NextSibling, CMDF_WAIT_RELEASE, "Select Next Sibling"},
    {RESCMD_PREVIOUS_SIBLING, ResourceCmd_PreviousSibling, CMDF_WAIT_RELEASE, "Select Previous Sibling"},
    {RESCMD_FIRST_CHILD, ResourceCmd_FirstChild, CMDF_WAIT_RELEASE, "Select First Child"},
    {RESCMD_PARENT, ResourceCmd_Parent, CMDF_WAIT_RELEASE, "Select Parent"},
    {RESCMD_NEXT_IN_TAB_LIST, ResourceCmd_NextInTabList, CMDF_WAIT_RELEASE, "Select Next in Tab List"},
    {RESCMD_PREVIOUS_IN_TAB_LIST, ResourceCmd_PreviousInTabList, CMDF_WAIT_RELEASE, "Select Previous in Tab List"},
    {RESCMD_STANDARDIZE, ResourceCmd_Standardize, CMDF_WAIT_RELEASE, "Standardize"},
    {RESCMD_SELECT_ALL, ResourceCmd_SelectAll, CMDF_WAIT_RELEASE, "Select All Controls"},
};
// A row added or removed without changing kResourceCommandCount stops the build here.
static_assert(sizeof kRows / sizeof kRows[0] == kResourceCommandCount);
// Lookups by code use these entries, made from kRows; names are read from kRows itself.
const auto kEntries = CommandEntries(kRows);

void Light(uint32_t code, bool on) { SetResourceCommandLight(code, on); }

// The editor's own repeat check: the same code again within the guard time
// is dropped (its light still flashes).
bool BeforeRow(uint32_t code) {
    // Suppose the guard runs to 1000: the same code at 990 is dropped and at 1000 it runs. A
    // different code at 990 runs as well, since both conditions have to hold.
    if (code == gResLastCommand && TimingClock() < gResRepeatBlockUntil) {
        SetResourceCommandLight(code, false);
        return false;
    }
    // Noted before the handler runs, so that a message about an unavailable command names the
    // right one.
    gResLastCommand = code;
    return true;
}

// Ties the shared command runner to this editor: its history, its lights and its check before a
// row runs. The last hook is not used.
const T_COMMANDRUN kRun = {&gResCommandHistory, Light, BeforeRow, nullptr};

// Sends the chosen command back through DispatchResourceCommand, so a repeated one meets the same
// checks as a new one.
void History() { RepeatFromHistory(&gResCommandHistory, gDispatchDepth, DispatchResourceCommand); }

// Installed as gResourceStatusChanged while the editor is open, so that changes made elsewhere in
// the editor also show in the menus.
void StatusChanged() {
    RefreshEditorStatus(gResEditorStatus, kResMenuBefore, kResMenuAfter);
}

bool EventPending() {
    // The read index keeps counting up and is masked to a place in the ring, which works for sizes
    // that are powers of two: in a ring of 64, index 70 is place 6.
    const T_EVENT& e = gEventRing[gEventReadIndex & (kEventRingSize - 1)];
    // Equal indexes mean an empty ring, whose entry may be stale, so its code alone proves
    // nothing. An event with code 0 counts as none.
    return gEventReadIndex != gEventWriteIndex && e.code != 0;
}

}  // namespace

const T_COMMANDENTRY* FindResourceCommand(uint32_t code) { return FindCommandEntry(kEntries, code); }
const char* ResourceCommandName(uint32_t code) { return CommandRowName(kRows, code); }
// Decides in stages: the script command by its library, then commands that need a dialogue, and
// the rest by the command table. Creating a dialogue is in neither list, so that an empty block
// can get its first one.
bool ResourceCommandAvailable(uint32_t code) {
    // Editing the resource file as a script needs the library that fills its function.
    if (code == COMMONCMD_EDIT_WORLD_SCRIPT) return FunctionActs(FUNC_EDIT_RESOURCE_SCRIPT);
    // Choosing a dialog needs one in the file; the commands on the dialog
    // shown and its controls need one shown.
    constexpr uint32_t kOnAnyDialogue[] = {RESCMD_SELECT_DIALOGUE, RESCMD_NEXT_DIALOGUE, RESCMD_PREVIOUS_DIALOGUE};
    constexpr uint32_t kOnTheDialogue[] = {
        RESCMD_DUPLICATE_DIALOGUE, RESCMD_DELETE_DIALOGUE, RESCMD_RENAME_DIALOGUE,
        RESCMD_CREATE_CONTROL, RESCMD_DUPLICATE_CONTROL, RESCMD_DELETE_CONTROL, RESCMD_EDIT_CONTROL, RESCMD_FLAGS,
        RESCMD_FOCUS_KEY, RESCMD_STANDARDIZE, RESCMD_SEND_TO_BACK, RESCMD_BRING_TO_FRONT, RESCMD_GROUP,
        RESCMD_UNGROUP, RESCMD_ADOPT_SELECTION, RESCMD_TAB_LIST_FROM_SELECTION, RESCMD_ADD_TO_TAB_LIST,
        RESCMD_REDRAW_PARENT, RESCMD_PLACE_COPY, RESCMD_DRAG_CONTROL,
        RESCMD_NEXT_CONTROL, RESCMD_PREVIOUS_CONTROL, RESCMD_PARENT, RESCMD_FIRST_CHILD, RESCMD_NEXT_SIBLING,
        RESCMD_PREVIOUS_SIBLING, RESCMD_NEXT_IN_TAB_LIST, RESCMD_PREVIOUS_IN_TAB_LIST, RESCMD_SELECT_ALL,
        RESCMD_FLUSH_LEFT, RESCMD_FLUSH_RIGHT, RESCMD_FLUSH_TOP, RESCMD_FLUSH_BOTTOM, RESCMD_SPACE_HORIZONTAL,
        RESCMD_SPACE_VERTICAL, RESCMD_COMPRESS_HORIZONTAL, RESCMD_COMPRESS_VERTICAL, RESCMD_SAME_WIDTH,
        RESCMD_SAME_HEIGHT, RESCMD_CENTRE_ALONGSIDE, RESCMD_CENTRE_BENEATH};
    // Stepping and choosing depend on the count in the file, while the second list depends on
    // gResDialogueRoot, the dialogue actually loaded.
    for (uint32_t c : kOnAnyDialogue)
        if (c == code && gResourceCount < 1) return false;
    for (uint32_t c : kOnTheDialogue)
        if (c == code && !gResDialogueRoot) return false;
    return CommandAvailable(kEntries, code, ResourceCmd_NotAvailable);
}

void ResourceCmd_NotAvailable() { ShowNotAvailable(kEditorName, ResourceCommandName(gResLastCommand)); }

// Returns 0 on all paths, because the tick reads a nonzero result of the event loop as a mode to
// change to. Commands ask for a mode through gResNextModeCode instead.
int32_t DispatchResourceCommand(uint32_t code) {
    if (code == 0 || code == kNoCode) return 0;
    // If a pending message gives a nonzero low word, the command is dropped, not postponed.
    if (ShowPendingMessage() & 0xFFFF) return 0;
    const T_COMMANDENTRY* row = FindResourceCommand(code);
    if (!row) {
        // Codes without a row here are passed on, not treated as errors.
        CallCommandFallback(code);
        return 0;
    }
    RunCommandRow(kRun, *row, code, gDispatchDepth, gResRepeatBlockUntil);
    return 0;
}

void SetResourceCommandLight(uint32_t code, bool on) {
    // The editor's own commands and the common ones have separate code ranges, each with its own
    // lights in the status block. If SetCommandLight returns false, the menus are not redrawn.
    if (!SetCommandLight({{kResourceCommandBase, kResourceCommandSpan, gResEditorStatus + RESMENU_LIGHTS},
                          {kCommonCommandBase, kCommonCommandSpan, gResEditorStatus + RESMENU_COMMON_LIGHTS}},
                         code, on))
        return;
    RefreshEditorStatus(gResEditorStatus, kResMenuBefore, kResMenuAfter);
}

void PlaceResourceEditorIcon() {
    int32_t sw, sh;
    ResourceScreenSize(&sw, &sh);
    // Covers the whole screen from its upper left corner, so the button codes of the icon apply
    // wherever the mouse is.
    PlaceEditorIcon(gIconEntry, 0, 0, uint16_t(sw), uint16_t(sh));
}

int32_t EnterResourceEditor() {
    gEditorKind = EDITOR_RESOURCE;
    // Tested before anything else is set up, so a failed entry has just the editor kind to take
    // back. The caller then gets the beholder as the next mode.
    if (FindDialogueByName(kMainMenu) == nullptr) {
        gEditorKind = EDITOR_NONE;
        return MODE_BEHOLDER;
    }
    gResourceStatusChanged = StatusChanged;
    // Has to be kept before the next line replaces it.
    gKeptIconSet = gIconSet;
    gIconSet = BuildEditorIconSet(gIconEntry, kIconCodes);
    PlaceResourceEditorIcon();
    gResNextModeCode = MODE_STAY;
    gResEditorStatus[RESMENU_EDITOR_KIND] = EDITOR_RESOURCE;
    RefreshEditorMenus(gAllEditorMenusEnabled);
    UpdateResourceStatus(nullptr, false, false);
    {
        // The menus are opened with the status block as their data, so it has to be in place
        // around this call.
        DialogueDataScope scope(gResEditorStatus, kResMenuBefore, kResMenuAfter);
        OpenEditorMenus({kMainMenu, kToolsMenu, kStatusMenu});
    }
    // The block may have changed while the editor was closed, so the dialogues are counted again
    // and a current number that no longer exists falls back to 0.
    gResourceCount = int16_t(CountDialogueBlocks(gWorldResourceBlock, gWorldResourceBlockUsed, nullptr));
    if (gResCurrentDialogue >= gResourceCount) gResCurrentDialogue = 0;
    LoadCurrentDialogue();
    return 0;
}

// The tick chose no menu entry and found no input event: nothing changes
// until the user does something (or a timer runs).
bool gResTickFoundNothing;

int32_t ResourceEditorTick() {
    if (gEditorKind != EDITOR_RESOURCE) {
        const int32_t r = EnterResourceEditor();
        if (r != 0) return r;
    }
    // Tested at each tick, before any input is handled, so no command reaches a world whose
    // resources may not be edited.
    if (ChunkEditingRefused("RESC")) return RefuseProtectedWorld();
    gResNextModeCode = MODE_STAY;
    int32_t chosen;
    {
        DialogueDataScope scope(gResEditorStatus, kResMenuBefore, kResMenuAfter);
        chosen = RunDialogue("");
    }
    if (chosen >= 1) {
        // Input still waiting is thrown away before the choice is posted, so the chosen command is
        // the next event to be handled.
        gEventReadIndex = gEventWriteIndex;
        PostEvent(uint32_t(chosen), 0);
    } else {
        PollInput();
    }
    // Taken before the events run, so commands that use the click point get the position of this
    // tick.
    if (gMouseState) gResClickPoint[0] = gMouseState->x, gResClickPoint[1] = gMouseState->y;
    // Has to be worked out before the events are drained, since the ring is empty afterwards in
    // either case.
    gResTickFoundNothing = chosen < 1 && !EventPending();
    if (EventPending()) {
        const uint32_t r = DrainEvents(DispatchResourceCommand);
        // A mode that a command has set takes precedence over the result of the event loop. In
        // that result 1 means quit, and any other nonzero value is itself the mode.
        if (r != 0 && gResNextModeCode == MODE_STAY) gResNextModeCode = r == 1 ? MODE_QUIT : int32_t(r);
    }
    // What is left in the ring does not carry over into the next tick.
    gEventReadIndex = gEventWriteIndex;
    // A command may have cleared the screen. The flag is reset before the redraw, so one clearing
    // causes one redraw here.
    if (gScreenCleared) {
        gScreenCleared = 0;
        RefreshResourceEditor();
    }
    return gResNextModeCode;
}

// True when the last tick had nothing to do and no change of mode is due, so the caller can wait
// for input before the next tick.
bool ResourceEditorWaits() {
    return gResTickFoundNothing && gEditorKind == EDITOR_RESOURCE && gResNextModeCode == MODE_STAY;
}

void LeaveResourceEditor() {
    CloseEditorMenus({kToolsMenu, kMainMenu, kStatusMenu});
    // Withdraws the status block as dialogue data if it is still set, and leaves data set by
    // others alone.
    if (gDialogueData == gResEditorStatus) SetDialogueData(nullptr, 0, 0);
    gIconSet = gKeptIconSet;
    // Without this, later status changes would still redraw this editor's menus, which are closed
    // by now.
    gResourceStatusChanged = nullptr;
    ClearAllScreens();
    // The next ResourceEditorTick sees that the kind differs and runs the entry again.
    gEditorKind = EDITOR_NONE;
}
