#include "shell/core/command_line.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "engine/shell_services.h"
#include "shell/core/shell_state.h"

namespace {

// A cursor over the command line: every read checks the end first.
struct Cursor {
    const std::string& text;
    size_t at = 0;

    bool AtEnd() const { return at >= text.size(); }
    bool StartsWith(const char* word) const { return text.compare(at, std::strlen(word), word) == 0; }
    bool StartsWithNoCase(const char* word) const {
        size_t n = std::strlen(word);
        if (text.size() - at < n) return false;
        for (size_t i = 0; i < n; ++i)
            if (std::tolower(static_cast<unsigned char>(text[at + i])) != std::tolower(static_cast<unsigned char>(word[i])))
                return false;
        return true;
    }
    // The word ends here: a blank or the end of the text follows `length` characters.
    bool WordEndsAfter(size_t length) const {
        size_t p = at + length;
        return p >= text.size() || IsBlank(text[p]);
    }
    static bool IsBlank(char c) { return c == ' ' || c == '\t'; }
    // The text up to the next blank (or the end), and the cursor after it.
    std::string TakeWord() {
        size_t start = at;
        while (!AtEnd() && !IsBlank(text[at])) ++at;
        return text.substr(start, at - start);
    }
    void SkipBlanks() {
        while (!AtEnd() && IsBlank(text[at])) ++at;
    }
    std::string Rest() const { return AtEnd() ? std::string() : text.substr(at); }
};

// The host window after "/plugin:": decimal digits only, not zero, within 32 bits.
bool ParseHostWindow(const std::string& digits, uintptr_t* out) {
    if (digits.empty() || digits.size() > 10) return false;
    uint64_t v = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + uint64_t(c - '0');
    }
    if (v == 0 || v > 0xFFFFFFFFu) return false;
    *out = uintptr_t(v);
    return true;
}

// A "/word:value" option: the value up to the next blank, then the blanks after it.
std::string TakeOptionValue(Cursor& c, const char* option) {
    c.at += std::strlen(option);
    std::string value = c.TakeWord();
    c.SkipBlanks();
    return value;
}

void ParsePluginOptions(Cursor& c, T_COMMANDLINE& cl) {
    std::string host = TakeOptionValue(c, "/plugin:");
    uintptr_t window = 0;
    bool hostOk = ParseHostWindow(host, &window);
    if (!hostOk)
        cl.problems.push_back(host.empty() ? "\"/plugin:\" needs the host window number; the option is ignored"
                                           : "\"/plugin:" + host + "\" is not a host window number; the option is ignored");
    std::string name, base;
    bool nameGiven = false, baseGiven = false;
    int32_t sixteen = 0, palette = 0;
    if (c.StartsWith("/name:")) {
        name = TakeOptionValue(c, "/name:");
        nameGiven = true;
        if (name.empty()) {
            cl.problems.push_back("\"/name:\" needs a world name; the option is ignored");
            nameGiven = false;
        } else if (name.size() > kPluginNameMax) {
            cl.problems.push_back("\"/name:\" is longer than 79 characters; the option is ignored");
            nameGiven = false;
        }
    }
    if (c.StartsWith("/base:")) {
        base = TakeOptionValue(c, "/base:");
        baseGiven = !base.empty();
        if (!baseGiven) cl.problems.push_back("\"/base:\" needs a base text; the option is ignored");
    }
    if (c.StartsWith("/16bit") && c.WordEndsAfter(6)) {
        c.TakeWord();
        c.SkipBlanks();
        sixteen = 1;
    }
    if (c.StartsWith("/BackgroundPalette") && c.WordEndsAfter(18)) {
        c.TakeWord();
        c.SkipBlanks();
        palette = 1;
    }
    if (!hostOk) return;  // the options of a refused plug-in line go with it
    cl.pluginMode = 1;
    cl.hostWindow = window;
    if (nameGiven) cl.name = name;
    if (baseGiven) cl.base = base;
    cl.sixteenBitHost = sixteen;
    cl.backgroundPalette = palette;
}

}  // namespace

T_COMMANDLINE ParseCommandLine(const std::string& line) {
    T_COMMANDLINE cl;
    Cursor c{line};
    if (c.StartsWith("/plugin:")) ParsePluginOptions(c, cl);
    // "/idle" counts only as a whole word, so that a path such as
    // "/idle/worlds/a.zql" stays a path.
    if (c.StartsWithNoCase("/idle") && c.WordEndsAfter(5)) {
        cl.idle = 1;
        c.at += 5;
        c.SkipBlanks();
    }
    std::string rest = c.Rest();
    if (!rest.empty() && rest[0] == '"') {
        size_t last = rest.find_last_of('"');
        rest = last == 0 ? rest.substr(1) : rest.substr(1, last - 1);
    }
    if (rest.size() >= size_t(kCommandLinePathSize)) {
        cl.problems.push_back("the world path is longer than 255 characters; it is ignored");
        rest.clear();
    }
    cl.path = rest;
    return cl;
}

std::string CommandLineText(int argc, const char* const* argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i] ? argv[i] : "";
        if (!line.empty()) line += ' ';
        bool quote = a.empty() || a.find_first_of(" \t") != std::string::npos;
        line += quote ? "\"" + a + "\"" : a;
    }
    return line;
}

void ApplyCommandLine(const T_COMMANDLINE& cl) {
    gPluginMode = cl.pluginMode;
    gHostWindow = cl.hostWindow;
    gHostTopWindow = cl.hostWindow;  // the host link finds the real top-level ancestor
    gPluginName = cl.name;
    gPluginBase = cl.base;
    g16BitHost = cl.sixteenBitHost;
    gBackgroundPalette = cl.backgroundPalette;
    gIdlePriority = cl.idle;
    std::memset(gCommandLinePath, 0, sizeof gCommandLinePath);
    std::memcpy(gCommandLinePath, cl.path.data(), std::min(cl.path.size(), sizeof gCommandLinePath - 1));
}
