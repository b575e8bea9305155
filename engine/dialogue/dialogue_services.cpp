#include "engine/dialogue/dialogue_services.h"

#include "engine/core/bytes.h"
#include "engine/core/engine_state.h"

void* gDialogueData;
uint8_t gLastInputModifiers;
int32_t gDialogueQuiet;
int32_t gDialogueInputSuspended;
int32_t gDialogueRedraw = 1;

static int16_t sSavedPointerImage = -1;
static uint8_t sScriptDialogueMode;

// No resource is run yet: every named dialogue is treated as missing, and
// polling the open ones finds none.
int32_t RunDialogue(const char* name) {
    if (name == nullptr || name[0] == 0) return kDialogueNothing;
    return static_cast<int32_t>(kDialogueCancel);
}
int32_t RunDialogueAtPointer(const char* name) { return RunDialogue(name); }
int32_t RunDialogueAtMouse(const char* name) { return RunDialogue(name); }

uint8_t* FindDialogueByName(const char*) { return nullptr; }
uint8_t* FindDialItem(uint8_t*, int32_t) { return nullptr; }
void* GetDialPointer(uint8_t*, int32_t) { return nullptr; }
uint32_t GetDialValue(uint8_t*, int32_t) { return 0; }
uint32_t GetDialItemValue(uint8_t*, int32_t, int32_t) { return 0; }
void SetDialValue(uint8_t*, int32_t, uint32_t) {}
uint32_t GetDialItemFlags(uint8_t*, int32_t) { return 0; }
uint32_t SetDialItemFlags(uint8_t*, int32_t, uint32_t) { return 0; }
uint32_t ClearDialItemFlags(uint8_t*, int32_t, uint32_t) { return 0; }
uint8_t* VU2_FindDial(const char*) { return nullptr; }
uint32_t GetCurrentDialItemFlags(int32_t) { return 0; }
void SetCurrentDialItemFlags(int32_t, uint32_t) {}

int32_t CloseDialogueByName(const char*) { return 0; }
void CloseAllDialogues() {}
void CloseActiveDialogueChain() {}
void ChainNextDialogue() {}
void* SaveOpenDialogues() { return nullptr; }
int32_t ReopenDialogues(void*) { return 1; }
void ClearPendingDialogueSelection() {}

T_CONVERTEDRESOURCE* ConvertResourceFile(const uint8_t* block, int32_t length) {
    if (block == nullptr || length < 256 || !TagEquals(block, 244, "RSRC")) {
        gMessageText = "File is not a resource file";
        return nullptr;
    }
    gMessageText = "Cannot convert this version resource file";
    return nullptr;
}

// Item head: int16 type, uint16 record length, int16 item number, ...; slot n
// (6 bytes: uint16 flags, uint32 value) at 12 + 6n. A dialogue block starts
// with its root item (types 1 to 3) whose slot 11 holds the block length; the
// blocks end with an int16 -1.
int16_t CountResourceDialogues(const uint8_t* block, int32_t used) {
    if (block == nullptr || used < 258) return -1;
    int32_t pos = 256;
    int32_t count = 0;
    constexpr int32_t kRootHead = 12 + 6 * 12;  // head and slots 1 to 11 at least
    for (;;) {
        if (pos + 2 > used) return -1;
        int16_t type = LoadI16(block, pos);
        if (type == -1) return static_cast<int16_t>(count);
        if (type < 1 || type > 3 || pos + kRootHead > used) return -1;
        int32_t length = LoadI32(block, pos + 12 + 6 * 11 + 2);
        if (length <= 0 || length > used - pos) return -1;
        pos += length;
        if (++count > 0x7FFF) return -1;
    }
}

void* PickFromList(void*, int32_t, int32_t, void*) { return nullptr; }
void* PickFromListWithDefault(void*, int32_t, int32_t, uint32_t, void*) { return nullptr; }

int16_t SetDialogueSavedPointer(int16_t image) {
    int16_t old = sSavedPointerImage;
    sSavedPointerImage = image;
    return old;
}
uint8_t SetScriptDialogueMode(uint8_t mode) {
    uint8_t old = sScriptDialogueMode;
    sScriptDialogueMode = mode;
    return old;
}
int32_t DialogueNullService() { return 0; }
