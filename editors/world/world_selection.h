// Choosing the current object and acting on it as a whole: selecting at the
// pointer or by name, moving through the hierarchy, naming, deleting with the
// subtree (one undo step each), and the play options of the editor's redraw.
//
// The world's typed-record list (gWorldRecordList, engine/core/config.h):
// first the world-level records {int16 kind, uint16 length with the 4-byte
// head, payload} up to an int16 -1; then one group of numbered records per
// object that has any, each group ended by 0xFFFF; the list ends with a
// second 0xFFFF. An object's name record (kind 0), also the data block of
// EDIT_W_OBJNAM:
//   +0  int16    kind 0
//   +2  uint16   length 38
//   +4  int16    object number
//   +6  char[32] name, NUL-padded (Rename keeps at most 31 characters)
//
// The data block of EDIT_W_UPFLAGS: +0 settings byte 18 (play options,
// world_editor.h PLAYOPT_), +1 settings byte 19 (non-zero: the decompiler
// prints object references as numbers).
//
// While gKplObjectCall is set (a script's built-in runs the delete), no
// dialogue or alert is shown, nothing is recorded for undo and the results go
// onto the script's value stack instead.
#pragma once

#include <cstdint>
#include <vector>

#include "editors/world/world_codes.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/pick_lists.h"

// ---- stored layout ---------------------------------------------------------------------------
enum : int32_t {
    OBJNAMEREC_KIND = 0,    // int16, 0
    OBJNAMEREC_LENGTH = 2,  // uint16, 38
    OBJNAMEREC_NUMBER = 4,  // int16
    OBJNAMEREC_NAME = 6,    // char[32]
    kObjectNameRecordSize = 38,
    kObjectNameChars = 32,
    kObjectNameKept = 31,  // characters a rename keeps
};
enum : int32_t {
    UPFLAGS_PLAY_OPTIONS = 0,
    UPFLAGS_OBJECT_NUMBERS = 1,
    kUpFlagsBlockSize = 2,
};
// The undo step codes of a rename and a delete.
constexpr int32_t kRenameStepCode = 28;

// ---- state -----------------------------------------------------------------------------------
extern int32_t gSelectListMode;       // the Select By Name list's mode for one call (1 otherwise)
extern int16_t gLightProgressCount;   // objects still to delete or copy in the running command
// A script's built-in or a device service runs the command (see the head);
// the copy and creation workers keep quiet the same way.
extern uint8_t gKplObjectCall;

// ---- selection -------------------------------------------------------------------------------
// Only while the main pointer button is down: the object under the pointer
// becomes current (nothing happens over nothing or the root); while texture
// manipulation is on, the selection stays when it is that object or one of
// its ancestors. When the drag object changed the view is redrawn and the
// command waits for the button to come up.
void WorldCmd_SelectAtPointer();
// Select By Name: the list of named objects (only the display filter's, in
// its order, while one is in force), with the current object preselected.
// A chosen named entry becomes current (a number without an object: the
// no-current-object alert and none); nothing chosen leaves -1 (the list gave
// nothing) or -2 (an entry without a name) for the dispatcher.
void WorldCmd_Select();
// Runs Select By Name starting on `start` in list mode `mode` and returns
// the chosen number; the current object and the list mode are put back.
int16_t ChooseObjectByName(int16_t start, int32_t mode);
// The name list: one entry per object name record {name, number, 0}, ended
// by an entry with a null text. Empty when the world has no record list.
std::vector<T_PICKENTRY> BuildObjectNameList();

// ---- navigation ------------------------------------------------------------------------------
// Each needs a current object (else the no-current-object alert); where
// there is no object to move to nothing happens.
void WorldCmd_Child();
void WorldCmd_Parent();
void WorldCmd_NextSibling();
void WorldCmd_PreviousSibling();

// ---- naming ----------------------------------------------------------------------------------
// Names the current object through EDIT_W_OBJNAM: a name another object has
// already is refused (message 2591) and the dialogue runs again; Cancel or
// an unchanged name changes nothing. One undo step (code 28). An object
// without a name gets its record as a group of its own before every other
// object group (a world without a record list gets an empty one first).
void WorldCmd_Rename();
// The name record of object n, or null.
uint8_t* FindObjectNameRecord(int16_t n);
// The object whose name record holds exactly `name` (case-sensitive), or -1.
int16_t FindObjectByName(const char* name);

// ---- deletion --------------------------------------------------------------------------------
// Deletes the current object with its subtree: no current object or the
// root gives an alert (a script gets 0); more than one object asks first
// (unless the code is WORLDCMD_DELETE_UNCONFIRMED); the journal must have
// room or the user must agree to go on without undo. One undo step (code
// 26); the result is shown on the prompt line; nothing is current afterwards.
void WorldCmd_Delete();
// Deletes the object at `header` with its subtree, children first, and
// returns the number of objects deleted. Records each change for undo unless
// gKplObjectCall is set. When the user's current viewpoint is attached to a
// deleted object its camera offsets are taken over first (function code 111).
int32_t DeleteSubtree(uint8_t* header);

// ---- play options ----------------------------------------------------------------------------
void WorldCmd_PlayOptions();
void WorldCmd_Play();
// Settings > Debug Options...: the debugger's options dialogue on a copy of
// its flags, kept on OK.
void WorldCmd_DebugOptions();
void WorldCmd_DecompileNumbers();
void WorldCmd_DecompileNames();
