// "Active Viewpoints" (dialog 176): a modeless window beside the view that
// lists the viewpoints the current world offers ("View %d", numbered from 1)
// and goes to the one the user picks. One window serves the whole run: the
// view's "Select Viewpoint..." command makes it on first use, shows it and
// fills its list; given again while the window is open, the command only
// refills the list and focuses the window. "Close" hides it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "shell/core/dialog_framework.h"

enum : int32_t {
    IDD_ACTIVE_VIEWS = 176,
    IDC_ACTIVE_VIEWS_LIST = 1688,
};
constexpr int32_t kViewpointSlots = 100;
extern const T_DLGTEMPLATE kActiveViewsTemplate;

class CActiveViews : public DialogModel {
public:
    const char* ClassName() const override { return "CActiveViews"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    void OnInit(DialogControls& controls) override;
    bool OnCommand(DialogControls& controls, int32_t id, int32_t* endCode) override;
    // Lists every viewpoint j (ascending) whose availability entry is not 0.
    void FillViewpointList(DialogControls& controls, const int32_t available[kViewpointSlots]);
    // The viewpoint numbers of the rows, in row order.
    const std::vector<int32_t>& Rows() const { return rows_; }

private:
    std::vector<int32_t> rows_;
};

// 1 while the window is open.
extern int32_t gActiveViewsOpen;
// The view's "Select Viewpoint..." command over the frame's availability of
// the 100 viewpoints. False when the runner has no modeless windows.
bool SelectViewpointCommand(const int32_t available[kViewpointSlots]);
// The window (null before its first use); for the view's teardown and tests.
ModelessWindow* ActiveViewsWindow();
void DestroyActiveViews();
