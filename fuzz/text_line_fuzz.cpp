// Fuzz driver for the editable text line and the character filters: the
// input is a field capacity byte, a filter text and a starting text (each up
// to a NUL), then keys of three bytes (character, scan code, modifiers). The
// line is held by an item of an open dialogue that owns the caret; after
// every key the text fits its capacity and the caret, selection and scroll
// stay inside it. The same bytes are also read as number format words.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/field_utils.h"
#include "engine/dialogue/focus.h"
#include "engine/dialogue/manager.h"
#include "engine/dialogue/resources.h"
#include "engine/dialogue/text_line.h"
#include "engine/shell_services.h"
#include "fuzz/fuzz_engine.h"

namespace {

std::string TakeText(const uint8_t*& p, const uint8_t* end) {
    std::string s;
    while (p < end && *p) s.push_back(char(*p++));
    if (p < end) ++p;
    return s;
}

void Check(const T_TEXTLINE& line) {
    const int32_t n = int32_t(std::strlen(line.text));
    if (n > line.capacity || line.caret < 0 || line.caret > n) std::abort();
    if (line.anchor < -1 || line.anchor > n || line.selEnd < -1 || line.selEnd > n) std::abort();
}

void Run(const uint8_t* bytes, size_t size) {
    // Every run, the empty one too, shows the caret: its save area, kept for
    // the program's life, is then part of the first run's arena.
    if (size > 4096) return;
    const uint8_t* p = bytes;
    const uint8_t* end = bytes + size;
    const int16_t capacity = int16_t(size ? *p++ % 64 : 0);
    const std::string filter = TakeText(p, end);
    std::string start = TakeText(p, end);
    if (int32_t(start.size()) > capacity) start.resize(size_t(capacity));

    uint8_t* root = FindResourceDialogue("ALERT_HELP");
    if (!root) std::abort();
    static char page[] = "page";
    SetDialogueData(page, 0, sizeof page);
    const int16_t n = OpenDialogue(root, 0, page);
    if (n < 1) std::abort();
    gCaretDialogue = n;
    FuzzReached();
    gCaretItem = 1;

    std::vector<char> text(size_t(capacity) + 1, 0);  // exactly the field's buffer
    std::memcpy(text.data(), start.data(), start.size());
    T_TEXTLINE line{};
    line.text = text.data();
    line.capacity = capacity;
    line.columns = 8;
    line.font = 6;
    line.anchor = line.selEnd = -1;
    line.rightAligned = capacity & 1;
    BuildCharFilter(filter.c_str(), line.filter);
    SetTextLineCaret(&line, int32_t(start.size()), 0);
    for (; end - p >= 3; p += 3) {
        int32_t redraw = 0;
        EditTextLineKey(&line, p[0], p[1], p[2], &redraw);
        Check(line);
        DrawTextLine(&line, 10, 10, 0, int16_t(p[0] % 10), 2);
        int32_t a = 0, b = 0;
        WordBoundsAt(line.text, line.caret, &a, &b);
        PrevWordStart(line.text, line.caret);
        NextWordStart(line.text, line.caret);
        uint32_t format = uint32_t(p[0]) << 8 | uint32_t(p[1]) << 20;
        FormatDialNumber(format, root, SLOT_X);
    }
    gCaretDialogue = gCaretItem = 0;
    CloseAllDialogues();
    ResetDialogueManager();
    SetDialogueData(nullptr, 0, 0);
    if (gEditorClipboard) FreeMemory(gEditorClipboard);
    gEditorClipboard = nullptr;
    gEditorClipboardKind = gEditorClipboardSize = 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    FuzzStartEngine();
    Run(bytes, size);
    FuzzEndRun();
    return 0;
}
