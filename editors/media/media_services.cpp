#include "engine/media_editor_services.h"

#include "engine/core/engine_state.h"
#include "engine/core/message_table.h"
#include "engine/core/undo.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/shell_services.h"

T_IMAGETABLEANSWER* gDeviceImageTableInfo[kDevicesPerClass];
int32_t gImageEditorOwnPointer;
int32_t gResourceEditPosition;
int32_t gResourceEditIndex;

namespace {

// Replaces bytes inside one engine block (a range the caller checked),
// growing it by half again (or to `grownTo` when given) while the bytes do
// not fit. 0, or -1 after the out-of-memory alert with gOutOfMemoryFlag set
// and nothing changed.
int16_t ReplaceBytes(uint8_t** block, int32_t* capacity, int32_t* used, uint8_t* at, int32_t newLength,
                     int32_t oldLength, const uint8_t* source, int32_t grownTo) {
    int32_t offset = static_cast<int32_t>(at - *block);
    int32_t delta = newLength - oldLength;
    if (*used + delta > *capacity - 8) {
        int32_t want = grownTo > 0 ? grownTo : *capacity + *capacity / 2;
        if (want < *used + delta + 8) want = *used + delta + 8;
        bool sourceInside = source != nullptr && source >= *block && source < *block + *capacity;
        int32_t sourceOffset = sourceInside ? static_cast<int32_t>(source - *block) : 0;
        void* grown = ReallocMemory(*block, want);
        if (grown == nullptr) {
            AlertBox(Msg(2551), 3, 1);
            gOutOfMemoryFlag = 1;
            return -1;
        }
        *block = static_cast<uint8_t*>(grown);
        *capacity = want;
        at = *block + offset;
        if (sourceInside) source = *block + sourceOffset;
    }
    if (ReplaceBlockBytes(at, newLength, oldLength, *block + *capacity, source, *used - offset) != 0) {
        gOutOfMemoryFlag = 1;
        return -1;
    }
    *used += delta;
    return 0;
}

// ReplaceBytes on a block that dialogues may stand on: they are closed
// before the bytes move, and those whose resource lies in the block are
// found again by name afterwards. -1 without a change for a range outside
// the block.
int16_t ReplaceInBlock(uint8_t** block, int32_t* capacity, int32_t* used, uint8_t* at, int32_t newLength,
                       int32_t oldLength, const uint8_t* source, int32_t grownTo = 0) {
    gOutOfMemoryFlag = 0;
    if (*block == nullptr || at < *block || newLength < 0 || oldLength < 0 || at + oldLength > *block + *used) {
        return -1;
    }
    void* open = SaveDialoguesOnBlock(*block);
    int16_t r = ReplaceBytes(block, capacity, used, at, newLength, oldLength, source, grownTo);
    if (open) ReopenDialogues(open);
    return r;
}

}  // namespace

// ---- layout editor ----------------------------------------------------------------------------
// The layout editor is not built yet: its list edits refuse.
int16_t AddViewRecord(const uint8_t*, int32_t) { return -1; }
int16_t RemoveViewRecord(int32_t) { return -1; }
int16_t SetViewListEntry(const uint8_t*, int32_t, int32_t) { return -1; }
int16_t ClearViewListEntry(int32_t, int32_t) { return -1; }
int16_t AddIconToList(const uint8_t*, int32_t, int32_t, int32_t) { return -1; }
int16_t DeleteIconFromList(int32_t, int32_t) { return -1; }
// No layout is ever being edited, so there is nothing to commit.
void DispatchLayoutCommand(uint32_t) {}
void Launch_EDIT_USERKPL(uint8_t*) {}

int16_t ResizeConfigBlock(uint8_t* at, int32_t newLength, int32_t oldLength, const uint8_t* source) {
    return ReplaceInBlock(&gConfigBlock, &gConfigBlockCapacity, &gConfigBlockUsed, at, newLength, oldLength, source);
}

int16_t ResizeLayoutBlock(uint8_t* at, int32_t newLength, int32_t oldLength, const uint8_t* source) {
    return ReplaceInBlock(&gLayoutBlock, &gLayoutBlockCapacity, &gLayoutBlockUsed, at, newLength, oldLength, source);
}

// ---- image editor ------------------------------------------------------------------------------
int16_t StoreImageSlot(const uint8_t*, const char*, int32_t) { return -1; }
int16_t DeleteImageSlot(int32_t) { return -1; }

int16_t ResizeImageBlock(uint8_t* at, int32_t newLength, int32_t oldLength, uint8_t*, const uint8_t* source) {
    int32_t grownTo = gImageBlockUsed + (newLength - oldLength) + 65536;
    return ReplaceInBlock(&gImageBlock, &gImageBlockCapacity, &gImageBlockUsed, at, newLength, oldLength, source,
                          grownTo);
}

void RemapAllImagesToPalette() {}

void ReleaseDeviceImageTableInfo(int32_t device) {
    if (device < 0 || device >= kDevicesPerClass || gDeviceImageTableInfo[device] == nullptr) return;
    FreeMemory(gDeviceImageTableInfo[device]->pairs);
    gDeviceImageTableInfo[device]->pairs = nullptr;
    gDeviceImageTableInfo[device] = nullptr;
}

// ---- sound editor --------------------------------------------------------------------------------
int16_t StoreSoundSlot(const uint8_t*, const char*, int32_t) { return -1; }
int16_t DeleteSoundSlot(int32_t) { return -1; }
int16_t ComputeFft(const float*, float*, int32_t, int32_t) { return -1; }

// ---- resource editor -------------------------------------------------------------------------------
int16_t AddResourceToWorld(const uint8_t*) { return -1; }
int16_t DeleteResourceByName(const char*) { return -1; }
uint8_t* ResourceEditorImport(const char*, int32_t) { return nullptr; }
int16_t ResourceEditorSave(uint8_t*) { return -1; }

int16_t ReplaceResourceBytes(uint8_t* at, int32_t newLength, int32_t oldLength, uint8_t*, const uint8_t* source) {
    return ReplaceInBlock(&gWorldResourceBlock, &gWorldResourceBlockCapacity, &gWorldResourceBlockUsed, at,
                          newLength, oldLength, source);
}

// The work buffer is a fixed area larger than the item copy it holds: what a
// growth pushes past its end is free space.
int16_t ReplaceResourceWorkBytes(uint8_t* at, int32_t newLength, int32_t oldLength, uint8_t*, const uint8_t* source) {
    if (gResourceWork == nullptr || at < gResourceWork || at > gResourceWork + gResourceWorkSize) return -1;
    return ReplaceBlockBytes(at, newLength, oldLength, gResourceWork + gResourceWorkSize, source, 0);
}
