/*
 * Makes or opens folders and files that belong to the effective user and are closed to everyone
 * else. Each is made if missing and then checked as it stands, whoever made it.
 */
#include "platform/private_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

bool MakeFolderPrivate(const std::string& path) {
    if (path.empty()) return false;
    ::mkdir(path.c_str(), 0700);
    struct stat st {};
    // The result of mkdir is not needed, as this check decides; lstat looks at a link itself, so a
    // link to a folder fails S_ISDIR.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
    return (st.st_mode & 077) == 0 || ::chmod(path.c_str(), 0700) == 0;
}

std::string PrivateRuntimeFolder(const std::string& name) {
    std::string base;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
        base = runtime;
    } else {
        base = "/tmp/fablewick-" + std::to_string(::geteuid());
        if (!MakeFolderPrivate(base)) return {};
    }
    std::string folder = base + "/" + name;
    return MakeFolderPrivate(folder) ? folder : std::string();
}

int OpenPrivateFile(const std::string& path, bool* created) {
    if (created) *created = false;
    if (path.empty()) return -1;
    int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    bool isNew = false;
    if (fd < 0 && errno == ENOENT) {
        // With O_EXCL, a file that appears after the first open makes this one fail, so isNew is
        // true only for a file made here.
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        isNew = fd >= 0;
    }
    if (fd < 0) return -1;
    struct stat st {};
    // fstat examines the open descriptor, so the file checked is the one returned.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        ::close(fd);
        return -1;
    }
    if (created) *created = isNew;
    return fd;
}
