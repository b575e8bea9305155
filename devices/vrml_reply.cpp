#include "devices/vrml_reply.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

void PutU8(std::string& s, uint8_t v) { s.push_back(char(v)); }
void PutU16(std::string& s, uint16_t v) {
    s.push_back(char(uint8_t(v)));
    s.push_back(char(uint8_t(v >> 8)));
}
void PutU32(std::string& s, uint32_t v) {
    for (int k = 0; k < 4; ++k) s.push_back(char(uint8_t(v >> (8 * k))));
}
void PutDouble(std::string& s, double v) {
    uint64_t u;
    std::memcpy(&u, &v, 8);
    for (int k = 0; k < 8; ++k) s.push_back(char(uint8_t(u >> (8 * k))));
}
void PutText(std::string& s, const std::string& t) {
    std::string cut = t.substr(0, std::min(t.find('\0'), size_t(kVrmlReplyTextMax)));
    PutU16(s, uint16_t(cut.size()));
    s += cut;
}

// A cursor over the hostile bytes: every read is bounded and keeps the first fault.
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
    uint32_t U32() {
        uint8_t b[4] = {};
        Take(b, 4);
        return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    }
    double Double() {
        uint8_t b[8] = {};
        Take(b, 8);
        uint64_t u = 0;
        for (int k = 0; k < 8; ++k) u |= uint64_t(b[k]) << (8 * k);
        double v;
        std::memcpy(&v, &u, 8);
        if (fault.empty() && !(std::isfinite(v) && std::fabs(v) <= kVrmlReplyMaxValue))
            fault = "a coordinate is not a number of a usable size";
        return v;
    }
    std::string Text() {
        uint16_t n = U16();
        if (n > kVrmlReplyTextMax) {
            if (fault.empty()) fault = "a name is too long";
            return {};
        }
        std::string t(n, '\0');
        if (n && !Take(t.data(), n)) return {};
        if (t.find('\0') != std::string::npos && fault.empty()) fault = "a name holds a zero byte";
        return t;
    }
};

}  // namespace

std::string WriteVrmlReply(const VrmlReply& reply) {
    std::string s(kVrmlReplyMagic, sizeof kVrmlReplyMagic);
    for (const VrmlReplyMesh& m : reply.meshes) {
        PutU8(s, VRMLREPLY_MESH);
        PutText(s, m.name);
        for (const VrmlReplyFace& f : m.faces) {
            if (f.corners.size() < 3 || f.corners.size() > size_t(kVrmlReplyMaxCorners)) continue;
            PutU8(s, VRMLREPLY_FACE);
            for (uint8_t c : f.rgb) PutU8(s, c);
            PutU16(s, uint16_t(f.corners.size()));
            for (const VrmlReplyPoint& p : f.corners) {
                PutDouble(s, p.x);
                PutDouble(s, p.y);
                PutDouble(s, p.z);
            }
        }
    }
    for (const VrmlReplyInstance& i : reply.instances) {
        PutU8(s, VRMLREPLY_INSTANCE);
        PutU32(s, i.mesh);
        for (double v : i.m) PutDouble(s, v);
    }
    if (!reply.error.empty()) {
        PutU8(s, VRMLREPLY_ERROR);
        PutText(s, reply.error);
    }
    PutU8(s, VRMLREPLY_END);
    return s;
}

std::string ReadVrmlReply(const uint8_t* bytes, size_t size, VrmlReply& out) {
    out = VrmlReply{};
    if (!bytes || size < sizeof kVrmlReplyMagic || std::memcmp(bytes, kVrmlReplyMagic, sizeof kVrmlReplyMagic) != 0)
        return "the reply does not start as a scene reply";
    Cursor c{bytes + sizeof kVrmlReplyMagic, size - sizeof kVrmlReplyMagic, {}};
    int64_t items = 0;
    for (;;) {
        uint8_t tag = c.U8();
        if (!c.fault.empty()) return c.fault;
        if (tag == VRMLREPLY_END) return c.left == 0 ? std::string() : "bytes follow the end of the reply";
        if (++items > kVrmlReplyMaxItems) return "the reply holds too many items";
        switch (tag) {
        case VRMLREPLY_MESH: {
            VrmlReplyMesh m;
            m.name = c.Text();
            out.meshes.push_back(std::move(m));
            break;
        }
        case VRMLREPLY_FACE: {
            if (out.meshes.empty()) return "a face comes before any mesh";
            VrmlReplyFace f;
            for (uint8_t& v : f.rgb) v = c.U8();
            uint16_t n = c.U16();
            if (c.fault.empty() && (n < 3 || n > kVrmlReplyMaxCorners)) return "a face has " + std::to_string(n) + " corners";
            if (c.fault.empty() && size_t(n) * 24 > c.left) return "the reply ends early";
            for (uint16_t k = 0; k < n && c.fault.empty(); ++k) f.corners.push_back({c.Double(), c.Double(), c.Double()});
            out.meshes.back().faces.push_back(std::move(f));
            break;
        }
        case VRMLREPLY_INSTANCE: {
            VrmlReplyInstance i;
            i.mesh = c.U32();
            for (double& v : i.m) v = c.Double();
            if (c.fault.empty() && i.mesh >= out.meshes.size()) return "an instance names a mesh that is not there";
            out.instances.push_back(i);
            break;
        }
        case VRMLREPLY_ERROR:
            out.error = c.Text();
            if (c.fault.empty() && out.error.empty()) out.error = "the scene is damaged";
            break;
        default: return "the reply holds an unknown record";
        }
        if (!c.fault.empty()) return c.fault;
    }
}
