/*
 * Gives access to dialogue items by number, either in the dialogue selected in gCurrentDial or in
 * one passed by the caller. Selector numbers are translated to item slots or tree links before a
 * record is read or written. The variants taking a dialogue switch the selection for the length of
 * the call and reuse the same code, while the slot and flag-bit functions look the item up
 * directly and leave the selection alone. Built on these are the enabling of the editor menus and,
 * separately, the naming of key bindings and the counting of dialogues in a resource block.
 */
#include "engine/dialogue/dialogue_services.h"

#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/config.h"
#include "engine/core/device_library.h"
#include "engine/core/engine_state.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/dialogue/items.h"

#include <cstdio>
#include <string>

uint8_t gLastInputModifiers;
int32_t gDialogueQuiet;
int32_t gDialogueInputSuspended;
int32_t gDialogueRedraw = 1;

uint8_t* gCurrentDial;

int32_t RunDialogue(const char* name) { return RunDialogueByName(name); }
int32_t RunDialogueAtPointer(const char* name) { return RunDialogueAtMouse(name); }

uint8_t* FindDialogueByName(const char* name) { return FindResourceDialogue(name); }

// A failed search also replaces the selection, leaving none, and the next item access through
// CurrentItem then ends in FatalError.
uint8_t* VU2_FindDial(const char* name) {
    gCurrentDial = FindDialogueByName(name);
    return gCurrentDial;
}

void ClearPendingDialogueSelection() { gCurrentDial = nullptr; }

namespace {

// Links to other items are not slots; negative numbers keep them apart from real slots, which
// start at 1, and from 0, which means an unknown selector.
constexpr int32_t kFirstChildLink = -2;
constexpr int32_t kSiblingLink = -1;
// A record stores a missing link as -1, but callers see and pass 255. Item number 255 therefore
// cannot be set as a link.
constexpr uint32_t kLinkNone = 255;
constexpr const char* kNoDialogueSelected = "No dialog selected via VU2_FindDial\n";
constexpr int32_t kNoDialogueStatus = 255;

// Having no selection is fatal, whereas an item that is not found gives a null record, which the
// callers answer with 0.
uint8_t* CurrentItem(int32_t item) {
    if (!gCurrentDial) {
        gMessageText = kNoDialogueSelected;
        FatalError(kNoDialogueStatus);
    }
    return FindDialItem(gCurrentDial, item);
}

int32_t LinkOffset(int32_t slot) { return slot == kFirstChildLink ? ITEMREC_CHILD : ITEMREC_SIBLING; }

// Runs `fn` with gCurrentDial set to `dialogue`, restoring the selection after.
template <typename Fn>
auto WithDialogue(uint8_t* dialogue, Fn fn) {
    // The earlier selection is put back after fn has run, so callers of the variants taking a
    // dialogue keep their own.
    uint8_t* const kept = gCurrentDial;
    gCurrentDial = dialogue;
    const auto result = fn();
    gCurrentDial = kept;
    return result;
}

}  // namespace

// Several selectors may share a slot: 48, 49 and 59 all reach slot 12. The result is a positive
// slot, a negative link number, or 0 for a selector with no mapping.
int32_t DialSelectorToSlot(int32_t selector) {
    switch (selector) {
        case 1: case 2: case 3: case 4: case 5: case 6: case 7: return selector;
        case 8: return SLOT_FONT;
        case 9: case 11: return SLOT_VALUE;
        case 10: case 68: case 69: case 70: return SLOT_LABEL;
        case 12: return SLOT_ACTION;
        case 17: return kFirstChildLink;
        case 18: return kSiblingLink;
        case 36: return 14;
        case 48: case 49: case 59: return 12;
        case 50: case 56: case 57: case 58: return 13;
        default: return 0;
    }
}

// A result of 0 can be a stored value, a missing item or an unknown selector; the caller cannot
// tell them apart.
uint32_t GetCurrentDialItemValue(int32_t item, int32_t selector) {
    const uint8_t* record = CurrentItem(item);
    const int32_t slot = DialSelectorToSlot(selector);
    if (!record || slot == 0) return 0;
    if (slot < 0) {
        const int16_t link = LoadI16(record, LinkOffset(slot));
        return link == -1 ? kLinkNone : uint32_t(link);
    }
    return uint32_t(GetDialValue(record, slot));
}

uint32_t SetCurrentDialItemValue(int32_t item, int32_t selector, uint32_t value) {
    uint8_t* record = CurrentItem(item);
    const int32_t slot = DialSelectorToSlot(selector);
    if (!record || slot == 0) return 0;
    if (slot < 0) {
        // Links are 16 bits wide in the record, so larger values are cut, yet the value returned
        // is the one passed in.
        StoreI16(record, LinkOffset(slot), value == kLinkNone ? int16_t(-1) : int16_t(value));
        return value;
    }
    return uint32_t(SetDialValue(record, slot, int32_t(value)));
}

uint32_t GetCurrentDialItemFlags(int32_t item) {
    const uint8_t* record = CurrentItem(item);
    return record ? uint32_t(GetDialValue(record, SLOT_STYLE)) : 0;
}

// Replaces the whole style word; SetDialItemFlags and ClearDialItemFlags change single bits.
int32_t SetCurrentDialItemFlags(int32_t item, uint32_t flags) {
    uint8_t* record = CurrentItem(item);
    return record ? SetDialValue(record, SLOT_STYLE, int32_t(flags)) : 0;
}

uint32_t GetDialItemValue(uint8_t* dialogue, int32_t item, int32_t selector) {
    // The null test inside the lambda makes a null dialogue return 0 instead of reaching the fatal
    // error in CurrentItem. The three functions below do the same.
    return WithDialogue(dialogue, [&] { return dialogue ? GetCurrentDialItemValue(item, selector) : 0u; });
}
uint32_t SetDialItemValue(uint8_t* dialogue, int32_t item, int32_t selector, uint32_t value) {
    return WithDialogue(dialogue, [&] { return dialogue ? SetCurrentDialItemValue(item, selector, value) : 0u; });
}
uint32_t GetDialItemFlags(uint8_t* dialogue, int32_t item) {
    return WithDialogue(dialogue, [&] { return dialogue ? GetCurrentDialItemFlags(item) : 0u; });
}
int32_t SetDialItemFlagsWord(uint8_t* dialogue, int32_t item, uint32_t flags) {
    return WithDialogue(dialogue, [&] { return dialogue ? SetCurrentDialItemFlags(item, flags) : 0; });
}

namespace {
constexpr int32_t kLastItemSlot = 19;
}  // namespace

// Takes a raw slot number from 1 to 19 without selector translation; anything outside that range
// reads as 0.
uint32_t GetDialItemSlot(uint8_t* dialogue, int32_t item, int32_t slot) {
    const uint8_t* record = FindDialItem(dialogue, item);
    return record && slot >= 1 && slot <= kLastItemSlot ? uint32_t(GetDialValue(record, slot)) : 0;
}

int32_t SetDialItemSlot(uint8_t* dialogue, int32_t item, int32_t slot, int32_t value) {
    uint8_t* record = FindDialItem(dialogue, item);
    return record && slot >= 1 && slot <= kLastItemSlot ? SetDialValue(record, slot, value) : 0;
}

// Adds bits and returns the new style word: 5 with bits 2 gives 7. A missing item returns 0.
uint32_t SetDialItemFlags(uint8_t* dialogue, int32_t item, uint32_t bits) {
    uint8_t* record = FindDialItem(dialogue, item);
    if (!record) return 0;
    const uint32_t value = uint32_t(GetDialValue(record, SLOT_STYLE)) | bits;
    SetDialValue(record, SLOT_STYLE, int32_t(value));
    return value;
}

// Removes bits, keeping the rest: 7 without bits 2 gives 5.
uint32_t ClearDialItemFlags(uint8_t* dialogue, int32_t item, uint32_t bits) {
    uint8_t* record = FindDialItem(dialogue, item);
    if (!record) return 0;
    const uint32_t value = uint32_t(GetDialValue(record, SLOT_STYLE)) & ~bits;
    SetDialValue(record, SLOT_STYLE, int32_t(value));
    return value;
}

// The record must hold 28 bytes, one per menu item, where non-zero enables the item and zero
// disables it. A menu that cannot be found is skipped, and the others still read from their own
// offsets.
void RefreshEditorMenus(const uint8_t* record) {
    struct Menu {
        const char* name;
        int32_t first, items;
    };
    static constexpr Menu kMenus[] = {{"MENU_FILE", 0, 14}, {"MENU_KMX", 14, 4}, {"MENU_OTHER", 18, 10}};
    if (!record) return;
    for (const Menu& menu : kMenus) {
        uint8_t* root = FindDialogueByName(menu.name);
        if (!root) continue;
        for (int32_t k = 1; k <= menu.items; ++k) {
            // Items count from 1 and bytes from 0: item 3 of MENU_OTHER reads byte 18 + 3 - 1 =
            // 20.
            if (record[menu.first + k - 1]) ClearDialItemFlags(root, k, ITEMFLAG_DISABLED);
            else SetDialItemFlags(root, k, ITEMFLAG_DISABLED);
        }
    }
}

namespace {

// The key table is laid out in banks of 256 entries, one bank per modifier prefix.
constexpr int32_t kKeyBank = 256;
constexpr uint8_t kCarriageReturn = 13;
// Shared by all calls of KeyBindingText, so a returned text lasts only until the next call.
char sKeyText[64];

// The message naming a key code without a character (0 none).
int32_t KeyNameMessage(int32_t key) {
    // Dropping the top bit lets code 199 count as 71, which names Home.
    const int32_t code = key & 0x7F;
    // Relies on the function key messages being numbered consecutively: code 61 gives MSG_KEY_F1 +
    // 2.
    if (code >= 59 && code <= 68) return MSG_KEY_F1 + code - 59;
    if (code == 87 || code == 88) return MSG_KEY_F11 + code - 87;
    static const int16_t kCursor[] = {MSG_KEY_HOME, MSG_KEY_UP,    MSG_KEY_PAGE_UP,   0,
                                      MSG_KEY_LEFT, MSG_KEY_CENTRE, MSG_KEY_RIGHT,    0,
                                      MSG_KEY_END,  MSG_KEY_DOWN,  MSG_KEY_PAGE_DOWN, MSG_KEY_INSERT,
                                      MSG_KEY_DELETE};
    if (code >= 71 && code <= 83) return kCursor[code - 71];
    // A second range of codes uses the same table, so 103 is Home just as 71 is.
    if (code >= 103 && code <= 115) return kCursor[code - 103];
    return 0;
}

}  // namespace

// Finds the first table entry bound to the code and spells out its position as a key name. Entry
// 315 is 256 + 59, so it reads as "Shift+" followed by the name of F1. An unbound code gives an
// empty text.
const char* KeyBindingText(uint32_t code) {
    sKeyText[0] = 0;
    if (code == 0) return sKeyText;
    int32_t entry = 0;
    while (entry < kKeyTableSize && gKeyFunctionTable[entry] != code) ++entry;
    if (entry == kKeyTableSize) return sKeyText;
    static const char* const kBanks[] = {"", "Shift+", "Ctrl+", "Alt+"};
    // Four prefixes cover entries up to 1023; a larger key table would need more of them.
    std::string text = kBanks[entry / kKeyBank];
    const int32_t key = entry & 0xFF;
    // Without a keyboard state or character table, ch is 0 and the name comes from KeyNameMessage
    // alone.
    const uint8_t ch = gKeyboardState && gKeyboardState->charTable ? gKeyboardState->charTable[key] : 0;
    if (ch == kCarriageReturn) text += Msg(MSG_KEY_ENTER);
    else if (ch) text += char(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
    else if (const int32_t message = KeyNameMessage(key)) text += Msg(message);
    // Longer texts are cut to 63 characters plus the terminator.
    std::snprintf(sKeyText, sizeof sKeyText, "%s", text.c_str());
    return sKeyText;
}

// A block that fails verification returns -1 and leaves the reason in gMessageText.
int16_t CountResourceDialogues(const uint8_t* block, int32_t used) {
    T_RESOURCEFAULT fault{};
    int32_t count = VerifyResourceBlock(block, used, &fault);
    if (count < 0) {
        gMessageText = fault.what;
        return -1;
    }
    return static_cast<int16_t>(count);
}

int32_t DialogueNullService() { return 0; }
