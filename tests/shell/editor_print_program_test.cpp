// File > Print in the editors that draw a picture of their own (image,
// sound, keyboard, layout and resource editors): the page holds the editor's
// picture, and the screen goes on showing it after the print, not a frame
// of the world.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPrintDialog>
#include <QPrinter>

#include <string>

#include "engine/core/engine_state.h"
#include "shell/application.h"
#include "shell/core/command_tables.h"
#include "shell/main_frame.h"
#include "shell/view.h"
#include "shell/view_print.h"
#include "tests/support/shell_test_support.h"
#include "tests/support/test_support.h"

// Each editor entered from the Mode menu, its picture on screen; File >
// Print to a PDF file: the picture printed (the presented surface the page
// is copied from) and the screen afterwards are the editor's picture as it
// was before the print, pixel for pixel.
TEST(EditorPrintProgram, ThePageAndTheScreenKeepTheEditorsPicture) {
    TempDir dir;
    const std::string world = dir.file("Printed Editors.ZQL");
    SaveDefaultWorld(world);
    CWinKMXApp app;
    ASSERT_NO_FATAL_FAILURE(StartProgramOn(app, world, true));
    QPrinter* printer = ShellPrinter();
    printer->setOutputFormat(QPrinter::PdfFormat);
    struct {
        uint32_t mode;
        EditorKind kind;
        const char* name;
    } const editors[] = {{ID_MODE_IMAGE, EDITOR_IMAGE, "image"},
                         {ID_MODE_SOUND, EDITOR_SOUND, "sound"},
                         {ID_MODE_KEYS, EDITOR_KEYBOARD, "keyboard"},
                         {ID_MODE_LAYOUT, EDITOR_LAYOUT, "layout"},
                         {ID_MODE_RESOURCE, EDITOR_RESOURCE, "resource"}};
    for (const auto& e : editors) {
        SCOPED_TRACE(e.name);
        EnabledMenuItem(e.mode)->trigger();
        Passes(3);
        ASSERT_EQ(gEditorKind, e.kind);
        const QImage before = CWinKMXView::PresentedImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(before.isNull());
        const std::string pdf = dir.file(std::string(e.name) + ".pdf");
        printer->setOutputFileName(QString::fromStdString(pdf));
        QImage printed;
        WhenShown user(ModalShown<QPrintDialog>, [&](QPrintDialog* d) { d->accept(); });
        // The page is copied from the surface as the print leaves it.
        EnabledMenuItem(ID_EDITOR_PRINT)->trigger();
        PassesUntil([&] { return user.shown && FileExists(pdf); });
        printed = CWinKMXView::PresentedImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_TRUE(printed == before) << "the page holds the " << e.name << " editor's picture";
        ShootScreen((std::string("-") + e.name).c_str());
        Passes(2);
        EXPECT_TRUE(CWinKMXView::PresentedImage().convertToFormat(QImage::Format_RGB32) == before)
            << "the screen shows the " << e.name << " editor's picture after the print";
    }
    RunExitRoutines();
}
