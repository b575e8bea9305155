// Object Dragging: the handles drawn on the current object's box, the
// per-tick mouse step that finds the handle under the pointer and starts its
// drag (world_drag_loops.h), and the second-button drag along the parent's
// floor. The geometry the drags share is world_drag_geometry.h.
#pragma once

#include <cstdint>

#include "editors/world/world_drag_geometry.h"
#include "editors/world/world_view.h"

extern int16_t gPlacementDragActive;  // 1 while the second-button drag holds the capture

// ---- the mouse step ------------------------------------------------------------------------------
// Once per tick while Object Dragging is on: highlights the handle under the
// pointer, runs the drag of a pressed handle, and runs the second-button
// drag along the parent's floor.
void TrackObjectHandles();

// ---- mode commands -------------------------------------------------------------------------------
void ToggleObjectDragging();
void ToggleTextureManipulation();
// The texture manipulation window's turn (while its bit of gWorldEditorFlags is set).
void TextureManipulationStep();
