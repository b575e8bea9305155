/*
 * Defines the storage behind the shared engine globals and sets their start values. Those without
 * an initialiser begin as zero, null or empty. gPointerImage alone is a reference, bound to a cell
 * in the arena.
 */
#include "engine/core/engine_state.h"

#include "engine/core/arena.h"

int32_t gEngineReady;
const char* gMessageText = "";
int32_t gConfigFromFile;
int32_t gWorldLoaded;
uint32_t gDirtyFlags;

std::string gConfigFileDir;
std::string gHomeDir;
std::string gDeviceDir;
std::string gDefaultDir;
std::string gLayoutFileName;
std::string gLayoutSaveDir;
std::string gWorldFolder;

// Each use defines a null pointer and two zero sizes; the names must match the header's list, or a
// declared global has no definition.
#define FW_BLOCK(name)               \
    uint8_t* g##name##Block;         \
    int32_t g##name##BlockCapacity;  \
    int32_t g##name##BlockUsed;
FW_BLOCK(Layout)
FW_BLOCK(Config)
FW_BLOCK(SystemMessage)
FW_BLOCK(World)
FW_BLOCK(Shape)
FW_BLOCK(Palette)
FW_BLOCK(Font)
FW_BLOCK(Resource)
FW_BLOCK(WorldResource)
FW_BLOCK(WorldMessage)
FW_BLOCK(InterfaceImage)
FW_BLOCK(Image)
FW_BLOCK(Sound)
#undef FW_BLOCK

int32_t gSavingInPlace;
int32_t gLoadingFromScript;
int32_t gShellBusy;

int32_t gInstrumentsDirty;
uint32_t gEngineStateFlags;

// Point n starts at element n * 8: point 3 at 24, and point 0x8003 at 24 of gExtraPoints.
int16_t gTransformedPoints[kViewPointCount * kViewPointWords];
int16_t gExtraPoints[kViewPointCount * kViewPointWords];
uint8_t gClipCodes[kViewPointCount];
uint8_t* gDrawListWritePtrs[3];

uint8_t gOutOfMemoryFlag;
EditorKind gEditorKind;
uint8_t* gShapeEditBuffer;
int32_t gShapeEditUsed;
uint8_t* gSoundEditBuffer;
int32_t gSoundEditCapacity;
uint8_t* gResourceWork;
int32_t gResourceWorkSize;

std::string gLayoutSaveName;
uint8_t* gPointerRecord;
// The assignment stores -1 in the arena cell and yields that cell, to which the reference binds.
int16_t& gPointerImage = ArenaStatic<int16_t>() = -1;
int16_t gDefaultPointerImage = -1;

uint8_t* gVcaBuffer;
int16_t gResourceCount;
int16_t gImageCount;

int16_t gPlanView;
int16_t gPlanViewKind;
int16_t gViewType = 5;
int32_t gSavedPerspectiveX, gSavedPerspectiveY, gSavedPerspectiveZ;
int16_t gSavedPerspectiveAngleX, gSavedPerspectiveAngleY, gSavedPerspectiveAngleZ;
int16_t gPointerViewIndex = -1;
int32_t gPointerPickCached;

uint8_t gIconsDisabled;
const char* gKplErrorText;
uint8_t gKplErrorTextReady;
int16_t gActivatedFacet[25];

uint8_t gScreenCleared;
uint32_t gSavedEngineStateFlags;
uint8_t gPaletteDirtyFirst = 0;
// With first at 0 this covers all 256 entries, so the whole palette is due at the first send.
uint8_t gPaletteDirtyLast = 0xFF;
int16_t gMainViewNumber = 1;
uint8_t* gCurrentViewEntry;
char gCurrentMenuName[16];
uint8_t gKplPrintPending;
uint8_t gKplPrintOpen;
uint8_t gKplErrorPending;
char* gKplPrintLines[10];

uint16_t gCurrentObjectNumber;

uint32_t gFrameEvents;
// Kept apart from gFrameEvents so that posting leaves the running frame's bits unchanged.
uint32_t gPendingFrameEvents;
