// The byte helpers at offsets on both sides of an address: a dialogue block's
// prefix lies before the address the dialogue is given (the attribute
// dialogues' entry count at -4, their options at -2), and its fields after.
// Built with a sanitizer that checks address arithmetic, a negative offset
// that wrapped round as an unsigned one would stop the program here.
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/core/bytes.h"

namespace {

// A block's prefix and fields as the attribute dialogues lay them out.
enum : int32_t {
    PREFIX_NAME = -8,
    PREFIX_COUNT = -4,
    PREFIX_OPTIONS = -2,
    FIELD_NUMBER = 0,
    FIELD_VALUE = 2,
};

}  // namespace

TEST(Bytes, PrefixesBeforeTheAddressAndFieldsAfterIt) {
    uint8_t block[16] = {};
    uint8_t* data = block + 8;  // the prefix's 8 bytes, then the fields
    StoreU32(data, PREFIX_NAME, 0x11223344u);
    StoreI16(data, PREFIX_COUNT, -3);
    StoreU16(data, PREFIX_OPTIONS, 0xBEEF);
    StoreI16(data, FIELD_NUMBER, 2);
    StoreI32(data, FIELD_VALUE, -70000);
    // Little-endian bytes, each where its offset puts it.
    const uint8_t want[16] = {0x44, 0x33, 0x22, 0x11, 0xFD, 0xFF, 0xEF, 0xBE, 0x02, 0x00, 0x90, 0xEE, 0xFE, 0xFF, 0, 0};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(block[i], want[i]) << i;
    EXPECT_EQ(LoadU32(data, PREFIX_NAME), 0x11223344u);
    EXPECT_EQ(LoadI16(data, PREFIX_COUNT), -3);
    EXPECT_EQ(LoadU16(data, PREFIX_COUNT), 0xFFFD);
    EXPECT_EQ(LoadU8(data, PREFIX_OPTIONS), 0xEF);
    EXPECT_EQ(LoadI8(data, PREFIX_OPTIONS + 1), int8_t(0xBE));
    EXPECT_EQ(LoadI32(data, FIELD_VALUE), -70000);
}
