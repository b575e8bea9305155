/*
 * Shows the speech bubble editor as a modeless window and waits for its answer in a message loop
 * of its own. LaunchSpeechBubble copies the record in gDialogueData into the controls, then polls
 * the palette grid on each pass while the dialogue's commands report through gDialogueResult. Once
 * an answer is there, or the window is gone, the numbers and the two colours go back into the
 * record. gEditorDialogWnd marks the window as open and keeps a second one from starting.
 */
#include "shell/core/speech_bubble_dialog.h"

#include <cstdio>
#include <memory>
#include <string>

#include "engine/core/bytes.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/resources.h"
#include "engine/shell_services.h"
#include "shell/core/dialog_behaviour.h"
#include "shell/core/palette_grid.h"
#include "shell/core/shell_state.h"

namespace {
using K = T_CONTROLKIND;
}  // namespace

// The two "Message" group boxes share one corner and differ in height, 44 and 58 units. The
// launcher shows one of them, the taller when the number row is visible.
const T_DLGTEMPLATE kSpeechBubbleTemplate = {
    IDD_SPEECH_BUBBLE_SHOWN,
    "Speech Bubble",
    300,
    150,
    8,
    "Sans Serif",
    {
        {K::PaletteGrid, IDC_BUBBLE_GRID, "", 7, 7, 128, 128},
        {K::RadioButton, IDC_BUBBLE_FG, "&FG", 142, 7, 30, 10},
        {K::RadioButton, IDC_BUBBLE_BG, "&BG", 176, 7, 30, 10},
        {K::GroupBox, -1, "Image", 142, 22, 100, 58},
        {K::Static, -1, "X Position", 148, 34, 44, 8},
        {K::Edit, IDC_BUBBLE_IMAGE_X, "", 196, 32, 40, 12},
        {K::Static, -1, "Y Position", 148, 48, 44, 8},
        {K::Edit, IDC_BUBBLE_IMAGE_Y, "", 196, 46, 40, 12},
        {K::Static, -1, "Reference", 148, 62, 44, 8},
        {K::Edit, IDC_BUBBLE_IMAGE, "", 196, 60, 40, 12},
        {K::GroupBox, IDC_BUBBLE_MESSAGE_BOX, "Message", 142, 84, 100, 44},
        {K::GroupBox, IDC_BUBBLE_MESSAGE_NUMBER_BOX, "Message", 142, 84, 100, 58},
        {K::Static, -1, "X Position", 148, 96, 44, 8},
        {K::Edit, IDC_BUBBLE_MESSAGE_X, "", 196, 94, 40, 12},
        {K::Static, -1, "Y Position", 148, 110, 44, 8},
        {K::Edit, IDC_BUBBLE_MESSAGE_Y, "", 196, 108, 40, 12},
        {K::Static, IDC_BUBBLE_NUMBER_LABEL, "Number", 148, 124, 44, 8},
        {K::Edit, IDC_BUBBLE_MESSAGE, "", 196, 122, 40, 12},
        {K::DefPushButton, IDOK, "OK", 246, 7, 50, 14},
        {K::PushButton, IDCANCEL, "Cancel", 246, 24, 50, 14},
        {K::PushButton, IDC_BUBBLE_DELETE, "&Delete", 246, 48, 50, 14},
    },
};

namespace {

// The six number fields and their record fields.
struct T_BUBBLEFIELD {
    int32_t id;
    int32_t offset;
    // Chooses how the word is shown: 0xFFFF appears as 65535 when true and as -1 when false.
    bool isUnsigned;
};
constexpr T_BUBBLEFIELD kFields[] = {
    {IDC_BUBBLE_IMAGE, BUBBLE_IMAGE, true},       {IDC_BUBBLE_IMAGE_X, BUBBLE_IMAGE_X, false},
    {IDC_BUBBLE_IMAGE_Y, BUBBLE_IMAGE_Y, false},  {IDC_BUBBLE_MESSAGE_X, BUBBLE_TEXT_X, false},
    {IDC_BUBBLE_MESSAGE_Y, BUBBLE_TEXT_Y, false}, {IDC_BUBBLE_MESSAGE, BUBBLE_MESSAGE, true},
};

// Holds the two colours while the window is open; the launcher fills them from the record and
// writes them back. The commands run inside PumpMessages, between two passes of the launcher's
// loop.
class SpeechBubbleDialog : public BridgeDialog {
public:
    const char* ClassName() const override { return "CEditWSpeechDlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    // Nothing to do here, because the launcher fills the controls itself after the window is
    // created.
    void OnInit(DialogControls&) override {}
    bool OnCommand(DialogControls& c, int32_t id, int32_t* endCode) override {
        switch (id) {
            case IDOK: ModelessOk(); break;
            case IDCANCEL: ModelessCancel(); break;
            case IDC_BUBBLE_DELETE:
                // This answer ends the launcher's loop through Ended.
                gDialogueResult = DLGRESULT_DELETE;
                gEditorDialogWnd = 0;
                break;
            case IDC_BUBBLE_FG:
            case IDC_BUBBLE_BG:
                if (PaletteGrid* grid = c.Grid(IDC_BUBBLE_GRID)) {
                    // A colour picked for the other member since the last pass is its own.
                    TakePick(*grid);
                    editingBackground = id == IDC_BUBBLE_BG;
                    // The grid must show the newly chosen member's colour at once, or the next
                    // TakePick would copy the other member's colour into it.
                    grid->SetSelection(editingBackground ? background : foreground);
                }
                c.Redraw(IDC_BUBBLE_GRID);
                return false;
            default: return false;
        }
        *endCode = id;
        return true;
    }
    // The member of the radio button checked, taking the grid's selection start.
    void TakePick(const PaletteGrid& grid) {
        const int32_t start = grid.SelectionStart();
        // A start outside the palette leaves the member's colour as it was.
        if (start >= 0 && start < kPaletteGridColours) (editingBackground ? background : foreground) = uint8_t(start);
    }
    uint8_t foreground = 0, background = 0;
    bool editingBackground = false;  // "&BG" is the radio checked
};

std::unique_ptr<BridgeDialog> MakeSpeechBubble(const char*) { return std::make_unique<SpeechBubbleDialog>(); }

// The launcher sets gDialogueResult to 0 before its loop to mean that no answer has come yet.
bool Ended() {
    return gDialogueResult == DLGRESULT_OK || gDialogueResult == DLGRESULT_CANCEL || gDialogueResult == DLGRESULT_DELETE;
}

// Reads a field as " %hd" does (at most kBubbleFieldChars characters); false
// when it does not start with a number.
bool ReadField(const std::string& text, int16_t* value) {
    const std::string kept = text.substr(0, size_t(kBubbleFieldChars));
    // Read into a local, so value stays untouched on failure. Trailing text is ignored: "12abc"
    // gives 12.
    short v = 0;
    if (std::sscanf(kept.c_str(), " %hd", &v) != 1) return false;
    *value = int16_t(v);
    return true;
}

void LaunchSpeechBubble(const char* name) {
    // A close request or an already open window returns before gDialogueResult is touched.
    if (IsCloseRequest(name) || gEditorDialogWnd) return;
    // One dialogue object serves every launch, so its colours and the radio state have to be set
    // again below each time.
    static std::unique_ptr<SpeechBubbleDialog> sDialog;
    if (!sDialog) sDialog = std::make_unique<SpeechBubbleDialog>();
    SpeechBubbleDialog& d = *sDialog;
    // Taken once and used again after the loop, so the record must stay in place while the window
    // is open.
    auto* b = static_cast<uint8_t*>(gDialogueData);
    DialogRunner* runner = CurrentDialogRunner();
    // Stands as the answer for the early returns below.
    gDialogueResult = DLGRESULT_CANCEL;
    if (!b || DialDataRoom(b) < BUBBLE_MIN_LENGTH || !runner) return;
    std::unique_ptr<ModelessWindow> window = runner->CreateModeless(kSpeechBubbleTemplate, d);
    if (!window) return;
    DialogControls& c = window->Controls();
    if (PaletteGrid* grid = c.Grid(IDC_BUBBLE_GRID)) {
        grid->SetSelection(kBubbleGridFirstSelection);
        grid->SetMode(kBubbleGridMode);
    }
    // The window's address serves as its mark, compared again at the end.
    const uintptr_t handle = reinterpret_cast<uintptr_t>(window.get());
    gEditorDialogWnd = handle;
    for (const T_BUBBLEFIELD& f : kFields)
        c.SetText(f.id, std::to_string(f.isUnsigned ? int32_t(LoadU16(b, size_t(f.offset))) : int32_t(LoadI16(b, size_t(f.offset)))));
    // A message number of 0 hides the number row and shows the shorter box. Otherwise the number
    // is visible, but its edit is disabled.
    const bool numbered = LoadU16(b, BUBBLE_MESSAGE) != 0;
    c.Show(IDC_BUBBLE_MESSAGE, numbered);
    c.Show(IDC_BUBBLE_NUMBER_LABEL, numbered);
    c.Show(IDC_BUBBLE_MESSAGE_NUMBER_BOX, numbered);
    c.Show(IDC_BUBBLE_MESSAGE_BOX, !numbered);
    c.Enable(IDC_BUBBLE_MESSAGE, false);
    c.SetCheck(IDC_BUBBLE_FG, true);
    c.SetCheck(IDC_BUBBLE_BG, false);
    d.editingBackground = false;
    d.foreground = b[BUBBLE_TEXT_COLOUR];
    d.background = b[BUBBLE_BACKGROUND];
    // Needed before the loop: the first TakePick would otherwise store the grid's initial
    // selection as the foreground.
    if (PaletteGrid* grid = c.Grid(IDC_BUBBLE_GRID)) grid->SetSelection(d.foreground);
    c.Redraw(IDC_BUBBLE_GRID);
    window->Show(true);
    // Cleared only when the window is ready, since from here on the loop waits for a real answer.
    gDialogueResult = 0;
    while (!Ended()) {
        if (!window->Exists() || !window->Visible()) {
            // Gone without an answer: a cancel.
            gDialogueResult = DLGRESULT_CANCEL;
            break;
        }
        if (PaletteGrid* grid = c.Grid(IDC_BUBBLE_GRID)) {
            if (grid->Mode() & PALGRID_REBUILD) c.Redraw(IDC_BUBBLE_GRID);
            // Picks are polled on each pass rather than reported, and go to the member whose radio
            // button is checked.
            d.TakePick(*grid);
            const int32_t start = grid->SelectionStart();
            // Narrows a dragged range to its first colour.
            if (start >= 0 && start < kPaletteGridColours) grid->SetSelection(start);  // one colour only
        }
        // A false result means that no more messages will be handled, so waiting on would never
        // bring an answer.
        if (!PumpMessages()) {
            gDialogueResult = DLGRESULT_CANCEL;
            break;
        }
    }
    // The last pick before the answer counts too.
    if (window->Exists())
        if (PaletteGrid* grid = c.Grid(IDC_BUBBLE_GRID)) d.TakePick(*grid);
    // The write-back follows every answer, cancel and delete included; gDialogueResult alone tells
    // them apart. A field that cannot be read keeps its old word.
    for (const T_BUBBLEFIELD& f : kFields) {
        int16_t v = 0;
        if (window->Exists() && ReadField(c.Text(f.id), &v)) StoreI16(b, size_t(f.offset), v);
    }
    b[BUBBLE_TEXT_COLOUR] = d.foreground;
    b[BUBBLE_BACKGROUND] = d.background;
    // Cleared only if it still names this window, since Delete has already set it to 0 and another
    // window may have taken it.
    if (gEditorDialogWnd == handle) gEditorDialogWnd = 0;
    window.reset();
}

}  // namespace

void RegisterSpeechBubbleDialog() {
    RegisterBridgeDialog({"CEditWSpeechDlg", &kSpeechBubbleTemplate, MakeSpeechBubble, LaunchSpeechBubble});
}
