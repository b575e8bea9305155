// The world information dialog (template 246 "Edit World Information",
// class CEditWInfoDlg, reporting CPersistentDialog) in its two roles:
//   - EDIT_W_HELP, the page editor of the world editor's World Information
//     command (editors/world/world_info.h): the data block is the page's
//     text, lines ended by CR, in the command's page buffer; Previous, Next,
//     Delete and Insert take the text back and end with their code, and the
//     command opens the dialog again on the new page;
//   - ALERT_HELP, the viewer of the world's information pages: the text
//     cannot be typed into; Delete, Insert and Cancel are hidden, the
//     caption is "World Information".
// Both grey Previous and Next from the disabled style bit of items 3 and 4
// of the engine's dialogue of their name.
//
// Taking the text: at most kInfoPageChars characters of the text control
// (fewer when the data block reaches less far), lines ended by CR again.
#pragma once

#include <cstdint>
#include <string>

#include "shell/core/dialogue_bridge.h"

enum : int32_t {
    IDD_WORLD_INFO = 246,
    IDC_INFO_TEXT = 1695,
    IDC_INFO_PREVIOUS = 1897,
    IDC_INFO_NEXT = 1898,
    IDC_INFO_DELETE = 1899,
    IDC_INFO_INSERT = 1900,
};
constexpr int32_t kInfoPageChars = 32000;
extern const T_DLGTEMPLATE kWorldInfoTemplate;

class WorldInfoDialog : public BridgeDialog {
public:
    explicit WorldInfoDialog(bool editing) : editing_(editing) {}
    const char* ClassName() const override { return "CPersistentDialog"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::PersistentDialog; }
    void OnInit(DialogControls& controls) override;
    bool OnCommand(DialogControls& controls, int32_t id, int32_t* endCode) override;
    bool Editing() const { return editing_; }

private:
    void TakeText(DialogControls& controls);
    bool editing_;
};

// Makes the dialog available to the bridge for both names.
void RegisterWorldInfoDialog();
