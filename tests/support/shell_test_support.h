// What the Qt program's tests share: the folder their settings live in.
#pragma once

#include <string>

// The user scope's settings are <folder>/user/Halvorcast/Halvorcast 3D Fablewick.ini.
const std::string& ShellTestSettingsFolder();
