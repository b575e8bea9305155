// Whole files, path splitting, wildcards, the script-text tokenizer, folder
// and container listings, and the engine's file selector.
//
// Paths are engine paths: "\" and "/" both separate, names match without
// regard to case (platform/paths.h), container members are "X.KMX\NAME".
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// ---- whole files -------------------------------------------------------------------------

constexpr int32_t kFileSlice = 65000;  // every read and write moves at most this many bytes

// Bytes read (the file's length when it is shorter than the capacity), or -1
// when the file cannot be opened or fails to close.
int32_t ReadWholeFile(const char* path, void* buffer, int32_t capacity);
// The length, or -1 when the file cannot be created or fewer bytes were
// written. The bytes go to a temporary file beside the target (a symbolic
// link's target) that replaces it only once complete (ReplaceFileWith), so a
// failed write leaves the old file as it was.
int32_t WriteWholeFile(const char* path, const void* data, int32_t length);
// The same, keeping the two backup generations of the old file when asked.
int32_t WriteFileReplacing(const char* path, const void* data, int32_t length, bool keepBackups);

// The folder of the setting "Tempdir" (section "Preferences") where work files
// (expanded worlds, temporary containers) go; empty for the system's
// temporary folder, also when the setting names no folder that can be
// written (reported once per run and setting). The setting is read again
// only after the program changed its settings (SettingsChangeCount).
std::string WorkFileFolder();

// ---- replacing a file ---------------------------------------------------------------------

// The name of a backup generation: the path with its last character replaced
// by `generation` ('1' or '2'): CITY.KMX gives CITY.KM1 and CITY.KM2.
std::string BackupName(const std::string& path, char generation);
// The file a save to `path` replaces (a host path): the path itself, or for a
// symbolic link the file it leads to (followed through a chain of links; a
// link to a missing file gives the name it points at). The link stays a link.
std::string ReplacementTarget(const std::string& path);
// The folder of ReplacementTarget: where the temporary file of a save to
// `path` is made, so that it can be renamed over the target.
std::string ReplacementFolder(const std::string& path);
constexpr int kMaxLinkHops = 40;
// Puts the finished file `temp` (made in ReplacementFolder(target)) in the
// place of the target (ReplacementTarget): it takes the target's permission
// bits and is flushed to the disk; then, with keepBackups and an existing
// target, the backups rotate (the '2' file gives way to the '1' file, and '1'
// becomes a hard link to the old file, or a copy where the file system has no
// links); then the folder is flushed, `temp` is renamed over the target and
// the folder flushed again. The target's name holds a complete file at every
// moment. 0, or -1 with errno set after any step failed: every name is then
// put back as it was (the old file under its name, its backups as they were)
// and the temporary file removed. (The old file comes back after a failure
// past the rename through its '1' link, or without backups through a second
// link held for the save; a file system without links keeps the new file.)
int32_t ReplaceFileWith(const std::string& temp, const std::string& target, bool keepBackups);
// The steps of ReplaceFileWith that can fail. A test sets gFailReplaceStep to
// one of them to make it fail with an I/O error as a failing disk would;
// REPLACESTEP_NONE in normal runs.
enum : int32_t {
    REPLACESTEP_NONE,
    REPLACESTEP_FLUSH_FILE,    // the new file flushed
    REPLACESTEP_HOLD_OLDEST,   // the old '2' backup set aside
    REPLACESTEP_SHIFT_BACKUP,  // '1' renamed to '2'
    REPLACESTEP_LINK_BACKUP,   // '1' made to name the old file
    REPLACESTEP_FLUSH_BEFORE,  // the folder flushed before the rename
    REPLACESTEP_RENAME,        // the new file renamed over the target
    REPLACESTEP_FLUSH_AFTER,   // the folder flushed after the rename
};
extern int32_t gFailReplaceStep;
// Length in bytes, or -1 (also for anything but a regular file).
int32_t GetFileLength(const char* path);
// The permission bits a file written in place of `path` takes: those of the
// existing file, or the usual ones of a new file (0666 less the umask).
uint32_t ReplacementFileMode(const std::string& path);
// An existing file that may not be written: no write access, or no write
// permission bit at all (the read-only mark, which holds even for the superuser).
bool IsFileWriteProtected(const std::string& path);

// Attribute word of a file or folder: bit 0 read-only, bit 4 folder, bit 5 archive.
enum : uint32_t { FILEATTR_READONLY = 0x01, FILEATTR_FOLDER = 0x10, FILEATTR_ARCHIVE = 0x20 };
// The attribute word of the path (also stored in *attributes when given), or -1
// when nothing is found.
int32_t FileFindFirst(const char* path, uint32_t* attributes);

// ---- path splitting ---------------------------------------------------------------------------

// Splits a path into folder (kept with its trailing separator) and name, both in
// upper case. A ".VCA\" or ".YAJ\" member path counts as its container. A bare
// name gets the current folder + "\" when it is a ".CFG" or ".KMX" name, else
// gDefaultDir. Returns a pointer into `path` at the container separator
// (".KMX\", ".VCA\", ".YVJ\" or ".YAJ\"), or null.
const char* SplitPathUpper(const char* path, std::string* folder, std::string* name);
// As SplitPathUpper with the case kept.
const char* SplitPath(const char* path, std::string* folder, std::string* name);
// As SplitPathUpper with the name in 8.3 form ("long name.text" -> "LONGNAME.TEX").
const char* SplitPath83(const char* path, std::string* folder, std::string* name);

// out = "*." + everything after the last dot of the name part. Returns the
// extension's length + 1, or 0 when the name has no dot (out is then "*.").
int32_t MakeWildcardFromExtension(const char* name, std::string* out);
// 0 when the name matches the pattern (any-run mark, message 318; any-character
// mark, message 319; other characters without regard to case).
int32_t WildcardMatch(const char* name, const char* pattern);

// ---- script text --------------------------------------------------------------------------------

extern FILE* gScriptFile;  // the open script file
constexpr int32_t kScriptTokenMax = 95;
// The next token of the file (characters '!' to 127 up to a blank or control
// character, at most 95; ';' comments to the end of the line). Null at the
// end of the file. The text stays valid until the next call.
const char* NextScriptToken(FILE* file);
// Decimal, or hexadecimal after '$'; -1 when malformed.
int32_t ScriptTokenNumber(const char* token);
// Non-zero when equal without regard to case.
int32_t ScriptTokenEquals(const char* token, const char* text);

// ---- listings and the file selector ----------------------------------------------------------

enum : uint8_t { LISTENTRY_FOLDER = 0x10, LISTENTRY_CONTAINER = 0x1F, LISTENTRY_FILE = 0x20 };
constexpr int32_t kFileListMax = 399;

// Lists the folder or container of `pathPattern` ("FOLDER\*.WLD") into
// `buffer`: each entry a type byte, the name and a terminator. Returns a
// null-ended, sorted pointer table into the buffer (one of two tables, used in
// turn, so the previous listing stays valid for one more call).
char** BuildFileSelectorList(const char* pathPattern, char* buffer, int32_t size);

extern int32_t gFileDialogRunning;     // a selector is open
extern int32_t gFileListNoContainers;  // set by FileOperationsDialog

// File-type bits of the file selector (typeBits of SelectFile and the filter
// builders): each bit offers one kind of file, with its description and
// wildcard from the system messages.
enum : uint32_t {
    FILETYPE_WORLD = 0x2,
    FILETYPE_SHAPE = 0x4,
    FILETYPE_PALETTE = 0x8,
    FILETYPE_FONT = 0x10,
    FILETYPE_IMAGE = 0x40,
    FILETYPE_PNG = 0x80,
    FILETYPE_MESSAGE = 0x100,
    FILETYPE_CONFIG = 0x400,
    FILETYPE_RESOURCE = 0x800,
    FILETYPE_CONTAINER = 0x1000,
    FILETYPE_DEVICE = 0x4000,
    FILETYPE_SOUND = 0x8000,
    FILETYPE_PCX = 0x10000,
    FILETYPE_BMP = 0x20000,
    FILETYPE_TGA = 0x40000,
    FILETYPE_TIFF = 0x80000,
    FILETYPE_GIF = 0x100000,
    FILETYPE_JPEG = 0x200000,
    FILETYPE_WAVE = 0x400000,
    FILETYPE_RAW = 0x800000,
    FILETYPE_SCRIPT_CONTAINER = 0x1000000,
    FILETYPE_CLIP_ART = 0x2000000,
    FILETYPE_VRML = 0x4000000,
    FILETYPE_DXF = 0x8000000,
    FILETYPE_COMPRESSED_WORLD = 0x10000000,
    FILETYPE_COMPRESSED_CLIP_ART = 0x20000000,
    FILETYPE_ALL = 0x40000000,  // all files; alone, the selector offers only them
    // The pictures the image codec reads and writes.
    FILETYPE_PICTURES = FILETYPE_PCX | FILETYPE_BMP | FILETYPE_PNG,
    // What may hold a world: compressed worlds and clip art, and containers.
    FILETYPE_WORLD_FILES = FILETYPE_COMPRESSED_WORLD | FILETYPE_COMPRESSED_CLIP_ART | FILETYPE_CONTAINER,
};

// The filter list of a selector call: "description|wildcard" pairs separated
// by '\n', and the index of the initial pair (-1 none).
std::string BuildFileFilters(uint32_t typeBits, const char* defName, int32_t* initial);
// The list a file dialog shows, which starts on its first filter: the list of
// BuildFileFilters with its initial pair moved to the front.
std::string BuildDialogFilters(uint32_t typeBits, const char* defName);

// Chosen path (a static buffer) or null. A queued shell file name is taken at
// once unless the title contains "Save " or "Export ".
const char* SelectFile(const char* folder, const char* defName, const char* title, uint32_t typeBits);
const char* RunFileDialog(const char* folder, const char* defName, const char* title, uint32_t typeBits);
const char* FileOperationsDialog(const char* folder, const char* defName, uint32_t typeBits);
