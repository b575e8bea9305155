/*
 * Shows one page of world information text, either for editing or for reading only, depending on
 * the dialogue name the bridge passes to MakeWorldInfo. OnInit expands the line breaks of the
 * block in gDialogueData and copies it to the control; TakeText brings it back and collapses them.
 * Each button that leaves an edited page takes the text first, then sets gDialogueResult for the
 * caller and an end code for the dialog runner.
 */
#include "shell/core/world_info_dialog.h"

#include <algorithm>
#include <cstring>

#include "engine/dialogue/resources.h"
#include "engine/shell_services.h"
#include "shell/core/attribute_dialogs.h"
#include "shell/core/dialog_behaviour.h"
#include "shell/core/shell_state.h"

const T_DLGTEMPLATE kWorldInfoTemplate = {
    IDD_WORLD_INFO,
    "Edit World Information",
    300,
    200,
    8,
    "Sans Serif",
    {
        {T_CONTROLKIND::TextEdit, IDC_INFO_TEXT, "", 7, 7, 286, 144},
        {T_CONTROLKIND::PushButton, IDC_INFO_PREVIOUS, "&Previous", 7, 158, 50, 14},
        {T_CONTROLKIND::PushButton, IDC_INFO_NEXT, "&Next", 61, 158, 50, 14},
        {T_CONTROLKIND::PushButton, IDC_INFO_DELETE, "&Delete", 115, 158, 50, 14},
        {T_CONTROLKIND::PushButton, IDC_INFO_INSERT, "&Insert", 169, 158, 50, 14},
        {T_CONTROLKIND::DefPushButton, IDOK, "OK", 189, 178, 50, 14},
        {T_CONTROLKIND::PushButton, IDCANCEL, "Cancel", 243, 178, 50, 14},
    },
};

namespace {

constexpr const char* kEditingName = "EDIT_W_HELP";
constexpr const char* kViewingName = "ALERT_HELP";
constexpr const char* kViewerCaption = "World Information";
// The engine's Previous and Next items.
constexpr int32_t kPreviousItem = 3, kNextItem = 4;

char* Block() { return static_cast<char*>(gDialogueData); }

// The block's text for the control: CR LF pairs (and lone CRs) become line feeds.
std::string ForControl(const char* text) {
    // "a\r\nb\rc" becomes "a\nb\nc". Looking at p[1] stays inside the string because *p is not the
    // terminator, so at worst p[1] is.
    std::string out;
    for (const char* p = text; *p; ++p) {
        if (*p == '\r') {
            out += '\n';
            if (p[1] == '\n') ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

std::unique_ptr<BridgeDialog> MakeWorldInfo(const char* name) {
    // Any name other than the editing one, a null name included, gives the viewer.
    return std::make_unique<WorldInfoDialog>(name && std::strcmp(name, kEditingName) == 0);
}

// Called by the buttons that lead to another page, so that the position is kept for the next
// opening. OK resets it instead.
void RememberWindow(DialogControls& c) {
    const T_RECT32 r = c.WindowRect();
    RememberPosition(r.left, r.top);
}

// The two codes are separate because they go to different readers: OK reports DLGRESULT_OK to the
// engine but ends the dialog with IDOK. Returning true closes the dialog.
bool EndWith(int32_t result, int32_t code, int32_t* endCode) {
    gDialogueResult = result;
    *endCode = code;
    return true;
}

}  // namespace

void WorldInfoDialog::OnInit(DialogControls& c) {
    if (editing_) {
        ApplyItemDisabledFlags(kEditingName, c, kPreviousItem, kNextItem, IDC_INFO_PREVIOUS, IDC_INFO_NEXT);
    } else {
        // OK moves up to the row of Previous and Next, and the window loses the row it left.
        const T_PIXELRECT previous = c.ControlRect(IDC_INFO_PREVIOUS), ok = c.ControlRect(IDOK);
        if (ok.y > previous.y) {
            c.SetControlRect(IDOK, {ok.x, previous.y, ok.width, previous.height});
            T_RECT32 r = c.WindowRect();
            r.bottom -= ok.y - previous.y;
            c.SetWindowRect(r);
        }
        c.SetTitle(kViewerCaption);
        ApplyItemDisabledFlags(kViewingName, c, kPreviousItem, kNextItem, IDC_INFO_PREVIOUS, IDC_INFO_NEXT);
        for (int32_t id : {int32_t(IDC_INFO_DELETE), int32_t(IDC_INFO_INSERT), IDCANCEL}) c.Show(id, false);
    }
    if (!Block()) return;
    // Must come before the block is read, as it rewrites the text in place, with the page size as
    // its limit.
    ExpandLineBreaks(0, kInfoPageChars);
    c.SetText(IDC_INFO_TEXT, ForControl(Block()));
    if (editing_) {
        c.SetSelection(IDC_INFO_TEXT, 0, 0);
        c.SetFocus(IDC_INFO_TEXT);
    } else {
        c.SetFocus(IDOK);
    }
}

void WorldInfoDialog::TakeText(DialogControls& c) {
    char* block = Block();
    if (!block || !editing_) return;
    // The room the block has, its terminator included.
    int32_t room = kInfoPageChars + 1;
    // The measured reach counts only if it was taken for this very block; otherwise the page size
    // alone is the limit. A reach of 100 leaves room for 99 characters and the terminator.
    if (gDialogueDataReachOf == gDialogueData && gDialogueDataAfter > 0) room = std::min(room, gDialogueDataAfter);
    std::string text;
    for (char ch : c.Text(IDC_INFO_TEXT)) {
        // The text is widened before it is cut, so a line break uses two characters of the room
        // even though CollapseLineBreaks shortens it afterwards.
        if (ch == '\n') text += "\r\n";
        else text += ch;
    }
    // Room is at least 1 here, so the subtraction cannot wrap around.
    const size_t n = std::min(text.size(), size_t(room - 1));
    std::memcpy(block, text.data(), n);
    block[n] = 0;
    CollapseLineBreaks(0);
}

bool WorldInfoDialog::OnCommand(DialogControls& c, int32_t id, int32_t* endCode) {
    switch (id) {
        case IDC_INFO_DELETE:
            TakeText(c);
            RememberWindow(c);
            return EndWith(DLGRESULT_DELETE, DLGRESULT_DELETE, endCode);
        case IDC_INFO_INSERT:
            TakeText(c);
            RememberWindow(c);
            // If the insertion does not go through, the dialog stays open, with the text already
            // taken into the block. Otherwise the insertion has left its own result, which becomes
            // the end code.
            if (!RunInsertItem()) return false;
            *endCode = gDialogueResult;
            return true;
        case IDC_INFO_NEXT:
            TakeText(c);
            RememberWindow(c);
            return EndWith(DLGRESULT_NEXT, DLGRESULT_NEXT, endCode);
        case IDC_INFO_PREVIOUS:
            TakeText(c);
            RememberWindow(c);
            return EndWith(DLGRESULT_PREVIOUS, DLGRESULT_PREVIOUS, endCode);
        case IDOK:
            TakeText(c);
            ResetPersistentPosition();
            return EndWith(DLGRESULT_OK, IDOK, endCode);
        // Cancel does not call TakeText, so what was typed is dropped, and the remembered position
        // is left alone.
        case IDCANCEL: return EndWith(DLGRESULT_CANCEL, IDCANCEL, endCode);
        default: return false;
    }
}

void RegisterWorldInfoDialog() { RegisterBridgeDialog({"CEditWInfoDlg", &kWorldInfoTemplate, MakeWorldInfo, nullptr}); }
