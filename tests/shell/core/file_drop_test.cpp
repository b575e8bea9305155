// Dropped files on the headless host: the kinds of file names, and what a
// drop leaves queued when it cannot act.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "editors/sound/sound_data.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/run/beholder.h"
#include "engine/shell_services.h"
#include "engine/start/engine_start.h"
#include "host/headless/headless_host.h"
#include "shell/core/autosound_drop.h"
#include "shell/core/file_drop.h"
#include "shell/core/shell_state.h"
#include "tests/support/test_support.h"

namespace {

struct FileDrop : ::testing::Test {
    void SetUp() override {
        ASSERT_EQ(InitEngine(nullptr), 0);
        HeadlessClearAlerts();
        gDialogueResult = 0;
        gFileNameQueued = 0;
        gQueuedFileName[0] = 0;
    }
    void TearDown() override {
        gEditorKind = EDITOR_NONE;
        gModeCode = 0;
        RunExitRoutines();
    }
};

}  // namespace

TEST_F(FileDrop, KindsFollowTheExtensionTableIgnoringCase) {
    const struct {
        const char* path;
        int32_t kind;
    } cases[] = {
        {"/w/Meadow.ZQL", FILEKIND_WORLD},     {"/w/meadow.zql", FILEKIND_WORLD},
        {"/w/chair.vca", FILEKIND_CLIP_ART},   {"/w/box.Shp", FILEKIND_SHAPE},
        {"/w/sprite.spr", FILEKIND_IMAGE},     {"/w/brick.pcx", FILEKIND_PICTURE},
        {"/w/brick.BMP", FILEKIND_PICTURE},    {"/w/photo.jpg", FILEKIND_PICTURE},
        {"/w/photo.tif", FILEKIND_PICTURE},    {"/w/sky.tga", FILEKIND_PICTURE},
        {"/w/anim.gif", FILEKIND_PICTURE},     {"/w/old.snd", FILEKIND_SOUND_FILE},
        {"/w/bell.wav", FILEKIND_SOUND},       {"/w/bell.RAW", FILEKIND_SOUND},
        {"/w/system.rsc", FILEKIND_RESOURCES}, {"/w/house.wrl", FILEKIND_VRML},
        {"/w/house.WrL", FILEKIND_VRML},       {"/w/notes.txt", FILEKIND_UNKNOWN},
        // No extension must not meet an empty message text; the folder's dot is no extension.
        {"/w/README", FILEKIND_UNKNOWN},       {"/w/world.zql/README", FILEKIND_UNKNOWN},
        {"/w/bell.wav.bak", FILEKIND_UNKNOWN}, {"", FILEKIND_UNKNOWN},
    };
    for (const auto& c : cases) EXPECT_EQ(ClassifyFileByExtension(c.path), c.kind) << c.path;
}

TEST_F(FileDrop, OnlyTheFirstFileIsQueuedAndUnknownKindsQueueNothing) {
    TempDir dir;
    const std::string world = dir.file("First.ZQL");
    std::ofstream(world) << "x";
    gEditorKind = EDITOR_BEHOLDER;
    gModeCode = uint32_t(MODE_BEHOLDER);
    T_DROPRESULT r = OnDropFiles({world, dir.file("Second.ZQL"), dir.file("bell.wav")}, 10, 10);
    EXPECT_EQ(r.kind, FILEKIND_WORLD);
    EXPECT_TRUE(r.done);
    EXPECT_EQ(gDialogueResult, int32_t(0x4D020000));
    EXPECT_EQ(gFileNameQueued, 1);
    EXPECT_EQ(std::string(gQueuedFileName), std::filesystem::canonical(world).string());

    // A sound in the viewer, a text file, a name too long for the queue: nothing queued, no command.
    gDialogueResult = 0;
    for (const std::string& path : {dir.file("bell.wav"), dir.file("notes.txt"), "/" + std::string(300, 'a') + ".ZQL"}) {
        gFileNameQueued = 1;
        r = OnDropFiles({path}, 0, 0);
        EXPECT_FALSE(r.done) << path;
        EXPECT_EQ(gFileNameQueued, 0) << path;
        EXPECT_EQ(gDialogueResult, 0) << path;
    }
    EXPECT_TRUE(HeadlessAlerts().empty());
}

TEST_F(FileDrop, DropsThatCannotActSayWhyAndKeepTheNameQueuedBefore) {
    TempDir dir;
    gEditorKind = EDITOR_WORLD;
    gModeCode = uint32_t(MODE_WORLD_EDITOR);
    std::strcpy(gQueuedFileName, "/before/drop.ZQL");
    // A sound dropped where no sound file is (a file that cannot be read):
    // the name queued before the drop is back, nothing stays queued.
    T_DROPRESULT r = OnDropFiles({dir.file("bell.wav")}, 40, 50);
    EXPECT_EQ(r.choice.action, T_DROPACTION::SoundOnObject);
    EXPECT_STREQ(gQueuedFileName, "/before/drop.ZQL");
    EXPECT_EQ(gFileNameQueued, 0);
    r = OnDropFiles({dir.file("brick.pcx")}, 40, 50);
    EXPECT_EQ(r.choice.action, T_DROPACTION::TextureOnObject);
    EXPECT_STREQ(gQueuedFileName, "/before/drop.ZQL");
    // Clip art: the world editor's Load VCA... runs and its file selector
    // takes the dropped name.
    r = OnDropFiles({dir.file("chair.vca")}, 0, 0);
    EXPECT_EQ(r.choice.command, 0x4D020004u);
    EXPECT_TRUE(r.done);
    EXPECT_EQ(gFileNameQueued, 1);
    EXPECT_EQ(gDialogueResult, int32_t(0x4D020004));
    // The sound that is not there is named by its import; no object lies
    // under the picture's drop point.
    ASSERT_EQ(HeadlessAlerts().size(), 2u);
    EXPECT_NE(HeadlessAlerts()[0].text.find("bell.wav"), std::string::npos) << HeadlessAlerts()[0].text;
    EXPECT_EQ(HeadlessAlerts()[1].text, "You can not texture this object.");
}

// A dropped sound's name takes the case the folder keeps; a name that is
// there, or that no file matches, stays as it was given.
TEST(DroppedSoundName, TakesTheCaseTheFolderKeeps) {
    TempDir dir;
    std::ofstream(dir.file("Bell.WAV")) << "x";
    EXPECT_EQ(NameAsStored(dir.file("bell.wav")), dir.file("Bell.WAV"));
    EXPECT_EQ(NameAsStored(dir.file("Bell.WAV")), dir.file("Bell.WAV"));
    EXPECT_EQ(NameAsStored(dir.file("gong.wav")), dir.file("gong.wav"));
    EXPECT_EQ(ImportSoundFile(""), 0);
}

// A WAVE file dropped on the world where no object lies joins the world's
// sounds under its file's name; one that is no sound file is refused by name.
TEST_F(FileDrop, ASoundDroppedOnTheWorldIsImported) {
    TempDir dir;
    gEditorKind = EDITOR_WORLD;
    gModeCode = uint32_t(MODE_WORLD_EDITOR);
    std::vector<uint8_t> wave = {'R', 'I', 'F', 'F', 40, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                                 1, 0, 1, 0, 0x11, 0x2B, 0, 0, 0x11, 0x2B, 0, 0, 1, 0, 8, 0,
                                 'd', 'a', 't', 'a', 4, 0, 0, 0, 0x80, 0x90, 0x70, 0x80};
    const std::string path = dir.file("GONG.WAV");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(wave.data()), std::streamsize(wave.size()));
    T_DROPRESULT r = OnDropFiles({path}, 40, 50);
    EXPECT_EQ(r.choice.action, T_DROPACTION::SoundOnObject);
    EXPECT_TRUE(r.done);
    ASSERT_EQ(CountSounds(), 1);
    EXPECT_EQ(SoundName(0), "Gong");
    const uint8_t* rec = SoundRecord(0);
    EXPECT_EQ(std::vector<uint8_t>(rec + 12, rec + 16), (std::vector<uint8_t>{0, 0x10, 0xF0, 0}));
    EXPECT_NE(gDirtyFlags & CHUNKBIT_SOUNDS, 0u);
    EXPECT_TRUE(HeadlessAlerts().empty());
    std::ofstream(dir.file("noise.wav")) << "x";
    r = OnDropFiles({dir.file("noise.wav")}, 40, 50);
    EXPECT_FALSE(r.done);
    EXPECT_EQ(CountSounds(), 1);
    ASSERT_EQ(HeadlessAlerts().size(), 1u);
    EXPECT_NE(HeadlessAlerts()[0].text.find("noise.wav"), std::string::npos) << HeadlessAlerts()[0].text;
}
