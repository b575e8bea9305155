// The shell's string table: texts the shell shows, by string number.
#pragma once

#include <cstdint>

enum : int32_t {
    IDS_DOC_TEMPLATE = 128,       // the document template's fields, newline-separated
    IDS_PRODUCT_TITLE = 57344,    // "Halvorcast 3D Fablewick"
    IDS_READY = 57345,            // "Ready"
    IDS_ERROR_TITLE = 61452,      // "Halvorcast 3D Fablewick - Error"
    IDS_FUNCTION_BAR = 61453,     // "Button Commands"
    IDS_SPLASH_STARTING = 61455,
    IDS_SPLASH_CONFIGURATION = 61456,
    IDS_SPLASH_BUILDING = 61457,
    IDS_SPLASH_INITIALISING = 61458,
    IDS_SPLASH_DONE = 61459,
    IDS_BUILDING_WAREHOUSES = 61491,
    IDS_OUT_OF_MEMORY = 61492,    // the engine's out-of-memory alert
    IDS_MOVE_BAR = 61462,         // "Movement"
};

// The text of a string number; the empty text for a number the table lacks.
const char* ShellString(int32_t id);
