#include "shell/application.h"

#include <sys/resource.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <ctime>

#include "engine/core/engine_state.h"
#include "engine/shell_services.h"
#include "engine/storage/whole_file.h"
#include "platform/paths.h"
#include "platform/settings.h"
#include "shell/core/command_line.h"
#include "shell/core/command_tables.h"
#include "shell/core/main_loop.h"
#include "shell/core/preferences.h"
#include "shell/core/shell_state.h"
#include "shell/core/shell_strings.h"
#include "shell/core/view_step.h"
#include "shell/main_frame.h"
#include "shell/qt_loop_host.h"
#include "shell/qt_text.h"

#ifndef FW_DATA_DIR
#define FW_DATA_DIR "data"
#endif

CWinKMXApp* gApp;

void UseLocaleFreeNumbers() { std::setlocale(LC_NUMERIC, "C"); }

namespace {

constexpr int kIdleNice = 19;
constexpr int kHighNice = -10;

bool WildcardIsKmx(const char* path) {
    std::string wildcard;
    if (MakeWildcardFromExtension(path, &wildcard) <= 0) return false;
    return strcasecmp(wildcard.c_str(), "*.kmx") == 0;
}

std::string WithSeparator(std::string folder) {
    if (folder.empty() || !IsPathSeparator(folder.back())) folder += '/';
    return folder;
}

}  // namespace

CWinKMXApp::CWinKMXApp() { gApp = this; }

CWinKMXApp::~CWinKMXApp() {
    frame_.reset();
    if (gApp == this) gApp = nullptr;
}

std::string CWinKMXApp::HomeFolder() {
    char path[1024];
    ReadSettingString(kPreferencesSection, "Path", ".", path, sizeof path, nullptr);
    return WithSeparator(path);
}

std::string CWinKMXApp::PictureFolder() { return HomeFolder() + "pictures/"; }

void CWinKMXApp::RegisterHomeFolder() {
    // An installed program keeps its files in ../share/fablewick beside its own folder.
    QString installed = QCoreApplication::applicationDirPath() + QStringLiteral("/../share/fablewick");
    if (QFileInfo::exists(installed + QStringLiteral("/DEFAULT.KMX")))
        SettingsSetHostDefault(kPreferencesSection, "Path", QDir(installed).canonicalPath().toStdString());
    else
        SettingsSetHostDefault(kPreferencesSection, "Path", FW_DATA_DIR);
}

bool CWinKMXApp::InitInstance(const std::string& commandLine) {
    // 1. The queued file, the time zone.
    gQueuedFileName[0] = 0;
    gFileNameQueued = 0;
    tzset();
    // 2-3. The start-up preferences and the command line.
    ReadStartupPreferences();
    T_COMMANDLINE cl = ParseCommandLine(commandLine);
    for (const std::string& p : cl.problems) std::fprintf(stderr, "fablewick: %s\n", p.c_str());
    ApplyCommandLine(cl);
    if (gIdlePriority) setpriority(PRIO_PROCESS, 0, kIdleNice);
    // 4. Busy until the engine runs.
    gShellBusy = 1;
    // 10. The frame and, in its view place, the engine.
    frame_ = std::make_unique<CWinKMXMainFrame>();
    if (frame_->OnCreate() != 0) return false;
    frame_->show();
    if (gCommandLinePath[0] && WildcardIsKmx(gCommandLinePath)) gCommandLinePath[0] = 0;
    if (!StartEngine(gCommandLinePath)) {
        QMessageBox::critical(frame_.get(), FromEngineText(gCommandLinePath), FromEngineText(gMessageText));
        if (gPluginMode) RequestShellQuit();
    }
    // 11. The browser-style viewing menu.
    frame_->PutUpEngineMenu(kBrowserMenuName);
    // 12-13. The world folder and the user's own clip-art folder.
    if (gWorldFolder.empty()) {
        QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        gWorldFolder = docs.isEmpty() ? gDefaultDir : WithSeparator(docs.toStdString());
    }
    char warehouse[1024];
    ReadSettingString(kPreferencesSection, "WarehousePath", ".", warehouse, sizeof warehouse, nullptr);
    gWarehousePath = WithSeparator(warehouse) + "Objects/My Objects/";
    // 14. A plug-in whose engine did not start ends here.
    if (!gEngineStarted && gPluginMode) return false;
    // 17. The remembered maximised or minimised window.
    std::string position = ReadPreference("Position", "none");
    T_WINDOWRECT unused{};
    T_POSITIONKIND kind = ParsePosition(position, &unused);
    if (kind == T_POSITIONKIND::Maximised) frame_->showMaximized();
    if (kind == T_POSITIONKIND::Minimised) frame_->showMinimized();
    // 19. The world of the command line.
    if (gEngineStarted && (gCommandLinePath[0] || !gPluginName.empty())) {
        if (!gPluginName.empty()) {
            SetDocumentTitle(gPluginName.c_str());
        } else if (HostExists(gCommandLinePath)) {
            SetDocumentTitle(gCommandLinePath);
        } else {
            QMessageBox::warning(frame_.get(), FromEngineText(ShellString(IDS_PRODUCT_TITLE)),
                                 QStringLiteral("File Not Found"));
            gCommandLinePath[0] = 0;
        }
    }
    // 21. The wait cursor ends.
    DoWaitCursor(0);
    // 23. The help folder: the program's own folder.
    gHelpFolder = QCoreApplication::applicationDirPath().toStdString();
    // 25. Started. (The first step stays in the Beholder mode: no world editor yet.)
    gStartupDone = 1;
    return true;
}

int32_t CWinKMXApp::Run() { return RunMainLoop(); }

int32_t CWinKMXApp::ExitInstance() {
    gPluginBase.clear();
    WritePreference("Running", "off");
    WriteStartupPreferences();
    return 0;
}

void CWinKMXApp::OnCommand(uint32_t id) {
    if (id == ID_HIGH_PRIORITY) setpriority(PRIO_PROCESS, 0, kHighNice);  // refused without the right: ignored
    if (id == ID_NORMAL_PRIORITY) setpriority(PRIO_PROCESS, 0, 0);
}
