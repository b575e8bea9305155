#include "engine/kpl/kpl_scheduler.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/bytes.h"
#include "engine/core/engine_state.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/world_db.h"
#include "engine/core_upcalls.h"
#include "engine/kpl/kpl_debugger.h"
#include "engine/kpl/kpl_decompiler.h"
#include "engine/kpl/kpl_interpreter.h"
#include "engine/kpl/kpl_keywords.h"
#include "engine/kpl/kpl_local.h"
#include "engine/run/beholder.h"
#include "engine/shell_services.h"

uint16_t gKplRunList[kKplRunListSize];
uint16_t gKplRunCount;
uint8_t* gKplRunProgram;
uint16_t gKplRunKind;
int16_t gKplErrorObject;
namespace {
struct {
    uint8_t stay;  // the error window's stay flag
    char text[kKplErrorReportSize];
} sErrorReport;
}  // namespace
char (&gKplErrorReport)[kKplErrorReportSize] = sErrorReport.text;
namespace {
std::string sClosedReport;
bool sReportClosed = false;
}  // namespace

void CloseKplErrorReport() {
    sReportClosed = gKplErrorText != nullptr;
    if (gKplErrorText) sClosedReport.assign(gKplErrorText, strnlen(gKplErrorText, kKplErrorReportSize));
}

void ForgetClosedKplReport() {
    sReportClosed = false;
    sClosedReport.clear();
}

void SetKplErrorReport(const char* text) {
    std::snprintf(gKplErrorReport, sizeof gKplErrorReport, "%s", text);
    gKplErrorText = gKplErrorReport;
}

namespace {

constexpr int32_t kWorkAreaSize = 32768;
constexpr int32_t kListingLimit = 32000;

void Append(const uint8_t* h) {
    if (gKplRunCount < kKplRunListSize) gKplRunList[gKplRunCount++] = LoadU16(h, OBJ_NUMBER);
}

// A chain along the next-sibling links, each object followed by its own
// children (depth first); killed objects are left out with their subtrees.
void Collect(uint8_t* first) {
    std::vector<uint8_t*> pending{first};
    int64_t steps = 0;
    while (!pending.empty()) {
        uint8_t* o = pending.back();
        pending.pop_back();
        while (o != nullptr) {
            if (gKplRunCount >= kKplRunListSize || ++steps > 4 * int64_t(kMaxObjects)) return;
            uint8_t* next = KplLinkedHeader(o, OBJ_SIBLING);
            if (!(LoadU32(o, OBJ_FLAGS_B) & kFlagsBKilled)) {
                Append(o);
                if (uint8_t* child = KplLinkedHeader(o, OBJ_CHILD)) {
                    if (next) pending.push_back(next);
                    o = child;
                    continue;
                }
            }
            o = next;
        }
    }
}

// Runs the program of `record` whose code starts `head` bytes in.
int16_t RunRecord(uint8_t* record, int32_t head, uint16_t kind) {
    gKplRunProgram = record;
    gKplRunKind = kind;
    int32_t length = int32_t(LoadU16(record, ATTRHEAD_LENGTH)) - head;
    if (length <= 0) return 0;
    return RunKplProgram(record + head, length);
}

void AppendText(const std::string& text) {
    size_t used = std::strlen(gKplErrorReport);
    if (used + text.size() < size_t(kKplErrorReportSize)) {
        std::memcpy(gKplErrorReport + used, text.data(), text.size());
        gKplErrorReport[used + text.size()] = 0;
    }
}

// The failing line with two lines before and after it, from a listing whose
// mark stands at `mark`.
std::string Excerpt(const char* text, const char* mark) {
    const char* from = mark;
    int crs = 0;
    while (from > text) {
        if (from[-1] == '\r' && ++crs == 3) break;
        --from;
    }
    if (crs == 3) {
        // Start after the line break.
        if (*from == '\n') ++from;
    }
    const char* to = mark;
    crs = 0;
    while (*to) {
        if (*to == '\r' && ++crs == 3) break;
        ++to;
    }
    return std::string(from, size_t(to - from));
}

void Report(uint16_t object, int16_t status) {
    const char* text = status == KPLERR_READ_ONLY && gKplRefusalMessage ? Msg(gKplRefusalMessage) : KplStatusText(status);
    std::string name;
    if (const uint8_t* nameRec = FindObjectRecord(object, 0)) {
        int32_t len = LoadU16(nameRec, ATTRHEAD_LENGTH);
        for (int32_t k = 0; k < STD_NAME_SIZE && STD_NAME + k < len && nameRec[STD_NAME + k]; ++k)
            name.push_back(char(nameRec[STD_NAME + k]));
    }
    // An object without a name, or with an empty one, is told by its number.
    const std::string line = name.empty() ? FormatChecked(Msg(MSG_KPL_ERROR_OBJECT_NUMBER), {text, int(object)})
                                          : FormatChecked(Msg(MSG_KPL_ERROR_OBJECT_NAME), {text, name.c_str()});
    if (gKplErrorTextReady) {
        AppendText("\r\n" + line);
        gKplErrorTextReady = 1;
        return;
    }
    gKplErrorObject = int16_t(object);
    gKplErrorReport[0] = 0;
    AppendText(line.substr(0, size_t(kKplErrorReportSize - 1)));
    gKplErrorText = gKplErrorReport;
    // The program to list: the failing one, or the world's procedure library
    // when the failure happened inside one of its procedures.
    uint8_t* program = gKplRunProgram;
    uint16_t kind = gKplRunKind;
    uint16_t owner = object;
    if (gKplProgramOwner != object) {
        owner = gKplProgramOwner;
        kind = ATTR_PROGRAM;
        program = GetObjectAttr(owner, ATTR_PROGRAM);
    }
    auto* work = static_cast<char*>(program ? AllocMemory(kWorkAreaSize) : nullptr);
    if (work) {
        int32_t head = kind == ATTR_PROGRAM ? 4 : 6;
        int32_t length = int32_t(LoadU16(program, ATTRHEAD_LENGTH)) - head;
        const uint8_t* names = FindObjectRecord(owner, KplNamesRecordKind(kind));
        if (length > 0 && DecompileKpl(program + head, length, work, kListingLimit, nullptr, names) == 0 &&
            gKplDecompiledMark) {
            std::string excerpt = Excerpt(work, gKplDecompiledMark);
            if (std::strlen(gKplErrorReport) + 2 + excerpt.size() < size_t(kKplErrorReportSize))
                AppendText("\r\n" + excerpt);
        }
        FreeMemory(work);
    }
    gKplErrorTextReady = 1;
}

bool SetDebug(uint32_t flagsB) {
    if ((gKplDebugFlags & KPLDEBUG_ALL) || ((gKplDebugFlags & KPLDEBUG_MARKED) && (flagsB & kFlagsBDebug))) {
        gKplDebugFlags |= KPLDEBUG_STEP;
        return true;
    }
    gKplDebugFlags &= ~uint32_t(KPLDEBUG_STEP);
    return false;
}

// Runs the object's triggered program of kind `kind` (header `h`) when one of
// the events it waits for (the uint16 after its head) is among `events`, or
// when its `pending` flag is still set from a run that suspended. The flag is
// set for the run and cleared once a run ends without suspending. 0 when the
// program does not run.
int16_t RunTriggered(uint16_t object, uint8_t* h, uint16_t kind, uint32_t events, uint32_t pending) {
    uint32_t flagsA = LoadU32(h, OBJ_FLAGS_A);
    if (events == 0 && !(flagsA & pending)) return 0;
    uint8_t* rec = GetObjectAttr(object, kind);
    if (!rec || LoadU16(rec, ATTRHEAD_LENGTH) < TRIGPROG_CODE || !((LoadU16(rec, TRIGPROG_EVENTS) & events) || (flagsA & pending)))
        return 0;
    StoreU32(h, OBJ_FLAGS_A, flagsA | pending);
    gCurrentObjectNumber = object;
    int16_t s = RunRecord(rec, TRIGPROG_CODE, kind);
    if (s == KPLERR_WORLD_LOADED) return s;
    if (!gKplResumeBlock)
        if (uint8_t* h2 = GetObjectHeader(object)) StoreU32(h2, OBJ_FLAGS_A, LoadU32(h2, OBJ_FLAGS_A) & ~pending);
    return s;
}

void RunList() {
    for (int32_t i = 0; i < gKplRunCount; ++i) {
        uint16_t object = gKplRunList[i];
        uint8_t* h = GetObjectHeader(object);
        if (!h || LoadI16(h, OBJ_TOP_TYPE) < ATTR_PROGRAM) continue;
        uint32_t flagsB = LoadU32(h, OBJ_FLAGS_B);
        if (flagsB & kFlagsBProgramsOff) continue;
        SetDebug(flagsB);
        int16_t s = 0;
        if (uint8_t* rec = GetObjectAttr(object, ATTR_PROGRAM)) {
            gCurrentObjectNumber = object;
            s = RunRecord(rec, 4, ATTR_PROGRAM);
            if (s == KPLERR_WORLD_LOADED) return;
        }
        // The event-triggered program.
        h = GetObjectHeader(object);
        if (h && s == 0) {
            s = RunTriggered(object, h, ATTR_LOCAL_TRIGGER_PROGRAM, LoadU16(h, OBJ_RUNTIME_WORD), kFlagsAEventPending);
            if (s == KPLERR_WORLD_LOADED) return;
        }
        // The frame-triggered program.
        h = GetObjectHeader(object);
        if (h && s == 0) {
            s = RunTriggered(object, h, ATTR_GLOBAL_TRIGGER_PROGRAM, gFrameEvents, kFlagsAFramePending);
            if (s == KPLERR_WORLD_LOADED) return;
        }
        if (s != 0) Report(object, s);
    }
}

}  // namespace

bool KplHeaderInWorld(const uint8_t* h) {
    if (gWorldBlock == nullptr || h == nullptr) return false;
    return h >= gWorldBlock && h + OBJ_HEADER_SIZE <= gWorldBlock + gWorldBlockUsed;
}

uint8_t* KplLinkedHeader(uint8_t* h, int32_t field) { return FollowObjectLink(h, field); }

void RunProgramsOnTree(uint8_t* object, int32_t walk) {
    gKplRunCount = 0;
    if (!KplHeaderInWorld(object)) return;
    if (walk & 1) Append(object);
    if (walk & 2)
        if (uint8_t* next = KplLinkedHeader(object, OBJ_SIBLING)) Collect(next);
    if (walk & 4)
        if (uint8_t* child = KplLinkedHeader(object, OBJ_CHILD)) Collect(child);
    RunList();
    if (gKplErrorTextReady && !gKplErrorPending && sReportClosed && gKplErrorText &&
        sClosedReport == std::string(gKplErrorText, strnlen(gKplErrorText, kKplErrorReportSize)))
        gKplErrorTextReady = 0;
    // A program that asked for another world has ended the walk; the world
    // is opened now that no program runs.
    FinishKplWorldLoad();
}

void RunObjectPrograms(uint8_t* root) { RunProgramsOnTree(root, 6); }

void InstallKplLanguage() {
    InitKplKeywords();
    gKplInstructionLength = KplInstructionLength;
    gRunObjectProgramsEntry = RunObjectPrograms;
    gKplDebugCheck = KplDebugCheck;
}
