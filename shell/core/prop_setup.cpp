/*
 * Reads and changes the setup block in place, by byte offsets from the pointer the engine
 * supplies. Callers get the block from PropSetupBlock, check it for null and pass it to the other
 * functions, which do not check it again. Device, page and entry numbers are clamped or masked
 * before they select a byte, so an odd number lands on an existing field.
 */
#include "shell/core/prop_setup.h"

#include <algorithm>
#include <cstring>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/dialogue/resources.h"

uint8_t* PropSetupBlock() {
    auto* block = static_cast<uint8_t*>(gDialogueData);
    if (!block) return nullptr;
    // A block the engine gave its reach must hold the state byte and every entry.
    if (gDialogueDataReachOf == block && (gDialogueDataBefore < -PROPSETUP_STATE || gDialogueDataAfter < kPropSetupSize))
        return nullptr;
    return block;
}

// The byte lies 2 before the pointer. The const_cast lets readers and setters share this function;
// only the setters write through it.
static uint8_t& StateByte(const uint8_t* block) { return *const_cast<uint8_t*>(block + PROPSETUP_STATE); }

int32_t PropDevice(const uint8_t* block) {
    const int32_t d = StateByte(block) & PROPSTATE_DEVICE;
    return d < kPropDevices ? d : 0;
}

void SetPropDevice(uint8_t* block, int32_t device) {
    uint8_t& s = StateByte(block);
    // Only bits 0-1 change: state 0x08 with device 2 becomes 0x0A, and device 7 is clamped to 2 as
    // well.
    s = uint8_t((s & ~PROPSTATE_DEVICE) | (std::clamp(device, 0, kPropDevices - 1) & PROPSTATE_DEVICE));
}

int32_t PropPageBit(const uint8_t* block) { return (StateByte(block) & PROPSTATE_PAGE) >> PROPSTATE_PAGE_SHIFT; }

void SetPropPageBit(uint8_t* block, int32_t bit) {
    uint8_t& s = StateByte(block);
    // Bit 4 is stored as 0x10; the mask drops what would spill into bits 6-7.
    s = uint8_t((s & ~PROPSTATE_PAGE) | ((bit << PROPSTATE_PAGE_SHIFT) & PROPSTATE_PAGE));
}

int32_t PropStartPage(const uint8_t* block) {
    switch (PropPageBit(block)) {
        case PROPPAGE_TRANSLATION: return 1;
        case PROPPAGE_ROTATION: return 2;
        case PROPPAGE_BUTTONS: return 3;
        default: return 0;
    }
}

int32_t PropPageBitOf(int32_t pageIndex) { return 1 << std::clamp(pageIndex, 0, 3); }

std::string PropTypeName(const uint8_t* block) {
    const char* name = reinterpret_cast<const char*>(block + PROPSETUP_TYPE_NAME);
    // Stops after 15 characters even when the block holds no terminating zero.
    return std::string(name, strnlen(name, kPropTypeNameSize - 1));
}

T_PROPRESPONSE LoadPropResponse(const uint8_t* block, int32_t device) {
    // Device 2 starts at 34 + 2 * 13 = 60.
    const uint8_t* rec = block + PROPSETUP_RESPONSES + kPropResponseSize * std::clamp(device, 0, kPropDevices - 1);
    T_PROPRESPONSE r;
    for (int32_t a = 0; a < kPropAxes; ++a) {
        r.sensitivity[a] = LoadI8(rec, size_t(PROPRESP_SENSITIVITY + a));
        r.deadZone[a] = LoadI8(rec, size_t(PROPRESP_DEAD_ZONE + a));
    }
    r.axes = LoadI8(rec, PROPRESP_AXES);
    return r;
}

void StorePropResponse(uint8_t* block, int32_t device, const std::string& typeName, const T_PROPRESPONSE& r) {
    char* name = reinterpret_cast<char*>(block + PROPSETUP_TYPE_NAME);
    // Clearing all 16 bytes first removes the rest of a longer old name, and copying at most 15
    // keeps the final zero.
    std::memset(name, 0, kPropTypeNameSize);
    std::memcpy(name, typeName.data(), std::min<size_t>(typeName.size(), kPropTypeNameSize - 1));
    uint8_t* rec = block + PROPSETUP_RESPONSES + kPropResponseSize * std::clamp(device, 0, kPropDevices - 1);
    for (int32_t a = 0; a < kPropAxes; ++a) {
        // The values are narrowed without a range check, so the caller must keep them within a
        // signed byte.
        StoreI8(rec, size_t(PROPRESP_SENSITIVITY + a), int8_t(r.sensitivity[a]));
        StoreI8(rec, size_t(PROPRESP_DEAD_ZONE + a), int8_t(r.deadZone[a]));
    }
    StoreI8(rec, PROPRESP_AXES, int8_t(r.axes));
}

static const uint8_t* AssignEntry(const uint8_t* block, int32_t k) {
    return block + PROPSETUP_ASSIGNS + kPropAssignSize * std::clamp(k, 0, kPropAssignCount - 1);
}

uint32_t PropAssignCode(const uint8_t* block, int32_t k) { return LoadU32(AssignEntry(block, k), PROPASSIGN_CODE); }

std::string PropAssignText(const uint8_t* block, int32_t k) {
    const auto* text = static_cast<const char*>(PtrOf(LoadU32(AssignEntry(block, k), PROPASSIGN_TEXT)));
    // The room left in the arena bounds the search for the zero; a null reference or no room gives
    // the empty text.
    const size_t room = text ? ArenaBytesFrom(text) : 0;
    return room ? std::string(text, strnlen(text, room)) : std::string();
}

int32_t RotationHelpTopic(int32_t id) {
    // Position j in either table is the offset from its first topic: 2635 is kSelect[3] and gives
    // 2674, 2634 is kKpl[2] and gives 2679.
    static const int32_t kSelect[] = {2602, 2604, 2606, 2635, 2637, 2639};
    static const int32_t kKpl[] = {2603, 2605, 2634, 2636, 2638, 2640};
    if (id == 2582) return 2664;
    if (id == 2601) return 2665;
    if (id >= 2652 && id <= 2656) return 2666 + (id - 2652);
    for (int32_t j = 0; j < kPropAxes; ++j) {
        if (id == kSelect[j]) return 2671 + j;
        if (id == kKpl[j]) return 2677 + j;
    }
    return id;
}
