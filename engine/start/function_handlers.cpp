/*
 * Carries out the numbered functions 0 to 351 that events, menu items and bindings ask for. The
 * low 16 bits of a code pick the entry in gFunctionTable, and a handler that serves several
 * numbers reads those bits again to tell them apart. Camera handlers change the working view
 * gCurrentView in place, and Func_StoreCurrentView copies it back to its view record before going
 * on to the next view. Moves and changes of viewpoint mark the orbit state stale, so that
 * Func_OrbitCamera measures it again. The table is built at compile time from the range list at
 * the end, which must cover the numbers in order, without gaps.
 */
#include "engine/start/function_handlers.h"

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/chunk_header.h"
#include "engine/media_editor_services.h"
#include "engine/world_editor_services.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/device_library.h"
#include "engine/core/engine_state.h"
#include "engine/core/events.h"
#include "engine/core/hierarchy.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/pointer.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/undo.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"
#include "engine/core/world_reset.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/pick_lists.h"
#include "engine/kpl/kpl_debugger.h"
#include "engine/kpl/kpl_interpreter.h"
#include "engine/kpl/kpl_scheduler.h"
#include "engine/run/beholder.h"
#include "engine/run/beholder_commands.h"
#include "engine/run/display.h"
#include "engine/run/dynamics.h"
#include "engine/shell_services.h"
#include "engine/storage/data_files.h"
#include "engine/storage/file_commands.h"
#include "engine/storage/whole_file.h"
#include "engine/storage/world_open.h"
#include "engine/storage/world_stamp.h"
#include "platform/paths.h"

// A full turn is 65536, so one degree is about 182.04 units. The entries are 1, 2, 5, 10, 15, 30,
// 60 and 90 degrees, rounded up: 30 degrees is 5461.3 and becomes 5462.
const ANGLE16 gTurnSteps[kStepTableSize] = {183, 364, 911, 1821, 2731, 5462, 10923, 16384};
const int32_t gMoveSteps[kStepTableSize] = {50, 100, 500, 1000, 5000, 10000, 50000, 100000};
// The step handlers advance the index before they read the table, so the first request gives the
// entry after this one.
int16_t gTurnStepIndex = kFirstTurnStepIndex;
int16_t gMoveStepIndex = kFirstMoveStepIndex;

// The orbit distance as a mantissa of at most 32000; the real distance is gOrbitDistance shifted
// left by gOrbitShift. -1 means that it must be measured again before use.
int32_t gOrbitDistance = -1;
// Direction from the centre of the controlled object to the camera, not the angles of the camera
// itself. Yaw 0 lies on the positive z axis. Both angles outlive a stale distance and are measured
// again only when gCameraOrbitStale is set.
ANGLE16 gOrbitYaw;
ANGLE16 gOrbitPitch;
int16_t gOrbitShift;

// The mantissa and shift of the last plan distance, kept while the perspective view is shown.
// Func_SetViewAttachMode takes them up again if the camera has not moved since and the mantissa is
// above 0.
int16_t gRememberedPlanView;
int16_t gRememberedPlanViewKind;

// The folder and wildcard the file dialogue starts with next time. It is empty until the dialogue
// has run once, and then the current folder is used.
char gFileOperationsPattern[260];
// The data block lent to the binding dialogue; the kMark constants further down give its layout.
uint8_t gMarkFunctionBlock[kMarkFunctionBlockSize];

namespace {

// ---- modes, users and guards ---------------------------------------------------------------------

constexpr uint32_t kMovedFlags = 0x200000 | 0x400000;

// The upper 16 bits hold the code family, which the handlers do not need.
uint32_t FunctionNumber(uint32_t code) { return code & 0xFFFF; }
// A user count of 0 counts as a single user too.
bool SingleUser() { return gNumUsers <= 1; }
bool InBeholder() { return gEditorKind == EDITOR_BEHOLDER; }
bool InBeholderOrLayout() { return gEditorKind == EDITOR_BEHOLDER || gEditorKind == EDITOR_LAYOUT; }
// Must hold before gViewViewpoints is indexed with gCurrentUser.
bool UserInRange() { return gCurrentUser >= 0 && gCurrentUser < kViewSlots; }

// The last action of each toggle (ms of the timing device, 0 = never).
enum GuardSlot {
    // Each toggle has a slot of its own, so that one toggle does not hold back another.
    // kGuardCount must stay last, because it sizes gGuardTicks.
    GUARD_POINTER, GUARD_VIEW_PATH, GUARD_OPTION_4000, GUARD_TURN_ROUND, GUARD_DISPLAY_MODE, GUARD_STORE_VIEW,
    GUARD_LOCK_X, GUARD_LOCK_Y, GUARD_LOCK_Z, GUARD_BACKGROUND, GUARD_OPTION_10, GUARD_OPTION_20,
    GUARD_TEXTURE_DETAIL, GUARD_PREVIOUS_MODE, GUARD_INTERLACE, GUARD_WINDOW_FRAME, kGuardCount
};
uint32_t gGuardTicks[kGuardCount];
// The slot goes by address, so the test can change it. Handlers with other conditions test those
// first, so that a request refused for another reason leaves the slot as it was.
bool Guard(GuardSlot g, uint32_t interval = 250) { return ToggleGuardPassed(&gGuardTicks[g], interval); }

// ---- the camera (the working view) ------------------------------------------------------------------

enum Axis { AX = 0, AY = 1, AZ = 2 };

// The view record is a plain byte block, with the x, y and z offsets as three 32-bit values in a
// row. They are read through LoadI32, not through a struct.
int32_t Offset(Axis a) { return LoadI32(gCurrentView, size_t(VIEWREC_OFFSETS + 4 * a)); }
// Keeps the low 32 bits, so a coordinate past the range wraps round: 2147483647 + 1 is stored as
// -2147483648.
void SetOffset(Axis a, int64_t v) {
    StoreI32(gCurrentView, size_t(VIEWREC_OFFSETS + 4 * a), int32_t(uint32_t(uint64_t(v))));
}
// The sum is formed in 64 bits, since a signed 32-bit overflow would be undefined; SetOffset does
// the wrapping.
void AddOffset(Axis a, int64_t d) { SetOffset(a, int64_t(Offset(a)) + d); }
ANGLE16 Angle(Axis a) { return LoadU16(gCurrentView, size_t(VIEWREC_ROT_OFFSETS + 2 * a)); }
// Only the low 16 bits are stored, so turns wrap by themselves: 65000 + 1000 becomes 464, and
// subtracting 0x8000 gives the same angle as adding it.
void SetAngle(Axis a, int32_t v) { StoreU16(gCurrentView, size_t(VIEWREC_ROT_OFFSETS + 2 * a), ANGLE16(v)); }

// The step belongs to the event being handled, so this is for use inside a handler; the default is
// handed in with the call.
int32_t MoveStep() { return EventStep(gDefaultMoveStep); }
int32_t TurnStep() { return EventStep(gDefaultTurnStep); }

// Sine and cosine are 2.14 fixed-point values, in which 16384 stands for 1.
int32_t Sin(int32_t s, ANGLE16 a) { return ScaleBySine(s, SinAngle(a)); }
int32_t Cos(int32_t s, ANGLE16 a) { return ScaleBySine(s, CosAngle(a)); }

// Asks for a new distance only. The next orbit step still uses the old yaw and pitch, so after a
// free move the camera returns to its former direction at the new distance.
void MarkOrbitStale() { gOrbitDistance = -1; }
// For a camera that was placed anew: yaw and pitch are measured again as well as the distance.
void MarkViewpointChanged() {
    gCameraOrbitStale = 1;
    gOrbitDistance = -1;
}

// ---- the user's viewpoint and controlled object ----------------------------------------------------------

uint8_t* UserViewpointRecord() {
    // Null when the user number has no view slot; callers pass the result through HasField, which
    // accepts null.
    if (!UserInRange()) return nullptr;
    return ViewpointRecord(gViewViewpoints[gCurrentUser]);
}

// A field of a viewpoint record that lies inside the record.
bool HasField(const uint8_t* vp, int32_t field) { return vp && field + 2 <= LoadU16(vp, VPENT_LENGTH); }

// Null when the user controls no object that exists.
uint8_t* ControlledHeader() {
    int32_t object = ControlledObject();
    return object < 0 ? nullptr : GetObjectHeader(uint32_t(object));
}

// Sets both bits and leaves the other flags as they are; Func_StopObject clears the same pair.
void SetMovedFlags(uint8_t* header) { StoreU32(header, OBJ_FLAGS_B, LoadU32(header, OBJ_FLAGS_B) | kMovedFlags); }

// A record field that lies inside its attribute record.
bool FitsRecord(const uint8_t* record, int32_t offset, int32_t width) {
    // Attribute records differ in length, so a field must be checked against the length in the
    // record head before it is read or written.
    return record && offset + width <= LoadU16(record, ATTRHEAD_LENGTH);
}

// ---- viewpoints ------------------------------------------------------------------------------------

int32_t GoToViewpointMarked(int32_t n) {
    // A number outside the range changes nothing, not even the orbit marks.
    if (n < 0 || n >= kMaxViewpoints) return 0;
    GoToViewpoint(n);
    MarkViewpointChanged();
    return 0;
}

// ---- plan distance ---------------------------------------------------------------------------------------

// The plan distance changed by `delta` mantissa units at the current shift:
// false (nothing changed) when the new distance is not above 0 or needs a
// shift of 16 or more; the mantissa stays at most 32000.
bool ChangePlanDistance(int32_t delta) {
    // The distance is gPlanView shifted left by gPlanViewKind. With 25000 and shift 3 it is
    // 200000; a delta of 1000 gives 26000 * 8 = 208000, which is halved twice to 52000 and once
    // more to 26000, again with shift 3. Because delta counts mantissa units, a step covers more
    // ground the farther away the camera is.
    int32_t shift = gPlanViewKind;
    if (shift < 0 || shift >= 16) return false;
    int64_t e = (int64_t(gPlanView) + delta) * (int64_t(1) << shift);
    if (e <= 0) return false;
    // A distance that fits goes back to shift 0, which keeps it exact.
    if (e < 32001) {
        gPlanViewKind = 0;
        gPlanView = int16_t(e);
        return true;
    }
    int32_t halvings = 0;
    // Stops at 64001 or less, because the last halving below then gives at most 32000. That last
    // halving is why the shift is halvings + 1.
    while (e > 64001) {
        e >>= 1;
        ++halvings;
    }
    // Tested before anything is stored, so a refused change leaves mantissa and shift as a
    // matching pair.
    if (halvings + 1 >= 16) return false;
    gPlanViewKind = int16_t(halvings + 1);
    gPlanView = int16_t(e >> 1);
    return true;
}

// s scaled by a plan shift, as the distance it stands for.
int64_t Shifted(int32_t s, int32_t shift) { return int64_t(s) * (int64_t(1) << (shift & 15)); }

// ---- exact integer square root for the orbit --------------------------------------------------------------

uint64_t SquareRoot(unsigned __int128 v) {
    // Tries the bits from the top down and keeps each one whose square still fits, which gives the
    // root rounded down. For 10, the bit 4 fails (16), 2 stays (4), then 3 stays (9), so the
    // result is 3. The product needs 128 bits, since t may have 64.
    uint64_t r = 0;
    for (int bit = 63; bit >= 0; --bit) {
        uint64_t t = r | (uint64_t(1) << bit);
        if ((unsigned __int128)t * t <= v) r = t;
    }
    return r;
}

// Atan2Angle of two values that may need more than 32 bits: both are halved
// together until they fit, which keeps the angle.
ANGLE16 Atan2Wide(int64_t y, int64_t x) {
    // The limits are symmetric, so -2147483648 is halved as well and both values can be negated in
    // 32 bits. Halving only one of them would change the angle.
    while (y > INT32_MAX || y < -INT32_MAX || x > INT32_MAX || x < -INT32_MAX) {
        y /= 2;
        x /= 2;
    }
    return Atan2Angle(int32_t(y), int32_t(x));
}

// ---- shared configuration helpers ----------------------------------------------------------------------

// The terminating entry of a configuration block (null when damaged).
uint8_t* ConfigEndMark(uint8_t* block, int32_t used) {
    // Walks all entries, since the end mark directly follows the last one.
    uint8_t* last = nullptr;
    for (uint8_t* e = ConfigFirstEntry(block, used); e; e = ConfigNextEntry(block, used, e)) last = e;
    // In a block without entries the mark stands where the first entry would; there must be room
    // for its two bytes.
    if (!last) return block && used >= kConfigEntriesStart + 2 ? block + kConfigEntriesStart : nullptr;
    uint8_t* end = last + ConfigEntryLength(last);
    // The mark must lie wholly inside the used bytes, otherwise a caller would insert at a place
    // outside the data.
    return end + 2 <= block + used ? end : nullptr;
}

// Tests the first byte only; the length of what p points to is not checked.
bool InBlock(const uint8_t* p, const uint8_t* block, int32_t used) {
    return p && block && p >= block && p < block + used;
}

// Runs a modal dialogue by name until it answers OK or Cancel (or another
// code `stop` accepts); -1 (nothing yet) polls again while the pump runs.
template <typename Stop>
uint32_t RunModal(const char* name, Stop stop) {
    // A result that is neither accepted nor "nothing yet" is dropped and the dialogue is run
    // again, so callers see only codes they can handle.
    for (;;) {
        int32_t r = RunDialogue(name);
        uint32_t u = uint32_t(r);
        if (u == RESULT_OK || u == RESULT_CANCEL || stop(u)) return u;
        // When the message pump says stop, the dialogue counts as cancelled, so that callers drop
        // their changes instead of waiting for ever.
        if (r == kDialogueNothing && !PumpMessages()) return RESULT_CANCEL;
    }
}

}  // namespace

// ---- products and helpers -------------------------------------------------------------------------------

int32_t ScaleBySine(int32_t s, FIXED2_14 t) {
    // Adding 8192, half of 16384, rounds to the nearest value before the shift: 1000 * 16384
    // becomes 1000 again, and 1001 * 8192 (one half) becomes 501.
    if (s >= -0xFFFF && s <= 0xFFFF) return int32_t((int64_t(s) * t + 8192) >> 14);
    // A large s is split into high * 65536 + low. The high part times t, shifted by 14, is exactly
    // high * t * 4, so only the low part needs rounding. For 100000 and 8192 (one half), high is 1
    // and low 34464: 17232 + 32768 = 50000. A negative s works too, as high is rounded down and
    // low stays at 0 or above.
    int32_t high = s >> 16;
    int32_t low = int32_t(uint32_t(s) & 0xFFFF);
    int64_t r = ((int64_t(low) * t + 8192) >> 14) + int64_t(high) * t * 4;
    // Keeps the low 32 bits, so a product beyond the range wraps instead of being undefined.
    return int32_t(uint32_t(uint64_t(r)));
}

// Gives an object number whose header exists, or -1 when the user, the record field, the number or
// the object is missing. Callers that got 0 or more may therefore use GetObjectHeader without
// testing for null.
int32_t ControlledObject() {
    uint8_t* vp = UserViewpointRecord();
    if (!HasField(vp, VPENT_CONTROLLED)) return -1;
    int32_t object = LoadI16(vp, VPENT_CONTROLLED);
    if (object < 0 || object >= kMaxObjects || !GetObjectHeader(uint32_t(object))) return -1;
    return object;
}

// Reads errno, so it must be called right after the failed call, before another library call can
// change the value. Errors without a case of their own share the number 11.
int16_t ErrnoToFileError() {
    if (errno == ENOENT) return 9;
    if (errno == EACCES || errno == EPERM) return 34;
    return 11;
}

// ---- 1-22, 49: the controlled object's motion ------------------------------------------------------------

int32_t Func_StepObjectDynamics(uint32_t code) {
    // Works in one of two ways: an object with active dynamics gets a turning speed, while any
    // other object has its stored angle changed at once.
    int32_t object = ControlledObject();
    if (object < 0) return 0;
    uint8_t* header = GetObjectHeader(uint32_t(object));
    uint32_t n = FunctionNumber(code);
    // The number indexes the three tables below; entry 0 is only there so that no subtraction is
    // needed.
    assert(n >= 1 && n <= 6);
    int32_t s = TurnStep();
    // 1 +s, 2 -s about y; 3 -s, 4 +s about x; 5 -s, 6 +s about z.
    static constexpr int8_t kSign[7] = {0, 1, -1, -1, 1, -1, 1};
    // Byte offsets of the 16-bit x, y and z turning speeds (128, 130, 132) in the DYNAMICS record,
    // listed in the order of the functions: y, x, z.
    static constexpr int32_t kSpeedField[7] = {0, 130, 130, 128, 128, 132, 132};
    // Byte offsets of the x, y and z angles (4, 6, 8) in the ROTATIONS record, in the same order.
    static constexpr int32_t kAngleField[7] = {0, 6, 6, 4, 4, 8, 8};
    int32_t step = kSign[n] * s;
    uint8_t* dynamics = GetObjectAttr(uint32_t(object), ATTR_DYNAMICS);
    // Read as a signed number, the flags are negative when their top bit is set; such an object
    // takes the angle path below, as does one without the record.
    if (dynamics && int32_t(LoadU32(dynamics, DYN_FLAGS)) >= 0) {
        // Checked before the moved flags are set, so a record too short for the field leaves the
        // object unchanged.
        if (!FitsRecord(dynamics, kSpeedField[n], 2)) return 0;
        SetMovedFlags(header);
        // The speed is replaced, not added to, so repeating the function does not make the object
        // turn faster.
        StoreI16(dynamics, size_t(kSpeedField[n]), int16_t(step));
        return 0;
    }
    uint8_t* rotations = GetObjectAttr(uint32_t(object), ATTR_ROTATIONS);
    // An object without angles of its own turns the angles of the object its dynamics refer to; a
    // negative reference means there is none.
    if (!rotations && dynamics) {
        int32_t reference = LoadI16(dynamics, DYN_REFERENCE);
        if (reference >= 0) rotations = GetObjectAttr(uint32_t(reference), ATTR_ROTATIONS);
    }
    if (!rotations) return 0;
    // The flags go on the controlled object, even when the angles belong to the referenced one.
    SetMovedFlags(header);
    size_t at = size_t(kAngleField[n]);
    // The cast drops the overflow, so an angle goes past a full turn back to 0: 65500 + 183
    // becomes 147.
    StoreU16(rotations, at, ANGLE16(LoadU16(rotations, at) + step));
    return 0;
}

namespace {
// The controlled object's DYNAMICS record, its moved flags set; null (and no
// flags) when the object or the record is missing.
uint8_t* MovedDynamics() {
    // Looks for the record before it touches the flags. The header needs no null test, because
    // ControlledObject has already found it.
    int32_t object = ControlledObject();
    uint8_t* dynamics = object < 0 ? nullptr : GetObjectAttr(uint32_t(object), ATTR_DYNAMICS);
    if (dynamics) SetMovedFlags(GetObjectHeader(uint32_t(object)));
    return dynamics;
}
}  // namespace

// Sets an acceleration along one axis on the controlled object and marks the object as moved.
int32_t Func_StepObjectThrust(uint32_t code) {
    uint8_t* dynamics = MovedDynamics();
    if (!dynamics) return 0;
    // 8, 9 the y acceleration; 10, 11 x; 12, 13 z; even numbers +s.
    uint32_t n = FunctionNumber(code);
    assert(n >= 8 && n <= 13);
    // Offsets of the 32-bit x, y and z values are 60, 64 and 68. Function 11, for example, takes
    // entry 3, offset 60, and is odd, so it sets the x acceleration to -s.
    static constexpr int32_t kField[6] = {64, 64, 60, 60, 68, 68};
    int32_t s = MoveStep();
    int32_t value = (n & 1) ? -s : s;
    // Replaces the old value; the acceleration does not build up over repeated events.
    StoreI32(dynamics, size_t(kField[n - 8]), value);
    return 0;
}

// Changes the velocity by one step for each event, so here, other than with the acceleration,
// repeated events add up.
int32_t Func_StepObjectVelocity(uint32_t code) {
    uint8_t* dynamics = MovedDynamics();
    if (!dynamics) return 0;
    uint32_t n = FunctionNumber(code);
    assert(n >= 16 && n <= 22);
    // Number 16 stops the motion on all three axes; it must be handled first, as n - 17 would give
    // no valid table index.
    if (n == 16) {
        for (int i = 0; i < 3; ++i) StoreI32(dynamics, size_t(36 + 4 * i), 0);
        return 0;
    }
    // 17, 18 y; 19, 20 x; 21, 22 z; odd numbers +s.
    static constexpr int32_t kField[6] = {40, 40, 36, 36, 44, 44};
    size_t at = size_t(kField[n - 17]);
    int64_t s = MoveStep();
    // Function 20, for example, takes entry 3, offset 36, and is even, so s is subtracted from the
    // x velocity. The sum is formed in 64 bits and its low 32 bits are stored.
    int64_t v = int64_t(LoadI32(dynamics, at)) + ((n & 1) ? s : -s);
    StoreI32(dynamics, at, int32_t(uint32_t(uint64_t(v))));
    return 0;
}

// Takes away the moved flags only. The stored speeds, velocity and acceleration stay in the record
// as they are.
int32_t Func_StopObject(uint32_t) {
    if (uint8_t* header = ControlledHeader())
        StoreU32(header, OBJ_FLAGS_B, LoadU32(header, OBJ_FLAGS_B) & ~kMovedFlags);
    return 0;
}

// ---- 24-29, 64-70, 75-95: the camera ------------------------------------------------------------------------

int32_t Func_MoveCameraAxis(uint32_t code) {
    // Moves along the fixed axes of the view's offsets, whichever way the camera looks;
    // Func_MoveCamera is the one that follows the view direction.
    if (!IsLocalUserEvent()) return 0;
    // 24, 25 y; 26, 27 x; 28, 29 z; even numbers +s.
    uint32_t n = FunctionNumber(code);
    assert(n >= 24 && n <= 29);
    static constexpr Axis kAxis[6] = {AY, AY, AX, AX, AZ, AZ};
    int32_t s = MoveStep();
    AddOffset(kAxis[n - 24], (n & 1) ? -int64_t(s) : int64_t(s));
    // The camera stands somewhere else now, so the distance kept for the orbit no longer holds.
    MarkOrbitStale();
    return 0;
}

// Clears pitch and roll and keeps the yaw, so the camera goes on looking the same way over the
// ground. A plan view is left alone, because its angles belong to the kind of view.
int32_t Func_LevelView(uint32_t) {
    if (gPlanView || !IsLocalUserEvent()) return 0;
    SetAngle(AX, 0);
    SetAngle(AZ, 0);
    return 0;
}

// Serves all three axes, not only the yaw. The signs are not regular: for y and x the lower number
// is the minus one, for z it is the plus one.
int32_t Func_ViewYawMinus(uint32_t code) {
    if (gPlanView || !IsLocalUserEvent()) return 0;
    // 65 Y -s, 66 Y +s, 67 X -s, 68 X +s, 69 Z +s, 70 Z -s.
    uint32_t n = FunctionNumber(code);
    assert(n >= 65 && n <= 70);
    static constexpr Axis kAxis[6] = {AY, AY, AX, AX, AZ, AZ};
    static constexpr int8_t kSign[6] = {-1, 1, -1, 1, 1, -1};
    Axis a = kAxis[n - 65];
    // Function 69, for example, takes entry 4: axis z with sign +1. SetAngle wraps the sum to 16
    // bits.
    SetAngle(a, Angle(a) + kSign[n - 65] * TurnStep());
    return 0;
}

// Half a turn is 0x8000. The guard matters here, since two turns in quick succession would cancel
// out.
int32_t Func_TurnViewRound(uint32_t) {
    if (gPlanView || !IsLocalUserEvent() || !Guard(GUARD_TURN_ROUND)) return 0;
    SetAngle(AY, Angle(AY) - 0x8000);
    return 0;
}

namespace {

// 75/76: along the camera's x axis with its roll; 77/78: along its view line.
void MoveAlongView(bool sideways, int32_t s) {
    // The step is split twice: first by roll or pitch into a height and a level part m, then m by
    // the yaw into x and z.
    ANGLE16 y = Angle(AY);
    if (sideways) {
        // With no roll and yaw 0 the whole step goes to x; at a quarter turn of yaw it goes to z.
        // Roll takes a part of the step out of the height.
        ANGLE16 z = Angle(AZ);
        int32_t m = Cos(s, z);
        AddOffset(AY, -int64_t(Sin(s, z)));
        AddOffset(AX, Cos(m, y));
        AddOffset(AZ, Sin(m, y));
    } else {
        // With pitch 0 and yaw 0 the whole step goes to z. A positive pitch looks down, so going
        // forward lowers y.
        ANGLE16 x = Angle(AX);
        int32_t m = Cos(s, x);
        AddOffset(AY, -int64_t(Sin(s, x)));
        AddOffset(AX, -int64_t(Sin(m, y)));
        AddOffset(AZ, Cos(m, y));
    }
}

// 81/82 in a plan view: the distance and the height change together.
void MovePlanHeight(int32_t s) {
    // In the plan (0) and the view from below (5) height and distance lie on the same axis. Going
    // up takes the camera away from the object in the first and towards it in the second, hence
    // the opposite signs.
    if (gViewType == 0 || gViewType == 5) {
        // Kept from before the change, because ChangePlanDistance may pick another shift while s
        // still counts units of the old one. At shift 3 a step of 1000 changes the distance and
        // the height by 8000.
        int32_t old = gPlanViewKind;
        // If the new distance is refused, the height stays too, so the two keep agreeing.
        if (ChangePlanDistance(gViewType == 0 ? s : -s)) AddOffset(AY, Shifted(s, old));
    } else {
        // In an elevation, height lies across the view line, so the distance does not change.
        AddOffset(AY, s);
    }
}

// 85/86 in an elevation: towards (s > 0) or away from the object along the
// elevation's axis.
void MoveElevationDepth(int32_t s) {
    // The step is in units of this shift, which the next call may replace.
    int32_t old = gPlanViewKind;
    // Moving towards the object shortens the distance, hence the minus sign. A refused change
    // leaves the camera where it is.
    if (!ChangePlanDistance(-s)) return;
    int64_t d = Shifted(s, old);
    switch (gViewType) {
        // Func_SetViewAttachMode puts the camera of view 1 on the positive z side, so going
        // towards the object means subtracting from z. The other views follow from its table in
        // the same way.
        case 1: AddOffset(AZ, -d); break;
        case 2: AddOffset(AZ, d); break;
        case 3: AddOffset(AX, -d); break;
        case 4: AddOffset(AX, d); break;
        default: break;
    }
}

}  // namespace

// Moves the camera relative to the direction it looks in; elevations and plan views have rules of
// their own for depth and height.
int32_t Func_MoveCamera(uint32_t code) {
    if (!IsLocalUserEvent()) return 0;
    uint32_t n = FunctionNumber(code);
    int32_t s = MoveStep();
    // Views 0 and 5 are left out: they look along the height axis, so functions 85 and 86 move
    // them over the ground by their yaw.
    bool elevation = gPlanView && gViewType >= 1 && gViewType <= 4;
    ANGLE16 y = Angle(AY);
    switch (n) {
        case 75: MoveAlongView(true, s); break;
        case 76: MoveAlongView(true, -s); break;
        case 77: MoveAlongView(false, s); break;
        case 78: MoveAlongView(false, -s); break;
        case 81:
            if (gPlanView) MovePlanHeight(s);
            else AddOffset(AY, s);
            break;
        case 82:
            if (gPlanView) MovePlanHeight(-s);
            else AddOffset(AY, -int64_t(s));
            break;
        case 83:
            // Sideways over level ground: only the yaw counts, while functions 75 and 76 also
            // follow the roll.
            AddOffset(AX, Cos(s, y));
            AddOffset(AZ, Sin(s, y));
            break;
        case 84:
            AddOffset(AX, -int64_t(Cos(s, y)));
            AddOffset(AZ, -int64_t(Sin(s, y)));
            break;
        case 85:
            if (elevation) {
                MoveElevationDepth(s);
            } else {
                // Forward over level ground, without the pitch that functions 77 and 78 take into
                // account.
                AddOffset(AX, -int64_t(Sin(s, y)));
                AddOffset(AZ, Cos(s, y));
            }
            break;
        case 86:
            if (elevation) {
                MoveElevationDepth(-s);
            } else {
                AddOffset(AX, Sin(s, y));
                AddOffset(AZ, -int64_t(Cos(s, y)));
            }
            break;
        default: return 0;
    }
    // Reached only after a real move; an unknown number has already returned.
    MarkOrbitStale();
    return 0;
}

// Turns the camera about the centre of the controlled object at a fixed distance. It works from
// the kept yaw, pitch and distance, and places the camera anew from them each time, so the
// rounding of one step is not carried into the next.
int32_t Func_OrbitCamera(uint32_t code) {
    if (gPlanView || !IsLocalUserEvent()) return 0;
    uint8_t* header = ControlledHeader();
    if (!header) return 0;
    int32_t centre[3];
    // Half the object's size in each axis is its centre, measured from the object's own origin.
    for (int i = 0; i < 3; ++i) centre[i] = LoadI32(header, size_t(OBJ_SIZE + 4 * i)) / 2;
    if (gOrbitDistance == -1 || gCameraOrbitStale) {
        int64_t d[3];
        // The vector from the centre to the camera, in 64 bits, since the difference of two 32-bit
        // values may need 33.
        for (int i = 0; i < 3; ++i) d[i] = int64_t(Offset(Axis(i))) - centre[i];
        unsigned __int128 sum = 0;
        // Such a square can need 64 bits and three are added, so the sum is kept in 128 bits.
        for (int64_t v : d) sum += (unsigned __int128)(__int128(v) * v);
        uint64_t distance = SquareRoot(sum);
        int16_t shift = 0;
        // Brings the distance down to a mantissa of at most 32000: 100000 becomes 25000 with shift
        // 2. The bits shifted out are lost, so a long distance is slightly shortened.
        while (distance > 32000) {
            distance >>= 1;
            ++shift;
        }
        gOrbitDistance = int32_t(distance);
        gOrbitShift = shift;
        // Measured only after the viewpoint changed. When just the distance is stale, the kept
        // angles go on.
        if (gCameraOrbitStale) {
            // x is passed as the first value and z as the second, so that yaw 0 points along
            // positive z, as the placing below expects.
            gOrbitYaw = Atan2Wide(d[AX], d[AZ]);
            // The pitch is the angle between the height and the level distance, so the level
            // distance has to be found first.
            uint64_t horizontal = SquareRoot((unsigned __int128)(__int128(d[AX]) * d[AX]) +
                                             (unsigned __int128)(__int128(d[AZ]) * d[AZ]));
            gOrbitPitch = Atan2Wide(d[AY], int64_t(horizontal));
            gCameraOrbitStale = 0;
        }
    }
    int32_t s = TurnStep();
    switch (FunctionNumber(code)) {
        case 88: gOrbitPitch = ANGLE16(gOrbitPitch + s); break;
        case 89: gOrbitPitch = ANGLE16(gOrbitPitch - s); break;
        case 90: gOrbitYaw = ANGLE16(gOrbitYaw - s); break;
        case 91: gOrbitYaw = ANGLE16(gOrbitYaw + s); break;
        default: break;
    }
    // A camera above the centre has a positive pitch, and a positive view angle about x looks
    // down, so the same value points it at the centre.
    SetAngle(AX, gOrbitPitch);
    // Turns the camera to face back. At orbit yaw 0 it stands on the positive z side and gets half
    // a turn, so it looks along negative z.
    SetAngle(AY, -int32_t(gOrbitYaw) - 0x8000);
    int32_t d = gOrbitDistance;
    // The level part of the distance, which the yaw then divides between x and z. All products use
    // the mantissa, and Shifted brings them back to full size.
    int32_t level = Cos(d, gOrbitPitch);
    SetOffset(AY, centre[AY] + Shifted(Sin(d, gOrbitPitch), gOrbitShift));
    SetOffset(AX, centre[AX] + Shifted(Sin(level, gOrbitYaw), gOrbitShift));
    SetOffset(AZ, centre[AZ] + Shifted(Cos(level, gOrbitYaw), gOrbitShift));
    return 0;
}

// Slides the camera across the picture of a plan view. The distance to the object stays, so the
// scale does not change.
int32_t Func_PanPlanView(uint32_t code) {
    if (!gPlanView) return 0;
    uint32_t n = FunctionNumber(code);
    int64_t s = MoveStep();
    if (n == 93 || n == 95) s = -s;
    bool flat = gViewType == 0 || gViewType == 5;  // the plan and the view from below
    if (n == 92 || n == 93) {
        // Up on the screen is z when the view looks along the height axis, and the height itself
        // in an elevation.
        AddOffset(flat ? AZ : AY, s);
    } else {
        // Views 1 and 2 look from opposite sides, as do 3 and 4, so the same screen direction has
        // the opposite sign in each pair.
        switch (gViewType) {
            case 1: AddOffset(AX, -s); break;
            case 3: AddOffset(AZ, s); break;
            case 4: AddOffset(AZ, -s); break;
            default: AddOffset(AX, s); break;  // plan, below and view 2
        }
    }
    MarkOrbitStale();
    return 0;
}

// ---- steps, scale, detail, locks ---------------------------------------------------------------------------

int32_t Func_NextAngleStep(uint32_t) {
    // The index is tested before use, so a value outside the table stops the handler instead of
    // reading past the end.
    if (!IsLocalUserEvent() || gTurnStepIndex < 0 || gTurnStepIndex >= kStepTableSize) return 0;
    // After the last entry, 90 degrees, the index goes back to 0, one degree.
    gTurnStepIndex = int16_t((gTurnStepIndex + 1) % kStepTableSize);
    gDefaultTurnStep = int16_t(gTurnSteps[gTurnStepIndex]);
    return 0;
}

int32_t Func_NextMoveStep(uint32_t) {
    if (!IsLocalUserEvent() || gMoveStepIndex < 0 || gMoveStepIndex >= kStepTableSize) return 0;
    // Goes round as the angle step does: after 100000 comes 50.
    gMoveStepIndex = int16_t((gMoveStepIndex + 1) % kStepTableSize);
    gDefaultMoveStep = gMoveSteps[gMoveStepIndex];
    return 0;
}

int32_t Func_StepDetailLevel(uint32_t) {
    if (!IsLocalUserEvent()) return 0;
    // Runs through -10 to 10 and starts again at -10, 21 levels in all.
    gDetailLevel = int16_t(gDetailLevel + 1);
    if (gDetailLevel > 10) gDetailLevel = -10;
    return 0;
}

int32_t Func_ToggleViewLock(uint32_t code) {
    if (!IsLocalUserEvent()) return 0;
    uint32_t n = FunctionNumber(code);
    assert(n >= 115 && n <= 117);
    // The lock bits run against the axis order: x is 0x04, y 0x02 and z 0x01.
    static constexpr uint8_t kBit[3] = {0x04, 0x02, 0x01};
    static constexpr GuardSlot kGuard[3] = {GUARD_LOCK_X, GUARD_LOCK_Y, GUARD_LOCK_Z};
    if (!Guard(kGuard[n - 115])) return 0;
    // Flips one bit and leaves the other two locks and the rest of the byte alone.
    gCurrentView[VIEWREC_LOCKS] ^= kBit[n - 115];
    return 0;
}

int32_t Func_ScaleDown(uint32_t) {
    if (!IsLocalUserEvent()) return 0;
    // Below 256 the scale no longer shrinks. The smallest value reached from above is 224, from
    // 256 * 7 / 8.
    int32_t scale = LoadI16(gCurrentView, VIEWREC_SCALE);
    if (scale >= 256) StoreI16(gCurrentView, VIEWREC_SCALE, int16_t(scale * 7 / 8));
    return 0;
}

int32_t Func_ScaleUp(uint32_t) {
    if (!IsLocalUserEvent()) return 0;
    int32_t scale = LoadI16(gCurrentView, VIEWREC_SCALE);
    // The inverse of the step down: 224 * 8 / 7 is 256 again. The largest value let in is 16383,
    // which gives 18723 and still fits 16 bits.
    if (scale < 0x4000) StoreI16(gCurrentView, VIEWREC_SCALE, int16_t(scale * 8 / 7));
    return 0;
}

int32_t Func_CycleBackground(uint32_t) {
    if (!IsLocalUserEvent() || !Guard(GUARD_BACKGROUND, 100)) return 0;
    // A negative backdrop number means that the view has none.
    bool backdrop = LoadI16(gCurrentView, VIEWREC_BACKDROP) >= 0;
    int32_t mode = gBackgroundMode + 1;
    if (mode > 5) mode = 0;
    // Modes 4 and 5 are skipped without a backdrop, so the cycle is then 0, 1, 2, 3.
    if ((mode == 4 || mode == 5) && !backdrop) mode = 0;
    // The shape editor uses modes 2 and 4 only. From 2 the step gives 3, which becomes 4 with a
    // backdrop and 2 without one; from 4 it gives 5 or 0, and both become 2.
    if (gEditorKind == EDITOR_SHAPE) {
        if (mode == 3) mode = backdrop ? 4 : 2;
        else if (mode != 2 && mode != 4) mode = 2;
    }
    gBackgroundMode = uint8_t(mode);
    return 0;
}

int32_t Func_StepTextureDetail(uint32_t code) {
    if (!IsLocalUserEvent() || !Guard(GUARD_TEXTURE_DETAIL)) return 0;
    // 268 lowers and 269 raises the detail. It stops at 0 and 4 and does not go round.
    if (FunctionNumber(code) == 268) {
        if (gTextureDetail > 0) --gTextureDetail;
    } else if (gTextureDetail < 4) {
        ++gTextureDetail;
    }
    return 0;
}

// ---- options and toggles -----------------------------------------------------------------------------------

namespace {
// Flips one bit of the world configuration flags, for the local user's events only and within the
// limits of the toggle's guard.
int32_t ToggleOption(GuardSlot g, uint32_t bit) {
    if (!IsLocalUserEvent() || !Guard(g)) return 0;
    gWorldConfigFlags ^= bit;
    return 0;
}
}  // namespace

int32_t Func_ToggleOption4000(uint32_t) { return ToggleOption(GUARD_OPTION_4000, 0x4000); }
int32_t Func_ToggleOption10(uint32_t) { return ToggleOption(GUARD_OPTION_10, 0x10); }
int32_t Func_ToggleOption20(uint32_t) { return ToggleOption(GUARD_OPTION_20, 0x20); }

int32_t Func_ToggleMultiWindowPointer(uint32_t) {
    // The pointer can be handed over only while the key for it is enabled and no press on the move
    // bar is under way.
    if (!IsLocalUserEvent() || !(gEngineStateFlags & ENGINE_HANDOVER_KEY) || (gEngineStateFlags & ENGINE_MOVE_BAR_PRESS))
        return 0;
    if (!Guard(GUARD_POINTER)) return 0;
    ToggleHandOverPointer();
    return 0;
}

int32_t Func_ToggleViewPath(uint32_t) {
    if (!IsLocalUserEvent() || !UserInRange() || !Guard(GUARD_VIEW_PATH)) return 0;
    int16_t viewpoint = gViewViewpoints[gCurrentUser];
    // Asking again for the path on show hides it (-1). If the path of another viewpoint is shown,
    // it is replaced by this one.
    gShownViewPath = gShownViewPath == viewpoint ? int16_t(-1) : viewpoint;
    return 0;
}

int32_t Func_SetModifierBit(uint32_t) {
    // With several users the modifier bits are left alone.
    if (SingleUser()) gLastInputModifiers |= 0x02;
    return 0;
}

int32_t Func_SkipViewStep(uint32_t) {
    if (SingleUser()) gSkipViewStep = 1;
    return 0;
}

int32_t Func_Reserved125(uint32_t) { return 0; }

int32_t Func_SetResultOne(uint32_t) {
    // The same variable ExitToMode writes, but without its test for a single user.
    gEventLoopResult = 1;
    return 0;
}

int32_t Func_MoveColourGridCursor(uint32_t code) {
    if (!IsLocalUserEvent()) return 0;
    switch (FunctionNumber(code)) {
        // The move is a difference in grid cells: one cell left or right, or a whole row's worth
        // of cells up or down.
        case 260: gColourGridMove = -1; break;
        case 261: gColourGridMove = 1; break;
        case 262: gColourGridMove = int16_t(-gColourGridRow); break;
        default: gColourGridMove = gColourGridRow; break;
    }
    return 0;
}

int32_t Func_ClearDebugRunTo(uint32_t) {
    // The debugger reset: no run-to position, and the next instruction of a
    // debugged program stops.
    KplDebugReset();
    return 0;
}

// ---- modes -------------------------------------------------------------------------------------------------

namespace {
// Does not change the mode itself: the mode number is left as the result of the event loop. With
// more than one user the request is ignored.
int32_t ExitToMode(uint32_t mode) {
    if (SingleUser()) gEventLoopResult = mode;
    return 0;
}
}  // namespace

int32_t Func_ExitToMode1(uint32_t) { return ExitToMode(uint32_t(MODE_BEHOLDER)); }
int32_t Func_ExitToMode2(uint32_t) { return ExitToMode(uint32_t(MODE_WORLD_EDITOR)); }
int32_t Func_ExitToMode3(uint32_t) { return ExitToMode(uint32_t(MODE_SHAPE_EDITOR)); }

int32_t Func_ReturnToPreviousMode(uint32_t) {
    if (!IsLocalUserEvent() || !Guard(GUARD_PREVIOUS_MODE)) return 0;
    // Unlike ExitToMode this has no test for a single user, but the event must be the local
    // user's.
    gEventLoopResult = gPreviousModeCode;
    return 0;
}

int32_t Func_ExitProgram(uint32_t) {
    // Cancelling the question about unsaved changes keeps the program running.
    if (AskSaveChanges() != RESULT_CANCEL) ExitProgram(0);
    return 0;
}

int32_t Func_StepDisplayMode(uint32_t code) {
    if (!IsLocalUserEvent() || !InBeholderOrLayout()) return 0;
    T_SCREENDESC* screen = CurrentScreen();
    // The descriptor gives the highest mode: two modes or more means 1 or more.
    if (!screen || screen->highestMode < 1 || !Guard(GUARD_DISPLAY_MODE)) return 0;
    int32_t highest = screen->highestMode;
    // The stored mode may be higher than this screen allows, so it is brought into range before
    // the step.
    int32_t mode = gDisplayMode > highest ? highest : gDisplayMode;
    // Both directions go round. With a highest mode of 2, function 109 goes from 2 to 0 and
    // function 110 from 0 to 2.
    if (FunctionNumber(code) == 109) mode = mode >= highest ? 0 : mode + 1;
    else mode = mode <= 0 ? highest : mode - 1;
    // The hand-over of the pointer ends before the windows change, both the pointer itself and the
    // two flags that record it.
    HidePointerInOtherWindows();
    gEngineStateFlags &= ~uint32_t(ENGINE_HANDOVER_HELD | ENGINE_HANDOVER_TOGGLED);
    gDisplayMode = uint8_t(mode);
    RefreshViewLayout();
    // The captions are made again once the new layout is in place.
    MenuCaptionsFromDialogue(gCurrentMenuName);
    return 0;
}

int32_t Func_HideWindowFrame(uint32_t) {
    if (!IsLocalUserEvent() || !InBeholder() || gModeCode == uint32_t(MODE_BROWSER)) return 0;
    if (Guard(GUARD_WINDOW_FRAME)) HideWindowFrame();
    return 0;
}

int32_t Func_ToggleInterlace(uint32_t) {
    if (!Guard(GUARD_INTERLACE)) return 0;
    ToggleInterlace();
    // The switch may take a while: the guard and the clock start after it.
    uint32_t now = uint32_t(FrameClockMs());
    gGuardTicks[GUARD_INTERLACE] = now;
    if (gTimingDeviceStatus) gTimingDeviceStatus->milliseconds = int32_t(now);
    return 0;
}

// ---- viewpoints ----------------------------------------------------------------------------------------------

int32_t Func_GoToViewpointDecade(uint32_t code) {
    // Functions 32 to 41 go to viewpoints 0, 10, 20 up to 90; 35, for example, goes to 30.
    return GoToViewpointMarked(int32_t(FunctionNumber(code) - 32) * 10);
}

int32_t Func_GoToViewpointInDecade(uint32_t code) {
    // The cast turns 255 into -1, and -1 / 10 is 0 in integer division. From viewpoint 37,
    // function 101 goes to 101 - 96 + 30 = 35.
    int32_t current = int8_t(uint8_t(gCurrentViewpoint));  // 255, the default view, counts as decade 0
    return GoToViewpointMarked(int32_t(FunctionNumber(code)) - 96 + 10 * (current / 10));
}

// Functions 160 to 259 name viewpoints 0 to 99 directly.
int32_t Func_GoToViewpoint(uint32_t code) { return GoToViewpointMarked(int32_t(FunctionNumber(code)) - 160); }

int32_t Func_ReturnToViewpoint(uint32_t) {
    // Goes to the current viewpoint once more, and so needs no range test of its own.
    GoToViewpoint(gCurrentViewpoint);
    MarkViewpointChanged();
    return 0;
}

int32_t Func_FireFromViewpoint(uint32_t) {
    uint8_t* vp = UserViewpointRecord();
    // A viewpoint record too short to hold the shot pair has nothing to fire.
    if (!HasField(vp, VPENT_SHOT_PAIR)) return 0;
    int32_t gun = LoadI16(vp, VPENT_GUN), pair = LoadI16(vp, VPENT_SHOT_PAIR);
    int32_t projectile = LoadI16(vp, VPENT_PROJECTILE);
    // A negative number means not set; the shot needs the gun, the pair and the projectile.
    if (gun < 0 || pair < 0 || projectile < 0) return 0;
    FireObject(uint32_t(gun), uint32_t(pair), uint32_t(projectile));
    return 0;
}

// The camera's angles and offsets as seen from the world: viewpoint 100 on the
// root takes them, and they become the saved perspective camera.
int32_t Func_AttachViewOffsets(uint32_t) {
    // Frees the camera from the object it is tied to without changing the picture: position and
    // rotation are worked out in world terms and then stored against the root, object 0.
    int32_t object = ControlledObject();
    if (object < 0 || !UserInRange()) return 0;
    // Worked on in a copy, because the view is still needed with its old angles further down.
    int32_t p[3] = {Offset(AX), Offset(AY), Offset(AZ)};
    ANGLE16 chain[3] = {0, 0, 0};
    // Converts the position and collects the rotation of the object chain. A plan view's offsets
    // already stand in world terms, so there the position is used as it is and the chain angles
    // stay 0.
    if (!gPlanView) LocalToWorldPosition(&p[0], &p[1], &p[2], uint32_t(object), gCurrentView[VIEWREC_LOCKS], chain);
    T_MATRIX3 a, b, m;
    Mat3FromAnglesZXY(chain[0], chain[1], chain[2], &a);
    Mat3FromAnglesZXY(Angle(AX), Angle(AY), Angle(AZ), &b);
    // The view's own rotation comes first and the chain's second; the other order would give
    // another picture.
    Mat3Multiply(&b, &a, &m);
    // m = Rz(z).Rx(x).Ry(y): row 2 is (-cos x sin y, -sin x, cos x cos y),
    // column 1 of rows 0 and 1 (sin z cos x, cos z cos x).
    const int16_t* e = m.m;
    // Element 7 is row 2, column 1, which holds -sin x, hence the minus sign.
    ANGLE16 x = ArcSinAngle(int16_t(-e[7]));
    ANGLE16 y, z;
    // 16300 of 16384 is a sine of about 0.995, a pitch of roughly 84 degrees. Beyond that cos x is
    // so small that the elements used for y and z in the other branch carry too little accuracy.
    if (e[7] > 16300 || e[7] < -16300) {  // looking straight up or down: the roll goes into y
        z = 0;
        y = Atan2Angle(e[2], e[0]);
    } else {
        // Both values carry the same factor cos x, which is positive here, so it drops out of the
        // angle; the next line relies on the same fact.
        y = Atan2Angle(-e[6], e[8]);
        z = Atan2Angle(e[1], e[4]);
    }
    // Viewpoint 100 stands on the root; the user keeps the object it controls.
    uint8_t* temporary = ViewpointRecord(kDefaultViewpoint);
    // A shorter record is lengthened so that the fixed fields up to the first key lie inside it
    // and HasField accepts them.
    if (LoadU16(temporary, VPENT_LENGTH) < VPENT_FIRST_KEY) StoreU16(temporary, VPENT_LENGTH, VPENT_FIRST_KEY);
    StoreU16(temporary, VPENT_OBJECT, 0);
    // The user goes on steering the same object, though the viewpoint now stands on the root.
    StoreI16(temporary, VPENT_CONTROLLED, int16_t(object));
    // The user's slot and the view record must name the same viewpoint, as other handlers copy the
    // one from the other.
    gViewViewpoints[gCurrentUser] = int16_t(kDefaultViewpoint);
    StoreI16(gCurrentView, VIEWREC_VIEWPOINT, int16_t(kDefaultViewpoint));
    for (int i = 0; i < 3; ++i) SetOffset(Axis(i), p[i]);
    SetAngle(AX, x);
    SetAngle(AY, y);
    SetAngle(AZ, z);
    // A later plan view compares the camera with these six values and returns to them when it
    // ends.
    gSavedPerspectiveX = p[0];
    gSavedPerspectiveY = p[1];
    gSavedPerspectiveZ = p[2];
    gSavedPerspectiveAngleX = int16_t(x);
    gSavedPerspectiveAngleY = int16_t(y);
    gSavedPerspectiveAngleZ = int16_t(z);
    MarkViewpointChanged();
    return 0;
}

namespace {

// An exact match on all six values, so the smallest move or turn counts as another camera. It
// decides whether the remembered plan distance may be used again.
bool CameraIsSavedPerspective() {
    return Offset(AX) == gSavedPerspectiveX && Offset(AY) == gSavedPerspectiveY && Offset(AZ) == gSavedPerspectiveZ &&
           int16_t(Angle(AX)) == gSavedPerspectiveAngleX && int16_t(Angle(AY)) == gSavedPerspectiveAngleY &&
           int16_t(Angle(AZ)) == gSavedPerspectiveAngleZ;
}

// The counterpart of SaveCameraAsPerspective: the two must cover the same six values.
void TakeSavedPerspective() {
    SetOffset(AX, gSavedPerspectiveX);
    SetOffset(AY, gSavedPerspectiveY);
    SetOffset(AZ, gSavedPerspectiveZ);
    SetAngle(AX, gSavedPerspectiveAngleX);
    SetAngle(AY, gSavedPerspectiveAngleY);
    SetAngle(AZ, gSavedPerspectiveAngleZ);
}

void SaveCameraAsPerspective() {
    gSavedPerspectiveX = Offset(AX);
    gSavedPerspectiveY = Offset(AY);
    gSavedPerspectiveZ = Offset(AZ);
    gSavedPerspectiveAngleX = int16_t(Angle(AX));
    gSavedPerspectiveAngleY = int16_t(Angle(AY));
    gSavedPerspectiveAngleZ = int16_t(Angle(AZ));
}

// The mantissa means nothing without its shift, so they are kept together.
void RememberPlanDistance() {
    gRememberedPlanView = gPlanView;
    gRememberedPlanViewKind = gPlanViewKind;
}

}  // namespace

int32_t Func_SetViewAttachMode(uint32_t code) {
    // 0 to 5 are the six views along an axis (0 from above, 5 from below, 1 to 4 from the sides)
    // and 6 is the way back to perspective.
    int32_t t = int32_t(FunctionNumber(code)) - 288;
    assert(t >= 0 && t <= 6);
    MarkViewpointChanged();
    // Leaving a plan view puts the saved camera back and keeps the distance, so that the next plan
    // view can start at the same scale.
    if (t == 6) {
        if (!gPlanView) return 0;
        TakeSavedPerspective();
        RememberPlanDistance();
        gPlanView = 0;
        return 0;
    }
    if (gPlanView && gViewType == t) return 0;  // already shown
    int32_t object = ControlledObject();
    if (object < 0) return 0;
    // The saved camera is put back first, so the comparison below finds it unchanged and the
    // remembered distance carries over. Without this the plan view's position would be saved as
    // the perspective.
    if (gPlanView) {  // from another plan or elevation view: its distance goes on
        RememberPlanDistance();
        TakeSavedPerspective();
    }
    if (CameraIsSavedPerspective() && gRememberedPlanView > 0) {
        gPlanView = gRememberedPlanView;
        gPlanViewKind = gRememberedPlanViewKind;
    } else {
        // A camera that has moved since becomes the new perspective to return to, and the distance
        // starts afresh at 25000 shifted by 3, which is 200000.
        SaveCameraAsPerspective();
        gPlanView = 25000;
        gPlanViewKind = 3;
    }
    int32_t w[3] = {0, 0, 0};
    // The object's own origin, 0 0 0, taken to the world gives the object's position; null and 0
    // mean that no angles are wanted and no locks apply.
    LocalToWorldPosition(&w[0], &w[1], &w[2], uint32_t(object), 0, nullptr);
    // Added to the perspective offsets rather than replacing them, so an offset the camera had
    // from the object stays.
    for (int i = 0; i < 3; ++i) AddOffset(Axis(i), w[i]);
    gViewType = int16_t(t);
    SetAngle(AX, kPlanViewAngles[t][0]);
    SetAngle(AY, kPlanViewAngles[t][1]);
    SetAngle(AZ, 0);
    int64_t d = Shifted(gPlanView, gPlanViewKind);
    // Where the camera stands for each view: 0 above, 1 and 2 at positive and negative z, 3 and 4
    // at positive and negative x, 5 below. MoveElevationDepth and MovePlanHeight depend on these
    // signs.
    static constexpr Axis kAxis[6] = {AY, AZ, AZ, AX, AX, AY};
    static constexpr int8_t kSign[6] = {1, 1, -1, 1, -1, -1};
    AddOffset(kAxis[t], kSign[t] * d);
    return 0;
}

// ---- views ----------------------------------------------------------------------------------------------------

namespace {

uint16_t ViewFlags(const uint8_t* v) { return LoadU16(v, VIEWREC_FLAGS); }

// Shows the views of the group that starts at `first` (up to the next view
// with flag 0x20) and hides the others of the chain; the count of shown views.
int32_t MarkViewGroup(int32_t first) {
    // Follows the chain from the main view by the next numbers, so views outside the chain keep
    // their flags.
    int32_t shown = 0;
    bool inGroup = false;
    int32_t n = gMainViewNumber;
    // The step limit ends the walk even if the chain runs in a circle.
    for (int32_t steps = 0; steps < kMaxViews; ++steps) {
        uint8_t* v = ViewRecord(n);
        if (!v) break;
        // The test for `first` comes before the one for the flag, because the first view of a
        // group usually carries the flag itself and would otherwise end its own group.
        if (n == first) inGroup = true;
        else if (ViewFlags(v) & VIEWFLAG_BACKGROUND_OWNER) inGroup = false;
        uint16_t f = ViewFlags(v);
        StoreU16(v, VIEWREC_FLAGS, inGroup ? uint16_t(f & ~VIEWFLAG_HIDDEN) : uint16_t(f | VIEWFLAG_HIDDEN));
        if (inGroup) ++shown;
        n = LoadI16(v, VIEWREC_NEXT);
    }
    return shown;
}

// The view type and plan view the viewpoint of the working view asks for.
void ApplyViewpointViewSettings() {
    // Uses the viewpoint named in the working view, so it must run after gCurrentView has been
    // filled.
    uint8_t* vp = ViewpointRecord(LoadI16(gCurrentView, VIEWREC_VIEWPOINT));
    if (!HasField(vp, VPENT_VIEW_TYPE)) return;
    // The state flags are put back after the call, so a change that selecting the view type makes
    // to them does not last.
    uint32_t savedState = gEngineStateFlags;
    SelectViewType(vp[VPENT_VIEW_TYPE]);
    gEngineStateFlags = savedState;
    uint8_t flags = vp[VPENT_LOCKS];
    // The top three bits of the byte give the view: 0 and 7 mean perspective, 1 to 6 mean view
    // types 0 to 5. A value of 64 gives 64 / 32 - 1 = 1.
    if (flags < 32 || flags > 223) {
        gPlanView = 0;
        return;
    }
    gViewType = int16_t(flags / 32 - 1);
    uint16_t keyWord = LoadU16(vp, VPENT_KEYS);
    // The word holds the shift in its top 4 bits and the number of keys in the low 12: 0x3002
    // means shift 3 and two keys.
    gPlanViewKind = int16_t(keyWord >> 12);
    int32_t keys = keyWord == 0xFFFF ? 0 : keyWord & 0xFFF;
    // The plan distance stands in an entry after the last key. It is read only when the entry lies
    // wholly inside the record and the top bit of its second word says so; otherwise gPlanView
    // stays as it was.
    int32_t angleAt = VPENT_FIRST_KEY + VPENT_KEY_SIZE * keys;
    if (angleAt + 10 <= LoadU16(vp, VPENT_LENGTH) && (LoadU16(vp, size_t(angleAt + 2)) & 0x8000))
        gPlanView = LoadI16(vp, size_t(angleAt + 8));
}

}  // namespace

int32_t Func_StoreCurrentView(uint32_t) {
    // Saves the working view and goes on to the next view of the chain.
    if (!IsLocalUserEvent() || !InBeholderOrLayout() || !Guard(GUARD_STORE_VIEW)) return 0;
    uint8_t* current = ViewRecord(gCurrentViewNumber);
    if (!current) return 0;
    // Must come before the switch, since gCurrentView is overwritten with the next view below and
    // the user's changes would be lost.
    std::memcpy(current, gCurrentView, kViewRecordSize);
    int32_t previous = gCurrentViewNumber;
    int32_t next = LoadI16(current, VIEWREC_NEXT);
    // -1 ends the chain, and from there it goes round to the main view.
    if (next == -1) next = gMainViewNumber;
    uint8_t* v = ViewRecord(next);
    if (!v) return 0;
    gCurrentViewNumber = int16_t(next);
    // A view that owns a background, or the main view, starts a new group; inside a group the
    // shown views stay the same.
    if ((ViewFlags(v) & VIEWFLAG_BACKGROUND_OWNER) || next == gMainViewNumber) {
        int32_t shown = MarkViewGroup(next);
        // Only a group of several views needs the selection here. If it fails, the previous view
        // is selected again and the copy below takes that one.
        if (InBeholder() && shown > 1 && SelectView(next) != 0) {
            gCurrentViewNumber = int16_t(previous);
            SelectView(previous);
        }
    }
    if (uint8_t* now = ViewRecord(gCurrentViewNumber)) {
        // Copy, entry pointer and the user's viewpoint must all belong to the same view, so they
        // change together.
        std::memcpy(gCurrentView, now, kViewRecordSize);
        gCurrentViewEntry = now;
    }
    if (UserInRange()) gViewViewpoints[gCurrentUser] = LoadI16(gCurrentView, VIEWREC_VIEWPOINT);
    if (InBeholder()) ApplyViewpointViewSettings();
    MarkViewpointChanged();
    return 0;
}

int32_t Func_RestartWorld(uint32_t) {
    StopAllSounds();
    // The current user is put back after the reset, so the handler goes on for the same user.
    int16_t user = gCurrentUser;
    // Both blocks begin with a chunk header, which is skipped to reach the data. Shapes are
    // optional, but without a world there is nothing to reset.
    if (gWorldBlock)
        ResetWorldForRun(gWorldBlock + kChunkHeaderSize, gShapeBlock ? gShapeBlock + kChunkHeaderSize : nullptr);
    gCurrentUser = user;
    if (InBeholder()) {
        if (gEngineStateFlags & (ENGINE_HANDOVER_HELD | ENGINE_HANDOVER_TOGGLED)) {
            HidePointerInOtherWindows();
            gEngineStateFlags &= ~uint32_t(ENGINE_HANDOVER_HELD | ENGINE_HANDOVER_TOGGLED);
        }
        // Events gathered for the next frame count for this one, and the pending set starts empty.
        gFrameEvents = gPendingFrameEvents;
        gPendingFrameEvents = 0;
        // The run starts again from the main view, whichever one was active; the working copy and
        // the user's viewpoint are then taken from its record.
        SelectView(gMainViewNumber);
        if (uint8_t* v = ViewRecord(gCurrentViewNumber)) {
            std::memcpy(gCurrentView, v, kViewRecordSize);
            gCurrentViewEntry = v;
        }
        if (UserInRange()) gViewViewpoints[gCurrentUser] = LoadI16(gCurrentView, VIEWREC_VIEWPOINT);
        PlaceEyeAtViewpoint();
        MenuCaptionsFromDialogue(gCurrentMenuName);
    } else if (gEditorKind == EDITOR_WORLD) {
        gViewTypeNumber = 255;
        GoToViewpoint(LoadI16(gCurrentView, VIEWREC_VIEWPOINT));
    }
    MarkViewpointChanged();
    gKplErrorTextReady = 0;
    return 0;
}

// ---- objects, messages, devices --------------------------------------------------------------------------------

int32_t Func_ClearMessages(uint32_t) {
    AddMessageLine(nullptr);
    return 0;
}

int32_t Func_TriggerObjectEvent(uint32_t code) {
    int32_t object = gPickedObject;
    // Object 0, the root, cannot be triggered; picking it counts as picking nothing and clears the
    // sound focus.
    uint8_t* header = object > 0 ? GetObjectHeader(uint32_t(object)) : nullptr;
    if (!header) {
        SetAutosoundFocusObject(-1, 0);
        return 0;
    }
    uint32_t n = FunctionNumber(code);
    // 272 is 0x110, so the low four bits of 272 to 287 count 0 to 15: function 275 sets 0x0008.
    // Function 50 sets bit 0, the same as 272.
    uint16_t bit = uint16_t(n == 50 ? 1 : 1u << (n & 15));
    gActivatedObject = int16_t(object);
    // The bit is added to those already set, so several events can wait in the word at once.
    StoreU16(header, OBJ_RUNTIME_WORD, uint16_t(LoadU16(header, OBJ_RUNTIME_WORD) | bit));
    SetAutosoundFocusObject(int16_t(object), bit);
    return 0;
}

int32_t Func_NetworkRequest(uint32_t) {
    int32_t d = gCurrentNetworkDevice;
    // The device number is tested against the table first, and a unit without an operations entry
    // is not called.
    if (d >= 0 && d < kDevicesPerClass && gNetworkDeviceOps[d]) CallDeviceOp(DEVCLASS_NETWORK, d, 4, &gCurrentUser);
    return 0;
}

int32_t Func_ResetInputDevices(uint32_t) {
    if (!IsLocalUserEvent()) return 0;
    // Works in two passes over the proportional devices: operation 2 on each, then operation 0
    // with its stored settings. All devices have had the first operation before one gets the
    // second.
    const int cls = DEVCLASS_PROPORTIONAL;
    // The count is brought into the range of the unit table before it limits either loop.
    int32_t count = gActiveDeviceCounts[cls] < 0 ? 0 : gActiveDeviceCounts[cls];
    if (count > kDevicesPerClass) count = kDevicesPerClass;
    for (int32_t i = 0; i < count; ++i) {
        int d = gActiveDeviceUnits[cls][i];
        if (d < 0 || d >= kDevicesPerClass || gDeviceTypes[cls][d] == 6) continue;
        CallDeviceOp(cls, d, 2, nullptr);
    }
    // The second pass lends the view-type table to the devices, so without the table it cannot
    // run.
    if (!gViewTypeTable) return 0;
    for (int32_t i = 0; i < count; ++i) {
        int d = gActiveDeviceUnits[cls][i];
        if (d < 0 || d >= kDevicesPerClass || gDeviceTypes[cls][d] == 6) continue;
        const uint8_t* settings = gDeviceSettings[cls][d];
        if (!settings) continue;
        int32_t length = LoadI16(settings, DEVREC_DATA_LENGTH);
        if (length < 0) length = 0;
        // The length comes from stored data, so it is limited to the room after
        // VIEWTYPE_DEVICE_DATA before the copy.
        if (length > kPropParamSize - VIEWTYPE_DEVICE_DATA) length = kPropParamSize - VIEWTYPE_DEVICE_DATA;
        // Every device shares this one area of the table. The settings must be copied right before
        // the call, since the next device overwrites them.
        std::memcpy(gViewTypeTable + VIEWTYPE_DEVICE_DATA, settings + DEVREC_DATA, size_t(length));
        gDeviceParamBlock.data = gViewTypeTable;
        // The handler the call returns is kept under the device's unit number, not under its place
        // in the active list.
        gProportionalDeviceHandlers[d] = static_cast<uint8_t*>(CallDeviceOp(cls, d, 0, &gDeviceParamBlock));
    }
    return 0;
}

int32_t Func_WriteCodeUsage(uint32_t) {
    std::string text;
    // The count is limited to the capacity of the two arrays, and a negative one writes an empty
    // file.
    int32_t count = gCodeUseCount < 0 ? 0 : (gCodeUseCount > kCodeUseCapacity ? kCodeUseCapacity : gCodeUseCount);
    for (int32_t i = 0; i < count; ++i) {
        char line[40];
        // A line takes at most 23 characters, 10 digits, a space, 10 for the code and the line
        // end, so 40 are enough.
        std::snprintf(line, sizeof line, "%10u 0x%08X\r\n", gCodeUseCounts[i], gCodeUseCodes[i]);
        text += line;
    }
    std::string path = gHomeDir + "CODEUSE.TXT";
    WriteWholeFile(path.c_str(), text.data(), int32_t(text.size()));
    return 0;
}

// ---- dialogues and shell services --------------------------------------------------------------------------------

int32_t Func_EditHorizon(uint32_t) {
    RunHorizonDialogue("EDIT_HORIZON");
    return 0;
}

int32_t Func_EditViewpoint(uint32_t) {
    RunViewpointDialogue("EDIT_VIEWPOINT");
    return 0;
}

int32_t Func_EditRates(uint32_t) {
    if (IsLocalUserEvent()) RunDialogue("EDIT_RATES");
    return 0;
}

int32_t Func_DeviceSetupLast(uint32_t) {
    RunDeviceSetup(100);
    return 0;
}

int32_t Func_DeviceSetup(uint32_t) {
    RunDeviceSetup(0);
    return 0;
}

int32_t Func_Print(uint32_t) {
    if (IsLocalUserEvent()) RequestPrint();
    return 0;
}

int32_t Func_PrintSetup(uint32_t) {
    if (IsLocalUserEvent()) OpenPrintDialog();
    return 0;
}

int32_t Func_About(uint32_t) {
    RunAboutDialog();
    return 0;
}

int32_t Func_FileOperations(uint32_t) {
    std::string folder, pattern;
    // Starts in the folder of the last use, when there was one.
    if (gFileOperationsPattern[0]) {
        SplitPath(gFileOperationsPattern, &folder, &pattern);
    } else {
        // The current folder in the engine's form: a name holding what the
        // engine reads as a separator, or a path too long for the pattern,
        // goes by its short form.
        std::string cwd = HostCurrentDir();
        // The folder must end in a separator, because the pattern is put straight behind it.
        if (cwd.empty() || !IsPathSeparator(cwd.back())) cwd += '/';
        pattern = Msg(MSG_WILDCARD_ALL);
        // The folder may take only what the pattern leaves of the 260 bytes.
        folder = EngineFormOfPath(cwd, sizeof gFileOperationsPattern - pattern.size());
    }
    const char* chosen = FileOperationsDialog(folder.c_str(), pattern.c_str(), FILETYPE_ALL);
    if (chosen) {
        std::string chosenFolder, name;
        SplitPath(chosen, &chosenFolder, &name);
        // The folder of the chosen file becomes the one for next time; after a cancel the starting
        // folder is kept.
        folder = chosenFolder;
    }
    std::snprintf(gFileOperationsPattern, sizeof gFileOperationsPattern, "%s%s", folder.c_str(), Msg(MSG_WILDCARD_ALL));
    return 0;
}

int32_t Func_ShowHelp(uint32_t) {
    // The help text belongs to the world: it is the text of object 0.
    const uint8_t* record = GetObjectAttr(0, ATTR_TEXT);
    if (!record) {
        AlertBox(Msg(MSG_NO_HELP_TEXT), ALERT_INFO, ALERT_BUTTONS_OK);
        return 0;
    }
    // The length in the record counts the four bytes of its head, which are not text.
    int32_t length = LoadU16(record, ATTRHEAD_LENGTH) - 4;
    if (length < 0) length = 0;
    // The pages in a block of their own: the world's text stays as it is.
    char* text = static_cast<char*>(AllocMemory(length + 1));
    if (!text) {
        AlertBox(Msg(MSG_OUT_OF_MEMORY), ALERT_ERROR, ALERT_BUTTONS_OK);
        return 0;
    }
    std::memcpy(text, record + 4, size_t(length));
    text[length] = 0;
    // Taken before the split into pages, as strlen would afterwards stop at the end of the first
    // page.
    int32_t size = int32_t(std::strlen(text));
    int32_t pageCount = 1;
    for (int32_t i = 0; i < size; ++i)
        if (text[i] == 12) {
            // A form feed (12) ends a page. Turning it into a zero makes each page a string of its
            // own in the one block, so two form feeds give three pages.
            text[i] = 0;
            ++pageCount;
        }
    uint8_t* dialogue = FindDialogueByName("ALERT_HELP");
    int32_t page = 0;
    void* kept = gDialogueData;
    for (;;) {
        char* start = text;
        // Page p begins after p strings and their terminating zeros.
        for (int32_t p = 0; p < page; ++p) start += std::strlen(start) + 1;
        if (dialogue) {
            // Item 3 is flagged on the first page and item 4 on the last; with a single page both
            // are.
            if (page == 0) SetDialItemFlags(dialogue, 3, 0x4000);
            else ClearDialItemFlags(dialogue, 3, 0x4000);
            if (page == pageCount - 1) SetDialItemFlags(dialogue, 4, 0x4000);
            else ClearDialItemFlags(dialogue, 4, 0x4000);
        }
        // Lends the dialogue the page inside the text block, so the block must live until the loop
        // ends.
        SetDialogueData(start, 0, int32_t(std::strlen(start) + 1));
        uint32_t r = RunModal("ALERT_HELP", [](uint32_t u) { return u == 0x54000002 || u == 0x54000003; });
        // The page number stays within 0 to pageCount - 1; a request past either end shows the
        // same page again.
        if (r == 0x54000003 && page + 1 < pageCount) ++page;
        else if (r == 0x54000002 && page > 0) --page;
        else if (r == RESULT_OK || r == RESULT_CANCEL) break;
    }
    // Must be put back before the memory is freed, or gDialogueData would go on pointing into the
    // freed text.
    gDialogueData = kept;
    FreeMemory(text);
    return 0;
}

// ---- the monitor options -------------------------------------------------------------------------------------------

int32_t Func_EditMonitor(uint32_t) {
    if (!IsLocalUserEvent()) return 0;
    void* kept = gDialogueData;
    if (!InBeholder()) {
        // The dialogue works on a copy, so a cancel leaves the world's flags unchanged.
        uint32_t flags = gWorldConfigFlags;
        SetDialogueData(&flags, 0, sizeof flags);
        if (RunModal("EDIT_W_MONI", [](uint32_t) { return false; }) == RESULT_OK) gWorldConfigFlags = flags;
        gDialogueData = kept;
        return 0;
    }
    // {uint32 flags; int32 choice: 0 none, 1 flag 0x10000000, 2 flag 0x80000}.
    constexpr uint32_t kChoice1 = 0x10000000, kChoice2 = 0x80000;
    // Two flag bits are shown as one choice with three answers. If both bits are set, the first
    // one wins.
    struct {
        uint32_t flags;
        int32_t choice;
    } block{gWorldConfigFlags, (gWorldConfigFlags & kChoice1) ? 1 : (gWorldConfigFlags & kChoice2) ? 2 : 0};
    SetDialogueData(&block, 0, sizeof block);
    uint32_t r = RunModal("EDIT_MONITOR", [](uint32_t) { return false; });
    gDialogueData = kept;
    if (r != RESULT_OK) return 0;
    uint32_t before = gWorldConfigFlags;
    // Both bits are cleared first, so at most one of them is set when the choice is written back.
    uint32_t flags = block.flags & ~(kChoice1 | kChoice2);
    if (block.choice == 1) flags |= kChoice1;
    else if (block.choice == 2) flags |= kChoice2;
    gWorldConfigFlags = flags;
    // The view rectangles depend on the layout flag, so they are computed again only when that
    // flag has changed, and the current view is then selected anew.
    if ((before ^ flags) & kConfigFlagViewLayout) {
        for (int32_t n = 0; n < gViewCount && n < kMaxViews; ++n)
            if (uint8_t* v = ViewRecord(n)) ComputeViewRect(v);
        SelectView(gCurrentViewNumber);
    }
    return 0;
}

// ---- the network record ---------------------------------------------------------------------------------------------

namespace {

constexpr int32_t kNetRecordSize = kUsersEntrySize;

// Lent to the dialogue as one block, so the order and size of the fields are part of the
// dialogue's layout.
struct NetBlock {
    uint8_t record[kNetRecordSize];
    int16_t keeper;  // 0 the preferences, 1 the world configuration
};

// Points at the variables of a block, not at the block, so that code which moves or resizes it can
// write the new address and sizes back.
struct ConfigBlockRef {
    uint8_t** block;
    int32_t* capacity;
    int32_t* used;
    uint32_t dirtyBit;
};

ConfigBlockRef NetKeeper(int16_t keeper) {
    // Each block has its own dirty bit, which must go with it so that the right file is marked as
    // changed.
    if (keeper == 0) return {&gConfigBlock, &gConfigBlockCapacity, &gConfigBlockUsed, CHUNKBIT_PREFERENCES};
    return {&gLayoutBlock, &gLayoutBlockCapacity, &gLayoutBlockUsed, CHUNKBIT_CONFIG};
}

uint8_t* FindNetRecord(const ConfigBlockRef& b) {
    // A record shorter than expected counts as missing, since readers take the full size from it.
    uint8_t* e = FindConfigEntryInBlock(*b.block, *b.used, CFG_USERS, 0);
    return e && ConfigEntryLength(e) >= kNetRecordSize ? e : nullptr;
}

// Writes (users > 1) or removes (users 1) the record in the chosen block.
void StoreNetRecord(const NetBlock& nb) {
    ConfigBlockRef b = NetKeeper(nb.keeper);
    if (!*b.block) return;
    uint8_t* existing = FindNetRecord(b);
    // One user needs no record, so a count of 1 means a new length of 0, which removes an existing
    // one.
    int16_t users = LoadI16(nb.record, USERS_COUNT);
    int32_t oldLength = existing ? ConfigEntryLength(existing) : 0;
    int32_t newLength = users > 1 ? kNetRecordSize : 0;
    if (!existing && newLength == 0) return;
    // A mark function's variable lent to a dialogue moves with the bytes.
    CloseDialoguesOnBlock(*b.block);
    // The block must keep 8 bytes beyond a growth.
    if (newLength > oldLength && *b.capacity - *b.used < newLength - oldLength + 8) {
        int32_t grown = *b.used + 36;
        uint8_t* const old = *b.block;
        auto* block = static_cast<uint8_t*>(ReallocMemory(*b.block, grown));
        if (!block) {
            AlertBox(Msg(MSG_OUT_OF_MEMORY), ALERT_ERROR, ALERT_BUTTONS_OK);
            return;
        }
        // The engine's pointers into the block (device list, views, mark
        // functions, ...) go with it.
        if (block != old) RebaseConfigPointers(old, *b.used, block);
        *b.block = block;
        *b.capacity = grown;
        // The old pointer leads into the block as it was before the move, so the record is looked
        // up again.
        existing = FindNetRecord(b);
    }
    // A new record goes in front of the end mark, which moves up behind it. Null means that the
    // mark was not found, and nothing is written.
    uint8_t* at = existing ? existing : ConfigEndMark(*b.block, *b.used);
    if (!at) return;
    // The used bytes from the place of change to the end; these have to move when the length
    // changes.
    int32_t usedFromAt = int32_t(*b.block + *b.used - at);
    if (ReplaceBlockBytes(at, newLength, oldLength, *b.block + *b.capacity, newLength ? nb.record : nullptr,
                          usedFromAt) != 0) {
        AlertBox(Msg(MSG_OUT_OF_MEMORY), ALERT_ERROR, ALERT_BUTTONS_OK);
        return;
    }
    *b.used += newLength - oldLength;
    // Reached only when the bytes were really changed.
    gDirtyFlags |= b.dirtyBit;
}

}  // namespace

int32_t Func_EditNet(uint32_t) {
    // Starts from default values for one user, so that the dialogue shows something sensible when
    // neither block holds a record.
    NetBlock nb{};
    StoreU16(nb.record, CFGENTRY_TYPE, CFG_USERS);
    StoreU16(nb.record, CFGENTRY_LENGTH, kNetRecordSize);
    StoreI16(nb.record, USERS_COUNT, 1);
    StoreI16(nb.record, USERS_LOCAL, 0);
    StoreI32(nb.record, USERS_WAIT_TIME, 30000);
    StoreI32(nb.record, USERS_SECOND_PERIOD, 1500);
    StoreI32(nb.record, USERS_THIRD_VALUE, 100);
    // The preferences are read first and the world configuration second, so the world's values win
    // when both have a record. Type and length in the head are not copied.
    for (int16_t keeper : {int16_t(0), int16_t(1)})
        if (const uint8_t* e = FindNetRecord(NetKeeper(keeper)))
            std::memcpy(nb.record + kConfigEntryHead, e + kConfigEntryHead, kNetRecordSize - kConfigEntryHead);
    nb.keeper = 1;
    // The record counts users from 0, the dialogue from 1: local user 0 is shown as 1, and after
    // OK the 1 is taken off again.
    StoreI16(nb.record, USERS_LOCAL, int16_t(LoadI16(nb.record, USERS_LOCAL) + 1));  // shown counting from 1
    void* kept = gDialogueData;
    SetDialogueData(&nb, 0, sizeof nb);
    uint32_t r;
    for (;;) {
        r = RunModal("EDIT_NET", [](uint32_t) { return false; });
        if (r != RESULT_OK) break;
        int16_t users = LoadI16(nb.record, USERS_COUNT), local = LoadI16(nb.record, USERS_LOCAL);
        // The dialogue comes back until the local number lies between 1 and the number of users. A
        // cancel leaves the loop without this test.
        if (users >= 1 && local >= 1 && local <= users) break;
    }
    gDialogueData = kept;
    if (r != RESULT_OK) return 0;
    StoreI16(nb.record, USERS_LOCAL, int16_t(LoadI16(nb.record, USERS_LOCAL) - 1));
    // StoreNetRecord knows two keepers, so an answer other than 0 is taken as the world
    // configuration.
    if (nb.keeper != 0) nb.keeper = 1;
    StoreNetRecord(nb);
    return 0;
}

// ---- the input-binding editor -------------------------------------------------------------------------------------

namespace {

// gMarkFunctionBlock: +0 int16 item focused last; +2 the view-type table's
// first 128 bytes; +130 the 60 binding codes (24 buttons, then 36 channel
// codes); +370 their names, 80 characters each; +5170 per binding the item
// flags shown on its user-function item.
constexpr int32_t kMarkButtons = 24;
constexpr int32_t kMarkChannels = 36;
// 24 + 36 = 60 bindings. The offsets below build on each other in order, so a change here moves
// everything behind it in the dialogue's data.
constexpr int32_t kMarkBindings = kMarkButtons + kMarkChannels;
constexpr int32_t kMarkTableHead = 2;
constexpr int32_t kMarkCodes = kMarkTableHead + VIEWTYPE_BUTTONS;
constexpr int32_t kMarkNames = kMarkCodes + 4 * kMarkBindings;
constexpr int32_t kMarkNameSize = 80;
constexpr int32_t kMarkItemFlags = kMarkNames + kMarkNameSize * kMarkBindings;
// The block ends at 5170 + 4 * 60 = 5410 bytes, which the buffer must hold.
static_assert(kMarkItemFlags + 4 * kMarkBindings <= kMarkFunctionBlockSize, "the binding block");
// Items of the binding dialogue: 100 + k chooses binding k's code, 200 + k
// edits its user function.
constexpr int32_t kCodeItem = 100;
constexpr int32_t kUserFunctionItem = 200;
constexpr uint32_t kItemResult = 0x10000000;
constexpr uint32_t kItemDisabled = 0x40000000;
// A channel code takes half a channel record of the view-type table (its
// positive, then its negative code).
constexpr int32_t kChannelCodeSize = kViewTypeChannelSize / 2;

int32_t BindingOffset(int32_t k) {
    // Buttons lie 4 bytes apart, channel codes half a channel record. Binding 24 is the positive
    // code of the first channel and 25 its negative code.
    return k < kMarkButtons ? VIEWTYPE_BUTTONS + 4 * k : VIEWTYPE_CHANNELS + kChannelCodeSize * (k - kMarkButtons);
}

// Codes of scripts can have their function edited; SetBinding disables that item for the others.
bool IsScriptCode(uint32_t code) { return code >= FunctionCode(0x4000) && code <= FunctionCode(0x807F); }

// Writes the code, its name and the item flags together, so that the dialogue never shows a name
// belonging to another code.
void SetBinding(int32_t k, uint32_t code) {
    StoreU32(gMarkFunctionBlock, size_t(kMarkCodes + 4 * k), code);
    char* name = reinterpret_cast<char*>(gMarkFunctionBlock + kMarkNames + kMarkNameSize * k);
    std::snprintf(name, kMarkNameSize, "%s", GetEventCodeName(code));
    StoreU32(gMarkFunctionBlock, size_t(kMarkItemFlags + 4 * k), IsScriptCode(code) ? 0 : kItemDisabled);
}

void FillBindingBlock() {
    // The head of the table, with the view type's name, is copied as it is; the codes behind it go
    // through SetBinding.
    std::memcpy(gMarkFunctionBlock + kMarkTableHead, gViewTypeTable, VIEWTYPE_BUTTONS);
    for (int32_t k = 0; k < kMarkBindings; ++k) SetBinding(k, LoadU32(gViewTypeTable, size_t(BindingOffset(k))));
}

void ShowItemFlags(uint8_t* dialogue) {
    if (!dialogue) return;
    for (int32_t k = 0; k < kMarkBindings; ++k) {
        // The flag is set or cleared for each binding on every run, as the dialogue keeps the
        // state of the last one.
        if (LoadU32(gMarkFunctionBlock, size_t(kMarkItemFlags + 4 * k)))
            SetDialItemFlags(dialogue, kUserFunctionItem + k, kItemDisabled);
        else
            ClearDialItemFlags(dialogue, kUserFunctionItem + k, kItemDisabled);
    }
}

// The bindings back into the table and into the configuration entry it came
// from, which is cut or grown to the channel codes (an even number of them).
void StoreBindings() {
    // The table in use changes first, so the new bindings work at once, even if the configuration
    // entry cannot be updated.
    for (int32_t k = 0; k < kMarkBindings; ++k)
        StoreU32(gViewTypeTable, size_t(BindingOffset(k)), LoadU32(gMarkFunctionBlock, size_t(kMarkCodes + 4 * k)));
    // gViewTypeEntry points behind the entry's head, so the entry itself starts kConfigEntryHead
    // bytes earlier.
    uint8_t* payload = gViewTypeEntry;
    if (!payload) return;
    uint8_t* entry = payload - kConfigEntryHead;
    // The entry may lie in the preferences or in the world configuration. The answer picks the
    // resize call and the dirty bit; an entry in neither block is left alone.
    bool prefs = InBlock(entry, gConfigBlock, gConfigBlockUsed);
    if (!prefs && !InBlock(entry, gLayoutBlock, gLayoutBlockUsed)) return;
    // Rounds up to an even number, since two codes make one channel record: 36 stays 36, while 35
    // would become 36.
    int32_t channels = (kMarkChannels + 1) & ~1;
    int32_t newLength = kConfigEntryHead + VIEWTYPE_CHANNELS + kChannelCodeSize * channels;
    int32_t oldLength = ConfigEntryLength(entry);
    uint8_t rebuilt[kConfigEntryHead + VIEWTYPE_CHANNELS + kChannelCodeSize * ((kMarkChannels + 1) & ~1)];
    // The new entry is built apart from the block. Type and the rest of the head come from the old
    // one, and only the length is set anew.
    std::memcpy(rebuilt, entry, kConfigEntryHead);
    StoreI16(rebuilt, CFGENTRY_LENGTH, int16_t(newLength));
    std::memcpy(rebuilt + kConfigEntryHead, gViewTypeTable, size_t(newLength - kConfigEntryHead));
    int16_t r = prefs ? ResizeConfigBlock(entry, newLength, oldLength, rebuilt)
                      : ResizeLayoutBlock(entry, newLength, oldLength, rebuilt);
    // If the block could not be resized, the dirty bit stays unset, but the table keeps the new
    // bindings.
    if (r != 0) return;
    gDirtyFlags |= prefs ? CHUNKBIT_PREFERENCES : CHUNKBIT_CONFIG;
    // The table's entry moved with the bytes: select it again.
    int16_t number = gViewTypeNumber;
    // With -1 in place the number asked for differs from the current one, so the selection cannot
    // pass for one already made.
    gViewTypeNumber = -1;
    SelectViewType(number);
}

// All view types of both blocks as a pick list; the chosen number or -1.
int32_t PickViewType() {
    std::vector<T_PICKENTRY> list;
    std::vector<std::string> names;
    for (uint8_t* block : {gConfigBlock, gLayoutBlock}) {
        int32_t used = block == gConfigBlock ? gConfigBlockUsed : gLayoutBlockUsed;
        int32_t n = 0;
        for (uint8_t* e = ConfigFirstEntry(block, used); e; e = ConfigNextEntry(block, used, e)) {
            int16_t type = ConfigEntryType(e);
            if (type != CFG_VIEW_TYPE && type != CFG_VIEW_TYPE_PATCH) continue;
            if (type == CFG_VIEW_TYPE && ConfigEntryLength(e) > kConfigEntryHead) {
                int32_t room = ConfigEntryLength(e) - kConfigEntryHead;
                names.emplace_back(reinterpret_cast<const char*>(e + kConfigEntryHead),
                                   strnlen(reinterpret_cast<const char*>(e + kConfigEntryHead), size_t(room < 16 ? room : 16)));
                list.push_back({nullptr, n, 0});
            }
            // Patch entries take a number too though they are not listed; leaving them out of the
            // count would shift the numbers behind them.
            ++n;
        }
    }
    // The text pointers are set only now, because adding to the vector may move the strings and
    // leave earlier pointers invalid.
    for (size_t i = 0; i < list.size(); ++i) list[i].text = names[i].c_str();
    // An entry without text ends the list.
    list.push_back({nullptr, 0, 0});
    T_PICKENTRY* chosen = PickFromList(nullptr, list.data(), 0, nullptr);
    return chosen && chosen->text ? chosen->value : -1;
}

// A new code for binding k from the names of the codes that may be bound.
void ChooseBindingCode(int32_t k) {
    std::vector<T_PICKENTRY> list;
    int32_t count = gCommandNameCount < kCommandNameCount ? gCommandNameCount : kCommandNameCount;
    std::vector<std::string> names;
    names.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        uint32_t c = gCommandNameTable[i].code;
        // Offers code 0 and the codes of the function family; codes of other families cannot be
        // bound here.
        if (c != 0 && (c >> 16) != (kFunctionCodeFamily >> 16)) continue;
        names.push_back(Msg(gCommandNameTable[i].message));
        list.push_back({nullptr, int32_t(c), 0});
    }
    for (size_t i = 0; i < list.size(); ++i) list[i].text = names[i].c_str();
    list.push_back({nullptr, 0, 0});
    // The present code is handed in as the default choice.
    uint32_t previous = LoadU32(gMarkFunctionBlock, size_t(kMarkCodes + 4 * k));
    T_PICKENTRY* chosen = PickFromListWithDefault(nullptr, list.data(), 0, previous, nullptr);
    if (!chosen || !chosen->text) return;
    uint32_t code = uint32_t(chosen->value);
    if (IsMarkerSettingCode(code)) {
        // A script flag: the flag number and value are set in their own dialogue.
        T_MARKERPICK pick{chosen->text, code};
        // Cancelling the second dialogue keeps the old binding.
        if (!ComposeMarkerSetting(&pick)) return;
        code = pick.code;
    }
    SetBinding(k, code);
}

void EditBindingFunction(int32_t k) {
    uint32_t code = LoadU32(gMarkFunctionBlock, size_t(kMarkCodes + 4 * k));
    // Codes that are not user functions have nothing to edit, so the request is ignored.
    if (IsUserFunctionCode(code)) Launch_EDIT_USERKPL(code);
}

}  // namespace

int32_t Func_EditMarkFunctions(uint32_t) {
    if (!SingleUser() || !gViewTypeTable || gIconsDisabled) return 0;
    // Kept because the dialogue can switch to other view types, and a cancel has to bring this one
    // back.
    int32_t previousType = gViewTypeNumber;
    void* kept = gDialogueData;
    FillBindingBlock();
    for (;;) {
        // The dialogue is named by the view type's first bytes.
        char name[kViewTypeNameSize + 1] = {};
        std::memcpy(name, gViewTypeTable + VIEWTYPE_NAME, kViewTypeNameSize);
        // Without a name there is no dialogue to run, and the handler leaves as after a cancel.
        if (!name[0]) break;
        uint8_t* dialogue = FindDialogueByName(name);
        // Set on every round, since a binding or the view type may have changed in the last one.
        ShowItemFlags(dialogue);
        SetDialogueData(gMarkFunctionBlock, 0, kMarkFunctionBlockSize);
        uint32_t r = RunModal(name, [](uint32_t u) { return u == 0x54000003 || (u & 0xF0000000) == kItemResult; });
        gDialogueData = kept;
        if (r == RESULT_OK) {
            StoreBindings();
            return 0;
        }
        if (r == RESULT_CANCEL) break;
        if (r == 0x54000003) {
            int32_t chosen = PickViewType();
            // Filling the block from the newly selected table drops changes not yet confirmed for
            // the previous one.
            if (chosen >= 0 && SelectViewType(chosen) == 0 && gViewTypeTable) FillBindingBlock();
            continue;
        }
        // The low part of the result is the item: 0x10000069 gives item 105, the code of binding
        // 5, and 0x100000CD gives item 205, its user function.
        int32_t item = int32_t(r - kItemResult);
        if (item >= kCodeItem && item < kCodeItem + kMarkBindings) ChooseBindingCode(item - kCodeItem);
        else if (item >= kUserFunctionItem && item < kUserFunctionItem + kMarkBindings)
            EditBindingFunction(item - kUserFunctionItem);
    }
    if (gViewTypeNumber != previousType) SelectViewType(previousType);
    return 0;
}

// ---- the function-bar menu ------------------------------------------------------------------------------------------

int32_t Func_ActivateMenuItem(uint32_t code) {
    // A menu item that runs a menu item again goes no deeper than this.
    static int32_t depth = 0;
    if (gEditorKind != EDITOR_BEHOLDER && gEditorKind != EDITOR_WORLD) return 0;
    if (depth >= 4) return 0;
    uint8_t* dialogue = VU2_FindDial(gCurrentMenuName);
    if (!dialogue) return 0;  // no menu dialogue: nothing to activate
    // Functions 128 to 159 stand for items 1 to 32.
    int32_t item = int32_t(FunctionNumber(code)) - 127;
    // Counts the items up to the one whose value 18 is 255, which ends the list; the upper limit
    // ends the search in a list without such an item.
    int32_t count = 0;
    while (count < 0x7FFF && GetDialItemValue(dialogue, count + 1, 18) != 255) ++count;
    if (item > count) return 0;
    // A cascade item makes another menu the current one and changes the captions. The item's own
    // command is not run.
    if (GetDialItemFlags(dialogue, item) & 0x02) {  // a cascade to another menu
        if (gIconsDisabled) return 0;
        const char* menu = static_cast<const char*>(GetDialPointer(FindDialItem(dialogue, item), 9));
        if (menu && *menu) {
            std::snprintf(gCurrentMenuName, sizeof gCurrentMenuName, "%s", menu);
            MenuCaptionsFromDialogue(gCurrentMenuName);
        }
        return 0;
    }
    // Noted before the command runs, since the command may change the editor, and the item's flag
    // must be cleared if it was set.
    bool beholder = InBeholder();
    if (beholder) {
        // The item is shown with this flag while its command runs, so a frame has to be presented
        // before the command starts.
        SetDialItemFlags(dialogue, item, 128);
        RunDialogue(nullptr);
        RunDialogue("");
        PresentFrame();
    }
    uint32_t command = GetDialItemValue(dialogue, item, 12);
    if ((command >> 16) == (kFunctionCodeFamily >> 16)) {
        uint32_t n = command & 0xFFFF;
        // These functions act on gPickedObject, so the object under the pointer is picked before
        // the command is sent.
        if (n == 50 || (n >= 272 && n <= 287)) {
            T_PICKRESULT pick{0, 0};
            gPickedObject = PickAtPointer(&pick)->object;
        }
        // Raised only around the dispatch, which is the one place from which this handler can be
        // entered again.
        ++depth;
        DispatchFunctionCode(command);
        --depth;
    }
    if (beholder) {
        ClearDialItemFlags(dialogue, item, 128);
        RunDialogue(nullptr);
        // A screen the command has cleared is not drawn over with the menu again.
        if (!gScreenCleared) {
            RunDialogue("");
            PresentFrame();
        }
    }
    return 0;
}

// ---- File commands and script windows --------------------------------------------------------------------------------

int32_t Func_SaveWorldInPlace(uint32_t) {
    // A world that has no file yet goes through the command that saves under a chosen name.
    if (gWorldFilePath.empty()) return FileCmd_SaveWorldFile();
    // A copy, so that the text handed to the save stays valid even if the save assigns
    // gWorldFilePath.
    std::string path = gWorldFilePath;
    gSavingInPlace = 1;
    int32_t r = SaveWorldFile(path.c_str());
    // The flag must not outlast this save, whether it succeeds or not.
    gSavingInPlace = 0;
    return r;
}

namespace {
void CloseScriptWindow(const char* name) {
    // The close runs with gDialogueRedraw at 0, and the old value is put back so that other
    // dialogues are not affected.
    int32_t redraw = gDialogueRedraw;
    gDialogueRedraw = 0;
    CloseDialogueByName(name);
    gDialogueRedraw = redraw;
}
}  // namespace

int32_t Func_CloseKplErrorWindow(uint32_t) {
    // The same report does not open the window again at once (the window may
    // have gone already: the shell's closes itself before this runs).
    CloseKplErrorReport();
    if (!gKplErrorPending) return 0;
    CloseScriptWindow("KPL_ERROR");
    // The byte before the text is the window's stay option.
    if (gKplErrorText) {
        if (gKplErrorText[-1]) gWorldConfigFlags |= kConfigFlagPauseOnError;
        else gWorldConfigFlags &= ~kConfigFlagPauseOnError;
    }
    gKplErrorPending = 0;
    return 0;
}

int32_t Func_CloseKplPrintWindow(uint32_t) {
    if (!gKplPrintOpen) return 0;
    CloseScriptWindow("KPL_PRINT");
    gKplPrintOpen = 0;
    return 0;
}

int32_t Func_FlagKplErrorObject(uint32_t) {
    // -1 means that there is no object to report. Another negative number flags no object but
    // still closes the window.
    if (gKplErrorObject == -1) return 0;
    if (gKplErrorObject >= 0)
        if (uint8_t* header = GetObjectHeader(uint32_t(gKplErrorObject)))
            StoreU32(header, OBJ_FLAGS_B, LoadU32(header, OBJ_FLAGS_B) | kFlagsBProgramsOff);
    Func_CloseKplErrorWindow(kCodeCloseKplErrorWindow);
    gKplErrorObject = -1;
    return 0;
}

// ---- the device list in the preferences ----------------------------------------------------------------------------------

int16_t UpdateDeviceConfigRecord(const char* library, const char* resourcePath, int16_t deviceClass,
                                 int16_t deviceNumber, const uint8_t* settings) {
    // Adds a device to its class in the preferences and returns 0, or returns -1 without a change
    // when the list or the class is missing, the device is already listed, or there is no room.
    uint8_t* list = FindConfigEntryInBlock(gConfigBlock, gConfigBlockUsed, CFG_DEVICE_LIST, 0);
    if (!list || !library) return -1;
    int32_t settingsLength = settings ? LoadI16(settings, DEVSETTINGS_LENGTH) : 0;
    // Keeps the length well inside a signed 16-bit field, in which it is stored.
    if (settingsLength < 0 || settingsLength > 0x7000) return -1;
    // Find the class's group {uint16 class, uint16 length, uint16 count, records}.
    auto findGroup = [&](uint8_t* entry, uint8_t** groupOut) -> bool {
        int32_t end = ConfigEntryLength(entry);
        int32_t at = kConfigEntryHead;
        while (at + DEVBLOCK_RECORDS <= end) {
            uint16_t cls = LoadU16(entry, size_t(at + DEVBLOCK_CLASS));
            if (cls == kDeviceListEnd) return false;
            int32_t length = LoadU16(entry, size_t(at + DEVBLOCK_LENGTH));
            // A length below the size of the group head would stop the walk from moving on, and
            // one past the end would lead out of the entry; both count as not found.
            if (length < DEVBLOCK_RECORDS || at + length > end) return false;
            if (cls == uint16_t(deviceClass)) {
                *groupOut = entry + at;
                return true;
            }
            at += length;
        }
        return false;
    };
    uint8_t* group = nullptr;
    if (!findGroup(list, &group)) return -1;
    int32_t groupLength = LoadU16(group, DEVBLOCK_LENGTH);
    int32_t count = LoadU16(group, DEVBLOCK_COUNT);
    int32_t at = DEVBLOCK_RECORDS;
    for (int32_t i = 0; i < count && at + DEVREC_DATA <= groupLength; ++i) {
        if (LoadI16(group, size_t(at + DEVREC_TYPE)) == deviceNumber) return -1;
        // Records vary in length, so the next one is found from the data length of this one.
        at += DEVREC_DATA + LoadI16(group, size_t(at + DEVREC_DATA_LENGTH));
    }
    // The device record at the group's end.
    int32_t recordLength = DEVREC_DATA + settingsLength;
    // The list's length is a signed 16-bit value and the group's an unsigned one, hence two
    // limits. They are tested before anything is inserted.
    if (ConfigEntryLength(list) + recordLength > 0x7FFF || groupLength + recordLength > 0xFFFF) return -1;
    std::vector<uint8_t> record(size_t(recordLength), 0);
    StoreI16(record.data(), DEVREC_TYPE, deviceNumber);
    StoreI16(record.data(), DEVREC_DATA_LENGTH, int16_t(settingsLength));
    if (settingsLength) std::memcpy(record.data() + DEVREC_DATA, settings + DEVSETTINGS_DATA, size_t(settingsLength));
    // Resizing may move the whole block, so the places are kept as offsets and turned back into
    // pointers afterwards.
    int32_t listOffset = int32_t(list - gConfigBlock), groupOffset = int32_t(group - gConfigBlock);
    // The record goes in behind the last one of its group. Lengths and count still have their old
    // values here and are corrected next.
    if (ResizeConfigBlock(group + groupLength, recordLength, 0, record.data()) != 0) return -1;
    list = gConfigBlock + listOffset;
    group = gConfigBlock + groupOffset;
    // The inserted bytes lie inside both the group and the list, so both lengths grow by the
    // record; otherwise a walk over either would stop short or land in the wrong place.
    StoreU16(group, DEVBLOCK_LENGTH, uint16_t(groupLength + recordLength));
    StoreU16(group, DEVBLOCK_COUNT, uint16_t(count + 1));
    StoreI16(list, CFGENTRY_LENGTH, int16_t(ConfigEntryLength(list) + recordLength));
    // The library's name record after the first device-library record.
    if (uint8_t* first = FindConfigEntryInBlock(gConfigBlock, gConfigBlockUsed, CFG_DEVICE_LIBRARY, 0)) {
        uint8_t name[kDeviceLibraryEntrySize] = {};
        StoreU16(name, CFGENTRY_TYPE, CFG_PREFERENCE_DEVICE);
        StoreU16(name, CFGENTRY_LENGTH, kDeviceLibraryEntrySize);
        std::snprintf(reinterpret_cast<char*>(name + kConfigEntryHead), kDeviceLibraryNameSize, "%s", library);
        ResizeConfigBlock(first + ConfigEntryLength(first), kDeviceLibraryEntrySize, 0, name);
    }
    gDirtyFlags |= CHUNKBIT_PREFERENCES;
    int16_t icons = LoadI16(gCurrentView, VIEWREC_ICON_SET);
    // The icon set is selected again now that the configuration block has changed; -1 and -2 are
    // not numbers of a set and are left out.
    if (icons != -1 && icons != -2) SelectIconSet(icons);
    if (resourcePath && *resourcePath) {
        // The resource editor imports into the system resources, which stand
        // in for the world's resources during the call.
        std::swap(gResourceBlock, gWorldResourceBlock);
        std::swap(gResourceBlockCapacity, gWorldResourceBlockCapacity);
        std::swap(gResourceBlockUsed, gWorldResourceBlockUsed);
        if (uint8_t* imported = ResourceEditorImport(resourcePath, 0)) ResourceEditorSave(imported);
        // Swapped back whether or not the import succeeded. All three values must go together, or
        // a block would get the size of the other.
        std::swap(gResourceBlock, gWorldResourceBlock);
        std::swap(gResourceBlockCapacity, gWorldResourceBlockCapacity);
        std::swap(gResourceBlockUsed, gWorldResourceBlockUsed);
        gDirtyFlags |= CHUNKBIT_RESOURCE_FILE;
    }
    return 0;
}

// ---- the table -----------------------------------------------------------------------------------------------------------

namespace {

int32_t ShellEmpty(uint32_t) { return ShellEmptyHandler(); }

// Wraps a command without arguments or result as a table handler. The command is a template
// argument, so each one gets a plain function that fits the table.
template <void (*Command)()>
int32_t RunCommand(uint32_t) {
    Command();
    return 0;
}
// As RunCommand, but the command's result is passed on as the handler's.
template <int32_t (*Command)()>
int32_t RunFileCommand(uint32_t) {
    return Command();
}

// A run of function numbers, both ends included, that share one handler.
struct FunctionRange {
    int16_t first, last;
    T_COMMANDHANDLER handler;
};

// The ranges must stand in rising order without gaps, so a number that does nothing needs an entry
// with DoNothing. To give such a number a handler, split its range.
constexpr FunctionRange kFunctions[] = {
    {0, 0, DoNothing},
    {1, 6, Func_StepObjectDynamics},
    {7, 7, DoNothing},
    {8, 13, Func_StepObjectThrust},
    {14, 15, DoNothing},
    {16, 22, Func_StepObjectVelocity},
    {23, 23, DoNothing},
    {24, 29, Func_MoveCameraAxis},
    {30, 31, DoNothing},
    {32, 41, Func_GoToViewpointDecade},
    {42, 46, DoNothing},  // 46, the repeat key, is handled by the input poll
    {47, 47, Func_ClearMessages},
    {48, 48, Func_FireFromViewpoint},
    {49, 49, Func_StopObject},
    {50, 50, Func_TriggerObjectEvent},
    {51, 51, Func_NetworkRequest},
    {52, 52, RunCommand<BeholderCmd_EditCFac>},
    {53, 53, RunCommand<BeholderCmd_EditPalette>},
    {54, 54, Func_EditHorizon},
    {55, 55, RunCommand<BeholderCmd_EditFacDir>},
    {56, 56, Func_EditViewpoint},
    {57, 57, Func_SetModifierBit},
    {58, 58, Func_ToggleMultiWindowPointer},
    {59, 59, Func_WriteCodeUsage},
    {60, 60, Func_ToggleViewPath},
    {61, 61, Func_ToggleOption4000},
    {62, 62, Func_ExitProgram},
    {63, 63, Func_RestartWorld},
    {64, 64, Func_LevelView},
    {65, 70, Func_ViewYawMinus},
    {71, 71, Func_NextAngleStep},
    {72, 72, Func_DeviceSetupLast},
    {73, 74, DoNothing},
    {75, 78, Func_MoveCamera},
    {79, 79, Func_TurnViewRound},
    {80, 80, Func_ReturnToViewpoint},
    {81, 86, Func_MoveCamera},
    {87, 87, Func_NextMoveStep},
    {88, 91, Func_OrbitCamera},
    {92, 95, Func_PanPlanView},
    {96, 105, Func_GoToViewpointInDecade},
    {106, 106, Func_ExitToMode2},
    {107, 107, Func_ExitToMode3},
    {108, 108, ShellEmpty},
    {109, 110, Func_StepDisplayMode},
    {111, 111, Func_AttachViewOffsets},
    {112, 112, Func_StepDetailLevel},
    {113, 113, Func_StoreCurrentView},
    {114, 114, Func_SkipViewStep},
    {115, 117, Func_ToggleViewLock},
    {118, 118, Func_ScaleDown},
    {119, 119, Func_ScaleUp},
    {120, 120, Func_CycleBackground},
    {121, 121, Func_EditMarkFunctions},
    {122, 122, Func_ResetInputDevices},
    {123, 123, Func_ToggleOption10},
    {124, 124, Func_ToggleOption20},
    {125, 125, Func_Reserved125},
    {126, 126, Func_EditMonitor},
    {127, 127, Func_SetResultOne},
    {128, 159, Func_ActivateMenuItem},
    {160, 259, Func_GoToViewpoint},
    {260, 263, Func_MoveColourGridCursor},
    {264, 264, Func_ExitToMode1},
    {265, 265, Func_DeviceSetup},
    {266, 266, Func_Print},
    {267, 267, Func_PrintSetup},
    {268, 269, Func_StepTextureDetail},
    {270, 270, Func_EditRates},
    {271, 271, Func_ResetInputDevices},
    {272, 287, Func_TriggerObjectEvent},
    {288, 294, Func_SetViewAttachMode},
    {295, 295, Func_ClearDebugRunTo},
    {296, 296, Func_ShowHelp},
    {297, 297, Func_EditNet},
    {298, 298, Func_FileOperations},
    {299, 299, Func_About},
    {300, 300, Func_ReturnToPreviousMode},
    {301, 301, Func_ToggleInterlace},
    {302, 302, Func_HideWindowFrame},
    {303, 303, DoNothing},
    // The File commands.
    {304, 304, RunFileCommand<FileCmd_SaveWorld>},
    {305, 305, RunFileCommand<FileCmd_SaveShapes>},
    {306, 306, RunFileCommand<FileCmd_SavePalette>},
    {307, 307, RunFileCommand<FileCmd_SaveLayout>},
    {308, 308, RunFileCommand<FileCmd_SaveWorldFile>},
    {309, 311, DoNothing},
    {312, 312, RunFileCommand<FileCmd_SaveSprites>},
    {313, 313, RunFileCommand<FileCmd_SaveSounds>},
    {314, 314, RunFileCommand<FileCmd_SaveFont>},
    {315, 315, Func_SaveWorldInPlace},
    {316, 316, RunFileCommand<FileCmd_LoadWorld>},
    {317, 317, RunFileCommand<FileCmd_LoadShapes>},
    {318, 318, RunFileCommand<FileCmd_LoadPalette>},
    {319, 319, RunFileCommand<FileCmd_LoadSounds>},
    {320, 320, RunFileCommand<FileCmd_OpenWorld>},
    {321, 323, DoNothing},
    {324, 324, RunFileCommand<FileCmd_LoadSprites>},
    {325, 325, DoNothing},
    {326, 326, RunFileCommand<FileCmd_New>},
    {327, 327, RunFileCommand<FileCmd_NewWorld>},
    {328, 328, RunFileCommand<FileCmd_NewShapes>},
    {329, 329, RunFileCommand<FileCmd_NewPalette>},
    {330, 331, DoNothing},
    {332, 332, RunFileCommand<FileCmd_NewSprites>},
    {333, 333, RunFileCommand<FileCmd_NewSounds>},
    {334, 334, DoNothing},
    {335, 335, RunFileCommand<FileCmd_SetPassword>},
    {336, 343, DoNothing},
    {344, 344, Func_CloseKplErrorWindow},
    {345, 345, Func_CloseKplPrintWindow},
    {346, 346, Func_FlagKplErrorObject},
    {347, 351, DoNothing},
};

// Checks that each range begins right after the one before it and that the last ends at
// kFunctionCount - 1, here 351. A gap, an overlap or a reversed range stops the build.
constexpr bool CoversEveryFunctionOnce() {
    int32_t next = 0;
    for (const FunctionRange& r : kFunctions) {
        if (r.first != next || r.last < r.first) return false;
        next = r.last + 1;
    }
    return next == kFunctionCount;
}
static_assert(CoversEveryFunctionOnce(), "the ranges give every function exactly one handler");

}  // namespace

namespace {
// An array cannot be returned from a function, but a struct holding one can, which lets
// BuildFunctionTable return the finished table.
struct FunctionTableStore {
    T_COMMANDHANDLER entries[kFunctionCount];
};
constexpr FunctionTableStore BuildFunctionTable() {
    FunctionTableStore t{};
    // Needs no bounds test, since the assertion above has shown that the ranges stay within the
    // table.
    for (const FunctionRange& r : kFunctions)
        for (int32_t n = r.first; n <= r.last; ++n) t.entries[n] = r.handler;
    return t;
}
// Filled at compile time, so start-up code may use the table before other global objects are set
// up. It is not const, so entries can be replaced at run time.
constinit FunctionTableStore gFunctionTableStore = BuildFunctionTable();
}  // namespace

// A reference to the array itself, not a pointer, so that users of the table still see its size in
// the type.
T_COMMANDHANDLER (&gFunctionTable)[kFunctionCount] = gFunctionTableStore.entries;
