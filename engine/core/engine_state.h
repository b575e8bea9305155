// Engine state shared by many modules: the start-up flags, the folders, and
// the component blocks with their capacities and used lengths. Storage owns
// the blocks and their modified bits; the loaders fill them; start-up
// allocates them; editors change them in place. Add shared globals here;
// a module's private state stays in its own file.
#pragma once

#include <cstdint>
#include <string>

// ---- start-up ------------------------------------------------------------------
extern int32_t gEngineReady;      // 1 once InitEngine has finished; never cleared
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
};

// ---- file operations shared by storage, commands and the script built-ins ----------------
extern int32_t gSavingInPlace;      // a save over the current file: no replace question
extern int32_t gLoadingFromScript;  // file errors come back as results, no alert boxes
extern int32_t gShellBusy;          // the shell's busy flag (set while a file selector runs)

// ---- frame step and instruments (shared by start-up, timers, the run loop) -------------------
extern int32_t gInstrumentsDirty;     // instruments to redraw at the next present
extern uint32_t gEngineStateFlags;    // 0x18 + 0x20: the engine draws the pointer itself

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
// The active editor's kind: 32 world, 48 shape, 64 layout, 96 image,
// 112 resource, 128 sound; 0 outside the editors.
extern uint8_t gEditorKind;

// ---- pointer (shared by start-up, the display back end and the pointer routines) -------------
extern std::string gLayoutSaveName;   // save name of the world configuration
extern uint8_t* gPointerRecord;       // image record of the current pointer image (x, y at 0, 2)
extern int16_t gPointerImage;         // -1 none
extern int16_t gDefaultPointerImage;  // -1 none
