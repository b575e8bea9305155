/*
 * Tells URLs from plain paths and turns local file URLs into paths. FileUrlPath strips the scheme
 * and any host, requires an absolute path and only then decodes the escapes, so an escaped slash
 * plays no part in finding where the host ends.
 */
#include "platform/file_url.h"

#include <strings.h>

#include <cctype>

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = char(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Decodes %XX escapes; false for a broken escape or an escaped NUL.
bool Unescape(const std::string& in, std::string* out) {
    out->clear();
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            *out += in[i];
            continue;
        }
        // A digit position past the end counts as invalid, so a final "%4" fails; "%41" gives 4 *
        // 16 + 1, 'A'.
        int hi = i + 1 < in.size() ? HexDigit(in[i + 1]) : -1;
        int lo = i + 2 < in.size() ? HexDigit(in[i + 2]) : -1;
        if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) return false;
        *out += char(hi * 16 + lo);
        i += 2;
    }
    return true;
}

}  // namespace

bool HasUrlScheme(const std::string& text) {
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return false;
    for (size_t i = 1; i < text.size(); ++i) {
        char c = text[i];
        if (c == ':') return i >= 2;
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
    }
    return false;
}

bool FileUrlPath(const std::string& text, std::string* path) {
    if (text.size() < 5 || ::strncasecmp(text.c_str(), "file:", 5) != 0) return false;
    std::string rest = text.substr(5);
    if (rest.rfind("//", 0) == 0) {
        // For "///a" the slash is at 2, leaving an empty host and "/a".
        size_t slash = rest.find('/', 2);
        if (slash == std::string::npos) return false;
        std::string host = rest.substr(2, slash - 2);
        if (!host.empty() && ::strcasecmp(host.c_str(), "localhost") != 0) return false;
        rest = rest.substr(slash);
    }
    if (rest.empty() || rest[0] != '/') return false;
    // A broken escape leaves *path holding the part decoded before it.
    return Unescape(rest, path);
}
