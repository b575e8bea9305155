// Helpers shared by the tests: a temporary folder per test, whole-file access,
// and the headless host pointed at that folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A fresh folder, removed with its contents when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// XDG_DATA_HOME pointed at a fresh folder while this stands (the user's data
// folder, where the program puts what the user adds), then put back.
class UserDataHome {
public:
    UserDataHome();
    ~UserDataHome();
    UserDataHome(const UserDataHome&) = delete;
    UserDataHome& operator=(const UserDataHome&) = delete;
    TempDir dir;

private:
    std::string kept_;
    bool had_ = false;
};

// An environment variable set (or, with a null value, removed) while this
// stands, then put back as it was.
class EnvironmentSetting {
public:
    EnvironmentSetting(const char* name, const char* value);
    ~EnvironmentSetting();
    EnvironmentSetting(const EnvironmentSetting&) = delete;
    EnvironmentSetting& operator=(const EnvironmentSetting&) = delete;

private:
    std::string name_, kept_;
    bool had_ = false;
};

std::vector<uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
bool FileExists(const std::string& path);

// The folder the build wrote the shipped files to.
std::string BuildDataDir();
// Sources of small fixtures.
std::string TestDataDir();
// The root of the source tree.
std::string SourceDir();

// Ends the process with a message naming the test when one test uses more
// than the given seconds of the process's processor time, or waits ten times
// as long on the clock: the tests of a suite share a process, so a hang is
// caught per test rather than by the time limit of the whole suite, and a
// test that works steadily on a busy machine is not ended by the clock.
void InstallTestWatchdog(unsigned seconds);
// For the running test only: the watchdog allows the given seconds of
// processor time (and ten times as many on the clock) in place of its own,
// for a test of long but steady work.
void WatchTestProcessorTime(unsigned seconds);
