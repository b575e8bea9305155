// Add Attachments in the Qt program as a user does it: the program started
// on a saved world of two objects goes to the world editor, a click selects one object,
// Object > Add Attachments... from the menu bar, then a click on another
// object in the view attaches the selected one to the facet clicked; File >
// Save writes the world, and the program started again on that file finds
// the attachment.
#include <gtest/gtest.h>

#include "shell/core/preferences.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "engine/world_editor_services.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "editors/world/world_tree.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/hierarchy.h"
#include "engine/core/world_db.h"
#include "engine/core/world_reset.h"
#include "engine/start/engine_start.h"
#include "engine/storage/world_open.h"
#include "shell/application.h"
#include "shell/core/command_tables.h"
#include "shell/core/shell_state.h"
#include "shell/main_frame.h"
#include "shell/view.h"
#include "tests/support/shell_test_support.h"
#include "tests/support/test_support.h"

namespace {

struct Seen {
    int16_t object;
    int16_t facet;
    QPoint at;
};

// Objects under points of the view in the frame last drawn, each once.
std::vector<Seen> ObjectsInView() {
    std::vector<Seen> found;
    const QSize size = gMainFrame->View()->ClientSize();
    for (int y = 4; y < size.height(); y += 7)
        for (int x = 4; x < size.width(); x += 7) {
            T_PICKRESULT r{};
            PickAtPoint(int16_t(x), int16_t(y), &r, kPickSkipNone);
            bool seen = r.object <= 0;
            for (const Seen& f : found) seen = seen || f.object == r.object;
            if (!seen) found.push_back({r.object, r.facet, QPoint(x, y)});
        }
    return found;
}

void Send(QWidget* view, QEvent::Type type, QPoint at, Qt::MouseButtons held) {
    QMouseEvent e(type, QPointF(at), view->mapToGlobal(QPointF(at)), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(view, &e);
}

// The default world with a copy of its first object one and a half of its
// widths to its right, saved where the test says (the engine stopped again).
void SaveTwoObjectWorld(const std::string& path) {
    ASSERT_EQ(InitEngine(nullptr), 0);
    ResetWorldForRun(gWorldBlock + kChunkHeaderSize, gShapeBlock + kChunkHeaderSize);
    const uint8_t* first = GetObjectHeader(1);
    ASSERT_NE(first, nullptr);
    std::vector<uint8_t> copy(first, first + LoadU16(first, OBJ_RUN_LENGTH));
    StoreI32(copy.data(), OBJ_CHILD, 0);
    StoreI32(copy.data(), OBJ_SIBLING, 0);
    StoreI32(copy.data(), OBJ_POSITION, LoadI32(first, OBJ_POSITION) + LoadI32(first, OBJ_SIZE) * 3 / 2);
    ASSERT_GT(InsertObjectRecords(copy.data(), "Twin", -1), 1);
    gDirtyFlags |= CHUNKBIT_WORLD | CHUNKBIT_SHAPES;
    ASSERT_EQ(SaveWorldFile(path.c_str()), 0);
    RunExitRoutines();
}

std::vector<uint8_t> AttachmentsOf(int16_t n) {
    const uint8_t* r = GetObjectAttr(uint32_t(n), ATTR_ATTACHMENTS);
    return r ? std::vector<uint8_t>(r, r + LoadU16(r, ATTRHEAD_LENGTH)) : std::vector<uint8_t>{};
}

}  // namespace

TEST(WorldAttachProgram, AnAttachmentMadeByClickingIsThereAfterSaveAndRestart) {
    WriteSettingInt("Preferences", "WarehouseShow", 0);
    TempDir dir;
    const std::string world = dir.file("Attached World.ZQL");
    ASSERT_NO_FATAL_FAILURE(SaveTwoObjectWorld(world));
    std::vector<uint8_t> made;
    int16_t host = 0;
    {
        CWinKMXApp app;
        ASSERT_TRUE(app.InitInstance(CommandLineFor(world)));
        gMainFrame->resize(800, 600);
        QApplication::processEvents();
        Passes(3);
        ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
        QWidget* view = gMainFrame->View();
        const std::vector<Seen> seen = ObjectsInView();
        ASSERT_GE(seen.size(), 2u) << "the view shows fewer than two objects";
        const Seen attached = seen[0], target = seen[1];
        host = target.object;
        ASSERT_TRUE(AttachmentsOf(host).empty());
        // The first object selected by a click.
        ClickViewAt(view, attached.at);
        Passes(2);
        ASSERT_EQ(gCurrentObject, attached.object);
        // Add Attachments..., then a click on the other object.
        QAction* item = EnabledMenuItem(ID_ADD_ATTACHMENTS);
        ASSERT_NE(item, nullptr);
        // The click once the command asks for it: the pointer there, the
        // button down, then up on a later pass.
        LoopSteps user;
        user.steps.push_back({[] { return std::strcmp(gEditorPromptText, Msg(MSG_ATTACH_AT_POINTER)) == 0; },
                              [=] { QTest::mouseMove(view, target.at); }});
        user.steps.push_back({[] { return true; }, [=] { Send(view, QEvent::MouseButtonPress, target.at, Qt::LeftButton); }});
        user.steps.push_back({[] { return true; }, [=] { Send(view, QEvent::MouseButtonRelease, target.at, Qt::NoButton); }});
        item->trigger();
        PassesWithSteps(user);
        Passes(2);
        made = AttachmentsOf(host);
        // {11, 12, 1 entry, the facet clicked, the attached object, 0}.
        std::vector<uint8_t> expected(12, 0);
        StoreI16(expected.data(), 0, ATTR_ATTACHMENTS);
        StoreU16(expected.data(), 2, 12);
        StoreU16(expected.data(), 4, 1);
        StoreU16(expected.data(), 6, uint16_t(target.facet));
        StoreU16(expected.data(), 8, uint16_t(attached.object));
        EXPECT_EQ(made, expected);
        EXPECT_NE(gDirtyFlags & CHUNKBIT_WORLD, 0u);
        ShowMenus();
        MenuAction(ID_FILE_SAVE)->trigger();
        Passes(3);
        EXPECT_EQ(gDirtyFlags & CHUNKBIT_WORLD, 0u);
        RunExitRoutines();
    }
    CWinKMXApp again;
    ASSERT_TRUE(again.InitInstance(CommandLineFor(world)));
    Passes(3);
    EXPECT_EQ(AttachmentsOf(host), made);
    RunExitRoutines();
}
