#include "host/headless/headless_host.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>

#include "devices/builtin_devices.h"
#include "engine/core/arena.h"
#include "engine/shell_services.h"
#include "platform/paths.h"
#include "platform/shared_page.h"
#include "platform/settings.h"

#ifndef FW_DATA_DIR
#define FW_DATA_DIR "data"
#endif

namespace {

std::deque<uint32_t> gAlertAnswers;
std::vector<HeadlessAlert> gAlertLog;
bool gAlertOpen = false;
std::string gFatalText;
std::deque<std::string> gFileChoices;
struct PasswordAnswer {
    std::string text;
    bool cancel;
};
std::deque<PasswordAnswer> gPasswords;
std::string gLastPassword;
std::deque<std::function<void()>> gPosted;
bool gQuit = false;
std::string gRememberedLongPath;  // from the last failed LocateFileShort
int32_t* gSharedPage;  // mapped at the first request
bool gSharedPageTried;

void CopyOut(char* out, int32_t size, const std::string& s) {
    if (!out || size <= 0) return;
    size_t n = std::min<size_t>(s.size(), size_t(size) - 1);
    std::memcpy(out, s.data(), n);
    out[n] = 0;
}

uint32_t FirstButton(int32_t kind) { return kind == 2 ? RESULT_CANCEL : RESULT_OK; }

}  // namespace

// ---- headless control -----------------------------------------------------------

void HeadlessStart(const std::string& settingsFolder) {
    if (!settingsFolder.empty()) SettingsUseFolder(settingsFolder);
    SettingsSetHostDefault("Preferences", "Path", FW_DATA_DIR);
}

void HeadlessQueueAlertAnswer(uint32_t answer) { gAlertAnswers.push_back(answer); }
const std::vector<HeadlessAlert>& HeadlessAlerts() { return gAlertLog; }
void HeadlessClearAlerts() { gAlertLog.clear(); }
const std::string& HeadlessFatalText() { return gFatalText; }
void HeadlessQueueFileChoice(const std::string& path) { gFileChoices.push_back(path); }
void HeadlessQueuePassword(const std::string& text, bool cancel) { gPasswords.push_back({text, cancel}); }
void HeadlessPost(std::function<void()> work) { gPosted.push_back(std::move(work)); }
void HeadlessRequestQuit() { gQuit = true; }
const char* HeadlessDataDir() { return FW_DATA_DIR; }

// ---- memory, alerts, pump ---------------------------------------------------------

static int32_t RoundedSize(int32_t size) {
    if (size < 0 || uint32_t(size) > 0x7FFFFEFFu) return -1;
    return (size & ~0xFF) + 256;
}

void* AllocMemory(int32_t size) {
    int32_t r = RoundedSize(size);
    if (r <= 0) return nullptr;
    // The block holds the rounded size; what lies past `size` is the guard
    // zone's in sanitizer builds.
    return ArenaAlloc(size_t(r), size_t(size));
}

void* ReallocMemory(void* block, int32_t size) {
    if (!block) return AllocMemory(size);
    int32_t r = RoundedSize(size);
    if (r <= 0) return block;
    return ArenaRealloc(block, size_t(r), size_t(size));
}

int32_t FreeMemory(void* block) {
    if (block) ArenaFree(block);
    return 0;
}

uint32_t AlertBox(const char* text, int32_t messageType, int32_t buttonKind) {
    if (gAlertOpen) return RESULT_CANCEL;
    gAlertOpen = true;
    uint32_t answer = FirstButton(buttonKind);
    if (!gAlertAnswers.empty()) {
        answer = gAlertAnswers.front();
        gAlertAnswers.pop_front();
    }
    gAlertLog.push_back({text ? text : "Bad String", messageType, buttonKind, answer});
    gAlertOpen = false;
    return answer;
}

int32_t PumpMessages() {
    TimingDevicePoll();  // timers run from the pump, never from another thread
    while (!gPosted.empty()) {
        auto work = std::move(gPosted.front());
        gPosted.pop_front();
        work();
    }
    return gQuit ? 0 : 1;
}

void ShowFatalMessage(const char* caption, const char* text) {
    gFatalText = text ? text : "";
    std::fprintf(stderr, "%s: %s\n", caption ? caption : "", gFatalText.c_str());
    std::fflush(stderr);
}

// ---- settings and files -------------------------------------------------------------

void ReadSettingString(const char* section, const char* name, const char* def, char* out,
                       int32_t size, const char*) {
    std::string v;
    if (!SettingsRead(section ? section : "", name ? name : "", v)) v = def ? def : "";
    CopyOut(out, size, v);
}

int32_t LocateFile(const char* name, char* out) {
    std::string n = name ? name : "";
    std::string real = ExistingHostPath(n);
    if (!real.empty()) {
        CopyOut(out, 260, real);
        return 1;
    }
    CopyOut(out, 260, gRememberedLongPath.empty() ? n : gRememberedLongPath);
    return 0;
}

int32_t LocateFileShort(const char* path, char* out, int32_t size) {
    std::string p = path ? path : "";
    // A member path resolves its container and keeps the member name.
    for (const char* ext : {".KMX", ".VCA"}) {
        size_t at = FindMemberSeparator(p, ext);
        if (at == std::string::npos) continue;
        std::string container = ExistingHostPath(p.substr(0, at + 4));
        if (container.empty()) break;
        CopyOut(out, size, container + "\\" + p.substr(at + 5));
        return 1;
    }
    std::string real = ExistingHostPath(p);
    if (real.empty()) {
        gRememberedLongPath = p;
        return 0;
    }
    if (p.size() && IsPathSeparator(p.back()) && real.back() != '/') real += '/';
    CopyOut(out, size, real);
    return 1;
}

int32_t LocateFileCreate(const char* path, char* out, int32_t size) {
    std::string p = path ? path : "";
    if (!HostExists(p)) {
        FILE* f = HostOpen(p, "wb");
        if (!f) return 0;
        std::fclose(f);
    }
    return LocateFileShort(path, out, size) ? 1 : 0;
}

void AddToRecentFiles(const char*) {}

char gQueuedFileName[260];
int32_t gFileNameQueued;

int32_t ShellChooseFile(const char*, const char*, const char*, const char*, int32_t, char* out,
                        int32_t size) {
    if (gFileChoices.empty()) return 0;
    std::string p = gFileChoices.front();
    gFileChoices.pop_front();
    if (p.empty()) return 0;
    CopyOut(out, size, p);
    return 1;
}

// ---- windows and frame: no windows here ------------------------------------------------

char gShellUserName[64];
char gShellCompanyName[64];
uintptr_t gViewWnd;
uintptr_t gViewWndCopy;
uintptr_t gMainFrameWnd;
int32_t gBackgroundPalette;
uint32_t gPreviousModeCode;
uint32_t gSkipViewStep;

void SetSplashText(const char*) {}
int32_t NoteLoadedWorldStamp(const char*, const void*, int32_t) { return 0; }
void SetFrameButtonStates(const int16_t*) {}
int16_t SelectEditorButton(int16_t index) { return index; }
void MenuCaptionsFromDialogue(const char*) {}
uint32_t MenuIdForEngineCommand(uint32_t) { return 0; }
void RefreshViewLayout() {}
void RefreshMoveBar() {}
void MoveBarUpdate() {}
void HideWindowFrame() {}
void ToggleInterlace() {}
void CursorFromSprite(void*, int32_t) {}
void SetDocumentTitle(const char*) {}
void DoWaitCursor(int32_t) {}

void PrinterSetup() {}
void RunDeviceSetup(int32_t) {}
void RunAboutDialog() {}

const char* AskWorldPassword() {
    if (gPasswords.empty()) return nullptr;
    PasswordAnswer a = gPasswords.front();
    gPasswords.pop_front();
    if (a.cancel) return nullptr;
    gLastPassword = a.text;
    return gLastPassword.c_str();
}

int32_t SetWorldPassword(const char** textOut) {
    if (gPasswords.empty()) return 0;
    PasswordAnswer a = gPasswords.front();
    gPasswords.pop_front();
    if (a.cancel) return 0;
    gLastPassword = a.text;
    if (textOut) *textOut = gLastPassword.empty() ? nullptr : gLastPassword.c_str();
    return 1;
}

const char* OpenWorldListDialog(void*) { return nullptr; }
void NewWorldFromList() {}

void LoadVcaClipboard(const char*, int32_t) {}
void FreeVcaClipboard() {}
int32_t LoadSaveVcaThumbnail(const char*) { return 0; }
void RefreshSoundsWindow() {}
void RefreshTexturesWindow() {}
void RefreshShapesWindow() {}

// The page file SHARE.QH in the "TempDir" folder (the system's temporary
// folder when the setting is empty), mapped over the arena's mapped page the
// first time it is asked for; null when it cannot be mapped.
int32_t* SharedPage() {
    if (gSharedPageTried) return gSharedPage;
    gSharedPageTried = true;
    std::string folder;
    if (!SettingsRead("Preferences", "TempDir", folder) || folder.empty())
        folder = std::filesystem::temp_directory_path().string();
    std::string path = HostPath(folder + "/SHARE.QH");
    uint8_t* page = ArenaMappedPage();
    bool created = false;
    if (page && MapSharedPageFile(path, page, &created)) gSharedPage = reinterpret_cast<int32_t*>(page);
    return gSharedPage;
}

void HeadlessCloseSharedPage() {
    if (gSharedPage) UnmapSharedPageFile(gSharedPage);
    gSharedPage = nullptr;
    gSharedPageTried = false;
}
int32_t ShellEmptyHandler() { return 0; }
