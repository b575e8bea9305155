// The 2D layer: turns screen-space primitives into operations of the current
// display device. Polygon items of the drawing lists (dots, lines, polygons,
// ellipses), filled rectangles and text are drawn at once; the queued forms of
// rectangles and text go on display list 0. A device that fills polygons
// itself (screen flag 0x1) gets whole polygons; for the others polygons are
// scan-converted into the span list gSpanList and sent through the span
// operation (3).
//
// Polygon items are the drawing-list records of display.h (POLY_..., with
// vertices of gDrawListPointSize bytes {int16 x, int16 y, uint8 shade at +4,
// int32 extra value at +6}); a field that lies beyond the vertex size reads
// as 255 (shade) or 0 (extra value).
#pragma once

#include <cstdint>

#include "engine/run/display.h"

// The most vertices a polygon item can name (its count has 15 bits).
constexpr int32_t kMaxPolygonVertices = 0x7FFF;

// Draws one item of a polygon batch.
void DrawPolygonItem(const uint8_t* item);
// Fills a convex polygon.
void ScanConvertPolygon(const uint8_t* item);
// Fills an ellipse given by its centre, an axis point and the ratio of the
// second semi-axis (vertex 2's x / 32768).
void ScanConvertEllipse(const uint8_t* item);
// Adds one crossing to line y of the span list (x clamped to the view, y
// outside the view ignored; at most four crossings a line).
void AddSpanPoint(int32_t x, int32_t y);
// Fills a rectangle now (colour 0 draws nothing).
void FillRect2D(int16_t x0, int16_t y0, int16_t x1, int16_t y1, uint8_t colour);
// Queues a rectangle on display list 0 (kind 6, or 7 for the alternate state).
void QueueRect2D(int16_t x0, int16_t y0, int16_t x1, int16_t y1, uint8_t colour, uint8_t kind);
// Appends the view-rectangle corners met when going round the view border
// from the edge of the first point to the edge of the second as polygon
// vertices at `out`, counting them into gPolygonRecord; returns the position
// after them.
uint8_t* AppendViewCorners(int16_t x0, int16_t y0, int16_t x1, int16_t y1, uint8_t* out);
// Draws text now through display operation 5 (flags bit 0: the pointer is
// hidden while it draws).
void DrawText2D(int16_t x, int16_t y, uint8_t foreground, uint8_t background, int16_t font, int16_t count,
                int16_t format, uint8_t flags, const char* text);
// Queues the same text on display list 0; the text is copied at once.
void QueueText2D(int16_t x, int16_t y, uint8_t foreground, uint8_t background, int16_t font, int16_t count,
                 int16_t format, uint8_t flags, const char* text);
