#include "editors/world/world_autosounds.h"

#include <cassert>
#include <cstring>
#include <vector>

#include "editors/world/world_mode_state.h"
#include "editors/world/world_tree.h"
#include "editors/world/world_view.h"
#include "engine/core/bytes.h"
#include "engine/core/device_library.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/undo.h"
#include "engine/core/undo_journal.h"
#include "engine/core/world_db.h"
#include "engine/kpl/kpl_sound.h"
#include "engine/shell_services.h"
#include "engine/world_editor_services.h"

int16_t gAutosoundFocus = -1;

namespace {

constexpr int32_t kMaxRunLength = 0xFFFF;
// The most an added entry grows the object: a new autosound list and a new sounds-used list.
constexpr int32_t kNewAutosoundList = ATTRREC_ENTRIES + kAutosoundEntrySize;
constexpr int32_t kSoundsUsedEntrySize = 2;
constexpr int32_t kNewSoundsUsedList = ATTRREC_ENTRIES + kSoundsUsedEntrySize;
static_assert(kNewAutosoundList == 22 && kNewSoundsUsedList == 8);
constexpr int16_t kFreeSoundsUsedEntry = -1;
constexpr int32_t kNoChangeStep = 0;

bool gMainButtonWasDown = false;

// The entries a counted record holds (as many as its bytes carry).
int32_t EntryCount(const uint8_t* rec, int32_t entrySize) {
    const int32_t n = LoadI16(rec, ATTRREC_COUNT);
    const int32_t room = (int32_t(LoadU16(rec, ATTRHEAD_LENGTH)) - ATTRREC_ENTRIES) / entrySize;
    return n < 0 ? 0 : n < room ? n : room;
}

void StopSound(int16_t object, uint8_t* e, int32_t* handle) {
    PlayObjectSound(uint32_t(object), LoadI16(e, AUTOSND_SOUND), e[AUTOSND_PLAYING_NOTE], 0, e[AUTOSND_CHANNEL]);
    *handle = kNoSoundHandle;
}

// The object and its following siblings, children first; *out tells the
// caller whether the focus lies among them or their descendants. A damaged
// tree cannot hang the frame: the walk visits at most `*budget` objects.
void Walk(uint8_t* h, bool* out, int32_t depth, int32_t* budget) {
    for (; h && depth < kMaxTreeDepth && *budget > 0; h = FollowObjectLink(h, OBJ_SIBLING)) {
        --*budget;
        bool inChildren = false;
        if (uint8_t* child = FollowObjectLink(h, OBJ_CHILD)) Walk(child, &inChildren, depth + 1, budget);
        const int16_t n = LoadI16(h, OBJ_NUMBER);
        const bool isFocus = gAutosoundFocus >= 0 && n == gAutosoundFocus;
        if (out) *out = *out || inChildren || isFocus;
        uint8_t* rec = GetObjectAttr(uint32_t(n), ATTR_AUTOSOUNDS);
        if (!rec || GetObjectHeader(uint32_t(n)) != h) continue;
        const int32_t count = EntryCount(rec, kAutosoundEntrySize);
        for (int32_t i = 0; i < count; ++i) {
            uint8_t* e = rec + ATTRREC_ENTRIES + i * kAutosoundEntrySize;
            const bool inFocus = isFocus || ((LoadU16(e, AUTOSND_FLAGS) & AUTOSOUND_DESCENDANTS) && inChildren);
            UpdateAutosoundEntry(n, e, inFocus);
        }
    }
}

void SaveUndo(const uint8_t* p, int32_t length) { SaveUndoBytes(UNDO_GROUP_WORLD, UNDO_KIND_WORLD, length, length, p); }

// The counted record of `type` as it will be: a copy of the object's (its
// entries as far as its bytes carry them) with `more` new zero entries, or a
// new record of `more` entries.
std::vector<uint8_t> GrownList(int16_t object, int16_t type, int32_t entrySize, int32_t more) {
    const uint8_t* rec = GetObjectAttr(uint32_t(object), type);
    const int32_t count = rec ? EntryCount(rec, entrySize) : 0;
    std::vector<uint8_t> out(size_t(ATTRREC_ENTRIES + (count + more) * entrySize), 0);
    if (rec) std::memcpy(out.data(), rec, size_t(ATTRREC_ENTRIES + count * entrySize));
    StoreI16(out.data(), ATTRHEAD_TYPE, type);
    StoreU16(out.data(), ATTRHEAD_LENGTH, uint16_t(out.size()));
    StoreI16(out.data(), ATTRREC_COUNT, int16_t(count + more));
    return out;
}

// Puts the record in place of the object's record of its type (or after
// the header record when it has none) as part of the open undo step.
bool PutRecord(int16_t object, const std::vector<uint8_t>& bytes) {
    const int16_t type = LoadI16(bytes.data(), ATTRHEAD_TYPE);
    uint8_t* h = GetObjectHeader(uint32_t(object));
    if (!h) return false;
    uint8_t* at = GetObjectAttr(uint32_t(object), type);
    const int32_t oldLength = at ? LoadU16(at, ATTRHEAD_LENGTH) : 0;
    if (!at) at = h + LoadU16(h, ATTRHEAD_LENGTH);
    const int32_t newLength = int32_t(bytes.size());
    PutAttributeRecord(at, oldLength, bytes.data(), newLength, UNDO_KIND_WORLD);
    return !gOutOfMemoryFlag;
}

}  // namespace

int16_t AutosoundFocusObject() { return gAutosoundFocus; }

void StopAutosound(int16_t object, uint8_t* entry) {
    int32_t handle = kNoSoundHandle;
    StopSound(object, entry, &handle);
    StoreI32(entry, AUTOSND_HANDLE, handle);
}

void SetAutosoundFocusObject(int16_t object, int32_t flags) { gAutosoundFocus = object > 0 && (flags & 1) ? object : -1; }

void UpdateAutosounds(uint8_t* root, void* out) {
    if (!root) return;
    if (!out) {
        // A click's focus lasts for the frame in which the main button went down.
        const bool down = gMouseState && (gMouseState->buttons & POINTER_BUTTON_MAIN);
        if (!down || gMainButtonWasDown) gAutosoundFocus = -1;
        gMainButtonWasDown = down;
    }
    int32_t budget = kMaxObjects;
    Walk(root, static_cast<bool*>(out), 0, &budget);
}

void UpdateAutosoundEntry(int16_t object, uint8_t* e, bool inFocus) {
    assert(e);
    uint16_t flags = LoadU16(e, AUTOSND_FLAGS);
    int32_t handle = LoadI32(e, AUTOSND_HANDLE);
    const bool reset = (gFrameEvents & kFrameEventReset) != 0;
    const bool restart = (flags & AUTOSOUND_RESTART) != 0;
    const int16_t sound = LoadI16(e, AUTOSND_SOUND);
    const int16_t pitch = LoadI16(e, AUTOSND_PITCH);
    const int32_t level = LoadI32(e, AUTOSND_LEVEL);
    if (reset) handle = kNoSoundHandle;
    // A click sound that plays starts again from the beginning.
    if (handle != kNoSoundHandle && (flags & AUTOSOUND_CLICK_TRIGGERS) == AUTOSOUND_CLICK && (inFocus || restart))
        StopSound(object, e, &handle);
    int32_t answer = 0;
    if (handle == kNoSoundHandle) {
        if ((inFocus && (flags & AUTOSOUND_CLICK_TRIGGERS)) || (reset && (flags & AUTOSOUND_RESET)) || restart) {
            handle = PlayObjectSound(uint32_t(object), sound, uint8_t(pitch), level, e[AUTOSND_CHANNEL]);
            e[AUTOSND_PLAYING_NOTE] = uint8_t(pitch);
            if (handle != kNoSoundHandle && (flags & AUTOSOUND_LOOP)) SoundControl(handle, SOUNDCTL_LOOP, 1, &answer);
        }
    } else if ((inFocus && (flags & AUTOSOUND_CLICK_ON_OFF)) || restart) {
        StopSound(object, e, &handle);
    } else {
        if (level < 0) ModulateObjectSound(uint32_t(object), handle, level);
        if (!(flags & AUTOSOUND_LOOP) && (!SoundControl(handle, SOUNDCTL_QUERY, 0, &answer) || answer == 0))
            handle = kNoSoundHandle;
        if (handle != kNoSoundHandle && (flags & AUTOSOUND_CHANGED)) {
            flags = uint16_t(flags & ~AUTOSOUND_CHANGED);
            ModulateObjectSound(uint32_t(object), handle, level);
            SoundControl(handle, SOUNDCTL_PITCH, pitch, &answer);
            SoundControl(handle, SOUNDCTL_LOOP, (flags & AUTOSOUND_LOOP) ? 1 : 0, &answer);
        }
    }
    StoreU16(e, AUTOSND_FLAGS, uint16_t(flags & ~AUTOSOUND_RESTART));
    StoreI32(e, AUTOSND_HANDLE, handle);
}

bool AddAutosoundEntry(int16_t object, uint16_t flags, int32_t level, int16_t pitch, int32_t soundPlusOne, int32_t index) {
    uint8_t* h = GetObjectHeader(uint32_t(object));
    if (!h) return false;
    if (int32_t(LoadU16(h, OBJ_RUN_LENGTH)) + kNewAutosoundList + kNewSoundsUsedList > kMaxRunLength) {
        AlertBox(Msg(MSG_ATTRIBUTE_TOO_LONG), ALERT_ERROR, ALERT_BUTTONS_OK);
        return false;
    }
    BeginUndoStep();
    SaveUndo(h + OBJ_RUN_LENGTH, 2);
    // The autosound entry: the one at `index`, a new one at the end, or a new list.
    int32_t entryIndex = 0;
    int32_t usedEntry = 0;  // the replaced entry's sounds-used entry
    if (const uint8_t* rec = GetObjectAttr(uint32_t(object), ATTR_AUTOSOUNDS)) {
        const int32_t count = EntryCount(rec, kAutosoundEntrySize);
        if (index >= 0 && index < count) {
            entryIndex = index;
            usedEntry = LoadI16(rec, size_t(ATTRREC_ENTRIES + index * kAutosoundEntrySize + AUTOSND_SOUND));
        } else {
            entryIndex = count;
            if (!PutRecord(object, GrownList(object, ATTR_AUTOSOUNDS, kAutosoundEntrySize, 1))) return false;
        }
    } else if (!PutRecord(object, GrownList(object, ATTR_AUTOSOUNDS, kAutosoundEntrySize, 1))) {
        return false;
    }
    // Its sounds-used entry: the replaced entry's own, the first free one, or a new one.
    const int16_t sound = int16_t(soundPlusOne - 1);
    int32_t soundEntry = 0;
    if (const uint8_t* used = GetObjectAttr(uint32_t(object), ATTR_SOUNDS_USED)) {
        const int32_t count = EntryCount(used, kSoundsUsedEntrySize);
        if (usedEntry >= 1 && usedEntry <= count) {
            soundEntry = usedEntry;
        } else {
            for (int32_t i = 0; i < count && soundEntry == 0; ++i)
                if (LoadI16(used, size_t(ATTRREC_ENTRIES + kSoundsUsedEntrySize * i)) == kFreeSoundsUsedEntry) soundEntry = i + 1;
        }
        if (soundEntry == 0) {
            soundEntry = count + 1;
            if (!PutRecord(object, GrownList(object, ATTR_SOUNDS_USED, kSoundsUsedEntrySize, 1))) return false;
        }
    } else {
        soundEntry = 1;
        if (!PutRecord(object, GrownList(object, ATTR_SOUNDS_USED, kSoundsUsedEntrySize, 1))) return false;
    }
    uint8_t* used = GetObjectAttr(uint32_t(object), ATTR_SOUNDS_USED);
    if (!used) return false;
    uint8_t* slot = used + ATTRREC_ENTRIES + kSoundsUsedEntrySize * (soundEntry - 1);
    SaveUndo(slot, kSoundsUsedEntrySize);
    StoreI16(slot, 0, sound);
    // The entry itself.
    uint8_t* rec = GetObjectAttr(uint32_t(object), ATTR_AUTOSOUNDS);
    if (!rec) return false;
    uint8_t* e = rec + ATTRREC_ENTRIES + entryIndex * kAutosoundEntrySize;
    SaveUndo(e, kAutosoundEntrySize);
    StoreU16(e, AUTOSND_FLAGS, flags);
    StoreI16(e, AUTOSND_SOUND, int16_t(soundEntry));
    StoreI16(e, AUTOSND_PITCH, pitch);
    e[AUTOSND_CHANNEL] = kDefaultAutosoundChannel;
    e[AUTOSND_PLAYING_NOTE] = 0;
    StoreI32(e, AUTOSND_LEVEL, level);
    StoreI32(e, AUTOSND_HANDLE, kNoSoundHandle);
    RecordUndoStepHeader(kNoChangeStep);
    gDirtyFlags |= CHUNKBIT_WORLD;
    RebuildObjectTables();
    RedrawWorldView();
    return true;
}
