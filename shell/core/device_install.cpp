#include "shell/core/device_install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/device_library.h"
#include "engine/core/engine_state.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/number_text.h"
#include "engine/core/views.h"
#include "engine/shell_services.h"
#include "engine/start/function_handlers.h"
#include "platform/paths.h"
#include "platform/settings.h"
#include "shell/core/device_panel_settings.h"
#include "shell/core/inf_file.h"

namespace {

constexpr int32_t kMaxInfBytes = 64 << 10;    // far more than any .inf needs
constexpr int32_t kFileErrorTooLarge = 10;    // field of the file-error reasons
constexpr int32_t kReasonChars = 80;

// ---- messages ----

void ShowRefused() { AlertBox(Msg(MSG_DEVICE_INSTALL_REFUSED), ALERT_ERROR, ALERT_BUTTONS_OK); }
void ShowInstalled() { AlertBox(Msg(MSG_DEVICE_INSTALLED), ALERT_WARNING, ALERT_BUTTONS_OK); }
void ShowOutOfMemory() { AlertBox(Msg(MSG_OUT_OF_MEMORY), ALERT_ERROR, ALERT_BUTTONS_OK); }
void ShowFileError(const std::string& name, int32_t code) {
    char reason[kReasonChars + 1] = {};
    GetBackslashField(code, reason, sizeof reason, Msg(MSG_FILE_ERROR_GROUP));
    const std::string text = FormatChecked(Msg(MSG_FMT_FILE_ERROR_BOX), {name.c_str(), static_cast<const char*>(reason)});
    AlertBox(text.c_str(), ALERT_ERROR, ALERT_BUTTONS_OK);
}

// ---- files ----

struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

int OpenFolder(const std::string& path) { return open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

bool ReadInf(const std::string& path, std::string* text) {
    FILE* f = OpenRegularFileForReading(path);
    if (!f) return false;
    text->resize(kMaxInfBytes);
    const size_t n = fread(text->data(), 1, text->size(), f);
    fclose(f);
    text->resize(n);
    return true;
}

// A name for the library's bytes in the user's folder until it takes its own.
std::string TemporaryName() {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz";
    std::random_device random;
    std::string name = std::string(kTempFilePrefix) + std::to_string(getpid()) + "-device-";
    for (int i = 0; i < 6; ++i) name += kLetters[random() % 26];
    return name + ".tmp";
}

bool WriteAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
    return fsync(fd) == 0;
}

// The library read from the .inf's folder and written under a temporary name
// into the user's folder. The file-error code of the failure (-1 for the
// out-of-memory message) or 0 with *temp named.
int32_t StageLibrary(int infFolder, int deviceFolder, const std::string& library, std::string* temp) {
    Fd source(OpenBeneath(infFolder, library, O_RDONLY));
    if (source.fd < 0) return ErrnoToFileError();
    struct stat st {};
    if (fstat(source.fd, &st) != 0) return ErrnoToFileError();
    if (st.st_size > kMaxDeviceLibraryBytes) return kFileErrorTooLarge;
    const int32_t size = int32_t(st.st_size);
    auto* block = static_cast<uint8_t*>(AllocMemory(size > 0 ? size : 1));
    if (!block) return -1;
    int32_t code = 0;
    int32_t got = 0;
    while (got < size) {
        const ssize_t n = read(source.fd, block + got, size_t(size - got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += int32_t(n);
    }
    if (got != size) code = ErrnoToFileError();
    if (code == 0) {
        *temp = TemporaryName();
        Fd target(OpenBeneath(deviceFolder, *temp, O_WRONLY | O_CREAT | O_EXCL, 0755));
        if (target.fd < 0) {
            code = ErrnoToFileError();
        } else if (!WriteAll(target.fd, block, size_t(size))) {
            code = ErrnoToFileError();
            RemoveBeneath(deviceFolder, *temp);
        }
        if (code != 0) temp->clear();
    }
    FreeMemory(block);
    return code;
}

// ---- the preferences block moving under the engine's pointers ----

// Where the entries of the preferences block lie, and where the device
// record of a class will be inserted (inside the device-list entry).
struct PrefsLayout {
    uint8_t* base = nullptr;
    int32_t used = 0;
    std::vector<int32_t> entries;  // offsets of the entries, then the terminator's
    int32_t listIndex = -1;        // the device-list entry
    int32_t insertAt = -1;         // offset inside it where the record goes
};

PrefsLayout LayoutOf(int16_t deviceClass) {
    PrefsLayout l;
    l.base = gConfigBlock;
    l.used = gConfigBlockUsed;
    for (uint8_t* e = ConfigFirstEntry(gConfigBlock, gConfigBlockUsed); e; e = ConfigNextEntry(gConfigBlock, gConfigBlockUsed, e)) {
        if (l.listIndex < 0 && ConfigEntryType(e) == CFG_DEVICE_LIST) {
            l.listIndex = int32_t(l.entries.size());
            const int32_t end = ConfigEntryLength(e);
            for (int32_t at = kConfigEntryHead; at + DEVBLOCK_RECORDS <= end;) {
                const uint16_t cls = LoadU16(e, size_t(at + DEVBLOCK_CLASS));
                const int32_t length = LoadU16(e, size_t(at + DEVBLOCK_LENGTH));
                if (cls == kDeviceListEnd || length < DEVBLOCK_RECORDS || at + length > end) break;
                if (cls == uint16_t(deviceClass)) {
                    l.insertAt = at + length;
                    break;
                }
                at += length;
            }
        }
        l.entries.push_back(int32_t(e - gConfigBlock));
    }
    l.entries.push_back(l.used);
    return l;
}

// Moves every engine pointer into the old block to the same byte of the new
// one: entries after the first device-library entry move one entry on when
// the name entry went in, bytes of the device list from the new record on
// move by the record's length.
void RebasePointers(const PrefsLayout& before, int32_t firstLibrary, const PrefsLayout& after, int32_t recordLength) {
    const bool nameAdded = after.entries.size() == before.entries.size() + 1 && firstLibrary >= 0;
    if (!nameAdded && after.entries.size() != before.entries.size()) return;
    const uintptr_t lo = reinterpret_cast<uintptr_t>(before.base);
    const uintptr_t hi = lo + uintptr_t(before.used);
    auto rebase = [&](uint8_t*& p) {
        const uintptr_t at = reinterpret_cast<uintptr_t>(p);
        if (p == nullptr || at < lo || at >= hi) return;
        const int32_t off = int32_t(at - lo);
        size_t i = 0;
        while (i + 2 < before.entries.size() && before.entries[i + 1] <= off) ++i;
        int32_t within = off - before.entries[i];
        if (int32_t(i) == before.listIndex && before.insertAt >= 0 && within >= before.insertAt) within += recordLength;
        const size_t moved = nameAdded && int32_t(i) > firstLibrary ? i + 1 : i;
        p = after.base + after.entries[moved] + within;
    };
    ForEachConfigPointer(rebase);
}

int32_t FirstLibraryEntry(const PrefsLayout& l) {
    for (size_t i = 0; i + 1 < l.entries.size(); ++i)
        if (ConfigEntryType(l.base + l.entries[i]) == CFG_DEVICE_LIBRARY) return int32_t(i);
    return -1;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

T_INSTALLRESULT InstallDeviceFromInfFile(const std::string& infPath, bool* copied) {
    *copied = false;
    std::string text;
    if (!ReadInf(infPath, &text)) return T_INSTALLRESULT::NotOpened;
    const T_INFDEVICE device = ReadInfText(text, Msg(MSG_INF_DELIMITERS));
    if (InfRefusal(device) != nullptr || gConfigBlock == nullptr) {
        ShowRefused();
        return T_INSTALLRESULT::Refused;
    }
    const std::string infFolder = FolderOf(infPath);
    // The library goes into the user's own folder (made when missing): an
    // installed program's folder is not the user's to write.
    const std::string userFolder = SettingsUserDataFolder();
    std::error_code made;
    std::filesystem::create_directories(userFolder, made);
    Fd from(OpenFolder(infFolder));
    Fd to(OpenFolder(userFolder));
    if (from.fd < 0 || to.fd < 0) {
        ShowFileError(device.library, ErrnoToFileError());
        return T_INSTALLRESULT::CopyFailed;
    }
    std::string temp;
    if (const int32_t code = StageLibrary(from.fd, to.fd, device.library, &temp); code != 0) {
        if (code < 0) ShowOutOfMemory();
        else ShowFileError(device.library, code);
        return T_INSTALLRESULT::CopyFailed;
    }
    // The device's record: {int16 length; bytes}.
    std::vector<uint8_t> settings(size_t(DEVSETTINGS_DATA) + device.settings.size());
    StoreI16(settings.data(), DEVSETTINGS_LENGTH, int16_t(device.settings.size()));
    if (!device.settings.empty()) std::memcpy(settings.data() + DEVSETTINGS_DATA, device.settings.data(), device.settings.size());
    const std::string resource = device.resource.empty() ? std::string() : infFolder + device.resource;
    const PrefsLayout before = LayoutOf(int16_t(device.deviceClass));
    const int32_t firstLibrary = FirstLibraryEntry(before);
    if (UpdateDeviceConfigRecord(device.library.c_str(), resource.empty() ? nullptr : resource.c_str(),
                                 int16_t(device.deviceClass), int16_t(device.deviceType), settings.data()) < 0) {
        RemoveBeneath(to.fd, temp);
        ShowRefused();
        return T_INSTALLRESULT::Refused;
    }
    RebasePointers(before, firstLibrary, LayoutOf(int16_t(device.deviceClass)),
                   DEVREC_DATA + int32_t(device.settings.size()));
    T_INSTALLRESULT result = T_INSTALLRESULT::Installed;
    if (RenameBeneath(to.fd, temp, to.fd, device.library) != 0) {
        ShowFileError(device.library, ErrnoToFileError());
        RemoveBeneath(to.fd, temp);
        result = T_INSTALLRESULT::PlaceFailed;
    } else {
        *copied = true;
    }
    ShowInstalled();
    return result;
}
