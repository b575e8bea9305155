#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/bytes.h"
#include "engine/core/engine_state.h"
#include "engine/shell_services.h"
#include "engine/storage/chunk_file.h"
#include "engine/storage/world_stamp.h"
#include "engine/storage/zql_stream.h"
#include "host/headless/headless_host.h"
#include "tests/support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A chunk: banner, tag, version 5.10, and a recognisable body.
Bytes MakeChunk(const char* tag, size_t bodyLength, uint8_t seed) {
    // The header takes 256 bytes. What is not set below stays zero, including the word at
    // CHUNK_STAMP_OFFSET, which marks a chunk without a stamp.
    Bytes c(256 + bodyLength, 0);
    std::memcpy(c.data(), kChunkBanner, sizeof kChunkBanner);
    std::memcpy(c.data() + CHUNK_TAG, tag, 4);
    c[CHUNK_VERSION_MAJOR] = 5;
    c[CHUNK_VERSION_MINOR] = 10;
    // Body bytes run seed + 7i modulo 256, so seed 3 gives 3, 10, 17 and so on. Bodies with
    // different seeds differ at every position, so one member taken for another shows up in a
    // comparison.
    for (size_t i = 0; i < bodyLength; ++i) c[256 + i] = static_cast<uint8_t>(seed + i * 7);
    return c;
}

// A container of the given members, laid out as the directory describes.
Bytes MakeContainer(const std::vector<std::pair<std::string, Bytes>>& members) {
    Bytes c = MakeChunk(".KMX", 0, 0);
    int32_t n = static_cast<int32_t>(members.size());
    // A 16-bit member count follows the 256-byte header, then 22 bytes per member: name at 0,
    // offset at 14, length at 18. With two members the first body starts at 258 + 44 = 302.
    c.resize(258 + 22 * n, 0);
    StoreI16(c.data(), 256, static_cast<int16_t>(n));
    int32_t offset = 258 + 22 * n;
    for (int32_t i = 0; i < n; ++i) {
        uint8_t* e = c.data() + 258 + 22 * i;
        // The name is copied without a terminator and relies on the zero fill for its padding. It
        // must fit in 14 bytes, or the offset stored next overwrites its tail.
        std::memcpy(e, members[i].first.c_str(), members[i].first.size());
        StoreI32(e, 14, offset);
        StoreI32(e, 18, static_cast<int32_t>(members[i].second.size()));
        offset += static_cast<int32_t>(members[i].second.size());
    }
    // Bodies go in directory order and without gaps, as the running offset above assumes.
    for (auto& m : members) c.insert(c.end(), m.second.begin(), m.second.end());
    return c;
}

// A stamp record as a caller fills it: names, a description, permissions and
// (key bytes zero) the password text as it stands.
Bytes MakeStamp(int32_t permission, const std::string& password = "") {
    Bytes s(kWorldStampSize, 0);
    s[STAMP_DAY] = 9;
    s[STAMP_MONTH] = 4;
    // Years count from 1900 as in tm_year, so 124 means 2024.
    s[STAMP_YEAR] = 124;
    std::strcpy(reinterpret_cast<char*>(&s[STAMP_NAME1]), "Ada");
    std::strcpy(reinterpret_cast<char*>(&s[STAMP_DESCRIPTION]), "A harbour town.");
    // No more than 20 password bytes are copied; a 19-character password still leaves one zero
    // byte behind it.
    std::memcpy(&s[STAMP_PASSWORD], password.data(), std::min<size_t>(password.size(), 20));
    StoreI32(s.data(), STAMP_PERMISSION, permission);
    StoreI32(s.data(), STAMP_PERMISSION628, 0x11);
    return s;
}

// Writes a stamp into a file; returns the result of the write.
int32_t Stamp(const std::string& path, int32_t permission, const std::string& password = "") {
    Bytes s = MakeStamp(permission, password);
    return WriteWorldStamp(path.c_str(), s.data(), 0);
}

bool ErrorEndsWith(const char* tail) {
    const std::string& t = gFileErrorText;
    size_t n = std::strlen(tail);
    // The length test must come first: the sizes are unsigned, so t.size() - n would wrap for a
    // message shorter than the tail. Only the ending is compared, which leaves the start of the
    // message free to vary.
    return t.size() >= n && t.compare(t.size() - n, n, tail) == 0;
}

}  // namespace

TEST(WorldStamp, FileWithoutStampReadsAsZeroWithTodaysDate) {
    TempDir dir;
    WriteBytes(dir.file("CITY.WLD"), MakeChunk("WRLD", 100, 1));
    uint8_t rec[kWorldStampSize];
    // The nonzero fill proves that the zeros expected below were written by the call and were not
    // there before.
    std::memset(rec, 0x55, sizeof rec);
    EXPECT_EQ(ReadWorldStamp(dir.file("CITY.WLD").c_str(), rec, 0), 0);
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    EXPECT_EQ(rec[STAMP_DAY], t.tm_mday);
    EXPECT_EQ(rec[STAMP_MONTH], t.tm_mon + 1);
    EXPECT_EQ(rec[STAMP_YEAR], t.tm_year);
    // The date values checked above lie within the first seven bytes; the rest of the record must
    // be cleared.
    for (int i = 7; i < kWorldStampSize; ++i) ASSERT_EQ(rec[i], 0) << i;
}

TEST(WorldStamp, WriteReadRoundTripAppendsThenReplacesInPlaceThenRemoves) {
    TempDir dir;
    const std::string path = dir.file("CITY.WLD");
    const Bytes original = MakeChunk("WRLD", 1000, 3);
    WriteBytes(path, original);

    ASSERT_EQ(Stamp(path, 0x06), 0);
    Bytes once = ReadBytes(path);
    ASSERT_EQ(once.size(), original.size() + kWorldStampSize);
    EXPECT_EQ(LoadI32(once.data(), CHUNK_STAMP_OFFSET), static_cast<int32_t>(original.size()));
    // The comparison starts after the header, because stamping changes the offset word inside it.
    // Here the stamp offset becomes 1256 and the file grows from 1256 to 1900 bytes.
    EXPECT_TRUE(std::equal(original.begin() + 256, original.end(), once.begin() + 256));
    EXPECT_EQ(ReadBytes(dir.file("CITY.WL1")), original) << "the previous version stays as the '1' backup";
    // Stored scrambled: the description is not there as text.
    EXPECT_EQ(std::search(once.begin(), once.end(), std::begin("harbour"), std::end("harbour") - 1), once.end());

    uint8_t rec[kWorldStampSize];
    EXPECT_EQ(ReadWorldStamp(path.c_str(), rec, 0), 0x06);
    EXPECT_STREQ(reinterpret_cast<char*>(rec + STAMP_NAME1), "Ada");
    EXPECT_STREQ(reinterpret_cast<char*>(rec + STAMP_DESCRIPTION), "A harbour town.");
    EXPECT_EQ(rec[STAMP_DAY], 9);
    EXPECT_EQ(LoadI32(rec, STAMP_PRESENCE), -1) << "a zero presence word is stored as -1";
    EXPECT_EQ(LoadI32(rec, STAMP_PERMISSION628), 0x11) << "reserved words are carried";

    // The record just read can be written again as it is.
    ASSERT_EQ(WriteWorldStamp(path.c_str(), rec, 0), 0);
    EXPECT_EQ(ReadBytes(path).size(), once.size()) << "a second stamp replaces the first in place";
    // This depends on the write just before it, which leaves rec in its scrambled form. Without
    // that write the record would already be plain text.
    EXPECT_EQ(ReadWorldStamp(nullptr, rec, 0), 0x06) << "a null path unscrambles the record in memory";
    EXPECT_STREQ(reinterpret_cast<char*>(rec + STAMP_DESCRIPTION), "A harbour town.");

    // A null record asks for removal. The result must equal the original in the header too, so the
    // stamp offset has to return to its old value.
    ASSERT_EQ(WriteWorldStamp(path.c_str(), nullptr, 0), 0);
    EXPECT_EQ(ReadBytes(path), original) << "removing cuts the trailing 644 bytes";
    EXPECT_EQ(WriteWorldStamp(path.c_str(), nullptr, 0), 0) << "nothing to remove";
    EXPECT_EQ(ReadBytes(path), original);
}

TEST(WorldStamp, PermissionWordsAndPasswords) {
    const std::string pw19 = "abcdefghijklmnopqrs";
    // Each case stamps a file, queues the answers and checks both the returned bits and the number
    // of questions. Bit 0x20 makes the reader ask, at most three times. A right password clears
    // 0x0E and bit 0 is dropped in any case, so 0x3F becomes 0x3E and then 0x30. Wrong, empty or
    // cancelled answers leave the refusal bits standing.
    struct Case {
        const char* what;
        int32_t permission;
        std::string password;
        std::vector<std::pair<std::string, bool>> answers;  // text, cancel
        int32_t result;
        size_t asked;
    } cases[] = {
        {"no bits", 0, "", {}, 0, 0},
        {"bit 0 is ignored", 0x01, "", {}, 0, 0},
        {"saving refused", 0x02, "", {}, 0x02, 0},
        {"editing refused", 0x04, "", {}, 0x04, 0},
        {"password change refused", 0x08, "", {}, 0x08, 0},
        {"shell notification bit", 0x10, "", {}, 0x10, 0},
        {"right password clears 0x0E", 0x3F, "rosebud", {{"rosebud", false}}, 0x30, 1},
        {"right on the third try", 0x2E, "rosebud", {{"a", false}, {"b", false}, {"rosebud", false}}, 0x20, 3},
        {"three wrong tries keep the bits", 0x2E, "rosebud",
         {{"a", false}, {"b", false}, {"c", false}, {"rosebud", false}}, 0x2E, 3},
        {"cancel stops at once", 0x22, "rosebud", {{"", true}, {"rosebud", false}}, 0x22, 1},
        {"empty answer stops at once", 0x22, "rosebud", {{"", false}, {"rosebud", false}}, 0x22, 1},
        {"19 characters are accepted", 0x2A, pw19, {{pw19, false}}, 0x20, 1},
        {"20 characters are a wrong try", 0x2A, pw19, {{pw19 + "t", false}, {pw19, false}}, 0x20, 2},
        {"a prefix is wrong", 0x2A, "rosebud", {{"rose", false}, {"", true}}, 0x2A, 2},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = dir.file("C.SHP");
        WriteBytes(path, MakeChunk("SHAP", 10, 5));
        ASSERT_EQ(Stamp(path, c.permission, c.password), 0) << c.what;
        for (auto& a : c.answers) HeadlessQueuePassword(a.first, a.second);
        uint8_t rec[kWorldStampSize];
        EXPECT_EQ(ReadWorldStamp(path.c_str(), rec, 0), c.result) << c.what;
        // Count the questions asked: the answers left end at a sentinel.
        HeadlessQueuePassword("sentinel");
        size_t left = 0;
        // Counts the answers the reader left, and takes the sentinel too, so the next case starts
        // with an empty queue. A null return counts as an answer, and testing it first keeps
        // strcmp away from a null pointer. For three wrong tries, four answers are queued and one
        // is left, so 4 - 1 = 3 were asked.
        for (const char* a; (a = AskWorldPassword()) == nullptr || std::strcmp(a, "sentinel") != 0;) ++left;
        EXPECT_EQ(c.answers.size() - left, c.asked) << c.what;
        Bytes file = ReadBytes(path);
        // Searching for an empty sequence succeeds at the first byte, so cases without a password
        // would fail this check.
        if (!c.password.empty()) {
            EXPECT_EQ(std::search(file.begin(), file.end(), c.password.begin(), c.password.end()), file.end())
                << c.what << ": the password is not stored in the clear";
        }
    }
}

TEST(WorldStamp, NegativePermissionRefusesWithAccessDenied) {
    TempDir dir;
    const std::string path = dir.file("C.WLD");
    WriteBytes(path, MakeChunk("WRLD", 10, 5));
    // Writing a negative permission word is accepted; only reading the stamp back is refused, with
    // an error instead of permission bits.
    ASSERT_EQ(Stamp(path, -2), 0);
    uint8_t rec[kWorldStampSize];
    EXPECT_EQ(ReadWorldStamp(path.c_str(), rec, 0), -1);
    EXPECT_TRUE(ErrorEndsWith(" access denied.")) << gFileErrorText;
}

TEST(WorldStamp, AnyChangedStoredByteIsAnInvalidCopyright) {
    TempDir dir;
    const std::string path = dir.file("C.WLD");
    const Bytes chunk = MakeChunk("WRLD", 40, 5);
    WriteBytes(path, chunk);
    ASSERT_EQ(Stamp(path, 0x02), 0);
    const Bytes good = ReadBytes(path);
    // Positions within the 644-byte stamp: 639 and 640 lie on either side of the start of the last
    // four bytes, and 643 is the very last byte.
    for (size_t at : {size_t(4), size_t(200), size_t(600), size_t(639), size_t(640), size_t(643)}) {
        Bytes bad = good;
        // The stamp starts where the 296-byte chunk ends, so position 4 is byte 300 of the file.
        // Flipping a single bit must be enough to be noticed.
        bad[chunk.size() + at] ^= 0x01;
        WriteBytes(path, bad);
        // Cleared so that the message from the previous round cannot satisfy the check below.
        gFileErrorText.clear();
        uint8_t rec[kWorldStampSize];
        EXPECT_EQ(ReadWorldStamp(path.c_str(), rec, 0), -1) << at;
        EXPECT_TRUE(ErrorEndsWith(" invalid copyright.")) << at << ": " << gFileErrorText;
    }
    // An offset pointing into the header or past the end is refused too.
    for (int32_t offset : {100, static_cast<int32_t>(good.size())}) {
        Bytes bad = good;
        // Offset 100 falls inside the 256-byte header, and 940 is the file size, which leaves no
        // room for a stamp.
        StoreI32(bad.data(), CHUNK_STAMP_OFFSET, offset);
        WriteBytes(path, bad);
        uint8_t rec[kWorldStampSize];
        EXPECT_EQ(ReadWorldStamp(path.c_str(), rec, 0), -1) << offset;
        // Removal has to check the offset before it cuts anything; otherwise a bad offset would
        // truncate the file in the wrong place.
        EXPECT_EQ(WriteWorldStamp(path.c_str(), nullptr, 0), -1) << offset;
        EXPECT_EQ(ReadBytes(path), bad) << offset << ": a refused write changes nothing";
    }
}

TEST(WorldStamp, MemberStampMovesLaterMembersAndCombinesWithContainerStamp) {
    TempDir dir;
    const std::string path = dir.file("CITY.KMX");
    const Bytes wld = MakeChunk("WRLD", 500, 1), shp = MakeChunk("SHAP", 300, 2);
    const Bytes original = MakeContainer({{"CITY.WLD", wld}, {"CITY.SHP", shp}});
    WriteBytes(path, original);
    // The container is stamped first, so that stamping a member later has to move a trailing stamp
    // as well as the members behind it.
    ASSERT_EQ(Stamp(path, 0x10), 0) << "the container's own stamp";
    const Bytes withContainerStamp = ReadBytes(path);
    const int32_t containerStamp = LoadI32(withContainerStamp.data(), CHUNK_STAMP_OFFSET);
    EXPECT_EQ(containerStamp, static_cast<int32_t>(original.size()));

    // The member is named in lower case although the directory holds CITY.WLD, so the lookup must
    // ignore case.
    ASSERT_EQ(Stamp(path + "\\city.wld", 0x04), 0);
    Bytes f = ReadBytes(path);
    ASSERT_EQ(f.size(), withContainerStamp.size() + kWorldStampSize);
    const int32_t wldOffset = LoadI32(f.data(), 258 + 14);
    EXPECT_EQ(LoadI32(f.data(), 258 + 18), static_cast<int32_t>(wld.size() + kWorldStampSize));
    const int32_t shpOffset = LoadI32(f.data(), 258 + 22 + 14);
    // The first member stays at 302 and grows from 756 to 1400 bytes, which moves the second from
    // 1058 to 1702 and the container's stamp from 1614 to 2258.
    EXPECT_EQ(shpOffset, wldOffset + static_cast<int32_t>(wld.size() + kWorldStampSize));
    EXPECT_TRUE(std::equal(shp.begin(), shp.end(), f.begin() + shpOffset)) << "the later member moved whole";
    EXPECT_EQ(LoadI32(f.data(), CHUNK_STAMP_OFFSET), containerStamp + kWorldStampSize);
    // A member's stamp offset counts from the start of that member, not of the container, so it is
    // 756 here.
    EXPECT_EQ(LoadI32(f.data(), wldOffset + CHUNK_STAMP_OFFSET), static_cast<int32_t>(wld.size()));

    uint8_t rec[kWorldStampSize];
    // The bits of container and member are combined: 0x10 from the container and 0x04 from the
    // member give 0x14. A member without a stamp yields the container's bits alone.
    EXPECT_EQ(ReadWorldStamp((path + "\\CITY.WLD").c_str(), rec, 0), 0x14);
    EXPECT_EQ(ReadWorldStamp((path + "\\CITY.SHP").c_str(), rec, 0), 0x10);
    EXPECT_EQ(ReadWorldStamp((path + "\\NONE.SND").c_str(), rec, 0), 0x10) << "an absent member";
    EXPECT_EQ(ReadWorldStamp(path.c_str(), rec, 0), 0x10);

    ASSERT_EQ(WriteWorldStamp((path + "\\CITY.WLD").c_str(), nullptr, 0), 0);
    EXPECT_EQ(ReadBytes(path), withContainerStamp);
    // Removing from an absent member is an error, whereas removing from an existing file that has
    // no stamp returns 0.
    EXPECT_EQ(WriteWorldStamp((path + "\\NONE.WLD").c_str(), nullptr, 0), -1);
}

TEST(WorldStamp, ContainerPasswordIsAskedOncePerWorld) {
    TempDir dir;
    const std::string path = dir.file("CITY.KMX");
    WriteBytes(path, MakeContainer({{"CITY.WLD", MakeChunk("WRLD", 50, 1)}, {"CITY.SHP", MakeChunk("SHAP", 50, 2)}}));
    ASSERT_EQ(Stamp(path, 0x2E, "harbour"), 0);
    HeadlessQueuePassword("harbour");
    uint8_t rec[kWorldStampSize];
    EXPECT_EQ(ReadWorldStamp((path + "\\CITY.WLD").c_str(), rec, 0), 0x20);
    EXPECT_EQ(gWorldStampResult, 0x20);
    EXPECT_EQ(ReadWorldStamp((path + "\\CITY.SHP").c_str(), rec, 0), 0x20) << "remembered, not asked";
    // Setting -1 drops the remembered answer. The next read must ask, gets no password, and so
    // returns the full 0x2E.
    gWorldStampResult = -1;
    EXPECT_EQ(ReadWorldStamp((path + "\\CITY.SHP").c_str(), rec, 0), 0x2E) << "asked again: no answer queued";
}

TEST(WorldStamp, ScriptFilesCarryTheStampAsNumbers) {
    TempDir dir;
    // A stamp scrambled by a write to a chunk, then copied into script text.
    const std::string chunkPath = dir.file("S.WLD");
    const Bytes chunk = MakeChunk("WRLD", 10, 1);
    WriteBytes(chunkPath, chunk);
    ASSERT_EQ(Stamp(chunkPath, 0x0A), 0);
    Bytes stored = ReadBytes(chunkPath);
    std::string text = "; world script\nType: .KMX\nFileInformation\n";
    // Each stored byte becomes a decimal number between the FileInformation and End lines. The
    // bytes must be the scrambled ones, because the reader decodes them just as it does those of a
    // chunk.
    for (size_t i = chunk.size(); i < stored.size(); ++i) text += std::to_string(stored[i]) + " ";
    text += "\nEnd\n";
    const std::string script = dir.file("W.YVJ");
    WriteBytes(script, Bytes(text.begin(), text.end()));
    uint8_t rec[kWorldStampSize];
    EXPECT_EQ(ReadWorldStamp(script.c_str(), rec, 0), 0x0A);
    EXPECT_STREQ(reinterpret_cast<char*>(rec + STAMP_NAME1), "Ada");

    EXPECT_EQ(Stamp(script, 0), -1);
    EXPECT_TRUE(ErrorEndsWith(" can't copyright script file.")) << gFileErrorText;
}

TEST(WorldStamp, SetPasswordAddsChecksAndRemovesTheStamp) {
    TempDir dir;
    const std::string path = dir.file("TOWN.KMX");
    const Bytes original = MakeContainer({{"TOWN.WLD", MakeChunk("WRLD", 80, 1)}});
    WriteBytes(path, original);
    // The name is longer than the 31 characters the stamp keeps, so it should come back as "A User
    // Name That Is Much Longer".
    std::strcpy(gShellUserName, "A User Name That Is Much Longer Than Thirty-One");
    std::strcpy(gShellCompanyName, "Harbour Works");

    HeadlessQueueFileChoice(path);
    // The file has no stamp yet, so the only password asked for is the new one.
    HeadlessQueuePassword("tide");
    EXPECT_EQ(FileCmd_SetPassword(), 0);
    Bytes f = ReadBytes(path);
    ASSERT_EQ(f.size(), original.size() + kWorldStampSize);
    EXPECT_EQ(std::search(f.begin(), f.end(), std::begin("tide"), std::end("tide") - 1), f.end());

    uint8_t rec[kWorldStampSize];
    HeadlessQueuePassword("tide");
    EXPECT_EQ(ReadWorldStamp(path.c_str(), rec, 0), 0x30);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(rec + STAMP_NAME1)), std::string(gShellUserName, 31));
    EXPECT_STREQ(reinterpret_cast<char*>(rec + STAMP_NAME2), "Harbour Works");
    EXPECT_STREQ(reinterpret_cast<char*>(rec + STAMP_NAME3), "Harbour Works");
    EXPECT_STREQ(reinterpret_cast<char*>(rec + STAMP_DESCRIPTION), "Automatically generated.");
    // The stored words keep 0x3E, while the read above returned 0x30 because the right password
    // cleared 0x0E.
    EXPECT_EQ(LoadI32(rec, STAMP_PERMISSION628), 0x3E);
    EXPECT_EQ(LoadI32(rec, STAMP_PERMISSION632), 0x3E);
    EXPECT_EQ(LoadI32(rec, STAMP_WORD620), -1);
    EXPECT_EQ(LoadI32(rec, STAMP_WORD624), 0);
    gWorldStampResult = -1;  // a container's answer is remembered until the next open
    HeadlessQueuePassword("wrong");
    HeadlessQueuePassword("", true);
    EXPECT_EQ(ReadWorldStamp(path.c_str(), rec, 0), 0x3E);

    // A wrong password leaves password changes refused: an alert, no change.
    gWorldStampResult = -1;
    HeadlessClearAlerts();
    HeadlessQueueFileChoice(path);
    HeadlessQueuePassword("", true);
    HeadlessQueuePassword("");  // would remove the password if asked
    // A refused change still returns 0; the refusal shows in the single alert and the untouched
    // file.
    EXPECT_EQ(FileCmd_SetPassword(), 0);
    EXPECT_EQ(HeadlessAlerts().size(), 1u);
    EXPECT_EQ(ReadBytes(path), f);
    // Taking the leftover answer proves it was never used and also empties the queue for the next
    // step.
    const char* unasked = AskWorldPassword();
    ASSERT_NE(unasked, nullptr) << "the new password was not asked for";
    EXPECT_STREQ(unasked, "");

    // With the password, an empty new one removes the stamp the command made.
    HeadlessQueueFileChoice(path);
    // Two answers are needed now: the current password first, then the new one.
    HeadlessQueuePassword("tide");
    HeadlessQueuePassword("");
    EXPECT_EQ(FileCmd_SetPassword(), 0);
    EXPECT_EQ(ReadBytes(path), original);

    HeadlessQueueFileChoice("");
    EXPECT_EQ(FileCmd_SetPassword(), -1) << "no file chosen";
}

TEST(WorldStamp, SetPasswordOnACompressedWorldRecompressesIt) {
    TempDir dir;
    const Bytes original = MakeContainer({{"TOWN.WLD", MakeChunk("WRLD", 80, 1)}});
    WriteBytes(dir.file("plain.kmx"), original);
    const std::string zql = dir.file("TOWN.ZQL");
    ASSERT_EQ(ZqlCompressFile(dir.file("plain.kmx").c_str(), zql.c_str()), 0);

    HeadlessClearAlerts();
    HeadlessQueueFileChoice(zql);
    HeadlessQueuePassword("tide");
    EXPECT_EQ(FileCmd_SetPassword(), 0);
    // The streamed text is evaluated only when the check fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(HeadlessAlerts().empty()) << HeadlessAlerts().front().text;
    ASSERT_EQ(ZqlDecompressFile(zql.c_str(), dir.file("back.kmx").c_str()), 0);
    // The container is 616 bytes, so 1260 are expected after decompression: the stamp was added to
    // the plain data, not to the compressed file.
    EXPECT_EQ(ReadBytes(dir.file("back.kmx")).size(), original.size() + kWorldStampSize);
    uint8_t rec[kWorldStampSize];
    HeadlessQueuePassword("tide");
    EXPECT_EQ(ReadWorldStamp(dir.file("back.kmx").c_str(), rec, 0), 0x30);

    // A new password of 20 characters could never be typed back: refused.
    HeadlessClearAlerts();
    HeadlessQueueFileChoice(dir.file("back.kmx"));
    HeadlessQueuePassword("tide");
    HeadlessQueuePassword("twenty characters ok");
    const Bytes before = ReadBytes(dir.file("back.kmx"));
    EXPECT_EQ(FileCmd_SetPassword(), 0);
    EXPECT_EQ(HeadlessAlerts().size(), 1u);
    EXPECT_EQ(ReadBytes(dir.file("back.kmx")), before);
}
