// The text editor's find: a flags byte, then a pattern up to the first zero
// byte, then the text. Every start of the text is matched by MatchPattern and
// compared with a plain reading of the pattern rules (each "*" tries the
// rest of the pattern at every following place, the first that matches
// wins; worked here with a table of what each place and pattern position
// gives, so that it stays quick); then SearchTextFrom from a start the input
// picks must find the first match the reading finds. Long texts and many
// stars must not slow the matcher down past the fuzzer's time limit.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/dialogue/text_editor.h"
#include "engine/shell_services.h"
#include "fuzz/fuzz_engine.h"

namespace {

constexpr size_t kPatternMax = 32;
constexpr size_t kTextMax = 512;
constexpr char kEscape = 0x40;

struct Reading {
    const std::string& text;
    const std::string& pattern;
    bool patterns, matchCase;
    // (result + 2) and the end of the match per (text place, pattern place); 0 not worked out yet.
    std::vector<int8_t> result;
    std::vector<int32_t> end;

    Reading(const std::string& t, const std::string& p, uint16_t flags)
        : text(t), pattern(p), patterns(flags & SEARCH_PATTERN), matchCase(flags & SEARCH_MATCH_CASE),
          result((t.size() + 1) * (p.size() + 1), 0), end(result.size(), 0) {}

    char Fold(char c) const { return !matchCase && c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
    char T(size_t t) const { return t < text.size() ? text[t] : 0; }
    char P(size_t p) const { return p < pattern.size() ? pattern[p] : 0; }

    bool Class(char c, size_t p, size_t* next) const {
        bool negate = false, hit = false;
        if (P(p) == '^') {
            negate = true;
            ++p;
        }
        while (P(p) && P(p) != ']') {
            char low = P(p);
            if (low == kEscape && P(p + 1)) low = P(++p);
            ++p;
            char high = low;
            if (P(p) == '-' && P(p + 1) && P(p + 1) != ']') {
                ++p;
                high = P(p);
                if (high == kEscape && P(p + 1)) high = P(++p);
                ++p;
            }
            if (c >= low && c <= high) hit = true;
        }
        *next = P(p) == ']' ? p + 1 : p;
        return hit != negate;
    }

    // The match of the pattern from place p at text place t: the result and
    // where the match (or the walk) ended.
    int32_t Match(size_t t, size_t p, int32_t* stop) {
        const size_t key = t * (pattern.size() + 1) + p;
        if (result[key]) {
            *stop = end[key];
            return result[key] - 2;
        }
        int32_t r;
        for (;;) {
            if (!P(p)) {
                r = 1;
                break;
            }
            if (!T(t)) {
                r = -1;
                break;
            }
            if (patterns && P(p) == '*') {
                if (!P(p + 1)) {
                    r = 1;
                    break;
                }
                r = 0;
                for (size_t k = t; T(k); ++k) {
                    int32_t restEnd = 0;
                    if (Match(k, p + 1, &restEnd) == 1) {
                        r = 1;
                        t = size_t(restEnd);
                        break;
                    }
                }
                break;
            }
            bool same;
            size_t next = p + 1;
            if (patterns && P(p) == '?') {
                same = true;
            } else if (patterns && P(p) == '[') {
                same = Class(T(t), p + 1, &next);
            } else {
                size_t at = p;
                if (patterns && P(at) == kEscape && P(at + 1)) ++at;
                same = Fold(P(at)) == Fold(T(t));
                next = at + 1;
            }
            if (!same) {
                r = 0;
                break;
            }
            p = next;
            ++t;
        }
        result[key] = int8_t(r + 2);
        end[key] = int32_t(t);
        *stop = int32_t(t);
        return r;
    }
};

bool WordCharacter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint16_t flags = uint16_t(data[0] & (SEARCH_PATTERN | SEARCH_MATCH_CASE | SEARCH_WHOLE_WORD));
    const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(data + 1, 0, size - 1));
    if (!zero) return 0;
    const std::string pattern(reinterpret_cast<const char*>(data + 1), size_t(zero - data - 1));
    std::string text(reinterpret_cast<const char*>(zero + 1), size_t(data + size - zero - 1));
    text = text.substr(0, std::min(strnlen(text.c_str(), text.size()), kTextMax));
    if (pattern.empty() || pattern.size() > kPatternMax) return 0;

    // Each start matched against the reading. The rest of the text begins
    // at the start, as the search hands it over; the reading's places are
    // the same text's, and a match's count is its end less its start.
    FuzzReached();
    Reading reading(text, pattern, flags);
    std::vector<int32_t> results(text.size()), counts(text.size());
    for (size_t at = 0; at < text.size(); ++at) {
        int32_t count = -7, stop = 0;
        const int32_t r = MatchPattern(text.c_str() + at, pattern.c_str(), flags, &count);
        const int32_t expected = reading.Match(at, 0, &stop);
        // A failure after a star counts to the first star; only 1's count is used.
        if (r != expected || (r == 1 && count != stop - int32_t(at))) std::abort();
        results[at] = r;
        counts[at] = count;
    }

    FuzzStartEngine();
    const int32_t capacity = int32_t(text.size()) + 1;
    auto* buffer = static_cast<char*>(AllocMemory(capacity));
    if (!buffer) std::abort();
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    uint8_t* record = NewTextEditRecord(nullptr, buffer, capacity, flags);
    if (!record) std::abort();
    const int32_t start = text.empty() ? 0 : int32_t(data[0] >> 5) * int32_t(text.size()) / 8;
    int32_t expectedAt = -1, expectedLength = 0;
    for (size_t at = size_t(start); at < text.size(); ++at) {
        if (results[at] != 1 || counts[at] < 1) continue;
        const size_t after = at + size_t(counts[at]);
        if ((flags & SEARCH_WHOLE_WORD) &&
            ((at > 0 && WordCharacter(text[at - 1])) || (after < text.size() && WordCharacter(text[after]))))
            continue;
        expectedAt = int32_t(at) - start;
        expectedLength = counts[at];
        break;
    }
    int32_t length = 0;
    const int32_t found = SearchTextFrom(record, start, pattern.c_str(), &length);
    if (found != expectedAt || (found >= 0 && length != expectedLength)) std::abort();
    FreeTextEditRecord(record);
    FreeMemory(buffer);
    FuzzEndRun();
    return 0;
}
