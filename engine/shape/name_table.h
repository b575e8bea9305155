// The name table shared by the shape, image and sound chunks: its stored
// layout, bounded walks, look-up by number and kind, and insertion of
// a new group. Every walk stops at `end`; a table that does not fit answers
// as though the record were absent.
#pragma once

#include <cstdint>

// ---- stored layout ----------------------------------------------------------------
// Leading records {i16 type; u16 length; data} ended by i16 -1, then groups
// of records {u16 kind; u16 length incl. head; data} each ended by 0xFFFF;
// a lone 0xFFFF ends the table.
struct T_NAMELEAD {  // a leading record; an i16 -1 in kType ends them
    static constexpr int kType = 0;    // i16
    static constexpr int kLength = 2;  // u16, including this head
    static constexpr int kHeadSize = 4;
};
constexpr int16_t kNameLeadEnd = -1;
struct T_NAMERECORD {  // a record of a group; kNameGroupEnd in kKind ends the group
    static constexpr int kKind = 0;    // u16
    static constexpr int kLength = 2;  // u16, including this head
    static constexpr int kHeadSize = 4;
    static constexpr int kNumber = 4;  // u16 the group's number, in the kinds NumbersItsGroup names
};
enum : uint16_t {
    NAME_KIND_OBJECT = 0,
    NAME_KIND_SHAPE = 1,
    NAME_KIND_PROGRAM_VARIABLES = 2,
    NAME_KIND_PROGRAM_SYMBOLS = 3,
    NAME_KIND_SOUND = 6,
    NAME_KIND_IMAGE = 7,
};
constexpr uint16_t kNameGroupEnd = 0xFFFF;
// Records of these kinds set the number of the group they stand in.
inline bool NumbersItsGroup(uint16_t kind) {
    return kind == NAME_KIND_OBJECT || kind == NAME_KIND_SHAPE || kind == NAME_KIND_SOUND || kind == NAME_KIND_IMAGE;
}

// The first group of the table (after the leading records' -1), or null when
// the leading records do not end inside [table, end).
uint8_t* NameTableGroups(uint8_t* table, const uint8_t* end);
// The first record of `kind` in a group whose current number is `number`
// (records of kinds 0, 1, 6 and 7 set the number; each group starts with
// 0xFFFF), or null.
uint8_t* NameTableFind(uint8_t* table, const uint8_t* end, uint16_t number, uint16_t kind);
// The end of the group that holds `record`: the position of its 0xFFFF word, or null.
uint8_t* NameTableGroupEnd(uint8_t* record, const uint8_t* end);
// Calls fn(record) for every record of `kind` in table order.
template <typename Fn>
void NameTableForEach(uint8_t* table, const uint8_t* end, uint16_t kind, Fn fn);
// The position after the table's final 0xFFFF, or null when it does not end inside.
uint8_t* NameTableEnd(uint8_t* table, const uint8_t* end);

// Copies a name into a 32-byte name field: at most 31 characters, zero-filled.
void StoreNameField(uint8_t* field, const char* name);

// ---- template body ----------------------------------------------------------------------------------
#include "engine/core/bytes.h"

template <typename Fn>
void NameTableForEach(uint8_t* table, const uint8_t* end, uint16_t kind, Fn fn) {
    uint8_t* p = NameTableGroups(table, end);
    if (!p) return;
    while (p + 2 <= end) {
        if (LoadU16(p, T_NAMERECORD::kKind) == kNameGroupEnd) return;  // the empty group ends the table
        while (p + 2 <= end && LoadU16(p, T_NAMERECORD::kKind) != kNameGroupEnd) {
            if (p + T_NAMERECORD::kHeadSize > end) return;
            uint16_t len = LoadU16(p, T_NAMERECORD::kLength);
            if (len < T_NAMERECORD::kHeadSize || p + len > end) return;
            if (LoadU16(p, T_NAMERECORD::kKind) == kind) fn(p);
            p += len;
        }
        p += 2;
    }
}
