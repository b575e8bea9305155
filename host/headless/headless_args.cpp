/*
 * Reads the command line in one pass that stops at the first fault and keeps its text in `error`.
 * Rules that join several options wait until the pass is over, so the options may come in any
 * order. Counts and sides share one strict number parser.
 */
#include "host/headless/headless_args.h"

#include <cstring>

namespace {

// A whole decimal number from `low` to `high` (digits only, no sign); false
// for anything else.
bool ParseWhole(const std::string& text, int low, int high, int* out) {
    if (text.empty()) return false;
    long long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
        // Leaving once the limit is passed keeps v from overflowing on long input: with a high of
        // 16384, "99999" is refused at its fifth digit.
        if (v > high) return false;
    }
    if (v < low) return false;
    *out = int(v);
    return true;
}

bool ParseSize(const std::string& text, int* width, int* height) {
    size_t x = text.find('x');
    // The split is at the first x, so "640x480x2" leaves "480x2" as the height, which fails on its
    // x. By then the width is already stored.
    return x != std::string::npos &&
           ParseWhole(text.substr(0, x), kMinHeadlessSide, kMaxHeadlessSide, width) &&
           ParseWhole(text.substr(x + 1), kMinHeadlessSide, kMaxHeadlessSide, height);
}

}  // namespace

T_HEADLESSARGS ParseHeadlessArgs(int argc, const char* const* argv) {
    T_HEADLESSARGS a;
    for (int i = 1; i < argc && a.error.empty(); ++i) {
        const std::string arg = argv[i] ? argv[i] : "";
        const bool option = arg == "--frames" || arg == "--png" || arg == "--size";
        if (option && i + 1 >= argc) {
            a.error = arg + " needs a value";
        } else if (arg == "--frames") {
            const std::string value = argv[++i] ? argv[i] : "";
            if (!ParseWhole(value, 0, kMaxHeadlessFrames, &a.frames))
                a.error = "--frames takes a whole number from 0 to " + std::to_string(kMaxHeadlessFrames) +
                          ", not \"" + value + "\"";
        } else if (arg == "--png") {
            // The next argument is taken whatever it looks like: after --png, "--size" becomes the
            // file name.
            a.png = argv[++i] ? argv[i] : "";
            if (a.png.empty()) a.error = "--png needs a file name";
        } else if (arg == "--size") {
            const std::string value = argv[++i] ? argv[i] : "";
            if (!ParseSize(value, &a.width, &a.height))
                a.error = "--size takes WIDTHxHEIGHT, each from " + std::to_string(kMinHeadlessSide) + " to " +
                          std::to_string(kMaxHeadlessSide) + ", not \"" + value + "\"";
        } else if (arg == "--world-editor") {
            a.worldEditor = true;
        } else if (arg == "--shape-editor") {
            a.shapeEditor = true;
        } else if (!arg.empty() && arg[0] == '-') {
            a.error = "unknown option \"" + arg + "\"";
        } else if (arg.empty()) {
            a.error = "an empty world name";
        } else if (!a.world.empty()) {
            a.error = "more than one world: \"" + a.world + "\" and \"" + arg + "\"";
        } else {
            a.world = arg;
        }
    }
    // A width of 0 can only mean that --size was not given, since the parser accepts no side below
    // kMinHeadlessSide.
    if (a.error.empty() && a.worldEditor && a.width == 0) a.error = "--world-editor needs --size: the editor runs in the view's steps";
    if (a.error.empty() && a.shapeEditor && a.width == 0) a.error = "--shape-editor needs --size: the editor runs in the view's steps";
    if (a.error.empty() && a.shapeEditor && a.worldEditor) a.error = "--world-editor and --shape-editor both ask for the first step";
    // A picture needs a presented frame, so --frames 0 is raised to 1 here.
    if (a.error.empty() && !a.png.empty() && a.frames == 0) a.frames = 1;
    return a;
}
