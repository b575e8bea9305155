// The shell's text parsers over any input: the command line (as a browser
// host or a user writes it) and the window position read from the settings.
#include <cstddef>
#include <cstdint>
#include <string>

#include "shell/core/command_line.h"
#include "shell/core/frame_bars.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    T_COMMANDLINE cl = ParseCommandLine(text);
    if (cl.path.size() >= 256 || cl.name.size() > kPluginNameMax) __builtin_trap();
    T_WINDOWRECT r{};
    if (ParsePosition(text, &r) == T_POSITIONKIND::Rectangle && (r.right <= r.left || r.bottom <= r.top))
        __builtin_trap();
    return 0;
}
