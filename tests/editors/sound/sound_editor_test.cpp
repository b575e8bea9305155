// The sound editor on the real engine, its headless display and the sound
// device on SDL's dummy driver: WAVE, raw and chunk files written by the
// test imported with hand-worked samples, rate codes and names; merges that
// reuse identical records and number clashing names; the export packer's
// bytes; the mode's choice of sounds and the write-back of an edit as one
// undo step; the waveform's pixels, mark and block by the pointer; play,
// stop and record through the device.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "devices/builtin_devices.h"
#include "editors/sound/sound_data.h"
#include "editors/sound/sound_editor.h"
#include "editors/sound/sound_import.h"
#include "editors/sound/sound_view.h"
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
#include "engine/run/beholder.h"
#include "engine/shell_services.h"
#include "engine/storage/file_commands.h"
#include "host/headless/headless_host.h"
#include "shell/core/dialog_framework.h"
#include "shell/core/pick_dialogs.h"
#include "shell/core/sound_dialogs.h"
#include "tests/editors/sound/sound_bytes.h"
#include "tests/support/shipped_files.h"
#include "tests/support/test_support.h"

namespace {

// A WAVE file: "fmt " (16 bytes, or 40 in the extensible form), optionally
// a LIST chunk before "data", then the frames as given (little-endian).
Bytes Wave(int channels, int bits, uint32_t rate, const std::vector<int>& values, bool list, bool extensible) {
    const int align = channels * bits / 8;
    Bytes data;
    for (int v : values) {
        if (bits == 8) data.push_back(uint8_t(v));
        else Put16(data, v);
    }
    const int fmt = extensible ? 40 : 16;
    Bytes w = {'R', 'I', 'F', 'F'};
    Put32(w, uint32_t(4 + 8 + fmt + (list ? 8 + 6 : 0) + 8 + data.size()));
    for (char c : std::string("WAVEfmt ")) w.push_back(uint8_t(c));
    Put32(w, uint32_t(fmt));
    Put16(w, extensible ? 0xFFFE : 1), Put16(w, channels), Put32(w, rate);
    Put32(w, rate * uint32_t(align)), Put16(w, align), Put16(w, bits);
    if (extensible) {
        Put16(w, 22), Put16(w, bits), Put32(w, 3);
        Bytes guid = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
        w.insert(w.end(), guid.begin(), guid.end());
    }
    if (list) {
        for (char c : std::string("LIST")) w.push_back(uint8_t(c));
        Put32(w, 6);
        for (char c : std::string("INFOab")) w.push_back(uint8_t(c));
    }
    for (char c : std::string("data")) w.push_back(uint8_t(c));
    Put32(w, uint32_t(data.size()));
    w.insert(w.end(), data.begin(), data.end());
    return w;
}

// A WAVE file with the "fmt " fields given (a 16-byte chunk, or 40 bytes in
// the extensible form whose subformat then carries `code`), the chunks of
// `before` between "fmt " and "data", and the data bytes.
Bytes WaveOf(int code, int channels, int bits, const Bytes& data, const Bytes& before = {}, bool extensible = false) {
    const int align = channels * ((bits + 7) / 8);
    const int fmt = extensible ? 40 : 16;
    Bytes w = {'R', 'I', 'F', 'F'};
    Put32(w, uint32_t(4 + 8 + fmt + before.size() + 8 + data.size()));
    for (char c : std::string("WAVEfmt ")) w.push_back(uint8_t(c));
    Put32(w, uint32_t(fmt));
    Put16(w, extensible ? 0xFFFE : code), Put16(w, channels), Put32(w, 22050);
    Put32(w, 22050u * uint32_t(align)), Put16(w, align), Put16(w, bits);
    if (extensible) {
        Put16(w, 22), Put16(w, bits), Put32(w, 4), Put16(w, code);
        const Bytes guid = {0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
        w.insert(w.end(), guid.begin(), guid.end());
    }
    w.insert(w.end(), before.begin(), before.end());
    for (char c : std::string("data")) w.push_back(uint8_t(c));
    Put32(w, uint32_t(data.size()));
    w.insert(w.end(), data.begin(), data.end());
    return w;
}

struct SoundEditor : ::testing::Test {
    struct DummyAudio {
        DummyAudio() { setenv("SDL_AUDIODRIVER", "dummy", 1); }
        ~DummyAudio() { unsetenv("SDL_AUDIODRIVER"); }
    } audio;
    ShippedEngine e;
    void SetUp() override {
        FreeSounds();
        gDirtyFlags = 0;
        gSoundScriptMode = 1;
        HeadlessClearAlerts();
    }
    void TearDown() override {
        if (gSoundEditorRunning) ExitSoundEditor();
        gSoundScriptMode = 0;
        FreeSounds();
    }
    static void FreeSounds() {
        FreeMemory(gSoundBlock);
        gSoundBlock = nullptr;
        gSoundBlockUsed = gSoundBlockCapacity = 0;
    }
    std::string Write(const std::string& name, const Bytes& bytes) const {
        const std::string path = e.file(name);
        WriteBytes(path, bytes);
        return path;
    }
    // Reads a file as Import Sound does and merges every record.
    std::vector<std::pair<std::string, int>> Import(const std::string& path) {
        std::vector<std::pair<std::string, int>> got;
        T_PICKENTRY* list = ReadSoundFile(path.c_str(), 0);
        if (!list) return got;
        std::vector<std::string> names;
        for (T_PICKENTRY* p = list; p->text; ++p) names.push_back(p->text);
        EXPECT_EQ(AddSoundsToWorld(list), 0);
        for (size_t i = 0; i < names.size(); ++i) got.push_back({names[i], list[i].value});
        FreeMemory(list);
        return got;
    }
    static Bytes Samples(int slot) {
        const uint8_t* rec = SoundRecord(slot);
        return Bytes(rec + 12, rec + LoadI32(rec, 2));
    }
    static void Command(uint32_t code) {
        gTimingDeviceStatus->milliseconds += 1000;
        DispatchSoundCommand(code);
    }
};

Bytes Signed8(std::initializer_list<int> v) {
    Bytes b;
    for (int x : v) b.push_back(uint8_t(int8_t(x)));
    return b;
}
Bytes Words(std::initializer_list<int> v) {
    Bytes b;
    for (int x : v) Put16(b, x);
    return b;
}

}  // namespace

// ---- import ----------------------------------------------------------------------------------------

// DOORBELL.WAV, stereo 16-bit at 22050 Hz with a LIST chunk before its data:
// the mix (each frame's mean, truncated toward zero), then the left and the
// right channel, all at code '4', named Doorbell, Doorbell L, Doorbell R.
TEST_F(SoundEditor, AStereoWaveGivesTheMixAndBothChannels) {
    const std::string path =
        Write("DOORBELL.WAV", Wave(2, 16, 22050, {100, 300, -5, 2, 7, -8, 32767, 32767}, true, false));
    const auto got = Import(path);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], (std::pair<std::string, int>{"Doorbell", 0}));
    EXPECT_EQ(got[1], (std::pair<std::string, int>{"Doorbell L", 1}));
    EXPECT_EQ(got[2], (std::pair<std::string, int>{"Doorbell R", 2}));
    EXPECT_EQ(Samples(0), Words({200, -1, 0, 32767}));  // (-5 + 2) / 2 = -1, (7 - 8) / 2 = 0
    EXPECT_EQ(Samples(1), Words({100, -5, 7, 32767}));
    EXPECT_EQ(Samples(2), Words({300, 2, -8, 32767}));
    for (int n = 0; n < 3; ++n) {
        const uint8_t* rec = SoundRecord(n);
        EXPECT_EQ(LoadI16(rec, 0), 1);
        EXPECT_EQ(rec[6], '4');
        EXPECT_EQ(LoadI32(rec, 8), 3);
        EXPECT_EQ(SoundName(n), got[size_t(n)].first);
    }
    EXPECT_NE(gDirtyFlags & CHUNKBIT_SOUNDS, 0u);
}

// Each kind of file with its samples worked out by hand: 8-bit values made
// signed by flipping bit 7 (an 8-bit mix is the mean of the unsigned bytes);
// the rate codes; an extensible header; a raw file; a rate that is none of
// the three.
TEST_F(SoundEditor, FilesOfEachKindImportWithTheirSamplesAndRateCodes) {
    struct Case {
        const char* file;
        Bytes bytes;
        std::vector<std::string> names;
        uint8_t code;
        int16_t format;
        Bytes first;  // record 0's samples
    };
    Bytes raw(44, 0);
    std::memcpy(raw.data(), "GOLD SAMPLE", 11);
    raw.insert(raw.end(), {1, 0x80, 0xFF});
    const Case cases[] = {
        {"TICK.WAV", Wave(1, 8, 11025, {0x80, 0x81, 0x00, 0xFF}, false, true), {"Tick"}, '@', 0, Signed8({0, 1, -128, 127})},
        {"twin.wav", Wave(2, 8, 44100, {0x80, 0x90, 0x00, 0x01}, false, false), {"Twin", "Twin L", "Twin R"}, '(', 0,
         Signed8({8, -128})},  // (0x80 + 0x90) / 2 = 0x88; (0 + 1) / 2 = 0
        {"ODD.WAV", Wave(1, 16, 8000, {-3, 4}, true, false), {"Odd"}, '@', 1, Words({-3, 4})},
        {"HUM.RAW", raw, {"Hum"}, '@', 0, Bytes{1, 0x80, 0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        FreeSounds();
        const auto got = Import(Write(c.file, c.bytes));
        ASSERT_EQ(got.size(), c.names.size());
        for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].first, c.names[i]);
        EXPECT_EQ(SoundRecord(0)[6], c.code);
        EXPECT_EQ(LoadI16(SoundRecord(0), 0), c.format);
        EXPECT_EQ(Samples(0), c.first);
    }
    EXPECT_EQ(Samples(0).size(), 3u);
}

// A file the reader does not know, a WAVE file without sound data and a
// damaged chunk are refused with an alert naming the file; the world's
// sounds stay as they were.
TEST_F(SoundEditor, AFileThatIsNoSoundIsRefusedNamingIt) {
    Import(Write("BELL.WAV", Wave(1, 8, 11025, {1, 2}, false, false)));
    const Bytes before(gSoundBlock, gSoundBlock + gSoundBlockUsed);
    Bytes noData = Wave(1, 8, 11025, {}, false, false);
    noData.resize(noData.size() - 8);  // the data chunk's head goes
    Bytes damaged = SampleSoundChunk();
    StoreU32(damaged.data(), 258, 5000);
    const std::pair<const char*, Bytes> cases[] = {
        {"NOTES.TXT", Bytes{'h', 'e', 'l', 'l', 'o'}}, {"EMPTY.WAV", noData}, {"BAD.SND", damaged}};
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        HeadlessClearAlerts();
        EXPECT_EQ(ReadSoundFile(Write(name, bytes).c_str(), 0), nullptr);
        ASSERT_FALSE(HeadlessAlerts().empty());
        EXPECT_NE(HeadlessAlerts().back().text.find(name), std::string::npos) << HeadlessAlerts().back().text;
        EXPECT_EQ(gSoundImportBlock, nullptr);
        EXPECT_EQ(Bytes(gSoundBlock, gSoundBlock + gSoundBlockUsed), before);
    }
}

// Samples coded otherwise than as PCM are refused with an alert naming the
// file and the coding, nothing imported: u-law and A-law bytes, 32-bit
// floats (also in the extensible form), IMA ADPCM blocks.
TEST_F(SoundEditor, ASoundCodedOtherwiseThanPcmIsRefusedNamingTheCoding) {
    const Bytes four = {0x00, 0x7F, 0x80, 0xFF};
    const struct {
        const char* file;
        Bytes bytes;
        const char* coding;
    } cases[] = {
        {"ULAW.WAV", WaveOf(7, 1, 8, four), "u-law"},
        {"ALAW.WAV", WaveOf(6, 1, 8, four), "A-law"},
        {"FLOAT.WAV", WaveOf(3, 1, 32, four), "floating-point"},
        {"FLOATX.WAV", WaveOf(3, 1, 32, four, {}, true), "floating-point"},
        {"IMA.WAV", WaveOf(0x11, 1, 4, four), "IMA ADPCM"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        HeadlessClearAlerts();
        EXPECT_EQ(ReadSoundFile(Write(c.file, c.bytes).c_str(), 0), nullptr);
        ASSERT_EQ(HeadlessAlerts().size(), 1u);
        const std::string text = HeadlessAlerts()[0].text;
        EXPECT_NE(text.find(c.file), std::string::npos) << text;
        EXPECT_NE(text.find(c.coding), std::string::npos) << text;
        EXPECT_EQ(gSoundImportBlock, nullptr);
        EXPECT_EQ(gSoundBlock, nullptr);
    }
}

// 24- and 32-bit PCM samples come in as 16-bit ones, each keeping its top
// two bytes (0x123456 gives 0x1234, -1 gives -1); a stereo file's mix is the
// mean of the reduced values. A LIST chunk of odd size is followed by its pad
// byte, which is skipped.
TEST_F(SoundEditor, WideSamplesComeInAt16BitsAndAnOddChunkSkipsItsPad) {
    auto bytes24 = [](std::initializer_list<int> v) {
        Bytes b;
        for (int x : v) b.insert(b.end(), {uint8_t(x), uint8_t(x >> 8), uint8_t(x >> 16)});
        return b;
    };
    Bytes oddList = {'L', 'I', 'S', 'T', 5, 0, 0, 0, 'I', 'N', 'F', 'O', 'a', 0};  // 5 bytes and the pad
    Bytes words32;
    for (uint32_t x : {0x12345678u, 0xFFFF0000u, 0x80000000u, 0x7FFFFFFFu}) Put32(words32, x);
    const struct {
        const char* file;
        Bytes bytes;
        std::vector<Bytes> records;
    } cases[] = {
        {"DEEP.WAV", WaveOf(1, 1, 24, bytes24({0x123456, -1, -0x800000, 0x7FFFFF, 0x0000FF})),
         {Words({0x1234, -1, -32768, 32767, 0})}},
        {"DEEPX.WAV", WaveOf(1, 1, 24, bytes24({0x123456, -0x100}), {}, true), {Words({0x1234, -1})}},
        {"WIDE.WAV", WaveOf(1, 1, 32, words32), {Words({0x1234, -1, -32768, 32767})}},
        // L 0x100000 and R 0x200000 give 4096 and 8192, mixed 6144; L -0x100 and R 0x100 give -1 and 1, mixed 0.
        {"DEEP2.WAV", WaveOf(1, 2, 24, bytes24({0x100000, 0x200000, -0x100, 0x100})),
         {Words({6144, 0}), Words({4096, -1}), Words({8192, 1})}},
        {"ODDLIST.WAV", WaveOf(1, 1, 16, Words({-3, 4}), oddList), {Words({-3, 4})}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        FreeSounds();
        HeadlessClearAlerts();
        const auto got = Import(Write(c.file, c.bytes));
        EXPECT_TRUE(HeadlessAlerts().empty()) << HeadlessAlerts()[0].text;
        ASSERT_EQ(got.size(), c.records.size());
        for (size_t r = 0; r < c.records.size(); ++r) {
            EXPECT_EQ(LoadI16(SoundRecord(int(r)), 0), 1);
            EXPECT_EQ(SoundRecord(int(r))[6], '4');
            EXPECT_EQ(Samples(int(r)), c.records[r]);
        }
    }
}

// A file claiming 1.5 GB of sound (a sparse file of that size) is refused
// from its header, with an alert naming the file.
TEST_F(SoundEditor, ASoundTooLargeForMemoryIsRefusedNamingTheFile) {
    constexpr uint32_t kData = 0x60000000;
    Bytes head = WaveOf(1, 1, 16, {});
    StoreU32(head.data(), 40, kData);
    const std::string path = Write("HUGE.WAV", head);
    ASSERT_EQ(truncate(path.c_str(), off_t(head.size()) + off_t(kData)), 0);
    HeadlessClearAlerts();
    EXPECT_EQ(ReadSoundFile(path.c_str(), 0), nullptr);
    ASSERT_EQ(HeadlessAlerts().size(), 1u);
    EXPECT_NE(HeadlessAlerts()[0].text.find("HUGE.WAV"), std::string::npos) << HeadlessAlerts()[0].text;
    EXPECT_EQ(gSoundImportBlock, nullptr);
    std::remove(path.c_str());
}

// Importing the same file again adds nothing and reports the existing
// slots; a chunk sound named like a world sound gets its new slot + 1 in
// brackets, within 31 characters; "__EMPTY" records are left out.
TEST_F(SoundEditor, MergeReusesIdenticalRecordsAndNumbersClashingNames) {
    const std::string bell = Write("BELL.WAV", Wave(1, 8, 11025, {0x80, 0x70}, false, false));
    Import(Write("A.WAV", Wave(1, 8, 11025, {1}, false, false)));
    Import(Write("B.WAV", Wave(1, 8, 11025, {2}, false, false)));
    Import(Write("C.WAV", Wave(1, 8, 11025, {3}, false, false)));
    EXPECT_EQ(Import(bell), (std::vector<std::pair<std::string, int>>{{"Bell", 3}}));
    const int32_t used = gSoundBlockUsed;
    EXPECT_EQ(Import(bell), (std::vector<std::pair<std::string, int>>{{"Bell", 3}}));
    EXPECT_EQ(gSoundBlockUsed, used);
    EXPECT_EQ(CountSounds(), 4);

    // A chunk: "Bell" (other samples), a 31-character name the world has,
    // and an "__EMPTY" slot.
    const std::string longName(31, 'x');
    SetSoundNameRecord(2, longName.c_str());
    Bytes chunk = SoundHeader(0);
    for (const Bytes& r : {Record8({9, 9}, '@'), Record8({7}, '4'), Record8({0}, '@')}) chunk.insert(chunk.end(), r.begin(), r.end());
    Put16(chunk, 0xFFFF);
    StoreU32(chunk.data(), 240, uint32_t(chunk.size()));
    Put16(chunk, 0xFFFF);
    for (const Bytes& g : {NameGroup(0, "Bell"), NameGroup(1, longName), NameGroup(2, "__EMPTY")})
        chunk.insert(chunk.end(), g.begin(), g.end());
    Put16(chunk, 0xFFFF);
    const auto got = Import(Write("MORE.SND", chunk));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].second, 4);
    EXPECT_EQ(got[1].second, 5);
    EXPECT_EQ(SoundName(4), "Bell[5]");
    EXPECT_EQ(SoundName(5), std::string(28, 'x') + "[6]");
    EXPECT_EQ(Samples(5), Signed8({7}));
}

// Import Sound of a stereo file whose three sounds (the mix and the two
// channels, 100,012 bytes each) do not all fit the memory there is when the
// user takes them from the pick list, while the first two would fit the
// room the sound block has: the refusal names the file, and the world's
// sounds, their modified bit and the current sound are as they were.
TEST_F(SoundEditor, AnImportThatDoesNotFitLeavesTheSoundsAsTheyWere) {
    constexpr int kFrames = 100000;
    constexpr int kRecord = 12 + kFrames;
    ASSERT_EQ(LoadSoundsFile(Write("S.SND", SampleSoundChunk()).c_str()), 0);
    // Room in the block for two of the sounds: a long one stored and freed again.
    Bytes big = Record8({}, '@');
    big.resize(size_t(12 + 250000), 0);
    StoreI32(big.data(), 2, int32_t(big.size()));
    ASSERT_EQ(SetSoundSlot(big.data(), "Big", -1), 3);
    ASSERT_EQ(DeleteSoundSlot(4), 0);
    const int64_t room = int64_t(gSoundBlockCapacity) - gSoundBlockUsed;
    ASSERT_GT(room, 2 * (kRecord + 40) + 8);
    ASSERT_LT(room, 3 * (kRecord + 40));
    gSoundScriptMode = 0;  // the pick list is shown
    ASSERT_EQ(EnterSoundEditor(), 0);
    ASSERT_EQ(gSoundCurrentSlot, 0);
    const Bytes before(gSoundBlock, gSoundBlock + gSoundBlockUsed);
    const uint32_t dirty = gDirtyFlags;
    Bytes frames;
    for (int i = 0; i < kFrames; ++i) frames.insert(frames.end(), {uint8_t(i), uint8_t(3 * i)});
    const std::string path = Write("STEREO.WAV", WaveOf(1, 2, 8, frames));
    std::vector<void*> fillers;
    HeadlessDialogs().Queue({DialogLook([&fillers] {
                                 // Other work took the memory while the list was shown.
                                 for (int32_t size = 1 << 24; size >= 256; size /= 2)
                                     while (void* p = AllocMemory(size)) fillers.push_back(p);
                             }),
                             DialogPress(IDC_PICKMULTI_ALL), DialogPress(IDOK)});
    HeadlessQueueFileChoice(path);
    HeadlessClearAlerts();
    Command(SOUNDCMD_IMPORT);
    for (void* p : fillers) FreeMemory(p);
    ASSERT_FALSE(fillers.empty());
    std::vector<std::string> alerts;
    for (const HeadlessAlert& a : HeadlessAlerts()) alerts.push_back(a.text);
    EXPECT_EQ(alerts, std::vector<std::string>{
                          "STEREO.WAV cannot be imported: there is not enough memory for its sounds. Nothing was changed."});
    EXPECT_EQ(Bytes(gSoundBlock, gSoundBlock + gSoundBlockUsed), before);
    EXPECT_EQ(CountSounds(), 4);
    EXPECT_EQ(gDirtyFlags, dirty);
    EXPECT_EQ(gSoundCurrentSlot, 0);
    EXPECT_STREQ(gSoundCurrentName, "Bell");
    // With the memory back, the same choice brings in all three.
    HeadlessDialogs().Queue({DialogPress(IDC_PICKMULTI_ALL), DialogPress(IDOK)});
    HeadlessQueueFileChoice(path);
    Command(SOUNDCMD_IMPORT);
    ASSERT_EQ(CountSounds(), 7);
    EXPECT_EQ(SoundName(4), "Stereo");
    EXPECT_EQ(SoundName(5), "Stereo L");
    EXPECT_EQ(SoundName(6), "Stereo R");
    EXPECT_EQ(Samples(6)[1], uint8_t(3 ^ 0x80));
}

// Export packs the chosen sounds in list order: the header, the records,
// -1, the name table with each group's slot renumbered 0, 1, ...; an unnamed
// sound goes with its default name.
TEST_F(SoundEditor, ExportPacksTheChosenSoundsWithTheirNames) {
    Bytes chunk = SampleSoundChunk();
    const std::string path = Write("S.SND", chunk);
    ASSERT_EQ(LoadSoundsFile(path.c_str()), 0);
    std::vector<T_PICKENTRY> list = {{"Sound 2", 1, 0}, {"Bell", 0, 0}, {nullptr, 0, 0}};
    int32_t size = 0;
    uint8_t* block = BuildSoundBlockForExport(list.data(), &size);
    ASSERT_NE(block, nullptr);
    Bytes want(chunk.begin(), chunk.begin() + 256);
    StoreU32(want.data(), 240, 256 + 16 + 17 + 2);
    const Bytes r1(chunk.begin() + 273, chunk.begin() + 289), r0(chunk.begin() + 256, chunk.begin() + 273);
    want.insert(want.end(), r1.begin(), r1.end());
    want.insert(want.end(), r0.begin(), r0.end());
    Put16(want, 0xFFFF);
    Put16(want, 0xFFFF);
    for (const Bytes& g : {NameGroup(0, "Sound 2"), NameGroup(1, "Bell")}) want.insert(want.end(), g.begin(), g.end());
    Put16(want, 0xFFFF);
    EXPECT_EQ(Bytes(block, block + size), want);
    EXPECT_EQ(list[0].value, 0);
    EXPECT_EQ(list[1].value, 1);
    FreeMemory(block);
}

// A run of the engine that ends inside the editor ends the editor's run: the
// next run enters it afresh.
TEST_F(SoundEditor, ARunThatEndsInTheEditorEndsTheEditorsRun) {
    ASSERT_EQ(LoadSoundsFile(Write("S.SND", SampleSoundChunk()).c_str()), 0);
    ASSERT_EQ(EnterSoundEditor(), 0);
    ASSERT_TRUE(gSoundEditorRunning);
    gSoundBlock = nullptr;  // its memory goes with the engine's
    gSoundBlockUsed = gSoundBlockCapacity = 0;
    RunExitRoutines();
    EXPECT_FALSE(gSoundEditorRunning);
    EXPECT_NE(gEditorKind, EDITOR_SOUND);
    EXPECT_EQ(gSoundEditBuffer, nullptr);
}

// Save Selection writes the sounds to a file and leaves the world's as they
// were: the unnamed one goes with its default name without getting a name
// record in the world (a change no undo step would hold).
TEST_F(SoundEditor, SaveSelectionLeavesTheWorldsSoundsAsTheyWere) {
    const Bytes chunk = SampleSoundChunk();
    ASSERT_EQ(LoadSoundsFile(Write("S.SND", chunk).c_str()), 0);
    ASSERT_EQ(EnterSoundEditor(), 0);
    const std::string out = e.file("OUT.SND");
    HeadlessQueueFileChoice(out);
    Command(COMMONCMD_SAVE_CLIP_ART);
    EXPECT_EQ(Bytes(gSoundBlock, gSoundBlock + gSoundBlockUsed), chunk);
    ExitSoundEditor();
    // The file: the sounds from the last slot to the first, the free slot left out.
    ASSERT_EQ(LoadSoundsFile(out.c_str()), 0);
    ASSERT_EQ(CountSounds(), 2);
    EXPECT_EQ(SoundName(0), "Sound 2");
    EXPECT_EQ(SoundName(1), "Bell");
    EXPECT_EQ(Samples(1), Signed8({1, 2, 3, -4, -5}));
}

// Save Sounds (the chosen sounds) and Sound File > Save As (the whole
// block) write the program's sound chunk: a name typed with another
// extension is asked about. OK writes the file under the name with ".SND"
// (the file of the name typed stays unwritten), Cancel writes nothing; a
// name typed without an extension takes the dialog's ".snd"; the file dialog offers
// "NOTNAMED" every time for Save Sounds, the name of the sound file loaded
// or last saved for Save As.
TEST_F(SoundEditor, SoundsSavedUnderANameOfAnotherKindAreAskedAbout) {
    const Bytes chunk = SampleSoundChunk();
    ASSERT_EQ(LoadSoundsFile(Write("S.SND", chunk).c_str()), 0);
    ASSERT_EQ(EnterSoundEditor(), 0);
    const std::string question =
        "Boom.wav would not be what its name says: sounds are saved in this program's own sound file format (.SND), "
        "not as WAVE or other sound files. Save them as Boom.SND?";
    const struct {
        const char* command;
        uint32_t code;
        const char* typed;
        uint32_t answer;  // 0: nothing asked
        const char* written;
        const char* offered;
    } cases[] = {
        {"Save Sounds", COMMONCMD_SAVE_CLIP_ART, "Boom.wav", RESULT_CANCEL, nullptr, "NOTNAMED"},
        {"Save Sounds", COMMONCMD_SAVE_CLIP_ART, "Boom.wav", RESULT_OK, "Boom.SND", "NOTNAMED"},
        {"Save Sounds", COMMONCMD_SAVE_CLIP_ART, "Bare", 0, "Bare.snd", "NOTNAMED"},
        {"Save As", COMMONCMD_SAVE_WORLD_CHUNK_AS, "Boom.wav", RESULT_CANCEL, nullptr, "S"},
        {"Save As", COMMONCMD_SAVE_WORLD_CHUNK_AS, "Boom.wav", RESULT_OK, "Boom.SND", "S"},
        {"Save As", COMMONCMD_SAVE_WORLD_CHUNK_AS, "Bare", 0, "Bare.snd", "Boom"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " as " + c.typed + (c.answer == RESULT_CANCEL ? ", Cancel" : ""));
        for (const char* name : {"Boom.wav", "Boom.SND", "Bare.snd"}) std::remove(e.file(name).c_str());
        HeadlessClearAlerts();
        HeadlessClearFileDialogs();
        if (c.answer) HeadlessQueueAlertAnswer(c.answer);
        HeadlessQueueFileChoice(e.file(c.typed));
        Command(c.code);
        HeadlessClearAlertAnswers();
        ASSERT_EQ(HeadlessFileDialogs().size(), 1u);
        EXPECT_EQ(HeadlessFileDialogs()[0].name, c.offered);
        std::vector<std::string> alerts;
        for (const HeadlessAlert& a : HeadlessAlerts()) alerts.push_back(a.text);
        EXPECT_EQ(alerts, c.answer ? std::vector<std::string>{question} : std::vector<std::string>{});
        EXPECT_FALSE(FileExists(e.file("Boom.wav")));
        for (const char* name : {"Boom.SND", "Bare.snd"}) {
            const bool written = c.written && std::string(c.written) == name;
            ASSERT_EQ(FileExists(e.file(name)), written) << name;
            if (!written) continue;
            // The file is a sound chunk holding the sounds.
            const Bytes saved = ReadBytes(e.file(name));
            ASSERT_GT(saved.size(), 256u);
            EXPECT_EQ(std::string(saved.begin() + 244, saved.begin() + 248), "SOUN");
        }
    }
    // The sounds themselves as they were (a save stamps the chunk's header).
    EXPECT_EQ(Bytes(gSoundBlock + 256, gSoundBlock + gSoundBlockUsed), Bytes(chunk.begin() + 256, chunk.end()));
}

// ---- the mode ------------------------------------------------------------------------------------------

// Entering lands on the first sound that is not a free slot; Next and
// Previous wrap and skip free slots; without sounds the status says so.
TEST_F(SoundEditor, NextAndPreviousWrapAndSkipFreeSlots) {
    ASSERT_EQ(EnterSoundEditor(), 0);
    EXPECT_EQ(gSoundEditRecord, nullptr);
    EXPECT_EQ(LoadI16(gSoundMenuData, SNDMENU_FLAGS) & SNDFLAG_NO_SOUND, SNDFLAG_NO_SOUND);
    EXPECT_STREQ(static_cast<const char*>(PtrOf(LoadU32(gSoundMenuData, SNDMENU_STATUS_TEXT))), "No sounds");
    ExitSoundEditor();

    // Slots: 0 "__EMPTY", 1 "Bell", 2 unnamed, 3 "__EMPTY".
    Bytes chunk = SoundHeader(0);
    for (const Bytes& r : {Record8({0}, '@'), Record8({1}, '@'), Record8({2}, '@'), Record8({0, 0}, '@')})
        chunk.insert(chunk.end(), r.begin(), r.end());
    Put16(chunk, 0xFFFF);
    StoreU32(chunk.data(), 240, uint32_t(chunk.size()));
    Put16(chunk, 0xFFFF);
    for (const Bytes& g : {NameGroup(0, "__EMPTY"), NameGroup(1, "Bell"), NameGroup(3, "__EMPTY")})
        chunk.insert(chunk.end(), g.begin(), g.end());
    Put16(chunk, 0xFFFF);
    ASSERT_EQ(LoadSoundsFile(Write("S.SND", chunk).c_str()), 0);
    ASSERT_EQ(EnterSoundEditor(), 0);
    EXPECT_EQ(gSoundCurrentSlot, 1);
    EXPECT_STREQ(gSoundCurrentName, "Bell");
    const std::pair<uint32_t, int> steps[] = {{SOUNDCMD_NEXT, 2}, {SOUNDCMD_NEXT, 1}, {SOUNDCMD_PREVIOUS, 2},
                                              {SOUNDCMD_PREVIOUS, 1}};
    for (auto [code, slot] : steps) {
        Command(code);
        EXPECT_EQ(gSoundCurrentSlot, slot);
    }
    EXPECT_STREQ(gSoundCurrentName, "Bell");
    EXPECT_EQ(LoadI16(gSoundMenuData, SNDMENU_NUMBER), 2);
}

// Leaving with an edit stores the work record into the block as one undo
// step; Undo in the editor puts the block's bytes back.
TEST_F(SoundEditor, LeavingStoresAnEditAsOneUndoStep) {
    const Bytes chunk = SampleSoundChunk();
    ASSERT_EQ(LoadSoundsFile(Write("S.SND", chunk).c_str()), 0);
    ASSERT_EQ(EnterSoundEditor(), 0);
    ASSERT_EQ(gSoundCurrentSlot, 0);
    WorkSamples()[2] = 99;
    gSoundEditModified = 1;
    ExitSoundEditor();
    Bytes want = chunk;
    want[256 + 12 + 2] = 99;
    EXPECT_EQ(Bytes(gSoundBlock, gSoundBlock + gSoundBlockUsed), want);
    ASSERT_EQ(EnterSoundEditor(), 0);
    EXPECT_EQ(WorkSamples()[2], 99);
    WorkSamples()[0] = 50;
    gSoundEditModified = 1;
    StoreEditedSound();
    Command(COMMONCMD_UNDO);
    EXPECT_EQ(Bytes(gSoundBlock, gSoundBlock + gSoundBlockUsed), want);
}

// Another sound file opened leaves nothing to undo: the steps before were
// of the sounds it replaced. (The edit is stored and the changes discarded
// on the way.)
TEST_F(SoundEditor, OpeningASoundFileLeavesNothingToUndo) {
    ASSERT_EQ(LoadSoundsFile(Write("S.SND", SampleSoundChunk()).c_str()), 0);
    ASSERT_EQ(EnterSoundEditor(), 0);
    Command(SOUNDCMD_SELECT_ALL);
    Command(SOUNDCMD_REVERSE);
    ASSERT_EQ(Samples(0), Signed8({1, 2, 3, -4, -5}));
    ASSERT_EQ(Bytes(WorkSamples(), WorkSamples() + 5), Signed8({-5, -4, 3, 2, 1}));
    Bytes other = SoundHeader(0);
    const Bytes record = Record8({10, 20, 30, 40, 50, 60}, '@');
    other.insert(other.end(), record.begin(), record.end());
    Put16(other, 0xFFFF);
    const std::string path = Write("T.SND", other);
    HeadlessQueueAlertAnswer(RESULT_THIRD);  // the changes to the sounds: Discard
    HeadlessQueueFileChoice(path);
    Command(COMMONCMD_LOAD_WORLD_CHUNK);
    ASSERT_EQ(Bytes(gSoundBlock, gSoundBlock + gSoundBlockUsed), other);
    ASSERT_EQ(Bytes(WorkSamples(), WorkSamples() + 6), Signed8({10, 20, 30, 40, 50, 60}));
    for (int undo = 0; undo < 3; ++undo) {
        SCOPED_TRACE(undo);
        Command(COMMONCMD_UNDO);
        EXPECT_EQ(Bytes(gSoundBlock, gSoundBlock + gSoundBlockUsed), other);
        ASSERT_NE(WorkSamples(), nullptr);
        EXPECT_EQ(Bytes(WorkSamples(), WorkSamples() + 6), Signed8({10, 20, 30, 40, 50, 60}));
    }
}

// Import Sound stores an edit and merges the file's sounds in front of the
// name table, which no undo step holds: nothing is left to undo. (The
// journal is empty when the import starts, so that it asks nothing: the
// reverse is undone, and the edit stored is one whose step was lost.)
TEST_F(SoundEditor, ImportingASoundLeavesNothingToUndo) {
    ASSERT_EQ(LoadSoundsFile(Write("S.SND", SampleSoundChunk()).c_str()), 0);
    ASSERT_EQ(EnterSoundEditor(), 0);
    Command(SOUNDCMD_SELECT_ALL);
    Command(SOUNDCMD_REVERSE);
    Command(COMMONCMD_UNDO);
    // An edit whose step the journal could not keep.
    WorkSamples()[0] = 9;
    gSoundEditModified = 1;
    const std::string path = Write("TICK.WAV", Wave(1, 8, 11025, {0x90, 0x70}, false, false));
    HeadlessQueueFileChoice(path);
    Command(SOUNDCMD_IMPORT);
    ASSERT_EQ(CountSounds(), 4);
    const Bytes imported(gSoundBlock, gSoundBlock + gSoundBlockUsed);
    EXPECT_EQ(SoundRecord(0)[12], 9);
    for (int undo = 0; undo < 2; ++undo) {
        SCOPED_TRACE(undo);
        Command(COMMONCMD_UNDO);
        EXPECT_EQ(Bytes(gSoundBlock, gSoundBlock + gSoundBlockUsed), imported);
        std::string why;
        EXPECT_EQ(CheckSoundChunk(gSoundBlock, gSoundBlockUsed, &why), 0) << why;
    }
}

// An edit stored on the way to the next sound and then undone with that
// step is still the work copy's: the next change of sound stores it again
// rather than losing it.
TEST_F(SoundEditor, AnEditWhoseStoreIsUndoneIsStoredAgain) {
    ASSERT_EQ(LoadSoundsFile(Write("S.SND", SampleSoundChunk()).c_str()), 0);
    ASSERT_EQ(EnterSoundEditor(), 0);
    Command(SOUNDCMD_SELECT_ALL);
    Command(SOUNDCMD_REVERSE);
    Command(SOUNDCMD_NEXT);  // the edit stored, then sound 1
    ASSERT_EQ(gSoundCurrentSlot, 1);
    ASSERT_EQ(Samples(0), Signed8({-5, -4, 3, 2, 1}));
    Command(COMMONCMD_UNDO);  // back to sound 0
    Command(COMMONCMD_UNDO);  // the store taken back: the edit is the work copy's alone
    ASSERT_EQ(gSoundCurrentSlot, 0);
    ASSERT_EQ(Samples(0), Signed8({1, 2, 3, -4, -5}));
    ASSERT_EQ(Bytes(WorkSamples(), WorkSamples() + 5), Signed8({-5, -4, 3, 2, 1}));
    Command(SOUNDCMD_NEXT);
    EXPECT_EQ(Samples(0), Signed8({-5, -4, 3, 2, 1}));
}

// Duplicate of a silent sound (into the free slot 1, named "Copy"), then a
// command that changes none of its samples: Sample Pitch answered OK with
// the code unchanged, or a Low Pass of the silence. Undo: the duplicate
// goes, slot 1 is free again and Hush current as before the Duplicate;
// nothing of it is left to undo.
TEST_F(SoundEditor, UndoTakesBackADuplicateAfterACommandThatChangedNothing) {
    // Slot 0 "Hush", four silent samples; slot 1 free (one sample); the names behind the list.
    Bytes chunk = SoundHeader(0);
    for (const Bytes& r : {Record8({0, 0, 0, 0}, '@'), Record8({0}, '@')}) chunk.insert(chunk.end(), r.begin(), r.end());
    Put16(chunk, 0xFFFF);
    StoreU32(chunk.data(), 240, uint32_t(chunk.size()));
    Put16(chunk, 0xFFFF);
    for (const Bytes& g : {NameGroup(0, "Hush"), NameGroup(1, "__EMPTY")}) chunk.insert(chunk.end(), g.begin(), g.end());
    Put16(chunk, 0xFFFF);
    const struct {
        const char* name;
        uint32_t code;
    } cases[] = {{"Sample Pitch", SOUNDCMD_SAMPLE_PITCH}, {"Low Pass", SOUNDCMD_LOW_PASS}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FreeSounds();
        ASSERT_EQ(LoadSoundsFile(Write("S.SND", chunk).c_str()), 0);
        ASSERT_EQ(EnterSoundEditor(), 0);
        ASSERT_EQ(gSoundCurrentSlot, 0);
        HeadlessDialogs().Queue({DialogSetText(IDC_SOUND_NAME_EDIT, "Copy"), DialogPress(IDOK)});
        Command(SOUNDCMD_DUPLICATE);
        ASSERT_EQ(gSoundCurrentSlot, 1);
        ASSERT_EQ(SoundName(1), "Copy");
        ASSERT_EQ(Samples(1), Bytes(4, 0));
        HeadlessDialogs().Queue({DialogPress(IDOK)});
        Command(c.code);
        ASSERT_EQ(Samples(1), Bytes(4, 0));
        HeadlessClearAlerts();
        Command(COMMONCMD_UNDO);
        EXPECT_EQ(Bytes(gSoundBlock, gSoundBlock + gSoundBlockUsed), chunk);
        EXPECT_EQ(gSoundCurrentSlot, 0);
        EXPECT_STREQ(gSoundCurrentName, "Hush");
        Command(COMMONCMD_UNDO);
        EXPECT_EQ(Bytes(gSoundBlock, gSoundBlock + gSoundBlockUsed), chunk);
        for (const HeadlessAlert& a : HeadlessAlerts()) EXPECT_NE(a.text, Msg(MSG_UNDO_DAMAGED));
        ExitSoundEditor();
    }
}

// Both sounds deleted (the block goes with the last named one), a sound
// created (0.01 seconds: 2/256 s, (2 x 11025 + 128) / 256 = 86 silent
// samples) and undone, which leaves the
// created sound's free slot; a Low Pass of its silence, Previous (the edit
// stored into the free slot: no named sound is left and the block goes
// again), Undo: nothing is left to undo, and no step points into the block
// that went.
TEST_F(SoundEditor, TheBlockFreedByAStoredEditLeavesNoStepBehind) {
    ASSERT_EQ(LoadSoundsFile(Write("S.SND", SampleSoundChunk()).c_str()), 0);
    ASSERT_EQ(EnterSoundEditor(), 0);
    Command(SOUNDCMD_DELETE);
    ASSERT_EQ(gSoundCurrentSlot, 1);
    Command(SOUNDCMD_DELETE);
    ASSERT_EQ(gSoundBlock, nullptr);
    HeadlessDialogs().Queue({DialogPress(IDC_SOUND_8_BITS), DialogSetText(IDC_SOUND_LENGTH_EDIT, "0.01"), DialogPress(IDOK)});
    HeadlessDialogs().Queue({DialogSetText(IDC_SOUND_NAME_EDIT, "Tone"), DialogPress(IDOK)});
    Command(SOUNDCMD_CREATE);
    ASSERT_EQ(CountSounds(), 1);
    ASSERT_EQ(SoundName(0), "Tone");
    ASSERT_EQ(gSoundTotalSamples, 86);
    Command(COMMONCMD_UNDO);
    ASSERT_EQ(SoundName(0), "__EMPTY");
    HeadlessDialogs().Queue({DialogPress(IDOK)});
    Command(SOUNDCMD_LOW_PASS);
    Command(SOUNDCMD_PREVIOUS);
    EXPECT_EQ(gSoundBlock, nullptr);
    HeadlessClearAlerts();
    Command(COMMONCMD_UNDO);
    for (const HeadlessAlert& a : HeadlessAlerts()) EXPECT_NE(a.text, Msg(MSG_UNDO_DAMAGED));
    EXPECT_EQ(gSoundBlock, nullptr);
    EXPECT_EQ(gSoundEditRecord, nullptr);
}

// A paste inserted at the mark selects what it inserted; undone, the sound is
// shorter than that block, which goes with the mark.
TEST_F(SoundEditor, UndoDropsABlockBeyondTheSound) {
    ASSERT_EQ(LoadSoundsFile(Write("S.SND", SampleSoundChunk()).c_str()), 0);
    ASSERT_EQ(EnterSoundEditor(), 0);
    Command(SOUNDCMD_SELECT_ALL);
    Command(SOUNDCMD_COPY);
    Command(SOUNDCMD_HIDE_BLOCK);
    gSoundMark = 4;  // as a press on the last sample leaves it
    Command(SOUNDCMD_PASTE);
    ASSERT_EQ(gSoundTotalSamples, 10);
    ASSERT_EQ(gSoundBlockStart, 4);
    ASSERT_EQ(gSoundBlockEnd, 8);
    Command(COMMONCMD_UNDO);
    EXPECT_EQ(gSoundTotalSamples, 5);
    EXPECT_EQ(gSoundBlockStart, -1);
    EXPECT_EQ(gSoundBlockEnd, -1);
    EXPECT_EQ(gSoundMark, -1);
}

// Select Whole Sound on a sound of no samples selects nothing.
TEST_F(SoundEditor, ASoundOfNoSamplesHasNoWholeBlock) {
    Bytes chunk = SoundHeader(0);
    const Bytes record = Record8({}, '@');
    chunk.insert(chunk.end(), record.begin(), record.end());
    Put16(chunk, 0xFFFF);
    ASSERT_EQ(LoadSoundsFile(Write("S.SND", chunk).c_str()), 0);
    ASSERT_EQ(EnterSoundEditor(), 0);
    ASSERT_EQ(gSoundTotalSamples, 0);
    Command(SOUNDCMD_SELECT_ALL);
    EXPECT_EQ(gSoundBlockStart, -1);
    EXPECT_EQ(gSoundBlockEnd, -1);
}

// ---- the view --------------------------------------------------------------------------------------------

// A sound of as many samples as the screen is wide: column x shows sample x
// as a line from the middle (H - 20) / 2 to middle + value in colour 13 on
// the background; the mark's line is colour 15 from 15 to H - 25, drawn in
// the first column whose sample reaches it; the block fills its columns in
// colour 2.
TEST_F(SoundEditor, TheWaveformDrawsHandWorkedPixels) {
    ASSERT_EQ(EnterSoundEditor(), 0);
    const T_SCREENDESC* s = CurrentScreen();
    ASSERT_NE(s, nullptr);
    const int w = s->width, h = s->height, mid = (h - 20) / 2;
    std::vector<uint8_t> samples(size_t(w), 0);
    samples[1] = 5, samples[2] = uint8_t(int8_t(-3));
    Bytes rec;
    Put16(rec, 0), Put32(rec, uint32_t(12 + w)), rec.push_back('@'), rec.push_back(0), Put32(rec, 3);
    rec.insert(rec.end(), samples.begin(), samples.end());
    ASSERT_EQ(SetSoundSlot(rec.data(), "Ramp", -1), 0);
    SelectSound(0);
    gCnfgSettings[SETTINGS_WAVEFORM_BACKGROUND] = 7;
    gSoundMark = 4;
    DrawWaveform(0);
    T_DISPLAYSURFACE d = DisplayDeviceSurface();
    auto px = [&](int x, int y) { return d.pixels[y * d.width + x]; };
    EXPECT_EQ(px(1, mid), 13);
    EXPECT_EQ(px(1, mid + 5), 13);
    EXPECT_EQ(px(1, mid + 6), 7);
    EXPECT_EQ(px(1, mid - 1), 7);
    EXPECT_EQ(px(2, mid - 3), 13);
    EXPECT_EQ(px(2, mid - 4), 7);
    EXPECT_EQ(px(4, 15), 15);
    EXPECT_EQ(px(4, h - 25), 15);
    EXPECT_EQ(px(4, 14), 7);
    EXPECT_EQ(px(w - 1, mid), 7);  // the last column is not drawn

    gSoundMark = -1;
    gSoundBlockStart = 10, gSoundBlockEnd = 12;
    DrawWaveform(0);
    d = DisplayDeviceSurface();
    EXPECT_EQ(px(10, 15), 2);
    EXPECT_EQ(px(12, h - 25), 2);
    EXPECT_EQ(px(13, 15), 7);
    EXPECT_EQ(px(9, 15), 7);
}

// A press in the waveform marks the sample under the pointer; dragging makes
// the block between the press and the pointer; zoom in stops at the screen's
// width; the status shows the length of a 16-bit sound in words and seconds.
TEST_F(SoundEditor, ThePointerMarksAndSelectsAndTheStatusShowsTheLength) {
    ASSERT_EQ(EnterSoundEditor(), 0);
    const int w = CurrentScreen()->width;
    Bytes rec;
    Put16(rec, 1), Put32(rec, 12 + 2 * 4410), rec.push_back('4'), rec.push_back(0), Put32(rec, 3);
    rec.resize(rec.size() + 2 * 4410, 0);
    ASSERT_EQ(SetSoundSlot(rec.data(), "Long", -1), 0);
    SelectSound(0);
    EXPECT_EQ(LoadI32(gSoundMenuData, SNDMENU_LENGTH), -4410);
    float seconds;
    std::memcpy(&seconds, gSoundMenuData + SNDMENU_SECONDS, 4);
    EXPECT_FLOAT_EQ(seconds, 0.2f);
    EXPECT_NE(std::string(static_cast<const char*>(PtrOf(LoadU32(gSoundMenuData, SNDMENU_STATUS_TEXT))))
                  .find("Length: 4410 words, 0.20 sec"),
              std::string::npos);

    // The whole sound on the screen: x = 100 is sample (4409 * 100 + w / 2) / w.
    PointerDeviceSet(100, 50, 0);
    Command(SOUNDCMD_VIEW_PRESS);
    EXPECT_EQ(gSoundMark, (4409 * 100 + w / 2) / w);
    EXPECT_EQ(gSoundBlockStart, -1);
    // Pressed at 100, dragged to 40 while held, released there.
    HeadlessPostPerPump([] { PointerDeviceSet(40, 50, 1); });
    HeadlessPostPerPump([] { PointerDeviceSet(40, 50, 0); });
    PointerDeviceSet(100, 50, 1);
    Command(SOUNDCMD_VIEW_PRESS);
    EXPECT_EQ(gSoundBlockStart, (4409 * 40 + w / 2) / w);
    EXPECT_EQ(gSoundBlockEnd, (4409 * 100 + w / 2) / w);
    EXPECT_EQ(gSoundMark, gSoundBlockStart);

    for (int i = 0; i < 8; ++i) Command(SOUNDCMD_ZOOM_IN);
    EXPECT_EQ(gSoundViewSamples, w);
    Command(SOUNDCMD_ZOOM_OUT);
    EXPECT_EQ(gSoundViewSamples, 2 * w);
}

// Play hands the device the current sound (or the block) and starts it at
// the play note; the work record is as it was afterwards; Stop ends it; the
// dummy driver has no capture device, which Record says.
TEST_F(SoundEditor, PlayStopAndRecordGoThroughTheDevice) {
    ASSERT_EQ(gSoundDeviceCount, 1);
    Bytes rec;
    Put16(rec, 0), Put32(rec, 12 + 22050), rec.push_back('@'), rec.push_back(0), Put32(rec, 3);
    for (int i = 0; i < 22050; ++i) rec.push_back(uint8_t(i));
    ASSERT_EQ(SetSoundSlot(rec.data(), "Hum", -1), 0);
    ASSERT_EQ(EnterSoundEditor(), 0);
    const Bytes work(gSoundEditRecord, gSoundEditRecord + rec.size());
    gSoundBlockStart = 100, gSoundBlockEnd = 20099;
    Command(SOUNDCMD_PLAY);
    EXPECT_EQ(gSoundPlayState, SOUNDPLAY_PLAYING);
    T_SOUNDVOICE voice{};
    ASSERT_TRUE(SoundDeviceVoice(gSoundVoice, &voice));
    EXPECT_EQ(voice.note, 64);
    EXPECT_EQ(voice.channel, 0);
    EXPECT_EQ(Bytes(gSoundEditRecord, gSoundEditRecord + rec.size()), work);
    Command(SOUNDCMD_STOP);
    EXPECT_EQ(gSoundPlayState, SOUNDPLAY_STOPPED);
    EXPECT_EQ(SoundDeviceVoiceCount(), 0);

    // Record: SDL's dummy driver has a capture device, which fills the
    // samples in place until Stop; a silent device (no audio at all) has
    // none, which Record says.
    HeadlessClearAlerts();
    Command(SOUNDCMD_RECORD);
    if (SoundDeviceIsSilent()) {
        EXPECT_EQ(gSoundPlayState, SOUNDPLAY_STOPPED);
        ASSERT_FALSE(HeadlessAlerts().empty());
        EXPECT_EQ(HeadlessAlerts().back().text, "There is no sound capture device: nothing can be recorded.");
    } else {
        EXPECT_EQ(gSoundPlayState, SOUNDPLAY_RECORDING);
        EXPECT_GE(gSoundVoice, 0);
        EXPECT_TRUE(HeadlessAlerts().empty());
        Command(SOUNDCMD_STOP);
        EXPECT_EQ(gSoundPlayState, SOUNDPLAY_STOPPED);
    }
}
