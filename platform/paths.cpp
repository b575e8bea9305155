#include "platform/paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace {

bool Exists(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0;
}

std::string Join(const std::string& dir, const std::string& name) {
    return dir.empty() ? name : (dir == "/" ? "/" + name : dir + "/" + name);
}

// Folders already listed for look-ups without regard to case, each with its
// identity and change time when listed. A listing is used again while the
// folder's change time is the same; the program's own creations, removals and
// renames forget them all.
struct T_LISTING {
    dev_t device;
    ino_t inode;
    struct timespec changed;
    std::vector<std::string> names;
};
std::mutex gListingMutex;
std::map<std::string, T_LISTING> gListings;

void ForgetLookups() {
    std::lock_guard<std::mutex> lock(gListingMutex);
    gListings.clear();
}

bool SameFolder(const T_LISTING& l, const struct stat& st) {
    return l.device == st.st_dev && l.inode == st.st_ino && l.changed.tv_sec == st.st_mtim.tv_sec &&
           l.changed.tv_nsec == st.st_mtim.tv_nsec;
}

// The entry of `dir` named `name`, exactly or without regard to case.
std::string MatchEntry(const std::string& dir, const std::string& name) {
    if (Exists(Join(dir, name))) return name;
    const std::string folder = dir.empty() ? "." : dir;
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0) return {};
    std::lock_guard<std::mutex> lock(gListingMutex);
    auto it = gListings.find(folder);
    if (it == gListings.end() || !SameFolder(it->second, st)) {
        DIR* d = ::opendir(folder.c_str());
        if (!d) return {};
        T_LISTING listing{st.st_dev, st.st_ino, st.st_mtim, {}};
        while (dirent* e = ::readdir(d)) listing.names.emplace_back(e->d_name);
        ::closedir(d);
        it = gListings.insert_or_assign(folder, std::move(listing)).first;
    }
    for (const std::string& entry : it->second.names)
        if (::strcasecmp(entry.c_str(), name.c_str()) == 0) return entry;
    return {};
}

// ---- short forms ------------------------------------------------------------------------------

// The folders given a short form (F = index + 1) and, per folder, the names
// given one (N = index + 1) with the extension each short name carries.
struct T_SHORTFOLDER {
    std::string path;  // without a trailing '/' ("" for the root)
    std::vector<std::string> names;
    std::vector<std::string> extensions;
};
std::vector<T_SHORTFOLDER>& ShortFolders() {
    static std::vector<T_SHORTFOLDER> folders;
    return folders;
}

// Characters the engine reads as separators or drive marks, and control characters.
bool MisreadInEngine(const std::string& text) {
    for (unsigned char c : text)
        if (c == '\\' || c == ':' || c < 0x20 || c == 0x7F) return true;
    return false;
}

// The extension a short name keeps: from the name's last dot (not a leading
// one), when it holds nothing the engine would misread.
std::string ShortExtension(const std::string& name) {
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return {};
    std::string ext = name.substr(dot);
    return MisreadInEngine(ext) || ext.find('/') != std::string::npos ? std::string() : ext;
}

size_t ShortFolderNumber(const std::string& folder) {
    auto& folders = ShortFolders();
    for (size_t i = 0; i < folders.size(); ++i)
        if (folders[i].path == folder) return i + 1;
    folders.push_back({folder, {}, {}});
    return folders.size();
}

size_t ShortNameNumber(T_SHORTFOLDER& f, const std::string& name) {
    for (size_t i = 0; i < f.names.size(); ++i)
        if (f.names[i] == name) return i + 1;
    f.names.push_back(name);
    f.extensions.push_back(ShortExtension(name));
    return f.names.size();
}

// Reads "~digits" at `at`, ending at a separator or the end; 0 when absent.
size_t ShortNumberAt(const std::string& p, size_t at, size_t* end) {
    if (at >= p.size() || p[at] != '~') return 0;
    size_t i = at + 1;
    size_t n = 0;
    while (i < p.size() && std::isdigit(static_cast<unsigned char>(p[i])) && n < 100000000) n = n * 10 + size_t(p[i++] - '0');
    if (i == at + 1) return 0;
    *end = i;
    return n;
}

}  // namespace

std::string EngineFormOfPath(const std::string& hostPath, size_t capacity) {
    if (hostPath.size() < capacity && !MisreadInEngine(hostPath)) return hostPath;
    size_t cut = hostPath.find_last_of('/');
    std::string folder = cut == std::string::npos ? std::string() : hostPath.substr(0, cut);
    std::string name = cut == std::string::npos ? hostPath : hostPath.substr(cut + 1);
    size_t f = ShortFolderNumber(folder);
    std::string form = "/~" + std::to_string(f) + "/";
    // The name stays when the engine's upper-casing cannot make it another file's.
    bool lower = std::any_of(name.begin(), name.end(), [](char c) { return std::islower(static_cast<unsigned char>(c)); });
    if (form.size() + name.size() < capacity && !MisreadInEngine(name) && !lower) return form + name;
    T_SHORTFOLDER& entry = ShortFolders()[f - 1];
    size_t n = ShortNameNumber(entry, name);
    form += "~" + std::to_string(n) + entry.extensions[n - 1];
    return form.size() < capacity ? form : std::string();
}

namespace {

// Splits a short form into the long path it stands for (taken as it is) and
// the rest of `p` after it; false when `p` does not start with one.
bool SplitShortForm(const std::string& p, std::string* prefix, std::string* rest) {
    if (p.size() < 3 || !IsPathSeparator(p[0])) return false;
    size_t end = 0;
    size_t f = ShortNumberAt(p, 1, &end);
    auto& folders = ShortFolders();
    if (f == 0 || f > folders.size() || (end < p.size() && !IsPathSeparator(p[end]))) return false;
    const T_SHORTFOLDER& entry = folders[f - 1];
    *prefix = entry.path.empty() ? "/" : entry.path;
    *rest = p.substr(end);
    // A short name in that folder, its extension in any case.
    size_t nameEnd = 0;
    size_t n = ShortNumberAt(p, end + 1, &nameEnd);
    if (n >= 1 && n <= entry.names.size()) {
        const std::string& ext = entry.extensions[n - 1];
        size_t stop = nameEnd + ext.size();
        if (stop <= p.size() && ::strncasecmp(p.c_str() + nameEnd, ext.c_str(), ext.size()) == 0 &&
            (stop == p.size() || IsPathSeparator(p[stop]))) {
            *prefix = entry.path + "/" + entry.names[n - 1];
            *rest = p.substr(stop);
        }
    }
    return true;
}

}  // namespace

std::string ExpandShortPath(const std::string& p) {
    std::string prefix, rest;
    if (!SplitShortForm(p, &prefix, &rest)) return {};
    for (char& c : rest)
        if (c == '\\') c = '/';
    if (prefix == "/" && !rest.empty()) rest.erase(0, 1);
    return prefix + rest;
}

std::string HostPath(const std::string& enginePath) {
    std::string p = enginePath;
    // A short form's long path is taken as it is: its names may hold what the
    // engine would read as separators.
    std::string out;
    if (!SplitShortForm(enginePath, &out, &p)) {
        if (p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':') p.erase(0, 2);
        out = !p.empty() && (p[0] == '\\' || p[0] == '/') ? "/" : "";
    }
    const bool rooted = !out.empty();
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

    // The path as written, when it exists, is its own match.
    std::string written = out;
    for (const std::string& part : parts) {
        if (!written.empty() && written.back() != '/') written += '/';
        written += part;
    }
    const bool trailing = !p.empty() && (p.back() == '\\' || p.back() == '/');
    if (!written.empty() && Exists(written)) {
        if (trailing && written.back() != '/') written += '/';
        return written;
    }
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
    if (trailing && out.back() != '/') out += '/';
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
        if (::strncasecmp(path.c_str() + i, ext, n) != 0 || !IsPathSeparator(path[i + n])) continue;
        // A folder named like a container is a folder: only a container file
        // (or one not made yet) has members.
        struct stat st;
        if (::stat(HostPath(path.substr(0, i + n)).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
        return i;
    }
    return std::string::npos;
}


// ---- opening inside a folder without following links ------------------------------------------

namespace {

// The components of a relative path; false for an absolute path or a "..".
bool SplitRelative(const std::string& relative, std::vector<std::string>* parts) {
    if (relative.empty() || IsPathSeparator(relative[0])) return false;
    std::string cur;
    for (size_t i = 0; i <= relative.size(); ++i) {
        if (i == relative.size() || IsPathSeparator(relative[i])) {
            if (cur == "..") return false;
            if (!cur.empty() && cur != ".") parts->push_back(cur);
            cur.clear();
        } else {
            cur += relative[i];
        }
    }
    return !parts->empty();
}

// The entry of the open folder `fd` named `name`: exactly, else the first
// equal to it without regard to case; empty when none.
std::string MatchEntryAt(int fd, const std::string& name) {
    struct stat st;
    if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return name;
    int listing = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return {};
    DIR* d = ::fdopendir(listing);
    if (!d) {
        ::close(listing);
        return {};
    }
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

// Walks the folders of `parts` but the last inside `folderFd`: the last
// folder's descriptor (a new one) and the last name as matched, else -1.
int WalkToParent(int folderFd, const std::vector<std::string>& parts, std::string* name) {
    int fd = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    for (size_t i = 0; fd >= 0 && i + 1 < parts.size(); ++i) {
        std::string entry = MatchEntryAt(fd, parts[i]);
        int next = ::openat(fd, (entry.empty() ? parts[i] : entry).c_str(),
                            O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        int e = errno;
        ::close(fd);
        errno = e;
        fd = next;
    }
    if (fd < 0) {
        // A link where a folder should be: O_DIRECTORY | O_NOFOLLOW reports ENOTDIR.
        if (errno == ENOTDIR) errno = ELOOP;
        return -1;
    }
    std::string entry = MatchEntryAt(fd, parts.back());
    *name = entry.empty() ? parts.back() : entry;
    return fd;
}

// open(2) flags of an fopen mode, and the mode fdopen takes; false for a
// mode fopen refuses.
bool ModeFlags(const char* mode, int* flags, std::string* fdMode) {
    if (!mode) return false;
    bool plus = std::strchr(mode, '+') != nullptr, excl = std::strchr(mode, 'x') != nullptr;
    switch (mode[0]) {
        case 'r': *flags = plus ? O_RDWR : O_RDONLY; break;
        case 'w': *flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC; break;
        case 'a': *flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
        default: return false;
    }
    if (excl && mode[0] != 'r') *flags |= O_EXCL;
    *fdMode = std::string(1, mode[0]) + (plus ? "+" : "");
    return true;
}

}  // namespace

int OpenParentBeneath(int folderFd, const std::string& relative, std::string* name) {
    std::vector<std::string> parts;
    if (!SplitRelative(relative, &parts)) {
        errno = EACCES;
        return -1;
    }
    return WalkToParent(folderFd, parts, name);
}

int OpenBeneath(int folderFd, const std::string& relative, int flags, mode_t mode) {
    std::string name;
    int parent = OpenParentBeneath(folderFd, relative, &name);
    if (parent < 0) return -1;
    // Non-blocking, so that a pipe or a device is refused rather than waited on.
    int fd = ::openat(parent, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, mode);
    int e = errno;
    ::close(parent);
    if (fd < 0) {
        errno = e;
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return -1;
    }
    if (!(flags & O_NONBLOCK)) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (flags & O_CREAT) ForgetLookups();
    return fd;
}

FILE* FopenBeneath(int folderFd, const std::string& relative, const char* mode) {
    int flags = 0;
    std::string fdMode;
    if (!ModeFlags(mode, &flags, &fdMode)) {
        errno = EINVAL;
        return nullptr;
    }
    int fd = OpenBeneath(folderFd, relative, flags);
    if (fd < 0) return nullptr;
    FILE* f = ::fdopen(fd, fdMode.c_str());
    if (!f) ::close(fd);
    return f;
}

int RemoveBeneath(int folderFd, const std::string& relative) {
    std::string name;
    int parent = OpenParentBeneath(folderFd, relative, &name);
    if (parent < 0) return -1;
    int r = ::unlinkat(parent, name.c_str(), 0);
    if (r != 0 && errno == EISDIR) r = ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
    int e = errno;
    ::close(parent);
    ForgetLookups();
    errno = e;
    return r;
}

int RenameBeneath(int fromFolderFd, const std::string& from, int toFolderFd, const std::string& to) {
    std::string fromName, toName;
    int a = OpenParentBeneath(fromFolderFd, from, &fromName);
    if (a < 0) return -1;
    int b = OpenParentBeneath(toFolderFd, to, &toName);
    int r = b < 0 ? -1 : ::renameat(a, fromName.c_str(), b, toName.c_str());
    int e = errno;
    ::close(a);
    if (b >= 0) ::close(b);
    ForgetLookups();
    errno = e;
    return r;
}

bool PathBelow(const std::string& folder, const std::string& host, std::string* relative) {
    std::string f = folder;
    while (f.size() > 1 && f.back() == '/') f.pop_back();
    if (f.empty() || f[0] != '/') return false;
    if (f != "/") f += '/';
    if (host.size() <= f.size() || host.compare(0, f.size(), f) != 0) return false;
    *relative = host.substr(f.size());
    return true;
}

// ---- confined opening -------------------------------------------------------------------------

namespace {

struct T_CONFINED {
    int fd = -1;
    std::string roots[2];                    // the folder's canonical path, and as spelt
    const std::set<std::string>* allowed = nullptr;
    bool outside = false;
    std::vector<std::string> temps;          // temporary files and folders made meanwhile
};
thread_local T_CONFINED* gConfined;

void NoteTemp(const std::string& path) {
    if (gConfined && !path.empty()) gConfined->temps.push_back(path);
}

FILE* ConfinedOpen(const std::string& enginePath, const char* mode) {
    std::string host = HostPath(enginePath);
    if (!host.empty() && host[0] != '/') host = Join(HostCurrentDir(), host);
    std::string relative;
    for (const std::string& root : gConfined->roots)
        if (!root.empty() && PathBelow(root, host, &relative)) return FopenBeneath(gConfined->fd, relative, mode);
    bool open = gConfined->outside;
    for (const std::string& temp : gConfined->temps)
        open = open || host == temp || PathBelow(temp, host, &relative);
    if (!open && gConfined->allowed) {
        std::error_code ec;
        std::string canonical = std::filesystem::weakly_canonical(host, ec).string();
        open = !ec && gConfined->allowed->count(canonical);
    }
    if (!open) {
        errno = EACCES;
        return nullptr;
    }
    // A file opened only to be read must be a regular one (a named pipe
    // would block the open).
    if (std::strcmp(mode, "rb") == 0 || std::strcmp(mode, "r") == 0) return OpenRegularFileForReading(host);
    return std::fopen(host.c_str(), mode);
}

}  // namespace

bool BeginConfinement(const T_CONFINEMENT& confinement) {
    if (gConfined) return false;
    std::string folder = ExistingHostPath(confinement.folder);
    int fd = folder.empty() ? -1 : ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    gConfined = new T_CONFINED;
    gConfined->fd = fd;
    gConfined->roots[0] = folder;
    if (!confinement.spelt.empty()) {
        std::string spelt = HostPath(confinement.spelt);
        if (!spelt.empty() && spelt[0] == '/' && spelt != folder) gConfined->roots[1] = spelt;
    }
    gConfined->allowed = confinement.allowed;
    gConfined->outside = confinement.outside;
    return true;
}

void EndConfinement() {
    if (!gConfined) return;
    ::close(gConfined->fd);
    delete gConfined;
    gConfined = nullptr;
}

bool ConfinementInForce() { return gConfined != nullptr; }

namespace {
std::string gDefaultWorldFolderOverride;
}

std::string UseDefaultWorldFolder(const std::string& folder) {
    std::string before = gDefaultWorldFolderOverride;
    gDefaultWorldFolderOverride = folder;
    return before;
}

std::string DefaultWorldFolder() {
    if (!gDefaultWorldFolderOverride.empty()) {
        std::error_code ec;
        if (std::filesystem::create_directories(gDefaultWorldFolderOverride, ec))
            ::chmod(gDefaultWorldFolderOverride.c_str(), 0700);
        if (ec || !std::filesystem::is_directory(gDefaultWorldFolderOverride, ec)) return {};
        return gDefaultWorldFolderOverride + "/";
    }
    const char* data = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    std::string base = data && data[0] == '/' ? data : home && home[0] == '/' ? std::string(home) + "/.local/share" : "";
    if (base.empty()) return {};
    std::string folder = base + "/" + kDefaultWorldFolderName;
    std::error_code ec;
    if (std::filesystem::create_directories(folder, ec)) ::chmod(folder.c_str(), 0700);
    if (ec || !std::filesystem::is_directory(folder, ec)) return {};
    return folder + "/";
}

std::string ReopenPathOf(FILE* f) { return "/proc/self/fd/" + std::to_string(::fileno(f)); }

FILE* HostOpen(const std::string& enginePath, const char* mode) {
    FILE* f = gConfined ? ConfinedOpen(enginePath, mode) : std::fopen(HostPath(enginePath).c_str(), mode);
    if (f && std::strpbrk(mode, "wa+")) ForgetLookups();
    return f;
}

FILE* OpenRegularFileForReading(const std::string& hostPath) {
    // O_NONBLOCK: the open of a named pipe with no writer returns at once.
    int fd = ::open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    int refusal = 0;
    if (::fstat(fd, &st) != 0) refusal = errno;
    else if (S_ISDIR(st.st_mode)) refusal = EISDIR;
    else if (!S_ISREG(st.st_mode)) refusal = ENXIO;
    // Reads of a regular file then block as usual (of the flags F_SETFL
    // sets, the open gave only O_NONBLOCK).
    if (refusal == 0 && ::fcntl(fd, F_SETFL, 0) != 0) refusal = errno;
    FILE* f = refusal == 0 ? ::fdopen(fd, "rb") : nullptr;
    if (f == nullptr) {
        if (refusal == 0) refusal = errno;
        ::close(fd);
        errno = refusal;
    }
    return f;
}

FILE* HostOpenForReading(const std::string& enginePath) {
    return gConfined ? ConfinedOpen(enginePath, "rb") : OpenRegularFileForReading(HostPath(enginePath));
}

bool HostExists(const std::string& enginePath) { return Exists(HostPath(enginePath)); }

bool HostIsReadOnly(const std::string& enginePath) {
    std::string h = HostPath(enginePath);
    return Exists(h) && ::access(h.c_str(), W_OK) != 0;
}

int HostRemove(const std::string& enginePath) {
    int result = std::remove(HostPath(enginePath).c_str());
    ForgetLookups();
    return result;
}

int HostRename(const std::string& from, const std::string& to) {
    int result = std::rename(HostPath(from).c_str(), HostPath(to).c_str());
    ForgetLookups();
    return result;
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
    NoteTemp(buf.data());
    return buf.data();
}

namespace {

// Creates the file; its descriptor (-1 on failure) and path.
int CreateUniqueTempFile(const std::string& folder, const char* kind, const char* extension, std::string* path) {
    std::string ext = extension ? extension : "";
    // The name must never end in a digit (see kTempFilePrefix).
    assert(!ext.empty() && !std::isdigit(static_cast<unsigned char>(ext.back())));
    std::string templ = TempParent(folder) + TempStem(kind) + ext;
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    int fd = ::mkstemps(buf.data(), static_cast<int>(ext.size()));
    path->assign(fd < 0 ? "" : buf.data());
    if (fd >= 0) NoteTemp(*path);
    return fd;
}

}  // namespace

std::string MakeUniqueTempFile(const std::string& folder, const char* kind, const char* extension) {
    std::string path;
    int fd = CreateUniqueTempFile(folder, kind, extension, &path);
    if (fd >= 0) ::close(fd);
    return path;
}

FILE* OpenUniqueTempFile(const std::string& folder, const char* kind, const char* extension, std::string* path) {
    int fd = CreateUniqueTempFile(folder, kind, extension, path);
    if (fd < 0) return nullptr;
    FILE* f = ::fdopen(fd, "wb");
    if (!f) {
        ::close(fd);
        ::unlink(path->c_str());
        path->clear();
    }
    return f;
}
