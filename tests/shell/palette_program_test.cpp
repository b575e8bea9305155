// The palette editor in the Qt program: World > Palette... in the world
// editor is enabled and runs the palette editor. Without a window that serves
// EDIT_PALETTE the editor ends at once with the unknown-dialogue message,
// which the user answers. The palette edits the editor's commands make (a
// colour applied, a palette added) are saved with the world from the viewer
// and are there when the program starts again. With FW_SHOT_FILE set the
// screen with the message is photographed into that file.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <string>

#include "editors/world/world_palette_dialogue.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/world_editor_services.h"
#include "shell/application.h"
#include "shell/core/alert_box.h"
#include "shell/core/command_tables.h"
#include "shell/core/shell_state.h"
#include "shell/main_frame.h"
#include "tests/support/shell_test_support.h"
#include "tests/support/test_support.h"

namespace {

int gSavedPalettes;  // the palettes of the world before one was added

// The n-th (from 0) record data of a kind in the palette chunk, read here on its own.
const uint8_t* PaletteRecord(int kind, int n) {
    for (int at = 256; at + 4 <= gPaletteBlockUsed;) {
        const int k = int16_t(gPaletteBlock[at] | gPaletteBlock[at + 1] << 8);
        if (k < 0) break;
        if (k == kind && n-- == 0) return gPaletteBlock + at + 4;
        at += gPaletteBlock[at + 2] | gPaletteBlock[at + 3] << 8;
    }
    return nullptr;
}

// Answers every alert with its first shown button, keeping the texts.
struct User {
    static constexpr int kTicksUp = 10;
    int shown = 0;
    QStringList texts;
    QTimer timer;
    User() {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::allWidgets()) {
                auto* text = qobject_cast<QLabel*>(w);
                if (!text || !text->isVisible() || text->objectName() != QStringLiteral("ctl%1").arg(IDC_ALERT_TEXT))
                    continue;
                QPushButton* first = nullptr;
                for (int i = 0; i < 5 && !first; ++i)
                    if (auto* b = text->window()->findChild<QPushButton*>(QStringLiteral("ctl%1").arg(IDC_ALERT_BUTTON1 + i));
                        b && b->isVisible())
                        first = b;
                if (!first) continue;
                // The alert is left up a few ticks so that it is drawn when photographed.
                if (++shown == kTicksUp) ShootScreen();
                if (shown <= kTicksUp) return;
                shown = 0;
                texts << text->text();
                first->click();
                return;
            }
        });
        timer.start(20);
    }
};

}  // namespace

TEST(PaletteProgram, ThePaletteItemRunsTheEditorAndItsEditsAreSavedWithTheWorld) {
    TempDir dir;
    const std::string world = dir.file("Palette World.ZQL");
    SaveDefaultWorld(world);
    {
        CWinKMXApp app;
        ASSERT_TRUE(app.InitInstance(CommandLineFor(world)));
        gMainFrame->resize(800, 600);
        QApplication::processEvents();
        Passes(2);
        ASSERT_EQ(gModeCode, uint32_t(MODE_WORLD_EDITOR));
        ShowMenus();
        QAction* item = MenuAction(ID_WORLD_PALETTE);
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->isEnabled());
        {
            User user;
            item->trigger();
            Passes(3);
            ASSERT_EQ(user.texts.size(), 1);
            EXPECT_EQ(user.texts[0].toStdString(), Msg(MSG_UNKNOWN_DIALOGUE));
        }
        EXPECT_EQ(gColourGridRow, 0);

        // Colour 5 of the first palette changed, then a copy of it added.
        gPaletteDialogueBlock[PALBLOCK_MODEL] = PALMODEL_RGB;
        gPaletteDialogueBlock[PALBLOCK_COLOUR] = 5;
        gPaletteDialogueBlock[PALBLOCK_COMPONENT1] = 12;
        gPaletteDialogueBlock[PALBLOCK_COMPONENT2] = 34;
        gPaletteDialogueBlock[PALBLOCK_COMPONENT3] = 56;
        ASSERT_EQ(EnsurePaletteRecords(), 0);
        const int palettes = gPaletteCount;
        ASSERT_EQ(gPaletteNumber, 0);
        PaletteEditorCommand(PALCMD_APPLY);
        PaletteEditorCommand(PALCMD_ADD_PALETTE);
        EXPECT_EQ(gPaletteCount, palettes + 1);
        EXPECT_TRUE(gDirtyFlags & CHUNKBIT_PALETTE);
        ASSERT_NO_FATAL_FAILURE(SaveFromTheBeholder());
        EXPECT_EQ(gDirtyFlags & CHUNKBIT_PALETTE, 0u);
        RunExitRoutines();
        gSavedPalettes = palettes;
    }
    CWinKMXApp app;
    ASSERT_TRUE(app.InitInstance(CommandLineFor(world)));
    Passes(2);
    const int added = gSavedPalettes;
    for (int n : {0, added}) {
        const uint8_t* rgb = PaletteRecord(0, n);
        ASSERT_NE(rgb, nullptr) << n;
        EXPECT_EQ(rgb[15], 12);
        EXPECT_EQ(rgb[16], 34);
        EXPECT_EQ(rgb[17], 56);
        EXPECT_NE(PaletteRecord(1, n), nullptr);
        EXPECT_NE(PaletteRecord(2, n), nullptr);
    }
    EXPECT_EQ(PaletteRecord(0, added + 1), nullptr);
    RunExitRoutines();
}
