/*
 * Turns a scene reply into its byte stream and back again. The writer emits each mesh followed
 * directly by its faces, then the instances, an error text if there is one, and the end tag. The
 * reader walks the records with one cursor and relies on that order: a face joins the mesh read
 * last, and an instance may name only a mesh already read. It stops at the first fault, so `out`
 * may be partly filled when the returned text is not empty.
 */
#include "devices/vrml_reply.h"

#include <cstring>

#include "devices/reply_stream.h"

std::string WriteVrmlReply(const VrmlReply& reply) {
    std::string s(kVrmlReplyMagic, sizeof kVrmlReplyMagic);
    for (const VrmlReplyMesh& m : reply.meshes) {
        PutReplyU8(s, VRMLREPLY_MESH);
        PutReplyText(s, m.name, kVrmlReplyTextMax);
        for (const VrmlReplyFace& f : m.faces) {
            // The reader refuses a whole reply over one such face, so it is dropped here; its mesh
            // stays, which keeps the mesh numbers valid.
            if (f.corners.size() < 3 || f.corners.size() > size_t(kVrmlReplyMaxCorners)) continue;
            PutReplyU8(s, VRMLREPLY_FACE);
            for (uint8_t c : f.rgb) PutReplyU8(s, c);
            PutReplyU16(s, uint16_t(f.corners.size()));
            for (const VrmlReplyPoint& p : f.corners) {
                PutReplyDouble(s, p.x);
                PutReplyDouble(s, p.y);
                PutReplyDouble(s, p.z);
            }
        }
    }
    for (const VrmlReplyInstance& i : reply.instances) {
        PutReplyU8(s, VRMLREPLY_INSTANCE);
        PutReplyU32(s, i.mesh);
        for (double v : i.m) PutReplyDouble(s, v);
    }
    if (!reply.error.empty()) {
        PutReplyU8(s, VRMLREPLY_ERROR);
        PutReplyText(s, reply.error, kVrmlReplyTextMax);
    }
    PutReplyU8(s, VRMLREPLY_END);
    return s;
}

std::string ReadVrmlReply(const uint8_t* bytes, size_t size, VrmlReply& out) {
    out = VrmlReply{};
    if (!bytes || size < sizeof kVrmlReplyMagic || std::memcmp(bytes, kVrmlReplyMagic, sizeof kVrmlReplyMagic) != 0)
        return "the reply does not start as a scene reply";
    ReplyCursor c{bytes + sizeof kVrmlReplyMagic, size - sizeof kVrmlReplyMagic, kVrmlReplyTextMax, kVrmlReplyMaxValue, {}};
    int64_t items = 0;
    for (;;) {
        uint8_t tag = c.U8();
        if (!c.fault.empty()) return c.fault;
        if (tag == VRMLREPLY_END) return c.left == 0 ? std::string() : "bytes follow the end of the reply";
        // One count covers records of all kinds together.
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
            // A corner is three 8-byte doubles, so 255 corners need 6120 bytes; a count the
            // remaining bytes cannot hold fails before any corner is stored.
            if (c.fault.empty() && size_t(n) * 24 > c.left) return "the reply ends early";
            // Braces evaluate left to right, which keeps x, y, z in stream order.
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
            // An empty text would read as no error at all, so it gets a stand-by reason.
            if (c.fault.empty() && out.error.empty()) out.error = "the scene is damaged";
            break;
        default: return "the reply holds an unknown record";
        }
        if (!c.fault.empty()) return c.fault;
    }
}
