// fw-dxf-read PATH: reads a DXF drawing (ASCII or binary) with the dime
// library and writes what the converter library takes of it to standard
// output as a drawing reply (devices/dxf_reply.h). The converter runs it as
// a process of its own: a crash of the library on a damaged drawing ends
// this process, never the program that imports.
//
// Exit status: 0 the reply was written (it may carry an error record), 1 the
// drawing could not be read, 2 wrong arguments.
#include <dime/Input.h>
#include <dime/Layer.h>
#include <dime/Model.h>
#include <dime/entities/3DFace.h>
#include <dime/entities/Arc.h>
#include <dime/entities/Circle.h>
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
#include <string>

#include "devices/dxf_library.h"
#include "devices/dxf_reply.h"
#include "devices/reader_program.h"

namespace {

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
            std::vector<DxfReplyPoint> corners;
            for (int i = 0; i < face->numIndices(); ++i) {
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
        case dimeBase::dimeLineType: {
            auto* l = static_cast<dimeLine*>(e);
            return AddFace(b, e, {P(l->getCoords(0)), P(l->getCoords(1))});
        }
        default: return;
        }
    }

    bool Read(const char* path) {
        dimeInput in;
        if (!in.setFile(path) || !model.read(&in)) return false;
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
        if (r->Read(argv[1])) status = WriteReplyToStdout(WriteDxfReply(r->reply)) ? 0 : 1;
        // The model is left to the end of the process: its records are freed with it.
    }
    // Leave without the exit-time leak check: the library keeps its records.
    _exit(status);
}
