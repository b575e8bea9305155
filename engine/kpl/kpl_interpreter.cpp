#include "engine/kpl/kpl_interpreter.h"

#include <cstring>

#include "engine/core/bytes.h"
#include "engine/core/device_library.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/world_db.h"
#include "engine/core_upcalls.h"
#include "engine/kpl/kpl_builtins.h"
#include "engine/kpl/kpl_local.h"
#include "engine/shell_services.h"

// ---- state ------------------------------------------------------------------------------------
int16_t gKplStatus;
uint8_t* gKplIP;
uint8_t* gKplInstructionStart;
int32_t gKplStepBudget;
uint32_t gKplDebugFlags;
int16_t* gKplStackTypes;
int32_t* gKplStackValues;
int16_t gKplStackDepth;
int32_t gKplLoopStack[kKplLoopStackSize];
int16_t gKplLoopDepth;
uint16_t gKplOwnerStack[kKplOwnerStackSize];
int16_t gKplOwnerDepth;
int16_t gKplFrameBase;
int16_t gKplCallDepthMark;
uint8_t* gKplLocalFrame;
uint16_t gKplProgramOwner;
uint8_t* gKplResumeBlock;
// gCurrentObjectNumber lives with the shared engine state.
int16_t (*gKplDebugCheck)(int16_t status);
uint8_t* gKplDebugRunTo;

KplHandler gKplOpcodeHandlers[kKplOpcodeSlots];
KplHandler gKplExtensions[kKplExtensionSlots];

uint8_t* gKplCodeStart;
uint8_t* gKplCodeEnd;
bool gKplUnderflow;
KplCallFrame gKplCallFrames[kKplOwnerStackSize];
int32_t gKplFastPath = 1;
uint32_t gKplRangeVersion;
uint32_t gKplCodeEpoch;

namespace {

bool sTableReady = false;
bool sRunning = false;

// Places a run may reach through script pointers.
enum RangeKind : uint8_t { kCode, kDeclarations, kBuffer, kData, kDataReadOnly };
struct Range {
    uint8_t* lo;
    uint8_t* hi;
    RangeKind kind;
};
void RangesChanged();

// A table of ranges that, once full, reuses its entries from `firstReused`
// on in turn (the entries before it stay).
template <int capacity, int firstReused>
struct RangeTable {
    Range ranges[capacity];
    int count = 0;
    int next = firstReused;
    void Clear() {
        count = 0;
        next = firstReused;
        RangesChanged();
    }
    void Add(uint8_t* lo, uint8_t* hi, RangeKind kind) {
        for (int i = 0; i < count; ++i) {
            const Range& r = ranges[i];
            if (r.lo == lo && r.hi == hi && r.kind == kind) return;
        }
        RangesChanged();
        if (count < capacity) {
            ranges[count++] = {lo, hi, kind};
            return;
        }
        ranges[next] = {lo, hi, kind};
        next = next + 1 < capacity ? next + 1 : firstReused;
    }
};
// The run's code regions, declaration blocks and buffers; the first entry,
// the code the run started in, is never reused. Cleared by every
// RunKplProgram.
constexpr int kRunRanges = 96;
constexpr int kFieldRanges = 32;
RangeTable<kRunRanges, 1> sRun;
constexpr int kEngineRanges = 64;
Range sEngineRanges[kEngineRanges];
int sEngineRangeCount = 0;
// Engine fields and other programs' declaration blocks that built-ins handed
// out as references during this run; the newest 32 are kept, so a run that
// reaches many fields never pushes its own variables out.
RangeTable<kFieldRanges, 0> sFields;

void AddRunRange(uint8_t* lo, uint8_t* hi, RangeKind kind) { sRun.Add(lo, hi, kind); }

// The code range of the run holding [lo, hi), or null.
const Range* CodeRangeHolding(const uint8_t* lo, const uint8_t* hi) {
    for (int i = 0; i < sRun.count; ++i) {
        const Range& r = sRun.ranges[i];
        if (r.kind == kCode && lo >= r.lo && hi <= r.hi && lo <= hi) return &r;
    }
    return nullptr;
}

bool EnsureStacks() {
    if (gKplStackValues) return true;
    auto* block = static_cast<uint8_t*>(AllocMemory(kKplStackSize * 4 + kKplStackSize * 2));
    if (!block) return false;
    gKplStackValues = reinterpret_cast<int32_t*>(block);
    gKplStackTypes = reinterpret_cast<int16_t*>(block + kKplStackSize * 4);
    return true;
}

// The first variable of the declaration block at `frame` whose data holds
// [a, a + size), as KplVariableSpan finds the variables' data.
bool VariableHolding(const uint8_t* frame, const uint8_t* a, int32_t size, uint8_t** lo, uint8_t** hi) {
    const int32_t count = frame[DECL_COUNT - DECL_DESCRIPTORS];
    const int32_t length = LoadI16(frame - DECL_DESCRIPTORS, DECL_LENGTH);
    if (length < 3 * count) return false;
    const uint8_t* const end = frame + length;
    const uint8_t* const storage = frame + 3 * count;
    for (int32_t v = 0; v < count; ++v) {
        const uint8_t* d = frame + 3 * v;
        const uint8_t type = d[DECLDESC_STORAGE];
        const uint8_t* at = frame + LoadI16(d, DECLDESC_OFFSET);
        if (at < storage || at >= end) continue;
        int32_t n = KplElementSize(type);
        if (!(type & kKplStoreScalar)) {
            if (end - at < 2) continue;
            const int32_t elements = LoadI16(at, 0);
            if (elements < 0) continue;
            at += 2;
            n *= elements;
        }
        if (n > end - at) continue;
        if (a >= at && a + size <= at + n) {
            *lo = const_cast<uint8_t*>(at);
            *hi = const_cast<uint8_t*>(at + n);
            return true;
        }
    }
    return false;
}

// ---- which ranges hold an address ----
// The ranges only change between the checks of a run's accesses, so the
// ranges that hold an address are looked up once for a stretch of addresses
// and kept: a segment is a stretch [lo, hi) that no range starts or ends
// inside, so every address in it lies in the same ranges. A segment lists
// them in the order the checks try them (the run's table before the fields,
// the engine's ranges before the fields); the checks themselves (a buffer's
// room, the variables of a declaration block, read-only fields) run on
// every access as before, on the bytes as they are then. Every change of a
// range table forgets the segments.
struct Segment {
    const uint8_t* lo = nullptr;
    const uint8_t* hi = nullptr;
    bool known = false;
    uint8_t dataCount = 0, engineCount = 0, codeCount = 0;
    const Range* data[kRunRanges + kFieldRanges];      // buffers and declaration blocks: the run's, then the fields'
    const Range* engine[kEngineRanges + kFieldRanges];  // engine ranges, then fields (data, read-only data)
    const Range* code[kRunRanges];                      // the run's code regions
};
static_assert(kRunRanges + kFieldRanges <= UINT8_MAX && kEngineRanges + kFieldRanges <= UINT8_MAX);
// A few segments in turn (a program's literals, its variables, a field).
constexpr int kSegments = 4;
Segment sSegments[kSegments];
int sSegmentNext = 0;

void RangesChanged() {
    ++gKplRangeVersion;
    for (Segment& s : sSegments) s.known = false;
}

// Narrows the stretch [*lo, *hi) around `a` so that no end of r lies inside it.
void NarrowAround(const uint8_t* a, const Range& r, const uint8_t** lo, const uint8_t** hi) {
    for (const uint8_t* end : {static_cast<const uint8_t*>(r.lo), static_cast<const uint8_t*>(r.hi)}) {
        if (end <= a) {
            if (end > *lo) *lo = end;
        } else if (end < *hi) {
            *hi = end;
        }
    }
}

[[gnu::noinline]] const Segment& MakeSegment(const uint8_t* a) {
    Segment& s = sSegments[sSegmentNext];
    sSegmentNext = (sSegmentNext + 1) % kSegments;
    s.lo = nullptr;
    s.hi = reinterpret_cast<const uint8_t*>(UINTPTR_MAX);
    s.dataCount = s.engineCount = s.codeCount = 0;
    auto holds = [a](const Range& r) { return a >= r.lo && a < r.hi; };
    for (int i = 0; i < sRun.count; ++i) {
        const Range& r = sRun.ranges[i];
        NarrowAround(a, r, &s.lo, &s.hi);
        if (!holds(r)) continue;
        if (r.kind == kBuffer || r.kind == kDeclarations) s.data[s.dataCount++] = &r;
        if (r.kind == kCode) s.code[s.codeCount++] = &r;
    }
    for (int i = 0; i < sFields.count; ++i) {
        const Range& r = sFields.ranges[i];
        NarrowAround(a, r, &s.lo, &s.hi);
        if (holds(r) && (r.kind == kBuffer || r.kind == kDeclarations)) s.data[s.dataCount++] = &r;
    }
    for (int i = 0; i < sEngineRangeCount; ++i) {
        const Range& r = sEngineRanges[i];
        NarrowAround(a, r, &s.lo, &s.hi);
        if (holds(r) && (r.kind == kData || r.kind == kDataReadOnly)) s.engine[s.engineCount++] = &r;
    }
    for (int i = 0; i < sFields.count; ++i) {
        const Range& r = sFields.ranges[i];
        if (holds(r) && (r.kind == kData || r.kind == kDataReadOnly)) s.engine[s.engineCount++] = &r;
    }
    s.known = true;
    return s;
}

// The segment holding `a`.
inline const Segment& SegmentOf(const uint8_t* a) {
    for (const Segment& s : sSegments)
        if (s.known && a >= s.lo && a < s.hi) return s;
    return MakeSegment(a);
}

// The first code region of the run holding [a, a + size) (size >= 1), or null.
const Range* CodeRangeHolding(const Segment& s, const uint8_t* a, int32_t size) {
    for (int i = 0; i < s.codeCount; ++i)
        if (s.code[i]->hi - a >= size) return s.code[i];
    return nullptr;
}

// The variable or buffer holding [a, a + size): its data range. False when
// [a, a + size) lies in none. The first of the segment's buffers and
// declaration blocks that holds it answers.
bool DataHoldingIn(const Segment& s, const uint8_t* a, int32_t size, uint8_t** lo, uint8_t** hi) {
    for (int i = 0; i < s.dataCount; ++i) {
        const Range& r = *s.data[i];
        if (r.kind == kBuffer) {
            if (r.hi - a >= size) {
                *lo = r.lo;
                *hi = r.hi;
                return true;
            }
        } else if (VariableHolding(r.lo, a, size, lo, hi)) {
            return true;
        }
    }
    return false;
}
bool DataHolding(const uint8_t* a, int32_t size, uint8_t** lo, uint8_t** hi) {
    return DataHoldingIn(SegmentOf(a), a, size, lo, hi);
}

// The engine range or field holding [a, a + size): null when none; -3 is
// left for a write into a read-only one.
const Range* EngineRangeHolding(const Segment& s, const uint8_t* a, int32_t size) {
    for (int i = 0; i < s.engineCount; ++i)
        if (s.engine[i]->hi - a >= size) return s.engine[i];
    return nullptr;
}

}  // namespace

void KplBudgetPump() {
    PumpMessages();
    gKplStepBudget = kKplStepBudget;
    // Whatever ran in the pump may have changed programs.
    ++gKplCodeEpoch;
    if (KplAbortKeysHeld()) gKplStatus = KPLERR_ABORTED;
}

void KplCodeChanged() { ++gKplCodeEpoch; }

// ---- tables ----------------------------------------------------------------------------------------
void InvalidKplOpcode() { gKplStatus = KPLERR_INVALID_OPCODE; }

void InitKplOpcodeTable() {
    for (KplHandler& h : gKplOpcodeHandlers) h = InvalidKplOpcode;
    InstallKplCoreOps(gKplOpcodeHandlers);
    InstallKplControlBuiltins(gKplOpcodeHandlers);
    InstallKplStateBuiltins(gKplOpcodeHandlers);
    InstallKplSoundBuiltins(gKplOpcodeHandlers);
    InstallKplGeometryBuiltins(gKplOpcodeHandlers);
    InstallKplAttributeBuiltins(gKplOpcodeHandlers);
    InstallKplBendBuiltins(gKplOpcodeHandlers);
    InstallKplLightBuiltins(gKplOpcodeHandlers);
    InstallKplDisplayBuiltins(gKplOpcodeHandlers);
    InstallKplConsoleBuiltins(gKplOpcodeHandlers);
    InstallKplStringBuiltins(gKplOpcodeHandlers);
    InstallKplQueryBuiltins(gKplOpcodeHandlers);
    InstallKplDdeBuiltins(gKplOpcodeHandlers);
    InstallKplFileAndFireBuiltins(gKplOpcodeHandlers);
    InstallKplInputBuiltins(gKplOpcodeHandlers);
    KplNoteCoreHandlers();
    sTableReady = true;
}

// ---- runs -------------------------------------------------------------------------------------------
int32_t gKplRefusalMessage = 0;
namespace {
const void* sFixedField = nullptr;
int32_t sFixedFieldMessage = 0;
}  // namespace

void NoteFixedField(const void* field, int32_t message) {
    sFixedField = field;
    sFixedFieldMessage = message;
}

void RefuseAssignment(int32_t ref) {
    gKplStatus = KPLERR_READ_ONLY;
    if (sFixedField && PtrOf(static_cast<Ref32>(ref)) == sFixedField) gKplRefusalMessage = sFixedFieldMessage;
}

int16_t RunKplProgram(uint8_t* code, int32_t length) {
    if (sRunning || !EnsureStacks()) return KPLERR_ABORTED;
    gKplRefusalMessage = 0;
    sFixedField = nullptr;
    if (code == nullptr || length <= 0 || !ArenaContains(code) || !ArenaContains(code + (length - 1)))
        return KPLERR_INVALID_OPCODE;
    gKplStackDepth = 0;
    gKplLoopDepth = 0;
    gKplFrameBase = 0;
    gKplOwnerDepth = 0;
    gKplCallDepthMark = 0;
    gKplLocalFrame = nullptr;
    gKplResumeBlock = nullptr;
    gKplProgramOwner = gCurrentObjectNumber;
    // Code may have changed since the last run: decoded forms are checked
    // against their bytes again before use.
    ++gKplCodeEpoch;
    sRun.Clear();
    sFields.Clear();
    gKplCodeStart = code;
    gKplCodeEnd = code + length;
    AddRunRange(gKplCodeStart, gKplCodeEnd, kCode);
    return ExecuteKplCode(code);
}

void KplPlainStep() {
    uint8_t* ip = gKplIP;
    if (ip < gKplCodeStart || ip >= gKplCodeEnd) {
        gKplStatus = KPLERR_INVALID_OPCODE;
        return;
    }
    gKplInstructionStart = ip;
    uint32_t b = *ip;
    gKplIP = ip + 1;
    // gKplOpcodeHandlers is filled by InitKplOpcodeTable; gKplExtensions by
    // RegisterKplFunction (engine/core/device_library.cpp).
    if (b < KPLOP_TWO_BYTE) {
        gKplOpcodeHandlers[b]();
    } else if (gKplIP >= gKplCodeEnd) {
        gKplStatus = KPLERR_INVALID_OPCODE;
    } else {
        uint32_t c = *gKplIP++;
        if (b == KPLOP_EXTENSION) {
            if (KplHandler ext = gKplExtensions[c])
                ext();
            else
                gKplStatus = KPLERR_INVALID_OPCODE;
        } else {
            uint32_t op = (b - 251) * 256 + c;
            if (op >= static_cast<uint32_t>(kKplOpcodeSlots))
                gKplStatus = KPLERR_INVALID_OPCODE;
            else
                gKplOpcodeHandlers[op]();
        }
    }
    KplAfterInstruction();
}

int16_t ExecuteKplCode(uint8_t* code) {
    if (sRunning || !EnsureStacks()) return KPLERR_ABORTED;
    if (!sTableReady) InitKplOpcodeTable();
    sRunning = true;
    gKplStatus = KPLERR_RUNNING;
    gKplIP = code;
    gKplStepBudget = kKplStepBudget;
    gKplUnderflow = false;
    bool decoded = gKplFastPath && KplCoreHandlersInPlace();
    while (gKplStatus > 0) {
        bool stepping = (gKplDebugFlags & KPLDEBUG_STEP) && gKplDebugCheck;
        if (decoded && !stepping) {
            // Runs until the run ends or the debugger wants every instruction.
            KplRunDecoded();
            continue;
        }
        if (stepping) {
            gKplStatus = gKplDebugCheck(gKplStatus);
            if (gKplStatus <= 0) break;
        }
        KplPlainStep();
    }
    // A failed program starts from its beginning at its next run.
    if (gKplStatus != 0 && gKplResumeBlock) StoreI32(gKplResumeBlock, KPLRESUME_OFFSET, 0);
    sRunning = false;
    return gKplStatus;
}

// ---- value stack ----------------------------------------------------------------------------------
void PushKplValue(int16_t tag, int32_t value) {
    if (EnsureStacks()) KplPush(tag, value);
}
void PushKplFloat(int16_t tag, float value) { PushKplValue(tag, KplFloatToBits(value)); }
void PushKplPointer(int16_t tag, Ref32 pointer) { PushKplValue(tag, static_cast<int32_t>(pointer)); }

int32_t KplConvertValue(KplEntry e, int16_t expected) {
    int16_t t = e.tag;
    if (t == expected || expected == -1 || ((expected & 0x20) && expected == (t | 0x20))) return e.value;
    if (expected == KPLTYPE_INT && t == KPLTYPE_FIXED) return e.value >> 16;
    if (expected == KPLTYPE_FIXED && t == KPLTYPE_INT) return static_cast<int32_t>(static_cast<uint32_t>(e.value) << 16);
    if (expected == KPLTYPE_INT && t == KPLTYPE_FLOAT) return KplTruncate(KplBitsToFloat(e.value));
    if (expected == KPLTYPE_FIXED && t == KPLTYPE_FLOAT)
        return KplTruncate(static_cast<double>(KplBitsToFloat(e.value)) * 65536.0);
    gKplStatus = KPLERR_TYPE;
    return e.value;
}

float KplConvertFloat(KplEntry e, int16_t expected) {
    int16_t t = e.tag;
    if (t == expected || expected == -1 || ((expected & 0x20) && expected == (t | 0x20)))
        return KplBitsToFloat(e.value);
    if (expected == KPLTYPE_FLOAT && t == KPLTYPE_INT) return static_cast<float>(e.value);
    if (expected == KPLTYPE_FLOAT && t == KPLTYPE_FIXED) return static_cast<float>(e.value / 65536.0);
    gKplStatus = KPLERR_TYPE;
    return KplBitsToFloat(e.value);
}

int32_t PopKplValue(int16_t expected) {
    if (!EnsureStacks()) return 0;
    return KplConvertValue(KplPopRaw(), expected);
}

float PopKplFloat(int16_t expected) {
    if (!EnsureStacks()) return 0.0f;
    return KplConvertFloat(KplPopRaw(), expected);
}

Ref32 PopKplPointer(int16_t expected) {
    if (!EnsureStacks()) return 0;
    KplEntry e = KplPopRaw();
    if (expected == -1 || e.value == 0) return static_cast<Ref32>(e.value);
    int32_t x = expected | 8, t = e.tag | 8;
    if (x == t || x == (t | 0x20) || (x | 0x20) == t) return static_cast<Ref32>(e.value);
    gKplStatus = KPLERR_TYPE;
    return 0;
}

// ---- operands, jumps, budget --------------------------------------------------------------------
bool KplOperandsAvailable(int32_t n) { return KplOperands(n) != nullptr; }

void KplJump(int32_t displacement) {
    int64_t at = (gKplIP - gKplCodeStart) + static_cast<int64_t>(displacement);
    if (at < 0 || at >= gKplCodeEnd - gKplCodeStart) {
        gKplStatus = KPLERR_INVALID_OPCODE;
        return;
    }
    gKplIP = gKplCodeStart + at;
}

bool KplAbortKeysHeld() { return gKeyboardState && (gKeyboardState->modifiers & 3) == 3; }

void KplBudgetStep() {
    if (gKplStepBudget-- == 0) KplBudgetPump();
}

int32_t KplLoopEntriesAvailable() {
    int32_t floor = gKplOwnerDepth > 0 ? gKplCallFrames[gKplOwnerDepth - 1].loopBase + 3 : 0;
    int32_t n = gKplLoopDepth - floor;
    return n > 0 ? n : 0;
}

// ---- code regions and calls --------------------------------------------------------------------
uint8_t* KplCodeStart() { return gKplCodeStart; }
uint8_t* KplCodeEnd() { return gKplCodeEnd; }

void KplAddCodeRange(uint8_t* start, uint8_t* end) { AddRunRange(start, end, kCode); }

bool KplDataSpan(const uint8_t* a, uint8_t** lo, uint8_t** hi) { return DataHolding(a, 1, lo, hi); }

bool KplValidRegion(uint8_t* start, uint8_t* end, uint8_t* entry) {
    return start && end > start && ArenaContains(start) && ArenaContains(end - 1) && entry >= start &&
           entry < end;
}

bool KplSwitchCode(uint8_t* start, uint8_t* end, uint8_t* entry) {
    if (!KplValidRegion(start, end, entry)) {
        gKplStatus = KPLERR_INVALID_OPCODE;
        return false;
    }
    gKplCodeStart = start;
    gKplCodeEnd = end;
    AddRunRange(start, end, kCode);
    gKplIP = entry;
    return true;
}

bool KplEnterCall(uint8_t* start, uint8_t* end, uint8_t* entry, int32_t argCount, uint16_t owner) {
    if (gKplLoopDepth > kKplLoopStackSize - 3 || gKplOwnerDepth >= kKplOwnerStackSize) {
        gKplStatus = KPLERR_LOOP_OVERFLOW;
        return false;
    }
    if (argCount < 0 || argCount > gKplStackDepth) {
        gKplStatus = KPLERR_STACK_UNDERFLOW;
        return false;
    }
    if (!KplValidRegion(start, end, entry)) {
        gKplStatus = KPLERR_INVALID_OPCODE;
        return false;
    }
    gKplCallFrames[gKplOwnerDepth] = {gKplCodeStart, gKplCodeEnd, gKplLoopDepth};
    gKplLoopStack[gKplLoopDepth++] = static_cast<int32_t>(RefOf(gKplLocalFrame));
    gKplLoopStack[gKplLoopDepth++] = gKplFrameBase;
    gKplLoopStack[gKplLoopDepth++] = static_cast<int32_t>(RefOf(gKplIP));
    gKplCallDepthMark = gKplStackDepth;
    gKplOwnerStack[gKplOwnerDepth++] = gKplProgramOwner;
    gKplProgramOwner = owner;
    gKplFrameBase = static_cast<int16_t>(gKplStackDepth - argCount);
    return KplSwitchCode(start, end, entry);
}

bool KplReturnFromCall() {
    if (gKplOwnerDepth <= 0) return false;
    const KplCallFrame f = gKplCallFrames[gKplOwnerDepth - 1];
    --gKplOwnerDepth;
    gKplProgramOwner = gKplOwnerStack[gKplOwnerDepth];
    if (gKplLoopDepth < f.loopBase + 3) {  // the frame's entries are gone
        gKplStatus = KPLERR_LOOP_UNDERFLOW;
        return true;
    }
    if (gKplFrameBase >= 0 && gKplFrameBase <= gKplStackDepth) gKplStackDepth = gKplFrameBase;
    // Counters of loops the procedure left unfinished go with its frame.
    gKplLoopDepth = f.loopBase;
    auto frame = static_cast<uint8_t*>(PtrOf(static_cast<Ref32>(gKplLoopStack[f.loopBase])));
    int32_t base = gKplLoopStack[f.loopBase + 1];
    auto ret = static_cast<uint8_t*>(PtrOf(static_cast<Ref32>(gKplLoopStack[f.loopBase + 2])));
    gKplFrameBase = static_cast<int16_t>(base >= 0 && base <= kKplStackSize ? base : 0);
    gKplLocalFrame = frame;
    gKplCodeStart = f.codeStart;
    gKplCodeEnd = f.codeEnd;
    gKplIP = ret;  // checked against the caller's region at the next fetch
    return true;
}

void KplClearCallFrames() { gKplOwnerDepth = 0; }

// ---- data a script may reach ----------------------------------------------------------------------
bool KplVariableSpan(const uint8_t* frame, int32_t v, uint8_t** data, int32_t* size) {
    if (frame == nullptr) return false;
    int32_t count = frame[DECL_COUNT - DECL_DESCRIPTORS];
    int32_t length = LoadI16(frame - DECL_DESCRIPTORS, DECL_LENGTH);
    if (v < 0 || v >= count || length < 3 * count) return false;
    const uint8_t* end = frame + length;
    const uint8_t* d = frame + 3 * v;
    uint8_t type = d[DECLDESC_STORAGE];
    const uint8_t* at = frame + LoadI16(d, DECLDESC_OFFSET);
    if (at < frame + 3 * count || at >= end) return false;
    int32_t n = KplElementSize(type);
    if (!(type & kKplStoreScalar)) {
        if (end - at < 2) return false;
        int32_t elements = LoadI16(at, 0);
        if (elements < 0) return false;
        at += 2;
        n *= elements;
    }
    if (n > end - at) return false;
    *data = const_cast<uint8_t*>(at);
    *size = n;
    return true;
}

bool KplNoteForeignDeclarations(uint8_t* frame, const uint8_t* limit) {
    if (frame == nullptr || limit == nullptr || !ArenaContains(frame - 3) || limit <= frame) return false;
    if (KplNoteDeclarations(frame)) return true;  // a block of the run's own code
    int32_t count = frame[DECL_COUNT - DECL_DESCRIPTORS];
    int32_t length = LoadI16(frame - DECL_DESCRIPTORS, DECL_LENGTH);
    if (length < 3 * count || limit - frame < length) return false;
    sFields.Add(frame, frame + length, kDeclarations);
    return true;
}

void KplNoteEngineField(void* start, int32_t length, int32_t writable) {
    if (start == nullptr || length <= 0) return;
    auto lo = static_cast<uint8_t*>(start);
    sFields.Add(lo, lo + length, writable ? kData : kDataReadOnly);
}

bool KplNoteDeclarations(uint8_t* frame) {
    if (frame == nullptr) return false;
    const Range* code = CodeRangeHolding(frame - 3, frame);
    if (!code) return false;
    int32_t count = frame[DECL_COUNT - DECL_DESCRIPTORS];
    int32_t length = LoadI16(frame - DECL_DESCRIPTORS, DECL_LENGTH);
    if (length < 3 * count || code->hi - frame < length) return false;
    AddRunRange(frame, frame + length, kDeclarations);
    return true;
}

void KplNoteBuffer(uint8_t* start, int32_t length) {
    if (length > 0) AddRunRange(start, start + length, kBuffer);
}

bool KplIndexStaysInside(Ref32 p, Ref32 q, int32_t size) {
    auto a = static_cast<uint8_t*>(PtrOf(p));
    uint8_t *lo, *hi;
    if (!a || !DataHolding(a, 1, &lo, &hi)) return true;  // nothing known about p: checked at access
    auto b = static_cast<uint8_t*>(PtrOf(q));
    return b && b >= lo && b < hi && hi - b >= size;
}

uint8_t* KplAccess(Ref32 p, int32_t size, int32_t write) {
    auto a = static_cast<uint8_t*>(PtrOf(p));
    if (size < 1) size = 1;
    if (a == nullptr || !ArenaContains(a + (size - 1))) {
        gKplStatus = KPLERR_NOT_REFERENCE;
        return nullptr;
    }
    auto stack = reinterpret_cast<uint8_t*>(gKplStackValues);
    if (stack && a >= stack && a + size <= stack + kKplStackSize * 4) return a;
    uint8_t *lo, *hi;
    const Segment& s = SegmentOf(a);
    if (DataHoldingIn(s, a, size, &lo, &hi)) return a;
    if (const Range* r = EngineRangeHolding(s, a, size)) {
        if (write && r->kind == kDataReadOnly) {
            gKplStatus = KPLERR_READ_ONLY;
            return nullptr;
        }
        return a;
    }
    if (CodeRangeHolding(s, a, size)) {
        if (!write) return a;
        gKplStatus = KPLERR_READ_ONLY;  // a script never writes into code
        return nullptr;
    }
    gKplStatus = KPLERR_NOT_REFERENCE;
    return nullptr;
}

int32_t KplReadableBytes(Ref32 p) {
    auto a = static_cast<uint8_t*>(PtrOf(p));
    if (a != nullptr && ArenaContains(a)) {
        auto stack = reinterpret_cast<uint8_t*>(gKplStackValues);
        if (stack && a >= stack && a < stack + kKplStackSize * 4) return int32_t(stack + kKplStackSize * 4 - a);
        uint8_t *lo, *hi;
        const Segment& s = SegmentOf(a);
        if (DataHoldingIn(s, a, 1, &lo, &hi)) return int32_t(hi - a);
        if (const Range* r = EngineRangeHolding(s, a, 1)) return int32_t(r->hi - a);
        if (s.codeCount > 0) return int32_t(s.code[0]->hi - a);
    }
    gKplStatus = KPLERR_NOT_REFERENCE;
    return 0;
}

void AddKplDataRange(void* start, int32_t length, int32_t writable) {
    if (start == nullptr || length <= 0) return;
    RemoveKplDataRange(start);
    if (sEngineRangeCount >= kEngineRanges) return;
    auto lo = static_cast<uint8_t*>(start);
    sEngineRanges[sEngineRangeCount++] = {lo, lo + length, writable ? kData : kDataReadOnly};
    RangesChanged();
}

void RemoveKplDataRange(void* start) {
    for (int i = 0; i < sEngineRangeCount; ++i) {
        if (sEngineRanges[i].lo == start) {
            sEngineRanges[i] = sEngineRanges[--sEngineRangeCount];
            RangesChanged();
            return;
        }
    }
}
