// Small ASCII DXF drawings for tests, benchmarks and fuzz seeds: a drawing is
// built from group-code pairs with the helpers below and closed with End().
// DxfBinary() writes such a drawing in DXF's binary form.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

struct DxfPoint {
    double x, y, z;
};

class DxfWriter {
public:
    DxfWriter& Pair(int code, const std::string& value) {
        text_ += std::to_string(code) + "\n" + value + "\n";
        return *this;
    }
    DxfWriter& Pair(int code, double value) {
        char b[64];
        std::snprintf(b, sizeof b, "%.6f", value);
        return Pair(code, std::string(b));
    }
    DxfWriter& Int(int code, int value) { return Pair(code, std::to_string(value)); }
    DxfWriter& Point(int base, const DxfPoint& p) { return Pair(base, p.x).Pair(base + 10, p.y).Pair(base + 20, p.z); }

    DxfWriter& Section(const char* name) { return Pair(0, "SECTION").Pair(2, name); }
    DxfWriter& EndSection() { return Pair(0, "ENDSEC"); }
    // A LAYER table with {name, colour} entries.
    DxfWriter& Layers(const std::vector<std::pair<std::string, int>>& layers) {
        Section("TABLES").Pair(0, "TABLE").Pair(2, "LAYER").Int(70, int(layers.size()));
        for (const auto& [name, colour] : layers) Pair(0, "LAYER").Pair(2, name).Int(70, 0).Int(62, colour).Pair(6, "CONTINUOUS");
        return Pair(0, "ENDTAB").EndSection();
    }
    DxfWriter& Face(const DxfPoint& a, const DxfPoint& b, const DxfPoint& c, const DxfPoint& d,
                    const std::string& layer = "0", int colour = 256) {
        Pair(0, "3DFACE").Pair(8, layer).Int(62, colour);
        return Point(10, a).Point(11, b).Point(12, c).Point(13, d);
    }
    DxfWriter& Line(const DxfPoint& a, const DxfPoint& b, const std::string& layer = "0", int colour = 256) {
        return Pair(0, "LINE").Pair(8, layer).Int(62, colour).Point(10, a).Point(11, b);
    }
    // A SOLID or TRACE (`entity`) of corners 1 to 4 in the file's order
    // (drawn 1, 2, 4, 3).
    DxfWriter& Filled(const char* entity, const std::array<DxfPoint, 4>& corners, const std::string& layer = "0",
                      int colour = 256) {
        Pair(0, entity).Pair(8, layer).Int(62, colour);
        for (int k = 0; k < 4; ++k) Point(10 + k, corners[size_t(k)]);
        return *this;
    }
    // A polygon mesh of `m` x `n` vertices given row by row, with the flags
    // beside 16 (1 closed in M, 32 closed in N).
    DxfWriter& PolygonMesh(int m, int n, int flags, const std::vector<DxfPoint>& vertices,
                           const std::string& layer = "0", int colour = 256) {
        Pair(0, "POLYLINE").Pair(8, layer).Int(62, colour).Int(66, 1).Point(10, {0, 0, 0}).Int(70, 16 | flags);
        Int(71, m).Int(72, n);
        for (const auto& v : vertices) Pair(0, "VERTEX").Pair(8, layer).Point(10, v).Int(70, 64);
        return Pair(0, "SEQEND").Pair(8, layer);
    }
    DxfWriter& Block(const std::string& name, const DxfPoint& base) {
        return Pair(0, "BLOCK").Pair(8, "0").Pair(2, name).Int(70, 0).Point(10, base).Pair(3, name);
    }
    DxfWriter& EndBlock() { return Pair(0, "ENDBLK").Pair(8, "0"); }
    // An insert; `colour` -1 writes none (by layer).
    DxfWriter& Insert(const std::string& block, const DxfPoint& at, const DxfPoint& scale, double rotation,
                      const std::string& layer = "0", int colour = -1) {
        Pair(0, "INSERT").Pair(8, layer);
        if (colour >= 0) Int(62, colour);
        Pair(2, block).Point(10, at);
        return Pair(41, scale.x).Pair(42, scale.y).Pair(43, scale.z).Pair(50, rotation);
    }
    // An ellipse in the xy plane from parameter `from` to `to` (radians):
    // `major` the end of its major axis from the centre, `ratio` the minor
    // axis's length against it.
    DxfWriter& Ellipse(const DxfPoint& centre, const DxfPoint& major, double ratio, double from, double to,
                       const std::string& layer = "0", int colour = 256) {
        Pair(0, "ELLIPSE").Pair(8, layer).Int(62, colour).Point(10, centre).Point(11, major);
        return Pair(40, ratio).Pair(41, from).Pair(42, to);
    }
    DxfWriter& Circle(const DxfPoint& centre, double radius, const std::string& layer = "0", int colour = 256) {
        return Pair(0, "CIRCLE").Pair(8, layer).Int(62, colour).Point(10, centre).Pair(40, radius);
    }
    // An arc from `from` to `to` degrees, counter-clockwise.
    DxfWriter& Arc(const DxfPoint& centre, double radius, double from, double to, const std::string& layer = "0",
                   int colour = 256) {
        return Pair(0, "ARC").Pair(8, layer).Int(62, colour).Point(10, centre).Pair(40, radius).Pair(50, from).Pair(51, to);
    }
    // A light-weight polyline of {x, y, bulge} vertices.
    DxfWriter& LwPolyline(const std::vector<std::array<double, 3>>& vertices, bool closed) {
        Pair(0, "LWPOLYLINE").Pair(8, "0").Int(90, int(vertices.size())).Int(70, closed ? 1 : 0);
        for (const auto& v : vertices) Pair(10, v[0]).Pair(20, v[1]).Pair(42, v[2]);
        return *this;
    }
    // A polyface mesh: vertices, then faces of 1-based vertex numbers.
    DxfWriter& Polyface(const std::vector<DxfPoint>& vertices, const std::vector<std::vector<int>>& faces) {
        Pair(0, "POLYLINE").Pair(8, "0").Int(66, 1).Point(10, {0, 0, 0}).Int(70, 64);
        Int(71, int(vertices.size())).Int(72, int(faces.size()));
        for (const auto& v : vertices) Pair(0, "VERTEX").Pair(8, "0").Point(10, v).Int(70, 192);
        for (const auto& f : faces) {
            Pair(0, "VERTEX").Pair(8, "0").Point(10, {0, 0, 0}).Int(70, 128);
            for (size_t k = 0; k < f.size(); ++k) Int(71 + int(k), f[k]);
        }
        return Pair(0, "SEQEND").Pair(8, "0");
    }
    std::string End() { return text_ + "0\nEOF\n"; }

private:
    std::string text_;
};

// The unit cube as six outward-facing 3DFACEs of a drawing's ENTITIES.
inline DxfWriter& DxfUnitCube(DxfWriter& w, int colour = 256) {
    const DxfPoint p[8] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    const int f[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    for (const auto& q : f) w.Face(p[q[0]], p[q[1]], p[q[2]], p[q[3]], "0", colour);
    return w;
}

// A drawing's text form written in DXF's binary form: the sentinel, then each
// group's code in one byte (255 and two bytes for larger codes; drawings of
// R12 and earlier) or always in two (`twoByteCodes`, R13 and later), and its
// value in the form its code has: text ended by a zero byte, a double, a 16-,
// 32- or 64-bit integer, a one-byte flag, or a chunk {length byte, bytes}
// given as hexadecimal digits; little-endian.
inline std::string DxfBinary(const std::string& text, bool twoByteCodes) {
    auto in = [](int code, std::initializer_list<std::pair<int, int>> ranges) {
        for (const auto& [lo, hi] : ranges)
            if (code >= lo && code <= hi) return true;
        return false;
    };
    std::string out("AutoCAD Binary DXF\r\n\x1a\0", 22);
    auto put = [&](uint64_t v, int bytes) {
        for (int k = 0; k < bytes; ++k) out.push_back(char(uint8_t(v >> (8 * k))));
    };
    size_t at = 0;
    auto line = [&] {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string l = text.substr(at, end - at);
        at = end + 1;
        return l;
    };
    while (at < text.size()) {
        const int code = std::atoi(line().c_str());
        const std::string value = line();
        if (twoByteCodes) {
            put(uint64_t(code), 2);
        } else if (code >= 255) {
            out.push_back(char(255));
            put(uint64_t(code), 2);
        } else {
            out.push_back(char(code));
        }
        if (in(code, {{10, 59}, {110, 149}, {210, 239}, {460, 469}, {1010, 1059}})) {
            const double d = std::strtod(value.c_str(), nullptr);
            uint64_t bits;
            std::memcpy(&bits, &d, 8);
            put(bits, 8);
        } else if (in(code, {{60, 79}, {170, 179}, {270, 289}, {370, 389}, {400, 409}, {1060, 1070}})) {
            put(uint64_t(std::strtoll(value.c_str(), nullptr, 10)), 2);
        } else if (in(code, {{90, 99}, {420, 429}, {440, 459}, {1071, 1071}})) {
            put(uint64_t(std::strtoll(value.c_str(), nullptr, 10)), 4);
        } else if (in(code, {{160, 169}})) {
            put(uint64_t(std::strtoll(value.c_str(), nullptr, 10)), 8);
        } else if (in(code, {{290, 299}})) {
            put(uint64_t(std::strtoll(value.c_str(), nullptr, 10)), 1);
        } else if (in(code, {{310, 319}, {1004, 1004}})) {
            out.push_back(char(value.size() / 2));
            for (size_t k = 0; k + 1 < value.size(); k += 2) out.push_back(char(std::strtol(value.substr(k, 2).c_str(), nullptr, 16)));
        } else {
            out += value;
            out.push_back('\0');
        }
    }
    return out;
}
