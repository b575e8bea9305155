#include "devices/dxf_reply.h"

#include <cmath>
#include <cstring>

#include "devices/reply_stream.h"

namespace {

void PutPoint(std::string& s, const DxfReplyPoint& p) {
    PutReplyDouble(s, p.x);
    PutReplyDouble(s, p.y);
    PutReplyDouble(s, p.z);
}

DxfReplyPoint Point(ReplyCursor& c) {
    DxfReplyPoint q;
    q.x = c.Double();
    q.y = c.Double();
    q.z = c.Double();
    return q;
}

}  // namespace

std::string WriteDxfReply(const DxfReply& reply) {
    std::string s(kDxfReplyMagic, sizeof kDxfReplyMagic);
    for (const DxfReplyLayer& l : reply.layers) {
        s.push_back(char(DXFREPLY_LAYER));
        PutReplyText(s, l.name, kDxfReplyTextMax);
        PutReplyU32(s, uint32_t(l.colour));
    }
    for (const DxfReplyBlock& b : reply.blocks) {
        s.push_back(char(DXFREPLY_BLOCK));
        PutReplyText(s, b.name, kDxfReplyTextMax);
        PutPoint(s, b.base);
        for (const DxfReplyInsert& i : b.inserts) {
            s.push_back(char(DXFREPLY_INSERT));
            PutReplyText(s, i.block, kDxfReplyTextMax);
            PutPoint(s, i.at);
            PutPoint(s, i.scale);
            PutReplyDouble(s, i.rotation);
            PutReplyText(s, i.layer, kDxfReplyTextMax);
            PutReplyU32(s, uint32_t(i.colour));
        }
        for (const DxfReplyEllipse& e : b.ellipses) {
            s.push_back(char(DXFREPLY_ELLIPSE));
            PutReplyU32(s, uint32_t(e.colour));
            PutReplyText(s, e.layer, kDxfReplyTextMax);
            PutPoint(s, e.centre);
            PutPoint(s, e.major);
            PutPoint(s, e.normal);
            PutReplyDouble(s, e.ratio);
            PutReplyDouble(s, e.start);
            PutReplyDouble(s, e.end);
        }
        for (const DxfReplyFace& f : b.faces) {
            if (f.corners.empty() || f.corners.size() > size_t(kDxfReplyMaxCorners)) continue;
            const bool curved = f.bulges.size() == f.corners.size();
            s.push_back(char(curved ? DXFREPLY_CURVED_FACE : DXFREPLY_FACE));
            PutReplyU32(s, uint32_t(f.colour));
            PutReplyText(s, f.layer, kDxfReplyTextMax);
            PutReplyU16(s, uint16_t(f.corners.size()));
            for (const DxfReplyPoint& p : f.corners) PutPoint(s, p);
            if (curved)
                for (double b : f.bulges) PutReplyDouble(s, b);
        }
    }
    if (!reply.error.empty()) {
        s.push_back(char(DXFREPLY_ERROR));
        PutReplyText(s, reply.error, kDxfReplyTextMax);
    }
    s.push_back(char(DXFREPLY_END));
    return s;
}

std::string ReadDxfReply(const uint8_t* bytes, size_t size, DxfReply& out) {
    out = DxfReply{};
    if (!bytes || size < sizeof kDxfReplyMagic || std::memcmp(bytes, kDxfReplyMagic, sizeof kDxfReplyMagic) != 0)
        return "the reply does not start as a drawing reply";
    ReplyCursor c{bytes + sizeof kDxfReplyMagic, size - sizeof kDxfReplyMagic, kDxfReplyTextMax, HUGE_VAL, {}};
    int64_t items = 0;
    for (;;) {
        uint8_t tag = c.U8();
        if (!c.fault.empty()) return c.fault;
        if (tag == DXFREPLY_END) return c.left == 0 ? std::string() : "bytes follow the end of the reply";
        if (++items > kDxfReplyMaxItems) return "the reply holds too many items";
        switch (tag) {
        case DXFREPLY_LAYER: {
            DxfReplyLayer l;
            l.name = c.Text();
            l.colour = c.I32();
            out.layers.push_back(std::move(l));
            break;
        }
        case DXFREPLY_BLOCK: {
            DxfReplyBlock b;
            b.name = c.Text();
            b.base = Point(c);
            if (c.fault.empty() && b.name.empty()) c.fault = "a block has no name";
            out.blocks.push_back(std::move(b));
            break;
        }
        case DXFREPLY_FACE:
        case DXFREPLY_CURVED_FACE: {
            if (out.blocks.empty()) return "a face comes before any block";
            DxfReplyFace f;
            f.colour = c.I32();
            f.layer = c.Text();
            uint16_t n = c.U16();
            if (c.fault.empty() && (n == 0 || n > kDxfReplyMaxCorners)) return "a face has " + std::to_string(n) + " corners";
            if (c.fault.empty() && size_t(n) * 24 > c.left) return "the reply ends early";
            for (uint16_t k = 0; k < n && c.fault.empty(); ++k) f.corners.push_back(Point(c));
            if (tag == DXFREPLY_CURVED_FACE) {
                if (c.fault.empty() && size_t(n) * 8 > c.left) return "the reply ends early";
                for (uint16_t k = 0; k < n && c.fault.empty(); ++k) f.bulges.push_back(c.Double());
            }
            out.blocks.back().faces.push_back(std::move(f));
            break;
        }
        case DXFREPLY_INSERT: {
            if (out.blocks.empty()) return "an insert comes before any block";
            DxfReplyInsert i;
            i.block = c.Text();
            i.at = Point(c);
            i.scale = Point(c);
            i.rotation = c.Double();
            i.layer = c.Text();
            i.colour = c.I32();
            out.blocks.back().inserts.push_back(std::move(i));
            break;
        }
        case DXFREPLY_ELLIPSE: {
            if (out.blocks.empty()) return "an ellipse comes before any block";
            DxfReplyEllipse e;
            e.colour = c.I32();
            e.layer = c.Text();
            e.centre = Point(c);
            e.major = Point(c);
            e.normal = Point(c);
            e.ratio = c.Double();
            e.start = c.Double();
            e.end = c.Double();
            out.blocks.back().ellipses.push_back(std::move(e));
            break;
        }
        case DXFREPLY_ERROR:
            out.error = c.Text();
            if (c.fault.empty() && out.error.empty()) out.error = "the drawing is damaged";
            break;
        default: return "the reply holds an unknown record";
        }
        if (!c.fault.empty()) return c.fault;
    }
}
