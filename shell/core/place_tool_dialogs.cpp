/*
 * Runs the move and rotate boxes, which stay open while the engine's tool carries out their
 * commands. Each box keeps the address of the tool block it was opened with and touches the block
 * only while gDialogueData still points there. Arrow clicks from OnCommand and held arrows found
 * by ReadArrows meet in T_ARROWS, which turns them into one held command and puts it in
 * gDialogueResult. Steps, options and angles travel through the block, and the functions at the
 * end convert between field text, degrees and 16-bit angles.
 */
#include "shell/core/place_tool_dialogs.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "editors/world/world_place_tools.h"
#include "editors/world/world_codes.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/resources.h"
#include "engine/shell_services.h"
#include "shell/core/dialog_behaviour.h"
#include "shell/core/dialogue_bridge.h"
#include "shell/core/shell_state.h"

// Raised by arrows, step buttons and the Undo, Parent and Center commands. While it is set,
// AfterPoll rewrites the angle fields; the dialog itself does not lower it.
int32_t gRotBoxRefresh;
// Zero until the Rotate box first opens. That first opening shows a step of 45.0, later ones the
// step word in front of the block.
int32_t gRotBoxOpenedBefore;

namespace placedialogs {

constexpr uint32_t kShowGroupObjectsBit = 0x4000;
constexpr double kFullTurnDegrees = 360.0;
// A full turn fills 16 bits, so 45 degrees are 8192 units and one unit is about 0.0055 degrees.
constexpr double kFullTurnUnits = 65536.0;

// Ties an arrow button to the command it gives. No code may be 0, since 0 stands for no arrow
// held.
struct T_ARROW {
    int32_t id;
    int32_t code;
};
// The codes count up from WORLDCMD_NUDGE_FIRST in the order top, bottom, left, right, up, down.
// Lookups go by id, so the rows may be moved but each must keep its own code.
constexpr T_ARROW kMoveArrows[6] = {
    {IDC_MOVBOX_ARROW_TOP, int32_t(WORLDCMD_NUDGE_FIRST)},
    {IDC_MOVBOX_ARROW_BOTTOM, int32_t(WORLDCMD_NUDGE_FIRST + 1)},
    {IDC_MOVBOX_ARROW_LEFT, int32_t(WORLDCMD_NUDGE_FIRST + 2)},
    {IDC_MOVBOX_ARROW_RIGHT, int32_t(WORLDCMD_NUDGE_FIRST + 3)},
    {IDC_MOVBOX_ARROW_UP, int32_t(WORLDCMD_NUDGE_FIRST + 4)},
    {IDC_MOVBOX_ARROW_DOWN, int32_t(WORLDCMD_NUDGE_FIRST + 5)},
};
constexpr T_ARROW kRotateArrows[6] = {
    {IDC_ROTBOX_X_MINUS, int32_t(ROTBOX_X_MINUS)}, {IDC_ROTBOX_X_PLUS, int32_t(ROTBOX_X_PLUS)},
    {IDC_ROTBOX_Y_PLUS, int32_t(ROTBOX_Y_PLUS)},   {IDC_ROTBOX_Y_MINUS, int32_t(ROTBOX_Y_MINUS)},
    {IDC_ROTBOX_Z_MINUS, int32_t(ROTBOX_Z_MINUS)}, {IDC_ROTBOX_Z_PLUS, int32_t(ROTBOX_Z_PLUS)},
};
struct T_STEPRADIO {
    int32_t id;
    int32_t value;
};
constexpr T_STEPRADIO kMoveSteps[6] = {
    {IDC_MOVBOX_STEP_1, 1},         {IDC_MOVBOX_STEP_10, 10},       {IDC_MOVBOX_STEP_100, 100},
    {IDC_MOVBOX_STEP_1K, 1000},     {IDC_MOVBOX_STEP_10K, 10000},   {IDC_MOVBOX_STEP_100K, 100000},
};
// The step is kept as text because it goes straight into the edit field, from where StoreStep
// converts it.
struct T_DEGREERADIO {
    int32_t id;
    const char* text;
};
constexpr T_DEGREERADIO kRotateSteps[4] = {
    {IDC_ROTBOX_STEP_1, "1.0"}, {IDC_ROTBOX_STEP_5, "5.0"}, {IDC_ROTBOX_STEP_15, "15.0"}, {IDC_ROTBOX_STEP_45, "45.0"}};
// Indexed by tab_, so the order has to follow the tab numbers and the titles in the template:
// Move, Expand, Shrink.
constexpr int16_t kTabOffsets[3] = {kMoveBoxOffsetMove, kMoveBoxOffsetExpand, kMoveBoxOffsetShrink};

const T_DLGTEMPLATE kMoveBoxTemplate = {
    IDD_MOVE_BOX,
    "Position and Size",
    196,
    150,
    8,
    "Sans Serif",
    {
        {T_CONTROLKIND::Tabs, IDC_MOVBOX_TAB, "Move\tExpand\tShrink", 7, 3, 112, 14},
        {T_CONTROLKIND::ArrowButton, IDC_MOVBOX_ARROW_TOP, "^", 34, 20, 20, 20},
        {T_CONTROLKIND::ArrowButton, IDC_MOVBOX_ARROW_LEFT, "<", 12, 42, 20, 20},
        {T_CONTROLKIND::ArrowButton, IDC_MOVBOX_ARROW_RIGHT, ">", 56, 42, 20, 20},
        {T_CONTROLKIND::ArrowButton, IDC_MOVBOX_ARROW_BOTTOM, "v", 34, 64, 20, 20},
        {T_CONTROLKIND::Static, -1, "Y", 86, 47, 8, 10},
        {T_CONTROLKIND::ArrowButton, IDC_MOVBOX_ARROW_UP, "/\\", 96, 20, 20, 20},
        {T_CONTROLKIND::ArrowButton, IDC_MOVBOX_ARROW_DOWN, "\\/", 96, 64, 20, 20},
        {T_CONTROLKIND::CheckBox, IDC_MOVBOX_AFFECT_CHILDREN, "&Affect Children", 124, 20, 68, 10},
        {T_CONTROLKIND::CheckBox, IDC_MOVBOX_COLLISIONS, "Co&llisions", 124, 32, 68, 10},
        {T_CONTROLKIND::CheckBox, IDC_MOVBOX_GROUPS, "&Groups", 124, 44, 68, 10},
        {T_CONTROLKIND::PushButton, IDC_MOVBOX_PARENT, "&Parent", 124, 58, 32, 13},
        {T_CONTROLKIND::PushButton, IDC_MOVBOX_WRAP, "&Wrap", 160, 58, 32, 13},
        {T_CONTROLKIND::PushButton, IDC_MOVBOX_INCLUDE, "&Include", 124, 74, 32, 13},
        {T_CONTROLKIND::PushButton, IDC_MOVBOX_CLONE, "Clo&ne", 160, 74, 32, 13},
        {T_CONTROLKIND::GroupBox, -1, "Step", 7, 90, 182, 36},
        {T_CONTROLKIND::Edit, IDC_MOVBOX_STEP, "", 12, 100, 50, 12},
        {T_CONTROLKIND::RadioButton, IDC_MOVBOX_STEP_1, "1", 68, 100, 18, 10},
        {T_CONTROLKIND::RadioButton, IDC_MOVBOX_STEP_10, "10", 88, 100, 22, 10},
        {T_CONTROLKIND::RadioButton, IDC_MOVBOX_STEP_100, "100", 112, 100, 24, 10},
        {T_CONTROLKIND::RadioButton, IDC_MOVBOX_STEP_1K, "1k", 68, 112, 18, 10},
        {T_CONTROLKIND::RadioButton, IDC_MOVBOX_STEP_10K, "10k", 88, 112, 22, 10},
        {T_CONTROLKIND::RadioButton, IDC_MOVBOX_STEP_100K, "100k", 112, 112, 26, 10},
        {T_CONTROLKIND::PushButton, IDC_MOVBOX_UNDO, "&UNDO", 7, 131, 50, 14},
        {T_CONTROLKIND::DefPushButton, IDOK, "Close", 139, 131, 50, 14},
    },
};

// Close stores the three angle fields in the block before ending. Cancel and Delete end without
// doing so.
const T_DLGTEMPLATE kRotateBoxTemplate = {
    IDD_ROTATE_BOX,
    "Rotate",
    196,
    146,
    8,
    "Sans Serif",
    {
        {T_CONTROLKIND::ArrowButton, IDC_ROTBOX_Z_MINUS, "(", 12, 8, 20, 20},
        {T_CONTROLKIND::ArrowButton, IDC_ROTBOX_X_MINUS, "^", 34, 8, 20, 20},
        {T_CONTROLKIND::ArrowButton, IDC_ROTBOX_Z_PLUS, ")", 56, 8, 20, 20},
        {T_CONTROLKIND::ArrowButton, IDC_ROTBOX_Y_PLUS, "<", 12, 30, 20, 20},
        {T_CONTROLKIND::ArrowButton, IDC_ROTBOX_Y_MINUS, ">", 56, 30, 20, 20},
        {T_CONTROLKIND::ArrowButton, IDC_ROTBOX_X_PLUS, "v", 34, 52, 20, 20},
        {T_CONTROLKIND::Static, -1, "&X", 86, 10, 10, 10},
        {T_CONTROLKIND::Edit, IDC_ROTBOX_X, "", 98, 8, 44, 12},
        {T_CONTROLKIND::Static, -1, "&Y", 86, 26, 10, 10},
        {T_CONTROLKIND::Edit, IDC_ROTBOX_Y, "", 98, 24, 44, 12},
        {T_CONTROLKIND::Static, -1, "&Z", 86, 42, 10, 10},
        {T_CONTROLKIND::Edit, IDC_ROTBOX_Z, "", 98, 40, 44, 12},
        {T_CONTROLKIND::PushButton, IDC_ROTBOX_UNDO, "&UNDO", 148, 8, 42, 13},
        {T_CONTROLKIND::PushButton, IDC_ROTBOX_PARENT, "&Parent", 148, 24, 42, 13},
        {T_CONTROLKIND::PushButton, IDC_ROTBOX_CENTRE, "C&enter", 148, 40, 42, 13},
        {T_CONTROLKIND::PushButton, IDC_ROTBOX_DELETE, "&Delete", 148, 56, 42, 13},
        {T_CONTROLKIND::GroupBox, -1, "Step ( Degrees)", 7, 78, 182, 38},
        {T_CONTROLKIND::Edit, IDC_ROTBOX_STEP, "", 12, 90, 50, 12},
        {T_CONTROLKIND::RadioButton, IDC_ROTBOX_STEP_1, "1", 70, 90, 24, 10},
        {T_CONTROLKIND::RadioButton, IDC_ROTBOX_STEP_5, "5", 96, 90, 24, 10},
        {T_CONTROLKIND::RadioButton, IDC_ROTBOX_STEP_15, "15", 122, 90, 26, 10},
        {T_CONTROLKIND::RadioButton, IDC_ROTBOX_STEP_45, "45", 150, 90, 26, 10},
        {T_CONTROLKIND::DefPushButton, IDOK, "Close", 84, 126, 50, 14},
        {T_CONTROLKIND::PushButton, IDCANCEL, "Cancel", 139, 126, 50, 14},
    },
};

// The held-arrow bookkeeping both boxes share: a poll that finds an arrow
// held makes it the held command and this poll's result; the first poll
// that finds none after that clears the held command; a click that came and
// went between two polls is handed on as one click. A press that no poll saw
// before is fresh: its repeat waits the repeat delay again, even when no
// poll came between it and the last press's release (two quick clicks).
struct T_ARROWS {
    bool sawHeld = false;     // a poll found the press held down
    bool clickHeld = false;   // a click is being handed on as the held command
    bool freshPress = false;  // this poll found a press no poll saw before
    bool released = false;    // an arrow was let go since the last poll
    // The code of a click no poll has handed on yet, 0 for none. A second click before the next
    // poll replaces the first.
    int32_t pendingClick = 0;

    // The code of the arrow held now (0 none).
    static int32_t HeldCode(DialogControls& c, const T_ARROW (&arrows)[6]) {
        // With more than one arrow held, the first in the table wins.
        for (const T_ARROW& a : arrows)
            if (c.Held(a.id)) return a.code;
        return 0;
    }
    // This poll's held command (0 none): the arrow held now, else a click
    // that came and went since the last poll (handed on once), else the
    // held word as the button left it. While a command is held it is this
    // poll's result, as the pressed button's repaint gives it.
    int32_t Read(DialogControls& c, const T_ARROW (&arrows)[6], int32_t& held) {
        const int32_t code = HeldCode(c, arrows);
        // A press is fresh when no poll saw one before, when another arrow is held now, or when an
        // arrow was let go in between. The last case catches two quick presses of the same arrow,
        // where the code equals the held one and only the release tells them apart.
        freshPress = code != 0 && (!sawHeld || code != held || released);
        released = false;
        if (code != 0) {
            held = code;
            sawHeld = true;
            clickHeld = false;
            // A real press replaces a waiting click, so the same push does not give its command
            // twice.
            pendingClick = 0;
        } else if (sawHeld || clickHeld) {
            // Clears only a command that a poll here had set. A value put into the held word by
            // other code stays until something else changes it.
            held = 0;
            sawHeld = clickHeld = false;
        }
        // Comes after the clearing above, so a click can follow directly on a finished press. A
        // quick click runs like this: Click stores the code, the next poll makes it the held
        // command, and the poll after that sets the word back to 0. freshPress stays false for
        // such a click.
        if (pendingClick != 0 && held == 0) {
            held = pendingClick;
            gHeldButtonRepeats = 1;
            clickHeld = true;
            pendingClick = 0;
        }
        if (held != 0) gDialogueResult = held;
        return held;
    }
    // A click on an arrow: counted unless a poll saw this press held (the
    // held press gave its commands already).
    bool Click(int32_t id, const T_ARROW (&arrows)[6]) {
        for (const T_ARROW& a : arrows)
            if (a.id == id) {
                // After a long hold sawHeld is true, so the click that ends it adds no extra
                // command. The release is noted either way.
                if (!sawHeld) pendingClick = a.code;
                released = true;
                return true;
            }
        return false;
    }
};

// Cuts a text to the length the edit fields are limited to, so a longer text converts as the field
// could have held it.
std::string Clip(const std::string& s) { return s.substr(0, kBoxFieldChars); }

// ---- Position and Size ---------------------------------------------------------------------------

class MoveBoxDialog : public BoxDialog {
public:
    const char* ClassName() const override { return kMoveBoxClass; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }

    void OnInit(DialogControls& c) override {
        // Remembered so that Block() can tell later whether the tool still works on the same data.
        block_ = static_cast<uint8_t*>(gDialogueData);
        tab_ = MOVBOX_TAB_MOVE;
        c.SetListRow(IDC_MOVBOX_TAB, MOVBOX_TAB_MOVE);
        c.SetCheck(IDC_MOVBOX_STEP_1K, true);
        c.SetCheck(IDC_MOVBOX_AFFECT_CHILDREN, true);
        c.SetCheck(IDC_MOVBOX_COLLISIONS, true);
        c.LimitText(IDC_MOVBOX_STEP, int32_t(kBoxFieldChars));
        ShowStep(c);
        // Shows the state of the world setting. A click on the box only sends MOVBOX_GROUPS and
        // leaves the flag to the command's handler.
        c.SetCheck(IDC_MOVBOX_GROUPS, (gWorldConfigFlags & kShowGroupObjectsBit) != 0);
    }

    bool OnCommand(DialogControls& c, int32_t id, int32_t* endCode) override {
        // Both buttons end the box the same way with an OK result. Steps and options are already
        // in the block by then, so there is nothing to take back.
        if (id == IDOK || id == IDCANCEL) {
            gDialogueResult = doneFlag = DLGRESULT_OK;
            gEditorDialogWnd = 0;
            *endCode = IDOK;
            return true;
        }
        // The click gives no command yet. It waits in arrows_ until ReadArrows hands it on.
        if (arrows_.Click(id, kMoveArrows)) return false;
        for (const T_STEPRADIO& r : kMoveSteps)
            if (id == r.id && Block()) {
                // Stored first, because ShowStep takes its text from the block.
                StoreI32(Block(), MOVBOX_STEP, r.value);
                ShowStep(c);
            }
        switch (id) {
            case IDC_MOVBOX_AFFECT_CHILDREN:
                // The bit means the opposite of the check box: a checked box clears it.
                SetOption(MOVBOX_OPT_CHILDREN_STAY, !c.Checked(id));
                break;
            case IDC_MOVBOX_COLLISIONS:
                SetOption(MOVBOX_OPT_COLLISIONS, c.Checked(id));
                break;
            case IDC_MOVBOX_GROUPS: gDialogueResult = int32_t(MOVBOX_GROUPS); break;
            case IDC_MOVBOX_PARENT: gDialogueResult = int32_t(MOVBOX_PARENT); break;
            case IDC_MOVBOX_WRAP: gDialogueResult = int32_t(MOVBOX_WRAP); break;
            case IDC_MOVBOX_UNDO: gDialogueResult = int32_t(MOVBOX_UNDO); break;
            case IDC_MOVBOX_INCLUDE: gDialogueResult = int32_t(MOVBOX_INCLUDE); break;
            case IDC_MOVBOX_CLONE:
                // The Affect Children box also decides which command Clone sends.
                gDialogueResult = int32_t(c.Checked(IDC_MOVBOX_AFFECT_CHILDREN) ? WORLDCMD_CLONE : WORLDCMD_DUPLICATE_REPLACEMENT);
                break;
            default: break;
        }
        return false;
    }

    // Another tab: the arrows now move, expand or shrink.
    bool OnPageChange(DialogControls&, int32_t id, int32_t, int32_t to) override {
        // The range test guards kTabOffsets, which ReadArrows indexes with tab_.
        if (id == IDC_MOVBOX_TAB && to >= MOVBOX_TAB_MOVE && to <= MOVBOX_TAB_SHRINK) tab_ = to;
        return true;
    }

    void OnEditChange(DialogControls& c, int32_t id) override {
        if (id != IDC_MOVBOX_STEP || !Block()) return;
        // Runs on each edit, so half-typed text counts too: an empty field stores 0 and "12x"
        // stores 12.
        const int32_t step = BoxFieldInteger(c.Text(id));
        StoreI32(Block(), MOVBOX_STEP, step);
        // A radio button is checked only on an exact match. 100 checks the button for 100, while
        // 250 leaves all six unchecked.
        for (const T_STEPRADIO& r : kMoveSteps) c.SetCheck(r.id, r.value == step);
    }

    bool ReadArrows(DialogControls& c) override {
        // The offset is written at each poll with a held command, so a tab changed in the meantime
        // takes effect with the next poll.
        if (arrows_.Read(c, kMoveArrows, gMoveBoxHeldCommand) != 0 && Block())
            StoreI16(Block(), MOVBOX_ARROW_OFFSET, kTabOffsets[tab_]);
        return arrows_.freshPress;
    }

private:
    // The block while it is the tool's data block (null otherwise).
    uint8_t* Block() const { return block_ && gDialogueData == block_ ? block_ : nullptr; }
    void SetOption(uint16_t bit, bool on) {
        if (!Block()) return;
        const uint16_t o = LoadU16(Block(), MOVBOX_OPTIONS);
        // Only the given bit changes. The casts cut the int results back to the 16-bit option
        // word.
        StoreU16(Block(), MOVBOX_OPTIONS, on ? uint16_t(o | bit) : uint16_t(o & ~bit));
    }
    void ShowStep(DialogControls& c) {
        if (!Block()) return;
        // Long enough for the longest value, -2147483648, with its end mark.
        char text[16];
        std::snprintf(text, sizeof text, "%ld", long(LoadI32(Block(), MOVBOX_STEP)));
        c.SetText(IDC_MOVBOX_STEP, text);
    }

    uint8_t* block_ = nullptr;
    int tab_ = 0;
    T_ARROWS arrows_;
};

// ---- Rotate -----------------------------------------------------------------------------------------

class RotateBoxDialog : public BoxDialog {
public:
    const char* ClassName() const override { return kRotateBoxClass; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }

    void OnInit(DialogControls& c) override {
        block_ = static_cast<uint8_t*>(gDialogueData);
        char step[32] = "0";
        // The step word is read as signed so that a negative step comes back as typed: -45 degrees
        // are stored as 57344 and read as -8192, which shows -45 again. This has to happen before
        // ShowAngles, which overwrites the word.
        if (Block()) std::snprintf(step, sizeof step, "%f", LoadI16(StepWord(), 0) * kFullTurnDegrees / kFullTurnUnits);
        for (int32_t id : {IDC_ROTBOX_X, IDC_ROTBOX_Y, IDC_ROTBOX_Z, IDC_ROTBOX_STEP}) c.LimitText(id, int32_t(kBoxFieldChars));
        c.SetCheck(IDC_ROTBOX_STEP_45, true);
        // The field must be filled before ShowAngles, because that call stores the field into the
        // step word. An empty field would set the step to 0.
        c.SetText(IDC_ROTBOX_STEP, gRotBoxOpenedBefore ? std::string(step) : std::string("45.0"));
        ShowAngles(c);
        gRotBoxOpenedBefore = 1;
    }

    bool OnCommand(DialogControls& c, int32_t id, int32_t* endCode) override {
        if (id == IDOK) {
            if (Block()) {
                const int32_t fields[3] = {IDC_ROTBOX_X, IDC_ROTBOX_Y, IDC_ROTBOX_Z};
                // The angles are three 16-bit words in a row, X, Y and Z, hence the distance of 2
                // bytes.
                for (int i = 0; i < 3; ++i)
                    StoreU16(Block(), size_t(ROT_ANGLES + 2 * i), DegreesToAngle(BoxFieldDegrees(c.Text(fields[i]))));
                StoreStep(c);
            }
            return End(DLGRESULT_OK, endCode);
        }
        if (id == IDCANCEL) return End(DLGRESULT_CANCEL, endCode);
        // The end code is the same as for Cancel, so only gDialogueResult tells a deletion apart.
        if (id == IDC_ROTBOX_DELETE) return End(int32_t(ROTBOX_DELETE), endCode);
        if (arrows_.Click(id, kRotateArrows)) {
            gRotBoxRefresh = 1;
            return false;
        }
        for (const T_DEGREERADIO& r : kRotateSteps)
            if (id == r.id) {
                // Changes the text only. The raised refresh flag makes AfterPoll call ShowAngles,
                // which carries the new step into the step word.
                c.SetText(IDC_ROTBOX_STEP, r.text);
                gRotBoxRefresh = 1;
            }
        switch (id) {
            case IDC_ROTBOX_UNDO: gDialogueResult = int32_t(ROTBOX_UNDO), gRotBoxRefresh = 1; break;
            case IDC_ROTBOX_PARENT: gDialogueResult = int32_t(ROTBOX_PARENT), gRotBoxRefresh = 1; break;
            case IDC_ROTBOX_CENTRE: gDialogueResult = int32_t(ROTBOX_CENTRE), gRotBoxRefresh = 1; break;
            default: break;
        }
        return false;
    }

    bool ReadArrows(DialogControls& c) override {
        if (arrows_.Read(c, kRotateArrows, gRotBoxHeldCommand) != 0) {
            gRotBoxRefresh = 1;
            // Besides showing the turned angles, this stores the step field in the same poll as
            // the held command, so a step typed just before is used.
            ShowAngles(c);
        }
        return arrows_.freshPress;
    }
    void AfterPoll(DialogControls& c) override {
        if (gRotBoxRefresh) ShowAngles(c);
    }

private:
    // Null once gDialogueData points elsewhere, so a box left open does not write into another
    // tool's data.
    uint8_t* Block() const { return block_ && gDialogueData == block_ ? block_ : nullptr; }
    // The step word in front of the block (only while Block() is not null).
    uint8_t* StepWord() const { return block_ + ROTBOX_STEP; }
    // Sets the result and doneFlag to the same value and clears the dialog window handle, so each
    // way out leaves the same state behind.
    bool End(int32_t result, int32_t* endCode) {
        gDialogueResult = doneFlag = result;
        gEditorDialogWnd = 0;
        *endCode = result == DLGRESULT_OK ? IDOK : IDCANCEL;
        return true;
    }
    void StoreStep(DialogControls& c) {
        // Text that is no number stores a step of 0.
        if (Block()) StoreU16(StepWord(), 0, DegreesToAngle(BoxFieldDegrees(c.Text(IDC_ROTBOX_STEP))));
    }
    // The block's angles into the fields; the step field into the step word.
    void ShowAngles(DialogControls& c) {
        // Rewrites all three fields, so an angle typed but not yet confirmed is lost at the next
        // refresh.
        if (!Block()) return;
        c.SetText(IDC_ROTBOX_X, AngleText(LoadU16(Block(), ROT_ANGLES)));
        c.SetText(IDC_ROTBOX_Y, AngleText(LoadU16(Block(), ROT_ANGLES + 2)));
        c.SetText(IDC_ROTBOX_Z, AngleText(LoadU16(Block(), ROT_ANGLES + 4)));
        StoreStep(c);
    }

    uint8_t* block_ = nullptr;
    T_ARROWS arrows_;
};

std::unique_ptr<BridgeDialog> MakeMoveBox(const char*) { return std::make_unique<MoveBoxDialog>(); }
std::unique_ptr<BridgeDialog> MakeRotateBox(const char*) { return std::make_unique<RotateBoxDialog>(); }

}  // namespace placedialogs

int32_t BoxFieldInteger(const std::string& text) {
    // Reads the leading number only: "1k" gives 1, and text without a number gives 0.
    return int32_t(std::strtol(placedialogs::Clip(text).c_str(), nullptr, 10));
}

double BoxFieldDegrees(const std::string& text) {
    const double v = std::strtod(placedialogs::Clip(text).c_str(), nullptr);
    // strtod also accepts "inf" and "nan". They become 0 here, since DegreesToAngle could not turn
    // them into an integer.
    return std::isfinite(v) ? v : 0.0;
}

uint16_t DegreesToAngle(double degrees) {
    // The fraction is cut off towards zero: 1 degree is 182.04 units and becomes 182.
    const double units = std::trunc(degrees * placedialogs::kFullTurnUnits / placedialogs::kFullTurnDegrees);
    // Kept to 16 bits: the remainder of a full turn, negatives wrapping round.
    const double wrapped = std::fmod(units, placedialogs::kFullTurnUnits);
    // Examples: 450 degrees are 81920 units, with a remainder of 16384, the same as 90 degrees.
    // -90 degrees are -16384 units, and adding a full turn gives 49152. The value lies from 0 to
    // 65535 before the casts, so nothing is lost in them.
    return uint16_t(int32_t(wrapped < 0 ? wrapped + placedialogs::kFullTurnUnits : wrapped));
}

std::string AngleText(uint16_t angle) {
    char text[32];
    // The angle is unsigned, so the text runs from "0.00" to "359.99" and is never negative. 182
    // units are 0.9998 degrees and show as "1.00".
    std::snprintf(text, sizeof text, "%.2f", angle * placedialogs::kFullTurnDegrees / placedialogs::kFullTurnUnits);
    return text;
}

// The templates are registered by address, which works because they are constants that last as
// long as the program.
void RegisterPlaceToolDialogs() {
    RegisterBridgeDialog({kMoveBoxClass, &placedialogs::kMoveBoxTemplate, placedialogs::MakeMoveBox, nullptr});
    RegisterBridgeDialog({kRotateBoxClass, &placedialogs::kRotateBoxTemplate, placedialogs::MakeRotateBox, nullptr});
}
