/*
 * Draws the sound editor's work record as a waveform and carries out the commands that zoom,
 * scroll, mark, edit, play and record it. A command changes the shared gSound state and then calls
 * DrawWaveform, which settles the play state and the view, paints the screen and has
 * UpdateSoundStatus fill gSoundMenuData. SoundXToSample and SoundSampleToX tie columns to samples
 * for both painting and pointer. Playing and recording leave a handle in gSoundVoice, which later
 * draws query. The status texts stay blank until AllocateSoundStatusTexts has succeeded; for the
 * mark, the block ends, the voice and the play position, -1 means none.
 */
#include "editors/sound/sound_view.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "editors/sound/sound_data.h"
#include "editors/sound/sound_mode_state.h"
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
#include "engine/core/undo_journal.h"
#include "engine/kpl/kpl_sound.h"
#include "engine/run/display.h"
#include "engine/shell_services.h"

namespace {

constexpr int32_t kStatusTextSize = 160;  // the status line's text, NUL included
constexpr int32_t kNameTextSize = kSoundNameSize;
// Brings 16-bit samples into the same -128..127 range as 8-bit ones: -32768 / 256 is -128 and
// 32767 / 256 is 127. DrawSamples multiplies by it to go the other way.
constexpr int32_t kSampleShift = 256;     // a 16-bit sample drawn as value / 256
constexpr int32_t kLowest8 = -128, kHighest8 = 127;
constexpr uint8_t kStatusBackground = 0;
constexpr int32_t kMidiNoteOnLength = 5;
constexpr uint8_t kMidiProgramChange = 0xC0, kMidiNoteOn = 0x90, kMidiFullVelocity = 0x7F;
constexpr uint8_t kEditorProgram = 1;  // the one-sound block's only sound
constexpr int32_t kRecordOp = 5;       // sound device operation +20
constexpr int32_t kMidiOp = 3;         // +12
constexpr int32_t kLoadOp = 1;         // +4
constexpr int32_t kControlOp = 6;      // +24
constexpr int32_t kRecordSpareBytes = 2;

char* gStatusName;  // engine blocks: the menu area holds their Ref32
char* gStatusText;
char* gPromptText;  // the status line's prompt (SNDMENU_TEXT)

// The screen row of sample value 0, used by both DrawWaveform and DrawSamples, so that a drawn
// sample lands under the pointer. A height of 480 gives (480 - 20) / 2 = 230.
int32_t Middle() { return (CurrentScreenHeight() - kWaveStatusRoom) / 2; }

uint8_t Background() { return gCnfgSettings ? gCnfgSettings[SETTINGS_WAVEFORM_BACKGROUND] : kStatusBackground; }

// Takes the corners in either order. DrawWaveform relies on this for its sample bars, which run up
// from the middle line for negative samples and down for positive ones.
void Fill(int32_t left, int32_t top, int32_t right, int32_t bottom, uint8_t colour) {
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    FillScreenRect(int16_t(left), int16_t(top), int16_t(right), int16_t(bottom), colour);
}

bool Sixteen() { return gSoundEditRecord && LoadI16(gSoundEditRecord, SOUNDREC_FORMAT) == SOUNDFMT_16BIT; }

// An index outside the sound reads as silence, so a column without a sample is drawn as a point on
// the middle line.
int32_t SampleAt(int32_t s) {
    if (!gSoundEditRecord || s < 0 || s >= gSoundTotalSamples) return 0;
    const uint8_t* samples = WorkSamples();
    if (Sixteen()) return LoadI16(samples, size_t(s) * 2) / kSampleShift;
    return int8_t(samples[s]);
}

// Bytes per second of the work record at the play note.
int32_t BytesPerSecond() {
    const int32_t rate = SemitoneRate(int32_t(gSoundPlayNote) - gSoundEditRecord[SOUNDREC_RATE]);
    return Sixteen() ? rate * 2 : rate;
}

bool DevicesActive() { return gSoundDeviceCount > 0; }

// Gives the same block to the listed sound devices, up to kDevicesPerClass. The last device
// reached stays in gCurrentSoundDevice afterwards.
void HandToDevices(uint8_t* block) {
    for (int32_t i = 0; i < gSoundDeviceCount && i < kDevicesPerClass; ++i) {
        gCurrentSoundDevice = gSoundDeviceList[i];
        CallDeviceOp(DEVCLASS_SOUND, gCurrentSoundDevice, kLoadOp, block);
    }
}

// The samples the first device has still to play of the editor's voice, 0
// when it ended.
int32_t RemainingSamples() {
    if (!DevicesActive()) return 0;
    T_SOUNDCONTROL query{gSoundVoice, SOUNDCTL_QUERY, 0};
    const auto* answer = static_cast<const int32_t*>(CallDeviceOp(DEVCLASS_SOUND, gSoundDeviceList[0], kControlOp, &query));
    // A missing answer counts as 0, which DrawWaveform takes as the end of the voice.
    return answer ? *answer : 0;
}

std::string SoundStatusLine(int32_t position) {
    if (!gSoundEditRecord) return Msg(MSG_NO_SOUNDS);
    const int32_t r = BytesPerSecond();
    const int32_t bytes = LoadI32(gSoundEditRecord, SOUNDREC_LENGTH) - kSoundRecordHead;
    const int32_t perSample = Sixteen() ? 2 : 1;
    // A rate of 0 or less would make the divisions here meaningless, so the times fall back to 0
    // and the mark is left out.
    const double seconds = r > 0 ? double(bytes) / r : 0.0;
    const char* state = Msg(gSoundPlayState == SOUNDPLAY_PLAYING     ? MSG_SOUND_PLAYING
                            : gSoundPlayState == SOUNDPLAY_RECORDING ? MSG_SOUND_RECORDING
                                                                     : MSG_SOUND_STOPPED);
    std::string line = FormatChecked(Msg(MSG_FMT_SOUND_NUMBER), {gSoundCurrentSlot + 1});
    // 16-bit sounds give their length in samples, 8-bit ones in bytes, each with its own message
    // text.
    line += "  " + FormatChecked(Msg(Sixteen() ? MSG_FMT_SOUND_LENGTH_WORDS : MSG_FMT_SOUND_LENGTH_BYTES),
                                 {Sixteen() ? gSoundTotalSamples : bytes, seconds});
    // A sample index becomes seconds through bytes: at 22050 samples a second a 16-bit sound has r
    // = 44100, so a mark at sample 11025 stands at 11025 * 2 / 44100 = 0.5 s.
    if (gSoundMark >= 0 && r > 0)
        line += "  " + FormatChecked(Msg(MSG_FMT_SOUND_MARK), {double(gSoundMark) * perSample / r});
    line += "  " + FormatChecked(Msg(MSG_FMT_SOUND_POSITION),
                                 {state, position >= 0 && r > 0 ? double(position) * perSample / r : 0.0});
    line += "  " + FormatChecked(Msg(MSG_FMT_SOUND_PLAY_NOTE), {int(gSoundPlayNote)});
    line += "  " + FormatChecked(Msg(MSG_FMT_SOUND_PITCH), {int(gSoundEditRecord[SOUNDREC_RATE])});
    // Whole-number zoom: 10000 samples with 640 in view show 15, and the whole sound in view shows
    // 1.
    line += "  " + FormatChecked(Msg(MSG_FMT_SOUND_ZOOM), {gSoundViewSamples > 0 ? gSoundTotalSamples / gSoundViewSamples : 1});
    return line;
}

// Cuts the text to size - 1 bytes and clears the rest, so the result ends in a NUL and nothing of
// a longer earlier text remains. Does nothing while the block isn't allocated.
void StoreText(char* text, int32_t size, const std::string& s) {
    if (!text) return;
    std::memset(text, 0, size_t(size));
    std::memcpy(text, s.data(), std::min<size_t>(s.size(), size_t(size - 1)));
}

// Worked out anew by DrawWaveform and read by UpdateSoundStatus, so a call of UpdateSoundStatus
// alone shows the position of the last draw.
int32_t gPlayPosition = -1;  // the sample the voice plays now, -1 none

void Redraw() { DrawWaveform(1); }

// False when there is no pointer state, which also ends the drag loops below.
bool ButtonsDown() { return gMouseState && (gMouseState->buttons & (POINTER_BUTTON_MAIN | POINTER_BUTTON_SECOND)); }

// The inner max keeps the upper bound at 0 for an empty sound, since std::clamp needs its upper
// bound not to be below the lower one.
int32_t ClampToSound(int32_t s) { return std::clamp(s, 0, std::max(gSoundTotalSamples - 1, 0)); }

}  // namespace

// ---- mapping ------------------------------------------------------------------------------------------

int32_t SoundXToSample(int32_t x) {
    const int64_t w = CurrentScreenWidth();
    if (w <= 0) return gSoundViewStart;
    return int32_t((int64_t(gSoundViewSamples - 1) * x + w / 2) / w) + gSoundViewStart;
}

// The inverse of SoundXToSample: in the same view, sample 500 gives (500 * 500 + 500) / 1000 =
// 250. Samples outside the view give columns off the screen, so the caller has to limit the
// result.
int32_t SoundSampleToX(int32_t s) {
    const int64_t shown = int64_t(gSoundViewSamples) - 1;
    if (shown <= 0) return 0;  // a one-sample sound fills no width
    return int32_t((int64_t(s - gSoundViewStart) * CurrentScreenWidth() + shown / 2) / shown);
}

// ---- status -----------------------------------------------------------------------------------------

bool AllocateSoundStatusTexts() {
    // Only blocks that don't exist yet are allocated, so after a failure a further call keeps
    // those already there and tries the others again. The menu area gets its references only once
    // all three exist.
    if (!gStatusName) gStatusName = static_cast<char*>(AllocMemory(kNameTextSize));
    if (!gStatusText) gStatusText = static_cast<char*>(AllocMemory(kStatusTextSize));
    if (!gPromptText) gPromptText = static_cast<char*>(AllocMemory(kStatusTextSize));
    if (!gStatusName || !gStatusText || !gPromptText) return false;
    StoreText(gStatusName, kNameTextSize, "");
    StoreText(gStatusText, kStatusTextSize, Msg(MSG_NO_SOUNDS));
    StoreText(gPromptText, kStatusTextSize, "");
    StoreU32(gSoundMenuData, SNDMENU_NAME, RefOf(gStatusName));
    StoreU32(gSoundMenuData, SNDMENU_STATUS_TEXT, RefOf(gStatusText));
    StoreU32(gSoundMenuData, SNDMENU_TEXT, RefOf(gPromptText));
    return true;
}

// Clears the pointers and the menu area's references together, so neither leads to freed memory.
// StoreText and ShowSoundPrompt test the pointers, so a later status update passes over the texts.
void FreeSoundStatusTexts() {
    FreeMemory(gStatusName);
    FreeMemory(gStatusText);
    FreeMemory(gPromptText);
    gStatusName = gStatusText = gPromptText = nullptr;
    StoreU32(gSoundMenuData, SNDMENU_NAME, 0);
    StoreU32(gSoundMenuData, SNDMENU_STATUS_TEXT, 0);
    StoreU32(gSoundMenuData, SNDMENU_TEXT, 0);
    StoreI16(gSoundMenuData, SNDMENU_TEXT_COUNTDOWN, 0);
}

void ShowSoundPrompt(const char* text) {
    if (gPromptText && text && *text) {
        StoreText(gPromptText, kStatusTextSize, text);
        // The draw below already uses one of the two redraws: it shows the prompt and takes the
        // countdown from 2 to 1, the next one shows it and reaches 0, and the third brings the
        // fields back.
        StoreI16(gSoundMenuData, SNDMENU_TEXT_COUNTDOWN, kSoundPromptRedraws);
    }
    DrawWaveform(1);
}

// Writes the same values twice: as one finished line of text and as separate fields of the menu
// area. Without a sound only the mode, play state, play note and texts are written; the other
// fields keep their old values.
void UpdateSoundStatus() {
    uint8_t* m = gSoundMenuData;
    m[SNDMENU_WAVE_EDIT] = gSoundWaveEdit;
    m[SNDMENU_PLAY_STATE] = gSoundPlayState;
    StoreI16(m, SNDMENU_PLAY_NOTE, gSoundPlayNote);
    StoreText(gStatusText, kStatusTextSize, SoundStatusLine(gPlayPosition));
    if (!gSoundEditRecord) {
        StoreText(gStatusName, kNameTextSize, "");
        return;
    }
    const int32_t r = BytesPerSecond();
    const int32_t bytes = LoadI32(gSoundEditRecord, SOUNDREC_LENGTH) - kSoundRecordHead;
    const int32_t perSample = Sixteen() ? 2 : 1;
    StoreText(gStatusName, kNameTextSize, gSoundCurrentName);
    // Slots count from 0, the number shown from 1.
    StoreI16(m, SNDMENU_NUMBER, int16_t(gSoundCurrentSlot + 1));
    StoreI16(m, SNDMENU_RATE_CODE, gSoundEditRecord[SOUNDREC_RATE]);
    StoreI16(m, SNDMENU_ZOOM, int16_t(gSoundViewSamples > 0 ? gSoundTotalSamples / gSoundViewSamples : 1));
    // The sign carries the format: a 16-bit sound stores its sample count negated, an 8-bit one
    // its byte count as it is. 500 samples give -500 or 500.
    StoreI32(m, SNDMENU_LENGTH, Sixteen() ? -gSoundTotalSamples : bytes);
    // Copied byte by byte, so the offset in the menu area needs no float alignment.
    auto storeFloat = [&](int32_t at, float v) { std::memcpy(m + at, &v, sizeof v); };
    storeFloat(SNDMENU_SECONDS, r > 0 ? float(bytes) / float(r) : 0.0f);
    storeFloat(SNDMENU_MARK, gSoundMark >= 0 && r > 0 ? float(gSoundMark) * float(perSample) / float(r) : 0.0f);
    storeFloat(SNDMENU_POSITION, gPlayPosition >= 0 && r > 0 ? float(gPlayPosition) * float(perSample) / float(r) : 0.0f);
}

// ---- drawing ------------------------------------------------------------------------------------------

void DrawWaveform(int32_t refresh) {
    if (SoundEditingRefused()) return;
    gPlayPosition = -1;
    // This is where a voice that ran out is noticed: gSoundPlayState returns to SOUNDPLAY_STOPPED
    // only at a redraw, and PlayCommand refuses to start until then or until StopCommand.
    if (gSoundVoice >= 0) {
        const int32_t remaining = RemainingSamples();
        if (remaining <= 0) {
            gSoundVoice = -1;
            gSoundPlayState = SOUNDPLAY_STOPPED;
        } else {
            const int32_t last = gSoundTotalSamples - 1;
            // Counts back from the end of what is playing: with a block ending at sample 999 and
            // 400 samples left, the position is 599.
            gPlayPosition = (gSoundBlockEnd >= 0 ? gSoundBlockEnd : last) - remaining;
        }
    }
    const int32_t w = CurrentScreenWidth(), h = CurrentScreenHeight();
    if (w <= 0 || h <= 0) return;
    const uint8_t background = Background();
    Fill(0, 0, w - 1, h - 1, background);
    uint8_t* m = gSoundMenuData;
    int16_t flags = LoadI16(m, SNDMENU_FLAGS);
    const int16_t countdown = LoadI16(m, SNDMENU_TEXT_COUNTDOWN);
    // The prompt stands on the status line in place of the fields for its
    // redraws; the waveform is drawn meanwhile, so that the user sees what
    // the command that gave the prompt did.
    if (countdown > 0) {
        StoreI16(m, SNDMENU_TEXT_COUNTDOWN, int16_t(countdown - 1));
        flags = int16_t(flags | SNDFLAG_SHOW_TEXT);
    } else {
        flags = int16_t(flags & ~SNDFLAG_SHOW_TEXT);
    }
    StoreI16(m, SNDMENU_FLAGS, flags);
    {
        if (!gSoundEditRecord) {
            StoreI16(m, SNDMENU_FLAGS, int16_t(flags | SNDFLAG_NO_SOUND));
        } else {
            StoreI16(m, SNDMENU_FLAGS, int16_t(flags & ~SNDFLAG_NO_SOUND));
            // Fits the view to the sound before anything is mapped, so commands may leave it too
            // long or too far right. With 1000 samples and 640 in view, a start of 500 becomes
            // 360.
            gSoundViewSamples = std::min(gSoundViewSamples, gSoundTotalSamples);
            if (gSoundViewStart + gSoundViewSamples > gSoundTotalSamples) gSoundViewStart = gSoundTotalSamples - gSoundViewSamples;
            if (gSoundViewStart < 0) gSoundViewStart = 0;
            // The block.
            if (gSoundBlockStart >= 0 && gSoundBlockEnd >= 0) {
                const int32_t x0 = std::max(SoundSampleToX(gSoundBlockStart), 0);
                const int32_t x1 = std::min(SoundSampleToX(gSoundBlockEnd), w - 1);
                if (x0 < w && x1 > 0)
                    Fill(x0, kWaveTop, x1, h - kWaveBottomMargin, background == kWaveBlockColour ? kWaveBlockColourOnTwo : kWaveBlockColour);
            }
            // The samples, the play position and the mark.
            const int32_t middle = Middle();
            // Something that isn't set counts as drawn already, so the loop skips it.
            bool playDrawn = gPlayPosition < 0, markDrawn = gSoundMark < 0;
            // The painting order decides what stays visible: the block lies underneath, then the
            // play line, the mark over it, and the sample bar on top.
            for (int32_t x = 0; x <= w - 2; ++x) {
                const int32_t s = SoundXToSample(x);
                const int32_t y = SampleAt(s) + middle;
                // With many samples to a column the exact position may fall between two columns,
                // so the line goes to the first column that reaches it. The flag keeps it to one
                // column when several share a sample.
                if (!playDrawn && s >= gPlayPosition) {
                    Fill(x, kWaveTop, x, h - kWaveBottomMargin, kWavePlayColour);
                    playDrawn = true;
                }
                if (!markDrawn && s >= gSoundMark) {
                    Fill(x, kWaveTop, x, h - kWaveBottomMargin, kWaveMarkColour);
                    markDrawn = true;
                }
                Fill(x, y, x, middle, kWaveSampleColour);
            }
        }
    }
    // Has to come before RefreshEditorStatus, which is handed the menu area filled here.
    UpdateSoundStatus();
    PresentFrame();
    if (refresh && gSoundEditorRunning) RefreshEditorStatus(gSoundMenuData, kSoundMenuBefore, kSoundMenuAfter);
}

void RedrawWaveformCommand() { DrawWaveform(0); }

// ---- view commands --------------------------------------------------------------------------------------

void ZoomInCommand() {
    if (!gSoundEditRecord) return;
    gSoundViewSamples = std::max(gSoundViewSamples / 2, CurrentScreenWidth());
    gSoundViewSamples = std::min(gSoundViewSamples, gSoundTotalSamples);
    Redraw();
}

void ZoomOutCommand() {
    if (!gSoundEditRecord) return;
    // The start of the view stays as it is; DrawWaveform moves it left if the doubled view would
    // pass the end of the sound.
    gSoundViewSamples = std::min(gSoundViewSamples * 2, gSoundTotalSamples);
    Redraw();
}

void FastForwardCommand() {
    if (!gSoundEditRecord) return;
    // Scrolls by a quarter of the view and stops where the last sample reaches the right edge.
    gSoundViewStart = std::min(gSoundViewStart + gSoundViewSamples / 4, gSoundTotalSamples - gSoundViewSamples);
    Redraw();
}

void RewindCommand() {
    if (!gSoundEditRecord) return;
    gSoundViewStart = std::max(gSoundViewStart - gSoundViewSamples / 4, 0);
    Redraw();
}

void BlockStartAtMarkCommand() {
    if (gSoundMark < 0) return;
    gSoundBlockStart = gSoundMark;
    // Keeps the start from passing the end: if there is no end, or it lies before the mark, the
    // block shrinks to the one sample at the mark. BlockEndAtMarkCommand mirrors this.
    if (gSoundBlockEnd < 0 || gSoundBlockEnd < gSoundMark) gSoundBlockEnd = gSoundMark;
    Redraw();
}

void BlockEndAtMarkCommand() {
    if (gSoundMark < 0) return;
    gSoundBlockEnd = gSoundMark;
    if (gSoundBlockStart < 0 || gSoundBlockStart > gSoundMark) gSoundBlockStart = gSoundMark;
    Redraw();
}

void HideBlockCommand() {
    // The mark goes together with the block, so the two block commands do nothing until a new mark
    // is set.
    gSoundMark = gSoundBlockStart = gSoundBlockEnd = -1;
    Redraw();
}

void SelectWholeSoundCommand() {
    if (!gSoundEditRecord || gSoundTotalSamples <= 0) return;
    gSoundBlockStart = 0;
    gSoundBlockEnd = gSoundTotalSamples - 1;
    Redraw();
}

bool IsWaveEditOn() { return gSoundWaveEdit != 0; }

void ToggleWaveEdit() {
    gSoundWaveEdit = gSoundWaveEdit ? 0 : 1;
    // Stored here as well as in UpdateSoundStatus, because Redraw returns early while editing is
    // refused and the menu byte would then lag behind.
    gSoundMenuData[SNDMENU_WAVE_EDIT] = gSoundWaveEdit;
    Redraw();
}

// ---- the pointer in the waveform --------------------------------------------------------------------------

namespace {

// A press sets the mark and removes the old block; only a move to another column makes a new one.
// A plain click therefore leaves a mark alone. The press position stays one end of the block, and
// min and max keep start and end in order when the drag goes left.
void MarkAndSelect() {
    gSoundMark = gSoundBlockStart = gSoundBlockEnd = -1;
    const int32_t press = ClampToSound(SoundXToSample(gMouseState->x));
    gSoundMark = press;
    Redraw();
    int16_t lastX = gMouseState->x;
    while (ButtonsDown()) {
        if (gMouseState->x != lastX) {
            lastX = gMouseState->x;
            gSoundMark = ClampToSound(SoundXToSample(lastX));
            gSoundBlockStart = std::min(press, gSoundMark);
            gSoundBlockEnd = std::max(press, gSoundMark);
            Redraw();
        }
        if (PumpMessages() == 0) break;  // the program is ending
    }
}

// Sets the samples under the pointer to its height until the button is released. The whole drag
// lies between BeginUndoStep and RecordUndoStepHeader, so it forms a single undo step. Needs a
// sound with samples and a pointer state, which WaveformPressCommand checks.
void DrawSamples() {
    BeginUndoStep();
    const int32_t bytes = WorkSampleBytes();
    for (;;) {
        const int32_t x = std::max<int32_t>(gMouseState->x, 0);
        const int32_t y = gMouseState->y;
        const int32_t from = ClampToSound(SoundXToSample(x));
        // The stroke covers every sample up to the next column, and at least one. With 1001
        // samples on a width of 500, column 250 starts at sample 500 and column 251 at 502, so
        // samples 500 and 501 are set.
        const int32_t to = std::max(ClampToSound(SoundXToSample(x + 1)), from + 1);
        // Positive is down, as in the drawing. With the middle at 230, a pointer at row 200 gives
        // -30, stored as -30 in an 8-bit sound and as -7680 in a 16-bit one.
        const int32_t v = std::clamp(y - Middle(), kLowest8, kHighest8);
        uint8_t* at = WorkSamples() + size_t(from) * bytes;
        const int32_t count = std::min(to, gSoundTotalSamples) - from;
        if (count > 0) {
            // Has to come before the loop below, as it is given the bytes that the loop
            // overwrites.
            SaveUndoBytes(UNDO_GROUP_SOUND, UNDO_KIND_SOUND_EDIT, count * bytes, count * bytes, at);
            for (int32_t i = 0; i < count; ++i) {
                if (bytes == 2) StoreI16(at, size_t(i) * 2, int16_t(v * kSampleShift));
                else at[i] = uint8_t(int8_t(v));
            }
            gSoundEditModified = 1;
        }
        Redraw();
        const int16_t px = gMouseState->x, py = gMouseState->y;
        bool quit = false;
        // Waits for a move or a release, so a pointer held still doesn't add the same samples to
        // the undo journal again and again.
        while (ButtonsDown() && gMouseState->x == px && gMouseState->y == py)
            if (PumpMessages() == 0) {  // the program is ending
                quit = true;
                break;
            }
        if (quit || PumpMessages() == 0 || !ButtonsDown()) break;
    }
    // Reached on every way out of the loop, also when the program is ending, so the step begun
    // above gets its header.
    RecordUndoStepHeader(0);
}

}  // namespace

void WaveformPressCommand() {
    if (!gSoundEditRecord || !gMouseState || gSoundTotalSamples <= 0) return;
    if (gSoundWaveEdit) DrawSamples();
    else MarkAndSelect();
}

// ---- playback ---------------------------------------------------------------------------------------------

void PlayCommand() {
    if (!gSoundEditRecord || gSoundPlayState != SOUNDPLAY_STOPPED) return;
    if (!DevicesActive()) {
        AlertBox(Msg(MSG_NO_SOUND_DEVICE), ALERT_INFO, ALERT_BUTTONS_OK);
        return;
    }
    const bool block = gSoundBlockStart >= 0 && gSoundBlockEnd >= gSoundBlockStart;
    const int32_t bytes = WorkSampleBytes();
    uint8_t saved[kSoundRecordHead];
    uint8_t* header = gSoundEditRecord;
    if (block) {
        header = WorkSamples() + size_t(gSoundBlockStart) * bytes - kSoundRecordHead;
        std::memcpy(saved, header, kSoundRecordHead);
        // memmove, because the two headers overlap when the block starts near the beginning of the
        // sound.
        std::memmove(header, gSoundEditRecord, kSoundRecordHead);
        // The copied header still has the whole sound's length. For samples 100 to 199 of a 16-bit
        // sound this stores the head plus 200 bytes.
        StoreI32(header, SOUNDREC_LENGTH, kSoundRecordHead + (gSoundBlockEnd - gSoundBlockStart + 1) * bytes);
    }
    HandToDevices(header - kSoundDeviceLead);
    // The first byte counts the message bytes after it: two for the program change and three for
    // the note-on.
    const uint8_t request[1 + kMidiNoteOnLength] = {kMidiNoteOnLength, kMidiProgramChange, kEditorProgram, kMidiNoteOn,
                                                    gSoundPlayNote, kMidiFullVelocity};
    int32_t handle = -1;
    for (int32_t i = 0; i < gSoundDeviceCount && i < kDevicesPerClass; ++i) {
        gCurrentSoundDevice = gSoundDeviceList[i];
        const auto* answer = static_cast<const int32_t*>(CallDeviceOp(DEVCLASS_SOUND, gCurrentSoundDevice, kMidiOp,
                                                                      const_cast<uint8_t*>(request)));
        // Only the first device's handle is kept, since RemainingSamples asks that device alone.
        if (i == 0 && answer) handle = *answer;
    }
    gSoundVoice = handle >= 0 ? handle : -1;
    gSoundPlayState = handle >= 0 ? SOUNDPLAY_PLAYING : SOUNDPLAY_STOPPED;
    if (block) {
        // Puts the overwritten bytes back before the devices are handed the full record again; the
        // other way round they would be given a damaged one.
        std::memcpy(header, saved, kSoundRecordHead);
        HandToDevices(gSoundEditRecord - kSoundDeviceLead);
    }
    Redraw();
}

void StopCommand() {
    StopAllSounds();
    gSoundPlayState = SOUNDPLAY_STOPPED;
    gSoundVoice = -1;
    Redraw();
}

void RecordCommand() {
    StopAllSounds();
    if (!gSoundEditRecord) return;
    if (!DevicesActive()) {
        AlertBox(Msg(MSG_NO_SOUND_DEVICE), ALERT_INFO, ALERT_BUTTONS_OK);
        return;
    }
    // The device is given a pointer straight into the work samples, and nothing saves them with
    // SaveUndoBytes, so earlier undo steps would no longer match the sound.
    ResetUndoJournal();
    T_SOUNDSAMPLES request{LoadI16(gSoundEditRecord, SOUNDREC_FORMAT), 0, nullptr};
    if (gSoundBlockStart >= 0 && gSoundBlockEnd >= gSoundBlockStart) {
        request.data = WorkSamples() + size_t(gSoundBlockStart) * WorkSampleBytes();
        request.samples = gSoundBlockEnd - gSoundBlockStart + 1;
    } else {
        // The whole record less its last two bytes, as the device has always been asked.
        request.data = WorkSamples();
        const int32_t bytes = LoadI32(gSoundEditRecord, SOUNDREC_LENGTH) - kSoundRecordHead - kRecordSpareBytes;
        // The request counts samples, not bytes, so 16-bit data is halved; a record too short for
        // the spare bytes asks for 0.
        request.samples = std::max(Sixteen() ? bytes / 2 : bytes, 0);
    }
    const auto* answer = static_cast<const int32_t*>(CallDeviceOp(DEVCLASS_SOUND, gCurrentSoundDevice, kRecordOp, &request));
    if (answer && *answer >= 0) {
        gSoundVoice = *answer;
        gSoundPlayState = SOUNDPLAY_RECORDING;
        gSoundEditModified = 1;
    } else {
        gSoundVoice = -1;
        gSoundPlayState = SOUNDPLAY_STOPPED;
        AlertBox(Msg(MSG_NO_CAPTURE_DEVICE), ALERT_INFO, ALERT_BUTTONS_OK);
    }
    Redraw();
}

// ---- playing a sound of the world until the user presses --------------------------------------------------

namespace {
constexpr int32_t kPreviewNote = 64;
constexpr int32_t kPreviewLevel = 127;
constexpr int32_t kPreviewChannel = 2;
}  // namespace

// Polls the voice and handles messages between the polls, so input can arrive while the sound
// plays. A button still held from the call ends the sound on the first pass.
void PlaySoundUntilInput(int32_t program) {
    const int32_t voice = PlayObjectSound(0, program, kPreviewNote, kPreviewLevel, kPreviewChannel);
    if (voice < 0) return;
    bool playing = true;
    while (playing) {
        int32_t left = 0;
        playing = SoundControl(voice, SOUNDCTL_QUERY, 0, &left) && left > 0;
        if (!playing || PumpMessages() == 0) break;
        if (gMouseState && (gMouseState->buttons & POINTER_BUTTONS)) break;
    }
    // Still true only if a button or the end of the program broke the loop; the same note at level
    // 0 then stops the voice. A sound that ended by itself needs no stop.
    if (playing) PlayObjectSound(0, program, kPreviewNote, 0, kPreviewChannel);
}
