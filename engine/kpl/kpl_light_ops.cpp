// Lights and fog: references to the fields of an object's light source,
// switching it on and off, its colour in three colour models (RGB, CMY,
// HSV), relighting the world, the ambient light level and colour, and the
// fog colour and distances of the active environment record.
#include <algorithm>

#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/world_db.h"
#include "engine/kpl/kpl_builtins.h"
#include "engine/kpl/kpl_local.h"
#include "engine/run/transform.h"

namespace {

// ---- colour models -------------------------------------------------------------------------------------
enum ColourModel : int32_t { kRgb = 0, kCmy = 1, kHsv = 2 };

// Components in the model's order, held as 32-bit integers because AssignColour hands the array
// straight to KplAssignEach as KPLTYPE_INT values.
struct Colour {
    int32_t c[3];
};

// The stored RGB bytes in the model; (0, 0, 0) for an unknown model.
Colour FromRgb(const uint8_t rgb[3], int32_t model) {
    int32_t r = rgb[0], g = rgb[1], b = rgb[2];
    switch (model) {
        case kRgb: return {{r, g, b}};
        case kCmy: return {{255 - r, 255 - g, 255 - b}};
        case kHsv: {
            int32_t v = std::max({r, g, b}), d = v - std::min({r, g, b});
            // Black has v = 0, so the test avoids dividing by zero. For other colours s is 0
            // exactly when all three bytes are equal, because d >= 1 and v <= 255 give at least 1.
            int32_t s = v == 0 ? 0 : d * 255 / v;
            int32_t h = 0;
            // A grey has no hue and keeps h = 0; the test also keeps d = 0 out of the divisions
            // below.
            if (s != 0) {
                if (r == v) {
                    // Each sixth of the colour circle spans 255 units here. With red largest the
                    // result lies in -255..255, negative when blue exceeds green.
                    h = (v - b) * 255 / d - (v - g) * 255 / d;
                } else {
                    int32_t t = (v - r) * 255 / d;
                    // The offsets 510 and 1020 centre the results on green and blue, two and four
                    // sixths round the circle. Pure green gives 255 - 255 + 510 = 510, which
                    // becomes hue 85.
                    h = g == v ? t - (v - b) * 255 / d + 510 : (v - g) * 255 / d - t + 1020;
                }
            }
            // Dividing by 6 brings the circle to one byte, and the mask wraps negative hues:
            // magenta (255, 0, 255) has h = -255, then -42, then 214.
            return {{(h / 6) & 0xFF, s, v}};
        }
        default: return {{0, 0, 0}};
    }
}

// (a, b, c) of the model (each kept as its low 8 bits) as RGB bytes; false
// for an unknown model.
bool ToRgb(int32_t model, int32_t a, int32_t b, int32_t c, uint8_t rgb[3]) {
    // Out-of-range arguments wrap instead of failing: 256 becomes 0 and -1 becomes 255. The HSV
    // case relies on this, since a hue of at most 255 keeps the sector within the table's six
    // rows.
    a &= 0xFF, b &= 0xFF, c &= 0xFF;
    switch (model) {
        case kRgb: rgb[0] = uint8_t(a), rgb[1] = uint8_t(b), rgb[2] = uint8_t(c); return true;
        case kCmy: rgb[0] = uint8_t(255 - a), rgb[1] = uint8_t(255 - b), rgb[2] = uint8_t(255 - c); return true;
        case kHsv: {
            int32_t sector = a / 43, f = a % 43;  // sector 5 holds 41 hues
            // p is the lowest component, q falls and t rises as f moves through the sector.
            // Integer division loses a little, so a round trip is not exact: pure green is read as
            // (85, 255, 255), which gives sector 1, f = 42, q = 6 and is stored as (6, 255, 0).
            int32_t p = c * (255 - b) / 255;
            int32_t q = c * (255 - b * f / 43) / 255;
            int32_t t = c * (255 - b * (43 - f) / 43) / 255;
            const int32_t table[6][3] = {{c, t, p}, {q, c, p}, {p, c, t}, {p, q, c}, {t, p, c}, {c, p, q}};
            for (int i = 0; i < 3; ++i) rgb[i] = uint8_t(table[sector][i]);
            return true;
        }
        default: return false;
    }
}

// Assigns the colour at `rgb` in the model; 0, 0, 0 when there is none.
void AssignColour(const KplEntry vars[3], const uint8_t* rgb, int32_t model) {
    // Without a source colour the model is not consulted, so the variables get zeros even for CMY,
    // where black would read as 255, 255, 255.
    Colour c = rgb ? FromRgb(rgb, model) : Colour{{0, 0, 0}};
    KplAssignEach(vars, c.c, 3, KPLTYPE_INT);
}

// Stores (a, b, c) of the model at `rgb` as RGB (null: nowhere).
void StoreColour(uint8_t* rgb, int32_t model, const int32_t v[3]) {
    uint8_t out[3];
    // The conversion goes through a local buffer, so an unknown model or a status that is no
    // longer positive leaves the stored colour untouched.
    if (rgb && gKplStatus > 0 && ToRgb(model, v[0], v[1], v[2], out)) std::copy(out, out + 3, rgb);
}

// The last argument lies on top of the stack, so the components come off in reverse. The model
// lies beneath them and must be popped afterwards.
void PopComponents(int32_t v[3]) {
    v[2] = KplPopInt();
    v[1] = KplPopInt();
    v[0] = KplPopInt();
}

// ---- light sources --------------------------------------------------------------------------------------
// LIGHT_SOURCE fields.
enum : int32_t {
    // Byte offsets from the start of the record. The current colour takes bytes 58..60 and the
    // initial one 61..63; LS_COLOURS_END is one past the latter.
    LS_FLAGS = 12,
    LS_COLOUR = 58,
    LS_INITIAL_COLOUR = 61,
    LS_COLOURS_END = 64,
};
constexpr uint16_t kLightInitiallyOn = 0x4000;

// The object's light source when it holds the field [offset, offset + size).
uint8_t* LightWith(uint8_t* rec, int32_t offset, int32_t size) {
    // A record may be shorter than the field asked for, so its stated length decides: the current
    // colour needs at least 61 bytes, the initial colour 64. A null record passes through as null,
    // which lets callers make a single test.
    return rec && LoadU16(rec, ATTRHEAD_LENGTH) >= offset + size ? rec : nullptr;
}

// Changes only the LIGHT_ON bit and writes the rest of the flag word back as it was; an object
// without a usable light source is left alone.
template <bool on>
void OpSwitch() {
    if (uint8_t* rec = LightWith(ObjectArgument(ATTR_LIGHT_SOURCE), LS_FLAGS, 2)) {
        uint16_t flags = LoadU16(rec, LS_FLAGS);
        StoreU16(rec, LS_FLAGS, on ? uint16_t(flags | LIGHT_ON) : uint16_t(flags & ~LIGHT_ON));
    }
}

// Pushes a result in every case, false when the record is missing or too short, so the stack depth
// does not depend on the object.
template <uint16_t bit>
void OpIsOn() {
    uint8_t* rec = LightWith(ObjectArgument(ATTR_LIGHT_SOURCE), LS_FLAGS, 2);
    KplPushBool(rec && (LoadU16(rec, LS_FLAGS) & bit));
}

// Takes the arguments from the top down: variables, model, object. The test of `ok` comes after
// all of them, so a bad variable does not leave the model on the stack.
void OpGetlscol() {
    KplEntry vars[3];
    bool ok = PopKplVariables(vars, 3);
    int32_t model = KplPopInt();
    uint8_t* rec = LightWith(ObjectArgument(ATTR_LIGHT_SOURCE), LS_COLOUR, 3);
    if (ok && gKplStatus > 0) AssignColour(vars, rec ? rec + LS_COLOUR : nullptr, model);
}

// A missing record becomes a null target, which StoreColour ignores after the arguments have been
// taken.
void OpSetlscol() {
    int32_t v[3];
    PopComponents(v);
    int32_t model = KplPopInt();
    uint8_t* rec = LightWith(ObjectArgument(ATTR_LIGHT_SOURCE), LS_COLOUR, 3);
    StoreColour(rec ? rec + LS_COLOUR : nullptr, model, v);
}

// Requiring the initial colour to fit also covers the current one, which lies directly before it;
// the two ranges do not overlap.
void OpReslscol() {
    if (uint8_t* rec = LightWith(ObjectArgument(ATTR_LIGHT_SOURCE), LS_INITIAL_COLOUR, 3))
        std::copy(rec + LS_INITIAL_COLOUR, rec + LS_COLOURS_END, rec + LS_COLOUR);
}

// Bakes the lighting of the world's object tree into the objects' colours.
void OpRelight() {
    // The block must hold at least the chunk header and one object header, because the address
    // passed on is that of the first object, just past the chunk header.
    if (gWorldBlock && gWorldBlockUsed >= kChunkHeaderSize + OBJ_HEADER_SIZE) RelightWorld(gWorldBlock + kChunkHeaderSize, 0);
}

// ---- ambient light and fog ----------------------------------------------------------------------------------
// Environment record fields: ENV_... (engine/core/config.h).
static_assert(kEnvironmentSize >= ENV_AMBIENT_INITIAL + 4);

// Null when no environment is active: the colour getters then assign zeros and the setters store
// nothing.
uint8_t* EnvironmentAt(int32_t offset) { return gEnvironment ? gEnvironment + offset : nullptr; }

// These two refer to one-byte globals rather than to fields of gEnvironment, so they do not depend
// on an active environment.
void OpAmbient() { PushKplFieldReference(&gAmbientLight, 1, KPLREF_RW_UCHAR); }
void OpInitialAmbient() { PushKplFieldReference(&gInitialAmbientLight, 1, KPLREF_RO_UCHAR); }

template <int32_t offset>
void OpGetEnvironmentColour() {
    KplEntry vars[3];
    bool ok = PopKplVariables(vars, 3);
    int32_t model = KplPopInt();
    if (ok && gKplStatus > 0) AssignColour(vars, EnvironmentAt(offset), model);
}

// Writes three bytes only; the fourth byte of the colour field, which the reset opcodes do copy,
// stays as it was.
template <int32_t offset>
void OpSetEnvironmentColour() {
    int32_t v[3];
    PopComponents(v);
    int32_t model = KplPopInt();
    StoreColour(EnvironmentAt(offset), model, v);
}

// The destination must not begin inside the source range, as std::copy requires.
void CopyEnvironment(int32_t from, int32_t to, int32_t bytes) {
    if (gEnvironment) std::copy(gEnvironment + from, gEnvironment + from + bytes, gEnvironment + to);
}

void OpResamb() { CopyEnvironment(ENV_AMBIENT_INITIAL, ENV_AMBIENT, 4); }

// Restores the current values that opcodes 733 and 737..739 let a program change; the initial
// fields are only read.
void OpResfog() {
    CopyEnvironment(ENV_FOG_COLOUR_INITIAL, ENV_FOG_COLOUR, 4);
    CopyEnvironment(ENV_FOG_START_INITIAL, ENV_FOG_START, 4);
    CopyEnvironment(ENV_FOG_END_INITIAL, ENV_FOG_END, 4);
    CopyEnvironment(ENV_FOG_DENSITY_INITIAL, ENV_FOG_DENSITY, 4);
}

// The size is fixed at 4 bytes, so the tag has to name a four-byte type; it also decides whether
// the program may write the field.
template <int32_t offset, int16_t tag>
void OpEnvironmentField() {
    PushKplFieldReference(EnvironmentAt(offset), 4, tag);
}

}  // namespace

// The index into `t` is the opcode, so the table needs at least 743 entries. Initial values are
// installed with read-only tags, their current counterparts with writable ones.
void InstallKplLightBuiltins(KplHandler* t) {
    // LIGHT_SOURCE: brightness +4 (initial +8), offsets +14 (+26), directions
    // +38 (+44), beam +50 (+52), dispersion +54 (+56), beam edge +64 (+66).
    t[574] = KplRecordFieldOp<ATTR_LIGHT_SOURCE, 64, KPLREF_RW_USHORT>;
    t[575] = KplRecordFieldOp<ATTR_LIGHT_SOURCE, 66, KPLREF_RO_USHORT>;
    t[576] = KplRecordFieldOp<ATTR_LIGHT_SOURCE, 4, KPLREF_RW_LONG>;
    t[577] = KplRecordFieldOp<ATTR_LIGHT_SOURCE, 8, KPLREF_RO_LONG>;
    t[578] = OpAmbient;
    t[579] = OpInitialAmbient;
    t[580] = KplRecordFieldOp<ATTR_LIGHT_SOURCE, 50, KPLREF_RW_USHORT>;
    t[581] = KplRecordFieldOp<ATTR_LIGHT_SOURCE, 52, KPLREF_RO_USHORT>;
    t[582] = KplRecordFieldOp<ATTR_LIGHT_SOURCE, 54, KPLREF_RW_USHORT>;
    t[583] = KplRecordFieldOp<ATTR_LIGHT_SOURCE, 56, KPLREF_RO_USHORT>;
    t[584] = KplRecordFieldOp<ATTR_LIGHT_SOURCE, 14, KPLREF_RW_LONG>;
    t[585] = KplRecordFieldOp<ATTR_LIGHT_SOURCE, 18, KPLREF_RW_LONG>;
    t[586] = KplRecordFieldOp<ATTR_LIGHT_SOURCE, 22, KPLREF_RW_LONG>;
    t[587] = KplRecordFieldOp<ATTR_LIGHT_SOURCE, 26, KPLREF_RO_LONG>;
    t[588] = KplRecordFieldOp<ATTR_LIGHT_SOURCE, 30, KPLREF_RO_LONG>;
    t[589] = KplRecordFieldOp<ATTR_LIGHT_SOURCE, 34, KPLREF_RO_LONG>;
    t[590] = KplRecordFieldOp<ATTR_LIGHT_SOURCE, 38, KPLREF_RW_ANGLE>;
    t[591] = KplRecordFieldOp<ATTR_LIGHT_SOURCE, 40, KPLREF_RW_ANGLE>;
    t[592] = KplRecordFieldOp<ATTR_LIGHT_SOURCE, 42, KPLREF_RW_ANGLE>;
    t[593] = KplRecordFieldOp<ATTR_LIGHT_SOURCE, 44, KPLREF_RO_ANGLE>;
    t[594] = KplRecordFieldOp<ATTR_LIGHT_SOURCE, 46, KPLREF_RO_ANGLE>;
    t[595] = KplRecordFieldOp<ATTR_LIGHT_SOURCE, 48, KPLREF_RO_ANGLE>;
    t[596] = OpGetlscol;
    t[597] = OpSetlscol;
    t[598] = OpSwitch<true>;
    t[599] = OpSwitch<false>;
    t[600] = OpRelight;
    // Gives the whole flag word, so a program can also change bits that opcodes 598 and 599
    // preserve, kLightInitiallyOn among them.
    t[601] = KplRecordFieldOp<ATTR_LIGHT_SOURCE, LS_FLAGS, KPLREF_RW_USHORT>;
    t[602] = OpReslscol;
    t[603] = OpIsOn<LIGHT_ON>;
    t[604] = OpIsOn<kLightInitiallyOn>;
    t[723] = OpGetEnvironmentColour<ENV_AMBIENT>;
    t[724] = OpGetEnvironmentColour<ENV_AMBIENT_INITIAL>;
    t[725] = OpSetEnvironmentColour<ENV_AMBIENT>;
    t[726] = OpResamb;
    t[731] = OpGetEnvironmentColour<ENV_FOG_COLOUR>;
    t[732] = OpGetEnvironmentColour<ENV_FOG_COLOUR_INITIAL>;
    t[733] = OpSetEnvironmentColour<ENV_FOG_COLOUR>;
    t[734] = OpResfog;
    // Each initial value sits three opcodes after its current one: 737 and 740 are the fog start,
    // 739 and 742 the density.
    t[737] = OpEnvironmentField<ENV_FOG_START, KPLREF_RW_LONG>;
    t[738] = OpEnvironmentField<ENV_FOG_END, KPLREF_RW_LONG>;
    t[739] = OpEnvironmentField<ENV_FOG_DENSITY, KPLREF_RW_LONG>;
    t[740] = OpEnvironmentField<ENV_FOG_START_INITIAL, KPLREF_RO_LONG>;
    t[741] = OpEnvironmentField<ENV_FOG_END_INITIAL, KPLREF_RO_LONG>;
    t[742] = OpEnvironmentField<ENV_FOG_DENSITY_INITIAL, KPLREF_RO_LONG>;
}
