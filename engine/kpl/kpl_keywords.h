// The keyword table of the script language: one 27-byte record
// (T_KPLKEYWORD, field offsets KPLKEY_* in kpl_values.h) per keyword, in
// ascending opcode order. Records with opcodes below 1024 are the built-in
// keywords and the nameless records of the literal and call forms; then come
// the 256 free "APP" placeholders (opcodes 1024..1279, kind 0x0800) that
// device libraries turn into extension keywords (RegisterKplFunction), and
// last the type words `char` .. `objnum` and `unsigned`.
//
// The compiler finds records by name, the decompiler by opcode (the last
// record of an opcode names it in the text), the registration service and
// the debugger read the same records.
#pragma once

#include <cstdint>

#include "engine/core/bytes.h"
#include "engine/kpl/kpl_values.h"

constexpr int32_t kKplPlaceholderCount = 256;
constexpr int32_t kKplKeywordCapacity = 1024;  // records the table can hold

extern uint8_t gKplKeywords[kKplKeywordCapacity * KPLKEY_SIZE];
extern int32_t gKplKeywordCount;        // records in use
extern int32_t gKplBuiltinKeywordCount;  // records before the placeholders

// Builds the table (the placeholders free again) and points the keyword
// registration service at it (gKplKeywordTable). Safe to call again; the
// second call starts from the built-in table.
void InitKplKeywords();
// Builds the table on first use only.
void EnsureKplKeywords();

// ---- record fields ---------------------------------------------------------------------------
inline uint8_t* KplKeywordRecord(int32_t i) { return gKplKeywords + i * KPLKEY_SIZE; }
inline int32_t KplKeywordOpcode(const uint8_t* r) { return LoadU16(r, KPLKEY_OPCODE); }
inline int32_t KplKeywordArgCount(const uint8_t* r) { return r[KPLKEY_ARITY] >> 4; }
inline int32_t KplKeywordResults(const uint8_t* r) { return r[KPLKEY_ARITY] & 0x0F; }
inline int32_t KplKeywordClass(const uint8_t* r) { return r[KPLKEY_CLASS]; }
inline int32_t KplKeywordKind(const uint8_t* r) { return LoadU16(r, KPLKEY_KIND); }
inline uint8_t KplKeywordResultType(const uint8_t* r) { return r[KPLKEY_RESULT]; }
inline uint8_t KplKeywordArgType(const uint8_t* r, int32_t i) { return r[KPLKEY_ARGUMENTS + i]; }
// Operators carry 0x80 + precedence in the low byte of the kind word.
inline bool KplKeywordIsOperator(const uint8_t* r) {
    int32_t k = KplKeywordKind(r);
    return (k & 0xFF80) == 0x0080;
}
inline int32_t KplKeywordPrecedence(const uint8_t* r) { return KplKeywordKind(r) & 0x7F; }
// Whether the compiler reads a keyword's result at once (appends the
// dereference 113 unless `&` is written): a result typed pointer or
// reference, but not a string, not a pointer used as it is, and not a result
// of any type (`abs`, `limit`, `settype` give values).
inline bool KplKeywordResultIsRead(const uint8_t* r) {
    uint8_t t = KplKeywordResultType(r);
    return KplKeywordResults(r) != 0 && (t & 0x40) && t != KPLARG_ANY && t != KPLARG_STRING &&
           t != KPLARG_STRINGREF && KplKeywordKind(r) != KPLKIND_POINTER_RESULT;
}
// The record's name (significant to 8 characters) copied into `out` (9 bytes).
void KplKeywordName(const uint8_t* r, char out[9]);

// The last record with this opcode (the one that names it in decompiled
// text), or null.
const uint8_t* FindKplKeywordByOpcode(int32_t opcode);
// Whether `name` (first 8 characters significant) is the name of any record,
// placeholders and type words included: such names cannot be declared.
bool IsKplReservedName(const char* name, int32_t length);

// How the compiler encodes an opcode: 1 byte below 256, 2 bytes for 256..767
// (252 + high part), 2 bytes 255 n for the extension opcodes 1024 + n.
// Returns the number of bytes written to out (0 for an opcode that has no
// encoding).
int32_t EncodeKplOpcode(int32_t opcode, uint8_t out[2]);
