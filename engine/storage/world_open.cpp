#include "engine/storage/world_open.h"

#include <cstdio>
#include <cstring>

#include "engine/core/engine_state.h"
#include "engine/shell_services.h"
#include "engine/storage/zql_stream.h"
#include "platform/paths.h"

int32_t DecompressWorldFile(std::string* path, std::string* original) {
    if (!path || path->empty()) return 1;
    // Decided by content, whatever the extension says.
    FILE* f = HostOpen(*path, "rb");
    if (!f) return 1;
    char magic[3] = {0, 0, 0};
    size_t got = std::fread(magic, 1, 3, f);
    std::fclose(f);
    if (got != 3 || std::memcmp(magic, "ZQL", 3) != 0) return 1;

    char folder[261];
    ReadSettingString("Preferences", "Tempdir", "", folder, sizeof folder, "");
    std::string temp = MakeUniqueTempFile(folder, "fwworld");
    if (temp.empty()) temp = MakeUniqueTempFile("", "fwworld");
    if (temp.empty()) {
        gMessageText = "Erroring Decompressing ZQL File";
        return 2;
    }
    int32_t r = ZqlDecompressFile(path->c_str(), temp.c_str());
    if (r == 0) {
        if (original) *original = *path;
        *path = temp;
        return 0;
    }
    HostRemove(temp);
    gMessageText = r == -3 ? "Corrupt ZQL File" : "Erroring Decompressing ZQL File";
    return 2;
}
