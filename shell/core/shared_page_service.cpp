#include "shell/core/shared_page_service.h"

#include <cstdint>
#include <filesystem>
#include <string>

#include "engine/core/arena.h"
#include "engine/shell_services.h"
#include "platform/paths.h"
#include "platform/settings.h"
#include "platform/shared_page.h"

namespace {

int32_t* gSharedPage;  // mapped at the first request
bool gSharedPageTried;

}  // namespace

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

void CloseSharedPage() {
    if (gSharedPage) UnmapSharedPageFile(gSharedPage);
    gSharedPage = nullptr;
    gSharedPageTried = false;
}
