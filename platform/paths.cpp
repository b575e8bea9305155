#include "platform/paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>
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

std::string MakeUniqueTempFile(const std::string& folder, const char* prefix) {
    std::string dir = folder;
    if (dir.empty()) {
        const char* t = std::getenv("TMPDIR");
        dir = (t && *t) ? t : "/tmp";
    } else {
        dir = HostPath(dir);
    }
    if (dir.back() != '/') dir += '/';
    std::string templ = dir + (prefix ? prefix : "fw") + "XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    int fd = ::mkstemp(buf.data());
    if (fd < 0) return {};
    ::close(fd);
    return buf.data();
}
