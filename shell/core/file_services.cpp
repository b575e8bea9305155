/*
 * Resolves shell paths to files that exist on the host and returns them in the engine's form, and
 * turns filter text into file dialogue entries. The lookups share one scheme: split the path at
 * its last separator, find the real host path, convert it, and copy it into the caller's buffer.
 * LocateFile reports a miss but still fills the buffer, whereas the short form lookup leaves it
 * untouched. Results are 1 for found and 0 for not found.
 */
#include "shell/core/file_services.h"

#include <dirent.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/core/engine_state.h"
#include "engine/shell_services.h"
#include "engine/storage/whole_file.h"
#include "platform/paths.h"

namespace {

// Cuts the text to size - 1 bytes and always terminates it: "ABCDEF" with size 4 becomes "ABC". A
// null buffer or a size below 1 writes nothing, so callers can pass their output through
// unchecked.
void CopyOut(char* out, int32_t size, const std::string& s) {
    if (!out || size <= 0) return;
    size_t n = std::min<size_t>(s.size(), size_t(size) - 1);
    std::memcpy(out, s.data(), n);
    out[n] = 0;
}

std::string Upper(std::string s) {
    // The cast matters for bytes above 127: toupper is undefined for negative values other than
    // EOF.
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The index just after the last separator, with a drive colon counting as one: 5 for "C:\A\B.X", 0
// for a bare name, and the full length when the path ends in a separator.
size_t NameStart(const std::string& p) {
    size_t cut = p.find_last_of(":\\/");
    return cut == std::string::npos ? 0 : cut + 1;
}

bool HasWildcard(const std::string& name) { return name.find_first_of("*?") != std::string::npos; }

// The container part of a member path ("...X.KMX\NAME" or ".VCA\"): the
// length of the container path, 0 when the folder part names none.
size_t ContainerLength(const char* path) {
    // A bare name must stop here, since SplitShellPath would supply a folder that is not part of
    // the path and its length would mean nothing to the caller.
    if (NameStart(path) == 0) return 0;
    std::string folder;
    SplitShellPath(path, &folder, nullptr);
    if (folder.size() <= 5) return 0;
    std::string tail = folder.substr(folder.size() - 5);
    // Any closing separator is made a backslash so that one comparison covers them all. For
    // "D:\X.KMX\NAME" the folder has 9 characters and the result is 8, the length of "D:\X.KMX".
    tail.back() = '\\';
    if (tail != ".KMX\\" && tail != ".VCA\\") return 0;
    return folder.size() - 1;
}

// The engine form of an existing host path for `size` bytes, with a
// trailing separator kept when `path` had one.
std::string EngineForm(const std::string& path, std::string real, int32_t size) {
    if (!path.empty() && IsPathSeparator(path.back()) && real.back() != '/') real += '/';
    return EngineFormOfPath(real, size_t(std::max(size, 0)));
}

}  // namespace

// Either output may be null. The results are in upper case, except for a folder supplied for a
// bare name, which is used as it stands.
void SplitShellPath(const char* pathIn, std::string* folder, std::string* name) {
    std::string path = Upper(pathIn ? pathIn : "");
    size_t start = NameStart(path);
    if (name) *name = path.substr(start);
    if (!folder) return;
    if (start > 0) {
        *folder = path.substr(0, start);
        return;
    }
    // Needs at least one character before the extension: "game.cfg" gets the current directory,
    // while ".cfg" alone gets gDefaultDir.
    std::string tail = path.size() >= 5 ? path.substr(path.size() - 4) : std::string();
    if (tail == ".CFG" || tail == ".KMX") {
        *folder = HostCurrentDir();
        if (folder->empty() || !IsPathSeparator(folder->back())) *folder += '/';
    } else {
        *folder = gDefaultDir;
    }
}

int32_t FindFirstMatch(const char* pattern, std::string* name) {
    if (!pattern || !*pattern) return 0;
    std::string p = pattern;
    size_t start = NameStart(p);
    std::string folder = HostPath(start ? p.substr(0, start) : std::string("."));
    std::string want = p.substr(start);
    DIR* d = ::opendir(folder.c_str());
    if (!d) return 0;
    std::vector<std::string> found;
    while (dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        // WildcardMatch returns 0 for a match, as strcasecmp does. Subdirectories are not filtered
        // out, so they can match too.
        if (HasWildcard(want) ? WildcardMatch(e->d_name, want.c_str()) == 0 : ::strcasecmp(e->d_name, want.c_str()) == 0)
            found.push_back(e->d_name);
    }
    ::closedir(d);
    if (found.empty()) return 0;
    // readdir gives no fixed order; sorting makes the choice repeatable. The order is by bytes, so
    // "B.TXT" comes before "a.txt".
    std::sort(found.begin(), found.end());
    if (name) *name = found.front();
    return 1;
}

// `out` needs room for kLocateFileOut bytes. Wildcards are expanded in the name part only, not in
// the folder.
int32_t LocateFile(const char* name, char* out) {
    if (!name || !*name) return 0;
    std::string n = name;
    std::string real;
    std::string match;
    size_t start = NameStart(n);
    if (HasWildcard(n.substr(start))) {
        if (FindFirstMatch(name, &match)) real = ExistingHostPath(n.substr(0, start) + match);
    } else {
        real = ExistingHostPath(n);
    }
    if (!real.empty()) {
        CopyOut(out, kLocateFileOut, EngineFormOfPath(real, kLocateFileOut));
        return 1;
    }
    std::string expanded = ExpandShortPath(n);
    // The expanded path is used only if it fits whole with its terminator; otherwise the caller
    // gets its own name back.
    CopyOut(out, kLocateFileOut, !expanded.empty() && expanded.size() < size_t(kLocateFileOut) ? expanded : n);
    return 0;
}

int32_t LocateFileShort(const char* path, char* out, int32_t size) {
    if (!path) return 0;
    std::string p = path;
    std::string real = ExistingHostPath(p);
    if (real.empty()) {
        // A member of an existing container: the container's form and the member name.
        if (size_t cut = ContainerLength(path)) {
            std::string container = ExistingHostPath(p.substr(0, cut));
            std::string form = container.empty() ? std::string() : EngineForm({}, container, size);
            std::string member = form + "\\" + p.substr(cut + 1);
            // A member path that would not fit is reported as not found rather than cut, since a
            // shortened name would point to another member.
            if (!form.empty() && member.size() < size_t(std::max(size, 0))) {
                CopyOut(out, size, member);
                return 1;
            }
        }
        return 0;
    }
    std::string form = EngineForm(p, real, size);
    if (form.empty()) return 0;
    CopyOut(out, size, form);
    return 1;
}

int32_t LocateFileCreate(const char* path, char* out, int32_t size) {
    if (!path) return 0;
    // The test protects existing contents, because opening with "wb" would empty the file. If
    // creation fails, the lookup below decides the result.
    if (!HostExists(path)) {
        if (FILE* f = HostOpen(path, "wb")) std::fclose(f);
    }
    return LocateFileShort(path, out, size);
}

// Each line is "description|patterns". For example, "Worlds (*.ZQL)|*.ZQL;*.*" becomes "Worlds
// (*.ZQL *)": the old bracket and the space before it go, and the patterns are joined by spaces. A
// line without a bar is kept unchanged.
std::vector<std::string> FileDialogFilters(const std::string& pairs) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < pairs.size()) {
        size_t end = pairs.find('\n', start);
        if (end == std::string::npos) end = pairs.size();
        std::string line = pairs.substr(start, end - start);
        start = end + 1;
        if (line.empty()) continue;
        size_t bar = line.find('|');
        if (bar == std::string::npos) {
            out.push_back(line);
            continue;
        }
        std::string description = line.substr(0, bar);
        if (!description.empty() && description.back() == ')') {
            size_t open = description.rfind('(');
            if (open != std::string::npos) description.erase(open);
        }
        while (!description.empty() && description.back() == ' ') description.pop_back();
        std::string patterns;
        // `at` may equal the line's length after a trailing semicolon or bar; substr then gives an
        // empty pattern, which is skipped.
        for (size_t at = bar + 1; at <= line.size();) {
            size_t next = line.find(';', at);
            if (next == std::string::npos) next = line.size();
            std::string pattern = line.substr(at, next - at);
            // As a glob, "*.*" would miss names without a dot.
            if (pattern == "*.*") pattern = "*";
            if (!pattern.empty()) patterns += (patterns.empty() ? "" : " ") + pattern;
            at = next + 1;
        }
        out.push_back(description.empty() ? patterns : description + " (" + patterns + ")");
    }
    return out;
}
