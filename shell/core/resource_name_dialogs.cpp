/*
 * Serves two small modal dialogs that each edit one text field inside the engine's data block. A
 * descriptor gives the class name, template, edit control, offset and length limit, so a single
 * dialog class and a single launch routine cover both. The text is read from the block when the
 * dialog opens and written back on OK, and the outcome goes to gDialogueResult.
 */
#include "shell/core/resource_name_dialogs.h"

#include <cstring>

#include "engine/dialogue/resources.h"
#include "engine/shell_services.h"
#include "shell/core/dialogue_bridge.h"
#include "shell/core/shell_state.h"

const T_TEXTFIELDDIALOG kDialogueNameDialog = {"CDialogueNameDialog", IDD_DIALOGUE_NAME, IDC_DIALOGUE_NAME,
                                               kDialogueNameAt, kDialogueNameChars};
const T_TEXTFIELDDIALOG kFocusKeyDialog = {"CSetFocusKeyDialog", IDD_FOCUS_KEY, IDC_FOCUS_KEY, kFocusKeyAt,
                                           kFocusKeyChars};

namespace {

const T_DLGTEMPLATE kDialogueNameTemplate = {
    IDD_DIALOGUE_NAME,
    "Dialog Name",
    186,
    46,
    8,
    "Sans Serif",
    {
        {T_CONTROLKIND::Static, -1, "&Name", 7, 9, 30, 8},
        {T_CONTROLKIND::Edit, IDC_DIALOGUE_NAME, "", 40, 7, 139, 12},
        {T_CONTROLKIND::DefPushButton, IDOK, "OK", 78, 26, 47, 14},
        {T_CONTROLKIND::PushButton, IDCANCEL, "Cancel", 132, 26, 47, 14},
    },
};

const T_DLGTEMPLATE kFocusKeyTemplate = {
    IDD_FOCUS_KEY,
    "Set Focus Key",
    140,
    46,
    8,
    "Sans Serif",
    {
        {T_CONTROLKIND::Static, -1, "Focus &Key  Alt +", 7, 9, 64, 8},
        {T_CONTROLKIND::Edit, IDC_FOCUS_KEY, "", 74, 7, 20, 12},
        {T_CONTROLKIND::DefPushButton, IDOK, "OK", 32, 26, 47, 14},
        {T_CONTROLKIND::PushButton, IDCANCEL, "Cancel", 86, 26, 47, 14},
    },
};

// Anything but the name dialog gets the focus key template, so a third descriptor would need its
// own case here.
const T_DLGTEMPLATE& TemplateOf(const T_TEXTFIELDDIALOG& d) {
    return d.templateNumber == IDD_DIALOGUE_NAME ? kDialogueNameTemplate : kFocusKeyTemplate;
}

class TextFieldDialog : public BridgeDialog {
public:
    // The descriptor is held by reference and must outlive the dialog; the callers here pass the
    // two file-level constants.
    explicit TextFieldDialog(const T_TEXTFIELDDIALOG& d) : d_(d) {}
    const char* ClassName() const override { return d_.className; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::PersistentDialog; }
    void OnInit(DialogControls& c) override {
        // The block pointer is taken once, at opening, and OK writes through this same pointer.
        block_ = static_cast<uint8_t*>(gDialogueData);
        c.LimitText(d_.edit, d_.chars);
        c.SetText(d_.edit, TextFieldOfBlock(d_, block_));
        c.SetFocus(d_.edit);
    }
    bool OnCommand(DialogControls& c, int32_t id, int32_t* endCode) override {
        if (id == IDCANCEL) {
            gDialogueResult = int32_t(RESULT_CANCEL);
        } else if (id == IDOK) {
            // Text that is too long keeps the dialog open: neither the result nor the end code is
            // set, and the block is unchanged.
            if (!StoreTextField(d_, block_, c.Text(d_.edit))) return false;
            gDialogueResult = int32_t(RESULT_OK);
        } else {
            return false;
        }
        *endCode = id;
        return true;
    }

private:
    const T_TEXTFIELDDIALOG& d_;
    uint8_t* block_ = nullptr;
};

std::unique_ptr<BridgeDialog> MakeName(const char*) { return std::make_unique<TextFieldDialog>(kDialogueNameDialog); }
std::unique_ptr<BridgeDialog> MakeFocusKey(const char*) { return std::make_unique<TextFieldDialog>(kFocusKeyDialog); }

// Constructed without a parent, run modally, destroyed.
void Launch(const T_TEXTFIELDDIALOG& d) {
    // Cancel is set beforehand, so a missing runner, or a dialog that ends without OK, reads as
    // cancelled.
    gDialogueResult = int32_t(RESULT_CANCEL);
    TextFieldDialog dialog(d);
    if (DialogRunner* runner = CurrentDialogRunner()) runner->RunModal(TemplateOf(d), dialog);
}
void LaunchName(const char*) { Launch(kDialogueNameDialog); }
void LaunchFocusKey(const char*) { Launch(kFocusKeyDialog); }

}  // namespace

std::string TextFieldOfBlock(const T_TEXTFIELDDIALOG& d, const uint8_t* block) {
    if (!block) return {};
    const char* text = reinterpret_cast<const char*>(block + d.at);
    // The length is capped at d.chars, so a field without a terminator cannot make the read run on
    // into the bytes behind it.
    return std::string(text, strnlen(text, size_t(d.chars)));
}

// Text of exactly d.chars characters is accepted and its terminator goes one byte further, so the
// field needs d.chars + 1 bytes: with a limit of 8, bytes 0 to 8 from d.at. Without a block,
// fitting text still returns true and nothing is stored.
bool StoreTextField(const T_TEXTFIELDDIALOG& d, uint8_t* block, const std::string& text) {
    if (text.size() > size_t(d.chars)) return false;
    if (block) {
        std::memcpy(block + d.at, text.data(), text.size());
        block[d.at + int32_t(text.size())] = 0;
    }
    return true;
}

void RegisterResourceNameDialogs() {
    RegisterBridgeDialog({kDialogueNameDialog.className, &kDialogueNameTemplate, MakeName, LaunchName});
    RegisterBridgeDialog({kFocusKeyDialog.className, &kFocusKeyTemplate, MakeFocusKey, LaunchFocusKey});
}
