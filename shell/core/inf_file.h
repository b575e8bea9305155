// The device information file (.inf) that comes with a device library: what
// the Devices page's "&Add" reads before it enters the device into the
// preferences and copies the library into the device folder.
//
// A text file, read line by line (each read takes at most 79 characters, so
// a longer line goes on in the next read), then token by token:
//   read 1   the library's file name: the text before the first character of
//            the delimiter set, at most 12 characters
//   read 2   cut the same way: the name of a resource file beside the .inf,
//            or none when the read is empty or starts with white space
//   read 3   the device class (a number, DEVCLASS)
//   read 4   the device type id (a number)
//   then     white-space separated tokens: the settings count (above 44
//            taken as 44, below 0 or not a number as 0), then that many
//            values, each stored as one byte (a token that is not a number
//            as 255). The file may end before all of them are read: the
//            count then shrinks to the values read.
// Numbers: "$" or "0x"/"0X" and hexadecimal digits, or decimal digits,
// followed by the end of the text, a tab, a line feed, a carriage return, a
// blank or ";"; anything else (also a number that does not fit in 31 bits)
// is -1.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr int32_t kInfLineChars = 79;       // characters one line read takes
constexpr int32_t kInfNameChars = 12;       // an 8.3 name
constexpr int32_t kInfMaxSettings = 44;     // settings bytes a device record gets
constexpr uint8_t kInfBadSetting = 255;     // a settings token that is not a number

// The number at the start of `text`, or -1.
int32_t ParseInfNumber(std::string_view text);

struct T_INFDEVICE {
    std::string library;        // as read, up to 12 characters
    std::string resource;       // empty for none
    int32_t deviceClass = -1;   // as read (-1 when not a number)
    int32_t deviceType = -1;
    std::vector<uint8_t> settings;  // at most 44 bytes
};

// Reads the text of an .inf. `delimiters` ends the two names (the engine's
// message 201); a name also ends at a line end. Never fails: what the
// text lacks stays as initialised above.
T_INFDEVICE ReadInfText(std::string_view text, std::string_view delimiters);

// Why an .inf is refused before anything is written: the library name must
// be a plain file name ending in ".DEV" (no folder part, no "..", no leading
// dot, only printable characters), the resource name, when given, a plain
// file name; the class 0..9; the type 0..255. Null when it is acceptable.
const char* InfRefusal(const T_INFDEVICE& device);
