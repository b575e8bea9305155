// Conversion of old-layout resource blocks: each old dialogue's item tree is
// walked from its root, every item is rebuilt as a current item record with
// its value slots and strings, and the dialogue block gets its length, frame
// adjustments and TAB ring.
#include "engine/dialogue/resource_convert.h"

#include <algorithm>
#include <cstring>

#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/engine_state.h"
#include "engine/dialogue/drawing.h"
#include "engine/dialogue/items.h"
#include "engine/dialogue/resources.h"
#include "engine/dialogue/run_dialogue.h"
#include "engine/dialogue/scroll_bars.h"
#include "engine/shell_services.h"

// Rebuilds a whole old block into one freshly allocated output block. ConvertResourceFile checks
// the header and directory, guesses a size and runs ConvertDialogue per directory entry; if one
// does not fit, the output is thrown away and all dialogues are converted again into a larger one.
// A Converter carries the shared state: the old bytes, the growing output, tables for the current
// dialogue and scratch slots and strings for the current item. Within a dialogue the tree walk
// comes first, then the items are appended in index order, and then passes over the written
// records mend links, frames and TAB order. An unreadable string costs an item its text, while
// structural damage refuses the whole block.
const char* gConvertMessage = nullptr;

namespace {

constexpr const char* kNotResource = "File is not a resource file";
constexpr const char* kBadVersion = "Cannot convert this version resource file";
constexpr const char* kNoMemory = "Cannot allocate sufficient memory for conversion";
constexpr const char* kNoRoot = "Conversion failure - No root item";
constexpr const char* kBadDirectory = "Dialogue directory exceeds resource size";
constexpr const char* kBadItem = "Item record exceeds resource size";
constexpr const char* kEdInfoRange = "Edinfo out of range\n";
constexpr const char* kStringAbove = "String pointer exceeds resource size\n";
constexpr const char* kStringBelow = "String pointer does not reached T_EDINFO data\n";

constexpr int32_t kPoolMax = 4096;           // string bytes one item may hold
constexpr int32_t kWorkSlots = 20;           // slots of the item being built
constexpr int32_t kMaxItems = 255;           // relative indexes 0..254 (255 is none)
constexpr int32_t kRetryGrowth = 1024;       // bytes added per dialogue left when one does not fit
constexpr int32_t kCapacityLimit = 4 << 20;  // a conversion that needs more is refused
constexpr int32_t kEndMarks = 4;             // room kept for a dialogue's and the block's end word

// Results of converting one dialogue.
enum : int32_t {
    DIAL_OUT_OF_ROOM = -1,
    DIAL_NO_ROOT = -2,
    DIAL_DAMAGED = -3,
};

// Record sizes (head and slots) of the new items.
enum : int32_t {
    // The size returned for an item also limits which slots ConvertItem writes. Kinds of
    // SIZE_FIELD set nothing past slot 13, SIZE_CHART nothing past 14, SIZE_SLIDER 17, SIZE_SCROLL
    // 18 and SIZE_PAGE 19. A kind that starts using a higher slot needs a larger size, or its
    // value is dropped without a message.
    SIZE_TEXT = 78,
    SIZE_BOX = 84,
    SIZE_ROOT = 90,
    SIZE_FIELD = 96,
    SIZE_CHART = 102,
    SIZE_SLIDER = 120,
    SIZE_SCROLL = 126,
    SIZE_PAGE = 132,
};

// Slot flag words.
constexpr uint16_t kInt = DialValueFlags(DIALKIND_VALUE, DIALTYPE_INT);
constexpr uint16_t kFloat = DialValueFlags(DIALKIND_VALUE, DIALTYPE_FLOAT);
constexpr uint16_t kText = DialValueFlags(DIALKIND_VALUE, DIALTYPE_POINTER);
constexpr uint16_t kRaw = DialValueFlags(DIALKIND_VALUE, DIALTYPE_UNTYPED);
constexpr uint16_t kNullText = DialValueFlags(DIALKIND_NULL, DIALTYPE_POINTER);
constexpr uint16_t kField = DialValueFlags(DIALKIND_BUFFER, DIALTYPE_INT);
constexpr uint16_t kTextBuffer = DialValueFlags(DIALKIND_BUFFER, DIALTYPE_POINTER);
constexpr uint16_t kTextPointer = DialValueFlags(DIALKIND_BUFPTR, DIALTYPE_POINTER);
constexpr uint16_t kFixed88 = 23;  // fixed point, 8 fraction bits

// Old colours 16 and 17 stand for scheme colours; the new items take these.
constexpr uint8_t kOldFgLight = 16, kOldFgDark = 17;

// Slots this module sets beyond the manager's.
enum : int32_t {
    SLOT_12 = 12, SLOT_13 = 13, SLOT_14 = 14, SLOT_15 = 15, SLOT_16 = 16,
    SLOT_17 = 17, SLOT_18 = 18, SLOT_19 = 19,
};

// Root flags the toolbox dialogues get: non-blocking and floating.
constexpr uint32_t kToolboxRootFlags = 0x5;
// Style bits of a framed item (normal frame or indented), which the frame
// adjustment moves by kFrameInset.
constexpr uint32_t kFramedBits = ITEMFLAG_FRAME_NORMAL | ITEMFLAG_INDENTED;
constexpr int32_t kFrameInset = 2;
constexpr uint32_t kToolboxChooseBits = ITEMFLAG_REPORT | ITEMFLAG_IMMEDIATE;
constexpr uint32_t kScaledImage = ITEMFLAG_HALIGN_MASK | ITEMFLAG_VALIGN_MASK;
constexpr uint32_t kChartRects = ITEMFLAG_FILL_RECT | ITEMFLAG_BACK_RECT;
constexpr uint32_t kBoxParentCleared = ITEMFLAG_DISABLED;  // cleared on a box that has children

// `old` is borrowed and never written; `out` belongs to ConvertResourceFile until it passes into
// the result. The arrays have no initial values: WalkTree fills the dialogue tables and
// ConvertItem resets the slots, so both must run before anything reads them.
struct Converter {
    const uint8_t* old = nullptr;
    int32_t oldSize = 0;
    int32_t count = 0;     // dialogues
    int32_t dirEnd = 0;    // first byte after the directory
    uint8_t* out = nullptr;
    int32_t capacity = 0;
    int32_t used = 0;
    // Set by a tool root or by a scroll box with one of the choose bits, and cleared for each
    // dialogue. It is acted on after the last item, because any item may still set it.
    bool toolbox = false;
    // The dialogue being converted.
    int32_t first = 0;  // index of its root in the item array
    int16_t parent[kMaxItems];
    int16_t childLink[kMaxItems];
    int16_t siblingLink[kMaxItems];
    int32_t itemAt[kMaxItems];  // offset of the converted item in `out`, -1 left out
    // The item being built.
    uint16_t flags[kWorkSlots + 1];
    // Indexed by slot number from 1; element 0 is unused.
    uint32_t value[kWorkSlots + 1];
    char pool[kPoolMax];
    int32_t poolUsed = 0;
};

// A slot number out of range leaves a message and changes nothing; the item is still converted.
void SetSlot(Converter& c, int32_t slot, uint16_t flags, uint32_t value) {
    if (slot < 1 || slot > kWorkSlots) {
        gConvertMessage = "Bad T_DIALVALUE index";
        return;
    }
    c.flags[slot] = flags;
    c.value[slot] = value;
}
void SetInt(Converter& c, int32_t slot, int32_t value) { SetSlot(c, slot, kInt, static_cast<uint32_t>(value)); }

// ---- strings ------------------------------------------------------------------------------------

// Pool offset of the string, or -1 when it cannot be added (the pool is full).
int32_t AddToPool(Converter& c, const char* text, size_t length) {
    // The terminator counts too, so an empty pool takes a text of at most 4095 bytes.
    if (c.poolUsed + static_cast<int32_t>(length) + 1 > kPoolMax) return -1;
    const int32_t at = c.poolUsed;
    std::memcpy(c.pool + at, text, length);
    c.pool[at + length] = 0;
    c.poolUsed += static_cast<int32_t>(length) + 1;
    return at;
}

// Pool offset of the old block's text at `offset`, or -1 when the offset lies
// outside the texts' part of the block, the text has no terminator in the
// block, or the pool is full.
int32_t AddOldString(Converter& c, int64_t offset) {
    if (offset > c.oldSize) {
        gConvertMessage = kStringAbove;
        return -1;
    }
    // This also refuses negative offsets, since the directory's end is never below zero.
    if (offset < c.dirEnd) {
        gConvertMessage = kStringBelow;
        return -1;
    }
    const auto* text = reinterpret_cast<const char*>(c.old + offset);
    // An offset equal to the block's size gets this far, but the search then covers zero bytes and
    // finds no terminator, so it is refused as well.
    const void* end = std::memchr(text, 0, static_cast<size_t>(c.oldSize - offset));
    if (end == nullptr) {
        gConvertMessage = kStringAbove;
        return -1;
    }
    // A full pool also gives -1, but without setting a message.
    return AddToPool(c, text, static_cast<size_t>(static_cast<const char*>(end) - text));
}

void PadPool(Converter& c) {
    // The pad byte always has room: kPoolMax is even, so an odd fill is at most 4095.
    if (c.poolUsed & 1) c.pool[c.poolUsed++] = 0;
}

// ---- common steps -------------------------------------------------------------------------------

// The old text into slot 9; more than one line aligns it left.
void TextStep(Converter& c, int64_t offset, int32_t size, uint32_t* style) {
    // `size` must be the record size the caller goes on to return, because the text's place is
    // worked out from it.
    const int32_t at = AddOldString(c, offset);
    if (at < 0) {
        SetSlot(c, SLOT_LABEL, kNullText, static_cast<uint32_t>(-1));
        return;
    }
    // ConvertItem copies the pool directly behind the slots, so the stored value is an offset from
    // the start of the item. The first string of a SIZE_TEXT item gets 78.
    SetSlot(c, SLOT_LABEL, kText, static_cast<uint32_t>(at + size));
    if (std::strchr(c.pool + at, '\r')) *style |= ITEMFLAG_ALIGN_LEFT;
}

// The old label into slot 8: a text with OLDSTYLE_LABEL_TEXT, else a value.
void LabelStep(Converter& c, const uint8_t* oldItem, uint32_t style, int32_t size) {
    // The same rule for `size` holds here as in TextStep. A label text that cannot be read becomes
    // a null text and the item stays.
    const int32_t label = LoadI32(oldItem, OLDITEM_LABEL);
    if (!(style & OLDSTYLE_LABEL_TEXT)) {
        SetInt(c, SLOT_ACTION, label);
        return;
    }
    const int32_t at = AddOldString(c, label);
    if (at < 0) SetSlot(c, SLOT_ACTION, kNullText, static_cast<uint32_t>(-1));
    else SetSlot(c, SLOT_ACTION, kText, static_cast<uint32_t>(at + size));
}

// Grows the item by b on every side (b may be negative).
void ResizeStep(Converter& c, int32_t b) {
    // With b = 3, an x of 10 and a width of 40 become 7 and 46; an x of 2 is below b and stays,
    // though the width still grows to 46. With b = -1 they become 11 and 38.
    const uint32_t grow = static_cast<uint32_t>(b);  // slot words wrap as 32-bit values
    for (int32_t s : {SLOT_X, SLOT_Y})
        if (static_cast<int32_t>(c.value[s]) >= b) c.value[s] -= grow;
    c.value[SLOT_WIDTH] += 2 * grow;
    c.value[SLOT_HEIGHT] += 2 * grow;
}

// A root: dialogue box or menu; slot 9 names the dialogue (pool offset 0).
int32_t RootStep(Converter& c, uint32_t oldStyle, int32_t dialogueFlags, uint32_t* style) {
    *style = (oldStyle & OLDSTYLE_ROOT_KEPT) | ITEMFLAG_ROOT;
    SetInt(c, SLOT_ACTION, static_cast<int32_t>(RESULT_CANCEL));
    // The name is the first string in the root's pool, put there by ConvertDialogue before the
    // item is converted, so its offset is just the record size.
    SetSlot(c, SLOT_ROOT_NAME, kText, SIZE_ROOT);
    SetInt(c, SLOT_ROOT_FLAGS, dialogueFlags);
    return SIZE_ROOT;
}

// ---- edit-info kinds ----------------------------------------------------------------------------

struct EdInfo {
    const uint8_t* at;
    int64_t offset;      // in the old block
    uint8_t kind;
    bool isSigned;
    // What param, first and second mean depends on the kind: a slider takes first and second as
    // slots 12 and 13, a toggle takes them the other way round, and an object tree scales them.
    int32_t param;
    int32_t first;
    int32_t second;
    int16_t fieldOffset;
    uint32_t field;      // the bit-field word
};

// The flags of a bit field of the data block: the unsigned bit for a field
// the old item does not mark signed.
uint16_t FieldFlags(uint16_t base, bool isSigned) {
    return static_cast<uint16_t>(isSigned ? base : base | DIALVALUE_UNSIGNED);
}

// Text is addressed by bytes, so the word is built with first bit 0 and width 8 whatever bit
// position and width the old record gives.
uint32_t TextBufferWord(int16_t offset) { return DialFieldWord(offset, 0, 8); }

// Returns the record size, or 0 to leave the item out. It fills the scratch slots and the pool;
// ConvertItem writes the record.
int32_t ConvertEditable(Converter& c, const uint8_t* oldItem, uint32_t* style, int16_t* type) {
    const int64_t offset = LoadI32(oldItem, OLDITEM_DATA);
    // Just the fixed part of the record must fit here; the text behind it is checked by
    // AddOldString. A record out of range drops this one item and the dialogue goes on.
    if (offset < c.dirEnd || offset + EDINFO_TEXT > c.oldSize) {
        gConvertMessage = kEdInfoRange;
        return 0;
    }
    EdInfo e{};
    e.at = c.old + offset;
    e.offset = offset;
    e.kind = LoadU8(e.at, EDINFO_KIND) & kEdInfoKindMask;
    e.isSigned = (LoadU8(e.at, EDINFO_KIND) & kEdInfoSigned) != 0;
    e.param = LoadU8(e.at, EDINFO_PARAM);
    e.first = LoadI32(e.at, EDINFO_FIRST);
    e.second = LoadI32(e.at, EDINFO_SECOND);
    e.fieldOffset = LoadI16(e.at, EDINFO_OFFSET);
    e.field = DialFieldWord(e.fieldOffset, LoadU8(e.at, EDINFO_FIRST_BIT), LoadU8(e.at, EDINFO_WIDTH));
    const int64_t text = offset + EDINFO_TEXT;
    // The field flags most kinds use. Scroll boxes and object trees ignore the signed mark, and
    // charts may override it.
    const uint16_t F = FieldFlags(kField, e.isSigned);

    switch (e.kind) {
        case EDKIND_SLIDER_H:
        case EDKIND_SLIDER_V: {
            *type = e.kind == EDKIND_SLIDER_H ? DIALITEM_SLIDER_H : DIALITEM_SLIDER_V;
            SetSlot(c, SLOT_VALUE, F, e.field);
            SetInt(c, SLOT_12, e.first);
            SetInt(c, SLOT_13, e.second);
            const int64_t span = int64_t(e.second) - e.first;
            // The two steps are a hundredth and a tenth of the range, at least 1: a range of 0 to
            // 255 gives 2 and 25, a range of 0 to 50 gives 1 and 5. The span is 64 bits wide so
            // that extreme limits cannot overflow, and a reversed range also ends at 1.
            SetInt(c, SLOT_14, static_cast<int32_t>(std::max<int64_t>(span / 100, 1)));
            SetInt(c, SLOT_17, static_cast<int32_t>(std::max<int64_t>(span / 10, 1)));
            SetInt(c, SLOT_15, 0);
            SetInt(c, SLOT_16, e.param);
            LabelStep(c, oldItem, *style, SIZE_SLIDER);
            return SIZE_SLIDER;
        }
        case EDKIND_TOGGLE:
            *type = DIALITEM_TOGGLE;
            TextStep(c, text, SIZE_FIELD, style);
            LabelStep(c, oldItem, *style, SIZE_FIELD);
            *style &= ~ITEMFLAG_RESET;
            SetSlot(c, SLOT_VALUE, F, e.field);
            // Second goes into slot 12 and first into slot 13, the reverse of the slider, chart
            // and enum.
            SetInt(c, SLOT_12, e.second);
            SetInt(c, SLOT_13, e.first);
            return SIZE_FIELD;
        case EDKIND_CHART:
        case EDKIND_CHART_RECT: {
            *type = DIALITEM_COLOUR_CHART;
            SetInt(c, SLOT_12, e.first);
            SetInt(c, SLOT_13, e.second);
            // A chart with more colours than the field's signed half reads
            // its field unsigned.
            const int32_t width = static_cast<int32_t>(((e.field >> DIALFIELD_WIDTH_SHIFT) & 0x1F) + 1);
            // For an 8-bit field the limit is 128: a 16 by 16 chart has 256 colours and is read
            // unsigned, an 8 by 8 chart has 64 and keeps the old item's sign mark.
            const bool wide = int64_t(e.first) * e.second >= (int64_t(1) << (width - 1));
            SetSlot(c, SLOT_VALUE, FieldFlags(kField, e.isSigned && !wide), e.field);
            SetInt(c, SLOT_14, -1);
            if (e.kind == EDKIND_CHART) *style &= ~kChartRects;
            else *style |= kChartRects;
            LabelStep(c, oldItem, *style, SIZE_CHART);
            // These replace the colours ConvertItem took from the old item.
            SetInt(c, SLOT_COLOUR_A, 15);
            SetInt(c, SLOT_COLOUR_B, 1);
            return SIZE_CHART;
        }
        case EDKIND_ENUM: {
            *type = DIALITEM_ENUM;
            // The choices go into the pool ahead of the label, so the label's offset already
            // allows for them.
            const int32_t at = AddOldString(c, text);
            LabelStep(c, oldItem, *style, SIZE_CHART);
            SetSlot(c, SLOT_VALUE, F, e.field);
            SetInt(c, SLOT_12, e.first);
            SetInt(c, SLOT_13, e.second);
            SetInt(c, SLOT_14, e.param);
            // The separators are swapped one byte for one in the pool copy, so "Red\Green" keeps
            // its length, a label stored behind it keeps its offset and the old block is not
            // changed.
            if (at < 0) {
                SetSlot(c, SLOT_LABEL, kNullText, static_cast<uint32_t>(-1));
            } else {
                // The choices are separated by backslashes; the new item takes lines.
                for (char* p = c.pool + at; *p; ++p)
                    if (*p == '\\') *p = '\r';
                SetSlot(c, SLOT_LABEL, kText, static_cast<uint32_t>(at + SIZE_CHART));
            }
            return SIZE_CHART;
        }
        case EDKIND_TEXT_LINE:
            *type = DIALITEM_TEXT_LINE;
            TextStep(c, text, SIZE_FIELD, style);
            SetSlot(c, SLOT_VALUE, kTextBuffer, TextBufferWord(e.fieldOffset));
            SetInt(c, SLOT_13, e.param);
            SetSlot(c, SLOT_12, kNullText, 0);
            LabelStep(c, oldItem, *style, SIZE_FIELD);
            return SIZE_FIELD;
        case EDKIND_OBJECT_NAME:
        case EDKIND_SHAPE_NAME:
            *type = e.kind == EDKIND_OBJECT_NAME ? DIALITEM_OBJECT_NAME : DIALITEM_SHAPE_NAME;
            TextStep(c, text, SIZE_FIELD, style);
            SetSlot(c, SLOT_VALUE, F, e.field);
            SetInt(c, SLOT_12, e.first);
            SetInt(c, SLOT_13, e.second);
            LabelStep(c, oldItem, *style, SIZE_FIELD);
            return SIZE_FIELD;
        case EDKIND_TEXT_PAGE: {
            *type = DIALITEM_TEXT_PAGE;
            SetSlot(c, SLOT_VALUE, kTextBuffer, TextBufferWord(e.fieldOffset));
            SetInt(c, SLOT_13, e.second);
            SetSlot(c, SLOT_12, kNullText, 0);
            SetInt(c, SLOT_15, 0);
            SetInt(c, SLOT_16, 0);
            int16_t arrow = 0, unused = 0, cell = 0;
            ScrollArrowSize(&arrow, &unused);
            GetFontCellSize(LoadU8(oldItem, OLDITEM_FONT), &cell, &unused);
            // The columns are what is left of the width after the scroll arrow and 4 more. With a
            // width of 204, an arrow of 16 and cells of 8 that is 184 / 8 = 23, stored as 22; a
            // page with room for one column or none gets 255.
            const int32_t columns = (LoadI16(oldItem, OLDITEM_WIDTH) - arrow - 4) / cell;
            SetInt(c, SLOT_14, columns > 1 ? columns - 1 : 255);
            SetInt(c, SLOT_17, -1);
            SetInt(c, SLOT_18, -1);
            SetInt(c, SLOT_19, -1);
            LabelStep(c, oldItem, *style, SIZE_PAGE);
            return SIZE_PAGE;
        }
        case EDKIND_SCROLL_BOX:
            *type = DIALITEM_SCROLL_BOX;
            *style |= ITEMFLAG_FRAME_NORMAL;
            LabelStep(c, oldItem, *style, SIZE_SCROLL);
            // A scroll box's field is treated as unsigned even if the old record marks it signed.
            SetSlot(c, SLOT_VALUE, FieldFlags(kField, false), e.field);
            SetInt(c, SLOT_12, e.first);
            SetInt(c, SLOT_13, e.second);
            SetInt(c, SLOT_14, e.param);
            SetInt(c, SLOT_17, e.param);
            SetInt(c, SLOT_15, 0);
            SetInt(c, SLOT_16, 8);
            // The byte behind the fixed part may lie just past the block when the record is the
            // last thing in it; 0 is used then.
            SetInt(c, SLOT_18, offset + EDINFO_TEXT < c.oldSize ? LoadU8(e.at, EDINFO_TEXT) : 0);
            // One scroll box that reports or acts at once turns the whole dialogue into a toolbox.
            if (*style & kToolboxChooseBits) c.toolbox = true;
            return SIZE_SCROLL;
        case EDKIND_COLOUR_TEXT:
        case EDKIND_COLOUR_RECT:
            *type = DIALITEM_TEXT;
            // The data field drives the colour slot itself, so it replaces the fixed background
            // colour set by ConvertItem.
            SetSlot(c, SLOT_COLOUR_B, F, e.field);
            if (e.kind == EDKIND_COLOUR_RECT) *style |= ITEMFLAG_BACK_RECT;
            TextStep(c, text, SIZE_TEXT, style);
            LabelStep(c, oldItem, *style, SIZE_TEXT);
            return SIZE_TEXT;
        case EDKIND_POINTER_TEXT:
            *type = DIALITEM_TEXT;
            *style |= (e.param & 1) ? 0x700000u : 0x500000u;
            // Param is a set of bits, and the opposite alignment is cleared before the new one is
            // set. A param of 10 (2 + 8) gives right and bottom alignment.
            if (e.param & 2) *style = (*style & ~ITEMFLAG_ALIGN_LEFT) | ITEMFLAG_ALIGN_RIGHT;
            if (e.param & 4) *style |= ITEMFLAG_VALIGN_MASK;
            if (e.param & 8) *style = (*style & ~ITEMFLAG_ALIGN_TOP) | ITEMFLAG_ALIGN_BOTTOM;
            LabelStep(c, oldItem, *style, SIZE_TEXT);
            // The text is reached through the data block at run time, so nothing is added to the
            // pool for it and TextStep is not called.
            SetSlot(c, SLOT_LABEL, kTextPointer, e.field);
            return SIZE_TEXT;
        case EDKIND_OBJECT_TREE: {
            *type = DIALITEM_OBJECT_TREE;
            SetSlot(c, SLOT_VALUE, FieldFlags(kField, false), e.field);
            SetInt(c, SLOT_12, e.param * 256);
            // Shifted as an unsigned word, so a negative or large value wraps and is not
            // undefined.
            SetInt(c, SLOT_13, static_cast<int32_t>(static_cast<uint32_t>(e.first) << 8));
            const float distance = static_cast<float>(e.second);
            uint32_t bits;
            // The slot is a plain 32-bit word, so the float's bits are copied and not its value
            // converted.
            std::memcpy(&bits, &distance, sizeof bits);
            SetSlot(c, SLOT_14, kFloat, bits);
            // The old label word is taken as it is, even when the style calls it a text; LabelStep
            // would look for a string.
            SetSlot(c, SLOT_ACTION, kRaw, LoadU32(oldItem, OLDITEM_LABEL));
            return SIZE_CHART;
        }
        case EDKIND_IMAGE:
            *type = DIALITEM_TEXT;
            *style |= kScaledImage;
            LabelStep(c, oldItem, *style, SIZE_TEXT);
            SetSlot(c, SLOT_LABEL, F, e.field);
            return SIZE_TEXT;
        case EDKIND_NUMBER:
        case EDKIND_HEX:
        case EDKIND_ANGLE:
        case EDKIND_FIXED: {
            *type = DIALITEM_EDIT_NUMBER;
            TextStep(c, text, SIZE_CHART, style);
            // The edited field and both its limits get the same number type, so the limits are
            // stored in the same scale as the value.
            const uint16_t y = e.kind == EDKIND_FIXED ? kFixed88 : uint16_t(DIALTYPE_INT);
            SetSlot(c, SLOT_VALUE, FieldFlags(DialValueFlags(DIALKIND_BUFFER, y), e.isSigned), e.field);
            SetSlot(c, SLOT_12, DialValueFlags(DIALKIND_VALUE, y), static_cast<uint32_t>(e.first));
            SetSlot(c, SLOT_13, DialValueFlags(DIALKIND_VALUE, y), static_cast<uint32_t>(e.second));
            static const uint8_t kFormat[] = {0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 1};
            const uint32_t f = (e.kind == EDKIND_ANGLE || e.kind == EDKIND_FIXED) ? 0x23 : 0;
            // Three values share the slot: `f` from bit 16 up, the format in bits 8 to 15 and
            // param in the low 8. Param was read as one byte, so it cannot run into the format.
            SetInt(c, SLOT_14, static_cast<int32_t>((f << 16) | (uint32_t(kFormat[e.kind]) << 8) | uint32_t(e.param)));
            LabelStep(c, oldItem, *style, SIZE_CHART);
            return SIZE_CHART;
        }
        // An unknown kind becomes a box and is not left out, so it keeps its place in the tree.
        default:  // 20..127
            *type = DIALITEM_BOX;
            SetSlot(c, SLOT_VALUE, kText, 2);
            *style &= OLDSTYLE_BOX_KEPT;
            return SIZE_BOX;
    }
}

// ---- one item -----------------------------------------------------------------------------------

// Head and slots of the new item by the old type; 0 leaves the item out.
int32_t ConvertByType(Converter& c, const uint8_t* oldItem, int32_t j, uint32_t* style, int16_t* type) {
    const int16_t oldType = LoadI16(oldItem, OLDITEM_TYPE);
    // ConvertItem has already masked this down to OLDSTYLE_KEPT. The frame and root cases test the
    // copy while they change *style.
    const uint32_t oldStyle = *style;
    const int32_t data = LoadI32(oldItem, OLDITEM_DATA);
    switch (oldType) {
        case OLDTYPE_TEXT: {
            // Data outside the block drops the whole item, whereas text inside it that merely
            // lacks a terminator leaves the item with a null text.
            if (data < 0 || data > c.oldSize) return 0;
            *type = DIALITEM_TEXT;
            const int32_t at = AddOldString(c, data);
            if (at >= 0) {
                int16_t cell = 0, unused = 0;
                GetFontCellSize(LoadU8(oldItem, OLDITEM_FONT), &cell, &unused);
                const char* t = c.pool + at;
                // Only the first line is measured: 30 characters in cells of 8 need 240, so in an
                // item 200 wide the text is aligned left.
                const int64_t chars = static_cast<int64_t>(std::strcspn(t, "\r"));
                if (chars * cell > LoadI16(oldItem, OLDITEM_WIDTH)) *style |= ITEMFLAG_ALIGN_LEFT;
                // Without this the text would sit in the pool twice, as TextStep adds it again.
                c.poolUsed = at;  // taken again by the text step
            }
            TextStep(c, data, SIZE_TEXT, style);
            LabelStep(c, oldItem, *style, SIZE_TEXT);
            return SIZE_TEXT;
        }
        case OLDTYPE_FRAME:
            // A frame at index 0 is the dialogue's root; elsewhere it becomes a text item or a
            // box.
            if (j == 0) {
                *type = DIALITEM_DIALOG_ROOT;
                return RootStep(c, oldStyle, 0, style);
            }
            if (oldStyle & ITEMFLAG_ACTIVE) {
                *type = DIALITEM_TEXT;
                LabelStep(c, oldItem, *style, SIZE_TEXT);
                // A framed one shrinks by one on each side.
                if (oldStyle & ITEMFLAG_FRAME_NORMAL) ResizeStep(c, -1);
                return SIZE_TEXT;
            } else {
                *type = DIALITEM_BOX;
                if (LoadU8(oldItem, OLDITEM_CHILD) != kOldNoItem) *style &= ~kBoxParentCleared;
                int32_t d = data, b = 0;
                const bool framed = (oldStyle & ITEMFLAG_FRAME_NORMAL) != 0;
                // Here d ends up as the box's value and b as the growth per side. An old value of
                // 0 gives d 0 without a frame and 1 with one, both with b -1. An old value of 1
                // gives d 1 and b -2 without a frame, d 3 and b 0 with one.
                if (d == 0) {
                    b = -1;
                    if (framed) d = 1;
                } else if (d == 1) {
                    if (framed) {
                        d = 3;
                        b = 0;
                    } else {
                        b = -2;
                    }
                } else {
                    // An old value of 4 gives d 4 and b 1 without a frame, d 6 and b 3 with one.
                    // The sums wrap as unsigned words, so damaged data cannot overflow.
                    if (framed) d = static_cast<int32_t>(static_cast<uint32_t>(d) + 2);
                    b = static_cast<int32_t>(static_cast<uint32_t>(d) - 3);
                }
                if (d != 0) *style |= ITEMFLAG_FRAME_NORMAL;
                ResizeStep(c, b);
                SetInt(c, SLOT_LABEL, 0);
                SetInt(c, SLOT_VALUE, d);
                return SIZE_BOX;
            }
        case OLDTYPE_INTERFACE_IMAGE:
        case OLDTYPE_WORLD_IMAGE:
            *type = DIALITEM_TEXT;
            // The sign tells the two image sources apart: interface images are stored negated,
            // world images as they are.
            SetInt(c, SLOT_LABEL, oldType == OLDTYPE_INTERFACE_IMAGE ? -data : data);
            LabelStep(c, oldItem, *style, SIZE_TEXT);
            return SIZE_TEXT;
        case OLDTYPE_MENU_ROOT:
            *type = DIALITEM_MENU_ROOT;
            return RootStep(c, oldStyle, 0, style);
        case OLDTYPE_EDITABLE:
            return ConvertEditable(c, oldItem, style, type);
        case OLDTYPE_TOOL_ROOT:
            *type = DIALITEM_DIALOG_ROOT;
            // Marks the dialogue for the toolbox steps that follow once its items are converted.
            c.toolbox = true;
            return RootStep(c, oldStyle, 1, style);
        default:
            *type = DIALITEM_BOX;
            SetSlot(c, SLOT_VALUE, kText, 2);
            *style &= OLDSTYLE_BOX_KEPT;
            return SIZE_BOX;
    }
}

// Offset of item j of the dialogue in the old block, or -1 outside it.
int64_t OldItemOffset(const Converter& c, int32_t j) {
    // The old items form one array right behind the directory, shared by all dialogues; `first` is
    // where this dialogue's items begin. The sum is 64-bit, so a wild index cannot wrap back into
    // the block.
    const int64_t at = c.dirEnd + int64_t(OLDITEM_SIZE) * (int64_t(c.first) + j);
    if (c.first < 0 || at + OLDITEM_SIZE > c.oldSize) return -1;
    return at;
}

// Converts item j and appends it: 0 (also for an item left out), or
// DIAL_OUT_OF_ROOM / DIAL_DAMAGED.
int32_t ConvertItem(Converter& c, int32_t j) {
    const int64_t at = OldItemOffset(c, j);
    if (at < 0) {
        gConvertMessage = kBadItem;
        return DIAL_DAMAGED;
    }
    const uint8_t* oldItem = c.old + at;
    const int16_t p = c.parent[j];
    // Slots that a kind does not set are still written if they fit the record, so values of the
    // item before must not remain.
    for (int32_t s = 1; s <= kWorkSlots; ++s) {
        c.flags[s] = kInt;
        c.value[s] = 0;
    }
    uint32_t style = LoadU32(oldItem, OLDITEM_STYLE);
    // The redraw item is the parent when the old style asks for it and there is one, otherwise the
    // item itself.
    const int16_t redraw = (style & OLDSTYLE_REDRAW_PARENT) && p >= 0 ? p : static_cast<int16_t>(j);
    // The old style bits have to be read before the mask further down removes those that are not
    // kept.
    if (style & OLDSTYLE_DRAG) style |= ITEMFLAG_ACTIVE;
    const int32_t position[2] = {LoadI16(oldItem, OLDITEM_X), LoadI16(oldItem, OLDITEM_Y)};
    // A negative coordinate means centred. For the root 0 does too, while any other item at 0
    // stays at 0.
    for (int32_t k = 0; k < 2; ++k)
        SetInt(c, SLOT_X + k, position[k] < 0 || (j == 0 && position[k] == 0) ? kDialCentre : position[k]);
    SetInt(c, SLOT_WIDTH, LoadI16(oldItem, OLDITEM_WIDTH));
    SetInt(c, SLOT_HEIGHT, LoadI16(oldItem, OLDITEM_HEIGHT));
    const uint8_t fg = LoadU8(oldItem, OLDITEM_FG), bg = LoadU8(oldItem, OLDITEM_BG);
    SetInt(c, SLOT_COLOUR_A, fg == kOldFgLight || fg == kOldFgDark ? 1 : fg);
    // As foregrounds the two old scheme colours both become 1; as backgrounds they stay apart as 7
    // and 13.
    SetInt(c, SLOT_COLOUR_B, bg == kOldFgLight ? 7 : bg == kOldFgDark ? 13 : bg);
    SetInt(c, SLOT_FONT, LoadU8(oldItem, OLDITEM_FONT));
    style &= OLDSTYLE_KEPT;

    int16_t type = DIALITEM_BOX;
    const int32_t size = ConvertByType(c, oldItem, j, &style, &type);
    // Other items may still name this one in their links; MendLinks sorts that out once all are
    // converted.
    if (size == 0) {
        c.itemAt[j] = -1;
        return 0;
    }
    // Stored after the conversion by type, which may change the style.
    SetSlot(c, SLOT_STYLE, kInt, style);
    // The record sizes are even, so an even pool makes the next record start at an even offset
    // from this one.
    PadPool(c);
    // The reserve covers the end word of the dialogue and that of the block, which are later
    // written without a check of their own.
    if (int64_t(c.used) + c.poolUsed + size + kEndMarks > c.capacity) {
        gConvertMessage = kNoMemory;
        return DIAL_OUT_OF_ROOM;
    }
    uint8_t* item = c.out + c.used;
    StoreI16(item, ITEMREC_TYPE, type);
    StoreU16(item, ITEMREC_LENGTH, static_cast<uint16_t>(size + c.poolUsed));
    StoreI16(item, ITEMREC_NUMBER, static_cast<int16_t>(j));
    StoreI16(item, ITEMREC_CHILD, c.childLink[j]);
    StoreI16(item, ITEMREC_SIBLING, c.siblingLink[j]);
    StoreI16(item, ITEMREC_TAB_NEXT, -1);
    StoreI16(item, ITEMREC_TAB_PREV, -1);
    StoreI16(item, ITEMREC_REDRAW, redraw);
    StoreU16(item, ITEMREC_HOTKEY, 0);
    // Writes as many slots as the record size has room for.
    for (int32_t s = 1; DialItemSizeForSlots(s) <= size; ++s) {
        StoreU16(item, DialSlotOffset(s) + DIALVALUE_FLAGS, c.flags[s]);
        StoreU32(item, DialSlotOffset(s) + DIALVALUE_VALUE, c.value[s]);
    }
    std::memcpy(item + size, c.pool, static_cast<size_t>(c.poolUsed));
    c.itemAt[j] = c.used;
    c.used += size + c.poolUsed;
    return 0;
}

// ---- one dialogue -------------------------------------------------------------------------------

// Walks the old item tree from the root: each item's parent, and the links the
// walk followed to an item it had not reached yet (a link back to a reached
// item is cut). The number of items to convert: the larger of the count
// reached and the highest index reached + 1; DIAL_DAMAGED for an item outside
// the block.
int32_t WalkTree(Converter& c) {
    // An explicit stack replaces recursion, and each item is entered once, so loops in damaged
    // links end.
    bool reached[kMaxItems] = {};
    for (int32_t k = 0; k < kMaxItems; ++k) {
        c.parent[k] = c.childLink[k] = c.siblingLink[k] = -1;
        c.itemAt[k] = -1;
    }
    struct Step {
        int16_t item, parent, from;
        bool viaChild;
    };
    // Each of the 255 items pushes at most two links, plus the root, so the stack cannot overflow.
    Step stack[2 * kMaxItems + 1];
    int32_t depth = 0, reachedCount = 0, highest = 0;
    stack[depth++] = {0, -1, -1, false};
    while (depth > 0) {
        const Step s = stack[--depth];
        // An item can be pushed twice before it is popped. The first pop wins, and the later link
        // is not recorded and stays -1.
        if (reached[s.item]) continue;
        const int64_t at = OldItemOffset(c, s.item);
        if (at < 0) {
            gConvertMessage = kBadItem;
            return DIAL_DAMAGED;
        }
        reached[s.item] = true;
        ++reachedCount;
        highest = std::max<int32_t>(highest, s.item);
        c.parent[s.item] = s.parent;
        if (s.from >= 0) (s.viaChild ? c.childLink : c.siblingLink)[s.from] = s.item;
        const uint8_t sibling = LoadU8(c.old + at, OLDITEM_SIBLING);
        const uint8_t child = LoadU8(c.old + at, OLDITEM_CHILD);
        // The sibling is pushed first so that the child is popped first: an item named by both
        // ends up in the child's subtree. A sibling shares this item's parent.
        if (sibling != kOldNoItem && !reached[sibling]) stack[depth++] = {sibling, s.parent, s.item, false};
        if (child != kOldNoItem && !reached[child]) stack[depth++] = {child, s.item, s.item, true};
    }
    // Items keep their old numbers, so gaps count. Reaching 0, 1 and 5 gives 6, and items 2 to 4
    // are converted as well, with no parent and no links.
    return std::max(reachedCount, highest + 1);
}

uint8_t* ItemAt(Converter& c, int32_t j) { return c.itemAt[j] >= 0 ? c.out + c.itemAt[j] : nullptr; }
uint32_t Style(const uint8_t* item) { return LoadU32(item, DialSlotOffset(SLOT_STYLE) + DIALVALUE_VALUE); }
int32_t SlotValue(const uint8_t* item, int32_t slot) { return LoadI32(item, DialSlotOffset(slot) + DIALVALUE_VALUE); }
void StoreSlotValue(uint8_t* item, int32_t slot, int32_t v) { StoreI32(item, DialSlotOffset(slot) + DIALVALUE_VALUE, v); }

// Links that name an item left out skip to its next sibling; the redraw item
// of a left-out parent becomes the item itself.
void MendLinks(Converter& c, int32_t n) {
    for (int32_t j = 0; j < n; ++j) {
        uint8_t* item = ItemAt(c, j);
        if (!item) continue;
        for (int32_t field : {ITEMREC_CHILD, ITEMREC_SIBLING}) {
            int16_t link = LoadI16(item, field);
            // If child 3 was left out and its sibling is 4, the link becomes 4. The guard bounds
            // the search.
            for (int32_t guard = 0; link >= 0 && c.itemAt[link] < 0 && guard < kMaxItems; ++guard)
                link = c.siblingLink[link];
            StoreI16(item, field, link >= 0 && c.itemAt[link] >= 0 ? link : int16_t(-1));
        }
        const int16_t redraw = LoadI16(item, ITEMREC_REDRAW);
        if (c.itemAt[redraw] < 0) StoreI16(item, ITEMREC_REDRAW, static_cast<int16_t>(j));
    }
}

// Framed items are inset in their frames: a child of a framed item moves by
// (2, 2); a framed item grows by 4 and (not the root) moves by (-2, -2), not
// below 0. A centred position stays centred.
void AdjustFrames(Converter& c, int32_t n) {
    // Needs the written records and the parents from WalkTree, and runs once per dialogue, as a
    // second run would shift everything again.
    for (int32_t j = 0; j < n; ++j) {
        uint8_t* item = ItemAt(c, j);
        if (!item) continue;
        const uint8_t* parent = c.parent[j] >= 0 ? ItemAt(c, c.parent[j]) : nullptr;
        auto move = [&](int32_t by) {
            for (int32_t s : {SLOT_X, SLOT_Y}) {
                const int32_t v = SlotValue(item, s);
                if (v != kDialCentre) StoreSlotValue(item, s, static_cast<int32_t>(std::clamp<int64_t>(int64_t(v) + by, 0, INT32_MAX)));
            }
        };
        // The inward move comes first. A framed child at 1 in a framed parent goes to 3 and back
        // to 1, while in the other order the stop at 0 would leave it at 2.
        if (parent && (Style(parent) & kFramedBits)) move(kFrameInset);
        if (Style(item) & kFramedBits) {
            for (int32_t s : {SLOT_WIDTH, SLOT_HEIGHT})
                StoreU32(item, DialSlotOffset(s) + DIALVALUE_VALUE,
                         LoadU32(item, DialSlotOffset(s) + DIALVALUE_VALUE) + 2 * kFrameInset);
            if (j != 0) move(-kFrameInset);
        }
    }
}

// In a toolbox every item with a result code is chosen on press and release.
void MarkToolboxItems(Converter& c, int32_t n) {
    for (int32_t j = 0; j < n; ++j) {
        uint8_t* item = ItemAt(c, j);
        if (!item) continue;
        const uint16_t flags = LoadU16(item, DialSlotOffset(SLOT_ACTION) + DIALVALUE_FLAGS);
        // An item that already has either of the two bits keeps its own way of being chosen.
        if ((DialValueType(flags) & 1) && SlotValue(item, SLOT_ACTION) != 0 && !(Style(item) & kToolboxChooseBits))
            StoreSlotValue(item, SLOT_STYLE, static_cast<int32_t>(Style(item) | kToolboxChooseBits));
    }
}

// The editable items, in index order, form a ring; the root names the first.
void LinkTabRing(Converter& c, int32_t n) {
    int32_t ring[kMaxItems];
    int32_t k = 0;
    for (int32_t j = 0; j < n; ++j) {
        const uint8_t* item = ItemAt(c, j);
        if (!item) continue;
        const int16_t type = LoadI16(item, ITEMREC_TYPE);
        if (type == DIALITEM_TEXT_LINE || type == DIALITEM_OBJECT_NAME || type == DIALITEM_SHAPE_NAME ||
            type == DIALITEM_TEXT_PAGE || type == DIALITEM_EDIT_NUMBER)
            ring[k++] = j;
    }
    // Without an editable item all TAB links stay at the -1 ConvertItem gave them.
    if (k == 0) return;
    StoreI16(ItemAt(c, 0), ITEMREC_TAB_NEXT, static_cast<int16_t>(ring[0]));
    // A single editable item is named by the root but gets no links to itself.
    if (k == 1) return;
    // For editable items 2, 5 and 9 the next links run 2, 5, 9 and back to 2, and the previous
    // link of 2 is 9. Adding k before the remainder keeps the index from going negative.
    for (int32_t i = 0; i < k; ++i) {
        StoreI16(ItemAt(c, ring[i]), ITEMREC_TAB_NEXT, static_cast<int16_t>(ring[(i + 1) % k]));
        StoreI16(ItemAt(c, ring[i]), ITEMREC_TAB_PREV, static_cast<int16_t>(ring[(i + k - 1) % k]));
    }
}

// Converts dialogue i: its item count, or DIAL_OUT_OF_ROOM, DIAL_NO_ROOT or
// DIAL_DAMAGED.
int32_t ConvertDialogue(Converter& c, int32_t i) {
    const uint8_t* entry = c.old + OLDRES_DIRECTORY + int64_t(OLDDIR_SIZE) * i;
    c.first = LoadI16(entry, OLDDIR_FIRST_ITEM);
    const auto* name = reinterpret_cast<const char*>(entry + OLDDIR_NAME);
    // The name may fill its whole field without a terminator, so the length is bounded; AddToPool
    // adds the terminator.
    const size_t nameLength = strnlen(name, OLDDIR_NAME_MAX);
    // Messages about dropped strings are therefore lost when the next dialogue starts; after a
    // success one can remain from the last dialogue.
    gConvertMessage = nullptr;
    c.toolbox = false;
    const int32_t n = WalkTree(c);
    if (n < 0) return n;
    const int32_t start = c.used;
    for (int32_t j = 0; j < n; ++j) {
        c.poolUsed = 0;
        if (j == 0) AddToPool(c, name, nameLength);
        const int32_t r = ConvertItem(c, j);
        // Leaves a half-written dialogue in the output; the caller frees the whole block.
        if (r < 0) return r;
    }
    uint8_t* root = ItemAt(c, 0);
    // Fails if item 0 was left out or did not become a root.
    if (!root || !(Style(root) & ITEMFLAG_ROOT)) {
        gConvertMessage = kNoRoot;
        return DIAL_NO_ROOT;
    }
    MendLinks(c, n);
    if (c.toolbox) StoreSlotValue(root, SLOT_ROOT_FLAGS, SlotValue(root, SLOT_ROOT_FLAGS) | kToolboxRootFlags);
    StoreI16(c.out, c.used, kDialEndMark);
    c.used += 2;
    // The length covers the items and the end word just added.
    StoreSlotValue(root, SLOT_ROOT_LENGTH, c.used - start);
    AdjustFrames(c, n);
    if (c.toolbox) MarkToolboxItems(c, n);
    LinkTabRing(c, n);
    return n;
}

// The new block's header: the old one as the current layout's.
void WriteHeader(Converter& c) {
    std::memcpy(c.out, c.old, kChunkHeaderSize);
    std::memcpy(c.out + CHUNK_TAG, "RESC", 4);
    StoreU8(c.out, CHUNK_VERSION_MAJOR, kDialResourceVersion[0]);
    StoreU8(c.out, CHUNK_VERSION_MINOR, kDialResourceVersion[1]);
    StoreI32(c.out, CHUNK_TABLE_OFFSET, 0);
    // Each attempt starts here, so a retry begins again with an empty block behind the header.
    c.used = kChunkHeaderSize;
}

T_CONVERTEDRESOURCE* Refuse(const char* why) {
    gConvertMessage = why;
    gMessageText = why;
    return nullptr;
}

}  // namespace

T_CONVERTEDRESOURCE* ConvertResourceFile(const uint8_t* block, int32_t length) {
    if (block == nullptr || length < kChunkHeaderSize || !TagEquals(block, CHUNK_TAG, "RSRC"))
        return Refuse(kNotResource);
    if (LoadU8(block, CHUNK_VERSION_MAJOR) >= kOldResourceVersionLimit) return Refuse(kBadVersion);
    Converter c;
    c.old = block;
    c.oldSize = length;
    // A block too short to hold the count gets -1 and is refused by the directory check below.
    c.count = length >= OLDRES_DIRECTORY ? LoadI16(block, OLDRES_COUNT) : -1;
    c.dirEnd = OLDRES_DIRECTORY + OLDDIR_SIZE * c.count;
    if (c.count < 0 || c.dirEnd > length) return Refuse(kBadDirectory);
    // The first guess is about two and a half times the old size plus 4096: 10240 bytes give 25560
    // + 4096 = 29656.
    int64_t capacity = ((int64_t(639) * length) >> 8) + 4096;
    for (;;) {
        // Checked on each attempt. A retry adds at least 1024 bytes, so the loop ends either in a
        // fit or in this refusal.
        if (capacity > kCapacityLimit) return Refuse(kNoMemory);
        c.capacity = static_cast<int32_t>(capacity);
        c.out = static_cast<uint8_t*>(AllocMemory(c.capacity));
        if (c.out == nullptr) return Refuse(kNoMemory);
        WriteHeader(c);
        int32_t i = 0, r = 0;
        for (; i < c.count; ++i) {
            r = ConvertDialogue(c, i);
            if (r < 0) break;
        }
        if (r == DIAL_OUT_OF_ROOM) {
            FreeMemory(c.out);
            // The dialogue that failed counts as left: if the third of ten does not fit, 8 x 1024
            // bytes are added and all ten are converted anew.
            capacity += int64_t(c.count - i) * kRetryGrowth;
            continue;
        }
        if (r < 0) {
            FreeMemory(c.out);
            // The step that failed has already set the reason.
            return Refuse(gConvertMessage);
        }
        break;
    }
    StoreI16(c.out, c.used, kDialEndMark);
    c.used += 2;
    // The caller receives two allocations, this record and the block it points to, with the
    // block's capacity and the bytes used.
    auto* result = static_cast<T_CONVERTEDRESOURCE*>(AllocMemory(sizeof(T_CONVERTEDRESOURCE)));
    if (result == nullptr) {
        FreeMemory(c.out);
        return Refuse(kNoMemory);
    }
    *result = T_CONVERTEDRESOURCE{c.out, c.capacity, c.used};
    return result;
}
