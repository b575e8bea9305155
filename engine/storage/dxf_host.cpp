// The drawing-exchange host services: the allocation table, the record lists
// the converter fills, progress, errors, the interrupt question and colour
// matching.
#include "engine/storage/dxf_host.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/config.h"
#include "engine/core/device_library.h"
#include "engine/core/engine_state.h"
#include "engine/core/world_db.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/manager.h"
#include "engine/dialogue/resources.h"
#include "engine/dialogue/run_dialogue.h"
#include "engine/shape/shape_index.h"
#include "engine/shell_services.h"
#include "engine/storage/dxf_local.h"

// Above 0 the progress dialogue is shown, provided its block exists. At exactly 1 a stop request
// abandons the conversion without a question.
int16_t gDxfProgressMode;
int32_t gDxfArcSteps;
bool gDxfKeepErrors;
char gDxfLastError[kDxfTextSize];
int32_t gDxfFacetCount;
// Packed records of varying length in one tracked block. gDxfFacetBytes is their total size and
// gDxfFacetCount their number, so the three have to change together.
uint8_t* gDxfFacets;
// 12.0 (unused), facet limit 50, levels 1, 1, 1, merge limit 8, 0.
uint8_t gDxfSubdivision[32] = {0, 0, 0, 0, 0, 0, 0x28, 0x40, 50, 0, 0, 0, 1, 0, 0, 0,
                               1, 0, 0, 0, 1, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0};
char gDxfItemName[kDxfTextSize] = "NULL";
// Neither this array nor gDxfLayers is in the allocation table: DxfFreeAll leaves both alone and
// FinishDxfConversion releases them.
uint8_t* gDxfBlocks;
int16_t gDxfBuiltBlocks;
double gDxfUnitScale = 1.0;
uint8_t* gDxfLayers;
int32_t gDxfLayerCount;
int32_t gDxfLastObject;
int32_t gDxfInsertOffsetX, gDxfInsertOffsetY, gDxfInsertOffsetZ;
int8_t gDxfActivity;
uint32_t gDxfOptions = kDxfOptionsInitial;
int32_t gDxfPercent;

int32_t gDxfFacetBytes;
int32_t gDxfBlockCount;
// A value other than DXFSTATE_RUNNING sticks: AskDxfInterrupted returns it at once until
// ResetDxfState sets it back.
int16_t gDxfState;
uint8_t gDxfStopRequested;
uint8_t* gDxfProgress;
char gDxfText[kDxfTextSize];
char gDxfFileName[kDxfTextSize];
const uint8_t* gDxfPalette;
// Blocks handed out by DxfAlloc and DxfRealloc, one per slot, so that DxfFreeAll can release what
// the converter has not. A free slot holds -1, not null.
void* gDxfAllocTable[kDxfAllocSlots];
namespace {
// Every slot starts free.
const bool kAllocTableFree = [] {
    // Static storage begins as nulls, which do not count as free; without this pass a DxfAlloc
    // before ResetDxfState would find the table full.
    for (auto& s : gDxfAllocTable) s = reinterpret_cast<void*>(intptr_t(-1));
    return true;
}();
}  // namespace

namespace {

void* const kFreeSlot = reinterpret_cast<void*>(intptr_t(-1));
constexpr int32_t kSpinnerStepMs = 200;
constexpr uint8_t kSpinnerBase = 0xE2;
// Largest single block the converter may ask for.
constexpr int64_t kDxfMaxBlock = 0x10000000;

int16_t sAskCalls;
uint8_t sSpinnerPhase;
int32_t sLastSpinnerMs;

const char kErrorTail[] =
    "%s\n\nAn error has occured during the conversion.\nPlease consult the 'conversion considerations'\n"
    "section in the manual or change the conversion\noptions before retrying.";
const char kInterruptQuestion[] =
    "Choose:\n'Retry' to return to the conversion,\n'Ignore' to skip the current object, or\n'Abort' to abandon "
    "conversion.";

int FindSlot(const void* p) {
    for (int i = 0; i < kDxfAllocSlots; ++i)
        if (gDxfAllocTable[i] == p) return i;
    return -1;
}

// Formats into gDxfText from a va_list.
void FormatInto(const char* format, va_list args) {
    // Understands %d, %f, %s and forms with a leading digit. Another character after the percent
    // sign is copied without it, so %% gives one percent sign, and a lone one at the end is
    // dropped. Output is cut at kDxfTextSize - 1 characters to leave room for the null.
    char* out = gDxfText;
    size_t room = kDxfTextSize - 1;
    size_t used = 0;
    auto put = [&](const char* s, size_t n) {
        n = std::min(n, room - used);
        std::memcpy(out + used, s, n);
        used += n;
    };
    for (const char* f = format ? format : ""; *f && used < room; ++f) {
        if (*f != '%') {
            put(f, 1);
            continue;
        }
        char c = *++f;
        if (!c) break;
        char buffer[384];
        if (c == 'd') {
            int n = std::snprintf(buffer, sizeof buffer, "%d", va_arg(args, int32_t));
            put(buffer, size_t(std::max(n, 0)));
        } else if (c == 'f') {
            int n = std::snprintf(buffer, sizeof buffer, "%f", va_arg(args, double));
            put(buffer, size_t(std::max(n, 0)));
        } else if (c == 's') {
            const char* s = va_arg(args, const char*);
            if (s) put(s, std::strlen(s));
        } else if (c >= '0' && c <= '9') {
            // A width and precision up to the next d or f, printed with them.
            const char* end = f;
            while (*end && *end != 'd' && *end != 'f') ++end;
            // With no d or f, or more than 16 characters before it, the text is copied as it
            // stands and takes no argument. f is set one back because the loop steps on.
            if (!*end || end - f > 16) {
                put(f - 1, size_t(end - f) + 1);
                f = end - 1;
                continue;
            }
            // For %5.2f, f is at the 5 and end 3 characters on; 4 characters go in after the
            // percent sign and the null lands at index 5.
            char conversion[24] = "%";
            std::memcpy(conversion + 1, f, size_t(end - f) + 1);
            conversion[end - f + 2] = 0;
            // Widths are bounded by the buffer; a larger one is cut there.
            int n = *end == 'd' ? std::snprintf(buffer, sizeof buffer, conversion, va_arg(args, int32_t))
                                : std::snprintf(buffer, sizeof buffer, conversion, va_arg(args, double));
            // snprintf returns the length it would have needed, so the count is capped at what the
            // buffer holds.
            put(buffer, std::min(size_t(std::max(n, 0)), sizeof buffer - 1));
            f = end;
        } else {
            put(f, 1);
        }
    }
    out[used] = 0;
}

// Runs the progress dialogue on the progress block; its result.
int32_t RunProgressDialogue() {
    void* saved = gDialogueData;
    gDialogueData = gDxfProgress;
    int32_t r = RunDialogue("DXF_PROGRESS");
    gDialogueData = saved;
    return r;
}

bool ProgressShown() { return gDxfProgressMode > 0 && gDxfProgress != nullptr; }

// Copies a text into the progress block's text room and stores its reference.
void PutProgressText(int32_t field, int32_t room, const char* text) {
    // The text rooms lie behind the fixed part of the block. MakeDxfProgressBlock allocates three,
    // so room must be 0, 1 or 2.
    char* at = reinterpret_cast<char*>(gDxfProgress + kDxfProgressSize + room * kDxfTextSize);
    std::snprintf(at, kDxfTextSize, "%s", text);
    StoreU32(gDxfProgress, field, RefOf(at));
}

// Asks for a null within the first kDxfNameSize bytes, so that the strncmp in FindDxfBlock
// compares whole names and not just equal beginnings.
bool ValidName(const char* name) { return name && std::memchr(name, 0, kDxfNameSize) != nullptr; }

uint8_t* BlockAt(int32_t i) { return gDxfBlocks + int64_t(i) * kDxfBlockSize; }

void FillBlockTemplate(uint8_t* b) {
    std::memset(b, 0, kDxfBlockSize);
    std::strcpy(reinterpret_cast<char*>(b + DXFBLOCK_NAME), "NULL");
    for (int a = 0; a < 3; ++a) fwbytes::Store<double>(b, DXFBLOCK_INSERT_SCALE + 8 * a, 1.0);
    StoreU16(b, DXFBLOCK_FLAGS, DXFBLOCKF_UNBUILT);
    std::strcpy(reinterpret_cast<char*>(b + DXFBLOCK_LAYER), "0");
}

}  // namespace

// ---- checks shared with the builders -------------------------------------------------------------

int32_t DxfBlockIndex(const uint8_t* block) {
    // Gives the zero-based position, or -1 for a pointer outside the array or not at the start of
    // a record. Inserts store this position plus 1.
    if (!gDxfBlocks || !block || block < gDxfBlocks) return -1;
    int64_t off = block - gDxfBlocks;
    if (off % kDxfBlockSize != 0 || off / kDxfBlockSize >= gDxfBlockCount) return -1;
    return int32_t(off / kDxfBlockSize);
}

// Null stands for no inserts and also for an unusable array: a negative count or an allocation too
// small for it. A larger allocation passes, which lets RemoveDxfInsert lower the count without
// shrinking the memory.
uint8_t* DxfInsertArray(uint8_t* block) {
    uint32_t ref = LoadU32(block, DXFBLOCK_INSERTS);
    if (ref == 0) return nullptr;
    uint8_t* p = PtrAs<uint8_t>(ref);
    int32_t n = LoadI16(block, DXFBLOCK_INSERT_COUNT);
    if (!p || n < 0 || ArenaRequestedSize(p) < size_t(n) * kDxfInsertSize) return nullptr;
    return p;
}

// ---- text ------------------------------------------------------------------------------------------

void FormatDxfText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    FormatInto(format, args);
    va_end(args);
}

// Ends the conversion as well as reporting. The text is formatted first, since its arguments may
// lie in lists about to be freed, and the state is set before FinishDxfConversion, which tests it.
// Afterwards the facet, block and layer lists are gone, so callers must return without using
// pointers into them.
void ReportDxfError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    FormatInto(format, args);
    va_end(args);
    if (gDxfKeepErrors) {
        std::snprintf(gDxfLastError, sizeof gDxfLastError, "%s", gDxfText);
    } else {
        char message[sizeof kErrorTail + kDxfTextSize];
        std::snprintf(message, sizeof message, kErrorTail, gDxfText);
        ShowDxfAlert(message, "DXF Error", ALERT_ERROR, ALERT_BUTTONS_OK);
    }
    gDxfState = DXFSTATE_ABANDON;
    DxfFreeAll();
    FinishDxfConversion();
}

int32_t ShowDxfStatus(const char* format, ...) {
    va_list args;
    va_start(args, format);
    FormatInto(format, args);
    va_end(args);
    size_t n = std::strlen(gDxfText);
    if (n < 32) {
        std::memset(gDxfText + n, ' ', 32 - n);
        gDxfText[32] = 0;
    }
    return UpdateDxfProgress();
}

// The alert of the view window with a caption; the caption is put before the
// text, as the shell's alert has no caption of its own.
uint32_t ShowDxfAlert(const char* text, const char* caption, int32_t type, int32_t buttons) {
    char message[sizeof kErrorTail + 2 * kDxfTextSize];
    std::snprintf(message, sizeof message, "%s\n\n%s", caption, text);
    return AlertBox(message, type, buttons);
}

// ---- progress ----------------------------------------------------------------------------------------

int32_t OpenDxfProgress() { return ProgressShown() ? RunProgressDialogue() : 0; }

// Copies the counters and texts into the progress block and runs the dialogue over it. The
// dialogue's result is also how a stop request comes in, so with no progress shown none arrives
// here.
int32_t UpdateDxfProgress() {
    if (!ProgressShown()) return 0;
    uint8_t* p = gDxfProgress;
    StoreI32(p, DXFPROG_PERCENT, gDxfPercent);
    StoreU8(p, DXFPROG_ACTIVITY, uint8_t(gDxfActivity));
    StoreU8(p, DXFPROG_MODE, uint8_t(gDxfProgressMode));
    PutProgressText(DXFPROG_ITEM, 0, gDxfItemName);
    StoreI32(p, DXFPROG_FACETS, gDxfFacetCount);
    PutProgressText(DXFPROG_STATUS, 1, gDxfText);
    StoreI16(p, DXFPROG_SUBOBJECTS, gDxfNodeCount);
    StoreI16(p, DXFPROG_VERTICES, int16_t(gDxfVertexCount));
    PutProgressText(DXFPROG_FILE, 2, gDxfFileName);
    StoreI32(p, DXFPROG_EDGES, gDxfEdgeCount);
    StoreI32(p, DXFPROG_FACET, gDxfFaceCount);
    StoreI16(p, DXFPROG_OBJECTS, int16_t(gDxfObjectCount));
    StoreI16(p, DXFPROG_SHAPES, int16_t(gDxfShapeCount));
    int32_t r = RunProgressDialogue();
    gDxfStopRequested = uint32_t(r) == kDxfStopAnswer;
    return r;
}

void CloseDxfProgress() { CloseDialogueByName("DXF_PROGRESS"); }

uint8_t* MakeDxfProgressBlock() {
    FreeDxfProgressBlock();
    gDxfProgress = static_cast<uint8_t*>(AllocMemory(kDxfProgressSize + 3 * kDxfTextSize));
    if (gDxfProgress) std::memset(gDxfProgress, 0, kDxfProgressSize + 3 * kDxfTextSize);
    return gDxfProgress;
}

void FreeDxfProgressBlock() {
    if (gDxfProgress) FreeMemory(gDxfProgress);
    gDxfProgress = nullptr;
}

// ---- the interrupt question ------------------------------------------------------------------------

int16_t AskDxfInterrupted() {
    if (gDxfState != DXFSTATE_RUNNING) return gDxfState;
    ++sAskCalls;
    int32_t now = gTimingDeviceStatus ? gTimingDeviceStatus->milliseconds : 0;
    // Limits the dialogue to one update in 200 ms however often this is called. Without a timing
    // device now is 0 and the step is not reached.
    if (now - sLastSpinnerMs >= kSpinnerStepMs && gDxfActivity >= 0) {
        sLastSpinnerMs = now;
        sSpinnerPhase = uint8_t((sSpinnerPhase + 1) % 8);
        if (ProgressShown()) {
            // The phase runs from 0 to 7, so the stored value goes from 0xE2 down to 0xDB and
            // starts again; phase 3 gives 0xDF.
            StoreU8(gDxfProgress, DXFPROG_SPINNER, uint8_t(kSpinnerBase - sSpinnerPhase));
            UpdateDxfProgress();
        }
    }
    if (!gDxfStopRequested) return DXFSTATE_RUNNING;
    if (gDxfProgressMode == 1) {
        OpenDxfProgress();
        gDxfState = DXFSTATE_ABANDON;
        return gDxfState;
    }
    ChainNextDialogue();
    uint32_t answer =
        ShowDxfAlert(kInterruptQuestion, "Data Conversion Interrupted", ALERT_WARNING, ALERT_BUTTONS_OK_CONTINUE_CANCEL);
    // OK stands for Retry, Continue for Ignore, anything else for Abort.
    gDxfState = answer == RESULT_OK ? DXFSTATE_RUNNING : answer == RESULT_THIRD ? DXFSTATE_SKIP : DXFSTATE_ABANDON;
    // The request has been answered. Without a progress block UpdateDxfProgress would not clear
    // it, and after Retry the question would come back at the next call.
    gDxfStopRequested = 0;
    OpenDxfProgress();
    // Skipping and abandoning both drop the tracked blocks, and this happens before the skip
    // callback runs.
    if (gDxfState != DXFSTATE_RUNNING) DxfFreeAll();
    if (gDxfState == DXFSTATE_SKIP && gApiVectors[APICELL_DXF_SKIP_CALLBACK])
        reinterpret_cast<void (*)()>(gApiVectors[APICELL_DXF_SKIP_CALLBACK])();
    UpdateDxfProgress();
    return gDxfState;
}

// ---- the allocation table ----------------------------------------------------------------------------

int32_t ResetDxfState() {
    // Old blocks are released before the table is marked free; in the other order their addresses
    // would be lost. The block and layer arrays are left to FinishDxfConversion.
    DxfFreeAll();
    for (auto& s : gDxfAllocTable) s = kFreeSlot;
    gDxfState = DXFSTATE_RUNNING;
    gDxfStopRequested = 0;
    gDxfFacets = nullptr;
    gDxfFacetBytes = 0;
    gDxfFacetCount = 0;
    ResetDxfBuildState();
    return -1;
}

void* DxfAlloc(int32_t count, int32_t size) {
    // The product is taken in 64 bits: 65536 times 65536 would wrap to 0 in 32 bits and pass the
    // limit.
    if (count < 0 || size < 0 || int64_t(count) * size > kDxfMaxBlock) return nullptr;
    int slot = FindSlot(kFreeSlot);
    // A full table gives -1, while a refused size or lack of memory gives null, so callers have
    // two failure values to test. DxfRealloc folds both into null.
    if (slot < 0) return kFreeSlot;
    // Zero counts and sizes are raised to 1, so even an empty request gets a block with an address
    // to track.
    void* p = std::calloc(size_t(std::max(count, 1)), size_t(std::max(size, 1)));
    gDxfAllocTable[slot] = p ? p : kFreeSlot;
    return p;
}

void* DxfRealloc(void* p, int32_t size) {
    if (size < 0 || size > kDxfMaxBlock) return nullptr;
    if (!p) {
        void* q = DxfAlloc(1, size);
        return q == kFreeSlot ? nullptr : q;
    }
    int slot = FindSlot(p);
    if (slot < 0 || p == kFreeSlot) return nullptr;
    void* q = std::realloc(p, size_t(std::max(size, 1)));
    // Unlike std::realloc, running out of memory here also frees the old block and its slot, so
    // the caller's pointer is dead. A size refused at the top leaves the old block as it was.
    if (!q) {
        std::free(p);
        gDxfAllocTable[slot] = kFreeSlot;
        return nullptr;
    }
    gDxfAllocTable[slot] = q;
    return q;
}

int32_t DxfFree(void* p) {
    if (!p) return 0;
    int slot = FindSlot(p);
    // A pointer the table does not hold is ignored, so a second DxfFree does nothing as long as
    // the address has not been handed out again.
    if (slot >= 0 && p != kFreeSlot) {
        std::free(p);
        gDxfAllocTable[slot] = kFreeSlot;
    }
    return 0;
}

void DxfFreeAll() {
    for (auto& s : gDxfAllocTable) {
        if (s && s != kFreeSlot) std::free(s);
        s = kFreeSlot;
    }
    // Lists kept in tracked blocks are gone with them.
    gDxfFacets = nullptr;
    gDxfFacetBytes = 0;
    gDxfFacetCount = 0;
    ForgetDxfBuildLists();
}

// ---- colours -----------------------------------------------------------------------------------------

int32_t NearestPaletteColour(int32_t r, int32_t g, int32_t b, int32_t w) {
    r &= 0xFF;
    g &= 0xFF;
    w &= 0xFF;
    const uint8_t* pal = gDxfPalette;
    if (!pal) return 16;
    int64_t best = INT64_MAX;
    int32_t bestColour = 16;
    for (int32_t c = 16; c < 256; ++c) {
        // An entry has 8 bytes: four palette indices whose RGB values are averaged, then four
        // values averaged into extra. Reds of 10, 20, 30 and 40 give 100 / 4 = 25.
        const uint8_t* shade = pal + kDefaultPaletteColourInfo + c * 8;
        int32_t red = 0, green = 0, blue = 0, extra = 0;
        for (int k = 0; k < 4; ++k) {
            const uint8_t* rgb = pal + kDefaultPaletteRgb + shade[k] * 3;
            red += rgb[0];
            green += rgb[1];
            blue += rgb[2];
            extra += shade[4 + k];
        }
        red /= 4;
        green /= 4;
        blue /= 4;
        extra /= 4;
        // Squared differences weighted 3, 6, 1 and 1: being 10 off costs 300 in red, 600 in green
        // and 100 in blue or extra. On a tie the lower colour number stays.
        int64_t d = 3LL * (r - red) * (r - red) + 6LL * (g - green) * (g - green) + int64_t(b - blue) * (b - blue) +
                    int64_t(w - extra) * (w - extra);
        if (d < best) {
            best = d;
            bestColour = c;
        }
    }
    return bestColour;
}

int32_t FindDxfLayerNumber(const char* name) {
    // The result is the layer's position plus 2, so the first layer is 2 and 0 means not found;
    // DxfFacetColour takes the 2 off again. RemoveDxfLayer counts from 1, so its numbers are not
    // interchangeable with these.
    if (!name || !gDxfLayers) return 0;
    for (int32_t i = 0; i < gDxfLayerCount; ++i) {
        const char* n = reinterpret_cast<const char*>(gDxfLayers + i * kDxfLayerSize);
        // strncmp alone would accept a longer name that agrees in its first kDxfLayerNameSize
        // characters, hence the length test.
        if (std::strncmp(n, name, kDxfLayerNameSize) == 0 && std::strlen(name) < size_t(kDxfLayerNameSize))
            return i + 2;
    }
    return 0;
}

int32_t DxfFacetColour(const uint8_t* block, int32_t colour) {
    // As in DXF itself, 0 means the block's colour and 256 the layer's; other numbers stand for
    // themselves. A block on an unknown layer gets the first layer's colour, or 16 when there are
    // no layers.
    if (colour == 0) return LoadI32(block, DXFBLOCK_COLOUR);
    if (colour != 256) return colour;
    int32_t layer = FindDxfLayerNumber(reinterpret_cast<const char*>(block + DXFBLOCK_LAYER));
    if (layer) return LoadI32(gDxfLayers, (layer - 2) * kDxfLayerSize + DXFLAYER_COLOUR);
    return gDxfLayerCount > 0 ? LoadI32(gDxfLayers, DXFLAYER_COLOUR) : 16;
}

// ---- record lists ------------------------------------------------------------------------------------

uint8_t* AddDxfFacet(int32_t n) {
    // The corner count is stored in one byte, hence the limit of 255. A count out of range ends
    // the whole conversion.
    if (n < 1 || n > 255) {
        ReportDxfError("A facet with %d corners", n);
        return nullptr;
    }
    int32_t size = n * kDxfVertexSize + kDxfFacetHead;
    // The list may move as it grows, so a record returned earlier is good only until the next
    // call. Growth does not clear the new bytes, hence the memset below.
    uint8_t* grown = static_cast<uint8_t*>(DxfRealloc(gDxfFacets, gDxfFacetBytes + size));
    if (!grown) {
        gDxfFacets = nullptr;
        gDxfFacetBytes = 0;
        ReportDxfError("%s", Msg(MSG_DXF_NO_MEMORY_READ));
        gDxfFacetCount = 0;
        return nullptr;
    }
    gDxfFacets = grown;
    uint8_t* rec = grown + gDxfFacetBytes;
    std::memset(rec, 0, size_t(size));
    StoreU8(rec, DXFFACET_COUNT, uint8_t(n));
    gDxfFacetBytes += size;
    ++gDxfFacetCount;
    return rec;
}

int32_t RemoveDxfFacet(int32_t i) {
    if (i < 0 || i >= gDxfFacetCount || !gDxfFacets) return gDxfFacetCount;
    int32_t off = DxfFacetOffset(i);
    if (off < 0) return gDxfFacetCount;
    int32_t size = LoadU8(gDxfFacets, off) * kDxfVertexSize + kDxfFacetHead;
    std::memmove(gDxfFacets + off, gDxfFacets + off + size, size_t(gDxfFacetBytes - off - size));
    gDxfFacetBytes -= size;
    --gDxfFacetCount;
    if (gDxfFacetBytes > 0) {
        if (uint8_t* q = static_cast<uint8_t*>(DxfRealloc(gDxfFacets, gDxfFacetBytes))) gDxfFacets = q;
    }
    return gDxfFacetCount;
}

// Records differ in length, so the offset is found by walking from the start: behind facets of 3
// and 4 corners, the third begins at 2 * kDxfFacetHead + 7 * kDxfVertexSize. An index outside the
// list gives -1, as does a record on the way that runs past gDxfFacetBytes.
int32_t DxfFacetOffset(int32_t i) {
    int32_t off = 0;
    for (int32_t k = 0; k < gDxfFacetCount; ++k) {
        if (off + kDxfFacetHead > gDxfFacetBytes) return -1;
        int32_t size = LoadU8(gDxfFacets, off) * kDxfVertexSize + kDxfFacetHead;
        if (off + size > gDxfFacetBytes) return -1;
        if (k == i) return off;
        off += size;
    }
    return -1;
}

uint8_t* AddDxfLayer() {
    // A failed std::realloc leaves the old array valid, so gDxfLayers is not overwritten and the
    // error path can still free it.
    auto* grown = static_cast<uint8_t*>(std::realloc(gDxfLayers, size_t(gDxfLayerCount + 1) * kDxfLayerSize));
    if (!grown) {
        ReportDxfError("%s", Msg(MSG_DXF_NO_MEMORY_READ));
        gDxfLayerCount = 0;
        return nullptr;
    }
    gDxfLayers = grown;
    uint8_t* rec = grown + gDxfLayerCount * kDxfLayerSize;
    std::memset(rec, 0, kDxfLayerSize);
    ++gDxfLayerCount;
    return rec;
}

int32_t RemoveDxfLayer(int32_t n) {
    // n counts from 1: removing 2 of 4 moves the last two records down, and their numbers fall by
    // one. An n out of range comes back unchanged; otherwise the result is the new count.
    if (n < 1 || n > gDxfLayerCount || !gDxfLayers) return n;
    std::memmove(gDxfLayers + (n - 1) * kDxfLayerSize, gDxfLayers + n * kDxfLayerSize,
                 size_t(gDxfLayerCount - n) * kDxfLayerSize);
    --gDxfLayerCount;
    return gDxfLayerCount;
}

uint8_t* AddDxfBlock() {
    if (gDxfBlockCount >= kDxfMaxBlocks) {
        ReportDxfError("More than %d blocks", kDxfMaxBlocks);
        return nullptr;
    }
    // Inserts name their block by number, so the array may move.
    auto* grown = static_cast<uint8_t*>(ReallocMemory(gDxfBlocks, (gDxfBlockCount + 1) * kDxfBlockSize));
    if (!grown) {
        ReportDxfError("%s", Msg(MSG_DXF_NO_MEMORY_READ));
        gDxfBlockCount = 0;
        return nullptr;
    }
    // Block pointers taken before this call may be stale now and have to be looked up again.
    gDxfBlocks = grown;
    uint8_t* rec = BlockAt(gDxfBlockCount);
    FillBlockTemplate(rec);
    ++gDxfBlockCount;
    return rec;
}

uint8_t* FindDxfBlock(const char* name) {
    if (!ValidName(name)) return nullptr;
    for (int32_t i = 0; i < gDxfBlockCount; ++i)
        if (std::strncmp(reinterpret_cast<const char*>(BlockAt(i) + DXFBLOCK_NAME), name, kDxfNameSize) == 0)
            return BlockAt(i);
    return nullptr;
}

uint8_t* DeleteDxfBlock(const char* name) {
    uint8_t* block = FindDxfBlock(name);
    if (!block) return nullptr;
    // Deleting the third block makes gone 3: inserts of block 3 are dropped, those of block 5
    // become 4, and those of blocks 1 and 2 keep their numbers.
    int32_t gone = DxfBlockIndex(block) + 1;
    // Every insert of the block goes, from every block; later blocks move
    // down by one and so do their numbers.
    for (int32_t b = 0; b < gDxfBlockCount; ++b) {
        uint8_t* inserts = DxfInsertArray(BlockAt(b));
        if (!inserts) continue;
        int32_t n = LoadI16(BlockAt(b), DXFBLOCK_INSERT_COUNT);
        int32_t kept = 0;
        for (int32_t k = 0; k < n; ++k) {
            uint8_t* ins = inserts + k * kDxfInsertSize;
            int32_t number = LoadI32(ins, DXFINSERT_BLOCK);
            if (number == gone) continue;
            if (number > gone) StoreI32(ins, DXFINSERT_BLOCK, number - 1);
            if (kept != k) std::memmove(inserts + kept * kDxfInsertSize, ins, kDxfInsertSize);
            ++kept;
        }
        StoreI16(BlockAt(b), DXFBLOCK_INSERT_COUNT, int16_t(kept));
    }
    // Inserts and build data are released while the record still holds the references to them; the
    // memmove below overwrites it.
    if (uint8_t* own = DxfInsertArray(block)) FreeMemory(own);
    FreeDxfBlockBuild(block);
    std::memmove(block, block + kDxfBlockSize, size_t(gDxfBlockCount - gone) * kDxfBlockSize);
    --gDxfBlockCount;
    if (gDxfBlockCount > 0) {
        if (auto* q = static_cast<uint8_t*>(ReallocMemory(gDxfBlocks, gDxfBlockCount * kDxfBlockSize))) gDxfBlocks = q;
    }
    return gDxfBlocks;
}

uint8_t* AddDxfInsert(const char* name) {
    // name is the block that receives the insert. The new record comes back zeroed, so the caller
    // has to fill in DXFINSERT_BLOCK, counted from 1.
    uint8_t* block = FindDxfBlock(name);
    if (!block) return nullptr;
    int32_t n = LoadI16(block, DXFBLOCK_INSERT_COUNT);
    uint8_t* inserts = DxfInsertArray(block);
    if ((n != 0 && !inserts) || n < 0 || n >= kDxfMaxInserts) {
        ReportDxfError("Block %s has %d inserts", name, n);
        return nullptr;
    }
    auto* grown = static_cast<uint8_t*>(ReallocMemory(inserts, (n + 1) * kDxfInsertSize));
    if (!grown) {
        ReportDxfError("%s", Msg(MSG_DXF_NO_MEMORY_READ));
        return nullptr;
    }
    StoreU32(block, DXFBLOCK_INSERTS, RefOf(grown));
    StoreI16(block, DXFBLOCK_INSERT_COUNT, int16_t(n + 1));
    uint8_t* rec = grown + n * kDxfInsertSize;
    std::memset(rec, 0, kDxfInsertSize);
    return rec;
}

uint8_t* RemoveDxfInsert(const char* name, int32_t n) {
    uint8_t* block = FindDxfBlock(name);
    if (!block) return nullptr;
    uint8_t* inserts = DxfInsertArray(block);
    int32_t count = LoadI16(block, DXFBLOCK_INSERT_COUNT);
    // n counts from 1, and one out of range removes nothing. The array is returned either way, so
    // the result does not tell whether an insert went.
    if (!inserts || n < 1 || n > count) return inserts;
    std::memmove(inserts + (n - 1) * kDxfInsertSize, inserts + n * kDxfInsertSize,
                 size_t(count - n) * kDxfInsertSize);
    StoreI16(block, DXFBLOCK_INSERT_COUNT, int16_t(count - 1));
    return inserts;
}

// ---- the end of a conversion -------------------------------------------------------------------------

void FinishDxfConversion() {
    // The world is not touched before a conversion completes, so an abandoned
    // one leaves it as it was; only the record list pointers are derived anew.
    if (gDxfState == DXFSTATE_ABANDON && gWorldBlock) {
        int32_t table = LoadI32(gWorldBlock, CHUNK_TABLE_OFFSET);
        // An offset outside the used part of the chunk is not taken over, and the old pointer
        // stays.
        if (table > 0 && table < gWorldBlockUsed) gWorldRecordList = gWorldBlock + table;
        if (gShapeBlock) {
            int32_t names = LoadI32(gShapeBlock, CHUNK_TABLE_OFFSET);
            if (names > 0 && names < gShapeBlockUsed) gShapeNameTable = gShapeBlock + names;
        }
    }
    FreeDxfOutputLists();
    // Insert arrays and build data are reached through the block records, so they go before the
    // array. Pointers and counts are reset as well, so a second run finds no blocks or layers to
    // free.
    for (int32_t b = 0; b < gDxfBlockCount; ++b) {
        uint8_t* block = BlockAt(b);
        if (uint8_t* inserts = DxfInsertArray(block)) FreeMemory(inserts);
        FreeDxfBlockBuild(block);
    }
    if (gDxfBlocks) FreeMemory(gDxfBlocks);
    gDxfBlocks = nullptr;
    gDxfBlockCount = 0;
    gDxfBuiltBlocks = 0;
    std::free(gDxfLayers);
    gDxfLayers = nullptr;
    gDxfLayerCount = 0;
}


int32_t RunDxfConverter(const char* path) {
    T_LIBRARYINFO* info = FindOrLoadLibrary(kDxfConverterInfo, kDxfConverterFile);
    if (!info) return -2;
    // Palette and file name are set before the converter starts, since NearestPaletteColour and
    // UpdateDxfProgress read them during the conversion.
    gDxfPalette = gPaletteBlock;
    std::snprintf(gDxfFileName, sizeof gDxfFileName, "%s", path ? path : "");
    auto r = int32_t(reinterpret_cast<intptr_t>(info->function(kDxfConvertRequest, const_cast<char*>(path))));
    return r;
}
