/*
 * Fills the lists of sounds, textures and shapes held in the world and carries out drags from
 * them, or from files, into the view. An item travels as a text, which PaletteItemKind turns into
 * a kind and a number. A drag over the view passes through DragEnterView, DragMoveInView and
 * DragEndInView in that order, sharing the gDrag... globals. A texture drop ends in
 * ApplyTextureDrop, which picks the facet, imports the picture if needed, may ask through
 * CAddTextureDlg and keeps the answers in the gTextureMapping... settings for the next drop.
 */
#include "shell/core/world_palettes.h"

#include <strings.h>

#include <cassert>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

#include "devices/image_codec.h"
#include "editors/image/image_data.h"
#include "editors/sound/sound_data.h"
#include "editors/sound/sound_import.h"
#include "editors/sound/sound_view.h"
#include "editors/world/pointer_tools.h"
#include "editors/world/world_clip_art.h"
#include "editors/world/world_texture_mapping.h"
#include "editors/world/world_tree.h"
#include "editors/world/world_view.h"
#include "editors/world/world_warehouse_drag.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/hierarchy.h"
#include "engine/core/world_db.h"
#include "engine/media_editor_services.h"
#include "engine/shape/name_table.h"
#include "engine/shape/shape_index.h"
#include "engine/shell_services.h"
#include "engine/storage/chunk_file.h"
#include "engine/world_editor_services.h"
#include "shell/core/alert_box.h"
#include "shell/core/autosound_drop.h"
#include "shell/core/file_drop.h"
#include "shell/core/shell_state.h"

// Set by the host to redraw a palette. While it is null the refresh functions do nothing, so the
// code below can call them without a host window.
void (*gWorldPaletteRefresh)(int32_t) = nullptr;

void RefreshSoundsWindow() {
    if (gWorldPaletteRefresh) gWorldPaletteRefresh(WORLDPALETTE_SOUNDS);
}
void RefreshTexturesWindow() {
    if (gWorldPaletteRefresh) gWorldPaletteRefresh(WORLDPALETTE_TEXTURES);
}
void RefreshShapesWindow() {
    if (gWorldPaletteRefresh) gWorldPaletteRefresh(WORLDPALETTE_SHAPES);
}

namespace world_palettes {

constexpr const char* kPalEmptyName = "__EMPTY";
constexpr int32_t kPalNameTextOffset = 6;  // the text of a name record
constexpr int32_t kPalNameTextSize = 32;
constexpr int16_t kPalSizeSection = 6;     // a shape's sizes: int32 x, y, z at +4, +8, +12
constexpr int32_t kPalSizeSectionX = 4;
constexpr int32_t kPalDefaultExtent = 1000;
constexpr uint16_t kPalHandlePick = 0xF000;  // pick codes of drag handles, not facets
constexpr uint16_t kPalAnyPick = 0xFFFF;

// The buffer has one byte more than the name field and starts zeroed, so a name that fills all 32
// bytes still ends properly.
std::string PalNameText(const uint8_t* record) {
    char text[kPalNameTextSize + 1] = {};
    std::memcpy(text, record + kPalNameTextOffset, kPalNameTextSize);
    return text;
}

// Sorts the names (equal names after those already there) and gives each row
// the number its name was last mapped to.
std::vector<T_PALETTEENTRY> PalSortedEntries(const std::vector<std::pair<std::string, int32_t>>& named) {
    std::vector<std::string> sorted;
    std::map<std::string, int32_t> numbers;
    // Rows are matched to numbers by name alone. If "Wood" is given for 2 and again for 5, both
    // its rows carry 5.
    for (const auto& [name, number] : named) {
        InsertSorted(&sorted, name);
        numbers[name] = number;
    }
    std::vector<T_PALETTEENTRY> out;
    for (const std::string& name : sorted) out.push_back({name, numbers[name]});
    return out;
}

bool PalEditRefused() { return (uint32_t(gChunkAccessFlags[0]) & kChunkAccessNoEdit) != 0; }

// Without a host hook Alt counts as not pressed.
bool PalAltDown() { return gAltKeyDown && gAltKeyDown(); }

// Finds the object and facet under a point, and selects the object on the way unless an ancestor
// of it is current. The caller must test the result, as object may not be a usable number.
T_PICKRESULT PalPickFacet(int32_t x, int32_t y) {
    T_PICKRESULT pick{};
    PickAtPoint(int16_t(x), int16_t(y), &pick, kPalAnyPick);
    if (pick.object > 0) SelectObjectUnlessAncestorCurrent(pick.object);
    // Any of the top four bits marks a handle code. The second pick needs a redraw with handles
    // switched off, because it has to find what is drawn beneath them.
    if (uint16_t(pick.facet) & kPalHandlePick) {
        // A drag handle lies over the facet: look again without the handles.
        const uint8_t kept = gRenderOptionFlags;
        gRenderOptionFlags &= uint8_t(~RENDEROPT_HANDLES);
        RedrawWorldView();
        pick = {};
        PickAtPoint(int16_t(x), int16_t(y), &pick, kPalAnyPick);
        // Put back before the last redraw, so the handles show again in the view.
        gRenderOptionFlags = kept;
    }
    RedrawWorldView();
    return pick;
}

std::string PalObjectName(const uint8_t* selected) {
    if (!selected) return {};
    // The name is looked up by the object's number, not read from the selected record itself. No
    // selection or no name record gives an empty string, which the dialog takes as having no name.
    const uint8_t* rec = FindObjectRecord(uint32_t(LoadI16(selected, OBJ_NUMBER)), NAME_KIND_OBJECT);
    return rec ? PalNameText(rec) : std::string();
}

bool PalReadFileBytes(const char* path, std::vector<uint8_t>* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Reaching the end of the file is normal here; only a real read error makes the result false.
    return !in.bad();
}

}  // namespace world_palettes

std::string WorldItemText(const char* format, int32_t number) {
    char text[64];
    std::snprintf(text, sizeof text, format, number);
    return text;
}

// ---- the palettes' contents ---------------------------------------------------------------------

std::vector<T_PALETTEENTRY> WorldSoundEntries() {
    using namespace world_palettes;
    std::vector<std::pair<std::string, int32_t>> named;
    const int32_t count = gSoundBlock ? CountSounds() : 0;
    // Sound numbers in the list start at 1 while the name records start at 0, hence b - 1 in the
    // lookups and plain b in the entry. An unnamed sound is listed under its default name.
    for (int32_t b = 1; b <= count; ++b) {
        const uint8_t* rec = FindSoundNameRecord(b - 1);
        const std::string name = rec ? PalNameText(rec) : DefaultSoundName(b - 1);
        if (name == kPalEmptyName) continue;
        named.emplace_back(name, b);
    }
    return PalSortedEntries(named);
}

std::vector<T_PALETTEENTRY> WorldTextureEntries(PictureList* large, PictureList* small) {
    using namespace world_palettes;
    std::vector<std::pair<std::string, int32_t>> named;
    if (!gImageBlock) return {};
    // Image 0 is never listed, which leaves the number 0 free to mean "no texture yet" in
    // ApplyTextureDrop.
    for (int32_t i = 1; i < gImageCount; ++i) {
        const uint8_t* slot = ImageSlotRecord(i);
        // A slot without pixels, width or height has nothing to show and is left out.
        if (!slot || LoadU32(slot, SPRTREC_PIXELS) == 0 || LoadU16(slot, SPRTREC_WIDTH) == 0 ||
            LoadU16(slot, SPRTREC_HEIGHT) == 0)
            continue;
        char name[64] = {};
        GetImageName(name, i);
        named.emplace_back(name, i);
    }
    std::vector<T_PALETTEENTRY> out = PalSortedEntries(named);
    // Pictures are added in the order of the sorted rows, so the nth picture belongs to the nth
    // row. Filling them in the loop above would pair them with the wrong names.
    for (const T_PALETTEENTRY& e : out) {
        const uint8_t* slot = ImageSlotRecord(e.number);
        const uint8_t* pixels = ImageSlotData(e.number);
        // The size words carry flag bits above the size, which must be masked off before the value
        // is used as a width or height.
        const int32_t w = LoadU16(slot, SPRTREC_WIDTH) & kSprtSizeMask;
        const int32_t h = LoadU16(slot, SPRTREC_HEIGHT) & kSprtSizeMask;
        if (large && pixels && gPaletteRgb) AddImagePictures(large, small, w, h, w, gPaletteRgb, pixels);
        else {
            // A row that cannot be drawn still gets a placeholder; skipping it would shift every
            // later picture by one row.
            AddSharedPicture(large, T_LISTPICTURE::DEFAULT_PICTURE, kLargePictureSide);
            AddSharedPicture(small, T_LISTPICTURE::DEFAULT_PICTURE, kSmallPictureSide);
        }
    }
    return out;
}

std::vector<T_PALETTEENTRY> WorldShapeEntries() {
    using namespace world_palettes;
    std::vector<std::pair<std::string, int32_t>> named;
    if (!gShapeBlock) return {};
    // The index has to be up to date before shapes are counted or looked up.
    IndexShapeBlock();
    // Shape numbers in the list start at -1, so a count of 3 gives -1, 0 and 1. The lookup takes
    // the number as 16 bits, where -1 becomes 0xFFFF.
    for (int32_t a = -1; a + 1 < CountIndexedShapes(); ++a) {
        const uint8_t* rec = FindShapeRecord(uint16_t(a), NAME_KIND_SHAPE);
        if (!rec) continue;
        std::string name = PalNameText(rec);
        if (name == kPalEmptyName) continue;
        // Trailing blanks are cut after the test for the empty-slot name, so that test sees the
        // name as stored.
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t' || name.back() == '\r' || name.back() == '\n'))
            name.pop_back();
        named.emplace_back(name, a);
    }
    return PalSortedEntries(named);
}

// Gives the box a shape takes up while it is dragged: its size on each axis, and half of that in
// rotation32. The 16-bit values stay zero.
void WorldShapeExtent(int32_t shape, T_DRAGEXTENT* out) {
    using namespace world_palettes;
    *out = T_DRAGEXTENT{};
    IndexShapeBlock();
    // Uses the same numbering as the list, so -1 is valid with one indexed shape.
    const uint8_t* s = shape + 1 < CountIndexedShapes() ? CheckedShapeSection(ShapeRecordOf(shape), kPalSizeSection) : nullptr;
    // The section must be at least 16 bytes long, because the last of the three sizes occupies
    // bytes 12 to 15.
    if (s && LoadU16(s, T_SHAPESECTION::kLength) >= kPalSizeSectionX + 12) {
        for (int i = 0; i < 3; ++i) {
            out->size[i] = LoadI32(s, size_t(kPalSizeSectionX + 4 * i));
            out->rotation32[i] = out->size[i] / 2;
        }
        return;
    }
    // With no usable size section the shape is treated as a cube of 1000 with halves of 500.
    for (int i = 0; i < 3; ++i) {
        out->size[i] = kPalDefaultExtent;
        out->rotation32[i] = kPalDefaultExtent / 2;
    }
}

// ---- drag and drop ------------------------------------------------------------------------------

char gDragItemText[kDragItemTextSize];
// State of the drag over the view: DragEnterView sets the kind, number and text, DragMoveInView
// the point, and DragEndInView reads them all.
int32_t gDragKind;
int32_t gDragItemNumber;
int32_t gDragViewPoint[2];

// Tells the kind of a dragged text: an item of the world by its fixed wording, anything else by
// its file extension. *number is written only for world items, so callers start it at 0.
int32_t PaletteItemKind(const std::string& text, int32_t* number) {
    static const std::pair<const char*, int32_t> kWorldItems[] = {
        {":Sound in RAM %d%c", ITEMKIND_WORLD_SOUND},
        {":Texture in RAM %d%c", ITEMKIND_WORLD_TEXTURE},
        {":Shape in RAM %d%c", ITEMKIND_WORLD_SHAPE},
    };
    for (const auto& [format, kind] : kWorldItems) {
        int n = 0;
        char tail = 0;
        // The trailing %c makes the match exact. ":Sound in RAM 3" fills one value and is
        // accepted; ":Sound in RAM 3x" fills two and goes on to be classed as a file name.
        if (std::sscanf(text.c_str(), format, &n, &tail) == 1) {
            if (number) *number = n;
            return kind;
        }
    }
    return ClassifyFileByExtension(text.c_str());
}

// Writes the text, a line feed and nine numbers split by single spaces: sizes, 16-bit values,
// 32-bit values. Shape 2 at the default size gives ":Shape in RAM 2", then "1000 1000 1000 0 0 0
// 500 500 500". ParsePaletteItemData accepts just this layout, so the two must change together.
std::string PaletteItemData(const std::string& text, const T_DRAGEXTENT& extent) {
    std::string data = text + "\n";
    const int64_t values[9] = {extent.size[0],       extent.size[1],       extent.size[2],
                               extent.rotation16[0], extent.rotation16[1], extent.rotation16[2],
                               extent.rotation32[0], extent.rotation32[1], extent.rotation32[2]};
    for (int i = 0; i < 9; ++i) data += (i ? " " : "") + std::to_string(values[i]);
    return data;
}

// Reads back what PaletteItemData wrote. The outputs are set only when the whole string has
// passed, so on failure the caller's values are untouched.
bool ParsePaletteItemData(const std::string& data, std::string* text, T_DRAGEXTENT* extent) {
    const size_t cut = data.find('\n');
    // The text must not be empty and must fit gDragItemText with its terminator, since
    // DragEnterView would otherwise cut it short.
    if (cut == std::string::npos || cut == 0 || cut >= size_t(kDragItemTextSize)) return false;
    T_DRAGEXTENT e{};
    size_t at = cut + 1;
    for (int i = 0; i < 9; ++i) {
        if (i > 0) {
            if (at >= data.size() || data[at] != ' ') return false;
            ++at;
        }
        const size_t start = at;
        if (at < data.size() && data[at] == '-') ++at;
        int64_t v = 0;
        // At most 11 digits are read, which cannot overflow 64 bits. A twelfth digit still
        // waiting, or no digit at all, fails the test that follows.
        const size_t digits = at;
        while (at < data.size() && data[at] >= '0' && data[at] <= '9' && at - digits < 11) v = v * 10 + (data[at++] - '0');
        if (at == digits || (at < data.size() && data[at] >= '0' && data[at] <= '9')) return false;
        if (data[start] == '-') v = -v;
        const bool turn = i >= 3 && i < 6;
        // The range is checked before the narrowing casts: 40000 is valid as a size but is refused
        // for the three 16-bit values.
        if (turn ? (v < INT16_MIN || v > INT16_MAX) : (v < INT32_MIN || v > INT32_MAX)) return false;
        if (i < 3) e.size[i] = int32_t(v);
        else if (turn) e.rotation16[i - 3] = int16_t(v);
        else e.rotation32[i - 6] = int32_t(v);
    }
    // Anything after the ninth number, even one space, makes the data invalid.
    if (at != data.size()) return false;
    *text = data.substr(0, cut);
    *extent = e;
    return true;
}

// The sounds palette takes sound files and the textures palette pictures. Items already in the
// world are refused, as they have kinds of their own.
bool PaletteAcceptsItem(T_DROPPALETTE palette, const std::string& text) {
    const int32_t kind = PaletteItemKind(text, nullptr);
    return (palette == T_DROPPALETTE::Sounds && kind == ITEMKIND_SOUND_FILE) ||
           (palette == T_DROPPALETTE::Textures && kind == ITEMKIND_PICTURE);
}

void DropOnWorldPalette(T_DROPPALETTE palette, const std::string& text) {
    if (!PaletteAcceptsItem(palette, text)) return;
    if (palette == T_DROPPALETTE::Sounds) {
        ImportSoundFile(text.c_str());
        RefreshSoundsWindow();
    } else {
        ImportImageAsTexture(text.c_str(), 1);
        RefreshTexturesWindow();
    }
}

void DragEnterView(const std::string& text, const T_DRAGEXTENT& extent) {
    // Copied because the later steps of the drag no longer get the text from the caller.
    std::snprintf(gDragItemText, sizeof gDragItemText, "%s", text.c_str());
    gDragItemNumber = 0;
    gDragKind = PaletteItemKind(gDragItemText, &gDragItemNumber);
    // Only these two kinds open a warehouse drag. DragMoveInView and DragEndInView must treat the
    // same two kinds alike, or a drag would be left open or ended without a start.
    if (gDragKind == ITEMKIND_CLIP_ART || gDragKind == ITEMKIND_WORLD_SHAPE)
        BeginWarehouseDrag(gDragItemText, extent.size[0], extent.size[1], extent.size[2], extent.rotation16[0],
                           extent.rotation16[1], extent.rotation16[2], extent.rotation32[0], extent.rotation32[1],
                           extent.rotation32[2]);
}

void DragMoveInView(int32_t x, int32_t y) {
    gDragViewPoint[0] = x;
    gDragViewPoint[1] = y;
    if (gDragKind == ITEMKIND_CLIP_ART || gDragKind == ITEMKIND_WORLD_SHAPE) TrackWarehouseDrag(x, y);
}

void DragEndInView(bool cancelled) {
    // The drop lands on the last point reported by DragMoveInView; the end of a drag brings no
    // point of its own.
    const int32_t x = gDragViewPoint[0], y = gDragViewPoint[1];
    switch (gDragKind) {
        case ITEMKIND_CLIP_ART:
            // Called for a cancelled drag as well, because the drag begun on entry has to be
            // closed either way. The other kinds began nothing and simply stop.
            EndWarehouseDrag(cancelled ? 1 : 0);
            RefreshTexturesWindow();
            RefreshSoundsWindow();
            RefreshShapesWindow();
            break;
        case ITEMKIND_PICTURE:
            if (cancelled) break;
            // Texture 0 asks for the file to be imported and object 0 for a pick at the point.
            ApplyTextureDrop(gDragItemText, x, y, 0, 0, 0);
            RefreshTexturesWindow();
            break;
        case ITEMKIND_SOUND_FILE:
            if (cancelled) break;
            DropSoundFileOnObject(gDragItemText, x, y);
            RefreshSoundsWindow();
            break;
        case ITEMKIND_WORLD_SOUND:
            if (!cancelled) AttachAutosoundAtPoint(gDragItemNumber, x, y);
            break;
        case ITEMKIND_WORLD_TEXTURE:
            // The texture is in the world already, so there is no path and its number is passed
            // instead.
            if (!cancelled) ApplyTextureDrop(nullptr, x, y, gDragItemNumber, 0, 0);
            break;
        case ITEMKIND_WORLD_SHAPE:
            EndWarehouseDrag(cancelled ? 1 : 0);
            break;
        default:
            break;
    }
}

// Acts on a palette item without a drag: shapes and clip art are inserted, sounds are played.
// Pictures and textures need a facet to go on, so nothing happens for them here.
void ActivatePaletteItem(const std::string& text) {
    int32_t number = 0;
    switch (PaletteItemKind(text, &number)) {
        case ITEMKIND_CLIP_ART:
            InsertWarehouseItem(text.c_str());
            RefreshTexturesWindow();
            RefreshSoundsWindow();
            RefreshShapesWindow();
            break;
        case ITEMKIND_SOUND_FILE:
            PreviewSoundFile(text.c_str());
            break;
        case ITEMKIND_WORLD_SOUND:
            PlaySoundUntilInput(number);
            break;
        case ITEMKIND_WORLD_SHAPE:
            InsertWarehouseItem(text.c_str());
            break;
        default:
            break;
    }
}

// ---- the texture drop ---------------------------------------------------------------------------

int32_t ImportImageAsTexture(const char* path, int32_t remap) {
    using namespace world_palettes;
    // Every failure in this function returns -1, while a texture added or found returns its
    // number.
    if (!path || !*path) return -1;
    const std::string stored = NameAsStored(path);
    std::vector<uint8_t> bytes;
    T_PICTURE picture;
    std::string why;
    // The size limit is the size mask, because a larger value would spill into the flag bits of
    // the stored size words.
    if (!PalReadFileBytes(stored.c_str(), &bytes) || !DecodePicture(bytes.data(), bytes.size(), &picture, &why) ||
        picture.width <= 0 || picture.height <= 0 || picture.width > kSprtSizeMask || picture.height > kSprtSizeMask)
        return -1;
    // 768 bytes are 256 colours of three bytes each. Each pixel is exchanged for the index the
    // table gives for the world's palette; pictures without such a palette keep their indexes.
    if (remap && picture.palette.size() == 768 && gPaletteRgb) {
        uint8_t table[256];
        BuildRemapTable(picture.palette.data(), gPaletteRgb, table);
        for (uint8_t& p : picture.pixels) p = table[p];
    }
    const auto w = uint16_t(picture.width), h = uint16_t(picture.height);
    const size_t length = size_t(w) * h;
    assert(picture.pixels.size() == length);
    // An identical image already there is the texture.
    for (int32_t i = 1; gImageBlock && i < gImageCount; ++i) {
        // The comparison runs after the remapping, so it is against pixels in the form they would
        // be stored. A match returns the existing number and keeps that image's name, so dropping
        // the same file twice adds one texture.
        const uint8_t* slot = ImageSlotRecord(i);
        const uint8_t* data = ImageSlotData(i);
        // The size bits compared (an own palette flags the height word; a
        // hot spot, which puts bytes after the pixels, the width word).
        if (slot && data && LoadU16(slot, SPRTREC_WIDTH) == w && (LoadU16(slot, SPRTREC_HEIGHT) & kSprtSizeMask) == h &&
            std::memcmp(data, picture.pixels.data(), length) == 0)
            return i;
    }
    // Without a slash find_last_of gives npos, and adding 1 wraps it to 0, so the whole string is
    // kept. "art/Brick.PCX" ends up as "Brick".
    std::string name = stored.substr(stored.find_last_of('/') + 1);
    if (name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".pcx") == 0) name.resize(name.size() - 4);
    const int32_t added = AddImageData(w, h, picture.pixels.data(), ADDIMAGE_QUIET);
    if (added < 0) return -1;
    // The name is cut to 31 characters, one below the field size. The image stays added even if
    // the name list cannot be made.
    if (EnsureImageNameList() >= 0) SetImageNameRecord(added, name.substr(0, kPalNameTextSize - 1).c_str());
    // The image set has changed, so the device images are rebuilt before the new number is handed
    // out.
    RebuildDeviceImages();
    return added;
}

// When set, this replaces the dialog itself: it gets the choices to edit and returns whether they
// were accepted.
T_ADDTEXTURERUNNER gAddTextureRunner = nullptr;
bool (*gAltKeyDown)() = nullptr;

// Selection 0 is a single facet, 1 a colour range and any other value all facets. Applying to
// children is dropped for a single facet: selection 0 with children and rotations both on gives
// only the single-facet and rotated flags.
int32_t TextureDropFlags(int32_t facetSelection, bool children, bool rotations, bool purge) {
    int32_t flags = 0;
    if (facetSelection == 0) flags = TEXAPPLY_SINGLE_FACET | (rotations ? TEXAPPLY_ROTATED : 0);
    else if (facetSelection == 1)
        flags = TEXAPPLY_COLOUR_RANGE | (rotations ? TEXAPPLY_ROTATED : 0) | (children ? TEXAPPLY_CHILDREN : 0);
    else flags = (rotations ? TEXAPPLY_ROTATED : 0) | (children ? TEXAPPLY_CHILDREN : 0);
    return flags | (purge ? TEXAPPLY_PURGE : 0);
}

// Each of the first four methods remembers its own orientation code. Method 4 has no orientation
// to choose and gives 0.
int32_t TextureDropCode(int32_t method) {
    switch (method) {
        case 0: return gTextureMappingType1State;
        case 1: return gTextureMappingType2State;
        case 2: return gTextureMappingType3State;
        case 3: return gTextureMappingType4State;
        default: return 0;
    }
}

namespace world_palettes {

// Returns true only after an OK, and only then are the choices changed. With neither a hook nor a
// dialog runner it counts as cancelled, which ends the drop.
bool PalRunAddTextureDialog(T_TEXTUREDROPCHOICES* choices) {
    if (gAddTextureRunner) return gAddTextureRunner(choices);
    DialogRunner* runner = CurrentDialogRunner();
    if (!runner) return false;
    CAddTextureDlg dialog(*choices);
    if (runner->RunModal(kAddTextureTemplate, dialog) != IDOK) return false;
    *choices = dialog.Choices();
    return true;
}

}  // namespace world_palettes

// Puts a texture on a facet. A texture of 0 means importing path; an object of 0 means picking at
// x, y, and facet is then ignored. Returns 0 when refused, failed or cancelled, otherwise the
// result of ApplyTextureToFacet.
int32_t ApplyTextureDrop(const char* path, int32_t x, int32_t y, int32_t texture, int32_t object, int32_t facet) {
    using namespace world_palettes;
    if (PalEditRefused()) return 0;
    if (object == 0) {
        const T_PICKRESULT pick = PalPickFacet(x, y);
        object = pick.object;
        facet = pick.facet;
    }
    // The pick can miss or return a facet below zero, so the object is checked before anything is
    // imported.
    if (object < 1 || facet < 0 || !GetObjectHeader(uint32_t(object))) {
        AlertBox("You can not texture this object.", ALERT_INFO, ALERT_BUTTONS_OK);
        return 0;
    }
    if (texture == 0) {
        // The import comes before the dialog, since the choices carry the texture number.
        // Cancelling the dialog therefore leaves the new texture in the world.
        texture = ImportImageAsTexture(path, 1);
        if (texture <= 0) {
            AlertBox("Error Importing texture.", ALERT_INFO, ALERT_BUTTONS_OK);
            return 0;
        }
    }
    int32_t code = -1;
    // A facet that already has a texture keeps code -1 and gets no dialog unless Alt is down. For
    // an untextured facet, the alt-only setting skips the dialog while Alt is up and the
    // remembered method is used; in the remaining cases the dialog is shown.
    if (!(FacetHasAppliedTexture(int16_t(object), int16_t(facet)) && !PalAltDown())) {
        if (gTextureMappingAltOnly == 0 || PalAltDown()) {
            T_TEXTUREDROPCHOICES c;
            c.texture = texture;
            c.object = object;
            c.facet = facet;
            c.method = gTextureMappingType;
            c.codes[0] = gTextureMappingType1State;
            c.codes[1] = gTextureMappingType2State;
            c.codes[2] = gTextureMappingType3State;
            c.codes[3] = gTextureMappingType4State;
            c.facetSelection = gTextureMappingFacetSelection;
            c.purge = gTextureMappingPurge;
            if (!PalRunAddTextureDialog(&c)) {
                RedrawWorldView();
                return 0;
            }
            // The answers must be stored before the code and the flags are worked out, as both are
            // read from these settings. A cancelled dialog has returned above and leaves them as
            // they were.
            gTextureMappingType = c.method;
            gTextureMappingType1State = c.codes[0];
            gTextureMappingType2State = c.codes[1];
            gTextureMappingType3State = c.codes[2];
            gTextureMappingType4State = c.codes[3];
            gTextureMappingFacetSelection = c.facetSelection;
            gTextureMappingPurge = c.purge;
        }
        code = TextureDropCode(gTextureMappingType);
    }
    // The children and rotation settings are not part of the choices; the dialog writes them
    // straight to the globals when OK is pressed.
    const int32_t flags = TextureDropFlags(gTextureMappingFacetSelection, gTextureMappingAllChildren != 0,
                                           gTextureMappingAffectedByRotations != 0, gTextureMappingPurge != 0);
    const int32_t r = ApplyTextureToFacet(int16_t(object), int16_t(facet), texture, code, flags);
    RedrawWorldView();
    return r;
}

// ---- the Apply Texture dialog -------------------------------------------------------------------

const int32_t kAddTextureButtons[4][3] = {
    {2712, 2713, 2714},
    {2717, 2718, 2719},
    {2720, 2721, 2722},
    {2780, 2781, 2782},
};
// The middle code of each method's three orientations, indexed by method. The first and third
// buttons add their kOrient... offset to it, so method 0 with its second button is 4 and method 1
// is 1.
const int32_t kAddTextureCodeBase[4] = {4, 1, 2, 3};

namespace world_palettes {
// One list row per line. The row is used directly as the method number, so the order must match
// ShowMethod and TextureDropCode.
constexpr const char* kPalMethodNames = "Wrap\nPlanar Whole Object\nCylindrical\nSpherical\nPlanar Each Facet";
constexpr const char* kPalParallelText = "Parallel to selected facet";
}  // namespace world_palettes

// The orientation buttons are latching choices, one group per method (a run
// of radio buttons is one group, so an empty static ends each); their
// captions name the axis the picture of each button shows.
const T_DLGTEMPLATE kAddTextureTemplate = {
    IDD_ADD_TEXTURE,
    "Apply Texture",
    230,
    176,
    8,
    "Sans Serif",
    {
        {T_CONTROLKIND::Static, -1, "Mapping method:", 7, 7, 100, 8},
        {T_CONTROLKIND::ListBox, IDC_ADDTEX_METHOD, "", 7, 17, 100, 52},
        {T_CONTROLKIND::GroupBox, -1, "Orientation", 114, 7, 109, 62},
        {T_CONTROLKIND::RadioButton, 2712, "Y axis", 120, 19, 100, 12},
        {T_CONTROLKIND::RadioButton, 2713, "X axis", 120, 33, 100, 12},
        {T_CONTROLKIND::RadioButton, 2714, "Z axis", 120, 47, 100, 12},
        {T_CONTROLKIND::Static, -1, "", 0, 0, 0, 0},  // ends the method's group of buttons
        {T_CONTROLKIND::RadioButton, 2717, "Y axis", 120, 19, 100, 12},
        {T_CONTROLKIND::RadioButton, 2718, "X axis", 120, 33, 100, 12},
        {T_CONTROLKIND::RadioButton, 2719, "Z axis", 120, 47, 100, 12},
        {T_CONTROLKIND::Static, -1, "", 0, 0, 0, 0},  // ends the method's group of buttons
        {T_CONTROLKIND::RadioButton, 2720, "Y axis", 120, 19, 100, 12},
        {T_CONTROLKIND::RadioButton, 2721, "X axis", 120, 33, 100, 12},
        {T_CONTROLKIND::RadioButton, 2722, "Z axis", 120, 47, 100, 12},
        {T_CONTROLKIND::Static, -1, "", 0, 0, 0, 0},  // ends the method's group of buttons
        {T_CONTROLKIND::RadioButton, 2780, "Y axis", 120, 19, 100, 12},
        {T_CONTROLKIND::RadioButton, 2781, "X axis", 120, 33, 100, 12},
        {T_CONTROLKIND::RadioButton, 2782, "Z axis", 120, 47, 100, 12},
        {T_CONTROLKIND::Edit, IDC_ADDTEX_PARALLEL, "", 120, 19, 100, 12},
        {T_CONTROLKIND::GroupBox, -1, "Facets", 7, 74, 216, 26},
        {T_CONTROLKIND::RadioButton, IDC_ADDTEX_SINGLE, "&Single", 13, 85, 60, 12},
        {T_CONTROLKIND::RadioButton, IDC_ADDTEX_COLOUR_RANGE, "C&olor range", 80, 85, 70, 12},
        {T_CONTROLKIND::RadioButton, IDC_ADDTEX_ALL, "&All", 157, 85, 60, 12},
        {T_CONTROLKIND::CheckBox, IDC_ADDTEX_CHILDREN, "Apply to all &children", 7, 104, 216, 12},
        {T_CONTROLKIND::CheckBox, IDC_ADDTEX_ROTATIONS, "Affected by &rotations", 7, 117, 216, 12},
        {T_CONTROLKIND::CheckBox, IDC_ADDTEX_PURGE, "&Purge unused 'textures used' entries", 7, 130, 216, 12},
        {T_CONTROLKIND::CheckBox, IDC_ADDTEX_ALT_ONLY, "Only &display this dialog if Alt is pressed", 7, 143, 216, 12},
        {T_CONTROLKIND::DefPushButton, IDOK, "OK", 119, 157, 50, 14},
        {T_CONTROLKIND::PushButton, IDCANCEL, "Cancel", 173, 157, 50, 14},
    },
};

// The controls of the five methods lie over each other in the same place, so only one set may be
// visible. A number outside 0 to 4 changes nothing.
void CAddTextureDlg::ShowMethod(DialogControls& c, int32_t method, bool show) {
    if (method >= 0 && method < 4)
        for (int32_t id : kAddTextureButtons[method]) c.Show(id, show);
    else if (method == 4)
        c.Show(IDC_ADDTEX_PARALLEL, show);
}

void CAddTextureDlg::OnInit(DialogControls& c) {
    using namespace world_palettes;
    c.SetText(IDC_ADDTEX_METHOD, kPalMethodNames);
    // The remembered method is put in range first, because the list row and the visible buttons
    // both depend on it.
    if (choices_.method < 0 || choices_.method >= kAddTextureMethods) choices_.method = 0;
    c.SetListRow(IDC_ADDTEX_METHOD, choices_.method);
    for (int32_t m = 0; m < 4; ++m) {
        const int32_t base = kAddTextureCodeBase[m];
        const int32_t code = choices_.codes[m];
        // All three are cleared first, so a code that fits none of them leaves the group with no
        // button checked.
        for (int32_t k = 0; k < 3; ++k) c.SetCheck(kAddTextureButtons[m][k], false);
        if (code == base + kOrientFirst) c.SetCheck(kAddTextureButtons[m][0], true);
        else if (code == base) c.SetCheck(kAddTextureButtons[m][1], true);
        else if (code == base + kOrientThird) c.SetCheck(kAddTextureButtons[m][2], true);
    }
    for (int32_t m = 0; m < kAddTextureMethods; ++m) ShowMethod(c, m, m == choices_.method);
    c.SetCheck(IDC_ADDTEX_ALT_ONLY, gTextureMappingAltOnly != 0);
    c.SetCheck(IDC_ADDTEX_CHILDREN, gTextureMappingAllChildren != 0);
    c.SetCheck(IDC_ADDTEX_ROTATIONS, gTextureMappingAffectedByRotations != 0);
    // A single facet does not extend to children, in line with TextureDropFlags.
    c.Enable(IDC_ADDTEX_CHILDREN, choices_.facetSelection != 0);
    // Row 4, the mapping parallel to each facet, does not offer the rotation choice.
    c.Enable(IDC_ADDTEX_ROTATIONS, choices_.method != 4);
    c.SetText(IDC_ADDTEX_PARALLEL, kPalParallelText);
    c.Enable(IDC_ADDTEX_PARALLEL, false);
    const int32_t selection = choices_.facetSelection >= 0 && choices_.facetSelection <= 2 ? choices_.facetSelection : 2;
    // The button is found by adding the selection to the first id, so the three facet ids must
    // follow each other in the order single, colour range, all. A selection out of range has
    // become 2, all.
    c.SetCheck(IDC_ADDTEX_SINGLE + selection, true);
    c.SetCheck(IDC_ADDTEX_PURGE, choices_.purge != 0);
    // The selected object's name goes into the two checks that concern it;
    // an object without a name keeps the plain texts.
    const std::string name = PalObjectName(gSelectedObject);
    if (!name.empty()) {
        c.SetText(IDC_ADDTEX_CHILDREN, "Apply to all &children of '" + name + "'");
        c.SetText(IDC_ADDTEX_ROTATIONS, "Affected by &rotations of '" + name + "'");
    }
}

bool CAddTextureDlg::OnCommand(DialogControls& c, int32_t id, int32_t* endCode) {
    for (int32_t m = 0; m < 4; ++m)
        for (int32_t k = 0; k < 3; ++k)
            if (id == kAddTextureButtons[m][k]) {
                // Checks the clicked button and clears its two neighbours. The other methods'
                // groups are left alone, so each keeps its orientation when the user switches
                // between methods.
                for (int32_t j = 0; j < 3; ++j) c.SetCheck(kAddTextureButtons[m][j], j == k);
                return false;
            }
    switch (id) {
        case IDC_ADDTEX_METHOD: {
            const int32_t row = c.ListRow(IDC_ADDTEX_METHOD);
            // Picking the current row again, or no row, needs no switch.
            if (row < 0 || row >= kAddTextureMethods || row == choices_.method) return false;
            // The old method is hidden while choices_.method still names it; storing the new row
            // first would leave the old buttons on top.
            ShowMethod(c, choices_.method, false);
            ShowMethod(c, row, true);
            choices_.method = row;
            c.Enable(IDC_ADDTEX_ROTATIONS, row != 4);
            return false;
        }
        case IDC_ADDTEX_SINGLE:
            // Disabling does not clear the check, so the children choice comes back if another
            // facet range is picked.
            c.Enable(IDC_ADDTEX_CHILDREN, false);
            return false;
        case IDC_ADDTEX_COLOUR_RANGE:
        case IDC_ADDTEX_ALL:
            c.Enable(IDC_ADDTEX_CHILDREN, true);
            return false;
        case IDOK: {
            // OK writes in two directions: the three general options go straight to the globals,
            // the rest into choices_, which the caller fetches with Choices().
            gTextureMappingAltOnly = c.Checked(IDC_ADDTEX_ALT_ONLY) ? 1 : 0;
            const int32_t row = c.ListRow(IDC_ADDTEX_METHOD);
            if (row >= 0 && row < kAddTextureMethods) choices_.method = row;
            gTextureMappingAllChildren = c.Checked(IDC_ADDTEX_CHILDREN) ? 1 : 0;
            gTextureMappingAffectedByRotations = c.Checked(IDC_ADDTEX_ROTATIONS) ? 1 : 0;
            // The codes of all four methods are taken, not just the chosen one's. If neither the
            // first nor the second button is checked, the third orientation is stored.
            for (int32_t m = 0; m < 4; ++m) {
                const int32_t base = kAddTextureCodeBase[m];
                if (c.Checked(kAddTextureButtons[m][0])) choices_.codes[m] = base + kOrientFirst;
                else if (c.Checked(kAddTextureButtons[m][1])) choices_.codes[m] = base;
                else choices_.codes[m] = base + kOrientThird;
            }
            // Clears the remembered dialog position.
            gPersistentDialogX = kPositionUnset;
            gPersistentDialogY = kPositionUnset;
            // If no facet button is checked, the earlier selection stays.
            for (int32_t s = 0; s < 3; ++s)
                if (c.Checked(IDC_ADDTEX_SINGLE + s)) choices_.facetSelection = s;
            choices_.purge = c.Checked(IDC_ADDTEX_PURGE) ? 1 : 0;
            *endCode = IDOK;
            return true;
        }
        // No global has been written yet. The method row may have changed in choices_, but
        // PalRunAddTextureDialog does not read it after a cancel.
        case IDCANCEL:
            *endCode = IDCANCEL;
            return true;
        default:
            return false;
    }
}

namespace world_palettes {
// A dialog made through the bridge starts with default choices, unlike the one ApplyTextureDrop
// fills from the remembered settings.
std::unique_ptr<BridgeDialog> PalMakeAddTexture(const char*) { return std::make_unique<CAddTextureDlg>(T_TEXTUREDROPCHOICES{}); }
}  // namespace world_palettes

void RegisterAddTextureDialog() {
    RegisterBridgeDialog({"CAddTextureDlg", &kAddTextureTemplate, world_palettes::PalMakeAddTexture, nullptr});
}
