#include "shell/core/document.h"

#include <algorithm>
#include <cstring>

#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/events.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/views.h"
#include "engine/run/beholder.h"
#include "engine/shell_services.h"
#include "engine/storage/world_open.h"
#include "platform/paths.h"
#include "platform/settings.h"
#include "shell/core/command_line.h"
#include "shell/core/menu_captions.h"
#include "shell/core/shell_state.h"
#include "shell/core/view_step.h"

char gDocumentPath[kDocumentPathSize];

namespace {

constexpr int32_t kCommandOpenViewer = 0x4D020000;
constexpr int32_t kCommandOpen = 0x4D02000B;
constexpr uint32_t kOpenWorldFunction = 320;
constexpr const char* kRecentSection = "Recent File List";

std::string gPathName;
std::vector<std::string> gRecent;
void (*gRecentListener)();

void CopyText(char* out, size_t size, const std::string& s) {
    size_t n = std::min(s.size(), size - 1);
    std::memcpy(out, s.data(), n);
    out[n] = 0;
}

// The long form of a path the engine holds (a short form is expanded).
std::string LongForm(const std::string& path) {
    std::string expanded = ExpandShortPath(path);
    return expanded.empty() ? path : expanded;
}

void SaveRecentFiles() {
    std::vector<std::pair<std::string, std::string>> values;
    for (int32_t i = 0; i < kRecentFileCount; ++i)
        values.emplace_back("File" + std::to_string(i + 1), i < int32_t(gRecent.size()) ? gRecent[size_t(i)] : "");
    SettingsWriteAll(kRecentSection, values);
}

// Queues a file for the engine in the form its buffer holds.
void QueueFile(const std::string& path) {
    if (!LocateFileShort(path.c_str(), gQueuedFileName, sizeof gQueuedFileName))
        CopyText(gQueuedFileName, sizeof gQueuedFileName, path);
    gFileNameQueued = 1;
}

int32_t OpenCommandForMode(uint32_t mode) { return mode == uint32_t(MODE_BEHOLDER) ? kCommandOpenViewer : kCommandOpen; }

bool EditorOpensItself() {
    return gModeCode == uint32_t(MODE_WORLD_EDITOR) || gModeCode == uint32_t(MODE_SHAPE_EDITOR) ||
           gModeCode == uint32_t(MODE_IMAGE_EDITOR);
}

}  // namespace

// ---- the document -------------------------------------------------------------------------------------

void SetDocumentPathName(const char* path, bool addToRecent) {
    gPathName = path ? path : "";
    SetDocumentTitle(gPathName.c_str());
    if (addToRecent && !gPathName.empty()) AddRecentFile(gPathName);
}

const std::string& DocumentPathName() { return gPathName; }

int32_t DocumentOpen(const char* path) {
    CopyText(gDocumentPath, sizeof gDocumentPath, path ? path : "");
    DocumentLoad();
    return 1;
}

void DocumentLoad() {
    // No viewpoint command is current; the view step pauses.
    SelectEditorButton(-1);
    gShellBusy = 1;
    gIconSet = nullptr;
    gCommandLinePath[0] = 0;
    // Show the path on the splash and queue it for the engine.
    if (!gPluginMode) SetSplashText(gDocumentPath);
    QueueFile(gDocumentPath);
    // Open the file (or let the running editor open it) with the display's
    // interlace kept; the menu captions follow the new world.
    bool interlaced = (gWorldConfigFlags & kInterlacedDisplay) != 0;
    ForgetShownMenuName();
    if (EditorOpensItself()) {
        gDialogueResult = kCommandOpen;
    } else {
        OpenWorldFile(gQueuedFileName);
        gFileNameQueued = 0;  // opened: the next Open asks again
    }
    MenuCaptionsFromDialogue(gCurrentMenuName);
    if (interlaced) gWorldConfigFlags |= kInterlacedDisplay;
    // Resume the step on view 1 with the world's palette chosen again.
    gShellBusy = 0;
    gCurrentViewNumber = 1;
    gPaletteNumber = -1;
    SelectView(1);
    ViewOnUpdate();
}

// ---- the application's opens ------------------------------------------------------------------------------

void OpenDocumentFile(const char* path, uint32_t mode) {
    if (!gEngineRunning) {
        SetDocumentPathName(gCommandLinePath, true);
        gCommandLinePath[0] = 0;
        return;
    }
    // The title changes only when the world opens (a refused file leaves the
    // open world and its title as they were).
    QueueFile(path ? path : "");
    gDialogueResult = OpenCommandForMode(mode);
}

bool OpenRecentFile(int32_t n) {
    if (n < 0 || n >= int32_t(gRecent.size())) return false;
    QueueFile(gRecent[size_t(n)]);
    gDialogueResult = OpenCommandForMode(gModeCode);
    return true;
}

void NewWorldFromList() {
    gOpenFromWorldList = 1;
    DispatchFunctionCode(FunctionCode(kOpenWorldFunction));
    gOpenFromWorldList = 0;
    gWorldFileFullPath.clear();
    gWorldFilePath.clear();
    SetDocumentTitle("Untitled");
}

// ---- the recent-file list -----------------------------------------------------------------------------------

void LoadRecentFiles() {
    gRecent.clear();
    for (int32_t i = 0; i < kRecentFileCount; ++i) {
        std::string v;
        if (SettingsRead(kRecentSection, "File" + std::to_string(i + 1), v) && !v.empty()) gRecent.push_back(v);
    }
}

const std::vector<std::string>& RecentFiles() { return gRecent; }

void AddRecentFile(const std::string& pathIn) {
    std::string path = LongForm(pathIn);
    if (path.empty()) return;
    std::string real = ExistingHostPath(path);
    if (!real.empty()) path = real;
    gRecent.erase(std::remove(gRecent.begin(), gRecent.end(), path), gRecent.end());
    gRecent.insert(gRecent.begin(), path);
    if (gRecent.size() > size_t(kRecentFileCount)) gRecent.resize(size_t(kRecentFileCount));
    SaveRecentFiles();
    if (gRecentListener) gRecentListener();
}

void SetRecentFilesListener(void (*listener)()) { gRecentListener = listener; }

void AddToRecentFiles(const char* path) {
    if (path) AddRecentFile(path);
}
