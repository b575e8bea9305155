// The shape editor's edit buffer: the shape under edit is copied out of the
// shape chunk into gShapeEditBuffer (kShapeEditBufferSize bytes, one T_SHAPE
// ended by its -1 mark, gShapeEditUsed bytes in use), every command works on
// that copy, and the commit writes it back with a tidy: edges no facet uses,
// empty sections and stale colour and texture data are dropped.
//
// While the buffer is in use, the shape's entries of the shape index and the
// attribute slots 1, 10, 23, 26 and 28 of the object under edit point into it
// (IndexCurrentShapeSections, after every change of the buffer's layout).
#pragma once

#include <cstdint>

#include "engine/core/message_numbers.h"

// The length the shape had in the chunk when it was copied (sections and end
// mark); the commit replaces exactly that many bytes.
extern int32_t gShapeStoredLength;
// The shape number the buffer was copied from (-1 .. 4999).
extern int32_t gShapeEditNumber;


// Loads the shape of gSelectedObject into the buffer. A stored shape with
// 2041 or more points, 2049 or more edges or longer than 499,900 bytes gives
// its alert (OK) and an empty buffer; the chunk keeps the stored shape. The
// sections the shape lacks are added in their empty forms. With recordUndo
// the old and new buffer, the object's box size and the name are journalled.
void CopyShapeToEditBuffer(int32_t recordUndo);
// Writes the buffer back in place of the stored shape after the tidy, names
// the slot and copies the shape in again. When the chunk cannot grow the
// commit stops (out-of-memory alert, gOutOfMemoryFlag); the buffer keeps the
// tidied shape and the chunk its old one.
void CommitShapeEditBuffer();

// Names slot n (0..4999) in the chunk's name table, creating the table and
// the slot's name group when missing; the group and the record are journalled.
void WriteShapeSlotName(int32_t n, const char* name);

// Removes edge e: references above e move down, facets that use it go
// (journalling off around them). No undo record of its own: callers journal
// the whole buffer first.
void DeleteShapeEdge(int32_t e);
// Removes a facet record (its 4 + 2n bytes journalled); a mesh group that
// held it shrinks to (a x b - 1, 1).
void DeleteShapeFacet(uint8_t* facet);
// Deletes the selected points (corners are only unselected), the edges and
// facets that use them, and geometric points built on them; the numbers
// above each deleted point move down in the edges, the geometric points and
// the selection and display arrays. No undo record of its own: callers
// journal the whole buffer before and after.
void DeleteSelectedPoints();
// Journals every selected point from 8 up before a move.
void SaveSelectedPointsForUndo();
// Moves the selected points of the selection head's kind in the current cell:
// relative points by the step in object units, absolute ones by the step,
// geometric ones one geometric step along their line by the sign of dy (a
// step whose multiplier would not fit its byte leaves the point).
void MoveSelectedPoints(int32_t dx, int32_t dy, int32_t dz);

// Replaces oldLen bytes at `at` (inside the used part) by newLen bytes from
// src, or zeros when src is null; false when the buffer has no room (nothing
// changed). Callers fix the section's length and count words and re-index.
bool ReplaceShapeBufferBytes(uint8_t* at, int32_t newLen, int32_t oldLen, const uint8_t* src);
// The highest facet number of the shape under edit (0 without facets).
int32_t ShapeHighestFacetNumber();
// The whole buffer journalled around a change that moves its sections: the
// bytes before (an open step is the caller's), and the bytes after.
void JournalShapeBufferBefore();
void JournalShapeBufferAfter();
// The cells the editor shows (the edit object's animation record and the
// current cell) journalled before a change of them, so that an undo shows
// the cell it showed before.
void JournalShownCells();

// Left, right, top, bottom, the corner lists and the aspect of gCurrentView
// from its half sizes and centre.
void SetViewRectFromHalfSizes();
