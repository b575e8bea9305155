// The built-in VRML import library (devices/fw_vrml.cpp), "FWVRML.DEV": its
// library information, its four calls and the chunk array it hands back.
//
// The library publishes the information VRMLIMP_NAME; its function takes
//   VRMLIMP_INIT_PALETTE  arg: T_VRMLPALETTE*, the current palette's blocks
//   VRMLIMP_INIT_VECTORS  arg: the service table (the engine's gApiVectors)
//   VRMLIMP_IMPORT        arg: T_VRMLIMPORT*; answers a chunk array or null
//   VRMLIMP_CLEANUP       arg: an array VRMLIMP_IMPORT answered; frees it
//
// A chunk array: packed records of kVrmlBufferSize bytes,
//   +0 Ref32 chunk data (an engine block), +4 int32 length,
//   +8 chunk id, four characters and a zero;
// a record whose data is 0 ends the array. The data stays valid until
// VRMLIMP_CLEANUP. On failure the import answers null and points the
// message at a text that says why (valid until the next import).
#pragma once

#include <cstdint>

constexpr const char* kVrmlLibraryFile = "FWVRML.DEV";
#define VRMLIMP_NAME "VRMLIMP"

enum : uint32_t {
    VRMLIMP_INIT_PALETTE = 0,
    VRMLIMP_INIT_VECTORS = 1,
    VRMLIMP_IMPORT = 2,
    VRMLIMP_CLEANUP = 3,
};

enum : int32_t {
    VRMLBUF_DATA = 0,    // Ref32
    VRMLBUF_LENGTH = 4,  // int32
    VRMLBUF_ID = 8,      // char[5]
    kVrmlBufferSize = 13,
};

struct T_VRMLPALETTE {
    const uint8_t* rgb;
    const uint8_t* colourInfo;
    const uint8_t* shadeRanges;
};

struct T_VRMLIMPORT {
    const char* path;     // the scene file (short form)
    const char* folder;   // the program's home folder
    const char** message; // set to the reason of a failure
    int32_t flag;         // 1
};

// World units per scene unit (a VRML metre).
constexpr double kVrmlWorldUnitsPerMetre = 1000.0;

void* VrmlLibraryEntry(void* crtTable, void* apiVectors, int32_t request);
