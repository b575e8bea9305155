// The decoded way of running code. A code region is decoded once into a table
// of operations, one for every instruction start a linear sweep finds; an
// operation may stand for a short run of instructions that is frequent in
// compiled programs (read a variable, compare with a literal and branch, add
// a literal to a variable, ...). Every operation checks up front, on the
// stack and the variables it is about to use, that it is on the common path
// it was made for; when a check fails, or for any instruction it has no
// operation of its own for (every built-in), it runs the instruction through
// the opcode table exactly as the plain loop does. The effects of an
// operation are those of its instructions in order: the same stack entries
// (also those left above the top), variables, loop and call stacks, jumps
// and budget steps, and so the same message pumps.
//
// A decoded form is keyed by its region's start and length and holds a copy
// of the region's bytes; the bytes a run itself writes (variables, the
// `init` flag, resume blocks, `alloc` buffers) are not compared. The copy is
// compared again once per code epoch (every run, every message pump, every
// KplCodeChanged), and a region whose bytes changed is decoded again.
#include <algorithm>
#include <cassert>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/world_db.h"
#include "engine/kpl/kpl_builtins.h"
#include "engine/kpl/kpl_decompiler.h"
#include "engine/kpl/kpl_keywords.h"
#include "engine/kpl/kpl_local.h"

namespace {

// ---- the handlers the decoded operations stand in for ---------------------------------------------
enum : int32_t {
    OP_VAR = 142,
    OP_RETURN_VALUE = 133,
    OP_PARAMETER = 449,  // 449..455: p1..p7
};
constexpr int32_t kReliedSlots[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  18, 19, 22, 33, 40, 41, 42,  43,  44,
                                    45, 46, 48, 49, 50, 51, 52, 66, 75, 76, 80, 81, 82, 83, 84,  85,  111,
                                    113, 133, 142, 449, 450, 451, 452, 453, 454, 455, 240, 241, 242, 243, 244,
                                    245, 246, 247, 248, 249, 250, 251};
KplHandler sCoreHandlers[kKplOpcodeSlots];

// ---- decoded operations -----------------------------------------------------------------------------
enum Kind : uint8_t {
    kGeneric,     // one instruction through the opcode table
    kNop,         // do, endif
    kLit,         // push literal a
    kLoad,        // push the value of operand (src, a)
    kRefVar,      // push the reference of variable a
    kRefVarLoad,  // push the reference and the value of variable x
    kArith,       // top two: arithmetic b
    kArithAssignDrop,  // arithmetic b; =; drop   (hint: variable x)
    kArithLit,    // literal a; arithmetic b
    kLoadArithLit,// operand (src, x); literal a; arithmetic b
    kLoadArithLit2,  // the same; then literal a2; arithmetic b2
    kCompare,     // top two: comparison b
    kCompareJump, // comparison b; conditional jump
    kLoadCompareJump,  // operand (src, x); literal a; comparison b; conditional jump
    kCondJump,    // if, until, while
    kJump,        // else, endwhile, exit
    kAssignDrop,  // =; drop   (hint: variable x)
    kAddAssignDrop,    // += or -= (b: 1 subtracts); drop   (hint: variable x)
    kAddVar,      // variable x; literal a; += or -= (b); drop
    kAddVarJump,  // the same; then else, endwhile or exit
    kAddVarNext,  // the same; then next
    kIndexVar,    // variable x (array); value of variable a; index
    kIndexAdd,    // the same; operand (src, a2); += or -= (b); drop
    kRepeat,
    kNext,
    kCall16,      // call of world procedure a, c operand bytes in all
    kReturnValue,
    kLoadArithLitCall,  // operand (src, x); literal a; arithmetic b; call of world procedure `proc`
    kLoadReturn,  // operand (src, x); return with value
    kArithReturn, // arithmetic b; return with value
    kLoadArith,   // operand (src, x); arithmetic b
    kIndex,       // top two: index   (hint: variable x, the array)
    kString,      // push the inline string whose text lies at offset a
    kDrop,
    kPush2,       // two operands (src, x) and (b2, a2), each a read or a literal
    kArithLitReturn,   // literal a; arithmetic b; return with value
    kLoadArithReturn,  // operand (src, x); arithmetic b; return with value
    kPushCall,    // b (1 or 2) operands as kPush2; call of world procedure `proc`
    kLoad2Arith,  // operands (src, x) and (b2, a2), reads; arithmetic b
    kKindCount,
};
enum Source : uint8_t { kSrcVar, kSrcParam, kSrcLit };
enum Arith : uint8_t { kAdd, kSub, kMul, kDiv, kRem };
enum Compare : uint8_t { kEq, kNe, kLt, kGt, kLe, kGe };

struct Op {
    Kind kind;
    uint8_t src;    // Source of a kLoad* operand
    uint8_t b;      // arithmetic, comparison, subtract
    uint8_t lastLength;  // bytes of the last instruction (the jump of a fused branch)
    uint8_t b2;     // kLoadArithLit2: the second arithmetic; kPush2: the second Source
    bool negate;    // kLoadCompareJump: see lo
    bool nextAdjacent;  // nextOp is the operation after this one
    int32_t at;     // offset of the first instruction
    int32_t end;    // offset after the last instruction
    int32_t targetAt;
    int32_t a;
    int32_t x;      // variable, parameter, or hint (-1 none)
    int32_t slot;   // kGeneric: opcode slot (or 1024 + extension)
    int32_t proc;   // kLoadArithLitCall: the world procedure called
    int32_t a2;     // kLoadArithLit2: the second literal; kIndexAdd, kPush2: the (second) operand
    int32_t lo;     // kLoadCompareJump: the comparison holds where the
    uint32_t span;  // operand lies in [lo, lo + span], unless `negate`
    const Op* nextOp;    // the operation at `end` (past any do/endif), or null
    const Op* targetOp;  // the operation at the jump target, or null
};
static_assert(sizeof(Op) <= 64);

struct Block {
    uint8_t* start = nullptr;
    int32_t length = 0;
    int32_t startRef = 0;  // RefOf(start): the region lies whole in the arena
    uint32_t epoch = 0;
    uint32_t generation = 0;  // moves with every decoding (operations held elsewhere are stale)
    std::vector<Op> ops;
    std::vector<int32_t> opAt;  // offset -> operation, -1 where no instruction starts
    std::vector<uint8_t> copy;
    std::vector<std::pair<int32_t, int32_t>> stable;  // spans of `copy` compared
};

std::unordered_map<uint8_t*, std::unique_ptr<Block>> sBlocks;
constexpr size_t kMaxBlocks = 4096;
uint32_t sDecodings = 0;

// ---- decoding ---------------------------------------------------------------------------------------
struct Instruction {
    int32_t at;
    int32_t length;
    int32_t slot;  // 0..767, 1024 + extension
};

int32_t SlotAt(const uint8_t* p, int32_t length) {
    uint32_t b = p[0];
    if (b < KPLOP_TWO_BYTE) return int32_t(b);
    if (length < 2) return -1;
    if (b == KPLOP_EXTENSION) return kKplExtensionOpcodeBase + p[1];
    return int32_t((b - 251) * 256 + p[1]);
}

// The value of an integer literal instruction, as its handler pushes it.
bool LiteralValue(const uint8_t* p, const Instruction& in, int32_t* v) {
    switch (in.slot) {
        case 40: case 46: *v = 0; return true;
        case 41: *v = 1; return true;
        case 42: *v = 2; return true;
        case 43: case 45: *v = -1; return true;
        case 44: *v = -2; return true;
    }
    if (in.slot < KPLOP_INT_LITERAL || in.slot > KPLOP_BINARY_LITERAL + 3) return false;
    int32_t bytes = (in.slot - KPLOP_INT_LITERAL) % 4 + 1;
    if (in.length != 1 + bytes) return false;
    uint32_t u = 0;
    for (int32_t i = bytes - 1; i >= 0; --i) u = (u << 8) | p[1 + i];
    int32_t shift = 32 - 8 * bytes;
    *v = static_cast<int32_t>(u << shift) >> shift;
    return true;
}

// A comparison of an operand with literal a as a range: true for v where
// (v - lo, unsigned) <= span, unless negate.
void CompareRange(uint8_t c, int32_t a, int32_t* lo, uint32_t* span, bool* negate) {
    *negate = false;
    switch (c) {
        case kEq: *lo = a, *span = 0; return;
        case kNe: *lo = a, *span = 0, *negate = true; return;
        case kLt:
            if (a == INT32_MIN) *lo = INT32_MIN, *span = UINT32_MAX, *negate = true;  // never
            else *lo = INT32_MIN, *span = uint32_t(a - 1) - uint32_t(INT32_MIN);
            return;
        case kGt:
            if (a == INT32_MAX) *lo = INT32_MIN, *span = UINT32_MAX, *negate = true;  // never
            else *lo = a + 1, *span = uint32_t(INT32_MAX) - uint32_t(a + 1);
            return;
        case kLe: *lo = INT32_MIN, *span = uint32_t(a) - uint32_t(INT32_MIN); return;
        default: *lo = a, *span = uint32_t(INT32_MAX) - uint32_t(a); return;
    }
}

int ArithOf(int32_t slot) { return slot >= 48 && slot <= 52 ? slot - 48 : -1; }
int CompareOf(int32_t slot) { return slot >= 80 && slot <= 85 ? slot - 80 : -1; }
bool IsCondJump(int32_t slot) { return slot == KPLOP_IF || slot == KPLOP_UNTIL || slot == KPLOP_WHILE; }
bool IsJump(int32_t slot) { return slot == KPLOP_ELSE || slot == KPLOP_ENDWHILE || slot == KPLOP_EXIT; }

// Bytes a run writes inside the region from the instruction at `p`: [from, to)
// relative to p, or false.
bool MutableSpan(const uint8_t* p, const Instruction& in, int32_t* from, int32_t* to) {
    switch (in.slot) {
        case KPLOP_DEFVAR: *from = 4; *to = in.length; return true;  // descriptors and storage
        case KPLOP_INIT: *from = 1; *to = 2; return true;            // the done flag
        case KPLOP_RESUME: *from = 1; *to = in.length; return true;  // offset and saved slots
        case KPLOP_ALLOC: *from = 3; *to = in.length; return true;   // the buffer
    }
    (void)p;
    return false;
}

// Decode-time guesses of which variable each stack entry refers to (-1
// none). The changes an operation makes are held apart until Keep: entries
// of the kept stack it took away and those it pushed, so that dropping them
// (for an operation reached only by a jump) costs no copy of the stack.
class Hints {
public:
    // An operation's changes start afresh on the kept stack.
    void Begin() {
        taken_ = 0;
        pushed_.clear();
    }
    void Push(int32_t h) { pushed_.push_back(h); }
    // Takes k entries (those there are where fewer).
    void Pop(size_t k) {
        const size_t own = std::min(k, pushed_.size());
        pushed_.resize(pushed_.size() - own);
        taken_ = std::min(kept_.size(), taken_ + (k - own));
    }
    void Clear() { Pop(kept_.size() + pushed_.size()); }
    int32_t At(size_t fromTop) const {
        if (fromTop < pushed_.size()) return pushed_[pushed_.size() - 1 - fromTop];
        const size_t below = kept_.size() - taken_, k = fromTop - pushed_.size();
        return k < below ? kept_[below - 1 - k] : -1;
    }
    // The operation's changes become the kept stack.
    void Keep() {
        kept_.resize(kept_.size() - taken_);
        kept_.insert(kept_.end(), pushed_.begin(), pushed_.end());
        Begin();
    }

private:
    std::vector<int32_t> kept_, pushed_;
    size_t taken_ = 0;
};

void Decode(Block& blk) {
    const uint8_t* code = blk.start;
    const int32_t n = blk.length;
    blk.generation = ++sDecodings;
    blk.ops.clear();
    blk.opAt.assign(size_t(n), -1);
    blk.copy.assign(code, code + n);
    blk.stable.clear();
    std::vector<Instruction> ins;
    int32_t stableFrom = 0;
    for (int32_t at = 0; at < n;) {
        int32_t len = KplInstructionLengthIn(code + at, n - at);
        if (len <= 0) break;
        Instruction in{at, len, SlotAt(code + at, len)};
        int32_t from, to;
        if (MutableSpan(code + at, in, &from, &to) && from < to) {
            if (at + from > stableFrom) blk.stable.push_back({stableFrom, at + from - stableFrom});
            stableFrom = at + to;
        }
        ins.push_back(in);
        // The twelve bytes of a procedure header are not executed.
        at += in.slot == KPLOP_PROC ? std::min<int32_t>(KPLPROC_SIZE, n - at) : len;
    }
    if (n > stableFrom) blk.stable.push_back({stableFrom, n - stableFrom});

    const int32_t count = int32_t(ins.size());
    auto slot = [&](int32_t i) { return i < count ? ins[size_t(i)].slot : -1; };
    auto lit = [&](int32_t i, int32_t* v) { return i < count && LiteralValue(code + ins[size_t(i)].at, ins[size_t(i)], v); };
    // An operand: literal v then `var` (a variable's reference) / then a read.
    auto refVar = [&](int32_t i, int32_t* v) { return lit(i, v) && uint32_t(*v) < 256 && slot(i + 1) == OP_VAR; };
    auto load = [&](int32_t i, uint8_t* src, int32_t* x) -> int32_t {  // instructions used, 0 none
        int32_t v;
        if (refVar(i, &v) && slot(i + 2) == KPLOP_DEREF) {
            *src = kSrcVar;
            *x = v;
            return 3;
        }
        int32_t s = slot(i);
        if (s >= OP_PARAMETER && s <= OP_PARAMETER + 6 && slot(i + 1) == KPLOP_DEREF) {
            *src = kSrcParam;
            *x = s - OP_PARAMETER;
            return 2;
        }
        return 0;
    };
    // A push that decodes as a plain kLoad or kLit (fused with nothing that
    // follows it): its instructions, 0 where it is none.
    auto plainPush = [&](int32_t k, uint8_t* src, int32_t* x) -> int32_t {
        int32_t v;
        if (const int32_t n = load(k, src, x)) {
            const bool litNext = lit(k + n, &v);
            if ((litNext && (CompareOf(slot(k + n + 1)) >= 0 || ArithOf(slot(k + n + 1)) >= 0)) ||
                ArithOf(slot(k + n)) >= 0 || slot(k + n) == OP_RETURN_VALUE)
                return 0;
            return n;
        }
        if (!lit(k, x) || slot(k + 1) == OP_VAR || ArithOf(slot(k + 1)) >= 0) return 0;
        *src = kSrcLit;
        return 1;
    };
    // Decode-time guess of which variable each stack entry refers to.
    Hints hints;
    auto pushHint = [&](int32_t h) { hints.Push(h); };
    auto popHints = [&](size_t k) { hints.Pop(k); };
    auto hintAt = [&](size_t fromTop) { return hints.At(fromTop); };
    // A call takes its arguments (as its arity byte gives them; `pushed` of
    // them by the fused operation itself) and leaves its result in their place.
    auto callHints = [&](const Instruction& call, size_t pushed) {
        size_t arguments = call.length > KPLCALL16_ARITY ? code[call.at + KPLCALL16_ARITY] >> 4 : 0;
        popHints(arguments > pushed ? arguments - pushed : 0);
        pushHint(-1);
    };

    // The guesses follow the operations as they run one after the other;
    // the changes of an operation decoded inside a fused run of instructions
    // (entered only by a jump into it) are dropped after it.
    int32_t chain = 0;
    std::vector<bool> stepped;  // per operation: reached by stepping on from the start
    for (int32_t i = 0; i < count; ++i) {
        const Instruction& in = ins[size_t(i)];
        const bool onChain = i == chain;
        hints.Begin();
        Op op{};
        op.kind = kGeneric;
        op.at = in.at;
        op.slot = in.slot;
        op.x = -1;
        op.targetAt = -1;
        int32_t used = 1;
        int32_t v = 0, w = 0;
        uint8_t src = 0;
        int a, c;
        const int32_t loaded = load(i, &src, &w);
        auto jumpOf = [&](int32_t k) -> bool {  // the jump of instruction k: target inside the region
            const Instruction& j = ins[size_t(k)];
            if (j.length != 3) return false;
            int64_t t = int64_t(j.at) + 3 + LoadI16(code, j.at + 1);
            if (t < 0 || t >= n) return false;
            op.targetAt = int32_t(t);
            op.lastLength = 3;
            return true;
        };
        uint8_t src1 = 0, src2 = 0;
        int32_t x1 = 0, x2 = 0, first = 0, second = 0;
        auto isCall = [&](int32_t k) { return slot(k) == KPLOP_CALL16 && ins[size_t(k)].length >= 5; };
        if ((first = plainPush(i, &src1, &x1)) > 0 &&
            (isCall(i + first) || ((second = plainPush(i + first, &src2, &x2)) > 0 && isCall(i + first + second)))) {
            op.kind = kPushCall, op.src = src1, op.x = x1, op.b2 = src2, op.a2 = x2, op.b = second > 0 ? 2 : 1;
            used = first + second + 1;
            op.proc = LoadU16(code, ins[size_t(i + used - 1)].at + KPLCALL16_NUMBER);
            callHints(ins[size_t(i + used - 1)], op.b);
        } else if (first > 0 && second > 0) {
            op.kind = kPush2, op.src = src1, op.x = x1, op.b2 = src2, op.a2 = x2;
            used = first + second;
            pushHint(-1);
            pushHint(-1);
        } else if (int32_t loaded2; loaded && (loaded2 = load(i + loaded, &src2, &x2)) > 0 &&
                                    (a = ArithOf(slot(i + loaded + loaded2))) >= 0) {
            op.kind = kLoad2Arith, op.src = src, op.x = w, op.b2 = src2, op.a2 = x2, op.b = uint8_t(a);
            used = loaded + loaded2 + 1;
            pushHint(-1);
        } else if (loaded && lit(i + loaded, &v) && (c = CompareOf(slot(i + loaded + 1))) >= 0 &&
            IsCondJump(slot(i + loaded + 2)) && jumpOf(i + loaded + 2)) {
            op.kind = kLoadCompareJump, op.src = src, op.x = w, op.a = v, op.b = uint8_t(c);
            CompareRange(op.b, v, &op.lo, &op.span, &op.negate);
            used = loaded + 3;
        } else if (loaded && lit(i + loaded, &v) && (a = ArithOf(slot(i + loaded + 1))) >= 0 &&
                   slot(i + loaded + 2) == KPLOP_CALL16 && ins[size_t(i + loaded + 2)].length >= 5) {
            op.kind = kLoadArithLitCall, op.src = src, op.x = w, op.a = v, op.b = uint8_t(a);
            op.proc = LoadU16(code, ins[size_t(i + loaded + 2)].at + 1);
            used = loaded + 3;
            callHints(ins[size_t(i + loaded + 2)], 1);
        } else if (loaded && lit(i + loaded, &v) && (a = ArithOf(slot(i + loaded + 1))) >= 0) {
            op.kind = kLoadArithLit, op.src = src, op.x = w, op.a = v, op.b = uint8_t(a);
            used = loaded + 2;
            int32_t v2;
            if (lit(i + loaded + 2, &v2) && (c = ArithOf(slot(i + loaded + 3))) >= 0) {
                op.kind = kLoadArithLit2, op.a2 = v2, op.b2 = uint8_t(c);
                used = loaded + 4;
            }
            pushHint(-1);
        } else if (loaded && (a = ArithOf(slot(i + loaded))) >= 0 && slot(i + loaded + 1) == OP_RETURN_VALUE) {
            op.kind = kLoadArithReturn, op.src = src, op.x = w, op.b = uint8_t(a);
            used = loaded + 2;
            hints.Clear();
        } else if (loaded && (a = ArithOf(slot(i + loaded))) >= 0) {
            op.kind = kLoadArith, op.src = src, op.x = w, op.b = uint8_t(a);
            used = loaded + 1;
            popHints(1);
            pushHint(-1);
        } else if (loaded && slot(i + loaded) == OP_RETURN_VALUE) {
            op.kind = kLoadReturn, op.src = src, op.x = w;
            used = loaded + 1;
            hints.Clear();
        } else if (loaded) {
            op.kind = kLoad, op.src = src, op.x = w;
            used = loaded;
            pushHint(-1);
        } else if (refVar(i, &w) && lit(i + 2, &v) && (slot(i + 3) == 75 || slot(i + 3) == 76) &&
                   slot(i + 4) == KPLOP_DROP) {
            op.kind = kAddVar, op.x = w, op.a = v, op.b = slot(i + 3) == 76;
            used = 5;
            if (IsJump(slot(i + 5)) && jumpOf(i + 5)) {
                op.kind = kAddVarJump;
                used = 6;
            } else if (slot(i + 5) == KPLOP_NEXT && jumpOf(i + 5)) {
                op.kind = kAddVarNext;
                used = 6;
            }
        } else if (uint8_t s2; refVar(i, &w) && load(i + 2, &s2, &v) == 3 && slot(i + 5) == KPLOP_INDEX) {
            op.kind = kIndexVar, op.x = w, op.a = v;
            used = 6;
            int32_t x2;
            const int32_t added = load(i + 6, &src, &x2);
            if (added && (slot(i + 6 + added) == 75 || slot(i + 6 + added) == 76) &&
                slot(i + 7 + added) == KPLOP_DROP) {
                op.kind = kIndexAdd, op.src = src, op.a2 = x2, op.b = slot(i + 6 + added) == 76;
                used = 8 + added;
            } else {
                pushHint(w);
            }
        } else if (uint8_t s3; refVar(i, &w) && load(i + 2, &s3, &v) == 3 && v == w) {
            op.kind = kRefVarLoad, op.x = w;
            used = 5;
            pushHint(w);
            pushHint(-1);
        } else if (refVar(i, &w)) {
            op.kind = kRefVar, op.x = w;
            used = 2;
            pushHint(w);
        } else if (lit(i, &v) && (a = ArithOf(slot(i + 1))) >= 0 && slot(i + 2) == OP_RETURN_VALUE) {
            op.kind = kArithLitReturn, op.a = v, op.b = uint8_t(a);
            used = 3;
            hints.Clear();
        } else if (lit(i, &v) && (a = ArithOf(slot(i + 1))) >= 0) {
            op.kind = kArithLit, op.a = v, op.b = uint8_t(a);
            used = 2;
            popHints(1);
            pushHint(-1);
        } else if (lit(i, &v)) {
            op.kind = kLit, op.a = v;
            pushHint(-1);
        } else if ((a = ArithOf(in.slot)) >= 0 && slot(i + 1) == KPLOP_ASSIGN && slot(i + 2) == KPLOP_DROP) {
            op.kind = kArithAssignDrop, op.b = uint8_t(a), op.x = hintAt(2);
            used = 3;
            popHints(3);
        } else if ((a = ArithOf(in.slot)) >= 0 && slot(i + 1) == OP_RETURN_VALUE) {
            op.kind = kArithReturn, op.b = uint8_t(a);
            used = 2;
            hints.Clear();
        } else if ((a = ArithOf(in.slot)) >= 0) {
            op.kind = kArith, op.b = uint8_t(a);
            popHints(2);
            pushHint(-1);
        } else if ((c = CompareOf(in.slot)) >= 0 && IsCondJump(slot(i + 1)) && jumpOf(i + 1)) {
            op.kind = kCompareJump, op.b = uint8_t(c);
            used = 2;
            popHints(2);
        } else if ((c = CompareOf(in.slot)) >= 0) {
            op.kind = kCompare, op.b = uint8_t(c);
            popHints(2);
            pushHint(-1);
        } else if (IsCondJump(in.slot) && jumpOf(i)) {
            op.kind = kCondJump;
            popHints(1);
        } else if (IsJump(in.slot) && jumpOf(i)) {
            op.kind = kJump;
        } else if (in.slot == KPLOP_ASSIGN && slot(i + 1) == KPLOP_DROP) {
            op.kind = kAssignDrop, op.x = hintAt(1);
            used = 2;
            popHints(2);
        } else if ((in.slot == 75 || in.slot == 76) && slot(i + 1) == KPLOP_DROP) {
            op.kind = kAddAssignDrop, op.x = hintAt(1), op.b = in.slot == 76;
            used = 2;
            popHints(2);
        } else if (in.slot == KPLOP_INDEX && hintAt(1) >= 0) {
            op.kind = kIndex, op.x = hintAt(1);
            popHints(2);
            pushHint(op.x);
        } else if (in.slot == KPLOP_STRING && in.length >= KPLSTRING_TEXT &&
                   LoadI16(code, in.at + KPLSTRING_LENGTH) == in.length - KPLSTRING_TEXT) {
            op.kind = kString, op.a = in.at + KPLSTRING_TEXT;
            pushHint(-1);
        } else if (in.slot == KPLOP_DROP) {
            op.kind = kDrop;
            popHints(1);
        } else if (in.slot == KPLOP_DO || in.slot == KPLOP_ENDIF) {
            op.kind = kNop;
        } else if (in.slot == KPLOP_REPEAT) {
            op.kind = kRepeat;
            popHints(1);
        } else if (in.slot == KPLOP_NEXT && jumpOf(i)) {
            op.kind = kNext;
        } else if (in.slot == KPLOP_CALL16 && in.length >= 5) {
            op.kind = kCall16, op.a = LoadU16(code, in.at + 1);
            callHints(in, 0);
        } else if (in.slot == OP_RETURN_VALUE) {
            op.kind = kReturnValue;
            hints.Clear();
        } else if (const uint8_t* key = in.slot < kKplOpcodeSlots ? FindKplKeywordByOpcode(in.slot) : nullptr;
                   key && KplKeywordClass(key) == KPLCLASS_ORDINARY) {
            // A built-in function: its arguments go, its results come (as its
            // keyword record gives them).
            popHints(size_t(KplKeywordArgCount(key)));
            for (int32_t r = 0; r < KplKeywordResults(key); ++r) pushHint(-1);
        } else {
            hints.Clear();
        }
        if (op.targetAt < 0)
            op.lastLength = uint8_t(std::min<int32_t>(ins[size_t(i + used - 1)].length, 255));
        if (onChain) {
            chain = i + used;
            hints.Keep();
        }
        const Instruction& last = ins[size_t(i + used - 1)];
        op.end = last.at + last.length;
        blk.opAt[size_t(in.at)] = int32_t(blk.ops.size());
        blk.ops.push_back(op);
        stepped.push_back(onChain);
    }
    // `do` and `endif` do nothing: a jump or a step onto one goes on past it,
    // to the operation `landing` holds (the operations lie in the order of
    // their offsets, and a run of them is followed from its end).
    std::vector<int32_t> landing(blk.ops.size());
    for (size_t k = blk.ops.size(); k-- > 0;) {
        const Op& op = blk.ops[k];
        const int32_t after = op.kind == kNop && op.end < n ? blk.opAt[size_t(op.end)] : -1;
        landing[k] = after >= 0 ? landing[size_t(after)] : int32_t(k);
    }
    auto past = [&](int32_t k) { return k >= 0 ? landing[size_t(k)] : k; };
    std::vector<int32_t> next(blk.ops.size(), -1), target(blk.ops.size(), -1);
    for (size_t k = 0; k < blk.ops.size(); ++k) {
        Op& op = blk.ops[k];
        if (op.end < n) next[k] = past(blk.opAt[size_t(op.end)]);
        if (op.targetAt >= 0) target[k] = past(blk.opAt[size_t(op.targetAt)]);
        // A jump that lands where no instruction starts runs through the
        // opcode table; so do the jumps of fused forms.
        if (op.targetAt >= 0 && target[k] < 0) op.kind = kGeneric;
    }
    // Laid out in the order a run steps through them, so that the next one
    // is mostly the adjacent one; those inside fused runs and do/endif
    // (reached only by jumps, or stepped past) go after.
    const size_t total = blk.ops.size();
    std::vector<int32_t> order, place(total);
    order.reserve(total);
    for (size_t k = 0; k < total; ++k)
        if (stepped[k] && blk.ops[k].kind != kNop) order.push_back(int32_t(k));
    for (size_t k = 0; k < total; ++k)
        if (!(stepped[k] && blk.ops[k].kind != kNop)) order.push_back(int32_t(k));
    for (size_t j = 0; j < total; ++j) place[size_t(order[j])] = int32_t(j);
    std::vector<Op> laid(total);
    for (size_t j = 0; j < total; ++j) laid[j] = blk.ops[size_t(order[j])];
    blk.ops.swap(laid);
    for (int32_t& k : blk.opAt)
        if (k >= 0) k = place[size_t(k)];
    for (size_t k = 0; k < total; ++k) {
        Op& op = blk.ops[size_t(place[k])];
        op.nextOp = next[k] >= 0 ? &blk.ops[size_t(place[size_t(next[k])])] : nullptr;
        op.targetOp = target[k] >= 0 ? &blk.ops[size_t(place[size_t(target[k])])] : nullptr;
        op.nextAdjacent = op.nextOp == &op + 1;
    }
}

bool Unchanged(const Block& blk) {
    for (const auto& [from, size] : blk.stable)
        if (std::memcmp(blk.start + from, blk.copy.data() + from, size_t(size)) != 0) return false;
    return true;
}

// The decoded form of the running code region, checked in this epoch.
Block* BlockFor(uint8_t* start, uint8_t* end) {
    int32_t length = int32_t(end - start);
    auto it = sBlocks.find(start);
    Block* blk;
    if (it == sBlocks.end()) {
        auto made = std::make_unique<Block>();
        blk = made.get();
        sBlocks.emplace(start, std::move(made));
        blk->start = start;
        blk->length = length;
        blk->startRef = static_cast<int32_t>(RefOf(start));
        Decode(*blk);
    } else {
        blk = it->second.get();
        if (blk->epoch == gKplCodeEpoch && blk->length == length) return blk;
        if (blk->length != length || !Unchanged(*blk)) {
            blk->length = length;
            Decode(*blk);
        }
    }
    blk->epoch = gKplCodeEpoch;
    return blk;
}

// ---- what the decoded operations know about the variables in scope ---------------------------------
// Filled for one declaration block in one range version and code epoch;
// each variable is looked at when first used.
enum : uint8_t {
    kLooked = 1,     // looked at (else nothing below holds)
    kPushable = 2,   // `var` pushes its reference
    kReadable = 4,   // a read through that reference passes the access check
    kSpan = 8,       // [loRef, loRef + span) is the data `index` and writes find it in
    kLongSelf = 16,  // a long place whose reference passes LongPlace
};
struct VarInfo {
    uint8_t state;   // the flags above
    uint8_t read;    // storage code & 0x8F of its reads (char, short, long, signed or not)
    uint8_t element; // bytes of an element, as `index` steps through it
    int16_t tag;     // its reference tag
    int32_t ref;
    uint32_t loRef;
    uint32_t span;
    uint8_t* data;
    uint8_t* lo;
};
struct FrameInfo {
    uint8_t* frame = nullptr;
    uint32_t version = 0;
    uint32_t epoch = 0;
    bool valid = false;
    VarInfo v[256];
};
// A few blocks in turn (a procedure's and its callers').
FrameInfo sFrames[4];
int sFrameNext = 0;
FrameInfo* sF = &sFrames[0];

[[gnu::noinline]] void ChooseFrame() {
    for (FrameInfo& f : sFrames) {
        if (f.valid && f.frame == gKplLocalFrame && f.version == gKplRangeVersion && f.epoch == gKplCodeEpoch) {
            sF = &f;
            return;
        }
    }
    sF = &sFrames[sFrameNext];
    sFrameNext = (sFrameNext + 1) % 4;
    sF->frame = gKplLocalFrame;
    sF->version = gKplRangeVersion;
    sF->epoch = gKplCodeEpoch;
    sF->valid = true;
    for (VarInfo& v : sF->v) v.state = 0;
}
inline void CheckFrame() {
    if (!(sF->frame == gKplLocalFrame && sF->version == gKplRangeVersion && sF->epoch == gKplCodeEpoch && sF->valid))
        [[unlikely]] ChooseFrame();
}

int32_t ReadSize(uint8_t k) { return (k & 7) == KPLSTORE_CHAR ? 1 : (k & 7) == KPLSTORE_SHORT ? 2 : 4; }

bool Accessible(uint8_t* a, int32_t size, int32_t write) {
    int16_t status = gKplStatus;
    bool ok = KplAccess(RefOf(a), size, write) != nullptr;
    gKplStatus = status;
    return ok;
}

inline uint8_t* LongPlace(int16_t tag, int32_t ref, const VarInfo& v);

[[gnu::noinline]] void LookAt(VarInfo& v, int32_t i) {
    v = VarInfo{};
    v.state = kLooked;
    const uint8_t* frame = sF->frame;
    uint8_t* data;
    int32_t size;
    if (frame == nullptr || i >= frame[-3] || !KplVariableSpan(frame, i, &data, &size)) return;
    uint8_t type = frame[kKplDescriptorSize * i];
    v.state |= kPushable;
    v.tag = (type & kKplStoreScalar) ? type : static_cast<int16_t>(type | kKplStoreScalar);
    v.ref = static_cast<int32_t>(RefOf(data));
    v.data = data;
    v.read = uint8_t(v.tag & 0x8F);
    const int32_t s = v.tag & 7;
    v.element = (v.tag & 0x80) ? 4 : s == 0 ? 1 : (s == 1 || s == 2 || s == 6) ? 2 : 4;
    bool intRead = v.read == 0x00 || v.read == 0x08 || v.read == 0x01 || v.read == 0x09 || v.read == 0x03 ||
                   v.read == 0x0B;
    if (intRead && v.ref != 0 && Accessible(data, ReadSize(v.read), 0)) v.state |= kReadable;
    uint8_t *lo, *hi;
    if (v.ref != 0 && KplDataSpan(data, &lo, &hi) && hi - lo >= 4 && RefOf(lo) != 0) {
        v.state |= kSpan;
        v.lo = lo;
        v.loRef = RefOf(lo);
        v.span = uint32_t(hi - lo);
        if (LongPlace(v.tag, v.ref, v)) v.state |= kLongSelf;
    }
}

// Variable i of the frame in scope (`vars` is sF->v), looked at.
inline const VarInfo& Var(VarInfo* vars, int32_t i) {
    VarInfo& v = vars[uint8_t(i)];
    if (v.state == 0) [[unlikely]]
        LookAt(v, uint8_t(i));
    return v;
}
// Whether variable i has all of `flags`: (i is the byte of a literal that
// `var` takes, so 0..255 on the decoded way; others never reach here).
inline bool Has(const VarInfo& v, uint8_t flags) { return (v.state & flags) == flags; }

// A long place (tag with both reference bits, long storage, no pointer
// variable) at `ref` inside the data of variable `v`, so that a write of
// four bytes passes the access check.
inline uint8_t* LongPlace(int16_t tag, int32_t ref, const VarInfo& v) {
    if ((tag & 0xE7) != 0x63 || !(v.state & kSpan)) return nullptr;
    uint32_t off = uint32_t(ref) - v.loRef;
    if (off > v.span - 4) return nullptr;
    return v.lo + off;
}
inline uint8_t* LongPlace(int16_t tag, int32_t ref, VarInfo* vars, int32_t hint) {
    if (uint32_t(hint) > 255) return nullptr;
    return LongPlace(tag, ref, Var(vars, hint));
}

inline int32_t ReadVar(const VarInfo& v) {
    if (v.read == 0x03) [[likely]]
        return LoadI32(v.data, 0);
    switch (v.read) {
        case 0x00: return static_cast<int8_t>(v.data[0]);
        case 0x08: return v.data[0];
        case 0x01: return LoadI16(v.data, 0);
        case 0x09: return LoadU16(v.data, 0);
        default: return LoadI32(v.data, 0);
    }
}

// Where the running procedure's parameters start on the stack, or far below
// it outside a procedure (so that no parameter is found).
inline int32_t ParamBase(int32_t ownerDepth, int32_t frameBase) { return ownerDepth > 0 ? frameBase : INT32_MIN / 2; }

// The value an operand (a variable's or a parameter's read) pushes, on the
// fast path; false where its instructions would do anything else.
inline bool Operand(uint8_t src, int32_t x, VarInfo* vars, int32_t pb, const int16_t* T, const int32_t* V, int32_t d,
                    int32_t* value) {
    if (src == kSrcVar) {
        const VarInfo& v = Var(vars, x);
        if (!Has(v, kPushable | kReadable)) return false;
        *value = ReadVar(v);
        return true;
    }
    if (src == kSrcLit) {
        *value = x;
        return true;
    }
    int32_t s = pb + x;
    if (uint32_t(s) >= uint32_t(d) || (T[s] & kKplTagPointerBit)) return false;
    *value = V[s];
    return true;
}

inline int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// `index` of array variable p by the value of variable i, on the fast path:
// the index read and the element's reference q, which lies whole in p's data.
inline bool ElementAt(const VarInfo& p, int32_t index, int32_t* q) {
    const int32_t element = p.element;
    *q = Wrap(static_cast<int64_t>(p.ref) + static_cast<int64_t>(index) * element);
    uint32_t off = uint32_t(*q) - p.loRef;
    return off < p.span && p.span - off >= uint32_t(element);
}
inline bool Element(const VarInfo& p, const VarInfo& i, int32_t* index, int32_t* q) {
    if (!Has(p, kPushable | kSpan) || !Has(i, kPushable | kReadable)) return false;
    *index = ReadVar(i);
    return ElementAt(p, *index, q);
}

// The loop stack's floor for the running procedure: the depth above its
// call's three entries (0 outside a procedure). `next` finds a counter of its
// own where the loop depth is above it.
inline int32_t LoopFloor(int32_t ownerDepth) {
    return ownerDepth > 0 ? gKplCallFrames[ownerDepth - 1].loopBase + 3 : 0;
}
// `next` on an open counter: counts it down (dropped at 0) and tells whether
// the loop goes round.
inline bool CountDown(int32_t& loopDepth) {
    int32_t& counter = gKplLoopStack[loopDepth - 1];
    counter = Wrap(static_cast<int64_t>(counter) - 1);
    if (counter > 0) return true;
    --loopDepth;
    return false;
}

// Integer arithmetic as the handlers do it on two integers; false where the
// handler fails (division by zero).
inline bool Arithmetic(uint8_t op, int32_t l, int32_t r, int32_t* out) {
    switch (op) {
        case kAdd: *out = Wrap(int64_t(l) + r); return true;
        case kSub: *out = Wrap(int64_t(l) - r); return true;
        case kMul: *out = Wrap(int64_t(l) * r); return true;
        case kDiv:
            if (r == 0) return false;
            *out = (l == INT32_MIN && r == -1) ? INT32_MIN : l / r;
            return true;
        default:
            if (r == 0) return false;
            *out = r == -1 ? 0 : l % r;
            return true;
    }
}

inline bool Decide(uint8_t op, int32_t a, int32_t b) {
    switch (op) {
        case kEq: return a == b;
        case kNe: return a != b;
        case kLt: return a < b;
        case kGt: return a > b;
        case kLe: return a <= b;
        default: return a >= b;
    }
}

// ---- calls of world procedures ----------------------------------------------------------------------
// The root program as the call instruction finds it, with its procedures'
// entries; valid for one record in one epoch.
struct RootInfo {
    uint8_t* record = nullptr;
    int32_t length = 0;
    uint32_t epoch = 0;
    uint8_t* start = nullptr;
    uint8_t* end = nullptr;
    uint8_t* frame = nullptr;
    struct Proc {
        int32_t entry;      // offset of the body from `start`
        int32_t arguments;
        const Op* op;       // the operation there in `block`, or null
        bool leaf;          // its body is a leaf (LeafBody)
    };
    std::vector<Proc> procs;
    uint32_t opsGeneration = 0;      // of `block` when the procedures' operations were noted
    uint32_t rangesNoted = 0;        // range version in which its ranges were noted (0: not)
    int32_t procCount = 0;           // procs.size()
    int32_t readyCount = 0;          // procCount where its ranges are noted in this range version, else 0
    Block* block = nullptr;
    uint64_t checkedAt = 0;          // sResumes when all of the above was last found current
} sRoot;
// Moves at the start of every run and after every slow path: between two
// moves only the decoded operations run, and they move no record.
uint64_t sResumes = 1;

// Reads the root program's record: its declarations and procedures.
[[gnu::noinline]] void LookAtRoot(uint8_t* record, int32_t length) {
    {
        sRoot.record = record;
        sRoot.length = length;
        sRoot.epoch = gKplCodeEpoch;
        sRoot.procs.clear();
        sRoot.opsGeneration = 0;
        sRoot.rangesNoted = 0;
        sRoot.procCount = 0;
        sRoot.block = nullptr;
        sRoot.frame = nullptr;
        if (length <= 4) return;  // no procedures
        uint8_t* start = record + 4;
        int64_t size = length - 4;
        int64_t at = 0;
        if (size - at >= 4 && start[at] == KPLOP_DEFVAR) {
            sRoot.frame = start + at + 4;
            at += 4 + static_cast<int64_t>(LoadI16(start, at + 2));
        }
        if (at >= 0 && size - at >= 4 && start[at] == KPLOP_INIT) at += 4 + static_cast<int64_t>(LoadI16(start, at + 2));
        while (at >= 0 && size - at > KPLPROC_SIZE && start[at] == KPLOP_PROC) {
            sRoot.procs.push_back({int32_t(at + KPLPROC_SIZE), start[at + KPLPROC_ARITY] >> 4, nullptr, false});
            at += 3 + static_cast<int64_t>(LoadU16(start, at + 1));
        }
        sRoot.start = start;
        sRoot.end = start + size;
        if (!KplValidRegion(start, sRoot.end, start)) sRoot.procs.clear();
        sRoot.procCount = int32_t(sRoot.procs.size());
    }
}
// Whether the operations from `op` on, stepped through one after the other,
// are a leaf body: a few that only push parameters and literals and compute
// on the stack (no variable, no jump, no call, nothing through the opcode
// table), ended by a return with a value. Such a body touches nothing but the
// value stack on its fast paths, so a call of it needs no more of a frame
// than the loop stack's entries until one of its operations leaves them.
bool LeafBody(const Op* op) {
    constexpr int kMostOps = 16;
    for (int k = 0; op && k < kMostOps; ++k, op = op->nextOp) {
        const bool reads = op->src != kSrcVar;
        switch (op->kind) {
            case kArithReturn: case kArithLitReturn: case kReturnValue: return true;
            case kLoadArithReturn: case kLoadReturn: return reads;
            case kLit: case kArith: case kArithLit: case kCompare: break;
            case kLoad: case kLoadArith: case kLoadArithLit: case kLoadArithLit2:
                if (!reads) return false;
                break;
            case kPush2: case kLoad2Arith:
                if (!reads || op->b2 == kSrcVar) return false;
                break;
            default: return false;
        }
    }
    return false;
}

// The root program's decoded form, with its procedures' operations noted.
[[gnu::noinline]] void NoteRootOps() {
    Block* blk = sRoot.block;
    for (RootInfo::Proc& p : sRoot.procs) {
        int32_t k = blk->opAt[size_t(p.entry)];
        p.op = k >= 0 ? &blk->ops[size_t(k)] : nullptr;
        p.leaf = LeafBody(p.op);
    }
    sRoot.opsGeneration = blk->generation;
}

// Brings sRoot up to date with the root program as the call instruction
// finds it; false where there is none, or where its decoded form would have
// to be made again in place of the running one (`running`).
[[gnu::noinline]] bool CheckRoot(const Block* running) {
    // GetObjectAttr(0, ATTR_PROGRAM), without the call
    uint8_t** cells = gObjectAttrTable[0];
    uint8_t* record = gObjectAttrTop[0] >= ATTR_PROGRAM && cells ? cells[ATTR_PROGRAM] : nullptr;
    if (!record) return false;
    int32_t length = LoadU16(record, ATTRHEAD_LENGTH);
    if (record != sRoot.record || length != sRoot.length || sRoot.epoch != gKplCodeEpoch) LookAtRoot(record, length);
    if (!sRoot.procs.empty()) {
        const int32_t size = int32_t(sRoot.end - sRoot.start);
        if (!sRoot.block || sRoot.block->epoch != gKplCodeEpoch || sRoot.block->length != size) {
            auto it = sBlocks.find(sRoot.start);
            if (it != sBlocks.end() && it->second.get() == running && running->length != size) return false;
            sRoot.block = BlockFor(sRoot.start, sRoot.end);
        }
        if (sRoot.block->generation != sRoot.opsGeneration) NoteRootOps();
    }
    // Between two slow paths the range version moves only where a call
    // notes the root program's ranges (which sets readyCount itself).
    sRoot.readyCount = sRoot.rangesNoted == gKplRangeVersion ? sRoot.procCount : 0;
    sRoot.checkedAt = sResumes;
    return true;
}
// The root program's procedure n as CallWorldProcedure finds it; null where
// that call fails.
inline const RootInfo::Proc* RootProcedure(int32_t n, const Block* running) {
    if (sRoot.checkedAt != sResumes) [[unlikely]]
        if (!CheckRoot(running)) return nullptr;
    if (uint32_t(n) >= uint32_t(sRoot.procCount)) return nullptr;
    return &sRoot.procs[size_t(n)];
}
// The same, where the root program's ranges are also noted in the run's
// range version (else null): the call needs no more than its frame.
inline const RootInfo::Proc* ReadyProcedure(int32_t n, const Block* running) {
    if (sRoot.checkedAt != sResumes) [[unlikely]]
        if (!CheckRoot(running)) return nullptr;
    if (uint32_t(n) >= uint32_t(sRoot.readyCount)) return nullptr;
    return &sRoot.procs[size_t(n)];
}

// The call of a leaf body in progress on the decoded way (depth 0: none). Its
// frame holds the loop stack's three entries and the owner stack's entry;
// the rest of the frame (the caller's code region, the program
// owner, the procedures' declarations, the code region of the root program)
// is made only when a slow path comes inside the body (MakeLeafFrame), and
// the return takes the caller's state from here.
struct LeafCall {
    int32_t depth;     // owner depth inside the call
    Block* block;      // the caller's
    const Op* next;    // the operation after the call
    int32_t frameBase; // the caller's
};
LeafCall sLeaf;

// Room on the loop stack for a call's three entries. Every call frame holds
// three, so the owner stack, with room for more frames than that, has room
// for the call's entry too.
static_assert(3 * kKplOwnerStackSize > kKplLoopStackSize);
inline bool CallRoom(int32_t loopDepth, int32_t ownerDepth) {
    assert(3 * ownerDepth <= loopDepth);
    return loopDepth <= kKplLoopStackSize - 3;
}

// Whether `return(value)` with `depth` entries stacked (the value on top)
// leaves the call on the decoded way (else it fails or ends the run): the
// frame's loop entries are there below `floor`. A leaf body moves no loop
// counter: its frame's entries are all there.
inline bool ReturnFits(int32_t depth, int32_t ownerDepth, int32_t loopDepth, int32_t floor, int32_t frameBase) {
    if (depth < 1 || ownerDepth <= 0) return false;
    if (ownerDepth != sLeaf.depth && loopDepth < floor) return false;
    int32_t after = depth - 1;
    int32_t base = frameBase >= 0 && frameBase <= after ? frameBase : after;
    return base <= kKplStackSize - 2;
}

// A call made on the decoded way: its frame as its return needs it, one per
// call frame. The call writes the loop stack's and the owner stack's entries
// as the plain call does, but neither its gKplCallFrames entry nor the code
// region: while only decoded operations run, the region is the running
// form's, and the frames' entries are made from these records when a slow
// path comes (MakeCallFrames). A record holds only where no slow path ran
// between the call and its return, so that nothing but decoded calls and
// returns of deeper frames touched the stacks and no form was decoded again;
// else the return reads the frame from gKplCallFrames and the loop stack.
struct DecodedCall {
    uint64_t resumes;   // sResumes when the call was made
    Block* block;       // the caller's
    const Op* next;     // the operation after the call, or null
    uint8_t* frame;     // the caller's local frame
    int32_t loopBase;   // the loop depth at the call
    int32_t floor;      // the caller's loop floor
    int32_t frameBase;  // the caller's
};
uint8_t* sLastFrame;  // the local frame last saved by a call, and its RefOf
int32_t sLastFrameRef;
DecodedCall sCalls[kKplOwnerStackSize];
// The lowest owner depth whose gKplCallFrames entry a decoded call left
// unmade (kKplOwnerStackSize: none).
int32_t sUnmadeFrom = kKplOwnerStackSize;

// The gKplCallFrames entries of the decoded calls below owner depth `upto`.
[[gnu::noinline]] void MakeCallFrames(int32_t upto) {
    for (int32_t k = sUnmadeFrom; k < upto; ++k) {
        const DecodedCall& c = sCalls[k];
        assert(c.resumes == sResumes);
        gKplCallFrames[k] = {c.block->start, c.block->start + c.block->length, int16_t(c.loopBase)};
    }
    sUnmadeFrom = kKplOwnerStackSize;
}

// The loop stack's three entries of a call made by `op` from `blk` (with the
// caller's frame base), and the owner stack's entry; the caller's local
// frame saved as a reference.
inline void PushCallEntries(const Op& op, Block* blk, int32_t d, int32_t od, int32_t ld, int32_t fb) {
    uint8_t* const lf = gKplLocalFrame;
    if (lf != sLastFrame) {
        sLastFrame = lf;
        sLastFrameRef = static_cast<int32_t>(RefOf(lf));
    }
    // Everything read before anything is written: the stacks are plain
    // arrays the compiler cannot tell from the counters.
    const int32_t lfRef = sLastFrameRef, retRef = blk->startRef + op.end;
    const uint16_t owner = gKplProgramOwner;
    gKplLoopStack[ld] = lfRef;
    gKplLoopStack[ld + 1] = fb;
    gKplLoopStack[ld + 2] = retRef;
    gKplCallDepthMark = int16_t(d);
    gKplOwnerStack[od] = owner;
}

// The call of a leaf body: of its frame, what the plain call leaves behind it
// (the loop stack's entries, the owner stack's); the rest only when a slow
// path comes inside it (MakeLeafFrame).
[[gnu::always_inline]] inline void EnterLeafCall(const Op& op, const RootInfo::Proc& p, Block* blk, int32_t d,
                                                 int32_t& od, int32_t& ld, int32_t& fb) {
    PushCallEntries(op, blk, d, od, ld, fb);
    sLeaf = {od + 1, blk, op.nextOp, fb};
    ld += 3;
    od += 1;
    fb = d - p.arguments;
}

// Any other call: its entries and its record; the procedures' declarations
// in scope. The code region and gKplIP are left to the slow paths.
[[gnu::always_inline]] inline void EnterCall(const Op& op, const RootInfo::Proc& p, Block* blk, int32_t d,
                                             int32_t& od, int32_t& ld, int32_t& fb, int32_t& floor) {
    uint8_t* const lf = gKplLocalFrame;
    PushCallEntries(op, blk, d, od, ld, fb);
    gKplProgramOwner = 0;
    sCalls[od] = {sResumes, blk, op.nextOp, lf, ld, floor, fb};
    if (od < sUnmadeFrom) sUnmadeFrom = od;
    ld += 3;
    floor = ld;
    od += 1;
    fb = d - p.arguments;
    if (sRoot.frame && sRoot.frame != lf) {
        gKplLocalFrame = sRoot.frame;
        CheckFrame();
    }
}

// A return's value pushed where the procedure's arguments began (the value
// on top of `d` entries; the frame base as the plain return takes it).
inline void PushReturned(int16_t* T, int32_t* V, int32_t& d, int32_t fb) {
    const int32_t after = d - 1;
    const int32_t base = fb >= 0 && fb <= after ? fb : after;
    const int16_t tag = T[d - 1];
    const int32_t value = V[d - 1];
    d = base;
    T[d] = tag, V[d] = value, ++d;
}

// The return of a leaf body whose frame was never made: the caller's state
// from the leaf record.
[[gnu::always_inline]] inline void LeaveLeafCall(int16_t* T, int32_t* V, int32_t& d, int32_t& od, int32_t& ld,
                                                 int32_t& fb) {
    PushReturned(T, V, d, fb);
    const int32_t saved = sLeaf.frameBase;
    od -= 1;
    ld -= 3;  // the body moves no loop counter
    fb = saved >= 0 && saved <= kKplStackSize ? saved : 0;
    sLeaf.depth = 0;
}

// The return of a call whose record holds (only decoded operations ran since
// the call): the caller's state from the record. Else false, and nothing done.
[[gnu::always_inline]] inline bool LeaveRecordedCall(int16_t* T, int32_t* V, int32_t& d, int32_t& od, int32_t& ld,
                                                     int32_t& fb, int32_t& floor, Block*& blk) {
    const int32_t depth = od - 1;
    const DecodedCall& c = sCalls[depth];
    if (c.resumes != sResumes) [[unlikely]]
        return false;
    PushReturned(T, V, d, fb);
    gKplProgramOwner = gKplOwnerStack[depth];
    od = depth;
    ld = c.loopBase;
    floor = c.floor;
    fb = c.frameBase;
    if (c.frame != gKplLocalFrame) {
        gKplLocalFrame = c.frame;
        CheckFrame();
    }
    blk = c.block;
    return true;
}

// The return of a call inside which a slow path ran: the frame as the plain
// return reads it (made before that slow path); gKplIP at the caller's.
inline void LeaveCall(int16_t* T, int32_t* V, int32_t& d, int32_t& od, int32_t& ld, int32_t& fb) {
    PushReturned(T, V, d, fb);
    od -= 1;
    gKplProgramOwner = gKplOwnerStack[od];
    const KplCallFrame& f = gKplCallFrames[od];
    const int32_t lb = f.loopBase;
    const int32_t savedBase = gKplLoopStack[lb + 1];
    uint8_t* const frame = static_cast<uint8_t*>(PtrOf(static_cast<Ref32>(gKplLoopStack[lb])));
    gKplIP = static_cast<uint8_t*>(PtrOf(static_cast<Ref32>(gKplLoopStack[lb + 2])));
    gKplCodeStart = f.codeStart;
    gKplCodeEnd = f.codeEnd;
    ld = lb;
    fb = savedBase >= 0 && savedBase <= kKplStackSize ? savedBase : 0;
    if (frame != gKplLocalFrame) {
        gKplLocalFrame = frame;
        CheckFrame();
    }
}

// The rest of the leaf call's frame, as a call made on the decoded way makes
// it; from here on the call returns as any other (its fast return is out of
// date once the slow path ran, so the return reads the loop stack).
[[gnu::noinline]] void MakeLeafFrame(int32_t loopDepth) {
    const int32_t depth = sLeaf.depth - 1;
    gKplCallFrames[depth] = {sLeaf.block->start, sLeaf.block->start + sLeaf.block->length, int16_t(loopDepth - 3)};
    gKplProgramOwner = 0;
    gKplCodeStart = sRoot.start;
    gKplCodeEnd = sRoot.end;
    if (sRoot.frame) gKplLocalFrame = sRoot.frame;
    sLeaf.depth = 0;
}

}  // namespace

void KplNoteCoreHandlers() {
    static KplHandler scratch[kKplOpcodeSlots];
    InstallKplCoreOps(scratch);
    InstallKplControlBuiltins(scratch);
    InstallKplBendBuiltins(scratch);
    for (int32_t s : kReliedSlots) sCoreHandlers[s] = scratch[s];
}

bool KplCoreHandlersInPlace() {
    for (int32_t s : kReliedSlots)
        if (gKplOpcodeHandlers[s] != sCoreHandlers[s] || sCoreHandlers[s] == nullptr) return false;
    return true;
}

namespace {

// The running form and operation between the loop and its slow paths.
Block* sBlk;
const Op* sOp;

// Takes the state from the globals after anything that may have changed it:
// the operation at gKplIP of the running region (stepping the plain way where
// no operation starts). False when the run ended or must go on in the plain
// loop.
bool Resync() {
    for (;;) {
        if (gKplStatus <= 0) return false;
        if ((gKplDebugFlags & KPLDEBUG_STEP) && gKplDebugCheck) return false;
        Block* blk = sBlk;
        if (!blk || blk->start != gKplCodeStart || blk->start + blk->length != gKplCodeEnd ||
            blk->epoch != gKplCodeEpoch)
            sBlk = blk = BlockFor(gKplCodeStart, gKplCodeEnd);
        CheckFrame();
        if (gKplStackDepth < 0 || gKplStackDepth > kKplStackSize - 1) {
            KplPlainStep();
            continue;
        }
        int64_t off = gKplIP - gKplCodeStart;
        int32_t k;
        if (off >= 0 && off < blk->length && (k = blk->opAt[size_t(off)]) >= 0) {
            sOp = &blk->ops[size_t(k)];
            return true;
        }
        KplPlainStep();
    }
}

// The op's first instruction through the opcode table (gKplStackDepth set).
// Where that was the whole op and it went on to the next instruction in the
// same region and code epoch, the next op is known.
bool PlainFirst(const Op& op) {
    Block* const blk = sBlk;
    gKplIP = blk->start + op.at;
    KplPlainStep();
    if (gKplIP == blk->start + op.end && op.nextOp && gKplStatus > 0 && !(gKplDebugFlags & KPLDEBUG_STEP) &&
        gKplCodeStart == blk->start && gKplCodeEnd == blk->start + blk->length && blk->epoch == gKplCodeEpoch &&
        gKplStackDepth >= 0 && gKplStackDepth <= kKplStackSize - 1) [[likely]] {
        CheckFrame();
        sOp = op.nextOp;
        return true;
    }
    return Resync();
}

// A branch that left the region's operations or spent the step budget:
// gKplIP at `toAt`, the pump when due (gKplStackDepth set).
bool BranchSlow(const Op& op, int32_t toAt, bool pump) {
    gKplIP = sBlk->start + toAt;
    if (pump) {
        gKplInstructionStart = sBlk->start + op.end - op.lastLength;
        KplBudgetPump();
        KplAfterInstruction();
    }
    return Resync();
}

}  // namespace

namespace {

// ---- the operations' fast paths ----------------------------------------------------------------------
// Each is the whole effect of its operation on the value stack (T, V and the
// depth d), the variables in scope (`vars`, parameters from `pb` on) and the
// loop stack, or false where the operation is not on its fast path, with
// nothing changed then but entries above the top that the plain way writes
// again. The loop goes on, branches or calls after them.
#define FW_STACK int16_t *T, int32_t *V, int32_t &d
#define FW_FAST [[gnu::always_inline]] inline bool

FW_FAST PushLiteral(const Op& op, FW_STACK) {
    if (d > kKplStackSize - 2) return false;
    T[d] = KPLTYPE_INT, V[d] = op.a, ++d;
    return true;
}
FW_FAST PushOperand(const Op& op, FW_STACK, VarInfo* vars, int32_t pb) {
    int32_t value;
    if (d > kKplStackSize - 2 || !Operand(op.src, op.x, vars, pb, T, V, d, &value)) return false;
    T[d] = KPLTYPE_INT, V[d] = value, ++d;
    return true;
}
FW_FAST PushReference(const Op& op, FW_STACK, VarInfo* vars) {
    const VarInfo& v = Var(vars, op.x);
    if (!Has(v, kPushable) || d > kKplStackSize - 2) return false;
    T[d] = v.tag, V[d] = v.ref, ++d;
    return true;
}
FW_FAST PushReferenceAndValue(const Op& op, FW_STACK, VarInfo* vars) {
    const VarInfo& v = Var(vars, op.x);
    if (!Has(v, kPushable | kReadable) || d > kKplStackSize - 3) return false;
    T[d] = v.tag, V[d] = v.ref;
    T[d + 1] = KPLTYPE_INT, V[d + 1] = ReadVar(v);
    d += 2;
    return true;
}
FW_FAST PushString(const Op& op, FW_STACK, const Block* blk) {
    if (d > kKplStackSize - 2) return false;
    T[d] = KPLTYPE_POINTER, V[d] = blk->startRef + op.a, ++d;
    return true;
}
// Two operands; the first entry is in place before the second is read (a
// parameter may be the entry just pushed).
FW_FAST PushTwo(const Op& op, FW_STACK, VarInfo* vars, int32_t pb) {
    int32_t first, second;
    if (d > kKplStackSize - 3 || !Operand(op.src, op.x, vars, pb, T, V, d, &first)) return false;
    T[d] = KPLTYPE_INT, V[d] = first;
    if (!Operand(op.b2, op.a2, vars, pb, T, V, d + 1, &second)) return false;
    T[d + 1] = KPLTYPE_INT, V[d + 1] = second;
    d += 2;
    return true;
}
FW_FAST Drop(FW_STACK) {
    if (d < 1) return false;
    --d;
    return true;
}

FW_FAST ArithmeticOnTop(const Op& op, FW_STACK) {
    int32_t r;
    if (d < 2 || T[d - 1] != KPLTYPE_INT || T[d - 2] != KPLTYPE_INT || !Arithmetic(op.b, V[d - 2], V[d - 1], &r))
        return false;
    V[d - 2] = r, --d;
    return true;
}
FW_FAST ArithmeticWithLiteral(const Op& op, FW_STACK) {
    int32_t r;
    if (d < 1 || d > kKplStackSize - 2 || T[d - 1] != KPLTYPE_INT || !Arithmetic(op.b, V[d - 1], op.a, &r))
        return false;
    T[d] = KPLTYPE_INT, V[d] = op.a;
    V[d - 1] = r;
    return true;
}
FW_FAST ArithmeticWithOperand(const Op& op, FW_STACK, VarInfo* vars, int32_t pb) {
    int32_t value, r;
    if (d < 1 || d > kKplStackSize - 2 || T[d - 1] != KPLTYPE_INT || !Operand(op.src, op.x, vars, pb, T, V, d, &value) ||
        !Arithmetic(op.b, V[d - 1], value, &r))
        return false;
    T[d] = KPLTYPE_INT, V[d] = value;
    V[d - 1] = r;
    return true;
}
// An operand with one literal (and, `twice`, a second).
template <bool twice>
FW_FAST OperandWithLiterals(const Op& op, FW_STACK, VarInfo* vars, int32_t pb) {
    int32_t value, r;
    if (d > kKplStackSize - 3 || !Operand(op.src, op.x, vars, pb, T, V, d, &value) || !Arithmetic(op.b, value, op.a, &r))
        return false;
    int32_t lastLiteral = op.a;
    if (twice) {
        if (!Arithmetic(op.b2, r, op.a2, &r)) return false;
        lastLiteral = op.a2;
    }
    T[d] = KPLTYPE_INT, V[d] = r;
    T[d + 1] = KPLTYPE_INT, V[d + 1] = lastLiteral;
    ++d;
    return true;
}
FW_FAST TwoOperandsArithmetic(const Op& op, FW_STACK, VarInfo* vars, int32_t pb) {
    int32_t first, second, r;
    if (d > kKplStackSize - 3 || !Operand(op.src, op.x, vars, pb, T, V, d, &first)) return false;
    T[d] = KPLTYPE_INT, V[d] = first;
    if (!Operand(op.b2, op.a2, vars, pb, T, V, d + 1, &second) || !Arithmetic(op.b, first, second, &r)) return false;
    T[d + 1] = KPLTYPE_INT, V[d + 1] = second;
    V[d] = r, ++d;
    return true;
}

FW_FAST CompareOnTop(const Op& op, FW_STACK) {
    if (d < 2 || T[d - 1] != KPLTYPE_INT || T[d - 2] != KPLTYPE_INT) return false;
    V[d - 2] = Decide(op.b, V[d - 2], V[d - 1]) ? -1 : 0, --d;
    return true;
}
// A comparison and the conditional jump that takes its result: `truth`.
FW_FAST CompareOnTopAndTake(const Op& op, FW_STACK, bool* truth) {
    if (d < 2 || T[d - 1] != KPLTYPE_INT || T[d - 2] != KPLTYPE_INT) return false;
    *truth = Decide(op.b, V[d - 2], V[d - 1]);
    V[d - 2] = *truth ? -1 : 0;
    d -= 2;
    return true;
}
FW_FAST CompareOperandAndTake(const Op& op, FW_STACK, VarInfo* vars, int32_t pb, bool* truth) {
    int32_t value;
    if (d > kKplStackSize - 3 || !Operand(op.src, op.x, vars, pb, T, V, d, &value)) return false;
    *truth = (uint32_t(value) - uint32_t(op.lo) <= op.span) != op.negate;
    T[d] = KPLTYPE_INT, V[d] = *truth ? -1 : 0;
    T[d + 1] = KPLTYPE_INT, V[d + 1] = op.a;
    return true;
}
FW_FAST TakeTop(FW_STACK, bool* truth) {
    if (d < 1) return false;
    *truth = V[--d] != 0;
    return true;
}

// Assignments through a long place of a variable (`x` the hint of which).
FW_FAST ArithmeticAssignDrop(const Op& op, FW_STACK, VarInfo* vars) {
    int32_t r;
    uint8_t* a;
    if (d < 3 || T[d - 1] != KPLTYPE_INT || T[d - 2] != KPLTYPE_INT || !Arithmetic(op.b, V[d - 2], V[d - 1], &r) ||
        !(a = LongPlace(T[d - 3], V[d - 3], vars, op.x)))
        return false;
    V[d - 2] = r;
    StoreI32(a, 0, r);
    T[d - 3] = KPLTYPE_INT, V[d - 3] = r;
    d -= 3;
    return true;
}
FW_FAST AssignDrop(const Op& op, FW_STACK, VarInfo* vars) {
    uint8_t* a;
    if (d < 2 || T[d - 1] != KPLTYPE_INT || !(a = LongPlace(T[d - 2], V[d - 2], vars, op.x))) return false;
    const int32_t value = V[d - 1];
    StoreI32(a, 0, value);
    T[d - 2] = KPLTYPE_INT, V[d - 2] = value;
    d -= 2;
    return true;
}
FW_FAST AddAssignDrop(const Op& op, FW_STACK, VarInfo* vars) {
    uint8_t* a;
    if (d < 2 || T[d - 1] != KPLTYPE_INT || !(a = LongPlace(T[d - 2], V[d - 2], vars, op.x))) return false;
    const int64_t delta = op.b ? -int64_t(V[d - 1]) : int64_t(V[d - 1]);
    const int32_t value = Wrap(LoadI32(a, 0) + delta);
    StoreI32(a, 0, value);
    T[d - 2] = KPLTYPE_INT, V[d - 2] = value;
    d -= 2;
    return true;
}
// `+=` or `-=` of a literal on a long variable, dropped.
FW_FAST AddToVariable(const Op& op, FW_STACK, VarInfo* vars) {
    const VarInfo& v = Var(vars, op.x);
    if (!Has(v, kPushable | kLongSelf) || d > kKplStackSize - 3) return false;
    const int64_t delta = op.b ? -int64_t(op.a) : int64_t(op.a);
    const int32_t value = Wrap(LoadI32(v.data, 0) + delta);
    StoreI32(v.data, 0, value);
    T[d] = KPLTYPE_INT, V[d] = value;
    T[d + 1] = KPLTYPE_INT, V[d + 1] = op.a;
    return true;
}

// Arrays indexed by the value of a variable, or by the top entry.
FW_FAST IndexByVariable(const Op& op, FW_STACK, VarInfo* vars) {
    const VarInfo& p = Var(vars, op.x);
    int32_t index, q;
    if (!Element(p, Var(vars, op.a), &index, &q) || d > kKplStackSize - 3) return false;
    T[d] = p.tag, V[d] = q;
    T[d + 1] = KPLTYPE_INT, V[d + 1] = index;
    ++d;
    return true;
}
FW_FAST AddToElement(const Op& op, FW_STACK, VarInfo* vars, int32_t pb) {
    const VarInfo& p = Var(vars, op.x);
    int32_t index, q, value;
    uint8_t* a;
    if (!Element(p, Var(vars, op.a), &index, &q) || d > kKplStackSize - 3 || !(a = LongPlace(p.tag, q, p)) ||
        !Operand(op.src, op.a2, vars, pb, T, V, d, &value))
        return false;
    const int64_t delta = op.b ? -int64_t(value) : int64_t(value);
    const int32_t sum = Wrap(LoadI32(a, 0) + delta);
    StoreI32(a, 0, sum);
    T[d] = KPLTYPE_INT, V[d] = sum;
    T[d + 1] = KPLTYPE_INT, V[d + 1] = value;
    return true;
}
// The array's own reference, as `var` pushed it, and an integer.
FW_FAST IndexOnTop(const Op& op, FW_STACK, VarInfo* vars) {
    const VarInfo& p = Var(vars, op.x);
    int32_t q;
    if (d < 2 || T[d - 1] != KPLTYPE_INT || !Has(p, kPushable | kSpan) || T[d - 2] != p.tag || V[d - 2] != p.ref ||
        !ElementAt(p, V[d - 1], &q))
        return false;
    V[d - 2] = q, --d;
    return true;
}

FW_FAST Repeat(FW_STACK, int32_t& ld) {
    if (d < 1 || T[d - 1] != KPLTYPE_INT || ld >= kKplLoopStackSize) return false;
    const int32_t n = V[--d];
    gKplLoopStack[ld++] = n < 0 ? 0 : n;
    return true;
}

// The arguments of a call and its checks: every check before the
// arguments' effects. `p` the procedure called.
FW_FAST OperandArgumentCall(const Op& op, FW_STACK, VarInfo* vars, int32_t pb, const Block* blk, int32_t od,
                            int32_t ld, const RootInfo::Proc** p) {
    int32_t value, r;
    if (d > kKplStackSize - 3 || !Operand(op.src, op.x, vars, pb, T, V, d, &value) ||
        !Arithmetic(op.b, value, op.a, &r) || !(*p = ReadyProcedure(op.proc, blk)) || !CallRoom(ld, od) ||
        (*p)->arguments > d + 1)
        return false;
    T[d] = KPLTYPE_INT, V[d] = r;
    T[d + 1] = KPLTYPE_INT, V[d + 1] = op.a;
    ++d;
    return true;
}
FW_FAST PushedArgumentsCall(const Op& op, FW_STACK, VarInfo* vars, int32_t pb, const Block* blk, int32_t od,
                            int32_t ld, const RootInfo::Proc** p) {
    int32_t first, second = 0;
    if (d > kKplStackSize - 3 || !Operand(op.src, op.x, vars, pb, T, V, d, &first)) return false;
    T[d] = KPLTYPE_INT, V[d] = first;
    if (op.b == 2 && !Operand(op.b2, op.a2, vars, pb, T, V, d + 1, &second)) return false;
    const int32_t after = d + op.b;
    if (!(*p = ReadyProcedure(op.proc, blk)) || !CallRoom(ld, od) || (*p)->arguments > after) return false;
    if (op.b == 2) T[d + 1] = KPLTYPE_INT, V[d + 1] = second;
    d = after;
    return true;
}
// A call whose arguments are on the stack; the root program's ranges are
// noted as the plain call notes them, with no change once they are known.
FW_FAST StackedArgumentsCall(const Op& op, int32_t d, const Block* blk, int32_t od, int32_t ld,
                             const RootInfo::Proc** p) {
    if (!(*p = RootProcedure(op.a, blk)) || !CallRoom(ld, od) || (*p)->arguments > d) return false;
    if (sRoot.readyCount == 0) {
        KplAddCodeRange(sRoot.start, sRoot.end);
        if (sRoot.frame && !KplNoteDeclarations(sRoot.frame)) return false;
        sRoot.rangesNoted = gKplRangeVersion;
        sRoot.readyCount = sRoot.procCount;
        CheckFrame();
    }
    return true;
}

// Returns with a value: the value on top and every check of the return made
// (ReturnFits) before the effects.
struct FrameState {
    int32_t od, ld, floor, fb;
};
FW_FAST ReturnLiteralArithmetic(const Op& op, FW_STACK, const FrameState& f) {
    int32_t r;
    if (d < 1 || d > kKplStackSize - 2 || T[d - 1] != KPLTYPE_INT || !ReturnFits(d, f.od, f.ld, f.floor, f.fb) ||
        !Arithmetic(op.b, V[d - 1], op.a, &r))
        return false;
    T[d] = KPLTYPE_INT, V[d] = op.a;
    V[d - 1] = r;
    return true;
}
FW_FAST ReturnOperandArithmetic(const Op& op, FW_STACK, VarInfo* vars, int32_t pb, const FrameState& f) {
    int32_t value, r;
    if (d < 1 || d > kKplStackSize - 2 || T[d - 1] != KPLTYPE_INT || !ReturnFits(d, f.od, f.ld, f.floor, f.fb) ||
        !Operand(op.src, op.x, vars, pb, T, V, d, &value) || !Arithmetic(op.b, V[d - 1], value, &r))
        return false;
    T[d] = KPLTYPE_INT, V[d] = value;
    V[d - 1] = r;
    return true;
}
FW_FAST ReturnOperand(const Op& op, FW_STACK, VarInfo* vars, int32_t pb, const FrameState& f) {
    int32_t value;
    if (d > kKplStackSize - 2 || !ReturnFits(d + 1, f.od, f.ld, f.floor, f.fb) ||
        !Operand(op.src, op.x, vars, pb, T, V, d, &value))
        return false;
    T[d] = KPLTYPE_INT, V[d] = value, ++d;
    return true;
}
FW_FAST ReturnArithmetic(const Op& op, FW_STACK, const FrameState& f) {
    int32_t r;
    if (d < 2 || T[d - 1] != KPLTYPE_INT || T[d - 2] != KPLTYPE_INT || !ReturnFits(d - 1, f.od, f.ld, f.floor, f.fb) ||
        !Arithmetic(op.b, V[d - 2], V[d - 1], &r))
        return false;
    V[d - 2] = r, --d;
    return true;
}

#undef FW_FAST
#undef FW_STACK

}  // namespace

// The decoded loop's steps, on its registers (see KplRunDecoded): the
// registers from the globals, and back after a slow path; branches and the
// dispatch to the next operation.
#define FW_LOAD()                   \
    do {                            \
        d = gKplStackDepth;         \
        od = gKplOwnerDepth;        \
        ld = gKplLoopDepth;         \
        fb = gKplFrameBase;         \
        budget = gKplStepBudget;    \
        vars = sF->v;               \
        pb = ParamBase(od, fb);     \
        floor = LoopFloor(od);      \
    } while (0)

// After a slow path: the state it left, or the end of the decoded run. The
// frames of decoded calls are made first, and the code region is the running
// form's (a return that found its caller's region leaves no form).
#define FW_RESUME(call)              \
    do {                             \
        if (sUnmadeFrom < od) MakeCallFrames(sLeaf.depth ? sLeaf.depth - 1 : od); \
        if (sLeaf.depth) MakeLeafFrame(ld); \
        if (blk) {                   \
            gKplCodeStart = blk->start; \
            gKplCodeEnd = blk->start + blk->length; \
        }                            \
        gKplStackDepth = int16_t(d); \
        gKplOwnerDepth = int16_t(od);\
        gKplLoopDepth = int16_t(ld); \
        gKplFrameBase = int16_t(fb); \
        gKplStepBudget = budget;     \
        sBlk = blk;                  \
        if (!(call)) return;         \
        ++sResumes;                  \
        blk = sBlk;                  \
        op = sOp;                    \
        FW_LOAD();                   \
    } while (0)
// Goes on at the jump target (taken) or after the op, with a jump's budget step.
// The next operation is taken as the adjacent one where it is, so that no
// load stands between one operation and the next.
#define FW_BRANCH(taken)                                                           \
    do {                                                                           \
        const bool pump_ = budget-- == 0;                                          \
        if (taken) {                                                               \
            const Op* to_ = op->targetOp;                                          \
            if (pump_ || !to_) [[unlikely]]                                        \
                FW_RESUME(BranchSlow(*op, op->targetAt, pump_));                   \
            else                                                                   \
                op = to_;                                                          \
        } else if (op->nextAdjacent && !pump_) [[likely]] {                        \
            ++op;                                                                  \
        } else {                                                                   \
            const Op* to_ = op->nextOp;                                            \
            if (pump_ || !to_) [[unlikely]]                                        \
                FW_RESUME(BranchSlow(*op, op->end, pump_));                        \
            else                                                                   \
                op = to_;                                                          \
        }                                                                          \
    } while (0)

#define FW_DISPATCH goto* kLabels[op->kind]
#define FW_NEXT                              \
    do {                                     \
        if (op->nextAdjacent) [[likely]] {   \
            ++op;                            \
            FW_DISPATCH;                     \
        }                                    \
        const Op* n_ = op->nextOp;           \
        if (!n_) [[unlikely]]                \
            goto past_end;                   \
        op = n_;                             \
        FW_DISPATCH;                         \
    } while (0)

void KplRunDecoded() {
    ++sResumes;
    sUnmadeFrom = kKplOwnerStackSize;
    if (sBlocks.size() >= kMaxBlocks) {  // forms of code long gone: start afresh
        sBlocks.clear();
        sRoot = RootInfo{};
    }
    sBlk = nullptr;
    if (!Resync()) return;
    Block* blk = sBlk;
    const Op* op = sOp;
    // The tags follow the values in the stacks' one block, so one register
    // reaches both.
    int32_t* const V = gKplStackValues;
    int16_t* const T = reinterpret_cast<int16_t*>(V + kKplStackSize);
    assert(T == gKplStackTypes);
    // Held here between slow paths: the depths of the value, owner and loop
    // stacks, the frame base, the step budget, the variables in scope, where
    // the parameters start and the loop floor of the running procedure.
    int32_t d, od, ld, fb, budget, pb, floor;
    VarInfo* vars;
    FW_LOAD();

    // One dispatch per operation, at the end of each: each has its own
    // prediction of what comes next.
    // In the order of Kind.
    static void* const kLabels[] = {
        &&L_slow, &&L_kNop, &&L_kLit, &&L_kLoad, &&L_kRefVar, &&L_kRefVarLoad, &&L_kArith, &&L_kArithAssignDrop,
        &&L_kArithLit, &&L_kLoadArithLit, &&L_kLoadArithLit2, &&L_kCompare, &&L_kCompareJump, &&L_kLoadCompareJump,
        &&L_kCondJump, &&L_kJump, &&L_kAssignDrop, &&L_kAddAssignDrop, &&L_kAddVar, &&L_kAddVarJump, &&L_kAddVarNext,
        &&L_kIndexVar, &&L_kIndexAdd, &&L_kRepeat, &&L_kNext, &&L_kCall16, &&L_kReturnValue, &&L_kLoadArithLitCall,
        &&L_kLoadReturn, &&L_kArithReturn, &&L_kLoadArith, &&L_kIndex, &&L_kString, &&L_kDrop, &&L_kPush2,
        &&L_kArithLitReturn, &&L_kLoadArithReturn, &&L_kPushCall, &&L_kLoad2Arith
    };
    static_assert(sizeof kLabels / sizeof kLabels[0] == kKindCount);
    const RootInfo::Proc* callProc;  // of the call about to be made

    FW_DISPATCH;
L_kNop:
    FW_NEXT;
L_kLit:
    if (!PushLiteral(*op, T, V, d)) goto L_slow;
    FW_NEXT;
L_kLoad:
    if (!PushOperand(*op, T, V, d, vars, pb)) goto L_slow;
    FW_NEXT;
L_kRefVar:
    if (!PushReference(*op, T, V, d, vars)) goto L_slow;
    FW_NEXT;
L_kRefVarLoad:
    if (!PushReferenceAndValue(*op, T, V, d, vars)) goto L_slow;
    FW_NEXT;
L_kString:
    if (!PushString(*op, T, V, d, blk)) goto L_slow;
    FW_NEXT;
L_kPush2:
    if (!PushTwo(*op, T, V, d, vars, pb)) goto L_slow;
    FW_NEXT;
L_kDrop:
    if (!Drop(T, V, d)) goto L_slow;
    FW_NEXT;
L_kArith:
    if (!ArithmeticOnTop(*op, T, V, d)) goto L_slow;
    FW_NEXT;
L_kArithLit:
    if (!ArithmeticWithLiteral(*op, T, V, d)) goto L_slow;
    FW_NEXT;
L_kLoadArith:
    if (!ArithmeticWithOperand(*op, T, V, d, vars, pb)) goto L_slow;
    FW_NEXT;
L_kLoadArithLit:
    if (!OperandWithLiterals<false>(*op, T, V, d, vars, pb)) goto L_slow;
    FW_NEXT;
L_kLoadArithLit2:
    if (!OperandWithLiterals<true>(*op, T, V, d, vars, pb)) goto L_slow;
    FW_NEXT;
L_kLoad2Arith:
    if (!TwoOperandsArithmetic(*op, T, V, d, vars, pb)) goto L_slow;
    FW_NEXT;
L_kCompare:
    if (!CompareOnTop(*op, T, V, d)) goto L_slow;
    FW_NEXT;
L_kCompareJump: {
    bool truth;
    if (!CompareOnTopAndTake(*op, T, V, d, &truth)) goto L_slow;
    FW_BRANCH(!truth);
    FW_DISPATCH;
}
L_kLoadCompareJump: {
    bool truth;
    if (!CompareOperandAndTake(*op, T, V, d, vars, pb, &truth)) goto L_slow;
    FW_BRANCH(!truth);
    FW_DISPATCH;
}
L_kCondJump: {
    bool truth;
    if (!TakeTop(T, V, d, &truth)) goto L_slow;
    FW_BRANCH(!truth);
    FW_DISPATCH;
}
L_kJump:
    FW_BRANCH(true);
    FW_DISPATCH;
L_kArithAssignDrop:
    if (!ArithmeticAssignDrop(*op, T, V, d, vars)) goto L_slow;
    FW_NEXT;
L_kAssignDrop:
    if (!AssignDrop(*op, T, V, d, vars)) goto L_slow;
    FW_NEXT;
L_kAddAssignDrop:
    if (!AddAssignDrop(*op, T, V, d, vars)) goto L_slow;
    FW_NEXT;
L_kAddVar:
    if (!AddToVariable(*op, T, V, d, vars)) goto L_slow;
    FW_NEXT;
L_kAddVarJump:
    if (!AddToVariable(*op, T, V, d, vars)) goto L_slow;
    FW_BRANCH(true);
    FW_DISPATCH;
L_kAddVarNext:
    if (!AddToVariable(*op, T, V, d, vars)) goto L_slow;
    if (ld <= floor) {
        // `next` fails: the plain way from there
        gKplIP = blk->start + op->end - op->lastLength;
        FW_RESUME(Resync());
        FW_DISPATCH;
    }
    FW_BRANCH(CountDown(ld));
    FW_DISPATCH;
L_kIndexVar:
    if (!IndexByVariable(*op, T, V, d, vars)) goto L_slow;
    FW_NEXT;
L_kIndexAdd:
    if (!AddToElement(*op, T, V, d, vars, pb)) goto L_slow;
    FW_NEXT;
L_kIndex:
    if (!IndexOnTop(*op, T, V, d, vars)) goto L_slow;
    FW_NEXT;
L_kRepeat:
    if (!Repeat(T, V, d, ld)) goto L_slow;
    FW_NEXT;
L_kNext:
    if (ld <= floor) goto L_slow;
    FW_BRANCH(CountDown(ld));
    FW_DISPATCH;
L_kLoadArithLitCall:
    if (!OperandArgumentCall(*op, T, V, d, vars, pb, blk, od, ld, &callProc)) goto L_slow;
    goto do_call;
L_kPushCall:
    if (!PushedArgumentsCall(*op, T, V, d, vars, pb, blk, od, ld, &callProc)) goto L_slow;
    goto do_call;
L_kCall16:
    if (!StackedArgumentsCall(*op, d, blk, od, ld, &callProc)) goto L_slow;
    vars = sF->v;
    goto do_call;
L_kArithLitReturn:
    if (!ReturnLiteralArithmetic(*op, T, V, d, {od, ld, floor, fb})) goto L_slow;
    goto return_checked;
L_kLoadArithReturn:
    if (!ReturnOperandArithmetic(*op, T, V, d, vars, pb, {od, ld, floor, fb})) goto L_slow;
    goto return_checked;
L_kLoadReturn:
    if (!ReturnOperand(*op, T, V, d, vars, pb, {od, ld, floor, fb})) goto L_slow;
    goto return_checked;
L_kArithReturn:
    if (!ReturnArithmetic(*op, T, V, d, {od, ld, floor, fb})) goto L_slow;
    goto return_checked;
L_kReturnValue:
    if (!ReturnFits(d, od, ld, floor, fb)) goto L_slow;
    goto return_checked;
do_call: {
    // A leaf body gets no more of a frame than its entries (LeaveLeafCall
    // returns from it; MakeLeafFrame makes the rest where a slow path comes).
    if (callProc->leaf && budget != 0 && op->nextOp) [[likely]] {
        EnterLeafCall(*op, *callProc, blk, d, od, ld, fb);
        pb = fb;
        --budget;
        blk = sRoot.block;
        op = callProc->op;
        FW_DISPATCH;
    }
    const Op* const into = callProc->op;
    EnterCall(*op, *callProc, blk, d, od, ld, fb, floor);
    pb = fb;
    vars = sF->v;
    // gKplIP is left to the slow paths, which set it before use.
    if (budget-- == 0) [[unlikely]] {
        gKplInstructionStart = blk->start + op->end - op->lastLength;
        gKplIP = sRoot.start + callProc->entry;
        blk = sRoot.block;
        FW_RESUME((KplBudgetPump(), Resync()));
        FW_DISPATCH;
    }
    blk = sRoot.block;
    if (!into) [[unlikely]] {
        gKplIP = sRoot.start + callProc->entry;
        FW_RESUME(Resync());
        FW_DISPATCH;
    }
    op = into;
    FW_DISPATCH;
}
return_checked:
    if (od == sLeaf.depth) [[likely]] {
        blk = sLeaf.block;
        op = sLeaf.next;
        LeaveLeafCall(T, V, d, od, ld, fb);
        pb = ParamBase(od, fb);
        FW_DISPATCH;
    }
    if (LeaveRecordedCall(T, V, d, od, ld, fb, floor, blk)) [[likely]] {
        pb = ParamBase(od, fb);
        vars = sF->v;
        if (const Op* next = sCalls[od].next) [[likely]] {
            op = next;
            FW_DISPATCH;
        }
        gKplIP = static_cast<uint8_t*>(PtrOf(static_cast<Ref32>(gKplLoopStack[ld + 2])));
        FW_RESUME(Resync());
        FW_DISPATCH;
    }
    LeaveCall(T, V, d, od, ld, fb);
    blk = nullptr;  // the caller's form is found again
    FW_RESUME(Resync());
    FW_DISPATCH;
past_end:
    gKplIP = blk->start + op->end;
    FW_RESUME(Resync());
    FW_DISPATCH;
L_slow:
    FW_RESUME(PlainFirst(*op));
    FW_DISPATCH;
#undef FW_NEXT
#undef FW_DISPATCH
#undef FW_BRANCH
#undef FW_RESUME
#undef FW_LOAD
}
