// The steps of the list-attribute editor that belong to an object's texture
// list (ATTR_TEXTURE, 26-byte entries of a facet and two image sets) and its
// textures-used list (ATTR_TEXTURES_USED, image slots from entry 1; entry 0
// is fixed). The texture entries refer to their images by index into the
// textures-used list; while the list editor shows them they hold image slot
// numbers, and on OK the textures-used list is built again from them.
//
// A shape carries the same two lists as its sections 9 and 10: "> Shape"
// makes the edited texture list the shape's (section 10 built for it), "<
// Shape" takes the shape's list into the edit.
#pragma once

#include <cstdint>
#include <vector>

// The image references of a texture entry (offsets within the entry).
enum : int32_t {
    TEXENTRY_FACET = 0,
    TEXENTRY_IMAGE = 2,          // u16: the current image
    TEXENTRY_INITIAL_IMAGE = 14, // u16: the initial image
};
// A textures-used entry marked free while the list is built again.
constexpr uint16_t kFreeTextureSlot = 0xFFFF;

// The indices of a texture record's entries as they were when its edit
// began (kept only when the object had a textures-used list to turn them
// into image slots).
struct T_TEXTUREINDICES {
    bool kept = false;
    std::vector<uint16_t> current, initial;
};

// At the opening of an edit of the object's texture record `rec` (whole,
// head included): keeps each entry's two indices and replaces them in `rec`
// by the image slots the object's textures-used list holds there. Without a
// list the entries keep their indices and nothing is kept.
T_TEXTUREINDICES TextureIndicesToSlots(int16_t object, std::vector<uint8_t>& rec);

// On OK: the object's textures-used list built again for `rec` (its fields
// holding slots): the entries the record used before are freed, each slot
// of `rec` takes the first entry that holds it, else the first free entry,
// else a new one; `rec`'s fields become those indices. The list is returned
// (empty when it holds no more than its fixed entry and need not be stored);
// `oldLength` gets the length of the object's list (0 when it has none).
std::vector<uint8_t> RebuildTexturesUsed(int16_t object, std::vector<uint8_t>& rec, const T_TEXTUREINDICES& before,
                                         int32_t* oldLength);

// "> Shape": `rec` (slots) becomes the object's shape's section 9 and a
// textures-used section 10 is built for it, the section's fields turned
// into indices into it; undo saved into the open step. False when memory
// ran out (the alert was shown); true also when the object has no shape to
// take it.
bool TexturesToShape(int16_t object, const std::vector<uint8_t>& rec);
// "< Shape": the shape's section 9 becomes `rec` (its head keeps the texture
// type), its indices turned into slots through the shape's section 10 when
// it has one. False when the shape has no whole section 9 (or it would not
// fit `room` bytes); `rec` is then unchanged.
bool TexturesFromShape(int16_t object, std::vector<uint8_t>& rec, int32_t room);

// The end mark of a shape's sections, or null when a section runs past the
// chunk's used bytes first.
uint8_t* ShapeSectionsEnd(uint8_t* shape);
// `bytes` as the section of `type` of the object's shape, in place of the
// shape's own or before its end mark (the type word set, the shapes marked
// modified, undo saved into the open step). False when memory ran out;
// true also when the object has no shape to take it.
bool PutShapeSection(int16_t object, int16_t type, const std::vector<uint8_t>& bytes);

// The image pick list with `preselected` chosen first: true with the chosen
// slot in `slot`, false when the user cancelled.
bool PickImageSlot(uint16_t preselected, uint16_t* slot);
