// Bends, speech bubbles, cuboids, textures and parameters: references to the
// fields of an object's bending, speech-bubble, sorting-cuboid, collision-
// cuboid, initial-size, initial-position and texture-placement records, the
// textures the object uses, the texture detail level, and the parameters of
// the running procedure (p1 .. p7).
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/world_db.h"
#include "engine/kpl/kpl_builtins.h"
#include "engine/kpl/kpl_local.h"

namespace {

// ---- bends ------------------------------------------------------------------------------------------
// BENDING: uint16 count at +4, 18-byte bends from +6: angles +0/+2/+4,
// initial angles +6/+8/+10, first, last and current point +12/+14/+16.
template <int32_t field, int16_t tag>
void OpBendField() {
    uint8_t* rec = ObjectArgument(ATTR_BENDING);
    int32_t n = KplIntegerBeside(KplPopRaw(), rec != nullptr);
    int32_t at = KplEntryOffset(rec, 4, 6, 18, n);
    PushKplRecordField(at >= 0 ? rec : nullptr, at + field, tag);
}

// ---- speech bubbles, cuboids, initial size and position ---------------------------------------------
// SPEECH_BUBBLE +14: the Ref32 of the bubble's text, handed out as a string
// variable so that a string can be assigned to it.
constexpr int32_t kBubbleText = 14;
void OpSptext() {
    uint8_t* rec = ObjectArgument(ATTR_SPEECH_BUBBLE);
    if (rec == nullptr || LoadU16(rec, ATTRHEAD_LENGTH) < kBubbleText + 4) return KplPush(KPLREF_NULL_STRING_VARIABLE, 0);
    PushKplRecordField(rec, kBubbleText, KPLREF_STRING_VARIABLE);
}

// COLLISION_CUBOIDS: uint16 count at +4, 48-byte cuboids from +6.
template <int32_t field, int16_t tag>
void OpCuboidField() {
    int32_t n = KplPopInt();
    uint8_t* rec = ObjectArgument(ATTR_COLLISION_CUBOIDS);
    int32_t at = KplEntryOffset(rec, 4, 6, 48, n);
    PushKplRecordField(at >= 0 ? rec : nullptr, at + field, tag);
}

// Opcode 475: the initial position as three values, z on top.
void OpInitialPosition() {
    uint8_t* rec = ObjectArgument(ATTR_INITIAL_POSITION);
    bool whole = rec && LoadU16(rec, ATTRHEAD_LENGTH) >= 16;
    for (int i = 0; i < 3; ++i) KplPushInt(whole ? LoadI32(rec, size_t(4 + 4 * i)) : 0);
}

// ---- textures --------------------------------------------------------------------------------------------
// The texture-mapping record (type 32): uint16 count at +4, placements from
// +8 of 20 + 8 k bytes (k the uint16 at +2 of each). TEXTURE (26): uint16
// count at +4, 26-byte placements from +6.
constexpr int32_t kMappingFirst = 8;
constexpr int32_t kMappingFixedSize = 20;
constexpr int32_t kMappingPointSize = 8;

struct Placement {
    uint8_t* record;  // null: none
    int32_t at;
    bool mapping;
};

// Placement n (from 1) of the mapping record when n - 1 is below its count,
// else of the texture record; each lies whole inside its record or is none.
Placement FindPlacement(uint32_t object, int32_t n) {
    uint8_t* map = GetObjectAttr(object, ATTR_TEXTURE_MAPPING);
    if (map && LoadU16(map, ATTRHEAD_LENGTH) >= kMappingFirst && n >= 1 && n - 1 < LoadU16(map, ATTRREC_COUNT)) {
        int32_t length = LoadU16(map, ATTRHEAD_LENGTH);
        int32_t at = kMappingFirst;
        for (int32_t i = 1; i < n && at + 4 <= length; ++i) at += kMappingFixedSize + kMappingPointSize * LoadU16(map, size_t(at + 2));
        return at + kMappingFixedSize <= length ? Placement{map, at, true} : Placement{nullptr, 0, true};
    }
    uint8_t* tex = GetObjectAttr(object, ATTR_TEXTURE);
    int32_t at = KplEntryOffset(tex, 4, 6, 26, n);
    return at >= 0 ? Placement{tex, at, false} : Placement{nullptr, 0, false};
}

// The initial scales (256) and offsets (0) of a mapping placement, which has
// none of its own: read-only constants on the static page.
uint16_t (&gMappingInitialValues)[2] = ArenaStatic<uint16_t[2]>();
constexpr int32_t kScaleOne = -1;  // a mapping field given as the constant 256
constexpr int32_t kZero = -2;      // ... as the constant 0

template <int32_t mappingField, int32_t textureField, int16_t tag>
void OpTextureField() {
    int32_t n = KplPopInt();
    int32_t object;
    ObjectArgumentNumbered(ATTR_STANDARD, &object);
    Placement p = object >= 0 ? FindPlacement(uint32_t(object), n) : Placement{nullptr, 0, false};
    if (p.record && p.mapping && mappingField < 0) {
        uint16_t* constant = &gMappingInitialValues[mappingField == kScaleOne ? 0 : 1];
        return PushKplFieldReference(constant, 2, tag);
    }
    PushKplRecordField(p.record, p.at + (p.mapping ? mappingField : textureField), tag);
}

void OpNumtxrs() {
    int32_t object;
    ObjectArgumentNumbered(ATTR_STANDARD, &object);
    int32_t count = 0;
    for (int32_t type : {int32_t(ATTR_TEXTURE_MAPPING), int32_t(ATTR_TEXTURE)}) {
        const uint8_t* rec = object >= 0 ? GetObjectAttr(uint32_t(object), type) : nullptr;
        if (rec && LoadU16(rec, ATTRHEAD_LENGTH) >= ATTRREC_ENTRIES) {
            count = LoadU16(rec, ATTRREC_COUNT);
            break;
        }
    }
    KplPushInt(count);
}

// TEXTURES_USED: uint16 count at +4, int16 image numbers from +6; entry n
// counted from 0. -1 for n outside the entries (a negative n too), a
// negative entry or no record.
void OpTimg() {
    int32_t n = KplPopInt();
    const uint8_t* rec = ObjectArgument(ATTR_TEXTURES_USED);
    int32_t image = -1;
    if (rec && LoadU16(rec, ATTRHEAD_LENGTH) >= ATTRREC_ENTRIES && n >= 0 && n < LoadU16(rec, ATTRREC_COUNT) &&
        ATTRREC_ENTRIES + 2 * (n + 1) <= LoadU16(rec, ATTRHEAD_LENGTH))
        image = LoadI16(rec, size_t(ATTRREC_ENTRIES + 2 * n));
    KplPushInt(image < 0 ? -1 : image);
}

void OpTdetail() { PushKplFieldReference(&gTextureDetail, 1, KPLREF_RW_CHAR); }

// ---- procedure parameters -------------------------------------------------------------------------------
// p1 .. p7: the value-stack slot of the running procedure's k-th argument. A
// slot holding a pointer is handed out as a writable variable holding that
// pointer, any other as a writable long. Outside a call, or for a slot past
// the value stack, there is no such parameter (-9).
template <int32_t k>
void OpParameter() {
    int32_t slot = gKplFrameBase + k;
    if (gKplOwnerDepth <= 0 || slot < 0 || slot >= kKplStackSize) {
        gKplStatus = KPLERR_BAD_VARIABLE;
        return;
    }
    int16_t tag = gKplStackTypes[slot];
    auto ref = static_cast<int32_t>(RefOf(gKplStackValues + slot));
    if (tag & kKplTagPointerBit) return KplPush(static_cast<int16_t>(tag | 0xE0), ref);
    KplPush(KPLREF_RW_LONG, ref);
}

}  // namespace

void InstallKplBendBuiltins(KplHandler* t) {
    gMappingInitialValues[0] = 256;
    gMappingInitialValues[1] = 0;
    t[403] = OpTimg;
    t[416] = KplRecordFieldOp<ATTR_SORTING_CUBOID, 16, KPLREF_RO_LONG>;
    t[417] = KplRecordFieldOp<ATTR_SORTING_CUBOID, 20, KPLREF_RO_LONG>;
    t[418] = KplRecordFieldOp<ATTR_SORTING_CUBOID, 24, KPLREF_RO_LONG>;
    t[419] = KplRecordFieldOp<ATTR_SORTING_CUBOID, 4, KPLREF_RO_LONG>;
    t[420] = KplRecordFieldOp<ATTR_SORTING_CUBOID, 8, KPLREF_RO_LONG>;
    t[421] = KplRecordFieldOp<ATTR_SORTING_CUBOID, 12, KPLREF_RO_LONG>;
    t[422] = OpNumtxrs;
    t[423] = OpTdetail;
    t[424] = OpBendField<0, KPLREF_RW_ANGLE>;
    t[425] = OpBendField<2, KPLREF_RW_ANGLE>;
    t[426] = OpBendField<4, KPLREF_RW_ANGLE>;
    t[427] = OpBendField<6, KPLREF_RO_ANGLE>;
    t[428] = OpBendField<8, KPLREF_RO_ANGLE>;
    t[429] = OpBendField<10, KPLREF_RO_ANGLE>;
    t[430] = OpBendField<12, KPLREF_RO_USHORT>;
    t[431] = OpBendField<14, KPLREF_RO_USHORT>;
    t[432] = OpBendField<16, KPLREF_RO_USHORT>;
    // Texture placements: mapping-record field, texture-record field.
    t[433] = OpTextureField<8, 12, KPLREF_RW_USHORT>;         // size
    t[434] = OpTextureField<10, 24, KPLREF_RO_USHORT>;        // initial size
    t[435] = OpTextureField<4, 2, KPLREF_RW_SHORT>;           // image
    t[436] = OpTextureField<6, 14, KPLREF_RO_SHORT>;          // initial image
    t[437] = OpTextureField<12, 4, KPLREF_RW_USHORT>;         // x scale
    t[438] = OpTextureField<kScaleOne, 16, KPLREF_RO_USHORT>;  // initial x scale
    t[439] = OpTextureField<14, 6, KPLREF_RW_USHORT>;         // y scale
    t[443] = OpTextureField<kScaleOne, 18, KPLREF_RO_USHORT>;  // initial y scale
    t[444] = OpTextureField<16, 8, KPLREF_RW_USHORT>;         // x offset
    t[445] = OpTextureField<kZero, 20, KPLREF_RO_USHORT>;      // initial x offset
    t[446] = OpTextureField<18, 10, KPLREF_RW_USHORT>;        // y offset
    t[447] = OpTextureField<kZero, 22, KPLREF_RO_USHORT>;      // initial y offset
    t[440] = KplRecordFieldOp<ATTR_SPEECH_BUBBLE, 18, KPLREF_RO_SHORT>;
    t[441] = KplRecordFieldOp<ATTR_SPEECH_BUBBLE, 8, KPLREF_RW_SHORT>;
    t[442] = OpSptext;
    t[449] = OpParameter<0>;
    t[450] = OpParameter<1>;
    t[451] = OpParameter<2>;
    t[452] = OpParameter<3>;
    t[453] = OpParameter<4>;
    t[454] = OpParameter<5>;
    t[455] = OpParameter<6>;
    t[456] = OpCuboidField<0, KPLREF_RW_LONG>;
    t[457] = OpCuboidField<4, KPLREF_RW_LONG>;
    t[458] = OpCuboidField<8, KPLREF_RW_LONG>;
    t[459] = OpCuboidField<12, KPLREF_RW_LONG>;
    t[460] = OpCuboidField<16, KPLREF_RW_LONG>;
    t[461] = OpCuboidField<20, KPLREF_RW_LONG>;
    t[462] = OpCuboidField<24, KPLREF_RO_LONG>;
    t[463] = OpCuboidField<28, KPLREF_RO_LONG>;
    t[464] = OpCuboidField<32, KPLREF_RO_LONG>;
    t[465] = OpCuboidField<36, KPLREF_RO_LONG>;
    t[466] = OpCuboidField<40, KPLREF_RO_LONG>;
    t[467] = OpCuboidField<44, KPLREF_RO_LONG>;
    t[468] = KplRecordFieldOp<ATTR_INITIAL_SIZE, 4, KPLREF_RO_LONG>;
    t[469] = KplRecordFieldOp<ATTR_INITIAL_SIZE, 8, KPLREF_RO_LONG>;
    t[470] = KplRecordFieldOp<ATTR_INITIAL_SIZE, 12, KPLREF_RO_LONG>;
    t[472] = KplRecordFieldOp<ATTR_INITIAL_POSITION, 4, KPLREF_RO_LONG>;
    t[473] = KplRecordFieldOp<ATTR_INITIAL_POSITION, 8, KPLREF_RO_LONG>;
    t[474] = KplRecordFieldOp<ATTR_INITIAL_POSITION, 12, KPLREF_RO_LONG>;
    t[475] = OpInitialPosition;
}
