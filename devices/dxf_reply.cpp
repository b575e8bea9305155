#include "devices/dxf_reply.h"

#include <cmath>
#include <cstring>

namespace {

void PutBytes(std::string& s, const void* p, size_t n) { s.append(static_cast<const char*>(p), n); }
void PutI32(std::string& s, int32_t v) {
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(uint32_t(v) >> 24)};
    PutBytes(s, b, 4);
}
void PutU16(std::string& s, uint16_t v) {
    uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    PutBytes(s, b, 2);
}
void PutDouble(std::string& s, double v) {
    uint64_t u;
    std::memcpy(&u, &v, 8);
    for (int k = 0; k < 8; ++k) s.push_back(char(uint8_t(u >> (8 * k))));
}
void PutText(std::string& s, const std::string& t) {
    std::string cut = t.substr(0, std::min(t.find('\0'), size_t(kDxfReplyTextMax)));
    PutU16(s, uint16_t(cut.size()));
    s += cut;
}
void PutPoint(std::string& s, const DxfReplyPoint& p) {
    PutDouble(s, p.x);
    PutDouble(s, p.y);
    PutDouble(s, p.z);
}

// A cursor over the hostile bytes: every read is bounded and remembers the first fault.
struct Cursor {
    const uint8_t* p;
    size_t left;
    std::string fault;

    bool Take(void* out, size_t n) {
        if (!fault.empty()) return false;
        if (n > left) {
            fault = "the reply ends early";
            return false;
        }
        std::memcpy(out, p, n);
        p += n;
        left -= n;
        return true;
    }
    uint8_t U8() {
        uint8_t v = 0;
        Take(&v, 1);
        return v;
    }
    uint16_t U16() {
        uint8_t b[2] = {};
        Take(b, 2);
        return uint16_t(b[0] | b[1] << 8);
    }
    int32_t I32() {
        uint8_t b[4] = {};
        Take(b, 4);
        return int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    }
    double Double() {
        uint8_t b[8] = {};
        Take(b, 8);
        uint64_t u = 0;
        for (int k = 0; k < 8; ++k) u |= uint64_t(b[k]) << (8 * k);
        double v;
        std::memcpy(&v, &u, 8);
        if (fault.empty() && !std::isfinite(v)) fault = "a coordinate is not a finite number";
        return v;
    }
    std::string Text() {
        uint16_t n = U16();
        if (n > kDxfReplyTextMax) {
            if (fault.empty()) fault = "a name is too long";
            return {};
        }
        std::string t(n, '\0');
        if (n && !Take(t.data(), n)) return {};
        if (t.find('\0') != std::string::npos && fault.empty()) fault = "a name holds a zero byte";
        return t;
    }
    DxfReplyPoint Point() {
        DxfReplyPoint q;
        q.x = Double();
        q.y = Double();
        q.z = Double();
        return q;
    }
};

}  // namespace

std::string WriteDxfReply(const DxfReply& reply) {
    std::string s(kDxfReplyMagic, sizeof kDxfReplyMagic);
    for (const DxfReplyLayer& l : reply.layers) {
        s.push_back(char(DXFREPLY_LAYER));
        PutText(s, l.name);
        PutI32(s, l.colour);
    }
    for (const DxfReplyBlock& b : reply.blocks) {
        s.push_back(char(DXFREPLY_BLOCK));
        PutText(s, b.name);
        PutPoint(s, b.base);
        for (const DxfReplyInsert& i : b.inserts) {
            s.push_back(char(DXFREPLY_INSERT));
            PutText(s, i.block);
            PutPoint(s, i.at);
            PutPoint(s, i.scale);
            PutDouble(s, i.rotation);
        }
        for (const DxfReplyFace& f : b.faces) {
            if (f.corners.empty() || f.corners.size() > size_t(kDxfReplyMaxCorners)) continue;
            s.push_back(char(DXFREPLY_FACE));
            PutI32(s, f.colour);
            PutText(s, f.layer);
            PutU16(s, uint16_t(f.corners.size()));
            for (const DxfReplyPoint& p : f.corners) PutPoint(s, p);
        }
    }
    if (!reply.error.empty()) {
        s.push_back(char(DXFREPLY_ERROR));
        PutText(s, reply.error);
    }
    s.push_back(char(DXFREPLY_END));
    return s;
}

std::string ReadDxfReply(const uint8_t* bytes, size_t size, DxfReply& out) {
    out = DxfReply{};
    if (!bytes || size < sizeof kDxfReplyMagic || std::memcmp(bytes, kDxfReplyMagic, sizeof kDxfReplyMagic) != 0)
        return "the reply does not start as a drawing reply";
    Cursor c{bytes + sizeof kDxfReplyMagic, size - sizeof kDxfReplyMagic, {}};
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
            b.base = c.Point();
            if (c.fault.empty() && b.name.empty()) c.fault = "a block has no name";
            out.blocks.push_back(std::move(b));
            break;
        }
        case DXFREPLY_FACE: {
            if (out.blocks.empty()) return "a face comes before any block";
            DxfReplyFace f;
            f.colour = c.I32();
            f.layer = c.Text();
            uint16_t n = c.U16();
            if (c.fault.empty() && (n == 0 || n > kDxfReplyMaxCorners)) return "a face has " + std::to_string(n) + " corners";
            if (c.fault.empty() && size_t(n) * 24 > c.left) return "the reply ends early";
            for (uint16_t k = 0; k < n && c.fault.empty(); ++k) f.corners.push_back(c.Point());
            out.blocks.back().faces.push_back(std::move(f));
            break;
        }
        case DXFREPLY_INSERT: {
            if (out.blocks.empty()) return "an insert comes before any block";
            DxfReplyInsert i;
            i.block = c.Text();
            i.at = c.Point();
            i.scale = c.Point();
            i.rotation = c.Double();
            out.blocks.back().inserts.push_back(std::move(i));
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
