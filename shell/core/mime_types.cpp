/*
 * Finds MIME types by file name and by first bytes, and tells whether one type descends from
 * another. The queries go through Database, which on first use reads the tables of the mime
 * folders into gDatabase and keeps them until ForgetMimeDatabase. Folder order matters: the user's
 * files are read first, and full ties and repeated aliases go to the entry read first. Types found
 * by name or content pass through CanonicalMimeType before they are returned.
 */
#include "shell/core/mime_types.h"

#include <fnmatch.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>

namespace {

constexpr size_t kMagicExtentMax = 64 * 1024;
constexpr char kMagicHeader[] = "MIME-Magic\0\n";
// 12 bytes: sizeof counts the inner NUL, where strlen would stop, and the closing NUL is taken
// off.
constexpr size_t kMagicHeaderSize = sizeof kMagicHeader - 1;
constexpr int kDefaultGlobWeight = 50;

struct T_GLOB {
    int weight;
    std::string type;
    std::string pattern;
    bool caseMatters;
};

struct T_MATCHLET {
    int indent;
    size_t offset;
    size_t range;
    std::string value;
    std::string mask;  // empty: every bit counts
};

struct T_MAGIC {
    int priority;
    std::string type;
    std::vector<T_MATCHLET> lines;
};

struct T_MIMEDATABASE {
    std::vector<T_GLOB> globs;
    std::vector<T_MAGIC> magic;
    std::map<std::string, std::string> aliases;
    std::multimap<std::string, std::string> parents;
    // The furthest end of any match line read, in bytes from the file's start; callers learn from
    // it how much of a file to load.
    size_t extent = 0;
};

std::unique_ptr<T_MIMEDATABASE> gDatabase;

// The "mime" folders, the user's first.
std::vector<std::string> MimeFolders() {
    std::vector<std::string> folders;
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (dataHome && *dataHome) folders.push_back(std::string(dataHome) + "/mime/");
    else if (home && *home) folders.push_back(std::string(home) + "/.local/share/mime/");
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
    std::stringstream in(list);
    for (std::string dir; std::getline(in, dir, ':');)
        if (!dir.empty()) folders.push_back(dir + "/mime/");
    return folders;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void ReadGlobs(const std::string& folder, T_MIMEDATABASE* db) {
    std::ifstream in(folder + "globs2");
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        // For "50:text/plain:*.txt" a is 2 and b is 13, so the type starts at 3 and the pattern at
        // 14. Without a first colon b takes the npos of a and the line is skipped.
        size_t a = line.find(':'), b = a == std::string::npos ? a : line.find(':', a + 1);
        if (b == std::string::npos) continue;
        size_t c = line.find(':', b + 1);
        T_GLOB g;
        g.weight = std::atoi(line.substr(0, a).c_str());
        // atoi gives 0 for text that is no number, so such a line gets the default weight.
        if (g.weight <= 0) g.weight = kDefaultGlobWeight;
        g.type = line.substr(a + 1, b - a - 1);
        g.pattern = line.substr(b + 1, c == std::string::npos ? std::string::npos : c - b - 1);
        g.caseMatters = c != std::string::npos && line.find("cs", c + 1) != std::string::npos;
        if (!g.type.empty() && !g.pattern.empty()) db->globs.push_back(g);
    }
}

void ReadPairs(const std::string& path, void (*add)(T_MIMEDATABASE*, const std::string&, const std::string&),
               T_MIMEDATABASE* db) {
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        size_t space = line.find(' ');
        if (line.empty() || line[0] == '#' || space == std::string::npos) continue;
        add(db, line.substr(0, space), line.substr(space + 1));
    }
}

// Reads decimal digits at `at`; false when there are none.
bool Number(const std::string& s, size_t* at, size_t* value) {
    // Reading stops once v reaches 1048576, which keeps it from overflowing. The digits left over
    // then stand where ReadMatchlet expects a mark, and the line is refused.
    size_t start = *at, v = 0;
    while (*at < s.size() && s[*at] >= '0' && s[*at] <= '9' && v < kMagicExtentMax * 16) v = v * 10 + size_t(s[(*at)++] - '0');
    *value = v;
    return *at > start;
}

// One match line at `at` (just after its line start); false when damaged.
bool ReadMatchlet(const std::string& s, size_t* at, T_MATCHLET* m) {
    size_t indent = 0;
    // The result is ignored because a missing indent means 0, the top level.
    Number(s, at, &indent);
    if (*at >= s.size() || s[*at] != '>') return false;
    ++*at;
    if (!Number(s, at, &m->offset) || *at >= s.size() || s[*at] != '=') return false;
    ++*at;
    if (*at + 2 > s.size()) return false;
    // The value is counted, not delimited, so it may contain newlines and mark characters; the
    // search for the line's end must start behind it.
    size_t length = size_t(uint8_t(s[*at])) << 8 | uint8_t(s[*at + 1]);
    *at += 2;
    if (length == 0 || *at + length > s.size()) return false;
    m->indent = int(indent);
    m->value = s.substr(*at, length);
    *at += length;
    m->range = 1;
    size_t wordSize = 1;
    while (*at < s.size() && s[*at] != '\n') {
        char mark = s[(*at)++];
        if (mark == '&') {
            if (*at + length > s.size()) return false;
            m->mask = s.substr(*at, length);
            *at += length;
        } else if (mark == '~') {
            if (!Number(s, at, &wordSize)) return false;
        } else if (mark == '+') {
            if (!Number(s, at, &m->range) || m->range == 0) return false;
        } else {
            return false;
        }
    }
    if (*at >= s.size()) return false;
    ++*at;  // the line's end
    // Values of words are stored big-endian.
    if ((wordSize == 2 || wordSize == 4) && length % wordSize == 0) {
        // Turning each word round gives the order in which a little-endian machine writes it: the
        // bytes 12 34 with a word size of 2 become 34 12. The mask is turned too, so that its
        // bytes stay beside the value bytes they belong to.
        for (size_t i = 0; i < length; i += wordSize) {
            std::reverse(m->value.begin() + long(i), m->value.begin() + long(i + wordSize));
            if (!m->mask.empty()) std::reverse(m->mask.begin() + long(i), m->mask.begin() + long(i + wordSize));
        }
    }
    // A line that looks beyond the limit counts as damaged, which makes ReadMagic give up the rest
    // of the file.
    return m->offset + m->range + length <= kMagicExtentMax;
}

void ReadMagic(const std::string& folder, T_MIMEDATABASE* db) {
    std::string s = ReadAll(folder + "magic");
    if (s.size() < kMagicHeaderSize || s.compare(0, kMagicHeaderSize, std::string(kMagicHeader, kMagicHeaderSize)) != 0)
        return;
    size_t at = kMagicHeaderSize;
    while (at < s.size() && s[at] == '[') {
        size_t end = s.find("]\n", at);
        size_t colon = s.find(':', at);
        if (end == std::string::npos || colon == std::string::npos || colon > end) return;
        T_MAGIC section;
        section.priority = std::atoi(s.substr(at + 1, colon - at - 1).c_str());
        section.type = s.substr(colon + 1, end - colon - 1);
        at = end + 2;
        while (at < s.size() && s[at] != '[') {
            T_MATCHLET m;
            // The section being read is dropped whole, since lines without their deeper lines
            // would match too easily; sections stored before it stay.
            if (!ReadMatchlet(s, &at, &m)) return;
            // The last try starts at offset + range - 1: offset 10, range 5 and a value of 4 bytes
            // need the first 18 bytes.
            db->extent = std::max(db->extent, m.offset + m.range - 1 + m.value.size());
            section.lines.push_back(m);
        }
        db->magic.push_back(section);
    }
}

const T_MIMEDATABASE& Database() {
    if (gDatabase) return *gDatabase;
    gDatabase = std::make_unique<T_MIMEDATABASE>();
    for (const std::string& folder : MimeFolders()) {
        ReadGlobs(folder, gDatabase.get());
        ReadMagic(folder, gDatabase.get());
        // emplace on a map keeps the first entry of a key, so the user's alias wins over the
        // system's. The parents below are a multimap and add up over the folders.
        ReadPairs(folder + "aliases",
                  [](T_MIMEDATABASE* db, const std::string& a, const std::string& b) { db->aliases.emplace(a, b); },
                  gDatabase.get());
        ReadPairs(folder + "subclasses",
                  [](T_MIMEDATABASE* db, const std::string& a, const std::string& b) { db->parents.emplace(a, b); },
                  gDatabase.get());
    }
    // Sections of equal priority keep the order they were read in.
    std::stable_sort(gDatabase->magic.begin(), gDatabase->magic.end(),
                     [](const T_MAGIC& a, const T_MAGIC& b) { return a.priority > b.priority; });
    gDatabase->extent = std::min(gDatabase->extent, kMagicExtentMax);
    return *gDatabase;
}

bool LineMatches(const T_MATCHLET& m, const std::vector<uint8_t>& head) {
    size_t n = m.value.size();
    // Range 1 tries the offset alone. A head too short for the value ends the tries, so a short
    // file doesn't match and nothing is read past its end.
    for (size_t at = m.offset; at < m.offset + m.range && at + n <= head.size(); ++at) {
        bool same = true;
        for (size_t i = 0; i < n && same; ++i) {
            uint8_t mask = m.mask.empty() ? 0xFF : uint8_t(m.mask[i]);
            same = (head[at + i] & mask) == (uint8_t(m.value[i]) & mask);
        }
        if (same) return true;
    }
    return false;
}

// Any line of `indent` in lines[begin, end) matches, with one of its own
// deeper lines when it has any.
bool AnyMatches(const std::vector<T_MATCHLET>& lines, size_t begin, size_t end, int indent,
                const std::vector<uint8_t>& head) {
    for (size_t i = begin; i < end; ++i) {
        if (lines[i].indent != indent) continue;
        size_t childEnd = i + 1;
        while (childEnd < end && lines[childEnd].indent > indent) ++childEnd;
        if (!LineMatches(lines[i], head)) continue;
        // One matching deeper line is enough. When none matches, the search goes on with the next
        // sibling.
        if (childEnd == i + 1 || AnyMatches(lines, i + 1, childEnd, indent + 1, head)) return true;
    }
    return false;
}

}  // namespace

std::string MimeTypeOfName(const std::string& name) {
    size_t cut = name.find_last_of('/');
    std::string base = cut == std::string::npos ? name : name.substr(cut + 1);
    const T_GLOB* best = nullptr;
    for (const T_GLOB& g : Database().globs) {
        if (::fnmatch(g.pattern.c_str(), base.c_str(), g.caseMatters ? 0 : FNM_CASEFOLD) != 0) continue;
        // Equal weight and length keep the earlier pattern, which favours the user's folder.
        if (!best || g.weight > best->weight || (g.weight == best->weight && g.pattern.size() > best->pattern.size()))
            best = &g;
    }
    return best ? CanonicalMimeType(best->type) : std::string();
}

std::string MimeTypeOfContent(const std::vector<uint8_t>& head) {
    // The sections are sorted by falling priority, so the first match is the answer.
    for (const T_MAGIC& m : Database().magic)
        if (AnyMatches(m.lines, 0, m.lines.size(), 0, head)) return CanonicalMimeType(m.type);
    return {};
}

size_t MimeMagicExtent() { return Database().extent; }

std::string CanonicalMimeType(const std::string& type) {
    // One step only: an alias that leads to another alias is not followed further.
    auto it = Database().aliases.find(type);
    return it == Database().aliases.end() ? type : it->second;
}

bool MimeTypeIsA(const std::string& type, const std::string& ancestor) {
    std::vector<std::string> todo{CanonicalMimeType(type)};
    std::string goal = CanonicalMimeType(ancestor);
    for (size_t i = 0; i < todo.size() && i < 64; ++i) {
        if (todo[i] == goal) return true;
        auto [from, to] = Database().parents.equal_range(todo[i]);
        for (auto it = from; it != to; ++it) todo.push_back(CanonicalMimeType(it->second));
    }
    return false;
}

// References into the old database, such as those Database returned, dangle after this.
void ForgetMimeDatabase() { gDatabase.reset(); }
