// Drawing order: reorders the object entries of each sibling chain of
// drawing list 0 so that an object that may be hidden by another is drawn
// before it (painter's order), from eye-relative boxes, attachment records
// and the angular overlap of the boxes; children are sorted inside their
// parent's frame.
#pragma once

#include <cstdint>

#include "engine/core/arena.h"

#pragma pack(push, 1)
struct T_SORTRECORD {
    int32_t minX, maxX, minY, maxY, minZ, maxZ;  // relative to the eye, in the frame sorted
    Ref32 attachments;                           // the entry's kind-4 record, 0 = none
    int16_t object;                              // the entry's saved object number
    int16_t reserved;
};
#pragma pack(pop)
static_assert(sizeof(T_SORTRECORD) == 32, "sort record layout");

// Order flags of an entry (+22).
enum : int16_t {
    ORDER_DEPTH_RESOLVE = 4,
    ORDER_BY_DISTANCE = 8,
};

extern T_SORTRECORD* gSortRecords;  // engine block, grows by 80 records
extern int32_t gSortRecordCapacity;
extern uint8_t* gPlacedMarks;       // engine block, one byte per entry of the chain sorted (bit 0 = placed)
extern int32_t gPlacedMarkCapacity;
extern int32_t gSortEyeX, gSortEyeY, gSortEyeZ;
extern int16_t gSortAllForDepth;
extern int16_t gSortHintsPresent;

// Sorts drawing list 0 of the current view; returns the list (buffer 0's start).
uint8_t* SortDrawingList();
void SortEntryChain(uint8_t* first, uint8_t* parent);
// Bit 0: b must be drawn before a; bit 1: a and b need depth resolution.
int16_t CompareEntryOrder(uint8_t* a, uint8_t* b);
int16_t TestAngularOverlap(const T_SORTRECORD* a, const T_SORTRECORD* b);
int16_t PlaneAngularOverlap(int32_t a0, int32_t a1, int32_t c0, int32_t c1, int32_t b0, int32_t b1, int32_t d0,
                            int32_t d1);
int16_t BuildSortRecords(uint8_t* first);
void ComputeSortBox(int16_t object, uint8_t* header, T_SORTRECORD* record);
// The axis-aligned box, in the parent's frame, of the object's box {lo, lo +
// size} turned by the object's own rotation and moved by its position.
void RotatedBoxBounds(uint8_t* header, const int32_t lo[3], const int32_t size[3], int32_t mn[3], int32_t mx[3]);
void RestoreEntryNumbers(uint8_t* first, int32_t count);
