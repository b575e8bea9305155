/*
 * Gives the world editor's mode state its storage, as globals that start at zero unless zero would
 * already mean something.
 */
#include "editors/world/world_mode_state.h"

#include "engine/run/beholder.h"

namespace {
// One array holds both parts, so the menus' negative offsets from the block stay inside it.
uint8_t gWorldMenuArea[kWorldMenuBefore + kWorldMenuAfter];
}  // namespace

uint8_t* const gWorldMenuBlock = gWorldMenuArea + kWorldMenuBefore;
uint8_t* const gCommonCommandLights = gWorldMenuArea;

int32_t gWorldEditorExitCode = MODE_STAY;
uint32_t gWorldEditorOptionFlags = kOptionFlagsNotTaken;
uint32_t gOptionFlagsAtEntry;
int16_t gWorldEditorViewNumber;
uint8_t* gSavedIconSet;
uint8_t gWorldEditorIconEntry[kEditorIconEntrySize];
uint8_t* gWorldEditBuffer;
uint8_t* gWorldEditBuffer2;
uint8_t* gWorldStatusBlock;
uint8_t gShowGettingStartedOnce = 1;
uint8_t gSavedBackgroundMode;
uint8_t gEditorBackdropMode;
int32_t gSavedInstrumentsDirty;
uint8_t gRedrawThroughMenus;
uint8_t gRedrawNoPresent;
uint8_t gEditorKindMirror;

// Starts at -1 because 0 is the root's number.
int16_t gCurrentObject = -1;
int16_t gDragObject = -1;
int16_t gSnapshotObject = -1;
