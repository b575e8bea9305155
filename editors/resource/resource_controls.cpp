/*
 * Turns compact slot lists into complete item records once at program start, and adds records to
 * the dialogue being edited. New controls and copies alike pass through InsertRecord, which puts
 * the bytes before the dialogue's end mark, rebuilds the item table and links the record in as its
 * parent's last child. An insertion can move the whole block, so items are carried from call to
 * call by id and their pointers looked up again. The commands open the undo step, roll it back
 * when the insertion fails, and record its header only after the user has placed the item.
 */
#include "editors/resource/resource_controls.h"

#include <array>
#include <cassert>
#include <cstring>
#include <vector>

#include "editors/resource/resource_block.h"
#include "editors/resource/resource_structure.h"
#include "editors/resource/resource_view.h"
#include "engine/core/bytes.h"
#include "engine/core/device_library.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/undo.h"
#include "engine/dialogue/items.h"
#include "engine/dialogue/pick_lists.h"
#include "engine/dialogue/resources.h"
#include "engine/shell_services.h"

namespace {

// One slot of an item template: its flags and value; a text slot's text
// lies at `value` in the record.
struct T_CTLSLOT {
    // Slots count from 1, as in DialSlotOffset.
    int8_t slot;
    uint16_t flags;
    // The raw 32 bits stored in the slot. For a text slot this is the byte offset of the text from
    // the start of the record.
    uint32_t value;
    const char* text = nullptr;
};
constexpr uint16_t kCtlInt = DialValueFlags(DIALKIND_VALUE, DIALTYPE_INT);
constexpr uint16_t kCtlText = DialValueFlags(DIALKIND_VALUE, DIALTYPE_POINTER);
constexpr uint16_t kCtlFloat = DialValueFlags(DIALKIND_VALUE, DIALTYPE_FLOAT);
constexpr int32_t kCtlFixedType = 23;  // fixed point, 8 fraction bits
constexpr uint16_t kCtlFixed = DialValueFlags(DIALKIND_VALUE, kCtlFixedType);

T_CTLSLOT CtlI(int8_t n, int32_t v) { return {n, kCtlInt, uint32_t(v)}; }
T_CTLSLOT CtlT(int8_t n, uint32_t at, const char* t) { return {n, kCtlText, at, t}; }
// A null slot still carries the type its value would have, in the flags.
T_CTLSLOT CtlNull(int8_t n, int32_t type) { return {n, DialValueFlags(DIALKIND_NULL, uint16_t(type)), 0}; }
// A field of the dialogue's data block: offset 0, `width` bits from bit 0.
T_CTLSLOT CtlField(int8_t n, int32_t type, int32_t width) {
    return {n, DialValueFlags(DIALKIND_BUFFER, uint16_t(type)), DialFieldWord(0, 0, width)};
}
T_CTLSLOT CtlF(int8_t n, float v) {
    // The float's bit pattern is copied unchanged, since BuildControl stores every value as a
    // 32-bit word. A cast would convert the number instead, and 1e37 does not fit an integer.
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return {n, kCtlFloat, bits};
}
// The raw value counts 1/256ths: -32768 stands for -128.0 and 32767 for about 127.996.
T_CTLSLOT CtlFixed(int8_t n, int32_t raw) { return {n, kCtlFixed, uint32_t(raw)}; }

struct T_CTLSPEC {
    int32_t nameMessage;
    int16_t type;
    uint16_t length;
    // The slots that differ from integer 0. The length above must cover all slots of the type and
    // the texts behind them: "Box" at 84 takes four bytes with its terminator, which gives 88.
    std::vector<T_CTLSLOT> slots;
};

// An item record: id 0, every link -1 but the redraw item and focus key
// (0), every slot an integer 0 unless listed.
std::vector<uint8_t> BuildControl(const T_CTLSPEC& c) {
    // Starting from zeros supplies the id, the redraw item, the focus key and every slot value, so
    // below only the links, the flags and the listed slots need writing.
    std::vector<uint8_t> r(c.length, 0);
    StoreI16(r.data(), ITEMREC_TYPE, c.type);
    StoreU16(r.data(), ITEMREC_LENGTH, c.length);
    for (int32_t field : {ITEMREC_CHILD, ITEMREC_SIBLING, ITEMREC_TAB_NEXT, ITEMREC_TAB_PREV})
        StoreI16(r.data(), size_t(field), -1);
    const int32_t slots = kDialSlotCount[c.type];
    // The offset of the slot after the last one is where the slot area ends, so a length too small
    // for the type's slots is caught here in debug builds.
    assert(DialSlotOffset(slots + 1) <= c.length);
    for (int32_t n = 1; n <= slots; ++n) StoreU16(r.data(), size_t(DialSlotOffset(n) + DIALVALUE_FLAGS), kCtlInt);
    // Listed slots are applied in order over the integer defaults, so if a slot were listed twice
    // the later entry would win.
    for (const T_CTLSLOT& s : c.slots) {
        assert(s.slot >= 1 && s.slot <= slots);
        StoreU16(r.data(), size_t(DialSlotOffset(s.slot) + DIALVALUE_FLAGS), s.flags);
        StoreU32(r.data(), size_t(DialSlotOffset(s.slot) + DIALVALUE_VALUE), s.value);
        if (s.text) {
            // The strict comparison leaves room for the terminator: "Box" at 84 gives 87, which is
            // below 88.
            assert(s.value + std::strlen(s.text) < c.length);
            std::memcpy(r.data() + s.value, s.text, std::strlen(s.text) + 1);
        }
    }
    return r;
}

// The common slots of a control: x and y 6, its size, style and colours.
std::vector<T_CTLSLOT> CtlAt(int32_t w, int32_t h, int32_t style, int32_t fg, int32_t bg, std::vector<T_CTLSLOT> more) {
    // Slot 8 is not among the common ones. It stays integer 0 unless the extra slots name it, as
    // the menu entry template does.
    std::vector<T_CTLSLOT> s = {CtlI(1, 6), CtlI(2, 6), CtlI(3, w), CtlI(4, h), CtlI(5, style), CtlI(6, fg), CtlI(7, bg)};
    s.insert(s.end(), more.begin(), more.end());
    return s;
}

// The order here is the template number used by the pick list and by AddControlFromTemplate, and
// ControlTable reads kResItemTemplateCount entries without checking, so both must change together.
// One item type may serve several templates: type 18 appears four times with different data types,
// widths and slot 14 values. The two templates with a second text in slot 8 list all their slots
// themselves, because they start at 4, 4 instead of 6, 6.
const std::vector<T_CTLSPEC> kSpecs = {
    {MSG_RES_CONTROL_NAMES + 0, 5, 88, CtlAt(32, 16, 0, 289, 288, {CtlT(9, 84, "Box"), CtlI(10, 6), CtlI(11, 1)})},
    {MSG_RES_CONTROL_NAMES + 1, 6, 84, CtlAt(24, 8, 0x100004, 280, 279, {CtlT(9, 78, "Text"), CtlI(10, 6)})},
    {MSG_RES_MORE_CONTROL_NAMES + 0, 6, 78, CtlAt(24, 24, 4, 280, 279, {CtlI(9, -2), CtlI(10, 6)})},
    {MSG_RES_CONTROL_NAMES + 2, 7, 104, CtlAt(42, 15, 0x9000, 286, 285, {CtlT(9, 96, "Toggle"), CtlI(10, 10), CtlField(11, DIALTYPE_INT, 16), CtlI(12, 1)})},
    {MSG_RES_CONTROL_NAMES + 3, 8, 108, CtlAt(66, 15, 0x249800, 284, 283,
                      {CtlT(9, 96, "__________"), CtlI(10, 10), CtlField(11, DIALTYPE_POINTER, 8), CtlNull(12, DIALTYPE_POINTER), CtlI(13, 10)})},
    {MSG_RES_CONTROL_NAMES + 4, 9, 108, CtlAt(66, 15, 0x249800, 284, 283, {CtlT(9, 96, "__________"), CtlI(10, 10), CtlField(11, DIALTYPE_INT, 16), CtlI(13, 32767)})},
    {MSG_RES_CONTROL_NAMES + 5, 10, 108, CtlAt(66, 15, 0x249800, 284, 283, {CtlT(9, 96, "__________"), CtlI(10, 10), CtlField(11, DIALTYPE_INT, 16), CtlI(13, 32767)})},
    {MSG_RES_CONTROL_NAMES + 6, 11, 102, CtlAt(80, 80, 0x48800, 15, 1,
                       {CtlNull(9, DIALTYPE_UNTYPED), CtlI(10, 6), CtlField(11, DIALTYPE_INT, 8), CtlI(12, 16), CtlI(13, 16), CtlNull(14, DIALTYPE_INT)})},
    {MSG_RES_CONTROL_NAMES + 7, 12, 120, CtlAt(80, 15, 0x48800, 293, 292,
                       {CtlNull(9, DIALTYPE_UNTYPED), CtlI(10, 6), CtlField(11, DIALTYPE_INT, 16), CtlI(13, 100), CtlI(14, 1), CtlI(15, 10), CtlI(16, 13), CtlI(17, 10)})},
    {MSG_RES_CONTROL_NAMES + 8, 13, 120, CtlAt(15, 80, 0x48800, 293, 292,
                       {CtlNull(9, DIALTYPE_UNTYPED), CtlI(10, 6), CtlField(11, DIALTYPE_INT, 16), CtlI(13, 100), CtlI(14, 1), CtlI(15, 10), CtlI(16, 13), CtlI(17, 10)})},
    {MSG_RES_CONTROL_NAMES + 9, 14, 116, CtlAt(42, 15, 0x9000, 286, 285, {CtlT(9, 102, "Enum\rButton\r?"), CtlI(10, 10), CtlField(11, DIALTYPE_INT, 16), CtlI(13, 1), CtlI(14, 1)})},
    {MSG_RES_CONTROL_NAMES + 10, 15, 126, CtlAt(80, 80, 0x48800, 284, 283,
                       {CtlNull(9, DIALTYPE_UNTYPED), CtlI(10, 10), CtlField(11, DIALTYPE_INT, 16), CtlI(13, 100), CtlI(14, 4), CtlI(15, 4), CtlI(16, 12), CtlI(17, 20),
                        CtlNull(18, DIALTYPE_UNTYPED)})},
    {MSG_RES_CONTROL_NAMES + 11, 16, 132, CtlAt(80, 80, 0x48800, 284, 283,
                       {CtlNull(9, DIALTYPE_UNTYPED), CtlI(10, 10), CtlField(11, DIALTYPE_POINTER, 8), CtlNull(12, DIALTYPE_POINTER), CtlI(13, 1024), CtlI(14, 80)})},
    {MSG_RES_CONTROL_NAMES + 12, 17, 102, CtlAt(64, 64, 0x48800, 284, 283, {CtlNull(9, DIALTYPE_POINTER), CtlI(10, 6), CtlField(11, DIALTYPE_POINTER, 32), CtlI(14, 50000)})},
    {MSG_RES_CONTROL_NAMES + 13, 18, 110, CtlAt(42, 15, 0x249800, 284, 283,
                       {CtlT(9, 102, "______"), CtlI(10, 10), CtlField(11, DIALTYPE_INT, 32), CtlI(12, -32768), CtlI(13, 32767)})},
    {MSG_RES_MORE_CONTROL_NAMES + 1, 18, 116, CtlAt(78, 15, 0x249800, 284, 283,
                       {CtlT(9, 102, "____________"), CtlI(10, 10), CtlField(11, DIALTYPE_FLOAT, 32), CtlF(12, -1e37f), CtlF(13, 1e37f), CtlI(14, 0x200100)})},
    {MSG_RES_MORE_CONTROL_NAMES + 2, 18, 110, CtlAt(48, 15, 0x249800, 284, 283,
                       {CtlT(9, 102, "_______"), CtlI(10, 10), CtlField(11, kCtlFixedType, 16), CtlFixed(12, -32768), CtlFixed(13, 32767), CtlI(14, 0x200100)})},
    {MSG_RES_MORE_CONTROL_NAMES + 3, 18, 110, CtlAt(48, 15, 0x249800, 284, 283,
                       {CtlT(9, 102, "_______"), CtlI(10, 10), CtlField(11, DIALTYPE_INT, 16), CtlI(12, -32768), CtlI(13, 32767), CtlI(14, 0x200400)})},
    {MSG_RES_CONTROL_NAMES + 14, 19, 96, CtlAt(52, 12, 0x108000, 280, 279, {CtlT(9, 90, "Radio"), CtlI(10, 6), CtlField(11, DIALTYPE_INT, 16), CtlI(12, 1)})},
    {MSG_RES_CONTROL_NAMES + 15, 20, 106, CtlAt(76, 12, 0x108000, 280, 279, {CtlT(9, 96, "Check Box"), CtlI(10, 6), CtlField(11, DIALTYPE_INT, 16), CtlI(12, 1)})},
    {MSG_RES_CONTROL_NAMES + 16, 21, 96, {CtlI(1, 4), CtlI(2, 4), CtlI(3, 80), CtlI(4, 13), CtlI(5, 0x8008000), CtlI(6, 280), CtlI(7, 279), CtlT(8, 86, "MenuName"),
                    CtlT(9, 78, "Cascade"), CtlI(10, 6)}},
    {MSG_RES_CONTROL_NAMES + 17, 22, 98, {CtlI(1, 4), CtlI(2, 4), CtlI(3, 64), CtlI(4, 10), CtlI(5, 0x8008000), CtlI(6, 280), CtlI(7, 279), CtlT(8, 88, "MenuName"),
                    CtlT(9, 78, "DropDown"), CtlI(10, 6)}},
    {MSG_RES_CONTROL_NAMES + 18, 23, 90, CtlAt(76, 13, 0x108000, 280, 279, {CtlI(8, 0x4D000000), CtlT(9, 78, "Menu Entry"), CtlI(10, 6)})},
    {MSG_RES_CONTROL_NAMES + 19, 24, 102, CtlAt(76, 13, 0x108000, 280, 279, {CtlT(9, 90, "Radio Menu"), CtlI(10, 6), CtlField(11, DIALTYPE_INT, 16), CtlI(12, 1)})},
    {MSG_RES_CONTROL_NAMES + 20, 25, 108, CtlAt(76, 13, 0x108000, 280, 279, {CtlT(9, 96, "Check Menu"), CtlI(10, 6), CtlField(11, DIALTYPE_INT, 16), CtlI(12, 1)})},
    {MSG_RES_CONTROL_NAMES + 21, 26, 90, CtlAt(80, 80, 0x1000, 289, 288, {CtlNull(9, DIALTYPE_UNTYPED), CtlI(10, 6), CtlField(11, DIALTYPE_INT, 16)})},
    {MSG_RES_CONTROL_NAMES + 22, 27, 94, CtlAt(48, 17, 0x9000, 280, 279, {CtlT(9, 90, "Tab"), CtlI(10, 10), CtlField(11, DIALTYPE_INT, 16)})},
    {MSG_RES_CONTROL_NAMES + 23, 28, 108, CtlAt(80, 40, 0x48800, 284, 283, {CtlT(9, 96, "List\rBox"), CtlI(10, 10), CtlField(11, DIALTYPE_INT, 16), CtlI(13, 1)})},
};

std::vector<std::vector<uint8_t>> BuildControls() {
    std::vector<std::vector<uint8_t>> out;
    for (const T_CTLSPEC& c : kSpecs) out.push_back(BuildControl(c));
    return out;
}
// Owns the template bytes for the whole run; the tables below keep bare pointers into these
// vectors, so they must not be changed or resized. The definition has to stay after kSpecs,
// because objects in one source file are initialised from top to bottom.
const std::vector<std::vector<uint8_t>> kControls = BuildControls();

std::array<T_RESITEMTEMPLATE, kResItemTemplateCount> ControlTable() {
    std::array<T_RESITEMTEMPLATE, kResItemTemplateCount> t{};
    for (int32_t i = 0; i < kResItemTemplateCount; ++i) t[size_t(i)] = {kSpecs[size_t(i)].nameMessage, kControls[size_t(i)].data()};
    return t;
}
const std::array<T_RESITEMTEMPLATE, kResItemTemplateCount> kControlTable = ControlTable();

// Accepts any number, including the -1 of an empty link, so links read from records can be tested
// here before they index the table.
bool CtlItemAt(int32_t i) { return i >= 0 && i < kResItemSlots && gResItemTable[i] != nullptr; }

void SaveCtlWord(uint8_t* at, int32_t value) {
    // The old word has to be saved before it is overwritten, or undo would restore the new one.
    SaveUndoBytes(UNDO_GROUP_RESOURCE, UNDO_KIND_RESOURCES, 2, 2, at);
    StoreI16(at, 0, int16_t(value));
}

// The editable types, which join the tab list when they are made.
bool Editable(int32_t type) { return type == 8 || type == 9 || type == 10 || type == 16 || type == 18; }

}  // namespace

// A plain array cannot be initialised from a std::array, hence the element by element list. It is
// filled during start-up, so initialisers of globals in other source files must not rely on it.
const T_RESITEMTEMPLATE gResItemTemplates[kResItemTemplateCount] = {
    kControlTable[0],  kControlTable[1],  kControlTable[2],  kControlTable[3],  kControlTable[4],  kControlTable[5],
    kControlTable[6],  kControlTable[7],  kControlTable[8],  kControlTable[9],  kControlTable[10], kControlTable[11],
    kControlTable[12], kControlTable[13], kControlTable[14], kControlTable[15], kControlTable[16], kControlTable[17],
    kControlTable[18], kControlTable[19], kControlTable[20], kControlTable[21], kControlTable[22], kControlTable[23],
    kControlTable[24], kControlTable[25], kControlTable[26], kControlTable[27],
};

int32_t FreeItemId() {
    // Gaps are reused first. With ids 0, 1 and 3 taken and a count of 4 the result is 2 and the
    // count stays; with 0 to 3 all taken the result is 4 and the count becomes 5.
    int32_t i = 0;
    while (i < gResItemCount && CtlItemAt(i)) ++i;
    if (i == gResItemCount && i < kResItemSlots) {
        // The count is a global outside the resource block, so it is saved by its address and not
        // as resource bytes.
        SaveUndoBytes(UNDO_GROUP_RESOURCE, UNDO_KIND_ADDRESS, sizeof gResItemCount, sizeof gResItemCount,
                      reinterpret_cast<const uint8_t*>(&gResItemCount));
        ++gResItemCount;
    }
    return i < kResItemSlots ? i : -1;
}

namespace {

// Puts a record (with a free id, no children) as the last child of `parent`.
int32_t InsertRecord(std::vector<uint8_t> rec, int32_t parent) {
    if (!gResDialogueRoot || !CtlItemAt(parent) || rec.size() < size_t(kDialItemHead)) return -1;
    const int32_t id = FreeItemId();
    // Id 0 belongs to the root, so it is refused along with -1.
    if (id < 1) return -1;
    const int32_t len = int32_t(rec.size());
    StoreI16(rec.data(), ITEMREC_NUMBER, int16_t(id));
    // The links of a copied record still name the source's relatives. The redraw item becomes the
    // record itself, and child and sibling are emptied until the record is linked below.
    StoreI16(rec.data(), ITEMREC_REDRAW, int16_t(id));
    StoreI16(rec.data(), ITEMREC_CHILD, -1);
    StoreI16(rec.data(), ITEMREC_SIBLING, -1);
    // Before the dialogue's own end mark.
    const size_t lengthAt = size_t(DialSlotOffset(SLOT_ROOT_LENGTH) + DIALVALUE_VALUE);
    const int32_t blockLen = int32_t(LoadU32(gResDialogueRoot, lengthAt));
    // The end mark is the last two bytes of the dialogue's length. For a dialogue of 500 bytes and
    // a record of 88, the record goes in at 498, the end mark moves to 586 and the length becomes
    // 588.
    uint8_t* at = gResDialogueRoot + blockLen - 2;
    SaveUndoBytes(UNDO_GROUP_RESOURCE, UNDO_KIND_RESOURCES, 0, len, at);
    // The block may move here, after which the local pointer and the item table's old pointers are
    // no longer valid. The code below therefore starts again from gResDialogueRoot.
    ResizeResourceBlock(at, len, 0, rec.data());
    if (gOutOfMemoryFlag) return -1;
    SaveUndoBytes(UNDO_GROUP_RESOURCE, UNDO_KIND_RESOURCES, 4, 4, gResDialogueRoot + lengthAt);
    StoreU32(gResDialogueRoot, lengthAt, uint32_t(blockLen + len));
    // The table must be rebuilt before the parent and its children are looked up, and once more
    // after the new link is written.
    BuildItemTable(gResDialogueRoot, -1);
    // The parent's last child.
    int32_t last = LoadI16(gResItemTable[parent], ITEMREC_CHILD);
    // A child link of 0 counts as empty like -1, since the root is nobody's child.
    if (!CtlItemAt(last) || last == 0) {
        SaveCtlWord(gResItemTable[parent] + ITEMREC_CHILD, id);
    } else {
        // The step limit ends the walk even if damaged sibling links form a circle.
        for (int32_t steps = 0; CtlItemAt(LoadI16(gResItemTable[last], ITEMREC_SIBLING)) && steps < kResItemSlots; ++steps)
            last = LoadI16(gResItemTable[last], ITEMREC_SIBLING);
        SaveCtlWord(gResItemTable[last] + ITEMREC_SIBLING, id);
    }
    BuildItemTable(gResDialogueRoot, 0);
    return id;
}

// Waits (pumping) until the main button is released and pressed again, then
// puts the item's top-left corner at the pointer, keeping its size and anchoring.
void PlaceAtNextClick(int32_t item) {
    // The first pass waits for release, the second for a press. Without the first, a button still
    // held from starting the command would place the item at once.
    for (bool wantPress : {false, true}) {
        while (gMouseState && ((gMouseState->buttons & POINTER_BUTTON_MAIN) != 0) != wantPress) {
            const int16_t point[2] = {int16_t(gMouseState->x), int16_t(gMouseState->y)};
            UpdateResourceStatus(point, true, true);
            // When the message loop ends, the item stays where it is.
            if (WaitMessages() == 0) return;
        }
    }
    // Messages were handled while waiting, so the item is checked again before use.
    if (!gMouseState || !CtlItemAt(item)) return;
    uint8_t anchoring = 0;
    T_SCREENRECT r = GetItemRect(item, &anchoring);
    r.x = int16_t(gMouseState->x), r.y = int16_t(gMouseState->y);
    SetItemRect(item, r, anchoring);
}

}  // namespace

int32_t InsertItemCopy(int32_t source, int32_t parent) {
    if (!CtlItemAt(source)) return -1;
    const uint8_t* r = gResItemTable[source];
    // The vector takes its copy while the pointer into the block is still good; the insertion may
    // move the block.
    return InsertRecord(std::vector<uint8_t>(r, r + LoadU16(r, ITEMREC_LENGTH)), parent);
}

// Copies parents before children, so each child's new parent already exists. A failure part way
// leaves the copies made so far, and the caller has to roll back the undo step. The parent must
// not lie below the source, or the walk would keep meeting its own copies.
int32_t CopyItemTree(int32_t source, int32_t parent) {
    const int32_t top = InsertItemCopy(source, parent);
    if (top < 0) return -1;
    // The child ids are collected first because each copy rebuilds the item table and may add to
    // the chain being walked.
    std::vector<int32_t> children;
    for (int32_t c = LoadI16(gResItemTable[source], ITEMREC_CHILD); CtlItemAt(c) && c != 0 && children.size() < size_t(kResItemSlots);
         c = LoadI16(gResItemTable[c], ITEMREC_SIBLING))
        children.push_back(c);
    // When the parent is the source itself, the new top copy is already among its children and has
    // to be skipped.
    for (int32_t c : children)
        if (c != top && CopyItemTree(c, top) < 0) return -1;
    return top;
}

int32_t AddControlFromTemplate(int32_t t) {
    if (t < 0 || t >= kResItemTemplateCount || !gResDialogueRoot || !CtlItemAt(0)) return -1;
    const uint8_t* tpl = gResItemTemplates[t].record;
    // The selection is cleared before the insertion, so it stays empty if that fails.
    ClearSelection();
    const int32_t id = InsertRecord(std::vector<uint8_t>(tpl, tpl + LoadU16(tpl, ITEMREC_LENGTH)), 0);
    if (id < 0) return -1;
    SelectItem(id, false);
    // The type is read through the table again, since the insertion may have moved the block.
    // Template records start with empty tab links.
    if (Editable(LoadI16(gResItemTable[id], ITEMREC_TYPE))) AppendToTabList(id);
    return id;
}

void ResourceCmd_CreateControl() {
    if (!gResDialogueRoot || gResourceCount < 1) return;
    // The extra entry stays zeroed, so the list ends with a null text.
    T_PICKENTRY choices[kResItemTemplateCount + 1] = {};
    for (int32_t i = 0; i < kResItemTemplateCount; ++i) choices[i] = {Msg(gResItemTemplates[i].nameMessage), i, 0};
    T_PICKENTRY* chosen = PickFromList(Msg(MSG_RES_NEW_CONTROL_PROMPT), choices, 1, nullptr);
    // Nothing has been changed yet and no undo step is open, so cancelling needs no rollback.
    if (!chosen || !chosen[0].text) return;
    const int32_t t = chosen[0].value;
    BeginUndoStep();
    const int32_t id = AddControlFromTemplate(t);
    if (id < 0) {
        RollBackUndoStep(UNDO_GROUP_RESOURCE);
        return;
    }
    RefreshResourceEditor();
    // Placement: the new control follows the pointer, whose place the status
    // shows, until the main button goes down (it is never left where the
    // template puts it, over the dialogue's title bar); a click there gives
    // the template's size, a drag the dragged one.
    int32_t followedX = -1, followedY = -1;
    while (gMouseState && !(gMouseState->buttons & POINTER_BUTTON_MAIN)) {
        const int16_t point[2] = {int16_t(gMouseState->x), int16_t(gMouseState->y)};
        // The item is moved and redrawn only when the pointer has really moved, not on every
        // message.
        if (point[0] != followedX || point[1] != followedY) {
            followedX = point[0], followedY = point[1];
            T_SCREENRECT at = GetItemRect(id, nullptr);
            at.x = point[0], at.y = point[1];
            SetItemRect(id, at, 0);
            RefreshResourceEditor();
        }
        UpdateResourceStatus(point, true, true);
        // Leaving the loop here still runs the closing steps below, so the control remains at its
        // last place as a complete undo step.
        if (WaitMessages() == 0) break;
    }
    if (gMouseState && (gMouseState->buttons & POINTER_BUTTON_MAIN)) {
        // The control shrinks to 1 by 1 at the press point before the drag, so that a size still 1
        // by 1 afterwards shows that it was a plain click. The drag acts on this control because
        // AddControlFromTemplate left it as the only selected one.
        SetItemRect(id, {int16_t(gMouseState->x), int16_t(gMouseState->y), 1, 1}, 0);
        DragCurrentControl();
    }
    if (CtlItemAt(id)) {
        const uint8_t* tpl = gResItemTemplates[t].record;
        // Looked up only now, after all the message handling, because the record may have moved.
        uint8_t* rec = gResItemTable[id];
        const size_t w = size_t(DialSlotOffset(SLOT_WIDTH) + DIALVALUE_VALUE), h = size_t(DialSlotOffset(SLOT_HEIGHT) + DIALVALUE_VALUE);
        // Both sides must be 1: a drag to 1 by 5 keeps its size, while a plain click on the Box
        // template gets 32 by 16 back.
        if (LoadI32(rec, w) == 1 && LoadI32(rec, h) == 1) {
            SaveUndoBytes(UNDO_GROUP_RESOURCE, UNDO_KIND_RESOURCES, 4, 4, rec + w);
            StoreU32(rec, w, LoadU32(tpl, w));
            SaveUndoBytes(UNDO_GROUP_RESOURCE, UNDO_KIND_RESOURCES, 4, 4, rec + h);
            StoreU32(rec, h, LoadU32(tpl, h));
        }
    }
    RecordUndoStepHeader(0);
    gDirtyFlags |= CHUNKBIT_RESOURCES;
    UpdateResourceStatus(nullptr, false, true);
    RefreshResourceEditor();
}

namespace {

void CopyPrimary(bool subtree) {
    const int32_t primary = PrimaryItem();
    // An item whose parent is not in the table cannot be copied, as the copy is hung under that
    // same parent.
    if (!gResDialogueRoot || primary < 0 || !CtlItemAt(gResParentTable[primary])) return;
    BeginUndoStep();
    const int32_t copy = subtree ? CopyItemTree(primary, gResParentTable[primary])
                                 : InsertItemCopy(primary, gResParentTable[primary]);
    if (copy < 0) {
        RollBackUndoStep(UNDO_GROUP_RESOURCE);
        return;
    }
    ClearSelection();
    SelectItem(copy, false);
    RefreshResourceEditor();
    // The placement belongs to the same undo step as the copy, so one undo takes back both.
    PlaceAtNextClick(copy);
    RecordUndoStepHeader(0);
    gDirtyFlags |= CHUNKBIT_RESOURCES;
    UpdateResourceStatus(nullptr, false, true);
    RefreshResourceEditor();
}

}  // namespace

void ResourceCmd_PlaceCopy() { CopyPrimary(false); }
void ResourceCmd_DuplicateControl() { CopyPrimary(true); }
