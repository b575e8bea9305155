/*
 * Ties the file names of device libraries to entry functions linked into the program itself, as
 * constant data with no code of its own.
 */
#include "devices/builtin_devices.h"
#include "devices/dxf_library.h"
#include "devices/funcs_library.h"
#include "devices/image_codec.h"
#include "devices/link_library.h"
#include "devices/vrml_library.h"
#include "engine/core/device_library.h"

// The null pair ends the list, which carries no separate count, so new libraries go above it.
const T_BUILTINLIBRARY gBuiltInLibraries[] = {
    {"FWTIME.DEV", TimingLibraryEntry},
    {"FWKEYB.DEV", KeyboardLibraryEntry},
    {"FWPOINT.DEV", PointerLibraryEntry},
    {"FWDISP.DEV", DisplayLibraryEntry},
    {"FWSOUND.DEV", SoundLibraryEntry},
    {"FWIMAGE.DEV", ImageCodecLibraryEntry},
    {"FWLINK.DEV", LinkLibraryEntry},
    {"FWDXF.DEV", DxfLibraryEntry},
    {"FWVRML.DEV", VrmlLibraryEntry},
    {"FWFUNCS.DEV", FuncsLibraryEntry},
    {nullptr, nullptr},
};
