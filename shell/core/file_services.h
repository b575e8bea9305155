// File name resolution for every file operation of the engine and the shell.
//
// Linux has no short names: a path the engine cannot hold as it is (longer
// than the buffer it goes into, or with names holding characters the engine
// reads as separators) is handed over in the short form of the path layer
// (EngineFormOfPath, platform/paths.h), which resolves back to that path for
// the rest of the run. The services of engine/shell_services.h:
//   LocateFileShort (path, out, size): 1 with the engine form of an existing
//     path (a member "X.KMX\NAME" of an existing container: the container's
//     engine form, a backslash and the member name); 0 when nothing exists
//     there or even the short form does not fit (out is then left as
//     it was).
//   LocateFileCreate (path, out, size): the same after creating the file
//     empty when it does not exist (a failed creation is only noted by the
//     result 0).
//   LocateFile (name, out): 1 with the path as the file system reports it
//     (a wildcard name: its folder and the first match); the engine form
//     when that does not fit the caller's 260 characters. 0 with the long
//     path of a short form, or the name unchanged, when nothing matched.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The buffer LocateFile writes into holds this many bytes.
constexpr int32_t kLocateFileOut = 260;

// 1 with the first matching file's name (no folder; names compared without
// regard to case, the first in sorted order) when the pattern's folder holds
// one; 0 for a null or empty pattern or no match.
int32_t FindFirstMatch(const char* pattern, std::string* name);

// The shell's splitter, both outputs optional and in upper case: the name is
// what follows the last ':', '\' or '/'; the folder is the path up to and
// with its last separator, or, for a path without one, the current folder
// (with a separator) when the name is a ".CFG" or ".KMX" name, else the
// configuration folder gDefaultDir.
void SplitShellPath(const char* path, std::string* folder, std::string* name);

// The filters a file dialog shows for the engine's filter list (its
// "description|wildcard" pairs, one a line): "description (patterns)", where
// the patterns in brackets that the description may already end in give way
// to the pair's own, several patterns are parted by blanks (the list parts
// them by ';'), and the all-files wildcard "*.*" reads "*", which matches
// names without a dot too. A line without '|' is kept as it is.
std::vector<std::string> FileDialogFilters(const std::string& pairs);
