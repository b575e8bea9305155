// Link texts, as read from a link object's text attribute: the bytes after
// a two-byte head are the text. They are read into the three fields (each at
// most 255 characters, the URL and target without blanks, the description
// without quotes; a URL that is not blank reads back from the text written
// from the fields), and shown in the link dialog ("EDIT_W_LINK", played by the
// scripted runner) over a text-edit record whose capacity the first byte
// picks (0 to 255, or -1): the head's second byte picks OK, OK after new
// field texts cut from the input, Cancel or Delete. The record's text stays
// within its capacity, ends with a NUL, and the bytes behind it are untouched.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/dialogue/resources.h"
#include "engine/dialogue/text_editor.h"
#include "engine/shell_services.h"
#include "fuzz/fuzz_engine.h"
#include "host/headless/headless_host.h"
#include "shell/core/dialog_framework.h"
#include "shell/core/dialogue_bridge.h"
#include "shell/core/link_dialog.h"

namespace {

constexpr size_t kInputMax = 4096;
constexpr size_t kGuard = 16;  // bytes behind the text's room that no run may touch
constexpr uint8_t kGuardByte = 0xA5;

bool HasBlank(const std::string& s) { return s.find_first_of(" \t\r\n\v\f") != std::string::npos; }

void CheckFields(const T_LINKFIELDS& f) {
    if (f.url.size() > kLinkFieldSize - 1 || f.description.size() > kLinkFieldSize - 1 ||
        f.target.size() > kLinkFieldSize - 1)
        std::abort();
    if (HasBlank(f.url) || HasBlank(f.target) || f.description.find('"') != std::string::npos) std::abort();
    // The URL's line comes first, so a URL read back is the one written (a
    // blank URL is left out, and a later field may then carry the key).
    if (!f.url.empty() && ParseLinkText(ComposeLinkText(f)).url != f.url) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > kInputMax) return 0;
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    CheckFields(ParseLinkText(text));

    FuzzStartEngine();
    const int32_t capacity = data[0] == 0xFF ? -1 : data[0];
    const size_t room = capacity < 0 ? 1 : size_t(capacity) + 1;
    auto* record = static_cast<uint8_t*>(AllocMemory(TEXTEDIT_SIZE));
    auto* buffer = static_cast<char*>(AllocMemory(int32_t(room + kGuard)));
    if (!record || !buffer) std::abort();
    std::memset(record, 0, TEXTEDIT_SIZE);
    std::memset(buffer, kGuardByte, room + kGuard);
    const size_t kept = std::min(text.size(), room - 1);
    std::memcpy(buffer, text.data(), kept);
    buffer[kept] = 0;
    StoreU32(record, TEXTEDIT_TEXT, RefOf(buffer));
    StoreI32(record, TEXTEDIT_CAPACITY, capacity);
    SetDialogueData(record, 0, TEXTEDIT_SIZE);

    const uint8_t action = data[1] & 3;
    std::vector<T_DIALOGACTION> script;
    if (action == 1) {
        // New fields: three thirds of the text.
        const size_t third = text.size() / 3;
        script.push_back(DialogSetText(IDC_LINK_URL, text.substr(0, third)));
        script.push_back(DialogSetText(IDC_LINK_DESCRIPTION, text.substr(third, third)));
        script.push_back(DialogSetText(IDC_LINK_TARGET, text.substr(2 * third)));
    }
    script.push_back(DialogPress(action == 2 ? IDCANCEL : action == 3 ? IDC_LINK_DELETE : IDOK));
    HeadlessDialogs().Queue(script);
    int32_t result = 0;
    if (MfcDialogueForName("EDIT_W_LINK", &result) != 0) FuzzReached();
    if (strnlen(buffer, room) >= room) std::abort();
    for (size_t k = room; k < room + kGuard; ++k)
        if (uint8_t(buffer[k]) != kGuardByte) std::abort();
    if (action >= 2 && (std::memcmp(buffer, text.data(), kept) != 0 || buffer[kept] != 0)) std::abort();

    gDialogueData = nullptr;
    HeadlessDialogs().ClearRuns();
    FreeMemory(buffer);
    FreeMemory(record);
    FuzzEndRun();
    return 0;
}
