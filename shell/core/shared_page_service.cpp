/*
 * Chooses a file path for the shared page and maps that file over the engine arena's page.
 * SharedPage makes one attempt and keeps its outcome, null included, until CloseSharedPage clears
 * it. The path depends on gPluginMode and gHostTopWindow, so both must be set before the first
 * request.
 */
#include "shell/core/shared_page_service.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "engine/core/arena.h"
#include "engine/shell_services.h"
#include "platform/paths.h"
#include "platform/private_folder.h"
#include "platform/settings.h"
#include "platform/shared_page.h"
#include "shell/core/shell_state.h"

namespace {

int32_t* gSharedPage;  // mapped at the first request
bool gSharedPageTried;

constexpr const char* kShareFileName = "SHARE.QH";
constexpr const char* kPluginPagePrefix = "VODeviz:";
constexpr const char* kPluginPageFolder = "fablewick-share";

// The stand-alone page's folder: the "TempDir" setting, else the user's own
// folder in the system's temporary folder.
std::string StandAloneFolder() {
    std::string folder;
    if (SettingsRead("Preferences", "TempDir", folder) && !folder.empty()) return HostPath(folder);
    // The error_code overload reports failure through ec instead of throwing, and "/tmp" then
    // stands in. For user id 1000 the fallback folder is "/tmp/fablewick-1000".
    std::error_code ec;
    std::string temp = std::filesystem::temp_directory_path(ec).string();
    if (ec || temp.empty()) temp = "/tmp";
    folder = temp + "/fablewick-" + std::to_string(::geteuid());
    return MakeFolderPrivate(folder) ? folder : std::string();
}

}  // namespace

std::string PluginSharedPageName(uintptr_t hostTopWindow) {
    // Two hex digits per byte plus the terminator: 17 chars for an 8-byte uintptr_t.
    char hex[2 * sizeof(uintptr_t) + 1];
    std::snprintf(hex, sizeof hex, "%" PRIxPTR, hostTopWindow);
    return std::string(kPluginPagePrefix) + hex;
}

std::string SharedPagePath() {
    if (gPluginMode) {
        std::string folder = PrivateRuntimeFolder(kPluginPageFolder);
        return folder.empty() ? folder : folder + "/" + PluginSharedPageName(gHostTopWindow);
    }
    std::string folder = StandAloneFolder();
    return folder.empty() ? folder : folder + "/" + kShareFileName;
}

int32_t* SharedPage() {
    if (gSharedPageTried) return gSharedPage;
    // Set before the attempt, so a failed mapping is not retried on each call.
    gSharedPageTried = true;
    std::string path = SharedPagePath();
    uint8_t* page = ArenaMappedPage();
    bool created = false;
    if (page && !path.empty() && MapSharedPageFile(path, page, &created))
        gSharedPage = reinterpret_cast<int32_t*>(page);
    return gSharedPage;
}

void CloseSharedPage() {
    if (gSharedPage) UnmapSharedPageFile(gSharedPage);
    gSharedPage = nullptr;
    gSharedPageTried = false;
}
