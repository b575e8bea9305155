#include "devices/builtin_devices.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/bytes.h"
#include "engine/core/device_library.h"
#include "engine/shell_services.h"
#include "tests/support/test_support.h"

#ifdef FW_ARENA_GUARDS
#include <link.h>

// glibc's look-up of a thread's block of a library's thread-local storage
// (made at this call when the thread has none yet), and whether the
// sanitizer's allocator made a block (sanitizer/allocator_interface.h, which
// GCC does not ship).
struct TlsIndex {
    size_t module, offset;
};
extern "C" void* __tls_get_addr(TlsIndex* index);
extern "C" int __sanitizer_get_ownership(const volatile void* p);
#endif

namespace {

// Loads a built-in library and opens its device 0 of the class.
void* LoadAndOpen(const char* name, int32_t cls) {
    EXPECT_GE(LoadDeviceLibrary(name, 0, 0), 0);
    gDeviceParamBlock = {gDeviceOpTables, gActiveDeviceCounts, gActiveDeviceUnits, nullptr};
    return CallDeviceOp(cls, 0, 0, &gDeviceParamBlock);
}

// The audio library's output starts once per process, with the driver
// SDL_AUDIODRIVER names then, and stays up until the process ends; the sound
// device reports a missing output once per process. A test that needs a
// driver of its own, or that report, runs its body in a fresh process of
// this program (a death test whose process ends with its failures as its
// status), so that no earlier test has chosen for it.
void InFreshProcess(const std::function<void()>& body) {
    EXPECT_EXIT(
        {
            body();
            std::fflush(nullptr);
            std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

int gTicks;
void Tick() { ++gTicks; }

// The devices' clock for the tests: stepped by hand, never the real one.
uint32_t gNow = 1000;
uint32_t TestClock() { return gNow; }
struct SteppedClock {
    SteppedClock() {
        gNow = 1000;
        SetTimingClock(TestClock);
    }
    ~SteppedClock() { SetTimingClock(nullptr); }
};

}  // namespace

TEST(TimingDevice, TimersRunFromThePollAndNotWhilePaused) {
    SteppedClock clock;
    LoadAndOpen("FWTIME.DEV", DEVCLASS_TIMING);
    auto* status = static_cast<T_TIMINGSTATUS*>(CallDeviceOp(DEVCLASS_TIMING, 0, 1, nullptr));
    ASSERT_NE(status, nullptr);
    T_TIMERRECORD timer = {1, {0, 0}, Tick};
    CallDeviceOp(DEVCLASS_TIMING, 0, 3, &timer);
    CallDeviceOp(DEVCLASS_TIMING, 0, 3, &timer);  // starting again does not add a second timer
    EXPECT_EQ(TimingActiveTimerCount(), 1);

    // Started at 1000 with a 1 ms period: due at 1001.
    CallDeviceOp(DEVCLASS_TIMING, 0, 6, nullptr);  // paused for disk access at 1000
    gNow += 5;
    TimingDevicePoll();
    EXPECT_EQ(gTicks, 0);
    CallDeviceOp(DEVCLASS_TIMING, 0, 5, nullptr);  // the 5 paused ms move it to 1006
    gNow += 5;
    TimingDevicePoll();  // at 1010: one call per elapsed period, 1006 to 1010
    EXPECT_EQ(gTicks, 5);

    CallDeviceOp(DEVCLASS_TIMING, 0, 4, &timer);
    EXPECT_EQ(TimingActiveTimerCount(), 0);
    gNow += 3;
    TimingDevicePoll();
    EXPECT_EQ(gTicks, 5);
}

TEST(KeyboardDevice, HostKeysBecomeStatesAndQueuedKeys) {
    auto* state = static_cast<T_KEYBOARDSTATE*>(LoadAndOpen("FWKEYB.DEV", DEVCLASS_KEYBOARD));
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->status, 0);
    ASSERT_EQ(state->keyStates, state->data);
    ASSERT_EQ(state->charTable, state->data + 256);

    uint8_t* waiting = static_cast<uint8_t*>(CallDeviceOp(DEVCLASS_KEYBOARD, 0, 3, &gTicks));
    EXPECT_EQ(*waiting, 0);
    KeyboardDeviceKey(0x1E, true, 'a', 0);     // A
    KeyboardDeviceKey(0x48, true, 0, 1);       // cursor up with shift
    KeyboardDeviceKey(0x1E, false, 'a', 1);
    EXPECT_EQ(state->keyStates[0x48] & 0x02, 0x02);
    EXPECT_EQ(state->keyStates[0x1E] & 0x02, 0);
    EXPECT_EQ(state->modifiers, 1);
    waiting = static_cast<uint8_t*>(CallDeviceOp(DEVCLASS_KEYBOARD, 0, 3, &gTicks));
    EXPECT_EQ(*waiting, 1);
    EXPECT_EQ(CallDeviceOp(DEVCLASS_KEYBOARD, 0, 3, nullptr), state);

    // Keys come back in order {character, code, modifiers}, then zeros.
    const uint8_t expected[3][3] = {{'a', 0x1E, 0}, {0, 0x48, 1}, {0, 0, 0}};
    for (const auto& e : expected) {
        auto* k = static_cast<uint8_t*>(CallDeviceOp(DEVCLASS_KEYBOARD, 0, 4, nullptr));
        EXPECT_EQ(std::memcmp(k, e, 3), 0);
    }
    // After close the host's keys are ignored.
    CallDeviceOp(DEVCLASS_KEYBOARD, 0, 2, nullptr);
    KeyboardDeviceKey(0x1E, true, 'a', 0);
    auto* k = static_cast<uint8_t*>(CallDeviceOp(DEVCLASS_KEYBOARD, 0, 4, nullptr));
    EXPECT_EQ(k[1], 0);
}

TEST(PointerDevice, PositionStaysInsideTheBounds) {
    LoadAndOpen("FWPOINT.DEV", DEVCLASS_POINTING);
    int16_t bounds[6] = {0, 0, 319, 199, 400, -5};  // the position moves to x, y, clamped
    auto* m = static_cast<T_MOUSESTATE*>(CallDeviceOp(DEVCLASS_POINTING, 0, 1, bounds));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->x, 319);
    EXPECT_EQ(m->y, 0);
    PointerDeviceSet(100, 50, 0x5);
    EXPECT_EQ(CallDeviceOp(DEVCLASS_POINTING, 0, 3, nullptr), m);
    EXPECT_EQ(m->x, 100);
    EXPECT_EQ(m->y, 50);
    EXPECT_EQ(m->buttons, 0x5);
    PointerDeviceSet(-20, 999, 0);
    EXPECT_EQ(m->x, 0);
    EXPECT_EQ(m->y, 199);
}

// ---- sound -------------------------------------------------------------------------------------

namespace {

// A sound block in engine memory: records {format, length, rate code, 0,
// device word, samples} from 256, ended by -1.
uint8_t* SoundBlock(const std::vector<std::vector<int8_t>>& sounds, int32_t badLengthAt = -1) {
    auto* block = static_cast<uint8_t*>(AllocMemory(2048));
    std::memset(block, 0, 2048);
    size_t at = 256;
    for (size_t i = 0; i < sounds.size(); ++i) {
        StoreI16(block, at, 0);
        int32_t length = int32_t(12 + sounds[i].size());
        StoreI32(block, at + 2, int(i) == badLengthAt ? 100000 : length);
        block[at + 6] = '@';  // recorded at note 64: 11025 samples per second
        std::memcpy(block + at + 12, sounds[i].data(), sounds[i].size());
        at += size_t(length);
    }
    StoreI16(block, at, -1);
    return block;
}

void* Send(std::vector<uint8_t> bytes) {
    std::vector<uint8_t> r{uint8_t(bytes.size())};
    r.insert(r.end(), bytes.begin(), bytes.end());
    return CallDeviceOp(DEVCLASS_SOUND, 0, 3, r.data());
}

struct SilentSound : testing::Test {
    SteppedClock clock;
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "none", 1);  // no audio device: the silent device
        ASSERT_NE(LoadAndOpen("FWSOUND.DEV", DEVCLASS_SOUND), nullptr);
        ASSERT_TRUE(SoundDeviceIsSilent());
    }
    void TearDown() override {
        CallDeviceOp(DEVCLASS_SOUND, 0, 2, nullptr);
        unsetenv("SDL_AUDIODRIVER");
    }
};

}  // namespace

TEST_F(SilentSound, NotesPlayTheProgramsSoundAndMix) {
    std::vector<int8_t> ramp = {10, 20, 30, 40, 50, 60, 70, 80};
    uint8_t* block = SoundBlock({{1, 1, 1}, ramp});
    CallDeviceOp(DEVCLASS_SOUND, 0, 1, block);

    // Program 2 = sound 1; note 76 is an octave above its recording note, so
    // at 22050 frames per second each frame takes one sample.
    auto* handle = static_cast<int32_t*>(Send({0xC3, 0x02, 0x93, 76, 127}));
    ASSERT_NE(handle, nullptr);
    ASSERT_GT(*handle, 0);
    int32_t first = *handle;
    EXPECT_EQ(SoundDeviceVoiceCount(), 1);
    T_SOUNDCONTROL query = {first, SOUNDCTL_QUERY, 0};
    EXPECT_EQ(*static_cast<int32_t*>(CallDeviceOp(DEVCLASS_SOUND, 0, 6, &query)), 8);  // all eight still to play

    std::vector<int16_t> out(2 * 10);
    SoundDeviceMix(out.data(), 10);
    // Centre pan: each side gets 127 - 64 or 64 of 127 parts of the sample.
    for (int f = 0; f < 8; ++f) {
        int32_t s = ramp[size_t(f)] * 256;
        EXPECT_EQ(out[size_t(f) * 2], s * 63 / 127) << f;
        EXPECT_EQ(out[size_t(f) * 2 + 1], s * 64 / 127) << f;
    }
    EXPECT_EQ(out[16], 0);
    EXPECT_EQ(SoundDeviceVoiceCount(), 0);  // ran out
    EXPECT_EQ(*static_cast<int32_t*>(CallDeviceOp(DEVCLASS_SOUND, 0, 6, &query)), 0);
    EXPECT_EQ(CallDeviceOp(DEVCLASS_SOUND, 0, 6, &(query = {first, SOUNDCTL_LEVEL, 5})), nullptr);

    // The int32 count form, a looping voice, pan and level, note off.
    std::vector<uint8_t> longForm(12, 0);
    StoreI32(longForm.data(), 0, 5);
    const uint8_t msg[5] = {0xC0, 0x02, 0x90, 76, 127};
    std::memcpy(longForm.data() + 4, msg, 5);
    int32_t h = *static_cast<int32_t*>(CallDeviceOp(DEVCLASS_SOUND, 0, 3, longForm.data()));
    ASSERT_GT(h, first);
    T_SOUNDCONTROL loop = {h, SOUNDCTL_LOOP, 1};
    ASSERT_NE(CallDeviceOp(DEVCLASS_SOUND, 0, 6, &loop), nullptr);
    T_SOUNDCONTROL pan = {h, SOUNDCTL_PAN, 127};
    CallDeviceOp(DEVCLASS_SOUND, 0, 6, &pan);
    SoundDeviceMix(out.data(), 10);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], ramp[0] * 256);
    EXPECT_EQ(out[17], ramp[0] * 256);  // frame 8 wrapped to sample 0
    EXPECT_EQ(SoundDeviceVoiceCount(), 1);
    Send({0x80, 76, 0});
    EXPECT_EQ(SoundDeviceVoiceCount(), 0);

    // Stop all; a program without a sound plays nothing.
    Send({0xC0, 0x01, 0x90, 64, 100});
    Send({0xC1, 0x09, 0x91, 64, 100});
    EXPECT_EQ(SoundDeviceVoiceCount(), 1);
    CallDeviceOp(DEVCLASS_SOUND, 0, 4, nullptr);
    EXPECT_EQ(SoundDeviceVoiceCount(), 0);
    FreeMemory(block);
}

TEST_F(SilentSound, RecordsRunningPastTheBlockAreNotPlayed) {
    uint8_t* block = SoundBlock({{1, 2}, {3, 4}}, 1);
    CallDeviceOp(DEVCLASS_SOUND, 0, 1, block);
    Send({0xC0, 0x02, 0x90, 64, 100});  // sound 1: its length runs past the block
    EXPECT_EQ(SoundDeviceVoiceCount(), 0);
    Send({0xC0, 0x01, 0x90, 64, 100});
    EXPECT_EQ(SoundDeviceVoiceCount(), 1);
    // A block that is not an engine block is not read at all.
    std::vector<uint8_t> plain(1024, 0);
    CallDeviceOp(DEVCLASS_SOUND, 0, 1, plain.data());
    Send({0xC0, 0x01, 0x90, 64, 100});
    EXPECT_EQ(SoundDeviceVoiceCount(), 0);
    FreeMemory(block);
}

TEST_F(SilentSound, SilentVoicesRunOutByTheClock) {
    std::vector<int8_t> shortSound(110, 1);  // 10 ms at 11025 per second
    uint8_t* block = SoundBlock({shortSound});
    CallDeviceOp(DEVCLASS_SOUND, 0, 1, block);
    Send({0xC0, 0x01, 0x90, 64, 100});
    EXPECT_EQ(SoundDeviceVoiceCount(), 1);
    gNow += 5;  // 110 frames of 22050 per second take 55 of the 110 samples
    CallDeviceOp(DEVCLASS_SOUND, 0, 7, nullptr);
    EXPECT_EQ(SoundDeviceVoiceCount(), 1);
    gNow += 35;
    CallDeviceOp(DEVCLASS_SOUND, 0, 7, nullptr);
    EXPECT_EQ(SoundDeviceVoiceCount(), 0);
    FreeMemory(block);
}

namespace {

// The standard error stream goes to a file while it lives.
struct ErrorStreamToFile {
    explicit ErrorStreamToFile(const std::string& path) : path_(path) {
        std::fflush(stderr);
        saved_ = ::dup(2);
        const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(file, 2);
        ::close(file);
    }
    ~ErrorStreamToFile() {
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
    }
    std::string Text() const {
        std::fflush(stderr);
        const std::vector<uint8_t> bytes = ReadBytes(path_);
        return std::string(bytes.begin(), bytes.end());
    }
    std::string path_;
    int saved_;
};

}  // namespace

// Without an audio device the sound device says so in one line when the
// first note plays (opening the device, loading sounds and a controller say
// nothing: the output device is opened at the first note); a second note,
// closing and opening again and another note add nothing. The audio
// library's own search for the device (a name no machine has, through the
// ALSA output) prints nothing. A program that plays no sound says nothing.
TEST(SoundDevice, AMissingAudioDeviceIsReportedOnceAtTheFirstNote) {
    InFreshProcess([] {
        TempDir dir;
        const std::string programErr = dir.file("program-err.txt");
        const std::string command = "XDG_CONFIG_HOME='" + dir.path() + "/user' XDG_CONFIG_DIRS='" + dir.path() +
                                    "/system' SDL_AUDIODRIVER=alsa AUDIODEV=fw-no-such-device '" +
                                    FW_HEADLESS_PROGRAM + "' --frames 2 --png '" + dir.file("f.png") + "' >/dev/null 2>'" +
                                    programErr + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
        const std::vector<uint8_t> programBytes = ReadBytes(programErr);
        const std::string programText(programBytes.begin(), programBytes.end());
        EXPECT_EQ(programText.find("Sound:"), std::string::npos) << programText;
        EnvironmentSetting driver("SDL_AUDIODRIVER", "alsa");
        EnvironmentSetting device("AUDIODEV", "fw-no-such-device");
        uint8_t* block = SoundBlock({{1, 2, 3}});
        std::string beforeNote, afterNote, atEnd;
        bool silent = false;
        {
            ErrorStreamToFile err(dir.file("err.txt"));
            if (LoadAndOpen("FWSOUND.DEV", DEVCLASS_SOUND)) {
                CallDeviceOp(DEVCLASS_SOUND, 0, 1, block);
                Send({0xB0, 7, 100});
                beforeNote = err.Text();
                Send({0xC0, 0x01, 0x90, 64, 100});
                afterNote = err.Text();
                Send({0x90, 65, 100});
                CallDeviceOp(DEVCLASS_SOUND, 0, 2, nullptr);
                if (LoadAndOpen("FWSOUND.DEV", DEVCLASS_SOUND)) {
                    CallDeviceOp(DEVCLASS_SOUND, 0, 1, block);
                    Send({0xC0, 0x01, 0x90, 64, 100});
                    silent = SoundDeviceIsSilent();
                    CallDeviceOp(DEVCLASS_SOUND, 0, 2, nullptr);
                }
            }
            atEnd = err.Text();
        }
        FreeMemory(block);
        EXPECT_EQ(beforeNote, "");
        EXPECT_EQ(afterNote.find("ALSA lib"), std::string::npos) << afterNote;
        EXPECT_EQ(afterNote.rfind("Sound: no audio output (", 0), 0u) << afterNote;
        EXPECT_EQ(std::count(afterNote.begin(), afterNote.end(), '\n'), 1) << afterNote;
        EXPECT_EQ(atEnd, afterNote);
        EXPECT_TRUE(silent);
    });
}

// With an output device (SDL's dummy driver): closing hands the device to a
// close of its own without waiting for it; opening again at once waits for
// that close and plays on a new device; so does closing twice in a row.
TEST(Sound, ClosedDeviceOpensAgainAtOnce) {
    InFreshProcess([] {
        EnvironmentSetting driver("SDL_AUDIODRIVER", "dummy");
        std::vector<int8_t> tone(1000, 20);
        uint8_t* block = SoundBlock({tone});
        for (int round = 0; round < 3; ++round) {
            ASSERT_NE(LoadAndOpen("FWSOUND.DEV", DEVCLASS_SOUND), nullptr) << round;
            ASSERT_FALSE(SoundDeviceIsSilent()) << round;
            CallDeviceOp(DEVCLASS_SOUND, 0, 1, block);
            int32_t h = *static_cast<int32_t*>(Send({0xC0, 0x01, 0x90, 64, 100}));
            T_SOUNDCONTROL loop = {h, SOUNDCTL_LOOP, 1};
            ASSERT_NE(CallDeviceOp(DEVCLASS_SOUND, 0, 6, &loop), nullptr) << round;
            EXPECT_EQ(SoundDeviceVoiceCount(), 1) << round;
            CallDeviceOp(DEVCLASS_SOUND, 0, 2, nullptr);
            EXPECT_TRUE(SoundDeviceIsSilent()) << round;
            EXPECT_EQ(SoundDeviceVoiceCount(), 0) << round;
            if (round == 2) CallDeviceOp(DEVCLASS_SOUND, 0, 2, nullptr);
        }
        FreeMemory(block);
    });
}

#ifdef FW_ARENA_GUARDS
// The sanitizer build (devices/CMakeLists.txt): once the audio library is
// loaded, every library's thread-local storage is in the thread's static
// block. A block that the sanitizer's malloc made (a library loaded later
// with dlopen, at its first use in the thread) is misread by GCC 12's leak
// check when it starts 16 bytes into a page, which crashes the check at
// exit. Each library's block of this thread is made here if it has none.
TEST(SoundDevice, TheAudioLibrariesKeepTheirThreadStorageStatic) {
    InFreshProcess([] {
        EnvironmentSetting driver("SDL_AUDIODRIVER", "dummy");
        ASSERT_NE(LoadAndOpen("FWSOUND.DEV", DEVCLASS_SOUND), nullptr);
        SoundDeviceIsSilent();  // the audio library loaded (its output opened, or not)
        CallDeviceOp(DEVCLASS_SOUND, 0, 2, nullptr);
        struct Module {
            size_t id;
            std::string name;
        };
        std::vector<Module> modules;
        dl_iterate_phdr(
            [](dl_phdr_info* info, size_t, void* out) {
                if (info->dlpi_tls_modid) static_cast<std::vector<Module>*>(out)->push_back({info->dlpi_tls_modid, info->dlpi_name});
                return 0;
            },
            &modules);
        ASSERT_FALSE(modules.empty());
        std::string made;
        for (const Module& m : modules) {
            TlsIndex index{m.id, 0};
            if (__sanitizer_get_ownership(__tls_get_addr(&index))) made += m.name + " ";
        }
        EXPECT_EQ(made, "");
    });
}
#endif
