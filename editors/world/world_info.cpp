/*
 * Edits the world's information text, kept as one text record in the root object and shown a page
 * at a time. The pages are stretches of a single string divided by separator characters, so page
 * commands only insert or remove separators and move the page number. WorldCmd_WorldInformation
 * reads the record into the string, then repeats: copy a page to the buffer, run the dialogue,
 * take the edited page back, apply the page command. The world is written just once, after OK, as
 * one undo step; Cancel leaves the record as it was.
 */
#include "editors/world/world_info.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "editors/world/world_tree.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/undo.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/resources.h"
#include "engine/dialogue/run_dialogue.h"
#include "engine/shell_services.h"
#include "engine/world_editor_services.h"

namespace {

constexpr uint32_t kItemDisabled = 0x4000;
constexpr int32_t kMaxRunLength = 0xFFFF;  // the object's total-length word
constexpr int32_t kNoSelection = -1;

// Where page n starts in the text and how long it is.
void PageBounds(const std::string& text, int32_t n, size_t* start, size_t* length) {
    // With | as the separator, page 1 of "ab|cde" starts at 3 and is 3 long. A number past the
    // last page gives the end of the text and length 0.
    size_t at = 0;
    for (int32_t p = 0; p < n; ++p) {
        const size_t ff = text.find(kPageSeparator, at);
        if (ff == std::string::npos) {
            *start = text.size();
            *length = 0;
            return;
        }
        at = ff + 1;
    }
    const size_t end = text.find(kPageSeparator, at);
    *start = at;
    *length = (end == std::string::npos ? text.size() : end) - at;
}

// Strictly less, so that the text with one more separator still fits in kInfoTextMax.
bool HasRoomForSeparator(const std::string& text) { return int32_t(text.size()) < kInfoTextMax; }

// The root's text record as a string: false (with the message) when the
// record is damaged.
bool ReadInfoRecord(const uint8_t* record, const uint8_t* header, std::string* text) {
    text->clear();
    if (!record) return true;
    const int32_t length = LoadU16(record, ATTRHEAD_LENGTH);
    const int32_t run = LoadU16(header, OBJ_RUN_LENGTH);
    // Both ends are checked before any character is read: the record must hold its own head and
    // must not run past the root's total length.
    if (length < kInfoRecordHead || record + length > header + run) {
        AlertBox(Msg(MSG_WORLD_INFO_DAMAGED), ALERT_ERROR, ALERT_BUTTONS_OK);
        return false;
    }
    const char* chars = reinterpret_cast<const char*>(record + kInfoRecordHead);
    // The text ends at its zero byte or, when there is none, at the end of the record.
    const size_t n = strnlen(chars, size_t(length - kInfoRecordHead));
    if (int32_t(n) > kInfoTextMax) {
        AlertBox(Msg(MSG_WORLD_INFO_TOO_LONG), ALERT_ERROR, ALERT_BUTTONS_OK);
        return false;
    }
    text->assign(chars, n);
    return true;
}

// Readies the dialogue for page `page` of `text` and copies the page into the buffer.
void PreparePage(uint8_t* dialogue, char* buffer, const std::string& text, int32_t page) {
    const std::string current = InfoPage(text, page);
    assert(int32_t(current.size()) <= kInfoTextMax);
    std::memcpy(buffer, current.data(), current.size());
    buffer[current.size()] = 0;
    const int32_t pages = InfoPageCount(text);
    // The other pages and all separators share the limit with this page. For page 1 of "ab|cde"
    // they take 3 characters, so the room is kInfoTextMax - 3.
    const int32_t others = int32_t(text.size() - current.size());
    SetDialItemSlot(dialogue, INFOITEM_PAGE, INFOSLOT_ROOM, kInfoTextMax - others);
    SetDialItemSlot(dialogue, INFOITEM_PAGE, INFOSLOT_CARET, 0);
    SetDialItemSlot(dialogue, INFOITEM_PAGE, INFOSLOT_SELECTION_START, kNoSelection);
    SetDialItemSlot(dialogue, INFOITEM_PAGE, INFOSLOT_SELECTION_END, kNoSelection);
    // The flags stay in the dialogue from the page shown before, so both buttons are enabled
    // first; a text of one page then disables both.
    ClearDialItemFlags(dialogue, INFOITEM_PREVIOUS, kItemDisabled);
    ClearDialItemFlags(dialogue, INFOITEM_NEXT, kItemDisabled);
    if (page == 0) SetDialItemFlags(dialogue, INFOITEM_PREVIOUS, kItemDisabled);
    if (page == pages - 1) SetDialItemFlags(dialogue, INFOITEM_NEXT, kItemDisabled);
}

// Puts the edited page back in place of page n: false (with the message)
// when the text would grow past its room.
bool TakePage(std::string* text, int32_t page, const char* buffer) {
    // Reading one character beyond the limit is enough to tell that a page is too long, and keeps
    // the scan bounded if no zero byte is found.
    const std::string edited(buffer, strnlen(buffer, size_t(kInfoTextMax) + 1));
    const std::string whole = ReplaceInfoPage(*text, page, edited);
    if (int32_t(whole.size()) > kInfoTextMax) {
        AlertBox(Msg(MSG_WORLD_INFO_TOO_LONG), ALERT_ERROR, ALERT_BUTTONS_OK);
        return false;
    }
    *text = whole;
    return true;
}

// Writes the text as the root's record (an empty text deletes the record),
// one undo step. False when the object would grow too long (message shown).
bool StoreInfoRecord(const std::string& text, bool existed) {
    if (text.empty() && !existed) return true;
    uint8_t* header = GetObjectHeader(0);
    if (!header) return false;
    uint8_t* record = GetObjectAttr(0, ATTR_TEXT);
    const int32_t oldLength = record ? LoadU16(record, ATTRHEAD_LENGTH) : 0;
    // The 1 is for the closing zero byte, which the zero-filled vector supplies. A length under
    // the minimum becomes 0, which means deletion below.
    int32_t newLength = int32_t(text.size()) + 1 + kInfoRecordHead;
    if (newLength < kInfoMinRecordLength) newLength = 0;
    // Tested before the undo step begins, so a refusal changes nothing. A root of 65500 bytes
    // whose record grows from 20 to 60 would reach 65540 and is refused.
    if (int32_t(LoadU16(header, OBJ_RUN_LENGTH)) + newLength - oldLength > kMaxRunLength) {
        AlertBox(Msg(MSG_ATTRIBUTE_TOO_LONG), ALERT_ERROR, ALERT_BUTTONS_OK);
        return false;
    }
    std::vector<uint8_t> bytes(size_t(newLength), 0);
    if (newLength) {
        StoreI16(bytes.data(), ATTRHEAD_TYPE, ATTR_TEXT);
        StoreU16(bytes.data(), ATTRHEAD_LENGTH, uint16_t(newLength));
        std::memcpy(bytes.data() + kInfoRecordHead, text.data(), text.size());
    }
    uint8_t* at = record ? record : header + OBJ_HEADER_SIZE;
    BeginUndoStep();
    // The replacement indexes the objects again, which gives the root its new total length.
    if (newLength) {
        PutAttributeRecord(at, oldLength, bytes.data(), newLength, UNDO_KIND_WORLD);
    } else {
        // The old bytes must be saved while they are still in place; the next call closes the gap
        // over them.
        SaveUndoBytes(UNDO_GROUP_WORLD, UNDO_KIND_WORLD, oldLength, 0, at);
        ReplaceWorldBytes(at, 0, oldLength, gWorldBlock + gWorldBlockUsed, nullptr);
    }
    if (gOutOfMemoryFlag) return false;
    gDirtyFlags |= CHUNKBIT_WORLD;
    RecordUndoStepHeader(kWorldInfoStepCode);
    return true;
}

}  // namespace

// An empty text still counts as one page, so page 0 exists for any text.
int32_t InfoPageCount(const std::string& text) {
    return int32_t(std::count(text.begin(), text.end(), kPageSeparator)) + 1;
}

std::string InfoPage(const std::string& text, int32_t n) {
    size_t start, length;
    PageBounds(text, n, &start, &length);
    return text.substr(start, length);
}

std::string ReplaceInfoPage(const std::string& text, int32_t n, const std::string& page) {
    size_t start, length;
    PageBounds(text, n, &start, &length);
    std::string out = text;
    out.replace(start, length, page);
    return out;
}

// Carries out a page command on the text and moves the page number with it. Returns false, with
// nothing changed, when a full text has no room for another separator. Deleting and turning pages
// come first because they need no room.
bool ApplyInfoPageCode(std::string* text, int32_t* page, uint32_t code) {
    const int32_t pages = InfoPageCount(*text);
    size_t start, length;
    PageBounds(*text, *page, &start, &length);
    switch (code) {
        case INFOCODE_DELETE:
            text->erase(start, length);
            // Deleting page 1 of "a|b|c" leaves "a|c" with c as the new page 1; deleting page 2
            // leaves "a|b" and steps back to page 1. A sole page is just emptied.
            if (pages > 1) {
                if (*page < pages - 1) {
                    text->erase(start, 1);  // the separator after it
                } else {
                    text->erase(start - 1, 1);  // the one before: the page before is the last now
                    --*page;
                }
            }
            return true;
        case INFOCODE_PREVIOUS:
            if (*page > 0) --*page;
            return true;
        case INFOCODE_NEXT:
            if (*page < pages - 1) ++*page;
            return true;
        default: break;
    }
    if (!HasRoomForSeparator(*text)) return false;
    switch (code) {
        // The new empty page takes the current number: before page 1 of "a|b" the text becomes
        // "a||b", and b moves on to page 2.
        case INFOCODE_INSERT_BEFORE: text->insert(start, 1, kPageSeparator); break;
        case INFOCODE_INSERT_AFTER:
            text->insert(start + length, 1, kPageSeparator);
            ++*page;
            break;
        case INFOCODE_INSERT_AT_START:
            text->insert(size_t(0), 1, kPageSeparator);
            *page = 0;
            break;
        case INFOCODE_ADD_AT_END:
            // The page count was taken before the insertion, so it is the index of the new last
            // page: "a|b" has 2 pages, and "a|b|" gets its empty page 2.
            text->push_back(kPageSeparator);
            *page = pages;
            break;
        default: break;
    }
    return true;
}

void WorldCmd_WorldInformation() {
    uint8_t* dialogue = FindDialogueByName(kWorldInfoDialogue);
    uint8_t* header = GetObjectHeader(0);
    if (!dialogue || !header) return;
    const uint8_t* record = GetObjectAttr(0, ATTR_TEXT);
    const bool existed = record != nullptr;
    if (!existed && AlertBox(Msg(MSG_CREATE_WORLD_INFO), ALERT_WARNING, ALERT_BUTTONS_OK_CANCEL) != RESULT_OK) return;
    std::string text;
    if (!ReadInfoRecord(record, header, &text)) return;
    auto* work = static_cast<uint8_t*>(AllocMemory(kInfoWorkAreaSize));
    if (!work) {
        AlertBox(Msg(MSG_OUT_OF_MEMORY), ALERT_ERROR, ALERT_BUTTONS_OK);
        return;
    }
    char* buffer = reinterpret_cast<char*>(work + INFOWORK_PAGE);
    int32_t page = 0;
    bool ok = false;
    bool refill = true;
    for (;;) {
        if (refill) PreparePage(dialogue, buffer, text, page);
        refill = true;
        uint32_t code;
        {
            DialogueDataScope scope(buffer, 0, kInfoWorkAreaSize - INFOWORK_PAGE);
            code = uint32_t(RunDialogue(kWorldInfoDialogue));
        }
        // Tested before TakePage, so Cancel drops the whole working text, including pages edited
        // in earlier rounds.
        if (code == RESULT_CANCEL || gRunShowedNothing) break;
        if (int32_t(code) <= 0) {
            // Nothing from the dialogue this round: the page stays as typed.
            refill = false;
            if (!PumpMessages()) break;
            continue;
        }
        // A refused page leaves the text alone, and the next round refills the buffer from it.
        // This holds for OK as well, so OK ends the loop only with a text that fits.
        if (!TakePage(&text, page, buffer)) continue;
        if (code == RESULT_OK) {
            ok = true;
            break;
        }
        if (!ApplyInfoPageCode(&text, &page, code)) AlertBox(Msg(MSG_WORLD_INFO_TOO_LONG), ALERT_ERROR, ALERT_BUTTONS_OK);
    }
    FreeMemory(work);
    // StoreInfoRecord looks up the header and record again, so no pointer taken before the
    // dialogue ran is used for writing.
    if (ok) StoreInfoRecord(text, existed);
}
