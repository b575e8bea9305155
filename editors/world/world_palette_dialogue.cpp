/*
 * Edits the world's palettes through a dialogue loop whose state lies in one data block. Colours
 * are edited in a working copy and written to the palette chunk by KeepWorkingColours, while the
 * colour information and shade ranges are edited in the chunk itself. RunPaletteDialogue passes
 * results and view input to PaletteDialogueCommand, which hands the codes it does not know to
 * PaletteEditorCommand. Undo records hold addresses, so operations that switch palettes or
 * restructure the chunk empty the journal. The chunk services at the end of the editing code keep
 * equal numbers of the three record kinds.
 */
#include "editors/world/world_palette_dialogue.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "editors/world/world_facet_colours.h"
#include "editors/world/world_facet_direction.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/config.h"
#include "engine/core/device_library.h"
#include "engine/core/display_device.h"
#include "engine/core/engine_state.h"
#include "engine/core/events.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/undo.h"
#include "engine/core/view_record.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/manager.h"
#include "engine/dialogue/resources.h"
#include "engine/dialogue/run_dialogue.h"
#include "engine/shell_services.h"
#include "engine/storage/chunk_file.h"
#include "engine/storage/component_loaders.h"
#include "engine/storage/file_commands.h"
#include "engine/world_editor_services.h"

uint8_t gPaletteDialogueBlock[kPaletteBlockSize];
char gPaletteDialogueName[32];
// Set by Apply when a colour changes, and cleared by the dialogue loop once no modifier bit is
// held.
uint8_t gComponentsChanged;
// The three components as Load last filled them in; a difference from the block means an edit that
// has not been reloaded.
uint8_t gComponentSnapshot[3];
// Apply compares its code with this one to let a run of the same command share an undo step.
uint32_t gLastPaletteCommand;
uint8_t gColourClipboard[768];
// Counted in colours, not bytes; 0 means there is nothing to paste.
int32_t gColourClipboardCount;
int32_t gPaletteCount;

namespace {

constexpr uint8_t kModifierMask = 0x3;   // gLastInputModifiers bits 0-1
constexpr uint8_t kModifierDrag = 0x1;   // the main button held over the colour grid
constexpr int32_t kGridColumns = 16;
constexpr uint32_t kGridMoveTicks = 250;
constexpr int32_t kColours = 256;
constexpr int32_t kInfoEntry = 8;        // four values, then a flag byte per value
constexpr int32_t kInfoFlags = 4;
constexpr uint8_t kInfoNotSet = 255;
constexpr uint8_t kInfoDefault = 20;     // the value of an entry stored with no value at all
constexpr int32_t kQuickLastColour = 253; // the quick palette's Next wraps to 1 after it
constexpr int32_t kKinds = 3;
constexpr int32_t kRecordLength[kKinds] = {kPaletteRecordHead + kPaletteRgbBytes,
                                           kPaletteRecordHead + kPaletteColourInfoBytes,
                                           kPaletteRecordHead + kPaletteShadeRangeBytes};
// One palette is a record of each kind: 772 bytes of colours, 2,052 of colour information and 260
// of shade ranges, each with its four-byte head, together 3,084.
constexpr int32_t kPaletteGroup = kRecordLength[0] + kRecordLength[1] + kRecordLength[2];
static_assert(kPaletteGroup == 3084);
constexpr int32_t kEndMark = 2;
constexpr uint16_t kPaletteIdBit = 0x8000;  // StorePalette: append a new palette
constexpr int32_t kMaxPalettes = 255;        // the dialog's palette count is a byte
// Look at the selected object.
constexpr int16_t kLookScale = 0x2000;
// The view moves' function codes: in a plan or elevation view, else in perspective.
constexpr int32_t kPlanMoves[4] = {92, 93, 95, 94};
constexpr int32_t kViewMoves[4] = {89, 88, 91, 90};

uint8_t* Block() { return gPaletteDialogueBlock; }

// ---- the palette chunk's records --------------------------------------------------------------
struct Rec {
    int32_t at;   // offset of the record's head in the chunk
    int16_t kind;
    int32_t length;
};

// The records up to the end mark; false when the list is damaged (no end
// mark inside the used bytes, a length that does not fit, or a kind 0..2
// record shorter than its kind). *end receives the end mark's offset.
bool ReadRecords(std::vector<Rec>* out, int32_t* end) {
    out->clear();
    const uint8_t* b = gPaletteBlock;
    const int32_t used = gPaletteBlockUsed;
    if (!b || used > gPaletteBlockCapacity) return false;
    for (int32_t at = kChunkHeaderSize;;) {
        // Comparing the bytes left, rather than the end of a read, keeps each read inside the used
        // part; a list that runs out before its end mark is damaged.
        if (used - at < kEndMark) return false;
        const int16_t kind = LoadI16(b, at);
        if (kind < 0) {
            *end = at;
            return true;
        }
        if (used - at < kPaletteRecordHead) return false;
        // The length includes the head and is unsigned. As it is at least the head's size, the
        // walk moves forward with each record.
        const int32_t len = LoadU16(b, at + 2);
        if (len < kPaletteRecordHead || len > used - at) return false;
        // Only records shorter than their kind are refused. Longer ones and kinds above 2 are kept
        // in the list.
        if (kind < kKinds && len < kRecordLength[kind]) return false;
        out->push_back({at, kind, len});
        at += len;
    }
}

// The n-th record (from 0) of a kind, or null.
const Rec* NthRecord(const std::vector<Rec>& recs, int32_t kind, int32_t n) {
    // The count goes down only on records of the wanted kind, so `n` is a palette's index among
    // them. The pointer leads into `recs` and is good only while that vector is unchanged.
    for (const Rec& r : recs)
        if (r.kind == kind && n-- == 0) return &r;
    return nullptr;
}

int32_t CountKind(const std::vector<Rec>& recs, int32_t kind) {
    return int32_t(std::count_if(recs.begin(), recs.end(), [&](const Rec& r) { return r.kind == kind; }));
}

// The built-in palette's three records (3,084 bytes), or null when the
// template does not hold them in order.
const uint8_t* TemplateGroup() {
    const uint8_t* t = gDefaultPaletteData;
    if (!t || gDefaultPaletteLength < kChunkHeaderSize + kPaletteGroup) return nullptr;
    // The step adds the current kind's length before `k` moves on; the other way round it would
    // skip by the wrong record.
    for (int32_t k = 0, at = kChunkHeaderSize; k < kKinds; at += kRecordLength[k], ++k)
        if (LoadI16(t, at) != k || LoadU16(t, at + 2) != kRecordLength[k]) return nullptr;
    return t + kChunkHeaderSize;
}

// The colour record of the current palette inside the chunk (the saved
// colours), or null.
uint8_t* SavedPalette() {
    // The list is read afresh on each call because records move when the chunk is resized; the
    // pointer returned holds only until the next resize.
    std::vector<Rec> recs;
    int32_t end = 0;
    if (gPaletteNumber < 0 || !ReadRecords(&recs, &end)) return nullptr;
    const Rec* r = NthRecord(recs, 0, gPaletteNumber);
    return r ? gPaletteBlock + r->at + kPaletteRecordHead : nullptr;
}

// True when the current palette number's records are the ones the palette
// pointers show (the colours through the working copy).
bool SelectionMatchesChunk() {
    std::vector<Rec> recs;
    int32_t end = 0;
    // The colours must come from the working copy, while the other two pointers must lead straight
    // to this palette's records in the chunk.
    if (gPaletteNumber < 0 || gPaletteRgb != gWorkingPalette || !ReadRecords(&recs, &end)) return false;
    const Rec* info = NthRecord(recs, 1, gPaletteNumber);
    const Rec* shades = NthRecord(recs, 2, gPaletteNumber);
    return NthRecord(recs, 0, gPaletteNumber) && info && shades &&
           gPaletteColourInfo == gPaletteBlock + info->at + kPaletteRecordHead &&
           gPaletteShadeRanges == gPaletteBlock + shades->at + kPaletteRecordHead;
}

// Writes the working colours into the current palette's record. It has to run while gPaletteNumber
// still names the palette they belong to, so before a switch, a copy of records or a save to file.
void KeepWorkingColours() {
    if (uint8_t* saved = SavedPalette(); saved && gPaletteRgb && saved != gPaletteRgb)
        std::memcpy(saved, gPaletteRgb, kPaletteRgbBytes);
}

}  // namespace

int16_t SavePaletteBytes(uint8_t* p, int32_t n) {
    // Nothing to save counts as success; 0 is returned only when the journal could not take the
    // bytes.
    if (!p || n <= 0) return 1;
    if (!SaveUndoBytes(UNDO_GROUP_CURRENT, UNDO_KIND_ADDRESS, n, n, p)) return 0;
    // The same colours of the palette's colour record, which the dialogue's
    // OK brings level with the working colours.
    uint8_t* saved = SavedPalette();
    // The same range is also recorded at its place in the chunk: colour 10 starts 30 bytes into
    // both tables. Without this, an undo after the working colours were kept would leave the
    // chunk's record with the new colours.
    if (saved && gPaletteRgb && saved != gPaletteRgb && p >= gPaletteRgb && p + n <= gPaletteRgb + kPaletteRgbBytes)
        return SaveUndoBytes(UNDO_GROUP_CURRENT, UNDO_KIND_ADDRESS, n, n, saved + (p - gPaletteRgb));
    return 1;
}

namespace {

// Makes palette n current even when it is the current number already.
void Reselect(int32_t n) {
    gPaletteNumber = -1;
    SelectPalette(n);
}

bool PaletteProtected() { return ChunkEditingRefused("PALT"); }

// ---- the display --------------------------------------------------------------------------------
bool DisplayActive() { return gActiveDeviceCounts[DEVCLASS_DISPLAY] > 0; }

void SendColours(int32_t first, int32_t count) {
    if (!DisplayActive() || !gPaletteRgb || count <= 0) return;
    // The range carries a pointer to its first colour, three bytes per entry, so it must be sent
    // before the tables move.
    T_PALETTERANGE range{int16_t(first), int16_t(count), gPaletteRgb + 3 * first};
    CallDeviceOp(DEVCLASS_DISPLAY, gCurrentDisplayDevice, DISPOP_PALETTE, &range);
}

void SendInformation(int32_t first, int32_t count) {
    if (!DisplayActive() || !gPaletteColourInfo || count <= 0) return;
    T_PALETTERANGE range{int16_t(first), int16_t(count), gPaletteColourInfo + kInfoEntry * first};
    CallDeviceOp(DEVCLASS_DISPLAY, gCurrentDisplayDevice, DISPOP_SHADING, &range);
}

// ---- working state ------------------------------------------------------------------------------
// The tables as they were when the dialogue or the last palette switch began.
uint8_t sCancelRgb[kPaletteRgbBytes];
uint8_t sCancelInfo[kPaletteColourInfoBytes];
uint8_t sCancelShades[kPaletteShadeRangeBytes];
// The modified flags Cancel puts back; SwitchedTo adds the palette bit when changes have been kept
// in the chunk.
uint32_t sDirtyAtStart;

// A table that is null is left out, here and when Cancel copies back.
void TakeCancelCopies() {
    if (gPaletteRgb) std::memcpy(sCancelRgb, gPaletteRgb, sizeof sCancelRgb);
    if (gPaletteColourInfo) std::memcpy(sCancelInfo, gPaletteColourInfo, sizeof sCancelInfo);
    if (gPaletteShadeRanges) std::memcpy(sCancelShades, gPaletteShadeRanges, sizeof sCancelShades);
}

void MarkModified() {
    gDirtyFlags |= CHUNKBIT_PALETTE;
}

// Opens an undo step for a palette change: the display is sent the palette
// again when the step is undone (the marker replays after the bytes).
void BeginPaletteStep() {
    // Call this before the SaveBytes calls of the same change: the marker has to be the step's
    // first record to replay last.
    BeginUndoStep();
    SaveUndoBytes(UNDO_GROUP_CURRENT, UNDO_KIND_PALETTE, 0, 0, nullptr);
}

void SaveBytes(uint8_t* p, int32_t n) { SavePaletteBytes(p, n); }

// ---- the colour models --------------------------------------------------------------------------
struct Rgb {
    int32_t r, g, b;
};

Rgb ComponentsToRgb(uint8_t model, int32_t c1, int32_t c2, int32_t c3) {
    if (model == PALMODEL_COMPLEMENT) return {255 - c1, 255 - c2, 255 - c3};
    if (model != PALMODEL_HSV) return {c1, c2, c3};
    const int32_t h = c1, s = c2, v = c3;
    if (s == 0) return {v, v, v};
    // The hue circle is cut into six parts of 43 steps; `i` is the part and `f` the place in it.
    // Hue 100 with saturation 255 and value 200 gives i = 2, f = 14, p = 0 and t = 65, so the
    // colour is {0, 200, 65}. Hue 255 still falls in part 5.
    const int32_t i = h / 43, f = h - 43 * i;
    const int32_t p = (255 - s) * v / 255;
    const int32_t q = (255 - s * f / 43) * v / 255;
    const int32_t t = (255 - (43 - f) * s / 43) * v / 255;
    switch (i) {
        case 0: return {v, t, p};
        case 1: return {q, v, p};
        case 2: return {p, v, t};
        case 3: return {p, q, v};
        case 4: return {t, p, v};
        default: return {v, p, q};
    }
}

void RgbToComponents(uint8_t model, Rgb c, uint8_t out[3]) {
    if (model == PALMODEL_COMPLEMENT) {
        out[0] = uint8_t(255 - c.r), out[1] = uint8_t(255 - c.g), out[2] = uint8_t(255 - c.b);
        return;
    }
    if (model != PALMODEL_HSV) {
        out[0] = uint8_t(c.r), out[1] = uint8_t(c.g), out[2] = uint8_t(c.b);
        return;
    }
    const int32_t v = std::max({c.r, c.g, c.b}), m = std::min({c.r, c.g, c.b});
    // Black would divide by zero and gets saturation 0. Greys also come out as 0, which skips the
    // hue below, where `d` would be zero.
    const int32_t s = v == 0 ? 0 : (v - m) * 255 / v;
    int32_t hue = 0;
    if (s != 0) {
        const int32_t d = v - m;
        // Each part of the circle counts 255 here, with red at 0, green at 510 and blue at 1020,
        // and the division by 6 brings it to a byte. {0, 200, 65} gives k = 593 and hue 98, not
        // the 100 it was made from: the integer steps lose a little on the way round.
        int32_t k;
        if (c.r == v) k = 255 * (v - c.b) / d - 255 * (v - c.g) / d;
        else if (c.g == v) k = 255 * (v - c.r) / d - 255 * (v - c.b) / d + 510;
        else k = 255 * (v - c.g) / d - 255 * (v - c.r) / d + 1020;
        // A red with more blue than green has a negative `k`: {200, 0, 100} gives -128, then -21,
        // which wraps to hue 235.
        hue = uint8_t(k / 6);  // modulo 256
    }
    out[0] = uint8_t(hue), out[1] = uint8_t(s), out[2] = uint8_t(v);
}

// ---- the commands -------------------------------------------------------------------------------
void Apply(uint32_t code) {
    uint8_t* b = Block();
    const int32_t colour = b[PALBLOCK_COLOUR];
    // Colour 0 cannot be edited; its components are forced back to 0 in the block.
    if (colour == 0) {
        b[PALBLOCK_COMPONENT1] = b[PALBLOCK_COMPONENT2] = b[PALBLOCK_COMPONENT3] = 0;
        return;
    }
    if (!gPaletteRgb) return;
    const Rgb c = ComponentsToRgb(b[PALBLOCK_MODEL], b[PALBLOCK_COMPONENT1], b[PALBLOCK_COMPONENT2],
                                  b[PALBLOCK_COMPONENT3]);
    uint8_t* entry = gPaletteRgb + 3 * colour;
    const uint8_t rgb[3] = {uint8_t(c.r), uint8_t(c.g), uint8_t(c.b)};
    // An unchanged colour leaves no undo step and no modified mark.
    if (std::memcmp(entry, rgb, 3) == 0) return;
    // PALCMD_APPLY opens a step each time. Another code opens one only when it differs from the
    // last command, so holding a component's button down makes one step. This needs
    // gLastPaletteCommand to be updated after Apply, not before.
    if (code == PALCMD_APPLY || code != gLastPaletteCommand) {
        BeginPaletteStep();
        RecordUndoStepHeader(kUndoStepPaletteColours);
        MarkModified();
    }
    // Saved on each change, also inside a shared step, and before the entry is overwritten.
    SaveBytes(entry, 3);
    std::memcpy(entry, rgb, 3);
    gComponentsChanged = 1;
    SendColours(colour, 1);
}

void Load() {
    uint8_t* b = Block();
    const int32_t colour = b[PALBLOCK_COLOUR];
    Rgb c{0, 0, 0};
    // Colour 0 is loaded as black whatever the table holds.
    if (colour != 0 && gPaletteRgb) {
        const uint8_t* e = gPaletteRgb + 3 * colour;
        c = {e[0], e[1], e[2]};
    }
    uint8_t out[3];
    RgbToComponents(b[PALBLOCK_MODEL], c, out);
    b[PALBLOCK_COMPONENT1] = out[0], b[PALBLOCK_COMPONENT2] = out[1], b[PALBLOCK_COMPONENT3] = out[2];
    // The snapshot is taken from the converted components, so comparing it with the block is not
    // upset by what the conversion loses.
    std::memcpy(gComponentSnapshot, out, 3);
    // Messages are pumped only when the colour model has changed since the last load.
    if (b[PALBLOCK_MODEL] != b[PALBLOCK_LOADED_MODEL]) {
        PumpMessages();
        b[PALBLOCK_LOADED_MODEL] = b[PALBLOCK_MODEL];
    }
}

bool ComponentsDifferFromSnapshot() {
    const uint8_t* b = Block();
    return b[PALBLOCK_COMPONENT1] != gComponentSnapshot[0] || b[PALBLOCK_COMPONENT2] != gComponentSnapshot[1] ||
           b[PALBLOCK_COMPONENT3] != gComponentSnapshot[2];
}

void StepComponent(int32_t offset, int32_t by, uint32_t code) {
    uint8_t& c = Block()[offset];
    // The component stops at 0 and 255 rather than wrapping; Apply runs in either case.
    if (by > 0 && c < 255) ++c;
    if (by < 0 && c > 0) --c;
    Apply(code);
}

// Fills the colours between the anchor and the current colour with even steps, leaving both ends
// as they are. Neighbours have nothing between them, so a distance below 2 does nothing.
void Spread() {
    uint8_t* b = Block();
    const int32_t a = b[PALBLOCK_ANCHOR], c = b[PALBLOCK_COLOUR];
    const int32_t lo = std::min(a, c), hi = std::max(a, c), n = hi - lo;
    if (n < 2 || !gPaletteRgb) return;
    BeginPaletteStep();
    SaveBytes(gPaletteRgb + 3 * (lo + 1), 3 * (n - 1));
    RecordUndoStepHeader(kUndoStepPaletteColours);
    MarkModified();
    const uint8_t* low = gPaletteRgb + 3 * lo;
    const uint8_t* high = gPaletteRgb + 3 * hi;
    // Each value is worked out from the two untouched ends, so writing in place is no problem.
    // From 10 to 14 with red going from 20 to 60, colours 11, 12 and 13 get 30, 40 and 50.
    for (int32_t k = 1; k < n; ++k)
        for (int32_t j = 0; j < 3; ++j)
            gPaletteRgb[3 * (lo + k) + j] = uint8_t(low[j] + k * (high[j] - low[j]) / n);
    SendColours(lo + 1, n - 1);
}

void AddShadeRange() {
    uint8_t* b = Block();
    const int32_t lo = std::min(b[PALBLOCK_INFO_COLOUR], b[PALBLOCK_INFO_SECOND]);
    const int32_t hi = std::max(b[PALBLOCK_INFO_COLOUR], b[PALBLOCK_INFO_SECOND]);
    if (lo == hi || !gPaletteShadeRanges) return;
    // The entry below the range is changed too, so it belongs to the saved bytes; a range starting
    // at 0 has none.
    const int32_t from = lo > 0 ? lo - 1 : lo;
    BeginPaletteStep();
    SaveBytes(gPaletteShadeRanges + from, hi - from + 1);
    RecordUndoStepHeader(kUndoStepShadeRanges);
    MarkModified();
    // Each entry holds the number of colours up to the end of its range: for 16 to 31, entry 16
    // gets 15 and entry 31 gets 0. The 0 put into entry 15 below keeps a lower range from running
    // on into this one.
    for (int32_t i = lo; i <= hi; ++i) gPaletteShadeRanges[i] = uint8_t(hi - i);
    if (lo > 0) gPaletteShadeRanges[lo - 1] = 0;
}

void ClearShadeRange() {
    uint8_t* b = Block();
    // The selection is widened to whole ranges: downwards while the entry below is non-zero,
    // upwards until an entry of 0, which is a range's last. With 16 to 31 set up as a range,
    // selecting 20 alone clears all sixteen.
    int32_t lo = std::min(b[PALBLOCK_INFO_COLOUR], b[PALBLOCK_INFO_SECOND]);
    int32_t hi = std::max(b[PALBLOCK_INFO_COLOUR], b[PALBLOCK_INFO_SECOND]);
    uint8_t* t = gPaletteShadeRanges;
    if (!t) return;
    while (lo > 0 && t[lo - 1] != 0) --lo;
    while (hi < kColours - 1 && t[hi] != 0) ++hi;
    // A selection that is already all zeros leaves no undo step.
    bool any = false;
    for (int32_t i = lo; i <= hi; ++i) any = any || t[i] != 0;
    if (!any) return;
    BeginPaletteStep();
    SaveBytes(t + lo, hi - lo + 1);
    RecordUndoStepHeader(kUndoStepShadeRanges);
    MarkModified();
    std::memset(t + lo, 0, size_t(hi - lo + 1));
}

void LoadInformation() {
    uint8_t* b = Block();
    if (!gPaletteColourInfo) return;
    // A value whose flag is set is shown as 0, the block's way of saying that it was not given;
    // the number stored beside the flag is a filler.
    const uint8_t* e = gPaletteColourInfo + kInfoEntry * b[PALBLOCK_INFO_COLOUR];
    for (int32_t i = 0; i < 4; ++i) b[PALBLOCK_INFO1 + i] = e[kInfoFlags + i] ? 0 : e[i];
}

void StoreInformation() {
    uint8_t* b = Block();
    const int32_t colour = b[PALBLOCK_INFO_COLOUR];
    // As with its colour, the information of colour 0 is not changed.
    if (colour == 0 || !gPaletteColourInfo) return;
    uint8_t entry[kInfoEntry];
    uint8_t first = 0;
    for (int32_t i = 0; i < 4; ++i) {
        entry[i] = b[PALBLOCK_INFO1 + i];
        entry[kInfoFlags + i] = entry[i] == 0 ? kInfoNotSet : 0;
        if (first == 0) first = entry[i];
    }
    if (first == 0) first = kInfoDefault;
    // Missing values take the first given one: 0, 40, 0, 7 is stored as 40, 40, 40, 7 with flags
    // 255, 0, 255, 0. With none given, all four become 20 and all four flags 255, which
    // LoadInformation shows as zeros again.
    for (int32_t i = 0; i < 4; ++i)
        if (entry[i] == 0) entry[i] = first;
    uint8_t* at = gPaletteColourInfo + kInfoEntry * colour;
    if (std::memcmp(at, entry, kInfoEntry) == 0) return;
    BeginPaletteStep();
    SaveBytes(at, kInfoEntry);
    RecordUndoStepHeader(kUndoStepColourInfo);
    MarkModified();
    std::memcpy(at, entry, kInfoEntry);
    SendInformation(colour, 1);
    RefreshEditorView();
}

void ResetToDefault() {
    // The template and all three tables must be there before the step opens, so that a reset is
    // whole or does not happen.
    const uint8_t* t = TemplateGroup();
    if (!t || !gPaletteRgb || !gPaletteColourInfo || !gPaletteShadeRanges) return;
    BeginPaletteStep();
    SaveBytes(gPaletteRgb, kPaletteRgbBytes);
    SaveBytes(gPaletteColourInfo, kPaletteColourInfoBytes);
    SaveBytes(gPaletteShadeRanges, kPaletteShadeRangeBytes);
    RecordUndoStepHeader(kUndoStepPaletteColours);
    MarkModified();
    std::memcpy(gPaletteRgb, t + kPaletteRecordHead, kPaletteRgbBytes);
    std::memcpy(gPaletteColourInfo, t + kRecordLength[0] + kPaletteRecordHead, kPaletteColourInfoBytes);
    std::memcpy(gPaletteShadeRanges, t + kRecordLength[0] + kRecordLength[1] + kPaletteRecordHead,
                kPaletteShadeRangeBytes);
    SendColours(0, kColours);
    SendInformation(0, kColours);
    // The block still shows the old components and information, so both are loaded again from the
    // reset tables.
    Load();
    LoadInformation();
    RefreshEditorView();
}

void CopyColours() {
    uint8_t* b = Block();
    const int32_t lo = std::min(b[PALBLOCK_ANCHOR], b[PALBLOCK_COLOUR]);
    const int32_t hi = std::max(b[PALBLOCK_ANCHOR], b[PALBLOCK_COLOUR]);
    if (!gPaletteRgb) return;
    // Both ends count: anchor 20 and colour 16 copy five colours, 15 bytes, starting at 16.
    // Copying changes no palette and needs no undo step.
    gColourClipboardCount = hi - lo + 1;
    std::memcpy(gColourClipboard, gPaletteRgb + 3 * lo, size_t(3 * gColourClipboardCount));
}

void PasteColours() {
    const int32_t at = Block()[PALBLOCK_COLOUR];
    // The paste is cut at the table's end: ten copied colours put in at 250 fill only 250 to 255.
    const int32_t n = std::min(gColourClipboardCount, kColours - at);
    // Colour 0 is never changed.
    if (at == 0 || n <= 0 || !gPaletteRgb) return;
    BeginPaletteStep();
    SaveBytes(gPaletteRgb + 3 * at, 3 * n);
    RecordUndoStepHeader(kUndoStepPaletteColours);
    MarkModified();
    std::memcpy(gPaletteRgb + 3 * at, gColourClipboard, size_t(3 * n));
    SendColours(at, n);
}

// After a palette switch: the new palette current, fresh copies for Cancel,
// the journal emptied, the block's numbers updated.
void SwitchedTo(int32_t n) {
    // What was changed before the switch is kept in the chunk: Cancel no
    // longer takes it back, so its modified mark stays too.
    sDirtyAtStart |= gDirtyFlags & CHUNKBIT_PALETTE;
    // The switch comes before the copies, so Cancel goes back to the new palette's tables and not
    // to the old one's. The journal is emptied because its records point at the tables left
    // behind.
    Reselect(n);
    TakeCancelCopies();
    ResetUndoJournal();
    // The dialogue counts palettes from 1, gPaletteNumber from 0.
    Block()[PALBLOCK_PALETTE] = uint8_t(gPaletteNumber + 1);
    Block()[PALBLOCK_PALETTES] = uint8_t(gPaletteCount);
    Load();
    LoadInformation();
    RefreshEditorView();
}

void StepPalette(int32_t by) {
    const int32_t n = gPaletteNumber + by;
    // Stops at the first and last palette instead of wrapping.
    if (n < 0 || n >= gPaletteCount) return;
    KeepWorkingColours();
    SwitchedTo(n);
}

// Inserts a copy of the current palette's tables after the last shade-range
// record; false when the chunk could not grow.
bool AppendPaletteGroup() {
    const uint8_t* t = TemplateGroup();
    std::vector<Rec> recs;
    int32_t end = 0;
    if (!t || !ReadRecords(&recs, &end)) return false;
    // The template supplies the three record heads, and its values remain for a table that is
    // null.
    std::vector<uint8_t> group(t, t + kPaletteGroup);
    if (gPaletteRgb) std::memcpy(group.data() + kPaletteRecordHead, gPaletteRgb, kPaletteRgbBytes);
    if (gPaletteColourInfo)
        std::memcpy(group.data() + kRecordLength[0] + kPaletteRecordHead, gPaletteColourInfo, kPaletteColourInfoBytes);
    if (gPaletteShadeRanges)
        std::memcpy(group.data() + kRecordLength[0] + kRecordLength[1] + kPaletteRecordHead, gPaletteShadeRanges,
                    kPaletteShadeRangeBytes);
    // Without a shade-range record the group goes in just before the end mark.
    int32_t at = end;
    for (const Rec& r : recs)
        if (r.kind == 2) at = r.at + r.length;
    ResizePaletteBlock(gPaletteBlock + at, kPaletteGroup, 0, group.data());
    return gOutOfMemoryFlag == 0;
}

// Removes the n-th record (from 0) of each kind; false when one is missing.
bool RemovePaletteRecords(int32_t n) {
    std::vector<Rec> recs;
    int32_t end = 0;
    if (!ReadRecords(&recs, &end)) return false;
    // All three records are found before the first is removed, so a missing one leaves the chunk
    // unchanged.
    std::vector<Rec> doomed;
    for (int32_t k = 0; k < kKinds; ++k) {
        const Rec* r = NthRecord(recs, k, n);
        if (!r) return false;
        doomed.push_back(*r);
    }
    // Removal runs from the highest offset down: taking out a record at 800 moves only what
    // follows it, so the offset of one at 100 still holds.
    std::sort(doomed.begin(), doomed.end(), [](const Rec& x, const Rec& y) { return x.at > y.at; });
    for (const Rec& r : doomed) ResizePaletteBlock(gPaletteBlock + r.at, 0, r.length, nullptr);
    return true;
}

void AddPalette() {
    if (gPaletteCount >= kMaxPalettes) return;
    // The new palette is copied from the working tables, but the old one must keep its edits as
    // well before the switch.
    KeepWorkingColours();
    if (!AppendPaletteGroup()) {
        AlertBox(Msg(MSG_OUT_OF_MEMORY), ALERT_ERROR, ALERT_BUTTONS_OK);
        return;
    }
    ++gPaletteCount;
    MarkModified();
    SwitchedTo(gPaletteCount - 1);
}

void DeleteCurrentPalette() {
    // The last palette cannot be deleted.
    if (gPaletteCount < 2 || gPaletteNumber < 0) return;
    const int32_t n = gPaletteNumber;
    if (!RemovePaletteRecords(n)) return;
    --gPaletteCount;
    MarkModified();
    // The palette before the deleted one becomes current; after deleting the first, the former
    // second has index 0 and is selected. The working colours are not kept, as their record is
    // gone.
    SwitchedTo(n > 0 ? n - 1 : 0);
}

// Takes the colour of the facet under the pointer as the information colour.
void PickInformationColour() {
    const int16_t x = gMouseState ? gMouseState->x : 0, y = gMouseState ? gMouseState->y : 0;
    uint8_t colour = 0;
    if (!TakeFacetColourAt(x, y, &colour)) return;
    // Both ends of the information selection are set, so it shrinks to the picked colour.
    Block()[PALBLOCK_INFO_COLOUR] = Block()[PALBLOCK_INFO_SECOND] = colour;
    LoadInformation();
}

void LookAtSelected() {
    const uint8_t* h = gSelectedObject;
    if (!h) return;
    // The view is centred on the object in x and y and drawn back in z by the sum of its sizes.
    // For 200 by 100 by 400 the offsets are 100, 50 and 200 - 700 = -500. The sum is taken in 64
    // bits because three sizes together can pass the 32-bit range.
    const int32_t sx = LoadI32(h, OBJ_SIZE), sy = LoadI32(h, OBJ_SIZE + 4), sz = LoadI32(h, OBJ_SIZE + 8);
    StoreI32(gCurrentView, VIEWREC_OFFSETS, sx / 2);
    StoreI32(gCurrentView, VIEWREC_OFFSETS + 4, sy / 2);
    StoreI32(gCurrentView, VIEWREC_OFFSETS + 8, int32_t(int64_t(sz) / 2 - (int64_t(sx) + sy + sz)));
    for (int32_t i = 0; i < 3; ++i) StoreI16(gCurrentView, VIEWREC_ROT_OFFSETS + 2 * i, 0);
    StoreI16(gCurrentView, VIEWREC_SCALE, kLookScale);
    gCameraOrbitStale = 1;
}

void LoadPaletteFileCommand() {
    // A result other than 0 ends the command with the dialogue's state as it was.
    if (FileCmd_LoadPalette() != 0) return;
    ResetUndoJournal();
    // A loaded list may lack records of some kind; this also sets gPaletteCount, which the block's
    // numbers below are taken from.
    if (EnsurePaletteRecords() != 0) {
        AlertBox(Msg(MSG_OUT_OF_MEMORY), ALERT_ERROR, ALERT_BUTTONS_OK);
        return;
    }
    // From here on Cancel goes back to the palette as loaded, not to the one before it.
    TakeCancelCopies();
    Block()[PALBLOCK_PALETTE] = uint8_t(gPaletteNumber + 1);
    Block()[PALBLOCK_PALETTES] = uint8_t(gPaletteCount);
    Load();
    LoadInformation();
    RefreshEditorView();
}

void SavePaletteFileCommand() {
    // The file gets the colours as they are edited.
    KeepWorkingColours();
    FileCmd_SavePalette();
}

void RunQuickPalette() {
    uint8_t* b = Block();
    // The outer dialogue is closed for the time being; its own loop runs it again by name
    // afterwards.
    if (gPaletteDialogueName[0]) CloseDialogueByName(gPaletteDialogueName);
    // Kept for the whole run: the model is put back at the end, and the colour is the one
    // PALCMD_APPLY writes to.
    const uint8_t model = b[PALBLOCK_MODEL], colour = b[PALBLOCK_COLOUR];
    b[PALBLOCK_MODEL] = PALMODEL_RGB;
    Load();
    for (;;) {
        uint32_t result;
        {
            DialogueDataScope scope(b, 0, kPaletteBlockSize);
            result = uint32_t(RunDialogue("EDIT_PALFAST"));
        }
        if (gRunShowedNothing) {
            AlertBox(Msg(MSG_UNKNOWN_DIALOGUE), ALERT_ERROR, ALERT_BUTTONS_OK);
            break;
        }
        if (result == RESULT_OK || result == RESULT_CANCEL) break;
        if (result == PALCMD_APPLY) {
            // The block's colour is exchanged only around the call, because Apply takes its target
            // from there.
            const uint8_t current = b[PALBLOCK_COLOUR];
            b[PALBLOCK_COLOUR] = colour;
            Apply(PALCMD_APPLY);
            b[PALBLOCK_COLOUR] = current;
        } else if (result == PALCMD_NEXT_PALETTE) {
            Apply(PALCMD_APPLY);
            // The current colour is applied before moving on. After 253 the next is 1, so colours
            // 0, 254 and 255 are passed over.
            b[PALBLOCK_COLOUR] = b[PALBLOCK_COLOUR] >= kQuickLastColour ? 1 : uint8_t(b[PALBLOCK_COLOUR] + 1);
        } else if (int32_t(result) <= 0) {
            if (DrainViewInput("EDIT_PALFAST")) break;
        }
        gLastPaletteCommand = result;
    }
    b[PALBLOCK_MODEL] = model;
    RefreshEditorView();
}

}  // namespace

// ---- the chunk services -------------------------------------------------------------------------
int32_t ResizePaletteBlock(uint8_t* at, int32_t newLength, int32_t oldLength, const uint8_t* source) {
    // Replaces `oldLength` bytes at `at` by `newLength` bytes and returns how far the chunk moved
    // in memory. That result is also 0 on a refused call, so callers judge success by
    // gOutOfMemoryFlag.
    gOutOfMemoryFlag = 0;
    uint8_t* const startAtCall = gPaletteBlock;
    const int32_t used = gPaletteBlockUsed;
    if (!gPaletteBlock || newLength < 0 || oldLength < 0 || at < gPaletteBlock || at > gPaletteBlock + used ||
        oldLength > gPaletteBlock + used - at) {
        gOutOfMemoryFlag = 1;  // a call outside the chunk changes nothing
        return 0;
    }
    // Taken before the loop, since each growth can move the chunk and leave `at` pointing into the
    // old memory.
    const int32_t atOffset = int32_t(at - gPaletteBlock);
    // A source inside the chunk is copied first: the bytes may move under it.
    std::vector<uint8_t> copy;
    if (source && source >= gPaletteBlock && source < gPaletteBlock + gPaletteBlockCapacity) {
        copy.assign(source, source + newLength);
        source = copy.data();
    }
    // The palette pointers into the chunk, as offsets.
    uint8_t** const pointers[] = {&gPaletteRgb, &gPaletteColourInfo, &gPaletteShadeRanges};
    int32_t offsets[3];
    for (int32_t i = 0; i < 3; ++i) {
        uint8_t* p = *pointers[i];
        // Only pointers into the chunk are turned into offsets; -1 marks one that leads elsewhere,
        // such as to the working colours, and is left alone.
        offsets[i] = p && p >= gPaletteBlock && p < gPaletteBlock + gPaletteBlockCapacity ? int32_t(p - gPaletteBlock) : -1;
    }
    // Tried again after each growth until the bytes fit. Capacity grows by half but by at least
    // 256 bytes: 400 becomes 656, and 4,000 becomes 6,000.
    while (ReplaceBlockBytes(gPaletteBlock + atOffset, newLength, oldLength, gPaletteBlock + gPaletteBlockCapacity,
                             source, used - atOffset) != 0) {
        const int64_t grown = std::max<int64_t>(int64_t(gPaletteBlockCapacity) * 3 / 2, gPaletteBlockCapacity + 256);
        void* block = grown > 0x7FFFFEFF ? nullptr : ReallocMemory(gPaletteBlock, int32_t(grown));
        if (!block) {
            gOutOfMemoryFlag = 1;
            // An earlier round may already have moved the chunk, so the pointers are set anew even
            // though its contents have not changed.
            for (int32_t i = 0; i < 3; ++i)
                if (offsets[i] >= 0) *pointers[i] = gPaletteBlock + offsets[i];
            return int32_t(gPaletteBlock - startAtCall);
        }
        gPaletteBlock = static_cast<uint8_t*>(block);
        gPaletteBlockCapacity = int32_t(grown);
    }
    const int32_t delta = newLength - oldLength;
    gPaletteBlockUsed += delta;
    static const int32_t kFallback[3] = {kDefaultPaletteRgbAt, kDefaultPaletteColourInfoAt, kDefaultPaletteShadeRangesAt};
    for (int32_t i = 0; i < 3; ++i) {
        int32_t o = offsets[i];
        if (o < 0) continue;
        // For 200 bytes at 100 replaced by 250, an offset of 350 becomes 400 and one of 50 stays.
        // One of 150 lay in the replaced bytes and falls back to the built-in palette, so callers
        // that replace records select the palette again afterwards.
        if (o >= atOffset + oldLength) {
            *pointers[i] = gPaletteBlock + o + delta;
        } else if (o >= atOffset && oldLength > 0) {
            *pointers[i] = gDefaultPaletteData ? gDefaultPaletteData + kFallback[i] : nullptr;
        } else {
            *pointers[i] = gPaletteBlock + o;
        }
    }
    if (gPaletteBlockUsed >= CHUNK_TABLE_OFFSET + 4) {
        const int32_t table = LoadI32(gPaletteBlock, CHUNK_TABLE_OFFSET);
        // The table offset in the header moves along when the table lies behind the change.
        if (table > 0 && table >= atOffset + oldLength) StoreI32(gPaletteBlock, CHUNK_TABLE_OFFSET, table + delta);
    }
    return int32_t(gPaletteBlock - startAtCall);
}

// Makes the chunk usable for editing: it creates a missing one, replaces a damaged list or one
// lacking a kind, and evens out the numbers of records. Returns 0 with gPaletteCount set, or -1
// without a template or memory.
int32_t EnsurePaletteRecords() {
    const uint8_t* t = TemplateGroup();
    if (!t) return -1;
    if (!gPaletteBlock) {
        // No palette chunk at all: the built-in one.
        auto* block = static_cast<uint8_t*>(AllocMemory(gDefaultPaletteLength));
        if (!block) return -1;
        std::memcpy(block, gDefaultPaletteData, size_t(gDefaultPaletteLength));
        gPaletteBlock = block;
        gPaletteBlockUsed = gPaletteBlockCapacity = gDefaultPaletteLength;
    }
    std::vector<Rec> recs;
    int32_t end = 0;
    const bool intact = ReadRecords(&recs, &end);
    int32_t counts[kKinds] = {};
    // A damaged list counts as empty, which leads to the replacement below.
    for (int32_t k = 0; k < kKinds; ++k) counts[k] = intact ? CountKind(recs, k) : 0;
    if (!intact || counts[0] == 0 || counts[1] == 0 || counts[2] == 0) {
        // The whole record list becomes the built-in palette.
        std::vector<uint8_t> content(t, t + kPaletteGroup);
        // Two bytes of 0xFF read as kind -1, the end mark.
        content.push_back(0xFF);
        content.push_back(0xFF);
        const int32_t oldLength = std::max(0, gPaletteBlockUsed - kChunkHeaderSize);
        if (gPaletteBlockUsed < kChunkHeaderSize) return -1;
        ResizePaletteBlock(gPaletteBlock + kChunkHeaderSize, int32_t(content.size()), oldLength, content.data());
        if (gOutOfMemoryFlag) return -1;
        Reselect(0);
        ResetUndoJournal();
        gPaletteCount = 1;
        return 0;
    }
    const int32_t most = std::min(kMaxPalettes, std::max({counts[0], counts[1], counts[2]}));
    for (int32_t k = 0; k < kKinds; ++k) {
        // A kind with too few records is filled up with copies of its last one: counts of 3, 1 and
        // 2 add two records of kind 1 and one of kind 2. The list is read again each time because
        // the end mark has moved.
        for (; counts[k] < most; ++counts[k]) {
            if (!ReadRecords(&recs, &end)) return -1;
            const Rec* last = NthRecord(recs, k, counts[k] - 1);
            if (!last) return -1;
            const std::vector<uint8_t> record(gPaletteBlock + last->at, gPaletteBlock + last->at + last->length);
            ResizePaletteBlock(gPaletteBlock + end, int32_t(record.size()), 0, record.data());
            if (gOutOfMemoryFlag) return -1;
            ResetUndoJournal();  // the chunk may have moved under recorded addresses
        }
    }
    gPaletteCount = most;
    // The working colours stay unless the selection does not match the chunk.
    if (!SelectionMatchesChunk()) Reselect(gPaletteNumber >= 0 && gPaletteNumber < most ? gPaletteNumber : 0);
    return 0;
}

// Returns the number of records before the end mark, 1 to 3, or -1. It is stricter than
// ReadRecords: each kind may come once, its length must match exactly, and an empty list is
// refused. The order of kinds is free.
int32_t CheckPaletteRecordList(const uint8_t* records, int32_t limit) {
    if (!records) return -1;
    bool seen[kKinds] = {};
    int32_t n = 0;
    for (int32_t at = 0;;) {
        if (limit - at < kEndMark) return -1;
        const int16_t kind = LoadI16(records, at);
        if (kind < 0) return n > 0 ? n : -1;
        if (kind >= kKinds || seen[kind] || limit - at < kPaletteRecordHead) return -1;
        if (LoadU16(records, at + 2) != kRecordLength[kind] || limit - at < kRecordLength[kind]) return -1;
        seen[kind] = true;
        ++n;
        at += kRecordLength[kind];
    }
}

// Stores the given records as palette `n`, counted from 1, and returns the number used or -1.
// Kinds that the list does not hold keep what the palette had.
int16_t StorePalette(const uint8_t* records, int32_t n) {
    const int32_t count = CheckPaletteRecordList(records, kPaletteRecordListMax);
    if (count < 0) return -1;
    // The records may lie in the palette chunk itself, which moves as it
    // grows: work from a copy.
    int32_t bytes = 0;
    // `bytes` is both the running sum and the place of the next record's head; the check above has
    // made sure that the kinds can index the lengths.
    for (int32_t i = 0; i < count; ++i) bytes += kRecordLength[LoadI16(records, size_t(bytes))];
    const std::vector<uint8_t> copy(records, records + bytes);
    records = copy.data();
    if (EnsurePaletteRecords() != 0) return -1;
    // The flag asks for the next free number, so with 255 palettes the range check below refuses
    // it.
    if (n & kPaletteIdBit) n = gPaletteCount + 1;
    if (n < 1 || n > kMaxPalettes) return -1;
    // Appended palettes start as copies of the last one.
    KeepWorkingColours();
    // With two palettes and n = 4, the third and fourth are made as copies of the second before
    // the records overwrite the fourth.
    while (gPaletteCount < n) {
        std::vector<Rec> recs;
        int32_t end = 0;
        if (!ReadRecords(&recs, &end)) return -1;
        std::vector<uint8_t> group;
        for (int32_t k = 0; k < kKinds; ++k) {
            const Rec* r = NthRecord(recs, k, gPaletteCount - 1);
            if (!r) return -1;
            group.insert(group.end(), gPaletteBlock + r->at, gPaletteBlock + r->at + r->length);
        }
        ResizePaletteBlock(gPaletteBlock + end, int32_t(group.size()), 0, group.data());
        if (gOutOfMemoryFlag) return -1;
        ++gPaletteCount;
    }
    for (int32_t i = 0, at = 0; i < count; ++i) {
        const int16_t kind = LoadI16(records, at);
        // Read again for each record, since replacing one of another length moves those after it.
        std::vector<Rec> recs;
        int32_t end = 0;
        if (!ReadRecords(&recs, &end)) return -1;
        const Rec* r = NthRecord(recs, kind, n - 1);
        if (!r) return -1;
        ResizePaletteBlock(gPaletteBlock + r->at, kRecordLength[kind], r->length, records + at);
        if (gOutOfMemoryFlag) return -1;
        at += kRecordLength[kind];
    }
    MarkModified();
    // The stored palette may be the current one, and the records may have
    // moved: the journal's palette addresses no longer hold.
    Reselect(gPaletteNumber >= 0 ? gPaletteNumber : 0);
    // Emptied on every successful store, also when the stored palette is not the current one.
    ResetUndoJournal();
    return int16_t(n);
}

// Removes palette `n`, counted from 1. Returns 0, or -1 when there is no such palette or it is the
// only one.
int16_t DeletePalette(int32_t n) {
    if (!gPaletteBlock || EnsurePaletteRecords() != 0) return -1;
    if (n < 1 || n > gPaletteCount || gPaletteCount < 2) return -1;
    // The working colours are kept unless they belong to the palette being deleted, because the
    // selection at the end loads them anew.
    if (n - 1 != gPaletteNumber) KeepWorkingColours();
    if (!RemovePaletteRecords(n - 1)) return -1;
    --gPaletteCount;
    MarkModified();
    // The same palette stays current where possible: with index 3 current, deleting palette 2
    // (index 1) makes it index 2. If the current one goes, the one before it follows.
    int32_t current = gPaletteNumber;
    if (current == n - 1) current = current > 0 ? current - 1 : 0;
    else if (current > n - 1) --current;
    Reselect(current);
    ResetUndoJournal();
    return 0;
}

// ---- the command interpreter ----------------------------------------------------------------------
int32_t PaletteEditorCommand(uint32_t code) {
    // The code is recorded in gLastPaletteCommand only after the switch, so the handlers still see
    // the command before it.
    uint8_t* b = Block();
    switch (code) {
        case PALCMD_APPLY:
        case PALCMD_APPLY_AGAIN: Apply(code); break;
        case PALCMD_LOAD: Load(); break;
        case PALCMD_SPREAD: Spread(); break;
        case PALCMD_UNDO_RELOAD:
            // The undo changes the tables only, so the block's components and information are
            // loaded again.
            UndoLastStep(UNDO_GROUP_CURRENT);
            Load();
            LoadInformation();
            RefreshEditorView();
            break;
        case PALCMD_COMPONENT1_UP: StepComponent(PALBLOCK_COMPONENT1, 1, code); break;
        case PALCMD_COMPONENT1_DOWN: StepComponent(PALBLOCK_COMPONENT1, -1, code); break;
        case PALCMD_COMPONENT2_UP: StepComponent(PALBLOCK_COMPONENT2, 1, code); break;
        case PALCMD_COMPONENT2_DOWN: StepComponent(PALBLOCK_COMPONENT2, -1, code); break;
        case PALCMD_COMPONENT3_UP: StepComponent(PALBLOCK_COMPONENT3, 1, code); break;
        case PALCMD_COMPONENT3_DOWN: StepComponent(PALBLOCK_COMPONENT3, -1, code); break;
        case PALCMD_SHADE_MODE:
            gShadeRangeMode = gShadeRangeMode ? 0 : kShadeModeOn;
            b[PALBLOCK_SHADE_MODE] = gShadeRangeMode;
            // Waits for the button to come up, so that one press does not toggle the mode again.
            WaitForPointerRelease();
            break;
        case PALCMD_ADD_RANGE:
            if (gShadeRangeMode) AddShadeRange();
            break;
        case PALCMD_CLEAR_RANGE:
            if (gShadeRangeMode) ClearShadeRange();
            break;
        case PALCMD_LOAD_INFO: LoadInformation(); break;
        case PALCMD_STORE_INFO: StoreInformation(); break;
        case PALCMD_SET_INFO1:
        case PALCMD_SET_INFO2:
        case PALCMD_SET_INFO3:
        case PALCMD_SET_INFO4:
            // The four codes must follow one another, as their distance from the first picks the
            // value: PALCMD_SET_INFO3 puts the current colour into the third.
            b[PALBLOCK_INFO1 + int32_t(code - PALCMD_SET_INFO1)] = b[PALBLOCK_COLOUR];
            StoreInformation();
            break;
        case PALCMD_DEFAULT: ResetToDefault(); break;
        case PALCMD_PICK_INFO: PickInformationColour(); break;
        case PALCMD_PREVIOUS_PALETTE: StepPalette(-1); break;
        case PALCMD_NEXT_PALETTE: StepPalette(1); break;
        case PALCMD_ADD_PALETTE: AddPalette(); break;
        case PALCMD_DELETE_PALETTE: DeleteCurrentPalette(); break;
        case PALCMD_COPY_COLOURS: CopyColours(); break;
        case PALCMD_PASTE_COLOURS: PasteColours(); break;
        case PALCMD_QUICK_PALETTE: RunQuickPalette(); break;
        case PALCMD_LOOK_AT_SELECTED: LookAtSelected(); break;
        case PALCMD_LOAD_PALETTE_FILE: LoadPaletteFileCommand(); break;
        case PALCMD_SAVE_PALETTE_FILE: SavePaletteFileCommand(); break;
        default:
            // The same four codes serve both kinds of view; the distance from the first picks the
            // function code from the table for a plan or for a perspective view.
            if (code >= PALCMD_VIEW_MOVE_FIRST && code <= PALCMD_VIEW_MOVE_LAST) {
                const int32_t i = int32_t(code - PALCMD_VIEW_MOVE_FIRST);
                DispatchFunctionCode(uint32_t(gPlanView ? kPlanMoves[i] : kViewMoves[i]));
            } else {
                CallCommandFallback(code);
            }
            break;
    }
    gLastPaletteCommand = code;
    return int32_t(code);
}

void WorldCmd_Palette() { RunPaletteDialogue("EDIT_PALETTE"); }

// ---- the dialogue loop ------------------------------------------------------------------------------
void RunPaletteDialogue(const char* name) {
    if (PaletteProtected()) {
        AlertBox(Msg(MSG_WORLD_NOT_EDITABLE), ALERT_ERROR, ALERT_BUTTONS_OK);
        return;
    }
    if (EnsurePaletteRecords() != 0) {
        AlertBox(Msg(MSG_OUT_OF_MEMORY), ALERT_ERROR, ALERT_BUTTONS_OK);
        return;
    }
    StopAllSounds();
    // Nested runs (the quick palette) keep the outer dialogue's name.
    char outer[sizeof gPaletteDialogueName];
    std::memcpy(outer, gPaletteDialogueName, sizeof outer);
    std::memset(gPaletteDialogueName, 0, sizeof gPaletteDialogueName);
    std::strncpy(gPaletteDialogueName, name ? name : "", sizeof gPaletteDialogueName - 1);
    // The loop uses its own copy of the name, because a nested run writes to the shared one while
    // it is active.
    char dialogue[sizeof gPaletteDialogueName];
    std::memcpy(dialogue, gPaletteDialogueName, sizeof dialogue);

    uint8_t* b = Block();
    gColourGridMove = 0;
    gColourGridRow = kGridColumns;
    // The state for Cancel is taken before the first command can change a table or a flag.
    sDirtyAtStart = gDirtyFlags;
    TakeCancelCopies();
    gComponentsChanged = 0;
    gColourClipboardCount = 0;
    PaletteEditorCommand(PALCMD_LOAD);
    PaletteEditorCommand(PALCMD_LOAD_INFO);
    b[PALBLOCK_ANCHOR] = b[PALBLOCK_COLOUR];
    b[PALBLOCK_INFO_SECOND] = b[PALBLOCK_INFO_COLOUR];
    uint32_t lastMove = 0;
    for (;;) {
        // Refreshed on each pass, because commands may have added, deleted or switched palettes
        // since the last one.
        b[PALBLOCK_PALETTE] = uint8_t(gPaletteNumber + 1);
        b[PALBLOCK_PALETTES] = uint8_t(gPaletteCount);
        b[PALBLOCK_SHADE_MODE] = gShadeRangeMode;
        if ((gLastInputModifiers & kModifierMask) == 0) gComponentsChanged = 0;
        // The colour before the dialogue runs; a drag needs it to know which colour was left.
        const uint8_t previous = b[PALBLOCK_COLOUR];
        uint32_t result;
        {
            DialogueDataScope scope(b, 0, kPaletteBlockSize);
            result = uint32_t(RunDialogue(dialogue));
        }
        if (gRunShowedNothing) {
            // Nothing serves the name: the loop would only spin.
            AlertBox(Msg(MSG_UNKNOWN_DIALOGUE), ALERT_ERROR, ALERT_BUTTONS_OK);
            break;
        }
        // A click in the view with a modifier bit set picks the information colour instead of
        // going to the view's own input.
        if (result == DLGRESULT_VIEW_CLICK && (gLastInputModifiers & kModifierMask)) result = PALCMD_PICK_INFO;
        if (int32_t(result) <= 0 || result == DLGRESULT_VIEW_CLICK) {
            // Nothing from the dialog: the view's own input runs through the same commands.
            if (DrainViewInput(dialogue)) {
                // View input that ends the dialogue is treated as Cancel, so the changes are taken
                // back below.
                result = RESULT_CANCEL;
            } else {
                const uint32_t now = gTimingDeviceStatus ? gTimingDeviceStatus->milliseconds : 0;
                // A grid move is taken at most once in 250 milliseconds. The unsigned difference
                // also holds when the counter wraps; without a timing device both times stay 0 and
                // no move is made.
                if (gColourGridMove != 0 && now - lastMove >= kGridMoveTicks) {
                    // The sum wraps in a byte: 250 moved by 16 becomes 10.
                    b[PALBLOCK_COLOUR] = uint8_t(b[PALBLOCK_COLOUR] + gColourGridMove);
                    gColourGridMove = 0;
                    lastMove = now;
                    PaletteDialogueCommand(PALCMD_LOAD);
                }
                RefreshEditorView();
                continue;
            }
        }
        if (result == PALCMD_APPLY && (gLastInputModifiers & kModifierDrag)) {
            // A drag over the colour grid: the colour left behind keeps its edit.
            if (b[PALBLOCK_COLOUR] != previous && ComponentsDifferFromSnapshot()) {
                // The block's colour goes back to the one left just for this call, because Apply
                // writes to whatever colour the block names.
                const uint8_t current = b[PALBLOCK_COLOUR];
                b[PALBLOCK_COLOUR] = previous;
                PaletteDialogueCommand(PALCMD_APPLY_AGAIN);
                b[PALBLOCK_COLOUR] = current;
            }
            // The anchor is set to the colour the drag came from. Once PALCMD_LOAD was the last
            // command, as on the following passes of a drag, it stays, so the selection spans the
            // whole drag.
            if (gLastPaletteCommand != PALCMD_LOAD) b[PALBLOCK_ANCHOR] = previous;
            result = PALCMD_LOAD;
        }
        if (result == RESULT_OK) {
            // Components changed but not yet applied still count on OK; only then are the colours
            // copied to the chunk.
            PaletteDialogueCommand(PALCMD_APPLY_AGAIN);
            KeepWorkingColours();
            break;
        }
        if (result == RESULT_CANCEL) {
            // The copies date from the start or from the last switch or load of a palette, so that
            // is how far Cancel goes back. The display is sent both tables, since it has followed
            // the edits.
            if (gPaletteRgb) std::memcpy(gPaletteRgb, sCancelRgb, sizeof sCancelRgb);
            if (gPaletteColourInfo) std::memcpy(gPaletteColourInfo, sCancelInfo, sizeof sCancelInfo);
            if (gPaletteShadeRanges) std::memcpy(gPaletteShadeRanges, sCancelShades, sizeof sCancelShades);
            SendColours(0, kColours);
            SendInformation(0, kColours);
            gDirtyFlags = sDirtyAtStart;
            break;
        }
        PaletteDialogueCommand(result);
        // Set again here because PaletteDialogueCommand does not record the codes it handles
        // itself, such as undo or paint; a later Apply would otherwise join an older step.
        gLastPaletteCommand = result;
        if (PaletteProtected()) {
            // The palette became protected: what was done is kept.
            KeepWorkingColours();
            break;
        }
    }
    // Reached by all ends of the loop: an outer run gets its name back, and the shade mode and
    // grid row are switched off.
    std::memcpy(gPaletteDialogueName, outer, sizeof outer);
    gShadeRangeMode = 0;
    gColourGridRow = 0;
    CloseDialogueByName(dialogue);
}

// ---- the environment dialogues' commands -----------------------------------------------------------

int32_t PaletteDialogueCommand(uint32_t code) {
    // A message the engine left for the user comes first.
    if (ShowPendingMessage() != 0) return int32_t(code);
    const int16_t x = gMouseState ? gMouseState->x : 0, y = gMouseState ? gMouseState->y : 0;
    switch (code) {
        case PALCMD_UNDO:
            // Unlike PALCMD_UNDO_RELOAD, this leaves the dialogue block's components and
            // information as they are.
            UndoLastStep(UNDO_GROUP_CURRENT);
            RefreshEditorView();
            break;
        case PALCMD_PAINT: PaintFacetAt(x, y, gFacetColourBlock[FACETCOL_COLOUR]); break;
        case PALCMD_TAKE: TakeFacetColourAt(x, y, &gFacetColourBlock[FACETCOL_COLOUR]); break;
        case PALCMD_REFRESH: RefreshEditorView(); break;
        case PALCMD_FLIP: FlipFacetAt(x, y); break;
        case PALCMD_INVISIBLE:
            gWorldConfigFlags ^= kConfigFlagShowInvisibleFacets;
            WaitForPointerRelease();
            RefreshEditorView();
            break;
        // The wait after a cell step makes one press count as one step.
        case PALCMD_NEXT_CELL: StepColourCells(1); WaitForPointerRelease(); break;
        case PALCMD_PREVIOUS_CELL: StepColourCells(-1); WaitForPointerRelease(); break;
        default: PaletteEditorCommand(code); break;
    }
    return int32_t(code);
}

// Runs waiting input events through PaletteDialogueCommand. True means that an event ended the
// dialogue, which is closed here, and the caller must leave its loop; false means carry on.
bool DrainViewInput(const char* dialogue) {
    PollInput();
    if (DrainEvents(PaletteDialogueCommand) == 0) return false;
    CloseDialogueByName(dialogue);
    return true;
}
