#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "editors/common/common_commands.h"
#include "editors/world/world_commands.h"
#include "engine/core/config.h"
#include "engine/core/events.h"
#include "engine/run/beholder.h"
#include "engine/shell_services.h"
#include "engine/storage/chunk_file.h"
#include "shell/core/command_tables.h"
#include "shell/core/shell_state.h"
#include "shell/core/view_commands.h"
#include "shell/core/view_step.h"

namespace {

const uint32_t kAllModes[] = {uint32_t(MODE_BEHOLDER),      uint32_t(MODE_BROWSER),     uint32_t(MODE_WORLD_EDITOR),
                              uint32_t(MODE_SHAPE_EDITOR),  MODE_LAYOUT_EDITOR,         MODE_KEYS_EDITOR,
                              uint32_t(MODE_IMAGE_EDITOR),  MODE_RESOURCE_EDITOR,       uint32_t(MODE_SOUND_EDITOR)};

// The code an item hands the engine in `mode`. Mode > Resource Editor,
// Mode > Layout Editor and Mode > Keyboard Editor outside their editors ask
// the shell for the mode itself, which stands for its code.
uint32_t Route(uint32_t mode, uint32_t id) {
    gModeCode = mode;
    gDialogueResult = 0;
    gShellModeRequest = 0;
    EXPECT_EQ(ViewOnCmdMsg(id, true), T_VIEWROUTE::Handled) << id;
    if (gShellModeRequest != 0) {
        const uint32_t request = gShellModeRequest;
        EXPECT_TRUE(request == MODE_RESOURCE_EDITOR || request == MODE_LAYOUT_EDITOR || request == MODE_KEYS_EDITOR)
            << id;
        gShellModeRequest = 0;
        return request == MODE_LAYOUT_EDITOR ? COMMONCMD_LAYOUT_EDITOR
               : request == MODE_KEYS_EDITOR ? COMMONCMD_KEYBOARD_EDITOR
                                             : COMMONCMD_RESOURCE_EDITOR;
    }
    return uint32_t(gDialogueResult);
}

// The events waiting in the ring.
std::vector<uint32_t> Posted() {
    std::vector<uint32_t> codes;
    for (uint16_t i = gEventReadIndex; i != gEventWriteIndex; i = uint16_t((i + 1) & (kEventRingSize - 1)))
        codes.push_back(uint32_t{gEventRing[i].code});
    gEventReadIndex = gEventWriteIndex;
    return codes;
}

}  // namespace

// Every row of every mode's menu map: the id routes to the row's code (no id
// is mapped to two codes), the reverse lookup gives the first id carrying the
// code in the editors and nothing in the viewing modes; hand-picked rows and
// the row counts as the maps are laid down.
TEST(CommandRouting, EveryMenuMapRowRoutesToItsCodeAndBack) {
    const struct {
        uint32_t mode;
        size_t rows;
        std::vector<std::pair<uint32_t, uint32_t>> sample;  // id, code
    } kMaps[] = {
        {uint32_t(MODE_BEHOLDER), 26, {{57601, 0x4D020000}, {33294, 0x43000105}, {33171, 0x4D02002C}}},
        {uint32_t(MODE_BROWSER), 26, {{57600, 0x4D020003}, {33006, 0x4600012D}, {32813, 0x4D020026}}},
        {uint32_t(MODE_WORLD_EDITOR), 169, {{57601, 0x4D02000B}, {32943, 0x5700001D}, {32989, 0x46000127}, {33461, 0x5700000C}}},
        {uint32_t(MODE_SHAPE_EDITOR), 121, {{32826, 0x4D009065}, {33420, 0x4D009079}, {33029, 0x4D020021}}},
        {MODE_LAYOUT_EDITOR, 48, {{33330, 0x4D00A003}, {33268, 0x4D00A01C}, {33166, 0x4D02002B}}},
        {MODE_KEYS_EDITOR, 35, {{33176, 0x4D00D000}, {33187, 0x4D00D005}, {32869, 0x4D020015}}},
        {uint32_t(MODE_IMAGE_EDITOR), 75, {{32852, 0x4D00E018}, {33153, 0x4D00E003}, {33282, 0x4D02001B}}},
        {MODE_RESOURCE_EDITOR, 72, {{33193, 0x4D020000}, {33242, 0x4D00F039}, {33212, 0x4D00F045}}},
        {uint32_t(MODE_SOUND_EDITOR), 75, {{57635, 0x4D010023}, {33032, 0x4D010022}, {32853, 0x4D010004}, {57644, 0x4D010033}}},
    };
    const bool viewing[] = {true, true, false, false, false, false, false, false, false};
    for (size_t m = 0; m < std::size(kMaps); ++m) {
        const auto& map = kMaps[m];
        SCOPED_TRACE(map.mode);
        size_t n = 0;
        const T_MENUCOMMANDMAP* rows = MenuMapOf(map.mode, &n);
        ASSERT_NE(rows, nullptr);
        EXPECT_EQ(n, map.rows);
        for (const auto& [id, code] : map.sample) EXPECT_EQ(Route(map.mode, id), code) << id;
        for (size_t i = 0; i < n; ++i) {
            EXPECT_EQ(Route(map.mode, rows[i].menuId), rows[i].code) << rows[i].menuId;
            uint32_t back = MenuIdForEngineCommand(rows[i].code);
            if (viewing[m]) {
                EXPECT_EQ(back, 0u);
                continue;
            }
            // The first row that carries the code.
            auto first = std::find_if(rows, rows + n, [&](const T_MENUCOMMANDMAP& r) { return r.code == rows[i].code; });
            EXPECT_EQ(back, first->menuId) << std::hex << rows[i].code;
        }
    }
    // Two ids share a code in the world and shape editors: the first wins.
    gModeCode = uint32_t(MODE_WORLD_EDITOR);
    EXPECT_EQ(MenuIdForEngineCommand(0x4D0080AF), 32886u);
    gModeCode = uint32_t(MODE_SOUND_EDITOR);
    EXPECT_EQ(MenuIdForEngineCommand(0x4D020007), 32870u);
    EXPECT_EQ(MenuIdForEngineCommand(0x4D0080AF), 0u);
    // The fifteen rows every editor's map holds.
    const std::pair<uint32_t, uint32_t> kCommon[] = {
        {32871, 0x4D020006}, {32870, 0x4D020007}, {32873, 0x4D020024}, {32846, 0x4D020008}, {32844, 0x4D020009},
        {32845, 0x4D02000A}, {32812, 0x4D020025}, {33323, 0x4D020030}, {32813, 0x4D020026}, {32810, 0x4D020027},
        {32809, 0x4D020029}, {32811, 0x4D02002A}, {33166, 0x4D02002B}, {33170, 0x4D020028}, {33171, 0x4D02002C}};
    for (uint32_t mode : kAllModes) {
        if (mode == uint32_t(MODE_BEHOLDER) || mode == uint32_t(MODE_BROWSER)) continue;
        for (const auto& [id, code] : kCommon) EXPECT_EQ(Route(mode, id), code) << std::hex << mode << " " << std::dec << id;
    }
    // No map: 0x4D000009; ids of no map pass on to the frame and the application.
    size_t n = 0;
    EXPECT_EQ(MenuMapOf(MODE_NONE, &n), nullptr);
    gModeCode = uint32_t(MODE_BROWSER);
    EXPECT_EQ(ViewOnCmdMsg(ID_APP_ABOUT, true), T_VIEWROUTE::Passed);
    gModeCode = MODE_KEYS_EDITOR;
    EXPECT_EQ(ViewOnCmdMsg(57601, true), T_VIEWROUTE::Passed);  // the keyboard editor has no Open
}

// While an engine dialog window is open, or dialogue input is suspended,
// every command is refused and none is available; a query stores nothing.
TEST(CommandRouting, ABlockedShellRefusesEveryCommand) {
    gModeCode = uint32_t(MODE_BROWSER);
    gDialogueResult = 0;
    EXPECT_EQ(ViewOnCmdMsg(57601, false), T_VIEWROUTE::Handled);
    EXPECT_EQ(gDialogueResult, 0);
    gEditorDialogWnd = 1;
    EXPECT_EQ(ViewOnCmdMsg(57601, true), T_VIEWROUTE::Refused);
    EXPECT_EQ(ViewOnCmdMsg(ID_APP_ABOUT, true), T_VIEWROUTE::Refused);
    EXPECT_EQ(gDialogueResult, 0);
    EXPECT_FALSE(ViewCommandUI(ID_APP_ABOUT).enabled);
    gEditorDialogWnd = 0;
    EXPECT_TRUE(ViewCommandUI(57601).enabled);
}

// The view's own commands post their function codes only when the world's
// key table binds the key that does the same; the mode items are checked by
// the current mode and grey while their editor is not in the program or the
// part they edit may not be edited.
TEST(CommandRouting, TheViewsOwnCommandsAndTheModeItems) {
    gModeCode = uint32_t(MODE_BROWSER);
    Posted();
    const struct {
        uint32_t id;
        uint8_t key;
        uint32_t function;
    } kKeyed[] = {
        {ID_RESET_WORLD, 0x58, 63},  // F12
        {ID_ZOOM_IN, 0x34, 118},     // "."
        {ID_ZOOM_OUT, 0x33, 119},    // ","
    };
    for (const auto& k : kKeyed) {
        SCOPED_TRACE(k.id);
        gKeyFunctionTable[k.key] = 0;
        EXPECT_EQ(ViewOnCmdMsg(k.id, true), T_VIEWROUTE::Handled);
        EXPECT_TRUE(Posted().empty());
        EXPECT_FALSE(ViewCommandUI(k.id).enabled);  // it would do nothing: grey
        gKeyFunctionTable[k.key + 256] = FunctionCode(5);  // the Shift bank does not count
        EXPECT_EQ(ViewOnCmdMsg(k.id, true), T_VIEWROUTE::Handled);
        EXPECT_TRUE(Posted().empty());
        gKeyFunctionTable[k.key] = FunctionCode(5);
        EXPECT_TRUE(ViewCommandUI(k.id).enabled);
        EXPECT_EQ(ViewOnCmdMsg(k.id, true), T_VIEWROUTE::Handled);
        EXPECT_EQ(Posted(), std::vector<uint32_t>{FunctionCode(k.function)});
    }
    EXPECT_EQ(ViewOnCmdMsg(ID_LEVEL, true), T_VIEWROUTE::Handled);
    EXPECT_EQ(Posted(), std::vector<uint32_t>{FunctionCode(64)});
    EXPECT_EQ(IsKeyBound(0x1F, false, true), 0);
    gKeyFunctionTable[512 + 0x1F] = 1;
    EXPECT_EQ(IsKeyBound(0x1F, false, true), 1);  // the Ctrl bank

    const struct {
        uint32_t id;
        uint32_t mode;
        bool enabled;
    } kItems[] = {
        {ID_MODE_BEHOLDER, uint32_t(MODE_BEHOLDER), true}, {ID_MODE_BROWSER, uint32_t(MODE_BROWSER), true},
        {ID_MODE_WORLD, uint32_t(MODE_WORLD_EDITOR), true},  {ID_MODE_SHAPE, uint32_t(MODE_SHAPE_EDITOR), true},
        {ID_MODE_IMAGE, uint32_t(MODE_IMAGE_EDITOR), true},  {ID_MODE_SOUND, uint32_t(MODE_SOUND_EDITOR), true},
        {ID_MODE_LAYOUT, MODE_LAYOUT_EDITOR, true},          {ID_MODE_KEYS, MODE_KEYS_EDITOR, true}, 
        {ID_MODE_RESOURCE, MODE_RESOURCE_EDITOR, true},
    };
    for (const auto& item : kItems) {
        SCOPED_TRACE(item.id);
        gModeCode = item.mode;
        T_COMMANDUI ui = ViewCommandUI(item.id);
        EXPECT_TRUE(ui.claimed && ui.checkable && ui.checked);
        EXPECT_EQ(ui.enabled, item.enabled);
        EXPECT_EQ(ModeAvailable(item.mode), item.enabled);
        gModeCode = uint32_t(MODE_BROWSER);
        EXPECT_EQ(ViewCommandUI(item.id).checked, item.mode == uint32_t(MODE_BROWSER));
    }
    EXPECT_FALSE(ModeAvailable(MODE_NONE));
}

// A row of the viewing modes' menu map is grey while its code would do
// nothing: the dialogue it runs is neither the shell's nor in the resources
// (none are loaded here), a texture detail step is at
// its end, there is no proportional device to reset. A command of another
// mode's map is grey; the file commands are not.
TEST(CommandRouting, RowsThatWouldDoNothingAreGrey) {
    gModeCode = uint32_t(MODE_BROWSER);
    const uint8_t keptDetail = gTextureDetail;
    const struct {
        uint32_t id;
        uint8_t textureDetail;
        bool enabled;
    } kRows[] = {
        {ID_FILE_OPEN, 0, true},
        {ID_WORLD_INFORMATION, 0, true},
        {ID_VIEWPOINTS, 0, true},             // EDIT_VIEWPOINT, the shell's viewpoint editor
        {ID_DEVICE_SETUP, 0, true},           // the device set-up sheet
        {ID_INTERLACE_DISPLAY, 0, true},      // interlacing on and off
        {ID_DISPLAY_OPTIONS, 0, true},        // EDIT_MONITOR, the shell's Display Options dialog
        {ID_FRAME_RATES, 0, true},            // EDIT_RATES, the shell's Frame Rates dialog
        {ID_PROPORTIONAL_SETUP, 0, false},    // no view type
        {ID_RESET_PROPORTIONAL, 0, false},    // no proportional device
        {ID_INCREASE_TEXTURE_DETAIL, 0, false},
        {ID_INCREASE_TEXTURE_DETAIL, 1, true},
        {ID_DECREASE_TEXTURE_DETAIL, 3, true},
        {ID_DECREASE_TEXTURE_DETAIL, 4, false},
        {ID_EDIT_UNDO, 0, false},             // the editors' Undo
    };
    for (const auto& r : kRows) {
        SCOPED_TRACE(r.id);
        gTextureDetail = r.textureDetail;
        T_COMMANDUI ui = ViewCommandUI(r.id);
        EXPECT_TRUE(ui.claimed);
        EXPECT_EQ(ui.enabled, r.enabled);
    }
    gTextureDetail = keptDetail;
    // The world editor's own Undo is its: claimed by its map, and grey while
    // the editor's undo is not in the program.
    gModeCode = uint32_t(MODE_WORLD_EDITOR);
    EXPECT_TRUE(ViewCommandUI(ID_EDIT_UNDO).claimed);
    EXPECT_EQ(ViewCommandUI(ID_EDIT_UNDO).enabled, WorldCommandAvailable(0x4D020019));
    // Ids no map carries are the frame's to decide.
    gModeCode = uint32_t(MODE_BROWSER);
    EXPECT_FALSE(ViewCommandUI(ID_VIEW_WAREHOUSE).claimed);
    EXPECT_TRUE(CommandInProgram(ID_VIEW_SOUNDS));
    EXPECT_FALSE(CommandInProgram(ID_SHARED_WORLDS_PAGE));
    EXPECT_TRUE(CommandInProgram(ID_VIEW_MOVE_BAR));
}

// Each button of the world editor's tool bar carries a command of the world
// editor's menu map: a button the map lacks would do nothing there.
TEST(CommandRouting, TheWorldToolBarCarriesWorldEditorCommands) {
    size_t rows = 0;
    const T_MENUCOMMANDMAP* map = MenuMapOf(uint32_t(MODE_WORLD_EDITOR), &rows);
    ASSERT_NE(map, nullptr);
    const T_TOOLBARRESOURCE* bar = FindToolBarResource(174);
    ASSERT_NE(bar, nullptr);
    for (const T_TOOLBUTTON& b : bar->buttons) {
        if (b.slot != T_TOOLSLOT::Button) continue;
        EXPECT_TRUE(std::any_of(map, map + rows, [&](const T_MENUCOMMANDMAP& r) { return r.menuId == b.id; })) << b.id;
    }
}
