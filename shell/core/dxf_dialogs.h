// The DXF conversion dialogs: the options ("CONV_MAIN", "Data Conversion"),
// the import progress window ("DXF_PROGRESS", "Converting File") and the
// export progress window ("DXF_PROGRESS_2", "KMX to DXF Progress").
//
// The options dialog works on the options block in gDialogueData (layout in
// editors/world/world_dxf_import.h): "Imp&ort" and "Exp&ort" check every
// number against its range and answer 0x58000010 or 0x58000011; OK stores
// the fields and leaves the preset cancel answer; Cancel stores nothing.
// The import, export and lighting settings are the three pages of its tab
// control.
//
// The block choice ("DXF_SEL_BLOCKS", "Select Required Blocks") lists the
// host's block table and, on OK, writes each block's cut, light and chosen
// flags back; the object choice ("DXF_SEL_OBJS", "Select Required Objects")
// lists the entries of its block in gDialogueData (+0 i16 count n, then n
// entries of 6 bytes: Ref32 name, byte flags 0x20 chosen and 0x40 explode,
// one spare byte) and writes their flags back on OK. A click toggles a row's
// choice; a double click in the row's first 24 pixels (blocks: 0 to 11 cut,
// 12 to 23 light) or 12 pixels (objects: explode) toggles that flag, since
// the list reports where only for double clicks. Explode is greyed: the
// import places every object as the drawing gives it.
//
// The progress windows copy their block (the host's T_DXFPROGRESS, texts as
// Ref32 references; DXF_PROGRESS_2: +0 Ref32 object name, +4 i16 facet, +6
// i16 facet total, +12 i16 percentage) into their controls at every poll.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "shell/core/polled_launchers.h"

// Controls of the progress windows.
enum : int32_t {
    IDC_DXF_ACTIVITY = 2073,
    IDC_DXF_FILE = 2074,
    IDC_DXF_ITEM = 2075,
    IDC_DXF_FACET = 2076,
    IDC_DXF_FACETS = 2077,
    IDC_DXF_SUBOBJECTS = 2078,
    IDC_DXF_EDGES = 2079,
    IDC_DXF_VERTICES = 2080,
    IDC_DXF_SHAPES = 2081,
    IDC_DXF_OBJECTS = 2082,
    IDC_DXF_BAR = 2083,
    IDC_DXF_PERCENT = 2084,
    IDC_DXF_PASS = 2098,
    IDC_DXF_MESSAGE = 2099,
    IDC_DXF_SPINNER = 2100,
    IDC_DXF2_OBJECT = 2085,
    IDC_DXF2_FACET = 2086,
    IDC_DXF2_TOTAL = 2087,
    IDC_DXF2_BAR = 2088,
    IDC_DXF2_PERCENT = 2089,
};
// Controls of the block and object choices.
enum : int32_t {
    IDC_DXF_SEL_LIST = 2090,
    IDC_DXF_SEL_ALL = 2091,
    IDC_DXF_SEL_NONE = 2092,
    IDC_DXF_SEL_CUT = 2093,
    IDC_DXF_SEL_LIGHT = 2094,
    IDC_DXF_SEL_EXPLODE = 2095,
};
// Controls of the options dialog.
enum : int32_t {
    IDC_CONV_ASSOCIATIONS = 1971,
    IDC_CONV_DIRECTION = 1972,
    IDC_CONV_LIGHT_LIST = 1973,
    IDC_CONV_CUBES = 1974,
    IDC_CONV_COOKIE = 1975,
    IDC_CONV_BISECTIONS = 1976,
    IDC_CONV_ADAPTIVE = 1977,
    IDC_CONV_FACETS = 1978,
    IDC_CONV_CHILDREN = 1979,
    IDC_CONV_X = 1980,
    IDC_CONV_Y = 1981,
    IDC_CONV_Z = 1982,
    IDC_CONV_SCALE = 1983,
    IDC_CONV_ARCS = 1984,
    IDC_CONV_IMPORT = 1985,
    IDC_CONV_EXPORT = 1986,
    IDC_CONV_EXPLODE = 1987,
    IDC_CONV_METHOD_LABEL = 1999,
    IDC_CONV_X_LABEL = 2000,
    IDC_CONV_Y_LABEL = 2001,
    IDC_CONV_Z_LABEL = 2002,
    IDC_CONV_FACETS_LABEL = 2003,
    IDC_CONV_HEIGHT = 2061,
    IDC_CONV_SHEET = 2062,  // the tab control of the three pages
    IDC_CONV_LIGHTING = 2475,
};

// What a progress window shows for its block: {control, text} pairs.
// `second` picks the export window's block. A block without room shows nothing.
std::vector<std::pair<int32_t, std::string>> DxfProgressTexts(const uint8_t* block, bool second);

// The options dialogue's launcher (the bridge's row).
void LaunchConvMain(const T_BRIDGEROW& row, const char* name);
// The all-on or all-off state of the choices' Cut, Light and Explode buttons.
extern uint16_t gDxfChoiceAllBits;
// Makes the dialog classes available to the launchers.
void RegisterDxfDialogs();
