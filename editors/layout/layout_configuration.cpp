/*
 * Replaces the current screen layout with one from another configuration file, or with the default
 * one. An import loads the file's chunk into memory and checks it before touching anything, then
 * removes the layout's own records and takes the file's records one by one. Windows are adapted to
 * the current view on the way, instrument defaults go to global arrays, and data-slot records load
 * the files they name. An import that yields no window falls back to the default layout. Both
 * commands first commit pending edits and offer to save.
 */
#include "editors/layout/layout_configuration.h"

#include <cstring>
#include <string>

#include "editors/layout/layout_mode_state.h"
#include "editors/layout/layout_records.h"
#include "editors/layout/layout_view.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/pointer.h"
#include "engine/core/views.h"
#include "engine/media_editor_services.h"
#include "engine/shell_services.h"
#include "engine/storage/chunk_file.h"
#include "engine/storage/file_commands.h"
#include "engine/storage/whole_file.h"
#include "engine/storage/world_open.h"

namespace {

constexpr const char* kConfigChunkId = "CNFG";
constexpr int32_t kSizeQueryFlags = 2;
constexpr int32_t kLoadFlags = 1;
constexpr int32_t kPictureSlots = 30;
constexpr int32_t kPathSize = 4096;
constexpr uint32_t kUnsetInstrumentStyle = 0xFF010000;
constexpr uint32_t kUnsetInstrumentValue = 0x80000000;
constexpr int32_t kLayoutMode = 0x4D000004;
// The fields an imported window takes from the current view.
constexpr int32_t kKeptI32[] = {VIEWREC_OFFSETS, VIEWREC_OFFSETS + 4, VIEWREC_OFFSETS + 8};
constexpr int32_t kKeptI16[] = {VIEWREC_ROT_OFFSETS, VIEWREC_ROT_OFFSETS + 2, VIEWREC_ROT_OFFSETS + 4, VIEWREC_SCALE,
                                VIEWREC_START_VIEWPOINT, VIEWREC_VIEWPOINT};

// The configuration's changes are committed and, when it is modified, the
// user is asked to save it: false when the command stops.
bool CommitAndAskToSave() {
    // The commit comes first, so the dirty bit below is tested with the pending edits already in
    // the configuration. In script mode nobody is asked and nothing is saved.
    if (gLayoutChanged) DispatchLayoutCommand(LAYOUTCMD_COMMIT);
    if (!(gDirtyFlags & CHUNKBIT_CONFIG) || gLayoutScriptMode) return true;
    const uint32_t answer = AlertBox(Msg(MSG_SAVE_CHANGES), ALERT_WARNING, ALERT_BUTTONS_SAVE_DISCARD_CANCEL);
    if (answer == RESULT_CANCEL) return false;
    // The discard answer also returns true: the command goes on and the changes are not saved.
    if (answer == RESULT_OK) FileCmd_SaveLayout();
    return true;
}

bool Append(const uint8_t* record, int32_t length) {
    // The list's end is asked for at each call, since an earlier append moved it.
    uint8_t* end = LayoutListEnd();
    return end && ResizeLayoutBlock(end, length, 0, record) == 0;
}

// Removes every record of the layout's types from the configuration.
bool RemoveLayoutRecords() {
    for (int16_t type : {CFG_VIEW, CFG_ICON_SET, CFG_INSTRUMENTS, CFG_DATA_SLOT})
        while (uint8_t* r = FindConfigEntryInBlock(gLayoutBlock, gLayoutBlockUsed, type, 0))
            if (ResizeLayoutBlock(r, 0, ConfigEntryLength(r), nullptr) != 0) return false;
    return true;
}

// Loads the data-slot file a type-5 record names into `slot`; false when
// memory ran out (the walk stops).
bool LoadSlotFile(const uint8_t* record, int32_t length, int32_t slot) {
    const int32_t room = length - kConfigEntryHead;
    // The name need not end in zero: it is read up to the record's end at most.
    const std::string name(reinterpret_cast<const char*>(record + kConfigEntryHead),
                           strnlen(reinterpret_cast<const char*>(record + kConfigEntryHead), size_t(room)));
    // A record without a name, or one past the last slot, is passed over and not treated as a
    // failure, so the walk goes on.
    if (name.empty() || slot >= kPictureSlots) return true;
    const std::string path = ResolveDataPath(name.c_str(), nullptr);
    const int32_t size = GetChunkFileSize(path.c_str(), nullptr, kSizeQueryFlags);
    if (size <= 0) return true;
    // A slot's buffer only grows. The new pointer is stored after the null test, so a failed
    // reallocation leaves the slot with its old buffer and capacity.
    if (gDataSlotCapacity[slot] < size) {
        auto* grown = static_cast<uint8_t*>(ReallocMemory(gDataSlots[slot], size));
        if (!grown) {
            AlertBox(Msg(MSG_OUT_OF_MEMORY), ALERT_ERROR, ALERT_BUTTONS_OK);
            return false;
        }
        gDataSlots[slot] = grown;
        gDataSlotCapacity[slot] = size;
    }
    if (LoadChunkFile(path.c_str(), gDataSlots[slot], gDataSlotCapacity[slot], nullptr, kLoadFlags) < 1) return true;
    // The length is set only after a successful load, so a file that cannot be read leaves the
    // slot at the length 0 the import gave it.
    gDataSlotLength[slot] = size;
    std::string folder, file;
    SplitPathUpper(path.c_str(), &folder, &file);
    char located[kPathSize] = {};
    gDataSlotName[slot] = LocateFile(file.c_str(), located) ? std::string(located) : file;
    return true;
}

// An imported window takes the current view's camera and fields.
void PrepareWindow(uint8_t* v) {
    for (int32_t at : kKeptI32) StoreI32(v, size_t(at), LoadI32(gCurrentView, size_t(at)));
    for (int32_t at : kKeptI16) StoreI16(v, size_t(at), LoadI16(gCurrentView, size_t(at)));
    v[VIEWREC_LOCKS] = gCurrentView[VIEWREC_LOCKS];
    // The four 16-bit values of the initial placement become the current one. ComputeViewRect runs
    // last, when the record's fields are in place.
    for (int32_t k = 0; k < 4; ++k)
        StoreI16(v, size_t(VIEWREC_HALF_WIDTH + 2 * k), LoadI16(v, size_t(VIEWREC_INITIAL + 2 * k)));
    uint16_t flags = LoadU16(v, VIEWREC_FLAGS);
    // The hidden flag is made to follow the hidden-at-start flag, whatever state the file was
    // saved in.
    flags = (flags & VIEWFLAG_HIDDEN_AT_START) ? flags | VIEWFLAG_HIDDEN : flags & ~VIEWFLAG_HIDDEN;
    StoreU16(v, VIEWREC_FLAGS, flags);
    ComputeViewRect(v);
}

void TakeInstrumentDefaults(const uint8_t* r, int32_t length) {
    // The arrays are reset first, so instruments the record does not mention end up unset and do
    // not keep values from the former layout.
    for (int32_t k = 0; k < kInstrumentCount; ++k) {
        gInstrumentStyles[k] = kUnsetInstrumentStyle;
        gInstrumentVariables[k] = kUnsetInstrumentValue;
    }
    for (int32_t at = kConfigEntryHead; at + kInstrumentEntrySize <= length; at += kInstrumentEntrySize) {
        const int16_t v = LoadI16(r, size_t(at + INSTRENT_INDEX));
        // A negative index ends the list, while one that is too large is skipped and the entries
        // after it still count. If an index occurs twice, the later entry wins.
        if (v < 0) break;
        if (v >= kInstrumentCount) continue;
        gInstrumentVariables[v] = LoadU32(r, size_t(at + INSTRENT_VARIABLE));
        gInstrumentStyles[v] = LoadU32(r, size_t(at + INSTRENT_STYLE));
    }
}

// Walks the loaded chunk's records into the configuration: the windows taken.
int32_t TakeRecords(const uint8_t* chunk, int32_t size) {
    int32_t windows = 0, slot = 0;
    // Holds a window record with the largest number of instruments. The copy is needed because
    // PrepareWindow changes the record and the chunk is read-only here.
    uint8_t window[kWindowRecordLength + kInstrumentRecordSize * kMaxWindowInstruments];
    for (int32_t at = kConfigEntriesStart; at + kConfigEntryHead <= size;) {
        const uint8_t* r = chunk + at;
        const int16_t type = ConfigEntryType(r);
        const int32_t length = ConfigEntryLength(r);
        if (type < 0 || length < kConfigEntryHead || at + length > size) break;
        // Advancing before the record is handled lets the continue below skip a window without
        // stopping the walk on it.
        at += length;
        if (type == CFG_VIEW) {
            // A window beyond the view table's room is left out.
            if (length > int32_t(sizeof window) || length < kWindowRecordLength || windows >= kMaxViews - 1) continue;
            std::memcpy(window, r, size_t(length));
            PrepareWindow(window + kConfigEntryHead);
            if (!Append(window, length)) break;
            ++windows;
        } else if (type == CFG_ICON_SET) {
            // A failed append ends the walk, and what was taken so far is kept.
            if (!Append(r, length)) break;
        } else if (type == CFG_INSTRUMENTS) {
            TakeInstrumentDefaults(r, length);
            if (!Append(r, length)) break;
        } else if (type == CFG_DATA_SLOT) {
            // slot goes up for each data-slot record, even one that loads nothing, so the third
            // such record belongs to slot 2 in any case. The records themselves are not appended.
            if (!LoadSlotFile(r, length, slot++)) break;
        }
    }
    return windows;
}

}  // namespace

// Returns -1 only before the configuration's records are touched. Once their removal has begun the
// result is 0, even when the default layout had to take over.
int32_t ImportLayoutFromPath(const char* chosen) {
    if (!chosen || !gLayoutBlock) return -1;
    BusyPointer busy;
    char shortPath[kPathSize] = {};
    const std::string path = LocateFileShort(chosen, shortPath, kPathSize) ? shortPath : chosen;
    const int32_t size = GetChunkFileSize(path.c_str(), kConfigChunkId, kSizeQueryFlags);
    if (size <= 0) return -1;
    auto* chunk = static_cast<uint8_t*>(AllocMemory(size));
    if (!chunk) {
        AlertBox(Msg(MSG_OUT_OF_MEMORY), ALERT_ERROR, ALERT_BUTTONS_OK);
        return -1;
    }
    if (LoadChunkFile(path.c_str(), chunk, size, kConfigChunkId, kLoadFlags) < 1) {
        FreeMemory(chunk);
        return -1;
    }
    // The file's records are checked before any of the configuration's go.
    std::string why;
    if (CheckLayoutRecords(chunk, size, &why) < 0) {
        if (!gLayoutScriptMode)
            AlertBox(FormatChecked(Msg(MSG_LAYOUT_DAMAGED), {why.c_str()}).c_str(), ALERT_ERROR, ALERT_BUTTONS_OK);
        FreeMemory(chunk);
        return -1;
    }
    const std::string keptDir = gDefaultDir;
    std::string folder, name;
    SplitPathUpper(path.c_str(), &folder, &name);
    // While the records are taken the default folder is that of the imported file; the old one is
    // put back before returning.
    gDefaultDir = folder;
    int32_t windows = 0;
    if (RemoveLayoutRecords()) {
        for (int32_t s = 0; s < kPictureSlots && s < kDataSlotCount; ++s) {
            // Lengths and names are reset, but buffers and capacities stay for LoadSlotFile to use
            // again.
            gDataSlotLength[s] = 0;
            gDataSlotName[s] = DefaultDataSlotName(s);
        }
        windows = TakeRecords(chunk, size);
    }
    // Also covers a removal that failed halfway, because windows is then still 0.
    if (windows == 0) ResetLayoutToDefault();
    gMainViewNumber = 1;
    SelectView(gMainViewNumber);
    RetakeLayoutSnapshot();
    gDefaultDir = keptDir;
    FreeMemory(chunk);
    return 0;
}

void ImportLayoutFile() {
    if (!CommitAndAskToSave()) return;
    const std::string folder = gDefaultDir + Msg(MSG_CONFIG_WILDCARD);
    const char* chosen =
        SelectFile(folder.c_str(), gLayoutFileName.c_str(), Msg(MSG_LAYOUT_OPEN_CONFIGURATION), kLayoutImportFileTypes);
    if (!chosen) return;
    const std::string path = chosen;
    if (ImportLayoutFromPath(path.c_str()) != 0) return;
    // The imported configuration may itself refuse editing. The exit code is then set, and neither
    // the element list nor the view is built again.
    if (ChunkEditingRefused(kConfigChunkId)) {
        gLayoutExitCode = kLayoutMode;
        return;
    }
    BuildLayoutElementList();
    DrawLayoutView();
}

void NewLayoutConfiguration() {
    if (!CommitAndAskToSave()) return;
    ResetLayoutToDefault();
    SelectView(gMainViewNumber);
    // Cleared after the reset, so nothing the reset marked counts as a change and the new layout
    // starts out unmodified.
    gDirtyFlags &= ~CHUNKBIT_CONFIG;
    gLayoutChanged = 0;
    BuildLayoutElementList();
    DrawLayoutView();
}
