#include "engine/core/world_reset.h"

#include <cstdint>
#include <cstring>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/device_library.h"
#include "engine/core/engine_state.h"
#include "engine/core/hierarchy.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"
#include "engine/core_upcalls.h"
#include "engine/shape/shape_index.h"
#include "engine/shell_services.h"
#include "engine/world_editor_services.h"

// ---- reset ------------------------------------------------------------------------------------
static void ResetKplMessageQueue() {
    constexpr int32_t kNode = kKplMessageNodeSize;
    if (gKplMessageNodes == nullptr) {
        gKplMessageNodes = static_cast<uint8_t*>(AllocMemory(kKplMessageNodes * kNode));
        if (gKplMessageNodes == nullptr) return;
    }
    for (int32_t i = 0; i < kKplMessageNodes; ++i) {
        uint8_t* node = gKplMessageNodes + kNode * i;
        std::memset(node, 0, kNode);
        StoreU32(node, kKplMessageLink, i + 1 < kKplMessageNodes ? RefOf(node + kNode) : 0);
    }
    gKplMessageFree = gKplMessageNodes;
    gKplMessageHead = nullptr;
}

// Mark functions: the code of a type-9 entry begins at entry + 5, so the
// entry is handed over one byte after its start.
static void ResetMarkFunctions(uint8_t* block, int32_t used) {
    for (uint8_t* e = ConfigFirstEntry(block, used); e != nullptr; e = ConfigNextEntry(block, used, e))
        if (ConfigEntryType(e) == CFG_MARK_FUNCTION) ResetProgramVariables(e + 1, ConfigEntryLength(e) - 1);
}

static void ApplyLayoutEntriesForRun() {
    uint8_t* block = gLayoutBlock;
    int32_t used = gLayoutBlockUsed;
    for (uint8_t* e = ConfigFirstEntry(block, used); e != nullptr; e = ConfigNextEntry(block, used, e)) {
        int32_t len = ConfigEntryLength(e);
        switch (ConfigEntryType(e)) {
            case CFG_GENERAL:
                if (len > GENERAL_AMBIENT) gInitialAmbientLight = gAmbientLight = e[GENERAL_AMBIENT];
                break;
            case CFG_VIEW: {
                if (len < kConfigEntryHead + kViewRecordSize) break;
                uint8_t* view = e + kConfigEntryHead;
                int16_t start = LoadI16(view, VIEWREC_START_VIEWPOINT);
                if (start < 0 || start >= kMaxViewpoints) StoreI16(view, VIEWREC_START_VIEWPOINT, start = 0);
                StoreI16(view, VIEWREC_VIEWPOINT, start);
                std::memcpy(view, view + VIEWREC_INITIAL, 8);
                uint16_t flags = LoadU16(view, VIEWREC_FLAGS);
                flags = static_cast<uint16_t>((flags & ~uint32_t(VIEWFLAG_HIDDEN)) |
                                              ((flags & VIEWFLAG_HIDDEN_AT_START) ? VIEWFLAG_HIDDEN : 0));
                StoreU16(view, VIEWREC_FLAGS, flags);
                ComputeViewRect(view);
                break;
            }
            case CFG_INSTRUMENTS: {
                for (int32_t i = 0; i < kInstrumentCount; ++i) {
                    gInstrumentStyles[i] = 0xFF010000u;
                    gInstrumentVariables[i] = 0x80000000u;
                }
                // Records {int16 index, uint32 variable, uint32 style}; an index
                // beyond the 100 instruments is skipped.
                for (int32_t at = kConfigEntryHead; at + 2 <= len; at += kInstrumentEntrySize) {
                    int16_t index = LoadI16(e, at + INSTRENT_INDEX);
                    if (index < 0 || at + kInstrumentEntrySize > len) break;
                    if (index >= kInstrumentCount) continue;
                    gInstrumentVariables[index] = LoadU32(e, at + INSTRENT_VARIABLE);
                    gInstrumentStyles[index] = LoadU32(e, at + INSTRENT_STYLE);
                }
                break;
            }
            default:
                break;
        }
    }
}

void ResetWorldForRun(uint8_t* worldData, uint8_t* shapeData) {
    ++gWorldResetCount;
    // Close the Beholder's dialogues; outside the world editor drop the
    // display filters and show every layer.
    if (gEditorKind == EDITOR_BEHOLDER) CloseActiveDialogueChain();
    if (gEditorKind != EDITOR_WORLD) {
        FreeDisplayFilterList();
        std::memset(gLayerVisibility, 0, sizeof gLayerVisibility);
    }

    // Close the scripts' file slots; libraries hear of the reset; then end the
    // scripts' DDE conversations.
    ResetKplFiles();
    CallApiCell(APICELL_WORLD_RESET_MIDDLE);
    ResetKplDde();

    // Index the shape tables.
    IndexShapeBlock();

    // Empty the attribute pool and the index tables. A pool that cannot grow
    // to the world (the alert was shown) indexes the objects it holds.
    if (GrowAttributePool() < 0) gMessageText = Msg(MSG_ATTRIBUTE_POOL_FULL);
    gAttrPoolCursor = 0;
    if (gAttrPointerPool != nullptr)
        std::memset(gAttrPointerPool, 0, sizeof(uint8_t*) * static_cast<size_t>(gAttributePoolCapacity));
    std::memset(gObjectShapeDirty, 255, sizeof gObjectShapeDirty);
    for (int16_t& top : gObjectAttrTop) top = -1;
    std::memset(gObjectAttrTable, 0, sizeof gObjectAttrTable);
    std::memset(gViewpointPoints, 0, sizeof gViewpointPoints);
    std::memset(gViewpointTable, 0, sizeof gViewpointTable);
    gCameraOrbitStale = 1;

    // Index the world's objects.
    if (worldData != nullptr) BuildObjectIndex(worldData, nullptr);

    // The root spans the whole world; the horizon comes from its colours.
    if (uint8_t* root = GetObjectAttr(0, ATTR_STANDARD)) {
        for (int32_t c = 0; c < 3; ++c) {
            StoreI32(root, OBJ_POSITION + 4 * c, 0);
            StoreI32(root, OBJ_SIZE + 4 * c, kRootUnboundedSize);
        }
    }
    uint8_t* horizon = GetObjectAttr(0, ATTR_CURRENT_COLOURS);
    if (horizon != nullptr && LoadU16(horizon, ATTRHEAD_LENGTH) >= ATTRREC_DATA + 6) {
        const uint8_t* h = horizon + ATTRREC_DATA;  // the root keeps the horizon in its first six colours
        gHorizonSkyColour = h[0];
        gHorizonSkyBands = h[1];
        gHorizonSkyBandStep = h[2];
        gHorizonGroundColour = h[3];
        gHorizonGroundBands = h[4];
        gHorizonGroundBandStep = h[5];
    } else {
        gHorizonSkyColour = 216;
        gHorizonSkyBands = 7;
        gHorizonSkyBandStep = 1;
        gHorizonGroundColour = 200;
        gHorizonGroundBands = 3;
        gHorizonGroundBandStep = 1;
    }

    // Empty the script message queue and clear the flags and counters.
    ResetKplMessageQueue();
    std::memset(gKplFlags, 0, sizeof gKplFlags);
    std::memset(gCounters, 0, sizeof gCounters);
    gFrameEvents = 0;

    // Set the environment's current values from its initial ones.
    if (gEnvironment != nullptr) {
        for (int32_t at : {ENV_FOG_START, ENV_FOG_END, ENV_FOG_DENSITY, ENV_FOG_COLOUR, ENV_AMBIENT})
            std::memmove(gEnvironment + at, gEnvironment + at + 4, 4);  // each initial value follows its field
    }

    // Reset the mark functions, then apply the layout block's settings, views
    // and instruments.
    ResetMarkFunctions(gConfigBlock, gConfigBlockUsed);
    ResetMarkFunctions(gLayoutBlock, gLayoutBlockUsed);
    ApplyLayoutEntriesForRun();

    // Each view slot starts at its own viewpoint; the local user is current.
    for (int32_t i = 0; i < kViewSlots; ++i) gViewViewpoints[i] = static_cast<int16_t>(i);
    gCurrentUser = gLocalUser;

    // Every view takes its camera from its starting viewpoint (the view the
    // chain from the main view ends at: the user's own when several share the
    // world). The chain walk stops after gViewCount steps, so a looping chain
    // cannot hang the reset.
    if (!(gEditorKind == EDITOR_WORLD && gPlanView != 0)) {
        int32_t last = gMainViewNumber;
        for (int32_t steps = 0; steps <= gViewCount && last >= 0 && last < gViewCount && gViewTable[last]; ++steps) {
            if (!(gViewTable[last][VIEWREC_FLAGS] & (VIEWFLAG_HIDDEN | VIEWFLAG_IMAGE))) break;
            uint16_t next = LoadU16(gViewTable[last], VIEWREC_NEXT);
            last = next == 0xFFFF ? -1 : next;
        }
        bool ended = last >= 0 && last < gViewCount && gViewTable[last] != nullptr;
        for (int32_t v = gViewCount - 1; v >= 0; --v) {
            uint8_t* view = gViewTable[v];
            if (view == nullptr) continue;
            int32_t n = LoadI16(view, VIEWREC_START_VIEWPOINT);
            if (v == 0) n = (gViewCount > 1 && gViewTable[1]) ? LoadI16(gViewTable[1], VIEWREC_START_VIEWPOINT) : 0;
            else if (ended && v == last && gNumUsers > 1) n = gCurrentUser;
            std::memcpy(gCurrentView, view, kViewRecordSize);
            gCurrentViewpoint = 255;
            GoToViewpoint(n);
            std::memcpy(view + VIEWREC_OFFSETS, gCurrentView + VIEWREC_OFFSETS, 12);
            std::memcpy(view + VIEWREC_ROT_OFFSETS, gCurrentView + VIEWREC_ROT_OFFSETS, 7);  // and the locks
            std::memcpy(view + VIEWREC_SCALE, gCurrentView + VIEWREC_SCALE, 2);
            std::memcpy(view + VIEWREC_VIEWPOINT, gCurrentView + VIEWREC_VIEWPOINT, 2);
        }
        if (ended) {
            std::memcpy(gCurrentView, gViewTable[last], kViewRecordSize);
            GoToViewpoint(LoadI16(gViewTable[last], VIEWREC_START_VIEWPOINT));
        }
    }

    if (gNumUsers > 1) {
        gCurrentViewpoint = gCurrentUser;
        if (gCurrentUser >= 0 && gCurrentUser < kViewSlots) gViewViewpoints[gCurrentUser] = gCurrentUser;
    }

    // Relight the whole world when the configuration asks for it.
    if ((gWorldConfigFlags & kConfigFlagRelight) && worldData != nullptr) RelightWorld(worldData, 0);

    // Post the first-frame event.
    gPendingFrameEvents = 1;
    gFrameEvents = 1;
    CallApiCell(APICELL_WORLD_RESET_END);
    (void)shapeData;
}
