/*
 * Copies the selected facets of the shape in the edit buffer into a self-contained fragment, and
 * pastes such a fragment into the shape being edited. A fragment is a run of typed sections closed
 * by an end word, with facets, edges, points and texture images renumbered from their lowest free
 * numbers, so it no longer depends on the shape it came from. Pasting shifts those numbers past
 * the ones the shape already has and appends the records section by section. Both directions reach
 * the buffer through the shared section index, which has to be rebuilt after each insertion. A
 * paste either completes or puts the buffer back as it was.
 */
#include "editors/shape/shape_fragments.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "editors/shape/shape_edit_buffer.h"
#include "editors/shape/shape_editor.h"
#include "engine/core/bytes.h"
#include "engine/core/engine_state.h"
#include "engine/core/message_table.h"
#include "engine/core/undo.h"
#include "engine/shape/shape_data.h"
#include "engine/shape/shape_index.h"
#include "engine/shell_services.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Points 0 to 7 are the corners and have no record; the first record of a points section is point
// 8. Corner numbers mean the same in every shape, so copy and paste leave them unchanged.
constexpr int32_t kFirstStored = 8;
constexpr int32_t kFacetNotSelected = -1;

uint8_t* Sec(int32_t type) { return gShapeEditSections[type]; }
int32_t SecLength(const uint8_t* s) { return LoadU16(s, T_SHAPESECTION::kLength); }
int32_t Count(const uint8_t* s) { return s ? LoadU16(s, kSectionCount) : 0; }
// The cell count sets the size of dynamic records. A missing section or a stored 0 counts as one
// cell, so a dynamic record has at least one cell of data.
int32_t Cells(const uint8_t* points) { return points ? std::max<int32_t>(1, LoadU16(points, kPointsCells)) : 1; }
// A dynamic record is its kind word plus one data block per cell; other records have a fixed size.
// The walkers must therefore read the kind of each record to find the next one.
int32_t RecordBytes(const uint8_t* rec, int32_t cells) {
    return (LoadU16(rec, T_SHAPEPOINT::kKind) & POINT_DYNAMIC) ? 2 + T_SHAPEPOINT::kCellData * cells
                                                                 : T_SHAPEPOINT::kStaticSize;
}
bool Geometric(const uint8_t* rec) { return (LoadU16(rec, T_SHAPEPOINT::kKind) & POINT_KIND_MASK) == POINT_GEOMETRIC; }
// Both the flag and a vertex count of 4 are required. The reference words of such a facet are not
// treated as edge references: copy and paste carry them over unchanged.
bool MeshHead(const uint8_t* f) { return (f[T_SHAPEFACET::kAttributes] & FACET_MESH_HEAD) && f[T_SHAPEFACET::kVertexCount] == 4; }

// A head of 0 or less means that nothing is selected, whatever the slots hold. The range test lets
// callers pass a facet number straight from a record.
bool FacetSelected(int32_t number) {
    return gFacetSelectionHead > 0 && number >= 0 && number < kFacetSelectionSlots &&
           gFacetSelection[number] != kFacetNotSelected;
}

// Walks the records of a points section that lie whole in it: fn(number, record).
template <typename Fn>
void ForEachPointRecord(uint8_t* points, Fn fn) {
    if (!points) return;
    const int32_t cells = Cells(points);
    uint8_t* end = points + SecLength(points);
    uint8_t* r = points + kPointsFirst;
    // The two-byte kind must lie inside the section before the size can be worked out from it. The
    // walk ends at the first record that is cut off, even if the count word promises more.
    for (int32_t i = 0; i < LoadU16(points, kPointsCount) && r + 2 <= end; ++i) {
        const int32_t size = RecordBytes(r, cells);
        if (r + size > end) return;
        fn(i + kFirstStored, r);
        r += size;
    }
}

// Calls fn(base word) for both bases of every cell of a geometric record.
template <typename Fn>
void ForEachBase(uint8_t* rec, int32_t cells, Fn fn) {
    if (!Geometric(rec)) return;
    // A static record holds one cell of data whatever the section's cell count is; going through
    // all cells would run into the records after it.
    const int32_t n = (LoadU16(rec, T_SHAPEPOINT::kKind) & POINT_DYNAMIC) ? cells : 1;
    for (int32_t c = 0; c < n; ++c)
        for (const int field : {GEOPOINT_BASE_A, GEOPOINT_BASE_B})
            fn(rec + T_SHAPEPOINT::kData + T_SHAPEPOINT::kCellData * c + field);
}

// The length word counts the head as well as the body, since readers add it to the section's start
// to reach the next section.
void PutSection(Bytes& out, int32_t type, const Bytes& body) {
    const size_t at = out.size();
    out.resize(at + T_SHAPESECTION::kHeadSize);
    StoreI16(out.data(), at, int16_t(type));
    StoreU16(out.data(), at + 2, uint16_t(T_SHAPESECTION::kHeadSize + body.size()));
    out.insert(out.end(), body.begin(), body.end());
}
void PutU16(Bytes& b, int32_t v) {
    b.push_back(uint8_t(v & 0xFF));
    b.push_back(uint8_t((v >> 8) & 0xFF));
}

// The sections of a fragment, found by walking it (every length checked).
struct Fragment {
    const uint8_t* sections[SHAPE_SECTION_NORMALS + 1] = {};
    int32_t length = 0;
};
// Returns false when a type is unknown, a length is shorter than a section head or runs past the
// longest editable shape, or no end mark turns up within 64 sections. If a type occurs twice, the
// later section is the one used. The pointers lead into the caller's block and last only as long
// as it does.
bool ReadFragment(const uint8_t* f, Fragment* out) {
    const uint8_t* s = f;
    for (int32_t guard = 0; guard < 64; ++guard) {
        const int16_t type = LoadI16(s, 0);
        // Tested before the range check: the closing 0xFFFF reads as -1, which that check would
        // refuse as a type. The length handed back includes these two bytes.
        if (type == kShapeEndMark) {
            out->length = int32_t(s - f) + 2;
            return true;
        }
        const int32_t length = SecLength(s);
        if (type < 0 || type > SHAPE_SECTION_NORMALS || length < T_SHAPESECTION::kHeadSize ||
            s + length - f > kMaxEditableShapeLength)
            return false;
        out->sections[type] = s;
        s += length;
    }
    return false;
}

// Stays silent in script mode, where the caller has only the return value to go by.
void Alert(const char* text) {
    if (!gShapeScriptMode) AlertBox(text, ALERT_ERROR, ALERT_BUTTONS_OK);
}

// Replaces a section's body after its count word by `body` (count + `added`).
bool AppendRecords(int32_t type, const uint8_t* bytes, int32_t length, int32_t added) {
    // The bytes go in at the section's end, so its head stays where it is and can be updated
    // afterwards. The length word has 16 bits, which caps the section at 0xFFFF. Sections behind
    // this one move, so the index is rebuilt before anyone calls Sec again. Colours have no count
    // word, hence the exception.
    uint8_t* s = Sec(type);
    if (!s || SecLength(s) + length > 0xFFFF) return false;
    if (!ReplaceShapeBufferBytes(s + SecLength(s), length, 0, bytes)) return false;
    StoreU16(s, T_SHAPESECTION::kLength, uint16_t(SecLength(s) + length));
    if (type != SHAPE_SECTION_COLOURS) StoreU16(s, kSectionCount, uint16_t(LoadU16(s, kSectionCount) + added));
    IndexCurrentShapeSections();
    return true;
}

}  // namespace

// Returns a new block that the caller owns, or null when no selected facet is found or memory runs
// out. The edit buffer is only read, so the record pointers gathered on the way stay valid to the
// end. Work runs from facets to edges to points, because each step decides what the next must
// include.
uint8_t* CopySelectedFacets() {
    uint8_t* facets = Sec(SHAPE_SECTION_FACETS);
    uint8_t* edges = Sec(SHAPE_SECTION_EDGES);
    uint8_t* points = Sec(SHAPE_SECTION_POINTS);
    if (gFacetSelectionHead <= 0 || !facets) return nullptr;
    // Facets in section order, renumbered 1, 2, 3, ...
    std::vector<int32_t> newNumber(kFacetSelectionSlots, 0);
    std::vector<const uint8_t*> copied;
    {
        const uint8_t* end = facets + SecLength(facets);
        const uint8_t* f = facets + kSectionRecords;
        for (int32_t i = 0; i < Count(facets) && f + T_SHAPEFACET::kEdgeRefs <= end; ++i) {
            const int32_t size = T_SHAPEFACET::Size(f[T_SHAPEFACET::kVertexCount]);
            if (f + size > end) break;
            const int32_t number = LoadU16(f, T_SHAPEFACET::kNumber);
            // A zero in newNumber means not copied. It also keeps a second facet with the same
            // number out, so each old number leads to exactly one new number.
            if (FacetSelected(number) && newNumber[size_t(number)] == 0) {
                copied.push_back(f);
                newNumber[size_t(number)] = int32_t(copied.size());
            }
            f += size;
        }
    }
    // The selection can name facet numbers that no record in the section has.
    if (copied.empty()) return nullptr;
    // Edges in the order the copied facets meet them.
    const int32_t edgeCount = Count(edges);
    std::vector<int32_t> newEdge(size_t(edgeCount), -1);
    Bytes edgeBody, facetBody;
    // A placeholder for the count, filled in once the number of copied edges is known. The edge
    // records therefore start at offset 2 in this body.
    PutU16(edgeBody, 0);
    PutU16(facetBody, int32_t(copied.size()));
    int32_t edgesCopied = 0;
    for (const uint8_t* f : copied) {
        const int32_t n = f[T_SHAPEFACET::kVertexCount];
        const size_t at = facetBody.size();
        facetBody.insert(facetBody.end(), f, f + T_SHAPEFACET::Size(n));
        StoreU16(facetBody.data(), at + T_SHAPEFACET::kNumber, uint16_t(newNumber[LoadU16(f, T_SHAPEFACET::kNumber)]));
        if (MeshHead(f)) continue;
        for (int32_t k = 0; k < n; ++k) {
            const size_t w = at + size_t(T_SHAPEFACET::kEdgeRefs + 2 * k);
            const uint16_t ref = LoadU16(facetBody.data(), w);
            const int32_t e = ref & kEdgeRefIndex;
            if (e >= edgeCount) continue;
            // An edge shared by several copied facets is stored once, at its first use. If the
            // facets refer to edges 12, 7 and again 12 reversed, the new references are 0, 1 and 0
            // reversed; the direction bit belongs to the reference and is kept.
            if (newEdge[size_t(e)] < 0) {
                newEdge[size_t(e)] = edgesCopied++;
                const uint8_t* r = edges + kSectionRecords + T_SHAPEEDGE::kSize * e;
                edgeBody.insert(edgeBody.end(), r, r + T_SHAPEEDGE::kSize);
            }
            StoreU16(facetBody.data(), w, uint16_t((ref & kEdgeRefReversed) | newEdge[size_t(e)]));
        }
    }
    StoreU16(edgeBody.data(), 0, uint16_t(edgesCopied));
    // Points: the edge ends, then the bases of marked geometric points (every cell), highest first.
    std::vector<uint8_t> marked(kShapePointSlots, 0);
    for (size_t k = 2; k + T_SHAPEEDGE::kSize <= edgeBody.size(); k += T_SHAPEEDGE::kSize)
        for (const int field : {T_SHAPEEDGE::kPointA, T_SHAPEEDGE::kPointB}) {
            const int32_t p = LoadU16(edgeBody.data(), k + size_t(field));
            if (p >= kFirstStored && p < kShapePointSlots) marked[size_t(p)] = 1;
        }
    const int32_t cells = Cells(points);
    std::vector<uint8_t*> records(kShapePointSlots, nullptr);
    ForEachPointRecord(points, [&](int32_t n, uint8_t* r) {
        if (n < kShapePointSlots) records[size_t(n)] = r;
    });
    // One downward pass is enough because a base has a lower number than the point built on it.
    // With point 20 based on 14 and 14 on 9, visiting 20 marks 14, and 14 is still to come and
    // marks 9. Counting upwards would miss 9.
    for (int32_t n = kShapePointSlots - 1; n >= kFirstStored; --n) {
        if (!marked[size_t(n)] || !records[size_t(n)]) continue;
        ForEachBase(records[size_t(n)], cells, [&](uint8_t* w) {
            const int32_t b = LoadI16(w, 0);
            if (b >= kFirstStored && b < kShapePointSlots) marked[size_t(b)] = 1;
        });
    }
    std::vector<int32_t> newPoint(kShapePointSlots);
    // Corners map to themselves. Other points map to 0 until they are given a number below.
    for (int32_t i = 0; i < kShapePointSlots; ++i) newPoint[size_t(i)] = i < kFirstStored ? i : 0;
    Bytes pointBody;
    PutU16(pointBody, 0);
    PutU16(pointBody, cells);
    int32_t pointsCopied = 0;
    // Ascending order keeps bases ahead of the points that use them, which a later copy of the
    // pasted points relies on. Marked points 9, 14 and 20 become 8, 9 and 10.
    for (int32_t n = kFirstStored; n < kShapePointSlots; ++n) {
        if (!marked[size_t(n)] || !records[size_t(n)]) continue;
        newPoint[size_t(n)] = kFirstStored + pointsCopied++;
        const uint8_t* r = records[size_t(n)];
        pointBody.insert(pointBody.end(), r, r + RecordBytes(r, cells));
    }
    StoreU16(pointBody.data(), 0, uint16_t(pointsCopied));
    // Starts at 4 to pass the count and cell words. Bases are rewritten in the copied records
    // only, after newPoint is complete; a negative base word is left alone.
    for (size_t at = 4; at < pointBody.size();) {
        uint8_t* r = pointBody.data() + at;
        ForEachBase(r, cells, [&](uint8_t* w) {
            const int32_t b = LoadI16(w, 0);
            if (b >= 0 && b < kShapePointSlots) StoreI16(w, 0, int16_t(newPoint[size_t(b)]));
        });
        at += size_t(RecordBytes(r, cells));
    }
    for (size_t k = 2; k + T_SHAPEEDGE::kSize <= edgeBody.size(); k += T_SHAPEEDGE::kSize)
        for (const int field : {T_SHAPEEDGE::kPointA, T_SHAPEEDGE::kPointB}) {
            const size_t w = k + size_t(field);
            const int32_t p = LoadU16(edgeBody.data(), w);
            if (p < kShapePointSlots) StoreU16(edgeBody.data(), w, uint16_t(newPoint[size_t(p)]));
        }
    // Textures of the copied facets, and the images they use.
    const uint8_t* textures = Sec(SHAPE_SECTION_TEXTURES);
    const uint8_t* list = Sec(SHAPE_SECTION_TEXTURELIST);
    Bytes textureBody;
    PutU16(textureBody, 0);
    int32_t texturesCopied = 0;
    for (int32_t i = 0; textures && i < Count(textures); ++i) {
        const uint8_t* e = textures + kSectionRecords + T_SHAPETEXTURE::kSize * i;
        if (e + T_SHAPETEXTURE::kSize > textures + SecLength(textures)) break;
        const int32_t number = LoadU16(e, T_SHAPETEXTURE::kFacet);
        if (number >= kFacetSelectionSlots || newNumber[size_t(number)] == 0) continue;
        const size_t at = textureBody.size();
        textureBody.insert(textureBody.end(), e, e + T_SHAPETEXTURE::kSize);
        StoreU16(textureBody.data(), at + T_SHAPETEXTURE::kFacet, uint16_t(newNumber[size_t(number)]));
        ++texturesCopied;
    }
    StoreU16(textureBody.data(), 0, uint16_t(texturesCopied));
    Bytes listBody;
    if (texturesCopied > 0) {
        // Entry 0 of the list is a filler word, so the count starts at 1 and the first image gets
        // index 1.
        PutU16(listBody, 1);
        PutU16(listBody, 0);
        // The smaller of the count word and the number of words that really fit in the section.
        const int32_t listCount = list ? std::min<int32_t>(Count(list), (SecLength(list) - kSectionRecords) / 2) : 0;
        for (int32_t i = 1; i < listCount; ++i) {
            bool used = false;
            for (int32_t t = 0; t < texturesCopied; ++t) {
                uint8_t* e = textureBody.data() + 2 + T_SHAPETEXTURE::kSize * t;
                // Entries are rewritten while being searched, which works because a new index is
                // never above the old index i that it replaces, and i only rises. With images 3
                // and 5 in use, 3 becomes 1 and 5 becomes 2; neither result can match a later i.
                if (LoadU16(e, T_SHAPETEXTURE::kListIndex) != i) continue;
                if (!used) {
                    PutU16(listBody, LoadU16(list, size_t(kSectionRecords + 2 * i)));
                    StoreU16(listBody.data(), 0, uint16_t(LoadU16(listBody.data(), 0) + 1));
                    used = true;
                }
                const uint16_t index = uint16_t(LoadU16(listBody.data(), 0) - 1);
                StoreU16(e, T_SHAPETEXTURE::kListIndex, index);
                StoreU16(e, T_SHAPETEXTURE::kSecondSet, index);
            }
        }
    }
    // Colours at the old facet numbers, in copy order.
    const uint8_t* colours = Sec(SHAPE_SECTION_COLOURS);
    Bytes colourBody;
    for (const uint8_t* f : copied) {
        const int32_t number = LoadU16(f, T_SHAPEFACET::kNumber);
        // The colour of facet n is byte n - 1 of the section data, so facet 7 needs at least seven
        // bytes. A facet beyond the stored bytes gets colour 0.
        const bool have = colours && number >= 1 && T_SHAPESECTION::kData + number <= SecLength(colours);
        colourBody.push_back(have ? colours[T_SHAPESECTION::kData + number - 1] : 0);
    }
    Bytes out;
    // The points, edges and facets sections are written even when they hold no records, as
    // PasteShapeFragment refuses a fragment that lacks one. The image list is left out when no
    // texture was copied.
    PutSection(out, SHAPE_SECTION_FACETS, facetBody);
    PutSection(out, SHAPE_SECTION_TEXTURES, textureBody);
    if (texturesCopied > 0) PutSection(out, SHAPE_SECTION_TEXTURELIST, listBody);
    PutSection(out, SHAPE_SECTION_COLOURS, colourBody);
    PutSection(out, SHAPE_SECTION_EDGES, edgeBody);
    PutSection(out, SHAPE_SECTION_POINTS, pointBody);
    PutU16(out, 0xFFFF);
    auto* block = static_cast<uint8_t*>(AllocMemory(int32_t(out.size())));
    if (!block) return nullptr;
    std::memcpy(block, out.data(), out.size());
    return block;
}

// Checks the whole fragment before touching the buffer, then appends its parts with shifted
// numbers. Returns false with the shape unchanged on failure; a malformed fragment is refused
// without a message, while limits and differing cell counts are reported. The fragment itself is
// not written to, so it can be pasted again.
bool PasteShapeFragment(const uint8_t* fragment) {
    Fragment frag;
    if (!fragment || !ReadFragment(fragment, &frag)) return false;
    const uint8_t* fPoints = frag.sections[SHAPE_SECTION_POINTS];
    const uint8_t* fEdges = frag.sections[SHAPE_SECTION_EDGES];
    const uint8_t* fFacets = frag.sections[SHAPE_SECTION_FACETS];
    const uint8_t* fColours = frag.sections[SHAPE_SECTION_COLOURS];
    const uint8_t* fTextures = frag.sections[SHAPE_SECTION_TEXTURES];
    const uint8_t* fList = frag.sections[SHAPE_SECTION_TEXTURELIST];
    if (!fPoints || !fEdges || !fFacets || SecLength(fPoints) < kPointsFirst || SecLength(fEdges) < kSectionRecords ||
        SecLength(fFacets) < kSectionRecords)
        return false;
    const int32_t pointCount = ShapeStoredPointCount();
    const int32_t edgeCount = Count(Sec(SHAPE_SECTION_EDGES));
    // Both counts cover stored records only; the eight corners are not part of them.
    if (LoadU16(fPoints, kPointsCount) + pointCount > kMaxShapePoints || Count(fEdges) + edgeCount > kMaxShapeEdges) {
        Alert(Msg(MSG_SHAPE_FRAGMENT_TOO_BIG));
        return false;
    }
    const int32_t cells = Cells(Sec(SHAPE_SECTION_POINTS));
    // Dynamic records are as long as their section's cell count makes them, so records with
    // another count could not be walked once they stood in this section.
    if (Cells(fPoints) != cells) {
        Alert(kFragmentCellsDiffer);
        return false;
    }
    // Every record must lie whole in its section.
    const int32_t fragPoints = LoadU16(fPoints, kPointsCount);
    int32_t pointBytes = 0;
    // Each round only makes sure that the kind word can be read. Whether the last record also ends
    // inside the section is settled by the comparison after the loops.
    for (int32_t i = 0; i < fragPoints; ++i) {
        if (kPointsFirst + pointBytes + 2 > SecLength(fPoints)) return false;
        pointBytes += RecordBytes(fPoints + kPointsFirst + pointBytes, cells);
    }
    const int32_t edgeBytes = Count(fEdges) * T_SHAPEEDGE::kSize;
    int32_t facetBytes = 0;
    for (int32_t i = 0; i < Count(fFacets); ++i) {
        if (kSectionRecords + facetBytes + T_SHAPEFACET::kEdgeRefs > SecLength(fFacets)) return false;
        facetBytes += T_SHAPEFACET::Size(fFacets[kSectionRecords + facetBytes]);
    }
    const int32_t textureCount = fTextures ? Count(fTextures) : 0;
    if (kPointsFirst + pointBytes > SecLength(fPoints) || kSectionRecords + edgeBytes > SecLength(fEdges) ||
        kSectionRecords + facetBytes > SecLength(fFacets) ||
        (fTextures && kSectionRecords + textureCount * T_SHAPETEXTURE::kSize > SecLength(fTextures)))
        return false;
    // The whole paste must fit the buffer.
    if (gShapeEditUsed + frag.length + Count(fFacets) + 64 > kShapeEditBufferSize) {
        Alert(Msg(MSG_SHAPE_TOO_LONG));
        return false;
    }
    // The offsets d, c and edgeCount must be taken before anything is appended, or they would
    // include the pasted records. With 12 stored points the shape uses 8 to 19, and point 8 of the
    // fragment becomes 20. With highest facet number 5, facet 1 becomes 6.
    const int32_t d = ShapeHighestFacetNumber();
    const int32_t c = pointCount;
    // The copy that a failed paste is restored from; it has to be taken before the first
    // insertion.
    const Bytes before(gShapeEditBuffer, gShapeEditBuffer + gShapeEditUsed);
    JournalShapeBufferBefore();
    // Points: bases above the corners move past the shape's points.
    Bytes points(fPoints + kPointsFirst, fPoints + kPointsFirst + pointBytes);
    for (size_t at = 0; at < points.size();) {
        uint8_t* r = points.data() + at;
        ForEachBase(r, cells, [&](uint8_t* w) {
            if (LoadI16(w, 0) > 7) StoreI16(w, 0, int16_t(LoadI16(w, 0) + c));
        });
        at += size_t(RecordBytes(r, cells));
    }
    // The loop goes through the records word by word and shifts every value above 7, so an edge
    // record must consist of point numbers alone.
    Bytes edges(fEdges + kSectionRecords, fEdges + kSectionRecords + edgeBytes);
    for (size_t at = 0; at < edges.size(); at += 2)
        if (LoadU16(edges.data(), at) > 7) StoreU16(edges.data(), at, uint16_t(LoadU16(edges.data(), at) + c));
    Bytes facets(fFacets + kSectionRecords, fFacets + kSectionRecords + facetBytes);
    for (size_t at = 0; at < facets.size();) {
        uint8_t* f = facets.data() + at;
        const int32_t n = f[T_SHAPEFACET::kVertexCount];
        StoreU16(f, T_SHAPEFACET::kNumber, uint16_t(LoadU16(f, T_SHAPEFACET::kNumber) + d));
        if (!MeshHead(f))
            for (int32_t k = 0; k < n; ++k) {
                // Index and direction bit are taken apart so that the addition cannot carry into
                // the bit. With 30 edges in the shape, reference 2 reversed becomes 32 reversed.
                const uint16_t ref = LoadU16(f, size_t(T_SHAPEFACET::kEdgeRefs + 2 * k));
                StoreU16(f, size_t(T_SHAPEFACET::kEdgeRefs + 2 * k),
                         uint16_t((ref & kEdgeRefReversed) | (((ref & kEdgeRefIndex) + edgeCount) & kEdgeRefIndex)));
            }
        at += size_t(T_SHAPEFACET::Size(n));
    }
    // The first failure stops the chain and leaves the earlier sections already extended; the
    // restore further down takes care of that.
    bool done = AppendRecords(SHAPE_SECTION_POINTS, points.data(), int32_t(points.size()), fragPoints) &&
                AppendRecords(SHAPE_SECTION_EDGES, edges.data(), int32_t(edges.size()), Count(fEdges)) &&
                AppendRecords(SHAPE_SECTION_FACETS, facets.data(), int32_t(facets.size()), Count(fFacets));
    // Colours: the section holds exactly the bytes up to the last pasted facet.
    if (done) {
        uint8_t* col = Sec(SHAPE_SECTION_COLOURS);
        const int32_t have = SecLength(col) - T_SHAPESECTION::kData;
        const int32_t want = d + Count(fFacets);
        // Zeros fill the gap when the section was shorter than d. With d = 5, three stored bytes
        // and two pasted facets, bytes 0 to 2 are kept, 3 and 4 become 0, and 5 and 6 take the
        // fragment's colours. Colour i belongs to facet i + 1 of the fragment, the numbering
        // CopySelectedFacets gives.
        Bytes bytes(size_t(want), 0);
        std::memcpy(bytes.data(), col + T_SHAPESECTION::kData, size_t(std::min(have, want)));
        const int32_t given = fColours ? SecLength(fColours) - T_SHAPESECTION::kData : 0;
        for (int32_t i = 0; i < Count(fFacets) && i < given; ++i) bytes[size_t(d + i)] = fColours[T_SHAPESECTION::kData + i];
        done = ReplaceShapeBufferBytes(col + T_SHAPESECTION::kData, want, have, bytes.data());
        if (done) {
            StoreU16(col, T_SHAPESECTION::kLength, uint16_t(T_SHAPESECTION::kData + want));
            IndexCurrentShapeSections();
        }
    }
    // Textures: facet numbers past d; list indexes through the shape's list.
    const int32_t t = Count(Sec(SHAPE_SECTION_TEXTURES));
    if (done && textureCount > 0) {
        Bytes entries(fTextures + kSectionRecords, fTextures + kSectionRecords + textureCount * T_SHAPETEXTURE::kSize);
        const int32_t fragList = fList ? std::min<int32_t>(Count(fList), (SecLength(fList) - kSectionRecords) / 2) : 0;
        // Maps list indexes of the fragment to those of the shape. Slot 0 stays 0, and the size is
        // at least 1 so that it exists even without a list.
        std::vector<int32_t> toShape(size_t(std::max(fragList, 1)), 0);
        for (int32_t i = 1; i < fragList && done; ++i) {
            const uint16_t image = LoadU16(fList, size_t(kSectionRecords + 2 * i));
            // Fetched anew for each image, as the previous round may have lengthened the list.
            uint8_t* list = Sec(SHAPE_SECTION_TEXTURELIST);
            const int32_t n = std::min<int32_t>(Count(list), (SecLength(list) - kSectionRecords) / 2);
            int32_t found = 0;
            for (int32_t j = 1; j < n && !found; ++j)
                if (LoadU16(list, size_t(kSectionRecords + 2 * j)) == image) found = j;
            // An image already in the shape's list is shared. A new one lands behind the n present
            // entries, so its index is n: with four entries, 0 to 3, it gets 4.
            if (!found) {
                uint8_t word[2];
                StoreU16(word, 0, image);
                done = AppendRecords(SHAPE_SECTION_TEXTURELIST, word, 2, 1);
                found = n;
            }
            toShape[size_t(i)] = found;
        }
        for (int32_t k = 0; k < textureCount; ++k) {
            uint8_t* e = entries.data() + T_SHAPETEXTURE::kSize * k;
            StoreU16(e, T_SHAPETEXTURE::kFacet, uint16_t(LoadU16(e, T_SHAPETEXTURE::kFacet) + d));
            const int32_t i = LoadU16(e, T_SHAPETEXTURE::kListIndex);
            // An index beyond the fragment's list falls back to entry 0.
            const uint16_t index = uint16_t(i < fragList ? toShape[size_t(i)] : 0);
            StoreU16(e, T_SHAPETEXTURE::kListIndex, index);
            StoreU16(e, T_SHAPETEXTURE::kSecondSet, index);
        }
        done = done && AppendRecords(SHAPE_SECTION_TEXTURES, entries.data(), int32_t(entries.size()), textureCount);
    }
    (void)t;
    if (!done) {
        // A section ran out of room half way: the shape goes back as it was.
        std::memcpy(gShapeEditBuffer, before.data(), before.size());
        // The used length and the section index must go back together with the bytes, since both
        // still describe the half-extended shape.
        gShapeEditUsed = int32_t(before.size());
        IndexCurrentShapeSections();
        Alert(Msg(MSG_SHAPE_TOO_LONG));
    }
    // Runs after a failed paste too, so that the JournalShapeBufferBefore call above always gets
    // its counterpart; the buffer then holds the restored shape.
    JournalShapeBufferAfter();
    if (done) gShapeEditModified = 1;
    return done;
}
