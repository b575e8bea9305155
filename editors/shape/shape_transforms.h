// The shape editor's commands on the whole shape and its box: the Transform
// submenu (reflections, quarter turns and axis exchanges), Shape Size, the
// six box steps of the tool bar, Flip Geometric and Wrap Bounding Cube.
//
// The box is the size of the object under edit (three i32 at OBJ_SIZE);
// relative points scale with it, absolute points do not. Every command is one
// undo step of the shape editor's group.
#pragma once

#include <cstdint>

// Undo step codes.
enum : int32_t {
    SHAPESTEP_BOX_SIZE = 15,
    SHAPESTEP_TRANSFORM = 16,
};

// The Shape Size dialogue's block (EDIT_S_CUBE).
enum : int32_t {
    CUBE_SIZE_X = 0,  // i32 x3
    CUBE_SIZE_Y = 4,
    CUBE_SIZE_Z = 8,
    CUBE_OPTIONS = 14,  // byte: bit 0 keeps the relative points where they are
    kCubeBlockSize = 15,
};
constexpr uint8_t kCubeKeepPoints = 0x01;
// The dialogue's answer that fits the box to the absolute points.
constexpr uint32_t kCubeFitResult = 0x55000001;

// The corner that corner k (0..7) becomes under transform t (0 Reflect X ..
// 11 Reflect Y to Z, in command order).
int32_t TransformedCorner(int32_t t, int32_t k);

void TransformShape();           // 0x4D009038 .. 0x4D009043
void EditShapeSize();            // 0x4D00901C
void ResizeShapeCubeByStep();    // 0x4D009020 .. 0x4D009025
void FlipGeometricPoints();      // 0x4D009068
void WrapBoundingCube();         // 0x4D009069
