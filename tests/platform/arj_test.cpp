#include "platform/arj.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

std::string Text(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

// The fixture copied into a folder of its own under `name`.
std::string CopyFixture(const TempDir& dir, const std::string& name) {
    std::filesystem::create_directory(dir.file("box"));
    std::string p = dir.file("box/" + name);
    WriteBytes(p, ReadBytes(TestDataDir() + "/worldio/members.arj"));
    return p;
}

}  // namespace

// Members with folder parts, drive letters and absolute names land as base
// names inside the archive's folder; encrypted and compressed members are
// skipped; the answer is the last member extracted.
TEST(Arj, ExtractsStoredMembersAsBaseNamesInTheArchiveFolder) {
    TempDir dir;
    std::string archive = CopyFixture(dir, "MEMBERS.ARJ");
    WriteBytes(dir.file("box/GOOD.TXT"), {'o', 'l', 'd'});
    std::string error;
    std::string last = ArjExtractAll(archive, &error);
    EXPECT_EQ(last, dir.file("box/LAST.TXT")) << error;
    EXPECT_EQ(Text(ReadBytes(dir.file("box/EVIL.TXT"))), "evil\n");
    EXPECT_EQ(Text(ReadBytes(dir.file("box/GOOD.TXT"))), "good\n");  // replaced
    EXPECT_FALSE(FileExists(dir.file("EVIL.TXT")));
    EXPECT_FALSE(FileExists(dir.file("box/SECRET.TXT")));
    EXPECT_FALSE(FileExists(dir.file("box/PACKED.TXT")));
    int entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.file("box"))) ++entries;
    EXPECT_EQ(entries, 4);  // the archive and three members, no temporary left
}

TEST(Arj, NameWithoutExtensionGetsArj) {
    TempDir dir;
    CopyFixture(dir, "MEMBERS.ARJ");
    EXPECT_EQ(ArjExtractAll(dir.file("box/MEMBERS")), dir.file("box/LAST.TXT"));
    EXPECT_EQ(ArjExtractAll(dir.file("box/MEMBERS.")), dir.file("box/LAST.TXT"));
}

TEST(Arj, DamagedArchivesAnswerNone) {
    TempDir dir;
    std::string archive = CopyFixture(dir, "M.ARJ");
    std::vector<uint8_t> good = ReadBytes(archive);
    auto find = [&](const std::string& s) {
        return size_t(std::search(good.begin(), good.end(), s.begin(), s.end()) - good.begin());
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    std::vector<uint8_t> b = good;
    b[find("good\n")] ^= 1;  // a member's bytes no longer match its CRC
    cases.push_back({"member CRC", b});
    b = good;
    b[find("C:\\DIR")] ^= 1;  // a header no longer matches its CRC
    cases.push_back({"header CRC", b});
    cases.push_back({"cut short", std::vector<uint8_t>(good.begin(), good.begin() + long(find("good\n") + 2))});
    cases.push_back({"no header", std::vector<uint8_t>(30000, 'x')});
    for (const Case& c : cases) {
        WriteBytes(archive, c.bytes);
        std::filesystem::remove(dir.file("box/GOOD.TXT"));
        std::string error;
        EXPECT_EQ(ArjExtractAll(archive, &error), "") << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_FALSE(FileExists(dir.file("box/GOOD.TXT")) && std::string(c.what) == "member CRC") << c.what;
    }
    EXPECT_EQ(ArjExtractAll(dir.file("box/NONE.ARJ")), "");
}

// A leading program before the main header is passed over.
TEST(Arj, FindsTheMainHeaderBehindLeadingBytes) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("box"));
    std::vector<uint8_t> bytes(1000, 0x60);
    std::vector<uint8_t> archive = ReadBytes(TestDataDir() + "/worldio/members.arj");
    bytes.insert(bytes.end(), archive.begin(), archive.end());
    WriteBytes(dir.file("box/SFX.ZQL"), bytes);
    EXPECT_EQ(ArjExtractAll(dir.file("box/SFX.ZQL")), dir.file("box/LAST.TXT"));
}
