/*
 * Reads the name table in place between its start and an end pointer, and fills fixed-size name
 * fields. A look-up first steps over the leading records to reach the groups, then moves from
 * record to record by their stored lengths, checking that the head and the whole record fit before
 * stepping on. The results point into the caller's own table, so they hold only while those bytes
 * stay where they are.
 */
#include "engine/shape/name_table.h"

#include <cstring>

uint8_t* NameTableGroups(uint8_t* table, const uint8_t* end) {
    if (!table) return nullptr;
    uint8_t* p = table;
    while (p + 2 <= end) {
        if (LoadI16(p, T_NAMELEAD::kType) == kNameLeadEnd) return p + 2;
        if (p + T_NAMELEAD::kHeadSize > end) return nullptr;
        uint16_t len = LoadU16(p, T_NAMELEAD::kLength);
        // A length of 0 would keep the walk on the same record forever, so a length shorter than
        // the head answers null.
        if (len < T_NAMELEAD::kHeadSize || p + len > end) return nullptr;
        p += len;
    }
    return nullptr;
}

uint8_t* NameTableFind(uint8_t* table, const uint8_t* end, uint16_t number, uint16_t kind) {
    uint8_t* p = NameTableGroups(table, end);
    if (!p) return nullptr;
    while (p + 2 <= end && LoadU16(p, T_NAMERECORD::kKind) != kNameGroupEnd) {
        uint16_t current = 0xFFFF;
        while (p + 2 <= end && LoadU16(p, T_NAMERECORD::kKind) != kNameGroupEnd) {
            if (p + T_NAMERECORD::kHeadSize > end) return nullptr;
            uint16_t k = LoadU16(p, T_NAMERECORD::kKind);
            uint16_t len = LoadU16(p, T_NAMERECORD::kLength);
            if (len < T_NAMERECORD::kHeadSize || p + len > end) return nullptr;
            // The number is taken before the comparison, so a numbering record can match itself
            // and later records of its group inherit it: after a shape record numbered 12, a
            // symbols record in that group is found under 12.
            if (NumbersItsGroup(k) && len >= T_NAMERECORD::kNumber + 2) current = LoadU16(p, T_NAMERECORD::kNumber);
            if (k == kind && current == number) return p;
            p += len;
        }
        p += 2;
    }
    return nullptr;
}

uint8_t* NameTableGroupEnd(uint8_t* record, const uint8_t* end) {
    uint8_t* p = record;
    while (p + 2 <= end) {
        if (LoadU16(p, T_NAMERECORD::kKind) == kNameGroupEnd) return p;
        if (p + T_NAMERECORD::kHeadSize > end) return nullptr;
        uint16_t len = LoadU16(p, T_NAMERECORD::kLength);
        if (len < T_NAMERECORD::kHeadSize || p + len > end) return nullptr;
        p += len;
    }
    return nullptr;
}

uint8_t* NameTableEnd(uint8_t* table, const uint8_t* end) {
    uint8_t* p = NameTableGroups(table, end);
    if (!p) return nullptr;
    while (p + 2 <= end) {
        if (LoadU16(p, T_NAMERECORD::kKind) == kNameGroupEnd) return p + 2;  // the empty group
        uint8_t* groupEnd = NameTableGroupEnd(p, end);
        if (!groupEnd) return nullptr;
        p = groupEnd + 2;
    }
    return nullptr;
}

void StoreNameField(uint8_t* field, const char* name) {
    std::memset(field, 0, 32);
    if (!name) return;
    size_t n = strnlen(name, 31);
    std::memcpy(field, name, n);
}
