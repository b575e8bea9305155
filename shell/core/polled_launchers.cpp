/*
 * Runs the engine's tool windows by polling: a launcher is called repeatedly, opens its window on
 * the first call, and on later calls turns what the user did into a code in gDialogueResult or
 * into changed settings. A Slot owns the dialog object and its window between calls. The dialogs
 * leave marks such as pressed, doneFlag and action while messages are pumped, and the launchers
 * read and clear them. Values shared with the engine travel through the block at gDialogueData,
 * and gEditorDialogWnd names the window that currently counts as the editor's dialog.
 */
#include "shell/core/polled_launchers.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "editors/world/pointer_tools.h"
#include "editors/world/world_view.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/view_record.h"
#include "engine/core/views.h"
#include "engine/core/undo.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/kpl/kpl_decompiler.h"
#include "engine/dialogue/resources.h"
#include "engine/shell_services.h"
#include "engine/world_editor_services.h"
#include "shell/core/dialog_behaviour.h"
#include "shell/core/shell_state.h"
#include "shell/core/view_step.h"

// LaunchBox takes a held command of 0 as no arrow down. gHeldButtonRepeats counts repeats still
// owed, which are sent one a poll even after the arrow was let go.
int32_t gRotBoxHeldCommand;
int32_t gMoveBoxHeldCommand;
int32_t gHeldButtonRepeats;
uint8_t gRotBoxPreviewPending;
int32_t gRotBoxPreviewRedraws;

int32_t PolledDialog::SliderPosition(DialogControls& controls, int32_t id) {
    // The position is read from the control's text as a decimal number: "45" gives 45, and a text
    // that does not start with a number gives 0.
    return int32_t(std::strtol(controls.Text(id).c_str(), nullptr, 10));
}

namespace {

// Stands in gDialogueResult for a poll without an event. A 0 there means that no answer has been
// set yet, which NothingIsMinusOne turns into this value.
constexpr int32_t kNothing = -1;
// Both marks are negative to stay apart from the control ids, such as IDOK, that pressed holds
// after a click.
constexpr int32_t kPressedNone = -1;
constexpr int32_t kPressedAwaitingPick = -2;

// ---- the data block -------------------------------------------------------------------------

uint8_t* Data() { return static_cast<uint8_t*>(gDialogueData); }

// The data block reaches `need` bytes from `offset` (which may lie before it).
bool Room(int32_t offset, int32_t need) {
    uint8_t* data = Data();
    if (!data) return false;
    // For an offset before the block the room must first reach the block itself. With offset -2
    // and need 4, the bytes counted from data - 2 must be at least 2, and then at least 4.
    if (offset < 0 && DialDataRoom(data + offset) < -offset) return false;
    return DialDataRoom(data + offset) >= need;
}

// The text a Ref32 field names, read no further than its engine block.
std::string RefText(Ref32 r) {
    const char* p = PtrAs<const char>(r);
    // A zero reference or a pointer outside the arena gives an empty text. The length is bounded
    // by the arena block, so a text without a terminator ends there.
    if (!r || !ArenaContains(p)) return {};
    return std::string(p, strnlen(p, ArenaBytesFrom(p)));
}

// The object's name, or "-1" for a negative number or one that names no object.
std::string ObjectNameOr(int32_t object) {
    const uint8_t* rec = object >= 0 ? FindObjectRecord(uint32_t(object), ATTR_STANDARD) : nullptr;
    if (!rec) return "-1";
    const int32_t length = LoadU16(rec, ATTRHEAD_LENGTH);
    std::string name;
    // The name ends at whichever comes first: the field's size, the length in the attribute head,
    // or a zero byte. A short record is therefore not read past its end.
    for (int32_t k = 0; k < STD_NAME_SIZE && STD_NAME + k < length && rec[STD_NAME + k]; ++k)
        name.push_back(char(rec[STD_NAME + k]));
    return name;
}

// ---- the window slot ------------------------------------------------------------------------

struct Slot {
    // The window is made with a reference to the dialog, so the dialog must outlive it. Close
    // keeps that order, and so does the order of these two fields, since members are destroyed
    // last to first.
    std::unique_ptr<PolledDialog> dialog;
    std::unique_ptr<ModelessWindow> window;

    // Tells whether the dialog object exists, not whether its window does. Open and Gone are both
    // true after the user destroyed the window, which is how the launchers notice it.
    bool Open() const { return dialog != nullptr; }
    bool Gone() const { return !window || !window->Exists(); }
    bool GoneOrHidden() const { return Gone() || !window->Visible(); }
    // The address of the window object, used as a token to compare with gEditorDialogWnd; 0 when
    // there is no window.
    uintptr_t Handle() const { return reinterpret_cast<uintptr_t>(window.get()); }
    DialogControls& Controls() { return window->Controls(); }
    // Destroys the window and deletes the dialog.
    void Close() {
        window.reset();
        dialog.reset();
    }
    // Ends the window that was the editor's dialog window: hidden first when
    // `hide`, destroyed, no dialog window left; a `result` other than 0 is
    // the engine's answer.
    void End(int32_t result, bool hide) {
        // With `hide` set the window pointer must not be null. With a `result` of 0 the code
        // already in gDialogueResult stands, which callers use after setting their own.
        if (hide) window->Show(false);
        Close();
        gEditorDialogWnd = 0;
        if (result != 0) gDialogueResult = result;
    }
};

// A new dialog of the class and its window (not shown); false, with the
// slot left empty, when the class, the runner or the window is missing or
// `prepare` refuses the dialog. `prepare` fills the dialog before its window
// is made.
bool Create(Slot& slot, const char* className, const char* name,
            const std::function<bool(PolledDialog&)>& prepare = {}) {
    const T_BRIDGEDIALOG* d = FindBridgeDialog(className);
    DialogRunner* runner = CurrentDialogRunner();
    if (!d || !d->make || !d->tmpl || !runner) return false;
    std::unique_ptr<BridgeDialog> made = d->make(name);
    auto* polled = dynamic_cast<PolledDialog*>(made.get());
    if (!polled) return false;
    if (prepare && !prepare(*polled)) return false;
    // Ownership moves to the slot after the cast and `prepare` have both succeeded; on the earlier
    // returns `made` still deletes the dialog.
    made.release();
    slot.dialog.reset(polled);
    // Set before the window is made, so that a value the dialog stores while its window is being
    // created is not overwritten.
    slot.dialog->pressed = kPressedNone;
    slot.window = runner->CreateModeless(*d->tmpl, *slot.dialog);
    if (!slot.window) {
        slot.dialog.reset();
        return false;
    }
    return true;
}

// Makes the slot's dialog and window (Create), lets `beforeShow` set it up
// and shows it as the editor's dialog window; false, with the slot empty,
// when it cannot be made.
bool OpenShown(Slot& slot, const T_BRIDGEROW& row, const char* name, const std::function<void(Slot&)>& beforeShow = {}) {
    if (!Create(slot, row.dialogClass, name)) return false;
    // Runs while the window is still hidden, so titles and controls are set before the user sees
    // them.
    if (beforeShow) beforeShow(slot);
    slot.window->Show(true);
    gEditorDialogWnd = slot.Handle();
    return true;
}

// A request to a window the user may destroy: the first request opens it;
// a later one that finds it destroyed ends it with OK. False when the
// request ends here (not made, or ended).
bool OpenOrEndDestroyed(Slot& slot, const T_BRIDGEROW& row, const char* name,
                        const std::function<void(Slot&)>& beforeShow = {}) {
    // A successful first request returns true, so the caller goes on to poll the new window in the
    // same call.
    if (!slot.Open()) return OpenShown(slot, row, name, beforeShow);
    if (!slot.Gone()) return true;
    slot.End(DLGRESULT_OK, false);
    return false;
}

// A new window for the slot's dialog object (the boxes keep theirs for the run).
bool Recreate(Slot& slot, const char* className) {
    const T_BRIDGEDIALOG* d = FindBridgeDialog(className);
    DialogRunner* runner = CurrentDialogRunner();
    if (!d || !d->tmpl || !runner) return false;
    // The old window goes first, so that two windows do not share one dialog object. If the new
    // one cannot be made, the dialog stays in the slot without a window and the next request can
    // try again.
    slot.window.reset();
    slot.window = runner->CreateModeless(*d->tmpl, *slot.dialog);
    return slot.window != nullptr;
}

// Pointer buttons 0 and 1 into gLastInputModifiers; either down is reported.
void PointerRule() {
    // Overwrites a result that is already set when a button is down, so the place of this call
    // among other writes to gDialogueResult matters.
    const uint8_t buttons = gMouseState ? uint8_t(gMouseState->buttons & POINTER_BUTTONS) : 0;
    gLastInputModifiers = buttons;
    if (buttons) gDialogueResult = kPolledPointerDown;
}

void NothingIsMinusOne() {
    if (gDialogueResult == 0) gDialogueResult = kNothing;
}

bool FrameMinimised() {
    ViewFrame* f = CurrentViewFrame();
    // No current frame counts as not minimised, so windows are still shown then.
    return f && f->FrameMinimised();
}

Slot sFlip, sLight, sVrml, sRotBox, sMoveBox, sViewpoint, sViewPath, sDistance, sPrint, sError, sTimings, sTexture;

}  // namespace

void ClosePolledWindows() {
    for (Slot* s : {&sFlip, &sLight, &sVrml, &sRotBox, &sMoveBox, &sViewpoint, &sViewPath, &sDistance, &sPrint,
                    &sError, &sTimings, &sTexture})
        s->Close();
}

// ---- flip facets ------------------------------------------------------------------------------

void LaunchFlipFacets(const T_BRIDGEROW& row, const char* name) {
    Slot& s = sFlip;
    if (IsCloseRequest(name)) {
        // The global is cleared just when it names this window; another tool's window may have
        // taken its place.
        if (s.Open() && gEditorDialogWnd == s.Handle()) gEditorDialogWnd = 0;
        s.Close();
        return;
    }
    gPointerPickCached = 0;
    PumpMessages();
    if (!OpenOrEndDestroyed(s, row, name)) return;
    PolledDialog& d = *s.dialog;
    // Undo is served before Done. If both were pressed between two polls, the undo goes out now
    // and doneFlag waits for the next poll.
    if (d.undoFlag) {
        d.undoFlag = 0;
        gDialogueResult = kFlipUndo;
    } else if (d.doneFlag) {
        s.End(DLGRESULT_OK, true);
    } else {
        PointerRule();
    }
    NothingIsMinusOne();
}

// ---- light object -----------------------------------------------------------------------------

void LaunchLightObject(const T_BRIDGEROW& row, const char* name) {
    PumpMessages();
    Slot& s = sLight;
    if (!OpenOrEndDestroyed(s, row, name, [](Slot& made) {
            made.Controls().SetTitle(gEditorKind == EDITOR_SHAPE ? "Light Facets" : "Light Object");
        }))
        return;
    PolledDialog& d = *s.dialog;
    if (!d.doneFlag && !d.cancelFlag) {
        PointerRule();
        if (Room(0, LIGHTBLOCK_SIZE)) {
            DialogControls& c = s.Controls();
            uint8_t* data = Data();
            // While the window is open each poll copies the sliders into the block, so the engine
            // can follow a drag. The elevation changes sign on the way: a slider at 30 stores -30.
            data[LIGHTBLOCK_AMBIENT] = uint8_t(d.SliderPosition(c, IDC_LIGHT_AMBIENT));
            StoreI16(data, LIGHTBLOCK_AZIMUTH, int16_t(d.SliderPosition(c, IDC_LIGHT_AZIMUTH)));
            StoreI16(data, LIGHTBLOCK_ELEVATION, int16_t(-d.SliderPosition(c, IDC_LIGHT_ELEVATION)));
            StoreI16(data, LIGHTBLOCK_BRIGHTNESS, int16_t(d.SliderPosition(c, IDC_LIGHT_BRIGHTNESS)));
        }
    } else {
        s.End(d.doneFlag ? DLGRESULT_OK : DLGRESULT_CANCEL, true);
    }
    NothingIsMinusOne();
}

// ---- VRML export progress ---------------------------------------------------------------------

void LaunchVrmlExport(const T_BRIDGEROW& row, const char* name) {
    // The pass the open window belongs to, kept between calls; -1 stands for none. If the window
    // was made for pass 0 and the block now says 1, it is closed and opened again within the same
    // call.
    static int16_t sPass = -1;
    PumpMessages();
    Slot& s = sVrml;
    const int16_t pass = Room(VRMLBLOCK_PASS, 2) ? LoadI16(Data(), VRMLBLOCK_PASS) : int16_t(-1);
    // A new export run replaces the window of the last one.
    if (s.Open() && pass != sPass) s.Close();
    if (!s.Open()) {
        if (!OpenShown(s, row, name)) return;
        sPass = pass;
        gDialogueResult = kNothing;
        return;
    }
    if (!s.Gone() && !s.dialog->doneFlag) {
        // The object's name is shown for pass 0 alone; other passes leave the control untouched.
        if (sPass == 0 && Room(VRMLBLOCK_OBJECT, 2))
            s.Controls().SetText(IDC_VRML_OBJECT, ObjectNameOr(LoadI16(Data(), VRMLBLOCK_OBJECT)));
        gDialogueResult = kNothing;
        return;
    }
    s.End(DLGRESULT_OK, false);
    sPass = -1;
}

// ---- DXF progress windows ---------------------------------------------------------------------

namespace {
Slot sDxfProgress, sDxfProgress2;
}  // namespace

void LaunchDxfProgress(const T_BRIDGEROW& row, const char* name) {
    const bool close = IsCloseRequest(name);
    // A name containing "_2" selects the second slot, so two progress windows can be open side by
    // side.
    Slot& s = std::strstr(name, "_2") ? sDxfProgress2 : sDxfProgress;
    if (close && !s.Open()) return;
    // Messages wait while an answer is still pending in gDialogueResult.
    if (gDialogueResult == 0) PumpMessages();
    if (!s.Open() && !close) {
        if (OpenShown(s, row, name)) s.dialog->Refresh(s.Controls());
        return;
    }
    // A hidden window counts as ended here, unlike in OpenOrEndDestroyed, which looks for a
    // destroyed one.
    if (!close && !s.GoneOrHidden()) {
        s.dialog->Refresh(s.Controls());
        return;
    }
    // Closed by name, or by the user (Escape or Cancel hid the window): the conversion stops.
    s.End(DLGRESULT_CANCEL, false);
}

// ---- rotate and move boxes --------------------------------------------------------------------

namespace {

// Replaces DelayWithMessages for the repeat delay when set; null keeps the normal wait.
void (*sBoxRepeatWait)(uint32_t) = nullptr;

// State of one arrow press. `started` is set once the repeat delay has run and the first command
// went out; `remembered` keeps the last held command for repeats sent after the arrow was let go.
struct BoxState {
    int32_t started = 0;
    int32_t remembered = 0;
};

void RedrawRotBoxPreview() {
    ++gRotBoxPreviewRedraws;
    gRotBoxPreviewPending = 0;
}

// One poll of either box. The first request shows the window and returns; later ones read the
// arrows, wait out the delay on a new press, send the command and then pump messages. The two
// boxes have separate slots, held commands and press states, but gHeldButtonRepeats serves both.
void LaunchBox(const T_BRIDGEROW& row, const char* name, bool rotate) {
    static BoxState sRot, sMove;
    static int32_t sPreviewCounter = 0;
    Slot& s = rotate ? sRotBox : sMoveBox;
    BoxState& st = rotate ? sRot : sMove;
    int32_t& held = rotate ? gRotBoxHeldCommand : gMoveBoxHeldCommand;
    auto* box = dynamic_cast<BoxDialog*>(s.dialog.get());
    if (!gEditorDialogWnd) {
        // A box the user ended while messages were pumped elsewhere: its
        // answer goes to the engine, which asks on.
        if (box && box->doneFlag) {
            // Here doneFlag carries the result code itself, where the flip and light launchers
            // treat it as yes or no. It is cleared on being taken, so the answer is handed over
            // once.
            gDialogueResult = box->doneFlag;
            box->doneFlag = 0;
            return;
        }
        // The first request: the one object of the run, its window shown again or made anew.
        if (!s.Open()) {
            if (!Create(s, row.dialogClass, name)) return;
        } else if (s.GoneOrHidden() && !Recreate(s, row.dialogClass)) {
            // A box closed before opens afresh (its OnInit runs again).
            return;
        }
        s.window->Show(true);
        st.started = 0;
        st.remembered = 0;
        gEditorDialogWnd = s.Handle();
        return;
    }
    if (!s.Open() || s.GoneOrHidden()) {
        // Sends the next poll into the branch for no dialog window, where a doneFlag still waiting
        // is delivered or the box is opened again.
        gEditorDialogWnd = 0;
        return;
    }
    // A new press waits the repeat delay again, even when no poll found the
    // arrows let go between it and the last one (two quick clicks).
    if (box && box->ReadArrows(s.Controls())) st.started = 0;
    // Rotate reports the pointer before the arrows are handled, so an arrow command set further
    // down replaces it. Position and Size does it afterwards, and there a pressed pointer button
    // wins.
    if (rotate) PointerRule();
    if (held == 0 && gHeldButtonRepeats <= 0) {
        st.started = 0;
        gHeldButtonRepeats = 0;
    } else {
        // Remembered before the wait, since `held` may be 0 by the time the repeats that are owed
        // go out.
        if (held != 0) st.remembered = held;
        if (!st.started) {
            const uint32_t delay = uint32_t(gRepeatDelay > 0 ? gRepeatDelay : 0);
            if (sBoxRepeatWait) sBoxRepeatWait(delay);
            else DelayWithMessages(delay);
            // Ended while it waited: the box's answer, not the arrow, goes out.
            if (box && box->doneFlag) {
                gDialogueResult = box->doneFlag;
                box->doneFlag = 0;
                return;
            }
            // `held` is a reference and messages may have run during the wait, so this reads its
            // present value. If the arrow was let go it is 0, and the remembered command replaces
            // it below when a repeat is still counted.
            gDialogueResult = held;
            if (rotate) gRotBoxPreviewPending = 1;
            st.started = 1;
        }
        // Starts the preview counter on the last owed repeat. With 2 repeats owed, the first poll
        // sends one and leaves the counter at 0; the second finds 1 left, sends it and sets the
        // counter to 1.
        if (rotate) sPreviewCounter = gHeldButtonRepeats == 1 ? 1 : 0;
        if (gHeldButtonRepeats > 0) {
            if (st.remembered) gDialogueResult = st.remembered;
            --gHeldButtonRepeats;
            if (rotate && gHeldButtonRepeats == 0) gRotBoxPreviewPending = 1;
        }
    }
    if (rotate) {
        if (gRotBoxPreviewPending || sPreviewCounter) {
            RedrawRotBoxPreview();
            // Lets the preview be redrawn once more after the last repeat: that poll raises the
            // counter from 1 to 2, and the next idle poll redraws again, reaches 3 and resets it
            // to 0.
            if (sPreviewCounter && ++sPreviewCounter >= 3) sPreviewCounter = 0;
        }
    } else {
        PointerRule();
    }
    // The window is tested again because the delay above may have pumped messages that destroyed
    // it, and AfterPoll works on its controls.
    if (box && !s.Gone()) box->AfterPoll(s.Controls());
    PumpMessages();
    // Ended during this poll's pump: the answer goes out with this poll.
    if (box && box->doneFlag) {
        gDialogueResult = box->doneFlag;
        box->doneFlag = 0;
    }
}

}  // namespace

void SetBoxRepeatWait(void (*wait)(uint32_t milliseconds)) { sBoxRepeatWait = wait; }

void LaunchRotateBox(const T_BRIDGEROW& row, const char* name) { LaunchBox(row, name, true); }
void LaunchMoveBox(const T_BRIDGEROW& row, const char* name) { LaunchBox(row, name, false); }

// ---- viewpoint and viewpoint-path editors -----------------------------------------------------

namespace {

// What a pressed control sends and what follows. Close ends the window, Pick hides it until the
// engine has filled in a target, and Clear sends the code and leaves the window up.
struct ControlResult {
    int32_t control;
    int32_t result;
    enum After : uint8_t { Close, Pick, Clear } after;
};

const ControlResult kViewpointControls[] = {
    {IDOK, DLGRESULT_OK, ControlResult::Close},
    {IDCANCEL, DLGRESULT_CANCEL, ControlResult::Close},
    {IDC_VP_PATH, 0x4300002D, ControlResult::Close},
    {IDC_VP_NUMBER_SELECT, 0x58000004, ControlResult::Clear},
    {IDC_VP_ATTACHED_SELECT, 0x43000022, ControlResult::Pick},
    {IDC_VP_CONTROLLED_SELECT, 0x43000023, ControlResult::Pick},
    {IDC_VP_VIEW, 0x4300002C, ControlResult::Pick},
    {IDC_VP_PREVIOUS, 0x43000025, ControlResult::Clear},
    {IDC_VP_NEXT, 0x43000024, ControlResult::Clear},
    {IDC_VP_GOTO, 0x4300002B, ControlResult::Clear},
    {IDC_VP_CLEAR, 0x43000028, ControlResult::Clear},
    {IDC_VP_COPY, 0x43000029, ControlResult::Clear},
    {IDC_VP_STORE, 0x4300002A, ControlResult::Clear},
    {IDC_VP_XLOCK, 0x46000073, ControlResult::Clear},
    {IDC_VP_YLOCK, 0x46000074, ControlResult::Clear},
    {IDC_VP_ZLOCK, 0x46000075, ControlResult::Clear},
    {IDC_VP_INITIAL, 0x4300003A, ControlResult::Clear},
};

const ControlResult kViewPathControls[] = {
    {IDOK, DLGRESULT_OK, ControlResult::Close},
    {IDCANCEL, DLGRESULT_CANCEL, ControlResult::Close},
    {IDC_VPP_PLAY, 0x43000038, ControlResult::Pick},
    {IDC_VPP_VIEW, 0x4300002C, ControlResult::Pick},
    {IDC_VPP_TARGET_SELECT, 0x43000032, ControlResult::Pick},
    {IDC_VPP_SELECT, 0x43000039, ControlResult::Clear},
    {IDC_VPP_PREVIOUS, 0x43000034, ControlResult::Clear},
    {IDC_VPP_NEXT, 0x43000033, ControlResult::Clear},
    {IDC_VPP_GOTO, 0x4300002B, ControlResult::Clear},
    {IDC_VPP_CLEAR, 0x4300002E, ControlResult::Clear},
    {IDC_VPP_STORE, 0x4300002F, ControlResult::Clear},
};

// The path editor's radio buttons, with the byte each writes and its value.
struct PathRadio {
    int32_t control;
    int32_t offset;
    uint8_t value;
};
const PathRadio kPathRadios[] = {
    {IDC_VPP_POSITION_NONE, VPPBLOCK_POSITION_TYPE, 0},
    {IDC_VPP_POSITION_MOVE, VPPBLOCK_POSITION_TYPE, 1},
    {IDC_VPP_POSITION_CURVE, VPPBLOCK_POSITION_TYPE, 2},
    {IDC_VPP_ROTATION_NONE, VPPBLOCK_ROTATION_TYPE, 0},
    {IDC_VPP_ROTATION_TARGET, VPPBLOCK_ROTATION_TYPE, 1},
    {IDC_VPP_ROTATION_RELATIVE, VPPBLOCK_ROTATION_TYPE, 2},
    {IDC_VPP_ROTATION_PATH, VPPBLOCK_ROTATION_TYPE, 3},
};

// The dialog's copies of the data it shows; on creation they match no data,
// so the first poll fills every control.
struct ViewCache {
    // Kept wider than the data so that Forget can store values the data cannot hold: 256 lies
    // outside a byte, and -65538 lies outside a signed 16-bit word. A plain -2 would not do, since
    // a target word can really hold it.
    int32_t bytes[4];
    int32_t words[4];
    void Forget() {
        for (int32_t& b : bytes) b = 255 + 1;
        for (int32_t& w : words) w = -2 - 0x10000;
    }
};
ViewCache sViewpointCache, sViewPathCache;

void RefreshViewpoint(DialogControls& c) {
    if (!Room(0, VPBLOCK_SIZE)) return;
    const uint8_t* data = Data();
    ViewCache& k = sViewpointCache;
    // The number is shown signed, so a byte of 255 reads as -1, while the cache compares the raw
    // byte.
    const int32_t number = int8_t(data[VPBLOCK_NUMBER]);
    if (k.bytes[0] != data[VPBLOCK_NUMBER]) {
        c.SetText(IDC_VP_NUMBER, std::to_string(number));
        k.bytes[0] = data[VPBLOCK_NUMBER];
    }
    if (k.bytes[1] != data[VPBLOCK_LOCKS]) {
        // The lock bits run from X to Z downwards: a value of 5 checks X and Z and leaves Y clear.
        c.SetCheck(IDC_VP_XLOCK, data[VPBLOCK_LOCKS] & 4);
        c.SetCheck(IDC_VP_YLOCK, data[VPBLOCK_LOCKS] & 2);
        c.SetCheck(IDC_VP_ZLOCK, data[VPBLOCK_LOCKS] & 1);
        k.bytes[1] = data[VPBLOCK_LOCKS];
    }
    if (k.bytes[2] != data[VPBLOCK_TEXT_COUNT]) {
        c.SetText(IDC_VP_NAME, RefText(LoadU32(data, VPBLOCK_TEXT)));
        k.bytes[2] = data[VPBLOCK_TEXT_COUNT];
    }
    const int16_t attached = LoadI16(data, VPBLOCK_ATTACHED), controlled = LoadI16(data, VPBLOCK_CONTROLLED);
    if (k.words[0] != attached) c.SetText(IDC_VP_ATTACHED, ObjectNameOr(attached)), k.words[0] = attached;
    if (k.words[1] != controlled) c.SetText(IDC_VP_CONTROLLED, ObjectNameOr(controlled)), k.words[1] = controlled;
    const uint8_t* view = gViewTable[1];
    // The number shown counts from 1 and the view record from 0, so number 3 is checked when the
    // record holds 2. It is set on each refresh without a cache, because the view record can
    // change while the block stays the same.
    c.SetCheck(IDC_VP_INITIAL, view && number - 1 == LoadI16(view, VIEWREC_START_VIEWPOINT));
}

void RefreshViewPath(DialogControls& c) {
    if (!Room(0, VPPBLOCK_SIZE)) return;
    const uint8_t* data = Data();
    ViewCache& k = sViewPathCache;
    if (k.bytes[0] != data[VPPBLOCK_KEY]) {
        c.SetText(IDC_VPP_KEY, std::to_string(int8_t(data[VPPBLOCK_KEY])));
        k.bytes[0] = data[VPPBLOCK_KEY];
    }
    if (k.bytes[1] != data[VPPBLOCK_POSITION_TYPE]) {
        // Both radio groups share one table; the offset selects the rows that belong to this
        // group.
        for (const PathRadio& r : kPathRadios)
            if (r.offset == VPPBLOCK_POSITION_TYPE) c.SetCheck(r.control, r.value == data[VPPBLOCK_POSITION_TYPE]);
        k.bytes[1] = data[VPPBLOCK_POSITION_TYPE];
    }
    if (k.bytes[2] != data[VPPBLOCK_ROTATION_TYPE]) {
        const uint8_t type = data[VPPBLOCK_ROTATION_TYPE];
        for (const PathRadio& r : kPathRadios)
            if (r.offset == VPPBLOCK_ROTATION_TYPE) c.SetCheck(r.control, r.value == type);
        // The target controls are usable just for rotation type 1, the value written by
        // IDC_VPP_ROTATION_TARGET.
        for (int32_t id : {IDC_VPP_TARGET_LABEL, IDC_VPP_TARGET, IDC_VPP_TARGET_SELECT}) c.Enable(id, type == 1);
        k.bytes[2] = type;
    }
    const int16_t v14 = LoadI16(data, VPPBLOCK_VALUE14), v12 = LoadI16(data, VPPBLOCK_VALUE12);
    const int16_t target = LoadI16(data, VPPBLOCK_TARGET);
    if (k.words[0] != v14) c.SetText(IDC_VPP_VALUE14, std::to_string(v14)), k.words[0] = v14;
    if (k.words[1] != v12) c.SetText(IDC_VPP_VALUE12, std::to_string(v12)), k.words[1] = v12;
    if (k.words[2] != target) c.SetText(IDC_VPP_TARGET, ObjectNameOr(target)), k.words[2] = target;
}

// The engine has filled the pick's target words.
bool PickTaken(bool path) {
    // A target word of -2 marks a pick still outstanding. A block too small to hold the word
    // counts as taken, so the hidden window comes back instead of waiting for good.
    if (path) return !Room(VPPBLOCK_TARGET, 2) || LoadI16(Data(), VPPBLOCK_TARGET) != -2;
    if (!Room(0, VPBLOCK_SIZE)) return true;
    return LoadI16(Data(), VPBLOCK_ATTACHED) != -2 && LoadI16(Data(), VPBLOCK_CONTROLLED) != -2;
}

void LaunchViewEditor(const T_BRIDGEROW& row, const char* name, bool path) {
    PumpMessages();
    Slot& s = path ? sViewPath : sViewpoint;
    ViewCache& cache = path ? sViewPathCache : sViewpointCache;
    if (!OpenOrEndDestroyed(s, row, name, [&](Slot& made) {
            // A new window starts with unfilled controls, so what the cache remembers of the last
            // window must not suppress the first refresh.
            cache.Forget();
            if (!path) made.Controls().Show(IDC_VP_INITIAL, true);
        }))
        return;
    PolledDialog& d = *s.dialog;
    DialogControls& c = s.Controls();
    // pressed drives three states: waiting for a pick with the window hidden, idle, or holding the
    // id of a control to serve. While waiting, the pointer buttons are still reported so the
    // engine can see the click that makes the pick.
    if (d.pressed == kPressedAwaitingPick) {
        if (PickTaken(path)) {
            d.pressed = kPressedNone;
            s.window->Show(true);
        } else {
            PointerRule();
        }
    } else if (d.pressed == kPressedNone) {
        if (path)
            RefreshViewPath(c);
        else
            RefreshViewpoint(c);
        PointerRule();
    } else {
        const int32_t control = d.pressed;
        // Set first, so that a control without a row in the table, such as a path radio button,
        // reports no event.
        gDialogueResult = kNothing;
        // Cleared before the table is searched, because a Close row deletes the dialog and `d` may
        // not be touched after that.
        d.pressed = kPressedNone;
        bool found = false;
        const ControlResult* first = path ? std::begin(kViewPathControls) : std::begin(kViewpointControls);
        const ControlResult* last = path ? std::end(kViewPathControls) : std::end(kViewpointControls);
        for (const ControlResult* r = first; r != last; ++r) {
            if (r->control != control) continue;
            gDialogueResult = r->result;
            if (r->after == ControlResult::Close) {
                // The result of 0 leaves the row's code in gDialogueResult as the answer.
                s.End(0, true);
            } else if (r->after == ControlResult::Pick) {
                s.window->Show(false);
                d.pressed = kPressedAwaitingPick;
            }
            found = true;
            break;
        }
        // Radio buttons have no engine code; their value goes straight into the block, and the
        // next idle poll updates the controls from it.
        if (!found && path && Room(0, VPPBLOCK_SIZE)) {
            for (const PathRadio& r : kPathRadios)
                if (r.control == control) Data()[r.offset] = r.value;
        }
    }
    NothingIsMinusOne();
}

}  // namespace

void LaunchViewpoint(const T_BRIDGEROW& row, const char* name) { LaunchViewEditor(row, name, false); }
void LaunchViewPath(const T_BRIDGEROW& row, const char* name) { LaunchViewEditor(row, name, true); }

// ---- distance editor --------------------------------------------------------------------------

namespace {

// The position within the level walk, kept between polls. The walk is over when this is 0 and
// fromLevel equals toLevel.
int16_t sDistanceStep = 0;

// The table entry the current distance value selects is in use (bit 31 of its first word set).
bool CurrentEntryInUse() {
    const int32_t value = LoadI16(Data(), DISTBLOCK_VALUE);
    if (value < 0) return false;
    // The value holds ten units a level, so 25 selects entry 2. The room check covers the first
    // word of that entry, which a large value could place beyond the block.
    const int32_t at = DISTBLOCK_ENTRIES + (value / 10) * kDistanceEntrySize;
    return Room(at, 4) && (LoadU32(Data(), at) & 0x80000000u);
}

// One step of the sequence that walks the levels between from and to.
void DistanceStep(PolledDialog& d) {
    uint8_t* data = Data();
    auto setValue = [&](int32_t v) { StoreI16(data, DISTBLOCK_VALUE, int16_t(v)); };
    switch (sDistanceStep) {
        case 0:
            // A negative target needs a single step: the value of fromLevel is stored, and both
            // levels are made equal so that the walk is over.
            if (d.toLevel < 0) {
                setValue(d.fromLevel * 10);
                d.fromLevel = d.toLevel;
                sDistanceStep = 0;
            } else {
                setValue(d.toLevel * 10);
                sDistanceStep = 1;
            }
            gDialogueResult = kDistanceStep;
            break;
        case 1:
            gDialogueResult = kDistanceList;
            sDistanceStep = 2;
            break;
        case 2:
            if (d.fromLevel > 0) {
                // Moving up goes one level lower than moving down: from 3 to 5 stores 20, while
                // from 5 to 3 stores 50. Equal levels with step 0 then end the walk.
                setValue((d.fromLevel < d.toLevel ? d.fromLevel - 1 : d.fromLevel) * 10);
                d.toLevel = d.fromLevel;
                sDistanceStep = 0;
            } else {
                // Level 0 has no level below it, so it takes the longer way through steps 3 to 7,
                // storing 0, 10 and 0 again with a list request in between.
                setValue(0);
                d.toLevel = 1;
                sDistanceStep = 3;
            }
            gDialogueResult = kDistanceStep;
            break;
        case 3:
            setValue(0);
            gDialogueResult = kDistanceStep;
            sDistanceStep = 4;
            break;
        case 4:
            gDialogueResult = kDistanceList;
            sDistanceStep = 5;
            break;
        case 5:
            setValue(10);
            gDialogueResult = kDistanceStep;
            sDistanceStep = 6;
            break;
        case 6:
            setValue(0);
            // Makes the levels equal again, so that the caller sees the walk as finished once the
            // step returns to 0.
            d.toLevel = d.fromLevel;
            gDialogueResult = kDistanceStep;
            sDistanceStep = 7;
            break;
        default:
            // The flag makes LaunchDistanceEditor refresh the window in this same call, now that
            // the step is back at 0.
            StoreU16(data, DISTBLOCK_FLAGS, uint16_t(LoadU16(data, DISTBLOCK_FLAGS) | 1));
            sDistanceStep = 0;
            break;
    }
}

}  // namespace

void LaunchDistanceEditor(const T_BRIDGEROW& row, const char* name) {
    if (gDialogueResult == 0) PumpMessages();
    Slot& s = sDistance;
    const bool close = IsCloseRequest(name);
    if (!s.Open()) {
        if (close || !OpenShown(s, row, name)) return;
        s.dialog->pressed = kPressedNone;
    } else if (s.Gone() || s.dialog->pressed == IDCANCEL || close) {
        s.End(DLGRESULT_CANCEL, false);
        return;
    } else if (Room(DISTBLOCK_FLAGS, -DISTBLOCK_FLAGS + DISTBLOCK_ENTRIES)) {
        // Room is known here from the flags up to the first entry; CurrentEntryInUse checks the
        // entry itself.
        PolledDialog& d = *s.dialog;
        if (d.fromLevel == d.toLevel && sDistanceStep <= 0) {
            // Buttons are not served while the selected entry is unused. The press stays in the
            // dialog and the engine is asked for another step first.
            if (!CurrentEntryInUse()) {
                gDialogueResult = kDistanceStep;
            } else if (d.pressed != kPressedNone) {
                struct Code {
                    int32_t control, result;
                };
                static const Code kCodes[] = {{IDOK, DLGRESULT_OK},
                                              {IDC_DIST_SCALE, 0x4D000004},
                                              {IDC_DIST_INSERT, 0x4D000001},
                                              {IDC_DIST_DELETE, 0x4D000002},
                                              {IDC_DIST_UNDO, 0x4D000005}};
                for (const Code& k : kCodes)
                    if (k.control == d.pressed) gDialogueResult = k.result;
                s.Controls().SetFocus(IDC_DIST_LIST);
                d.pressed = kPressedNone;
                // The window ends on OK and also on a delete while the count is 1, when no entry
                // would remain to edit. The 0 given to End keeps the button's code as the answer.
                if (gDialogueResult == DLGRESULT_OK ||
                    (gDialogueResult == 0x4D000002 && LoadI16(Data(), DISTBLOCK_COUNT) == 1)) {
                    s.End(0, false);
                    return;
                }
            }
        } else {
            DistanceStep(d);
        }
    }
    // Also reached by a window opened in this call, so its first contents appear at once. During a
    // walk the refresh is held back, since the value then passes through intermediate levels.
    if (s.Open() && !s.Gone() && Room(DISTBLOCK_FLAGS, 2) && (LoadU16(Data(), DISTBLOCK_FLAGS) & 1) &&
        sDistanceStep == 0)
        s.dialog->Refresh(s.Controls());
}

// ---- KPL print and error windows --------------------------------------------------------------

void LaunchKplPrint(const T_BRIDGEROW& row, const char* name) {
    Slot& s = sPrint;
    // A close request is answered even when no window is open: the open mark is cleared and the
    // result set in both cases.
    if (IsCloseRequest(name)) {
        if (s.Open()) {
            if (!s.Gone()) s.window->Show(false);
            s.Close();
        }
        gKplPrintOpen = 0;
        gDialogueResult = DLGRESULT_CANCEL;
        return;
    }
    // The window survives its own Close (it is only hidden) and shows again on the next print.
    if (s.Open() && s.Gone()) s.Close();
    if (!s.Open() && !Create(s, row.dialogClass, name)) return;
    s.dialog->Refresh(s.Controls());
    // Under a minimised frame the window is created and filled but stays hidden; a later call
    // shows it once the frame is back.
    if (!FrameMinimised()) s.window->Show(true);
    if (gDialogueResult == 0) PumpMessages();
}

namespace {

// The error text with every CR not followed by LF turned into CR LF.
std::string ErrorText() {
    uint8_t* data = Data();
    if (!data) return {};
    const int32_t room = DialDataRoom(data);
    if (room <= 0) return {};
    const char* text = reinterpret_cast<const char*>(data);
    // The block itself is the text, read up to its zero byte or to the end of the room, whichever
    // comes first.
    const size_t n = strnlen(text, size_t(room));
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out.push_back(text[i]);
        // A lone CR gains an LF, also at the very end: "a\rb\r\n" becomes "a\r\nb\r\n", where the
        // second pair was complete already.
        if (text[i] == '\r' && (i + 1 >= n || text[i + 1] != '\n')) out.push_back('\n');
    }
    return ShownListing(out);
}

}  // namespace

std::string ShownListing(std::string listing) {
    constexpr char kShownMark = '\xBB';  // "»" in the engine's code page
    // One byte replaces one byte, so the length does not change. The cast matters where char is
    // signed, since a byte above 127 would otherwise compare as a negative number.
    for (char& c : listing)
        if (uint8_t(c) == kKplMarkByte) c = kShownMark;
    return listing;
}

void LaunchKplError(const T_BRIDGEROW& row, const char* name) {
    Slot& s = sError;
    const bool close = IsCloseRequest(name);
    if (gDialogueResult == 0 && !close) PumpMessages();
    if (!s.Open()) {
        if (close || !Create(s, row.dialogClass, name)) return;
        if (!FrameMinimised()) s.window->Show(true);
        gEditorDialogWnd = s.Handle();
        s.dialog->pressed = kPressedNone;
        DialogControls& c = s.Controls();
        c.SetCheck(IDC_KPLERR_PAUSE, Room(KPLERRBLOCK_FLAGS, 1) && (Data()[KPLERRBLOCK_FLAGS] & 1));
        c.SetText(IDC_KPLERR_TEXT, ErrorText());
        return;
    }
    if (!s.Gone() && !close) {
        PolledDialog& d = *s.dialog;
        const int32_t pressed = d.pressed;
        if (pressed == kPressedNone) return;
        // The Pause box sends the same code as Cancel, so changing it closes the window as well.
        if (pressed == IDCANCEL || pressed == IDC_KPLERR_PAUSE) gDialogueResult = kKplErrorClose;
        if (pressed == IDC_KPLERR_STOP) gDialogueResult = kKplErrorStop;
        if (pressed == IDC_KPLERR_EDITOR) gDialogueResult = kKplErrorEditor;
        // Read from the control before End destroys the window; the whole flags byte becomes 0 or
        // 1.
        if (pressed == IDC_KPLERR_PAUSE && Room(KPLERRBLOCK_FLAGS, 1))
            Data()[KPLERRBLOCK_FLAGS] = s.Controls().Checked(IDC_KPLERR_PAUSE) ? 1 : 0;
        d.pressed = kPressedNone;
        // A press that leaves the result at 0 or below keeps the window open for the next poll.
        if (gDialogueResult <= 0) return;
    } else {
        gDialogueResult = DLGRESULT_CANCEL;
    }
    s.End(0, false);
    gKplErrorPending = 0;
}

// ---- timings window ---------------------------------------------------------------------------

void LaunchTimings(const T_BRIDGEROW& row, const char* name) {
    Slot& s = sTimings;
    const bool close = IsCloseRequest(name);
    if (close && !s.Open()) return;
    if (!s.Open()) {
        if (!Create(s, row.dialogClass, name)) return;
        s.window->Show(true);
    } else if (s.GoneOrHidden() || close) {
        // A window the user closed or hid is treated like a close request. Clearing the
        // configuration flag keeps the timings option in step with the window.
        s.Close();
        gWorldConfigFlags &= ~kConfigFlagShowTimings;
        gDialogueResult = DLGRESULT_CANCEL;
    }
    // A window made in this call is filled at once; one just closed has left the slot empty and is
    // skipped.
    if (s.Open()) s.dialog->Refresh(s.Controls());
}

// ---- texture manipulator ----------------------------------------------------------------------

namespace {

uint16_t sSavedEditorFlags = 0;

void SettingsToDialog(TextureManipDialog& d) {
    d.facetSelection = gTextureMappingFacetSelection;
    // The engine numbers the tools from 1 and the dialog from 0, so tool 3 becomes index 2;
    // DialogToSettings adds the 1 back.
    d.toolIndex = gTextureManipTool - 1;
    d.allChildren = gTextureMappingAllChildren;
    d.purge = gTextureMappingPurge;
    d.scaleU = gTextureManipScaleU;
    d.scaleV = gTextureManipScaleV;
    d.moveU = gTextureManipMoveU;
    d.moveV = gTextureManipMoveV;
    d.rotateStep = gTextureManipRotateStep;
}

void DialogToSettings(const TextureManipDialog& d) {
    gTextureMappingFacetSelection = d.facetSelection;
    gTextureManipTool = d.toolIndex + 1;
    gTextureMappingAllChildren = d.allChildren;
    gTextureMappingPurge = d.purge;
    gTextureManipScaleU = d.scaleU;
    gTextureManipScaleV = d.scaleV;
    gTextureManipMoveU = d.moveU;
    gTextureManipMoveV = d.moveV;
    gTextureManipRotateStep = d.rotateStep;
}

}  // namespace

bool Launch_MANIP_TEXTURE(const char* name) {
    Slot& s = sTexture;
    // The name may be null, which counts as an ordinary request and not as a close.
    const bool close = name && IsCloseRequest(name);
    if (!s.Open()) {
        if (close) return true;
        // The window is made first, so that a class that is not there leaves
        // the editor's flags as they are.
        const bool made = Create(s, kTextureManipClass, name ? name : "MANIP_TEXTURE", [](PolledDialog& p) {
            // Fills the dialog before its window is made, so the controls can start from the
            // current settings. Refusing a dialog of another class is also what makes the
            // static_cast further down valid.
            auto* t = dynamic_cast<TextureManipDialog*>(&p);
            if (t) SettingsToDialog(*t);
            return t != nullptr;
        });
        if (!made) return false;
        gWorldViewOptions &= uint8_t(~kViewOptionManipulator);
        // Saved before the next line replaces the whole flag word, which leaves texture
        // manipulation as the one flag set while the window is open.
        sSavedEditorFlags = gWorldEditorFlags;
        gWorldEditorFlags = WEFLAG_TEXTURE_MANIPULATION;
        RedrawWorldView();
        s.window->Show(true);
    } else {
        // Copied out of the dialog before Close can delete it.
        const int16_t action = s.dialog->action;
        if (close || s.Gone() || action == TEXMANIP_ACTION_CLOSE || action == TEXMANIP_ACTION_CLOSE_2) {
            s.Close();
            // Brings back the saved flags and keeps object dragging if it was switched on while
            // the window was open. The manipulator option below then follows the combined value.
            gWorldEditorFlags = uint16_t((gWorldEditorFlags & WEFLAG_OBJECT_DRAGGING) | sSavedEditorFlags);
            if (gWorldEditorFlags & WEFLAG_OBJECT_DRAGGING)
                gWorldViewOptions |= kViewOptionManipulator;
            else
                gWorldViewOptions &= uint8_t(~kViewOptionManipulator);
            RedrawWorldView();
            return true;
        }
    }
    auto& d = static_cast<TextureManipDialog&>(*s.dialog);
    if (d.action != TEXMANIP_ACTION_NONE) {
        // The user changed a setting or pressed Undo.
        DialogToSettings(d);
        if (d.action == TEXMANIP_ACTION_UNDO) {
            UndoLastStep(UNDO_GROUP_WORLD);
            RedrawWorldView();
        }
        d.action = TEXMANIP_ACTION_NONE;
        return true;
    }
    // The world editor changed these meanwhile: the window shows them again.
    if (d.facetSelection != gTextureMappingFacetSelection || d.allChildren != gTextureMappingAllChildren ||
        d.purge != gTextureMappingPurge) {
        // Runs in the other direction from DialogToSettings, and for these three settings alone;
        // the scales, moves and rotate step are not compared.
        d.facetSelection = gTextureMappingFacetSelection;
        d.allChildren = gTextureMappingAllChildren;
        d.purge = gTextureMappingPurge;
        d.UpdateControls(s.Controls());
    }
    return true;
}
