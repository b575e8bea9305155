#include "engine/storage/whole_file.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "engine/core/bytes.h"
#include "engine/core/engine_state.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/undo.h"
#include "engine/core_upcalls.h"
#include "engine/shell_services.h"
#include "engine/storage/chunk_file.h"
#include "platform/paths.h"
#include "platform/settings.h"

FILE* gScriptFile;
int32_t gFileDialogRunning;
int32_t gFileListNoContainers;

namespace {

namespace fs = std::filesystem;

// Brackets a span of disk access so the frame clock does not count it.
struct TimingPause {
    TimingPause() { PauseTimingForFileAccess(0); }
    ~TimingPause() { ResumeTimingAfterFileAccess(0); }
};

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool IsNameBreak(char c) { return c == '\\' || c == '/' || c == ':'; }

// Position just after the last separator or colon, 0 when none.
size_t NameStart(const std::string& p) {
    for (size_t i = p.size(); i > 0; --i)
        if (IsNameBreak(p[i - 1])) return i;
    return 0;
}

bool EndsWithNoCase(const std::string& s, const char* tail) {
    size_t n = std::strlen(tail);
    return s.size() >= n && ::strcasecmp(s.c_str() + s.size() - n, tail) == 0;
}

// The wildcard marks; the usual characters when the message file lacks them.
char AnyRunMark() {
    const char* m = Msg(MSG_WILDCARD_ANY);
    return *m ? *m : '*';
}
char AnyCharMark() {
    const char* m = Msg(MSG_WILDCARD_ONE);
    return *m ? *m : '?';
}

const char* MsgOr(int message, const char* fallback) {
    const char* m = Msg(message);
    return *m ? m : fallback;
}

// The mode a new file gets from the process's file-creation mask.
const char* SplitPathCommon(const char* path, std::string* folder, std::string* name, bool upper) {
    if (!path) {
        if (folder) folder->clear();
        if (name) name->clear();
        return nullptr;
    }
    std::string p = path;
    // The member separator of the path, if any.
    const char* result = nullptr;
    for (const char* ext : {".KMX", ".VCA", ".YVJ", ".YAJ"}) {
        size_t at = FindMemberSeparator(p, ext);
        if (at != std::string::npos && (!result || path + at < result)) result = path + at;
    }
    // A clip-art or script clip-art member counts as its container.
    for (const char* ext : {".VCA", ".YAJ"}) {
        size_t at = FindMemberSeparator(p, ext);
        if (at != std::string::npos) p.resize(at + 4);
    }
    std::string up = upper ? Upper(p) : p;
    size_t ns = NameStart(up);
    if (name) *name = up.substr(ns);
    if (folder) {
        if (ns > 0) {
            *folder = up.substr(0, ns);
        } else if (up.size() >= 5 && (EndsWithNoCase(up, ".CFG") || EndsWithNoCase(up, ".KMX"))) {
            *folder = HostCurrentDir() + "/";
        } else {
            *folder = gDefaultDir;
        }
    }
    return result;
}

// 8.3 form of a name: up to 8 characters before the first dot and up to 3
// after the run of dots, blanks dropped, upper case.
std::string ShortName(const std::string& n) {
    std::string base, ext;
    size_t i = 0;
    while (i < n.size() && n[i] != '.') {
        if (n[i] != ' ' && base.size() < 8) base += n[i];
        ++i;
    }
    while (i < n.size() && n[i] == '.') ++i;
    for (; i < n.size(); ++i)
        if (n[i] != ' ' && ext.size() < 3) ext += n[i];
    std::string out = Upper(base);
    if (!ext.empty()) out += "." + Upper(ext);
    return out;
}

// A token buffer shared by the tokenizer's callers.
char gToken[kScriptTokenMax + 1];

// Comb-sorts the entries by their whole text, type byte first.
void CombSort(char** table, int32_t count) {
    int32_t gap = count;
    bool swapped = true;
    while (swapped || gap > 1) {
        if (gap == 12 || gap == 13 || gap == 14) gap = 11;
        else gap = gap * 3 / 4;
        if (gap < 1) gap = 1;
        swapped = false;
        for (int32_t i = 0; i + gap < count; ++i) {
            if (std::strcmp(table[i], table[i + gap]) > 0) {
                std::swap(table[i], table[i + gap]);
                swapped = true;
            }
        }
    }
}

// Appends one entry to the listing; false once it no longer fits.
struct ListWriter {
    char* buffer;
    int32_t size;
    int32_t used = 0;
    char** table;
    int32_t count = 0;

    bool Full() const { return count >= kFileListMax || size - used < 17; }
    bool Add(uint8_t type, const std::string& name) {
        if (Full()) return false;
        int32_t need = static_cast<int32_t>(name.size()) + 2;
        if (need > size - used) return false;
        char* at = buffer + used;
        at[0] = static_cast<char>(type);
        std::memcpy(at + 1, name.c_str(), name.size() + 1);
        table[count++] = at;
        used += need;
        return true;
    }
};

char* gFileTables[2][kFileListMax + 1];
int32_t gFileTableTurn;

struct FileTypeRow {
    uint32_t bit;
    int description;
    int wildcard;
};
const FileTypeRow kFileTypes[27] = {
    {FILETYPE_CONTAINER, MSG_DESC_CONTAINER, MSG_WILDCARD_CONTAINER},
    {FILETYPE_CONFIG, MSG_DESC_CONFIG, MSG_CONFIG_WILDCARD},
    {FILETYPE_DEVICE, MSG_DESC_DEVICE, MSG_DEVICE_WILDCARD},
    {FILETYPE_FONT, MSG_DESC_FONT, MSG_FONT_WILDCARD},
    {FILETYPE_MESSAGE, MSG_DESC_MESSAGE, MSG_MESSAGE_WILDCARD},
    {FILETYPE_PALETTE, MSG_DESC_PALETTE, MSG_PALETTE_WILDCARD},
    {FILETYPE_RESOURCE, MSG_DESC_RESOURCE, MSG_RESOURCE_WILDCARD},
    {FILETYPE_VRML, MSG_DESC_VRML, MSG_VRML_WILDCARD},
    {FILETYPE_SHAPE, MSG_DESC_SHAPE, MSG_SHAPE_WILDCARD},
    {FILETYPE_SOUND, MSG_DESC_SOUND, MSG_SOUND_WILDCARD},
    {FILETYPE_IMAGE, MSG_DESC_IMAGE, MSG_IMAGE_WILDCARD},
    {FILETYPE_CLIP_ART, MSG_DESC_CLIP_ART, MSG_CLIP_ART_WILDCARD},
    {FILETYPE_WORLD, MSG_DESC_WORLD, MSG_WORLD_WILDCARD},
    {FILETYPE_JPEG, MSG_DESC_JPEG, MSG_JPEG_WILDCARD},
    {FILETYPE_PCX, MSG_DESC_PCX, MSG_PICTURE_WILDCARD},
    {FILETYPE_BMP, MSG_DESC_BMP, MSG_BMP_WILDCARD},
    {FILETYPE_PNG, MSG_DESC_PNG, MSG_PNG_WILDCARD},
    {FILETYPE_GIF, MSG_DESC_GIF, MSG_GIF_WILDCARD},
    {FILETYPE_TGA, MSG_DESC_TGA, MSG_TGA_WILDCARD},
    {FILETYPE_TIFF, MSG_DESC_TIFF, MSG_TIFF_WILDCARD},
    {FILETYPE_SCRIPT_CONTAINER, MSG_DESC_SCRIPT_CONTAINER, MSG_SCRIPT_CONTAINER_WILDCARD},
    {FILETYPE_DXF, MSG_DESC_DXF, MSG_DXF_WILDCARD},
    {FILETYPE_RAW, MSG_DESC_RAW, MSG_RAW_WILDCARD},
    {FILETYPE_WAVE, MSG_DESC_WAVE, MSG_WAVE_WILDCARD},
    {FILETYPE_COMPRESSED_WORLD, MSG_DESC_COMPRESSED_WORLD, MSG_COMPRESSED_WORLD_WILDCARD},
    {FILETYPE_COMPRESSED_CLIP_ART, MSG_DESC_COMPRESSED_CLIP_ART, MSG_COMPRESSED_CLIP_ART_WILDCARD},
    {FILETYPE_ALL, MSG_DESC_ALL_FILES, MSG_WILDCARD_ALL},
};

// The extension of a name part ("" when it has none).
std::string ExtensionOf(const std::string& name) {
    std::string n = name.substr(NameStart(name));
    size_t dot = n.rfind('.');
    return dot == std::string::npos ? std::string() : n.substr(dot + 1);
}

std::string gChosenPath;

// The longest name a file dialog's name field starts with.
constexpr size_t kNameFieldMax = 255;

// The name a file dialog's name field starts with for the default name: the
// name less its extension, which the chosen filter's extension completes;
// but a name that keeps a dot without its extension ("My.World.zql") whole,
// since that dot would read as its extension and nothing would complete it.
// The folder part, when the default name has one, stays as it is.
std::string OfferedFileName(const std::string& def) {
    const size_t name = NameStart(def);
    const size_t dot = def.rfind('.');
    std::string offered = def;
    if (dot != std::string::npos && dot >= name) {
        std::string base = def.substr(0, dot);
        if (base.find('.', name) == std::string::npos) offered = std::move(base);
    }
    return offered.substr(0, kNameFieldMax);
}

// The filter list ("description|wildcard" lines) with pair `initial` moved to
// the front (the list as it is when there is no such pair).
std::string LeadWithFilter(const std::string& filters, int32_t initial) {
    if (initial <= 0) return filters;
    size_t start = 0;
    for (int32_t i = 0; i < initial && start != std::string::npos; ++i) {
        start = filters.find('\n', start);
        if (start != std::string::npos) ++start;
    }
    if (start == std::string::npos || start >= filters.size()) return filters;
    size_t end = filters.find('\n', start);
    std::string pair = filters.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::string rest = filters.substr(0, start - 1);
    if (end != std::string::npos) rest += filters.substr(end);
    return pair + "\n" + rest;
}

}  // namespace

// ---- whole files -------------------------------------------------------------------------

int32_t ReadWholeFile(const char* path, void* buffer, int32_t capacity) {
    if (!path || (!buffer && capacity > 0)) return -1;
    TimingPause pause;
    FILE* f = HostOpenForReading(path);
    if (!f) return -1;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    int32_t total = 0;
    bool failed = false;
    while (total < capacity) {
        size_t want = static_cast<size_t>(std::min<int32_t>(kFileSlice, capacity - total));
        errno = 0;
        size_t got = std::fread(out + total, 1, want, f);
        total += static_cast<int32_t>(got);
        if (got < want) {
            failed = std::ferror(f) != 0;  // a short file just ends; an I/O error fails
            break;
        }
    }
    int saved = errno;
    if (std::fclose(f) != 0 || failed) {
        if (failed) errno = saved;
        return -1;
    }
    errno = 0;
    return total;
}

int32_t WriteFileReplacing(const char* path, const void* data, int32_t length, bool keepBackups) {
    if (!path || length < 0 || (!data && length > 0)) {
        errno = EINVAL;
        return -1;
    }
    TimingPause pause;
    std::string target = path;
    // A write-protected file stays as it is.
    if (IsFileWriteProtected(target)) {
        errno = EACCES;
        return -1;
    }
    errno = 0;
    std::string temp = MakeUniqueTempFile(ReplacementFolder(target), "file");
    if (temp.empty()) {
        if (errno == 0) errno = EACCES;
        return -1;
    }
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) {
        int e = errno;
        std::remove(temp.c_str());
        errno = e;
        return -1;
    }
    const uint8_t* in = static_cast<const uint8_t*>(data);
    int32_t total = 0;
    bool failed = false;
    while (total < length) {
        size_t want = static_cast<size_t>(std::min<int32_t>(kFileSlice, length - total));
        errno = 0;
        size_t put = std::fwrite(in + total, 1, want, f);
        total += static_cast<int32_t>(put);
        if (put < want) {
            failed = true;
            break;
        }
    }
    if (!failed && std::fflush(f) != 0) failed = true;
    int e = errno;
    if (std::fclose(f) != 0 && !failed) {
        failed = true;
        e = errno;
    }
    if (failed) {
        std::remove(temp.c_str());
        errno = e ? e : EIO;
        return -1;
    }
    if (ReplaceFileWith(temp, target, keepBackups) != 0) return -1;
    errno = 0;
    return length;
}

int32_t WriteWholeFile(const char* path, const void* data, int32_t length) {
    return WriteFileReplacing(path, data, length, false);
}

std::string WorkFileFolder() {
    // The setting is read once and again only after the settings changed
    // (reading them costs far more than the checks of the folder below).
    static char folder[261];
    static uint64_t sReadAt = 0;
    static bool sRead = false;
    if (!sRead || sReadAt != SettingsChangeCount()) {
        folder[0] = 0;
        ReadSettingString("Preferences", "Tempdir", "", folder, sizeof folder, "");
        sReadAt = SettingsChangeCount();
        sRead = true;
    }
    if (!*folder) return {};
    struct stat st;
    std::string host = HostPath(folder);
    if (::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(host.c_str(), W_OK | X_OK) == 0)
        return folder;
    // A folder that cannot take work files gives way to the system's, and
    // says so once for each such setting.
    static std::string sReported;
    if (sReported != folder) {
        sReported = folder;
        std::string text = FormatChecked(
            "The folder of the setting \"Tempdir\", %s, cannot take work files. The system's temporary folder, %s, "
            "is used.",
            {folder, SystemTempFolder().c_str()});
        AlertBox(text.c_str(), ALERT_ERROR, ALERT_BUTTONS_OK);
    }
    return {};
}

// ---- replacing a file -----------------------------------------------------------------------

std::string BackupName(const std::string& path, char generation) {
    std::string p = path;
    if (!p.empty()) p.back() = generation;
    return p;
}

int32_t gFailReplaceStep = REPLACESTEP_NONE;

namespace {

// The step fails as the test hook asks, with an I/O error.
bool StepFails(int32_t step) {
    if (gFailReplaceStep != step) return false;
    errno = EIO;
    return true;
}

// Flushes a file or folder (host path) to the disk: false when that fails (a
// file system that cannot flush counts as flushed).
bool SyncToDisk(const std::string& host, bool folder) {
    int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
    int e = errno;
    ::close(fd);
    errno = e;
    return ok;
}

std::string HostFolderOf(const std::string& host) {
    size_t cut = host.rfind('/');
    if (cut == std::string::npos) return ".";
    return cut == 0 ? "/" : host.substr(0, cut);
}

bool Exists(const std::string& host) {
    struct stat st;
    return ::lstat(host.c_str(), &st) == 0;
}

// A copy of `from` under the name `to` (host paths), complete before it takes the name.
bool CopyToBackup(const std::string& from, const std::string& to) {
    std::string temp = MakeUniqueTempFile(HostFolderOf(to), "backup");
    if (temp.empty()) return false;
    std::error_code ec;
    fs::copy_file(from, temp, fs::copy_options::overwrite_existing, ec);
    if (ec) errno = ec.value();
    if (ec || !SyncToDisk(temp, false) || std::rename(temp.c_str(), to.c_str()) != 0) {
        int e = errno;
        std::remove(temp.c_str());
        errno = e;
        return false;
    }
    return true;
}

// A free name in `folder` for a file this process holds for a moment.
std::string HeldName(const std::string& folder) {
    std::string name = MakeUniqueTempFile(folder, "held");
    if (!name.empty()) ::unlink(name.c_str());
    return name;
}

// One replacement of a file, as its steps see it: every step that changes a
// name is noted, so that a failure can put every name back as it was.
struct Replacement {
    std::string temp;    // the finished new file
    std::string target;  // the file it replaces (links followed)
    std::string folder;
    std::string one = {}, two = {};  // the backup names
    std::string heldOld = {};        // the old file under a second name while it is replaced (no backups)
    std::string heldTwo = {};        // the old '2' backup, kept until the save has succeeded
    bool shifted = false;            // the old '1' backup is named '2'
    bool linked = false;             // '1' names the old file (a link or a copy)
    bool renamed = false;            // the new file has the target's name
    int error = 0;                   // the first failure

    bool Failed() {
        if (error == 0) error = errno ? errno : EIO;
        return false;
    }

    // The old '1' becomes '2' (the old '2' held aside until the end) and '1'
    // names the old file: a second link to it, or a copy where the file
    // system has no links.
    bool RotateBackups() {
        one = HostPath(BackupName(target, '1'));
        two = HostPath(BackupName(target, '2'));
        if (Exists(one)) {
            if (Exists(two)) {
                heldTwo = HeldName(folder);
                if (heldTwo.empty() || StepFails(REPLACESTEP_HOLD_OLDEST) ||
                    std::rename(two.c_str(), heldTwo.c_str()) != 0) {
                    heldTwo.clear();
                    return Failed();
                }
            }
            if (StepFails(REPLACESTEP_SHIFT_BACKUP) || std::rename(one.c_str(), two.c_str()) != 0) return Failed();
            shifted = true;
        }
        if (StepFails(REPLACESTEP_LINK_BACKUP) ||
            (::link(target.c_str(), one.c_str()) != 0 && !CopyToBackup(target, one)))
            return Failed();
        linked = true;
        return true;
    }

    // Without backups the old file keeps a second name until the new one is
    // safely in place (none where the file system has no links).
    void HoldOldFile() {
        heldOld = HeldName(folder);
        if (!heldOld.empty() && ::link(target.c_str(), heldOld.c_str()) != 0) heldOld.clear();
    }

    bool FlushFolder(int32_t step) { return (!StepFails(step) && SyncToDisk(folder, true)) || Failed(); }

    bool Rename() {
        if (StepFails(REPLACESTEP_RENAME) || std::rename(temp.c_str(), target.c_str()) != 0) return Failed();
        renamed = true;
        return true;
    }

    // Every name back as it was, newest change first; -1 with the first error.
    int32_t Undo() {
        if (renamed) {
            const std::string& old = linked ? one : heldOld;
            if (!old.empty() && std::rename(old.c_str(), target.c_str()) == 0) {
                if (linked) linked = false;
                else heldOld.clear();
            }
        } else {
            std::remove(temp.c_str());
        }
        if (linked) ::unlink(one.c_str());
        if (shifted) std::rename(two.c_str(), one.c_str());
        if (!heldTwo.empty()) std::rename(heldTwo.c_str(), two.c_str());
        if (!heldOld.empty()) ::unlink(heldOld.c_str());
        SyncToDisk(folder, true);
        errno = error;
        return -1;
    }

    // The names held for the undo, let go once the save has succeeded.
    void Release() {
        if (!heldTwo.empty()) ::unlink(heldTwo.c_str());
        if (!heldOld.empty()) ::unlink(heldOld.c_str());
    }
};

}  // namespace

std::string ReplacementTarget(const std::string& path) {
    std::string host = HostPath(path);
    // A chain of links is followed to its end; a link to a missing file gives
    // the name it points at.
    for (int hops = 0; hops < kMaxLinkHops; ++hops) {
        struct stat st;
        if (::lstat(host.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        std::vector<char> buf(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4095) + 1, 0);
        ssize_t n = ::readlink(host.c_str(), buf.data(), buf.size() - 1);
        if (n <= 0) break;
        std::string to(buf.data(), static_cast<size_t>(n));
        host = to[0] == '/' ? to : HostFolderOf(host) + "/" + to;
    }
    return host;
}

std::string ReplacementFolder(const std::string& path) { return HostFolderOf(ReplacementTarget(path)); }

int32_t ReplaceFileWith(const std::string& temp, const std::string& target, bool keepBackups) {
    Replacement r{temp, ReplacementTarget(target), {}};
    r.folder = HostFolderOf(r.target);
    ::chmod(temp.c_str(), ReplacementFileMode(r.target));
    // The new file is complete on the disk before any name changes.
    if (StepFails(REPLACESTEP_FLUSH_FILE) || !SyncToDisk(temp, false)) {
        r.Failed();
        return r.Undo();
    }
    if (Exists(r.target)) {
        if (keepBackups) {
            if (!r.RotateBackups()) return r.Undo();
        } else {
            r.HoldOldFile();
        }
    }
    if (!r.FlushFolder(REPLACESTEP_FLUSH_BEFORE) || !r.Rename() || !r.FlushFolder(REPLACESTEP_FLUSH_AFTER))
        return r.Undo();
    r.Release();
    return 0;
}

uint32_t ReplacementFileMode(const std::string& path) {
    struct stat st;
    if (::stat(HostPath(path).c_str(), &st) == 0) return st.st_mode & 07777;
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool IsFileWriteProtected(const std::string& path) {
    struct stat st;
    std::string host = HostPath(path);
    if (::stat(host.c_str(), &st) != 0) return false;
    return (st.st_mode & 0222) == 0 || ::access(host.c_str(), W_OK) != 0;
}

int32_t GetFileLength(const char* path) {
    if (!path) return -1;
    TimingPause pause;
    FILE* f = HostOpenForReading(path);
    if (!f) return -1;
    long len = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) len = std::ftell(f);
    std::fclose(f);
    if (len < 0 || len > INT32_MAX) return -1;
    errno = 0;
    return static_cast<int32_t>(len);
}

static uint32_t AttributesOf(const std::string& host, const std::string& name) {
    struct stat st;
    if (::stat(host.c_str(), &st) != 0) return 0xFFFFFFFF;
    uint32_t a = 0;
    if (S_ISDIR(st.st_mode)) a |= FILEATTR_FOLDER;
    else a |= FILEATTR_ARCHIVE;
    if ((st.st_mode & 0222) == 0 || ::access(host.c_str(), W_OK) != 0) a |= FILEATTR_READONLY;
    if (!name.empty() && name[0] == '.' && name != "." && name != "..") a |= 0x02;  // hidden
    return a;
}

int32_t FileFindFirst(const char* path, uint32_t* attributes) {
    if (!path) return -1;
    std::string p = path;
    size_t ns = NameStart(p);
    std::string name = p.substr(ns);
    uint32_t a = 0xFFFFFFFF;
    if (name.find(AnyRunMark()) == std::string::npos && name.find(AnyCharMark()) == std::string::npos) {
        a = AttributesOf(HostPath(p), name);
    } else {
        std::string dir = HostPath(ns ? p.substr(0, ns) : std::string("."));
        std::error_code ec;
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            std::string n = it->path().filename().string();
            if (WildcardMatch(n.c_str(), name.c_str()) == 0) {
                a = AttributesOf(it->path().string(), n);
                break;
            }
        }
    }
    if (a == 0xFFFFFFFF) return -1;
    if (attributes) *attributes = a;
    return static_cast<int32_t>(a);
}

// ---- path splitting ---------------------------------------------------------------------------

const char* SplitPathUpper(const char* path, std::string* folder, std::string* name) {
    return SplitPathCommon(path, folder, name, true);
}

const char* SplitPath(const char* path, std::string* folder, std::string* name) {
    return SplitPathCommon(path, folder, name, false);
}

const char* SplitPath83(const char* path, std::string* folder, std::string* name) {
    const char* r = SplitPathCommon(path, folder, name, true);
    if (name) *name = ShortName(*name);
    return r;
}

int32_t MakeWildcardFromExtension(const char* name, std::string* out) {
    std::string n = name ? name : "";
    n = n.substr(NameStart(n));
    size_t dot = n.rfind('.');
    std::string ext = dot == std::string::npos ? std::string() : n.substr(dot + 1);
    if (out) *out = "*." + ext;
    return dot == std::string::npos ? 0 : static_cast<int32_t>(ext.size()) + 1;
}

int32_t WildcardMatch(const char* name, const char* pattern) {
    if (!name || !pattern) return 1;
    const char run = AnyRunMark();
    const char one = AnyCharMark();
    const char* n = name;
    for (const char* p = pattern; *p; ++p) {
        if (*p == one) {
            if (*n && *n != '.') ++n;
        } else if (*p == run) {
            while (*n && *n != '.') ++n;
        } else if (*p == '.') {
            if (*n == '.') ++n;
            else if (*n) return 1;
        } else {
            if (!*n) return 1;
            if (std::toupper(static_cast<unsigned char>(*p)) != std::toupper(static_cast<unsigned char>(*n)))
                return 1;
            ++n;
        }
    }
    return *n ? 1 : 0;
}

// ---- script text --------------------------------------------------------------------------------

const char* NextScriptToken(FILE* file) {
    if (!file) return nullptr;
    int c;
    // Skip blanks, control characters and comments.
    for (;;) {
        c = std::fgetc(file);
        if (c == EOF) return nullptr;
        if (c == ';') {
            while (c != EOF && c != '\n') c = std::fgetc(file);
            if (c == EOF) return nullptr;
            continue;
        }
        if (c >= '!' && c <= 127) break;
    }
    int32_t n = 0;
    while (c != EOF && c >= '!' && c <= 127) {
        gToken[n++] = static_cast<char>(c);
        if (n == kScriptTokenMax) break;
        c = std::fgetc(file);
    }
    // The separator that ended the token stays unread, so the file position
    // is just after the token; a token cut at its longest goes on as the next.
    if (c != EOF && !(c >= '!' && c <= 127)) std::ungetc(c, file);
    gToken[n] = 0;
    return gToken;
}

int32_t ScriptTokenNumber(const char* token) {
    if (!token || !*token) return -1;
    int base = 10;
    const char* p = token;
    if (*p == '$') {
        base = 16;
        ++p;
        if (!*p) return -1;
    }
    int64_t v = 0;
    for (; *p; ++p) {
        int d;
        unsigned char ch = static_cast<unsigned char>(*p);
        if (std::isdigit(ch)) d = ch - '0';
        else if (base == 16 && std::isxdigit(ch)) d = std::toupper(ch) - 'A' + 10;
        else return -1;
        v = v * base + d;
        if (v > INT32_MAX) return -1;
    }
    return static_cast<int32_t>(v);
}

int32_t ScriptTokenEquals(const char* token, const char* text) {
    if (!token || !text) return 0;
    return ::strcasecmp(token, text) == 0 ? 1 : 0;
}

// ---- listings -------------------------------------------------------------------------------------

char** BuildFileSelectorList(const char* pathPattern, char* buffer, int32_t size) {
    StopAllSounds();
    char** table = gFileTables[gFileTableTurn];
    gFileTableTurn ^= 1;
    table[0] = nullptr;
    if (!pathPattern || !buffer || size <= 0) return table;

    std::string folder, pattern;
    SplitPathUpper(pathPattern, &folder, &pattern);
    ListWriter out{buffer, size, 0, table};
    auto matches = [&](const std::string& n) { return WildcardMatch(n.c_str(), pattern.c_str()) == 0; };

    TimingPause pause;
    size_t kmx = FindMemberSeparator(folder, ".KMX");
    size_t yvj = FindMemberSeparator(folder, ".YVJ");
    if (kmx != std::string::npos) {
        // A container used as a folder: its members are the files.
        for (int m : {MSG_CURRENT_FOLDER, MSG_PARENT_FOLDER})
            if (*Msg(m)) out.Add(LISTENTRY_FOLDER, Msg(m));
        std::string container = folder.substr(0, kmx + 4);
        FILE* f = HostOpenForReading(container);
        if (f) {
            uint8_t head[kContainerDirOffset];
            if (std::fread(head, 1, sizeof head, f) == sizeof head && TagEquals(head, CHUNK_TAG, ".KMX")) {
                int32_t count = std::clamp<int32_t>(LoadI16(head, kContainerCountOffset), 0, kContainerMaxMembers);
                for (int32_t i = 0; i < count; ++i) {
                    uint8_t e[kContainerEntrySize];
                    if (std::fread(e, 1, sizeof e, f) != sizeof e) break;
                    if (!std::memchr(e, 0, kMemberNameSize)) continue;  // no terminator: not a name
                    std::string n(reinterpret_cast<const char*>(e));
                    if (n.empty() || n[0] == '.' || !matches(n)) continue;
                    if (!out.Add(LISTENTRY_FILE, n)) break;
                }
            }
            std::fclose(f);
        }
    } else if (yvj != std::string::npos) {
        for (int m : {MSG_CURRENT_FOLDER, MSG_PARENT_FOLDER})
            if (*Msg(m)) out.Add(LISTENTRY_FOLDER, Msg(m));
        FILE* f = HostOpenForReading(folder.substr(0, yvj + 4));
        if (f) {
            const char* t = NextScriptToken(f);
            bool ok = t && ScriptTokenEquals(t, MsgOr(MSG_TOKEN_TYPE, Msg(MSG_SCRIPT_TYPE)));
            t = ok ? NextScriptToken(f) : nullptr;
            ok = t && ScriptTokenEquals(t, ".KMX");
            int32_t count = -1;
            while (ok && (t = NextScriptToken(f)) != nullptr) {
                if (ScriptTokenEquals(t, MsgOr(MSG_TOKEN_NUM_FILES, Msg(MSG_SCRIPT_NUM_FILES)))) {
                    t = NextScriptToken(f);
                    count = t ? ScriptTokenNumber(t) : -1;
                    break;
                }
            }
            for (int32_t i = 0; i < count; ++i) {
                t = NextScriptToken(f);
                if (!t || !ScriptTokenEquals(t, MsgOr(MSG_TOKEN_FILE, Msg(MSG_SCRIPT_FILE)))) break;
                t = NextScriptToken(f);
                if (!t) break;
                std::string n = t;
                if (n.empty() || n[0] == '.' || !matches(n)) continue;
                if (!out.Add(LISTENTRY_FILE, n)) break;
            }
            std::fclose(f);
        }
    } else {
        std::string dir = HostPath(folder.empty() ? std::string(".") : folder);
        std::vector<std::pair<std::string, uint32_t>> entries;
        std::error_code ec;
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            std::string n = it->path().filename().string();
            entries.emplace_back(n, AttributesOf(it->path().string(), n));
        }
        entries.emplace_back("..", FILEATTR_FOLDER);
        std::string containerWild = Lower(MsgOr(MSG_WILDCARD_CONTAINER, "*.KMX"));
        std::string scriptWild = Lower(MsgOr(MSG_WILDCARD_SCRIPT_CONTAINER, "*.YVJ"));
        bool listContainers = !gFileListNoContainers && ::strcasecmp(pattern.c_str(), containerWild.c_str()) != 0 &&
                              ::strcasecmp(pattern.c_str(), scriptWild.c_str()) != 0;
        for (auto& [n, a] : entries)
            if ((a & FILEATTR_FOLDER) && !(a & 0x02)) out.Add(LISTENTRY_FOLDER, n);
        if (listContainers) {
            for (auto& [n, a] : entries) {
                if (a & FILEATTR_FOLDER) continue;
                if (WildcardMatch(n.c_str(), containerWild.c_str()) == 0 ||
                    WildcardMatch(n.c_str(), scriptWild.c_str()) == 0)
                    out.Add(LISTENTRY_CONTAINER, n);
            }
        }
        for (auto& [n, a] : entries) {
            if (a != FILEATTR_ARCHIVE && a != 0) continue;  // exactly "archive" or "normal"
            if (matches(n)) out.Add(LISTENTRY_FILE, n);
        }
    }
    table[out.count] = nullptr;
    CombSort(table, out.count);
    return table;
}

// ---- the file selector ----------------------------------------------------------------------------

std::string BuildFileFilters(uint32_t typeBits, const char* defName, int32_t* initial) {
    std::string def = defName ? defName : "";
    std::string defWild;
    MakeWildcardFromExtension(def.c_str(), &defWild);
    std::string defExt = ExtensionOf(def);
    std::string out;
    int32_t count = 0, init = -1;
    auto add = [&](const std::string& description, const std::string& wildcard) {
        if (!out.empty()) out += '\n';
        out += description + "|" + wildcard;
        return count++;
    };
    if (typeBits != 0 && typeBits != FILETYPE_ALL) {
        for (const FileTypeRow& row : kFileTypes) {
            if (!(typeBits & row.bit)) continue;
            std::string wild = Lower(Msg(row.wildcard));
            int32_t at = add(Msg(row.description), wild);
            if (!def.empty() && (::strcasecmp(wild.c_str(), def.c_str()) == 0 ||
                                 ::strcasecmp(wild.c_str(), defWild.c_str()) == 0 ||
                                 (!defExt.empty() && ::strcasecmp(ExtensionOf(wild).c_str(), defExt.c_str()) == 0)))
                init = at;
        }
    } else {
        if (!defExt.empty()) {
            std::string wild = "*." + defExt;
            init = add(FormatChecked("%s Files (%s)", {defExt.c_str(), wild.c_str()}), wild);
            if (typeBits == FILETYPE_ALL) add(Msg(MSG_DESC_ALL_FILES), Lower(Msg(MSG_WILDCARD_ALL)));
        } else {
            init = add(Msg(MSG_DESC_ALL_FILES), Lower(Msg(MSG_WILDCARD_ALL)));
        }
    }
    if (initial) *initial = init;
    return out;
}

std::string BuildDialogFilters(uint32_t typeBits, const char* defName) {
    int32_t initial = -1;
    std::string filters = BuildFileFilters(typeBits, defName, &initial);
    return LeadWithFilter(filters, initial);
}

const char* SelectFile(const char* folder, const char* defName, const char* title, uint32_t typeBits) {
    std::string t = title ? title : "";
    if (t.find("Save ") == std::string::npos && t.find("Export ") == std::string::npos && gFileNameQueued) {
        gFileNameQueued = 0;
        gChosenPath.assign(gQueuedFileName, strnlen(gQueuedFileName, sizeof gQueuedFileName));
        return gChosenPath.c_str();
    }
    return RunFileDialog(folder, defName, title, typeBits);
}

const char* RunFileDialog(const char* folderIn, const char* defNameIn, const char* titleIn, uint32_t typeBits) {
    if (gFileDialogRunning) return nullptr;
    gFileDialogRunning = 1;
    gShellBusy = 1;
    std::string title = titleIn ? titleIn : "";
    std::string def = defNameIn ? defNameIn : "";

    // The folder part (a trailing wildcard is dropped); a container or
    // compressed world used as a folder opens on its own folder.
    std::string folder = folderIn ? folderIn : "";
    folder.resize(NameStart(folder));
    // A caller that names no folder (the imports, for instance) starts in the
    // worlds folder, not wherever the program was started from.
    if (folder.empty()) folder = gWorldFolder;
    for (const char* ext : {".KMX\\", ".ZQL\\", ".KMX/", ".ZQL/"}) {
        if (EndsWithNoCase(folder, ext)) {
            folder.resize(folder.size() - 5);
            folder.resize(NameStart(folder));
            typeBits = (typeBits & ~uint32_t(FILETYPE_WORLD_FILES)) | FILETYPE_COMPRESSED_WORLD;
            break;
        }
    }

    int32_t initial = -1;
    std::string filters = BuildFileFilters(typeBits, def.c_str(), &initial);
    bool save = title.find("Save ") != std::string::npos || title.find("Export ") != std::string::npos;
    if (!save) {
        std::string defWild;
        MakeWildcardFromExtension(def.c_str(), &defWild);
        std::string worldWild = Msg(MSG_COMPRESSED_WORLD_WILDCARD), containerWild = Msg(MSG_WILDCARD_CONTAINER);
        bool worldDefault = (!worldWild.empty() && (::strcasecmp(defWild.c_str(), worldWild.c_str()) == 0 ||
                                                    ::strcasecmp(def.c_str(), worldWild.c_str()) == 0)) ||
                            (!containerWild.empty() && (::strcasecmp(defWild.c_str(), containerWild.c_str()) == 0 ||
                                                        ::strcasecmp(def.c_str(), containerWild.c_str()) == 0));
        if (worldDefault && (typeBits & FILETYPE_COMPRESSED_CLIP_ART) && typeBits != FILETYPE_ALL) {
            int32_t at = 0;
            for (const FileTypeRow& row : kFileTypes) {
                if (!(typeBits & row.bit)) continue;
                if (row.bit == FILETYPE_COMPRESSED_CLIP_ART) initial = at;
                ++at;
            }
        }
    }
    // The name field starts with the default name less its extension.
    std::string nameField = OfferedFileName(def);

    // The dialog starts on its first filter, so the initial one leads. The
    // chosen filter is the initial one: the shell service reports no other.
    filters = LeadWithFilter(filters, initial);
    std::string chosenWild;
    if (initial >= 0) {
        size_t bar = filters.find('|');
        size_t end = filters.find('\n');
        if (bar != std::string::npos && bar < end)
            chosenWild = filters.substr(bar + 1, (end == std::string::npos ? filters.size() : end) - bar - 1);
    }

    std::vector<char> out(4096, 0);
    int32_t ok = ShellChooseFile(title.c_str(), folder.c_str(), nameField.c_str(), filters.c_str(), save ? 1 : 0,
                                 out.data(), static_cast<int32_t>(out.size()));
    const char* result = nullptr;
    if (ok) {
        gChosenPath = out.data();
        std::string n = gChosenPath.substr(NameStart(gChosenPath));
        if (n.find('.') == std::string::npos && !chosenWild.empty() && chosenWild.size() <= 5)
            gChosenPath += chosenWild.substr(1);
        result = gChosenPath.c_str();
    }
    gFileDialogRunning = 0;
    gShellBusy = 0;
    return result;
}

const char* FileOperationsDialog(const char* folder, const char* defName, uint32_t typeBits) {
    gFileListNoContainers = 1;
    const char* r = RunFileDialog(folder, defName, "File Operations", typeBits);
    gFileListNoContainers = 0;
    return r;
}
