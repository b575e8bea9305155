// The shipped system resources, interface images and settings record, read
// through the engine: every dialogue the engine looks up by name is there and
// opens on the screen with the items the engine addresses by number.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "content/content_chunks.h"
#include "content/resource_text.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/dialogue/drawing.h"
#include "engine/dialogue/items.h"
#include "engine/dialogue/manager.h"
#include "engine/dialogue/resources.h"
#include "devices/builtin_devices.h"
#include "engine/core/arena.h"
#include "engine/dialogue/stacking.h"
#include "engine/run/display.h"
#include "engine/start/engine_start.h"
#include "engine/storage/chunk_file.h"
#include "engine/storage/world_open.h"
#include "engine/shell_services.h"
#include "tests/support/test_support.h"

namespace {

std::vector<uint8_t> LoadChunk(const std::string& name, const char* id) {
    const std::string path = BuildDataDir() + "/" + name;
    int32_t size = GetChunkFileSize(path.c_str(), id, 0);
    EXPECT_GT(size, 256) << path;
    if (size <= 256) return {};
    std::vector<uint8_t> buf(static_cast<size_t>(size));
    EXPECT_EQ(LoadChunkFile(path.c_str(), buf.data(), size, id, 0), size);
    return buf;
}

// The names the engine looks up in the resource blocks, with the items it
// addresses by number: {item, type, action (0 = not checked)}.
struct ItemNeed {
    int number;
    int type;
    uint32_t action;
};
struct DialogueNeed {
    const char* name;
    std::vector<ItemNeed> items;
};

std::vector<ItemNeed> Rows(int first, int count) {
    std::vector<ItemNeed> rows;
    for (int n = first; n < first + count; ++n) rows.push_back({n, DIALITEM_TOGGLE, 0});
    return rows;
}
std::vector<ItemNeed> Concat(std::vector<ItemNeed> a, const std::vector<ItemNeed>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
std::vector<ItemNeed> Entries(int count) {
    std::vector<ItemNeed> items;
    for (int n = 1; n <= count; ++n) items.push_back({n, DIALITEM_MENU_ENTRY, 0});
    return items;
}

const std::vector<DialogueNeed>& Needs() {
    static const std::vector<DialogueNeed> needs = {
        // The function bar: eight text items whose actions are function codes.
        {"PROP_MENU0",
         {{1, DIALITEM_TEXT, 0x46000128}, {2, DIALITEM_TEXT, 0x46000050}, {3, DIALITEM_TEXT, 0x46000040},
          {4, DIALITEM_TEXT, 0x4600004F}, {5, DIALITEM_TEXT, 0x46000070}, {6, DIALITEM_TEXT, 0x46000078},
          {7, DIALITEM_TEXT, 0x4600003F}, {8, DIALITEM_TEXT, 0x4600003E}}},
        // The editors' shared menus, enabled and disabled by item number.
        {"MENU_FILE", Entries(14)},
        {"MENU_KMX", Entries(4)},
        {"MENU_OTHER", Entries(10)},
        // Pick lists: the list and its eleven rows.
        {"EDIT_PICKLIST", Concat({{6, DIALITEM_SCROLL_BOX, 0}}, Rows(7, 11))},
        {"EDIT_PICKSPR", Concat({{6, DIALITEM_SCROLL_BOX, 0}}, Rows(7, 11))},
        {"EDIT_SHAPELIST", Concat({{6, DIALITEM_SCROLL_BOX, 0}, {18, DIALITEM_OBJECT_TREE, 0}}, Rows(7, 11))},
        {"EDIT_PICKOBJ", Concat({{4, DIALITEM_SCROLL_BOX, 0}, {16, DIALITEM_TEXT, 0x58000003}}, Rows(5, 11))},
        // The text editor and its questions.
        {"EDIT_T_TEXT1", {{3, DIALITEM_TEXT, 0x10000003}, {4, DIALITEM_TEXT_PAGE, 0}}},
        {"EDIT_T_TEXT2", {{3, DIALITEM_TEXT, 0x10000003}, {4, DIALITEM_TEXT_PAGE, 0}}},
        {"EDIT_T_CPRBLCK", {{4, DIALITEM_TEXT, 0x10000004}, {5, DIALITEM_TEXT, 0x10000005}}},
        {"EDIT_T_CREP", {{2, DIALITEM_TEXT, 0x58000001}, {4, DIALITEM_TEXT, 0x58000002}}},
        // Help pages and the network users.
        {"ALERT_HELP", {{3, DIALITEM_TEXT, 0x54000002}, {4, DIALITEM_TEXT, 0x54000003}}},
        {"EDIT_NET", {{3, DIALITEM_EDIT_NUMBER, 0}, {5, DIALITEM_EDIT_NUMBER, 0}}},
        // The world editor's Resize box.
        {"EDIT_W_RESIZE",
         {{5, DIALITEM_EDIT_NUMBER, 0}, {14, DIALITEM_EDIT_NUMBER, 0}, {15, DIALITEM_TEXT, 0x58000001}, {16, DIALITEM_TEXT, 0x58000002}}},
    };
    return needs;
}

}  // namespace

TEST(SystemDialogues, EveryLookedUpNameIsShippedAndOpens) {
    ASSERT_EQ(InitEngine(nullptr), 0);
    ASSERT_EQ(gWorldResourceBlockUsed, 0);  // the names come from the system resources
    for (const DialogueNeed& need : Needs()) {
        SCOPED_TRACE(need.name);
        uint8_t* root = FindResourceDialogue(need.name);
        ASSERT_NE(root, nullptr);
        EXPECT_TRUE(root > gResourceBlock && root < gResourceBlock + gResourceBlockUsed);
        for (const ItemNeed& i : need.items) {
            uint8_t* item = FindDialItem(root, i.number);
            ASSERT_NE(item, nullptr) << "item " << i.number;
            EXPECT_EQ(LoadI16(item, ITEMREC_TYPE), i.type) << "item " << i.number;
            if (i.action) {
                EXPECT_EQ(uint32_t(GetDialValue(item, SLOT_ACTION)), i.action) << "item " << i.number;
            }
        }
        const int16_t n = OpenDialogue(root, 0, nullptr);
        ASSERT_EQ(n, 1) << "it does not open on the 320 x 240 screen";
        EXPECT_EQ(CloseDialogue(n, 0), 1);
    }
    // The function bar's items follow each other as siblings, the last ending the chain.
    uint8_t* bar = FindResourceDialogue("PROP_MENU0");
    for (int n = 1; n <= 8; ++n) EXPECT_EQ(LoadI16(FindDialItem(bar, n), ITEMREC_SIBLING), n == 8 ? -1 : n + 1);
}

namespace {

// The item's label is a text: one in its record (a Value text) or one a
// BufPtr slot reaches, not an image number.
bool IsTextLabel(const uint8_t* item) {
    const uint16_t flags = LoadU16(item, size_t(DialSlotOffset(SLOT_LABEL)));
    const uint16_t kind = DialValueKind(flags);
    return DialValueType(flags) == DIALTYPE_POINTER && (kind == DIALKIND_VALUE || kind == DIALKIND_BUFPTR);
}

// The screen as a plain copy.
std::vector<uint8_t> Screen() {
    const T_DISPLAYSURFACE s = DisplayDeviceSurface();
    return std::vector<uint8_t>(s.pixels, s.pixels + size_t(s.width) * size_t(s.height));
}

}  // namespace

// Every shipped dialogue drawn on the screen: each item of a type the
// dialogues draw that carries a text label puts the pixels of its text inside
// its box, that is, its box looks different when the label's characters are
// all blanks (a label in colour 0 draws nothing); and every item names both
// its colours. Labels a BufPtr slot reaches are given a text through the
// dialogue's data block. Item types the dialogues do not draw yet are left
// out.
TEST(SystemDialogues, EveryLabelShowsInsideItsItem) {
    ASSERT_EQ(InitEngine(nullptr), 0);
    // The engine's own colour information: colour 0 is the one that draws nothing.
    const int width = DisplayDeviceSurface().width, height = DisplayDeviceSurface().height;
    constexpr uint8_t kUnusedColour = 200;  // what the screen shows under the dialogues
    constexpr int32_t kReachBefore = 64, kReachAfter = 512;
    static const char kText[] = "Wide Label 123";
    auto* text = static_cast<char*>(AllocMemory(sizeof kText));
    ASSERT_NE(text, nullptr);
    int dialogues = 0, labels = 0;
    for (uint8_t* root = gResourceBlock + DIALRES_FIRST_BLOCK; LoadI16(root, ITEMREC_TYPE) != kDialEndMark;
         root += GetDialValue(root, SLOT_ROOT_LENGTH)) {
        const char* name = static_cast<const char*>(GetDialPointer(root, SLOT_ROOT_NAME));
        SCOPED_TRACE(name);
        ++dialogues;
        std::vector<uint8_t> block(size_t(kReachBefore + kReachAfter), 0);
        uint8_t* data = block.data() + kReachBefore;
        // The labelled items and the characters to blank.
        struct Label {
            int16_t number;
            char* characters;
        };
        std::vector<Label> shown;
        for (uint8_t* item = root; LoadI16(item, ITEMREC_TYPE) != kDialEndMark; item += LoadU16(item, ITEMREC_LENGTH)) {
            // Every item names both its colours (0 would draw nothing).
            EXPECT_NE(GetDialValue(item, SLOT_COLOUR_A), 0) << "item " << LoadI16(item, ITEMREC_NUMBER);
            EXPECT_NE(GetDialValue(item, SLOT_COLOUR_B), 0) << "item " << LoadI16(item, ITEMREC_NUMBER);
            const int16_t type = LoadI16(item, ITEMREC_TYPE);
            if (item == root || !IsTextLabel(item) || !gDialItemHandlers[type]) continue;
            if (uint32_t(GetDialValue(item, SLOT_STYLE)) & ITEMFLAG_HIDDEN) continue;
            if (DialValueKind(LoadU16(item, size_t(DialSlotOffset(SLOT_LABEL)))) == DIALKIND_BUFPTR) {
                const uint32_t field = LoadU32(item, size_t(DialSlotOffset(SLOT_LABEL) + 2));
                const int32_t offset = int32_t(field << 8) >> 8;  // bits 0-23, signed
                ASSERT_TRUE(offset >= -kReachBefore && offset + 4 <= kReachAfter);
                StoreU32(data, size_t(offset), RefOf(text));
                shown.push_back({LoadI16(item, ITEMREC_NUMBER), text});
            } else {
                shown.push_back({LoadI16(item, ITEMREC_NUMBER), static_cast<char*>(GetDialPointer(item, SLOT_LABEL))});
            }
        }
        // Drawn with its labels, then with every label's characters blanks.
        std::strcpy(text, kText);
        std::vector<std::string> kept;
        for (const Label& l : shown) kept.emplace_back(l.characters);
        auto draw = [&](bool blanks, std::vector<T_ITEMSTATE>* boxes) {
            for (size_t i = 0; i < shown.size(); ++i)
                if (blanks) std::memset(shown[i].characters, ' ', kept[i].size());
                else std::memcpy(shown[i].characters, kept[i].c_str(), kept[i].size());
            std::memset(const_cast<uint8_t*>(DisplayDeviceSurface().pixels), kUnusedColour, size_t(width) * size_t(height));
            DialogueDataScope scope(data, kReachBefore, kReachAfter);
            const int16_t n = OpenDialogue(root, 0, data);
            EXPECT_EQ(n, 1);
            if (n != 1) return std::vector<uint8_t>{};
            DrawDialogue(n, 1);
            std::vector<uint8_t> screen = Screen();
            if (boxes) boxes->assign(gOpenDialogues[n].items, gOpenDialogues[n].items + gOpenDialogues[n].indexSize);
            CloseDialogue(n, 0);
            return screen;
        };
        std::vector<T_ITEMSTATE> boxes;
        const std::vector<uint8_t> labelled = draw(false, &boxes);
        const std::vector<uint8_t> blanked = draw(true, nullptr);
        draw(false, nullptr);
        ASSERT_FALSE(labelled.empty());
        ASSERT_FALSE(blanked.empty());
        for (const Label& l : shown) {
            ASSERT_LT(l.number, int16_t(boxes.size()));
            const T_ITEMSTATE& b = boxes[size_t(l.number)];
            // A scroll box hides the rows past its records (the lists here have one).
            if (uint32_t(GetDialValue(b.item, SLOT_STYLE)) & ITEMFLAG_HIDDEN) continue;
            ++labels;
            int differing = 0;
            for (int y = std::max<int>(b.y0, 0); y <= std::min<int>(b.y1, height - 1); ++y)
                for (int x = std::max<int>(b.x0, 0); x <= std::min<int>(b.x1, width - 1); ++x)
                    differing += labelled[size_t(y) * size_t(width) + size_t(x)] != blanked[size_t(y) * size_t(width) + size_t(x)];
            EXPECT_GT(differing, 0) << "item " << l.number << " shows no text in (" << b.x0 << ", " << b.y0 << ") - (" << b.x1
                                    << ", " << b.y1 << ")";
        }
    }
    EXPECT_GE(dialogues, 14);
    EXPECT_GT(labels, 60);
    FreeMemory(text);
}

namespace {

// The characters a label line shows: "&&" one ampersand, a lone "&" none.
int ShownCharacters(const std::string& line) {
    int n = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '&') ++n;
        else if (i + 1 < line.size() && line[i + 1] == '&') ++n, ++i;
    }
    return n;
}

// The lines of a label (carriage returns part them).
std::vector<std::string> LabelLines(const char* text) {
    std::vector<std::string> lines(1);
    for (; *text; ++text)
        if (*text == '\r') lines.emplace_back();
        else lines.back() += *text;
    return lines;
}

}  // namespace

// Every fixed text label of the shipped dialogues (buttons, static texts,
// toggles, radio and check buttons, menu entries, tabs) fits the part of its
// box that its item type writes text in, at its font on the display the
// dialogues open on: no label is cut. The text room is the box less its
// frame and, for marked items, less the mark before the text.
TEST(SystemDialogues, EveryFixedLabelFitsItsBox) {
    ASSERT_EQ(InitEngine(nullptr), 0);
    int16_t markWidth = 0, checkWidth = 0;
    ASSERT_NE(GetImageDisplayRecord(DIALIMAGE_RADIO_MARK, &markWidth, nullptr), nullptr);
    ASSERT_NE(GetImageDisplayRecord(DIALIMAGE_CHECK_ON, &checkWidth, nullptr), nullptr);
    std::vector<uint8_t> block(1024, 0);
    int checked = 0;
    for (uint8_t* root = gResourceBlock + DIALRES_FIRST_BLOCK; LoadI16(root, ITEMREC_TYPE) != kDialEndMark;
         root += GetDialValue(root, SLOT_ROOT_LENGTH)) {
        const char* name = static_cast<const char*>(GetDialPointer(root, SLOT_ROOT_NAME));
        SCOPED_TRACE(name);
        DialogueDataScope scope(block.data() + 512, 512, 512);
        const int16_t n = OpenDialogue(root, 0, block.data() + 512);
        ASSERT_EQ(n, 1);
        const T_OPENDIAL& open = gOpenDialogues[n];
        for (int32_t k = 1; k < open.indexSize; ++k) {
            const T_ITEMSTATE& s = open.items[k];
            if (!s.item || s.item == root) continue;
            const uint16_t flags = LoadU16(s.item, size_t(DialSlotOffset(SLOT_LABEL)));
            if (DialValueType(flags) != DIALTYPE_POINTER || DialValueKind(flags) != DIALKIND_VALUE) continue;
            const auto* label = static_cast<const char*>(GetDialPointer(s.item, SLOT_LABEL));
            if (!label || !*label) continue;
            const uint32_t style = uint32_t(GetDialValue(s.item, SLOT_STYLE));
            if (style & ITEMFLAG_HIDDEN) continue;
            T_ITEMBOX box{s.x0, s.y0, s.x1, s.y1, 0, 0, style};
            switch (LoadI16(s.item, ITEMREC_TYPE)) {
                case DIALITEM_TEXT:
                case DIALITEM_TOGGLE:
                    InsetItemBox(&box);
                    break;
                case DIALITEM_RADIO:
                case DIALITEM_CHECK:
                    InsetItemBox(&box);
                    box.x0 = int16_t(box.x0 + checkWidth + 4);
                    break;
                case DIALITEM_MENU_ENTRY:
                case DIALITEM_CASCADE_ENTRY:
                    InsetItemBox(&box);
                    box.x0 = int16_t(box.x0 + markWidth + 2);
                    break;
                case DIALITEM_RADIO_ENTRY:
                case DIALITEM_CHECK_ENTRY:
                    InsetItemBox(&box);
                    box.x0 = int16_t(box.x0 + markWidth + 2);
                    break;
                case DIALITEM_DROPDOWN_ENTRY:
                    InsetItemBox(&box);
                    box.x0 = int16_t(box.x0 + 8);
                    break;
                case DIALITEM_TAB:
                    box.style = (style & ~(ITEMFLAG_INDENTED | ITEMFLAG_FRAME_MASK)) | ITEMFLAG_FRAME_BUTTON;
                    box.y1 = int16_t(box.y1 - 2);
                    InsetItemBox(&box);
                    break;
                default:
                    continue;
            }
            int16_t cw = 0, ch = 0;
            GetFontCellSize(int16_t(GetDialValue(s.item, SLOT_FONT)), &cw, &ch);
            ASSERT_GT(cw, 0);
            const int room = box.x1 - box.x0 + 1;
            for (const std::string& line : LabelLines(label)) {
                ++checked;
                EXPECT_LE(ShownCharacters(line) * cw, room)
                    << "item " << LoadI16(s.item, ITEMREC_NUMBER) << " \"" << line << "\": " << ShownCharacters(line)
                    << " characters of " << cw << " pixels in " << room;
            }
        }
        CloseDialogue(n, 0);
    }
    EXPECT_GT(checked, 100);
}

TEST(SystemDialogues, ShippedResourcesDecompileAndCompileToTheSameBytes) {
    std::vector<uint8_t> shipped = LoadChunk("SYSTEM.RSC", "RESC");
    ASSERT_FALSE(shipped.empty());
    std::string text, error;
    ASSERT_TRUE(DecompileResources(shipped.data(), int32_t(shipped.size()), &text, &error)) << error;
    Bytes again;
    ASSERT_TRUE(CompileResources({{"shipped", text}}, &again, &error)) << error;
    ASSERT_EQ(again.size(), shipped.size());
    // The headers differ only in the texts the chunk routines write.
    EXPECT_TRUE(std::equal(again.begin() + 256, again.end(), shipped.begin() + 256));
}

TEST(SystemDialogues, InterfaceImagesTheDialoguesDraw) {
    std::vector<uint8_t> images = LoadChunk("SYSTEM.SPR", "SPRT");
    ASSERT_FALSE(images.empty());
    const int count = LoadI16(images.data(), 256);
    ASSERT_LE(count, 90);
    struct Need {
        int number;
        int width, height;  // 0: any
        bool hot;
    };
    const Need needs[] = {
        {1, 0, 0, true},    {24, 0, 0, true},   {41, 5, 7, true},   {46, 5, 17, true},  {49, 11, 11, false},
        {50, 11, 11, false}, {51, 11, 11, false}, {52, 11, 11, false}, {53, 11, 11, false}, {54, 11, 11, false},
        {55, 11, 11, false}, {56, 11, 11, false}, {62, 2, 6, false},  {67, 2, 16, false}, {68, 11, 16, true},
        {69, 8, 8, false},  {70, 8, 8, false},  {71, 12, 12, false}, {72, 12, 12, false}, {73, 12, 12, false},
        {74, 12, 12, false},
    };
    for (const Need& n : needs) {
        SCOPED_TRACE(n.number);
        ASSERT_LT(n.number, count);
        const uint8_t* rec = images.data() + 258 + 8 * n.number;
        const uint16_t w = LoadU16(rec, 0), h = LoadU16(rec, 2);
        ASSERT_NE(LoadU32(rec, 4), 0u);
        if (n.width) {
            EXPECT_EQ(w & 0x3FFF, n.width);
        }
        if (n.height) {
            EXPECT_EQ(h & 0x3FFF, n.height);
        }
        EXPECT_EQ((w & 0x4000) != 0, n.hot);
    }
    // The six text pointers and carets grow with the cell height they serve.
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(LoadU16(images.data(), 258 + 8 * (41 + k) + 2), 7 + 2 * k);
        EXPECT_EQ(LoadU16(images.data(), 258 + 8 * (62 + k) + 2), 6 + 2 * k);
    }
}

TEST(SystemDialogues, ConfigurationsCarryTheSettingsRecord) {
    for (const char* name : {"LEW.CFG", "DEFAULT.KMX"}) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> cfg = LoadChunk(name, "CNFG");
        ASSERT_FALSE(cfg.empty());
        uint8_t* e = FindConfigEntryInBlock(cfg.data(), int32_t(cfg.size()), CFG_INPUT_TIMING, 0);
        ASSERT_NE(e, nullptr);
        ASSERT_EQ(LoadI16(e, 2), 4 + kSettingsRecordSize);
        EXPECT_EQ(std::memcmp(e + 4, kDefaultSettingsRecord.data(), kSettingsRecordSize), 0);
    }
    const uint8_t* r = kDefaultSettingsRecord.data();
    // The timings at entry offsets 79.. (record offsets 75..): 400, 16, 200, 16, 300, 80, 50.
    const int16_t timings[7] = {400, 16, 200, 16, 300, 80, 50};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(LoadI16(r, size_t(75 + 2 * i)), timings[i]);
    EXPECT_EQ(LoadI16(r, 89), 5);  // the perspective view
    // Scheme entries the item types draw with: raised frames lit from the top
    // left, black on light grey items, white on dark blue titles.
    EXPECT_EQ(r[34 + 0x01], 15);
    EXPECT_EQ(r[34 + 0x02], 8);
    EXPECT_EQ(r[34 + 0x17], 13);
    EXPECT_EQ(r[34 + 0x18], 1);
    EXPECT_EQ(r[34 + 0x19], 2);
    EXPECT_EQ(r[34 + 0x1A], 15);
    for (int k = 0; k < kSchemeEntries; ++k) EXPECT_NE(r[34 + k], 0) << "entry " << k;  // 0 would draw nothing

    // Started on the shipped files, the engine binds the record and its timings.
    ASSERT_EQ(InitEngine(nullptr), 0);
    ASSERT_NE(gCnfgSettings, nullptr);
    EXPECT_EQ(std::memcmp(gCnfgSettings, r, kSettingsRecordSize), 0);
    EXPECT_EQ(gDoubleClickTime, 400);
    EXPECT_EQ(gScrollRepeatTime, 50);
}

TEST(SystemDialogues, ConfigurationWithoutSettingsRecordGetsTheBuiltInOne) {
    ASSERT_EQ(InitEngine(nullptr), 0);
    // Preferences that hold no settings record; a new world binds them.
    Bytes prefs = MakeChunk("CNFG", "", 0, {});
    PutI16(prefs, -1);
    gConfigBlock = static_cast<uint8_t*>(AllocMemory(int32_t(prefs.size())));
    std::memcpy(gConfigBlock, prefs.data(), prefs.size());
    gConfigBlockCapacity = gConfigBlockUsed = int32_t(prefs.size());
    uint8_t junk[kSettingsRecordSize];
    std::memset(junk, 0x77, sizeof junk);
    gCnfgSettings = junk;
    gDoubleClickTime = 9;
    NewWorld();
    ASSERT_NE(gCnfgSettings, nullptr);
    EXPECT_NE(gCnfgSettings, junk);
    EXPECT_EQ(std::memcmp(gCnfgSettings, kDefaultSettingsRecord.data(), kSettingsRecordSize), 0);
    EXPECT_EQ(gDoubleClickTime, 400);
}
