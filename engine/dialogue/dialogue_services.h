// The services of the in-world dialogue system that the engine core, storage,
// run-time, script code and device libraries call: run a dialogue by name,
// find a dialogue resource, read and write the items of a dialogue by item
// number and attribute selector, enable and disable the items of the editors'
// shared menus, and name the key bound to a command.
//
// Attribute selectors (script and device interface) and what they reach:
//   1..7 slots 1..7; 8 slot 10; 9, 11 slot 11; 10, 68, 69, 70 slot 9;
//   12 slot 8; 17 the first-child link; 18 the next-sibling link (links
//   read and written as 255 for -1); 36 slot 14; 48, 49, 59 slot 12;
//   50, 56, 57, 58 slot 13; others reach nothing (read 0, write nothing).
//
// Editor menu state record (RefreshEditorMenus): 28 bytes, nonzero = enabled:
//   0..13 "MENU_FILE" items 1..14, 14..17 "MENU_KMX" items 1..4,
//   18..27 "MENU_OTHER" items 1..10.
#pragma once

#include <cstdint>

#include "engine/core_upcalls.h"
#include "engine/shell_services.h"
#include "engine/dialogue/manager.h"
#include "engine/dialogue/resource_convert.h"
#include "engine/dialogue/resources.h"
#include "engine/dialogue/run_dialogue.h"

// A dialogue's OK and Cancel are the engine's alert results.
constexpr uint32_t kDialogueOk = RESULT_OK;
constexpr uint32_t kDialogueCancel = RESULT_CANCEL;
constexpr int32_t kDialogueNothing = -1;

// The modifier bits of the last input a dialogue poll took (bits 0-1 the
// pointer buttons); bit 0x02 also makes the world editor's next tool command
// take its variant.
extern uint8_t gLastInputModifiers;
// 1 while the dialogue system's error reporting is suppressed.
extern int32_t gDialogueQuiet;
extern int32_t gDialogueRedraw;
// Set while a dialogue run keeps the input to itself (the shell is blocked).
extern int32_t gDialogueInputSuspended;

// Runs the named dialogue, menu or toolbox (RunDialogueByName, run_dialogue.h);
// the empty name polls the open ones. The caller hands the dialogue its data
// block with SetDialogueData (the block and the bytes its slots may reach):
// the slots of a block set without its reach read 0 and write nothing.
int32_t RunDialogue(const char* name);
int32_t RunDialogueAtPointer(const char* name);

// Root item of the named dialogue in the world resources, then the system
// resources; null when there is none.
uint8_t* FindDialogueByName(const char* name);

// The dialogue the accessors without a dialogue argument work on (null until
// VU2_FindDial selects one).
extern uint8_t* gCurrentDial;
// Selects the named dialogue's root (null when not found) and returns it.
uint8_t* VU2_FindDial(const char* name);
// Forgets the selection (after a resource block changed).
void ClearPendingDialogueSelection();
// Slot 1..14 of a selector, -2 the first-child link, -1 the next-sibling
// link, 0 not mapped.
int32_t DialSelectorToSlot(int32_t selector);
// The accessors on gCurrentDial. With no dialogue selected they are an
// internal error ("No dialog selected via VU2_FindDial", status 255); an
// absent item or an unmapped selector gives 0 and changes nothing.
uint32_t GetCurrentDialItemValue(int32_t item, int32_t selector);
// A slot's SetDialValue result; for a link the stored value (255 for -1).
uint32_t SetCurrentDialItemValue(int32_t item, int32_t selector, uint32_t value);
uint32_t GetCurrentDialItemFlags(int32_t item);
int32_t SetCurrentDialItemFlags(int32_t item, uint32_t flags);
// The same on the given dialogue; the selection is kept.
uint32_t GetDialItemValue(uint8_t* dialogue, int32_t item, int32_t selector);
uint32_t SetDialItemValue(uint8_t* dialogue, int32_t item, int32_t selector, uint32_t value);
uint32_t GetDialItemFlags(uint8_t* dialogue, int32_t item);
int32_t SetDialItemFlagsWord(uint8_t* dialogue, int32_t item, uint32_t flags);
// Slot 5 |= bits / &= ~bits; the new value (0 when the item is absent).
uint32_t SetDialItemFlags(uint8_t* dialogue, int32_t item, uint32_t bits);
uint32_t ClearDialItemFlags(uint8_t* dialogue, int32_t item, uint32_t bits);

// A value slot (1..19) of an item by number, past the selectors: the script
// `dialog` built-in and the debugger place the caret and selection of a text
// page through its slots 17..19 (selectors 17 and 18 are the item tree's
// links). 0 when the item is absent or the slot outside 1..19; the write
// gives SetDialValue's result.
uint32_t GetDialItemSlot(uint8_t* dialogue, int32_t item, int32_t slot);
int32_t SetDialItemSlot(uint8_t* dialogue, int32_t item, int32_t slot, int32_t value);

constexpr int32_t kEditorMenuStateSize = 28;
// Enables and disables the items of the three shared menus by the record; a
// menu that is not found is skipped.
void RefreshEditorMenus(const uint8_t* record);
// "Shift+", "Ctrl+" or "Alt+" and the key bound to the code in the key table
// (a letter in upper case, the Enter key's name, or a named key); empty when
// the code is 0 or not bound. A shared buffer, valid until the next call.
const char* KeyBindingText(uint32_t code);

// ConvertResourceFile (resource_convert.h) converts an old-form resource
// chunk ("RSRC", version below 4) into the current form in a new block.
// Number of dialogue blocks of a resource chunk of `used` bytes, after the
// whole check of VerifyResourceBlock; -1 with gMessageText naming the fault.
int16_t CountResourceDialogues(const uint8_t* block, int32_t used);

// The routine behind service cell 407: returns 0.
int32_t DialogueNullService();
