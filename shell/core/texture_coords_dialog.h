// The Texture Coordinates dialog (dialog 575, class CTextureCoordinatesDlg)
// that serves the world editor's EDIT_W_TEXCOORDS: the selected object's
// texture mapping record, one page per entry (facet, current and initial
// image, the (u, v) pair of every vertex of the facet), typed into a grid of
// cells. OK writes a new mapping record and textures-used list as one undo
// step; "Choose" ends the dialog so that the user can click a facet in the
// view, and the next run shows the same page with the picked facet.
//
// The editing run's state (pages, facet map, flags) lives apart from the
// widgets, in gTexCoords; the grid's cells are checked as they are typed: a
// value that is not a number, or beyond kMaxTexCoordMagnitude, is refused
// with a message and the cell keeps its value.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "shell/core/dialogue_bridge.h"
#include "shell/core/texture_dialogs.h"

constexpr int32_t IDD_TEXTURE_COORDS = 575;
enum : int32_t {
    IDC_TEXCOORD_PAGE = 2888,
    IDC_TEXCOORD_PAGES = 2889,
    IDC_TEXCOORD_FACET = 2890,
    IDC_TEXCOORD_CHOOSE = 2891,
    IDC_TEXCOORD_CURRENT = 2892,
    IDC_TEXCOORD_PREVIOUS = 2893,
    IDC_TEXCOORD_INSERT = 2894,
    IDC_TEXCOORD_DELETE = 2895,
    IDC_TEXCOORD_NEXT = 2896,
    IDC_TEXCOORD_INITIAL = 2897,
    IDC_TEXCOORD_GRID = 2898,
    IDC_TEXCOORD_LIGHT = 2900,
    IDC_TEXCOORD_PURGE = 2902,
};
// The largest coordinate the view draws a texture with; beyond it a cell is refused.
constexpr double kMaxTexCoordMagnitude = 1.0e6;
constexpr int32_t kMaxFacetNumber = 0xFFFF;

extern const T_DLGTEMPLATE kTextureCoordsTemplate;

// One mapping entry being edited: world image numbers, the pairs shown, the facet.
struct T_TEXCOORDPAGE {
    int32_t current = 0, initial = 0;
    std::vector<std::array<float, 2>> pairs;
    int32_t facet = 0;
};

struct T_TEXCOORDEDIT {
    int16_t object = -1;                   // the object edited, -1 between runs
    std::vector<T_TEXCOORDPAGE> pages;     // in record order
    int32_t index = 0;                     // the current page, 1-based; 0 none
    std::map<int32_t, int32_t> facetVertices;  // facet number -> vertex count, from the shape
    bool light = true, purge = true;
    T_TEXCOORDPAGE* Current() { return index >= 1 && index <= int32_t(pages.size()) ? &pages[size_t(index - 1)] : nullptr; }
    void Clear() { *this = T_TEXCOORDEDIT{}; }
};
extern T_TEXCOORDEDIT gTexCoords;

// The page of a mapping entry: images through the textures-used list (a
// reference beyond the list, or no list, kept as it is), the effective pairs
// (offset + scale x coordinate) for the facet map's vertex count, (0, 0)
// beyond the entry's.
T_TEXCOORDPAGE PageFromMappingEntry(const uint8_t* entry, const uint8_t* list);
// The page's facet, its pairs resized to the facet map's count (0 when unknown).
void SetPageFacet(T_TEXCOORDPAGE* page, int32_t facet);
// The textures-used list record of an image array (index 0 the reserved 0).
std::vector<uint8_t> TexturesUsedFromImages(const std::vector<uint16_t>& images);
// The mapping record and textures-used list of the pages (empty: none);
// false when the mapping record would not fit its 16-bit length.
bool BuildRecordsFromPages(const uint8_t* oldList, std::vector<uint8_t>* mapping, std::vector<uint8_t>* list);
// A typed coordinate: true with the value, else false with the message number.
bool ParseTexCoord(const std::string& text, float* value, int32_t* message);

class TextureCoordsDialog : public BridgeDialog {
public:
    const char* ClassName() const override { return "CTextureCoordinatesDlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    void OnInit(DialogControls& controls) override;
    bool OnCommand(DialogControls& controls, int32_t id, int32_t* endCode) override;
    bool OnCellEdit(DialogControls& controls, int32_t id, int32_t row, int32_t column, const std::string& text) override;

private:
    void ShowPage(DialogControls& c);
    void StorePage(DialogControls& c);
    std::vector<T_IMAGEITEM> images_;
};

void RegisterTextureCoordsDialog();
