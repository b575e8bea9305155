// The Qt side of the framework dialogs: widgets built from a template (each
// control placed by its dialog-unit rectangle, objectName "ctl<id>"), and the
// runner that shows a template modally over a model.
#pragma once

#include <QFont>
#include <QString>
#include <QWidget>

#include <vector>

#include "shell/core/dialog_framework.h"

// The widgets of a template inside `parent`, and the dialog units used to place them.
struct T_QTCONTROLS {
    std::vector<std::pair<int32_t, QWidget*>> controls;  // by current id
    int32_t baseX = 0, baseY = 0;                        // the font's dialog base units
    QWidget* Find(int32_t id) const;
};

// The dialog font of a template.
QFont TemplateFont(const T_DLGTEMPLATE& tmpl);
// The dialog base units of a font: its average character width and its height.
void DialogBaseUnits(const QFont& font, int32_t* baseX, int32_t* baseY);
// Creates the template's controls in `parent` (sized to the template) and returns them.
T_QTCONTROLS BuildTemplateWidgets(const T_DLGTEMPLATE& tmpl, QWidget* parent);

// Runs templates as modal dialogs owned by the active window.
class QtDialogRunner : public DialogRunner {
public:
    int32_t RunModal(const T_DLGTEMPLATE& tmpl, DialogModel& model) override;
    // A window owned by the main window (none before it exists), in front of it.
    std::unique_ptr<ModelessWindow> CreateModeless(const T_DLGTEMPLATE& tmpl, DialogModel& model) override;
};
