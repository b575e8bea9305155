/*
 * Decodes the sound editor's menu area into status bar text, with most wording taken from the
 * engine's message table. The refresh asks SoundStatusTexts for the fields and SoundStatusMessage
 * for the text over them, both from the same block. The two share the NoSound and Prompt tests, so
 * the fields are blank whenever there is a message; a change to one function's conditions needs
 * the same change in the other.
 */
#include "shell/sound_status_refresh.h"

#include <cstring>

#include "editors/sound/sound_mode_state.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "shell/core/frame_bars.h"
#include "shell/editor_status_bar.h"

namespace {

// The refresh uses these values as the bar's field indexes, so a new entry must go where the bar
// has that field.
enum : int {
    FIELD_NAME,
    FIELD_NUMBER,
    FIELD_LENGTH,
    FIELD_PLAY,
    FIELD_PITCH,
    FIELD_MARK,
    FIELD_ZOOM,
    FIELD_STATE,
    kFieldCount,
};
constexpr size_t kNameMax = 32;
constexpr size_t kPromptMax = 159;  // the editor's prompt buffer less its NUL

std::string SoundName(const uint8_t* block) {
    const Ref32 r = LoadU32(block, SNDMENU_NAME);
    const char* p = r ? static_cast<const char*>(PtrOf(r)) : nullptr;
    if (!p || !ArenaContains(p)) return {};
    return std::string(p, strnlen(p, kNameMax));
}

// Copying the bytes reads the float whatever its alignment in the block, which a cast pointer
// would not allow.
float FloatAt(const uint8_t* block, int32_t at) {
    float v;
    std::memcpy(&v, block + at, sizeof v);
    return v;
}

bool NoSound(const uint8_t* block) { return (LoadI16(block, SNDMENU_FLAGS) & SNDFLAG_NO_SOUND) != 0; }

// The editor's prompt while it shows in place of the fields, else empty.
std::string Prompt(const uint8_t* block) {
    if (!(LoadI16(block, SNDMENU_FLAGS) & SNDFLAG_SHOW_TEXT)) return {};
    const Ref32 r = LoadU32(block, SNDMENU_TEXT);
    const char* p = r ? static_cast<const char*>(PtrOf(r)) : nullptr;
    if (!p || !ArenaContains(p)) return {};
    return std::string(p, strnlen(p, kPromptMax));
}

}  // namespace

std::vector<std::string> SoundStatusTexts(const unsigned char* block) {
    std::vector<std::string> f(kFieldCount);
    // The test is on the prompt's text, not its flag: with SNDFLAG_SHOW_TEXT set but a null or
    // empty text, the normal fields still show.
    if (!block || NoSound(block) || !Prompt(block).empty()) return f;
    f[FIELD_NAME] = SoundName(block);
    f[FIELD_NUMBER] = FormatChecked(Msg(MSG_FMT_SOUND_NUMBER), {int32_t(LoadI16(block, SNDMENU_NUMBER))});
    const int32_t length = LoadI32(block, SNDMENU_LENGTH);
    const double seconds = FloatAt(block, SNDMENU_SECONDS);
    // The sign selects the unit: -500 is shown as 500 with the words format, 500 with the bytes
    // format. Zero counts as bytes.
    f[FIELD_LENGTH] = length < 0 ? FormatChecked(Msg(MSG_FMT_SOUND_LENGTH_WORDS), {-length, seconds})
                                 : FormatChecked(Msg(MSG_FMT_SOUND_LENGTH_BYTES), {length, seconds});
    f[FIELD_PLAY] = FormatChecked(Msg(MSG_FMT_SOUND_PLAY_NOTE), {int32_t(LoadI16(block, SNDMENU_PLAY_NOTE))});
    f[FIELD_PITCH] = FormatChecked(Msg(MSG_FMT_SOUND_PITCH), {int32_t(LoadI16(block, SNDMENU_RATE_CODE))});
    const double mark = FloatAt(block, SNDMENU_MARK);
    // A mark of zero or less means none is shown, and the field stays blank.
    if (mark > 0) f[FIELD_MARK] = FormatChecked(Msg(MSG_FMT_SOUND_MARK), {mark});
    f[FIELD_ZOOM] = FormatChecked(Msg(MSG_FMT_SOUND_ZOOM), {int32_t(LoadI16(block, SNDMENU_ZOOM))});
    const uint8_t state = block[SNDMENU_PLAY_STATE];
    // Any state other than playing or recording is worded as stopped.
    const char* word = Msg(state == SOUNDPLAY_PLAYING     ? MSG_SOUND_PLAYING
                           : state == SOUNDPLAY_RECORDING ? MSG_SOUND_RECORDING
                                                          : MSG_SOUND_STOPPED);
    f[FIELD_STATE] = FormatChecked(Msg(MSG_FMT_SOUND_POSITION), {word, double(FloatAt(block, SNDMENU_POSITION))});
    return f;
}

std::string SoundStatusMessage(const unsigned char* block) {
    if (!block) return "";
    const std::string prompt = Prompt(block);
    // The prompt comes first, so it also replaces the "no sounds" message when both flags are set.
    if (!prompt.empty()) return prompt;
    return NoSound(block) ? Msg(MSG_NO_SOUNDS) : "";
}

void RefreshSoundStatusBar(CEditorStatusBar& bar) {
    const uint8_t* block = bar.StatusBlock();
    if (!block) return;
    const std::vector<std::string> texts = SoundStatusTexts(block);
    // Empty strings are written as well, so old field texts do not remain under a message.
    for (int i = 0; i < kFieldCount && i < bar.FieldCount(); ++i) bar.SetFieldText(i, texts[size_t(i)].c_str());
    const std::string message = SoundStatusMessage(block);
    bar.SetMessage(message.empty() ? nullptr : message.c_str());
}

void InstallSoundStatusRefresh() { SetEditorStatusRefresh(BAR_SOUND_STATUS, RefreshSoundStatusBar); }
