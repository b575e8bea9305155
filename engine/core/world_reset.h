// The reset before a run: every object back in its initial state, the
// index rebuilt, the layout's settings, views and instruments applied, each
// view at its starting viewpoint, and the subsystems told (they close what
// they keep open). It sits above the world database, the views and the
// viewpoints it puts together.
#pragma once

#include <cstdint>

// worldData = world block + 256, shapeData = shape block + 256. Every reset
// counts in gWorldResetCount (engine/core/world_db.h). When the pool cannot
// grow to the world (GrowAttributePool alerted), the reset goes on with the
// pool it has: the objects that fit are indexed in walk order, the rest (and
// their subtrees) are left out.
void ResetWorldForRun(uint8_t* worldData, uint8_t* shapeData);

// The root's size on each axis after a reset: it spans the whole world and
// has no box of its own to show.
constexpr int32_t kRootUnboundedSize = 0x7FFFFFFF;
