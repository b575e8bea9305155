/*
 * Edits one item of the current dialogue on an enlarged working copy, so that texts can grow
 * without moving anything until the user accepts. CopyItemToWork spreads the record out, giving
 * texts areas of their own, and ReadWorkingValues lays the slots out as plain numbers for the
 * dialogue. EditControl then repeats a round of reading the values, running the dialogue, storing
 * the values back and doing what the pressed button asks, until OK or Cancel. On OK the copy is
 * packed into a tight record and replaces the old one in an undo step; Cancel leaves the record as
 * it was. The copy and its slot count are shared by all these functions, so an item must be copied
 * in before any other step.
 */
#include "editors/resource/resource_item_edit.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "editors/resource/resource_block.h"
#include "editors/resource/resource_codes.h"
#include "editors/resource/resource_standardize.h"
#include "editors/resource/resource_view.h"
#include "engine/core/bytes.h"
#include "engine/core/engine_state.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/undo.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/item_edit_block.h"
#include "engine/dialogue/items.h"
#include "engine/dialogue/resources.h"
#include "engine/shell_services.h"

// The page the item dialogue was last left on, -1 before the first time. Only a common page is
// opened again for the next item, because a type page may not fit it.
int16_t gResLastItemPage = -1;

namespace {

constexpr const char* kItemDialogue = "EDIT_E_ITEM";
constexpr const char* kSlotDialogue = "EDIT_E_TDV";
constexpr const char* kColourDialogue = "EDIT_E_COLOUR";
constexpr int32_t kItemTypes = 29;
constexpr int32_t kScrollBoxFixedPart = 126;  // the scroll box keeps room for 18 slots
constexpr int32_t kScrollBoxType = 15;
constexpr int32_t kEditableLine = 8, kEditablePage = 16;
constexpr int32_t kSliderH = 12, kSliderV = 13;
constexpr int32_t kSliderWidthSlot = 15, kSliderPageSlot = 17;
constexpr int32_t kValueSlot = 11, kValidationSlot = 12;
constexpr uint8_t kCentredX = RESANCHOR_CENTRE_X, kCentredY = RESANCHOR_CENTRE_Y;
constexpr uint16_t kTextFlagsType = DIALTYPE_POINTER;
// The largest even number a 16-bit length field can hold; records are padded to an even length.
constexpr int32_t kRecordMax = 0xFFFE;
// Page tags from this on name a common page; below it the item's type page.
constexpr int16_t kFirstCommonPageTag = 100;

// The copy starts kItemEditBefore bytes into the buffer, and the dialogue's scope is given that
// distance so it can reach the bytes ahead of the record too.
alignas(4) uint8_t gResItemWork[kItemEditBefore + kItemWorkSize];
int32_t gWorkSlots = 0;  // the copy's slot count

uint8_t* Copy() { return gResItemWork + kItemEditBefore; }
int32_t CopyType() { return LoadI16(Copy(), ITEMREC_TYPE); }
bool Editable(int32_t type) { return type == kEditableLine || type == kEditablePage; }

// An unknown type has no slots, so the loops over slots do nothing for it.
int32_t SlotCountOf(int32_t type) { return type >= 0 && type < kItemTypes ? kDialSlotCount[type] : 0; }
int32_t FixedPart(int32_t type) {
    if (type == kScrollBoxType) return kScrollBoxFixedPart;
    return DialItemSizeForSlots(SlotCountOf(type));
}
uint16_t FlagsOf(const uint8_t* rec, int32_t slot) { return LoadU16(rec, size_t(DialSlotOffset(slot) + DIALVALUE_FLAGS)); }
bool IsTextSlot(uint16_t flags) { return DialValueKind(flags) == DIALKIND_VALUE && DialValueType(flags) == kTextFlagsType; }

// Where a text slot's text lives in the copy, and how far it may reach.
struct T_AREA {
    // Offsets from the start of the copy; end is the first byte past the area, and the closing
    // zero must fit before it.
    int32_t at, end;
};
// The areas follow one another: label, slot 12, slot 11, action, others. The label's area begins
// where the slots of this type end, so its room depends on the type.
T_AREA AreaOf(int32_t type, int32_t slot) {
    if (slot == SLOT_LABEL) return {FixedPart(type), ITEMWORK_SLOT12_TEXT};
    if (slot == SLOT_ACTION) return {ITEMWORK_SLOT8_TEXT, ITEMWORK_OTHER_TEXT};
    if (Editable(type) && slot == kValidationSlot) return {ITEMWORK_SLOT12_TEXT, ITEMWORK_SLOT11_TEXT};
    if (Editable(type) && slot == kValueSlot) return {ITEMWORK_SLOT11_TEXT, ITEMWORK_SLOT8_TEXT};
    if (!Editable(type)) return {ITEMWORK_SLOT11_TEXT, ITEMWORK_SLOT8_TEXT};
    return {ITEMWORK_OTHER_TEXT, kItemWorkSize};
}
// Puts a text into the copy's area (cut to fit) and the slot's value there.
void PlaceText(int32_t slot, const std::string& text) {
    const T_AREA a = AreaOf(CopyType(), slot);
    // One byte is kept for the closing zero: an area of 100 bytes takes 99 characters, and the
    // rest of a longer text is dropped.
    const size_t room = size_t(a.end - a.at - 1);
    const std::string t = text.substr(0, std::min(room, text.size()));
    std::memcpy(Copy() + a.at, t.c_str(), t.size() + 1);
    StoreU32(Copy(), size_t(DialSlotOffset(slot) + DIALVALUE_VALUE), uint32_t(a.at));
}
// A text slot's text in the copy.
std::string CopyText(int32_t slot) {
    const uint32_t at = LoadU32(Copy(), size_t(DialSlotOffset(slot) + DIALVALUE_VALUE));
    // An offset inside the record's head or past the copy cannot be a text and reads as empty. The
    // length is bounded as well, in case no zero follows.
    if (at < uint32_t(kDialItemHead) || at >= uint32_t(kItemWorkSize)) return {};
    const char* t = reinterpret_cast<const char*>(Copy() + at);
    return std::string(t, strnlen(t, size_t(kItemWorkSize) - at));
}

// The working values: the slots read as the dialogue would read them.
void ReadWorkingValues() {
    DialogueDataScope data(gResDataBuffer + kResDataBlockAt, kResDataBlockAt, kResDataBufferSize - kResDataBlockAt);
    for (int32_t n = 1; n <= kItemEditSlots; ++n) {
        int32_t v = 0;
        if (n <= gWorkSlots) {
            const uint16_t flags = FlagsOf(Copy(), n);
            // A text slot gives its raw offset, while any other is resolved by GetDialValue, which
            // may look in the data buffer opened above. Slots the type does not have read as 0.
            v = IsTextSlot(flags) ? int32_t(LoadU32(Copy(), size_t(DialSlotOffset(n) + DIALVALUE_VALUE))) : GetDialValue(Copy(), n);
        }
        StoreI32(Copy(), ItemEditWorking(n), v);
    }
}

int32_t Working(int32_t n) { return LoadI32(Copy(), ItemEditWorking(n)); }

// One slot's definition through EDIT_E_TDV; only OK changes the slot.
void EditSlotDefinition(int32_t n) {
    std::vector<uint8_t> block(size_t(kTdvBlockSize), 0);
    const size_t at = size_t(DialSlotOffset(n));
    const uint16_t oldFlags = FlagsOf(Copy(), n);
    StoreU16(block.data(), TDVEDIT_FLAGS, oldFlags);
    StoreU32(block.data(), TDVEDIT_VALUE, LoadU32(Copy(), at + DIALVALUE_VALUE));
    // The slot names are two runs of messages: slot 1 is the first of one run, slot 11 the first
    // of the other.
    StoreU32(block.data(), TDVEDIT_NAME, uint32_t(n <= SLOT_FONT ? MSG_RES_SLOT_NAMES + n - 1 : MSG_RES_MORE_SLOT_NAMES + n - 11));
    if (IsTextSlot(oldFlags)) {
        const std::string text = CopyText(n);
        // A short text brings its closing zero along; a longer one is cut at kTdvTextChars and
        // closed by the next line.
        std::memcpy(block.data() + TDVEDIT_TEXT, text.c_str(), std::min<size_t>(text.size(), kTdvTextChars) + 1);
        block[size_t(TDVEDIT_TEXT + kTdvTextChars)] = 0;
    }
    uint32_t r;
    {
        DialogueDataScope scope(block.data(), 0, kTdvBlockSize);
        r = uint32_t(RunDialogue(kSlotDialogue));
    }
    if (r != RESULT_OK) return;
    const uint16_t flags = LoadU16(block.data(), TDVEDIT_FLAGS);
    // Closes the returned text inside the block, so that reading it below cannot run past the end.
    block[size_t(kTdvBlockSize - 1)] = 0;
    StoreU16(Copy(), at + DIALVALUE_FLAGS, flags);
    StoreU32(Copy(), at + DIALVALUE_VALUE, LoadU32(block.data(), TDVEDIT_VALUE));
    // A text goes into the slot's own area, whatever the value said.
    if (IsTextSlot(flags)) PlaceText(n, reinterpret_cast<const char*>(block.data() + TDVEDIT_TEXT));
}

// The Standardize rules on the copy and its working values.
void StandardizeWork() {
    const int32_t type = CopyType();
    // Indexed by slot number from 1, so entry 0 stays unused.
    int32_t w[kItemEditSlots + 1] = {};
    for (int32_t n = 1; n <= gWorkSlots; ++n) w[n] = Working(n);
    T_STDLABEL label;
    if (gWorkSlots >= SLOT_LABEL && IsTextSlot(FlagsOf(Copy(), SLOT_LABEL))) {
        label.hasText = true;
        label.text = CopyText(SLOT_LABEL);
    } else if (gWorkSlots >= SLOT_LABEL && FlagsOf(Copy(), SLOT_LABEL) == DialValueFlags(DIALKIND_VALUE, DIALTYPE_INT)) {
        MeasureImage(Working(SLOT_LABEL), &label.width, &label.height);
    }
    const std::string before = label.text;
    StandardizeWorkValues(type, w, gWorkSlots, &label);
    for (int32_t n = 1; n <= gWorkSlots; ++n) StoreI32(Copy(), ItemEditWorking(n), w[n]);
    if (label.hasText && label.text != before) PlaceText(SLOT_LABEL, label.text);
    // A negative key or layout means the rules set none, and the copy keeps what it has.
    if (label.focusKey >= 0) StoreU16(Copy(), ITEMREC_HOTKEY, uint16_t(label.focusKey));
    if (label.layout >= 0) Copy()[ITEMEDIT_LAYOUT] = uint8_t(label.layout);
    // The next round fills the working values from the slots again, so results left only in the
    // working values would be lost.
    StoreWorkSlots();
}

// A colour of slot 6 or 7 through EDIT_E_COLOUR.
void ChooseColour(uint32_t which) {
    const int32_t slot = which == 0 ? SLOT_COLOUR_A : SLOT_COLOUR_B;
    uint8_t block[COLOUREDIT_SIZE] = {};
    block[COLOUREDIT_WHICH] = uint8_t(which);
    block[COLOUREDIT_PAGES] = uint8_t(which);
    StoreI32(block, COLOUREDIT_COLOUR, Working(slot));
    uint32_t r;
    {
        DialogueDataScope scope(block, 0, COLOUREDIT_SIZE);
        r = uint32_t(RunDialogue(kColourDialogue));
    }
    if (r != RESULT_OK) return;
    // The colour goes straight into the slot, and the next round picks it up from there. The scope
    // is needed for a slot whose value lies in the data buffer.
    DialogueDataScope data(gResDataBuffer + kResDataBlockAt, kResDataBlockAt, kResDataBufferSize - kResDataBlockAt);
    SetDialValue(Copy(), slot, LoadI32(block, COLOUREDIT_COLOUR));
}

}  // namespace

uint8_t* ResourceWorkItem() { return Copy(); }

bool CopyItemToWork(int32_t item) {
    if (item < 0 || item >= kResItemSlots || !gResItemTable[item]) return false;
    const uint8_t* rec = gResItemTable[item];
    const int32_t len = LoadU16(rec, ITEMREC_LENGTH);
    const int32_t type = LoadI16(rec, ITEMREC_TYPE);
    // The slots must end before the slot 12 area begins, or the label would have no room.
    if (len < kDialItemHead || len > kItemWorkSize || FixedPart(type) >= ITEMWORK_SLOT12_TEXT) return false;
    // The texts first, read within the record.
    const int32_t slots = SlotCountOf(type);
    // Every text is read and measured before the buffer is cleared, so a refused item leaves the
    // earlier copy whole.
    std::vector<std::pair<int32_t, std::string>> texts;
    for (int32_t n = 1; n <= slots && DialSlotOffset(n) + DIALVALUE_SIZE <= len; ++n) {
        if (!IsTextSlot(FlagsOf(rec, n))) continue;
        const uint32_t at = LoadU32(rec, size_t(DialSlotOffset(n) + DIALVALUE_VALUE));
        std::string text;
        if (at >= uint32_t(kDialItemHead) && at < uint32_t(len)) {
            const char* t = reinterpret_cast<const char*>(rec + at);
            text.assign(t, strnlen(t, size_t(len) - at));
        }
        const T_AREA area = AreaOf(type, n);
        // A text exactly as long as its area is refused too, because its closing zero would not
        // fit. Refusing here keeps PlaceText from silently cutting a stored text.
        if (int32_t(text.size()) >= area.end - area.at) return false;
        texts.push_back({n, text});
    }
    std::memset(gResItemWork, 0, sizeof gResItemWork);
    const int32_t fixed = FixedPart(type);
    // A record shorter than its type's slots leaves the missing ones zero. This must come before
    // the texts are placed, since PlaceText takes the type from the copy.
    std::memcpy(Copy(), rec, size_t(std::min(len, fixed)));
    gWorkSlots = slots;
    StoreU16(Copy(), ITEMREC_LENGTH, uint16_t(fixed));
    for (const auto& [n, text] : texts) PlaceText(n, text);
    ReadWorkingValues();
    StoreI16(Copy(), ITEMEDIT_PARENT, item > 0 ? gResParentTable[item] : 0);
    return true;
}

void StoreWorkSlots() {
    DialogueDataScope data(gResDataBuffer + kResDataBlockAt, kResDataBlockAt, kResDataBufferSize - kResDataBlockAt);
    for (int32_t n = 1; n <= gWorkSlots; ++n) {
        const size_t at = size_t(DialSlotOffset(n));
        const uint16_t flags = FlagsOf(Copy(), n);
        // A text slot's value is an offset kept by PlaceText and must not be overwritten here. Of
        // the others, a plain value is written into the slot and a buffer value to the place it
        // refers to; further kinds stay untouched.
        if (IsTextSlot(flags) || (flags & DIALVALUE_READONLY)) continue;
        const uint16_t kind = DialValueKind(flags);
        if (kind == DIALKIND_VALUE) StoreI32(Copy(), at + DIALVALUE_VALUE, Working(n));
        else if (kind == DIALKIND_BUFFER) SetDialValue(Copy(), n, Working(n));
    }
}

bool PackWorkItem(std::string* record) {
    const int32_t type = CopyType();
    const int32_t fixed = FixedPart(type);
    std::vector<uint8_t> out(Copy(), Copy() + fixed);
    // Slot 9's text stays right after the slots; the others follow it.
    std::vector<int32_t> order;
    if (gWorkSlots >= SLOT_LABEL) order.push_back(SLOT_LABEL);
    if (gWorkSlots >= SLOT_ACTION) order.push_back(SLOT_ACTION);
    if (Editable(type)) order.insert(order.end(), {kValidationSlot, kValueSlot});
    // Adds the remaining slots in number order; the search keeps a slot already listed from being
    // packed twice.
    for (int32_t n = 1; n <= gWorkSlots; ++n)
        if (std::find(order.begin(), order.end(), n) == order.end()) order.push_back(n);
    for (int32_t n : order) {
        if (n > gWorkSlots || !IsTextSlot(FlagsOf(out.data(), n))) continue;
        const std::string text = CopyText(n);
        // The current size is where the text is about to start. With a fixed part of 126, the
        // label "OK" goes to 126 and fills three bytes with its zero, so the next text gets offset
        // 129.
        StoreU32(out.data(), size_t(DialSlotOffset(n) + DIALVALUE_VALUE), uint32_t(out.size()));
        out.insert(out.end(), text.begin(), text.end());
        out.push_back(0);
    }
    if (out.size() & 1) out.push_back(0);
    if (out.size() > size_t(kRecordMax)) return false;
    StoreU16(out.data(), ITEMREC_LENGTH, uint16_t(out.size()));
    record->assign(out.begin(), out.end());
    return true;
}

bool CommitWorkItem(int32_t item) {
    if (item < 0 || item >= kResItemSlots || !gResItemTable[item] || !gResDialogueRoot) return false;
    std::string packed;
    // Packing can fail on a record that is too long, so it comes before any change to the
    // dialogue.
    if (!PackWorkItem(&packed)) return false;
    std::vector<uint8_t> out(packed.begin(), packed.end());
    uint8_t* place = gResItemTable[item];
    const int32_t len = LoadU16(place, ITEMREC_LENGTH);
    const int32_t newLen = int32_t(out.size());
    const size_t lengthAt = size_t(DialSlotOffset(SLOT_ROOT_LENGTH) + DIALVALUE_VALUE);
    // The root's own copy carries the block length.
    if (item == 0) StoreU32(out.data(), lengthAt, uint32_t(int32_t(LoadU32(place, lengthAt)) + newLen - len));
    SaveUndoBytes(UNDO_GROUP_RESOURCE, UNDO_KIND_RESOURCES, len, newLen, place);
    ResizeResourceBlock(place, newLen, len, out.data());
    // The undo entry is already made by now, so a caller that gets false has to roll the step
    // back.
    if (gOutOfMemoryFlag) return false;
    if (item != 0) {
        SaveUndoBytes(UNDO_GROUP_RESOURCE, UNDO_KIND_RESOURCES, 4, 4, gResDialogueRoot + lengthAt);
        StoreU32(gResDialogueRoot, lengthAt, uint32_t(int32_t(LoadU32(gResDialogueRoot, lengthAt)) + newLen - len));
    }
    // The new length has moved the records behind this one, so the item pointers must be found
    // again before anyone uses them.
    BuildItemTable(gResDialogueRoot, -1);
    BuildItemTable(gResDialogueRoot, 0);
    gDirtyFlags |= CHUNKBIT_RESOURCES;
    return true;
}

// A page of 0 or more opens that page; -1 lets the remembered page or the item's type decide.
void EditControl(int32_t page) {
    if (!gResDialogueRoot) return;
    // Nothing selected: the dialogue itself (its root item) is the control
    // edited, selected as a click on it would.
    if (PrimaryItem() < 0 && gResItemTable[0]) {
        SelectItem(0, false);
        RefreshResourceEditor();
    }
    const int32_t primary = PrimaryItem();
    if (primary < 0) return;
    uint8_t anchoring = 0;
    GetItemRect(primary, &anchoring);
    if (!CopyItemToWork(primary)) {
        AlertBox(Msg(MSG_RES_ITEM_TOO_LONG), ALERT_ERROR, ALERT_BUTTONS_OK);
        return;
    }
    uint8_t* copy = Copy();
    copy[ITEMEDIT_LAYOUT] = anchoring;
    // A remembered tag of 103 opens that common page again, while one of 8 is passed over for the
    // page of this item's own type.
    copy[ITEMEDIT_PAGE] = uint8_t(page >= 0 ? page : gResLastItemPage >= kFirstCommonPageTag ? gResLastItemPage : CopyType());
    for (;;) {
        ReadWorkingValues();
        uint32_t r;
        {
            DialogueDataScope scope(copy, kItemEditBefore, kItemWorkSize);
            r = uint32_t(RunDialogue(kItemDialogue));
        }
        // A page asked for by the caller is not remembered, so it does not replace the user's own
        // choice.
        if (page < 0) gResLastItemPage = int16_t(int8_t(copy[ITEMEDIT_PAGE]));
        // Cancel, or a dialogue that could not run: nothing is stored.
        const bool known = r == ITEMEDIT_OK || (r & 0xFFFFF000u) == ITEMEDIT_SLOT;
        if (r == ITEMEDIT_CANCEL || !known) {
            RefreshResourceEditor();
            return;
        }
        // Stored before the button acts, so the next dialogue starts from what was just typed and
        // the next round does not read old slots over it.
        StoreWorkSlots();
        if (r == ITEMEDIT_OK) break;
        const uint32_t n = r - ITEMEDIT_SLOT;
        if (n >= 1 && n <= uint32_t(gWorkSlots)) EditSlotDefinition(int32_t(n));
        else if (r == ITEMEDIT_STANDARDIZE) StandardizeWork();
        else if (r == ITEMEDIT_FOREGROUND || r == ITEMEDIT_BACKGROUND) ChooseColour(r - ITEMEDIT_FOREGROUND);
    }
    // A slider's page is never smaller than its handle.
    const int32_t type = CopyType();
    // With type spacing on, a value of 10 in slot 15 against 16 in slot 17 is raised to 16. It is
    // stored to the slot at once because packing reads the slots, not the working values.
    if (gResUseTypeSpacing && (type == kSliderH || type == kSliderV) && Working(kSliderWidthSlot) < Working(kSliderPageSlot)) {
        StoreI32(copy, ItemEditWorking(kSliderWidthSlot), Working(kSliderPageSlot));
        StoreWorkSlots();
    }
    // The selection keeps record pointers that the new record moves: it is made again afterwards.
    std::vector<int32_t> selected;
    for (int16_t i = gResSelectionHead; i >= 0 && selected.size() < size_t(kResSelectionSlots); i = gResSelection[i].next)
        selected.push_back(gResSelection[i].item);
    auto reselect = [&selected] {
        // Added from last to first, so the item that headed the selection is added last. Indexes
        // still name the same items, because editing changes neither their number nor their order.
        for (auto it = selected.rbegin(); it != selected.rend(); ++it) AddToSelection(*it);
    };
    ClearSelection();
    BeginUndoStep();
    if (!CommitWorkItem(primary)) {
        RollBackUndoStep(UNDO_GROUP_RESOURCE);
        reselect();
        RefreshResourceEditor();
        return;
    }
    // The anchoring chosen on the Appearance page, the item kept where it is on the screen.
    const T_SCREENRECT rect = GetItemRect(primary, nullptr);
    // Centring follows the coordinates rather than the chosen layout: both bits are cleared, and
    // each is set again only when its coordinate is kDialCentre.
    uint8_t flags = uint8_t(copy[ITEMEDIT_LAYOUT] & ~(kCentredX | kCentredY));
    if (Working(SLOT_X) == kDialCentre) flags |= kCentredX;
    if (Working(SLOT_Y) == kDialCentre) flags |= kCentredY;
    SetItemRect(primary, rect, flags);
    // Closes the step after the rectangle is set, so one undo takes back the record and its
    // anchoring together.
    RecordUndoStepHeader(0);
    reselect();
    UpdateResourceStatus(nullptr, false, true);
    RefreshResourceEditor();
}

void ResourceCmd_EditControl() { EditControl(-1); }
// Goes straight to the flags page and leaves the remembered page alone.
void ResourceCmd_Flags() { EditControl(ITEMPAGE_FLAGS); }
