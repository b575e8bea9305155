/*
 * Reads a short text that describes a device: a library name, a resource name, a class, a type,
 * then a count and that many settings. ReadInfText does not report errors; it stops where the text
 * ends, leaves the remaining fields at their defaults and marks bad numbers. InfRefusal then
 * judges the result.
 */
#include "shell/core/inf_file.h"

#include <cctype>

#include "engine/core/device_library.h"

namespace {

bool EndsNumber(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ';'; }

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The largest int32_t. The sum is kept in an int64_t and tested after each digit, so it cannot
// overflow before the test.
constexpr int64_t kLargestNumber = 0x7FFFFFFF;

// One line read: up to 79 characters, through the line feed when it comes first.
std::string_view ReadLine(std::string_view text, size_t* at) {
    // The rest of an overlong line is not skipped but comes back as the next line: 100 characters
    // give 79 and then 21.
    size_t start = *at, end = start;
    while (end < text.size() && end - start < size_t(kInfLineChars)) {
        if (text[end++] == '\n') break;
    }
    *at = end;
    return text.substr(start, end - start);
}

// The text before the first delimiter or line end, at most 12 characters.
std::string NameOf(std::string_view line, std::string_view delimiters) {
    size_t n = 0;
    while (n < line.size() && line[n] != '\n' && line[n] != '\r' && line[n] != '\0' &&
           delimiters.find(line[n]) == std::string_view::npos)
        ++n;
    if (n > size_t(kInfNameChars)) n = size_t(kInfNameChars);
    return std::string(line.substr(0, n));
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The next white-space separated token from `at`; false at the end of the text.
bool NextToken(std::string_view text, size_t* at, std::string_view* token) {
    // Line feeds count as blanks here, so the settings may be spread over several lines.
    size_t i = *at;
    while (i < text.size() && IsBlank(text[i])) ++i;
    if (i >= text.size()) {
        *at = i;
        return false;
    }
    size_t start = i;
    while (i < text.size() && !IsBlank(text[i])) ++i;
    *token = text.substr(start, i - start);
    *at = i;
    return true;
}

bool PlainFileName(const std::string& name) {
    if (name.empty() || name[0] == '.') return false;
    for (char c : name) {
        // Without the unsigned cast, bytes from 0x80 up could be negative and be refused as
        // control characters.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == '/' || c == '\\' || c == ':') return false;
    }
    return name.find("..") == std::string::npos;
}

bool EndsInDev(const std::string& name) {
    // Five characters are the least: one for the name and four for the extension.
    if (name.size() < 5) return false;
    std::string ext = name.substr(name.size() - 4);
    for (char& c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
    return ext == ".DEV";
}

}  // namespace

// Returns -1 for anything but a whole number that fits: "$1F" and "0x1F" give 31 and "12;x" gives
// 12, while "12x", "-5" and " 5" give -1.
int32_t ParseInfNumber(std::string_view text) {
    size_t i = 0;
    int base = 10;
    if (!text.empty() && text[0] == '$') {
        base = 16;
        i = 1;
    } else if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        i = 2;
    }
    const size_t first = i;
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        int d = base == 16 ? HexDigit(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
        if (d < 0) break;
        value = value * base + d;
        if (value > kLargestNumber) return -1;
    }
    // A prefix without digits, such as "$" or "0x", is not taken as 0.
    if (i == first) return -1;
    if (i < text.size() && !EndsNumber(text[i]) && text[i] != '\0') return -1;
    return int32_t(value);
}

T_INFDEVICE ReadInfText(std::string_view text, std::string_view delimiters) {
    T_INFDEVICE out;
    size_t at = 0;
    if (at >= text.size()) return out;
    out.library = NameOf(ReadLine(text, &at), delimiters);
    if (at >= text.size()) return out;
    std::string_view second = ReadLine(text, &at);
    // A second line that is empty or begins with a blank means no resource, which InfRefusal
    // accepts.
    if (!second.empty() && !IsBlank(second[0])) out.resource = NameOf(second, delimiters);
    if (at >= text.size()) return out;
    out.deviceClass = ParseInfNumber(ReadLine(text, &at));
    if (at >= text.size()) return out;
    out.deviceType = ParseInfNumber(ReadLine(text, &at));
    std::string_view token;
    if (!NextToken(text, &at, &token)) return out;
    int32_t count = ParseInfNumber(token);
    if (count > kInfMaxSettings) count = kInfMaxSettings;
    // An unreadable count is -1 and so becomes 0, giving no settings.
    if (count < 0) count = 0;
    for (int32_t i = 0; i < count && NextToken(text, &at, &token); ++i) {
        int32_t v = ParseInfNumber(token);
        // A bad token still takes its place, so later settings keep their positions: "3 5 zz 7"
        // gives 5, kInfBadSetting, 7.
        out.settings.push_back(v < 0 ? kInfBadSetting : uint8_t(v));
    }
    return out;
}

// Returns the reason for the first test that fails, or null when the device is accepted. The -1 of
// an unreadable class or type is caught by the range tests.
const char* InfRefusal(const T_INFDEVICE& device) {
    if (!PlainFileName(device.library) || !EndsInDev(device.library)) return "the library name is not a plain .DEV name";
    if (!device.resource.empty() && !PlainFileName(device.resource)) return "the resource name is not a plain file name";
    if (device.deviceClass < 0 || device.deviceClass >= kDeviceClassCount) return "the device class is out of range";
    if (device.deviceType < 0 || device.deviceType > 255) return "the device type is out of range";
    if (device.settings.size() > size_t(kInfMaxSettings)) return "too many settings";
    return nullptr;
}
