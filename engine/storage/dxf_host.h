// The drawing-exchange (DXF) host: the services a converter library reaches
// through cells 427 to 449 of the service table and the state it reads and
// writes through cells 457 to 474 (devices/device_api.h), the building of
// shapes from a block's facets and of world objects from a block and its
// inserts.
//
// Records the converter fills (all little-endian, packed). Pointer fields of
// the host's records are Ref32 arena references (0 for none) that only the
// host follows; an insert names its block by number, which stays valid when
// the block array moves:
//   T_DXFFACET  n * 26 + 7 bytes: +0 uint8 vertex count n, +1 int16 kind (4: a
//               mesh header whose two vertices' x hold rows and columns), +3
//               int32 colour (0 the block's, 256 the block's layer's), then n
//               vertex entries {int16 point number, double x, y, z}
//   T_DXFLAYER  40 bytes: char name[36], +36 int32 colour
//   T_DXFBLOCK  834 bytes, offsets DXFBLOCK_* below
//   T_DXFINSERT 204 bytes, offsets DXFINSERT_* below
//   T_DXFNODE   54 bytes, offsets DXFNODE_* below
//   T_DXFPROGRESS 52 bytes, the data block of the dialogue "DXF_PROGRESS"
//
// Output lists, built by BuildDxfShapes and ExpandDxfBlockInsert and laid out
// like a world chunk's object tree and a shape chunk's shapes:
//   gDxfObjects    the root object (gDxfRootLength bytes), then object records
//                  {68-byte header, attribute records, int16 -1}
//   gDxfObjectNames name records {int16 0, int16 38, int16 number, char[32], int16 -1}
//   gDxfShapes     runs of shape sections each ended by int16 -1; the first run
//                  is shape -1 (empty)
//   gDxfShapeNames int16 -1, then name records {int16 1, int16 38, int16 number,
//                  char[32], int16 -1}, the first for shape -1
//
// Every count, index and length the converter hands over is checked against
// the host's own tables; a bad one is reported as a conversion error, which
// abandons the conversion and leaves the world as it was.
#pragma once

#include <cstdint>

#include "engine/shell_services.h"

// ---- records -------------------------------------------------------------------------------------
enum : int32_t {
    DXFFACET_COUNT = 0,   // uint8
    DXFFACET_KIND = 1,    // int16
    DXFFACET_COLOUR = 3,  // int32
    DXFFACET_VERTICES = 7,
    DXFVERTEX_POINT = 0,  // int16
    DXFVERTEX_X = 2,      // double x3
    kDxfVertexSize = 26,
    kDxfFacetHead = 7,
    DXFFACET_KIND_MESH = 4,

    DXFLAYER_NAME = 0,
    DXFLAYER_COLOUR = 36,
    kDxfLayerNameSize = 36,
    kDxfLayerSize = 40,

    DXFBLOCK_NAME = 0,          // char[256]
    DXFBLOCK_COLOUR = 256,      // int32
    DXFBLOCK_NODE_COUNT = 260,  // int16
    DXFBLOCK_NODES = 262,       // Ref32
    DXFBLOCK_BASE = 266,        // double x3
    DXFBLOCK_SCALE = 290,       // double x3, shape units per drawing unit
    DXFBLOCK_MAX = 314,         // double x3
    DXFBLOCK_MIN = 338,         // double x3
    DXFBLOCK_INSERT_AT = 362,   // double x3
    DXFBLOCK_INSERT_SCALE = 386,
    DXFBLOCK_ROTATION = 410,    // double x3, degrees
    DXFBLOCK_FLAGS = 434,       // uint16
    DXFBLOCK_LAYER = 436,       // char[256]
    DXFBLOCK_INSERT_COUNT = 692,  // int16
    DXFBLOCK_INSERTS = 694,       // Ref32
    DXFBLOCK_EXTRA = 698,         // 128 bytes from the placing insert
    DXFBLOCK_BUILT_FACETS = 826,  // int32
    DXFBLOCK_PAIRS = 830,         // Ref32 {int16 colour, int16 intensity * 256} per built facet
    kDxfNameSize = 256,
    kDxfBlockSize = 834,
    // A facet's pair in the block's pair table.
    DXFPAIR_COLOUR = 0,
    DXFPAIR_INTENSITY = 2,
    kDxfPairSize = 4,
    kDxfExtraSize = 128,

    DXFINSERT_BLOCK = 0,      // int32 number of the inserted block (1-based position in gDxfBlocks)
    DXFINSERT_AT = 4,         // double x3
    DXFINSERT_SCALE = 28,     // double x3
    DXFINSERT_ROTATION = 52,  // double x3
    DXFINSERT_EXTRA = 76,     // 128 bytes
    kDxfInsertSize = 204,

    DXFNODE_KIND = 0,      // int16: 1 facets, 2 group, 3 inert
    DXFNODE_PARENT = 2,    // int16, -1 none
    DXFNODE_CHILD = 4,     // int16
    DXFNODE_SIBLING = 6,   // int16
    DXFNODE_ORIGIN = 8,    // int16 x3
    DXFNODE_POSITION = 14, // int16 x3
    DXFNODE_FACTOR = 20,   // double x3
    DXFNODE_SHAPE = 44,    // int16
    DXFNODE_FACETS = 46,   // int32
    DXFNODE_LIST = 50,     // Ref32 of int32 facet numbers (1-based, -1 taken out)
    kDxfNodeSize = 54,
    DXFNODE_KIND_FACETS = 1,
    DXFNODE_KIND_GROUP = 2,
    DXFNODE_KIND_INERT = 3,

    DXFPROG_PERCENT = 0,     // int32
    DXFPROG_ACTIVITY = 4,    // uint8
    DXFPROG_MODE = 5,        // uint8
    DXFPROG_ITEM = 6,        // Ref32 text
    DXFPROG_FACETS = 10,     // int32
    DXFPROG_STATUS = 14,     // Ref32 text
    DXFPROG_SUBOBJECTS = 18, // int16
    DXFPROG_VERTICES = 20,   // int16
    DXFPROG_FILE = 26,       // Ref32 text
    DXFPROG_EDGES = 34,      // int32
    DXFPROG_FACET = 38,      // int32
    DXFPROG_OBJECTS = 46,    // int16
    DXFPROG_SHAPES = 48,     // int16
    DXFPROG_SPINNER = 50,    // uint8
    kDxfProgressSize = 52,
};

// Block flags.
enum : uint16_t {
    DXFBLOCKF_SUBDIVIDE = 0x0004,
    DXFBLOCKF_SHADE = 0x0008,
    DXFBLOCKF_UNBUILT = 0x0010,
    DXFBLOCKF_CHECK_FACETS = 0x0100,
    DXFBLOCKF_ORDER_FACETS = 0x0200,
};
// Conversion options (gDxfOptions).
constexpr uint32_t kDxfOptionsInitial = 0x308;
constexpr uint32_t DXFOPT_ONE_OBJECT = 0x400;

// States of a conversion (gDxfState and AskDxfInterrupted's answer).
enum : int16_t { DXFSTATE_RUNNING = 0, DXFSTATE_SKIP = 1, DXFSTATE_ABANDON = 2 };

// Activities shown by the progress dialogue.
enum : int8_t {
    DXFACT_FACET_LIST = 2,
    DXFACT_STORE_SHAPE = 3,
    DXFACT_GROUP = 4,
    DXFACT_CHILDREN = 5,
    DXFACT_OBJECT = 6,
    DXFACT_COOKIE_CUTTER = 8,
    DXFACT_DIRECTION = 9,
    DXFACT_AUTO_GROUPING = 10,
};

constexpr int32_t kDxfAllocSlots = 100;
constexpr int32_t kDxfRootLengthInitial = 536;
constexpr int32_t kDxfMaxFacetEdges = 32;
constexpr int32_t kDxfMaxShapePoints = 2048;
constexpr int32_t kDxfMaxShapeEdges = 2048;
constexpr double kDxfShapeUnits = 16384.0;
// An object name record of the output: {int16 0, int16 38, int16 number,
// char[32] name, int16 -1}.
constexpr int32_t kDxfNameRecordSize = 40;
constexpr int32_t kDxfNameRecordNumber = 4;
constexpr int32_t kDxfNameRecordText = 6;
constexpr int32_t kDxfRecordNameSize = 32;
constexpr uint32_t kDxfStopAnswer = RESULT_CANCEL;
constexpr int32_t kDxfTextSize = 256;

// Results of BuildDxfShapes.
constexpr int32_t kDxfNothingToBuild = -48;

// ---- exported state (cells 457 to 474) ----------------------------------------------------------
extern int16_t gDxfProgressMode;
// The word the host leaves to the converter (cell 458): the import options'
// arc iterations, the straight pieces a whole turn of an arc or circle is
// cut into. The host does not read it.
extern int32_t gDxfArcSteps;
extern int32_t gDxfFacetCount;
extern uint8_t* gDxfFacets;
extern uint8_t gDxfSubdivision[32];
extern char gDxfItemName[kDxfTextSize];
extern uint8_t* gDxfBlocks;
extern int16_t gDxfBuiltBlocks;
extern double gDxfUnitScale;
extern uint8_t* gDxfLayers;
extern int32_t gDxfLayerCount;
extern int32_t gDxfLastObject;
extern int32_t gDxfInsertOffsetX, gDxfInsertOffsetY, gDxfInsertOffsetZ;
extern int8_t gDxfActivity;
extern uint32_t gDxfOptions;
extern int32_t gDxfPercent;

// ---- host state ------------------------------------------------------------------------------------
extern int32_t gDxfFacetBytes;
extern int32_t gDxfBlockCount;
extern int16_t gDxfState;
extern uint8_t gDxfStopRequested;
extern uint8_t* gDxfProgress;      // arena block of kDxfProgressSize + text room, null: no progress shown
extern char gDxfText[kDxfTextSize];
extern char gDxfFileName[kDxfTextSize];
extern const uint8_t* gDxfPalette; // palette block colours are matched against
extern void* gDxfAllocTable[kDxfAllocSlots];

// Output lists (C heap blocks; offsets link their records).
extern uint8_t* gDxfObjects;
extern int32_t gDxfObjectBytes;
extern uint8_t* gDxfObjectNames;
extern int32_t gDxfObjectNameBytes;
extern int32_t gDxfObjectCount;
extern uint8_t* gDxfShapes;
extern int32_t gDxfShapeBytes;
extern uint8_t* gDxfShapeNames;
extern int32_t gDxfShapeNameBytes;
extern int32_t gDxfShapeCount;
extern int32_t gDxfRootLength;

// Building state of BuildDxfShapes.
extern uint8_t* gDxfCurrentBlock;
extern int16_t gDxfLightPosition[3];
// Non-zero: space is cut by the level counts of gDxfSubdivision, else by its facet limit.
extern int32_t gDxfUseLevels;

// ---- services (slot order of the table) -------------------------------------------------------------
// 0 done, -1 failed or stopped, kDxfNothingToBuild (-48) without facets and inserts.
int32_t BuildDxfShapes(uint8_t* block);
// 0 go on, 1 skip the current object, 2 abandon.
int16_t AskDxfInterrupted();
// Shows the formatted error, abandons the conversion: frees everything the
// converter allocated and the building lists.
void ReportDxfError(const char* format, ...);
// While gDxfKeepErrors is set, ReportDxfError shows no alert: it keeps its
// text in gDxfLastError (until the next error or until the caller clears it)
// for an importer that says why in its own alert.
extern bool gDxfKeepErrors;
extern char gDxfLastError[kDxfTextSize];
int32_t OpenDxfProgress();
int32_t UpdateDxfProgress();
void CloseDxfProgress();
void DxfFreeAll();
// Starts a conversion: frees the tables, state 0; returns -1.
int32_t ResetDxfState();
// calloc(count, size) tracked in the table; null when out of memory or the
// sizes are negative or too large; the value -1 when the table is full.
void* DxfAlloc(int32_t count, int32_t size);
void* DxfRealloc(void* p, int32_t size);
uint8_t* FindDxfBlock(const char* name);
// The block's first object in gDxfObjects, or null.
uint8_t* ExpandDxfBlockInsert(uint8_t* block, int32_t parent, int32_t previous, uint8_t* parentBlock);
int32_t DxfFree(void* p);
int32_t ShowDxfStatus(const char* format, ...);
int32_t NearestPaletteColour(int32_t r, int32_t g, int32_t b, int32_t w);
uint8_t* AddDxfFacet(int32_t n);
int32_t RemoveDxfFacet(int32_t i);
uint8_t* AddDxfLayer();
int32_t RemoveDxfLayer(int32_t n);
uint8_t* AddDxfBlock();
uint8_t* DeleteDxfBlock(const char* name);
uint8_t* AddDxfInsert(const char* name);
uint8_t* RemoveDxfInsert(const char* name, int32_t n);

// ---- host routines -----------------------------------------------------------------------------------
// Formats into gDxfText (at most 255 characters): %d int32, %f double, %s
// text, a digit starts a width/precision running to the next d or f; any
// other character after % is copied.
void FormatDxfText(const char* format, ...);
// Ends a conversion: on abandon the world is set up for running again; the
// building and output lists, the block and layer arrays are freed and emptied.
void FinishDxfConversion();
// The colour a facet colour (0 block, 256 layer, else itself) stands for in `block`.
int32_t DxfFacetColour(const uint8_t* block, int32_t colour);
// Position of the layer named `name` plus 2, 0 when not listed.
int32_t FindDxfLayerNumber(const char* name);

// The converter library and its request (the built-in "FWDXF.DEV").
constexpr const char* kDxfConverterFile = "FWDXF.DEV";
constexpr const char* kDxfConverterInfo = "DXFCONV";
constexpr uint32_t kDxfConvertRequest = 0;
// Loads the converter when needed and converts the drawing at `path` against
// the world's palette: 0 with the output lists filled, -1 when the conversion
// failed or was stopped (reported; the lists are emptied), -2 without a
// converter. The caller takes the lists and ends with FinishDxfConversion.
int32_t RunDxfConverter(const char* path);
// The progress block the importing side shows (gDxfProgress; null when out of memory).
uint8_t* MakeDxfProgressBlock();
void FreeDxfProgressBlock();

// The block's insert array when its count and reference agree with the
// arena block behind it; null otherwise (or when it has none).
uint8_t* DxfInsertArray(uint8_t* block);
// The name of a shape in gDxfShapeNames, "" when absent.
const char* DxfShapeName(int32_t s);
// Shape s's run in gDxfShapes (s = -1 the first) and its length with the end mark; null when absent.
uint8_t* DxfShapeRun(int32_t s, int32_t* length);
