// The world's sound block on the real engine: sound chunks written byte by
// byte, loaded as a user loads them and compared after each change with
// bytes worked out by hand; damaged chunks refused with the world's sounds
// left as they were; names, default names, the pick list, slots stored and
// deleted, and the semitone rates.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "editors/sound/sound_data.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/media_editor_services.h"
#include "engine/shell_services.h"
#include "engine/storage/chunk_file.h"
#include "engine/storage/file_commands.h"
#include "host/headless/headless_host.h"
#include "tests/editors/sound/sound_bytes.h"
#include "tests/support/shipped_files.h"
#include "tests/support/test_support.h"

namespace {

struct SoundData : ::testing::Test {
    ShippedEngine e;
    void SetUp() override {
        FreeSounds();
        gDirtyFlags = 0;
        HeadlessClearAlerts();
    }
    void TearDown() override { FreeSounds(); }
    static void FreeSounds() {
        FreeMemory(gSoundBlock);
        gSoundBlock = nullptr;
        gSoundBlockUsed = gSoundBlockCapacity = 0;
    }
    void Load(const Bytes& chunk) {
        const std::string path = e.file("SOUNDS.SND");
        WriteBytes(path, chunk);
        ASSERT_EQ(LoadSoundsFile(path.c_str()), 0);
    }
    static Bytes Block() { return Bytes(gSoundBlock, gSoundBlock + gSoundBlockUsed); }
};

}  // namespace

// Read as it lies on disk; a record replaced, a name changed and a record
// appended give the bytes worked out by hand; saved and loaded again the
// block is the changed one.
TEST_F(SoundData, AChunkIsReadChangedAndWrittenBackByteForByte) {
    const Bytes chunk = SampleSoundChunk();
    Load(chunk);
    EXPECT_EQ(Block(), chunk);
    EXPECT_EQ(CountSounds(), 3);
    EXPECT_EQ(SoundName(0), "Bell");
    EXPECT_EQ(SoundName(1), "Sound 2");  // no record: message 2202 with slot + 1
    EXPECT_EQ(SoundName(2), "__EMPTY");
    EXPECT_EQ(SoundName(3), "(no image)");
    char buffer[32];
    GetSoundName(buffer, -1);
    EXPECT_STREQ(buffer, "(no image)");
    EXPECT_EQ(SoundSampleCount(SoundRecord(1)), 2);

    // Slot 1 becomes a 6-sample 8-bit sound named "Horn": 2 bytes more; the
    // name table (at 307) moves to 309 and gets the group at its front.
    const Bytes horn = Record8({5, -5, 7, 1, 2, 3}, SOUNDRATE_22050);
    ASSERT_EQ(SetSoundSlot(horn.data(), "Horn", 1), 1);
    Bytes want = chunk;
    want.erase(want.begin() + 273, want.begin() + 273 + 16);
    want.insert(want.begin() + 273, horn.begin(), horn.end());
    StoreU32(want.data(), 240, 309);
    const Bytes group = NameGroup(1, "Horn");
    want.insert(want.begin() + 309 + 2, group.begin(), group.end());
    EXPECT_EQ(Block(), want);
    EXPECT_NE(gDirtyFlags & CHUNKBIT_SOUNDS, 0u);

    // Renaming overwrites the text in place: Bell's group is the third.
    ASSERT_EQ(SetSoundNameRecord(0, "Gong"), 0);
    std::memcpy(&want[309 + 2 + 80 + 6], "Gong", 4);
    EXPECT_EQ(Block(), want);

    // A slot past the end appends before the list end.
    const Bytes tick = Record16({256, -512}, SOUNDRATE_44100);
    ASSERT_EQ(SetSoundSlot(tick.data(), "Tick", 9), 3);
    want.insert(want.begin() + 307, tick.begin(), tick.end());
    StoreU32(want.data(), 240, 309 + 16);
    const Bytes tickGroup = NameGroup(3, "Tick");
    want.insert(want.begin() + 309 + 16 + 2, tickGroup.begin(), tickGroup.end());
    EXPECT_EQ(Block(), want);
    EXPECT_EQ(SoundName(3), "Tick");

    const std::string saved = e.file("SAVED.SND");
    HeadlessQueueFileChoice(saved);
    ASSERT_EQ(FileCmd_SaveSounds(), 0);
    Load(chunk);
    ASSERT_EQ(LoadSoundsFile(saved.c_str()), 0);
    const Bytes reloaded = Block();
    EXPECT_EQ(Bytes(reloaded.begin() + 256, reloaded.end()), Bytes(want.begin() + 256, want.end()));
    EXPECT_EQ(LoadU32(reloaded.data(), 240), LoadU32(want.data(), 240));
}

// A damaged chunk is refused with its fault named; the sounds loaded before
// stay as they were.
TEST_F(SoundData, ADamagedChunkIsRefusedAndTheSoundsStay) {
    const Bytes good = SampleSoundChunk();
    struct Case {
        const char* what;
        void (*damage)(Bytes&);
        const char* fault;
    };
    const Case cases[] = {
        {"a record longer than the file", [](Bytes& c) { StoreU32(c.data(), 258, 9000); },
         "a sound runs past the end of the file"},
        {"a record shorter than its head", [](Bytes& c) { StoreU32(c.data(), 258, 11); },
         "a sound runs past the end of the file"},
        {"an unknown format", [](Bytes& c) { StoreU16(c.data(), 256, 2); }, "a sound has an unknown sample format"},
        {"no list end", [](Bytes& c) { c.resize(305); StoreU32(c.data(), 240, 0); }, "its sound list has no end"},
        {"a name table past the end", [](Bytes& c) { StoreU32(c.data(), 240, 5000); },
         "its name table lies outside the file"},
        {"a name table without an end", [](Bytes& c) { c.resize(c.size() - 2); },
         "its name table has no end"},
        {"an odd 16-bit record", [](Bytes& c) { StoreU16(c.data(), 256, 1); }, "a 16-bit sound has an odd number of bytes"},
    };
    Load(good);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bad = good;
        c.damage(bad);
        const std::string path = e.file("BAD.SND");
        WriteBytes(path, bad);
        HeadlessClearAlerts();
        EXPECT_EQ(LoadSoundsFile(path.c_str()), -1);
        EXPECT_EQ(Block(), good);
        ASSERT_FALSE(HeadlessAlerts().empty());
        EXPECT_NE(HeadlessAlerts().back().text.find(c.fault), std::string::npos) << HeadlessAlerts().back().text;
    }
}

// Without a name table every slot shows its default name; the first name
// written makes the table at the end of the used bytes, its group directly
// behind the table's -1.
TEST_F(SoundData, TheFirstNameOfABlockWithoutATableMakesIt) {
    Bytes chunk = SoundHeader(0);
    const Bytes a = Record8({1, 2}, SOUNDRATE_11025), b = Record8({3}, SOUNDRATE_11025);
    chunk.insert(chunk.end(), a.begin(), a.end());
    chunk.insert(chunk.end(), b.begin(), b.end());
    Put16(chunk, 0xFFFF);
    Load(chunk);
    EXPECT_EQ(SoundName(0), "Sound 1");
    EXPECT_EQ(SoundName(1), "Sound 2");
    ASSERT_EQ(SetSoundNameRecord(1, "Drip"), 0);
    Bytes want = chunk;
    StoreU32(want.data(), 240, uint32_t(chunk.size()));
    Put16(want, 0xFFFF);
    const Bytes group = NameGroup(1, "Drip");
    want.insert(want.end(), group.begin(), group.end());
    Put16(want, 0xFFFF);
    EXPECT_EQ(Block(), want);
    EXPECT_EQ(SoundName(0), "Sound 1");
    EXPECT_EQ(SoundName(1), "Drip");
}

// Deleting keeps the slot numbers: the slot keeps a silent one-sample record
// named "__EMPTY"; the pick list leaves it out; deleting the last named
// sound frees the whole block; slot 0 and bad numbers are refused.
TEST_F(SoundData, DeletedSlotsKeepTheNumbersAndTheLastOneFreesTheBlock) {
    Load(SampleSoundChunk());
    EXPECT_EQ(DeleteSoundSlot(0), -1);
    ASSERT_EQ(DeleteSoundSlot(2), 0);
    EXPECT_EQ(CountSounds(), 3);
    EXPECT_EQ(SoundName(1), "__EMPTY");
    EXPECT_EQ(SoundName(0), "Bell");
    const uint8_t* rec = SoundRecord(1);
    EXPECT_EQ(Bytes(rec, rec + 13), (Bytes{0, 0, 13, 0, 0, 0, '@', 0, 0, 0, 0, 0, 0}));

    T_PICKENTRY* list = BuildSoundList("", -1);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list[0].text, nullptr);
    EXPECT_STREQ(list[0].text, "Bell");
    EXPECT_EQ(list[0].value, 0);
    EXPECT_EQ(list[1].text, nullptr);
    FreeMemory(list);

    ASSERT_EQ(DeleteSoundSlot(1), 0);
    EXPECT_EQ(gSoundBlock, nullptr);
    EXPECT_EQ(gSoundBlockUsed, 0);
    EXPECT_EQ(CountSounds(), 0);
    EXPECT_EQ(gDirtyFlags & CHUNKBIT_SOUNDS, 0u);
    T_PICKENTRY* none = BuildSoundList("", -1);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none[0].text, nullptr);
    FreeMemory(none);
}

// A device library's store into a world without sounds makes the empty
// block first: the header text, the name table at 258, then the record.
TEST_F(SoundData, AStoreIntoAWorldWithoutSoundsMakesTheEmptyBlock) {
    const Bytes rec = Record8({9}, SOUNDRATE_11025);
    ASSERT_EQ(StoreSoundSlot(rec.data(), "One", -1), 0);
    ASSERT_NE(gSoundBlock, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(gSoundBlock) + 48, 27), "Default minimum sound file\x1A");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(gSoundBlock) + 244, 4), "SOUN");
    Bytes want = rec;
    Put16(want, 0xFFFF);
    Put16(want, 0xFFFF);
    const Bytes group = NameGroup(0, "One");
    want.insert(want.end(), group.begin(), group.end());
    Put16(want, 0xFFFF);
    EXPECT_EQ(Bytes(gSoundBlock + 256, gSoundBlock + gSoundBlockUsed), want);
    EXPECT_EQ(LoadU32(gSoundBlock, 240), 256u + 13u + 2u);
    // A record that is not one is refused.
    Bytes bad = rec;
    StoreU16(bad.data(), 0, 7);
    EXPECT_EQ(StoreSoundSlot(bad.data(), "Bad", -1), -1);
    EXPECT_EQ(CountSounds(), 1);
}

// Names: "__EMPTY" is illegal; a name another slot has is in use (silently
// for a negative own slot); the own slot's name is allowed.
TEST_F(SoundData, NamesAreCheckedAgainstTheOtherSlots) {
    Load(SampleSoundChunk());
    EXPECT_EQ(CheckSoundName("__EMPTY", 1), 0);
    ASSERT_FALSE(HeadlessAlerts().empty());
    EXPECT_EQ(HeadlessAlerts().back().text, "Illegal name");
    HeadlessClearAlerts();
    EXPECT_EQ(CheckSoundName("Bell", 1), 0);
    EXPECT_EQ(HeadlessAlerts().back().text, "Name already in use");
    HeadlessClearAlerts();
    EXPECT_EQ(CheckSoundName("Bell", -1), 0);
    EXPECT_TRUE(HeadlessAlerts().empty());
    EXPECT_EQ(CheckSoundName("Bell", 0), 1);
    EXPECT_EQ(CheckSoundName("Whistle", 1), 1);
}

TEST(SoundRates, SemitoneRatesFollowTheTable) {
    const std::pair<int, int> cases[] = {{0, 11025}, {12, 22050}, {24, 44100}, {-1, 10406}, {-12, 5512},
                                         {1, 11681}, {11, 20812}, {13, 23362}, {-144, 2}, {-13, 5203}};
    for (auto [d, rate] : cases) EXPECT_EQ(SemitoneRate(d), rate) << d;
}
