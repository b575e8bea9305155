/*
 * Stops a running script before an instruction, shows its state in a dialogue and waits for an
 * answer that lets it go on. KplDebugCheck first asks PassesWithoutStopping whether the stepping
 * mode lets the instruction through; if not, it allocates a debug block and a text area, and
 * Converse alternates between Show, which refills both, and acting on the dialogue's answer.
 * Browsing answers move only the displayed position and leave gKplIP alone. Stepping answers leave
 * a mode and its target in globals, which the following checks read until the condition ends.
 */
#include "engine/kpl/kpl_debugger.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/engine_state.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/resources.h"
#include "engine/kpl/kpl_decompiler.h"
#include "engine/kpl/kpl_interpreter.h"
#include "engine/kpl/kpl_keywords.h"
#include "engine/kpl/kpl_local.h"
#include "engine/kpl/kpl_scheduler.h"
#include "engine/kpl/kpl_values.h"
#include "engine/shell_services.h"

// While this is not KPLDBGMODE_STOP, instructions pass under the mode's own condition;
// PassesWithoutStopping sets it back to STOP when that condition ends.
int16_t gKplDebugMode;
// Checks still to be passed unseen. One is used up at a time, and only after the mode's own
// condition has ended.
int16_t gKplDebugSkip;
// The scroll positions live outside the debug block because the block is freed after each stop;
// Show copies them in and Converse reads them back.
int16_t gKplDebugStackScroll;
// Counts four units to a variable row, so Inspect divides it by 4 to find the first visible
// variable.
int16_t gKplDebugVarScroll;

namespace {

// ---- the text area: fixed fields for every text the debug block points at ---------------------
constexpr int32_t kInstructionField = 40;
constexpr int32_t kStackField = 48;
constexpr int32_t kVariableField = 96;
constexpr int32_t kDeclarationField = 64;
// Byte offsets into sTextArea. The four bytes at TEXT_EMPTY are never written after clearing, so
// unused slots can point there and read as an empty string. The instruction field starts at 4, the
// declaration at 4 + 40 = 44 and the stack texts at 44 + 64 = 108.
enum : int32_t {
    TEXT_EMPTY = 0,
    TEXT_INSTRUCTION = 4,
    TEXT_DECLARATION = TEXT_INSTRUCTION + kInstructionField,
    TEXT_STACK = TEXT_DECLARATION + kDeclarationField,
    TEXT_VARIABLES = TEXT_STACK + kKplDebugStackSlots * kStackField,
    TEXT_AREA_SIZE = TEXT_VARIABLES + kKplDebugVariableSlots * kVariableField,
};
// Lives, like the debug block, while the debugger is stopped.
uint8_t* sTextArea;
// Step over: the stack depth and the call nesting it runs back to.
int16_t sOverDepth;
int16_t sOverCalls;

// Valid only during a stop, while sTextArea is allocated.
char* TextField(int32_t offset) { return reinterpret_cast<char*>(sTextArea + offset); }

// Opcodes that are never a stopping point, and those that browsing skips.
bool NeverStops(int32_t op) {
    switch (op) {
        case KPLOP_ENDIF: case KPLOP_DO: case KPLOP_ENDWHILE: case KPLOP_NEXT: case KPLOP_DEFVAR:
        case KPLOP_INIT: case KPLOP_DROP: case KPLOP_DEREF:
            return true;
        default:
            return false;
    }
}
// Takes the literal before it as a variable number; InstructionText shows the two as one name, and
// browsing therefore never halts on this half of the pair.
constexpr int32_t kOpVar = 142;
bool BrowsingSkips(int32_t op) { return NeverStops(op) || op == kOpVar; }
// A DROP is accepted as the start of a statement when walking back but refused when walking
// forward; the other opcodes refused here are refused both ways.
bool NotAStatementStart(int32_t op, bool forward) {
    return (NeverStops(op) && (forward || op != KPLOP_DROP)) || op == kOpVar;
}

// ---- the running code -------------------------------------------------------------------------
uint8_t* CodeStart() { return KplCodeStart(); }
uint8_t* CodeEnd() { return KplCodeEnd(); }
bool InCode(const uint8_t* p) { return p && p >= CodeStart() && p < CodeEnd(); }

// The opcode at p (two-byte forms joined), -1 outside the code.
int32_t OpcodeAt(const uint8_t* p) {
    if (!InCode(p)) return -1;
    int32_t b = *p;
    if (b < KPLOP_TWO_BYTE) return b;
    // A two-byte prefix in the last byte of the code has no second byte to read.
    if (p + 1 >= CodeEnd()) return -1;
    // A first byte of 252 followed by 3 joins to (252 - 251) * 256 + 3 = 259, above the one-byte
    // codes.
    return (b - 251) * 256 + p[1];
}

// The instruction after p, or null when p is the last one (or damaged).
uint8_t* NextInstruction(uint8_t* p) {
    if (!InCode(p)) return nullptr;
    int32_t n = KplInstructionLengthIn(p, CodeEnd() - p);
    // A length of zero or less would keep a walk from advancing, and one that reaches the end
    // exactly means p was the last instruction. Both give null, which the walking loops take as
    // their end.
    if (n <= 0 || n >= CodeEnd() - p) return nullptr;
    return p + n;
}

// An instruction whose keyword gives no result ends a statement.
bool EndsStatement(int32_t op) {
    // An opcode without a keyword record ends no statement.
    const uint8_t* r = FindKplKeywordByOpcode(op);
    return r && KplKeywordResults(r) == 0;
}

// ---- names ------------------------------------------------------------------------------------
// The program owner's variable names and the first name number of the
// declaration block in scope (names are numbered through the program's parts).
struct Names {
    const uint8_t* record = nullptr;
    // Cut to the entries that fit in the record, so loops over it stay inside.
    int32_t count = 0;
    // The sum of the variable counts of all earlier declaration blocks; a local number plus this
    // is the number used in the names record.
    int32_t base = 0;
};

// gKplRunKind belongs to the current object. When the program's owner is another object, its names
// and comments are looked up as those of an ordinary program.
uint16_t RunKind() { return gKplProgramOwner == gCurrentObjectNumber ? gKplRunKind : uint16_t(ATTR_PROGRAM); }

// Without a usable names record the result still carries the base, so variables can be shown by
// number.
Names FindNames() {
    Names n;
    uint8_t* rec = FindObjectRecord(gKplProgramOwner, KplNamesRecordKind(RunKind()));
    if (rec) {
        int32_t len = LoadU16(rec, KPLNAMES_LENGTH);
        if (len >= KPLNAMES_ENTRIES) {
            n.record = rec;
            n.count = LoadI16(rec, KPLNAMES_COUNT);
            // The stored count is not relied on alone: it is limited to the whole entries the
            // record's length leaves room for.
            int32_t room = (len - KPLNAMES_ENTRIES) / KPLNAMES_ENTRY_SIZE;
            if (n.count > room) n.count = room;
            if (n.count < 0) n.count = 0;
        }
    }
    // Variables of the blocks before the one in scope come first.
    if (gKplLocalFrame) {
        int32_t steps = 0;
        // Walks the code from its start, adding up declaration counts. After blocks of 2 and 3
        // variables the base is 5, and the next block's first variable, if it has no name, is
        // shown as v6.
        for (uint8_t* p = CodeStart(); p && steps < 65536; p = NextInstruction(p), ++steps) {
            // gKplLocalFrame points at the descriptors inside a declaration instruction, not at
            // its opcode, hence the offset in the comparison.
            if (p + DECL_DESCRIPTORS == gKplLocalFrame) break;
            if (*p == KPLOP_DEFVAR && CodeEnd() - p > DECL_COUNT) n.base += p[DECL_COUNT];
        }
    }
    return n;
}

// The name of variable `number` of the names record, or empty.
std::string NameOf(const Names& n, int32_t number) {
    for (int32_t e = 0; e < n.count; ++e) {
        // An entry is one number byte followed by the name, which may fill the rest without a
        // terminating zero. Since the number is a byte, variables numbered above 255 have no name
        // here.
        const uint8_t* entry = n.record + KPLNAMES_ENTRIES + KPLNAMES_ENTRY_SIZE * e;
        if (entry[0] == number) return std::string(reinterpret_cast<const char*>(entry + 1),
                                                    strnlen(reinterpret_cast<const char*>(entry + 1), KPLNAMES_ENTRY_SIZE - 1));
    }
    return {};
}

// ---- bounded text -----------------------------------------------------------------------------
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    // Longer results are cut to 159 characters; vsnprintf keeps the last byte for the terminating
    // zero.
    char buffer[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}
// Cuts the text to size - 1 characters and always terminates it, so size must be at least 1.
void Store(char* field, int32_t size, const std::string& text) {
    size_t n = text.size() < size_t(size - 1) ? text.size() : size_t(size - 1);
    std::memcpy(field, text.data(), n);
    field[n] = 0;
}

// A string of at most `limit` shown characters, quoted, with "..." when longer.
std::string Quoted(const char* text, size_t available, size_t limit) {
    // Looks one character past the limit to tell a text that just fits from a longer one: with a
    // limit of 10, an 11-character text gives n = 11 and is shown as its first 10 and the dots. It
    // never looks past `available`, so the text needs no terminator.
    size_t n = strnlen(text, available < limit + 1 ? available : limit + 1);
    if (n > limit) return "\"" + std::string(text, limit) + "...\"";
    return "\"" + std::string(text, n) + "\"";
}

// The loaded data block that holds script pointer r and the bytes from it to
// the block's end; 0 outside them.
size_t LoadedBytesFrom(Ref32 r, const char** at) {
    struct Block {
        uint8_t* const* base;
        const int32_t* used;
    };
    // Holds the addresses of the block pointers and sizes, not their values, so the static table
    // stays right when a block is loaded again at another place.
    static const Block kBlocks[] = {{&gWorldBlock, &gWorldBlockUsed},
                                    {&gShapeBlock, &gShapeBlockUsed},
                                    {&gLayoutBlock, &gLayoutBlockUsed},
                                    {&gWorldMessageBlock, &gWorldMessageBlockUsed},
                                    {&gSystemMessageBlock, &gSystemMessageBlockUsed}};
    for (const Block& b : kBlocks) {
        if (!*b.base || *b.used <= 0) continue;
        Ref32 lo = RefOf(*b.base);
        // The lower bound is tested first because the subtraction is unsigned and would wrap for a
        // pointer before the block.
        if (r >= lo && r - lo < Ref32(*b.used)) {
            *at = PtrAs<const char>(r);
            // For a block of 100 used bytes and a pointer 90 bytes in, 10 bytes may be read.
            return size_t(*b.used) - (r - lo);
        }
    }
    return 0;
}

// ---- instruction text ---------------------------------------------------------------------------
int32_t LiteralValue(const uint8_t* p, int32_t bytes) {
    // The value bytes follow the opcode, lowest first. They are joined from the highest down and
    // then shifted up and back to extend the sign: the bytes FE FF join to 0xFFFE, and the shift
    // by 16 makes that -2.
    int32_t v = 0;
    for (int32_t k = bytes - 1; k >= 0; --k) v = int32_t(uint32_t(v) << 8 | p[1 + k]);
    int32_t shift = 32 - 8 * bytes;
    return shift ? int32_t(uint32_t(v) << shift) >> shift : v;
}

// The value of a literal instruction at p, or false for another instruction.
bool LiteralAt(const uint8_t* p, int32_t op, int32_t* value) {
    // Opcodes 40 to 44 carry their value in the opcode itself; 43, for example, is the literal -1.
    static const int32_t kSmall[] = {0, 1, 2, -1, -2};
    if (op >= 40 && op <= 44) {
        *value = kSmall[op - 40];
        return true;
    }
    if (op >= KPLOP_INT_LITERAL && op <= 251) {
        // Literal opcodes come in groups of four, and the place in the group gives the number of
        // value bytes: the fifth after KPLOP_INT_LITERAL has 5 % 4 + 1 = 2.
        int32_t bytes = (op - KPLOP_INT_LITERAL) % 4 + 1;
        if (CodeEnd() - p <= bytes) return false;
        *value = LiteralValue(p, bytes);
        return true;
    }
    return false;
}

// The one-line text of the instruction at p. A non-negative literal followed by the variable
// opcode is shown as that variable's name, and *countsAsOne reports that two instructions were
// shown as one. When no name is known the literal is shown as a number and the two remain separate
// steps.
std::string InstructionText(uint8_t* p, const Names& names, bool* countsAsOne) {
    *countsAsOne = false;
    int32_t op = OpcodeAt(p);
    int32_t value;
    if (LiteralAt(p, op, &value)) {
        uint8_t* next = NextInstruction(p);
        if (value >= 0 && OpcodeAt(next) == kOpVar) {
            // The literal counts within the block in scope; the base turns it into the number the
            // names record uses.
            std::string name = NameOf(names, names.base + value);
            if (!name.empty()) {
                *countsAsOne = true;
                return name;
            }
        }
        if (op >= 40 && op <= 44) return Format("%d", value);
        // The literal group chooses the notation: the hexadecimal group keeps its base, while
        // every other group is printed in decimal.
        if (op >= KPLOP_HEX_LITERAL && op < KPLOP_BINARY_LITERAL) return Format("0x%08lX", (unsigned long)uint32_t(value));
        return Format("%ld", long(value));
    }
    switch (op) {
        case KPLOP_CALL8:
        case KPLOP_CALL16:
            return "(proc call)";
        case KPLOP_STRING: {
            if (CodeEnd() - p < KPLSTRING_TEXT) break;
            int32_t len = LoadI16(p, KPLSTRING_LENGTH);
            size_t room = size_t(CodeEnd() - (p + KPLSTRING_TEXT));
            if (len < 0) len = 0;
            // The stored length is cut to the bytes left in the code, so a damaged string is not
            // read past the end.
            if (size_t(len) < room) room = size_t(len);
            return Quoted(reinterpret_cast<const char*>(p + KPLSTRING_TEXT), room, 16);
        }
        case KPLOP_OBJNUM_LITERAL:
            if (CodeEnd() - p > 2) return Format("#%ld", long(LoadU16(p, KPLLITERAL_VALUE)));
            break;
        default:
            break;
    }
    // Literals and strings cut off by the end of the code also arrive here and are shown by their
    // keyword.
    if (const uint8_t* r = FindKplKeywordByOpcode(op)) {
        char name[9];
        KplKeywordName(r, name);
        return name;
    }
    return "Unknown opcode";
}

// ---- value-stack texts --------------------------------------------------------------------------
const char* const kPointerTypes[] = {"char", "short", "angle", "long", "fixed", "float", "objnum"};

std::string StackText(int16_t tag, int32_t value) {
    bool hex = gKplDebugFlags & KPLDEBUG_HEX;
    switch (tag) {
        case KPLTYPE_INT: return hex ? Format("0x%08lX", (unsigned long)uint32_t(value)) : Format("%ld", long(value));
        case KPLTYPE_OBJNUM: return Format("#%ld", long(value));
        // Fixed values have 16 fraction bits, so 98304 is shown as 1.500000.
        case KPLTYPE_FIXED: return Format("%f", value / 65536.0);
        case KPLTYPE_FLOAT: return Format("%g", double(KplBitsToFloat(value)));
        default: break;
    }
    // Bit 0x80 marks a second level of pointer and the unsigned bit adds a "u"; what remains after
    // removing both selects the pointed-to type. A tag that fits no pointer type is shown as a raw
    // number with its value.
    int32_t base = tag & ~(0x80 | kKplTagUnsignedBit);
    if (tag >= 0 && tag <= 0xFF && base >= KPLTYPE_POINTER && base <= int32_t(KPLTYPE_POINTER) + int32_t(KPLSTORE_OBJNUM))
        return Format("(%s%s *%s) 0x%08lX", (tag & kKplTagUnsignedBit) ? "u" : "", kPointerTypes[base - KPLTYPE_POINTER],
                      (tag & 0x80) ? "*" : "", (unsigned long)uint32_t(value));
    return Format("(type 0x%02X) 0x%08lX", unsigned(tag & 0xFFFF), (unsigned long)uint32_t(value));
}

// ---- variable values ----------------------------------------------------------------------------
// One value of storage `type` at `at` (its element size in bytes available).
// Long forms serve the inspection.
std::string ValueText(uint8_t type, const uint8_t* at, bool longForm) {
    bool hex = gKplDebugFlags & KPLDEBUG_HEX;
    bool chars = gKplDebugFlags & KPLDEBUG_CHARS;
    bool isUnsigned = type & kKplStoreUnsigned;
    if (type & kKplStorePointerVar) {
        // The pointer is followed only for a char pointer in string mode that lands inside a
        // loaded data block. In all other cases just the address is shown, because nothing tells
        // how far it could be read.
        Ref32 r = LoadU32(at, 0);
        const char* text = nullptr;
        size_t room;
        if ((type & 7) == KPLSTORE_CHAR && (gKplDebugFlags & KPLDEBUG_STRINGS) && (room = LoadedBytesFrom(r, &text)) > 0)
            return Quoted(text, room, longForm ? 100 : 10);
        return Format("0x%08lX", (unsigned long)r);
    }
    switch (type & 7) {
        case KPLSTORE_CHAR: {
            int32_t v = isUnsigned ? at[0] : int8_t(at[0]);
            // Character mode wins over hexadecimal mode when both are on.
            if (chars) return Format("'%c'", at[0]);
            if (hex) return Format("0x%02X", unsigned(at[0]));
            return Format("%d", v);
        }
        case KPLSTORE_SHORT: {
            int32_t v = isUnsigned ? LoadU16(at, 0) : LoadI16(at, 0);
            return hex ? Format("0x%04X", unsigned(LoadU16(at, 0))) : Format("%d", v);
        }
        case KPLSTORE_ANGLE: {
            int32_t v = isUnsigned ? LoadU16(at, 0) : LoadI16(at, 0);
            // A full turn is 65536, so 16384 is 90 degrees; the bits 0xC000 show as -90 in a
            // signed angle and 270 in an unsigned one.
            return Format("%f", v * 360.0 / 65536.0);
        }
        case KPLSTORE_LONG:
            return hex ? Format("0x%08lX", (unsigned long)LoadU32(at, 0)) : Format("%ld", long(LoadI32(at, 0)));
        case KPLSTORE_FIXED: return Format("%f", LoadI32(at, 0) / 65536.0);
        case KPLSTORE_FLOAT: return Format("%g", double(KplBitsToFloat(LoadI32(at, 0))));
        case KPLSTORE_OBJNUM: return Format("#%d", int(LoadU16(at, 0)));
        default: return "?";
    }
}

// An element of an array in the variable list: characters in character mode
// escape codes below 32 for signed chars.
std::string ElementText(uint8_t type, const uint8_t* at) {
    if (!(type & kKplStorePointerVar) && (type & 7) == KPLSTORE_CHAR && (gKplDebugFlags & KPLDEBUG_CHARS) &&
        !(type & kKplStoreUnsigned) && at[0] < 32)
        return Format("'\\x%02X'", unsigned(at[0]));
    // Pointers inside arrays are shown by address even in string mode, which keeps the list short.
    if (type & kKplStorePointerVar) return Format("0x%08lX", (unsigned long)LoadU32(at, 0));
    return ValueText(type, at, false);
}

// True for arrays shown as one quoted text rather than element by element; this depends on the
// string option as well as on the type, so Inspect must size its block with the same test.
bool StringArray(uint8_t type) {
    return !(type & (kKplStorePointerVar | kKplStoreScalar)) && (type & 7) == KPLSTORE_CHAR &&
           (gKplDebugFlags & KPLDEBUG_STRINGS);
}

constexpr size_t kArrayTextLimit = 30;

// One row of the variable list. Without a frame, or when the variable's storage cannot be found,
// the value is shown as a question mark.
std::string VariableText(const std::string& name, const uint8_t* frame, int32_t v) {
    uint8_t* data;
    int32_t size;
    if (!frame || !KplVariableSpan(frame, v, &data, &size)) return name + "=?";
    uint8_t type = frame[kKplDescriptorSize * v];
    int32_t element = KplElementSize(type);
    if (type & kKplStoreScalar) return name + "=" + ValueText(type, data, false);
    int32_t count = element ? size / element : 0;
    std::string text = name + Format("[%d]=", count);
    if (StringArray(type)) return text + Quoted(reinterpret_cast<const char*>(data), size_t(size), 10);
    text += "{";
    // The limit counts the name and the size prefix too. It is tested before each element, so the
    // text may pass it by one element.
    for (int32_t k = 0; k < count && text.size() <= kArrayTextLimit; ++k) text += ElementText(type, data + k * element) + ",";
    // The last comma becomes the closing brace, also when the limit cut the list short; an array
    // without elements has no comma and gets the brace appended.
    if (text.back() == ',') text.back() = '}';
    else text += "}";
    return text;
}

// ---- the display --------------------------------------------------------------------------------
struct Stop {
    uint8_t* block;
    uint8_t* position;  // the display position
    // Only shown in the dialogue; KplDebugCheck returns its own argument whatever happens here.
    int16_t status;
};

uint8_t* ProgramStart() { return CodeStart(); }

// Decompiles the running code into the block's listing with the mark at `at`.
// The listing's length, or 0 when it could not be written.
int32_t Decompile(uint8_t* block, uint8_t* at) {
    char* out = reinterpret_cast<char*>(block + KPLDBG_LISTING);
    out[0] = 0;
    uint8_t* saved = gKplInstructionStart;
    gKplInstructionStart = at;
    uint16_t kind = RunKind();
    const uint8_t* comments = FindObjectRecord(gKplProgramOwner, KplCommentsRecordKind(kind));
    const uint8_t* names = FindObjectRecord(gKplProgramOwner, KplNamesRecordKind(kind));
    DecompileKpl(CodeStart(), int32_t(CodeEnd() - CodeStart()), out, kKplDebugListingSize, comments, names);
    gKplInstructionStart = saved;
    out[kKplDebugListingSize - 1] = 0;
    return int32_t(strnlen(out, kKplDebugListingSize));
}

void FillStack(uint8_t* block) {
    for (int32_t k = 0; k < kKplDebugStackSlots; ++k) {
        // Slot 0 is the top of the stack: at depth 3 the slots 0, 1 and 2 show the entries 2, 1
        // and 0, and later slots get the empty text.
        int32_t entry = gKplStackDepth - 1 - k;
        int32_t off = TEXT_EMPTY;
        if (entry >= 0 && entry < kKplStackSize) {
            off = TEXT_STACK + k * kStackField;
            Store(TextField(off), kStackField, StackText(gKplStackTypes[entry], gKplStackValues[entry]));
        }
        StoreU32(block, KPLDBG_STACK + 4 * k, RefOf(sTextArea + off));
    }
}

void FillVariables(uint8_t* block, const Names& names) {
    const uint8_t* frame = gKplLocalFrame;
    // The count byte stands before the descriptors in the declaration instruction, so it is read
    // at a negative offset from the frame. With no frame the names record supplies the rows, and
    // their values appear as unknown.
    int32_t count = frame ? frame[DECL_COUNT - DECL_DESCRIPTORS] : names.count;
    for (int32_t k = 0; k < kKplDebugVariableSlots; ++k) {
        int32_t off = TEXT_EMPTY;
        if (k < count) {
            off = TEXT_VARIABLES + k * kVariableField;
            std::string name = frame ? NameOf(names, names.base + k) : std::string();
            if (!frame && names.record) {
                const uint8_t* e = names.record + KPLNAMES_ENTRIES + KPLNAMES_ENTRY_SIZE * k;
                name.assign(reinterpret_cast<const char*>(e + 1), strnlen(reinterpret_cast<const char*>(e + 1), KPLNAMES_ENTRY_SIZE - 1));
            }
            // Unnamed variables are numbered from 1 through all declaration blocks.
            if (name.empty()) name = Format("v%d", int(names.base + k + 1));
            Store(TextField(off), kVariableField, VariableText(name, frame, k));
        }
        StoreU32(block, KPLDBG_VARIABLES + 4 * k, RefOf(sTextArea + off));
    }
}

// A "DEBUG_KPL" dialogue of the resources shows the listing in its item 18:
// the text page's selection and caret go to the mark.
constexpr int32_t kListingItem = 18;
constexpr uint32_t kListingItemStyle = 0x2000;
void MarkInEngineDialogue(int32_t mark) {
    uint8_t* dial = FindDialogueByName("DEBUG_KPL");
    // The resources need not contain this dialogue; without it there is no item to mark.
    if (!dial) return;
    SetDialItemSlot(dial, kListingItem, 17, mark);
    SetDialItemSlot(dial, kListingItem, 18, mark);
    SetDialItemSlot(dial, kListingItem, 19, mark + 1);
    SetDialItemFlags(dial, kListingItem, kListingItemStyle);
}

void Show(const Stop& s) {
    uint8_t* b = s.block;
    Names names = FindNames();
    bool countsAsOne;
    Store(TextField(TEXT_INSTRUCTION), kInstructionField, InstructionText(s.position, names, &countsAsOne));
    // The access counts as one step where the program stands, not where the user browses.
    if (countsAsOne && s.position == gKplIP) gKplDebugSkip = 1;
    StoreU16(b, KPLDBG_OBJECT, gCurrentObjectNumber);
    StoreU32(b, KPLDBG_INSTRUCTION, RefOf(sTextArea + TEXT_INSTRUCTION));
    StoreI16(b, KPLDBG_STATUS, s.status);
    StoreI16(b, KPLDBG_STACK_SCROLL, gKplDebugStackScroll);
    StoreI16(b, KPLDBG_VAR_SCROLL, gKplDebugVarScroll);
    FillStack(b);
    FillVariables(b, names);
    int32_t length = Decompile(b, s.position);
    // How far through the listing the mark lies: offset 500 in a listing of 2000 characters gives
    // 25.
    int32_t percent = 0;
    const char* listing = reinterpret_cast<const char*>(b + KPLDBG_LISTING);
    // The mark counts only when it points into the listing just written; otherwise the percentage
    // stays 0.
    if (length > 0 && gKplDecompiledMark && gKplDecompiledMark >= listing && gKplDecompiledMark < listing + length)
        percent = int32_t((gKplDecompiledMark - listing) * 100 / length);
    // The field works in both directions: after a KPLDBG_LINE_CHOSEN answer Converse reads it as a
    // listing line.
    StoreI16(b, KPLDBG_PERCENT, int16_t(percent));
    MarkInEngineDialogue(length > 0 && gKplDecompiledMark ? int32_t(gKplDecompiledMark - listing) : 0);
}

// ---- browsing -----------------------------------------------------------------------------------
uint8_t* PreviousInstruction(uint8_t* at) {
    // Instructions vary in length and cannot be stepped over backwards, so the code is walked from
    // its start and the last showable one before `at` is kept. At the first one the position stays
    // put.
    uint8_t* found = at;
    int32_t steps = 0;
    for (uint8_t* p = ProgramStart(); p && p < at && steps < 65536; p = NextInstruction(p), ++steps)
        if (!BrowsingSkips(OpcodeAt(p))) found = p;
    return found;
}

// Steps to the next instruction that browsing shows, or stays at `at` when none follows.
uint8_t* FollowingInstruction(uint8_t* at) {
    uint8_t* p = NextInstruction(at);
    int32_t steps = 0;
    while (p && BrowsingSkips(OpcodeAt(p)) && steps++ < 65536) p = NextInstruction(p);
    return p ? p : at;
}

// Finds the next statement by looking for an instruction that leaves no result and whose successor
// may start a statement. Returning `at` unchanged means there is none, which StatementOnLine
// relies on to stop.
uint8_t* StatementForward(uint8_t* at) {
    int32_t steps = 0;
    for (uint8_t* p = at; p && steps < 65536; ++steps) {
        uint8_t* next = NextInstruction(p);
        if (!next) break;
        if (EndsStatement(OpcodeAt(p)) && !NotAStatementStart(OpcodeAt(next), true)) return next;
        p = next;
    }
    return at;
}

// Keeps the last two statement starts up to `at` and returns the earlier. With starts at 0, 10 and
// 20, both 20 and a position inside the statement at 20 lead to 10. The start of the code serves
// when fewer have been passed.
uint8_t* StatementBack(uint8_t* at) {
    uint8_t* before = ProgramStart();
    uint8_t* current = ProgramStart();
    int32_t steps = 0;
    for (uint8_t* p = ProgramStart(); p && p < at && steps < 65536; ++steps) {
        uint8_t* next = NextInstruction(p);
        if (!next) break;
        if (next <= at && EndsStatement(OpcodeAt(p)) && !NotAStatementStart(OpcodeAt(next), false)) {
            before = current;
            current = next;
        }
        p = next;
    }
    return before;
}

// The first statement at or after listing line `line`.
uint8_t* StatementOnLine(uint8_t* block, int32_t line) {
    uint8_t* p = ProgramStart();
    int32_t steps = 0;
    // Leading declarations and initial values are skipped so that the search begins at the first
    // real statement.
    while (InCode(p) && (*p == KPLOP_DEFVAR || *p == KPLOP_INIT) && steps++ < 65536) {
        uint8_t* next = NextInstruction(p);
        if (!next) break;
        p = next;
    }
    for (int32_t round = 0; round < 4096; ++round) {
        Decompile(block, p);
        const char* listing = reinterpret_cast<const char*>(block + KPLDBG_LISTING);
        const char* mark = gKplDecompiledMark;
        if (mark && mark >= listing && mark < listing + kKplDebugListingSize) {
            int32_t markLine = 0;
            for (const char* c = listing; c < mark; ++c)
                if (*c == '\r') ++markLine;
            if (markLine >= line) break;
        }
        uint8_t* next = StatementForward(p);
        // No statement follows, so a line past the end of the program selects the last statement
        // reached.
        if (next == p) break;
        p = next;
    }
    return p;
}

// ---- inspection ---------------------------------------------------------------------------------
const char* const kTypeNames[] = {"char ", "short ", "angle ", "long ", "fixed ", "float ", "objnum ", "",
                                  "unsigned char ", "unsigned short ", "unsigned angle ", "unsigned long ",
                                  "unsigned fixed ", "unsigned float ", "unsigned objnum ", ""};
// Both name tables are indexed by the low four bits of the type: the second eight entries are the
// unsigned forms of the first eight, and the empty entries keep the places of a type number
// without a name.
const char* const kPointerTypeNames[] = {"char *", "short *", "angle *", "long *", "fixed *", "float *", "objnum *", "",
                                         "unsigned char *", "unsigned short *", "unsigned angle *", "unsigned long *",
                                         "unsigned fixed *", "unsigned float *", "unsigned objnum *", ""};

// Shows variable v of the block in scope in its own dialogue. It writes the declaration into
// sTextArea, so it may run only during a stop. A row without a variable behind it is ignored.
void Inspect(int32_t v) {
    const uint8_t* frame = gKplLocalFrame;
    uint8_t* data;
    int32_t size;
    if (!frame || v < 0 || v >= frame[DECL_COUNT - DECL_DESCRIPTORS] || !KplVariableSpan(frame, v, &data, &size)) return;
    Names names = FindNames();
    std::string name = NameOf(names, names.base + v);
    if (name.empty()) name = Format("v%d", int(names.base + v + 1));
    uint8_t type = frame[kKplDescriptorSize * v];
    int32_t element = KplElementSize(type);
    bool scalar = type & kKplStoreScalar;
    int32_t count = scalar ? 1 : (element ? size / element : 0);
    // Scalars and arrays shown as strings need one text; other arrays get one for each element.
    int32_t texts = (scalar || StringArray(type)) ? 1 : count;
    // The block holds a fixed head, then one 4-byte reference per text, then the text fields.
    // kKplInspectEntrySize must therefore cover both a reference and a field.
    auto* block = static_cast<uint8_t*>(AllocMemory(texts * kKplInspectEntrySize + KPLINSPECT_TEXTS));
    if (!block) return;
    std::memset(block, 0, size_t(texts * kKplInspectEntrySize + KPLINSPECT_TEXTS));
    const char* typeName = ((type & kKplStorePointerVar) ? kPointerTypeNames : kTypeNames)[type & 0x0F];
    std::string declaration = typeName + name + (scalar ? ";" : Format("[%d];", count));
    Store(TextField(TEXT_DECLARATION), kDeclarationField, declaration);
    StoreU32(block, KPLINSPECT_DECLARATION, RefOf(sTextArea + TEXT_DECLARATION));
    StoreI16(block, KPLINSPECT_COUNT, int16_t(texts));
    uint8_t* area = block + KPLINSPECT_TEXTS + 4 * texts;
    for (int32_t k = 0; k < texts; ++k) {
        char* field = reinterpret_cast<char*>(area + k * kKplInspectTextSize);
        std::string text;
        if (scalar) text = name + "=" + ValueText(type, data, true);
        else if (StringArray(type)) text = name + Format("[%d]=", count) + Quoted(reinterpret_cast<const char*>(data), size_t(size), 100);
        else text = name + Format("[%d]=", k) + ValueText(type, data + k * element, true);
        Store(field, kKplInspectTextSize, text);
        StoreU32(block, KPLINSPECT_TEXTS + 4 * k, RefOf(field));
    }
    {
        // The inner braces end the scope before the block it refers to is freed.
        DialogueDataScope scope(block, 0, texts * kKplInspectEntrySize + KPLINSPECT_TEXTS);
        RunDialogue("DEBUG_VARS");
    }
    FreeMemory(block);
}

// The dialogue edits a copy of the flags, which is taken over only when the answer is KPLDBG_STEP;
// any other answer, or a failed allocation, leaves the options as they were.
void EditOptions() {
    auto* cell = static_cast<uint8_t*>(AllocMemory(4));
    if (!cell) return;
    StoreU32(cell, 0, gKplDebugFlags);
    int32_t r;
    {
        DialogueDataScope scope(cell, 0, 4);
        r = RunDialogue("DEBUG_OPTS");
    }
    if (r == KPLDBG_STEP) gKplDebugFlags = LoadU32(cell, 0);
    FreeMemory(cell);
}

// Removes the given marks from the current object, if it has a header, and always drops the step
// flag as well.
void ClearObjectMarks(uint32_t marks) {
    if (uint8_t* h = GetObjectHeader(gCurrentObjectNumber)) StoreU32(h, OBJ_FLAGS_B, LoadU32(h, OBJ_FLAGS_B) & ~marks);
    gKplDebugFlags &= ~uint32_t(KPLDEBUG_STEP);
}

// Shows the stop until an answer lets the instruction execute.
void Converse(Stop& s) {
    for (int32_t rounds = 0;; ++rounds) {
        Show(s);
        int32_t r;
        {
            DialogueDataScope scope(s.block + KPLDBG_OBJECT, KPLDBG_OBJECT, kKplDebugBlockSize - KPLDBG_OBJECT);
            r = RunDialogue("DEBUG_KPL");
        }
        // Read back after every answer, before acting on it, because the next Show writes these
        // values into the block again and Inspect needs the current scroll.
        gKplDebugStackScroll = LoadI16(s.block, KPLDBG_STACK_SCROLL);
        gKplDebugVarScroll = LoadI16(s.block, KPLDBG_VAR_SCROLL);
        switch (r) {
            // Run leaves kFlagsBDebugInitial on the object, whereas Off removes that mark too.
            case KPLDBG_RUN: ClearObjectMarks(kFlagsBDebug); return;
            case KPLDBG_OFF:
                ClearObjectMarks(kFlagsBDebug | kFlagsBDebugInitial);
                // Debugging every program has no mark to clear: Off ends
                // debugging altogether, as the options' "None" would.
                if ((gKplDebugFlags & KPLDEBUG_OBJECTS) == KPLDEBUG_ALL) gKplDebugFlags &= ~uint32_t(KPLDEBUG_OBJECTS);
                return;
            case KPLDBG_LINE:
                gKplDebugMode = KPLDBGMODE_OVER;
                // Show may have set a skip for a literal and variable pair. Left standing, it
                // would be used up after the mode ends and swallow the stop being asked for.
                gKplDebugSkip = 0;
                // Statements of the main part start on an empty stack; a
                // procedure's at the depth of its call.
                sOverDepth = gKplOwnerDepth > 0 ? gKplCallDepthMark : 0;
                sOverCalls = gKplOwnerDepth;
                return;
            case KPLDBG_CONTINUE: gKplDebugMode = KPLDBGMODE_TO_END; gKplDebugSkip = 0; return;
            case KPLDBG_GO_TO:
                gKplDebugMode = KPLDBGMODE_RUN_TO;
                // The target is the displayed position. If the user has not browsed, that is the
                // current instruction, and the program stops when it next comes back to it.
                gKplDebugRunTo = s.position;
                gKplDebugSkip = 0;
                return;
            // The browsing answers leave the switch but not the loop, so the new position is shown
            // without executing anything.
            case KPLDBG_PREVIOUS: s.position = PreviousInstruction(s.position); break;
            case KPLDBG_NEXT: s.position = FollowingInstruction(s.position); break;
            case KPLDBG_STATEMENT_BACK: s.position = StatementBack(s.position); break;
            case KPLDBG_STATEMENT_FORWARD: s.position = StatementForward(s.position); break;
            case KPLDBG_OPTIONS: EditOptions(); break;
            case KPLDBG_LINE_CHOSEN: s.position = StatementOnLine(s.block, LoadI16(s.block, KPLDBG_PERCENT)); break;
            default:
                if (r >= KPLDBG_VARIABLE_ROW && r < KPLDBG_VARIABLE_ROW + kKplDebugVisibleRows) {
                    // With a scroll of 8, row 1 is variable 1 + 8 / 4 = 3.
                    Inspect(r - KPLDBG_VARIABLE_ROW + gKplDebugVarScroll / 4);
                    break;
                }
                // The mode is still STOP here, so the next check stops again, apart from a pending
                // skip or an opcode that is no stopping point.
                return;  // Step, and any other answer
        }
        // A dialogue that keeps answering with browsing commands without a
        // user behind it (no window) still lets the program go on.
        if (rounds > 100000) return;
    }
}

// True when the coming instruction runs without a stop. The order matters: the mode's condition
// comes first and, once over, gives way to STOP; then a pending skip is used up; last, opcodes
// that are no stopping point are let through.
bool PassesWithoutStopping() {
    uint8_t* ip = gKplIP;
    switch (gKplDebugMode) {
        // When stepping over from depth 0, a pushed literal raises the stack to 1 and instructions
        // pass until it is back at 0 and any procedure called has returned.
        case KPLDBGMODE_OVER:
            // The rest of the statement and every call it makes.
            if (gKplOwnerDepth > sOverCalls || gKplStackDepth > sOverDepth) return true;
            break;
        case KPLDBGMODE_RUN_TO:
            // Without a target the mode ends at once instead of running on for ever.
            if (gKplDebugRunTo && ip != gKplDebugRunTo) return true;
            break;
        case KPLDBGMODE_TO_END:
            if (InCode(ip) && *ip != KPLOP_END) return true;
            // The END instruction itself still passes, but the mode is over, so the check after it
            // can stop.
            gKplDebugMode = KPLDBGMODE_STOP;
            return true;
        default:
            break;
    }
    gKplDebugMode = KPLDBGMODE_STOP;
    if (gKplDebugSkip > 0) {
        --gKplDebugSkip;
        return true;
    }
    // Outside the code OpcodeAt gives -1, which is not in the list, so the debugger stops there.
    return NeverStops(OpcodeAt(ip));
}

}  // namespace

void KplDebugOptions() { EditOptions(); }

// Forgets a stepping command in progress, including a target that points into the code. The
// options and scroll positions stay, and the step-over depths need no clearing because they are
// read only in their own mode.
void KplDebugReset() {
    gKplDebugMode = KPLDBGMODE_STOP;
    gKplDebugSkip = 0;
    gKplDebugRunTo = nullptr;
}

// Tells whether the present options could stop any program, without running one. With only marked
// objects debugged, a mark counts only when its object also has a program or a trigger program.
bool KplDebuggingWouldStop() {
    if (gKplDebugFlags & KPLDEBUG_ALL) return true;
    if (!(gKplDebugFlags & KPLDEBUG_MARKED)) return false;
    for (int32_t n = 0; n < kMaxObjects; ++n) {
        const uint8_t* h = GetObjectHeader(uint32_t(n));
        if (!h || !(LoadU32(h, OBJ_FLAGS_B) & kFlagsBDebug)) continue;
        for (int32_t kind : {int32_t(ATTR_PROGRAM), int32_t(ATTR_LOCAL_TRIGGER_PROGRAM), int32_t(ATTR_GLOBAL_TRIGGER_PROGRAM)})
            if (GetObjectAttr(uint32_t(n), kind)) return true;
    }
    return false;
}


// Decides on a stop before the instruction at gKplIP and holds the conversation if there is one.
// The status is returned unchanged on every path.
int16_t KplDebugCheck(int16_t status) {
    if (PassesWithoutStopping()) return status;
    auto* block = static_cast<uint8_t*>(AllocMemory(kKplDebugBlockSize));
    sTextArea = static_cast<uint8_t*>(AllocMemory(TEXT_AREA_SIZE));
    // Either allocation may have succeeded alone, so each is released separately; the program then
    // goes on without stopping.
    if (!block || !sTextArea) {
        if (block) FreeMemory(block);
        if (sTextArea) FreeMemory(sTextArea);
        sTextArea = nullptr;
        return status;
    }
    std::memset(block, 0, kKplDebugBlockSize);
    std::memset(sTextArea, 0, TEXT_AREA_SIZE);
    // Kept across the conversation so that the run resumes with the value it had, whatever happens
    // while the dialogues are open.
    uint8_t* savedStart = gKplInstructionStart;
    Stop s{block, gKplIP, status};
    Converse(s);
    gKplInstructionStart = savedStart;
    FreeMemory(sTextArea);
    sTextArea = nullptr;
    FreeMemory(block);
    return status;
}
