// The resource compiler: text sources to a "RESC" chunk (the form is described
// in resource_text.h). Every fault names the source, the line and what is
// wrong; the finished chunk is checked once more by the engine's own check.
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>

#include "content/resource_model.h"
#include "content/resource_text.h"
#include "engine/core/bytes.h"
#include "engine/dialogue/items.h"
#include "engine/dialogue/resources.h"

namespace {

// The quoted flag keeps a string apart from a word with the same text: as a slot's value, raw in
// quotes is a three-letter text, while the bare word starts a flag word and a value. It also lets
// an empty string count as a token.
struct Token {
    std::string text;
    bool quoted = false;
};

// Line numbers count from 1 within one source. The text carries no source name; CompileResources
// puts that in front through Where.
struct Fault {
    int line;
    std::string what;
};

// Gives 0 to 15 for a digit in either case and -1 for any other character, so callers test for a
// negative result before they combine two digits.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Splits a line into words and quoted strings; '#' outside a string ends it.
bool Tokenize(const std::string& line, std::vector<Token>* out, std::string* why) {
    out->clear();
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == ' ') {
            ++i;
            continue;
        }
        // Indentation is measured in spaces alone when Read nests the items, so a tab outside a
        // string is refused instead of being given some width. Inside a string a raw tab passes
        // through as an ordinary character.
        if (c == '\t') {
            *why = "a tab character (use spaces)";
            return false;
        }
        if (c == '#') break;
        Token t;
        if (c == '"') {
            t.quoted = true;
            ++i;
            for (;;) {
                if (i >= line.size()) {
                    *why = "a string without its closing quote";
                    return false;
                }
                char d = line[i++];
                if (d == '"') break;
                if (d != '\\') {
                    t.text += d;
                    continue;
                }
                if (i >= line.size()) {
                    *why = "a string without its closing quote";
                    return false;
                }
                char e = line[i++];
                switch (e) {
                    case 'n': t.text += '\n'; break;
                    case 'r': t.text += '\r'; break;
                    case 't': t.text += '\t'; break;
                    case '\\': t.text += '\\'; break;
                    case '"': t.text += '"'; break;
                    case 'x': {
                        // The bounds are tested before each digit is read, so an escape cut off by
                        // the end of the line counts as a bad one. Exactly two digits are taken:
                        // \x41B gives 'A' followed by a plain 'B'. The value 00 is refused because
                        // a slot's text may not hold a NUL.
                        int hi = i < line.size() ? HexDigit(line[i]) : -1;
                        int lo = i + 1 < line.size() ? HexDigit(line[i + 1]) : -1;
                        if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) {
                            *why = "a bad \\x escape (two hexadecimal digits, not 00)";
                            return false;
                        }
                        t.text += static_cast<char>(hi * 16 + lo);
                        i += 2;
                        break;
                    }
                    default:
                        *why = std::string("an unknown escape \\") + e;
                        return false;
                }
            }
            // After a closing quote only a space, a comment or the end of the line may follow, so
            // two strings written without a gap are a fault and are not joined.
            if (i < line.size() && line[i] != ' ' && line[i] != '#') {
                *why = "text right after a closing quote";
                return false;
            }
        } else {
            // The character at i is none of the stop characters here, since the tests above have
            // dealt with each of them. The loop therefore takes at least one character and the
            // outer loop moves on. A quote also ends a word, so abc"def" gives two tokens.
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '#' && line[i] != '"')
                t.text += line[i++];
        }
        out->push_back(std::move(t));
    }
    return true;
}

// A whole number: decimal (-2147483648 .. 4294967295) or 0x hexadecimal (32 bits).
bool ParseNumber(const std::string& s, int64_t lo, int64_t hi, int64_t* out) {
    if (s.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long long v;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        // The digit tests here and in the decimal branch come first because strtoull and strtoll
        // would also accept leading blanks and a sign. With them "0x-1" and "+5" are refused.
        if (!std::isxdigit(static_cast<unsigned char>(s[2]))) return false;
        unsigned long long u = std::strtoull(s.c_str() + 2, &end, 16);
        if (u > 0xFFFFFFFFull) return false;
        v = static_cast<long long>(u);
    } else {
        size_t digitAt = s[0] == '-' ? 1 : 0;
        if (digitAt >= s.size() || !std::isdigit(static_cast<unsigned char>(s[digitAt]))) return false;
        v = std::strtoll(s.c_str(), &end, 10);
    }
    // A non-zero errno means the value overflowed long long, and a character left at end means
    // trailing text such as the "k" in "12k". The caller's output is written only after all these
    // tests pass.
    if (errno || *end || v < lo || v > hi) return false;
    *out = v;
    return true;
}

// A 32-bit integer expression: numbers and names joined by '|'.
bool ParseInteger(const std::string& s, uint32_t* out, std::string* why) {
    uint32_t v = 0;
    size_t start = 0;
    for (;;) {
        size_t bar = s.find('|', start);
        std::string term = s.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        int64_t n;
        uint32_t c;
        // Numbers are tried before names. A negative term turns into its 32-bit two's complement
        // form, so -1 and 4294967295 give the same bits. Terms are joined with OR, not added:
        // "0x10|0x4" gives 0x14, and "1|1" stays 1.
        if (ParseNumber(term, INT32_MIN, UINT32_MAX, &n)) v |= static_cast<uint32_t>(n);
        else if (ConstantValue(term, &c)) v |= c;
        else {
            *why = term.empty() ? "an empty term in '" + s + "'" : "'" + term + "' is neither a number nor a known name";
            return false;
        }
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    *out = v;
    return true;
}

// Decides whether a word goes to the float branch of ParseSlotValue. The point is required, so
// "1.0e5" is read as a float while "1e5" goes on to ParseInteger and fails there. Searching for
// the point first also guarantees that s[0] exists.
bool LooksFloat(const std::string& s) {
    if (s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) return false;
    return s.find('.') != std::string::npos && (std::isdigit(static_cast<unsigned char>(s[0])) || s[0] == '-' || s[0] == '.');
}

// An exact decimal number times 2^bits, which must be a whole number in 32 bits.
bool ParseFixed(const std::string& s, int bits, uint32_t* out) {
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && s[i] == '-') negative = true, ++i;
    __int128 whole = 0, frac = 0, scale = 1;
    bool digits = false;
    for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
        whole = whole * 10 + (s[i] - '0');
        digits = true;
        // The limits on whole (2^40) and scale (2^70) keep the later product near 2^110. Shifted
        // left by up to 16 bits it stays near 2^126, inside a signed __int128. Raising either
        // limit or the range of bits needs this sum done again.
        if (whole > (__int128(1) << 40)) return false;
    }
    if (i < s.size() && s[i] == '.') {
        for (++i; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
            frac = frac * 10 + (s[i] - '0');
            scale *= 10;
            digits = true;
            if (scale > (__int128(1) << 70)) return false;
        }
    }
    if (!digits || i != s.size()) return false;
    __int128 num = whole * scale + frac;  // value = num / scale
    __int128 scaled = num << bits;
    // A remainder means the number cannot be held exactly, and it is refused instead of rounded.
    // With 8 bits, "1.5" gives num 15 and scale 10, so 3840 / 10 = 384 is stored. "0.1" gives 256
    // over 10, which leaves 6 and fails.
    if (scaled % scale) return false;
    __int128 v = scaled / scale;
    // The sign is applied before the range test, so -2147483648 is accepted although its positive
    // counterpart would be out of range.
    if (negative) v = -v;
    if (v < INT32_MIN || v > INT32_MAX) return false;
    *out = static_cast<uint32_t>(static_cast<int32_t>(v));
    return true;
}

// TYPE: int, float, text, fixedN, untyped, typeN.
bool ParseValueType(const std::string& s, uint16_t* type) {
    // Each return uses the comma operator: the type is stored first and the result is true. The
    // output stays untouched when nothing matches.
    if (s == "int") return *type = DIALTYPE_INT, true;
    if (s == "float") return *type = DIALTYPE_FLOAT, true;
    if (s == "text") return *type = DIALTYPE_POINTER, true;
    if (s == "untyped") return *type = DIALTYPE_UNTYPED, true;
    int64_t n;
    // The number counts from 1, so "fixed1" is the first fixed type and "fixed8" lies seven after
    // it. The "fixed N" form of a slot value uses the same mapping.
    if (s.compare(0, 5, "fixed") == 0 && ParseNumber(s.substr(5), 1, 16, &n))
        return *type = static_cast<uint16_t>(DIALTYPE_FIXED_FIRST + n - 1), true;
    if (s.compare(0, 4, "type") == 0 && ParseNumber(s.substr(4), 0, 31, &n)) return *type = static_cast<uint16_t>(n), true;
    return false;
}

// A slot's value from tokens [from, end).
bool ParseSlotValue(const std::vector<Token>& t, size_t from, SlotSpec* slot, std::string* why) {
    *slot = SlotSpec{};
    // The modifiers may come in any order before the value. They are gathered here and ORed into
    // the flag word of whichever form follows, "raw" included.
    uint16_t modifiers = 0;
    size_t i = from;
    while (i < t.size() && !t[i].quoted && (t[i].text == "readonly" || t[i].text == "unsigned")) {
        modifiers |= t[i].text == "readonly" ? DIALVALUE_READONLY : DIALVALUE_UNSIGNED;
        ++i;
    }
    if (i >= t.size()) {
        *why = "a slot without a value";
        return false;
    }
    // Every successful form ends through this check, given the index just past its last token, so
    // leftover words are reported and not ignored.
    auto expectEnd = [&](size_t at) {
        if (at < t.size()) {
            *why = "unexpected '" + t[at].text + "' after the value";
            return false;
        }
        return true;
    };
    const Token& head = t[i];
    if (head.quoted) {
        slot->flags = kFlagsText | modifiers;
        slot->isText = true;
        slot->text = head.text;
        if (slot->text.find('\0') != std::string::npos) {
            *why = "a text holding a NUL";
            return false;
        }
        return expectEnd(i + 1);
    }
    const std::string& w = head.text;
    if (w == "raw") {
        int64_t f, v;
        if (i + 2 >= t.size() || !ParseNumber(t[i + 1].text, 0, 0xFFFF, &f) ||
            !ParseNumber(t[i + 2].text, INT32_MIN, UINT32_MAX, &v)) {
            *why = "'raw' takes a flag word (0..0xFFFF) and a 32-bit value";
            return false;
        }
        slot->flags = static_cast<uint16_t>(f) | modifiers;
        slot->value = static_cast<uint32_t>(v);
        return expectEnd(i + 3);
    }
    if (w == "null") {
        uint16_t type = DIALTYPE_UNTYPED;
        size_t next = i + 1;
        if (next < t.size()) {
            if (!ParseValueType(t[next].text, &type)) {
                *why = "'" + t[next].text + "' is not a value type";
                return false;
            }
            ++next;
        }
        slot->flags = DialValueFlags(DIALKIND_NULL, type) | modifiers;
        return expectEnd(next);
    }
    if (w == "buffer" || w == "bufptr") {
        uint16_t type;
        int64_t offset;
        // The three ranges need 24 bits for the offset, 3 for the start and 5 for the width, 32 in
        // all. The ranges must stay in step with what DialFieldWord accepts.
        if (i + 2 >= t.size() || !ParseValueType(t[i + 1].text, &type) ||
            !ParseNumber(t[i + 2].text, -(1 << 23), (1 << 23) - 1, &offset)) {
            *why = "'" + w + "' takes a value type and an offset (-8388608 .. 8388607)";
            return false;
        }
        int64_t start = 0, width = 1;
        size_t next = i + 3;
        if (next < t.size() && t[next].text == "bits") {
            if (next + 2 >= t.size() || !ParseNumber(t[next + 1].text, 0, 7, &start) ||
                !ParseNumber(t[next + 2].text, 1, 32, &width)) {
                *why = "'bits' takes a start bit (0..7) and a width (1..32)";
                return false;
            }
            next += 3;
        } else if (type != DIALTYPE_FLOAT && type != DIALTYPE_POINTER) {
            *why = "a bit field needs 'bits START WIDTH'";
            return false;
        }
        slot->flags = DialValueFlags(w == "buffer" ? DIALKIND_BUFFER : DIALKIND_BUFPTR, type) | modifiers;
        slot->value = DialFieldWord(static_cast<int32_t>(offset), static_cast<int32_t>(start), static_cast<int32_t>(width));
        return expectEnd(next);
    }
    if (w == "fixed") {
        int64_t bits;
        if (i + 2 >= t.size() || !ParseNumber(t[i + 1].text, 1, 16, &bits) ||
            !ParseFixed(t[i + 2].text, static_cast<int>(bits), &slot->value)) {
            *why = "'fixed' takes the fraction bits (1..16) and a number that is a whole multiple of 2^-bits in 32 bits";
            return false;
        }
        slot->flags = DialValueFlags(DIALKIND_VALUE, static_cast<uint16_t>(DIALTYPE_FIXED_FIRST + bits - 1)) | modifiers;
        return expectEnd(i + 3);
    }
    if (LooksFloat(w)) {
        // A point anywhere in the word brings it here, so strtof must consume all of it; "1.2.3"
        // stops at the second point and is refused. Values too large for a float become infinite
        // and fail the isfinite test.
        char* end = nullptr;
        float f = std::strtof(w.c_str(), &end);  // subnormal values stand as they are
        if (*end || !std::isfinite(f)) {
            *why = "'" + w + "' is not a float";
            return false;
        }
        // The slot keeps the float's bit pattern, not a converted integer: 1.0 is stored as
        // 0x3F800000.
        std::memcpy(&slot->value, &f, 4);
        slot->flags = kFlagsFloat | modifiers;
        return expectEnd(i + 1);
    }
    if (!ParseInteger(w, &slot->value, why)) return false;
    slot->flags = kFlagsInt | modifiers;
    return expectEnd(i + 1);
}

// A link: an item number or "none".
bool ParseLink(const std::string& s, int16_t* out) {
    // -1 stands for no link. Number 0, the root, is let through here because a TAB link may point
    // to it; Finish refuses it for child and sibling links.
    if (s == "none") return *out = -1, true;
    int64_t n;
    if (!ParseNumber(s, 0, 32767, &n)) return false;
    *out = static_cast<int16_t>(n);
    return true;
}

// Bytes are appended to out, so several "tail" lines of one item add up in order. Each word must
// hold whole pairs: "0A1B 2C" gives three bytes, while "0A1 B2" fails on its first word. Bytes
// read before a fault stay in out.
bool ParseHex(const std::vector<Token>& t, size_t from, Bytes* out) {
    for (size_t i = from; i < t.size(); ++i) {
        const std::string& s = t[i].text;
        if (t[i].quoted || s.size() % 2) return false;
        for (size_t k = 0; k < s.size(); k += 2) {
            int hi = HexDigit(s[k]), lo = HexDigit(s[k + 1]);
            if (hi < 0 || lo < 0) return false;
            out->push_back(static_cast<uint8_t>(hi * 16 + lo));
        }
    }
    return true;
}

// Reads one source into dialogue specs. Read splits the lines, opens dialogues and items, and
// hands the other lines to Property for the innermost item that encloses them. Finish runs once
// per dialogue, when the next one starts or the source ends, since links may name items that come
// later. The first fault stops the reading and stays in fault_; dialogues added before it remain
// in the caller's list.
class Compiler {
public:
    explicit Compiler(const std::string& source) : source_(source) {}
    Compiler(const Compiler&) = delete;

    // Reads one source; false with fault_ set.
    bool Read(const std::string& text, std::vector<DialogueSpec>* dialogues) {
        std::istringstream in(text);
        std::string line;
        int lineNo = 0;
        // An open item is kept by index and not by pointer, because adding to the items vector may
        // move its elements.
        struct Open {
            size_t indent;
            int item;  // index in the current dialogue
        };
        std::vector<Open> stack;
        DialogueSpec* d = nullptr;
        while (std::getline(in, line)) {
            ++lineNo;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            std::vector<Token> t;
            std::string why;
            if (!Tokenize(line, &t, &why)) return Fail(lineNo, why);
            if (t.empty()) continue;
            // The line has at least one token here, so a character other than a space exists and
            // the search cannot come back empty.
            const size_t indent = line.find_first_not_of(' ');
            const std::string& word = t[0].text;
            if (t[0].quoted) return Fail(lineNo, "a line starts with a string");
            if (word == "dialogue") {
                if (indent != 0) return Fail(lineNo, "'dialogue' must start at the beginning of the line");
                // The previous dialogue must be finished before the push_back below, which may
                // move the vector's elements and leave d pointing at the old place.
                if (d && !Finish(*d)) return false;
                if (t.size() != 3) return Fail(lineNo, "'dialogue' takes a name and a root type (menu, dialog or toolbox)");
                int type = t[2].quoted ? -1 : TypeFromName(t[2].text);
                if (!IsRootItemType(type))
                    return Fail(lineNo, "'" + t[2].text + "' is not a root type (menu, dialog or toolbox)");
                const std::string& name = t[1].text;
                if (name.empty() || name.size() > size_t(kDialNameMax))
                    return Fail(lineNo, "a dialogue name has 1 to 19 characters");
                dialogues->push_back(DialogueSpec{});
                d = &dialogues->back();
                d->name = name;
                d->line = lineNo;
                // The root becomes items[0] with number 0. Finish and Property rely on this to
                // recognise it, and items in the source are numbered from 1.
                ItemSpec root;
                root.line = lineNo;
                root.type = static_cast<int16_t>(type);
                root.number = 0;
                d->items.push_back(root);
                numbers_ = {0};
                stack = {{0, 0}};
                continue;
            }
            if (!d) return Fail(lineNo, "'" + word + "' before the first 'dialogue'");
            if (indent == 0) return Fail(lineNo, "'" + word + "' must be indented under its dialogue");
            while (!stack.empty() && stack.back().indent >= indent) stack.pop_back();
            if (stack.empty()) return Fail(lineNo, "a line outside its dialogue");
            if (word == "item") {
                if (t.size() != 3) return Fail(lineNo, "'item' takes a number and a type");
                int64_t number;
                if (!ParseNumber(t[1].text, 1, 32767, &number)) return Fail(lineNo, "an item number is 1 to 32767");
                int type = TypeFromName(t[2].text);
                if (type < 0) return Fail(lineNo, "'" + t[2].text + "' is not an item type");
                // The set is started anew at each "dialogue", so a number must be unique within
                // its dialogue but may return in another.
                if (!numbers_.insert(static_cast<int>(number)).second)
                    return Fail(lineNo, "item " + std::to_string(number) + " is numbered twice in this dialogue");
                ItemSpec item;
                item.line = lineNo;
                item.type = static_cast<int16_t>(type);
                item.number = static_cast<int16_t>(number);
                item.parent = stack.back().item;
                d->items.push_back(item);
                stack.push_back({indent, static_cast<int>(d->items.size() - 1)});
                continue;
            }
            if (!Property(d->items[size_t(stack.back().item)], t, lineNo)) return false;
        }
        if (d && !Finish(*d)) return false;
        return true;
    }

    Fault fault_{0, {}};
    const std::string& source_;

private:
    std::set<int> numbers_;

    bool Fail(int line, const std::string& what) {
        fault_ = {line, what};
        return false;
    }

    // Applies one line to one item. The fixed property words are tested first, so a slot of the
    // same name would not be reached; any other word is looked up as a slot of this item type. For
    // most properties a repeated line replaces the earlier one, but "tail" adds to it.
    bool Property(ItemSpec& item, const std::vector<Token>& t, int line) {
        const std::string& word = t[0].text;
        const bool root = item.number == 0;
        auto oneWord = [&](std::string* out) {
            if (t.size() != 2 || t[1].quoted) return Fail(line, "'" + word + "' takes one word");
            *out = t[1].text;
            return true;
        };
        std::string arg;
        if (word == "rect") {
            if (t.size() != 5) return Fail(line, "'rect' takes x, y, width and height");
            // x, y, width and height go to slots 1 to 4 as integers. A quoted token skips
            // ParseInteger and leaves why empty, which is what selects the general message.
            for (int s = 0; s < 4; ++s) {
                std::string why;
                if (t[size_t(s + 1)].quoted || !ParseInteger(t[size_t(s + 1)].text, &item.slots[s + 1].value, &why))
                    return Fail(line, why.empty() ? "'rect' takes numbers" : why);
                item.slots[s + 1].flags = kFlagsInt;
                item.slots[s + 1].isText = false;
                item.slotLine[s + 1] = line;
            }
            return true;
        }
        if (word == "child" || word == "next" || word == "tab-next" || word == "tab-prev") {
            int16_t link;
            if (!oneWord(&arg)) return false;
            if (!ParseLink(arg, &link)) return Fail(line, "'" + word + "' takes an item number or 'none'");
            item.linkLine = line;
            // The has... flags record that a link was written, so an explicit "none" (-1) can be
            // told from a link that was left out.
            if (word == "child") item.child = link, item.hasChild = true;
            else if (word == "next") item.sibling = link, item.hasSibling = true;
            else if (word == "tab-next") item.tabNext = link, item.hasTabNext = true;
            else item.tabPrev = link, item.hasTabPrev = true;
            return true;
        }
        if (word == "redraw") {
            if (!oneWord(&arg)) return false;
            // Both marks are cleared first so that a later "redraw" line fully replaces an earlier
            // one. "self" is expressed by leaving both of them false.
            item.hasRedraw = false;
            item.redrawParent = false;
            if (arg == "self") return true;
            if (arg == "parent") {
                if (root) return Fail(line, "the root has no parent to redraw");
                item.redrawParent = true;
                return true;
            }
            int64_t n;
            if (!ParseNumber(arg, 0, 32767, &n)) return Fail(line, "'redraw' takes an item number, 'self' or 'parent'");
            item.redraw = static_cast<int16_t>(n);
            item.hasRedraw = true;
            item.linkLine = line;
            return true;
        }
        if (word == "hotkey") {
            if (t.size() != 2) return Fail(line, "'hotkey' takes a character, a number or 'none'");
            int64_t n;
            if (t[1].text == "none") n = 0;
            else if (t[1].text.size() == 1 && !t[1].quoted) n = static_cast<unsigned char>(t[1].text[0]);
            else if (t[1].quoted || !ParseNumber(t[1].text, 0, 0xFFFF, &n))
                return Fail(line, "'hotkey' takes a character, a number or 'none'");
            item.hotkey = static_cast<uint16_t>(n);
            item.hasHotkey = true;
            return true;
        }
        if (word == "slots") {
            int64_t n;
            if (!oneWord(&arg)) return false;
            if (!ParseNumber(arg, root ? kDialRootSlots : 1, kDialSlotLast, &n))
                return Fail(line, root ? "a root holds 12 to 19 slots" : "an item holds 1 to 19 slots");
            item.slotCount = static_cast<int>(n);
            return true;
        }
        if (word == "length") {
            int64_t n;
            if (!oneWord(&arg)) return false;
            // The lowest bit is tested apart from the range, so an odd length such as 19 is
            // refused even though it lies between the limits.
            if (!ParseNumber(arg, kDialItemHead, 0xFFFE, &n) || (n & 1))
                return Fail(line, "'length' takes an even number from 18 to 65534");
            item.length = static_cast<int32_t>(n);
            return true;
        }
        if (word == "tail") {
            if (!ParseHex(t, 1, &item.tail)) return Fail(line, "'tail' takes bytes in pairs of hexadecimal digits");
            item.hasTail = true;
            return true;
        }
        // The lookup depends on the item's type, so the same word may be valid for one type and
        // unknown for another. Slots count from 1, which leaves 0 to mean not found.
        const int slot = SlotFromName(item.type, word);
        if (slot == 0) return Fail(line, "'" + word + "' is not a property or slot of a " + TypeName(item.type) + " item");
        std::string why;
        if (root && slot == SLOT_ROOT_LENGTH) {
            // The length is computed; only its flag word may be given, as "raw FLAGS 0".
            if (t.size() < 2 || t[1].text != "raw")
                return Fail(line, "the block length of a dialogue is computed ('raw FLAGS 0' keeps other flag bits)");
        }
        if (!ParseSlotValue(t, 1, &item.slots[slot], &why)) return Fail(line, why);
        item.slotLine[slot] = line;
        return true;
    }

    // Puts the derived parts in place and checks what only the whole dialogue shows.
    bool Finish(DialogueSpec& d) {
        ItemSpec& root = d.items[0];
        // The root's name and root bit.
        if (!root.slots[SLOT_ROOT_NAME].flags && !root.slots[SLOT_ROOT_NAME].value)
            root.slots[SLOT_ROOT_NAME] = {kFlagsText, 0, true, d.name};
        // An unset style becomes an integer so that it can take the root bit. The bit is ORed in
        // only when the slot holds an immediate value; in a buffer slot the word describes a
        // field, and setting a bit there would change which field is meant.
        SlotSpec& style = root.slots[SLOT_STYLE];
        if (!style.flags && !style.value) style.flags = kFlagsInt;
        if (DialValueKind(style.flags) == DIALKIND_VALUE) style.value |= ITEMFLAG_ROOT;
        if (!root.slots[SLOT_ROOT_LENGTH].flags) root.slots[SLOT_ROOT_LENGTH] = {kFlagsInt, 0, false, {}};
        // The defaults are filled in before the checks below, so derived links are tested along
        // with those written in the source.
        DeriveDefaults(d);
        std::set<int> numbers;
        for (const ItemSpec& it : d.items) numbers.insert(it.number);
        auto exists = [&](int16_t n) { return numbers.count(n) != 0; };
        for (const ItemSpec& it : d.items) {
            // A slotCount of 0 means no "slots" line was given. Line numbers start at 1, so a
            // linkLine or slotLine of 0 likewise means not written, and the fault is then reported
            // at the item's own line.
            const int count = it.slotCount ? it.slotCount : DefaultSlotCount(it.type);
            const int linkAt = it.linkLine ? it.linkLine : it.line;
            // A slot set beyond the item's count is reported instead of being dropped. With a
            // count of 12 and slot 14 filled, the message suggests "slots 14".
            for (int s = count + 1; s <= kDialSlotLast; ++s)
                if (it.slots[s].flags || it.slots[s].value || it.slots[s].isText)
                    return Fail(it.slotLine[s] ? it.slotLine[s] : it.line, "slot " + std::to_string(s) + " (" + SlotName(it.type, s) + ") lies past the " +
                                             std::to_string(count) + " slots of a " + TypeName(it.type) +
                                             " item; add 'slots " + std::to_string(s) + "'");
            // Number 0 is refused because the root cannot be the child or sibling of an item. The
            // TAB links below allow it, as 0 is in the set of existing numbers.
            for (int16_t link : {it.child, it.sibling})
                if (link != -1 && (link == 0 || !exists(link)))
                    return Fail(linkAt, "item " + std::to_string(it.number) + " links to child or sibling " +
                                             std::to_string(link) + ", which the dialogue lacks");
            for (int16_t link : {it.tabNext, it.tabPrev})
                if (link != -1 && !exists(link))
                    return Fail(linkAt, "item " + std::to_string(it.number) + " has TAB link " + std::to_string(link) +
                                             ", which the dialogue lacks");
            if (!exists(it.redraw))
                return Fail(linkAt, "item " + std::to_string(it.number) + " redraws item " + std::to_string(it.redraw) +
                                         ", which the dialogue lacks");
            // The limit of 0xFF00 (65280) characters leaves some room below 65536, as the length
            // of an item record is a 16-bit number.
            for (int s = 1; s <= count; ++s)
                if (it.slots[s].isText && it.slots[s].text.size() > 0xFF00)
                    return Fail(it.slotLine[s] ? it.slotLine[s] : it.line, "a text of " + std::to_string(it.slots[s].text.size()) + " characters");
        }
        return true;
    }
};

std::string Where(const std::string& source, int line) { return source + ":" + std::to_string(line) + ": "; }

}  // namespace

// Works in three steps: read every source, encode each dialogue into one run of blocks, then wrap
// it in a chunk and have the engine check it. The output chunk is assigned only after the last
// step succeeds; on failure it is left alone and error holds the message.
bool CompileResources(const std::vector<ResourceSource>& sources, Bytes* chunk, std::string* error) {
    std::vector<DialogueSpec> dialogues;
    std::vector<std::string> origin;  // the source of each dialogue
    for (const ResourceSource& src : sources) {
        Compiler c(src.name);
        if (!c.Read(src.text, &dialogues)) {
            *error = Where(src.name, c.fault_.line) + c.fault_.what;
            return false;
        }
        // Read only appends, so resize gives the new entries this source's name and leaves the
        // older ones as they are. Two dialogues from A and one from B give A, A, B, which keeps
        // origin parallel to dialogues.
        origin.resize(dialogues.size(), src.name);
    }
    Bytes data;
    std::vector<std::pair<size_t, size_t>> spans;  // [start, end) of each dialogue in data, from byte 256
    for (size_t k = 0; k < dialogues.size(); ++k) {
        Bytes block;
        std::string why;
        // An index into the dialogue's items, not an item number. It starts at 0, so a fault
        // without a particular item points to the root's line.
        int bad = 0;
        if (!EncodeDialogue(dialogues[k], &block, &why, &bad)) {
            *error = Where(origin[k], dialogues[k].items[size_t(bad)].line) + why;
            return false;
        }
        // Without its end word: the next block begins there.
        spans.push_back({data.size(), data.size() + block.size()});
        data.insert(data.end(), block.begin(), block.end());
    }
    // The end mark is written once, after the last block. It lies outside every span, so a fault
    // found there gets the general message at the end, without a line number.
    PutI16(data, kDialEndMark);
    Bytes out = MakeChunk("RESC", "\n\n\rSystem resource file \n\r\x1A", 0, data);
    // The engine's own check, with its fault mapped back to a source line.
    T_RESOURCEFAULT fault{};
    if (VerifyResourceBlock(out.data(), static_cast<int32_t>(out.size()), &fault) < 0) {
        // The fault's position counts from the start of the chunk, the spans from the start of
        // data, so the first block's offset is taken off. A fault ahead of the first block is
        // treated as position 0.
        size_t at = fault.at >= DIALRES_FIRST_BLOCK ? size_t(fault.at - DIALRES_FIRST_BLOCK) : 0;
        for (size_t k = 0; k < spans.size(); ++k) {
            if (at < spans[k].first || at >= spans[k].second) continue;
            size_t pos = spans[k].first;
            for (const ItemSpec& it : dialogues[k].items) {
                // Walks the encoded records alongside the specs, which relies on both having the
                // same order. With a span from 100 and records of 60 and 40 bytes, a fault at 170
                // lies past 160 and before 200, so the second item's line is named. A position
                // beyond the last record falls back to the dialogue's own line.
                size_t len = LoadU16(data.data(), pos + ITEMREC_LENGTH);
                if (at < pos + len) {
                    *error = Where(origin[k], it.line) + fault.what;
                    return false;
                }
                pos += len;
            }
            *error = Where(origin[k], dialogues[k].line) + fault.what;
            return false;
        }
        *error = (sources.empty() ? std::string("resources") : sources.back().name) + ": " + fault.what;
        return false;
    }
    *chunk = std::move(out);
    return true;
}
