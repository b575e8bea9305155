// The built-in drawing converter library (devices/fw_dxf.cpp), "FWDXF.DEV":
// its library information and request.
#pragma once

#include <cstdint>

constexpr const char* kDxfLibraryFile = "FWDXF.DEV";
#define DXFCONV_NAME "DXFCONV"
// The library function's request: convert the drawing at the path given as
// argument; the answer, as an integer in the pointer, is 0, -1 or -2.
constexpr uint32_t DXFCONV_IMPORT = 0;
// The host block that holds the drawing's own entities.
#define DXFCONV_MODEL_BLOCK "*MODEL"

void* DxfLibraryEntry(void* crtTable, void* apiVectors, int32_t request);
