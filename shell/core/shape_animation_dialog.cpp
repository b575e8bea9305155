/*
 * Shows the three numbers of an animation block and turns one button press into one command for
 * the caller. LaunchShapeAnimation builds a fresh dialog for each run, so the constructor picks up
 * the block as the last command left it. OnCommand ends the run with the button's code from
 * kButtons, and the launcher passes that code on in gDialogueResult. The block is read and never
 * written here.
 */
#include "shell/core/shape_animation_dialog.h"

#include <memory>
#include <string>

#include "editors/shape/shape_codes.h"
#include "engine/core/bytes.h"
#include "engine/dialogue/resources.h"
#include "engine/shell_services.h"
#include "shell/core/dialog_bases.h"
#include "shell/core/shell_state.h"

namespace {

using K = T_CONTROLKIND;
// The data block: byte current cell, byte cells, int16 marked cell.
constexpr int32_t kCurrentAt = 0, kCellsAt = 1, kMarkedAt = 2, kBlockBytes = 4;

// Pairs a button with the code that ends the dialog. A code must differ from IDOK and IDCANCEL,
// which the launcher translates into its own results.
struct T_ANIMBUTTON {
    int32_t id;
    uint32_t code;
};
constexpr T_ANIMBUTTON kButtons[] = {
    {IDC_ANIM_PREVIOUS, SHAPECMD_PREVIOUS_CELL},      {IDC_ANIM_NEXT, SHAPECMD_NEXT_CELL},
    {IDC_ANIM_MARK, SHAPECMD_MARK_CELL},              {IDC_ANIM_COPY, SHAPECMD_COPY_MARKED_CELL},
    {IDC_ANIM_TWEEN, SHAPECMD_TWEEN_CELLS},           {IDC_ANIM_DELETE, SHAPECMD_DELETE_CELL},
    {IDC_ANIM_FIRST, SHAPECMD_INSERT_CELL_FIRST},     {IDC_ANIM_BEFORE, SHAPECMD_INSERT_CELL_BEFORE},
    {IDC_ANIM_AFTER, SHAPECMD_INSERT_CELL_AFTER},     {IDC_ANIM_LAST, SHAPECMD_INSERT_CELL_LAST},
};

class ShapeAnimationDialog : public BridgeDialog {
public:
    // Copies the numbers out once. Without a block, or with less than four bytes of room, all
    // three stay 0 and the dialog still opens.
    ShapeAnimationDialog() {
        if (const auto* block = static_cast<const uint8_t*>(gDialogueData); block && DialDataRoom(block) >= kBlockBytes) {
            current_ = block[kCurrentAt];
            cells_ = block[kCellsAt];
            marked_ = LoadI16(block, kMarkedAt);
        }
    }
    const char* ClassName() const override { return "CEditSAnim"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::PersistentDialog; }
    void OnInit(DialogControls& c) override {
        c.SetText(IDC_ANIM_CURRENT, std::to_string(current_));
        c.SetText(IDC_ANIM_CELLS, std::to_string(cells_));
        c.SetText(IDC_ANIM_MARKED, std::to_string(marked_));
    }
    // The three ways out differ in what happens to the window position: Cancel leaves the
    // remembered one alone, Close resets it, and a command button stores the present one so that
    // the next run can open there. An unknown id keeps the dialog open.
    bool OnCommand(DialogControls& c, int32_t id, int32_t* endCode) override {
        const T_RECT32 r = c.WindowRect();
        if (id == IDCANCEL) {
            *endCode = IDCANCEL;
            return true;
        }
        if (id == IDOK) {
            ResetPersistentPosition();
            *endCode = IDOK;
            return true;
        }
        for (const T_ANIMBUTTON& b : kButtons)
            if (b.id == id) {
                RememberPosition(r.left, r.top);
                *endCode = int32_t(b.code);
                return true;
            }
        return false;
    }

private:
    int32_t current_ = 0, cells_ = 0, marked_ = 0;
};

std::unique_ptr<BridgeDialog> MakeShapeAnimation(const char*) { return std::make_unique<ShapeAnimationDialog>(); }

void LaunchShapeAnimation(const char*) {
    // Set first, so that a missing runner is answered as Cancel.
    gDialogueResult = int32_t(RESULT_CANCEL);
    DialogRunner* runner = CurrentDialogRunner();
    if (!runner) return;
    ShapeAnimationDialog dialog;
    const int32_t end = runner->RunModal(kShapeAnimationTemplate, dialog);
    // Command codes are passed on as they are.
    gDialogueResult = end == IDOK ? int32_t(RESULT_OK) : end == IDCANCEL ? int32_t(RESULT_CANCEL) : end;
}

// All command buttons share one size. At 50 units wide, the columns at 7, 61, 115 and 169 leave
// gaps of 4.
T_DLGCONTROL Button(int32_t id, const char* text, int16_t x, int16_t y) { return {K::PushButton, id, text, x, y, 50, 14}; }

}  // namespace

const T_DLGTEMPLATE kShapeAnimationTemplate = {
    IDD_SHAPE_ANIMATION, "Animation", 226, 118, 8, "Sans Serif",
    {
        {K::Static, -1, "Current cell:", 7, 7, 60, 8},
        {K::Static, IDC_ANIM_CURRENT, "", 70, 7, 30, 8},
        {K::Static, -1, "Cells:", 7, 19, 60, 8},
        {K::Static, IDC_ANIM_CELLS, "", 70, 19, 30, 8},
        {K::Static, -1, "Marked cell:", 7, 31, 60, 8},
        {K::Static, IDC_ANIM_MARKED, "", 70, 31, 30, 8},
        Button(IDC_ANIM_PREVIOUS, "&Previous", 7, 46),
        Button(IDC_ANIM_NEXT, "&Next", 61, 46),
        Button(IDC_ANIM_MARK, "&Mark", 115, 46),
        Button(IDC_ANIM_COPY, "Cop&y", 7, 64),
        Button(IDC_ANIM_TWEEN, "'&Tween", 61, 64),
        Button(IDC_ANIM_DELETE, "&Delete", 115, 64),
        {K::Static, -1, "Insert a cell:", 7, 84, 60, 8},
        Button(IDC_ANIM_FIRST, "&First", 7, 96),
        Button(IDC_ANIM_BEFORE, "&Before", 61, 96),
        Button(IDC_ANIM_AFTER, "Afte&r", 115, 96),
        Button(IDC_ANIM_LAST, "&Last", 169, 96),
        {K::DefPushButton, IDOK, "Close", 169, 7, 50, 14},
    },
};

void RegisterShapeAnimationDialog() {
    RegisterBridgeDialog({"CEditSAnim", &kShapeAnimationTemplate, MakeShapeAnimation, LaunchShapeAnimation});
}
