// The shared page: a 4096-byte file mapped shared and writable, so that every
// program that maps the same file sees the same bytes at once (no lock; each
// aligned 32-bit word is read and written whole). The page is mapped over
// memory the caller owns (the engine arena's mapped page), so that it keeps
// the address the engine gave it.
//
// Stored layout: the file's first 4096 bytes, 1024 little-endian int32 words.
// A missing file is created (readable and writable by its owner only) and
// zero-filled; a shorter file is extended with zeros, so no access past its
// end can fault. A file of another user, one that others may read or write,
// or a link is refused (OpenPrivateFile, platform/private_folder.h).
#pragma once

#include <cstddef>
#include <string>

constexpr size_t kSharedPageSize = 4096;

// Maps the file at `hostPath` over the 4096 bytes at `where` (page-aligned,
// mapped by the caller). True on success, with *created telling whether the
// file was new; false when the file cannot be opened, extended or mapped,
// and `where` is then left as it was.
bool MapSharedPageFile(const std::string& hostPath, void* where, bool* created);
// Writes the page back to its file and puts private zeroed memory in its
// place again.
void UnmapSharedPageFile(void* where);
