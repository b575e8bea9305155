// The resource decompiler: a "RESC" chunk back to the text form of
// resource_text.h. Items whose bytes the plain form reproduces are written
// plainly; the rest keep their exact bytes through "slots", "length", "raw"
// and "tail", so that compiling the text gives the chunk's bytes again.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "content/resource_model.h"
#include "content/resource_text.h"
#include "engine/core/bytes.h"
#include "engine/dialogue/items.h"
#include "engine/dialogue/resources.h"

namespace {

std::string Hex(uint32_t v, int width = 0) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%0*X", width, v);
    return buf;
}

std::string Quote(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 32 || c >= 127) out += "\\x" + Hex(c, 2).substr(2);
                else out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string TypeText(uint16_t type) {
    if (type == DIALTYPE_INT) return "int";
    if (type == DIALTYPE_FLOAT) return "float";
    if (type == DIALTYPE_POINTER) return "text";
    if (type == DIALTYPE_UNTYPED) return "untyped";
    if (type >= DIALTYPE_FIXED_FIRST) return "fixed" + std::to_string(type - DIALTYPE_FIXED_FIRST + 1);
    return "type" + std::to_string(type);
}

// A float the text form gives back bit for bit, or "".
std::string FloatText(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    if (!std::isfinite(f)) return {};
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.9g", double(f));
    std::string s = buf;
    // A whole number such as 3 would look like an integer, so it becomes 3.0. Text such as 1e+10
    // has an exponent but no point and is given up by the next test.
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    if (s.find('.') == std::string::npos) return {};  // an exponent without a point: keep it raw
    float back = std::strtof(s.c_str(), nullptr);
    uint32_t backBits;
    std::memcpy(&backBits, &back, 4);
    return backBits == bits ? s : std::string{};
}

// A fixed-point value as an exact decimal.
std::string FixedText(int32_t value, int bits) {
    // The 64-bit copy lets the most negative 32-bit value be negated without overflow. The sign is
    // kept apart, so -0.5 keeps its minus although its whole part is 0.
    int64_t v = value;
    std::string sign = v < 0 ? "-" : "";
    uint64_t mag = static_cast<uint64_t>(v < 0 ? -v : v);
    uint64_t whole = mag >> bits, frac = mag & ((uint64_t(1) << bits) - 1);
    std::string out = sign + std::to_string(whole);
    if (frac) {
        out += '.';
        // Long division by a power of two: with 16 bits, 0x18000 has whole part 1 and frac 0x8000;
        // times ten that is 0x50000, which gives the digit 5 and leaves 0, hence 1.5. Each
        // multiplication by ten brings in a factor of two, so the loop ends after at most bits
        // digits.
        while (frac) {
            frac *= 10;
            out += static_cast<char>('0' + (frac >> bits));
            frac &= (uint64_t(1) << bits) - 1;
        }
    }
    return out;
}

std::string Raw(const SlotSpec& s) { return "raw " + Hex(s.flags, 4) + " " + Hex(s.value); }

bool IsTextFlags(uint16_t flags) { return (flags & ~(DIALVALUE_READONLY | DIALVALUE_UNSIGNED)) == kFlagsText; }

// The value of a slot in the text form ("" when the slot is empty).
std::string SlotText(int type, int slot, const SlotSpec& s) {
    if (!s.flags && !s.value && !s.isText) return {};
    const uint16_t mods = s.flags & (DIALVALUE_READONLY | DIALVALUE_UNSIGNED);
    const uint16_t base = s.flags & ~mods;
    // Bits 6 to 11 have no word in this form, so a slot that sets one is written raw. Raw prints
    // the full flag word, modifiers included, which is why it gets no prefix.
    if (base & 0x0FC0) return Raw(s);
    std::string prefix = std::string(mods & DIALVALUE_READONLY ? "readonly " : "") + (mods & DIALVALUE_UNSIGNED ? "unsigned " : "");
    const uint16_t kind = DialValueKind(base), vtype = DialValueType(base);
    if (s.isText) return prefix + Quote(s.text);
    switch (kind) {
        case DIALKIND_VALUE:
            if (vtype == DIALTYPE_INT) return prefix + IntegerText(static_cast<int32_t>(s.value), MeaningOf(type, slot));
            if (vtype == DIALTYPE_FLOAT) {
                std::string f = FloatText(s.value);
                return f.empty() ? Raw(s) : prefix + f;
            }
            if (vtype >= DIALTYPE_FIXED_FIRST) {
                int bits = vtype - DIALTYPE_FIXED_FIRST + 1;
                return prefix + "fixed " + std::to_string(bits) + " " + FixedText(static_cast<int32_t>(s.value), bits);
            }
            return Raw(s);
        case DIALKIND_NULL:
            if (s.value) return Raw(s);
            return prefix + "null" + (vtype ? " " + TypeText(vtype) : std::string());
        case DIALKIND_BUFFER:
        case DIALKIND_BUFPTR: {
            // The low 24 bits are a signed offset: the left shift drops the top byte and the
            // arithmetic shift back copies the sign, so 0x00FFFFFC gives -4.
            int32_t offset = static_cast<int32_t>(s.value << 8) >> 8;
            int32_t start = static_cast<int32_t>(s.value >> DIALFIELD_START_SHIFT);
            // The field stores the width less one, so its five bits cover 1 to 32.
            int32_t width = static_cast<int32_t>((s.value >> DIALFIELD_WIDTH_SHIFT) & 0x1F) + 1;
            std::string out = prefix + (kind == DIALKIND_BUFFER ? "buffer " : "bufptr ") + TypeText(vtype) + " " +
                              std::to_string(offset);
            bool plain = vtype == DIALTYPE_FLOAT || vtype == DIALTYPE_POINTER;
            if (!plain || (s.value >> DIALFIELD_WIDTH_SHIFT))
                out += " bits " + std::to_string(start) + " " + std::to_string(width);
            return out;
        }
        default:
            return Raw(s);
    }
}

// Decodes a record with n slots, texts as texts where flagged; true when the
// plain form gives its bytes back (with `length` when it pads).
bool DecodePlain(const uint8_t* rec, int32_t len, int n, ItemSpec* item) {
    item->slotCount = n;
    // DecodeItem may call this several times with different counts. A slot left over from a larger
    // count would make EncodeItem refuse the item.
    for (int s = 1; s <= kDialSlotLast; ++s) item->slots[s] = SlotSpec{};
    for (int s = 1; s <= n; ++s) {
        SlotSpec& slot = item->slots[s];
        slot.flags = LoadU16(rec, size_t(DialSlotOffset(s)));
        slot.value = LoadU32(rec, size_t(DialSlotOffset(s) + DIALVALUE_VALUE));
        // A text must start inside the record and end with a zero byte there. The offset test
        // comes first because it keeps len - value from wrapping in memchr's size, and the zero
        // byte keeps the string from running past the record.
        if (IsTextFlags(slot.flags) && slot.value < uint32_t(len) &&
            memchr(rec + slot.value, 0, size_t(len) - slot.value)) {
            slot.isText = true;
            slot.text = reinterpret_cast<const char*>(rec + slot.value);
        }
    }
    // Length 0 lets the encoder choose the size; the second try asks for len, which succeeds when
    // the record only has extra zero bytes at its end.
    for (int32_t length : {0, len}) {
        item->length = length;
        Bytes bytes;
        std::string why;
        // The proof is a full encoding compared byte for byte, so the item's type, number and
        // links must be set before this call. Texts out of slot order, shared texts or nonzero
        // padding fail here.
        if (EncodeItem(*item, &bytes, &why) && bytes.size() == size_t(len) &&
            std::memcmp(bytes.data(), rec, size_t(len)) == 0)
            return true;
    }
    item->length = 0;
    return false;
}

// The item with its exact bytes: its slots as they stand and the rest as a tail.
void DecodeExact(const uint8_t* rec, int32_t len, ItemSpec* item) {
    int n = DefaultSlotCount(item->type);
    // When the type's usual slots do not fit, as many six-byte slots as the record holds after its
    // head are taken, and a remainder of up to five bytes goes to the tail.
    if (DialItemSizeForSlots(n) > len) n = (len - kDialItemHead) / 6;
    item->slotCount = n;
    item->length = 0;
    for (int s = 1; s <= kDialSlotLast; ++s) item->slots[s] = SlotSpec{};
    for (int s = 1; s <= n; ++s) {
        item->slots[s].flags = LoadU16(rec, size_t(DialSlotOffset(s)));
        item->slots[s].value = LoadU32(rec, size_t(DialSlotOffset(s) + DIALVALUE_VALUE));
    }
    // Texts stay as raw offsets counted from the record's start; they remain right because the
    // tail follows the slots directly. hasTail is set even for an empty tail, which stops
    // EncodeItem from adding a padding byte.
    item->hasTail = true;
    item->tail.assign(rec + DialItemSizeForSlots(n), rec + len);
}

ItemSpec DecodeItem(const uint8_t* rec) {
    ItemSpec item;
    const int32_t len = LoadU16(rec, ITEMREC_LENGTH);
    item.type = LoadI16(rec, ITEMREC_TYPE);
    item.number = LoadI16(rec, ITEMREC_NUMBER);
    item.child = LoadI16(rec, ITEMREC_CHILD);
    item.sibling = LoadI16(rec, ITEMREC_SIBLING);
    item.tabNext = LoadI16(rec, ITEMREC_TAB_NEXT);
    item.tabPrev = LoadI16(rec, ITEMREC_TAB_PREV);
    item.redraw = LoadI16(rec, ITEMREC_REDRAW);
    item.hotkey = LoadU16(rec, ITEMREC_HOTKEY);
    const int fewest = IsRootItemType(item.type) ? kDialRootSlots : 1;
    const int first = DefaultSlotCount(item.type);
    // The type's own slot count goes first, since only another count needs a slots line. Otherwise
    // the largest count that reproduces the bytes wins.
    if (first >= fewest && DialItemSizeForSlots(first) <= len && DecodePlain(rec, len, first, &item)) return item;
    for (int n = kDialSlotLast; n >= fewest; --n)
        if (n != first && DialItemSizeForSlots(n) <= len && DecodePlain(rec, len, n, &item)) return item;
    DecodeExact(rec, len, &item);
    return item;
}

// Places each item under a parent so that the derived links come as close to
// the real ones as the file order allows; the rest become explicit.
void ChooseNesting(DialogueSpec& d) {
    const int n = static_cast<int>(d.items.size());
    std::vector<int> parent(size_t(n), -2);
    auto indexOf = [&](int16_t number) {
        for (int i = 0; i < n; ++i)
            if (d.items[size_t(i)].number == number) return i;
        return -1;
    };
    bool tree = true;
    for (int p = 0; p < n && tree; ++p) {
        int16_t c = d.items[size_t(p)].child;
        // Follows p's first child and then the sibling links. A number that is missing, names the
        // root or belongs to an item already claimed means the links form no tree; a circular
        // sibling chain is caught by that last case.
        for (int steps = 0; c != -1 && steps < n; ++steps) {
            int i = indexOf(c);
            if (i <= 0 || parent[size_t(i)] != -2) {
                tree = false;
                break;
            }
            parent[size_t(i)] = p;
            c = d.items[size_t(i)].sibling;
        }
    }
    // Indentation can show a parent only when it is the item before or one of
    // that item's ancestors.
    for (int i = 1; i < n && tree; ++i) {
        int p = parent[size_t(i)];
        if (p < 0 || p >= i) {
            tree = false;
            break;
        }
        // Climbs from the previous item towards the root. If items 1 and 2 both hang under 0, item
        // 3 can go under 2 or 0 but not under 1, because the climb goes 2, 0 and stops. Earlier
        // parents have already been checked to lie before their children, so it ends.
        int a = i - 1;
        while (a >= 0 && a != p) a = a == 0 ? -1 : parent[size_t(a)];
        if (a != p) tree = false;
    }
    // Without a usable tree all items hang flat under the root, and MarkExplicit then marks the
    // links that this nesting gets wrong.
    for (int i = 1; i < n; ++i) d.items[size_t(i)].parent = tree ? parent[size_t(i)] : 0;
    d.items[0].parent = -1;
}

// Marks what the defaults do not give as explicit.
void MarkExplicit(DialogueSpec& d) {
    // The copy keeps parents, styles and labels but loses its has flags, so DeriveDefaults
    // overwrites all its links with derived ones. Parents must therefore be chosen before this
    // runs.
    DialogueSpec probe = d;
    for (ItemSpec& it : probe.items) {
        it.hasChild = it.hasSibling = it.hasTabNext = it.hasTabPrev = it.hasRedraw = it.hasHotkey = false;
        it.redrawParent = false;
    }
    DeriveDefaults(probe);
    for (size_t i = 0; i < d.items.size(); ++i) {
        ItemSpec& it = d.items[i];
        const ItemSpec& p = probe.items[i];
        it.hasChild = it.child != p.child;
        it.hasSibling = it.sibling != p.sibling;
        it.hasTabNext = it.tabNext != p.tabNext;
        it.hasTabPrev = it.tabPrev != p.tabPrev;
        it.hasHotkey = it.hotkey != p.hotkey;
        it.hasRedraw = false;
        it.redrawParent = false;
        // The default redraw target is the item itself. A target equal to the parent's number is
        // written as a word, and only other targets as a number.
        if (it.redraw != it.number) {
            if (it.parent >= 0 && d.items[size_t(it.parent)].number == it.redraw) it.redrawParent = true;
            else it.hasRedraw = true;
        }
    }
}

// A dialogue name as a word, or quoted when it holds more than letters,
// digits and _ ~ . -.
std::string NameText(const std::string& name) {
    for (unsigned char c : name)
        if (!std::isalnum(c) && c != '_' && c != '~' && c != '.' && c != '-') return Quote(name);
    return name;
}

std::string LinkText(int16_t link) { return link == -1 ? "none" : std::to_string(link); }

std::string HotkeyText(uint16_t key) {
    if (key == 0) return "none";
    if (key < 128 && std::isalnum(key)) return std::string(1, static_cast<char>(key));
    return Hex(key, 2);
}

// Writes the item and then its children, one level deeper. With the parents ChooseNesting allows,
// this walk visits the items in index order, so the text lists the records as they stand in the
// chunk.
void WriteItem(std::ostringstream& out, const DialogueSpec& d, size_t i, int depth) {
    const ItemSpec& it = d.items[i];
    const bool root = i == 0;
    const std::string pad(size_t(depth + 1) * 4, ' ');
    if (root) out << "dialogue " << NameText(d.name) << " " << TypeName(it.type) << "\n";
    else out << std::string(size_t(depth) * 4, ' ') << "item " << it.number << " " << TypeName(it.type) << "\n";
    const int n = it.slotCount ? it.slotCount : DefaultSlotCount(it.type);
    SlotSpec slots[20];
    for (int s = 1; s <= kDialSlotLast; ++s) slots[s] = it.slots[s];
    if (root) {
        // The length is computed; only a flag word other than a plain integer's is written.
        if (slots[SLOT_ROOT_LENGTH].flags != kFlagsInt)
            out << pad << "block-length raw " << Hex(slots[SLOT_ROOT_LENGTH].flags, 4) << " 0\n";
        slots[SLOT_ROOT_LENGTH] = SlotSpec{};
        // The header line already gives the name, so the slot is dropped only when it says the
        // same with the plain text flags.
        if (slots[SLOT_ROOT_NAME].isText && slots[SLOT_ROOT_NAME].flags == kFlagsText && slots[SLOT_ROOT_NAME].text == d.name)
            slots[SLOT_ROOT_NAME] = SlotSpec{};
        if (slots[SLOT_STYLE].flags == kFlagsInt) slots[SLOT_STYLE].value &= ~ITEMFLAG_ROOT;
        if (slots[SLOT_STYLE].flags == kFlagsInt && slots[SLOT_STYLE].value == 0) slots[SLOT_STYLE] = SlotSpec{};
    }
    int first = 1;
    // The short form carries no flag words, so all four slots must be plain integers; otherwise
    // each is written by the loop below under its own name.
    if (slots[1].flags == kFlagsInt && slots[2].flags == kFlagsInt && slots[3].flags == kFlagsInt &&
        slots[4].flags == kFlagsInt) {
        out << pad << "rect " << IntegerText(int32_t(slots[1].value), SlotMeaning::Position) << " "
            << IntegerText(int32_t(slots[2].value), SlotMeaning::Position) << " "
            << IntegerText(int32_t(slots[3].value), SlotMeaning::Plain) << " "
            << IntegerText(int32_t(slots[4].value), SlotMeaning::Plain) << "\n";
        first = 5;
    }
    for (int s = first; s <= n; ++s) {
        std::string v = SlotText(it.type, s, slots[s]);
        if (!v.empty()) out << pad << SlotName(it.type, s) << " " << v << "\n";
    }
    if (it.hasHotkey) out << pad << "hotkey " << HotkeyText(it.hotkey) << "\n";
    if (it.hasChild) out << pad << "child " << LinkText(it.child) << "\n";
    if (it.hasSibling) out << pad << "next " << LinkText(it.sibling) << "\n";
    if (it.hasTabNext) out << pad << "tab-next " << LinkText(it.tabNext) << "\n";
    if (it.hasTabPrev) out << pad << "tab-prev " << LinkText(it.tabPrev) << "\n";
    if (it.redrawParent) out << pad << "redraw parent\n";
    if (it.hasRedraw) out << pad << "redraw " << it.redraw << "\n";
    if (n != DefaultSlotCount(it.type)) out << pad << "slots " << n << "\n";
    if (it.length) out << pad << "length " << it.length << "\n";
    if (it.hasTail) {
        // An empty tail still needs its line, because its presence changes how the record is
        // padded.
        if (it.tail.empty()) out << pad << "tail\n";
        for (size_t k = 0; k < it.tail.size(); k += 32) {
            out << pad << "tail ";
            for (size_t j = k; j < it.tail.size() && j < k + 32; ++j) out << Hex(it.tail[j], 2).substr(2);
            out << "\n";
        }
    }
    for (size_t c = i + 1; c < d.items.size(); ++c)
        if (d.items[c].parent == static_cast<int>(i)) WriteItem(out, d, c, depth + 1);
}

}  // namespace

bool DecompileResources(const uint8_t* chunk, int32_t used, std::string* text, std::string* error) {
    T_RESOURCEFAULT fault{};
    // The reads below follow lengths and offsets from the chunk without checks of their own, so
    // this must come first. On failure only *error is set.
    const int32_t count = VerifyResourceBlock(chunk, used, &fault);
    if (count < 0) {
        *error = std::string(fault.what) + " (at byte " + std::to_string(fault.at) + ")";
        return false;
    }
    std::ostringstream out;
    out << "# " << count << (count == 1 ? " dialogue\n" : " dialogues\n");
    int32_t pos = DIALRES_FIRST_BLOCK;
    while (LoadI16(chunk, size_t(pos)) != kDialEndMark) {
        const uint8_t* root = chunk + pos;
        const int32_t length = static_cast<int32_t>(LoadU32(root, size_t(DialSlotOffset(SLOT_ROOT_LENGTH) + DIALVALUE_VALUE)));
        DialogueSpec d;
        for (int32_t at = 0; LoadI16(root, size_t(at)) != kDialEndMark; at += LoadU16(root, size_t(at + ITEMREC_LENGTH)))
            d.items.push_back(DecodeItem(root + at));
        const uint32_t nameAt = LoadU32(root, size_t(DialSlotOffset(SLOT_ROOT_NAME) + DIALVALUE_VALUE));
        d.name = reinterpret_cast<const char*>(root + nameAt);
        // Nesting comes before marking, which compares against links derived from the parents, and
        // both come before writing.
        ChooseNesting(d);
        MarkExplicit(d);
        out << "\n";
        WriteItem(out, d, 0, 0);
        // The block's length counts its own end mark, so this lands on the next block or on the
        // chunk's final mark.
        pos += length;
    }
    // The final mark takes two bytes: with pos at 100 and used at 110, 8 bytes are left over.
    const int32_t after = used - (pos + 2);
    if (after > 0) out << "\n# " << after << " bytes after the end mark belong to no dialogue and are left out.\n";
    *text = out.str();
    return true;
}
