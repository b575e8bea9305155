// The sound editor's commands that change samples and slots, on the real
// engine with the headless host (its scripted dialogs answer the editor's
// dialogues): block editing and the clipboard with hand-worked samples and
// Undo back to the bytes before; the transform on hand-worked signals; the
// filters measured by the energy they keep; creating, duplicating, renaming
// and deleting sounds; the pitches and resampling.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "devices/builtin_devices.h"
#include "editors/sound/sound_commands.h"
#include "editors/sound/sound_data.h"
#include "editors/sound/sound_import.h"
#include "editors/sound/sound_edit.h"
#include "editors/sound/sound_editor.h"
#include "editors/sound/sound_view.h"
#include "engine/core/bytes.h"
#include "engine/core/device_library.h"
#include "engine/core/engine_state.h"
#include "engine/core/undo.h"
#include "engine/dialogue/field_utils.h"
#include "engine/dialogue/resources.h"
#include "engine/media_editor_services.h"
#include "engine/shell_services.h"
#include "engine/storage/file_commands.h"
#include "host/headless/headless_host.h"
#include "shell/core/sound_dialogs.h"
#include "tests/editors/sound/sound_bytes.h"
#include "tests/support/shipped_files.h"
#include "tests/support/test_support.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// A chunk of the given records, each named ("" leaves it unnamed).
Bytes Chunk(const std::vector<Bytes>& records, const std::vector<std::string>& names) {
    Bytes c = SoundHeader(0);
    for (const Bytes& r : records) c.insert(c.end(), r.begin(), r.end());
    Put16(c, 0xFFFF);
    StoreU32(c.data(), 240, uint32_t(c.size()));
    Put16(c, 0xFFFF);
    for (size_t i = 0; i < names.size(); ++i)
        if (!names[i].empty()) {
            const Bytes g = NameGroup(int(i), names[i]);
            c.insert(c.end(), g.begin(), g.end());
        }
    Put16(c, 0xFFFF);
    return c;
}

Bytes Record8Of(const std::vector<int>& samples, uint8_t code) {
    Bytes r;
    Put16(r, 0), Put32(r, uint32_t(12 + samples.size()));
    r.push_back(code), r.push_back(0), Put32(r, 3);
    for (int s : samples) r.push_back(uint8_t(int8_t(s)));
    return r;
}
Bytes Record16Of(const std::vector<int>& samples, uint8_t code) {
    Bytes r;
    Put16(r, 1), Put32(r, uint32_t(12 + 2 * samples.size()));
    r.push_back(code), r.push_back(0), Put32(r, 3);
    for (int s : samples) Put16(r, s);
    return r;
}

std::vector<int> Ramp(int count, int first) {
    std::vector<int> v;
    for (int i = 0; i < count; ++i) v.push_back(first + i);
    return v;
}

std::vector<int> Cut(std::vector<int> v, int from, int to) {
    v.erase(v.begin() + from, v.begin() + to + 1);
    return v;
}

const T_SCRIPTEDCONTROL* Control(const T_SCRIPTEDRUN& run, int32_t id) {
    for (const T_SCRIPTEDCONTROL& c : run.controls)
        if (c.id == id) return &c;
    return nullptr;
}

struct SoundBlockEdit : ::testing::Test {
    struct DummyAudio {
        DummyAudio() { setenv("SDL_AUDIODRIVER", "dummy", 1); }
        ~DummyAudio() { unsetenv("SDL_AUDIODRIVER"); }
    } audio;
    ShippedEngine e;
    void SetUp() override {
        FreeSounds();
        gDirtyFlags = 0;
        gSoundScriptMode = 1;
        gSoundPlayNote = kSoundDefaultPlayNote;
        HeadlessClearAlerts();
        HeadlessDialogs().ClearRuns();
    }
    void TearDown() override {
        if (gSoundEditorRunning) ExitSoundEditor();
        gSoundScriptMode = 0;
        FreeSounds();
        FreeMemory(gEditorClipboard);
        gEditorClipboard = nullptr;
        gEditorClipboardKind = -1;
        gEditorClipboardSize = 0;
    }
    static void FreeSounds() {
        FreeMemory(gSoundBlock);
        gSoundBlock = nullptr;
        gSoundBlockUsed = gSoundBlockCapacity = 0;
    }
    // Loads the chunk and enters the editor on slot 0.
    void Open(const Bytes& chunk) {
        const std::string path = e.file("S.SND");
        WriteBytes(path, chunk);
        ASSERT_EQ(LoadSoundsFile(path.c_str()), 0);
        ASSERT_EQ(EnterSoundEditor(), 0);
        ASSERT_NE(gSoundEditRecord, nullptr);
    }
    static void Command(uint32_t code) {
        // Past the repeat guard of the last command, an earlier test's too:
        // the clock goes on from test to test.
        static uint32_t clock = 0;
        clock += 10000;
        gTimingDeviceStatus->milliseconds = clock;
        DispatchSoundCommand(code);
    }
    static Bytes Work() { return Bytes(gSoundEditRecord, gSoundEditRecord + LoadI32(gSoundEditRecord, 2)); }
    static std::vector<int> Samples() {
        std::vector<int> v;
        const bool sixteen = LoadI16(gSoundEditRecord, 0) == 1;
        for (int i = 0; i < gSoundTotalSamples; ++i)
            v.push_back(sixteen ? LoadI16(gSoundEditRecord, 12 + 2 * i) : int8_t(gSoundEditRecord[12 + i]));
        return v;
    }
    static void Block(int start, int end) {
        gSoundBlockStart = start;
        gSoundBlockEnd = end;
    }
    static std::vector<std::string> Alerts() {
        std::vector<std::string> out;
        for (const HeadlessAlert& a : HeadlessAlerts()) out.push_back(a.text);
        return out;
    }
};

// ---- block editing ------------------------------------------------------------------------------------

// Each command on an 8-bit sound of 80 samples -40 .. 39 (block and mark as
// given) leaves the hand-worked samples; Undo gives back the record's bytes.
TEST_F(SoundBlockEdit, BlockCommandsGiveHandWorkedSamplesAndUndoRestoresThem) {
    const std::vector<int> v = Ramp(80, -40);
    std::vector<int> reversed = v;
    std::reverse(reversed.begin() + 2, reversed.begin() + 6);
    std::vector<int> cropped = {v.begin() + 10, v.begin() + 20};
    cropped.resize(64, 0);  // a record keeps at least 64 sample bytes
    std::vector<int> fadeIn = v, fadeOut = v;
    // v[0..4] = -40 .. -36 over s = 0, e = 4: v x i / 4 and (4 - i) x v / 4, toward zero.
    const int in[] = {0, -9, -19, -27, -36}, out[] = {-40, -29, -19, -9, 0};
    for (int i = 0; i < 5; ++i) fadeIn[i] = in[i], fadeOut[i] = out[i];
    std::vector<int> pasted = v;  // Copy of 10..13, then Paste with no block at the mark 70
    pasted.insert(pasted.begin() + 70, v.begin() + 10, v.begin() + 14);
    struct Case {
        const char* name;
        std::function<void()> act;
        std::vector<int> want;
    };
    const Case cases[] = {
        {"delete", [] { Block(10, 19); Command(SOUNDCMD_DELETE_BLOCK); }, Cut(v, 10, 19)},
        {"crop", [] { Block(10, 19); Command(SOUNDCMD_CROP); }, cropped},
        {"crop at the start", [] { Block(0, 69); Command(SOUNDCMD_CROP); }, {v.begin(), v.begin() + 70}},
        {"reverse", [] { Block(2, 5); Command(SOUNDCMD_REVERSE); }, reversed},
        {"fade in", [] { Block(0, 4); Command(SOUNDCMD_FADE_IN); }, fadeIn},
        {"fade out", [] { Block(0, 4); Command(SOUNDCMD_FADE_OUT); }, fadeOut},
        {"cut", [] { Block(30, 39); Command(SOUNDCMD_CUT); }, Cut(v, 30, 39)},
        {"copy and paste at the mark",
         [] {
             Block(10, 13);
             Command(SOUNDCMD_COPY);
             Block(-1, -1);
             gSoundMark = 70;
             Command(SOUNDCMD_PASTE);
         },
         pasted},
        {"delete all but three", [] { Block(3, 79); Command(SOUNDCMD_DELETE_BLOCK); },
         [&] {
             std::vector<int> w = {v.begin(), v.begin() + 3};
             w.resize(64, 0);
             return w;
         }()},
        {"a block past the end", [] { Block(70, 80); Command(SOUNDCMD_DELETE_BLOCK); }, v},
    };
    Open(Chunk({Record8Of(v, '@')}, {"Ramp"}));
    const Bytes before = Work();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gSoundMark = -1;
        c.act();
        EXPECT_EQ(Samples(), c.want);
        Command(COMMONCMD_UNDO);
        EXPECT_EQ(Work(), before);
        EXPECT_EQ(gSoundTotalSamples, 80);
    }
}

// Rescale: an 8-bit peak of 64 doubles (rounded), a peak of 127 changes
// nothing; a 16-bit block is scaled to 32767.
TEST_F(SoundBlockEdit, RescaleBringsThePeakToFullScale) {
    Open(Chunk({Record8Of({64, -64, 32, 1, 127}, '@'), Record16Of({1000, -500, 3}, '@')}, {"A", "B"}));
    Block(0, 3);
    Command(SOUNDCMD_RESCALE);
    // (32 + v x 127) / 64: 127, -126, 64, 2.
    EXPECT_EQ(Samples(), (std::vector<int>{127, -126, 64, 2, 127}));
    Block(-1, -1);
    const Bytes full = Work();
    Command(SOUNDCMD_RESCALE);
    EXPECT_EQ(Work(), full);
    SelectSound(1);
    Command(SOUNDCMD_RESCALE);
    // (500 + v x 32767) / 1000: 32767, -16383, 98.
    EXPECT_EQ(Samples(), (std::vector<int>{32767, -16383, 98}));
}

// Add and Merge: sums wrap without clamping; a clip shorter than the block is
// stretched by repeating samples; a clip of a 22050 Hz sound inserted into an
// 11025 Hz one keeps every other sample.
TEST_F(SoundBlockEdit, AddMergeAndPasteOfAnotherRate) {
    Open(Chunk({Record8Of({100, 100, 0, 0, 0, 0, 9, 9}, '@'), Record8Of({10, 20, 30, 40, 50, 60, 70, 80}, '4')},
               {"Own", "Fast"}));
    Block(0, 1);
    Command(SOUNDCMD_COPY);
    Command(SOUNDCMD_PASTE_ADD);  // (100 x 2 + 100 x 2) / 2 = 200: -56 as a signed byte
    EXPECT_EQ(Samples(), (std::vector<int>{-56, -56, 0, 0, 0, 0, 9, 9}));
    Block(2, 5);
    gEditorClipboardSize = 4 + 2;
    static_cast<uint8_t*>(gEditorClipboard)[4] = 10;
    static_cast<uint8_t*>(gEditorClipboard)[5] = 20;
    Command(SOUNDCMD_PASTE_MERGE);  // clip samples 0, 0, 1, 1 over zeros: 5, 5, 10, 10
    EXPECT_EQ(Samples(), (std::vector<int>{-56, -56, 5, 5, 10, 10, 9, 9}));
    SelectSound(1);
    Block(0, 7);
    Command(SOUNDCMD_COPY);
    SelectSound(0);
    Command(SOUNDCMD_PASTE);  // at sample 0: 8 x 5512 / 11025, about 4 samples, t = 2
    EXPECT_EQ(Samples(), (std::vector<int>{10, 30, 50, 70, -56, -56, 5, 5, 10, 10, 9, 9}));
    EXPECT_EQ(gSoundBlockStart, 0);
    EXPECT_EQ(gSoundBlockEnd, 3);
}

// Paste without a sound in the clipboard, and a paste that would make the
// record longer than a sound may be, each get their message and change
// nothing.
TEST_F(SoundBlockEdit, PasteRefusalsChangeNothing) {
    Open(Chunk({Record8Of(Ramp(10, 0), '@')}, {"A"}));
    const Bytes before = Work();
    Command(SOUNDCMD_PASTE);
    Block(0, 1);
    Command(SOUNDCMD_COPY);
    Block(-1, -1);
    gEditorClipboardSize = 0x7FFFFFF0;  // as if the clip were huge: only its head is read
    Command(SOUNDCMD_PASTE);
    gEditorClipboardSize = 6;
    EXPECT_EQ(Work(), before);
    EXPECT_EQ(Alerts(), (std::vector<std::string>{"The clipboard holds no sound. Copy or cut a block of samples first.",
                                                  "The sound would become too long for one sound (at most 1 GB of "
                                                  "samples). Nothing was changed."}));
}

// ---- the transform and the filters -----------------------------------------------------------------------

TEST(SoundFft, HandWorkedSignalsGiveTheirBins) {
    float re[16], im[16];
    // Orders outside 1 .. 10 and null arrays are refused and change nothing.
    std::fill(re, re + 16, 3.0f), std::fill(im, im + 16, 0.0f);
    EXPECT_EQ(ComputeFft(re, im, 0, 0), -1);
    EXPECT_EQ(ComputeFft(re, im, 11, 0), -1);
    EXPECT_EQ(ComputeFft(nullptr, im, 2, 0), -1);
    EXPECT_EQ(re[0], 3.0f);
    // Order 1: one butterfly.
    re[0] = 1, re[1] = 2, im[0] = im[1] = 0;
    ASSERT_EQ(ComputeFft(re, im, 1, 0), 0);
    EXPECT_FLOAT_EQ(re[0], 3); EXPECT_FLOAT_EQ(re[1], -1);
    // An impulse: every bin 1. DC of 1: bin 0 holds N.
    std::fill(re, re + 8, 0.0f), std::fill(im, im + 8, 0.0f), re[0] = 1;
    ASSERT_EQ(ComputeFft(re, im, 3, 0), 0);
    for (int k = 0; k < 8; ++k) { EXPECT_NEAR(re[k], 1, 1e-6); EXPECT_NEAR(im[k], 0, 1e-6); }
    std::fill(re, re + 8, 1.0f), std::fill(im, im + 8, 0.0f);
    ASSERT_EQ(ComputeFft(re, im, 3, 0), 0);
    EXPECT_NEAR(re[0], 8, 1e-5);
    for (int k = 1; k < 8; ++k) EXPECT_NEAR(std::hypot(re[k], im[k]), 0, 1e-5);
    // sin(2 pi 2 n / 16): -8i at bin 2, +8i at bin 14, nothing elsewhere.
    float x[16];
    for (int n = 0; n < 16; ++n) x[n] = re[n] = float(std::sin(2 * kPi * 2 * n / 16)), im[n] = 0;
    ASSERT_EQ(ComputeFft(re, im, 4, 1), 0);
    for (int k = 0; k < 16; ++k) {
        EXPECT_NEAR(re[k], 0, 1e-5) << k;
        EXPECT_NEAR(im[k], k == 2 ? -8 : k == 14 ? 8 : 0, 1e-5) << k;
    }
    // Bit 15 selects the inverse: the input comes back.
    ASSERT_EQ(ComputeFft(re, im, 4, 0x8000), 0);
    for (int n = 0; n < 16; ++n) { EXPECT_NEAR(re[n], x[n], 1e-6); EXPECT_NEAR(im[n], 0, 1e-6); }
}

// A round trip of 1024 points of noise comes back within float rounding.
TEST(SoundFft, ForwardThenInverseReturnsTheInput) {
    std::vector<float> re(1024), im(1024), x(1024), y(1024);
    uint32_t seed = 7;
    for (int i = 0; i < 1024; ++i) {
        seed = seed * 1103515245u + 12345u;
        x[i] = re[i] = float(int(seed >> 16) % 2000 - 1000);
        y[i] = im[i] = float(int(seed >> 8) % 200 - 100);
    }
    ASSERT_EQ(ComputeFft(re.data(), im.data(), 10, 0), 0);
    ASSERT_EQ(ComputeFft(re.data(), im.data(), 10, -1), 0);
    for (int i = 0; i < 1024; ++i) { EXPECT_NEAR(re[i], x[i], 0.02); EXPECT_NEAR(im[i], y[i], 0.02); }
}

TEST(SoundFilterCurves, CornersOfZeroKeepDcOrEverything) {
    float h[kFilterCurveSize];
    LowPassCurve(0, 1, h);
    EXPECT_EQ(h[0], 1); EXPECT_EQ(h[256], 1); EXPECT_EQ(h[1], 0); EXPECT_EQ(h[128], 0); EXPECT_EQ(h[255], 0);
    HighPassCurve(0, 1, h);
    for (int k = 0; k <= 256; ++k) EXPECT_EQ(h[k], 1) << k;
    // -12 dB: the fourth power of c / (c + k), mirrored.
    LowPassCurve(1200, 4, h);
    const double c = 1200 * 0.02322;
    EXPECT_NEAR(h[10], std::pow(c / (c + 10), 4), 1e-6);
    EXPECT_EQ(h[246], h[10]);
}

// Energy of a sine kept by each filter, in its band and out of it.
TEST_F(SoundBlockEdit, FiltersKeepASineInTheirBandAndRemoveOneOutside) {
    auto sine = [](double hz) {
        std::vector<int> v;
        for (int i = 0; i < 2048; ++i) v.push_back(int(std::lround(8000 * std::sin(2 * kPi * hz * i / 11025))));
        return v;
    };
    auto energy = [](const std::vector<int>& v) {
        double sum = 0;
        for (size_t i = 256; i + 256 < v.size(); ++i) sum += double(v[i]) * v[i];
        return sum;
    };
    struct Case {
        const char* dialogue;
        uint32_t command;
        std::vector<T_DIALOGACTION> script;
        double inside, outside;
    };
    const Case cases[] = {
        {"low pass 1200 Hz, -12 dB", SOUNDCMD_LOW_PASS,
         {DialogSetText(IDC_SOUND_CORNER_EDIT, "1200"), DialogPress(IDC_SOUND_SEVERITY_12DB), DialogPress(IDOK)}, 200, 5000},
        {"high pass 2500 Hz, -6 dB", SOUNDCMD_HIGH_PASS, {DialogPress(IDC_SOUND_SEVERITY_6DB), DialogPress(IDOK)}, 5000, 200},
        {"band pass 200 .. 1000 Hz, -6 dB", SOUNDCMD_BAND_PASS,
         {DialogSetText(IDC_SOUND_BAND_LOWER_EDIT, "200"), DialogScroll(IDC_SOUND_BAND_UPPER_TRACK, 1000),
          DialogPress(IDC_SOUND_SEVERITY_6DB), DialogPress(IDOK)},
         447, 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dialogue);
        for (bool inBand : {true, false}) {
            const std::vector<int> v = sine(inBand ? c.inside : c.outside);
            Open(Chunk({Record16Of(v, '@')}, {"Sine"}));
            HeadlessDialogs().Queue(c.script);
            Command(c.command);
            const double kept = energy(Samples()) / energy(v);
            if (inBand) EXPECT_GT(kept, 0.03);
            else EXPECT_LT(kept, 0.002);
            const Bytes filtered = Work();
            Command(COMMONCMD_UNDO);
            EXPECT_EQ(Samples(), v);
            EXPECT_NE(Work(), filtered);
            ExitSoundEditor();
            FreeSounds();
        }
    }
    // The settings stay for the next use.
    EXPECT_EQ(LoadI16(gBandPassSettings, BANDPASS_LOWER), 200);
    EXPECT_EQ(LoadI16(gBandPassSettings, BANDPASS_UPPER), 1000);
    EXPECT_EQ(LoadI16(gBandPassSettings, BANDPASS_ORDER), 2);
    EXPECT_EQ(LoadI16(gLowPassSettings, FILTER_ORDER), 4);
}

// An all-pass curve gives the samples back and writes nothing outside the
// block, whatever the block's length (truncation aside: a sample where two
// frames overlap is truncated as each writes it, so it may be 2 off, and
// toward zero only). Lengths: shorter than one
// frame, and lengths whose last frame ends with a ramp-down part inside the
// block (192 and 1920 are whole frame steps, 321 = 192 + 129 ends one sample
// into the ramp-down part, 255 = 192 + 63 one sample short of its end).
TEST_F(SoundBlockEdit, AnAllPassFilterKeepsTheSamplesOfEveryBlockLength) {
    std::vector<int> v;
    for (int i = 0; i < 2100; ++i) v.push_back(((i * 37) % 200 - 100) * 60);  // -6000 .. 5940
    float h[kFilterCurveSize];
    std::fill(h, h + kFilterCurveSize, 1.0f);
    for (int length : {50, 192, 255, 321, 1920}) {
        SCOPED_TRACE(length);
        Open(Chunk({Record16Of(v, '@')}, {"A"}));
        const int first = 10, last = first + length - 1;
        Block(first, last);
        ApplySpectralFilter(h);
        const std::vector<int> got = Samples();
        int worst = 0, worstAt = -1;
        for (int i = 0; i < int(v.size()); ++i) {
            const int off = std::abs(got[size_t(i)] - v[size_t(i)]);
            const bool towardZero = std::abs(got[size_t(i)]) <= std::abs(v[size_t(i)]);
            const int allowed = i < first || i > last ? 0 : 2;
            if ((off > allowed || (off > 0 && !towardZero)) && off > worst) worst = off, worstAt = i;
        }
        EXPECT_EQ(worst, 0) << "sample " << worstAt << " is " << got[size_t(std::max(worstAt, 0))] << " for "
                            << v[size_t(std::max(worstAt, 0))];
        ExitSoundEditor();
        FreeSounds();
    }
}

// ---- slots, pitch and resampling -----------------------------------------------------------------------

// Create in a world without sounds: the built-in block's free slot 0 is
// reused; one second of 16-bit is 22050 zero bytes at '@'; the name is asked.
TEST_F(SoundBlockEdit, CreatingASoundInAWorldWithoutSounds) {
    ASSERT_EQ(EnterSoundEditor(), 0);
    HeadlessDialogs().Queue({DialogPress(IDC_SOUND_16_BITS), DialogPress(IDOK)});
    HeadlessDialogs().Queue({DialogSetText(IDC_SOUND_NAME_EDIT, "Hum"), DialogPress(IDOK)});
    Command(SOUNDCMD_CREATE);
    ASSERT_NE(gSoundBlock, nullptr);
    ASSERT_EQ(CountSounds(), 1);
    EXPECT_EQ(SoundName(0), "Hum");
    const uint8_t* rec = SoundRecord(0);
    EXPECT_EQ(LoadI16(rec, 0), 1);
    EXPECT_EQ(LoadI32(rec, 2), 12 + 22050);
    EXPECT_EQ(rec[6], '@');
    EXPECT_EQ(Bytes(rec + 12, rec + 12 + 22050), Bytes(22050, 0));
    EXPECT_EQ(gSoundTotalSamples, 11025);
    EXPECT_EQ(gSoundCurrentSlot, 0);
    ASSERT_EQ(HeadlessDialogs().Runs().size(), 2u);
    EXPECT_EQ(HeadlessDialogs().Runs()[0].title, "Create Sound");
    EXPECT_EQ(Control(HeadlessDialogs().Runs()[1], IDC_SOUND_NAME_EDIT)->text, "Hum");
}

// Duplicate stores the sound in the first free slot under the name asked
// for; renaming refuses "__EMPTY" and a taken name and asks again, Cancel
// brings back the text it started with; Undo removes the new sound and its
// name together.
TEST_F(SoundBlockEdit, DuplicateAsksANameAndUndoRemovesItWhole) {
    const Bytes chunk = SampleSoundChunk();  // 0 "Bell", 1 unnamed, 2 "__EMPTY"
    Open(chunk);
    const Bytes block(gSoundBlock, gSoundBlock + gSoundBlockUsed);
    // Each alert is a run of its own (OK).
    HeadlessDialogs().Queue({DialogSetText(IDC_SOUND_NAME_EDIT, "__EMPTY"), DialogPress(IDOK)});
    HeadlessDialogs().Queue({});
    HeadlessDialogs().Queue({DialogSetText(IDC_SOUND_NAME_EDIT, "Bell"), DialogPress(IDOK)});
    HeadlessDialogs().Queue({});
    HeadlessDialogs().Queue({DialogSetText(IDC_SOUND_NAME_EDIT, "Gong"), DialogPress(IDCANCEL)});
    HeadlessDialogs().Queue({DialogPress(IDOK)});
    Command(SOUNDCMD_DUPLICATE);
    EXPECT_EQ(Alerts(), (std::vector<std::string>{"Illegal name", "Name already in use"}));
    const auto& runs = HeadlessDialogs().Runs();
    ASSERT_EQ(runs.size(), 6u);
    // The free slot 2 is reused; the name after Cancel is the one the
    // dialogue started with, the free slot's default name.
    EXPECT_EQ(Control(runs[5], IDC_SOUND_NAME_EDIT)->text, "Sound 3");
    EXPECT_EQ(gSoundCurrentSlot, 2);
    EXPECT_EQ(SoundName(2), "Sound 3");
    EXPECT_EQ(Bytes(SoundRecord(2), SoundRecord(2) + 17), Bytes(SoundRecord(0), SoundRecord(0) + 17));
    Command(COMMONCMD_UNDO);
    EXPECT_EQ(Bytes(gSoundBlock, gSoundBlock + gSoundBlockUsed), block);
    EXPECT_EQ(gSoundCurrentSlot, 0);
}

// Deleting every sound leaves no sound block.
TEST_F(SoundBlockEdit, DeletingEverySoundFreesTheBlock) {
    Open(SampleSoundChunk());
    Command(SOUNDCMD_DELETE);
    ASSERT_NE(gSoundBlock, nullptr);
    EXPECT_EQ(SoundName(0), "__EMPTY");
    EXPECT_EQ(gSoundCurrentSlot, 1);
    Command(SOUNDCMD_DELETE);
    EXPECT_EQ(gSoundBlock, nullptr);
    EXPECT_EQ(gSoundEditRecord, nullptr);
}

// Resampling a '4' sound at note 64 keeps every other sample at code '@';
// at a play note equal to the code nothing changes and the journal stays.
TEST_F(SoundBlockEdit, ResampleToThePlayNote) {
    Open(Chunk({Record8Of({0, 10, 20, 30, 40, 50}, '4'), Record16Of({100, -100, 300, 0}, '4')}, {"A", "B"}));
    Command(SOUNDCMD_RESAMPLE);
    EXPECT_EQ(Samples(), (std::vector<int>{0, 20, 40}));
    EXPECT_EQ(gSoundEditRecord[6], '@');
    EXPECT_EQ(LoadI32(gSoundEditRecord, 2), 12 + 3);
    SelectSound(1);
    Command(SOUNDCMD_RESAMPLE);
    EXPECT_EQ(Samples(), (std::vector<int>{100, 300}));
    EXPECT_EQ(LoadI32(gSoundEditRecord, 2), 12 + 4);
    Block(0, 0);
    Command(SOUNDCMD_COPY);
    Block(-1, -1);
    Command(SOUNDCMD_PASTE);  // a step in the journal
    ASSERT_TRUE(UndoHistoryHeld());
    gSoundPlayNote = '@';
    Command(SOUNDCMD_RESAMPLE);
    EXPECT_TRUE(UndoHistoryHeld());
}

// Resample is one undo step: Undo gives the work record back as it was
// (shorter or longer), Redo the resampled one.
TEST_F(SoundBlockEdit, ResampleIsOneUndoStep) {
    struct Case {
        const char* what;
        uint8_t code, note;
        size_t samples;
    };
    const Case cases[] = {{"at half the rate", '4', '@', 3}, {"at twice the rate", '@', '4', 12}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Open(Chunk({Record8Of({0, 10, 20, 30, 40, 50}, k.code)}, {"A"}));
        const Bytes before = Work();
        gSoundPlayNote = k.note;
        Command(SOUNDCMD_RESAMPLE);
        ASSERT_EQ(Samples().size(), k.samples);
        const Bytes after = Work();
        Command(COMMONCMD_UNDO);
        EXPECT_EQ(Work(), before);
        EXPECT_EQ(gSoundTotalSamples, 6);
        RedoLastStep(UNDO_GROUP_SOUND);
        SoundJournalReplayed(gSoundCurrentSlot);
        EXPECT_EQ(Work(), after);
        ExitSoundEditor();
    }
}

// Play Pitch sets the editor's note; Sample Pitch the record's code (one
// undo step); a note above 127 is refused and the dialog stays.
TEST_F(SoundBlockEdit, PitchDialogsSetTheNotes) {
    Open(SampleSoundChunk());
    HeadlessDialogs().Queue({DialogSetText(IDC_SOUND_PLAY_PITCH, "70"), DialogPress(IDOK)});
    Command(SOUNDCMD_PLAY_PITCH);
    EXPECT_EQ(gSoundPlayNote, 70);
    HeadlessDialogs().Queue({DialogSetText(IDC_SOUND_SAMPLE_PITCH, "200"), DialogPress(IDOK),
                             DialogSetText(IDC_SOUND_SAMPLE_PITCH, "52"), DialogPress(IDOK)});
    Command(SOUNDCMD_SAMPLE_PITCH);
    EXPECT_EQ(gSoundEditRecord[6], 52);
    EXPECT_EQ(Alerts(), std::vector<std::string>{"Please enter an integer between 0 and 127."});
    Command(COMMONCMD_UNDO);
    EXPECT_EQ(gSoundEditRecord[6], '@');
}

// The Warehouse's preview plays the file's sound on channel 2 at note 64
// until a pointer button goes down, then stops it; the world's sounds and
// their modified bit are as before.
TEST_F(SoundBlockEdit, APreviewPlaysAFileWithoutKeepingIt) {
    Open(SampleSoundChunk());
    ExitSoundEditor();
    const Bytes block(gSoundBlock, gSoundBlock + gSoundBlockUsed);
    gDirtyFlags = 0;
    Bytes wave = {'R', 'I', 'F', 'F'};
    Put32(wave, 36 + 11025);
    for (char c : std::string("WAVEfmt ")) wave.push_back(uint8_t(c));
    Put32(wave, 16), Put16(wave, 1), Put16(wave, 1), Put32(wave, 11025), Put32(wave, 11025), Put16(wave, 1), Put16(wave, 8);
    for (char c : std::string("data")) wave.push_back(uint8_t(c));
    Put32(wave, 11025);
    for (int i = 0; i < 11025; ++i) wave.push_back(uint8_t(i));
    const std::string path = e.file("GONG.WAV");
    WriteBytes(path, wave);
    int32_t playing = -1;
    T_SOUNDVOICE voice{};
    HeadlessPostPerPump([&] {
        playing = SoundDeviceVoiceCount();
        for (int32_t h = 0; h < 64 && !voice.level; ++h) SoundDeviceVoice(h, &voice);
        PointerDeviceSet(0, 0, POINTER_BUTTON_MAIN);
    });
    PreviewSoundFile(path.c_str());
    PointerDeviceSet(0, 0, 0);
    EXPECT_EQ(playing, 1);
    EXPECT_EQ(voice.note, 64);
    EXPECT_EQ(voice.channel, 2);
    EXPECT_EQ(SoundDeviceVoiceCount(), 0);
    EXPECT_EQ(Bytes(gSoundBlock, gSoundBlock + gSoundBlockUsed), block);
    EXPECT_EQ(gDirtyFlags, 0u);
}

// Create into the free slot that is current: Undo empties the slot again
// and the editor shows its empty sound, not the one created; Redo brings
// the created sound back into the block and the editor both.
TEST_F(SoundBlockEdit, CreateIntoTheCurrentFreeSlotIsUndoneInTheEditorToo) {
    Open(SampleSoundChunk());  // 0 "Bell", 1 unnamed, 2 "__EMPTY"
    DisableUndoRecording(1);
    SelectSound(2);
    DisableUndoRecording(0);
    const Bytes block(gSoundBlock, gSoundBlock + gSoundBlockUsed);
    const Bytes empty = Record8({0, 0, 0, 0}, '@');
    ASSERT_EQ(Work(), empty);
    // One second of 8-bit: 11025 zero samples at '@'.
    HeadlessDialogs().Queue({DialogPress(IDC_SOUND_8_BITS), DialogSetText(IDC_SOUND_LENGTH_EDIT, "1"), DialogPress(IDOK)});
    HeadlessDialogs().Queue({DialogSetText(IDC_SOUND_NAME_EDIT, "Hum"), DialogPress(IDOK)});
    Command(SOUNDCMD_CREATE);
    ASSERT_EQ(gSoundCurrentSlot, 2);
    ASSERT_EQ(SoundName(2), "Hum");
    Bytes created = {0, 0};
    Put32(created, 12 + 11025);
    created.push_back('@');
    created.resize(12 + 11025, 0);
    ASSERT_EQ(Bytes(SoundRecord(2), SoundRecord(2) + LoadI32(SoundRecord(2), 2)), created);

    Command(COMMONCMD_UNDO);
    EXPECT_EQ(Bytes(gSoundBlock, gSoundBlock + gSoundBlockUsed), block);
    EXPECT_EQ(gSoundCurrentSlot, 2);
    EXPECT_EQ(Work(), empty);
    EXPECT_EQ(gSoundTotalSamples, 4);
    EXPECT_STREQ(gSoundCurrentName, "__EMPTY");
    EXPECT_EQ(gSoundEditModified, 0);

    RedoLastStep(UNDO_GROUP_SOUND);
    SoundJournalReplayed(2);
    EXPECT_EQ(Bytes(SoundRecord(2), SoundRecord(2) + LoadI32(SoundRecord(2), 2)), created);
    EXPECT_EQ(Work(), created);
    EXPECT_EQ(gSoundTotalSamples, 11025);
    EXPECT_STREQ(gSoundCurrentName, "Hum");
    EXPECT_EQ(gSoundEditModified, 0);
}

// ---- the dialogs -----------------------------------------------------------------------------------------

// 300 typed as the length is 255.99 seconds (65533 in 1/256 s); the
// trackbar follows as far as it reaches.
TEST_F(SoundBlockEdit, CreateSoundLengthIsKeptToItsMost) {
    Bytes block = {0, 0, 0, 1};
    HeadlessDialogs().Queue({DialogSetText(IDC_SOUND_LENGTH_EDIT, "300"), DialogPress(IDOK)});
    SetDialogueData(block.data(), 0, int32_t(block.size()));
    int32_t result = 0;
    ASSERT_EQ(MfcDialogueForName("EDIT_NEWSOUND", &result), 1);
    SetDialogueData(nullptr, 0, 0);
    EXPECT_EQ(uint32_t(result), 0x58000001u);
    EXPECT_EQ(LoadU16(block.data(), 2), 65533);
    EXPECT_EQ(LoadI16(block.data(), 0), 0);
    const T_SCRIPTEDRUN& run = HeadlessDialogs().Runs().back();
    EXPECT_EQ(Control(run, IDC_SOUND_LENGTH_EDIT)->text, "300");
    EXPECT_EQ(Control(run, IDC_SOUND_LENGTH_TRACK)->position, 0x6300);
}

// High pass shows its own caption and the severity of the block's order; a
// Cancel keeps what the trackbar already put into the block.
TEST_F(SoundBlockEdit, FilterDialogsWriteTheirBlockAsTheyGo) {
    Bytes block = {0xC4, 0x09, 0, 0, 3, 0, 0, 0};
    HeadlessDialogs().Queue({DialogScroll(IDC_SOUND_CORNER_TRACK, 4000), DialogPress(IDCANCEL)});
    SetDialogueData(block.data(), 0, int32_t(block.size()));
    int32_t result = 0;
    ASSERT_EQ(MfcDialogueForName("EDIT_HIPASS", &result), 1);
    SetDialogueData(nullptr, 0, 0);
    EXPECT_EQ(uint32_t(result), 0x58000002u);
    EXPECT_EQ(LoadI32(block.data(), 0), 4000);
    EXPECT_EQ(LoadI32(block.data(), 4), 3);
    const T_SCRIPTEDRUN& run = HeadlessDialogs().Runs().back();
    EXPECT_EQ(run.title, "High Pass Filter");
    EXPECT_TRUE(Control(run, IDC_SOUND_SEVERITY_9DB)->checked);
    EXPECT_EQ(Control(run, IDC_SOUND_CORNER_EDIT)->text, "4000");
}

// The Import/Export Sounds dialog: the named sounds sorted, Delete and
// Rename enabled by the choice, Rename through the Sound Name dialog, Delete
// of every sound frees the block and leaves an empty list.
TEST_F(SoundBlockEdit, ImportExportSoundsListsRenamesAndDeletes) {
    const std::string path = e.file("S.SND");
    WriteBytes(path, SampleSoundChunk());  // "Bell", an unnamed slot ("Sound 2"), a free slot
    ASSERT_EQ(LoadSoundsFile(path.c_str()), 0);
    HeadlessDialogs().Queue({DialogSelect(IDC_SOUNDS_LIST, 1), DialogPress(IDC_SOUNDS_RENAME), DialogPress(IDCANCEL)});
    HeadlessDialogs().Queue({DialogSetText(IDC_SOUND_NAME_EDIT, "Anvil"), DialogPress(IDOK)});
    RunImportExportSoundsDialog();
    const auto& runs = HeadlessDialogs().Runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].title, "Sound Name");
    EXPECT_EQ(runs[1].title, "Import/Export Sounds");
    EXPECT_EQ(Control(runs[1], IDC_SOUNDS_LIST)->text, "Anvil\nBell");
    EXPECT_EQ(SoundName(1), "Anvil");
    EXPECT_FALSE(gSoundEditorRunning);
    EXPECT_FALSE(ImportExportSoundsOpen());

    HeadlessDialogs().ClearRuns();
    HeadlessDialogs().Queue({DialogSelect(IDC_SOUNDS_LIST, 0), DialogSelect(IDC_SOUNDS_LIST, 1),
                             DialogPress(IDC_SOUNDS_DELETE), DialogPress(IDCANCEL)});
    RunImportExportSoundsDialog();
    ASSERT_FALSE(runs.empty());
    const T_SCRIPTEDRUN& last = runs.back();
    EXPECT_EQ(last.title, "Import/Export Sounds");
    EXPECT_EQ(Control(last, IDC_SOUNDS_LIST)->text, "");
    EXPECT_FALSE(Control(last, IDC_SOUNDS_DELETE)->enabled);
    EXPECT_FALSE(Control(last, IDC_SOUNDS_RENAME)->enabled);
    EXPECT_EQ(gSoundBlock, nullptr);
}

}  // namespace
