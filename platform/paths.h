// The path layer: engine paths as the engine writes them ("\" or "/" as
// separators, upper-cased names, container members as "X.KMX\NAME", an optional
// drive prefix) mapped onto the Linux file system, where each component is
// matched without regard to case.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <set>
#include <string>

inline bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

// The host path of an engine path: separators become '/', a drive prefix
// ("C:") is dropped, and each existing component is replaced by the entry of
// its folder that matches it exactly or, failing that, without regard to case.
// Components that do not exist are kept as written.
std::string HostPath(const std::string& enginePath);

// The absolute, resolved host path of an existing file or folder; empty when
// it does not exist.
std::string ExistingHostPath(const std::string& enginePath);

// Position of the '.' that starts ext followed by a separator ("X.KMX\NAME"),
// compared without regard to case; npos when absent. ext is like ".KMX". A
// folder whose name ends in ext separates nothing ("~/worlds.kmx/CITY.WLD" is
// a file in a folder).
size_t FindMemberSeparator(const std::string& path, const char* ext);

// ---- short forms of long paths --------------------------------------------------
// Linux has no short (8.3) names, yet the engine keeps paths in buffers of a
// fixed size and reads '\' and ':' inside them as a separator and a drive
// mark. A path that does not fit the buffer it goes into, or whose names hold
// a '\', a ':' or a control character, is handed to the engine in a short form:
//     /~F/NAME      its folder replaced by "~F" (F a number), the name kept, or
//     /~F/~N.EXT    the name replaced too, by "~N" and its own extension
//                   (always for a name with lower-case letters, which the
//                   engine's upper-casing could turn into another file's).
// A short form stays valid for the rest of the run and names one file: a
// folder always gets the same F and a name in it the same N, so any number of
// long paths are in use at once and no two of them share a short form.
// HostPath turns a short form back into its long path, also with more of the
// path after it ("/~3/~1.KMX\MEMBER", a sibling "/~3/OTHER.KMX") and
// whatever the case of its letters.

// The short form of an absolute host path for a buffer of `capacity` bytes
// (the terminator included): the path itself when it fits and holds nothing
// the engine would misread, else its short form; "" when even that does not fit.
std::string EngineFormOfPath(const std::string& hostPath, size_t capacity);
// The long path a short form stands for, with the rest of `path` after it;
// "" when `path` does not start with a short form given out in this run.
std::string ExpandShortPath(const std::string& path);

FILE* HostOpen(const std::string& enginePath, const char* mode);
// Opens an existing regular file for reading ("rb"). The file is opened
// without blocking and checked before anything is read, so a named pipe, a
// device, a socket or a folder is refused at once instead of blocking the
// program: null with errno EISDIR for a folder, ENXIO for anything else that
// is not a regular file, or the error of the open.
FILE* OpenRegularFileForReading(const std::string& hostPath);
// The same for an engine path; while a confinement is in force, only what
// HostOpen would open under it.
FILE* HostOpenForReading(const std::string& enginePath);
bool HostExists(const std::string& enginePath);
bool HostIsReadOnly(const std::string& enginePath);  // exists and cannot be written
int HostRemove(const std::string& enginePath);
int HostRename(const std::string& from, const std::string& to);
std::string HostCurrentDir();

// ---- opening inside a folder without following links ----------------------------------------
// A path taken inside a folder that is already open: each component is looked
// up in the folder the one before it opened (its exact name, else the first
// entry equal to it without regard to case) and opened relative to that
// folder's descriptor with O_NOFOLLOW, folders one step at a time. So what is
// checked is what is opened, whatever is renamed or swapped meanwhile: a
// symbolic link anywhere in the path, a ".." component, an absolute path, or
// anything but a regular file at the end opens nothing. "." and empty
// components are skipped; '\' separates as '/' does.

// Opens `relative` inside the open folder `folderFd` with open(2) `flags`
// (O_NOFOLLOW and O_CLOEXEC are added; O_CREAT makes the last component,
// keeping the name as written when no entry matches it). The descriptor of
// a regular file, else -1 with errno: ELOOP a link, EACCES a ".." or absolute
// path, EISDIR or EINVAL not a regular file, or open's own error.
int OpenBeneath(int folderFd, const std::string& relative, int flags, mode_t mode = 0666);
// Opens the folder that holds the last component of `relative` inside
// `folderFd` (as OpenBeneath does with folders) and gives that component's
// name: the matching entry's, else as written. The folder's descriptor, else -1.
int OpenParentBeneath(int folderFd, const std::string& relative, std::string* name);
// fopen(3) of `relative` inside `folderFd` through OpenBeneath; the mode
// letters r, w, a, + and x as fopen reads them (b and t change nothing).
// Null with errno on failure (EINVAL for a mode fopen would refuse).
FILE* FopenBeneath(int folderFd, const std::string& relative, const char* mode);
// remove(3) and rename(2) of entries inside open folders; the last component
// itself may be a link (the link is removed or renamed, never followed).
int RemoveBeneath(int folderFd, const std::string& relative);
int RenameBeneath(int fromFolderFd, const std::string& from, int toFolderFd, const std::string& to);
// The rest of the host path `host` below the folder `folder` (both
// absolute, either with or without a trailing '/'): true with *relative
// when `host` lies strictly below it, compared as written.
bool PathBelow(const std::string& folder, const std::string& host, std::string* relative);

// ---- confined opening -------------------------------------------------------------------------
// While a confinement is in force on this thread, HostOpen opens a path that
// lies below its folder (spelt as its canonical path or as `spelt`) only
// through FopenBeneath, so no link inside the folder is followed; a path
// elsewhere opens only when it is one of `allowed` (canonical host paths), a
// temporary file or folder made while the confinement is in force (or a file
// inside such a folder), or when `outside` is set; anything else gives null
// with errno EACCES. Confinements do not nest: BeginConfinement while one is
// in force fails.
struct T_CONFINEMENT {
    std::string folder;                            // the folder, an existing path
    std::string spelt;                             // its path as the engine spells it ("" for none)
    const std::set<std::string>* allowed = nullptr;  // files allowed wherever they are
    bool outside = false;                          // paths outside the folder open as usual
};
// Opens the folder (following links in its own path) and puts the
// confinement in force: true, or false (nothing in force) when it cannot be
// opened or one is in force already.
bool BeginConfinement(const T_CONFINEMENT& confinement);
void EndConfinement();
bool ConfinementInForce();
// The path through which a file opened under a confinement can be opened
// again by name, for code that takes a path (a picture codec): the same file
// whatever is renamed meanwhile, valid while `f` stays open.
std::string ReopenPathOf(FILE* f);

// The folder of the built-in world, the one a world that was never saved
// has: "Halvorcast/Halvorcast 3D Fablewick/Default world/" in the user's
// data folder ($XDG_DATA_HOME, else ~/.local/share), made (open to the user
// only) when missing. Its path with a trailing '/', or "" when there is no
// such folder and none can be made.
constexpr const char* kDefaultWorldFolderName = "Halvorcast/Halvorcast 3D Fablewick/Default world";
std::string DefaultWorldFolder();
// Tests and tools with private settings: the built-in world's folder is
// `folder` from now on (made as above); "" returns to the user's data folder.
// The folder set before ("" for none).
std::string UseDefaultWorldFolder(const std::string& folder);

// ---- temporary files ----------------------------------------------------------
// Every temporary file the program makes is named
//     fwtmp-<process id>-<kind>-<six random characters><extension>
// so that the files a killed process left behind can be recognised and
// removed. The extension is ".tmp" unless the caller needs another (".KMX" for
// a container, for instance); a name never ends in a digit, so it is never
// the backup name ('1' or '2' in place of the last character) of any file.
constexpr const char* kTempFilePrefix = "fwtmp-";

// Creates a new empty file with a unique name in `folder` (the system's
// temporary folder when empty) and returns its path; empty on failure. The
// first temporary file a process makes in a folder sweeps the folder first
// (SweepStaleTempFiles).
std::string MakeUniqueTempFile(const std::string& folder, const char* kind, const char* extension = ".tmp");
// The same, with the new file open for writing ("wb") as it was made: no
// second open of it by name. Null on failure (with `path` empty).
FILE* OpenUniqueTempFile(const std::string& folder, const char* kind, const char* extension, std::string* path);
// A new empty folder named like a temporary file (without extension) in
// `folder`; its path, empty on failure.
std::string MakeUniqueTempFolder(const std::string& folder, const char* kind);
// The last component of the path is the name of a temporary file or folder
// this process made.
bool IsOwnTempName(const std::string& path);
// The system's temporary folder: $TMPDIR, else /tmp.
std::string SystemTempFolder();
// Removes from `folder` the temporary files and folders (named as above, the
// folders with their contents) whose process no longer runs; the number
// removed. Those of running processes, of this process, and everything else
// stay.
int SweepStaleTempFiles(const std::string& folder);
