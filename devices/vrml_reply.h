// What the scene reader program (fw-vrml-read) hands back to the VRML import
// library over a pipe: the scene's meshes, each read once however often the
// scene uses it, the places where the scene shows them, or the reason the
// scene could not be taken.
//
// Stream (little-endian): the 8 bytes kVrmlReplyMagic, then records, each a
// tag byte and its fields; texts are {uint16 length, bytes} of at most
// kVrmlReplyTextMax bytes without a zero byte:
//   'M' mesh      text name; the faces that follow belong to it
//   'F' face      uint8 red, green, blue; uint16 corner count n (3 to
//                 kVrmlReplyMaxCorners), n * double x, y, z in the mesh's
//                 own coordinates (the scene's axes and units)
//   'I' instance  uint32 mesh number (from 0, in mesh order), 12 doubles:
//                 the rows of the 3 x 4 matrix that takes a mesh point
//                 (x, y, z, 1) to the scene's coordinates
//   'X' error     text: the scene is damaged in a way the reader found
//   'E' end       nothing may follow
// The reader is a separate process because the scene library it uses may
// crash or hang on damaged input; the import library checks every byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr char kVrmlReplyMagic[8] = {'F', 'W', 'V', 'R', 'M', 'L', '1', '\n'};
constexpr int32_t kVrmlReplyTextMax = 255;
constexpr int32_t kVrmlReplyMaxCorners = 255;
// The most the library reads back, and the most records of each kind.
constexpr int64_t kVrmlReplyMaxBytes = 256LL << 20;
constexpr int32_t kVrmlReplyMaxItems = 2000000;
// A coordinate or matrix entry beyond this is refused as damaged.
constexpr double kVrmlReplyMaxValue = 1e7;

enum : uint8_t {
    VRMLREPLY_MESH = 'M',
    VRMLREPLY_FACE = 'F',
    VRMLREPLY_INSTANCE = 'I',
    VRMLREPLY_ERROR = 'X',
    VRMLREPLY_END = 'E',
};

struct VrmlReplyPoint {
    double x = 0, y = 0, z = 0;
};
struct VrmlReplyFace {
    uint8_t rgb[3] = {204, 204, 204};
    std::vector<VrmlReplyPoint> corners;
};
struct VrmlReplyMesh {
    std::string name;
    std::vector<VrmlReplyFace> faces;
};
struct VrmlReplyInstance {
    uint32_t mesh = 0;
    double m[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};  // row-major 3 x 4
};
struct VrmlReply {
    std::vector<VrmlReplyMesh> meshes;
    std::vector<VrmlReplyInstance> instances;
    std::string error;  // set by an 'X' record
};

// The stream of a reply (texts longer than kVrmlReplyTextMax are cut; faces
// with too few or too many corners are left out).
std::string WriteVrmlReply(const VrmlReply& reply);
// Reads a stream; "" with `out` filled and every instance naming a mesh, or
// what is wrong with the bytes.
std::string ReadVrmlReply(const uint8_t* bytes, size_t size, VrmlReply& out);
