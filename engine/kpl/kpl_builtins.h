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

#include "engine/kpl/kpl_interpreter.h"

// Reference tags of engine fields.
enum : int16_t {
    KPLREF_RW_CHAR = 0x60,
    KPLREF_RW_UCHAR = 0x68,
    KPLREF_RO_UCHAR = 0x48,
    KPLREF_RW_SHORT = 0x61,
    KPLREF_RO_SHORT = 0x41,
    KPLREF_RW_LONG = 0x63,
    KPLREF_RO_LONG = 0x43,
};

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

// ---- installers (called by InitKplOpcodeTable) ----------------------------------------------------
// Program control, flags, counters, the shared page, variables, other
// objects' programs and function codes (kpl_control_ops.cpp).
void InstallKplControlBuiltins(KplHandler* table);
// Time and date, object state bits, triggers and layers (kpl_state_ops.cpp).
void InstallKplStateBuiltins(KplHandler* table);
// Sounds (kpl_sound_ops.cpp).
void InstallKplSoundBuiltins(KplHandler* table);
