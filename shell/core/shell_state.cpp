/*
 * Defines the globals that the main loop, the frame and the engine share, and answers whether the
 * shell is blocked. Those without an initializer start at zero or empty; the others start at the
 * value used until a preference or a user's choice replaces it. The code here takes no lock, which
 * relies on the writes staying on the main thread.
 */
#include "shell/core/shell_state.h"

#include "engine/dialogue/dialogue_services.h"
#include "engine/shell_services.h"

// ---- application object --------------------------------------------------------------------

int32_t gPluginMode;
uintptr_t gHostWindow;
uintptr_t gHostTopWindow;
std::string gPluginBase;
std::string gPluginName;
int32_t g16BitHost;
int32_t gIdlePriority;
char gCommandLinePath[kCommandLinePathSize];
int32_t gEngineStarted = 1;
int32_t gStartupDone;
std::string gHelpFolder;
int32_t gGreetUser;
std::string gWarehousePath;

int32_t gTextureMappingType;
int32_t gTextureMappingType1State = 36;
int32_t gTextureMappingType2State = 33;
int32_t gTextureMappingType3State = 34;
int32_t gTextureMappingType4State = 35;
int32_t gTextureMappingAltOnly;
int32_t gTextureMappingAllChildren = 1;
int32_t gTextureMappingAffectedByRotations = 1;
int32_t gTextureMappingFacetSelection = 1;
int32_t gTextureMappingPurge = 1;
int32_t gKplSingleShot = 1;

int32_t gAutosoundApplyToChildren = 1;
int32_t gAutosoundEditAfterDrop = 1;
int32_t gAutosoundDropChoice = 1;
int32_t gAutosoundChoice;

// ---- main loop ------------------------------------------------------------------------------------

int32_t gEngineRunning;
uint32_t gPassCount;
int32_t gIdleCount;
int32_t gMenusGreyed;
uint32_t gMenuHelpId;

// ---- view, modes and frame -----------------------------------------------------------------------

uint32_t gModeCode;
uintptr_t gEditorDialogWnd;
int32_t gDialogueResult;
int32_t gFunctionBarShown;
int32_t gFrameHidden;
int32_t gModeSwitchComplete = 1;

// Either cause is enough: closing the editor dialog does not unblock the shell while
// gDialogueInputSuspended is still nonzero, and lifting the suspension does not unblock it while
// the dialog window is open.
bool ShellBlocked() { return gEditorDialogWnd != 0 || gDialogueInputSuspended != 0; }

// ---- globals the engine reads through the shell services ------------------------------------------

char gQueuedFileName[260];
int32_t gFileNameQueued;
char gShellUserName[64];
char gShellCompanyName[64];
uintptr_t gViewWnd;
uintptr_t gViewWndCopy;
uintptr_t gMainFrameWnd;
int32_t gBackgroundPalette;
uint32_t gPreviousModeCode;
uint32_t gSkipViewStep;

int32_t ShellEmptyHandler() { return 0; }
