// What the resource compiler and decompiler share: the model of a dialogue
// block between text and bytes, the names of types, slots and constants, the
// defaults of the links, and the encoding of a block.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "content/content_chunks.h"

struct SlotSpec {
    uint16_t flags = 0;
    uint32_t value = 0;
    bool isText = false;  // a Value text: `text` is laid into the record, `value` is its offset
    std::string text;
};

struct ItemSpec {
    int line = 0;
    int16_t type = 0;
    int16_t number = 0;
    int parent = -1;  // index of the item it nests in (-1 for the root)
    int16_t child = -1, sibling = -1, tabNext = -1, tabPrev = -1, redraw = 0;
    uint16_t hotkey = 0;
    // Which of the above were given rather than derived.
    bool hasChild = false, hasSibling = false, hasTabNext = false, hasTabPrev = false, hasRedraw = false,
         hasHotkey = false;
    bool redrawParent = false;  // "redraw parent"
    int slotCount = 0;          // 0: the type's count
    SlotSpec slots[20];         // 1..19
    int32_t length = 0;         // 0: what head, slots and texts take
    bool hasTail = false;
    Bytes tail;
    // Source lines of what was written (0: not written), for the compiler's messages.
    int slotLine[20] = {};
    int linkLine = 0;
};

struct DialogueSpec {
    std::string name;
    int line = 0;
    std::vector<ItemSpec> items;  // file order; items[0] is the root (number 0)
};

// ---- names ---------------------------------------------------------------------------------
// Item type names as written; -1 for an unknown name.
int TypeFromName(const std::string& name);
const char* TypeName(int type);
// A slot by its name for an item of `type` ("x", "style", "value", "slot12", ...); 0 unknown.
int SlotFromName(int type, const std::string& name);
// The name a slot is written under for the type.
std::string SlotName(int type, int slot);

// What kind of constant a slot takes, for writing it back.
enum class SlotMeaning { Plain, Position, Style, Colour, Action, DialogueFlags };
SlotMeaning MeaningOf(int type, int slot);
// A named constant of any kind; false when the name is unknown.
bool ConstantValue(const std::string& name, uint32_t* value);
// An integer written with the names its meaning offers.
std::string IntegerText(int32_t value, SlotMeaning meaning);

// ---- defaults ---------------------------------------------------------------------------------
// The slot count of a record of the type.
int DefaultSlotCount(int type);
// Fills every link, redraw item and hot key that was not given: children and
// siblings from the nesting, the TAB ring through the active items, redraw
// self (or the parent with "redraw parent"), the hot key from the label.
void DeriveDefaults(DialogueSpec& d);
// The hot key a label gives: the character after the first single '&', upper case.
uint16_t HotkeyFromLabel(const std::string& label);

// ---- encoding ------------------------------------------------------------------------------------
// The record bytes of an item (slot 11 of a root is left as it stands); false
// with `error` when it cannot be laid out.
bool EncodeItem(const ItemSpec& item, Bytes* out, std::string* error);
// The bytes of a whole block, root slot 11 set to its length; false with
// `error` and *badItem (the index of the item at fault).
bool EncodeDialogue(DialogueSpec& d, Bytes* out, std::string* error, int* badItem);

// Value-slot flag words the text form writes as plain values.
constexpr uint16_t kFlagsInt = 0x1001, kFlagsFloat = 0x1002, kFlagsText = 0x1003;
