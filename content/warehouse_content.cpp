// The Warehouse the program ships: clip-art objects (containers with a world,
// its shapes and a thumbnail), textures (PCX pictures drawn here) and sounds
// (WAV files synthesised here), in category folders.
#include "content/warehouse_content.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "content/content_chunks.h"
#include "devices/image_codec.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/world_db.h"
#include "engine/shape/name_table.h"
#include "engine/shape/shape_data.h"
#include "engine/storage/chunk_file.h"
#include "engine/storage/thumbnail_record.h"

namespace fs = std::filesystem;

namespace {

constexpr double kPi = 3.14159265358979323846;

// ---- clip-art objects ----

struct ClipArt {
    const char* category;
    const char* name;      // file stem, upper case (8 characters at most)
    const char* title;     // the name of the object and of its shape
    int32_t size[3];       // x, y, z in world units
    uint8_t rgb[3];        // the thumbnail's face colour
    uint8_t facetColour;   // the shape's colour index
    bool turned;           // carries a ROTATIONS record
    int16_t angles[3];
    uint32_t helpId;
};

// The facet colours of the default palette (content/default_templates.cpp)
// and the thumbnails' colours near them: 131 wood, in the middle of the
// ramp from tan (128) to dark brown (135), so that its lit shades stay
// wood; 7 light grey, 8 dark grey, 11 red, 4 green.
const ClipArt kClipArt[] = {
    {"Blocks", "CRATE", "Crate", {10000, 10000, 10000}, {212, 139, 63}, 131, false, {}, 1001},
    {"Blocks", "PILLAR", "Pillar", {4000, 30000, 4000}, {190, 190, 200}, 7, false, {}, 1002},
    {"Blocks", "SLAB", "Slab", {30000, 2000, 20000}, {110, 110, 120}, 8, false, {}, 1003},
    {"Markers", "BEACON", "Beacon", {6000, 16000, 6000}, {230, 60, 40}, 11, true, {0, 8192, 0}, 2001},
    {"Markers", "POST", "Post", {2000, 12000, 2000}, {60, 160, 70}, 4, false, {}, 0},
};

// One object record {type 0, length 68, ...} for object 1 with shape 0.
void PutObject(Bytes& b, const int32_t size[3]) {
    PutI16(b, 0);
    PutU16(b, OBJ_HEADER_SIZE);
    PutI16(b, 0);  // total length, set when the object's records are in
    PutI16(b, 1);  // object number
    PutI32(b, 0);  // first child
    PutI32(b, 0);  // next sibling
    PutU32(b, 0);  // parent (run-time)
    PutU32(b, 0);  // attribute array (run-time)
    PutI16(b, 0);  // highest attribute type (run-time)
    for (int a = 0; a < 3; ++a) PutI32(b, size[a]);
    for (int a = 0; a < 3; ++a) PutI32(b, 0);  // position
    PutU32(b, 0);                               // reserved
    PutI16(b, 0);                               // shape 0
    PutI16(b, 0);                               // layer
    PutU32(b, 0);                               // flags A
    PutU32(b, 0);                               // flags B
    PutI16(b, 0);                               // run-time word
}

// The ROTATIONS record: current angles, initial angles, then three 32-bit
// values (the turning centre, half of each size).
void PutRotations(Bytes& b, const ClipArt& c) {
    PutI16(b, ATTR_ROTATIONS);
    PutU16(b, 30);
    for (int a = 0; a < 3; ++a) PutI16(b, c.angles[a]);
    for (int a = 0; a < 3; ++a) PutI16(b, c.angles[a]);
    PutI16(b, 0);
    for (int a = 0; a < 3; ++a) PutI32(b, c.size[a] / 2);
}

Bytes ClipArtWorld(const ClipArt& c) {
    Bytes d;
    PutObject(d, c.size);
    if (c.turned) PutRotations(d, c);
    PutI16(d, -1);  // end of the object's records
    // The object's total length (header, records, end word) leads a reader to what follows it.
    StoreU16(d.data(), OBJ_RUN_LENGTH, static_cast<uint16_t>(d.size()));
    PutI16(d, -1);  // end of the object tree
    int32_t table = 256 + static_cast<int32_t>(d.size());
    // The record list: no leading records, the object's name, its end.
    PutI16(d, kNameLeadEnd);
    Bytes group(kNewNameGroupSize);
    MakeNameGroup(group.data(), NAME_KIND_OBJECT, 1, c.title);
    d.insert(d.end(), group.begin(), group.end());
    PutU16(d, kNameGroupEnd);
    return MakeChunk("WRLD", std::string("\n\n\rClip-art world ") + c.name + " \n\r\x1A", table, d);
}

// The default cube, named as the object, with every facet in the object's colour.
Bytes ClipArtShapes(const ClipArt& c) {
    Bytes shapes = BuildCubeShapes(c.title);
    // The cube's colour section holds six facet colours {3, 10, c x 6}.
    for (size_t i = 256; i + 10 <= shapes.size(); ++i) {
        if (shapes[i] == 3 && shapes[i + 1] == 0 && shapes[i + 2] == 10 && shapes[i + 3] == 0) {
            std::memset(shapes.data() + i + 4, c.facetColour, 6);
            break;
        }
    }
    return shapes;
}

// The palette in the clip-art form: the default palette's RGB and colour
// information records, then the end word.
Bytes ClipArtPalette() {
    constexpr size_t kRgbRecord = 4 + 768, kInfoRecord = 4 + 2048;
    Bytes palette = BuildDefaultPalette();
    palette.resize(size_t(kChunkHeaderSize) + kRgbRecord + kInfoRecord);
    PutI16(palette, -1);
    return palette;
}

// A 48 x 48 picture of the box seen from above and the front left: the top
// face light, the left face in the colour, the right face dark, on a
// see-through ground.
void DrawBoxThumbnail(const ClipArt& c, std::vector<uint8_t>* pixels, std::vector<uint8_t>* rgb,
                      std::vector<uint8_t>* transparent) {
    pixels->assign(2304, 0);
    transparent->assign(2304, 1);
    rgb->assign(768, 0);
    const double shade[3] = {1.3, 1.0, 0.6};  // top, left, right
    for (int f = 0; f < 3; ++f)
        for (int k = 0; k < 3; ++k)
            (*rgb)[3 * (f + 1) + k] = static_cast<uint8_t>(std::min(255.0, c.rgb[k] * shade[f]));
    double sx = c.size[0], sy = c.size[1], sz = c.size[2];
    double scale = 40.0 / (std::max({sx + sz, sy + (sx + sz) / 2}));
    const double cos30 = std::cos(kPi / 6), sin30 = 0.5;
    auto project = [&](double x, double y, double z, double* px, double* py) {
        *px = (x - z) * cos30 * scale;
        *py = (-y + (x + z) * sin30) * scale;
    };
    // Corner points and the three visible faces.
    double P[8][2];
    for (int i = 0; i < 8; ++i) project(i & 1 ? sx : 0, i & 2 ? sy : 0, i & 4 ? sz : 0, &P[i][0], &P[i][1]);
    const int faces[3][4] = {{2, 3, 7, 6}, {4, 5, 7, 6}, {1, 3, 7, 5}};  // top (y = sy), the near z and x sides
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    for (auto& p : P) minX = std::min(minX, p[0]), maxX = std::max(maxX, p[0]), minY = std::min(minY, p[1]),
                      maxY = std::max(maxY, p[1]);
    double ox = 24 - (minX + maxX) / 2, oy = 24 - (minY + maxY) / 2;
    for (int row = 0; row < 48; ++row)
        for (int col = 0; col < 48; ++col) {
            double x = col + 0.5 - ox, y = row + 0.5 - oy;
            for (int f = 0; f < 3; ++f) {
                bool inside = true;
                double sign = 0;
                for (int e = 0; e < 4 && inside; ++e) {
                    const double* a = P[faces[f][e]];
                    const double* b = P[faces[f][(e + 1) % 4]];
                    double cross = (b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0]);
                    if (cross != 0) {
                        if (sign == 0) sign = cross;
                        else if ((cross > 0) != (sign > 0)) inside = false;
                    }
                }
                if (inside && sign != 0) {
                    (*pixels)[row * 48 + col] = static_cast<uint8_t>(f + 1);
                    (*transparent)[row * 48 + col] = 0;
                    break;
                }
            }
        }
}

// The thumbnail chunk of a 48 x 48 picture (colour indices, 768-byte palette, see-through mask).
Bytes ThumbnailOf(const std::vector<uint8_t>& pixels, const std::vector<uint8_t>& rgb,
                  const std::vector<uint8_t>& transparent) {
    Bytes record(kThumbRecordSpace);
    BuildExpandedThumbnail(record.data(), pixels.data(), rgb.data(), transparent.data());
    PackThumbnail(record.data());
    // The clip-art form counts the record without its end word.
    record.resize(LoadU16(record.data(), THUMB_LENGTH));
    return MakeChunk(Msg(MSG_THUMBNAIL_TAG), "\n\n\rThumbnail \n\r\x1A", 0, record);
}

Bytes ThumbnailChunk(const ClipArt& c) {
    std::vector<uint8_t> pixels, rgb, transparent;
    DrawBoxThumbnail(c, &pixels, &rgb, &transparent);
    return ThumbnailOf(pixels, rgb, transparent);
}

struct Member {
    std::string name;
    const char* id;
    Bytes data;
};

// Writes the members into the container folder/<stem><extension>; adding a
// member keeps the container's earlier forms as backups, which are not shipped.
bool WriteContainer(const fs::path& folder, const std::string& stem, const char* extension,
                    std::vector<Member> members, const std::vector<const char*>& backups, std::string* error) {
    std::string container = (folder / (stem + extension)).string() + "\\";
    for (Member& m : members) {
        std::string path = container + m.name;
        auto length = static_cast<int32_t>(m.data.size());
        if (SaveChunkFile(path.c_str(), m.data.data(), length, m.id, 0) != length) {
            *error = "cannot write " + path;
            return false;
        }
    }
    std::error_code ec;
    for (const char* backup : backups) fs::remove(folder / (stem + backup), ec);
    return true;
}

// The members carry the names and come in the order the world editor's Save
// VCA writes them: the thumbnail, the shapes, the palette, the objects.
bool WriteClipArt(const fs::path& folder, const ClipArt& c, std::string* error) {
    return WriteContainer(folder, c.name, ".VCA",
                          {{"NOTNAMED.THM", Msg(MSG_THUMBNAIL_TAG), ThumbnailChunk(c)},
                           {Msg(MSG_CLIP_ART_SHAPES_MEMBER), "SHAP", ClipArtShapes(c)},
                           {Msg(MSG_CLIP_ART_PALETTE_MEMBER), "PALT", ClipArtPalette()},
                           {Msg(MSG_CLIP_ART_WORLD_MEMBER), "WRLD", ClipArtWorld(c)}},
                          {".VC1", ".VC2"}, error);
}

// ---- world templates ----

// A template: the default world under other horizon colours, with an anchor
// of its own size, and a thumbnail of its sky over its ground.
struct WorldTemplate {
    const char* name;  // file stem, upper case
    const char* title;
    uint8_t horizon[6];
    int32_t anchor[3];
    uint8_t sky[3], ground[3];
};
const WorldTemplate kTemplates[] = {
    {"MEADOW", "Meadow world", {136, 7, 1, 122, 3, 1}, {60000, 300, 60000}, {110, 163, 207}, {63, 126, 51}},
    {"DESERT", "Desert world", {137, 7, 1, 113, 3, 1}, {80000, 200, 80000}, {95, 146, 190}, {234, 205, 83}},
    {"NIGHT", "Night world", {143, 7, 1, 41, 3, 1}, {40000, 300, 40000}, {0, 40, 84}, {50, 50, 50}},
};

Bytes TemplateThumbnail(const WorldTemplate& t) {
    std::vector<uint8_t> pixels(2304, 0), transparent(2304, 0), rgb(768, 0);
    for (int k = 0; k < 3; ++k) {
        rgb[3 + k] = t.sky[k];
        rgb[6 + k] = t.ground[k];
        rgb[9 + k] = static_cast<uint8_t>(t.ground[k] * 3 / 4);
    }
    // Sky above the horizon at row 20, the ground below, the anchor a darker slab.
    for (int row = 0; row < 48; ++row)
        for (int col = 0; col < 48; ++col) {
            uint8_t c = row < 20 ? 1 : 2;
            if (row >= 30 && row < 36 && col >= 10 && col < 38) c = 3;
            pixels[static_cast<size_t>(row * 48 + col)] = c;
        }
    return ThumbnailOf(pixels, rgb, transparent);
}

bool WriteTemplate(const fs::path& folder, const WorldTemplate& t, std::string* error) {
    const std::string stem = t.name;
    return WriteContainer(folder, stem, ".KMX",
                          {{stem + ".WLD", "WRLD", BuildTemplateWorld(t.horizon, t.anchor, t.title)},
                           {stem + ".SHP", "SHAP", BuildDefaultShapes()},
                           {stem + ".PAL", "PALT", BuildDefaultPalette()},
                           // The configuration names the members, so that a
                           // copy of the template under another name opens too.
                           {stem + ".CFG", "CNFG", BuildMemberConfig(stem + ".WLD", stem + ".SHP", stem + ".PAL")},
                           {"NOTNAMED.THM", Msg(MSG_THUMBNAIL_TAG), TemplateThumbnail(t)}},
                          {".KM1", ".KM2"}, error);
}

// ---- textures ----

struct Texture {
    const char* category;
    const char* name;
    int pattern;
};
const Texture kTextures[] = {
    {"Patterns", "BRICKS", 0},
    {"Patterns", "CHECKS", 1},
    {"Nature", "GRASS", 2},
    {"Nature", "WATER", 3},
};

T_PICTURE DrawTexture(const Texture& t) {
    T_PICTURE p;
    p.width = p.height = 64;
    p.pixels.assign(64 * 64, 0);
    p.palette.assign(768, 0);
    // 64 shades of one hue per pattern, a second hue from index 64.
    const uint8_t base[4][2][3] = {{{170, 70, 50}, {200, 200, 190}},
                                   {{30, 30, 30}, {230, 230, 230}},
                                   {{40, 140, 40}, {90, 190, 60}},
                                   {{20, 70, 160}, {120, 190, 240}}};
    for (int h = 0; h < 2; ++h)
        for (int s = 0; s < 64; ++s)
            for (int k = 0; k < 3; ++k)
                p.palette[3 * (h * 64 + s) + k] = static_cast<uint8_t>(base[t.pattern][h][k] * (0.7 + 0.3 * s / 63.0));
    uint32_t seed = 64u + static_cast<uint32_t>(t.pattern);
    auto noise = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) % 64);
    };
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            int hue = 0, shade = noise();
            switch (t.pattern) {
                case 0: {  // bricks of 16 x 8 with mortar lines, every other row shifted
                    int bx = (x + ((y / 8) % 2) * 8) % 16;
                    hue = (y % 8 == 7 || bx == 15) ? 1 : 0;
                    break;
                }
                case 1:  // checks of 8 x 8
                    hue = ((x / 8) + (y / 8)) % 2;
                    shade = 48;
                    break;
                case 2:  // blades: lighter streaks
                    hue = (noise() < 8) ? 1 : 0;
                    break;
                default:  // ripples
                    hue = (static_cast<int>(std::sin((x + 2 * y) * 0.35) * 4 + 4) > 6) ? 1 : 0;
                    shade = 32 + static_cast<int>(std::sin(x * 0.2 + y * 0.1) * 31);
                    break;
            }
            p.pixels[y * 64 + x] = static_cast<uint8_t>(hue * 64 + shade);
        }
    return p;
}

// ---- sounds ----

struct Sound {
    const char* category;
    const char* name;
    int kind;
};
const Sound kSounds[] = {
    {"Tones", "BEEP", 0},
    {"Tones", "CHIME", 1},
    {"Effects", "WHOOSH", 2},
};

constexpr int kSampleRate = 11025;

std::vector<uint8_t> Synthesise(const Sound& s) {
    int count = kSampleRate * (s.kind == 0 ? 3 : 8) / 10;
    std::vector<uint8_t> samples(static_cast<size_t>(count));
    uint32_t seed = 7;
    double low = 0;
    for (int i = 0; i < count; ++i) {
        double t = static_cast<double>(i) / kSampleRate;
        double fade = 1.0 - static_cast<double>(i) / count;
        double v = 0;
        if (s.kind == 0) {
            v = std::sin(2 * kPi * 880 * t) * std::min(1.0, fade * 8);
        } else if (s.kind == 1) {
            v = (std::sin(2 * kPi * 660 * t) + 0.5 * std::sin(2 * kPi * 990 * t)) / 1.5 * fade * fade;
        } else {
            seed = seed * 1103515245u + 12345u;
            double white = ((seed >> 16) % 2001) / 1000.0 - 1.0;
            double cut = 0.05 + 0.4 * std::sin(kPi * i / count);  // the sweep opens and closes
            low += cut * (white - low);
            v = low * std::sin(kPi * i / count) * 1.5;
        }
        samples[static_cast<size_t>(i)] = static_cast<uint8_t>(128 + std::lround(std::clamp(v, -1.0, 1.0) * 100));
    }
    return samples;
}

// A RIFF WAVE file: 8-bit mono PCM.
Bytes WaveFile(const std::vector<uint8_t>& samples) {
    Bytes b;
    auto tag = [&b](const char* t) { b.insert(b.end(), t, t + 4); };
    auto n = static_cast<uint32_t>(samples.size());
    tag("RIFF");
    PutU32(b, 36 + n);
    tag("WAVE");
    tag("fmt ");
    PutU32(b, 16);
    PutU16(b, 1);  // PCM
    PutU16(b, 1);  // mono
    PutU32(b, kSampleRate);
    PutU32(b, kSampleRate);  // bytes a second
    PutU16(b, 1);            // block align
    PutU16(b, 8);            // bits
    tag("data");
    PutU32(b, n);
    b.insert(b.end(), samples.begin(), samples.end());
    return b;
}

bool WriteBytes(const fs::path& path, const Bytes& bytes, std::string* error) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!f) *error = "cannot write " + path.string();
    return static_cast<bool>(f);
}

}  // namespace

bool BuildWarehouse(const std::string& folder, std::string* error) {
    const fs::path root = folder;
    std::error_code ec;
    for (const ClipArt& c : kClipArt) {
        fs::path dir = root / "Objects" / c.category;
        fs::create_directories(dir, ec);
        if (!WriteClipArt(dir, c, error)) return false;
    }
    // The descriptions of the objects that have one.
    for (const char* category : {"Blocks", "Markers"}) {
        std::string text;
        for (const ClipArt& c : kClipArt)
            if (std::strcmp(c.category, category) == 0 && c.helpId)
                text += std::string(c.name) + ".VCA\n" + std::to_string(c.helpId) + "\n";
        if (!WriteBytes(root / "Objects" / category / "vca.txt", Bytes(text.begin(), text.end()), error))
            return false;
    }
    fs::create_directories(root / "Templates", ec);
    for (const WorldTemplate& t : kTemplates)
        if (!WriteTemplate(root / "Templates", t, error)) return false;
    for (const Texture& t : kTextures) {
        fs::path dir = root / "Textures" / t.category;
        fs::create_directories(dir, ec);
        Bytes pcx;
        if (!EncodePcx(DrawTexture(t), &pcx)) {
            *error = std::string("cannot encode ") + t.name;
            return false;
        }
        if (!WriteBytes(dir / (std::string(t.name) + ".PCX"), pcx, error)) return false;
    }
    for (const Sound& s : kSounds) {
        fs::path dir = root / "Sounds" / s.category;
        fs::create_directories(dir, ec);
        if (!WriteBytes(dir / (std::string(s.name) + ".WAV"), WaveFile(Synthesise(s)), error)) return false;
    }
    return true;
}
