#include "engine/dialogue/stacking.h"

#include "engine/dialogue/manager.h"
#include "engine/run/display.h"
#include "engine/shell_services.h"

T_STACKENTRY gStackList[6];
int16_t gStackBase;

namespace {
int32_t sStackEntries;

bool Overlap(const T_STACKENTRY& a, const T_STACKENTRY& b) {
    return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}
}  // namespace

int32_t BuildStackList(int16_t n) {
    gStackBase = n;
    sStackEntries = 0;
    for (int16_t d = n; d >= 1 && d <= gOpenDialogueCount && sStackEntries < 6; ++d) {
        const T_OPENDIAL& o = gOpenDialogues[d];
        const T_ITEMSTATE& r = o.items[0];
        gStackList[sStackEntries++] = {r.x0, r.y0, r.x1, r.y1, o.background, 1,
                                       uint8_t((o.flags & DIALFLAG_NOBACKGROUND) ? 0 : 1)};
    }
    return sStackEntries;
}

void TakeDownAbove(int32_t i, int32_t withSelf) {
    if (i < 0 || i >= sStackEntries) return;
    for (int32_t j = i + 1; j < sStackEntries; ++j)
        if (gStackList[j].onScreen && Overlap(gStackList[i], gStackList[j])) TakeDownAbove(j, 1);
    T_STACKENTRY& e = gStackList[i];
    if (!withSelf || !e.onScreen) return;
    void* image = SaveScreenRect(e.x0, e.y0, e.x1, e.y1);
    if (e.keepsBackground) {
        RestoreScreenRect(e.copy);
        gOpenDialogues[gStackBase + i].background = nullptr;
    }
    e.copy = image;
    e.onScreen = 0;
}

void PutBackStack(int32_t from, int32_t to) {
    for (int32_t i = from; i < to && i < sStackEntries; ++i) {
        T_STACKENTRY& e = gStackList[i];
        if (e.onScreen) continue;
        void* background = nullptr;
        if (e.keepsBackground) {
            background = SaveScreenRect(e.x0, e.y0, e.x1, e.y1);
            gOpenDialogues[gStackBase + i].background = background;
        }
        RestoreScreenRect(e.copy);
        e.copy = background;
        e.onScreen = 1;
    }
}

// Screen captures go through the display device's image operations; until
// they do, no capture is made, so dialogues keep no saved background.
void* SaveScreenRect(int16_t, int16_t, int16_t, int16_t) { return nullptr; }

void RestoreScreenRect(void* capture) {
    if (capture) FreeMemory(capture);
}

void PresentDialogues() {
    AppendDisplayItem(0, nullptr, 0, 1, 0);
    PresentFrame();
    gDialogueScreenDirty = 0;
}
