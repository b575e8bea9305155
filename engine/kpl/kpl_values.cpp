/*
 * Turns run statuses into message texts and unpacks two byte layouts into vectors: a program's
 * variable names, and the procedures that follow the opening blocks of object 0's program.
 */
#include "engine/kpl/kpl_values.h"

#include "engine/core/bytes.h"
#include "engine/core/message_table.h"
#include "engine/core/world_db.h"
#include "engine/core_upcalls.h"
#include "engine/kpl/kpl_local.h"

const int16_t gKplErrorMessageNumbers[kKplErrorMessageCount] = {
    549, 550, 551, 552, 553, 554, 555, 556, 557, 558, 559, 560, 561, 562, 563, 564, 565,
    566, 567, 568, 569, 570, 571, 572, 573, 574, 575, 576, 577, 578, 579, 580, 581, 582,
    583, 584, 585, 586, 587, 588, 589, 590, 591, 592, 593, 594, 595, 596, 597, 598};

static_assert(kKplRunWorldLoaded == KPLERR_WORLD_LOADED, "the status the engine core tests");

const char* KplStatusText(int32_t status) {
    int32_t i = status < 0 ? -status : status;
    // Status -32768 becomes 32768 and gets the empty text; 1 shares entry 1 with -1.
    if (i >= kKplErrorMessageCount) return "";
    return Msg(gKplErrorMessageNumbers[i]);
}

std::vector<KplNameEntry> KplNameEntries(const uint8_t* rec) {
    std::vector<KplNameEntry> out;
    if (!rec) return out;
    int32_t len = LoadU16(rec, KPLNAMES_LENGTH);
    int32_t count = LoadU16(rec, KPLNAMES_COUNT);
    // The length counts from the record's start: 25 yields one entry even when the count says 2.
    for (int32_t k = 0; k < count && KPLNAMES_ENTRIES + (k + 1) * KPLNAMES_ENTRY_SIZE <= len; ++k) {
        const uint8_t* e = rec + KPLNAMES_ENTRIES + k * KPLNAMES_ENTRY_SIZE;
        out.push_back({e[0], KplFieldName(e + 1)});
    }
    return out;
}

std::vector<KplRootProcedure> KplRootProcedures() {
    std::vector<KplRootProcedure> out;
    const uint8_t* prog = GetObjectAttr(0, ATTR_PROGRAM);
    if (!prog) return out;
    int32_t size = int32_t(LoadU16(prog, ATTRHEAD_LENGTH)) - 4;
    const uint8_t* c = prog + 4;
    int32_t at = 0;
    if (size - at >= 4 && c[at] == KPLOP_DEFVAR) at += 4 + LoadI16(c, at + 2);
    // Both block lengths are signed, so a negative one can move `at` below 0, which ends the walk.
    if (at >= 0 && size - at >= 4 && c[at] == KPLOP_INIT) at += 4 + LoadI16(c, at + 2);
    while (at >= 0 && size - at >= KPLPROC_SIZE && c[at] == KPLOP_PROC) {
        out.push_back({KplFieldName(c + at + KPLPROC_NAME), c[at + KPLPROC_ARITY]});
        // The length excludes the opcode and itself: 9 means a bare 12-byte header.
        at += 3 + LoadU16(c, at + 1);
    }
    return out;
}
