/*
 * Drives the modal alert box with a scripted user and checks its answers, texts and layout.
 * RunAlert queues the script before AlertBox blocks, so the script runs inside the box's own event
 * loop, copies what is on screen into a Shown and then presses buttons or keys. The tests compare
 * that record and the returned code once the box has gone. The box must be on screen as the active
 * modal widget when the script fires.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include "engine/shell_services.h"
#include "shell/core/alert_box.h"
#include "shell/qt_dialog_runner.h"

namespace {

// Negative, so neither can be mistaken for a button offset, which counts from 0.
constexpr int kEscape = -1;
constexpr int kCloseBox = -2;

// Filled while the box is open, because its widgets are read through the live dialog; the base
// units are kept so that expected pixel places can be worked out afterwards.
struct Shown {
    QString title, text;
    std::vector<QString> captions;  // buttons 1041..1045, "" = hidden
    std::vector<QRect> geometry;
    int32_t baseX = 0, baseY = 0;
};

// Runs an alert and, once it is on screen, records it and plays `actions`
// (button 1041 + i, kEscape or kCloseBox).
uint32_t RunAlert(const char* text, int32_t type, int32_t kind, std::vector<int> actions, Shown* shown,
                  std::function<void()> whileShown = {}) {
    // Has to be queued before AlertBox is called, which returns only after the box is answered.
    // The lambda holds copies of the arguments, but `shown` is a pointer and must outlive the
    // call.
    QTimer::singleShot(0, [=] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        shown->title = dialog->windowTitle();
        shown->text = dialog->findChild<QLabel*>(QStringLiteral("ctl1008"))->text();
        DialogBaseUnits(dialog->font(), &shown->baseX, &shown->baseY);
        for (int i = 0; i < 5; ++i) {
            auto* b = dialog->findChild<QPushButton*>(QStringLiteral("ctl%1").arg(IDC_ALERT_BUTTON1 + i));
            // Asks for visibility relative to the dialog, so a button counts as hidden only
            // through its own state or that of a parent below the dialog.
            shown->captions.push_back(b->isVisibleTo(dialog) ? b->text() : QString());
            shown->geometry.push_back(b->geometry());
        }
        // Comes before the actions, since they normally end the box.
        if (whileShown) whileShown();
        // Actions go to the same dialog in turn, so one that the box ignores can be followed by
        // one that ends it.
        for (int a : actions) {
            if (a == kEscape)
                QTest::keyClick(dialog, Qt::Key_Escape);
            else if (a == kCloseBox)
                dialog->close();
            else
                dialog->findChild<QPushButton*>(QStringLiteral("ctl%1").arg(IDC_ALERT_BUTTON1 + a))->click();
        }
    });
    return AlertBox(text, type, kind);
}

}  // namespace

TEST(AlertBoxDialog, EachButtonAndEscapeAnswer) {
    struct Case {
        int32_t kind;
        std::vector<int> actions;
        uint32_t result;
    };
    // Actions are offsets from button 1041: {3, {4}} clicks ctl1045 and expects Cancel.
    const Case cases[] = {
        {1, {1}, RESULT_OK},         {1, {kEscape}, RESULT_OK},     {1, {kCloseBox}, RESULT_OK},
        {2, {1}, RESULT_CANCEL},     {2, {kEscape}, RESULT_CANCEL},
        {3, {3}, RESULT_OK},         {3, {4}, RESULT_CANCEL},       {3, {kEscape}, RESULT_CANCEL},
        {4, {3}, RESULT_OK},         {4, {kEscape}, RESULT_CANCEL},
        {5, {0}, RESULT_OK},         {5, {1}, RESULT_THIRD},        {5, {2}, RESULT_CANCEL},
        {5, {kEscape}, RESULT_CANCEL},
        {6, {0}, RESULT_OK},         {6, {1}, RESULT_THIRD},        {6, {2}, RESULT_CANCEL},
        {6, {kEscape}, RESULT_CANCEL}, {6, {kCloseBox}, RESULT_CANCEL},
        {7, {0}, RESULT_OK},         {7, {1}, RESULT_THIRD},        {7, {2}, RESULT_CANCEL},
        {7, {kEscape}, RESULT_CANCEL},
        // A kind outside 1..7 shows OK; Escape answers Cancel, which no button gives: ignored.
        {9, {kEscape, 1}, RESULT_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " action " << c.actions[0]);
        Shown shown;
        EXPECT_EQ(RunAlert("Save changes?", 2, c.kind, c.actions, &shown), c.result);
    }
}

TEST(AlertBoxDialog, BuiltFromTemplate177) {
    Shown shown;
    // Offset 1 is ctl1042, "&Discard" in kind 6, hence the third answer.
    EXPECT_EQ(RunAlert("Save changes to CITY.ZQL?", 2, 6, {1}, &shown), RESULT_THIRD);
    EXPECT_EQ(shown.title, "Halvorcast 3D Fablewick");
    EXPECT_EQ(shown.text, "Save changes to CITY.ZQL?");
    EXPECT_EQ(shown.captions, (std::vector<QString>{"&Save", "&Discard", "&Cancel", "", ""}));
    // Buttons 50 x 12 on the line y = 55, at x 2, 56, 111, 26 and 89.
    const int x[5] = {2, 56, 111, 26, 89};
    for (int i = 0; i < 5; ++i) {
        T_PIXELRECT r = DialogUnitsToPixels(x[i], 55, 50, 12, shown.baseX, shown.baseY);
        EXPECT_EQ(shown.geometry[i], QRect(r.x, r.y, r.width, r.height)) << i;
    }

    Shown error;
    // Kind 1 has its single button in the second slot, and Escape still answers OK.
    EXPECT_EQ(RunAlert("Disk full.", 3, 1, {kEscape}, &error), RESULT_OK);
    EXPECT_EQ(error.title, "Halvorcast 3D Fablewick - Error");
    EXPECT_EQ(error.captions, (std::vector<QString>{"", "&OK", "", "", ""}));

    Shown bad;
    EXPECT_EQ(RunAlert(nullptr, 1, 2, {1}, &bad), RESULT_CANCEL);
    EXPECT_EQ(bad.text, "Bad String");
    EXPECT_EQ(bad.captions, (std::vector<QString>{"", "&Cancel", "", "", ""}));
}

// An alert asked for while one is on screen answers Cancel at once and
// leaves the open one as it was.
TEST(AlertBoxDialog, SecondAlertWhileOneIsOpenAnswersCancel) {
    Shown shown;
    uint32_t nested = 0;
    // The inner call needs no script of its own because it must return without opening a box; only
    // then does the outer script click offset 0, "&Save".
    EXPECT_EQ(RunAlert("First", 2, 6, {0}, &shown, [&] { nested = AlertBox("Second", 2, 1); }), RESULT_OK);
    EXPECT_EQ(nested, RESULT_CANCEL);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}
