// The headless host: the shell services with no windows, for tests, tools and
// benchmarks. Alerts answer from a script, the pump runs queued work, dialogs
// answer from queues, settings live in a folder the caller names.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct HeadlessAlert {
    std::string text;
    int32_t messageType;
    int32_t buttonKind;
    uint32_t answer;
};

// Points the settings at `folder` and registers the build's home folder as the
// default of Preferences/Path. Call once before the engine starts.
void HeadlessStart(const std::string& settingsFolder);

// Alerts: answers are taken in order; with none queued the first button is chosen.
void HeadlessQueueAlertAnswer(uint32_t answer);
const std::vector<HeadlessAlert>& HeadlessAlerts();
void HeadlessClearAlerts();

// The last fatal message shown (empty when none).
const std::string& HeadlessFatalText();

// File selector answers: a path, or an empty string for cancel.
void HeadlessQueueFileChoice(const std::string& path);
// Password dialogs: a text, or nullopt-like empty with cancel = true.
void HeadlessQueuePassword(const std::string& text, bool cancel = false);

// Work run by the next PumpMessages; QuitRequested makes it answer 0.
void HeadlessPost(std::function<void()> work);
void HeadlessRequestQuit();

// Unmaps the shared page (written back to its file); the next SharedPage()
// maps the file named by the settings again.
void HeadlessCloseSharedPage();

// The home folder the build wrote the shipped files to.
const char* HeadlessDataDir();
