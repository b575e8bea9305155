// The summary sheet "Edit Summary Information" that serves EDIT_COPYRGHT: one
// page, "Information" (page 238, class CEditWSummaryPage1), with the world's
// date, author, company, copyright, file name and description. The sheet has
// OK and Cancel only; its result is preset to 0x58000002 and becomes
// 0x58000001 when it ends with OK. "&Delete" answers 0x54000001 and ends it.
//
// Data block (gDialogueData), the fields the page shows (other bytes are not
// touched):
//   +0    uint8     day of the date
//   +1    uint8     month
//   +2    uint8     year - 1900
//   +4    char[32]  author
//   +36   char[32]  company
//   +68   char[32]  copyright text
//   +108  Ref32     the world's file name (shown only; 0: none)
//   +112  char[492] description, lines ended by CR
// A text field is read up to its terminator or its end, whichever comes
// first. OK stores each date field's number (low byte; a field holding no
// number stores 0), at most 31 characters and a terminator in each 32-byte
// text, and at most 491 characters and a terminator in the description
// (lines ended by CR again). Cancel leaves the block as it was.
#pragma once

#include <cstdint>

#include "shell/core/dialogue_bridge.h"

constexpr int32_t IDD_SUMMARY_INFORMATION = 238;
enum : int32_t {
    IDC_SUMMARY_DAY = 1125,
    IDC_SUMMARY_MONTH = 1450,
    IDC_SUMMARY_YEAR = 1723,
    IDC_SUMMARY_AUTHOR = 1023,
    IDC_SUMMARY_COMPANY = 1062,
    IDC_SUMMARY_COPYRIGHT = 1071,
    IDC_SUMMARY_FILENAME = 1301,
    IDC_SUMMARY_DESCRIPTION = 1132,
    IDC_SUMMARY_DELETE = 1128,
};
enum : int32_t {
    SUMMARY_DAY = 0,
    SUMMARY_MONTH = 1,
    SUMMARY_YEAR = 2,
    SUMMARY_AUTHOR = 4,
    SUMMARY_COMPANY = 36,
    SUMMARY_COPYRIGHT = 68,
    SUMMARY_FILENAME = 108,
    SUMMARY_DESCRIPTION = 112,
    kSummaryTextSize = 32,
    kSummaryDescriptionSize = 492,
    kSummaryBlockSize = SUMMARY_DESCRIPTION + kSummaryDescriptionSize,
};
constexpr const char* kSummaryCaption = "Edit Summary Information";
extern const T_DLGTEMPLATE kSummaryTemplate;

class SummaryDialog : public BridgeDialog {
public:
    const char* ClassName() const override { return "CPropertySheetWithQuestionMark"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::PropertySheetWithQuestionMark; }
    void OnInit(DialogControls& controls) override;
    bool OnCommand(DialogControls& controls, int32_t id, int32_t* endCode) override;
};

// The launcher of the bridge's EDIT_COPYRGHT row.
void LaunchSummary(const T_BRIDGEROW& row, const char* name);
void RegisterSummaryDialog();
