// The facet order and colour tree's rows: the facet section of a shape shown
// as one row per facet record and one folder row per group, with every
// structural edit written into the shape under edit at once.
//
// The facet section stores the drawing order (records in section order) and
// four kinds of grouping, nested in a fixed order, outermost first:
//
//   kind  folder      stored as
//   1     Mesh        a mesh head record (attribute 0x10) and the facets it counts
//   2     Mesh Group  attribute 0x01 on every member but the first
//   4     Associated  attribute 0x40 on every member but the first
//   8     Lit Colors  attribute 0x04 on every member but the first
//
// The rows are kept in display order: a folder row stands directly above its
// members, and the facet and mesh-head rows, read from top to bottom, are
// exactly the records of the facet section. A row's flags hold the kinds of
// the groups that contain it (a folder's include its own) in bits 0-3, and
// the facet's drawing attributes 0x02, 0x08, 0x20, 0x80 shifted up by 8.
//
// After every structural edit the facet section is written again from the
// rows: each facet or mesh-head row gives one record {n, attribute, number,
// n words}, whose attribute is the row's drawing bits, 0x10 for a mesh head,
// and the link bit of each group kind 2, 4, 8 the row belongs to unless the
// folder of that kind stands among the folder rows directly above it (the
// row is then that group's first member).
//
// All state is global: only one tree holds rows at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum : uint16_t {
    FKIND_MESH = 1,
    FKIND_MESH_GROUP = 2,
    FKIND_ASSOCIATED = 4,
    FKIND_LIT = 8,
    FNODE_KINDS = 0x000F,
    FNODE_ATTR_SHIFT = 8,
    FNODE_ATTRS = 0xAA00,       // facet attribute bits 0x02, 0x08, 0x20, 0x80 << 8
    FNODE_BOTH_SIDES = 0x0200,  // "B"
    FNODE_HOLE = 0x0800,        // "H"
    FNODE_INSIDE = 0x2000,      // "I"
    FNODE_TEXTURED = 0x8000,
    FNODE_MERGE = 0x4000,       // only during a paste
};
// The connector bits of a row: bit k a vertical line at depth k, bit 7 the row closes its branch.
constexpr uint32_t kConnectorClose = 0x80;

struct T_FACETNODE {
    int32_t spare0 = 0;
    int32_t wordCount = 0;       // edge references of a facet, 4 for a mesh head
    uint32_t connectors = 0;
    int32_t depth = 0;
    int32_t loadedNumber = 0;
    int32_t number = 0;          // facet number; a folder's own unique number
    int32_t spare1 = 0;
    std::vector<uint16_t> data;  // the record's words after its head; empty for other folders
    uint8_t colour = 0;
    uint16_t flags = 0;
    int32_t folder = 0;          // nonzero for a folder (mesh heads included)
    int32_t selected = 0;
    int32_t expanded = 1;
    int32_t parent = -1;         // index of the row's folder
};
constexpr int32_t kFacetNodeCapacity = 10000;
extern std::vector<T_FACETNODE> gFacetNodes;  // the rows in use, in display order

// Selection order: per row number the number of the row selected before it
// (-1 not selected, -2 the first selected), and the newest (-2 none).
extern std::vector<int16_t> gFacetSelectOrder;
extern int16_t gFacetSelectOrderHead;

extern int32_t gFacetTreeFocusRow;   // -1 none
extern uint8_t gColourDialogFlag;    // set by every change of rows or colours
extern int32_t gFacetColourCell;     // the animation cell whose colours are shown
extern int32_t gFacetEditorState;    // 0 idle, 1 pick requested, 2 selection changed, 7 flipped
extern int32_t gFacetTreeAutoScroll; // -1 up, +1 down, 0 still

constexpr const char* kFolderRuleRefusal = "This folder cannot be moved into destination folder!";
constexpr const char* kOldGroupOrderText =
    "The shape has been modified with an older\nversion of KMX. Use the facet editor to reorder\nthe facets.";

// The kind of a folder row (its highest kind bit); 0 for a facet row.
uint16_t FolderKind(const T_FACETNODE& row);
bool IsFacetRow(const T_FACETNODE& row);  // a facet record (not a folder, not a mesh head)
bool IsRecordRow(const T_FACETNODE& row); // a facet or a mesh head: a record of the section

// Loads the rows from the shape under edit (shape editor) or the selected
// object's shape; the row count, or -1 without facet, colour and animated-colour
// sections, or when the rows would pass 10,000 (no rows then).
int32_t LoadFacetRows();
// 1 when the shape's grouping bits break the nesting rule or it lacks its
// facet or colour section (the user was told in a message box captioned
// `caption`); 0 when sound.
int32_t CheckFacetGroupOrder(const char* caption);

// Depths, parents and connector bits from the flags.
void RelevelFacetRows();
// Facet rows whose folder is gone go to the top level.
void ReattachOrphanRows();
// Every Mesh folder's words become {facets it holds, 1, 0, 0}.
void UpdateMeshRecords();
// Writes the facet section of the shape under edit from the rows; false (the
// shape unchanged) outside the shape editor or when the buffer has no room.
bool StoreFacetRows();

int32_t FirstSelectedRow();
// Sets a row's selection and links it into (or out of) the selection order.
void SelectFacetRow(int32_t row, bool state);
// A folder with every row inside it.
void SelectFacetRowWithMembers(int32_t row, bool state);
void ClearFacetRowSelection();
// The last row inside a folder (the folder itself when it holds none).
int32_t FolderEnd(int32_t row);
// Whether a closed folder hides the row.
bool FacetRowHidden(int32_t row);
int32_t SelectedRowCount();
// Two or more rows selected, none a folder, all with the same kind bits.
bool GroupCommandsAllowed();

// Folder insertion over the selection, given the first selected row: 1 done,
// 0 refused, -1 a Mesh without two selected facet rows.
int32_t InsertGroupFolder(uint16_t kind, int32_t row);
// The clip: selected rows cut out, and pasted back.
void CutSelection(int32_t flags);
bool ClipEmpty();
int32_t ClipRowCount();
// Pastes the clip at index `position` (-1 after the last row) with the
// destination kinds; the clip is emptied. Nothing while it is empty.
void PasteClip(int32_t position, uint16_t kinds, bool inOrder);
// The folder rule of a paste into a place with `kinds`: false (the message
// box shown) when a clip row's highest kind bit is below them as a number.
bool PasteAllowed(uint16_t kinds);
// The folder rule of a drop of the selection into `kinds`.
bool DropAllowed(uint16_t kinds);
// Where a paste after row r goes and with which kinds (r -1: the top).
void PastePlaceAfter(int32_t r, int32_t* position, uint16_t* kinds);
// Deletes every selected row (flags bit 1: the repairs; the record writes always).
void DeleteSelected(int32_t flags);
void DissolveSmallFolders();
// Reverses the edge references of every selected facet row (bit 15 of each inverted).
void FlipSelected();
// Attribute states of the facet `number`, or with -1 of every selected row:
// each of inside, hole, bothSides that is not -1 clears (0) or sets (1) its bit.
void SetFacetAttributes(int32_t number, int32_t inside, int32_t hole, int32_t bothSides);
// Bit 0x80 from the texture section.
void MarkTexturedFacets();
// The highest row number (facet numbers and folder numbers).
int32_t HighestRowNumber();
// Writes `colour` for the selected facets (number -1) or the facet `number`:
// the colour section, the animated-colour row of gFacetColourCell, and the rows.
void WriteFacetColour(int32_t number, uint8_t colour);
// Frees the clip, the rows and the selection order.
void FreeFacetRows();

// Redraws the shape views (RedrawShapeEditor when the shape editor runs).
void RedrawFacetShapeViews();
