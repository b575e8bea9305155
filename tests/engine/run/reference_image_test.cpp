// The shipped default world, rendered headless through the renderer, the
// drawing order, the view background and the software display: pixel probes
// at places worked out by hand from the projection, and the whole picture
// against a reviewed reference image.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "devices/builtin_devices.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/hierarchy.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"
#include "engine/core/world_reset.h"
#include "engine/run/background.h"
#include "engine/run/beholder.h"
#include "engine/run/display.h"
#include "engine/run/draw_order.h"
#include "engine/run/renderer.h"
#include "engine/start/engine_start.h"
#include "host/headless/png_writer.h"
#include "tests/support/test_support.h"

namespace {

struct Image {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> palette, pixels;
};

// Reads an 8-bit palettised PNG whose rows are all unfiltered (what the
// headless PNG writer makes).
Image ReadIndexedPng(const std::vector<uint8_t>& png) {
    Image image;
    std::vector<uint8_t> packed;
    for (size_t at = 8; at + 12 <= png.size();) {
        uint32_t length = uint32_t(png[at]) << 24 | uint32_t(png[at + 1]) << 16 | uint32_t(png[at + 2]) << 8 | png[at + 3];
        std::string type(png.begin() + long(at + 4), png.begin() + long(at + 8));
        const uint8_t* data = png.data() + at + 8;
        if (at + 12 + length > png.size()) return {};
        if (type == "IHDR") {
            image.width = int32_t(data[0]) << 24 | data[1] << 16 | data[2] << 8 | data[3];
            image.height = int32_t(data[4]) << 24 | data[5] << 16 | data[6] << 8 | data[7];
        } else if (type == "PLTE") {
            image.palette.assign(data, data + length);
        } else if (type == "IDAT") {
            packed.insert(packed.end(), data, data + length);
        }
        at += 12 + length;
    }
    std::vector<uint8_t> raw(size_t(image.width + 1) * size_t(image.height));
    uLongf size = uLongf(raw.size());
    if (uncompress(raw.data(), &size, packed.data(), uLong(packed.size())) != Z_OK || size != raw.size()) return {};
    for (int32_t y = 0; y < image.height; ++y) {
        const uint8_t* row = raw.data() + size_t(y) * size_t(image.width + 1);
        if (row[0] != 0) return {};
        image.pixels.insert(image.pixels.end(), row + 1, row + 1 + image.width);
    }
    return image;
}

// Starts the engine on the shipped default world and draws its first view:
// the world reset for running, the camera at the view's starting viewpoint,
// then the view as the frame step draws it: render and sort, the background
// (the world's horizon), then list 0 replayed over it.
T_DISPLAYSURFACE RenderDefaultWorld() {
    EXPECT_EQ(InitEngine((BuildDataDir() + "/DEFAULT.KMX").c_str()), 0);
    EXPECT_EQ(EnterBeholder(gMainViewNumber), 1);
    ResetWorldForRun(gWorldBlock + 256, gShapeBlock + 256);
    GoToViewpoint(LoadI16(gCurrentView, 99));
    ClearAllScreens();
    RenderView(gWorldBlock + 256);
    uint8_t* list = SortDrawingList();
    DrawViewBackground();
    ReplayDrawingList(list);
    return DisplayDeviceSurface();
}

}  // namespace

// The default world holds one box, the anchor: corner (2000000, 0, 2000000),
// size (20000, 300, 20000). Viewpoint 0 puts the eye at (2010000, 10000,
// 1978000) on the root with no turn, so the camera looks down +z and, from the
// eye, the box spans x -10000..10000, y -10000..-9700, z 22000..42000.
// The whole-screen view on the 320 x 240 surface has centre (160, 120), half
// sizes 159 x 119, aspect factors x 12262 (0x10000000 / (159 * 16384 / 119))
// and y 16384, and scale 0x2000 (depth = z / 2). A point lands at
//   sx = 160 + (x * 12262 / 16384) * 159 / (z / 2) = 160 + 238.0 x / z
//   sy = 120 - y * 119 / (z / 2)                   = 120 - 238 y / z.
// The top face (y = -9700) runs from sy = 175.0 (z = 42000, sx 103.3..216.7)
// to sy = 224.9 (z = 22000, sx 51.8..268.2); row 178 meets it at z = 39803,
// sx 100.2..219.8, row 200 at z = 28858, sx 77.5..242.5, row 222 at
// z = 22633, sx 54.8..265.2. The front face (z = 22000) runs from sy = 224.9
// down to 228.2 (y = -10000). The probes keep 2 pixels or more from every
// edge, but for the front face, which is 3 pixels tall. Around the box the
// background shows, in colours of neither face.
TEST(ReferenceImage, DefaultWorldLandsWhereTheProjectionPutsIt) {
    T_DISPLAYSURFACE s = RenderDefaultWorld();
    ASSERT_TRUE(s.pixels);
    ASSERT_EQ(s.width, 320);
    ASSERT_EQ(s.height, 240);
    auto pixel = [&](int x, int y) { return s.pixels[size_t(y) * size_t(s.width) + size_t(x)]; };
    enum Where { kAround, kTop, kFront };
    struct Probe {
        int x, y;
        Where where;
    } probes[] = {
        {160, 120, kAround}, {160, 172, kAround}, {160, 178, kTop},   {106, 178, kTop},   {97, 178, kAround},
        {160, 200, kTop},    {80, 200, kTop},     {75, 200, kAround}, {240, 200, kTop},   {245, 200, kAround},
        {160, 222, kTop},    {58, 222, kTop},     {48, 222, kAround}, {160, 226, kFront}, {100, 226, kFront},
        {160, 231, kAround}, {30, 226, kAround},  {290, 226, kAround},
    };
    const uint8_t top = pixel(160, 200), front = pixel(160, 226);
    EXPECT_NE(front, top);  // lit from above: the faces differ
    for (const Probe& p : probes) {
        uint8_t got = pixel(p.x, p.y);
        if (p.where == kAround) {
            EXPECT_NE(got, top) << "at (" << p.x << ", " << p.y << ")";
            EXPECT_NE(got, front) << "at (" << p.x << ", " << p.y << ")";
        } else {
            EXPECT_EQ(got, p.where == kTop ? top : front) << "at (" << p.x << ", " << p.y << ")";
        }
    }
}

TEST(ReferenceImage, DefaultWorldMatchesTheReviewedImage) {
    T_DISPLAYSURFACE s = RenderDefaultWorld();
    ASSERT_TRUE(s.pixels);
    EXPECT_GT(gFacetCount, 0);
    const std::string reference = TestDataDir() + "/render/default_world.png";
    if (const char* out = std::getenv("FW_WRITE_RENDER_REFERENCE")) {
        ASSERT_TRUE(WriteIndexedPng(out, s.width, s.height, s.pixels, s.palette));
        GTEST_SKIP() << "wrote " << out;
    }
    Image expected = ReadIndexedPng(ReadBytes(reference));
    ASSERT_EQ(expected.width, s.width);
    ASSERT_EQ(expected.height, s.height);
    EXPECT_EQ(expected.palette, std::vector<uint8_t>(s.palette, s.palette + 768));
    size_t differing = 0;
    for (size_t i = 0; i < expected.pixels.size(); ++i) differing += expected.pixels[i] != s.pixels[i];
    EXPECT_EQ(differing, 0u) << "pixels differing from " << reference;
}
