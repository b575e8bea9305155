#include "editors/world/world_program_attributes.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "editors/world/world_create.h"
#include "editors/world/world_mode_state.h"
#include "editors/world/world_file_commands.h"
#include "editors/world/world_subtree_copy.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/undo.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/text_editor.h"
#include "engine/kpl/kpl_compiler.h"
#include "engine/kpl/kpl_decompiler.h"
#include "engine/kpl/kpl_interpreter.h"
#include "engine/shape/name_table.h"
#include "engine/shape/shape_data.h"
#include "engine/shell_services.h"
#include "engine/world_editor_services.h"

namespace {

constexpr int32_t kTitleSize = 81;
constexpr int32_t kStatusSize = 256;
constexpr uint16_t kTextEditFlags = 256;  // the record's caller bit: a program's or a text's edit
constexpr int32_t kProgramHead = 4;
constexpr int32_t kTriggerHead = 6;
constexpr int32_t kTextAt = 4;
constexpr uint8_t kLastBlankByte = 32;  // bytes at or below this (taken as signed) are blanks

// The texts the record refers to: they must lie in an engine block.
struct T_TEXTEDITSTRINGS {
    char title[kTitleSize];
    char status[kStatusSize];
};

struct EditState {
    uint8_t* buffer = nullptr;  // programs: the text buffer
    uint8_t* record = nullptr;  // the text-edit record
    T_TEXTEDITSTRINGS* strings = nullptr;
    char* text = nullptr;
};
EditState sEdit;

uint32_t Alert(int32_t message) { return AlertBox(Msg(message), ALERT_ERROR, ALERT_BUTTONS_OK); }

int32_t HeadSize(int32_t type) { return type == ATTR_PROGRAM ? kProgramHead : kTriggerHead; }

// Line and column (from 1) of `offset` in the text; CR LF, a lone CR and LF each end a line.
void LineAndColumn(const char* text, int32_t offset, int32_t* line, int32_t* column) {
    *line = 1;
    int32_t start = 0;
    for (int32_t i = 0; i < offset; ++i) {
        if (text[i] == '\r' && text[i + 1] == '\n' && i + 1 < offset) ++i;
        if (text[i] == '\r' || text[i] == '\n') {
            ++*line;
            start = i + 1;
        }
    }
    *column = offset - start + 1;
}

// Saves the change for undo and makes it; false when memory ran out.
bool ChangeRecordList(uint8_t* at, int32_t newLength, int32_t oldLength, const uint8_t* source) {
    SaveUndoBytes(UNDO_GROUP_WORLD, UNDO_KIND_WORLD_RECORDS, oldLength, newLength, at);
    ReplaceInRecordList(at, newLength, oldLength, source);
    return !gOutOfMemoryFlag;
}

// One compiled name record for the group (empty: the object's record of
// that kind goes), its kind word set to the kind.
struct T_NAMECHANGE {
    uint16_t kind;
    std::string bytes;
};
T_NAMECHANGE Change(uint16_t kind, const uint8_t* compiled, int32_t length) {
    T_NAMECHANGE c{kind, {}};
    if (compiled && length > kEmptyNameRecord) {
        c.bytes.assign(reinterpret_cast<const char*>(compiled), size_t(length));
        StoreU16(reinterpret_cast<uint8_t*>(c.bytes.data()), T_NAMERECORD::kKind, kind);
    }
    return c;
}

// The object's name group rewritten with the two changes: a record of a
// changed kind is replaced where it stands (or dropped); a new one goes in
// right after the name record, the second one given ahead of the first.
// One change of the list, saved for undo as one record (a redo replays the
// records of a step newest first, so a group and what goes into it must not
// be two records). An object without a name group gets one ("Object[n]"),
// first among the object groups. False when memory ran out or the list is
// damaged.
bool RewriteNameGroup(int16_t object, const T_NAMECHANGE (&changes)[2]) {
    uint8_t* group = gWorldRecordList ? FindObjectRecord(uint16_t(object), NAME_KIND_OBJECT) : nullptr;
    std::string old, fresh;
    uint8_t* at = nullptr;
    if (group) {
        uint8_t* end = NameGroupEnd(group);
        if (!end) return false;
        at = group;
        old.assign(reinterpret_cast<const char*>(group), size_t(end - group));
    } else {
        bool any = false;
        for (const T_NAMECHANGE& c : changes) any = any || !c.bytes.empty();
        if (!any) return true;
        if (!MakeRecordList(true)) return false;
        at = FirstObjectGroup();
        if (!at) return false;
        uint8_t made[kNewNameGroupSize];
        FillNameGroup(made, object, DefaultObjectName(object).c_str());
        old.assign(reinterpret_cast<const char*>(made), size_t(T_SHAPENAME::kSize));
    }
    bool placed[2] = {false, false};
    for (size_t q = 0; q + T_NAMERECORD::kHeadSize <= old.size();) {
        const uint8_t* r = reinterpret_cast<const uint8_t*>(old.data() + q);
        const uint16_t kind = LoadU16(r, T_NAMERECORD::kKind), length = LoadU16(r, T_NAMERECORD::kLength);
        if (length < T_NAMERECORD::kHeadSize || length > old.size() - q) return false;
        bool replaced = false;
        for (int i = 0; i < 2; ++i)
            if (kind == changes[i].kind) {
                if (!placed[i]) fresh += changes[i].bytes;
                placed[i] = replaced = true;
            }
        if (!replaced) fresh.append(old, q, length);
        q += length;
    }
    // Records of kinds the group did not hold: right after the name record.
    std::string inserts;
    for (int i : {0, 1})
        if (!placed[i]) inserts += changes[i].bytes;
    const size_t nameEnd = LoadU16(reinterpret_cast<const uint8_t*>(fresh.data()), T_NAMERECORD::kLength);
    fresh.insert(std::min(nameEnd, fresh.size()), inserts);
    const char endMark[2] = {char(0xFF), char(0xFF)};
    if (!group) fresh.append(endMark, sizeof endMark);
    const int32_t oldLength = group ? int32_t(old.size()) : 0;
    if (group && fresh == old) return true;
    return ChangeRecordList(at, int32_t(fresh.size()), oldLength, reinterpret_cast<const uint8_t*>(fresh.data()));
}

// The length of a compiled name record, 0 when it does not lie within `room`.
int32_t CompiledLength(const uint8_t* record, int32_t room) {
    const int32_t length = LoadU16(record, T_NAMERECORD::kLength);
    return length <= room ? length : 0;
}

bool PrepareProgram(int16_t type, uint8_t* block, int16_t object) {
    sEdit.buffer = static_cast<uint8_t*>(AllocMemory(kProgramTextBufferSize));
    if (!sEdit.buffer) {
        Alert(MSG_OUT_OF_MEMORY);
        return false;
    }
    std::memset(sEdit.buffer, 0, kProgramTextBufferSize);
    uint16_t namesKind = 0, symbolsKind = 0;
    ProgramNameKinds(type, &namesKind, &symbolsKind);
    const int32_t head = HeadSize(type);
    const int32_t length = LoadU16(block, ATTRHEAD_LENGTH);
    const uint8_t* symbols = gWorldRecordList ? FindObjectRecord(uint16_t(object), symbolsKind) : nullptr;
    const uint8_t* names = gWorldRecordList ? FindObjectRecord(uint16_t(object), namesKind) : nullptr;
    gKplInstructionStart = nullptr;
    char* text = reinterpret_cast<char*>(sEdit.buffer + kProgramTextAt);
    const int32_t r = DecompileKpl(block + head, length > head ? length - head : 0, text,
                                   kDecompilerWorkAt - kProgramTextAt, symbols, names);
    if (r < 0 || std::strcmp(text, Msg(MSG_KPL_CANNOT_DECOMPILE)) == 0) {
        Alert(MSG_PROGRAM_NOT_SHOWABLE);
        return false;
    }
    sEdit.text = text;
    FormatCheckedInto(sEdit.strings->title, kTitleSize, Msg(MSG_PROGRAM_EDIT_TITLE + (type == ATTR_PROGRAM ? 0 : type - 7)), {});
    // The text may grow to the end of the buffer.
    sEdit.record = NewTextEditRecord(sEdit.strings->title, text, kProgramTextBufferSize - kProgramTextAt - 1, kTextEditFlags);
    return sEdit.record != nullptr;
}

bool PrepareText(uint8_t* block) {
    FormatCheckedInto(sEdit.strings->title, kTitleSize, Msg(MSG_TEXT_EDIT_TITLE), {});
    char* text = reinterpret_cast<char*>(block + kTextAt);
    // The record's text ends inside it; the block's room after the head holds the edit.
    const int32_t length = LoadU16(block, ATTRHEAD_LENGTH);
    block[length > kTextAt ? length - 1 : kTextAt] = 0;
    sEdit.text = text;
    sEdit.record = NewTextEditRecord(sEdit.strings->title, text, kAttributeBlockRoom - kTextAt - 1, kTextEditFlags);
    return sEdit.record != nullptr;
}

}  // namespace

bool IsProgramAttribute(int32_t type) {
    return type == ATTR_PROGRAM || type == ATTR_LOCAL_TRIGGER_PROGRAM || type == ATTR_GLOBAL_TRIGGER_PROGRAM;
}
bool IsTextAttribute(int32_t type) { return IsProgramAttribute(type) || type == ATTR_TEXT; }

bool ProgramNameKinds(int32_t type, uint16_t* names, uint16_t* symbols) {
    switch (type) {
        case ATTR_PROGRAM: *names = OBJREC_PROGRAM_NAMES, *symbols = OBJREC_PROGRAM_SYMBOLS; return true;
        case ATTR_LOCAL_TRIGGER_PROGRAM:
            *names = OBJREC_LOCAL_TRIGGER_NAMES, *symbols = OBJREC_LOCAL_TRIGGER_SYMBOLS;
            return true;
        case ATTR_GLOBAL_TRIGGER_PROGRAM:
            *names = OBJREC_GLOBAL_TRIGGER_NAMES, *symbols = OBJREC_GLOBAL_TRIGGER_SYMBOLS;
            return true;
        default: return false;
    }
}

bool PrepareTextAttribute(int16_t type, uint8_t* block, int16_t object) {
    EndTextAttributeEdit();
    sEdit.strings = static_cast<T_TEXTEDITSTRINGS*>(AllocMemory(sizeof(T_TEXTEDITSTRINGS)));
    if (!sEdit.strings) {
        Alert(MSG_OUT_OF_MEMORY);
        return false;
    }
    std::memset(sEdit.strings, 0, sizeof(T_TEXTEDITSTRINGS));
    const bool ready = IsProgramAttribute(type) ? PrepareProgram(type, block, object) : PrepareText(block);
    if (!ready) EndTextAttributeEdit();
    return ready;
}

uint32_t RunTextAttributePass() {
    if (gLinkEditFlag) return uint32_t(RunLinkDialogue(sEdit.record));
    return uint32_t(RunTextEditor(sEdit.record));
}

bool CompileTextAttribute(int16_t type, uint8_t* block) {
    if (!sEdit.text) return false;
    if (type == ATTR_TEXT) {
        const int32_t n = int32_t(strnlen(sEdit.text, size_t(kAttributeBlockRoom - kTextAt - 1)));
        sEdit.text[n] = 0;
        StoreU16(block, ATTRHEAD_LENGTH, uint16_t((n + kTextAt + 1 + 1) & ~1));
        return true;
    }
    uint8_t* names = gWorldEditBuffer;
    if (!names) return false;
    StoreU16(names, kCompiledNamesAt + T_NAMERECORD::kLength, 0);
    StoreU16(names, kCompiledSymbolsAt + T_NAMERECORD::kLength, 0);
    const int32_t head = HeadSize(type);
    const int32_t length = int32_t(strnlen(sEdit.text, size_t(kDecompilerWorkAt - kProgramTextAt)));
    const int32_t r = CompileKpl(sEdit.text, length, block + head, kAttributeBlockRoom - head, names + kCompiledSymbolsAt,
                                 kWorldEditBufferSize - kCompiledSymbolsAt, names + kCompiledNamesAt,
                                 kCompiledSymbolsAt - kCompiledNamesAt);
    if (r < 0) {
        // The caret goes past the blanks in front of the error, never past the text.
        int32_t at = gKplCompileErrorOffset < 0 ? 0 : gKplCompileErrorOffset > length ? length : gKplCompileErrorOffset;
        while (at < length && int8_t(sEdit.text[at]) <= int8_t(kLastBlankByte)) ++at;
        int32_t line = 0, column = 0;
        LineAndColumn(sEdit.text, at, &line, &column);
        FormatCheckedInto(sEdit.strings->status, kStatusSize, Msg(MSG_FMT_COMPILE_ERROR),
                          {-r, KplCompileErrorText(-r), line, column});
        SetTextEditMessage(sEdit.record, sEdit.strings->status, nullptr, nullptr);
        InitTextEditRange(sEdit.record, at, -1, -1);
        return false;
    }
    // A text of nothing but blanks and comments is the empty program: one zero byte.
    int32_t code = r;
    if (code == 0) block[head] = 0, code = 1;
    StoreU16(block, ATTRHEAD_LENGTH, uint16_t(head + code));
    SetTextEditMessage(sEdit.record, nullptr, nullptr, nullptr);
    return true;
}

bool StoreProgramNames(int16_t type, int16_t object) {
    uint16_t namesKind = 0, symbolsKind = 0;
    if (!ProgramNameKinds(type, &namesKind, &symbolsKind) || !gWorldEditBuffer) return true;
    const uint8_t* names = gWorldEditBuffer + kCompiledNamesAt;
    const uint8_t* symbols = gWorldEditBuffer + kCompiledSymbolsAt;
    const T_NAMECHANGE changes[2] = {
        Change(namesKind, names, CompiledLength(names, kCompiledSymbolsAt - kCompiledNamesAt)),
        Change(symbolsKind, symbols, CompiledLength(symbols, kWorldEditBufferSize - kCompiledSymbolsAt))};
    return RewriteNameGroup(object, changes);
}

bool SetProgramNames(int16_t type, int16_t object, const uint8_t* names, int32_t namesLength, const uint8_t* symbols,
                     int32_t symbolsLength) {
    uint16_t namesKind = 0, symbolsKind = 0;
    if (!ProgramNameKinds(type, &namesKind, &symbolsKind)) return true;
    const T_NAMECHANGE changes[2] = {Change(namesKind, names, names ? namesLength : 0),
                                     Change(symbolsKind, symbols, symbols ? symbolsLength : 0)};
    return RewriteNameGroup(object, changes);
}

bool RemoveProgramNames(int16_t type, int16_t object) {
    uint16_t namesKind = 0, symbolsKind = 0;
    if (!ProgramNameKinds(type, &namesKind, &symbolsKind)) return true;
    const T_NAMECHANGE changes[2] = {Change(namesKind, nullptr, 0), Change(symbolsKind, nullptr, 0)};
    return RewriteNameGroup(object, changes);
}

void EndTextAttributeEdit() {
    FreeTextEditRecord(sEdit.record);
    if (sEdit.buffer) FreeMemory(sEdit.buffer);
    if (sEdit.strings) FreeMemory(sEdit.strings);
    sEdit = EditState{};
}

uint8_t* TextAttributeRecord() { return sEdit.record; }
