#include "engine/storage/data_files.h"

#include <string>

#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/message_table.h"
#include "engine/core/startup.h"
#include "engine/shell_services.h"
#include "engine/storage/chunk_file.h"
#include "engine/storage/whole_file.h"
#include "engine/storage/world_open.h"

namespace {

enum : int32_t {
    MSG_CONFIG_WILDCARD = 348,
    MSG_SAVE_PREFERENCES = 350,
    MSG_RESOURCE_WILDCARD = 362,
    MSG_SAVE_SYSTEM_RESOURCES = 363,
};
constexpr uint32_t kConfigFileTypes = 0x40000400;
constexpr uint32_t kResourceFileTypes = 0x40000800;
constexpr int32_t kReportInteractive = 1;

bool HasDot(const std::string& path) {
    size_t slash = path.find_last_of("\\/");
    return path.find('.', slash == std::string::npos ? 0 : slash + 1) != std::string::npos;
}

// The chosen path in its creatable short form ("ext" added when it has no
// dot), or empty when nothing was chosen or it cannot be created.
std::string PrepareTarget(const char* chosen, const char* ext) {
    if (chosen == nullptr || *chosen == 0) return {};
    std::string path = chosen;
    if (!HasDot(path)) path += ext;
    char located[1024];
    if (!LocateFileCreate(path.c_str(), located, sizeof located)) return {};
    return located;
}

void RecordFolderAndName(const std::string& path, std::string* folder, std::string* name) {
    SplitPathUpper(path.c_str(), folder, name);
}

}  // namespace

int32_t FileCmd_SaveConfig() {
    std::string target;
    if (gSavingInPlace) {
        target = gHomeDir + gConfigFileName;
    } else {
        std::string folder = gConfigFileDir + Msg(MSG_CONFIG_WILDCARD);
        target = PrepareTarget(SelectFile(folder.c_str(), gConfigSaveName.c_str(), Msg(MSG_SAVE_PREFERENCES),
                                          kConfigFileTypes),
                               ".CFG");
    }
    if (target.empty() || gConfigBlock == nullptr) return -1;
    RefreshConfigRecords(gConfigBlock, gConfigBlockUsed);
    int32_t kind = ChunkKindIndex("CNFG");
    int32_t access = gChunkAccessFlags[kind];
    gChunkAccessFlags[kind] = 0;
    int32_t r = SaveChunkFile(target.c_str(), gConfigBlock, gConfigBlockUsed, "CNFG", kReportInteractive);
    gChunkAccessFlags[kind] = access;
    if (r < 0) return -1;
    gDirtyFlags &= ~CHUNKBIT_PREFERENCES;
    if (!gSavingInPlace) {
        std::string folder, name;
        RecordFolderAndName(target, &folder, &name);
        gConfigFileDir = folder;
        gConfigSaveName = name;
    }
    return 0;
}

int32_t FileCmd_SaveSystemResources() {
    std::string& dir = gComponentSaveDir[COMP_SYSTEM_RESOURCES];
    std::string& name = gComponentSaveName[COMP_SYSTEM_RESOURCES];
    std::string folder = dir + Msg(MSG_RESOURCE_WILDCARD);
    std::string target = PrepareTarget(
        SelectFile(folder.c_str(), name.c_str(), Msg(MSG_SAVE_SYSTEM_RESOURCES), kResourceFileTypes), ".RSC");
    if (target.empty() || gResourceBlock == nullptr) return -1;
    if (SaveChunkFile(target.c_str(), gResourceBlock, gResourceBlockUsed, "RESC", kReportInteractive) < 0) return -1;
    gDirtyFlags &= ~CHUNKBIT_RESOURCE_FILE;
    RecordFolderAndName(target, &dir, &name);
    return 0;
}
