/*
 * Edits a shape's text and program, and runs the program on the shape under edit. Both editors
 * fill a zeroed work block from the section, let the text editor change it there, and write the
 * result back through ReplaceSection between the two whole-buffer journal calls of one undo step.
 * A program also has symbol and variable tables, which StoreNameRecord puts in the chunk's name
 * table, outside the edit buffer, with undo records of their own. Both kinds of write can move
 * bytes, so the section index is rebuilt afterwards and earlier pointers must be fetched again.
 */
#include "editors/shape/shape_program.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "editors/shape/shape_edit_buffer.h"
#include "editors/shape/shape_editor.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/undo.h"
#include "engine/core/undo_journal.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/text_editor.h"
#include "engine/kpl/kpl_compiler.h"
#include "engine/kpl/kpl_decompiler.h"
#include "engine/kpl/kpl_interpreter.h"
#include "engine/shape/name_table.h"
#include "engine/shape/shape_data.h"
#include "engine/shape/shape_index.h"
#include "engine/shell_services.h"

namespace {

constexpr int32_t kTitleSize = 64;
constexpr int32_t kStatusSize = 160;
constexpr char kLastBlank = 32;  // characters up to this one are passed over to reach an error
constexpr int32_t kEmptyProgramLength = T_SHAPESECTION::kHeadSize + 1;
constexpr int32_t kAlertTypeStop = 3;
constexpr int32_t kAlertButtonsOk = 1;

// Engine blocks that live while one command runs.
struct Block {
    // The block starts zeroed, so a shorter text copied into it is still terminated. p stays null
    // when the allocation fails, and callers must test it before use.
    explicit Block(int32_t size) : p(static_cast<uint8_t*>(AllocMemory(size))) {
        if (p) std::memset(p, 0, size_t(size));
    }
    ~Block() {
        if (p) FreeMemory(p);
    }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    uint8_t* p;
};
// Both editors declare this after their blocks, so it is destroyed first and the record goes
// before the text and title buffers it was made on.
struct EditRecord {
    uint8_t* record = nullptr;
    ~EditRecord() { FreeTextEditRecord(record); }
};

uint8_t* Sec(int32_t type) { return gShapeEditSections[type]; }
int32_t SecLength(const uint8_t* s) { return LoadU16(s, T_SHAPESECTION::kLength); }
// Returns -1 with no shape under edit, which NameRecord and EditShapeProgram both turn away.
int32_t ShapeNumber() { return gShapeEditObject ? LoadI16(gShapeEditObject, OBJ_SHAPE) : -1; }
uint8_t* ChunkEnd() { return gShapeBlock + gShapeBlockUsed; }

// The result points into the chunk itself, so it holds only until the next resize of the chunk;
// look the record up again after that.
uint8_t* NameRecord(int32_t n, uint16_t kind) {
    if (n < 0 || !gShapeNameTable || !gShapeBlock) return nullptr;
    return NameTableFind(gShapeNameTable, ChunkEnd(), uint16_t(n), kind);
}

// Replaces the section of `type` in the edit buffer by `bytes` (journalled by
// the caller's whole-buffer records); false when the buffer has no room.
bool ReplaceSection(int32_t type, const uint8_t* bytes, int32_t length) {
    uint8_t* s = Sec(type);
    if (!s) return false;
    // Both lengths include the section head, since SecLength reads the stored length, which counts
    // it. The index is rebuilt only on success, because a refused replacement leaves the sections
    // where they were.
    if (!ReplaceShapeBufferBytes(s, length, SecLength(s), bytes)) return false;
    IndexCurrentShapeSections();
    return true;
}

// The compiled table `table` (its length word at +2) in place of the shape's
// record of `kind`: removed when shorter than the minimum; else replacing
// it, or inserted after the shape's name record. Journalled in the names.
void StoreNameRecord(int32_t n, uint16_t kind, const uint8_t* table, int32_t room) {
    // The length word comes from the table itself, so it is capped at the room the caller's buffer
    // has. A room of 0 forces the length to 0 and thus removes the record, whatever the table
    // holds.
    const int32_t length = std::min<int32_t>(LoadU16(table, T_NAMERECORD::kLength), room);
    uint8_t* old = NameRecord(n, kind);
    const int32_t oldLength = old ? LoadU16(old, T_NAMERECORD::kLength) : 0;
    const uint8_t* end = gShapeBlock + gShapeBlockCapacity;
    if (length < kShapeProgramTableMinimum) {
        if (!old) return;
        // The old bytes must be journalled before the resize, which overwrites them.
        SaveUndoBytes(UNDO_GROUP_SHAPE, UNDO_KIND_SHAPE_NAMES, oldLength, 0, old);
        ResizeShapeBlock(old, 0, oldLength, const_cast<uint8_t*>(end), nullptr);
    } else {
        // Kind and length are stamped on a copy, so the caller's table stays as the compiler left
        // it and the stored length word always matches the bytes inserted.
        std::vector<uint8_t> copy(table, table + length);
        StoreU16(copy.data(), T_NAMERECORD::kKind, kind);
        StoreU16(copy.data(), T_NAMERECORD::kLength, uint16_t(length));
        uint8_t* at = old;
        if (!at) {
            uint8_t* name = NameRecord(n, NAME_KIND_SHAPE);
            if (!name) return;
            // With no old record, oldLength is 0 and the resize is a pure insertion directly
            // behind the name record. Without a name record there is no place to insert, and the
            // table is dropped.
            at = name + LoadU16(name, T_NAMERECORD::kLength);
        }
        SaveUndoBytes(UNDO_GROUP_SHAPE, UNDO_KIND_SHAPE_NAMES, oldLength, length, at);
        ResizeShapeBlock(at, length, oldLength, const_cast<uint8_t*>(end), copy.data());
    }
    IndexShapeBlock();
    IndexCurrentShapeSections();
}

void LineAndColumn(const char* text, int32_t at, int32_t* line, int32_t* column) {
    *line = 1, *column = 1;
    for (int32_t i = 0; i < at && text[i]; ++i) {
        if (text[i] == '\n') ++*line, *column = 1;
        else if (text[i] != '\r') ++*column;
    }
}

}  // namespace

void EditShapeText() {
    const uint8_t* section = Sec(SHAPE_SECTION_TEXT);
    if (!section) return;
    Block buffer(kShapeTextBufferSize), title(kTitleSize);
    if (!buffer.p || !title.p) {
        AlertBox(Msg(MSG_OUT_OF_MEMORY), ALERT_ERROR, ALERT_BUTTONS_OK);
        return;
    }
    // Copies head and text together, so that the same block can later be handed to ReplaceSection
    // as a complete section. The cap keeps the last byte of the block zero.
    std::memcpy(buffer.p, section, size_t(std::min(SecLength(section), kShapeTextBufferSize - 1)));
    char* text = reinterpret_cast<char*>(buffer.p + T_SHAPESECTION::kData);
    text[kShapeTextCapacity] = 0;
    FormatCheckedInto(reinterpret_cast<char*>(title.p), kTitleSize, Msg(MSG_TEXT_EDIT_TITLE), {});
    EditRecord edit;
    edit.record = NewTextEditRecord(reinterpret_cast<char*>(title.p), text, kShapeTextCapacity, 0);
    if (!edit.record) {
        AlertBox(Msg(MSG_OUT_OF_MEMORY), ALERT_ERROR, ALERT_BUTTONS_OK);
        return;
    }
    if (uint32_t(RunTextEditor(edit.record)) != RESULT_OK) return;
    // The stored length counts the head, the characters and the closing zero: a text of 10
    // characters takes the head size plus 11 bytes.
    const int32_t length = int32_t(strnlen(text, kShapeTextCapacity)) + T_SHAPESECTION::kHeadSize + 1;
    text[length - T_SHAPESECTION::kHeadSize - 1] = 0;
    StoreI16(buffer.p, T_SHAPESECTION::kType, SHAPE_SECTION_TEXT);
    StoreU16(buffer.p, T_SHAPESECTION::kLength, uint16_t(length));
    BeginUndoStep();
    JournalShapeBufferBefore();
    const bool done = ReplaceSection(SHAPE_SECTION_TEXT, buffer.p, length);
    JournalShapeBufferAfter();
    RecordUndoStepHeader(0);
    if (!done) {
        // The step is closed with its header first and then taken back as a whole, so a refused
        // text leaves no step behind and the modified flag is not set.
        RollBackUndoStep(UNDO_GROUP_SHAPE);
        if (!gShapeScriptMode) AlertBox(Msg(MSG_SHAPE_TOO_LONG), ALERT_ERROR, ALERT_BUTTONS_OK);
        return;
    }
    gShapeEditModified = 1;
    RedrawShapeEditor(1);
}

void EditShapeProgram() {
    const int32_t n = ShapeNumber();
    const uint8_t* section = Sec(SHAPE_SECTION_PROGRAM);
    if (!section || n < 0) return;
    Block textBlock(kShapeProgramTextSize), tables(kShapeProgramTableSize), code(kShapeProgramCodeSize),
        strings(kTitleSize + kStatusSize);
    if (!textBlock.p || !tables.p || !code.p || !strings.p) {
        AlertBox(Msg(MSG_OUT_OF_MEMORY), ALERT_ERROR, ALERT_BUTTONS_OK);
        return;
    }
    gKplCompileErrorOffset = 0;
    char* text = reinterpret_cast<char*>(textBlock.p);
    char* title = reinterpret_cast<char*>(strings.p);
    char* status = title + kTitleSize;
    gKplInstructionStart = nullptr;
    const int32_t codeLength = SecLength(section) - T_SHAPESECTION::kHeadSize;
    const int32_t r = DecompileKpl(section + T_SHAPESECTION::kData, std::max(0, codeLength), text,
                                   kShapeProgramTextCapacity, NameRecord(n, NAME_KIND_PROGRAM_SYMBOLS),
                                   NameRecord(n, NAME_KIND_PROGRAM_VARIABLES));
    // A failure shows either as a negative result or as the message text written in place of a
    // program. Stopping here keeps that message from being edited and compiled as if it were
    // source.
    if (r < 0 || std::strcmp(text, Msg(MSG_KPL_CANNOT_DECOMPILE)) == 0) {
        AlertBox(Msg(MSG_PROGRAM_NOT_SHOWABLE), kAlertTypeStop, kAlertButtonsOk);
        return;
    }
    FormatCheckedInto(title, kTitleSize, Msg(MSG_PROGRAM_EDIT_TITLE), {});
    EditRecord edit;
    edit.record = NewTextEditRecord(title, text, kShapeProgramTextCapacity, kShapeProgramEditFlags);
    if (!edit.record) {
        AlertBox(Msg(MSG_OUT_OF_MEMORY), ALERT_ERROR, ALERT_BUTTONS_OK);
        return;
    }
    bool changed = false;
    // The loop repeats only after a compile error. The same edit record and text buffer are used
    // again, so the user goes on from the text as typed.
    for (;;) {
        const uint32_t answer = uint32_t(RunTextEditor(edit.record));
        if (answer == kTextEditClose) {
            // Remove the program.
            BeginUndoStep();
            // Room 0 makes both calls remove their record; the contents of tables.p do not matter.
            StoreNameRecord(n, NAME_KIND_PROGRAM_SYMBOLS, tables.p, 0);
            StoreNameRecord(n, NAME_KIND_PROGRAM_VARIABLES, tables.p, 0);
            // A section head with its type and length, followed by a single zero byte, which
            // RebuildShapeFromProgram takes as no program to run.
            const uint8_t empty[kEmptyProgramLength] = {uint8_t(SHAPE_SECTION_PROGRAM), 0, kEmptyProgramLength, 0, 0};
            JournalShapeBufferBefore();
            ReplaceSection(SHAPE_SECTION_PROGRAM, empty, kEmptyProgramLength);
            JournalShapeBufferAfter();
            RecordUndoStepHeader(0);
            changed = true;
            break;
        }
        if (answer != RESULT_OK) break;
        uint8_t* variables = tables.p;
        uint8_t* symbols = tables.p + kShapeProgramSymbolsAt;
        // Both length words are cleared before each attempt, so a table the compiler does not fill
        // reads as shorter than the minimum and is not stored, even after an earlier failed
        // attempt.
        StoreU16(variables, T_NAMERECORD::kLength, 0);
        StoreU16(symbols, T_NAMERECORD::kLength, 0);
        const int32_t length = int32_t(strnlen(text, kShapeProgramTextCapacity));
        // The code goes in behind the space for the section head. The two tables share one block
        // of 4096 bytes: variables get the first 1024, symbols the remaining 3072.
        const int32_t L = CompileKpl(text, length, code.p + T_SHAPESECTION::kHeadSize,
                                     kShapeProgramCodeSize - T_SHAPESECTION::kHeadSize, symbols,
                                     kShapeProgramTableSize - kShapeProgramSymbolsAt, variables, kShapeProgramSymbolsAt);
        if (L < 0) {
            // The offset is clamped to the text, then moved past blanks and line ends, so the
            // caret lands on the next visible character. The test for >= 0 stops the skip at
            // characters that are negative where char is signed.
            int32_t at = std::clamp(gKplCompileErrorOffset, 0, length);
            while (at < length && text[at] >= 0 && text[at] <= kLastBlank) ++at;
            int32_t line = 0, column = 0;
            LineAndColumn(text, at, &line, &column);
            FormatCheckedInto(status, kStatusSize, Msg(MSG_FMT_COMPILE_ERROR), {-L, KplCompileErrorText(-L), line, column});
            SetTextEditMessage(edit.record, status, nullptr, nullptr);
            InitTextEditRange(edit.record, at, -1, -1);
            continue;
        }
        // A text of nothing but blanks and comments is the empty program.
        int32_t codeBytes = L;
        if (codeBytes == 0) code.p[T_SHAPESECTION::kHeadSize] = 0, codeBytes = 1;
        StoreI16(code.p, T_SHAPESECTION::kType, SHAPE_SECTION_PROGRAM);
        StoreU16(code.p, T_SHAPESECTION::kLength, uint16_t(codeBytes + T_SHAPESECTION::kHeadSize));
        BeginUndoStep();
        // StoreNameRecord inserts new tables behind the shape's name record, so a nameless shape
        // is given a default name first. The chunk is then indexed again for the lookups that
        // follow.
        if (!NameRecord(n, NAME_KIND_SHAPE)) {
            char name[T_SHAPENAME::kNameSize];
            FormatCheckedInto(name, sizeof name, Msg(MSG_SHAPE_PROGRAM_NAME), {n});
            WriteShapeSlotName(n, name);
            std::memcpy(gShapeEditName, name, sizeof name);
            IndexShapeBlock();
            IndexCurrentShapeSections();
        }
        // When neither record exists yet, both are inserted directly behind the name, so the
        // variables, stored second, end up in front of the symbols.
        StoreNameRecord(n, NAME_KIND_PROGRAM_SYMBOLS, symbols, kShapeProgramTableSize - kShapeProgramSymbolsAt);
        StoreNameRecord(n, NAME_KIND_PROGRAM_VARIABLES, variables, kShapeProgramSymbolsAt);
        JournalShapeBufferBefore();
        const bool done = ReplaceSection(SHAPE_SECTION_PROGRAM, code.p, codeBytes + T_SHAPESECTION::kHeadSize);
        JournalShapeBufferAfter();
        RecordUndoStepHeader(0);
        if (!done && !gShapeScriptMode) AlertBox(Msg(MSG_SHAPE_TOO_LONG), ALERT_ERROR, ALERT_BUTTONS_OK);
        changed = true;
        break;
    }
    if (changed) gShapeEditModified = 1;
    RedrawShapeEditor(1);
}

void RebuildShapeFromProgram() {
    const uint8_t* section = Sec(SHAPE_SECTION_PROGRAM);
    // A first code byte of 0 marks the empty program, the form EditShapeProgram stores for a
    // removed program or one of blanks and comments.
    if (!section || SecLength(section) <= T_SHAPESECTION::kHeadSize || section[T_SHAPESECTION::kData] == 0) return;
    const int32_t length = SecLength(section) - T_SHAPESECTION::kHeadSize;
    Block copy(length);
    if (!copy.p) {
        AlertBox(Msg(MSG_OUT_OF_MEMORY), ALERT_ERROR, ALERT_BUTTONS_OK);
        return;
    }
    // The program may change its own section while it runs.
    std::memcpy(copy.p, section + T_SHAPESECTION::kData, size_t(length));
    // Taken before the run, since this copy is the only record of the old state while undo
    // recording is off.
    const std::vector<uint8_t> before(gShapeEditBuffer, gShapeEditBuffer + gShapeEditUsed);
    // The program's many small edits are not recorded one by one; no step is
    // open while it runs, so that a command it runs that takes back its own
    // step cannot take back this one.
    DisableUndoRecording(1);
    gShapeScriptMode = 1;
    RunKplProgram(copy.p, length);
    gShapeScriptMode = 0;
    DisableUndoRecording(0);
    // A program that left the editor leaves nothing more to do here.
    if (!gShapeEditBuffer || !gShapeEditObject) return;
    const std::vector<uint8_t> after(gShapeEditBuffer, gShapeEditBuffer + gShapeEditUsed);
    // One step: the buffer as it was, then as the program left it.
    std::memcpy(gShapeEditBuffer, before.data(), before.size());
    gShapeEditUsed = int32_t(before.size());
    BeginUndoStep();
    JournalShapeBufferBefore();
    std::memcpy(gShapeEditBuffer, after.data(), after.size());
    gShapeEditUsed = int32_t(after.size());
    // The program's result is in place again, so the section pointers must be found anew in it
    // before the redraw.
    IndexCurrentShapeSections();
    JournalShapeBufferAfter();
    RecordUndoStepHeader(0);
    // Writes through references change the buffer without a command.
    if (before != after) gShapeEditModified = 1;
    RedrawShapeEditor(1);
}
