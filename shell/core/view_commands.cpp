/*
 * Turns menu ids into engine command codes, one table per mode, and works out how each menu item
 * should look. A menu pick enters at ViewOnCmdMsg, which looks the id up in the current mode's
 * table and leaves the matching code in gDialogueResult; mode requests go to gShellModeRequest,
 * and ids without a row may be run directly by OwnCommand. ViewCommandUI walks the same tables to
 * decide between enabled, greyed and checked, asking EngineCommandAvailable whether a code can act
 * now. Both depend on gModeCode, so the same id can give another code, or none, after a mode
 * change. While ShellBlocked holds, commands are refused and items greyed.
 */
#include "shell/core/view_commands.h"

#include <cstring>

#include "editors/resource/resource_editor.h"
#include "editors/image/image_codes.h"
#include "editors/image/image_editor.h"
#include "editors/image/image_mode_state.h"
#include "editors/keyboard/keyboard_editor.h"
#include "editors/layout/layout_mode_state.h"
#include "editors/shape/shape_commands.h"
#include "editors/sound/sound_editor.h"
#include "editors/sound/sound_view.h"
#include "editors/world/world_commands.h"
#include "editors/world/world_mode_state.h"
#include "editors/world/world_selection.h"
#include "engine/core/config.h"
#include "engine/core/device_library.h"
#include "engine/core/display_device.h"
#include "engine/core/engine_state.h"
#include "engine/core/events.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/views.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/kpl/kpl_debugger.h"
#include "engine/run/beholder.h"
#include "engine/run/display.h"
#include "engine/shell_services.h"
#include "engine/storage/chunk_file.h"
#include "engine/world_editor_services.h"
#include "shell/core/command_tables.h"
#include "shell/core/dialogue_bridge.h"
#include "shell/core/pointer_help.h"
#include "shell/core/shell_state.h"
#include "shell/core/view_step.h"

// Flipped by ID_USE_SYSTEM_PALETTE in OwnCommand and read by ViewCommandUI for the check mark; it
// starts at 0, so the item starts unchecked.
int32_t gUseSystemPalette;

namespace {

// Beholder and browser-style viewing: 26 rows.
const T_MENUCOMMANDMAP kViewingMap[] = {
    {57601, 0x4D020000}, {57603, 0x4D020001}, {32872, 0x4D020002}, {57600, 0x4D020003}, {32844, 0x4D020009},
    {32882, 0x46000128}, {32998, 0x4600007E}, {33328, 0x4600010E}, {33006, 0x4600012D}, {33027, 0x46000048},
    {33290, 0x4600006D}, {33291, 0x4600006E}, {33292, 0x4600010C}, {33293, 0x4600010D}, {33025, 0x4D02002E},
    {33294, 0x43000105}, {33020, 0x4D020023}, {32812, 0x4D020025}, {33323, 0x4D020030}, {32813, 0x4D020026},
    {32810, 0x4D020027}, {32809, 0x4D020029}, {32811, 0x4D02002A}, {33166, 0x4D02002B}, {33170, 0x4D020028},
    {33171, 0x4D02002C},
};
// The count is pinned so that a row lost or added by accident stops the build; a deliberate change
// to the table must change the number too.
static_assert(sizeof kViewingMap / sizeof kViewingMap[0] == 26);

// world editor: 168 rows (the last two, Import DXF and Redo, our own).
const T_MENUCOMMANDMAP kWorldEditorMap[] = {
    {57601, 0x4D02000B}, {57603, 0x4D02000C}, {32872, 0x4D02000D}, {57600, 0x4D02000E}, {32858, 0x4D020004},
    {32874, 0x4D020005}, {32871, 0x4D020006}, {32870, 0x4D020007}, {32873, 0x4D020024}, {32846, 0x4D020008},
    {32844, 0x4D020009}, {32886, 0x4D0080AF}, {32882, 0x4D0080AF}, {32845, 0x4D02000A}, {32884, 0x4D020000},
    {32885, 0x4D020002}, {32883, 0x4D020003}, {32865, 0x4D02000F}, {32864, 0x4D020010}, {33274, 0x4D020011},
    {32868, 0x4D020012}, {32867, 0x4D020013}, {32866, 0x4D020014}, {32869, 0x4D020015}, {32861, 0x4D020016},
    {32860, 0x4D020017}, {32859, 0x4D020018}, {33393, 0x4D0080C6}, {33414, 0x4D0080B4}, {32850, 0x4D0080AB},
    {32857, 0x4600E000}, {57643, 0x4D020019}, {32820, 0x4D02001A}, {33424, 0x4D0080B5}, {33434, 0x4D0080B6},
    {33435, 0x4D0080B7}, {33436, 0x4D0080B8}, {33437, 0x4D0080B9}, {33428, 0x4D0080BA}, {33427, 0x4D0080BB},
    {33448, 0x4D0080C3}, {32832, 0x4D02001B}, {32829, 0x4D02001C}, {32828, 0x4D02001D}, {32827, 0x4D02001E},
    {32830, 0x4D02001F}, {32816, 0x4D008080}, {32815, 0x4D00807E}, {32814, 0x4D008081}, {32817, 0x4D00807F},
    {32818, 0x4D00809E}, {32819, 0x4D0080A3}, {33441, 0x4D0080BC}, {32832, 0x4D02001B}, {32829, 0x4D02001C},
    {32828, 0x4D02001D}, {32827, 0x4D02001E}, {32830, 0x4D02001F}, {32919, 0x4D008020}, {32925, 0x4D008050},
    {32926, 0x4D008069}, {32918, 0x4D008051}, {32924, 0x4D008040}, {32934, 0x4D008048}, {32928, 0x4D00806A},
    {32917, 0x4D008075}, {32947, 0x4D00806B}, {32933, 0x4D0080A5}, {33443, 0x4D0080BE}, {33444, 0x4D0080BF},
    {33445, 0x4D0080C0}, {33446, 0x4D0080C1}, {33447, 0x4D0080C2}, {32927, 0x4D008072}, {32943, 0x5700001D},
    {33415, 0x57000022}, {33327, 0x4D0080B0}, {33350, 0x4D0080B2}, {33450, 0x4D0080C5}, {32935, 0x4D008000},
    {32938, 0x4D0080AA}, {32936, 0x4D0080A9}, {32937, 0x4D0080A8}, {32939, 0x4D0080A7}, {32941, 0x5700001B},
    {32940, 0x4D00806D}, {32942, 0x5700000B}, {32946, 0x5700000D}, {32945, 0x57000012}, {32979, 0x57000000},
    {32968, 0x57000015}, {32969, 0x5700000F}, {32975, 0x4D008084}, {32978, 0x4D008021}, {32974, 0x4D008073},
    {32977, 0x57000003}, {32976, 0x4D00809C}, {32967, 0x57000005}, {32973, 0x57000016}, {32972, 0x57000014},
    {32970, 0x57000007}, {32971, 0x57000010}, {32788, 0x4D008083}, {32778, 0x57000001}, {32782, 0x57000002},
    {32785, 0x57000017}, {32783, 0x57000018}, {32776, 0x5700000A}, {32787, 0x4D0080A2}, {32777, 0x4D00806F},
    {32781, 0x4D008070}, {32786, 0x4D008099}, {32784, 0x5700000E}, {32775, 0x4D00809B}, {33349, 0x4D0080B1},
    {32789, 0x5700001A}, {32790, 0x5700001C}, {32780, 0x57000004}, {32779, 0x4D0080A1}, {33384, 0x4D0080B3},
    {33442, 0x4D0080BD}, {33317, 0x4D008071}, {33100, 0x4D00802A}, {33101, 0x4D008029}, {33096, 0x4D00802B},
    {33114, 0x4D00802C}, {33085, 0x4D00802D}, {33141, 0x4D00802E}, {33094, 0x4D00807C}, {33110, 0x4D00804A},
    {33108, 0x4D00809D}, {33112, 0x4D008028}, {33111, 0x4D00806C}, {33087, 0x4D0080A6}, {32986, 0x57000006},
    {32988, 0x57000008}, {32987, 0x57000009}, {32983, 0x4D0080A0}, {32989, 0x46000127}, {32984, 0x4D0080AD},
    {32985, 0x4D0080AC}, {33449, 0x4D0080C4}, {32998, 0x4600007E}, {33016, 0x4D008068}, {33015, 0x4D008077},
    {33001, 0x4D00807D}, {33003, 0x4D008074}, {33002, 0x4D00802F}, {33005, 0x4D00807B}, {33007, 0x4D008097},
    {33009, 0x4D00809A}, {32992, 0x4D00809F}, {33014, 0x4D02002F}, {33029, 0x4D0080A4}, {33027, 0x4D020022},
    {33025, 0x4D02002E}, {33020, 0x4D020023}, {32812, 0x4D020025}, {33323, 0x4D020030}, {32813, 0x4D020026},
    {32810, 0x4D020027}, {32809, 0x4D020029}, {32811, 0x4D02002A}, {33166, 0x4D02002B}, {33170, 0x4D020028},
    {33171, 0x4D02002C}, {33460, 0x4D0080C7}, {57644, 0x4D008098}, {33461, 0x5700000C},
};
// Some ids stand here twice, such as 32832 and 32829, each time with the same code. FindRow stops
// at the first match, so the second copy changes nothing as long as both keep equal codes; an edit
// to one must be made to the other.
static_assert(sizeof kWorldEditorMap / sizeof kWorldEditorMap[0] == 169);

// shape editor: 121 rows.
const T_MENUCOMMANDMAP kShapeEditorMap[] = {
    {57601, 0x4D02000B}, {57603, 0x4D02000C}, {32872, 0x4D02000D}, {57600, 0x4D02000E}, {32858, 0x4D020004},
    {32874, 0x4D020005}, {32871, 0x4D020006}, {32870, 0x4D020007}, {32873, 0x4D020024}, {32846, 0x4D020008},
    {32844, 0x4D020009}, {32886, 0x46000128}, {32882, 0x46000128}, {32845, 0x4D02000A}, {32877, 0x4D020000},
    {32878, 0x4D020002}, {32876, 0x4D020003}, {32865, 0x4D02000F}, {32864, 0x4D020010}, {33274, 0x4D020011},
    {32868, 0x4D020012}, {32867, 0x4D020013}, {32866, 0x4D020014}, {32869, 0x4D020015}, {32861, 0x4D020016},
    {32860, 0x4D020017}, {32859, 0x4D020018}, {57643, 0x4D020019}, {32820, 0x4D02001A}, {32826, 0x4D009065},
    {32831, 0x4D02001B}, {32829, 0x4D02001C}, {32828, 0x4D02001D}, {32827, 0x4D02001E}, {32830, 0x4D02001F},
    {33044, 0x4D009018}, {33041, 0x4D009015}, {33040, 0x4D009014}, {33035, 0x4D00901A}, {33037, 0x4D00904A},
    {33036, 0x4D00901B}, {33043, 0x4D009017}, {33045, 0x4D00901C}, {33058, 0x4D009069}, {33034, 0x4D009049},
    {33033, 0x4D009067}, {33038, 0x4D00905C}, {33042, 0x4D00905D}, {33039, 0x4D00905B}, {33046, 0x4D009038},
    {33049, 0x4D009039}, {33051, 0x4D00903A}, {33047, 0x4D009041}, {33048, 0x4D009042}, {33050, 0x4D009043},
    {33052, 0x4D00903B}, {33054, 0x4D00903C}, {33056, 0x4D00903D}, {33053, 0x4D00903E}, {33055, 0x4D00903F},
    {33057, 0x4D009040}, {33326, 0x4D009075}, {33420, 0x4D009079}, {33421, 0x4D00907A}, {32950, 0x4D009016},
    {32949, 0x4D009026}, {32951, 0x4D009010}, {32958, 0x4D009066}, {32957, 0x4D00901D}, {32952, 0x4D009057},
    {32954, 0x4D009068}, {32960, 0x4D009046}, {32953, 0x4D009047}, {32955, 0x4D00904D}, {32959, 0x4D009051},
    {32948, 0x4D009054}, {32956, 0x4D009055}, {32962, 0x4D009006}, {32961, 0x4D009007}, {32964, 0x4D009004},
    {32963, 0x4D009005}, {32966, 0x4D009008}, {32965, 0x4D009009}, {32837, 0x4D00900F}, {32838, 0x4D009044},
    {32840, 0x4D009056}, {32839, 0x4D00900E}, {32841, 0x4D00902E}, {32842, 0x4D009048}, {32836, 0x4D00902D},
    {32843, 0x4D009059}, {33100, 0x4D009073}, {33101, 0x4D00906D}, {33118, 0x4D009072}, {33096, 0x4D00906E},
    {33114, 0x4D00906F}, {33085, 0x4D009070}, {33141, 0x4D009071}, {33098, 0x4D009002}, {33109, 0x4D009033},
    {33113, 0x4D009032}, {33103, 0x4D00902F}, {33011, 0x4D009003}, {33028, 0x4D009050}, {33007, 0x4D009058},
    {33009, 0x4D00905A}, {32992, 0x4D00906A}, {33014, 0x4D02002F}, {33029, 0x4D020021}, {33027, 0x4D020022},
    {33025, 0x4D02002E}, {33020, 0x4D020023}, {32812, 0x4D020025}, {33323, 0x4D020030}, {32813, 0x4D020026},
    {32810, 0x4D020027}, {32809, 0x4D020029}, {32811, 0x4D02002A}, {33166, 0x4D02002B}, {33170, 0x4D020028},
    {33171, 0x4D02002C},
};
// Two ids may share one code: 32886 and 32882 both give 0x46000128. Looking up by id works for
// either, but MenuIdForEngineCommand returns 32886 for that code because its row comes first, so
// the order of such rows matters.
static_assert(sizeof kShapeEditorMap / sizeof kShapeEditorMap[0] == 121);

// layout editor: 48 rows.
const T_MENUCOMMANDMAP kLayoutEditorMap[] = {
    {57601, 0x4D02000B}, {57603, 0x4D02000C}, {32872, 0x4D02000D}, {57600, 0x4D02000E}, {32871, 0x4D020006},
    {32870, 0x4D020007}, {32873, 0x4D020024}, {32846, 0x4D020008}, {32844, 0x4D020009}, {32886, 0x4D0080AF},
    {32845, 0x4D02000A}, {33247, 0x4D020000}, {33248, 0x4D020002}, {33249, 0x4D020003}, {33330, 0x4D00A003},
    {33331, 0x4D00A013}, {33332, 0x4D00A011}, {33333, 0x4D00A012}, {32820, 0x4D02001A}, {32829, 0x4D02001C},
    {32828, 0x4D02001D}, {32827, 0x4D02001E}, {32830, 0x4D02001F}, {33254, 0x4D00A00E}, {33255, 0x4D00A008},
    {33256, 0x4D00A002}, {33257, 0x4D00A00A}, {33258, 0x4D00A016}, {33259, 0x4D00A004}, {33260, 0x4D00A005},
    {33261, 0x4D00A00C}, {33262, 0x4D00A001}, {33263, 0x4D00A006}, {33264, 0x4D00A019}, {33265, 0x4D00A018},
    {33266, 0x4D00A01A}, {33267, 0x4D00A01B}, {33268, 0x4D00A01C}, {33029, 0x4D020021}, {32812, 0x4D020025},
    {33323, 0x4D020030}, {32813, 0x4D020026}, {32810, 0x4D020027}, {32809, 0x4D020029}, {32811, 0x4D02002A},
    {33166, 0x4D02002B}, {33170, 0x4D020028}, {33171, 0x4D02002C},
};
// One id can mean different codes from table to table. 32886 gives 0x4D0080AF here and in the
// world, keyboard and resource tables, but 0x46000128 in the shape, image and sound tables, so a
// code can't be carried over from another mode's row unchecked.
static_assert(sizeof kLayoutEditorMap / sizeof kLayoutEditorMap[0] == 48);

// keyboard editor: 35 rows.
const T_MENUCOMMANDMAP kKeysEditorMap[] = {
    {32871, 0x4D020006}, {32870, 0x4D020007}, {32873, 0x4D020024}, {32846, 0x4D020008}, {32844, 0x4D020009},
    {32886, 0x4D0080AF}, {32845, 0x4D02000A}, {32869, 0x4D020015}, {32820, 0x4D02001A}, {32829, 0x4D02001C},
    {32828, 0x4D02001D}, {32827, 0x4D02001E}, {32830, 0x4D02001F}, {33176, 0x4D00D000}, {33177, 0x4D00D001},
    {33178, 0x4D00D002}, {33179, 0x4D00D008}, {33180, 0x4D00D007}, {33181, 0x4D00D00A}, {33182, 0x4D00D006},
    {33183, 0x4D00D009}, {33184, 0x4D00D010}, {33185, 0x4D00D011}, {33186, 0x4D00D012}, {33187, 0x4D00D005},
    {33029, 0x4D020021}, {32812, 0x4D020025}, {33323, 0x4D020030}, {32813, 0x4D020026}, {32810, 0x4D020027},
    {32809, 0x4D020029}, {32811, 0x4D02002A}, {33166, 0x4D02002B}, {33170, 0x4D020028}, {33171, 0x4D02002C},
};
// This table has no rows for 57600, 57601 or 57603. Other tables do carry them, so InAnyMenuMap
// finds them and ViewCommandUI greys those items in this mode instead of leaving them unclaimed.
static_assert(sizeof kKeysEditorMap / sizeof kKeysEditorMap[0] == 35);

// image editor: 75 rows.
const T_MENUCOMMANDMAP kImageEditorMap[] = {
    {57601, 0x4D02000B}, {57603, 0x4D02000C}, {32872, 0x4D02000D}, {57600, 0x4D02000E}, {32858, 0x4D020004},
    {32874, 0x4D020005}, {32871, 0x4D020006}, {32870, 0x4D020007}, {32873, 0x4D020024}, {32846, 0x4D020008},
    {32844, 0x4D020009}, {32886, 0x46000128}, {32845, 0x4D02000A}, {32848, 0x4D020000}, {32849, 0x4D020002},
    {32847, 0x4D020003}, {32852, 0x4D00E018}, {32854, 0x4D00E028}, {57643, 0x4D020019}, {32820, 0x4D02001A},
    {33282, 0x4D02001B}, {32902, 0x4D00E01E}, {32899, 0x4D00E008}, {32898, 0x4D00E007}, {32893, 0x4D00E00B},
    {32896, 0x4D00E00E}, {32892, 0x4D00E013}, {32900, 0x4D00E027}, {32895, 0x4D00E014}, {32891, 0x4D00E009},
    {32901, 0x4D00E020}, {32894, 0x4D00E01F}, {32897, 0x4D00E03D}, {32903, 0x4D00E026}, {33324, 0x4D00E01D},
    {33347, 0x4D00E00D}, {32904, 0x4D00E032}, {32905, 0x4D00E033}, {32908, 0x4D00E03E}, {32906, 0x4D00E03A},
    {32907, 0x4D00E03B}, {32909, 0x4D00E03C}, {33073, 0x4D00E02C}, {33078, 0x4D00E029}, {33076, 0x4D00E02A},
    {33071, 0x4D00E02B}, {33079, 0x4D00E030}, {33074, 0x4D00E031}, {33077, 0x4D00E02D}, {33080, 0x4D00E02F},
    {33072, 0x4D00E012}, {33075, 0x4D00E002}, {32803, 0x4D00E00C}, {33153, 0x4D00E003}, {33154, 0x4D00E025},
    {32802, 0x4D00E034}, {32804, 0x4D00E035}, {32805, 0x4D00E036}, {32806, 0x4D00E037}, {32807, 0x4D00E038},
    {33008, 0x4D00E000}, {32991, 0x4D00E00F}, {33023, 0x4D00E03F}, {33014, 0x4D02002F}, {33029, 0x4D020021},
    {33031, 0x4D00E039}, {32812, 0x4D020025}, {33323, 0x4D020030}, {32813, 0x4D020026}, {32810, 0x4D020027},
    {32809, 0x4D020029}, {32811, 0x4D02002A}, {33166, 0x4D02002B}, {33170, 0x4D020028}, {33171, 0x4D02002C},
};
// The tools in ViewCommandUI's kTools list are recognised by row code, not by menu id, so
// renumbering a menu id here leaves their check marks working, while changing a code does not.
static_assert(sizeof kImageEditorMap / sizeof kImageEditorMap[0] == 75);

// resource editor: 72 rows.
const T_MENUCOMMANDMAP kResourceEditorMap[] = {
    {32858, 0x4D020004}, {32874, 0x4D020005}, {32871, 0x4D020006}, {32870, 0x4D020007}, {32873, 0x4D020024},
    {32846, 0x4D020008}, {32844, 0x4D020009}, {32886, 0x4D0080AF}, {32845, 0x4D02000A}, {33193, 0x4D020000},
    {33194, 0x4D020002}, {33195, 0x4D020003}, {57643, 0x4D020019}, {33283, 0x4D02001B}, {32829, 0x4D02001C},
    {32828, 0x4D02001D}, {32827, 0x4D02001E}, {32830, 0x4D02001F}, {33199, 0x4D00F01E}, {33200, 0x4D00F008},
    {33201, 0x4D00F007}, {33202, 0x4D00F00B}, {33203, 0x4D00F00E}, {33204, 0x4D00F014}, {33205, 0x4D00F012},
    {33213, 0x4D00F003}, {33214, 0x4D00F002}, {33215, 0x4D00F00C}, {33216, 0x4D00F035}, {33217, 0x4D00F01D},
    {33218, 0x4D00F004}, {33219, 0x4D00F025}, {33220, 0x4D00F013}, {33221, 0x4D00F031}, {33222, 0x4D00F01F},
    {33223, 0x4D00F020}, {33224, 0x4D00F03C}, {33225, 0x4D00F034}, {33226, 0x4D00F037}, {33227, 0x4D00F03B},
    {33228, 0x4D00F036}, {33229, 0x4D00F044}, {33206, 0x4D00F040}, {33207, 0x4D00F03F}, {33208, 0x4D00F03D},
    {33209, 0x4D00F03E}, {33210, 0x4D00F041}, {33211, 0x4D00F042}, {33212, 0x4D00F045}, {33230, 0x4D00F027},
    {33231, 0x4D00F028}, {33232, 0x4D00F029}, {33233, 0x4D00F02A}, {33234, 0x4D00F02D}, {33235, 0x4D00F02E},
    {33236, 0x4D00F02B}, {33237, 0x4D00F02C}, {33238, 0x4D00F02F}, {33239, 0x4D00F030}, {33240, 0x4D00F033},
    {33241, 0x4D00F032}, {33242, 0x4D00F039}, {33029, 0x4D020021}, {32812, 0x4D020025}, {33323, 0x4D020030},
    {32813, 0x4D020026}, {32810, 0x4D020027}, {32809, 0x4D020029}, {32811, 0x4D02002A}, {33166, 0x4D02002B},
    {33170, 0x4D020028}, {33171, 0x4D02002C},
};
// Code 0x4D02001B hangs on a different id in several editors: 33283 here, 33282 in the image
// table, 32831 in the shape table and 32832 in the world table. MenuIdForEngineCommand relies on
// this to return the id that belongs to the current mode.
static_assert(sizeof kResourceEditorMap / sizeof kResourceEditorMap[0] == 72);

// sound editor: 75 rows.
const T_MENUCOMMANDMAP kSoundEditorMap[] = {
    {32858, 0x4D020004}, {32874, 0x4D020005}, {32871, 0x4D020006}, {32870, 0x4D020007}, {32873, 0x4D020024},
    {32846, 0x4D020008}, {32844, 0x4D020009}, {32886, 0x46000128}, {32845, 0x4D02000A}, {32880, 0x4D020000},
    {32881, 0x4D020002}, {32879, 0x4D020003}, {32865, 0x4D02000F}, {32864, 0x4D020010}, {33274, 0x4D020011},
    {32868, 0x4D020012}, {32867, 0x4D020013}, {32866, 0x4D020014}, {32869, 0x4D020015}, {32861, 0x4D020016},
    {32860, 0x4D020017}, {32859, 0x4D020018}, {32853, 0x4D010004}, {57643, 0x4D020019}, {32820, 0x4D02001A},
    {57635, 0x4D010023}, {57634, 0x4D010024}, {57637, 0x4D010025}, {32821, 0x4D010026}, {32822, 0x4D010027},
    {32829, 0x4D02001C}, {32828, 0x4D02001D}, {32827, 0x4D02001E}, {32830, 0x4D02001F}, {33069, 0x4D01000B},
    {33064, 0x4D01000A}, {33062, 0x4D010009}, {33059, 0x4D01002E}, {33061, 0x4D01002C}, {33060, 0x4D010007},
    {33066, 0x4D010008}, {33068, 0x4D010017}, {33067, 0x4D01002D}, {33070, 0x4D01002F}, {33063, 0x4D010006},
    {33065, 0x4D010030}, {32801, 0x4D010031}, {32798, 0x4D01001A}, {32792, 0x4D01001F}, {32799, 0x4D010011},
    {32800, 0x4D010029}, {32791, 0x4D01002B}, {32793, 0x4D010020}, {32794, 0x4D010021}, {32797, 0x4D01001C},
    {32796, 0x4D01001D}, {32795, 0x4D01001E}, {33321, 0x4D010012}, {33322, 0x4D010013}, {33088, 0x4D010014},
    {33106, 0x4D010015}, {33017, 0x4D010016}, {33032, 0x4D010022}, {33029, 0x4D020021}, {33027, 0x4D020022},
    {32812, 0x4D020025}, {33323, 0x4D020030}, {32813, 0x4D020026}, {32810, 0x4D020027}, {32809, 0x4D020029},
    {32811, 0x4D02002A}, {33166, 0x4D02002B}, {33170, 0x4D020028}, {33171, 0x4D02002C},
    {57644, 0x4D010033},  // Edit > Redo
};
// 57644 has rows only here and in the world table, with different codes (0x4D010033 and
// 0x4D008098). In the other modes no row matches and the item is greyed as another mode's command.
static_assert(sizeof kSoundEditorMap / sizeof kSoundEditorMap[0] == 75);
// Ties a mode to its row array. The rows are static constants, so pointers handed out by MenuMapOf
// and FindRow stay valid for the whole run.
struct T_MODEMAP {
    uint32_t mode;
    const T_MENUCOMMANDMAP* rows;
    size_t count;
};
// The map argument must be the array itself: sizeof on a pointer would give a wrong row count
// without any error.
#define FW_MAP(mode, map) {uint32_t(mode), map, sizeof map / sizeof map[0]}
// Two viewing modes share kViewingMap, so a change to that table affects both. A mode that is not
// listed has no map, and its ids can then only be taken by the mode requests or by OwnCommand.
const T_MODEMAP kModeMaps[] = {
    FW_MAP(MODE_BEHOLDER, kViewingMap),         FW_MAP(MODE_BROWSER, kViewingMap),
    FW_MAP(MODE_WORLD_EDITOR, kWorldEditorMap), FW_MAP(MODE_SHAPE_EDITOR, kShapeEditorMap),
    FW_MAP(MODE_LAYOUT_EDITOR, kLayoutEditorMap), FW_MAP(MODE_KEYS_EDITOR, kKeysEditorMap),
    FW_MAP(MODE_IMAGE_EDITOR, kImageEditorMap), FW_MAP(MODE_RESOURCE_EDITOR, kResourceEditorMap),
    FW_MAP(MODE_SOUND_EDITOR, kSoundEditorMap),
};
#undef FW_MAP

// The nine mode items: the mode each checks, and the chunk kind whose access
// word (bit 0x04: the part may not be edited) greys an editor's item.
struct T_MODEITEM {
    uint32_t id;
    uint32_t mode;
    // Used as an index into gChunkAccessFlags, so a negative value has to be ruled out before the
    // array is read.
    int32_t accessKind;  // -1 for the viewing modes
};
// Layout and keys both name kind 1, so a single access word greys both items together.
const T_MODEITEM kModeItems[] = {
    {ID_MODE_BEHOLDER, uint32_t(MODE_BEHOLDER), -1},  {ID_MODE_BROWSER, uint32_t(MODE_BROWSER), -1},
    {ID_MODE_WORLD, uint32_t(MODE_WORLD_EDITOR), 2},  {ID_MODE_SHAPE, uint32_t(MODE_SHAPE_EDITOR), 3},
    {ID_MODE_SOUND, uint32_t(MODE_SOUND_EDITOR), 12}, {ID_MODE_IMAGE, uint32_t(MODE_IMAGE_EDITOR), 6},
    {ID_MODE_RESOURCE, MODE_RESOURCE_EDITOR, 7},      {ID_MODE_LAYOUT, MODE_LAYOUT_EDITOR, 1},
    {ID_MODE_KEYS, MODE_KEYS_EDITOR, 1},
};

// Returns null for an id that is not a mode item, which ViewCommandUI takes as the sign to go on
// to its other tests.
const T_MODEITEM* ModeItem(uint32_t id) {
    for (const T_MODEITEM& m : kModeItems)
        if (m.id == id) return &m;
    return nullptr;
}

// Searches only the table of the mode in gModeCode and returns the first match, or null when the
// mode has no table or no such row. For example 32882 gives 0x46000128 while viewing but
// 0x4D0080AF in the world editor, so a row must not be kept across a mode change.
const T_MENUCOMMANDMAP* FindRow(uint32_t id) {
    size_t n = 0;
    const T_MENUCOMMANDMAP* map = MenuMapOf(gModeCode, &n);
    for (size_t i = 0; map && i < n; ++i)
        if (map[i].menuId == id) return &map[i];
    return nullptr;
}

// Gives the place of the id among the ten viewpoint commands, 0 to 9, or -1. The index serves as
// key, function and button number at once in OwnCommand, so the order of kViewpointCommands is
// part of the behaviour.
int ViewpointIndex(uint32_t id) {
    for (int i = 0; i < 10; ++i)
        if (kViewpointCommands[i] == id) return i;
    return -1;
}

// Commands run here go out as events, unlike table rows, whose code is left in gDialogueResult.
void PostFunction(uint32_t n) { PostEvent(FunctionCode(n), 0); }

// Takes a view step at the current mouse position and then redraws. With no mouse state there is
// no position to step at, so only the redraw happens.
void StepAndRefresh() {
    if (gMouseState) ViewStep(gMouseState->x, gMouseState->y);
    RedrawFrame();
}

// The view's own commands: true when `id` is one (run when `execute`).
bool OwnCommand(uint32_t id, bool execute) {
    if (int i = ViewpointIndex(id); i >= 0) {
        if (!execute) return true;
        // Index 0 tests the key 1, index 8 the key 9, and index 9 the key 0. The sum relies on the
        // scan codes of 1 to 9 being consecutive.
        uint8_t digit = uint8_t(i < 9 ? SCAN_1 + i : SCAN_0);
        // With at most one user, an unbound digit key makes the command do nothing, yet it still
        // counts as handled so that no other handler gets it. With more users the key isn't
        // consulted and the step is made regardless.
        if (gNumUsers <= 1 && !IsKeyBound(digit, false, false)) return true;
        StepWithFunctionCode(i);
        SelectEditorButton(int16_t(i));
        return true;
    }
    // Each case returns true even when the key is unbound or execute is false: the result says who
    // owns the id, not whether anything was done. A query with execute false must stay free of
    // side effects, so each action sits behind that test.
    switch (id) {
        case ID_RESET_WORLD:
            if (execute && IsKeyBound(SCAN_F12, false, false)) PostFunction(63);
            return true;
        case ID_ZOOM_IN:
            if (execute && IsKeyBound(SCAN_PERIOD, false, false)) PostFunction(118);
            return true;
        case ID_ZOOM_OUT:
            if (execute && IsKeyBound(SCAN_COMMA, false, false)) PostFunction(119);
            return true;
        case ID_MOVEMENT_STEP_SIZE:
            if (execute && IsKeyBound(SCAN_S, false, false)) {
                // The function is posted before the step, so the event has already been handed
                // over when ViewStep runs, and the redraw comes after both.
                PostFunction(87);
                StepAndRefresh();
            }
            return true;
        case ID_ANGULAR_STEP_SIZE:
            if (execute && IsKeyBound(SCAN_T, false, false)) {
                PostFunction(71);
                StepAndRefresh();
            }
            return true;
        case ID_LEVEL:
            // No key is tested here, and ID_LEVEL has no row in kKeyCommands, so an unbound key
            // neither stops this command nor greys it.
            if (execute) PostFunction(64);
            return true;
        case ID_LINK_OPEN:
        case ID_LINK_OPEN_NEW_WINDOW:
        case ID_LINK_COPY_LOCATION:
            // The three link commands share one handler, which gets the id to tell them apart.
            if (execute) LinkPopupCommand(id);
            return true;
        case ID_USE_SYSTEM_PALETTE:
            if (execute) {
                // The palette operation is called while the flag still holds its old value;
                // swapping the two lines would change what code reading the flag during the call
                // sees.
                CallDisplayOp(DISPOP_PALETTE, nullptr);
                gUseSystemPalette = !gUseSystemPalette;
            }
            return true;
        default:
            return false;
    }
}

// ---- what a command needs to act ------------------------------------------------------------------

// The key each of the view's key-bound commands stands in for: the command
// does what the key does, so it does nothing in a world that leaves the key
// unbound.
struct T_KEYCOMMAND {
    uint32_t id;
    uint8_t scanCode;
};
// These pairs repeat the scan codes tested in OwnCommand. ViewCommandUI greys by this table while
// OwnCommand acts by its own tests, so a key changed in one place only would leave an enabled item
// that does nothing, or a greyed one that could act.
const T_KEYCOMMAND kKeyCommands[] = {
    {ID_RESET_WORLD, SCAN_F12},    {ID_ZOOM_IN, SCAN_PERIOD},  {ID_ZOOM_OUT, SCAN_COMMA},
    {ID_MOVEMENT_STEP_SIZE, SCAN_S}, {ID_ANGULAR_STEP_SIZE, SCAN_T},
};

// Null means the id is not bound to a key through this table; viewpoint commands also depend on
// keys but are handled by index in OwnCommand.
const T_KEYCOMMAND* KeyCommand(uint32_t id) {
    for (const T_KEYCOMMAND& k : kKeyCommands)
        if (k.id == id) return &k;
    return nullptr;
}

// Detail counts upwards from fine to coarse. At 0 only the coarser command can act, at 4 only the
// finer one, and at 1 to 3 both can.
constexpr uint8_t kFinestTextureDetail = 0, kCoarsestTextureDetail = 4;

// The dialogue the display options open: the Beholder's, or the editors'.
// The named dialogue opens: the shell's dialog for it or the world's in-world one.
bool DialogueServed(const char* name) {
    // A name without a bridge row gives null, so the row is tested before it is used. The world is
    // searched only when the shell does not serve the dialogue itself.
    const T_BRIDGEROW* row = FindBridgeRow(name);
    return (row && BridgeRowServed(*row)) || FindDialogueByName(name) != nullptr;
}

// The name depends on gEditorKind, so the answer may change when the editor kind does, even with
// the same world loaded.
bool DisplayOptionsDialogueExists() { return DialogueServed(gEditorKind == EDITOR_BEHOLDER ? "EDIT_MONITOR" : "EDIT_W_MONI"); }

// The proportional control set-up opens the dialogue its view type names,
// in a world of one user whose icons post.
bool ProportionalSetupDialogueExists() {
    // The view type table is read just below, so a null table has to end the function here.
    if (gNumUsers > 1 || !gViewTypeTable || gIconsDisabled) return false;
    // One byte longer than the stored name and filled with zeros: a name that takes up all
    // kViewTypeNameSize bytes has no terminator of its own and still ends properly here.
    char name[kViewTypeNameSize + 1] = {};
    std::memcpy(name, gViewTypeTable + VIEWTYPE_NAME, kViewTypeNameSize);
    // An empty name counts as no dialogue and is not looked up. Only the world's dialogues are
    // searched here, not the shell's bridge rows as in DialogueServed.
    return name[0] && FindDialogueByName(name);
}

// An engine command code of a menu map acts in the current state: the
// dialogue it opens is the shell's or the world's, and a step it makes has
// somewhere to go.
constexpr uint32_t kViewpointDialogueCode = 0x43000105;

// Answers only for codes that have a condition which holds in any mode; a code not listed is taken
// to act, and the editors' own tests in EngineCommandAvailable may still refuse it. A new command
// with a precondition needs a case here or there, or its item stays enabled.
bool EngineCodeActs(uint32_t code) {
    switch (code) {
        case FunctionCode(126):  // display options
            return DisplayOptionsDialogueExists();
        case FunctionCode(270):  // frame rates
            return DialogueServed("EDIT_RATES");
        case FunctionCode(268):  // finer texture detail
            return gTextureDetail > kFinestTextureDetail;
        case FunctionCode(269):  // coarser texture detail
            return gTextureDetail < kCoarsestTextureDetail;
        case FunctionCode(109):  // the display's next and previous modes: more and fewer pixels,
        case FunctionCode(110): {  // so neither past the last mode or the first (they would wrap round)
            const T_SCREENDESC* screen = CurrentScreen();
            // With no screen description, or only mode 0 to choose from, there is nothing to
            // switch to, so both directions are refused.
            if (!screen || screen->highestMode < 1) return false;
            // A current mode above the highest is treated as the highest. With highestMode 3 and
            // gDisplayMode 5, mode becomes 3: the next mode is refused because 3 < 3 is false, and
            // the previous one is allowed because 3 > 0.
            const int32_t mode = gDisplayMode > screen->highestMode ? screen->highestMode : gDisplayMode;
            return code == FunctionCode(109) ? mode < screen->highestMode : mode > 0;
        }
        case 0x4D020023:  // proportional control set-up
            return ProportionalSetupDialogueExists();
        case FunctionCode(295):  // the debugger reset: something must be there to stop
            return KplDebuggingWouldStop();
        case 0x4D02002E:  // reset the proportional devices
            return gActiveDeviceCounts[DEVCLASS_PROPORTIONAL] > 0;
        case kViewpointDialogueCode:  // the viewpoint editor
            return DialogueServed("EDIT_VIEWPOINT");
        default:
            return true;
    }
}

// Some mode's menu map carries the id (it is an editor's command).
bool InAnyMenuMap(uint32_t id) {
    // Searches the tables of all listed modes, the current one included. It tells of another
    // mode's command only because ViewCommandUI calls it after FindRow has failed for the current
    // mode.
    for (const T_MODEMAP& m : kModeMaps)
        for (size_t i = 0; i < m.count; ++i)
            if (m.rows[i].menuId == id) return true;
    return false;
}

}  // namespace

// The row count is optional and may be null. An unknown mode gives a null table and, where a count
// is wanted, 0, so a caller's loop has nothing to run over.
const T_MENUCOMMANDMAP* MenuMapOf(uint32_t modeCode, size_t* rows) {
    for (const T_MODEMAP& m : kModeMaps)
        if (m.mode == modeCode) {
            if (rows) *rows = m.count;
            return m.rows;
        }
    if (rows) *rows = 0;
    return nullptr;
}

// Routes one menu command. With execute false it only reports who would take the id and changes
// nothing; with execute true it also acts. Handled means the id belongs here even if its key was
// unbound, Passed leaves it to others, and Refused comes only from a blocked shell. The mode
// requests come first, then the mode's table, then OwnCommand, so a table row wins over a command
// of the view's own.
T_VIEWROUTE ViewOnCmdMsg(uint32_t id, bool execute) {
    if (ShellBlocked()) return T_VIEWROUTE::Refused;
    // Script Debugger (the debugger reset, function 295): the world editor
    // runs programs only while it plays, so Play goes on with it.
    if (id == ID_SCRIPT_DEBUGGER && execute && gModeCode == uint32_t(MODE_WORLD_EDITOR) && FindRow(id)) {
        // Missing settings count as not playing, which also keeps the null pointer from being
        // read.
        const bool playing = gCnfgSettings && (gCnfgSettings[SETTINGS_PLAY_OPTIONS] & PLAYOPT_PLAY);
        // Play is not started a second time when it is already on. There is no return here: the
        // same id goes on to the table lookup below, which still issues its code.
        if (!playing) WorldCmd_Play();
    }
    // Mode > Resource, Layout and Keys Editor: the viewer's and the world
    // editor's command tables do not turn these codes into the mode, so the
    // shell asks for the mode itself.
    if (id == ID_MODE_RESOURCE && gModeCode != MODE_RESOURCE_EDITOR && ModeAvailable(MODE_RESOURCE_EDITOR)) {
        if (execute) gShellModeRequest = MODE_RESOURCE_EDITOR;
        return T_VIEWROUTE::Handled;
    }
    if (id == ID_MODE_LAYOUT && gModeCode != MODE_LAYOUT_EDITOR && ModeAvailable(MODE_LAYOUT_EDITOR)) {
        if (execute) gShellModeRequest = MODE_LAYOUT_EDITOR;
        return T_VIEWROUTE::Handled;
    }
    if (id == ID_MODE_KEYS && gModeCode != MODE_KEYS_EDITOR && ModeAvailable(MODE_KEYS_EDITOR)) {
        if (execute) gShellModeRequest = MODE_KEYS_EDITOR;
        return T_VIEWROUTE::Handled;
    }
    if (const T_MENUCOMMANDMAP* row = FindRow(id)) {
        // The code is only left here for the engine to pick up; nothing has run when this returns.
        // There is one slot, so a second command stored before the first is read replaces it. The
        // table codes all lie below 0x80000000, so the cast to a signed value keeps them positive.
        if (execute) gDialogueResult = int32_t(row->code);
        return T_VIEWROUTE::Handled;
    }
    return OwnCommand(id, execute) ? T_VIEWROUTE::Handled : T_VIEWROUTE::Passed;
}

// Takes an engine code, not a menu id. Each line reads as "not in this editor, or this editor
// agrees", so only the current mode's editor is asked and the others pass. In the viewing modes
// EngineCodeActs alone decides.
bool EngineCommandAvailable(uint32_t code) {
    return EngineCodeActs(code) && (gModeCode != uint32_t(MODE_WORLD_EDITOR) || WorldCommandAvailable(code)) &&
           (gModeCode != uint32_t(MODE_SHAPE_EDITOR) || ShapeCommandAvailable(code)) &&
           (gModeCode != MODE_RESOURCE_EDITOR || ResourceCommandAvailable(code)) &&
           (gModeCode != uint32_t(MODE_IMAGE_EDITOR) || ImageCommandAvailable(code)) &&
           (gModeCode != uint32_t(MODE_SOUND_EDITOR) || SoundCommandAvailable(code)) &&
           (gModeCode != MODE_LAYOUT_EDITOR || LayoutCommandAvailable(code)) &&
           (gModeCode != MODE_KEYS_EDITOR || KeysCommandAvailable(code));
}

// The first matching test decides, so their order matters: mode items and the plain check items
// come before the table, key-bound commands after it, and other modes' commands last. It changes
// no state and can be called as often as a menu is shown.
T_COMMANDUI ViewCommandUI(uint32_t id) {
    T_COMMANDUI ui;
    // Claims whatever id it is given, even one this view doesn't know, so that a blocked shell
    // greys the item instead of leaving it to another handler.
    if (ShellBlocked()) {
        ui.claimed = true;
        ui.enabled = false;
        return ui;
    }
    if (const T_MODEITEM* m = ModeItem(id)) {
        ui.claimed = true;
        ui.checkable = true;
        ui.checked = gModeCode == m->mode;
        // An editor's item needs both an available mode and an access word without the no-edit
        // bit. The image editor, for instance, is greyed when gChunkAccessFlags[6] has that bit
        // set. The viewing modes, with kind -1, skip the array and depend on availability alone.
        ui.enabled = ModeAvailable(m->mode) &&
                     (m->accessKind < 0 || !(gChunkAccessFlags[m->accessKind] & kChunkAccessNoEdit));
        return ui;
    }
    // Holds in the resource editor only; in other modes the id goes on through the tests below. It
    // returns before the table is searched, so ResourceCommandAvailable is not asked about this
    // item.
    if (id == ID_TAB_NUMBERS && gModeCode == MODE_RESOURCE_EDITOR) {
        ui.claimed = true;
        ui.checkable = true;
        ui.checked = gResTabNumbersCheck != 0;
        return ui;
    }
    // Claimed in each mode alike, with or without a table row, because OwnCommand can run it.
    if (id == ID_USE_SYSTEM_PALETTE) {
        ui.claimed = true;
        ui.checkable = true;
        ui.checked = gUseSystemPalette != 0;
        return ui;
    }
    if (const T_MENUCOMMANDMAP* row = FindRow(id)) {
        ui.claimed = true;
        // In an editor also the commands that editor says cannot act now.
        ui.enabled = EngineCommandAvailable(row->code);
        // Object Dragging shows whether it is on.
        if (gModeCode == uint32_t(MODE_WORLD_EDITOR) && row->code == WORLDCMD_OBJECT_DRAGGING) {
            ui.checkable = true;
            ui.checked = (gWorldEditorFlags & WEFLAG_OBJECT_DRAGGING) != 0;
        }
        // The layout editor's menus and element kinds show whether they are shown.
        if (gModeCode == MODE_LAYOUT_EDITOR) {
            // Pairs each toggle's code with the function that reports its state. A new toggle
            // needs a line here to get a check mark; rows not listed stay as they are.
            static const struct {
                uint32_t code;
                bool (*shown)();
            } kChecks[] = {{LAYOUTCMD_TOGGLE_MAIN_MENU, IsLayoutMainMenuShown},
                           {LAYOUTCMD_TOGGLE_STATUS_MENU, IsLayoutStatusMenuShown},
                           {LAYOUTCMD_TOGGLE_WINDOWS, AreLayoutWindowsShown},
                           {LAYOUTCMD_TOGGLE_ICONS, AreLayoutIconsShown},
                           {LAYOUTCMD_TOGGLE_INSTRUMENTS, AreLayoutInstrumentsShown}};
            for (const auto& check : kChecks)
                if (row->code == check.code) {
                    ui.checkable = true;
                    ui.checked = check.shown();
                }
        }
        // The image editor's drawing tools show which is lit.
        if (gModeCode == uint32_t(MODE_IMAGE_EDITOR)) {
            static constexpr uint32_t kTools[] = {IMAGECMD_LINE,      IMAGECMD_DRAW,   IMAGECMD_RECTANGLE, IMAGECMD_SPRAY_CAN,
                                                  IMAGECMD_CIRCLE,    IMAGECMD_FILL,   IMAGECMD_CUT_BRUSH};
            for (uint32_t tool : kTools)
                if (row->code == tool) {
                    ui.checkable = true;
                    // The code itself is passed on, so ImageToolChecked can answer for each of
                    // these tools.
                    ui.checked = ImageToolChecked(tool);
                }
        }
        // Wave Edit shows whether it is on.
        if (gModeCode == uint32_t(MODE_SOUND_EDITOR) && row->code == SOUNDCMD_WAVE_EDIT) {
            ui.checkable = true;
            ui.checked = IsWaveEditOn();
        }
        return ui;
    }
    if (const T_KEYCOMMAND* k = KeyCommand(id)) {
        ui.claimed = true;
        // Asks for the key without shift or control, just as OwnCommand does before acting, so the
        // item is greyed exactly when picking it would do nothing.
        ui.enabled = IsKeyBound(k->scanCode, false, false) != 0;
        return ui;
    }
    // Another mode's command: nothing in this mode handles it.
    if (InAnyMenuMap(id)) {
        ui.claimed = true;
        ui.enabled = false;
    }
    // An id that no test matched comes back as the structure was first made, leaving the item to
    // whoever else handles it.
    return ui;
}

// The reverse of FindRow: finds the menu id that issues a code in the current mode. Where several
// ids share the code the first row wins, so 0x4D0080AF gives 32886 in the world editor and not
// 32882. 0 means there is no such item.
uint32_t MenuIdForEngineCommand(uint32_t code) {
    // The viewing modes report no id at all, even for codes that kViewingMap does hold.
    if (gModeCode == uint32_t(MODE_BEHOLDER) || gModeCode == uint32_t(MODE_BROWSER)) return 0;
    size_t n = 0;
    const T_MENUCOMMANDMAP* map = MenuMapOf(gModeCode, &n);
    for (size_t i = 0; map && i < n; ++i)
        if (map[i].code == code) return map[i].menuId;
    return 0;
}

// The key table has three blocks of 256 slots: plain, shift and control. Control takes precedence,
// so with both held the shift block is not looked at. Scan code 31 uses slot 31 alone, 287 with
// shift and 543 with control. The highest slot is 767, so the table must have at least 768
// entries.
int32_t IsKeyBound(uint8_t scanCode, bool shift, bool control) {
    int32_t slot = control ? 512 + scanCode : shift ? 256 + scanCode : scanCode;
    // A zero entry means that no function is assigned; other values are reduced to 1, so callers
    // learn that a key is bound but not to what.
    return gKeyFunctionTable[slot] != 0 ? 1 : 0;
}
