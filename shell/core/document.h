// The document: the one open world. It holds no world data (the world lives
// in the engine's buffers); it is where every way of opening a file ends
// (File Open, the recent-file list, a file named by another program), and its
// path gives the frame's title.
//
// The recent-file list keeps the last four worlds opened or saved, newest
// first, in the settings section "Recent File List" as "File1" to "File4"; it
// is read when the program starts and written whenever it changes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/core/shell_state.h"

constexpr int32_t kDocumentPathSize = 256;
extern char gDocumentPath[kDocumentPathSize];  // the path the document last opened

// The document's path name (what the title shows; "" for none). With
// `addToRecent` the path also goes to the top of the recent-file list.
void SetDocumentPathName(const char* path, bool addToRecent);
const std::string& DocumentPathName();

// A file opened through the document: the path is kept in gDocumentPath
// (cut to 255 characters), then loaded (DocumentLoad). 1.
int32_t DocumentOpen(const char* path);
// The document's load: the view step pauses while the path is queued for the
// engine; in the world, shape and image editors the mode's next step opens it
// with its Open command (0x4D02000B stored in gDialogueResult), in every other
// mode it is opened at once. The interlaced display stays as it was; the
// first view is selected and the palette loaded again; the view is updated.
void DocumentLoad();

// The application's open of a file (File Open, the recent files, another
// program): before the engine runs, the command-line path becomes the
// document's path; afterwards the file is queued for the engine and the
// mode's next step opens it (0x4D020000 in the Beholder, else 0x4D02000B);
// the title follows once the world has opened. `mode` is the mode whose
// step takes the open: the current one, or the one a switch already asked
// for will enter first.
void OpenDocumentFile(const char* path, uint32_t mode = gModeCode);
// Recent-file command n (0 = the newest): the entry is queued for the engine
// in the form its buffer holds and opened by the mode's next step as above.
// False when there is no entry n.
bool OpenRecentFile(int32_t n);

// The New command (NewWorldFromList, engine/shell_services.h): the engine's
// Open chooses a template through OpenWorldListDialog (the file selector on
// the worlds of the home folder), then the world forgets its file name and
// the title becomes "Untitled".

// ---- the recent-file list ---------------------------------------------------------------------------
constexpr int32_t kRecentFileCount = 4;
void LoadRecentFiles();
const std::vector<std::string>& RecentFiles();
// Puts a path at the top (a path already listed moves up; a fifth falls off).
void AddRecentFile(const std::string& path);
// Called whenever the list changed (the frame rebuilds its File menu).
void SetRecentFilesListener(void (*listener)());
