// Taking a prepared list of objects and their shapes into the world as one
// undo step of the world editor (step code 24, create): the shapes go into
// the shape chunk after its last shape (their names with them), the objects
// under the root with fresh object numbers (their names into the world's
// record list). The drawing import and the paste of the clipboard's objects
// both come this way.
//
// The object list is laid out like a world chunk's object tree: a root
// header of `rootLength` bytes whose first-child link (OBJ_CHILD, relative to
// the root) leads to the top-level objects, then object runs back to back,
// each {68-byte header, attribute records, int16 -1}, their child and
// sibling links relative to the object. Shape numbers in the headers count
// from 0 in `shapeRuns` (-1: none). Object names are name groups
// {int16 0, int16 38, int16 number, char[32], int16 -1} keyed by the
// numbers in the list's headers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct T_OBJECTINSERT {
    const uint8_t* objects = nullptr;
    int32_t bytes = 0;
    int32_t rootLength = 0;
    std::vector<std::vector<uint8_t>> shapeRuns;  // each with its end mark
    std::vector<std::string> shapeNames;           // one per run
    std::vector<uint8_t> objectNames;              // 40-byte name groups
    // The headers name the world's shapes already: numbers below the world's
    // shapes stay, and the runs go in as the shapes that follow them.
    bool worldShapeNumbers = false;
};

// One object record of an object list: where it lies and how long it is.
struct T_LISTOBJECT {
    int32_t offset, length;
};

// Walks the objects of a list of `bytes` bytes after its root: each header's
// length, shape (below shapeCount, or -1) and links are checked against the
// list. Fills the objects in order and the top-level objects' offsets; false
// when anything is out of place.
bool CheckObjectList(const uint8_t* list, int32_t bytes, int32_t rootLength, int32_t shapeCount,
                     std::vector<T_LISTOBJECT>& objects, std::vector<int32_t>& topLevel);

// Takes the list into the world. 0 with the new top-level objects' numbers
// in *topLevel (when given), or -1 when the list is damaged, no numbers or
// shape slots are left, or the world cannot grow (an alert says which;
// nothing changed).
int32_t InsertObjectList(const T_OBJECTINSERT& in, std::vector<int16_t>* topLevel);
