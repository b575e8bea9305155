// The script compiler: one pass from program text to byte code, with the
// program's variable names and comments in the two name records that the
// decompiler uses to give the text back.
//
// Lexical choices where the language leaves them open:
// - A word (letters, digits, '_', not starting with a digit, with a trailing
//   '?' when that makes a keyword) is a keyword only when the whole word
//   equals the keyword's name (first 8 characters significant); `done` is a
//   name, not `do` followed by `ne`. Symbols (operators) match the longest
//   keyword name. Keywords are matched case-sensitively.
// - Names are looked up as keyword, then as a variable of the program part
//   being compiled, then as a procedure of the world root object's program.
// - `angle` followed by '(' is the built-in function, otherwise the type word.
// - A keyword spelt with leading digits (`0<`, `0!=`, ...) is taken only when
//   '(' follows at once; otherwise the digits are a number.
// - An argument that must be a variable's address takes a variable (or an
//   element, or a reference built-in) with or without '&'.
// - Fixed-point literals and fixed initial values are the decimal value times
//   65536, truncated toward zero, computed exactly from the digits; `angle`
//   initial values are written in degrees (integer or real) and stored as the
//   nearest ANGLE16 unit.
// - `break`/`exit` leaves the innermost `do`, `while` or `repeat` around it,
//   whatever `if`, `switch` and `case` lie between; outside loops it is
//   error 20.
// - `~~` is written like `!`, before its operand.
#pragma once

#include <cstdint>

// Compiles `sourceLength` bytes of text (a NUL ends the text early) into
// `output` (room for `outputCapacity` bytes). Returns the length of the code,
// 0 for a text of nothing but blanks and comments, or -n for error n (texts
// from KplCompileErrorText); on error gKplInstructionStart (kpl_interpreter.h)
// and gKplCompileErrorOffset give the position in the text.
// `comments` (kind 3) and `names` (kind 2) receive the name records when not
// null, within their capacities. Output or record space running out is
// error 48.
int32_t CompileKpl(const char* source, int32_t sourceLength, uint8_t* output, int32_t outputCapacity,
                   uint8_t* comments, int32_t commentsCapacity, uint8_t* names, int32_t namesCapacity);

// Offset in the text of the last compile error.
extern int32_t gKplCompileErrorOffset;

// The text of compile error n (19..48), "" for any other number.
const char* KplCompileErrorText(int32_t n);

// Error numbers the compiler produces.
enum : int32_t {
    KPLC_UNKNOWN_WORD = 19,
    KPLC_CONTROL_PLACE = 20,
    KPLC_PROCEDURE_NAME = 21,
    KPLC_CANNOT_INITIALISE = 23,
    KPLC_OBJECT_NUMBER = 25,
    KPLC_EXPECT_SEMICOLON = 27,
    KPLC_SYNTAX = 28,
    KPLC_ARGUMENT_TYPE = 30,
    KPLC_EXPECT_COMMA = 31,
    KPLC_VARIABLE_NAME = 32,
    KPLC_EXPECT_QUOTE = 33,
    KPLC_EXPECT_OPEN = 34,
    KPLC_EXPECT_CLOSE = 35,
    KPLC_EXPECT_NUMBER = 36,
    KPLC_EXPECT_OBJECT = 37,
    KPLC_EXPECT_ADDRESS = 38,
    KPLC_EXPECT_POINTER = 39,
    KPLC_RETURN_PLACE = 40,
    KPLC_CANNOT_INDEX = 41,
    KPLC_EXPECT_BRACKET = 42,
    KPLC_RESULT_COUNT = 43,
    KPLC_ARGUMENT_COUNT = 44,
    KPLC_EXPECT_COLON = 45,
    KPLC_EXPECT_BRACE_OPEN = 46,
    KPLC_EXPECT_BRACE_CLOSE = 47,
    KPLC_NO_ROOM = 48,
};
