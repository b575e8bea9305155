#include "shell/application.h"

#include <sys/resource.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>
#include <optional>

#include "devices/link_protocol.h"
#include "editors/world/world_object_paste.h"
#include "engine/core/engine_state.h"
#include "engine/core/events.h"
#include "engine/shell_services.h"
#include "engine/start/engine_start.h"
#include "engine/storage/whole_file.h"
#include "engine/storage/world_open.h"
#include "platform/engine_text.h"
#include "platform/paths.h"
#include "platform/settings.h"
#include "shell/core/app_commands.h"
#include "shell/core/command_line.h"
#include "shell/core/active_views.h"
#include "shell/core/colour_list_dialogs.h"
#include "shell/core/facet_colour_dialog.h"
#include "shell/core/environment_dialogs.h"
#include "shell/core/flip_facets_dialog.h"
#include "shell/core/layout_element_dialogs.h"
#include "shell/core/thumbnail_dialog.h"
#include "shell/core/world_palettes.h"
#include "shell/core/light_object_dialog.h"
#include "shell/core/shape_animation_dialog.h"
#include "shell/core/shape_normals_dialog.h"
#include "shell/core/anim_colours_dialog.h"
#include "shell/core/properties_dialogs.h"
#include "shell/core/texture_dialogs.h"
#include "shell/core/texture_manip_dialog.h"
#include "shell/core/texture_coords_dialog.h"
#include "shell/core/kpl_windows.h"
#include "shell/core/link_streams.h"
#include "shell/core/vrml_export_dialogs.h"
#include "shell/core/progress_dialog.h"
#include "shell/core/palette_dialogs.h"
#include "shell/core/remap_dialog.h"
#include "shell/core/name_dialog.h"
#include "shell/core/item_dialog.h"
#include "shell/core/key_marker_dialogs.h"
#include "shell/core/resource_name_dialogs.h"
#include "shell/core/image_tool_dialogs.h"
#include "shell/core/image_value_dialogs.h"
#include "shell/core/sound_dialogs.h"
#include "shell/core/shape_option_dialogs.h"
#include "shell/core/shape_value_dialogs.h"
#include "shell/core/facet_editor_dialog.h"
#include "shell/core/vrml_import.h"
#include "shell/facet_editor_window.h"
#include "shell/prop_setup_sheet.h"
#include "shell/core/command_tables.h"
#include "shell/core/document.h"
#include "shell/core/main_loop.h"
#include "shell/core/preferences.h"
#include "shell/core/shell_state.h"
#include "shell/core/text_window.h"
#include "shell/core/shell_strings.h"
#include "shell/core/view_step.h"
#include "shell/core/debug_dialogs.h"
#include "shell/core/polled_launchers.h"
#include "shell/core/dxf_dialogs.h"
#include "shell/core/small_dialogs.h"
#include "shell/core/world_dialogs.h"
#include "shell/view_cursors.h"
#include "shell/view_print.h"
#include "shell/text_print.h"
#include "engine/dialogue/text_editor.h"
#include "shell/dde_transport.h"
#include "shell/core/display_modes.h"
#include "shell/main_frame.h"
#include "shell/plugin_window.h"
#include "shell/qt_loop_host.h"
#include "shell/splash_window.h"

#ifndef FW_DATA_DIR
#define FW_DATA_DIR "data"
#endif

CWinKMXApp* gApp;

void UseLocaleFreeNumbers() { std::setlocale(LC_NUMERIC, "C"); }

namespace {

constexpr int kIdleNice = 19;
constexpr int kHighNice = -10;

// The cursor set: the engine's cursors are our own drawn pictures
// (shell/view_cursors.h); the standard shapes serve the others.
struct T_CURSORROW {
    int32_t id;
    Qt::CursorShape shape;
};
const T_CURSORROW kCursorSet[] = {
    {CURSOR_ARROW, Qt::ArrowCursor},       {CURSOR_WAIT, Qt::WaitCursor},
    {CURSOR_NO_DROP, Qt::ForbiddenCursor}, {CURSOR_LINK, Qt::PointingHandCursor},
    {485, Qt::CrossCursor},                {CURSOR_DROP, Qt::DragCopyCursor},
    {CURSOR_MOVE, Qt::SizeAllCursor},      {553, Qt::CrossCursor},
    {CURSOR_ROTATE, Qt::ClosedHandCursor}, {555, Qt::SizeFDiagCursor},
    {CURSOR_SCALE, Qt::SizeBDiagCursor},   {557, Qt::SizeVerCursor},
    {579, Qt::SizeHorCursor},              {580, Qt::UpArrowCursor},
    {576, Qt::PointingHandCursor},         {578, Qt::IBeamCursor},
    {577, Qt::OpenHandCursor},             {581, Qt::BusyCursor},
};

std::string WithSeparator(std::string folder) {
    if (folder.empty() || !IsPathSeparator(folder.back())) folder += '/';
    return folder;
}

}  // namespace

CWinKMXApp::CWinKMXApp() { gApp = this; }

CWinKMXApp::~CWinKMXApp() {
    // The tool windows go before the frame and the toolkit.
    ClosePolledWindows();
    CloseFacetEditorWindow();
    CloseFacetColourWindow();
    CloseEnvironmentWindows();
    ClosePaletteWindows();
    CloseRemapColoursWindow();
    CloseColourListWindow();
    CloseShapeAnimColoursWindow();
    CloseWorldAnimColoursWindow();
    DestroyActiveViews();
    CloseProgressLog();
    frame_.reset();
    if (gApp == this) gApp = nullptr;
}

const QCursor& ShellCursor(int32_t id) {
    // Each cursor is drawn when it is first asked for; an id outside the set
    // gets the first cursor.
    constexpr size_t kCursors = std::size(kCursorSet);
    static std::optional<QCursor> cursors[kCursors];
    size_t row = 0;
    while (row < kCursors && kCursorSet[row].id != id) ++row;
    if (row == kCursors) row = 0;
    if (!cursors[row]) cursors[row] = DrawnCursor(kCursorSet[row].id, kCursorSet[row].shape);
    return *cursors[row];
}

std::string CWinKMXApp::HomeFolder() { return WithSeparator(HomeFolderSetting()); }

std::string CWinKMXApp::PictureFolder() { return HomeFolder() + "pictures/"; }

void CWinKMXApp::RegisterHomeFolder() {
    // An installed program keeps its files in ../share/fablewick beside its own folder.
    QString installed = QCoreApplication::applicationDirPath() + QStringLiteral("/../share/fablewick");
    std::string home = FW_DATA_DIR;
    if (QFileInfo::exists(installed + QStringLiteral("/DEFAULT.KMX"))) home = QDir(installed).canonicalPath().toStdString();
    SettingsSetHostDefault(kPreferencesSection, "Path", home);
    // Until the user names others, the Warehouse has two roots: first the
    // user's own in their data folder, where the clip art they save goes
    // ("Objects/My Objects/"), then the one the program ships.
    SettingsSetHostDefault(kPreferencesSection, "WarehousePath", SettingsUserDataFolder() + "Warehouse/");
    SettingsSetHostDefault(kPreferencesSection, "WarehousePath2", WithSeparator(home) + "Warehouse/");
    SettingsSetHostDefault(kPreferencesSection, "UseWarehouse2", "1");
}

bool CWinKMXApp::InitInstance(const std::string& commandLine) {
    // Clear the queued file; take the time zone; register the framework
    // dialogs the bridge serves. The run starts with no quit request pending
    // and no command stored for a mode's next step.
    ClearShellQuitRequest();
    gDialogueResult = 0;
    gQueuedFileName[0] = 0;
    gGreetUser = 1;
    RegisterWorldEditorDialogs();
    gTextWindowPrinter = PrintTextWindowText;
    gTextBlockPrinter = PrintTextBlockOnPrinter;
    RegisterDebugDialogs();
    RegisterShapeNameDialog();
    RegisterShapeValueDialogs();
    RegisterShapeOptionDialogs();
    RegisterImageValueDialogs();
    RegisterLayoutElementDialogs();
    RegisterImageToolDialogs();
    RegisterSoundDialogs();
    RegisterImageNameDialog();
    RegisterResourceNameDialogs();
    RegisterKeyMarkerDialogs();
    RegisterItemDialogs();
    RegisterFacetColourDialog();
    RegisterFlipFacetsDialog();
    RegisterLightObjectDialog();
    RegisterShapeNormalsDialog();
    RegisterShapeAnimationDialog();
    RegisterShapeAnimColoursDialog();
    RegisterWorldAnimColoursDialog();
    RegisterApplyTextureDialog();
    RegisterPropertiesDialogs();
    RegisterManipTextureDialog();
    RegisterTextureCoordsDialog();
    RegisterAddTextureDialog();
    RegisterSaveThumbnailDialog();
    RegisterProgressDialog();
    RegisterKplWindows();
    RegisterVrmlExportDialogs();
    RegisterPaletteDialogs();
    RegisterColourListDialogs();
    RegisterSmallDialogs();
    RegisterFacetEditorDialog();
    InstallFacetEditorWindow();
    RegisterDxfDialogs();
    RegisterPropSetupSheet();
    gImportVrmlFileHook = ImportVrmlFile;
    gFileNameQueued = 0;
    tzset();
    // Read the start-up preferences and apply the command line.
    ReadStartupPreferences();
    T_COMMANDLINE cl = ParseCommandLine(commandLine);
    for (const std::string& p : cl.problems) std::fprintf(stderr, "fablewick: %s\n", p.c_str());
    ApplyCommandLine(cl);
    if (gPluginMode) gHostTopWindow = TopLevelWindowOf(gHostWindow);
    if (gIdlePriority) setpriority(PRIO_PROCESS, 0, kIdleNice);
    // Busy until the engine runs; load the recent files.
    gShellBusy = 1;
    LoadRecentFiles();
    // The user's own clip-art folder, made when missing so that the
    // Warehouse shows it and follows what is saved there.
    char warehouse[1024];
    ReadSettingString(kPreferencesSection, "WarehousePath", ".", warehouse, sizeof warehouse, nullptr);
    gWarehousePath = WithSeparator(warehouse) + "Objects/My Objects/";
    QDir().mkpath(QFile::decodeName(HostPath(gWarehousePath).c_str()));
    // Set the cursor; create the frame and its view, whose creation starts the engine.
    ShellCursor(CURSOR_ARROW);
    if (!gPluginMode) SetSplashText(ShellString(IDS_SPLASH_BUILDING));
    frame_ = std::make_unique<CWinKMXMainFrame>();
    if (frame_->OnCreate() != 0) return false;
    StartDdeService();
    frame_->show();
    // Put up the browser-style viewing menu.
    frame_->PutUpEngineMenu(kBrowserMenuName);
    // The display mode the user kept, then the offer of a 3D graphics card's mode.
    if (gEngineStarted && !gPluginMode) {
        RestoreSavedDisplayMode();
        OfferHardwareDisplayMode([] {
            if (gMainFrame) gMainFrame->FillDisplayModeMenu();
        });
    }
    // Find the world folder: the user's documents folder, or the home folder
    // where there is none (a file dialog on a missing folder would start
    // wherever the program was started from).
    if (gWorldFolder.empty()) {
        QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (docs.isEmpty() || !QFileInfo(docs).isDir()) docs = QDir::homePath();
        gWorldFolder = docs.isEmpty() ? gDefaultDir : WithSeparator(QFile::encodeName(docs).toStdString());
    }
    // A plug-in whose engine, or its link to the host, did not start tells
    // the host and ends here.
    if (gPluginMode && (!gEngineStarted || !LinkHostReady())) {
        SendHostMessage(gHostWindow, HOSTMSG_STARTED, 0, kHostStartFailed);
        return false;
    }
    // Restore a maximised or minimised window; select the last viewpoint command.
    std::string position = ReadPreference("Position", "none");
    T_WINDOWRECT unused{};
    T_POSITIONKIND kind = ParsePosition(position, &unused);
    if (kind == T_POSITIONKIND::Maximised) frame_->showMaximized();
    if (kind == T_POSITIONKIND::Minimised) frame_->showMinimized();
    SelectEditorButton(gViewpointButton);
    // Open the world the command line names.
    if (gEngineStarted && (gCommandLinePath[0] || !gPluginName.empty())) {
        if (!gPluginName.empty()) {
            SetDocumentPathName(gCommandLinePath, false);
            frame_->setWindowTitle(FromEngineText(gPluginName) + QStringLiteral(" - ") +
                                   FromEngineText(ShellString(IDS_PRODUCT_TITLE)));
        } else if (HostExists(gCommandLinePath) && CommandLineNamesContainer()) {
            // The engine started on its default world; the container opens
            // at the next step, as a file chosen with File Open: the step of
            // the world editor, which the start's first step enters.
            OpenDocumentFile(gCommandLinePath, uint32_t(MODE_WORLD_EDITOR));
            gCommandLinePath[0] = 0;
        } else if (HostExists(gCommandLinePath)) {
            SetDocumentPathName(gCommandLinePath, true);
        } else {
            QMessageBox::warning(frame_.get(), FromEngineText(ShellString(IDS_PRODUCT_TITLE)),
                                 QStringLiteral("File Not Found"));
            gCommandLinePath[0] = 0;
        }
    }
    // End the wait cursor; the splash window goes; a plug-in tells the host
    // it started, naming its frame's window.
    DoWaitCursor(0);
    CloseSplash();
    if (gPluginMode) SendHostMessage(gHostWindow, HOSTMSG_STARTED, uint32_t(frame_->winId()), 0);
    // Help pages are in the home folder's "help" folder.
    gHelpFolder = HomeFolder() + "help";
    // Started: the first step switches to the world editor (standing alone).
    gStartupDone = 1;
    // A plug-in shows its world in the viewer; it has no menu to leave an editor by.
    if (!gPluginMode) PostEvent(kCodeSwitchToWorldEditor, 0);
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
    if (id >= ID_FILE_MRU_FIRST && id <= ID_FILE_MRU_LAST) {
        OpenRecentFile(int32_t(id - ID_FILE_MRU_FIRST));
        return;
    }
    switch (id) {
        case ID_HIGH_PRIORITY:
            setpriority(PRIO_PROCESS, 0, kHighNice);  // refused without the right: ignored
            break;
        case ID_NORMAL_PRIORITY:
            setpriority(PRIO_PROCESS, 0, 0);
            break;
        case ID_FILE_NEW:
            OnFileNew();
            break;
        case ID_FILE_OPEN:
            OnFileOpen();
            break;
        case ID_FILE_PRINT_SETUP:
            PrinterSetup();
            break;
        case ID_FILE_PRINT:
            RequestPrint();
            break;
        case ID_FILE_PRINT_PREVIEW:
            ShowPrintPreview();
            break;
        default:
            RunApplicationCommand(id);
            break;
    }
}

void CWinKMXApp::OnFileNew() { SetDocumentPathName("", false); }

void CWinKMXApp::OnFileOpen() {
    char path[kDocumentPathSize];
    const std::string filters = WorldOpenDialogFilters();
    if (ShellChooseFile("Open", gWorldFolder.c_str(), nullptr, filters.c_str(), 0, path, sizeof path))
        OpenDocumentFile(path);
}
