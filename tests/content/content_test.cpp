// The shipped files, as the build wrote them into the home folder, read back
// through the engine's own chunk, configuration and message code.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/events.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/number_text.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"
#include "engine/shape/shape_data.h"
#include "engine/storage/chunk_file.h"
#include "tests/support/test_support.h"

namespace {

// The layouts of the default templates, from the records they hold.
// The world: the root's header, its viewpoints (one record of 54 bytes and 99
// empty ones {4, -1}), current colours, light source and end mark; the
// anchor's header and end mark; the tree's end mark. Then the typed record
// list: the layers (two entries of a number and a 34-byte name), its end,
// one name group per object, the list's end.
constexpr int kViewpointsAttr = 4 + 2 + 54 + 99 * 4;
constexpr int kColoursAttr = 4 + 6;
constexpr int kLightAttr = 68;
constexpr int kRootRun = OBJ_HEADER_SIZE + kViewpointsAttr + kColoursAttr + kLightAttr + 2;
constexpr int kAnchorRun = OBJ_HEADER_SIZE + 2;
constexpr int kWorldTree = kRootRun + kAnchorRun + 2;
constexpr int kWorldTable = kChunkHeaderSize + kWorldTree;
constexpr int kLayersRecord = 4 + 2 + 2 * (2 + 34);
constexpr int kNameGroup = T_SHAPENAME::kSize + 2;  // a name record and the group's end
constexpr int kWorldSize = kWorldTable + kLayersRecord + 2 + 2 * kNameGroup + 2;
// The shapes: shape -1 (a points section without points, the box section,
// the end mark) and shape 0 (12 edges, 6 facets of 4 edges, 6 colours, the
// box, the end mark), the shapes' end; then the name table: no leading
// records, one group per shape, its end.
constexpr int kBoxSection = T_SHAPESECTION::kHeadSize + 12;
constexpr int kEdgesSection = T_SHAPESECTION::kHeadSize + 2 + 12 * T_SHAPEEDGE::kSize;
constexpr int kFacetsSection = T_SHAPESECTION::kHeadSize + 2 + 6 * T_SHAPEFACET::Size(4);
constexpr int kColoursSection = T_SHAPESECTION::kHeadSize + 6;
constexpr int kGroupShape = T_SHAPESECTION::kHeadSize + 4 + kBoxSection + 2;
constexpr int kCubeShape = kEdgesSection + kFacetsSection + kColoursSection + kBoxSection + 2;
constexpr int kShapeTable = kChunkHeaderSize + kGroupShape + kCubeShape + 2;
constexpr int kShapeSize = kShapeTable + 2 + 2 * kNameGroup + 2;
// The palette: three records {kind, length, data} (256 colours of 3 bytes,
// 256 colour-information entries of 8 bytes, 256 shade distances), the end.
constexpr int kPaletteColours = kChunkHeaderSize;
constexpr int kPaletteInfo = kPaletteColours + 4 + 256 * 3;
constexpr int kPaletteShades = kPaletteInfo + 4 + 256 * 8;
constexpr int kPaletteSize = kPaletteShades + 4 + 256 + 2;

std::string Home(const std::string& name) { return BuildDataDir() + "/" + name; }
std::string Member(const std::string& name) { return BuildDataDir() + "/DEFAULT.KMX\\" + name; }

// Measures and loads a chunk; fails the test when either step does.
std::vector<uint8_t> LoadChunk(const std::string& path, const char* id) {
    int32_t size = GetChunkFileSize(path.c_str(), id, 0);
    EXPECT_GT(size, 256) << path << ": " << gFileErrorText;
    if (size <= 256) return {};
    std::vector<uint8_t> buf(static_cast<size_t>(size));
    int32_t n = LoadChunkFile(path.c_str(), buf.data(), size, id, 0);
    EXPECT_EQ(n, size) << path << ": " << gFileErrorText;
    if (n != size) return {};
    return buf;
}

uint32_t Rgb(const std::vector<uint8_t>& palette, int c) {
    size_t at = kPaletteColours + 4 + 3 * static_cast<size_t>(c);
    return uint32_t(palette[at]) << 16 | uint32_t(palette[at + 1]) << 8 | palette[at + 2];
}

// The messages start-up, the chunk routines and the File commands show.
std::vector<uint8_t> LoadMessages() {
    static std::vector<uint8_t> block;  // the table points into it
    block = LoadChunk(Home("SYSTEM.MSG"), "MESS");
    ResetMessageTable();
    EXPECT_GT(FillMessageTable(block.data(), block.size()), 150);
    return block;
}

}  // namespace

TEST(ShippedFiles, DefaultContainerMembersLoadByKind) {
    struct Case {
        const char* member;
        const char* id;
        int32_t size;         // 0: not fixed
        int32_t tableOffset;  // header offset 240
    };
    const Case cases[] = {
        {"DEFAULT.WLD", "WRLD", kWorldSize, kWorldTable},
        {"DEFAULT.SHP", "SHAP", kShapeSize, kShapeTable},
        {"DEFAULT.PAL", "PALT", kPaletteSize, 0},
        {"DEFAULT.CFG", "CNFG", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        std::vector<uint8_t> chunk = LoadChunk(Member(c.member), c.id);
        ASSERT_FALSE(chunk.empty());
        if (c.size) {
            EXPECT_EQ(static_cast<int32_t>(chunk.size()), c.size);
        }
        EXPECT_EQ(std::memcmp(chunk.data(), kChunkBanner, sizeof kChunkBanner), 0);
        EXPECT_TRUE(TagEquals(chunk.data(), 244, c.id));
        EXPECT_EQ(LoadI32(chunk.data(), 240), c.tableOffset);
        EXPECT_EQ(LoadI32(chunk.data(), 236), 0);  // no stamp
        EXPECT_EQ(chunk[254], 5);
        EXPECT_EQ(chunk[255], 10);
        // The header text is message 220's, naming the kind and the member.
        std::string text(reinterpret_cast<const char*>(chunk.data()) + 48, 152);
        EXPECT_NE(text.find(std::string(ChunkKindName(c.id)) + " file " + c.member), std::string::npos) << text;

        // The container path alone resolves to its member of the kind.
        std::vector<uint8_t> byKind = LoadChunk(Home("DEFAULT.KMX"), c.id);
        EXPECT_EQ(byKind, chunk);
    }
    // Case and separator do not matter for the member name.
    EXPECT_EQ(GetChunkFileSize((BuildDataDir() + "/default.kmx/default.wld").c_str(), "WRLD", 0), kWorldSize);
    // A member of the wrong kind is refused.
    EXPECT_EQ(GetChunkFileSize(Member("DEFAULT.SHP").c_str(), "WRLD", 0), -1);
}

TEST(ShippedFiles, WorldTemplateHoldsItsObjectsAndRecords) {
    std::vector<uint8_t> w = LoadChunk(Member("DEFAULT.WLD"), "WRLD");
    ASSERT_EQ(w.size(), size_t(kWorldSize));
    const uint8_t* d = w.data() + 256;
    // Root object: header, viewpoints, colours, light, end.
    EXPECT_EQ(LoadI16(d, 0), 0);
    EXPECT_EQ(LoadU16(d, 2), 68);
    EXPECT_EQ(LoadI16(d, 4), kRootRun);
    EXPECT_EQ(LoadI16(d, 6), 0);
    EXPECT_EQ(LoadI32(d, 8), kRootRun);
    EXPECT_EQ(LoadI32(d, 12), 0);
    for (int axis = 0; axis < 3; ++axis) EXPECT_EQ(LoadI32(d, 26 + 4 * axis), 0x7FFFFFFF);
    EXPECT_EQ(std::memcmp(d + 50, "\x20\x32\x31\x34", 4), 0);
    EXPECT_EQ(LoadI16(d, 54), -1);
    EXPECT_EQ(LoadI16(d, 68), 17);
    EXPECT_EQ(LoadU16(d, 70), kViewpointsAttr);
    EXPECT_EQ(LoadI16(d, 72), 100);
    const uint16_t vp[] = {54, 0, 0xFFFF, 0xFFFF, 0xFFFF, 0, 0, 0, 1, 1, 1, 0x4000, 0x0000, 0, 0x0100};
    for (size_t i = 0; i < std::size(vp); ++i) EXPECT_EQ(LoadU16(d, 74 + 2 * i), vp[i]) << "viewpoint word " << i;
    EXPECT_EQ(LoadI32(d, 104), 2010000);
    EXPECT_EQ(LoadI32(d, 108), 10000);
    EXPECT_EQ(LoadI32(d, 112), 1978000);
    EXPECT_EQ(LoadU16(d, 118), 0x8000);
    EXPECT_EQ(LoadU16(d, 126), 0x2000);
    for (int i = 1; i < 100; ++i) {
        EXPECT_EQ(LoadU16(d, 128 + 4 * (i - 1)), 4);
        EXPECT_EQ(LoadU16(d, 130 + 4 * (i - 1)), 0xFFFF);
    }
    const uint8_t* colours = d + OBJ_HEADER_SIZE + kViewpointsAttr;
    EXPECT_EQ(LoadI16(colours, 0), 1);
    EXPECT_EQ(std::memcmp(colours + 4, "\xD8\x07\x01\xC8\x03\x01", 6), 0);
    const uint8_t* light = colours + kColoursAttr;
    EXPECT_EQ(LoadI16(light, 0), 14);
    EXPECT_EQ(LoadI16(light, 12), -8192);
    EXPECT_EQ(LoadI32(light, 14), -724);
    EXPECT_EQ(LoadI32(light, 34), -1254);
    EXPECT_EQ(LoadI16(light, 54), 200);
    EXPECT_EQ(LoadI16(light, 62), -1);
    EXPECT_EQ(LoadI16(d, kRootRun - 2), -1);
    // Object 1, the anchor.
    const uint8_t* anchor = d + kRootRun;
    EXPECT_EQ(LoadI16(anchor, OBJ_RUN_LENGTH), kAnchorRun);
    EXPECT_EQ(LoadI16(anchor, OBJ_NUMBER), 1);
    EXPECT_EQ(LoadI32(anchor, OBJ_SIZE + 4), 300);
    EXPECT_EQ(LoadI32(anchor, OBJ_POSITION), 2000000);
    EXPECT_EQ(LoadI16(anchor, OBJ_SHAPE), 0);
    EXPECT_EQ(LoadI16(anchor, OBJ_HEADER_SIZE), -1);
    EXPECT_EQ(LoadI16(d, kWorldTree - 2), -1);
    // The typed record list: layers, then the name groups.
    const uint8_t* list = w.data() + kWorldTable;
    EXPECT_EQ(LoadI16(list, 0), 4);
    EXPECT_EQ(LoadU16(list, 2), kLayersRecord);
    EXPECT_EQ(LoadI16(list, 4), 2);
    EXPECT_STREQ(reinterpret_cast<const char*>(list + 8), "Default");
    EXPECT_EQ(LoadI16(list, 42), 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(list + 44), "System");
    EXPECT_EQ(LoadI16(list, kLayersRecord), -1);
    const uint8_t* names = list + kLayersRecord + 2;
    EXPECT_STREQ(reinterpret_cast<const char*>(names + T_SHAPENAME::kName), "RootObject");
    EXPECT_EQ(LoadI16(names + kNameGroup, T_SHAPENAME::kSlot), 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(names + kNameGroup + T_SHAPENAME::kName), "Anchor");
    EXPECT_EQ(LoadI16(w.data(), kWorldSize - 4), -1);
    EXPECT_EQ(LoadI16(w.data(), kWorldSize - 2), -1);
}

TEST(ShippedFiles, ShapeTemplateHoldsGroupAndCube) {
    std::vector<uint8_t> s = LoadChunk(Member("DEFAULT.SHP"), "SHAP");
    ASSERT_EQ(s.size(), size_t(kShapeSize));
    const uint8_t* d = s.data() + 256;
    // Shape -1: points section, box section, end.
    EXPECT_EQ(LoadI16(d, 0), 0);
    EXPECT_EQ(LoadI16(d, 8), 6);
    EXPECT_EQ(LoadI32(d, 20), 10000);
    EXPECT_EQ(LoadI16(d, 24), -1);
    // Shape 0: edges (12), facets (6), colours, box.
    const uint8_t* cube = d + kGroupShape;
    EXPECT_EQ(LoadI16(cube, 0), 1);
    EXPECT_EQ(LoadU16(cube, 4), 12);
    EXPECT_EQ(LoadI16(cube, 6 + 4 * 11), 3);  // edge 11 = (3, 7)
    EXPECT_EQ(LoadI16(cube, 8 + 4 * 11), 7);
    const uint8_t* facets = cube + kEdgesSection;
    EXPECT_EQ(LoadI16(facets, 0), 2);
    EXPECT_EQ(LoadU16(facets, 4), 6);
    const uint16_t facet4[] = {0x8005, 0x8009, 1, 11};
    const uint8_t* f4 = facets + 6 + 3 * 12;
    EXPECT_EQ(f4[0], 4);
    EXPECT_EQ(LoadU16(f4, 2), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(LoadU16(f4, 4 + 2 * i), facet4[i]);
    const uint8_t* colours = facets + kFacetsSection;
    EXPECT_EQ(LoadI16(colours, 0), 3);
    EXPECT_EQ(std::memcmp(colours + 4, "\x77\x76\x77\x76\x75\x75", 6), 0);
    // Names keep their blanks.
    const uint8_t* names = s.data() + kShapeTable;
    EXPECT_EQ(LoadI16(names, 0), -1);
    const uint8_t* group = names + 2;
    EXPECT_EQ(LoadI16(group, T_SHAPENAME::kSlot), -1);
    EXPECT_STREQ(reinterpret_cast<const char*>(group + T_SHAPENAME::kName), "  Group  ");
    EXPECT_EQ(LoadI16(group + kNameGroup, T_SHAPENAME::kSlot), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(group + kNameGroup + T_SHAPENAME::kName), " Cube ");
    EXPECT_EQ(LoadI16(s.data(), kShapeSize - 2), -1);
}

TEST(ShippedFiles, PaletteTemplateColoursInfoAndShades) {
    std::vector<uint8_t> p = LoadChunk(Member("DEFAULT.PAL"), "PALT");
    ASSERT_EQ(p.size(), size_t(kPaletteSize));
    EXPECT_EQ(LoadI16(p.data(), kPaletteColours), 0);
    EXPECT_EQ(LoadU16(p.data(), kPaletteColours + 2), kPaletteInfo - kPaletteColours);
    struct Colour {
        int index;
        uint32_t rgb;
    };
    for (const Colour& c : {Colour{2, 0x0000a7}, {9, 0x00bbff}, {16, 0xffffff}, {47, 0x000000}, {63, 0x353a0e},
                            {111, 0x095050}, {136, 0x6ea3cf}, {175, 0x3e0000}, {223, 0x0966a3},
                            {226, 0xe2ad79}, {239, 0x6a3a26}, {240, 0}, {255, 0}})
        EXPECT_EQ(Rgb(p, c.index), c.rgb) << "colour " << c.index;
    // Colour information, 8 bytes per colour.
    const uint8_t* info = p.data() + kPaletteInfo + 4;
    EXPECT_EQ(LoadI16(p.data(), kPaletteInfo), 1);
    EXPECT_EQ(std::memcmp(info, "\0\0\0\0\xFF\xFF\xFF\xFF", 8), 0);
    EXPECT_EQ(std::memcmp(info + 8 * 100, "\x64\x64\x64\x64\0\0\0\0", 8), 0);
    EXPECT_EQ(std::memcmp(info + 8 * 224, "\x07\x07\x07\x07\0\xFF\xFF\0", 8), 0);
    EXPECT_EQ(std::memcmp(info + 8 * 225, "\x08\x08\x08\x08\0\xFF\xFF\0", 8), 0);
    // Shade distances.
    const uint8_t* shade = p.data() + kPaletteShades + 4;
    EXPECT_EQ(LoadI16(p.data(), kPaletteShades), 2);
    struct Shade {
        int colour, distance;
    };
    for (const Shade& s : {Shade{0, 0}, {15, 0}, {16, 31}, {47, 0}, {48, 15}, {79, 0}, {80, 7}, {87, 0},
                           {152, 7}, {159, 0}, {160, 15}, {208, 15}, {223, 0}, {224, 0}, {255, 0}})
        EXPECT_EQ(shade[s.colour], s.distance) << "colour " << s.colour;
    EXPECT_EQ(LoadI16(p.data(), kPaletteSize - 2), -1);
}

TEST(ShippedFiles, ConfigurationsNameWhatStartUpNeeds) {
    std::vector<uint8_t> cfg = LoadChunk(Member("DEFAULT.CFG"), "CNFG");
    std::vector<uint8_t> lew = LoadChunk(Home("LEW.CFG"), "CNFG");
    ASSERT_FALSE(cfg.empty());
    ASSERT_FALSE(lew.empty());
    int32_t cfgUsed = static_cast<int32_t>(cfg.size()), lewUsed = static_cast<int32_t>(lew.size());
    ASSERT_GT(CheckConfigEntries(cfg.data(), cfgUsed), 0) << gMessageText;
    ASSERT_GT(CheckConfigEntries(lew.data(), lewUsed), 0) << gMessageText;

    struct Need {
        int32_t type;
        int32_t length;  // 0: any
    };
    for (const Need& n : {Need{CFG_GENERAL, 0}, {CFG_VIEW, 4 + kViewRecordSize}, {CFG_VIEW_TYPE, 4 + kViewTypeTableSize},
                          {CFG_ENVIRONMENT, 4 + kEnvironmentSize}}) {
        uint8_t* e = FindConfigEntryInBlock(cfg.data(), cfgUsed, n.type, 0);
        ASSERT_NE(e, nullptr) << "type " << n.type;
        if (n.length) {
            EXPECT_EQ(LoadI16(e, 2), n.length) << "type " << n.type;
        }
    }
    uint8_t* general = FindConfigEntryInBlock(cfg.data(), cfgUsed, CFG_GENERAL, 0);
    EXPECT_GE(LoadI16(general, 2), 53);
    EXPECT_EQ(LoadU32(general, 21), 40000u);
    EXPECT_EQ(LoadU16(general, 51), 256);
    uint8_t* view = FindConfigEntryInBlock(cfg.data(), cfgUsed, CFG_VIEW, 0) + 4;
    EXPECT_EQ(LoadU16(view, 91) & 0x01, 0x01);  // whole screen
    EXPECT_EQ(LoadI16(view, 105), -1);
    EXPECT_EQ(LoadI16(view, 117), -1);

    // The preferences load the built-in device libraries and the editing
    // functions, then name the system files.
    const char* const libs[] = {"FWTIME.DEV", "FWKEYB.DEV", "FWPOINT.DEV", "FWDISP.DEV", "FWSOUND.DEV", "FWFUNCS.DEV"};
    for (int i = 0; i < 6; ++i) {
        uint8_t* e = FindConfigEntryInBlock(lew.data(), lewUsed, CFG_DEVICE_LIBRARY, i);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(ConfigEntryName(e), libs[i]);
    }
    struct SystemFile {
        int32_t type;
        const char* id;
    };
    for (const SystemFile& f : {SystemFile{CFG_SYSTEM_MESSAGES, "MESS"}, {CFG_SYSTEM_RESOURCES, "RESC"},
                                {CFG_FONT, "FONT"}, {CFG_INTERFACE_IMAGES, "SPRT"}}) {
        for (auto* block : {&cfg, &lew}) {
            uint8_t* e = FindConfigEntryInBlock(block->data(), static_cast<int32_t>(block->size()), f.type, 0);
            ASSERT_NE(e, nullptr) << "type " << f.type;
            EXPECT_GT(GetChunkFileSize(Home(ConfigEntryName(e)).c_str(), f.id, 0), 256) << ConfigEntryName(e);
        }
    }
    // The world configuration names its components by the container, whose
    // members of each kind resolve from the bare name.
    for (int32_t type : {CFG_WORLD, CFG_SHAPES, CFG_PALETTE})
        EXPECT_EQ(ConfigEntryName(FindConfigEntryInBlock(cfg.data(), cfgUsed, type, 0)), "DEFAULT.KMX");
}

TEST(ShippedFiles, SystemMessagesCoverTheShownNumbers) {
    std::vector<uint8_t> block = LoadMessages();
    std::vector<int> shown = {147, 161, 250, 251, 290, 291, 423, 429, 430, 170, 174, 175, 177, 178, 198, 209, 220, 239, 372, 373, 378, 390,
                              394, 454, 498, 658, 849, 2324, 2541, 2542, 2543, 2545, 2546, 2547, 2548, 2549,
                              2551, 2552, 2554, 2555, 2557, 2558, 2612, 2632, 2634, 2635};
    auto range = [&shown](int a, int b) {
        for (int n = a; n <= b; ++n) shown.push_back(n);
    };
    range(149, 160);
    range(180, 188);
    range(309, 319);
    range(329, 333);
    range(339, 368);
    range(1414, 1464);
    range(2212, 2216);
    range(2229, 2246);
    range(2252, 2255);
    range(2264, 2269);
    range(2389, 2393);
    range(3039, 3044);
    for (int n : shown) EXPECT_STRNE(Msg(n), "") << "message " << n;

    // Formats take exactly the arguments their callers pass.
    struct Format {
        int number;
        std::string out;
        std::vector<std::string> parts;
    };
    const Format formats[] = {
        {220, FormatChecked(Msg(220), {"World", "CITY.WLD", 3, 5, 10}), {"World file CITY.WLD", "3", "5.10"}},
        {174, FormatChecked(Msg(174), {42}), {"42"}},
        {250, FormatChecked(Msg(250), {"Division by zero", 12}), {"Division by zero", "12"}},
        {251, FormatChecked(Msg(251), {"Division by zero", "Anchor"}), {"Division by zero", "Anchor"}},
        {290, FormatChecked(Msg(290), {2.5}), {"2.5"}},
        {291, FormatChecked(Msg(291), {-17}), {"-17"}},
        {198, FormatChecked(Msg(198), {30}), {"30"}},
        {209, FormatChecked(Msg(209), {7, 123456}), {"7", "123456"}},
        {390, FormatChecked(Msg(390), {"X.DEV"}), {"X.DEV"}},
        {454, FormatChecked(Msg(454), {"bad value", 12}), {"bad value", "12"}},
        {658, FormatChecked(Msg(658), {9, -3}), {"9", "-3"}},
        {849, FormatChecked(Msg(849), {0x4D008000u}), {"4D008000"}},
        {1462, FormatChecked(Msg(1462), {"move", 20}), {"move", "20"}},
        {2543, FormatChecked(Msg(2543), {"shape editor"}), {"shape editor"}},
        {2545, FormatChecked(Msg(2545), {"CITY.WLD", "The disk is full."}), {"CITY.WLD", "The disk is full."}},
        {2546, FormatChecked(Msg(2546), {"CITY.WLD"}), {"CITY.WLD"}},
        {2634, FormatChecked(Msg(2634), {"display"}), {"display"}},
    };
    for (const Format& f : formats) {
        EXPECT_EQ(f.out.find('%'), std::string::npos) << "message " << f.number << ": " << f.out;
        for (const std::string& part : f.parts)
            EXPECT_NE(f.out.find(part), std::string::npos) << "message " << f.number << ": " << f.out;
    }
    // Header texts fit the header's text area (48..199).
    EXPECT_LT(FormatChecked(Msg(220), {"Configuration", "NOTNAMED.CFG", 2147483647, 5, 10}).size(), 151u);

    // Backslash-separated groups: one reason per file-error code, a name per
    // device class and per undo group.
    char field[81];
    for (int code = 0; code <= 34; ++code) {
        ASSERT_NE(GetBackslashField(code, field, sizeof field, Msg(2555)), nullptr);
        EXPECT_STRNE(field, "") << "file-error code " << code;
    }
    for (int cls : {0, 1, 3, 4, 5, 6, 8, 9}) {
        GetBackslashField(cls, field, sizeof field, Msg(2635));
        EXPECT_STRNE(field, "") << "device class " << cls;
    }
    for (int group : {1, 2, 3, 6}) {
        GetBackslashField(group, field, sizeof field, Msg(2558));
        EXPECT_STRNE(field, "") << "undo group " << group;
    }

    // Digit characters: '0', '-', '9', the step from '9' + 1 to 'A', 'F'.
    EXPECT_EQ(Msg(329)[0], '0');
    EXPECT_EQ(Msg(330)[0], '-');
    EXPECT_EQ(Msg(331)[0], '9');
    EXPECT_EQ(Msg(331)[0] + 1 + Msg(332)[0], 'A');
    EXPECT_EQ(Msg(333)[0], 'F');

    // The selector opens its save dialog for titles holding "Save ".
    for (int n : {340, 343, 346, 349, 350, 352, 354, 357, 360, 363, 364})
        EXPECT_NE(std::string(Msg(n)).find("Save "), std::string::npos) << "message " << n;
    for (int n : {341, 344, 347, 355, 358, 361, 365, 367, 368, 2324})
        EXPECT_EQ(std::string(Msg(n)).find("Save "), std::string::npos) << "message " << n;
    // Wildcards of the file-type table.
    for (int n : {309, 311, 312, 339, 342, 345, 348, 351, 353, 356, 359, 362, 366, 378, 498, 2244, 2246, 2254,
                  2255, 2269, 2389, 2390, 2391, 2392, 2393, 3040, 3042})
        EXPECT_EQ(std::string(Msg(n)).rfind("*.", 0), 0u) << "message " << n;
    EXPECT_EQ(std::strlen(Msg(394)), 4u);
    EXPECT_STREQ(Msg(3043), ".ZQL");
    EXPECT_STREQ(Msg(3044), ".ZQL\\");
}

namespace {

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

// Every message number the sources name has a text in the shipped table: the
// names of the message header, and for a name the code adds an offset to, the
// whole run of numbers the offsets reach. A number without a text shows as an
// empty alert or status line.
TEST(ShippedFiles, EveryMessageTheSourcesNameHasAText) {
    namespace fs = std::filesystem;
    std::vector<uint8_t> block = LoadMessages();
    const fs::path root = SourceDir();

    // The names and their numbers, read from the header.
    std::map<std::string, int> named;
    const std::string header = ReadText(root / "engine/core/message_numbers.h");
    const std::regex entry(R"((MSG_\w+)\s*=\s*(\d+))");
    for (auto it = std::sregex_iterator(header.begin(), header.end(), entry); it != std::sregex_iterator(); ++it)
        named[(*it)[1]] = std::stoi((*it)[2]);
    ASSERT_GT(named.size(), 200u);

    // Names the code adds an offset to, with the offsets it adds (from the
    // callers: storage codes, function keys, undo step codes, program kinds).
    struct Run {
        const char* name;
        int first, last;
    };
    const Run runs[] = {
        {"MSG_PRINT_POINTER", 0, 5},          {"MSG_PRINT_POINTER_POINTER", 0, 5},
        {"MSG_PRINT_NULL_POINTER", 0, 5},     {"MSG_PRINT_NULL_POINTER_POINTER", 1, 5},
        {"MSG_KEY_F1", 0, 9},                 {"MSG_KEY_F11", 0, 1},
        {"MSG_UNDO_STEP_NAMES", 1, 46},       {"MSG_PROGRAM_EDIT_TITLE", 0, 2},
        {"MSG_FILTER_ROWS_A", 0, 17},         {"MSG_FILTER_ROWS_B", 0, 4},
        {"MSG_FILTER_ROWS_C", 0, 3},          {"MSG_FILTER_ROWS_FLAGS", 0, 13},
        {"MSG_RES_NEW_DIALOGUE_CHOICES", 0, 2}, {"MSG_RES_ITEM_TYPE_NAMES", 0, 28},
        {"MSG_RES_SLOT_NAMES", 0, 9}, {"MSG_RES_MORE_SLOT_NAMES", 0, 8},
        {"MSG_INSTRUMENT_KIND_NAMES", 0, 10},
        {"MSG_RES_CONTROL_NAMES", 0, 23},       {"MSG_RES_MORE_CONTROL_NAMES", 0, 3},
        {"MSG_ATTR_NAME_FIRST", 0, 29},         {"MSG_ATTR_NAME_HIGH_FIRST", 0, 4},
        {"MSG_KEY_PICK_TITLES", 0, 3},          {"MSG_KEY_PAGE_TITLES", 0, 7},
    };
    // The command names (two blocks of 703 and 115) are checked record by
    // record of the name table (EveryCommandNameHasAText).
    const std::set<std::string> listedElsewhere = {"MSG_COMMAND_NAMES_FIRST", "MSG_COMMAND_NAMES_SECOND"};
    std::map<std::string, const Run*> runOf;
    for (const Run& r : runs) runOf[r.name] = &r;

    // Every name used with an offset in the sources has its run above.
    const std::regex offsetUse(R"((MSG_\w+)\s*[+-]\s)");
    for (const char* folder : {"engine", "editors", "shell", "platform", "host", "devices", "content"}) {
        for (const auto& f : fs::recursive_directory_iterator(root / folder)) {
            const std::string ext = f.path().extension().string();
            if (ext != ".cpp" && ext != ".h") continue;
            const std::string text = ReadText(f.path());
            for (auto it = std::sregex_iterator(text.begin(), text.end(), offsetUse); it != std::sregex_iterator(); ++it) {
                const std::string name = (*it)[1];
                EXPECT_TRUE(runOf.count(name) || listedElsewhere.count(name))
                    << name << " takes an offset in " << f.path().string() << "; give the test its run";
            }
        }
    }

    for (const auto& [name, number] : named) {
        if (listedElsewhere.count(name)) continue;
        int first = 0, last = 0;
        if (runOf.count(name)) {
            first = runOf[name]->first;
            last = runOf[name]->last;
        }
        for (int n = number + first; n <= number + last; ++n) EXPECT_STRNE(Msg(n), "") << name << " (message " << n << ")";
    }
}

TEST(ShippedFiles, FontResourcesAndImagesAreWellFormed) {
    std::vector<uint8_t> font = LoadChunk(Home("SYSTEM.FNT"), "FONT");
    ASSERT_GT(font.size(), 262u);
    const int fonts = LoadI16(font.data(), 256);
    ASSERT_EQ(fonts, 11);  // fonts 0 to 10; the dialogues use 6 and 10
    for (int n = 0; n < fonts; ++n) {
        SCOPED_TRACE(n);
        uint32_t at = LoadU32(font.data(), 258 + 4 * size_t(n));
        ASSERT_LE(at + 6, font.size());
        const uint8_t* rec = font.data() + at;
        int width = rec[0], height = rec[1], first = rec[2], count = rec[3] ? rec[3] : 256, rowBytes = rec[4];
        EXPECT_EQ(width, 6);
        EXPECT_EQ(height, 8);
        EXPECT_EQ(rowBytes, 1);
        EXPECT_LE(rec[5], height);
        EXPECT_EQ(first, 0);
        EXPECT_EQ(count, 256);  // every code
        ASSERT_LE(at + 6 + size_t(count) * height * rowBytes, font.size());
        auto glyphBits = [&](int c) {
            int bits = 0;
            for (int i = 0; i < height; ++i) bits += __builtin_popcount(rec[6 + size_t(c) * height + size_t(i)]);
            return bits;
        };
        EXPECT_GT(glyphBits(16), 0);  // the cascade mark
        for (int c = 0; c < 256; ++c) {
            bool drawn = (c >= 33 && c <= 126) || (c >= 0xA1 && c != 0xAD) ||
                         (c >= 0x80 && c < 0xA0 && c != 0x81 && c != 0x8D && c != 0x8F && c != 0x90 && c != 0x9D);
            if (drawn) {
                EXPECT_GT(glyphBits(c), 0) << "code " << c;
            }
            if (c < 32 && c != 16) {
                EXPECT_EQ(glyphBits(c), 0) << "code " << c;
            }
        }
        EXPECT_EQ(glyphBits(' '), 0);
    }
    // Font 10 is the bold form of font 6: the same glyphs with every row
    // drawn once more one pixel to the right.
    const uint8_t* six = font.data() + LoadU32(font.data(), 258 + 4 * 6) + 6;
    const uint8_t* ten = font.data() + LoadU32(font.data(), 258 + 4 * 10) + 6;
    for (int i = 0; i < 256 * 8; ++i) EXPECT_EQ(ten[i], uint8_t(six[i] | ((six[i] >> 1) & 0xFC))) << i;

    std::vector<uint8_t> images = LoadChunk(Home("SYSTEM.SPR"), "SPRT");
    ASSERT_GE(images.size(), 258u);
    int16_t n = LoadI16(images.data(), 256);
    ASSERT_GE(n, 0);
    ASSERT_LE(n, 90);  // the interface image table's records
    ASSERT_LE(258u + 8u * uint32_t(n), images.size());
    for (int i = 0; i < n; ++i) {
        uint16_t w = LoadU16(images.data(), 258 + 8 * i), h = LoadU16(images.data(), 260 + 8 * i);
        uint32_t off = LoadU32(images.data(), 262 + 8 * i);
        if (!off) continue;
        size_t need = size_t(w & 0x3FFF) * (h & 0x3FFF) + ((w & 0x4000) ? 4 : 0);
        EXPECT_LE(off + need, images.size()) << "image " << i;
    }
}

// Every record of the command-name table (the key-table editor's lists, the
// command history, the mark-function binding list) has a text in the shipped
// table, one line with no menu marks or keys in it. Three codes no menu item
// or command row stands behind keep none (scripts/command_names writes the
// texts and lists those it leaves out).
TEST(ShippedFiles, EveryCommandNameHasAText) {
    std::vector<uint8_t> block = LoadMessages();
    auto unbuilt = [](uint32_t code) { return code == 0x4D0080ABu || code == 0x4D00E024u || code == 0x4D020020u; };
    ASSERT_EQ(gCommandNameCount, kCommandNameCount);
    int named = 0, left = 0;
    for (int32_t i = 0; i < gCommandNameCount; ++i) {
        const T_COMMANDNAME& r = gCommandNameTable[i];
        // Messages 1499 to 2201 for the first 703 records, 2848 on for the rest.
        EXPECT_EQ(r.message, i < 703 ? 1499 + i : 2848 + (i - 703)) << i;
        const std::string text = Msg(r.message);
        if (unbuilt(r.code)) {
            ++left;
            continue;
        }
        ++named;
        EXPECT_NE(text, "") << "code 0x" << std::hex << r.code;
        EXPECT_EQ(text.find_first_of("&\t\r\n"), std::string::npos) << text;
    }
    EXPECT_EQ(named + left, 818);
    EXPECT_EQ(left, 3);
    // Names as the user reads them in the lists (hand-checked against the menus).
    EXPECT_STREQ(GetEventCodeName(0x4D008020), "Create...");
    EXPECT_STREQ(GetEventCodeName(0x4D02002C), "Resource Editor");
    // The layout and keyboard editors' commands too.
    EXPECT_STREQ(GetEventCodeName(0x4D00A001), "Delete");
    EXPECT_STREQ(GetEventCodeName(0x4D00D000), "Viewer Keys");
    EXPECT_STREQ(GetEventCodeName(0x46000000 + 32768 + 5), "User function 5");
}
