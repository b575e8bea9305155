/*
 * Narrows an object pick list: the user switches rows of conditions on in a dialogue, and entries
 * that fail them are marked as hidden. PreparePickFilter builds the row table once, in one
 * allocation with the row names, and the table stays until exit, so row states carry over from one
 * opening to the next. FilterObjectPickList runs the dialogue on that block, which the dialogue
 * edits in place. On OK, ApplyPickFilter tests the entries against the rows in force and only sets
 * marks, so the list keeps its length and order.
 */
#include "editors/world/world_pick_filter.h"

#include <cstring>
#include <vector>

#include "editors/world/world_mode_state.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/exit_routines.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/resources.h"
#include "engine/dialogue/run_dialogue.h"
#include "engine/shell_services.h"

uint8_t* gPickFilterBlock;

namespace {

// The rows as stored: message, kind, parameter.
struct T_FILTERROWDEF {
    int32_t message;
    int16_t kind;
    uint32_t parameter;
};
// The place of a type matters as well as its value, because RowDefinitions derives the row's
// message from it. The 30 types fill 18 + 5 + 4 places in three message runs and 3 single
// messages; adding a type means adjusting those counts and kFilterRows too.
constexpr int16_t kRecordRowTypes[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                       16, 17, 18, 20, 21, 22, 23, 24, 26, 27, 28, 29, 31, 32, 34};
constexpr uint32_t kFlagsARowBits[] = {0x80000000u, 0x40000000u, 0x20000000u, 0x10000000u,
                                       0x04000000u, 0x01000000u, 0x00800000u, 0x00400000u};
constexpr uint32_t kFlagsBRowBits[] = {0x80000000u, 0x20000000u, 0x01000000u, 0x00004000u};
constexpr int32_t kRecordRowsA = 18, kRecordRowsB = 5, kRecordRowsC = 4;

std::vector<T_FILTERROWDEF> RowDefinitions() {
    std::vector<T_FILTERROWDEF> rows;
    const int32_t recordMessages[] = {MSG_FILTER_ROW_PROPERTIES, MSG_FILTER_ROW_TEXTURE_MAPPING,
                                      MSG_FILTER_ROW_AUTOSOUNDS};
    // The index i picks the message run. Type 21 stands at index 19, past the 18 of the first run,
    // and so gets MSG_FILTER_ROWS_B + 1; type 31 at index 27 is past all three runs and gets
    // recordMessages[0].
    int32_t i = 0;
    for (int16_t type : kRecordRowTypes) {
        int32_t message;
        if (i < kRecordRowsA) message = MSG_FILTER_ROWS_A + i;
        else if (i < kRecordRowsA + kRecordRowsB) message = MSG_FILTER_ROWS_B + i - kRecordRowsA;
        else if (i < kRecordRowsA + kRecordRowsB + kRecordRowsC) message = MSG_FILTER_ROWS_C + i - kRecordRowsA - kRecordRowsB;
        else message = recordMessages[i - kRecordRowsA - kRecordRowsB - kRecordRowsC];
        rows.push_back({message, FILTKIND_RECORD, uint32_t(type)});
        ++i;
    }
    // The flag rows and the two rows after them take 8 + 4 + 2 consecutive messages, so the order
    // of both bit tables must follow the message table.
    int32_t flagMessage = MSG_FILTER_ROWS_FLAGS;
    for (uint32_t bit : kFlagsARowBits) rows.push_back({flagMessage++, FILTKIND_FLAGS_A, bit});
    for (uint32_t bit : kFlagsBRowBits) rows.push_back({flagMessage++, FILTKIND_FLAGS_B, bit});
    rows.push_back({flagMessage++, FILTKIND_SAME_RECORDS, 0});
    rows.push_back({flagMessage++, FILTKIND_NO_SHAPE, 0});
    rows.push_back({MSG_FILTER_ROW_SAME_SHAPE, FILTKIND_SAME_SHAPE, 0});
    return rows;
}

// Rows are 11 bytes apart, so their fields are not aligned (row 1 starts at 4 + 11 = 15) and must
// be read and written with the Load and Store helpers.
uint8_t* Row(int32_t i) { return gPickFilterBlock + PICKFILT_ROWS + kFilterRowSize * i; }

void SetAllStates(uint8_t state) {
    for (int32_t i = 0; i < kFilterRows; ++i) Row(i)[FILTROW_STATE] = state;
}

// The reference object the status fields show, or -1.
int32_t ReferenceObject() {
    if (gWorldMenuBlock[WMENU_STATUS] & WMSTATUS_NO_OBJECT) return -1;
    return LoadI32(gWorldMenuBlock, WMENU_OBJECT_NUMBER);
}

// ATTR_STANDARD is left out of the comparison. A reference object with no other records is matched
// by every object.
bool HasEveryRecordOf(uint32_t object, uint32_t reference) {
    if (!GetObjectHeader(reference)) return false;
    bool all = true;
    for (int32_t type = ATTR_STANDARD + 1; type < kAttrTypeCount; ++type)
        if (GetObjectAttr(reference, type) && !GetObjectAttr(object, type)) all = false;
    return all;
}

// Whether row i matches the object.
bool RowMatches(int32_t i, uint32_t object, int32_t reference) {
    const uint8_t* r = Row(i);
    const uint8_t* h = GetObjectHeader(object);
    if (!h) return false;
    const uint32_t parameter = LoadU32(r, FILTROW_PARAMETER);
    switch (LoadI16(r, FILTROW_KIND)) {
        case FILTKIND_RECORD: return GetObjectAttr(object, int32_t(parameter)) != nullptr;
        case FILTKIND_ALWAYS: return true;
        case FILTKIND_FLAGS_A: return (LoadU32(h, OBJ_FLAGS_A) & parameter) != 0;
        case FILTKIND_FLAGS_B: return (LoadU32(h, OBJ_FLAGS_B) & parameter) != 0;
        case FILTKIND_SAME_RECORDS: return HasEveryRecordOf(object, uint32_t(reference));
        case FILTKIND_NO_SHAPE: return LoadI16(h, OBJ_SHAPE) == -1;
        case FILTKIND_SAME_SHAPE: {
            const uint8_t* ref = GetObjectHeader(uint32_t(reference));
            return ref && LoadI16(ref, OBJ_SHAPE) == LoadI16(h, OBJ_SHAPE);
        }
        default: return false;
    }
}

// A row that counts: active, and not a reference row while there is no reference.
bool RowInForce(int32_t i, int32_t reference) {
    const uint8_t* r = Row(i);
    if (r[FILTROW_STATE] != FILTSTATE_ACTIVE) return false;
    const int16_t kind = LoadI16(r, FILTROW_KIND);
    // Skipping the two reference kinds matters most for AND, where a row that can never match
    // would hide the whole list.
    return reference >= 0 || (kind != FILTKIND_SAME_RECORDS && kind != FILTKIND_SAME_SHAPE);
}

// At exit: the block goes with the engine's memory.
void FreePickFilter() {
    FreeMemory(gPickFilterBlock);
    gPickFilterBlock = nullptr;
}

}  // namespace

bool PreparePickFilter() {
    if (gPickFilterBlock) return true;
    const std::vector<T_FILTERROWDEF> defs = RowDefinitions();
    static_assert(kFilterRows == 45);
    // The rows sorted by name: the list's values are the rows' places as stored.
    std::vector<T_PICKENTRY> order;
    // The value of each entry is the index of its definition, which is how the kind and parameter
    // are found again once the names are sorted.
    for (size_t i = 0; i < defs.size(); ++i) order.push_back({Msg(defs[i].message), int32_t(i), 0});
    // The block has room for exactly kFilterRows rows, so a definition list of another length is
    // refused before anything is allocated.
    if (order.size() != size_t(kFilterRows)) return false;
    // The names live in engine memory beside the block, so that the rows' references reach them.
    size_t namesBytes = 0;
    for (const T_PICKENTRY& e : order) namesBytes += std::strlen(e.text) + 1;
    auto* block = static_cast<uint8_t*>(AllocMemory(int32_t(kPickFilterBlockSize + namesBytes)));
    if (!block) return false;
    std::memset(block, 0, size_t(kPickFilterBlockSize));
    CombSortList(order.data(), kFilterRows);
    // The global is set only after the allocation succeeded, so a failed call leaves it null and
    // the next opening tries again.
    gPickFilterBlock = block;
    RegisterExitRoutine(FreePickFilter);
    char* names = reinterpret_cast<char*>(block + kPickFilterBlockSize);
    for (int32_t i = 0; i < kFilterRows; ++i) {
        const T_FILTERROWDEF& d = defs[size_t(order[size_t(i)].value)];
        const size_t n = std::strlen(order[size_t(i)].text);
        std::memcpy(names, order[size_t(i)].text, n + 1);
        StoreU32(Row(i), FILTROW_NAME, RefOf(names));
        StoreI16(Row(i), FILTROW_KIND, d.kind);
        StoreU32(Row(i), FILTROW_PARAMETER, d.parameter);
        Row(i)[FILTROW_STATE] = FILTSTATE_OFF;
        names += n + 1;
    }
    return true;
}

void ApplyPickFilter(T_PICKENTRY* list) {
    if (!list || !gPickFilterBlock) return;
    const int32_t reference = ReferenceObject();
    // Any stored value other than FILTCOMB_OR counts as AND.
    const bool all = LoadI16(gPickFilterBlock, PICKFILT_COMBINATION) != FILTCOMB_OR;
    for (T_PICKENTRY* e = list; e->text; ++e) {
        if (e->flags & PICKENTRY_CALLER_MARK) continue;
        const uint32_t object = uint32_t(e->value) & 0xFFFFu;
        // With AND an entry starts as shown and one failing row hides it; with OR it starts hidden
        // and one matching row shows it. With no row in force, AND therefore hides nothing and OR
        // hides every entry.
        bool shown = all;
        for (int32_t i = 0; i < kFilterRows; ++i) {
            if (!RowInForce(i, reference)) continue;
            const bool match = RowMatches(i, object, reference);
            if (!all && match) shown = true;
            if (all && !match) shown = false;
        }
        if (!shown) e->flags |= PICKENTRY_CALLER_MARK;
    }
}

T_PICKENTRY* FilterObjectPickList(T_PICKENTRY* list) {
    if (!list || !PreparePickFilter()) return list;
    uint8_t* dialogue = FindDialogueByName(kPickFilterDialogue);
    if (!dialogue) return list;
    SetDialItemValue(dialogue, PICKFILTITEM_SCROLL, kScrollLowSelector, 0);
    // The scroll position counts bytes, not rows: its high end is 44 * 11 = 484, the offset of the
    // last row from the first.
    SetDialItemValue(dialogue, PICKFILTITEM_SCROLL, kScrollHighSelector, uint32_t((kFilterRows - 1) * kFilterRowSize));
    StoreI16(gPickFilterBlock, PICKFILT_SCROLL, 0);
    const DialogueDataScope scope(gPickFilterBlock, 0, kPickFilterBlockSize);
    for (;;) {
        ChainNextDialogue();
        const uint32_t code = uint32_t(RunDialogue(kPickFilterDialogue));
        // Leaving here keeps the marks as they were, but row states the user switched in the
        // dialogue stay in the block.
        if (gRunShowedNothing || code == RESULT_CANCEL) return list;
        switch (code) {
            // All and None only change the row states; the loop then shows the dialogue again, and
            // nothing is marked before OK.
            case PICKFILTCODE_ALL: SetAllStates(FILTSTATE_ACTIVE); continue;
            case PICKFILTCODE_NONE: SetAllStates(FILTSTATE_OFF); continue;
            case PICKFILTCODE_RESET:
                for (T_PICKENTRY* e = list; e->text; ++e) e->flags &= uint8_t(~PICKENTRY_CALLER_MARK);
                SetAllStates(FILTSTATE_OFF);
                return list;
            case RESULT_OK: ApplyPickFilter(list); return list;
            default:
                if (!PumpMessages()) return list;
                continue;
        }
    }
}
