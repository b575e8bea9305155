#include "engine/dialogue/input.h"

#include <cstring>

#include "engine/core/pointer.h"
#include "engine/dialogue/items.h"
#include "engine/dialogue/manager.h"
#include "engine/shell_services.h"

T_POINTERSTATE gPointerPrevious = {-1, -1, 0, 0, -1, -1, -1, 0, 0};

void ResetPointerState() {
    const uint16_t buttons = gPointerPrevious.buttons;
    const int16_t image = gOpenDialogues[0].regions ? gOpenDialogues[0].regions[0].pointerImage : -1;
    gPointerPrevious = {-1, -1, buttons, 0, -1, -1, -1, image, 0};
    if (image != 0) SetPointerImage(image);
}

namespace {
// The dispatched item's open dialogue and run-time record, or false.
bool Dispatched(T_OPENDIAL** d, T_ITEMSTATE** s) {
    if (gDispatchDialogue < 1 || gDispatchDialogue > gOpenDialogueCount) return false;
    *d = &gOpenDialogues[gDispatchDialogue];
    if (!(*d)->items || gDispatchItemNumber < 0 || gDispatchItemNumber >= (*d)->indexSize) return false;
    *s = &(*d)->items[gDispatchItemNumber];
    return true;
}
}  // namespace

void AddDialogueRegion(const T_DIALREGION* region) {
    T_OPENDIAL* d;
    T_ITEMSTATE* s;
    if (!region || !Dispatched(&d, &s)) return;
    if (s->firstRegion >= 0 && s->firstRegion + s->regionCount != d->regionsUsed) return;
    if (d->regionsUsed >= d->regionsCapacity) {
        const int32_t grown = d->regionsCapacity + kRegionGrowth;
        if (grown > INT16_MAX) return;
        auto* list = static_cast<T_DIALREGION*>(AllocMemory(int32_t(sizeof(T_DIALREGION)) * grown));
        if (!list) return;
        std::memcpy(list, d->regions, sizeof(T_DIALREGION) * size_t(d->regionsUsed));
        FreeMemory(d->regions);
        d->regions = list;
        d->regionsCapacity = static_cast<int16_t>(grown);
    }
    if (s->firstRegion < 0) {
        s->firstRegion = d->regionsUsed;
        s->regionCount = 0;
    }
    d->regions[d->regionsUsed++] = *region;
    ++s->regionCount;
}

T_DIALREGION* FindItemRegion(int16_t code) {
    T_OPENDIAL* d;
    T_ITEMSTATE* s;
    if (!Dispatched(&d, &s) || s->firstRegion < 0) return nullptr;
    for (int16_t i = 0; i < s->regionCount; ++i) {
        T_DIALREGION& r = d->regions[s->firstRegion + i];
        if (r.code == code) return &r;
    }
    return nullptr;
}
