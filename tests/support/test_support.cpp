/*
 * Gives tests scratch folders and environment changes that destructors undo, whole-file byte
 * access, and a time limit for each test. When a test starts, the listener copies its name into a
 * static buffer and arms a processor-time timer and a clock timer. Whichever runs out first raises
 * a signal whose handler prints that name and ends the process; a test that finishes disarms both.
 */
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

// mkdtemp replaces the six X's in place, so it needs a writable, null-terminated copy of the
// template.
TempDir::TempDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "fwtestXXXXXX").string();
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back(0);
    if (!::mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
}

TempDir::~TempDir() {
    // With an error code, remove_all reports a failed removal without throwing out of the
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

UserDataHome::UserDataHome() {
    // The value is copied before setenv can invalidate getenv's pointer; `had_` tells an empty
    // variable from an unset one.
    if (const char* v = std::getenv("XDG_DATA_HOME")) {
        kept_ = v;
        had_ = true;
    }
    ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
}

UserDataHome::~UserDataHome() {
    if (had_) ::setenv("XDG_DATA_HOME", kept_.c_str(), 1);
    else ::unsetenv("XDG_DATA_HOME");
}

EnvironmentSetting::EnvironmentSetting(const char* name, const char* value) : name_(name) {
    if (const char* v = std::getenv(name)) {
        kept_ = v;
        had_ = true;
    }
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
}

EnvironmentSetting::~EnvironmentSetting() {
    if (had_) ::setenv(name_.c_str(), kept_.c_str(), 1);
    else ::unsetenv(name_.c_str());
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool FileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

std::string BuildDataDir() { return FW_BUILD_DATA_DIR; }
std::string TestDataDir() { return FW_TEST_DATA_DIR; }
std::string SourceDir() { return FW_SOURCE_DIR; }

namespace {

// Filled before the timers start, so the signal handler needs no allocation; the name has no
// terminating null and is cut at 512 bytes.
char gRunningTest[512];
size_t gRunningTestLength;

// How many times its processor time a test may take on the clock: a test
// that waits with nothing happening (a blocked read, a lost event) is ended
// by the clock, one that works too long by its processor time.
constexpr unsigned kClockPerProcessorSecond = FW_TEST_CLOCK_PER_PROCESSOR_SECOND;

void Say(const char* text, size_t length) { (void)!::write(2, text, length); }

// Runs as a signal handler, hence bare write and _exit; no destructors or exit routines run.
void TestTookTooLong(int signal) {
    static const char kWorked[] = "\nThis test used up its processor time: ";
    static const char kWaited[] = "\nThis test waited too long with nothing happening: ";
    if (signal == SIGPROF) Say(kWorked, sizeof kWorked - 1);
    else Say(kWaited, sizeof kWaited - 1);
    Say(gRunningTest, gRunningTestLength);
    Say("\n", 1);
    ::_exit(1);
}

// The running test's limits: `seconds` of the process's processor time, and
// kClockPerProcessorSecond times as many on the clock.
void Watch(unsigned seconds) {
    // The interval stays zero, so the timer fires once. With 60 seconds and a factor of 10, the
    // clock alarm comes after 600.
    itimerval limit{};
    limit.it_value.tv_sec = time_t(seconds);
    ::setitimer(ITIMER_PROF, &limit, nullptr);
    ::alarm(seconds * kClockPerProcessorSecond);
}

class Watchdog : public ::testing::EmptyTestEventListener {
public:
    explicit Watchdog(unsigned seconds) : seconds_(seconds) {}
    void OnTestStart(const ::testing::TestInfo& info) override {
        std::string name = std::string(info.test_suite_name()) + "." + info.name();
        gRunningTestLength = std::min(name.size(), sizeof gRunningTest);
        std::memcpy(gRunningTest, name.data(), gRunningTestLength);
        Watch(seconds_);
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        ::alarm(0);
        const itimerval off{};
        ::setitimer(ITIMER_PROF, &off, nullptr);
    }

private:
    unsigned seconds_;
};

}  // namespace

// The handlers go in before a test can arm a timer; the listener list owns the new Watchdog.
void InstallTestWatchdog(unsigned seconds) {
    struct sigaction action {};
    action.sa_handler = TestTookTooLong;
    ::sigaction(SIGALRM, &action, nullptr);
    ::sigaction(SIGPROF, &action, nullptr);
    ::testing::UnitTest::GetInstance()->listeners().Append(new Watchdog(seconds));
}

// Replaces both running timers, counting afresh from this call; the next test's start restores the
// usual limit.
void WatchTestProcessorTime(unsigned seconds) { Watch(seconds); }
