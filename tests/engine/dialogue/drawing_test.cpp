// The item drawing primitives on the software display: frames of every kind
// and state against hand-drawn references, background and placeholder, label
// text with alignment and mnemonics, edit fields in labels, field text that
// scrolls, images placed and scaled, and colour codes.
#include "engine/dialogue/drawing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/pointer.h"
#include "engine/run/layer2d.h"
#include "tests/engine/dialogue/screen_support.h"

namespace {

struct Drawing : DialogueScreen {
    void SetUp() override {
        DialogueScreen::SetUp();
        Clear();
    }
    // The frame after drawing `draw` on a cleared screen.
    std::vector<uint8_t> Drawn(const std::function<void()>& draw) {
        Clear();
        draw();
        Flush();
        return Frame();
    }
};

// Default scheme: raised top 15, bottom 8; indented top 8, bottom 15; button
// outer 1, raised inner 15 / 8, indented inner 8 / 15; editable 8, 15, 1, 13;
// sunken 8, 15, 8; disabled outline 8. The box is (1, 1) .. (8, 6) with
// background 3; 'W' 15, 'D' 8, 'K' 1, 'g' 13, 'o' 3.
TEST_F(Drawing, FramesOfEveryKindAndState) {
    struct Case {
        const char* what;
        uint32_t style;
        std::vector<std::string> rows;
        int contentWidth;
    };
    const std::vector<Case> cases = {
        {"frameless", 0,
         {"..........", ".oooooooo.", ".oooooooo.", ".oooooooo.", ".oooooooo.", ".oooooooo.", ".oooooooo.", ".........."}, 8},
        {"normal raised", ITEMFLAG_FRAME_NORMAL,
         {"..........", ".WWWWWWWD.", ".WooooooD.", ".WooooooD.", ".WooooooD.", ".WooooooD.", ".DDDDDDDD.", ".........."}, 4},
        {"normal pressed", ITEMFLAG_FRAME_NORMAL | ITEMFLAG_INDENTED,
         {"..........", ".DDDDDDDD.", ".DooooooW.", ".DooooooW.", ".DooooooW.", ".DooooooW.", ".WWWWWWWW.", ".........."}, 4},
        {"normal disabled", ITEMFLAG_FRAME_NORMAL | ITEMFLAG_DISABLED,
         {"..........", ".DDDDDDDD.", ".DooooooD.", ".DooooooD.", ".DooooooD.", ".DooooooD.", ".DDDDDDDD.", ".........."}, 4},
        {"button raised", ITEMFLAG_FRAME_BUTTON,
         {"..........", ".KKKKKKKK.", ".KWWWWWDK.", ".KWooooDK.", ".KWooooDK.", ".KDDDDDDK.", ".KKKKKKKK.", ".........."}, 2},
        {"button pressed", ITEMFLAG_FRAME_BUTTON | ITEMFLAG_INDENTED,
         {"..........", ".KKKKKKKK.", ".KDDDDDWK.", ".KDooooWK.", ".KDooooWK.", ".KWWWWWWK.", ".KKKKKKKK.", ".........."}, 2},
        {"button disabled", ITEMFLAG_FRAME_BUTTON | ITEMFLAG_DISABLED,
         {"..........", ".DDDDDDDD.", ".DooooooD.", ".DooooooD.", ".DooooooD.", ".DooooooD.", ".DDDDDDDD.", ".........."}, 2},
        {"editable", ITEMFLAG_FRAME_EDITABLE,
         {"..........", ".DDDDDDDD.", ".DKKKKKKW.", ".DKooooGW.", ".DKooooGW.", ".DKgggggW.", ".DWWWWWWW.", ".........."}, 2},
        {"editable disabled", ITEMFLAG_FRAME_EDITABLE | ITEMFLAG_DISABLED,
         {"..........", ".DDDDDDDD.", ".DKKKKKKW.", ".DKooooGW.", ".DKooooGW.", ".DKgggggW.", ".DWWWWWWW.", ".........."}, 2},
        {"sunken", ITEMFLAG_INDENTED,
         {"..........", ".DDDDDDDD.", ".DWWWWWWW.", ".DWooooDW.", ".DWooooDW.", ".DDDDDDDW.", ".WWWWWWWW.", ".........."}, 2},
        {"focused default", ITEMFLAG_FRAME_NORMAL | ITEMFLAG_DEFAULT,
         {".KKKKKKKK.", "KWWWWWWWDK", "KWooooooDK", "KWooooooDK", "KWooooooDK", "KWooooooDK", "KDDDDDDDDK", ".KKKKKKKK."}, 4},
    };
    for (const Case& c : cases) {
        T_ITEMBOX box{1, 1, 8, 6, 1, 3, c.style};
        int32_t framed = -1;
        Drawn([&] { framed = DrawItemFrame(&box); });
        const std::vector<std::string> rows = Rows(0, 0, 10, 8);
        // 'G' in the references is the editable frame's inner bottom-right (13).
        std::vector<std::string> expected = c.rows;
        for (auto& r : expected)
            for (auto& ch : r)
                if (ch == 'G') ch = 'g';
        EXPECT_EQ(rows, expected) << c.what;
        EXPECT_EQ(framed, (c.style & (ITEMFLAG_FRAME_MASK | ITEMFLAG_INDENTED)) ? 1 : 0) << c.what;
        EXPECT_EQ(box.x1 - box.x0 + 1, c.contentWidth) << c.what;
        T_ITEMBOX grown = box;
        OutsetItemBox(&grown);
        EXPECT_EQ((std::vector<int>{grown.x0, grown.y0, grown.x1, grown.y1}), (std::vector<int>{1, 1, 8, 6})) << c.what;
    }
}

TEST_F(Drawing, PlaceholderNeedsAFrameAndATransparentBackground) {
    T_ITEMBOX frameless{1, 1, 8, 6, 1, 0, ITEMFLAG_PLACEHOLDER};
    EXPECT_EQ(Drawn([&] { DrawItemFrame(&frameless); }), std::vector<uint8_t>(size_t(W * H), 0));
    T_ITEMBOX framed{1, 1, 21, 21, 1, 0, ITEMFLAG_PLACEHOLDER | ITEMFLAG_FRAME_NORMAL};
    Drawn([&] { DrawItemFrame(&framed); });
    EXPECT_EQ(At(10, 5), 7);   // placeholder fill inside the frame
    EXPECT_EQ(At(5, 5), 8);    // on the diagonal from the top-left corner
    EXPECT_EQ(At(17, 5), 8);   // on the other diagonal
    EXPECT_EQ(At(1, 10), 15);  // the frame drawn last
}

// Text drawn by the primitives equals the plain text of the expected letters
// at the hand-worked place (6 x 8 cells; one-line boxes centre at
// (y0 + y1 + 1 - 8) >> 1).
TEST_F(Drawing, LabelTextIsAlignedCutAndMarked) {
    struct Case {
        const char* what;
        T_ITEMBOX box;
        const char* label;
        int x, y;
        const char* shown;
        int underline;  // index of the underlined character, -1 none
    };
    const Case cases[] = {
        {"left", {10, 10, 109, 21, 15, 0, ITEMFLAG_ALIGN_LEFT}, "Open", 10, 12, "Open", -1},
        {"right", {10, 10, 109, 21, 15, 0, ITEMFLAG_ALIGN_RIGHT}, "Open", 110 - 24, 12, "Open", -1},
        {"centre", {10, 10, 109, 21, 15, 0, 0}, "Open", ((10 + 109 - 24) >> 1) + 1, 12, "Open", -1},
        {"mnemonic", {10, 10, 109, 21, 15, 0, ITEMFLAG_ALIGN_LEFT}, "&Open", 10, 12, "Open", 0},
        {"double ampersand", {10, 10, 109, 21, 15, 0, ITEMFLAG_ALIGN_LEFT}, "&&Save", 10, 12, "&Save", -1},
        {"mark inside", {10, 10, 109, 21, 15, 0, ITEMFLAG_ALIGN_LEFT}, "Sa&ve", 10, 12, "Save", 2},
        // 5 columns: the right-aligned line shows its last five, the centred its middle.
        {"right cut", {10, 10, 39, 21, 15, 0, ITEMFLAG_ALIGN_RIGHT}, "ABCDEFGHI", 10, 12, "EFGHI", -1},
        {"centre cut", {10, 10, 39, 21, 15, 0, 0}, "ABCDEFGHI", 10, 12, "CDEFG", -1},
        {"left cut", {10, 10, 39, 21, 15, 0, ITEMFLAG_ALIGN_LEFT}, "ABCDEFGHI", 10, 12, "ABCDE", -1},
        {"top", {10, 10, 109, 41, 15, 0, ITEMFLAG_ALIGN_LEFT | ITEMFLAG_ALIGN_TOP}, "Open", 10, 10, "Open", -1},
        {"bottom", {10, 10, 109, 41, 15, 0, ITEMFLAG_ALIGN_LEFT | ITEMFLAG_ALIGN_BOTTOM}, "Open", 10, 41 - 9 + 2, "Open", -1},
        {"disabled", {10, 10, 109, 21, 15, 0, ITEMFLAG_ALIGN_LEFT | ITEMFLAG_DISABLED}, "Open", 10, 12, "Open", -1},
    };
    for (const Case& c : cases) {
        T_ITEMBOX box = c.box;
        const auto drawn = Drawn([&] { DrawTextInBox(&box, c.label, 6); });
        const uint8_t colour = (c.box.style & ITEMFLAG_DISABLED) ? 8 : 15;
        const auto expected = Drawn([&] {
            DrawText2D(int16_t(c.x), int16_t(c.y), colour, 0, 6, -1, 0, 2, c.shown);
            if (c.underline >= 0)
                FillRect2D(int16_t(c.x + 6 * c.underline), int16_t(c.y + 8), int16_t(c.x + 6 * c.underline + 5),
                           int16_t(c.y + 8), colour);
        });
        EXPECT_EQ(drawn, expected) << c.what;
    }
}

TEST_F(Drawing, SpreadLinesShareTheSpareHeight) {
    // Three lines in 40 pixels: gap (40 - 24) / 4 = 4, lines at y0 + 4, + 16, + 28.
    T_ITEMBOX box{10, 10, 109, 49, 15, 0, ITEMFLAG_ALIGN_LEFT | ITEMFLAG_VALIGN_MASK};
    const auto drawn = Drawn([&] { DrawTextInBox(&box, "One\rTwo\rSix", 6); });
    const auto expected = Drawn([&] {
        DrawText2D(10, 14, 15, 0, 6, -1, 0, 2, "One");
        DrawText2D(10, 26, 15, 0, 6, -1, 0, 2, "Two");
        DrawText2D(10, 38, 15, 0, 6, -1, 0, 2, "Six");
    });
    EXPECT_EQ(drawn, expected);
    // More lines than fit: 20 pixels hold two 8-pixel lines (gap 4 / 3 = 1).
    T_ITEMBOX small{10, 10, 109, 29, 15, 0, ITEMFLAG_ALIGN_LEFT | ITEMFLAG_VALIGN_MASK};
    const auto cut = Drawn([&] { DrawTextInBox(&small, "One\rTwo\rSix", 6); });
    const auto two = Drawn([&] {
        DrawText2D(10, 11, 15, 0, 6, -1, 0, 2, "One");
        DrawText2D(10, 20, 15, 0, 6, -1, 0, 2, "Two");
    });
    EXPECT_EQ(cut, two);
    EXPECT_EQ(CountTextLines(""), 0);
    EXPECT_EQ(CountTextLines("a\rb\r"), 3);
    EXPECT_EQ(DisplayTextLength("&&a&b"), 3);
}

TEST_F(Drawing, EditFieldSitsOverTheFirstRunOfUnderscores) {
    // "Name: ____ end __": the field is characters 6..9 of the label.
    T_ITEMBOX box{20, 10, 139, 25, 1, 3, ITEMFLAG_FRAME_EDITABLE};
    EXPECT_EQ(PlaceEditField(&box, "Name: ____ end __", 6, 0), 1);
    EXPECT_EQ((std::vector<int>{box.x0, box.y0, box.x1, box.y1}), (std::vector<int>{20 + 36, 14, 20 + 60 - 1, 21}));
    T_ITEMBOX none{20, 10, 139, 25, 1, 3, 0};
    EXPECT_EQ(PlaceEditField(&none, "No field", 6, 1), 0);
    EXPECT_EQ(none.x0, 20);
    // Drawn: the label, then the field's frame over the underscores.
    T_ITEMBOX drawnBox{20, 10, 139, 25, 1, 3, ITEMFLAG_FRAME_EDITABLE};
    Drawn([&] { PlaceEditField(&drawnBox, "Name: ____ end", 6, 1); });
    EXPECT_EQ(At(20 + 36 - 3, 14 - 3), 8);  // the frame's outer top-left
    EXPECT_EQ(At(20 + 40, 16), 3);          // the field's background
}

TEST_F(Drawing, LongFieldTextShowsItsEnd) {
    // 5 columns (30 pixels); 8 characters: the box turns right-aligned and the
    // last five show from x0.
    T_ITEMBOX box{10, 10, 39, 17, 15, 3, ITEMFLAG_ALIGN_LEFT};
    const auto drawn = Drawn([&] { DrawFieldText(&box, "ABCDEFGH\rnext", 6); });
    EXPECT_EQ(box.style, ITEMFLAG_ALIGN_RIGHT);
    EXPECT_EQ(drawn, Drawn([] { DrawText2D(10, 10, 15, 3, 6, 5, 0, 2, "DEFGH"); }));
    T_ITEMBOX fits{10, 10, 39, 17, 15, 3, ITEMFLAG_ALIGN_LEFT};
    EXPECT_EQ(Drawn([&] { DrawFieldText(&fits, "AB", 6); }), Drawn([] { DrawText2D(10, 10, 15, 3, 6, 2, 0, 2, "AB"); }));
}

TEST_F(Drawing, ImagesArePlacedByAlignmentAndMarksAreInterfaceImages) {
    int16_t w = 0, h = 0;
    ASSERT_NE(GetImageDisplayRecord(DIALIMAGE_RADIO_ON, &w, &h), nullptr);
    EXPECT_EQ(GetImageDisplayRecord(0, &w, &h), nullptr);
    EXPECT_EQ(GetImageDisplayRecord(-kSystemImageCount, &w, &h), nullptr);
    ASSERT_GT(w, 0);
    const auto image = [&](int16_t n, int x, int y) {
        return Drawn([&] {
            uint8_t* r = GetImageDisplayRecord(n, nullptr, nullptr);
            StoreI16(r, IMAGEREC_X, int16_t(x + LoadI16(r, IMAGEREC_HOT_X)));
            StoreI16(r, IMAGEREC_Y, int16_t(y + LoadI16(r, IMAGEREC_HOT_Y)));
            StoreI16(r, IMAGEREC_MODE, 2);
            CallDisplayOp(DISPOP_IMAGE, r);
        });
    };
    // The radio and check marks of the item types are interface images.
    for (int16_t mark : {DIALIMAGE_RADIO_ON, DIALIMAGE_RADIO_OFF, DIALIMAGE_CHECK_ON, DIALIMAGE_CHECK_OFF}) {
        int16_t mw, mh;
        ASSERT_NE(GetImageDisplayRecord(mark, &mw, &mh), nullptr) << mark;
        T_ITEMBOX box{20, 20, 59, 49, 0, 0, ITEMFLAG_ALIGN_RIGHT | ITEMFLAG_ALIGN_BOTTOM};
        EXPECT_EQ(Drawn([&] { DrawImageInBox(&box, mark); }), image(mark, 59 - mw + 1, 49 - mh + 1)) << mark;
    }
    T_ITEMBOX centred{20, 20, 59, 49, 0, 0, 0};
    EXPECT_EQ(Drawn([&] { DrawImageInBox(&centred, DIALIMAGE_RADIO_ON); }),
              image(DIALIMAGE_RADIO_ON, 20 + ((59 - w - 20 + 1) >> 1), 20 + ((49 - h - 20 + 1) >> 1)));
    T_ITEMBOX topLeft{20, 20, 59, 49, 0, 0, ITEMFLAG_HALIGN_MASK | ITEMFLAG_ALIGN_TOP};
    EXPECT_EQ(Drawn([&] { DrawImageInBox(&topLeft, DIALIMAGE_RADIO_ON); }), image(DIALIMAGE_RADIO_ON, 20, 20));
}

// A world image block of one image (number 1) of w x h pixels.
struct WorldImage {
    uint8_t* kept = gImageBlock;
    int32_t keptUsed = gImageBlockUsed;
    WorldImage(int w, int h, const std::vector<uint8_t>& pixels) {
        const int32_t size = 258 + 16 + w * h;
        gImageBlock = static_cast<uint8_t*>(AllocMemory(size));
        gImageBlockUsed = size;
        StoreI16(gImageBlock, 256, 2);
        StoreU16(gImageBlock, 258 + 8, uint16_t(w));
        StoreU16(gImageBlock, 258 + 10, uint16_t(h));
        std::memcpy(gImageBlock + 258 + 16, pixels.data(), pixels.size());
        StoreU32(gImageBlock, 258 + 12, RefOf(gImageBlock + 258 + 16));
    }
    ~WorldImage() {
        FreeMemory(gImageBlock);
        gImageBlock = kept;
        gImageBlockUsed = keptUsed;
    }
};

TEST_F(Drawing, ScaledImagesKeepTheirAspect) {
    {
        // 4 x 2 into 8 x 8: every pixel 2 x 2, starting 2 rows down; pixel 0 shows nothing.
        WorldImage img(4, 2, {1, 3, 0, 8, 13, 15, 7, 1});
        T_ITEMBOX box{10, 10, 17, 17, 0, 0, ITEMFLAG_HALIGN_MASK | ITEMFLAG_VALIGN_MASK};
        Drawn([&] { DrawImageInBox(&box, 1); });
        EXPECT_EQ(Rows(10, 10, 8, 8), (std::vector<std::string>{"........", "........", "KKoo..DD", "KKoo..DD",
                                                                  "ggWWxxKK", "ggWWxxKK", "........", "........"}));
    }
    {
        // 100 x 50 into 40 x 40: drawn 40 x 20, 10 rows below the top.
        WorldImage img(100, 50, std::vector<uint8_t>(5000, 3));
        Drawn([] { BlitImageScaled(1, 10, 10, 49, 49); });
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                ASSERT_EQ(At(x, y), (x >= 10 && x <= 49 && y >= 20 && y <= 39) ? 3 : 0) << x << "," << y;
        // Too large, or a number past the images: nothing.
        EXPECT_EQ(Drawn([] { BlitImageScaled(2, 10, 10, 49, 49); }), std::vector<uint8_t>(size_t(W * H), 0));
    }
    {
        WorldImage img(641, 1, std::vector<uint8_t>(641, 3));
        EXPECT_EQ(Drawn([] { BlitImageScaled(1, 10, 10, 49, 49); }), std::vector<uint8_t>(size_t(W * H), 0));
    }
}

TEST_F(Drawing, ColourCodesAndFontSizes) {
    EXPECT_EQ(ResolveDialColour(5), 5);
    EXPECT_EQ(ResolveDialColour(DIALCOLOUR_RAISED_TOP), 15);
    EXPECT_EQ(ResolveDialColour(DIALCOLOUR_PLACEHOLDER_CROSS), 8);
    EXPECT_EQ(ResolveDialColour(0x1FF), 0);  // past the settings record
    gCnfgSettings[SETTINGS_SCHEME + 0x1D] = 42;
    EXPECT_EQ(ResolveDialColour(DIALCOLOUR_BUTTON_BACKGROUND), 42);
    int16_t w, h;
    GetFontCellSize(6, &w, &h);
    EXPECT_EQ(w, 6);
    EXPECT_EQ(h, 8);
    EXPECT_EQ(TextPointerImageForFont(6), -42);
    EXPECT_EQ(CaretImageForFont(6), -63);
}

}  // namespace

namespace {

std::vector<int> gPreviewRect;
int32_t NotePreview(T_DIALMSG* m) {
    gPreviewRect = {m->x0, m->y0, m->x1, m->y1};
    return 0;
}

// The editor's preview (DrawDialItem in the parent's rectangle) and the open
// dialogue place items with a negative position and no size the same way.
TEST_F(Drawing, ThePreviewPlacesItemsAsTheRunningDialogue) {
    UseWorldDialogues(
        "dialogue P dialog\n"
        "    rect 10 10 100 80\n"
        "    item 1 box\n"
        "        rect -50 -20 0 -5\n"
        "    item 2 box\n"
        "        rect centre centre 0 0\n"
        "    item 3 box\n"
        "        rect centre 5 41 -10\n"
        "    item 4 box\n"
        "        rect 10 -30 -7 12\n");
    const int16_t n = OpenDialogue(FindResourceDialogue("P"), 0, nullptr);
    ASSERT_EQ(n, 1);
    const T_ITEMSTATE* items = gOpenDialogues[n].items;
    // Hand-worked in the parent 10..109 x 10..89 (100 x 80): item 1 half the
    // parent from the far edge, x 10 + 99 - 50 = 59 .. 108, y 10 + 79 - 20 =
    // 69 .. 108; item 2 centred halves, x 10 + 24 .. 83, y 10 + 19 .. 68.
    EXPECT_EQ((std::vector<int>{items[1].x0, items[1].y0, items[1].x1, items[1].y1}), (std::vector<int>{59, 69, 108, 108}));
    EXPECT_EQ((std::vector<int>{items[2].x0, items[2].y0, items[2].x1, items[2].y1}), (std::vector<int>{34, 29, 83, 68}));
    gDialItemHandlers[DIALITEM_BOX] = NotePreview;
    for (int16_t i = 1; i <= 4; ++i) {
        DrawDialItem(items[i].item, items[0].x0, items[0].y0, items[0].x1, items[0].y1);
        EXPECT_EQ(gPreviewRect, (std::vector<int>{items[i].x0, items[i].y0, items[i].x1, items[i].y1})) << i;
    }
}

}  // namespace
