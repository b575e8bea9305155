// The shell's wrappers of the link library (gLinkLibrary, "ZARIDODA"; its
// operations in devices/link_library.h), and the link streams of the engine
// (LinkOpenStream and the rest, engine/shell_services.h).
//
// In plug-in mode, once the library initialised, URLs (a scheme other than
// "file:") go to the host: hyperlinks open there and streams are read through
// it. Standing alone, or for a local path, a stream is the local file, read
// only, as before; a URL opens nothing.
#pragma once

#include <cstdint>

// Asks the host to open `url` in the frame `target` ("_current" when empty):
// the library's answer, 0 when there is no host to ask.
int32_t LinkOpenUrl(const char* url, const char* target);
// The link library's entry takes the operation (the shell's wrappers use only
// this); -1 when no library with an entry was found.
int32_t CallLinkLibrary(uint32_t operation, void* argument);
// The link library is there and initialised for a host (plug-in mode).
bool LinkHostReady();
// StartLinkLibrary notes the initialise result here.
void SetLinkHostReady(bool ready);
