// Textured facets against plain ones on the software display: cubes turned to
// show three faces each filling a 200 x 200 view, drawn once with plain
// facets and once with every facet of every cube textured by a 16 x 16 image
// of mixed colours. Two scenes: one layer of 196 cubes (14 x 14), and two
// layers of 100 cubes each (a wider grid behind the first, seen through its
// gaps: half of it drawn over). A frame is the view clear, RenderView,
// SortDrawingList, the list replay and the present; each benchmark reports
// the frame's CPU time and the pixels of the view that show the texture.
// With FW_TEXTURE_BENCH_PNG_DIR set, each scene's last frame is written there
// (plain1.png, textured1.png, plain2.png, textured2.png).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "devices/builtin_devices.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/hierarchy.h"
#include "engine/core/view_record.h"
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
#include "engine/storage/chunk_file.h"
#include "host/headless/headless_host.h"
#include "host/headless/png_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kViewSide = 200;
constexpr int kImageSide = 16;
constexpr int kFirstImageColour = 16, kImageColours = 224;  // texels 16 .. 239, never the clear 0
constexpr int kCubeFacets = 6;
constexpr uint8_t kCubeColour = 12;
constexpr int16_t kPitch = 0x0A00, kYaw = 0x1400;  // about 14 and 28 degrees
// A grid of cubes: `side` x `side` cells of `cell` units centred on the view
// axis at depth `z`, each cube `edge` units along its edges.
struct Grid {
    int side;
    int32_t cell, edge, z;
};
constexpr Grid kOneLayer[] = {{14, 1000, 750, 7000}};
constexpr Grid kTwoLayers[] = {{10, 1000, 700, 5000}, {10, 1700, 1300, 9000}};

void PutI16(Bytes& b, int v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void PutI32(Bytes& b, int32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(uint32_t(v) >> (8 * i)));
}
Bytes Record(int type, const Bytes& payload) {
    Bytes r;
    PutI16(r, type);
    PutI16(r, int(4 + payload.size()));
    r.insert(r.end(), payload.begin(), payload.end());
    return r;
}
void PutSection(Bytes& shape, int type, const Bytes& data) {
    PutI16(shape, type);
    PutI16(shape, int(4 + data.size()));
    shape.insert(shape.end(), data.begin(), data.end());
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
    PutI16(facets, kCubeFacets);
    for (int f = 0; f < kCubeFacets; ++f) {
        facets.push_back(4), facets.push_back(0);
        PutI16(facets, f + 1);
        for (int r : faces[f]) PutI16(facets, r);
    }
    PutSection(s, SHAPE_SECTION_POINTS, points);
    PutSection(s, SHAPE_SECTION_EDGES, edges);
    PutSection(s, SHAPE_SECTION_FACETS, facets);
    return s;
}

// World image 1: kImageSide square of scattered colours, as the image block.
void InstallImage() {
    const int32_t pixels = SPRT_RECORDS + 2 * SPRT_RECORD_SIZE;
    const int32_t size = pixels + kImageSide * kImageSide;
    auto* block = static_cast<uint8_t*>(AllocMemory(size));
    std::memset(block, 0, size_t(size));
    std::memcpy(block, kChunkBanner, kChunkBannerSize);
    std::memcpy(block + CHUNK_TAG, "SPRT", 4);
    StoreI16(block, SPRT_COUNT, 2);
    uint8_t* r = block + SPRT_RECORDS + SPRT_RECORD_SIZE;
    StoreU16(r, SPRTREC_WIDTH, kImageSide);
    StoreU16(r, SPRTREC_HEIGHT, kImageSide);
    StoreU32(r, SPRTREC_PIXELS, RefOf(block + pixels));
    uint32_t seed = 12345;
    for (int i = 0; i < kImageSide * kImageSide; ++i) {
        seed = seed * 1103515245u + 12345u;
        block[pixels + i] = uint8_t(kFirstImageColour + (seed >> 16) % kImageColours);
    }
    if (gImageBlock) FreeMemory(gImageBlock);
    gImageBlock = block;
    gImageBlockUsed = gImageBlockCapacity = size;
    gImageCount = 2;
}

// The texture attribute: image 1 once over each of the six facets.
Bytes TextureRecord() {
    Bytes t;
    PutI16(t, kCubeFacets);
    for (int f = 1; f <= kCubeFacets; ++f) {
        PutI16(t, f);
        for (int set = 0; set < 2; ++set) {
            PutI16(t, 1);                  // image
            PutI16(t, 256), PutI16(t, 256);  // scale 1.0
            PutI16(t, 0), PutI16(t, 0);    // offset
            PutI16(t, 0);                  // level
        }
    }
    return Record(ATTR_TEXTURE, t);
}

Bytes CubeRun(int number, std::array<int32_t, 3> position, int32_t edge, bool textured) {
    Bytes run(OBJ_HEADER_SIZE, 0);
    StoreU16(run.data(), ATTRHEAD_LENGTH, OBJ_HEADER_SIZE);
    StoreI16(run.data(), OBJ_NUMBER, int16_t(number));
    StoreI16(run.data(), OBJ_SHAPE, 0);
    for (int i = 0; i < 3; ++i) {
        StoreI32(run.data(), size_t(OBJ_POSITION + 4 * i), position[i]);
        StoreI32(run.data(), size_t(OBJ_SIZE + 4 * i), edge);
    }
    Bytes colours(kCubeFacets, kCubeColour);
    Bytes attrs = Record(ATTR_CURRENT_COLOURS, colours);
    Bytes initial = Record(ATTR_INITIAL_COLOURS, colours);
    attrs.insert(attrs.end(), initial.begin(), initial.end());
    Bytes rot;
    for (int k = 0; k < 2; ++k) PutI16(rot, kPitch), PutI16(rot, kYaw), PutI16(rot, 0);
    PutI16(rot, 0);
    for (int i = 0; i < 3; ++i) PutI32(rot, edge / 2);
    Bytes r = Record(ATTR_ROTATIONS, rot);
    attrs.insert(attrs.end(), r.begin(), r.end());
    if (textured) {
        Bytes t = TextureRecord();
        attrs.insert(attrs.end(), t.begin(), t.end());
    }
    run.insert(run.end(), attrs.begin(), attrs.end());
    PutI16(run, -1);
    return run;
}

// The cubes' world (the grids far to near) and the box shape, reset for the run.
void BuildWorld(const std::vector<Grid>& grids, bool textured) {
    Bytes chunk(kChunkHeaderSize, 0);
    chunk.insert(chunk.end(), gEmptySlotShape, gEmptySlotShape + kEmptySlotShapeSize);
    Bytes box = BoxShape();
    chunk.insert(chunk.end(), box.begin(), box.end());
    PutI16(chunk, -1);
    PutI16(chunk, -1);
    FreeMemory(gShapeBlock);
    gShapeBlock = static_cast<uint8_t*>(AllocMemory(int32_t(chunk.size())));
    std::memcpy(gShapeBlock, chunk.data(), chunk.size());
    gShapeBlockUsed = gShapeBlockCapacity = int32_t(chunk.size());
    IndexShapeBlock();

    std::vector<Bytes> runs;
    for (auto grid = grids.rbegin(); grid != grids.rend(); ++grid) {
        for (int row = 0; row < grid->side; ++row)
            for (int col = 0; col < grid->side; ++col) {
                const int32_t cx = (2 * col + 1 - grid->side) * grid->cell / 2;
                const int32_t cy = (2 * row + 1 - grid->side) * grid->cell / 2;
                runs.push_back(CubeRun(int(runs.size()) + 1, {cx - grid->edge / 2, cy - grid->edge / 2, grid->z},
                                       grid->edge, textured));
            }
    }
    Bytes world(OBJ_HEADER_SIZE, 0);
    StoreU16(world.data(), ATTRHEAD_LENGTH, OBJ_HEADER_SIZE);
    StoreI16(world.data(), OBJ_SHAPE, -1);
    PutI16(world, -1);
    StoreI32(world.data(), OBJ_CHILD, int32_t(world.size()));
    for (size_t i = 0; i < runs.size(); ++i) {
        if (i + 1 < runs.size()) StoreI32(runs[i].data(), OBJ_SIBLING, int32_t(runs[i].size()));
        world.insert(world.end(), runs[i].begin(), runs[i].end());
    }
    FreeMemory(gWorldBlock);
    const int32_t size = int32_t(kChunkHeaderSize + world.size() + 2);
    gWorldBlock = static_cast<uint8_t*>(AllocMemory(size));
    gWorldBlockCapacity = gWorldBlockUsed = size;
    std::memcpy(gWorldBlock + kChunkHeaderSize, world.data(), world.size());
    StoreI16(gWorldBlock, size_t(kChunkHeaderSize) + world.size(), -1);
    ResetWorldForRun(gWorldBlock + kChunkHeaderSize, gShapeBlock + kChunkHeaderSize);
}

// A square view of kViewSide pixels at the screen's corner, 90 degrees
// across, looking down +z from the root's origin; its clip outline (both
// copies) runs through the corners (left, bottom), (right, bottom), (right,
// top), (left, top).
void SetCamera() {
    const int16_t half = kViewSide / 2;
    std::memset(gCurrentView, 0, kViewRecordSize);
    StoreI16(gCurrentView, VIEWREC_HALF_WIDTH, half);
    StoreI16(gCurrentView, VIEWREC_HALF_HEIGHT, half);
    StoreI16(gCurrentView, VIEWREC_CENTRE_X, half);
    StoreI16(gCurrentView, VIEWREC_CENTRE_Y, half);
    StoreI16(gCurrentView, VIEWREC_LEFT, 0);
    StoreI16(gCurrentView, VIEWREC_RIGHT, kViewSide);
    StoreI16(gCurrentView, VIEWREC_TOP, 0);
    StoreI16(gCurrentView, VIEWREC_BOTTOM, kViewSide);
    const int16_t corners[8] = {0, kViewSide, kViewSide, kViewSide, kViewSide, 0, 0, 0};
    for (int i = 0; i < 8; ++i) {
        StoreI16(gCurrentView, size_t(VIEWREC_CORNERS + 2 * i), corners[i]);
        StoreI16(gCurrentView, size_t(VIEWREC_CORNERS2 + 2 * i), corners[i]);
    }
    StoreI16(gCurrentView, VIEWREC_ASPECT_X, 0x4000);
    StoreI16(gCurrentView, VIEWREC_ASPECT_Y, 0x4000);
    StoreI16(gCurrentView, VIEWREC_SCALE, 0x4000);
    gCurrentView[VIEWREC_FLAGS] = VIEWFLAG_WHOLE_SCREEN;
    gPlanView = 0;
    gViewViewpoints[gCurrentUser] = kDefaultViewpoint;
    StoreU16(ViewpointRecord(kDefaultViewpoint), VP_OBJECT, 0);
}

void StartOnce() {
    static bool started;
    if (started) return;
    started = true;
    std::string settings = (std::filesystem::temp_directory_path() / "fw-texture-bench-XXXXXX").string();
    if (!mkdtemp(settings.data())) std::abort();
    HeadlessStart(settings);
    if (InitEngine(FW_BUILD_DATA_DIR "/DEFAULT.KMX") != 0 || EnterBeholder(gMainViewNumber) != 1) {
        std::fprintf(stderr, "the default world could not be entered\n");
        std::abort();
    }
    gWorldConfigFlags &= ~0x200u;  // no light sources
    gTextureDetail = 0;
    InstallImage();
}

// Gives drawing list 0 `capacity` bytes (buffer 0 holds twice that).
bool SizeDrawingList(uint32_t capacity) {
    FreeMemory(gDrawListBuffers[0]);
    gDrawListCapacity = capacity;
    gDrawListBuffers[0] = static_cast<uint8_t*>(AllocMemory(int32_t(2 * capacity)));
    gDrawListEnd = gDrawListBuffers[0] ? gDrawListBuffers[0] + capacity : nullptr;
    return gDrawListBuffers[0] != nullptr;
}

void DrawOneFrame(uint8_t* root) {
    ClearViewBackground();
    RenderView(root);
    gDrawListFrameStart[0] = SortDrawingList();
    ReplayDrawingList(gDrawListFrameStart[0]);
    PresentFrame();
}

// Pixels of the view in the colours of the image and of no plain facet.
int TexturePixels() {
    bool texel[256] = {};
    const uint8_t* image = static_cast<const uint8_t*>(PtrOf(LoadU32(gImageBlock, SPRT_RECORDS + SPRT_RECORD_SIZE + SPRTREC_PIXELS)));
    for (int i = 0; i < kImageSide * kImageSide; ++i) texel[image[i]] = true;
    texel[kCubeColour] = texel[gBackgroundColour] = false;
    const T_DISPLAYSURFACE s = DisplayDeviceSurface();
    int n = 0;
    for (int y = 0; y < kViewSide && y < s.height; ++y)
        for (int x = 0; x < kViewSide && x < s.width; ++x) n += texel[s.pixels[size_t(y) * size_t(s.width) + size_t(x)]];
    return n;
}

void BM_CubesFrame(benchmark::State& state) {
    const bool textured = state.range(0) != 0;
    const bool twoLayers = state.range(1) == 2;
    StartOnce();
    BuildWorld(twoLayers ? std::vector<Grid>(std::begin(kTwoLayers), std::end(kTwoLayers))
                         : std::vector<Grid>(std::begin(kOneLayer), std::end(kOneLayer)),
               textured);
    SetCamera();
    uint8_t* root = gWorldBlock + kChunkHeaderSize;
    DrawOneFrame(root);
    while (gDrawListCutShort && gDrawListCapacity < kMaxDrawListCapacity) {
        if (!SizeDrawingList(std::min(2 * gDrawListCapacity, kMaxDrawListCapacity))) break;
        DrawOneFrame(root);
    }
    if (gDrawListCutShort) {
        state.SkipWithError("the drawing list is too small for the scene");
        return;
    }
    for (auto _ : state) DrawOneFrame(root);
    state.counters["facets"] = gFacetCount;
    state.counters["texture_px"] = TexturePixels();
    if (const char* dir = std::getenv("FW_TEXTURE_BENCH_PNG_DIR")) {
        const T_DISPLAYSURFACE s = DisplayDeviceSurface();
        WriteIndexedPng(std::string(dir) + "/" + (textured ? "textured" : "plain") + std::to_string(state.range(1)) + ".png",
                        s.width, s.height, s.presented, s.palette);
    }
}
BENCHMARK(BM_CubesFrame)->ArgNames({"textured", "layers"})->ArgsProduct({{0, 1}, {1, 2}})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
