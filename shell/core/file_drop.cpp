/*
 * Turns a file dropped on the main frame into a queued engine command or an immediate import. The
 * drop queues the first name in gQueuedFileName, derives a file kind from its extension, then
 * looks up an action for that kind and the current editor. Classification and lookup write none of
 * the queue globals, so both can be called on their own. Queuing has to come first, because every
 * action takes the name from gQueuedFileName, and a stored command finds it there only after the
 * drop has returned.
 */
#include "shell/core/file_drop.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "engine/core/engine_state.h"
#include "engine/core/hierarchy.h"
#include "engine/media_editor_services.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/shell_services.h"
#include "engine/storage/whole_file.h"
#include "shell/core/alert_box.h"
#include "shell/core/autosound_drop.h"
#include "shell/core/shell_state.h"
#include "shell/core/view_commands.h"
#include "shell/core/vrml_import.h"
#include "shell/core/world_palettes.h"

namespace {

// The engine commands a drop gives.
constexpr uint32_t kCmdLoadContainer = 0x4D020004;  // load a clip-art container (a selection, resources)
constexpr uint32_t kCmdMediaLoad = 0x4D010004;      // the image and sound editors' load
constexpr uint32_t kCmdImportPicture = 0x4D00E018;  // the image editor's picture import
constexpr uint32_t kCmdViewerOpen = 0x4D020000;     // the run-time view opens a world
constexpr uint32_t kCmdEditorOpen = 0x4D02000B;     // an editor's Open

constexpr const char* kVrmlExtension = "WRL";
constexpr size_t kDroppedNameMax = 256;  // gQueuedFileName holds the name and its end

// The form of the dropped name that a test compares: the whole wildcard, like "*.WAV", or the bare
// extension, like "SHP". It has to agree with the form of the message text, otherwise the row can
// never match.
enum class T_COMPARED : uint8_t { Wildcard, Extension };
struct T_KINDTEST {
    T_COMPARED compared;
    int32_t kind;
    std::vector<int32_t> messages;  // -1: the VRML extension, a constant of the program
};

// The rows hold message numbers, not texts. Msg is asked at each classification, so the static
// table need not be rebuilt when the texts differ. A negative number stands for kVrmlExtension and
// must not reach Msg.
const std::vector<T_KINDTEST>& KindTests() {
    static const std::vector<T_KINDTEST> tests = {
        {T_COMPARED::Wildcard, FILEKIND_WORLD, {MSG_COMPRESSED_WORLD_WILDCARD}},
        {T_COMPARED::Extension, FILEKIND_CLIP_ART, {MSG_EXT_CLIP_ART}},
        {T_COMPARED::Extension, FILEKIND_SHAPE, {MSG_EXT_SHAPE}},
        {T_COMPARED::Extension, FILEKIND_IMAGE, {MSG_EXT_SPRITE}},
        {T_COMPARED::Extension, FILEKIND_PICTURE, {MSG_EXT_BMP, MSG_EXT_PCX, MSG_EXT_GIF, MSG_EXT_TGA, MSG_EXT_JPG, MSG_EXT_TIF}},
        {T_COMPARED::Extension, FILEKIND_SOUND_FILE, {MSG_EXT_SOUND}},
        {T_COMPARED::Wildcard, FILEKIND_SOUND, {MSG_WAVE_WILDCARD, MSG_RAW_WILDCARD}},
        {T_COMPARED::Extension, FILEKIND_RESOURCES, {MSG_EXT_RESOURCE}},
        {T_COMPARED::Extension, FILEKIND_VRML, {-1}},
    };
    return tests;
}

// Testing *b first keeps an empty message from equalling an empty extension.
bool SameText(const std::string& a, const char* b) { return *b && strcasecmp(a.c_str(), b) == 0; }

// Says in an alert that a drop cannot be taken now.
void SayNotAvailable(const char* what) {
    char text[200];
    std::snprintf(text, sizeof text, "%s is not available in this version.", what);
    AlertBox(text, ALERT_INFO, ALERT_BUTTONS_OK);
}

// Whether an object of the world lies under the drop point.
bool ObjectAt(int32_t viewX, int32_t viewY) {
    // The result starts at zero, so a pick that leaves it untouched counts as no object. The point
    // is narrowed to 16 bits for the call.
    T_PICKRESULT pick{0, 0};
    PickAtPoint(int16_t(viewX), int16_t(viewY), &pick, kPickSkipNone);
    return pick.object > 0;
}

// Puts the first file's name into the queue in its short form; false (and
// nothing queued) for a name that does not fit.
bool QueueDroppedName(const std::string& name) {
    // The limit counts the terminator: 255 characters fill the 256 bytes, 256 are refused. The
    // test precedes every write, so a refused name leaves the buffer and the flag as they were.
    if (name.empty() || name.size() >= kDroppedNameMax) return false;
    std::memcpy(gQueuedFileName, name.c_str(), name.size() + 1);
    gFileNameQueued = 1;
    // The short form is built in a local buffer, so that when LocateFileShort fails the name stays
    // queued just as it was dropped.
    char shortForm[kDroppedNameMax];
    if (LocateFileShort(name.c_str(), shortForm, int32_t(sizeof shortForm)))
        std::snprintf(gQueuedFileName, kDroppedNameMax, "%s", shortForm);
    return true;
}

}  // namespace

int32_t ClassifyFileByExtension(const char* path) {
    std::string wildcard;
    MakeWildcardFromExtension(path, &wildcard);
    // Cuts the leading "*.", so the wildcard must have at least those two characters. A name
    // ending in ".wav" fails the first six rows and matches MSG_WAVE_WILDCARD in the seventh,
    // which gives FILEKIND_SOUND.
    const std::string extension = wildcard.substr(2);
    for (const T_KINDTEST& t : KindTests()) {
        const std::string& compared = t.compared == T_COMPARED::Wildcard ? wildcard : extension;
        for (int32_t m : t.messages)
            if (SameText(compared, m < 0 ? kVrmlExtension : Msg(m))) return t.kind;
    }
    return FILEKIND_UNKNOWN;
}

// A pair that an editor handles itself returns from inside the switch. A break means only that no
// such pair was found, and the shared test for world files below still applies.
T_DROPCHOICE DropChoice(uint32_t editorKind, int32_t fileKind) {
    auto command = [](uint32_t code) { return T_DROPCHOICE{T_DROPACTION::Command, code}; };
    switch (editorKind) {
        case EDITOR_WORLD:
            if (fileKind == FILEKIND_CLIP_ART) return command(kCmdLoadContainer);
            if (fileKind == FILEKIND_SOUND) return {T_DROPACTION::SoundOnObject, 0};
            if (fileKind == FILEKIND_PICTURE) return {T_DROPACTION::TextureOnObject, 0};
            if (fileKind == FILEKIND_VRML) return {T_DROPACTION::ImportVrml, 0};
            break;
        case EDITOR_SHAPE:
            if (fileKind == FILEKIND_CLIP_ART || fileKind == FILEKIND_SHAPE) return command(kCmdLoadContainer);
            break;
        case EDITOR_IMAGE:
            if (fileKind == FILEKIND_IMAGE) return command(kCmdMediaLoad);
            if (fileKind == FILEKIND_PICTURE) return command(kCmdImportPicture);
            break;
        case EDITOR_RESOURCE:
            if (fileKind == FILEKIND_RESOURCES) return command(kCmdLoadContainer);
            break;
        case EDITOR_SOUND:
            if (fileKind == FILEKIND_IMAGE || fileKind == FILEKIND_SOUND) return command(kCmdMediaLoad);
            break;
        case EDITOR_BEHOLDER:
            if (fileKind == FILEKIND_WORLD) return command(kCmdViewerOpen);
            break;
        default:
            break;
    }
    // The layout editor has no case above and gets here through default. A world file dropped on
    // the shape editor leaves its case by break and becomes kCmdEditorOpen, while the run-time
    // view has already returned its own command.
    const bool opens = editorKind == EDITOR_WORLD || editorKind == EDITOR_SHAPE || editorKind == EDITOR_LAYOUT ||
                       editorKind == EDITOR_IMAGE;
    if (opens && fileKind == FILEKIND_WORLD) return command(kCmdEditorOpen);
    return {};
}

T_DROPRESULT OnDropFiles(const std::vector<std::string>& files, int32_t viewX, int32_t viewY) {
    T_DROPRESULT r;
    // Saved before QueueDroppedName overwrites the buffer, since the sound and texture drops only
    // borrow it.
    char kept[sizeof gQueuedFileName];
    std::memcpy(kept, gQueuedFileName, sizeof kept);
    if (files.empty() || !QueueDroppedName(files.front())) {
        gFileNameQueued = 0;
        return r;
    }
    r.kind = ClassifyFileByExtension(gQueuedFileName);
    r.choice = DropChoice(uint32_t(gEditorKind), r.kind);
    switch (r.choice.action) {
        case T_DROPACTION::Command:
            // A command that cannot act now (EngineCommandAvailable) would
            // leave the name for the next file selector: it says so and
            // queues nothing.
            if (EngineCommandAvailable(r.choice.command)) {
                // Setting done here also keeps the name queued: the test at the end leaves
                // gFileNameQueued set for this outcome alone.
                gDialogueResult = int32_t(r.choice.command);
                r.done = true;
            } else {
                SayNotAvailable("Dropping this kind of file here");
            }
            break;
        case T_DROPACTION::SoundOnObject:
            // On the world itself the sound only joins the world's sounds.
            if (ObjectAt(viewX, viewY)) DropSoundFileOnObject(gQueuedFileName, viewX, viewY);
            else r.done = ImportSoundFile(gQueuedFileName) > 0;
            // Restoring has to wait until the sound calls are over, because they are handed this
            // same buffer as their file name.
            std::memcpy(gQueuedFileName, kept, sizeof kept);
            RefreshSoundsWindow();
            break;
        case T_DROPACTION::TextureOnObject:
            ApplyTextureDrop(gQueuedFileName, viewX, viewY, 0, 0, 0);
            std::memcpy(gQueuedFileName, kept, sizeof kept);
            RefreshTexturesWindow();
            break;
        case T_DROPACTION::ImportVrml: {
            // The import gets its own copy of the path and runs with the queue flag already
            // cleared, so it does not depend on the shared buffer.
            const std::string path = gQueuedFileName;
            gFileNameQueued = 0;
            r.done = ImportVrmlFile(path);
            break;
        }
        case T_DROPACTION::None:
            break;
    }
    if (!(r.choice.action == T_DROPACTION::Command && r.done)) gFileNameQueued = 0;
    return r;
}
