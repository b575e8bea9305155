// Installing a device library from its device information file (.inf, see
// shell/core/inf_file.h), the Devices page's "&Add": the device is entered
// into the preferences' device list and its library copied from the .inf's
// folder into the user's own folder (SettingsUserDataFolder, made when
// missing; the program's folder is only read). The engine loads the library
// from there at its next start.
//
// The .inf is hostile: names that are not plain .DEV file names, an unknown
// class or type, a library that is missing, not a regular file, reached
// through a link or larger than kMaxDeviceLibraryBytes are refused before
// the preferences change. The library is read from the .inf's folder and
// written into the user's folder through descriptors of those folders
// (platform/paths.h: OpenBeneath), first under a temporary name, and takes
// its own name only once the preferences hold the device; a refused entry
// removes the temporary file again.
#pragma once

#include <cstdint>
#include <string>

constexpr int32_t kMaxDeviceLibraryBytes = 64 << 20;

enum class T_INSTALLRESULT : uint8_t {
    NotOpened,  // the .inf could not be opened: nothing shown, nothing changed
    Refused,    // message 2630: the .inf or the engine refused the device; nothing changed
    CopyFailed, // the library could not be read or written: a file error or 2551; nothing changed
    Installed,  // entered and copied: message 2629
    PlaceFailed // entered, but the library could not take its name: a file error, then 2629
};

// Installs from the .inf at the host path `infPath`. *copied is set when
// the library was copied (the page's deviceAdded).
T_INSTALLRESULT InstallDeviceFromInfFile(const std::string& infPath, bool* copied);
