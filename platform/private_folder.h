// Folders and files of this user's only, for what one user's programs share
// among themselves (sockets, the shared page): nobody else may enter or read
// them, and a folder or file someone else made in their place is refused.
#pragma once

#include <string>

// The user's runtime folder ($XDG_RUNTIME_DIR), else a folder of the user's
// own in the system's temporary folder ("/tmp/fablewick-UID"), with `name`
// below it. The folder is made with mode 0700 when missing; an existing one
// must be a real folder (no link) of this user, and is closed to others when
// it is not. Empty when no such folder can be had.
std::string PrivateRuntimeFolder(const std::string& name);

// True when the folder at `path` is a real folder (no link) of this user's
// that only this user may enter (mode bits 077 clear); a folder of this
// user's that others may enter is closed first.
bool MakeFolderPrivate(const std::string& path);

// Opens the file at `path` for reading and writing without following a link,
// making it with mode 0600 when missing (*created then true). The file must
// be a regular file of this user's that nobody else may read or write (mode
// bits 077 clear); any other file is refused. -1 when refused or failed; the
// descriptor (close-on-exec) else.
int OpenPrivateFile(const std::string& path, bool* created);
