/*
 * Edits the records of two blocks in place: the screen layout's configuration, which comes first,
 * and the preferences behind it. Resizes of either block go through ReplaceChunkBytes, which may
 * move the block, corrects the registered pointers and rebuilds the view table with
 * IndexLayoutRecords. Windows, icon sets and instruments are therefore addressed by number, and a
 * raw record pointer has to be fetched again after a resize. Windows form a chain of next links
 * from the main view, cut into screen layouts by the windows that own a background. The functions
 * at the end wrap these operations for callers that hold a working copy of the current view.
 */
#include "editors/layout/layout_records.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/display_device.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/undo_journal.h"
#include "engine/core/views.h"
#include "engine/dialogue/manager.h"
#include "engine/media_editor_services.h"
#include "engine/run/display.h"
#include "engine/shell_services.h"
#include "engine/storage/world_open.h"

// While this is zero, changes to the records neither set gLayoutChanged nor call
// gLayoutRecordsChanged.
uint8_t gLayoutEditorRunning;
uint8_t gLayoutChanged;
// Called from inside a resize as well as at the end of an operation, so it can run while a new
// window is not yet linked into the chain.
void (*gLayoutRecordsChanged)();
// AddIconToList returns the set's number, so the icon's position within the set is handed back
// here; -1 until an icon has been added.
int32_t gLastIconPosition = -1;

namespace {

// The screen layout's picture slots: data slots 0 .. kPictureSlots - 1.
constexpr int32_t kPictureSlots = 30;
constexpr int32_t kWalkLimit = kMaxViews + 1;  // a chain longer than the table loops
constexpr int32_t kConfigEndMarkSize = 2;       // the list's end: a negative type word alone

// Holds the addresses of the globals instead of their values, so that a block moved or grown by
// ReplaceChunkBytes is at once the one everybody sees.
struct Chunk {
    uint8_t** block;
    int32_t* capacity;
    int32_t* used;
};
Chunk LayoutChunk() { return {&gLayoutBlock, &gLayoutBlockCapacity, &gLayoutBlockUsed}; }
Chunk PrefsChunk() { return {&gConfigBlock, &gConfigBlockCapacity, &gConfigBlockUsed}; }

// ---- a bounded walk over one chunk's records ----------------------------------------------------

// The record at `at` lies inside the used bytes with a usable head and
// length; the end mark is its negative type word alone, which may be the
// last bytes in use.
bool EntryFits(const uint8_t* block, int32_t used, int32_t at) {
    if (at < kConfigEntriesStart || at + kConfigEndMarkSize > used) return false;
    if (LoadI16(block, size_t(at + CFGENTRY_TYPE)) < 0) return true;  // the end mark
    if (at + kConfigEntryHead > used) return false;
    const int32_t length = LoadI16(block, size_t(at + CFGENTRY_LENGTH));
    // A length shorter than the head is refused, which also guarantees that WalkEntries moves
    // forward with each step and comes to an end.
    return length >= kConfigEntryHead && at + length <= used;
}

// Steps from record to record by their length words until visit returns true. The result is the
// record visit stopped at, the end mark when it never did, or null when there is no block or a
// record does not fit. Callers have to tell a hit from the end mark by the type. visit must not
// resize the block, since the address and the used size are fixed for the walk.
template <typename Visit>
uint8_t* WalkEntries(uint8_t* block, int32_t used, Visit visit) {
    if (!block) return nullptr;
    for (int32_t at = kConfigEntriesStart; EntryFits(block, used, at);) {
        uint8_t* e = block + at;
        if (ConfigEntryType(e) < 0) return e;  // the end mark
        if (visit(e)) return e;
        at += ConfigEntryLength(e);
    }
    return nullptr;
}

// Null when a damaged record stops the walk before the end mark, so callers test it before they
// insert there.
uint8_t* EndMark(uint8_t* block, int32_t used) {
    return WalkEntries(block, used, [](uint8_t*) { return false; });
}

int32_t CountOfType(uint8_t* block, int32_t used, int16_t type) {
    int32_t n = 0;
    WalkEntries(block, used, [&](uint8_t* e) {
        if (ConfigEntryType(e) == type) ++n;
        return false;
    });
    return n;
}

// n counts from 0. k advances only on records of the wanted type: for n = 1 the first match
// compares 0 and goes on, the second compares 1 and is returned. The type is tested once more
// because a walk without a hit returns the end mark.
uint8_t* NthOfType(uint8_t* block, int32_t used, int16_t type, int32_t n) {
    if (n < 0) return nullptr;
    int32_t k = 0;
    uint8_t* e = WalkEntries(block, used, [&](uint8_t* r) { return ConfigEntryType(r) == type && k++ == n; });
    return e && ConfigEntryType(e) == type ? e : nullptr;
}

// Where a record of `type` goes: after the configuration's last record of
// that type, or before the end mark.
uint8_t* AfterLastOfType(int16_t type) {
    uint8_t* last = nullptr;
    uint8_t* end = WalkEntries(gLayoutBlock, gLayoutBlockUsed, [&](uint8_t* e) {
        if (ConfigEntryType(e) == type) last = e;
        return false;
    });
    // A record inserted here gets the next free number of its type, and the records already there
    // keep theirs.
    return last ? last + ConfigEntryLength(last) : end;
}

// ---- the primitive ------------------------------------------------------------------------------

// Pointers into the replaced chunk follow their bytes: those behind the old
// range move by the change, those into removed bytes go to the place.
void ShiftConfigPointers(uint8_t* block, int32_t used, uint8_t* at, int32_t newLength, int32_t oldLength) {
    ForEachConfigPointer([&](uint8_t*& p) {
        if (!p || p < block || p >= block + used) return;
        // With 50 bytes at offset 100 replaced by 20, a pointer to offset 160 moves to 130, one to
        // 130 lies in the removed part and goes to 100, and one to 110 stays.
        if (p >= at + oldLength)
            p += newLength - oldLength;
        else if (p >= at + newLength)
            p = at;
    });
}

// Replaces oldLength bytes at `at` by newLength bytes from source: oldLength 0 inserts, newLength
// 0 removes. Returns 0, or -1 for a range outside the used bytes or for lack of memory;
// gOutOfMemoryFlag tells the two apart. A caller that changes the inside of a record must set that
// record's length word first, because the index is rebuilt before this returns and steps by those
// lengths.
int16_t ReplaceChunkBytes(const Chunk& c, uint8_t* at, int32_t newLength, int32_t oldLength, const uint8_t* source,
                          bool layout) {
    gOutOfMemoryFlag = 0;
    uint8_t* block = *c.block;
    if (!block || at < block || newLength < 0 || oldLength < 0 || at + oldLength > block + *c.used) return -1;
    // Dialogues open on this block are put aside before its bytes move; each exit below has to
    // reopen them.
    void* open = SaveDialoguesOnBlock(block);
    const int32_t offset = int32_t(at - block);
    const int32_t delta = newLength - oldLength;
    // A source within the same block would be left dangling by a reallocation, so it is kept as an
    // offset and turned into an address again afterwards.
    const bool sourceInside = source && source >= block && source < block + *c.capacity;
    const int32_t sourceOffset = sourceInside ? int32_t(source - block) : 0;
    // ReplaceBlockBytes keeps 8 bytes free behind a growth.
    while (delta > 0 && *c.capacity - *c.used < delta + 8) {
        // Grows by half, but by at least 8 bytes so that a tiny block grows too. With a capacity
        // of 1000, 990 bytes used and 30 to add, 38 free bytes are needed and only 10 are there,
        // so the capacity becomes 1500.
        const int32_t grown = std::max(*c.capacity + *c.capacity / 2, *c.capacity + 8);
        uint8_t* const old = *c.block;
        auto* moved = static_cast<uint8_t*>(ReallocMemory(old, grown));
        if (!moved) {
            AlertBox(Msg(MSG_OUT_OF_MEMORY), ALERT_ERROR, ALERT_BUTTONS_OK);
            gOutOfMemoryFlag = 1;
            if (open) ReopenDialogues(open);
            return -1;
        }
        // The registered pointers still hold addresses in the old block; they are carried over to
        // the new one before anything uses them.
        if (moved != old) RebaseConfigPointers(old, *c.used, moved);
        *c.block = moved;
        *c.capacity = grown;
    }
    block = *c.block;
    at = block + offset;
    if (sourceInside) source = block + sourceOffset;
    // The last argument is the number of used bytes from the place of the change to the end,
    // counted before the change.
    if (ReplaceBlockBytes(at, newLength, oldLength, block + *c.capacity, source, *c.used - offset) != 0) {
        gOutOfMemoryFlag = 1;
        if (open) ReopenDialogues(open);
        return -1;
    }
    // Has to run before the used size is updated, since its range test is meant for pointers into
    // the block as it was.
    ShiftConfigPointers(block, *c.used, at, newLength, oldLength);
    *c.used += delta;
    // The stamp is itself an offset into the block, so it moves along when it lies at or behind
    // the change; 0 is left alone.
    const int32_t stamp = LoadI32(block, CHUNK_STAMP_OFFSET);
    if (stamp != 0 && stamp >= offset) StoreI32(block, CHUNK_STAMP_OFFSET, stamp + delta);
    if (open) ReopenDialogues(open);
    // The view table and the other indexed pointers are built anew from the records as they now
    // lie.
    IndexLayoutRecords();
    // Only the configuration counts as a layout change; a resize of the preferences neither
    // notifies the editor nor marks anything as changed.
    if (layout && gLayoutEditorRunning) {
        if (gLayoutRecordsChanged) gLayoutRecordsChanged();
        gLayoutChanged = 1;
    }
    return 0;
}

}  // namespace

uint8_t* EndMarkOfLayoutBlock() { return EndMark(gLayoutBlock, gLayoutBlockUsed); }

int16_t ResizeLayoutBlock(uint8_t* at, int32_t newLength, int32_t oldLength, const uint8_t* source) {
    return ReplaceChunkBytes(LayoutChunk(), at, newLength, oldLength, source, true);
}

int16_t ResizeConfigBlock(uint8_t* at, int32_t newLength, int32_t oldLength, const uint8_t* source) {
    return ReplaceChunkBytes(PrefsChunk(), at, newLength, oldLength, source, false);
}

namespace {

// The chunk that holds `p` (a record in either chunk) and its resizer.
int16_t ResizeChunkOf(const uint8_t* p, uint8_t* at, int32_t newLength, int32_t oldLength, const uint8_t* source) {
    // The record decides, not the place of the change: the callers pass the start of the record
    // they are editing, which is inside the used bytes of its block.
    if (InLayoutBlock(p)) return ResizeLayoutBlock(at, newLength, oldLength, source);
    return ResizeConfigBlock(at, newLength, oldLength, source);
}

}  // namespace

// ---- checking -----------------------------------------------------------------------------------------

int32_t CheckLayoutRecords(const uint8_t* block, int32_t used, std::string* why) {
    if (!block || used < kConfigEntriesStart + kConfigEntryHead) {
        *why = "the configuration is too short";
        return -1;
    }
    if (CheckConfigEntries(block, used) < 0) {
        *why = gMessageText ? gMessageText : "the configuration's records are damaged";
        return -1;
    }
    int32_t windows = 0;
    // The walk's result cannot show a failure, because an undamaged list also ends with a non-null
    // pointer, the end mark; this flag does.
    bool bad = false;
    auto* b = const_cast<uint8_t*>(block);
    WalkEntries(b, used, [&](uint8_t* e) {
        const int32_t length = ConfigEntryLength(e);
        switch (ConfigEntryType(e)) {
            case CFG_VIEW: {
                if (length < kWindowRecordLength) {
                    *why = "a window record is too short";
                    return bad = true;
                }
                const int32_t count = LoadU16(e + kConfigEntryHead, VIEWREC_INSTRUMENT_COUNT);
                // The instruments lie directly behind the view record, so the count fixes the
                // length exactly. The later code finds an instrument by multiplying its slot and
                // relies on this.
                if (count > kMaxWindowInstruments || length != kWindowRecordLength + kInstrumentRecordSize * count) {
                    *why = "a window record's instruments disagree with its length";
                    return bad = true;
                }
                if (++windows > kMaxLayoutWindows) {
                    *why = "the configuration holds more than 50 windows";
                    return bad = true;
                }
                return false;
            }
            case CFG_ICON_SET: {
                if (length < kIconSetHeadLength) {
                    *why = "an icon set record is too short";
                    return bad = true;
                }
                const int32_t count = LoadU16(e + kConfigEntryHead, ICONSET_COUNT);
                if (count > kMaxSetIcons || length != kIconSetHeadLength + kIconRecordSize * count) {
                    *why = "an icon set's icons disagree with its length";
                    return bad = true;
                }
                return false;
            }
            case CFG_INSTRUMENTS: {
                // The shortest record is the head and the two-byte end mark -1; whatever is longer
                // must consist of whole entries.
                if (length < kInstrumentDefaultsEmptyLength ||
                    (length - kInstrumentDefaultsEmptyLength) % kInstrumentEntrySize != 0 ||
                    LoadI16(e, size_t(length - 2)) != -1) {
                    *why = "an instrument defaults record has no end mark";
                    return bad = true;
                }
                return false;
            }
            default:
                return false;
        }
    });
    return bad ? -1 : 0;
}

// ---- the index ------------------------------------------------------------------------------------------

void IndexLayoutRecords() {
    for (int32_t v = 1; v < kMaxViews; ++v) gViewTable[v] = nullptr;
    gViewTable[0] = gDefaultWindow;
    gEnvironment = gDefaultEnvironment;
    int32_t most = 0;
    for (const Chunk& c : {PrefsChunk(), LayoutChunk()}) {
        int32_t counter = 1;
        WalkEntries(*c.block, *c.used, [&](uint8_t* e) {
            uint8_t* payload = e + kConfigEntryHead;
            switch (ConfigEntryType(e)) {
                case CFG_VIEW:
                    // A record that is too short gets no table entry but still uses up its number,
                    // so the numbers behind it agree with those of WindowEntry.
                    if (counter < kMaxViews && ConfigEntryLength(e) >= kWindowRecordLength) gViewTable[counter] = payload;
                    ++counter;
                    break;
                case CFG_MARK_FUNCTION:
                    // The mask keeps the index within 0 to 127, whatever the byte in the record
                    // holds.
                    if (ConfigEntryLength(e) > MARKFN_CODE) gMarkFunctionTable[e[MARKFN_NUMBER] & 0x7F] = e + MARKFN_CODE;
                    break;
                case CFG_INPUT_TIMING: gCnfgSettings = payload; break;
                case CFG_DEVICE_LIST: gDeviceList = payload; break;
                case CFG_ENVIRONMENT:
                    if (ConfigEntryLength(e) >= kConfigEntryHead + kEnvironmentSize) gEnvironment = payload;
                    break;
                default: break;
            }
            return false;
        });
        most = std::max(most, std::min(counter - 1, kMaxLayoutWindows));
        if (c.block == &gConfigBlock) {
            // The preferences' environment is the source; the engine runs on its copy,
            // which a configuration's own record overrides.
            gEnvironmentSource = gEnvironment;
            gEnvironment = gEnvironmentCopy;
        }
    }
    // A preferences' window the configuration does not replace stays in the table.
    gViewCount = 1 + most;
    // Numbers below the count without a usable record get the default window, so that the table
    // has no null entry there. Three windows in the preferences and two in the configuration give
    // a count of 4: windows 1 and 2 from the configuration, 3 from the preferences, and number 0.
    for (int32_t v = 1; v < gViewCount; ++v)
        if (!gViewTable[v]) gViewTable[v] = gDefaultWindow;
    // The current view's record may have moved, so its pointer is taken from the new table.
    if (gCurrentViewNumber > 0 && gCurrentViewNumber < gViewCount) gCurrentViewEntry = gViewTable[gCurrentViewNumber];
    // The number is set to -1 before the same type is selected again, so SelectViewType runs with
    // no type current and sets it up from the new records.
    if (gViewTypeNumber >= 0) {
        const int16_t number = gViewTypeNumber;
        gViewTypeNumber = -1;
        SelectViewType(number);
    }
}

// ---- look-ups -------------------------------------------------------------------------------------------

bool ImageSizeOnCurrentDisplay(int32_t n, int32_t* width, int32_t* height) {
    *width = *height = 0;
    const int32_t d = gCurrentDisplayDevice;
    const uint8_t* table = d >= 0 && d < kDevicesPerClass ? gWindowImageTables[d] : nullptr;
    // Image 0 is refused like a number beyond the table. Whenever the result is false, both sizes
    // have already been set to 0.
    if (!table || n < 1 || n >= gImageCount || n >= kWorldImageCount) return false;
    const uint8_t* rec = table + kImageRecordSize * n;
    if (LoadU32(rec, IMAGEREC_PIXELS) == 0) return false;
    *width = LoadI16(rec, IMAGEREC_WIDTH);
    *height = LoadI16(rec, IMAGEREC_HEIGHT);
    return true;
}

bool InLayoutBlock(const uint8_t* p) { return gLayoutBlock && p >= gLayoutBlock && p < gLayoutBlock + gLayoutBlockUsed; }

int32_t ConfigWindowCount() { return CountOfType(gLayoutBlock, gLayoutBlockUsed, CFG_VIEW); }
int32_t ConfigIconSetCount() { return CountOfType(gLayoutBlock, gLayoutBlockUsed, CFG_ICON_SET); }

// Windows count from 1. The fallback looks for the same number n in the preferences, not for n
// less the configuration's count, which matches the way IndexLayoutRecords fills its table.
uint8_t* WindowEntry(int32_t n) {
    if (n < 1) return nullptr;
    if (uint8_t* e = NthOfType(gLayoutBlock, gLayoutBlockUsed, CFG_VIEW, n - 1)) return e;
    return NthOfType(gConfigBlock, gConfigBlockUsed, CFG_VIEW, n - 1);
}

namespace {

// Points into the block itself, so the address is good only until the next resize.
uint8_t* Payload(int32_t n) {
    uint8_t* e = WindowEntry(n);
    return e ? e + kConfigEntryHead : nullptr;
}
uint16_t Flags(const uint8_t* v) { return LoadU16(v, VIEWREC_FLAGS); }
void SetFlags(uint8_t* v, uint16_t f) { StoreU16(v, VIEWREC_FLAGS, f); }
int16_t Next(const uint8_t* v) { return LoadI16(v, VIEWREC_NEXT); }
// A window that owns a background starts a screen layout; the windows linked behind it belong to
// that layout up to the next such window.
bool IsHead(const uint8_t* v) { return Flags(v) & VIEWFLAG_BACKGROUND_OWNER; }
bool InEditor() { return gLayoutEditorRunning && gEditorKind == EDITOR_LAYOUT; }

// Outside the layout editor a limit is reported by the return value alone.
void LimitAlert(int32_t message) {
    if (InEditor()) AlertBox(Msg(message), ALERT_ERROR, ALERT_BUTTONS_OK);
}

// The windows of the chain from the main view, in order (a loop or a missing
// record ends it).
template <typename Visit>
void WalkChain(Visit visit) {
    // visit returns true to stop. The link is read after visit has run, so a change visit makes to
    // it is followed. The step limit ends a chain that loops back on itself.
    int32_t n = gMainViewNumber;
    for (int32_t steps = 0; steps < kWalkLimit && n >= 1; ++steps) {
        uint8_t* v = Payload(n);
        if (!v) return;
        if (visit(n, v)) return;
        n = Next(v);
    }
}

// The 30-byte record of a new icon set: the background icon alone.
void BuildNewIconSet(uint8_t (&r)[kNewIconSetLength]) {
    // Fields not stored below stay zero, among them the icon's rectangle.
    std::memset(r, 0, sizeof r);
    StoreI16(r, CFGENTRY_TYPE, CFG_ICON_SET);
    StoreI16(r, CFGENTRY_LENGTH, kNewIconSetLength);
    StoreU16(r, kConfigEntryHead + ICONSET_COUNT, 1);
    uint8_t* icon = r + kIconSetHeadLength;
    StoreU32(icon, ICON_MAIN_COMMAND, kNewIconMainCommand);
    StoreU32(icon, ICON_SECOND_COMMAND, kNewIconSecondCommand);
}

// Inserts a new icon set after the configuration's last one: its number, or -1.
int32_t InsertNewIconSet() {
    uint8_t r[kNewIconSetLength];
    BuildNewIconSet(r);
    // Icon sets count from 0, so the count before the insertion is the new set's number.
    const int32_t number = ConfigIconSetCount();
    uint8_t* at = AfterLastOfType(CFG_ICON_SET);
    if (!at || ResizeLayoutBlock(at, kNewIconSetLength, 0, r) != 0) return -1;
    return number;
}

// Hides every window of the chain, then shows the screen layout that holds
// window `shown`, from its head up to the next head.
void ShowOnlyLayoutOf(int32_t shown) {
    const int32_t head = FindScreenLayoutHead(shown);
    bool in = false;
    // In the chain 1, 2, 3, 4 with heads 1 and 3, showing window 4 turns `in` on at 3, so 3 and 4
    // are shown and 1 and 2 hidden. A window outside the chain has no head, and then the whole
    // chain is hidden.
    WalkChain([&](int32_t n, uint8_t* v) {
        if (n == head) in = true;
        else if (in && IsHead(v)) in = false;
        SetFlags(v, in ? Flags(v) & ~VIEWFLAG_HIDDEN : Flags(v) | VIEWFLAG_HIDDEN);
        return false;
    });
}

}  // namespace

// ---- the operations --------------------------------------------------------------------------------------

int32_t FindScreenLayoutHead(int32_t n) {
    int32_t head = gMainViewNumber, found = -1;
    WalkChain([&](int32_t k, uint8_t* v) {
        if (IsHead(v)) head = k;
        if (k == n) found = head;
        return k == n;
    });
    return found;
}

// Adds a window to the screen layout that holds window `after` and returns its number, or -1. The
// record goes behind the last window of the configuration and its place in the chain is set by
// links alone. A plain window joins the end of the layout, a texture window becomes its head, and
// when `after` is not in the chain the window starts a layout of its own.
int32_t AddView(const uint8_t* view, int32_t after) {
    if (!view) return -1;
    if (gViewCount >= kMaxViews) {
        LimitAlert(MSG_LAYOUT_TOO_MANY_WINDOWS);
        return -1;
    }
    if (ConfigWindowCount() == 0) return -1;
    uint8_t t[kWindowRecordLength];
    StoreI16(t, CFGENTRY_TYPE, CFG_VIEW);
    StoreI16(t, CFGENTRY_LENGTH, kWindowRecordLength);
    std::memcpy(t + kConfigEntryHead, view, kViewRecordSize);
    uint8_t* tv = t + kConfigEntryHead;
    // Only the view record is copied, without any instruments behind it, so the count must be 0 to
    // agree with the record's length.
    StoreU16(tv, VIEWREC_INSTRUMENT_COUNT, 0);
    const bool texture = Flags(tv) & VIEWFLAG_IMAGE;
    if (texture) {
        const int32_t image = LoadI16(tv, VIEWREC_ICON_SET);
        // The field holds the image number less 1. With an image count of 10, the values 0 to 8
        // are accepted and stand for images 1 to 9.
        if (image < 0 || image > gImageCount - 2) {
            LimitAlert(MSG_LAYOUT_BAD_TEXTURE_IMAGE);
            return -1;
        }
    }
    // The new record goes after the configuration's last window.
    const int32_t i = ConfigWindowCount() + 1;
    // Three windows in the configuration make the new one number 4, and no link already stored has
    // to change.
    uint8_t* at = AfterLastOfType(CFG_VIEW);
    if (!at || ResizeLayoutBlock(at, kWindowRecordLength, 0, t) != 0) return -1;
    int32_t head = FindScreenLayoutHead(after);
    int32_t result = i;
    bool newHead = false;
    if (texture && head >= 1) {
        // The texture window takes the head's place; the old head moves into the new record.
        uint8_t* h = Payload(head);
        uint8_t* nv = Payload(i);
        assert(h && nv);
        uint8_t keep[kViewRecordSize];
        // The old head is saved before it is overwritten. Swapping the contents keeps the head's
        // number, so the link from the previous layout, and gMainViewNumber, still lead to the
        // right record.
        std::memcpy(keep, h, kViewRecordSize);
        const int16_t picture = LoadI16(h, VIEWREC_PICTURE_SLOT);
        const uint16_t instruments = LoadU16(h, VIEWREC_INSTRUMENT_COUNT);
        std::memcpy(h, tv, kViewRecordSize);
        SetFlags(h, Flags(h) | VIEWFLAG_BACKGROUND_OWNER);
        // The picture belongs to the screen layout and stays with its head. The instruments lie
        // physically behind this record and were not copied, so their count has to stay here too.
        StoreI16(h, VIEWREC_PICTURE_SLOT, picture);
        StoreU16(h, VIEWREC_INSTRUMENT_COUNT, instruments);
        // The head links to the new record, which receives the old head's own link below: head 1
        // linked to 2 with a new record 5 becomes 1, 5, 2.
        StoreI16(h, VIEWREC_NEXT, int16_t(i));
        StoreI16(h, VIEWREC_KEY_TABLE, kKeepKeyTable);
        int32_t w = 0, hh = 0;
        const int32_t image = LoadI16(tv, VIEWREC_ICON_SET) + 1;
        ImageSizeOnCurrentDisplay(image, &w, &hh);
        // Leaves a border of one pixel inside the image: 322 by 202 gives half sizes 160 and 100,
        // centre 161, 101, left 1, right 320, top 1 and bottom 200.
        const int16_t halfW = int16_t((w - 2) / 2), halfH = int16_t((hh - 2) / 2);
        const int16_t geometry[8] = {halfW, halfH, int16_t(halfW + 1), int16_t(halfH + 1), 1, int16_t(w - 2), 1,
                                     int16_t(hh - 2)};
        StoreI16(h, VIEWREC_HALF_WIDTH, geometry[0]);
        StoreI16(h, VIEWREC_HALF_HEIGHT, geometry[1]);
        StoreI16(h, VIEWREC_CENTRE_X, geometry[2]);
        StoreI16(h, VIEWREC_CENTRE_Y, geometry[3]);
        StoreI16(h, VIEWREC_LEFT, geometry[4]);
        StoreI16(h, VIEWREC_RIGHT, geometry[5]);
        StoreI16(h, VIEWREC_TOP, geometry[6]);
        StoreI16(h, VIEWREC_BOTTOM, geometry[7]);
        // The initial terms are the first four values: half width, half height, centre x and
        // centre y.
        for (int32_t k = 0; k < 4; ++k) StoreI16(h, size_t(VIEWREC_INITIAL + 2 * k), geometry[k]);
        std::memcpy(nv, keep, kViewRecordSize);
        // The old head is now an ordinary member: no background of its own, no picture and no
        // instruments, which stayed behind in its former record.
        SetFlags(nv, Flags(nv) & ~VIEWFLAG_BACKGROUND_OWNER);
        StoreI16(nv, VIEWREC_PICTURE_SLOT, kNoPicture);
        StoreU16(nv, VIEWREC_INSTRUMENT_COUNT, 0);
        // The window that was current now has another number, and the current view follows it.
        if (gCurrentViewNumber == head) gCurrentViewNumber = int16_t(i);
        result = head;
    } else {
        uint8_t* nv = Payload(i);
        assert(nv);
        // Without a layout to join, the window becomes a head, and the search for its place starts
        // at the main view.
        if (head < 1) {
            SetFlags(nv, Flags(nv) | VIEWFLAG_BACKGROUND_OWNER);
            head = gMainViewNumber;
        }
        newHead = IsHead(nv);
        // From the head along the links: a member stops before the next head,
        // a head goes to the end of the chain.
        int32_t last = -1, n = head;
        for (int32_t steps = 0; steps < kWalkLimit && n >= 1 && n != i; ++steps) {
            uint8_t* v = Payload(n);
            if (!v) break;
            // In the chain 1, 2, 3, 4 with heads 1 and 3, a member 5 added to the first layout
            // goes between 2 and 3, while a new head 5 goes behind 4.
            if (!newHead && n != head && IsHead(v)) break;
            last = n;
            n = Next(v);
        }
        if (last >= 1) {
            uint8_t* lv = Payload(last);
            StoreI16(nv, VIEWREC_NEXT, Next(lv));
            StoreI16(lv, VIEWREC_NEXT, int16_t(i));
        } else {
            StoreI16(nv, VIEWREC_NEXT, kNoLink);
        }
        if (newHead && LoadI16(nv, VIEWREC_ICON_SET) < 0) {
            const int32_t set = InsertNewIconSet();
            if (set < 0) return -1;
            // The insertion of the icon set may have moved the block, so the window's address is
            // looked up again instead of using nv.
            StoreI16(Payload(i), VIEWREC_ICON_SET, int16_t(set));
        }
    }
    ComputeViewRect(Payload(result));
    if (InEditor()) {
        if (newHead && !texture) {
            ClearAllScreens();
            MenuCaptionsFromDialogue(gCurrentMenuName);
            PresentFrame();
            // The new screen layout is the one shown.
            WalkChain([&](int32_t n, uint8_t* v) {
                if (n != i) SetFlags(v, Flags(v) | VIEWFLAG_HIDDEN);
                return false;
            });
        }
        // The resize has already called this, but before the links and the rectangle were set, so
        // the editor's list is built once more from the finished state.
        if (gLayoutRecordsChanged) gLayoutRecordsChanged();
    }
    return result;
}

// Deletes window n of the configuration; a window that exists only in the preferences is refused
// with -1. The order matters: links and numbers are corrected while the old numbering still holds,
// then the record is removed, and an icon set no longer used goes last.
int32_t DeleteView(int32_t n) {
    uint8_t* entry = WindowEntry(n);
    if (!entry || !InLayoutBlock(entry)) return -1;
    // The count includes number 0, so 2 means a single window, and a layout without windows is not
    // allowed to arise.
    if (gViewCount <= 2) {
        ResetLayoutToDefault();
        return 0;
    }
    uint8_t* v = entry + kConfigEntryHead;
    // Read now because a promotion below overwrites this record.
    const int16_t iconSet = LoadI16(v, VIEWREC_ICON_SET);
    const int16_t keyTable = LoadI16(v, VIEWREC_KEY_TABLE);
    const int32_t next = Next(v);
    uint8_t* nextView = next >= 1 ? Payload(next) : nullptr;
    const bool headLike = n == gMainViewNumber || IsHead(v);
    int32_t removed = n;
    // Simple removal serves an ordinary member, and also a head with no other window in its
    // layout. A head with members has to hand its place to the next one.
    if (!headLike || !nextView || IsHead(nextView)) {
        // Simple removal: the predecessor links to the successor.
        WalkChain([&](int32_t, uint8_t* w) {
            if (Next(w) == n) {
                StoreI16(w, VIEWREC_NEXT, int16_t(next));
                return true;
            }
            return false;
        });
        // The main view gone, the chain starts at its successor (or at the
        // first window left when it had none).
        if (n == gMainViewNumber) gMainViewNumber = int16_t(next >= 1 ? next : (n == 1 ? 2 : 1));
    } else {
        // Promotion: the next window's record moves into n's, which keeps its
        // instruments and its screen layout's picture.
        const bool wasTexture = Flags(v) & VIEWFLAG_IMAGE;
        const uint16_t instruments = LoadU16(v, VIEWREC_INSTRUMENT_COUNT);
        const int16_t picture = LoadI16(v, VIEWREC_PICTURE_SLOT);
        // Window n takes over the next window's contents, its link included, so that links to n
        // remain valid and `next` is the number to be removed.
        std::memcpy(v, nextView, kViewRecordSize);
        StoreU16(v, VIEWREC_INSTRUMENT_COUNT, instruments);
        StoreI16(v, VIEWREC_PICTURE_SLOT, picture);
        SetFlags(v, Flags(v) | VIEWFLAG_BACKGROUND_OWNER);
        // The deleted head's icon set and key table pass to the first window of the layout that is
        // not a texture window, since in a texture window the same field holds an image number.
        if (!wasTexture) {
            int32_t k = n;
            for (int32_t steps = 0; steps < kWalkLimit && k >= 1; ++steps) {
                uint8_t* w = Payload(k);
                if (!w || (k != n && IsHead(w))) break;
                if (!(Flags(w) & VIEWFLAG_IMAGE)) {
                    StoreI16(w, VIEWREC_ICON_SET, iconSet);
                    StoreI16(w, VIEWREC_KEY_TABLE, keyTable);
                    break;
                }
                k = Next(w);
            }
        }
        removed = next;
    }
    uint8_t* gone = WindowEntry(removed);
    if (!gone || !InLayoutBlock(gone)) return -1;
    // The removed record's set is still named by another window?
    bool setShared = false;
    WalkChain([&](int32_t k, uint8_t* w) {
        // Windows n and `removed` are left out of the walk; after a promotion n stays, and the
        // line behind the walk tests it on its own.
        if (k != removed && k != n && LoadI16(w, VIEWREC_ICON_SET) == iconSet) setShared = true;
        return false;
    });
    if (removed != n && LoadI16(Payload(n), VIEWREC_ICON_SET) == iconSet) setShared = true;
    // Every link at or past the removed number counts one less.
    for (int32_t k = 1; k < gViewCount; ++k) {
        uint8_t* w = Payload(k);
        if (!w || k == removed) continue;
        // Runs over the table's numbers and not along the chain, so windows outside the chain are
        // corrected too. Deleting 3 from 1, 2, 3, 4 first links 2 to 4, and that link then becomes
        // 3.
        const int16_t link = Next(w);
        if (link >= removed) StoreI16(w, VIEWREC_NEXT, int16_t(link - 1));
    }
    // With main view 1 deleted and 2 as its successor, the main view was set to 2 above and
    // becomes 1 here, the number its record has after the removal.
    if (gMainViewNumber > removed) --gMainViewNumber;
    if (ResizeLayoutBlock(gone, 0, ConfigEntryLength(gone), nullptr) != 0) return -1;
    // The resize has already renewed gViewCount, so the limit on the next line is the one after
    // the removal.
    if (gCurrentViewNumber > removed) --gCurrentViewNumber;
    if (gCurrentViewNumber >= gViewCount) gCurrentViewNumber = int16_t(gViewCount - 1);
    if (!setShared && iconSet >= 0 && NthOfType(gLayoutBlock, gLayoutBlockUsed, CFG_ICON_SET, iconSet)) {
        for (int32_t k = 1; k < gViewCount; ++k) {
            uint8_t* w = Payload(k);
            // Texture windows are passed over because this field is an image number there and must
            // not shift with the icon sets.
            if (!w || (Flags(w) & VIEWFLAG_IMAGE)) continue;
            const int16_t s = LoadI16(w, VIEWREC_ICON_SET);
            // The sets behind the removed one move up: when set 2 goes, a window naming set 3 has
            // to name 2.
            if (s >= iconSet) StoreI16(w, VIEWREC_ICON_SET, int16_t(s - 1));
        }
        uint8_t* set = NthOfType(gLayoutBlock, gLayoutBlockUsed, CFG_ICON_SET, iconSet);
        ResizeLayoutBlock(set, 0, ConfigEntryLength(set), nullptr);
    }
    if (uint8_t* cur = Payload(gCurrentViewNumber)) {
        const int16_t s = LoadI16(cur, VIEWREC_ICON_SET);
        if (s >= 0) SelectIconSet(s);
    }
    ShowOnlyLayoutOf(gCurrentViewNumber);
    if (InEditor() && gLayoutRecordsChanged) gLayoutRecordsChanged();
    return 0;
}

// Overwrites the instrument in `slot`, or appends it when there is no such slot, for example with
// -1. Returns the slot used, or -1 when the window is missing or full or the resize fails.
int32_t SetViewInstrument(const uint8_t* instrument, int32_t n, int32_t slot) {
    uint8_t* entry = WindowEntry(n);
    if (n < 0 || !entry || !instrument) return -1;
    uint8_t* v = entry + kConfigEntryHead;
    const int32_t count = LoadU16(v, VIEWREC_INSTRUMENT_COUNT);
    if (slot >= 0 && slot < count) {
        std::memcpy(v + VIEWREC_INSTRUMENTS + kInstrumentRecordSize * slot, instrument, kInstrumentRecordSize);
        if (InEditor() && gLayoutRecordsChanged) gLayoutRecordsChanged();
        return slot;
    }
    if (count >= kMaxWindowInstruments) return -1;
    // The caller's instrument may lie in the block about to move, so a copy is inserted.
    uint8_t copy[kInstrumentRecordSize];
    std::memcpy(copy, instrument, sizeof copy);
    const int32_t offset = int32_t(entry - (InLayoutBlock(entry) ? gLayoutBlock : gConfigBlock));
    const bool layout = InLayoutBlock(entry);
    // Count and length are raised before the bytes are inserted, because the resize rebuilds the
    // index and would otherwise stop short within this record.
    StoreU16(v, VIEWREC_INSTRUMENT_COUNT, uint16_t(count + 1));
    StoreI16(entry, CFGENTRY_LENGTH, int16_t(ConfigEntryLength(entry) + kInstrumentRecordSize));
    if (ResizeChunkOf(entry, v + VIEWREC_INSTRUMENTS + kInstrumentRecordSize * count, kInstrumentRecordSize, 0, copy) != 0) {
        // Even a failed resize may have moved the block, so the record is found again by its
        // offset before count and length are put back.
        uint8_t* e = (layout ? gLayoutBlock : gConfigBlock) + offset;
        StoreU16(e + kConfigEntryHead, VIEWREC_INSTRUMENT_COUNT, uint16_t(count));
        StoreI16(e, CFGENTRY_LENGTH, int16_t(ConfigEntryLength(e) - kInstrumentRecordSize));
        return -1;
    }
    return count;
}

namespace {

// Removes variable v's entry from the configuration's defaults record (the
// whole record when only its end mark would stay).
void RemoveInstrumentDefault(int32_t variable) {
    uint8_t* r = NthOfType(gLayoutBlock, gLayoutBlockUsed, CFG_INSTRUMENTS, 0);
    if (!r) return;
    const int32_t length = ConfigEntryLength(r);
    // The bound leaves out the two bytes of the end mark, so the mark is not read as an entry.
    for (int32_t at = kConfigEntryHead; at + kInstrumentEntrySize <= length - 2; at += kInstrumentEntrySize) {
        if (LoadI16(r, size_t(at + INSTRENT_INDEX)) != variable) continue;
        if (length - kInstrumentEntrySize <= kInstrumentDefaultsEmptyLength) {
            ResizeLayoutBlock(r, 0, length, nullptr);
        } else {
            // The length is reduced before the bytes go, so that the index rebuilt by the resize
            // finds the following record.
            StoreI16(r, CFGENTRY_LENGTH, int16_t(length - kInstrumentEntrySize));
            ResizeLayoutBlock(r + at, 0, kInstrumentEntrySize, nullptr);
        }
        return;
    }
}

}  // namespace

// Marks the slot as deleted instead of closing the gap, so that the slots behind it keep their
// numbers. With slots 0, 1 and 2, deleting 1 leaves a count of 3; deleting 2 afterwards removes
// both and leaves a count of 1.
int32_t DeleteViewInstrument(int32_t n, int32_t slot) {
    uint8_t* entry = WindowEntry(n);
    if (!entry) return -1;
    uint8_t* v = entry + kConfigEntryHead;
    int32_t count = LoadU16(v, VIEWREC_INSTRUMENT_COUNT);
    if (slot < 0 || slot >= count) return -1;
    uint8_t* rec = v + VIEWREC_INSTRUMENTS + kInstrumentRecordSize * slot;
    const int16_t variable = LoadI16(rec, INSTR_VARIABLE);
    StoreI16(rec, INSTR_KIND, kInstrumentDeleted);
    StoreI16(rec, INSTR_VARIABLE, -1);
    // Trailing deleted slots go.
    for (;;) {
        // Each round looks the record up again, since the removal before it may have changed the
        // addresses.
        entry = WindowEntry(n);
        v = entry + kConfigEntryHead;
        count = LoadU16(v, VIEWREC_INSTRUMENT_COUNT);
        if (count == 0) break;
        uint8_t* last = v + VIEWREC_INSTRUMENTS + kInstrumentRecordSize * (count - 1);
        if (LoadI16(last, INSTR_KIND) != kInstrumentDeleted) break;
        StoreU16(v, VIEWREC_INSTRUMENT_COUNT, uint16_t(count - 1));
        StoreI16(entry, CFGENTRY_LENGTH, int16_t(ConfigEntryLength(entry) - kInstrumentRecordSize));
        if (ResizeChunkOf(entry, last, 0, kInstrumentRecordSize, nullptr) != 0) break;
    }
    if (InEditor()) {
        if (gLayoutRecordsChanged) gLayoutRecordsChanged();
        gLayoutChanged = 1;
    }
    bool shown = false;
    // The variable's default entry is removed only when no remaining instrument in the chain uses
    // the variable.
    WalkChain([&](int32_t, uint8_t* w) {
        const int32_t c = LoadU16(w, VIEWREC_INSTRUMENT_COUNT);
        for (int32_t k = 0; k < c && !shown; ++k) {
            const uint8_t* r = w + VIEWREC_INSTRUMENTS + kInstrumentRecordSize * k;
            if (LoadI16(r, INSTR_KIND) != kInstrumentDeleted && LoadI16(r, INSTR_VARIABLE) == variable) shown = true;
        }
        return shown;
    });
    if (!shown && variable >= 0) RemoveInstrumentDefault(variable);
    return 0;
}

// Replaces the icon at `position` or, when there is none, appends it. A set that is not found is
// made new, and the result is the number of the set actually used, or -1. With searchPrefs the set
// may also be one of the preferences.
int16_t AddIconToList(const uint8_t* icon, int32_t set, int32_t position, int32_t searchPrefs) {
    if (!icon) return -1;
    const int32_t selected = gIconSetNumber;
    // Selects the set that was selected on entry once more, since the resizes may have moved its
    // record.
    auto restore = [&] {
        if (selected >= 0) SelectIconSet(selected);
    };
    uint8_t* r = set >= 0 ? (searchPrefs ? FindConfigEntry(CFG_ICON_SET, set, CONFIG_LAYOUT_THEN_PREFS)
                                         : NthOfType(gLayoutBlock, gLayoutBlockUsed, CFG_ICON_SET, set))
                          : nullptr;
    if (!r) {
        set = InsertNewIconSet();
        if (set < 0) {
            restore();
            return -1;
        }
        r = NthOfType(gLayoutBlock, gLayoutBlockUsed, CFG_ICON_SET, set);
        if (!r) return -1;
    }
    // A set made just now already holds its background icon: position 0 replaces that icon, while
    // -1 puts the new one at position 1.
    const int32_t count = LoadU16(r + kConfigEntryHead, ICONSET_COUNT);
    if (count >= kMaxSetIcons) {
        LimitAlert(MSG_LAYOUT_TOO_MANY_ICONS);
        restore();
        return -1;
    }
    uint8_t copy[kIconRecordSize];
    std::memcpy(copy, icon, sizeof copy);
    if (position >= 0 && position < count) {
        std::memcpy(r + kIconSetHeadLength + kIconRecordSize * position, copy, sizeof copy);
        if (InEditor() && gLayoutRecordsChanged) gLayoutRecordsChanged();
    } else {
        const bool layout = InLayoutBlock(r);
        const int32_t offset = int32_t(r - (layout ? gLayoutBlock : gConfigBlock));
        StoreU16(r + kConfigEntryHead, ICONSET_COUNT, uint16_t(count + 1));
        StoreI16(r, CFGENTRY_LENGTH, int16_t(ConfigEntryLength(r) + kIconRecordSize));
        if (ResizeChunkOf(r, r + kIconSetHeadLength + kIconRecordSize * count, kIconRecordSize, 0, copy) != 0) {
            uint8_t* e = (layout ? gLayoutBlock : gConfigBlock) + offset;
            StoreU16(e + kConfigEntryHead, ICONSET_COUNT, uint16_t(count));
            StoreI16(e, CFGENTRY_LENGTH, int16_t(ConfigEntryLength(e) - kIconRecordSize));
            restore();
            return -1;
        }
        position = count;
    }
    gLastIconPosition = position;
    restore();
    return int16_t(set);
}

// Removes the icon and closes the gap, so the icons behind it move down by one position, unlike
// instrument slots. Returns 0, or -1 when the set or the position does not exist or the resize
// fails.
int16_t DeleteIconFromList(int32_t set, int32_t position) {
    const int32_t selected = gIconSetNumber;
    uint8_t* r = set >= 0 ? FindConfigEntry(CFG_ICON_SET, set, CONFIG_LAYOUT_THEN_PREFS) : nullptr;
    int32_t result = -1;
    if (r) {
        const int32_t count = LoadU16(r + kConfigEntryHead, ICONSET_COUNT);
        if (position >= 0 && position < count) {
            StoreU16(r + kConfigEntryHead, ICONSET_COUNT, uint16_t(count - 1));
            StoreI16(r, CFGENTRY_LENGTH, int16_t(ConfigEntryLength(r) - kIconRecordSize));
            result = ResizeChunkOf(r, r + kIconSetHeadLength + kIconRecordSize * position, 0, kIconRecordSize, nullptr);
        }
    }
    if (selected >= 0) SelectIconSet(selected);
    return int16_t(result);
}

// Leaves the configuration with one window over the whole screen, without picture or instruments,
// and one icon set holding only the background icon. Records of other types are kept.
void ResetLayoutToDefault() {
    // Every window, icon set, data-slot file and defaults record of the configuration goes.
    for (;;) {
        // Each removal shifts what lies behind it, so the search starts from the beginning again
        // until it reaches the end mark.
        uint8_t* doomed = WalkEntries(gLayoutBlock, gLayoutBlockUsed, [](uint8_t* e) {
            const int16_t t = ConfigEntryType(e);
            return t == CFG_VIEW || t == CFG_ICON_SET || t == CFG_DATA_SLOT || t == CFG_INSTRUMENTS;
        });
        if (!doomed || ConfigEntryType(doomed) < 0) break;
        if (ResizeLayoutBlock(doomed, 0, ConfigEntryLength(doomed), nullptr) != 0) return;
    }
    for (int32_t s = 0; s < kPictureSlots && s < kDataSlotCount; ++s) {
        gDataSlotLength[s] = 0;
        gDataSlotName[s] = DefaultDataSlotName(s);
    }
    uint8_t t[kWindowRecordLength] = {};
    StoreI16(t, CFGENTRY_TYPE, CFG_VIEW);
    StoreI16(t, CFGENTRY_LENGTH, kWindowRecordLength);
    uint8_t* v = t + kConfigEntryHead;
    // The configuration's windows are gone by now, so entry 1 is the preferences' first window if
    // there is one; otherwise the default window serves as the pattern.
    const uint8_t* first = gViewCount > 1 && gViewTable[1] ? gViewTable[1] : gDefaultWindow;
    std::memcpy(v, first, kViewRecordSize);
    SetFlags(v, VIEWFLAG_WHOLE_SCREEN | VIEWFLAG_ASPECT | VIEWFLAG_BACKGROUND_OWNER);
    StoreI16(v, VIEWREC_PICTURE_SLOT, kNoPicture);
    StoreI16(v, VIEWREC_BACKDROP, kNoPicture);
    StoreI16(v, VIEWREC_NEXT, kNoLink);
    StoreU16(v, VIEWREC_INSTRUMENT_COUNT, 0);
    StoreI16(v, VIEWREC_HALF_WIDTH, 0);
    StoreI16(v, VIEWREC_HALF_HEIGHT, 0);
    StoreI16(v, VIEWREC_CENTRE_X, 1);
    StoreI16(v, VIEWREC_CENTRE_Y, 1);
    const int16_t terms[4] = {0, 0, 1, 1};
    for (int32_t k = 0; k < 4; ++k) StoreI16(v, size_t(VIEWREC_INITIAL + 2 * k), terms[k]);
    uint8_t* end = EndMark(gLayoutBlock, gLayoutBlockUsed);
    if (!end || ResizeLayoutBlock(end, kWindowRecordLength, 0, t) != 0) return;
    gCurrentViewNumber = 1;
    gMainViewNumber = 1;
    uint8_t set[kNewIconSetLength];
    BuildNewIconSet(set);
    // The window was inserted at the old end mark, so the mark has moved and is looked up again.
    end = EndMark(gLayoutBlock, gLayoutBlockUsed);
    if (end) ResizeLayoutBlock(end, kNewIconSetLength, 0, set);
    // Number 0 and the one window, even where the index counted further windows in the
    // preferences.
    gViewCount = 2;
}

// ---- the device libraries' services ------------------------------------------------------------------

namespace {

// The working copy of the current view goes into its record before an
// operation and comes back from the (possibly moved or renumbered) record after it.
template <typename Op>
int16_t AroundCurrentView(Op op) {
    // The working copy may be newer than the record, so it is written back before op reads or
    // moves records. Number 0 is not written, as it stands for the default window.
    if (uint8_t* cur = ViewRecord(gCurrentViewNumber); cur && gCurrentViewNumber > 0)
        std::memcpy(cur, gCurrentView, kViewRecordSize);
    const int32_t r = op();
    // op may have changed gCurrentViewNumber, so the record is looked up by the number as it is
    // now.
    if (uint8_t* cur = ViewRecord(gCurrentViewNumber)) {
        std::memcpy(gCurrentView, cur, kViewRecordSize);
        gCurrentViewEntry = cur;
    }
    return int16_t(r);
}

}  // namespace

int16_t AddViewRecord(const uint8_t* view, int32_t after) {
    return AroundCurrentView([&] { return AddView(view, after); });
}

int16_t RemoveViewRecord(int32_t n) {
    // The current view cannot be removed this way, as its working copy would lose its record.
    if (n == gCurrentViewNumber) return -1;
    return AroundCurrentView([&] { return DeleteView(n); });
}

int16_t SetViewListEntry(const uint8_t* entry, int32_t view, int32_t position) {
    if (view < 1) return -1;
    return AroundCurrentView([&] {
        // Positions count from 1 here and slots from 0: position 3 is slot 2. Position 0 becomes
        // slot -1 and appends, and the result is a position again.
        const int32_t slot = SetViewInstrument(entry, view, position - 1);
        return slot < 0 ? -1 : slot + 1;
    });
}

int16_t ClearViewListEntry(int32_t view, int32_t position) {
    if (view < 1) return -1;
    return AroundCurrentView([&] { return DeleteViewInstrument(view, position - 1); });
}

uint8_t* LayoutListEnd() { return EndMark(gLayoutBlock, gLayoutBlockUsed); }
