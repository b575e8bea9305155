// The three built-in components a new world starts from: the world tree, the
// shapes and the palette. Every byte is laid down here field by field; the
// sizes and record-table offsets are fixed (world 1094 bytes with its typed
// record list at 932, shapes 528 bytes with the name table at 444, palette
// 3342 bytes).
#include <cstring>

#include "content/content_chunks.h"

namespace {

// A 38-byte name record {kind, length 38, number, 32-byte name}.
void PutNameRecord(Bytes& b, int16_t kind, int16_t number, const char* name) {
    PutI16(b, kind);
    PutI16(b, 38);
    PutI16(b, number);
    PutFixedText(b, name, 32);
}

// A 68-byte object header.
struct ObjectHeader {
    int16_t runLength;
    int16_t number;
    int32_t firstChild;
    int32_t nextSibling;
    int32_t size[3];
    int32_t position[3];
    uint8_t reserved[4];
    int16_t shape;
};

void PutObjectHeader(Bytes& b, const ObjectHeader& h) {
    PutI16(b, 0);   // type 0
    PutU16(b, 68);  // length
    PutI16(b, h.runLength);
    PutI16(b, h.number);
    PutI32(b, h.firstChild);
    PutI32(b, h.nextSibling);
    PutU32(b, 0);  // parent (run-time)
    PutU32(b, 0);  // attribute-pointer array (run-time)
    PutI16(b, 0);  // highest attribute type (run-time)
    for (int32_t v : h.size) PutI32(b, v);
    for (int32_t v : h.position) PutI32(b, v);
    for (uint8_t v : h.reserved) PutU8(b, v);
    PutI16(b, h.shape);
    PutI16(b, 0);  // layer
    PutU32(b, 0);  // flags A
    PutU32(b, 0);  // flags B
    PutI16(b, 0);  // run-time word
}

}  // namespace

Bytes BuildDefaultWorld() {
    static constexpr uint8_t kHorizon[6] = {216, 7, 1, 200, 3, 1};
    static constexpr int32_t kAnchor[3] = {20000, 300, 20000};
    return BuildTemplateWorld(kHorizon, kAnchor, "Default world file");
}

Bytes BuildTemplateWorld(const uint8_t horizon[6], const int32_t anchorSize[3], const std::string& title) {
    Bytes d;
    // Object 0, the root.
    PutObjectHeader(d, {604, 0, 604, 0, {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF}, {0, 0, 0}, {0x20, 0x32, 0x31, 0x34}, -1});
    // Attribute 17, viewpoints: 100 entries, the first one defined.
    PutI16(d, 17);
    PutU16(d, 456);
    PutI16(d, 100);
    // Byte 25, the viewpoint's view type: 0, the configuration's table that binds the move bar.
    const uint16_t head[] = {54, 0, 0xFFFF, 0xFFFF, 0xFFFF, 0, 0, 0, 1, 1, 1, 0x4000, 0x0000, 0, 0x0100};
    for (uint16_t w : head) PutU16(d, w);
    PutI32(d, 2010000);
    PutI32(d, 10000);
    PutI32(d, 1978000);
    const uint16_t tail[] = {0, 0x8000, 0, 0, 0, 0x2000};
    for (uint16_t w : tail) PutU16(d, w);
    for (int i = 1; i < 100; ++i) {
        PutU16(d, 4);
        PutU16(d, 0xFFFF);
    }
    // Attribute 1, current colours (the horizon defaults).
    PutI16(d, 1);
    PutU16(d, 10);
    for (int i = 0; i < 6; ++i) PutU8(d, horizon[i]);
    // Attribute 14, the light source.
    PutI16(d, 14);
    PutU16(d, 68);
    PutI32(d, 2048);
    PutI32(d, 2048);
    PutI16(d, -8192);
    for (int copy = 0; copy < 2; ++copy) {
        PutI32(d, -724);
        PutI32(d, 1448);
        PutI32(d, -1254);
    }
    d.insert(d.end(), 16, 0);  // +38..+53
    PutI16(d, 200);
    PutI16(d, 200);
    PutI16(d, -1);
    PutI16(d, -1);
    PutI16(d, -1);
    PutI16(d, 0);
    PutI16(d, 0);
    PutI16(d, -1);  // end of the root's attributes
    // Object 1, the anchor.
    PutObjectHeader(d, {70, 1, 0, 0, {anchorSize[0], anchorSize[1], anchorSize[2]}, {2000000, 0, 2000000}, {0, 0, 0, 0}, 0});
    PutI16(d, -1);  // end of object 1
    PutI16(d, -1);  // end of the object tree
    // Typed record 4, the layers.
    PutI16(d, 4);
    PutU16(d, 78);
    PutI16(d, 2);
    PutI16(d, 0);
    PutFixedText(d, "Default", 34);
    PutI16(d, 1);
    PutFixedText(d, "System", 34);
    PutI16(d, -1);  // end of the header records
    // Name groups of the objects.
    PutNameRecord(d, 0, 0, "RootObject");
    PutI16(d, -1);
    PutNameRecord(d, 0, 1, "Anchor");
    PutI16(d, -1);
    PutI16(d, -1);  // end of the list
    return MakeChunk("WRLD", "\n\n\r" + title + " \n\r\x1A", 256 + 676, d);
}

Bytes BuildDefaultShapes() { return BuildCubeShapes(" Cube "); }

Bytes BuildCubeShapes(const std::string& cubeName) {
    Bytes d;
    // Shape -1, the group shape: no points beyond the corners, and its box.
    PutI16(d, 0);
    PutU16(d, 8);
    PutI16(d, 0);
    PutI16(d, 0);
    PutI16(d, 6);
    PutU16(d, 16);
    for (int i = 0; i < 3; ++i) PutI32(d, 10000);
    PutI16(d, -1);
    // Shape 0, the cube over the 8 corner points.
    const int16_t edges[12][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {4, 5}, {5, 7},
                                  {7, 6}, {6, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    PutI16(d, 1);
    PutU16(d, 4 + 2 + 12 * 4);
    PutU16(d, 12);
    for (const auto& e : edges) {
        PutI16(d, e[0]);
        PutI16(d, e[1]);
    }
    // Facets: four edge references each; 0x8000 walks an edge backwards.
    constexpr uint16_t R = 0x8000;
    const uint16_t facets[6][4] = {{R | 1, R | 0, R | 3, R | 2}, {3, 8, R | 7, R | 10}, {7, 4, 5, 6},
                                   {R | 5, R | 9, 1, 11},       {2, 10, R | 6, R | 11}, {0, 9, R | 4, R | 8}};
    PutI16(d, 2);
    PutU16(d, 4 + 2 + 6 * 12);
    PutU16(d, 6);
    for (int f = 0; f < 6; ++f) {
        PutU8(d, 4);  // edge count
        PutU8(d, 0);  // attributes
        PutU16(d, static_cast<uint16_t>(f + 1));
        for (uint16_t r : facets[f]) PutU16(d, r);
    }
    PutI16(d, 3);
    PutU16(d, 10);
    for (uint8_t c : {119, 118, 119, 118, 117, 117}) PutU8(d, c);
    PutI16(d, 6);
    PutU16(d, 16);
    for (int i = 0; i < 3; ++i) PutI32(d, 10000);
    PutI16(d, -1);  // end of shape 0
    PutI16(d, -1);  // end of the shapes
    // The name table: no header records, then one group per shape.
    PutI16(d, -1);
    PutNameRecord(d, 1, -1, "  Group  ");
    PutI16(d, -1);
    PutNameRecord(d, 1, 0, cubeName.c_str());
    PutI16(d, -1);
    PutI16(d, -1);
    return MakeChunk("SHAP", "\n\n\rDefault shape file \n\r\x1A", 256 + 188, d);
}

namespace {

// The 256 colours, eight per row.
const uint32_t kColours[256] = {
    0x000000, 0x000000, 0x0000a7, 0xab0000, 0x007f00, 0xab00ab, 0xa3a700, 0xaaaaaa,
    0x555555, 0x00bbff, 0x0000ff, 0xff0000, 0x00ff00, 0xcccccc, 0xffff00, 0xffffff,
    0xffffff, 0xf7f7f7, 0xefefef, 0xe7e7e7, 0xdfdfdf, 0xd6d6d6, 0xcecece, 0xc6c6c6,
    0xbebebe, 0xb5b5b5, 0xadadad, 0xa5a5a5, 0x9d9d9d, 0x959595, 0x8c8c8c, 0x848484,
    0x7c7c7c, 0x747474, 0x6b6b6b, 0x636363, 0x5b5b5b, 0x535353, 0x4b4b4b, 0x424242,
    0x3a3a3a, 0x323232, 0x2a2a2a, 0x212121, 0x191919, 0x111111, 0x090909, 0x000000,
    0xffeeb5, 0xf2e2aa, 0xe5d69f, 0xd7ca94, 0xcabe89, 0xbcb27e, 0xafa673, 0xa19a68,
    0x948e5c, 0x868251, 0x797646, 0x6b6a3b, 0x5e5e30, 0x505225, 0x43461a, 0x353a0e,
    0xfafdff, 0xe7eef3, 0xd4dee7, 0xc0cfdb, 0xadbfcf, 0x9ab0c3, 0x86a0b7, 0x7e96ab,
    0x768c9f, 0x6e8292, 0x667886, 0x5e6e79, 0x56646d, 0x4e5a60, 0x465054, 0x3e4647,
    0xac9f8e, 0x9e8d7a, 0x907a66, 0x816752, 0x73543d, 0x644129, 0x562e15, 0x471b00,
    0xe9ccb0, 0xd6b79b, 0xc2a286, 0xae8d70, 0x9a785b, 0x866245, 0x74563d, 0x614a34,
    0xead9b9, 0xddccab, 0xd0be9d, 0xc3b18e, 0xb5a380, 0xa89671, 0x9b8863, 0x8d7a54,
    0x9fcfcf, 0x89bbbb, 0x73a6a6, 0x5d9191, 0x477c7c, 0x336e6e, 0x1e5f5f, 0x095050,
    0xeadca5, 0xeacd53, 0xeabe00, 0xd0a900, 0xb69400, 0x9b7e00, 0x816900, 0x665301,
    0x549647, 0x4a8a3d, 0x3f7e33, 0x347229, 0x2a661f, 0x1f5a15, 0x144e0b, 0x094200,
    0xe1b061, 0xdda456, 0xd9984b, 0xd48b3f, 0xc67f35, 0xb7722b, 0xa96521, 0x9a5816,
    0x6ea3cf, 0x5f92be, 0x4f80ac, 0x3f6f9b, 0x305d89, 0x204c78, 0x103a66, 0x002854,
    0xff9595, 0xef8b8b, 0xde8181, 0xcd7777, 0xbc6d6d, 0xab6363, 0x9a5959, 0x894f4f,
    0xd7e0ff, 0xc8d1ee, 0xb9c1dd, 0xa9b1cc, 0x9aa1bb, 0x8a91aa, 0x7b8199, 0x6b7187,
    0xe1cbc6, 0xdcbab0, 0xd6a899, 0xd19783, 0xcb856c, 0xc67356, 0xc0623f, 0xbb5029,
    0xb53e12, 0xa43610, 0x932d0d, 0x82240b, 0x711b08, 0x601206, 0x4f0903, 0x3e0000,
    0xfbfbe8, 0xedecd9, 0xdfddc9, 0xd1cdba, 0xc3beaa, 0xb9b29f, 0xaea693, 0xa79e8c,
    0xa09684, 0x998e7d, 0x928675, 0x8b7e6e, 0x847667, 0x7d6e5f, 0x766658, 0x6e5d50,
    0xf4ffee, 0xe5f1db, 0xd5e3c8, 0xc5d5b4, 0xb5c7a1, 0xa5b98d, 0x95ab7a, 0x859c66,
    0x7d955f, 0x748d58, 0x6b8551, 0x627d49, 0x597542, 0x506d3b, 0x476534, 0x3e5d2c,
    0xcfe5f9, 0xc4e0f9, 0xb9daf8, 0xaed5f8, 0xa3cff7, 0x95c6f0, 0x87bce8, 0x79b3e1,
    0x6ba9d9, 0x5da0d1, 0x4f96ca, 0x418dc2, 0x3383ba, 0x257ab3, 0x1770ab, 0x0966a3,
    0x000000, 0x000000, 0xe2ad79, 0xdfa975, 0xdca471, 0xd8a06c, 0xd59b68, 0xd29764,
    0xce925f, 0xcb8e5b, 0xc78956, 0xb57a4d, 0xa26a43, 0x905a3a, 0x7d4a30, 0x6a3a26,
    // 240 to 255 are black
};

// Distance of colour c from the dark end of its shade ramp.
uint8_t ShadeDistance(int c) {
    struct Ramp {
        int first, last;
    };
    static const Ramp ramps[] = {{16, 47},   {48, 63},   {64, 79},   {80, 87},   {88, 95},   {96, 103},
                                 {104, 111}, {112, 119}, {120, 127}, {128, 135}, {136, 143}, {144, 151},
                                 {152, 159}, {160, 175}, {176, 191}, {192, 207}, {208, 223}};
    for (const Ramp& r : ramps)
        if (c >= r.first && c <= r.last) return static_cast<uint8_t>(r.last - c);
    return 0;
}

}  // namespace

Bytes BuildDefaultPalette() {
    Bytes d;
    // Kind 0: the RGB colours.
    PutI16(d, 0);
    PutU16(d, 772);
    for (uint32_t rgb : kColours) {
        PutU8(d, static_cast<uint8_t>(rgb >> 16));
        PutU8(d, static_cast<uint8_t>(rgb >> 8));
        PutU8(d, static_cast<uint8_t>(rgb));
    }
    // Kind 1: the colour information, 8 bytes per colour.
    PutI16(d, 1);
    PutU16(d, 2052);
    for (int c = 0; c < 256; ++c) {
        if (c == 0) {
            for (uint8_t v : {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}) PutU8(d, v);
        } else if (c == 224 || c == 225) {
            uint8_t k = c == 224 ? 7 : 8;
            for (uint8_t v : {k, k, k, k, uint8_t(0), uint8_t(0xFF), uint8_t(0xFF), uint8_t(0)}) PutU8(d, v);
        } else {
            for (int i = 0; i < 4; ++i) PutU8(d, static_cast<uint8_t>(c));
            for (int i = 0; i < 4; ++i) PutU8(d, 0);
        }
    }
    // Kind 2: the shade ranges.
    PutI16(d, 2);
    PutU16(d, 260);
    for (int c = 0; c < 256; ++c) PutU8(d, ShadeDistance(c));
    PutI16(d, -1);
    return MakeChunk("PALT", "\n\n\rDefault palette file \n\r\x1A", 0, d);
}
