// The 3D renderer's object walk: RenderView turns the world's object tree
// into drawing list 0 for the current view (one entry per drawn object, in
// tree order, each holding its facets' primitives, text and image items),
// with level of detail by distance instances, box culling and the editors'
// visual aids. Facet output is in facet_output.h, the drawing order in
// draw_order.h.
//
// Drawing list 0 lives in gDrawListBuffers[0]; every pointer field of its
// records (entry links, object headers, text and image pointers) holds a
// Ref32.
#pragma once

#include <cstdint>

#include "engine/core/engine_state.h"

// ---- drawing-list records ---------------------------------------------------------------------
// Entry head (T_DRAWLISTHDR, 24 bytes): the DLE_ offsets of fixed_math.h.
constexpr int32_t kDrawEntryHeadSize = 24;
// Record kinds inside an entry: {int16 kind, uint16 length, data}; -1 ends the entry.
enum : int16_t {
    DRAWREC_PRIMITIVES = 1,   // int16 count at +4, primitives from +6
    DRAWREC_TEXT = 2,         // T_TEXTREC (17 bytes) and the text
    DRAWREC_IMAGE = 3,        // T_IMAGEREC (22 bytes)
    DRAWREC_ATTACHMENTS = 4,  // int16 object numbers, bit 15 = host facet drawn facing
};
enum : int32_t {
    DRAWREC_KIND = 0,    // int16
    DRAWREC_LENGTH = 2,  // uint16, the head included
    DRAWREC_DATA = 4,
};
// A primitive section grows to at most this many bytes.
constexpr int32_t kMaxPrimitiveSection = 61440;
// Objects are left out once the list is this close to its end.
constexpr int32_t kDrawListMargin = 5000;
// Shapes with more points (corners included) or edges are not drawn.
constexpr int32_t kMaxRenderPoints = 2048;
constexpr int32_t kMaxRenderEdges = 2048;

// ---- per-object state ---------------------------------------------------------------------------
// The object being drawn (shared with the script interpreter, which defines it).
// gCurrentObjectNumber: engine_state.h
extern uint8_t* gCurrentAnimAttribute;  // the object's ANIMATIONS record or null
extern uint8_t* gCurrentBendAttribute;  // the object's BENDING record or null
// Running sum of the header positions down the parent chain.
extern int32_t gObjectOriginX, gObjectOriginY, gObjectOriginZ;
// Primitives output this frame.
extern int32_t gFacetCount;
// The object's shape while it is drawn: its first section, its edge records
// (behind the count word) and its facet section (at the count word); null
// when absent or dropped.
extern uint8_t* gCurrentShapeRecord;
extern int16_t* gCurrentShapeEdges;
extern uint8_t* gCurrentShapeFacets;
// The first section of `type` of a shape being drawn (null for a null
// shape); the walk ends at a negative type, a section shorter than its head,
// or after 64 sections, giving null.
const uint8_t* FindDrawnShapeSection(const uint8_t* shape, int16_t type);
// The entry being written and the flag telling that it holds extra items
// (decorations, bubbles, overlays) and so is kept even without primitives.
extern uint8_t* gCurrentDrawEntry;
extern int32_t gCurrentEntryExtraItems;
// Set once the "Drawing List too small!" warning was shown.
extern int32_t gDrawListWarningShown;
// Set while the view being rendered has left out something for want of room
// in drawing list 0 (an object, a facet, a text or an image item).
extern int32_t gDrawListCutShort;
// Notes that drawing list 0 had no room for what the renderer meant to write:
// RenderView then shows the warning (once while the program runs).
void NoteDrawListFull();

// ---- the walk ---------------------------------------------------------------------------------------
// Builds drawing list 0 for the current view (gCurrentView, the current
// display device); a device that renders whole views gets the tree instead and
// its result is returned. Returns 0 otherwise.
int32_t RenderView(uint8_t* root);
// Walks a sibling chain from `object`, writing entries at *writePtr; returns
// the number of entries made.
int16_t WalkObjects(uint8_t* object, uint8_t** writePtr, int16_t invisibleMode);
// The object the current user's viewpoint is attached to (0xFFFF none).
uint32_t CurrentViewpointObject();
// The distance instance of `header` to draw, or null.
uint8_t* SelectDistanceInstance(uint8_t* header);

// ---- per-object emitters ------------------------------------------------------------------------------
void AddSpeechBubble(uint8_t* entry);
void AddObjectDecorations(uint8_t* header, uint8_t* entry, int16_t invisibleMode);
// Built-in marker shapes for DrawMarkerShape.
enum : int32_t {
    MARKER_WIRE_BOX = 0,
    MARKER_EDITOR_BOX = 1,
};
// box: int32 origin x, y, z relative to the object, then size x, y, z.
void DrawMarkerShape(int32_t shape, const int32_t* box, uint8_t colour);
void DrawEditorBox(uint8_t* entry, const int32_t* box);
// The built-in shape of the drag handles (sections, then -1): facets numbered
// kHandleFacetBase + handle (edges 1-12, face corners 13-36, face centres
// 37-42); its colour section holds one colour per handle (68 bytes), the
// colours the handles are drawn in.
uint8_t* DragHandleShape();
// Draws the drag handles over `box` (as DrawMarkerShape) into the current
// entry.
void DrawDragHandles(const int32_t* box);
void AddShapeEditorOverlays();
// The shape editor's point tables the point marks follow, one entry per
// point number below kMarkedPointSlots (null outside the editor): the
// selection links (-1: not selected; a selected point is marked with a
// square in settings colour 21) and the shown bytes (0: hidden, no mark).
constexpr int32_t kMarkedPointSlots = 2048;
extern const int16_t* gMarkedPointLinks;
extern const uint8_t* gMarkedPointShown;
// line: {x0, y0, x1, y1} on screen.
void AddLinePrimitive(const int16_t* line, uint8_t colour);
void AddTextItem(int16_t x, int16_t y, uint8_t font, uint8_t colour, int16_t clipX, int16_t clipY, uint8_t flags,
                 uint8_t options, const char* text);
