// "FWKEYB.DEV": the keyboard device. The host feeds key changes (PC set-1 scan
// codes); the engine reads the state record.
#include <cstring>
#include <deque>

#include "devices/builtin_devices.h"
#include "engine/core/device_library.h"

namespace {

T_KEYBOARDSTATE gState;
T_KEYBOARDCONFIG gConfig = {4, 1};
int16_t gLibraryStatus;
uint8_t gInfo[40] = {0, 0, 1, 0, 'K', 'e', 'y', 'b', 'o', 'a', 'r', 'd', 0};
struct Key {
    uint8_t ch, code, modifiers;
};
std::deque<Key> gKeys;
uint8_t gKeyRecord[3];
uint8_t gWaiting;
constexpr int kKeyStateCount = 256;  // one state byte per scan code, before the character table

// The key-code-to-character table: the characters of the unshifted keys of a
// PC keyboard (set-1 scan codes), for hot keys pressed with Alt and for key
// names.
void FillCharacterTable(uint8_t* table) {
    static const char kRows[][2] = {
        {0x01, 27}, {0x0E, 8}, {0x0F, 9}, {0x1C, 13}, {0x39, ' '},
    };
    static const struct {
        uint8_t first;
        const char* keys;
    } kRuns[] = {{0x02, "1234567890-="}, {0x10, "qwertyuiop[]"}, {0x1E, "asdfghjkl;'`"}, {0x2B, "\\zxcvbnm,./"}};
    for (const auto& r : kRows) table[uint8_t(r[0])] = uint8_t(r[1]);
    for (const auto& run : kRuns)
        for (int i = 0; run.keys[i]; ++i) table[run.first + i] = uint8_t(run.keys[i]);
}

void* Open(void* arg) {
    if (!arg) return gInfo;
    std::memset(&gState, 0, sizeof gState);
    gState.keyStates = gState.data;
    gState.charTable = gState.data + kKeyStateCount;
    FillCharacterTable(gState.charTable);
    gKeys.clear();
    return &gState;
}
void* Configure(void* arg) {
    if (arg) gConfig = *static_cast<T_KEYBOARDCONFIG*>(arg);
    return &gState;
}
// After close the host's key feed is ignored until the next open.
void* Close(void*) {
    gState.keyStates = nullptr;
    gState.charTable = nullptr;
    gKeys.clear();
    return nullptr;
}
void* Read(void* arg) {
    gWaiting = gKeys.empty() ? 0 : 1;
    if (arg) return &gWaiting;
    return &gState;
}
void* NextKey(void*) {
    if (gKeys.empty()) {
        std::memset(gKeyRecord, 0, sizeof gKeyRecord);
    } else {
        Key k = gKeys.front();
        gKeys.pop_front();
        gKeyRecord[0] = k.ch, gKeyRecord[1] = k.code, gKeyRecord[2] = k.modifiers;
    }
    return gKeyRecord;
}

T_DEVICEOPS gOps = [] {
    T_DEVICEOPS ops = EmptyDeviceOps();
    ops.op[0] = Open;
    ops.op[1] = Configure;
    ops.op[2] = Close;
    ops.op[3] = Read;
    ops.op[4] = NextKey;
    return ops;
}();

}  // namespace

void KeyboardDeviceKey(uint8_t scanCode, bool down, uint8_t ch, uint8_t modifiers) {
    if (!gState.keyStates) return;
    if (down) {
        gState.keyStates[scanCode] |= KEYSTATE_DOWN;
        gKeys.push_back({ch, scanCode, modifiers});
    } else {
        gState.keyStates[scanCode] &= uint8_t(~KEYSTATE_DOWN);
    }
    gState.modifiers = modifiers;
}

bool KeyboardDeviceKeyHeld() {
    if (!gState.keyStates) return false;
    for (int i = 0; i < kKeyStateCount; ++i)
        if (gState.keyStates[i] & KEYSTATE_DOWN) return true;
    return false;
}

void KeyboardDeviceReleaseKeys() {
    gState.modifiers = 0;
    if (!gState.keyStates) return;
    for (int i = 0; i < kKeyStateCount; ++i) gState.keyStates[i] &= uint8_t(~KEYSTATE_DOWN);
}

void* KeyboardLibraryEntry(void*, void* apiVectors, int32_t request) {
    return AnswerLibraryRequest(&gLibraryStatus, apiVectors, request, &gOps, DEVCLASS_KEYBOARD);
}
