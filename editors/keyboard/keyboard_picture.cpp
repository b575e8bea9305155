/*
 * Lays out a fixed grid of key boxes at start-up, queues it as rectangles and text, and edits one
 * key's codes through a dialogue. Drawing and editing share the working copy gKeysWorkTable:
 * drawing derives each box's bound bits from it, while EditKey changes a private block that
 * reaches the table only on OK. A key arrives at EditKey as a pick code, which carries box and
 * scan code together. OK and Delete both set gKeysChanged and redraw, so the picture follows the
 * table.
 */
#include "editors/keyboard/keyboard_picture.h"

#include <array>
#include <cassert>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "editors/keyboard/keyboard_codes.h"
#include "engine/core/display_device.h"
#include "engine/core/engine_state.h"
#include "engine/core/events.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/pick_lists.h"
#include "engine/dialogue/resources.h"
#include "engine/media_editor_services.h"
#include "engine/run/layer2d.h"
#include "engine/shell_services.h"
#include "engine/storage/chunk_file.h"

namespace {

constexpr int16_t kPitch = 28;  // boxes are 28 x 28 on a 28-pixel pitch unless said otherwise
constexpr uint8_t kFilledRect = 6;
constexpr const char* kEditKeyDialogue = "EDIT_K_TABLE";
// The Edit Key dialogue's user-function buttons (plain, Shift, Ctrl): shown
// only for a user-function code.
constexpr int32_t kKplButtonItems[kKeyNamedBanks] = {15, 16, 17};
constexpr uint32_t kHiddenItem = 0x40000000;
// Text formats of the picture.
constexpr int16_t kLabelFont = 4, kWideLabelFont = 0, kMarkerFont = 2, kTitleFont = 4;
constexpr int16_t kLabelFormat = 4, kMarkerFormat = 0, kTitleFormat = 5;
constexpr uint8_t kTextFlags = 2;
constexpr int16_t kWholeText = -1;

// Boxes are kept in drawing order, and n is both the count so far and the next index. The order
// matters: where boxes overlap, the later one covers the earlier, and a box's index is part of its
// pick code.
struct GridBuilder {
    std::array<T_KEYGRIDKEY, kKeyGridBoxes> boxes{};
    int32_t n = 0;
    void Box(int16_t x, int16_t y, int16_t key, const char* label, int16_t w = kPitch, int16_t h = kPitch,
             uint16_t flags = 0) {
        assert(n < kKeyGridBoxes);
        T_KEYGRIDKEY& b = boxes[size_t(n++)];
        // The label is zeroed here because the copy below writes no terminator. A label of six
        // characters would fill the field, so readers must add their own zero.
        b = T_KEYGRIDKEY{x, y, w, h, {}, key, flags};
        assert(std::strlen(label) <= sizeof b.label);
        std::memcpy(b.label, label, std::strlen(label));
    }
    // `count` boxes of consecutive codes from `first`, on the pitch from x,
    // labelled with the characters of `labels` in turn.
    void Run(int16_t x, int16_t y, int16_t first, int32_t count, const char* labels) {
        // In the digits' row "1" lands at x 29 with code 0x02, and "=" at 29 + 28 x 11 = 337 with
        // code 0x0D.
        assert(std::strlen(labels) == size_t(count));
        for (int32_t i = 0; i < count; ++i) {
            const char label[2] = {labels[i], 0};
            Box(int16_t(x + kPitch * i), y, int16_t(first + i), label);
        }
    }
};

// The picture's boxes, each labelled with the key's name as the key caps
// of a PC keyboard show it (the lower half of Return and the flat strip
// joining them carry none).
std::array<T_KEYGRIDKEY, kKeyGridBoxes> BuildGrid() {
    GridBuilder g;
    // EditKey turns a box with this flag away, even when it carries a scan code, as Shift, Ctrl
    // and Alt do.
    constexpr uint16_t NE = KEYBOX_NOT_EDITABLE;
    // Escape, the function keys in groups of four, Print Screen, Scroll Lock, Pause.
    g.Box(1, 30, 0x01, "Esc");
    g.Box(57, 30, 0x3B, "F1"), g.Box(85, 30, 0x3C, "F2"), g.Box(113, 30, 0x3D, "F3"), g.Box(141, 30, 0x3E, "F4");
    g.Box(183, 30, 0x3F, "F5"), g.Box(211, 30, 0x40, "F6"), g.Box(239, 30, 0x41, "F7"), g.Box(267, 30, 0x42, "F8");
    g.Box(309, 30, 0x43, "F9"), g.Box(337, 30, 0x44, "F10"), g.Box(365, 30, 0x57, "F11"), g.Box(393, 30, 0x58, "F12");
    g.Box(431, 30, 0x37, "Prt"), g.Box(459, 30, 0x46, "Scr", kPitch, kPitch, NE), g.Box(487, 30, 0, "Brk", kPitch, kPitch, NE);
    // The digits' row.
    g.Box(1, 68, 0x29, "`");
    g.Run(29, 68, 0x02, 12, "1234567890-=");
    g.Box(365, 68, 0x0E, "Bksp", 56);
    g.Box(431, 68, 0x72, "Ins"), g.Box(459, 68, 0x67, "Home"), g.Box(487, 68, 0x69, "PgUp");
    // Code 0 on "/" and "*" means the box is only drawn: KeyBoxAt passes over it and it gets no
    // markers.
    g.Box(528, 68, 0x45, "Num"), g.Box(556, 68, 0, "/"), g.Box(584, 68, 0, "*"), g.Box(612, 68, 0x4A, "-");
    // Tab row.
    g.Box(1, 96, 0x0F, "Tab", 42);
    g.Run(43, 96, 0x10, 12, "QWERTYUIOP[]");
    g.Box(379, 96, 0x1C, "Enter", 42);
    g.Box(431, 96, 0x73, "Del"), g.Box(459, 96, 0x6F, "End"), g.Box(487, 96, 0x71, "PgDn");
    g.Run(528, 96, 0x47, 3, "789");
    g.Box(612, 96, 0x4E, "+", kPitch, 56);
    // Caps Lock row; a flat box joins the two halves of the Return key.
    g.Box(1, 124, 0x3A, "Caps", 56);
    g.Run(57, 124, 0x1E, 11, "ASDFGHJKL;'");
    g.Box(365, 124, 0x2B, "\\"), g.Box(393, 124, 0x1C, "");
    g.Run(528, 124, 0x4B, 3, "456");
    // The strip covers y 123, the upper half's dark bottom edge (96 + 28 - 1), and y 124, the
    // lower half's light top edge. Its width of 27 ends at x 419, so the dark right edge at x 420
    // stays unbroken. It must come after both halves, or their edges would be drawn over it.
    g.Box(393, 123, 0x1C, "", 27, 2, KEYBOX_FLAT);
    // Shift row.
    g.Box(1, 152, 0x2A, "Shift", 42, kPitch, NE);
    g.Box(43, 152, 0x56, "\\");
    g.Run(71, 152, 0x2C, 10, "ZXCVBNM,./");
    g.Box(351, 152, 0x36, "Shift", 70, kPitch, NE);
    g.Box(459, 152, 0x68, "Up");
    g.Run(528, 152, 0x4F, 3, "123");
    g.Box(612, 152, 0x1C, "Ent", kPitch, 56);
    // The space bar's row.
    g.Box(1, 180, 0x1D, "Ctrl", 56, kPitch, NE);
    g.Box(85, 180, 0x38, "Alt", 42, kPitch, NE);
    g.Box(127, 180, 0x39, "Space", 168);
    g.Box(295, 180, 0x38, "Alt", 42, kPitch, NE);
    g.Box(365, 180, 0x1D, "Ctrl", 56, kPitch, NE);
    g.Box(431, 180, 0x6B, "Left"), g.Box(459, 180, 0x70, "Down"), g.Box(487, 180, 0x6D, "Rght");
    g.Box(528, 180, 0x52, "0", 56);
    g.Box(584, 180, 0x53, ".");
    assert(g.n == kKeyGridBoxes);
    return g.boxes;
}

uint8_t ClearColour() {
    // Missing settings give 1 and a stored 0 becomes 1 as well, so the background is never cleared
    // with colour 0.
    const uint8_t c = gCnfgSettings ? gCnfgSettings[SETTINGS_KEYS_CLEAR] : 1;
    return c == 0 ? 1 : c;
}

// Returns a reference, so the same call reads and writes a binding. The mask limits the key to
// 0..255, but the bank is not checked: callers keep it below kKeyBanks.
uint32_t& WorkCode(int32_t bank, int32_t key) { return gKeysWorkTable[bank * kKeyBankSize + (key & 0xFF)]; }

// The name of a code into an 80-byte buffer.
void PutName(char* buffer, uint32_t code) {
    const char* name = GetEventCodeName(code);
    // A name too long for the buffer is cut and still ends in zero; a code without a name gives an
    // empty string.
    std::snprintf(buffer, kKeyCodeNameSize, "%s", name ? name : "");
}

// Runs the named dialogue on the block until it answers.
uint32_t RunOnBlock(const char* name, void* block, int32_t size) {
    DialogueDataScope scope(block, 0, size);
    for (;;) {
        const int32_t r = RunDialogue(name);
        if (r != kDialogueNothing) return uint32_t(r);
        // When PumpMessages reports false the wait ends as a cancel, so EditKey leaves without
        // storing anything.
        if (!PumpMessages()) return RESULT_CANCEL;
    }
}

// Kept between calls. A slot that binds nothing leaves it alone, so the list then opens at the
// last bound code an earlier call met.
uint32_t gKeyPickPreselection;

// The function pick list for one bank's code: the command names the page
// offers; a marker setting is composed in its own dialogue.
void PickFunction(T_KEYEDITBLOCK& block, int32_t bank) {
    std::vector<T_PICKENTRY> list;
    std::vector<std::string> names;
    const int32_t count = gCommandNameCount < kCommandNameCount ? gCommandNameCount : kCommandNameCount;
    names.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        if (!(gCommandNameTable[i].flags & gKeysEditorPage)) continue;
        // A command without a name (its message empty) is not offered, nor
        // function 0, which binds nothing: "(none)" (code 0) stands for that.
        const char* name = Msg(gCommandNameTable[i].message);
        if (!name || !*name || gCommandNameTable[i].code == kUnboundFunction) continue;
        names.push_back(name);
        list.push_back({nullptr, int32_t(gCommandNameTable[i].code), 0});
    }
    // The text pointers are taken once names is complete, because a growing vector may move its
    // strings. Both vectors were filled in step, so index i means the same command in each.
    for (size_t i = 0; i < list.size(); ++i) list[i].text = names[i].c_str();
    list.push_back({nullptr, 0, 0});
    const uint32_t slot = block.codes[bank];
    // Whichever marker setting the slot holds, the same row is preselected.
    if (IsMarkerSettingCode(slot)) gKeyPickPreselection = kMarkerSettingFirst;
    else if (BindsSomething(slot)) gKeyPickPreselection = slot;
    T_PICKENTRY* chosen = PickFromListWithDefault(Msg(MSG_KEY_PICK_TITLES + bank), list.data(), PICKFLAG_PRESELECT,
                                                  gKeyPickPreselection, nullptr);
    if (!chosen || !chosen->text) return;
    const uint32_t code = uint32_t(chosen->value);
    if (IsMarkerSettingCode(code)) {
        T_MARKERPICK pick{chosen->text, code};
        // Leaving the marker dialogue without an answer keeps the slot's former code.
        if (ComposeMarkerSetting(&pick)) block.codes[bank] = pick.code;
        return;
    }
    block.codes[bank] = code;
}

}  // namespace

T_KEYGRIDKEY gKeyGrid[kKeyGridBoxes];

namespace {
// Runs during static initialisation, before main. Static constructors elsewhere must not read
// gKeyGrid, as the order between translation units is not fixed.
struct GridInit {
    GridInit() {
        const auto boxes = BuildGrid();
        std::memcpy(gKeyGrid, boxes.data(), sizeof gKeyGrid);
    }
} gGridInit;
}  // namespace

int32_t KeyBoxAt(int32_t x, int32_t y) {
    int32_t found = -1;
    for (int32_t i = 0; i < kKeyGridBoxes; ++i) {
        const T_KEYGRIDKEY& b = gKeyGrid[i];
        // The right and bottom limits are exclusive: Esc at (1, 30) covers x 1 to 28 and y 30 to
        // 57, so neighbours on the pitch share no pixel. The search goes on after a hit, so at
        // (400, 124) the flat strip is returned and not the lower Return box; both carry 0x1C.
        if (b.key == 0 || x < b.x || y < b.y || x >= b.x + b.width || y >= b.y + b.height) continue;
        found = i;
    }
    return found;
}

void KeyMarkerText(uint16_t bound, char out[4]) {
    const char* marks = Msg(MSG_KEY_MARKER_CHARACTERS);
    const size_t have = std::strlen(marks);
    // Bound bits 5 give the first character, a space and the third. A message shorter than three
    // characters leaves spaces at the positions it lacks.
    for (int32_t i = 0; i < 3; ++i) out[i] = (bound & (1u << i)) && size_t(i) < have ? marks[i] : ' ';
    out[3] = 0;
}

uint16_t KeyBoundBits(int16_t key) {
    uint16_t bits = 0;
    for (int32_t bank = 0; bank < kKeyNamedBanks; ++bank)
        if (BindsSomething(WorkCode(bank, key))) bits |= uint16_t(1u << bank);
    return bits;
}

void DrawKeyTable() {
    if (ChunkEditingRefused("CNFG")) return;
    const uint8_t clear = ClearColour();
    QueueRect2D(0, 0, int16_t(CurrentScreenWidth() - 1), int16_t(CurrentScreenHeight() - 1), clear, kFilledRect);
    for (T_KEYGRIDKEY& b : gKeyGrid) {
        // Only the bound bits are replaced; the flat and not-editable bits were set by BuildGrid
        // and must survive each drawing.
        b.flags = uint16_t((b.flags & ~KEYBOX_BOUND_BITS) | KeyBoundBits(b.key));
        // One shared bit is enough to light a box: bound bits 5 with filter 4 leave 4, lit; with
        // filter 2 they leave 0, plain.
        const uint8_t fill = (b.flags & KEYBOX_BOUND_BITS & gKeysEditorFilter) ? kKeyLitColour : kKeyPlainColour;
        const int16_t right = int16_t(b.x + b.width - 1), bottom = int16_t(b.y + b.height - 1);
        QueueRect2D(b.x, b.y, right, bottom, fill, kFilledRect);
        if (!(b.flags & KEYBOX_FLAT)) {
            QueueRect2D(b.x, b.y, right, b.y, kKeyLightEdge, kFilledRect);
            QueueRect2D(b.x, b.y, b.x, bottom, kKeyLightEdge, kFilledRect);
            // The dark edges come after the light ones and so take the two shared corners, top
            // right and bottom left.
            QueueRect2D(right, b.y, right, bottom, kKeyDarkEdge, kFilledRect);
            QueueRect2D(b.x, bottom, right, bottom, kKeyDarkEdge, kFilledRect);
        }
        char label[sizeof b.label + 1] = {};
        std::memcpy(label, b.label, sizeof b.label);
        QueueText2D(int16_t(b.x + 2), int16_t(b.y + 10), kKeyTextColour, fill,
                    std::strlen(label) < 2 ? kLabelFont : kWideLabelFont, kWholeText, kLabelFormat, kTextFlags, label);
        if (b.key != 0) {
            char marks[4];
            KeyMarkerText(b.flags & KEYBOX_BOUND_BITS, marks);
            QueueText2D(int16_t(b.x + 5), int16_t(b.y + 21), kKeyTextColour, fill, kMarkerFont, kWholeText,
                        kMarkerFormat, kTextFlags, marks);
        }
    }
    // A table number out of range falls back to 0, which keeps the message number within the page
    // titles.
    const int16_t table = int16_t(gKeysTableNumber >= 0 && gKeysTableNumber < kKeyTables ? gKeysTableNumber : 0);
    QueueText2D(int16_t(kKeyTitleX + kKeyTitleWidth / 2), int16_t(kKeyTitleY + kKeyTitleHeight / 2), kKeyTitleColour,
                clear, kTitleFont, kWholeText, kTitleFormat, kTextFlags, Msg(MSG_KEY_PAGE_TITLES + table));
    AppendDisplayItem(0, nullptr, 0, 1, 0);
}

void EditKey(uint32_t pick) {
    // Escape is box 0 with code 0x01, so its pick code is 257: 257 / 256 - 1 = 0 and 257 & 0xFF =
    // 1. A pick below 256 gives entry -1 and is refused.
    const int32_t entry = int32_t(pick / 256) - 1;
    const int32_t key = int32_t(pick & 0xFF);
    if (entry < 0 || entry >= kKeyGridBoxes) return;
    const T_KEYGRIDKEY& box = gKeyGrid[entry];
    if (box.flags & KEYBOX_NOT_EDITABLE) return;
    if (!VU2_FindDial(kEditKeyDialogue)) return;
    char names[kKeyNamedBanks][kKeyCodeNameSize] = {};
    char label[sizeof box.label + 1] = {};
    std::memcpy(label, box.label, sizeof box.label);
    T_KEYEDITBLOCK block{};
    for (int32_t bank = 0; bank < kKeyBanks; ++bank) block.codes[bank] = WorkCode(bank, key);
    block.label = label;
    block.key = key;
    // The block points into the local arrays names and label, so both must live as long as the
    // dialogue can run.
    for (int32_t b = 0; b < kKeyNamedBanks; ++b) block.names[b] = names[b];
    for (;;) {
        // The item-flag calls name no dialogue but act on the current one, so it is found again on
        // each pass, after a pick list or another editor may have run.
        VU2_FindDial(kEditKeyDialogue);
        for (int32_t b = 0; b < kKeyNamedBanks; ++b) {
            PutName(names[b], block.codes[b]);
            const uint32_t flags = GetCurrentDialItemFlags(kKplButtonItems[b]);
            SetCurrentDialItemFlags(kKplButtonItems[b], IsUserFunctionCode(block.codes[b]) ? flags & ~kHiddenItem
                                                                                             : flags | kHiddenItem);
        }
        const uint32_t r = RunOnBlock(kEditKeyDialogue, &block, int32_t(sizeof block));
        if (r >= KEYSCMD_USERKPL_PLAIN && r < KEYSCMD_USERKPL_PLAIN + kKeyBanks) {
            Launch_EDIT_USERKPL(block.codes[r - KEYSCMD_USERKPL_PLAIN]);
            continue;
        }
        if (r >= KEYEDIT_ANSWER_PICK_PLAIN && r < KEYEDIT_ANSWER_PICK_PLAIN + kKeyBanks) {
            PickFunction(block, int32_t(r - KEYEDIT_ANSWER_PICK_PLAIN));
            continue;
        }
        if (r == KEYEDIT_ANSWER_DELETE) {
            // Delete clears the key in each bank of the table directly, whatever was picked into
            // the block before.
            for (int32_t bank = 0; bank < kKeyBanks; ++bank) WorkCode(bank, key) = 0;
            gKeysChanged = 1;
            DrawKeyTable();
        } else if (r == RESULT_OK) {
            for (int32_t bank = 0; bank < kKeyBanks; ++bank) WorkCode(bank, key) = block.codes[bank];
            gKeysChanged = 1;
            DrawKeyTable();
        }
        return;
    }
}
