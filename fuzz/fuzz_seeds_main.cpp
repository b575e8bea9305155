// fw-fuzz-seeds: writes the seed inputs of every fuzz driver, made by the
// engine and the project's own tools: the shipped files, the sample world
// saved by SaveWorldFile (compressed and plain) and its members, the same
// world packed as an ARJ archive by each method and LZ-compressed, stamped
// files, and a few script programs.
//
//   fw-fuzz-seeds OUTPUT      (writes OUTPUT/<driver>/<seed>)
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "content/resource_text.h"
#include "devices/image_codec.h"
#include "devices/link_protocol.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/config.h"
#include "engine/core/world_db.h"
#include "engine/storage/chunk_file.h"
#include "engine/storage/thumbnail_record.h"
#include "engine/storage/world_stamp.h"
#include "engine/storage/zql_stream.h"
#include "fuzz/fuzz_engine.h"
#include "host/headless/headless_host.h"
#include "testkit/arj_encoder.h"
#include "testkit/dxf_writer.h"
#include "devices/dxf_reply.h"
#include "devices/vrml_reply.h"
#include "testkit/old_resource_writer.h"

namespace fs = std::filesystem;

namespace {

fs::path gOut;
int gWritten = 0;

void Seed(const char* driver, const std::string& name, const FuzzBytes& bytes) {
    fs::create_directories(gOut / driver);
    FILE* f = std::fopen((gOut / driver / name).c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "fw-fuzz-seeds: cannot write %s/%s\n", driver, name.c_str());
        std::exit(1);
    }
    ++gWritten;
}

// A WAVE file: the format chunk (40 bytes for the extensible form), a LIST
// chunk before the data, and `frames` frames of a ramp.
FuzzBytes Wave(int channels, int bits, uint32_t rate, int frames, bool extensible, int code = 1, bool oddList = false) {
    auto put = [](FuzzBytes& b, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b.push_back(uint8_t(v >> (8 * i)));
    };
    const int sampleBytes = (bits + 7) / 8;
    const int align = channels * sampleBytes;
    const int fmt = extensible ? 40 : 16;
    const int list = oddList ? 5 : 4;
    FuzzBytes data;
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c) put(data, uint32_t(f * 37 + c * 11), sampleBytes);
    FuzzBytes w = {'R', 'I', 'F', 'F'};
    put(w, uint32_t(4 + 8 + fmt + 8 + list + (list & 1) + 8 + data.size()), 4);
    for (char c : std::string("WAVEfmt ")) w.push_back(uint8_t(c));
    put(w, uint32_t(fmt), 4);
    put(w, extensible ? 0xFFFE : uint32_t(code), 2), put(w, uint32_t(channels), 2), put(w, rate, 4);
    put(w, rate * uint32_t(align), 4), put(w, uint32_t(align), 2), put(w, uint32_t(bits), 2);
    if (extensible) {
        put(w, 22, 2), put(w, uint32_t(bits), 2), put(w, 3, 4);
        put(w, uint32_t(code), 4), put(w, 0x00100000, 4), put(w, 0xAA000080, 4), put(w, 0x719B3800, 4);
    }
    for (char c : std::string("LIST")) w.push_back(uint8_t(c));
    put(w, uint32_t(list), 4);
    for (char c : std::string(oddList ? "INFOa" : "INFO")) w.push_back(uint8_t(c));
    if (list & 1) w.push_back(0);  // the pad byte
    for (char c : std::string("data")) w.push_back(uint8_t(c));
    put(w, uint32_t(data.size()), 4);
    w.insert(w.end(), data.begin(), data.end());
    return w;
}

FuzzBytes Home(const char* name) { return FuzzReadFile(FuzzHomeDir() + "/" + name); }

// The sample world's header over a root with `children` objects that each
// carry one record of type `type`: with 256 of type 32767 the objects need
// just more attribute cells than the engine holds.
FuzzBytes WorldOfHighTypes(int children, int16_t type) {
    FuzzBytes w(FuzzSampleMember(".WLD").begin(), FuzzSampleMember(".WLD").begin() + kChunkHeaderSize);
    StoreI32(w.data(), CHUNK_TABLE_OFFSET, 0);
    auto header = [&](int16_t number, int32_t child, int32_t sibling) {
        size_t at = w.size();
        w.resize(at + OBJ_HEADER_SIZE, 0);
        StoreU16(w.data(), at + ATTRHEAD_LENGTH, OBJ_HEADER_SIZE);
        StoreI16(w.data(), at + OBJ_NUMBER, number);
        StoreI16(w.data(), at + OBJ_SHAPE, -1);
        StoreI32(w.data(), at + OBJ_CHILD, child);
        StoreI32(w.data(), at + OBJ_SIBLING, sibling);
    };
    auto put16 = [&](int v) { w.insert(w.end(), {uint8_t(v), uint8_t(v >> 8)}); };
    header(0, OBJ_HEADER_SIZE + 2, 0);
    put16(-1);
    constexpr int32_t kChildSize = OBJ_HEADER_SIZE + 4 + 2;
    for (int n = 1; n <= children; ++n) {
        header(int16_t(n), 0, n < children ? kChildSize : 0);
        put16(type), put16(4), put16(-1);
    }
    return w;
}

// An image chunk with a shared palette, an image with its own palette and
// one with a hot spot that uses the shared one, and an empty name list.
FuzzBytes ImagesWithPalettes() {
    FuzzBytes c(256, 0);
    std::memcpy(c.data(), kChunkBanner, sizeof kChunkBanner);
    std::memcpy(&c[244], "SPRT", 4);
    c[254] = 5, c[255] = 10;
    auto put16 = [&](int v) { c.insert(c.end(), {uint8_t(v), uint8_t(v >> 8)}); };
    auto put32 = [&](uint32_t v) { put16(int(v & 0xFFFF)), put16(int(v >> 16)); };
    const uint32_t shared = 282, own = shared + 768, hot = own + 6 + 768, names = hot + 8;
    StoreU32(c.data(), 240, names);
    put16(3);
    put16(0), put16(0x8000), put32(0);
    put16(3), put16(2 | 0x8000), put32(own);
    put16(2 | 0x4000), put16(1), put32(hot);
    for (int i = 0; i < 768; ++i) c.push_back(uint8_t(i * 5));
    c.insert(c.end(), {0, 1, 2, 3, 4, 5});
    for (int i = 0; i < 768; ++i) c.push_back(uint8_t(255 - i));
    c.insert(c.end(), {7, 0, 1, 0, 0, 0, 0, 0});
    put32(0xFFFFFFFF);
    return c;
}

// LZ (SZDD) compression: groups of eight items after a flag byte (bit set: a
// literal; clear: a match {low 8 bits of the window position, high 4 bits and
// length - 3}) over a 4096-byte window that starts as spaces with its write
// position at 4080. Matches of 3..18 bytes are taken greedily from the bytes
// already written; with `matches` false every byte is a literal.
FuzzBytes Szdd(const FuzzBytes& data, bool matches) {
    FuzzBytes out = {'S', 'Z', 'D', 'D', 0x88, 0xF0, 0x27, 0x33, 'A', 0};
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(data.size() >> (8 * i)));
    size_t i = 0;
    while (i < data.size()) {
        size_t flagAt = out.size();
        out.push_back(0);
        for (int item = 0; item < 8 && i < data.size(); ++item) {
            size_t bestLen = 0, bestFrom = 0;
            if (matches)
                for (size_t d = 1; d <= 4000 && d <= i; ++d) {
                    size_t len = 0;
                    while (len < 18 && i + len < data.size() && data[i + len - d] == data[i + len]) ++len;
                    if (len > bestLen) bestLen = len, bestFrom = i - d;
                }
            if (bestLen >= 3) {
                size_t pos = (4080 + bestFrom) & 0xFFF;
                out.push_back(uint8_t(pos));
                out.push_back(uint8_t(((pos >> 4) & 0xF0) | (bestLen - 3)));
                i += bestLen;
            } else {
                out[flagAt] |= uint8_t(1 << item);
                out.push_back(data[i++]);
            }
        }
    }
    return out;
}

// A stamp as a caller fills it; written into a copy of `file` by the engine.
FuzzBytes Stamped(const FuzzBytes& file, const char* name, int32_t permission, const char* password) {
    uint8_t s[kWorldStampSize] = {};
    s[STAMP_DAY] = 14;
    s[STAMP_MONTH] = 11;
    s[STAMP_YEAR] = 126;
    std::strcpy(reinterpret_cast<char*>(s + STAMP_NAME1), "Fablewick");
    std::strcpy(reinterpret_cast<char*>(s + STAMP_DESCRIPTION), "A seed for the stamp reader.");
    std::memcpy(s + STAMP_PASSWORD, password, std::strlen(password));
    StoreI32(s, STAMP_PERMISSION, permission);
    std::string path = FuzzWriteFile(name, file);
    if (WriteWorldStamp(path.c_str(), s, 0) != 0) {
        std::fprintf(stderr, "fw-fuzz-seeds: cannot stamp %s\n", name);
        std::exit(1);
    }
    return FuzzReadFile(path);
}

FuzzBytes Text(char selector, const char* text) {
    FuzzBytes b = {uint8_t(selector)};
    b.insert(b.end(), text, text + std::strlen(text));
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fw-fuzz-seeds OUTPUT\n");
        return 2;
    }
    gOut = argv[1];
    FuzzStartEngine();
    const FuzzBytes& kmx = FuzzSampleContainer();
    const FuzzBytes& zql = FuzzSampleStream();
    const FuzzBytes defaultKmx = Home("DEFAULT.KMX"), prefs = Home("LEW.CFG");

    FuzzBytes arjStored = arjenc::Archive({arjenc::Pack("SAMPLE.KMX", kmx, 0)});
    Seed("open", "sample.kmx", kmx);
    Seed("open", "sample.zql", zql);
    Seed("open", "default.kmx", defaultKmx);
    Seed("open", "sample.arj", arjStored);

    // The Warehouse: a shipped clip-art file, its thumbnail record packed and
    // expanded, and its world chunk.
    {
        const FuzzBytes beacon = FuzzReadFile(std::string(HeadlessDataDir()) + "/Warehouse/Objects/Markers/BEACON.VCA");
        Seed("warehouse", "beacon.vca", beacon);
        for (const FuzzMember& m : FuzzContainerMembers(beacon)) {
            if (m.bytes.size() <= size_t(kChunkHeaderSize)) continue;
            if (m.name == "NOTNAMED.THM") {
                FuzzBytes packed(m.bytes.begin() + kChunkHeaderSize, m.bytes.end());
                Seed("warehouse", "packed.thm", packed);
                packed.resize(std::max<size_t>(packed.size(), kThumbRecordSpace));
                if (ExpandThumbnail(packed.data(), int32_t(m.bytes.size()) - kChunkHeaderSize, int32_t(packed.size())))
                    Seed("warehouse", "expanded.thm", FuzzBytes(packed.begin(), packed.begin() + kThumbRecordSpace));
            } else if (m.name == "BEACON.WLD") {
                Seed("warehouse", "beacon.wld", m.bytes);
            }
        }
    }
    {
        // Drawings: a cube with layers, and a block inserted with scale, rotation and a mirror.
        auto text = [](const std::string& s) { return FuzzBytes(s.begin(), s.end()); };
        DxfWriter cube;
        cube.Layers({{"0", 7}, {"RED", 1}}).Section("ENTITIES");
        DxfUnitCube(cube).EndSection();
        Seed("dxf", "cube.dxf", text(cube.End()));
        DxfWriter blocks;
        blocks.Section("BLOCKS").Block("B", {0, 0, 0}).Face({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}).EndBlock();
        blocks.EndSection().Section("ENTITIES").Insert("B", {10, 0, 0}, {1, 1, 1}, 0);
        blocks.Insert("B", {20, 0, 0}, {2, 2, 2}, 90).Insert("B", {30, 0, 0}, {-1, 1, 1}, 0);
        blocks.Polyface({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{1, 3, 2}, {1, 2, 4}, {2, 3, 4}, {3, 1, 4}});
        Seed("dxf", "blocks.dxf", text(blocks.EndSection().End()));
        // Curves, a concave outline, by-block colours through a coloured
        // insert, in the text form and in both binary forms (a drawing of
        // release 2000, with its CLASSES section, for two-byte codes).
        DxfWriter curves;
        curves.Section("HEADER").Pair(9, "$ACADVER").Pair(1, "AC1015").EndSection();
        curves.Section("CLASSES").Pair(0, "CLASS").Pair(1, "ACDBDICTIONARYWDFLT").Int(90, 0).Int(280, 0).EndSection();
        curves.Layers({{"0", 7}, {"BLUE", 5}}).Section("BLOCKS").Block("B", {0, 0, 0});
        curves.Face({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, "0", 0).EndBlock().EndSection();
        curves.Section("ENTITIES").Insert("B", {5, 0, 0}, {2, 1, 1}, 30, "BLUE", 256).Insert("B", {9, 0, 0}, {1, 1, 1}, 0, "0", 3);
        curves.Ellipse({0, 0, 0}, {2, 0, 0}, 0.5, 0, 6.283185).Ellipse({0, 4, 0}, {0, 1, 0}, 0.3, 1, 2.5);
        curves.LwPolyline({{0, 0, 0}, {2, 0, 0}, {2, 1, 0.5}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}}, true);
        const std::string curvesText = curves.EndSection().End();
        Seed("dxf", "curves.dxf", text(curvesText));
        Seed("dxf", "curves-binary.dxf", text(DxfBinary(curvesText, true)));
        Seed("dxf", "cube-binary.dxf", text(DxfBinary(cube.End(), false)));
        // Filled and crossing faces: a SOLID, a TRACE seen from below, a
        // polygon mesh closed in M and N, a bow-tie and an outline round a hole.
        DxfWriter filled;
        filled.Section("ENTITIES").Filled("SOLID", {{{0, 0, 0}, {2, 0, 0}, {0, 1, 0}, {2, 1, 0}}}, "0", 1);
        filled.Filled("TRACE", {{{0, 2, 0}, {2, 2, 0}, {0, 3, 0}, {2, 3, 0}}}).Pair(230, -1.0);
        filled.PolygonMesh(3, 3, 1 | 32, {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 2}, {2, 1, 1}, {1, 2, 1}, {2, 2, 1}, {0, 2, 2}, {2, 0, 2}});
        filled.Face({0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {0, 2, 0}, "0", 7);
        filled.LwPolyline({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 6, 0}, {7, 6, 0}, {7, 3, 0}, {3, 3, 0}, {3, 8, 0}, {-1, 8, 0}}, true);
        Seed("dxf", "filled.dxf", text(filled.EndSection().End()));
        // A reader's reply: a layer, a block with a face and an ellipse, and a coloured insert.
        DxfReply reply;
        reply.layers = {{"0", 7}};
        reply.blocks = {{"B", {0, 0, 0}, {{256, "0", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}}}, {}},
                        {"*MODEL", {}, {}, {{"B", {1, 2, 3}, {1, 1, 1}, 45, "0", 1}}}};
        reply.blocks[0].ellipses = {{0, "0", {0, 0, 0}, {2, 0, 0}, {0, 0, 1}, 0.5, 0, 3}};
        Seed("dxf", "reply.bin", text(WriteDxfReply(reply)));
    }
    {
        // Scenes: a cube used twice through DEF/USE under nested transforms,
        // a Box, and a reader's reply with a mesh and an instance.
        auto text = [](const std::string& s) { return FuzzBytes(s.begin(), s.end()); };
        Seed("vrml", "boxes.wrl",
             text("#VRML V2.0 utf8\nTransform { translation 1 0 -2 rotation 0 1 0 0.5 children [\n"
                  " DEF BOX Shape { appearance Appearance { material Material { diffuseColor 1 0 0 } }\n"
                  "  geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0, 1 0 0, 1 1 0, 0 1 0 ] }\n"
                  "   coordIndex [ 0 1 2 3 -1 ] } } ] }\n"
                  "Transform { scale 2 1 1 children [ USE BOX ] }\n"
                  "Shape { geometry Box { size 1 2 3 } }\n"
                  "Shape { geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0, 2 2 0, 2 0 0, 0 2 0 ] }\n"
                  "  coordIndex [ 0 1 2 3 -1 ] } }\n"));
        VrmlReply reply;
        VrmlReplyMesh mesh{"M", {}};
        mesh.faces.push_back({{255, 0, 0}, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}});
        reply.meshes.push_back(mesh);
        reply.instances.push_back({0, {1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3}});
        Seed("vrml", "reply.bin", text(WriteVrmlReply(reply)));
    }
    {
        // The clipboard's objects: two objects of one shape, and the objects alone.
        const FuzzBytes sample = FuzzPasteSample();
        Seed("paste", "boxes", sample);
        Seed("paste", "objects-only", FuzzBytes(sample.begin(), sample.begin() + 4 + LoadU32(sample.data(), 0)));
    }
    {
        // A clip-art file of one box.
        Seed("clipart_load", "box.vca", FuzzClipArtSample());
    }
    {
        // Texture records on object 1: an older record of facet 1 (scale 0.5,
        // offset 0.25) with its list, and a mapping entry of facet 1 with four
        // coordinate pairs.
        auto u16 = [](FuzzBytes& b, int v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); };
        FuzzBytes older{0x05};
        u16(older, 28);
        for (int v : {1, 1, 1, 128, 256, 64, 0, 0, 1, 128, 256, 64, 0, 0}) u16(older, v);
        u16(older, 6);
        for (int v : {2, 0, 1}) u16(older, v);
        Seed("texture_records", "older", older);
        FuzzBytes mapping{0x06};
        u16(mapping, 4 + 20 + 32);
        for (int v : {1, 0x10, 1, 4, 1, 1, 0, 0, 256, 256, 0, 0}) u16(mapping, v);
        for (int i = 0; i < 8; ++i) u16(mapping, 0), u16(mapping, i % 2 ? 0x3F80 : 0);  // f32 0 and 1
        u16(mapping, 6);
        for (int v : {2, 0, 1}) u16(mapping, v);
        Seed("texture_records", "mapping", mapping);
    }
    {
        // Finds: stars over a long text, classes, the at sign, whole words.
        auto find = [](uint8_t flags, const std::string& pattern, const std::string& text) {
            FuzzBytes b{flags};
            b.insert(b.end(), pattern.begin(), pattern.end());
            b.push_back(0);
            b.insert(b.end(), text.begin(), text.end());
            return b;
        };
        Seed("text_find", "stars", find(0x10, "*a*a*a*b", std::string(500, 'a')));
        Seed("text_find", "classes", find(0x11, "[a-c]?@*[^x]", "xx bq*z cc*d"));
        Seed("text_find", "words", find(0x08 | 0x40, "an", "plan an1 an. An_ an"));
    }
    Seed("chunk", "sample.kmx", kmx);
    Seed("chunk", "default.kmx", defaultKmx);
    Seed("chunk", "lew.cfg", prefs);
    Seed("chunk", "system.msg", Home("SYSTEM.MSG"));
    Seed("chunk", "sample.wld", FuzzSampleMember(".WLD"));

    Seed("zql", "sample.zql", zql);
    {
        std::string plain = FuzzWriteFile("LEW.CFG", prefs), packed = FuzzWorkDir() + "/LEW.ZQL";
        if (ZqlCompressFile(plain.c_str(), packed.c_str()) != 0) return 1;
        Seed("zql", "lew.zql", FuzzReadFile(packed));
    }

    Seed("lz", "lew.literals", Szdd(prefs, false));
    Seed("lz", "sample.matches", Szdd(kmx, true));
    Seed("lz", "sample-arj.matches", Szdd(arjStored, true));

    for (int method = 0; method <= 4; ++method)
        Seed("arj", "sample.method" + std::to_string(method), arjenc::Archive({arjenc::Pack("SAMPLE.KMX", kmx, method)}));
    Seed("arj", "two-members", arjenc::Archive({arjenc::Pack("LEW.CFG", prefs, 1), arjenc::Pack("A\\B.MSG", Home("SYSTEM.MSG"), 4)}));

    Seed("stamp", "sample.kmx", Stamped(kmx, "S1.KMX", 0x06, ""));
    Seed("stamp", "password.kmx", Stamped(kmx, "S2.KMX", 0x20, "harbour"));
    Seed("stamp", "lew.cfg", Stamped(prefs, "S3.CFG", 0x10, ""));

    Seed("config", "sample.cfg", FuzzSampleMember(".CFG"));
    for (const FuzzMember& m : FuzzContainerMembers(defaultKmx))
        if (m.name.size() > 4 && m.name.compare(m.name.size() - 4, 4, ".CFG") == 0) Seed("config", "default.cfg", m.bytes);
    Seed("config", "lew.cfg", prefs);
    Seed("layout", "sample.cfg", FuzzSampleMember(".CFG"));
    {
        // The sample configuration with key tables in front of its end mark:
        // a full table, a patch, and a patch whose count disagrees with its
        // length (left out with a message).
        const FuzzBytes& cfg = FuzzSampleMember(".CFG");
        size_t end = kConfigEntriesStart;
        while (end + kConfigEntryHead <= cfg.size() && LoadI16(cfg.data(), end + CFGENTRY_TYPE) >= 0) {
            const int32_t length = LoadI16(cfg.data(), end + CFGENTRY_LENGTH);
            if (length < kConfigEntryHead) break;
            end += size_t(length);
        }
        if (end + kConfigEntryHead <= cfg.size()) {
            const FuzzBytes tables = {4,  0, 18, 0, 2, 0, 0x24, 0, 0x4D, 0, 0, 0x46, 0x24, 1, 0x4E, 0, 0, 0x46,
                                      18, 0, 12, 0, 1, 0, 0x1F, 0, 0x4F, 0, 0, 0x46,
                                      18, 0, 12, 0, 2, 0, 0x10, 0, 0x50, 0, 0, 0x46};
            FuzzBytes keyed(cfg.begin(), cfg.begin() + long(end));
            keyed.insert(keyed.end(), tables.begin(), tables.end());
            keyed.insert(keyed.end(), cfg.begin() + long(end), cfg.end());
            // Offsets of the header that point behind the records move with them.
            for (size_t field : {size_t(CHUNK_STAMP_OFFSET), size_t(CHUNK_TABLE_OFFSET)}) {
                const int32_t v = LoadI32(keyed.data(), field);
                if (v > int32_t(end)) StoreI32(keyed.data(), field, v + int32_t(tables.size()));
            }
            Seed("key_table", "keyed.cfg", keyed);
        }
        Seed("key_table", "sample.cfg", cfg);
    }

    {
        // A device list: class 0 with one record, class 5 with a serial and a
        // tracker record, the end block; and a 4-bit bitmap 5 x 3.
        FuzzBytes list = {0, 0, 13, 0, 1, 0, 0, 0, 1, 2, 0, 7, 7,
                          5, 0, 31, 0, 2, 0, 5, 0, 1, 2, 0, 3, 0, 3, 0, 1, 13, 0,
                          2, 0, 0xC4, 0x09, 6, 0, 0, 3, 6, 1, 4, 2, 2, 0xFF, 0xFF, 6, 0, 0, 0};
        list.insert(list.begin(), 0);
        Seed("device_settings", "list", list);
        FuzzBytes dib(1 + 40 + 64 + 12, 0);
        dib[0] = 1;
        dib[1] = 40, dib[5] = 5, dib[9] = 3, dib[13] = 1, dib[15] = 4;
        Seed("device_settings", "bitmap", dib);
    }

    Seed("messages", "sample.msg", FuzzSampleMember(".MSG"));
    Seed("messages", "system.msg", Home("SYSTEM.MSG"));
    Seed("palette", "sample.pal", FuzzSampleMember(".PAL"));
    {
        // A colour record and a shade-range record for a new palette (0x8000), and the same over palette 1.
        FuzzBytes list = {0x00, 0x80, 0, 0, 0x04, 0x03};
        list.insert(list.end(), 768, 9);
        list.insert(list.end(), {2, 0, 0x04, 0x01});
        list.insert(list.end(), 256, 1);
        list.insert(list.end(), {0xFF, 0xFF});
        Seed("palette_records", "new", list);
        list[0] = 1, list[1] = 0;
        Seed("palette_records", "first", list);
    }
    Seed("shapes", "sample.shp", FuzzSampleMember(".SHP"));
    Seed("shape_selection", "sample.shp", FuzzSampleMember(".SHP"));
    Seed("images", "sample.spr", FuzzSampleMember(".SPR"));
    Seed("images", "system.spr", Home("SYSTEM.SPR"));
    Seed("image_chunk", "sample.spr", FuzzSampleMember(".SPR"));
    Seed("image_chunk", "palettes.spr", ImagesWithPalettes());
    Seed("image_merge", "sample.spr", FuzzSampleMember(".SPR"));
    Seed("image_merge", "palettes.spr", ImagesWithPalettes());
    Seed("sounds", "sample.snd", FuzzSampleMember(".SND"));
    Seed("sound_import", "sample.snd", FuzzSampleMember(".SND"));
    Seed("sound_import", "stereo16.wav", Wave(2, 16, 22050, 40, false));
    Seed("sound_import", "mono8.wav", Wave(1, 8, 11025, 60, true));
    Seed("sound_import", "quad8.wav", Wave(4, 8, 44100, 20, false));
    Seed("sound_import", "stereo24.wav", Wave(2, 24, 22050, 30, true));
    Seed("sound_import", "mono32.wav", Wave(1, 32, 11025, 30, false, 1, true));
    Seed("sound_import", "ulaw.wav", Wave(1, 8, 8000, 30, false, 7));
    {
        FuzzBytes raw(44, 0);
        const char mark[] = "GOLD SAMPLE";
        std::copy(mark, mark + 11, raw.begin());
        for (int i = 0; i < 50; ++i) raw.push_back(uint8_t(i * 5));
        Seed("sound_import", "gold.raw", raw);
    }
    Seed("world", "sample.wld", FuzzSampleMember(".WLD"));
    Seed("world", "high-types.wld", WorldOfHighTypes(256, 32767));

    // Pictures of every format the codec reads, with odd widths and long runs.
    {
        T_PICTURE p;
        p.width = 13;
        p.height = 5;
        for (int i = 0; i < 65; ++i) p.pixels.push_back(uint8_t(i < 30 ? 0xC7 : i * 11));
        for (int i = 0; i < 768; ++i) p.palette.push_back(uint8_t(i * 7));
        FuzzBytes pcx, bmp, png;
        EncodePcx(p, &pcx);
        EncodeBmp(p, &bmp);
        EncodePng(p, &png);
        Seed("picture", "odd.pcx", pcx);
        Seed("picture", "odd.bmp", bmp);
        Seed("picture", "odd.png", png);
        // Picture import: the first byte asks for the remap.
        auto remapped = [](uint8_t remap, const FuzzBytes& file) {
            FuzzBytes b{remap};
            b.insert(b.end(), file.begin(), file.end());
            return b;
        };
        Seed("picture_import", "kept.pcx", remapped(0, pcx));
        Seed("picture_import", "remapped.bmp", remapped(1, bmp));
        Seed("picture_import", "remapped.png", remapped(1, png));
        // The loaders of one part: the first byte picks the loader.
        auto pick = [](uint8_t loader, const FuzzBytes& file) {
            FuzzBytes b{loader};
            b.insert(b.end(), file.begin(), file.end());
            return b;
        };
        Seed("file_loads", "palette", pick(0, FuzzSampleMember(".PAL")));
        Seed("file_loads", "palette-picture", pick(0, bmp));
        Seed("file_loads", "messages", pick(1, FuzzSampleMember(".MSG")));
        Seed("file_loads", "sounds", pick(2, FuzzSampleMember(".SND")));
        Seed("file_loads", "images", pick(3, FuzzSampleMember(".SPR")));
        Seed("file_loads", "resources", pick(4, Home("SYSTEM.RSC")));
        Seed("file_loads", "font", pick(5, Home("SYSTEM.FNT")));
        Seed("file_loads", "slot-pcx", pick(6, pcx));
        Seed("file_loads", "slot-png", pick(6, png));
        Seed("file_loads", "world", pick(7, FuzzSampleMember(".WLD")));
        Seed("file_loads", "shapes", pick(8, FuzzSampleMember(".SHP")));
        Seed("file_loads", "images-mapped", pick(9, FuzzSampleMember(".SPR")));
        Seed("file_loads", "images-palettes-mapped", pick(9, ImagesWithPalettes()));
    }

    // The script drivers take their bytes as choices; the text driver reads a
    // first byte of 5, 6 or 7 as "the rest is the text", 4 as a long
    // expression.
    Seed("kpl", "zeros", FuzzBytes(64, 0));
    Seed("kpl", "counting", [] {
        FuzzBytes b;
        for (int i = 0; i < 256; ++i) b.push_back(uint8_t(i * 37 + 11));
        return b;
    }());
    // In a generated world, object 1's program an expression of 5000
    // operators, each the left operand of the next, run by the scheduler.
    Seed("kpl", "long-expression", [] {
        FuzzBytes b{0, 0, 1, 0, 0x88, 0x13, 0, 0, 0};
        for (int i = 0; i < 256; ++i) b.push_back(uint8_t(i * 37 + 11));
        return b;
    }());
    Seed("kplc", "loop", Text(7, "long x = 3, t[4] = {1, 2}; repeat (4) { x += t[1]; if (x > 9) break; }"));
    Seed("kplc", "procs", Text(7, "long y; y = twice(5); proc(helper, 1, 2); long q; q = p1 + p2; return(q);"));
    Seed("kplc", "switch", Text(7, "long x; fixed f = 1.5; switch (x); case 1: x = 2; case -4: x = 3; else x = 0;"));
    Seed("kplc", "generated", FuzzBytes{2, 9, 3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3, 2, 3, 8, 4, 6});
    Seed("kplc", "comments", Text(7, "/* c */ ; /* d */ ;"));
    // Shape programs: choices of built-ins, arguments and stores through references.
    Seed("shape_program", "zeros", FuzzBytes(64, 0));
    Seed("shape_program", "counting", [] {
        FuzzBytes b;
        for (int i = 0; i < 512; ++i) b.push_back(uint8_t(i * 29 + 3));
        return b;
    }());
    // Stores through the point references: {5: reference built-in, choices
    // of point, cell and value}, repeated.
    Seed("shape_program", "stores", [] {
        FuzzBytes b;
        for (int i = 0; i < 40; ++i) b.insert(b.end(), {5, uint8_t(i % 7), 1, uint8_t(i), 0, 1, 2, uint8_t(i * 13), 0});
        return b;
    }());
    Seed("kplc", "long-chain", Text(7, [] {
        std::string s = "long x, t[4]; x = 1";
        for (int k = 0; k < 3000; ++k) s += k % 3 ? " + 1" : " - 2 * x";
        return s + "; x = x / 0;";
    }().c_str()));
    Seed("kplc", "index-chain", Text(7, [] {
        std::string s = "long t[4]; t[0]";
        for (int k = 0; k < 3000; ++k) s += "[0]";
        return s + " = 1;";
    }().c_str()));
    // The generator's long expression: 8000 additions of 1.
    Seed("kplc", "long-generated", FuzzBytes{4, 1, 0, 0x40, 0x1F, 0, 0, 0});

    // Function calls {uint16 number, int16 value, byte user} on the sample world.
    auto calls = [](std::initializer_list<std::array<int, 3>> list) {
        FuzzBytes b{uint8_t(list.size())};
        for (const auto& c : list)
            for (int v : {c[0] & 0xFF, c[0] >> 8, c[1] & 0xFF, (c[1] >> 8) & 0xFF, c[2]}) b.push_back(uint8_t(v));
        return b;
    };
    Seed("functions", "camera", calls({{77, 0, 0}, {65, 300, 0}, {88, 0, 0}, {91, 0x4000, 0}, {288, 0, 0},
                                       {81, 0, 0}, {85, 0, 0}, {92, 0, 0}, {290, 0, 0}, {294, 0, 0},
                                       {111, 0, 0}, {113, 0, 0}, {87, 0, 0}, {77, 0, 0}, {160, 0, 0}, {97, 0, 1}}));
    Seed("functions", "objects", calls({{1, 0, 0}, {8, 0, 0}, {17, 5, 0}, {48, 0, 0}, {50, 1, 0}, {275, 2, 0},
                                        {49, 0, 0}, {63, 0, 0}, {118, 0, 0}, {120, 0, 0}, {296, 0, 0}, {346, 0, 0}}));

    // The host's answers to the link library: the greeting, a URL opened, a
    // stream with a few bytes, the end of the stream.
    {
        FuzzBytes b;
        auto put = [&b](uint16_t kind, const std::vector<uint8_t>& body) {
            std::vector<uint8_t> m = LinkMessage(kind, body);
            b.insert(b.end(), m.begin(), m.end());
        };
        put(LINKMSG_OK, {});
        put(LINKMSG_OK, {});
        put(LINKMSG_STREAM, LinkNumbersBody(7));
        put(LINKMSG_DATA, {'H', 'i', '!', '\n'});
        put(LINKMSG_DATA, {});
        put(LINKMSG_COUNT, LinkNumbersBody(10));
        put(LINKMSG_FAIL, {});
        put(LINKMSG_OK, {});
        Seed("link", "answers", b);
        FuzzBytes q;
        std::vector<uint8_t> texts;
        LinkTextsBody("http://example.test/a.txt", "ru", &texts);
        for (const auto& m : {LinkMessage(LINKMSG_HELLO, LinkNumbersBody(kLinkVersion)),
                              LinkMessage(LINKMSG_OPEN_STREAM, texts), LinkMessage(LINKMSG_READ, LinkNumbersBody(1, 512)),
                              LinkMessage(LINKMSG_CLOSE, LinkNumbersBody(1))})
            q.insert(q.end(), m.begin(), m.end());
        Seed("link", "questions", q);
    }

    // The shell's command line and window position texts.
    auto text = [](const char* t) { return FuzzBytes(t, t + std::strlen(t)); };
    Seed("command_line", "world", text("\"C:\\Worlds\\CITY.ZQL\" /frames 3"));
    Seed("command_line", "position", text("10,20,640,480"));
    Seed("command_line", "headless", text("--frames\n25\n--png\nOUT.PNG\n--size\n640x480\nCITY.ZQL"));

    // What other programs send the DDE service: command strings and message lines.
    Seed("dde", "commands", text("[SetCounter(3,10)][ModCounter(3,-4)][GetCounter(3)][SetTrigger(1,35)]"
                                 "[Getmarker(2)][ShowWindow(hide)][MoveWindow(0x10,010,640,480)]"));
    Seed("dde", "lines", text("INITIATE WBHL \nEXECUTE 1 [SetMarker(1,-5)]\nREQUEST 1 1 Result\n"
                              "REQUEST 0 0 Topics\nPOKE 1 Result a%20b\nTERMINATE 0\n"));

    // Old-layout resources for the converter: a dialogue with an item of
    // every old type and edit-info kind, and a toolbox.
    {
        oldres::Writer w(2, 32);
        w.Dialogue(0, 0, "EVERY_KIND");
        w.Dialogue(1, 30, "TOOLS");
        w.Set(0, {.type = 2, .width = 300, .height = 200, .child = 1, .style = 0x800});
        int32_t k = 1;
        for (int16_t type : {1, 2, 3, 7, 9}) {
            w.Set(k, {.type = type, .x = 4, .y = int16_t(4 * k), .width = 60, .height = 10,
                      .sibling = uint8_t(k + 1), .style = 0x2, .data = type == 1 ? w.Text("Text\rtwo") : 3,
                      .label = w.Text("EVERY_KIND")});
            ++k;
        }
        for (uint8_t kind = 0; kind <= 20; ++kind, ++k)
            w.Set(k, {.type = 5, .x = 70, .y = int16_t(4 * k), .width = 100, .height = 12,
                      .sibling = uint8_t(kind < 20 ? k + 1 : kOldNoItem), .style = 0x10000,
                      .data = w.EdInfo(uint8_t(kind | (kind & 1 ? 0x80 : 0)), 3, 1, 4, 12, 0, 50, "a\\b ___")});
        w.Set(30, {.type = 6, .width = 40, .height = 20, .child = 1});
        w.Set(31, {.type = 1, .width = 20, .height = 10, .style = 0x8000, .data = w.Text("T"), .label = 5});
        Seed("resource_convert", "every_kind.rsrc", w.Build());
    }

    // Dialogue resources: the shipped system resources, and their text form
    // for the resource compiler.
    const FuzzBytes resources = Home("SYSTEM.RSC");
    Seed("resource", "system.rsc", resources);
    Seed("resource_import", "system.rsc", resources);
    Seed("dialogue_input", "system.rsc", resources);
    {
        // Every item type that takes typed input, and the sliders.
        Bytes chunk;
        std::string error;
        if (!CompileResources({{"editable.dlg",
                                "dialogue EDITABLE dialog\n    rect 10 10 260 200\n    escape cancel\n"
                                "    item 1 number\n        rect 4 4 60 15\n        style active|frame-editable\n"
                                "        label \"N: ____\"\n        value buffer int 0 bits 0 16\n"
                                "        min -5\n        max 500\n        format 0x100400\n"
                                "    item 2 textline\n        rect 70 4 60 15\n        style active|align-right\n"
                                "        label \"______\"\n        text buffer text 8\n        capacity 30\n"
                                "        filter \"Aa-z;Ma-zA-Z\"\n"
                                "    item 3 objectname\n        rect 4 24 60 15\n        style active\n"
                                "        label \"____\"\n        value buffer int 2 bits 0 16\n"
                                "    item 4 shapename\n        rect 70 24 60 15\n        style hidden\n"
                                "        label \"____\"\n        value buffer int 4 bits 0 16\n"
                                "    item 5 hslider\n        rect 4 44 100 10\n        style active|report\n"
                                "        value buffer float 40\n        end-a 10\n        end-b -10\n"
                                "        step 0\n        span 2.5\n        min-handle 4\n"
                                "    item 6 vslider\n        rect 110 44 10 60\n        style active|frame-normal\n"
                                "        value buffer int 44 bits 0 32\n        end-b 7\n        step 2\n"
                                "        min-handle 6\n        page 3\n"
                                "    item 7 textpage\n        rect 4 110 -4 -4\n        style active|frame-editable\n"
                                "        text buffer text 8\n        capacity 40\n        line-width 50\n"
                                "        caret buffer int 36 bits 0 16\n        font 6\n"}},
                              &chunk, &error))
            return 1;
        Seed("dialogue_input", "editable.rsc", FuzzBytes(chunk.begin(), chunk.end()));
        // The items that choose and show: a colour chart in range mode, a
        // scroll box over rows of records, a list box with a scroll bar and
        // an object view (its object slot reads the data block).
        chunk.clear();
        if (!CompileResources({{"choosing.dlg",
                                "dialogue CHOOSING dialog\n    rect 10 10 260 200\n    escape cancel\n"
                                "    item 1 colourchart\n        rect 4 4 64 32\n        style active|report\n"
                                "        first buffer int 0 bits 0 16\n        columns 8\n        rows 4\n"
                                "        last buffer int 2 bits 0 16\n"
                                "    item 2 scrollbox\n        rect 80 4 100 40\n        style active|frame-editable|indented\n"
                                "        offset buffer int 4 bits 0 32\n        max 27\n        step 9\n        span 20\n"
                                "        min-thumb 4\n        page 18\n        extra 1\n"
                                "        item 3 toggle\n            rect 1 1 -12 9\n            style active\n"
                                "            value buffer int 9 bits 1 1\n            on 1\n            off 0\n"
                                "        item 4 toggle\n            rect 1 10 -12 9\n            style active\n"
                                "            value buffer int 18 bits 1 1\n            on 1\n            off 0\n"
                                "    item 5 list\n        rect 4 50 90 30\n        style active|frame-normal|report\n"
                                "        label \"a\\rb\\rc\\rd\\re\\rf\"\n        value buffer int 8 bits 0 16\n"
                                "        first 0\n        last 5\n        font 6\n"
                                "    item 6 objecttree\n        rect 100 50 60 60\n        style active|report\n"
                                "        object bufptr text 12\n        elevation 100\n        heading 2000\n"
                                "        distance 500\n"}},
                              &chunk, &error))
            return 1;
        Seed("dialogue_input", "choosing.rsc", FuzzBytes(chunk.begin(), chunk.end()));
        // Each page, a text across lines, then keys, presses, drags and scroll-bar events.
        Seed("text_page", "keys.bin",
             FuzzBytes{0x41, 'o', 'n', 'e', 13, 't', 'w', 'o', ' ', 'w', 'o', 'r', 'd', 's', 13, 13, 'x', 0,
                       0, 0, 0x4F, 4, 0, 1, 'a', 0x1E, 0, 0, 2, 13, 0x1C, 0, 0, 0, 0, 0x48, 1, 0,
                       0, 3, 0x2E, 4, 0, 0, 22, 0x2F, 4, 0, 0, 0, 0x51, 0, 0, 1, 8, 0x0E, 0, 0,
                       0x13, 0, 0, 0, 1, 0x14, 30, 0, 0, 1, 0x25, 9, 0, 0, 2, 0x16, 0, 0, 0, 3,
                       0x17, 0, 0, 0, 4, 0x28, 0, 0, 4, 0, 0, 0, 0x53, 1, 0});
        Seed("text_page", "narrow.bin",
             FuzzBytes{0x06, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p', 'q',
                       'r', 's', 't', 'u', 'v', 'w', 'x', 'y', 'z', 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I',
                       'J', 'K', 'L', 'M', 'N', 'O', 0, 0, 0, 0x4F, 4, 0, 0x13, 0, 0, 0, 5, 0x13, 0, 0, 0, 6,
                       0x14, 10, 0, 0, 3, 0x17, 0, 0, 0, 3, 0, 9, 0x0F, 0, 0, 0, 'q', 0x10, 0, 0});
    }
    // A hexadecimal field: typing, selecting with Shift+Left, cutting, pasting.
    // Link texts: the capacity byte, the action byte (0 OK, 1 new fields, 2
    // Cancel, 3 Delete), then the text.
    auto linkText = [](uint8_t capacity, uint8_t action, const std::string& text) {
        FuzzBytes b{capacity, action};
        b.insert(b.end(), text.begin(), text.end());
        return b;
    };
    Seed("link_text", "three-fields",
         linkText(200, 0, "WWWAnchor http://a/b c\nWWWDesc \"two words\"\nWWWTarget _top\n"));
    Seed("link_text", "short-room", linkText(10, 0, "WWWAnchor http://example/long/path\nWWWTarget main\n"));
    Seed("link_text", "new-fields", linkText(60, 1, "http://x/yA description\"_blank"));
    Seed("link_text", "open-quote-delete", linkText(255, 3, "WWWDesc   \"open WWWAnchor x"));
    Seed("world_info", "two-pages", FuzzBytes{4, 3, 5, 0, 2, 'A', '\r', 'b', 12, 'C', 0});
    Seed("world_info", "no-terminator", FuzzBytes{2, 13, 1, 'x', 'y', 'z'});
    Seed("text_line", "hex.bin",
         FuzzBytes{8, 'A', 'A', '-', 'F', '0', '-', '9', ';', 'M', 'a', '-', 'f', 'A', '-', 'F', 0, '1', '2', 0,
                   'b', 0x30, 0, 'z', 0x2C, 0, 0, 0x4B, 1, 0, 0x4B, 1, 0, 0x2D, 4, 0, 0x47, 0, 0, 0x2F, 4,
                   0, 0x2F, 4, 8, 0x0E, 0, 0, 0x53, 0, 0, 0x4F, 3});
    {
        std::string source, error;
        if (!DecompileResources(resources.data(), int32_t(resources.size()), &source, &error)) return 1;
        Seed("resource_text", "system.dlg", text(source.c_str()));
        Seed("resource_text", "nested.dlg",
             text("dialogue A dialog\n    rect centre centre 80 40\n    item 1 box\n        item 2 text\n"
                  "            style active|default\n            label \"&Go\"\n            action ok\n"));
    }

    // Sources of the shipped font (first byte even) and interface images (odd).
    auto tagged = [&](uint8_t tag, const char* t) {
        FuzzBytes b = text(t);
        b.insert(b.begin(), tag);
        return b;
    };
    Seed("system_sources", "font.txt",
         tagged(0, "# a font\ncell 3 4 3\nchar A\n.#.\n#.#\n###\n#.#\nchar 0x10\n#..\n##.\n#..\n...\n"
              "font 0 6\nbold 10\n"));
    Seed("system_sources", "images.txt",
         tagged(1, "key . 0\nkey # 1\nkey O 15\n\nimage 1 arrow\nhot 0 0\n#..\n#O#\n###\n"
              "image 69 check # the menu mark\n..#\n#.# # a row\n.#.\n"));

    // Path texts: byte 0 the buffer size less 16, byte 1 bit 0 "under the long
    // folder", bit 1 "under the world folder with links", bit 2 "append".
    auto path = [&](uint8_t room, uint8_t under, const char* t) {
        FuzzBytes b{room, under};
        FuzzBytes rest = text(t);
        b.insert(b.end(), rest.begin(), rest.end());
        return b;
    };
    Seed("paths", "member", path(64, 1, "City Of Glass.kmx\\CITY.WLD"));
    Seed("paths", "wildcard", path(240, 1, "*.ZQL"));
    Seed("paths", "short-form", path(16, 0, "/~1/~2.KMX\\..\\X"));
    Seed("paths", "drive", path(0, 0, "c:\\worlds\\city.cfg"));
    Seed("paths", "file-url", path(64, 0, "file://localhost/Worlds%20A/doc.txt"));
    Seed("paths", "dangling-link", path(64, 6, "dangle"));
    Seed("paths", "link-to-outside", path(64, 0, "flink"));
    Seed("paths", "folder-link", path(64, 4, "dlink/secret.txt"));
    Seed("paths", "parent-link", path(64, 2, "sub/up/flink"));
    Seed("paths", "link-chain", path(64, 4, "sub/deep/far/made.txt"));
    Seed("paths", "self-link", path(64, 2, "sub/loop"));
    Seed("paths", "inside-link", path(64, 2, "inlink"));
    Seed("paths", "case-and-dots", path(64, 6, "./SUB//inner.txt"));
    Seed("paths", "new-file", path(64, 4, "sub\\deep\\new.txt"));

    // Shared MIME database files: byte 0 picks magic, globs2, aliases or subclasses.
    auto mime = [&](uint8_t which, const std::string& t) {
        FuzzBytes b{which};
        b.insert(b.end(), t.begin(), t.end());
        return b;
    };
    Seed("mime", "magic", mime(0, std::string("MIME-Magic\0\n", 12) + "[70:application/pdf]\n>0=" +
                                      std::string("\0\x05", 2) + "%PDF-\n[50:text/x-shellscript]\n>0=" +
                                      std::string("\0\x02", 2) + "#!\n1>2=" + std::string("\0\x01", 2) +
                                      "/&\xff~1+16\n"));
    Seed("mime", "globs2", mime(1, "# glob\n50:text/plain:*.txt\n55:application/x-ms-dos-executable:*.EXE:cs\n"
                                   "40:text/x-readme:README*\n"));
    Seed("mime", "aliases", mime(2, "application/x-pdf application/pdf\ntext/x-alias text/plain\n"));
    Seed("mime", "subclasses", mime(3, "a/b c/d\nc/d a/b\napplication/zip application/zip\n"));
    {
        std::ifstream in("/usr/share/mime/magic", std::ios::binary);
        std::string system((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!system.empty()) Seed("mime", "system-magic", mime(0, system));
    }

    // Device information files.
    Seed("palette_item", "object.txt", text("/w/Objects/Mine/CLOCK.VCA\n1000 1000 1000 0 0 0 500 500 500"));
    Seed("palette_item", "shape.txt", text(":Shape in RAM -1\n-2147483648 2147483647 0 -32768 32767 1 -1 0 7"));
    Seed("palette_item", "hostile.txt", text("x\n1 2 3 40000 0 0 0 0 0 99999999999"));
    Seed("inf", "device.inf", text("GLOVE.DEV ; the library\nGLOVE.RSC\n5\n$20\n 3 1 0x10 zz 7\n"));
    Seed("inf", "many.inf", text("A.DEV\n\n9\n7\n60 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 "
                                 "26 27 28 29 30 31 32 33 34 35 36 37 38 39 40 41 42 43 44 45 46\n"));
    Seed("inf", "hostile.inf", text("../../X.DEV\n  SUB/R.RSC\n0x7FFFFFFF\n99999999999\n-3 $ 0x 31x\n"));

    std::printf("fw-fuzz-seeds: %d seeds in %s\n", gWritten, gOut.c_str());
    return 0;
}
