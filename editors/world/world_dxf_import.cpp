#include "editors/world/world_dxf_import.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "editors/world/world_create.h"
#include "editors/world/world_editor.h"
#include "editors/world/world_object_insert.h"
#include "editors/world/world_subtree_copy.h"
#include "editors/world/world_tree.h"
#include "editors/world/world_view.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/engine_state.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/undo.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/shape/shape_data.h"
#include "engine/shape/shape_index.h"
#include "engine/shell_services.h"
#include "engine/storage/dxf_host.h"
#include "engine/storage/whole_file.h"
#include "engine/world_editor_services.h"

namespace {

constexpr const char* kOptionsDialogue = "CONV_MAIN";
constexpr const char* kFileExtension = ".DXF";
constexpr const char* kFileTitle = "Import DXF File";
constexpr uint32_t kFileTypeBits = 0x40000000;
constexpr const char* kDamagedOutput = "The converted drawing is damaged and was not imported.";
// Offsets in gDxfSubdivision.
constexpr int32_t kSubFacetLimit = 8, kSubLevels = 12, kSubMergeLimit = 24;
constexpr int32_t kLightHeightMax = 8192;
constexpr int32_t kShapeUnits = 16384;

// The options as the sheet opens the first time: bisections once along each
// axis, 50 facets, 8 children, the host's initial flags, 100 percent, 20 arc
// steps, the light above at full height.
struct OptionsInit {
    OptionsInit() {
        uint8_t* b = gDxfOptionsBlock;
        StoreU16(b, DXFOPTS_METHOD, 1);
        for (int a = 0; a < 3; ++a) StoreU16(b, size_t(DXFOPTS_BISECT_X + 2 * a), 1);
        StoreU16(b, DXFOPTS_OPTIMUM_FACETS, 50);
        StoreU16(b, DXFOPTS_OPTIMUM_CHILDREN, 8);
        StoreU16(b, DXFOPTS_IMPORT_FLAGS, uint16_t(kDxfOptionsInitial));
        float percent = 100.0f;
        std::memcpy(b + DXFOPTS_SCALE_PERCENT, &percent, 4);
        StoreU16(b, DXFOPTS_ARC_ITERATIONS, 20);
        b[DXFOPTS_LIGHT_POSITION] = 5;
        StoreI32(b, DXFOPTS_LIGHT_HEIGHT, kLightHeightMax);
    }
};

void Alert(const char* text) { AlertBox(text, ALERT_ERROR, ALERT_BUTTONS_OK); }

}  // namespace

uint8_t gDxfOptionsBlock[kDxfOptionsBlockSize];
namespace {
OptionsInit gOptionsInit;
}

void ApplyDxfOptions() {
    const uint8_t* b = gDxfOptionsBlock;
    const uint16_t flags = LoadU16(b, DXFOPTS_IMPORT_FLAGS);
    gDxfOptions = (gDxfOptions & ~uint32_t(kDxfImportFlagMask)) | (flags & kDxfImportFlagMask);
    StoreI32(gDxfSubdivision, kSubFacetLimit, LoadU16(b, DXFOPTS_OPTIMUM_FACETS));
    for (int a = 0; a < 3; ++a)
        StoreI32(gDxfSubdivision, size_t(kSubLevels + 4 * a), LoadU16(b, size_t(DXFOPTS_BISECT_X + 2 * a)));
    StoreI32(gDxfSubdivision, kSubMergeLimit, LoadU16(b, DXFOPTS_OPTIMUM_CHILDREN));
    gDxfUseLevels = LoadU16(b, DXFOPTS_METHOD) == 1 ? 1 : 0;
    float percent = 0;
    std::memcpy(&percent, b + DXFOPTS_SCALE_PERCENT, 4);
    if (!std::isfinite(percent) || percent <= 0) percent = 100.0f;
    gDxfUnitScale = kDxfWorldUnitsPerDrawingUnit * double(percent) / 100.0;
    // The light stands over one of nine places of the shape's box, at its height.
    const int32_t place = std::clamp<int32_t>(b[DXFOPTS_LIGHT_POSITION], 1, 9) - 1;
    gDxfLightPosition[0] = int16_t((place % 3) * (kShapeUnits / 2));
    gDxfLightPosition[1] = int16_t((2 - place / 3) * (kShapeUnits / 2));
    gDxfLightPosition[2] = int16_t(std::clamp<int32_t>(LoadI32(b, DXFOPTS_LIGHT_HEIGHT), 0, kLightHeightMax) * 2);
}

int32_t TakeDxfOutputIntoWorld() {
    if (!gDxfObjects || gDxfShapeCount < 0) {
        Alert(kDamagedOutput);
        return -1;
    }
    T_OBJECTINSERT in;
    in.objects = gDxfObjects;
    in.bytes = gDxfObjectBytes;
    in.rootLength = gDxfRootLength;
    for (int32_t s = 0; s < gDxfShapeCount; ++s) {
        int32_t length = 0;
        const uint8_t* run = DxfShapeRun(s, &length);
        if (!run || length < 2) {
            Alert(kDamagedOutput);
            return -1;
        }
        in.shapeRuns.emplace_back(run, run + length);
        in.shapeNames.push_back(DxfShapeName(s));
    }
    in.objectNames.assign(gDxfObjectNames, gDxfObjectNames + (gDxfObjectNames ? gDxfObjectNameBytes : 0));
    return InsertObjectList(in, nullptr);
}

int32_t ImportDxfDrawing(const char* path, bool progress) {
    ApplyDxfOptions();
    if (progress) {
        MakeDxfProgressBlock();
        gDxfProgressMode = 2;
    } else {
        gDxfProgressMode = 0;
    }
    int32_t r = RunDxfConverter(path);
    if (progress) {
        CloseDxfProgress();
        FreeDxfProgressBlock();
    }
    if (r == 0) r = TakeDxfOutputIntoWorld();
    FinishDxfConversion();
    return r;
}

void WorldCmd_ImportDxf() {
    uint8_t block[kDxfOptionsBlockSize];
    std::memcpy(block, gDxfOptionsBlock, sizeof block);
    SetDialogueData(block, 0, sizeof block);
    const uint32_t answer = uint32_t(RunDialogue(kOptionsDialogue));
    SetDialogueData(nullptr, 0, 0);
    // The sheet writes the block only when the user keeps its fields.
    std::memcpy(gDxfOptionsBlock, block, sizeof block);
    if (answer != kDxfAnswerImport) {
        RedrawWorldView();
        return;
    }
    const char* path = SelectFile("", kFileExtension, kFileTitle, kFileTypeBits);
    if (path && *path) {
        const std::string chosen = path;
        if (ImportDxfDrawing(chosen.c_str(), true) == -2) Alert("The DXF converter is not available.");
    }
    RedrawWorldView();
}
