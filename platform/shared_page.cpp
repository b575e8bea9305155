/*
 * Maps one page of a file over memory the caller already holds, and later puts anonymous memory
 * back at the same address.
 */
#include "platform/shared_page.h"

#include "platform/private_folder.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

static void PutPrivatePage(void* where) {
    mmap(where, kSharedPageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
}

static bool Extend(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return false;
    // A longer file keeps its size, since ftruncate would cut off its tail.
    if (st.st_size >= off_t(kSharedPageSize)) return true;
    return ftruncate(fd, off_t(kSharedPageSize)) == 0;
}

bool MapSharedPageFile(const std::string& hostPath, void* where, bool* created) {
    if (created) *created = false;
    // A fixed mapping needs an aligned address: 0x2000 passes, 0x2010 leaves 16 and is refused.
    if (where == nullptr || reinterpret_cast<uintptr_t>(where) % kSharedPageSize != 0) return false;
    bool isNew = false;
    int fd = OpenPrivateFile(hostPath, &isNew);
    if (fd < 0) return false;
    bool ok = Extend(fd);
    if (ok) {
        void* p = mmap(where, kSharedPageSize, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd, 0);
        ok = p == where;
        if (!ok) PutPrivatePage(where);  // a failed fixed mapping may have taken the old one
    }
    close(fd);  // the mapping keeps the file
    if (ok && created) *created = isNew;
    return ok;
}

void UnmapSharedPageFile(void* where) {
    if (where == nullptr) return;
    // Flushed first, because after the next call this address no longer refers to the file.
    msync(where, kSharedPageSize, MS_SYNC);
    PutPrivatePage(where);
}
