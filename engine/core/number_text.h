// Integer formatting and parsing in decimal, hexadecimal and binary, fields of
// backslash-separated texts, and the engine's one pseudo-random generator.
//
// The digit characters and the minus sign come from the message table
// (messages 329-333 and 138), so a message file can change them; where the
// table holds no text for one of them the usual character is used.
#pragma once

#include <cstdint>

// Format flags: bits 0-13 field width (0: no width, no padding, no leading
// blanks); 0x4000 write negative numbers wrapped (two's complement in the
// radix) instead of with a minus sign; 0x8000 pad with the zero digit.
constexpr int32_t kDigitsWidthMask = 0x3FFF;
constexpr int32_t kDigitsWrapNegative = 0x4000;
constexpr int32_t kDigitsZeroFill = 0x8000;

// Digit-weight tables: decimal 1 .. 1000000000 (10), hexadecimal 1 .. 0x10000000
// (8), binary 1 .. 0x80000000 (32; the last one is INT32_MIN).
extern const int32_t (&gDecimalWeights)[10];
extern const int32_t (&gHexWeights)[8];
extern const int32_t (&gBinaryWeights)[32];

// Writes `value` as digits of the weight table (n weights, lowest first).
// Returns the position after the last character written (no terminator is
// written), or null when `out` is null. The caller's buffer must hold
// max(width, n + 1) characters.
char* FormatDigits(int32_t value, char* out, int32_t flags, const int32_t* weights, int32_t n);
char* IntToDecimal(int32_t value, char* out, int32_t flags);
char* IntToHex(int32_t value, char* out, int32_t flags);
char* IntToBinary(int32_t value, char* out, int32_t flags);

// Parses digits of `radix` (up to the character `highest`) after blanks and
// any number of minus signs (each toggles the sign), in wrapping 32-bit
// arithmetic. Returns the first character not used; `text` null gives *out 0
// and null.
const char* ParseDigits(int32_t* out, const char* text, int32_t radix, char highest);
const char* DecimalToInt(int32_t* out, const char* text);
const char* HexToInt(int32_t* out, const char* text);
const char* BinaryToInt(int32_t* out, const char* text);

// Copies field n (counting from 0) of a backslash-separated text into
// `buffer` (at most size - 1 characters, always terminated). Fewer than n
// backslashes give the empty text. Returns `buffer`, or null when text or
// buffer is null or size is not positive.
char* GetBackslashField(int32_t n, char* buffer, int32_t size, const char* text);

// The generator: 55 words and an index. A non-zero seed refills the state and
// restarts the sequence; 0 continues it. Returns the next 32-bit value.
extern int32_t gRandomState[55];
extern int16_t gRandomIndex;
int32_t RandomNext(int32_t seed);
