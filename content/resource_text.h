// The text form of dialogue resources: a compiler from readable source files
// to a "RESC" chunk, and a decompiler back to the same form. Decompiling a
// chunk and compiling the text gives the same bytes again.
//
// The text form, one dialogue block per "dialogue" line:
//
//   # a comment runs to the end of the line
//   dialogue ALERT_QUIT dialog            # name (1..19 characters) and root type
//       rect centre centre 180 60         # slots 1-4: x y width height
//       flags raise                       # root slot 12, the dialogue flags
//       escape cancel                     # root slot 8, the result on Escape
//       item 1 text                       # an item: its number and type
//           rect 8 8 -8 12
//           label "Quit the program?"
//       item 2 text
//           rect -60 -20 54 15
//           style active|default|frame-button
//           label "&OK"                   # '&' before the hot key (here O)
//           action ok
//
// Items nest by indentation (spaces only): an item's first nested item is its
// first child and the items nested beside it are its siblings, in order. The
// TAB ring runs through the items whose style has "active", in file order
// (the root names the first and the last); every item redraws itself; the hot
// key is the letter after the label's '&'. Each of these can be given
// explicitly: "child", "next", "tab-next", "tab-prev" (an item number or
// "none"), "redraw" (a number, "self" or "parent"), "hotkey" (a character, a
// number or "none").
//
// Slots are written by name ("x" .. "font", then the type's own names, or
// "slotN" for any slot 1..19), each with a value:
//   12  -3  0x58000001  active|default  scheme.button-bg  ok  centre
//                                  a Value integer (names and '|' of names)
//   1.5                            a Value float
//   "text"                         a Value text kept in the item's record
//   fixed 8 1.25                   a Value fixed-point number, 8 fraction bits
//   null [TYPE]                    a Null slot
//   buffer TYPE OFFSET [bits START WIDTH]   a field of the data block
//   bufptr TYPE OFFSET [bits START WIDTH]   a field through the block's pointer
//   raw FLAGS VALUE                the two words as they stand
// with "readonly" and "unsigned" before the value where wanted. TYPE is int,
// float, text, fixedN (N fraction bits, 1..16), untyped or typeN (0..31).
// "slots N" sets how many slots the record holds (the type's count
// otherwise), "length N" pads the record with zeros, and "tail HEX..." gives
// the bytes after the slots as they stand (texts are then raw slots).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "content/content_chunks.h"

struct ResourceSource {
    std::string name;  // for error messages
    std::string text;
};

// Compiles the sources, in order, into a whole "RESC" chunk (header included).
// False with `error` = "name:line: what is wrong" at the first fault.
bool CompileResources(const std::vector<ResourceSource>& sources, Bytes* chunk, std::string* error);

// The text form of a "RESC" chunk of `used` bytes (header included). False
// with `error` set when the engine would refuse the chunk.
bool DecompileResources(const uint8_t* chunk, int32_t used, std::string* text, std::string* error);
