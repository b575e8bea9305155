// fw-dxf-read PATH: reads a DXF drawing (ASCII or binary) with the dime
// library and writes what the converter library takes of it to standard
// output as a drawing reply (devices/dxf_reply.h). The converter runs it as
// a process of its own: a crash of the library on a damaged drawing ends
// this process, never the program that imports. A binary drawing is turned
// into its text form first (devices/dxf_binary.h): the library reads the
// values of later releases' binary groups with wrong sizes. The reader keeps
// to 30 seconds of processor time and (outside the address sanitizer) 2 GB
// of memory; the reply is written record by record as the entities are met.
//
// What is taken: 3DFACE (a triangle or a quadrilateral), SOLID and TRACE
// (their corners in the order they are drawn: first, second, fourth,
// third), LINE, ARC, CIRCLE, ELLIPSE, LWPOLYLINE and POLYLINE (open ones as
// lines, closed ones as a face), a polyface mesh (a face per face record), a
// polygon mesh (its M x N vertices as (M - 1) x (N - 1) quadrilaterals, and
// the ones that close it in M and in N as its flags say), INSERT.
//
// Exit status: 0 the reply was written (it may carry an error record), 1 the
// drawing could not be read, 2 wrong arguments.
#include <dime/Input.h>
#include <dime/Layer.h>
#include <dime/Model.h>
#include <dime/entities/3DFace.h>
#include <dime/entities/Arc.h>
#include <dime/entities/Circle.h>
#include <dime/entities/Ellipse.h>
#include <dime/entities/Block.h>
#include <dime/entities/Insert.h>
#include <dime/entities/LWPolyline.h>
#include <dime/entities/Line.h>
#include <dime/entities/Polyline.h>
#include <dime/entities/Solid.h>
#include <dime/entities/Trace.h>
#include <dime/entities/Vertex.h>
#include <dime/sections/BlocksSection.h>
#include <dime/sections/EntitiesSection.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "devices/dxf_binary.h"
#include "devices/dxf_library.h"
#include "devices/dxf_reply.h"
#include "devices/reader_program.h"

namespace {

// A binary drawing larger than this is refused; a text drawing larger than
// kMaxTextBytes too (the library keeps about as much again of what it reads).
constexpr long kMaxBinaryBytes = 256L << 20;
constexpr long kMaxTextBytes = 1L << 30;
// The reader's own processor time (seconds) and memory.
constexpr int kCpuSeconds = 30;
constexpr uint64_t kMaxMemory = uint64_t(2) << 30;
constexpr const char* kOutOfMemory = "The drawing needs more memory than its reader may take (2 GB)";
constexpr const char* kTooLarge = "The drawing is too large: what it holds passes 256 MB";

// A polyface mesh's face record names up to four corners.
constexpr int kFaceIndexSlots = 4;
// A SOLID's or TRACE's corners as they are drawn: first, second, fourth,
// third (the third and fourth the same make a triangle).
constexpr int kThirdCorner = 2, kFourthCorner = 3;
constexpr int kFilledCornerOrder[4] = {0, 1, kFourthCorner, kThirdCorner};

struct CloseFile {
    void operator()(FILE* f) const { std::fclose(f); }
};
using TextFile = std::unique_ptr<FILE, CloseFile>;

DxfReplyPoint P(const dimeVec3f& v) { return {v.x, v.y, v.z}; }

std::string TooManyCorners(size_t corners) {
    return "A face with " + std::to_string(corners) + " corners, more than the " +
           std::to_string(kDxfReplyMaxCorners) + " a face may have";
}

struct Reader {
    // The model's records come from its own memory handler and go with it
    // (the library's own deletes of some records do not match their allocation).
    dimeModel model{true};
    DxfReplyWriter out;
    // What makes the drawing refused; the reply then carries it alone.
    std::string error;

    // A face whose sides may be arcs: `bulges` empty, or one entry per
    // corner (the side to the next corner), 0 for a straight side.
    void AddFace(const dimeEntity* e, std::vector<DxfReplyPoint> corners, std::vector<double> bulges = {}) {
        if (corners.empty() || !error.empty()) return;
        if (corners.size() > size_t(kDxfReplyMaxCorners)) {
            error = TooManyCorners(corners.size());
            return;
        }
        DxfReplyFace f;
        f.colour = e->getColorNumber();
        f.layer = e->getLayerName() ? e->getLayerName() : "";
        f.corners = std::move(corners);
        f.bulges = std::move(bulges);
        out.Face(f);
    }

    // A point of an entity's own plane (its extrusion direction; the plane
    // of a drawing seen from below mirrors x) in the drawing's axes.
    static DxfReplyPoint PlanePoint(const dimeVec3f& dir, double x, double y, double z) {
        return {dir.z < 0 ? -x : x, y, dir.z < 0 ? -z : z};
    }
    static DxfReplyPoint PlanePoint(const dimeExtrusionEntity* e, double x, double y, double z) {
        return PlanePoint(e->getExtrusionDir(), x, y, z);
    }

    // An arc from its start to its end angle (degrees, counter-clockwise) as
    // one curved side; a whole turn is a circle.
    void AddArc(const dimeExtrusionEntity* e, const dimeVec3f& c, double r, double from, double to) {
        if (!(r > 0) || !std::isfinite(r) || !std::isfinite(from) || !std::isfinite(to)) return;
        constexpr double kDegrees = 3.14159265358979323846 / 180.0;
        double sweep = std::fmod(to - from, 360.0);
        if (sweep <= 0) sweep += 360.0;
        if (sweep >= 360.0 || to - from == 0) {
            // Two half circles, closed.
            AddFace(e, {PlanePoint(e, c.x + r, c.y, c.z), PlanePoint(e, c.x - r, c.y, c.z)}, {1.0, 1.0});
            return;
        }
        const DxfReplyPoint p0 = PlanePoint(e, c.x + r * std::cos(from * kDegrees), c.y + r * std::sin(from * kDegrees), c.z);
        const DxfReplyPoint p1 = PlanePoint(e, c.x + r * std::cos(to * kDegrees), c.y + r * std::sin(to * kDegrees), c.z);
        // Seen from below the turn runs the other way.
        const double bulge = std::tan(sweep * kDegrees / 4) * (e->getExtrusionDir().z < 0 ? -1 : 1);
        AddFace(e, {p0, p1}, {bulge, 0.0});
    }

    void AddLines(const dimeEntity* e, const std::vector<DxfReplyPoint>& points, bool closed) {
        if (closed && points.size() >= 3) return AddFace(e, points);
        for (size_t k = 0; k + 1 < points.size() && error.empty(); ++k) AddFace(e, {points[k], points[k + 1]});
    }

    // A polygon mesh: `coords` the rows of its vertices, `rows` x `columns`.
    // Each four neighbours make a quadrilateral; closed in M the last row
    // joins the first, closed in N the last column the first. A mesh of one
    // row or one column encloses nothing: its vertices are joined by lines.
    void AddPolygonMesh(dimePolyline* p, const std::vector<DxfReplyPoint>& coords) {
        int rows = p->getPolymeshCountM(), columns = p->getPolymeshCountN();
        // A smoothed mesh hands over its fitted surface, of the smoothing's counts.
        if (int64_t(rows) * columns != int64_t(coords.size()) && p->getSurfaceType() != dimePolyline::NONE) {
            rows = p->getSmoothSurfaceMdensity();
            columns = p->getSmoothSurfaceNdensity();
        }
        if (rows < 1 || columns < 1 || int64_t(rows) * columns != int64_t(coords.size())) {
            error = "A polygon mesh of " + std::to_string(p->getPolymeshCountM()) + " x " +
                    std::to_string(p->getPolymeshCountN()) + " vertices has " + std::to_string(coords.size());
            return;
        }
        const bool closedM = p->getFlags() & dimePolyline::POLYMESH_CLOSED_M;
        const bool closedN = p->getFlags() & dimePolyline::POLYMESH_CLOSED_N;
        if (rows == 1 || columns == 1) return AddLines(p, coords, rows == 1 ? closedN : closedM);
        auto at = [&](int m, int n) { return coords[size_t(m % rows) * size_t(columns) + size_t(n % columns)]; };
        const int lastRow = closedM ? rows : rows - 1, lastColumn = closedN ? columns : columns - 1;
        for (int m = 0; m < lastRow && error.empty(); ++m)
            for (int n = 0; n < lastColumn && error.empty(); ++n)
                AddFace(p, {at(m, n), at(m, n + 1), at(m + 1, n + 1), at(m + 1, n)});
    }

    void AddPolyline(dimePolyline* p) {
        int n = p->getNumCoordVertices();
        if (n < 0) return;
        std::vector<DxfReplyPoint> coords;
        for (int k = 0; k < n; ++k)
            if (dimeVertex* v = p->getCoordVertex(k)) coords.push_back(P(v->getCoords()));
        if (p->getType() == dimePolyline::POLYGON_MESH) return AddPolygonMesh(p, coords);
        if (p->getType() != dimePolyline::POLYFACE_MESH) return AddLines(p, coords, p->getFlags() & dimePolyline::CLOSED);
        for (int k = 0; k < p->getNumIndexVertices() && error.empty(); ++k) {
            dimeVertex* face = p->getIndexVertex(k);
            if (!face) continue;
            // Every slot (groups 71 to 74) is read: the library counts three
            // for a face of four corners. A slot of 0 names no corner.
            std::vector<DxfReplyPoint> corners;
            for (int i = 0; i < kFaceIndexSlots; ++i) {
                int index = std::abs(face->getIndex(i));
                if (index == 0) continue;
                if (index > int(coords.size())) {
                    error = "A mesh face names vertex " + std::to_string(index) + " of " + std::to_string(coords.size());
                    return;
                }
                corners.push_back(coords[size_t(index - 1)]);
            }
            AddFace(p, corners);
        }
    }

    // A SOLID or TRACE: its corners in the entity's plane, in the order they are drawn.
    void AddFilled(dimeFaceEntity* e) {
        dimeVec3f v[4], dir;
        e->getVertices(v[0], v[1], v[kThirdCorner], v[kFourthCorner]);
        e->getExtrusionDir(dir);
        std::vector<DxfReplyPoint> corners;
        for (int k : kFilledCornerOrder) {
            if (k == kFourthCorner && v[kFourthCorner] == v[kThirdCorner]) continue;
            corners.push_back(PlanePoint(dir, v[k].x, v[k].y, v[k].z));
        }
        AddFace(e, corners);
    }

    void AddEntity(dimeEntity* e) {
        if (!e || !error.empty()) return;
        switch (e->typeId()) {
        case dimeBase::dimeInsertType: {
            auto* ins = static_cast<dimeInsert*>(e);
            dimeBlock* target = ins->getBlock();
            if (!target || !target->getName()) return;
            DxfReplyInsert i;
            i.block = target->getName();
            i.at = P(ins->getInsertionPoint());
            i.scale = P(ins->getScale());
            i.rotation = ins->getRotAngle();
            i.layer = ins->getLayerName() ? ins->getLayerName() : "";
            i.colour = ins->getColorNumber();
            out.Insert(i);
            break;
        }
        case dimeBase::dime3DFaceType: {
            dimeVec3f v[4];
            static_cast<dime3DFace*>(e)->getVertices(v[0], v[1], v[2], v[3]);
            std::vector<DxfReplyPoint> corners = {P(v[0]), P(v[1]), P(v[2])};
            if (!(v[3] == v[2])) corners.push_back(P(v[3]));
            AddFace(e, corners);
            break;
        }
        case dimeBase::dimeSolidType:
        case dimeBase::dimeTraceType: AddFilled(static_cast<dimeFaceEntity*>(e)); break;
        case dimeBase::dimePolylineType: AddPolyline(static_cast<dimePolyline*>(e)); break;
        case dimeBase::dimeLWPolylineType: AddLwPolyline(static_cast<dimeLWPolyline*>(e)); break;
        case dimeBase::dimeArcType: {
            auto* a = static_cast<dimeArc*>(e);
            dimeVec3f c;
            a->getCenter(c);
            AddArc(a, c, a->getRadius(), a->getStartAngle(), a->getEndAngle());
            break;
        }
        case dimeBase::dimeCircleType: {
            auto* c = static_cast<dimeCircle*>(e);
            AddArc(c, c->getCenter(), c->getRadius(), 0, 360);
            break;
        }
        case dimeBase::dimeEllipseType: AddEllipse(static_cast<dimeEllipse*>(e)); break;
        case dimeBase::dimeLineType: {
            auto* l = static_cast<dimeLine*>(e);
            AddFace(e, {P(l->getCoords(0)), P(l->getCoords(1))});
            break;
        }
        default: break;
        }
        // The converter takes no larger reply.
        if (error.empty() && int64_t(out.Size()) > kDxfReplyMaxBytes) error = kTooLarge;
    }

    void AddLwPolyline(dimeLWPolyline* p) {
        int n = p->getNumVertices();
        const dxfdouble* xs = p->getXCoords();
        const dxfdouble* ys = p->getYCoords();
        if (n <= 0 || !xs || !ys) return;
        std::vector<DxfReplyPoint> points;
        for (int k = 0; k < n; ++k) points.push_back(PlanePoint(p, xs[k], ys[k], p->getElevation()));
        const bool closed = p->getFlags() & 1;
        const dxfdouble* bulges = p->getBulges();
        bool curved = false;
        for (int k = 0; bulges && k < n; ++k) curved |= bulges[k] != 0 && std::isfinite(bulges[k]);
        if (!curved) return AddLines(p, points, closed);
        const double turn = p->getExtrusionDir().z < 0 ? -1 : 1;
        auto bulge = [&](int k) { return std::isfinite(bulges[k]) ? bulges[k] * turn : 0.0; };
        if (closed) {
            std::vector<double> all;
            for (int k = 0; k < n; ++k) all.push_back(bulge(k));
            return AddFace(p, points, all);
        }
        for (int k = 0; k + 1 < n && error.empty(); ++k) {
            if (bulge(k) == 0)
                AddFace(p, {points[size_t(k)], points[size_t(k) + 1]});
            else
                AddFace(p, {points[size_t(k)], points[size_t(k) + 1]}, {bulge(k), 0.0});
        }
    }

    void AddEllipse(dimeEllipse* el) {
        DxfReplyEllipse e;
        e.colour = el->getColorNumber();
        e.layer = el->getLayerName() ? el->getLayerName() : "";
        e.centre = P(el->getCenter());
        e.major = P(el->getMajorAxisEndpoint());
        e.normal = P(el->getExtrusionDir());
        e.ratio = el->getMinorMajorRatio();
        e.start = el->getStartParam();
        e.end = el->getEndParam();
        const double values[] = {e.centre.x, e.centre.y, e.centre.z, e.major.x, e.major.y, e.major.z,
                                 e.normal.x, e.normal.y, e.normal.z, e.ratio, e.start, e.end};
        for (double v : values)
            if (!std::isfinite(v)) return;
        out.Ellipse(e);
    }

    // Gives the library the drawing: a text drawing as it is, a binary one
    // as its text form in a file of its own (`text`, closed by the caller).
    // False when the file cannot be read or, with `error` set, is too large
    // or a binary drawing cannot be turned into text.
    bool Open(const char* path, dimeInput& in, TextFile& text) {
        FILE* f = std::fopen(path, "rb");
        if (!f) return false;
        std::string bytes(kDxfBinarySentinelSize, '\0');
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
        const bool binary = IsBinaryDxf(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        long size = -1;
        if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
        if (!binary) {
            std::fclose(f);
            if (size > kMaxTextBytes) {
                error = "The drawing is larger than 1 GB";
                return false;
            }
            return in.setFile(path);
        }
        if (size > kMaxBinaryBytes) {
            std::fclose(f);
            error = "The binary drawing is larger than 256 MB";
            return false;
        }
        bool read = size >= 0 && std::fseek(f, 0, SEEK_SET) == 0;
        if (read) {
            bytes.resize(size_t(size));
            read = std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
        }
        std::fclose(f);
        if (!read) return false;
        std::string form;
        error = DxfBinaryToText(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), form);
        if (!error.empty()) return false;
        bytes.clear();
        bytes.shrink_to_fit();
        text.reset(std::tmpfile());
        if (!text || std::fwrite(form.data(), 1, form.size(), text.get()) != form.size() || std::fflush(text.get()) != 0)
            return false;
        std::rewind(text.get());
        return in.setFileHandle(text.get());
    }

    // Reads the drawing and writes its reply into `out`; false when it could
    // not be read (`error` tells why when it can).
    bool Read(const char* path) {
        TextFile text;  // outlives the library's input that reads it
        dimeInput in;
        if (!Open(path, in, text) || !model.read(&in)) return false;
        for (int k = 0; k < model.getNumLayers(); ++k) {
            const dimeLayer* l = model.getLayer(k);
            if (l && l->getLayerName()) out.Layer({l->getLayerName(), l->getColorNumber()});
        }
        auto* blocks = static_cast<dimeBlocksSection*>(model.findSection("BLOCKS"));
        for (int k = 0; blocks && k < blocks->getNumBlocks() && error.empty(); ++k) {
            dimeBlock* b = blocks->getBlock(k);
            if (!b || !b->getName() || !*b->getName()) continue;
            out.Block(b->getName(), P(b->getBasePoint()));
            for (int i = 0; i < b->getNumEntities() && error.empty(); ++i) AddEntity(b->getEntity(i));
        }
        out.Block(DXFCONV_MODEL_BLOCK, {});
        auto* s = static_cast<dimeEntitiesSection*>(model.findSection("ENTITIES"));
        for (int k = 0; s && k < s->getNumEntities() && error.empty(); ++k) AddEntity(s->getEntity(k));
        return true;
    }
};

// The reply told when the reader runs out of the memory it may take, made
// before the drawing is read: nothing of the reply is written before the
// whole of it, so this is then all of it.
std::string* sOutOfMemoryReply;

void TellOutOfMemory() {
    _exit(WriteReplyToStdout(*sOutOfMemoryReply) ? 0 : 1);
}

// The reader's limits, and what it answers when it runs out of memory.
void KeepToLimits() {
    KeepReaderLimits(kCpuSeconds, kMaxMemory);
    DxfReplyWriter w;
    w.Error(kOutOfMemory);
    sOutOfMemoryReply = new std::string(w.End());
    std::set_new_handler(TellOutOfMemory);
}

}  // namespace

// dime keeps what it had read of a damaged drawing; those blocks are the library's.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdime.so\n"; }

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fw-dxf-read DRAWING\n");
        return 2;
    }
    KeepToLimits();
    int status = 1;
    {
        auto* r = new Reader;
        // A drawing refused for a reason the reader knows is told why, alone.
        const bool read = r->Read(argv[1]);
        if (!r->error.empty()) {
            DxfReplyWriter refusal;
            refusal.Error(r->error);
            status = WriteReplyToStdout(refusal.End()) ? 0 : 1;
        } else if (read) {
            status = WriteReplyToStdout(r->out.End()) ? 0 : 1;
        }
        // The model is left to the end of the process: its records are freed with it.
    }
    // Leave without the exit-time leak check: the library keeps its records.
    _exit(status);
}
