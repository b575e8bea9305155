/*
 * Runs a modal sheet that edits the summary block at gDialogueData in place. LaunchSummary presets
 * the result to Cancel, checks the block and runs the dialog; OnInit copies the block into the
 * controls, and OnCommand copies the controls back on OK. Block() guards each of these steps, so a
 * missing or short block is not read or written. The result travels in gDialogueResult: the
 * launcher sets it for OK, while Delete sets its own value in OnCommand.
 */
#include "shell/core/summary_dialog.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/dialogue/resources.h"
#include "engine/shell_services.h"
#include "shell/core/dialog_behaviour.h"
#include "shell/core/shell_state.h"

// The ids tie these controls to OnInit and OnCommand. Those with id -1 are labels that the code
// does not address.
const T_DLGTEMPLATE kSummaryTemplate = {
    IDD_SUMMARY_INFORMATION,
    kSummaryCaption,
    260,
    222,
    8,
    "Sans Serif",
    {
        {T_CONTROLKIND::Static, -1, "Filename:", 7, 9, 50, 8},
        {T_CONTROLKIND::Static, IDC_SUMMARY_FILENAME, "", 60, 9, 193, 8},
        {T_CONTROLKIND::Static, -1, "&Author:", 7, 25, 50, 8},
        {T_CONTROLKIND::Edit, IDC_SUMMARY_AUTHOR, "", 60, 23, 193, 12},
        {T_CONTROLKIND::Static, -1, "Co&mpany:", 7, 41, 50, 8},
        {T_CONTROLKIND::Edit, IDC_SUMMARY_COMPANY, "", 60, 39, 193, 12},
        {T_CONTROLKIND::Static, -1, "Co&pyright:", 7, 57, 50, 8},
        {T_CONTROLKIND::Edit, IDC_SUMMARY_COPYRIGHT, "", 60, 55, 193, 12},
        {T_CONTROLKIND::Static, -1, "Date (d/m/y):", 7, 73, 50, 8},
        {T_CONTROLKIND::Edit, IDC_SUMMARY_DAY, "", 60, 71, 24, 12},
        {T_CONTROLKIND::Edit, IDC_SUMMARY_MONTH, "", 88, 71, 24, 12},
        {T_CONTROLKIND::Edit, IDC_SUMMARY_YEAR, "", 116, 71, 30, 12},
        {T_CONTROLKIND::Static, -1, "D&escription:", 7, 89, 60, 8},
        {T_CONTROLKIND::TextEdit, IDC_SUMMARY_DESCRIPTION, "", 7, 100, 246, 96},
        {T_CONTROLKIND::PushButton, IDC_SUMMARY_DELETE, "&Delete", 7, 202, 50, 14},
        {T_CONTROLKIND::DefPushButton, IDOK, "OK", 149, 202, 50, 14},
        {T_CONTROLKIND::PushButton, IDCANCEL, "Cancel", 203, 202, 50, 14},
    },
};

namespace {

// The block must have room for the last field too: 112 + 492 = 604 bytes. Null means that there is
// no block or that it is too small.
uint8_t* Block() {
    auto* data = static_cast<uint8_t*>(gDialogueData);
    return data && DialDataRoom(data) >= kSummaryBlockSize ? data : nullptr;
}

// The length is bounded by the field size, so a field filled to its last byte without a terminator
// does not run into the next one.
std::string Field(const uint8_t* b, int32_t at, int32_t size) {
    const char* text = reinterpret_cast<const char*>(b + at);
    return std::string(text, strnlen(text, size_t(size)));
}

// Lines ended by CR (a CR LF pair too) as the control's line feeds.
std::string ForControl(const std::string& text) {
    // A CR LF pair gives one line feed, so "a\r\nb" becomes "a\nb", and a CR as the last character
    // is handled without reading past the end. Other characters pass unchanged.
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The control's lines ended by CR, at most `chars` characters.
std::string FromControl(const std::string& text, size_t chars) {
    // Each character is replaced one for one, so the cut counts the same characters that are
    // stored.
    std::string out;
    for (char ch : text) out += ch == '\n' ? '\r' : ch;
    if (out.size() > chars) out.resize(chars);
    return out;
}

// A date field: its number (an optional sign and digits, blanks around), 0 when it holds none.
uint8_t DateField(const std::string& text) {
    size_t i = 0, end = text.size();
    while (i < end && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    while (end > i && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    // The sign is noted here and applied at the end. A sign with no digits after it counts as no
    // number and gives 0.
    const bool negative = i < end && text[i] == '-';
    if (i < end && (text[i] == '-' || text[i] == '+')) ++i;
    if (i == end) return 0;
    uint32_t value = 0;
    for (size_t k = i; k < end; ++k) {
        // One character that is not a digit makes the whole field 0, so "12a" gives 0 and not 12.
        // The cast keeps negative char values out of isdigit, where they are undefined.
        if (!std::isdigit(static_cast<unsigned char>(text[k]))) return 0;
        value = value * 10 + uint32_t(text[k] - '0');  // the low byte is what counts
    }
    // Unsigned arithmetic wraps at a multiple of 256, so the low byte is right however many digits
    // were typed: "300" gives 44 and "-1" gives 255. Day and month are not checked against the
    // calendar.
    return uint8_t(negative ? 0u - value : value);
}

// Copies at most size - 1 characters and a terminator into the field.
void StoreText(uint8_t* b, int32_t at, int32_t size, const std::string& text) {
    // One byte is kept for the terminator: 40 characters for a 32-byte field are cut to 31, with
    // the 0 in the last byte. Bytes after the terminator keep their old contents.
    const size_t n = std::min(text.size(), size_t(size - 1));
    std::memcpy(b + at, text.data(), n);
    b[at + int32_t(n)] = 0;
}

std::unique_ptr<BridgeDialog> MakeSummary(const char*) { return std::make_unique<SummaryDialog>(); }

}  // namespace

void SummaryDialog::OnInit(DialogControls& c) {
    const uint8_t* b = Block();
    if (!b) return;
    c.SetText(IDC_SUMMARY_DAY, std::to_string(b[SUMMARY_DAY]));
    c.SetText(IDC_SUMMARY_MONTH, std::to_string(b[SUMMARY_MONTH]));
    c.SetText(IDC_SUMMARY_YEAR, std::to_string(b[SUMMARY_YEAR]));
    // The block holds a 32-bit reference to the file name, not the text itself, so no field size
    // bounds it.
    const char* file = PtrAs<const char>(LoadU32(b, SUMMARY_FILENAME));
    c.SetText(IDC_SUMMARY_FILENAME, file ? file : "");
    // The limit leaves room for the terminator that StoreText adds. The description gets no limit
    // here and is cut when OK stores it.
    for (int32_t id : {int32_t(IDC_SUMMARY_AUTHOR), int32_t(IDC_SUMMARY_COMPANY), int32_t(IDC_SUMMARY_COPYRIGHT)})
        c.LimitText(id, kSummaryTextSize - 1);
    c.SetText(IDC_SUMMARY_AUTHOR, Field(b, SUMMARY_AUTHOR, kSummaryTextSize));
    c.SetText(IDC_SUMMARY_COMPANY, Field(b, SUMMARY_COMPANY, kSummaryTextSize));
    c.SetText(IDC_SUMMARY_COPYRIGHT, Field(b, SUMMARY_COPYRIGHT, kSummaryTextSize));
    c.SetText(IDC_SUMMARY_DESCRIPTION, ForControl(Field(b, SUMMARY_DESCRIPTION, kSummaryDescriptionSize)));
}

bool SummaryDialog::OnCommand(DialogControls& c, int32_t id, int32_t* endCode) {
    switch (id) {
        case IDC_SUMMARY_DELETE:
            // The end code is not IDOK, so LaunchSummary leaves this result in place. The block is
            // not changed.
            gDialogueResult = DLGRESULT_DELETE;
            *endCode = DLGRESULT_DELETE;
            return true;
        case IDOK:
            // The block is looked up again rather than remembered from OnInit. If it is gone
            // nothing is stored, yet the sheet still ends with IDOK.
            if (uint8_t* b = Block()) {
                b[SUMMARY_DAY] = DateField(c.Text(IDC_SUMMARY_DAY));
                b[SUMMARY_MONTH] = DateField(c.Text(IDC_SUMMARY_MONTH));
                b[SUMMARY_YEAR] = DateField(c.Text(IDC_SUMMARY_YEAR));
                StoreText(b, SUMMARY_AUTHOR, kSummaryTextSize, c.Text(IDC_SUMMARY_AUTHOR));
                StoreText(b, SUMMARY_COMPANY, kSummaryTextSize, c.Text(IDC_SUMMARY_COMPANY));
                StoreText(b, SUMMARY_COPYRIGHT, kSummaryTextSize, c.Text(IDC_SUMMARY_COPYRIGHT));
                StoreText(b, SUMMARY_DESCRIPTION, kSummaryDescriptionSize,
                          FromControl(c.Text(IDC_SUMMARY_DESCRIPTION), size_t(kSummaryDescriptionSize - 1)));
            }
            *endCode = IDOK;
            return true;
        // Nothing is stored, and the Cancel result preset by the launcher stands.
        case IDCANCEL: *endCode = IDCANCEL; return true;
        default: return false;
    }
}

void LaunchSummary(const T_BRIDGEROW& row, const char* name) {
    // Set before the checks, so a missing runner, dialog or block reads as Cancel to the caller.
    gDialogueResult = DLGRESULT_CANCEL;
    DialogRunner* runner = CurrentDialogRunner();
    const T_BRIDGEDIALOG* d = FindBridgeDialog(row.dialogClass);
    if (!runner || !d || !Block()) return;
    std::unique_ptr<BridgeDialog> dialog = d->make(name);
    if (runner->RunModal(*d->tmpl, *dialog) == IDOK) gDialogueResult = DLGRESULT_OK;
}

void RegisterSummaryDialog() {
    // The launcher slot is null because LaunchSummary takes a bridge row and finds this entry by
    // the row's class name.
    RegisterBridgeDialog({"CEditWSummaryPage1", &kSummaryTemplate, MakeSummary, nullptr});
}
