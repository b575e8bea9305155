// Questions about the running system and object data: the fixed version,
// platform and edition answers, what the display device can do and its
// graphics configurations, the named properties of an object, the horizon
// and background settings as an eight-byte record, the running object's
// autosounds, orientation arithmetic (world angles, combined and inverse
// rotations, positions and angles in an object's frame, bearings) and the
// facet picked last.
//
// Angles come in as fixed degrees (360.0 a full turn) and go out the same
// way, as signed 16-bit angles times 360.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/device_library.h"
#include "engine/core/engine_state.h"
#include "engine/core/fixed_math.h"
#include "engine/core/hierarchy.h"
#include "engine/core/world_db.h"
#include "engine/kpl/kpl_builtins.h"
#include "engine/kpl/kpl_local.h"
#include "engine/run/display.h"

namespace {

inline void Fail(int16_t status) { gKplStatus = status; }

// ---- version and capabilities -------------------------------------------------------------------------
template <int32_t answer>
void OpConstant() {
    KplPushInt(answer);
}

template <uint32_t flag>
void OpScreenFlag() {
    KplPushInt((CurrentScreenFlags() & flag) ? 1 : 0);
}

// ---- properties ------------------------------------------------------------------------------------------
// Property record (attribute 31): +4 uint16 count, +6 int16 changed flag,
// 46-byte entries from +8: +0 int16 kind, +2 name[32], +34 the 32-bit value
// (a text's offset from the record's start for kind 1).
enum : int32_t {
    PROP_COUNT = 4,
    PROP_CHANGED = 6,
    PROP_ENTRIES = 8,
    PROP_ENTRY_SIZE = 46,
    PROPENTRY_KIND = 0,
    PROPENTRY_NAME = 2,
    PROPENTRY_NAME_SIZE = 32,
    PROPENTRY_VALUE = 34,
};
enum : int16_t { PROPERTY_LONG = 0, PROPERTY_TEXT = 1, PROPERTY_FLOAT = 2, PROPERTY_SHORT = 3 };

// The object's property record, or null with the run ended (-1).
uint8_t* PropertyRecord() {
    uint8_t* record = ObjectArgument(ATTR_PROPERTIES);
    if (record && LoadU16(record, ATTRHEAD_LENGTH) >= PROP_ENTRIES) return record;
    if (gKplStatus > 0) Fail(KPLERR_ABORTED);
    return nullptr;
}

// property(obj, name): a reference to the first entry of that name.
void OpProperty() {
    Ref32 p = PopKplString();
    std::string name;
    bool named = p != 0 && KplReadText(p, &name);
    uint8_t* record = PropertyRecord();
    if (!record) return KplPush(KPLREF_RW_LONG, 0);
    int32_t length = LoadU16(record, ATTRHEAD_LENGTH);
    int32_t count = LoadU16(record, PROP_COUNT);
    for (int32_t i = 0; named && i < count; ++i) {
        int32_t at = PROP_ENTRIES + PROP_ENTRY_SIZE * i;
        if (at + PROP_ENTRY_SIZE > length) break;
        const auto* entryName = reinterpret_cast<const char*>(record + at + PROPENTRY_NAME);
        if (std::string(entryName, strnlen(entryName, PROPENTRY_NAME_SIZE)) != name) continue;
        uint8_t* value = record + at + PROPENTRY_VALUE;
        switch (LoadI16(record, size_t(at + PROPENTRY_KIND))) {
            case PROPERTY_LONG: return PushKplFieldReference(value, 4, KPLREF_RW_LONG);
            case PROPERTY_FLOAT: return PushKplFieldReference(value, 4, KPLREF_RW_FLOAT);
            case PROPERTY_SHORT: return PushKplFieldReference(value, 2, KPLREF_RW_SHORT);
            case PROPERTY_TEXT: {
                // The text lies inside the record, up to its end.
                int32_t offset = LoadI32(value, 0);
                if (offset < PROP_ENTRIES || offset >= length) break;
                return PushKplFieldReference(record + offset, length - offset, KPLREF_RW_CHAR);
            }
            default: break;
        }
        break;
    }
    if (gKplStatus > 0) Fail(KPLERR_ABORTED);
    KplPush(KPLREF_RW_LONG, 0);
}

void OpPrpchngQuery() {
    uint8_t* record = PropertyRecord();
    if (!record) return KplPushInt(0);
    KplPushInt(LoadI16(record, PROP_CHANGED));
    StoreI16(record, PROP_CHANGED, 0);
}

void OpPrpchng() {
    if (uint8_t* record = PropertyRecord()) StoreI16(record, PROP_CHANGED, 1);
}

// ---- graphics configurations ------------------------------------------------------------------------
constexpr int32_t kDeviceNameSize = 16;

void OpNumgrcfg() {
    const T_SCREENDESC* s = CurrentScreen();
    KplPushInt(s ? s->configCount : 0);
}

void OpGetgrcfg() {
    const T_SCREENDESC* s = CurrentScreen();
    KplPushInt(s ? s->currentConfig : 0);
}

void OpSetgrcfg() {
    int16_t n = int16_t(KplPopInt());
    if (gKplStatus > 0) CallDisplayOp(DISPOP_CONFIGURATION, &n);
}

// grinfo(n, var flags, var value, name, configuration name): both strings
// are checked before anything is written.
void OpGrinfo() {
    Ref32 configName = PopKplString(), deviceName = PopKplString();
    KplEntry vars[2];
    if (!PopKplVariables(vars, 2)) return;
    int32_t n = KplPopInt();
    if (gKplStatus <= 0) return;
    const T_SCREENDESC* s = CurrentScreen();
    std::string device, config;
    int32_t values[2] = {0, 0};
    if (s && n >= 0 && n < s->configCount) {
        values[0] = int32_t(s->flags);
        values[1] = s->configInfo ? int32_t(s->configInfo[n]) : 0;
        int16_t d = gCurrentDisplayDevice;
        const char* dn = d >= 0 && d < kDevicesPerClass ? gDeviceNames[DEVCLASS_DISPLAY][d] : nullptr;
        if (dn) device.assign(dn, strnlen(dn, kDeviceNameSize));
        if (s->configNames && s->configNames[n]) config = s->configNames[n];
    }
    auto fits = [](Ref32 p, const std::string& text) {
        return p == 0 || KplAccess(p, int32_t(text.size()) + 1, 1) != nullptr;
    };
    if (!fits(deviceName, device) || !fits(configName, config)) return;
    KplAssignEach(vars, values, 2, KPLTYPE_INT);
    if (deviceName) KplWriteBytes(deviceName, device.c_str(), int32_t(device.size()) + 1);
    if (configName) KplWriteBytes(configName, config.c_str(), int32_t(config.size()) + 1);
}

// ---- the horizon record --------------------------------------------------------------------------------
// Eight bytes: sky colour, its two settings, ground colour, its two settings,
// background colour, background mode (bits 0-2) with bit 3 the world option
// 0x400. Object 0's current colours keep the first six from byte 4 on.
constexpr int32_t kHorizonBytes = 8;
constexpr int32_t kRootHorizonAt = 4;
constexpr uint32_t kHorizonOption = 0x400;
constexpr uint8_t kModeOptionBit = 0x08;

uint8_t* RootHorizon() {
    uint8_t* record = GetObjectAttr(0, ATTR_CURRENT_COLOURS);
    return record && LoadU16(record, ATTRHEAD_LENGTH) >= kRootHorizonAt + 6 ? record + kRootHorizonAt : nullptr;
}

void OpGethoriz() {
    int32_t world = KplPopInt();
    Ref32 buffer = PopKplString();
    if (gKplStatus <= 0) return;
    uint8_t b[kHorizonBytes] = {gHorizonSkyColour,    gHorizonSkyBands, gHorizonSkyBandStep, gHorizonGroundColour,
                                gHorizonGroundBands,     gHorizonGroundBandStep, gBackgroundColour,
                                uint8_t((gBackgroundMode & 7) | ((gWorldConfigFlags & kHorizonOption) ? kModeOptionBit : 0))};
    if (world)
        if (const uint8_t* root = RootHorizon()) std::memcpy(b, root, 6);
    KplWriteBytes(buffer, b, kHorizonBytes);
}

void OpSethoriz() {
    int32_t world = KplPopInt();
    Ref32 buffer = PopKplString();
    if (gKplStatus <= 0) return;
    // The eight bytes must lie in the source variable (or literal) itself.
    if (KplReadableBytes(buffer) < kHorizonBytes) {
        gKplStatus = KPLERR_NOT_REFERENCE;
        return;
    }
    const auto* b = static_cast<const uint8_t*>(PtrOf(buffer));
    auto band = [](uint8_t v) { return v <= 8; };
    auto step = [](uint8_t v) { return int8_t(v) >= -2 && int8_t(v) <= 2; };
    gHorizonSkyColour = b[0];
    if (band(b[1])) gHorizonSkyBands = b[1];
    if (step(b[2])) gHorizonSkyBandStep = b[2];
    gHorizonGroundColour = b[3];
    if (band(b[4])) gHorizonGroundBands = b[4];
    if (step(b[5])) gHorizonGroundBandStep = b[5];
    if (world)
        if (uint8_t* root = RootHorizon()) {
            const uint8_t settings[6] = {gHorizonSkyColour,    gHorizonSkyBands, gHorizonSkyBandStep,
                                         gHorizonGroundColour, gHorizonGroundBands, gHorizonGroundBandStep};
            std::memcpy(root, settings, 6);
        }
    gBackgroundColour = b[6];
    gBackgroundMode = b[7] & 7;
    if (b[7] & kModeOptionBit)
        gWorldConfigFlags |= kHorizonOption;
    else
        gWorldConfigFlags &= ~kHorizonOption;
}

// ---- autosounds ------------------------------------------------------------------------------------------

void OpAutosnd() {
    int32_t n = KplPopInt();
    const uint8_t* record = GetObjectAttr(gCurrentObjectNumber, ATTR_AUTOSOUNDS);
    int32_t length = record ? LoadU16(record, ATTRHEAD_LENGTH) : 0;
    int32_t count = length >= ATTRREC_ENTRIES ? LoadI16(record, ATTRREC_COUNT) : 0;
    int64_t at = ATTRREC_ENTRIES + int64_t(kAutosoundEntrySize) * (int64_t(n) - 1);
    if (n < 1 || n > count || at + kAutosoundEntrySize > length) return KplPushInt(-1);
    const uint8_t* entry = record + at;
    KplPushInt((LoadU16(entry, AUTOSND_FLAGS) & AUTOSNDF_TRIGGER_KIND) == 0 ? LoadI16(entry, AUTOSND_SOUND) : 0);
}

// ---- orientation --------------------------------------------------------------------------------------
ANGLE16 PopAngle() { return ANGLE16(FixedDegreesToUnits(KplConvertValue(KplPopRaw(), KPLTYPE_FIXED))); }

// Pops three angles (the last on top) in source order.
void PopAngles(ANGLE16 a[3]) {
    for (int i = 2; i >= 0; --i) a[i] = PopAngle();
}

void AssignAngles(const KplEntry* vars, const ANGLE16 a[3]) {
    int32_t values[3];
    for (int i = 0; i < 3; ++i) values[i] = UnitsToFixedDegrees(int16_t(a[i]));
    KplAssignEach(vars, values, 3, KPLTYPE_FIXED);
}

void OpOrient() {
    KplEntry vars[3];
    if (!PopKplVariables(vars, 3)) return;
    int32_t object;
    ObjectArgumentNumbered(ATTR_STANDARD, &object);
    if (gKplStatus <= 0) return;
    ANGLE16 a[3] = {0, 0, 0};
    if (object >= 0) LocalToWorldAngles(uint32_t(object), &a[0], &a[1], &a[2]);
    AssignAngles(vars, a);
}

void OpCmbnrot() {
    KplEntry vars[3];
    if (!PopKplVariables(vars, 3)) return;
    ANGLE16 second[3], first[3];
    PopAngles(second);
    PopAngles(first);
    if (gKplStatus <= 0) return;
    T_MATRIX3 r1, r2, r;
    Mat3FromAnglesYXZ(first[0], first[1], first[2], &r1);
    Mat3FromAnglesYXZ(second[0], second[1], second[2], &r2);
    Mat3Multiply(&r1, &r2, &r);
    ANGLE16 a[3];
    Mat3ToAngles(&r, &a[0], &a[1], &a[2]);
    AssignAngles(vars, a);
}

void OpInvrot() {
    KplEntry vars[3];
    if (!PopKplVariables(vars, 3)) return;
    ANGLE16 in[3];
    PopAngles(in);
    if (gKplStatus <= 0) return;
    T_MATRIX3 m;
    Mat3FromAnglesZXY(ANGLE16(-in[0]), ANGLE16(-in[1]), ANGLE16(-in[2]), &m);
    ANGLE16 a[3];
    Mat3ToAngles(&m, &a[0], &a[1], &a[2]);
    AssignAngles(vars, a);
}

void OpRpos() {
    KplEntry vars[3];
    if (!PopKplVariables(vars, 3)) return;
    int32_t p[3];
    for (int i = 2; i >= 0; --i) p[i] = KplPopInt();
    int32_t object;
    ObjectArgumentNumbered(ATTR_STANDARD, &object);
    if (gKplStatus <= 0) return;
    if (object >= 0) WorldToLocalPosition(&p[0], &p[1], &p[2], uint32_t(object));
    KplAssignEach(vars, p, 3, KPLTYPE_INT);
}

void OpRrot() {
    KplEntry vars[3];
    if (!PopKplVariables(vars, 3)) return;
    ANGLE16 a[3];
    PopAngles(a);
    int32_t object;
    ObjectArgumentNumbered(ATTR_STANDARD, &object);
    if (gKplStatus <= 0) return;
    if (object >= 0) WorldToLocalAngles(&a[0], &a[1], &a[2], uint32_t(object));
    AssignAngles(vars, a);
}

// bearing(x1, y1, z1, x2, y2, z2, var pitch, var heading). The difference
// and the horizontal length are taken in 64 bits and halved together until
// they fit the 32-bit angle function, so far points keep their bearing.
void OpBearing() {
    KplEntry vars[2];
    if (!PopKplVariables(vars, 2)) return;
    int32_t c[6];
    for (int i = 5; i >= 0; --i) c[i] = KplPopInt();
    if (gKplStatus <= 0) return;
    int64_t d[3] = {int64_t(c[3]) - c[0], int64_t(c[4]) - c[1], int64_t(c[5]) - c[2]};
    while (std::max({std::llabs(d[0]), std::llabs(d[1]), std::llabs(d[2])}) > INT32_MAX)
        for (int64_t& v : d) v /= 2;
    ANGLE16 heading = Atan2Angle(int32_t(d[0]), int32_t(d[2]));
    int64_t h = std::abs(SinAngle(heading)) < 4096 ? d[2] * 16384 / CosAngle(heading)
                                                    : d[0] * 16384 / SinAngle(heading);
    int64_t dy = d[1];
    while (std::llabs(h) > INT32_MAX || std::llabs(dy) > INT32_MAX) {
        h /= 2;
        dy /= 2;
    }
    ANGLE16 pitch = Atan2Angle(int32_t(dy), int32_t(h));
    const int32_t values[2] = {UnitsToFixedDegrees(int16_t(pitch)), UnitsToFixedDegrees(int16_t(heading))};
    KplAssignEach(vars, values, 2, KPLTYPE_FIXED);
}

void OpActfac() {
    bool valid = gLocalUser >= 0 && gLocalUser < int32_t(std::size(gActivatedFacet));
    KplPushInt(valid ? gActivatedFacet[gLocalUser] : 0);
    if (valid) gActivatedFacet[gLocalUser] = 0;
}

}  // namespace

void InstallKplQueryBuiltins(KplHandler* t) {
    t[712] = OpConstant<5>;     // vermajor
    t[713] = OpConstant<50>;    // verminor
    t[714] = OpConstant<4018>;  // verbuild
    t[715] = OpConstant<0>;     // iskmx
    t[716] = OpConstant<0>;     // isnet
    t[717] = OpConstant<0>;     // isdos
    t[718] = OpConstant<1>;     // iswin
    t[719] = OpConstant<0>;     // isunix
    t[721] = OpConstant<0>;     // isbigend
    t[722] = OpScreenFlag<SCREEN_DEPTH_BUFFER>;
    t[730] = OpScreenFlag<SCREEN_SMOOTH>;
    t[743] = OpScreenFlag<SCREEN_FOG>;
    t[744] = OpPrpchngQuery;
    t[745] = OpPrpchng;
    t[746] = OpProperty;
    t[747] = OpNumgrcfg;
    t[748] = OpGetgrcfg;
    t[749] = OpSetgrcfg;
    t[750] = OpGrinfo;
    t[751] = OpGethoriz;
    t[752] = OpSethoriz;
    t[753] = OpAutosnd;
    t[755] = OpConstant<0>;  // istarn
    t[756] = OpConstant<1>;  // isfablew
    t[757] = OpOrient;
    t[758] = OpCmbnrot;
    t[759] = OpInvrot;
    t[760] = OpRpos;
    t[761] = OpRrot;
    t[762] = OpBearing;
    t[763] = OpActfac;
}
