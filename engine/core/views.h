// Views, screen layout and view types (the parts start-up needs).
#pragma once

#include <cstdint>

#include "engine/core/device_library.h"

constexpr int kViewRecordSize = 119;  // without instruments
constexpr int kMaxViews = 51;
constexpr int kViewTypeTableSize = 1536;

// View records (T_VIEW, byte records inside the configuration blocks): entry 0
// is the built-in default view, entries 1 to gViewCount - 1 the configuration's.
extern uint8_t* gViewTable[kMaxViews];
extern int32_t gViewCount;
extern uint8_t gDefaultWindow[kViewRecordSize];
extern uint8_t gCurrentView[kViewRecordSize];
extern int16_t gCurrentViewNumber;

// The active view-type table (null while none is selected), the entry it came
// from and its number (-1 = none).
extern uint8_t* gViewTypeTable;
extern uint8_t* gViewTypeEntry;
extern int16_t gViewTypeNumber;
extern uint8_t gViewTypeStore[kViewTypeTableSize];

// Screen bounds {left, top, right, bottom, pointer x, pointer y}, and each
// display's screen origin from the device list.
extern int16_t gScreenBounds[6];
extern int16_t gWindowOrigins[kDevicesPerClass][2];

// The proportional devices' parameter record (the first 276 bytes of the
// view-type table, the device data at 80) and menu record.
constexpr int kPropParamSize = 276;
extern uint8_t gPropParamRecord[kPropParamSize];
extern char gPropMenuName[16];

void ComputeViewRect(uint8_t* view);
void ComputeScreenLayout();
int16_t SelectViewType(int32_t n);
