// Program control, flags and variables: suspending a program until the next
// frame (waitf, waitfs) or ending it (stopf), returning from calls, resetting
// another object's variables, the 256 script flags, the 64 counters and the
// fields of the active environment record, the shared page, local and other
// objects' variables, loop counters, running or calling other objects'
// programs, and function codes run now or posted.
#include <cstring>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/events.h"
#include "engine/core/hierarchy.h"
#include "engine/core/world_db.h"
#include "engine/kpl/kpl_builtins.h"
#include "engine/kpl/kpl_local.h"
#include "engine/shell_services.h"

namespace {

constexpr int32_t kFlagCount = 256;
constexpr int32_t kCounterCount = 64;
constexpr int32_t kSharedWords = 1024;

inline void Fail(int16_t status) { gKplStatus = status; }

// ---- suspending and ending -------------------------------------------------------------------
// The program's resume block when a suspension can be kept there: the run
// passed the block in the code it is executing and no call is open (the code
// of a called procedure or program is not the suspended program's own, and
// its call frames cannot be saved). Else -17 and null.
uint8_t* SuspensionBlock() {
    uint8_t* block = gKplResumeBlock;
    if (block == nullptr || gKplOwnerDepth > 0 || block < gKplCodeStart || block >= gKplCodeEnd) {
        Fail(KPLERR_NO_RESUME);
        return nullptr;
    }
    return block;
}

// Keeps the continuation and the top entries of the value stack and of the
// loop stack in the block's slots (an entry below the bottom is kept as an
// empty slot), so that the resume instruction rebuilds them next frame.
void Suspend(uint8_t* block, const uint8_t* continueAt) {
    int32_t n = block[KPLRESUME_VALUES], m = block[KPLRESUME_LOOPS];
    StoreI32(block, KPLRESUME_OFFSET, static_cast<int32_t>(continueAt - block));
    for (int32_t i = 0; i < n; ++i) {
        int32_t at = KPLRESUME_SLOTS + KPLRESUME_VALUE_SLOT * i;
        int32_t pos = gKplStackDepth - n + i;
        bool empty = pos < 0 || pos >= kKplStackSize;
        StoreI16(block, at, empty ? int16_t(-1) : gKplStackTypes[pos]);
        StoreI32(block, at + 2, empty ? 0 : gKplStackValues[pos]);
    }
    for (int32_t j = 0; j < m; ++j) {
        int32_t at = KPLRESUME_SLOTS + KPLRESUME_VALUE_SLOT * n + KPLRESUME_LOOP_SLOT * j;
        int32_t pos = gKplLoopDepth - m + j;
        StoreI32(block, at, pos < 0 ? -1 : gKplLoopStack[pos]);
    }
    gKplStatus = KPLERR_DONE;
}

// The program ends (status 0); it starts from its beginning next time.
void EndProgram() {
    gKplStatus = KPLERR_DONE;
    if (gKplResumeBlock) StoreI32(gKplResumeBlock, KPLRESUME_OFFSET, 0);
}

void OpWaitf() {
    if (uint8_t* block = SuspensionBlock()) Suspend(block, gKplIP);
}

void OpStopf() {
    if (SuspensionBlock()) EndProgram();
}

// Counts down across frames: the decremented count stays on the stack and is
// saved in the block, and the program resumes at this same instruction.
void OpWaitfs() {
    const uint8_t* self = gKplInstructionStart;
    int32_t n = KplPopInt();
    if (n <= 0 || gKplStatus <= 0) return;
    uint8_t* block = SuspensionBlock();
    if (!block) return;
    KplPushInt(n - 1);
    Suspend(block, self);
}

void OpReturn() {
    if (!KplReturnFromCall()) EndProgram();
}

void OpReturnValue() {
    KplEntry v = KplPopRaw();
    if (!KplReturnFromCall()) return EndProgram();
    KplPush(v.tag, v.value);
}

void OpResetf() {
    if (uint8_t* record = ObjectArgument(ATTR_PROGRAM)) ResetProgramVariables(record);
}

// ---- flags ------------------------------------------------------------------------------------
uint8_t* Flag(int32_t i) {
    if (i < 0 || i >= kFlagCount) {
        Fail(KPLERR_BAD_FLAG);
        return nullptr;
    }
    return &gKplFlags[i];
}

void OpSet() {
    if (uint8_t* f = Flag(KplPopInt())) *f = 255;
}
void OpReset() {
    if (uint8_t* f = Flag(KplPopInt())) *f = 0;
}
// A set flag (any value but 0) becomes clear, a clear one set.
void OpChange() {
    if (uint8_t* f = Flag(KplPopInt())) *f = *f ? 0 : 255;
}
void OpForce() {
    int32_t i = KplPopInt();
    int32_t value = KplPopInt();
    if (uint8_t* f = Flag(i)) *f = static_cast<uint8_t>(value);
}
void OpMarker() {
    if (uint8_t* f = Flag(KplPopInt())) KplPush(KPLREF_RW_CHAR, static_cast<int32_t>(RefOf(f)));
}

// ---- counters and the environment record -------------------------------------------------------
// Counter indices 64..85: fields of the active environment record.
struct EnvironmentField {
    uint8_t offset;
    uint8_t size;
    int16_t tag;
};
constexpr EnvironmentField kEnvironmentFields[] = {
    {0, 4, KPLREF_RW_LONG},                                                   // 64 depth and fog modes
    {68, 1, KPLREF_RW_UCHAR}, {69, 1, KPLREF_RW_UCHAR}, {70, 1, KPLREF_RW_UCHAR},  // 65-67 ambient colour
    {72, 1, KPLREF_RO_UCHAR}, {73, 1, KPLREF_RO_UCHAR}, {74, 1, KPLREF_RO_UCHAR},  // 68-70
    {60, 1, KPLREF_RW_UCHAR}, {61, 1, KPLREF_RW_UCHAR}, {62, 1, KPLREF_RW_UCHAR},  // 71-73 fog colour
    {64, 1, KPLREF_RO_UCHAR}, {65, 1, KPLREF_RO_UCHAR}, {66, 1, KPLREF_RO_UCHAR},  // 74-76
    {36, 4, KPLREF_RW_LONG},  {40, 4, KPLREF_RO_LONG},                             // 77, 78
    {44, 4, KPLREF_RW_LONG},  {48, 4, KPLREF_RO_LONG},                             // 79, 80
    {52, 4, KPLREF_RW_LONG},  {56, 4, KPLREF_RO_LONG},                             // 81, 82
    {20, 4, KPLREF_RO_LONG},  {24, 4, KPLREF_RO_LONG},  {16, 4, KPLREF_RO_LONG},   // 83-85
};
constexpr int32_t kEnvironmentFieldCount = sizeof kEnvironmentFields / sizeof kEnvironmentFields[0];
static_assert(kCounterCount + kEnvironmentFieldCount == 86);
static_assert(kEnvironmentSize >= 75);  // the last field read is byte +74

void OpCounter() {
    int32_t i = KplPopInt();
    if (i >= 0 && i < kCounterCount) return KplPush(KPLREF_RW_LONG, static_cast<int32_t>(RefOf(gCounters + 4 * i)));
    if (i < kCounterCount || i >= kCounterCount + kEnvironmentFieldCount) return Fail(KPLERR_BAD_COUNTER);
    const EnvironmentField& f = kEnvironmentFields[i - kCounterCount];
    PushKplFieldReference(gEnvironment ? gEnvironment + f.offset : nullptr, f.size, f.tag);
}

// ---- variables ------------------------------------------------------------------------------------
// A reference to variable i of the declaration block at `frame`: a scalar is
// referenced with its descriptor type (a pointer variable's slot with the
// pointer bit), an array at its first element with the descriptor type plus
// 0x40. -9 when the block has no such variable.
void PushVariable(const uint8_t* frame, int32_t i) {
    uint8_t* data;
    int32_t size;
    if (frame == nullptr || i < 0 || i >= frame[-3] || !KplVariableSpan(frame, i, &data, &size))
        return Fail(KPLERR_BAD_VARIABLE);
    uint8_t type = frame[kKplDescriptorSize * i];
    int16_t tag = (type & kKplStoreScalar) ? type : static_cast<int16_t>(type | kKplStoreScalar);
    KplPush(tag, static_cast<int32_t>(RefOf(data)));
}

void OpVar() { PushVariable(gKplLocalFrame, KplPopInt()); }

// A program record's code starts with its declaration block; the variables'
// frame is the block's descriptors.
constexpr int32_t kProgramCode = ATTRREC_DATA;
constexpr int32_t kProgramFrame = kProgramCode + DECL_DESCRIPTORS;

void OpGvar() {
    uint8_t* record = ObjectArgument(ATTR_PROGRAM);
    int32_t i = KplPopInt();
    if (record == nullptr) return Fail(KPLERR_BAD_VARIABLE);
    int32_t length = LoadU16(record, ATTRHEAD_LENGTH);
    if (length < kProgramFrame || record[kProgramCode] != KPLOP_DEFVAR || i < 0 || i >= record[kProgramCode + DECL_COUNT])
        return Fail(KPLERR_BAD_VARIABLE);
    uint8_t* frame = record + kProgramFrame;
    if (!KplNoteForeignDeclarations(frame, record + length)) return Fail(KPLERR_BAD_VARIABLE);
    PushVariable(frame, i);
}

// ---- loop counters -------------------------------------------------------------------------------
// The counter n loop levels out from the innermost; -16 when fewer loops are
// open (in the running procedure).
void PushLoopCounter(int32_t n) {
    if (n < 0 || n >= KplLoopEntriesAvailable()) return Fail(KPLERR_LOOP_UNDERFLOW);
    KplPushInt(gKplLoopStack[gKplLoopDepth - 1 - n]);
}
void OpInloop() { PushLoopCounter(0); }
void OpOutloop() { PushLoopCounter(1); }
void OpLoopc() { PushLoopCounter(KplPopInt()); }

// ---- the shared page ---------------------------------------------------------------------------
void OpShare() {
    int32_t i = KplPopInt();
    int32_t* page = SharedPage();
    if (page == nullptr || i < 0 || i >= kSharedWords) return KplPush(KPLREF_RW_LONG, 0);
    KplPush(KPLREF_RW_LONG, static_cast<int32_t>(RefOf(page + i)));
}

// ---- other objects' programs -----------------------------------------------------------------------
// The program of the object on the stack: its code region; false with -7
// when the object has none.
bool ProgramArgument(uint8_t** start, uint8_t** end, uint16_t* owner) {
    int32_t object;
    uint8_t* record = ObjectArgumentNumbered(ATTR_PROGRAM, &object);
    int32_t length = record ? LoadU16(record, ATTRHEAD_LENGTH) : 0;
    if (length <= 4) {
        Fail(KPLERR_BAD_CALL);
        return false;
    }
    *start = record + 4;
    *end = record + length;
    *owner = static_cast<uint16_t>(object);
    return true;
}

// Continues the run in another object's program; counts as a jump, so that a
// program that executes itself still pumps messages and can be stopped.
void OpExecute() {
    uint8_t *start, *end;
    uint16_t owner;
    if (!ProgramArgument(&start, &end, &owner)) return;
    if (!KplSwitchCode(start, end, start)) return;
    gKplProgramOwner = owner;
    KplBudgetStep();
}

void OpCall() {
    uint8_t *start, *end;
    uint16_t owner;
    if (!ProgramArgument(&start, &end, &owner)) return;
    if (!KplEnterCall(start, end, start, 0, owner)) return;
    KplBudgetStep();
}

// ---- function codes --------------------------------------------------------------------------------
// Codes that act on an object take the one under the pointer first.
void PickForCode(uint32_t code) {
    if (code != kCodeTriggerObjectEvent && (code < kCodePickEventFirst || code > kCodePickEventLast)) return;
    T_PICKRESULT pick;
    gPickedObject = PickAtPointer(&pick)->object;
}

// A code that resets or replaces the world ends the run (the code it was
// running from may be gone): -32768, and the resume block is forgotten.
void OpObey() {
    auto code = static_cast<uint32_t>(KplPopInt());
    PickForCode(code);
    uint32_t resets = gWorldResetCount;
    const uint8_t* world = gWorldBlock;
    if (code == kCodeRestartWorld) gPendingFrameEvents = gFrameEvents;  // the restarted world's first events
    DispatchFunctionCode(code);
    if (code == kCodeRestartWorld || resets != gWorldResetCount || world != gWorldBlock) {
        gKplStatus = KPLERR_WORLD_LOADED;
        gKplResumeBlock = nullptr;
    }
}

void OpNobey() {
    auto code = static_cast<uint32_t>(KplPopInt());
    PickForCode(code);
    PostEvent(code, gPickedObject);
}

void OpProp() { KplPush(KPLREF_RW_SHORT, static_cast<int32_t>(RefOf(&gPickedObject))); }

}  // namespace

bool KplSuspendAt(const uint8_t* continueAt) {
    uint8_t* block = SuspensionBlock();
    if (block) Suspend(block, continueAt);
    return block != nullptr;
}

void InstallKplControlBuiltins(KplHandler* t) {
    // Engine tables that stay in place: always reachable through references.
    AddKplDataRange(gKplFlags, sizeof gKplFlags, 1);
    AddKplDataRange(gCounters, sizeof gCounters, 1);
    AddKplDataRange(&gPickedObject, sizeof gPickedObject, 1);
    AddKplDataRange(ArenaMappedPage(), int32_t(kArenaMappedPageSize), 1);
    t[128] = OpWaitf;
    t[129] = OpStopf;
    t[130] = OpResetf;
    t[131] = OpReturn;
    t[132] = OpWaitfs;
    t[133] = OpReturnValue;
    t[136] = OpSet;
    t[137] = OpReset;
    t[138] = OpChange;
    t[139] = OpForce;
    t[140] = OpMarker;
    t[141] = OpCounter;
    t[142] = OpVar;
    t[143] = OpInloop;
    t[144] = OpOutloop;
    t[145] = OpLoopc;
    t[146] = OpShare;
    t[150] = OpGvar;
    t[232] = OpExecute;
    t[233] = OpCall;
    t[234] = OpObey;
    t[235] = OpProp;
    t[323] = OpNobey;
}
