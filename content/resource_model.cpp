/*
 * Translates between the words of the dialogue text form and the numbers in a record, and turns a
 * described dialogue into its binary block. The name tables are read in both directions, so a word
 * that IntegerText or SlotName writes is one that ConstantValue or SlotFromName understands.
 * DeriveDefaults must run before encoding, since EncodeItem stores the links as it finds them;
 * values marked as given by the has flags are left alone. EncodeDialogue then encodes the items,
 * joins their records in order, fills in the block length and adds the end mark.
 */
#include "content/resource_model.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "engine/core/bytes.h"
#include "engine/dialogue/items.h"
#include "engine/dialogue/resources.h"
#include "engine/shell_services.h"

// ---- names ---------------------------------------------------------------------------------------

namespace {

// Indexed by type number, so the order must follow the DIALITEM values. A type added without a
// name would leave a null here, which TypeFromName would then compare with a string.
const char* const kTypeNames[kDialItemTypes] = {
    "background", "menu",       "dialog",   "toolbox",    "type4",     "box",        "text",     "toggle",
    "textline",   "objectname", "shapename", "colourchart", "hslider",  "vslider",    "enum",     "scrollbox",
    "textpage",   "objecttree", "number",   "radio",      "check",     "cascade",    "dropdown", "entry",
    "radioentry", "checkentry", "pane",     "tab",        "list",
};

const char* const kCommonSlots[11] = {nullptr, "x", "y", "width", "height", "style",
                                      "colour", "background", "action", "label", "font"};

// The type's own names of slots 11 and up (null: only "slotN").
const char* const* TypeSlotNames(int type) {
    static const char* const kRoot[] = {"block-length", "flags"};
    static const char* const kBox[] = {"border"};
    static const char* const kToggle[] = {"value", "on", "off"};
    static const char* const kTextLine[] = {"text", "filter", "capacity"};
    static const char* const kName[] = {"value"};
    static const char* const kChart[] = {"first", "columns", "rows", "last"};
    static const char* const kSlider[] = {"value", "end-a", "end-b", "step", "span", "min-handle", "page"};
    static const char* const kEnum[] = {"value", "first", "last", "step"};
    static const char* const kScroll[] = {"offset", "min", "max", "step", "span", "min-thumb", "page", "extra"};
    static const char* const kPage[] = {"text", nullptr, "capacity", "line-width", "first-column",
                                        "top-line", "caret", "selection-start", "selection-end"};
    static const char* const kTree[] = {"object", "elevation", "heading", "distance"};
    static const char* const kNumber[] = {"value", "min", "max", "format"};
    static const char* const kOwn[] = {"value", "own"};
    static const char* const kList[] = {"value", "first", "last"};
    switch (type) {
        case DIALITEM_MENU_ROOT: case DIALITEM_DIALOG_ROOT: case DIALITEM_TOOLBOX_ROOT: return kRoot;
        case DIALITEM_BOX: return kBox;
        case DIALITEM_TOGGLE: case DIALITEM_CHECK: case DIALITEM_CHECK_ENTRY: return kToggle;
        case DIALITEM_TEXT_LINE: return kTextLine;
        case DIALITEM_OBJECT_NAME: case DIALITEM_SHAPE_NAME: return kName;
        case DIALITEM_COLOUR_CHART: return kChart;
        case DIALITEM_SLIDER_H: case DIALITEM_SLIDER_V: return kSlider;
        case DIALITEM_ENUM: return kEnum;
        case DIALITEM_SCROLL_BOX: return kScroll;
        case DIALITEM_TEXT_PAGE: return kPage;
        case DIALITEM_OBJECT_TREE: return kTree;
        case DIALITEM_EDIT_NUMBER: return kNumber;
        case DIALITEM_RADIO: case DIALITEM_RADIO_ENTRY: case DIALITEM_PANE: case DIALITEM_TAB: return kOwn;
        case DIALITEM_LIST_BOX: return kList;
        default: return nullptr;
    }
}

// Must equal the length of the array TypeSlotNames returns for the same type, as callers index by
// it: too large a count reads past the array, too small a one hides names.
int TypeSlotNameCount(int type) {
    switch (type) {
        case DIALITEM_MENU_ROOT: case DIALITEM_DIALOG_ROOT: case DIALITEM_TOOLBOX_ROOT: return 2;
        case DIALITEM_BOX: case DIALITEM_OBJECT_NAME: case DIALITEM_SHAPE_NAME: return 1;
        case DIALITEM_TOGGLE: case DIALITEM_CHECK: case DIALITEM_CHECK_ENTRY: case DIALITEM_TEXT_LINE:
        case DIALITEM_LIST_BOX: return 3;
        case DIALITEM_COLOUR_CHART: case DIALITEM_ENUM: case DIALITEM_OBJECT_TREE: case DIALITEM_EDIT_NUMBER: return 4;
        case DIALITEM_SLIDER_H: case DIALITEM_SLIDER_V: return 7;
        case DIALITEM_SCROLL_BOX: return 8;
        case DIALITEM_TEXT_PAGE: return 9;
        case DIALITEM_RADIO: case DIALITEM_RADIO_ENTRY: case DIALITEM_PANE: case DIALITEM_TAB: return 2;
        default: return 0;
    }
}

struct Constant {
    const char* name;
    uint32_t value;
};

// Style names in the order they are written back (multi-bit names first).
const Constant kStyleNames[] = {
    {"frame-editable", ITEMFLAG_FRAME_EDITABLE}, {"frame-normal", ITEMFLAG_FRAME_NORMAL},
    {"frame-button", ITEMFLAG_FRAME_BUTTON},     {"replace", ITEMFLAG_REPLACE},
    {"keepcolours", ITEMFLAG_KEEPCOLOURS},       {"default", ITEMFLAG_DEFAULT},
    {"reset", ITEMFLAG_RESET},                   {"report", ITEMFLAG_REPORT},
    {"selected", ITEMFLAG_SELECTED},             {"nochildren", ITEMFLAG_NOCHILDREN},
    {"hover", ITEMFLAG_HOVER},                   {"immediate", ITEMFLAG_IMMEDIATE},
    {"placeholder", ITEMFLAG_PLACEHOLDER},       {"disabled", ITEMFLAG_DISABLED},
    {"active", ITEMFLAG_ACTIVE},                 {"drag-dialogue", ITEMFLAG_DRAGDIALOGUE},
    {"indented", ITEMFLAG_INDENTED},             {"double-choose", ITEMFLAG_DOUBLECHOOSE},
    {"align-left", ITEMFLAG_ALIGN_LEFT},         {"align-right", ITEMFLAG_ALIGN_RIGHT},
    {"align-top", ITEMFLAG_ALIGN_TOP},           {"align-bottom", ITEMFLAG_ALIGN_BOTTOM},
    {"fill-rect", ITEMFLAG_FILL_RECT},           {"back-rect", ITEMFLAG_BACK_RECT},
    {"cascade", ITEMFLAG_CASCADE},               {"press-follow", ITEMFLAG_PRESSFOLLOW},
    {"root", ITEMFLAG_ROOT},                     {"hidden", ITEMFLAG_HIDDEN},
};

const Constant kDialogueFlagNames[] = {
    {"nonblocking", 0x1}, {"nobackground", 0x2}, {"floating", 0x4},
    {"raise", 0x8},       {"refresh", 0x10},     {"subdialogue", 0x20},
};

// Entry k names the colour value 0x100 + k, so raised-top is 0x101. Nulls keep the later names in
// place, and their values are written as numbers.
const char* const kSchemeNames[0x29] = {
    "disabled-outline", "raised-top", "raised-bottom", "indented-top", "indented-bottom",
    "button-raised-inner-top", "button-raised-inner-bottom", "button-raised-outer",
    "button-indented-inner-top", "button-indented-inner-bottom", "button-indented-outer",
    "editable-top-outer", "editable-bottom-outer", "editable-top-inner", "editable-bottom-inner",
    nullptr, nullptr, nullptr, nullptr,
    "sunken-outer", "sunken-middle", "sunken-inner", nullptr,
    "item-bg", "item-fg", "title-bg", "title-fg", "editable-bg", "editable-fg", "button-bg", "button-fg",
    "disabled-fg", "group-bg", "group-outline", "pane-bg", "slider-handle", "slider-bg", "slider-fg", "cursor",
    "placeholder-fill", "placeholder-cross",
};

const Constant kOtherNames[] = {
    {"centre", static_cast<uint32_t>(kDialCentre)},
    {"ok", RESULT_OK},
    {"cancel", RESULT_CANCEL},
};

bool IsRoot(int type) { return IsRootItemType(type); }

std::string Hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", v);
    return buf;
}

// Names of the bits of v from the table, joined by '|', with what is left in hex.
std::string BitNames(uint32_t v, const Constant* table, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        // All bits of an entry must be set, and they are then removed, so a wider name listed
        // first keeps the names of its single bits from appearing too. With the dialogue flags,
        // 0x45 gives nonblocking|floating|0x40.
        if (table[i].value && (v & table[i].value) == table[i].value) {
            out += (out.empty() ? "" : "|") + std::string(table[i].name);
            v &= ~table[i].value;
        }
    }
    if (v || out.empty()) out += (out.empty() ? "" : "|") + Hex(v);
    return out;
}

}  // namespace

int TypeFromName(const std::string& name) {
    for (int t = 0; t < kDialItemTypes; ++t)
        if (name == kTypeNames[t]) return t;
    return -1;
}

const char* TypeName(int type) { return type >= 0 && type < kDialItemTypes ? kTypeNames[type] : "?"; }

int SlotFromName(int type, const std::string& name) {
    // For a root the common names action and label are refused, since its slots 8 and 9 go by
    // other names. The result 0 means that the type has no such slot.
    for (int s = 1; s <= 10; ++s)
        if (name == kCommonSlots[s]) return IsRoot(type) && (s == 8 || s == 9) ? 0 : s;
    if (IsRoot(type) && name == "escape") return 8;
    if (IsRoot(type) && name == "name") return 9;
    if (const char* const* names = TypeSlotNames(type))
        for (int i = 0; i < TypeSlotNameCount(type); ++i)
            if (names[i] && name == names[i]) return 11 + i;
    if (name.size() > 4 && name.compare(0, 4, "slot") == 0) {
        int n = 0;
        for (size_t i = 4; i < name.size(); ++i) {
            // Stops before n can overflow: slot1234 reaches 123 and is refused at the next digit.
            if (!std::isdigit(static_cast<unsigned char>(name[i])) || n > 100) return 0;
            n = n * 10 + (name[i] - '0');
        }
        return n >= kDialSlotFirst && n <= kDialSlotLast && name[4] != '0' ? n : 0;
    }
    return 0;
}

// slot must be at least 1, because a smaller number could index before the name tables. A slot
// without a name of its own becomes slotN, which SlotFromName reads back.
std::string SlotName(int type, int slot) {
    if (IsRoot(type) && slot == 8) return "escape";
    if (IsRoot(type) && slot == 9) return "name";
    if (slot >= 1 && slot <= 10) return kCommonSlots[slot];
    const char* const* names = TypeSlotNames(type);
    if (names && slot - 11 < TypeSlotNameCount(type) && names[slot - 11]) return names[slot - 11];
    return "slot" + std::to_string(slot);
}

SlotMeaning MeaningOf(int type, int slot) {
    switch (slot) {
        case 1: case 2: return SlotMeaning::Position;
        case 5: return SlotMeaning::Style;
        case 6: case 7: return SlotMeaning::Colour;
        case 8: return SlotMeaning::Action;
        case 12: return IsRoot(type) ? SlotMeaning::DialogueFlags : SlotMeaning::Plain;
        default: return SlotMeaning::Plain;
    }
}

// Tries the tables in turn without regard to the slot's meaning, and the first match decides. The
// comma stores the value and then yields true; an unknown name leaves *value as it was.
bool ConstantValue(const std::string& name, uint32_t* value) {
    for (const Constant& c : kStyleNames)
        if (name == c.name) return *value = c.value, true;
    for (const Constant& c : kDialogueFlagNames)
        if (name == c.name) return *value = c.value, true;
    for (const Constant& c : kOtherNames)
        if (name == c.name) return *value = c.value, true;
    if (name.compare(0, 7, "scheme.") == 0)
        for (uint32_t k = 0; k < 0x29; ++k)
            if (kSchemeNames[k] && name.compare(7, std::string::npos, kSchemeNames[k]) == 0)
                return *value = 0x100 + k, true;
    return false;
}

std::string IntegerText(int32_t value, SlotMeaning meaning) {
    const uint32_t u = static_cast<uint32_t>(value);
    switch (meaning) {
        case SlotMeaning::Position:
            if (value == kDialCentre) return "centre";
            break;
        case SlotMeaning::Style:
            if (value == 0) return "0";
            return BitNames(u, kStyleNames, sizeof kStyleNames / sizeof kStyleNames[0]);
        case SlotMeaning::Colour:
            // Values outside the scheme range or at an unnamed entry fall through to the plain
            // number.
            if (u >= 0x100 && u < 0x129 && kSchemeNames[u - 0x100]) return std::string("scheme.") + kSchemeNames[u - 0x100];
            break;
        case SlotMeaning::Action:
            for (const Constant& c : kOtherNames)
                if (c.value == u && c.value != static_cast<uint32_t>(kDialCentre)) return c.name;
            // Actions outside 0 to 65535 are shown in hex, so -5 is 0xFFFFFFFB here but -5 in a
            // plain slot.
            if (value < 0 || value >= 0x10000) return Hex(u);
            break;
        case SlotMeaning::DialogueFlags:
            if (value == 0) return "0";
            return BitNames(u, kDialogueFlagNames, sizeof kDialogueFlagNames / sizeof kDialogueFlagNames[0]);
        case SlotMeaning::Plain:
            break;
    }
    // Decimal is used for magnitudes up to 65535; 65536 becomes 0x10000 and -65536 becomes
    // 0xFFFF0000.
    if (value > -65536 && value < 65536) return std::to_string(value);
    return Hex(u);
}

// ---- defaults ----------------------------------------------------------------------------------------

int DefaultSlotCount(int type) { return type >= 0 && type < kDialItemTypes ? kDialSlotCount[type] : 10; }

// The first single & marks the key, while && stands for a literal one and is skipped whole: Save
// && E&xit gives X. A label without a mark, or with a single & as its last character, gives 0.
uint16_t HotkeyFromLabel(const std::string& label) {
    for (size_t i = 0; i + 1 < label.size(); ++i) {
        if (label[i] != '&') continue;
        if (label[i + 1] == '&') {
            ++i;
            continue;
        }
        return static_cast<uint16_t>(std::toupper(static_cast<unsigned char>(label[i + 1])));
    }
    return 0;
}

namespace {
bool IsActive(const ItemSpec& item) {
    // A style held in another kind or type than an integer value does not make the item active,
    // whatever its bits say.
    const SlotSpec& s = item.slots[SLOT_STYLE];
    return DialValueKind(s.flags) == DIALKIND_VALUE && DialValueType(s.flags) == DIALTYPE_INT &&
           (s.value & ITEMFLAG_ACTIVE);
}
}  // namespace

// Parents must already be indexes into d.items, with -1 for none, whereas the links written here
// are item numbers. Styles and labels must be in place too, since the tab order and the hotkeys
// come from them.
void DeriveDefaults(DialogueSpec& d) {
    const int n = static_cast<int>(d.items.size());
    std::vector<std::vector<int>> children(static_cast<size_t>(n));
    // Children are gathered in file order, so the first becomes the parent's child link and each
    // later one the sibling of the one before.
    for (int i = 1; i < n; ++i)
        if (d.items[size_t(i)].parent >= 0) children[size_t(d.items[size_t(i)].parent)].push_back(i);
    for (int i = 0; i < n; ++i) {
        ItemSpec& it = d.items[size_t(i)];
        const std::vector<int>& kids = children[size_t(i)];
        if (!it.hasChild) it.child = kids.empty() ? -1 : d.items[size_t(kids[0])].number;
        if (!it.hasSibling) {
            it.sibling = -1;
            if (it.parent >= 0) {
                const std::vector<int>& sibs = children[size_t(it.parent)];
                for (size_t k = 0; k + 1 < sibs.size(); ++k)
                    if (sibs[k] == i) it.sibling = d.items[size_t(sibs[k + 1])].number;
            }
        }
        if (!it.hasRedraw)
            it.redraw = it.redrawParent && it.parent >= 0 ? d.items[size_t(it.parent)].number : it.number;
        // The root takes no hotkey from its label slot, and other items only when that slot holds
        // text rather than a raw offset.
        if (!it.hasHotkey)
            it.hotkey = i > 0 && it.slots[SLOT_LABEL].isText ? HotkeyFromLabel(it.slots[SLOT_LABEL].text) : 0;
    }
    std::vector<int> active;
    for (int i = 1; i < n; ++i)
        if (IsActive(d.items[size_t(i)])) active.push_back(i);
    for (int i = 0; i < n; ++i) {
        ItemSpec& it = d.items[size_t(i)];
        int16_t next = -1, prev = -1;
        if (i == 0) {
            // The root points at both ends of the tab chain. With active items numbered 3, 5 and 8
            // it gets next 3 and previous 8, item 5 gets 8 and 3, and item 8 has no next since the
            // chain does not wrap.
            if (!active.empty()) {
                next = d.items[size_t(active.front())].number;
                prev = d.items[size_t(active.back())].number;
            }
        } else {
            for (size_t k = 0; k < active.size(); ++k) {
                if (active[k] != i) continue;
                if (k + 1 < active.size()) next = d.items[size_t(active[k + 1])].number;
                if (k > 0) prev = d.items[size_t(active[k - 1])].number;
            }
        }
        if (!it.hasTabNext) it.tabNext = next;
        if (!it.hasTabPrev) it.tabPrev = prev;
    }
}

// ---- encoding -----------------------------------------------------------------------------------------

bool EncodeItem(const ItemSpec& item, Bytes* out, std::string* error) {
    const int n = item.slotCount ? item.slotCount : DefaultSlotCount(item.type);
    Bytes r(static_cast<size_t>(DialItemSizeForSlots(n)), 0);
    StoreI16(r.data(), ITEMREC_TYPE, item.type);
    StoreI16(r.data(), ITEMREC_NUMBER, item.number);
    StoreI16(r.data(), ITEMREC_CHILD, item.child);
    StoreI16(r.data(), ITEMREC_SIBLING, item.sibling);
    StoreI16(r.data(), ITEMREC_TAB_NEXT, item.tabNext);
    StoreI16(r.data(), ITEMREC_TAB_PREV, item.tabPrev);
    StoreI16(r.data(), ITEMREC_REDRAW, item.redraw);
    StoreU16(r.data(), ITEMREC_HOTKEY, item.hotkey);
    for (int s = n + 1; s <= kDialSlotLast; ++s) {
        if (item.slots[s].flags || item.slots[s].value || item.slots[s].isText) {
            *error = "slot " + std::to_string(s) + " lies past the record's " + std::to_string(n) + " slots";
            return false;
        }
    }
    for (int s = 1; s <= n; ++s) {
        const SlotSpec& slot = item.slots[s];
        uint32_t value = slot.value;
        if (slot.isText) {
            // The tail must begin right after the slots, and a text added first would push it away
            // from the offsets that raw slots hold.
            if (item.hasTail) {
                *error = "an item with 'tail' takes its texts as raw slots";
                return false;
            }
            // Texts follow the slots in slot order, and the slot gets the text's offset from the
            // record's start, not slot.value. In a record of 40 bytes so far, OK goes to 40 and,
            // after its zero byte, the next text goes to 43.
            value = static_cast<uint32_t>(r.size());
            r.insert(r.end(), slot.text.begin(), slot.text.end());
            r.push_back(0);
        }
        // r.data() is fetched anew here because the insert above may have moved the buffer.
        StoreU16(r.data(), size_t(DialSlotOffset(s) + DIALVALUE_FLAGS), slot.flags);
        StoreU32(r.data(), size_t(DialSlotOffset(s) + DIALVALUE_VALUE), value);
    }
    // A tail is kept exactly as given; without one, an odd size gets a zero byte to make it even.
    if (item.hasTail) r.insert(r.end(), item.tail.begin(), item.tail.end());
    else if (r.size() & 1) r.push_back(0);
    if (item.length) {
        // length can only lengthen the record, with zero bytes, since cutting it would lose slots
        // or texts.
        if (item.length < static_cast<int32_t>(r.size()) || (item.length & 1)) {
            *error = "'length " + std::to_string(item.length) + "' is not an even length of at least the record's " +
                     std::to_string(r.size()) + " bytes";
            return false;
        }
        r.resize(static_cast<size_t>(item.length), 0);
    }
    if (r.size() & 1) {
        *error = "the record's length is odd";
        return false;
    }
    if (r.size() > 0xFFFE) {
        *error = "the record is longer than 65534 bytes";
        return false;
    }
    StoreU16(r.data(), ITEMREC_LENGTH, static_cast<uint16_t>(r.size()));
    *out = std::move(r);
    return true;
}

// d.items must not be empty and its first item must be the root, with room for the length slot.
// The call changes d, writing the computed length into that slot; *badItem is set only on failure.
bool EncodeDialogue(DialogueSpec& d, Bytes* out, std::string* error, int* badItem) {
    std::vector<Bytes> records(d.items.size());
    // Starts at 2 for the end mark, so records of 100 and 44 bytes make a block of 146.
    size_t total = 2;
    for (size_t i = 0; i < d.items.size(); ++i) {
        if (!EncodeItem(d.items[i], &records[i], error)) {
            *badItem = static_cast<int>(i);
            return false;
        }
        total += records[i].size();
    }
    if (total > 0x7FFFFFFF) {
        *error = "the dialogue block is too long";
        *badItem = 0;
        return false;
    }
    // The length is the block's; its flag word stays as given (a Value integer unless said).
    SlotSpec& length = d.items[0].slots[SLOT_ROOT_LENGTH];
    if (!length.flags) length.flags = kFlagsInt;
    length.value = static_cast<uint32_t>(total);
    // The total is known only after all records are encoded, so the length is patched into the
    // finished root record; the slot has a fixed width, so no size changes.
    StoreU16(records[0].data(), size_t(DialSlotOffset(SLOT_ROOT_LENGTH) + DIALVALUE_FLAGS), length.flags);
    StoreU32(records[0].data(), size_t(DialSlotOffset(SLOT_ROOT_LENGTH) + DIALVALUE_VALUE), length.value);
    out->clear();
    for (const Bytes& r : records) out->insert(out->end(), r.begin(), r.end());
    PutI16(*out, kDialEndMark);
    return true;
}
