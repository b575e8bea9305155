// The built-in editing-functions library (devices/fw_funcs.cpp),
// "FWFUNCS.DEV": it fills the command fallback cell and publishes the
// information "FWFUNCS", which tells the codes it serves there. It serves
// the Export VRML command.
#pragma once

#include <cstdint>

constexpr const char* kFuncsLibraryFile = "FWFUNCS.DEV";

void* FuncsLibraryEntry(void* crtTable, void* apiVectors, int32_t request);
