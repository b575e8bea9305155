// Small ASCII DXF drawings for tests, benchmarks and fuzz seeds: a drawing is
// built from group-code pairs with the helpers below and closed with End().
#pragma once

#include <array>
#include <cstdio>
#include <string>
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
    DxfWriter& Block(const std::string& name, const DxfPoint& base) {
        return Pair(0, "BLOCK").Pair(8, "0").Pair(2, name).Int(70, 0).Point(10, base).Pair(3, name);
    }
    DxfWriter& EndBlock() { return Pair(0, "ENDBLK").Pair(8, "0"); }
    DxfWriter& Insert(const std::string& block, const DxfPoint& at, const DxfPoint& scale, double rotation,
                      const std::string& layer = "0") {
        Pair(0, "INSERT").Pair(8, layer).Pair(2, block).Point(10, at);
        return Pair(41, scale.x).Pair(42, scale.y).Pair(43, scale.z).Pair(50, rotation);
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
