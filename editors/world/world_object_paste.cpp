/*
 * Runs the Import VRML command: it checks that an import hook is installed before asking for a
 * file, then hands the chosen path to the hook. A null or empty path ends the command quietly.
 */
#include "editors/world/world_object_paste.h"

#include <string>

#include "engine/shell_services.h"
#include "engine/storage/whole_file.h"

bool (*gImportVrmlFileHook)(const std::string& path) = nullptr;

namespace {

constexpr const char* kFileExtension = ".WRL";
constexpr const char* kFileTitle = "Import VRML File";
constexpr uint32_t kFileTypeBits = FILETYPE_VRML | FILETYPE_ALL;
constexpr const char* kNotAvailable = "\"Import VRML...\" is not available in this version of the world editor.";

void Alert(const char* text) { AlertBox(text, ALERT_ERROR, ALERT_BUTTONS_OK); }

}  // namespace

void WorldCmd_ImportVrml() {
    if (!gImportVrmlFileHook) {
        Alert(kNotAvailable);
        return;
    }
    const char* path = SelectFile("", kFileExtension, kFileTitle, kFileTypeBits);
    if (!path || !*path) return;
    // The path is copied into a string of its own before the hook runs, so it does not depend on
    // the selector's buffer.
    const std::string chosen = path;
    gImportVrmlFileHook(chosen);
}
