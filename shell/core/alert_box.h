// The engine's alert box and the input flush after framework dialogs.
//
// Dialog template 177 (dialog units): 165 x 71, font 8; a centred text 1008
// at (4, 8) size 156 x 39; five push buttons 50 x 12 on the line y = 55:
// 1041 at x 2, 1042 at x 56, 1043 at x 111 (the three-button row), 1044 at
// x 26, 1045 at x 89 (the two-button row). The caption is always replaced by
// the alert's title.
//
// Buttons by kind (left to right, with their results):
//   1 and any kind outside 2..7: 1042 "&OK" OK
//   2:    1042 "&Cancel" Cancel
//   3, 4: 1044 "&OK" OK, 1045 "&Cancel" Cancel
//   5:    1041 "&OK" OK, 1042 "Continue" third, 1043 "&Cancel" Cancel
//   6:    1041 "&Save" OK, 1042 "&Discard" third, 1043 "&Cancel" Cancel
//   7:    1041 "&Remap" OK, 1042 "&Leave" third, 1043 "&Cancel" Cancel
// A shown button takes the low 16 bits of its result as its id (1, 2 or 3).
// Escape and the close box (id 2) answer OK when the kind is 1, else Cancel;
// a command whose code is no shown button's result is ignored.
#pragma once

#include <cstdint>
#include <string>

#include "shell/core/dialog_framework.h"

constexpr int32_t IDD_ALERT = 177;
enum : int32_t {
    IDC_ALERT_TEXT = 1008,
    IDC_ALERT_BUTTON1 = 1041,  // first of five: 1041 to 1045
};
constexpr int kAlertButtons = 5;
constexpr int32_t kAlertTitleMax = 255;
constexpr int32_t kAlertErrorTitleMax = 63;

extern const T_DLGTEMPLATE kAlertTemplate;

// The alert's state while it is on screen.
class AlertModel : public DialogModel {
public:
    AlertModel(const char* text, int32_t messageType, int32_t buttonKind);
    void OnInit(DialogControls& controls) override;
    bool OnCommand(DialogControls& controls, int32_t id, int32_t* endCode) override;

    const std::string& Title() const { return title_; }
    const std::string& Message() const { return message_; }
    int32_t MessageType() const { return type_; }
    int32_t ButtonKind() const { return kind_; }
    // Caption and result of button 1041 + i (result -1: not shown).
    const std::string& Caption(int i) const { return captions_[i]; }
    int32_t Result(int i) const { return results_[i]; }

private:
    std::string title_, message_;
    int32_t type_, kind_;
    std::string captions_[kAlertButtons];
    int32_t results_[kAlertButtons];
};

// After a framework dialog that served the engine closes: waiting keyboard
// and mouse input is dropped, and every byte of the keyboard device's
// key-state array becomes 4, so nothing meant for the dialog reaches the engine.
void FlushInputAfterDialog();
