// The keys the menus show, as a user presses them in the Qt program's world
// editor: every key a caption shows runs its item (the item's command is
// what the editor gets next), a grey item's key does nothing, no two items of
// a menu share a key, and the world editor's key table is all shown. Then
// the keys at work: Ctrl+D duplicates, Ctrl+Down and Ctrl+Up go to the child
// and back to the parent without moving anything (Alt with the arrows
// nudges), Del deletes and Ctrl+Z brings the object back.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QPushButton>
#include <QTest>
#include <QTimer>


#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "editors/world/world_hierarchy.h"
#include "editors/world/world_tree.h"
#include "engine/core/bytes.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/world_db.h"
#include "shell/application.h"
#include "shell/core/command_tables.h"
#include "shell/core/shell_state.h"
#include "shell/core/view_commands.h"
#include "shell/main_frame.h"
#include "shell/view.h"
#include "tests/support/shell_test_support.h"
#include "tests/support/test_support.h"

namespace {

// The world editor's key table: each key and the item that carries it.
struct KeyItem {
    const char* key;
    uint32_t id;
};
const KeyItem kWorldKeys[] = {
    {"Ctrl+U", ID_UNGROUP_CHILDREN},       {"Shift+C", ID_COPY_ATTRIBUTES},
    {"Ctrl+N", ID_CREATE_OBJECT},          {"Shift+X", ID_CUT_ATTRIBUTES},
    {"Del", ID_DELETE_OBJECT},             {"Ctrl+D", ID_DUPLICATE_OBJECT},
    {"Shift+D", ID_DUPLICATE_REPLACEMENT}, {"Shift+O", ID_SHOW_SELECTED_OBJECTS},
    {"Shift+F", ID_COLOUR_FACETS},         {"Ctrl+G", ID_GROUP_ENCLOSED},
    {"Ctrl+P", ID_POSITION_AND_SIZE},      {"Shift+R", ID_ROTATE_OBJECT},
    {"Shift+G", ID_SHOW_GROUP_OBJECTS},    {"Ctrl+F", ID_OBJECT_FLAGS},
    {"Shift+V", ID_PASTE_ATTRIBUTES},      {"Ctrl+R", ID_RENAME_OBJECT},
    {"Ctrl+Z", ID_EDIT_UNDO},              {"Ctrl+Right", ID_SELECT_NEXT_SIBLING},
    {"Ctrl+Left", ID_SELECT_PREVIOUS_SIBLING}, {"Ctrl+Down", ID_SELECT_CHILD},
    {"Ctrl+Up", ID_SELECT_PARENT},         {"Shift+A", ID_ANIMATIONS},
    {"Ctrl+L", ID_OBJECT_LIGHTING},        {"Ctrl+A", ID_PASTE_AGAIN},
    {"Ctrl+O", ID_FILE_OPEN},              {"Ctrl+S", ID_FILE_SAVE},
    {"Ctrl+X", ID_CUT_OBJECT},             {"Ctrl+C", ID_COPY_OBJECT},
    {"Ctrl+V", ID_PASTE_OBJECT},           {"Esc", ID_CLEAR_SELECTION},
    {"Ctrl+T", ID_TEXTURE_COORDINATES},    {"Ctrl+I", ID_INCLUDE_IN_ENCLOSING},
};

void CollectKeys(const std::vector<T_MENUITEM>& items, std::vector<std::pair<std::string, uint32_t>>& out) {
    for (const T_MENUITEM& i : items) {
        if (i.id && !MenuItemKey(i.text).empty()) out.push_back({MenuItemKey(i.text), i.id});
        CollectKeys(i.items, out);
    }
}

std::vector<std::pair<std::string, uint32_t>> KeysOf(const T_MENURESOURCE& menu) {
    std::vector<std::pair<std::string, uint32_t>> keys;
    CollectKeys(menu.popups, keys);
    return keys;
}

// The engine code the world editor's menu map gives an item (0: none).
uint32_t WorldCode(uint32_t id) {
    size_t n = 0;
    const T_MENUCOMMANDMAP* map = MenuMapOf(uint32_t(MODE_WORLD_EDITOR), &n);
    for (size_t i = 0; i < n; ++i)
        if (map[i].menuId == id) return map[i].code;
    return 0;
}

void PressKey(QWidget* view, const std::string& key) {
    const QKeySequence sequence = QKeySequence::fromString(QString::fromStdString(key), QKeySequence::PortableText);
    ASSERT_EQ(sequence.count(), 1) << key;
    const QKeyCombination k = sequence[0];
    QTest::keyPress(view, k.key(), k.keyboardModifiers());
    QTest::keyRelease(view, k.key(), k.keyboardModifiers());
}

std::array<int32_t, 3> PlaceOf(int object) {
    const uint8_t* h = GetObjectHeader(uint32_t(object));
    if (!h) return {INT32_MIN, INT32_MIN, INT32_MIN};
    return {LoadI32(h, OBJ_POSITION), LoadI32(h, OBJ_POSITION + 4), LoadI32(h, OBJ_POSITION + 8)};
}

int CountObjects() {
    int n = 0;
    for (uint32_t i = 0; i < uint32_t(kMaxObjects); ++i) n += GetObjectHeader(i) != nullptr;
    return n;
}

}  // namespace

TEST(WorldKeys, EveryMenuShowsEachKeyOnceAndTheWorldEditorShowsItsKeyTable) {
    const T_MENURESOURCE* menus[] = {FindMenuResource(IDR_FRAME_MENU), FindMenuResource(IDR_VIEWER_MENU),
                                     FindMenuResource(kBrowserMenuName), FindMenuResource(kWorldEditorMenuName),
                                     FindMenuResource(kShapeEditorMenuName)};
    for (const T_MENURESOURCE* menu : menus) {
        ASSERT_NE(menu, nullptr);
        std::map<std::string, uint32_t> seen;
        for (const auto& [key, id] : KeysOf(*menu)) {
            auto [it, fresh] = seen.insert({key, id});
            EXPECT_TRUE(fresh || it->second == id) << menu->name << " " << key << ": " << it->second << " and " << id;
        }
    }
    const T_MENURESOURCE* world = FindMenuResource(kWorldEditorMenuName);
    ASSERT_NE(world, nullptr);
    for (const KeyItem& k : kWorldKeys) EXPECT_EQ(MenuKeyCommand(*world, k.key), k.id) << k.key;
    // Besides the table's keys: Help's Shift+F1 and Hide Window Frame's key,
    // which brings the frame back while it is hidden.
    EXPECT_EQ(KeysOf(*world).size(), std::size(kWorldKeys) + 2) << "the table's keys, Shift+F1 and Ctrl+Shift+F";
    EXPECT_EQ(MenuKeyCommand(*world, "Ctrl+Shift+F"), uint32_t(ID_HIDE_WINDOW_FRAME));
}

TEST(WorldKeysProgram, TheKeysTheMenusShowRunTheirItems) {
    TempDir dir;
    const std::string world = dir.file("Keys World.ZQL");
    SaveDefaultWorld(world);
    CWinKMXApp app;
    ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world, true));
    ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
    CWinKMXView* view = gMainFrame->View();
    view->setFocus();
    // Any box a command puts up is answered with its first button, and noted.
    std::vector<std::string> boxes;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&boxes] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible()) return;
        boxes.push_back(w->windowTitle().toStdString());
        for (QPushButton* b : w->findChildren<QPushButton*>()) {
            b->click();
            return;
        }
    });
    answer.start(50);
    SetCurrentObject(1);
    Passes(1);

    // Each key hands its item's command to the editor, or nothing when the item is grey.
    const T_MENURESOURCE* shown = gMainFrame->MenuShown();
    ASSERT_NE(shown, nullptr);
    int ran = 0;
    for (const auto& [key, id] : KeysOf(*shown)) {
        const uint32_t code = WorldCode(id);
        if (!code) continue;  // the frame's own items (Help)
        ShowMenus();
        QAction* item = MenuAction(id);
        ASSERT_NE(item, nullptr) << key;
        gDialogueResult = 0;
        PressKey(view, key);
        if (item->isEnabled()) {
            EXPECT_EQ(uint32_t(gDialogueResult), code) << key;
            ++ran;
        } else {
            EXPECT_EQ(gDialogueResult, 0) << key << " runs a grey item";
        }
        gDialogueResult = 0;
    }
    EXPECT_GE(ran, 10);

    // The keys at work on the world.
    const int before = CountObjects();
    SetCurrentObject(1);
    PressKey(view, "Ctrl+D");
    // The copy follows the pointer until a click puts it down.
    const QPoint at(view->width() / 2, view->height() / 2);
    // The click once the copy follows the pointer (it is current then): the
    // pointer there, the button down, then up, each two passes of the
    // placing loop apart.
    LoopSteps user;
    user.steps.push_back({[&] { return CountObjects() == before + 1 && gCurrentObject != 1; },
                          [&] { QTest::mouseMove(view, at); }});
    user.steps.push_back({[] { return true; }, [&] { QTest::mousePress(view, Qt::LeftButton, {}, at); }});
    user.steps.push_back({[] { return true; }, [&] { QTest::mouseRelease(view, Qt::LeftButton, {}, at); }});
    PassesWithSteps(user);
    Passes(2);
    EXPECT_EQ(CountObjects(), before + 1) << "Ctrl+D duplicated object 1";

    // An object with a child to go down to and back up from.
    int parent = -1, child = -1;
    for (int n = 1; n < kMaxObjects && parent < 0; ++n)
        if (const uint8_t* h = GetObjectHeader(uint32_t(n)))
            if (const uint8_t* c = FollowObjectLink(h, OBJ_CHILD)) parent = n, child = LoadI16(c, OBJ_NUMBER);
    if (parent < 0) {  // the duplicate goes under object 1, as Select New Parent puts it
        child = LastTopLevel();
        ASSERT_GT(child, 1);
        ASSERT_EQ(ReparentObject(GetObjectHeader(uint32_t(child)), GetObjectHeader(1)), 0);
        parent = 1;
    }
    const std::array<int32_t, 3> parentPlace = PlaceOf(parent), childPlace = PlaceOf(child);
    SetCurrentObject(int16_t(parent));
    PressKey(view, "Ctrl+Down");
    Passes(2);
    EXPECT_EQ(gCurrentObject, child) << "Ctrl+Down: the child";
    PressKey(view, "Ctrl+Up");
    Passes(2);
    EXPECT_EQ(gCurrentObject, parent) << "Ctrl+Up: the parent";
    EXPECT_EQ(PlaceOf(parent), parentPlace) << "selecting moves nothing";
    EXPECT_EQ(PlaceOf(child), childPlace);

    // Del deletes the current object; Ctrl+Z brings it back.
    SetCurrentObject(int16_t(child));
    const int count = CountObjects();
    PressKey(view, "Del");
    Passes(2);
    EXPECT_EQ(GetObjectHeader(uint32_t(child)), nullptr) << "Del deleted it";
    EXPECT_EQ(CountObjects(), count - 1);
    PressKey(view, "Ctrl+Z");
    Passes(3);
    EXPECT_NE(GetObjectHeader(uint32_t(child)), nullptr) << "Ctrl+Z brought it back";
    EXPECT_EQ(CountObjects(), count);
    RunExitRoutines();
}
