// The calls the engine's base (engine/core and engine/shape) makes into the
// subsystems above it. The base includes no header of storage, the renderer,
// the script language or the in-world dialogues (docs/architecture.md,
// "Layers"). Where one of its routines must reach higher (a loader reads its
// chunk file, an event runs a script, a view change clears the screens, a
// world reset closes what the subsystems keep open, the save-changes question
// saves), the routine it calls is declared here, once, and defined by its own
// subsystem, whose header carries the contract. Each defining file includes
// this header as well, so a declaration that drifts from its definition fails
// to build.
#pragma once

#include <cstdint>
#include <string>

// ---- storage: chunk files (engine/storage/chunk_file.h) --------------------------------------
// The configuration loaders, the system messages and shape exchange read
// their chunk files (the check before an open reads them without their
// stamps); start-up reports the last chunk error.
int32_t LoadChunkFile(const char* path, uint8_t* buffer, int32_t capacity, const char* id, int32_t flags);
int32_t GetChunkFileSize(const char* path, const char* id, int32_t flags);

// ---- storage: paths (engine/storage/whole_file.h) ------------------------------------------------
const char* SplitPathUpper(const char* path, std::string* folder, std::string* name);

// ---- storage: saves (engine/storage/world_open.h, data_files.h) ----------------------------------
// The undo journal's save-changes question saves the world, the preferences
// and the system resources.
int32_t FileCmd_SaveWorldFile();
int32_t FileCmd_SaveConfig();
int32_t FileCmd_SaveSystemResources();

// ---- in-world dialogues (engine/dialogue/dialogue_services.h) ------------------------------------
// A reload keeps the open dialogues over the block it replaces; the history
// menu runs at the mouse; a world reset closes the running chain.
extern void* gDialogueData;
// A function handler's dialogue gets its data block with its reach.
void SetDialogueData(void* data, int32_t before, int32_t after);
void* SaveOpenDialogues();
int32_t ReopenDialogues(void* list);
int32_t RunDialogueAtMouse(const char* name);
void CloseActiveDialogueChain();
// The shape pick list over a shape list of 9-byte entries {Ref32 name, int32
// shape number, uint8 flags} ended by a null name (engine/dialogue/pick_lists.h,
// PickShape): the chosen entries are written to the front, ended by a null
// name (Cancel: a null first name); returns how many were chosen.
int32_t RunShapePickList(const char* title, uint8_t* list, int32_t flags, int32_t preselected);

// ---- the script language (engine/kpl/kpl_interpreter.h, kpl_scheduler.h) -------------------------
// Events run their programs; device libraries register extension handlers;
// a world reset closes the scripts' conversations and file slots.
using KplHandler = void (*)();
extern KplHandler gKplExtensions[256];
int16_t RunKplProgram(uint8_t* code, int32_t length);
// The status RunKplProgram answers when the run loaded another world
// (KPLERR_WORLD_LOADED); other statuses are 0 or an error KplStatusText names.
constexpr int16_t kKplRunWorldLoaded = -32768;
const char* KplStatusText(int32_t status);
// Opens the world a run asked for once that run has returned (nothing when
// none is pending).
void FinishKplWorldLoad();
// A failed mark function's report becomes the pending script error report
// (gKplErrorText points at it).
void SetKplErrorReport(const char* text);
void ResetKplDde();
void ResetKplFiles();

// ---- start-up: devices (engine/start/device_start.h) ------------------------------------------
// A configuration that changes the active proportional or sound devices
// restarts that class.
void RestartDevices(int32_t cls);

// ---- the renderer (engine/run/display.h, transform.h) --------------------------------------------
// A view change clears and presents the screens; a world reset relights.
void ClearAllScreens();
void PresentFrame();
void RelightWorld(uint8_t* tree, int8_t force);
