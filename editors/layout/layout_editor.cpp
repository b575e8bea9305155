// The layout editor's mode: entering (the snapshot of the configuration and
// the merge of the preferences' layout records), the tick, leaving, the
// dispatcher with its table, commit and discard, the menu and visibility
// toggles and the small commands.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <thread>

#include "editors/common/editor_frame.h"
#include "editors/layout/layout_configuration.h"
#include "editors/layout/layout_elements.h"
#include "editors/layout/layout_mode_state.h"
#include "editors/layout/layout_records.h"
#include "editors/layout/layout_view.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/device_library.h"
#include "engine/core/display_device.h"
#include "engine/core/engine_state.h"
#include "engine/core/events.h"
#include "engine/core/exit_routines.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/pointer.h"
#include "engine/core/views.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/manager.h"
#include "engine/dialogue/resources.h"
#include "engine/media_editor_services.h"
#include "engine/run/beholder.h"
#include "engine/run/display.h"
#include "engine/shell_services.h"
#include "engine/storage/chunk_file.h"

// The two menu flags outlive a stay in the editor: OpenMenus reads them on entry, so a menu that
// was switched off is still closed on the next visit.
uint8_t gLayoutMainMenuShown = 1;
uint8_t gLayoutStatusMenuShown = 1;
uint8_t gLayoutElementMask = LAYMASK_WINDOWS | LAYMASK_ICONS | LAYMASK_INSTRUMENTS;
// A value other than MODE_STAY ends the mode: LayoutEditorTick hands it to its caller. The tick
// resets it at its start, so a command has to set it while that tick is running.
int32_t gLayoutExitCode = MODE_STAY;
// The code being dispatched. Handlers that serve several commands read it to tell which one was
// called, so it has to be right for the whole run of a handler, nested commands included.
uint32_t gCurrentLayoutCommand;
uint8_t gLayoutScriptMode;

namespace {

// The status block has bytes on both sides of its base: gLayoutStatus points kLayoutStatusBefore
// bytes into this array, so dialogue fields with negative offsets down to that distance still land
// inside it.
uint8_t gLayoutStatusArea[kLayoutStatusBefore + kLayoutStatusAfter];
uint8_t gLayoutIconEntry[kEditorIconEntrySize];
// A press on the layout selects (and drags) the element under the pointer.
constexpr uint32_t kIconCodes[4] = {0, LAYOUTCMD_SELECT_AT_POINTER, 0, 0};
T_COMMANDHISTORY gLayoutCommandHistory = {{COMMONCMD_LOAD_WORLD_CHUNK, LAYOUTCMD_NEW_WINDOW, LAYOUTCMD_NEW_ICON,
                                           LAYOUTCMD_NEW_INSTRUMENT, LAYOUTCMD_DELETE},
                                          {}};

constexpr const char* kMainMenu = "MENU_L_MAIN";
constexpr const char* kStatusMenu = "MENU_L_STATUS";
constexpr int32_t kLayoutKeyTable = 3;
constexpr uint32_t kNoCode = 0xFFFFFFFFu;
constexpr uint32_t FUNC_SAVE_CONFIGURATION = 307;
constexpr uint32_t FUNC_EXIT_PROGRAM = 62;
constexpr int32_t kLayoutMode = 0x4D000004;
constexpr int32_t kKeyboardEditorMode = 0x4D000005;
constexpr int32_t kResourceEditorMode = 0x4D000007;
constexpr int16_t kSysColsFirstColour = 30;  // the layout editor's first colour of the system colours
// The system colours' data block: the first colour index, then a copy of the settings record.
enum : int32_t {
    SYSCOLS_FIRST_COLOUR = 0,
    SYSCOLS_SETTINGS = 2,
    kSysColsBlockSize = SYSCOLS_SETTINGS + kSettingsRecordSize,
};

// Owns a copy of the configuration block. `used` is the number of valid bytes, `capacity` the
// allocated size and also the size the live block is grown to on restoring. Null `bytes` means
// that there is no snapshot.
struct T_SNAPSHOT {
    uint8_t* bytes = nullptr;
    int32_t used = 0, capacity = 0;
};
T_SNAPSHOT gLayoutSnapshot;

// Engine state that EnterLayoutEditor notes before replacing it, so that LeaveLayoutEditor can put
// it back. An iconSetNumber of -1 stands for no numbered set: the pointer is then restored without
// selecting a set.
struct T_LAYOUTSAVED {
    int16_t viewNumber = 0;
    uint8_t displayMode = 0;
    int32_t instrumentsDirty = 0;
    uint8_t* drawListFrameStart = nullptr;
    uint8_t* iconSet = nullptr;
    int32_t iconSetNumber = -1;
};
T_LAYOUTSAVED gSaved;

uint32_t gLastLayoutCommand;
int32_t gLayoutRepeatGuardTime;
uint8_t gLayoutDispatchDepth;
bool gLayoutTickFoundNothing;

void SetStatusData() { SetDialogueData(gLayoutStatus, kLayoutStatusBefore, kLayoutStatusAfter); }

const T_COMMANDRUN kRun = {&gLayoutCommandHistory, LightLayoutCommand, nullptr, nullptr};

bool EventPending() {
    // The ring indices run on freely and are masked to find the slot, which needs a ring size that
    // is a power of two. Equal indices mean an empty ring, and a slot with code 0 doesn't count as
    // an event.
    const T_EVENT& e = gEventRing[gEventReadIndex & (kEventRingSize - 1)];
    return gEventReadIndex != gEventWriteIndex && e.code != 0;
}

// The element list is rebuilt after every change of the configuration.
void RecordsChanged() { BuildLayoutElementList(); }

// The editor's icon over the whole view takes the clicks; the layout's own
// icon sets are only drawn.
void PlaceIcon() {
    // The number goes to -1 along with the pointer, because the editor's icon set is no set of the
    // configuration. RestoreSnapshot relies on this: it selects a numbered set again only when the
    // number is 0 or more.
    gIconSet = BuildEditorIconSet(gLayoutIconEntry, kIconCodes);
    gIconSetNumber = -1;
    PlaceEditorIcon(gLayoutIconEntry, 0, 0, uint16_t(std::max(CurrentScreenWidth(), 1)),
                    uint16_t(std::max(CurrentScreenHeight(), 1)));
}

void Redraw() {
    DrawLayoutView();
    PlaceIcon();
}

// ---- the snapshot and the merge ---------------------------------------------------------------------

void FreeSnapshot() {
    FreeMemory(gLayoutSnapshot.bytes);
    gLayoutSnapshot = {};
}

// Leaves no snapshot when there is no configuration or no memory; callers find out by testing
// gLayoutSnapshot.bytes. A previous snapshot is gone in either case.
void TakeSnapshot() {
    FreeSnapshot();
    if (!gLayoutBlock) return;
    gLayoutSnapshot.bytes = static_cast<uint8_t*>(AllocMemory(gLayoutBlockCapacity));
    if (!gLayoutSnapshot.bytes) return;
    std::memcpy(gLayoutSnapshot.bytes, gLayoutBlock, size_t(gLayoutBlockUsed));
    gLayoutSnapshot.used = gLayoutBlockUsed;
    gLayoutSnapshot.capacity = gLayoutBlockCapacity;
}

// The snapshot back over the configuration (grown when it shrank meanwhile),
// indexed again; the main view current when the current one is gone.
bool RestoreSnapshot() {
    if (!gLayoutSnapshot.bytes) return false;
    // The block can be smaller than the snapshot if it was reallocated since. Growing it may move
    // it, so pointers into the old address are rebased before gLayoutBlock is switched over. On
    // failure nothing has been overwritten yet.
    if (gLayoutBlockCapacity < gLayoutSnapshot.used) {
        uint8_t* const old = gLayoutBlock;
        auto* grown = static_cast<uint8_t*>(ReallocMemory(old, gLayoutSnapshot.capacity));
        if (!grown) {
            AlertBox(Msg(MSG_OUT_OF_MEMORY), ALERT_ERROR, ALERT_BUTTONS_OK);
            return false;
        }
        if (grown != old) RebaseConfigPointers(old, gLayoutBlockUsed, grown);
        gLayoutBlock = grown;
        gLayoutBlockCapacity = gLayoutSnapshot.capacity;
    }
    // Dialogues open on the block are put aside before its bytes change and reopened once the old
    // bytes are back, since they would otherwise refer to records that have been overwritten.
    void* open = SaveDialoguesOnBlock(gLayoutBlock);
    // Pointers into the configuration stand where their records stood: the
    // index binds them again.
    ForEachConfigPointer([](uint8_t*& p) {
        if (p && InLayoutBlock(p)) p = gLayoutBlock + kConfigEntriesStart;
    });
    std::memcpy(gLayoutBlock, gLayoutSnapshot.bytes, size_t(gLayoutSnapshot.used));
    // When the configuration grew after the snapshot, the tail past the restored bytes is cleared,
    // so no remains of later records lie behind the end. With 900 bytes in use and a snapshot of
    // 700, bytes 700 to 899 become zero.
    if (gLayoutBlockUsed > gLayoutSnapshot.used)
        std::memset(gLayoutBlock + gLayoutSnapshot.used, 0, size_t(gLayoutBlockUsed - gLayoutSnapshot.used));
    gLayoutBlockUsed = gLayoutSnapshot.used;
    if (open) ReopenDialogues(open);
    IndexLayoutRecords();
    if (!ViewRecord(gCurrentViewNumber) || gCurrentViewNumber < 1) gCurrentViewNumber = gMainViewNumber;
    if (gIconSetNumber >= 0) SelectIconSet(gIconSetNumber);
    return true;
}

// Finds the closing entry, the one with a negative type, by stepping from entry to entry by their
// lengths. New records are inserted in front of it. Returns null when the used bytes hold no such
// entry.
uint8_t* EndOfRecords(uint8_t* block, int32_t used) {
    uint8_t* end = nullptr;
    for (int32_t at = kConfigEntriesStart; at + kConfigEntryHead <= used;) {
        uint8_t* e = block + at;
        if (ConfigEntryType(e) < 0) {
            end = e;
            break;
        }
        const int32_t length = ConfigEntryLength(e);
        // A length shorter than an entry's own head would make the walk stand still or go
        // backwards, so it ends without a result.
        if (length < kConfigEntryHead) break;
        at += length;
    }
    return end;
}

// The preferences' records of one type beyond the configuration's count go to
// the end of the configuration. False when memory ran out.
bool MergeSurplus(int16_t type) {
    // Records are matched by position and not by content. With 3 views here and 5 in the
    // preferences, `have` is 3, the preferences' views 3 and 4 (counted from 0) are appended, and
    // the search for number 5 fails and ends the merge.
    int32_t have = 0;
    for (int32_t k = 0; FindConfigEntryInBlock(gLayoutBlock, gLayoutBlockUsed, type, k); ++k) ++have;
    for (int32_t k = have;; ++k) {
        uint8_t* p = FindConfigEntryInBlock(gConfigBlock, gConfigBlockUsed, type, k);
        if (!p) return true;
        // The end is searched afresh in each round, because the previous insertion moved it and
        // may have moved the whole block.
        uint8_t* end = EndOfRecords(gLayoutBlock, gLayoutBlockUsed);
        if (!end || ResizeLayoutBlock(end, ConfigEntryLength(p), 0, p) != 0) return !gOutOfMemoryFlag && end;
    }
}

// User functions are matched by the number they carry, unlike the other types. The length is
// tested first because an entry may be too short to hold the number byte.
bool HasUserFunction(uint8_t number) {
    for (int32_t k = 0;; ++k) {
        uint8_t* e = FindConfigEntryInBlock(gLayoutBlock, gLayoutBlockUsed, CFG_MARK_FUNCTION, k);
        if (!e) return false;
        if (ConfigEntryLength(e) > MARKFN_NUMBER && e[MARKFN_NUMBER] == number) return true;
    }
}

// Without a preferences block there is nothing to merge, which counts as success. Views, icon sets
// and instruments are merged by count, user functions by number, so a function the configuration
// already defines keeps its own version.
bool MergePreferences() {
    if (!gConfigBlock) return true;
    for (int16_t type : {CFG_VIEW, CFG_ICON_SET, CFG_INSTRUMENTS})
        if (!MergeSurplus(type)) return false;
    for (int32_t k = 0;; ++k) {
        uint8_t* p = FindConfigEntryInBlock(gConfigBlock, gConfigBlockUsed, CFG_MARK_FUNCTION, k);
        if (!p) return true;
        if (ConfigEntryLength(p) <= MARKFN_NUMBER || HasUserFunction(p[MARKFN_NUMBER])) continue;
        uint8_t* end = EndOfRecords(gLayoutBlock, gLayoutBlockUsed);
        if (!end || ResizeLayoutBlock(end, ConfigEntryLength(p), 0, p) != 0) return false;
    }
}

// Redrawing is switched off while the menus close, so that the view isn't repainted for each one;
// the flag has to be set again afterwards or later dialogues would not redraw.
void CloseMenus() {
    gDialogueRedraw = 0;
    CloseEditorMenus({kStatusMenu, kMainMenu});
    gDialogueRedraw = 1;
}

void OpenMenus() {
    // The status block has to be the dialogue data before the menus open, since they show its
    // fields.
    SetStatusData();
    gDialogueRedraw = 0;
    if (gLayoutStatusMenuShown) OpenEditorMenus({kStatusMenu});
    if (gLayoutMainMenuShown) OpenEditorMenus({kMainMenu});
    gDialogueRedraw = 1;
    SetStatusData();
}

}  // namespace

uint8_t* const gLayoutStatus = gLayoutStatusArea + kLayoutStatusBefore;

// Makes the configuration as it stands the state that Discard Changes returns to. Outside the
// editor it does nothing, as there is no snapshot to replace.
void RetakeLayoutSnapshot() {
    if (gLayoutEditorRunning) TakeSnapshot();
}

void LayoutCmd_NotAvailable() {
    if (!gLayoutScriptMode) ShowNotAvailable(kLayoutEditorName, LayoutCommandName(gCurrentLayoutCommand));
}

// ---- the mode ----------------------------------------------------------------------------------------

namespace {

// The editor no longer runs: its snapshot, status texts and element list go.
void EndEditorRun() {
    // Drops what belongs to the editor but doesn't put the engine's saved state back:
    // LeaveLayoutEditor does that before it calls this. The element entries hold pointers to
    // records, so they are emptied too.
    gLayoutEditorRunning = 0;
    gLayoutRecordsChanged = nullptr;
    gEditorKind = EDITOR_NONE;
    FreeSnapshot();
    FreeLayoutStatusTexts();
    for (T_LAYOUTELEMENT& e : gLayoutElements) e = T_LAYOUTELEMENT{0, 0, 0, 0, LAYKIND_FREE, 0, 0, 0, nullptr, {}};
}

// A run of the engine that ends inside the editor ends the editor's run with
// it: the next run enters the editor afresh (its menus put up again).
void EndEditorRunWithTheEngine() {
    if (gLayoutEditorRunning) EndEditorRun();
}

}  // namespace

// Returns 0 with the editor running, or MODE_BEHOLDER when it can't start, which LayoutEditorTick
// passes on as the next mode.
int32_t EnterLayoutEditor() {
    if (!gLayoutBlock) return MODE_BEHOLDER;
    std::string why;
    // Both blocks are checked before anything is changed, because the merge walks them by the
    // lengths stored in their entries. The preferences are checked only when they are present.
    if (CheckLayoutRecords(gLayoutBlock, gLayoutBlockUsed, &why) < 0 ||
        (gConfigBlock && CheckLayoutRecords(gConfigBlock, gConfigBlockUsed, &why) < 0)) {
        AlertBox(FormatChecked(Msg(MSG_LAYOUT_DAMAGED), {why.c_str()}).c_str(), ALERT_ERROR, ALERT_BUTTONS_OK);
        return MODE_BEHOLDER;
    }
    gEditorKind = EDITOR_LAYOUT;
    std::memset(gLayoutStatusArea, 0, sizeof gLayoutStatusArea);
    gLayoutStatus[LAYSTAT_EDITOR_KIND] = EDITOR_LAYOUT;
    if (SelectView(gMainViewNumber) < 0) {
        gEditorKind = EDITOR_NONE;
        return MODE_BEHOLDER;
    }
    gSaved.viewNumber = gCurrentViewNumber;
    gSaved.displayMode = gDisplayMode;
    if (!FindDialogueByName(kMainMenu) || !FindDialogueByName(kStatusMenu) || !AllocateLayoutStatusTexts()) {
        FreeLayoutStatusTexts();
        gEditorKind = EDITOR_NONE;
        return MODE_BEHOLDER;
    }
    RefreshEditorMenus(gAllEditorMenusEnabled);
    gSaved.instrumentsDirty = gInstrumentsDirty;
    gSaved.drawListFrameStart = gDrawListFrameStart[0];
    // The frame's draw list is made to start at its present end, which leaves it empty while the
    // editor runs.
    gDrawListFrameStart[0] = gDrawListEnd;
    gInstrumentsDirty = 1;
    // The snapshot comes before the merge. A failed merge can then be rolled back, and Discard
    // Changes also takes out the records that the merge added.
    TakeSnapshot();
    if (!gLayoutSnapshot.bytes) {
        FreeLayoutStatusTexts();
        gEditorKind = EDITOR_NONE;
        return MODE_BEHOLDER;
    }
    if (!MergePreferences()) {
        RestoreSnapshot();
        FreeSnapshot();
        FreeLayoutStatusTexts();
        gInstrumentsDirty = gSaved.instrumentsDirty;
        gDrawListFrameStart[0] = gSaved.drawListFrameStart;
        gEditorKind = EDITOR_NONE;
        return MODE_BEHOLDER;
    }
    // Saved before Redraw, because PlaceIcon replaces both values with the editor's own icon set.
    gSaved.iconSet = gIconSet;
    gSaved.iconSetNumber = gIconSetNumber;
    // Registering once is enough however often the editor is entered: the routine tests
    // gLayoutEditorRunning and does nothing when the editor was left in the ordinary way.
    RegisterExitRoutineOnce(EndEditorRunWithTheEngine);
    gLayoutEditorRunning = 1;
    gLayoutRecordsChanged = RecordsChanged;
    gLayoutExitCode = MODE_STAY;
    gLayoutDragElement = -1;
    SelectKeyTable(kLayoutKeyTable);
    BuildLayoutElementList();
    Redraw();
    // Cleared after the merge and the first build, so the merged records alone don't count as a
    // change and leaving at once doesn't mark the configuration dirty.
    gLayoutChanged = 0;
    OpenMenus();
    return 0;
}

void LeaveLayoutEditor() {
    if (!gLayoutEditorRunning) return;
    if (gPointerHiddenForDraw) {
        ShowPointer();
        gPointerHiddenForDraw = 0;
    }
    // The commit runs while the editor is still fully set up, as the handler goes through the
    // ordinary dispatcher. The menus and the status block are taken down after it.
    DispatchLayoutCommand(LAYOUTCMD_COMMIT);
    CloseMenus();
    gDialogueRedraw = 0;
    CloseAllDialogues();
    gDialogueRedraw = 1;
    // The dialogue data is detached only when it is still this editor's status block, so data set
    // by someone else stays in place.
    if (gDialogueData == gLayoutStatus) SetDialogueData(nullptr, 0, 0);
    if (gLayoutExitCode != kLayoutMode) ClearAllScreens();
    gInstrumentsDirty = gSaved.instrumentsDirty;
    gDrawListFrameStart[0] = gSaved.drawListFrameStart;
    gIconSet = gSaved.iconSet;
    gIconSetNumber = gSaved.iconSetNumber;
    if (gIconSetNumber >= 0) SelectIconSet(gIconSetNumber);
    EndEditorRun();
}

// One round of the mode: it enters the editor if needed, collects a dialogue choice or input,
// dispatches the queued events and returns the exit code, MODE_STAY to be called again.
int32_t LayoutEditorTick() {
    if (!gLayoutEditorRunning) {
        const int32_t r = EnterLayoutEditor();
        if (r != 0) return r;
    }
    gLayoutExitCode = MODE_STAY;
    // A record operation may have selected one of the layout's icon sets: the
    // clicks go to the editor's icon again.
    if (gIconSet != gLayoutIconEntry + kConfigEntryHead) PlaceIcon();
    int32_t chosen;
    {
        DialogueDataScope scope(gLayoutStatus, kLayoutStatusBefore, kLayoutStatusAfter);
        chosen = RunDialogue("");
    }
    if (chosen >= 1) {
        // A choice discards the events queued so far and is posted as an event itself, so that
        // commands from dialogues and from input take the same way through DrainEvents below.
        gEventReadIndex = gEventWriteIndex;
        PostEvent(uint32_t(chosen), 0);
    } else {
        PollInput();
    }
    const bool pending = EventPending();
    gLayoutTickFoundNothing = chosen < 1 && !pending;
    if (pending) {
        const uint32_t r = DrainEvents([](uint32_t code) -> int32_t {
            DispatchLayoutCommand(code);
            return 0;
        });
        // The callback returns 0 for each event, so a nonzero result comes from DrainEvents
        // itself: 1 means quit, other values are taken as a mode. An exit code that a command has
        // already set wins.
        if (r != 0 && gLayoutExitCode == MODE_STAY) gLayoutExitCode = r == 1 ? MODE_QUIT : int32_t(r);
    }
    gEventReadIndex = gEventWriteIndex;
    // The screen is drawn again only if the editor stays; on the way to another mode the flag is
    // left set.
    if (gScreenCleared && gLayoutExitCode == MODE_STAY) {
        gScreenCleared = 0;
        Redraw();
    }
    SetStatusData();
    std::this_thread::yield();
    return gLayoutExitCode;
}

void RedrawLayoutEditor() {
    BuildLayoutElementList();
    Redraw();
}

bool LayoutEditorWaits() { return gLayoutTickFoundNothing && gLayoutEditorRunning && gLayoutExitCode == MODE_STAY; }

void DispatchLayoutCommand(uint32_t code) {
    if (code == 0 || code == kNoCode) return;
    // A nonzero low word from the pending message drops the command; the caller isn't told.
    if (ShowPendingMessage() & 0xFFFF) return;
    const T_COMMANDENTRY* row = FindLayoutCommand(code);
    if (!row) {
        CallCommandFallback(code);
        return;
    }
    // The same command again before the guard time is dropped, so a held key or button doesn't run
    // it twice. A different command isn't held back.
    if (code == gLastLayoutCommand && TimingClock() < gLayoutRepeatGuardTime) return;
    gLastLayoutCommand = code;
    // Commands can dispatch further commands. The outer code is kept here and put back after the
    // run, so the outer handler still reads its own code.
    const uint32_t outer = gCurrentLayoutCommand;
    gCurrentLayoutCommand = code;
    RunCommandRow(kRun, *row, code, gLayoutDispatchDepth, gLayoutRepeatGuardTime);
    gCurrentLayoutCommand = outer;
}

void LightLayoutCommand(uint32_t code, bool on) {
    // Once an exit code is set the lights are left alone. The code is looked for in two ranges,
    // the layout editor's own commands and the common ones, and the status is refreshed only when
    // SetCommandLight reports success.
    if (gLayoutExitCode != MODE_STAY) return;
    if (!SetCommandLight({{kLayoutCommandBase, kLayoutCommandSpan, gLayoutStatus + LAYSTAT_LIGHTS},
                          {kCommonCommandBase, kCommonCommandSpan, gLayoutStatus + LAYSTAT_COMMON_LIGHTS}},
                         code, on))
        return;
    if (gLayoutEditorRunning) RefreshEditorStatus(gLayoutStatus, kLayoutStatusBefore, kLayoutStatusAfter);
}

// ---- commit and discard ------------------------------------------------------------------------------

void CommitLayoutChanges() {
    // Without changes nothing is written and the configuration isn't marked dirty, so callers may
    // commit freely before saving or leaving.
    if (!gLayoutChanged) return;
    if (uint8_t* main = ViewRecord(gMainViewNumber); main && gMainViewNumber >= 1) {
        StoreU16(main, VIEWREC_FLAGS, uint16_t(LoadU16(main, VIEWREC_FLAGS) & ~VIEWFLAG_HIDDEN_AT_START));
        // From the first head after the main view on, every view is hidden at start.
        bool later = false;
        int32_t n = LoadI16(main, VIEWREC_NEXT);
        // For a chain 1, 2, 3, 4 with main view 1 and view 3 owning a background, 2 loses the
        // hidden flag while 3 and 4 get it. The step limit and the test for the main view end the
        // walk on a chain that loops.
        for (int32_t steps = 0; steps <= kMaxViews && n >= 1 && n != gMainViewNumber; ++steps) {
            uint8_t* v = ViewRecord(n);
            if (!v || v == gDefaultWindow) break;
            uint16_t flags = LoadU16(v, VIEWREC_FLAGS);
            if (flags & VIEWFLAG_BACKGROUND_OWNER) later = true;
            flags = later ? flags | VIEWFLAG_HIDDEN_AT_START : flags & ~VIEWFLAG_HIDDEN_AT_START;
            StoreU16(v, VIEWREC_FLAGS, flags);
            n = LoadI16(v, VIEWREC_NEXT);
        }
    }
    gDirtyFlags |= CHUNKBIT_CONFIG;
    gLayoutChanged = 0;
}

void DiscardLayoutChanges() {
    if (!gLayoutChanged) return;
    // A script isn't asked. Cancel leaves the changes and gLayoutChanged as they were.
    if (!gLayoutScriptMode &&
        AlertBox(Msg(MSG_UNDO_WILL_BE_LOST), ALERT_WARNING, ALERT_BUTTONS_OK_CANCEL) == RESULT_CANCEL)
        return;
    if (gLayoutSnapshot.bytes && RestoreSnapshot()) {
        BuildLayoutElementList();
        Redraw();
    }
    gLayoutChanged = 0;
}

// ---- the toggles and small commands ----------------------------------------------------------------------

namespace {

void ToggleMenu(uint8_t& shown, const char* name) {
    // Redrawing is off while the menu opens or closes; the whole view is drawn once at the end,
    // which also fills the area a closed menu had covered.
    gDialogueRedraw = 0;
    if (shown) {
        CloseDialogueByName(name);
    } else {
        SetStatusData();
        OpenEditorMenus({name});
    }
    shown = !shown;
    gDialogueRedraw = 1;
    Redraw();
}

}  // namespace

void LayoutCmd_ToggleMainMenu() { ToggleMenu(gLayoutMainMenuShown, kMainMenu); }
void LayoutCmd_ToggleStatusMenu() { ToggleMenu(gLayoutStatusMenuShown, kStatusMenu); }

void LayoutCmd_ToggleElements() {
    // Three commands share this handler, told apart by the code being dispatched; a code that is
    // neither windows nor icons is taken as instruments.
    const uint8_t bit = gCurrentLayoutCommand == LAYOUTCMD_TOGGLE_WINDOWS ? LAYMASK_WINDOWS
                        : gCurrentLayoutCommand == LAYOUTCMD_TOGGLE_ICONS ? LAYMASK_ICONS
                                                                          : LAYMASK_INSTRUMENTS;
    gLayoutElementMask ^= bit;
    BuildLayoutElementList();
    Redraw();
}

bool IsLayoutMainMenuShown() { return gLayoutMainMenuShown != 0; }
bool IsLayoutStatusMenuShown() { return gLayoutStatusMenuShown != 0; }
bool AreLayoutWindowsShown() { return gLayoutElementMask & LAYMASK_WINDOWS; }
bool AreLayoutIconsShown() { return gLayoutElementMask & LAYMASK_ICONS; }
bool AreLayoutInstrumentsShown() { return gLayoutElementMask & LAYMASK_INSTRUMENTS; }

void LayoutCmd_SystemColours() {
    if (!gCnfgSettings) return;
    // One byte more than the data block, because the dialogue also reads the byte in front of its
    // data: block[0] holds the editor kind and `data` starts at block[1].
    uint8_t* block = static_cast<uint8_t*>(AllocMemory(1 + kSysColsBlockSize));
    if (!block) return;
    uint8_t* data = block + 1;
    block[0] = uint8_t(gEditorKind);
    StoreI16(data, SYSCOLS_FIRST_COLOUR, kSysColsFirstColour);
    // The dialogue works on a copy of the settings, which goes back only on OK, so Cancel needs no
    // undoing.
    std::memcpy(data + SYSCOLS_SETTINGS, gCnfgSettings, kSettingsRecordSize);
    uint32_t result;
    {
        DialogueDataScope scope(data, 1, kSysColsBlockSize);
        result = uint32_t(RunDialogue("EDIT_SYSCOLS"));
    }
    if (result == RESULT_OK) std::memcpy(gCnfgSettings, data + SYSCOLS_SETTINGS, kSettingsRecordSize);
    FreeMemory(block);
    SetStatusData();
    Redraw();
}

void LayoutCmd_SaveConfigurationAs() {
    CommitLayoutChanges();
    DispatchFunctionCode(kFunctionCodeFamily + FUNC_SAVE_CONFIGURATION);
}

namespace {

// Leaves the editor, runs a world command, and enters again on what it loaded.
void AroundWorldCommand(void (*command)()) {
    // A world command may replace the configuration the editor's pointers and snapshot refer to,
    // so the editor is left first and entered on the new one. If entering fails, the exit code
    // sends the mode to the viewer.
    LeaveLayoutEditor();
    command();
    if (EnterLayoutEditor() != 0) gLayoutExitCode = MODE_BEHOLDER;
}

}  // namespace

void LayoutCmd_OpenWorld() {
    AroundWorldCommand([] { DispatchFunctionCode(kFunctionCodeFamily + FUNC_OPEN_WORLD); });
}

void LayoutCmd_NewWorld() { AroundWorldCommand(NewWorldFromList); }

void LayoutCmd_SaveWorld() {
    CommitLayoutChanges();
    DispatchFunctionCode(kFunctionCodeFamily + FUNC_SAVE_WORLD);
}

void LayoutCmd_SaveWorldAs() {
    CommitLayoutChanges();
    DispatchFunctionCode(kFunctionCodeFamily + FUNC_SAVE_WORLD_AS);
}

void LayoutCmd_CommitAndExit() {
    CommitLayoutChanges();
    DispatchFunctionCode(kFunctionCodeFamily + FUNC_EXIT_PROGRAM);
}

void LayoutCmd_RebuildAndRedraw() {
    // Taken before the dispatch below. Afterwards the elements are built anew, since the script
    // may have changed the records they point to.
    const uint32_t code = gCurrentLayoutCommand;
    if (code == COMMONCMD_EDIT_CONFIGURATION_SCRIPT)
        DispatchFunctionCode(kFunctionCodeFamily + FUNC_EDIT_CONFIGURATION_SCRIPT);
    else
        DispatchFunctionCode(kFunctionCodeFamily + FUNC_EDIT_PREFERENCES_SCRIPT);
    BuildLayoutElementList();
    Redraw();
}

// ---- the table -------------------------------------------------------------------------------------------

namespace {

constexpr uint16_t W = CMDF_WAIT_RELEASE;

// One row per command: its code, handler, flags and the name used in messages. Commands without a
// row go to CallCommandFallback. The rows marked W are toggles, which wait for the release so that
// one press doesn't flip them repeatedly.
constexpr T_COMMANDROW kRows[kLayoutCommandCount] = {
    {COMMONCMD_LOAD_WORLD_CHUNK, ImportLayoutFile, 0, "Open Configuration..."},
    {COMMONCMD_SAVE_WORLD_CHUNK_AS, LayoutCmd_SaveConfigurationAs, 0, "Save Configuration As..."},
    {COMMONCMD_NEW_WORLD_CHUNK, NewLayoutConfiguration, 0, "New Configuration"},
    {COMMONCMD_EDIT_PALETTE_SCRIPT, FunctionCommand<FUNC_EDIT_PALETTE_SCRIPT>, 0, "edit palette script"},
    {COMMONCMD_EDIT_MESSAGES_SCRIPT, FunctionCommand<FUNC_EDIT_MESSAGES_SCRIPT>, 0, "edit messages script"},
    {COMMONCMD_EDIT_CONFIGURATION_SCRIPT, LayoutCmd_RebuildAndRedraw, 0, "edit configuration script"},
    {COMMONCMD_EDIT_PREFERENCES_SCRIPT, LayoutCmd_RebuildAndRedraw, 0, "edit preferences script"},
    {COMMONCMD_SYSTEM_COLOURS, LayoutCmd_SystemColours, 0, "System Colors..."},
    {COMMONCMD_BEHOLDER, ExitToMode<gLayoutExitCode, MODE_BEHOLDER>, 0, "switch to the viewer"},
    {COMMONCMD_WORLD_EDITOR, ExitToMode<gLayoutExitCode, MODE_WORLD_EDITOR>, 0, "World Editor"},
    {COMMONCMD_SHAPE_EDITOR, ExitToMode<gLayoutExitCode, MODE_SHAPE_EDITOR>, 0, "Shape Editor"},
    {COMMONCMD_IMAGE_EDITOR, ExitToMode<gLayoutExitCode, MODE_IMAGE_EDITOR>, 0, "Image Editor"},
    {COMMONCMD_KEYBOARD_EDITOR, ExitToMode<gLayoutExitCode, kKeyboardEditorMode>, 0, "keyboard editor"},
    {COMMONCMD_RESOURCE_EDITOR, ExitToMode<gLayoutExitCode, kResourceEditorMode>, 0, "resource editor"},
    {COMMONCMD_SOUND_EDITOR, ExitToMode<gLayoutExitCode, MODE_SOUND_EDITOR>, 0, "Sound Editor"},
    {COMMONCMD_BROWSER_VIEW, ExitToMode<gLayoutExitCode, MODE_BROWSER>, 0, "browser-style viewing"},
    {COMMONCMD_EXIT, ExitToMode<gLayoutExitCode, MODE_QUIT>, 0, "Exit"},
    {COMMONCMD_ABOUT, FunctionCommand<FUNC_ABOUT>, 0, "About"},
    {COMMONCMD_OPEN, LayoutCmd_OpenWorld, 0, "Open..."},
    {COMMONCMD_SAVE_WORLD, LayoutCmd_SaveWorld, 0, "Save"},
    {COMMONCMD_SAVE_AS, LayoutCmd_SaveWorldAs, 0, "Save As..."},
    {COMMONCMD_NEW, LayoutCmd_NewWorld, 0, "New"},
    {COMMONCMD_DISCARD_CHANGES, DiscardLayoutChanges, 0, "Discard Changes"},
    {COMMONCMD_FUNCTION_108, FunctionCommand<FUNC_DO_NOTHING>, 0, "Do Nothing"},
    {COMMONCMD_PRINT_SETUP, FunctionCommand<FUNC_PRINT_SETUP>, 0, "Print Setup..."},
    {COMMONCMD_PRINT, FunctionCommand<FUNC_PRINT>, 0, "Print"},
    {COMMONCMD_FILE_OPERATIONS, FunctionCommand<FUNC_FILE_OPERATIONS>, 0, "File Operations"},
    {COMMONCMD_SET_PASSWORD, FunctionCommand<FUNC_SET_PASSWORD>, 0, "Set Password..."},
    {LAYOUTCMD_SELECT_AT_POINTER, LayoutCmd_SelectAtPointer, 0, "select at the pointer"},
    {LAYOUTCMD_DELETE, LayoutCmd_Delete, 0, "Delete"},
    {LAYOUTCMD_NEW_SCREEN_LAYOUT, LayoutCmd_NewWindow, 0, "New Screen Layout"},
    {LAYOUTCMD_NEW_WINDOW, LayoutCmd_NewWindow, 0, "New Window"},
    {LAYOUTCMD_NEW_TEXTURE_WINDOW, LayoutCmd_NewWindow, 0, "New Texture Window"},
    {LAYOUTCMD_NEW_ICON, LayoutCmd_NewIcon, 0, "New Icon"},
    {LAYOUTCMD_NEW_INSTRUMENT, LayoutCmd_NewInstrument, 0, "New Instrument"},
    {LAYOUTCMD_LOAD_LAYOUT_PICTURE, LayoutCmd_LoadLayoutPicture, 0, "Load Screen Layout Picture..."},
    {LAYOUTCMD_LOAD_WINDOW_PICTURE, LayoutCmd_LoadWindowPicture, 0, "Load Window Picture..."},
    {LAYOUTCMD_UNLOAD_LAYOUT_PICTURE, LayoutCmd_UnloadLayoutPicture, 0, "Unload Screen Layout Picture"},
    {LAYOUTCMD_UNLOAD_WINDOW_PICTURE, LayoutCmd_UnloadWindowPicture, 0, "Unload Window Picture"},
    {LAYOUTCMD_EDIT, LayoutCmd_Edit, 0, "Edit..."},
    {LAYOUTCMD_SELECT_BY_NAME, LayoutCmd_SelectByName, 0, "Select by Name..."},
    {LAYOUTCMD_CLEAR_SELECTION, LayoutCmd_ClearSelection, 0, "Clear Selection"},
    {LAYOUTCMD_COMMIT, CommitLayoutChanges, 0, "commit"},
    {LAYOUTCMD_COMMIT_AND_EXIT, LayoutCmd_CommitAndExit, 0, "commit and exit"},
    {LAYOUTCMD_DUPLICATE, LayoutCmd_Duplicate, 0, "Duplicate"},
    {LAYOUTCMD_TOGGLE_WINDOWS, LayoutCmd_ToggleElements, W, "Show Windows"},
    {LAYOUTCMD_TOGGLE_ICONS, LayoutCmd_ToggleElements, W, "Show Icons"},
    {LAYOUTCMD_TOGGLE_INSTRUMENTS, LayoutCmd_ToggleElements, W, "Show Instruments"},
    {LAYOUTCMD_TOGGLE_MAIN_MENU, LayoutCmd_ToggleMainMenu, W, "Main Menu"},
    {LAYOUTCMD_TOGGLE_STATUS_MENU, LayoutCmd_ToggleStatusMenu, W, "Status Bar"},
};

constexpr std::array<T_COMMANDENTRY, kLayoutCommandCount> kTable = CommandEntries(kRows);

}  // namespace

const T_COMMANDENTRY* FindLayoutCommand(uint32_t code) { return FindCommandEntry(kTable, code); }

const char* LayoutCommandName(uint32_t code) { return CommandRowName(kRows, code); }

// The state tests come first and can only turn a command off; a command that passes them still has
// to be available by the table.
bool LayoutCommandAvailable(uint32_t code) {
    // Commands that would find nothing to work on are grey.
    switch (code) {
        case LAYOUTCMD_DUPLICATE:
        case LAYOUTCMD_DELETE:
            if (!LayoutElementSelected()) return false;
            break;
        case COMMONCMD_DISCARD_CHANGES:
            if (!gLayoutChanged) return false;
            break;
        case LAYOUTCMD_UNLOAD_LAYOUT_PICTURE:
            if (!LayoutPictureLoaded()) return false;
            break;
        case LAYOUTCMD_UNLOAD_WINDOW_PICTURE:
            if (!WindowPictureLoaded()) return false;
            break;
        default:
            break;
    }
    return CommandAvailable(kTable, code, LayoutCmd_NotAvailable);
}
