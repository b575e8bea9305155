// Fuzz driver for the editable text page: the input is a shape byte (which of
// three pages: wide, narrow with a horizontal bar, tiny; and a capacity), a
// starting text up to a NUL, then events of five bytes (kind selector,
// character, key code, modifiers, position) sent to the page's item as its
// dialogue would: keys with every modifier, presses, moves, double clicks,
// repeats and releases on the text, the margin, the arrows and the tracks.
// After every event the text ends inside its buffer and below its capacity,
// and the caret, selection, scroll position and line table stay inside the
// text and the page.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "content/resource_text.h"
#include "engine/core/engine_state.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/field_utils.h"
#include "engine/dialogue/focus.h"
#include "engine/dialogue/input.h"
#include "engine/dialogue/item_services.h"
#include "engine/dialogue/items.h"
#include "engine/dialogue/manager.h"
#include "engine/dialogue/resources.h"
#include "engine/dialogue/stacking.h"
#include "engine/dialogue/text_page.h"
#include "engine/shell_services.h"
#include "fuzz/fuzz_engine.h"

namespace {

const char* kPages =
    "dialogue WIDE dialog\n"
    "    rect 0 0 300 200\n"
    "    item 1 textpage\n"
    "        rect 4 4 -4 -4\n"
    "        style active|frame-editable|indented\n"
    "        text buffer text 0\n"
    "        capacity buffer int -8 bits 0 32\n"
    "        first-column buffer int -4 bits 0 16\n"
    "        top-line buffer int -2 bits 0 16\n"
    "        font 6\n"
    "dialogue NARROW dialog\n"
    "    rect 0 0 120 90\n"
    "    item 1 textpage\n"
    "        rect 2 2 -2 -2\n"
    "        style active|frame-normal\n"
    "        text buffer text 0\n"
    "        capacity buffer int -8 bits 0 32\n"
    "        line-width 37\n"
    "        font 6\n"
    "dialogue TINY dialog\n"
    "    rect 0 0 30 20\n"
    "    item 1 textpage\n"
    "        rect 0 0 0 0\n"
    "        style active\n"
    "        text buffer text 0\n"
    "        capacity buffer int -8 bits 0 32\n"
    "        line-width 3\n"
    "        font 6\n";
const char* const kNames[] = {"WIDE", "NARROW", "TINY"};

// Event kinds the selector byte picks from.
const int16_t kKinds[] = {DIALINPUT_KEY,  DIALINPUT_KEY,  DIALINPUT_KEY,    DIALINPUT_PRESS,  DIALINPUT_MOVE,
                          DIALINPUT_NONE, DIALINPUT_REPEAT, DIALINPUT_RELEASE, DIALINPUT_DOUBLE_CLICK,
                          DIALINPUT_LEAVE};

const std::vector<uint8_t>& Chunk() {
    static std::vector<uint8_t> chunk = [] {
        Bytes bytes;
        std::string error;
        if (!CompileResources({{"pages.dlg", kPages}}, &bytes, &error)) std::abort();
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }();
    return chunk;
}

// `longest`: the most characters the text may hold (it never grows past its
// capacity less one, nor past what it started with when that was more).
void Check(const T_TEXTPAGE* page, const char* text, int32_t room, int32_t longest) {
    const void* end = std::memchr(text, 0, size_t(room));
    if (!end) std::abort();
    const int32_t n = int32_t(static_cast<const char*>(end) - text);
    if (n > longest) std::abort();
    if (!page) return;
    if (page->laidOut < 0 || page->laidOut > kPageLineSlots || page->visibleLines > kPageLineSlots) std::abort();
    if (page->caret < 0 || page->caret > n || page->anchor > n || page->selEnd > n) std::abort();
    if (page->topLine < 0 || page->firstColumn < 0) std::abort();
    for (int32_t i = 0; i < page->laidOut; ++i) {
        const T_PAGELINE& l = page->lines[i];
        if (l.start < 0 || l.start + l.length > n || l.shown > l.length) std::abort();
    }
}

void Run(const uint8_t* bytes, size_t size) {
    FuzzShowEveryCaret();
    if (size > 8192) return;
    const uint8_t* p = bytes;
    const uint8_t* stop = bytes + size;
    const uint8_t shape = size ? *p++ : 0;
    std::string start;
    while (p < stop && *p) start.push_back(char(*p++));
    if (p < stop) ++p;

    // The data block: the capacity and scroll words before the text, the
    // text in a buffer of `room` bytes.
    const int32_t room = 16 + (shape >> 2) % 240;
    const int32_t capacity = (shape & 0x80) ? room + 50 : room - int32_t(shape % 7);
    std::vector<char> block(size_t(room) + 8, 0);
    char* text = block.data() + 8;
    std::memcpy(text, start.data(), std::min<size_t>(start.size(), size_t(room - 1)));
    std::memcpy(block.data(), &capacity, 4);

    const std::vector<uint8_t>& chunk = Chunk();
    auto* resources = static_cast<uint8_t*>(AllocMemory(int32_t(chunk.size())));
    if (!resources) return;
    std::memcpy(resources, chunk.data(), chunk.size());
    uint8_t* keptBlock = gWorldResourceBlock;
    const int32_t keptUsed = gWorldResourceBlockUsed;
    gWorldResourceBlock = resources;
    gWorldResourceBlockUsed = int32_t(chunk.size());
    ResetDialogueManager();

    SetDialogueData(text, 8, room);
    const int16_t n = OpenDialogue(FindResourceDialogue(kNames[shape % 3]), 0, text);
    if (n < 1) std::abort();
    FuzzReached();
    DrawDialogue(n, 1);
    SetDialogueFocus(n, 1);
    const T_ITEMSTATE& item = gOpenDialogues[n].items[1];
    auto* page = static_cast<const T_TEXTPAGE*>(item.buffer);
    const int32_t longest = std::max<int32_t>(int32_t(std::strlen(text)), std::min(capacity, room) - 1);
    Check(page, text, room, longest);
    SetDialogueClipboard("pasted\rtext", 11);
    for (; stop - p >= 5; p += 5) {
        T_DIALINPUT e{};
        e.kind = kKinds[p[0] % (sizeof kKinds / sizeof kKinds[0])];
        e.character = p[1];
        e.keyCode = p[2];
        e.modifiers = p[3] & 0xF;
        e.buttons = (p[0] >> 4) & 1;
        if (e.kind != DIALINPUT_KEY) e.character = (p[0] >> 5) & 1;
        // A region of the item's, or a place anywhere around the item.
        const T_OPENDIAL& d = gOpenDialogues[n];
        const int32_t regions = item.regionCount;
        if (regions > 0 && (p[4] & 0x80) == 0) {
            const T_DIALREGION& r = d.regions[item.firstRegion + (p[4] % regions)];
            e.regionCode = r.code;
            e.x = int16_t(r.x0 + (p[4] >> 3) % (r.x1 - r.x0 + 1 > 0 ? r.x1 - r.x0 + 1 : 1));
            e.y = int16_t(r.y0 + (p[1] % (r.y1 - r.y0 + 1 > 0 ? r.y1 - r.y0 + 1 : 1)));
        } else {
            e.regionCode = int16_t(p[4] % 9);
            e.x = int16_t(item.x0 - 20 + (p[4] & 0x7F) * 3);
            e.y = int16_t(item.y0 - 20 + p[1] * 2);
        }
        e.dialogue = n;
        e.item = 1;
        T_DIALMSG m;
        if (!BuildItemMessage(&m, n, 1, DIALMSG_INPUT, DIALMSG_SIZE_INPUT)) std::abort();
        m.event = &e;
        ForgetDialogueKey();
        DialItemDispatch(&m);
        Check(page, text, room, longest);
    }
    gItemCapture = 0;
    if (CloseAllDialogues() < 0) std::abort();
    ResetDialogueManager();
    SetDialogueData(nullptr, 0, 0);
    if (gEditorClipboard) FreeMemory(gEditorClipboard);
    gEditorClipboard = nullptr;
    gEditorClipboardKind = gEditorClipboardSize = 0;
    gWorldResourceBlock = keptBlock;
    gWorldResourceBlockUsed = keptUsed;
    FreeMemory(resources);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    FuzzStartEngine();
    Run(bytes, size);
    FuzzEndRun();
    return 0;
}
