#include "engine/dialogue/dialogue_services.h"

#include "engine/core/bytes.h"
#include "engine/core/engine_state.h"
#include "engine/core_upcalls.h"
#include "engine/shell_services.h"

uint8_t gLastInputModifiers;
int32_t gDialogueQuiet;
int32_t gDialogueInputSuspended;
int32_t gDialogueRedraw = 1;

static int16_t sSavedPointerImage = -1;
static uint8_t sScriptDialogueMode;

// No resource is run yet: a dialogue the shell does not serve is treated as
// missing, and polling the open ones finds none (the shell may hand out a
// command code it stored for the mode's step).
int32_t RunDialogue(const char* name) {
    int32_t served = 0;
    if (MfcDialogueForName(name, &served)) return served;
    if (name == nullptr || name[0] == 0) return kDialogueNothing;
    return static_cast<int32_t>(kDialogueCancel);
}
int32_t RunDialogueAtPointer(const char* name) { return RunDialogue(name); }
int32_t RunDialogueAtMouse(const char* name) { return RunDialogue(name); }

uint8_t* FindDialogueByName(const char* name) { return FindResourceDialogue(name); }
uint32_t GetDialItemValue(uint8_t*, int32_t, int32_t) { return 0; }
uint32_t GetDialItemFlags(uint8_t*, int32_t) { return 0; }
uint32_t SetDialItemFlags(uint8_t*, int32_t, uint32_t) { return 0; }
uint32_t ClearDialItemFlags(uint8_t*, int32_t, uint32_t) { return 0; }
uint8_t* VU2_FindDial(const char*) { return nullptr; }
uint32_t GetCurrentDialItemFlags(int32_t) { return 0; }
void SetCurrentDialItemFlags(int32_t, uint32_t) {}

void CloseActiveDialogueChain() {}
void ChainNextDialogue() {}
void ClearPendingDialogueSelection() {}

T_CONVERTEDRESOURCE* ConvertResourceFile(const uint8_t* block, int32_t length) {
    if (block == nullptr || length < 256 || !TagEquals(block, 244, "RSRC")) {
        gMessageText = "File is not a resource file";
        return nullptr;
    }
    gMessageText = "Cannot convert this version resource file";
    return nullptr;
}

int16_t CountResourceDialogues(const uint8_t* block, int32_t used) {
    T_RESOURCEFAULT fault{};
    int32_t count = VerifyResourceBlock(block, used, &fault);
    if (count < 0) {
        gMessageText = fault.what;
        return -1;
    }
    return static_cast<int16_t>(count);
}

void* PickFromList(void*, int32_t, int32_t, void*) { return nullptr; }
void* PickFromListWithDefault(void*, int32_t, int32_t, uint32_t, void*) { return nullptr; }

int32_t DialogueNullService() { return 0; }
