// fw-dxf-read PATH: reads a DXF drawing (ASCII or binary) with the dime
// library and writes what the converter library takes of it to standard
// output as a drawing reply (devices/dxf_reply.h). The converter runs it as
// a process of its own: a crash of the library on a damaged drawing ends
// this process, never the program that imports. A binary drawing is turned
// into its text form first (devices/dxf_binary.h): the library reads the
// values of later releases' binary groups with wrong sizes.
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
#include <dime/entities/Vertex.h>
#include <dime/sections/BlocksSection.h>
#include <dime/sections/EntitiesSection.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "devices/dxf_binary.h"
#include "devices/dxf_library.h"
#include "devices/dxf_reply.h"
#include "devices/reader_program.h"

namespace {

// A binary drawing larger than this is refused.
constexpr long kMaxBinaryBytes = 256L << 20;

// A polyface mesh's face record names up to four corners.
constexpr int kFaceIndexSlots = 4;

struct CloseFile {
    void operator()(FILE* f) const { std::fclose(f); }
};
using TextFile = std::unique_ptr<FILE, CloseFile>;

DxfReplyPoint P(const dimeVec3f& v) { return {v.x, v.y, v.z}; }

struct Reader {
    // The model's records come from its own memory handler and go with it
    // (the library's own deletes of some records do not match their allocation).
    dimeModel model{true};
    DxfReply reply;

    void AddFace(DxfReplyBlock& b, const dimeEntity* e, std::vector<DxfReplyPoint> corners) {
        if (corners.empty()) return;
        if (corners.size() > size_t(kDxfReplyMaxCorners)) {
            reply.error = "A face with " + std::to_string(corners.size()) + " corners";
            return;
        }
        DxfReplyFace f;
        f.colour = e->getColorNumber();
        f.layer = e->getLayerName() ? e->getLayerName() : "";
        f.corners = std::move(corners);
        b.faces.push_back(std::move(f));
    }

    // A face whose sides may be arcs: `bulges` has one entry per corner (the
    // side to the next corner), all 0 for straight sides.
    void AddCurvedFace(DxfReplyBlock& b, const dimeEntity* e, std::vector<DxfReplyPoint> corners,
                       std::vector<double> bulges) {
        const size_t before = b.faces.size();
        AddFace(b, e, std::move(corners));
        if (b.faces.size() > before) b.faces.back().bulges = std::move(bulges);
    }

    // A point of an entity's own plane (its extrusion direction; the plane
    // of a drawing seen from below mirrors x) in the drawing's axes.
    static DxfReplyPoint PlanePoint(const dimeExtrusionEntity* e, double x, double y, double z) {
        const dimeVec3f& dir = e->getExtrusionDir();
        return {dir.z < 0 ? -x : x, y, dir.z < 0 ? -z : z};
    }

    // An arc from its start to its end angle (degrees, counter-clockwise) as
    // one curved side; a whole turn is a circle.
    void AddArc(DxfReplyBlock& b, const dimeExtrusionEntity* e, const dimeVec3f& c, double r, double from, double to) {
        if (!(r > 0) || !std::isfinite(r) || !std::isfinite(from) || !std::isfinite(to)) return;
        constexpr double kDegrees = 3.14159265358979323846 / 180.0;
        double sweep = std::fmod(to - from, 360.0);
        if (sweep <= 0) sweep += 360.0;
        if (sweep >= 360.0 || to - from == 0) {
            // Two half circles, closed.
            AddCurvedFace(b, e, {PlanePoint(e, c.x + r, c.y, c.z), PlanePoint(e, c.x - r, c.y, c.z)}, {1.0, 1.0});
            return;
        }
        const DxfReplyPoint p0 = PlanePoint(e, c.x + r * std::cos(from * kDegrees), c.y + r * std::sin(from * kDegrees), c.z);
        const DxfReplyPoint p1 = PlanePoint(e, c.x + r * std::cos(to * kDegrees), c.y + r * std::sin(to * kDegrees), c.z);
        // Seen from below the turn runs the other way.
        const double bulge = std::tan(sweep * kDegrees / 4) * (e->getExtrusionDir().z < 0 ? -1 : 1);
        AddCurvedFace(b, e, {p0, p1}, {bulge, 0.0});
    }

    void AddLines(DxfReplyBlock& b, const dimeEntity* e, const std::vector<DxfReplyPoint>& points, bool closed) {
        if (closed && points.size() >= 3) return AddFace(b, e, points);
        for (size_t k = 0; k + 1 < points.size() && reply.error.empty(); ++k) AddFace(b, e, {points[k], points[k + 1]});
    }

    void AddPolyline(DxfReplyBlock& b, dimePolyline* p) {
        int n = p->getNumCoordVertices();
        if (n < 0) return;
        std::vector<DxfReplyPoint> coords;
        for (int k = 0; k < n; ++k)
            if (dimeVertex* v = p->getCoordVertex(k)) coords.push_back(P(v->getCoords()));
        if (p->getType() != dimePolyline::POLYFACE_MESH) return AddLines(b, p, coords, p->getFlags() & dimePolyline::CLOSED);
        for (int k = 0; k < p->getNumIndexVertices() && reply.error.empty(); ++k) {
            dimeVertex* face = p->getIndexVertex(k);
            if (!face) continue;
            // Every slot (groups 71 to 74) is read: the library counts three
            // for a face of four corners. A slot of 0 names no corner.
            std::vector<DxfReplyPoint> corners;
            for (int i = 0; i < kFaceIndexSlots; ++i) {
                int index = std::abs(face->getIndex(i));
                if (index == 0) continue;
                if (index > int(coords.size())) {
                    reply.error = "A mesh face names vertex " + std::to_string(index) + " of " + std::to_string(coords.size());
                    return;
                }
                corners.push_back(coords[size_t(index - 1)]);
            }
            AddFace(b, p, corners);
        }
    }

    void AddEntity(DxfReplyBlock& b, dimeEntity* e) {
        if (!e) return;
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
            b.inserts.push_back(std::move(i));
            return;
        }
        case dimeBase::dime3DFaceType: {
            dimeVec3f v[4];
            static_cast<dime3DFace*>(e)->getVertices(v[0], v[1], v[2], v[3]);
            std::vector<DxfReplyPoint> corners = {P(v[0]), P(v[1]), P(v[2])};
            if (!(v[3] == v[2])) corners.push_back(P(v[3]));
            return AddFace(b, e, corners);
        }
        case dimeBase::dimePolylineType: return AddPolyline(b, static_cast<dimePolyline*>(e));
        case dimeBase::dimeLWPolylineType: {
            auto* p = static_cast<dimeLWPolyline*>(e);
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
            if (!curved) return AddLines(b, e, points, closed);
            const double turn = p->getExtrusionDir().z < 0 ? -1 : 1;
            auto bulge = [&](int k) { return std::isfinite(bulges[k]) ? bulges[k] * turn : 0.0; };
            if (closed) {
                std::vector<double> all;
                for (int k = 0; k < n; ++k) all.push_back(bulge(k));
                return AddCurvedFace(b, e, points, all);
            }
            for (int k = 0; k + 1 < n && reply.error.empty(); ++k) {
                if (bulge(k) == 0) AddFace(b, e, {points[size_t(k)], points[size_t(k) + 1]});
                else AddCurvedFace(b, e, {points[size_t(k)], points[size_t(k) + 1]}, {bulge(k), 0.0});
            }
            return;
        }
        case dimeBase::dimeArcType: {
            auto* a = static_cast<dimeArc*>(e);
            dimeVec3f c;
            a->getCenter(c);
            return AddArc(b, a, c, a->getRadius(), a->getStartAngle(), a->getEndAngle());
        }
        case dimeBase::dimeCircleType: {
            auto* c = static_cast<dimeCircle*>(e);
            return AddArc(b, c, c->getCenter(), c->getRadius(), 0, 360);
        }
        case dimeBase::dimeEllipseType: {
            auto* el = static_cast<dimeEllipse*>(e);
            DxfReplyEllipse out;
            out.colour = el->getColorNumber();
            out.layer = el->getLayerName() ? el->getLayerName() : "";
            out.centre = P(el->getCenter());
            out.major = P(el->getMajorAxisEndpoint());
            out.normal = P(el->getExtrusionDir());
            out.ratio = el->getMinorMajorRatio();
            out.start = el->getStartParam();
            out.end = el->getEndParam();
            const double values[] = {out.centre.x, out.centre.y, out.centre.z, out.major.x, out.major.y, out.major.z,
                                     out.normal.x, out.normal.y, out.normal.z, out.ratio, out.start, out.end};
            for (double v : values)
                if (!std::isfinite(v)) return;
            b.ellipses.push_back(std::move(out));
            return;
        }
        case dimeBase::dimeLineType: {
            auto* l = static_cast<dimeLine*>(e);
            return AddFace(b, e, {P(l->getCoords(0)), P(l->getCoords(1))});
        }
        default: return;
        }
    }

    // Gives the library the drawing: a text drawing as it is, a binary one
    // as its text form in a file of its own (`text`, closed by the caller).
    // False when the file cannot be read or, with reply.error set, a binary
    // drawing cannot be turned into text.
    bool Open(const char* path, dimeInput& in, TextFile& text) {
        FILE* f = std::fopen(path, "rb");
        if (!f) return false;
        std::string bytes(kDxfBinarySentinelSize, '\0');
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
        if (!IsBinaryDxf(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) {
            std::fclose(f);
            return in.setFile(path);
        }
        long size = -1;
        if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
        if (size > kMaxBinaryBytes) {
            std::fclose(f);
            reply.error = "The binary drawing is larger than 256 MB";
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
        reply.error = DxfBinaryToText(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), form);
        if (!reply.error.empty()) return false;
        bytes.clear();
        bytes.shrink_to_fit();
        text.reset(std::tmpfile());
        if (!text || std::fwrite(form.data(), 1, form.size(), text.get()) != form.size() || std::fflush(text.get()) != 0)
            return false;
        std::rewind(text.get());
        return in.setFileHandle(text.get());
    }

    bool Read(const char* path) {
        TextFile text;  // outlives the library's input that reads it
        dimeInput in;
        if (!Open(path, in, text) || !model.read(&in)) return false;
        for (int k = 0; k < model.getNumLayers(); ++k) {
            const dimeLayer* l = model.getLayer(k);
            if (l && l->getLayerName()) reply.layers.push_back({l->getLayerName(), l->getColorNumber()});
        }
        auto* blocks = static_cast<dimeBlocksSection*>(model.findSection("BLOCKS"));
        for (int k = 0; blocks && k < blocks->getNumBlocks() && reply.error.empty(); ++k) {
            dimeBlock* b = blocks->getBlock(k);
            if (!b || !b->getName() || !*b->getName()) continue;
            DxfReplyBlock rb;
            rb.name = b->getName();
            rb.base = P(b->getBasePoint());
            for (int i = 0; i < b->getNumEntities() && reply.error.empty(); ++i) AddEntity(rb, b->getEntity(i));
            reply.blocks.push_back(std::move(rb));
        }
        DxfReplyBlock top;
        top.name = DXFCONV_MODEL_BLOCK;
        auto* s = static_cast<dimeEntitiesSection*>(model.findSection("ENTITIES"));
        for (int k = 0; s && k < s->getNumEntities() && reply.error.empty(); ++k) AddEntity(top, s->getEntity(k));
        reply.blocks.push_back(std::move(top));
        return true;
    }
};

}  // namespace

// dime keeps what it had read of a damaged drawing; those blocks are the library's.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdime.so\n"; }

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fw-dxf-read DRAWING\n");
        return 2;
    }
    int status = 1;
    {
        auto* r = new Reader;
        // A binary drawing that could not be turned into text is told why.
        if (r->Read(argv[1]) || !r->reply.error.empty()) status = WriteReplyToStdout(WriteDxfReply(r->reply)) ? 0 : 1;
        // The model is left to the end of the process: its records are freed with it.
    }
    // Leave without the exit-time leak check: the library keeps its records.
    _exit(status);
}
