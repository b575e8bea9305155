// The page the shell shares with other programs (SharedPage in
// engine/shell_services.h): the 4096-byte file SHARE.QH in the "TempDir"
// folder (the system's temporary folder when the setting is empty), mapped
// over the engine arena's mapped page the first time it is asked for.
#pragma once

// Unmaps the page (written back to its file); the next SharedPage() maps the
// file the settings name again.
void CloseSharedPage();
