// The world's own resource palettes (its sounds, textures and shapes), the
// drag and drop that carries palette items into the world view or files onto
// the world's palettes, the texture drop on a facet, and the Apply Texture
// choices that drop asks for. All of it here is free of widgets: the Qt
// palettes (shell/world_palette_windows.h) list what these functions give and
// call them from their drag and drop events.
//
// Item texts: a world item is ":Sound in RAM %d" (sound b, 1 upward),
// ":Texture in RAM %d" (image i) or ":Shape in RAM %d" (shape a, -1 upward);
// a Warehouse item is the short path of its file.
//
// Item kinds (PaletteItemKind), tested in this order:
//   10 ":Sound in RAM %d"   11 ":Texture in RAM %d"   12 ":Shape in RAM %d"
//   else the file kind by extension (file_drop.h): 1 clip art, 4 picture,
//   6 sound; other kinds are not acted on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/core/dialogue_bridge.h"
#include "shell/core/thumbnail_pictures.h"
#include "shell/core/warehouse.h"

// ---- the palettes' contents ---------------------------------------------------------------------
enum : uint32_t {
    IDD_WORLD_SOUNDS = 564,
    IDD_WORLD_TEXTURES = 565,
    IDD_WORLD_SHAPES = 571,
};
constexpr uint32_t kHelpIdWorldSounds = 330600;
constexpr uint32_t kHelpIdWorldTextures = 330601;
constexpr uint32_t kHelpIdWorldShapes = 330602;
constexpr const char* kSoundItemFormat = ":Sound in RAM %d";
constexpr const char* kTextureItemFormat = ":Texture in RAM %d";
constexpr const char* kShapeItemFormat = ":Shape in RAM %d";

// One row of a world palette: its text and the number its item carries.
struct T_PALETTEENTRY {
    std::string name;
    int32_t number;
    bool operator==(const T_PALETTEENTRY&) const = default;
};

// The world's sounds by name (InsertSorted order), "__EMPTY" left out; a name
// that comes twice is listed twice, both rows with the later sound's number.
// A sound without a name record shows its default name.
std::vector<T_PALETTEENTRY> WorldSoundEntries();
// The world's images in use (slot words and pixels non-zero), by
// GetImageName, sorted; `large` and `small` (may be null) get their pictures
// in the same order.
std::vector<T_PALETTEENTRY> WorldTextureEntries(PictureList* large, PictureList* small);
// The world's named shapes (name record of kind 1, trailing blanks dropped,
// "__EMPTY" left out), sorted.
std::vector<T_PALETTEENTRY> WorldShapeEntries();
// The drag extent of shape `shape`: its size section's sizes, their halves
// as the last three values; a shape without one gives a 1000-unit cube.
void WorldShapeExtent(int32_t shape, T_DRAGEXTENT* out);
// The item text of a world palette row.
std::string WorldItemText(const char* format, int32_t number);

// The frame's palettes refresh through this hook (set by the host that has
// them; RefreshSoundsWindow, RefreshTexturesWindow and RefreshShapesWindow of
// engine/shell_services.h call it). 0 sounds, 1 textures, 2 shapes.
enum : int32_t { WORLDPALETTE_SOUNDS = 0, WORLDPALETTE_TEXTURES = 1, WORLDPALETTE_SHAPES = 2 };
extern void (*gWorldPaletteRefresh)(int32_t which);

// ---- drag and drop ------------------------------------------------------------------------------
enum : int32_t {
    ITEMKIND_CLIP_ART = 1,
    ITEMKIND_PICTURE = 4,
    ITEMKIND_SOUND_FILE = 6,
    ITEMKIND_WORLD_SOUND = 10,
    ITEMKIND_WORLD_TEXTURE = 11,
    ITEMKIND_WORLD_SHAPE = 12,
};
// The kind of an item text; *number (may be null) gets the number of a world item.
int32_t PaletteItemKind(const std::string& text, int32_t* number);

// The drag in progress (one at a time).
constexpr int32_t kDragItemTextSize = 264;
extern char gDragItemText[kDragItemTextSize];
extern int32_t gDragKind;
extern int32_t gDragItemNumber;
extern int32_t gDragViewPoint[2];  // last pointer position in the view's client coordinates

// The data a dragged item carries (our own MIME type beside any file URL):
// the item text, a new line, then the nine numbers of its drag extent (sizes,
// 16-bit turn, 32-bit values) parted by single blanks.
constexpr const char* kPaletteItemMime = "application/x-fablewick-palette-item";
std::string PaletteItemData(const std::string& text, const T_DRAGEXTENT& extent);
// Reads it back: false for data from elsewhere (no text, a text too long for
// the drag, a number missing, extra or out of its field's range).
bool ParsePaletteItemData(const std::string& data, std::string* text, T_DRAGEXTENT* extent);

// Which world palette takes a dropped file: the Sounds palette sound files,
// the Textures palette pictures.
enum class T_DROPPALETTE : uint8_t { None, Sounds, Textures };
// Whether a palette of that role takes an item text dragged over it.
bool PaletteAcceptsItem(T_DROPPALETTE palette, const std::string& text);
// A file dropped on a world palette: the Sounds palette imports a sound
// file, the Textures palette a picture as a texture (remapped to the world's
// colours); other items do nothing. Then the palette is refreshed.
void DropOnWorldPalette(T_DROPPALETTE palette, const std::string& text);

// The pointer brings an item into the view: clip art and shapes get the
// temporary object that follows the pointer; other kinds show nothing.
void DragEnterView(const std::string& text, const T_DRAGEXTENT& extent);
// The pointer moved to view point (x, y).
void DragMoveInView(int32_t x, int32_t y);
// The drag leaves the view (cancelled) or is dropped there: what the item's
// kind does at the last point.
void DragEndInView(bool cancelled);
// A double-click on a palette item: clip art and shapes are inserted at the
// view centre, a sound file previewed, a world sound played.
void ActivatePaletteItem(const std::string& text);

// ---- the texture drop ---------------------------------------------------------------------------
// Imports a picture file as a world image (the pixels mapped onto the world's
// colours when `remap`); an identical image already there is reused. Named
// by the file's name as stored, without a final ".pcx". Its number, or -1.
int32_t ImportImageAsTexture(const char* path, int32_t remap);

// The Apply Texture choices that the drop asks for.
struct T_TEXTUREDROPCHOICES {
    int32_t texture = 0;
    int32_t object = -1;
    int32_t facet = -1;
    int32_t method = 0;             // 0 Wrap .. 4 Planar Each Facet
    int32_t codes[4] = {};          // orientation codes of methods 0 to 3
    int32_t facetSelection = 0;     // 0 single, 1 colour range, 2 all
    int32_t purge = 0;
};
// Runs the Apply Texture dialog over the choices: true for OK (the choices
// and the Alt-only, children and rotations preferences then updated).
using T_ADDTEXTURERUNNER = bool (*)(T_TEXTUREDROPCHOICES* choices);
extern T_ADDTEXTURERUNNER gAddTextureRunner;  // null: the dialog through the dialog runner
// Whether the Alt key is down (set by the host; null: never).
extern bool (*gAltKeyDown)();

// The apply flags of a facet selection (0 single, 1 colour range, other all),
// children, rotations and purge.
int32_t TextureDropFlags(int32_t facetSelection, bool children, bool rotations, bool purge);
// The orientation code of a method (0 to 3: the stored code; 4: 0).
int32_t TextureDropCode(int32_t method);
// A picture file (path) or a world image (texture > 0) applied to the facet
// at view point (x, y), or to the given object's facet when object > 0. The
// world editor's result, or 0 when nothing was applied.
int32_t ApplyTextureDrop(const char* path, int32_t x, int32_t y, int32_t texture, int32_t object, int32_t facet);

// ---- the Apply Texture dialog (dialog 529) ------------------------------------------------------
constexpr int32_t IDD_ADD_TEXTURE = 529;
enum : int32_t {
    IDC_ADDTEX_ALT_ONLY = 2747,
    IDC_ADDTEX_METHOD = 2757,
    IDC_ADDTEX_CHILDREN = 2819,
    IDC_ADDTEX_SINGLE = 2820,
    IDC_ADDTEX_COLOUR_RANGE = 2821,
    IDC_ADDTEX_ALL = 2822,
    IDC_ADDTEX_ROTATIONS = 2823,
    IDC_ADDTEX_PARALLEL = 2833,
    IDC_ADDTEX_PURGE = 2834,
};
// The three orientation buttons of methods 0 to 3 (first, middle, third).
extern const int32_t kAddTextureButtons[4][3];
// The code base of methods 0 to 3.
extern const int32_t kAddTextureCodeBase[4];
constexpr int32_t kAddTextureMethods = 5;
constexpr int32_t kOrientFirst = 32, kOrientThird = 64;
extern const T_DLGTEMPLATE kAddTextureTemplate;

class CAddTextureDlg : public BridgeDialog {
public:
    explicit CAddTextureDlg(const T_TEXTUREDROPCHOICES& choices) : choices_(choices) {}
    const char* ClassName() const override { return "CAddTextureDlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::PersistentDialog; }
    void OnInit(DialogControls& c) override;
    bool OnCommand(DialogControls& c, int32_t id, int32_t* endCode) override;
    const T_TEXTUREDROPCHOICES& Choices() const { return choices_; }

private:
    void ShowMethod(DialogControls& c, int32_t method, bool show);
    T_TEXTUREDROPCHOICES choices_;
};
void RegisterAddTextureDialog();
