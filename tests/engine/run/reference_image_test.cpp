// The shipped default world, rendered headless through the renderer, the
// drawing order, the view background and the software display, against a
// reviewed reference image.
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
#include "engine/core/startup.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"
#include "engine/run/background.h"
#include "engine/run/beholder.h"
#include "engine/run/display.h"
#include "engine/run/draw_order.h"
#include "engine/run/renderer.h"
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

}  // namespace

TEST(ReferenceImage, DefaultWorldMatchesTheReviewedImage) {
    ASSERT_EQ(InitEngine((BuildDataDir() + "/DEFAULT.KMX").c_str()), 0);
    ASSERT_EQ(EnterBeholder(gMainViewNumber), 1);
    // The world reset for running, the camera at the view's starting viewpoint.
    ResetWorldForRun(gWorldBlock + 256, gShapeBlock + 256);
    GoToViewpoint(LoadI16(gCurrentView, 99));
    // The view as the frame step draws it: render and sort, the background
    // (the world's horizon), then list 0 replayed over it.
    ClearAllScreens();
    RenderView(gWorldBlock + 256);
    uint8_t* list = SortDrawingList();
    DrawViewBackground();
    ReplayDrawingList(list);
    T_DISPLAYSURFACE s = DisplayDeviceSurface();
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
