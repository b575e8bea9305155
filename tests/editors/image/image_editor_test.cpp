// The image editor on the real engine and its headless display: image
// chunks written byte by byte and loaded as a user loads them, their bytes
// after each change worked out by hand; damaged chunks refused with the
// image named; the canvas and the magnifier's pixels at each zoom; images
// created (at the size typed into the size dialogue), duplicated, renamed,
// deleted and the rename undone through the editor's commands; the whole-
// image transforms, rescaling and cropping on hand-worked pixels, undone
// byte for byte; the window image records put back on leaving.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "devices/builtin_devices.h"
#include "devices/image_codec.h"
#include "editors/image/image_canvas.h"
#include "editors/image/image_codes.h"
#include "editors/image/image_data.h"
#include "editors/image/image_draw.h"
#include "editors/image/image_exchange.h"
#include "editors/image/image_editor.h"
#include "editors/image/image_paint.h"
#include "editors/image/image_slots.h"
#include "editors/image/image_transforms.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/device_library.h"
#include "engine/core/display_device.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/undo.h"
#include "engine/media_editor_services.h"
#include "engine/run/beholder.h"
#include "engine/shell_services.h"
#include "engine/storage/chunk_file.h"
#include "engine/storage/component_loaders.h"
#include "engine/storage/file_commands.h"
#include "host/headless/headless_host.h"
#include "shell/core/dialog_framework.h"
#include "shell/core/image_tool_dialogs.h"
#include "shell/core/image_value_dialogs.h"
#include "shell/core/palette_dialogs.h"
#include "shell/core/shape_name_dialog.h"
#include "tests/support/shipped_files.h"
#include "tests/support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int kPalette = 768;

void Put16(Bytes& b, int v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); }
void Put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
// A name group {7, 38, n, name[32]} and its end.
void PutName(Bytes& b, int n, const std::string& name) {
    Put16(b, 7), Put16(b, 38), Put16(b, n);
    Bytes field(32, 0);
    std::memcpy(field.data(), name.data(), name.size());
    b.insert(b.end(), field.begin(), field.end());
    Put16(b, 0xFFFF);
}

Bytes Header(uint32_t names) {
    Bytes c(256, 0);
    std::memcpy(c.data(), kChunkBanner, sizeof kChunkBanner);
    StoreU32(c.data(), 240, names);
    std::memcpy(&c[244], "SPRT", 4);
    c[254] = 5, c[255] = 10;
    return c;
}

Bytes WorldPalette() { return Bytes(gPaletteRgb, gPaletteRgb + kPalette); }

// Three slots: the shared palette (the world's) at 282; image 1 (2 x 2, a
// hot spot at (1, 0)) at 1050, pixels 1 0 / 2 3; image 2 (3 x 1, its own
// palette of 7s) at 1058, pixels 4 5 6; the name list at 1829 naming image 1
// "Alpha". 1873 bytes.
Bytes SampleChunk() {
    Bytes c = Header(1829);
    Put16(c, 3);
    Put16(c, 0), Put16(c, 0x8000), Put32(c, 0);
    Put16(c, 2 | 0x4000), Put16(c, 2), Put32(c, 1050);
    Put16(c, 3), Put16(c, 1 | 0x8000), Put32(c, 1058);
    const Bytes world = WorldPalette();
    c.insert(c.end(), world.begin(), world.end());
    c.insert(c.end(), {1, 0, 2, 3, 1, 0, 0, 0});
    c.insert(c.end(), {4, 5, 6});
    c.insert(c.end(), size_t(kPalette), 7);
    Put16(c, 0xFFFF);
    PutName(c, 1, "Alpha");
    Put16(c, 0xFFFF);
    EXPECT_EQ(c.size(), 1873u);
    return c;
}

struct ImageEditor : ::testing::Test {
    ShippedEngine e;
    void SetUp() override {
        gDirtyFlags = 0;
        gImageScriptMode = 0;
        HeadlessClearAlerts();
    }
    void TearDown() override {
        if (gImageEditorRunning) ExitImageEditor();
        gImageScriptMode = 0;
    }
    std::string Write(const Bytes& chunk) const {
        const std::string path = e.file("IMAGES.SPR");
        WriteBytes(path, chunk);
        return path;
    }
    void Load(const Bytes& chunk) { ASSERT_EQ(LoadSpritesFile(Write(chunk).c_str()), 0); }
    void Enter() {
        gCurrentImage = 1;
        ASSERT_EQ(EnterImageEditor(), 0);
        HeadlessClearAlerts();
    }
    // A command as a user gives it, past the repeat guard of the one before.
    static void Command(uint32_t code) {
        gTimingDeviceStatus->milliseconds += 1000;
        DispatchImageCommand(code);
    }
    static void QueueName(const std::string& name) {
        HeadlessDialogs().Queue({DialogSetText(IDC_IMAGE_NAME, name), DialogPress(IDOK)});
    }
};

// A new image block of the given images {width, height, pixels}, added as a
// device library adds them.
struct NewImage {
    int width, height;
    Bytes pixels;
};
void NewImageBlock(const std::vector<NewImage>& images) {
    FreeMemory(gImageBlock);
    gImageBlock = nullptr;
    gImageBlockUsed = gImageBlockCapacity = 0;
    for (const NewImage& i : images) {
        auto* data = static_cast<uint8_t*>(AllocMemory(int32_t(i.pixels.size())));
        std::memcpy(data, i.pixels.data(), i.pixels.size());
        Bytes size;
        Put16(size, i.width), Put16(size, i.height), Put32(size, RefOf(data));
        ASSERT_GT(StoreImageSlot(size.data(), "", -1), 0);
        FreeMemory(data);
    }
}

uint8_t PixelAt(int x, int y) {
    T_DISPLAYSURFACE s = DisplayDeviceSurface();
    return s.pixels[y * s.width + x];
}

}  // namespace

// ---- the chunk -----------------------------------------------------------------------------------------

// Read as it lies on disk and given back byte for byte; the names and the
// used slots as stored; a changed name is the only change, and the chunk
// saved and loaded again is the changed one.
TEST_F(ImageEditor, AChunkIsReadChangedAndWrittenBackByteForByte) {
    const Bytes chunk = SampleChunk();
    Load(chunk);
    EXPECT_EQ(StoredImageBlock(), chunk);
    EXPECT_EQ(ImageSlotCount(), 3);
    EXPECT_EQ(ImageName(1), "Alpha");
    EXPECT_EQ(ImageName(2), "Image 2");  // no record: message 2225
    EXPECT_EQ(DefaultImageName(2), "Image #002");
    EXPECT_EQ(ImageName(3), "(no image)");
    const uint8_t* pixels = ImageSlotData(1);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(Bytes(pixels, pixels + 4), (Bytes{1, 0, 2, 3}));

    gCurrentImage = 1;
    gImageScriptMode = 1;
    ASSERT_EQ(RenameCurrentImage("Beta"), RESULT_OK);
    // "Beta" and its NUL over "Alpha": the sixth byte (already 0) stays.
    Bytes want = chunk;
    std::memcpy(&want[1831 + 6], "Beta\0", 5);
    EXPECT_EQ(StoredImageBlock(), want);
    EXPECT_EQ(ImageName(1), "Beta");

    const std::string saved = e.file("SAVED.SPR");
    HeadlessQueueFileChoice(saved);
    ASSERT_EQ(FileCmd_SaveSprites(), 0);
    ASSERT_EQ(LoadSpritesFile(Write(chunk).c_str()), 0);
    ASSERT_EQ(LoadSpritesFile(saved.c_str()), 0);
    // The save writes its own header; the images and the name list's offset are the changed ones.
    const Bytes reloaded = StoredImageBlock();
    EXPECT_EQ(Bytes(reloaded.begin() + 256, reloaded.end()), Bytes(want.begin() + 256, want.end()));
    EXPECT_EQ(LoadU32(reloaded.data(), 240), 1829u);
}

// A damaged chunk is refused with the image named; the images loaded before
// stay as they were.
TEST_F(ImageEditor, ADamagedChunkIsRefusedNamingTheImage) {
    const Bytes good = SampleChunk();
    struct Case {
        const char* what;
        void (*damage)(Bytes&);
        const char* fault;
    };
    const Case cases[] = {
        {"image 2's own palette past the end", [](Bytes& c) { c.resize(1058 + 3 + 700); StoreU32(c.data(), 240, 0); },
         "image 2: its data runs past the end of the file"},
        {"image 1's hot spot past the end",
         [](Bytes& c) { c.resize(1054); StoreU32(c.data(), 240, 0); StoreU32(c.data(), 278, 0); },
         "image 1: its data runs past the end of the file"},
        {"image 2 overlaps image 1", [](Bytes& c) { StoreU32(c.data(), 278, 1054); },
         "image 2: its data overlaps another image's"},
        {"image 1 inside the table", [](Bytes& c) { StoreU32(c.data(), 270, 290); },
         "image 1: its data lies inside the image table"},
        {"the shared palette past the end",
         [](Bytes& c) { c.resize(600); StoreU32(c.data(), 240, 0); StoreU32(c.data(), 270, 0); StoreU32(c.data(), 278, 0); },
         "image 0: the shared palette runs past the end of the file"},
        {"a count above 1024", [](Bytes& c) { StoreU16(c.data(), 256, 1025); },
         "it holds a bad image count"},
        {"the name list outside", [](Bytes& c) { StoreU32(c.data(), 240, 5000); },
         "its name list lies outside the file"},
        {"the name list inside image 2's palette", [](Bytes& c) { StoreU32(c.data(), 240, 1200); },
         "image 2: its data holds the name list"},
        // Image 1 of no pixels pointing into image 2's palette: the name list
        // made after the images' data would land inside that palette.
        {"an empty image 1 inside image 2's data",
         [](Bytes& c) { StoreU16(c.data(), 266, 0); StoreU16(c.data(), 268, 0); StoreU32(c.data(), 270, 1200); },
         "image 1: its data lies inside another image's"},
    };
    Load(good);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Bytes bad = good;
        k.damage(bad);
        std::string why;
        EXPECT_EQ(CheckImageChunk(bad.data(), int32_t(bad.size()), kWorldImageCount, &why), -1);
        EXPECT_EQ(why, k.fault);
        HeadlessClearAlerts();
        EXPECT_EQ(LoadSpritesFile(Write(bad).c_str()), -1);
        ASSERT_EQ(HeadlessAlerts().size(), 1u);
        EXPECT_NE(HeadlessAlerts()[0].text.find(k.fault), std::string::npos) << HeadlessAlerts()[0].text;
        EXPECT_EQ(StoredImageBlock(), good);
    }
    // A block damaged in memory is not edited: the editor names the image and does not start.
    StoreU16(gImageBlock, 266 + 2, 3000);  // image 1 now 2 x 3000
    HeadlessClearAlerts();
    EXPECT_EQ(EnterImageEditor(), MODE_BEHOLDER);
    ASSERT_EQ(HeadlessAlerts().size(), 1u);
    EXPECT_EQ(HeadlessAlerts()[0].text, "ERROR: Image 1 of the image file is damaged (its data runs past the end of the file).");
}

// ---- the slots ---------------------------------------------------------------------------------------------

// A device library's first image in a world without images: the block is
// made (header, count, slot 0), the world palette becomes the shared
// palette, slot 1 is appended, its data follows the palette and its name
// group starts the name list. Deleting it again leaves slot 0 only.
TEST_F(ImageEditor, TheFirstImageOfAWorldMakesTheBlock) {
    FreeMemory(gImageBlock);
    gImageBlock = nullptr;
    gImageBlockUsed = gImageBlockCapacity = 0;
    Bytes pixels = {5, 6};
    auto* data = static_cast<uint8_t*>(AllocMemory(2));
    std::memcpy(data, pixels.data(), 2);
    Bytes size;
    Put16(size, 2), Put16(size, 1), Put32(size, RefOf(data));
    EXPECT_EQ(StoreImageSlot(size.data(), "Dot", -1), 1);
    FreeMemory(data);

    Bytes want;
    Put16(want, 2);
    Put16(want, 0), Put16(want, 0x8000), Put32(want, 0);
    Put16(want, 2), Put16(want, 1), Put32(want, 1042);
    const Bytes world = WorldPalette();
    want.insert(want.end(), world.begin(), world.end());
    want.insert(want.end(), {5, 6});
    Put16(want, 0xFFFF);
    PutName(want, 1, "Dot");
    Put16(want, 0xFFFF);
    const Bytes now = StoredImageBlock();
    ASSERT_EQ(now.size(), 1088u);
    EXPECT_EQ(Bytes(now.begin() + 256, now.end()), want);
    EXPECT_EQ(LoadU32(now.data(), 240), 1044u);
    EXPECT_EQ(std::memcmp(now.data() + 244, "SPRT", 4), 0);
    EXPECT_EQ(gImageCount, 2);
    EXPECT_TRUE(gDirtyFlags & CHUNKBIT_IMAGES);

    EXPECT_EQ(DeleteImageSlot(1), 0);
    const Bytes empty = StoredImageBlock();
    Bytes left;
    Put16(left, 1);
    Put16(left, 0), Put16(left, 0x8000), Put32(left, 0);
    left.insert(left.end(), world.begin(), world.end());
    Put32(left, 0xFFFFFFFF);
    EXPECT_EQ(Bytes(empty.begin() + 256, empty.end()), left);
    EXPECT_EQ(gDirtyFlags & CHUNKBIT_IMAGES, 0u);
    EXPECT_EQ(DeleteImageSlot(1), -1);
}

// A free slot in the middle is filled before the table grows; deleting a
// middle image only clears its slot, deleting the last takes the free slots
// before it along.
TEST_F(ImageEditor, FreeSlotsAreFilledAndTrailingOnesRemoved) {
    Bytes c = SampleChunk();
    Load(c);
    gCurrentImage = 1;
    DeleteCurrentImage();  // a middle image: slot 1 cleared, its 8 bytes and name go
    Bytes now = StoredImageBlock();
    EXPECT_EQ(LoadI16(now.data(), 256), 3);
    EXPECT_EQ(LoadU32(now.data(), 266), 0u);
    EXPECT_EQ(LoadU32(now.data(), 270), 0u);
    EXPECT_EQ(LoadU32(now.data(), 278), 1050u);
    EXPECT_EQ(now.size(), 1873u - 8 - 40);
    // An image added now takes slot 1 again.
    gRequestedImageSlot = -1;
    EXPECT_EQ(AddImageData(1, 1, nullptr, ADDIMAGE_QUIET), 1);
    now = StoredImageBlock();
    EXPECT_EQ(LoadI16(now.data(), 256), 3);
    EXPECT_EQ(LoadU32(now.data(), 270), 1050u + 771);  // after image 2's pixels and palette
    EXPECT_EQ(now[1821], 1);                           // the right colour
    // Deleting image 2 (the last) after slot 1 freed again removes both slots.
    gCurrentImage = 1;
    DeleteCurrentImage();
    gCurrentImage = 2;
    DeleteCurrentImage();
    now = StoredImageBlock();
    EXPECT_EQ(LoadI16(now.data(), 256), 1);
    EXPECT_EQ(now.size(), 258u + 8 + 768 + 4);
    EXPECT_EQ(gCurrentImage, 0);
}

// Through the editor's commands: Duplicate (named in the dialogue), Rename
// refused for a taken name and accepted for a new one, Undo of the rename,
// Delete of the copy back to the loaded bytes; Create fills a 32 x 32 image
// with the right colour; Discard Changes takes a new image away again.
TEST_F(ImageEditor, ImagesAreDuplicatedRenamedUndoneAndDeleted) {
    const Bytes c = SampleChunk();
    Load(c);
    Enter();
    ASSERT_EQ(gCurrentImage, 1);

    QueueName("Copy");
    Command(IMAGECMD_DUPLICATE);
    ASSERT_EQ(gCurrentImage, 3);
    // Slot 3 appended (everything behind the table 8 bytes on), the copy's 8
    // bytes after image 2's, its name group first in the list: "Copy" over
    // the default name "Image 3" leaves " 3" behind the NUL.
    Bytes want = Header(1845);
    Put16(want, 4);
    Put16(want, 0), Put16(want, 0x8000), Put32(want, 0);
    Put16(want, 2 | 0x4000), Put16(want, 2), Put32(want, 1058);
    Put16(want, 3), Put16(want, 1 | 0x8000), Put32(want, 1066);
    Put16(want, 2 | 0x4000), Put16(want, 2), Put32(want, 1837);
    const Bytes world = WorldPalette();
    want.insert(want.end(), world.begin(), world.end());
    want.insert(want.end(), {1, 0, 2, 3, 1, 0, 0, 0});
    want.insert(want.end(), {4, 5, 6});
    want.insert(want.end(), size_t(kPalette), 7);
    want.insert(want.end(), {1, 0, 2, 3, 1, 0, 0, 0});
    Put16(want, 0xFFFF);
    PutName(want, 3, "Image 3");
    std::memcpy(&want[1847 + 6], "Copy\0", 5);
    PutName(want, 1, "Alpha");
    Put16(want, 0xFFFF);
    EXPECT_EQ(StoredImageBlock(), want);
    EXPECT_EQ(ImageName(3), "Copy");

    // Rename: "Alpha" is taken (message 2570, asked again), "Gamma" is taken up.
    HeadlessDialogs().Queue({DialogSetText(IDC_IMAGE_NAME, "Alpha"), DialogPress(IDOK)});
    HeadlessDialogs().Queue({DialogPress(IDOK)});  // the alert's OK
    QueueName("Gamma");
    Command(IMAGECMD_RENAME);
    ASSERT_EQ(HeadlessAlerts().size(), 1u);
    EXPECT_EQ(HeadlessAlerts()[0].text, "Another image already has this name. Please choose another name.");
    Bytes renamed = want;
    std::memcpy(&renamed[1847 + 6], "Gamma\0", 6);
    EXPECT_EQ(StoredImageBlock(), renamed);
    // Its own name is no other image's: accepted.
    QueueName("Gamma");
    Command(IMAGECMD_RENAME);
    EXPECT_EQ(StoredImageBlock(), renamed);
    // Undo twice: the renames go, the name bytes are as they were.
    Command(COMMONCMD_UNDO);
    Command(COMMONCMD_UNDO);
    EXPECT_EQ(StoredImageBlock(), want);

    // Delete (OK to the question): slot, data and name group go; the loaded bytes.
    HeadlessQueueAlertAnswer(RESULT_OK);
    Command(IMAGECMD_DELETE);
    EXPECT_EQ(StoredImageBlock(), c);
    EXPECT_EQ(gCurrentImage, 1);  // the next image after the last slot

    // Create: the proposed 32 x 32 closed as it stands, in the right
    // colour, no background save, named.
    HeadlessDialogs().Queue({DialogPress(IDOK)});
    QueueName("Blank");
    Command(IMAGECMD_CREATE);
    ASSERT_EQ(gCurrentImage, 3);
    const uint8_t* rec = ImageSlotRecord(3);
    EXPECT_EQ(LoadU16(rec, 0), 32 | 0x8000);
    EXPECT_EQ(LoadU16(rec, 2), 32);
    const uint8_t* pixels = ImageSlotData(3);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(Bytes(pixels, pixels + 1024), Bytes(1024, 1));
    EXPECT_EQ(ImageName(3), "Blank");
    // Discard Changes: the new image goes again; the last slot left is current.
    Command(COMMONCMD_DISCARD_CHANGES);
    EXPECT_EQ(StoredImageBlock(), c);
    EXPECT_EQ(gCurrentImage, 2);

    // A cancelled name dialogue leaves the images as they were.
    HeadlessDialogs().Queue({DialogEscape()});
    Command(IMAGECMD_DUPLICATE);
    EXPECT_EQ(StoredImageBlock(), c);
    EXPECT_EQ(gCurrentImage, 2);
}

// Next and Previous skip free slots and wrap past slot 0.
// View > Palette... in the image editor: colour 40's red typed as 200 and
// OK changes the world's palette at once (its colours and the palette's
// colour record); the image editor's Undo takes the change back, both of
// them and the colours the display shows, and a second Undo finds nothing
// more to undo.
TEST_F(ImageEditor, APaletteChangeMadeFromHereIsUndoneHere) {
    Load(SampleChunk());
    Enter();
    const Bytes colours(gPaletteRgb, gPaletteRgb + kPalette);
    ASSERT_NE(colours[3 * 40], 200);
    ScriptedModelessWindow* window = nullptr;
    HeadlessPostPerPump([&] {
        window = HeadlessDialogs().Modeless(IDD_PALETTE_EDITOR);
        ASSERT_NE(window, nullptr);
        window->Act(DialogPickColour(IDC_PAL_GRID, 40));
    });
    HeadlessPostPerPump([&] { window->Act(DialogSetText(IDC_PAL_EDIT1, "200")); });
    HeadlessPostPerPump([&] { window->Act(DialogPress(IDOK)); });
    Command(COMMONCMD_PALETTE);
    ASSERT_EQ(HeadlessPerPumpLeft(), 0);
    EXPECT_EQ(gPaletteRgb[3 * 40], 200);
    const Bytes changedChunk(gPaletteBlock, gPaletteBlock + gPaletteBlockUsed);
    ASSERT_NE(std::search(changedChunk.begin(), changedChunk.end(), gPaletteRgb, gPaletteRgb + kPalette), changedChunk.end())
        << "the palette's colour record holds the new colours";
    EXPECT_TRUE(HeadlessAlerts().empty());

    Command(COMMONCMD_UNDO);
    EXPECT_EQ(Bytes(gPaletteRgb, gPaletteRgb + kPalette), colours);
    EXPECT_EQ(Bytes(DisplayDeviceSurface().palette, DisplayDeviceSurface().palette + kPalette), colours)
        << "the display shows the old colours again";
    const Bytes undoneChunk(gPaletteBlock, gPaletteBlock + gPaletteBlockUsed);
    EXPECT_NE(std::search(undoneChunk.begin(), undoneChunk.end(), colours.begin(), colours.end()), undoneChunk.end())
        << "the palette's colour record holds the old colours again";
    EXPECT_TRUE(HeadlessAlerts().empty());
    Command(COMMONCMD_UNDO);
    ASSERT_EQ(HeadlessAlerts().size(), 1u);
    EXPECT_EQ(HeadlessAlerts()[0].text, Msg(MSG_NOTHING_TO_UNDO));
    EXPECT_EQ(Bytes(gPaletteRgb, gPaletteRgb + kPalette), colours);
}

TEST_F(ImageEditor, NextAndPreviousSkipFreeSlotsAndWrap) {
    Bytes c = SampleChunk();
    Load(c);
    gCurrentImage = 1;
    DeleteCurrentImage();  // slot 1 free; image 2 stays
    gImageScriptMode = 1;
    Enter();
    EXPECT_EQ(gCurrentImage, 2);  // entry steps to the first used slot
    Command(IMAGECMD_NEXT);
    EXPECT_EQ(gCurrentImage, 2);  // the only image
    ASSERT_EQ(AddImage(1, 1, nullptr, ADDIMAGE_QUIET), 1);
    ASSERT_EQ(AddImage(1, 1, nullptr, ADDIMAGE_QUIET), 3);
    gCurrentImage = 3;
    Command(IMAGECMD_NEXT);
    EXPECT_EQ(gCurrentImage, 1);
    Command(IMAGECMD_PREVIOUS);
    EXPECT_EQ(gCurrentImage, 3);
    gCurrentImage = 1;
    DeleteCurrentImage();
    gCurrentImage = 2;
    Command(IMAGECMD_PREVIOUS);
    EXPECT_EQ(gCurrentImage, 3);  // below 1 to the last slot, past the free slot 1
    Command(IMAGECMD_NEXT);
    EXPECT_EQ(gCurrentImage, 2);  // past the last to 1, free, on to 2
}

// ---- the canvas and the magnifier ----------------------------------------------------------------------------------

// Image 1 (2 x 12: ten rows of colour 9, then 1 0 / 2 3) centred on the
// canvas, colour 0 in the display colour; the magnifier shows it from its
// right half at 4, 8 and 16 pixels a pixel, colour 0 as the display colour
// crossed in colour 15.
TEST_F(ImageEditor, TheCanvasAndTheMagnifierShowThePixels) {
    Bytes pixels(20, 9);
    pixels.insert(pixels.end(), {1, 0, 2, 3});
    NewImageBlock({{2, 12, pixels}});
    gMagnifierOn = 0;
    Enter();
    const T_SCREENDESC* s = CurrentScreen();
    ASSERT_NE(s, nullptr);
    const int w = s->width, h = s->height;
    ASSERT_GE(h, 2 + 12 * 16);
    const uint8_t display = gCnfgSettings[29] ? gCnfgSettings[29] : 1;
    // Canvas w - 1 by h - 2: the image's top-left at ((w - 1 - 2) / 2, (h - 2 - 12) / 2).
    const int left = (w - 3) / 2, top = (h - 14) / 2;
    EXPECT_EQ(gImagePlace.left, left);
    EXPECT_EQ(gImagePlace.top, top);
    EXPECT_EQ(PixelAt(left, top), 9);
    EXPECT_EQ(PixelAt(left, top + 10), 1);
    EXPECT_EQ(PixelAt(left + 1, top + 10), display);
    EXPECT_EQ(PixelAt(left, top + 11), 2);
    EXPECT_EQ(PixelAt(left + 1, top + 11), 3);
    EXPECT_EQ(PixelAt(left - 1, top - 1), 8);  // the image's frame
    EXPECT_EQ(PixelAt(left + 2, top + 12), 8);
    EXPECT_EQ(PixelAt(w - 1, h / 2), 8);       // the canvas's right frame at x = cw

    ToggleMagnifier();
    ASSERT_TRUE(gMagnifierOn);
    const int mw = w / 2 - 1, mx = w - mw - 1, cw = w - mw - 4;
    EXPECT_EQ(gImagePanes.mx, mx);
    EXPECT_EQ(gImagePanes.cw, cw);
    EXPECT_EQ(gImagePlace.left, (cw - 2) / 2);
    for (int z : {4, 8, 16}) {
        SCOPED_TRACE(z);
        EXPECT_EQ(gMagnifier.zoom, z);
        // The image is smaller than the pane: its first pixel at the pane's top-left.
        const int y = 10 * z;
        EXPECT_EQ(PixelAt(mx + 2 * z - 1, y - 1), 9);
        EXPECT_EQ(PixelAt(mx, y), 1);
        EXPECT_EQ(PixelAt(mx + z - 1, y + z - 1), 1);
        EXPECT_EQ(PixelAt(mx, y + z), 2);
        EXPECT_EQ(PixelAt(mx + z, y + z), 3);
        EXPECT_EQ(PixelAt(mx + 2 * z - 1, y + 2 * z - 1), 3);
        // The transparent pixel: its diagonals in colour 15, the rest the display colour.
        EXPECT_EQ(PixelAt(mx + z, y), 15);
        EXPECT_EQ(PixelAt(mx + 2 * z - 1, y + z - 1), 15);
        EXPECT_EQ(PixelAt(mx + 2 * z - 1, y), 15);
        EXPECT_EQ(PixelAt(mx + z, y + z - 1), 15);
        EXPECT_EQ(PixelAt(mx + z + 1, y), display);
        // Beyond the image the pane's colour 8.
        EXPECT_EQ(PixelAt(mx + 2 * z, y), 8);
        EXPECT_EQ(PixelAt(mx, 12 * z), 8);
        CycleMagnification();
    }
    EXPECT_EQ(gMagnifier.zoom, 4);  // 4, 8, 16, 4
}

// An image wider than the canvas starts at its left edge, scrolls at most 25
// columns a command and stops at its edge.
TEST_F(ImageEditor, AWideImageScrollsTwentyFiveColumnsAtATime) {
    const T_SCREENDESC* s = CurrentScreen();
    ASSERT_NE(s, nullptr);
    const int cw = s->width - 1, wide = cw + 30;
    gImageScriptMode = 1;
    gMagnifierOn = 0;
    Bytes pixels(size_t(wide) * 2);
    for (int x = 0; x < wide; ++x) pixels[size_t(x)] = pixels[size_t(wide + x)] = uint8_t(16 + x % 200);
    NewImageBlock({{wide, 2, pixels}});
    Enter();
    EXPECT_EQ(gImagePlace.left, 0);
    EXPECT_EQ(gImagePlace.visibleWidth, cw);
    EXPECT_EQ(PixelAt(0, gImagePlace.top), 16);
    Command(IMAGECMD_SCROLL_RIGHT);
    EXPECT_EQ(gImagePlace.x, -25);
    EXPECT_EQ(PixelAt(0, gImagePlace.top), 16 + 25);
    Command(IMAGECMD_SCROLL_RIGHT);
    EXPECT_EQ(gImagePlace.x, -30);  // only 5 more columns were hidden
    Command(IMAGECMD_SCROLL_RIGHT);
    EXPECT_EQ(gImagePlace.x, -30);
    Command(IMAGECMD_SCROLL_LEFT);
    EXPECT_EQ(gImagePlace.x, -5);
}

// A command of a later part answers "not available" and changes nothing; the
// menu greys it.
// Every row of the table does its work: with an image the tools and the
// exchange are available; the brush's transforms wait for a carried brush.
TEST_F(ImageEditor, TheToolsAreAvailableWithAnImage) {
    const Bytes c = SampleChunk();
    Load(c);
    Enter();
    for (uint32_t code : std::initializer_list<uint32_t>{IMAGECMD_DRAW, IMAGECMD_LINE, IMAGECMD_CIRCLE, IMAGECMD_RECTANGLE, IMAGECMD_SPRAY_CAN,
                          IMAGECMD_CUT_BRUSH, IMAGECMD_IMPORT_PICTURE, IMAGECMD_EXPORT_PICTURE, IMAGECMD_VIEW_WHOLE_IMAGE,
                          IMAGECMD_SET_LEFT_COLOUR, IMAGECMD_LINE_WIDTH, COMMONCMD_LOAD_CLIP_ART})
        EXPECT_TRUE(ImageCommandAvailable(code)) << std::hex << code;
    EXPECT_FALSE(ImageCommandAvailable(IMAGECMD_BRUSH_ROTATE));
    Command(IMAGECMD_DRAW);
    EXPECT_EQ(gImageToolCode, IMAGECMD_DRAW);
    EXPECT_TRUE(HeadlessAlerts().empty());
    EXPECT_EQ(StoredImageBlock(), c);
}

// ---- transforms and resizing -------------------------------------------------------------------------

namespace {

// Three slots, the shared palette the world's; image 1 (w x h, `pixels`) at
// 1050, image 2 (2 x 1: 9 9) after it, an empty name list behind.
Bytes TransformChunk(int w, int h, const Bytes& pixels) {
    const int image2 = 1050 + w * h, names = image2 + 2;
    Bytes c = Header(uint32_t(names));
    Put16(c, 3);
    Put16(c, 0), Put16(c, 0x8000), Put32(c, 0);
    Put16(c, w), Put16(c, h), Put32(c, 1050);
    Put16(c, 2), Put16(c, 1), Put32(c, uint32_t(image2));
    const Bytes world = WorldPalette();
    c.insert(c.end(), world.begin(), world.end());
    c.insert(c.end(), pixels.begin(), pixels.end());
    c.insert(c.end(), {9, 9});
    Put16(c, 0xFFFF), Put16(c, 0xFFFF);
    return c;
}

struct Sized {
    int w, h;
    Bytes pixels;
};
Sized CurrentImage() {
    const uint8_t* rec = ImageSlotRecord(gCurrentImage);
    const uint8_t* p = ImageSlotData(gCurrentImage);
    if (!rec || !p) return {0, 0, {}};
    const int w = LoadU16(rec, 0) & 0x3FFF, h = LoadU16(rec, 2) & 0x3FFF;
    return {w, h, Bytes(p, p + w * h)};
}
Bytes PixelsOfImage(int n) {
    const uint8_t* rec = ImageSlotRecord(n);
    const uint8_t* p = ImageSlotData(n);
    return Bytes(p, p + (LoadU16(rec, 0) & 0x3FFF) * (LoadU16(rec, 2) & 0x3FFF));
}

}  // namespace

// Each transform of the Image menu on a 3 x 2 image with left colour 15 and
// right colour 1, worked by hand; Undo gives the loaded bytes back.
TEST_F(ImageEditor, TransformsGiveHandWorkedPixelsAndUndo) {
    const Bytes pixels = {15, 1, 2, 3, 15, 1};
    const Bytes c = TransformChunk(3, 2, pixels);
    struct Case {
        uint32_t command;
        int w, h;
        Bytes want;
    };
    const Case cases[] = {
        {IMAGECMD_IMAGE_LEFT_TO_RIGHT, 3, 2, {1, 1, 2, 3, 1, 1}},
        {IMAGECMD_IMAGE_EXCHANGE_COLOURS, 3, 2, {1, 15, 2, 3, 1, 15}},
        {IMAGECMD_IMAGE_FLIP_VERTICAL, 3, 2, {3, 15, 1, 15, 1, 2}},
        {IMAGECMD_IMAGE_FLIP_HORIZONTAL, 3, 2, {2, 1, 15, 1, 15, 3}},
        // 2 wide, 3 high: the first row is the old first column from the bottom up.
        {IMAGECMD_IMAGE_ROTATE, 2, 3, {3, 15, 15, 1, 1, 2}},
        {IMAGECMD_CLEAR, 3, 2, {1, 1, 1, 1, 1, 1}},
    };
    Load(c);
    Enter();
    for (const Case& k : cases) {
        SCOPED_TRACE(ImageCommandName(k.command));
        ASSERT_TRUE(ImageCommandAvailable(k.command));
        Command(k.command);
        const Sized now = CurrentImage();
        EXPECT_EQ(now.w, k.w);
        EXPECT_EQ(now.h, k.h);
        EXPECT_EQ(now.pixels, k.want);
        EXPECT_EQ(PixelsOfImage(2), Bytes({9, 9}));
        Command(COMMONCMD_UNDO);
        EXPECT_EQ(StoredImageBlock(), c);
    }
    // Toggle Save Flag flips bit 15 of the width word, and back with Undo.
    Command(IMAGECMD_TOGGLE_SAVE_FLAG);
    EXPECT_EQ(LoadU16(ImageSlotRecord(1), 0), 3 | 0x8000);
    Command(COMMONCMD_UNDO);
    EXPECT_EQ(StoredImageBlock(), c);
    // Without an image the transforms are grey.
    ExitImageEditor();
    NewImageBlock({});
    Enter();
    EXPECT_FALSE(ImageCommandAvailable(IMAGECMD_IMAGE_ROTATE));
    EXPECT_FALSE(ImageCommandAvailable(IMAGECMD_RESCALE));
}

// Rescale and Crop to Size through their dialogues on a 4 x 4 image whose
// pixel (column c, row r) is 10r + c: the new image's bytes, the next
// image's data moved with it, the size words, and Undo back to the loaded
// bytes.
TEST_F(ImageEditor, RescaleAndCropGiveHandWorkedImages) {
    Bytes pixels;
    for (int r = 0; r < 4; ++r)
        for (int col = 0; col < 4; ++col) pixels.push_back(uint8_t(10 * r + col));
    const Bytes c = TransformChunk(4, 4, pixels);
    struct Case {
        const char* what;
        uint32_t command;
        std::vector<T_DIALOGACTION> script;
        int w, h;
        Bytes want;
    };
    const Case cases[] = {
        // Rows 0 and 3 (the last row from the last source row); every column twice.
        {"rescale to 8 x 2", IMAGECMD_RESCALE,
         {DialogSetText(IDC_IMAGE_RESCALE_WIDTH, "8"), DialogSetText(IDC_IMAGE_RESCALE_HEIGHT, "2"), DialogPress(IDOK)},
         8, 2, {0, 0, 1, 1, 2, 2, 3, 3, 30, 30, 31, 31, 32, 32, 33, 33}},
        // Columns and rows 0, 1 and 3.
        {"rescale to 3 x 3", IMAGECMD_RESCALE,
         {DialogSetText(IDC_IMAGE_RESCALE_WIDTH, "3"), DialogSetText(IDC_IMAGE_RESCALE_HEIGHT, "3"), DialogPress(IDOK)},
         3, 3, {0, 1, 3, 10, 11, 13, 30, 31, 33}},
        // A rectangle reaching past the image keeps what lies inside.
        {"crop from (1, 2), 5 x 9", IMAGECMD_CROP,
         {DialogSetText(IDC_IMAGE_CROP_X, "1"), DialogSetText(IDC_IMAGE_CROP_Y, "2"),
          DialogSetText(IDC_IMAGE_CROP_WIDTH, "5"), DialogSetText(IDC_IMAGE_CROP_HEIGHT, "9"), DialogPress(IDOK)},
         3, 2, {21, 22, 23, 31, 32, 33}},
        // Starting right of the image: the last column.
        {"crop from x 50", IMAGECMD_CROP, {DialogSetText(IDC_IMAGE_CROP_X, "50"), DialogPress(IDOK)}, 1, 4,
         {3, 13, 23, 33}},
    };
    Load(c);
    Enter();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        HeadlessDialogs().Queue(k.script);
        Command(k.command);
        const Sized now = CurrentImage();
        EXPECT_EQ(now.w, k.w);
        EXPECT_EQ(now.h, k.h);
        EXPECT_EQ(now.pixels, k.want);
        EXPECT_EQ(PixelsOfImage(2), Bytes({9, 9}));
        EXPECT_EQ(LoadI32(gImageBlock, 240), 1050 + k.w * k.h + 2);
        EXPECT_EQ(CheckImageBlock(), 0);
        Command(COMMONCMD_UNDO);
        EXPECT_EQ(StoredImageBlock(), c);
    }
    // Cancel, and a width of 0 (an image of no pixels), change nothing.
    HeadlessDialogs().Queue({DialogEscape()});
    Command(IMAGECMD_RESCALE);
    HeadlessDialogs().Queue({DialogSetText(IDC_IMAGE_RESCALE_WIDTH, "0"), DialogPress(IDOK)});
    Command(IMAGECMD_RESCALE);
    EXPECT_EQ(StoredImageBlock(), c);
}

// Create asks the size: 5 x 3 typed in makes a 5 x 3 image of the right colour.
TEST_F(ImageEditor, CreateTakesTheTypedSize) {
    Load(TransformChunk(2, 2, {1, 2, 3, 4}));
    Enter();
    HeadlessDialogs().Queue({DialogSetText(IDC_IMAGE_CREATE_WIDTH, "5"), DialogSetText(IDC_IMAGE_CREATE_HEIGHT, "3"),
                             DialogPress(IDOK)});
    QueueName("Wide");
    Command(IMAGECMD_CREATE);
    ASSERT_EQ(ImageName(gCurrentImage), "Wide");
    EXPECT_EQ(LoadU16(ImageSlotRecord(gCurrentImage), 0), 5 | 0x8000);
    EXPECT_EQ(LoadU16(ImageSlotRecord(gCurrentImage), 2), 3);
    EXPECT_EQ(CurrentImage().pixels, Bytes(15, 1));
}

// Leaving the editor puts back x, y and state of every image's record in the
// display window's image table as they were on entry.
TEST_F(ImageEditor, LeavingPutsTheWindowImageRecordsBack) {
    Load(SampleChunk());
    uint8_t* table = gWindowImageTables[gCurrentDisplayDevice];
    ASSERT_NE(table, nullptr);
    for (int m = 1; m <= 2; ++m) {
        StoreI16(table + kImageRecordSize * m, IMAGEREC_X, int16_t(100 + m));
        StoreI16(table + kImageRecordSize * m, IMAGEREC_Y, int16_t(200 + m));
    }
    const Bytes before(table, table + kImageRecordSize * 3);
    Enter();
    for (int m = 1; m <= 2; ++m) {
        StoreI16(table + kImageRecordSize * m, IMAGEREC_X, 7);
        StoreI16(table + kImageRecordSize * m, IMAGEREC_MODE, 2);
    }
    ExitImageEditor();
    for (int m = 1; m <= 2; ++m) {
        SCOPED_TRACE(m);
        const uint8_t* rec = table + kImageRecordSize * m;
        const uint8_t* was = before.data() + kImageRecordSize * m;
        EXPECT_EQ(LoadI16(rec, IMAGEREC_X), LoadI16(was, IMAGEREC_X));
        EXPECT_EQ(LoadI16(rec, IMAGEREC_Y), LoadI16(was, IMAGEREC_Y));
        EXPECT_EQ(LoadI16(rec, IMAGEREC_MODE), LoadI16(was, IMAGEREC_MODE));
    }
}

// Redo has no command in the image editor: the journal's redo, then what
// the editor does after its Undo.
void RedoImage() {
    RedoLastStep(UNDO_GROUP_IMAGE);
    ImageJournalReplayed();
}

// Hotspot...: (0, 0) takes image 1's hot spot away (the 4 bytes go, width
// bit 14 clears, image 2 moves down); a hot spot given to image 2, which
// has none, goes between its pixels and its own palette, and so does one
// given to image 1 again, in front of image 2's data. Undo gives the bytes
// before back each time and Redo the changed ones, twice over.
TEST_F(ImageEditor, TheHotSpotIsRemovedAndAddedWithUndo) {
    const Bytes c = SampleChunk();
    Load(c);
    Enter();
    const auto undoAndRedo = [](const Bytes& before, const Bytes& after) {
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            Command(COMMONCMD_UNDO);
            EXPECT_EQ(StoredImageBlock(), before);
            RedoImage();
            EXPECT_EQ(StoredImageBlock(), after);
            EXPECT_EQ(CheckImageBlock(), 0);
        }
    };
    HeadlessDialogs().Queue({DialogSetText(IDC_IMAGE_HOTSPOT_X, "0"), DialogSetText(IDC_IMAGE_HOTSPOT_Y, "0"),
                             DialogPress(IDOK)});
    Command(IMAGECMD_HOT_SPOT);
    Bytes removed = c;
    removed.erase(removed.begin() + 1054, removed.begin() + 1058);
    StoreU16(removed.data(), 266, 2);      // image 1's width word without bit 14
    StoreU32(removed.data(), 278, 1054);   // image 2's data
    StoreU32(removed.data(), 240, 1825);   // the name list
    EXPECT_EQ(StoredImageBlock(), removed);
    {
        SCOPED_TRACE("removed");
        undoAndRedo(c, removed);
    }

    // Added to image 1 again: image 2's data moves up behind it.
    HeadlessDialogs().Queue({DialogSetText(IDC_IMAGE_HOTSPOT_X, "1"), DialogSetText(IDC_IMAGE_HOTSPOT_Y, "0"),
                             DialogPress(IDOK)});
    Command(IMAGECMD_HOT_SPOT);
    EXPECT_EQ(StoredImageBlock(), c);
    {
        SCOPED_TRACE("added again");
        undoAndRedo(removed, c);
    }

    Command(IMAGECMD_NEXT);
    ASSERT_EQ(gCurrentImage, 2);
    HeadlessDialogs().Queue({DialogSetText(IDC_IMAGE_HOTSPOT_X, "2"), DialogSetText(IDC_IMAGE_HOTSPOT_Y, "1"),
                             DialogPress(IDOK)});
    Command(IMAGECMD_HOT_SPOT);
    Bytes added = c;
    added.insert(added.begin() + 1061, {2, 0, 1, 0});
    StoreU16(added.data(), 274, 3 | 0x4000);
    StoreU32(added.data(), 240, 1833);
    EXPECT_EQ(StoredImageBlock(), added);
    {
        SCOPED_TRACE("added before a palette");
        undoAndRedo(c, added);
    }
}

// Renaming image 2, which has no name record: the record made for it is part
// of the rename's step (Undo gives the loaded bytes back, Redo the renamed
// ones), and a cancelled rename leaves the bytes as they were.
TEST_F(ImageEditor, RenamingAnUnnamedImageIsOneStep) {
    const Bytes c = SampleChunk();
    Load(c);
    Enter();
    Command(IMAGECMD_NEXT);
    ASSERT_EQ(gCurrentImage, 2);
    HeadlessDialogs().Queue({DialogSetText(IDC_IMAGE_NAME, "Two"), DialogEscape()});
    Command(IMAGECMD_RENAME);
    EXPECT_EQ(StoredImageBlock(), c);

    QueueName("Two");
    Command(IMAGECMD_RENAME);
    // The group {7, 38, 2, "Two"} first in the list.
    Bytes want = c;
    Bytes group;
    PutName(group, 2, "Image 2");
    std::memcpy(&group[6], "Two\0", 4);
    want.insert(want.begin() + 1831, group.begin(), group.end());
    EXPECT_EQ(StoredImageBlock(), want);
    Command(COMMONCMD_UNDO);
    EXPECT_EQ(StoredImageBlock(), c);
    RedoImage();
    EXPECT_EQ(StoredImageBlock(), want);
}

// ---- painting ------------------------------------------------------------------------------------------

namespace {

// A click of `buttons` on pixel (x, y) of the current image, as the editor's
// canvas icon posts it.
void ClickPixel(int x, int y, uint16_t buttons) {
    gMouseState->x = int16_t(gImagePlace.left + x);
    gMouseState->y = int16_t(gImagePlace.top + y);
    gMouseState->buttons = buttons;
    gTimingDeviceStatus->milliseconds += 1000;
    // The user lets go at the first look the tool takes.
    HeadlessPostPerPump([] { gMouseState->buttons = 0; });
    DispatchImageCommand(IMAGECMD_CANVAS_BUTTON);
    HeadlessClearPerPump();
    gMouseState->buttons = 0;
}

}  // namespace

// The Fill tool on hand-worked images (left colour 15, right colour 1): the
// 4-connected region of the seed's colour, the right button's colour, a seed
// already of the fill colour, and border mode (shift held) filling across
// colours up to either button colour; each fill one undo step.
TEST_F(ImageEditor, TheFillToolFillsHandWorkedRegions) {
    gImageLeftColour = 15;
    gImageRightColour = 1;
    const Bytes five = {2, 2, 3, 2, 2,  //
                        2, 3, 3, 2, 15,  //
                        2, 2, 3, 2, 2,  //
                        5, 2, 2, 2, 2};
    const Bytes walled = {2, 1, 3, 4,  //
                          3, 1, 2, 2,  //
                          4, 1, 1, 5};
    struct Case {
        const char* what;
        int w, h;
        const Bytes* pixels;
        int x, y;
        uint16_t buttons;
        bool shift;
        Bytes want;
    };
    const Case cases[] = {
        {"every 2 joined to the seed", 5, 4, &five, 0, 0, 1, false,
         {15, 15, 3, 15, 15, 15, 3, 3, 15, 15, 15, 15, 3, 15, 15, 5, 15, 15, 15, 15}},
        {"the 3s in the right colour", 5, 4, &five, 2, 0, 2, false,
         {2, 2, 1, 2, 2, 2, 1, 1, 2, 15, 2, 2, 1, 2, 2, 5, 2, 2, 2, 2}},
        {"a seed of the fill colour", 5, 4, &five, 4, 1, 1, false, five},
        {"one pixel of the seed's colour", 4, 3, &walled, 0, 0, 1, false, {15, 1, 3, 4, 3, 1, 2, 2, 4, 1, 1, 5}},
        {"border mode up to the wall of 1s", 4, 3, &walled, 0, 0, 1, true, {15, 1, 3, 4, 15, 1, 2, 2, 15, 1, 1, 5}},
        {"border mode right of the wall", 4, 3, &walled, 3, 2, 1, true, {2, 1, 15, 15, 3, 1, 15, 15, 4, 1, 1, 15}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const Bytes c = TransformChunk(k.w, k.h, *k.pixels);
        Load(c);
        Enter();
        Command(IMAGECMD_FILL);
        EXPECT_EQ(gImageToolCode, IMAGECMD_FILL);
        gKeyboardState->modifiers = k.shift ? KBMOD_SHIFT : 0;
        ClickPixel(k.x, k.y, k.buttons);
        gKeyboardState->modifiers = 0;
        EXPECT_EQ(CurrentImage().pixels, k.want);
        EXPECT_EQ(PixelsOfImage(2), Bytes({9, 9}));
        Command(COMMONCMD_UNDO);
        EXPECT_EQ(StoredImageBlock(), c);
        ExitImageEditor();
    }
}

// Set Colors picks the right colour from the image with the right button
// and hands back to the Fill tool; swap colours exchanges the two; Return
// Cursor drops the tool.
TEST_F(ImageEditor, ColoursArePickedSwappedAndTheToolReturned) {
    gImageLeftColour = 15;
    gImageRightColour = 1;
    Load(TransformChunk(3, 1, {7, 8, 9}));
    Enter();
    Command(IMAGECMD_FILL);
    Command(IMAGECMD_SET_COLOURS);
    EXPECT_EQ(gImageToolCode, IMAGECMD_SET_COLOURS);
    ClickPixel(1, 0, 2);
    EXPECT_EQ(gImageRightColour, 8);
    EXPECT_EQ(gImageLeftColour, 15);
    EXPECT_EQ(gImageToolCode, IMAGECMD_FILL);
    Command(IMAGECMD_SWAP_COLOURS);
    EXPECT_EQ(gImageLeftColour, 8);
    EXPECT_EQ(gImageRightColour, 15);
    EXPECT_EQ(gImageMenuData[IMENU_LEFT_COLOUR], 8);
    Command(IMAGECMD_RETURN_CURSOR);
    EXPECT_EQ(gImageToolCode, 0u);
    // A click without a tool changes nothing.
    const Bytes before = StoredImageBlock();
    ClickPixel(0, 0, 1);
    EXPECT_EQ(StoredImageBlock(), before);
    gImageLeftColour = 15;
    gImageRightColour = 1;
}

// ---- palette remapping ---------------------------------------------------------------------------------

namespace {

// The first world colour from 16 on that is exactly `rgb`, or -1.
int FirstWorldMatch(const uint8_t* rgb) {
    for (int j = 16; j < 256; ++j)
        if (std::memcmp(gPaletteRgb + 3 * j, rgb, 3) == 0) return j;
    return -1;
}

}  // namespace

// Remap on an image whose own palette holds world colours 40, 200 and 100 at
// its indices 0, 1 and 2: each pixel becomes the first world index from 16
// on with that colour (colour 0 too), and the own palette goes, the shared
// palette being the world's. Remap All Images on the sample leaves image 1
// (shared palette) as it was and takes image 2's own palette away.
TEST_F(ImageEditor, RemapMapsPixelsToTheWorldPalette) {
    Bytes palette = WorldPalette();
    for (auto [index, world] : {std::pair{0, 40}, std::pair{1, 200}, std::pair{2, 100}})
        std::memcpy(&palette[size_t(3 * index)], gPaletteRgb + 3 * world, 3);
    // Two slots: the shared palette at 274, the image's data at 1042.
    Bytes c = Header(1042 + 3 + 768);
    Put16(c, 2);
    Put16(c, 0), Put16(c, 0x8000), Put32(c, 0);
    Put16(c, 3), Put16(c, 1 | 0x8000), Put32(c, 1042);
    const Bytes world = WorldPalette();
    c.insert(c.end(), world.begin(), world.end());
    c.insert(c.end(), {0, 1, 2});
    c.insert(c.end(), palette.begin(), palette.end());
    Put16(c, 0xFFFF), Put16(c, 0xFFFF);
    Load(c);
    Enter();
    ASSERT_TRUE(ImageCommandAvailable(IMAGECMD_REMAP));
    Command(IMAGECMD_REMAP);
    Bytes want = Header(1042 + 3);
    Put16(want, 2);
    Put16(want, 0), Put16(want, 0x8000), Put32(want, 0);
    Put16(want, 3), Put16(want, 1), Put32(want, 1042);
    want.insert(want.end(), world.begin(), world.end());
    for (int world : {40, 200, 100}) {
        const int j = FirstWorldMatch(gPaletteRgb + 3 * world);
        ASSERT_GE(j, 16);
        want.push_back(uint8_t(j));
    }
    Put16(want, 0xFFFF), Put16(want, 0xFFFF);
    EXPECT_EQ(StoredImageBlock(), want);
    ExitImageEditor();

    const Bytes sample = SampleChunk();
    Load(sample);
    Enter();
    Command(IMAGECMD_REMAP_ALL);
    const Bytes after = StoredImageBlock();
    ASSERT_EQ(after.size(), sample.size() - 768);
    EXPECT_EQ(LoadU16(ImageSlotRecord(2), 2), 1);  // no own palette
    EXPECT_EQ(PixelsOfImage(1), Bytes({1, 0, 2, 3}));
    const Bytes two = PixelsOfImage(2);
    ASSERT_EQ(two.size(), 3u);
    EXPECT_GE(two[0], 16);
    EXPECT_EQ(two[1], two[0]);  // one colour (7, 7, 7) in its palette: one world colour
    EXPECT_EQ(two[2], two[0]);
    EXPECT_EQ(CheckImageBlock(), 0);
}

// ---- the paint tools -----------------------------------------------------------------------------------

namespace {

// Canvas position of visible pixel (x, y) of the current image.
int CanvasX(int x) { return gImagePlace.left + x; }
int CanvasY(int y) { return gImagePlace.top + y; }

Bytes Filled(int w, int h, uint8_t v) { return Bytes(size_t(w * h), v); }

// A drag of `buttons` on the canvas from visible pixel (x0, y0) to (x1, y1)
// through the canvas command: the press, one move, the release.
void DragPixels(int x0, int y0, int x1, int y1, uint16_t buttons) {
    gMouseState->x = int16_t(CanvasX(x0));
    gMouseState->y = int16_t(CanvasY(y0));
    gMouseState->buttons = buttons;
    gTimingDeviceStatus->milliseconds += 1000;
    HeadlessPostPerPump([x1, y1] {
        gMouseState->x = int16_t(CanvasX(x1));
        gMouseState->y = int16_t(CanvasY(y1));
    });
    HeadlessPostPerPump([] { gMouseState->buttons = 0; });
    DispatchImageCommand(IMAGECMD_CANVAS_BUTTON);
    HeadlessClearPerPump();
    gMouseState->buttons = 0;
}

}  // namespace

// The Rectangle, Line and Circle tools' change once the drag is done, on
// hand-worked images of colour 2 painted in colour 15 (pen 0 unless given):
// each is one undo step that Undo takes back byte for byte.
TEST_F(ImageEditor, ShapeToolsGiveHandWorkedPixels) {
    constexpr uint8_t F = 15;
    struct Case {
        const char* what;
        uint32_t tool;
        int pen;
        int w, h;
        int x0, y0, x1, y1;  // visible pixels
        Bytes want;
    };
    const Case cases[] = {
        {"a filled rectangle", IMAGECMD_RECTANGLE, 0, 5, 4, 1, 1, 3, 2,
         {2, 2, 2, 2, 2, 2, F, F, F, 2, 2, F, F, F, 2, 2, 2, 2, 2, 2}},
        {"a line of the thin pen (Bresenham)", IMAGECMD_LINE, 0, 5, 3, 0, 0, 4, 2,
         {F, 2, 2, 2, 2, 2, F, F, 2, 2, 2, 2, 2, F, F}},
        {"a steep line", IMAGECMD_LINE, 0, 3, 5, 0, 0, 1, 4,
         {F, 2, 2, F, 2, 2, 2, F, 2, 2, F, 2, 2, F, 2}},
        {"the 2-pixel pen, its corner half a width up and left", IMAGECMD_LINE, 1, 5, 3, 1, 1, 3, 1,
         {F, F, F, F, 2, F, F, F, F, 2, 2, 2, 2, 2, 2}},
        {"the 4-pixel pen's rounded stamp", IMAGECMD_LINE, 3, 5, 5, 2, 2, 2, 2,
         {2, F, F, 2, 2, F, F, F, F, 2, F, F, F, F, 2, 2, F, F, 2, 2, 2, 2, 2, 2, 2}},
        {"an ellipse from its centre", IMAGECMD_CIRCLE, 0, 5, 5, 2, 2, 3, 3,
         {2, 2, 2, 2, 2, 2, F, F, F, 2, F, F, F, F, F, 2, F, F, F, 2, 2, 2, 2, 2, 2}},
        {"an ellipse dragged up-left mirrors", IMAGECMD_CIRCLE, 0, 5, 5, 2, 2, 1, 1,
         {2, 2, 2, 2, 2, 2, F, F, F, 2, F, F, F, F, F, 2, F, F, F, 2, 2, 2, 2, 2, 2}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const Bytes c = TransformChunk(k.w, k.h, Filled(k.w, k.h, 2));
        Load(c);
        Enter();
        gPenIndex = int16_t(k.pen);
        PaintDraggedShape(k.tool, CanvasX(k.x0), CanvasY(k.y0), CanvasX(k.x1), CanvasY(k.y1), F);
        EXPECT_EQ(CurrentImage().pixels, k.want);
        EXPECT_EQ(PixelsOfImage(2), Bytes({9, 9}));
        Command(COMMONCMD_UNDO);
        EXPECT_EQ(StoredImageBlock(), c);
        ExitImageEditor();
    }
    gPenIndex = 0;
}

// The circle dragged from (50, 50) to (60, 55) fills rows 45 to 55; the
// middle row spans columns 39 to 61, rows 45 and 55 columns 44 to 56.
TEST_F(ImageEditor, TheCircleToolFillsTheHandWorkedEllipse) {
    Load(TransformChunk(70, 60, Filled(70, 60, 2)));
    Enter();
    ASSERT_GE(gImagePlace.visibleWidth, 70);
    PaintDraggedShape(IMAGECMD_CIRCLE, CanvasX(50), CanvasY(50), CanvasX(60), CanvasY(55), 15);
    const Bytes p = CurrentImage().pixels;
    auto Span = [&](int row) {
        int first = -1, last = -1;
        for (int x = 0; x < 70; ++x)
            if (p[size_t(row * 70 + x)] == 15) {
                if (first < 0) first = x;
                last = x;
            }
        return std::pair{first, last};
    };
    EXPECT_EQ(Span(44), std::pair(-1, -1));
    EXPECT_EQ(Span(45), std::pair(44, 56));
    EXPECT_EQ(Span(50), std::pair(39, 61));
    EXPECT_EQ(Span(55), std::pair(44, 56));
    EXPECT_EQ(Span(56), std::pair(-1, -1));
}

// Dragged corners as each tool takes them: both outside on one side refuse
// (not for the rescale); the line keeps them; the rectangle clamps and orders.
TEST_F(ImageEditor, DraggedCornersAreClampedAndOrderedPerTool) {
    Load(TransformChunk(4, 4, Filled(4, 4, 2)));
    Enter();
    const int l = gImagePlace.left, t = gImagePlace.top;
    int x0 = l - 5, y0 = t + 1, x1 = l - 1, y1 = t + 2;
    EXPECT_EQ(FinishDraggedRectangle(IMAGECMD_RECTANGLE, &x0, &y0, &x1, &y1), -1);
    x0 = l - 5, y0 = t + 1, x1 = l - 1, y1 = t + 2;
    EXPECT_EQ(FinishDraggedRectangle(IMAGECMD_RESCALE_TOOL, &x0, &y0, &x1, &y1), 0);
    x0 = l + 3, y0 = t + 9, x1 = l - 2, y1 = t + 1;
    EXPECT_EQ(FinishDraggedRectangle(IMAGECMD_LINE, &x0, &y0, &x1, &y1), 0);
    EXPECT_EQ(std::vector<int>({x0, y0, x1, y1}), std::vector<int>({l + 3, t + 9, l - 2, t + 1}));
    EXPECT_EQ(FinishDraggedRectangle(IMAGECMD_RECTANGLE, &x0, &y0, &x1, &y1), 0);
    EXPECT_EQ(std::vector<int>({x0, y0, x1, y1}), std::vector<int>({l, t + 1, l + 3, t + 3}));
}

// Draw, Rectangle and Crop to Size by dragging through the canvas command as
// a user drags: press, move, release.
TEST_F(ImageEditor, DraggedToolsPaintAndCrop) {
    gImageLeftColour = 15;
    gImageRightColour = 1;
    const Bytes c = TransformChunk(4, 3, Filled(4, 3, 2));
    Load(c);
    Enter();
    Command(IMAGECMD_DRAW);
    DragPixels(0, 0, 2, 0, POINTER_BUTTON_MAIN);
    EXPECT_EQ(CurrentImage().pixels, Bytes({15, 15, 15, 2, 2, 2, 2, 2, 2, 2, 2, 2}));
    EXPECT_EQ(gImageToolCode, IMAGECMD_DRAW);  // a lasting tool stays
    Command(COMMONCMD_UNDO);
    EXPECT_EQ(StoredImageBlock(), c);

    Command(IMAGECMD_RECTANGLE);
    DragPixels(3, 2, 2, 1, POINTER_BUTTON_SECOND);  // the right button's colour, dragged up-left
    EXPECT_EQ(CurrentImage().pixels, Bytes({2, 2, 2, 2, 2, 2, 1, 1, 2, 2, 1, 1}));
    Command(COMMONCMD_UNDO);

    Command(IMAGECMD_CROP_TOOL);
    DragPixels(1, 1, 2, 2, POINTER_BUTTON_MAIN);
    const Sized cropped = CurrentImage();
    EXPECT_EQ(cropped.w, 2);
    EXPECT_EQ(cropped.h, 2);
    EXPECT_EQ(gImageToolCode, IMAGECMD_RECTANGLE);  // the one-shot tool hands back
}

// The spray's dabs all lie within its radius of the pointer; a radius of 0
// puts every dab on the pointer's pixel.
TEST_F(ImageEditor, SprayDabsStayWithinTheRadius) {
    Load(TransformChunk(21, 21, Filled(21, 21, 2)));
    Enter();
    gSprayRadius = 0;
    gSprayFlow = 5;
    SprayDabs(CanvasX(4), CanvasY(6), CanvasX(4), CanvasY(6), 15);
    Bytes want = Filled(21, 21, 2);
    want[6 * 21 + 4] = 15;
    EXPECT_EQ(CurrentImage().pixels, want);
    gSprayRadius = 5;
    gSprayFlow = 50;
    SprayDabs(CanvasX(10), CanvasY(10), CanvasX(10), CanvasY(10), 7);
    const Bytes p = CurrentImage().pixels;
    int sprayed = 0;
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 21; ++x)
            if (p[size_t(y * 21 + x)] == 7) {
                ++sprayed;
                EXPECT_LE((x - 10) * (x - 10) + (y - 10) * (y - 10), 36) << x << "," << y;
            }
    EXPECT_GT(sprayed, 1);
    gSprayRadius = kSprayRadiusStart;
    gSprayFlow = kSprayFlowStart;
}

// Cut Brush with right colour 1 makes the 1s transparent; stamping leaves
// the image under them; with right colour 0 the right button writes the
// display colour under the opaque pixels; the brush rotates while carried.
TEST_F(ImageEditor, TheCutBrushIsStampedWithItsTransparency) {
    gImageLeftColour = 15;
    gImageRightColour = 1;
    const Bytes c = TransformChunk(4, 3, {1, 2, 1, 3,  //
                                          2, 2, 1, 1,  //
                                          5, 6, 7, 8});
    Load(c);
    Enter();
    Command(IMAGECMD_CUT_BRUSH);
    DragPixels(0, 0, 1, 1, POINTER_BUTTON_MAIN);
    ASSERT_TRUE(gBrush.exists);
    EXPECT_EQ(gBrush.pixels, Bytes({0, 2, 2, 2}));
    EXPECT_EQ(gImagePointerState, IMGPTR_BRUSH);
    EXPECT_EQ(gImageToolCode, 0u);
    EXPECT_TRUE(ImageToolChecked(IMAGECMD_CUT_BRUSH));
    ClickPixel(2, 1, POINTER_BUTTON_MAIN);
    EXPECT_EQ(CurrentImage().pixels, Bytes({1, 2, 1, 3, 2, 2, 1, 2, 5, 6, 2, 2}));
    Command(COMMONCMD_UNDO);
    EXPECT_EQ(StoredImageBlock(), c);

    gImageRightColour = 0;
    const uint8_t display = gCnfgSettings[29] ? gCnfgSettings[29] : 1;
    ClickPixel(0, 1, POINTER_BUTTON_SECOND);
    EXPECT_EQ(CurrentImage().pixels, Bytes({1, 2, 1, 3, 2, display, 1, 1, display, display, 7, 8}));
    Command(COMMONCMD_UNDO);
    EXPECT_EQ(StoredImageBlock(), c);

    ASSERT_TRUE(ImageCommandAvailable(IMAGECMD_BRUSH_ROTATE));
    gBrush.pixels = {1, 2, 3, 4, 5, 6};
    gBrush.width = 3, gBrush.height = 2;
    Command(IMAGECMD_BRUSH_ROTATE);
    EXPECT_EQ(gBrush.width, 2);
    EXPECT_EQ(gBrush.height, 3);
    EXPECT_EQ(gBrush.pixels, Bytes({4, 1, 5, 2, 6, 3}));
    Command(IMAGECMD_RETURN_CURSOR);
    gImageRightColour = 1;
}

// The colour pickers: clicking the current colour keeps the window open,
// another colour closes it and becomes the left colour; Close leaves the
// right colour and answers Cancel. The pen width and spray dialogs set the
// pen (the width's index) and the spray, a typed radius above 25 taken as 25.
TEST_F(ImageEditor, ColourPenAndSprayDialogsSetTheTools) {
    gImageLeftColour = 15;
    gImageRightColour = 1;
    Load(TransformChunk(2, 2, {1, 2, 3, 4}));
    Enter();
    HeadlessPostPerPump([] { HeadlessDialogs().Modeless(IDD_IMAGE_LEFT_COLOUR)->Act(DialogPickColour(IDC_LEFT_COLOUR_GRID, 15)); });
    HeadlessPostPerPump([] {
        ASSERT_NE(HeadlessDialogs().Modeless(IDD_IMAGE_LEFT_COLOUR), nullptr);  // still open
        HeadlessDialogs().Modeless(IDD_IMAGE_LEFT_COLOUR)->Act(DialogPickColour(IDC_LEFT_COLOUR_GRID, 77));
    });
    Command(IMAGECMD_SET_LEFT_COLOUR);
    HeadlessClearPerPump();
    EXPECT_EQ(gImageLeftColour, 77);
    EXPECT_EQ(gImageMenuData[IMENU_LEFT_COLOUR], 77);
    EXPECT_EQ(HeadlessDialogs().Modeless(IDD_IMAGE_LEFT_COLOUR), nullptr);

    HeadlessPostPerPump([] { HeadlessDialogs().Modeless(IDD_IMAGE_RIGHT_COLOUR)->Act(DialogPress(IDOK)); });
    Command(IMAGECMD_SET_RIGHT_COLOUR);
    HeadlessClearPerPump();
    EXPECT_EQ(gImageRightColour, 1);

    HeadlessDialogs().Queue({DialogScroll(IDC_LINE_WIDTH_TRACK, 4), DialogPress(IDOK)});
    Command(IMAGECMD_LINE_WIDTH);
    EXPECT_EQ(gPenIndex, 3);
    HeadlessDialogs().Queue({DialogScroll(IDC_LINE_WIDTH_TRACK, 9), DialogPress(IDCANCEL)});
    Command(IMAGECMD_LINE_WIDTH);
    EXPECT_EQ(gPenIndex, 3);
    gPenIndex = 0;

    HeadlessDialogs().Queue({DialogSetText(IDC_SPRAY_RADIUS_EDIT, "40"), DialogScroll(IDC_SPRAY_FLOW_TRACK, 60),
                             DialogPress(IDOK)});
    Command(IMAGECMD_SPRAY_SETTINGS);
    EXPECT_EQ(gSprayRadius, 25);
    EXPECT_EQ(gSprayFlow, 60);
    const T_SCRIPTEDRUN& run = HeadlessDialogs().Runs().back();
    for (const T_SCRIPTEDCONTROL& k : run.controls) {
        if (k.id == IDC_SPRAY_RADIUS_EDIT) EXPECT_EQ(k.text, "25");
        if (k.id == IDC_SPRAY_RADIUS_TRACK) EXPECT_EQ(k.position, 25);
    }
    gSprayRadius = kSprayRadiusStart;
    gSprayFlow = kSprayFlowStart;
    gImageLeftColour = 15;
}

// ---- pictures and image chunks ---------------------------------------------------------------------------

namespace {

// An 8-bit BMP written field by field: rows bottom first, padded to 4.
Bytes BmpFile(int w, int h, const Bytes& pixels, const Bytes& palette) {
    const int row = (w + 3) & ~3, offset = 14 + 40 + 1024;
    Bytes b = {'B', 'M'};
    Put32(b, uint32_t(offset + row * h)), Put32(b, 0), Put32(b, offset);
    Put32(b, 40), Put32(b, uint32_t(w)), Put32(b, uint32_t(h)), Put16(b, 1), Put16(b, 8), Put32(b, 0);
    Put32(b, uint32_t(row * h)), Put32(b, 2835), Put32(b, 2835), Put32(b, 256), Put32(b, 0);
    for (int i = 0; i < 256; ++i) b.insert(b.end(), {palette[3 * i + 2], palette[3 * i + 1], palette[3 * i], 0});
    for (int y = h - 1; y >= 0; --y) {
        b.insert(b.end(), pixels.begin() + y * w, pixels.begin() + (y + 1) * w);
        b.insert(b.end(), size_t(row - w), 0);
    }
    return b;
}

// An 8-bit PCX written field by field: every byte as a run of one, rows of
// an even length, the palette block at the end.
Bytes PcxFile(int w, int h, const Bytes& pixels, const Bytes& palette) {
    const int row = (w + 1) & ~1;
    Bytes b(128, 0);
    b[0] = 10, b[1] = 5, b[2] = 1, b[3] = 8;
    StoreU16(b.data(), 8, uint16_t(w - 1));
    StoreU16(b.data(), 10, uint16_t(h - 1));
    StoreU16(b.data(), 12, 72);
    StoreU16(b.data(), 14, 72);
    b[65] = 1;
    StoreU16(b.data(), 66, uint16_t(row));
    StoreU16(b.data(), 68, 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < row; ++x) b.insert(b.end(), {0xC1, x < w ? pixels[size_t(y * w + x)] : uint8_t(0)});
    b.push_back(12);
    b.insert(b.end(), palette.begin(), palette.end());
    return b;
}

// The remap question's "Leave" (its script goes before the name dialog's).
void LeaveTheColours() { HeadlessDialogs().Queue({DialogPress(int32_t(RESULT_THIRD & 0xFFFF))}); }

Bytes PngFile(int w, int h, const Bytes& pixels, const Bytes& palette) {
    T_PICTURE p;
    p.width = w, p.height = h, p.pixels = pixels, p.palette = palette;
    Bytes out;
    EXPECT_TRUE(EncodePng(p, &out));
    return out;
}

}  // namespace

// Pictures of each form written by the test in the world's palette are
// imported without a question about their colours (no own palette), named
// in the naming step; the current image exported as PCX, BMP and PNG reads
// back to the same pixels, again without a question; a
// damaged picture is refused with a message naming it and adds nothing.
TEST_F(ImageEditor, PicturesAreImportedExportedAndDamagedOnesRefused) {
    const Bytes pixels = {3, 4, 5, 6, 7, 8};  // 3 x 2
    const Bytes world = WorldPalette();
    Load(TransformChunk(2, 1, {1, 2}));
    Enter();
    struct Form {
        const char* file;
        Bytes bytes;
    };
    const Form forms[] = {{"PIC.BMP", BmpFile(3, 2, pixels, world)},
                          {"PIC.PCX", PcxFile(3, 2, pixels, world)},
                          {"PIC.PNG", PngFile(3, 2, pixels, world)}};
    for (const Form& f : forms) {
        SCOPED_TRACE(f.file);
        const std::string path = e.file(f.file);
        WriteBytes(path, f.bytes);
        // In the world's palette: no question about the colours.
        QueueName(std::string("From ") + f.file);
        HeadlessQueueFileChoice(path);
        Command(IMAGECMD_IMPORT_PICTURE);
        const Sized now = CurrentImage();
        EXPECT_EQ(now.w, 3);
        EXPECT_EQ(now.h, 2);
        EXPECT_EQ(now.pixels, pixels);
        EXPECT_EQ(LoadU16(ImageSlotRecord(gCurrentImage), 2), 2);  // no own palette
        EXPECT_EQ(ImageName(gCurrentImage), std::string("From ") + f.file);
    }
    const int16_t imported = gCurrentImage;
    for (const char* out : {"OUT.PCX", "OUT.BMP", "OUT.PNG"}) {
        SCOPED_TRACE(out);
        gCurrentImage = imported;
        LoadCurrentImage(true);
        ASSERT_EQ(ExportPictureFile(e.file(out).c_str()), 0);
        QueueName(std::string("Back ") + out);
        const int32_t back = ImportPictureFile(e.file(out).c_str());
        ASSERT_GT(back, 0);
        EXPECT_EQ(PixelsOfImage(back), pixels);
    }
    EXPECT_EQ(ExportPictureFile(e.file("OUT.GIF").c_str()), -1);
    ASSERT_FALSE(HeadlessAlerts().empty());
    EXPECT_NE(HeadlessAlerts().back().text.find("OUT.GIF"), std::string::npos);

    const int32_t count = ImageSlotCount();
    const Bytes before = StoredImageBlock();
    Bytes damaged = PcxFile(3, 2, pixels, world);
    damaged.resize(140);  // the rows cut short, the palette gone
    Bytes huge = BmpFile(3, 2, pixels, world);
    StoreU32(huge.data(), 18, 0x7FFFFFFF);  // a width far past the file
    for (const auto& [name, bytes] : {std::pair{"CUT.PCX", damaged}, std::pair{"WIDE.BMP", huge}}) {
        SCOPED_TRACE(name);
        HeadlessClearAlerts();
        WriteBytes(e.file(name), bytes);
        EXPECT_EQ(ImportPictureFile(e.file(name).c_str()), -1);
        ASSERT_EQ(HeadlessAlerts().size(), 1u);
        EXPECT_NE(HeadlessAlerts()[0].text.find(name), std::string::npos);
        EXPECT_NE(HeadlessAlerts()[0].text.find("cannot be imported"), std::string::npos);
        EXPECT_EQ(ImageSlotCount(), count);
        EXPECT_EQ(StoredImageBlock(), before);
    }
}

// A refused picture's alert says why the codec refused it: a size past the
// limits (a PNG's too, not taken for damage), a colour table running past the end of the file, bytes of no
// picture format.
TEST_F(ImageEditor, ARefusedPictureSaysWhy) {
    Load(TransformChunk(2, 1, {1, 2}));
    Enter();
    const Bytes world = WorldPalette();
    Bytes wide = BmpFile(3, 2, {3, 4, 5, 6, 7, 8}, world);
    StoreU32(wide.data(), 18, 0x7FFFFFFF);  // the width
    Bytes cut = BmpFile(3, 2, {3, 4, 5, 6, 7, 8}, world);
    cut.resize(14 + 40 + 100);  // 25 of the 256 colours
    // A PNG 20,000 pixels wide (its header chunk's width, big-endian after
    // the signature and the chunk's length and type, and the chunk's
    // checksum over its type and 13 bytes of data written again).
    Bytes widePng = PngFile(3, 2, {3, 4, 5, 6, 7, 8}, world);
    constexpr size_t kIhdrType = 12, kIhdrWidth = 16, kIhdrCrc = 29;
    for (int k = 0; k < 4; ++k) widePng[kIhdrWidth + size_t(k)] = uint8_t(20000 >> (24 - 8 * k));
    const uint32_t crc = uint32_t(crc32(0, widePng.data() + kIhdrType, uInt(kIhdrCrc - kIhdrType)));
    for (int k = 0; k < 4; ++k) widePng[kIhdrCrc + size_t(k)] = uint8_t(crc >> (24 - 8 * k));
    const struct {
        const char* file;
        Bytes bytes;
        const char* why;
    } cases[] = {
        {"WIDE.BMP", wide, "the picture is too large"},
        {"WIDE.PNG", widePng, "the picture is too large"},
        {"CUT.BMP", cut, "its colour table runs past the end of the file"},
        {"NOTES.PCX", Bytes{'h', 'e', 'l', 'l', 'o'}, "it is not a picture the codec knows (PCX, BMP or PNG)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        HeadlessClearAlerts();
        WriteBytes(e.file(c.file), c.bytes);
        EXPECT_EQ(ImportPictureFile(e.file(c.file).c_str()), -1);
        ASSERT_EQ(HeadlessAlerts().size(), 1u);
        EXPECT_EQ(HeadlessAlerts()[0].text,
                  std::string(c.file) + " cannot be imported: " + c.why + ". Nothing was changed.");
    }
}

// An image kept with its own palette (a picture whose colour 3 the world
// palette lacks, imported leaving its colours) is exported in that palette,
// and one without in the world's.
TEST_F(ImageEditor, AnImageWithItsOwnPaletteIsExportedInIt) {
    Load(TransformChunk(2, 1, {1, 2}));
    Enter();
    Bytes own = WorldPalette();
    own[9] = 1, own[10] = 2, own[11] = 3;
    ASSERT_NE(own, WorldPalette());
    const Bytes pixels = {3, 0, 255, 3};
    WriteBytes(e.file("OWN.PCX"), PcxFile(2, 2, pixels, own));
    LeaveTheColours();
    QueueName("Own");
    const int32_t slot = ImportPictureFile(e.file("OWN.PCX").c_str());
    ASSERT_GT(slot, 0);
    ASSERT_NE(LoadU16(ImageSlotRecord(slot), 2) & 0x8000, 0);  // kept with its own palette
    for (const auto& [image, palette] : {std::pair{int16_t(slot), own}, std::pair{int16_t(1), WorldPalette()}}) {
        SCOPED_TRACE(image);
        gCurrentImage = image;
        LoadCurrentImage(true);
        const std::string out = e.file("OUT" + std::to_string(image) + ".PCX");
        ASSERT_EQ(ExportPictureFile(out.c_str()), 0);
        const Bytes file = ReadBytes(out);
        T_PICTURE back;
        std::string why;
        ASSERT_TRUE(DecodePicture(file.data(), file.size(), &back, &why)) << why;
        EXPECT_EQ(back.palette, palette);
        if (image == slot) EXPECT_EQ(back.pixels, pixels);
    }
}

// Remapping on import: a picture whose palette holds world colours 40 and
// 200 at its indices 1 and 2 gets the first world index from 16 on of each.
// A picture dropped twice as a texture gives the same image both times,
// named after its file without ".pcx".
TEST_F(ImageEditor, PicturesAreRemappedAndTexturesReused) {
    Bytes palette = WorldPalette();
    std::memcpy(&palette[3], gPaletteRgb + 3 * 40, 3);
    std::memcpy(&palette[6], gPaletteRgb + 3 * 200, 3);
    const std::string path = e.file("REMAP.PCX");
    WriteBytes(path, PcxFile(2, 1, {1, 2}, palette));
    Load(TransformChunk(2, 1, {1, 2}));
    Enter();
    HeadlessDialogs().Queue({DialogPress(int32_t(RESULT_OK & 0xFFFF))});  // the question's Remap
    QueueName("Remapped");
    ASSERT_GT(ImportPictureFile(path.c_str()), 0);
    EXPECT_EQ(CurrentImage().pixels, Bytes({uint8_t(FirstWorldMatch(gPaletteRgb + 3 * 40)),
                                            uint8_t(FirstWorldMatch(gPaletteRgb + 3 * 200))}));
    ExitImageEditor();

    const std::string brick = e.file("Brick wall.pcx");
    WriteBytes(brick, PcxFile(2, 1, {5, 6}, palette));
    const int32_t first = ImportImageAsTexture(brick.c_str(), false);
    ASSERT_GT(first, 2);
    EXPECT_EQ(ImportImageAsTexture(brick.c_str(), false), first);
    EXPECT_EQ(ImageName(first), "Brick wall");
    EXPECT_EQ(PixelsOfImage(first), Bytes({5, 6}));
    EXPECT_EQ(ImportImageAsTexture(e.file("missing.pcx").c_str(), false), -1);
}

// A selection of images saved as a chunk holds them renumbered 1.. in list
// order with only their names; loading it back where they all are adds
// nothing and gives their numbers; into a world that lacks them it adds
// them, a clashing name getting the new number.
TEST_F(ImageEditor, ImageSelectionsAreSavedAndMerged) {
    Load(SampleChunk());  // 1 "Alpha" (2 x 2, a hot spot), 2 unnamed (an own palette)
    T_PICKENTRY list[] = {{"two", 2, 0}, {"one", 1, 0}, {nullptr, 0, 0}};
    const Bytes chunk = BuildImageBlockForExport(list);
    ASSERT_FALSE(chunk.empty());
    EXPECT_EQ(list[0].value, 1);
    EXPECT_EQ(list[1].value, 2);
    EXPECT_EQ(LoadU16(chunk.data(), 256), 3);
    std::string why;
    EXPECT_EQ(CheckImageChunk(chunk.data(), int32_t(chunk.size()), 1024, &why), 0) << why;
    // Slot 1 is the old image 2 (3 x 1 and its palette), slot 2 "Alpha" renumbered 2.
    EXPECT_EQ(LoadU16(chunk.data(), 266), 3);
    EXPECT_EQ(LoadU16(chunk.data(), 274), 2 | 0x4000);
    const uint32_t names = LoadU32(chunk.data(), 240);
    ASSERT_EQ(chunk.size(), names + 2 + 40 + 2);
    EXPECT_EQ(LoadU16(chunk.data(), names + 2 + 4), 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&chunk[names + 2 + 6])), "Alpha");

    const std::string path = e.file("SEL.SPR");
    {
        Bytes file = chunk;
        ASSERT_EQ(SaveChunkFile(path.c_str(), file.data(), int32_t(file.size()), "SPRT", 1), int32_t(file.size()));
    }
    const Bytes before = StoredImageBlock();
    T_PICKENTRY* again = LoadImageChunkFile(path.c_str(), false);
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(MergeLoadedImages(again), 0);
    EXPECT_EQ(again[0].value, 2);
    EXPECT_EQ(again[1].value, 1);
    FreeMemory(again);
    EXPECT_EQ(StoredImageBlock(), before);

    // Into a world whose only image is named "Alpha" too.
    Load(TransformChunk(2, 1, {1, 2}));
    gCurrentImage = 1;
    gImageScriptMode = 1;
    ASSERT_EQ(RenameCurrentImage("Alpha"), RESULT_OK);
    gImageScriptMode = 0;
    T_PICKENTRY* added = LoadImageChunkFile(path.c_str(), false);
    ASSERT_NE(added, nullptr);
    ASSERT_EQ(MergeLoadedImages(added), 0);
    EXPECT_EQ(added[0].value, 3);
    EXPECT_EQ(added[1].value, 4);
    FreeMemory(added);
    EXPECT_EQ(ImageName(4), "Alpha[4]");
    EXPECT_EQ(PixelsOfImage(4), Bytes({1, 0, 2, 3}));
    EXPECT_EQ(CheckImageBlock(), 0);
}

namespace {

// An image chunk without names: the shared palette (the world's) at 282, the
// images' pixels from 1050 on in slot order, each image {width, height, pixels}.
Bytes UnnamedChunk(const std::vector<NewImage>& images) {
    Bytes c = Header(0);
    Put16(c, int(images.size()) + 1);
    Put16(c, 0), Put16(c, 0x8000), Put32(c, 0);
    uint32_t at = 258 + 8 * uint32_t(images.size() + 1) + kPalette;
    for (const NewImage& i : images) {
        Put16(c, i.width), Put16(c, i.height), Put32(c, at);
        at += uint32_t(i.pixels.size());
    }
    const Bytes world = WorldPalette();
    c.insert(c.end(), world.begin(), world.end());
    for (const NewImage& i : images) c.insert(c.end(), i.pixels.begin(), i.pixels.end());
    return c;
}

}  // namespace

// An image of no bytes (5 x 0) whose data begins at the end of the chunk,
// merged into a world without images: it lands at the end of the world's
// block too and stays there through the display's registration, a second
// load (which finds both images present) and a save and load.
TEST_F(ImageEditor, AnImageOfNoBytesAtTheEndOfTheBlockIsMergedSavedAndLoaded) {
    NewImageBlock({});
    const Bytes chunk = UnnamedChunk({{2, 1, {1, 2}}, {5, 0, {}}});
    ASSERT_EQ(chunk.size(), 1052u);
    ASSERT_EQ(LoadU32(chunk.data(), 278), 1052u);  // image 2 begins at the end
    const std::string path = e.file("EMPTY.SPR");
    WriteBytes(path, chunk);
    // The world's block is made as the chunk lies: the same slots, palette and pixels.
    const Bytes want(chunk.begin() + 256, chunk.end());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        T_PICKENTRY* list = LoadImageChunkFile(path.c_str(), false);
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(MergeLoadedImages(list), 0);
        EXPECT_EQ(std::abs(list[0].value), 1);
        EXPECT_EQ(std::abs(list[1].value), 2);
        FreeMemory(list);
        const Bytes stored = StoredImageBlock();
        ASSERT_EQ(stored.size(), chunk.size());
        EXPECT_EQ(Bytes(stored.begin() + 256, stored.end()), want);
        EXPECT_EQ(RebuildDeviceImages(), 0);
        EXPECT_EQ(CheckImageBlock(), 0);
    }
    EXPECT_TRUE(HeadlessAlerts().empty());
    const std::string saved = e.file("SAVED.SPR");
    HeadlessQueueFileChoice(saved);
    ASSERT_EQ(FileCmd_SaveSprites(), 0);
    NewImageBlock({});
    ASSERT_EQ(LoadSpritesFile(saved.c_str()), 0);
    const Bytes reloaded = StoredImageBlock();
    ASSERT_EQ(reloaded.size(), chunk.size());
    EXPECT_EQ(Bytes(reloaded.begin() + 256, reloaded.end()), want);
}

// A slot whose words give the largest size but which has no data adds
// nothing (its number 0): the world gets the 2 x 1 image alone, its block
// the slot table of two slots, the palette and the two pixels.
TEST_F(ImageEditor, ASlotWithoutDataIsNotMerged) {
    NewImageBlock({});
    Bytes chunk = UnnamedChunk({{2, 1, {1, 2}}, {0x3FFF, 0x3FFF, {}}});
    StoreU32(chunk.data(), 278, 0);  // image 2: no data
    const std::string path = e.file("NODATA.SPR");
    WriteBytes(path, chunk);
    T_PICKENTRY* list = LoadImageChunkFile(path.c_str(), false);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(MergeLoadedImages(list), 0);
    EXPECT_EQ(list[0].value, 1);
    EXPECT_EQ(list[1].value, 0);
    FreeMemory(list);
    EXPECT_EQ(ImageSlotCount(), 2);
    EXPECT_EQ(StoredImageBlock().size(), 258u + 2 * 8 + 768 + 2);
    EXPECT_EQ(PixelsOfImage(1), Bytes({1, 2}));
}

// A merge that cannot add all of its images adds none: the world holds 1022
// images, the chunk two new ones; the second finds no slot (message 2571)
// and the first, already in slot 1023, goes again.
TEST_F(ImageEditor, AMergeThatFailsPartWayLeavesTheImagesAsTheyWere) {
    std::vector<NewImage> many;
    for (int n = 1; n <= 1022; ++n) many.push_back({1, 1, {uint8_t(n)}});
    Load(UnnamedChunk(many));
    ASSERT_EQ(ImageSlotCount(), 1023);
    gCurrentImage = 7;
    gDirtyFlags = 0;
    const Bytes before = StoredImageBlock();
    const std::string path = e.file("TWO.SPR");
    WriteBytes(path, UnnamedChunk({{2, 1, {1, 2}}, {2, 1, {3, 4}}}));
    T_PICKENTRY* list = LoadImageChunkFile(path.c_str(), false);
    ASSERT_NE(list, nullptr);
    HeadlessClearAlerts();
    EXPECT_EQ(MergeLoadedImages(list), -1);
    FreeMemory(list);
    ASSERT_EQ(HeadlessAlerts().size(), 1u);
    EXPECT_EQ(HeadlessAlerts()[0].text, "There are too many images: a world holds at most 1024.");
    EXPECT_EQ(StoredImageBlock(), before);
    EXPECT_EQ(ImageSlotCount(), 1023);
    EXPECT_EQ(gImageCount, 1023);
    EXPECT_EQ(gCurrentImage, 7);
    EXPECT_EQ(gDirtyFlags & CHUNKBIT_IMAGES, 0u);
    EXPECT_EQ(CheckImageBlock(), 0);
}

// The Import/Export Textures dialog lists the named images sorted, enables
// Rename and Export for one choice and Delete and Remap for several; Delete
// removes the chosen images.
TEST_F(ImageEditor, TheTexturesDialogListsAndDeletes) {
    Load(SampleChunk());
    HeadlessDialogs().ClearRuns();
    HeadlessDialogs().Queue({DialogSelect(IDC_TEXTURES_LIST, 0), DialogSelect(IDC_TEXTURES_LIST, 1),
                             DialogPress(IDC_TEXTURES_DELETE), DialogPress(IDCANCEL)});
    RunImportExportTexturesDialog();
    EXPECT_FALSE(ImportExportTexturesOpen());
    EXPECT_FALSE(gImageEditorRunning);
    const auto& runs = HeadlessDialogs().Runs();
    ASSERT_FALSE(runs.empty());
    const T_SCRIPTEDRUN& run = runs.back();
    EXPECT_EQ(run.title, "Import/Export Textures");
    for (const T_SCRIPTEDCONTROL& k : run.controls) {
        if (k.id == IDC_TEXTURES_LIST) EXPECT_EQ(k.text, "");
        if (k.id == IDC_TEXTURES_DELETE || k.id == IDC_TEXTURES_RENAME) EXPECT_FALSE(k.enabled);
    }
    EXPECT_LE(ImageSlotCount(), 1);

    Load(SampleChunk());
    HeadlessDialogs().ClearRuns();
    HeadlessDialogs().Queue({DialogSelect(IDC_TEXTURES_LIST, 0), DialogSelect(IDC_TEXTURES_LIST, 1),
                             DialogPress(IDCANCEL)});
    RunImportExportTexturesDialog();
    const T_SCRIPTEDRUN& two = HeadlessDialogs().Runs().back();
    for (const T_SCRIPTEDCONTROL& k : two.controls) {
        if (k.id == IDC_TEXTURES_LIST) EXPECT_EQ(k.text, "Alpha\nImage 2");
        if (k.id == IDC_TEXTURES_DELETE || k.id == IDC_TEXTURES_REMAP) EXPECT_TRUE(k.enabled);
        if (k.id == IDC_TEXTURES_RENAME || k.id == IDC_TEXTURES_EXPORT) EXPECT_FALSE(k.enabled);
    }
}
