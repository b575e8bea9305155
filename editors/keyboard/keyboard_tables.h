// The key-table records of both configuration chunks: reading one table, and
// the editor's commit, store and discard of its working copy. A damaged
// record (KeyTableFault, engine/core/config.h) is read as no record.
#pragma once

#include <cstdint>

#include "editors/keyboard/keyboard_mode_state.h"

// Applies a checked record to a 1024-entry table: a full table clears it
// first, then every entry's code goes to its key index.
void ApplyKeyTableRecord(const uint8_t* record, uint32_t* table);
// Key table n as the preferences alone give it (the configuration left out).
void PreferencesKeyTable(int32_t n, uint32_t* table);
// Key-table record n of a chunk (types 4 and 18 counted together), or null.
uint8_t* KeyTableRecord(uint8_t* block, int32_t used, int32_t n);

// The commands (they act only while the working copy changed, as the rows say).
void CommitKeyTable();
void StoreKeyTableInPreferences();
void DiscardKeyChanges();
// Loads table n into the working copy (the editor's own table is selected again after).
void LoadKeyTable(int32_t n);

// Copies of both chunks that the discard puts back (taken on entry).
void TakeKeySnapshots();
void FreeKeySnapshots();
