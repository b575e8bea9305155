/*
 * Edits the text of a link as separate fields in a modal dialog. LaunchLink runs the template with
 * a LinkDialog; OnInit splits the text behind gDialogueData with ParseLinkText, and OK joins the
 * fields again with ComposeLinkText and writes them back in place. Both directions go through
 * RecordText, which bounds the access to the text's memory. The outcome reaches the caller through
 * gDialogueResult, which each of the three buttons sets before the dialog ends.
 */
#include "shell/core/link_dialog.h"

#include <algorithm>
#include <cstring>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/dialogue/resources.h"
#include "engine/dialogue/text_editor.h"
#include "engine/shell_services.h"
#include "shell/core/dialogue_bridge.h"
#include "shell/core/shell_state.h"

namespace {

constexpr int32_t kResultDelete = 0x54000001;
constexpr const char* kAnchorKey = "WWWAnchor";
constexpr const char* kDescriptionKey = "WWWDesc";
constexpr const char* kTargetKey = "WWWTarget";
constexpr char kQuote = '"';

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
bool AllBlank(const std::string& s) { return std::all_of(s.begin(), s.end(), IsBlank); }

// Where the value after the key's first occurrence starts (its blanks
// skipped); npos when the key does not occur.
size_t ValueStart(const std::string& text, const char* key) {
    size_t at = text.find(key);
    if (at == std::string::npos) return at;
    at += std::strlen(key);
    while (at < text.size() && IsBlank(text[at])) ++at;
    // Equals text.size() when nothing but blanks follows the key, so a caller checks the index
    // before reading a character there.
    return at;
}
// The word after the key, up to the next blank.
std::string WordAfter(const std::string& text, const char* key) {
    const size_t from = ValueStart(text, key);
    if (from == std::string::npos) return {};
    size_t end = from;
    while (end < text.size() && !IsBlank(text[end])) ++end;
    // A key with nothing after it gives end == from and so an empty word; substr accepts from ==
    // text.size().
    return text.substr(from, std::min<size_t>(end - from, kLinkFieldSize - 1));
}

const T_DLGTEMPLATE kLinkTemplate = {
    IDD_EDIT_LINK,
    "Edit Link",
    260,
    80,
    8,
    "Sans Serif",
    {
        {T_CONTROLKIND::Static, -1, "&URL:", 7, 9, 50, 8},
        {T_CONTROLKIND::Edit, IDC_LINK_URL, "", 60, 7, 193, 12},
        {T_CONTROLKIND::Static, -1, "&Description:", 7, 25, 50, 8},
        {T_CONTROLKIND::Edit, IDC_LINK_DESCRIPTION, "", 60, 23, 193, 12},
        {T_CONTROLKIND::Static, -1, "&Target:", 7, 41, 50, 8},
        {T_CONTROLKIND::Edit, IDC_LINK_TARGET, "", 60, 39, 193, 12},
        {T_CONTROLKIND::DefPushButton, IDOK, "OK", 92, 59, 50, 14},
        {T_CONTROLKIND::PushButton, IDCANCEL, "Cancel", 148, 59, 50, 14},
        {T_CONTROLKIND::PushButton, IDC_LINK_DELETE, "D&elete", 203, 59, 50, 14},
    },
};

// The record's text and the bytes it may hold (capacity + NUL, within its block).
char* RecordText(uint8_t* record, size_t* room) {
    *room = 0;
    if (!record) return nullptr;
    char* text = PtrAs<char>(LoadU32(record, TEXTEDIT_TEXT));
    const size_t block = text ? ArenaBytesFrom(text) : 0;
    // Past this check the block holds at least one byte, so *room is 1 or more whenever a pointer
    // is returned; the room - 1 in OnCommand relies on that.
    if (block == 0) return nullptr;
    // A capacity of 100 in a block with 60 bytes left gives a room of 60; a negative capacity
    // leaves room for the NUL alone.
    const int32_t capacity = LoadI32(record, TEXTEDIT_CAPACITY);
    *room = std::min<size_t>(block, capacity < 0 ? 1 : size_t(capacity) + 1);
    return text;
}

class LinkDialog : public BridgeDialog {
public:
    const char* ClassName() const override { return "CEditWLink"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    void OnInit(DialogControls& c) override {
        record_ = static_cast<uint8_t*>(gDialogueData);
        size_t room = 0;
        const char* text = RecordText(record_, &room);
        // strnlen stops at room, so a text without its NUL is not read past its block; without a
        // text the fields start empty.
        const T_LINKFIELDS f = ParseLinkText(text ? std::string(text, strnlen(text, room)) : std::string());
        for (int32_t id : {IDC_LINK_URL, IDC_LINK_DESCRIPTION, IDC_LINK_TARGET}) c.LimitText(id, kLinkFieldSize - 1);
        c.SetText(IDC_LINK_URL, f.url);
        c.SetText(IDC_LINK_DESCRIPTION, f.description);
        c.SetText(IDC_LINK_TARGET, f.target);
        c.SetFocus(IDC_LINK_URL);
    }
    bool OnCommand(DialogControls& c, int32_t id, int32_t* endCode) override {
        if (id == IDOK) {
            size_t room = 0;
            if (char* text = RecordText(record_, &room)) {
                auto field = [&](int32_t i) { return c.Text(i).substr(0, kLinkFieldSize - 1); };
                std::string link = ComposeLinkText({field(IDC_LINK_URL), field(IDC_LINK_DESCRIPTION), field(IDC_LINK_TARGET)});
                // Leaves one byte for the NUL: with a room of 41, a link of 50 characters is cut
                // to 40.
                link.resize(std::min(link.size(), room - 1));
                std::memcpy(text, link.data(), link.size());
                text[link.size()] = 0;
            }
            gDialogueResult = int32_t(RESULT_OK);
        } else if (id == IDCANCEL) {
            gDialogueResult = int32_t(RESULT_CANCEL);
        } else if (id == IDC_LINK_DELETE) {
            gDialogueResult = kResultDelete;
        } else {
            // Any other control leaves *endCode and gDialogueResult as they were.
            return false;
        }
        *endCode = id;
        return true;
    }

private:
    uint8_t* record_ = nullptr;
};

std::unique_ptr<BridgeDialog> MakeLink(const char*) { return std::make_unique<LinkDialog>(); }

void LaunchLink(const char*) {
    // Set first, so that a run that never starts for lack of a runner reads as cancelled.
    gDialogueResult = int32_t(RESULT_CANCEL);
    LinkDialog dialog;
    if (DialogRunner* runner = CurrentDialogRunner()) runner->RunModal(kLinkTemplate, dialog);
}

}  // namespace

T_LINKFIELDS ParseLinkText(const std::string& text) {
    T_LINKFIELDS f;
    const size_t d = ValueStart(text, kDescriptionKey);
    if (d != std::string::npos && d < text.size() && text[d] == kQuote) {
        const size_t end = text.find(kQuote, d + 1);
        // For WWWDesc "Home" d is 8 and end is 13, so n is 4; with no closing quote the
        // description runs to the end of the text.
        const size_t n = (end == std::string::npos ? text.size() : end) - (d + 1);
        f.description = text.substr(d + 1, std::min<size_t>(n, kLinkFieldSize - 1));
    }
    f.url = WordAfter(text, kAnchorKey);
    f.target = WordAfter(text, kTargetKey);
    return f;
}

std::string ComposeLinkText(const T_LINKFIELDS& f) {
    std::string out;
    // A blank field drops its whole line, key included, so three blank fields give an empty text.
    if (!AllBlank(f.url)) out += std::string(kAnchorKey) + " " + f.url + "\n";
    if (!AllBlank(f.description)) out += std::string(kDescriptionKey) + " \"" + f.description + "\"\n";
    if (!AllBlank(f.target)) out += std::string(kTargetKey) + " " + f.target + "\n";
    return out;
}

void RegisterLinkDialog() { RegisterBridgeDialog({"CEditWLink", &kLinkTemplate, MakeLink, LaunchLink}); }
