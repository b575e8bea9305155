#include "editors/layout/layout_user_functions.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <string>

#include "editors/layout/layout_records.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/resources.h"
#include "engine/kpl/kpl_compiler.h"
#include "engine/kpl/kpl_decompiler.h"
#include "engine/kpl/kpl_interpreter.h"
#include "engine/shell_services.h"

namespace {

constexpr const char* kUserKplDialogue = "EDIT_USERKPL";
constexpr const char* kMarkerDialogue = "EDIT_MARKFUNC";
// The work record: the record's head and code, then the compiler's two name
// records (comments and variable names), which the configuration does not keep.
constexpr int32_t kWorkCodeCapacity = 8192 - kUserFunctionHead;
constexpr int32_t kWorkComments = 8192;
constexpr int32_t kWorkCommentsCapacity = 4096;
constexpr int32_t kWorkNames = kWorkComments + kWorkCommentsCapacity;
constexpr int32_t kWorkNamesCapacity = kUserKplBlockSize - kWorkNames;
constexpr uint32_t kCompileFailed = 0x8000;  // bit 15 of the compiler's answer
constexpr uint8_t kLastBlank = 32;

// The two blocks of one edit, freed together.
struct EditBlocks {
    uint8_t* work = nullptr;
    uint8_t* edit = nullptr;
    ~EditBlocks() {
        if (work) FreeMemory(work);
        if (edit) FreeMemory(edit);
    }
};

// Runs one pass of the named dialogue on the edit block until it answers;
// -1 (nothing yet) polls again while the pump runs.
uint32_t RunOnBlock(const char* name, void* block, int32_t size) {
    DialogueDataScope scope(block, 0, size);
    for (;;) {
        const int32_t r = RunDialogue(name);
        if (r != kDialogueNothing) return uint32_t(r);
        if (!PumpMessages()) return RESULT_CANCEL;
    }
}

}  // namespace

uint8_t* FindUserFunctionRecord(int32_t n) {
    if (!gLayoutBlock) return nullptr;
    for (uint8_t* e = ConfigFirstEntry(gLayoutBlock, gLayoutBlockUsed); e;
         e = ConfigNextEntry(gLayoutBlock, gLayoutBlockUsed, e)) {
        if (ConfigEntryType(e) < 0) break;
        if (ConfigEntryType(e) == CFG_MARK_FUNCTION && ConfigEntryLength(e) > MARKFN_NUMBER &&
            int32_t(e[MARKFN_NUMBER] & kUserFunctionNumberMask) == n)
            return e;
    }
    return nullptr;
}

int32_t CaretAfterBlanks(const char* text, const char* error) {
    const char* p = error;
    while (*p != 0 && uint8_t(*p) <= kLastBlank) ++p;
    return int32_t(p - text);
}

int32_t Launch_EDIT_USERKPL(uint32_t code) {
    if (!IsUserFunctionCode(code)) return int32_t(code & ~kUserFunctionNumberMask);
    const int32_t n = int32_t(code & kUserFunctionNumberMask);
    uint8_t* dialogue = FindResourceDialogue(kUserKplDialogue);
    if (!dialogue) return 0;
    if (!gLayoutBlock) return 1;
    // Only the configuration chunk is searched: the layout editor's entry
    // copies the preferences' functions into it first.
    uint8_t* record = FindUserFunctionRecord(n);
    const int32_t oldLength = record ? ConfigEntryLength(record) : 0;
    uint8_t* at = record ? record : EndMarkOfLayoutBlock();
    if (!at) return 1;
    const int32_t place = int32_t(at - gLayoutBlock);

    EditBlocks blocks;
    blocks.work = static_cast<uint8_t*>(AllocMemory(kUserKplBlockSize));
    blocks.edit = static_cast<uint8_t*>(AllocMemory(kUserKplBlockSize));
    if (!blocks.work || !blocks.edit) {
        AlertBox(Msg(MSG_OUT_OF_MEMORY), ALERT_ERROR, ALERT_BUTTONS_OK);
        return 1;
    }
    uint8_t* work = blocks.work;
    uint8_t* edit = blocks.edit;
    std::memset(work, 0, kUserKplBlockSize);
    std::memset(edit, 0, kUserKplBlockSize);
    int32_t codeLength = 0;
    if (record) {
        codeLength = oldLength - kUserFunctionHead;
        if (codeLength < 0 || codeLength > kWorkCodeCapacity) codeLength = 0;
        std::memcpy(work, record, size_t(kUserFunctionHead + codeLength));
    } else {
        StoreI16(work, CFGENTRY_TYPE, CFG_MARK_FUNCTION);
        StoreI16(work, CFGENTRY_LENGTH, kUserFunctionHead);
        work[MARKFN_NUMBER] = uint8_t(n);
    }

    char* text = reinterpret_cast<char*>(edit + USERKPL_TEXT);
    gKplInstructionStart = nullptr;
    if (codeLength > 0) {
        const int32_t decompiled =
            DecompileKpl(work + MARKFN_CODE, codeLength, text, kUserKplTextEnd - USERKPL_TEXT, nullptr, nullptr);
        if (decompiled != 0 || std::strcmp(text, Msg(MSG_KPL_CANNOT_DECOMPILE)) == 0) {
            AlertBox(Msg(MSG_PROGRAM_NOT_SHOWABLE), ALERT_ERROR, ALERT_BUTTONS_OK);
            return 1;
        }
    }
    StoreI16(edit, USERKPL_ERROR, 0);
    StoreI32(edit, USERKPL_CARET, 0);
    uint8_t* page = FindDialItem(dialogue, kUserKplTextItem);
    SetDialValue(page, kUserKplCaretSlot, 0);
    SetDialValue(page, kUserKplSelectionStartSlot, -1);
    SetDialValue(page, kUserKplSelectionEndSlot, -1);

    // The text that failed last: OK on it again, unchanged, ends the edit.
    std::string failedText;
    bool failed = false;
    for (;;) {
        const uint32_t r = RunOnBlock(kUserKplDialogue, edit, kUserKplBlockSize);
        if (r == kUserKplDelete) {
            if (record) ResizeLayoutBlock(gLayoutBlock + place, 0, oldLength, nullptr);
            break;
        }
        if (r != RESULT_OK) break;
        edit[kUserKplTextEnd - 1] = 0;  // whatever the dialogue wrote, the text ends in its room
        const int32_t length = int32_t(std::strlen(text));
        if (failed && failedText == text) {
            // Nothing was changed since the error was shown: the edit ends
            // with the compiler's message, the configuration as it was.
            int32_t line = 1, column = 1;
            for (int32_t i = 0, caret = LoadI32(edit, USERKPL_CARET); i < caret && i < length; ++i) {
                if (text[i] == '\n') ++line, column = 1;
                else ++column;
            }
            const int32_t error = LoadI16(edit, USERKPL_ERROR);
            AlertBox(FormatChecked(Msg(MSG_USERKPL_ERROR_AT), {KplCompileErrorText(error), line, column}).c_str(),
                     ALERT_ERROR, ALERT_BUTTONS_OK);
            break;
        }
        const int32_t compiled = CompileKpl(text, length, work + MARKFN_CODE, kWorkCodeCapacity, work + kWorkComments,
                                            kWorkCommentsCapacity, work + kWorkNames, kWorkNamesCapacity);
        if ((uint32_t(compiled) & kCompileFailed) == 0) {
            assert(compiled >= 0 && compiled <= kWorkCodeCapacity);
            StoreI16(work, CFGENTRY_TYPE, CFG_MARK_FUNCTION);
            StoreI16(work, CFGENTRY_LENGTH, int16_t(compiled + kUserFunctionHead));
            ResizeLayoutBlock(gLayoutBlock + place, compiled + kUserFunctionHead, oldLength, work);
            break;
        }
        // A compile error: its number, and the caret on the first visible
        // character of the failing place; then the dialogue again.
        failed = true;
        failedText = text;
        StoreI16(edit, USERKPL_ERROR, int16_t(-compiled));
        const char* failed = reinterpret_cast<const char*>(gKplInstructionStart);
        if (!failed || failed < text || failed > text + length)
            failed = text + std::min(std::max(gKplCompileErrorOffset, 0), length);
        const int32_t caret = CaretAfterBlanks(text, failed);
        SetDialValue(page, kUserKplCaretSlot, caret);
        StoreI32(edit, USERKPL_CARET, caret);
    }
    return 1;
}

bool ComposeMarkerSetting(T_MARKERPICK* pick) {
    const T_MARKERPICK kept = *pick;
    const uint32_t r = RunOnBlock(kMarkerDialogue, pick, int32_t(sizeof *pick));
    if (r == RESULT_OK && IsMarkerSettingCode(pick->code)) return true;
    *pick = kept;
    return false;
}
