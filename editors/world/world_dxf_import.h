// Importing a DXF drawing into the world: the conversion options
// ("CONV_MAIN"), the file, the conversion through the drawing-exchange host
// and its converter library with the progress window ("DXF_PROGRESS"), and
// the taking of the host's four output lists into the world: the shapes
// into the shape chunk after its last shape (their names with them), the
// objects under the root with fresh object numbers (their names into the
// world's record list). The whole import is one undo step of the world
// editor (step code 24, create); a failure leaves the world and the shape
// chunk as they were.
//
// The "CONV_MAIN" block (kDxfOptionsBlockSize bytes, offsets DXFOPTS_*):
//   +2 u16 cutting method (1 bisections, 0 adaptive), +4/+6/+8 u16 bisections
//   along x, y, z, +10 u16 optimum facets, +12 u16 optimum children, +14 u16
//   import flags (0x4 cut, 0x8 lighting, 0x100 direction check, 0x200
//   associations, 0x400 cubes), +16 float scale in percent, +20 u16 arc
//   iterations, +22 u8 light position 1 to 9, +23 i32 light height 0 to
//   8192, +27 u16 export flags.
#pragma once

#include <cstdint>

enum : int32_t {
    DXFOPTS_METHOD = 2,
    DXFOPTS_BISECT_X = 4,
    DXFOPTS_OPTIMUM_FACETS = 10,
    DXFOPTS_OPTIMUM_CHILDREN = 12,
    DXFOPTS_IMPORT_FLAGS = 14,
    DXFOPTS_SCALE_PERCENT = 16,
    DXFOPTS_ARC_ITERATIONS = 20,
    DXFOPTS_LIGHT_POSITION = 22,
    DXFOPTS_LIGHT_HEIGHT = 23,
    DXFOPTS_EXPORT_FLAGS = 27,
    kDxfOptionsBlockSize = 29,
};
// Import flags of the options that the conversion takes.
constexpr uint16_t kDxfImportFlagMask = 0x0004 | 0x0008 | 0x0100 | 0x0200 | 0x0400;
// The options sheet's answers.
constexpr uint32_t kDxfAnswerImport = 0x58000010;
constexpr uint32_t kDxfAnswerExport = 0x58000011;
// World units per drawing unit at a scale of 100 percent.
constexpr double kDxfWorldUnitsPerDrawingUnit = 1000.0;

// The options kept between imports.
extern uint8_t gDxfOptionsBlock[kDxfOptionsBlockSize];
// Sets the host's state (gDxfOptions, gDxfSubdivision, gDxfUnitScale, the
// light position) from the options block.
void ApplyDxfOptions();

// Takes the host's output lists into the world as one undo step. 0, or -1
// when the lists are damaged, no numbers or shape slots are left, or the
// world cannot grow (an alert says which; nothing changed).
int32_t TakeDxfOutputIntoWorld();
// Converts the drawing at `path` (progress shown when `progress`) and takes
// it into the world; the host's lists are released. 0, -1 failed (reported,
// the world unchanged), -2 no converter.
int32_t ImportDxfDrawing(const char* path, bool progress);

// Import DXF...: the options sheet, the file, the import.
void WorldCmd_ImportDxf();
