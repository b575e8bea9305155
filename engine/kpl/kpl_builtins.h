// What the built-in functions of the script language share: the step by which
// object built-ins reach an object, the references they hand out to engine
// fields, and the installers that put each family of built-ins into the
// opcode table.
//
// A built-in is a handler of the opcode table (kpl_interpreter.h): it pops
// its arguments (the last argument on top), works, pushes at most one result
// and reports failures in gKplStatus. A reference to a stored field carries
// the tag 0x40 + storage code (KPLSTORE), plus 0x20 when it may be assigned,
// plus 0x08 for unsigned storage; a missing target gives a null reference
// (the same tag, value 0), through which reads give 0 and writes do nothing.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/fixed_math.h"
#include "engine/kpl/kpl_interpreter.h"
#include "engine/kpl/kpl_local.h"

// Reference tags of engine fields.
enum : int16_t {
    KPLREF_RW_CHAR = 0x60,
    KPLREF_RO_CHAR = 0x40,
    KPLREF_RW_UCHAR = 0x68,
    KPLREF_RO_UCHAR = 0x48,
    KPLREF_RW_SHORT = 0x61,
    KPLREF_RO_SHORT = 0x41,
    KPLREF_RW_USHORT = 0x69,
    KPLREF_RO_USHORT = 0x49,
    KPLREF_RW_ANGLE = 0x62,
    KPLREF_RO_ANGLE = 0x42,
    KPLREF_RW_LONG = 0x63,
    KPLREF_RO_LONG = 0x43,
    KPLREF_RW_FLOAT = 0x65,
    KPLREF_RO_OBJNUM = 0x46,
    KPLREF_STRING_VARIABLE = 0xE0,  // a writable variable holding a character pointer
    KPLREF_NULL_STRING_VARIABLE = 0xF0,
};
// A string result: a character pointer; the null string a string function
// answers when it finds nothing.
constexpr int16_t KPLTYPE_STRING = KPLTYPE_POINTER;
constexpr int16_t KPLTYPE_NULL_STRING = 0x50;

// ---- the object argument ----------------------------------------------------------------------
// Pops an object number and gives the object's attribute record of `type`
// (its header for type 0) when the number lies in 0..32699 and the object has
// such a record; else null. A missing object never ends the run; a value of
// another tag is a type error (-8) and also gives null, so nothing is done to
// the object its raw value would name.
uint8_t* ObjectArgument(int32_t type);
// The same, also giving the object number popped (-1 when it was no number
// of an object).
uint8_t* ObjectArgumentNumbered(int32_t type, int32_t* object);

// The value of an integer argument popped next to an object argument: as
// KplPopInt converts it when the object was found, else it must be an
// integer (tag 0) or the run ends with -8.
int32_t KplIntegerBeside(KplEntry e, bool objectFound);
// The object's centre (the pivot of its ROTATIONS record, else half its
// size, else 0, 0, 0 when there is no such object) in world coordinates, and
// the angles LocalToWorldPosition gives for its chain (may be null).
void KplWorldCentre(uint32_t object, int32_t p[3], ANGLE16 angles[3]);

// Whether the point (world coordinates) lies inside the object's box, edges
// included: the point is carried down the object's parent chain from the
// root, turned back by every ROTATIONS record on the way (about its pivot,
// halved while too long for the 16-bit rotation and doubled back after), and
// the box starts at the sum of the positions passed (a Movable object
// without rotations starts the sum again). False for a missing object.
bool KplPointInsideObject(const int64_t point[3], uint32_t object);

// ---- suspending ------------------------------------------------------------------------------------
// Suspends the program as waitf does, to go on at `continueAt` in the next
// frame; false with -17 when the run cannot keep a suspension (no resume
// block passed, or inside a call).
bool KplSuspendAt(const uint8_t* continueAt);

// ---- handing out references ---------------------------------------------------------------------
// Pushes a reference with `tag` to `size` bytes of engine data at `field`,
// made reachable for the rest of the run (writable when the tag has 0x20);
// a null field pushes the null reference of that tag.
void PushKplFieldReference(void* field, int32_t size, int16_t tag);
// Assigns the integer `value` through the reference `ref` (tag, value) the
// way `=` does: converted to the place's storage, checked against the places
// a script may write. A null reference stores nothing; a value that is no
// reference ends the run (-12, or -3 for a pointer that is not assignable).
void KplAssignInteger(int16_t refTag, int32_t ref, int32_t value);
// The same with a value of any tag (fixed degrees into an angle, ...).
void KplAssignValue(int16_t refTag, int32_t ref, int16_t valueTag, int32_t value);
// Pops n variable-reference arguments (the last on top) into refs[0..n-1] in
// source order. A value without both reference bits (0x60) ends the run with
// -8: false, and nothing may be assigned.
bool PopKplVariables(KplEntry* refs, int32_t n);
// Assigns the n values (of `tag`) through refs[0..n-1] in order, stopping at
// the first failure.
void KplAssignEach(const KplEntry* refs, const int32_t* values, int32_t n, int16_t tag);

// ---- stored records ------------------------------------------------------------------------------
// Pushes a reference with `tag` to the field at `offset` of an attribute
// record when the field lies whole inside the record's stated length; else,
// or for a null record, the null reference of that tag. Every reference into
// a stored record is handed out through this check.
void PushKplRecordField(uint8_t* record, int32_t offset, int16_t tag);
// The built-in of one object argument whose result is a reference to the
// field at `offset` of the object's record of `type`.
template <int32_t type, int32_t offset, int16_t tag>
void KplRecordFieldOp() {
    PushKplRecordField(ObjectArgument(type), offset, tag);
}
// Offset of entry n (counted from 1) of a record with a uint16 count at
// `countAt` and entries of `stride` bytes from `firstAt`; -1 when n is
// outside 1..count or the entry does not lie whole inside the record.
int32_t KplEntryOffset(const uint8_t* record, int32_t countAt, int32_t firstAt, int32_t stride, int32_t n);
// ---- text and bytes in program memory -------------------------------------------------------------
// Built-ins that read or write text or bytes through script pointers go
// through these, so that no read leaves its source and no write passes the
// end of its target.
// The text at script pointer `p`: its bytes up to the first NUL, or up to the
// end of the variable, buffer, field or code region holding `p` when no NUL
// comes before it. False with -12 (and an empty text) when `p` is null or
// reaches no place of the run.
bool KplReadText(Ref32 p, std::string* text);
// Writes `n` bytes at script pointer `p` when they lie whole inside one place
// the run may write (a variable, a buffer, a writable field). Otherwise
// nothing is written and the run ends with the status of the refused access:
// -3 when the bytes would reach code (a literal, or past a variable's end into
// the program) or a read-only field, -12 elsewhere. n <= 0 writes nothing.
bool KplWriteBytes(Ref32 p, const void* bytes, int32_t n);
// C's strncpy into the `n` bytes at script pointer `p`: the characters of
// `text` before its first NUL, at most n, then NULs to fill the n bytes.
// Checked like KplWriteBytes before anything is written (or made), so a
// count far past the place's end costs nothing. n <= 0 writes nothing.
bool KplWritePadded(Ref32 p, const std::string& text, int32_t n);
// Pops a string argument: a character pointer of any kind (a literal, a char
// array or pointer variable, a reference to one), null as 0; another tag
// ends the run with -8 and gives 0.
Ref32 PopKplString();

// ---- installers (called by InitKplOpcodeTable) ----------------------------------------------------
// Program control, flags, counters, the shared page, variables, other
// objects' programs and function codes (kpl_control_ops.cpp).
void InstallKplControlBuiltins(KplHandler* table);
// Time and date, object state bits, triggers and layers (kpl_state_ops.cpp).
void InstallKplStateBuiltins(KplHandler* table);
// Sounds (kpl_sound_ops.cpp).
void InstallKplSoundBuiltins(KplHandler* table);
// Positions, distances, the object tree and header fields (kpl_geometry_ops.cpp).
void InstallKplGeometryBuiltins(KplHandler* table);
// Facet colours, rotation, distance, angular-velocity, animation and dynamics
// fields, jumps and moves, frame events (kpl_attribute_ops.cpp).
void InstallKplAttributeBuiltins(KplHandler* table);
// Bends, speech bubbles, cuboids, initial size and position, textures and
// procedure parameters (kpl_bend_ops.cpp).
void InstallKplBendBuiltins(KplHandler* table);
// Light sources, ambient light and fog (kpl_light_ops.cpp).
void InstallKplLightBuiltins(KplHandler* table);
// Display state, the print window, the palette, instruments and the current
// view's camera (kpl_display_ops.cpp).
void InstallKplDisplayBuiltins(KplHandler* table);
// The current view as console or window, and drawing straight onto the
// screens (kpl_console_ops.cpp).
void InstallKplConsoleBuiltins(KplHandler* table);
// The C-style string functions (kpl_string_ops.cpp).
void InstallKplStringBuiltins(KplHandler* table);
// The file stream slots, the file selector, removing and renaming
// (kpl_file_ops.cpp). A stream slot holds a FILE*, or the link's stream
// when its mode flag is set.
constexpr int32_t kKplFileSlots = 8;
extern void* gKplFiles[kKplFileSlots];
extern uint8_t gKplFileModes[kKplFileSlots];
void InstallKplFileBuiltins(KplHandler* table);
// Closes every open slot (link streams through the link), empties the
// table and frees the block of the last `fsel` result; the world reset
// calls it.
void ResetKplFiles();
// Firing projectiles, shooting points, object texts, alerts and dialogues
// (kpl_fire_ops.cpp); this installer also installs the file built-ins.
void InstallKplFileAndFireBuiltins(KplHandler* table);
// Version and capability answers, object properties, graphics
// configurations, the horizon settings, autosounds and orientation
// arithmetic (kpl_query_ops.cpp).
void InstallKplQueryBuiltins(KplHandler* table);
// The DDE client and the shell's execute (kpl_dde_ops.cpp).
void InstallKplDdeBuiltins(KplHandler* table);
// The mouse, the motion fields, user messages, key bindings and the pointer
// (kpl_input_ops.cpp); it also installs the loading built-ins
// (kpl_loading_ops.cpp) and the user, floating-point, name, containment and
// shape-point built-ins (kpl_name_ops.cpp).
void InstallKplInputBuiltins(KplHandler* table);
void InstallKplLoadingBuiltins(KplHandler* table);
void InstallKplNameBuiltins(KplHandler* table);
// Making, copying and deleting objects through the world editor's workers
// (kpl_object_edit_ops.cpp).
void InstallKplObjectEditBuiltins(KplHandler* table);
// The shape built-ins (kpl_shape_ops.cpp): opcodes 608 to 639.
void InstallKplShapeBuiltins(KplHandler* table);

// ---- a world load asked for by a program ------------------------------------------------------------
// `loadkmx` does not replace the world under the running code: it checks the
// file, ends the run with -32768 and leaves the load pending. Whoever ran the
// program opens the world once the run has returned (the scheduler, mark
// functions); FinishKplWorldLoad (core_upcalls.h) does it and does nothing
// when no load is pending.
