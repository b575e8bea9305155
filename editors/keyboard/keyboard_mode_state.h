// The keyboard editor's state: the key table being edited (one of the eight
// tables of a configuration, one page each) as a working copy, which keys the
// picture highlights, whether the copy differs from what was committed, and
// the mode the editor leaves for.
//
// Key tables (configuration records, config.h):
//   type 4 (full table) or 18 (patch) {int16 type, int16 length 6 + 6 x
//   count, int16 count, count x {int16 key index 0..1023, int32 code}}
// The key-table records of each chunk (both types together) count from 0 in
// list order; table n is the n-th such record of each chunk: the
// preferences' record n, then the configuration's record n applied over it
// (a full table clears first). Key index = bank x 256 + scan code, banks 0
// plain, 1 Shift, 2 Ctrl, 3 Alt. A code 0 or 0x46000000 binds nothing.
#pragma once

#include <cstdint>

#include "engine/core/config.h"

constexpr int32_t kKeyTables = 8;
constexpr int32_t kKeyBankSize = 256;
constexpr int32_t kKeyboardEditorTable = 4;  // the table the editor's own keys come from
constexpr uint32_t kUnboundFunction = 0x46000000;  // function 0: binds nothing
constexpr uint16_t kDefaultKeysFilter = 0x000F;
// Highlight filter bits: the banks whose bindings light a key.
enum : uint16_t {
    KEYFILTER_PLAIN = 0x0001,
    KEYFILTER_SHIFT = 0x0002,
    KEYFILTER_CTRL = 0x0004,
};

extern int16_t gKeysTableNumber;                 // the table being edited, 0..7
extern uint32_t gKeysWorkTable[kKeyTableSize];   // its working copy
extern uint32_t gKeysEditorPage;                 // the command-name rows its pick list offers (flags AND mask)
extern uint16_t gKeysEditorFilter;               // KEYFILTER_ bits
extern uint8_t gKeysChanged;                     // the copy differs from what was committed
extern int32_t gKeysExitCode;                    // the mode the editor leaves for (MODE_STAY: none)
extern uint32_t gCurrentKeysCommand;             // the command being run
extern uint8_t gKeyboardEditorRunning;
// Tests answer the editor's questions themselves: no alert asks before a discard.
extern uint8_t gKeysScriptMode;

// The record the editor's status bar shows, brought up to date every tick:
// +0 int16 the table edited, +2 int16 the box of the picture under the
// pointer (-1 for none).
constexpr int32_t kKeysStatusSize = 4;
enum : int32_t {
    KEYSSTAT_TABLE = 0,
    KEYSSTAT_BOX = 2,
};
extern uint8_t gKeysStatus[kKeysStatusSize];

// Whether a code binds something.
inline bool BindsSomething(uint32_t code) { return code != 0 && code != kUnboundFunction; }
