// Display state, text output, the palette, instruments and the current view's
// camera: frame rate, option words, detail, background and horizon colours,
// the scaled clock and the time scale, the depth and fog modes of the
// environment record, the world's messages, the print window's ring of ten
// lines, the working palette (set, fill, rotate, restore, read, fade, select),
// the instrument variables and records of the views, viewpoints, and the
// fields of the working view.
//
// Most of these hand out a reference to an engine field, so that one keyword
// both reads and assigns; every such field lies on the arena's static page or
// in an engine block.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/world_clock.h"
#include "engine/core/engine_state.h"
#include "engine/core/hierarchy.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"
#include "engine/kpl/kpl_builtins.h"
#include "engine/kpl/kpl_local.h"
#include "engine/run/background.h"
#include "engine/run/beholder.h"
#include "engine/run/dynamics.h"
#include "engine/storage/chunk_file.h"
#include "engine/storage/component_loaders.h"
#include "platform/clock.h"

namespace {

inline void Fail(int16_t status) { gKplStatus = status; }

// ---- display state ------------------------------------------------------------------------------
void OpFrmrate() {
    // A frame shorter than the clock can measure counts as one millisecond.
    float ms = float(std::max<int32_t>(gFrameMilliseconds, 1));
    KplPush(KPLTYPE_FLOAT, KplFloatToBits(1000.0f / ms));
}

void OpDisopts() { PushKplFieldReference(&gWorldConfigFlags, 4, KPLREF_RW_LONG); }
void OpSetvtype() { SelectViewType(KplPopInt()); }
void OpBufclr() { PushKplFieldReference(&gBackgroundMode, 1, KPLREF_RW_UCHAR); }
void OpDetail() { PushKplFieldReference(&gDetailLevel, 2, KPLREF_RW_SHORT); }
void OpSkycol() { PushKplFieldReference(&gHorizonSkyColour, 1, KPLREF_RW_UCHAR); }
void OpGndcol() { PushKplFieldReference(&gHorizonGroundColour, 1, KPLREF_RW_UCHAR); }
void OpTimewarp() { PushKplFieldReference(&gTimeScale, 2, KPLREF_RW_USHORT); }

// The scaled run-time clock: it advances by the real time between two calls
// (1000 ms before the first), times the time scale / 256.
int32_t& gScaledClock = ArenaStatic<int32_t>();
bool gScaledClockStarted;
uint32_t gScaledClockLast;

void OpVrtime() {
    uint32_t now = MonotonicMs();
    if (gTimingDeviceStatus) gTimingDeviceStatus->milliseconds = int32_t(now);
    int64_t elapsed = gScaledClockStarted ? int64_t(uint32_t(now - gScaledClockLast)) : 1000;
    gScaledClockStarted = true;
    gScaledClockLast = now;
    if (gTimeScale != 256) elapsed = elapsed * gTimeScale / 256;
    gScaledClock = int32_t(uint32_t(gScaledClock) + uint32_t(elapsed));
    PushKplFieldReference(&gScaledClock, 4, KPLREF_RW_LONG);
}

// ---- the environment record's modes -------------------------------------------------------------------
constexpr uint32_t kDepthModeMask = 0x03;
constexpr uint32_t kFogModeMask = 0x30;
constexpr int kFogModeShift = 4;

void OpExflags() { PushKplFieldReference(gEnvironment, 4, KPLREF_RW_LONG); }
void OpGetzmode() { KplPushInt(gEnvironment ? int32_t(LoadU32(gEnvironment, ENV_OPTIONS) & kDepthModeMask) : 3); }
void OpGetfmode() { KplPushInt(gEnvironment ? int32_t((LoadU32(gEnvironment, ENV_OPTIONS) & kFogModeMask) >> kFogModeShift) : 0); }

template <uint32_t mask, int shift>
void OpSetMode() {
    int32_t mode = KplPopInt();
    if (!gEnvironment || mode < 0 || mode > 3) return;
    StoreU32(gEnvironment, ENV_OPTIONS, (LoadU32(gEnvironment, ENV_OPTIONS) & ~mask) | (uint32_t(mode) << shift));
}

// ---- world messages ---------------------------------------------------------------------------------
// message(n): world message n (1..200) as a read-only text, the null text
// otherwise.
void OpMessage() {
    int32_t n = KplPopInt();
    const char* text = n >= 1 && n <= kWorldMessageCount ? gWorldMessageTable[n - 1] : nullptr;
    if (!text || !ArenaContains(text)) return KplPush(KPLTYPE_STRING, 0);
    KplNoteEngineField(const_cast<char*>(text), int32_t(std::strlen(text)) + 1, 0);
    KplPush(KPLTYPE_STRING, int32_t(RefOf(text)));
}

// ---- the print window ---------------------------------------------------------------------------------
constexpr int32_t kPrintLines = 10;
constexpr int32_t kPrintLineSize = 40;
constexpr int32_t kPrintWidth = kPrintLineSize - 1;
char gPrintRing[kPrintLines][kPrintLineSize];
int32_t gPrintLine;

// The line is padded with blanks to its width, the window's line pointers
// are rebuilt from the oldest line to the newest, and the next line becomes
// current.
void FinishPrintLine(const std::string& text) {
    char* line = gPrintRing[gPrintLine];
    size_t n = std::min<size_t>(text.size(), kPrintWidth);
    std::memcpy(line, text.data(), n);
    std::memset(line + n, ' ', size_t(kPrintWidth) - n);
    line[kPrintWidth] = 0;
    for (int32_t i = 0; i < kPrintLines; ++i) gKplPrintLines[i] = gPrintRing[(gPrintLine + 1 + i) % kPrintLines];
    gKplPrintPending = 1;
    gPrintLine = (gPrintLine + 1) % kPrintLines;
}

std::string FormatValue(KplEntry e) {
    const char* prefix = (e.tag & kKplTagUnsignedBit) ? Msg(MSG_PRINT_UNSIGNED) : "";
    int32_t tag = e.tag & ~(kKplTagReferenceBit | kKplTagUnsignedBit);
    int32_t v = e.value;
    switch (tag) {
        case KPLTYPE_INT: return FormatChecked(Msg(MSG_PRINT_INTEGER), {v, v});
        case KPLTYPE_OBJNUM: return FormatChecked(Msg(MSG_PRINT_OBJECT), {v});
        case KPLTYPE_FIXED: return FormatChecked(Msg(MSG_PRINT_FIXED), {v / 65536.0});
        case KPLTYPE_FLOAT: {
            double f = KplBitsToFloat(v);
            bool plain = f == 0.0 || (std::fabs(f) >= 0.001 && std::fabs(f) < 10000000.0);
            return FormatChecked(Msg(plain ? MSG_PRINT_FLOAT : MSG_PRINT_FLOAT_WIDE), {f});
        }
        default: break;
    }
    int32_t storage = tag & 7;
    if (storage <= KPLSTORE_FLOAT) {
        switch (tag & ~7) {
            case 0x40: return FormatChecked(Msg(MSG_PRINT_POINTER + storage), {prefix, v});
            case 0xC0: return FormatChecked(Msg(MSG_PRINT_POINTER_POINTER + storage), {prefix, v});
            case 0x50: return FormatChecked(Msg(MSG_PRINT_NULL_POINTER + storage), {prefix});
            case 0xD0:
                return FormatChecked(Msg(storage == 0 ? MSG_PRINT_NULL_POINTER : MSG_PRINT_NULL_POINTER_POINTER + storage),
                                     {prefix});
            default: break;
        }
    }
    return FormatChecked(Msg(MSG_PRINT_OTHER), {int32_t(e.tag), v});
}

void OpPrint() { FinishPrintLine(FormatValue(KplPopRaw())); }

// printstr(text): left-justified in 32 characters; nothing once the run ended.
void OpPrintstr() {
    Ref32 p = PopKplString();
    if (gKplStatus <= 0) return;
    std::string text;
    if (p == 0) {
        text = FormatChecked(Msg(MSG_PRINT_POINTER), {"", 0});
    } else {
        if (!KplReadText(p, &text)) return;
        text = FormatChecked("%-32s", {text.c_str()});
    }
    FinishPrintLine(text);
}

// ---- the palette -------------------------------------------------------------------------------------
constexpr int32_t kPaletteEntries = 256;
constexpr int32_t kPaletteBytes = 3 * kPaletteEntries;
constexpr int32_t kPaletteRecordHead = 4;
constexpr int16_t kRgbPaletteKind = 0;
constexpr int32_t kHueSector = 43;

enum ColourMode : int32_t { kRgb = 0, kComplement = 1, kHsv = 2 };

bool InPalette(int32_t i) { return i >= 0 && i < kPaletteEntries; }

void MarkPaletteDirty(int32_t first, int32_t last) {
    gPaletteDirtyFirst = uint8_t(std::min<int32_t>(gPaletteDirtyFirst, first));
    gPaletteDirtyLast = uint8_t(std::max<int32_t>(gPaletteDirtyLast, last));
}

// Hue (six sectors of 43), saturation and value to red, green and blue.
void HsvToRgb(int32_t h, int32_t s, int32_t v, uint8_t rgb[3]) {
    int32_t sector = h / kHueSector, f = h - sector * kHueSector;
    int32_t p = v * (255 - s) / 255;
    int32_t q = v * (255 - s * f / kHueSector) / 255;
    int32_t t = v * (255 - s * (kHueSector - f) / kHueSector) / 255;
    const int32_t table[6][3] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
    for (int i = 0; i < 3; ++i) rgb[i] = uint8_t(table[sector][i]);
}

// The inverse: hue 0..255, saturation, value.
void RgbToHsv(const uint8_t rgb[3], int32_t hsv[3]) {
    int32_t r = rgb[0], g = rgb[1], b = rgb[2];
    int32_t hi = std::max({r, g, b}), lo = std::min({r, g, b}), delta = hi - lo;
    int32_t h = 0;
    if (delta > 0) {
        if (hi == r)
            h = g >= b ? kHueSector * (g - b) / delta : 6 * kHueSector + kHueSector * (g - b) / delta;
        else if (hi == g)
            h = 2 * kHueSector + kHueSector * (b - r) / delta;
        else
            h = 4 * kHueSector + kHueSector * (r - g) / delta;
    }
    hsv[0] = std::min(h, 255);
    hsv[1] = hi ? 255 * delta / hi : 0;
    hsv[2] = hi;
}

// The colour setpal and setpals store: each component is taken as its low
// byte. False for a mode that changes nothing.
bool ColourFor(int32_t mode, int32_t a, int32_t b, int32_t c, uint8_t rgb[3]) {
    uint8_t in[3] = {uint8_t(a), uint8_t(b), uint8_t(c)};
    switch (mode) {
        case kRgb: std::memcpy(rgb, in, 3); return true;
        case kComplement: for (int i = 0; i < 3; ++i) rgb[i] = uint8_t(255 - in[i]); return true;
        case kHsv: HsvToRgb(in[0], in[1], in[2], rgb); return true;
        default: return false;
    }
}

// Stores one colour into entries first..last of the working palette.
void FillPalette(int32_t first, int32_t last, int32_t mode, int32_t a, int32_t b, int32_t c) {
    uint8_t rgb[3];
    if (!gPaletteRgb || last < first || !ColourFor(mode, a, b, c, rgb)) return;
    for (int32_t i = first; i <= last; ++i) std::memcpy(gPaletteRgb + 3 * i, rgb, 3);
    MarkPaletteDirty(first, last);
}

void OpSetpal() {
    int32_t c = KplPopInt(), b = KplPopInt(), a = KplPopInt(), mode = KplPopInt(), index = KplPopInt();
    if (gKplStatus <= 0) return;
    if (!InPalette(index)) return Fail(KPLERR_NOT_REFERENCE);
    FillPalette(index, index, mode, a, b, c);
}

// setpals: a last index beyond the palette stops at its last entry.
void OpSetpals() {
    int32_t c = KplPopInt(), b = KplPopInt(), a = KplPopInt(), mode = KplPopInt();
    int32_t last = KplPopInt(), first = KplPopInt();
    if (gKplStatus <= 0) return;
    if (!InPalette(first)) return Fail(KPLERR_NOT_REFERENCE);
    FillPalette(first, std::min(last, kPaletteEntries - 1), mode, a, b, c);
}

// A range of the palette: both ends must be entries (-12); false for an
// empty range.
bool PaletteRange(int32_t first, int32_t last) {
    if (gKplStatus <= 0) return false;
    if (!InPalette(first) || !InPalette(last)) {
        Fail(KPLERR_NOT_REFERENCE);
        return false;
    }
    return gPaletteRgb && first <= last;
}

// rotpals(n, first, last): n > 0 moves the entries towards first.
void OpRotpals() {
    int32_t last = KplPopInt(), first = KplPopInt(), n = KplPopInt();
    if (!PaletteRange(first, last)) return;
    int32_t count = last - first + 1;
    int32_t shift = int32_t(((int64_t(n) % count) + count) % count);
    uint8_t* base = gPaletteRgb + 3 * first;
    std::rotate(base, base + 3 * shift, base + 3 * count);
    MarkPaletteDirty(first, last);
}

// The n-th RGB palette record of the palette block (from 0), or null.
const uint8_t* PaletteRecord(int32_t n) {
    uint8_t* block = gPaletteBlock;
    int32_t used = gPaletteBlockUsed;
    if (!block || n < 0) return nullptr;
    int32_t seen = 0;
    for (int32_t at = kChunkHeaderSize; used - at >= kPaletteRecordHead;) {
        int16_t kind = LoadI16(block, at);
        int32_t length = LoadU16(block, at + 2);
        if (kind < 0 || length < kPaletteRecordHead || length > used - at) break;
        if (kind == kRgbPaletteKind && seen++ == n)
            return length - kPaletteRecordHead >= kPaletteBytes ? block + at + kPaletteRecordHead : nullptr;
        at += length;
    }
    return nullptr;
}

// respals(first, last): back from the saved palette, the palette selected last.
void OpRespals() {
    int32_t last = KplPopInt(), first = KplPopInt();
    if (!PaletteRange(first, last)) return;
    const uint8_t* saved = PaletteRecord(gPaletteNumber);
    if (!saved) return;
    std::memcpy(gPaletteRgb + 3 * first, saved + 3 * first, size_t(3 * (last - first + 1)));
    MarkPaletteDirty(first, last);
}

void OpGetpal() {
    KplEntry vars[3];
    if (!PopKplVariables(vars, 3)) return;
    int32_t mode = KplPopInt(), index = KplPopInt();
    if (gKplStatus <= 0) return;
    if (!InPalette(index)) return Fail(KPLERR_NOT_REFERENCE);
    if (!gPaletteRgb) return;
    const uint8_t* rgb = gPaletteRgb + 3 * index;
    int32_t values[3] = {rgb[0], rgb[1], rgb[2]};
    if (mode == kComplement)
        for (int32_t& v : values) v = 255 - v;
    else if (mode == kHsv)
        RgbToHsv(rgb, values);
    KplAssignEach(vars, values, 3, KPLTYPE_INT);
}

// fadepal(from, to, percent): palettes numbered from 1, 0 or less the
// working palette; the percentage is held to 0..100.
void OpFadepal() {
    int32_t percent = KplPopInt(), to = KplPopInt(), from = KplPopInt();
    if (gKplStatus <= 0 || !gPaletteRgb) return;
    uint8_t working[kPaletteBytes];
    std::memcpy(working, gPaletteRgb, sizeof working);
    const uint8_t* a = from <= 0 ? working : PaletteRecord(from - 1);
    const uint8_t* b = to <= 0 ? working : PaletteRecord(to - 1);
    if (!a || !b) return;
    percent = std::clamp(percent, 0, 100);
    for (int32_t i = 0; i < kPaletteBytes; ++i) gPaletteRgb[i] = uint8_t(a[i] + (b[i] - a[i]) * percent / 100);
    int32_t kept = percent < 50 ? from : to;
    if (kept >= 1) gPaletteNumber = kept - 1;
    MarkPaletteDirty(0, kPaletteEntries - 1);
}

// Script numbers count from 1: n - 1, wrapping like the language's integers.
int32_t FromOne(int32_t n) { return int32_t(uint32_t(n) - 1u); }

void OpPalette() { SelectPalette(FromOne(KplPopInt())); }
void OpPaletteQuery() { KplPushInt(gPaletteNumber + 1); }

// ---- instruments -----------------------------------------------------------------------------------
// Calls f(record) for every instrument record of the views of the chain from
// the main view; f returns false to stop.
template <typename F>
void ForEachChainInstrument(F f) {
    int32_t n = gMainViewNumber;
    for (int32_t steps = 0; steps < kMaxViews; ++steps) {
        uint8_t* v = ViewRecord(n);
        if (!v) return;
        int32_t count = ViewInstrumentCount(v);
        for (int32_t i = 0; i < count; ++i)
            if (!f(v + VIEWREC_INSTRUMENTS + kInstrumentRecordSize * i)) return;
        n = LoadI16(v, VIEWREC_NEXT);
    }
}

// Instrument variable n (from 1) as an index, -1 outside 1..100.
int32_t InstrumentVariable(int32_t n) { return n >= 1 && n <= kInstrumentCount ? n - 1 : -1; }

bool BoundTo(const uint8_t* record, int32_t variable) {
    return LoadU16(record, INSTR_KIND) != INSTRUMENT_NONE && LoadU16(record, INSTR_VARIABLE) == variable;
}

void OpInstr() {
    int32_t variable = InstrumentVariable(KplPopInt());
    int16_t tag = 0;
    if (variable >= 0)
        ForEachChainInstrument([&](const uint8_t* r) {
            if (!BoundTo(r, variable)) return true;
            tag = LoadU16(r, INSTR_KIND) == INSTRUMENT_TEXT ? KPLREF_STRING_VARIABLE : KPLREF_RW_LONG;
            return false;
        });
    if (!tag) return KplPush(KPLREF_RW_LONG, 0);
    PushKplFieldReference(&gInstrumentVariables[variable], 4, tag);
}

void OpIns2() {
    int32_t variable = InstrumentVariable(KplPopInt());
    PushKplFieldReference(variable >= 0 ? &gInstrumentStyles[variable] : nullptr, 4, KPLREF_RW_LONG);
}

// update(n): the instruments bound to the variable take a style they do not
// show, so that the next update draws them.
void OpUpdate() {
    int32_t variable = InstrumentVariable(KplPopInt());
    if (variable < 0) return;
    ForEachChainInstrument([&](uint8_t* r) {
        if (BoundTo(r, variable)) StoreU32(r, INSTR_STYLE, gInstrumentStyles[variable] + 1);
        return true;
    });
}

// insx .. insh(n): a field of the current view's instrument n (from 1).
template <int32_t field>
void OpInstrumentField() {
    int32_t n = KplPopInt();
    uint8_t* v = ViewRecord(gCurrentViewNumber);
    bool inside = v && n >= 1 && n <= ViewInstrumentCount(v);
    PushKplFieldReference(inside ? v + VIEWREC_INSTRUMENTS + kInstrumentRecordSize * (n - 1) + field : nullptr, 2,
                          KPLREF_RO_SHORT);
}

void OpUpdcons() { UpdateConsoles(gMainViewNumber, 1); }

// ---- viewpoints ---------------------------------------------------------------------------------------
enum : int32_t {
    VIEWPOINT_LENGTH = 0,
    VIEWPOINT_OBJECT = 2,   // the object it is attached to; -1: no path
    VIEWPOINT_CONTROL = 4,
};

int32_t UserViewpoint() {
    return gCurrentUser >= 0 && gCurrentUser < kViewSlots ? gViewViewpoints[gCurrentUser] : -1;
}

void OpGetvp() { KplPushInt(UserViewpoint() + 1); }

void OpSetvp() {
    int32_t n = FromOne(KplPopInt());
    if (gKplStatus <= 0) return;
    GoToViewpoint(n);
    if (gEditorKind != EDITOR_BEHOLDER || gCurrentUser != gLocalUser) return;
    const uint8_t* vp = ViewpointRecord(LoadI16(gCurrentView, VIEWREC_VIEWPOINT));
    if (vp && LoadI16(vp, VIEWPOINT_OBJECT) != -1) StepViewPath();
}

template <int32_t field>
void OpViewpointField() {
    uint8_t* vp = ViewpointRecord(UserViewpoint());
    bool inside = vp && LoadU16(vp, VIEWPOINT_LENGTH) >= field + 2;
    PushKplFieldReference(inside ? vp + field : nullptr, 2, KPLREF_RO_SHORT);
}

// vinside(obj): the eye carried down the object's parent chain from the root
// and compared with the object's box.
bool EyeInside(uint32_t object) {
    int64_t eye[3];
    for (int i = 0; i < 3; ++i) eye[i] = LoadI32(gCurrentView, size_t(VIEWREC_EYE + 4 * i));
    return KplPointInsideObject(eye, object);
}

void OpVinside() {
    int32_t object;
    ObjectArgumentNumbered(ATTR_STANDARD, &object);
    KplPushInt(object >= 0 && EyeInside(uint32_t(object)) ? 1 : 0);
}

// ---- the working view -------------------------------------------------------------------------------
template <int32_t offset, int32_t size, int16_t tag>
void OpViewField() {
    PushKplFieldReference(gCurrentView + offset, size, tag);
}

// vtype: the name (16 bytes from +16) of the selected view type's entry.
constexpr int32_t kViewTypeName = 16;
constexpr int32_t kViewTypeNameSize = 16;

void OpVtype() {
    uint8_t* payload = gViewTypeNumber >= 0 ? gViewTypeEntry : nullptr;
    int32_t length = payload && ArenaContains(payload) ? LoadI16(payload - kConfigEntryHead, CFGENTRY_LENGTH) - kConfigEntryHead : 0;
    int32_t span = std::min(kViewTypeNameSize, length - kViewTypeName);
    if (span <= 0) return KplPush(KPLTYPE_STRING, 0);
    KplNoteEngineField(payload + kViewTypeName, span, 0);
    KplPush(KPLTYPE_STRING, int32_t(RefOf(payload + kViewTypeName)));
}

}  // namespace

void InstallKplDisplayBuiltins(KplHandler* t) {
    t[147] = OpFrmrate;
    t[148] = OpDisopts;
    t[149] = OpSetvtype;
    t[151] = OpPrintstr;
    t[152] = OpBufclr;
    t[153] = OpDetail;
    t[154] = OpSkycol;
    t[155] = OpGndcol;
    t[156] = OpMessage;
    t[157] = OpVrtime;
    t[158] = OpPaletteQuery;
    t[159] = OpPrint;
    t[160] = OpInstr;
    t[161] = OpIns2;
    t[162] = OpSetpal;
    t[163] = OpSetpals;
    t[164] = OpRotpals;
    t[165] = OpRespals;
    t[166] = OpGetpal;
    t[167] = OpUpdate;
    t[170] = OpInstrumentField<INSTR_X>;
    t[171] = OpInstrumentField<INSTR_Y>;
    t[172] = OpInstrumentField<INSTR_WIDTH>;
    t[173] = OpInstrumentField<INSTR_HEIGHT>;
    t[174] = OpFadepal;
    t[175] = OpPalette;
    t[176] = OpGetvp;
    t[177] = OpSetvp;
    t[178] = OpViewpointField<VIEWPOINT_OBJECT>;
    t[179] = OpVinside;
    t[180] = OpViewField<VIEWREC_EYE, 4, KPLREF_RW_LONG>;
    t[181] = OpViewField<VIEWREC_EYE + 4, 4, KPLREF_RW_LONG>;
    t[182] = OpViewField<VIEWREC_EYE + 8, 4, KPLREF_RW_LONG>;
    t[183] = OpViewField<VIEWREC_ROTATION, 2, KPLREF_RW_ANGLE>;
    t[184] = OpViewField<VIEWREC_ROTATION + 2, 2, KPLREF_RW_ANGLE>;
    t[185] = OpViewField<VIEWREC_ROTATION + 4, 2, KPLREF_RW_ANGLE>;
    t[186] = OpViewField<VIEWREC_OFFSETS, 4, KPLREF_RW_LONG>;
    t[187] = OpViewField<VIEWREC_OFFSETS + 4, 4, KPLREF_RW_LONG>;
    t[188] = OpViewField<VIEWREC_OFFSETS + 8, 4, KPLREF_RW_LONG>;
    t[189] = OpViewField<VIEWREC_ROT_OFFSETS, 2, KPLREF_RW_ANGLE>;
    t[190] = OpViewField<VIEWREC_ROT_OFFSETS + 2, 2, KPLREF_RW_ANGLE>;
    t[191] = OpViewField<VIEWREC_ROT_OFFSETS + 4, 2, KPLREF_RW_ANGLE>;
    t[192] = OpViewField<VIEWREC_LOCKS, 1, KPLREF_RW_UCHAR>;
    t[194] = OpViewpointField<VIEWPOINT_CONTROL>;
    t[195] = OpVtype;
    t[570] = OpUpdcons;
    t[703] = OpTimewarp;
    t[727] = OpExflags;
    t[728] = OpGetzmode;
    t[729] = OpSetMode<kDepthModeMask, 0>;
    t[735] = OpGetfmode;
    t[736] = OpSetMode<kFogModeMask, kFogModeShift>;
}
