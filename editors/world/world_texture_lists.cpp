/*
 * Converts texture entries between image slot numbers, which an edit shows, and indices into a
 * textures-used list, which objects and shapes store. An edit opens with TextureIndicesToSlots and
 * closes with RebuildTexturesUsed, which needs the indices kept at the opening to know which list
 * entries it may free. In between, TexturesToShape and TexturesFromShape exchange the slot-holding
 * record with the object's shape. Writes to the shared shape block go through PutShapeSection,
 * which saves undo, resizes, marks the chunk dirty and indexes it again.
 */
#include "editors/world/world_texture_lists.h"

#include <algorithm>

#include "editors/image/image_slots.h"
#include "editors/world/world_texture_mapping.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/engine_state.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/undo.h"
#include "engine/core/undo_journal.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/pick_lists.h"
#include "engine/shape/shape_data.h"
#include "engine/shape/shape_index.h"

namespace {

constexpr int32_t kTextureEntry = T_SHAPETEXTURE::kSize;
constexpr int32_t kFields[2] = {TEXENTRY_IMAGE, TEXENTRY_INITIAL_IMAGE};

// The entries of a texture list (record or shape section) that its bytes hold.
int32_t TextureEntries(const std::vector<uint8_t>& rec) {
    // The stored count is capped by the bytes present: a count of 3 in a record with room for 2
    // entries gives 2. A record shorter than its head has none.
    if (rec.size() < size_t(ATTRREC_ENTRIES)) return 0;
    const int32_t room = (int32_t(rec.size()) - ATTRREC_ENTRIES) / kTextureEntry;
    return std::min<int32_t>(LoadU16(rec.data(), ATTRREC_COUNT), room);
}
uint8_t* TextureEntry(std::vector<uint8_t>& rec, int32_t i) { return rec.data() + ATTRREC_ENTRIES + kTextureEntry * i; }

// The slots of a textures-used list (record or section) that its bytes hold.
std::vector<uint16_t> UsedSlots(const uint8_t* list) {
    // The list's own length word bounds the count, so a null list, or one too short for its head,
    // gives no slots.
    std::vector<uint16_t> slots;
    if (!list) return slots;
    const int32_t length = LoadU16(list, ATTRHEAD_LENGTH);
    if (length < TEXUSED_ENTRIES) return slots;
    const int32_t n = std::min<int32_t>(LoadU16(list, TEXUSED_COUNT), (length - TEXUSED_ENTRIES) / kTexUsedEntrySize);
    for (int32_t i = 0; i < n; ++i) slots.push_back(LoadU16(list, size_t(TEXUSED_ENTRIES + kTexUsedEntrySize * i)));
    return slots;
}

// Builds a whole list, head included, with the same layout for an object attribute and a shape
// section; only the type word differs. Length and count are stored in 16 bits.
std::vector<uint8_t> UsedListBytes(int16_t type, const std::vector<uint16_t>& slots) {
    std::vector<uint8_t> r(size_t(TEXUSED_ENTRIES + kTexUsedEntrySize * int32_t(slots.size())));
    StoreI16(r.data(), ATTRHEAD_TYPE, type);
    StoreU16(r.data(), ATTRHEAD_LENGTH, uint16_t(r.size()));
    StoreU16(r.data(), TEXUSED_COUNT, uint16_t(slots.size()));
    for (size_t i = 0; i < slots.size(); ++i) StoreU16(r.data(), TEXUSED_ENTRIES + kTexUsedEntrySize * i, slots[i]);
    return r;
}

uint8_t* ShapeOf(int16_t object) {
    const uint8_t* h = GetObjectHeader(uint32_t(object));
    return h ? ShapeRecordOf(LoadI16(h, OBJ_SHAPE)) : nullptr;
}

}  // namespace

// Walks from section to section by their length words. A length below the head size would stall
// the walk or leave it inside a head, and one beyond the used bytes would leave the block, so both
// end it with null.
uint8_t* ShapeSectionsEnd(uint8_t* shape) {
    uint8_t* const end = gShapeBlock + gShapeBlockUsed;
    for (uint8_t* s = shape; s && s + T_SHAPESECTION::kHeadSize <= end;) {
        if (LoadI16(s, T_SHAPESECTION::kType) == kShapeEndMark) return s;
        const int32_t length = LoadU16(s, T_SHAPESECTION::kLength);
        if (length < T_SHAPESECTION::kHeadSize || length > end - s) return nullptr;
        s += length;
    }
    return nullptr;
}

bool PutShapeSection(int16_t object, int16_t type, const std::vector<uint8_t>& bytes) {
    uint8_t* shape = ShapeOf(object);
    uint8_t* end = shape ? ShapeSectionsEnd(shape) : nullptr;
    if (!end) return true;
    uint8_t* place = CheckedShapeSection(shape, type);
    const int32_t oldLength = place ? LoadU16(place, T_SHAPESECTION::kLength) : 0;
    // A section the shape lacks goes in at the end mark with an old length of 0, which pushes the
    // mark behind it.
    if (!place) place = end;
    // The place is kept as an offset, so the type word written after the resize does not depend on
    // the old pointer.
    const int32_t at = int32_t(place - gShapeBlock);
    // Undo must come before the resize, while the old bytes are still at their place.
    SaveUndoBytes(UNDO_GROUP_WORLD, UNDO_KIND_SHAPES, oldLength, int32_t(bytes.size()), place);
    ResizeShapeBlock(place, int32_t(bytes.size()), oldLength, gShapeBlock + gShapeBlockCapacity, bytes.data());
    if (gOutOfMemoryFlag) return false;
    StoreI16(gShapeBlock + at, T_SHAPESECTION::kType, type);
    gDirtyFlags |= CHUNKBIT_SHAPES;
    // The resize can shift whatever lies behind the section, so the index is built again once the
    // block is final.
    IndexShapeBlock();
    return true;
}

T_TEXTUREINDICES TextureIndicesToSlots(int16_t object, std::vector<uint8_t>& rec) {
    T_TEXTUREINDICES kept;
    const uint8_t* list = GetObjectAttr(uint32_t(object), ATTR_TEXTURES_USED);
    if (!list) return kept;
    const std::vector<uint16_t> slots = UsedSlots(list);
    kept.kept = true;
    for (int32_t i = 0, n = TextureEntries(rec); i < n; ++i) {
        uint8_t* e = TextureEntry(rec, i);
        for (int32_t field : kFields) {
            // The index is kept even when it lies beyond the list; the field then stays as it is,
            // and the rebuild skips that index when freeing.
            const uint16_t index = LoadU16(e, size_t(field));
            (field == TEXENTRY_IMAGE ? kept.current : kept.initial).push_back(index);
            if (index < slots.size()) StoreU16(e, size_t(field), slots[index]);
        }
    }
    return kept;
}

// Entries keep their positions, because facet mappings refer to them by index too. Say the list is
// {0, 5, 7, 9}, the record used 1 and 2, and a mapping uses 2: only entry 1 is freed, and a new
// slot 8 takes it, giving {0, 8, 7, 9}. Freed entries that no field claims stay in the list as
// kFreeTextureSlot. Nothing is stored here; the caller gets the bytes and the old length.
std::vector<uint8_t> RebuildTexturesUsed(int16_t object, std::vector<uint8_t>& rec, const T_TEXTUREINDICES& before,
                                         int32_t* oldLength) {
    const uint8_t* list = GetObjectAttr(uint32_t(object), ATTR_TEXTURES_USED);
    *oldLength = list ? LoadU16(list, ATTRHEAD_LENGTH) : 0;
    std::vector<uint16_t> slots = UsedSlots(list);
    // Entry 0 must exist before slots are looked up, so that the first added slot gets index 1.
    if (slots.empty()) slots.push_back(0);
    if (before.kept) {
        // The entries a facet mapping of the object refers to stay its.
        std::vector<bool> mapped(slots.size(), false);
        ForEachTextureMapEntry(GetObjectAttr(uint32_t(object), ATTR_TEXTURE_MAPPING), [&](uint8_t* e) {
            for (int32_t field : {TEXMAPENT_IMAGE, TEXMAPENT_INITIAL_IMAGE}) {
                const uint16_t r = LoadU16(e, size_t(field));
                if (r < mapped.size()) mapped[r] = true;
            }
        });
        // Index 0 is left out because that entry is fixed.
        for (const std::vector<uint16_t>* table : {&before.current, &before.initial})
            for (uint16_t index : *table)
                if (index > 0 && index < slots.size() && !mapped[index]) slots[index] = kFreeTextureSlot;
    }
    for (int32_t i = 0, n = TextureEntries(rec); i < n; ++i) {
        uint8_t* e = TextureEntry(rec, i);
        for (int32_t field : kFields) {
            const uint16_t slot = LoadU16(e, size_t(field));
            // An existing entry comes first, so equal slots share one index; a free entry is next,
            // and the list grows only when both searches fail.
            auto at = std::find(slots.begin(), slots.end(), slot);
            if (at == slots.end()) at = std::find(slots.begin(), slots.end(), kFreeTextureSlot);
            if (at == slots.end()) at = slots.insert(slots.end(), slot);
            *at = slot;
            StoreU16(e, size_t(field), uint16_t(at - slots.begin()));
        }
    }
    if (slots.size() <= 1) return {};
    return UsedListBytes(ATTR_TEXTURES_USED, slots);
}

// Works on a copy, so the edited record keeps its slot numbers. Fields with slots 5, 5, 8, 5 give
// the list {0, 5, 8} and the indices 1, 1, 2, 1.
bool TexturesToShape(int16_t object, const std::vector<uint8_t>& rec) {
    uint8_t* shape = ShapeOf(object);
    if (!shape || !ShapeSectionsEnd(shape)) return true;
    std::vector<uint8_t> section = rec;
    StoreI16(section.data(), T_SHAPESECTION::kType, SHAPE_SECTION_TEXTURES);
    // The section's images become indices into a list of the slots it uses.
    std::vector<uint16_t> slots{0};
    for (int32_t i = 0, n = TextureEntries(section); i < n; ++i) {
        uint8_t* e = TextureEntry(section, i);
        for (int32_t field : kFields) {
            const uint16_t slot = LoadU16(e, size_t(field));
            // The search skips the fixed entry 0, so each field gets an index of 1 or more.
            auto at = std::find(slots.begin() + 1, slots.end(), slot);
            if (at == slots.end()) at = slots.insert(slots.end(), slot);
            StoreU16(e, size_t(field), uint16_t(at - slots.begin()));
        }
    }
    // The list section is written only if the texture section went in.
    return PutShapeSection(object, SHAPE_SECTION_TEXTURES, section) &&
           PutShapeSection(object, SHAPE_SECTION_TEXTURELIST, UsedListBytes(SHAPE_SECTION_TEXTURELIST, slots));
}

bool TexturesFromShape(int16_t object, std::vector<uint8_t>& rec, int32_t room) {
    uint8_t* shape = ShapeOf(object);
    const uint8_t* section = CheckedShapeSection(shape, SHAPE_SECTION_TEXTURES);
    if (!section) return false;
    const int32_t length = LoadU16(section, T_SHAPESECTION::kLength);
    const int32_t n = LoadU16(section, ATTRREC_COUNT);
    // Only the head and the counted entries are taken; bytes behind them in the section are
    // dropped, and the copy's length word is set to match.
    const int32_t whole = ATTRREC_ENTRIES + kTextureEntry * n;
    if (length < ATTRREC_ENTRIES || n < 1 || whole > length || whole > room) return false;
    std::vector<uint8_t> copy(section, section + whole);
    StoreI16(copy.data(), ATTRHEAD_TYPE, ATTR_TEXTURE);
    StoreU16(copy.data(), ATTRHEAD_LENGTH, uint16_t(whole));
    if (const uint8_t* list = CheckedShapeSection(shape, SHAPE_SECTION_TEXTURELIST)) {
        const std::vector<uint16_t> slots = UsedSlots(list);
        for (int32_t i = 0; i < n; ++i)
            for (int32_t field : kFields) {
                uint8_t* e = TextureEntry(copy, i);
                const uint16_t index = LoadU16(e, size_t(field));
                // An index beyond the shape's list stays unchanged, as do all of them when the
                // shape has no such list.
                if (index < slots.size()) StoreU16(e, size_t(field), slots[index]);
            }
    }
    // The record is replaced only here, after every check has passed.
    rec = std::move(copy);
    return true;
}

bool PickImageSlot(uint16_t preselected, uint16_t* slot) {
    T_PICKENTRY* chosen = Launch_EDIT_PICKSPR(Msg(MSG_CHOOSE_IMAGE), PICKFLAG_PRESELECT, preselected);
    if (!chosen) return false;
    // A null text in the first entry means that nothing was picked. Both text and value are read
    // before the returned list is freed, and the slot is written only on a pick.
    const bool picked = chosen[0].text != nullptr;
    if (picked) *slot = uint16_t(chosen[0].value);
    FreeMemory(chosen);
    return picked;
}
