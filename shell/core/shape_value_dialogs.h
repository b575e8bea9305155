// The shape editor's small value dialogs, each serving one engine dialogue
// through the dialogue bridge: Animation Controller (EDIT_S_ANICON), Facet
// Attributes Filter (EDIT_S_ATTRIBS), Shape Size (EDIT_S_CUBE), Geometric
// Point Position (EDIT_S_GEOM), Set Mesh Point (EDIT_S_MESHPNT), Create Mesh
// (EDIT_S_MESHSIZE) and Relative Point Position (EDIT_S_REL). (Shape Name,
// EDIT_S_SHNAM, is a name dialog: shape_name_dialog.h.)
//
// Each dialog reads the values it shows from the engine's data block
// (gDialogueData) when it opens; OK checks every field (a field that is not a
// whole number in its range gets the framework's message and the focus, and
// the dialog stays open), writes the values back into the block and answers
// 0x58000001. Cancel answers 0x58000002 and writes nothing.
#pragma once

#include <cstdint>

#include "shell/core/dialog_framework.h"

enum : int32_t {
    IDD_SHAPE_ANICON = 188,
    IDD_SHAPE_ATTRIBS = 190,
    IDD_SHAPE_CUBE = 191,
    IDD_SHAPE_GEOM = 194,
    IDD_SHAPE_MESHPNT = 195,
    IDD_SHAPE_MESHSIZE = 196,
    IDD_SHAPE_REL = 198,
};
enum : int32_t {
    IDC_SHAPE_FLAT = 1307,            // Create Mesh: "&Flat"
    IDC_SHAPE_GEOM_A = 1306,
    IDC_SHAPE_GEOM_B = 1599,
    IDC_SHAPE_GEOM_SHIFT = 1131,      // list of "/ 1" .. "/ 256"
    IDC_SHAPE_GEOM_SHIFT_TEXT = 1130,
    IDC_SHAPE_GEOM_DISTANCE = 1475,
    IDC_SHAPE_ANICON_CHANNEL = 1473,  // a spin box: the edit with its arrows (1474) beside it
    IDC_SHAPE_CUBE_X = 1715,
    IDC_SHAPE_CUBE_Y = 1737,
    IDC_SHAPE_CUBE_Z = 1760,
    IDC_SHAPE_CUBE_RESIZE_POINTS = 1554,
    IDC_SHAPE_MESHPNT_X = 1709,
    IDC_SHAPE_MESHPNT_HEIGHT = 1323,
    IDC_SHAPE_MESHPNT_Z = 1756,
    IDC_SHAPE_MESH_X_SPACING = 1716,
    IDC_SHAPE_MESH_Z_SPACING = 1761,
    IDC_SHAPE_MESH_X_POINTS = 1708,
    IDC_SHAPE_MESH_Z_POINTS = 1755,
    IDC_SHAPE_MESH_X_ORIGIN = 1707,
    IDC_SHAPE_MESH_Y_ORIGIN = 1731,
    IDC_SHAPE_MESH_Z_ORIGIN = 1754,
    IDC_SHAPE_REL_X = 1935,
    IDC_SHAPE_REL_Y = 1732,
    IDC_SHAPE_REL_Z = 1936,
    // Facet Attributes Filter: per row the "on", "off" and "leave" radios.
    IDC_ATTRIBS_ASSOC_ON = 1018, IDC_ATTRIBS_ASSOC_OFF = 1017, IDC_ATTRIBS_ASSOC_LEAVE = 1016,
    IDC_ATTRIBS_INSIDE_ON = 1400, IDC_ATTRIBS_INSIDE_OFF = 1399, IDC_ATTRIBS_INSIDE_LEAVE = 1398,
    IDC_ATTRIBS_HOLE_ON = 1330, IDC_ATTRIBS_HOLE_OFF = 1329, IDC_ATTRIBS_HOLE_LEAVE = 1328,
    IDC_ATTRIBS_BOTH_ON = 1038, IDC_ATTRIBS_BOTH_OFF = 1037, IDC_ATTRIBS_BOTH_LEAVE = 1036,
    IDC_ATTRIBS_MESH_ON = 1448, IDC_ATTRIBS_MESH_OFF = 1447, IDC_ATTRIBS_MESH_LEAVE = 1446,
    IDC_ATTRIBS_LIGHT_ON = 1419, IDC_ATTRIBS_LIGHT_OFF = 1418, IDC_ATTRIBS_LIGHT_LEAVE = 1417,
};
// The answer of "&Flat" in Create Mesh.
constexpr uint32_t kMeshFlatResult = 0x54000001;
constexpr int32_t kMeshFlatEnd = 3;  // the dialog's own end code for it
// The Shape Size block's option byte: 0 when "&Resize Points" is checked.
constexpr int32_t kCubeOptionByte = 14;

// Makes the seven dialogs available to the bridge (both hosts call it at start).
void RegisterShapeValueDialogs();
