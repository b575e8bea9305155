#include "devices/dxf_binary.h"

#include <cassert>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// One-byte group codes: this byte says that a two-byte code follows.
constexpr uint8_t kWideCodeEscape = 255;
constexpr size_t kDoubleBytes = 8, kInt16Bytes = 2, kInt32Bytes = 4, kInt64Bytes = 8, kFlagBytes = 1;
constexpr size_t kChunkLengthBytes = 1;
// A chunk's length is one byte.
constexpr size_t kChunkMost = 255;
// The group that ends a drawing: code 0 with this text.
constexpr int32_t kEntityCode = 0;
constexpr int32_t kCommentCode = 999;
constexpr const char* kEndOfFile = "EOF";

struct CodeRange {
    int32_t first, last;
    DxfValueForm form;
};
// Every group code a drawing may hold and the form of its value.
constexpr CodeRange kCodeForms[] = {
    {0, 9, DxfValueForm::kText},        {10, 59, DxfValueForm::kDouble},    {60, 79, DxfValueForm::kInt16},
    {90, 99, DxfValueForm::kInt32},     {100, 100, DxfValueForm::kText},    {102, 102, DxfValueForm::kText},
    {105, 105, DxfValueForm::kText},    {110, 149, DxfValueForm::kDouble},  {160, 169, DxfValueForm::kInt64},
    {170, 179, DxfValueForm::kInt16},   {210, 239, DxfValueForm::kDouble},  {270, 289, DxfValueForm::kInt16},
    {290, 299, DxfValueForm::kFlag},    {300, 309, DxfValueForm::kText},    {310, 319, DxfValueForm::kChunk},
    {320, 369, DxfValueForm::kText},    {370, 389, DxfValueForm::kInt16},   {390, 399, DxfValueForm::kText},
    {400, 409, DxfValueForm::kInt16},   {410, 419, DxfValueForm::kText},    {420, 429, DxfValueForm::kInt32},
    {430, 439, DxfValueForm::kText},    {440, 459, DxfValueForm::kInt32},   {460, 469, DxfValueForm::kDouble},
    {470, 481, DxfValueForm::kText},    {999, 999, DxfValueForm::kText},    {1000, 1003, DxfValueForm::kText},
    {1004, 1004, DxfValueForm::kChunk}, {1005, 1009, DxfValueForm::kText},  {1010, 1059, DxfValueForm::kDouble},
    {1060, 1070, DxfValueForm::kInt16}, {1071, 1071, DxfValueForm::kInt32},
};

// Reads a binary drawing's groups in turn; every read stays inside the bytes.
class GroupReader {
public:
    GroupReader(const uint8_t* bytes, size_t size) : p_(bytes), end_(bytes + size) {
        // The first group is code 0 (a section) or 999 (a comment): code 0
        // written in two bytes has 0 for its second byte, where one-byte codes
        // start its value's text; no two-byte code starts with the escape byte.
        wideCodes_ = size >= 2 && bytes[0] != kWideCodeEscape &&
                     (bytes[1] == 0 || (bytes[0] | bytes[1] << 8) == kCommentCode);
    }

    bool AtEnd() const { return p_ == end_; }

    // The next group's code; false when the bytes end inside it.
    bool Code(int32_t& code) {
        uint8_t first = 0;
        if (!Take(&first, 1)) return false;
        if (!wideCodes_ && first != kWideCodeEscape) {
            code = first;
            return true;
        }
        // A two-byte code: its low byte was the first one read, or both follow the escape.
        uint8_t low = first, high = 0;
        if (!wideCodes_ && !Take(&low, 1)) return false;
        if (!Take(&high, 1)) return false;
        code = low | high << 8;
        return true;
    }

    bool Take(void* out, size_t n) {
        if (size_t(end_ - p_) < n) return false;
        std::memcpy(out, p_, n);
        p_ += n;
        return true;
    }

    // A text up to its zero byte, which is passed over.
    bool Text(std::string& out) {
        const void* zero = std::memchr(p_, 0, size_t(end_ - p_));
        if (!zero) return false;
        out.assign(reinterpret_cast<const char*>(p_), static_cast<const uint8_t*>(zero) - p_);
        p_ = static_cast<const uint8_t*>(zero) + 1;
        return true;
    }

private:
    const uint8_t* p_;
    const uint8_t* end_;
    bool wideCodes_;
};

std::string GroupName(size_t group, int32_t code) {
    return "group " + std::to_string(group) + " (code " + std::to_string(code) + ")";
}

}  // namespace

DxfValueForm DxfGroupValueForm(int32_t code) {
    for (const CodeRange& r : kCodeForms)
        if (code >= r.first && code <= r.last) return r.form;
    return DxfValueForm::kNone;
}

bool IsBinaryDxf(const uint8_t* bytes, size_t size) {
    return bytes && size >= kDxfBinarySentinelSize && std::memcmp(bytes, kDxfBinarySentinel, kDxfBinarySentinelSize) == 0;
}

std::string DxfBinaryToText(const uint8_t* bytes, size_t size, std::string& text) {
    text.clear();
    if (!IsBinaryDxf(bytes, size)) return "The drawing does not start as a binary drawing";
    GroupReader in(bytes + kDxfBinarySentinelSize, size - kDxfBinarySentinelSize);
    char number[64];
    std::string value;
    for (size_t group = 1;; ++group) {
        if (in.AtEnd()) return "The binary drawing ends without its end-of-file group";
        int32_t code = 0;
        if (!in.Code(code)) return "The binary drawing is cut short in the code of group " + std::to_string(group);
        const DxfValueForm form = DxfGroupValueForm(code);
        bool whole = true;
        switch (form) {
        case DxfValueForm::kNone:
            return "The binary drawing holds " + GroupName(group, code) + ", a code that has no value form";
        case DxfValueForm::kText:
            whole = in.Text(value);
            // A text of the text form ends at its line's end.
            for (char& c : value)
                if (c == '\n' || c == '\r') c = ' ';
            break;
        case DxfValueForm::kDouble: {
            double d = 0;
            whole = in.Take(&d, kDoubleBytes);
            if (whole && !std::isfinite(d))
                return "The binary drawing holds a number that is not finite in " + GroupName(group, code);
            std::snprintf(number, sizeof number, "%.17g", d);
            value = number;
            break;
        }
        case DxfValueForm::kInt16: {
            int16_t v = 0;
            whole = in.Take(&v, kInt16Bytes);
            value = std::to_string(v);
            break;
        }
        case DxfValueForm::kInt32: {
            int32_t v = 0;
            whole = in.Take(&v, kInt32Bytes);
            value = std::to_string(v);
            break;
        }
        case DxfValueForm::kInt64: {
            int64_t v = 0;
            whole = in.Take(&v, kInt64Bytes);
            std::snprintf(number, sizeof number, "%" PRId64, v);
            value = number;
            break;
        }
        case DxfValueForm::kFlag: {
            uint8_t v = 0;
            whole = in.Take(&v, kFlagBytes);
            value = std::to_string(v);
            break;
        }
        case DxfValueForm::kChunk: {
            // The text form writes a chunk's bytes as hexadecimal digits.
            uint8_t length = 0;
            uint8_t chunk[kChunkMost];
            whole = in.Take(&length, kChunkLengthBytes) && in.Take(chunk, length);
            value.clear();
            static const char kDigits[] = "0123456789ABCDEF";
            for (size_t k = 0; whole && k < length; ++k) {
                value.push_back(kDigits[chunk[k] >> 4]);
                value.push_back(kDigits[chunk[k] & 0xF]);
            }
            break;
        }
        }
        if (!whole) return "The binary drawing is cut short in " + GroupName(group, code);
        assert(value.find('\n') == std::string::npos);
        text += std::to_string(code);
        text += '\n';
        text += value;
        text += '\n';
        if (code == kEntityCode && value == kEndOfFile) return {};
    }
}
