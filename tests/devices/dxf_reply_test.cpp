/*
 * Checks the reply writer and reader against each other, then the reader alone against damaged
 * bytes. A sample reply with two layers and two blocks is written to a byte string and read back
 * into a fresh DxfReply. The reader reports through its returned text, which is empty when it
 * accepted the bytes and holds a reason when it did not. The reply's own error field is separate
 * data that travels inside the bytes.
 */
#include "devices/dxf_reply.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

// Neighbouring fields mostly hold different values so that mixed-up ones can be told apart: the
// insert has position (4, 5, 6), scale (-1, 1, 2) and rotation 90. The negative scale and normal
// must keep their signs.
DxfReply Sample() {
    DxfReply r;
    r.layers = {{"0", 7}, {"WALLS", 1}};
    DxfReplyBlock b;
    b.name = "DOOR";
    b.base = {1, 2, 3};
    b.faces.push_back({256, "WALLS", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}});
    b.inserts.push_back({"KNOB", {4, 5, 6}, {-1, 1, 2}, 90, "WALLS", 0});
    b.ellipses.push_back({5, "0", {1, 1, 0}, {3, 0, 0}, {0, 0, -1}, 0.25, 0.5, 2.5});
    r.blocks.push_back(b);
    // A face of two corners with an empty layer name is valid, whereas a block with an empty name
    // is refused further down. The ellipses are left out of the initialiser and so start empty.
    r.blocks.push_back({"*MODEL", {}, {{3, "", {{0, 0, 0}, {0, 0, 1}}}}, {}});
    return r;
}

// The size goes along with the pointer because a reply holds zero bytes that would end a C string
// early.
std::string Read(const std::string& bytes, DxfReply& out) {
    return ReadDxfReply(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out);
}

TEST(DxfReply, RoundTripKeepsEveryField) {
    DxfReply back;
    ASSERT_EQ(Read(WriteDxfReply(Sample()), back), "");
    ASSERT_EQ(back.layers.size(), 2u);
    EXPECT_EQ(back.layers[1].name, "WALLS");
    EXPECT_EQ(back.layers[1].colour, 1);
    ASSERT_EQ(back.blocks.size(), 2u);
    const DxfReplyBlock& b = back.blocks[0];
    EXPECT_EQ(b.name, "DOOR");
    EXPECT_EQ(b.base.z, 3);
    ASSERT_EQ(b.faces.size(), 1u);
    EXPECT_EQ(b.faces[0].layer, "WALLS");
    ASSERT_EQ(b.faces[0].corners.size(), 3u);
    EXPECT_EQ(b.faces[0].corners[2].y, 1);
    ASSERT_EQ(b.inserts.size(), 1u);
    EXPECT_EQ(b.inserts[0].block, "KNOB");
    EXPECT_EQ(b.inserts[0].scale.x, -1);
    EXPECT_EQ(b.inserts[0].rotation, 90);
    EXPECT_EQ(b.inserts[0].layer, "WALLS");
    EXPECT_EQ(b.inserts[0].colour, 0);
    ASSERT_EQ(b.ellipses.size(), 1u);
    EXPECT_EQ(b.ellipses[0].colour, 5);
    EXPECT_EQ(b.ellipses[0].major.x, 3);
    EXPECT_EQ(b.ellipses[0].normal.z, -1);
    // Exact comparison works here because 0.25, 0.5 and 2.5 have exact binary forms.
    EXPECT_EQ(b.ellipses[0].ratio, 0.25);
    EXPECT_EQ(b.ellipses[0].start, 0.5);
    EXPECT_EQ(b.ellipses[0].end, 2.5);
    EXPECT_EQ(back.blocks[1].faces[0].colour, 3);
    EXPECT_TRUE(back.error.empty());
}

// Every damaged reply is refused with a reason and never read past its end.
TEST(DxfReply, DamagedRepliesAreRefused) {
    const std::string good = WriteDxfReply(Sample());
    std::string nan = good;
    // The first corner's x of the face: magic, layers, block head, insert, face head.
    DxfReply probe;
    std::string faceOnly = WriteDxfReply({{}, {{"B", {}, {{1, "", {{0, 0, 0}}}}, {}}}, ""});
    // The reply is 70 bytes: 8 of magic, 28 of block head, 9 of face head, 24 for the one corner
    // and the end tag. So x starts at 70 - 1 - 24 = 45.
    const size_t firstX = faceOnly.size() - 1 - 24;  // before the end tag: one corner
    double bad = std::numeric_limits<double>::quiet_NaN();
    std::memcpy(&faceOnly[firstX], &bad, 8);
    // The length is stored low byte first, so 00 01 means 256, matching the letters that follow.
    // The explicit count of 2 keeps the leading zero byte in the string.
    std::string longName = std::string(kDxfReplyMagic, 8) + "L" + std::string("\x00\x01", 2) + std::string(256, 'a');
    std::string zeroCorners = std::string(kDxfReplyMagic, 8) + "B" + std::string("\x01\x00", 2) + "B" +
                              std::string(24, '\0') + "F" + std::string(4, '\0') + std::string(2, '\0') +
                              std::string(2, '\0') + "E";
    // The corner count reads as 65535 with only the end tag behind it.
    std::string hugeCorners = std::string(kDxfReplyMagic, 8) + "B" + std::string("\x01\x00", 2) + "B" +
                              std::string(24, '\0') + "F" + std::string(4, '\0') + std::string(2, '\0') +
                              std::string("\xff\xff", 2) + "E";
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"wrong magic", "FWDXFR0\n" + good.substr(8)},
        {"no end", good.substr(0, good.size() - 1)},
        {"cut inside a face", good.substr(0, good.size() / 2)},
        {"bytes after the end", good + "E"},
        {"unknown record", std::string(kDxfReplyMagic, 8) + "Q" + "E"},
        {"face before a block", std::string(kDxfReplyMagic, 8) + "F" + std::string(4, '\0') + std::string(2, '\0') +
                                    std::string("\x01\x00", 2) + std::string(24, '\0') + "E"},
        {"insert before a block", std::string(kDxfReplyMagic, 8) + "I" + std::string(2, '\0') + std::string(56, '\0') + "E"},
        {"ellipse before a block", std::string(kDxfReplyMagic, 8) + "P" + std::string(4, '\0') + std::string(2, '\0') +
                                       std::string(96, '\0') + "E"},
        {"a coordinate not finite", faceOnly},
        {"a name too long", longName},
        {"a face without corners", zeroCorners},
        {"a face with too many corners", hugeCorners},
        {"a block without a name", std::string(kDxfReplyMagic, 8) + "B" + std::string(2, '\0') + std::string(24, '\0') + "E"},
        {"a name with a zero byte", std::string(kDxfReplyMagic, 8) + "L" + std::string("\x02\x00", 2) + std::string("a\0", 2) +
                                        std::string(4, '\0') + "E"},
    };
    for (const auto& c : cases) {
        DxfReply out;
        EXPECT_NE(Read(c.bytes, out), "") << c.what;
    }
}

TEST(DxfReply, ErrorRecordIsCarried) {
    DxfReply r = Sample();
    r.error = "A mesh face names vertex 9 of 4";
    DxfReply back;
    // A carried error is no read failure: the reader still returns an empty text, and the message
    // is found in back.error.
    ASSERT_EQ(Read(WriteDxfReply(r), back), "");
    EXPECT_EQ(back.error, r.error);
}

}  // namespace
