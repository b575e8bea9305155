// The shape editor's options, step sizes and backdrop picture: Options edits
// the display options and both movement steps in "EDIT_S_OPTS"; Step Size cycles
// the geometric or the relative movement step of the configuration's
// settings record; the backdrop is a picture file in data slot 30 (read
// through the image codec) shown behind the main view in background mode 4,
// moved by dragging and cleared on request.
#pragma once

#include <cstdint>

// The steps Step Size cycles through.
constexpr int32_t kGeometricStepFirst = 3;
constexpr int32_t kGeometricStepLast = 8;
constexpr int32_t kRelativeStepLargest = 1000;
constexpr int32_t kRelativeStepDivisor = 10;

// The block of "EDIT_S_OPTS": the option bits and both steps.
enum : int32_t {
    SHAPEOPTS_BITS = 0,            // u32, as settings dword 14
    SHAPEOPTS_GEOMETRIC_STEP = 4,  // i16
    SHAPEOPTS_RELATIVE_STEP = 6,   // i16
    kShapeOptionsDataSize = 8,
};
// World configuration bits Options sets from the option bits, and the one it clears.
enum : uint32_t {
    SHAPECFG_CLEARED = 0x100,
    SHAPECFG_FROM_OPTION = 0x200,  // follows option 0x100000
    SHAPECFG_AXES = 0x800,         // follows option 0x08
};

// 0x4D009003 "Options...": on OK the option bits go to settings dword 14 and
// gShapeViewOptions, the world configuration bits follow them, the steps go
// to settings words 10 and 12, and the views are drawn again. Cancel changes
// nothing.
void EditShapeOptions();
void CycleShapeStepSize();  // 0x4D009050
void LoadShapeBackdrop();   // 0x4D009058
void MoveShapeBackdrop();   // 0x4D00905A
void ClearShapeBackdrop();  // 0x4D00906A
