#include "engine/core/pointer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "devices/builtin_devices.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/run/display.h"
#include "engine/run/layer2d.h"
#include "engine/shell_services.h"
#include "engine/start/engine_start.h"
#include "engine/storage/chunk_file.h"
#include "engine/storage/component_loaders.h"
#include "tests/support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kW = 5, kH = 4, kHotX = 2, kHotY = 1;

// A world image file: image 0 empty, image 1 a 5 x 4 picture with holes
// (index 0 is transparent) and its hot spot at (2, 1).
Bytes ImageFile() {
    Bytes c(256, 0);
    std::memcpy(c.data(), kChunkBanner, kChunkBannerSize);
    std::memcpy(c.data() + CHUNK_TAG, "SPRT", 4);
    c[CHUNK_VERSION_MAJOR] = 5;
    c[CHUNK_VERSION_MINOR] = 10;
    Bytes d(2 + 2 * 8, 0);
    StoreI16(d.data(), 0, 2);
    StoreU16(d.data(), 2 + 8, uint16_t(kW | 0x4000));
    StoreU16(d.data(), 2 + 10, kH);
    StoreU32(d.data(), 2 + 12, 256 + 2 + 16);
    for (int i = 0; i < kW * kH; ++i) d.push_back(i % 3 == 0 ? 0 : uint8_t(200 + i));
    for (int16_t v : {int16_t(kHotX), int16_t(kHotY)}) d.push_back(uint8_t(v)), d.push_back(0);
    c.insert(c.end(), d.begin(), d.end());
    return c;
}

// Adds a configuration entry to the layout block, before its end mark.
void AddLayoutEntry(int16_t type, const std::string& name) {
    Bytes block(gLayoutBlock, gLayoutBlock + gLayoutBlockUsed);
    size_t at = 256;
    while (at + 4 <= block.size() && LoadI16(block.data(), at) >= 0) at += size_t(LoadI16(block.data(), at + 2));
    Bytes entry(84, 0);
    StoreI16(entry.data(), 0, type);
    StoreI16(entry.data(), 2, 84);
    std::memcpy(entry.data() + 4, name.data(), name.size());
    block.insert(block.begin() + long(at), entry.begin(), entry.end());
    if (int32_t(block.size()) > gLayoutBlockCapacity) {
        gLayoutBlock = static_cast<uint8_t*>(ReallocMemory(gLayoutBlock, int32_t(block.size())));
        gLayoutBlockCapacity = int32_t(block.size());
    }
    std::memcpy(gLayoutBlock, block.data(), block.size());
    gLayoutBlockUsed = int32_t(block.size());
}

Bytes Presented() {
    T_DISPLAYSURFACE s = DisplayDeviceSurface();
    return Bytes(s.presented, s.presented + size_t(s.width) * size_t(s.height));
}
size_t Width() { return size_t(DisplayDeviceSurface().width); }
uint8_t PresentedAt(int x, int y) {
    T_DISPLAYSURFACE s = DisplayDeviceSurface();
    return s.presented[size_t(y) * size_t(s.width) + size_t(x)];
}

class PointerTest : public ::testing::Test {
protected:
    TempDir dir;
    // The tests choose the editor and the hand-over bits by hand.
    EditorKind keptEditor_ = gEditorKind;
    uint32_t keptStateFlags_ = gEngineStateFlags;
    void SetUp() override {
        ASSERT_EQ(InitEngine(nullptr), 0);
        WriteBytes(dir.file("PTR.SPR"), ImageFile());
        if (gImageBlockCapacity < 4096) {
            gImageBlock = static_cast<uint8_t*>(ReallocMemory(gImageBlock, 4096));
            gImageBlockCapacity = 4096;
        }
        AddLayoutEntry(CFG_WORLD_IMAGES, dir.file("PTR.SPR"));
        ASSERT_EQ(LoadConfigWorldImages(0), 0) << gMessageText;
        ASSERT_EQ(WorldImageCount(), 2);
        // A patterned background on the visible frame.
        for (int i = 0; i < 40; ++i) FillRect2D(int16_t(i * 7), int16_t(i * 5), int16_t(i * 7 + 9), int16_t(i * 5 + 30), uint8_t(20 + i));
        PresentFrame();
    }
    void TearDown() override {
        RunExitRoutines();
        gEditorKind = keptEditor_;
        gEngineStateFlags = keptStateFlags_;
    }
};

}  // namespace

TEST_F(PointerTest, ShownHiddenAndMovedPointerRestoresTheBackgroundExactly) {
    gEditorKind = EDITOR_IMAGE;
    PointerDeviceSet(100, 60, 0);
    StoreI16(gPointerRecord, IMAGEREC_X, 100);
    StoreI16(gPointerRecord, IMAGEREC_Y, 60);
    const Bytes background = Presented();
    int8_t start = gPointerVisible;
    ASSERT_EQ(start, 0);  // shown by start-up

    ASSERT_EQ(SetPointerImage(1), 0);
    EXPECT_EQ(gPointerImage, 1);
    EXPECT_EQ(gPointerVisible, 0);
    // Drawn with its hot spot on the pointer; index 0 leaves the background.
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            int i = y * kW + x;
            uint8_t expect = i % 3 == 0 ? background[size_t(60 - kHotY + y) * Width() + size_t(100 - kHotX + x)]
                                        : uint8_t(200 + i);
            EXPECT_EQ(PresentedAt(100 - kHotX + x, 60 - kHotY + y), expect) << x << "," << y;
        }

    // Showing a shown pointer draws nothing and keeps the counter at 0.
    Bytes drawn = Presented();
    EXPECT_EQ(ShowPointer(), 0);
    EXPECT_EQ(Presented(), drawn);

    // Moving puts the background back and draws at the new place.
    PointerDeviceSet(300, 200, 0);
    MovePointerImage();
    EXPECT_EQ(LoadI16(gPointerRecord, IMAGEREC_X), 300);
    Bytes moved = Presented();
    EXPECT_EQ(moved[size_t(200 - kHotY) * Width() + size_t(300 - kHotX + 1)], 201);
    for (int y = 60 - kHotY; y < 60 - kHotY + kH; ++y)
        for (int x = 100 - kHotX; x < 100 - kHotX + kW; ++x)
            EXPECT_EQ(moved[size_t(y) * Width() + size_t(x)], background[size_t(y) * Width() + size_t(x)]);

    // Nested hides erase once; the last show draws again.
    EXPECT_EQ(HidePointer(), -1);
    EXPECT_EQ(Presented(), background);
    EXPECT_EQ(HidePointer(), -2);
    EXPECT_EQ(ShowPointer(), -1);
    EXPECT_EQ(Presented(), background);
    EXPECT_EQ(ShowPointer(), 0);
    EXPECT_EQ(Presented(), moved);

    // While a drawing routine holds the pointer hidden, moves change nothing.
    gPointerHiddenForDraw = 1;
    PointerDeviceSet(10, 10, 0);
    MovePointerImage();
    EXPECT_EQ(Presented(), moved);
    gPointerHiddenForDraw = 0;
    HidePointer();
    EXPECT_EQ(Presented(), background);
}

TEST_F(PointerTest, InvalidOrCurrentImagesChangeNothing) {
    uint8_t* record = gPointerRecord;
    int16_t image = gPointerImage;
    int8_t visible = gPointerVisible;
    for (int16_t n : {int16_t(-32768), int16_t(0), int16_t(2), int16_t(-90)})
        EXPECT_EQ(SetPointerImage(n), -1) << n;
    EXPECT_EQ(gPointerRecord, record);
    EXPECT_EQ(gPointerImage, image);
    EXPECT_EQ(gPointerVisible, visible);

    // An interface image by its negative number; then the same again.
    ASSERT_EQ(SetPointerImage(1), 0);
    ASSERT_EQ(SetPointerImage(-1), 0);
    EXPECT_EQ(gPointerRecord, gWindowSystemImageTables[gCurrentDisplayDevice] + kImageRecordSize);
    gEditorKind = EDITOR_IMAGE;
    gPointerVisible = -3;  // a hide would show in the counter
    EXPECT_EQ(SetPointerImage(-1), 0);
    EXPECT_EQ(gPointerVisible, -3);
    gPointerVisible = 0;
    // Image 0 is a pointer only in the image editor.
    EXPECT_EQ(SetPointerImage(0), 0);
    EXPECT_EQ(gPointerImage, 0);
}

TEST_F(PointerTest, OutsideTheImageEditorTheCounterJustCounts) {
    const Bytes before = Presented();
    ASSERT_EQ(SetPointerImage(1), 0);
    EXPECT_EQ(ShowPointer(), 1);
    EXPECT_EQ(ShowPointer(), 2);
    EXPECT_EQ(HidePointer(), 1);
    EXPECT_EQ(Presented(), before);  // the shell draws this pointer, not the engine
}

TEST_F(PointerTest, HandOverPointerWithOneWindowOnlyHidesAndShows) {
    gEditorKind = EDITOR_IMAGE;
    ASSERT_EQ(SetPointerImage(1), 0);
    const Bytes shown = Presented();
    // Not shown or not enabled: nothing happens.
    gEngineStateFlags = ENGINE_HANDOVER_TOGGLED;
    MovePointerToWindow();
    EXPECT_FALSE(gEngineStateFlags & ENGINE_HANDOVER_PLACED);
    gEngineStateFlags = ENGINE_HANDOVER_TOGGLED | ENGINE_HANDOVER_ENABLED;
    MovePointerToWindow();
    EXPECT_TRUE(gEngineStateFlags & ENGINE_HANDOVER_PLACED);
    EXPECT_EQ(gPointerVisible, 0);
    EXPECT_EQ(Presented(), shown);  // erased and drawn again at the same place
    HidePointerInOtherWindows();
    EXPECT_EQ(Presented(), shown);
}
