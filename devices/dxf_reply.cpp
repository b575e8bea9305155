/*
 * Encodes a drawing reply as tagged records and decodes such bytes again, checking them on the
 * way. The writer's methods append to one string, each putting its tag first and then its fields
 * in the order the reading side takes them, so the two sides must change together. Inserts,
 * ellipses and faces carry no block name of their own: they belong to the last block written or
 * read before them. A full read can note just where faces start, and the single-face read later
 * decodes one from there through the same field parser.
 */
#include "devices/dxf_reply.h"

#include <cmath>
#include <cstring>

#include "devices/reply_stream.h"

namespace {

// A corner's three doubles, and a bulge's one, in the stream.
constexpr size_t kPointBytes = 24, kBulgeBytes = 8;

void PutPoint(std::string& s, const DxfReplyPoint& p) {
    PutReplyDouble(s, p.x);
    PutReplyDouble(s, p.y);
    PutReplyDouble(s, p.z);
}

// Each read moves the cursor on, so the three stay separate statements in the order PutPoint
// writes them.
DxfReplyPoint Point(ReplyCursor& c) {
    DxfReplyPoint q;
    q.x = c.Double();
    q.y = c.Double();
    q.z = c.Double();
    return q;
}

// Needs `at` <= `size`: the subtraction is unsigned and would wrap to a huge count of bytes left.
// Both callers check this first.
ReplyCursor CursorAt(const uint8_t* bytes, size_t size, size_t at) {
    return ReplyCursor{bytes + at, size - at, kDxfReplyTextMax, HUGE_VAL, {}};
}

// The fields of a face record after its tag; "" or what is wrong with them.
std::string FaceFields(ReplyCursor& c, uint8_t tag, DxfReplyFace& f) {
    f.colour = c.I32();
    f.layer = c.Text();
    uint16_t n = c.U16();
    // The faults found here are returned without being put in c.fault, so a caller must test the
    // returned text, not the cursor.
    if (c.fault.empty() && (n == 0 || n > kDxfReplyMaxCorners)) return "a face has " + std::to_string(n) + " corners";
    // Checked before any corner is stored: 3 corners need 72 bytes, and a curved face then needs
    // 24 more for its bulges.
    if (c.fault.empty() && size_t(n) * kPointBytes > c.left) return "the reply ends early";
    for (uint16_t k = 0; k < n && c.fault.empty(); ++k) f.corners.push_back(Point(c));
    if (tag == DXFREPLY_CURVED_FACE) {
        if (c.fault.empty() && size_t(n) * kBulgeBytes > c.left) return "the reply ends early";
        for (uint16_t k = 0; k < n && c.fault.empty(); ++k) f.bulges.push_back(c.Double());
    }
    return c.fault;
}

}  // namespace

// The length is given because the magic has no closing zero byte.
DxfReplyWriter::DxfReplyWriter() : s_(kDxfReplyMagic, sizeof kDxfReplyMagic) {}

void DxfReplyWriter::Layer(const DxfReplyLayer& l) {
    s_.push_back(char(DXFREPLY_LAYER));
    PutReplyText(s_, l.name, kDxfReplyTextMax);
    PutReplyU32(s_, uint32_t(l.colour));
}

void DxfReplyWriter::Block(const std::string& name, const DxfReplyPoint& base) {
    s_.push_back(char(DXFREPLY_BLOCK));
    PutReplyText(s_, name, kDxfReplyTextMax);
    PutPoint(s_, base);
}

void DxfReplyWriter::Face(const DxfReplyFace& f) {
    // Leaves before the tag is written, so a skipped face puts no part of a record in the stream;
    // a count of 0 would make the reader refuse the whole reply.
    if (f.corners.empty() || f.corners.size() > size_t(kDxfReplyMaxCorners)) return;
    // A bulge count that differs from the corner count, such as 3 bulges for 4 corners, gives a
    // plain face and the bulges are dropped.
    const bool curved = f.bulges.size() == f.corners.size();
    s_.push_back(char(curved ? DXFREPLY_CURVED_FACE : DXFREPLY_FACE));
    PutReplyU32(s_, uint32_t(f.colour));
    PutReplyText(s_, f.layer, kDxfReplyTextMax);
    PutReplyU16(s_, uint16_t(f.corners.size()));
    for (const DxfReplyPoint& p : f.corners) PutPoint(s_, p);
    if (curved)
        for (double b : f.bulges) PutReplyDouble(s_, b);
}

void DxfReplyWriter::Insert(const DxfReplyInsert& i) {
    s_.push_back(char(DXFREPLY_INSERT));
    PutReplyText(s_, i.block, kDxfReplyTextMax);
    PutPoint(s_, i.at);
    PutPoint(s_, i.scale);
    PutReplyDouble(s_, i.rotation);
    PutReplyText(s_, i.layer, kDxfReplyTextMax);
    PutReplyU32(s_, uint32_t(i.colour));
}

void DxfReplyWriter::Ellipse(const DxfReplyEllipse& e) {
    s_.push_back(char(DXFREPLY_ELLIPSE));
    PutReplyU32(s_, uint32_t(e.colour));
    PutReplyText(s_, e.layer, kDxfReplyTextMax);
    PutPoint(s_, e.centre);
    PutPoint(s_, e.major);
    PutPoint(s_, e.normal);
    PutReplyDouble(s_, e.ratio);
    PutReplyDouble(s_, e.start);
    PutReplyDouble(s_, e.end);
}

void DxfReplyWriter::Error(const std::string& text) {
    s_.push_back(char(DXFREPLY_ERROR));
    PutReplyText(s_, text, kDxfReplyTextMax);
}

// Call it once, after everything else, since the reader accepts no byte after the end tag. The
// reference is to the writer's own string and lasts only as long as the writer.
const std::string& DxfReplyWriter::End() {
    s_.push_back(char(DXFREPLY_END));
    return s_;
}

// Faces come from `faces` alone, so a reply read with kOffsets would be written without them. The
// order between a block's inserts, ellipses and faces is not kept.
std::string WriteDxfReply(const DxfReply& reply) {
    DxfReplyWriter w;
    for (const DxfReplyLayer& l : reply.layers) w.Layer(l);
    for (const DxfReplyBlock& b : reply.blocks) {
        w.Block(b.name, b.base);
        for (const DxfReplyInsert& i : b.inserts) w.Insert(i);
        for (const DxfReplyEllipse& e : b.ellipses) w.Ellipse(e);
        for (const DxfReplyFace& f : b.faces) w.Face(f);
    }
    if (!reply.error.empty()) w.Error(reply.error);
    return w.End();
}

std::string ReadDxfReply(const uint8_t* bytes, size_t size, DxfReply& out, DxfReplyFaces faces) {
    // On failure `out` keeps what was read up to the fault, so it is complete only when "" is
    // returned.
    out = DxfReply{};
    if (!bytes || size < sizeof kDxfReplyMagic || std::memcmp(bytes, kDxfReplyMagic, sizeof kDxfReplyMagic) != 0)
        return "the reply does not start as a drawing reply";
    // Face records are found again by their offset, which a uint32 holds.
    if (size > size_t(kDxfReplyMaxBytes)) return "the reply is too large";
    ReplyCursor c = CursorAt(bytes, size, sizeof kDxfReplyMagic);
    int64_t items = 0;
    for (;;) {
        // Taken before the tag is read, so it is the tag's own offset: with 100 bytes and 92 left
        // after the magic, the first record is at 8.
        const size_t at = size - c.left;
        uint8_t tag = c.U8();
        if (!c.fault.empty()) return c.fault;
        if (tag == DXFREPLY_END) return c.left == 0 ? std::string() : "bytes follow the end of the reply";
        // One count covers records of all kinds but the end record.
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
            // Set as a cursor fault so that the check after the switch ends the read; an earlier
            // fault is kept.
            if (c.fault.empty() && b.name.empty()) c.fault = "a block has no name";
            out.blocks.push_back(std::move(b));
            break;
        }
        case DXFREPLY_FACE:
        case DXFREPLY_CURVED_FACE: {
            // back() on an empty list is undefined, so a block must exist first.
            if (out.blocks.empty()) return "a face comes before any block";
            DxfReplyFace f;
            const std::string why = FaceFields(c, tag, f);
            if (!why.empty()) return why;
            if (faces == DxfReplyFaces::kKept)
                out.blocks.back().faces.push_back(std::move(f));
            else
                out.blocks.back().faceRecords.push_back(uint32_t(at));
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
            // A filled error is the only sign of this record, as the read goes on and can still
            // return "". With several such records the last text stays.
            if (c.fault.empty() && out.error.empty()) out.error = "the drawing is damaged";
            break;
        default: return "the reply holds an unknown record";
        }
        if (!c.fault.empty()) return c.fault;
    }
}

bool ReadDxfReplyFace(const uint8_t* bytes, size_t size, uint32_t offset, DxfReplyFace& out) {
    out = DxfReplyFace{};
    // The lower bound matters because the magic itself holds 'F' bytes, at 0 and 4, that would
    // pass for a face tag.
    if (!bytes || offset < sizeof kDxfReplyMagic || offset >= size) return false;
    ReplyCursor c = CursorAt(bytes, size, offset);
    const uint8_t tag = c.U8();
    // The fields are parsed only after a face tag, straight into `out`, which is why a failure
    // clears it again.
    if ((tag != DXFREPLY_FACE && tag != DXFREPLY_CURVED_FACE) || !FaceFields(c, tag, out).empty()) {
        out = DxfReplyFace{};
        return false;
    }
    return true;
}
