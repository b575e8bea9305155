// The shared vocabulary of the script language: value tags, storage codes,
// run statuses, the byte-code encoding with the layouts of the structural
// instructions, the keyword record fields and the name records that the
// compiler keeps beside a program.
//
// Byte code is a byte stream with no alignment; every multi-byte operand is
// little-endian and is read and written with the helpers of engine/core/bytes.h.
// Pointers held in value-stack entries, in pointer variables and in saved
// resume state are Ref32 values (engine/core/arena.h).
#pragma once

#include <cstdint>

// ---- KPLTYPE: value-stack tags ---------------------------------------------------------------
enum : int16_t {
    KPLTYPE_INT = 0,
    KPLTYPE_OBJNUM = 1,
    KPLTYPE_FIXED = 3,
    KPLTYPE_FLOAT = 4,
    KPLTYPE_POINTER = 0x40,    // + storage code; 0x40 alone is also an inline string
    KPLTYPE_REFERENCE = 0x60,  // + storage code: an assignable place
    KPLTYPE_NULL = 0x63,       // `null`: reference to a long, value 0
};
constexpr int16_t kKplTagPointerBit = 0x40;
constexpr int16_t kKplTagReferenceBit = 0x20;
constexpr int16_t kKplTagUnsignedBit = 0x08;

// ---- KPLSTORE: storage codes (bits 0-2) and modifier bits ----------------------------------------
enum : uint8_t {
    KPLSTORE_CHAR = 0,
    KPLSTORE_SHORT = 1,
    KPLSTORE_ANGLE = 2,
    KPLSTORE_LONG = 3,
    KPLSTORE_FIXED = 4,
    KPLSTORE_FLOAT = 5,
    KPLSTORE_OBJNUM = 6,
    KPLSTORE_NONE = 7,
};
constexpr uint8_t kKplStoreUnsigned = 0x08;
constexpr uint8_t kKplStoreDeclared = 0x20;  // set in every variable descriptor
constexpr uint8_t kKplStoreScalar = 0x40;    // in a descriptor: scalar (else array)
constexpr uint8_t kKplStorePointerVar = 0x80;

// Element size of a storage code with its pointer-variable bit (type & 0x87):
// 1 char; 2 short, angle, objnum; 4 long, fixed, float and pointer variables;
// 0 for storage 7, which has no size.
inline int32_t KplElementSize(uint8_t type) {
    uint8_t s = type & 0x87;
    if (s == 0x87 || s == KPLSTORE_NONE) return 0;
    if (s & 0x80) return 4;
    static const int8_t kSizes[8] = {1, 2, 2, 4, 4, 4, 2, 0};
    return kSizes[s];
}

// ---- KPLERR: run status --------------------------------------------------------------------------
enum : int16_t {
    KPLERR_RUNNING = 1,
    KPLERR_DONE = 0,
    KPLERR_ABORTED = -1,
    KPLERR_STACK_OVERFLOW = -2,
    KPLERR_READ_ONLY = -3,
    KPLERR_DIVIDE_BY_ZERO = -5,
    KPLERR_NEGATIVE_ROOT = -6,
    KPLERR_BAD_CALL = -7,
    KPLERR_TYPE = -8,
    KPLERR_BAD_VARIABLE = -9,
    KPLERR_BAD_COUNTER = -10,
    KPLERR_BAD_FLAG = -11,
    KPLERR_NOT_REFERENCE = -12,
    KPLERR_INVALID_OPCODE = -14,
    KPLERR_LOOP_OVERFLOW = -15,
    KPLERR_LOOP_UNDERFLOW = -16,
    KPLERR_NO_RESUME = -17,
    KPLERR_STACK_UNDERFLOW = -18,
    KPLERR_BAD_CAST = -30,
    KPLERR_WORLD_LOADED = -32768,
};

// The text of status s is engine message 549 + |s|; the table covers 0 to -49.
constexpr int32_t kKplErrorMessageCount = 50;
extern const int16_t gKplErrorMessageNumbers[kKplErrorMessageCount];
// The status text (from the system message file); "" outside the table.
const char* KplStatusText(int32_t status);

// ---- KPLOPCODE: the byte-code encoding ---------------------------------------------------------
constexpr int32_t kKplOpcodeSlots = 768;     // opcodes 0..767 have handlers
constexpr int32_t kKplExtensionSlots = 256;  // opcode 1024 + n uses extension slot n
constexpr int32_t kKplExtensionOpcodeBase = 1024;
enum : uint8_t {
    KPLOP_FLOAT_LITERAL = 236,    // 4-byte IEEE single
    KPLOP_RESERVED_LITERAL = 237, // invalid at run time
    KPLOP_FIXED_LITERAL = 238,    // 4-byte FIXED16
    KPLOP_OBJNUM_LITERAL = 239,   // uint16, zero-extended
    KPLOP_INT_LITERAL = 240,      // 240..243: 1..4 bytes, sign-extended (decimal)
    KPLOP_HEX_LITERAL = 244,      // 244..247: the same, written in hexadecimal
    KPLOP_BINARY_LITERAL = 248,   // 248..251: the same, written in binary
    KPLOP_TWO_BYTE = 252,         // 252..254: opcode (b - 251) * 256 + next byte
    KPLOP_EXTENSION = 255,        // next byte: extension slot
};
// Type words carry these opcodes and never appear in byte code.
constexpr int32_t kKplTypeWordOpcode = 1520;  // + storage code (char .. objnum)
constexpr int32_t kKplUnsignedOpcode = 1535;

// Core opcodes with a structure or a name that other modules use.
enum : uint8_t {
    KPLOP_END = 0,
    KPLOP_IF = 1,
    KPLOP_ELSE = 2,
    KPLOP_ENDIF = 3,
    KPLOP_DO = 4,
    KPLOP_UNTIL = 5,
    KPLOP_WHILE = 6,
    KPLOP_ENDWHILE = 7,
    KPLOP_REPEAT = 8,
    KPLOP_NEXT = 9,
    KPLOP_PROC = 10,
    KPLOP_CALL8 = 11,
    KPLOP_SWITCH = 12,
    KPLOP_CASE = 13,
    KPLOP_RESUME = 14,
    KPLOP_DEFVAR = 15,
    KPLOP_INIT = 16,
    KPLOP_TABLE = 17,
    KPLOP_EXIT = 18,
    KPLOP_STRING = 19,
    KPLOP_TABLE_OBJ = 20,
    KPLOP_ALLOC = 21,
    KPLOP_CALL16 = 22,
    KPLOP_BREAK_REPEAT = 23,
    KPLOP_LOCK = 24,
    KPLOP_DROP = 33,
    KPLOP_ROT = 34,
    KPLOP_SWAP = 35,
    KPLOP_ASSIGN = 66,
    KPLOP_INDEX = 111,
    KPLOP_DEREF = 113,
};

// T_KPLPROCHEADER (opcode 10, 12 bytes): uint16 length of the rest of the
// procedure counted from the byte after this field, char name[8] NUL-padded,
// uint8 arity (arguments << 4 | results).
enum : int32_t {
    KPLPROC_LENGTH = 1,
    KPLPROC_NAME = 3,
    KPLPROC_ARITY = 11,
    KPLPROC_SIZE = 12,
};

// T_KPLRESUME: the operand of opcode 14, offsets from the byte after the
// opcode. int32 resume offset (0 = start; else the continuation address minus
// the address of this field), uint8 n saved values, uint8 m saved loop
// entries, n x {int16 tag (-1 empty), int32 value}, m x int32 (-1 empty).
enum : int32_t {
    KPLRESUME_OFFSET = 0,
    KPLRESUME_VALUES = 4,
    KPLRESUME_LOOPS = 5,
    KPLRESUME_SLOTS = 6,
    KPLRESUME_VALUE_SLOT = 6,  // bytes per saved value
    KPLRESUME_LOOP_SLOT = 4,   // bytes per saved loop entry
};

// T_KPLVARDESC: 3 bytes {uint8 type, int16 offset of the storage from the
// first descriptor}. A declaration block (opcode 15) is {uint8 count, int16
// length L, L bytes: descriptors then storage}; the local frame is the address
// of its first descriptor, so the count lies 3 bytes before the frame and L
// 2 bytes before it. An array's storage is an int16 element count followed by
// the elements.
constexpr int32_t kKplDescriptorSize = 3;
constexpr int32_t kKplMaxBlockVariables = 64;

// Operands of instructions, offsets from the opcode: a literal's value; the
// int16 length of a string or an allocation, then its bytes; a table's uint8
// entry count, then its int32 entries; a 16-bit call's uint16 procedure
// number and its arity (arguments << 4 | results). Declaration and
// initial-value blocks (opcodes 15 and 16) are laid out by DECL_ and INITVAL_
// (engine/core/world_db.h).
enum : int32_t {
    KPLLITERAL_VALUE = 1,
    KPLSTRING_LENGTH = 1,
    KPLSTRING_TEXT = 3,
    KPLTABLE_COUNT = 1,
    KPLTABLE_ENTRIES = 2,
    KPLCALL16_NUMBER = 1,
    KPLCALL16_ARITY = 3,
};

// ---- keyword records -------------------------------------------------------------------------
// T_KPLKEYWORD: 27 bytes.
enum : int32_t {
    KPLKEY_NAME = 0,        // char[10], NUL-padded, significant to 8 characters
    KPLKEY_OPCODE = 10,     // uint16
    KPLKEY_ARITY = 12,      // uint8: arguments << 4 | results
    KPLKEY_CLASS = 13,      // uint8 KPLCLASS
    KPLKEY_KIND = 14,       // uint16 KPLKIND
    KPLKEY_RESULT = 16,     // uint8 KPLARG
    KPLKEY_ARGUMENTS = 17,  // uint8[10] KPLARG
    KPLKEY_SIZE = 27,
};
constexpr int32_t kKplKeywordCount = 966;
constexpr int32_t kKplNameLength = 8;

// KPLKIND (the uint16 at offset 14); the low byte of an operator is 0x80 + precedence.
enum : uint16_t {
    KPLKIND_PLAIN = 0,
    KPLKIND_OPERATOR = 0x0080,
    KPLKIND_STATEMENT_ASSIGN = 0x0020,
    KPLKIND_POINTER_RESULT = 0x0100,
    KPLKIND_VARIABLE = 0x2100,
    KPLKIND_RESERVED = 0x0800,
    KPLKIND_HIDDEN = 0x1000,
};

// KPLARG: static types in keyword records and in the compiler.
enum : uint8_t {
    KPLARG_INT = 0,
    KPLARG_OBJNUM = 1,
    KPLARG_NUMBER = 3,
    KPLARG_POINTER = 0x40,
    KPLARG_STRING = 0x41,
    KPLARG_REFERENCE = 0x60,
    KPLARG_STRINGREF = 0x61,
    KPLARG_ANYREF = 0x6f,
    KPLARG_ANY = 0xff,
};

// KPLCLASS: syntax classes (index of the compile handler and decompile printer).
enum : uint8_t {
    KPLCLASS_ORDINARY = 0,
    KPLCLASS_IF = 1,
    KPLCLASS_ELSE = 2,
    KPLCLASS_ENDIF = 3,
    KPLCLASS_DO = 4,
    KPLCLASS_UNTIL = 5,
    KPLCLASS_WHILE = 6,
    KPLCLASS_ENDWHILE = 7,
    KPLCLASS_REPEAT = 8,
    KPLCLASS_NEXT = 9,
    KPLCLASS_PROC = 10,
    KPLCLASS_CALL8 = 11,
    KPLCLASS_SWITCH = 12,
    KPLCLASS_CASE = 13,
    KPLCLASS_RESUME = 14,
    KPLCLASS_DEFVAR = 15,
    KPLCLASS_INIT = 16,
    KPLCLASS_TABLE = 17,
    KPLCLASS_FIXED_LITERAL = 18,
    KPLCLASS_OBJECT_LITERAL = 19,
    KPLCLASS_INT_LITERAL = 20,     // 20..23
    KPLCLASS_HEX_LITERAL = 24,     // 24..27
    KPLCLASS_BINARY_LITERAL = 28,  // 28..31
    KPLCLASS_EXIT = 32,
    KPLCLASS_MESSAGE = 33,
    KPLCLASS_ZERO = 34,  // 34..36: `0`, `1`, `2`
    KPLCLASS_STRING = 37,
    KPLCLASS_UNSIGNED = 38,
    KPLCLASS_INDEX = 39,
    KPLCLASS_RESERVED_LITERAL = 40,
    KPLCLASS_FLOAT_LITERAL = 41,
    KPLCLASS_ALLOC = 43,
    KPLCLASS_DROP = 44,
    KPLCLASS_CALL16 = 45,
    KPLCLASS_LOCK = 46,
};

// ---- name records kept beside a program ----------------------------------------------------------
// T_KPLVARNAMES: {uint16 kind, uint16 length, uint16 count, count x {uint8
// variable number, char name[9]}}.
enum : int32_t {
    KPLNAMES_KIND = 0,
    KPLNAMES_LENGTH = 2,
    KPLNAMES_COUNT = 4,
    KPLNAMES_ENTRIES = 6,
    KPLNAMES_ENTRY_SIZE = 10,
};
// T_KPLCOMMENTS: {uint16 kind, uint16 length, entries {int16 code offset,
// NUL-terminated text}, int16 0x7FFF}.
enum : int32_t {
    KPLCOMMENTS_KIND = 0,
    KPLCOMMENTS_LENGTH = 2,
    KPLCOMMENTS_ENTRIES = 4,
};
constexpr int16_t kKplCommentsEnd = 0x7FFF;
// Record kinds of the names and comments of a program attribute type (6, 8 or
// 9); 0 for any other type.
inline uint16_t KplNamesRecordKind(int32_t attrType) {
    return attrType == 6 ? 2 : attrType == 8 ? 8 : attrType == 9 ? 10 : 0;
}
inline uint16_t KplCommentsRecordKind(int32_t attrType) {
    uint16_t k = KplNamesRecordKind(attrType);
    return k ? static_cast<uint16_t>(k + 1) : 0;
}
