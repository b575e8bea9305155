// The sound editor in the Qt program, as a user reaches it: Mode > Sound
// Editor, File > Import Sound with a WAVE file chosen and its sound picked
// in the pick list, what is not in the program yet greyed, back to the world
// editor, the world saved and the program started again on it: the sound is
// there under its file's name with its samples, and Sound > Play starts it
// on the sound device (SDL's dummy driver), whose voice shows the play note.
// File > Save Sounds with "Boom.wav" typed in the file dialog: the program
// says the sounds are saved in its own sound file format and offers
// Boom.SND, which OK writes (no Boom.wav).
// And from the world editor, File > Import/Export Sounds: one channel of a
// stereo file chosen in the pick list, imported and renamed, the dialog
// closed (the world editor's view drawn again as before), the world saved
// and the program started again: the sound is there under its new name.
#include <gtest/gtest.h>

#include <QAction>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QApplication>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "devices/builtin_devices.h"
#include "editors/resource/resource_block.h"
#include "editors/sound/sound_data.h"
#include "editors/sound/sound_editor.h"
#include "engine/core/bytes.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_routines.h"
#include "engine/core/undo.h"
#include "engine/dialogue/manager.h"
#include "engine/dialogue/resources.h"
#include "engine/run/beholder.h"
#include "engine/shell_services.h"
#include "engine/storage/world_writer.h"
#include "shell/application.h"
#include "shell/core/command_tables.h"
#include "shell/core/shell_state.h"
#include "shell/core/frame_bars.h"
#include "shell/editor_status_bar.h"
#include "shell/core/frame_command_ui.h"
#include "shell/core/view_step.h"
#include "shell/main_frame.h"
#include "shell/view.h"
#include "tests/support/pick_list_support.h"
#include "tests/support/shell_test_support.h"
#include "tests/support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, int v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); }
void Put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// A mono WAVE file of 8- or 16-bit samples at `rate`, the frames given.
Bytes MonoWave(uint32_t rate, int bits, const std::vector<int>& frames) {
    const uint32_t bytes = uint32_t(frames.size()) * uint32_t(bits / 8);
    Bytes w = {'R', 'I', 'F', 'F'};
    Put32(w, 36 + bytes);
    for (char c : std::string("WAVEfmt ")) w.push_back(uint8_t(c));
    Put32(w, 16), Put16(w, 1), Put16(w, 1), Put32(w, rate), Put32(w, rate * uint32_t(bits / 8)), Put16(w, bits / 8),
        Put16(w, bits);
    for (char c : std::string("data")) w.push_back(uint8_t(c));
    Put32(w, bytes);
    for (int v : frames) {
        if (bits == 8) w.push_back(uint8_t(v));
        else Put16(w, v);
    }
    return w;
}

// A mono 8-bit WAVE file at 11025 Hz of `frames` frames of a ramp.
Bytes ChimeWave(int frames) {
    std::vector<int> ramp;
    for (int i = 0; i < frames; ++i) ramp.push_back(i * 7);
    return MonoWave(11025, 8, ramp);
}

// A stereo 8-bit WAVE file at 11025 Hz: the left channel a rising ramp,
// the right one a falling ramp.
Bytes StereoWave(int frames) {
    Bytes w = {'R', 'I', 'F', 'F'};
    Put32(w, uint32_t(36 + 2 * frames));
    for (char c : std::string("WAVEfmt ")) w.push_back(uint8_t(c));
    Put32(w, 16), Put16(w, 1), Put16(w, 2), Put32(w, 11025), Put32(w, 22050), Put16(w, 2), Put16(w, 8);
    for (char c : std::string("data")) w.push_back(uint8_t(c));
    Put32(w, uint32_t(2 * frames));
    for (int i = 0; i < frames; ++i) w.insert(w.end(), {uint8_t(i * 7), uint8_t(255 - i * 3)});
    return w;
}

bool PickListOpen() { return ShownPickList() != nullptr; }

// Runs each step once `ready` holds (checked again between events, in
// whatever loop runs then: the pick list's own as well), while the program's
// passes run, until `done` holds.
void RunSteps(const std::vector<std::function<void()>>& work, std::function<bool()> ready,
              std::function<bool()> done, std::function<void()> start) {
    size_t step = 0;
    QTimer steps;
    QObject::connect(&steps, &QTimer::timeout, gMainFrame->View(), [&] {
        if (step < work.size() && ready()) work[step++]();
    });
    steps.start(kYieldMs);
    start();
    PassesUntil(done);
    steps.stop();
}

struct DummyAudio {
    DummyAudio() { setenv("SDL_AUDIODRIVER", "dummy", 1); }
    ~DummyAudio() { unsetenv("SDL_AUDIODRIVER"); }
};

// File > Import Sound in the sound editor: the file chosen, the sound named
// `name` marked in the pick list and OK pressed.
void ImportSound(const std::string& wave, const QString& name) {
    QAction* import = EnabledMenuItem(ID_SOUND_IMPORT);
    ASSERT_NE(import, nullptr);
    QueueFileChoice(wave);
    RunSteps({[&] { ChooseInPickList(name); }}, PickListOpen, [] { return CountSounds() > 0 && gSoundEditRecord; },
             [&] { import->trigger(); });
}

// The program started on a world saved as `worldName` in `dir`, in the sound
// editor, with `wave` (written there as `waveName`) imported as `sound`.
void StartTheSoundEditorWith(const TempDir& dir, const char* worldName, CWinKMXApp& app, const char* waveName,
                             const Bytes& wave, const QString& sound) {
    const std::string world = dir.file(worldName);
    const std::string path = dir.file(waveName);
    WriteBytes(path, wave);
    SaveDefaultWorld(world);
    ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world, true));
    EnabledMenuItem(ID_MODE_SOUND)->trigger();
    Passes(3);
    ASSERT_EQ(gModeCode, uint32_t(MODE_SOUND_EDITOR));
    ASSERT_NO_FATAL_FAILURE(ImportSound(path, sound));
}

}  // namespace

TEST(SoundEditorProgram, AnImportedSoundIsThereAfterSaveAndRestartAndPlays) {
    DummyAudio audio;
    TempDir dir;
    const std::string world = dir.file("Sounding World.ZQL");
    const std::string saved = dir.file("Saved Sounds.ZQL");
    const std::string wave = dir.file("CHIME.WAV");
    const Bytes file = ChimeWave(22050);
    WriteBytes(wave, file);
    Bytes samples;
    for (size_t i = 44; i < file.size(); ++i) samples.push_back(uint8_t(file[i] ^ 0x80));
    SaveDefaultWorld(world);
    {
        CWinKMXApp app;
        ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world, true));
        EnabledMenuItem(ID_MODE_SOUND)->trigger();
        Passes(3);
        ASSERT_EQ(gModeCode, uint32_t(MODE_SOUND_EDITOR));
        EXPECT_EQ(gEditorKind, EDITOR_SOUND);
        EXPECT_EQ(CountSounds(), 0);

        ASSERT_NO_FATAL_FAILURE(ImportSound(wave, QStringLiteral("Chime")));
        ASSERT_EQ(CountSounds(), 1);
        EXPECT_EQ(SoundName(0), "Chime");
        EXPECT_STREQ(gSoundCurrentName, "Chime");
        // The commands on the current sound are there.
        ShowMenus();
        EXPECT_TRUE(MenuAction(ID_MODE_SOUND)->isChecked());
        EXPECT_TRUE(MenuAction(ID_SOUND_CUT)->isEnabled());
        EXPECT_TRUE(MenuAction(ID_SOUND_LOW_PASS)->isEnabled());
        EXPECT_TRUE(MenuAction(ID_SOUND_PLAY)->isEnabled());
        Passes(2);
        // The status bar shows the sound's fields.
        CEditorStatusBar* bar = gMainFrame->EditorStatusBar(BAR_SOUND_STATUS);
        ASSERT_NE(bar, nullptr);
        const std::vector<std::string> fields = {"Chime",   "Sound: 1", "Length: 22050 bytes, 2.00 sec", "Play: 64",
                                                 "Pitch: 64", "",       "Zoom x 1",                      "Stop: 0.00 sec"};
        for (int i = 0; i < int(fields.size()); ++i) EXPECT_EQ(bar->Field(i)->text().toStdString(), fields[size_t(i)]) << i;
        EXPECT_FALSE(bar->Field(5)->isVisible());
        ShootScreen();
        // Mode > World Editor, then the world saved.
        EnabledMenuItem(ID_MODE_WORLD)->trigger();
        Passes(3);
        ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
        EXPECT_NE(gDirtyFlags & CHUNKBIT_SOUNDS, 0u);
        ASSERT_EQ(SaveWorldFile(saved.c_str()), 0);
        RunExitRoutines();
    }
    // Started again on the saved world: the sound is there and plays.
    CWinKMXApp app;
    ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, saved, true));
    ASSERT_EQ(CountSounds(), 1);
    EXPECT_EQ(SoundName(0), "Chime");
    const uint8_t* rec = SoundRecord(0);
    EXPECT_EQ(Bytes(rec + 12, rec + LoadI32(rec, 2)), samples);
    EnabledMenuItem(ID_MODE_SOUND)->trigger();
    Passes(3);
    ASSERT_EQ(gModeCode, uint32_t(MODE_SOUND_EDITOR));
    EnabledMenuItem(ID_SOUND_PLAY)->trigger();
    Passes(1);
    ASSERT_GE(gSoundVoice, 0);
    T_SOUNDVOICE voice{};
    ASSERT_TRUE(SoundDeviceVoice(gSoundVoice, &voice));
    EXPECT_EQ(voice.note, 64);
    EnabledMenuItem(ID_SOUND_STOP)->trigger();
    Passes(1);
    EXPECT_EQ(SoundDeviceVoiceCount(), 0);
    RunExitRoutines();
}

namespace {

QPushButton* Button(QWidget* dialog, const QString& text) {
    if (!dialog) return nullptr;
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == text && b->isVisible()) return b;
    return nullptr;
}

bool ModalTitled(const char* title) {
    QWidget* modal = QApplication::activeModalWidget();
    return modal && modal->isVisible() && modal->windowTitle() == title;
}

// The pixels of the display's surface that are not the colour a cleared
// screen is filled with: none when the view is blank.
int DrawnPixels() {
    constexpr uint8_t kClearedColour = 1;
    const T_DISPLAYSURFACE s = DisplayDeviceSurface();
    if (!s.pixels) return -1;
    int n = 0;
    for (int i = 0; i < s.width * s.height; ++i) n += s.pixels[i] != kClearedColour;
    return n;
}

// Presses the button later, from a timer of its own: what the press runs may
// wait for the user while the watching timer goes on.
void PressLater(QPushButton* b) {
    QTimer::singleShot(0, b, [b] { b->click(); });
}

}  // namespace

TEST(SoundEditorProgram, ASoundImportedAndRenamedInTheImportExportDialogIsThereAfterRestart) {
    DummyAudio audio;
    TempDir dir;
    const std::string world = dir.file("Quiet World.ZQL");
    const std::string saved = dir.file("Named Sounds.ZQL");
    const std::string wave = dir.file("CHIME.WAV");
    const Bytes file = StereoWave(4000);
    WriteBytes(wave, file);
    // The right channel alone, as signed samples.
    Bytes samples;
    for (size_t i = 45; i < file.size(); i += 2) samples.push_back(uint8_t(file[i] ^ 0x80));
    SaveDefaultWorld(world);
    {
        CWinKMXApp app;
        ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world, true));
        EnabledMenuItem(ID_MODE_WORLD)->trigger();
        Passes(3);
        ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
        ASSERT_EQ(CountSounds(), 0);
        Passes(2);
        const int drawn = DrawnPixels();
        ASSERT_GT(drawn, 0) << "the world view shows nothing before the dialog";
        ShootScreen("-sounds-before");
        QueueFileChoice(wave);
        // The user's steps, each when what it needs is on the screen.
        int stage = 0;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, gMainFrame->View(), [&] {
            QWidget* modal = QApplication::activeModalWidget();
            switch (stage) {
                case 0:  // Import, the file chosen
                    if (ModalTitled("Import/Export Sounds") && Button(modal, "&Import")) {
                        QListWidget* list = modal->findChild<QListWidget*>();
                        ASSERT_NE(list, nullptr);
                        EXPECT_EQ(list->count(), 0);
                        EXPECT_FALSE(Button(modal, "&Delete")->isEnabled());
                        EXPECT_FALSE(Button(modal, "&Rename")->isEnabled());
                        PressLater(Button(modal, "&Import"));
                        ++stage;
                    }
                    break;
                case 1:  // the file's sounds offered: the mix and each channel; the right one taken
                    if (PickListOpen()) {
                        QListWidget* rows = PickListRows(ShownPickList());
                        ASSERT_NE(rows, nullptr);
                        std::vector<std::string> texts;
                        for (int r = 0; r < rows->count(); ++r) texts.push_back(rows->item(r)->text().toStdString());
                        EXPECT_EQ(texts, (std::vector<std::string>{"Chime", "Chime L", "Chime R"}));
                        EXPECT_TRUE(ChooseInPickList(QStringLiteral("Chime R")));
                        ++stage;
                    }
                    break;
                case 2:  // the new sound chosen in the list, Rename
                    if (ModalTitled("Import/Export Sounds") && CountSounds() == 1) {
                        QListWidget* list = modal->findChild<QListWidget*>();
                        if (!list || list->count() != 1) break;
                        EXPECT_EQ(list->item(0)->text().toStdString(), "Chime R");
                        list->item(0)->setSelected(true);
                        emit list->itemClicked(list->item(0));
                        if (!Button(modal, "&Rename")->isEnabled()) break;
                        PressLater(Button(modal, "&Rename"));
                        ++stage;
                    }
                    break;
                case 3:  // the new name, OK
                    if (ModalTitled("Sound Name")) {
                        QLineEdit* edit = modal->findChild<QLineEdit*>();
                        ASSERT_NE(edit, nullptr);
                        EXPECT_EQ(edit->text().toStdString(), "Chime R");
                        edit->setText("Doorbell");
                        PressLater(Button(modal, "OK"));
                        ++stage;
                    }
                    break;
                case 4:  // the list shows it; Close
                    if (ModalTitled("Import/Export Sounds")) {
                        QListWidget* list = modal->findChild<QListWidget*>();
                        if (!list || list->count() != 1 || list->item(0)->text() != "Doorbell") break;
                        PressLater(Button(modal, "Close"));
                        ++stage;
                    }
                    break;
                default: break;
            }
        });
        watch.start(100);
        // File > Import/Export Sounds...
        EnabledMenuItem(ID_IMPORT_EXPORT_SOUNDS)->trigger();
        watch.stop();
        EXPECT_EQ(stage, 5);
        ASSERT_EQ(CountSounds(), 1);
        EXPECT_EQ(SoundName(0), "Doorbell");
        EXPECT_EQ(gEditorKind, EDITOR_WORLD);
        EXPECT_FALSE(gSoundEditorRunning);
        Passes(2);
        // The world editor is back with its view: the world is drawn as before.
        EXPECT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
        EXPECT_EQ(DrawnPixels(), drawn);
        ShootScreen("-sounds-closed");
        ASSERT_EQ(SaveWorldFile(saved.c_str()), 0);
        RunExitRoutines();
    }
    CWinKMXApp app;
    ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, saved, true));
    ASSERT_EQ(CountSounds(), 1);
    EXPECT_EQ(SoundName(0), "Doorbell");
    const uint8_t* rec = SoundRecord(0);
    EXPECT_EQ(Bytes(rec + 12, rec + LoadI32(rec, 2)), samples);
    RunExitRoutines();
}


// Sa&ve Sounds in the sound editor: the sound chosen in the list, "Boom.wav"
// typed into the file dialog (which offered "NOTNAMED"). The program asks
// whether to save the sounds as Boom.SND, since they are written in its own
// sound file format; OK writes Boom.SND, a sound file holding Chime, and no
// Boom.wav.
TEST(SoundEditorProgram, SoundsSavedUnderAWaveNameGoToASoundFileOfTheirOwnName) {
    DummyAudio audio;
    TempDir dir;
    CWinKMXApp app;
    ASSERT_NO_FATAL_FAILURE(
        StartTheSoundEditorWith(dir, "Sounding World.ZQL", app, "CHIME.WAV", ChimeWave(2000), QStringLiteral("Chime")));

    WhenShown list(ShownPickList, [](QWidget*) { EXPECT_TRUE(ChooseInPickList(QStringLiteral("Chime"))); });
    QString offered;
    WhenShown file(ModalShown<QFileDialog>, [&](QFileDialog* d) {
        if (auto* field = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) offered = field->text();
        TypeFileChoice(d, QString::fromStdString(dir.file("Boom.wav")));
        QMetaObject::invokeMethod(d, "accept", Qt::DirectConnection);
    });
    QString asked;
    auto alert = [] {
        QWidget* modal = QApplication::activeModalWidget();
        return modal && modal->findChild<QLabel*>(QStringLiteral("ctl1008")) ? modal : nullptr;
    };
    WhenShown question(alert, [&](QWidget* box) {
        asked = box->findChild<QLabel*>(QStringLiteral("ctl1008"))->text();
        PressLater(Button(box, "&OK"));
    });
    EnabledMenuItem(ID_SAVE_SELECTION)->trigger();
    PassesUntil([&] { return FileExists(dir.file("Boom.SND")) || (question.shown && !alert()); });
    EXPECT_TRUE(list.shown);
    EXPECT_EQ(offered.toStdString(), "NOTNAMED");
    EXPECT_EQ(asked.toStdString(),
              "Boom.wav would not be what its name says: sounds are saved in this program's own sound file format (.SND), "
              "not as WAVE or other sound files. Save them as Boom.SND?");
    EXPECT_FALSE(FileExists(dir.file("Boom.wav")));
    ASSERT_TRUE(FileExists(dir.file("Boom.SND")));
    const Bytes saved = ReadBytes(dir.file("Boom.SND"));
    ASSERT_GT(saved.size(), 256u);
    EXPECT_EQ(std::string(saved.begin() + 244, saved.begin() + 248), "SOUN");
    const std::string text(saved.begin(), saved.end());
    EXPECT_NE(text.find(std::string("Chime\0", 6)), std::string::npos);
    RunExitRoutines();
}

// An ordinary sound, 1.5 s of 16-bit mono: Select All, Fade In, Low Pass
// (its dialog's OK) and back to the world editor ask nothing: the journal
// holds each change, and the edit is stored.
TEST(SoundEditorUndoProgram, EditingAnOrdinarySoundKeepsItsUndo) {
    DummyAudio audio;
    TempDir dir;
    constexpr int kFrames = 33075;  // 1.5 s at 22050 Hz
    std::vector<int> square;  // amplitude 6000, 50 samples a half
    for (int i = 0; i < kFrames; ++i) square.push_back((i / 50) % 2 ? 6000 : -6000);
    const Bytes file = MonoWave(22050, 16, square);
    CWinKMXApp app;
    ASSERT_NO_FATAL_FAILURE(StartTheSoundEditorWith(dir, "Humming World.ZQL", app, "HUM.WAV", file, QStringLiteral("Hum")));
    ASSERT_EQ(CountSounds(), 1);
    ASSERT_EQ(gSoundTotalSamples, kFrames);

    // Every alert is kept and answered; the Low Pass dialog is answered OK.
    std::vector<std::string> alerts;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, gMainFrame->View(), [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) return;
        if (modal->windowTitle() == "Low Pass Filter") {
            if (QPushButton* ok = Button(modal, "OK")) PressLater(ok);
        } else if (auto* text = modal->findChild<QLabel*>(QStringLiteral("ctl1008"))) {
            alerts.push_back(text->text().toStdString());
            modal->close();
        }
    });
    watch.start(20);
    EnabledMenuItem(ID_SOUND_SELECT_ALL)->trigger();
    Passes(2);
    ASSERT_EQ(gSoundBlockStart, 0);
    ASSERT_EQ(gSoundBlockEnd, kFrames - 1);
    EnabledMenuItem(ID_SOUND_FADE_IN)->trigger();
    Passes(2);
    const Bytes faded(gSoundEditRecord + 12, gSoundEditRecord + 12 + 2 * kFrames);
    EXPECT_EQ(LoadI16(faded.data(), 0), 0);  // the fade starts at nothing
    EnabledMenuItem(ID_SOUND_LOW_PASS)->trigger();
    Passes(2);
    const Bytes filtered(gSoundEditRecord + 12, gSoundEditRecord + 12 + 2 * kFrames);
    EXPECT_NE(filtered, faded);
    EnabledMenuItem(ID_MODE_WORLD)->trigger();
    Passes(3);
    watch.stop();
    ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
    EXPECT_EQ(alerts, std::vector<std::string>{});
    const uint8_t* rec = SoundRecord(0);
    EXPECT_EQ(Bytes(rec + 12, rec + LoadI32(rec, 2)), filtered);
    EXPECT_TRUE(UndoHistoryHeld());
    ShootScreen();

    RunExitRoutines();
}

// Three changes to a sound (Fade In, Reverse, Fade Out of the whole sound),
// then Edit > Undo three times and Edit > Redo three times: each step takes
// the samples back to what they were before it (or again to what it made),
// and the status line says "Undone" or "Redone" in place of the fields. Redo
// is grey until Undo took a step back and again once every step is redone;
// a new change after an Undo leaves nothing to redo.
TEST(SoundEditorUndoProgram, UndoAndRedoWalkThreeStepsAndSaySo) {
    TempDir dir;
    CWinKMXApp app;
    ASSERT_NO_FATAL_FAILURE(
        StartTheSoundEditorWith(dir, "Walked World.ZQL", app, "CHIME.WAV", ChimeWave(4000), QStringLiteral("Chime")));
    ASSERT_EQ(gSoundTotalSamples, 4000);
    CEditorStatusBar* bar = gMainFrame->EditorStatusBar(BAR_SOUND_STATUS);
    ASSERT_NE(bar, nullptr);
    auto samples = [] { return Bytes(gSoundEditRecord + 12, gSoundEditRecord + 12 + 4000); };
    auto redoEnabled = [] {
        ShowMenus();
        QAction* redo = MenuAction(ID_EDIT_REDO);
        EXPECT_NE(redo, nullptr) << "the Edit menu has Redo";
        return redo && redo->isEnabled();
    };
    auto said = [bar] {
        Passes(2);
        return bar->Message()->isVisible() ? bar->Message()->text().toStdString() : std::string();
    };
    EnabledMenuItem(ID_SOUND_SELECT_ALL)->trigger();
    Passes(2);
    std::vector<Bytes> states = {samples()};
    for (uint32_t change : {ID_SOUND_FADE_IN, ID_SOUND_REVERSE, ID_SOUND_FADE_OUT}) {
        EnabledMenuItem(change)->trigger();
        Passes(2);
        states.push_back(samples());
        ASSERT_NE(states.back(), states[states.size() - 2]) << change;
    }
    EXPECT_FALSE(redoEnabled()) << "nothing undone yet";
    for (int step = 3; step >= 1; --step) {
        SCOPED_TRACE(step);
        EnabledMenuItem(ID_EDIT_UNDO)->trigger();
        EXPECT_EQ(said(), "Undone");
        EXPECT_FALSE(bar->Field(0)->isVisible()) << "the prompt stands in place of the fields";
        EXPECT_TRUE(samples() == states[size_t(step - 1)]);
        EXPECT_TRUE(redoEnabled());
    }
    ShootScreen("-undone");
    for (int step = 1; step <= 3; ++step) {
        SCOPED_TRACE(step);
        EnabledMenuItem(ID_EDIT_REDO)->trigger();
        EXPECT_EQ(said(), "Redone");
        EXPECT_TRUE(samples() == states[size_t(step)]);
    }
    EXPECT_FALSE(redoEnabled()) << "every step is redone";
    // Undo, then a new change: the undone step is gone for good.
    EnabledMenuItem(ID_EDIT_UNDO)->trigger();
    Passes(2);
    EXPECT_TRUE(redoEnabled());
    EnabledMenuItem(ID_SOUND_REVERSE)->trigger();
    Passes(2);
    EXPECT_FALSE(redoEnabled());
    // The prompt goes once the waveform was drawn again: the fields come back.
    EnabledMenuItem(ID_SOUND_SELECT_ALL)->trigger();
    Passes(2);
    EnabledMenuItem(ID_SOUND_SELECT_ALL)->trigger();
    Passes(2);
    EXPECT_TRUE(bar->Field(0)->isVisible());
    EXPECT_EQ(bar->Field(0)->text().toStdString(), "Chime");
    EXPECT_FALSE(bar->Message()->isVisible());
    RunExitRoutines();
}
