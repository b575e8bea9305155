// Expansion of LZ-compressed ("SZDD") files, the compression older world
// archives may carry as a whole. A file that is not LZ-compressed is copied
// unchanged.
#pragma once

#include <string>

enum : int {
    SZDD_OK = 0,
    SZDD_CANNOT_READ = -1,   // the source cannot be opened or read
    SZDD_CANNOT_WRITE = -2,  // the target cannot be created or written
    SZDD_CORRUPT = -3,       // the compressed data is damaged or cut short
};

// True when the bytes start with the SZDD signature.
bool IsSzddData(const unsigned char* bytes, size_t length);

// Expands (or copies) the host file `source` into the host file `target`.
// On failure the target is removed.
int ExpandLzFile(const std::string& source, const std::string& target);
