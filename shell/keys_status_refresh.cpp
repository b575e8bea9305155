/*
 * Builds the keyboard editor's status texts from its status record, the key grid and the working
 * key table. The installed refresh passes the bar's record to KeysStatusTexts and copies the
 * result field by field. A null record yields empty texts, so the bar is then blanked.
 */
#include "shell/keys_status_refresh.h"

#include <cstdio>
#include <cstring>

#include "editors/keyboard/keyboard_mode_state.h"
#include "editors/keyboard/keyboard_picture.h"
#include "engine/core/bytes.h"
#include "engine/core/events.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/media_editor_services.h"
#include "shell/core/frame_bars.h"
#include "shell/editor_status_bar.h"

namespace {

// The three binding fields must stay together in bank order, since they are addressed as
// FIELD_PLAIN + bank.
enum : int {
    FIELD_PAGE,
    FIELD_KEY,
    FIELD_PLAIN,
    FIELD_SHIFT,
    FIELD_CTRL,
    kFieldCount,
};
constexpr const char* kBankCaptions[kKeyNamedBanks] = {"Key: ", "Shift: ", "Ctrl: "};

void RefreshKeysStatusBar(CEditorStatusBar& bar) {
    const std::vector<std::string> texts = KeysStatusTexts(bar.StatusBlock());
    for (int i = 0; i < kFieldCount && i < bar.FieldCount(); ++i) bar.SetFieldText(i, texts[size_t(i)].c_str());
}

}  // namespace

std::vector<std::string> KeysStatusTexts(const unsigned char* record) {
    std::vector<std::string> f(kFieldCount);
    if (!record) return f;
    const int16_t table = LoadI16(record, KEYSSTAT_TABLE);
    if (table >= 0 && table < kKeyTables) f[FIELD_PAGE] = Msg(MSG_KEY_PAGE_TITLES + table);
    const int16_t box = LoadI16(record, KEYSSTAT_BOX);
    // The page title is already set, so it stays when the box is out of range or holds no key.
    if (box < 0 || box >= kKeyGridBoxes || gKeyGrid[box].key == 0) return f;
    const T_KEYGRIDKEY& k = gKeyGrid[box];
    // The extra zeroed byte ends a label that fills its whole array.
    char label[sizeof k.label + 1] = {};
    std::memcpy(label, k.label, sizeof k.label);
    char key[48];
    std::snprintf(key, sizeof key, "Key: %s (0x%02X)", label, unsigned(k.key & 0xFF));
    f[FIELD_KEY] = key;
    for (int32_t bank = 0; bank < kKeyNamedBanks; ++bank) {
        // Each bank is a run of kKeyBankSize codes indexed by the key's low byte, so key 0x1E in
        // bank 1 is entry kKeyBankSize + 0x1E.
        const uint32_t code = gKeysWorkTable[bank * kKeyBankSize + (k.key & 0xFF)];
        const char* name = BindsSomething(code) ? GetEventCodeName(code) : nullptr;
        if (name && *name) f[size_t(FIELD_PLAIN + bank)] = std::string(kBankCaptions[bank]) + name;
    }
    return f;
}

void InstallKeysStatusRefresh() { SetEditorStatusRefresh(BAR_KEYS_STATUS, RefreshKeysStatusBar); }
