// Private to the script module: the code region of the running program and
// the fast forms of the value-stack operations the interpreter and its opcode
// handlers use, and the readers of stored names the compiler and the
// decompiler share.
#pragma once

#include <bit>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/core/bytes.h"
#include "engine/kpl/kpl_interpreter.h"

// ---- where a world's programs may touch files (kpl_file_ops.cpp) ----------------------------
// The folder of the current world, canonical: the folder of its file (of the
// container when the world is a member of one), for the built-in world
// (never saved) DefaultWorldFolder(); "" when there is none. *spelt, when
// given, gets the folder as the engine spells it.
std::string KplWorldFolder(std::string* spelt = nullptr);
// The canonical host paths the user chose through `fsel` during this run.
const std::set<std::string>& KplChosenPaths();
// The path has a ".." component (such a path is refused whatever it leads to).
bool KplPathHasParentStep(const std::string& path);

extern uint8_t* gKplCodeStart;  // code region of the running program
extern uint8_t* gKplCodeEnd;
extern bool gKplUnderflow;      // a pop found the stack empty during this instruction

struct KplEntry {
    int16_t tag;
    int32_t value;
};

inline void KplPush(int16_t tag, int32_t value) {
    int16_t d = gKplStackDepth;
    if (static_cast<uint16_t>(d) < kKplStackSize) {
        gKplStackTypes[d] = tag;
        gKplStackValues[d] = value;
    }
    if (d < 0x7FFF) gKplStackDepth = static_cast<int16_t>(d + 1);
}

// The top entry as it is. An empty stack gives {0, 0} and marks the underflow
// that ends the run with -18 after the instruction.
inline KplEntry KplPopRaw() {
    int16_t d = gKplStackDepth;
    if (d <= 0) {
        gKplUnderflow = true;
        return {0, 0};
    }
    gKplStackDepth = --d;
    if (d >= kKplStackSize) return {0, 0};
    return {gKplStackTypes[d], gKplStackValues[d]};
}

// The top entry as an integer (PopKplValue with tag 0); integers and the
// truth values -1 / 0 pushed.
int32_t KplConvertValue(KplEntry e, int16_t expected);
inline int32_t KplPopInt() { return KplConvertValue(KplPopRaw(), KPLTYPE_INT); }
inline void KplPushInt(int32_t v) { KplPush(KPLTYPE_INT, v); }
inline void KplPushBool(bool b) { KplPush(KPLTYPE_INT, b ? -1 : 0); }

inline float KplBitsToFloat(int32_t v) { return std::bit_cast<float>(v); }
inline int32_t KplFloatToBits(float f) { return std::bit_cast<int32_t>(f); }

// Truncation toward zero with a defined result for every input: NaN and
// values outside the int32 range give INT32_MIN (the integer-indefinite value
// the x86 conversion produces).
inline int32_t KplTruncate(double d) {
    if (!(d > -2147483649.0 && d < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(d);
}

// The low 32 bits of a 64-bit result, as integer arithmetic of scripts wraps.
inline int32_t KplWrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }
// Fixed degrees to ANGLE16 units: the raw value divided by 360.
inline int32_t FixedDegreesToUnits(int32_t d) { return d / 360; }
// A signed 16-bit angle to fixed degrees (360.0 a full turn).
inline int32_t UnitsToFixedDegrees(int32_t u) { return KplWrap32(static_cast<int64_t>(u) * 360); }

// Conversions of PopKplValue / PopKplFloat applied to an entry already popped.
int32_t KplConvertValue(KplEntry e, int16_t expected);
float KplConvertFloat(KplEntry e, int16_t expected);

// Native address of the operand bytes at gKplIP when `n` of them lie inside
// the code region; null with status -14 otherwise.
inline uint8_t* KplOperands(int32_t n) {
    if (gKplCodeEnd - gKplIP < n) {
        gKplStatus = KPLERR_INVALID_OPCODE;
        return nullptr;
    }
    return gKplIP;
}

// For `index`: when `p` points into a variable or buffer the run knows,
// whether [q, q + size) stays inside that same variable or buffer.
bool KplIndexStaysInside(Ref32 p, Ref32 q, int32_t size);
// Both shift keys held: the keyboard's combination that stops a long run.
bool KplAbortKeysHeld();
// Walking the world tree from the scheduler and the built-ins: whether a
// header lies whole inside the world block, and the header a link field
// (OBJ_CHILD or OBJ_SIBLING) leads to, or null when the link is 0 or does not
// lead forward to a header the object index holds (FollowObjectLink).
bool KplHeaderInWorld(const uint8_t* h);
uint8_t* KplLinkedHeader(uint8_t* h, int32_t field);
// `=` on the top two entries (reference, value): stores and pushes the stored
// value, or fails as the assignment opcode does.
void KplAssignTop();
// Notes an `alloc` buffer as writable for the rest of the run.
void KplNoteBuffer(uint8_t* start, int32_t length);
// Clears the run's call frames (resume restores a fresh loop stack).
void KplClearCallFrames();

// ---- the two ways of running code ------------------------------------------------------------
// The caller's code region and the loop depth at which a call's three saved
// entries start; one per entry of gKplOwnerStack.
struct KplCallFrame {
    uint8_t* codeStart;
    uint8_t* codeEnd;
    int16_t loopBase;
};
extern KplCallFrame gKplCallFrames[kKplOwnerStackSize];
// Counts every change of the places a run may reach (kpl_interpreter.cpp):
// what was learnt about a variable's place holds while it stays the same.
extern uint32_t gKplRangeVersion;
// Counts the moments code may have changed: each run's start, each message
// pump and each KplCodeChanged. A decoded form is checked against its code
// bytes once per epoch.
extern uint32_t gKplCodeEpoch;
// The checks after every instruction: the stack's bounds.
inline void KplAfterInstruction() {
    if (gKplStackDepth > kKplStackSize - 1) gKplStatus = KPLERR_STACK_OVERFLOW;
    if (gKplStackDepth < 0 || gKplUnderflow) {
        gKplStatus = KPLERR_STACK_UNDERFLOW;
        gKplUnderflow = false;
    }
}
// The plain loop's step: fetches, checks and executes the one instruction at
// gKplIP through the opcode table, then KplAfterInstruction.
void KplPlainStep();
// The message pump of the step budget (KplBudgetStep when the budget is spent).
void KplBudgetPump();
// Whether [start, end) is a code region a run may enter at `entry`.
bool KplValidRegion(uint8_t* start, uint8_t* end, uint8_t* entry);
// Adds a code region to the places of the run (as KplSwitchCode does).
void KplAddCodeRange(uint8_t* start, uint8_t* end);
// The variable or buffer holding `a` as `index` finds it: false when none.
bool KplDataSpan(const uint8_t* a, uint8_t** lo, uint8_t** hi);
// The decoded way (kpl_decoded.cpp): runs from gKplIP until the status is no
// longer positive or the debugger's per-instruction check is switched on,
// with every effect of the plain loop.
void KplRunDecoded();
// Notes the handlers of the opcodes the decoded form runs by itself (after
// the table is filled), and whether they are still the ones in the table.
void KplNoteCoreHandlers();
bool KplCoreHandlersInPlace();

// An 8-byte NUL-padded name field as text: up to its first NUL, at most 8
// characters.
inline std::string KplFieldName(const uint8_t* p) {
    size_t n = 0;
    while (n < 8 && p[n]) ++n;
    return std::string(reinterpret_cast<const char*>(p), n);
}

// One entry of a names record: a variable number and one of its names.
struct KplNameEntry {
    uint8_t variable;
    std::string name;
};
// The entries of a names record that lie whole inside its stated length, in
// stored order.
std::vector<KplNameEntry> KplNameEntries(const uint8_t* rec);

// One procedure header of the world root object's program.
struct KplRootProcedure {
    std::string name;
    uint8_t arity;  // arguments << 4 | results
};
// The procedures of the root object's program in stored order: the headers
// that follow its declaration and initial-value blocks, as far as they lie
// whole inside the attribute. Empty when the root has no program.
std::vector<KplRootProcedure> KplRootProcedures();
