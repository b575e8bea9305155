// The reader programs (fw-dxf-read, fw-vrml-read) keep to their own limits:
// 30 seconds of processor time and, outside the address sanitizer (whose
// shadow memory needs the address space), 2 GB of memory. Each reader is
// started on a named pipe, where it waits to open its file once its limits
// are set; they are read from the system's account of the process, and the
// reader is stopped.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/support/test_support.h"

extern char** environ;

namespace {

#ifdef FW_READERS_SANITIZED
constexpr bool kUnderAddressSanitizer = true;
#else
constexpr bool kUnderAddressSanitizer = false;
#endif

// The soft and hard values of a line of /proc/PID/limits ("Max cpu time").
std::string LimitOf(pid_t pid, const std::string& name) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/limits");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(name, 0) == 0) {
            std::string values = line.substr(name.size());
            // The two columns after the name, without the unit.
            const size_t first = values.find_first_not_of(' ');
            const size_t gap = values.find(' ', first);
            const size_t second = values.find_first_not_of(' ', gap);
            const size_t end = values.find(' ', second);
            return values.substr(first, gap - first) + " " + values.substr(second, end - second);
        }
    return "";
}

TEST(ReaderPrograms, KeepToTheirLimits) {
    TempDir dir;
    const std::string pipe = dir.file("WAITING.DXF");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    for (const char* reader : {FW_DXF_READER, FW_VRML_READER}) {
        SCOPED_TRACE(reader);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        std::string program = reader, arg = pipe;
        char* argv[] = {program.data(), arg.data(), nullptr};
        pid_t pid = -1;
        ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // Opening the pipe's other end waits for the reader to open its file.
        const int end = open(pipe.c_str(), O_WRONLY);
        EXPECT_GE(end, 0);
        EXPECT_EQ(LimitOf(pid, "Max cpu time"), "30 30");
        EXPECT_EQ(LimitOf(pid, "Max address space"), kUnderAddressSanitizer ? "unlimited unlimited" : "2147483648 2147483648");
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        if (end >= 0) close(end);
    }
}

}  // namespace
