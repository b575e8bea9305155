#include "platform/arj.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/exit_and_defaults.h"
#include "engine/start/engine_start.h"
#include "engine/storage/world_open.h"
#include "engine/storage/zql_stream.h"
#include "host/headless/headless_host.h"
#include "platform/settings.h"
#include "testkit/arj_encoder.h"
#include "tests/support/shipped_files.h"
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

using arjenc::Bytes;
using arjenc::Token;

// Deterministic noise.
Bytes Noise(size_t n, uint32_t seed) {
    Bytes b(n);
    for (uint8_t& c : b) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        c = uint8_t(seed >> 7);
    }
    return b;
}

// Words drawn from a small vocabulary: matches at every kind of distance.
Bytes Prose(size_t n) {
    static const char* words[] = {"object ", "shape ", "palette ", "texture ", "sound ", "program ",
                                  "world\n", "attribute ", "record ", "viewpoint "};
    Bytes pick = Noise(n, 7), b;
    for (size_t k = 0; b.size() < n; ++k) {
        const char* w = words[pick[k] % 10];
        b.insert(b.end(), w, w + strlen(w));
    }
    b.resize(n);
    return b;
}

// The bytes a token list stands for (a match reaching before the first byte
// stands for zeros).
Bytes Replay(const std::vector<Token>& tokens) {
    Bytes b;
    for (const Token& t : tokens) {
        if (t.length == 0) b.push_back(t.literal);
        for (uint32_t k = 0; k < t.length; ++k) b.push_back(t.distance <= b.size() ? b[b.size() - t.distance] : 0);
    }
    return b;
}

// A member made from tokens by the method's own coder.
arjenc::Member FromTokens(const std::string& name, int method, const std::vector<Token>& tokens) {
    Bytes data = Replay(tokens);
    return {name, uint8_t(method), method == 4 ? arjenc::EncodeFast(tokens) : arjenc::EncodeHuffman(tokens),
            uint32_t(data.size()), uint32_t(ArjCrc32(0, data.data(), data.size()))};
}

std::vector<Token> Literals(const Bytes& data) {
    std::vector<Token> t;
    for (uint8_t c : data) t.push_back(arjenc::Lit(c));
    return t;
}

int Entries(const std::string& folder) {
    int entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(folder)) ++entries;
    return entries;
}

}  // namespace

// Members with folder parts, drive letters and absolute names land as base
// names inside the archive's folder; a packed member is expanded; encrypted
// members and unknown methods are skipped; the answer is the last member
// extracted.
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
    EXPECT_EQ(Text(ReadBytes(dir.file("box/PACKED.TXT"))), "yyyy\n");
    EXPECT_FALSE(FileExists(dir.file("box/ODD.TXT")));
    EXPECT_EQ(Entries(dir.file("box")), 5);  // the archive and four members, no temporary left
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

// Every packed method gives back the exact bytes: an empty member, long runs
// (matches of the full 256 bytes overlapping their own output), prose longer
// than the window, incompressible noise, many small blocks, and matches at
// the longest distance each method can reach.
TEST(Arj, PackedMembersExtractByteExact) {
    TempDir dir;
    Bytes runs(70000, 'a');
    for (int k = 0; k < 400; ++k) runs.insert(runs.end(), size_t(k % 300 + 1), uint8_t('0' + k % 7));
    const std::vector<std::pair<std::string, Bytes>> data = {
        {"EMPTY", {}}, {"RUNS", runs}, {"PROSE", Prose(60000)}, {"NOISE", Noise(4000, 3)}};
    std::vector<arjenc::Member> members;
    std::vector<Bytes> expected;
    for (int method = 1; method <= 4; ++method)
        for (const auto& [name, bytes] : data) {
            members.push_back(arjenc::Pack("DIR/" + name + std::to_string(method) + ".BIN", bytes, method));
            expected.push_back(bytes);
        }
    members.push_back(arjenc::Pack("BLOCKS.BIN", Prose(60000), 1, 97));
    expected.push_back(Prose(60000));
    std::vector<Token> far = Literals(Noise(arjenc::kWindow, 5));
    far.push_back(arjenc::Match(256, arjenc::kWindow));
    far.push_back(arjenc::Lit('z'));
    members.push_back(FromTokens("FAR1.BIN", 1, far));
    expected.push_back(Replay(far));
    far = Literals(Noise(arjenc::kFastMaxDistance, 6));
    far.push_back(arjenc::Match(256, arjenc::kFastMaxDistance));
    members.push_back(FromTokens("FAR4.BIN", 4, far));
    expected.push_back(Replay(far));

    WriteBytes(dir.file("ALL.ARJ"), arjenc::Archive(members));
    std::string error;
    EXPECT_EQ(ArjExtractAll(dir.file("ALL.ARJ"), &error), dir.file("FAR4.BIN")) << error;
    for (size_t i = 0; i < members.size(); ++i) {
        std::string name = members[i].name.substr(members[i].name.find_last_of('/') + 1);
        EXPECT_TRUE(ReadBytes(dir.file(name)) == expected[i]) << name;
        if (name.rfind("RUNS", 0) == 0) {
            EXPECT_LT(members[i].packed.size(), runs.size() / 25) << name;
        }
        if (name.rfind("PROSE", 0) == 0) {
            EXPECT_LT(members[i].packed.size(), 60000u / 3) << name;
        }
    }
    EXPECT_EQ(Entries(dir.path()), int(members.size()) + 1);
}

// Damaged packed streams are refused before any byte reaches the member's
// name: tables and codes out of bounds, matches reaching before the first
// byte, beyond the window or past the member's size, and streams that need
// more bits than the member holds.
TEST(Arj, DamagedPackedMembersAreRefused) {
    using arjenc::BitWriter;
    // A block whose three trees each yield one code: with a literal code,
    // every code takes no bits.
    auto singles = [](BitWriter& w, uint32_t codes, uint32_t t, uint32_t c, uint32_t p) {
        w.Put(16, codes);
        w.Put(5, 0), w.Put(5, t);
        w.Put(9, 0), w.Put(9, c);
        w.Put(5, 0), w.Put(5, p);
    };
    struct Case {
        const char* what;
        arjenc::Member member;
    };
    auto bits = [](const char* what, int method, uint32_t original, auto write) {
        BitWriter w;
        write(w);
        return Case{what, {"BAD.BIN", uint8_t(method), w.Finish(), original, 0}};
    };
    auto cut = [](arjenc::Member m, size_t bytes) {
        m.packed.resize(m.packed.size() - bytes);
        return m;
    };
    std::vector<Token> beyond = Literals(Noise(arjenc::kWindow + 1, 9));
    beyond.push_back(arjenc::Match(3, arjenc::kWindow + 1));

    // The hand-made form itself is sound: three literal codes of no bits.
    TempDir dir;
    BitWriter good;
    singles(good, 3, 0, 'A', 0);
    WriteBytes(dir.file("GOOD.ARJ"), arjenc::Archive({{"AAA.BIN", 1, good.Finish(), 3, uint32_t(ArjCrc32(0, reinterpret_cast<const unsigned char*>("AAA"), 3))}}));
    ASSERT_EQ(ArjExtractAll(dir.file("GOOD.ARJ")), dir.file("AAA.BIN"));
    EXPECT_EQ(Text(ReadBytes(dir.file("AAA.BIN"))), "AAA");

    const std::vector<Case> cases = {
        bits("block of no codes", 1, 3, [&](BitWriter& w) { singles(w, 0, 0, 'A', 0); }),
        bits("length tree count above 19", 1, 3, [](BitWriter& w) { w.Put(16, 3), w.Put(5, 20); }),
        bits("single length code out of range", 2, 3, [&](BitWriter& w) { singles(w, 3, 19, 'A', 0); }),
        bits("single character code out of range", 3, 3, [&](BitWriter& w) { singles(w, 3, 0, 510, 0); }),
        bits("single position code out of range", 1, 3, [&](BitWriter& w) { singles(w, 3, 0, 'A', 17); }),
        bits("character tree count above 510", 1, 3,
             [](BitWriter& w) { w.Put(16, 3), w.Put(5, 0), w.Put(5, 0), w.Put(9, 511); }),
        bits("code length above 16", 1, 3,
             [](BitWriter& w) { w.Put(16, 3), w.Put(5, 1), w.Put(3, 7), w.Put(10, 0x3FF), w.Put(1, 0); }),
        bits("code lengths oversubscribed", 1, 3,
             [](BitWriter& w) { w.Put(16, 3), w.Put(5, 3), w.Put(3, 1), w.Put(3, 1), w.Put(3, 1), w.Put(2, 0); }),
        bits("code lengths incomplete", 1, 3,
             [](BitWriter& w) { w.Put(16, 3), w.Put(5, 2), w.Put(3, 1), w.Put(3, 2); }),
        // Length tree: codes 2 and 3 of one bit; then 510 character lengths
        // starting with a run of 531 zeros.
        bits("zero run past 510 codes", 1, 3,
             [](BitWriter& w) {
                 w.Put(16, 3), w.Put(5, 4), w.Put(3, 0), w.Put(3, 0), w.Put(3, 1), w.Put(2, 0), w.Put(3, 1);
                 w.Put(9, 510), w.Put(1, 0), w.Put(9, 511);
             }),
        bits("match before the first byte", 1, 3, [&](BitWriter& w) { singles(w, 3, 0, 256, 0); }),
        bits("match past the member's size", 1, 2,
             [&](BitWriter& w) { singles(w, 1, 0, 'A', 0), singles(w, 1, 0, 256, 0); }),
        {"distance beyond the window", FromTokens("BAD.BIN", 1, beyond)},
        {"cut short", cut(arjenc::Pack("BAD.BIN", Prose(5000), 1), 4)},
        {"fast: match before the first byte", FromTokens("BAD.BIN", 4, {arjenc::Lit('a'), arjenc::Match(3, 2)})},
        {"fast: match past the member's size",
         [] {
             arjenc::Member m = FromTokens("BAD.BIN", 4, {arjenc::Lit('a'), arjenc::Match(3, 1)});
             m.original = 3;
             return m;
         }()},
        {"fast: cut short", cut(arjenc::Pack("BAD.BIN", Prose(5000), 4), 4)},
        // 27 bits in 3 bytes: only the last literal runs past the end.
        {"fast: last literal cut short", cut(FromTokens("BAD.BIN", 4, Literals({'a', 'b', 'c'})), 1)},
    };
    for (const Case& c : cases) {
        TempDir box;
        WriteBytes(box.file("BAD.ARJ"), arjenc::Archive({c.member}));
        std::string error;
        EXPECT_EQ(ArjExtractAll(box.file("BAD.ARJ"), &error), "") << c.what;
        EXPECT_EQ(error, "a member's packed data is damaged") << c.what;
        EXPECT_EQ(Entries(box.path()), 1) << c.what;  // no member, no temporary
    }

    // An archive that ends inside a packed member.
    Bytes whole = arjenc::Archive({arjenc::Pack("BAD.BIN", Prose(5000), 1)});
    WriteBytes(dir.file("SHORT.ARJ"), Bytes(whole.begin(), whole.end() - 100));
    std::string error;
    EXPECT_EQ(ArjExtractAll(dir.file("SHORT.ARJ"), &error), "");
    EXPECT_EQ(error, "the archive is cut short");
    EXPECT_FALSE(FileExists(dir.file("BAD.BIN")));
}

// A world container saved by the engine, packed with each method, extracts
// byte-exact and opens as the world.
TEST(Arj, PackedWorldContainersExtractAndOpen) {
    ShippedHome home;
    TempDir work;
    std::filesystem::create_directory(work.file("tmp"));
    SettingsWrite("Preferences", "Tempdir", work.file("tmp"));
    ASSERT_EQ(InitEngine(nullptr), 0);
    // The saved world's container, every component inside it.
    ASSERT_EQ(SaveWorldFile(work.file("CITY.ZQL").c_str()), 0);
    ASSERT_EQ(ZqlDecompressFile(work.file("CITY.ZQL").c_str(), work.file("CITY.KMX").c_str()), 0);
    Bytes kmx = ReadBytes(work.file("CITY.KMX"));
    for (int method = 1; method <= 4; ++method) {
        std::string folder = work.file("M" + std::to_string(method));
        std::filesystem::create_directory(folder);
        std::string archive = folder + "/OLD.ZQL";
        WriteBytes(archive, arjenc::Archive({arjenc::Pack("WORLDS\\CITY.KMX", kmx, method)}));
        std::string error;
        EXPECT_EQ(ArjExtractAll(archive, &error), folder + "/CITY.KMX") << method << ": " << error;
        EXPECT_TRUE(ReadBytes(folder + "/CITY.KMX") == kmx) << method;
        std::filesystem::remove(folder + "/CITY.KMX");
        NewWorld();
        EXPECT_EQ(OpenWorldFile(archive.c_str()), 0)
            << method << ": " << (HeadlessAlerts().empty() ? "" : HeadlessAlerts().back().text);
        EXPECT_EQ(gWorldFilePath, archive);
    }
    RunExitRoutines();
}
