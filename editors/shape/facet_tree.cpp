/*
 * Keeps the facets of a shape as a flat list of tree rows, where folders stand for meshes and
 * linked groups, and turns the shape's facet section into that list and back. A load walks the
 * records and opens a folder wherever a link bit or a mesh head starts a group; edits then change
 * the kind bits in the rows' flags and move rows about. Levels, parents and mesh counts are
 * derived from those bits and the row order, so they must be recomputed after a change and before
 * code that reads them. Rows are written back, through the undo journal, only in the shape editor.
 * The selection lives both in the rows and in a chain linked by row number, which remembers the
 * order of selecting.
 */
#include "editors/shape/facet_tree.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>

#include "editors/shape/shape_edit_buffer.h"
#include "editors/shape/shape_editor.h"
#include "editors/shape/shape_views.h"
#include "engine/core/bytes.h"
#include "engine/core/engine_state.h"
#include "engine/core/undo.h"
#include "engine/core/world_db.h"
#include "engine/world_editor_services.h"
#include "engine/shape/shape_data.h"
#include "engine/shape/shape_index.h"
#include "engine/shell_services.h"

std::vector<T_FACETNODE> gFacetNodes;
// Indexed by row number: the slot of a selected row holds the number selected just before it, -2
// for the oldest, and -1 for a row that is not selected.
std::vector<int16_t> gFacetSelectOrder;
// The number selected last, where walks of the chain begin; negative when nothing is selected.
int16_t gFacetSelectOrderHead = -2;
int32_t gFacetTreeFocusRow = -1;
// Set to 1 by the edits of the rows; nothing here sets it back.
uint8_t gColourDialogFlag;
// Taken from the current animation cell when the rows are loaded; chooses the animated-colour row
// that is read and written.
int32_t gFacetColourCell;
int32_t gFacetEditorState;
int32_t gFacetTreeAutoScroll;

namespace {

constexpr int16_t kNotSelected = -1;
// Must differ from kNotSelected: the oldest selected row has nothing behind it and still counts as
// selected.
constexpr int16_t kChainEnd = -2;
constexpr int32_t kHighestFreshNumber = 0x7FFF;
// The animation attribute's first channel: the current cell in the high byte of this word.
constexpr int32_t kAnimCurrentCellWord = 8;

// The clip: copied rows and the numbers of its rows in the order they were selected.
std::vector<T_FACETNODE> sClip;
// Oldest selected first, the reverse of the chain it is copied from.
std::vector<int32_t> sClipOrder;

// A mesh yields 0 because it has no link bit: its members are counted by the words of its head
// record instead.
uint16_t LinkBitOf(uint16_t kind) {
    switch (kind) {
        case FKIND_MESH_GROUP: return FACET_MESH_LINK;
        case FKIND_ASSOCIATED: return FACET_ASSOC_LINK;
        case FKIND_LIT: return FACET_LIGHT_LINK;
        default: return 0;
    }
}

// Flags carry the kinds of all the enclosing folders, and a higher bit is a more deeply nested
// kind, so the highest bit is the innermost one: kinds 0110 give 0100.
uint16_t HighestKind(uint16_t flags) {
    const uint16_t k = flags & FNODE_KINDS;
    return k ? uint16_t(std::bit_floor(unsigned(k))) : 0;
}

// The shape the rows come from: the edit buffer in the shape editor, else the selected object's.
const uint8_t* ShownShape() {
    if (gEditorKind == EDITOR_SHAPE) return gShapeEditBuffer;
    return gSelectedObject ? ShapeRecordOf(LoadI16(gSelectedObject, OBJ_SHAPE)) : nullptr;
}

// The section of a shape, its length checked against the shape's used bytes.
const uint8_t* Section(const uint8_t* shape, int16_t type) {
    if (!shape) return nullptr;
    const uint8_t* s = FindShapeSection(shape, type);
    // A section shorter than its own head counts as absent, so callers may read the head without
    // another check.
    if (!s || LoadU16(s, T_SHAPESECTION::kLength) < T_SHAPESECTION::kHeadSize) return nullptr;
    return s;
}
int32_t SectionLength(const uint8_t* s) { return LoadU16(s, T_SHAPESECTION::kLength); }

// Calls f(record) for each facet record that lies whole inside its section.
template <typename F>
void ForEachRecord(const uint8_t* facets, F f) {
    if (!facets || SectionLength(facets) < kSectionRecords) return;
    const uint8_t* end = facets + SectionLength(facets);
    const uint8_t* r = facets + kSectionRecords;
    for (int32_t i = 0, count = LoadU16(facets, kSectionCount); i < count; ++i) {
        // The vertex count must lie inside the section before it can be used to work out the
        // record's size.
        if (r + T_SHAPEFACET::kEdgeRefs > end) return;
        const int32_t size = T_SHAPEFACET::Size(r[T_SHAPEFACET::kVertexCount]);
        // The walk ends here and does not skip ahead, since the next record's start depends on
        // this one's size.
        if (r + size > end) return;
        f(r);
        r += size;
    }
}

int32_t CurrentAnimationCell() {
    const uint8_t* object = gEditorKind == EDITOR_SHAPE ? gShapeEditObject : gSelectedObject;
    if (!object) return 0;
    if (gEditorKind == EDITOR_SHAPE) return object[SEOBJ_ANIMATION + kAnimCurrentCellWord + 1];
    // Outside the shape editor the cell comes from the object's attribute, which must be at least
    // 10 bytes long to hold the word at 8.
    const uint8_t* anim = GetObjectAttr(uint32_t(LoadI16(object, OBJ_NUMBER)), ATTR_ANIMATIONS);
    if (!anim || LoadU16(anim, ATTRHEAD_LENGTH) < kAnimCurrentCellWord + 2) return 0;
    return anim[kAnimCurrentCellWord + 1];
}

// The colour byte of facet `number` (colour section, or the animated-colour row of gFacetColourCell).
const uint8_t* ColourByteOf(const uint8_t* shape, int32_t number) {
    if (number < 1) return nullptr;
    if (const uint8_t* anim = Section(shape, SHAPE_SECTION_ANIMCOLOURS)) {
        const int32_t perRow = LoadU16(anim, T_SHAPEANIMCOLOURS::kColours);
        const int32_t rows = LoadU16(anim, T_SHAPEANIMCOLOURS::kSteps);
        // Cells count from 1, so cells 0 and 1 both use row 0, and a cell past the last row uses
        // the last. With 20 colours a row, cell 3 and facet 5 give offset 2 * 20 + 4 = 44 in the
        // table.
        const int32_t row = std::clamp(gFacetColourCell - 1, 0, std::max(rows - 1, 0));
        const int64_t at = T_SHAPEANIMCOLOURS::kTable + int64_t(row) * perRow + number - 1;
        if (number <= perRow && row < rows && at < SectionLength(anim)) return anim + at;
        // A shape with animated colours does not fall back to the plain colour section, even when
        // the facet has no place in the table.
        return nullptr;
    }
    if (const uint8_t* colours = Section(shape, SHAPE_SECTION_COLOURS)) {
        const int32_t at = T_SHAPESECTION::kData + number - 1;
        if (at < SectionLength(colours)) return colours + at;
    }
    return nullptr;
}

// Tells whether `more` further rows would take the list past its capacity; filling it exactly is
// allowed.
bool Full(size_t more) { return gFacetNodes.size() + more > size_t(kFacetNodeCapacity); }

// The smallest number from 1 that no record of the facet section and no row has.
int32_t FreshNumber() {
    // One mark for each number from 0 to 0x7FFF; a record's number is masked to that range so that
    // it cannot index past the end.
    std::vector<uint8_t> used(kHighestFreshNumber + 1, 0);
    ForEachRecord(Section(ShownShape(), SHAPE_SECTION_FACETS), [&](const uint8_t* r) {
        used[LoadU16(r, T_SHAPEFACET::kNumber) & kHighestFreshNumber] = 1;
    });
    for (const T_FACETNODE& n : gFacetNodes)
        if (n.number >= 0 && n.number <= kHighestFreshNumber) used[size_t(n.number)] = 1;
    // Rows waiting in the clip keep their numbers and come back with them, so those numbers are
    // taken too.
    for (const T_FACETNODE& n : sClip)
        if (n.number >= 0 && n.number <= kHighestFreshNumber) used[size_t(n.number)] = 1;
    for (int32_t k = 1; k < kHighestFreshNumber; ++k)
        if (!used[size_t(k)]) return k;
    return kHighestFreshNumber;
}

T_FACETNODE FolderRow(uint16_t flags, int32_t number) {
    T_FACETNODE f;
    f.flags = flags;
    // Group folders get a number like facets do, because the selection chain finds rows by number.
    f.number = f.loadedNumber = number;
    f.folder = 1;
    f.expanded = 1;
    return f;
}

void EnsureOrderFor(int32_t number) {
    if (number < 0) return;
    // The table only grows, so links already in it stay valid; new slots start as not selected.
    if (gFacetSelectOrder.size() < size_t(number) + 4) gFacetSelectOrder.resize(size_t(number) + 4, kNotSelected);
}

// The kinds of the folder rows directly above `row`.
uint16_t EnclosingFolderKinds(int32_t row) {
    uint16_t kinds = 0;
    // Stops at the first facet row above, so the result is zero unless `row` is the first member
    // of one or more folders.
    for (int32_t r = row - 1; r >= 0 && gFacetNodes[size_t(r)].folder; --r) kinds |= FolderKind(gFacetNodes[size_t(r)]);
    return kinds;
}

// The attribute byte of a record row at its place.
uint8_t RecordAttributes(int32_t row) {
    // The inverse of the link handling in LoadFacetRows. The first member of a group is stored
    // without the group's link bit and the later ones with it: for an associated folder holding A
    // and B, only B gets FACET_ASSOC_LINK.
    const T_FACETNODE& n = gFacetNodes[size_t(row)];
    uint8_t a = uint8_t((n.flags & FNODE_ATTRS) >> FNODE_ATTR_SHIFT);
    if (n.folder) a |= FACET_MESH_HEAD;
    const uint16_t first = EnclosingFolderKinds(row);
    for (uint16_t k : {FKIND_MESH_GROUP, FKIND_ASSOCIATED, FKIND_LIT})
        if ((n.flags & k) && !(first & k)) a |= uint8_t(LinkBitOf(k));
    return a;
}

int32_t FacetRowsInside(int32_t folder) {
    int32_t count = 0;
    // Facets in nested folders count too, the folders themselves do not. FolderEnd reads depths,
    // so the levels must be up to date.
    for (int32_t r = folder + 1, end = FolderEnd(folder); r <= end; ++r) count += IsFacetRow(gFacetNodes[size_t(r)]);
    return count;
}

// The order matters: finding orphans needs depths, dropping their kinds changes depths again, and
// the mesh counts rely on FolderEnd, which needs the final depths.
void Repair() {
    RelevelFacetRows();
    ReattachOrphanRows();
    RelevelFacetRows();
    UpdateMeshRecords();
}

// Takes a number out of the selection chain by handing its own link to whatever pointed at it.
// With 8 selected after 5, and 5 after 3, removing 5 makes slot 8 hold 3. Numbers outside the
// table or not selected are ignored.
void Unlink(int32_t number) {
    if (number < 0 || size_t(number) >= gFacetSelectOrder.size()) return;
    const int16_t before = gFacetSelectOrder[size_t(number)];
    if (before == kNotSelected) return;
    if (gFacetSelectOrderHead == number) {
        gFacetSelectOrderHead = before;
    } else {
        // The chain is linked one way only, so the entry that points at this number has to be
        // searched for.
        for (int16_t& e : gFacetSelectOrder)
            if (e == number) e = before;
    }
    gFacetSelectOrder[size_t(number)] = kNotSelected;
}

void MessageBoxText(const char* text) { AlertBox(text, ALERT_ERROR, ALERT_BUTTONS_OK); }

}  // namespace

uint16_t FolderKind(const T_FACETNODE& row) { return row.folder ? HighestKind(row.flags) : 0; }
bool IsFacetRow(const T_FACETNODE& row) { return !row.folder; }
// Facets and mesh heads have a record of their own in the section; the other folders exist there
// only as link bits on their members.
bool IsRecordRow(const T_FACETNODE& row) { return !row.folder || FolderKind(row) == FKIND_MESH; }

// ---- loading ---------------------------------------------------------------------------------------

int32_t LoadFacetRows() {
    // Returns the number of rows, or -1 when the shape has none of the three sections or the rows
    // do not fit. The first case leaves the old rows in place, the second empties the list.
    const uint8_t* shape = ShownShape();
    const uint8_t* facets = Section(shape, SHAPE_SECTION_FACETS);
    if (!facets && !Section(shape, SHAPE_SECTION_COLOURS) && !Section(shape, SHAPE_SECTION_ANIMCOLOURS)) return -1;
    // Must come before the records are read, since ColourByteOf picks its row by this cell.
    gFacetColourCell = CurrentAnimationCell();
    gFacetNodes.clear();
    // `s` holds the kinds of the groups open at the current record, and `m` how many members the
    // open mesh still expects.
    uint16_t s = 0;
    int32_t m = 0;
    bool overflow = false;
    // A folder goes in front of the row written last: the link bit sits on a group's second member.
    auto insertLoadedFolder = [&](uint16_t flags) {
        if (gFacetNodes.empty()) {
            gFacetNodes.push_back(FolderRow(flags, 0));
        } else {
            // The previous row was written as a plain member before the link on the next record
            // showed it to be the group's first, so it gets the kinds now.
            gFacetNodes.back().flags |= flags;
            gFacetNodes.insert(gFacetNodes.end() - 1, FolderRow(flags, 0));
        }
    };
    std::vector<size_t> folders;
    ForEachRecord(facets, [&](const uint8_t* r) {
        if (overflow) return;
        // One record can add four rows at most: three group folders and the facet itself.
        if (Full(4)) {
            overflow = true;
            return;
        }
        const uint8_t a = r[T_SHAPEFACET::kAttributes];
        const int32_t n = r[T_SHAPEFACET::kVertexCount];
        const int32_t number = LoadU16(r, T_SHAPEFACET::kNumber);
        // A head with the words 6 and 1 sets m to 6. The next six records bring it down to 0 while
        // keeping the mesh kind, and the seventh finds 0 and loses it.
        if (m == 0) s &= uint16_t(~FKIND_MESH);
        else --m;
        // A record without a link bit ends that group, so a later record with the bit starts a new
        // folder.
        if (!(a & FACET_MESH_LINK)) s &= uint16_t(~FKIND_MESH_GROUP);
        if (!(a & FACET_ASSOC_LINK)) s &= uint16_t(~FKIND_ASSOCIATED);
        if (!(a & FACET_LIGHT_LINK)) s &= uint16_t(~FKIND_LIT);
        std::vector<uint16_t> words(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) words[size_t(i)] = LoadU16(r, size_t(T_SHAPEFACET::kEdgeRefs + 2 * i));
        if (a & FACET_MESH_HEAD) {
            s = FKIND_MESH;
            T_FACETNODE head = FolderRow(FKIND_MESH, number);
            head.wordCount = n;
            head.data = words;
            gFacetNodes.push_back(head);
            // The first two words multiplied give the member count; a head with fewer than two
            // words has no members.
            m = n >= 2 ? words[0] * words[1] : 0;
            return;
        }
        // The kinds are opened from the outside in. A new outer group closes the inner ones first,
        // so that a record carrying several link bits gets its folders nested in that order.
        if ((a & FACET_MESH_LINK) && !(s & FKIND_MESH_GROUP)) {
            s = uint16_t((s & ~(FKIND_ASSOCIATED | FKIND_LIT)) | FKIND_MESH_GROUP);
            insertLoadedFolder(s);
            folders.push_back(gFacetNodes.size() - (gFacetNodes.size() > 1 ? 2 : 1));
        }
        if ((a & FACET_ASSOC_LINK) && !(s & FKIND_ASSOCIATED)) {
            s = uint16_t((s & ~FKIND_LIT) | FKIND_ASSOCIATED);
            insertLoadedFolder(s);
            folders.push_back(gFacetNodes.size() - (gFacetNodes.size() > 1 ? 2 : 1));
        }
        if ((a & FACET_LIGHT_LINK) && !(s & FKIND_LIT)) {
            s |= FKIND_LIT;
            insertLoadedFolder(s);
            folders.push_back(gFacetNodes.size() - (gFacetNodes.size() > 1 ? 2 : 1));
        }
        T_FACETNODE row;
        row.wordCount = n;
        row.number = row.loadedNumber = number;
        row.data = std::move(words);
        // Only the attribute bits in 0xAA stay in the row; RecordAttributes adds the mesh-head and
        // link bits again from the row's place.
        row.flags = uint16_t(((a & 0xAA) << FNODE_ATTR_SHIFT) | s);
        const uint8_t* c = ColourByteOf(shape, number);
        row.colour = c ? *c : 0;
        gFacetNodes.push_back(std::move(row));
    });
    if (overflow) {
        gFacetNodes.clear();
        return -1;
    }
    // The group folders get their numbers once every facet number is known.
    for (T_FACETNODE& f : gFacetNodes)
        if (f.folder && FolderKind(f) != FKIND_MESH) f.number = -1;
    // Each number is given before the next is looked for, so folders do not share one. With facets
    // 1, 2 and 4, two folders get 3 and 5.
    for (T_FACETNODE& f : gFacetNodes)
        if (f.folder && f.number == -1) f.number = f.loadedNumber = FreshNumber();
    RelevelFacetRows();
    return int32_t(gFacetNodes.size());
}

// Follows the same group states as LoadFacetRows without building rows, and returns 1 after an
// alert when a group starts inside one that should lie within it, or when the facet or colour
// section is absent.
int32_t CheckFacetGroupOrder(const char* caption) {
    const uint8_t* shape = ShownShape();
    const uint8_t* facets = Section(shape, SHAPE_SECTION_FACETS);
    bool refused = !facets || !Section(shape, SHAPE_SECTION_COLOURS);
    uint16_t s = 0;
    int32_t m = 0;
    ForEachRecord(facets, [&](const uint8_t* r) {
        const uint8_t a = r[T_SHAPEFACET::kAttributes];
        if (m == 0) s &= uint16_t(~FKIND_MESH);
        else --m;
        if (!(a & FACET_MESH_LINK)) s &= uint16_t(~FKIND_MESH_GROUP);
        if (!(a & FACET_ASSOC_LINK)) s &= uint16_t(~FKIND_ASSOCIATED);
        if (!(a & FACET_LIGHT_LINK)) s &= uint16_t(~FKIND_LIT);
        if (a & FACET_MESH_HEAD) {
            // A mesh is the outermost kind, so its head may not appear while another group
            // continues.
            if (s & (FKIND_MESH_GROUP | FKIND_ASSOCIATED | FKIND_LIT)) refused = true;
            s = FKIND_MESH;
            const int32_t n = r[T_SHAPEFACET::kVertexCount];
            m = n >= 2 ? LoadU16(r, T_SHAPEFACET::kEdgeRefs) * LoadU16(r, T_SHAPEFACET::kEdgeRefs + 2) : 0;
            return;
        }
        if ((a & FACET_MESH_LINK) && !(s & FKIND_MESH_GROUP)) {
            if (s & (FKIND_ASSOCIATED | FKIND_LIT)) refused = true;
            s = uint16_t((s & ~(FKIND_ASSOCIATED | FKIND_LIT)) | FKIND_MESH_GROUP);
        }
        if ((a & FACET_ASSOC_LINK) && !(s & FKIND_ASSOCIATED)) {
            // Example: a record with the light link opens a lit group; if the next has both the
            // light and the associated link, an associated group would start inside the lit one,
            // and the shape is refused.
            if (s & FKIND_LIT) refused = true;
            s = uint16_t((s & ~FKIND_LIT) | FKIND_ASSOCIATED);
        }
        if (a & FACET_LIGHT_LINK) s |= FKIND_LIT;
    });
    if (!refused) return 0;
    AlertBox((std::string(caption ? caption : "") + ": " + kOldGroupOrderText).c_str(), ALERT_ERROR, ALERT_BUTTONS_OK);
    return 1;
}

// ---- structure ---------------------------------------------------------------------------------------

void RelevelFacetRows() {
    const int32_t count = int32_t(gFacetNodes.size());
    // The last folder seen at each depth; a row's parent is the entry one level above its own.
    int32_t lastFolder[5] = {-1, -1, -1, -1, -1};
    for (int32_t i = 0; i < count; ++i) {
        T_FACETNODE& n = gFacetNodes[size_t(i)];
        // Each kind bit stands for one enclosing folder, but a folder's flags include its own
        // kind. Two kind bits thus put a facet at depth 2 and a folder at depth 1.
        n.depth = std::popcount(unsigned(n.flags & FNODE_KINDS)) - (n.folder ? 1 : 0);
        n.depth = std::clamp(n.depth, 0, 4);
        n.parent = n.depth > 0 ? lastFolder[n.depth - 1] : -1;
        n.connectors = 0;
        if (n.folder) {
            lastFolder[n.depth] = i;
            // Folders deeper than this one belong to an earlier branch and must not become parents
            // of the rows that follow.
            for (int d = n.depth + 1; d < 5; ++d) lastFolder[d] = -1;
        }
    }
    for (int32_t i = 0; i < count; ++i) {
        const int32_t d = gFacetNodes[size_t(i)].depth;
        for (int32_t j = i + 1; j < count; ++j) {
            const int32_t dj = gFacetNodes[size_t(j)].depth;
            if (dj < d) break;
            if (dj == d) {
                // Draws the line of depth d from row i down to its next sibling. For depths 0, 1,
                // 1, 0, bit 0 goes to rows 0 to 2 and bit 1 to row 1.
                for (int32_t k = i; k < j; ++k) gFacetNodes[size_t(k)].connectors |= 1u << d;
                break;
            }
        }
        const bool nextShallower = i + 1 < count && gFacetNodes[size_t(i + 1)].depth < d;
        if (nextShallower || i + 1 == count || (gFacetNodes[size_t(i)].folder && d >= 1))
            gFacetNodes[size_t(i)].connectors |= kConnectorClose;
    }
}

void ReattachOrphanRows() {
    int32_t lastFolder[5] = {-1, -1, -1, -1, -1};
    for (size_t i = 0; i < gFacetNodes.size(); ++i) {
        T_FACETNODE& n = gFacetNodes[i];
        if (n.folder) {
            if (n.depth >= 0 && n.depth < 5) lastFolder[n.depth] = int32_t(i);
            continue;
        }
        // A facet whose kinds call for a folder, with none of the needed depth above it, goes to
        // the top level. Its depth is set here, but parents and connectors wait for the next
        // relevelling.
        if (n.depth > 0 && lastFolder[n.depth - 1] < 0) {
            n.flags &= uint16_t(~FNODE_KINDS);
            n.depth = 0;
        }
    }
}

void UpdateMeshRecords() {
    for (size_t i = 0; i < gFacetNodes.size(); ++i) {
        T_FACETNODE& n = gFacetNodes[i];
        if (!n.folder || FolderKind(n) != FKIND_MESH) continue;
        n.wordCount = 4;
        // The loader multiplies the first two words, so the member count times 1 gives back the
        // same members.
        n.data = {uint16_t(FacetRowsInside(int32_t(i))), 1, 0, 0};
    }
}

// Rebuilds the whole facet section from the rows and swaps it into the edit buffer. Returns false
// without writing outside the shape editor, when the shape has no facet section, or when the
// result is too large.
bool StoreFacetRows() {
    if (gEditorKind != EDITOR_SHAPE || !gShapeEditBuffer) return false;
    uint8_t* section = FindShapeSection(gShapeEditBuffer, SHAPE_SECTION_FACETS);
    if (!section) return false;
    // Room for the section's head, filled in after the loop when the length and the count are
    // known.
    std::vector<uint8_t> bytes(kSectionRecords, 0);
    int32_t count = 0;
    for (size_t i = 0; i < gFacetNodes.size(); ++i) {
        const T_FACETNODE& n = gFacetNodes[i];
        if (!IsRecordRow(n)) continue;
        const size_t at = bytes.size();
        bytes.resize(at + size_t(T_SHAPEFACET::Size(int(n.data.size()))));
        bytes[at + T_SHAPEFACET::kVertexCount] = uint8_t(n.data.size());
        bytes[at + T_SHAPEFACET::kAttributes] = RecordAttributes(int32_t(i));
        StoreU16(bytes.data() + at, T_SHAPEFACET::kNumber, uint16_t(n.number));
        for (size_t w = 0; w < n.data.size(); ++w) StoreU16(bytes.data() + at, T_SHAPEFACET::kEdgeRefs + 2 * w, n.data[w]);
        ++count;
    }
    // The section's length is a 16-bit word.
    if (bytes.size() > 0xFFFF) return false;
    StoreI16(bytes.data(), T_SHAPESECTION::kType, SHAPE_SECTION_FACETS);
    StoreU16(bytes.data(), T_SHAPESECTION::kLength, uint16_t(bytes.size()));
    StoreU16(bytes.data(), kSectionCount, uint16_t(count));
    // The section's bytes go to the journal first: the facet editor's run is
    // one step made of the changes it journals as they are made.
    const int32_t oldLength = SectionLength(section);
    // Checked before journalling, so a section that does not fit leaves no journal entry.
    if (gShapeEditUsed + int32_t(bytes.size()) - oldLength > kShapeEditBufferSize) return false;
    if (!SaveUndoBytes(UNDO_GROUP_SHAPE, UNDO_KIND_SHAPE_EDIT, oldLength, int32_t(bytes.size()), section)) return false;
    if (!ReplaceShapeBufferBytes(section, int32_t(bytes.size()), oldLength, bytes.data())) return false;
    // The section may have changed length, which shifts what follows it in the buffer, so the
    // index has to be rebuilt.
    IndexCurrentShapeSections();
    gShapeEditModified = 1;
    return true;
}

// ---- selection ---------------------------------------------------------------------------------------

int32_t FirstSelectedRow() {
    for (size_t i = 0; i < gFacetNodes.size(); ++i)
        if (gFacetNodes[i].selected) return int32_t(i);
    return -1;
}

int32_t SelectedRowCount() {
    int32_t n = 0;
    for (const T_FACETNODE& r : gFacetNodes) n += r.selected != 0;
    return n;
}

void SelectFacetRow(int32_t row, bool state) {
    if (row < 0 || size_t(row) >= gFacetNodes.size()) return;
    T_FACETNODE& n = gFacetNodes[size_t(row)];
    // Linking a row twice would make the chain point back at itself, so a row already in the
    // wanted state is left alone.
    if ((n.selected != 0) == state) return;
    n.selected = state;
    EnsureOrderFor(n.number);
    if (n.number < 0) return;
    if (state) {
        // Selecting 5 and then 8 puts -2 in slot 5 and 5 in slot 8, with 8 as the head.
        gFacetSelectOrder[size_t(n.number)] = gFacetSelectOrderHead < 0 ? kChainEnd : gFacetSelectOrderHead;
        gFacetSelectOrderHead = int16_t(n.number);
    } else {
        Unlink(n.number);
    }
}

void SelectFacetRowWithMembers(int32_t row, bool state) {
    if (row < 0 || size_t(row) >= gFacetNodes.size()) return;
    // FolderEnd is read once up front; selecting changes neither depths nor positions, so it stays
    // right through the loop.
    const int32_t end = gFacetNodes[size_t(row)].folder ? FolderEnd(row) : row;
    for (int32_t r = row; r <= end; ++r) SelectFacetRow(r, state);
}

void ClearFacetRowSelection() {
    for (T_FACETNODE& r : gFacetNodes) r.selected = 0;
    std::fill(gFacetSelectOrder.begin(), gFacetSelectOrder.end(), kNotSelected);
    gFacetSelectOrderHead = kChainEnd;
}

int32_t FolderEnd(int32_t row) {
    // The last row of the run deeper than `row`, or `row` itself for an empty folder. Needs a
    // valid index and current depths.
    const int32_t d = gFacetNodes[size_t(row)].depth;
    int32_t r = row;
    while (size_t(r + 1) < gFacetNodes.size() && gFacetNodes[size_t(r + 1)].depth > d) ++r;
    return r;
}

bool FacetRowHidden(int32_t row) {
    // One collapsed folder anywhere up the chain of parents hides the row; a top-level row has
    // parent -1 and is not hidden.
    for (int32_t p = gFacetNodes[size_t(row)].parent; p >= 0; p = gFacetNodes[size_t(p)].parent)
        if (!gFacetNodes[size_t(p)].expanded) return true;
    return false;
}

bool GroupCommandsAllowed() {
    int32_t count = 0;
    int32_t kinds = -1;
    for (const T_FACETNODE& r : gFacetNodes) {
        if (!r.selected) continue;
        if (r.folder) return false;
        // Compares kind bits and not parents, so facets from two folders of the same kinds may be
        // selected together.
        if (kinds >= 0 && kinds != (r.flags & FNODE_KINDS)) return false;
        kinds = r.flags & FNODE_KINDS;
        ++count;
    }
    return count >= 2;
}

int32_t HighestRowNumber() {
    int32_t h = 0;
    for (const T_FACETNODE& r : gFacetNodes) h = std::max(h, r.number);
    return h;
}

// ---- edits ---------------------------------------------------------------------------------------------

int32_t InsertGroupFolder(uint16_t kind, int32_t row) {
    // Returns 1 when the folder was made, 0 when it is refused and -1 for a mesh with fewer than
    // two selected facets. The selected facets travel through the clip, so rows cut earlier are
    // lost.
    if (row < 0 || size_t(row) >= gFacetNodes.size()) return 0;
    int32_t facets = 0;
    for (const T_FACETNODE& r : gFacetNodes) {
        if (r.selected && r.folder) return 0;
        facets += r.selected != 0;
    }
    // The kinds at the target row decide what may go there: a mesh only at the top level, the
    // others only where neither their own kind nor a more deeply nested one is open.
    const uint16_t in = gFacetNodes[size_t(row)].flags & FNODE_KINDS;
    switch (kind) {
        case FKIND_MESH: if (in) return 0; break;
        case FKIND_MESH_GROUP: if (in & (FKIND_MESH_GROUP | FKIND_ASSOCIATED | FKIND_LIT)) return 0; break;
        case FKIND_ASSOCIATED: if (in & (FKIND_ASSOCIATED | FKIND_LIT)) return 0; break;
        case FKIND_LIT: if (in & FKIND_LIT) return 0; break;
        default: return 0;
    }
    if (kind == FKIND_MESH && facets < 2) return -1;
    // Room for the folder alone is enough, as the facets are cut first and then put back.
    if (Full(1)) return 0;
    const int32_t number = FreshNumber();
    CutSelection(0);
    T_FACETNODE folder = FolderRow(uint16_t(in | kind), number);
    if (kind == FKIND_MESH) {
        folder.wordCount = 4;
        // The member count of 0 is a placeholder that UpdateMeshRecords replaces during the
        // repair.
        folder.data = {0, 1, 0, 0};
    }
    // The cut may have left fewer rows than the index given.
    const int32_t at = std::min(row, int32_t(gFacetNodes.size()));
    gFacetNodes.insert(gFacetNodes.begin() + at, folder);
    PasteClip(at + 1, uint16_t(in | kind), false);
    // PasteClip returns at once on an empty clip, so a folder made with nothing selected is
    // levelled and stored only by these calls.
    Repair();
    StoreFacetRows();
    ClearFacetRowSelection();
    // The new folder may have a number beyond the table, so the table is grown to cover it.
    EnsureOrderFor(HighestRowNumber());
    gColourDialogFlag = 1;
    return 1;
}

void CutSelection(int32_t flags) {
    (void)flags;
    sClip.clear();
    sClipOrder.clear();
    int32_t topEnd = -1;
    uint16_t mask = 0;
    for (size_t i = 0; i < gFacetNodes.size(); ++i) {
        const T_FACETNODE& r = gFacetNodes[i];
        if (!r.selected) continue;
        // Rows up to topEnd belong to a selected folder and share its mask; the first selected row
        // past it starts afresh.
        if (int32_t(i) > topEnd) {
            mask = 0;
            topEnd = -1;
            if (r.folder) {
                topEnd = FolderEnd(int32_t(i));
                switch (FolderKind(r)) {
                    // The mask keeps the folder's own kind and the more deeply nested ones and
                    // drops those around it. An associated folder with kinds 6, mask 12, leaves
                    // with 4; a facet selected on its own has mask 0 and loses all its kinds.
                    case FKIND_MESH: mask = 15; break;
                    case FKIND_MESH_GROUP: mask = 14; break;
                    case FKIND_ASSOCIATED: mask = 12; break;
                    default: mask = 8; break;
                }
            }
        }
        T_FACETNODE copy = r;
        copy.selected = 0;
        copy.flags = uint16_t((copy.flags & ~FNODE_KINDS) | (copy.flags & mask));
        sClip.push_back(std::move(copy));
    }
    // The clip's order list runs from the oldest selected row to the newest.
    for (int32_t n = gFacetSelectOrderHead; n >= 0 && size_t(n) < gFacetSelectOrder.size();
         n = gFacetSelectOrder[size_t(n)]) {
        sClipOrder.insert(sClipOrder.begin(), n);
        // Ends the walk if the chain should ever run in a circle.
        if (sClipOrder.size() > gFacetSelectOrder.size()) break;
    }
    // Must come after the chain has been copied, because deleting unlinks the rows from it.
    DeleteSelected(0);
}

bool ClipEmpty() { return sClip.empty(); }
int32_t ClipRowCount() { return int32_t(sClip.size()); }

void PasteClip(int32_t position, uint16_t kinds, bool inOrder) {
    // A clip that does not fit is kept, while a finished paste empties it, so each cut can be
    // pasted once.
    if (sClip.empty() || Full(sClip.size())) return;
    if (position < 0 || size_t(position) > gFacetNodes.size()) position = int32_t(gFacetNodes.size());
    std::vector<T_FACETNODE> rows;
    // With inOrder the rows go in as they were selected, oldest first, followed by clip rows that
    // were not in the chain; otherwise they keep their order in the tree.
    if (inOrder) {
        std::vector<uint8_t> taken(sClip.size(), 0);
        for (int32_t number : sClipOrder)
            for (size_t i = 0; i < sClip.size(); ++i)
                if (!taken[i] && sClip[i].number == number) {
                    taken[i] = 1;
                    rows.push_back(sClip[i]);
                    break;
                }
        for (size_t i = 0; i < sClip.size(); ++i)
            if (!taken[i]) rows.push_back(sClip[i]);
    } else {
        rows = sClip;
    }
    bool merges = false;
    for (T_FACETNODE& r : rows) {
        r.flags |= kinds;
        // After the destination's kinds are added, a folder with exactly those kinds adds no level
        // of its own. An associated folder pasted into an associated folder is such a case.
        if (r.folder && (r.flags & FNODE_KINDS) == kinds) {
            r.flags |= FNODE_MERGE;
            merges = true;
        }
    }
    gFacetNodes.insert(gFacetNodes.begin() + position, rows.begin(), rows.end());
    sClip.clear();
    sClipOrder.clear();
    Repair();
    if (merges) {
        // A folder of the destination's own kinds melts into it; its rows stay.
        std::erase_if(gFacetNodes, [](const T_FACETNODE& r) { return (r.flags & FNODE_MERGE) != 0; });
        // Removing the merged folders shifted the rows, so parents and mesh counts must be worked
        // out again before the store.
        Repair();
    }
    StoreFacetRows();
    gColourDialogFlag = 1;
}

bool PasteAllowed(uint16_t kinds) {
    for (const T_FACETNODE& r : sClip) {
        const uint16_t b = HighestKind(r.flags);
        // Kind bits grow from the outermost kind to the innermost, so a plain comparison finds a
        // folder too far out for the destination: kind 2 is refused in kinds 4, and 8 is accepted
        // in 6. Rows without kinds pass.
        if (b && b < kinds) {
            MessageBoxText(kFolderRuleRefusal);
            return false;
        }
    }
    return true;
}

bool DropAllowed(uint16_t kinds) {
    for (const T_FACETNODE& r : gFacetNodes) {
        // These rows are not cut yet. The kinds of a lone facet only describe its present place
        // and are dropped by the cut, so only folders are tested.
        if (!r.selected || !r.folder) continue;
        if (HighestKind(r.flags) < kinds) {
            MessageBoxText(kFolderRuleRefusal);
            return false;
        }
    }
    return true;
}

// Gives the place just below row r with that row's kinds. Below a folder this is the first place
// inside it, as its flags include its own kind. An index outside the list gives the top level at
// the front or the end.
void PastePlaceAfter(int32_t r, int32_t* position, uint16_t* kinds) {
    if (r < 0 || size_t(r) >= gFacetNodes.size()) {
        *position = r < 0 ? 0 : int32_t(gFacetNodes.size());
        *kinds = 0;
        return;
    }
    *position = r + 1;
    *kinds = gFacetNodes[size_t(r)].flags & FNODE_KINDS;
}

void DeleteSelected(int32_t flags) {
    bool deleted = false;
    for (size_t i = 0; i < gFacetNodes.size();) {
        if (!gFacetNodes[i].selected) {
            ++i;
            continue;
        }
        // Needs the row's number, so it comes before the erase. The index then stays put, since
        // the next row has moved into this slot.
        Unlink(gFacetNodes[i].number);
        gFacetNodes.erase(gFacetNodes.begin() + ptrdiff_t(i));
        deleted = true;
    }
    if (!deleted) return;
    gColourDialogFlag = 1;
    // Without bit 2 only the levels are recomputed; orphan rows and mesh counts stay as they are
    // until a later Repair, such as the one in PasteClip.
    if (flags & 2) Repair();
    else RelevelFacetRows();
    StoreFacetRows();
    RedrawFacetShapeViews();
}

void DissolveSmallFolders() {
    bool changed = false;
    // Each dissolved folder moves the rows and may leave its outer folder too small, so the search
    // starts again from the top until a pass finds nothing.
    for (bool again = true; again;) {
        again = false;
        for (size_t i = 0; i < gFacetNodes.size(); ++i) {
            if (!gFacetNodes[i].folder) continue;
            const int32_t end = FolderEnd(int32_t(i));
            // Facets in nested folders count, so a folder holding just a group of two stays.
            if (i + 1 < gFacetNodes.size() && FacetRowsInside(int32_t(i)) >= 2) continue;
            // One facet left: it takes the folder's outer kinds and keeps its own attributes.
            const uint16_t outer = uint16_t(gFacetNodes[i].flags & FNODE_KINDS & ~FolderKind(gFacetNodes[i]));
            for (int32_t r = int32_t(i) + 1; r <= end; ++r) {
                T_FACETNODE& n = gFacetNodes[size_t(r)];
                if (!n.folder) n.flags = uint16_t((n.flags & ~FNODE_KINDS) | outer);
            }
            std::vector<T_FACETNODE> kept;
            for (int32_t r = int32_t(i) + 1; r <= end; ++r)
                if (!gFacetNodes[size_t(r)].folder) kept.push_back(gFacetNodes[size_t(r)]);
                else Unlink(gFacetNodes[size_t(r)].number);
            // The folder is about to disappear, and its number must not stay in the selection
            // chain.
            Unlink(gFacetNodes[i].number);
            gFacetNodes.erase(gFacetNodes.begin() + ptrdiff_t(i), gFacetNodes.begin() + end + 1);
            gFacetNodes.insert(gFacetNodes.begin() + ptrdiff_t(i), kept.begin(), kept.end());
            // The next pass calls FolderEnd, which needs fresh depths.
            RelevelFacetRows();
            changed = again = true;
            break;
        }
    }
    if (!changed) return;
    gColourDialogFlag = 1;
    Repair();
    StoreFacetRows();
}

void FlipSelected() {
    for (T_FACETNODE& r : gFacetNodes) {
        if (!r.selected || r.folder) continue;
        // Going round the other way means reversing both the order of the edges and the direction
        // of each: edges 1, 2, 3 become 3, 2, 1, each with its direction bit toggled. A second
        // flip restores the facet. Only the rows change here; StoreFacetRows takes them to the
        // buffer.
        std::reverse(r.data.begin(), r.data.end());
        for (uint16_t& w : r.data) w ^= kEdgeRefReversed;
    }
    gColourDialogFlag = 1;
}

void SetFacetAttributes(int32_t number, int32_t inside, int32_t hole, int32_t bothSides) {
    for (T_FACETNODE& r : gFacetNodes) {
        // The number -1 stands for the selected facets. Folders are skipped in both cases.
        if (r.folder || (number == -1 ? !r.selected : r.number != number)) continue;
        const std::pair<int32_t, uint16_t> sets[3] = {{inside, FNODE_INSIDE}, {hole, FNODE_HOLE}, {bothSides, FNODE_BOTH_SIDES}};
        for (const auto& [state, bit] : sets) {
            // 0 clears the attribute and 1 sets it; another value leaves it as it is, so one
            // attribute can be changed across facets that differ in the others.
            if (state == 0) r.flags &= uint16_t(~bit);
            if (state == 1) r.flags |= bit;
        }
    }
    gColourDialogFlag = 1;
    StoreFacetRows();
}

void MarkTexturedFacets() {
    std::vector<uint8_t> textured(0x10000, 0);
    if (const uint8_t* t = Section(ShownShape(), SHAPE_SECTION_TEXTURES)) {
        const int32_t length = SectionLength(t);
        // The section's data starts with a count, read only if the section is long enough to hold
        // it.
        const int32_t n = length >= T_SHAPESECTION::kData + 2 ? LoadU16(t, T_SHAPESECTION::kData) : 0;
        for (int32_t i = 0; i < n; ++i) {
            const int32_t at = T_SHAPESECTION::kData + 2 + i * T_SHAPETEXTURE::kSize;
            // A count larger than the section can hold stops at the last whole entry.
            if (at + T_SHAPETEXTURE::kSize > length) break;
            textured[LoadU16(t, size_t(at + T_SHAPETEXTURE::kFacet))] = 1;
        }
    }
    for (T_FACETNODE& r : gFacetNodes) {
        // The flag is cleared first so that facets whose texture entry is gone lose their mark.
        r.flags &= uint16_t(~FNODE_TEXTURED);
        if (!r.folder && r.number >= 0 && r.number < 0x10000 && textured[size_t(r.number)]) r.flags |= FNODE_TEXTURED;
    }
}

void WriteFacetColour(int32_t number, uint8_t colour) {
    // Facets in the selection order chain (folders skipped), or only `number`.
    std::vector<int32_t> numbers;
    if (number >= 0) {
        numbers.push_back(number);
    } else {
        for (int32_t n = gFacetSelectOrderHead; n >= 0 && size_t(n) < gFacetSelectOrder.size();
             n = gFacetSelectOrder[size_t(n)]) {
            numbers.push_back(n);
            // Ends the walk if the chain should run in a circle.
            if (numbers.size() > gFacetSelectOrder.size()) break;
        }
    }
    // Outside the shape editor this is null, and only the colours kept in the rows change.
    uint8_t* shape = gEditorKind == EDITOR_SHAPE ? gShapeEditBuffer : nullptr;
    // The colour sections as they were, for the facet editor's step.
    if (shape && !numbers.empty())
        for (const int16_t type : {SHAPE_SECTION_COLOURS, SHAPE_SECTION_ANIMCOLOURS})
            if (uint8_t* s = FindShapeSection(shape, type))
                SaveUndoBytes(UNDO_GROUP_SHAPE, UNDO_KIND_SHAPE_EDIT, SectionLength(s), SectionLength(s), s);
    for (int32_t n : numbers) {
        auto row = std::find_if(gFacetNodes.begin(), gFacetNodes.end(), [n](const T_FACETNODE& r) { return r.number == n; });
        if (row == gFacetNodes.end() || row->folder) continue;
        if (shape) {
            // A shape with both colour sections gets the colour in the plain one and in the
            // animated row of gFacetColourCell; the other animated rows keep theirs.
            if (uint8_t* colours = FindShapeSection(shape, SHAPE_SECTION_COLOURS)) {
                const int32_t at = T_SHAPESECTION::kData + n - 1;
                if (n >= 1 && at < SectionLength(colours)) colours[at] = colour;
            }
            // ColourByteOf returns a const pointer, but it points into the edit buffer, which may
            // be written.
            if (FindShapeSection(shape, SHAPE_SECTION_ANIMCOLOURS))
                if (const uint8_t* c = ColourByteOf(shape, n)) *const_cast<uint8_t*>(c) = colour;
            gShapeEditModified = 1;
        }
    }
    for (T_FACETNODE& r : gFacetNodes)
        if (!r.folder && (number >= 0 ? r.number == number : r.selected != 0)) r.colour = colour;
    gColourDialogFlag = 1;
}

// Drops the rows, the clip and the selection together, as the chain and the clip's order refer to
// rows by number.
void FreeFacetRows() {
    gFacetNodes.clear();
    gFacetNodes.shrink_to_fit();
    sClip.clear();
    sClipOrder.clear();
    gFacetSelectOrder.clear();
    gFacetSelectOrderHead = kChainEnd;
    gFacetTreeFocusRow = -1;
    gFacetEditorState = 0;
}

void RedrawFacetShapeViews() {
    // Does nothing outside the shape editor, so the edits above may call it from either place.
    if (gEditorKind == EDITOR_SHAPE && gShapeEditBuffer) RedrawShapeEditor(0);
}
