// Opcodes 0-127 and the literal forms: control flow, loops, procedure calls,
// the resume block, declarations and initialisers, inline data, stack
// operations, arithmetic and comparisons over the value types and pointers,
// logic and bits, fixed-degree trigonometry, assignment through references
// and casts.
#include <cmath>
#include <cstring>

#include "engine/core/bytes.h"
#include "engine/core/fixed_math.h"
#include "engine/core/number_text.h"
#include "engine/core/world_db.h"
#include "engine/kpl/kpl_local.h"

namespace {

// ---- helpers -----------------------------------------------------------------------------------
inline void Fail(int16_t status) { gKplStatus = status; }

inline int32_t PopInt() { return KplConvertValue(KplPopRaw(), KPLTYPE_INT); }
inline int32_t PopFixed() { return KplConvertValue(KplPopRaw(), KPLTYPE_FIXED); }
inline float PopFloat() { return KplConvertFloat(KplPopRaw(), KPLTYPE_FLOAT); }
inline void PushInt(int32_t v) { KplPush(KPLTYPE_INT, v); }
// True is -1, all bits set, so the bitwise OpNot also inverts a truth value: ~(-1) is 0 and ~0 is
// -1.
inline void PushBool(bool b) { KplPush(KPLTYPE_INT, b ? -1 : 0); }

// Callers compute in 64 bits and narrow here modulo 2^32, so overflow wraps with a defined result:
// 2147483647 + 1 comes out as -2147483648.
inline int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }
// The shift is done on the unsigned value because shifting a negative signed number is not defined
// in older C++; Shl(-1, 16) gives -65536. The count n must lie in 0 to 31.
inline int32_t Shl(int32_t v, int32_t n) { return static_cast<int32_t>(static_cast<uint32_t>(v) << n); }
// Integer quotient and remainder with a defined result for INT_MIN / -1.
inline int32_t Quotient(int32_t l, int32_t r) { return (l == INT32_MIN && r == -1) ? INT32_MIN : l / r; }
// INT32_MIN % -1 overflows on the hardware division although the answer is 0, as it is for any
// dividend with -1. The caller must have ruled out r == 0.
inline int32_t Remainder(int32_t l, int32_t r) { return r == -1 ? 0 : l % r; }

// Operand classes of the arithmetic and comparison rules: only bits 0-2 and 6
// of a tag count.
enum Class { kI, kO, kX, kF, kP1, kP2, kPA, kP4, kPO, kOther };
// The mask drops the unsigned bit (0x08), the write bit (0x20) and the pointer-variable bit
// (0x80), so signed and unsigned pointers to the same kind share a class. Four pointer kinds
// collapse into kP4; code that must keep them apart compares the low three tag bits again.
inline Class ClassOf(int16_t tag) {
    switch (tag & 0x47) {
        case 0x00: return kI;
        case 0x01: return kO;
        case 0x03: return kX;
        case 0x04: return kF;
        case 0x40: return kP1;
        case 0x41: return kP2;
        case 0x42: return kPA;
        case 0x43: case 0x44: case 0x45: case 0x47: return kP4;
        case 0x46: return kPO;
        default: return kOther;
    }
}
inline bool IsNumber(Class c) { return c == kI || c == kX || c == kF; }
inline bool IsScaledPointer(Class c) { return c == kP1 || c == kP2 || c == kP4; }
// Gives the shift for the element size: 0 for one byte, 1 for two, 2 for four. Ask IsScaledPointer
// first, since kPA and kPO would also fall through to 2.
inline int ScaleOf(Class c) { return c == kP1 ? 0 : c == kP2 ? 1 : 2; }

// Fixed values are 16.16, so 98304 becomes 1.5. Whatever is neither float nor fixed is taken as a
// plain integer, so callers that care about the type test it beforehand.
inline float AsFloat(KplEntry e) {
    switch (ClassOf(e.tag)) {
        case kF: return KplBitsToFloat(e.value);
        case kX: return static_cast<float>(e.value / 65536.0);
        default: return static_cast<float>(e.value);
    }
}

// The byte offset a number moves a pointer of element scale 2^scale.
inline int32_t PointerOffset(KplEntry n, int scale) {
    switch (ClassOf(n.tag)) {
        case kI: return Shl(n.value, scale);
        // A fixed number keeps its fraction down to the byte: 1.5 is 98304, and with four-byte
        // elements 98304 >> 14 moves 6 bytes. The float case below goes through KplTruncate before
        // it is scaled and so moves by whole elements.
        case kX: return n.value >> (16 - scale);
        default: return Shl(KplTruncate(KplBitsToFloat(n.value)), scale);
    }
}

// ---- control flow ------------------------------------------------------------------------------
inline bool ReadJump(int32_t* displacement) {
    // On a null result the caller must return at once without touching the stack. On success
    // gKplIP already stands behind the displacement, which is the point the jump distances are
    // counted from.
    uint8_t* ops = KplOperands(2);
    if (!ops) return false;
    *displacement = LoadI16(ops, 0);
    gKplIP += 2;
    return true;
}

// Inside a call this acts as a return and the run goes on. At the outermost level the run is done,
// and the resume offset is set to 0 so that OpResume takes its fresh-start path the next time.
void OpEnd() {
    if (KplReturnFromCall()) return;
    gKplStatus = KPLERR_DONE;
    if (gKplResumeBlock) StoreI32(gKplResumeBlock, KPLRESUME_OFFSET, 0);
}

// The jump is taken when the condition is false; otherwise execution falls into the code that
// follows. The raw 32 bits are tested whatever the tag, so a null pointer counts as false. The
// budget step is made on both paths.
void OpConditional() {  // if, until, while
    int32_t d;
    if (!ReadJump(&d)) return;
    if (KplPopRaw().value == 0) KplJump(d);
    KplBudgetStep();
}

void OpJump() {  // else, endwhile, exit
    int32_t d;
    if (!ReadJump(&d)) return;
    KplJump(d);
    KplBudgetStep();
}

void OpNothing() {}

// There is no jump here, so the body is entered before any test and OpNext decides about further
// passes. A count of 3 gives three passes, while 0 and negative counts still give one.
void OpRepeat() {
    int32_t n = PopInt();
    if (n < 0) n = 0;
    if (gKplLoopDepth >= kKplLoopStackSize) return Fail(KPLERR_LOOP_OVERFLOW);
    gKplLoopStack[gKplLoopDepth++] = n;
}

void OpNext() {
    int32_t d;
    if (!ReadJump(&d)) return;
    if (KplLoopEntriesAvailable() < 1) return Fail(KPLERR_LOOP_UNDERFLOW);
    // The count drops in place on the loop stack. With 3 pushed by OpRepeat, the successive values
    // are 2 and 1, which jump back, then 0, which removes the entry and falls through.
    int32_t& counter = gKplLoopStack[gKplLoopDepth - 1];
    counter = Wrap(static_cast<int64_t>(counter) - 1);
    if (counter > 0)
        KplJump(d);
    else
        --gKplLoopDepth;
    KplBudgetStep();
}

void OpBreakRepeat() {
    int32_t d;
    if (!ReadJump(&d)) return;
    if (KplLoopEntriesAvailable() < 1) return Fail(KPLERR_LOOP_UNDERFLOW);
    // A jump out of the loop bypasses the pop in OpNext, so the counter has to go here. Left
    // behind, it would be the entry that an enclosing loop's OpNext counts down.
    --gKplLoopDepth;
    KplJump(d);
    KplBudgetStep();
}

void OpProc() {  // reached at the end of a procedure's body
    if (KplReturnFromCall()) return;
    // No call open: the main program of a program that defines procedures
    // has run into its first procedure. That ends it, as `end` would.
    gKplStatus = KPLERR_DONE;
    if (gKplResumeBlock) StoreI32(gKplResumeBlock, KPLRESUME_OFFSET, 0);
}

// Calls procedure n of the world root object's program.
void CallWorldProcedure(int32_t n) {
    uint8_t* record = GetObjectAttr(0, ATTR_PROGRAM);
    if (!record) return Fail(KPLERR_BAD_CALL);
    int32_t length = LoadU16(record, ATTRHEAD_LENGTH);
    // The stored length includes the four-byte record head, so 4 or less means there is no program
    // code to search.
    if (length <= 4) return Fail(KPLERR_BAD_CALL);
    uint8_t* start = record + 4;
    int64_t size = length - 4;
    int64_t at = 0;
    uint8_t* frame = nullptr;
    // A declaration block may open the program. Its 16-bit length counts the bytes after the
    // four-byte head: with length 10 the next block starts at offset 14. The descriptors right
    // behind the head are remembered as the frame for the procedure's variables.
    if (size - at >= 4 && start[at] == KPLOP_DEFVAR) {
        frame = start + at + 4;
        at += 4 + static_cast<int64_t>(LoadI16(start, at + 2));
    }
    // The lengths are signed and come from the program data, so the position may have become
    // negative or run past the end. Each step therefore tests it again before reading, and 64-bit
    // arithmetic keeps the sum from overflowing.
    if (at >= 0 && size - at >= 4 && start[at] == KPLOP_INIT) at += 4 + static_cast<int64_t>(LoadI16(start, at + 2));
    // Procedures lie back to back, and each size counts the bytes behind the opcode and the size
    // word. A procedure at 14 with size 20 puts the next one at 37. For n = 0 nothing is skipped
    // and the first procedure is taken.
    for (int32_t k = 0; k < n; ++k) {
        if (at < 0 || size - at < 3 || start[at] != KPLOP_PROC) return Fail(KPLERR_BAD_CALL);
        at += 3 + static_cast<int64_t>(LoadU16(start, at + 1));
    }
    // The comparison with <= demands at least one body byte behind the procedure head, so the
    // entry point lies inside the program.
    if (at < 0 || size - at <= KPLPROC_SIZE || start[at] != KPLOP_PROC) return Fail(KPLERR_BAD_CALL);
    // The argument count sits in the high four bits of the arity byte: 0x20 means two arguments.
    int32_t arguments = start[at + KPLPROC_ARITY] >> 4;
    if (!KplEnterCall(start, start + size, start + at + KPLPROC_SIZE, arguments, 0)) return;
    // The world program's declarations become the local frame after the call has been entered, not
    // before, so a refused call leaves the caller's frame in place. A program without a
    // declaration block keeps the frame as KplEnterCall left it.
    if (frame) {
        if (!KplNoteDeclarations(frame)) return Fail(KPLERR_INVALID_OPCODE);
        gKplLocalFrame = frame;
    }
    KplBudgetStep();
}

void OpCall8() {
    uint8_t* ops = KplOperands(1);
    if (!ops) return;
    // The pointer moves past the operand before the call, so the call is entered with gKplIP at
    // the instruction that follows it.
    gKplIP += 1;
    CallWorldProcedure(ops[0]);
}

void OpCall16() {
    uint8_t* ops = KplOperands(4);
    if (!ops) return;
    const uint8_t* op = ops - 1;  // the opcode
    int32_t length = 4 + (op[KPLCALL16_ARITY] >> 4);  // index, arity, 0, one 0 per argument
    // The operands are checked twice: four bytes first, because the arity is among them, then the
    // full length it implies. An arity byte of 0x30 gives 4 + 3 = 7 bytes. That arity serves to
    // find the end of the instruction; the argument count for the call comes from the procedure's
    // own head.
    if (!KplOperands(length)) return;
    gKplIP += length;
    CallWorldProcedure(LoadU16(op, KPLCALL16_NUMBER));
}

void OpSwitch() {
    int32_t d;
    if (!ReadJump(&d)) return;
    // ReadJump sign-extends, but a switch distance is unsigned: 0x9000 arrives as -28672 and is
    // turned back into 36864. The jump past the cases thus goes forward.
    d = static_cast<uint16_t>(d);
    uint8_t* base = gKplIP;
    int32_t v = PopInt();
    int64_t at = 0, room = gKplCodeEnd - base;
    // Cases form a chain behind the operand. A case head takes seven bytes: opcode, 16-bit
    // distance, 32-bit value. A match enters the body right behind the head; otherwise the
    // distance, counted from the byte after itself, leads to the next case. The chain ends at the
    // first opcode that is not a case, and the switch then jumps by its own distance.
    while (room - at >= 7 && base[at] == KPLOP_CASE) {
        if (LoadI32(base, at + 3) == v) {
            gKplIP = base + at + 7;
            return;
        }
        at += 3 + static_cast<int64_t>(LoadU16(base, at + 1));
    }
    KplJump(d);
}

void OpCase() {  // the end of a case body: jump on
    uint8_t* ops = KplOperands(6);
    if (!ops) return;
    int32_t d = LoadU16(ops, 0);
    // The target is 3 + distance from the opcode, the same place OpSwitch goes to when a case does
    // not match. A finished body therefore hops from case head to case head until it lands on
    // something that is not a case, without comparing values.
    gKplIP += 2;
    KplJump(d);
    KplBudgetStep();
}

void OpResume() {
    uint8_t* block = KplOperands(KPLRESUME_SLOTS);
    if (!block) return;
    // The two counts stand in the fixed part of the block, so that part is checked before they are
    // read, and the whole block once its length is known.
    int32_t n = block[KPLRESUME_VALUES], m = block[KPLRESUME_LOOPS];
    int32_t length = KPLRESUME_SLOTS + KPLRESUME_VALUE_SLOT * n + KPLRESUME_LOOP_SLOT * m;
    if (!KplOperands(length)) return;
    // This must be set before the fresh-start return below, because OpEnd and OpProc clear the
    // offset through this pointer when the program finishes.
    gKplResumeBlock = block;
    // Offset 0 means nothing is to be continued: the run steps over the slots with its stacks
    // untouched.
    int32_t r = LoadI32(block, KPLRESUME_OFFSET);
    if (r == 0) {
        gKplIP = block + length;
        return;
    }
    // The saved slots describe the complete state, so both stacks and the call frames are emptied
    // first. Values left from before would otherwise lie beneath the restored ones.
    gKplStackDepth = 0;
    gKplLoopDepth = 0;
    KplClearCallFrames();
    for (int32_t i = 0; i < n; ++i) {
        int32_t at = KPLRESUME_SLOTS + KPLRESUME_VALUE_SLOT * i;
        int16_t tag = LoadI16(block, at);
        // A tag of -1 marks an unused value slot. Used ones are pushed in slot order, so the last
        // used slot ends up on top.
        if (tag != -1) KplPush(tag, LoadI32(block, at + 2));
    }
    for (int32_t j = 0; j < m; ++j) {
        int32_t w = LoadI32(block, KPLRESUME_SLOTS + KPLRESUME_VALUE_SLOT * n + KPLRESUME_LOOP_SLOT * j);
        // Here -1 is the mark for an unused slot. The remaining counters go on in order, the
        // innermost loop last.
        if (w == -1) continue;
        if (gKplLoopDepth >= kKplLoopStackSize) return Fail(KPLERR_LOOP_OVERFLOW);
        gKplLoopStack[gKplLoopDepth++] = w;
    }
    // The saved offset is relative to the start of the block, the byte after the opcode, so the
    // pointer is put there before the jump.
    gKplIP = block;
    KplJump(r);
    // A continuation may lie at or before the block: count it as a jump, so
    // that a run that keeps coming back here still pumps and can be aborted.
    KplBudgetStep();
}

void OpDefvar() {
    uint8_t* ops = KplOperands(3);
    if (!ops) return;
    const uint8_t* block = ops - 1;  // the opcode
    int32_t count = block[DECL_COUNT], length = LoadI16(block, DECL_LENGTH);
    uint8_t* frame = ops - 1 + DECL_DESCRIPTORS;
    // A descriptor takes at least three bytes, so 5 variables need a length of 15 or more. A
    // negative length fails the same test, which keeps the new instruction pointer from moving
    // back.
    if (length < 3 * count || gKplCodeEnd - frame < length || !KplNoteDeclarations(frame))
        return Fail(KPLERR_INVALID_OPCODE);
    // From here on variables are found through this frame. The block has to run before OpInit,
    // which does nothing while there is no frame.
    gKplLocalFrame = frame;
    gKplIP = frame + length;
}

void OpInit() {
    uint8_t* ops = KplOperands(3);
    if (!ops) return;
    uint8_t* block = ops - 1;  // the opcode
    int32_t length = LoadI16(block, INITVAL_LENGTH);
    uint8_t* body = ops - 1 + INITVAL_COUNT;
    if (length < 0 || gKplCodeEnd - body < length) return Fail(KPLERR_INVALID_OPCODE);
    uint8_t* next = body + length;
    // The pointer is moved past the block first, so the early returns below all continue with the
    // next instruction.
    gKplIP = next;
    // The switch byte lives in the program's own bytes and makes the initialisers run once: as
    // long as it is nonzero, later passes leave the variables with their current values. Without a
    // local frame the switch stays as it is, so the block can still take effect later.
    if (block[INITVAL_SWITCH] != 0 || gKplLocalFrame == nullptr) return;
    block[INITVAL_SWITCH] = 1;
    if (length < 1) return;
    int32_t entries = block[INITVAL_COUNT];
    uint8_t* e = block + INITVAL_ENTRIES;
    for (int32_t j = 0; j < entries; ++j) {
        if (e >= next) return Fail(KPLERR_INVALID_OPCODE);
        // An entry is a signed variable number followed directly by the data. No size is stored;
        // it comes from the variable's declaration, so a changed declaration also changes where
        // the next entry is expected.
        int32_t v = static_cast<int8_t>(*e++);
        uint8_t* data;
        int32_t size;
        if (!KplVariableSpan(gKplLocalFrame, v, &data, &size)) return Fail(KPLERR_BAD_VARIABLE);
        // The copy must end within this block. Entries before a failing one have already been
        // written, and the switch byte is already set.
        if (size > next - e) return Fail(KPLERR_INVALID_OPCODE);
        std::memcpy(data, e, static_cast<size_t>(size));
        e += size;
    }
}

void OpTable() {
    uint8_t* ops = KplOperands(1);
    if (!ops) return;
    int32_t n = ops[0];
    if (!KplOperands(1 + 4 * n)) return;
    int32_t i = PopInt();
    // An index outside the table selects entry 0: with three entries, both -1 and 5 give the
    // first. An empty table gives 0 without reading an entry.
    if (i < 0 || i >= n) i = 0;
    PushInt(n ? LoadI32(ops - 1, KPLTABLE_ENTRIES + 4 * i) : 0);
    gKplIP += 1 + 4 * n;
}

// Nothing is copied: the pointer pushed refers to the bytes inside the program, and execution
// continues behind them. For an alloc the extent is also registered through KplNoteBuffer. What a
// program writes into such a buffer therefore stays in its own code bytes.
void PushInline(bool buffer) {
    uint8_t* ops = KplOperands(2);
    if (!ops) return;
    const uint8_t* op = ops - 1;  // the opcode
    int32_t length = LoadI16(op, KPLSTRING_LENGTH);
    uint8_t* text = ops - 1 + KPLSTRING_TEXT;
    if (length < 0) return Fail(KPLERR_INVALID_OPCODE);
    if (!KplOperands(2 + length)) return;
    if (buffer) KplNoteBuffer(text, length);
    KplPush(KPLTYPE_POINTER, static_cast<int32_t>(RefOf(text)));
    gKplIP += 2 + length;
}
void OpString() { PushInline(false); }
void OpAlloc() { PushInline(true); }

// The two operand bytes are skipped and nothing else happens, so the instruction has no effect on
// the stack.
void OpLock() {
    if (KplOperands(2)) gKplIP += 2;
}

// ---- stack ---------------------------------------------------------------------------------------
void OpDrop() {
    if (gKplStackDepth < 1) return Fail(KPLERR_STACK_UNDERFLOW);
    --gKplStackDepth;
}

void OpRot() {  // a b c -> b c a
    int32_t d = gKplStackDepth;
    if (d < 3) return Fail(KPLERR_STACK_UNDERFLOW);
    int16_t t = gKplStackTypes[d - 3];
    int32_t v = gKplStackValues[d - 3];
    for (int32_t i = d - 3; i < d - 1; ++i) {
        gKplStackTypes[i] = gKplStackTypes[i + 1];
        gKplStackValues[i] = gKplStackValues[i + 1];
    }
    gKplStackTypes[d - 1] = t;
    gKplStackValues[d - 1] = v;
}

// Needs at least two entries and does not check; OpSwap and OpStatementForm test the depth before
// calling.
void SwapTop() {
    int32_t d = gKplStackDepth;
    int16_t t = gKplStackTypes[d - 1];
    int32_t v = gKplStackValues[d - 1];
    gKplStackTypes[d - 1] = gKplStackTypes[d - 2];
    gKplStackValues[d - 1] = gKplStackValues[d - 2];
    gKplStackTypes[d - 2] = t;
    gKplStackValues[d - 2] = v;
}

void OpSwap() {
    if (gKplStackDepth < 2) return Fail(KPLERR_STACK_UNDERFLOW);
    SwapTop();
}

template <int32_t V>
void OpPushInt() {
    PushInt(V);
}
void OpMe() { KplPush(KPLTYPE_OBJNUM, gCurrentObjectNumber); }
void OpNull() { KplPush(KPLTYPE_NULL, 0); }

// ---- arithmetic ---------------------------------------------------------------------------------
enum ArithOp { kAdd, kSub, kMul, kDiv };

template <ArithOp op>
void OpArith() {
    // The right operand was pushed last and so comes off first. All arithmetic, comparison and bit
    // handlers depend on this order.
    KplEntry r = KplPopRaw(), l = KplPopRaw();
    if (op == kDiv && r.value == 0) return Fail(KPLERR_DIVIDE_BY_ZERO);
    Class lc = ClassOf(l.tag), rc = ClassOf(r.tag);
    if (op == kAdd || op == kSub) {
        // A null pointer stays null under addition and subtraction: the other operand is set to
        // zero, so null + 5 is null and not address 5. This has to happen before a and b are
        // loaded. Zero bits are also 0.0 as a float, so it works for all number types.
        if ((l.tag & 0x40) && l.value == 0) r.value = 0;
        if ((r.tag & 0x40) && r.value == 0) l.value = 0;
    }
    int64_t a = l.value, b = r.value;
    if (lc == kI && rc == kI) {
        switch (op) {
            case kAdd: return PushInt(Wrap(a + b));
            case kSub: return PushInt(Wrap(a - b));
            case kMul: return PushInt(Wrap(a * b));
            case kDiv: return PushInt(Quotient(l.value, r.value));
        }
    }
    if ((lc == kX || lc == kI) && (rc == kX || rc == kI)) {
        int32_t v = 0;
        if (lc == kX && rc == kX) {
            switch (op) {
                case kAdd: v = Wrap(a + b); break;
                case kSub: v = Wrap(a - b); break;
                // Dividing both factors by 256 takes out one factor of 65536 in total, which keeps
                // the product in 16.16. For 1.5 * 2.0, 384 * 512 = 196608, which is 3.0.
                case kMul: v = KplTruncate((a / 256.0) * (b / 256.0)); break;
                case kDiv: v = KplTruncate(static_cast<double>(a) / static_cast<double>(b) * 65536.0); break;
            }
        } else if (lc == kI) {  // integer with fixed
            // For sums the integer is scaled up to 16.16 first. A product needs no scaling: 3 *
            // 1.5 is 3 * 98304 = 294912, or 4.5. A quotient needs it twice, once for the integer
            // and once for the result: 3 / 1.5 gives 131072, or 2.0.
            switch (op) {
                case kAdd: v = Wrap(static_cast<int64_t>(Shl(l.value, 16)) + b); break;
                case kSub: v = Wrap(static_cast<int64_t>(Shl(l.value, 16)) - b); break;
                case kMul: v = Wrap(a * b); break;
                case kDiv: v = KplTruncate(static_cast<double>(a) * 65536.0 / static_cast<double>(b) * 65536.0); break;
            }
        } else {  // fixed with integer
            switch (op) {
                case kAdd: v = Wrap(a + Shl(r.value, 16)); break;
                case kSub: v = Wrap(a - Shl(r.value, 16)); break;
                case kMul: v = Wrap(a * b); break;
                // Dividing a fixed value by a plain integer keeps the scale, so the integer
                // quotient will do: 98304 / 2 = 49152 is 0.75.
                case kDiv: v = Quotient(l.value, r.value); break;
            }
        }
        return KplPush(KPLTYPE_FIXED, v);
    }
    // Object numbers are not numbers for this rule, so they fall through to the type error along
    // with pointers to kinds that have no element scale.
    if (IsNumber(lc) && IsNumber(rc)) {  // at least one float
        float x = AsFloat(l), y = AsFloat(r), z = 0.0f;
        switch (op) {
            case kAdd: z = x + y; break;
            case kSub: z = x - y; break;
            case kMul: z = x * y; break;
            case kDiv: z = x / y; break;
        }
        return KplPush(KPLTYPE_FLOAT, KplFloatToBits(z));
    }
    if (op == kAdd || op == kSub) {
        // The result keeps the pointer's tag, including its write bit. Adding 3 to a pointer to
        // four-byte elements moves it by 12 bytes.
        if (IsScaledPointer(lc) && IsNumber(rc)) {
            int32_t off = PointerOffset(r, ScaleOf(lc));
            return KplPush(l.tag, Wrap(op == kAdd ? a + off : a - off));
        }
        if (op == kAdd && IsNumber(lc) && IsScaledPointer(rc))
            return KplPush(r.tag, Wrap(b + PointerOffset(l, ScaleOf(rc))));
        // The difference of two pointers is counted in elements: 12 bytes between four-byte
        // elements give 12 >> 2 = 3. Since kP4 covers several kinds, the low tag bits must agree
        // too.
        if (op == kSub && IsScaledPointer(lc) && lc == rc && (lc != kP4 || (l.tag & 7) == (r.tag & 7)))
            return PushInt(Wrap(a - b) >> ScaleOf(lc));
    }
    Fail(KPLERR_TYPE);
}

void OpRemainder() {
    int32_t r = PopInt(), l = PopInt();
    if (r == 0) return Fail(KPLERR_DIVIDE_BY_ZERO);
    // The sign follows the left operand, as in C++: -7 and 3 leave -1.
    PushInt(Remainder(l, r));
}

void OpShiftLeft() {
    int32_t r = PopInt(), l = PopInt();
    // The mask keeps the count in 0 to 31, since a larger C++ shift is undefined. A count of 33
    // therefore shifts by 1. OpShiftRight does the same and keeps the sign, so -8 by 1 gives -4.
    PushInt(Shl(l, r & 31));
}
void OpShiftRight() {
    int32_t r = PopInt(), l = PopInt();
    PushInt(l >> (r & 31));
}

// Unary operations in place on the top integer, fixed or float.
template <bool abs>
void OpNegateTop() {
    if (gKplStackDepth < 1) return Fail(KPLERR_STACK_UNDERFLOW);
    int32_t d = gKplStackDepth - 1;
    int16_t t = gKplStackTypes[d];
    int32_t& v = gKplStackValues[d];
    if (t == KPLTYPE_INT || t == KPLTYPE_FIXED) {
        // Negating in 64 bits avoids the overflow for INT32_MIN, which wraps back to itself for
        // both negation and absolute value.
        if (!abs || v < 0) v = Wrap(-static_cast<int64_t>(v));
    } else if (t == KPLTYPE_FLOAT) {
        // Floats are handled through the sign bit alone, without arithmetic: 0x3F800000 (1.0)
        // becomes 0xBF800000 (-1.0), and abs clears the bit.
        v = abs ? (v & 0x7FFFFFFF) : static_cast<int32_t>(static_cast<uint32_t>(v) ^ 0x80000000u);
    } else {
        Fail(KPLERR_TYPE);
    }
}

// The result is an integer whatever the operand type: fixed -0.5 gives -1, not -1.0. A float NaN
// fails both comparisons and gives 0.
void OpSign() {
    KplEntry e = KplPopRaw();
    if (e.tag == KPLTYPE_INT || e.tag == KPLTYPE_FIXED) return PushInt(e.value > 0 ? 1 : e.value < 0 ? -1 : 0);
    if (e.tag == KPLTYPE_FLOAT) {
        float f = KplBitsToFloat(e.value);
        return PushInt(f > 0.0f ? 1 : f < 0.0f ? -1 : 0);
    }
    Fail(KPLERR_TYPE);
}

// Keeps the low 16 bits and extends their sign: 32768 becomes -32768. OpExtByte does the same with
// 8 bits, turning 200 into -56.
void OpExtend() { PushInt(static_cast<int16_t>(PopInt())); }
void OpExtByte() { PushInt(static_cast<int8_t>(PopInt())); }

// ---- comparisons -----------------------------------------------------------------------------------
enum CompareOp { kEq, kNe, kLt, kGt, kLe, kGe };

template <typename T>
inline bool Decide(CompareOp op, T a, T b) {
    switch (op) {
        case kEq: return a == b;
        case kNe: return !(a == b);
        case kLt: return a < b;
        case kGt: return a > b;
        case kLe: return a <= b;
        case kGe: return a >= b;
    }
    return false;
}

template <CompareOp op>
void OpCompare() {
    KplEntry r = KplPopRaw(), l = KplPopRaw();
    Class lc = ClassOf(l.tag), rc = ClassOf(r.tag);
    bool lp = l.tag & 0x40, rp = r.tag & 0x40;
    // When either pointer is null the kinds need not match, so a pointer of any kind can be tested
    // against null. Two non-null pointers must agree in class and, for kP4, in the low tag bits.
    if (lp && rp && (l.value == 0 || r.value == 0)) return PushBool(Decide(op, l.value, r.value));
    if ((lc == rc && (lc == kI || lc == kO || lc == kX)) ||
        (lp && rp && lc == rc && (lc != kP4 || (l.tag & 7) == (r.tag & 7))))
        return PushBool(Decide(op, l.value, r.value));
    // The integer is brought to 16.16 so both sides share a scale: 1 against 1.5 compares 65536
    // with 98304.
    if (lc == kI && rc == kX) return PushBool(Decide(op, Shl(l.value, 16), r.value));
    if (lc == kX && rc == kI) return PushBool(Decide(op, l.value, Shl(r.value, 16)));
    // Here at least one side is a float. What is left after this, such as a pointer or an object
    // number against an integer, is a type error.
    if (IsNumber(lc) && IsNumber(rc)) return PushBool(Decide(op, AsFloat(l), AsFloat(r)));
    Fail(KPLERR_TYPE);
}

template <CompareOp op>
void OpCompareZero() {
    KplEntry e = KplPopRaw();
    // Floats are compared as floats because -0.0 has a nonzero bit pattern but must equal zero.
    // All other types are judged by their raw value with no type check, so object numbers and
    // pointers work too.
    if (e.tag == KPLTYPE_FLOAT) return PushBool(Decide(op, KplBitsToFloat(e.value), 0.0f));
    PushBool(Decide(op, e.value, 0));
}

// ---- logic and bits ------------------------------------------------------------------------------------
enum BitOp { kAnd, kOr, kXor, kLogAnd, kLogOr, kLogXor, kSetBit, kClearBit, kToggleBit, kTestBit };

template <BitOp op>
void OpBinaryInt() {
    int32_t r = PopInt(), l = PopInt();
    // The bit number is taken modulo 32, so 35 means bit 3. The value is formed for all the
    // operations here, hence the mask must hold even when r is an ordinary operand.
    uint32_t bit = 1u << (r & 31);
    switch (op) {
        case kAnd: return PushInt(l & r);
        case kOr: return PushInt(l | r);
        case kXor: return PushInt(l ^ r);
        // Both operands are already evaluated when this runs, so the logical forms do not
        // short-circuit. They differ from the bitwise ones in the result: 1 and 2 give -1 here but
        // 0 with kAnd.
        case kLogAnd: return PushBool(l != 0 && r != 0);
        case kLogOr: return PushBool(l != 0 || r != 0);
        case kLogXor: return PushBool((l != 0) != (r != 0));
        case kSetBit: return PushInt(static_cast<int32_t>(static_cast<uint32_t>(l) | bit));
        case kClearBit: return PushInt(static_cast<int32_t>(static_cast<uint32_t>(l) & ~bit));
        case kToggleBit: return PushInt(static_cast<int32_t>(static_cast<uint32_t>(l) ^ bit));
        case kTestBit: return PushBool(static_cast<uint32_t>(l) & bit);
    }
}

void OpNot() { PushInt(~PopInt()); }

void OpPorts() { Fail(KPLERR_INVALID_OPCODE); }
// The two operands are taken off the stack before the refusal; OpPorts refuses without touching
// it.
void OpPortsOut() {
    KplPopRaw();
    KplPopRaw();
    Fail(KPLERR_INVALID_OPCODE);
}

// ---- maths ---------------------------------------------------------------------------------------------
void OpRanseed() { RandomNext(PopInt()); }

void OpRandom() {
    int32_t n = PopInt();
    // A zero or negative limit comes back unchanged without calling RandomNext, so it does not
    // advance the random sequence. Below this line n is positive and its upper half has no sign
    // bit.
    if (n <= 0) return PushInt(n);
    uint32_t r = static_cast<uint32_t>(RandomNext(0));
    uint32_t rh = r >> 16, rl = r & 0xFFFF;
    uint32_t nh = static_cast<uint32_t>(n >> 16), nl = static_cast<uint32_t>(n) & 0xFFFF;
    uint32_t p = rl * nl;
    uint32_t s = ((rh * nl + (p >> 16)) & 0xFFFF) + rl * nh;
    uint32_t q = rh * nh + (p >> 16) + (s >> 16);
    PushInt(static_cast<int32_t>(q));
}

template <bool cosine>
void OpSine() {
    uint32_t a = static_cast<uint32_t>(FixedDegreesToUnits(PopFixed()));
    // The circle has 65536 units, so 0x4000 is a quarter turn and turns sine into cosine. The mask
    // below folds negative and larger angles into one turn, and the shift by 3 leaves an index of
    // 0 to 8191: 0x4000 reads entry 2048.
    if (cosine) a += 0x4000;
    PushInt(gSineTable[(a & 0xFFFF) >> 3]);
}

template <bool cosine>
void OpArcSine() {
    int32_t s = PopInt();
    // The clamp has to come before the narrowing to 16 bits, where 40000 would otherwise turn into
    // -25536.
    if (s > 16384) s = 16384;  // the domain ends at +-1.0
    if (s < -16384) s = -16384;
    ANGLE16 a = cosine ? ArcCosAngle(static_cast<int16_t>(s)) : ArcSinAngle(static_cast<int16_t>(s));
    KplPush(KPLTYPE_FIXED, UnitsToFixedDegrees(static_cast<int16_t>(a)));
}

void OpAtan() {
    int64_t x = PopInt(), y = PopInt();
    // Both coordinates are halved together, which keeps their ratio and so the angle nearly
    // unchanged, until both fit into +-0x4000. With x = 100000 and y = 50000 three rounds give
    // 12500 and 6250. The 64-bit type is wide enough for INT32_MIN too.
    while (y > 0x4000 || y < -0x4000 || x > 0x4000 || x < -0x4000) {
        x /= 2;
        y /= 2;
    }
    ANGLE16 a = Atan2Angle(static_cast<int32_t>(y), static_cast<int32_t>(x));
    KplPush(KPLTYPE_FIXED, UnitsToFixedDegrees(static_cast<int16_t>(a)));
}

void OpBree() { PushInt(FixedDegreesToUnits(PopFixed())); }
void OpDeg() { KplPush(KPLTYPE_FIXED, UnitsToFixedDegrees(PopInt())); }

void OpSqrt() {
    float f = PopFloat();
    if (f < 0.0f) return Fail(KPLERR_NEGATIVE_ROOT);
    KplPush(KPLTYPE_FLOAT, KplFloatToBits(std::sqrt(f)));
}

void OpLimit() {
    KplEntry v[3];
    v[2] = KplPopRaw();  // hi
    v[1] = KplPopRaw();  // lo
    v[0] = KplPopRaw();  // x
    bool floats = false;
    // Equal tags need no conversion, and non-floats are then compared as raw integers. Otherwise
    // one float turns all three into floats, and failing that one fixed value turns the integers
    // into fixed.
    if (v[0].tag == v[1].tag && v[1].tag == v[2].tag) {
        floats = v[0].tag == KPLTYPE_FLOAT;
    } else if (v[0].tag == KPLTYPE_FLOAT || v[1].tag == KPLTYPE_FLOAT || v[2].tag == KPLTYPE_FLOAT) {
        for (KplEntry& e : v) e = {KPLTYPE_FLOAT, KplFloatToBits(AsFloat(e))};
        floats = true;
    } else if (v[0].tag == KPLTYPE_FIXED || v[1].tag == KPLTYPE_FIXED || v[2].tag == KPLTYPE_FIXED) {
        for (KplEntry& e : v)
            if (e.tag == KPLTYPE_INT) e = {KPLTYPE_FIXED, Shl(e.value, 16)};
    } else {
        Fail(KPLERR_TYPE);
    }
    // The lower bound is tested first and wins when the bounds are reversed: x = 5 with lo = 10
    // and hi = 3 gives 10. The result carries the tag of the chosen entry after conversion, so
    // integer 2 limited to fixed 0.5 and 1.5 gives fixed 1.5.
    const KplEntry* pick = &v[0];
    if (floats) {
        float x = KplBitsToFloat(v[0].value);
        if (x < KplBitsToFloat(v[1].value))
            pick = &v[1];
        else if (x > KplBitsToFloat(v[2].value))
            pick = &v[2];
    } else {
        if (v[0].value < v[1].value)
            pick = &v[1];
        else if (v[0].value > v[2].value)
            pick = &v[2];
    }
    KplPush(pick->tag, pick->value);
}

// ---- assignment and references ---------------------------------------------------------------------
inline bool IsReference(int16_t tag) { return (tag & 0x60) == 0x60; }

// Pops the value to store into a place whose reference tag is `target`:
// angles from fixed degrees to units, fixed and float as themselves, object
// numbers strictly, others as integers; a pointer variable takes a pointer
// of its kind, and one that does not fit is stored as null.
int32_t PopForStore(int16_t target) {
    int32_t s = target & 0x87;
    if (s & 0x80) {
        // The status is put back after the pop because a pointer of the wrong kind is no error
        // here: it is stored as null. An error raised earlier survives, since the old status is
        // restored and not cleared.
        int16_t status = gKplStatus;
        Ref32 p = PopKplPointer(static_cast<int16_t>(target & 0x4F));
        gKplStatus = status;
        return static_cast<int32_t>(p);
    }
    switch (s) {
        case KPLSTORE_ANGLE: return FixedDegreesToUnits(PopFixed());
        case KPLSTORE_FIXED: return PopFixed();
        case KPLSTORE_FLOAT: return KplFloatToBits(PopFloat());
        case KPLSTORE_OBJNUM: return KplConvertValue(KplPopRaw(), KPLTYPE_OBJNUM);
        default: return PopInt();
    }
}

// Only the low bytes are kept: 300 stored in one byte leaves 44. Any size other than 1 or 2 writes
// four bytes, so the caller must have checked access for that many.
inline void StoreBytes(uint8_t* a, int32_t size, int32_t v) {
    switch (size) {
        case 1: StoreI8(a, 0, static_cast<int8_t>(v)); break;
        case 2: StoreI16(a, 0, static_cast<int16_t>(v)); break;
        default: StoreI32(a, 0, v); break;
    }
}

void OpAssign() {
    if (gKplStackDepth < 2) return Fail(KPLERR_STACK_UNDERFLOW);
    // The reference lies beneath the value, and its tag decides how the value is converted, so the
    // tag is read in place before the value is popped.
    int32_t v = PopForStore(gKplStackTypes[gKplStackDepth - 2]);
    KplEntry t = KplPopRaw();
    // A pointer without the write bit goes to RefuseAssignment with its value, while something
    // that is no pointer at all gets the plain reference error.
    if (!IsReference(t.tag)) return (t.tag & 0x40) ? RefuseAssignment(t.value) : Fail(KPLERR_NOT_REFERENCE);
    // Assigning through a null reference stores nothing, raises no error and leaves integer 0 as
    // the result.
    if (t.value == 0) return PushInt(0);
    int32_t s = t.tag & 0x87;
    if (s == KPLSTORE_NONE) return Fail(KPLERR_TYPE);
    int32_t size = (s & 0x80) ? 4 : KplElementSize(static_cast<uint8_t>(s));
    uint8_t* a = KplAccess(static_cast<Ref32>(t.value), size, 1);
    if (!a) return;
    StoreBytes(a, size, v);
    // The result of an assignment to a pointer variable is the pointer itself, so the variable bit
    // 0x80 is cleared from the tag.
    if (s & 0x80) return KplPush(static_cast<int16_t>(t.tag & 0x7F), v);
    if (s == KPLSTORE_FIXED) return KplPush(KPLTYPE_FIXED, v);
    if (s == KPLSTORE_FLOAT) return KplPush(KPLTYPE_FLOAT, v);
    PushInt(v);
}

template <bool subtract>
void OpAddAssign() {
    if (gKplStackDepth < 2) return Fail(KPLERR_STACK_UNDERFLOW);
    int16_t target = gKplStackTypes[gKplStackDepth - 2];
    int32_t s = target & 0x87;
    // For a pointer variable the amount is a count of elements and so is popped as an integer. For
    // the other kinds it is converted as OpAssign would convert the value to store.
    int32_t v = (s & 0x80) ? PopInt() : PopForStore(target);
    KplEntry t = KplPopRaw();
    if (!IsReference(t.tag)) return (t.tag & 0x40) ? RefuseAssignment(t.value) : Fail(KPLERR_NOT_REFERENCE);
    if (t.value == 0) return PushInt(0);
    s = t.tag & 0x87;
    bool isUnsigned = t.tag & kKplTagUnsignedBit;
    auto ref = static_cast<Ref32>(t.value);
    int64_t delta = subtract ? -static_cast<int64_t>(v) : v;
    if (s & 0x80) {  // pointer variable: moves by whole elements
        int32_t element;
        switch (s & 7) {
            case KPLSTORE_CHAR: element = 1; break;
            case KPLSTORE_SHORT: case KPLSTORE_ANGLE: element = 2; break;
            case KPLSTORE_LONG: case KPLSTORE_FIXED: element = 4; break;
            default: return Fail(KPLERR_TYPE);
        }
        uint8_t* a = KplAccess(ref, 4, 1);
        if (!a) return;
        int32_t p = LoadI32(a, 0);
        // A null pointer variable stays null, the same rule as in OpArith. Otherwise the amount is
        // scaled by the element size: adding 3 to a pointer to longs moves it by 12 bytes.
        if (p != 0) p = Wrap(p + delta * element);
        StoreI32(a, 0, p);
        return KplPush(static_cast<int16_t>(t.tag & 0x7F), p);
    }
    switch (s) {
        case KPLSTORE_CHAR: {
            uint8_t* a = KplAccess(ref, 1, 1);
            if (!a) return;
            // The sum wraps at the width of the variable: 250 + 10 in a byte gives 4. The result
            // pushed is the stored value read back with the variable's signedness, so the byte 200
            // yields 200 or -56. The 16-bit case works alike.
            uint8_t n = static_cast<uint8_t>(a[0] + delta);
            a[0] = n;
            return PushInt(isUnsigned ? n : static_cast<int8_t>(n));
        }
        case KPLSTORE_SHORT:
        case KPLSTORE_ANGLE: {
            uint8_t* a = KplAccess(ref, 2, 1);
            if (!a) return;
            uint16_t n = static_cast<uint16_t>(LoadU16(a, 0) + delta);
            StoreU16(a, 0, n);
            return PushInt(isUnsigned ? n : static_cast<int16_t>(n));
        }
        case KPLSTORE_LONG:
        case KPLSTORE_FIXED: {
            uint8_t* a = KplAccess(ref, 4, 1);
            if (!a) return;
            int32_t n = Wrap(LoadI32(a, 0) + delta);
            StoreI32(a, 0, n);
            return KplPush(s == KPLSTORE_FIXED ? KPLTYPE_FIXED : KPLTYPE_INT, n);
        }
        case KPLSTORE_FLOAT: {
            uint8_t* a = KplAccess(ref, 4, 1);
            if (!a) return;
            // Here v holds the bits of a float from PopForStore, so the integer delta means
            // nothing in this case and the sign is applied by choosing the operation.
            float old = KplBitsToFloat(LoadI32(a, 0)), add = KplBitsToFloat(v);
            int32_t n = KplFloatToBits(subtract ? old - add : old + add);
            StoreI32(a, 0, n);
            return KplPush(KPLTYPE_FLOAT, n);
        }
        default: return Fail(KPLERR_TYPE);
    }
}

template <BitOp op>
void OpBitAssign() {
    int32_t v = PopInt();
    KplEntry t = KplPopRaw();
    if (!(t.tag & 0x40)) return Fail(KPLERR_NOT_REFERENCE);
    if (!(t.tag & 0x20)) return Fail(KPLERR_READ_ONLY);
    if (t.value == 0) return PushInt(0);
    int32_t size;
    bool isUnsigned = false;
    // The mask keeps bit 0x80, so pointer variables miss all the cases and get a type error, as do
    // angles, fixed, float and object numbers.
    switch (t.tag & 0x8F) {
        case 0x00: size = 1; break;
        case 0x08: size = 1; isUnsigned = true; break;
        case 0x01: size = 2; break;
        case 0x09: size = 2; isUnsigned = true; break;
        case 0x03: size = 4; break;
        default: return Fail(KPLERR_TYPE);
    }
    uint8_t* a = KplAccess(static_cast<Ref32>(t.value), size, 1);
    if (!a) return;
    // The old value may be loaded without its sign, since just the low bytes are stored again. The
    // result is then narrowed and given the variable's signedness.
    int32_t old = size == 1 ? a[0] : size == 2 ? LoadU16(a, 0) : LoadI32(a, 0);
    int32_t n = op == kAnd ? (old & v) : op == kOr ? (old | v) : (old ^ v);
    StoreBytes(a, size, n);
    if (size == 1) return PushInt(isUnsigned ? static_cast<uint8_t>(n) : static_cast<int8_t>(n));
    if (size == 2) return PushInt(isUnsigned ? static_cast<uint16_t>(n) : static_cast<int16_t>(n));
    PushInt(n);
}

template <int32_t step>
void OpIncrement() {
    // With the step pushed, the stack holds reference and value in the order OpAddAssign expects.
    // Its rules apply unchanged: a pointer variable moves by one element, and the new value stays
    // on the stack.
    PushInt(step);
    OpAddAssign<false>();
}

// Works as a statement: the reference is consumed and nothing is pushed, and a null reference is
// ignored. Integers wrap at their width, so a byte of -128 stays -128, and a float has its sign
// bit flipped.
void OpNegateVariable() {
    KplEntry t = KplPopRaw();
    if (!(t.tag & 0x40)) return Fail(KPLERR_NOT_REFERENCE);
    if (!(t.tag & 0x20)) return Fail(KPLERR_READ_ONLY);
    if (t.value == 0) return;
    auto ref = static_cast<Ref32>(t.value);
    switch (t.tag & 0x87) {
        case KPLSTORE_CHAR:
            if (uint8_t* a = KplAccess(ref, 1, 1)) a[0] = static_cast<uint8_t>(-a[0]);
            return;
        case KPLSTORE_SHORT:
        case KPLSTORE_ANGLE:
            if (uint8_t* a = KplAccess(ref, 2, 1)) StoreU16(a, 0, static_cast<uint16_t>(-LoadU16(a, 0)));
            return;
        case KPLSTORE_LONG:
        case KPLSTORE_FIXED:
            if (uint8_t* a = KplAccess(ref, 4, 1)) StoreI32(a, 0, Wrap(-static_cast<int64_t>(LoadI32(a, 0))));
            return;
        case KPLSTORE_FLOAT:
            if (uint8_t* a = KplAccess(ref, 4, 1)) StoreU32(a, 0, LoadU32(a, 0) ^ 0x80000000u);
            return;
        default: return Fail(KPLERR_TYPE);
    }
}

// Runs an expression form on (value, reference) swapped and drops its result.
template <void (*expression)()>
void OpStatementForm() {
    if (gKplStackDepth < 2) return Fail(KPLERR_STACK_UNDERFLOW);
    // Statement forms arrive with the reference on top of the value, the reverse of what the
    // expression handlers expect.
    SwapTop();
    // This is the depth once both operands are gone. From 5 entries it is 3; the expression leaves
    // its result as a fourth, which the cut below removes. When the expression fails without a
    // result the depth is not raised again.
    int16_t after = static_cast<int16_t>(gKplStackDepth - 2);
    expression();
    if (gKplStackDepth > after) gKplStackDepth = after;
}

void OpIndex() {
    int32_t i = PopInt();
    KplEntry p = KplPopRaw();
    // Indexing a null pointer gives the same null pointer back, whatever the index, and no bounds
    // test is made.
    if (p.value != 0) {
        // A pointer to pointer variables steps by 4. Otherwise kind 0 steps by 1, kinds 1, 2 and 6
        // by 2, and the rest by 4, so index 3 on a short pointer adds 6 bytes. The tag is kept,
        // and with it the right to write.
        int32_t element = (p.tag & 0x80) ? 4 : (p.tag & 7) == 0 ? 1 : ((p.tag & 7) == 1 || (p.tag & 7) == 2 || (p.tag & 7) == 6) ? 2 : 4;
        int32_t q = Wrap(static_cast<int64_t>(p.value) + static_cast<int64_t>(i) * element);
        // The move is tested before the new pointer is pushed, so an index that leaves the region
        // the old pointer lies in is reported here and not at a later access.
        if (!KplIndexStaysInside(static_cast<Ref32>(p.value), static_cast<Ref32>(q), element))
            return Fail(KPLERR_BAD_VARIABLE);
        p.value = q;
    }
    KplPush(p.tag, p.value);
}

void OpDereference() {
    if (gKplStackDepth < 1) return Fail(KPLERR_STACK_UNDERFLOW);
    KplEntry p = KplPopRaw();
    if (!(p.tag & 0x40)) return Fail(KPLERR_NOT_REFERENCE);
    // Reading through null is no error and gives integer 0, whatever kind the pointer has.
    if (p.value == 0) return PushInt(0);
    auto ref = static_cast<Ref32>(p.value);
    int32_t k = p.tag & 0x8F;
    // A pointer variable holds a 32-bit reference. It is pushed under the same tag without bit
    // 0x80, so that the next dereference reaches the element itself.
    if (k & 0x80) {
        if (uint8_t* a = KplAccess(ref, 4, 0)) KplPush(static_cast<int16_t>(p.tag & 0x7F), LoadI32(a, 0));
        return;
    }
    int32_t size;
    switch (k & 7) {
        case KPLSTORE_CHAR: size = 1; break;
        case KPLSTORE_SHORT: case KPLSTORE_ANGLE: case KPLSTORE_OBJNUM: size = 2; break;
        case KPLSTORE_NONE: return Fail(KPLERR_TYPE);
        default: size = 4; break;
    }
    if (k == 0x0E) return Fail(KPLERR_TYPE);  // unsigned objnum
    uint8_t* a = KplAccess(ref, size, 0);
    if (!a) return;
    // The unsigned bit 0x08 is part of k, so narrow values are extended by their declared sign:
    // the byte 0xFF gives -1 or 255. Angles are converted to fixed degrees on the way, the
    // counterpart of the conversion in PopForStore.
    switch (k) {
        case 0x00: return PushInt(static_cast<int8_t>(a[0]));
        case 0x08: return PushInt(a[0]);
        case 0x01: return PushInt(LoadI16(a, 0));
        case 0x09: return PushInt(LoadU16(a, 0));
        case 0x02: return KplPush(KPLTYPE_FIXED, UnitsToFixedDegrees(LoadI16(a, 0)));
        case 0x0A: return KplPush(KPLTYPE_FIXED, UnitsToFixedDegrees(LoadU16(a, 0)));
        case 0x04: case 0x0C: return KplPush(KPLTYPE_FIXED, LoadI32(a, 0));
        case 0x05: case 0x0D: return KplPush(KPLTYPE_FLOAT, LoadI32(a, 0));
        case 0x06: return KplPush(KPLTYPE_OBJNUM, LoadI16(a, 0));
        default: return PushInt(LoadI32(a, 0));  // long, signed or unsigned
    }
}

void OpWrite() {
    if (gKplStackDepth < 1) return Fail(KPLERR_STACK_UNDERFLOW);
    int16_t& tag = gKplStackTypes[gKplStackDepth - 1];
    if (!(tag & 0x40)) return Fail(KPLERR_TYPE);
    // This just marks the pointer as one that assignments accept. Whether the place may be written
    // is still asked of KplAccess when the store happens.
    tag = static_cast<int16_t>(tag | 0x20);
}

// ---- casts -------------------------------------------------------------------------------------------
void OpObject() {
    if (gKplStackDepth < 1) return Fail(KPLERR_STACK_UNDERFLOW);
    int16_t& tag = gKplStackTypes[gKplStackDepth - 1];
    if (tag != KPLTYPE_INT) return Fail(KPLERR_BAD_CAST);
    tag = KPLTYPE_OBJNUM;
}

void OpInt() {
    if (gKplStackDepth < 1) return Fail(KPLERR_STACK_UNDERFLOW);
    int16_t& tag = gKplStackTypes[gKplStackDepth - 1];
    int32_t& v = gKplStackValues[gKplStackDepth - 1];
    switch (tag) {
        case KPLTYPE_INT: return;
        case KPLTYPE_OBJNUM: break;
        // The shift rounds down, not towards zero: -1.5 is -98304 and becomes -2.
        case KPLTYPE_FIXED: v >>= 16; break;
        case KPLTYPE_FLOAT: v = KplTruncate(KplBitsToFloat(v)); break;
        default: return Fail(KPLERR_BAD_CAST);
    }
    tag = KPLTYPE_INT;
}

void OpFix() {
    if (gKplStackDepth < 1) return Fail(KPLERR_STACK_UNDERFLOW);
    int16_t& tag = gKplStackTypes[gKplStackDepth - 1];
    int32_t& v = gKplStackValues[gKplStackDepth - 1];
    switch (tag) {
        case KPLTYPE_INT: v = Shl(v, 16); break;
        case KPLTYPE_FIXED: return;
        // The scaling is done in double before the fraction is cut, so 1.5 becomes 98304 and not
        // the 65536 that converting to an integer first would give.
        case KPLTYPE_FLOAT: v = KplTruncate(static_cast<double>(KplBitsToFloat(v)) * 65536.0); break;
        default: return Fail(KPLERR_BAD_CAST);
    }
    tag = KPLTYPE_FIXED;
}

// Replaces the tag without converting the value: integer 98304 retagged as fixed reads as 1.5. The
// casts above change the value to match, and this one does not.
void OpSetType() {
    int32_t t = PopInt();
    if (gKplStackDepth < 1) return Fail(KPLERR_STACK_UNDERFLOW);
    gKplStackTypes[gKplStackDepth - 1] = static_cast<int16_t>(t);
}

// ---- literals -------------------------------------------------------------------------------------
template <int32_t bytes>
void OpIntLiteral() {
    uint8_t* ops = KplOperands(bytes);
    if (!ops) return;
    uint32_t v = 0;
    // The bytes are stored low byte first, so the loop starts at the last one. The shift pair then
    // extends the sign: the two bytes FE FF give 0xFFFE, and shifting by 16 up and down gives -2.
    // With four bytes the shift is 0.
    for (int32_t i = bytes - 1; i >= 0; --i) v = (v << 8) | ops[i];
    int32_t shift = 32 - 8 * bytes;
    gKplIP += bytes;
    PushInt(static_cast<int32_t>(v << shift) >> shift);
}

template <int16_t tag>
void OpWordLiteral() {
    // The four bytes already have the form a stack entry holds, raw float bits or 16.16, so they
    // are pushed under the tag without conversion.
    uint8_t* ops = KplOperands(4);
    if (!ops) return;
    gKplIP += 4;
    KplPush(tag, LoadI32(ops, 0));
}

void OpObjectLiteral() {
    uint8_t* ops = KplOperands(2);
    if (!ops) return;
    gKplIP += 2;
    KplPush(KPLTYPE_OBJNUM, LoadU16(ops, 0));
}

}  // namespace

// Makes the assignment available outside the unnamed namespace. The stack must hold the reference
// with the value on top, and the result is left in their place.
void KplAssignTop() { OpAssign(); }

// The index is the opcode, so moving an entry changes the meaning of existing programs. Slots not
// set here, such as 25 to 32, keep what the caller put in them. The table must reach as far as the
// literal opcodes at the end.
void InstallKplCoreOps(KplHandler* t) {
    t[0] = OpEnd;
    t[1] = OpConditional;
    t[2] = OpJump;
    t[3] = OpNothing;
    t[4] = OpNothing;
    t[5] = OpConditional;
    t[6] = OpConditional;
    t[7] = OpJump;
    t[8] = OpRepeat;
    t[9] = OpNext;
    t[10] = OpProc;
    t[11] = OpCall8;
    t[12] = OpSwitch;
    t[13] = OpCase;
    t[14] = OpResume;
    t[15] = OpDefvar;
    t[16] = OpInit;
    t[17] = OpTable;
    t[18] = OpJump;
    t[19] = OpString;
    t[20] = OpTable;
    t[21] = OpAlloc;
    t[22] = OpCall16;
    t[23] = OpBreakRepeat;
    t[24] = OpLock;
    t[33] = OpDrop;
    t[34] = OpRot;
    t[35] = OpSwap;
    t[40] = OpPushInt<0>;
    t[41] = OpPushInt<1>;
    t[42] = OpPushInt<2>;
    t[43] = OpPushInt<-1>;
    t[44] = OpPushInt<-2>;
    t[45] = OpPushInt<-1>;
    t[46] = OpPushInt<0>;
    t[47] = OpMe;
    t[48] = OpArith<kAdd>;
    t[49] = OpArith<kSub>;
    t[50] = OpArith<kMul>;
    t[51] = OpArith<kDiv>;
    t[52] = OpRemainder;
    t[54] = OpShiftLeft;
    t[55] = OpShiftRight;
    t[57] = OpRanseed;
    t[58] = OpRandom;
    t[59] = OpSine<false>;
    t[60] = OpSine<true>;
    t[61] = OpArcSine<false>;
    t[62] = OpArcSine<true>;
    t[63] = OpAtan;
    t[64] = OpBree;
    t[65] = OpDeg;
    t[66] = OpAssign;
    t[67] = OpSqrt;
    t[68] = OpNegateTop<false>;
    t[69] = OpNegateTop<true>;
    t[70] = OpSign;
    t[71] = OpLimit;
    t[72] = OpExtend;
    t[73] = OpExtByte;
    t[74] = OpNull;
    t[75] = OpAddAssign<false>;
    t[76] = OpAddAssign<true>;
    t[77] = OpBitAssign<kAnd>;
    t[78] = OpBitAssign<kOr>;
    t[79] = OpBitAssign<kXor>;
    t[80] = OpCompare<kEq>;
    t[81] = OpCompare<kNe>;
    t[82] = OpCompare<kLt>;
    t[83] = OpCompare<kGt>;
    t[84] = OpCompare<kLe>;
    t[85] = OpCompare<kGe>;
    t[86] = OpCompareZero<kEq>;
    t[87] = OpCompareZero<kNe>;
    t[88] = OpCompareZero<kLt>;
    t[89] = OpCompareZero<kGt>;
    t[90] = OpCompareZero<kLe>;
    t[91] = OpCompareZero<kGe>;
    t[92] = OpPorts;
    t[93] = OpPorts;
    t[94] = OpPortsOut;
    t[95] = OpPortsOut;
    t[96] = OpBinaryInt<kAnd>;
    t[97] = OpBinaryInt<kOr>;
    t[98] = OpBinaryInt<kXor>;
    t[99] = OpNot;
    t[100] = OpBinaryInt<kSetBit>;
    t[101] = OpBinaryInt<kClearBit>;
    t[102] = OpBinaryInt<kToggleBit>;
    t[103] = OpBinaryInt<kTestBit>;
    t[104] = OpBinaryInt<kLogAnd>;
    t[105] = OpBinaryInt<kLogOr>;
    // Logical not is the comparison with zero under a second number: 0 gives -1 and anything else
    // gives 0.
    t[106] = OpCompareZero<kEq>;
    t[107] = OpBinaryInt<kLogXor>;
    t[111] = OpIndex;
    // Statement forms wrap the same handlers as slots 66, 75 to 79, so a change to an expression
    // handler changes its statement form as well.
    t[112] = OpStatementForm<OpAssign>;
    t[113] = OpDereference;
    t[114] = OpStatementForm<OpAddAssign<false>>;
    t[115] = OpStatementForm<OpAddAssign<true>>;
    t[116] = OpIncrement<1>;
    t[117] = OpIncrement<-1>;
    t[118] = OpNegateVariable;
    t[120] = OpStatementForm<OpBitAssign<kAnd>>;
    t[121] = OpStatementForm<OpBitAssign<kOr>>;
    t[122] = OpStatementForm<OpBitAssign<kXor>>;
    t[123] = OpWrite;
    t[124] = OpObject;
    t[125] = OpInt;
    t[126] = OpFix;
    t[127] = OpSetType;
    // Literals: three notations of four integer sizes, float, fixed, object.
    for (int32_t base = KPLOP_INT_LITERAL; base <= KPLOP_BINARY_LITERAL; base += 4) {
        // The offset within a group of four is the operand size less one. The notations share
        // their handlers, so they differ in the opcode and not in the value pushed.
        t[base + 0] = OpIntLiteral<1>;
        t[base + 1] = OpIntLiteral<2>;
        t[base + 2] = OpIntLiteral<3>;
        t[base + 3] = OpIntLiteral<4>;
    }
    t[KPLOP_FLOAT_LITERAL] = OpWordLiteral<KPLTYPE_FLOAT>;
    t[KPLOP_FIXED_LITERAL] = OpWordLiteral<KPLTYPE_FIXED>;
    t[KPLOP_OBJNUM_LITERAL] = OpObjectLiteral;
}
