// The path layer: engine paths as the engine writes them ("\" or "/" as
// separators, upper-cased names, container members as "X.KMX\NAME", an optional
// drive prefix) mapped onto the Linux file system, where each component is
// matched without regard to case.
#pragma once

#include <cstdio>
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
// compared without regard to case; npos when absent. ext is like ".KMX".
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
// The same for an engine path.
FILE* HostOpenForReading(const std::string& enginePath);
bool HostExists(const std::string& enginePath);
bool HostIsReadOnly(const std::string& enginePath);  // exists and cannot be written
int HostRemove(const std::string& enginePath);
int HostRename(const std::string& from, const std::string& to);
std::string HostCurrentDir();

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
