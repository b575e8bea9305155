// Every include in the tree follows the layering rules that docs/architecture.md
// states in its "layers" block: a file may include only headers of the folders
// its rule names, a module's private header (*_local.h) only from its own
// folder, and every quoted include names a file of the tree. Within a folder
// the includes point one way: no circle runs through its modules, except in
// the folders the "tangled" block still lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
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

}  // namespace
