// The services of the in-world dialogue system that the engine core, storage,
// run-time and script code call. Resources, value slots and the table of open
// dialogues are real (resources.h, manager.h); running a dialogue is not built
// yet, so running any dialogue answers Cancel (as for a missing resource), and
// the item accessors by selector find nothing.
#pragma once

#include <cstdint>

#include "engine/core_upcalls.h"
#include "engine/dialogue/manager.h"
#include "engine/dialogue/resources.h"

constexpr uint32_t kDialogueOk = 0x58000001;
constexpr uint32_t kDialogueCancel = 0x58000002;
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

// Runs the named dialogue, menu or toolbox once; the empty name polls the
// open ones. Cancel (0x58000002) for a missing resource, -1 when nothing was
// activated. The caller hands the dialogue its data block with
// SetDialogueData (the block and the bytes its slots may reach): the slots
// of a block set without its reach read 0 and write nothing.
int32_t RunDialogue(const char* name);
int32_t RunDialogueAtPointer(const char* name);
int32_t RunDialogueAtMouse(const char* name);

// Root item of the named dialogue in the world resources, then the system
// resources; null when there is none.
uint8_t* FindDialogueByName(const char* name);
uint32_t GetDialItemValue(uint8_t* dialogue, int32_t item, int32_t slot);
uint32_t GetDialItemFlags(uint8_t* dialogue, int32_t item);
uint32_t SetDialItemFlags(uint8_t* dialogue, int32_t item, uint32_t bits);
uint32_t ClearDialItemFlags(uint8_t* dialogue, int32_t item, uint32_t bits);
uint8_t* VU2_FindDial(const char* name);
uint32_t GetCurrentDialItemFlags(int32_t item);
void SetCurrentDialItemFlags(int32_t item, uint32_t flags);

void CloseActiveDialogueChain();
void ChainNextDialogue();
// Forgets the pending dialogue selection (after a resource block changed).
void ClearPendingDialogueSelection();

// T_CONVERTEDRESOURCE (engine/core_upcalls.h): the new block and its sizes.
// Converts an old-form resource chunk ("RSRC", version below 4) into the
// current form in a new block; null with gMessageText set to the reason.
T_CONVERTEDRESOURCE* ConvertResourceFile(const uint8_t* block, int32_t length);
// Number of dialogue blocks of a resource chunk of `used` bytes, after the
// whole check of VerifyResourceBlock; -1 with gMessageText naming the fault.
int16_t CountResourceDialogues(const uint8_t* block, int32_t used);

// An entry of a pick list; a list ends with an entry whose text is null.
struct T_PICKENTRY {
    const char* text;
    int32_t value;
    uint8_t flags;  // bit 0: hidden when the list flags have bit 2
};
// The pick list "EDIT_PICKLIST": the chosen entry or null.
void* PickFromList(void* listData, int32_t entries, int32_t flags, void* filter);
void* PickFromListWithDefault(void* listData, int32_t entries, int32_t flags, uint32_t preselected,
                              void* filter);

// The routine behind service cell 407: returns 0.
int32_t DialogueNullService();
