// Extrude and Spin: the selected points, taken as a profile in selection
// order (most recent first), are swept through a number of steps of a
// combined scale, turn and move; each step makes a ring of new points and,
// unless the settings ask for none, the edges and facets (squares or pairs of
// triangles) between consecutive rings. A full turn with no scaling and no
// move closes on the profile itself.
#pragma once

#include <cstdint>

// gExtrudeSettings: kept while the program runs; the settings dialogue
// (EDIT_S_EXTRUDE) edits them in place.
enum : int32_t {
    EXTRUDE_MOVE_X = 0,        // i32 x3: move over the whole sweep, object units
    EXTRUDE_MOVE_Y = 4,
    EXTRUDE_MOVE_Z = 8,
    EXTRUDE_ANGLE = 12,        // i32: turn over the whole sweep, 65536 a full turn
    EXTRUDE_AXIS = 16,         // i32: 0 X, 1 Y, 2 Z
    EXTRUDE_CENTRE_1 = 20,     // i32 x2: the turn's centre across the axis (X: y, z; Y: x, z; Z: x, y)
    EXTRUDE_CENTRE_2 = 24,
    EXTRUDE_STEPS = 28,        // i32: 1..999
    EXTRUDE_FLAGS = 32,        // i32: EXTRUDEFLAG_
    EXTRUDE_SCALE = 36,        // i32: percent over the whole sweep, 0..10000
    EXTRUDE_SCALE_CENTRE = 40, // i32 x3: x, y, z, object units
    kExtrudeSettingsSize = 52,
};
enum : int32_t {
    EXTRUDEFLAG_OPEN = 0x1,        // the profile's ends are not joined
    EXTRUDEFLAG_FACET_MASK = 0x6,
    EXTRUDEFLAG_TRIANGLES = 0x0,
    EXTRUDEFLAG_NO_FACETS = 0x2,
    EXTRUDEFLAG_SQUARES = 0x4,
};
constexpr int32_t kExtrudeFullTurn = 65536;
constexpr int32_t kExtrudeMaxSteps = 999;
constexpr int32_t kExtrudeMaxScale = 10000;
constexpr int32_t kExtrudeBufferLimit = 500000;  // the edit buffer's bytes after the sweep

extern uint8_t gExtrudeSettings[kExtrudeSettingsSize];
// The settings as the program starts: no move, no turn, axis Z, one step,
// closed ends with triangles, 100 percent.
void ResetExtrudeSettings();

// 0x4D009056 "Extrude and Spin...": the settings are edited in
// EDIT_S_EXTRUDE first; any answer but OK ends the command. A host that
// serves no such dialogue (and no in-world one exists) sweeps with the
// settings as they stand.
void ExtrudeAndSpin();
