// Every include in the tree follows the layering rules that docs/architecture.md
// states in its "layers" block: a file may include only headers of the folders
// its rule names, a module's private header (*_local.h) only from its own
// folder, and every quoted include names a file of the tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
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

TEST(Layers, RulesOutsideABlockAreRefused) {
    TempDir dir;
    std::ofstream(dir.file("a.md")) << "# no block\n";
    std::ofstream(dir.file("b.md")) << "```layers\nlow low\n";
    EXPECT_NE(ReadRules(dir.file("a.md")).error, "");
    EXPECT_NE(ReadRules(dir.file("b.md")).error, "");
    EXPECT_NE(ReadRules(dir.file("missing.md")).error, "");
}

}  // namespace
