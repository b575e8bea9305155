// Every include in the tree follows the layering rules that docs/architecture.md
// states in its "layers" block: a file may include only headers of the folders
// its rule names, a module's private header (*_local.h) only from its own
// folder, and every quoted include names a file of the tree. Within a folder
// the includes point one way: no circle runs through its modules, except in
// the folders the "tangled" block still lists. And the program's code writes
// message numbers and record offsets by the names their headers give them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

// A pattern of the rules: "a/b" is folder a/b and everything below it,
// "a/*.h" the headers directly in folder a, "a/b/c.h" one file, "qt" the Qt
// headers.
bool PatternMatches(const std::string& pattern, const std::string& path) {
    if (pattern == "qt") return path == "qt";
    if (pattern.size() > 4 && pattern.compare(pattern.size() - 4, 4, "/*.h") == 0) {
        std::string folder = pattern.substr(0, pattern.size() - 3);
        return path.compare(0, folder.size(), folder) == 0 && path.find('/', folder.size()) == std::string::npos &&
               path.size() > 2 && path.compare(path.size() - 2, 2, ".h") == 0;
    }
    if (path == pattern) return true;
    return path.compare(0, pattern.size() + 1, pattern + "/") == 0;
}

struct Rule {
    std::string key;
    std::vector<std::string> allowed;
    int line = 0;
};

// The rules of the first ```layers block: "KEY ALLOWED..." per line, '#'
// starts a comment. A file takes the rule of the most specific key that
// matches it (a file key before a folder key, a deeper folder before its
// parent).
struct Rules {
    std::vector<Rule> rules;
    std::string error;

    const Rule* For(const std::string& file) const {
        const Rule* best = nullptr;
        for (const Rule& r : rules) {
            if (!PatternMatches(r.key, file)) continue;
            if (!best || r.key.size() > best->key.size()) best = &r;
        }
        return best;
    }
};

Rules ReadRules(const std::string& docPath) {
    Rules out;
    std::ifstream doc(docPath);
    if (!doc) {
        out.error = "cannot read " + docPath;
        return out;
    }
    std::string line;
    bool inside = false;
    int number = 0;
    while (std::getline(doc, line)) {
        ++number;
        if (!inside) {
            inside = line == "```layers";
            continue;
        }
        if (line.rfind("```", 0) == 0) return out;
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        Rule r;
        r.line = number;
        if (!(words >> r.key)) continue;
        for (std::string w; words >> w;) r.allowed.push_back(w);
        out.rules.push_back(r);
    }
    out.error = inside ? "the layers block does not end" : "no ```layers block in " + docPath;
    return out;
}

bool IsSource(const fs::path& p) {
    std::string ext = p.extension().string();
    return ext == ".cpp" || ext == ".h" || ext == ".cc" || ext == ".hpp" || ext == ".inc";
}

// Source files of the tree relative to `root`, build folders and hidden
// folders left out.
std::vector<std::string> SourceFiles(const fs::path& root) {
    std::vector<std::string> files;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        std::string name = it->path().filename().string();
        if (it->is_directory() && (name.rfind('.', 0) == 0 || (it.depth() == 0 && name.rfind("build", 0) == 0))) {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file() && IsSource(it->path()))
            files.push_back(fs::relative(it->path(), root).generic_string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

struct Include {
    int line;
    std::string target;  // a path from the root, or "qt"
    bool quoted;
};

// The includes of a file: quoted ones as written, Qt headers (<QString>,
// <QtCore/...>) as "qt", other system headers left out.
std::vector<Include> IncludesOf(const fs::path& file) {
    std::vector<Include> out;
    std::ifstream in(file);
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
        size_t at = line.find_first_not_of(" \t");
        if (at == std::string::npos || line[at] != '#') continue;
        at = line.find_first_not_of(" \t", at + 1);
        if (at == std::string::npos || line.compare(at, 7, "include") != 0) continue;
        at = line.find_first_of("\"<", at + 7);
        if (at == std::string::npos) continue;
        char close = line[at] == '"' ? '"' : '>';
        size_t end = line.find(close, at + 1);
        if (end == std::string::npos) continue;
        std::string name = line.substr(at + 1, end - at - 1);
        if (close == '"') {
            out.push_back({n, name, true});
        } else if (name.size() > 1 && name[0] == 'Q' && (std::isupper(static_cast<unsigned char>(name[1])) || name[1] == 't')) {
            out.push_back({n, "qt", false});
        }
    }
    return out;
}

std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string Join(const std::vector<std::string>& words) {
    std::string s;
    for (const std::string& w : words) s += (s.empty() ? "" : " ") + w;
    return s;
}

// The breaks of the rules in the tree at `root`, one line each.
std::vector<std::string> Breaks(const fs::path& root, const Rules& rules) {
    std::vector<std::string> breaks;
    for (const std::string& file : SourceFiles(root)) {
        const Rule* rule = rules.For(file);
        if (!rule) {
            breaks.push_back(file + ": no rule in the layers block covers this folder");
            continue;
        }
        for (const Include& inc : IncludesOf(root / file)) {
            std::string target = inc.target;
            if (inc.quoted) {
                if (!fs::exists(root / target)) {
                    std::string local = FolderOf(file).empty() ? target : FolderOf(file) + "/" + target;
                    if (!fs::exists(root / local)) {
                        breaks.push_back(file + ":" + std::to_string(inc.line) + ": \"" + target +
                                         "\" is not a file of the tree (includes are written from the root)");
                        continue;
                    }
                    target = local;
                }
                if (target == file) continue;
                std::string base = target.substr(target.rfind('/') + 1);
                if (base.size() > 8 && base.compare(base.size() - 8, 8, "_local.h") == 0 &&
                    FolderOf(target) != FolderOf(file)) {
                    breaks.push_back(file + ":" + std::to_string(inc.line) + ": " + target +
                                     " is private to " + FolderOf(target));
                    continue;
                }
            }
            bool allowed = std::any_of(rule->allowed.begin(), rule->allowed.end(),
                                       [&](const std::string& p) { return PatternMatches(p, target); });
            if (!allowed)
                breaks.push_back(file + ":" + std::to_string(inc.line) + ": includes " + target + "; " + rule->key +
                                 " may include " + Join(rule->allowed));
        }
    }
    return breaks;
}

// ---- circles within a folder ---------------------------------------------------------------------

// The folders of the first ```tangled block, one a line ('#' starts a
// comment): those whose modules still include each other in a circle.
std::set<std::string> ReadTangled(const std::string& docPath) {
    std::set<std::string> out;
    std::ifstream doc(docPath);
    std::string line;
    bool inside = false;
    while (std::getline(doc, line)) {
        if (!inside) {
            inside = line == "```tangled";
            continue;
        }
        if (line.rfind("```", 0) == 0) break;
        std::istringstream words(line.substr(0, line.find('#')));
        for (std::string w; words >> w;) out.insert(w);
    }
    return out;
}

// A module is a file's path without its extension (a.h and a.cpp are one).
std::string ModuleOf(const std::string& file) { return file.substr(0, file.rfind('.')); }

// The circles among the modules of each folder, one line each: a module
// includes another when one of its files includes a file of the other. Each
// strongly connected set of two or more modules is one circle, its modules
// in order.
std::map<std::string, std::vector<std::string>> Circles(const fs::path& root) {
    std::map<std::string, std::set<std::string>> edges;  // module -> modules of its folder it includes
    for (const std::string& file : SourceFiles(root)) {
        const std::string from = ModuleOf(file);
        edges[from];
        for (const Include& inc : IncludesOf(root / file)) {
            if (!inc.quoted || FolderOf(inc.target) != FolderOf(file) || !fs::exists(root / inc.target)) continue;
            const std::string to = ModuleOf(inc.target);
            if (to != from) edges[from].insert(to);
        }
    }
    // Tarjan's strongly connected sets, by an explicit walk.
    std::map<std::string, int> index, low;
    std::vector<std::string> stack;
    std::set<std::string> onStack;
    std::map<std::string, std::vector<std::string>> circles;  // folder -> its circles
    int next = 0;
    std::function<void(const std::string&)> visit = [&](const std::string& v) {
        index[v] = low[v] = next++;
        stack.push_back(v);
        onStack.insert(v);
        for (const std::string& w : edges[v]) {
            if (!index.count(w)) {
                visit(w);
                low[v] = std::min(low[v], low[w]);
            } else if (onStack.count(w)) {
                low[v] = std::min(low[v], index[w]);
            }
        }
        if (low[v] != index[v]) return;
        std::vector<std::string> set;
        std::string w;
        do {
            w = stack.back();
            stack.pop_back();
            onStack.erase(w);
            set.push_back(w);
        } while (w != v);
        if (set.size() < 2) return;
        std::sort(set.begin(), set.end());
        circles[FolderOf(v)].push_back(Join(set));
    };
    for (const auto& [module, to] : edges)
        if (!index.count(module)) visit(module);
    return circles;
}

// ---- numbers written out --------------------------------------------------------------------

// The text of a source file with its comments and the insides of its string
// and character literals blanked (newlines kept, so lines still count).
std::string CodeOnly(const std::string& text) {
    std::string out = text;
    enum { Code, Line, Block, String, Char } state = Code;
    for (size_t i = 0; i < out.size(); ++i) {
        const char c = out[i], next = i + 1 < out.size() ? out[i + 1] : '\0';
        switch (state) {
            case Code:
                if (c == '/' && next == '/') state = Line, out[i] = ' ';
                else if (c == '/' && next == '*') state = Block, out[i] = ' ';
                else if (c == '"') state = String;
                else if (c == '\'' && !(i > 0 && std::isxdigit(static_cast<unsigned char>(out[i - 1])))) state = Char;
                break;
            case Line:
                if (c == '\n') state = Code;
                else out[i] = ' ';
                break;
            case Block:
                if (c == '*' && next == '/') out[i] = out[i + 1] = ' ', ++i, state = Code;
                else if (c != '\n') out[i] = ' ';
                break;
            case String:
            case Char:
                if (c == '\\' && next != '\0') out[i] = out[i + 1] = ' ', ++i;
                else if (c == (state == String ? '"' : '\'')) state = Code;
                else if (c != '\n') out[i] = ' ';
                break;
        }
    }
    return out;
}

struct Call {
    size_t at;                       // where the name stands
    std::vector<std::string> args;   // the arguments as written, trimmed
};

std::string Trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// Every place where `name` is followed by a parenthesised list, with its
// arguments split at the commas of the list's own level.
std::vector<Call> CallsOf(const std::string& code, const std::string& name) {
    std::vector<Call> calls;
    auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    for (size_t at = code.find(name); at != std::string::npos; at = code.find(name, at + 1)) {
        if ((at > 0 && word(code[at - 1])) || (at + name.size() < code.size() && word(code[at + name.size()]))) continue;
        size_t p = code.find_first_not_of(" \t\r\n", at + name.size());
        if (p == std::string::npos || code[p] != '(') continue;
        Call call{at, {}};
        std::string arg;
        int depth = 0;
        for (++p; p < code.size(); ++p) {
            const char c = code[p];
            if (c == ')' && depth == 0) break;
            if (c == '(' || c == '[' || c == '{') ++depth;
            if (c == ')' || c == ']' || c == '}') --depth;
            if (c == ',' && depth == 0) {
                call.args.push_back(Trim(arg));
                arg.clear();
            } else {
                arg += c;
            }
        }
        call.args.push_back(Trim(arg));
        calls.push_back(call);
    }
    return calls;
}

// An integer written as digits, bare or in a cast (`12`, `0x0C`, `size_t(12)`,
// `static_cast<int16_t>(12)`), with its value.
bool IsWrittenInteger(std::string arg, long long* value) {
    auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    // A cast around it: a type name or static_cast<...> and the parentheses.
    if (!arg.empty() && arg.back() == ')') {
        size_t open = arg.find('(');
        if (open == std::string::npos) return false;
        const std::string head = Trim(arg.substr(0, open));
        const bool cast = head.empty() || head.rfind("static_cast<", 0) == 0 ||
                          std::all_of(head.begin(), head.end(), word);
        if (!cast) return false;
        arg = Trim(arg.substr(open + 1, arg.size() - open - 2));
    }
    if (arg.empty() || !std::isdigit(static_cast<unsigned char>(arg[0]))) return false;
    size_t end = 0;
    try {
        *value = std::stoll(arg, &end, 0);
    } catch (...) {
        return false;
    }
    while (end < arg.size() && std::strchr("uUlL", arg[end])) ++end;
    return end == arg.size();
}

int LineAt(const std::string& text, size_t at) { return 1 + int(std::count(text.begin(), text.begin() + long(at), '\n')); }

// The files the rule covers: the program's own code. Tests, their kit, the
// fuzz drivers and the benchmarks build their fixtures by hand and are left out.
bool ProgramFile(const std::string& file) {
    for (const char* folder : {"tests/", "testkit/", "fuzz/", "bench/"})
        if (file.rfind(folder, 0) == 0) return false;
    return true;
}

// The byte helpers of engine/core/bytes.h; their second argument is the offset.
const char* const kByteHelpers[] = {"LoadU8",   "LoadI8",   "LoadU16",  "LoadI16",  "LoadU32",  "LoadI32",  "StoreU8",
                                    "StoreI8",  "StoreU16", "StoreI16", "StoreU32", "StoreI32", "TagEquals"};
constexpr const char* kMessageNumbersHeader = "engine/core/message_numbers.h";

// The message lookups of the tree: every function one of whose integer
// parameters is named `message` (Msg itself, and the helpers that show a
// message), with that parameter's position.
std::map<std::string, std::set<size_t>> MessageLookups(const fs::path& root, const std::vector<std::string>& files) {
    static const std::regex parameter(R"(^(?:const\s+)?(?:int|int16_t|int32_t|uint16_t|uint32_t|long)\s+message$)");
    auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    std::map<std::string, std::set<size_t>> lookups;
    for (const std::string& file : files) {
        std::ifstream in(root / file);
        std::stringstream text;
        text << in.rdbuf();
        const std::string code = CodeOnly(text.str());
        for (size_t at = code.find("message"); at != std::string::npos; at = code.find("message", at + 1)) {
            if ((at > 0 && word(code[at - 1])) || (at + 7 < code.size() && word(code[at + 7]))) continue;
            const size_t next = code.find_first_not_of(" \t\r\n", at + 7);
            if (next == std::string::npos || (code[next] != ',' && code[next] != ')')) continue;
            // The list the word stands in, and the name before the list.
            size_t open = at;
            int depth = 0;
            while (open > 0) {
                const char c = code[--open];
                if (c == ')') ++depth;
                if (c == '(' && depth-- == 0) break;
                if (c == ';' || c == '{' || c == '}') break;
            }
            if (code[open] != '(') continue;
            size_t nameEnd = open;
            while (nameEnd > 0 && std::isspace(static_cast<unsigned char>(code[nameEnd - 1]))) --nameEnd;
            size_t nameStart = nameEnd;
            while (nameStart > 0 && word(code[nameStart - 1])) --nameStart;
            if (nameStart == nameEnd) continue;
            const std::string name = code.substr(nameStart, nameEnd - nameStart);
            const std::vector<Call> calls = CallsOf(code.substr(nameStart), name);
            if (calls.empty() || calls[0].at != 0) continue;
            for (size_t k = 0; k < calls[0].args.size(); ++k)
                if (std::regex_match(calls[0].args[k], parameter)) lookups[name].insert(k);
        }
    }
    return lookups;
}

// The names that code gives a message number to: an enumerator MSG_... or a
// constant kMsg... set to digits.
std::vector<std::string> MessageNumberDefinitions(const std::string& code) {
    auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    std::vector<std::string> names;
    for (const char* prefix : {"MSG_", "kMsg"})
        for (size_t at = code.find(prefix); at != std::string::npos; at = code.find(prefix, at + 1)) {
            if (at > 0 && word(code[at - 1])) continue;
            size_t end = at;
            while (end < code.size() && word(code[end])) ++end;
            size_t p = code.find_first_not_of(" \t\r\n", end);
            if (p == std::string::npos || code[p] != '=' || (p + 1 < code.size() && code[p + 1] == '=')) continue;
            p = code.find_first_not_of(" \t\r\n", p + 1);
            if (p != std::string::npos && code[p] == '-') ++p;
            if (p < code.size() && std::isdigit(static_cast<unsigned char>(code[p]))) names.push_back(code.substr(at, end - at));
        }
    return names;
}

// The places of the tree at `root` that write a message number or a record
// offset as digits, one line each.
std::vector<std::string> WrittenNumbers(const fs::path& root) {
    std::vector<std::string> files;
    for (const std::string& file : SourceFiles(root))
        if (ProgramFile(file)) files.push_back(file);
    const auto lookups = MessageLookups(root, files);
    std::vector<std::string> found;
    for (const std::string& file : files) {
        std::ifstream in(root / file);
        std::stringstream buffer;
        buffer << in.rdbuf();
        const std::string text = buffer.str(), code = CodeOnly(text);
        auto at = [&](size_t pos) { return file + ":" + std::to_string(LineAt(text, pos)) + ": "; };
        if (file != kMessageNumbersHeader)
            for (const std::string& name : MessageNumberDefinitions(code))
                found.push_back(at(code.find(name)) + "message number " + name + " defined outside " +
                                kMessageNumbersHeader);
        for (const auto& [lookup, positions] : lookups)
            for (const Call& c : CallsOf(code, lookup))
                for (size_t k : positions) {
                    long long v = 0;
                    if (k < c.args.size() && IsWrittenInteger(c.args[k], &v))
                        found.push_back(at(c.at) + lookup + " takes message " + c.args[k] + " by its number");
                }
        for (const char* helper : kByteHelpers)
            for (const Call& c : CallsOf(code, helper)) {
                long long v = 0;
                if (c.args.size() >= 2 && IsWrittenInteger(c.args[1], &v) && v != 0)
                    found.push_back(at(c.at) + helper + " at offset " + c.args[1] + " written as a number");
            }
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::string DocPath() { return SourceDir() + "/docs/architecture.md"; }

TEST(Layers, EveryIncludeFollowsTheRules) {
    Rules rules = ReadRules(DocPath());
    ASSERT_TRUE(rules.error.empty()) << rules.error;
    ASSERT_FALSE(rules.rules.empty());
    std::vector<std::string> breaks = Breaks(SourceDir(), rules);
    std::string report;
    for (const std::string& b : breaks) report += b + "\n";
    EXPECT_TRUE(breaks.empty()) << breaks.size() << " includes break the layers of docs/architecture.md:\n"
                                << report;
}

// The checker itself, on a small tree: each kind of break is found, and what
// the rules allow passes.
TEST(Layers, CheckerFindsEachKindOfBreak) {
    TempDir dir;
    fs::path root = dir.path();
    auto write = [&](const std::string& name, const std::string& text) {
        fs::create_directories((root / name).parent_path());
        std::ofstream(root / name) << text;
    };
    write("docs/architecture.md",
          "text\n```layers\n"
          "low        low\n"
          "top/*.h    low\n"
          "mid        mid low top/*.h   # comment\n"
          "high       high mid qt\n"
          "```\n");
    write("low/a.h", "#pragma once\n");
    write("low/a_local.h", "#pragma once\n");
    write("low/a.cpp", "#include \"low/a.h\"\n#include \"low/a_local.h\"\n#include <vector>\n");
    write("top/services.h", "#include \"low/a.h\"\n");
    write("mid/m.cpp", "#include \"mid/m.h\"\n#include \"top/services.h\"\n#include \"low/a.h\"\n");
    write("mid/m.h", "  #  include \"m_missing.h\"\n");
    write("low/up.cpp", "#include \"mid/m.h\"\n");
    write("mid/private.cpp", "#include \"low/a_local.h\"\n");
    write("low/qt.cpp", "#include <QString>\n");
    write("high/h.cpp", "#include <QtCore/QObject>\n#include \"mid/m.h\"\n#include \"low/a.h\"\n");
    write("loose/x.cpp", "\n");
    write("build-x/y.cpp", "#include \"nothing.h\"\n");  // build folders are not read

    Rules rules = ReadRules((root / "docs/architecture.md").string());
    ASSERT_TRUE(rules.error.empty()) << rules.error;
    ASSERT_EQ(rules.rules.size(), 4u);
    EXPECT_EQ(rules.rules[2].key, "mid");
    EXPECT_EQ(rules.rules[2].line, 5);
    std::vector<std::string> want = {
        "high/h.cpp:3: includes low/a.h; high may include high mid qt",
        "loose/x.cpp: no rule in the layers block covers this folder",
        "low/qt.cpp:1: includes qt; low may include low",
        "low/up.cpp:1: includes mid/m.h; low may include low",
        "mid/m.h:1: \"m_missing.h\" is not a file of the tree (includes are written from the root)",
        "mid/private.cpp:1: low/a_local.h is private to low",
    };
    EXPECT_EQ(Breaks(root, rules), want);
}

// No folder but the listed ones has a circle of includes; a listed folder
// that lost its last circle leaves the list.
TEST(Layers, IncludesWithinAFolderPointOneWay) {
    const std::set<std::string> tangled = ReadTangled(DocPath());
    const auto circles = Circles(SourceDir());
    for (const auto& [folder, list] : circles) {
        if (tangled.count(folder)) continue;
        std::string report;
        for (const std::string& c : list) report += "  " + c + "\n";
        ADD_FAILURE() << folder << ": its modules include each other in a circle:\n" << report;
    }
    for (const std::string& folder : tangled)
        EXPECT_TRUE(circles.count(folder)) << folder << " has no circle left: take it off the tangled list";
}

// The circle finder on a small tree: a mutual pair and a longer circle are
// found, a chain and includes of other folders are not.
TEST(Layers, CircleFinderFindsPairsAndLongerCircles) {
    TempDir dir;
    fs::path root = dir.path();
    auto write = [&](const std::string& name, const std::string& text) {
        fs::create_directories((root / name).parent_path());
        std::ofstream(root / name) << text;
    };
    write("pair/a.h", "#include \"pair/b.h\"\n");
    write("pair/b.h", "#pragma once\n");
    write("pair/b.cpp", "#include \"pair/b.h\"\n#include \"pair/a.h\"\n");  // b.cpp closes the pair
    write("ring/x.cpp", "#include \"ring/y.h\"\n");
    write("ring/y.h", "#include \"ring/z.h\"\n");
    write("ring/z.h", "#pragma once\n");
    write("ring/z.cpp", "#include \"ring/x.h\"\n");
    write("ring/x.h", "#pragma once\n");
    write("chain/p.cpp", "#include \"chain/q.h\"\n#include \"ring/x.h\"\n");
    write("chain/q.h", "#include \"chain/r.h\"\n");
    write("chain/r.h", "#include \"pair/a.h\"\n");
    const std::map<std::string, std::vector<std::string>> want = {
        {"pair", {"pair/a pair/b"}},
        {"ring", {"ring/x ring/y ring/z"}},
    };
    EXPECT_EQ(Circles(root), want);
}

TEST(Layers, RulesOutsideABlockAreRefused) {
    TempDir dir;
    std::ofstream(dir.file("a.md")) << "# no block\n";
    std::ofstream(dir.file("b.md")) << "```layers\nlow low\n";
    EXPECT_NE(ReadRules(dir.file("a.md")).error, "");
    EXPECT_NE(ReadRules(dir.file("b.md")).error, "");
    EXPECT_NE(ReadRules(dir.file("missing.md")).error, "");
}

// Message numbers are defined in engine/core/message_numbers.h only, and the
// program's code hands message lookups and the byte helpers names, not digits.
TEST(Layers, MessageNumbersAndRecordOffsetsAreNamed) {
    const std::vector<std::string> found = WrittenNumbers(SourceDir());
    std::string report;
    for (const std::string& f : found) report += f + "\n";
    EXPECT_TRUE(found.empty()) << found.size() << " numbers are written out where their names belong:\n" << report;
}

// The finder on a small tree: each way of writing a number out is found;
// names, expressions, offset 0, comments, strings, the message header and the
// test folders pass.
TEST(Layers, WrittenNumberFinderFindsEachKind) {
    TempDir dir;
    fs::path root = dir.path();
    auto write = [&](const std::string& name, const std::string& text) {
        fs::create_directories((root / name).parent_path());
        std::ofstream(root / name) << text;
    };
    write("engine/core/message_numbers.h", "enum { MSG_HELLO = 139 };\n");
    write("engine/core/message_table.h", "const char* Msg(int message);\n");
    write("editors/a.cpp",
          "#include \"engine/core/message_table.h\"\n"
          "constexpr int32_t kMsgLocal = 2551;\n"
          "void Alert(int32_t type, int32_t message);\n"
          "void F(uint8_t* b) {\n"
          "    Msg(MSG_HELLO);\n"
          "    Msg(2548);\n"
          "    Alert(3, MSG_HELLO);\n"
          "    Alert(3,\n          2590);\n"
          "    StoreI16(b, 148, LoadI16(b, OBJ_SIZE + 4));\n"
          "    LoadU32(b, size_t(12));\n"
          "    StoreU16(b, 0, 7);\n"
          "    // Msg(17) in a comment, LoadI16(b, 9) too\n"
          "    const char* s = \"Msg(18) LoadI16(b, 9)\";\n"
          "}\n");
    write("shell/b.h", "enum { MSG_OTHER = 12 };\n");
    write("tests/c.cpp", "void T(uint8_t* b) { Msg(2548); LoadI16(b, 9); }\n");
    const std::vector<std::string> want = {
        "editors/a.cpp:10: StoreI16 at offset 148 written as a number",
        "editors/a.cpp:11: LoadU32 at offset size_t(12) written as a number",
        "editors/a.cpp:2: message number kMsgLocal defined outside engine/core/message_numbers.h",
        "editors/a.cpp:6: Msg takes message 2548 by its number",
        "editors/a.cpp:8: Alert takes message 2590 by its number",
        "shell/b.h:1: message number MSG_OTHER defined outside engine/core/message_numbers.h",
    };
    EXPECT_EQ(WrittenNumbers(root), want);
}

}  // namespace
