/*
 * Imports a dropped sound file into the world and attaches it as an autosound to the object under
 * the drop point. DropSoundFileOnObject chains the two steps, which can also be called separately.
 * Sounds travel between them as slot + 1, so that 0 can mean failure. The gAutosound settings
 * decide whether an entry is replaced or added, whether descendants are included and whether the
 * editor opens afterwards.
 */
#include "shell/core/autosound_drop.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>

#include "editors/sound/sound_import.h"
#include "editors/world/world_autosounds.h"
#include "editors/world/world_tree.h"
#include "editors/world/world_view.h"
#include "engine/core/bytes.h"
#include "engine/core/events.h"
#include "engine/core/hierarchy.h"
#include "engine/core/world_db.h"
#include "engine/storage/chunk_file.h"
#include "engine/world_editor_services.h"
#include "shell/core/shell_state.h"
#include "shell/core/startup_dialogs.h"

namespace {

// Pick codes with these bits are drag handles, not facets.
constexpr uint16_t kHandlePick = 0xF000;

T_PICKRESULT PickObject(int32_t x, int32_t y) {
    T_PICKRESULT pick{};
    PickAtPoint(int16_t(x), int16_t(y), &pick, kPickSkipNone);
    if (pick.object > 0 && (uint16_t(pick.facet) & kHandlePick)) {
        // A handle lies over the object: look again without the handles.
        gRenderOptionFlags &= uint8_t(~RENDEROPT_HANDLES);
        RedrawWorldView();
        // Cleared so that nothing of the handle's pick remains if the second look finds no object.
        pick = {};
        PickAtPoint(int16_t(x), int16_t(y), &pick, kPickSkipNone);
        gRenderOptionFlags |= RENDEROPT_HANDLES;
        RedrawWorldView();
    }
    return pick;
}

}  // namespace

// Finds a file whose name differs only in case. An exact match is returned at once; otherwise the
// folder is searched and the first match taken, so "snd/BELL.WAV" becomes "snd/bell.wav". Only the
// last part of the path is corrected, and without a match the path comes back unchanged.
std::string NameAsStored(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) return path;
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string found = name;
    if (DIR* d = opendir(folder.c_str())) {
        while (const dirent* e = readdir(d))
            if (strcasecmp(e->d_name, name.c_str()) == 0) {
                // Copied into the string before closedir, which ends the life of the directory
                // entry.
                found = e->d_name;
                break;
            }
        closedir(d);
    }
    return slash == std::string::npos ? found : folder + "/" + found;
}

int32_t ImportSoundFile(const char* path) {
    if (!path || !*path) return 0;
    const std::string stored = NameAsStored(path);
    const int32_t slot = ImportSoundFileToWorld(stored.c_str());
    // Slot 0 is a valid sound and becomes 1; a negative slot becomes 0.
    return slot < 0 ? 0 : slot + 1;
}

// Returns 0 if editing is barred or no object lies at the point. Once an object is hit the result
// is 1, even if no entry gets added.
int32_t AttachAutosoundAtPoint(int32_t soundPlusOne, int32_t x, int32_t y) {
    if (uint32_t(gChunkAccessFlags[0]) & kChunkAccessNoEdit) return 0;
    const T_PICKRESULT pick = PickObject(x, y);
    if (pick.object <= 0) return 0;
    SelectObjectUnlessAncestorCurrent(pick.object);
    RedrawWorldView();
    // From here on the drag object counts, which need not be the one that was picked.
    const int16_t object = GetDragObject();
    if (object <= 0) return 1;
    if (!ApplyAutosound()) return 1;
    uint16_t flags = kNewAutosoundFlags;
    int16_t pitch = kDefaultAutosoundPitch;
    int32_t level = kDefaultAutosoundLevel;
    int32_t index = 0;
    if (uint8_t* rec = GetObjectAttr(uint32_t(object), ATTR_AUTOSOUNDS)) {
        const int32_t count = std::max<int32_t>(0, LoadI16(rec, ATTRREC_COUNT));
        const int32_t room = (int32_t(LoadU16(rec, ATTRHEAD_LENGTH)) - ATTRREC_ENTRIES) / kAutosoundEntrySize;
        // The count is limited to the entries that fit in the record's length, which keeps the
        // index below within the record.
        const int32_t n = std::min(count, room);
        // One past the last entry, for adding at the end; it stays 0 if the object has no
        // autosounds yet.
        index = n;
        if (gAutosoundDropChoice != 0 && n > 0) {
            index = std::clamp(gAutosoundChoice, 0, n - 1);
            // The replaced entry gives its settings and stops first.
            uint8_t* e = rec + ATTRREC_ENTRIES + index * kAutosoundEntrySize;
            flags = LoadU16(e, AUTOSND_FLAGS);
            pitch = LoadI16(e, AUTOSND_PITCH);
            level = LoadI32(e, AUTOSND_LEVEL);
            if (LoadI32(e, AUTOSND_HANDLE) != kNoSoundHandle) StopAutosound(object, e);
        }
    }
    // The option decides this bit either way, even over the flags taken from a replaced entry.
    flags = gAutosoundApplyToChildren ? uint16_t(flags | AUTOSOUND_DESCENDANTS) : uint16_t(flags & ~AUTOSOUND_DESCENDANTS);
    if (!AddAutosoundEntry(object, flags, level, pitch, soundPlusOne, index)) return 1;
    if (gAutosoundEditAfterDrop) PostEvent(kAttributeCodeFamily + ATTR_AUTOSOUNDS, 0);
    return 1;
}

void DropSoundFileOnObject(const char* path, int32_t x, int32_t y) {
    const int32_t sound = ImportSoundFile(path);
    if (sound > 0) AttachAutosoundAtPoint(sound, x, y);
}
