// Engine state shared by many modules: the start-up flags, the folders, and
// the component blocks with their capacities and used lengths. Storage owns
// the blocks and their modified bits; the loaders fill them; start-up
// allocates them; editors change them in place. Add shared globals here;
// a module's private state stays in its own file.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/chunk_header.h"

// ---- start-up ------------------------------------------------------------------
extern int32_t gEngineReady;      // 0 while InitEngine runs, 1 once it has finished
extern const char* gMessageText;  // the text FatalError shows / the last non-interactive error
extern int32_t gConfigFromFile;   // 1 when the layout block was read from a named file
extern int32_t gWorldLoaded;      // 0 while a world open runs, 1 once a world is in place
extern uint32_t gDirtyFlags;      // modified parts, one bit per stored part (CHUNKBIT)

// ---- folders (engine form: may use "\" or "/", upper-cased names) ------------------------
extern std::string gConfigFileDir;  // the "Path" setting with a trailing separator
extern std::string gHomeDir;        // its canonical absolute form: where DEFAULT.KMX lives
extern std::string gDeviceDir;      // where device libraries named without a folder are found
extern std::string gDefaultDir;     // folder of the current configuration; bare names resolve here
extern std::string gLayoutFileName; // name of the configuration file
extern std::string gLayoutSaveDir;
extern std::string gWorldFolder;

// ---- component blocks -------------------------------------------------------------------
// Each block is an engine block (AllocMemory); Capacity is the number of bytes
// the block may hold, Used the bytes in use (a whole chunk, header included).
#define FW_BLOCK(name)                   \
    extern uint8_t* g##name##Block;      \
    extern int32_t g##name##BlockCapacity; \
    extern int32_t g##name##BlockUsed;
FW_BLOCK(Layout)           // the world configuration (CNFG)
FW_BLOCK(Config)           // the preferences configuration (LEW.CFG)
FW_BLOCK(SystemMessage)    // the system message file (MESS)
FW_BLOCK(World)            // WRLD
FW_BLOCK(Shape)            // SHAP
FW_BLOCK(Palette)          // PALT
FW_BLOCK(Font)             // FONT
FW_BLOCK(Resource)         // system resources (RESC)
FW_BLOCK(WorldResource)    // the world's own resources (RESC)
FW_BLOCK(WorldMessage)     // the world's messages (MESS)
FW_BLOCK(InterfaceImage)   // interface images (SPRT)
FW_BLOCK(Image)            // the world's images (SPRT)
FW_BLOCK(Sound)            // SOUN
#undef FW_BLOCK

// An image chunk (SPRT, gInterfaceImageBlock and gImageBlock): the chunk
// header, an int16 image count at +256, then 8-byte image records from +258
// {uint16 width, uint16 height, uint32 pixels}. Width and height keep their
// size in bits 0-13; bit 14 of the width marks an int16 x, y hot spot after
// the pixels. The pixels field is an offset from the chunk's start on disk
// and a Ref32 while loaded (0 = no image).
enum : int32_t {
    SPRT_COUNT = kChunkHeaderSize,
    SPRT_RECORDS = SPRT_COUNT + 2,
    SPRT_RECORD_SIZE = 8,
    SPRTREC_WIDTH = 0,
    SPRTREC_HEIGHT = 2,
    SPRTREC_PIXELS = 4,
};
constexpr uint16_t kSprtSizeMask = 0x3FFF;
constexpr uint16_t kSprtHotSpot = 0x4000;

// Parts of a world, for gDirtyFlags and save selections.
enum : uint32_t {
    CHUNKBIT_CONFIG = 0x0001,
    CHUNKBIT_WORLD = 0x0002,
    CHUNKBIT_SHAPES = 0x0004,
    CHUNKBIT_PALETTE = 0x0008,
    CHUNKBIT_FONT = 0x0010,
    CHUNKBIT_RESOURCE_FILE = 0x0020,
    CHUNKBIT_MESSAGES = 0x0100,
    CHUNKBIT_DATA_SLOTS = 0x0200,
    CHUNKBIT_PREFERENCES = 0x0400,
    CHUNKBIT_RESOURCES = 0x0800,
    CHUNKBIT_IMAGES = 0x2000,
    CHUNKBIT_DEVICES = 0x4000,
    CHUNKBIT_SOUNDS = 0x8000,
    CHUNKBIT_THUMBNAIL = 0x10000,
    CHUNKBIT_WHOLE_WORLD = 0xEB0F,
    CHUNKBIT_STORED_PARTS = 0xFFFF,  // every bit of a part that is saved
};

// ---- file operations shared by storage, commands and the script built-ins ----------------
extern int32_t gSavingInPlace;      // a save over the current file: no replace question
extern int32_t gLoadingFromScript;  // file errors come back as results, no alert boxes
extern int32_t gShellBusy;          // the shell's busy flag (set while a file selector runs)

// ---- frame step and instruments (shared by start-up, timers, the run loop) -------------------
extern int32_t gInstrumentsDirty;     // instruments to redraw at the next present
extern uint32_t gEngineStateFlags;    // ENGINE_... bits
// Bits of gEngineStateFlags. Bits 0-2 are the pointer mode the device panels
// set (0x01 the key, 0x02 the held button, 0x04 a click toggles).
enum : uint32_t {
    ENGINE_HANDOVER_KEY = 0x01,        // the multi-window pointer key toggles the hand-over
    ENGINE_HANDOVER_ON_BUTTON = 0x02,  // hand over while the hand-over button is held
    ENGINE_HANDOVER_TOGGLE = 0x04,     // toggle the hand-over pointer on each click
    ENGINE_HANDOVER_HELD = 0x08,       // shown because the button is held
    ENGINE_HANDOVER_TOGGLED = 0x10,    // shown by a toggle
    ENGINE_HANDOVER_ENABLED = 0x20,
    ENGINE_TRACK_POINTER = 0x40,       // centre on the pointer, not the window's centre
    ENGINE_ICONS_MAIN_BUTTON = 0x100,  // icons answer the main button while the pointer is away
    ENGINE_ICONS_OTHER_BUTTON = 0x400, // the same for the other button
    ENGINE_TOGGLE_PRESSED = 0x800,     // the toggle click is down
    ENGINE_HANDOVER_PLACED = 0x1000,
    ENGINE_POINTER_OUTSIDE_VIEW = 0x4000,  // set by the shell while the screen cursor is outside the view
    ENGINE_MOVE_BAR_PRESS = 0x8000,    // set by the move bar while it handles a press
};

// ---- renderer work arrays (shared by the fixed-point helpers, the transform and facet output) ----
// View-space point records: eight int16 each {x, y, zoomed depth, z, shift, 3 unused}.
// A point number with bit 15 set addresses gExtraPoints with its low 15 bits.
constexpr int32_t kViewPointCount = 2048;
constexpr int32_t kViewPointWords = 8;
extern int16_t gTransformedPoints[kViewPointCount * kViewPointWords];
extern int16_t gExtraPoints[kViewPointCount * kViewPointWords];
extern uint8_t gClipCodes[kViewPointCount];  // 5-bit clip code per transformed point
// Next free byte of each drawing list; an int16 -1 end mark always stands there.
extern uint8_t* gDrawListWritePtrs[3];

// ---- editors (shared by the chunk resize helpers and their callers) ----------------------------
// Set to 1 by a chunk resize helper that could not grow its block (after the
// out-of-memory alert); callers test it after every resize and give up.
extern uint8_t gOutOfMemoryFlag;
// The mode family that runs (gEditorKind): the run-time viewer (the Beholder
// and browser-style viewing) or one of the editors; 0 between modes.
enum EditorKind : uint8_t {
    EDITOR_NONE = 0x00,
    EDITOR_BEHOLDER = 0x10,  // the run-time viewer
    EDITOR_WORLD = 0x20,
    EDITOR_SHAPE = 0x30,
    EDITOR_LAYOUT = 0x40,
    EDITOR_KEYBOARD = 0x50,
    EDITOR_IMAGE = 0x60,
    EDITOR_RESOURCE = 0x70,
    EDITOR_SOUND = 0x80,
};
// The active mode family. Scripts reach it as a byte through the API table,
// so it may hold a value no enumerator names.
extern EditorKind gEditorKind;
// Editors' work buffers that the undo journal replays into; each editor
// allocates its own (null while it has none).
extern uint8_t* gShapeEditBuffer;   // the shape under edit, at most 500,000 bytes
extern int32_t gShapeEditUsed;
extern uint8_t* gSoundEditBuffer;   // the sound under edit
extern int32_t gSoundEditCapacity;
extern uint8_t* gResourceWork;      // the resource editor's work buffer
extern int32_t gResourceWorkSize;

// ---- pointer (shared by start-up, the display back end and the pointer routines) -------------
extern std::string gLayoutSaveName;   // save name of the world configuration
extern uint8_t* gPointerRecord;       // image record of the current pointer image (IMAGEREC_X, IMAGEREC_Y its place)
extern int16_t& gPointerImage;        // -1 none (arena static page: scripts reference it)
extern int16_t gDefaultPointerImage;  // -1 none

// ---- world open, save and new (shared with the pointer, the image and resource editors) --------
// The shell's clip-art buffer: typed records {int16 type, uint16 length} from
// byte 256, ended by type -1 (the thumbnail of a container); null when none.
extern uint8_t* gVcaBuffer;
extern int16_t gResourceCount;  // resources of the world's resource block
extern int16_t gImageCount;     // images of the world's image block

// ---- camera and picking (shared by viewpoints, the renderer, the built-in functions, the frame step) ----
// Non-zero while a plan or elevation view is shown: its camera distance scaled
// down by 2 to the power gPlanViewKind.
extern int16_t gPlanView;
extern int16_t gPlanViewKind;
extern int16_t gViewType;  // 0 plan, 1 to 4 the elevations, 5 perspective
// The perspective camera kept while a plan or elevation view is shown: camera
// offsets and rotation offsets.
extern int32_t gSavedPerspectiveX, gSavedPerspectiveY, gSavedPerspectiveZ;
extern int16_t gSavedPerspectiveAngleX, gSavedPerspectiveAngleY, gSavedPerspectiveAngleZ;
// The view that pointer coordinates refer to (-1 = none).
extern int16_t gPointerViewIndex;
// Set once the pick at the pointer was made this frame; the frame step clears it.
extern int32_t gPointerPickCached;

// ---- input and script errors (shared by the input poll, the frame step, the scheduler) -------
extern uint8_t gIconsDisabled;         // icons post nothing while set
extern const char* gKplErrorText;      // text of the pending script error report (null = none)
extern uint8_t gKplErrorTextReady;     // an error report is pending this frame
extern int16_t gActivatedFacet[25];    // per user: the facet picked by its last trigger event

// ---- frame step (shared by the Beholder, the views, the palette, the script output, the editors) ----
extern uint8_t gScreenCleared;            // the screens were cleared: no instruments or dialogues this frame
extern uint32_t gSavedEngineStateFlags;   // gEngineStateFlags kept while the Beholder mode is left
extern uint8_t gPaletteDirtyFirst;        // palette entries to send at the next frame (first > last: none)
extern uint8_t gPaletteDirtyLast;
extern int16_t gMainViewNumber;           // first view of the chain the frame step draws (1 at start, -1 = none)
extern uint8_t* gCurrentViewEntry;        // the view table record gCurrentView was loaded from
extern char gCurrentMenuName[16];         // the Beholder's menu dialogue
extern uint8_t gKplPrintPending;          // script print lines wait for the print window
extern uint8_t gKplPrintOpen;             // the print window "KPL_PRINT" is open
extern uint8_t gKplErrorPending;          // the error window "KPL_ERROR" is open
extern char* gKplPrintLines[10];          // the print window's line pointers, oldest first

// The frame events of this frame (bit 0 the world's first frame, bits 1-4
// the timers 1 to 4), and those posted for the next one; a world reset posts
// the first-frame event.
extern uint32_t gFrameEvents;
extern uint32_t gPendingFrameEvents;

// The object being drawn, or whose program runs.
extern uint16_t gCurrentObjectNumber;
