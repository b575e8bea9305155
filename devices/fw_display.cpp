// "FWDISP.DEV": the software display device. It draws into an 8-bit
// palettised surface in memory; present copies it to the presented frame that
// a host paints (or a test reads). Every operation cell is filled; those a
// device without capability flags is not sent do nothing.
#include <algorithm>
#include <cstring>
#include <vector>

#include "devices/builtin_devices.h"
#include "engine/core/bytes.h"
#include "engine/core/device_library.h"
#include "engine/run/display.h"

namespace {

struct Mode {
    int16_t width, height;
};
constexpr Mode kModes[] = {{320, 240}, {640, 480}, {800, 600}};
constexpr uint8_t kHighestMode = 2;

bool gOpen;
int16_t gOpenStatus[2];
int16_t gLibraryStatus;
uint8_t gInfo[40] = {0, 0, 1, 0, 'S', 'o', 'f', 't', 'w', 'a', 'r', 'e', ' ', 'd', 'i', 's', 'p', 'l', 'a', 'y'};
T_SCREENDESC gScreen;
uint8_t gMode;
std::vector<uint8_t> gPixels, gPresented;
uint8_t gPalette[768];
uint8_t gColourInfo[256 * 8];
int32_t gPresentCount;
std::vector<uint32_t> gImagePairs;
T_IMAGETABLEANSWER gImageAnswer;

void SetMode(uint8_t mode) {
    gMode = std::min(mode, kHighestMode);
    gScreen = {};
    gScreen.width = kModes[gMode].width;
    gScreen.height = kModes[gMode].height;
    gScreen.flags = 0;
    gScreen.highestMode = kHighestMode;
    gPixels.assign(size_t(gScreen.width) * size_t(gScreen.height), 0);
    gPresented = gPixels;
}

void* Open(void* arg) {
    if (!arg) return gInfo;
    auto* block = static_cast<T_DEVICEPARAMBLOCK*>(arg);
    auto* p = static_cast<T_DISPLAYPARAMS*>(block->data);
    if (p && p->paletteRgb) std::memcpy(gPalette, p->paletteRgb, sizeof gPalette);
    if (p && p->colourInfo) std::memcpy(gColourInfo, p->colourInfo, sizeof gColourInfo);
    gOpen = true;
    gPresentCount = 0;
    SetMode(1);
    return gOpenStatus;
}

void* Request(void* arg) {
    auto* r = static_cast<T_DISPLAYREQUEST*>(arg);
    if (!r || r->code != 0) return nullptr;
    if (r->mode != 255 && (r->mode != gMode || gPixels.empty())) SetMode(r->mode);
    return &gScreen;
}

void* Close(void*) {
    gOpen = false;
    gPixels.clear();
    gPresented.clear();
    return nullptr;
}

void* Spans(void* arg) {
    auto* s = static_cast<T_SPANLIST*>(arg);
    if (!s) return nullptr;
    int first = std::max<int>(0, s->firstLine);
    int last = std::min<int>({s->firstLine + s->lineCount, 1024, gScreen.height});
    for (int y = first; y < last; ++y) {
        T_SPANLINE& line = s->lines[y];
        int n = std::clamp<int>(line.count, 0, 4);
        for (int i = 0; i + 1 < n; i += 2) {
            int x0 = std::max<int>(0, line.x[i]), x1 = std::min<int>(gScreen.width - 1, line.x[i + 1]);
            if (x0 <= x1) std::memset(&gPixels[size_t(y) * size_t(gScreen.width) + size_t(x0)], s->colour, size_t(x1 - x0 + 1));
        }
        line.count = 0;
    }
    return nullptr;
}

void* Present(void*) {
    gPresented = gPixels;
    ++gPresentCount;
    return nullptr;
}

void* Palette(void* arg) {
    auto* r = static_cast<T_PALETTERANGE*>(arg);
    if (!r || !r->data) return nullptr;
    int first = std::clamp<int>(r->first, 0, 256), count = std::clamp<int>(r->count, 0, 256 - first);
    std::memcpy(gPalette + first * 3, r->data, size_t(count) * 3);
    return nullptr;
}

void* Shading(void* arg) {
    auto* r = static_cast<T_PALETTERANGE*>(arg);
    if (!r || !r->data) return nullptr;
    int first = std::clamp<int>(r->first, 0, 256), count = std::clamp<int>(r->count, 0, 256 - first);
    std::memcpy(gColourInfo + first * 8, r->data, size_t(count) * 8);
    return nullptr;
}

// Image table: per image its cache size (the pixels, or for image 0 a
// full-screen capture) and a handle (its number + 1).
void* ImageTable(void* arg) {
    auto* r = static_cast<T_IMAGETABLEREQUEST*>(arg);
    gImagePairs.clear();
    int count = r ? std::max<int>(0, r->count) : 0;
    for (int i = 0; i < count; ++i) {
        uint32_t size;
        if (i == 0 || !r->records) {
            size = uint32_t(gScreen.width) * uint32_t(gScreen.height);
        } else {
            uint32_t w = LoadU16(r->records, size_t(i) * 8) & 0x3FFF;
            uint32_t h = LoadU16(r->records, size_t(i) * 8 + 2) & 0x3FFF;
            size = w * h;
        }
        gImagePairs.push_back(size);
        gImagePairs.push_back(uint32_t(i + 1));
    }
    gImageAnswer.status = 0;
    gImageAnswer.pairs = gImagePairs.empty() ? nullptr : gImagePairs.data();
    return &gImageAnswer;
}

void* Nothing(void*) { return nullptr; }

T_DEVICEOPS gOps = [] {
    T_DEVICEOPS ops;
    for (auto& o : ops.op) o = Nothing;
    ops.op[0] = Open;
    ops.op[1] = Request;
    ops.op[2] = Close;
    ops.op[3] = Spans;
    ops.op[9] = Present;
    ops.op[10] = Palette;
    ops.op[15] = Shading;
    ops.op[16] = ImageTable;
    return ops;
}();

}  // namespace

T_DISPLAYSURFACE DisplayDeviceSurface() {
    T_DISPLAYSURFACE s{};
    s.width = gPixels.empty() ? 0 : gScreen.width;
    s.height = gPixels.empty() ? 0 : gScreen.height;
    s.pixels = gPixels.empty() ? nullptr : gPixels.data();
    s.presented = gPresented.empty() ? nullptr : gPresented.data();
    s.palette = gPalette;
    s.presentCount = gPresentCount;
    s.open = gOpen;
    return s;
}

void* DisplayLibraryEntry(void*, void*, int32_t request) {
    if (request == 0) gLibraryStatus = RegisterDeviceOps(&gOps, DEVCLASS_DISPLAY) < 0 ? 1 : 0;
    else gLibraryStatus = 0;
    return &gLibraryStatus;
}
