// DXF's binary form read group by group and written out as its text form,
// which the drawing reader's library reads alike for every release.
//
// A binary drawing starts with kDxfBinarySentinel; then come its groups, each
// a group code and a value. Codes take one byte (255 then two bytes for a
// larger code) in drawings of R12 and earlier, two bytes from R13 on. A
// value's form follows from its code alone: a text ended by a zero byte, a
// double (8 bytes), a 16-, 32- or 64-bit integer, a one-byte flag, or a
// chunk of bytes {uint8 length, bytes}; all little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr char kDxfBinarySentinel[] = "AutoCAD Binary DXF\r\n\x1a";
// The sentinel's bytes, its closing zero byte included.
constexpr size_t kDxfBinarySentinelSize = sizeof kDxfBinarySentinel;

// The form of a group's value in a binary drawing.
enum class DxfValueForm { kNone, kText, kDouble, kInt16, kInt32, kInt64, kFlag, kChunk };
DxfValueForm DxfGroupValueForm(int32_t code);

// Whether the bytes start as a binary drawing.
bool IsBinaryDxf(const uint8_t* bytes, size_t size);

// The text form of a binary drawing into `text`: "" when every group up to
// the end-of-file group was read, else what could not be read, naming the
// group ("The binary drawing is cut short in group 12 (code 40)").
std::string DxfBinaryToText(const uint8_t* bytes, size_t size, std::string& text);
