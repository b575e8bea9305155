#include "editors/world/world_attributes.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "editors/world/world_colour_attributes.h"
#include "editors/world/world_layers.h"
#include "editors/world/world_commands.h"
#include "editors/world/world_mode_state.h"
#include "editors/world/world_program_attributes.h"
#include "editors/world/world_snapshot.h"
#include "editors/world/world_texture_commands.h"
#include "editors/world/world_texture_lists.h"
#include "editors/world/world_tree.h"
#include "editors/world/world_view.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/engine_state.h"
#include "engine/core/hierarchy.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/number_text.h"
#include "engine/core/undo.h"
#include "engine/core/view_record.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/resources.h"
#include "engine/dialogue/run_dialogue.h"
#include "engine/shape/shape_data.h"
#include "engine/shape/shape_exchange.h"
#include "engine/shape/shape_index.h"
#include "engine/shell_services.h"
#include "engine/dialogue/pick_lists.h"
#include "engine/media_editor_services.h"
#include "engine/world_editor_services.h"

namespace {

constexpr int32_t kTypeNameSize = 81;
constexpr int32_t kMaxRunLength = 0xFFFF;  // the object's total-length word
// Types a new record of which may be made on the world root.
constexpr int16_t kRootCreatable[] = {ATTR_PROGRAM, ATTR_LOCAL_TRIGGER_PROGRAM, ATTR_GLOBAL_TRIGGER_PROGRAM,
                                      ATTR_TEXT, ATTR_LIGHT_SOURCE, ATTR_VIEWPOINTS};
// The rescale snapshot is taken again after these are stored.
constexpr int16_t kSnapshotTypes[] = {ATTR_STANDARD,     ATTR_ROTATIONS,        ATTR_DISTANCE_INSTANCE, ATTR_INITIAL_SIZE,
                                      ATTR_INITIAL_POSITION, ATTR_DYNAMICS, ATTR_SORTING_CUBOID};
// The types whose dialogue and steps the program has.
constexpr int16_t kEditableTypes[] = {ATTR_STANDARD,     ATTR_ROTATIONS,        ATTR_ANGULAR_VELOCITY,
                                      ATTR_INITIAL_SIZE, ATTR_INITIAL_POSITION, ATTR_SORTING_CUBOID,
                                      ATTR_ATTACHMENTS,  ATTR_SHOOT,  ATTR_PROGRAM,          ATTR_LOCAL_TRIGGER_PROGRAM,
                                      ATTR_GLOBAL_TRIGGER_PROGRAM, ATTR_TEXT,
                                      ATTR_CURRENT_COLOURS, ATTR_INITIAL_COLOURS, ATTR_LIT_COLOURS,
                                      ATTR_INITIAL_LIT_COLOURS, ATTR_SPEECH_BUBBLE,
                                      ATTR_DYNAMICS,     ATTR_COLLISION_CUBOIDS, ATTR_ANIMATIONS, ATTR_ANIMATED_COLOURS,
                                      ATTR_DISTANCE_INSTANCE, ATTR_SOUNDS_USED,  ATTR_AUTOSOUNDS,
                                      ATTR_LIGHT_SOURCE, ATTR_BENDING, ATTR_TEXTURE, ATTR_TEXTURES_USED};
// The types whose "from the object" button ends the edit on any other result.
constexpr int16_t kFromObjectTypes[] = {ATTR_ROTATIONS, ATTR_DISTANCE_INSTANCE, ATTR_INITIAL_SIZE,
                                        ATTR_INITIAL_POSITION, ATTR_SORTING_CUBOID};
// The style bit of an in-world dialogue item that greys it.
constexpr uint32_t kDialItemStyleDisabled = 0x4000;
// The in-world animated-colour dialogue's list of a cell's colours (its last
// index in kColourListLastSelector).
constexpr int32_t kColourCellsItem = 11;
constexpr int16_t kListTypes[] = {ATTR_ANIMATIONS, ATTR_ANIMATED_COLOURS, ATTR_ATTACHMENTS, ATTR_SHOOT,
                                  ATTR_BENDING, ATTR_COLLISION_CUBOIDS, ATTR_TEXTURE, ATTR_TEXTURES_USED,
                                  ATTR_SOUNDS_USED, ATTR_AUTOSOUNDS};

// Fields the editor presets or converts.
enum : int32_t {
    XYZ_FIELDS = 4,                   // INITIAL_SIZE, INITIAL_POSITION: int32 x3
    DIST_OBJECT = 12,                 // DISTANCE_INSTANCE: int16 the instance's object
    BUBBLE_CLEARED = 22,              // SPEECH_BUBBLE: int16 past the record, cleared in the block
    DYN_FLAGS = 4, DYN_INITIAL_FLAGS = 8,
    DYN_GRAVITY = 28, DYN_INITIAL_GRAVITY = 30,
    LIGHT_RANGE = 4, LIGHT_RANGE2 = 8, LIGHT_WORD = 12, LIGHT_LEVELS = 54, LIGHT_LEVELS2 = 56, LIGHT_BYTES = 58,
};
constexpr uint32_t kDynamicsEditedBit = 0x80000000u;
constexpr uint32_t kNewDynamicsFlags = 0x80000001u;
constexpr int16_t kNewDynamicsGravity = 98;
constexpr int32_t kNewLightRange = 80000;
constexpr uint16_t kNewLightWord = 0xC400;
constexpr int16_t kNewLightLevel = 200;
constexpr uint8_t kNewBubbleByte = 15;
// The six dynamics fractions (2.14) shown as percentages.
constexpr int32_t kDynFractions[6] = {DYN_FRICTION, DYN_INITIAL_FRICTION, DYN_BOUNCE,
                                      DYN_BOUNCE_Y, DYN_INITIAL_BOUNCE, DYN_INITIAL_BOUNCE_Y};
constexpr int32_t kFixed14 = 16384;
// The view scale at which the eye's distances are taken as they stand.
constexpr int32_t kViewScaleUnit = 0x4000;
// A 0.01 of single precision, as the size percentage is applied with.
constexpr float kPercentStep = 0.01f;

// New attachment, animation, texture and autosound entries.
constexpr int16_t kFixedOne = 256;
// A list entry of ATTR_TEXTURES_USED: a uint16 image slot.
constexpr int32_t kTexturesUsedEntrySize = 2;
// The scales of a texture entry's second set, which repeats the first from its list index on.
constexpr int32_t kSecondScaleX = T_SHAPETEXTURE::kSecondSet + T_SHAPETEXTURE::kScaleX - T_SHAPETEXTURE::kListIndex;
constexpr int32_t kSecondScaleY = T_SHAPETEXTURE::kSecondSet + T_SHAPETEXTURE::kScaleY - T_SHAPETEXTURE::kListIndex;
// A sound's name with its NUL.
constexpr int32_t kNameBytes = 32;
constexpr int32_t kSoundsUsedSound = 0;  // u16 in a sounds-used entry: the sound's slot
constexpr int32_t kSoundsUsedEntry = 2;
constexpr uint16_t kFreeSoundsUsedEntry = 0xFFFF;
// A new autosound's pitch and level.
constexpr int16_t kNewAutosoundPitch = 64;
constexpr int32_t kNewAutosoundLevel = 127;

uint8_t* Block() { return gWorldStatusBlock; }

bool Contains(const int16_t* begin, const int16_t* end, int32_t t) {
    for (const int16_t* p = begin; p != end; ++p)
        if (*p == t) return true;
    return false;
}
template <size_t N>
bool In(const int16_t (&list)[N], int32_t t) {
    return Contains(list, list + N, t);
}

std::string TypeName(int32_t type) {
    char name[kTypeNameSize] = {};
    GetBackslashField(type, name, kTypeNameSize - 1, Msg(MSG_ATTRIBUTE_TYPE_NAMES));
    return name;
}
uint32_t Alert(int32_t message) { return AlertBox(Msg(message), ALERT_ERROR, ALERT_BUTTONS_OK); }
uint32_t AlertNamed(int32_t message, int32_t type, int32_t kind, int32_t buttons) {
    const std::string text = FormatChecked(Msg(message), {TypeName(type).c_str()});
    return AlertBox(text.c_str(), kind, buttons);
}

uint8_t* Current() {
    return gCurrentObject >= 0 && gCurrentObject < kMaxObjects ? GetObjectHeader(uint32_t(gCurrentObject)) : nullptr;
}
void LoadXyz(const uint8_t* p, int32_t at, int32_t v[3]) {
    for (int i = 0; i < 3; ++i) v[i] = LoadI32(p, size_t(at + 4 * i));
}
void StoreXyz(uint8_t* p, int32_t at, const int32_t v[3]) {
    for (int i = 0; i < 3; ++i) StoreI32(p, size_t(at + 4 * i), v[i]);
}
void SaveUndo(const uint8_t* p, int32_t length) { SaveUndoBytes(UNDO_GROUP_WORLD, UNDO_KIND_WORLD, length, length, p); }

// The undo step of one edit, opened at its first change.
struct EditStep {
    bool open = false;
    void Begin() {
        if (!open) BeginUndoStep();
        open = true;
    }
    void End(int32_t code) {
        if (open) RecordUndoStepHeader(code);
        open = false;
    }
};

// The record that fits the block and the object: else the message, false.
bool FitsLimits(int32_t recordLength, int32_t extra, const uint8_t* header, int32_t change) {
    if (recordLength + extra <= kAttributeBlockRoom &&
        int32_t(LoadU16(header, OBJ_RUN_LENGTH)) + change <= kMaxRunLength)
        return true;
    Alert(MSG_ATTRIBUTE_TOO_LONG);
    return false;
}

// Replaces `oldLength` bytes at header + `offset` by the bytes of `source`;
// false when memory ran out (the step is rolled back).
bool StoreRecord(int16_t object, int32_t offset, int32_t oldLength, int32_t newLength, const uint8_t* source) {
    uint8_t* h = GetObjectHeader(uint32_t(object));
    if (!h) return false;
    uint8_t* at = h + offset;
    if (newLength > 0 && source) {
        PutAttributeRecord(at, oldLength, source, newLength, UNDO_KIND_WORLD);
    } else {
        SaveUndoBytes(UNDO_GROUP_WORLD, UNDO_KIND_WORLD, oldLength, newLength, at);
        ReplaceWorldBytes(at, newLength, oldLength, gWorldBlock + gWorldBlockUsed, source);
    }
    // The index rebuilt by the replacement gives the header its new total length.
    return !gOutOfMemoryFlag;
}

void SetRotationsFlag(int16_t object, bool on) {
    uint8_t* h = GetObjectHeader(uint32_t(object));
    if (!h) return;
    SaveUndo(h + OBJ_FLAGS_A, 4);
    const uint32_t a = LoadU32(h, OBJ_FLAGS_A);
    StoreU32(h, OBJ_FLAGS_A, on ? a | FLAGA_HAS_ROTATIONS : a & ~FLAGA_HAS_ROTATIONS);
}

// The distance at which an instance passes to the next level: 17/16 of the
// distance it keeps, within the 32 bits that hold it.
int32_t PassDistance(int32_t keep) {
    return int32_t(std::clamp<int64_t>((int64_t(keep) * 17) >> 4, INT32_MIN, INT32_MAX));
}

// The distance of the object's centre from the current view's eye, summed
// over the axes, and halved while the view's scale doubles up to its unit.
int32_t DistanceFromView(int16_t object, const uint8_t* h) {
    int32_t v[3];
    LoadXyz(h, OBJ_SIZE, v);
    for (int i = 0; i < 3; ++i) v[i] /= 2;
    LocalToWorldPosition(&v[0], &v[1], &v[2], uint32_t(object), 0, nullptr);
    int64_t d = 0;
    for (int i = 0; i < 3; ++i) d += std::llabs(int64_t(v[i]) - LoadI32(gCurrentView, size_t(VIEWREC_EYE + 4 * i)));
    for (int32_t scale = UsableViewScale(LoadI16(gCurrentView, VIEWREC_SCALE)); scale < kViewScaleUnit; scale *= 2) d /= 2;
    return int32_t(std::min<int64_t>(d, INT32_MAX));
}

// Half the object's size on each axis.
void HalfSize(const uint8_t* h, int32_t v[3]) {
    LoadXyz(h, OBJ_SIZE, v);
    for (int i = 0; i < 3; ++i) v[i] /= 2;
}

// The defaults of a new record in the block (already zeroed, head set).
void NewRecordDefaults(int16_t type, const uint8_t* h, uint8_t* b) {
    int32_t v[3];
    switch (type) {
        case ATTR_ROTATIONS:
            HalfSize(h, v);
            StoreXyz(b, ROT_PIVOT, v);
            break;
        case ATTR_DISTANCE_INSTANCE: {
            const int32_t d = int32_t(uint32_t(LoadI32(h, OBJ_SIZE) | LoadI32(h, OBJ_SIZE + 4) | LoadI32(h, OBJ_SIZE + 8)) << 5);
            StoreI32(b, DISTINST_KEEP_PASSED, d);
            StoreI32(b, DISTINST_PASS, PassDistance(d));
            break;
        }
        case ATTR_LOCAL_TRIGGER_PROGRAM:
        case ATTR_GLOBAL_TRIGGER_PROGRAM:
            StoreI16(b, TRIGPROG_EVENTS, -1);
            b[TRIGPROG_CODE] = 0;
            break;
        case ATTR_LIGHT_SOURCE:
            StoreI32(b, LIGHT_RANGE, kNewLightRange);
            StoreI32(b, LIGHT_RANGE2, kNewLightRange);
            StoreU16(b, LIGHT_WORD, kNewLightWord);
            StoreI16(b, LIGHT_LEVELS, kNewLightLevel);
            StoreI16(b, LIGHT_LEVELS2, kNewLightLevel);
            std::memset(b + LIGHT_BYTES, 0xFF, 6);
            break;
        case ATTR_INITIAL_SIZE:
            LoadXyz(h, OBJ_SIZE, v);
            StoreXyz(b, XYZ_FIELDS, v);
            break;
        case ATTR_SPEECH_BUBBLE:
            b[BUBBLE_TEXT_COLOUR] = kNewBubbleByte;
            StoreI16(b, BUBBLE_MESSAGE, -1);
            break;
        case ATTR_INITIAL_POSITION:
            LoadXyz(h, OBJ_POSITION, v);
            StoreXyz(b, XYZ_FIELDS, v);
            break;
        case ATTR_DYNAMICS:
            StoreU32(b, DYN_FLAGS, kNewDynamicsFlags);
            StoreU32(b, DYN_INITIAL_FLAGS, kNewDynamicsFlags);
            StoreI16(b, DYN_GRAVITY, kNewDynamicsGravity);
            StoreI16(b, DYN_INITIAL_GRAVITY, kNewDynamicsGravity);
            break;
        case ATTR_SORTING_CUBOID:
            LoadXyz(h, OBJ_SIZE, v);
            StoreXyz(b, SORTBOX_SIZE, v);
            break;
        default: break;
    }
}

// The entry of layer n in the layer record, or null.
uint8_t* LayerEntry(int32_t n) {
    uint8_t* rec = FindLayerRecord();
    if (!rec) return nullptr;
    // FindLayerRecord counts only the entries inside the record.
    for (int32_t i = 0; i < gLayerCount; ++i) {
        uint8_t* e = rec + LAYERREC_ENTRIES + i * kLayerEntry;
        if (LoadU16(e, LAYER_NUMBER) == n) return e;
    }
    return nullptr;
}

void PrepareStandard(uint8_t* b) {
    StoreI16(b, ATTRDLG_PERCENT, 100);
    StoreI16(b, ATTRDLG_OPTIONS, 0);
    const int16_t layer = LoadI16(b, OBJ_LAYER);
    if (gLayerCount == 0 || FindLayerRecord() == nullptr || gLayerCount < layer) EnsureLayers(uint16_t(HighestLayerInUse() + 1));
    uint8_t* e = LayerEntry(layer);
    StoreU32(b, ATTRDLG_LAYER_NAME, e ? RefOf(e + LAYER_NAME) : 0);
}

// Standard attributes on OK: the children kept in place or rescaled with the
// object, the percentage applied, the layer passed down.
void FinishStandard(uint8_t* b, EditStep& step) {
    const int16_t number = LoadI16(b, OBJ_NUMBER);
    uint8_t* h = GetObjectHeader(uint32_t(number));
    if (!h) return;
    const bool childrenStay = LoadI16(b, ATTRDLG_OPTIONS) & kAttrOptionChildrenStay;
    const int16_t percent = LoadI16(b, ATTRDLG_PERCENT);
    step.Begin();
    if (childrenStay)
        for (uint8_t* c = FollowObjectLink(h, OBJ_CHILD); c; c = FollowObjectLink(c, OBJ_SIBLING)) {
            SaveUndo(c + OBJ_POSITION, 12);
            for (int i = 0; i < 3; ++i) {
                const size_t at = size_t(OBJ_POSITION + 4 * i);
                StoreI32(c, at, LoadI32(c, at) + LoadI32(h, at) - LoadI32(b, at));
            }
        }
    if (percent != 100)
        for (int i = 0; i < 3; ++i) {
            const size_t at = size_t(OBJ_SIZE + 4 * i);
            StoreI32(b, at, int32_t((long double)(int64_t(LoadI32(h, at)) * percent) * kPercentStep));
        }
    if (!childrenStay) {
        uint8_t change[kSizeChangeSize];
        for (int i = 0; i < 3; ++i) {
            StoreI32(change, size_t(SIZECHANGE_NEW + 4 * i), LoadI32(b, size_t(OBJ_SIZE + 4 * i)));
            StoreI32(change, size_t(SIZECHANGE_OLD + 4 * i), LoadI32(h, size_t(OBJ_SIZE + 4 * i)));
        }
        // Only the object and its subtree: its sibling link is cut around the call.
        const int32_t sibling = LoadI32(h, OBJ_SIBLING);
        StoreI32(h, OBJ_SIBLING, 0);
        {
            DialogueDataScope scope(change, 0, kSizeChangeSize);
            ScaleObjectToSizeBlock(h, false, percent != 100, true);
        }
        StoreI32(h, OBJ_SIBLING, sibling);
        const int16_t layer = LoadI16(b, OBJ_LAYER);
        if (layer != LoadI16(h, OBJ_LAYER))
            if (uint8_t* c = FollowObjectLink(h, OBJ_CHILD)) {
                struct Walk {
                    static void Run(uint8_t* x, int16_t layer, int32_t depth) {
                        for (; x && depth < kMaxTreeDepth; x = FollowObjectLink(x, OBJ_SIBLING)) {
                            SaveUndo(x + OBJ_LAYER, 2);
                            StoreI16(x, OBJ_LAYER, layer);
                            if (uint8_t* y = FollowObjectLink(x, OBJ_CHILD)) Run(y, layer, depth + 1);
                        }
                    }
                };
                Walk::Run(c, layer, 0);
            }
    }
}

// The per-type step on OK; false when the edit ends without storing.
bool FinishRecord(int16_t type, uint8_t* b, EditStep& step) {
    switch (type) {
        case ATTR_STANDARD: FinishStandard(b, step); return true;
        case ATTR_DISTANCE_INSTANCE:
            if (LoadI16(b, DIST_OBJECT) == gCurrentObject) {
                Alert(MSG_DISTANCE_OWN_OBJECT);
                return false;
            }
            StoreI32(b, DISTINST_PASS, PassDistance(LoadI32(b, DISTINST_KEEP_PASSED)));
            return true;
        case ATTR_SPEECH_BUBBLE: {
            const int16_t n = int16_t(LoadI16(b, BUBBLE_MESSAGE) - 1);
            StoreI16(b, BUBBLE_MESSAGE, n);
            // The message's address is resolved when the world runs; the editor keeps none.
            StoreU32(b, BUBBLE_TEXT, 0);
            return true;
        }
        case ATTR_DYNAMICS: {
            StoreU32(b, DYN_FLAGS, LoadU32(b, DYN_FLAGS) | kDynamicsEditedBit);
            StoreU32(b, DYN_INITIAL_FLAGS, LoadU32(b, DYN_INITIAL_FLAGS) | kDynamicsEditedBit);
            auto back = [b](int32_t at) { StoreI16(b, size_t(at), int16_t((LoadI16(b, size_t(at)) * kFixed14 + 50) / 100)); };
            for (int32_t at : kDynFractions) back(at);
            StoreI16(b, DYN_BOUNCE_Z, LoadI16(b, DYN_BOUNCE));
            StoreI16(b, DYN_FRICTION_Z, LoadI16(b, DYN_FRICTION));
            StoreI16(b, DYN_FRICTION_Y, 0);
            StoreI16(b, DYN_INITIAL_BOUNCE_Z, LoadI16(b, DYN_INITIAL_BOUNCE));
            StoreI16(b, DYN_INITIAL_FRICTION_Z, LoadI16(b, DYN_INITIAL_FRICTION));
            StoreI16(b, DYN_INITIAL_FRICTION_Y, 0);
            b[ATTRDLG_DYNAMICS_BYTE] = 0;
            return true;
        }
        default: return true;
    }
}

// A result other than OK, Cancel and Delete: true to run the dialogue again.
bool OtherResult(int16_t type, uint32_t result, uint8_t* b, const uint8_t* h) {
    int32_t v[3];
    if (type == ATTR_STANDARD) {
        if (result == ATTRRESULT_PICK_SHAPE) {
            uint8_t* list = BuildShapeList(Msg(MSG_CHOOSE_NEW_OBJECT_SHAPE), 1, LoadI16(b, OBJ_SHAPE));
            if (list && ShapeListName(list, 0) != nullptr) StoreI16(b, OBJ_SHAPE, int16_t(ShapeListNumber(list, 0)));
            if (list) FreeMemory(list);
            return true;
        }
        if (result == ATTRRESULT_FROM_OBJECT) {
            if (const uint8_t* r = GetObjectAttr(uint32_t(LoadI16(b, OBJ_NUMBER)), ATTR_INITIAL_POSITION)) {
                LoadXyz(r, XYZ_FIELDS, v);
                StoreXyz(b, OBJ_POSITION, v);
            }
            return true;
        }
        if (result == ATTRRESULT_PICK_LAYER) {
            const uint16_t layer = SelectLayerDialogue(LoadU16(b, OBJ_LAYER));
            StoreI16(b, OBJ_LAYER, int16_t(layer));
            uint8_t* e = LayerEntry(int16_t(layer));
            StoreU32(b, ATTRDLG_LAYER_NAME, e ? RefOf(e + LAYER_NAME) : 0);
            return true;
        }
        return false;
    }
    const bool fromObject = result == ATTRRESULT_FROM_OBJECT;
    if (In(kFromObjectTypes, type) && !fromObject) return false;
    switch (type) {
        case ATTR_ROTATIONS:
            HalfSize(h, v);
            StoreXyz(b, ROT_PIVOT, v);
            return true;
        case ATTR_INITIAL_SIZE:
            LoadXyz(h, OBJ_SIZE, v);
            StoreXyz(b, XYZ_FIELDS, v);
            return true;
        case ATTR_INITIAL_POSITION:
            LoadXyz(h, OBJ_POSITION, v);
            StoreXyz(b, XYZ_FIELDS, v);
            return true;
        case ATTR_SORTING_CUBOID: {
            LoadXyz(h, OBJ_SIZE, v);
            StoreXyz(b, SORTBOX_SIZE, v);
            const int32_t zero[3] = {};
            StoreXyz(b, SORTBOX_OFFSET, zero);
            return true;
        }
        case ATTR_DISTANCE_INSTANCE: {
            const int32_t d = DistanceFromView(LoadI16(h, OBJ_NUMBER), h);
            StoreI32(b, DISTINST_KEEP_PASSED, d);
            StoreI32(b, DISTINST_PASS, PassDistance(d));
            return true;
        }
        default: Alert(MSG_UNKNOWN_DIALOGUE); return true;
    }
}

// Runs the dialogue of the block once.
uint32_t RunPass(const char* name, uint8_t* b, int32_t before);

// Changed bytes this close together are saved as one run.
constexpr size_t kRelightRunGap = 16;

// A light source stored or deleted relights the whole world: the bytes the
// relight changes (other objects' colours) are saved for undo in the open
// step, run by run, as they stood before it. The relight changes bytes in
// place; it never moves them.
void RelightWorldRecorded() {
    const std::vector<uint8_t> before(gWorldBlock, gWorldBlock + gWorldBlockUsed);
    RelightWorld(gWorldBlock + kChunkHeaderSize, 1);
    assert(size_t(gWorldBlockUsed) == before.size());
    const size_t used = std::min(before.size(), size_t(gWorldBlockUsed));
    for (size_t at = 0; at < used;) {
        if (gWorldBlock[at] == before[at]) {
            ++at;
            continue;
        }
        size_t end = at + 1, last = at;
        while (end < used && end - last <= kRelightRunGap) {
            if (gWorldBlock[end] != before[end]) last = end;
            ++end;
        }
        const size_t length = last + 1 - at;
        const std::vector<uint8_t> lit(gWorldBlock + at, gWorldBlock + at + length);
        std::memcpy(gWorldBlock + at, before.data() + at, length);
        SaveUndoBytes(UNDO_GROUP_WORLD, UNDO_KIND_WORLD, int32_t(length), int32_t(length), gWorldBlock + at);
        std::memcpy(gWorldBlock + at, lit.data(), length);
        at = last + 1;
    }
}

uint32_t RunPass(const char* name, uint8_t* b, int32_t before) {
    DialogueDataScope scope(b, before, kAttributeBlockRoom);
    return uint32_t(RunDialogue(name));
}

}  // namespace

bool IsListAttribute(int32_t type) { return In(kListTypes, type); }
bool AttributeEditingAvailable(int32_t type) { return In(kEditableTypes, type); }

int32_t AttributeCommand() {
    const int16_t type = int16_t(gLastCommandCode & 0xFFFF);
    if (type < 0 || type >= kAttrTypeCount || !AttributeEditingAvailable(type)) {
        const std::string name = "Editing " + TypeName(type);
        ShowNotAvailable(kWorldEditorName, name.c_str());
        return 0;
    }
    if (!Current() && gCurrentObject != 0) return int32_t(Alert(MSG_NO_CURRENT_OBJECT));
    if (IsListAttribute(type)) return EditListAttribute(type, gAttrDialogueNames[type]);
    return EditAttribute(type, gAttrDialogueNames[type]);
}

int32_t EditAttribute(int16_t type, const char* dialogueName) {
    uint8_t* b = Block();
    uint8_t* h = Current();
    if (!b || !h || type < 0 || type >= kAttrTypeCount) return int32_t(Alert(MSG_NO_CURRENT_OBJECT));
    const int16_t object = gCurrentObject;
    if (object == 0 && type <= ATTR_INITIAL_COLOURS) return int32_t(Alert(MSG_ROOT_NOT_EDITABLE));
    const int32_t minimum = gAttrMinLength[type];
    int32_t oldLength = 0, newLength = minimum, offset = 0;
    if (const uint8_t* r = GetObjectAttr(uint32_t(object), type)) {
        oldLength = LoadU16(r, ATTRHEAD_LENGTH);
        newLength = oldLength < minimum ? minimum : oldLength;
        if (!FitsLimits(newLength, 0, h, newLength - oldLength)) return 0;
        std::memset(b, 0, size_t(newLength));
        std::memcpy(b, r, size_t(oldLength));
        StoreU16(b, ATTRHEAD_LENGTH, uint16_t(newLength));
        offset = int32_t(r - h);
    } else {
        if (object == 0 && !In(kRootCreatable, type))
            return int32_t(AlertNamed(MSG_FMT_NOT_ON_ROOT, type, ALERT_ERROR, ALERT_BUTTONS_OK));
        const uint32_t answer = AlertNamed(MSG_FMT_CREATE_ATTRIBUTE, type, ALERT_WARNING, ALERT_BUTTONS_OK_CANCEL);
        if (answer != RESULT_OK) return int32_t(answer);
        if (!FitsLimits(minimum, 0, h, minimum)) return 0;
        offset = LoadU16(h, ATTRHEAD_LENGTH);
        std::memset(b, 0, size_t(minimum));
        StoreI16(b, ATTRHEAD_TYPE, type);
        StoreU16(b, ATTRHEAD_LENGTH, uint16_t(minimum));
        NewRecordDefaults(type, h, b);
        if (IsColourAttribute(type) && !ColourRecordDefault(type, object, b)) return 0;
        if (type == ATTR_ROTATIONS) {
            BeginUndoStep();
            SetRotationsFlag(object, true);
            RecordUndoStepHeader(UNDOSTEP_HEADER_FLAGS);
        }
        if (type == ATTR_ANGULAR_VELOCITY && !GetObjectAttr(uint32_t(object), ATTR_ROTATIONS)) {
            // The turn needs a rotations record: made first, pivot at the box centre.
            if (!FitsLimits(minimum, 0, h, minimum + ROT_MIN_LENGTH)) return 0;
            uint8_t rot[ROT_MIN_LENGTH] = {};
            StoreI16(rot, ATTRHEAD_TYPE, ATTR_ROTATIONS);
            StoreU16(rot, ATTRHEAD_LENGTH, ROT_MIN_LENGTH);
            int32_t v[3];
            HalfSize(h, v);
            StoreXyz(rot, ROT_PIVOT, v);
            BeginUndoStep();
            const bool stored = StoreRecord(object, offset, 0, ROT_MIN_LENGTH, rot);
            if (!stored) return 0;
            RecordUndoStepHeader(UNDOSTEP_ROTATIONS_FOR_VELOCITY);
            BeginUndoStep();
            SetRotationsFlag(object, true);
            RecordUndoStepHeader(UNDOSTEP_HEADER_FLAGS);
            h = Current();
        }
    }
    // Preparation for the dialogue.
    int32_t before = 0;
    if (type == ATTR_STANDARD) {
        PrepareStandard(b);
        before = -ATTRDLG_LAYER_NAME;
        h = Current();
    } else if (type == ATTR_SPEECH_BUBBLE) {
        StoreI16(b, BUBBLE_MESSAGE, int16_t(LoadI16(b, BUBBLE_MESSAGE) + 1));
        StoreI16(b, BUBBLE_CLEARED, 0);
    } else if (type == ATTR_DYNAMICS) {
        b[ATTRDLG_DYNAMICS_BYTE] = 0;
        before = 1;
        for (int32_t at : kDynFractions) StoreI16(b, size_t(at), int16_t((LoadI16(b, size_t(at)) * 100 + 8192) >> 14));
    }
    // Programs and texts: edited as text; the edit's buffers go with it.
    struct TextEditEnd {
        ~TextEditEnd() { EndTextAttributeEdit(); }
    } textEditEnd;
    if (IsTextAttribute(type) && !PrepareTextAttribute(type, b, object)) return 0;
    char name[64];
    std::snprintf(name, sizeof name, "%s", dialogueName);
    // Colours: the dialogue sees them in the shape's facet order.
    const bool colours = IsColourAttribute(type);
    if (colours) PrepareColourAttribute(object, b, name);
    EditStep step;
    uint32_t result = 0;
    for (;;) {
        result = IsTextAttribute(type) ? RunTextAttributePass()
                 : colours             ? RunColourAttributePass(name)
                                       : RunPass(name, b, before);
        if (gRunShowedNothing) {
            Alert(MSG_UNKNOWN_DIALOGUE);
            break;
        }
        h = Current();
        if (!h) break;
        if (result == RESULT_OK) {
            if (IsTextAttribute(type)) {
                // A text that does not compile goes back to the editor, the error shown.
                if (!CompileTextAttribute(type, b)) continue;
            }
            if (colours) WriteBackColours(b);
            if (!FinishRecord(type, b, step)) break;
            step.Begin();
            newLength = LoadU16(b, ATTRHEAD_LENGTH);
            if (newLength < minimum || newLength > kAttributeBlockRoom || !FitsLimits(newLength, 0, h, newLength - oldLength))
                break;
            if (!StoreRecord(object, offset, oldLength, newLength, b)) return int32_t(result);
            // The program's name records follow its record: the list lies after the objects.
            if (IsProgramAttribute(type) && !StoreProgramNames(type, object)) return int32_t(result);
            if (type == ATTR_LIGHT_SOURCE) RelightWorldRecorded();
            if (In(kSnapshotTypes, type)) TakeDragSnapshot();
            RedrawWorldView();
            break;
        }
        if (result == ATTRRESULT_DELETE) {
            if (oldLength > 0) {
                step.Begin();
                if (!StoreRecord(object, offset, oldLength, 0, nullptr)) return int32_t(result);
                if (type == ATTR_ROTATIONS) SetRotationsFlag(object, false);
                if (IsProgramAttribute(type) && !RemoveProgramNames(type, object)) return int32_t(result);
                if (type == ATTR_LIGHT_SOURCE) RelightWorldRecorded();
                if (In(kSnapshotTypes, type)) TakeDragSnapshot();
            }
            RedrawWorldView();
            break;
        }
        if (result == RESULT_CANCEL || result == RESULT_THIRD || result == 0) break;
        if (colours) {
            // A polled colour dialog that has nothing to hand over yet runs again.
            // Memory ran out replacing the sibling: the step was rolled back.
            if (!ColourAttributeResult(type, result, b, object, oldLength, &offset, [&step] { step.Begin(); }))
                return int32_t(result);
            continue;
        }
        if (!OtherResult(type, result, b, h)) break;
    }
    step.End(UNDOSTEP_ATTRIBUTE_EDITED);
    return int32_t(result);
}

// ---- the list attributes ------------------------------------------------------------------------

namespace {

struct ListLayout {
    int32_t head;       // bytes before the first entry
    int32_t entry;      // bytes per entry
    int32_t countAt;    // the uint16 count
    int32_t countBias;  // the stored count less the entries shown (TEXTURES_USED: its fixed entry 0)
};

ListLayout LayoutOf(int16_t type, const uint8_t* record) {
    switch (type) {
        case ATTR_ANIMATED_COLOURS: return {ANIMCOL_FIRST, record ? LoadU16(record, ANIMCOL_PER_CEL) : 0, ANIMCOL_CELS, 0};
        case ATTR_TEXTURES_USED:
            return {ATTRREC_ENTRIES + kTexturesUsedEntrySize, kTexturesUsedEntrySize, ATTRREC_COUNT, 1};
        default: return {ATTRREC_ENTRIES, gAttrMinLength[type] - ATTRREC_ENTRIES, ATTRREC_COUNT, 0};
    }
}

void NewListDefaults(int16_t type, std::vector<uint8_t>& rec, const ListLayout& l) {
    uint8_t* e = rec.data() + l.head;
    switch (type) {
        case ATTR_ANIMATIONS:
            e[ANIM_FIRST_CELL] = 1;
            e[ANIM_LAST_CELL] = 1;
            for (int32_t at : {ANIM_POSITION, ANIM_INITIAL_POSITION, ANIM_STEP, ANIM_INITIAL_STEP})
                StoreI16(e, size_t(at), kFixedOne);
            e[ANIM_MODE] = 1;
            e[ANIM_INITIAL_MODE] = 1;
            break;
        case ATTR_TEXTURE:
            for (int32_t at : {T_SHAPETEXTURE::kScaleX, T_SHAPETEXTURE::kScaleY, kSecondScaleX, kSecondScaleY})
                StoreI16(e, size_t(at), kFixedOne);
            break;
        case ATTR_AUTOSOUNDS:
            StoreU16(e, AUTOSND_FLAGS, AUTOSNDF_START_ON_CLICK | AUTOSNDF_DESCENDANTS);
            StoreU16(e, AUTOSND_SOUND, 1);
            StoreI16(e, AUTOSND_PITCH, kNewAutosoundPitch);
            e[AUTOSND_CHANNEL] = 1;
            e[AUTOSND_PLAYING_NOTE] = 0;
            StoreI32(e, AUTOSND_LEVEL, kNewAutosoundLevel);
            StoreI32(e, AUTOSND_HANDLE, -1);
            break;
        default: break;
    }
}


// The object's shape (null for none or a number outside the shapes).
uint8_t* ShapeOfObject(int16_t object) {
    const uint8_t* h = GetObjectHeader(uint32_t(object));
    return h ? ShapeRecordOf(LoadI16(h, OBJ_SHAPE)) : nullptr;
}


// A shape section of animated colours whose head, entry size and entries
// agree with its length.
bool AnimatedColoursWhole(const uint8_t* section) {
    const int32_t length = LoadU16(section, ATTRHEAD_LENGTH);
    if (length < ANIMCOL_FIRST) return false;
    const int32_t e = LoadU16(section, ANIMCOL_PER_CEL), n = LoadU16(section, ANIMCOL_CELS);
    return e > 0 && n > 0 && int64_t(ANIMCOL_FIRST) + int64_t(e) * n == length;
}

// > Shape: the record copy becomes the shape's default animated colours
// (section 8), replacing it or put before the shape's end mark; one undo
// step. False when memory ran out.
bool AnimatedColoursToShape(int16_t object, const std::vector<uint8_t>& rec) {
    uint8_t* shape = ShapeOfObject(object);
    if (!shape || !ShapeSectionsEnd(shape)) return true;
    BeginUndoStep();
    if (!PutShapeSection(object, SHAPE_SECTION_ANIMCOLOURS, rec)) return false;
    RecordUndoStepHeader(UNDOSTEP_ATTRIBUTE_EDITED);
    return true;
}

// Delete with purge: the object's sounds-used entry `index` (from 1) is
// marked free at once; a list left with no sound in use goes. One undo step.
// False when memory ran out.
bool PurgeSoundsUsedEntry(int16_t object, int32_t index) {
    uint8_t* h = GetObjectHeader(uint32_t(object));
    uint8_t* list = h ? GetObjectAttr(uint32_t(object), ATTR_SOUNDS_USED) : nullptr;
    if (!list) return true;
    const int32_t length = LoadU16(list, ATTRHEAD_LENGTH);
    const int32_t n = std::min<int32_t>(LoadU16(list, ATTRREC_COUNT), (length - ATTRREC_ENTRIES) / kSoundsUsedEntry);
    if (index < 1 || index > n) return true;
    BeginUndoStep();
    uint8_t* entry = list + ATTRREC_ENTRIES + kSoundsUsedEntry * (index - 1);
    SaveUndo(entry, kSoundsUsedEntry);
    StoreU16(entry, 0, kFreeSoundsUsedEntry);
    gDirtyFlags |= CHUNKBIT_WORLD;
    bool inUse = false;
    for (int32_t i = 0; i < n; ++i)
        inUse = inUse || LoadU16(list, size_t(ATTRREC_ENTRIES + kSoundsUsedEntry * i)) != kFreeSoundsUsedEntry;
    if (!inUse) {
        if (!StoreRecord(object, int32_t(list - h), length, 0, nullptr)) return false;
        RecordUndoStepHeader(UNDOSTEP_LIST_RECORD_DELETED);
        return true;
    }
    RecordUndoStepHeader(UNDOSTEP_ATTRIBUTE_EDITED);
    return true;
}

// A new animated-colour list in `rec` (its head made, one zero cell of
// l.entry colours): the shape's default list when it has one; else the one
// cell takes the object's current colours, else its initial colours, else
// the shape's colours, and is as long as they are.
void NewAnimatedColours(int16_t object, const uint8_t* shapeCells, std::vector<uint8_t>& rec, ListLayout& l) {
    if (shapeCells) {
        rec.assign(shapeCells, shapeCells + LoadU16(shapeCells, ATTRHEAD_LENGTH));
        StoreI16(rec.data(), ATTRHEAD_TYPE, ATTR_ANIMATED_COLOURS);
        return;
    }
    const uint8_t* colours = GetObjectAttr(uint32_t(object), ATTR_CURRENT_COLOURS);
    if (!colours) colours = GetObjectAttr(uint32_t(object), ATTR_INITIAL_COLOURS);
    if (!colours) colours = CheckedShapeSection(ShapeOfObject(object), SHAPE_SECTION_COLOURS);
    const int32_t n = colours ? LoadU16(colours, ATTRHEAD_LENGTH) - ATTRREC_DATA : 0;
    if (n <= 0 || ANIMCOL_FIRST + n > kAttributeBlockRoom) return;
    l.entry = n;
    rec.assign(size_t(ANIMCOL_FIRST + n), 0);
    StoreI16(rec.data(), ATTRHEAD_TYPE, ATTR_ANIMATED_COLOURS);
    StoreU16(rec.data(), ATTRHEAD_LENGTH, uint16_t(rec.size()));
    StoreU16(rec.data(), ANIMCOL_PER_CEL, uint16_t(n));
    StoreU16(rec.data(), ANIMCOL_CELS, 1);
    std::memcpy(rec.data() + ANIMCOL_FIRST, colours + ATTRREC_DATA, size_t(n));
}

// The first cell of the object's stored animated colours into its current
// and initial colours (as far as each reaches), undo saved.
void FirstCellToColours(int16_t object) {
    const uint8_t* cells = GetObjectAttr(uint32_t(object), ATTR_ANIMATED_COLOURS);
    if (!cells || !AnimatedColoursWhole(cells)) return;
    const int32_t e = LoadU16(cells, ANIMCOL_PER_CEL);
    for (int16_t type : {ATTR_CURRENT_COLOURS, ATTR_INITIAL_COLOURS}) {
        uint8_t* r = GetObjectAttr(uint32_t(object), type);
        const int32_t n = r ? std::min<int32_t>(LoadU16(r, ATTRHEAD_LENGTH) - ATTRREC_DATA, e) : 0;
        if (n <= 0) continue;
        SaveUndo(r + ATTRREC_DATA, n);
        std::memcpy(r + ATTRREC_DATA, cells + ANIMCOL_FIRST, size_t(n));
    }
    gDirtyFlags |= CHUNKBIT_WORLD;
}

// > Current: the colours of `entry` (e bytes) into the payload of the
// object's CURRENT_COLOURS record at once; one undo step.
void AnimatedColoursToCurrent(int16_t object, const uint8_t* entry, int32_t e) {
    uint8_t* r = const_cast<uint8_t*>(GetObjectAttr(uint32_t(object), ATTR_CURRENT_COLOURS));
    if (!r) return;
    const int32_t n = std::min<int32_t>(LoadU16(r, ATTRHEAD_LENGTH) - ATTRREC_DATA, e);
    if (n <= 0) return;
    BeginUndoStep();
    SaveUndo(r + ATTRREC_DATA, n);
    std::memcpy(r + ATTRREC_DATA, entry, size_t(n));
    gDirtyFlags |= CHUNKBIT_WORLD;
    RecordUndoStepHeader(UNDOSTEP_ATTRIBUTE_EDITED);
    RedrawWorldView();
}
}  // namespace

void ListAttributeCommand() {
    const int16_t type = int16_t(gLastCommandCode & 0xFFFF);
    if (gCurrentObject == 0) {
        AlertNamed(MSG_FMT_NOT_ON_ROOT, type, ALERT_ERROR, ALERT_BUTTONS_OK);
        return;
    }
    if (!Current()) {
        Alert(MSG_NO_CURRENT_OBJECT);
        return;
    }
    AttributeCommand();
}

int32_t EditListAttribute(int16_t type, const char* dialogueName) {
    uint8_t* b = Block();
    uint8_t* h = Current();
    if (!b || !h) return int32_t(Alert(MSG_NO_CURRENT_OBJECT));
    if (gCurrentObject == 0) return int32_t(AlertNamed(MSG_FMT_NOT_ON_ROOT, type, ALERT_ERROR, ALERT_BUTTONS_OK));
    const int16_t object = gCurrentObject;
    gInstrumentsDirty = 1;
    uint8_t* dialogue = FindDialogueByName(dialogueName);
    const uint8_t* stored = GetObjectAttr(uint32_t(object), type);
    ListLayout l = LayoutOf(type, stored);
    // A new animated-colour list takes its cells from the shape: its default
    // list, else one cell of a colour per facet.
    const uint8_t* shapeCells = nullptr;
    if (type == ATTR_ANIMATED_COLOURS && !stored) {
        shapeCells = CheckedShapeSection(ShapeOfObject(object), SHAPE_SECTION_ANIMCOLOURS);
        if (shapeCells && !AnimatedColoursWhole(shapeCells)) shapeCells = nullptr;
        l.entry = shapeCells ? LoadU16(shapeCells, ANIMCOL_PER_CEL) : LargestFacetNumber(object);
    }
    if (l.entry <= 0) return int32_t(Alert(MSG_NO_ENTRY_SIZE));
    std::vector<uint8_t> rec;
    int32_t oldLength = 0, offset = 0;
    if (stored) {
        oldLength = LoadU16(stored, ATTRHEAD_LENGTH);
        if (!FitsLimits(oldLength, ATTRDLG_ENTRY + l.entry, h, 0)) return 0;
        rec.assign(stored, stored + oldLength);
        offset = int32_t(stored - h);
    } else {
        const uint32_t answer = AlertNamed(MSG_FMT_CREATE_ATTRIBUTE, type, ALERT_WARNING, ALERT_BUTTONS_OK_CANCEL);
        if (answer != RESULT_OK) return int32_t(answer);
        const int32_t length = l.head + l.entry;
        if (!FitsLimits(length, ATTRDLG_ENTRY + l.entry, h, length)) return 0;
        rec.assign(size_t(length > gAttrMinLength[type] ? length : gAttrMinLength[type]), 0);
        rec.resize(size_t(length));
        StoreI16(rec.data(), ATTRHEAD_TYPE, type);
        StoreU16(rec.data(), ATTRHEAD_LENGTH, uint16_t(length));
        StoreU16(rec.data(), size_t(l.countAt), uint16_t(1 + l.countBias));
        offset = LoadU16(h, ATTRHEAD_LENGTH);
        NewListDefaults(type, rec, l);
        if (type == ATTR_ANIMATED_COLOURS) {
            NewAnimatedColours(object, shapeCells, rec, l);
            if (!FitsLimits(int32_t(rec.size()), ATTRDLG_ENTRY + l.entry, h, int32_t(rec.size()))) return 0;
            StoreI16(b, ATTRDLG_OPTIONS, 0);
            if (dialogue) SetDialItemValue(dialogue, kColourCellsItem, kColourListLastSelector, uint32_t(l.entry - 1));
        }
    }
    // The entries the record holds (as many as its bytes carry).
    auto count = [&]() {
        const int32_t n = int32_t(LoadU16(rec.data(), size_t(l.countAt))) - l.countBias;
        const int32_t room = (int32_t(rec.size()) - l.head) / l.entry;
        return n < room ? (n > 0 ? n : 0) : room;
    };
    auto setCount = [&](int32_t n) {
        StoreU16(rec.data(), size_t(l.countAt), uint16_t(n + l.countBias));
        StoreU16(rec.data(), ATTRHEAD_LENGTH, uint16_t(rec.size()));
    };
    rec.resize(size_t(l.head + count() * l.entry));
    setCount(count());
    if (count() == 0) return 0;
    // A texture list is shown with image slots in place of its indices.
    T_TEXTUREINDICES textureIndices;
    if (type == ATTR_TEXTURE && stored) textureIndices = TextureIndicesToSlots(object, rec);
    int32_t c = 0;
    auto entryAt = [&](int32_t i) { return rec.data() + l.head + i * l.entry; };
    auto keep = [&]() { std::memcpy(entryAt(c), b + ATTRDLG_ENTRY, size_t(l.entry)); };
    auto insertAt = [&](int32_t i) {
        if (!FitsLimits(int32_t(rec.size()) + l.entry, ATTRDLG_ENTRY + l.entry, h,
                        int32_t(rec.size()) + l.entry - oldLength))
            return false;
        rec.insert(rec.begin() + l.head + i * l.entry, b + ATTRDLG_ENTRY, b + ATTRDLG_ENTRY + l.entry);
        setCount(count() + 1);
        return true;
    };
    char name[64];
    std::snprintf(name, sizeof name, "%s", dialogueName);
    // The names of the shown sound or images, engine blocks that the block's
    // -8 (the sound, the image, the current image) and -12 (the initial
    // image) refer to.
    struct NameBlock {
        char* text = static_cast<char*>(AllocMemory(2 * kNameBytes));
        ~NameBlock() { FreeMemory(text); }
    } nameBlock;
    char* const firstName = nameBlock.text;
    char* const secondName = firstName ? firstName + kNameBytes : nullptr;
    const int32_t before = type == ATTR_TEXTURE ? -ATTRDLG_INITIAL_IMAGE_NAME
                           : type == ATTR_SOUNDS_USED || type == ATTR_TEXTURES_USED ? -ATTRDLG_LAYER_NAME
                                                                                     : -ATTRDLG_PERCENT;
    uint32_t result = 0;
    for (;;) {
        const int32_t n = count();
        StoreI16(b, ATTRDLG_ENTRY_NUMBER, int16_t(c + 1));
        StoreI16(b, ATTRDLG_PERCENT, int16_t(n));
        std::memcpy(b + ATTRDLG_ENTRY, entryAt(c), size_t(l.entry));
        if (dialogue) {
            ClearDialItemFlags(dialogue, 5, kDialItemStyleDisabled);
            ClearDialItemFlags(dialogue, 6, kDialItemStyleDisabled);
            if (c == 0) SetDialItemFlags(dialogue, 5, kDialItemStyleDisabled);
            if (c == n - 1) SetDialItemFlags(dialogue, 6, kDialItemStyleDisabled);
        }
        // A sounds-used entry shows its sound's name, the texture lists their images'.
        if (firstName) {
            if (type == ATTR_SOUNDS_USED) GetSoundName(firstName, LoadU16(b, ATTRDLG_ENTRY));
            if (type == ATTR_TEXTURES_USED) GetImageName(firstName, LoadU16(b, ATTRDLG_ENTRY));
            if (type == ATTR_TEXTURE) {
                GetImageName(firstName, LoadU16(b, ATTRDLG_ENTRY + TEXENTRY_IMAGE));
                GetImageName(secondName, LoadU16(b, ATTRDLG_ENTRY + TEXENTRY_INITIAL_IMAGE));
                StoreU32(b, ATTRDLG_INITIAL_IMAGE_NAME, RefOf(secondName));
            }
            StoreU32(b, ATTRDLG_LAYER_NAME, RefOf(firstName));
        }
        ChainNextDialogue();
        result = RunPass(name, b, before);
        if (gRunShowedNothing) {
            Alert(MSG_UNKNOWN_DIALOGUE);
            return int32_t(result);
        }
        h = Current();
        if (!h) return int32_t(result);
        if (result == RESULT_OK) {
            keep();
            const int32_t newLength = int32_t(rec.size());
            // A texture list stores indices into the textures-used list built again for it.
            int32_t oldListLength = 0;
            std::vector<uint8_t> list;
            if (type == ATTR_TEXTURE) list = RebuildTexturesUsed(object, rec, textureIndices, &oldListLength);
            const int32_t listChange = list.empty() ? 0 : int32_t(list.size()) - oldListLength;
            if (!FitsLimits(newLength, 0, h, newLength - oldLength + listChange)) return int32_t(result);
            BeginUndoStep();
            if (!StoreRecord(object, offset, oldLength, newLength, rec.data())) return int32_t(result);
            if (!list.empty()) {
                uint8_t* hh = GetObjectHeader(uint32_t(object));
                const uint8_t* at = GetObjectAttr(uint32_t(object), ATTR_TEXTURES_USED);
                const int32_t listOffset = at ? int32_t(at - hh) : LoadU16(hh, ATTRHEAD_LENGTH);
                if (!StoreRecord(object, listOffset, oldListLength, int32_t(list.size()), list.data()))
                    return int32_t(result);
            }
            RecordUndoStepHeader(UNDOSTEP_ATTRIBUTE_EDITED);
            if (type == ATTR_ANIMATIONS && oldLength == 0) {
                // A new animation list starts the object's animation at once.
                BeginUndoStep();
                uint8_t* hh = GetObjectHeader(uint32_t(object));
                SaveUndo(hh + OBJ_FLAGS_B, 4);
                StoreU32(hh, OBJ_FLAGS_B, LoadU32(hh, OBJ_FLAGS_B) | 0x0C000000u);
                RecordUndoStepHeader(UNDOSTEP_HEADER_FLAGS);
            }
            TakeDragSnapshot();
            RedrawWorldView();
            return int32_t(result);
        }
        if (result == RESULT_CANCEL) return int32_t(result);
        switch (result) {
            case ATTRRESULT_PREVIOUS:
                keep();
                if (c > 0) --c;
                break;
            case ATTRRESULT_NEXT:
                keep();
                if (c < n - 1) ++c;
                break;
            case ATTRRESULT_INSERT_BEFORE:
                keep();
                insertAt(c);
                break;
            case ATTRRESULT_INSERT_AFTER:
                keep();
                if (insertAt(c + 1)) ++c;
                break;
            case ATTRRESULT_INSERT_FIRST:
                keep();
                if (insertAt(0)) c = 0;
                break;
            case ATTRRESULT_INSERT_LAST:
                keep();
                if (insertAt(n)) c = n;
                break;
            case ATTRRESULT_DELETE_PURGE:
            case ATTRRESULT_DELETE_AND_PURGE:
                if (type == ATTR_AUTOSOUNDS) {
                    if (!PurgeSoundsUsedEntry(object, LoadU16(b, ATTRDLG_ENTRY + AUTOSND_SOUND))) return int32_t(result);
                    // The record may have moved with the sounds-used list.
                    h = Current();
                    if (!h) return int32_t(result);
                    if (const uint8_t* r = oldLength > 0 ? GetObjectAttr(uint32_t(object), type) : nullptr)
                        offset = int32_t(r - h);
                }
                [[fallthrough]];
            case ATTRRESULT_DELETE:
                if (n > 1) {
                    rec.erase(rec.begin() + l.head + c * l.entry, rec.begin() + l.head + (c + 1) * l.entry);
                    setCount(n - 1);
                    if (c > n - 2) c = n - 2;
                    break;
                }
                // The last entry: the whole record goes (the last animated
                // colours stay the object's colours).
                if (oldLength > 0) {
                    BeginUndoStep();
                    if (type == ATTR_ANIMATED_COLOURS) FirstCellToColours(object);
                    if (!StoreRecord(object, offset, oldLength, 0, nullptr)) return int32_t(result);
                    RecordUndoStepHeader(UNDOSTEP_LIST_RECORD_DELETED);
                    TakeDragSnapshot();
                }
                RedrawWorldView();
                return int32_t(result);
            case ATTRRESULT_TO_SHAPE:
                keep();
                if (type == ATTR_ANIMATED_COLOURS && !AnimatedColoursToShape(object, rec)) return int32_t(result);
                break;
            case ATTRRESULT_FROM_SHAPE: {
                keep();
                if (type != ATTR_ANIMATED_COLOURS) break;
                uint8_t* shape = ShapeOfObject(object);
                const uint8_t* end = shape ? ShapeSectionsEnd(shape) : nullptr;
                for (uint8_t* sec = shape; end && sec < end; sec += LoadU16(sec, T_SHAPESECTION::kLength)) {
                    const int16_t kind = LoadI16(sec, T_SHAPESECTION::kType);
                    if (kind == SHAPE_SECTION_COLOURS) {
                        const int32_t payload = LoadU16(sec, T_SHAPESECTION::kLength) - T_SHAPESECTION::kHeadSize;
                        std::memcpy(entryAt(c), sec + T_SHAPESECTION::kData, size_t(std::min(payload, l.entry)));
                    } else if (kind == SHAPE_SECTION_ANIMCOLOURS) {
                        const int32_t length = LoadU16(sec, T_SHAPESECTION::kLength);
                        if (!AnimatedColoursWhole(sec) || ATTRDLG_ENTRY + LoadU16(sec, ANIMCOL_PER_CEL) > kAttributeBlockRoom ||
                            !FitsLimits(length, 0, h, length - oldLength))
                            break;
                        rec.assign(sec, sec + length);
                        StoreI16(rec.data(), ATTRHEAD_TYPE, ATTR_ANIMATED_COLOURS);
                        l.entry = LoadU16(rec.data(), ANIMCOL_PER_CEL);
                        if (c > count() - 1) c = count() - 1;
                        break;
                    }
                }
                break;
            }
            case ATTRRESULT_TO_CURRENT:
                keep();
                if (type == ATTR_ANIMATED_COLOURS) AnimatedColoursToCurrent(object, entryAt(c), l.entry);
                break;
            case ATTRRESULT_FROM_CURRENT:
                keep();
                if (type != ATTR_ANIMATED_COLOURS) break;
                if (const uint8_t* r = GetObjectAttr(uint32_t(object), ATTR_CURRENT_COLOURS)) {
                    const int32_t n = std::min<int32_t>(LoadU16(r, ATTRHEAD_LENGTH) - ATTRREC_DATA, l.entry);
                    if (n > 0) std::memcpy(entryAt(c), r + ATTRREC_DATA, size_t(n));
                }
                break;
            case ATTRRESULT_SELECT_FIRST:
            case ATTRRESULT_SELECT_SECOND:
                keep();
                if (type == ATTR_TEXTURE || type == ATTR_TEXTURES_USED) {
                    // The image pick list; a chosen image's slot becomes the field's.
                    const int32_t field = type == ATTR_TEXTURES_USED           ? 0
                                          : result == ATTRRESULT_SELECT_FIRST ? TEXENTRY_IMAGE
                                                                              : TEXENTRY_INITIAL_IMAGE;
                    uint16_t slot = 0;
                    if (PickImageSlot(LoadU16(entryAt(c), size_t(field)), &slot)) StoreU16(entryAt(c), size_t(field), slot);
                } else if (T_PICKENTRY* chosen = BuildSoundList(Msg(MSG_SELECT_SOUND), PICKFLAG_PRESELECT)) {
                    // The sound pick list; a chosen sound's slot becomes the entry's.
                    if (chosen[0].text) StoreU16(entryAt(c), kSoundsUsedSound, uint16_t(chosen[0].value));
                    FreeMemory(chosen);
                }
                break;
            case ATTRRESULT_CHOOSE_FACET: {
                // A click on the object in the view names the entry's facet.
                keep();
                T_PICKRESULT pick{0, 0};
                if (!PickAtNextClick(&pick)) return int32_t(result);
                if (pick.object == object) StoreI16(entryAt(c), 0, pick.facet);
                break;
            }
            case ATTRRESULT_TEXTURES_TO_SHAPE:
                keep();
                if (type == ATTR_TEXTURE) {
                    BeginUndoStep();
                    if (!TexturesToShape(object, rec)) return int32_t(result);
                    RecordUndoStepHeader(UNDOSTEP_ATTRIBUTE_EDITED);
                }
                break;
            case ATTRRESULT_TEXTURES_FROM_SHAPE:
                keep();
                if (type == ATTR_TEXTURE) {
                    const uint8_t* section = CheckedShapeSection(ShapeOfObject(object), SHAPE_SECTION_TEXTURES);
                    const int32_t length = section ? LoadU16(section, T_SHAPESECTION::kLength) : 0;
                    if (section && FitsLimits(length, ATTRDLG_ENTRY + l.entry, h, length - oldLength) &&
                        TexturesFromShape(object, rec, kAttributeBlockRoom - ATTRDLG_ENTRY - l.entry))
                        c = 0;
                }
                break;
            default:
                if ((result & 0xFFFFFFF0u) == ATTRRESULT_COLOUR_CHANGED) {
                    keep();
                    StoreI16(b, ATTRDLG_OPTIONS, int16_t(LoadI16(b, ATTRDLG_OPTIONS) + int16_t(result & 0xF)));
                }
                break;
        }
    }
}

// ---- flags ---------------------------------------------------------------------------------------------

void WorldCmd_Flags() {
    if (gCurrentObject == 0) {
        Alert(MSG_ROOT_NOT_EDITABLE);
        return;
    }
    uint8_t* h = Current();
    uint8_t* b = Block();
    if (!h || !b) {
        Alert(MSG_NO_CURRENT_OBJECT);
        return;
    }
    const int16_t object = gCurrentObject;
    std::memcpy(b, h, OBJ_HEADER_SIZE);
    uint32_t result;
    {
        DialogueDataScope scope(b, 0, OBJ_HEADER_SIZE);
        result = uint32_t(RunDialogue("EDIT_W_INVF"));
    }
    if (gRunShowedNothing) {
        Alert(MSG_UNKNOWN_DIALOGUE);
        return;
    }
    h = Current();
    if (result != RESULT_OK || !h) return;
    BeginUndoStep();
    SaveUndo(h + OBJ_FLAGS_A, 8);
    const uint32_t oldA = LoadU32(h, OBJ_FLAGS_A);
    std::memcpy(h + OBJ_FLAGS_A, b + OBJ_FLAGS_A, 8);
    if ((oldA ^ LoadU32(h, OBJ_FLAGS_A)) & kFlagsAMovable) {
        // The object keeps its own rotation and its pivot's place in the
        // world while it moves to its new parent: the pivot (the centre of
        // its rotations, in its own frame) is taken to world coordinates,
        // and once linked in the object's position puts it back there.
        int32_t pivot[3], w[3];
        PivotInWorld(uint32_t(object), pivot, w);
        UnlinkObject(h);
        RecordUnlinkUndo();
        SaveUndo(h + OBJ_POSITION, 12);
        // The tree search starts from the pivot's world point less the pivot.
        PlacePivotAt(h, 0, pivot, w);
        LinkObjectIntoTree(h);
        RecordUnlinkUndo();
        const uint8_t* parent = IndexedParentHeader(h);
        PlacePivotAt(h, parent ? uint32_t(LoadU16(parent, OBJ_NUMBER)) : 0, pivot, w);
    }
    gDirtyFlags |= CHUNKBIT_WORLD;
    RecordUndoStepHeader(UNDOSTEP_HEADER_FLAGS);
    TakeDragSnapshot();
    RedrawWorldView();
}
