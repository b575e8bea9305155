/*
 * Rewrites an item's size, colours, font and style bits by fixed rules for its type. There are two
 * ways in: StandardizeItem reads and writes a stored record, while StandardizeWorkValues works on
 * an array of slot values that the caller holds. Both fill a Work, measure the label, run
 * ApplyRules on it and copy back what changed. The rules touch nothing but the Work, so the checks
 * on what may be written, and the undo saving, sit in the code around them. StandardizeItem needs
 * an undo step already open, which ResourceCmd_Standardize provides for the whole selection.
 */
#include "editors/resource/resource_standardize.h"

#include <algorithm>
#include <vector>

#include "editors/resource/resource_block.h"
#include "editors/resource/resource_focus_key.h"
#include "editors/resource/resource_view.h"
#include "engine/core/bytes.h"
#include "engine/core/engine_state.h"
#include "engine/core/undo.h"
#include "engine/dialogue/drawing.h"
#include "engine/dialogue/items.h"
#include "engine/dialogue/resources.h"
#include "engine/shell_services.h"

namespace {

// The highest slot number the rules can see. Work has one element more because slots count from 1,
// and both copy loops stop here.
constexpr int32_t kMostWorkSlots = 19;
constexpr int32_t kCharWidth = 6, kLineHeight = 8;
constexpr char kLineBreak = '\r';
constexpr int32_t kPlainFont = 6, kBoldFont = 10;
constexpr int32_t kTitleColour = 281;
// Anchoring bytes the rules give: the width to the parent's right edge; x and y from the far edges.
constexpr int32_t kLayoutWidthToRight = 2, kLayoutFarCorner = 5;
// Style bits the rules name.
constexpr uint32_t Bit(int n) { return 1u << n; }
constexpr uint32_t kBits20To23 = 0x00F00000;
constexpr uint32_t kFramedStyles = 0x41800;  // bits 11, 12 and 18
constexpr uint32_t kIndented = Bit(18);

bool StdItemAt(int32_t i) { return i >= 0 && i < kResItemSlots && gResItemTable[i] != nullptr; }

// The scratch state one item is standardized in. A rule may set a slot that the type does not
// have, such as w[10] for a type with fewer slots; the copy back stops at the type's own count, so
// such a value is dropped.
struct Work {
    int32_t w[kMostWorkSlots + 1] = {};  // working values, 1-based
    int32_t width = 0, height = 0;
    // Decides whether width and height replace slots 3 and 4 afterwards. A rule that sets it to
    // false keeps the item's own size, whatever its label measures.
    bool measured = false;
    std::string text;
    bool hasText = false;
    int32_t focusKey = -1;  // -1: left as it is
    int32_t layout = -1;    // the anchoring byte; -1: left as it is
    int32_t& style() { return w[SLOT_STYLE]; }
    void Colours(int32_t fg, int32_t bg) { w[6] = fg, w[7] = bg; }
    void Clear(uint32_t bits) { style() = int32_t(uint32_t(style()) & ~bits); }
    void Set(uint32_t bits) { style() = int32_t(uint32_t(style()) | bits); }
    bool Any(uint32_t bits) { return (uint32_t(style()) & bits) != 0; }
};

// Picks one of four looks in a fixed order: no text, OK or Cancel by exact spelling, title bar by
// slot 7, then plain or framed text. The button test comes before the colour test, so an "OK" in
// the title colour still becomes a button.
void TextControl(Work& k) {
    if (k.Any(kFramedStyles) && k.width < k.height) k.width = k.height;
    if (!k.hasText) {
        // An item without text gets its present size back, so the later store leaves slots 3 and 4
        // as they were, even when an image was measured.
        k.width = k.w[3], k.height = k.w[4];
        return;
    }
    const bool ok = k.text == "OK" || k.text == "  OK  " || k.text == "&OK" || k.text == "  &OK  ";
    const bool cancel = k.text == "Cancel" || k.text == "&Cancel";
    if (ok || cancel) {
        // Offsets from the far corner. OK ends at -58 + 54 = -4 and Cancel at -116 + 54 = -62,
        // which leaves a gap of 4 between them; both end at -19 + 15 = -4 vertically.
        constexpr int32_t kOkX = -58, kCancelX = -116, kButtonY = -19, kButtonW = 54, kButtonH = 15;
        k.w[8] = int32_t(ok ? RESULT_OK : RESULT_CANCEL);
        k.focusKey = ok ? 'O' : 'C';
        k.text = ok ? "&OK" : "&Cancel";
        k.w[1] = ok ? kOkX : kCancelX;
        k.w[2] = kButtonY;
        k.layout = kLayoutFarCorner;
        k.width = kButtonW, k.height = kButtonH, k.measured = true;
        k.w[10] = kBoldFont;
        k.Clear(Bit(11) | Bit(18));
        k.Set(0x9040);
        k.Colours(286, 285);
    } else if (k.w[7] == kTitleColour) {
        constexpr int32_t kTitleInset = 4, kTitleHeight = 15;
        k.w[1] = k.w[2] = kTitleInset;
        k.layout = kLayoutWidthToRight;
        // With the width anchored to the parent's right edge, -4 leaves the same inset there as on
        // the left.
        k.width = -kTitleInset, k.height = kTitleHeight, k.measured = true;
        k.w[10] = kBoldFont;
        k.Clear(Bit(12) | Bit(18));
        k.Set(0x18800);
        // Zero is a real value here and clears the stored key; only a negative one means no
        // change.
        k.focusKey = 0;
        // Slot 7 is 281 again, the value this branch is chosen by, so a second run finds the title
        // bar once more.
        k.Colours(282, 281);
    } else {
        k.Colours(280, 279);
        if (k.Any(kFramedStyles)) {
            k.w[10] = kBoldFont;
            // One line of text gives 8 * 9 / 8 + 6 = 15, two lines give 16 * 9 / 8 + 6 = 24.
            k.height = std::max(k.height * 9 / 8 + 6, 15);
            // Read before the style bits change, because the branches below set or clear bit 18
            // themselves.
            const bool indented = k.Any(kIndented);
            k.Clear(kBits20To23);
            if (indented) {
                k.Set(0x141800);
                k.Colours(284, 283);
                k.width += 6;
            } else {
                k.Clear(Bit(11) | Bit(18));
                k.Set(Bit(12));
                k.Colours(286, 285);
                k.width += 12;
            }
        }
    }
}

// Font 6 is set first for every type, and the cases that want the bold font override it. A type
// without a case therefore still gets the plain font, and its measured size if there is one.
void ApplyRules(int32_t type, Work& k) {
    k.w[10] = kPlainFont;
    switch (type) {
        case 1: case 2: case 3:
            k.measured = false;
            k.Colours(280, 279);
            break;
        case 5:
            k.measured = false;
            k.Clear(Bit(11) | Bit(12) | Bit(18));
            k.Colours(289, 288);
            break;
        case 6: TextControl(k); break;
        case 7:
            k.width += 6;
            k.height = k.height * 9 / 8 + 6;
            // Never narrower than tall: a single character measures 6 x 8, grows to 12 x 15 and
            // ends as 15 x 15.
            k.width = std::max(k.width, k.height);
            k.w[10] = kBoldFont;
            k.Clear(Bit(11) | Bit(18) | kBits20To23);
            k.Set(Bit(12));
            k.Colours(286, 285);
            break;
        case 8: case 9: case 10: case 18:
            // One or two characters fall on the minimum or near it: 6 + 6 = 12 becomes 15, while
            // 12 + 6 = 18 stays.
            k.width = std::max(k.width + 6, 15);
            k.height = 15;
            k.w[10] = kBoldFont;
            if (k.Any(RESSTYLE_SELECTABLE)) {
                // Bit 21 is left out of the clearing because 0x249800 sets it; of bits 20 to 23 it
                // alone remains.
                k.Clear(Bit(20) | Bit(22) | Bit(23));
                k.Set(0x249800);
                k.Colours(284, 283);
            } else {
                k.Clear(Bit(11) | Bit(12));
            }
            break;
        case 11:
            k.measured = false;
            k.Clear(Bit(12));
            k.Set(0x40800);
            k.Colours(15, 1);
            break;
        case 12: case 13:
            k.w[16] = 11;
            k.Clear(Bit(12));
            k.Set(0x48800);
            k.Colours(293, 292);
            break;
        case 14:
            k.width = std::max(k.width + 6, 15);
            k.height = 15;
            k.w[10] = kBoldFont;
            if (k.Any(RESSTYLE_SELECTABLE)) {
                k.Clear(kBits20To23);
                k.Set(0x41800);
                k.Colours(284, 283);
            } else {
                k.Clear(Bit(11) | Bit(12) | Bit(18) | kBits20To23);
            }
            break;
        case 15: case 17: case 16: case 28:
            k.measured = false;
            k.Clear(Bit(12));
            k.Set(0x40800);
            k.Colours(284, 283);
            if (type == 16 || type == 28) k.w[10] = kBoldFont;
            break;
        case 19: case 20:
            k.width += 18;
            k.height = 12;
            k.Clear(Bit(11) | Bit(12) | Bit(18) | Bit(21) | Bit(22) | Bit(23));
            k.Set(0x108000);
            k.Colours(280, 279);
            break;
        case 21: case 23: case 24: case 25:
            k.w[1] = 4;
            k.layout = kLayoutWidthToRight;
            k.width = -4;
            k.height = 13;
            k.Clear(Bit(11) | Bit(12) | Bit(18) | Bit(21) | Bit(22) | Bit(23));
            k.Set(0x10108000);
            k.Colours(280, 279);
            break;
        case 22:
            k.width += 12;
            k.height = 12;
            k.Clear(Bit(11) | Bit(12) | Bit(18) | kBits20To23);
            k.Set(0x10008000);
            k.Colours(280, 279);
            break;
        case 26:
            k.measured = false;
            if (k.Any(kFramedStyles)) {
                k.Clear(Bit(11) | Bit(18));
                k.Set(Bit(12));
            }
            break;
        case 27:
            // The two halves meet at 48: a label of 30 gives 48, one of 36 gives 36 + 12 = 48, and
            // one of 42 gives 54.
            k.width = k.width < 36 ? 48 : k.width + 12;
            k.width = std::max(k.width, 17);
            k.height = 17;
            k.w[10] = kBoldFont;
            k.Clear(Bit(11) | Bit(18) | kBits20To23);
            k.Set(Bit(12));
            k.Colours(280, 279);
            break;
        default: break;
    }
}

}  // namespace

// The range is checked before the cast, since a larger number would wrap round to some other
// image. The outputs are written even when a zero size makes the result false.
bool MeasureImage(int32_t image, int32_t* w, int32_t* h) {
    int16_t width = 0, height = 0;
    if (image < INT16_MIN || image > INT16_MAX || !GetImageDisplayRecord(int16_t(image), &width, &height)) return false;
    *w = width, *h = height;
    return width > 0 && height > 0;
}

// Slot 9 must lie wholly inside the record and hold a plain integer. A value of another kind or
// type names no image that could be measured here.
bool MeasureImageLabel(const uint8_t* rec, int32_t* w, int32_t* h) {
    const int32_t len = LoadU16(rec, ITEMREC_LENGTH);
    if (DialSlotOffset(SLOT_LABEL) + DIALVALUE_SIZE > len) return false;
    const uint16_t flags = LoadU16(rec, size_t(DialSlotOffset(SLOT_LABEL) + DIALVALUE_FLAGS));
    if (DialValueKind(flags) != DIALKIND_VALUE || DialValueType(flags) != DIALTYPE_INT) return false;
    return MeasureImage(LoadI32(rec, size_t(DialSlotOffset(SLOT_LABEL) + DIALVALUE_VALUE)), w, h);
}

// Counts characters per line and keeps the longest. For "&Save\rR && D" the first line counts 4
// and the second 5, so the result is 30 x 16.
bool MeasureLabel(const std::string& text, int32_t* w, int32_t* h) {
    int32_t longest = 0, lines = 0, chars = 0;
    auto endLine = [&] {
        longest = std::max(longest, chars);
        if (chars > 0) ++lines;
        chars = 0;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == kLineBreak) {
            endLine();
        } else if (text[i] == '&') {
            if (i + 1 < text.size() && text[i + 1] == '&') ++chars, ++i;
        } else {
            ++chars;
        }
    }
    // The last line has no carriage return after it, so it is closed here.
    endLine();
    *w = kCharWidth * longest, *h = kLineHeight * lines;
    return *w != 0 && *h != 0;
}

// Works on the caller's array and touches no record. Slots above 19 are left as they are. The new
// text, focus key and anchoring byte go back through the label for the caller to apply.
void StandardizeWorkValues(int32_t type, int32_t* w, int32_t slots, T_STDLABEL* label) {
    Work k;
    for (int32_t s = 1; s <= slots && s <= kMostWorkSlots; ++s) k.w[s] = w[s];
    if (label->hasText) {
        k.hasText = true;
        k.text = label->text;
        k.measured = MeasureLabel(k.text, &k.width, &k.height);
    } else if (label->width > 0 && label->height > 0) {
        k.width = label->width, k.height = label->height, k.measured = true;
    }
    ApplyRules(type, k);
    if (k.measured) k.w[3] = k.width, k.w[4] = k.height;
    for (int32_t s = 1; s <= slots && s <= kMostWorkSlots; ++s) w[s] = k.w[s];
    label->text = k.text;
    label->focusKey = k.focusKey;
    label->layout = k.layout;
}

// Does nothing for an empty table entry or a type outside the table of slot counts, which the type
// indexes just below.
void StandardizeItem(int32_t item) {
    if (!StdItemAt(item)) return;
    const uint8_t* rec = gResItemTable[item];
    const int32_t type = LoadI16(rec, ITEMREC_TYPE);
    if (type < 0 || type >= kDialItemTypes) return;
    const int32_t n = std::min<int32_t>(kDialSlotCount[type], kMostWorkSlots);
    Work k;
    {
        // The scope object lasts for this block, so the dialogue data is set up while the slot
        // values are worked out and released before the rules run.
        DialogueDataScope data(gResDataBuffer + kResDataBlockAt, kResDataBlockAt, kResDataBufferSize - kResDataBlockAt);
        for (int32_t s = 1; s <= n; ++s) k.w[s] = GetDialValue(rec, s);
    }
    if (const char* label = DialogueBlockName(rec)) {
        k.hasText = true;
        k.text = label;
        k.measured = MeasureLabel(k.text, &k.width, &k.height);
    } else {
        k.measured = MeasureImageLabel(rec, &k.width, &k.height);
    }
    const std::string oldText = k.text;
    ApplyRules(type, k);
    if (k.measured) k.w[3] = k.width, k.w[4] = k.height;
    // Only integer values kept in the record take the working values.
    uint8_t* r = gResItemTable[item];
    const int32_t len = LoadU16(r, ITEMREC_LENGTH);
    // The record's length bounds the loop as well as the type's slot count, so a short record is
    // not read or written past its end.
    for (int32_t s = 1; s <= n && DialSlotOffset(s) + DIALVALUE_SIZE <= len; ++s) {
        const uint16_t flags = LoadU16(r, size_t(DialSlotOffset(s) + DIALVALUE_FLAGS));
        if (DialValueKind(flags) != DIALKIND_VALUE || DialValueType(flags) != DIALTYPE_INT || (flags & DIALVALUE_READONLY))
            continue;
        uint8_t* v = r + DialSlotOffset(s) + DIALVALUE_VALUE;
        // An equal value is skipped so that it takes no room in the undo step. Otherwise the old
        // bytes are saved before the store overwrites them.
        if (LoadI32(v, 0) == k.w[s]) continue;
        SaveUndoBytes(UNDO_GROUP_RESOURCE, UNDO_KIND_RESOURCES, 4, 4, v);
        StoreI32(v, 0, k.w[s]);
    }
    if (k.focusKey >= 0 && LoadU16(r, ITEMREC_HOTKEY) != uint16_t(k.focusKey)) {
        SaveUndoBytes(UNDO_GROUP_RESOURCE, UNDO_KIND_RESOURCES, 2, 2, r + ITEMREC_HOTKEY);
        StoreU16(r, ITEMREC_HOTKEY, uint16_t(k.focusKey));
    }
    // Comes last because a new text can move records, after which r would point to the wrong
    // place. The text changes only for the OK and Cancel spellings, for example "OK" to "&OK".
    if (k.hasText && k.text != oldText) ReplaceItemLabel(item, k.text);
}

// Standardizes the whole selection as one undo step. It keeps item numbers in its list, as these
// stay usable when records move. With no primary item it returns before a step is opened.
void ResourceCmd_Standardize() {
    if (PrimaryItem() < 0 || !gResDialogueRoot) return;
    std::vector<int32_t> items;
    for (int16_t i = gResSelectionHead; i >= 0 && items.size() < size_t(kResSelectionSlots); i = gResSelection[i].next)
        items.push_back(gResSelection[i].item);
    // The selection keeps record pointers that a changed text moves: it is made again afterwards.
    ClearSelection();
    BeginUndoStep();
    for (int32_t item : items) StandardizeItem(item);
    RecordUndoStepHeader(0);
    gDirtyFlags |= CHUNKBIT_RESOURCES;
    // The list runs from the newest item to the oldest, so adding it backwards restores the order
    // and leaves the same item primary.
    for (auto it = items.rbegin(); it != items.rend(); ++it) AddToSelection(*it);
    UpdateResourceStatus(nullptr, false, true);
    RefreshResourceEditor();
}
