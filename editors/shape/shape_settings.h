// The shape editor's step sizes and its backdrop picture: Step Size cycles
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

void CycleShapeStepSize();  // 0x4D009050
void LoadShapeBackdrop();   // 0x4D009058
void MoveShapeBackdrop();   // 0x4D00905A
void ClearShapeBackdrop();  // 0x4D00906A
