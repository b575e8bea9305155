/*
 * Reads, checks, adds, replaces and removes the stamp that a world file, a container or a
 * container member can carry, with its password and permission bits. Reading splits the path,
 * picks one of four readers by form, and hands the scrambled bytes to CheckWorldPassword, which
 * unscrambles them in place and returns the permissions or -1. Writing scrambles the stamp under a
 * new key and rebuilds the file beside the old one. gStampFromContainer and gWorldStampResult
 * carry a container's answer from one check to the next, so FileCmd_SetPassword resets the result
 * before and after its work.
 */
#include "engine/storage/world_stamp.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "engine/core/bytes.h"
#include "engine/core/engine_state.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/number_text.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/undo.h"
#include "engine/shell_services.h"
#include "engine/storage/chunk_file.h"
#include "engine/storage/whole_file.h"
#include "engine/storage/world_open.h"
#include "engine/storage/zql_stream.h"
#include "platform/paths.h"

// The working stamp of FileCmd_SetPassword: plain after a successful read, scrambled again once
// WriteWorldStamp has taken it.
uint8_t gWorldStamp[kWorldStampSize];
uint8_t gOpenWorldStamp[kWorldStampSize];
// The permissions remembered from a password-protected container stamp. -1 means none are
// remembered, and CheckWorldPassword then asks the user.
int32_t gWorldStampResult = -1;
// 1 while the stamp being checked belongs to the container itself, 0 for a member or a plain file.
// It must be set before CheckWorldPassword runs, which decides by it whether to reuse or remember
// a result.
int32_t gStampFromContainer = 0;

namespace {

// Passed to the error reports as the id of the part that failed; it is not compared with anything
// in the files.
const char kStampId[] = ".QH.";

// Addends of the stamp keystream. Every stamp ever written depends on these
// three values: they must never change, and reader and writer share them.
constexpr uint8_t kStampAddendD = 0x5B;  // D = k3 + this
constexpr uint8_t kStampAddendB = 0x3D;  // B grows by this after each byte
constexpr uint8_t kStampAddendC = 0xA7;  // C grows by (k3 XOR B) + this after each byte

constexpr int32_t kScrambledFrom = 4;     // bytes 0..3 (the key) stay plain
constexpr int32_t kCheckedEnd = 640;      // the check words cover bytes 4..639
// The size of RewriteStamp's copy buffer and the largest piece CopyRange moves at once. The two
// must agree, or CopyRange would write past the buffer.
constexpr int32_t kCopySlice = 65000;
constexpr int32_t kCreatedPermissions = 0x3E;
constexpr uint32_t kSelectorTypes = kWorldOpenFileTypes;  // the worlds and containers a stamp can go into
const char kAutoDescription[] = "Automatically generated.";
// The password field holds 20 bytes and an answer of 20 characters or more is
// always a wrong try, so a longer new password could never be given back.
const char kPasswordTooLong[] = "The password must be shorter than 20 characters.";

// The keystream state over bytes 4..643.
struct StampKeystream {
    // k3 and d stay fixed for the whole run; a, b and c change with each byte.
    uint8_t a, b, c, d, k3;
    explicit StampKeystream(const uint8_t* stamp)
        : a(stamp[0]), b(stamp[1]), c(stamp[2]), d(static_cast<uint8_t>(stamp[3] + kStampAddendD)),
          k3(stamp[3]) {}
    // The order matters: c uses the b just advanced. With key bytes 1, 2, 3, 4 the start is a=1,
    // b=2, c=3, d=0x5F; one step gives b=0x3F, c=3+(4^0x3F)+0xA7=0xE5 and a=1^(1+0x5F)=0x61. All
    // sums wrap at 256.
    void Advance() {
        b = static_cast<uint8_t>(b + kStampAddendB);
        c = static_cast<uint8_t>(c + static_cast<uint8_t>(k3 ^ b) + kStampAddendC);
        a = static_cast<uint8_t>(a ^ static_cast<uint8_t>(a + d));
    }
};

// Byte i of the running key the password bytes are combined with.
uint8_t PasswordMask(const uint8_t* stamp, int32_t i) {
    // Wraps at 256: with stamp[0]=250 and stamp[1]=3, byte 4 of the mask is 262, stored as 6. It
    // reads the key from the stamp, so a changed key changes the whole mask.
    return static_cast<uint8_t>(stamp[0] + i * stamp[1]);
}

// Writes through a volatile pointer, so that the compiler may not drop the clearing of a buffer
// that is not read afterwards.
void WipeBytes(void* p, size_t n) {
    volatile uint8_t* v = static_cast<volatile uint8_t*>(p);
    while (n--) *v++ = 0;
}

// The check words: 16-bit sum and XOR of bytes 4..639, each a signed byte.
void ComputeCheckWords(const uint8_t* stamp, uint16_t* sum, uint16_t* x) {
    // Sign extension is part of the format. A byte 0xFF counts as 0xFFFF, so it lowers the sum by
    // one and flips all 16 bits of the XOR: bytes 0x01 and 0xFF give sum 0 and XOR 0xFFFE.
    uint16_t s = 0, e = 0;
    for (int32_t i = kScrambledFrom; i < kCheckedEnd; ++i) {
        int16_t v = static_cast<int8_t>(stamp[i]);
        s = static_cast<uint16_t>(s + static_cast<uint16_t>(v));
        e = static_cast<uint16_t>(e ^ static_cast<uint16_t>(v));
    }
    *sum = s;
    *x = e;
}

// Scrambles a stamp for storing. In memory the password field always holds
// the text combined with the key in bytes 0..3 (as it is stored), so the new
// key's combination replaces the old one's.
void ScrambleStamp(uint8_t* stamp) {
    // The old key bytes are saved before the new key overwrites them, because the password field
    // is still combined with them.
    const uint8_t oldK0 = stamp[0], oldK1 = stamp[1];
    StoreU32(stamp, STAMP_KEY, static_cast<uint32_t>(RandomNext(0)));
    // A presence word of 0 marks a stamp that did not exist yet, so a stored stamp must hold
    // something else.
    if (LoadI32(stamp, STAMP_PRESENCE) == 0) StoreI32(stamp, STAMP_PRESENCE, -1);
    for (int32_t i = 0; i < STAMP_PASSWORD_SIZE; ++i) {
        uint8_t oldMask = static_cast<uint8_t>(oldK0 + i * oldK1);
        // One XOR with both masks takes the old one off and puts the new one on without the plain
        // text appearing. Text 0x41 under mask 0x10 is held as 0x51; for a new mask 0x22 it
        // becomes 0x51^0x32=0x63, which is 0x41^0x22.
        stamp[STAMP_PASSWORD + i] ^= static_cast<uint8_t>(oldMask ^ PasswordMask(stamp, i));
    }
    // The check words are taken after every change to the plain fields and before the scrambling,
    // since the reader compares them after unscrambling.
    uint16_t sum, x;
    ComputeCheckWords(stamp, &sum, &x);
    StoreU16(stamp, STAMP_CHECK_SUM, sum);
    StoreU16(stamp, STAMP_CHECK_XOR, x);
    StampKeystream ks(stamp);
    for (int32_t i = kScrambledFrom; i < kWorldStampSize; ++i) {
        uint8_t plain = stamp[i];
        // The exact reverse of the step in UnscrambleStamp; change both together. With a=0x61,
        // b=0x3F, c=0xE5 a plain 0x10 becomes 0xF5, then 0xB6, then 0xD7, and the reader goes back
        // 0xD7, 0xB6, 0xF5, 0x10.
        stamp[i] = static_cast<uint8_t>(ks.a ^ static_cast<uint8_t>((ks.c ^ plain) - ks.b));
        ks.Advance();
    }
}

// Unscrambles bytes 4..643 in place; true when the check words match.
bool UnscrambleStamp(uint8_t* stamp) {
    // The key bytes 0..3 are stored plain, so the keystream can be rebuilt from the stamp itself.
    // A stamp must pass through here once: a second pass would garble the plain bytes.
    StampKeystream ks(stamp);
    for (int32_t i = kScrambledFrom; i < kWorldStampSize; ++i) {
        stamp[i] = static_cast<uint8_t>(static_cast<uint8_t>((stamp[i] ^ ks.a) + ks.b) ^ ks.c);
        ks.Advance();
    }
    uint16_t sum, x;
    ComputeCheckWords(stamp, &sum, &x);
    return sum == LoadU16(stamp, STAMP_CHECK_SUM) && x == LoadU16(stamp, STAMP_CHECK_XOR);
}

// Zeros and today's date.
void ResetStampRecord(uint8_t* stamp) {
    // The blank record is also what a caller finds when a plain file has no stamp: presence 0, no
    // permissions, no password.
    std::memset(stamp, 0, kWorldStampSize);
    std::time_t now = std::time(nullptr);
    std::tm tmNow{};
    localtime_r(&now, &tmNow);
    stamp[STAMP_DAY] = static_cast<uint8_t>(tmNow.tm_mday);
    stamp[STAMP_MONTH] = static_cast<uint8_t>(tmNow.tm_mon + 1);
    // tm_year counts from 1900, so 2025 is stored as 125.
    stamp[STAMP_YEAR] = static_cast<uint8_t>(tmNow.tm_year);
}

// A name of more than 4 characters ending in ".Y?J": a script text file.
bool IsScriptName(const std::string& name) {
    // The third character of the extension may be anything, so both \".YVJ\" and \".YAJ\" names
    // match. The other characters are compared as capitals.
    size_t n = name.size();
    return n > 4 && name[n - 4] == '.' && name[n - 3] == 'Y' && name[n - 1] == 'J';
}

// Splits a path at its container separator (".KMX\", ".YVJ\", ".VCA\",
// ".YAJ\"): the file to open and the member name (empty for a plain file).
void SplitContainerPath(const std::string& path, std::string* file, std::string* member) {
    // npos is the largest size_t, so a separator that is not found can't win and the leftmost one
    // found decides, whatever the order of the list.
    size_t at = std::string::npos;
    for (const char* ext : {".KMX", ".YVJ", ".VCA", ".YAJ"}) {
        size_t p = FindMemberSeparator(path, ext);
        if (p < at) at = p;
    }
    // The extension stays with the file and the separator is dropped. In \"W.KMX\\M.VCA\" the
    // match is at 1, so the file is the first 5 characters, \"W.KMX\", and the member starts at 6,
    // \"M.VCA\".
    if (at == std::string::npos) {
        *file = path;
        member->clear();
    } else {
        *file = path.substr(0, at + 4);
        *member = path.substr(at + 5);
    }
}

// Offsets come from file contents, hence the test for negative values. On success the position is
// just past the bytes read, which ReadDirectory relies on; after a short read the buffer may be
// partly filled.
bool ReadAt(FILE* f, int64_t offset, void* out, int32_t n) {
    if (offset < 0 || n < 0) return false;
    if (fseeko(f, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
    return std::fread(out, 1, static_cast<size_t>(n), f) == static_cast<size_t>(n);
}

// Leaves the position at the end of the file, so a caller has to seek before it reads.
int64_t FileLength(FILE* f) {
    if (fseeko(f, 0, SEEK_END) != 0) return -1;
    return static_cast<int64_t>(ftello(f));
}

// Case-insensitive match of a directory entry name (at most 14 bytes) with a member name.
bool MemberNameEquals(const char* entry, const std::string& name) {
    // An entry name that fills its field has no terminating zero. The loop then runs to its end,
    // and the final test refuses a longer name that merely begins with the same characters. A name
    // shorter than the entry fails earlier, as its missing characters count as zero.
    size_t i = 0;
    for (; i < static_cast<size_t>(kMemberNameSize); ++i) {
        char a = entry[i];
        char b = i < name.size() ? name[i] : '\0';
        if (std::toupper(static_cast<unsigned char>(a)) != std::toupper(static_cast<unsigned char>(b)))
            return false;
        if (a == '\0') return true;
    }
    return i >= name.size();
}

// A container's directory as stored: the clamped count and the raw entries.
struct RawDirectory {
    int32_t count = 0;   // entries read (at most 32)
    int32_t stored = 0;  // the count the container claims
    uint8_t entries[kContainerMaxMembers * kContainerEntrySize];
    int32_t Offset(int32_t i) const { return LoadI32(entries, i * kContainerEntrySize + CONTENTRY_OFFSET); }
    int32_t Length(int32_t i) const { return LoadI32(entries, i * kContainerEntrySize + CONTENTRY_LENGTH); }
    // With duplicate names the first entry wins. Entries beyond the clamped count are not
    // searched.
    int32_t Find(const std::string& name) const {
        for (int32_t i = 0; i < count; ++i) {
            if (MemberNameEquals(reinterpret_cast<const char*>(entries + i * kContainerEntrySize), name))
                return i;
        }
        return -1;
    }
};

bool ReadDirectory(FILE* f, RawDirectory* dir) {
    uint8_t countBytes[2];
    if (!ReadAt(f, kContainerCountOffset, countBytes, 2)) return false;
    int32_t count = LoadI16(countBytes, CONTDIR_COUNT);
    if (count < 0) count = 0;
    // The claimed count is kept before it is clamped, so that RewriteStamp can refuse a container
    // whose directory it could not write back whole.
    dir->stored = count;
    if (count > kContainerMaxMembers) count = kContainerMaxMembers;
    dir->count = count;
    // The entries follow the two count bytes directly, so no seek is needed here. An empty
    // directory reads zero bytes and succeeds.
    return std::fread(dir->entries, 1, static_cast<size_t>(count * kContainerEntrySize), f) ==
           static_cast<size_t>(count * kContainerEntrySize);
}

// Reads 644 numbers (one byte each) after "FileInformation": 0 ok, else the
// FILEERR code of the fault.
int32_t ReadScriptStampNumbers(FILE* f, uint8_t* stamp) {
    // The token \"FileInformation\" must just have been consumed. On a fault the stamp is left
    // partly filled, so callers give up rather than use it.
    for (int32_t i = 0; i < kWorldStampSize; ++i) {
        const char* tok = NextScriptToken(f);
        if (!tok) return FILEERR_IO;
        int32_t v = ScriptTokenNumber(tok);
        if (v < 0 || v > 255) return FILEERR_BAD_COPYRIGHT;
        stamp[i] = static_cast<uint8_t>(v);
    }
    return 0;
}

// The stamp of a plain script text file.
int32_t ReadScriptFileStamp(const char* path, const std::string& file, uint8_t* stamp, int32_t flags) {
    FILE* f = HostOpenForReading(file);
    if (!f) {
        ReportFileError(path, kStampId, FILEERR_IO, flags);
        return -1;
    }
    const char* tok;
    while ((tok = NextScriptToken(f)) != nullptr && !ScriptTokenEquals(tok, "FileInformation")) {
    }
    // A script without the section has no stamp. That is no error: the blank record stays and no
    // permission bits are returned.
    if (!tok) {
        std::fclose(f);
        return 0;
    }
    int32_t code = ReadScriptStampNumbers(f, stamp);
    std::fclose(f);
    if (code != 0) {
        ReportFileError(path, kStampId, code, flags);
        return -1;
    }
    return CheckWorldPassword(path, stamp, kStampId, flags);
}

// The password check of a stamp just read from the open file `f`, noting
// whether it came from the container itself or from a member. -1 (refused)
// closes the file.
int32_t CheckReadStamp(FILE* f, const char* path, uint8_t* stamp, int32_t flags, int32_t fromContainer) {
    // Set first, because the check reads it to decide whether a remembered container answer
    // applies.
    gStampFromContainer = fromContainer;
    int32_t r = CheckWorldPassword(path, stamp, kStampId, flags);
    // Callers return at once on -1 and must not go through their own fail helper, which would
    // close the file a second time.
    if (r == -1) std::fclose(f);
    return r;
}

// The stamps of a script container and, for a member, of the member's span.
int32_t ReadScriptContainerStamp(const char* path, const std::string& file, const std::string& member,
                                 uint8_t* stamp, int32_t flags) {
    FILE* f = HostOpenForReading(file);
    if (!f) {
        ReportFileError(path, kStampId, FILEERR_IO, flags);
        return -1;
    }
    // The common way out for faults found while the file is open: it closes the file, reports and
    // yields -1.
    auto fail = [&](int32_t code) {
        std::fclose(f);
        ReportFileError(path, kStampId, code, flags);
        return -1;
    };
    const char* tok = NextScriptToken(f);
    if (!tok || !ScriptTokenEquals(tok, "Type:")) return fail(FILEERR_NOT_FOUND);
    tok = NextScriptToken(f);
    if (!tok || !ScriptTokenEquals(tok, ".KMX")) return fail(FILEERR_NOT_FOUND);
    while ((tok = NextScriptToken(f)) != nullptr && !ScriptTokenEquals(tok, "NumFiles:")) {
    }
    if (!tok || !(tok = NextScriptToken(f))) return fail(FILEERR_NOT_FOUND);
    int32_t count = ScriptTokenNumber(tok);
    if (count < 0) return fail(FILEERR_NOT_FOUND);
    int32_t position = 0;  // 1-based place of the member among the "File:" entries
    for (int32_t i = 0; i < count; ++i) {
        while ((tok = NextScriptToken(f)) != nullptr && !ScriptTokenEquals(tok, "File:")) {
        }
        if (!tok || !(tok = NextScriptToken(f))) return fail(FILEERR_NOT_FOUND);
        // The first of several equal names wins, since position is no longer 0 afterwards. The
        // loop still goes on, so that the scan ends behind the last \"File:\" entry.
        if (position == 0 && ScriptTokenEquals(tok, member.c_str())) position = i + 1;
    }
    // The container's own stamp lies before the first member's span.
    int32_t result = 0;
    // Stopping at \"Type:\" as well keeps a container without its own stamp from taking the first
    // member's stamp for its own.
    while ((tok = NextScriptToken(f)) != nullptr && !ScriptTokenEquals(tok, "FileInformation") &&
           !ScriptTokenEquals(tok, "Type:")) {
    }
    if (tok && ScriptTokenEquals(tok, "FileInformation")) {
        int32_t code = ReadScriptStampNumbers(f, stamp);
        if (code != 0) return fail(code);
        result = CheckReadStamp(f, path, stamp, flags, 1);
        if (result == -1) return -1;
        // Moves on to the first span, so that tok stands at the first \"Type:\", or is null,
        // whether or not the container had a stamp.
        tok = NextScriptToken(f);
        while (tok && !ScriptTokenEquals(tok, "Type:")) tok = NextScriptToken(f);
    }
    // An unlisted member is not an error here: the container's permissions alone are returned.
    if (position == 0) {
        std::fclose(f);
        return result;
    }
    // tok already stands at the first span, which therefore counts as 1. For position 3 the loop
    // has to meet two more \"Type:\" tokens.
    int32_t span = tok ? 1 : 0;  // spans begin with "Type:"
    while (span < position && (tok = NextScriptToken(f)) != nullptr) {
        if (ScriptTokenEquals(tok, "Type:")) ++span;
    }
    if (span < position) return fail(FILEERR_NOT_FOUND);
    // The search ends at the member's end or at the next span, so that a later member's stamp is
    // not taken for this one's.
    while ((tok = NextScriptToken(f)) != nullptr && !ScriptTokenEquals(tok, "End_File") &&
           !ScriptTokenEquals(tok, "Type:") && !ScriptTokenEquals(tok, "FileInformation")) {
    }
    if (tok && ScriptTokenEquals(tok, "FileInformation")) {
        ResetStampRecord(stamp);
        int32_t code = ReadScriptStampNumbers(f, stamp);
        if (code != 0) return fail(code);
        int32_t r = CheckReadStamp(f, path, stamp, flags, 0);
        if (r == -1) return -1;
        // A bit set by either the container or the member holds in the result: 2 and 8 give 10.
        result |= r;
    }
    std::fclose(f);
    return result;
}

// The stamp of a binary chunk file or container (no member).
int32_t ReadPlainStamp(const char* path, const std::string& file, uint8_t* stamp, int32_t flags) {
    FILE* f = HostOpenForReading(file);
    uint8_t header[kChunkHeaderSize];
    if (!f || !ReadAt(f, 0, header, kChunkHeaderSize)) {
        if (f) std::fclose(f);
        ReportFileError(path, kStampId, FILEERR_IO, flags);
        return -1;
    }
    if (CheckChunkHeader(path, header, kStampId, flags) != 0) {
        std::fclose(f);
        return -1;
    }
    int32_t offset = LoadI32(header, CHUNK_STAMP_OFFSET);
    // Offset 0 means the chunk has no stamp. The caller's blank record stays as it is and no
    // permission bits are returned.
    if (offset == 0) {
        std::fclose(f);
        return 0;
    }
    // A stamp can't lie inside the header, so such an offset marks the file as damaged.
    if (offset < kChunkHeaderSize) {
        std::fclose(f);
        ReportFileError(path, kStampId, FILEERR_BAD_COPYRIGHT, flags);
        return -1;
    }
    // The outcome is kept so that the file is closed on both paths before a message or a password
    // question appears.
    bool ok = ReadAt(f, offset, stamp, kWorldStampSize);
    std::fclose(f);
    if (!ok) {
        ReportFileError(path, kStampId, FILEERR_IO, flags);
        return -1;
    }
    // A container opened as a whole counts as the source of its stamp, so its password answer is
    // remembered for later container checks.
    if (TagEquals(header, CHUNK_TAG, ".KMX")) gStampFromContainer = 1;
    return CheckWorldPassword(path, stamp, kStampId, flags);
}

// The container's stamp and, for a member, the member's stamp, ORed.
int32_t ReadContainerStamp(const char* path, const std::string& file, const std::string& member,
                           uint8_t* stamp, int32_t flags) {
    FILE* f = HostOpenForReading(file);
    // Accepts a null file, because the first test below covers both a failed open and a failed
    // read.
    auto fail = [&](const char* id, int32_t code) {
        if (f) std::fclose(f);
        ReportFileError(path, id, code, flags);
        return -1;
    };
    uint8_t header[kChunkHeaderSize];
    if (!f || !ReadAt(f, 0, header, kChunkHeaderSize)) return fail(kStampId, FILEERR_IO);
    if (!TagEquals(header, CHUNK_TAG, ".KMX")) return fail(".KMX", 13);
    int32_t result = 0;
    int32_t offset = LoadI32(header, CHUNK_STAMP_OFFSET);
    if (offset != 0) {
        if (offset < kChunkHeaderSize) return fail(kStampId, FILEERR_BAD_COPYRIGHT);
        if (!ReadAt(f, offset, stamp, kWorldStampSize)) return fail(kStampId, FILEERR_IO);
        result = CheckReadStamp(f, path, stamp, flags, 1);
        if (result == -1) return -1;
    }
    // The container's stamp has given its permissions by now. Clearing it means that the buffer
    // ends up with the member's stamp or a blank record, not with the container's fields.
    ResetStampRecord(stamp);
    RawDirectory dir;
    if (!ReadDirectory(f, &dir)) return fail(kStampId, FILEERR_IO);
    int32_t idx = dir.Find(member);
    // A name missing from the directory is not reported; the container's permissions still apply.
    if (idx < 0) {
        std::fclose(f);
        return result;
    }
    int64_t memberOffset = dir.Offset(idx);
    int32_t memberLength = dir.Length(idx);
    uint8_t memberHeader[kChunkHeaderSize];
    if (!ReadAt(f, memberOffset, memberHeader, kChunkHeaderSize)) return fail(kStampId, FILEERR_IO);
    if (CheckChunkHeader(path, memberHeader, kStampId, flags) != 0) {
        std::fclose(f);
        return -1;
    }
    int32_t memberStamp = LoadI32(memberHeader, CHUNK_STAMP_OFFSET);
    if (memberStamp != 0) {
        // The offset counts from the start of the member, and the whole stamp must fit behind the
        // header and inside the member. In a member of 1000 bytes the last possible offset is
        // 1000-644=356.
        if (memberStamp < kChunkHeaderSize || memberStamp > memberLength - kWorldStampSize)
            return fail(kStampId, FILEERR_BAD_COPYRIGHT);
        if (!ReadAt(f, memberOffset + memberStamp, stamp, kWorldStampSize)) return fail(kStampId, FILEERR_IO);
        int32_t r = CheckReadStamp(f, path, stamp, flags, 0);
        if (r == -1) return -1;
        result |= r;
    }
    std::fclose(f);
    return result;
}

// Copies [from, to) of src to dst through the buffer; false on a short read or write.
bool CopyRange(FILE* src, FILE* dst, int64_t from, int64_t to, uint8_t* buffer, int64_t* written) {
    // An empty range succeeds without any copying, which the callers use for parts that may not
    // exist; a reversed range is a failure.
    if (to <= from) return to == from;
    if (fseeko(src, static_cast<off_t>(from), SEEK_SET) != 0) return false;
    // Works in slices: 150000 bytes go as 65000, 65000 and 20000. The count is added to the
    // caller's total, which RewriteStamp compares with the expected file size.
    for (int64_t left = to - from; left > 0;) {
        size_t n = static_cast<size_t>(left < kCopySlice ? left : kCopySlice);
        if (std::fread(buffer, 1, n, src) != n) return false;
        if (std::fwrite(buffer, 1, n, dst) != n) return false;
        left -= static_cast<int64_t>(n);
        *written += static_cast<int64_t>(n);
    }
    return true;
}

bool WriteBytesOut(FILE* dst, const void* data, size_t n, int64_t* written) {
    if (std::fwrite(data, 1, n, dst) != n) return false;
    *written += static_cast<int64_t>(n);
    return true;
}

// The file rewritten with the stamp added, replaced or removed.
int32_t RewriteStamp(const char* path, const std::string& file, bool isMember, const std::string& member,
                     const uint8_t* stamp, int32_t flags) {
    FILE* src = HostOpenForReading(file);
    FILE* dst = nullptr;
    uint8_t* buffer = nullptr;
    std::string temp;
    // Every failure after this point leaves through here, which releases what exists so far and
    // removes the unfinished temporary file. Code -1 means that the fault has already been
    // reported. Whatever is released elsewhere must be nulled or cleared first, or it would be
    // released twice.
    auto finish = [&](const char* id, int32_t code) {
        if (src) std::fclose(src);
        if (dst) std::fclose(dst);
        if (!temp.empty()) HostRemove(temp);
        if (buffer) FreeMemory(buffer);
        if (code >= 0) ReportFileError(path, id, code, flags);
        return -1;
    };
    if (!src) return finish(kStampId, FILEERR_IO);
    int64_t fileLength = FileLength(src);
    if (fileLength < 0) return finish(kStampId, FILEERR_IO);

    uint8_t containerHeader[kChunkHeaderSize];
    RawDirectory dir;
    int32_t memberIndex = -1;
    // For a plain file the chunk is the whole file; for a member it is narrowed to the member's
    // span below.
    int64_t chunkStart = 0, chunkLength = fileLength;
    uint8_t header[kChunkHeaderSize];
    if (isMember) {
        if (!ReadAt(src, 0, containerHeader, kChunkHeaderSize)) return finish(kStampId, FILEERR_IO);
        if (!TagEquals(containerHeader, CHUNK_TAG, ".KMX")) return finish(".KMX", 13);
        if (!ReadDirectory(src, &dir)) return finish(kStampId, FILEERR_IO);
        // The members past the first 32 would be left out of the rewritten directory.
        if (dir.stored > kContainerMaxMembers) return finish(kStampId, FILEERR_DIR_FULL);
        memberIndex = dir.Find(member);
        if (memberIndex < 0) return finish(kStampId, FILEERR_IO);
        chunkStart = dir.Offset(memberIndex);
        chunkLength = dir.Length(memberIndex);
        int64_t dirEnd = kContainerDirOffset + static_cast<int64_t>(dir.count) * kContainerEntrySize;
        // The copying below goes in the order directory, gap, member, rest. It needs a member that
        // starts behind the directory, ends inside the file and is long enough for a header.
        if (chunkStart < dirEnd || chunkLength < kChunkHeaderSize || chunkStart + chunkLength > fileLength)
            return finish(kStampId, FILEERR_IO);
    }
    if (!ReadAt(src, chunkStart, header, kChunkHeaderSize)) return finish(kStampId, FILEERR_IO);
    if (CheckChunkHeader(path, header, kStampId, flags) != 0) return finish(nullptr, -1);

    const int64_t oldOffset = LoadI32(header, CHUNK_STAMP_OFFSET);
    // Removing a stamp that is not there succeeds and leaves the file untouched. No buffer or
    // temporary file exists yet, so closing the source is enough.
    if (oldOffset == 0 && !stamp) {
        std::fclose(src);
        return 0;
    }
    // Ensures that the old stamp lies wholly inside the chunk, so that the ranges around it can't
    // run backwards.
    if (oldOffset != 0 && (oldOffset < kChunkHeaderSize || oldOffset > chunkLength - kWorldStampSize))
        return finish(kStampId, FILEERR_BAD_COPYRIGHT);

    buffer = static_cast<uint8_t*>(AllocMemory(kCopySlice));
    if (!buffer) return finish(kStampId, FILEERR_NO_MEMORY);

    // The chunk's new stamp offset and length.
    int64_t newOffset;
    // A replaced stamp keeps its place and the length. A new one goes to the end: a chunk of 1000
    // gets offset 1000 and length 1644. Removing it there restores 1000. A removed stamp at 300
    // ends at 944, not at the end, so its bytes stay, the length remains 1000 and just the offset
    // becomes 0.
    int64_t newLength = chunkLength;
    if (stamp) {
        newOffset = oldOffset != 0 ? oldOffset : chunkLength;
        if (oldOffset == 0) newLength += kWorldStampSize;
    } else {
        newOffset = 0;
        if (oldOffset + kWorldStampSize == chunkLength) newLength -= kWorldStampSize;
    }
    const int64_t delta = newLength - chunkLength;
    // The end of the chunk in the old file. The source ranges and the tests for what has to move
    // use old positions.
    const int64_t chunkEnd = chunkStart + chunkLength;

    // The new file is built beside the old one and takes its place only once complete.
    temp = MakeUniqueTempFile(ReplacementFolder(file), "stamp");
    if (temp.empty()) return finish(kStampId, FILEERR_IO);
    dst = HostOpen(temp, "wb");
    if (!dst) return finish(kStampId, FILEERR_IO);

    int64_t written = 0;
    bool ok = true;
    if (isMember) {
        int32_t containerStamp = LoadI32(containerHeader, CHUNK_STAMP_OFFSET);
        // A container stamp lying behind the changed member moves with the rest of the file; one
        // in front of it stays where it is.
        if (delta != 0 && containerStamp != 0 && containerStamp >= chunkEnd)
            StoreI32(containerHeader, CHUNK_STAMP_OFFSET, static_cast<int32_t>(containerStamp + delta));
        uint8_t countBytes[2];
        ok = ReadAt(src, kContainerCountOffset, countBytes, 2);
        // The changed member gets its new length, and members starting at or behind its old end
        // move by delta. A container whose size does not change keeps its directory as read.
        for (int32_t i = 0; i < dir.count && delta != 0; ++i) {
            uint8_t* e = dir.entries + i * kContainerEntrySize;
            if (i == memberIndex)
                StoreI32(e, CONTENTRY_LENGTH, static_cast<int32_t>(newLength));
            else if (LoadI32(e, CONTENTRY_OFFSET) >= chunkEnd)
                StoreI32(e, CONTENTRY_OFFSET, static_cast<int32_t>(LoadI32(e, CONTENTRY_OFFSET) + delta));
        }
        int64_t dirEnd = kContainerDirOffset + static_cast<int64_t>(dir.count) * kContainerEntrySize;
        // Writes the container's front part: header, count, directory, and then whatever lies
        // between the directory and the member, unchanged.
        ok = ok && WriteBytesOut(dst, containerHeader, kChunkHeaderSize, &written) &&
             WriteBytesOut(dst, countBytes, 2, &written) &&
             WriteBytesOut(dst, dir.entries, static_cast<size_t>(dir.count * kContainerEntrySize), &written) &&
             CopyRange(src, dst, dirEnd, chunkStart, buffer, &written);
    }
    StoreI32(header, CHUNK_STAMP_OFFSET, static_cast<int32_t>(newOffset));
    ok = ok && WriteBytesOut(dst, header, kChunkHeaderSize, &written);
    const int64_t body = chunkStart + kChunkHeaderSize;
    // Replacing copies the bytes on both sides of the old stamp and puts the new one between them,
    // so nothing else in the chunk moves.
    if (stamp && oldOffset != 0) {
        ok = ok && CopyRange(src, dst, body, chunkStart + oldOffset, buffer, &written) &&
             WriteBytesOut(dst, stamp, kWorldStampSize, &written) &&
             CopyRange(src, dst, chunkStart + oldOffset + kWorldStampSize, chunkEnd, buffer, &written);
    } else if (stamp) {
        ok = ok && CopyRange(src, dst, body, chunkEnd, buffer, &written) &&
             WriteBytesOut(dst, stamp, kWorldStampSize, &written);
    } else {
        // The chunk is copied up to its new length. This drops a stamp at the end, while one
        // further in is copied along and is no longer pointed to.
        ok = ok && CopyRange(src, dst, body, chunkStart + newLength, buffer, &written);
    }
    // The rest of the container behind the member. For a plain file this range is empty and
    // succeeds.
    ok = ok && CopyRange(src, dst, chunkEnd, fileLength, buffer, &written);
    // The close is checked too, because buffered data may reach the disk only then and fail there.
    int closed = std::fclose(dst);
    dst = nullptr;
    // The byte total is a last test of the layout: if any part was left out or copied twice, the
    // old file is not replaced.
    if (!ok || closed != 0 || written != fileLength + delta) return finish(kStampId, FILEERR_IO);
    std::fclose(src);
    src = nullptr;
    FreeMemory(buffer);
    buffer = nullptr;
    // Clearing temp hands the finished file over to ReplaceFileWith, so that finish no longer
    // removes it.
    std::string done = temp;
    temp.clear();
    if (ReplaceFileWith(done, file, true) != 0) return finish(kStampId, FILEERR_IO);
    return 0;
}

// The field is cleared first and at most one byte less than its size is copied, so the text stays
// terminated and no rest of a longer old name remains. Null gives an empty name.
void CopyName(uint8_t* stamp, int32_t at, const char* text) {
    std::memset(stamp + at, 0, STAMP_NAME_SIZE);
    if (text) std::memcpy(stamp + at, text, strnlen(text, STAMP_NAME_SIZE - 1));
}

// Stores a new password (or none) under a fresh key, so that the text is
// never held in the clear.
void StorePassword(uint8_t* stamp, const char* text, size_t length) {
    // The key must change before the loop, because PasswordMask reads it from the stamp.
    StoreU32(stamp, STAMP_KEY, static_cast<uint32_t>(RandomNext(0)));
    for (int32_t i = 0; i < STAMP_PASSWORD_SIZE; ++i) {
        // The field is padded with zeros that are masked like the text. CheckWorldPassword
        // compares the whole field, so the padding also settles the length of the password.
        uint8_t c = static_cast<size_t>(i) < length ? static_cast<uint8_t>(text[i]) : 0;
        stamp[STAMP_PASSWORD + i] = static_cast<uint8_t>(c ^ PasswordMask(stamp, i));
    }
}

std::string sPasswordFolder;  // folder of the previous Set Password choice
std::string sPasswordName;    // its name

}  // namespace

// The stamp must come in scrambled and is left plain, except for its password field, which stays
// masked. Returns the permission bits, or -1 for a damaged or refused stamp; with a null path
// nothing is reported.
int32_t CheckWorldPassword(const char* path, uint8_t* stamp, const char* id, int32_t flags) {
    if (!UnscrambleStamp(stamp)) {
        if (path) ReportFileError(path, id, FILEERR_BAD_COPYRIGHT, flags);
        return -1;
    }
    // Bit 0 is dropped from the result: a stored 0x3F is returned as 0x3E.
    int32_t result = LoadI32(stamp, STAMP_PERMISSION) & ~1;
    if (result & STAMP_PERM_PASSWORD) {
        // A container whose password was already dealt with is not asked about again. A member's
        // stamp does not use this and asks for its own password.
        if (gStampFromContainer && gWorldStampResult >= 0) {
            result = gWorldStampResult;
        } else {
            // An empty or missing answer ends the questions early. Running out of tries is not a
            // refusal in itself: the stored restrictions simply stay in force.
            for (int32_t attempt = 0; attempt < 3; ++attempt) {
                const char* answer = AskWorldPassword();
                if (!answer || !*answer) break;
                // Uses up one try without comparing, and keeps the copy below within the buffer
                // with room for a closing zero.
                if (strnlen(answer, STAMP_PASSWORD_SIZE) >= static_cast<size_t>(STAMP_PASSWORD_SIZE))
                    continue;
                // Filled with zeros to match the padding of the stored field. If \"ABC\" is
                // stored, the answer \"AB\" fails at the third byte, 0 against 'C'.
                uint8_t typed[STAMP_PASSWORD_SIZE] = {};
                std::memcpy(typed, answer, std::strlen(answer));
                // Every byte is compared whatever the earlier ones gave.
                uint8_t diff = 0;
                for (int32_t i = 0; i < STAMP_PASSWORD_SIZE; ++i)
                    diff |= static_cast<uint8_t>((typed[i] ^ PasswordMask(stamp, i)) ^ stamp[STAMP_PASSWORD + i]);
                WipeBytes(typed, sizeof typed);
                if (diff == 0) {
                    // The right password lifts these three restrictions; the other permission bits
                    // stay as stored.
                    result &= ~(STAMP_PERM_NO_SAVE | STAMP_PERM_NO_EDIT | STAMP_PERM_NO_PASSWORD_CHANGE);
                    break;
                }
            }
            // Remembered after failed tries as well, so a later container check gives the same
            // restricted result without asking.
            if (gStampFromContainer) gWorldStampResult = result;
        }
    }
    // A negative permission word denies access altogether.
    if (result < 0) {
        if (path) ReportFileError(path, id, FILEERR_ACCESS_DENIED, flags);
        return -1;
    }
    return result;
}

int32_t ReadWorldStamp(const char* path, uint8_t* stamp, int32_t flags) {
    gStampFromContainer = 0;
    StopAllSounds();
    // With no path the caller has already put a scrambled stamp into the buffer, so it must not be
    // reset first.
    if (!path) return CheckWorldPassword(nullptr, stamp, kStampId, flags);
    // Has to come before the readers, since they leave the buffer alone when a plain file has no
    // stamp.
    ResetStampRecord(stamp);
    std::string file, member;
    SplitContainerPath(path, &file, &member);
    gScriptForm = IsScriptName(file) ? 1 : 0;
    // Every reader returns to this function, even on failure, so the pause is matched by the
    // resume below. The pause also spans the password questions.
    PauseTimingForFileAccess(0);
    int32_t r;
    if (member.empty())
        r = gScriptForm ? ReadScriptFileStamp(path, file, stamp, flags) : ReadPlainStamp(path, file, stamp, flags);
    else
        r = gScriptForm ? ReadScriptContainerStamp(path, file, member, stamp, flags)
                        : ReadContainerStamp(path, file, member, stamp, flags);
    ResumeTimingAfterFileAccess(0);
    return r;
}

int32_t WriteWorldStamp(const char* path, uint8_t* stampOrNull, int32_t flags) {
    // Scrambles the caller's buffer in place, even when nothing is written afterwards. With a null
    // path that is the whole job; a null stamp with a path removes the stamp from the file. The
    // caller can't go on using the fields as plain text.
    if (stampOrNull) ScrambleStamp(stampOrNull);
    if (!path) return 0;
    std::string file, member;
    SplitContainerPath(path, &file, &member);
    if (IsScriptName(file)) {
        ReportFileError(path, kStampId, FILEERR_COPYRIGHT_SCRIPT, flags);
        return -1;
    }
    // Only a ".KMX\" path addresses a member here; other separators stay part
    // of the name (and such a file does not exist).
    size_t kmx = FindMemberSeparator(path, ".KMX");
    bool isMember = kmx != std::string::npos;
    // Replaces the split made above, which served just to recognise script files.
    if (isMember) {
        file = std::string(path).substr(0, kmx + 4);
        member = std::string(path).substr(kmx + 5);
    } else {
        file = path;
    }
    PauseTimingForFileAccess(0);
    int32_t r = RewriteStamp(path, file, isMember, member, stampOrNull, flags);
    ResumeTimingAfterFileAccess(0);
    return r;
}

// The empty name is what makes the next Set Password fall back to the open world or its folder.
void ForgetPasswordChoice() {
    sPasswordFolder.clear();
    sPasswordName.clear();
}

int32_t FileCmd_SetPassword() {
    // Drops an answer remembered from an earlier file, so that this command asks for the chosen
    // world's password itself.
    gWorldStampResult = -1;
    // The selector offers the previous choice, else the open world's own
    // file, else the world files of the folder the last world came from (or
    // of the configuration's folder).
    std::string offerFolder = sPasswordFolder, offerName = sPasswordName;
    if (offerName.empty() && !gWorldFilePath.empty()) SplitPath(gWorldFilePath.c_str(), &offerFolder, &offerName);
    std::string folder, defName;
    if (offerName.empty()) {
        std::string dir = gWorldFolder;
        if (dir.empty()) {
            dir = gDefaultDir;
            // The default may name something inside a container. \"D/W.KMX\\M\" is cut to
            // \"D/W.KMX\" and then to its folder \"D/\"; with no folder part the wildcard stands
            // alone.
            size_t cut = std::string::npos;
            for (const char* ext : {".KMX", ".YVJ", ".ZQL"})
                if (cut == std::string::npos) cut = FindMemberSeparator(dir, ext);
            if (cut != std::string::npos) dir = dir.substr(0, cut);
            size_t sep = dir.find_last_of("\\/");
            dir = sep == std::string::npos ? std::string() : dir.substr(0, sep + 1);
        } else if (!IsPathSeparator(dir.back())) {
            dir += '/';
        }
        folder = dir + Msg(MSG_COMPRESSED_WORLD_WILDCARD);
    } else {
        std::string wildcard;
        MakeWildcardFromExtension(offerName.c_str(), &wildcard);  // "*.EXT"
        // The star of \"*.EXT\" is left out because the message text supplies the wildcard for the
        // name.
        folder = offerFolder + Msg(MSG_WILDCARD_ANY) + (wildcard.size() > 1 ? wildcard.substr(1) : std::string());
        defName = offerName;
    }
    const char* chosen = SelectFile(folder.c_str(), defName.c_str(), Msg(MSG_CHOOSE_WORLD_TO_PROTECT), kSelectorTypes);
    if (!chosen) return -1;
    const std::string choice = chosen;

    std::string work = choice, source;
    // A compressed world is changed in its temporary expanded copy and packed again at the end.
    // Result 1 means the chosen file is changed directly, and 2 ends the command with nothing
    // changed.
    int32_t expanded = DecompressWorldFile(&work, &source);
    if (expanded == 2) return -1;
    std::string target = expanded == 0 ? work : choice;
    char shortForm[260];
    if (LocateFileShort(target.c_str(), shortForm, sizeof shortForm)) target = shortForm;
    // Must do nothing for a file that was not expanded, because work is then the user's own file.
    // A copy of the path is passed, as DeleteFileAndRename changes its argument.
    auto dropWork = [&]() {
        if (expanded != 0) return;
        HostRemove(BackupName(work, '1'));
        std::string done = work;
        DeleteFileAndRename(&done, std::string());
    };

    int32_t permission = ReadWorldStamp(target.c_str(), gWorldStamp, 1);
    // The read has already reported the reason, so just the temporary copy is removed and the
    // remembered answer cleared.
    if (permission < 0) {
        dropWork();
        gWorldStampResult = -1;
        return -1;
    }
    // The choice is remembered once the stamp could be read, and by the name the user picked
    // rather than the temporary one.
    SplitPath(choice.c_str(), &sPasswordFolder, &sPasswordName);

    // The right password has cleared this bit, so it is still set when the question was failed or
    // given up.
    if (permission & STAMP_PERM_NO_PASSWORD_CHANGE) {
        char reason[81];
        GetBackslashField(FILEERR_ACCESS_DENIED, reason, sizeof reason, Msg(MSG_FILE_ERROR_GROUP));
        std::string text = FormatChecked(Msg(MSG_FMT_FILE_ERROR_BOX), {sPasswordName.c_str(), reason});
        AlertBox(text.c_str(), ALERT_WARNING, ALERT_BUTTONS_OK);
    } else {
        const char* newText = nullptr;
        // A false result leaves the stamp alone. A true result with an empty text asks for the
        // password to be taken away.
        if (SetWorldPassword(&newText)) {
            size_t length = newText ? std::strlen(newText) : 0;
            if (length >= static_cast<size_t>(STAMP_PASSWORD_SIZE)) {
                AlertBox(kPasswordTooLong, ALERT_WARNING, ALERT_BUTTONS_OK);
            } else if (length > 0) {
                // Presence 0 means the world had no stamp, so the names are filled in for the
                // first time; an existing stamp keeps its names.
                if (LoadI32(gWorldStamp, STAMP_PRESENCE) == 0) {
                    CopyName(gWorldStamp, STAMP_NAME1, gShellUserName);
                    CopyName(gWorldStamp, STAMP_NAME2, gShellCompanyName);
                    CopyName(gWorldStamp, STAMP_NAME3, gShellCompanyName);
                }
                StoreI32(gWorldStamp, STAMP_PERMISSION628, kCreatedPermissions);
                StoreI32(gWorldStamp, STAMP_PERMISSION632, kCreatedPermissions);
                StoreI32(gWorldStamp, STAMP_PERMISSION, kCreatedPermissions);
                StoreI32(gWorldStamp, STAMP_PRESENCE, -1);
                StoreI32(gWorldStamp, STAMP_WORD620, -1);
                StoreI32(gWorldStamp, STAMP_WORD624, 0);
                std::memset(gWorldStamp + STAMP_DESCRIPTION, 0, STAMP_DESCRIPTION_SIZE);
                // The size includes the closing zero.
                std::memcpy(gWorldStamp + STAMP_DESCRIPTION, kAutoDescription, sizeof kAutoDescription);
                // Must come before WriteWorldStamp, which expects the password field to be masked
                // with the key in the stamp.
                StorePassword(gWorldStamp, newText, length);
                WriteWorldStamp(target.c_str(), gWorldStamp, 1);
            } else {
                // Taking the password away depends on the presence word: -1 removes the whole
                // stamp, another non-zero value keeps the stamp and its other fields but drops the
                // password, and 0 means there is nothing to take away.
                int32_t presence = LoadI32(gWorldStamp, STAMP_PRESENCE);
                if (presence == -1) {
                    WriteWorldStamp(target.c_str(), nullptr, 1);
                } else if (presence != 0) {
                    StorePassword(gWorldStamp, "", 0);
                    // The password bit is cleared in all three permission words, so that no
                    // question is asked for a password that is now empty.
                    for (int32_t at : {STAMP_PERMISSION628, STAMP_PERMISSION632, STAMP_PERMISSION})
                        StoreI32(gWorldStamp, at, LoadI32(gWorldStamp, at) & ~STAMP_PERM_PASSWORD);
                    WriteWorldStamp(target.c_str(), gWorldStamp, 1);
                }
            }
        }
    }

    int32_t result = 0;
    if (expanded == 0) {
        // The changed world goes back into the chosen file; a failure leaves
        // that file as it was and is reported rather than passed over.
        if (ZqlCompressFile(work.c_str(), choice.c_str()) != 0) {
            ReportFileError(choice.c_str(), nullptr, FILEERR_IO, 1);
            result = -1;
        }
        // The temporary copy goes after the packing has read it, whether or not the packing
        // worked.
        dropWork();
    }
    // The remembered answer belongs to this command alone; the next check starts without one.
    gWorldStampResult = -1;
    return result;
}
