#include "devices/builtin_devices.h"
#include "engine/core/device_library.h"

const T_BUILTINLIBRARY gBuiltInLibraries[] = {
    {"FWTIME.DEV", TimingLibraryEntry},
    {"FWKEYB.DEV", KeyboardLibraryEntry},
    {"FWPOINT.DEV", PointerLibraryEntry},
    {"FWDISP.DEV", DisplayLibraryEntry},
    {"FWSOUND.DEV", SoundLibraryEntry},
    {nullptr, nullptr},
};
