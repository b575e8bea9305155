#include "editors/shape/shape_editor.h"

#include <cstring>
#include <thread>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/display_device.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/exit_routines.h"
#include "engine/core/hierarchy.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/pointer.h"
#include "engine/core/undo.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/run/beholder.h"
#include "engine/run/display.h"
#include "engine/run/renderer.h"
#include "engine/shape/name_table.h"
#include "engine/shape/shape_data.h"
#include "engine/shape/shape_index.h"
#include "engine/shape_editor_services.h"
#include "engine/shell_services.h"
#include "engine/storage/chunk_file.h"
#include "engine/world_editor_services.h"

uint8_t* gShapeEditObject;
uint8_t* gShapeOriginalObject;
char* gShapeEditName;
uint8_t gShapeEditModified;
uint16_t gShapeMenuFlags;
int32_t gShapeEditorExitCode = MODE_STAY;
int16_t gShapeCurrentCell = 1;
int16_t gShapeMarkedCell;
uint8_t gShapeScriptMode;
uint8_t gShapeFacetColour;
int32_t gShapeWheelDelta;
int16_t gPointSelectionLinks[kShapePointSlots];
int16_t gShapeSelectionHead = -1;
int16_t gShapeSelectionCount;
uint8_t gShapePointShown[kShapePointSlots];
int16_t gShapePointKinds[kShapePointSlots];
namespace {
// The command history as a run starts: Reset View, then four point commands.
const T_COMMANDHISTORY kStartCommandHistory = {{0x4D020000, 0x4D00901A, 0x4D009016, 0x4D009026, 0x4D00900F}, {}};
}  // namespace
T_COMMANDHISTORY gShapeCommandHistory = kStartCommandHistory;
uint8_t gShapeDialogueBlock[kShapeDialogueBlockSize];
uint32_t gCurrentShapeCommand;
uint32_t gLastShapeCommand;
int32_t gShapeRepeatGuardTime;
uint8_t gShapeDispatchDepth;
uint8_t gShapeCommandRepeat;

namespace {

uint8_t gShapeMenuArea[kShapeMenuBefore + kShapeMenuAfter];
uint8_t gShapeEditorIconEntry[kEditorIconEntrySize];
// The icon's codes by the pointer's button bits: the main button clicks in
// the view, the second opens the command history.
constexpr uint32_t kIconCodes[4] = {0, SHAPECMD_VIEW_CLICK, SHAPECMD_HISTORY_MENU, 0};

constexpr const char* kMainMenu = "MENU_S_MAIN";
constexpr const char* kToolsMenu = "MENU_S_TOOLS";
constexpr const char* kStatusMenu = "MENU_S_STATUS";

constexpr int32_t kShapeViewTypeTable = 15;
constexpr int32_t kShapeKeyTable = 2;
constexpr uint32_t kHandOverBits = ENGINE_HANDOVER_HELD | ENGINE_HANDOVER_TOGGLED;
// gWorldConfigFlags bits the editor clears, and two that follow its options.
constexpr uint32_t kConfigCleared = 0x20 | 0x100 | 0x2000000;
constexpr uint32_t kConfigAxes = 0x800, kConfigFromOption = 0x200;
// What entering masks off the copy's flags.
constexpr uint32_t kCopyFlagsBKept = 0x5DFFFFFF, kCopyFlagsAKept = 0xEFFFFFFF;
// The copy when no object was selected: object 1, 1000 a side, shape 0.
constexpr int16_t kDefaultObjectNumber = 1;
constexpr int32_t kDefaultObjectSize = 1000;
constexpr uint32_t kNoCode = 0xFFFFFFFFu;

// What entering saves and leaving puts back.
struct T_SHAPESAVED {
    int16_t viewTypeNumber;
    uint32_t worldConfigFlags;
    uint8_t* iconSet;
    uint8_t eyeOffsets[12];
    uint8_t rotationOffsets[6];
    int16_t planViewKind, viewType, planView;
    int32_t nearClip, farClip;
    int32_t instrumentsDirty;
    uint8_t backgroundColour, backgroundMode;
    uint8_t* viewpoint;
    uint16_t viewpointTarget;
    int32_t rootChild, rootSibling;
};
T_SHAPESAVED gSaved;

uint8_t* Settings() { return gCnfgSettings; }
uint32_t Options() { return Settings() ? LoadU32(Settings(), SETTINGS_SHAPE_OPTIONS) : 0; }
uint8_t* Root() { return gWorldBlock ? gWorldBlock + kChunkHeaderSize : nullptr; }


// What the editor keeps from one use to the next (the views, the command
// history) lasts one run of the engine: the run's end puts it back as the
// next run starts.
void ForgetKeptState() {
    ResetKeptShapeViews();
    gShapeCommandHistory = kStartCommandHistory;
}
void KeepStateForThisRun() { RegisterExitRoutineOnce(ForgetKeptState); }

// ---- entering ------------------------------------------------------------------------------------------
void SaveState() {
    gSaved.viewTypeNumber = gViewTypeNumber;
    gSaved.worldConfigFlags = gWorldConfigFlags;
    gSaved.iconSet = gIconSet;
    std::memcpy(gSaved.eyeOffsets, gCurrentView + VIEWREC_OFFSETS, 12);
    std::memcpy(gSaved.rotationOffsets, gCurrentView + VIEWREC_ROT_OFFSETS, 6);
    gSaved.planViewKind = gPlanViewKind;
    gSaved.viewType = gViewType;
    gSaved.planView = gPlanView;
    gSaved.nearClip = gEnvironment ? LoadI32(gEnvironment, ENV_NEAR_CLIP) : 0;
    gSaved.farClip = gEnvironment ? LoadI32(gEnvironment, ENV_FAR_CLIP) : 0;
    gSaved.instrumentsDirty = gInstrumentsDirty;
    gSaved.backgroundColour = gBackgroundColour;
    gSaved.backgroundMode = gBackgroundMode;
}

void SetUpIconSet() {
    gIconSet = BuildEditorIconSet(gShapeEditorIconEntry, kIconCodes);
    if (const T_SCREENDESC* s = CurrentScreen()) SizeShapeEditorIcon(s->width, s->height);
}

void AdjustConfigFlags() {
    const uint32_t options = Options();
    uint32_t f = gWorldConfigFlags & ~kConfigCleared & ~kConfigAxes & ~kConfigFromOption;
    if (options & SHAPEOPT_AXES) f |= kConfigAxes;
    if (options & SHAPEOPT_CONFIG_0x200) f |= kConfigFromOption;
    gWorldConfigFlags = f;
    gShapeViewOptions = options;
    gSavedEngineStateFlags &= ~kHandOverBits;
    gEngineStateFlags = gSavedEngineStateFlags;
    gShapeWheelDelta = 0;
    gShapeFacetColour = Settings() ? Settings()[SETTINGS_FACET_COLOUR] : 0;
    // A session starts driven by the user: a shape program sets script mode
    // only while it runs.
    gShapeScriptMode = 0;
}

bool AllocateBuffers() {
    gShapeEditBuffer = static_cast<uint8_t*>(AllocMemory(kShapeEditBufferSize));
    gShapeEditName = static_cast<char*>(AllocMemory(kShapeEditNameSize));
    if (gShapeEditBuffer && gShapeEditName) return true;
    FreeShapeEditBuffer();
    FreeMemory(gShapeEditName);
    gShapeEditName = nullptr;
    AlertBox(Msg(MSG_OUT_OF_MEMORY), ALERT_ERROR, ALERT_BUTTONS_OK);
    return false;
}

void EmptyPointSelection() {
    for (int16_t& l : gPointSelectionLinks) l = -1;
    gShapeSelectionHead = -1;
    gShapeSelectionCount = 0;
    std::memset(gShapePointShown, 255, sizeof gShapePointShown);
    for (int16_t& f : gFacetSelection) f = -1;
    gFacetSelectionHead = -2;
    gShapeMarkedCell = 0;
    gShapeCurrentCell = 1;
}

// The copy: its header from the selected object (or the default object), the
// editor's animation and textures-used attributes and its end mark, appended
// to the world block (the object index and the renderer reach objects there
// only). False when the block cannot grow (the out-of-memory alert was shown).
bool BuildEditObject() {
    uint8_t o[kShapeEditObjectSize] = {};
    StoreU16(o, ATTRHEAD_LENGTH, OBJ_HEADER_SIZE);
    StoreI16(o, OBJ_NUMBER, kDefaultObjectNumber);
    for (int a = 0; a < 3; ++a) StoreI32(o, size_t(OBJ_SIZE + 4 * a), kDefaultObjectSize);
    StoreI16(o, OBJ_SHAPE, 0);
    if (gSelectedObject) std::memcpy(o, gSelectedObject, OBJ_HEADER_SIZE);
    StoreI16(o, ATTRHEAD_TYPE, ATTR_STANDARD);
    StoreU16(o, ATTRHEAD_LENGTH, OBJ_HEADER_SIZE);
    StoreU32(o, OBJ_FLAGS_B, LoadU32(o, OBJ_FLAGS_B) & kCopyFlagsBKept);
    StoreU32(o, OBJ_FLAGS_A, LoadU32(o, OBJ_FLAGS_A) & kCopyFlagsAKept);
    StoreI16(o, OBJ_LAYER, 0);
    for (int a = 0; a < 3; ++a) StoreI32(o, size_t(OBJ_POSITION + 4 * a), 0);
    StoreI32(o, OBJ_CHILD, 0);
    StoreI32(o, OBJ_SIBLING, 0);
    uint8_t* anim = o + SEOBJ_ANIMATION;
    StoreI16(anim, ATTRHEAD_TYPE, ATTR_ANIMATIONS);
    StoreU16(anim, ATTRHEAD_LENGTH, kShapeAnimAttrLength);
    StoreU16(anim, ATTRREC_COUNT, kShapeAnimChannels);
    for (int32_t c = 0; c < kShapeAnimChannels; ++c) {
        uint8_t* ch = anim + ATTRREC_ENTRIES + c * kAnimEntrySize;
        StoreU16(ch, ANIM_POSITION, 256);
        StoreU16(ch, ANIM_INITIAL_POSITION, 256);
    }
    uint8_t* used = o + SEOBJ_TEXTURES_USED;
    StoreI16(used, ATTRHEAD_TYPE, ATTR_TEXTURES_USED);
    StoreU16(used, ATTRHEAD_LENGTH, kShapeTexturesUsedLength);
    StoreU16(used, ATTRREC_COUNT, 1);
    StoreI16(o, SEOBJ_END, -1);
    StoreU16(o, OBJ_RUN_LENGTH, kShapeEditObjectSize);
    // The block may move as it grows: the selected object is found again by its offset.
    const ptrdiff_t original = gSelectedObject ? gSelectedObject - gWorldBlock : -1;
    const int32_t at = gWorldBlockUsed;
    const uint16_t dirty = gDirtyFlags;
    ReplaceWorldBytes(gWorldBlock + at, kShapeEditObjectSize, 0, gWorldBlock + gWorldBlockCapacity, o);
    gDirtyFlags = dirty;
    if (gOutOfMemoryFlag) return false;
    gShapeOriginalObject = original >= 0 ? gWorldBlock + original : nullptr;
    gShapeEditObject = gWorldBlock + at;
    std::memset(gShapeEditName, 0, kShapeEditNameSize);
    gSelectedObject = gShapeEditObject;
    return true;
}

// Takes the copy out of the world block again.
void RemoveEditObject() {
    const ptrdiff_t original = gShapeOriginalObject ? gShapeOriginalObject - gWorldBlock : -1;
    const uint16_t dirty = gDirtyFlags;
    ReplaceWorldBytes(gShapeEditObject, 0, kShapeEditObjectSize, gWorldBlock + gWorldBlockCapacity, nullptr);
    gDirtyFlags = dirty;
    gShapeOriginalObject = original >= 0 ? gWorldBlock + original : nullptr;
    gShapeEditObject = nullptr;
}

bool NamedEmpty(int32_t n) {
    if (n < 0 || !gShapeNameTable) return false;
    const uint8_t* rec = NameTableFind(gShapeNameTable, gShapeBlock + gShapeBlockUsed, uint16_t(n), NAME_KIND_SHAPE);
    return rec && std::strncmp(reinterpret_cast<const char*>(rec + T_SHAPENAME::kName), gEmptySlotName,
                               T_SHAPENAME::kNameSize) == 0;
}

bool ShapeExists(int32_t n) { return n >= -1 && n <= kMaxShapeNumber && gShapeRecordTable[n + 1] != nullptr; }

void ChooseShape() {
    IndexShapeBlock();
    const int32_t n = LoadI16(gShapeEditObject, OBJ_SHAPE);
    if (ShapeExists(n) && !NamedEmpty(n)) return;
    StoreI16(gShapeEditObject, OBJ_SHAPE, int16_t(ShapeExists(0) && !NamedEmpty(0) ? 0 : -1));
}

// The copy becomes the root's only child, with the selected object's
// children unless the options leave them out.
void LinkCopy() {
    uint8_t* root = Root();
    if (!root) return;
    gSaved.rootChild = LoadI32(root, OBJ_CHILD);
    gSaved.rootSibling = LoadI32(root, OBJ_SIBLING);
    uint8_t* copy = gShapeEditObject;
    if (gShapeOriginalObject && !(Options() & SHAPEOPT_NO_CHILDREN))
        if (uint8_t* child = FollowObjectLink(gShapeOriginalObject, OBJ_CHILD))
            StoreI32(copy, OBJ_CHILD, int32_t(child - copy));
    StoreI32(root, OBJ_CHILD, int32_t(copy - root));
    StoreI32(root, OBJ_SIBLING, 0);
    const uint16_t dirty = gDirtyFlags;
    RebuildObjectTables();
    gDirtyFlags = dirty;
}

void LookAtCopy() {
    gSaved.viewpoint = nullptr;
    if (gCurrentUser < 0 || gCurrentUser >= kViewSlots) return;
    uint8_t* vp = ViewpointRecord(gViewViewpoints[gCurrentUser]);
    if (!vp) return;
    gSaved.viewpoint = vp;
    gSaved.viewpointTarget = LoadU16(vp, VP_OBJECT);
    StoreU16(vp, VP_OBJECT, LoadU16(gShapeEditObject, OBJ_NUMBER));
}

void OpenMenus() { OpenEditorMenus({kMainMenu, kToolsMenu, kStatusMenu}); }

void SetMenuData() { SetDialogueData(gShapeMenuData, kShapeMenuBefore, kShapeMenuAfter); }

}  // namespace

bool ShapeEditorRootLinks(int32_t* child, int32_t* sibling) {
    if (!gShapeEditObject) return false;
    *child = gSaved.rootChild;
    *sibling = gSaved.rootSibling;
    return true;
}

namespace {

// ---- the tick -----------------------------------------------------------------------------------------------
// Entering stops half way: what it set up so far goes back; the Beholder instead.
int32_t AbandonEntry() {
    FreeShapeEditBuffer();
    FreeMemory(gShapeEditName);
    gShapeEditName = nullptr;
    gIconSet = gSaved.iconSet;
    gWorldConfigFlags = gSaved.worldConfigFlags;
    gInstrumentsDirty = gSaved.instrumentsDirty;
    gBackgroundColour = gSaved.backgroundColour;
    SelectViewType(gSaved.viewTypeNumber);
    gShapeViewOptions = 0;
    gEditorKind = EDITOR_NONE;
    return MODE_BEHOLDER;
}

bool EventPending() {
    const T_EVENT& e = gEventRing[gEventReadIndex & (kEventRingSize - 1)];
    return gEventReadIndex != gEventWriteIndex && e.code != 0;
}

// ---- leaving -----------------------------------------------------------------------------------------------
void RestoreState() {
    gShapeBackgroundMode = gBackgroundMode;
    gBackgroundMode = gSaved.backgroundMode;
    gIconSet = gSaved.iconSet;
    HidePointerInOtherWindows();
    gSavedEngineStateFlags = gEngineStateFlags & ~kHandOverBits;
    gEngineStateFlags = 0;
    if (gSaved.viewpoint) StoreU16(gSaved.viewpoint, VP_OBJECT, gSaved.viewpointTarget);
    gInstrumentsDirty = gSaved.instrumentsDirty;
    gBackgroundColour = gSaved.backgroundColour;
    std::memcpy(gCurrentView + VIEWREC_OFFSETS, gSaved.eyeOffsets, 12);
    std::memcpy(gCurrentView + VIEWREC_ROT_OFFSETS, gSaved.rotationOffsets, 6);
    gViewType = gSaved.viewType;
    gPlanView = gSaved.planView;
    gPlanViewKind = gSaved.planViewKind;
    if (gEnvironment) {
        StoreI32(gEnvironment, ENV_NEAR_CLIP, gSaved.nearClip);
        StoreI32(gEnvironment, ENV_FAR_CLIP, gSaved.farClip);
    }
    gWorldConfigFlags = gSaved.worldConfigFlags;
    gCaptureObjectNumber = -1;
    gCapturePointBuffer = nullptr;
}

void UnlinkCopy() {
    if (uint8_t* root = Root()) {
        StoreI32(root, OBJ_CHILD, gSaved.rootChild);
        StoreI32(root, OBJ_SIBLING, gSaved.rootSibling);
    }
    RemoveEditObject();
    gSelectedObject = gShapeOriginalObject;
}

void CloseMenus() {
    CloseEditorMenus({kToolsMenu, kMainMenu, kStatusMenu});
    if (gDialogueData == gShapeMenuData || gDialogueData == gShapeDialogueBlock) SetDialogueData(nullptr, 0, 0);
}

void LightShapeCommand(uint32_t code, bool on) { SetShapeCommandLight(code, on ? 3 : 2); }

const T_COMMANDRUN kRun = {&gShapeCommandHistory, LightShapeCommand, nullptr, nullptr};

}  // namespace

uint8_t* const gShapeMenuData = gShapeMenuArea + kShapeMenuBefore;

void SetShapeMenuFlags(uint16_t set, uint16_t clear) {
    const uint16_t f = uint16_t((LoadU16(gShapeMenuData, SMENU_FLAGS) | set) & ~clear);
    StoreU16(gShapeMenuData, SMENU_FLAGS, f);
    gShapeMenuFlags = f;
    // The status record's message bit mirrors the status line's.
    if (f & SMFLAG_MESSAGE) gShapeStatusFlags |= kShapeStatusMessage;
    else gShapeStatusFlags &= uint8_t(~kShapeStatusMessage);
}

void SizeShapeEditorIcon(int32_t width, int32_t height) {
    PlaceEditorIcon(gShapeEditorIconEntry, 0, 0, uint16_t(width), uint16_t(height));
}

bool ShapeEditingRefused() { return ChunkEditingRefused("SHAP"); }

int32_t ShapeStoredPointCount() {
    const uint8_t* p = gShapeEditSections[SHAPE_SECTION_POINTS];
    return p ? LoadU16(p, kPointsCount) : 0;
}

int32_t ShapeCellCount() {
    const uint8_t* p = gShapeEditSections[SHAPE_SECTION_POINTS];
    const int32_t cells = p ? LoadU16(p, kPointsCells) : 1;
    return cells < 1 ? 1 : cells;
}

const uint8_t* GetShapePointData(int32_t n, int32_t cell, int16_t* kind) {
    const uint8_t* p = gShapeEditSections[SHAPE_SECTION_POINTS];
    if (!p || cell < 1 || n < 0) return nullptr;
    const int32_t cells = LoadU16(p, kPointsCells);
    if (cells > 0 && cell > cells) return nullptr;
    if (n >= LoadU16(p, kPointsCount) + 8) return nullptr;
    if (n < 8) {
        if (kind) *kind = 1;
        return reinterpret_cast<const uint8_t*>(gShapeCubeCorners[n]);
    }
    const uint8_t* rec = LocateShapePoint(p, n, cell);
    if (!rec) return nullptr;
    const uint16_t k = LoadU16(rec, T_SHAPEPOINT::kKind);
    if (kind) *kind = int16_t(k);
    return rec + T_SHAPEPOINT::kData + ((k & POINT_DYNAMIC) ? T_SHAPEPOINT::kCellData * (cell - 1) : 0);
}

namespace {
// The last tick ran no command, read no input and drew nothing.
bool gShapeTickFoundNothing;
}  // namespace

int32_t EnterShapeEditor() {
    gEditorKind = EDITOR_SHAPE;
    gClipArtRemapTable = nullptr;
    if (FindDialogueByName(kMainMenu) == nullptr) {
        gEditorKind = EDITOR_NONE;
        return MODE_BEHOLDER;
    }
    KeepStateForThisRun();
    SaveState();
    SetUpIconSet();
    AdjustConfigFlags();
    SelectViewType(kShapeViewTypeTable);
    gInstrumentsDirty = 1;
    if (!AllocateBuffers()) return AbandonEntry();
    EmptyPointSelection();
    static_assert(kMarkedPointSlots == kShapePointSlots);
    gMarkedPointLinks = gPointSelectionLinks;
    gMarkedPointShown = gShapePointShown;
    if (Settings()) gBackgroundColour = Settings()[SETTINGS_SHAPE_BACKGROUND];
    SelectKeyTable(kShapeKeyTable);
    if (!gWorldBlock || !BuildEditObject()) return AbandonEntry();
    ChooseShape();
    LinkCopy();
    gShapeEditModified = 0;
    gShapeEditUsed = 0;
    CopyShapeToEditBuffer(0);
    ResetUndoJournal();
    // Lights, the editor kind and the menu area.
    std::memset(gShapeMenuArea, 0, sizeof gShapeMenuArea);
    gShapeMenuData[SMENU_EDITOR_KIND] = EDITOR_SHAPE;
    gShapeMenuFlags = 0;
    RefreshEditorMenus(gAllEditorMenusEnabled);
    SetMenuData();
    LookAtCopy();
    SetUpShapeViewsOnEntry();
    OpenMenus();
    gShapeEditorExitCode = MODE_STAY;
    gDialogueRedraw = 0;
    DispatchShapeCommand(SHAPECMD_RESET_VIEW);
    gDialogueRedraw = 1;
    SetMenuData();
    return 0;
}

int32_t ShapeEditorTick() {
    if (!gShapeEditObject) {
        const int32_t r = EnterShapeEditor();
        if (r != 0) return r;
    }
    if (ShapeEditingRefused()) return RefuseProtectedWorld();
    gShapeEditorExitCode = MODE_STAY;
    gShapeTickFoundNothing = false;
    // A resized or cleared screen shows the views again even when nothing happens.
    const bool redraw = SetupShapeEditorViews() || gScreenCleared;
    gScreenCleared = 0;
    gPointerPickCached = 0;
    // The open menus run once: a choice replaces whatever input waits.
    int32_t chosen;
    {
        DialogueDataScope scope(gShapeMenuData, kShapeMenuBefore, kShapeMenuAfter);
        chosen = RunDialogue("");
    }
    if (chosen >= 1) {
        gEventReadIndex = gEventWriteIndex;
        PostEvent(uint32_t(chosen), 0);
        gShapeWheelDelta = 0;
    } else {
        PostWheelZoom();
        PollInput();
    }
    if (EventPending()) {
        LoadShapeView(0);
        const uint32_t r = DrainEvents(DispatchShapeCommand);
        if (r != 0 && gShapeEditorExitCode == MODE_STAY) gShapeEditorExitCode = r == 1 ? MODE_QUIT : int32_t(r);
        if (gShapeEditorExitCode == MODE_STAY) StoreShapeView(0);
        gEventReadIndex = gEventWriteIndex;
        if (gShapeEditorExitCode != MODE_STAY) return gShapeEditorExitCode;
        RedrawShapeEditor(0);
    } else {
        gEventReadIndex = gEventWriteIndex;
        if (redraw) RedrawShapeEditor(0);
        gShapeTickFoundNothing = chosen < 1 && !redraw;
    }
    SetMenuData();
    std::this_thread::yield();
    return gShapeEditorExitCode;
}

bool ShapeEditorWaits() { return gShapeTickFoundNothing && gShapeEditorExitCode == MODE_STAY; }

int32_t ExitShapeEditor() {
    if (!gShapeEditObject) return gShapeEditorExitCode;
    if (gShapeEditModified) CommitShapeEditBuffer();
    FreeShapeEditBuffer();
    IndexShapeBlock();
    RestoreState();
    UnlinkCopy();
    SelectViewType(gSaved.viewTypeNumber);
    CloseMenus();
    if (gShapeEditorExitCode != int32_t(MODE_SHAPE_EDITOR)) ClearAllScreens();
    FreeMemory(gShapeEditName);
    gShapeEditName = nullptr;
    gEditorKind = EDITOR_NONE;
    gShapeViewOptions = 0;
    gMarkedPointLinks = nullptr;
    gMarkedPointShown = nullptr;
    return gShapeEditorExitCode;
}

void LeaveShapeEditorMode() { ExitShapeEditor(); }

void FreeShapeEditBuffer() {
    FreeMemory(gShapeEditBuffer);
    gShapeEditBuffer = nullptr;
    gShapeEditUsed = 0;
    std::memset(gShapeEditSections, 0, sizeof gShapeEditSections);
}

int32_t DispatchShapeCommand(uint32_t code) {
    if (code == 0 || code == kNoCode) return 0;
    if (ShowPendingMessage() & 0xFFFF) return 0;
    gCurrentShapeCommand = code;
    CountFunctionCodeUse(code);
    for (;;) {
        SetDialogueData(gShapeDialogueBlock, 0, kShapeDialogueBlockSize);
        const uint32_t current = gCurrentShapeCommand;
        const T_COMMANDENTRY* row = FindShapeCommand(current);
        if (!row) {
            CallCommandFallback(current);
            break;
        }
        // A repeat of the last command within the guard time is swallowed.
        if (current == gLastShapeCommand && TimingClock() < gShapeRepeatGuardTime) break;
        gShapeCommandRepeat = 0;
        RunCommandRow(kRun, *row, current, gShapeDispatchDepth, gShapeRepeatGuardTime);
        if (!gShapeCommandRepeat || !HeldInputDown()) break;
    }
    if (int32_t(gCurrentShapeCommand) > 0) gLastShapeCommand = gCurrentShapeCommand;
    return 0;
}

void SetShapeCommandLight(uint32_t code, int32_t flags) {
    if (gShapeEditorExitCode != MODE_STAY) return;
    if (!SetCommandLight({{kShapeCommandBase, kShapeCommandSpan, gShapeMenuData + SMENU_LIGHTS},
                          {kCommonCommandBase, kCommonCommandSpan, gShapeMenuData + SMENU_COMMON_LIGHTS}},
                         code, (flags & 1) != 0))
        return;
    if (flags & 2) RefreshEditorStatus(gShapeMenuData, kShapeMenuBefore, kShapeMenuAfter);
}
