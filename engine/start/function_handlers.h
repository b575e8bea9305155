// The built-in functions: what key bindings, input-device bindings, icons,
// menus and object programs invoke by function code n (0x46000000 + n,
// n = 0 to 351, dispatched through gFunctionTable). They move and turn the
// camera (the working view gCurrentView) or the object the user controls, go
// to viewpoints, switch views, display modes and plan views, toggle options,
// open the engine's editing dialogues, run the File commands and close the
// script windows.
//
// Terms the handlers share:
// - the local-user test: camera and option functions act only when
//   gCurrentUser is gLocalUser; "single user" functions only while gNumUsers
//   is at most 1.
// - step s: the event value (gPickedObject) when it is not 0, else the default
//   step: gDefaultTurnStep (ANGLE16) for turns, gDefaultMoveStep for moves.
// - the controlled object: the int16 at VPENT_CONTROLLED of the user's current
//   viewpoint record (gViewpointTable[gViewViewpoints[gCurrentUser]]).
// - the camera: X, Y, Z are the working view's rotation offsets (+84, +86,
//   +88), OX, OY, OZ its camera offsets (+66, +70, +74).
// - moved flags: bits 0x200000 and 0x400000 of the controlled object's flags B.
// - toggle guard: a toggle ignores its code while at most 250 ms (function
//   120: 100 ms) have passed since its own last action.
// - s x sin(a): (s x t + 8192) >> 14 with t the sine table entry; a step
//   beyond 16 bits has its high half multiplied separately (ScaleBySine).
//
// Every handler takes the code it was dispatched with and returns 0 (the File
// commands return their own result). A missing controlled object, attribute,
// record or dialogue makes a handler return without effect; an index taken
// from an event value or a record (viewpoint, view, step, user numbers) that
// lies outside its table does nothing.
#pragma once

#include <cstdint>

#include "engine/core/events.h"
#include "engine/core/fixed_math.h"

// ---- step tables --------------------------------------------------------------------------------
constexpr int32_t kStepTableSize = 8;
// Turning steps 183, 364, 911, 1821, 2731, 5462, 10923, 16384 and moving steps
// 50 .. 100000; functions 71 and 87 step through them (8 wraps to 0).
extern const ANGLE16 gTurnSteps[kStepTableSize];
extern const int32_t gMoveSteps[kStepTableSize];
// The indices start each engine run at 2 (911) and 5 (10000): InitEngine
// sets them.
constexpr int16_t kFirstTurnStepIndex = 2;
constexpr int16_t kFirstMoveStepIndex = 5;
extern int16_t gTurnStepIndex;
extern int16_t gMoveStepIndex;

// ---- orbit cache ----------------------------------------------------------------------------------
// The distance from the camera to the controlled object's centre (-1: stale),
// the angles to it, and the halvings that brought the distance below 32001.
// Every move function marks the distance stale; going to a viewpoint also
// sets gCameraOrbitStale, which makes the next orbit recompute the angles.
extern int32_t gOrbitDistance;
extern ANGLE16 gOrbitYaw;
extern ANGLE16 gOrbitPitch;
extern int16_t gOrbitShift;

// The plan distance kept when the perspective view returns (mantissa and
// shift, as gPlanView and gPlanViewKind; mantissa 0 = none yet).
extern int16_t gRememberedPlanView;
extern int16_t gRememberedPlanViewKind;

// The folder pattern function 298 opens the file operations on ("" until the
// first use: the working folder and the all-files wildcard).
extern char gFileOperationsPattern[260];

// The editing block of the input-binding editor (function 121), kept between
// calls; its first int16 is the item focused last.
constexpr int32_t kMarkFunctionBlockSize = 6338;
extern uint8_t gMarkFunctionBlock[kMarkFunctionBlockSize];

// ---- products and helpers -------------------------------------------------------------------------
// s x t / 16384 rounded half up: (s x t + 8192) >> 14 for a step of 16 bits;
// a longer step adds (high half x t) << 2 to the rounded product of its low
// half. The result wraps at 32 bits.
int32_t ScaleBySine(int32_t s, FIXED2_14 t);

// The object number of the user's controlled object, or -1 when the user's
// viewpoint record or the object does not exist.
int32_t ControlledObject();

// The C library's last error as a file-error code: 9 no such file, 34
// permission denied, 11 anything else.
int16_t ErrnoToFileError();

// Enters a device into the preferences: the library-name record after the
// first device-library record of gConfigBlock and the device record
// {int16 number, byte 0, int16 settings length, settings} at the end of the
// class's group of the device list. `settings` is {int16 length; bytes}.
enum : int32_t {
    DEVSETTINGS_LENGTH = 0,  // int16
    DEVSETTINGS_DATA = 2,
};
// -1 (nothing changed) when the preferences have no device list, the class has
// no group, the group already holds the number, or the block cannot grow;
// else 0. A resource path is imported into the system resources.
int16_t UpdateDeviceConfigRecord(const char* library, const char* resourcePath, int16_t deviceClass,
                                 int16_t deviceNumber, const uint8_t* settings);

// ---- the handlers, by function number ---------------------------------------------------------------
int32_t Func_StepObjectDynamics(uint32_t code);    // 1-6
int32_t Func_StepObjectThrust(uint32_t code);      // 8-13
int32_t Func_StepObjectVelocity(uint32_t code);    // 16-22
int32_t Func_MoveCameraAxis(uint32_t code);        // 24-29
int32_t Func_GoToViewpointDecade(uint32_t code);   // 32-41
int32_t Func_ClearMessages(uint32_t code);         // 47
int32_t Func_FireFromViewpoint(uint32_t code);     // 48
int32_t Func_StopObject(uint32_t code);            // 49
int32_t Func_TriggerObjectEvent(uint32_t code);    // 50, 272-287
int32_t Func_NetworkRequest(uint32_t code);        // 51
int32_t Func_EditHorizon(uint32_t code);           // 54
int32_t Func_EditViewpoint(uint32_t code);         // 56
int32_t Func_SetModifierBit(uint32_t code);        // 57
int32_t Func_ToggleMultiWindowPointer(uint32_t code);  // 58
int32_t Func_WriteCodeUsage(uint32_t code);        // 59
int32_t Func_ToggleViewPath(uint32_t code);        // 60
int32_t Func_ToggleOption4000(uint32_t code);      // 61
int32_t Func_ExitProgram(uint32_t code);           // 62
int32_t Func_RestartWorld(uint32_t code);          // 63
int32_t Func_LevelView(uint32_t code);             // 64
int32_t Func_ViewYawMinus(uint32_t code);          // 65-70
int32_t Func_NextAngleStep(uint32_t code);         // 71
int32_t Func_DeviceSetupLast(uint32_t code);       // 72
int32_t Func_MoveCamera(uint32_t code);            // 75-78, 81-86
int32_t Func_TurnViewRound(uint32_t code);         // 79
int32_t Func_ReturnToViewpoint(uint32_t code);     // 80
int32_t Func_NextMoveStep(uint32_t code);          // 87
int32_t Func_OrbitCamera(uint32_t code);           // 88-91
int32_t Func_PanPlanView(uint32_t code);           // 92-95
int32_t Func_GoToViewpointInDecade(uint32_t code); // 96-105
int32_t Func_ExitToMode2(uint32_t code);           // 106
int32_t Func_ExitToMode3(uint32_t code);           // 107
int32_t Func_StepDisplayMode(uint32_t code);       // 109, 110
int32_t Func_AttachViewOffsets(uint32_t code);     // 111
int32_t Func_StepDetailLevel(uint32_t code);       // 112
int32_t Func_StoreCurrentView(uint32_t code);      // 113
int32_t Func_SkipViewStep(uint32_t code);          // 114
int32_t Func_ToggleViewLock(uint32_t code);        // 115-117
int32_t Func_ScaleDown(uint32_t code);             // 118
int32_t Func_ScaleUp(uint32_t code);               // 119
int32_t Func_CycleBackground(uint32_t code);       // 120
int32_t Func_EditMarkFunctions(uint32_t code);     // 121
int32_t Func_ResetInputDevices(uint32_t code);     // 122, 271
int32_t Func_ToggleOption10(uint32_t code);        // 123
int32_t Func_ToggleOption20(uint32_t code);        // 124
int32_t Func_Reserved125(uint32_t code);           // 125
int32_t Func_EditMonitor(uint32_t code);           // 126
int32_t Func_SetResultOne(uint32_t code);          // 127
int32_t Func_ActivateMenuItem(uint32_t code);      // 128-159
int32_t Func_GoToViewpoint(uint32_t code);         // 160-259
int32_t Func_MoveColourGridCursor(uint32_t code);  // 260-263
int32_t Func_ExitToMode1(uint32_t code);           // 264
int32_t Func_DeviceSetup(uint32_t code);           // 265
int32_t Func_Print(uint32_t code);                 // 266
int32_t Func_PrintSetup(uint32_t code);            // 267
int32_t Func_StepTextureDetail(uint32_t code);     // 268, 269
int32_t Func_EditRates(uint32_t code);             // 270
int32_t Func_SetViewAttachMode(uint32_t code);     // 288-294
int32_t Func_ClearDebugRunTo(uint32_t code);       // 295
int32_t Func_ShowHelp(uint32_t code);              // 296
int32_t Func_EditNet(uint32_t code);               // 297
int32_t Func_FileOperations(uint32_t code);        // 298
int32_t Func_About(uint32_t code);                 // 299
int32_t Func_ReturnToPreviousMode(uint32_t code);  // 300
int32_t Func_ToggleInterlace(uint32_t code);       // 301
int32_t Func_HideWindowFrame(uint32_t code);       // 302
int32_t Func_SaveWorldInPlace(uint32_t code);      // 315
int32_t Func_CloseKplErrorWindow(uint32_t code);   // 344
int32_t Func_CloseKplPrintWindow(uint32_t code);   // 345
int32_t Func_FlagKplErrorObject(uint32_t code);    // 346
