// The headless host: the shell services with no windows, for tests, tools and
// benchmarks. Alerts answer from a script, the pump runs queued work, dialogs
// run through the scripted dialog runner, settings live in a folder the
// caller names.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "shell/core/dialog_framework.h"

struct HeadlessAlert {
    std::string text;
    int32_t messageType;
    int32_t buttonKind;
    uint32_t answer;
};

// Points the settings at `folder` (and the built-in world's folder at its
// subfolder "Default world"; platform/paths.h), registers the build's home folder as the
// default of Preferences/Path, and installs the scripted dialog runner and
// the headless main-loop host. Call once before the engine starts.
void HeadlessStart(const std::string& settingsFolder);

// Alerts: answers are taken in order (the button with that result; Cancel as
// Escape), whatever dialog scripts are queued; with none queued an alert
// plays the next dialog script, and without one the first button is chosen.
// HeadlessClearAlertAnswers drops the answers not taken yet.
void HeadlessQueueAlertAnswer(uint32_t answer);
void HeadlessClearAlertAnswers();
const std::vector<HeadlessAlert>& HeadlessAlerts();
void HeadlessClearAlerts();
// The runner every framework dialog goes through (scripts for other dialogs).
ScriptedDialogRunner& HeadlessDialogs();

// The last fatal message shown (empty when none).
const std::string& HeadlessFatalText();

// File selector answers: a path, or an empty string for cancel; the
// answers not taken yet are dropped by HeadlessClearFileChoices.
void HeadlessQueueFileChoice(const std::string& path);
void HeadlessClearFileChoices();
// The file dialogs asked for, in order, as the shell service received them:
// title, start folder, name field, filter pairs ("description|wildcard", one
// a line) and whether it saves.
struct HeadlessFileDialog {
    std::string title, folder, name, filters;
    bool save;
};
const std::vector<HeadlessFileDialog>& HeadlessFileDialogs();
void HeadlessClearFileDialogs();
// Password dialogs: a text, or nullopt-like empty with cancel = true.
void HeadlessQueuePassword(const std::string& text, bool cancel = false);

// Work run by the next PumpMessages; a quit request makes it answer 0 (and
// stays until cleared). A step that answers 0 closes the frame, which here is
// a quit request.
void HeadlessPost(std::function<void()> work);
// Work run one item per PumpMessages, after the work HeadlessPost queued (a
// script of input steps for a modal loop that pumps once per pass); how many
// items are left.
void HeadlessPostPerPump(std::function<void()> work);
int32_t HeadlessPerPumpLeft();
// Drops the per-pump work not run yet.
void HeadlessClearPerPump();
void HeadlessRequestQuit();
void HeadlessClearQuit();
// Calls of the idle work so far; whether the menus are greyed now, and how
// often they were greyed or enabled again.
int32_t HeadlessIdleCalls();
bool HeadlessMenusGreyed();
int32_t HeadlessMenuGreyChanges();

// The window services the host was asked for, in order, with their
// arguments: "RunDeviceSetup 100", "RequestPrint", "PrinterSetup",
// "RunAboutDialog", "ToggleInterlace", "HideWindowFrame".
const std::vector<std::string>& HeadlessShellCalls();
void HeadlessClearShellCalls();

// Unmaps the shared page (written back to its file); the next SharedPage()
// maps the file named by the settings again.
void HeadlessCloseSharedPage();

// The home folder the build wrote the shipped files to.
const char* HeadlessDataDir();
