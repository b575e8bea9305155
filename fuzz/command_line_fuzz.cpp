// The command-line parsers over any input: the program's command line (as a
// browser host or a user writes it), the arguments of fablewick-headless (the
// input's lines, one argument each) and the window position read from the
// settings.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_engine.h"
#include "host/headless/headless_args.h"
#include "shell/core/command_line.h"
#include "shell/core/frame_bars.h"

namespace {

void CheckHeadlessArgs(const std::string& text) {
    std::vector<std::string> words = {"fablewick-headless"};
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos && words.size() < 16; start = end + 1)
        words.push_back(text.substr(start, end - start));
    if (words.size() < 16) words.push_back(text.substr(start));
    std::vector<const char*> argv;
    for (const std::string& w : words) argv.push_back(w.c_str());
    T_HEADLESSARGS a = ParseHeadlessArgs(int(argv.size()), argv.data());
    if (!a.error.empty()) return;
    if (a.frames < 0 || a.frames > kMaxHeadlessFrames || (!a.png.empty() && a.frames == 0)) __builtin_trap();
    if ((a.width != 0 || a.height != 0) &&
        (a.width < kMinHeadlessSide || a.width > kMaxHeadlessSide || a.height < kMinHeadlessSide ||
         a.height > kMaxHeadlessSide))
        __builtin_trap();
    if (!a.world.empty() && a.world[0] == '-') __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    T_COMMANDLINE cl = ParseCommandLine(text);
    if (!cl.path.empty()) FuzzReached();
    if (cl.path.size() >= 256 || cl.name.size() > kPluginNameMax) __builtin_trap();
    T_WINDOWRECT r{};
    if (ParsePosition(text, &r) == T_POSITIONKIND::Rectangle && (r.right <= r.left || r.bottom <= r.top))
        __builtin_trap();
    CheckHeadlessArgs(text);
    return 0;
}
