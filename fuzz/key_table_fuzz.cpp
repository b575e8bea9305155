// The key tables of a world configuration: the bytes are the configuration
// member of the sample world, which is opened (a damaged key table is named
// and left out); every table is selected; the keyboard editor then enters,
// visits each page binding and unbinding a key, commits, stores one page in
// the preferences, draws the picture, edits a key through its dialogue and
// discards, which puts both chunks back; leaving it commits.
#include <cstdint>

#include "editors/keyboard/keyboard_codes.h"
#include "editors/keyboard/keyboard_editor.h"
#include "editors/keyboard/keyboard_mode_state.h"
#include "editors/keyboard/keyboard_picture.h"
#include "editors/keyboard/keyboard_tables.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "fuzz/fuzz_engine.h"

namespace {

constexpr uint32_t kWalkForward = 0x4600004D;
constexpr int32_t kJ = 0x24;
constexpr int32_t kStoredPage = 2;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartEngine();
    if (FuzzOpenSampleWith(".CFG", data, size)) {
        for (int32_t n = 0; n < kKeyTables; ++n) SelectKeyTable(n);
        gKeysScriptMode = 1;
        if (EnterKeyboardEditor() == 0) {
            FuzzReached();
            for (int32_t n = 0; n < kKeyTables; ++n) {
                DispatchKeysCommand(KeysPageCommand(n));
                gKeysWorkTable[kJ] = gKeysWorkTable[kJ] ? 0 : kWalkForward;
                for (uint32_t& code : gKeysWorkTable)
                    if (code != 0) {
                        code = 0;
                        break;
                    }
                gKeysChanged = 1;
                if (n == kStoredPage) DispatchKeysCommand(KEYSCMD_STORE_IN_PREFERENCES);
            }
            DispatchKeysCommand(KEYSCMD_COMMIT);
            DrawKeyTable();
            for (int32_t box = 0; box < kKeyGridBoxes; box += 13) DispatchKeysCommand(KeyPickCode(box));
            DiscardKeyChanges();
            DispatchKeysCommand(KeysPageCommand(1));
            gKeysWorkTable[kJ] = kWalkForward;
            gKeysChanged = 1;
            LeaveKeyboardEditor();
        }
        gKeysScriptMode = 0;
    }
    FuzzEndRun();
    return 0;
}
