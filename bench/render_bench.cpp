// The 3D renderer over the benchmark scenes (FW_BENCH_SCENES_DIR: typical,
// stress, fill, and the scaled stress4, stress16, stress35 and world30k that
// scenes/make_scenes.py writes). Each scene becomes a world (one object per
// box with a box shape; the quads in objects of up to 500 facets), seen from
// the scenes' camera (eye at the origin looking down -z, y up, 60 degrees
// vertical field of view) in one 640 x 480 view on the software display. A
// frame is the view clear, RenderView, SortDrawingList, the list replay and
// the present, with a drawing list as large as the scene needs (400000 bytes,
// doubled until the renderer leaves nothing out).
// Takes options and scene names (typical, stress and fill when none):
//   --seconds S   CPU seconds of frames per scene at most (default 3; at
//                 least 5 frames, at most 500)
//   --frames N    exactly N frames per scene (for counting instructions)
// and prints per scene its facet count, the facets drawn in a frame, the
// list's size, the frames timed, the median and minimum CPU time of the frame
// in microseconds and the medians of its parts (render: clear and RenderView;
// sort; draw: replay and present); with FW_RENDER_BENCH_PNG_DIR set, also
// writes each scene's last frame there.
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "devices/builtin_devices.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/hierarchy.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"
#include "engine/core/world_reset.h"
#include "engine/run/beholder.h"
#include "engine/run/display.h"
#include "engine/run/draw_order.h"
#include "engine/run/renderer.h"
#include "engine/shape/shape_data.h"
#include "engine/shape/shape_index.h"
#include "engine/shell_services.h"
#include "engine/start/engine_start.h"
#include "host/headless/headless_host.h"
#include "host/headless/png_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr double kUnitsPerMetre = 400.0;  // keeps a 500-quad patch inside unsigned 16-bit points
constexpr int kQuadsPerObject = 500;
// Flags A: the object's sorting and highlight boxes follow its rotation, so
// that a turned box is ordered by the space it really takes.
constexpr uint32_t kBoxesFollowRotation = 0x800000;

void PutI16(Bytes& b, int v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void PutI32(Bytes& b, int32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(uint32_t(v) >> (8 * i)));
}
void PutSection(Bytes& shape, int type, const Bytes& data) {
    PutI16(shape, type);
    PutI16(shape, int(4 + data.size()));
    shape.insert(shape.end(), data.begin(), data.end());
}
Bytes Record(int type, const Bytes& payload) {
    Bytes r;
    PutI16(r, type);
    PutI16(r, int(4 + payload.size()));
    r.insert(r.end(), payload.begin(), payload.end());
    return r;
}

struct Box {
    double c[3], h[3], yaw;
    int rgb[3];
};
struct Quad {
    double v[4][3];
    int rgb[3];
};

bool ReadScene(const std::string& path, std::vector<Box>& boxes, std::vector<Quad>& quads) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string kind;
        s >> kind;
        if (kind == "box") {
            Box b{};
            s >> b.c[0] >> b.c[1] >> b.c[2] >> b.h[0] >> b.h[1] >> b.h[2] >> b.yaw >> b.rgb[0] >> b.rgb[1] >> b.rgb[2];
            boxes.push_back(b);
        } else if (kind == "quad") {
            Quad q{};
            for (auto& v : q.v) s >> v[0] >> v[1] >> v[2];
            s >> q.rgb[0] >> q.rgb[1] >> q.rgb[2];
            quads.push_back(q);
        }
    }
    return true;
}

// The scenes look down -z (right-handed); the engine looks down +z: z flips,
// which keeps left, right, up and the on-screen turn of every outline.
std::array<int32_t, 3> ToWorld(const double* p) {
    return {int32_t(std::lround(p[0] * kUnitsPerMetre)), int32_t(std::lround(p[1] * kUnitsPerMetre)),
            int32_t(std::lround(-p[2] * kUnitsPerMetre))};
}

uint8_t NearestColour(const int* rgb) {
    int best = 2, bestD = 1 << 30;
    for (int i = 2; i < 256; ++i) {
        int d = 0;
        for (int k = 0; k < 3; ++k) d += (gPaletteRgb[3 * i + k] - rgb[k]) * (gPaletteRgb[3 * i + k] - rgb[k]);
        if (d < bestD) bestD = d, best = i;
    }
    return uint8_t(best);
}

// A box over the 8 corners, six outward quads (facets 1 to 6).
Bytes BoxShape() {
    Bytes s, points, edges, facets;
    PutI16(points, 0), PutI16(points, 0);
    const int e[12][2] = {{0, 4}, {4, 6}, {6, 2}, {2, 0}, {1, 5}, {5, 7}, {7, 3}, {3, 1}, {0, 1}, {4, 5}, {6, 7}, {2, 3}};
    PutI16(edges, 12);
    for (auto& ed : e) PutI16(edges, ed[0]), PutI16(edges, ed[1]);
    constexpr int R = 0x8000;
    const int faces[6][4] = {{0, 1, 2, 3},         {7 | R, 6 | R, 5 | R, 4 | R}, {3 | R, 11, 7, 8 | R},
                             {9, 5, 10 | R, 1 | R}, {8, 4, 9 | R, 0 | R},         {2 | R, 10, 6, 11 | R}};
    PutI16(facets, 6);
    for (int f = 0; f < 6; ++f) {
        facets.push_back(4), facets.push_back(0);
        PutI16(facets, f + 1);
        for (int r : faces[f]) PutI16(facets, r);
    }
    PutSection(s, SHAPE_SECTION_POINTS, points);
    PutSection(s, SHAPE_SECTION_EDGES, edges);
    PutSection(s, SHAPE_SECTION_FACETS, facets);
    return s;
}

struct Object {
    std::array<int32_t, 3> position, size;
    int16_t shape;
    uint32_t flagsA;
    Bytes attrs;
};

Bytes ObjectRun(int number, const Object& o, int32_t sibling) {
    Bytes run(OBJ_HEADER_SIZE, 0);
    StoreU16(run.data(), ATTRHEAD_LENGTH, OBJ_HEADER_SIZE);
    StoreI16(run.data(), OBJ_NUMBER, int16_t(number));
    StoreI16(run.data(), OBJ_SHAPE, o.shape);
    StoreU32(run.data(), OBJ_FLAGS_A, o.flagsA);
    for (int i = 0; i < 3; ++i) {
        StoreI32(run.data(), OBJ_POSITION + 4 * i, o.position[i]);
        StoreI32(run.data(), OBJ_SIZE + 4 * i, o.size[i]);
    }
    run.insert(run.end(), o.attrs.begin(), o.attrs.end());
    PutI16(run, -1);
    (void)sibling;
    return run;
}

// Builds the scene's world and shapes into the component blocks and resets it.
bool BuildWorld(const std::vector<Box>& boxes, const std::vector<Quad>& quads) {
    std::vector<Bytes> shapes = {BoxShape()};
    std::vector<Object> objects;
    for (const Box& b : boxes) {
        double lo[3], hi[3];
        for (int i = 0; i < 3; ++i) lo[i] = b.c[i] - b.h[i], hi[i] = b.c[i] + b.h[i];
        auto a = ToWorld(lo), c = ToWorld(hi);
        Object o{};
        for (int i = 0; i < 3; ++i) {
            o.position[i] = std::min(a[i], c[i]);
            o.size[i] = std::abs(c[i] - a[i]);
        }
        o.shape = 0;
        uint8_t colour = NearestColour(b.rgb);
        Bytes colours(6, colour);
        o.attrs = Record(ATTR_CURRENT_COLOURS, colours);
        Bytes initial = Record(ATTR_INITIAL_COLOURS, colours);
        o.attrs.insert(o.attrs.end(), initial.begin(), initial.end());
        // Yaw about y through the box centre (z flipped: the turn reverses).
        auto angle = uint16_t(std::lround(-b.yaw / (2 * M_PI) * 65536.0) & 0xFFFF);
        Bytes rot;
        for (int k = 0; k < 2; ++k) PutI16(rot, 0), PutI16(rot, angle), PutI16(rot, 0);
        PutI16(rot, 0);
        for (int i = 0; i < 3; ++i) PutI32(rot, o.size[i] / 2);
        Bytes r = Record(ATTR_ROTATIONS, rot);
        o.flagsA = kBoxesFollowRotation;
        o.attrs.insert(o.attrs.end(), r.begin(), r.end());
        objects.push_back(o);
    }
    for (size_t first = 0; first < quads.size(); first += kQuadsPerObject) {
        size_t count = std::min<size_t>(kQuadsPerObject, quads.size() - first);
        std::array<int32_t, 3> lo = {INT32_MAX, INT32_MAX, INT32_MAX}, hi = {INT32_MIN, INT32_MIN, INT32_MIN};
        std::vector<std::array<int32_t, 3>> pts;
        for (size_t q = first; q < first + count; ++q)
            for (const auto& v : quads[q].v) {
                pts.push_back(ToWorld(v));
                for (int i = 0; i < 3; ++i) lo[i] = std::min(lo[i], pts.back()[i]), hi[i] = std::max(hi[i], pts.back()[i]);
            }
        for (int i = 0; i < 3; ++i)
            if (hi[i] - lo[i] > 65535) return false;
        Bytes s, points, edges, facets, colours;
        PutI16(points, int(pts.size())), PutI16(points, 0);
        for (const auto& p : pts) {
            PutI16(points, 3);  // unsigned object coordinates
            for (int i = 0; i < 3; ++i) PutI16(points, p[i] - lo[i]);
        }
        PutI16(edges, int(4 * count));
        PutI16(facets, int(count));
        for (size_t k = 0; k < count; ++k) {
            int base = 8 + int(4 * k);
            for (int j = 0; j < 4; ++j) PutI16(edges, base + j), PutI16(edges, base + (j + 1) % 4);
            facets.push_back(4), facets.push_back(0);
            PutI16(facets, int(k + 1));
            for (int j = 0; j < 4; ++j) PutI16(facets, int(4 * k) + j);
            colours.push_back(NearestColour(quads[first + k].rgb));
        }
        if (colours.size() % 2) colours.push_back(0);
        PutSection(s, SHAPE_SECTION_POINTS, points);
        PutSection(s, SHAPE_SECTION_EDGES, edges);
        PutSection(s, SHAPE_SECTION_FACETS, facets);
        PutSection(s, SHAPE_SECTION_COLOURS, colours);
        Object o{};
        o.position = lo;
        for (int i = 0; i < 3; ++i) o.size[i] = hi[i] - lo[i];
        o.shape = int16_t(shapes.size());
        shapes.push_back(s);
        objects.push_back(o);
    }

    // Shapes: a chunk header, the empty shape -1, then ours.
    Bytes chunk(256, 0);
    chunk.insert(chunk.end(), gEmptySlotShape, gEmptySlotShape + kEmptySlotShapeSize);
    for (const Bytes& s : shapes) {
        chunk.insert(chunk.end(), s.begin(), s.end());
        PutI16(chunk, -1);
    }
    PutI16(chunk, -1);
    FreeMemory(gShapeBlock);
    gShapeBlock = static_cast<uint8_t*>(AllocMemory(int32_t(chunk.size())));
    std::memcpy(gShapeBlock, chunk.data(), chunk.size());
    gShapeBlockUsed = gShapeBlockCapacity = int32_t(chunk.size());
    IndexShapeBlock();

    // The root and its children in a row.
    Bytes world = ObjectRun(0, Object{{0, 0, 0}, {0, 0, 0}, -1, 0, {}}, 0);
    StoreI32(world.data(), OBJ_CHILD, int32_t(world.size()));
    std::vector<Bytes> runs;
    for (size_t i = 0; i < objects.size(); ++i) runs.push_back(ObjectRun(int(i + 1), objects[i], 0));
    for (size_t i = 0; i < runs.size(); ++i) {
        if (i + 1 < runs.size()) StoreI32(runs[i].data(), OBJ_SIBLING, int32_t(runs[i].size()));
        world.insert(world.end(), runs[i].begin(), runs[i].end());
    }
    FreeMemory(gWorldBlock);
    int32_t size = int32_t(256 + world.size() + 2);
    gWorldBlock = static_cast<uint8_t*>(AllocMemory(size));
    gWorldBlockCapacity = gWorldBlockUsed = size;
    std::memcpy(gWorldBlock + 256, world.data(), world.size());
    StoreI16(gWorldBlock, size_t(256 + world.size()), -1);
    ResetWorldForRun(gWorldBlock + 256, gShapeBlock + 256);
    return true;
}

// The scenes' camera: eye at the root's origin, 60 degrees vertically, square pixels.
void SetCamera() {
    ComputeViewRect(gCurrentView);
    double t = std::tan(M_PI / 6);
    int16_t scale = int16_t(std::lround(16384 * t));
    int16_t hw = LoadI16(gCurrentView, VIEWREC_HALF_WIDTH), hh = LoadI16(gCurrentView, VIEWREC_HALF_HEIGHT);
    StoreI16(gCurrentView, VIEWREC_ASPECT_X, int16_t(std::lround(double(scale) * hh / (t * hw))));
    StoreI16(gCurrentView, VIEWREC_ASPECT_Y, 0x4000);
    StoreI16(gCurrentView, VIEWREC_SCALE, scale);
    for (int i = 0; i < 3; ++i) StoreI32(gCurrentView, size_t(VIEWREC_OFFSETS + 4 * i), 0);
    for (int i = 0; i < 3; ++i) StoreI16(gCurrentView, size_t(VIEWREC_ROT_OFFSETS + 2 * i), 0);
    gPlanView = 0;
    gViewViewpoints[gCurrentUser] = kDefaultViewpoint;
    StoreU16(ViewpointRecord(kDefaultViewpoint), VP_OBJECT, 0);
}

// CPU time of the calling thread, in microseconds.
double ThreadCpuMicroseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

// Gives drawing list 0 `capacity` bytes (buffer 0 holds twice that).
bool SizeDrawingList(uint32_t capacity) {
    FreeMemory(gDrawListBuffers[0]);
    gDrawListCapacity = capacity;
    gDrawListBuffers[0] = static_cast<uint8_t*>(AllocMemory(int32_t(2 * capacity)));
    gDrawListEnd = gDrawListBuffers[0] ? gDrawListBuffers[0] + capacity : nullptr;
    return gDrawListBuffers[0] != nullptr;
}

// Whether the last RenderView left something out for want of room in the list.
bool DrawingListFull() { return gDrawListCutShort != 0; }

bool ValidSceneName(const std::string& name) {
    if (name.empty()) return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return std::filesystem::exists(std::string(FW_BENCH_SCENES_DIR) + "/" + name + ".txt");
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

// render_bench [--seconds S | --frames N] [SCENE...]
int main(int argc, char** argv) {
    std::vector<std::string> names;
    double budgetUs = 3e6;
    int fixedFrames = 0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--seconds" && i + 1 < argc) {
            budgetUs = std::atof(argv[++i]) * 1e6;
        } else if (a == "--frames" && i + 1 < argc) {
            fixedFrames = std::max(1, std::atoi(argv[++i]));
        } else {
            names.push_back(a);
        }
    }
    if (names.empty()) names = {"typical", "stress", "fill"};
    for (const std::string& name : names)
        if (!ValidSceneName(name)) {
            std::fprintf(stderr, "unknown scene %s (a NAME.txt of %s)\n", name.c_str(), FW_BENCH_SCENES_DIR);
            return 2;
        }
    std::string settings = (std::filesystem::temp_directory_path() / "fw-render-bench-XXXXXX").string();
    if (!mkdtemp(settings.data())) return 1;
    HeadlessStart(settings);
    if (InitEngine(FW_BUILD_DATA_DIR "/DEFAULT.KMX") != 0 || EnterBeholder(gMainViewNumber) != 1) {
        std::fprintf(stderr, "the default world could not be entered\n");
        return 1;
    }
    SwitchDisplayMode(1);
    constexpr uint32_t kFirstListSize = 400000;
    if (!SizeDrawingList(kFirstListSize)) return 1;
    gWorldConfigFlags &= ~0x200u;  // the scenes carry no light sources
    std::printf("scene      facets   drawn    list  frames  median us     min us  render us  sort us  draw us"
                "   (%dx%d, CPU time a frame)\n",
                gScreenWidth[gCurrentDisplayDevice], gScreenHeight[gCurrentDisplayDevice]);
    std::fflush(stdout);
    for (const std::string& name : names) {
        std::vector<Box> boxes;
        std::vector<Quad> quads;
        if (!ReadScene(std::string(FW_BENCH_SCENES_DIR) + "/" + name + ".txt", boxes, quads) ||
            !BuildWorld(boxes, quads)) {
            std::fprintf(stderr, "scene %s could not be built\n", name.c_str());
            return 1;
        }
        SetCamera();
        uint8_t* root = gWorldBlock + 256;
        ClearAllScreens();
        RenderView(root);
        while (DrawingListFull() && gDrawListCapacity < kMaxDrawListCapacity) {
            if (!SizeDrawingList(std::min(2 * gDrawListCapacity, kMaxDrawListCapacity))) return 1;
            RenderView(root);
        }
        const int kMinFrames = fixedFrames ? fixedFrames : 5, kMaxFrames = fixedFrames ? fixedFrames : 500;
        constexpr int kWarmFrames = 2;
        std::vector<double> total, render, sort, draw;
        double spent = 0;
        for (int f = 0; f < kWarmFrames + kMaxFrames; ++f) {
            double t0 = ThreadCpuMicroseconds();
            ClearAllScreens();
            RenderView(root);
            double t1 = ThreadCpuMicroseconds();
            gDrawListFrameStart[0] = SortDrawingList();
            double t2 = ThreadCpuMicroseconds();
            ReplayDrawingList(gDrawListFrameStart[0]);
            PresentFrame();
            double t3 = ThreadCpuMicroseconds();
            if (f < kWarmFrames) continue;
            total.push_back(t3 - t0);
            render.push_back(t1 - t0);
            sort.push_back(t2 - t1);
            draw.push_back(t3 - t2);
            spent += t3 - t0;
            if (int(total.size()) >= kMinFrames && (fixedFrames || spent > budgetUs)) break;
        }
        if (const char* dir = std::getenv("FW_RENDER_BENCH_PNG_DIR")) {
            T_DISPLAYSURFACE surface = DisplayDeviceSurface();
            WriteIndexedPng(std::string(dir) + "/" + name + ".png", surface.width, surface.height, surface.presented,
                            surface.palette);
        }
        const size_t facets = 6 * boxes.size() + quads.size();
        std::printf("%-9s %7zu %7d %7u %7zu %10.1f %10.1f %10.1f %8.1f %8.1f%s\n", name.c_str(), facets, gFacetCount,
                    gDrawListCapacity, total.size(), Median(total), *std::min_element(total.begin(), total.end()),
                    Median(render), Median(sort), Median(draw), DrawingListFull() ? "  (list full)" : "");
        std::fflush(stdout);
    }
    return 0;
}
