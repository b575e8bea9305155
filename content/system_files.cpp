// The system files: the message file, the font, the system resources and the
// interface images.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "content/content_chunks.h"
#include "content/resource_text.h"
#include "engine/core/bytes.h"
#include "engine/dialogue/resources.h"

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
        if (tab == std::string::npos || num.empty() || *end != 0 || n <= last || n > 3299) {
            *error = "line " + std::to_string(lineNo) + ": expected a rising number from 139 to 3299, a tab and a text";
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
//   +258  n x int32  offset of each font's record (fonts may share a record)
// Font record:
//   +0 uint8 cell width in pixels (1..32)
//   +1 uint8 cell height in pixels (1..64)
//   +2 uint8 first character code
//   +3 uint8 number of characters c (0 stands for 256)
//   +4 uint8 bytes per glyph row, (width + 7) / 8
//   +5 uint8 baseline: rows from the top of the cell to the baseline
//   +6 c glyphs of height rows each, top row first; in each row bit 7 of the
//      first byte is the leftmost pixel; a set bit is drawn in the text colour.
// Characters outside first .. first + c - 1 draw as blank cells.
//
// Source (font.txt): "cell W H B" starts a glyph set of all 256 codes; "char
// X", "char space" or "char 0xNN" and H rows of W characters ('#' set, '.'
// clear) draw one glyph (codes not drawn stay blank); "font N..." gives the
// set the font numbers listed, "bold N..." a bold form of it (each row drawn
// once more one pixel to the right). Numbers no line names use font 0.

namespace {

struct GlyphSet {
    int width = 0, height = 0, baseline = 0;
    std::vector<std::vector<std::string>> glyphs;  // 256, empty = blank
};

Bytes GlyphRecord(const GlyphSet& set, bool bold) {
    const int rowBytes = (set.width + 7) / 8;
    Bytes r;
    PutU8(r, static_cast<uint8_t>(set.width));
    PutU8(r, static_cast<uint8_t>(set.height));
    PutU8(r, 0);    // first character
    PutU8(r, 0);    // 256 characters
    PutU8(r, static_cast<uint8_t>(rowBytes));
    PutU8(r, static_cast<uint8_t>(set.baseline));
    for (const auto& g : set.glyphs) {
        for (int y = 0; y < set.height; ++y) {
            Bytes bits(static_cast<size_t>(rowBytes), 0);
            if (!g.empty()) {
                const std::string& row = g[static_cast<size_t>(y)];
                for (int x = 0; x < set.width; ++x) {
                    bool on = row[static_cast<size_t>(x)] == '#' || (bold && x > 0 && row[static_cast<size_t>(x - 1)] == '#');
                    if (on) bits[static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
                }
            }
            r.insert(r.end(), bits.begin(), bits.end());
        }
    }
    return r;
}

}  // namespace

bool BuildFontChunk(const std::string& source, Bytes* out, std::string* error) {
    std::istringstream in(source);
    std::string line;
    std::vector<GlyphSet> sets;
    std::vector<std::pair<int, int>> fonts;  // font number -> record (set * 2 + bold)
    std::vector<std::string>* current = nullptr;
    int lineNo = 0;
    auto fail = [&](const std::string& why) {
        *error = "font line " + std::to_string(lineNo) + ": " + why;
        return false;
    };
    auto glyphDone = [&]() { return !current || static_cast<int>(current->size()) == sets.back().height; };
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        const bool isRow = current && line.find_first_not_of(".#") == std::string::npos;
        if (!isRow && line[0] == '#') continue;  // a comment
        if (isRow) {
            if (static_cast<int>(current->size()) >= sets.back().height) return fail("a glyph has too many rows");
            if (static_cast<int>(line.size()) != sets.back().width)
                return fail("a row is " + std::to_string(sets.back().width) + " characters of '.' and '#'");
            current->push_back(line);
            continue;
        }
        if (!glyphDone()) return fail("the glyph before has too few rows");
        current = nullptr;
        if (line.rfind("cell ", 0) == 0) {
            GlyphSet set;
            if (std::sscanf(line.c_str(), "cell %d %d %d", &set.width, &set.height, &set.baseline) != 3 ||
                set.width < 1 || set.width > 32 || set.height < 1 || set.height > 64 || set.baseline < 0 ||
                set.baseline > set.height)
                return fail("bad cell line");
            set.glyphs.resize(256);
            sets.push_back(std::move(set));
            continue;
        }
        if (line.rfind("char ", 0) == 0) {
            if (sets.empty()) return fail("a glyph before the first cell line");
            int code = -1;
            std::string what = line.substr(5);
            if (what.size() == 1) code = static_cast<unsigned char>(what[0]);
            else if (what == "space") code = ' ';
            else if (what.size() == 4 && what.rfind("0x", 0) == 0 && HexValue(what[2]) >= 0 && HexValue(what[3]) >= 0)
                code = HexValue(what[2]) * 16 + HexValue(what[3]);
            if (code < 0) return fail("bad char line");
            auto& g = sets.back().glyphs[static_cast<size_t>(code)];
            if (!g.empty()) return fail("a character drawn twice");
            g.reserve(static_cast<size_t>(sets.back().height));
            current = &g;
            current->clear();
            continue;
        }
        const bool bold = line.rfind("bold ", 0) == 0;
        if (bold || line.rfind("font ", 0) == 0) {
            if (sets.empty()) return fail("a font line before the first cell line");
            std::istringstream numbers(line.substr(5));
            int n;
            while (numbers >> n) {
                if (n < 0 || n > 63) return fail("font numbers run from 0 to 63");
                for (const auto& f : fonts)
                    if (f.first == n) return fail("font " + std::to_string(n) + " given twice");
                fonts.push_back({n, static_cast<int>(sets.size() - 1) * 2 + (bold ? 1 : 0)});
            }
            if (!numbers.eof()) return fail("a font line takes font numbers");
            continue;
        }
        return fail("expected cell, char, font or bold");
    }
    if (!glyphDone()) return fail("the last glyph is short");
    int count = 0, zero = -1;
    for (const auto& f : fonts) {
        count = std::max(count, f.first + 1);
        if (f.first == 0) zero = f.second;
    }
    if (zero < 0) return fail("no font 0");
    // The records each font number uses, each laid out once.
    std::vector<int> recordOf(static_cast<size_t>(count), zero);
    for (const auto& f : fonts) recordOf[static_cast<size_t>(f.first)] = f.second;
    Bytes d;
    PutI16(d, static_cast<int16_t>(count));
    Bytes records;
    std::vector<int32_t> placed(sets.size() * 2, -1);
    const int32_t recordsStart = 256 + 2 + 4 * count;
    for (int n = 0; n < count; ++n) {
        int rec = recordOf[static_cast<size_t>(n)];
        if (placed[static_cast<size_t>(rec)] < 0) {
            placed[static_cast<size_t>(rec)] = recordsStart + static_cast<int32_t>(records.size());
            Bytes r = GlyphRecord(sets[static_cast<size_t>(rec / 2)], rec % 2 == 1);
            records.insert(records.end(), r.begin(), r.end());
        }
        PutI32(d, placed[static_cast<size_t>(rec)]);
    }
    d.insert(d.end(), records.begin(), records.end());
    *out = MakeChunk("FONT", "\n\n\rSystem font file \n\r\x1A", 0, d);
    return true;
}

// ---- system resources ----------------------------------------------------------------

bool BuildSystemResources(const std::vector<ResourceSource>& sources, Bytes* out, std::string* error) {
    if (!CompileResources(sources, out, error)) return false;
    // Every name once: the engine finds only the first of a name.
    std::set<std::string> names;
    for (int32_t pos = 256; LoadI16(out->data(), size_t(pos)) != -1;) {
        const uint8_t* root = out->data() + pos;
        const char* name = reinterpret_cast<const char*>(root + LoadU32(root, size_t(DialSlotOffset(SLOT_ROOT_NAME) + 2)));
        if (!names.insert(name).second) {
            *error = std::string("the dialogue ") + name + " is defined twice";
            return false;
        }
        pos += static_cast<int32_t>(LoadU32(root, size_t(DialSlotOffset(SLOT_ROOT_LENGTH) + 2)));
    }
    return true;
}

// ---- interface images ---------------------------------------------------------------
//
// SPRT layout: +256 int16 count c, +258 c records {uint16 width (bit 14: a hot
// spot follows the pixels), uint16 height, uint32 offset of the pixels from
// the chunk start, 0 = empty}; the pixels are one palette index per byte,
// 0 transparent. Record n is interface image -n; record 0 stays empty.
//
// Source (images.txt): "key C INDEX" maps a character to a palette index for
// the rows that follow; "image N NAME" starts image N (1..89), "hot X Y" gives
// its hot spot, and rows of equal width draw it. A line of "#" alone or "#"
// and a space starts a comment.

bool BuildInterfaceImages(const std::string& source, Bytes* out, std::string* error) {
    struct Image {
        int number = 0;
        bool hot = false;
        int hotX = 0, hotY = 0;
        std::vector<Bytes> rows;
        int line = 0;
    };
    std::map<char, int> key;
    std::vector<Image> images;
    std::istringstream in(source);
    std::string line;
    int lineNo = 0;
    auto fail = [&](const std::string& why) {
        *error = "images line " + std::to_string(lineNo) + ": " + why;
        return false;
    };
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t hash = line.find(" #");
        if (line.empty() || (line[0] == '#' && (line.size() == 1 || line[1] == ' '))) continue;  // a comment
        if (line.rfind("key ", 0) == 0) {
            int index;
            if (line.size() < 7 || line[5] != ' ' || std::sscanf(line.c_str() + 6, "%d", &index) != 1 || index < 0 ||
                index > 255)
                return fail("'key C INDEX' maps one character to a palette index");
            key[line[4]] = index;
            continue;
        }
        if (line.rfind("image ", 0) == 0) {
            Image img;
            char name[64];
            if (std::sscanf(line.c_str(), "image %d %63s", &img.number, name) != 2 || img.number < 1 || img.number > 89)
                return fail("'image N NAME' with N from 1 to 89");
            for (const Image& other : images)
                if (other.number == img.number) return fail("image " + std::to_string(img.number) + " drawn twice");
            img.line = lineNo;
            images.push_back(img);
            continue;
        }
        if (images.empty()) return fail("rows before the first image line");
        Image& img = images.back();
        if (line.rfind("hot ", 0) == 0) {
            if (std::sscanf(line.c_str(), "hot %d %d", &img.hotX, &img.hotY) != 2) return fail("'hot X Y'");
            img.hot = true;
            continue;
        }
        if (hash != std::string::npos) line.resize(hash);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        Bytes row;
        for (char c : line) {
            auto k = key.find(c);
            if (k == key.end()) return fail(std::string("'") + c + "' has no key");
            row.push_back(static_cast<uint8_t>(k->second));
        }
        if (!img.rows.empty() && row.size() != img.rows[0].size()) return fail("rows of one image have one width");
        img.rows.push_back(row);
    }
    int count = 1;
    for (const Image& img : images) {
        if (img.rows.empty()) {
            lineNo = img.line;
            return fail("an image without rows");
        }
        count = std::max(count, img.number + 1);
    }
    Bytes d;
    PutI16(d, static_cast<int16_t>(count));
    Bytes pixels;
    const int32_t pixelStart = 256 + 2 + 8 * count;
    for (int n = 0; n < count; ++n) {
        const Image* img = nullptr;
        for (const Image& i : images)
            if (i.number == n) img = &i;
        if (!img) {
            PutU16(d, 0);
            PutU16(d, 0);
            PutU32(d, 0);
            continue;
        }
        const int w = static_cast<int>(img->rows[0].size()), h = static_cast<int>(img->rows.size());
        PutU16(d, static_cast<uint16_t>(w | (img->hot ? 0x4000 : 0)));
        PutU16(d, static_cast<uint16_t>(h));
        PutU32(d, static_cast<uint32_t>(pixelStart + static_cast<int32_t>(pixels.size())));
        for (const Bytes& r : img->rows) pixels.insert(pixels.end(), r.begin(), r.end());
        if (img->hot) {
            PutI16(pixels, static_cast<int16_t>(img->hotX));
            PutI16(pixels, static_cast<int16_t>(img->hotY));
        }
    }
    d.insert(d.end(), pixels.begin(), pixels.end());
    *out = MakeChunk("SPRT", "\n\n\rSystem interface image file \n\r\x1A", 0, d);
    return true;
}
