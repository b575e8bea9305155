/*
 * Converts text one character at a time around a single table, indexed by byte when reading engine
 * text and searched when writing it. A zero entry marks a byte without a character and never
 * counts as a match.
 */
#include "platform/engine_text.h"

namespace {

// Characters 0x80 to 0x9F of Windows-1252 (0 where the code page has none).
const char16_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                            0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

QString FromEngineText(const std::string& text) {
    QString out;
    out.reserve(qsizetype(text.size()));
    for (unsigned char c : text) {
        // Byte 0x80 takes kHigh[0], 0x20AC; 0x81 finds 0 and becomes '?'.
        char16_t u = c >= 0x80 && c < 0xA0 ? kHigh[c - 0x80] : char16_t(c);
        out += QChar(u ? u : char16_t('?'));
    }
    return out;
}

// A null pointer gives an empty string.
QString FromEngineText(const char* text) { return FromEngineText(std::string(text ? text : "")); }

std::string ToEngineText(const QString& text) {
    std::string out;
    out.reserve(size_t(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        char16_t u = text[i].unicode();
        // U+0080 to U+009F are not copied through, since those bytes stand for the table's
        // characters.
        if (u < 0x80 || (u >= 0xA0 && u < 0x100)) {
            out += char(u);
            continue;
        }
        // Stays '?' unless the table matches: 0x20AC at k = 0 gives 0x80.
        char c = '?';
        for (int k = 0; k < 32; ++k)
            if (kHigh[k] && kHigh[k] == u) c = char(0x80 + k);
        // A character beyond the 16-bit range is one '?', not two.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ++i;
        out += c;
    }
    return out;
}
