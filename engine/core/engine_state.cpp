#include "engine/core/engine_state.h"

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

int16_t gTransformedPoints[kViewPointCount * kViewPointWords];
int16_t gExtraPoints[kViewPointCount * kViewPointWords];
uint8_t gClipCodes[kViewPointCount];
uint8_t* gDrawListWritePtrs[3];

uint8_t gOutOfMemoryFlag;
uint8_t gEditorKind;

std::string gLayoutSaveName;
uint8_t* gPointerRecord;
int16_t gPointerImage = -1;
int16_t gDefaultPointerImage = -1;
