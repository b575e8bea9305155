/*
 * Shows, hides, moves and swaps the mouse pointer, by counting visibility alone or, in the image
 * editor, by also drawing an image into the active display windows. A change of position or image
 * goes hide, change, show, because erasing puts back the background saved at the old place.
 * gPointerRecord and gPointerImage tell which image is current, and gPointerVisible decides when a
 * hide or show really draws. The hand-over functions place a second pointer around gPointerTrack;
 * drawing into several windows switches gCurrentDisplayDevice and restores it afterwards.
 */
#include "engine/core/pointer.h"

#include <algorithm>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/device_library.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/views.h"
#include "engine/core/display_device.h"
#include "engine/shell_services.h"

int16_t gPointerTrack[2];

int8_t gPointerVisible = -1;
uint8_t gPointerHiddenForDraw;
uint8_t gPointerMoveHeld;

namespace {

bool InImageEditor() { return gEditorKind == EDITOR_IMAGE; }

// The count is held to kDevicesPerClass because it bounds the index into gDisplayDeviceList.
int32_t ActiveDisplayCount() { return std::clamp<int32_t>(gDisplayDeviceCount, 0, kDevicesPerClass); }

// The device number of the i-th active display window (-1 when invalid).
int32_t DisplayUnit(int32_t i) {
    int32_t d = gDisplayDeviceList[i];
    return (d >= 0 && d < kDevicesPerClass) ? d : -1;
}

// Null stands for a bad device, a missing table or a number out of range; DrawImage and EraseImage
// accept it and do nothing.
uint8_t* WorldImageRecord(int32_t d, int32_t n) {
    if (d < 0 || d >= kDevicesPerClass || !gWindowImageTables[d] || n < 0 || n >= kWorldImageCount) return nullptr;
    return gWindowImageTables[d] + size_t(n) * kImageRecordSize;
}

uint8_t* SystemImageRecord(int32_t d, int32_t k) {
    if (d < 0 || d >= kDevicesPerClass || !gWindowSystemImageTables[d] || k < 0 || k >= kSystemImageCount)
        return nullptr;
    return gWindowSystemImageTables[d] + size_t(k) * kImageRecordSize;
}

void DrawImage(int32_t d, uint8_t* record) {
    if (record) CallDeviceOp(DEVCLASS_DISPLAY, d, DISPOP_IMAGE, record);
}

void EraseImage(int32_t d, uint8_t* record) {
    // Erasing hands over the state stored in the record, not the record itself as drawing does.
    if (record) CallDeviceOp(DEVCLASS_DISPLAY, d, DISPOP_REMOVE_IMAGE, PtrOf(LoadU32(record, IMAGEREC_STATE)));
}

// The engine draws its pointer image (a world image) into every window.
void DrawPointerEverywhere() {
    // Negative numbers are interface images, which SetPointerImage gives to CursorFromSprite
    // instead.
    if (gPointerImage < 0 || !gPointerRecord) return;
    int16_t keep = gCurrentDisplayDevice;
    int16_t x = LoadI16(gPointerRecord, IMAGEREC_X), y = LoadI16(gPointerRecord, IMAGEREC_Y);
    for (int32_t i = 0; i < ActiveDisplayCount(); ++i) {
        int32_t d = DisplayUnit(i);
        if (d < 0) continue;
        gCurrentDisplayDevice = int16_t(d);
        // The first window draws gPointerRecord as it stands. The others subtract their origin, so
        // x 700 with an origin of 640 is drawn at 60.
        if (i == 0) {
            DrawImage(d, gPointerRecord);
            continue;
        }
        uint8_t* rec = WorldImageRecord(d, gPointerImage);
        if (!rec) continue;
        StoreI16(rec, IMAGEREC_X, int16_t(x - gWindowOrigins[d][0]));
        StoreI16(rec, IMAGEREC_Y, int16_t(y - gWindowOrigins[d][1]));
        DrawImage(d, rec);
    }
    gCurrentDisplayDevice = keep;
}

void ErasePointerEverywhere() {
    if (gPointerImage < 0) return;
    for (int32_t i = 0; i < ActiveDisplayCount(); ++i) {
        int32_t d = DisplayUnit(i);
        if (d >= 0) EraseImage(d, WorldImageRecord(d, gPointerImage));
    }
}

bool HandOverActive() {
    return (gEngineStateFlags & (ENGINE_HANDOVER_HELD | ENGINE_HANDOVER_TOGGLED)) &&
           (gEngineStateFlags & ENGINE_HANDOVER_ENABLED);
}

// The count is read only when the used size reaches SPRT_RECORDS; a negative count becomes 0.
int32_t ImageChunkCount(const uint8_t* block, int32_t used) {
    return (block && used >= SPRT_RECORDS) ? std::max<int32_t>(0, LoadI16(block, SPRT_COUNT)) : 0;
}

}  // namespace

int32_t WorldImageCount() { return ImageChunkCount(gImageBlock, gImageBlockUsed); }
int32_t InterfaceImageCount() { return ImageChunkCount(gInterfaceImageBlock, gInterfaceImageBlockUsed); }

int8_t ShowPointer() {
    if (!InImageEditor()) return ++gPointerVisible;
    if (gPointerVisible == 0) return 0;
    if (gPointerVisible == -1) {
        DrawPointerEverywhere();
        gPointerVisible = 0;
        return 0;
    }
    return ++gPointerVisible;
}

// Hides nest: from 0, two calls give -1 and -2, only the first erases, and two ShowPointer calls
// are needed to draw the image again.
int8_t HidePointer() {
    int8_t was = gPointerVisible--;
    if (InImageEditor() && was == 0) ErasePointerEverywhere();
    return gPointerVisible;
}

void MovePointerImage() {
    if (!InImageEditor() || gPointerHiddenForDraw || !gMouseState) return;
    gMouseState->edgeX = 0;
    bool redraw = !gPointerMoveHeld;
    if (redraw) HidePointer();
    if (gPointerRecord) {
        StoreI16(gPointerRecord, IMAGEREC_X, gMouseState->x);
        StoreI16(gPointerRecord, IMAGEREC_Y, gMouseState->y);
    }
    if (redraw) ShowPointer();
}

int16_t SetPointerImage(int16_t n) {
    if (n == gPointerImage) return 0;
    int32_t d = gCurrentDisplayDevice;
    uint8_t* rec;
    if (n < 0) {
        int32_t k = -int32_t(n);
        if (k <= 0 || k >= InterfaceImageCount()) return -1;
        rec = SystemImageRecord(d, k);
    } else {
        // World image 0 can be chosen only in the image editor.
        if (n >= WorldImageCount() || (n == 0 && !InImageEditor())) return -1;
        rec = WorldImageRecord(d, n);
    }
    if (!rec) return -1;
    // The number has passed its checks by now, so a refused one changes nothing. The hide must run
    // while gPointerImage still names the old image, because ErasePointerEverywhere looks that one
    // up.
    HidePointer();
    if (gPointerRecord) {
        StoreI16(rec, IMAGEREC_X, LoadI16(gPointerRecord, IMAGEREC_X));
        StoreI16(rec, IMAGEREC_Y, LoadI16(gPointerRecord, IMAGEREC_Y));
    }
    gPointerRecord = rec;
    gPointerImage = n;
    if (n < 0 || !InImageEditor()) CursorFromSprite(rec, n);
    ShowPointer();
    return 0;
}

void MovePointerToWindow() {
    if (!HandOverActive()) return;
    gEngineStateFlags |= ENGINE_HANDOVER_PLACED;
    HidePointer();
    int16_t keep = gCurrentDisplayDevice;
    uint8_t* own = SystemImageRecord(keep, kHandOverPointerImage);
    int32_t w = own ? LoadI16(own, IMAGEREC_WIDTH) : 0, h = own ? LoadI16(own, IMAGEREC_HEIGHT) : 0;
    // Half the image size is taken off so that its middle lands on the tracking point: 100 with a
    // width of 32 gives a left edge at 84. Without a record for the current window the size counts
    // as 0.
    int32_t tx = gPointerTrack[0] - (w >> 1), ty = gPointerTrack[1] - (h >> 1);
    for (int32_t i = 0; i < ActiveDisplayCount(); ++i) {
        int32_t d = DisplayUnit(i);
        if (d < 0 || d == keep) continue;
        uint8_t* rec = SystemImageRecord(d, kHandOverPointerImage);
        if (!rec) continue;
        gCurrentDisplayDevice = int16_t(d);
        StoreI16(rec, IMAGEREC_X, int16_t(tx - gWindowOrigins[d][0]));
        StoreI16(rec, IMAGEREC_Y, int16_t(ty - gWindowOrigins[d][1]));
        StoreI16(rec, IMAGEREC_MODE, 1);
        DrawImage(d, rec);
    }
    gCurrentDisplayDevice = keep;
    ShowPointer();
}

void CentrePointerInWindow() {
    if (!HandOverActive()) return;
    int32_t d = gCurrentDisplayDevice;
    uint8_t* rec = SystemImageRecord(d, kHandOverPointerImage);
    if (!rec) return;
    int32_t w = LoadI16(rec, IMAGEREC_WIDTH), h = LoadI16(rec, IMAGEREC_HEIGHT);
    StoreI16(rec, IMAGEREC_X, int16_t(gPointerTrack[0] - gWindowOrigins[d][0] - (w >> 1)));
    StoreI16(rec, IMAGEREC_Y, int16_t(gPointerTrack[1] - gWindowOrigins[d][1] - (h >> 1)));
    StoreI16(rec, IMAGEREC_MODE, 2);
    DrawImage(d, rec);
}

void HidePointerInOtherWindows() {
    if (!HandOverActive()) return;
    // In the image editor this lifts a visible pointer first, so that the ShowPointer below saves
    // a background without the hand-over image.
    HidePointer();
    for (int32_t i = 0; i < ActiveDisplayCount(); ++i) {
        int32_t d = DisplayUnit(i);
        if (d < 0 || d == gCurrentDisplayDevice) continue;
        EraseImage(d, SystemImageRecord(d, kHandOverPointerImage));
    }
    ShowPointer();
}
