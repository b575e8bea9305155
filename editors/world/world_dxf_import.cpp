#include "editors/world/world_dxf_import.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "editors/world/world_create.h"
#include "editors/world/world_mode_state.h"
#include "editors/world/world_object_insert.h"
#include "editors/world/world_object_paste.h"
#include "editors/world/world_selection.h"
#include "editors/world/world_subtree_copy.h"
#include "editors/world/world_tree.h"
#include "editors/world/world_view.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/engine_state.h"
#include "engine/core/events.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/undo.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/shape/shape_data.h"
#include "engine/shape/shape_index.h"
#include "engine/progress_window.h"
#include "engine/shell_services.h"
#include "engine/storage/dxf_host.h"
#include "engine/storage/whole_file.h"
#include "engine/world_editor_services.h"

namespace {

constexpr const char* kOptionsDialogue = "CONV_MAIN";
// The function code of the Export VRML command, which the export converter answers.
constexpr uint32_t kExportVrmlCode = 0xFFFFE000u;
constexpr const char* kFileExtension = ".DXF";
constexpr const char* kFileTitle = "Import DXF File";
constexpr uint32_t kFileTypeBits = 0x40000000;
constexpr const char* kDamagedOutput = "The converted drawing is damaged and was not imported.";
// The progress window while the converted drawing goes into the world.
constexpr const char* kProgressCaption = "Import DXF";
constexpr const char* kReadingShapes = "Reading the converted shapes...";
constexpr const char* kPuttingIntoWorld = "Putting the drawing into the world...";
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

// The output list's objects and its top level, checked.
bool CheckOutput(std::vector<T_LISTOBJECT>& objects, std::vector<int32_t>& topLevel) {
    return CheckObjectList(gDxfObjects, gDxfObjectBytes, gDxfRootLength, gDxfShapeCount, objects, topLevel);
}

// ---- the choice of objects ---------------------------------------------------------------------------

constexpr const char* kObjectsDialogue = "DXF_SEL_OBJS";
// The choice's block: a count, then per object a Ref32 name, flags and a spare byte.
constexpr int32_t kChoiceHead = 2, kChoiceEntry = 6, CHOICE_NAME = 0, CHOICE_FLAGS = 4;
constexpr uint8_t kChoiceChosen = 0x20;
constexpr int32_t kChoiceNameRoom = kDxfRecordNameSize + 1;

int32_t LinkOf(int32_t off, int32_t field) {
    const int32_t link = LoadI32(gDxfObjects, size_t(off + field));
    return link ? off + link : 0;
}

// The output's name of object record `off` (empty when it has none).
std::string OutputName(int32_t off) {
    const int16_t number = LoadI16(gDxfObjects, size_t(off + OBJ_NUMBER));
    for (int32_t at = 0; at + kDxfNameRecordSize <= gDxfObjectNameBytes; at += kDxfNameRecordSize)
        if (LoadI16(gDxfObjectNames, size_t(at + kDxfNameRecordNumber)) == number)
            return std::string(reinterpret_cast<const char*>(gDxfObjectNames + at + kDxfNameRecordText),
                               strnlen(reinterpret_cast<const char*>(gDxfObjectNames + at + kDxfNameRecordText),
                                       kDxfRecordNameSize - 1));
    return {};
}

// Lays the object list out again in tree order, without the subtrees of the
// objects in `dropped`; false (the list unchanged) when an object is reached
// twice.
bool DropOutputObjects(const std::vector<int32_t>& dropped) {
    std::vector<uint8_t> out(gDxfObjects, gDxfObjects + gDxfRootLength);
    std::vector<std::pair<int32_t, int32_t>> placed;  // {old offset, new offset} in tree order
    std::vector<int32_t> newAt(size_t(gDxfObjectBytes), -1);
    auto kept = [&](int32_t at) {
        while (at != 0 && std::find(dropped.begin(), dropped.end(), at) != dropped.end()) at = LinkOf(at, OBJ_SIBLING);
        return at;
    };
    // Tree order with a stack of the siblings still to come.
    std::vector<int32_t> pending{kept(LoadI32(gDxfObjects, OBJ_CHILD))};
    while (!pending.empty()) {
        const int32_t at = pending.back();
        pending.pop_back();
        if (at == 0) continue;
        if (newAt[size_t(at)] >= 0) return false;
        newAt[size_t(at)] = int32_t(out.size());
        placed.push_back({at, int32_t(out.size())});
        const int32_t len = LoadU16(gDxfObjects, size_t(at + OBJ_RUN_LENGTH));
        out.insert(out.end(), gDxfObjects + at, gDxfObjects + at + len);
        pending.push_back(kept(LinkOf(at, OBJ_SIBLING)));
        pending.push_back(kept(LinkOf(at, OBJ_CHILD)));
    }
    for (const auto& [from, to] : placed)
        for (int32_t field : {int32_t(OBJ_CHILD), int32_t(OBJ_SIBLING)}) {
            const int32_t next = kept(LinkOf(from, field));
            StoreI32(out.data(), size_t(to + field), next ? newAt[size_t(next)] - to : 0);
        }
    std::memcpy(gDxfObjects, out.data(), out.size());
    gDxfObjectBytes = int32_t(out.size());
    return true;
}

// The drawing's objects under its own object (the children of the one
// top-level object) are offered in the object choice; those the user leaves
// out go with their subtrees. False when the user cancelled.
bool ChooseOutputObjects() {
    std::vector<T_LISTOBJECT> objects;
    std::vector<int32_t> topLevel;
    if (!CheckOutput(objects, topLevel) || topLevel.size() != 1) return true;  // damage is reported by the take
    std::vector<int32_t> children;
    for (int32_t at = LinkOf(topLevel[0], OBJ_CHILD); at != 0 && children.size() <= objects.size();
         at = LinkOf(at, OBJ_SIBLING))
        children.push_back(at);
    if (children.size() < 2 || children.size() > objects.size()) return true;
    const int32_t n = int32_t(children.size());
    auto* block = static_cast<uint8_t*>(AllocMemory(kChoiceHead + n * kChoiceEntry));
    auto* names = static_cast<char*>(AllocMemory(n * kChoiceNameRoom));
    if (!block || !names) {
        if (block) FreeMemory(block);
        if (names) FreeMemory(names);
        return true;
    }
    std::memset(names, 0, size_t(n) * kChoiceNameRoom);
    StoreI16(block, 0, int16_t(n));
    for (int32_t k = 0; k < n; ++k) {
        const std::string name = OutputName(children[size_t(k)]);
        std::memcpy(names + k * kChoiceNameRoom, name.data(), std::min<size_t>(name.size(), kChoiceNameRoom - 1));
        uint8_t* e = block + kChoiceHead + k * kChoiceEntry;
        StoreU32(e, CHOICE_NAME, RefOf(names + k * kChoiceNameRoom));
        e[CHOICE_FLAGS] = kChoiceChosen;
        e[CHOICE_FLAGS + 1] = 0;
    }
    void* saved = gDialogueData;
    SetDialogueData(block, 0, kChoiceHead + n * kChoiceEntry);
    const int32_t answer = RunDialogue(kObjectsDialogue);
    gDialogueData = saved;
    std::vector<int32_t> dropped;
    for (int32_t k = 0; k < n; ++k)
        if (!(block[kChoiceHead + k * kChoiceEntry + CHOICE_FLAGS] & kChoiceChosen)) dropped.push_back(children[size_t(k)]);
    FreeMemory(names);
    FreeMemory(block);
    if (answer == int32_t(RESULT_CANCEL)) return false;
    if (!dropped.empty()) DropOutputObjects(dropped);
    return true;
}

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
    gDxfArcSteps = LoadU16(b, DXFOPTS_ARC_ITERATIONS);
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

namespace {

// The name the drawing's own object takes: the file's name without its
// folder and extension, cut to a name's room; a name already in the world
// gets the lowest free number after it ("HOUSE[2]").
std::string GroupNameOf(const std::string& path) {
    std::string stem = path.substr(path.find_last_of("\\/") + 1);
    stem = stem.substr(0, stem.rfind('.'));
    if (stem.empty()) return {};
    stem.resize(std::min<size_t>(stem.size(), kDxfRecordNameSize - 1));
    if (FindObjectByName(stem.c_str()) < 0) return stem;
    for (int32_t n = 2; n < kMaxObjects; ++n) {
        const std::string suffix = FormatChecked(Msg(MSG_NAME_NUMBER), {n});
        const size_t room = size_t(kDxfRecordNameSize - 1) - std::min(suffix.size(), size_t(kDxfRecordNameSize - 1));
        const std::string numbered = stem.substr(0, room) + suffix;
        if (FindObjectByName(numbered.c_str()) < 0) return numbered;
    }
    return {};
}

// Names the output's top-level object(s) `name` in the output's name records.
void NameTopLevel(const std::string& name) {
    std::vector<T_LISTOBJECT> objects;
    std::vector<int32_t> topLevel;
    if (name.empty() || !gDxfObjectNames || !CheckOutput(objects, topLevel)) return;
    for (int32_t top : topLevel) {
        const int16_t number = LoadI16(gDxfObjects, size_t(top + OBJ_NUMBER));
        for (int32_t at = 0; at + kDxfNameRecordSize <= gDxfObjectNameBytes; at += kDxfNameRecordSize)
            if (LoadI16(gDxfObjectNames, size_t(at + kDxfNameRecordNumber)) == number) {
                char* text = reinterpret_cast<char*>(gDxfObjectNames + at + kDxfNameRecordText);
                std::memset(text, 0, kDxfRecordNameSize);
                std::memcpy(text, name.data(), std::min<size_t>(name.size(), kDxfRecordNameSize - 1));
            }
    }
}

}  // namespace

int32_t TakeDxfOutputIntoWorld() {
    if (!gDxfObjects || gDxfShapeCount < 0) {
        Alert(kDamagedOutput);
        return -1;
    }
    T_OBJECTINSERT in;
    in.objects = gDxfObjects;
    in.bytes = gDxfObjectBytes;
    in.rootLength = gDxfRootLength;
    // One step per shape, one for the insertion. Cancel is heard before the
    // world changes.
    const int32_t steps = gDxfShapeCount + 1;
    for (int32_t s = 0; s < gDxfShapeCount; ++s) {
        UpdateProgress(s, steps, kReadingShapes);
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
    if (ProgressCancelled()) return -1;
    UpdateProgress(gDxfShapeCount, steps, kPuttingIntoWorld);
    std::vector<int16_t> top;
    const int32_t r = InsertObjectList(in, &top);
    // The drawing comes in where a paste comes, in front of the view.
    if (r == 0) SettleAtThePastePoint(top);
    return r;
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
    if (r == 0 && !ChooseOutputObjects()) r = -1;
    if (r == 0) NameTopLevel(GroupNameOf(path));
    if (r == 0) {
        const bool opened = progress && OpenProgressWindow(0, -1, kReadingShapes, kProgressCaption);
        r = TakeDxfOutputIntoWorld();
        if (opened) CloseProgressWindow();
    }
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
    // Export hands the world to the export converter, which asks its own options.
    if (answer == kDxfAnswerExport) {
        DispatchFunctionCode(kExportVrmlCode);
        RedrawWorldView();
        return;
    }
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
