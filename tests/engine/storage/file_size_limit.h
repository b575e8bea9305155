// A file-size limit that stands in for a full disk while it stands: writes
// past `bytes` fail with EFBIG instead of raising SIGXFSZ. The process's own
// limit and signal handling come back when it goes, for the tests after.
#pragma once

#include <sys/resource.h>

#include <csignal>

struct FileSizeLimit {
    rlimit kept{};
    void (*handler)(int) = SIG_DFL;
    bool set = false;
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &kept);
        handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{bytes, kept.rlim_max};
        set = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &kept);
        std::signal(SIGXFSZ, handler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
};
