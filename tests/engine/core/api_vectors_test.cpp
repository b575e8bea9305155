#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "devices/builtin_devices.h"
#include "devices/device_api.h"
#include "engine/core/config.h"
#include "engine/core/device_library.h"
#include "engine/core/engine_state.h"
#include "engine/core/events.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/start/engine_start.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"
#include "engine/core/world_reset.h"
#include "engine/kpl/kpl_interpreter.h"
#include "engine/run/beholder.h"
#include "engine/run/display.h"
#include "host/headless/frame_runner.h"
#include "host/headless/headless_host.h"
#include "tests/support/shipped_files.h"
#include "tests/support/test_support.h"

namespace {

// What FWAPI.DEV records (its own record, laid out as the library lays it out).
struct LibraryResults {
    int32_t frameStarts;
    int32_t resetEnds;
    int32_t fallbackCalls;
    uint32_t lastFallback;
    int32_t keywordOpcode;
    int32_t keywordRuns;
    int32_t unregistered;
    uint8_t* rootAttr;
    int32_t squareRoot;
    int16_t identity[9];
    char hex[16];
    int32_t parsed;
    int32_t compiled;
    int16_t runStatus;
    int32_t savedConfig;
    int32_t versionMajor;
    int32_t versionMinor;
    uint8_t* worldBlock;
};

int SlotOf(const char* published) {
    for (int i = 0; i < kDeviceSlotCount; ++i)
        if (gDeviceLibraries[i].module != 0 && gDeviceLibraries[i].info.name &&
            std::strcmp(gDeviceLibraries[i].info.name, published) == 0)
            return i;
    return -1;
}

uint8_t PixelAt(int x, int y) {
    T_DISPLAYSURFACE s = DisplayDeviceSurface();
    return s.pixels[y * s.width + x];
}

}  // namespace

TEST(ApiVectors, ALibraryLoadedByThePreferencesWorksThroughTheTableAlone) {
    ShippedHome home;
    std::filesystem::copy_file(BuildDataDir() + "/../testdev/FWAPI.DEV", home.file("FWAPI.DEV"));
    AddPreferencesLibrary(home, "FWAPI.DEV");
    setenv("SDL_AUDIODRIVER", "none", 1);
    // The engine stops at the end, whatever the test found.
    struct Stop {
        ~Stop() { RunExitRoutines(); }
    } stop;
    ASSERT_EQ(InitEngine(home.file("DEFAULT.KMX").c_str()), 0);
    void* const empty = gApiVectors[APICELL_SPARE_CALLBACK80];  // a callback cell nobody fills
    int slot = SlotOf("FWAPI");
    ASSERT_GE(slot, 0);
    T_LIBRARYINFO& info = gDeviceLibraries[slot].info;
    EXPECT_NE(gApiVectors[APICELL_FRAME_START], empty);

    // A world reset calls its end cell once.
    auto* r = static_cast<LibraryResults*>(info.function(0, nullptr));
    ASSERT_NE(gWorldBlock, nullptr);
    int32_t resets = r->resetEnds;
    ResetWorldForRun(gWorldBlock + 256, gShapeBlock + 256);
    EXPECT_EQ(r->resetEnds, resets + 1);

    // One service of each family, called from inside the library.
    HeadlessQueueFileChoice(home.file("COPY.CFG"));
    info.function(1, nullptr);
    EXPECT_EQ(r->rootAttr, GetObjectAttr(0, 0));
    ASSERT_NE(r->rootAttr, nullptr);
    EXPECT_EQ(r->squareRoot, 1000);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(r->identity[i], i % 4 == 0 ? 0x4000 : 0) << i;
    EXPECT_STREQ(r->hex, "2AF");
    EXPECT_EQ(r->parsed, -42);
    EXPECT_EQ(PixelAt(10, 5), 7);
    EXPECT_EQ(PixelAt(30, 8), 7);
    EXPECT_NE(PixelAt(31, 8), 7);
    // The keyword it registered compiles and runs through the same table.
    EXPECT_EQ(r->keywordOpcode & ~0xFF, 0x400);
    EXPECT_EQ(r->compiled, 5);  // two two-byte extension calls and the final end
    EXPECT_EQ(r->runStatus, 0);
    EXPECT_EQ(r->keywordRuns, 2);
    EXPECT_EQ(r->savedConfig, 0);
    EXPECT_GT(ReadBytes(home.file("COPY.CFG")).size(), 256u);
    EXPECT_EQ(r->versionMajor, 5);
    EXPECT_EQ(r->versionMinor, 50);
    EXPECT_EQ(r->worldBlock, gWorldBlock);

    // Function codes from 0xE000 reach its fallback cell as 0x46000000 + n.
    DispatchFunctionCode(0x4600E005);
    EXPECT_EQ(r->fallbackCalls, 1);
    EXPECT_EQ(r->lastFallback, 0x4600E005u);
    // Its frame-start cell runs once per frame.
    ASSERT_EQ(EnterBeholder(gMainViewNumber), 1);
    ASSERT_EQ(HeadlessRunFrames(3).frames, 3);
    EXPECT_EQ(r->frameStarts, 3);

    // Unregistering frees the keyword; registered again and left, unloading
    // takes it away with the library.
    info.function(2, nullptr);
    EXPECT_EQ(r->unregistered, 0);
    EXPECT_EQ(gKplExtensions[r->keywordOpcode & 0xFF], nullptr);
    info.function(1, nullptr);
    int32_t extension = r->keywordOpcode & 0xFF;
    ASSERT_NE(gKplExtensions[extension], nullptr);

    // Unloading puts the callback cells back: nothing of the library is called.
    UnloadDeviceLibrary(slot);
    for (int cell : {APICELL_COMMAND_FALLBACK, APICELL_WORLD_RESET_END, APICELL_FRAME_START})
        EXPECT_EQ(gApiVectors[cell], empty) << cell;
    EXPECT_EQ(gKplExtensions[extension], nullptr);
    DispatchFunctionCode(0x4600E006);
    ASSERT_EQ(HeadlessRunFrames(1).frames, 1);
    unsetenv("SDL_AUDIODRIVER");
}

namespace {

int CallVsprintf(char* out, const char* format, ...) {
    va_list args;
    va_start(args, format);
    auto f = reinterpret_cast<int (*)(char*, const char*, va_list*)>(gCrtTable[CRT_VSPRINTF]);
    int n = f(out, format, &args);
    va_end(args);
    return n;
}

}  // namespace

TEST(ApiVectors, CRunTimeTableKeepsItsOrderAndItsTwoDifferences) {
    InitApiVectors();
    // Cells 13 to 15 answer -1 whatever they are given.
    for (int cell : {CRT_MINUS_ONE1, CRT_MINUS_ONE2, CRT_MINUS_ONE3})
        EXPECT_EQ(reinterpret_cast<int (*)(int, int)>(gCrtTable[cell])(7, 9), -1) << cell;
    // Double results come back as one static per function, overwritten.
    auto sinCell = reinterpret_cast<double* (*)(double)>(gCrtTable[CRT_SIN]);
    double* first = sinCell(M_PI / 2);
    EXPECT_DOUBLE_EQ(*first, 1.0);
    double* second = sinCell(0.0);
    EXPECT_EQ(first, second);
    EXPECT_DOUBLE_EQ(*first, 0.0);
    auto powCell = reinterpret_cast<double* (*)(double, double)>(gCrtTable[CRT_POW]);
    EXPECT_DOUBLE_EQ(*powCell(2.0, 10.0), 1024.0);
    EXPECT_NE(static_cast<void*>(powCell(2.0, 1.0)), static_cast<void*>(first));
    auto strtodCell = reinterpret_cast<double* (*)(const char*, char**)>(gCrtTable[CRT_STRTOD]);
    char* end = nullptr;
    EXPECT_DOUBLE_EQ(*strtodCell("2.5x", &end), 2.5);
    EXPECT_STREQ(end, "x");
    // The printf family takes the address of the argument list.
    char text[32];
    EXPECT_EQ(CallVsprintf(text, "%d-%s", 42, "ab"), 5);
    EXPECT_STREQ(text, "42-ab");
    // Plain cells in their places.
    EXPECT_EQ(reinterpret_cast<size_t (*)(const char*)>(gCrtTable[CRT_STRLEN])("abcd"), 4u);
    EXPECT_EQ(reinterpret_cast<int (*)(const char*)>(gCrtTable[CRT_ATOI])("17"), 17);
    EXPECT_EQ(reinterpret_cast<int (*)(int)>(gCrtTable[CRT_TOUPPER])('q'), 'Q');
    EXPECT_EQ(reinterpret_cast<int (*)(int)>(gCrtTable[CRT_ISDIGIT])(-300), 0);
    EXPECT_EQ(*static_cast<double*>(gCrtTable[CRT_ZERO_DOUBLE1]), 0.0);
    EXPECT_EQ(*static_cast<double*>(gCrtTable[CRT_ZERO_DOUBLE2]), 0.0);
    EXPECT_DOUBLE_EQ(*reinterpret_cast<double* (*)(double)>(gCrtTable[CRT_BOX_DOUBLE])(6.25), 6.25);
    // A temporary name names a file that already exists, so nobody else takes it.
    char name[32];
    ASSERT_NE(reinterpret_cast<char* (*)(char*)>(gCrtTable[CRT_TMPNAM])(name), nullptr);
    EXPECT_TRUE(std::filesystem::exists(name));
    std::filesystem::remove(name);
}

TEST(ApiVectors, CellsStandWhereLibrariesLookForThem) {
    gComponentDir[COMP_WORLD] = "C:\\WORLDS\\";
    gComponentName[COMP_WORLD] = "TOWN.KMX";
    gConfigSaveName = std::string(400, 'N');
    InitApiVectors();
    // Every service cell holds a function; 62 runs what 60 runs.
    for (int c = 0; c < kApiVectorCells; ++c) {
        bool service = c <= 55 || (c >= 58 && c <= 77) || c == 177 || (c >= 323 && c <= 361) ||
                       (c >= 383 && c <= 385) || (c >= 389 && c <= 407) || c == 410 || c == 411 ||
                       c == 419 || c == 420 || c == 422 || c == 423 || (c >= 498 && c <= 503);
        if (service) {
            EXPECT_NE(gApiVectors[c], nullptr) << c;
        }
    }
    EXPECT_EQ(gApiVectors[APICELL_RUN_DIALOGUE_AGAIN], gApiVectors[APICELL_RUN_DIALOGUE]);
    // Callback cells hold the empty routine; filled cells stay null.
    for (int c : {56, 57, 78, 79, 80, 83, 84, 85, 99, 100, 408, 426, 475, 494}) EXPECT_NE(gApiVectors[c], nullptr) << c;
    for (int c : {414, 418, 450, 456}) EXPECT_EQ(gApiVectors[c], nullptr) << c;
    // Data cells: the variable itself, one per device class as the cells count them.
    struct {
        int cell;
        const void* variable;
    } data[] = {
        {APICELL_WORLD_BLOCK, &gWorldBlock},
        {APICELL_CURRENT_VIEW, gCurrentView},
        {APICELL_CURRENT_KEYBOARD_DEVICE, &gCurrentDevice[0]},
        {APICELL_CURRENT_DISPLAY_DEVICE, &gCurrentDevice[3]},
        {APICELL_CURRENT_PROPORTIONAL_DEVICE, &gCurrentDevice[5]},
        {APICELL_CURRENT_NETWORK_DEVICE, &gCurrentDevice[8]},
        {APICELL_CURRENT_SOUND_DEVICE, &gCurrentDevice[6]},
        {APICELL_LOADING_SLOT, &gLoadingSlot},
    };
    for (const auto& d : data) EXPECT_EQ(gApiVectors[d.cell], d.variable) << d.cell;
    EXPECT_STREQ(static_cast<char*>(gApiVectors[APICELL_BLANK_TEXT]), " ");
    EXPECT_STREQ(static_cast<char*>(gApiVectors[APICELL_BUILD_DATE]), "Nov 14 1996");
    // Folder and name texts, cut to the buffer.
    EXPECT_STREQ(static_cast<char*>(gApiVectors[APICELL_WORLD_FILE_DIR]), "C:\\WORLDS\\");
    EXPECT_STREQ(static_cast<char*>(gApiVectors[APICELL_WORLD_FILE_NAME]), "TOWN.KMX");
    EXPECT_EQ(std::strlen(static_cast<char*>(gApiVectors[APICELL_CONFIG_SAVE_NAME])), size_t(APIPATH_TEXT_SIZE - 1));
    // A library's own cell survives the next load's fill.
    auto mine = reinterpret_cast<void*>(&ApiDoNothing);
    gApiVectors[APICELL_IMAGE_CODEC_LOAD] = mine;
    InitApiVectors();
    EXPECT_EQ(gApiVectors[APICELL_IMAGE_CODEC_LOAD], mine);
}
