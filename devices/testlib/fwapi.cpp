// "FWAPI.DEV": a device library written against devices/device_api.h alone,
// as a library built apart from the program is. Its open call fills the
// callback cells of the command fallback, the world reset's end and the frame
// start; its information block "FWAPI" answers:
//   request 1: calls one service of each family and registers the script
//              keyword "apikey" (its handler counts its runs); returns the
//              results record below;
//   request 2: unregisters the keyword; returns the results record.
#include <stddef.h>
#include <string.h>

#include "devices/device_api.h"

namespace {

struct Results {
    int32_t frameStarts;     // calls of the frame-start cell
    int32_t resetEnds;       // calls of the world reset's last cell
    int32_t fallbackCalls;   // calls of the command fallback cell
    uint32_t lastFallback;   // its last code
    int32_t keywordOpcode;   // registration result
    int32_t keywordRuns;     // runs of the keyword's handler
    int32_t unregistered;    // unregistration result
    uint8_t* rootAttr;       // GetObjectAttr(0, 0)
    int32_t squareRoot;      // IntSqrt(1000000)
    int16_t identity[9];     // the matrix of three zero angles
    char hex[16];            // IntToHex(0x2AF, 0)
    int32_t parsed;          // the quoted-text parser on " '-42"
    int32_t compiled;        // CompileKpl("apikey; apikey;")
    int16_t runStatus;       // RunKplProgram of that code
    int32_t savedConfig;     // the File command that saves the preferences
    int32_t versionMajor;    // data cells 376, 377
    int32_t versionMinor;
    uint8_t* worldBlock;     // data cell 114
};

void** gApi;
Results gResults;
int16_t gStatus;

void FrameStart() { ++gResults.frameStarts; }
void ResetEnd() { ++gResults.resetEnds; }
void Fallback(uint32_t code) {
    ++gResults.fallbackCalls;
    gResults.lastFallback = code;
}
void Keyword() { ++gResults.keywordRuns; }

template <typename T>
T Service(int cell) {
    return reinterpret_cast<T>(gApi[cell]);
}

void CallFamilies() {
    Results& r = gResults;
    r.rootAttr = Service<FWAPI_GetObjectAttr>(APICELL_GET_OBJECT_ATTR)(0, 0);
    r.squareRoot = Service<FWAPI_IntSqrt>(APICELL_INT_SQRT)(1000000);
    FWAPI_MATRIX3 m;
    Service<FWAPI_Mat3FromAnglesZXY>(APICELL_MAT3_FROM_ANGLES_ZXY)(0, 0, 0, &m);
    memcpy(r.identity, m.m, sizeof m.m);
    char* end = Service<FWAPI_IntToText>(APICELL_INT_TO_HEX)(0x2AF, r.hex, 0);
    *end = 0;
    Service<FWAPI_TextToInt>(APICELL_QUOTED_TEXT_TO_INT)(&r.parsed, " '-42");
    Service<FWAPI_FillRect2D>(APICELL_FILL_RECT_2D)(10, 5, 30, 8, 7);

    uint8_t keyword[FWAPI_KEYWORD_SIZE] = {'a', 'p', 'i', 'k', 'e', 'y'};
    r.keywordOpcode = Service<FWAPI_RegisterKplFunction>(APICELL_REGISTER_KPL_FUNCTION)(keyword, Keyword);
    // Script code runs from engine memory: the work buffer the engine keeps
    // for libraries.
    uint8_t* code = *static_cast<uint8_t**>(gApi[APICELL_WORK_BUFFER]);
    int32_t capacity = *static_cast<int32_t*>(gApi[APICELL_WORK_BUFFER_SIZE]);
    const char source[] = "apikey; apikey;";
    r.compiled = Service<FWAPI_CompileKpl>(APICELL_COMPILE_KPL)(source, int32_t(sizeof source - 1), code, capacity,
                                                                nullptr, 0, nullptr, 0);
    if (r.compiled > 0) r.runStatus = Service<FWAPI_RunKplProgram>(APICELL_RUN_KPL_PROGRAM)(code, r.compiled);
    r.savedConfig = Service<FWAPI_FileCommand>(APICELL_FILECMD_SAVE_CONFIG)();
    r.versionMajor = *static_cast<int32_t*>(gApi[APICELL_VERSION_MAJOR]);
    r.versionMinor = *static_cast<int32_t*>(gApi[APICELL_VERSION_MINOR]);
    r.worldBlock = *static_cast<uint8_t**>(gApi[APICELL_WORLD_BLOCK]);
}

void* Function(uint32_t request, void*) {
    if (request == 1) CallFamilies();
    if (request == 2)
        gResults.unregistered =
            Service<FWAPI_UnregisterKplFunction>(APICELL_UNREGISTER_KPL_FUNCTION)(gResults.keywordOpcode);
    return &gResults;
}
FWAPI_LIBRARYINFO gInfo = {"FWAPI", 0, Function};

}  // namespace

extern "C" __attribute__((visibility("default"))) void* APIEntryPoint(void*, void* api, int32_t request) {
    gStatus = 0;
    if (request != 0) return &gStatus;
    gApi = static_cast<void**>(api);
    gApi[APICELL_FRAME_START] = reinterpret_cast<void*>(&FrameStart);
    gApi[APICELL_WORLD_RESET_END] = reinterpret_cast<void*>(&ResetEnd);
    gApi[APICELL_COMMAND_FALLBACK] = reinterpret_cast<void*>(&Fallback);
    int16_t slot = *static_cast<int16_t*>(gApi[APICELL_LOADING_SLOT]);
    if (Service<FWAPI_SetLibraryInfo>(APICELL_SET_LIBRARY_INFO)(slot, &gInfo) < 0) gStatus = 1;
    return &gStatus;
}
