#include "devices/reader_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

// The address sanitizer reserves its shadow memory at start: a limit on the
// address space would stop a reader before it reads (GCC and clang tell
// of the sanitizer each in its own way).
#if defined(__SANITIZE_ADDRESS__)
#define FW_READER_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FW_READER_UNDER_ASAN 1
#endif
#endif
#ifdef FW_READER_UNDER_ASAN
constexpr bool kUnderAddressSanitizer = true;
#else
constexpr bool kUnderAddressSanitizer = false;
#endif

namespace {

double Now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

// The processor time the reader `pid` has used so far, in seconds (-1 when
// it cannot be read, as once the reader has ended).
double ReaderCpuSeconds(pid_t pid) {
    clockid_t clock{};
    timespec t{};
    if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &t) != 0) return -1;
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

// How often the reader's processor time is looked at while it writes nothing.
constexpr int kReaderCheckMs = 250;

}  // namespace

std::string ReaderProgramPath(const char* name, const char* buildPath) {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        std::string dir(self, size_t(n));
        dir = dir.substr(0, dir.rfind('/') + 1);
        std::string here = dir + name;
        if (access(here.c_str(), X_OK) == 0) return here;
    }
    if (buildPath && access(buildPath, X_OK) == 0) return buildPath;
    return {};
}

std::string RunReaderProgram(const std::string& reader, const char* path, int seconds, int64_t maxBytes,
                             const char* what, std::string& out) {
    const std::string kind = what;
    if (reader.empty()) return "the " + kind + " reader program is missing";
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return "no pipe for the " + kind + " reader";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string program = reader, arg = path;
    char* argv[] = {program.data(), arg.data(), nullptr};
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return "the " + kind + " reader cannot be started";
    }
    std::string why;
    // The reader's time is its processor time, not the clock's: on a busy
    // machine a reader that works gets its share late, and only one that
    // uses up its seconds, or that stands still (neither writing nor
    // working) for as long, took too long.
    double cpu = 0, lastProgress = Now();
    char buf[65536];
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        int ready = poll(&p, 1, kReaderCheckMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) {
            why = "the " + kind + " reader cannot be read";
            break;
        }
        if (ready == 0) {
            const double used = ReaderCpuSeconds(pid);
            if (used > cpu) cpu = used, lastProgress = Now();
            if (cpu >= seconds || Now() - lastProgress >= seconds) {
                why = "the " + kind + " reader took too long";
                break;
            }
            continue;
        }
        lastProgress = Now();
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (int64_t(out.size()) + n > maxBytes) {
            why = "the " + kind + " is too large";
            break;
        }
        out.append(buf, size_t(n));
    }
    close(fds[0]);
    if (!why.empty()) kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A reader stopped by its own limit of processor time took too long.
    if (why.empty() && WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU) why = "the " + kind + " reader took too long";
    // The reader refused the file or stopped inside its library.
    if (why.empty() && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) why = "it is damaged or cut short";
    return why;
}

bool WriteReplyToStdout(const std::string& s) {
    const char* p = s.data();
    size_t left = s.size();
    while (left) {
        ssize_t n = write(STDOUT_FILENO, p, left);
        if (n <= 0) return false;
        p += n;
        left -= size_t(n);
    }
    return true;
}

void KeepReaderLimits(int seconds, uint64_t memoryBytes) {
    rlimit cpu{rlim_t(seconds), rlim_t(seconds)};
    setrlimit(RLIMIT_CPU, &cpu);
    if (!kUnderAddressSanitizer) {
        rlimit memory{rlim_t(memoryBytes), rlim_t(memoryBytes)};
        setrlimit(RLIMIT_AS, &memory);
    }
}
