// The resource editor on the headless engine: dialogues created from the
// three built-in templates, stepped through and deleted give the block bytes
// worked out by hand from the templates' tables (and read back through the
// project's decompiler); items selected, moved and resized with scripted
// pointer events get the rectangles worked out below; imported dialogues get
// unique names, identical ones are skipped, a damaged file changes nothing,
// and an export imported into an empty world gives the same dialogue bytes.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <string>
#include <vector>

#include "content/resource_text.h"
#include "devices/builtin_devices.h"
#include "editors/common/frame_handles.h"
#include "editors/resource/resource_block.h"
#include "editors/resource/resource_codes.h"
#include "editors/resource/resource_dialogues.h"
#include "editors/resource/resource_editor.h"
#include "editors/resource/resource_view.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/device_library.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/exit_routines.h"
#include "engine/storage/chunk_file.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/dialogue/pick_lists.h"
#include "engine/core/undo.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/manager.h"
#include "engine/dialogue/resources.h"
#include "engine/media_editor_services.h"
#include "engine/shell_services.h"
#include "engine/start/engine_start.h"
#include "host/headless/headless_host.h"
#include "shell/core/pick_dialogs.h"
#include "shell/core/dialog_framework.h"
#include "shell/core/resource_name_dialogs.h"
#include "editors/resource/resource_arrange.h"
#include "editors/resource/resource_structure.h"
#include "editors/resource/resource_controls.h"
#include "editors/resource/resource_standardize.h"
#include "editors/resource/resource_focus_key.h"
#include "editors/resource/resource_item_edit.h"
#include "engine/dialogue/item_edit_block.h"
#include "shell/core/item_dialog.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Byte offset of slot n's value in a record.
constexpr size_t SlotValue(int n) { return size_t(12 + 6 * n + 2); }

Bytes WorldBytes() { return {gWorldResourceBlock, gWorldResourceBlock + gWorldResourceBlockUsed}; }

// The world's dialogues read back through our text form: decompiled and
// compiled again they give the same dialogue bytes.
void ExpectReadsBack() {
    std::string text, error;
    ASSERT_TRUE(DecompileResources(gWorldResourceBlock, gWorldResourceBlockUsed, &text, &error)) << error;
    Bytes again;
    ASSERT_TRUE(CompileResources({{"decompiled", text}}, &again, &error)) << error;
    ASSERT_EQ(again.size(), size_t(gWorldResourceBlockUsed));
    EXPECT_EQ(Bytes(again.begin() + 256, again.end()), Bytes(gWorldResourceBlock + 256, gWorldResourceBlock + gWorldResourceBlockUsed));
}

std::vector<std::string> AlertTexts() {
    std::vector<std::string> out;
    for (const HeadlessAlert& a : HeadlessAlerts()) out.push_back(a.text);
    return out;
}

struct ResourceEditor : ::testing::Test {
    void SetUp() override {
        ASSERT_EQ(InitEngine(nullptr), 0);
        // A world without resources.
        FreeMemory(gWorldResourceBlock);
        gWorldResourceBlock = nullptr;
        gWorldResourceBlockCapacity = gWorldResourceBlockUsed = 0;
        gResourceCount = 0;
        gResCurrentDialogue = 0;
        gEditorKind = EDITOR_RESOURCE;
        ClearSelection();
        LoadCurrentDialogue();
        ResetUndoJournal();
        HeadlessClearAlerts();
        gMouseState->buttons = 0;
        gKeyboardState->modifiers = 0;
        // The engine's clock starts again: a repeat guard of a test before does not hold.
        gResRepeatBlockUntil = 0;
    }
    void TearDown() override {
        gEditorKind = EDITOR_NONE;
        RunExitRoutines();
    }
    // A command as a user gives it, past the repeat guard of the one before.
    static void Command(uint32_t code) {
        gTimingDeviceStatus->milliseconds += 1000;
        DispatchResourceCommand(code);
    }
};

// ---- dialogue blocks -------------------------------------------------------------------------------

TEST_F(ResourceEditor, TemplatesMakeTheBlockStepAndDelete) {
    // The first dialogue of a world without resources makes a new block.
    ASSERT_TRUE(CreateDialogueFromTemplate(1));
    EXPECT_EQ(gWorldResourceBlockCapacity, 16384);
    EXPECT_EQ(gWorldResourceBlockUsed, 258 + 366);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(gWorldResourceBlock + 48)), "Default minimum resource file");
    EXPECT_EQ(gWorldResourceBlock[78], 0x1A);
    EXPECT_EQ(std::memcmp(gWorldResourceBlock + 244, "RESC", 4), 0);
    EXPECT_EQ(gResourceCount, 1);
    EXPECT_NE(gDirtyFlags & CHUNKBIT_RESOURCES, 0u);
    const uint8_t* root = gWorldResourceBlock + 256;
    EXPECT_EQ(LoadI16(root, 0), 2);
    EXPECT_EQ(LoadU16(root, 2), 104);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(root + 90)), "Dialog    1");
    EXPECT_EQ(LoadU16(root, SlotValue(9) - 2), 0x1003);
    EXPECT_EQ(LoadU32(root, SlotValue(9)), 90u);
    EXPECT_EQ(LoadI32(root, SlotValue(3)), 320);
    EXPECT_EQ(LoadI32(root, SlotValue(11)), 366);
    // The OK button: after the root (104) and the title (92).
    const uint8_t* ok = root + 104 + 92;
    EXPECT_EQ(LoadI16(ok, 0), 6);
    EXPECT_EQ(LoadU16(ok, 2), 82);
    EXPECT_EQ(LoadI16(ok, 4), 2);
    EXPECT_EQ(LoadI16(ok, 8), 3);    // next sibling: Cancel
    EXPECT_EQ(LoadU16(ok, 16), 'O');
    EXPECT_EQ(LoadI32(ok, SlotValue(1)), -58);
    EXPECT_EQ(LoadU32(ok, SlotValue(5)), 0x904Cu);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ok + 78)), "&OK");
    EXPECT_EQ(LoadI16(gWorldResourceBlock, 256 + 364), -1);  // the dialogue's end mark
    EXPECT_EQ(LoadI16(gWorldResourceBlock, 256 + 366), -1);  // the block's

    ASSERT_TRUE(CreateDialogueFromTemplate(2));
    ASSERT_TRUE(CreateDialogueFromTemplate(3));
    EXPECT_EQ(gWorldResourceBlockUsed, 258 + 366 + 296 + 672);
    EXPECT_EQ(gResourceCount, 3);
    EXPECT_EQ(gResCurrentDialogue, 2);
    const uint8_t* menuBar = gWorldResourceBlock + 256 + 366;
    EXPECT_EQ(LoadI16(menuBar, 0), 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(menuBar + 90)), "Dialog    2");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(menuBar + 104 + 84)), "MenuName");
    EXPECT_EQ(LoadI32(menuBar, SlotValue(12)), 7);
    const uint8_t* popup = menuBar + 296;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(popup + 90)), "Dialog    3");
    // The radio entry (after root 104, entry 90, box 84): slot 11 a 16-bit field of the data block.
    const uint8_t* radio = popup + 104 + 90 + 84;
    EXPECT_EQ(LoadI16(radio, 0), 24);
    EXPECT_EQ(LoadU16(radio, SlotValue(11) - 2), 0x2001);
    EXPECT_EQ(LoadU32(radio, SlotValue(11)), 0x0F000000u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(radio + 90)), "&Radio Item");
    EXPECT_EQ(VerifyResourceBlock(gWorldResourceBlock, gWorldResourceBlockUsed, nullptr), 3);

    // Our text form reads what the editor wrote.
    std::string text, error;
    ASSERT_TRUE(DecompileResources(gWorldResourceBlock, gWorldResourceBlockUsed, &text, &error)) << error;
    for (const char* name : {"Dialog    1", "Dialog    2", "Dialog    3"})
        EXPECT_NE(text.find(name), std::string::npos) << name;

    // Stepping wraps both ways.
    Command(RESCMD_NEXT_DIALOGUE);
    EXPECT_EQ(gResCurrentDialogue, 0);
    EXPECT_EQ(gResDialogueRoot, gWorldResourceBlock + 256);
    Command(RESCMD_PREVIOUS_DIALOGUE);
    EXPECT_EQ(gResCurrentDialogue, 2);

    // Deleting the last makes the one before current; undo gives the bytes back.
    const Bytes three = WorldBytes();
    Command(RESCMD_DELETE_DIALOGUE);
    EXPECT_EQ(gResourceCount, 2);
    EXPECT_EQ(gResCurrentDialogue, 1);
    EXPECT_EQ(gWorldResourceBlockUsed, 258 + 366 + 296);
    EXPECT_EQ(LoadI16(gWorldResourceBlock, 256 + 366 + 296), -1);
    Command(RESCMD_UNDO);
    EXPECT_EQ(WorldBytes(), three);
    EXPECT_EQ(gResourceCount, 3);

    // Deleting every dialogue leaves the empty block.
    for (int i = 0; i < 3; ++i) Command(RESCMD_DELETE_DIALOGUE);
    EXPECT_EQ(gResourceCount, 0);
    EXPECT_EQ(gWorldResourceBlockUsed, 258);
    EXPECT_EQ(gResDialogueRoot, nullptr);
    EXPECT_EQ(LoadU16(gResEditorStatus, RESSTATUS_FLAGS) & RESSTATUSF_NO_DIALOGUE, RESSTATUSF_NO_DIALOGUE);
}

// Create Dialog as a user gives it: the list of templates shows ("Dialog
// box", "Menu bar", "Pop-up menu"), a click on its second row (the menu bar)
// and on OK.
TEST_F(ResourceEditor, CreateDialogPicksATemplateFromTheList) {
    ResetDialogueManager();
    HeadlessDialogs().Queue({DialogSelect(IDC_PICKOBJ_LIST, 1), DialogPress(IDOK)});
    Command(RESCMD_CREATE_DIALOGUE);
    EXPECT_EQ(HeadlessPerPumpLeft(), 0);
    ASSERT_EQ(gResourceCount, 1);
    EXPECT_EQ(LoadI16(gWorldResourceBlock + 256, 0), 3);  // the menu bar's root
    EXPECT_STREQ(DialogueBlockName(gResDialogueRoot), "Dialog    1");
}

TEST_F(ResourceEditor, RenameRefusesAnotherDialoguesNameAndDuplicateCancelsCleanly) {
    ASSERT_TRUE(CreateDialogueFromTemplate(1));
    ASSERT_TRUE(CreateDialogueFromTemplate(1));
    EXPECT_EQ(RenameCurrentDialogueTo("Dialog    1"), -1);
    ASSERT_EQ(HeadlessAlerts().size(), 1u);
    EXPECT_EQ(HeadlessAlerts()[0].text, Msg(MSG_RES_NAME_IN_USE));
    // A longer name grows the root record and the block length with it.
    ASSERT_EQ(RenameCurrentDialogueTo("EDIT_MY_OWN_DIALOG"), 0);
    EXPECT_STREQ(DialogueBlockName(gResDialogueRoot), "EDIT_MY_OWN_DIALOG");
    EXPECT_EQ(LoadU16(gResDialogueRoot, 2), 90 + 19 + 1);
    EXPECT_EQ(LoadI32(gResDialogueRoot, SlotValue(11)), 366 + 6);
    EXPECT_EQ(VerifyResourceBlock(gWorldResourceBlock, gWorldResourceBlockUsed, nullptr), 2);
    // The name of a system dialogue may be taken.
    EXPECT_EQ(RenameCurrentDialogueTo("MENU_S_MAIN"), 0);

    const Bytes before = WorldBytes();
    const int16_t current = gResCurrentDialogue;
    EXPECT_EQ(DuplicateCurrentDialogueAs("Dialog    1"), -1);
    EXPECT_EQ(WorldBytes(), before);
    EXPECT_EQ(gResourceCount, 2);
    EXPECT_EQ(gResCurrentDialogue, current);
    ASSERT_EQ(DuplicateCurrentDialogueAs("Copy"), 0);
    EXPECT_EQ(gResourceCount, 3);
    EXPECT_STREQ(DialogueBlockName(gResDialogueRoot), "Copy");
}

// Rename Dialog as a user gives it: the name dialog (397) shows the current
// name; an empty name and the other dialogue's name are refused with their
// alerts and the dialog comes again; "Menu" is taken. Template 1's root
// (104 bytes, its name the last text at 90) shrinks to 90 + 5 rounded up to
// 96, and the block with it to 366 - 8. Undo gives the bytes back; Cancel
// changes nothing. Duplicate Dialog asks for the copy's name the same way
// (its first offer, the original's own name, is refused); Cancel takes the
// copy back.
TEST_F(ResourceEditor, RenameAndDuplicateThroughTheNameDialog) {
    HeadlessDialogs().ClearRuns();
    ASSERT_TRUE(CreateDialogueFromTemplate(1));
    ASSERT_TRUE(CreateDialogueFromTemplate(1));
    ResetUndoJournal();
    const Bytes before = WorldBytes();
    // Each refused name is followed by an OK for its alert.
    auto answer = [](const std::vector<std::string>& names) {
        for (size_t i = 0; i < names.size(); ++i) {
            HeadlessDialogs().Queue({DialogSetText(IDC_DIALOGUE_NAME, names[i]), DialogPress(IDOK)});
            if (i + 1 < names.size()) HeadlessDialogs().Queue({DialogPress(IDOK)});
        }
    };
    answer({"", "Dialog    1", "Menu"});
    Command(RESCMD_RENAME_DIALOGUE);
    ASSERT_FALSE(HeadlessDialogs().Runs().empty());
    EXPECT_EQ(HeadlessDialogs().Runs()[0].templateNumber, IDD_DIALOGUE_NAME);
    EXPECT_EQ(HeadlessDialogs().Runs()[0].title, "Dialog Name");
    EXPECT_EQ(AlertTexts(), (std::vector<std::string>{Msg(MSG_RES_NAME_EMPTY), Msg(MSG_RES_NAME_IN_USE)}));
    EXPECT_STREQ(DialogueBlockName(gResDialogueRoot), "Menu");
    EXPECT_EQ(LoadU16(gResDialogueRoot, 2), 96);
    EXPECT_EQ(LoadI32(gResDialogueRoot, SlotValue(11)), 366 - 8);
    EXPECT_EQ(gWorldResourceBlockUsed, 258 + 366 + 366 - 8);
    EXPECT_EQ(VerifyResourceBlock(gWorldResourceBlock, gWorldResourceBlockUsed, nullptr), 2);
    ExpectReadsBack();
    Command(RESCMD_UNDO);
    EXPECT_EQ(WorldBytes(), before);
    EXPECT_STREQ(DialogueBlockName(gResDialogueRoot), "Dialog    2");

    HeadlessClearAlerts();
    HeadlessDialogs().Queue({DialogSetText(IDC_DIALOGUE_NAME, "Gone"), DialogPress(IDCANCEL)});
    Command(RESCMD_RENAME_DIALOGUE);
    EXPECT_EQ(WorldBytes(), before);
    EXPECT_TRUE(HeadlessAlerts().empty());

    // Duplicate: the copy's first name (the original's) is refused.
    HeadlessDialogs().Queue({DialogPress(IDOK)});
    HeadlessDialogs().Queue({DialogPress(IDOK)});
    HeadlessDialogs().Queue({DialogSetText(IDC_DIALOGUE_NAME, "Copy"), DialogPress(IDOK)});
    Command(RESCMD_DUPLICATE_DIALOGUE);
    EXPECT_EQ(AlertTexts(), (std::vector<std::string>{Msg(MSG_RES_NAME_IN_USE)}));
    EXPECT_EQ(gResourceCount, 3);
    EXPECT_EQ(gResCurrentDialogue, 2);
    EXPECT_STREQ(DialogueBlockName(gResDialogueRoot), "Copy");
    ExpectReadsBack();
    Command(RESCMD_UNDO);
    EXPECT_EQ(WorldBytes(), before);
    EXPECT_EQ(gResourceCount, 2);

    HeadlessDialogs().Queue({DialogEscape()});
    Command(RESCMD_DUPLICATE_DIALOGUE);
    EXPECT_EQ(WorldBytes(), before);
    EXPECT_EQ(gResourceCount, 2);
    EXPECT_EQ(gResCurrentDialogue, 1);
}

// The two small dialogs as the bridge serves them: the focus key takes an
// empty text; neither takes a text past its limit (the dialog stays open).
TEST_F(ResourceEditor, NameAndFocusKeyDialogsKeepToTheirLimits) {
    uint8_t key[2] = {'K', 0};
    {
        DialogueDataScope scope(key, 0, sizeof key);
        HeadlessDialogs().Queue({DialogSetText(IDC_FOCUS_KEY, ""), DialogPress(IDOK)});
        EXPECT_EQ(uint32_t(RunDialogue("EDIT_E_HOTKEY")), RESULT_OK);
    }
    EXPECT_EQ(key[0], 0);
    uint8_t root[120] = {};
    EXPECT_FALSE(StoreTextField(kDialogueNameDialog, root, std::string(16, 'a')));
    EXPECT_EQ(root[90], 0);
    EXPECT_TRUE(StoreTextField(kDialogueNameDialog, root, std::string(15, 'a')));
    EXPECT_EQ(TextFieldOfBlock(kDialogueNameDialog, root), std::string(15, 'a'));
    EXPECT_FALSE(StoreTextField(kFocusKeyDialog, key, "AB"));
}

// ---- the view ---------------------------------------------------------------------------------------------
// Template 1 on a screen of W x H: the root at slots (100, 100, 320, 200)
// within {1, 1, W - 1, H - 1} lies at (101, 101, 320, 200); the title
// (4, 4, -4, 15) reaches the root's right edge less 4: (105, 105, 312, 15);
// OK (-58, -19, 54, 15) lies at x = 320 - 1 - 58 = 261 and y = 200 - 1 - 19
// = 180 from the root: (362, 281, 54, 15), anchored right and bottom.
TEST_F(ResourceEditor, ItemRectanglesFollowTheirAnchors) {
    ASSERT_TRUE(CreateDialogueFromTemplate(1));
    uint8_t f = 0xFF;
    EXPECT_EQ(GetItemRect(0, &f), (T_SCREENRECT{101, 101, 320, 200}));
    EXPECT_EQ(f, 0);
    EXPECT_EQ(GetItemRect(1, &f), (T_SCREENRECT{105, 105, 312, 15}));
    EXPECT_EQ(f, RESANCHOR_WIDTH_FILL);
    EXPECT_EQ(GetItemRect(2, &f), (T_SCREENRECT{362, 281, 54, 15}));
    EXPECT_EQ(f, RESANCHOR_RIGHT | RESANCHOR_BOTTOM);
    // Centred: (320 - 54) / 2 - 1 = 132 from the root's left edge; stored back as -32768.
    StoreI32(gResItemTable[2], SlotValue(1), -32768);
    EXPECT_EQ(GetItemRect(2, &f).x, 101 + 132);
    EXPECT_EQ(f & RESANCHOR_CENTRE_X, RESANCHOR_CENTRE_X);
    SetItemRect(2, GetItemRect(2, nullptr), f);
    EXPECT_EQ(LoadI32(gResItemTable[2], SlotValue(1)), -32768);
    EXPECT_EQ(LoadI32(gResItemTable[2], SlotValue(2)), -19);
    // A fill width is never stored positive.
    SetItemRect(1, {105, 105, 400, 15}, RESANCHOR_WIDTH_FILL);
    EXPECT_EQ(LoadI32(gResItemTable[1], SlotValue(3)), 0);
}

TEST_F(ResourceEditor, HandlesOfAFrame) {
    const T_SCREENRECT r{362, 281, 54, 15};  // corners 362..415, 281..295, middles 388 and 288
    struct Case {
        int x, y, s, handle;
    } cases[] = {{380, 284, 0, 0},  {380, 284, 2, 0},  {362, 281, 2, 1}, {388, 283, 2, 2}, {417, 279, 2, 3},
                 {360, 288, 2, 4},  {388, 288, 2, 5},  {414, 290, 2, 6}, {364, 297, 2, 7}, {386, 293, 2, 8},
                 {415, 295, 2, 9},  {359, 288, 2, -1}, {420, 288, 0, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(HitTestFrameHandles(r, c.s, c.x, c.y, 640, 480), c.handle) << c.x << "," << c.y;
    // A drag of the bottom-right handle below the least size puts the dragged side back out.
    const T_DRAGBOUND least{T_DRAGBOUND::SIZE, -1, -1, 30, 10};
    const T_SCREENRECT small = DragFrameStep(r, FRAMEEDGE_RIGHT | FRAMEEDGE_BOTTOM, -40, -12, least,
                                             ScreenDragBound(640, 480), {});
    EXPECT_EQ(small, (T_SCREENRECT{362, 281, 31, 11}));
    // The left edge dragged past the right one is swapped on release.
    EXPECT_EQ(NormaliseFrame(DragFrameStep(r, FRAMEEDGE_LEFT, 60, 0, CrosswiseBound(ScreenDragBound(640, 480)),
                                           ScreenDragBound(640, 480), {})),
              (T_SCREENRECT{415, 281, 8, 15}));
}

// Pointer events, pump by pump, on the headless screen of 320 x 240: the
// root of template 1 put at slots (10, 10, 200, 150) lies at (11, 11, 200,
// 150); OK (-58, -19, 54, 15) at x = 11 + 200 - 1 - 58 = 152, y = 11 + 150 -
// 1 - 19 = 141, its centre handle at (178, 148). A press there selects OK, a
// move by (-10, -10) drags it to (142, 131): stored from the right and bottom
// edges as x = 142 - 11 + 1 - 200 = -68, y = 131 - 11 + 1 - 150 = -29. Its
// bottom-right handle (195, 145) dragged by (+20, +20) stops at the root's
// right and bottom edges (210, 160): 69 x 30.
TEST_F(ResourceEditor, ClickSelectsMovesAndResizesWithThePointer) {
    ASSERT_TRUE(CreateDialogueFromTemplate(1));
    const int32_t rootSlots[4] = {10, 10, 200, 150};
    for (int n = 0; n < 4; ++n) StoreI32(gResItemTable[0], SlotValue(1 + n), rootSlots[n]);
    ResetUndoJournal();
    const Bytes before = WorldBytes();
    auto press = [](int x, int y, int toX, int toY) {
        PointerDeviceSet(int16_t(x), int16_t(y), POINTER_BUTTON_MAIN);
        gResClickPoint[0] = int16_t(x), gResClickPoint[1] = int16_t(y);
        HeadlessPostPerPump([=] { PointerDeviceSet(int16_t(toX), int16_t(toY), POINTER_BUTTON_MAIN); });
        HeadlessPostPerPump([=] { PointerDeviceSet(int16_t(toX), int16_t(toY), 0); });
        Command(RESCMD_CLICK);
        EXPECT_EQ(HeadlessPerPumpLeft(), 0);
    };
    EXPECT_EQ(GetItemRect(2, nullptr), (T_SCREENRECT{152, 141, 54, 15}));
    press(178, 148, 168, 138);
    EXPECT_EQ(PrimaryItem(), 2);
    EXPECT_EQ(GetItemRect(2, nullptr), (T_SCREENRECT{142, 131, 54, 15}));
    EXPECT_EQ(LoadI32(gResItemTable[2], SlotValue(1)), -68);
    EXPECT_EQ(LoadI32(gResItemTable[2], SlotValue(2)), -29);
    EXPECT_EQ(LoadI16(gResEditorStatus, RESSTATUS_ITEM), 2);

    press(195, 145, 215, 165);
    EXPECT_EQ(GetItemRect(2, nullptr), (T_SCREENRECT{142, 131, 69, 30}));
    EXPECT_EQ(LoadI32(gResItemTable[2], SlotValue(1)), -68);
    EXPECT_EQ(LoadI32(gResItemTable[2], SlotValue(3)), 69);
    EXPECT_EQ(LoadI32(gResItemTable[2], SlotValue(4)), 30);

    // A click inside the title selects the title; with a modifier it adds OK.
    press(50, 20, 50, 20);
    EXPECT_EQ(PrimaryItem(), 1);
    gKeyboardState->modifiers = 1;
    press(160, 140, 160, 140);
    EXPECT_EQ(PrimaryItem(), 2);
    EXPECT_EQ(gResSelection[gResSelection[gResSelectionHead].next].item, 1);
    gKeyboardState->modifiers = 0;

    // Each drag was one undo step; clicks that moved nothing left none.
    Command(RESCMD_UNDO);
    Command(RESCMD_UNDO);
    EXPECT_EQ(WorldBytes(), before);
}

TEST_F(ResourceEditor, StructuralSelection) {
    ASSERT_TRUE(CreateDialogueFromTemplate(3));
    struct Step {
        uint32_t code;
        int item;
    } steps[] = {{RESCMD_NEXT_CONTROL, 0},     {RESCMD_FIRST_CHILD, 1}, {RESCMD_NEXT_SIBLING, 2},
                 {RESCMD_PREVIOUS_SIBLING, 1}, {RESCMD_PARENT, 0},      {RESCMD_PREVIOUS_CONTROL, 6},
                 {RESCMD_NEXT_CONTROL, 0}};
    for (const Step& s : steps) {
        Command(s.code);
        EXPECT_EQ(PrimaryItem(), s.item) << std::hex << s.code;
    }
    Command(RESCMD_SELECT_ALL);
    EXPECT_EQ(PrimaryItem(), 6);
    int n = 0;
    for (int16_t i = gResSelectionHead; i >= 0; i = gResSelection[i].next) ++n;
    EXPECT_EQ(n, 7);
}

// The dialogue loaded, with an item selected, goes with the engine's memory
// at the run's end: nothing of it is drawn or selected in the next run.
TEST_F(ResourceEditor, ARunsEndForgetsTheLoadedDialogue) {
    ASSERT_TRUE(CreateDialogueFromTemplate(1));
    ASSERT_NE(gResDialogueRoot, nullptr);
    SelectItem(1, false);
    ASSERT_GE(gResSelectionHead, 0);
    gEditorKind = EDITOR_NONE;
    RunExitRoutines();
    EXPECT_EQ(gResDialogueRoot, nullptr);
    EXPECT_EQ(gResItemCount, 0);
    EXPECT_EQ(gResItemTable[0], nullptr);
    EXPECT_EQ(gResSelectionHead, -1);
}

// Template 1 with a tab ring entered from the root: 2 -> 3 -> 2. The title's
// link leads into the ring but the walk from the root never meets the title,
// so loading the dialogue clears its links.
TEST_F(ResourceEditor, TabListIsCheckedWhenLoaded) {
    ASSERT_TRUE(CreateDialogueFromTemplate(1));
    uint8_t* root = gResItemTable[0];
    StoreI16(root, 10, 2);
    StoreI16(gResItemTable[1], 10, 3);
    StoreI16(gResItemTable[2], 10, 3), StoreI16(gResItemTable[2], 12, 3);
    StoreI16(gResItemTable[3], 10, 2), StoreI16(gResItemTable[3], 12, 2);
    LoadCurrentDialogue();
    EXPECT_EQ(LoadI16(gResItemTable[1], 10), -1);
    EXPECT_EQ(LoadI16(gResItemTable[1], 12), -1);
    EXPECT_EQ(LoadI16(gResItemTable[2], 10), 3);
    SelectItem(2, false);
    Command(RESCMD_NEXT_IN_TAB_LIST);
    EXPECT_EQ(PrimaryItem(), 3);
    Command(RESCMD_PREVIOUS_IN_TAB_LIST);
    EXPECT_EQ(PrimaryItem(), 2);
}

// ---- import and export ----------------------------------------------------------------------------------
namespace {
// An export of dialogue n of the world, with its root's width changed (so
// that it is not identical) and its name set.
Bytes ExportOne(int n, int32_t width, const char* name) {
    T_PICKENTRY list[2] = {{"x", n, 0}, {nullptr, 0, 0}};
    int32_t size = 0;
    uint8_t* block = BuildResourceBlockForExport(list, &size);
    Bytes out(block, block + size);
    FreeMemory(block);
    StoreI32(out.data(), 256 + SlotValue(3), width);
    std::memset(out.data() + 256 + 90, 0, 12);
    std::memcpy(out.data() + 256 + 90, name, std::strlen(name));
    return out;
}
std::string Import(const Bytes& block) {
    T_PICKENTRY* list = TakeResourceBlockForImport(block.data(), int32_t(block.size()));
    if (!list) return "(refused)";
    EXPECT_EQ(MergeImportedResources(list), 0);
    std::string name = list[0].text ? list[0].text : "";
    FreeMemory(list);
    return name;
}
}  // namespace

TEST_F(ResourceEditor, ImportRenamesClashesAndSkipsIdenticalBlocks) {
    ASSERT_TRUE(CreateDialogueFromTemplate(1));
    EXPECT_EQ(Import(ExportOne(0, 320, "Other name")), "Dialog    1");  // identical but for its name
    EXPECT_EQ(gResourceCount, 1);
    EXPECT_EQ(Import(ExportOne(0, 300, "Dialog    1")), "Dialog  [2]");
    EXPECT_EQ(Import(ExportOne(0, 290, "Dialog    1")), "Dialog  [3]");
    for (int w = 280; w > 280 - 7; --w) Import(ExportOne(0, w, "Dialog    1"));
    EXPECT_EQ(Import(ExportOne(0, 200, "Dialog    1")), "Dialog [11]");
    EXPECT_EQ(gResourceCount, 11);
    for (int i = 0; i < 11; ++i) EXPECT_EQ(std::strlen(DialogueBlockName(gWorldResourceBlock + WorldDialogueOffset(i))), 11u);
    EXPECT_EQ(VerifyResourceBlock(gWorldResourceBlock, gWorldResourceBlockUsed, nullptr), 11);

    // Short names count up from their last character.
    ASSERT_EQ(RenameCurrentDialogueTo("A"), 0);
    EXPECT_EQ(Import(ExportOne(0, 100, "A")), "B");
    ASSERT_EQ(RenameCurrentDialogueTo("A]"), 0);
    EXPECT_EQ(Import(ExportOne(0, 101, "A]")), "B!");
    ASSERT_EQ(RenameCurrentDialogueTo("abc"), 0);
    EXPECT_EQ(Import(ExportOne(0, 102, "abc")), "[2]");
}

TEST_F(ResourceEditor, DamagedImportChangesNothing) {
    ASSERT_TRUE(CreateDialogueFromTemplate(2));
    const Bytes before = WorldBytes();
    Bytes bad = ExportOne(0, 50, "Broken");
    StoreI32(bad.data(), 256 + SlotValue(11), 9999);  // a block length past the file
    EXPECT_EQ(Import(bad), "(refused)");
    ASSERT_FALSE(HeadlessAlerts().empty());
    EXPECT_EQ(HeadlessAlerts().back().text, Msg(MSG_RES_IMPORT_DAMAGED));
    Bytes noName = ExportOne(0, 50, "Broken");
    StoreU32(noName.data(), 256 + SlotValue(9), 4000);  // the name text outside its record
    EXPECT_EQ(Import(noName), "(refused)");
    EXPECT_EQ(Import(Bytes(100, 0)), "(refused)");
    EXPECT_EQ(WorldBytes(), before);
    EXPECT_EQ(gResourceCount, 1);
}

TEST_F(ResourceEditor, ExportImportsIntoAnEmptyWorldUnchanged) {
    ASSERT_TRUE(CreateDialogueFromTemplate(1));
    ASSERT_TRUE(CreateDialogueFromTemplate(3));
    T_PICKENTRY list[3] = {{"a", 0, 0}, {"b", 1, 0}, {nullptr, 0, 0}};
    int32_t size = 0;
    uint8_t* block = BuildResourceBlockForExport(list, &size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(size, 258 + 366 + 672);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block + 48)), "Default minimum resource file");
    const Bytes exported(block, block + size);
    FreeMemory(block);
    const Bytes dialogues(gWorldResourceBlock + 256, gWorldResourceBlock + gWorldResourceBlockUsed);

    // Through a file, as the Export and Import commands go.
    const std::string path = testing::TempDir() + "resource_export.rsc";
    ASSERT_GE(SaveChunkFile(path.c_str(), const_cast<uint8_t*>(exported.data()), size, "RESC", 0), 0);
    FreeMemory(gWorldResourceBlock);
    gWorldResourceBlock = nullptr;
    gWorldResourceBlockCapacity = gWorldResourceBlockUsed = 0;
    gResourceCount = 0;
    T_PICKENTRY* all = LoadResourceFileForImport(path.c_str(), 0);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(gWorldResourceBlock, nullptr);  // the world's block stood aside meanwhile
    EXPECT_EQ(MergeImportedResources(all), 0);
    FreeMemory(all);
    EXPECT_EQ(Bytes(gWorldResourceBlock + 256, gWorldResourceBlock + gWorldResourceBlockUsed), dialogues);
    EXPECT_EQ(gResourceCount, 2);
}

// ---- the services and the table -------------------------------------------------------------------------
TEST_F(ResourceEditor, DeviceServicesAddAndDeleteBlocks) {
    ASSERT_TRUE(CreateDialogueFromTemplate(1));
    const Bytes one = WorldBytes();
    EXPECT_EQ(DeleteResourceByName("MENU_S_MAIN"), -1);  // a system dialogue only
    EXPECT_EQ(WorldBytes(), one);
    const Bytes block(gResDialogueTemplates[2].records, gResDialogueTemplates[2].records + 296);
    EXPECT_EQ(AddResourceToWorld(block.data()), 0);
    EXPECT_EQ(gResourceCount, 2);
    EXPECT_EQ(Bytes(gWorldResourceBlock + 256 + 366, gWorldResourceBlock + 256 + 366 + 296), block);
    EXPECT_EQ(DeleteResourceByName("Dialog 0000"), 0);
    EXPECT_EQ(WorldBytes(), one);
    EXPECT_EQ(gResourceCount, 1);
}

TEST_F(ResourceEditor, StampMovesOnlyWhenBytesGoInBeforeIt) {
    ASSERT_TRUE(CreateDialogueFromTemplate(1));
    StoreI32(gWorldResourceBlock, CHUNK_STAMP_OFFSET, 256 + 366);
    ResizeResourceBlock(gWorldResourceBlock + 256, 4, 0, nullptr);
    EXPECT_EQ(LoadI32(gWorldResourceBlock, CHUNK_STAMP_OFFSET), 256 + 366 + 4);
    ResizeResourceBlock(gWorldResourceBlock + gWorldResourceBlockUsed, 4, 0, nullptr);
    EXPECT_EQ(LoadI32(gWorldResourceBlock, CHUNK_STAMP_OFFSET), 256 + 366 + 4);
}

TEST_F(ResourceEditor, CommandTable) {
    // Both undo codes run the same handler; a code of no row goes to the fallback.
    EXPECT_EQ(FindResourceCommand(COMMONCMD_UNDO)->handler, FindResourceCommand(RESCMD_UNDO)->handler);
    EXPECT_EQ(FindResourceCommand(COMMONCMD_RESOURCE_EDITOR), nullptr);
    EXPECT_EQ(FindResourceCommand(kResWorldInformationCode), nullptr);
    EXPECT_TRUE(ResourceCommandAvailable(RESCMD_CREATE_DIALOGUE));
    EXPECT_TRUE(ResourceCommandAvailable(COMMONCMD_SYSTEM_COLOURS));
    // A control command has nothing to work on until a dialogue is shown.
    EXPECT_FALSE(ResourceCommandAvailable(RESCMD_EDIT_CONTROL));
    // A held button: Next Dialog chosen with a pointer press runs once, the
    // same code within the guard is dropped.
    ASSERT_TRUE(CreateDialogueFromTemplate(1));
    ASSERT_TRUE(CreateDialogueFromTemplate(1));
    gResCurrentDialogue = 0;
    LoadCurrentDialogue();
    EXPECT_TRUE(ResourceCommandAvailable(RESCMD_EDIT_CONTROL));
    gMouseState->buttons = 1;
    HeadlessPostPerPump([] { gMouseState->buttons = 0; });
    // The clock stands still, so the repeat comes within the guard however
    // slowly the machine runs.
    SetTimingClock([] { return uint32_t(50000); });
    Command(RESCMD_NEXT_DIALOGUE);
    EXPECT_EQ(gResCurrentDialogue, 1);
    DispatchResourceCommand(RESCMD_NEXT_DIALOGUE);
    EXPECT_EQ(gResCurrentDialogue, 1);
    SetTimingClock(nullptr);
    DispatchResourceCommand(RESCMD_PREVIOUS_DIALOGUE);
    EXPECT_EQ(gResCurrentDialogue, 0);
    // Toggles.
    Command(RESCMD_SHOW_TAB_NUMBERS);
    EXPECT_EQ(gResShowTabNumbers, 1);
    EXPECT_EQ(gResTabNumbersCheck, 1);
    EXPECT_EQ(gResEditorStatus[RESSTATUS_TAB_NUMBERS], 1);
    Command(RESCMD_SHOW_TAB_NUMBERS);
    EXPECT_EQ(gResShowTabNumbers, 0);
}

// ---- arrangement --------------------------------------------------------------------------------------------
// Template 1 with its root at slots (10, 10, 200, 150) on the 320 x 240
// screen lies at (11, 11, 200, 150); its title, OK and Cancel (items 1, 2, 3,
// all Text Controls with gaps of 3) are put at A (20, 30, 40, 16), B (50, 50,
// 20, 10) and C (100, 35, 30, 20), unanchored. Selected C, B, then A: A is
// the primary item, the list runs A, B, C.
TEST_F(ResourceEditor, ArrangementsGiveTheWorkedRectangles) {
    using R = T_SCREENRECT;
    struct Case {
        uint32_t code;
        R a, b, c;
        int primary;
    } cases[] = {
        {RESCMD_FLUSH_LEFT, {20, 30, 40, 16}, {20, 50, 20, 10}, {20, 35, 30, 20}, 1},
        // B.x = 20 + 40 - 20, C.x = 20 + 40 - 30
        {RESCMD_FLUSH_RIGHT, {20, 30, 40, 16}, {40, 50, 20, 10}, {30, 35, 30, 20}, 1},
        {RESCMD_FLUSH_TOP, {20, 30, 40, 16}, {50, 30, 20, 10}, {100, 30, 30, 20}, 1},
        // B.y = 30 + 16 - 10, C.y = 30 + 16 - 20
        {RESCMD_FLUSH_BOTTOM, {20, 30, 40, 16}, {50, 36, 20, 10}, {100, 26, 30, 20}, 1},
        {RESCMD_SAME_WIDTH, {20, 30, 40, 16}, {50, 50, 40, 10}, {100, 35, 40, 20}, 1},
        {RESCMD_SAME_HEIGHT, {20, 30, 40, 16}, {50, 50, 20, 16}, {100, 35, 30, 16}, 1},
        // B.y = 30 + (16 - 10) / 2, C.y = 30 + (16 - 20) / 2
        {RESCMD_CENTRE_ALONGSIDE, {20, 30, 40, 16}, {50, 33, 20, 10}, {100, 28, 30, 20}, 1},
        // B.x = 20 + (40 - 20) / 2, C.x = 20 + (40 - 30) / 2
        {RESCMD_CENTRE_BENEATH, {20, 30, 40, 16}, {30, 50, 20, 10}, {25, 35, 30, 20}, 1},
        // Left edges 20, 50, 100: the middle one to 20 + (80 + 1) / 2 = 60.
        {RESCMD_SPACE_HORIZONTAL, {20, 30, 40, 16}, {60, 50, 20, 10}, {100, 35, 30, 20}, 1},
        // Top edges A 30, C 35, B 50: C to 30 + (20 + 1) / 2 = 40; A the topmost.
        {RESCMD_SPACE_VERTICAL, {20, 30, 40, 16}, {50, 50, 20, 10}, {100, 40, 30, 20}, 1},
        // A stays at 20 (not below its gap); B at 20 + 40 + 3, C at 63 + 20 + 3.
        {RESCMD_COMPRESS_HORIZONTAL, {20, 30, 40, 16}, {63, 50, 20, 10}, {86, 35, 30, 20}, 1},
        // A 30; C at 30 + 16 + 3 = 49; B at 49 + 20 + 3 = 72.
        {RESCMD_COMPRESS_VERTICAL, {20, 30, 40, 16}, {50, 72, 20, 10}, {100, 49, 30, 20}, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(ResourceCommandName(k.code));
        if (&k != cases) TearDown(), SetUp();
        ASSERT_TRUE(CreateDialogueFromTemplate(1));
        const int32_t rootSlots[4] = {10, 10, 200, 150};
        for (int n = 0; n < 4; ++n) StoreI32(gResItemTable[0], SlotValue(1 + n), rootSlots[n]);
        SetItemRect(1, {20, 30, 40, 16}, 0);
        SetItemRect(2, {50, 50, 20, 10}, 0);
        SetItemRect(3, {100, 35, 30, 20}, 0);
        ResetUndoJournal();
        gDirtyFlags &= ~CHUNKBIT_RESOURCES;
        const Bytes before = WorldBytes();
        ClearSelection();
        for (int item : {3, 2, 1}) AddToSelection(item);
        ASSERT_TRUE(ResourceCommandAvailable(k.code));
        Command(k.code);
        EXPECT_EQ(GetItemRect(1, nullptr), k.a);
        EXPECT_EQ(GetItemRect(2, nullptr), k.b);
        EXPECT_EQ(GetItemRect(3, nullptr), k.c);
        EXPECT_EQ(PrimaryItem(), k.primary);
        EXPECT_NE(gDirtyFlags & CHUNKBIT_RESOURCES, 0u);
        ExpectReadsBack();
        Command(RESCMD_UNDO);
        EXPECT_EQ(WorldBytes(), before);
    }
}

// Compress with and without the gaps of the types: three Text Controls 20
// wide from x = 100 go to 100, 123, 146 with the gaps of 3, to 100, 122, 144
// with the default gap of 2; two drop-down menu entries (gaps 0) go edge to
// edge. A single selected item moves nothing but still makes an undo step.
TEST_F(ResourceEditor, CompressUsesTheGapsOfTheTypes) {
    ASSERT_TRUE(CreateDialogueFromTemplate(1));
    const int32_t rootSlots[4] = {10, 10, 250, 150};
    for (int n = 0; n < 4; ++n) StoreI32(gResItemTable[0], SlotValue(1 + n), rootSlots[n]);
    auto place = [] {
        SetItemRect(1, {100, 30, 20, 10}, 0);
        SetItemRect(2, {140, 30, 20, 10}, 0);
        SetItemRect(3, {200, 30, 20, 10}, 0);
        ClearSelection();
        for (int item : {3, 2, 1}) AddToSelection(item);
    };
    place();
    Command(RESCMD_COMPRESS_HORIZONTAL);
    EXPECT_EQ(GetItemRect(2, nullptr).x, 123);
    EXPECT_EQ(GetItemRect(3, nullptr).x, 146);
    gResUseTypeSpacing = 0;
    place();
    Command(RESCMD_COMPRESS_HORIZONTAL);
    EXPECT_EQ(GetItemRect(2, nullptr).x, 122);
    EXPECT_EQ(GetItemRect(3, nullptr).x, 144);
    gResUseTypeSpacing = 1;
    EXPECT_EQ(ResItemGaps(22).left, 0);
    EXPECT_EQ(ResItemGaps(22).right, 0);
    // Two drop-down entries: template 2's items 1 and 2.
    ASSERT_TRUE(CreateDialogueFromTemplate(2));
    ASSERT_EQ(LoadI16(gResItemTable[1], 0), 22);
    ASSERT_EQ(LoadI16(gResItemTable[2], 0), 22);
    const T_SCREENRECT first = GetItemRect(1, nullptr);
    ClearSelection();
    AddToSelection(2);
    AddToSelection(1);
    Command(RESCMD_COMPRESS_HORIZONTAL);
    EXPECT_EQ(GetItemRect(2, nullptr).x, first.x + first.w);

    ResetUndoJournal();
    const Bytes before = WorldBytes();
    ClearSelection();
    AddToSelection(1);
    gDirtyFlags &= ~CHUNKBIT_RESOURCES;
    Command(RESCMD_FLUSH_LEFT);
    EXPECT_EQ(WorldBytes(), before);
    EXPECT_NE(gDirtyFlags & CHUNKBIT_RESOURCES, 0u);
}

// ---- structure ----------------------------------------------------------------------------------------------
// The children of an item by their links, in drawing order.
std::vector<int> Children(int item) {
    std::vector<int> out;
    for (int c = LoadI16(gResItemTable[item], 6); c > 0 && out.size() < 64; c = LoadI16(gResItemTable[c], 8))
        out.push_back(c);
    return out;
}
void Select(const std::vector<int>& items) {
    ClearSelection();
    for (int item : items) AddToSelection(item);
}

// Template 1 (root 0 with the title 1, OK 2 and Cancel 3 as its children)
// laid out on the root at (11, 11): item 1 at (15, 25, 150, 60) holds item 2
// at (20, 30, 20, 10) but not item 3 at (150, 35, 30, 20), which reaches past
// its right edge (180 > 165). Each command's tree, worked by hand, then
// undone to the bytes before it.
TEST_F(ResourceEditor, StructureCommandsGiveTheWorkedTrees) {
    using V = std::vector<int>;
    auto layOut = [] {
        const int32_t rootSlots[4] = {10, 10, 200, 150};
        for (int n = 0; n < 4; ++n) StoreI32(gResItemTable[0], SlotValue(1 + n), rootSlots[n]);
        SetItemRect(1, {15, 25, 150, 60}, 0);
        SetItemRect(2, {20, 30, 20, 10}, 0);
        SetItemRect(3, {150, 35, 30, 20}, 0);
        ResetUndoJournal();
    };
    ASSERT_TRUE(CreateDialogueFromTemplate(1));
    layOut();
    ASSERT_EQ(Children(0), (V{1, 2, 3}));
    const Bytes flat = WorldBytes();
    auto expectUndone = [&](const Bytes& to) {
        ExpectReadsBack();
        Command(RESCMD_UNDO);
        EXPECT_EQ(WorldBytes(), to);
    };

    // Group: item 2 goes under item 1 and stays where it was on the screen
    // (stored from item 1's corner: 5, 5).
    Select({1});
    Command(RESCMD_GROUP);
    EXPECT_EQ(Children(0), (V{1, 3}));
    EXPECT_EQ(Children(1), (V{2}));
    EXPECT_EQ(GetItemRect(2, nullptr), (T_SCREENRECT{20, 30, 20, 10}));
    EXPECT_EQ(LoadI32(gResItemTable[2], SlotValue(1)), 5);
    EXPECT_EQ(LoadI32(gResItemTable[2], SlotValue(2)), 5);
    const Bytes grouped = WorldBytes();
    ExpectReadsBack();

    // Ungroup gives item 2 back to the root, after item 1.
    Command(RESCMD_UNGROUP);
    EXPECT_EQ(Children(0), (V{1, 2, 3}));
    EXPECT_EQ(GetItemRect(2, nullptr), (T_SCREENRECT{20, 30, 20, 10}));
    expectUndone(grouped);

    // Delete Control on the group deletes item 2 with it: 92 + 82 bytes of
    // records go (the title's and OK's), the root's length with them.
    const int32_t lengths = LoadU16(gResItemTable[1], 2) + LoadU16(gResItemTable[2], 2);
    EXPECT_EQ(lengths, 92 + 82);
    Select({1});
    Command(RESCMD_DELETE_CONTROL);
    EXPECT_EQ(Children(0), (V{3}));
    EXPECT_EQ(gWorldResourceBlockUsed, int32_t(grouped.size()) - lengths);
    EXPECT_EQ(LoadI32(gResItemTable[0], SlotValue(11)), 366 - lengths);
    EXPECT_EQ(gResSelectionHead, -1);
    EXPECT_EQ(VerifyResourceBlock(gWorldResourceBlock, gWorldResourceBlockUsed, nullptr), 1);
    expectUndone(grouped);
    Command(RESCMD_UNDO);
    ASSERT_EQ(WorldBytes(), flat);

    struct Case {
        uint32_t code;
        std::vector<int> selected;  // the last is the primary item
        V root, one, two;
    } cases[] = {
        {RESCMD_SEND_TO_BACK, {3}, {3, 1, 2}, {}, {}},
        {RESCMD_BRING_TO_FRONT, {1}, {2, 3, 1}, {}, {}},
        {RESCMD_BRING_TO_FRONT, {3}, {1, 2, 3}, {}, {}},  // the last child stays
        {RESCMD_ADOPT_SELECTION, {3, 2}, {1, 2}, {}, {3}},
        {RESCMD_ADOPT_SELECTION, {2, 1}, {1, 3}, {2}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(ResourceCommandName(k.code));
        Select(k.selected);
        Command(k.code);
        EXPECT_EQ(Children(0), k.root);
        EXPECT_EQ(Children(1), k.one);
        EXPECT_EQ(Children(2), k.two);
        EXPECT_EQ(GetItemRect(3, nullptr), (T_SCREENRECT{150, 35, 30, 20}));
        EXPECT_EQ(GetItemRect(2, nullptr), (T_SCREENRECT{20, 30, 20, 10}));
        expectUndone(flat);
    }
    // The root never goes under one of its items.
    Select({0, 1});
    Command(RESCMD_ADOPT_SELECTION);
    EXPECT_EQ(Children(0), (V{1, 2, 3}));
    EXPECT_EQ(Children(1), V{});
}

// Template 3, the pop-up menu: items 1, 3, 4 and 6 are menu entries (the
// focus can rest on them), 2 and 5 boxes. Set the tab list from 3, 2, 1 in
// that order: 3 -> 1 -> 3 with the entry 3 (the box is skipped). Adding 4
// then 6 appends them after the chain's last: 3 -> 1 -> 4 -> 6 -> 3. Redraw
// Parent makes the root the redraw item of each selected item.
TEST_F(ResourceEditor, TabListAndRedrawItems) {
    ASSERT_TRUE(CreateDialogueFromTemplate(3));
    ResetUndoJournal();
    const Bytes before = WorldBytes();
    auto next = [](int item) { return int(LoadI16(gResItemTable[item], 10)); };
    auto prev = [](int item) { return int(LoadI16(gResItemTable[item], 12)); };
    Select({3, 2, 1});
    Command(RESCMD_TAB_LIST_FROM_SELECTION);
    EXPECT_EQ(next(0), 3);
    EXPECT_EQ(next(3), 1);
    EXPECT_EQ(next(1), 3);
    EXPECT_EQ(prev(3), 1);
    EXPECT_EQ(prev(1), 3);
    for (int other : {2, 4, 5, 6}) EXPECT_EQ(next(other), -1) << other;
    ExpectReadsBack();

    Select({4, 6});
    Command(RESCMD_ADD_TO_TAB_LIST);
    EXPECT_EQ(next(0), 3);
    const int ring[] = {3, 1, 4, 6};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(next(ring[k]), ring[(k + 1) % 4]) << ring[k];
        EXPECT_EQ(prev(ring[(k + 1) % 4]), ring[k]) << ring[k];
    }
    ExpectReadsBack();

    Select({1, 2});
    Command(RESCMD_REDRAW_PARENT);
    EXPECT_EQ(LoadI16(gResItemTable[1], 14), 0);
    EXPECT_EQ(LoadI16(gResItemTable[2], 14), 0);
    ExpectReadsBack();
    for (int i = 0; i < 3; ++i) Command(RESCMD_UNDO);
    EXPECT_EQ(WorldBytes(), before);
}

// ---- focus key ----------------------------------------------------------------------------------------------
TEST_F(ResourceEditor, FocusKeyMarksTheLetter) {
    struct Case {
        const char* text;
        char key;
        const char* marked;
    } cases[] = {
        {"Menu&2", 'M', "&Menu2"},      // the first equal character
        {"Menu Item", 'T', "Menu I&tem"},  // else the first whose upper case is the key
        {"Menu &Item", 'Z', "Menu Item"},  // a key not in the text leaves no mark
        {"A&&B", 'B', "A&&B"},           // a doubled ampersand leaves one; "&B" then marks B
        {"&Save", 0, "Save"},
    };
    for (const Case& c : cases) EXPECT_EQ(MarkFocusKey(c.text, c.key), c.marked) << c.text;
}

// Template 3's first entry (type 23, selectable, "Menu &Item" at 78 in its
// 90-byte record, focus key I). Assign a Focus Key with "z": the letter is
// stored upper case, the text loses its mark ("Menu Item", 9 characters: the
// record 78 + 10 = 88 bytes, the block 2 shorter), and the item is selected
// as the one answering to Z. Undo gives the bytes back; Cancel changes nothing.
TEST_F(ResourceEditor, AssignAFocusKey) {
    HeadlessDialogs().ClearRuns();
    ASSERT_TRUE(CreateDialogueFromTemplate(3));
    ResetUndoJournal();
    const Bytes before = WorldBytes();
    ASSERT_EQ(LoadU16(gResItemTable[1], 2), 90);
    ASSERT_STREQ(DialogueBlockName(gResItemTable[1]), "Menu &Item");
    Select({1});
    HeadlessDialogs().Queue({DialogSetText(IDC_FOCUS_KEY, "z"), DialogPress(IDOK)});
    Command(RESCMD_FOCUS_KEY);
    ASSERT_FALSE(HeadlessDialogs().Runs().empty());
    EXPECT_EQ(HeadlessDialogs().Runs()[0].templateNumber, IDD_FOCUS_KEY);
    EXPECT_EQ(LoadU16(gResItemTable[1], 16), 'Z');
    EXPECT_STREQ(DialogueBlockName(gResItemTable[1]), "Menu Item");
    EXPECT_EQ(LoadU16(gResItemTable[1], 2), 88);
    EXPECT_EQ(LoadI32(gResItemTable[0], SlotValue(11)), 672 - 2);
    EXPECT_EQ(gWorldResourceBlockUsed, int32_t(before.size()) - 2);
    EXPECT_EQ(PrimaryItem(), 1);
    EXPECT_EQ(gResSelection[gResSelectionHead].next, -1);
    ExpectReadsBack();
    Command(RESCMD_UNDO);
    EXPECT_EQ(WorldBytes(), before);

    // "t" marks the T of "Item": the same length.
    Select({1});
    HeadlessDialogs().Queue({DialogSetText(IDC_FOCUS_KEY, "t"), DialogPress(IDOK)});
    Command(RESCMD_FOCUS_KEY);
    EXPECT_STREQ(DialogueBlockName(gResItemTable[1]), "Menu I&tem");
    EXPECT_EQ(LoadU16(gResItemTable[1], 2), 90);
    ExpectReadsBack();
    Command(RESCMD_UNDO);
    EXPECT_EQ(WorldBytes(), before);

    Select({1});
    HeadlessDialogs().Queue({DialogEscape()});
    Command(RESCMD_FOCUS_KEY);
    EXPECT_EQ(WorldBytes(), before);
}

// Create Control as a user gives it: the list's row "Text" (
// template 1 of the 28: type 6, 84 bytes, 24 x 8), OK, then a click at
// (50, 60) in template 1's dialogue (root at (11, 11) from slots 10, 10):
// item 4, the root's last child, inserted before the dialogue's end mark,
// at (50, 60) with the template's size (slots 39, 49). Undo takes it out.
TEST_F(ResourceEditor, CreateControlPlacesATemplate) {
    ResetDialogueManager();
    ASSERT_TRUE(CreateDialogueFromTemplate(1));
    const int32_t rootSlots[4] = {10, 10, 200, 150};
    for (int n = 0; n < 4; ++n) StoreI32(gResItemTable[0], SlotValue(1 + n), rootSlots[n]);
    ResetUndoJournal();
    const Bytes before = WorldBytes();
    // The list shows the 28 names sorted: "Text" is the row of its place among them.
    std::vector<std::string> names;
    for (int32_t i = 0; i < kResItemTemplateCount; ++i) names.emplace_back(Msg(gResItemTemplates[i].nameMessage));
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return CompareListNames(a.c_str(), b.c_str()) < 0; });
    const int32_t row = int32_t(std::find(names.begin(), names.end(), std::string("Text")) - names.begin());
    ASSERT_LT(row, kResItemTemplateCount);
    HeadlessDialogs().Queue({DialogSelect(IDC_PICKOBJ_LIST, row), DialogPress(IDOK)});
    for (uint16_t buttons : {0, 1, 0}) HeadlessPostPerPump([=] { PointerDeviceSet(50, 60, buttons); });
    Command(RESCMD_CREATE_CONTROL);
    EXPECT_EQ(HeadlessPerPumpLeft(), 0);
    ASSERT_EQ(PrimaryItem(), 4);
    const uint8_t* item = gResItemTable[4];
    EXPECT_EQ(LoadI16(item, 0), 6);
    EXPECT_EQ(LoadU16(item, 2), 84);
    EXPECT_EQ(LoadI16(item, 4), 4);
    EXPECT_EQ(LoadI16(item, 14), 4);
    EXPECT_STREQ(DialogueBlockName(item), "Text");
    EXPECT_EQ(Children(0), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(GetItemRect(4, nullptr), (T_SCREENRECT{50, 60, 24, 8}));
    EXPECT_EQ(LoadI32(item, SlotValue(1)), 39);
    EXPECT_EQ(LoadI32(item, SlotValue(2)), 49);
    EXPECT_EQ(LoadI32(gResItemTable[0], SlotValue(11)), 366 + 84);
    EXPECT_EQ(gWorldResourceBlockUsed, int32_t(before.size()) + 84);
    EXPECT_EQ(item + 84, gResDialogueRoot + 366 + 84 - 2);  // the dialogue's end mark follows
    EXPECT_EQ(VerifyResourceBlock(gWorldResourceBlock, gWorldResourceBlockUsed, nullptr), 1);
    ExpectReadsBack();
    Command(RESCMD_UNDO);
    EXPECT_EQ(WorldBytes(), before);
}

// Every item template is a record the engine accepts; an editable one
// made in a dialogue without a tab list becomes the list and its entry.
TEST_F(ResourceEditor, ItemTemplatesAndTheTabList) {
    ASSERT_TRUE(CreateDialogueFromTemplate(1));
    for (int t = 0; t < kResItemTemplateCount; ++t) {
        BeginUndoStep();
        const int id = AddControlFromTemplate(t);
        ASSERT_EQ(id, 4 + t) << t;
        RecordUndoStepHeader(0);
    }
    EXPECT_EQ(VerifyResourceBlock(gWorldResourceBlock, gWorldResourceBlockUsed, nullptr), 1);
    ExpectReadsBack();
    // The editable ones (types 8, 9, 10, 16 and 18: templates 4, 5, 6, 12
    // and 14 to 17, items 8, 9, 10, 16, 18 to 21) joined the list in turn,
    // the first (an Editable Text Line) its entry.
    EXPECT_EQ(LoadI16(gResItemTable[0], 10), 8);
    EXPECT_EQ(LoadI16(gResItemTable[8], 0), 8);
    const int ring[] = {8, 9, 10, 16, 18, 19, 20, 21};
    for (size_t k = 0; k < 8; ++k) {
        EXPECT_EQ(LoadI16(gResItemTable[ring[k]], 10), ring[(k + 1) % 8]) << ring[k];
        EXPECT_EQ(LoadI16(gResItemTable[ring[(k + 1) % 8]], 12), ring[k]) << ring[k];
    }
    // Deleting one frees its id for the next.
    Select({5});
    Command(RESCMD_DELETE_CONTROL);
    BeginUndoStep();
    EXPECT_EQ(AddControlFromTemplate(0), 5);
    RecordUndoStepHeader(0);
}

// Duplicate Control on item 1 holding item 2 (template 1 laid out with item
// 1 at (15, 25, 60, 40), item 2 inside it at (20, 30, 20, 10)): after the
// next click at (100, 80) the copy 4 lies there with its copied child 5 at
// the same place inside it, (105, 85); the block grows by both records.
// Place Copy copies Cancel (item 3) alone to the click at (30, 120).
TEST_F(ResourceEditor, CopiesOfControlsGoWhereTheUserClicks) {
    ASSERT_TRUE(CreateDialogueFromTemplate(1));
    const int32_t rootSlots[4] = {10, 10, 200, 150};
    for (int n = 0; n < 4; ++n) StoreI32(gResItemTable[0], SlotValue(1 + n), rootSlots[n]);
    SetItemRect(1, {15, 25, 60, 40}, 0);
    SetItemRect(2, {20, 30, 20, 10}, 0);
    SetItemRect(3, {150, 35, 30, 20}, 0);
    Select({1});
    Command(RESCMD_GROUP);
    ASSERT_EQ(Children(1), (std::vector<int>{2}));
    ResetUndoJournal();
    const Bytes before = WorldBytes();
    auto clickAt = [](int16_t x, int16_t y) {
        for (uint16_t buttons : {1, 0}) HeadlessPostPerPump([=] { PointerDeviceSet(x, y, buttons); });
    };
    Select({1});
    clickAt(100, 80);
    Command(RESCMD_DUPLICATE_CONTROL);
    EXPECT_EQ(HeadlessPerPumpLeft(), 0);
    EXPECT_EQ(Children(0), (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(Children(4), (std::vector<int>{5}));
    EXPECT_EQ(PrimaryItem(), 4);
    EXPECT_EQ(GetItemRect(4, nullptr), (T_SCREENRECT{100, 80, 60, 40}));
    EXPECT_EQ(GetItemRect(5, nullptr), (T_SCREENRECT{105, 85, 20, 10}));
    EXPECT_EQ(LoadI16(gResItemTable[5], 4), 5);
    EXPECT_EQ(LoadI16(gResItemTable[5], 14), 5);
    EXPECT_EQ(gWorldResourceBlockUsed, int32_t(before.size()) + 92 + 82);
    EXPECT_EQ(VerifyResourceBlock(gWorldResourceBlock, gWorldResourceBlockUsed, nullptr), 1);
    ExpectReadsBack();
    Command(RESCMD_UNDO);
    EXPECT_EQ(WorldBytes(), before);

    Select({3});
    clickAt(30, 120);
    Command(RESCMD_PLACE_COPY);
    EXPECT_EQ(Children(0), (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(GetItemRect(4, nullptr), (T_SCREENRECT{30, 120, 30, 20}));
    EXPECT_STREQ(DialogueBlockName(gResItemTable[4]), "&Cancel");
    ExpectReadsBack();
    Command(RESCMD_UNDO);
    EXPECT_EQ(WorldBytes(), before);
}

// ---- standardize ---------------------------------------------------------------------------------------------
TEST_F(ResourceEditor, LabelsMeasureSixByEight) {
    struct Case {
        const char* text;
        int32_t w, h;
        bool sized;
    } cases[] = {
        {"A&&B", 18, 8, true},            // the doubled ampersand counts once
        {"&Save", 24, 8, true},           // a single one not at all
        {"Hello\rWorld1234", 54, 16, true},  // the longer line, two lines
        {"Two\r\rLines", 30, 16, true},   // an empty line adds no height
        {"&", 0, 0, false},
    };
    for (const Case& c : cases) {
        int32_t w = -1, h = -1;
        EXPECT_EQ(MeasureLabel(c.text, &w, &h), c.sized) << c.text;
        EXPECT_EQ(w, c.w) << c.text;
        EXPECT_EQ(h, c.h) << c.text;
    }
}

// Standardize on worked items: a Text Control reading "  OK  " becomes the
// OK button ("&OK", result 0x58000001, focus key O, 54 x 15 at -58, -19 from
// the far corner); a Radio Button "Radio" is 5 x 6 + 18 = 48 wide, 12 high;
// a radio menu entry goes to x 4, width -4 (to 4 before the parent's right
// edge), height 13. Undo gives every byte back.
TEST_F(ResourceEditor, StandardizeGivesTheTypesTheirLook) {
    ASSERT_TRUE(CreateDialogueFromTemplate(1));
    BeginUndoStep();
    ASSERT_TRUE(ReplaceItemLabel(3, "  OK  "));
    const int radio = AddControlFromTemplate(18);
    ASSERT_EQ(radio, 4);
    RecordUndoStepHeader(0);
    ResetUndoJournal();
    const Bytes before = WorldBytes();
    Select({3, radio});
    Command(RESCMD_STANDARDIZE);
    const uint8_t* ok = gResItemTable[3];
    EXPECT_STREQ(DialogueBlockName(ok), "&OK");
    EXPECT_EQ(LoadU16(ok, 2), 82);
    EXPECT_EQ(LoadU32(ok, SlotValue(8)), 0x58000001u);
    EXPECT_EQ(LoadU16(ok, 16), 'O');
    const int32_t button[4] = {-58, -19, 54, 15};
    for (int n = 0; n < 4; ++n) EXPECT_EQ(LoadI32(ok, SlotValue(1 + n)), button[n]) << n;
    EXPECT_EQ(LoadI32(ok, SlotValue(6)), 286);
    EXPECT_EQ(LoadI32(ok, SlotValue(10)), 10);
    EXPECT_EQ(LoadI32(gResItemTable[radio], SlotValue(3)), 48);
    EXPECT_EQ(LoadI32(gResItemTable[radio], SlotValue(4)), 12);
    EXPECT_EQ(PrimaryItem(), radio);
    ExpectReadsBack();
    Command(RESCMD_UNDO);
    EXPECT_EQ(WorldBytes(), before);

    ASSERT_TRUE(CreateDialogueFromTemplate(3));
    ASSERT_EQ(LoadI16(gResItemTable[3], 0), 24);
    Select({3});
    Command(RESCMD_STANDARDIZE);
    EXPECT_EQ(LoadI32(gResItemTable[3], SlotValue(1)), 4);
    EXPECT_EQ(LoadI32(gResItemTable[3], SlotValue(3)), -4);
    EXPECT_EQ(LoadI32(gResItemTable[3], SlotValue(4)), 13);
    ExpectReadsBack();
}

// Edit Control on the OK button of template 1: the foreground colour chosen
// through "Select" (Cursor Color, 294), the title through slot 9's kind
// button (a new text), then OK: the record holds both, is packed to the
// text's length, and reads back; Undo gives the block's bytes back. Cancel
// after a change leaves the bytes as they were; Flags opens on Flags and
// Edit Control afterwards on the page left last.
TEST_F(ResourceEditor, EditControlThroughTheItemSheet) {
    ASSERT_TRUE(CreateDialogueFromTemplate(1));
    ResetUndoJournal();
    gResLastItemPage = -1;
    const Bytes before = WorldBytes();
    Select({2});
    const int32_t type = LoadI16(gResItemTable[2], 0);
    ASSERT_EQ(type, 6);
    HeadlessDialogs().ClearRuns();
    HeadlessDialogs().Queue({DialogSelect(IDC_ITEM_SHEET, 1), DialogPress(IDC_APP_FG_SELECT)});
    HeadlessDialogs().Queue({DialogPress(2518), DialogPress(IDOK)});
    HeadlessDialogs().Queue({DialogPress(IDC_ITEM_KIND9)});
    HeadlessDialogs().Queue({DialogSetText(IDC_TDV_TEXT, "Go On"), DialogPress(IDOK)});
    HeadlessDialogs().Queue({DialogSetText(IDC_APP_WIDTH, "60"), DialogPress(IDOK)});
    Command(RESCMD_EDIT_CONTROL);
    ASSERT_EQ(HeadlessDialogs().Runs().size(), 5u);
    // The item dialog reopened on the page left, with the colour chosen.
    const T_SCRIPTEDRUN& third = HeadlessDialogs().Runs()[2];
    EXPECT_EQ(third.title, "Edit Text Control");
    for (const T_SCRIPTEDCONTROL& c : third.controls)
        if (c.id == IDC_ITEM_SHEET) EXPECT_EQ(c.row, 1);
    const uint8_t* ok = gResItemTable[2];
    EXPECT_STREQ(DialogueBlockName(ok), "Go On");
    EXPECT_EQ(LoadI32(ok, SlotValue(6)), 294);
    EXPECT_EQ(LoadI32(ok, SlotValue(3)), 60);
    EXPECT_EQ(LoadU32(ok, SlotValue(9)), 78u);
    EXPECT_EQ(LoadU16(ok, 2), 84);  // 78 bytes of slots, "Go On" and its end
    EXPECT_EQ(gResLastItemPage, 'e');
    EXPECT_EQ(PrimaryItem(), 2);
    ExpectReadsBack();
    Command(RESCMD_UNDO);
    EXPECT_EQ(WorldBytes(), before);

    Select({2});
    HeadlessDialogs().Queue({DialogSetText(IDC_APP_X, "3"), DialogEscape()});
    Command(RESCMD_EDIT_CONTROL);
    EXPECT_EQ(WorldBytes(), before);

    HeadlessDialogs().ClearRuns();
    HeadlessDialogs().Queue({DialogEscape()});
    Command(RESCMD_FLAGS);
    HeadlessDialogs().Queue({DialogEscape()});
    Command(RESCMD_EDIT_CONTROL);
    ASSERT_EQ(HeadlessDialogs().Runs().size(), 2u);
    auto page = [](const T_SCRIPTEDRUN& run) {
        for (const T_SCRIPTEDCONTROL& c : run.controls)
            if (c.id == IDC_ITEM_SHEET) return c.row;
        return -1;
    };
    EXPECT_EQ(page(HeadlessDialogs().Runs()[0]), 3);
    EXPECT_EQ(page(HeadlessDialogs().Runs()[1]), 1);
    EXPECT_EQ(WorldBytes(), before);
}

// Edit Control with nothing selected edits the dialogue itself: its root
// item is selected and its sheet opens (Cancel leaves the bytes as they were).
TEST_F(ResourceEditor, EditControlWithNothingSelectedEditsTheDialogue) {
    ASSERT_TRUE(CreateDialogueFromTemplate(1));
    ResetUndoJournal();
    ClearSelection();
    ASSERT_EQ(PrimaryItem(), -1);
    const Bytes before = WorldBytes();
    HeadlessDialogs().ClearRuns();
    HeadlessDialogs().Queue({DialogEscape()});
    Command(RESCMD_EDIT_CONTROL);
    ASSERT_EQ(HeadlessDialogs().Runs().size(), 1u) << "nothing opened";
    EXPECT_NE(HeadlessDialogs().Runs()[0].title.find("Dialog Box"), std::string::npos) << HeadlessDialogs().Runs()[0].title;
    EXPECT_EQ(PrimaryItem(), 0);
    EXPECT_EQ(WorldBytes(), before);
}

// Standardize from the sheet works on the copy: "Cancel" becomes the
// dialogue's Cancel button once the sheet ends with OK.
TEST_F(ResourceEditor, StandardizeFromTheItemSheet) {
    ASSERT_TRUE(CreateDialogueFromTemplate(1));
    BeginUndoStep();
    ASSERT_TRUE(ReplaceItemLabel(3, "Cancel"));
    RecordUndoStepHeader(0);
    Select({3});
    HeadlessDialogs().ClearRuns();
    HeadlessDialogs().Queue({DialogPress(IDC_ITEM_STANDARDIZE)});
    HeadlessDialogs().Queue({DialogEscape()});
    const Bytes before = WorldBytes();
    Command(RESCMD_EDIT_CONTROL);
    EXPECT_EQ(WorldBytes(), before);
    HeadlessDialogs().Queue({DialogPress(IDC_ITEM_STANDARDIZE)});
    HeadlessDialogs().Queue({DialogPress(IDOK)});
    Command(RESCMD_EDIT_CONTROL);
    ASSERT_EQ(HeadlessDialogs().Runs().size(), 4u) << PrimaryItem() << " " << (AlertTexts().empty() ? "" : AlertTexts()[0]);
    const uint8_t* cancel = gResItemTable[3];
    EXPECT_STREQ(DialogueBlockName(cancel), "&Cancel");
    EXPECT_EQ(LoadU32(cancel, SlotValue(8)), 0x58000002u);
    EXPECT_EQ(LoadI32(cancel, SlotValue(1)), -116);
    EXPECT_EQ(LoadI32(cancel, SlotValue(3)), 54);
    ExpectReadsBack();
}

}  // namespace
