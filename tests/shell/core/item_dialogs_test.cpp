// The resource editor's item dialogs as the bridge runs them, played by the
// scripted runner on item edit blocks made here: what each page shows of the
// working values, what it writes back, the fields it refuses, the page it
// opens on, and Cancel leaving the block as it was. Then the value
// definition and item colour dialogs on their blocks, and the field helpers
// with hand-worked values.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/dialogue/item_edit_block.h"
#include "engine/dialogue/resources.h"
#include "engine/shell_services.h"
#include "host/headless/headless_host.h"
#include "shell/core/child_sheet.h"
#include "shell/core/item_dialog.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kOk = 0x58000001, kCancel = 0x58000002;
constexpr uint16_t kIntValue = DialValueFlags(DIALKIND_VALUE, DIALTYPE_INT);
constexpr uint16_t kTextValue = DialValueFlags(DIALKIND_VALUE, DIALTYPE_POINTER);

ScriptedDialogRunner& Dialogs() { return HeadlessDialogs(); }

std::vector<std::string> Alerts() {
    std::vector<std::string> out;
    for (const HeadlessAlert& a : HeadlessAlerts()) out.push_back(a.text);
    return out;
}

// An item edit block: the record of `type` (id 5, every slot an integer
// Value), working value of slot N = 1000 + N, parent 2, the page tag given.
struct Block {
    Bytes bytes = Bytes(size_t(kItemEditBefore + kItemWorkSize), 0);
    uint8_t* item() { return bytes.data() + kItemEditBefore; }
    int32_t working(int n) { return LoadI32(item(), ItemEditWorking(n)); }
    void setWorking(int n, int32_t v) { StoreI32(item(), ItemEditWorking(n), v); }
    void flags(int n, uint16_t f) { StoreU16(item(), size_t(DialSlotOffset(n)), f); }
    Block(int type, uint8_t page) {
        StoreI16(item(), ITEMREC_TYPE, int16_t(type));
        StoreU16(item(), ITEMREC_LENGTH, uint16_t(DialItemSizeForSlots(19)));
        StoreI16(item(), ITEMREC_NUMBER, 5);
        for (int n = 1; n <= 19; ++n) {
            flags(n, kIntValue);
            setWorking(n, 1000 + n);
        }
        item()[ITEMEDIT_PAGE] = page;
        StoreI16(item(), ITEMEDIT_PARENT, 2);
    }
};

// Runs a named dialogue on a block through the bridge; its result.
uint32_t Play(const char* name, uint8_t* data, int32_t before, int32_t after, std::vector<T_DIALOGACTION> script) {
    Dialogs().ClearRuns();
    HeadlessClearAlerts();
    Dialogs().Queue(std::move(script));
    SetDialogueData(data, before, after);
    int32_t result = 0;
    EXPECT_EQ(MfcDialogueForName(name, &result), 1) << name;
    SetDialogueData(nullptr, 0, 0);
    return uint32_t(result);
}
uint32_t PlayItem(Block& b, std::vector<T_DIALOGACTION> script) {
    return Play("EDIT_E_ITEM", b.item(), kItemEditBefore, kItemWorkSize, std::move(script));
}

const T_SCRIPTEDCONTROL* Control(int32_t id) {
    if (Dialogs().Runs().empty()) return nullptr;
    for (const T_SCRIPTEDCONTROL& c : Dialogs().Runs().back().controls)
        if (c.id == id) return &c;
    return nullptr;
}
std::string Shown(int32_t id) {
    const T_SCRIPTEDCONTROL* c = Control(id);
    return c ? c->text : "<none>";
}
bool Checked(int32_t id) {
    const T_SCRIPTEDCONTROL* c = Control(id);
    return c && c->checked;
}
int32_t PageShown() {
    const T_SCRIPTEDCONTROL* c = Control(IDC_ITEM_SHEET);
    return c ? c->row : -1;
}

}  // namespace

// Every type page field shows its slot's working value and writes what is
// typed back into that slot alone; the record's slots stay as they were.
TEST(ItemDialog, TypePagesEditTheirSlots) {
    struct Case {
        int type;
        int32_t field;
        int slot;
    };
    const Case cases[] = {
        {5, 2385, 11},  {7, 2391, 13},  {20, 2391, 13}, {25, 2389, 12}, {9, 2401, 13},  {10, 2403, 11},
        {11, 2411, 14}, {11, 2413, 12}, {12, 2421, 14}, {13, 2417, 15}, {14, 2425, 14}, {15, 2553, 18},
        {16, 2443, 19}, {16, 2396 + 35, 13}, {17, 2561, 14}, {19, 2389, 12}, {27, 2387, 11}, {28, 2456, 13},
    };
    for (const Case& k : cases) {
        Block b(k.type, uint8_t(k.type));
        const Bytes record(b.item(), b.item() + DialItemSizeForSlots(19));
        EXPECT_EQ(PlayItem(b, {DialogSetText(k.field, "-2147483648"), DialogPress(IDOK)}), kOk) << k.type;
        EXPECT_EQ(PageShown(), 0) << k.type;
        for (int n = 1; n <= 19; ++n) EXPECT_EQ(b.working(n), n == k.slot ? INT32_MIN : 1000 + n) << k.type << " slot " << n;
        EXPECT_EQ(Bytes(b.item(), b.item() + DialItemSizeForSlots(19)), record) << k.type;
        // Loaded from the working value.
        PlayItem(b, {DialogEscape()});
        EXPECT_EQ(Shown(k.field), "-2147483648") << k.type;
    }
}

// Which pages an item gets, and where it opens.
TEST(ItemDialog, PagesAndTheStartPage) {
    EXPECT_EQ(ItemTypePage(13), ItemTypePage(12));
    EXPECT_EQ(ItemTypePage(20), ItemTypePage(7));
    EXPECT_EQ(ItemTypePage(25), ItemTypePage(7));
    for (int t : {24, 26, 27}) EXPECT_EQ(ItemTypePage(t), ItemTypePage(19));
    for (int t : {22, 23}) EXPECT_EQ(ItemTypePage(t), ItemTypePage(21));
    EXPECT_EQ(ItemTypePage(4), 0);
    EXPECT_EQ(ItemDialogCaption(18), "Edit Editable Number");
    EXPECT_EQ(SlotKindName(DialValueFlags(DIALKIND_BUFPTR, 0)), std::string("BufPtr"));

    Block four(4, 'g');
    PlayItem(four, {DialogEscape()});
    EXPECT_EQ(Shown(IDC_ITEM_SHEET), "Appearance\tControl\tFlags");
    EXPECT_EQ(PageShown(), 2);
    EXPECT_EQ(Dialogs().Runs().back().title, "Edit <Type 4>");
    struct Start {
        uint8_t tag;
        int32_t page;
    };
    for (const Start s : {Start{'f', 2}, Start{'e', 1}, Start{7, 0}, Start{0, 0}, Start{'z', 0}}) {
        Block b(7, s.tag);
        PlayItem(b, {DialogEscape()});
        EXPECT_EQ(PageShown(), s.page) << int(s.tag);
    }
    // A switch to Flags and OK: the tag tells Flags.
    Block b(7, 7);
    EXPECT_EQ(PlayItem(b, {DialogSelect(IDC_ITEM_SHEET, 3), DialogPress(IDOK)}), kOk);
    EXPECT_EQ(b.item()[ITEMEDIT_PAGE], 'g');
}

// The header: a text title shown disabled with its line breaks expanded; an
// image number with its label; neither for another value type.
TEST(ItemDialog, HeaderShowsTheTitleOrTheImage) {
    Block text(6, 'e');
    text.flags(9, kTextValue);
    std::strcpy(reinterpret_cast<char*>(text.item() + 200), "Two\rLines");
    text.setWorking(9, 200);
    PlayItem(text, {DialogEscape()});
    EXPECT_EQ(Shown(IDC_ITEM_TITLE), "Two\r\nLines");
    EXPECT_TRUE(Control(IDC_ITEM_TITLE)->visible);
    EXPECT_FALSE(Control(IDC_ITEM_TITLE)->enabled);
    EXPECT_FALSE(Control(IDC_ITEM_IMAGE)->visible);
    EXPECT_EQ(Shown(IDC_ITEM_KIND9), "Value");

    Block image(6, 'e');
    image.setWorking(9, -3);
    PlayItem(image, {DialogEscape()});
    EXPECT_EQ(Shown(IDC_ITEM_IMAGE), "-3");
    EXPECT_TRUE(Control(IDC_ITEM_IMAGE_LABEL)->visible);
    EXPECT_FALSE(Control(IDC_ITEM_TITLE)->visible);

    Block other(6, 'e');
    other.flags(9, DialValueFlags(DIALKIND_BUFFER, DIALTYPE_FLOAT));
    PlayItem(other, {DialogEscape()});
    EXPECT_FALSE(Control(IDC_ITEM_IMAGE)->visible);
    EXPECT_FALSE(Control(IDC_ITEM_TITLE)->visible);
    EXPECT_EQ(Shown(IDC_ITEM_KIND9), "Buffer");
}

// Alignment set on Appearance shows on Flags; the inverted boxes; font and
// position fields; layout flags; Double Click left alone.
TEST(ItemDialog, AppearanceAndFlagsShareTheStyleWord) {
    Block b(7, 'e');
    b.setWorking(10, 6);
    b.setWorking(5, int32_t(1u << 19 | 1u << 21));  // double click, right-aligned
    b.item()[ITEMEDIT_LAYOUT] = 0x30;
    EXPECT_EQ(PlayItem(b, {DialogPress(IDC_APP_LEFT), DialogPress(IDC_APP_TOP), DialogPress(IDC_APP_RIGHT),
                           DialogSetText(IDC_APP_FONT, "-5"), DialogSetText(IDC_APP_X, "-32768"),
                           DialogPress(IDC_APP_WIDTH_RELATIVE), DialogSelect(IDC_ITEM_SHEET, 3),
                           DialogPress(IDC_FLAGS_VISIBLE), DialogPress(IDC_FLAGS_ENABLED), DialogPress(IDOK)}),
              kOk);
    EXPECT_TRUE(Checked(IDC_FLAGS_TEXT_LEFT));
    EXPECT_TRUE(Checked(IDC_FLAGS_TEXT_TOP));
    EXPECT_TRUE(Checked(IDC_FLAGS_DOUBLE_CLICK));
    // Visible and Enabled were shown checked (bits clear) and are now cleared: bits 30 and 14 set.
    EXPECT_EQ(uint32_t(b.working(5)), 1u << 19 | 1u << 20 | 1u << 22 | 1u << 30 | 1u << 14);
    EXPECT_EQ(b.working(10), -5);
    EXPECT_EQ(b.working(1), -32768);
    EXPECT_EQ(b.item()[ITEMEDIT_LAYOUT], 0x32);
}

// Fields that do not read keep the page, with the framework's message; the
// filters drop what they refuse as it is typed.
TEST(ItemDialog, RefusedFieldsKeepThePage) {
    Block b(7, 'e');
    b.setWorking(10, 6);
    EXPECT_EQ(PlayItem(b, {DialogSetText(IDC_APP_FONT, "300"), DialogSelect(IDC_ITEM_SHEET, 3), DialogEscape()}), kCancel);
    EXPECT_EQ(PageShown(), 1);
    EXPECT_EQ(Alerts(), std::vector<std::string>{"Please enter an integer between -2147483648 and 256."});
    PlayItem(b, {DialogSetText(IDC_APP_Y, "twelve"), DialogSelect(IDC_ITEM_SHEET, 2), DialogEscape()});
    EXPECT_EQ(PageShown(), 1);
    EXPECT_EQ(Alerts(), std::vector<std::string>{"Please enter an integer."});
    // Type page fields take digits and signs only: "1.5e" is typed as "15".
    PlayItem(b, {DialogSelect(IDC_ITEM_SHEET, 0), DialogSetText(2387, "1.5e"), DialogPress(IDOK)});
    EXPECT_EQ(b.working(11), 15);
    // On the OK path a page that does not read stores nothing, and the dialog still ends.
    Block c(7, 7);
    EXPECT_EQ(PlayItem(c, {DialogSetText(2389, "5"), DialogSetText(2391, "--"), DialogPress(IDOK)}), kOk);
    EXPECT_EQ(c.working(12), 1012);
    EXPECT_EQ(Alerts(), std::vector<std::string>{"Please enter an integer."});
}

// Cancel after changes on a page: the block is byte for byte what it was.
// A kind button keeps the change and names its slot.
TEST(ItemDialog, CancelChangesNothingAndKindButtonsNameTheirSlot) {
    Block b(20, 'e');
    b.setWorking(10, 6);
    const Bytes before = b.bytes;
    EXPECT_EQ(PlayItem(b, {DialogSetText(IDC_APP_X, "7"), DialogPress(IDC_APP_LEFT), DialogEscape()}), kCancel);
    EXPECT_EQ(b.bytes, before);
    EXPECT_EQ(PlayItem(b, {DialogSelect(IDC_ITEM_SHEET, 0), DialogSetText(2389, "44"), DialogPress(2571)}), 0x5400000Du);
    EXPECT_EQ(b.working(12), 44);
    EXPECT_EQ(PlayItem(b, {DialogPress(IDC_ITEM_STANDARDIZE)}), 0x54000100u);
    EXPECT_EQ(PlayItem(b, {DialogSelect(IDC_ITEM_SHEET, 1), DialogPress(IDC_APP_BG_SELECT)}), 0x54000102u);
    EXPECT_EQ(PlayItem(b, {DialogPress(IDC_APP_HEIGHT_KIND)}), 0x54000004u);
    EXPECT_EQ(PlayItem(b, {DialogPress(IDC_ITEM_KIND9)}), 0x54000009u);
    Block root(2, 2);
    EXPECT_EQ(PlayItem(root, {DialogPress(IDC_ROOT_KIND)}), 0x5400000Cu);
}

// The Control page: the return value in hexadecimal, tab stops, focus key
// and the redraw scope.
TEST(ItemDialog, ControlPage) {
    Block b(7, 'f');
    b.setWorking(8, int32_t(0x88000000u));
    StoreI16(b.item(), ITEMREC_REDRAW, 5);
    PlayItem(b, {DialogEscape()});
    EXPECT_EQ(Shown(IDC_CTL_RETURN), "88000000");
    EXPECT_TRUE(Control(IDC_CTL_HEX_LABEL)->visible);
    EXPECT_TRUE(Checked(IDC_CTL_SELF));
    EXPECT_EQ(PlayItem(b, {DialogSetText(IDC_CTL_RETURN, "ff"), DialogSetText(IDC_CTL_FOCUS_KEY, "q"),
                           DialogSetText(IDC_CTL_NEXT_TAB, "-32768"), DialogPress(IDC_CTL_PARENT), DialogPress(IDOK)}),
              kOk);
    EXPECT_EQ(b.working(8), 255);
    EXPECT_EQ(LoadI16(b.item(), ITEMREC_REDRAW), 2);
    EXPECT_EQ(LoadI16(b.item(), ITEMREC_TAB_NEXT), -32768);
    EXPECT_EQ(LoadU16(b.item(), ITEMREC_HOTKEY), 'q');
    // Non-hexadecimal characters never reach the field: nothing is left, and nothing reads.
    EXPECT_EQ(PlayItem(b, {DialogSetText(IDC_CTL_RETURN, "xyz"), DialogSetText(IDC_CTL_PREV_TAB, "40000"), DialogPress(IDOK)}), kOk);
    EXPECT_EQ(Alerts(), std::vector<std::string>{"Please enter a hexadecimal number."});
    EXPECT_EQ(b.working(8), 255);
    // A text return value is shown, disabled; with no parent "&Parent" is disabled and 0 is "A&ll".
    Block t(6, 'f');
    t.flags(8, kTextValue);
    std::strcpy(reinterpret_cast<char*>(t.item() + 300), "MENU_X");
    t.setWorking(8, 300);
    StoreI16(t.item(), ITEMEDIT_PARENT, 0);
    PlayItem(t, {DialogEscape()});
    EXPECT_EQ(Shown(IDC_CTL_RETURN), "MENU_X");
    EXPECT_FALSE(Control(IDC_CTL_RETURN)->enabled);
    EXPECT_FALSE(Control(IDC_CTL_HEX_LABEL)->visible);
    EXPECT_FALSE(Control(IDC_CTL_PARENT)->enabled);
    EXPECT_TRUE(Checked(IDC_CTL_ALL));
}

// Indented cleared while Editable is chosen: the outline becomes None.
TEST(ItemDialog, FlagsPageOutlines) {
    Block b(7, 'g');
    b.setWorking(5, int32_t(3u << 11 | 1u << 18));
    EXPECT_EQ(PlayItem(b, {DialogPress(IDC_FLAGS_INDENTED), DialogPress(IDOK)}), kOk);
    EXPECT_EQ(uint32_t(b.working(5)) & (3u << 11 | 1u << 18), 0u);
    EXPECT_FALSE(Control(IDC_FLAGS_EDITABLE)->enabled);
    EXPECT_TRUE(Checked(IDC_FLAGS_NONE));
}

// The drawn parts, with a colour scheme that gives interface colour 256 + k
// palette index 100 + k: the outline previews (raised, then indented), the
// etched frame round the alignment boxes, and "Transparent" written in the
// editable foreground colour. The scripted runner measures in dialog units:
// the previews are 26 x 11, the frame's drawing lies at (148, 66).
TEST(ItemDialog, DrawnPreviewsFrameAndTransparentSwatch) {
    std::vector<uint8_t> settings(kDefaultSettingsRecord.begin(), kDefaultSettingsRecord.end());
    for (int k = 0; SETTINGS_SCHEME + k < kSettingsRecordSize; ++k) settings[size_t(SETTINGS_SCHEME + k)] = uint8_t(100 + k);
    std::vector<uint8_t> rgb(768, 0);
    rgb[3 * 128] = 0x0A, rgb[3 * 128 + 1] = 0x14, rgb[3 * 128 + 2] = 0x1E;  // index 128: the editable foreground
    uint8_t* const keptSettings = gCnfgSettings;
    uint8_t* const keptPalette = gPaletteRgb;
    gCnfgSettings = settings.data();
    gPaletteRgb = rgb.data();
    using Picture = std::vector<T_DRAWRECT>;
    // A frame of 2 in colours a (top, left) and b (bottom, right) inside (x, y, w, h).
    auto frame = [](int x, int y, int w, int h, uint8_t a, uint8_t b) {
        return Picture{{x, y + h - 2, w, 2, b}, {x + w - 2, y, 2, h, b}, {x, y, w - 2, 2, a}, {x, y, 2, h - 2, a}};
    };
    auto join = [](Picture a, const Picture& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };

    Block raised(7, 'g');
    raised.setWorking(5, 0);
    EXPECT_EQ(PlayItem(raised, {DialogPress(IDOK)}), kOk);
    EXPECT_EQ(Control(IDC_FLAGS_RELIEF_PREVIEW)->drawing, frame(0, 0, 26, 11, 101, 102));
    EXPECT_EQ(Control(IDC_FLAGS_BUTTON_PREVIEW)->drawing, join(frame(0, 0, 26, 11, 107, 107), frame(2, 2, 22, 7, 105, 106)));
    EXPECT_TRUE(Control(IDC_FLAGS_EDITABLE_PREVIEW)->drawing.empty());
    EXPECT_TRUE(Control(IDC_FLAGS_NONE_PREVIEW)->drawing.empty());

    Block indented(7, 'g');
    indented.setWorking(5, int32_t(1u << 18));
    EXPECT_EQ(PlayItem(indented, {DialogPress(IDOK)}), kOk);
    EXPECT_EQ(Control(IDC_FLAGS_RELIEF_PREVIEW)->drawing, frame(0, 0, 26, 11, 103, 104));
    EXPECT_EQ(Control(IDC_FLAGS_BUTTON_PREVIEW)->drawing, join(frame(0, 0, 26, 11, 110, 110), frame(2, 2, 22, 7, 108, 109)));
    EXPECT_EQ(Control(IDC_FLAGS_EDITABLE_PREVIEW)->drawing,
              join(join(frame(0, 0, 26, 11, 111, 112), frame(2, 2, 22, 7, 113, 114)), Picture{{4, 4, 18, 3, 127}}));
    EXPECT_EQ(Control(IDC_FLAGS_NONE_PREVIEW)->drawing, join(frame(0, 0, 26, 11, 119, 120), frame(2, 2, 22, 7, 120, 121)));

    // Appearance: the boxes Top (184, 70, 36 x 10), Left (152, 84, 36 x 10),
    // Right (214, 84, 38 x 10), Bottom (184, 98, 40 x 10): the sides at
    // y 9 and 37, x 10 and 96 of the drawing, broken 6 before and after
    // each box; top and left in colour 257, right and bottom in 258.
    Block appearance(7, 'e');
    appearance.setWorking(6, 0);
    appearance.setWorking(7, 12);
    EXPECT_EQ(PlayItem(appearance, {DialogPress(IDOK)}), kOk);
    EXPECT_EQ(Control(IDC_APP_ALIGN_FRAME)->drawing, (Picture{{10, 9, 20, 2, 101},
                                                              {78, 9, 20, 2, 101},
                                                              {10, 9, 2, 3, 101},
                                                              {10, 34, 2, 5, 101},
                                                              {10, 37, 20, 2, 102},
                                                              {82, 37, 16, 2, 102},
                                                              {96, 9, 2, 3, 102},
                                                              {96, 34, 2, 5, 102}}));
    EXPECT_TRUE(Control(IDC_APP_FG_SWATCH)->visible);
    EXPECT_EQ(Control(IDC_APP_FG_SWATCH)->textColour, 0x0A141E);
    EXPECT_EQ(Control(IDC_APP_FG_CELL)->cell, (std::array<uint8_t, 4>{127, 127, 127, 127}));
    EXPECT_FALSE(Control(IDC_APP_BG_SWATCH)->visible);
    EXPECT_EQ(Control(IDC_APP_BG_CELL)->cell, (std::array<uint8_t, 4>{12, 12, 12, 12}));
    gCnfgSettings = keptSettings;
    gPaletteRgb = keptPalette;
}

// The Editable Number page in each format, with hand-worked values.
TEST(ItemDialog, EditableNumberFormats) {
    const uint32_t fixed1 = 1u << 8 | 1u << 20;  // fixed point, one place
    Block b(18, 18);
    b.setWorking(11, 384);
    b.setWorking(14, int32_t(fixed1));
    EXPECT_EQ(PlayItem(b, {DialogSetText(IDC_NUM_PLACES, "2"), DialogSetText(IDC_NUM_VALUE, "2.25"), DialogPress(IDOK)}), kOk);
    EXPECT_EQ(b.working(11), 576);
    EXPECT_EQ(uint32_t(b.working(14)), 1u << 8 | 2u << 20);
    PlayItem(b, {DialogEscape()});
    EXPECT_EQ(Shown(IDC_NUM_VALUE), "2.25");
    EXPECT_EQ(Control(IDC_NUM_VALUE)->filter, FILTER_FIXED);
    // The limits of fixed point.
    EXPECT_EQ(PlayItem(b, {DialogSetText(IDC_NUM_MAX, "8388600"), DialogPress(IDOK)}), kOk);
    EXPECT_EQ(b.working(13), 0x7FFFF800);
    PlayItem(b, {DialogSetText(IDC_NUM_MAX, "9000000"), DialogPress(IDOK)});
    EXPECT_EQ(Alerts(), std::vector<std::string>{"Please enter a number between -8388608.00 and 8388600.00."});
    EXPECT_EQ(b.working(13), 0x7FFFF800);
    // Integer 255 switched to hexadecimal shows FF, and the fields take letters.
    Block h(18, 18);
    h.setWorking(11, 255);
    h.setWorking(14, 0);
    PlayItem(h, {DialogPress(IDC_NUM_HEX), DialogSetText(IDC_NUM_MIN, "aBx"), DialogPress(IDOK)});
    EXPECT_EQ(uint32_t(h.working(14)), 3u << 8);
    EXPECT_EQ(Shown(IDC_NUM_VALUE), "FF");
    EXPECT_EQ(h.working(12), 0xAB);
    // Angle, no places: 16384 shows 90; 181 is refused with the limits in degrees.
    Block a(18, 18);
    a.setWorking(11, 16384);
    a.setWorking(14, 4 << 8);
    PlayItem(a, {DialogSetText(IDC_NUM_MIN, "-180"), DialogSetText(IDC_NUM_MAX, "181"), DialogPress(IDOK)});
    EXPECT_EQ(Alerts(), std::vector<std::string>{"Please enter a number between -180 and 180."});
    PlayItem(a, {DialogEscape()});
    EXPECT_EQ(Shown(IDC_NUM_VALUE), "90");
    PlayItem(a, {DialogSetText(IDC_NUM_MIN, "-180"), DialogSetText(IDC_NUM_MAX, "180"), DialogPress(IDOK)});
    EXPECT_EQ(a.working(12), -32768);
    EXPECT_EQ(a.working(13), 32768);
    // Decimal places 16 refused; hexadecimal FFFFFFFF back unchanged.
    PlayItem(a, {DialogSetText(IDC_NUM_PLACES, "16"), DialogPress(IDOK)});
    EXPECT_EQ(Alerts(), std::vector<std::string>{"Please enter an integer between 0 and 15."});
    Block f(18, 18);
    f.setWorking(11, -1);
    f.setWorking(14, 3 << 8);
    EXPECT_EQ(PlayItem(f, {DialogPress(IDOK)}), kOk);
    EXPECT_EQ(Shown(IDC_NUM_VALUE), "FFFFFFFF");
    EXPECT_EQ(f.working(11), -1);
}

// ---- the value definition dialog ------------------------------------------------------------------

namespace {
struct TdvBlock {
    Bytes bytes = Bytes(size_t(kTdvBlockSize), 0);
    TdvBlock(uint16_t flags, uint32_t value) {
        StoreU16(bytes.data(), TDVEDIT_FLAGS, flags);
        StoreU32(bytes.data(), TDVEDIT_VALUE, value);
        StoreU32(bytes.data(), TDVEDIT_NAME, 2653);
    }
    uint16_t flags() { return LoadU16(bytes.data(), TDVEDIT_FLAGS); }
    uint32_t value() { return LoadU32(bytes.data(), TDVEDIT_VALUE); }
    std::string text() { return reinterpret_cast<const char*>(bytes.data() + TDVEDIT_TEXT); }
};
uint32_t PlayTdv(TdvBlock& b, std::vector<T_DIALOGACTION> script) {
    return Play("EDIT_E_TDV", b.bytes.data(), 0, kTdvBlockSize, std::move(script));
}
}  // namespace

TEST(ValueDefinitionDialog, BufferFieldsAndTypes) {
    TdvBlock buffer(DialValueFlags(DIALKIND_BUFFER, DIALTYPE_INT), 0x2F000010);
    EXPECT_EQ(PlayTdv(buffer, {DialogPress(IDC_TDV_WIDTH_1 + 7), DialogPress(IDOK)}), kOk);
    EXPECT_EQ(Shown(IDC_TDV_OFFSET), "16");
    EXPECT_EQ(Shown(IDC_TDV_SHIFT), "1");
    EXPECT_EQ(buffer.value(), 0x27000010u);
    TdvBlock negative(DialValueFlags(DIALKIND_BUFPTR, DIALTYPE_INT), DialFieldWord(-4, 2, 3));
    EXPECT_EQ(PlayTdv(negative, {DialogPress(IDOK)}), kOk);
    EXPECT_EQ(Shown(IDC_TDV_OFFSET + kTdvBufPtrIds), "-4");
    EXPECT_EQ(negative.value(), DialFieldWord(-4, 2, 3));
    PlayTdv(negative, {DialogSetText(IDC_TDV_OFFSET + kTdvBufPtrIds, "-201"), DialogPress(IDOK), DialogEscape()});
    EXPECT_EQ(Alerts(), std::vector<std::string>{"Please enter an integer between -200 and 32767."});

    TdvBlock fixed(DialValueFlags(DIALKIND_VALUE, 23), 640);
    EXPECT_EQ(PlayTdv(fixed, {DialogPress(IDC_TDV_READ_ONLY), DialogPress(IDOK)}), kOk);
    EXPECT_EQ(Shown(IDC_TDV_VALUE), "2.50");
    EXPECT_EQ(fixed.flags(), DialValueFlags(DIALKIND_VALUE, 23) | DIALVALUE_READONLY);

    // String on an integer slot: the text page with an empty text and the value 0; OK keeps the typed text.
    TdvBlock integer(DialValueFlags(DIALKIND_VALUE, DIALTYPE_INT), 77);
    EXPECT_EQ(PlayTdv(integer, {DialogPress(IDC_TDV_STRING), DialogSetText(IDC_TDV_TEXT, "Hello\r\nWorld"), DialogPress(IDOK)}), kOk);
    EXPECT_EQ(integer.flags(), kTextValue);
    EXPECT_EQ(integer.value(), 0u);
    EXPECT_EQ(integer.text(), "Hello\rWorld");
    EXPECT_TRUE(Control(IDC_TDV_TEXT)->visible);
    EXPECT_FALSE(Control(IDC_TDV_VALUE)->visible);

    // Flags word 0: every type button and box disabled; Cancel writes nothing.
    TdvBlock null(0, 9);
    const Bytes before = null.bytes;
    EXPECT_EQ(PlayTdv(null, {DialogPress(IDC_TDV_INTEGER), DialogEscape()}), kCancel);
    EXPECT_FALSE(Control(IDC_TDV_INTEGER)->enabled);
    EXPECT_FALSE(Control(IDC_TDV_UNSIGNED)->enabled);
    EXPECT_EQ(null.bytes, before);
}

// ---- the item colour dialog ------------------------------------------------------------------

namespace {
uint32_t PlayColour(uint8_t* block, std::vector<T_DIALOGACTION> script) {
    return Play("EDIT_E_COLOUR", block, 0, COLOUREDIT_SIZE, std::move(script));
}
}  // namespace

TEST(ItemColourDialog, PagesOfInterfaceAndPaletteColours) {
    uint8_t block[COLOUREDIT_SIZE] = {0, 0};
    StoreI32(block, COLOUREDIT_COLOUR, 286);
    EXPECT_EQ(PlayColour(block, {DialogPress(2518), DialogPress(IDOK)}), kOk);
    EXPECT_EQ(Dialogs().Runs().back().title, "Foreground Color");
    EXPECT_EQ(LoadI32(block, COLOUREDIT_COLOUR), 294);
    // 279 is no foreground colour: nothing checked, OK keeps it.
    StoreI32(block, COLOUREDIT_COLOUR, 279);
    EXPECT_EQ(PlayColour(block, {DialogPress(IDOK)}), kOk);
    for (int32_t id : ForegroundColours().radios) EXPECT_FALSE(Checked(id));
    EXPECT_EQ(LoadI32(block, COLOUREDIT_COLOUR), 279);
    // Start pages 0x12: Outline, on its Button page; Raised Outer is 263.
    block[COLOUREDIT_WHICH] = 1;
    block[COLOUREDIT_PAGES] = 0x12;
    EXPECT_EQ(PlayColour(block, {DialogPress(IDC_COL_BUTTON_FIRST + 3), DialogPress(IDOK)}), kOk);
    EXPECT_EQ(Dialogs().Runs().back().title, "Background Color");
    EXPECT_EQ(LoadI32(block, COLOUREDIT_COLOUR), 263);
    // Custom: palette colour 17 replaces an interface colour; Cancel leaves the block.
    block[COLOUREDIT_PAGES] = 3;
    StoreI32(block, COLOUREDIT_COLOUR, 280);
    EXPECT_EQ(PlayColour(block, {DialogPickColour(IDC_COL_GRID, 17), DialogEscape()}), kCancel);
    EXPECT_EQ(LoadI32(block, COLOUREDIT_COLOUR), 280);
    EXPECT_EQ(PlayColour(block, {DialogPickColour(IDC_COL_GRID, 17), DialogPress(IDOK)}), kOk);
    EXPECT_EQ(LoadI32(block, COLOUREDIT_COLOUR), 17);
    // A switch of pages saves the page left: Background's Title colour, then Custom untouched.
    block[COLOUREDIT_PAGES] = 1;
    EXPECT_EQ(PlayColour(block, {DialogPress(IDC_COL_BG_FIRST + 1), DialogSelect(IDC_COL_SHEET, 3), DialogPress(IDOK)}), kOk);
    EXPECT_EQ(LoadI32(block, COLOUREDIT_COLOUR), 281);
}

// ---- the field helpers ------------------------------------------------------------------

TEST(ChildSheet, FieldsAndFilters) {
    EXPECT_EQ(FormatFixedField(384, 2), "1.50");
    EXPECT_EQ(FormatAngleField(16384, 1), "90.0");
    EXPECT_EQ(FormatHexField(255), "FF");
    int32_t v = 0;
    std::string message;
    EXPECT_TRUE(ReadFixedField("2.5", 2, INT32_MIN, INT32_MAX, &v, &message));
    EXPECT_EQ(v, 640);
    EXPECT_TRUE(ReadAngleField("45", 1, INT32_MIN, INT32_MAX, &v, &message));
    EXPECT_EQ(v, 8192);
    EXPECT_FALSE(ReadFixedField("a2", 2, INT32_MIN, INT32_MAX, &v, &message));
    EXPECT_EQ(message, "Please enter a fixed point number.");
    EXPECT_FALSE(ReadAngleField("x", 0, INT32_MIN, INT32_MAX, &v, &message));
    EXPECT_EQ(message, "Please enter an angle.");
    EXPECT_FALSE(ReadHexField("g1", &v, &message));
    EXPECT_EQ(v, 0);
    EXPECT_TRUE(ReadHexField("88000000", &v, &message));
    EXPECT_EQ(uint32_t(v), 0x88000000u);
    EXPECT_EQ(ExpandCarriageReturns("a\rb\r\nc\r"), "a\r\nb\r\nc\r\n");
    EXPECT_EQ(CollapseLineEnds("a\r\nb\r\nc\r\n"), "a\rb\rc\r");
    struct FilterCase {
        int32_t mode;
        bool sign;
        char ch;
        bool taken;
    };
    for (const FilterCase f : {FilterCase{FILTER_INTEGER, false, '-', false}, FilterCase{FILTER_INTEGER, false, '7', true},
                               FilterCase{FILTER_INTEGER, false, '\b', true}, FilterCase{FILTER_HEX, true, 'f', true},
                               FilterCase{FILTER_HEX, true, 'F', true}, FilterCase{FILTER_HEX, true, 'g', false},
                               FilterCase{FILTER_FLOAT, false, 'e', true}, FilterCase{FILTER_FLOAT, false, '.', false},
                               FilterCase{FILTER_FIXED, true, '.', true}, FilterCase{FILTER_ANY, false, '%', true}})
        EXPECT_EQ(FilterAccepts(f.mode, f.sign, uint8_t(f.ch)), f.taken) << f.mode << " " << f.ch;
}
