/*
 * Measures, loads and saves chunk files: blocks that begin with a banner, a tag and a version and
 * lie on disk as plain files or as members of a container. Each call first sets gFileOpIsLoad,
 * then turns the name into a path with ResolveDataPath, splits that path at the member separator
 * and reads the container's directory into the shared gContainerDir. CheckChunkHeader decides
 * whether a header suits the wanted kind. Failures pass through Fail to ReportFileError, which
 * looks at errno, so the steps clear or preserve errno on the way there. Saving to a container
 * writes a complete temporary file first and then puts it in the container's place.
 */
#include "engine/storage/chunk_file.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "engine/core/bytes.h"
#include "engine/core/engine_state.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/number_text.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/undo.h"
#include "engine/core_upcalls.h"
#include "engine/shell_services.h"
#include "engine/storage/clipboard_file.h"
#include "engine/storage/whole_file.h"
#include "engine/storage/world_stamp.h"
#include "platform/paths.h"

// Our banner: 47 characters naming the program's files, so that its
// terminator stands at offset 47, right before the header text.
const char kChunkBanner[48] = "Fablewick interactive 3D world data file format";

// Holds the header read last by a measure or a load. SaveChunkFile also builds the header of a new
// container in it, so its content lasts only until the next file operation.
uint8_t gChunkHeaderBuf[256];
// Replaced as a whole by each successful ReadDirectory; only the first gContainerCount entries are
// valid. Code that needs entries beyond the next directory read must copy them, as SaveChunkFile
// does.
T_CONTAINERENTRY gContainerDir[kContainerMaxMembers];
int32_t gContainerCount;
// ResolveDataPath returns a pointer into this string, so the result must be copied before the next
// resolve or measure changes it.
std::string gResolvedPath;
// 1 while measuring or loading, 0 while saving. It decides whether a bare name is searched for and
// whether a missing file is reported as a missing file or a missing path.
int32_t gFileOpIsLoad;
// Owns the text that gMessageText points at after a report without a box.
std::string gFileErrorText;
// Cleared by each resolve of a name other than the clipboard's, and set to 1 when MeasureResolved
// meets a script member.
int32_t gScriptForm;
// Nonzero only while MeasureResolved checks a header. It holds back the newer-version question, so
// a load asks it once and not for the measuring and the reading alike.
int32_t gSizeQueryActive;
// 1 asks about the next newer file and then turns to 2, which asks no more; with other values the
// question comes for each such file.
int32_t gNewerVersionPrompt;
// Nonzero drops the banner test from the header checks and keeps LoadChunkFile from reading the
// world stamp.
int32_t gRelaxedLoading;
int32_t gScriptMemberStart;
// One slot per result of ChunkKindIndex, which runs from 1 to 13. A load stores the permission of
// the file there; bit 0x02 makes SaveChunkFile refuse that kind.
int32_t gChunkAccessFlags[14];
// Used as a stack: extraction pushes a name and RemoveLastTempFile pops the newest. gTempFileCount
// is set to its size after each change.
std::vector<std::string> gTempFileNames;
int32_t gTempFileCount;

namespace {

constexpr int32_t kSlice = 65000;
// A damaged container directory (negative count, unterminated name, members
// outside the file or overlapping) is reported as " invalid.".
constexpr int32_t FILEERR_BAD_CONTAINER = 13;

// Ties the resume to the pause on every return path. Objects declared after it are destroyed
// first, so a File below it is closed before timing resumes.
struct TimingPause {
    TimingPause() { PauseTimingForFileAccess(0); }
    ~TimingPause() { ResumeTimingAfterFileAccess(0); }
};

// An engine block freed on every way out.
struct EngineBlock {
    // Null when the block could not be had; users test it before the first copy.
    uint8_t* p;
    explicit EngineBlock(int32_t size) : p(static_cast<uint8_t*>(AllocMemory(size))) {}
    ~EngineBlock() { FreeMemory(p); }
};

// A regular file open for reading, closed on every way out; the error number
// of the failing call survives the close.
struct File {
    FILE* f = nullptr;
    explicit File(const std::string& path) : f(HostOpenForReading(path)) {}
    ~File() { Close(); }
    // Can be called early, before other code opens or replaces the same path. Clearing f keeps the
    // destructor from closing the stream a second time.
    void Close() {
        if (!f) return;
        int e = errno;
        std::fclose(f);
        errno = e;
        f = nullptr;
    }
};

std::string Upper(std::string s) {
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // accented characters give where char is signed.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool EndsWithNoCase(const std::string& s, const char* tail) {
    size_t n = std::strlen(tail);
    return s.size() >= n && ::strcasecmp(s.c_str() + s.size() - n, tail) == 0;
}

// Index of the first character after the last separator or colon, 0 when there is none. For
// C:\W\TOWN.KMX it is 5, so substr(0, 5) is the folder with its backslash and substr(5) the name.
size_t NameStart(const std::string& p) {
    for (size_t i = p.size(); i > 0; --i)
        if (p[i - 1] == '\\' || p[i - 1] == '/' || p[i - 1] == ':') return i;
    return 0;
}

// The four characters of a chunk id, zero-padded (a null id is four zeros).
struct Tag {
    char c[4] = {0, 0, 0, 0};
};
Tag TagOf(const char* id) {
    Tag t;
    // Copies at most four characters and stops at the terminator, so a shorter id keeps zeros
    // behind it and four-byte comparisons never read past its end.
    for (int i = 0; id && i < 4 && id[i]; ++i) t.c[i] = id[i];
    return t;
}
bool IdIs(const char* id, const char* tag) {
    return id && std::memcmp(TagOf(id).c, TagOf(tag).c, 4) == 0;
}
std::string IdText(const char* id) {
    Tag t = TagOf(id);
    // A four-character tag fills the array without a terminator, hence the bounded length.
    return std::string(t.c, strnlen(t.c, 4));
}
bool HeaderTagIs(const uint8_t* header, const char* id) {
    return std::memcmp(header + CHUNK_TAG, TagOf(id).c, 4) == 0;
}
bool HasBanner(const uint8_t* h) { return std::memcmp(h, kChunkBanner, kChunkBannerSize) == 0; }
// Major and minor packed so that versions compare as plain numbers: 5.10 gives 5 x 256 + 10 =
// 1290, above 1.7 with 263.
uint16_t VersionOf(const uint8_t* h) {
    return static_cast<uint16_t>(h[CHUNK_VERSION_MAJOR] * 256 + h[CHUNK_VERSION_MINOR]);
}

// A container header: tag ".KMX" and, unless loading is relaxed, our banner.
bool IsContainerHeader(const uint8_t* h) {
    return HeaderTagIs(h, ".KMX") && (gRelaxedLoading || HasBanner(h));
}

// Position of a container member separator (".KMX\" or ".VCA\"), npos when none.
size_t MemberSeparator(const std::string& p) {
    size_t k = FindMemberSeparator(p, ".KMX");
    size_t v = FindMemberSeparator(p, ".VCA");
    // npos is the largest size_t, so the minimum picks the separator that was found, or the
    // earlier of two. The index is that of the dot: in W.KMX\A.SHP it is 1, the container is the
    // first 1 + 4 characters and the member starts at 1 + 5.
    return std::min(k, v);
}
size_t ScriptSeparator(const std::string& p) {
    return std::min(FindMemberSeparator(p, ".YVJ"), FindMemberSeparator(p, ".YAJ"));
}

// Reports and returns -1 whatever the report returned, so a caller can write the failure as one
// return statement. For FILEERR_IO errno must still be that of the failing call.
int32_t Fail(const std::string& path, const char* id, int32_t code, int32_t flags) {
    ReportFileError(path.c_str(), id, code, flags);
    return -1;
}

bool ReadAt(FILE* f, int64_t offset, void* out, size_t n) {
    // A read that merely meets the end of the file need not set errno. Clearing it first keeps an
    // older error, such as a missing file, from being reported as the reason.
    errno = 0;
    if (::fseeko(f, offset, SEEK_SET) != 0) return false;
    return std::fread(out, 1, n, f) == n;
}

// Leaves the stream at its end; the next read has to seek first, as ReadAt does.
int64_t SizeOf(FILE* f) {
    if (::fseeko(f, 0, SEEK_END) != 0) return -1;
    return ::ftello(f);
}

// Reads and checks the directory of an open container into gContainerDir:
// 0, or the code to report. A stored count above 32 is read as 32 (and left
// in *storedCount when given).
int32_t ReadDirectory(FILE* f, int32_t* storedCount = nullptr) {
    int64_t fileLength = SizeOf(f);
    uint8_t countBytes[2];
    if (fileLength < 0 || !ReadAt(f, kContainerCountOffset, countBytes, 2)) return FILEERR_IO;
    int32_t stored = LoadI16(countBytes, CONTDIR_COUNT);
    if (stored < 0) return FILEERR_BAD_CONTAINER;
    if (storedCount) *storedCount = stored;
    int32_t count = std::min(stored, kContainerMaxMembers);
    uint8_t raw[kContainerMaxMembers * kContainerEntrySize];
    size_t want = static_cast<size_t>(count) * kContainerEntrySize;
    errno = 0;
    // Follows straight on from the count just read, without a seek: the entries begin right behind
    // it. An empty container reads nothing here.
    if (want && std::fread(raw, 1, want, f) != want) return FILEERR_IO;

    T_CONTAINERENTRY dir[kContainerMaxMembers];
    // No member may begin before the end of the entries. The count used here is the limited one,
    // so it matches the entries really read.
    const int64_t firstMember = kContainerDirOffset + int64_t{kContainerEntrySize} * count;
    int32_t order[kContainerMaxMembers];
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* e = raw + i * kContainerEntrySize;
        // The names are used as C strings from here on, so each must end within its field.
        if (!std::memchr(e, 0, kMemberNameSize)) return FILEERR_BAD_CONTAINER;
        std::memcpy(dir[i].name, e, kMemberNameSize);
        dir[i].offset = LoadI32(e, CONTENTRY_OFFSET);
        dir[i].length = LoadI32(e, CONTENTRY_LENGTH);
        // The end is summed in 64 bits: an offset of 2147483647 and a length of 1 would overflow
        // in 32 bits and could pass the test.
        if (dir[i].length < 0 || dir[i].offset < firstMember ||
            int64_t{dir[i].offset} + dir[i].length > fileLength)
            return FILEERR_BAD_CONTAINER;
        // Only these indices are sorted. The entries keep their stored order, which fixes the
        // indices FindMember returns and the order in which a save rewrites the members.
        order[i] = i;
    }
    // Members may not share bytes.
    std::sort(order, order + count, [&](int32_t a, int32_t b) { return dir[a].offset < dir[b].offset; });
    // Once sorted by offset, comparing neighbours is enough. A member at 300 of length 50 may be
    // followed by one at 350, but one at 340 is refused because 350 is greater than 340.
    for (int32_t k = 1; k < count; ++k) {
        const T_CONTAINERENTRY& prev = dir[order[k - 1]];
        if (int64_t{prev.offset} + prev.length > dir[order[k]].offset) return FILEERR_BAD_CONTAINER;
    }
    std::copy(dir, dir + count, gContainerDir);
    gContainerCount = count;
    return 0;
}

// Index of a member in gContainerDir, -1 when absent. Names compare without
// regard to case unless `exact`; both must end at the same place.
int32_t FindMember(const std::string& name, bool exact = false) {
    // The first match wins when a directory lists a name twice.
    for (int32_t i = 0; i < gContainerCount; ++i) {
        const char* n = gContainerDir[i].name;
        if (exact ? std::strcmp(n, name.c_str()) == 0 : ::strcasecmp(n, name.c_str()) == 0) return i;
    }
    return -1;
}

// Writes the header text of message 220 at `at` (48, or 49 in a container
// written here); the rest of the text area up to 199 is zero.
void WriteHeaderText(uint8_t* h, int32_t at, const char* kind, const char* name, int32_t counter) {
    std::memset(h + CHUNK_TEXT, 0, 200 - CHUNK_TEXT);
    std::string text = FormatChecked(Msg(MSG_CHUNK_HEADER_TEXT), {kind, name, counter, 5, 10});
    // The last byte of the area stays zero as terminator: text starting at 48 is cut to 151
    // characters, text starting at 49 to 150.
    size_t n = std::min<size_t>(text.size(), static_cast<size_t>(200 - at - 1));
    std::memcpy(h + at, text.data(), n);
}

bool WriteSlices(FILE* f, const uint8_t* data, int64_t length) {
    // A length of 0 writes nothing and counts as success. Any short write ends the loop with errno
    // from that write.
    for (int64_t done = 0; done < length;) {
        size_t slice = static_cast<size_t>(std::min<int64_t>(kSlice, length - done));
        errno = 0;
        if (std::fwrite(data + done, 1, slice, f) != slice) return false;
        done += static_cast<int64_t>(slice);
    }
    return true;
}

// Copies `length` bytes at `offset` of src to dst through `buffer` (size bytes).
bool CopySlices(FILE* src, int64_t offset, int64_t length, FILE* dst, uint8_t* buffer, int32_t size) {
    errno = 0;
    if (::fseeko(src, offset, SEEK_SET) != 0) return false;
    for (int64_t done = 0; done < length;) {
        size_t slice = static_cast<size_t>(std::min<int64_t>(size, length - done));
        errno = 0;
        if (std::fread(buffer, 1, slice, src) != slice) return false;
        if (std::fwrite(buffer, 1, slice, dst) != slice) return false;
        done += static_cast<int64_t>(slice);
    }
    return true;
}

// A script container ("Type:" ".KMX" ... "NumFiles:" n, then n "File:" name):
// the member's 1-based position, 0 when not listed, -1 when the text is broken.
int32_t ScriptMemberPosition(FILE* f, const std::string& member) {
    const char* t = NextScriptToken(f);
    if (!t || !ScriptTokenEquals(t, Msg(MSG_SCRIPT_TYPE))) return -1;
    t = NextScriptToken(f);
    if (!t || !ScriptTokenEquals(t, Msg(MSG_PATH_CONTAINER_EXT))) return -1;
    // Passes over whatever stands between the container type and the file count; reaching the end
    // of the text first means it is broken.
    while ((t = NextScriptToken(f)) != nullptr && !ScriptTokenEquals(t, Msg(MSG_SCRIPT_NUM_FILES))) {
    }
    if (!t) return -1;
    t = NextScriptToken(f);
    int32_t count = t ? ScriptTokenNumber(t) : -1;
    if (count < 0) return -1;
    for (int32_t k = 1; k <= count; ++k) {
        t = NextScriptToken(f);
        if (!t || !ScriptTokenEquals(t, Msg(MSG_SCRIPT_FILE))) return -1;
        t = NextScriptToken(f);
        if (!t) return -1;
        if (ScriptTokenEquals(t, member.c_str())) return k;
    }
    return 0;
}

// Length of a script member's span ("Type:" to "End_File"), its start in
// *start; -1 when the member is missing or the text is broken.
int32_t MeasureScriptMember(const std::string& script, const std::string& member, int32_t* start) {
    File f(script);
    if (!f.f) return -1;
    int32_t position = ScriptMemberPosition(f.f, member);
    if (position <= 0) return -1;
    long spanStart = 0, spanEnd = 0;
    // The spans stand in the order of the file list, so the n-th name belongs to the n-th span.
    // For position 3 two spans are read past and the values of the third remain.
    for (int32_t s = 0; s < position; ++s) {
        const char* t;
        while ((t = NextScriptToken(f.f)) != nullptr && !ScriptTokenEquals(t, Msg(MSG_SCRIPT_TYPE))) {
        }
        if (!t) return -1;
        // The stream stands behind the five characters of the type token; going back 6 puts the
        // start before them, for example 94 when the position is 100. The lower limit of 0 keeps
        // the offset from becoming negative.
        spanStart = std::max(0L, std::ftell(f.f) - 6);
        while ((t = NextScriptToken(f.f)) != nullptr && !ScriptTokenEquals(t, Msg(MSG_SCRIPT_END_FILE))) {
        }
        if (!t) return -1;
        spanEnd = std::ftell(f.f);
    }
    if (spanEnd < spanStart || spanEnd - spanStart > INT32_MAX) return -1;
    *start = static_cast<int32_t>(spanStart);
    return static_cast<int32_t>(spanEnd - spanStart);
}

// Is `member` (exactly, after upper-casing) in the container's directory?
bool ContainerHasMemberExact(const std::string& container, const std::string& member) {
    File f(container);
    uint8_t h[kChunkHeaderSize];
    if (!f.f || !ReadAt(f.f, 0, h, sizeof h) || !HasBanner(h) || !HeaderTagIs(h, ".KMX")) return false;
    if (ReadDirectory(f.f) != 0) return false;
    return FindMember(member, true) >= 0;
}

bool ScriptListsMember(const std::string& script, const std::string& member) {
    File f(script);
    // Both results without a usable position, 0 for not listed and -1 for broken text, count as
    // no.
    return f.f && ScriptMemberPosition(f.f, member) > 0;
}

// Checks a header that is missing or cut short: an empty one.
int32_t CheckEmptyHeader(const std::string& path, const char* id, int32_t flags) {
    // The zeroed header lets CheckChunkHeader choose and report the failure that fits the wanted
    // kind. The result is -1 whatever that check returned.
    uint8_t empty[kChunkHeaderSize] = {};
    CheckChunkHeader(path.c_str(), empty, id, flags);
    return -1;
}

// Measures an already resolved path: what GetChunkFileSize does once the path
// is resolved. A script member leaves `p` and gResolvedPath cut after the
// script's name.
int32_t MeasureResolved(std::string& p, const char* id, int32_t flags) {
    TimingPause pause;
    size_t ms = MemberSeparator(p);
    if (ms != std::string::npos) {
        std::string container = p.substr(0, ms + 4);
        std::string member = p.substr(ms + 5);
        int32_t length = GetFileLength(container.c_str());
        if (length < 0) return Fail(p, id, FILEERR_IO, flags);
        if (length < kChunkHeaderSize) return CheckEmptyHeader(p, ".KMX", flags);
        File f(container);
        if (!f.f || !ReadAt(f.f, 0, gChunkHeaderBuf, kChunkHeaderSize)) return Fail(p, id, FILEERR_IO, flags);
        if (!IsContainerHeader(gChunkHeaderBuf)) {
            CheckChunkHeader(p.c_str(), gChunkHeaderBuf, ".KMX", flags);
            return -1;
        }
        if (int32_t code = ReadDirectory(f.f)) return Fail(p, id, code, flags);
        int32_t i = FindMember(member);
        if (i < 0) return Fail(p, id, FILEERR_NOT_FOUND, flags);
        // Without an id only the directory counts and the member's own header is not read, so a
        // member shorter than a header still gives its length.
        if (id) {
            const T_CONTAINERENTRY& e = gContainerDir[i];
            // Flags 2 still has a nonzero low byte, so the report remains a message box.
            if (e.length < kChunkHeaderSize) return CheckEmptyHeader(p, id, flags == 1 ? 2 : flags);
            if (!ReadAt(f.f, e.offset, gChunkHeaderBuf, kChunkHeaderSize)) return Fail(p, id, FILEERR_IO, flags);
            // Must be back at 0 before any return, otherwise later loads would not ask about newer
            // versions.
            gSizeQueryActive = 1;
            int32_t r = CheckChunkHeader(p.c_str(), gChunkHeaderBuf, id, flags);
            gSizeQueryActive = 0;
            if (r < 0) return -1;
        }
        return gContainerDir[i].length;
    }
    size_t ss = ScriptSeparator(p);
    if (ss != std::string::npos) {
        gScriptForm = 1;
        std::string script = p.substr(0, ss + 4);
        std::string member = p.substr(ss + 5);
        int32_t start = 0;
        int32_t length = MeasureScriptMember(script, member, &start);
        // p is the caller's string, so LoadChunkFile finds no member separator in it afterwards
        // and goes on as with a plain file. The member's name survives only in copies made
        // earlier.
        p = script;
        gResolvedPath = script;
        if (length < 0) {
            errno = 0;
            return Fail(script + "\\" + member, id, FILEERR_NOT_FOUND, flags);
        }
        gScriptMemberStart = start;
        return length;
    }
    int32_t length = GetFileLength(p.c_str());
    if (length < 0) return Fail(p, id, FILEERR_IO, flags);
    if (length < kChunkHeaderSize && id) return CheckEmptyHeader(p, id, flags == 1 ? 2 : flags);
    File f(p);
    if (!f.f || !ReadAt(f.f, 0, gChunkHeaderBuf, kChunkHeaderSize)) return Fail(p, id, FILEERR_IO, flags);
    gSizeQueryActive = 1;
    int32_t r = CheckChunkHeader(p.c_str(), gChunkHeaderBuf, id, flags);
    gSizeQueryActive = 0;
    return r < 0 ? -1 : length;
}

// Reason text of a code for the non-interactive report (built-in slices).
const char* ReasonText(int32_t code) {
    switch (code) {
    case FILEERR_NOT_FOUND: return Msg(MSG_REASON_NOT_FOUND);
    case FILEERR_TOO_LARGE: return Msg(MSG_REASON_TOO_LARGE);
    case FILEERR_IO: return Msg(MSG_REASON_IO);
    case FILEERR_NO_MEMORY: return Msg(MSG_REASON_NO_MEMORY);
    case FILEERR_DIR_FULL: return Msg(MSG_REASON_DIR_FULL);
    case FILEERR_DISASSEMBLE: return Msg(MSG_REASON_DISASSEMBLE);
    case FILEERR_NO_DATA: return Msg(MSG_REASON_NO_DATA);
    case FILEERR_WRITE_PROTECTED: return Msg(MSG_REASON_WRITE_PROTECTED);
    case FILEERR_DISK_FULL: return Msg(MSG_REASON_DISK_FULL);
    case FILEERR_PATH_NOT_FOUND: return Msg(MSG_REASON_PATH_NOT_FOUND);
    case FILEERR_OBSOLETE: return Msg(MSG_REASON_OBSOLETE);
    case FILEERR_SAVE_YVJ: return Msg(MSG_REASON_SAVE_YVJ);
    case FILEERR_SAVE_YAJ: return Msg(MSG_REASON_SAVE_YAJ);
    case FILEERR_SCRIPT_TO_KMX: return Msg(MSG_REASON_SCRIPT_TO_KMX);
    case FILEERR_COPYRIGHT_SCRIPT: return Msg(MSG_REASON_COPYRIGHT_SCRIPT);
    case FILEERR_BAD_COPYRIGHT: return Msg(MSG_REASON_BAD_COPYRIGHT);
    case FILEERR_ACCESS_DENIED: return Msg(MSG_REASON_ACCESS_DENIED);
    default: return Msg(MSG_REASON_INVALID);
    }
}

// Only the low byte counts: flags of 0x100 would report without a box.
bool Interactive(int32_t flags) { return (flags & 0xFF) != 0; }

// Asks the replace question for `name`; false on Cancel.
bool ConfirmReplace(const std::string& name) {
    std::string text = FormatChecked(Msg(MSG_FMT_REPLACE_FILE), {name.c_str()});
    return AlertBox(text.c_str(), ALERT_WARNING, ALERT_BUTTONS_OK_CANCEL) != RESULT_CANCEL;
}

}  // namespace

// ---- kinds ---------------------------------------------------------------------------------

const char* ChunkKindName(const char* id) {
    if (!id) return Msg(MSG_KIND_BINARY);
    if (IdIs(id, "CNFG")) return Msg(MSG_KIND_CONFIG);
    if (IdIs(id, "WRLD")) return Msg(MSG_KIND_WORLD);
    if (IdIs(id, "SHAP")) return Msg(MSG_KIND_SHAPE);
    if (IdIs(id, "PALT")) return Msg(MSG_KIND_PALETTE);
    if (IdIs(id, "FONT")) return "FONT";
    if (IdIs(id, "RESC") || IdIs(id, "RSRC")) return Msg(MSG_KIND_RESOURCE);
    if (IdIs(id, "SPRT")) return Msg(MSG_KIND_IMAGE);
    if (IdIs(id, "DDRV")) return Msg(MSG_KIND_DEVICES);
    if (IdIs(id, "MESS")) return Msg(MSG_KIND_MESSAGE);
    if (IdIs(id, ".KMX")) return Msg(MSG_KIND_CONTAINER);
    return "";
}

// Slot number for gChunkAccessFlags. A null id and an unlisted one share slot 11, and both
// resource tags share 9, so they also share one permission. These numbers are not the mismatch
// codes of CheckChunkHeader: images are 8 here and 7 there.
int32_t ChunkKindIndex(const char* id) {
    if (!id) return 11;
    if (IdIs(id, "CNFG")) return 1;
    if (IdIs(id, "WRLD")) return 2;
    if (IdIs(id, "SHAP")) return 3;
    if (IdIs(id, "PALT")) return 4;
    if (IdIs(id, "FONT")) return 5;
    if (IdIs(id, "SPRT")) return 8;
    if (IdIs(id, "RESC") || IdIs(id, "RSRC")) return 9;
    if (IdIs(id, "MESS")) return 10;
    if (IdIs(id, "SOUN")) return 12;
    // The tag comes from the message table. With an empty text the comparison is skipped, since a
    // blank tag would equal a blank id.
    if (*Msg(MSG_THUMBNAIL_TAG) && IdIs(id, Msg(MSG_THUMBNAIL_TAG))) return 13;
    return 11;
}

// Answers for the kind and not for a single file: the flag is that of the chunk of this kind
// loaded last.
bool ChunkEditingRefused(const char* id) {
    const int32_t kind = ChunkKindIndex(id);
    return kind >= 0 && kind < int32_t(std::size(gChunkAccessFlags)) && (gChunkAccessFlags[kind] & kChunkAccessNoEdit) != 0;
}

// ---- header check and preparation --------------------------------------------------------------

int32_t CheckChunkHeader(const char* path, const uint8_t* header, const char* id, int32_t flags) {
    // A null id accepts any content, even a null header. Otherwise the tests run banner, tag,
    // version, and the first that fails is reported; the result is 0 or -1.
    if (!id) return 0;
    std::string p = path ? path : "";
    if (!header) return Fail(p, id, FILEERR_BANNER, flags);
    if (!gRelaxedLoading && !HasBanner(header)) return Fail(p, id, FILEERR_BANNER, flags);
    // This id needs the banner only; tag and version are not looked at.
    if (IdIs(id, ".QH.")) return 0;

    // minimum is a version packed as in VersionOf, so 0x0107 stands for 1.7. mismatch is the code
    // reported when the header carries another tag.
    struct Rule {
        const char* id;
        uint16_t minimum;
        int32_t mismatch;
    };
    static const Rule kRules[] = {
        {"CNFG", 0x0107, 1}, {"WRLD", 0x0100, 2}, {"SHAP", 0x0100, 3}, {"PALT", 0x0100, 4},
        {"FONT", 0x0100, 5}, {"RESC", 0x0100, 6}, {"RSRC", 0x0100, 6}, {"SPRT", 0x0100, 7},
        {"MESS", 0x0100, 12}, {"SOUN", 0x0100, 33}, {"DDRV", 0, 8},    {".KMX", 0, 13},
    };
    // An id without a rule keeps both zeros: no version is too old for it, but the header must
    // still carry exactly that tag.
    uint16_t minimum = 0;
    int32_t mismatch = 0;
    for (const Rule& r : kRules) {
        if (IdIs(id, r.id)) {
            minimum = r.minimum;
            mismatch = r.mismatch;
            break;
        }
    }
    if (!HeaderTagIs(header, id)) return Fail(p, id, mismatch, flags);
    uint16_t version = VersionOf(header);
    if (version < minimum) return Fail(p, id, FILEERR_OBSOLETE, flags);
    // Only flags of exactly 1 bring up the question; under other flags a newer file is accepted
    // without one. Cancel returns -1 with no error report, since the user made the choice.
    if (version > kChunkVersion && flags == 1 && !gSizeQueryActive && gNewerVersionPrompt != 2) {
        // Changed before the box opens, so the one question counts as asked whatever the answer.
        if (gNewerVersionPrompt == 1) gNewerVersionPrompt = 2;
        std::string text = FormatChecked(Msg(MSG_NEWER_VERSION), {p.c_str()});
        if (AlertBox(text.c_str(), ALERT_WARNING, ALERT_BUTTONS_OK_CANCEL) == RESULT_CANCEL) return -1;
    }
    return 0;
}

void PrepareChunkHeader(const char* banner, uint8_t* chunk, const char* name, const char* id) {
    // A block that does not begin with the given banner is left untouched.
    if (!banner || !chunk || std::memcmp(chunk, banner, kChunkBannerSize) != 0) return;
    // Added as unsigned so that the largest counter wraps instead of overflowing a signed value.
    int32_t counter = static_cast<int32_t>(LoadU32(chunk, CHUNK_COUNTER) + 1u);
    StoreI32(chunk, CHUNK_COUNTER, counter);
    chunk[CHUNK_RESERVED_BYTE] = 0;
    StoreI32(chunk, CHUNK_RESERVED_WORD, 0);
    // A chunk of 1.7 leaves here as 5.10 with a new text. One above kChunkVersion keeps its
    // version and text, and only the counter and the reserved fields change.
    if (VersionOf(chunk) <= kChunkVersion) {
        chunk[CHUNK_VERSION_MAJOR] = 5;
        chunk[CHUNK_VERSION_MINOR] = 10;
        WriteHeaderText(chunk, CHUNK_TEXT, ChunkKindName(id), name ? name : "", counter);
    }
}

// ---- the error report ----------------------------------------------------------------------------

int32_t ReportFileError(const char* path, const char* id, int32_t code, int32_t flags) {
    // Taken before anything else, because the lookups and message calls below may change errno.
    int e = errno;
    // Only the general I/O code is refined: a full disk, for example, turns it into
    // FILEERR_DISK_FULL. An errno of 0, as after a short read, leaves it as it is, and specific
    // codes are never replaced here.
    if (code == FILEERR_IO) {
        if (e == ENOENT || e == ENOTDIR) code = FILEERR_NOT_FOUND;
        else if (e == EACCES || e == EPERM || e == EROFS) code = FILEERR_WRITE_PROTECTED;
        else if (e == ENOSPC || e == EDQUOT || e == EFBIG) code = FILEERR_DISK_FULL;
    }
    // Has to follow the mapping above: a save that fails with ENOENT first becomes not found and
    // then path not found, since what is missing when writing is the folder.
    if (gFileOpIsLoad == 0 && code == FILEERR_NOT_FOUND) code = FILEERR_PATH_NOT_FOUND;
    std::string p = path ? path : "";

    if (Interactive(flags)) {
        // While a script is loading no box may interrupt it; the failure still reaches the caller
        // as the -1 from Fail.
        if (gLoadingFromScript) return 1;
        // The name part of the file's long form.
        char located[260] = {};
        std::string shown = LocateFile(p.c_str(), located) ? std::string(located) : p;
        shown = shown.substr(NameStart(shown));
        char reason[81] = {};
        GetBackslashField(code, reason, sizeof reason, Msg(MSG_FILE_ERROR_GROUP));
        // The built-in reason steps in when the message group has no text for this code.
        if (!reason[0]) std::snprintf(reason, sizeof reason, "%s", ReasonText(code));
        std::string text;
        if (*Msg(MSG_FMT_FILE_ERROR_BOX)) text = FormatChecked(Msg(MSG_FMT_FILE_ERROR_BOX), {shown.c_str(), reason});
        else text = std::string(Msg(MSG_FILE_ERROR_PREFIX)) + ChunkKindName(id) + Msg(MSG_FILE_ERROR_FILE) + p + reason;
        return static_cast<int32_t>(AlertBox(text.c_str(), ALERT_ERROR, ALERT_BUTTONS_OK));
    }
    gFileErrorText =
        std::string(Msg(MSG_FILE_ERROR_PREFIX)) + ChunkKindName(id) + Msg(MSG_FILE_ERROR_FILE) + p + ReasonText(code);
    // Points into gFileErrorText, so the text is valid until the next report of this kind.
    gMessageText = gFileErrorText.c_str();
    return 0;
}

// ---- path resolution ---------------------------------------------------------------------------------

const char* ResolveDataPath(const char* nameIn, const char* id) {
    std::string name = nameIn ? nameIn : "";
    // The clipboard's name is compared exactly and returned as given, before sounds are stopped or
    // the name is upper-cased.
    if (name == kClipboardFileName) {
        gResolvedPath = name;
        return gResolvedPath.c_str();
    }
    StopAllSounds();
    TimingPause pause;
    std::string up = Upper(name);
    // Only a name without folder or drive is searched for. For a save such a name stays as it is.
    bool bare = up.find_first_of("\\/:") == std::string::npos;
    gScriptForm = 0;
    std::string result = up;

    // The search goes from the container or script named in gDefaultDir to the folder around it,
    // then to the home folder. Configurations are left out, since the search starts from the place
    // of the current one.
    if (bare && gFileOpIsLoad == 1 && !IdIs(id, "CNFG")) {
        // Next to the current configuration.
        const std::string& dd = gDefaultDir;
        size_t k = FindMemberSeparator(dd, ".KMX");
        size_t y = FindMemberSeparator(dd, ".YVJ");
        if (k != std::string::npos) {
            std::string container = dd.substr(0, k + 4);
            // A member of the current container wins over a file of the same name beside it, and
            // its path is returned at once without the steps further down.
            if (ContainerHasMemberExact(container, up)) {
                gResolvedPath = container + "\\" + up;
                return gResolvedPath.c_str();
            }
            // With the container C:\W\TOWN.KMX and the name A.SHP this gives C:\W\A.SHP.
            result = container.substr(0, NameStart(container)) + up;
        } else if (y != std::string::npos) {
            std::string script = dd.substr(0, y + 4);
            if (ScriptListsMember(script, up)) {
                gResolvedPath = script + "\\" + up;
                return gResolvedPath.c_str();
            }
            result = script.substr(0, NameStart(script)) + up;
        } else {
            result = dd;
            // An empty folder or one ending in a colon gets no backslash, so C: and A.SHP join to
            // C:A.SHP, relative to that drive's current folder.
            if (!result.empty() && !IsPathSeparator(result.back()) && result.back() != ':') result += '\\';
            result += up;
        }
        // Opening is the test: whatever can be opened here is used, and only otherwise does the
        // home folder take its place.
        File probe(result);
        if (!probe.f) {
            // The home folder as start-up found it (the setting, or the
            // default that took the place of a setting without the shipped files).
            std::string folder = gPathPreference;
            if (folder.empty()) {
                char setting[129] = {};
                ReadSettingString("Preferences", "Path", ".", setting, sizeof setting, nullptr);
                folder = setting;
            }
            result = folder + "\\" + up;
            std::vector<char> shortForm(4096, 0);
            // When the lookup fails the joined path stays, so the later error report names the
            // home folder's file.
            if (LocateFileShort(result.c_str(), shortForm.data(), static_cast<int32_t>(shortForm.size())))
                result = shortForm.data();
        }
    }

    // A container named without a member: its first member of the id's kind.
    {
        // This step serves saves too: a path that names only an existing container leads to its
        // first member of the kind. Without such a member the result stays the container's own
        // name and is handled as a plain file.
        File f(result);
        uint8_t h[kChunkHeaderSize];
        if (f.f && ReadAt(f.f, 0, h, sizeof h) && HasBanner(h) && HeaderTagIs(h, ".KMX") &&
            ReadDirectory(f.f) == 0) {
            for (int32_t i = 0; i < gContainerCount; ++i) {
                const T_CONTAINERENTRY& e = gContainerDir[i];
                uint8_t mh[kChunkHeaderSize];
                // A member too short for a header or unreadable is passed over instead of ending
                // the search.
                if (e.length < kChunkHeaderSize || !ReadAt(f.f, e.offset, mh, sizeof mh)) continue;
                if (HasBanner(mh) && std::memcmp(mh + CHUNK_TAG, TagOf(id).c, 4) == 0) {
                    result += "\\" + Upper(e.name);
                    break;
                }
            }
        }
    }

    std::vector<char> shortForm(4096, 0);
    // A file that cannot be located, such as one about to be created, keeps the path built above.
    if (LocateFileShort(result.c_str(), shortForm.data(), static_cast<int32_t>(shortForm.size())))
        result = shortForm.data();
    gResolvedPath = result;
    return gResolvedPath.c_str();
}

// ---- measure, load, save ----------------------------------------------------------------------------------

int32_t GetChunkFileSize(const char* path, const char* id, int32_t flags) {
    // A null path fails without a report, as there is no name to show.
    if (!path) return -1;
    if (std::strcmp(path, kClipboardFileName) == 0) return ClipboardChunkSize(IdText(id).c_str());
    StopAllSounds();
    gFileOpIsLoad = 1;
    // Copied into a string of its own, because MeasureResolved takes it by reference and may also
    // assign gResolvedPath, which the returned pointer refers to.
    std::string p = ResolveDataPath(path, id);
    return MeasureResolved(p, id, flags);
}

int32_t LoadChunkFile(const char* path, uint8_t* buffer, int32_t capacity, const char* id, int32_t flags) {
    if (!path) return -1;
    if (std::strcmp(path, kClipboardFileName) == 0) return ClipboardGetChunk(buffer, capacity, IdText(id).c_str());
    StopAllSounds();
    gFileOpIsLoad = 1;
    gScriptMemberStart = 0;
    std::string p = ResolveDataPath(path, id);
    // A null buffer counts as no room at all, so any file with content fails as too large before a
    // byte is written.
    if (!buffer || capacity < 0) capacity = 0;

    // Measured before the stamp is read, so that a missing or damaged file is
    // reported once, under its own kind.
    std::string stampPath = p;
    // May shorten p when it names a script member; stampPath keeps the full path for the stamp.
    int32_t size = MeasureResolved(p, id, flags);
    if (size < 0) return -1;
    int32_t permission = 0;
    // Data without an id and relaxed loads skip the stamp, and their permission stays 0.
    if (id && !gRelaxedLoading) {
        permission = ReadWorldStamp(stampPath.c_str(), gWorldStamp, flags);
        // Set once more so that the reports below are worded as a load whatever the stamp reading
        // left behind.
        gFileOpIsLoad = 1;
        if (permission < 0) return -1;
        if (gWorldLoaded && Interactive(flags) && LoadI32(gWorldStamp, STAMP_PRESENCE) != 0)
            NoteLoadedWorldStamp(stampPath.c_str(), gWorldStamp, permission);
    }
    int32_t kind = ChunkKindIndex(id);
    // Compared before any data is read, so an oversized file leaves the buffer unchanged.
    if (size > capacity) return Fail(p, id, FILEERR_TOO_LARGE, flags);

    TimingPause pause;
    size_t ms = MemberSeparator(p);
    if (ms == std::string::npos) {
        if (id) {
            if (capacity < kChunkHeaderSize) return CheckEmptyHeader(p, id, flags);
            File f(p);
            if (!f.f || !ReadAt(f.f, 0, gChunkHeaderBuf, kChunkHeaderSize)) return Fail(p, id, FILEERR_IO, flags);
            // Closed here because ReadWholeFile opens the path for itself.
            f.Close();
            // Unlike the check while measuring, this one runs with gSizeQueryActive at 0, so here
            // the user may be asked about a newer version.
            if (CheckChunkHeader(p.c_str(), gChunkHeaderBuf, id, flags) < 0) return -1;
        }
        int32_t n = ReadWholeFile(p.c_str(), buffer, capacity);
        if (n < 0) return Fail(p, id, FILEERR_IO, flags);
        // Stored only after the whole file was read. A failed load therefore leaves the permission
        // of this kind as the previous load set it.
        gChunkAccessFlags[kind] = permission;
        return n;
    }

    if (id && capacity < kChunkHeaderSize) return CheckEmptyHeader(p, id, flags);
    std::string container = p.substr(0, ms + 4);
    std::string member = p.substr(ms + 5);
    File f(container);
    if (!f.f || !ReadAt(f.f, 0, gChunkHeaderBuf, kChunkHeaderSize)) return Fail(p, id, FILEERR_IO, flags);
    if (!IsContainerHeader(gChunkHeaderBuf)) {
        CheckChunkHeader(p.c_str(), gChunkHeaderBuf, HeaderTagIs(gChunkHeaderBuf, ".KMX") ? ".KMX" : "KMX", flags);
        return -1;
    }
    if (int32_t code = ReadDirectory(f.f)) return Fail(p, id, code, flags);
    int32_t i = FindMember(member);
    if (i < 0) return Fail(p, id, FILEERR_NOT_FOUND, flags);
    // Copied, since the entry must stay the same while gContainerDir is open to later directory
    // reads.
    const T_CONTAINERENTRY e = gContainerDir[i];
    // Tested again with the directory just read: the size measured earlier came from a separate
    // opening of the container, and this length decides how much goes into the buffer.
    if (e.length > capacity) return Fail(p, id, FILEERR_TOO_LARGE, flags);
    if (id) {
        if (e.length < kChunkHeaderSize) return CheckEmptyHeader(p, id, flags);
        if (!ReadAt(f.f, e.offset, gChunkHeaderBuf, kChunkHeaderSize)) return Fail(p, id, FILEERR_IO, flags);
        if (CheckChunkHeader(p.c_str(), gChunkHeaderBuf, id, flags) < 0) return -1;
    }
    errno = 0;
    if (::fseeko(f.f, e.offset, SEEK_SET) != 0) return Fail(p, id, FILEERR_IO, flags);
    int32_t total = 0;
    // A member of 150000 bytes is read as 65000, 65000 and 20000. A short read ends the loop, and
    // the comparison of the totals below turns it into a failure.
    while (total < e.length) {
        size_t slice = static_cast<size_t>(std::min(kSlice, e.length - total));
        size_t got = std::fread(buffer + total, 1, slice, f.f);
        total += static_cast<int32_t>(got);
        if (got < slice) break;
    }
    if (total != e.length) return Fail(p, id, FILEERR_IO, flags);
    gChunkAccessFlags[kind] = permission;
    return e.length;
}

// Returns the length written or -1. data is not const because its header is updated in place; the
// caller keeps ownership.
int32_t SaveChunkFile(const char* path, uint8_t* data, int32_t length, const char* id, int32_t flags) {
    if (!path) return -1;
    if (std::strcmp(path, kClipboardFileName) == 0) return ClipboardPutChunk(data, length, IdText(id).c_str());
    StopAllSounds();
    // Set before the first check, so that the refusals below are already worded as a save and the
    // resolve does not search for a bare name.
    gFileOpIsLoad = 0;
    std::string given = path;
    errno = 0;
    // The extension counts anywhere in the path, so a member inside a script container is refused
    // as well as the script itself.
    if (::strcasestr(path, ".YVJ")) return Fail(given, id, FILEERR_SAVE_YVJ, flags);
    if (::strcasestr(path, ".YAJ")) return Fail(given, id, FILEERR_SAVE_YAJ, flags);
    if (!data || length <= 0) return Fail(given, id, FILEERR_NO_DATA, flags);
    if (gChunkAccessFlags[ChunkKindIndex(id)] & 0x02) return Fail(given, id, FILEERR_ACCESS_DENIED, flags);

    // The header is brought up to date in the caller's block, so that the save
    // counter it holds goes on from this save.
    const uint8_t* bytes = data;
    // Data without the banner, or too short for a header, is written byte for byte as given.
    if (length >= kChunkHeaderSize && HasBanner(data)) {
        std::string name;
        SplitPathUpper(path, nullptr, &name);
        PrepareChunkHeader(kChunkBanner, data, name.c_str(), id);
    }

    std::string p = ResolveDataPath(path, id);
    gFileOpIsLoad = 0;
    TimingPause pause;
    size_t ms = MemberSeparator(p);
    if (ms == std::string::npos) {
        // A plain file.
        bool rotate = false;
        // Only an interactive save over a file with content checks the write protection here,
        // asks, and passes rotate. A save without interaction replaces the file unasked.
        if (Interactive(flags) && GetFileLength(p.c_str()) >= 1) {
            if (IsFileWriteProtected(p)) {
                errno = EACCES;
                return Fail(p, id, FILEERR_READ_ONLY, flags);
            }
            // Saving in place skips the question, because the user already chose this file. Cancel
            // returns -1 without an error report.
            if (!gSavingInPlace && !ConfirmReplace(p.substr(NameStart(p)))) return -1;
            rotate = true;
        }
        int32_t n = WriteFileReplacing(p.c_str(), bytes, length, rotate);
        if (n != length) return Fail(p, id, FILEERR_IO, flags);
        return n;
    }

    // A container member.
    if (gScriptForm) return Fail(p, id, FILEERR_SCRIPT_TO_KMX, flags);
    std::string container = p.substr(0, ms + 4);
    std::string member = p.substr(ms + 5);
    std::string folder, containerName;
    SplitPathUpper(container.c_str(), &folder, &containerName);
    // The name must leave room for its terminator, since ReadDirectory refuses a directory with an
    // unterminated name, and must not hold separators that would split the path differently on the
    // next load.
    if (member.empty() || member.size() >= static_cast<size_t>(kMemberNameSize) ||
        member.find_first_of("\\/:") != std::string::npos) {
        errno = 0;
        return Fail(p, id, FILEERR_BAD_CONTAINER, flags);
    }

    if (!HostExists(container)) {
        // A new container holding this one member.
        uint8_t* h = gChunkHeaderBuf;
        // Counter, stamp offset and reserved fields of the new container start at zero through
        // this.
        std::memset(h, 0, kChunkHeaderSize);
        std::memcpy(h, kChunkBanner, kChunkBannerSize);
        std::memcpy(h + CHUNK_TAG, ".KMX", 4);
        h[CHUNK_VERSION_MAJOR] = 5;
        h[CHUNK_VERSION_MINOR] = 10;
        WriteHeaderText(h, CHUNK_TEXT + 1, Msg(MSG_KIND_CONTAINER), containerName.c_str(), 0);
        uint8_t dir[CONTDIR_ENTRIES + kContainerEntrySize] = {};
        StoreI16(dir, CONTDIR_COUNT, 1);
        std::memcpy(dir + CONTDIR_ENTRIES + CONTENTRY_NAME, member.c_str(), member.size());
        // The member begins right behind the single entry, the lowest offset ReadDirectory accepts
        // for a count of 1.
        StoreI32(dir, CONTDIR_ENTRIES + CONTENTRY_OFFSET, kContainerDirOffset + kContainerEntrySize);
        StoreI32(dir, CONTDIR_ENTRIES + CONTENTRY_LENGTH, length);

        errno = 0;
        // Written under a temporary name first, so a failed write leaves no half-made container at
        // the target.
        std::string temp = MakeUniqueTempFile(ReplacementFolder(container), "kmx");
        if (temp.empty()) return Fail(p, id, FILEERR_IO, flags);
        FILE* out = std::fopen(temp.c_str(), "wb");
        bool ok = out && WriteSlices(out, h, kChunkHeaderSize) && WriteSlices(out, dir, sizeof dir) &&
                  WriteSlices(out, bytes, length) && std::fflush(out) == 0;
        // Kept at once: closing and removing the file can change errno, and the report should name
        // the first failure.
        int e = errno;
        // Buffered data may only reach the disk on closing, so a failure here counts too, unless
        // an earlier one is already held.
        if (out && std::fclose(out) != 0 && ok) {
            ok = false;
            e = errno;
        }
        if (!ok) {
            std::remove(temp.c_str());
            errno = e;
            return Fail(p, id, FILEERR_IO, flags);
        }
        if (ReplaceFileWith(temp, container, false) != 0) return Fail(p, id, FILEERR_IO, flags);
        return length;
    }

    // An existing container is rebuilt beside itself and replaces it when complete.
    if (IsFileWriteProtected(container)) {
        errno = EACCES;
        return Fail(p, id, FILEERR_READ_ONLY, flags);
    }
    // Leaves the container's stamp in gWorldStamp, which is needed again once the rebuilt file is
    // complete.
    int32_t permission = ReadWorldStamp(container.c_str(), gWorldStamp, flags);
    gFileOpIsLoad = 0;
    if (permission < 0) return -1;
    if (permission & 0x02) return Fail(p, id, FILEERR_ACCESS_DENIED, flags);

    File src(container);
    uint8_t h[kChunkHeaderSize];
    if (!src.f || !ReadAt(src.f, 0, h, sizeof h)) return Fail(p, id, FILEERR_IO, flags);
    if (!IsContainerHeader(h)) {
        CheckChunkHeader(container.c_str(), h, ".KMX", flags);
        return -1;
    }
    int32_t stored = 0;
    if (int32_t code = ReadDirectory(src.f, &stored)) return Fail(p, id, code, flags);
    // Readers see only the first 32 members of a directory that claims more;
    // rebuilding it would drop the others, so such a container is not written.
    if (stored > kContainerMaxMembers) {
        errno = 0;
        return Fail(p, id, FILEERR_DIR_FULL, flags);
    }
    std::memcpy(gChunkHeaderBuf, h, sizeof h);

    // oldDir says where each member lies in the source, newDir where it goes in the rebuilt file.
    // Both use the same indices, so the result of FindMember fits either.
    T_CONTAINERENTRY oldDir[kContainerMaxMembers];
    int32_t count = gContainerCount;
    std::copy(gContainerDir, gContainerDir + count, oldDir);
    int32_t written = FindMember(member);
    if (written < 0) {
        if (count == kContainerMaxMembers) {
            errno = 0;
            return Fail(p, id, FILEERR_DIR_FULL, flags);
        }
        // A new member goes to the end, so the others keep their order. The whole name field is
        // zeroed first because all its bytes are written to the directory.
        written = count++;
        std::memset(oldDir[written].name, 0, kMemberNameSize);
        std::memcpy(oldDir[written].name, member.c_str(), member.size());
        oldDir[written].offset = 0;
        oldDir[written].length = 0;
    } else if (Interactive(flags) && !ConfirmReplace(oldDir[written].name)) {
        return -1;
    }
    T_CONTAINERENTRY newDir[kContainerMaxMembers];
    std::copy(oldDir, oldDir + count, newDir);
    newDir[written].length = length;
    // Uses the raised count: one more entry moves every member back by kContainerEntrySize, which
    // is why even unchanged members have to be copied.
    int64_t offset = kContainerDirOffset + int64_t{kContainerEntrySize} * count;
    int32_t largest = 0;
    // With the first member at 1000 and lengths 400 and 250, the members start at 1000 and 1400
    // and offset ends at 1650, the size the finished file must have. The clamp only keeps the
    // narrowing cast in range; a total that large is refused below.
    for (int32_t k = 0; k < count; ++k) {
        newDir[k].offset = static_cast<int32_t>(std::min<int64_t>(offset, INT32_MAX));
        offset += newDir[k].length;
        // The member being written comes from the caller's memory, so its length does not count
        // for the copy buffer.
        if (k != written) largest = std::max(largest, newDir[k].length);
    }
    if (offset > INT32_MAX) {
        errno = 0;
        return Fail(p, id, FILEERR_TOO_LARGE, flags);
    }
    // The lower limit keeps the block from being empty when the written member is the only one.
    EngineBlock copy(std::max(largest, kChunkHeaderSize));
    if (!copy.p) {
        errno = 0;
        return Fail(p, id, FILEERR_NO_MEMORY, flags);
    }

    // The header: next save counter, no stamp, version 5.10 with a new text.
    int32_t counter = static_cast<int32_t>(LoadU32(h, CHUNK_COUNTER) + 1u);
    StoreI32(h, CHUNK_COUNTER, counter);
    // The old offset belongs to the old layout. A stamp that exists is written anew further down.
    StoreI32(h, CHUNK_STAMP_OFFSET, 0);
    h[CHUNK_RESERVED_BYTE] = 0;
    StoreI32(h, CHUNK_RESERVED_WORD, 0);
    if (VersionOf(h) <= kChunkVersion) {
        h[CHUNK_VERSION_MAJOR] = 5;
        h[CHUNK_VERSION_MINOR] = 10;
        WriteHeaderText(h, CHUNK_TEXT + 1, Msg(MSG_KIND_CONTAINER), containerName.c_str(), counter);
    }
    std::vector<uint8_t> dir(CONTDIR_ENTRIES + static_cast<size_t>(kContainerEntrySize) * count, 0);
    StoreI16(dir.data(), CONTDIR_COUNT, static_cast<int16_t>(count));
    for (int32_t k = 0; k < count; ++k) {
        uint8_t* e = dir.data() + CONTDIR_ENTRIES + k * kContainerEntrySize;
        std::memcpy(e + CONTENTRY_NAME, newDir[k].name, kMemberNameSize);
        StoreI32(e, CONTENTRY_OFFSET, newDir[k].offset);
        StoreI32(e, CONTENTRY_LENGTH, newDir[k].length);
    }

    errno = 0;
    std::string temp = MakeUniqueTempFile(ReplacementFolder(container), "kmx");
    if (temp.empty()) return Fail(p, id, FILEERR_IO, flags);
    FILE* out = std::fopen(temp.c_str(), "wb");
    bool ok = out && WriteSlices(out, h, sizeof h) && WriteSlices(out, dir.data(), static_cast<int64_t>(dir.size()));
    for (int32_t k = 0; ok && k < count; ++k) {
        // Members follow one another without gaps in the order of newDir, so the position reached
        // by each write is the offset the directory already promises.
        if (k == written) ok = WriteSlices(out, bytes, length);
        else ok = CopySlices(src.f, oldDir[k].offset, oldDir[k].length, out, copy.p, std::max(largest, 1));
    }
    // The length check catches any difference between the directory written first and the data
    // behind it, before the old container is given up.
    if (ok) ok = std::fflush(out) == 0 && ::ftello(out) == offset;
    int e = errno;
    if (out && std::fclose(out) != 0 && ok) {
        ok = false;
        e = errno;
    }
    // Closed before the replacement, so the container is not held open while another file takes
    // its name.
    src.Close();
    if (!ok) {
        std::remove(temp.c_str());
        errno = e;
        return Fail(p, id, FILEERR_IO, flags);
    }
    // The container's own stamp goes into the new file.
    if (LoadI32(gWorldStamp, STAMP_PRESENCE) != 0) {
        int32_t r = WriteWorldStamp(temp.c_str(), gWorldStamp, flags);
        std::remove(BackupName(temp, '1').c_str());
        if (r < 0) {
            std::remove(temp.c_str());
            return -1;
        }
    }
    if (ReplaceFileWith(temp, container, true) != 0) return Fail(p, id, FILEERR_IO, flags);
    return length;
}

// ---- backups and temporary copies -------------------------------------------------------------------------

int32_t ExtractMemberToTempFile(const char* path, std::string* out, int32_t flags) {
    if (!path || !out) return -1;
    std::string p = path;
    size_t ms = MemberSeparator(p);
    // A plain path is returned as it is and adds nothing to gTempFileNames, so there is no
    // temporary file to remove afterwards.
    if (ms == std::string::npos) {
        *out = p;
        return 0;
    }
    std::string container = p.substr(0, ms + 4);
    std::string member = p.substr(ms + 5);
    // Device libraries are never run from a world's container.
    if (EndsWithNoCase(member, ".DEV")) {
        errno = 0;
        return Fail(p, nullptr, FILEERR_ACCESS_DENIED, flags);
    }
    TimingPause pause;
    File f(container);
    uint8_t h[kChunkHeaderSize];
    if (!f.f || !ReadAt(f.f, 0, h, sizeof h)) return Fail(p, nullptr, FILEERR_IO, flags);
    if (!IsContainerHeader(h)) {
        CheckChunkHeader(p.c_str(), h, ".KMX", flags);
        return -1;
    }
    if (int32_t code = ReadDirectory(f.f)) return Fail(p, nullptr, code, flags);
    int32_t i = FindMember(member);
    if (i < 0) return Fail(p, nullptr, FILEERR_NOT_FOUND, flags);
    EngineBlock buffer(kSlice);
    if (!buffer.p) {
        errno = 0;
        return Fail(p, nullptr, FILEERR_NO_MEMORY, flags);
    }
    const char* tempDir = std::getenv("TEMP");
    // TMP is the second choice; with neither set, MakeUniqueTempFile is given an empty folder.
    if (!tempDir || !*tempDir) tempDir = std::getenv("TMP");
    errno = 0;
    std::string temp = MakeUniqueTempFile(tempDir ? tempDir : "", "member");
    if (temp.empty()) return Fail(p, nullptr, FILEERR_IO, flags);
    FILE* dst = std::fopen(temp.c_str(), "wb");
    bool ok = dst && CopySlices(f.f, gContainerDir[i].offset, gContainerDir[i].length, dst, buffer.p, kSlice);
    int e = errno;
    if (dst && std::fclose(dst) != 0 && ok) {
        ok = false;
        e = errno;
    }
    if (!ok) {
        std::remove(temp.c_str());
        errno = e;
        return Fail(p, nullptr, FILEERR_IO, flags);
    }
    // Registered only once the copy is complete and closed; a failed one was already removed
    // above.
    gTempFileNames.push_back(temp);
    gTempFileCount = static_cast<int32_t>(gTempFileNames.size());
    *out = temp;
    return 0;
}

// Removes the newest copy only, so calls must mirror the extractions in reverse order. The result
// is that of the removal, or 0 when there is none.
int32_t RemoveLastTempFile() {
    if (gTempFileNames.empty()) return 0;
    std::string name = gTempFileNames.back();
    if (name.empty()) return 0;
    int32_t r = std::remove(name.c_str());
    // The name goes even when the file could not be removed, so the next call moves on to the copy
    // before it.
    gTempFileNames.pop_back();
    gTempFileCount = static_cast<int32_t>(gTempFileNames.size());
    return r;
}
