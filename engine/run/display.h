// The display back end (the parts start-up needs): the screen descriptors,
// the display request, the span list, the drawing-list buffers, the per-display
// image tables, and the screen clear and frame present.
#pragma once

#include <cstdint>

#include "engine/core/device_library.h"

// Screen descriptor, owned and filled by the display device.
struct T_SCREENDESC {
    int16_t width;
    int16_t height;
    uint8_t reserved4[4];
    uint32_t flags;          // +8 capability flags
    uint8_t reserved12[2];
    uint8_t highestMode;     // +14
    uint8_t reserved15[9];
    int16_t configCount;     // +24
    int16_t currentConfig;   // +26
    uint32_t* configInfo;    // per configuration an information word
    const char** configNames;
};

// Capability flags.
enum : uint32_t {
    SCREEN_FILLS_POLYGONS = 0x1,
    SCREEN_DRAWS_LISTS = 0x4,
    SCREEN_RENDERS_VIEWS = 0x10,
    SCREEN_NO_ORDER = 0x20,
    SCREEN_CLEAR_TWICE = 0x40,
    SCREEN_PICKS = 0x80,
    SCREEN_OWN_BACKGROUND = 0x100,
    SCREEN_DEPTH_BUFFER = 0x200,
    SCREEN_RESEND_MODE = 0x800,
    SCREEN_SMOOTH = 0x8000,
    SCREEN_FOG = 0x10000,
};

// Display request (operation 1).
struct T_DISPLAYREQUEST {
    int16_t pointSize;   // bytes per drawing-list vertex
    int16_t code;        // 0 set mode, 1 alternate state, 2 draw into image, 4 interlace, 0x10 re-send
    uint8_t mode;        // display mode or switch (255 = unchanged / on)
    int16_t param5;
    int16_t param7;
    uint8_t reserved9[4];
    void* data;          // +13: the device-list record's data, or image pixels
};

// The record a display's open operation gets as its device data.
struct T_DISPLAYPARAMS {
    int16_t zero;
    int16_t paletteSize;            // 256
    uint8_t* paletteRgb;
    uint8_t* colourInfo;
    int16_t deviceWord;             // word +9 of the device-list record, or -1
    uint32_t options;               // bit 0 keep sounds on palette change, bit 1 background palette
    uint8_t* fontRecords;
    void* (*reallocMemory)(void* block, int32_t size);
    uint32_t drawListCapacity;
    const char* pathPreference;
    uint8_t three;                  // 3
    uintptr_t viewWindow;
};

// Palette range (operation 10) and shading tables (operation 15).
struct T_PALETTERANGE {
    int16_t first;
    int16_t count;
    const uint8_t* data;  // RGB triples, or 8-byte colour-info entries
};

// Image-table request (operation 16) and its answer.
struct T_IMAGETABLEREQUEST {
    int16_t count;
    uint8_t* records;  // the SPRT chunk's 8-byte image records
    int16_t one;
};
struct T_IMAGETABLEANSWER {
    int16_t status;
    uint32_t* pairs;   // count x {cache size, device image handle}
};

// Span list: lines 0 to 1023 at fixed places, each {count, x[4]}.
#pragma pack(push, 1)
struct T_SPANLINE {
    int16_t count;
    int16_t x[4];
};
struct T_SPANLIST {
    int16_t firstLine;
    int16_t lineCount;
    uint8_t colour;
    uint8_t shade;
    int32_t zero;
    T_SPANLINE lines[1024];
};
#pragma pack(pop)
static_assert(sizeof(T_SPANLIST) == 10 + 10 * 1024, "span list layout");
extern T_SPANLIST gSpanList;

// Image records (22 bytes) in engine memory: +0 x, +2 y, +4 width, +6 height,
// +8/+10 hot spot, +12 draw mode, +14 Ref32 of the saved-state/save area,
// +18 Ref32 of the pixels.
constexpr int kImageRecordSize = 22;
constexpr int kSystemImageCount = 90;
constexpr int kWorldImageCount = 1024;

extern T_SCREENDESC* gScreenTable[kDevicesPerClass];
extern int16_t gScreenWidth[kDevicesPerClass];
extern int16_t gScreenHeight[kDevicesPerClass];
extern uint8_t* gWindowSystemImageTables[kDevicesPerClass];
extern uint8_t* gWindowImageTables[kDevicesPerClass];
extern uint8_t* gWindowSaveBuffers[kDevicesPerClass];
extern uint8_t* gWindowWorkBuffers[kDevicesPerClass];
extern uint8_t gDisplayMode;

// Drawing lists: buffer 0 holds twice gDrawListCapacity, buffers 1 and 2 once.
extern uint8_t* gDrawListBuffers[3];
extern uint8_t* gDrawListEnd;

// Clears every active display's whole screen to colour 1.
void ClearAllScreens();
// Shows the finished frame on the current display.
void PresentFrame();
// The current display's descriptor (null when none is open).
T_SCREENDESC* CurrentScreen();
