/*
 * Converts 32-bit integers to and from decimal, hexadecimal and binary text, cuts fields out of
 * backslash-separated text and produces pseudo-random numbers. The named conversions are thin
 * wrappers that hand a weight table to FormatDigits or a radix and highest digit to ParseDigits.
 * Both read their digit characters from the message table on each call, so a newly filled table
 * changes writing and reading together. RandomNext keeps its state in gRandomState and
 * gRandomIndex and needs a nonzero seed first, since a zero-filled state yields only zeros.
 */
#include "engine/core/number_text.h"

#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"

// ---- digit characters --------------------------------------------------------------------------

// The first character of the message, or `fallback` when the table has no text.
static char MessageChar(int message, char fallback) {
    // An empty text selects the fallback, so a digit or sign character is never 0; the parsing
    // loops rely on that to stop at the terminator.
    const char* text = Msg(message);
    return text[0] ? text[0] : fallback;
}

static char ZeroDigit() { return MessageChar(MSG_ZERO_DIGIT, '0'); }
static char MinusSign() { return MessageChar(MSG_MINUS_SIGN, '-'); }
static char HighestDecimal() { return MessageChar(MSG_HIGHEST_DECIMAL, '9'); }
// The distance is the character's code, not a digit: the fallback 7 bridges the gap after '9', as
// '0' + 10 + 7 is 'A'.
static int32_t LetterDistance() { return static_cast<uint8_t>(MessageChar(MSG_LETTER_DIGIT_DISTANCE, 7)); }
static char HighestHex() { return MessageChar(MSG_HIGHEST_HEX, 'F'); }
static char HighestBinary() { return MessageChar(MSG_HIGHEST_BINARY_DIGIT, '1'); }

// ---- weight tables ----------------------------------------------------------------------------------

static constexpr int32_t PowerWeight(int32_t radix, int32_t k) {
    uint32_t w = 1;
    for (int32_t i = 0; i < k; ++i) w *= static_cast<uint32_t>(radix);
    return static_cast<int32_t>(w);  // 2^31 reads as INT32_MIN
}

// v[k] is the weight of the digit k places from the right, so kHex.v[2] is 256. N is the digit
// count of the largest unsigned 32-bit value: 10, 8 or 32.
template <int32_t Radix, int32_t N>
struct WeightTable {
    int32_t v[N];
    constexpr WeightTable() : v() {
        for (int32_t k = 0; k < N; ++k) v[k] = PowerWeight(Radix, k);
    }
};

static constexpr WeightTable<10, 10> kDecimal;
static constexpr WeightTable<16, 8> kHex;
static constexpr WeightTable<2, 32> kBinary;

const int32_t (&gDecimalWeights)[10] = kDecimal.v;
const int32_t (&gHexWeights)[8] = kHex.v;
const int32_t (&gBinaryWeights)[32] = kBinary.v;

// ---- formatting -----------------------------------------------------------------------------------------

char* FormatDigits(int32_t value, char* out, int32_t flags, const int32_t* weights, int32_t n) {
    // No terminator is written; the result points just past the last character, where the caller
    // can add one or go on writing. With width 0, binary can take 33 characters, sign included.
    if (!out) return nullptr;
    const int32_t zero = static_cast<uint8_t>(ZeroDigit());
    const char minus = MinusSign();
    const int32_t highest = static_cast<uint8_t>(HighestDecimal());
    const int32_t letters = LetterDistance();
    const int32_t fill = (flags & kDigitsZeroFill) ? zero : ' ';
    int32_t width = flags & kDigitsWidthMask;

    // The magnitude is kept as an unsigned 32-bit number, so that the most
    // negative value keeps its digits.
    uint32_t rest = static_cast<uint32_t>(value);
    int32_t counter = zero;
    bool minusPending = false;
    if (value < 0) {
        if (flags & kDigitsWrapNegative) {
            // Two's complement in the table's radix: lift the value by whole
            // top weights (wrapping), counting them into the top digit.
            uint32_t top = static_cast<uint32_t>(weights[n - 1]);
            // For -1 in hex this subtracts 0x10000000 eight times; the first pass of the digit
            // loop adds seven more to the same counter, giving 15, an 'F'.
            while (static_cast<int32_t>(rest) < 0) {
                rest -= top;
                ++counter;
            }
        } else {
            rest = 0u - rest;
            // The sign uses one column of the width. With blank fill it waits for the first digit
            // ("  -42" for width 5); with zero fill it goes first ("-0042").
            if (width > 0) --width;
            if (fill == ' ')
                minusPending = true;
            else
                *out++ = minus;
        }
    }
    if (width > n) {
        for (int32_t i = 0; i < width - n; ++i) *out++ = static_cast<char>(fill);
        width = n;
    }
    // A zero is blanked only while the character before it is blank, so 105 keeps its inner zero,
    // and zero fill blanks none.
    int32_t previous = fill;
    for (int32_t i = n - 1; i >= 1; --i) {
        // Unsigned, because the top binary weight is stored as INT32_MIN and would compare as
        // negative.
        uint32_t weight = static_cast<uint32_t>(weights[i]);
        while (rest >= weight) {
            rest -= weight;
            ++counter;
        }
        int32_t ch = counter;
        if (ch == zero && previous == ' ') ch = ' ';
        previous = ch;
        // Digits left of the width are worked out but dropped: 1234 in width 2 gives "34". Width 0
        // writes them all, without leading blanks.
        if (i < width || width == 0) {
            if (ch != ' ' && minusPending) {
                *out++ = minus;
                minusPending = false;
            }
            if (ch > highest) ch += letters;
            if (!(width == 0 && ch == ' ')) *out++ = static_cast<char>(ch);
        }
        counter = zero;
    }
    // Reached with the sign still pending when only the units digit is left, as for -7. That digit
    // is written outside the loop, so 0 shows as "0".
    if (minusPending) *out++ = minus;
    int32_t last = zero + static_cast<int32_t>(rest);
    if (rest > 9) last += letters;
    *out++ = static_cast<char>(last);
    return out;
}

char* IntToDecimal(int32_t value, char* out, int32_t flags) { return FormatDigits(value, out, flags, gDecimalWeights, 10); }
char* IntToHex(int32_t value, char* out, int32_t flags) { return FormatDigits(value, out, flags, gHexWeights, 8); }
char* IntToBinary(int32_t value, char* out, int32_t flags) { return FormatDigits(value, out, flags, gBinaryWeights, 32); }

// ---- parsing -----------------------------------------------------------------------------------------------

const char* ParseDigits(int32_t* out, const char* text, int32_t radix, char highest) {
    *out = 0;
    // For null text *out is already 0. Otherwise the result points at the first character not
    // used, which may lie past blanks and signs even when no digit followed.
    if (!text) return nullptr;
    const char zero = ZeroDigit();
    const char minus = MinusSign();
    const char highestDecimal = HighestDecimal();
    const int32_t letters = LetterDistance();
    while (*text == ' ') ++text;
    bool negative = false;
    // Each sign flips the result, so "--5" reads as 5.
    while (*text == minus) {
        negative = !negative;
        ++text;
    }
    // Unsigned, so overflow wraps modulo 2^32: "FFFFFFFF" in hex reads as -1, and decimal
    // "4294967296" as 0.
    uint32_t result = 0;
    for (;; ++text) {
        int32_t ch = static_cast<uint8_t>(*text);
        if (ch >= 'a' && ch <= 'z') ch -= 'a' - 'A';
        // The last test rejects the characters between '9' and 'A', which lie inside the hex range
        // without being digits.
        if (ch < static_cast<uint8_t>(zero) || ch > static_cast<uint8_t>(highest) || (ch > '9' && ch < 'A')) break;
        if (ch > static_cast<uint8_t>(highestDecimal)) ch -= letters;
        result = result * static_cast<uint32_t>(radix) + static_cast<uint32_t>(ch - static_cast<uint8_t>(zero));
    }
    if (negative) result = 0u - result;
    *out = static_cast<int32_t>(result);
    return text;
}

const char* DecimalToInt(int32_t* out, const char* text) { return ParseDigits(out, text, 10, HighestDecimal()); }
const char* HexToInt(int32_t* out, const char* text) { return ParseDigits(out, text, 16, HighestHex()); }
const char* BinaryToInt(int32_t* out, const char* text) { return ParseDigits(out, text, 2, HighestBinary()); }

// ---- backslash fields -----------------------------------------------------------------------------------------

char* GetBackslashField(int32_t n, char* buffer, int32_t size, const char* text) {
    if (!text || !buffer || size <= 0) return nullptr;
    // Fields count from 0: n = 1 in "one\two\three" gives "two". A negative n acts like 0.
    for (int32_t i = 0; i < n; ++i) {
        while (*text && *text != '\\') ++text;
        if (!*text) break;  // fewer than n backslashes: the empty text
        ++text;
    }
    int32_t length = 0;
    // A field longer than size - 1 is cut to fit.
    while (length < size - 1 && text[length] && text[length] != '\\') {
        buffer[length] = text[length];
        ++length;
    }
    buffer[length] = 0;
    return buffer;
}

// ---- random generator ---------------------------------------------------------------------------------------------

int32_t gRandomState[55];
// Slot of the value stored last, 0 to 54; it belongs with gRandomState, so saving or restoring a
// sequence takes both.
int16_t gRandomIndex;

int32_t RandomNext(int32_t seed) {
    // A nonzero seed refills all 55 slots and restarts the sequence, so equal seeds repeat it; 0
    // continues from the current state.
    if (seed != 0) {
        uint32_t a = static_cast<uint32_t>(seed);
        for (int i = 0; i < 55; ++i) {
            gRandomState[i] = static_cast<int32_t>(a);
            a = a * 142563529u + 1u;
            // The low three bits choose a shift of 1 to 8; the next line takes them from the
            // changed value and shifts as signed, copying the sign bit in.
            a ^= a << ((a & 7) + 1);
            a = static_cast<uint32_t>(static_cast<int32_t>(a) ^ (static_cast<int32_t>(a) >> ((a & 7) + 1)));
        }
        gRandomIndex = 0;
    }
    int32_t j = gRandomIndex;
    int32_t k = j - 23;
    if (k < 0) k += 55;
    int32_t r = static_cast<int32_t>(static_cast<uint32_t>(gRandomState[j]) + static_cast<uint32_t>(gRandomState[k]));
    // Moves one slot on around the ring: j = 0 gives k = 32 and next = 1, j = 54 gives k = 31 and
    // next = 0.
    int32_t next = k - 31;
    if (next < 0) next += 55;
    gRandomIndex = static_cast<int16_t>(next);
    gRandomState[next] = r;
    return r;
}
