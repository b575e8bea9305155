/*
 * Keeps the shell's texts in one constant table and finds them by number with a linear search. The
 * returned pointer refers to a string literal, so it stays valid for the whole run and must not be
 * freed.
 */
#include "shell/core/shell_strings.h"

namespace {

struct T_STRINGROW {
    int32_t id;
    const char* text;
};

// Template fields: window title, document name, document type, open-dialog
// filter, extension, registry type, type name.
const T_STRINGROW kStrings[] = {
    {IDS_DOC_TEMPLATE,
     "Halvorcast 3D Fablewick\n\nWBHL\nVirtual Worlds (*.zql)\n.ZQL\nDuvizoz_Uzivar\nVirtual World"},
    {IDS_PRODUCT_TITLE, "Halvorcast 3D Fablewick"},
    {IDS_READY, "Ready"},
    {IDS_ERROR_TITLE, "Halvorcast 3D Fablewick - Error"},
    {IDS_FUNCTION_BAR, "Button Commands"},
    {IDS_SPLASH_STARTING, "Starting 3D Fablewick..."},
    {IDS_SPLASH_CONFIGURATION, "Loading configuration data..."},
    {IDS_SPLASH_BUILDING, "Building initial world..."},
    {IDS_SPLASH_INITIALISING, "Initializing world data..."},
    {IDS_SPLASH_DONE, "all done."},
    {IDS_BUILDING_WAREHOUSES, "Building Warehouses..."},
    {IDS_OUT_OF_MEMORY, "Not enough memory."},
    {IDS_MOVE_BAR, "Movement"},
};

}  // namespace

const char* ShellString(int32_t id) {
    // The numbers have wide gaps (128, then 57344), so rows are matched by id and not indexed;
    // with a duplicate id the earlier row would win.
    for (const T_STRINGROW& r : kStrings)
        if (r.id == id) return r.text;
    return "";
}
