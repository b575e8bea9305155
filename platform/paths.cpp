#include "platform/paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <vector>

namespace {

bool Exists(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0;
}

// The entry of `dir` named `name`, exactly or without regard to case.
std::string MatchEntry(const std::string& dir, const std::string& name) {
    std::string exact = dir.empty() ? name : (dir == "/" ? "/" + name : dir + "/" + name);
    if (Exists(exact)) return name;
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return {};
    std::string found;
    while (dirent* e = ::readdir(d)) {
        if (::strcasecmp(e->d_name, name.c_str()) == 0) {
            found = e->d_name;
            break;
        }
    }
    ::closedir(d);
    return found;
}

}  // namespace

std::string HostPath(const std::string& enginePath) {
    std::string p = enginePath;
    if (p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':') p.erase(0, 2);
    bool rooted = !p.empty() && (p[0] == '\\' || p[0] == '/');
    std::vector<std::string> parts;
    std::string cur;
    for (char c : p) {
        if (c == '\\' || c == '/') {
            if (!cur.empty()) parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) parts.push_back(cur);

    std::string out = rooted ? "/" : "";
    bool resolving = true;
    for (const std::string& part : parts) {
        std::string name = part;
        if (resolving && part != "." && part != "..") {
            std::string m = MatchEntry(out, part);
            if (m.empty()) resolving = false;
            else name = m;
        }
        if (!out.empty() && out.back() != '/') out += '/';
        out += name;
    }
    if (out.empty()) out = rooted ? "/" : ".";
    // Keep a trailing separator: callers form folder paths with it.
    if (!p.empty() && (p.back() == '\\' || p.back() == '/') && out.back() != '/') out += '/';
    return out;
}

std::string ExistingHostPath(const std::string& enginePath) {
    std::string h = HostPath(enginePath);
    char buf[PATH_MAX];
    if (!::realpath(h.c_str(), buf)) return {};
    return buf;
}

size_t FindMemberSeparator(const std::string& path, const char* ext) {
    size_t n = std::char_traits<char>::length(ext);
    for (size_t i = 0; i + n < path.size(); ++i) {
        if (::strncasecmp(path.c_str() + i, ext, n) == 0 && IsPathSeparator(path[i + n])) return i;
    }
    return std::string::npos;
}

FILE* HostOpen(const std::string& enginePath, const char* mode) {
    return std::fopen(HostPath(enginePath).c_str(), mode);
}

bool HostExists(const std::string& enginePath) { return Exists(HostPath(enginePath)); }

bool HostIsReadOnly(const std::string& enginePath) {
    std::string h = HostPath(enginePath);
    return Exists(h) && ::access(h.c_str(), W_OK) != 0;
}

int HostRemove(const std::string& enginePath) { return std::remove(HostPath(enginePath).c_str()); }

int HostRename(const std::string& from, const std::string& to) {
    return std::rename(HostPath(from).c_str(), HostPath(to).c_str());
}

std::string HostCurrentDir() {
    char buf[PATH_MAX];
    if (!::getcwd(buf, sizeof buf)) return ".";
    return buf;
}

std::string SystemTempFolder() {
    const char* t = std::getenv("TMPDIR");
    return (t && *t) ? t : "/tmp";
}

namespace {

// The process id in a temporary file's name, 0 when the name is not one of ours.
pid_t TempFileOwner(const char* name) {
    size_t n = std::char_traits<char>::length(kTempFilePrefix);
    if (std::strncmp(name, kTempFilePrefix, n) != 0) return 0;
    const char* p = name + n;
    long pid = 0;
    const char* digits = p;
    while (*p >= '0' && *p <= '9' && pid < 100000000) pid = pid * 10 + (*p++ - '0');
    if (p == digits || *p != '-') return 0;
    return static_cast<pid_t>(pid);
}

bool ProcessRuns(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// Folders this process has already swept (host paths).
std::set<std::string>& SweptFolders() {
    static std::set<std::string> swept;
    return swept;
}

// The folder of a new temporary name, swept when this process first uses it.
std::string TempParent(const std::string& folder) {
    std::string dir = folder.empty() ? SystemTempFolder() : HostPath(folder);
    std::string key = dir;
    if (key.size() > 1 && key.back() == '/') key.pop_back();
    if (!SweptFolders().count(key)) SweepStaleTempFiles(key);
    if (dir.back() != '/') dir += '/';
    return dir;
}

std::string TempStem(const char* kind) {
    return std::string(kTempFilePrefix) + std::to_string(::getpid()) + "-" + (kind ? kind : "file") + "-XXXXXX";
}

}  // namespace

int SweepStaleTempFiles(const std::string& folder) {
    std::string dir = folder.empty() ? SystemTempFolder() : HostPath(folder);
    if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    SweptFolders().insert(dir);
    DIR* d = ::opendir(dir.c_str());
    if (!d) return 0;
    int removed = 0;
    const pid_t self = ::getpid();
    while (dirent* e = ::readdir(d)) {
        pid_t owner = TempFileOwner(e->d_name);
        if (owner <= 0 || owner == self || ProcessRuns(owner)) continue;
        std::string file = dir + "/" + e->d_name;
        struct stat st;
        if (::lstat(file.c_str(), &st) != 0) continue;
        std::error_code ec;
        if (S_ISREG(st.st_mode) && ::unlink(file.c_str()) == 0) ++removed;
        else if (S_ISDIR(st.st_mode) && std::filesystem::remove_all(file, ec) > 0 && !ec) ++removed;
    }
    ::closedir(d);
    return removed;
}

bool IsOwnTempName(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && IsPathSeparator(p.back())) p.pop_back();
    size_t cut = p.find_last_of("\\/");
    return TempFileOwner(p.c_str() + (cut == std::string::npos ? 0 : cut + 1)) == ::getpid();
}

std::string MakeUniqueTempFolder(const std::string& folder, const char* kind) {
    std::string templ = TempParent(folder) + TempStem(kind);
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) return {};
    return buf.data();
}

std::string MakeUniqueTempFile(const std::string& folder, const char* kind, const char* extension) {
    std::string ext = extension ? extension : "";
    // The name must never end in a digit (see kTempFilePrefix).
    assert(!ext.empty() && !std::isdigit(static_cast<unsigned char>(ext.back())));
    std::string templ = TempParent(folder) + TempStem(kind) + ext;
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    int fd = ::mkstemps(buf.data(), static_cast<int>(ext.size()));
    if (fd < 0) return {};
    ::close(fd);
    return buf.data();
}
