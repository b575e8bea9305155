// The "Proportional Control Setup" sheet that serves the engine dialogue
// EDIT_D_SBALL over the block of shell/core/prop_setup.h: pages Response,
// Translation, Rotation and Buttons. A pick button ends the sheet at once
// with its code (the sheet's private message WM_PROPSETUP_END); OK and
// Cancel end it with 0x58000001 and 0x58000002. The state byte keeps the
// page and device last shown for the next run.
#pragma once

#include <QEvent>

#include "shell/qt_dialog_bases.h"

class CProportionalControlSetupSheet : public CPropertySheetWithQuestionMark {
    Q_OBJECT
public:
    explicit CProportionalControlSetupSheet(int firstPage);
    // The private message as a Qt event type.
    static QEvent::Type EndEventType();

protected:
    bool event(QEvent* e) override;
};

// While the sheet runs: the sheet the pages post to (null otherwise).
extern CProportionalControlSetupSheet* gPropSetupSheet;

// Makes the sheet the launcher of EDIT_D_SBALL (the dialogue bridge's
// "CProportionalControlSetupSheet").
void RegisterPropSetupSheet();
