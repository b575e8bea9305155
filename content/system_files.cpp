// The system files: the message file, the font, the system resources and the
// interface images.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "content/content_chunks.h"

// ---- system messages ---------------------------------------------------------------

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool Unescape(const std::string& in, std::string* out) {
    out->clear();
    for (size_t i = 0; i < in.size(); ++i) {
        char c = in[i];
        if (c != '\\') {
            *out += c;
            continue;
        }
        if (++i >= in.size()) return false;
        switch (in[i]) {
            case 'n': *out += '\n'; break;
            case 'r': *out += '\r'; break;
            case 't': *out += '\t'; break;
            case '\\': *out += '\\'; break;
            case 'x': {
                int hi = i + 1 < in.size() ? HexValue(in[i + 1]) : -1;
                int lo = i + 2 < in.size() ? HexValue(in[i + 2]) : -1;
                if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) return false;
                *out += static_cast<char>(hi * 16 + lo);
                i += 2;
                break;
            }
            default: return false;
        }
    }
    return true;
}

}  // namespace

bool ParseMessageSource(const std::string& source, std::vector<MessageRecord>* out, std::string* error) {
    out->clear();
    std::istringstream in(source);
    std::string line;
    int lineNo = 0;
    int last = 138;
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        size_t tab = line.find('\t');
        std::string num = line.substr(0, tab);
        char* end = nullptr;
        long n = std::strtol(num.c_str(), &end, 10);
        if (tab == std::string::npos || num.empty() || *end != 0 || n <= last || n > 3099) {
            *error = "line " + std::to_string(lineNo) + ": expected a rising number from 139 to 3099, a tab and a text";
            return false;
        }
        MessageRecord rec{static_cast<int>(n), {}};
        if (!Unescape(line.substr(tab + 1), &rec.text)) {
            *error = "line " + std::to_string(lineNo) + ": bad escape";
            return false;
        }
        if (rec.text.size() > 1000) {
            *error = "line " + std::to_string(lineNo) + ": text longer than 1000 characters";
            return false;
        }
        last = rec.number;
        out->push_back(std::move(rec));
    }
    return true;
}

Bytes BuildMessageChunk(const std::vector<MessageRecord>& records) {
    Bytes d;
    for (const MessageRecord& r : records) {
        PutI16(d, static_cast<int16_t>(r.number));
        PutI16(d, static_cast<int16_t>(4 + r.text.size() + 1));
        d.insert(d.end(), r.text.begin(), r.text.end());
        d.push_back(0);
    }
    PutI16(d, -1);
    return MakeChunk("MESS", "\n\n\rSystem message file \n\r\x1A", 0, d);
}

// ---- font ---------------------------------------------------------------------------
//
// FONT chunk layout (all little-endian, offsets from the chunk's first byte):
//   +256  int16  number of fonts n (font numbers 0 .. n-1)
//   +258  n x int32  offset of each font record
// Font record:
//   +0 uint8 cell width in pixels (1..32)
//   +1 uint8 cell height in pixels (1..64)
//   +2 uint8 first character code
//   +3 uint8 number of characters c
//   +4 uint8 bytes per glyph row, (width + 7) / 8
//   +5 uint8 baseline: rows from the top of the cell to the baseline
//   +6 c glyphs of height rows each, top row first; in each row bit 7 of the
//      first byte is the leftmost pixel; a set bit is drawn in the text colour.
// Characters outside first .. first + c - 1 draw as blank cells.

bool BuildFontChunk(const std::string& source, Bytes* out, std::string* error) {
    std::istringstream in(source);
    std::string line;
    int width = 0, height = 0, baseline = 0, first = -1;
    std::vector<std::vector<std::string>> glyphs;  // in character order
    std::vector<std::string>* current = nullptr;
    int lineNo = 0;
    auto fail = [&](const std::string& why) {
        *error = "font line " + std::to_string(lineNo) + ": " + why;
        return false;
    };
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        bool isRow = current && width > 0 && line.find_first_not_of(".#") == std::string::npos;
        if (!isRow && line[0] == '#') continue;  // a comment
        if (line.rfind("cell ", 0) == 0) {
            if (std::sscanf(line.c_str(), "cell %d %d %d", &width, &height, &baseline) != 3 || width < 1 ||
                width > 32 || height < 1 || height > 64 || baseline < 0 || baseline > height)
                return fail("bad cell line");
            continue;
        }
        if (line.rfind("char ", 0) == 0) {
            int code = -1;
            if (line.size() == 6) code = static_cast<unsigned char>(line[5]);
            else if (line == "char space") code = ' ';
            if (code < 32 || code > 126) return fail("bad char line");
            if (first < 0) first = code;
            if (code != first + static_cast<int>(glyphs.size())) return fail("characters must follow each other");
            if (current && static_cast<int>(current->size()) != height) return fail("previous glyph has the wrong height");
            glyphs.emplace_back();
            current = &glyphs.back();
            continue;
        }
        if (!current || width == 0) return fail("row outside a glyph");
        if (static_cast<int>(line.size()) != width || line.find_first_not_of(".#") != std::string::npos)
            return fail("a row is " + std::to_string(width) + " characters of '.' and '#'");
        current->push_back(line);
    }
    if (glyphs.empty() || static_cast<int>(glyphs.back().size()) != height) return fail("no glyphs, or the last is short");
    if (glyphs.size() > 255) return fail("too many glyphs");
    int rowBytes = (width + 7) / 8;
    Bytes d;
    PutI16(d, 1);
    PutI32(d, 256 + 2 + 4);
    PutU8(d, static_cast<uint8_t>(width));
    PutU8(d, static_cast<uint8_t>(height));
    PutU8(d, static_cast<uint8_t>(first));
    PutU8(d, static_cast<uint8_t>(glyphs.size()));
    PutU8(d, static_cast<uint8_t>(rowBytes));
    PutU8(d, static_cast<uint8_t>(baseline));
    for (const auto& g : glyphs)
        for (const std::string& row : g) {
            Bytes bits(static_cast<size_t>(rowBytes), 0);
            for (int x = 0; x < width; ++x)
                if (row[static_cast<size_t>(x)] == '#') bits[static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
            d.insert(d.end(), bits.begin(), bits.end());
        }
    *out = MakeChunk("FONT", "\n\n\rSystem font file \n\r\x1A", 0, d);
    return true;
}

// ---- system resources ----------------------------------------------------------------

Bytes BuildSystemResources() {
    Bytes d;
    PutI16(d, -1);  // the end of the dialogue-block list: no dialogues yet
    return MakeChunk("RESC", "\n\n\rSystem resource file \n\r\x1A", 0, d);
}

// ---- interface images ---------------------------------------------------------------
//
// SPRT layout: +256 int16 count c, +258 c records {uint16 width (bit 14: a hot
// spot follows the pixels), uint16 height, uint32 offset of the pixels from
// the chunk start, 0 = empty}; the pixels are one palette index per byte,
// 0 transparent. Image 0 stays empty; image 1 is a small arrow pointer
// (black outline, colour 1; white inside, colour 15).

namespace {

const char* const kArrow[] = {
    "#.......", "##......", "#O#.....", "#OO#....", "#OOO#...", "#OOOO#..",
    "#OOOOO#.", "#OOO####", "#O#O#...", "##..#O#.", "#...#O#.", ".....##.",
};

}  // namespace

Bytes BuildInterfaceImages() {
    const int w = 8, h = static_cast<int>(sizeof kArrow / sizeof kArrow[0]);
    Bytes d;
    PutI16(d, 2);
    // Image 0: empty.
    PutU16(d, 0);
    PutU16(d, 0);
    PutU32(d, 0);
    // Image 1: the arrow, with its hot spot at its tip.
    PutU16(d, static_cast<uint16_t>(w | 0x4000));
    PutU16(d, static_cast<uint16_t>(h));
    PutU32(d, 256 + 2 + 2 * 8);
    for (const char* row : kArrow)
        for (int x = 0; x < w; ++x) PutU8(d, row[x] == '#' ? 1 : row[x] == 'O' ? 15 : 0);
    PutI16(d, 0);  // hot spot x
    PutI16(d, 0);  // hot spot y
    return MakeChunk("SPRT", "\n\n\rSystem interface image file \n\r\x1A", 0, d);
}
