// The application shell's own state: the application object's globals (the
// command line, the start-up flags, the folders and the preferences kept in
// globals named after their keys), the main loop's counters, and the busy
// state that greys the frame's menus. Everything here is written on the main
// thread only. Both hosts link it, so the globals the engine reads through
// engine/shell_services.h are defined once, here.
#pragma once

#include <cstdint>
#include <string>

// ---- application object --------------------------------------------------------------------

extern int32_t gPluginMode;          // "/plugin:" was given: the program runs inside a browser host
extern uintptr_t gHostWindow;        // the host window named after "/plugin:"
extern uintptr_t gHostTopWindow;     // the host's top-level ancestor (the frame's owner in plug-in mode)
extern std::string gPluginBase;      // "/base:" text; empty when absent
extern std::string gPluginName;      // "/name:" text, the world's display name; empty when absent
extern int32_t g16BitHost;           // "/16bit " was given
extern int32_t gIdlePriority;        // "/idle" was given (the process runs at idle priority)
constexpr int32_t kCommandLinePathSize = 256;
extern char gCommandLinePath[kCommandLinePathSize];  // world path of the command line; empty = none
extern int32_t gEngineStarted;       // 1 until the engine fails to start
extern int32_t gStartupDone;         // set as the last step of the application's start
extern std::string gHelpFolder;      // folder of the help files, without a trailing separator
extern std::string gWarehousePath;   // the user's own clip-art folder
extern int32_t gGreetUser;           // the host has a user to greet: Getting Started may be shown (Qt program)

// The start-up preferences, named after their keys (read at start, written at exit).
extern int32_t gTextureMappingType;
extern int32_t gTextureMappingType1State;
extern int32_t gTextureMappingType2State;
extern int32_t gTextureMappingType3State;
extern int32_t gTextureMappingType4State;
extern int32_t gTextureMappingAltOnly;
extern int32_t gTextureMappingAllChildren;
extern int32_t gTextureMappingAffectedByRotations;
extern int32_t gTextureMappingFacetSelection;
extern int32_t gTextureMappingPurge;
extern int32_t gKplSingleShot;

// The Apply Autosound choices, kept for the run: apply to the children too,
// edit the autosound after the drop, append (0) or replace (1), and the
// autosound to replace (0 the first).
extern int32_t gAutosoundApplyToChildren;
extern int32_t gAutosoundEditAfterDrop;
extern int32_t gAutosoundDropChoice;
extern int32_t gAutosoundChoice;

// ---- main loop -----------------------------------------------------------------------------------

extern int32_t gEngineRunning;  // the engine runs: the main loop steps it
extern uint32_t gPassCount;     // passes in which the view step was due
extern int32_t gIdleCount;      // 0 after any message, -1 once idle work is done until the next one
extern int32_t gMenusGreyed;    // the frame's menus are greyed because an engine dialog has the input
extern uint32_t gMenuHelpId;    // 0x10000 + the menu item last selected while greyed in help mode

// ---- view, modes and frame state (kept for the view step and the frame) ----------------------------

extern uint32_t gModeCode;            // the current mode (MODE_BEHOLDER family), kNoModeCode while no engine runs
constexpr uint32_t kNoModeCode = 0;
extern uintptr_t gEditorDialogWnd;    // the open modeless engine dialog window (0 = none)
extern int32_t gDialogueResult;       // a command code the shell stored for the current mode's next step (0 = none)
extern int32_t gFunctionBarShown;     // the user has the function bar on
extern int32_t gFrameHidden;          // the frame is in the hidden-frame state
extern int32_t gModeSwitchComplete;   // 0 while a mode switch or the close runs

// The shell is blocked while a modeless engine dialog is open or dialogue
// input is suspended: menus are greyed and view commands refused.
bool ShellBlocked();
