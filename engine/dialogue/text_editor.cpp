// The text editor's record, its run loop (with printing), and text search:
// find next, find and replace, and the pattern matcher they share.
#include "engine/dialogue/text_editor.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/dialogue/focus.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/resources.h"
#include "engine/dialogue/run_dialogue.h"
#include "engine/shell_services.h"

namespace {

constexpr const char* kEditorName[] = {"EDIT_T_TEXT1", "EDIT_T_TEXT2"};
constexpr const char* kPrintChoiceName = "EDIT_T_CPRBLCK";
constexpr const char* kReplaceQuestionName = "EDIT_T_CREP";
constexpr const char* kFindName = "EDIT_T_FIND";
constexpr const char* kReplaceName = "EDIT_T_REPL";
constexpr const char* kWrapQuestion = "Continue searching at\r start of text?";
constexpr int32_t kNothing = -1;
constexpr int32_t kShownMessageSize = 256;

// The texts an editor run refers to, in an engine block for the run: the
// find and replacement buffers (kept between runs in sFind and sReplace) and
// the message line shown.
struct T_TEXTEDITRUN {
    char find[kSearchBufferSize];
    char replace[kSearchBufferSize];
    char shown[kShownMessageSize];
};
char sFind[kSearchBufferSize];
char sReplace[kSearchBufferSize];

// A record holds an empty text after its fields, for the fields not set.
constexpr int32_t kRecordEmptyText = TEXTEDIT_SIZE;
constexpr int32_t kRecordBlockSize = TEXTEDIT_SIZE + 2;

Ref32 RefOrEmpty(uint8_t* record, const char* text) { return RefOf(text ? text : reinterpret_cast<char*>(record + kRecordEmptyText)); }

// A text field of the record; the empty text for a reference that is not set
// or does not lie in an engine block.
const char* TextField(const uint8_t* record, int32_t field) {
    const char* text = PtrAs<const char>(LoadU32(record, field));
    return text && ArenaBytesFrom(text) > 0 ? text : "";
}
char* EditedText(uint8_t* record) {
    char* text = PtrAs<char>(LoadU32(record, TEXTEDIT_TEXT));
    return text && ArenaBytesFrom(text) > 0 ? text : nullptr;
}
// The text's length, never past its engine block.
int32_t TextLength(const char* text) {
    if (!text) return 0;
    return static_cast<int32_t>(strnlen(text, ArenaBytesFrom(text)));
}
// The capacity, never more than the text's block holds (with its terminator).
int32_t Capacity(const uint8_t* record, const char* text) {
    const int32_t room = text ? static_cast<int32_t>(std::min<size_t>(ArenaBytesFrom(text), INT32_MAX)) - 1 : 0;
    return std::min(LoadI32(record, TEXTEDIT_CAPACITY), std::max(room, 0));
}

void Select(uint8_t* record, int32_t start, int32_t end) {
    StoreI32(record, TEXTEDIT_SEL_START, start);
    StoreI32(record, TEXTEDIT_SEL_END, end);
}

uint32_t Notice(int32_t message, int32_t buttons) { return AlertBox(Msg(message), ALERT_WARNING, buttons); }

// ---- running -----------------------------------------------------------------------------------

// The line the message item shows during the run, by the message mode; a
// list line is shown once.
void PrepareShownMessage(uint8_t* record, char* shown) {
    shown[0] = 0;
    const char* field = TextField(record, TEXTEDIT_MESSAGE);
    const std::string text(field, strnlen(field, ArenaBytesFrom(field)));
    const int16_t mode = LoadI16(record, TEXTEDIT_MESSAGE_MODE);
    size_t from = 0, length = 0;
    if (mode == TEXTMSG_TEXT) {
        length = text.size();
    } else if (mode == TEXTMSG_LIST_LINE) {
        for (int16_t n = LoadI16(record, TEXTEDIT_MESSAGE_LINE); n > 0 && from < text.size(); --n) {
            const size_t end = text.find('\r', from);
            from = end == std::string::npos ? text.size() : end + 1;
        }
        length = std::min(text.find('\r', from), text.size()) - from;
        StoreI16(record, TEXTEDIT_MESSAGE_MODE, TEXTMSG_NONE);
    }
    length = std::min<size_t>(length, kShownMessageSize - 1);
    std::memcpy(shown, text.data() + from, length);
    shown[length] = 0;
}

}  // namespace

T_TEXTBLOCKPRINTER gTextBlockPrinter = nullptr;

// Printing a block of the text through the host's printer; without one the
// step fails and the editor shows the print failure.
int32_t PrintTextBlock(const char* text, int32_t count) {
    if (!gTextBlockPrinter || !text || count < 0) return 0;
    return gTextBlockPrinter(text, count);
}

namespace {

void PrintFromEditor(uint8_t* record) {
    const char* text = EditedText(record);
    const int32_t length = TextLength(text);
    const int32_t s = LoadI32(record, TEXTEDIT_SEL_START), e = LoadI32(record, TEXTEDIT_SEL_END);
    const char* from = text;
    int32_t count = length;
    if (s >= 0 && e >= 0 && s != e) {
        ChainNextDialogue();
        const uint32_t r = static_cast<uint32_t>(RunDialogueByName(kPrintChoiceName));
        if (r == kTextEditPrintBlock) {
            const int32_t a = std::clamp(std::min(s, e), 0, length), b = std::clamp(std::max(s, e), 0, length);
            from = text ? text + a : nullptr;
            count = b - a;
        } else if (r != kTextEditPrintWhole) {
            return;
        }
    } else if (Notice(MSG_TEXT_PRINT_WHOLE, ALERT_BUTTONS_OK_CANCEL) == RESULT_CANCEL) {
        return;
    }
    if (PrintTextBlock(from, count) == 0) {
        Notice(MSG_TEXT_PRINT_FAILED, ALERT_BUTTONS_OK);
    }
}

void FocusPage() {
    if (gActiveDialogue > 0) SetDialogueFocus(gActiveDialogue, kTextEditPageItem);
}

}  // namespace

uint8_t* NewTextEditRecord(const char* title, char* text, int32_t capacity, uint16_t searchFlags) {
    auto* record = static_cast<uint8_t*>(AllocMemory(kRecordBlockSize));
    if (!record) return nullptr;
    if (FindResourceDialogue(kEditorName[1])) StoreU8(record, TEXTEDIT_VARIANT, 2);
    else if (FindResourceDialogue(kEditorName[0])) StoreU8(record, TEXTEDIT_VARIANT, 1);
    else {
        FreeMemory(record);
        return nullptr;
    }
    StoreU32(record, TEXTEDIT_TITLE, RefOrEmpty(record, title));
    StoreU32(record, TEXTEDIT_TEXT, RefOrEmpty(record, text));
    StoreI32(record, TEXTEDIT_POSITION, 0);
    Select(record, -1, -1);
    StoreI32(record, TEXTEDIT_CAPACITY, text ? capacity : 0);
    StoreU32(record, TEXTEDIT_MESSAGE, RefOrEmpty(record, nullptr));
    StoreU32(record, TEXTEDIT_MESSAGE_VALUE, RefOrEmpty(record, nullptr));
    StoreU32(record, TEXTEDIT_MESSAGE_VALUE_B, RefOrEmpty(record, nullptr));
    StoreI16(record, TEXTEDIT_MESSAGE_MODE, TEXTMSG_TEXT);
    StoreU32(record, TEXTEDIT_FIND, RefOrEmpty(record, nullptr));
    StoreU32(record, TEXTEDIT_REPLACE, RefOrEmpty(record, nullptr));
    StoreU16(record, TEXTEDIT_FLAGS, searchFlags);
    return record;
}

void FreeTextEditRecord(uint8_t* record) {
    if (record) FreeMemory(record);
}

void InitTextEditRange(uint8_t* record, int32_t position, int32_t selStart, int32_t selEnd) {
    if (!record) return;
    StoreI32(record, TEXTEDIT_POSITION, position);
    Select(record, selStart, selEnd);
}

void SetTextEditMessageFromList(uint8_t* record, const char* list, int16_t number, int16_t valueA, int16_t valueB) {
    if (!record) return;
    StoreU32(record, TEXTEDIT_MESSAGE, RefOrEmpty(record, list));
    StoreI16(record, TEXTEDIT_MESSAGE_LINE, number);
    StoreI16(record, TEXTEDIT_LIST_VALUE_A, valueA);
    StoreI16(record, TEXTEDIT_LIST_VALUE_B, valueB);
    StoreI16(record, TEXTEDIT_MESSAGE_MODE, TEXTMSG_LIST_LINE);
}

void SetTextEditMessage(uint8_t* record, const char* text, const char* valueA, const char* valueB) {
    if (!record) return;
    StoreU32(record, TEXTEDIT_MESSAGE, RefOrEmpty(record, text));
    StoreU32(record, TEXTEDIT_MESSAGE_VALUE, RefOrEmpty(record, valueA));
    StoreU32(record, TEXTEDIT_MESSAGE_VALUE_B, RefOrEmpty(record, valueB));
    StoreI16(record, TEXTEDIT_MESSAGE_MODE, TEXTMSG_TEXT);
}

int32_t RunTextEditor(uint8_t* record) {
    if (!record) return static_cast<int32_t>(RESULT_CANCEL);
    auto* run = static_cast<T_TEXTEDITRUN*>(AllocMemory(sizeof(T_TEXTEDITRUN)));
    if (!run) return static_cast<int32_t>(RESULT_CANCEL);
    std::memcpy(run->find, sFind, sizeof sFind);
    std::memcpy(run->replace, sReplace, sizeof sReplace);
    DialogueDataScope data(record, 0, TEXTEDIT_SIZE);
    StoreU32(record, TEXTEDIT_FIND, RefOf(run->find));
    StoreU32(record, TEXTEDIT_REPLACE, RefOf(run->replace));
    // The message item shows the prepared line for the run; the caller's
    // message comes back afterwards.
    const uint32_t message = LoadU32(record, TEXTEDIT_MESSAGE);
    PrepareShownMessage(record, run->shown);
    StoreU32(record, TEXTEDIT_MESSAGE, RefOf(run->shown));
    const char* name = kEditorName[LoadU8(record, TEXTEDIT_VARIANT) == 1 ? 0 : 1];
    int32_t r;
    for (;;) {
        r = RunDialogueByName(name);
        const uint32_t code = static_cast<uint32_t>(r);
        if (code == kTextEditPrint) {
            PrintFromEditor(record);
        } else if (code == kTextEditFind || code == kTextEditReplace) {
            // The search texts and flags are asked for on the record itself.
            const bool replace = code == kTextEditReplace;
            ChainNextDialogue();
            if (static_cast<uint32_t>(RunDialogueByName(replace ? kReplaceName : kFindName)) == RESULT_OK) {
                if (replace) FindReplaceDialogue(record, run->find, run->replace);
                else FindNextInText(record, run->find);
            }
        } else if (code == kTextEditFindNext) {
            FindNextInText(record, run->find);
        } else if (r == kNothing) {
            // Nothing could be shown or read: waiting would never end.
            if (gRunShowedNothing || gDialogueInputSuspended || !gDialogueRedraw) break;
            if (!gLastInputModifiers) FocusPage();
        } else if (code == kTextEditClose) {
            CloseActiveDialogueChain();
            break;
        } else if (code == RESULT_OK || code == RESULT_CANCEL) {
            break;
        } else {
            FocusPage();
        }
    }
    // The search texts are kept for the next run; the record no longer
    // refers to the run's block.
    std::memcpy(sFind, run->find, sizeof sFind);
    std::memcpy(sReplace, run->replace, sizeof sReplace);
    sFind[kSearchBufferSize - 1] = sReplace[kSearchBufferSize - 1] = 0;
    StoreU32(record, TEXTEDIT_MESSAGE, message);
    StoreU32(record, TEXTEDIT_FIND, RefOrEmpty(record, nullptr));
    StoreU32(record, TEXTEDIT_REPLACE, RefOrEmpty(record, nullptr));
    FreeMemory(run);
    return r;
}

// ---- searching ---------------------------------------------------------------------------------

namespace {

char Fold(char c, uint16_t flags) {
    if (!(flags & SEARCH_MATCH_CASE) && c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
    return c;
}

constexpr char kPatternEscape = 0x40;  // the at sign: the next character is literal

// One character against a class "[...]" starting after its "["; *next is the
// pattern after the class. Comparisons are case-sensitive.
bool MatchClass(char c, const char* p, const char** next) {
    bool negate = false, hit = false;
    if (*p == '^') {
        negate = true;
        ++p;
    }
    while (*p && *p != ']') {
        char low = *p;
        if (low == kPatternEscape && p[1]) low = *++p;
        ++p;
        char high = low;
        if (*p == '-' && p[1] && p[1] != ']') {
            ++p;
            high = *p;
            if (high == kPatternEscape && p[1]) high = *++p;
            ++p;
        }
        if (c >= low && c <= high) hit = true;
    }
    *next = *p == ']' ? p + 1 : p;
    return hit != negate;
}

bool IsWordCharacter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

}  // namespace

namespace {

// The match of `pattern` at `text` (see MatchPattern). The first "*" that is
// not the pattern's last character is the only point the walk returns to:
// the pattern after the latest such star is tried at each following text
// position in turn. Committing to the first place the pattern between two
// stars matches loses nothing, since the rest can only be found later in the
// text from a later place. The run between the last star and the end holds no
// star, so it takes as many characters wherever it is tried: when the text
// ends inside it, it ends there from every later place too. `*passedStar` is
// set once a star other than a final one was reached: from then on no later
// start of the search can match when this one does not.
int32_t MatchFrom(const char* text, const char* pattern, uint16_t flags, int32_t* count, bool* passedStar) {
    const bool patterns = (flags & SEARCH_PATTERN) != 0;
    *passedStar = false;
    const char* p = pattern;
    const char* t = text;
    const char* starPattern = nullptr;  // the pattern after the latest star
    const char* starText = nullptr;     // where that rest is tried now
    int32_t beforeStar = 0;             // characters before the first star
    for (;;) {
        if (!*p) break;
        if (!*t) {
            if (starPattern) {
                *count = beforeStar;
                return 0;
            }
            *count = int32_t(t - text);
            return -1;
        }
        if (patterns && *p == '*') {
            if (!p[1]) break;
            if (!starPattern) beforeStar = int32_t(t - text);
            *passedStar = true;
            starPattern = ++p;
            starText = t;
            continue;
        }
        bool same;
        const char* next = p + 1;
        if (patterns && *p == '?') {
            same = true;
        } else if (patterns && *p == '[') {
            same = MatchClass(*t, p + 1, &next);
        } else {
            const char* at = p;
            if (patterns && *at == kPatternEscape && at[1]) ++at;
            same = Fold(*at, flags) == Fold(*t, flags);
            next = at + 1;
        }
        if (same) {
            p = next;
            ++t;
            continue;
        }
        if (!starPattern) {
            *count = int32_t(t - text);
            return 0;
        }
        // Back to the latest star: its rest one character further on.
        p = starPattern;
        t = ++starText;
    }
    *count = int32_t(t - text);
    return 1;
}

}  // namespace

int32_t MatchPattern(const char* text, const char* pattern, uint16_t flags, int32_t* count) {
    bool passedStar = false;
    return MatchFrom(text, pattern, flags, count, &passedStar);
}

int32_t SearchTextFrom(const uint8_t* record, int32_t start, const char* pattern, int32_t* length) {
    if (!record || !pattern || !*pattern) return -1;
    const char* text = PtrAs<const char>(LoadU32(record, TEXTEDIT_TEXT));
    if (!text || !ArenaBytesFrom(text)) return -1;
    const int32_t textLength = TextLength(text);
    if (start < 0 || start > LoadI32(record, TEXTEDIT_CAPACITY) || start > textLength) return -1;
    const uint16_t flags = LoadU16(record, TEXTEDIT_FLAGS);
    for (int32_t at = start; at < textLength; ++at) {
        int32_t n = 0;
        bool passedStar = false;
        const int32_t r = MatchFrom(text + at, pattern, flags, &n, &passedStar);
        // The text ran out, or a star's rest is nowhere in what follows: a
        // later start has less text and the same rest to find.
        if (r < 0 || (r == 0 && passedStar)) return -1;
        if (r != 1 || n < 1) continue;
        if ((flags & SEARCH_WHOLE_WORD) &&
            ((at > 0 && IsWordCharacter(text[at - 1])) || IsWordCharacter(text[at + n])))
            continue;
        *length = n;
        return at - start;
    }
    return -1;
}

void FindNextInText(uint8_t* record, const char* pattern) {
    if (!record || !pattern || !*pattern) return;
    const int32_t position = LoadI32(record, TEXTEDIT_POSITION);
    int32_t n = 0;
    const int32_t i = SearchTextFrom(record, position, pattern, &n);
    if (i < 0) {
        Notice(MSG_TEXT_NOT_FOUND, ALERT_BUTTONS_OK);
        return;
    }
    Select(record, position + i, position + i + n);
    StoreI32(record, TEXTEDIT_POSITION, position + i + 1);
}

namespace {

// One pass of find and replace from `from`: matches are taken while they lie
// before the limit (wholly inside it for the marked block, starting at or
// before it otherwise). Counts the matches; false when the user cancelled.
struct ReplaceRun {
    uint8_t* record;
    const char* pattern;
    const char* replacement;
    uint16_t flags;
    bool block;
    int32_t limit;
    int32_t found = 0;
    uint32_t answer = 0;
};

bool Before(const ReplaceRun& run, int32_t m, int32_t n) { return run.block ? m + n <= run.limit : m <= run.limit; }

bool ReplacePass(ReplaceRun& run, int32_t from) {
    uint8_t* record = run.record;
    const int32_t replacementLength = static_cast<int32_t>(std::strlen(run.replacement));
    for (;;) {
        int32_t n = 0;
        const int32_t i = SearchTextFrom(record, from, run.pattern, &n);
        if (i < 0 || !Before(run, from + i, n)) return true;
        const int32_t m = from + i;
        Select(record, m, m + n);
        ++run.found;
        StoreI32(record, TEXTEDIT_POSITION, m + 1);
        if (run.flags & SEARCH_REPLACE_ALL) {
            run.answer = RESULT_OK;
        } else {
            ChainNextDialogue();
            run.answer = static_cast<uint32_t>(RunDialogueByName(kReplaceQuestionName));
        }
        if (run.answer == RESULT_OK) {
            char* text = EditedText(record);
            const int32_t length = TextLength(text);
            const int32_t change = replacementLength - n;
            if (text && length + change < Capacity(record, text)) {
                std::memmove(text + m + replacementLength, text + m + n, static_cast<size_t>(length - m - n + 1));
                std::memcpy(text + m, run.replacement, static_cast<size_t>(replacementLength));
                Select(record, -1, -1);
                StoreI32(record, TEXTEDIT_POSITION, m + replacementLength);
                run.limit += change;
            }
        } else if (run.answer == RESULT_CANCEL) {
            return false;
        }
        from = LoadI32(record, TEXTEDIT_POSITION);
    }
}

}  // namespace

int32_t FindReplaceDialogue(uint8_t* record, const char* pattern, const char* replacement) {
    if (!record) return 0;
    const int32_t p0 = LoadI32(record, TEXTEDIT_POSITION);
    const int32_t s0 = LoadI32(record, TEXTEDIT_SEL_START), e0 = LoadI32(record, TEXTEDIT_SEL_END);
    ReplaceRun run{record, pattern, replacement ? replacement : "", LoadU16(record, TEXTEDIT_FLAGS), false, 0};
    run.block = (run.flags & SEARCH_BLOCK_ONLY) != 0;
    int32_t from = p0;
    if (run.block) {
        if (s0 < 0 || e0 < 0 || s0 == e0) return 0;
        from = s0;
        run.limit = e0;
    } else {
        run.limit = TextLength(EditedText(record));
    }
    if (!pattern || !*pattern) return 0;
    if (!ReplacePass(run, from)) return static_cast<int32_t>(RESULT_CANCEL);
    if (!run.block && p0 >= 1 && run.limit == TextLength(EditedText(record))) {
        if (AlertBox(kWrapQuestion, ALERT_WARNING, ALERT_BUTTONS_OK_CANCEL) == RESULT_OK) {
            run.limit = p0 - 1;
            if (!ReplacePass(run, 0)) return static_cast<int32_t>(RESULT_CANCEL);
        }
    }
    Notice(run.found > 0 ? MSG_TEXT_REPLACED : MSG_TEXT_NOT_FOUND, ALERT_BUTTONS_OK);
    if (run.block) {
        StoreI32(record, TEXTEDIT_POSITION, p0);
        Select(record, s0, run.limit);
        return run.limit;
    }
    return static_cast<int32_t>(run.answer);
}
