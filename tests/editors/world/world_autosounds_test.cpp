// Objects' automatic sounds on the engine and its built-in sound device: the
// frame walk starts, restarts and stops them as the clicks, the reset and
// the restart requests say; an entry added to an object gives the pinned
// record bytes and one undo step that puts the world back byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "devices/builtin_devices.h"
#include "editors/world/world_autosounds.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/device_library.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/undo.h"
#include "engine/core/undo_journal.h"
#include "engine/core/view_record.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"
#include "engine/start/engine_start.h"
#include "engine/world_editor_services.h"
#include "host/headless/headless_host.h"
#include "tests/support/world_builder.h"

using namespace worldtest;

namespace {

// flags, sound, pitch, channel, playing note, level, handle.
Bytes Entry(int flags, int sound, int pitch, int channel, int32_t level) {
    return Cat({I16s({flags, sound, pitch}), Bytes{uint8_t(channel), 0}, I32s({level, -1})});
}
Bytes Autosounds(std::initializer_list<Bytes> entries) {
    Bytes payload = I16s({int(entries.size())});
    for (const Bytes& e : entries) payload.insert(payload.end(), e.begin(), e.end());
    return Attr(ATTR_AUTOSOUNDS, payload);
}

class Autosounds_ : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(InitEngine(nullptr), 0);
        ASSERT_GT(gSoundDeviceCount, 0);
        // Sound 0 plays long; sound 1 ends after 100 samples.
        Bytes block(256, 0);
        for (int32_t samples : {200000, 100}) {
            Bytes rec(size_t(12 + samples), 1);
            StoreI16(rec.data(), 0, 0);
            StoreI32(rec.data(), 2, int32_t(rec.size()));
            rec[6] = 60;
            block.insert(block.end(), rec.begin(), rec.end());
        }
        block.push_back(0xFF), block.push_back(0xFF);
        sounds_ = static_cast<uint8_t*>(AllocMemory(int32_t(block.size())));
        std::memcpy(sounds_, block.data(), block.size());
        CallDeviceOp(DEVCLASS_SOUND, gSoundDeviceList[0], 1, sounds_);
        kept_ = gMouseState;
        gMouseState = &mouse_;
        gAutosoundFocus = -1;
        gFrameEvents = 0;
    }
    void TearDown() override {
        Frame(false, -1);  // the button state of the walk goes back to up
        CallDeviceOp(DEVCLASS_SOUND, gSoundDeviceList[0], 4, nullptr);
        gMouseState = kept_;
        gFrameEvents = 0;
    }
    // Object 1 {sounds used: 0, 1; `entries`} holding object 2.
    void Build(std::initializer_list<Bytes> entries) {
        LoadWorld(Obj{0, {}, {}, -1, {},
                      {Obj{1, {0, 0, 0}, {100, 100, 100}, -1, {Attr(ATTR_SOUNDS_USED, I16s({2, 0, 1})), Autosounds(entries)},
                           {Obj{2, {10, 10, 10}, {10, 10, 10}}}}}});
    }
    // One frame: the main button as given, a click on `clicked` (-1 none) taken first.
    void Frame(bool down, int16_t clicked, uint32_t events = 0) {
        mouse_.buttons = down ? POINTER_BUTTON_MAIN : 0;
        if (clicked >= 0) SetAutosoundFocusObject(clicked, 1);
        gFrameEvents = events;
        UpdateAutosounds(GetObjectHeader(0), nullptr);
        gFrameEvents = 0;
    }
    void Click(int16_t object) {
        Frame(true, object);
        Frame(false, -1);
    }
    static uint8_t* EntryOf(int n) { return GetObjectAttr(1, ATTR_AUTOSOUNDS) + ATTRREC_ENTRIES + 16 * n; }
    static int32_t Handle(int n = 0) { return LoadI32(EntryOf(n), AUTOSND_HANDLE); }
    static bool Plays(int32_t handle) {
        T_SOUNDVOICE v{};
        return handle != -1 && SoundDeviceVoice(handle, &v);
    }

    uint8_t* sounds_ = nullptr;
    T_MOUSESTATE mouse_{};
    T_MOUSESTATE* kept_ = nullptr;
};

}  // namespace

// A click sound starts in the frame the button goes down, not again while
// it is held, and from the beginning at a further click while it plays.
TEST_F(Autosounds_, AClickSoundStartsAndRestartsOnClicks) {
    Build({Entry(AUTOSOUND_CLICK, 1, 64, 1, 127)});
    Frame(false, -1);
    EXPECT_EQ(Handle(), -1);
    Frame(true, 1);
    const int32_t first = Handle();
    ASSERT_TRUE(Plays(first));
    T_SOUNDVOICE v{};
    ASSERT_TRUE(SoundDeviceVoice(first, &v));
    EXPECT_EQ(v.note, 64);
    EXPECT_EQ(v.channel, 1);
    EXPECT_EQ(v.level, 127);
    EXPECT_EQ(EntryOf(0)[AUTOSND_PLAYING_NOTE], 64);
    // Held down: the focus is gone, nothing is retriggered.
    Frame(true, -1);
    Frame(true, -1);
    EXPECT_EQ(Handle(), first);
    EXPECT_EQ(AutosoundFocusObject(), -1);
    Frame(false, -1);
    Frame(true, 1);
    EXPECT_NE(Handle(), first);
    EXPECT_FALSE(Plays(first));
    EXPECT_TRUE(Plays(Handle()));
    EXPECT_EQ(SoundDeviceVoiceCount(), 1);
}

// An on/off sound starts at one click and stops at the next; a reset sound
// starts in the first frame after the reset; a restart request starts a
// silent sound without a click (and stops a playing one) and is cleared
// after the frame.
TEST_F(Autosounds_, OnOffResetAndRestart) {
    Build({Entry(AUTOSOUND_CLICK_ON_OFF, 1, 60, 2, 100), Entry(AUTOSOUND_RESET | AUTOSOUND_LOOP, 1, 62, 3, 90),
           Entry(0, 1, 66, 4, 80)});
    Click(1);
    EXPECT_TRUE(Plays(Handle(0)));
    EXPECT_EQ(Handle(1), -1);
    EXPECT_EQ(Handle(2), -1);
    Click(1);
    EXPECT_EQ(Handle(0), -1);
    EXPECT_EQ(SoundDeviceVoiceCount(), 0);

    Frame(false, -1, kFrameEventReset);
    ASSERT_TRUE(Plays(Handle(1)));
    T_SOUNDVOICE v{};
    SoundDeviceVoice(Handle(1), &v);
    EXPECT_TRUE(v.loop);
    EXPECT_EQ(v.note, 62);

    StoreU16(EntryOf(2), AUTOSND_FLAGS, AUTOSOUND_RESTART);
    Frame(false, -1);
    EXPECT_TRUE(Plays(Handle(2)));
    EXPECT_EQ(LoadU16(EntryOf(2), AUTOSND_FLAGS), 0);
    // A request while it plays stops it.
    const int32_t before = Handle(2);
    StoreU16(EntryOf(2), AUTOSND_FLAGS, AUTOSOUND_RESTART);
    Frame(false, -1);
    EXPECT_EQ(Handle(2), -1);
    EXPECT_FALSE(Plays(before));
}

// With the descendants flag a click on the child starts the parent's sound;
// without it only a click on the object itself does.
TEST_F(Autosounds_, AClickOnAChildCountsWithTheDescendantsFlag) {
    Build({Entry(AUTOSOUND_CLICK | AUTOSOUND_DESCENDANTS, 1, 60, 1, 127), Entry(AUTOSOUND_CLICK, 1, 70, 2, 127)});
    Click(2);
    EXPECT_TRUE(Plays(Handle(0)));
    EXPECT_EQ(Handle(1), -1);
    Click(1);
    EXPECT_TRUE(Plays(Handle(1)));
}

// A sound that does not loop is forgotten once the device has played it
// out, so the next click starts it again.
TEST_F(Autosounds_, AFinishedSoundIsForgotten) {
    Build({Entry(AUTOSOUND_CLICK_ON_OFF, 2, 60, 1, 127)});
    Click(1);
    const int32_t first = Handle();
    ASSERT_TRUE(Plays(first));
    std::vector<int16_t> mix(2 * 4096);
    SoundDeviceMix(mix.data(), 4096);
    EXPECT_FALSE(Plays(first));
    Frame(false, -1);
    EXPECT_EQ(Handle(), -1);
    Click(1);
    EXPECT_TRUE(Plays(Handle()));
}

// A sound whose level follows the distance plays at min(127, 2000 x 128 / d)
// for the level -2000, d = |dx| + |dy| + |dz| from the eye: 50 at 5120, 100
// at 2560 as the object comes nearer, 127 at 1000; a reset sound that loops
// starts in the reset's frame and is modulated in every later one.
TEST_F(Autosounds_, ALevelFollowsTheDistance) {
    LoadWorld(Obj{0, {}, {}, -1, {},
                  {Obj{1, {0, 0, 5120}, {0, 0, 0}, -1,
                       {Attr(ATTR_SOUNDS_USED, I16s({1, 0})), Autosounds({Entry(AUTOSOUND_RESET | AUTOSOUND_LOOP, 1, 60, 1, -2000)})}}}});
    std::memset(gCurrentView + VIEWREC_EYE, 0, 12);
    StoreU16(gCurrentView, VIEWREC_ROT_Y, 0);
    StoreU16(gCurrentView, VIEWREC_ROT_OFFSET_Y, 0);
    auto level = [] {
        T_SOUNDVOICE v{};
        EXPECT_TRUE(SoundDeviceVoice(Handle(), &v));
        return int(v.level);
    };
    Frame(false, -1, kFrameEventReset);
    EXPECT_EQ(level(), 50);
    const struct {
        std::array<int32_t, 3> position;
        int level;
    } steps[] = {{{0, 0, 2560}, 100}, {{1000, 1000, 560}, 100}, {{0, 0, 1000}, 127}, {{0, -6000, 4240}, 25}};
    for (const auto& s : steps) {
        for (int i = 0; i < 3; ++i) StoreI32(GetObjectHeader(1), size_t(OBJ_POSITION + 4 * i), s.position[i]);
        Frame(false, -1);
        EXPECT_EQ(level(), s.level) << s.position[2];
    }
}

// Adding entries: a new list and a new sounds-used list; the same sound
// appended again takes a second sounds-used entry unless a free one is there;
// replacing keeps the replaced entry's sounds-used entry. Each is one undo
// step that gives the world back byte for byte.
TEST_F(Autosounds_, AddedEntriesGiveThePinnedRecords) {
    // Room to grow in place: the run-time links stay byte for byte.
    LoadWorldWithRoom(Obj{0, {}, {}, -1, {}, {Obj{1, {0, 0, 0}, {100, 100, 100}}, Obj{2, {0, 0, 0}, {100, 100, 100}, -1,
                                                                                      {Attr(ATTR_SOUNDS_USED, I16s({2, 4, -1}))}}}},
                      4096);
    ResetUndoJournal();
    const std::vector<uint8_t> before(gWorldBlock, gWorldBlock + gWorldBlockUsed);
    ASSERT_TRUE(AddAutosoundEntry(1, kNewAutosoundFlags, 127, 64, 4, 0));
    auto record = [](int object, int type) {
        const uint8_t* r = GetObjectAttr(uint32_t(object), type);
        return r ? Bytes(r, r + LoadU16(r, ATTRHEAD_LENGTH)) : Bytes{};
    };
    const Bytes first = Cat({I16s({0x11, 1, 64}), Bytes{1, 0}, I32s({127, -1})});
    EXPECT_EQ(record(1, ATTR_AUTOSOUNDS), Cat({I16s({34, 22, 1}), first}));
    EXPECT_EQ(record(1, ATTR_SOUNDS_USED), I16s({29, 8, 1, 3}));
    const std::vector<uint8_t> once(gWorldBlock, gWorldBlock + gWorldBlockUsed);

    ASSERT_TRUE(AddAutosoundEntry(1, AUTOSOUND_CLICK, 100, 50, 4, 5));
    const Bytes second = Cat({I16s({0x01, 2, 50}), Bytes{1, 0}, I32s({100, -1})});
    EXPECT_EQ(record(1, ATTR_AUTOSOUNDS), Cat({I16s({34, 38, 2}), first, second}));
    EXPECT_EQ(record(1, ATTR_SOUNDS_USED), I16s({29, 10, 2, 3, 3}));

    // Replacing entry 0 with sound 7: its own sounds-used entry takes it.
    ASSERT_TRUE(AddAutosoundEntry(1, 0x15, -2000, 40, 8, 0));
    EXPECT_EQ(record(1, ATTR_AUTOSOUNDS),
              Cat({I16s({34, 38, 2}), I16s({0x15, 1, 40}), Bytes{1, 0}, I32s({-2000, -1}), second}));
    EXPECT_EQ(record(1, ATTR_SOUNDS_USED), I16s({29, 10, 2, 7, 3}));

    // Object 2's free sounds-used entry is used.
    ASSERT_TRUE(AddAutosoundEntry(2, kNewAutosoundFlags, 127, 64, 10, 0));
    EXPECT_EQ(record(2, ATTR_SOUNDS_USED), I16s({29, 10, 2, 4, 9}));
    EXPECT_EQ(LoadI16(GetObjectAttr(2, ATTR_AUTOSOUNDS), ATTRREC_ENTRIES + AUTOSND_SOUND), 2);

    UndoLastStep(UNDO_GROUP_WORLD);
    UndoLastStep(UNDO_GROUP_WORLD);
    UndoLastStep(UNDO_GROUP_WORLD);
    EXPECT_EQ(std::vector<uint8_t>(gWorldBlock, gWorldBlock + gWorldBlockUsed), once);
    UndoLastStep(UNDO_GROUP_WORLD);
    EXPECT_EQ(std::vector<uint8_t>(gWorldBlock, gWorldBlock + gWorldBlockUsed), before);
}
