#include "shell/core/vrml_import.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "devices/vrml_library.h"
#include "editors/world/world_object_paste.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/device_library.h"
#include "engine/core/engine_state.h"
#include "engine/progress_window.h"
#include "engine/shell_services.h"
#include "engine/storage/chunk_file.h"
#include "engine/storage/clipboard_file.h"
#include "engine/storage/dxf_host.h"

namespace {

constexpr int32_t kShortPathSize = 260;
constexpr int32_t kImportFlag = 1;
constexpr const char* kCannotImport = "The VRML file cannot be imported: %s.";
constexpr const char* kNoLibrary = "the VRML import library is not available";
constexpr const char* kDamagedResult = "the import library handed back damaged chunks";
constexpr const char* kNoRoom = "the clipboard cannot hold the converted objects";
// The paste has said why already.
constexpr const char* kPasteReported = "";
constexpr int32_t kMaxChunks = 64;
// The progress window: the conversion, then the paste into the world.
constexpr const char* kProgressCaption = "Import VRML";
constexpr const char* kConverting = "Converting the scene...";
constexpr const char* kPasting = "Putting the objects into the world...";
enum : int32_t { kStepConvert = 0, kStepPaste = 1, kSteps = 2 };

// The progress window for the length of one import.
struct ImportProgress {
    bool opened;
    ImportProgress() : opened(OpenProgressWindow(kStepConvert, kSteps, kConverting, kProgressCaption)) {}
    ~ImportProgress() {
        if (opened) CloseProgressWindow();
    }
};

void Report(const char* why) {
    // The alert ends the reason with its own full stop.
    std::string reason = why;
    while (!reason.empty() && reason.back() == '.') reason.pop_back();
    char text[512];
    std::snprintf(text, sizeof text, kCannotImport, reason.c_str());
    AlertBox(text, ALERT_ERROR, ALERT_BUTTONS_OK);
}

struct Chunk {
    uint8_t* data;
    int32_t length;
    char id[5];
};

// The records of the array up to its end record, each checked: data in an
// engine block at least as long as the record says, a whole chunk header,
// an id of four characters.
bool ReadArray(const uint8_t* array, std::vector<Chunk>& out) {
    for (int32_t k = 0;; ++k) {
        if (k > kMaxChunks) return false;
        const uint8_t* rec = array + size_t(k) * kVrmlBufferSize;
        const Ref32 ref = LoadU32(rec, VRMLBUF_DATA);
        if (ref == 0) return !out.empty();
        Chunk c{static_cast<uint8_t*>(PtrOf(ref)), LoadI32(rec, VRMLBUF_LENGTH), {}};
        std::memcpy(c.id, rec + VRMLBUF_ID, 5);
        if (!c.data || c.length < kChunkHeaderSize || ArenaRequestedSize(c.data) < size_t(c.length)) return false;
        if (c.id[4] != 0 || std::strlen(c.id) != 4) return false;
        out.push_back(c);
    }
}

// The clipboard's bytes as they were, put back when the import fails.
struct ClipboardCopy {
    std::vector<uint8_t> bytes;
    explicit ClipboardCopy() {
        if (gClipboardData && gClipboardSize > 0) bytes.assign(gClipboardData, gClipboardData + gClipboardSize);
    }
    bool Restore() const {
        ClearClipboard();
        if (bytes.empty()) return true;
        auto* block = static_cast<uint8_t*>(AllocMemory(int32_t(bytes.size())));
        if (!block) return false;
        std::memcpy(block, bytes.data(), bytes.size());
        gClipboardData = block;
        gClipboardSize = int32_t(bytes.size());
        return true;
    }
};

// Puts the chunks into the clipboard and pastes them; the reason of a failure
// (empty when the paste has shown it) or null.
const char* StoreAndPaste(const std::vector<Chunk>& chunks) {
    const ClipboardCopy before;
    ClearClipboard();
    for (const Chunk& c : chunks)
        if (SaveChunkFile(kClipboardFileName, c.data, c.length, c.id, 0) < 0) {
            before.Restore();
            return kNoRoom;
        }
    if (PasteClipboardObjects() != 0) {
        before.Restore();
        return kPasteReported;
    }
    return nullptr;
}

bool Import(const std::string& path) {
    T_LIBRARYINFO* library = FindOrLoadLibrary(VRMLIMP_NAME, kVrmlLibraryFile);
    if (!library) {
        Report(kNoLibrary);
        return false;
    }
    T_VRMLPALETTE palette{gPaletteRgb, gPaletteColourInfo, gPaletteShadeRanges};
    library->function(VRMLIMP_INIT_PALETTE, &palette);
    library->function(VRMLIMP_INIT_VECTORS, gApiVectors);
    char shortPath[kShortPathSize] = {};
    if (!LocateFileShort(path.c_str(), shortPath, kShortPathSize)) std::snprintf(shortPath, sizeof shortPath, "%s", path.c_str());
    // The facet colours are matched against the current palette, without progress windows.
    gDxfPalette = gPaletteBlock;
    gDxfProgressMode = 0;
    const ImportProgress progress;
    const char* message = nullptr;
    T_VRMLIMPORT args{shortPath, gHomeDir.c_str(), &message, kImportFlag};
    // The host's own reasons (a part with too many points, no memory) come
    // back here and are told in this import's alert.
    gDxfKeepErrors = true;
    gDxfLastError[0] = 0;
    auto* array = static_cast<uint8_t*>(library->function(VRMLIMP_IMPORT, &args));
    gDxfKeepErrors = false;
    if (!array) {
        FinishDxfConversion();
        Report(gDxfLastError[0] ? gDxfLastError : message && *message ? message : "the file cannot be read");
        return false;
    }
    // Cancel is heard before the world changes: nothing is pasted.
    if (ProgressCancelled()) {
        library->function(VRMLIMP_CLEANUP, array);
        FinishDxfConversion();
        return false;
    }
    UpdateProgress(kStepPaste, kSteps, kPasting);
    std::vector<Chunk> chunks;
    const char* why = ReadArray(array, chunks) ? StoreAndPaste(chunks) : kDamagedResult;
    UpdateProgress(kSteps, kSteps, nullptr);
    library->function(VRMLIMP_CLEANUP, array);
    FinishDxfConversion();
    if (why) {
        if (*why) Report(why);
        return false;
    }
    RefreshSoundsWindow();
    RefreshTexturesWindow();
    RefreshShapesWindow();
    return true;
}

}  // namespace

bool ImportVrmlFile(const std::string& path) { return Import(path); }
