/*
 * Moves settings between the device panels and the engine's memory. Device records are looked up
 * by class and type, copied into a T_PANELDATA, and written back either to the matching records of
 * the list or to those of the active devices. Small conversions turn packed flag and axis bytes
 * into combo items and back. The users settings come from the last usable entry of a block and are
 * saved by appending another, so a later load finds the new values.
 */
#include "shell/core/device_panel_settings.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/device_library.h"
#include "engine/core/display_device.h"
#include "engine/core/engine_state.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/views.h"
#include "engine/shell_services.h"

// ---- device records ------------------------------------------------------------------------

std::vector<uint8_t*> DeviceRecordsOfType(int32_t cls, int16_t type) {
    // The pointers lead into the device list itself, so a write through them changes the list, and
    // they hold only while that memory stays where it is.
    std::vector<uint8_t*> found;
    WalkDeviceList([&](int32_t recordClass, uint8_t* rec) {
        if (recordClass == cls && LoadI16(rec, DEVREC_TYPE) == type) found.push_back(rec);
    });
    return found;
}

static int32_t RecordDataLength(const uint8_t* rec) {
    // The clamp to 0..196 (276 - 80) keeps a negative or oversized stored length from carrying a
    // copy past the panel's data part.
    return std::clamp<int32_t>(LoadI16(rec, DEVREC_DATA_LENGTH), 0, kPanelDataMax);
}

T_PANELDATA LoadPanelData(int16_t type, bool last) {
    T_PANELDATA d;
    // The table goes in first, so bytes beyond a short record keep the table's contents: a 2-byte
    // serial record replaces bytes 80 and 81 only.
    if (gViewTypeTable) std::memcpy(d.viewType.data(), gViewTypeTable, kPanelViewTypeCopySize);
    std::vector<uint8_t*> recs = DeviceRecordsOfType(DEVCLASS_PROPORTIONAL, type);
    if (recs.empty()) {
        // The table's own bytes from 80 on must not pass for device data, so they are cleared; the
        // first 80 stay.
        std::memset(d.Data(), 0, kPanelDataMax);
        return d;
    }
    const uint8_t* rec = last ? recs.back() : recs.front();
    std::memcpy(d.Data(), rec + DEVREC_DATA, size_t(RecordDataLength(rec)));
    d.found = true;
    return d;
}

int32_t StorePanelData(int16_t type, const T_PANELDATA& data) {
    std::vector<uint8_t*> recs = DeviceRecordsOfType(DEVCLASS_PROPORTIONAL, type);
    for (uint8_t* rec : recs) std::memcpy(rec + DEVREC_DATA, data.Data(), size_t(RecordDataLength(rec)));
    return int32_t(recs.size());
}

int32_t StoreActiveDeviceData(int16_t type, const uint8_t* data, int32_t size) {
    int32_t written = 0;
    const int32_t count = std::clamp<int32_t>(gActiveDeviceCounts[DEVCLASS_PROPORTIONAL], 0, kDevicesPerClass);
    for (int32_t i = 0; i < count; ++i) {
        const int16_t d = gActiveDeviceUnits[DEVCLASS_PROPORTIONAL][i];
        if (d < 0 || d >= kDevicesPerClass) continue;
        uint8_t* rec = gDeviceSettings[DEVCLASS_PROPORTIONAL][d];
        if (!rec || LoadI16(rec, DEVREC_TYPE) != type) continue;
        // The smaller length wins: 10 bytes offered to a record of 9 write 9, and the record still
        // counts as written.
        std::memcpy(rec + DEVREC_DATA, data, size_t(std::min(size, RecordDataLength(rec))));
        ++written;
    }
    return written;
}

void RereadDevices() {
    SelectActiveDevices();
    ApplyDeviceSettings();
}

// ---- value rules ---------------------------------------------------------------------------

int32_t PointerModeItem(uint32_t flags) {
    // Bit 2 has to be tested before bit 0, because item 0 is stored as 101 and would otherwise
    // read as item 1.
    if (flags & 0x2) return 2;
    if (flags & 0x4) return 0;
    if (flags & 0x1) return 1;
    return -1;
}

uint32_t WithPointerMode(uint32_t flags, int32_t item) {
    const uint32_t mode = item == 1 ? POINTERMODE_KEYBOARD : item == 2 ? POINTERMODE_BUTTON_HELD : POINTERMODE_KEY_OR_BUTTON;
    // Only bits 0-2 are replaced: 0xA5 with item 2 becomes 0xA2.
    return (flags & ~POINTERMODE_BITS) | mode;
}

// Items 0..2 are the positive axes and 3..5 the negative ones: code 6 (negative bit, axis 2) shows
// item 5.
int32_t TrackerAxisItem(uint8_t code) { return (code & TRACKERAXIS_NEGATIVE) ? (code & TRACKERAXIS_AXIS) + 3 : code; }

uint8_t TrackerAxisCode(int32_t item) {
    // The reverse: item 5 gives 2 | 4 = 6. A negative item, as for no selection, is stored as code
    // 0.
    return item >= 3 ? uint8_t((item - 3) | TRACKERAXIS_NEGATIVE) : uint8_t(std::max(item, 0));
}

// For example 0x9A splits into first 2 and second 1, both absolute.
T_AXISPAIR SplitAxisByte(uint8_t value) {
    T_AXISPAIR p;
    p.first = value & AXES_FIRST_MASK;
    p.second = (value >> AXES_SECOND_SHIFT) & AXES_FIRST_MASK;
    p.firstAbsolute = (value & AXES_FIRST_ABSOLUTE) != 0;
    p.secondAbsolute = (value & AXES_SECOND_ABSOLUTE) != 0;
    return p;
}

uint8_t JoinAxisByte(const T_AXISPAIR& p) {
    // Masking to three bits keeps a too large assignment out of the flag bits. The fields cover
    // all eight bits, so joining a split byte gives the same byte again.
    uint8_t v = uint8_t((p.first & AXES_FIRST_MASK) | ((p.second & AXES_FIRST_MASK) << AXES_SECOND_SHIFT));
    if (p.firstAbsolute) v |= AXES_FIRST_ABSOLUTE;
    if (p.secondAbsolute) v |= AXES_SECOND_ABSOLUTE;
    return v;
}

// ---- users ---------------------------------------------------------------------------------

// The last type-26 entry of a block that holds the whole record; null for none.
static uint8_t* LastUsersEntry(uint8_t* block, int32_t used) {
    if (!block || used < kConfigEntriesStart) return nullptr;
    uint8_t* last = nullptr;
    for (uint8_t* e = ConfigFirstEntry(block, used); e; e = ConfigNextEntry(block, used, e))
        if (ConfigEntryType(e) == CFG_USERS && ConfigEntryLength(e) >= kUsersEntrySize) last = e;
    return last;
}

T_USERSSETTINGS LoadUsersSettings() {
    T_USERSSETTINGS s;
    uint8_t* e = LastUsersEntry(gConfigBlock, gConfigBlockUsed);
    // A layout entry replaces the preferences entry only if it exists; fromLayout then sends
    // AppendUsersEntry to the same block.
    if (gConfigFromFile) {
        if (uint8_t* layout = LastUsersEntry(gLayoutBlock, gLayoutBlockUsed)) {
            e = layout;
            s.fromLayout = true;
        }
    }
    if (!e) return s;
    s.total = LoadI16(e, USERS_COUNT);
    s.userId = LoadI16(e, USERS_LOCAL);
    s.longTimeout = LoadI32(e, USERS_WAIT_TIME);
    s.shortTimeout = LoadI32(e, USERS_SECOND_PERIOD);
    s.further = LoadI32(e, USERS_THIRD_VALUE);
    return s;
}

// The block's terminating entry; null when the list is damaged.
static uint8_t* EntryListEnd(uint8_t* block, int32_t used) {
    if (CheckConfigEntries(block, used) < 0) return nullptr;
    uint8_t* last = nullptr;
    for (uint8_t* e = ConfigFirstEntry(block, used); e; e = ConfigNextEntry(block, used, e)) last = e;
    // An empty list has its terminator right at kConfigEntriesStart.
    uint8_t* end = last ? last + ConfigEntryLength(last) : block + kConfigEntriesStart;
    return end + kConfigEntryHead <= block + used ? end : nullptr;
}

bool AppendUsersEntry(const T_USERSSETTINGS& s) {
    const bool layout = s.fromLayout;
    // These are references, so growing the block and counting the new entry update the engine's
    // globals directly.
    uint8_t*& block = layout ? gLayoutBlock : gConfigBlock;
    int32_t& capacity = layout ? gLayoutBlockCapacity : gConfigBlockCapacity;
    int32_t& used = layout ? gLayoutBlockUsed : gConfigBlockUsed;
    if (!block || !EntryListEnd(block, used)) return false;
    // For example 100 bytes used of 110 leave 10 spare, so the block grows to 136 and holds 120
    // after the entry. If growing fails, the block and its capacity stay as they were.
    if (capacity - used < kUsersEntrySize) {
        const int32_t grown = used + kUsersBlockGrowth;
        uint8_t* old = block;
        auto* moved = static_cast<uint8_t*>(ReallocMemory(block, grown));
        if (!moved) {
            AlertBox(Msg(MSG_OUT_OF_MEMORY), ALERT_ERROR, ALERT_BUTTONS_OK);
            return false;
        }
        // Pointers into the old block must follow it to the new address; the old address serves
        // only to work out the shift.
        if (moved != old) RebaseConfigPointers(old, used, moved);
        block = moved;
        capacity = grown;
    }
    // The end is looked up again because the block may have moved.
    uint8_t* end = EntryListEnd(block, used);
    // Shifts the terminator and whatever follows it up by 20 bytes to open the gap. This must come
    // before the stores, with `used` still at its old value.
    std::memmove(end + kUsersEntrySize, end, size_t(block + used - end));
    StoreI16(end, CFGENTRY_TYPE, CFG_USERS);
    StoreI16(end, CFGENTRY_LENGTH, kUsersEntrySize);
    StoreI16(end, USERS_COUNT, s.total);
    StoreI16(end, USERS_LOCAL, s.userId);
    StoreI32(end, USERS_WAIT_TIME, s.longTimeout);
    StoreI32(end, USERS_SECOND_PERIOD, s.shortTimeout);
    StoreI32(end, USERS_THIRD_VALUE, s.further);
    used += kUsersEntrySize;
    gDirtyFlags |= layout ? CHUNKBIT_CONFIG : CHUNKBIT_PREFERENCES;
    return true;
}

// ---- display drivers -----------------------------------------------------------------------

T_DISPLAYDRIVERS CurrentDisplayDrivers() {
    T_DISPLAYDRIVERS r;
    const int32_t d = gCurrentDisplayDevice;
    if (d < 0 || d >= kDevicesPerClass) return r;
    const T_SCREENDESC* s = gScreenTable[d];
    if (!s || s->configCount < 1 || !s->configNames || gDeviceTypes[DEVCLASS_DISPLAY][d] != kDriverDisplayType) return r;
    const int32_t n = std::min<int32_t>(s->configCount, kDriverNamesMax);
    // A null name becomes an empty string, so that an index into names stays the driver's number.
    for (int32_t i = 0; i < n; ++i) r.names.emplace_back(s->configNames[i] ? s->configNames[i] : "");
    // A current driver outside the names taken is reported as -1.
    r.current = s->currentConfig >= 0 && s->currentConfig < n ? s->currentConfig : -1;
    return r;
}
