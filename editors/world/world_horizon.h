// The horizon dialogue of the editors (RunHorizonDialogue, declared in
// engine/world_editor_services.h): the sky, ground and background settings,
// previewed live while the dialog runs, stored in the root object on OK.
//
// The block of EDIT_HORIZON (12 bytes):
//   +0 sky colour, +1 sky setting 1, +2 sky setting 2 (bands), +3 ground
//   colour, +4 ground setting 1, +5 ground setting 2, +6 u32 copy of
//   gWorldConfigFlags, +10 background mode, +11 background colour.
// A world keeps the six horizon bytes as the root's record of type 1:
// {i16 1, u16 10, +0..+5}.
#pragma once

#include <cstdint>

enum : int32_t {
    HORIZON_SKY_COLOUR = 0,
    HORIZON_SKY_SETTING1 = 1,
    HORIZON_SKY_SETTING2 = 2,
    HORIZON_GROUND_COLOUR = 3,
    HORIZON_GROUND_SETTING1 = 4,
    HORIZON_GROUND_SETTING2 = 5,
    HORIZON_CONFIG_FLAGS = 6,
    HORIZON_BACKGROUND_MODE = 10,
    HORIZON_BACKGROUND_COLOUR = 11,
    kHorizonBlockSize = 12,
    kHorizonSettingBytes = 6,
    kHorizonRecordSize = 10,
};
extern uint8_t gHorizonBlock[kHorizonBlockSize];

// "Horizon...": the horizon dialogue EDIT_HORIZON.
void WorldCmd_Horizon();
