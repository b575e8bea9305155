// Time and date, object state and triggers: the in-world clock and the local
// date, the state bits of an object's flags B (visibility, tangibility,
// motion, animation, coupling, programs), the event bits through which
// objects trigger each other's programs, collision results, layers, and the
// busy wait.
#include <ctime>
#include <vector>

#include "engine/core/bytes.h"
#include "engine/core/events.h"
#include "engine/core/world_clock.h"
#include "engine/core/world_db.h"
#include "engine/kpl/kpl_builtins.h"
#include "engine/kpl/kpl_local.h"
#include "engine/kpl/kpl_scheduler.h"
#include "engine/shell_services.h"
#include "platform/clock.h"

namespace {

// ---- time ----------------------------------------------------------------------------------------
// Pops three references (the last on top) and assigns a, b, c through them.
void AssignThree(int32_t a, int32_t b, int32_t c) {
    KplEntry rc = KplPopRaw(), rb = KplPopRaw(), ra = KplPopRaw();
    KplAssignInteger(ra.tag, ra.value, a);
    if (gKplStatus > 0) KplAssignInteger(rb.tag, rb.value, b);
    if (gKplStatus > 0) KplAssignInteger(rc.tag, rc.value, c);
}

// Hours, minutes, seconds of the in-world clock.
void OpTime() { AssignThree(gClockHours, gClockMinutes, gClockSeconds); }

// Day of the month, month from 1 and year from 1900 of the local date.
void OpDate() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    AssignThree(local.tm_mday, local.tm_mon + 1, local.tm_year);
}

// Waits by the millisecond clock, the message pump kept running; a quit
// request ends the wait, the abort keys end the run. The clock counts whole
// milliseconds, so the wait lasts until it moved past the count: at least
// `ms` milliseconds however far into its first millisecond it started.
void OpWait() {
    int32_t ms = KplPopInt();
    if (ms <= 0) return;
    uint32_t start = MonotonicMs();
    while (MonotonicMs() - start <= uint32_t(ms)) {
        if (PumpMessages() == 0) return;
        if (KplAbortKeysHeld()) {
            gKplStatus = KPLERR_ABORTED;
            return;
        }
    }
}

// ---- state bits of flags B --------------------------------------------------------------------------
enum StateAction { kSetBit, kClearBit, kToggleBit, kIsSet, kIsClear };

template <uint32_t bit, StateAction action>
void OpStateBit() {
    uint8_t* h = ObjectArgument(ATTR_STANDARD);
    uint32_t flags = h ? LoadU32(h, OBJ_FLAGS_B) : 0;
    switch (action) {
        case kSetBit: if (h) StoreU32(h, OBJ_FLAGS_B, flags | bit); return;
        case kClearBit: if (h) StoreU32(h, OBJ_FLAGS_B, flags & ~bit); return;
        case kToggleBit: if (h) StoreU32(h, OBJ_FLAGS_B, flags ^ bit); return;
        case kIsSet: return KplPushBool(h && (flags & bit));
        case kIsClear: return KplPushBool(h && !(flags & bit));
    }
}


// ---- event bits ----------------------------------------------------------------------------------------
constexpr uint16_t kHitBit = 0x8000;

inline uint32_t EventBit(int32_t n) { return 1u << (n & 31); }
inline uint16_t Events(const uint8_t* h) { return LoadU16(h, OBJ_RUNTIME_WORD); }
inline void SetEvents(uint8_t* h, uint32_t bits) { StoreU16(h, OBJ_RUNTIME_WORD, static_cast<uint16_t>(bits)); }

void OpTrigQuery() {
    int32_t mask = KplPopInt();
    uint8_t* h = ObjectArgument(ATTR_STANDARD);
    KplPushBool(h && (Events(h) & uint32_t(mask)));
}

void OpActivate() {
    uint32_t bit = EventBit(KplPopInt());
    uint8_t* h = ObjectArgument(ATTR_STANDARD);
    bool had = h && (Events(h) & bit);
    if (had) SetEvents(h, Events(h) & ~bit);
    KplPushBool(had);
}

// Clears event n in the object and every object under it.
void OpActchild() {
    uint32_t bit = EventBit(KplPopInt());
    uint8_t* h = ObjectArgument(ATTR_STANDARD);
    bool had = false;
    if (h && KplHeaderInWorld(h)) {
        std::vector<uint8_t*> pending{h};
        int64_t steps = 0;
        while (!pending.empty() && ++steps <= int64_t(kMaxObjects)) {
            uint8_t* o = pending.back();
            pending.pop_back();
            if (Events(o) & bit) {
                had = true;
                SetEvents(o, Events(o) & ~bit);
            }
            if (o != h)
                if (uint8_t* next = KplLinkedHeader(o, OBJ_SIBLING)) pending.push_back(next);
            if (uint8_t* child = KplLinkedHeader(o, OBJ_CHILD)) pending.push_back(child);
        }
    }
    KplPushBool(had);
}

void OpSettrig() {
    uint8_t* h = ObjectArgument(ATTR_STANDARD);
    uint32_t bit = EventBit(KplPopInt());
    if (h) SetEvents(h, Events(h) | bit);
}

void OpClrtrig() {
    uint32_t bit = EventBit(KplPopInt());
    if (uint8_t* h = ObjectArgument(ATTR_STANDARD)) SetEvents(h, Events(h) & ~bit);
}

void OpHitQuery() {
    uint8_t* h = ObjectArgument(ATTR_STANDARD);
    bool hit = h && (Events(h) & kHitBit);
    if (hit) SetEvents(h, Events(h) & ~kHitBit);
    KplPushBool(hit);
}

// ---- collisions, attributes, the activated object ---------------------------------------------------

template <int32_t offset>
void OpHitField() {
    uint8_t* d = ObjectArgument(ATTR_DYNAMICS);
    if (d && LoadU16(d, ATTRHEAD_LENGTH) < offset + 2) d = nullptr;
    PushKplFieldReference(d ? d + offset : nullptr, 2, KPLREF_RW_SHORT);
}

void OpAttrQuery() {
    int32_t type = KplPopInt();
    bool valid = type >= 0 && type < kAttrTypeCount;
    uint8_t* record = ObjectArgument(valid ? type : ATTR_STANDARD);
    KplPushInt(valid && record ? 1 : 0);
}

void OpActobj() {
    KplPush(KPLTYPE_OBJNUM, gActivatedObject);
    gActivatedObject = 0;
}

// ---- layers ----------------------------------------------------------------------------------------------
constexpr int32_t kLayerCount = 256;

void OpSetlayer() {
    int32_t show = KplPopInt();
    int32_t layer = KplPopInt();
    if (layer < 0 || layer >= kLayerCount) return;
    uint32_t bit = 1u << (layer & 31);
    uint32_t& word = gLayerVisibility[layer >> 5];
    word = show ? (word & ~bit) : (word | bit);
}

void OpLayer() {
    uint8_t* h = ObjectArgument(ATTR_STANDARD);
    PushKplFieldReference(h ? h + OBJ_LAYER : nullptr, 2, KPLREF_RO_SHORT);
}

}  // namespace

void InstallKplStateBuiltins(KplHandler* t) {
    t[196] = OpTime;
    t[197] = OpDate;
    t[198] = OpHitField<DYN_LAST_HIT>;
    t[199] = OpHitField<DYN_LAST_BOX>;
    t[200] = OpTrigQuery;
    t[201] = OpActivate;
    t[202] = OpAttrQuery;
    t[203] = OpHitQuery;
    t[204] = OpWait;
    t[205] = OpSettrig;
    t[206] = OpClrtrig;
    t[207] = OpActobj;
    t[208] = OpStateBit<MOVEB_ANIMATIONS_RUN, kSetBit>;
    t[209] = OpStateBit<MOVEB_ANIMATIONS_RUN, kClearBit>;
    t[210] = OpStateBit<MOVEB_ANIMATIONS_RUN, kIsSet>;
    t[211] = OpStateBit<MOVEB_WORLD_AXES, kClearBit>;
    t[212] = OpStateBit<MOVEB_WORLD_AXES, kSetBit>;
    t[213] = OpStateBit<MOVEB_WORLD_AXES, kIsClear>;
    t[214] = OpStateBit<kFlagsBKilled, kSetBit>;
    t[215] = OpStateBit<kFlagsBKilled, kClearBit>;
    t[216] = OpStateBit<kFlagsBKilled, kIsSet>;
    t[217] = OpStateBit<MOVEB_INVISIBLE, kClearBit>;
    t[218] = OpStateBit<MOVEB_INVISIBLE, kSetBit>;
    t[219] = OpStateBit<MOVEB_INVISIBLE, kIsClear>;
    t[220] = OpStateBit<MOVEB_INVISIBLE, kToggleBit>;
    t[221] = OpStateBit<MOVEB_DYNAMICS_OFF, kSetBit>;
    t[222] = OpStateBit<MOVEB_DYNAMICS_OFF, kClearBit>;
    t[223] = OpStateBit<MOVEB_DYNAMICS_OFF, kIsSet>;
    t[224] = OpStateBit<kFlagsBProgramsOff, kSetBit>;
    t[225] = OpStateBit<kFlagsBProgramsOff, kClearBit>;
    t[226] = OpStateBit<kFlagsBProgramsOff, kIsSet>;
    t[227] = OpStateBit<MOVEB_ANGULAR_OFF, kSetBit>;
    t[228] = OpStateBit<MOVEB_ANGULAR_OFF, kClearBit>;
    t[229] = OpStateBit<MOVEB_ANGULAR_OFF, kIsSet>;
    t[230] = OpSetlayer;
    t[231] = OpLayer;
    t[324] = OpActchild;
    t[699] = OpStateBit<MOVEB_TANGIBLE, kSetBit>;
    t[700] = OpStateBit<MOVEB_TANGIBLE, kClearBit>;
    t[701] = OpStateBit<MOVEB_TANGIBLE, kIsSet>;
}
