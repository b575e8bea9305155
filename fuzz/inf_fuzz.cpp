// The device information file reader (shell/core/inf_file.h) over any text:
// the names keep to their 12 characters and stop at a delimiter or a line
// end, the settings to 44 bytes, every number read is -1 or not negative;
// a device the refusal check accepts names a plain .DEV file and, when it
// has one, a plain resource file, and a class and type in range. Every
// white-space separated word of the input is read as a number too.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_engine.h"
#include "shell/core/inf_file.h"

namespace {

constexpr std::string_view kDelimiters = "\t ;,";

bool PlainName(const std::string& name) {
    return name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
           name.find("..") == std::string::npos && !name.empty() && name[0] != '.';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const T_INFDEVICE d = ReadInfText(text, kDelimiters);
    for (const std::string* name : {&d.library, &d.resource}) {
        if (name->size() > size_t(kInfNameChars)) __builtin_trap();
        if (name->find_first_of("\t ;,\n\r") != std::string::npos) __builtin_trap();
    }
    if (d.settings.size() > size_t(kInfMaxSettings)) __builtin_trap();
    if (d.deviceClass < -1 || d.deviceType < -1) __builtin_trap();
    if (InfRefusal(d) == nullptr) {
        FuzzReached();
        if (!PlainName(d.library) || (!d.resource.empty() && !PlainName(d.resource))) __builtin_trap();
        if (d.deviceClass > 9 || d.deviceType > 255 || d.deviceClass < 0 || d.deviceType < 0) __builtin_trap();
    }
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find_first_of(" \t\r\n", at);
        const std::string_view word = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        if (ParseInfNumber(word) < -1) __builtin_trap();
        if (end == std::string_view::npos) break;
        at = end + 1;
    }
    return 0;
}
