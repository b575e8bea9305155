/*
 * Checks the conversions between 32-bit integers and text, the extraction of backslash-separated
 * fields and the random number generator. Formatting and parsing take their minus sign and highest
 * hexadecimal digit from the message table, so changing that table changes both directions. The
 * generator keeps its state between calls, which makes the order of the RandomNext calls part of
 * the test.
 */
#include "engine/core/number_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "engine/core/message_table.h"

namespace {

// Builds the string from the returned pointer, so a formatter must return the position just past
// its last character. A wrong end shows up as missing or extra text.
std::string Formatted(char* (*fn)(int32_t, char*, int32_t), int32_t value, int32_t flags) {
    char buffer[64];
    char* end = fn(value, buffer, flags);
    return std::string(buffer, end);
}

TEST(NumberText, FormatsWithWidthFillAndSign) {
    // The low bits of flags give the width, 0x8000 fills with zeros instead of blanks, and 0x4000
    // reads the value as unsigned. Width 0 means as many characters as needed. The minus counts
    // towards the width: -42 with 0x8005 gives "-0042", five characters in all.
    struct Case {
        const char* name;
        char* (*fn)(int32_t, char*, int32_t);
        int32_t value, flags;
        const char* text;
    } cases[] = {
        {"dec", IntToDecimal, 42, 5, "   42"},
        {"dec", IntToDecimal, 42, 0x8005, "00042"},
        {"dec", IntToDecimal, 42, 0, "42"},
        {"dec", IntToDecimal, -42, 5, "  -42"},
        {"dec", IntToDecimal, -42, 0x8005, "-0042"},
        {"dec", IntToDecimal, -42, 0, "-42"},
        {"dec", IntToDecimal, 1000, 3, "000"},  // only the lowest w digits
        {"dec", IntToDecimal, 1000, 0x8003, "000"},
        {"dec", IntToDecimal, 0, 0, "0"},
        {"dec", IntToDecimal, 0, 3, "  0"},
        {"dec", IntToDecimal, 7, 12, "           7"},  // wider than the table: fill first
        {"dec", IntToDecimal, -7, 0x800C, "-00000000007"},
        {"dec", IntToDecimal, -5, 1, "-5"},  // the minus still pending is written before the last digit
        {"dec", IntToDecimal, INT32_MAX, 0, "2147483647"},
        {"dec", IntToDecimal, INT32_MIN, 0, "-2147483648"},
        {"dec", IntToDecimal, -1, 0x4000, "4294967295"},
        {"dec", IntToDecimal, INT32_MIN, 0x4000, "2147483648"},
        {"hex", IntToHex, -1, 0x4008, "FFFFFFFF"},
        {"hex", IntToHex, 255, 0, "FF"},
        {"hex", IntToHex, 0x1A, 0x8004, "001A"},
        {"hex", IntToHex, -0x1A, 0, "-1A"},
        {"hex", IntToHex, INT32_MIN, 0x4000, "80000000"},
        {"hex", IntToHex, 0x7FFFFFFF, 0, "7FFFFFFF"},
        {"bin", IntToBinary, 5, 0x8008, "00000101"},
        {"bin", IntToBinary, 5, 0, "101"},
        {"bin", IntToBinary, -1, 0x4000, "11111111111111111111111111111111"},
        {"bin", IntToBinary, INT32_MIN, 0x4000, "10000000000000000000000000000000"},
        {"bin", IntToBinary, -2, 0, "-10"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Formatted(c.fn, c.value, c.flags), c.text) << c.name << " " << c.value << " flags " << std::hex << c.flags;
    EXPECT_EQ(IntToDecimal(1, nullptr, 0), nullptr);
}

TEST(NumberText, DigitCharactersComeFromTheMessageTable) {
    ResetMessageTable();
    // These entries are set directly in the shared table, so the reset at the end is needed to
    // keep them from reaching later tests.
    gMessageTable[330] = "~";   // minus sign
    gMessageTable[333] = "Z";   // highest hexadecimal digit
    EXPECT_EQ(Formatted(IntToDecimal, -42, 0), "~42");
    int32_t v = 0;
    // With Z as the highest digit, G follows F and counts 16. The new minus sign is recognised
    // too, and parsing stops at the exclamation mark.
    EXPECT_STREQ(HexToInt(&v, "~G!"), "!");  // G is a digit now
    EXPECT_EQ(v, -16);
    ResetMessageTable();
}

// Each minus flips the sign, so two cancel out and three leave the number negative. Values wrap
// modulo 2^32: 4294967297 is 2^32 + 1 and reads as 1.
TEST(NumberText, ParsesDigitsInEachRadix) {
    struct Case {
        const char* (*fn)(int32_t*, const char*);
        const char* text;
        int32_t value;
        int rest;  // characters used
    } cases[] = {
        {DecimalToInt, "  --12x", 12, 6},
        {DecimalToInt, "-7", -7, 2},
        {DecimalToInt, "---7 ", -7, 4},
        {DecimalToInt, "2147483647", INT32_MAX, 10},
        {DecimalToInt, "-2147483648", INT32_MIN, 11},
        {DecimalToInt, "2147483648", INT32_MIN, 10},  // wraps in 32 bits
        {DecimalToInt, "4294967297", 1, 10},
        {DecimalToInt, "12:3", 12, 2},  // ':' lies between '9' and 'A'
        {DecimalToInt, "12A", 12, 2},   // letters are above the highest decimal digit
        {DecimalToInt, "- 5", 0, 1},    // blanks only before the signs
        {DecimalToInt, "", 0, 0},
        {HexToInt, "1a", 26, 2},
        {HexToInt, " ffffffff", -1, 9},
        {HexToInt, "7fffFFFFg", INT32_MAX, 8},
        {HexToInt, "9A@", 0x9A, 2},
        {HexToInt, "100000000", 0, 9},
        {BinaryToInt, "1012", 5, 3},
        {BinaryToInt, "11111111111111111111111111111111", -1, 32},
        {BinaryToInt, "-1", -1, 2},
    };
    for (const Case& c : cases) {
        // Starts from a value that no case expects, so a parser that leaves the result unwritten
        // is caught, for example on the empty text.
        int32_t v = 12345;
        const char* end = c.fn(&v, c.text);
        EXPECT_EQ(v, c.value) << '"' << c.text << '"';
        EXPECT_EQ(end - c.text, c.rest) << '"' << c.text << '"';
    }
    int32_t v = 9;
    const char* octal = "7778";
    // The radix and the highest digit are passed separately. With '7' as the limit the 8 ends the
    // number after three digits.
    EXPECT_EQ(ParseDigits(&v, octal, 8, '7'), octal + 3);
    EXPECT_EQ(v, 0777);
    // A null text returns null but still sets the result to 0, replacing the octal value left in
    // v.
    EXPECT_EQ(DecimalToInt(&v, nullptr), nullptr);
    EXPECT_EQ(v, 0);
}

TEST(NumberText, BackslashFields) {
    const char* text = "Keyboard\\Pointing\\Display";
    // Fields count from 0, and size includes the terminator: size 5 cuts "Pointing" to "Poin", and
    // size 1 leaves room for the terminator alone. A field past the last one is empty, yet the
    // call still returns the buffer.
    struct Case {
        int32_t n, size;
        const char* field;
    } cases[] = {
        {0, 64, "Keyboard"}, {1, 64, "Pointing"}, {2, 64, "Display"}, {3, 64, ""}, {5, 64, ""},
        {1, 5, "Poin"},      {1, 1, ""},
    };
    for (const Case& c : cases) {
        char buffer[64];
        // Filling the buffer first exposes a missing terminator, since the comparison would run on
        // into the x characters.
        std::memset(buffer, 'x', sizeof buffer);
        ASSERT_EQ(GetBackslashField(c.n, buffer, c.size, text), buffer);
        EXPECT_STREQ(buffer, c.field) << c.n << " " << c.size;
    }
    char buffer[8];
    // The literal is two backslashes and an x, so fields 0 and 1 are empty and field 2 is "x".
    EXPECT_EQ(GetBackslashField(0, buffer, 8, "\\\\x"), buffer);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(GetBackslashField(2, buffer, 8, "\\\\x"), buffer);
    EXPECT_STREQ(buffer, "x");
    EXPECT_EQ(GetBackslashField(0, nullptr, 8, text), nullptr);
    EXPECT_EQ(GetBackslashField(0, buffer, 8, nullptr), nullptr);
    EXPECT_EQ(GetBackslashField(0, buffer, 0, text), nullptr);
}

TEST(RandomGenerator, SequenceFromAKnownSeed) {
    // Worked out independently from the generator's definition.
    const int32_t expected[] = {606392391,  -1697048639, 137610269, 885858477,
                                2091952093, -1595473271, -740821875, 1051203937};
    // A non-zero argument seeds the generator and already returns the first number; 0 asks for the
    // next one. This call must therefore come before the loops.
    EXPECT_EQ(RandomNext(12345), expected[0]);
    for (int i = 1; i < 8; ++i) EXPECT_EQ(RandomNext(0), expected[i]) << i;
    // Past one lap of the 55 words the sequence feeds on its own results.
    for (int i = 8; i < 55; ++i) RandomNext(0);
    // The seeding call and the two loops have drawn 55 numbers, so these are the 56th to the 60th.
    const int32_t lap[] = {-1071038340, -575277210, -53859528, 1927954986, -1423885247};
    for (int32_t want : lap) EXPECT_EQ(RandomNext(0), want);

    // A further non-zero seed restarts the sequence.
    EXPECT_EQ(RandomNext(12345), expected[0]);
    EXPECT_EQ(RandomNext(0), expected[1]);
    // The index restarts with the seed and stands at 2 after two draws.
    EXPECT_EQ(gRandomIndex, 2);

    const int32_t negative[] = {1704621403, -1924743761, -1171256938, -1106998650, 764846857};
    EXPECT_EQ(RandomNext(-1), negative[0]);
    for (int i = 1; i < 5; ++i) EXPECT_EQ(RandomNext(0), negative[i]);
}

}  // namespace
