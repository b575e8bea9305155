#include "engine/core/views.h"

#include <algorithm>
#include <cstring>

#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/startup.h"
#include "engine/run/display.h"
#include "engine/shell_services.h"

uint8_t* gViewTable[kMaxViews];
int32_t gViewCount = 1;
uint8_t gDefaultWindow[kViewRecordSize];
uint8_t gCurrentView[kViewRecordSize];
int16_t gCurrentViewNumber;
uint8_t* gViewTypeTable;
uint8_t* gViewTypeEntry;
int16_t gViewTypeNumber = -1;
uint8_t gViewTypeStore[kViewTypeTableSize];
int16_t gScreenBounds[6];
int16_t gWindowOrigins[kDevicesPerClass][2];
uint8_t gPropParamRecord[kPropParamSize];
char gPropMenuName[16] = "PROP_MENU0";

namespace {
struct DefaultWindowInit {
    DefaultWindowInit() {
        StoreU16(gDefaultWindow, 91, 3);
        StoreI16(gDefaultWindow, 93, -1);
        StoreI16(gDefaultWindow, 105, -1);
        StoreI16(gDefaultWindow, 117, -1);
        gViewTable[0] = gDefaultWindow;
    }
} gDefaultWindowInit;
}  // namespace

void ComputeViewRect(uint8_t* view) {
    if (!view) return;
    uint16_t flags = LoadU16(view, 91);
    int W = 0, H = 0;
    int d = gCurrentDisplayDevice;
    if (flags & 0x40) {
        // An image view renders into world image (+95) + 1 of the current display.
        int m = LoadI16(view, 95) + 1;
        uint8_t* table = (d >= 0 && d < kDevicesPerClass) ? gWindowImageTables[d] : nullptr;
        uint8_t* rec = (table && m > 0 && m < kWorldImageCount) ? table + m * kImageRecordSize : nullptr;
        if (!rec || LoadU32(rec, 18) == 0) {
            StoreU16(view, 91, uint16_t(flags | 0x04));
            return;
        }
        W = LoadI16(rec, 4);
        H = LoadI16(rec, 6);
    } else if (d >= 0 && d < kDevicesPerClass) {
        W = gScreenWidth[d];
        H = gScreenHeight[d];
    }
    int hw = LoadI16(view, 0), hh = LoadI16(view, 2), cx = LoadI16(view, 4), cy = LoadI16(view, 6);
    int left, right, top, bottom;
    bool aspect = (flags & 0x02) != 0;
    if (flags & 0x01) {
        hw = W / 2 - 1, cx = W / 2, left = 1, right = (W / 2) * 2 - 1;
        hh = H / 2 - 1, cy = H / 2, top = 1, bottom = (H / 2) * 2 - 1;
        aspect = true;
    } else if (flags & 0x780) {
        left = LoadI16(view, 113);
        if (flags & 0x80) left = W + left - 1;
        int width = LoadI16(view, 109);
        if (flags & 0x100) width = W + width - left - 1;
        hw = width / 2, cx = left + hw, right = left + 2 * hw;
        top = LoadI16(view, 115);
        if (flags & 0x200) top = H + top - 1;
        int height = LoadI16(view, 111);
        if (flags & 0x400) height = H + height - top - 1;
        hh = height / 2, cy = top + hh, bottom = top + 2 * hh;
    } else {
        left = cx - hw, right = cx + hw, top = cy - hh, bottom = cy + hh;
    }
    if (cx < hw) {
        left = 0, hw = cx = right >> 1, aspect = true;
    } else if (left > W - 1) {
        hw = 4, cx = W - 6, aspect = true;
    } else if (right > W - 1) {
        hw = (W - left - 1) / 2, cx = left + hw, aspect = true;
    }
    if (cy < hh) {
        top = 0, hh = cy = bottom >> 1, aspect = true;
    } else if (top > H - 1) {
        hh = 4, cy = H - 6, aspect = true;
    } else if (bottom > H - 1) {
        hh = (H - top - 1) / 2, cy = top + hh, aspect = true;
    }
    left = cx - hw, right = cx + hw, top = cy - hh, bottom = cy + hh;
    StoreI16(view, 0, int16_t(hw));
    StoreI16(view, 2, int16_t(hh));
    StoreI16(view, 4, int16_t(cx));
    StoreI16(view, 6, int16_t(cy));
    StoreI16(view, 8, int16_t(left));
    StoreI16(view, 10, int16_t(right));
    StoreI16(view, 12, int16_t(top));
    StoreI16(view, 14, int16_t(bottom));
    const int corners[4][2] = {{left, bottom}, {right, bottom}, {right, top}, {left, top}};
    for (int copy = 0; copy < 2; ++copy)
        for (int i = 0; i < 4; ++i) {
            StoreI16(view, size_t(16 + copy * 16 + i * 4), int16_t(corners[i][0]));
            StoreI16(view, size_t(18 + copy * 16 + i * 4), int16_t(corners[i][1]));
        }
    if (aspect) {
        uint32_t m = hh ? uint32_t(uint32_t(hw) * 0x4000u) / uint32_t(hh) : 0x4000u;
        if (m > 0x4000) {
            StoreI16(view, 50, 0x4000);
            StoreI16(view, 48, int16_t(0x10000000u / m));
        } else {
            StoreI16(view, 48, 0x4000);
            StoreI16(view, 50, int16_t(m));
        }
    }
}

void ComputeScreenLayout() {
    if (gDisplayDeviceCount <= 0) return;
    int16_t b[6];
    int first = gDisplayDeviceList[0];
    if (first < 0 || first >= kDevicesPerClass) return;
    b[0] = 0, b[1] = 0, b[2] = int16_t(gScreenWidth[first] - 1), b[3] = int16_t(gScreenHeight[first] - 1);
    for (int i = 1; i < gDisplayDeviceCount; ++i) {
        int d = gDisplayDeviceList[i];
        if (d < 0 || d >= kDevicesPerClass) continue;
        int x = gWindowOrigins[d][0], y = gWindowOrigins[d][1];
        b[0] = int16_t(std::min<int>(b[0], x));
        b[1] = int16_t(std::min<int>(b[1], y));
        b[2] = int16_t(std::max<int>(b[2], x + gScreenWidth[d] - 1));
        b[3] = int16_t(std::max<int>(b[3], y + gScreenHeight[d] - 1));
    }
    if (std::memcmp(b, gScreenBounds, 4 * sizeof(int16_t)) == 0) return;
    std::memcpy(gScreenBounds, b, 4 * sizeof(int16_t));
    gScreenBounds[4] = gPointerRecord ? LoadI16(gPointerRecord, 0) : 0;
    gScreenBounds[5] = gPointerRecord ? LoadI16(gPointerRecord, 2) : 0;
    void* state = CallDeviceOp(DEVCLASS_POINTING, gCurrentPointerDevice, 1, gScreenBounds);
    if (state) gMouseState = static_cast<T_MOUSESTATE*>(state);
}

int16_t SelectViewType(int32_t n) {
    if (n == -1 || n == gViewTypeNumber) return gViewTypeTable ? 0 : -1;
    std::memset(gViewTypeStore, 0, sizeof gViewTypeStore);
    gViewTypeTable = nullptr;
    gViewTypeEntry = nullptr;
    gViewTypeNumber = -1;
    int16_t result = -1;
    struct Block {
        uint8_t* block;
        int32_t used;
    } blocks[] = {{gConfigBlock, gConfigBlockUsed}, {gLayoutBlock, gLayoutBlockUsed}};
    for (const Block& b : blocks) {
        if (!b.block) continue;
        int count = 0;
        for (uint8_t* e = ConfigFirstEntry(b.block, b.used); e; e = ConfigNextEntry(b.block, b.used, e)) {
            int16_t type = ConfigEntryType(e);
            if (type != CFG_VIEW_TYPE && type != CFG_VIEW_TYPE_PATCH) continue;
            if (count++ != n) continue;
            int32_t payload = ConfigEntryLength(e) - kConfigEntryHead;
            uint8_t* data = e + kConfigEntryHead;
            if (type == CFG_VIEW_TYPE) {
                gViewTypeTable = gViewTypeStore;
                gViewTypeEntry = data;
                std::memcpy(gViewTypeStore, data, size_t(std::clamp(payload, 0, kViewTypeTableSize)));
                std::memset(gViewTypeStore + 80, 0, 44);
                // The timing status record's address does not fit the 32-bit
                // cell; its clock value stands there.
                StoreU32(gViewTypeStore, 124, gTimingDeviceStatus ? uint32_t(gTimingDeviceStatus->milliseconds) : 0);
                std::memcpy(gPropParamRecord, gViewTypeStore, kPropParamSize);
                gViewTypeNumber = int16_t(n);
                result = 0;
            } else if (gViewTypeTable) {
                for (int32_t off = 128; off + 4 <= payload && off + 4 <= kViewTypeTableSize; off += 4) {
                    uint32_t v = LoadU32(data, size_t(off));
                    if (v) StoreU32(gViewTypeStore, size_t(off), v);
                }
                result = 0;
            }
            break;
        }
    }
    RefreshMoveBar();
    return result;
}
