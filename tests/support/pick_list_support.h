// The framework's object lists ("Select Object", "Select Objects") in the Qt
// program, worked as a user works them: a click on a row, a click on OK.
#pragma once

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <cstdint>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/dialogue/pick_lists.h"
#include "engine/dialogue/resources.h"
#include "shell/core/dialog_framework.h"
#include "shell/core/pick_dialogs.h"

// The object list showing now (either kind); null when none shows.
inline QWidget* ShownPickList() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && (w->objectName() == QStringLiteral("dlg%1").arg(IDD_PICK_OBJECT) ||
                               w->objectName() == QStringLiteral("dlg%1").arg(IDD_PICK_OBJECTS)))
            return w;
    return nullptr;
}

inline QListWidget* PickListRows(QWidget* dialog) {
    if (!dialog) return nullptr;
    if (auto* l = dialog->findChild<QListWidget*>(QStringLiteral("ctl%1").arg(IDC_PICKOBJ_LIST))) return l;
    return dialog->findChild<QListWidget*>(QStringLiteral("ctl%1").arg(IDC_PICKMULTI_LIST));
}

// The name of entry n (from 1) of the open list's block, as the caller gave it.
inline QString PickEntryText(int32_t n) {
    const auto* block = static_cast<const uint8_t*>(gDialogueData);
    if (!block || n < 1) return {};
    const char* text = PtrAs<const char>(LoadU32(block + PICKBLOCK_ENTRY_SIZE * n, PICKENTRY_NAME));
    return text ? QString::fromLatin1(text) : QString();
}

// Clicks the row of the shown list that reads `text`, then OK; false (and
// Cancel pressed) when no row reads it.
inline bool ChooseInPickList(const QString& text) {
    QWidget* dialog = ShownPickList();
    QListWidget* list = PickListRows(dialog);
    if (!list) return false;
    int row = -1;
    for (int r = 0; r < list->count() && row < 0; ++r)
        if (list->item(r)->text() == text) row = r;
    const QString button = QStringLiteral("ctl%1").arg(row >= 0 ? IDOK : IDCANCEL);
    if (row >= 0) {
        list->scrollToItem(list->item(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
    }
    QTest::mouseClick(dialog->findChild<QPushButton*>(button), Qt::LeftButton);
    return row >= 0;
}
