// The drawing converter library "FWDXF.DEV": reads a DXF drawing (ASCII or
// binary) through the reader program fw-dxf-read, run as a process of its
// own, and hands the layers, blocks, inserts and faces it reports to the
// engine's drawing-exchange host through the service table alone. It
// publishes the library information "DXFCONV", whose function takes request
// DXFCONV_IMPORT with the drawing's path and answers 0 (the host's output
// lists hold the shapes and objects), -1 (the conversion failed or was
// stopped; the host has been told) or -2 (no service table).
//
// Mapping: every BLOCK becomes a host block of the same name and the drawing's
// ENTITIES a block named DXFCONV_MODEL_BLOCK, inserted nowhere; 3DFACE, SOLID
// and TRACE give a triangle or a quadrilateral, a polyface mesh one facet
// per face record, a polygon mesh one per quadrilateral of its grid, a
// closed LWPOLYLINE or POLYLINE one facet, an open one and LINE two-point
// facets, a CIRCLE a facet and an ARC, an ELLIPSE (whole or an arc of one)
// and the bulged sides of an LWPOLYLINE straight pieces by the options' arc
// iterations; INSERT becomes an insert with its point, scale, rotation
// about z (counter-clockwise in the drawing, so negated for the world), layer
// and colour. A face the renderer could not fill (not convex, crossing
// itself, or of more corners than a facet takes) comes in as convex pieces;
// a face without area, on its own or once on the host's shape grid, stays
// out, and one that crosses itself round a hole is left out and told
// (devices/face_geometry.h). A block's faces stay in the reader's reply
// until the block is built, and are counted against the host's point list
// before any is handed over.
// Colours: 0 (by block) and 256 (by layer, when the entity is on the block's
// layer) go to the host as they are; any other colour number, and by-layer
// colours of other layers, go through the standard colour numbers' RGB to the
// host's nearest palette colour. A block's colour, which its by-block
// entities take, is set as an insert places it: the insert's own colour, its
// layer's for a by-layer insert, the placing block's for a by-block one; the
// drawing's own entities take colour 7 for by block.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cctype>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "devices/device_api.h"
#include "devices/library_support.h"
#include "devices/dxf_library.h"
#include "devices/dxf_reply.h"
#include "devices/face_geometry.h"
#include "devices/reader_program.h"

namespace {

constexpr int32_t kFacetHead = 7, kVertexSize = 26, kLayerNameSize = 36;
constexpr int32_t kBlockName = 0, kBlockColour = 256, kBlockBase = 266, kBlockFlags = 434;
// Block flags the conversion options switch on for every block: cut space,
// shade colours, turn facets outward, chain coplanar facets.
constexpr uint32_t kBlockOptionFlags = 0x0004 | 0x0008 | 0x0100 | 0x0200;
constexpr int32_t kBlockSize = 834, kNameSize = 256;
constexpr int32_t kInsertBlock = 0, kInsertAt = 4, kInsertScale = 28, kInsertRotation = 52, kInsertExtra = 76;
// The block's layer name, and the 128 bytes the host copies into a block
// from the insert that places it: here the insert's layer name and, after
// it, its colour number (int32).
constexpr int32_t kBlockLayer = 436, kBlockExtra = 698, kExtraSize = 128;
constexpr int32_t kExtraLayer = 0, kExtraColour = 36;
// Arcs become straight pieces: the options' arc iterations (cell 458) cut
// a whole turn into that many; without a usable count, kArcStepsDefault.
// A closed face keeps to the host's most edges of a facet.
constexpr int32_t kArcStepsDefault = 20, kArcStepsMost = 100, kFacetCornersMost = 32;
// The layer whose entities in a block take the layer of the insert.
constexpr const char* kBlockLayerName = "0";
constexpr int32_t kColourByBlock = 0, kColourByLayer = 256, kColourDefault = 7;
// A whole turn, in radians, and how far an ellipse's parameters may miss a
// whole turn or a step of its pieces (drawings write them to six decimals).
constexpr double kTurn = 2 * 3.14159265358979323846;
constexpr double kParameterSlack = 1e-6;
// A turn of an insert that is a multiple of this (degrees) is the same
// inside an unevenly scaled block as outside it.
constexpr double kHalfTurnDegrees = 180;
// The inserts looked at when turned ones inside unevenly scaled ones are
// counted (each place a block is put counts).
constexpr int32_t kSlantVisitsMost = 100000;
// The host places inserts nested at most this deep.
constexpr int32_t kInsertDepthMost = 32;
// The warning alert.
constexpr int32_t kAlertWarning = 2, kAlertButtonsOk = 1;
constexpr int32_t kNothingToBuild = -48;
// The standard colour numbers (0 to 255) a drawing names.
constexpr int32_t kStandardColours = 256;
// The most points the host's point list of a block numbers, and its words
// for a block of more (as the host's own check says them).
constexpr size_t kHostPointsMost = 65000;
// Room for a number written into a text.
constexpr size_t kNumberRoom = 16;
constexpr char kBlockPointsFull[] =
    "A block of the drawing has more than %d points, the most its point list can number. Cut the drawing into "
    "blocks.";
// The block choice: a block flag the user clears for a block not to import.
constexpr uint16_t kBlockChosen = 0x20;
// The reader gets this long for a drawing before it is stopped.
constexpr int kReaderSeconds = 30;
constexpr const char* kReaderName = "fw-dxf-read";

void** gCells;
int16_t gStatus;

template <typename F>
F Service(int cell) {
    return reinterpret_cast<F>(gCells[cell]);
}
template <typename T>
T& State(int cell) {
    return *static_cast<T*>(gCells[cell]);
}


// RGB of a standard drawing colour number (1 to 255).
void StandardRgb(int c, int rgb[3]) {
    static const int kFirst[10][3] = {{0, 0, 0},     {255, 0, 0},   {255, 255, 0}, {0, 255, 0},   {0, 255, 255},
                                      {0, 0, 255},   {255, 0, 255}, {255, 255, 255}, {128, 128, 128}, {192, 192, 192}};
    if (c >= 1 && c <= 9) {
        for (int k = 0; k < 3; ++k) rgb[k] = kFirst[c][k];
        return;
    }
    if (c >= 250) {
        int g = 51 + (c - 250) * 40;
        rgb[0] = rgb[1] = rgb[2] = std::min(g, 255);
        return;
    }
    // 10 to 249: hue in steps of 15 degrees, then five shades, each plain and pale.
    double hue = (c / 10 - 1) * 15.0;
    static const double kValue[5] = {1.0, 0.8, 0.6, 0.5, 0.3};
    double v = kValue[(c % 10) / 2];
    double s = (c % 2) ? 0.5 : 1.0;
    double h = hue / 60.0;
    int i = int(h) % 6;
    double f = h - std::floor(h);
    double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    double r = 0, g = 0, b = 0;
    switch (i) {
    case 0: r = v, g = t, b = p; break;
    case 1: r = q, g = v, b = p; break;
    case 2: r = p, g = v, b = t; break;
    case 3: r = p, g = q, b = v; break;
    case 4: r = t, g = p, b = v; break;
    default: r = v, g = p, b = q; break;
    }
    rgb[0] = int(r * 255);
    rgb[1] = int(g * 255);
    rgb[2] = int(b * 255);
}

int32_t PaletteColour(int64_t c) {
    int rgb[3];
    int64_t m = (c < 0 ? -c : c) % 256;
    StandardRgb(m ? int(m) : kColourDefault, rgb);
    return Service<FWAPI_DxfNearestColour>(APICELL_DXF_NEAREST_COLOUR)(rgb[0], rgb[1], rgb[2], 0);
}

void Fail(const char* format, const char* text) { Service<FWAPI_DxfReportError>(APICELL_DXF_REPORT_ERROR)(format, text); }

// The corners of the side from a to b with bulge `bulge` cut into `pieces`
// straight pieces, without b: a, then the points between on the arc (in the
// drawing's xy plane, z going evenly from a to b).
void ArcCorners(const DxfReplyPoint& a, const DxfReplyPoint& b, double bulge, int pieces,
                std::vector<DxfReplyPoint>& out) {
    out.push_back(a);
    const double cx = b.x - a.x, cy = b.y - a.y;
    if (bulge == 0 || pieces < 2 || (cx == 0 && cy == 0)) return;
    // The centre lies off the chord's middle along its left normal.
    const double off = (1 - bulge * bulge) / (4 * bulge);
    const double ox = (a.x + b.x) / 2 - off * cy, oy = (a.y + b.y) / 2 + off * cx;
    const double r = std::hypot(a.x - ox, a.y - oy), start = std::atan2(a.y - oy, a.x - ox);
    const double sweep = 4 * std::atan(bulge);
    for (int k = 1; k < pieces; ++k) {
        const double t = double(k) / pieces;
        out.push_back({ox + r * std::cos(start + sweep * t), oy + r * std::sin(start + sweep * t), a.z + (b.z - a.z) * t});
    }
}

// The pieces of a side with bulge `bulge` when a whole turn takes `steps`.
int ArcPieces(double bulge, int steps) {
    const double angle = 4 * std::atan(std::fabs(bulge));
    return std::max(1, int(std::ceil(steps * angle / kTurn - 1e-9)));
}

// A face with arcs for sides as faces of straight sides: a closed one stays
// one face, an open one (a curved line) becomes its straight pieces.
std::vector<DxfReplyFace> Straighten(const DxfReplyFace& f, int steps) {
    if (f.bulges.size() != f.corners.size() || f.corners.size() < 2) return {f};
    const size_t n = f.corners.size();
    const bool closed = n >= 3 || f.bulges[1] != 0;
    const size_t sides = closed ? n : 1;
    DxfReplyFace straight{f.colour, f.layer, {}, {}};
    for (int s = steps; s >= 1; --s) {
        size_t corners = 0;
        for (size_t k = 0; k < sides; ++k) corners += size_t(ArcPieces(f.bulges[k], s));
        if (!closed || corners <= size_t(kFacetCornersMost) || s == 1) {
            straight.corners.clear();
            for (size_t k = 0; k < sides; ++k)
                ArcCorners(f.corners[k], f.corners[(k + 1) % n], f.bulges[k], ArcPieces(f.bulges[k], s), straight.corners);
            break;
        }
    }
    if (closed) return {straight};
    straight.corners.push_back(f.corners[1]);
    std::vector<DxfReplyFace> lines;
    for (size_t k = 0; k + 1 < straight.corners.size(); ++k)
        lines.push_back({f.colour, f.layer, {straight.corners[k], straight.corners[k + 1]}, {}});
    return lines;
}

// An ellipse as straight pieces, a whole turn cut into `steps` (fewer for a
// whole ellipse of more corners than a facet takes): a whole one a closed
// face, an arc of one its pieces as lines.
std::vector<DxfReplyFace> StraightenEllipse(const DxfReplyEllipse& e, int steps) {
    const DxfReplyPoint& m = e.major;
    double n[3] = {e.normal.x, e.normal.y, e.normal.z};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (length > 0)
        for (double& v : n) v /= length;
    else
        n[0] = n[1] = 0, n[2] = 1;
    // The minor axis: the major turned a quarter turn about the normal, times the ratio.
    const double minor[3] = {e.ratio * (n[1] * m.z - n[2] * m.y), e.ratio * (n[2] * m.x - n[0] * m.z),
                             e.ratio * (n[0] * m.y - n[1] * m.x)};
    auto at = [&](double t) {
        return DxfReplyPoint{e.centre.x + std::cos(t) * m.x + std::sin(t) * minor[0],
                             e.centre.y + std::cos(t) * m.y + std::sin(t) * minor[1],
                             e.centre.z + std::cos(t) * m.z + std::sin(t) * minor[2]};
    };
    // Parameters written with few decimals miss a whole or a half turn by a little.
    double sweep = std::fmod(e.end - e.start, kTurn);
    if (sweep <= kParameterSlack) sweep += kTurn;
    if (sweep >= kTurn - kParameterSlack) {
        DxfReplyFace f{e.colour, e.layer, {}, {}};
        const int corners = std::max(3, std::min(steps, kFacetCornersMost));
        for (int k = 0; k < corners; ++k) f.corners.push_back(at(e.start + kTurn * k / corners));
        return {f};
    }
    const int pieces = std::max(1, int(std::ceil(steps * (sweep - kParameterSlack) / kTurn)));
    std::vector<DxfReplyFace> lines;
    for (int k = 0; k < pieces; ++k)
        lines.push_back({e.colour, e.layer, {at(e.start + sweep * k / pieces), at(e.start + sweep * (k + 1) / pieces)}, {}});
    return lines;
}

FacePoint AsFacePoint(const DxfReplyPoint& p) { return {p.x, p.y, p.z}; }

// Runs the reader on `path`; "" with its reply in `out`, or why not.
std::string RunReader(const char* path, std::string& out) {
#ifdef FW_DXF_READER_PATH
    const char* built = FW_DXF_READER_PATH;
#else
    const char* built = nullptr;
#endif
    return RunReaderProgram(ReaderProgramPath(kReaderName, built), path, kReaderSeconds, kDxfReplyMaxBytes, "drawing",
                            out);
}

struct Converter {
    DxfReply drawing;
    // The reader's reply, whose face records `drawing` points at.
    std::string reply;
    // Faces that cross themselves round a hole (or too often), left out,
    // and the layer of the first.
    int32_t tangled = 0;
    std::string tangledLayer;
    // The palette colour of each standard colour number, once matched.
    int32_t palette[kStandardColours];

    Converter() { std::fill(std::begin(palette), std::end(palette), -1); }

    int32_t Palette(int32_t c) {
        const int32_t m = int32_t((c < 0 ? -int64_t(c) : int64_t(c)) % kStandardColours);
        if (palette[m] < 0) palette[m] = PaletteColour(m);
        return palette[m];
    }

    int32_t LayerColour(const std::string& name) const {
        for (const DxfReplyLayer& l : drawing.layers)
            if (l.name == name) return l.colour;
        return kColourDefault;
    }

    // The facet colour of a face in a block on layer `blockLayer`.
    int32_t ColourOf(const DxfReplyFace& f, const char* blockLayer) {
        if (f.colour == kColourByBlock) return kColourByBlock;
        if (f.colour == kColourByLayer) {
            if (f.layer.empty() || f.layer == blockLayer) return kColourByLayer;
            return Palette(LayerColour(f.layer));
        }
        return Palette(f.colour);
    }

    bool AddFacet(const FaceCorners& corners, int32_t colour) {
        uint8_t* rec = Service<FWAPI_DxfAddFacet>(APICELL_DXF_ADD_FACET)(int32_t(corners.size()));
        if (!rec) return false;
        PutI16(rec + 1, 0);
        PutI32(rec + 3, colour);
        for (size_t k = 0; k < corners.size(); ++k) {
            uint8_t* v = rec + kFacetHead + k * kVertexSize;
            PutDouble(v + 2, corners[k].x);
            PutDouble(v + 10, corners[k].y);
            PutDouble(v + 18, corners[k].z);
        }
        return true;
    }

    bool AddInsert(const char* into, const DxfReplyInsert& ins) {
        uint8_t* blocks = State<uint8_t*>(APICELL_DXF_BLOCKS);
        uint8_t* found = Service<FWAPI_DxfFindBlock>(APICELL_DXF_FIND_BLOCK)(ins.block.c_str());
        if (!found || !blocks) return true;
        int32_t number = int32_t((found - blocks) / kBlockSize) + 1;
        uint8_t* rec = Service<FWAPI_DxfFindBlock>(APICELL_DXF_ADD_INSERT)(into);
        if (!rec) return false;
        PutI32(rec + kInsertBlock, number);
        PutDouble(rec + kInsertAt, ins.at.x);
        PutDouble(rec + kInsertAt + 8, ins.at.y);
        PutDouble(rec + kInsertAt + 16, ins.at.z);
        PutDouble(rec + kInsertScale, ins.scale.x);
        PutDouble(rec + kInsertScale + 8, ins.scale.y);
        PutDouble(rec + kInsertScale + 16, ins.scale.z);
        // The insert's layer (the host holds layer names of kLayerNameSize
        // bytes) and colour, for the block it places.
        std::memset(rec + kInsertExtra, 0, kExtraSize);
        std::strncpy(reinterpret_cast<char*>(rec + kInsertExtra + kExtraLayer), ins.layer.c_str(), kLayerNameSize - 1);
        PutI32(rec + kInsertExtra + kExtraColour, ins.colour);
        // A drawing turns counter-clockwise; the world's angle about z turns +a as x to -y.
        PutDouble(rec + kInsertRotation + 16, -ins.rotation);
        return true;
    }

    std::string file;  // the drawing's file name, without its folder

    // The drawing's file name, and why once: "The drawing cannot be read
    // (HOUSE.DXF): it is damaged or cut short".
    void FailRead(const std::string& why) const {
        const std::string text = "The drawing cannot be read (" + file + "): " + why;
        Fail("%s", text.c_str());
    }

    int32_t Run(const char* path) {
        if (path) file = std::string(path).substr(std::string(path).find_last_of("\\/") + 1);
        if (!path) {
            Fail("The drawing %s cannot be read", "");
            return -1;
        }
        // The faces stay in the reply's bytes until their block is built.
        std::string why = RunReader(path, reply);
        if (why.empty())
            why = ReadDxfReply(reinterpret_cast<const uint8_t*>(reply.data()), reply.size(), drawing, DxfReplyFaces::kOffsets);
        if (!why.empty()) {
            FailRead(why);
            return -1;
        }
        return Feed();
    }

    static uint16_t BlockFlags(const std::string& name) {
        uint8_t* rec = Service<FWAPI_DxfFindBlock>(APICELL_DXF_FIND_BLOCK)(name.c_str());
        uint16_t flags = 0;
        if (rec) std::memcpy(&flags, rec + kBlockFlags, 2);
        return flags;
    }

    // Every block starts chosen; a drawing with blocks of its own asks the
    // user which to import and which to cut and light ("DXF_SEL_BLOCKS").
    // False when the user cancelled or left out the drawing's entities.
    static bool ChooseBlocks(const std::vector<const DxfReplyBlock*>& blocks) {
        for (const DxfReplyBlock* b : blocks) {
            uint8_t* rec = Service<FWAPI_DxfFindBlock>(APICELL_DXF_FIND_BLOCK)(b->name.c_str());
            if (!rec) return false;
            uint16_t flags = uint16_t(BlockFlags(b->name) | kBlockChosen);
            std::memcpy(rec + kBlockFlags, &flags, 2);
        }
        if (blocks.size() < 2) return true;
        if (Service<FWAPI_NameCall>(APICELL_RUN_DIALOGUE)("DXF_SEL_BLOCKS") == FWAPI_RESULT_CANCEL) return false;
        if (!(BlockFlags(DXFCONV_MODEL_BLOCK) & kBlockChosen)) {
            Fail("Nothing to import: %s", "the drawing's entities were not chosen");
            return false;
        }
        return true;
    }

    // Whether a block is a layout of the drawing (R2000 and later list the
    // model and paper spaces as blocks): it is never inserted and never offered.
    static bool IsLayoutBlock(const std::string& name) {
        auto startsWith = [&](const char* prefix) {
            const size_t n = std::strlen(prefix);
            if (name.size() < n) return false;
            for (size_t k = 0; k < n; ++k)
                if (std::toupper(static_cast<unsigned char>(name[k])) != std::toupper(static_cast<unsigned char>(prefix[k])))
                    return false;
            return true;
        };
        return startsWith("*Model_Space") || startsWith("*Paper_Space");
    }

    // The names of the blocks the drawing's entities insert, directly or
    // through other blocks (the first definition of a name counts).
    std::set<std::string> InsertedBlocks() const {
        std::map<std::string, const DxfReplyBlock*> byName;
        for (const DxfReplyBlock& b : drawing.blocks) byName.emplace(b.name, &b);
        std::set<std::string> seen;
        std::vector<const DxfReplyBlock*> pending;
        if (auto it = byName.find(DXFCONV_MODEL_BLOCK); it != byName.end()) pending.push_back(it->second);
        while (!pending.empty()) {
            const DxfReplyBlock* b = pending.back();
            pending.pop_back();
            for (const DxfReplyInsert& i : b->inserts) {
                auto it = byName.find(i.block);
                if (it != byName.end() && seen.insert(i.block).second) pending.push_back(it->second);
            }
        }
        return seen;
    }

    // A block's faces as the host takes them, each piece with its colour.
    struct Pieces {
        std::vector<FaceCorners> corners;
        std::vector<int32_t> colours;
    };

    // Adds a face's pieces: curves as straight pieces, faces of three or
    // more corners as convex pieces of at most a facet's corners (a face
    // that crosses itself round a hole is counted and left out).
    void AddPieces(const DxfReplyFace& f, int steps, Pieces& out) {
        const int32_t colour = ColourOf(f, kBlockLayerName);
        for (const DxfReplyFace& straight : Straighten(f, steps)) {
            FaceCorners c;
            for (const DxfReplyPoint& p : straight.corners) c.push_back(AsFacePoint(p));
            if (c.size() < 3) {
                out.corners.push_back(std::move(c));
                out.colours.push_back(colour);
                continue;
            }
            bool leftOut = false;
            for (FaceCorners& piece : ConvexPieces(c, size_t(kFacetCornersMost), &leftOut)) {
                out.corners.push_back(std::move(piece));
                out.colours.push_back(colour);
            }
            if (leftOut && tangled++ == 0) tangledLayer = f.layer;
        }
    }

    // Hands a block's faces to the host as facets, without those that have
    // no area on their own or on the shape grid of the block's box (its
    // faces and the insertion points the host holds). A block of more
    // points than the host's point list numbers is refused before any of
    // its facets is handed over. The faces are read from the reply one at
    // a time. False when refused (told) or the host failed.
    bool FeedFacets(const DxfReplyBlock& b, int steps) {
        Pieces pieces;
        DxfReplyFace face;
        for (uint32_t at : b.faceRecords) {
            if (!ReadDxfReplyFace(reinterpret_cast<const uint8_t*>(reply.data()), reply.size(), at, face)) {
                FailRead("its reply is damaged");
                return false;
            }
            AddPieces(face, steps, pieces);
        }
        for (const DxfReplyFace& f : b.faces) AddPieces(f, steps, pieces);
        for (const DxfReplyEllipse& e : b.ellipses)
            for (const DxfReplyFace& f : StraightenEllipse(e, steps)) AddPieces(f, steps, pieces);
        std::vector<FacePoint> insertionPoints;
        for (const DxfReplyInsert& i : b.inserts)
            if (Service<FWAPI_DxfFindBlock>(APICELL_DXF_FIND_BLOCK)(i.block.c_str()))
                insertionPoints.push_back(AsFacePoint(i.at));
        const std::vector<bool> in = FacesThatComeIn(pieces.corners, insertionPoints);
        if (GridPointCount(pieces.corners, in, insertionPoints, kHostPointsMost) > kHostPointsMost) {
            char text[sizeof kBlockPointsFull + kNumberRoom];
            std::snprintf(text, sizeof text, kBlockPointsFull, int(kHostPointsMost));
            Fail("%s", text);
            return false;
        }
        for (size_t k = 0; k < pieces.corners.size(); ++k) {
            if (in[k] && !AddFacet(pieces.corners[k], pieces.colours[k])) return false;
            FaceCorners().swap(pieces.corners[k]);
        }
        return true;
    }

    // Turned inserts inside unevenly scaled blocks: the host scales an
    // inserted block by the scales of every insert above it and turns it by
    // its own insert alone, so such a block comes in unslanted.
    struct Slanted {
        int32_t count = 0;
        std::string first;
        int32_t visits = 0;
    };
    void FindSlanted(const DxfReplyBlock& b, double sx, double sy, const std::map<std::string, const DxfReplyBlock*>& chosen,
                     int32_t depth, Slanted& out) const {
        if (depth > kInsertDepthMost) return;
        const bool uneven = std::fabs(std::fabs(sx) - std::fabs(sy)) > 1e-9 * std::max(std::fabs(sx), std::fabs(sy));
        for (const DxfReplyInsert& i : b.inserts) {
            const auto it = chosen.find(i.block);
            if (it == chosen.end() || ++out.visits > kSlantVisitsMost) continue;
            if (uneven && std::fabs(std::remainder(i.rotation, kHalfTurnDegrees)) > 1e-9) {
                if (out.first.empty()) out.first = i.block;
                ++out.count;
            }
            FindSlanted(*it->second, sx * i.scale.x, sy * i.scale.y, chosen, depth + 1, out);
        }
    }

    // Hands a checked reply to the host.
    int32_t Feed() {
        if (!drawing.error.empty()) {
            Fail("%s", drawing.error.c_str());
            return -1;
        }
        auto state = [] { return Service<FWAPI_DxfAskInterrupted>(APICELL_DXF_ASK_INTERRUPTED)(); };
        for (const DxfReplyLayer& l : drawing.layers) {
            uint8_t* rec = Service<FWAPI_DxfAddRecord>(APICELL_DXF_ADD_LAYER)();
            if (!rec) return -1;
            std::strncpy(reinterpret_cast<char*>(rec), l.name.c_str(), kLayerNameSize - 1);
            PutI32(rec + kLayerNameSize, PaletteColour(l.colour));
        }
        // Blocks in the drawing's order; a repeated name keeps its first definition.
        std::vector<const DxfReplyBlock*> blocks;
        const std::set<std::string> inserted = InsertedBlocks();
        for (const DxfReplyBlock& b : drawing.blocks) {
            if (b.name.size() >= size_t(kNameSize)) continue;
            // Layouts and blocks nothing inserts add no shapes and are not offered.
            if (b.name != DXFCONV_MODEL_BLOCK && (IsLayoutBlock(b.name) || !inserted.count(b.name))) continue;
            if (Service<FWAPI_DxfFindBlock>(APICELL_DXF_FIND_BLOCK)(b.name.c_str())) continue;
            uint8_t* rec = Service<FWAPI_DxfAddRecord>(APICELL_DXF_ADD_BLOCK)();
            if (!rec) return -1;
            std::strcpy(reinterpret_cast<char*>(rec + kBlockName), b.name.c_str());
            // The drawing's own entities lie on layer 0; inserted blocks take the inserting layer.
            std::strcpy(reinterpret_cast<char*>(rec + kBlockLayer), kBlockLayerName);
            // By-block entities of the drawing's own are drawn in the default
            // colour; an inserted block takes its insert's (PlaceOnInsertLayer).
            PutI32(rec + kBlockColour, PaletteColour(kColourDefault));
            PutDouble(rec + kBlockBase, b.base.x);
            PutDouble(rec + kBlockBase + 8, b.base.y);
            PutDouble(rec + kBlockBase + 16, b.base.z);
            uint16_t flags = 0;
            std::memcpy(&flags, rec + kBlockFlags, 2);
            flags = uint16_t(flags | (State<uint32_t>(APICELL_DXF_OPTIONS) & kBlockOptionFlags));
            std::memcpy(rec + kBlockFlags, &flags, 2);
            blocks.push_back(&b);
        }
        if (blocks.empty() || blocks.back()->name != DXFCONV_MODEL_BLOCK) {
            FailRead("it has no entities");
            return -1;
        }
        if (!ChooseBlocks(blocks)) return -1;
        for (const DxfReplyBlock* b : blocks) {
            for (const DxfReplyInsert& i : b->inserts)
                if (!AddInsert(b->name.c_str(), i)) return -1;
            if (state() != 0) return -1;
        }
        // Each block's faces, then its shapes.
        for (const DxfReplyBlock* b : blocks) {
            // A block the user left out is not built; its inserts place nothing.
            if (!(BlockFlags(b->name) & kBlockChosen)) continue;
            std::snprintf(State<char[256]>(APICELL_DXF_ITEM_NAME), 256, "%s", b->name.c_str());
            int32_t steps = State<int32_t>(APICELL_DXF_ARC_STEPS);
            if (steps < 1 || steps > kArcStepsMost) steps = kArcStepsDefault;
            if (!FeedFacets(*b, steps) || state() != 0) return -1;
            uint8_t* rec = Service<FWAPI_DxfFindBlock>(APICELL_DXF_FIND_BLOCK)(b->name.c_str());
            if (!rec) return -1;
            int32_t r = Service<FWAPI_DxfBuildShapes>(APICELL_DXF_BUILD_SHAPES)(rec);
            // An empty block stays unbuilt and places nothing; an empty
            // drawing is said to be one.
            if (r == kNothingToBuild && b->name == DXFCONV_MODEL_BLOCK) {
                Fail("Nothing to import: %s", "the drawing has no faces, lines, arcs, circles or ellipses to take");
                return -1;
            }
            if (r != 0 && r != kNothingToBuild) return -1;
        }
        uint8_t* top = Service<FWAPI_DxfFindBlock>(APICELL_DXF_FIND_BLOCK)(DXFCONV_MODEL_BLOCK);
        if (!top) return -1;
        if (!Service<FWAPI_DxfExpandBlockInsert>(APICELL_DXF_EXPAND_BLOCK_INSERT)(top, 0, 0, nullptr)) return -1;
        if (state() != 0) return -1;
        TellSlanted(blocks);
        TellTangled();
        return 0;
    }

    // Tells of the faces left out for crossing themselves round a hole.
    void TellTangled() const {
        if (tangled == 0) return;
        const std::string text = std::to_string(tangled) + (tangled == 1 ? " face" : " faces") +
                                 " crossing " + (tangled == 1 ? "itself" : "themselves") +
                                 " round a hole, which a facet cannot leave, or more than " +
                                 std::to_string(kFaceMostCrossings) + " times, " + (tangled == 1 ? "was" : "were") +
                                 " left out (the first on layer " + (tangledLayer.empty() ? "0" : tangledLayer) + ").";
        Service<FWAPI_AlertBox>(APICELL_ALERT_BOX)(text.c_str(), kAlertWarning, kAlertButtonsOk);
    }

    // Tells of the turned blocks inside unevenly scaled ones, which come in unslanted.
    void TellSlanted(const std::vector<const DxfReplyBlock*>& blocks) const {
        std::map<std::string, const DxfReplyBlock*> chosen;
        for (const DxfReplyBlock* b : blocks)
            if (BlockFlags(b->name) & kBlockChosen) chosen.emplace(b->name, b);
        const auto top = chosen.find(DXFCONV_MODEL_BLOCK);
        if (top == chosen.end()) return;
        Slanted slanted;
        FindSlanted(*top->second, 1, 1, chosen, 0, slanted);
        if (slanted.count == 0) return;
        const std::string text = std::to_string(slanted.count) + (slanted.count == 1 ? " block" : " blocks") +
                                 " turned inside an unevenly scaled block (the first: " + slanted.first +
                                 ") came in turned but not slanted: an object of the world cannot be slanted.";
        Service<FWAPI_AlertBox>(APICELL_ALERT_BOX)(text.c_str(), kAlertWarning, kAlertButtonsOk);
    }
};

// Called by the host before it builds the objects of an inserted block: an
// insert on a layer of its own puts the block there, so that the block's
// entities on layer 0 (and their by-layer colours) take the insert's layer;
// an insert on layer 0 leaves the layer the block inherited. The block's
// colour, which its by-block entities take, becomes the insert's: its own
// colour, its layer's (the block's layer now) when by layer, the placing
// block's when by block.
// What the insert callback cell held before this conversion (the host's
// empty routine, or another's) is called first, as the host would have.
using InsertCallback = void (*)(uint8_t*, uint8_t*);
void* gEarlierInsertCallback;
// The conversion under way, whose layers the callback reads.
const Converter* gConverter;

void PlaceOnInsertLayer(uint8_t* block, uint8_t* parent) {
    if (gEarlierInsertCallback && gEarlierInsertCallback != reinterpret_cast<void*>(&PlaceOnInsertLayer))
        reinterpret_cast<InsertCallback>(gEarlierInsertCallback)(block, parent);
    // The drawing's own block is placed by no insert.
    if (!block || !parent) return;
    char layer[kLayerNameSize] = {};
    std::memcpy(layer, block + kBlockExtra + kExtraLayer, kLayerNameSize - 1);
    if (layer[0] && std::strcmp(layer, kBlockLayerName) != 0) {
        std::memset(block + kBlockLayer, 0, kNameSize);
        std::strncpy(reinterpret_cast<char*>(block + kBlockLayer), layer, kLayerNameSize - 1);
    }
    int32_t colour = 0;
    std::memcpy(&colour, block + kBlockExtra + kExtraColour, 4);
    if (colour == kColourByBlock) {
        std::memcpy(block + kBlockColour, parent + kBlockColour, 4);
        return;
    }
    if (colour == kColourByLayer) {
        char name[kLayerNameSize] = {};
        std::memcpy(name, block + kBlockLayer, kLayerNameSize - 1);
        colour = gConverter ? gConverter->LayerColour(name) : kColourDefault;
    }
    PutI32(block + kBlockColour, PaletteColour(colour));
}

void* Function(uint32_t request, void* arg) {
    if (request != DXFCONV_IMPORT || !gCells) return reinterpret_cast<void*>(intptr_t(-2));
    Service<FWAPI_DxfResetState>(APICELL_DXF_RESET_STATE)();
    int32_t r;
    {
        gEarlierInsertCallback = gCells[APICELL_DXF_INSERT_CALLBACK];
        gCells[APICELL_DXF_INSERT_CALLBACK] = reinterpret_cast<void*>(&PlaceOnInsertLayer);
        Converter c;
        gConverter = &c;
        r = c.Run(static_cast<const char*>(arg));
        gConverter = nullptr;
        gCells[APICELL_DXF_INSERT_CALLBACK] = gEarlierInsertCallback;
        gEarlierInsertCallback = nullptr;
    }
    Service<FWAPI_DxfVoid>(APICELL_DXF_FREE_ALL)();
    return reinterpret_cast<void*>(intptr_t(r));
}

FWAPI_LIBRARYINFO gInfo = {DXFCONV_NAME, 0, Function};

}  // namespace

void* DxfLibraryEntry(void*, void* apiVectors, int32_t request) {
    auto** cells = static_cast<void**>(apiVectors);
    gStatus = 0;
    if (request != 0) {
        gCells = nullptr;
        return &gStatus;
    }
    gCells = cells;
    if (!PublishLibraryInfo(cells, &gInfo, APICELL_DXF_ADD_BLOCK)) {
        gCells = nullptr;
        gStatus = 1;
    }
    return &gStatus;
}
