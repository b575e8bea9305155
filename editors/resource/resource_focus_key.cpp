/*
 * Turns one letter into the focus key of the selected items by rewriting their records, which lie
 * one after another in the current dialogue's block. The command reads the letter from a dialog,
 * works out each new text as a plain string and has the record rebuilt around it, which can move
 * the records behind it. Items are therefore carried from step to step by index, and gResItemTable
 * is built again after each change of text. The selection is cleared before the first record
 * moves, and all changes form one undo step.
 */
#include "editors/resource/resource_focus_key.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "editors/resource/resource_block.h"
#include "editors/resource/resource_view.h"
#include "engine/core/bytes.h"
#include "engine/core/engine_state.h"
#include "engine/core/undo.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/items.h"
#include "engine/dialogue/resources.h"
#include "engine/shell_services.h"

namespace {

constexpr const char* kFocusKeyDialogue = "EDIT_E_HOTKEY";
constexpr int32_t kFocusKeyBlockSize = 2;  // the letter and its end
constexpr int32_t kLabelSlot = 9;
constexpr uint16_t kLabelTextFlags = DialValueFlags(DIALKIND_VALUE, DIALTYPE_POINTER);
constexpr char kMark = '&';

bool KeyItemAt(int32_t i) { return i >= 0 && i < kResItemSlots && gResItemTable[i] != nullptr; }

// The scope lets GetDialValue resolve a style that lies in the editor's data buffer rather than in
// the slot. The item must have passed KeyItemAt, since the table entry is used unchecked.
uint32_t KeyItemStyle(int32_t item) {
    DialogueDataScope data(gResDataBuffer + kResDataBlockAt, kResDataBlockAt, kResDataBufferSize - kResDataBlockAt);
    return uint32_t(GetDialValue(gResItemTable[item], SLOT_STYLE));
}

char Upper(char c) { return char(std::toupper(uint8_t(c))); }

// The character after the first single ampersand of a text, 0 for none.
char MarkedCharacter(const char* text) {
    // "Save && E&xit" skips the doubled pair and gives 'x'. A lone ampersand at the end gives the
    // closing zero, the same answer as no mark, and a null text ends the loop at once.
    for (const char* p = text; p && *p; ++p) {
        if (*p != kMark) continue;
        if (p[1] == kMark) {
            ++p;
            continue;
        }
        return p[1];
    }
    return 0;
}

// True when every ancestor below the root is hidden or hides its children:
// an item inside a visible group does not count as sharing the key.
bool OutsideVisibleGroups(int32_t item) {
    // The step count ends the walk even if the parent entries form a ring. An item directly under
    // the root has no group to test and gives true.
    int32_t steps = 0;
    for (int32_t a = gResParentTable[item]; KeyItemAt(a) && a != 0 && steps < kResItemSlots;
         a = gResParentTable[a], ++steps)
        if (!(KeyItemStyle(a) & (RESSTYLE_HIDDEN | RESSTYLE_CHILDREN_HIDDEN))) return false;
    return true;
}

}  // namespace

std::string MarkFocusKey(const std::string& text, char key) {
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != kMark) {
            plain += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == kMark) {
            plain += kMark;
            ++i;
        }
    }
    if (key == 0) return plain;
    // An exact match wins over an earlier letter of the other case: with key 'S', "as Save"
    // becomes "as &Save". Only without one does the second search ignore case, so 'A' turns "Save"
    // into "S&ave". A letter that is not in the text leaves it unmarked.
    size_t at = plain.find(key);
    if (at == std::string::npos)
        for (size_t i = 0; i < plain.size() && at == std::string::npos; ++i)
            if (Upper(plain[i]) == key) at = i;
    if (at != std::string::npos) plain.insert(at, 1, kMark);
    return plain;
}

bool ReplaceItemLabel(int32_t item, const std::string& text) {
    if (!KeyItemAt(item) || !gResDialogueRoot) return false;
    const uint8_t* rec = gResItemTable[item];
    const char* old = DialogueBlockName(rec);
    if (!old) return false;
    const int32_t len = LoadU16(rec, ITEMREC_LENGTH);
    const int32_t type = LoadI16(rec, ITEMREC_TYPE);
    const int32_t at = int32_t(reinterpret_cast<const uint8_t*>(old) - rec);
    const int32_t oldEnd = at + int32_t(std::strlen(old)) + 1;
    // Both lengths leave out the closing zero, so "Save" to "&Save" gives 1.
    const int32_t delta = int32_t(text.size()) - (oldEnd - at - 1);
    // The record's own bytes end with its last text; one zero after it is the
    // padding to an even length, made again below.
    int32_t used = oldEnd;
    const int32_t slots = type >= 0 && type < kDialItemTypes ? kDialSlotCount[type] : 0;
    // Finds where the last text of the record ends. The length test keeps a short record from
    // being read past its end, and offsets outside the record are ignored.
    for (int32_t n = 1; n <= slots && DialSlotOffset(n) + DIALVALUE_SIZE <= len; ++n) {
        if (LoadU16(rec, size_t(DialSlotOffset(n) + DIALVALUE_FLAGS)) != kLabelTextFlags) continue;
        const uint32_t t = LoadU32(rec, size_t(DialSlotOffset(n) + DIALVALUE_VALUE));
        if (t < uint32_t(kDialItemHead) || t >= uint32_t(len)) continue;
        const void* end = std::memchr(rec + t, 0, size_t(len) - t);
        if (end) used = std::max(used, int32_t(static_cast<const uint8_t*>(end) - rec) + 1);
    }
    if (len - used > 1) used = len;  // bytes of its own after the texts stay
    std::vector<uint8_t> out(rec, rec + at);
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
    out.insert(out.end(), rec + oldEnd, rec + std::max(used, oldEnd));
    if (out.size() & 1) out.push_back(0);
    // Texts behind the label have shifted, so their offsets shift too: with "Save" at 100 growing
    // to "&Save", a text at 105 is now found at 106. Offsets up to the label's own start stay as
    // they are.
    for (int32_t n = 1; n <= slots && DialSlotOffset(n) + DIALVALUE_SIZE <= len; ++n) {
        const size_t v = size_t(DialSlotOffset(n) + DIALVALUE_VALUE);
        if (n == kLabelSlot || LoadU16(out.data(), size_t(DialSlotOffset(n) + DIALVALUE_FLAGS)) != kLabelTextFlags)
            continue;
        const uint32_t t = LoadU32(out.data(), v);
        if (t > uint32_t(at) && t < uint32_t(len)) StoreU32(out.data(), v, uint32_t(int32_t(t) + delta));
    }
    const int32_t newLen = int32_t(out.size());
    // The record's length field has 16 bits. The test comes before anything is saved or written,
    // so a refusal leaves the dialogue unchanged.
    if (newLen > 0xFFFF) return false;
    StoreU16(out.data(), ITEMREC_LENGTH, uint16_t(newLen));
    uint8_t* place = gResItemTable[item];
    // The old bytes must be saved while they are still in place; both lengths are given because
    // the record changes size.
    SaveUndoBytes(UNDO_GROUP_RESOURCE, UNDO_KIND_RESOURCES, len, newLen, place);
    ResizeResourceBlock(place, newLen, len, out.data());
    if (gOutOfMemoryFlag) return false;
    // The root keeps the length of the whole block in one of its slots, so a child's growth is
    // added there, with an undo entry of its own.
    if (item != 0) {
        const size_t lengthAt = size_t(DialSlotOffset(SLOT_ROOT_LENGTH) + DIALVALUE_VALUE);
        SaveUndoBytes(UNDO_GROUP_RESOURCE, UNDO_KIND_RESOURCES, 4, 4, gResDialogueRoot + lengthAt);
        StoreU32(gResDialogueRoot, lengthAt, uint32_t(int32_t(LoadU32(gResDialogueRoot, lengthAt)) + newLen - len));
    }
    // Records behind this one have moved, so the table's old pointers, and any a caller took from
    // it, no longer hold.
    BuildItemTable(gResDialogueRoot, 0);
    return true;
}

void ResourceCmd_FocusKey() {
    if (PrimaryItem() < 0 || !gResDialogueRoot) return;
    BeginUndoStep();
    uint8_t block[kFocusKeyBlockSize] = {};
    uint32_t result;
    {
        DialogueDataScope scope(block, 0, kFocusKeyBlockSize);
        result = uint32_t(RunDialogue(kFocusKeyDialogue));
    }
    if (result != RESULT_OK) {
        RollBackUndoStep(UNDO_GROUP_RESOURCE);
        RefreshResourceEditor();
        return;
    }
    // An empty answer gives key 0, which clears the stored keys and takes the marks out of the
    // texts.
    const char key = Upper(char(block[0]));
    std::vector<int32_t> items;
    for (int16_t i = gResSelectionHead; i >= 0 && items.size() < size_t(kResSelectionSlots); i = gResSelection[i].next)
        items.push_back(gResSelection[i].item);
    ClearSelection();  // its record pointers move with the texts
    for (int32_t item : items) {
        // The root's text is the dialogue's name, which takes no mark.
        if (item == 0 || !KeyItemAt(item)) continue;
        // An item that cannot be selected gets no key of its own, yet its text is still marked
        // below.
        if (KeyItemStyle(item) & RESSTYLE_SELECTABLE) {
            SaveUndoBytes(UNDO_GROUP_RESOURCE, UNDO_KIND_RESOURCES, 2, 2, gResItemTable[item] + ITEMREC_HOTKEY);
            StoreU16(gResItemTable[item], ITEMREC_HOTKEY, uint8_t(key));
        }
        // MarkFocusKey returns a new string, so nothing points into the old record while it is
        // being replaced.
        if (const char* text = DialogueBlockName(gResItemTable[item])) ReplaceItemLabel(item, MarkFocusKey(text, key));
    }
    RecordUndoStepHeader(0);
    gDirtyFlags |= CHUNKBIT_RESOURCES;
    if (key != 0) {
        for (int32_t i = 1; i < gResItemCount; ++i) {
            if (!KeyItemAt(i) || (KeyItemStyle(i) & RESSTYLE_HIDDEN) || !OutsideVisibleGroups(i)) continue;
            const char own = char(LoadU16(gResItemTable[i], ITEMREC_HOTKEY) & 0xFF);
            // An item answers by its stored key or by the letter marked in its text, so either one
            // is enough. Starting at 1 leaves the root out.
            const char marked = MarkedCharacter(DialogueBlockName(gResItemTable[i]));
            if (Upper(own) == key || Upper(marked) == key) AddToSelection(i);
        }
    }
    UpdateResourceStatus(nullptr, false, true);
    RefreshResourceEditor();
}
