// The decompiler: byte code back to program text that the compiler accepts
// and compiles to the same code, with the variable names and comments of the
// program's name records, and an optional mark at one instruction. Also the
// length of any instruction, for everything that steps through byte code.
//
// Text layout: statements one per line, indented two blanks per level;
// bodies of one line without braces; declarations grouped by type at the top
// of each program part; lines wrapped at 64 columns (continuations indented
// four more, long strings split into joined literals); comments before the
// statement they stood before.
#pragma once

#include <cstdint>

// The text written when a program cannot be shown is Msg(MSG_KPL_CANNOT_DECOMPILE)
// (engine/core/message_numbers.h); editors compare a decompiled text with it
// to refuse editing.
constexpr int32_t kKplLineWidth = 64;
constexpr uint8_t kKplMarkByte = 15;

// Where the mark of the instruction at gKplInstructionStart stands in the
// last decompiled text, or null.
extern char* gKplDecompiledMark;

// Writes the text of the program whose byte code is the `codeLength` bytes
// at `code` (it ends at its final `end`) into `output` (room for
// `outputCapacity` bytes, NUL included). Lines end with CR LF. `comments`
// (T_KPLCOMMENTS) and `names` (T_KPLVARNAMES) may be null. When
// gKplInstructionStart points at an instruction of the code, a byte 15 is
// written before its text and gKplDecompiledMark points at it.
// Returns 0, or -1 with the text of message 429 in `output` when the code
// holds an instruction that has no keyword (an extension not registered now,
// a damaged program) or the text does not fit.
int32_t DecompileKpl(const uint8_t* code, int32_t codeLength, char* output, int32_t outputCapacity,
                     const uint8_t* comments, const uint8_t* names);

// The length in bytes of the instruction at `instruction` (reads at most the
// bytes its layout needs to know its length: up to 7); -1 for a length field
// that is negative.
int32_t KplInstructionLength(const uint8_t* instruction);
// The same, bounded: -1 when fewer than the instruction's bytes (or fewer
// than the bytes needed to know its length) are available.
int32_t KplInstructionLengthIn(const uint8_t* instruction, int64_t available);
