/*
 * Serves four dialogs of number edits with one class, driven by the table kDialogs, which ties a
 * dialog class to its template and its edits. LaunchImageValue finds the row for a dialogue name,
 * checks the block at gDialogueData and runs an ImageValueDialog on it. The dialog copies the
 * block's numbers when it is built and writes them back only after every edit has passed its
 * check.
 */
#include "shell/core/image_value_dialogs.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/bytes.h"
#include "engine/dialogue/resources.h"
#include "engine/shell_services.h"
#include "shell/core/dialog_behaviour.h"
#include "shell/core/dialogue_bridge.h"
#include "shell/core/shell_state.h"
#include "shell/core/world_dialogs.h"

namespace {

constexpr int32_t kMessageInformation = 1;
constexpr int32_t kMessageOk = 1;
constexpr int32_t kValueBytes = 2;

// The position in `edits` decides which int16 an edit stands for: entry i belongs to byte 2 * i of
// the block.
struct T_IMAGEVALUEDIALOG {
    const char* className;
    const T_DLGTEMPLATE* tmpl;
    std::vector<int32_t> edits;  // one per int16 of the block, in block order
};

using K = T_CONTROLKIND;
// A label is 8 units high and a field 12, so the 2 added to y centres the label on its field.
T_DLGCONTROL Label(const char* text, int16_t y) { return {K::Static, -1, text, 7, int16_t(y + 2), 60, 8}; }
T_DLGCONTROL Field(int32_t id, int16_t y) { return {K::Edit, id, "", 70, y, 50, 12}; }
// This edit is in no `edits` list, so it is neither filled nor checked.
T_DLGCONTROL Spare() { return {K::Edit, IDC_IMAGE_VALUE_SPARE, "", 70, 7, 10, 12, false}; }

// Number edits under their labels, with the buttons at the right.
T_DLGTEMPLATE Numbers(int32_t number, const char* caption, const std::vector<const char*>& labels,
                      const std::vector<int32_t>& ids, bool closeOnly) {
    // A row takes 17 units, so two labels give a height of 47 and four give 81. `labels` and `ids`
    // must have the same length, as one index runs through both.
    T_DLGTEMPLATE t{number, caption, 186, int16_t(13 + 17 * labels.size()), 8, "Sans Serif", {}};
    for (size_t i = 0; i < labels.size(); ++i) {
        t.controls.push_back(Label(labels[i], int16_t(7 + 17 * i)));
        t.controls.push_back(Field(ids[i], int16_t(7 + 17 * i)));
    }
    t.controls.push_back(Spare());
    if (closeOnly) {
        t.controls.push_back({K::DefPushButton, IDOK, "Close", 129, 7, 50, 14});
    } else {
        t.controls.push_back({K::DefPushButton, IDOK, "OK", 129, 7, 50, 14});
        t.controls.push_back({K::PushButton, IDCANCEL, "Cancel", 129, 24, 50, 14});
    }
    return t;
}

const T_DLGTEMPLATE kCreateTemplate = Numbers(IDD_IMAGE_CREATE_SIZE, "Create Image", {"&Width", "&Height"},
                                              {IDC_IMAGE_CREATE_WIDTH, IDC_IMAGE_CREATE_HEIGHT}, true);
const T_DLGTEMPLATE kRescaleTemplate = Numbers(IDD_IMAGE_RESCALE, "Rescale Image", {"&Width", "&Height"},
                                               {IDC_IMAGE_RESCALE_WIDTH, IDC_IMAGE_RESCALE_HEIGHT}, false);
const T_DLGTEMPLATE kCropTemplate =
    Numbers(IDD_IMAGE_CROP, "Crop to Size", {"&X Position", "&Y Position", "&Width", "&Height"},
            {IDC_IMAGE_CROP_X, IDC_IMAGE_CROP_Y, IDC_IMAGE_CROP_WIDTH, IDC_IMAGE_CROP_HEIGHT}, false);
const T_DLGTEMPLATE kHotspotTemplate = Numbers(IDD_IMAGE_HOTSPOT, "Hotspot", {"&X Position", "&Y Position"},
                                               {IDC_IMAGE_HOTSPOT_X, IDC_IMAGE_HOTSPOT_Y}, false);

// The edit ids repeat those given to Numbers above, and the two lists must agree. MakeImageValue
// falls back on the first row.
const T_IMAGEVALUEDIALOG kDialogs[] = {
    {"CEditPSize2Dlg", &kCreateTemplate, {IDC_IMAGE_CREATE_WIDTH, IDC_IMAGE_CREATE_HEIGHT}},
    {"CEditPScaleDlg", &kRescaleTemplate, {IDC_IMAGE_RESCALE_WIDTH, IDC_IMAGE_RESCALE_HEIGHT}},
    {"CEditPSizeDlg", &kCropTemplate, {IDC_IMAGE_CROP_X, IDC_IMAGE_CROP_Y, IDC_IMAGE_CROP_WIDTH, IDC_IMAGE_CROP_HEIGHT}},
    {"CEditPHotspDlg", &kHotspotTemplate, {IDC_IMAGE_HOTSPOT_X, IDC_IMAGE_HOTSPOT_Y}},
};

class ImageValueDialog : public BridgeDialog {
public:
    explicit ImageValueDialog(const T_IMAGEVALUEDIALOG& d) : d_(d) {
        const uint8_t* block = static_cast<const uint8_t*>(gDialogueData);
        // The block must have room for two bytes per edit, which LaunchImageValue checks before it
        // builds the dialog. Without a block the values are 0.
        for (size_t i = 0; i < d_.edits.size(); ++i) values_.push_back(block ? LoadI16(block, kValueBytes * i) : 0);
    }
    const char* ClassName() const override { return d_.className; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }

    void OnInit(DialogControls& c) override {
        for (size_t i = 0; i < d_.edits.size(); ++i) c.SetText(d_.edits[i], std::to_string(values_[i]));
        // front() needs at least one edit; each row of kDialogs has two or more.
        c.SetFocus(d_.edits.front());
    }

    bool OnCommand(DialogControls& c, int32_t id, int32_t* endCode) override {
        if (id == IDCANCEL) {
            *endCode = IDCANCEL;
            return true;
        }
        if (id != IDOK) return false;
        // The numbers are gathered apart, so a bad third field leaves values_ and the block as
        // they were, even though the first two were good. The first bad field gets the focus and
        // ends the check.
        std::vector<int32_t> typed(d_.edits.size());
        for (size_t i = 0; i < d_.edits.size(); ++i) {
            std::string message;
            if (!ParseIntegerField(c.Text(d_.edits[i]), kImageValueMin, kImageValueMax, &typed[i], &message)) {
                AlertBox(message.c_str(), kMessageInformation, kMessageOk);
                c.SetFocus(d_.edits[i]);
                return false;
            }
        }
        values_ = typed;
        // The accepted values go into the engine's block (one too short for
        // them is not touched).
        auto* block = static_cast<uint8_t*>(gDialogueData);
        // Four values need 8 bytes. The limit of 9999 fits in an int16_t, so the cast loses
        // nothing.
        if (block && DialDataRoom(block) >= int32_t(kValueBytes * values_.size()))
            for (size_t i = 0; i < values_.size(); ++i) StoreI16(block, kValueBytes * i, int16_t(values_[i]));
        *endCode = IDOK;
        return true;
    }

private:
    const T_IMAGEVALUEDIALOG& d_;
    std::vector<int32_t> values_;
};

const T_IMAGEVALUEDIALOG* ByClass(const char* className) {
    for (const T_IMAGEVALUEDIALOG& d : kDialogs)
        if (std::strcmp(d.className, className) == 0) return &d;
    return nullptr;
}
// Goes from the dialogue's name to its bridge row and from that row's class to the table here.
// Null when either step finds nothing.
const T_IMAGEVALUEDIALOG* ByName(const char* name) {
    const T_BRIDGEROW* row = FindBridgeRow(name);
    return row && row->dialogClass ? ByClass(row->dialogClass) : nullptr;
}

std::unique_ptr<BridgeDialog> MakeImageValue(const char* name) {
    const T_IMAGEVALUEDIALOG* d = ByName(name);
    return std::make_unique<ImageValueDialog>(d ? *d : kDialogs[0]);
}

// The result starts as a cancel, so each early return and a dismissed dialog answer that way; only
// IDOK replaces it.
void LaunchImageValue(const char* name) {
    gDialogueResult = DLGRESULT_CANCEL;
    const T_IMAGEVALUEDIALOG* d = ByName(name);
    auto* block = static_cast<uint8_t*>(gDialogueData);
    DialogRunner* runner = CurrentDialogRunner();
    // A block too short for the dialog's values is not touched.
    if (!d || !block || DialDataRoom(block) < int32_t(kValueBytes * d->edits.size()) || !runner) return;
    ImageValueDialog dialog(*d);
    if (runner->RunModal(*d->tmpl, dialog) != IDOK) return;
    gDialogueResult = int32_t(RESULT_OK);
}

}  // namespace

// The four classes share both functions, which tell them apart by the dialogue name they are
// given.
void RegisterImageValueDialogs() {
    for (const T_IMAGEVALUEDIALOG& d : kDialogs) RegisterBridgeDialog({d.className, d.tmpl, MakeImageValue, LaunchImageValue});
}
