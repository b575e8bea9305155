// The mouse, motion, user messages, key bindings and the pointer: the
// pointer device's position and buttons, references to the fields of an
// object's DYNAMICS record, integer messages between object programs through
// the shared queue of 256 nodes, entries of the key-binding table and the
// choice of key table, and the pointer's image, position and visibility.
//
// The mouse built-ins read the pointer state record that the pointer device
// keeps and the host feeds (gMouseState), never the desktop's pointer.
#include <cstring>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/device_library.h"
#include "engine/core/engine_state.h"
#include "engine/core/pointer.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/manager.h"
#include "engine/kpl/kpl_builtins.h"
#include "engine/kpl/kpl_local.h"

namespace {

// ---- the mouse --------------------------------------------------------------------------------------
// The origin of the main view's display window, which the pointer position
// is taken relative to.
void MainWindowOrigin(int32_t* x, int32_t* y) {
    *x = *y = 0;
    const uint8_t* view = ViewRecord(gMainViewNumber);
    if (!view) return;
    int16_t display = LoadI16(view, VIEWREC_DISPLAY);
    int32_t unit = display >= 0 && display < gDisplayDeviceCount && display < kDevicesPerClass
                       ? gDisplayDeviceList[display]
                       : gCurrentDisplayDevice;
    if (unit < 0 || unit >= kDevicesPerClass) return;
    *x = gWindowOrigins[unit][0];
    *y = gWindowOrigins[unit][1];
}

void OpMousex() {
    int32_t x, y;
    MainWindowOrigin(&x, &y);
    KplPushInt(gMouseState ? gMouseState->x - x : 0);
}
void OpMousey() {
    int32_t x, y;
    MainWindowOrigin(&x, &y);
    KplPushInt(gMouseState ? gMouseState->y - y : 0);
}
// Bit 0 the main button, bit 1 the second, bit 2 the middle one.
void OpMouseb() { KplPushInt(gMouseState ? gMouseState->buttons & 7 : 0); }

// ---- motion -----------------------------------------------------------------------------------------
// DYNAMICS fields (world_db.h) under the names the language gives them:
// motion type DYN_FLAGS, fuel DYN_FIELD12, climb DYN_STEP_HEIGHT, drive
// DYN_VELOCITY, external force DYN_ACCELERATION, maximum force
// DYN_MAX_SPEED, restitution DYN_BOUNCE, velocity DYN_DISPLACEMENT, maximum
// velocity DYN_LANDING; each current field has its initial twin.
template <int32_t offset, int16_t tag>
void Dynamics() {
    KplRecordFieldOp<ATTR_DYNAMICS, offset, tag>();
}

// The three axes of a current field and its initial twin, alternating from
// opcode `op`: x current, x initial, y current, ...
template <int32_t current, int32_t initial, int16_t rw, int16_t ro>
void Axes(KplHandler* t, int32_t op) {
    constexpr int32_t step = rw == KPLREF_RW_SHORT ? 2 : 4;
    t[op] = Dynamics<current, rw>;
    t[op + 1] = Dynamics<initial, ro>;
    t[op + 2] = Dynamics<current + step, rw>;
    t[op + 3] = Dynamics<initial + step, ro>;
    t[op + 4] = Dynamics<current + 2 * step, rw>;
    t[op + 5] = Dynamics<initial + 2 * step, ro>;
}

// The same fields in another order: the three current axes from `op`, then
// the three initial ones.
template <int32_t current, int32_t initial, int16_t rw, int16_t ro>
void CurrentThenInitial(KplHandler* t, int32_t op) {
    constexpr int32_t step = rw == KPLREF_RW_SHORT ? 2 : 4;
    t[op] = Dynamics<current, rw>;
    t[op + 1] = Dynamics<current + step, rw>;
    t[op + 2] = Dynamics<current + 2 * step, rw>;
    t[op + 3] = Dynamics<initial, ro>;
    t[op + 4] = Dynamics<initial + step, ro>;
    t[op + 5] = Dynamics<initial + 2 * step, ro>;
}

// setdrive(x, y, z, obj).
void OpSetdrive() {
    uint8_t* rec = ObjectArgument(ATTR_DYNAMICS);
    int32_t v[3];
    for (int32_t i = 2; i >= 0; --i) v[i] = KplIntegerBeside(KplPopRaw(), rec != nullptr);
    if (!rec || gKplStatus <= 0 || LoadU16(rec, ATTRHEAD_LENGTH) < DYN_VELOCITY + 12) return;
    for (int32_t i = 0; i < 3; ++i) StoreI32(rec, size_t(DYN_VELOCITY + 4 * i), v[i]);
}

// ---- user messages ------------------------------------------------------------------------------------
// A node (world_db.h): int32 value, uint16 sender, uint16 recipient, Ref32 link.
enum : int32_t { USERMSG_VALUE = 0, USERMSG_SENDER = 4, USERMSG_RECIPIENT = 6 };
// Bit 19 of an object's current flags: a message for it is pending.
constexpr uint32_t kFlagsBMessagePending = 0x80000;

// The node a link leads to: null for 0 and for anything that is not the
// start of a node of the pool.
uint8_t* NodeAt(uint32_t link) {
    auto* p = static_cast<uint8_t*>(PtrOf(link));
    if (!p || !gKplMessageNodes || p < gKplMessageNodes) return nullptr;
    ptrdiff_t at = p - gKplMessageNodes;
    if (at >= kKplMessageNodes * kKplMessageNodeSize || at % kKplMessageNodeSize != 0) return nullptr;
    return p;
}
uint8_t* Next(const uint8_t* node) { return NodeAt(LoadU32(node, kKplMessageLink)); }
void Link(uint8_t* node, const uint8_t* next) { StoreU32(node, kKplMessageLink, RefOf(next)); }

// A queue holds at most every node once; walks stop after that many steps so
// that a damaged link cannot loop.
template <typename F>
void ForEachQueued(F f) {
    uint8_t* prev = nullptr;
    uint8_t* n = gKplMessageHead;
    for (int32_t steps = 0; n && steps < kKplMessageNodes; ++steps) {
        uint8_t* next = Next(n);
        if (!f(prev, n)) prev = n;
        n = next;
    }
}

// Takes node n (after prev, null at the head) out of the queue onto the
// front of the free list.
void Unlink(uint8_t* prev, uint8_t* n) {
    uint8_t* next = Next(n);
    if (prev)
        Link(prev, next);
    else
        gKplMessageHead = next;
    Link(n, gKplMessageFree);
    gKplMessageFree = n;
}

void SetPending(uint8_t* header, bool pending) {
    uint32_t flags = LoadU32(header, OBJ_FLAGS_B);
    StoreU32(header, OBJ_FLAGS_B, pending ? flags | kFlagsBMessagePending : flags & ~kFlagsBMessagePending);
}

// sendmsg(value, recipient): 0 queued, -1 when the recipient is missing or
// every node is in use.
void OpSendmsg() {
    int32_t recipient;
    uint8_t* header = ObjectArgumentNumbered(ATTR_STANDARD, &recipient);
    uint8_t* node = header ? NodeAt(RefOf(gKplMessageFree)) : nullptr;
    int32_t value = KplIntegerBeside(KplPopRaw(), node != nullptr);
    if (gKplStatus <= 0) return;
    if (!node) return KplPushInt(-1);
    gKplMessageFree = Next(node);
    SetPending(header, true);
    Link(node, nullptr);
    uint8_t* tail = nullptr;
    ForEachQueued([&](uint8_t*, uint8_t* n) {
        tail = n;
        return false;
    });
    if (tail)
        Link(tail, node);
    else
        gKplMessageHead = node;
    StoreI32(node, USERMSG_VALUE, value);
    StoreU16(node, USERMSG_SENDER, uint16_t(gCurrentObjectNumber));
    StoreU16(node, USERMSG_RECIPIENT, uint16_t(recipient));
    KplPushInt(0);
}

// waitmsg(&sender): the running object's oldest message; with none pending
// the program waits at this instruction (its argument stays on the stack, so
// a resume block that keeps one value carries it into the next frame).
void OpWaitmsg() {
    KplEntry ref = KplPopRaw();
    if ((ref.tag & KPLTYPE_REFERENCE) != KPLTYPE_REFERENCE) {
        gKplStatus = KPLERR_TYPE;
        return;
    }
    uint16_t self = uint16_t(gCurrentObjectNumber);
    uint8_t* header = GetObjectHeader(self);
    if (header && !(LoadU32(header, OBJ_FLAGS_B) & kFlagsBMessagePending)) {
        KplPush(ref.tag, ref.value);
        KplSuspendAt(gKplInstructionStart);
        return;
    }
    int32_t value = -1, sender = -1;
    bool taken = false, more = false;
    ForEachQueued([&](uint8_t* prev, uint8_t* n) {
        if (LoadU16(n, USERMSG_RECIPIENT) != self) return false;
        if (taken) {
            more = true;
            return false;
        }
        value = LoadI32(n, USERMSG_VALUE);
        sender = LoadU16(n, USERMSG_SENDER);
        taken = true;
        Unlink(prev, n);
        return true;
    });
    if (header && !more) SetPending(header, false);
    KplAssignInteger(ref.tag, ref.value, sender);
    KplPushInt(value);
}

void OpMsgrdy() {
    const uint8_t* header = GetObjectHeader(uint32_t(gCurrentObjectNumber));
    KplPushBool(header && (LoadU32(header, OBJ_FLAGS_B) & kFlagsBMessagePending));
}

void OpFlush() {
    uint16_t self = uint16_t(gCurrentObjectNumber);
    if (uint8_t* header = GetObjectHeader(self)) SetPending(header, false);
    ForEachQueued([&](uint8_t* prev, uint8_t* n) {
        if (LoadU16(n, USERMSG_RECIPIENT) != self) return false;
        Unlink(prev, n);
        return true;
    });
}

// ---- keys ----------------------------------------------------------------------------------------------
void OpFunckey() {
    int32_t key = KplPopInt() & (kKeyTableSize - 1);
    KplPush(KPLREF_RW_LONG, int32_t(RefOf(&gKeyFunctionTable[key])));
}

void OpSetktab() { SelectKeyTable(KplPopInt()); }

// ---- the pointer -------------------------------------------------------------------------------------
void OpGetmsimg() { KplPush(KPLREF_RO_SHORT, int32_t(RefOf(&gPointerImage))); }

void OpSetmsimg() {
    SetPointerImage(int16_t(KplPopInt()));
    SetDialogueSavedPointer(gPointerImage);
}

void OpSetmspos() {
    int32_t y = KplPopInt(), x = KplPopInt();
    if (gKplStatus > 0) SetMousePosition(x, y);
}

// mouseoff hides only a pointer that is shown; each mouseon shows it once more.
void OpMouseoff() {
    if (gPointerVisible == 0) HidePointer();
}
void OpMouseon() { ShowPointer(); }

// ---- users ------------------------------------------------------------------------------------------------
void OpUser() { KplPushInt(gLocalUser); }
void OpNumusers() { KplPushInt(gNumUsers); }
void OpCuser() { KplPushInt(gCurrentUser); }

}  // namespace

void InstallKplInputBuiltins(KplHandler* t) {
    AddKplDataRange(gKeyFunctionTable, int32_t(sizeof gKeyFunctionTable), 1);
    AddKplDataRange(&gPointerImage, int32_t(sizeof gPointerImage), 0);
    t[284] = OpUser;
    t[285] = OpNumusers;
    t[287] = OpCuser;
    t[396] = OpSetdrive;
    t[476] = OpMousex;
    t[477] = OpMousey;
    t[478] = OpMouseb;
    t[480] = Dynamics<DYN_FLAGS, KPLREF_RW_LONG>;
    t[481] = Dynamics<DYN_INITIAL_FLAGS, KPLREF_RO_LONG>;
    t[484] = Dynamics<DYN_GRAVITY, KPLREF_RW_SHORT>;
    t[485] = Dynamics<DYN_INITIAL_GRAVITY, KPLREF_RO_SHORT>;
    t[486] = Dynamics<DYN_STEP_HEIGHT, KPLREF_RW_SHORT>;
    t[487] = Dynamics<DYN_INITIAL_STEP_HEIGHT, KPLREF_RO_SHORT>;
    Axes<DYN_VELOCITY, DYN_INITIAL_VELOCITY, KPLREF_RW_LONG, KPLREF_RO_LONG>(t, 488);
    Axes<DYN_ACCELERATION, DYN_INITIAL_ACCELERATION, KPLREF_RW_LONG, KPLREF_RO_LONG>(t, 494);
    Axes<DYN_MAX_SPEED, DYN_INITIAL_MAX_SPEED, KPLREF_RW_LONG, KPLREF_RO_LONG>(t, 500);
    Axes<DYN_FRICTION, DYN_INITIAL_FRICTION, KPLREF_RW_SHORT, KPLREF_RO_SHORT>(t, 506);
    Axes<DYN_LANDING, DYN_INITIAL_LANDING, KPLREF_RW_LONG, KPLREF_RO_LONG>(t, 524);
    t[541] = Dynamics<DYN_FIELD12, KPLREF_RW_LONG>;
    t[542] = Dynamics<DYN_INITIAL_FIELD12, KPLREF_RO_LONG>;
    CurrentThenInitial<DYN_BOUNCE, DYN_INITIAL_BOUNCE, KPLREF_RW_SHORT, KPLREF_RO_SHORT>(t, 543);
    CurrentThenInitial<DYN_DISPLACEMENT, DYN_INITIAL_DISPLACEMENT, KPLREF_RW_LONG, KPLREF_RO_LONG>(t, 549);
    t[560] = OpSendmsg;
    t[561] = OpWaitmsg;
    t[562] = OpMsgrdy;
    t[563] = OpFlush;
    t[568] = OpFunckey;
    t[569] = OpSetktab;
    t[694] = OpGetmsimg;
    t[695] = OpSetmsimg;
    t[696] = OpSetmspos;
    t[697] = OpMouseoff;
    t[698] = OpMouseon;
    InstallKplLoadingBuiltins(t);
    InstallKplNameBuiltins(t);
    InstallKplObjectEditBuiltins(t);
    InstallKplShapeBuiltins(t);
}
