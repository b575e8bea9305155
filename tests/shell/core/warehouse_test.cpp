// The Warehouse's content model on a folder made by each test from the
// shipped Warehouse: categories per kind, items and their pictures, extents
// and descriptions, the cache of five, staleness and damaged files.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "engine/core/bytes.h"
#include "engine/storage/thumbnail_record.h"
#include "shell/core/warehouse.h"
#include "tests/support/message_block.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

// Each test runs on its own temporary copy of the Warehouse, so it can add, damage or remove files
// freely. A test first plants the files it wants, then calls Build to construct the three lists on
// that folder, and only then selects a category by name, which fills the item list and makes the
// category reachable through Current(). Item positions, as returned in that list, are what the
// extent, help and path queries take. The lists share the global gCategoryLoadCache, so loads in
// one kind count beside loads in another.
struct WarehouseFixture : ::testing::Test {
    TempDir dir;
    std::string root;
    CWarehouseCategoryList objects, sounds, textures;

    void SetUp() override {
        UseMessageTexts({{394, "THMB"}});
        // The trailing slash matters: Build and the tests append relative paths such as
        // "Objects/Blocks/" straight onto root.
        root = dir.path() + "/";
        fs::copy(BuildDataDir() + "/Warehouse", root, fs::copy_options::recursive);
    }
    // A help hit test names the item's help file for the help request that
    // follows it; a test that asks no help leaves none named.
    void TearDown() override { gPendingHelpFile.clear(); }
    // Kept out of SetUp so that a test can write extra folders and files before the lists are
    // constructed.
    void Build() {
        objects.Construct(root, nullptr, "Objects/", WAREHOUSE_OBJECTS);
        sounds.Construct(root, nullptr, "Sounds/", WAREHOUSE_SOUNDS);
        textures.Construct(root, nullptr, "Textures/", WAREHOUSE_TEXTURES);
    }
    // Sorted here, so the comparisons hold whatever order the list keeps its categories in.
    static std::vector<std::string> Names(const CWarehouseCategoryList& list) {
        std::vector<std::string> names;
        for (int32_t i = 0; i < list.GetCount(); ++i) names.push_back(list.GetCategoryName(i));
        std::sort(names.begin(), names.end());
        return names;
    }
    // Left unsorted on purpose: the expected vectors also check the order in which a category
    // lists its items.
    static std::vector<std::string> Texts(const std::vector<T_LISTITEM>& items) {
        std::vector<std::string> texts;
        for (const T_LISTITEM& i : items) texts.push_back(i.text);
        return texts;
    }
};

// The offset of a container member (directory entries of 22 bytes from 258).
int32_t MemberOffset(const std::vector<uint8_t>& file, const std::string& name) {
    // The 16-bit entry count sits just before the directory. Each entry starts with a
    // zero-terminated name, compared with case, and holds the member's offset 14 bytes in: entry 2
    // starts at 258 + 44 = 302 and its offset is read at 316. An unknown name gives -1, which
    // callers must rule out before using the result.
    int16_t count = LoadI16(file.data(), 256);
    for (int i = 0; i < count; ++i) {
        const uint8_t* e = file.data() + 258 + 22 * i;
        if (name == reinterpret_cast<const char*>(e)) return LoadI32(e, 14);
    }
    return -1;
}

TEST_F(WarehouseFixture, CategoriesItemsPicturesAndExtents) {
    Build();
    EXPECT_EQ(Names(objects), (std::vector<std::string>{"Blocks", "Markers"}));
    EXPECT_EQ(Names(sounds), (std::vector<std::string>{"Effects", "Tones"}));
    EXPECT_EQ(Names(textures), (std::vector<std::string>{"Nature", "Patterns"}));

    std::vector<T_LISTITEM> items;
    objects.SelectCategory("Blocks", &items);
    // An ASSERT, since the lines below index the items and pictures; going on with a shorter list
    // would read past its end.
    ASSERT_EQ(Texts(items), (std::vector<std::string>{"CRATE", "PILLAR", "SLAB"}));
    CWarehouseCategory* blocks = objects.Current();
    ASSERT_EQ(blocks->m_Large.size(), 3u);
    ASSERT_EQ(blocks->m_Small.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        // Image numbers follow item positions here, one picture per item in both lists.
        EXPECT_EQ(items[i].image, static_cast<int32_t>(i));
        EXPECT_EQ(blocks->m_Large[i].kind, T_LISTPICTURE::IMAGE);
        EXPECT_EQ(blocks->m_Large[i].side, 48);
        EXPECT_EQ(blocks->m_Small[i].side, 16);
    }
    // The crate's box fills the middle of its thumbnail; the corners are see-through.
    const T_LISTPICTURE& crate = blocks->m_Large[0];
    // Masks are stored row by row, so a pixel is at row * side + column: 24 * 48 + 24 is the
    // middle, 47 * 48 + 47 = 2303 the last pixel.
    EXPECT_EQ(crate.transparent[24 * 48 + 24], 0);
    EXPECT_EQ(crate.transparent[0], 1);
    EXPECT_EQ(crate.transparent[47 * 48 + 47], 1);
    EXPECT_EQ(blocks->m_Small[0].transparent[8 * 16 + 8], 0);
    EXPECT_EQ(blocks->m_Small[0].transparent[0], 1);

    // Extents: sizes, no turn (the halves as centre) or the ROTATIONS values.
    T_DRAGEXTENT e{};
    EXPECT_EQ(objects.GetItemExtent(0, &e), 1);
    // The array is copied into a vector so that all three axes compare in one check. The unturned
    // crate reports half of each size, 10000 / 2 = 5000, in rotation32.
    EXPECT_EQ(std::vector<int32_t>(e.size, e.size + 3), (std::vector<int32_t>{10000, 10000, 10000}));
    EXPECT_EQ(std::vector<int16_t>(e.rotation16, e.rotation16 + 3), (std::vector<int16_t>{0, 0, 0}));
    EXPECT_EQ(std::vector<int32_t>(e.rotation32, e.rotation32 + 3), (std::vector<int32_t>{5000, 5000, 5000}));
    objects.SelectCategory("Markers", &items);
    ASSERT_EQ(Texts(items), (std::vector<std::string>{"BEACON", "POST"}));
    EXPECT_EQ(objects.GetItemExtent(0, &e), 1);
    EXPECT_EQ(std::vector<int32_t>(e.size, e.size + 3), (std::vector<int32_t>{6000, 16000, 6000}));
    EXPECT_EQ(std::vector<int16_t>(e.rotation16, e.rotation16 + 3), (std::vector<int16_t>{0, 8192, 0}));
    // The halves are reported for a turned item too: 6000, 16000, 6000 give 3000, 8000, 3000.
    EXPECT_EQ(std::vector<int32_t>(e.rotation32, e.rotation32 + 3), (std::vector<int32_t>{3000, 8000, 3000}));

    // Help: the described item, the undescribed one, no item at all.
    gPendingHelpFile.clear();
    // The undescribed item is asked first, because the described one fills gPendingHelpFile and
    // the check for an empty name needs it still unset.
    EXPECT_EQ(objects.HelpIdAtPoint(1), kHelpIdNoDescription);
    EXPECT_TRUE(gPendingHelpFile.empty());
    EXPECT_EQ(objects.HelpIdAtPoint(0), 2001u);
    EXPECT_EQ(gPendingHelpFile, root + "Objects/Markers/vca.hlp");
    EXPECT_EQ(objects.HelpIdAtPoint(-1), kHelpIdNoItem);

    // Sounds share one icon; textures are sampled from their pictures.
    sounds.SelectCategory("Tones", &items);
    ASSERT_EQ(Texts(items), (std::vector<std::string>{"BEEP", "CHIME"}));
    // The second sound also points at image 0, which is why the picture list holds one entry for
    // two items.
    EXPECT_EQ(items[1].image, 0);
    ASSERT_EQ(sounds.Current()->m_Large.size(), 1u);
    EXPECT_EQ(sounds.Current()->m_Large[0].kind, T_LISTPICTURE::SOUND_ICON);
    EXPECT_EQ(sounds.HelpIdAtPoint(0), kHelpIdSoundItem);
    textures.SelectCategory("Patterns", &items);
    ASSERT_EQ(Texts(items), (std::vector<std::string>{"BRICKS", "CHECKS"}));
    EXPECT_EQ(textures.HelpIdAtPoint(0), kHelpIdTextureItem);
    // CHECKS: 8 x 8 checks on 64 x 64, colour 48 on even checks, 112 on odd
    // ones. Output column 6 samples source column trunc(64 * 6 / 48) = 8.
    const T_LISTPICTURE& checks = textures.Current()->m_Large[1];
    EXPECT_EQ(checks.pixels[0], 48);
    // Column 5 samples trunc(64 * 5 / 48) = 6, still inside the first check, so the colour changes
    // exactly between columns 5 and 6.
    EXPECT_EQ(checks.pixels[5], 48);
    EXPECT_EQ(checks.pixels[6], 112);
    // The same step downwards: output row 6, column 0 samples source row 8, the start of an odd
    // check.
    EXPECT_EQ(checks.pixels[6 * 48], 112);
    EXPECT_EQ(textures.Current()->m_Small[1].pixels[2], 112);  // 16 x 16: column 2 samples column 8
    EXPECT_EQ(textures.GetItemShortPath(1), root + "Textures/Patterns/CHECKS.PCX");
}

TEST_F(WarehouseFixture, DamagedFilesShowAsMissing) {
    const std::string blocks = root + "Objects/Blocks/";
    std::vector<uint8_t> crate = ReadBytes(blocks + "CRATE.VCA");
    // A thumbnail whose colour count is 0, and a world whose first object is number 2.
    std::vector<uint8_t> damaged = crate;
    int32_t thumb = MemberOffset(damaged, "NOTNAMED.THM");
    int32_t world = MemberOffset(damaged, "CLIPART.WLD");
    // Stops the test on the -1 of a missing member, which would otherwise make the stores below
    // write at a wrong place.
    ASSERT_GT(thumb, 0);
    ASSERT_GT(world, 0);
    StoreU32(damaged.data(), thumb + 256 + THUMB_PICTURE_HEAD + BMHEAD_COLOURS_USED, 0);
    StoreI16(damaged.data(), world + 256 + 6, 2);
    WriteBytes(blocks + "DAMAGED.VCA", damaged);
    // Long enough to hold the directory count at 256, but those bytes read as 0xC3C3, which is
    // -15421 as a signed 16-bit number.
    WriteBytes(blocks + "GARBAGE.VCA", std::vector<uint8_t>(300, 0xC3));
    WriteBytes(blocks + "EMPTY.VCA", {});
    WriteBytes(root + "Textures/Patterns/NOISE.PCX", std::vector<uint8_t>(200, 10));
    // Built only after the bad files are written, so the first load already meets them.
    Build();

    std::vector<T_LISTITEM> items;
    objects.SelectCategory("Blocks", &items);
    // Unreadable files keep their place in the list; only their pictures and extents fall back.
    ASSERT_EQ(Texts(items), (std::vector<std::string>{"CRATE", "DAMAGED", "EMPTY", "GARBAGE", "PILLAR", "SLAB"}));
    const PictureList& large = objects.Current()->m_Large;
    const PictureList& small = objects.Current()->m_Small;
    ASSERT_EQ(large.size(), 6u);
    ASSERT_EQ(small.size(), 6u);
    // In the order of the names above: DAMAGED, EMPTY and GARBAGE are positions 1 to 3.
    const T_LISTPICTURE::Kind expected[] = {T_LISTPICTURE::IMAGE, T_LISTPICTURE::DEFAULT_PICTURE,
                                            T_LISTPICTURE::DEFAULT_PICTURE, T_LISTPICTURE::DEFAULT_PICTURE,
                                            T_LISTPICTURE::IMAGE, T_LISTPICTURE::IMAGE};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(large[i].kind, expected[i]) << items[i].text;
        EXPECT_EQ(small[i].kind, expected[i]) << items[i].text;
    }
    for (int32_t i : {1, 2, 3}) {
        T_DRAGEXTENT e{};
        objects.GetItemExtent(i, &e);
        // The OR is 0 only when all six values are 0. The result of GetItemExtent is not checked
        // here.
        EXPECT_EQ(e.size[0] | e.size[1] | e.size[2] | e.rotation32[0] | e.rotation32[1] | e.rotation32[2], 0)
            << items[static_cast<size_t>(i)].text;
    }
    textures.SelectCategory("Patterns", &items);
    ASSERT_EQ(Texts(items), (std::vector<std::string>{"BRICKS", "CHECKS", "NOISE"}));
    EXPECT_EQ(textures.Current()->m_Large[2].kind, T_LISTPICTURE::DEFAULT_PICTURE);
}

TEST_F(WarehouseFixture, DescriptionLinesMatchWithoutCaseUntilAnEmptyName) {
    // Lines go in pairs, a file name and then its number. Spaces after the name and words after
    // the number are ignored, so "17 first" gives 17. The temporary stream closes at the end of
    // this statement, so the text is on disk before Build.
    std::ofstream(root + "Objects/Blocks/vca.txt") << "crate.vca   \n17 first\nslab.VCA\n5\n\nPILLAR.VCA\n9\n";
    Build();
    std::vector<T_LISTITEM> items;
    objects.SelectCategory("Blocks", &items);
    EXPECT_EQ(objects.HelpIdAtPoint(0), 17u);
    EXPECT_EQ(objects.HelpIdAtPoint(2), 5u);
    EXPECT_EQ(objects.HelpIdAtPoint(1), kHelpIdNoDescription);  // after the empty name line
}

TEST_F(WarehouseFixture, FiveCategoriesStayLoadedTheOldestGoes) {
    const std::vector<uint8_t> checks = ReadBytes(root + "Textures/Patterns/CHECKS.PCX");
    for (const char* name : {"T1", "T2", "T3", "T4"}) {
        fs::create_directories(root + "Textures/" + name);
        WriteBytes(root + "Textures/" + name + "/CHECKS.PCX", checks);
    }
    Build();
    ASSERT_EQ(textures.GetCount(), 6);
    const std::vector<std::string> order = {"Nature", "Patterns", "T1", "T2", "T3", "T4"};
    // Looks up by name because the index order is not assumed. The cast gives both returns the
    // same type, which the lambda's deduced return type requires.
    auto category = [this](const std::string& name) {
        for (int32_t i = 0; i < textures.GetCount(); ++i)
            if (textures.GetCategoryName(i) == name) return textures.Category(i);
        return static_cast<CWarehouseCategory*>(nullptr);
    };
    std::vector<T_LISTITEM> items;
    // Six loads against room for five: loading T4 pushes out Nature, the first one opened.
    for (const std::string& n : order) textures.SelectCategory(n, &items);
    EXPECT_EQ(gCategoryLoadCache.size(), 5u);
    EXPECT_FALSE(category("Nature")->m_bLoaded);
    // Unloading also empties the file list, not just the flag.
    EXPECT_TRUE(category("Nature")->m_Files.empty());
    for (size_t i = 1; i < order.size(); ++i) EXPECT_TRUE(category(order[i])->m_bLoaded) << order[i];
    // Using a loaded category does not renew it; opening the first again drops the next oldest.
    textures.SelectCategory("Patterns", &items);
    // The cache now runs Patterns, T1, T2, T3, T4. Had the selection above renewed Patterns, T1
    // would go here; Patterns goes, so load order alone decides.
    textures.SelectCategory("Nature", &items);
    EXPECT_TRUE(category("Nature")->m_bLoaded);
    EXPECT_FALSE(category("Patterns")->m_bLoaded);
    // The newest load is at the back.
    EXPECT_EQ(gCategoryLoadCache.back(), category("Nature"));
    EXPECT_EQ(Texts(items), (std::vector<std::string>{"GRASS", "WATER"}));
}

TEST_F(WarehouseFixture, FilesChangedOnDiskUnloadStaleCategories) {
    Build();
    std::vector<T_LISTITEM> items;
    sounds.SelectCategory("Tones", &items);
    textures.SelectCategory("Patterns", &items);
    // These pointers are kept across unloading and reloading: a category object stays in its list
    // and only its contents are dropped.
    CWarehouseCategory* tones = sounds.Current();
    CWarehouseCategory* patterns = textures.Current();
    EXPECT_FALSE(RefreshStaleCategories());  // nothing changed
    EXPECT_TRUE(tones->m_bLoaded && patterns->m_bLoaded);

    // A file added to the older category: unloaded, and the newest stays.
    fs::copy_file(root + "Sounds/Tones/BEEP.WAV", root + "Sounds/Tones/BLIP.wav");
    // False although Tones is unloaded: the result speaks for the newest category only.
    EXPECT_FALSE(RefreshStaleCategories());
    EXPECT_FALSE(tones->m_bLoaded);
    EXPECT_TRUE(patterns->m_bLoaded);
    // A file added to the newest: the caller is told to fill its list again.
    fs::copy_file(root + "Textures/Patterns/CHECKS.PCX", root + "Textures/Patterns/WAVES.PCX");
    EXPECT_TRUE(RefreshStaleCategories());
    EXPECT_FALSE(patterns->m_bLoaded);
    EXPECT_TRUE(gCategoryLoadCache.empty());
    textures.SelectCategory("Patterns", &items);
    EXPECT_EQ(Texts(items), (std::vector<std::string>{"BRICKS", "CHECKS", "WAVES"}));
    // Reloading both gives each a fresh record of its folder, which the staleness checks below
    // compare against. BLIP appears despite its lower-case extension.
    sounds.SelectCategory("Tones", &items);
    EXPECT_EQ(Texts(items), (std::vector<std::string>{"BEEP", "BLIP", "CHIME"}));
    // A file removed, and one written after the load.
    fs::remove(root + "Textures/Patterns/WAVES.PCX");
    // IsStale is asked per category, so a removal in one folder leaves the other fresh.
    EXPECT_TRUE(patterns->IsStale());
    EXPECT_FALSE(tones->IsStale());
    // An hour ahead puts the write time clearly after the load, even where file times are coarse.
    fs::last_write_time(root + "Sounds/Tones/CHIME.WAV", fs::file_time_type::clock::now() + std::chrono::hours(1));
    EXPECT_TRUE(tones->IsStale());
}

TEST(WarehouseNames, SortedInsertAndDisplayNames) {
    std::vector<std::string> list;
    // The repeated "b" is kept: the list grows as b; a b; a b c; a b b c.
    for (const char* s : {"b", "a", "c", "b"}) InsertSorted(&list, s);
    EXPECT_EQ(list, (std::vector<std::string>{"a", "b", "b", "c"}));
    EXPECT_EQ(DisplayNameOfFile("/x/y/CRATE.VCA"), "CRATE");
    // A trailing slash is dropped before the last part is taken, so folders work as well as files.
    EXPECT_EQ(DisplayNameOfFile("/x/My Objects/"), "My Objects");
    // Only the last extension goes.
    EXPECT_EQ(DisplayNameOfFile("/x/a.b.pcx"), "a.b");
}

}  // namespace
