// The key-table records of both configuration chunks: checking them as they
// come from a file, reading one table, and the editor's commit, store and
// discard of its working copy.
#pragma once

#include <cstdint>
#include <string>

#include "editors/keyboard/keyboard_mode_state.h"

// Checks one key-table record of `length` bytes (its head included) as read
// from a file: the type (4 or 18), the length 6 + 6 x count, and every key
// index inside the table. True, or false with *why naming the fault.
bool CheckKeyTableRecord(const uint8_t* record, int32_t length, std::string* why);
// Checks every key-table record of a chunk of `used` bytes: -1 (with the
// table's number in *table and the fault in *why) for the first damaged
// one, else the number of key-table records.
int32_t CheckKeyTableRecords(const uint8_t* block, int32_t used, int32_t* table, std::string* why);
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
