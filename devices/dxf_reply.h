// What the drawing reader program (fw-dxf-read) hands back to the converter
// library over a pipe: the layers, the blocks (the drawing's own entities as
// the block DXFCONV_MODEL_BLOCK, last) with their faces, ellipses and inserts, or the
// reason the drawing could not be taken.
//
// Stream (little-endian): the 8 bytes kDxfReplyMagic, then records, each a
// tag byte and its fields; texts are {uint16 length, bytes} of at most
// kDxfReplyTextMax bytes without a zero byte:
//   'L' layer     text name, int32 colour number
//   'B' block     text name, double base x, y, z; the faces, ellipses and
//                 inserts that follow belong to it
//   'F' face      int32 colour number, text layer, uint16 corner count n
//                 (1 to kDxfReplyMaxCorners), n * double x, y, z
//   'G' curved face  as 'F', then n * double bulge: the bulge of the side
//                 from corner k to the next (tan of a quarter of the arc's
//                 angle, positive counter-clockwise; 0 a straight side)
//   'I' insert    text block name, double x, y, z, scale x, y, z, rotation
//                 (degrees, counter-clockwise), text layer, int32 colour
//                 number (0 by block, 256 by layer)
//   'P' ellipse   int32 colour number, text layer, double centre x, y, z,
//                 major axis x, y, z (from the centre), normal x, y, z,
//                 ratio of the minor axis to the major, start and end
//                 parameter (radians, counter-clockwise about the normal)
//   'X' error     text: the drawing is damaged in a way the reader found
//   'E' end       nothing may follow
// The reader is a separate process because the DXF library it uses can crash
// on damaged drawings; the converter checks every byte it reads back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr char kDxfReplyMagic[8] = {'F', 'W', 'D', 'X', 'F', 'R', '3', '\n'};
constexpr int32_t kDxfReplyTextMax = 255;
constexpr int32_t kDxfReplyMaxCorners = 255;
// The most the converter reads back, and the most items of each kind.
constexpr int64_t kDxfReplyMaxBytes = 256LL << 20;
constexpr int32_t kDxfReplyMaxItems = 4000000;

enum : uint8_t {
    DXFREPLY_LAYER = 'L',
    DXFREPLY_BLOCK = 'B',
    DXFREPLY_FACE = 'F',
    DXFREPLY_CURVED_FACE = 'G',
    DXFREPLY_INSERT = 'I',
    DXFREPLY_ELLIPSE = 'P',
    DXFREPLY_ERROR = 'X',
    DXFREPLY_END = 'E',
};

struct DxfReplyPoint {
    double x = 0, y = 0, z = 0;
};
// A face: three or more corners close a facet; two are a line. With bulges
// (one per corner) its sides are arcs, and a two-corner face whose second
// bulge is not 0 is closed too (a circle is two half circles).
struct DxfReplyFace {
    int32_t colour = 256;
    std::string layer;
    std::vector<DxfReplyPoint> corners;
    std::vector<double> bulges;  // empty, or one per corner
};
struct DxfReplyInsert {
    std::string block;
    DxfReplyPoint at, scale{1, 1, 1};
    double rotation = 0;
    std::string layer;
    int32_t colour = 256;
};
// An ellipse or an arc of one: the points centre + cos(t) major + sin(t)
// minor for t from `start` to `end`, where minor is `ratio` times the major
// axis turned a quarter turn counter-clockwise about the normal.
struct DxfReplyEllipse {
    int32_t colour = 256;
    std::string layer;
    DxfReplyPoint centre, major, normal{0, 0, 1};
    double ratio = 1, start = 0, end = 0;
};
struct DxfReplyBlock {
    std::string name;
    DxfReplyPoint base;
    std::vector<DxfReplyFace> faces;
    std::vector<DxfReplyInsert> inserts;
    std::vector<DxfReplyEllipse> ellipses;
    // Read with DxfReplyFaces::kOffsets: where each face record starts in
    // the reply's bytes (its tag), in the reply's order; `faces` stays empty.
    std::vector<uint32_t> faceRecords;
};
struct DxfReplyLayer {
    std::string name;
    int32_t colour = 7;
};
struct DxfReply {
    std::vector<DxfReplyLayer> layers;
    std::vector<DxfReplyBlock> blocks;
    std::string error;  // set by an 'X' record
};

// Writes a stream record by record, as the reader meets what it takes: a
// block's faces, ellipses and inserts follow its Block() in any order (texts
// longer than kDxfReplyTextMax are cut; a face of no corners or of more than
// kDxfReplyMaxCorners is left out).
class DxfReplyWriter {
public:
    DxfReplyWriter();
    void Layer(const DxfReplyLayer& l);
    void Block(const std::string& name, const DxfReplyPoint& base);
    void Face(const DxfReplyFace& f);
    void Insert(const DxfReplyInsert& i);
    void Ellipse(const DxfReplyEllipse& e);
    // The 'X' record; then the end, and the stream.
    void Error(const std::string& text);
    const std::string& End();
    // The bytes written so far.
    size_t Size() const { return s_.size(); }

private:
    std::string s_;
};

// The stream of a whole reply.
std::string WriteDxfReply(const DxfReply& reply);

// How ReadDxfReply keeps the faces: each as a DxfReplyFace, or only where
// its record starts (DxfReplyBlock::faceRecords), for ReadDxfReplyFace to
// read one at a time: a large drawing's faces then take no more memory than
// their bytes in the reply.
enum class DxfReplyFaces { kKept, kOffsets };
// Reads a stream; "" with `out` filled, or what is wrong with the bytes.
// Every record is checked either way.
std::string ReadDxfReply(const uint8_t* bytes, size_t size, DxfReply& out, DxfReplyFaces faces = DxfReplyFaces::kKept);
// The face whose record starts at `offset` of a stream that ReadDxfReply
// took; false, with `out` empty, when no sound face record starts there.
bool ReadDxfReplyFace(const uint8_t* bytes, size_t size, uint32_t offset, DxfReplyFace& out);
