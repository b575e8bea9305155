/*
 * Stands in for the shell's windows by answering service calls from queues the caller fills
 * beforehand and by recording what was asked. The control functions and the service functions meet
 * in the file-level queues, logs and flags: a Headless call pushes an answer or a piece of work,
 * and a later service call or pump takes it from the front. HeadlessStart installs the dialog
 * runner and the loop host, so it has to come before any dialog or pump that should reach them.
 * Nothing here is locked, so all of it belongs on one thread.
 */
#include "host/headless/headless_host.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>

#include "engine/shell_services.h"
#include "platform/paths.h"
#include "platform/settings.h"
#include "shell/core/colour_list_dialogs.h"
#include "shell/core/facet_colour_dialog.h"
#include "shell/core/flip_facets_dialog.h"
#include "shell/core/layout_element_dialogs.h"
#include "shell/core/light_object_dialog.h"
#include "shell/core/shape_animation_dialog.h"
#include "shell/core/shape_normals_dialog.h"
#include "shell/core/anim_colours_dialog.h"
#include "shell/core/properties_dialogs.h"
#include "shell/core/texture_dialogs.h"
#include "shell/core/texture_manip_dialog.h"
#include "shell/core/texture_coords_dialog.h"
#include "shell/core/kpl_windows.h"
#include "shell/core/vrml_export_dialogs.h"
#include "shell/core/palette_dialogs.h"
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
#include "shell/core/alert_box.h"
#include "shell/core/main_loop.h"
#include "shell/core/shared_page_service.h"
#include "shell/core/debug_dialogs.h"
#include "shell/core/dxf_dialogs.h"
#include "shell/core/shell_state.h"
#include "shell/core/small_dialogs.h"
#include "shell/core/world_dialogs.h"

#ifndef FW_DATA_DIR
// Used when the build names no folder; being relative, it depends on the working directory.
#define FW_DATA_DIR "data"
#endif

namespace {

std::deque<uint32_t> gAlertAnswers;
std::vector<HeadlessAlert> gAlertLog;
std::string gFatalText;
std::deque<std::string> gFileChoices;
std::vector<HeadlessFileDialog> gFileDialogs;
// Cancel is kept apart from the text, so an empty text can still be an accepted answer.
struct PasswordAnswer {
    std::string text;
    bool cancel;
};
std::deque<PasswordAnswer> gPasswords;
// Keeps the last accepted text alive, because AskWorldPassword and SetWorldPassword hand out
// pointers into it; the next accepted password invalidates them.
std::string gLastPassword;
std::deque<std::function<void()>> gPosted;
// Taken one per DispatchPending call, and only if gPosted is empty when that call begins.
std::deque<std::function<void()>> gEachPump;
bool gQuit = false;
int32_t gIdleCalls = 0;
bool gMenusGreyedNow = false;
int32_t gMenuGreyChanges = 0;
std::vector<std::string> gShellCalls;

// Dialogs answer from scripts; an alert takes the next queued answer (the
// button with that result, Escape for Cancel) and is logged.
class HeadlessDialogRunner : public ScriptedDialogRunner {
public:
    int32_t RunModal(const T_DLGTEMPLATE& tmpl, DialogModel& model) override {
        // Both the template number and the model's type must match; otherwise alert stays null, no
        // answer is taken and nothing is logged.
        auto* alert = tmpl.number == IDD_ALERT ? dynamic_cast<AlertModel*>(&model) : nullptr;
        if (alert && !gAlertAnswers.empty()) {
            uint32_t answer = gAlertAnswers.front();
            gAlertAnswers.pop_front();
            // The answer is this alert's, whatever dialog scripts wait.
            if (answer == RESULT_CANCEL)
                QueueFirst({DialogEscape()});
            else
                QueueFirst({DialogPress(int32_t(answer & 0xFFFF))});
        }
        int32_t result = ScriptedDialogRunner::RunModal(tmpl, model);
        // Logged after the run, so the entry holds the result the runner returned rather than the
        // queued answer.
        if (alert) gAlertLog.push_back({alert->Message(), alert->MessageType(), alert->ButtonKind(), uint32_t(result)});
        return result;
    }
};

// The pump runs posted work; a quit request ends the loop.
class HeadlessLoopHost : public ShellLoopHost {
public:
    bool DispatchPending() override {
        if (gPosted.empty()) {
            // One step of a script per pump; the pump then sees an empty queue.
            if (!gEachPump.empty()) {
                // Taken off the queue before it runs, so the item may itself add or clear per-pump
                // work, and HeadlessPerPumpLeft no longer counts it.
                auto work = std::move(gEachPump.front());
                gEachPump.pop_front();
                work();
            }
            // False even when a script step has just run; work that the step posted waits for the
            // next call.
            return false;
        }
        // The queue is tested again after each item, so work posted by running work is done in the
        // same call. The per-pump script does not advance in such a call.
        while (!gPosted.empty()) {
            auto work = std::move(gPosted.front());
            gPosted.pop_front();
            work();
        }
        return true;
    }
    bool QuitPending() override { return gQuit; }
    bool FrameworkIdle(int32_t) override {
        ++gIdleCalls;
        return false;
    }
    // Counts each call, even one that repeats the current state.
    void GreyMenus(bool grey) override {
        gMenusGreyedNow = grey;
        ++gMenuGreyChanges;
    }
    // Ends only through gQuit, so some queued work has to request the quit or close the frame. The
    // flag is tested between calls: a drain of gPosted runs to its end even after one item asks to
    // quit.
    int32_t RunFrameworkLoop() override {
        while (!gQuit) DispatchPending();
        return ExitInstance();
    }
    int32_t ExitInstance() override { return 0; }
    void DiscardPendingInput() override {}
    void PostFrameClose() override { gQuit = true; }
};

// Both objects live as long as the program, since HeadlessStart hands out their addresses.
HeadlessDialogRunner gRunner;
HeadlessLoopHost gLoopHostObject;

}  // namespace

// ---- headless control -----------------------------------------------------------

void HeadlessStart(const std::string& settingsFolder) {
    // With an empty name, neither the settings folder nor the default world folder is changed
    // here.
    if (!settingsFolder.empty()) {
        SettingsUseFolder(settingsFolder);
        UseDefaultWorldFolder(settingsFolder + "/Default world");
    }
    SettingsSetHostDefault("Preferences", "Path", FW_DATA_DIR);
    SetDialogRunner(&gRunner);
    SetLoopHost(&gLoopHostObject);
    RegisterWorldEditorDialogs();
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
    RegisterKplWindows();
    RegisterVrmlExportDialogs();
    RegisterPaletteDialogs();
    RegisterColourListDialogs();
    RegisterSmallDialogs();
    RegisterFacetEditorDialog();
    RegisterDxfDialogs();
}

void HeadlessQueueAlertAnswer(uint32_t answer) { gAlertAnswers.push_back(answer); }
void HeadlessClearAlertAnswers() { gAlertAnswers.clear(); }
// This is the live log, not a copy: it grows with later alerts, and positions a caller has kept
// lose their meaning after HeadlessClearAlerts.
const std::vector<HeadlessAlert>& HeadlessAlerts() { return gAlertLog; }
void HeadlessClearAlerts() { gAlertLog.clear(); }
ScriptedDialogRunner& HeadlessDialogs() { return gRunner; }
const std::string& HeadlessFatalText() { return gFatalText; }
void HeadlessQueueFileChoice(const std::string& path) { gFileChoices.push_back(path); }
void HeadlessClearFileChoices() { gFileChoices.clear(); }
const std::vector<HeadlessFileDialog>& HeadlessFileDialogs() { return gFileDialogs; }
void HeadlessClearFileDialogs() { gFileDialogs.clear(); }
void HeadlessQueuePassword(const std::string& text, bool cancel) { gPasswords.push_back({text, cancel}); }
void HeadlessPost(std::function<void()> work) { gPosted.push_back(std::move(work)); }
void HeadlessPostPerPump(std::function<void()> work) { gEachPump.push_back(std::move(work)); }
int32_t HeadlessPerPumpLeft() { return int32_t(gEachPump.size()); }
void HeadlessClearPerPump() { gEachPump.clear(); }
void HeadlessRequestQuit() { gQuit = true; }
// Leaves both work queues as they are, so items left over still run in later pumps.
void HeadlessClearQuit() { gQuit = false; }
int32_t HeadlessIdleCalls() { return gIdleCalls; }
bool HeadlessMenusGreyed() { return gMenusGreyedNow; }
int32_t HeadlessMenuGreyChanges() { return gMenuGreyChanges; }
const std::vector<std::string>& HeadlessShellCalls() { return gShellCalls; }
void HeadlessClearShellCalls() { gShellCalls.clear(); }
const char* HeadlessDataDir() { return FW_DATA_DIR; }

// ---- messages, files ----------------------------------------------------------------------

void ShowFatalMessage(const char* caption, const char* text) {
    gFatalText = text ? text : "";
    std::fprintf(stderr, "%s: %s\n", caption ? caption : "", gFatalText.c_str());
    std::fflush(stderr);
}


int32_t ShellChooseFile(const char* title, const char* folder, const char* defName, const char* filters,
                        int32_t save, char* out, int32_t size) {
    auto text = [](const char* t) { return std::string(t ? t : ""); };
    // Logged before an answer is looked for, so cancelled requests show up too; null strings are
    // stored as empty ones.
    gFileDialogs.push_back({text(title), text(folder), text(defName), text(filters), save != 0});
    if (gFileChoices.empty()) return 0;
    // The entry is used up even if its path cannot be converted below, so later requests stay in
    // step with the script.
    std::string p = gFileChoices.front();
    gFileChoices.pop_front();
    if (p.empty()) return 0;
    // The chosen path in the form the caller's buffer holds.
    std::string form = EngineFormOfPath(p, size_t(std::max(size, 0)));
    // A negative size was clamped to 0 above, since as size_t it would become huge. An empty form
    // or a null buffer counts as no choice, and nothing is written.
    if (form.empty() || !out) return 0;
    // The extra byte is the terminating zero: a form of 8 characters copies 9 bytes.
    std::memcpy(out, form.c_str(), form.size() + 1);
    return 1;
}

// ---- windows and frame: no windows here ------------------------------------------------
// (services whose windows do not exist yet in either host are in shell/core/pending_services.cpp)

// The window services the function codes reach: recorded, nothing shown.
void HideWindowFrame() { gShellCalls.push_back("HideWindowFrame"); }
void ToggleInterlace() { gShellCalls.push_back("ToggleInterlace"); }
void PrinterSetup() { gShellCalls.push_back("PrinterSetup"); }
void RequestPrint() { gShellCalls.push_back("RequestPrint"); }
void RunDeviceSetup(int32_t page) { gShellCalls.push_back("RunDeviceSetup " + std::to_string(page)); }
void RunAboutDialog() { gShellCalls.push_back("RunAboutDialog"); }

// Unlike the services above, this one and the empty ones below leave no entry in gShellCalls.
void SetFrameButtonStates(const int16_t*) {}
int16_t SelectEditorButton(int16_t index) { return index; }
void SetDocumentTitle(const char*) {}
void DoWaitCursor(int32_t) {}
// No splash window without windows.
void SetSplashText(const char*) {}
int32_t NoteLoadedWorldStamp(const char*, const void*, int32_t) { return 0; }

const char* AskWorldPassword() {
    // Null stands for an empty queue as well as for a scripted cancel. An accepted empty text
    // comes back as a pointer to an empty string, where SetWorldPassword gives null.
    if (gPasswords.empty()) return nullptr;
    PasswordAnswer a = gPasswords.front();
    gPasswords.pop_front();
    if (a.cancel) return nullptr;
    gLastPassword = a.text;
    return gLastPassword.c_str();
}

int32_t RunTidyWorldDialog(int32_t* sounds, int32_t* textures, int32_t* shapes) {
    return TidyWorldOptionsDialog(sounds, textures, shapes);
}
int32_t KplSingleShotOptions() { return gKplSingleShot; }
void ShowObjectProperties(int16_t object, int32_t afterDrop) { ShowObjectPropertiesDialog(object, afterDrop); }
int32_t ShowDragDropHint() { return ShowDragDropHintBox(); }
// Points into gWarehousePath, so the pointer lasts only until that string changes.
const char* UserClipArtFolder() { return gWarehousePath.c_str(); }

int32_t SetWorldPassword(const char** textOut) {
    if (gPasswords.empty()) return 0;
    // Draws on the same queue as AskWorldPassword, so answers must be queued in the order in which
    // the two are called.
    PasswordAnswer a = gPasswords.front();
    gPasswords.pop_front();
    if (a.cancel) return 0;
    gLastPassword = a.text;
    // An accepted empty text returns 1 with *textOut set to null, while a cancel returns 0 and
    // leaves *textOut alone.
    if (textOut) *textOut = gLastPassword.empty() ? nullptr : gLastPassword.c_str();
    return 1;
}

void HeadlessCloseSharedPage() { CloseSharedPage(); }
