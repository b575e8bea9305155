// Chunk files and world containers: the 256-byte chunk header, the container
// directory, and the operations that load, save and measure a chunk wherever
// it lives (a file of its own, a container member, or the clipboard
// pseudo-file), with the path resolver and the file-error report.
//
// Paths are engine paths ("\" or "/" separate, names matched without regard to
// case, members addressed as "X.KMX\NAME"). `flags` is the caller's report
// mode: a non-zero low byte is interactive (alerts, questions); exactly 1 also
// allows the question about files of a newer version. Results are 32-bit
// signed; -1 is failure after the error has been reported.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/chunk_header.h"

// ---- header and container layout ---------------------------------------------------
// The fields of the 256-byte header (kChunkHeaderSize, CHUNK_...) are in
// engine/core/chunk_header.h: every engine block starts with it.

constexpr int32_t kChunkBannerSize = 48;

// Bytes 0..47 of every chunk header and container header (terminator at 47).
extern const char kChunkBanner[48];
constexpr uint16_t kChunkVersion = 0x050A;  // 5.10, major * 256 + minor

constexpr int32_t kContainerCountOffset = kChunkHeaderSize;    // int16 member count
constexpr int32_t kContainerDirOffset = kContainerCountOffset + 2;  // first directory entry
constexpr int32_t kContainerEntrySize = 22;
constexpr int32_t kContainerMaxMembers = 32;
constexpr int32_t kMemberNameSize = 14;  // at most 13 characters and the terminator

// The directory block from kContainerCountOffset, read and written at once.
constexpr int32_t CONTDIR_COUNT = 0;    // int16 member count
constexpr int32_t CONTDIR_ENTRIES = 2;  // kContainerEntrySize each
// A stored directory entry.
enum : int32_t {
    CONTENTRY_NAME = 0,     // char[kMemberNameSize], NUL-terminated
    CONTENTRY_OFFSET = 14,  // int32 from the container's start
    CONTENTRY_LENGTH = 18,  // int32
};
static_assert(CONTENTRY_LENGTH + 4 == kContainerEntrySize && CONTENTRY_OFFSET == kMemberNameSize);
static_assert(kContainerCountOffset + CONTDIR_ENTRIES == kContainerDirOffset);

// One directory entry as kept in memory (read and written field by field).
struct T_CONTAINERENTRY {
    char name[kMemberNameSize];
    int32_t offset;
    int32_t length;
};

// The reserved name of the in-memory clipboard store.
constexpr const char* kClipboardFileName = "?CLIPBRD.VCA";

// ---- FILEERR codes of ReportFileError -------------------------------------------------
enum : int32_t {
    FILEERR_BANNER = 0,
    FILEERR_NOT_FOUND = 9,
    FILEERR_TOO_LARGE = 10,
    FILEERR_IO = 11,
    FILEERR_NO_MEMORY = 14,
    FILEERR_DIR_FULL = 15,
    FILEERR_DISASSEMBLE = 16,
    FILEERR_NO_DATA = 17,
    FILEERR_WRITE_PROTECTED = 19,
    FILEERR_DISK_FULL = 20,
    FILEERR_PATH_NOT_FOUND = 21,
    FILEERR_OBSOLETE = 22,
    FILEERR_SAVE_YVJ = 23,
    FILEERR_SAVE_YAJ = 24,
    FILEERR_SCRIPT_TO_KMX = 25,
    FILEERR_COPYRIGHT_SCRIPT = 26,
    FILEERR_BAD_COPYRIGHT = 27,
    FILEERR_ACCESS_DENIED = 28,
    FILEERR_SOUN_TAG = 33,
    FILEERR_READ_ONLY = 34,
};

// ---- shared working state ------------------------------------------------------------------

extern uint8_t gChunkHeaderBuf[256];                       // the header last read or built
extern T_CONTAINERENTRY gContainerDir[kContainerMaxMembers];  // the directory last read
extern int32_t gContainerCount;                             // its member count (0..32)
extern std::string gResolvedPath;                           // result of ResolveDataPath
extern int32_t gFileOpIsLoad;       // 1 while loading or measuring, 0 while saving
extern std::string gFileErrorText;  // the last non-interactive report
extern int32_t gScriptForm;         // the file being handled is in script form
extern int32_t gSizeQueryActive;    // GetChunkFileSize is checking a header
extern int32_t gNewerVersionPrompt; // 0 ask every time, 1 ask once in this load, 2 asked
extern int32_t gRelaxedLoading;     // no stamp read, banner not compared
extern int32_t gScriptMemberStart;  // start of a script member's span (GetChunkFileSize)
// Permission result of the stamp read with the last load of each kind (CHUNKKIND).
extern int32_t gChunkAccessFlags[14];
// Names of member copies made by ExtractMemberToTempFile, newest last.
extern std::vector<std::string> gTempFileNames;
extern int32_t gTempFileCount;

// ---- operations ----------------------------------------------------------------------------

int32_t LoadChunkFile(const char* path, uint8_t* buffer, int32_t capacity, const char* id, int32_t flags);
int32_t SaveChunkFile(const char* path, uint8_t* data, int32_t length, const char* id, int32_t flags);
int32_t GetChunkFileSize(const char* path, const char* id, int32_t flags);
// The resolved form of a file name (never null; valid until the next call).
const char* ResolveDataPath(const char* name, const char* id);
// Copies a container member into a fresh temporary file; a plain path comes
// back unchanged. Members named "*.DEV" are refused (" access denied.").
int32_t ExtractMemberToTempFile(const char* path, std::string* out, int32_t flags);
// Deletes the newest temporary copy: the remove result, 0 when there is none.
int32_t RemoveLastTempFile();
// 0 accepted, -1 refused (already reported).
int32_t CheckChunkHeader(const char* path, const uint8_t* header, const char* id, int32_t flags);
// Nothing unless `chunk` begins with `banner`: bumps the save counter, clears
// 227/228 and, up to version 5.10, sets 5.10 and rewrites the header text.
void PrepareChunkHeader(const char* banner, uint8_t* chunk, const char* name, const char* id);
// The alert result in interactive mode, else 0 (text in gFileErrorText).
int32_t ReportFileError(const char* path, const char* id, int32_t code, int32_t flags);
// Kind name of a chunk id ("World", "Shape", ...; "Binary" for null).
const char* ChunkKindName(const char* id);
// CHUNKKIND index of a chunk id: 1 CNFG ... 13 thumbnail, 11 none or other.
int32_t ChunkKindIndex(const char* id);
// The access bit of gChunkAccessFlags that forbids editing a kind.
constexpr int32_t kChunkAccessNoEdit = 0x04;
// The last load of that kind of chunk forbids editing it.
bool ChunkEditingRefused(const char* id);
