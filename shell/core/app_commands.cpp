/*
 * Carries out the application's Help, About and Preferences commands and two services for the
 * engine: the Getting Started greeting and the template choice for New. RunApplicationCommand
 * sends each id to a dialog or a help page. Help requests end in OpenHelpPage, which turns a file
 * path into a URL for the desktop's opener and reports failure in an alert. Getting Started posts
 * its New and Open choices as events, so they are not carried out inside the call.
 */
#include "shell/core/app_commands.h"

#include <cstdint>
#include <string>

#include "engine/core/display_device.h"
#include "engine/core/engine_state.h"
#include "engine/core/events.h"
#include "engine/core/views.h"
#include "engine/run/beholder.h"
#include "engine/shell_services.h"
#include "platform/paths.h"
#include "shell/core/command_tables.h"
#include "shell/core/dde_client.h"
#include "shell/core/preferences.h"
#include "shell/core/shell_state.h"
#include "shell/core/startup_dialogs.h"
#include "shell/core/warehouse.h"

namespace {

constexpr const char* kContextPage = "context.html";
constexpr const char* kIndexPage = "index.html";
constexpr const char* kReferencePage = "reference.html";
constexpr const char* kTutorialPage = "tutorial.html";
constexpr const char* kUsingHelpPage = "using.html";
constexpr const char* kHelpFileExtension = ".hlp";
constexpr const char* kPageExtension = ".html";
constexpr int32_t kSettingTextSize = 1024;
constexpr uint32_t kLow16 = 0xFFFF;
// Written to gDisplayMode before a switch, so that the mode asked for differs from the one
// recorded as current.
constexpr uint8_t kForceDisplayMode = 0xFF;

// The events Getting Started's choices post: New and Open of the world
// editor, and of the viewing modes.
constexpr uint32_t kEditorNew = 0x4D02000E;
constexpr uint32_t kViewerNew = 0x4D020003;
constexpr uint32_t kEditorOpen = 0x4D02000B;
constexpr uint32_t kViewerOpen = 0x4D020000;

// The address last asked for. It is set before the page is looked for, so it also tells of a page
// that could not be opened.
std::string gLastHelpUrl;

// An empty folder leaves the bare name. "help" and "index.html" give "help/index.html", and a
// separator already at the end is not doubled.
std::string InFolder(const std::string& folder, const std::string& name) {
    if (folder.empty() || IsPathSeparator(folder.back())) return folder + name;
    return folder + "/" + name;
}

// Opens a help page with the desktop, at `anchor` when not empty. A page
// that is not there, or no browser to show it, is said in a message.
bool OpenHelpPage(const std::string& path, const std::string& anchor) {
    gLastHelpUrl = FileUrl(path) + (anchor.empty() ? "" : "#" + anchor);
    if (!HostExists(path)) {
        const std::string text = "The help page " + path + " is not there.";
        AlertBox(text.c_str(), ALERT_WARNING, ALERT_BUTTONS_OK);
        return false;
    }
    DesktopOpenFn open = CurrentDesktopOpener();
    // The opener may be null; that case falls through to the same message as a failed start.
    if (open && open(gLastHelpUrl)) return true;
    const std::string text = "No web browser could be started to show the help page " + path + ".";
    AlertBox(text.c_str(), ALERT_WARNING, ALERT_BUTTONS_OK);
    return false;
}

// A help file's page: "x.hlp" is shown by "x.html" beside it.
std::string PageOfHelpFile(std::string file) {
    // The ending is compared without regard to case, so "World.HLP" becomes "World.html", while
    // "notes.txt" comes back unchanged.
    const std::string ext = kHelpFileExtension;
    if (file.size() >= ext.size()) {
        std::string tail = file.substr(file.size() - ext.size());
        for (char& ch : tail) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        if (tail == ext) file.resize(file.size() - ext.size());
        else return file;
    }
    return file + kPageExtension;
}

// A pending help file replaces the context page for one request and is then cleared. The whole
// number is the anchor, in decimal: 0x20001 asks for "#131073".
bool ContextHelp(uint32_t data) {
    std::string page = InFolder(gHelpFolder, kContextPage);
    if (!gPendingHelpFile.empty()) {
        page = PageOfHelpFile(gPendingHelpFile);
        gPendingHelpFile.clear();
    }
    return OpenHelpPage(page, std::to_string(data));
}

bool Tutorials() {
    char folder[kSettingTextSize];
    // gHelpFolder is the default when the setting is missing.
    ReadSettingString(kPreferencesSection, "TutorialsPath", gHelpFolder.c_str(), folder, sizeof folder, nullptr);
    return OpenHelpPage(InFolder(folder, kTutorialPage), "");
}

bool InWorldEditor() { return gModeCode == uint32_t(MODE_WORLD_EDITOR); }

}  // namespace

const std::string& LastHelpUrl() { return gLastHelpUrl; }

// Returns whether a page was opened; commands other than context, index and finder give false.
bool WinHelp(uint32_t data, uint32_t command) {
    if (command == HELP_CONTEXT) {
        // Only the low 16 bits are compared, so the main frame's context is known whatever the
        // high bits hold. It has no topic of its own and leads to the index.
        if ((data & kLow16) == kMainFrameHelpContext) return WinHelp(0, HELP_FINDER);
        return ContextHelp(data);
    }
    if (command == HELP_INDEX || command == HELP_FINDER) return OpenHelpPage(InFolder(gHelpFolder, kIndexPage), "");
    return false;
}

// True means the id belongs here, not that its page or dialog succeeded; false leaves the command
// to the caller.
bool RunApplicationCommand(uint32_t id) {
    switch (id) {
        case ID_APP_ABOUT:
            RunAboutBox();
            return true;
        case ID_HELP_FINDER:
        case ID_HELP_INDEX:
            WinHelp(0, HELP_FINDER);
            return true;
        case ID_HELP:
        case ID_DEFAULT_HELP:
            // Goes in as a context request, which WinHelp turns into the index page.
            WinHelp(kMainFrameHelpContext, HELP_CONTEXT);
            return true;
        case ID_HELP_USING:
            OpenHelpPage(InFolder(gHelpFolder, kUsingHelpPage), "");
            return true;
        case ID_REFERENCE_BOOKS:
            OpenHelpPage(InFolder(gHelpFolder, kReferencePage), "");
            return true;
        case ID_TUTORIALS:
            Tutorials();
            return true;
        case ID_MORE_VIRTUAL:
            RunMoreVirtualDialog();
            return true;
        case ID_PREFERENCES:
            RunPreferencesDialog();
            return true;
        default:
            return false;
    }
}

// ---- engine services ---------------------------------------------------------------------------

void ShowGettingStarted() {
    // No greeting when it is turned off or when the command line already names something to open.
    if (!gGreetUser || gCommandLinePath[0]) return;
    // The display mode is set again.
    const uint8_t mode = gDisplayMode;
    gDisplayMode = kForceDisplayMode;
    SwitchDisplayMode(mode);
    // The old value is put back afterwards instead of 0, so a caller that was already busy stays
    // so.
    const int32_t busy = gShellBusy;
    gShellBusy = 1;
    // If the dialog leaves the choice alone, START_BLANK falls to the default case and nothing is
    // posted.
    int32_t choice = START_BLANK;
    RunGettingStartedDialog(&choice);
    gShellBusy = busy;
    switch (choice) {
        case START_TEMPLATE:
            PostEvent(InWorldEditor() ? kEditorNew : kViewerNew, 0);
            break;
        case START_OPEN:
            PostEvent(InWorldEditor() ? kEditorOpen : kViewerOpen, 0);
            break;
        case START_TUTORIALS:
            Tutorials();
            break;
        default:
            break;
    }
}

// The template the New command starts from (valid until the next call);
// null when the user cancelled or the path does not fit.
const char* OpenWorldListDialog(void*) {
    static char chosen[kCommandLinePathSize];
    std::string path;
    if (!RunSelectTemplateDialog(&path)) return nullptr;
    // Equal size is refused too, because the terminating zero needs the last byte.
    if (path.size() >= sizeof chosen) {
        AlertBox("The template's path is too long to open.", ALERT_WARNING, ALERT_BUTTONS_OK);
        return nullptr;
    }
    path.copy(chosen, path.size());
    // std::string::copy writes no terminator, so it is added here.
    chosen[path.size()] = 0;
    return chosen;
}
