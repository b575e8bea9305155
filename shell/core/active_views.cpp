/*
 * Keeps one modeless list of the available viewpoints and passes the slot of the chosen row to
 * StepWithFunctionCode. SelectViewpointCommand creates the window when there is none and otherwise
 * refills its list. The dialog object outlives its window and serves the next one too.
 */
#include "shell/core/active_views.h"

#include <cstdio>

#include "shell/core/view_step.h"

int32_t gActiveViewsOpen;

const T_DLGTEMPLATE kActiveViewsTemplate = {
    IDD_ACTIVE_VIEWS,
    "Active Viewpoints",
    120,
    150,
    8,
    "Sans Serif",
    {
        {T_CONTROLKIND::ListBox, IDC_ACTIVE_VIEWS_LIST, "", 7, 7, 106, 116},
        {T_CONTROLKIND::DefPushButton, IDOK, "Close", 35, 129, 50, 14},
    },
};

namespace {

std::unique_ptr<CActiveViews> gActiveViews;
// Declared after gActiveViews so that at exit the window is destroyed first, while its dialog
// object still exists.
std::unique_ptr<ModelessWindow> gActiveViewsWindow;
// Points at the caller's array without copying it, so the array has to stay valid until OnInit has
// read it.
const int32_t* gAvailability;

}  // namespace

void CActiveViews::OnInit(DialogControls& controls) {
    gActiveViewsOpen = 1;
    if (gAvailability) FillViewpointList(controls, gAvailability);
}

void CActiveViews::FillViewpointList(DialogControls& controls, const int32_t available[kViewpointSlots]) {
    rows_.clear();
    std::string text;
    for (int32_t j = 0; j < kViewpointSlots; ++j) {
        if (!available[j]) continue;
        char row[24];
        std::snprintf(row, sizeof row, "View %d", j + 1);
        if (!text.empty()) text += '\n';
        text += row;
        // Rows skip unavailable slots: with slots 0 and 3 available the list shows "View 1" and
        // "View 4", rows_ is {0, 3}, and row 1 leads to slot 3.
        rows_.push_back(j);
    }
    controls.SetText(IDC_ACTIVE_VIEWS_LIST, text);
}

bool CActiveViews::OnCommand(DialogControls& controls, int32_t id, int32_t* endCode) {
    if (id == IDC_ACTIVE_VIEWS_LIST) {
        const int32_t row = controls.ListRow(IDC_ACTIVE_VIEWS_LIST);
        if (row >= 0 && row < int32_t(rows_.size())) StepWithFunctionCode(rows_[size_t(row)]);
        return false;
    }
    if (id == IDOK || id == IDCANCEL) {
        gActiveViewsOpen = 0;
        *endCode = id;
        return true;
    }
    return false;
}

bool SelectViewpointCommand(const int32_t available[kViewpointSlots]) {
    gAvailability = available;
    // A window that no longer exists leaves its handle behind; dropping it here makes the next
    // test create a new one.
    if (gActiveViewsWindow && !gActiveViewsWindow->Exists()) gActiveViewsWindow.reset();
    if (!gActiveViewsWindow) {
        DialogRunner* runner = CurrentDialogRunner();
        if (!runner) return false;
        if (!gActiveViews) gActiveViews = std::make_unique<CActiveViews>();
        gActiveViewsWindow = runner->CreateModeless(kActiveViewsTemplate, *gActiveViews);
        if (!gActiveViewsWindow) return false;
    } else {
        gActiveViews->FillViewpointList(gActiveViewsWindow->Controls(), available);
    }
    gActiveViewsOpen = 1;
    gActiveViewsWindow->Show(true);
    gActiveViewsWindow->Controls().SetFocus(IDC_ACTIVE_VIEWS_LIST);
    return true;
}

ModelessWindow* ActiveViewsWindow() { return gActiveViewsWindow.get(); }

void DestroyActiveViews() {
    gActiveViewsWindow.reset();
    gActiveViewsOpen = 0;
}
