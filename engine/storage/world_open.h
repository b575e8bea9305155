// Opening, saving and replacing the whole world: the File commands Open, Save
// and New, the loader that takes a world file apart into the engine's blocks,
// the save that writes them into one compressed container, and the reset to
// the built-in templates.
//
// A world file is decided by its content, never by its name: one that starts
// with "ZQL" is a compressed container, an older packed file (LZ-compressed
// and/or an ARJ archive) is unpacked, anything else is loaded as it lies.
#pragma once

#include <cstdint>
#include <string>

#include "engine/storage/whole_file.h"

// ---- state ------------------------------------------------------------------------------
extern std::string gWorldFileFullPath;  // the short path of the open world ("" for a new world)
extern int32_t gOpenWorldHasStamp;      // the open world's container stamp is in force
extern int32_t gOpenCancelled;          // the last open ended because the user cancelled
extern int32_t gOpenFromWorldList;      // Open chooses through the shell's world list

// The file kinds the selector offers (type bits of SelectFile): Open lists
// the compressed worlds, the world containers it reads as well, and all
// files; Save writes a compressed world and lists those and all files.
constexpr uint32_t kWorldOpenFileTypes = FILETYPE_ALL | FILETYPE_COMPRESSED_WORLD | FILETYPE_CONTAINER;
constexpr uint32_t kWorldSaveFileTypes = FILETYPE_ALL | FILETYPE_COMPRESSED_WORLD;
// The filter list of an Open dialog with no file to start on (the shell's
// own Open): the Open command's kinds, starting on the compressed worlds.
std::string WorldOpenDialogFilters();

// ---- commands -----------------------------------------------------------------------------
// New (function code 326): 0, or -1 when the save-changes question was cancelled.
int32_t FileCmd_New();
// Open (function code 320): OpenWorldFile's result, or -1 when cancelled.
int32_t FileCmd_OpenWorld();
// Save (function code 308): SaveWorldFile's result.
int32_t FileCmd_SaveWorldFile();

// 0 loaded; -1 failed (a new world is then in place, the reason reported) or
// no path.
int32_t OpenWorldFile(const char* path);
// 0 saved; -1 failed or no path. A failure leaves the previous file, its
// backups and the modified bits as they were.
int32_t SaveWorldFile(const char* path);
// Replaces the world by the built-in templates.
void NewWorld();
// The name an empty data slot n has (the template of message 137 with its
// eighth character replaced by '1' + n, at most 12 characters).
std::string DefaultDataSlotName(int32_t n);

// Expands a compressed or packed world into a temporary container. 0 expanded
// (*path becomes the file to load and *original the file it came from), 1 not
// a compressed or packed form (nothing changes), 2 corrupt or unreadable (the
// reason in gMessageText).
int32_t DecompressWorldFile(std::string* path, std::string* original);
// DecompressWorldFile, and then a plain container whose name does not end in
// ".KMX" or ".VCA" (the extensions member paths are recognised by) is copied
// to a temporary container that is loaded in its place. Same results.
int32_t PrepareWorldFile(std::string* path, std::string* original);
// Deletes the file *path names (a temporary container, with the folder an
// archive was unpacked into) and puts newPath in its place: the length of the
// new path + 1.
int32_t DeleteFileAndRename(std::string* path, const std::string& newPath);

// ---- configuration records -----------------------------------------------------------------
// While set, BindConfigRecords binds only the record types the preferences
// supply (0, 2, 15, 24, 33, 36).
extern int32_t gBindPreferencesOnly;
// Binds the records of a configuration chunk (the chunk's first byte): views,
// view types, mark functions, kept records, the general settings, and the
// capacities the named component files need. 0, or -1 when the list is
// damaged or a named file cannot be measured.
int32_t BindConfigRecords(uint8_t* chunk, int32_t used);
// Writes the engine's current general settings and component file names into
// the records of a configuration chunk. 0.
int32_t RefreshConfigRecords(uint8_t* chunk, int32_t used);
// Unloads the world's own device libraries and loads those the preferences
// name. 0.
int32_t ReloadPreferenceDevices();

// Operation 1 (open / configure) of every active sound device with the block
// (null: no sounds).
void HandSoundBlockToDevices(uint8_t* block);

// ---- after a load -------------------------------------------------------------------------------
// Title, wait cursor, busy flag, resource windows, texture maps and shape
// run-time fields; gDirtyFlags is unchanged.
void FinishWorldLoad();
// Cuts the type-33 record out of the object and its whole subtree.
void RemoveAttribute33Records(int32_t object);
// Clears the run-time words of the shape block's type-9 and type-10 sections.
void ResetShapeRuntimeFields();
