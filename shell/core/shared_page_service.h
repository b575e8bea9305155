// The page the shell shares with other programs (SharedPage in
// engine/shell_services.h), mapped over the engine arena's mapped page the
// first time it is asked for:
//   - standing alone, the 4096-byte file SHARE.QH in the "TempDir" folder
//     (when the setting is empty, a folder of the user's own in the system's
//     temporary folder, "fablewick-UID"), so every copy the user runs shares
//     it and the words outlive the run;
//   - in plug-in mode, the page named after the host's top-level window,
//     "VODeviz:%lx", in the user's runtime folder ("fablewick-share"), which
//     the host and its plug-in share.
// Only files of the user's own that nobody else may read or write are mapped
// (OpenPrivateFile); any other leaves the page absent (SharedPage() null).
#pragma once

#include <cstdint>
#include <string>

// The name of the plug-in's page for a host top-level window: "VODeviz:" and
// the window number in lower-case hexadecimal without leading zeros.
std::string PluginSharedPageName(uintptr_t hostTopWindow);
// The path of the file the page is mapped from in the current mode; empty
// when its folder cannot be had.
std::string SharedPagePath();

// Unmaps the page (written back to its file); the next SharedPage() maps the
// file the settings name again.
void CloseSharedPage();
