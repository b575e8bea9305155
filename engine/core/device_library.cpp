#include "engine/core/device_library.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "engine/core/engine_state.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/number_text.h"
#include "engine/core/exit_routines.h"
#include "engine/core_upcalls.h"
#include "engine/shell_services.h"
#include "platform/paths.h"
#include "platform/settings.h"

T_DEVICEOPS* gDeviceOpTables[kDeviceClassCount][kDevicesPerClass];
int16_t gRegisteredDeviceCounts[kDeviceClassCount];

uint8_t* gDeviceSettings[kDeviceClassCount][kDevicesPerClass];
uint8_t gDeviceTypes[kDeviceClassCount][kDevicesPerClass];
uint8_t gDeviceFlags[kDeviceClassCount][kDevicesPerClass];
uint8_t* gDeviceDescriptions[kDeviceClassCount][kDevicesPerClass];
const char* gDeviceNames[kDeviceClassCount][kDevicesPerClass];
const char* gDeviceSetupDialogues[kDeviceClassCount][kDevicesPerClass];
int16_t gActiveDeviceUnits[kDeviceClassCount][kDevicesPerClass];
int16_t gActiveDeviceCounts[kDeviceClassCount];
int16_t gSavedActiveDeviceUnits[kDeviceClassCount][kDevicesPerClass];
int16_t gSavedActiveDeviceCounts[kDeviceClassCount];
int16_t gCurrentDevice[kDeviceClassCount];
bool gDeviceOpened[kDeviceClassCount][kDevicesPerClass];

T_DEVICEPARAMBLOCK gDeviceParamBlock;

T_DEVICESLOT gDeviceLibraries[kDeviceSlotCount];
int16_t gLoadingSlot;

uint8_t* gKplKeywordTable;
int32_t gKplKeywordTableCount;

namespace {

// Per slot: the dlopen handle of an external library (null for built-ins and
// slots without a library).
void* gModuleHandles[kDeviceSlotCount];
// Per table: the slot that registered it, plus 1 (0 = none).
int16_t gTableOwners[kDeviceClassCount][kDevicesPerClass];
// The slot whose entry point is being called (-1 outside such a call): tables
// registered meanwhile belong to it.
int16_t gEntryCallSlot = -1;

// Texts that gMessageText points at after a failed load.
std::string gLoadFailureText;

// Per slot: the service table just before and just after its open call, so
// unloading can put back the callback cells the library filled.
struct T_CELLSNAPSHOT {
    void* before[kApiVectorCells];
    void* after[kApiVectorCells];
};
T_CELLSNAPSHOT* gCellSnapshots[kDeviceSlotCount];

void CopyField(char* out, size_t size, const std::string& s) {
    size_t n = std::min(s.size(), size - 1);
    std::memcpy(out, s.data(), n);
    out[n] = 0;
}

const T_BUILTINLIBRARY* FindBuiltIn(const std::string& upperName) {
    for (const T_BUILTINLIBRARY* b = gBuiltInLibraries; b->name; ++b)
        if (upperName == b->name) return b;
    return nullptr;
}

void ClearSlot(int slot) {
    std::memset(&gDeviceLibraries[slot], 0, sizeof gDeviceLibraries[slot]);
    gModuleHandles[slot] = nullptr;
}

// The path names a member of a world, clip-art or script container.
bool InsideContainer(const std::string& path) {
    for (const char* ext : {".KMX", ".VCA", ".YVJ", ".YAJ", ".ZQL", ".ZQM"})
        if (FindMemberSeparator(path, ext) != std::string::npos) return true;
    return false;
}

std::string HostFolderOf(const std::string& hostPath) {
    size_t slash = hostPath.find_last_of('/');
    return slash == std::string::npos ? std::string() : hostPath.substr(0, slash);
}

// Reports a failed load: with `report` an alert (message 2545 with the file
// name and the reason), else the text of message 390 and the reason is left in
// gMessageText for the caller.
void ReportLoadFailure(const std::string& name, const std::string& reason, int32_t report) {
    std::string text = FormatChecked(Msg(MSG_DEVICE_LOAD_FAILED), {name.c_str()});
    if (text.empty()) text = "Cannot load the device library " + name;
    if (report) {
        std::string box;
        if (*Msg(MSG_FMT_FILE_ERROR_BOX)) box = FormatChecked(Msg(MSG_FMT_FILE_ERROR_BOX), {name.c_str(), reason.c_str()});
        if (box.empty()) box = text + "\n\n" + reason;
        AlertBox(box.c_str(), ALERT_ERROR, ALERT_BUTTONS_OK);
    }
    gLoadFailureText = text + ": " + reason;
    gMessageText = gLoadFailureText.c_str();
}

// The file-error reason of a library that cannot be loaded: its field of the
// file-error group.
constexpr int32_t kLibraryLoadReasonField = 30;
std::string LoadReason() {
    char reason[81] = {};
    GetBackslashField(kLibraryLoadReasonField, reason, sizeof reason, Msg(MSG_FILE_ERROR_GROUP));
    return reason[0] ? std::string(reason) : std::string("The device library cannot be loaded.");
}

// The boxes of a missing or refusing entry point.
void EntryPointBox(const char* caption) {
    std::string text = std::string(caption) + ": APIEntryPoint";
    AlertBox(text.c_str(), ALERT_ERROR, ALERT_BUTTONS_OK);
    gLoadFailureText = text;
    gMessageText = gLoadFailureText.c_str();
}

void* CallEntry(int slot, void* crt, void* api, int32_t request) {
    int16_t outer = gEntryCallSlot;
    gEntryCallSlot = int16_t(slot);
    void* r = gDeviceLibraries[slot].entry(crt, api, request);
    gEntryCallSlot = outer;
    return r;
}

// Takes every table of a slot out of its row; the count of a row shrinks over
// the empty columns left at its end, so the columns can be used again.
void RemoveSlotTables(int slot) {
    for (int cls = 0; cls < kDeviceClassCount; ++cls) {
        for (int d = 0; d < kDevicesPerClass; ++d) {
            if (gTableOwners[cls][d] != slot + 1) continue;
            gDeviceOpTables[cls][d] = nullptr;
            gTableOwners[cls][d] = 0;
            gDeviceOpened[cls][d] = false;
        }
        while (gRegisteredDeviceCounts[cls] > 0 && !gDeviceOpTables[cls][gRegisteredDeviceCounts[cls] - 1])
            --gRegisteredDeviceCounts[cls];
    }
}

// Closes the devices of a slot's tables that are still open.
void CloseSlotDevices(int slot) {
    for (int cls = 0; cls < kDeviceClassCount; ++cls)
        for (int d = kDevicesPerClass - 1; d >= 0; --d) {
            if (gTableOwners[cls][d] != slot + 1 || !gDeviceOpened[cls][d]) continue;
            int16_t current = gCurrentDevice[cls];
            gCurrentDevice[cls] = int16_t(d);
            CallDeviceOp(cls, d, 2, nullptr);
            gCurrentDevice[cls] = current;
            gDeviceOpened[cls][d] = false;
        }
}

void FreeSnapshot(int slot) {
    delete gCellSnapshots[slot];
    gCellSnapshots[slot] = nullptr;
}

// Puts back the cells that pointed into the library or that its open call
// filled.
void RestoreSlotCells(int slot) {
    const void* base = nullptr;
    Dl_info where{};
    if (gModuleHandles[slot] && gDeviceLibraries[slot].entry &&
        ::dladdr(reinterpret_cast<void*>(gDeviceLibraries[slot].entry), &where))
        base = where.dli_fbase;
    const T_CELLSNAPSHOT* snap = gCellSnapshots[slot];
    RestoreApiCells(snap ? snap->before : nullptr, snap ? snap->after : nullptr, base);
    FreeSnapshot(slot);
    // Script keywords whose handlers live in the library go with it.
    for (int n = 0; base && n < int(std::size(gKplExtensions)); ++n) {
        Dl_info h{};
        if (gKplExtensions[n] && ::dladdr(reinterpret_cast<void*>(gKplExtensions[n]), &h) && h.dli_fbase == base) {
            UnregisterKplFunction(n);
            gKplExtensions[n] = nullptr;
        }
    }
}

}  // namespace

void OpenPrintDialog() { PrinterSetup(); }

int32_t ReturnZero() { return 0; }

void ExitProgram(int32_t status) {
    RunExitRoutines();
    std::exit(int16_t(status));
}

void* CallDeviceOp(int32_t cls, int32_t dev, int32_t op, void* arg) {
    if (cls < 0 || cls >= kDeviceClassCount || dev < 0 || dev >= kDevicesPerClass || op < 0 ||
        op >= kDeviceOpCount)
        return nullptr;
    T_DEVICEOPS* t = gDeviceOpTables[cls][dev];
    if (!t || !t->op[op]) return nullptr;
    // The table is the library's own, handed over by RegisterDeviceOps from its APIEntryPoint.
    return t->op[op](arg);
}

// ---- registration -----------------------------------------------------------------------

int16_t RegisterDeviceOps(T_DEVICEOPS* ops, int32_t cls) {
    if (cls < 0 || cls >= kDeviceClassCount) return -1;
    int16_t n = gRegisteredDeviceCounts[cls];
    if (n >= kDevicesPerClass) return -1;
    gDeviceOpTables[cls][n] = ops;
    gTableOwners[cls][n] = int16_t(gEntryCallSlot + 1);
    gRegisteredDeviceCounts[cls] = int16_t(n + 1);
    return n;
}

int16_t ReplaceDeviceOps(T_DEVICEOPS* ops, int32_t cls, int32_t device) {
    if (cls < 0 || cls >= kDeviceClassCount || device < 0 || device >= kDevicesPerClass) return -1;
    if (!gDeviceOpTables[cls][device]) return -1;
    gDeviceOpTables[cls][device] = ops;
    // The table now belongs to the library that put it there.
    gTableOwners[cls][device] = int16_t(gEntryCallSlot + 1);
    return int16_t(device);
}

int16_t SetDeviceOp(T_DEVICEOP function, int32_t cls, int32_t device, int32_t op) {
    if (cls < 0 || cls >= kDeviceClassCount || device < 0 || device >= kDevicesPerClass) return -1;
    if (op < 0 || op >= kDeviceOpCount || !gDeviceOpTables[cls][device]) return -1;
    gDeviceOpTables[cls][device]->op[op] = function;
    return 0;
}

int16_t DeviceTableOwner(int32_t cls, int32_t device) {
    if (cls < 0 || cls >= kDeviceClassCount || device < 0 || device >= kDevicesPerClass) return -1;
    return int16_t(gTableOwners[cls][device] - 1);
}

int16_t SetLibraryInfo(int32_t slot, const T_LIBRARYINFO* info) {
    if (slot < 0 || slot >= kDeviceSlotCount || gDeviceLibraries[slot].module == 0 || !info) return -1;
    gDeviceLibraries[slot].info = *info;
    return 0;
}

T_LIBRARYINFO* FindLibraryInfo(const char* name) {
    if (!name) return nullptr;
    for (T_DEVICESLOT& s : gDeviceLibraries)
        if (s.module != 0 && s.info.name && std::strcmp(s.info.name, name) == 0) return &s.info;
    return nullptr;
}

T_LIBRARYINFO* FindOrLoadLibrary(const char* name, const char* file) {
    T_LIBRARYINFO* info = FindLibraryInfo(name);
    if (!info) {
        LoadDeviceLibrary(file, 0, 0);
        info = FindLibraryInfo(name);
    }
    return info && info->function ? info : nullptr;
}

int32_t DeviceClassChanged(int32_t cls) {
    if (cls < 0 || cls >= kDeviceClassCount) return 0;
    for (int d = 0; d < kDevicesPerClass; ++d) {
        uint8_t f = gDeviceFlags[cls][d];
        if (bool(f & DEVFLAG_ENABLED) != bool(f & DEVFLAG_RUNNING)) return 1;
    }
    return 0;
}

// ---- script keywords ------------------------------------------------------------------------

namespace {
constexpr int kKeywordSize = 27;
constexpr uint16_t kPlaceholderKind = 0x800;
constexpr uint16_t kExtensionOpcodeBase = 0x400;

uint16_t KeyU16(const uint8_t* r, int at) { return uint16_t(r[at] | (r[at + 1] << 8)); }

bool IsPlaceholder(const uint8_t* r) {
    return std::memcmp(r, "APP\0", 4) == 0 && KeyU16(r, 14) == kPlaceholderKind;
}
}  // namespace

int16_t RegisterKplFunction(const uint8_t* keyword, void (*handler)()) {
    if (!keyword) return -1;
    if (keyword[13] != 0) return -2;
    uint16_t kind = KeyU16(keyword, 14);
    if (kind != 0 && kind != 0x100 && kind != 0x101 && kind != 0x2100) return -3;
    uint8_t* table = gKplKeywordTable;
    int32_t count = table ? gKplKeywordTableCount : 0;
    for (int32_t i = 0; i < count; ++i)
        if (std::memcmp(table + i * kKeywordSize, keyword, 10) == 0) return -4;
    uint16_t wanted = KeyU16(keyword, 10);
    uint8_t* chosen = nullptr;
    for (int32_t i = 0; i < count && !chosen; ++i) {
        uint8_t* r = table + i * kKeywordSize;
        if (KeyU16(r, 10) == wanted) {
            if (IsPlaceholder(r)) chosen = r;
            break;
        }
    }
    for (int32_t i = 0; i < count && !chosen; ++i)
        if (IsPlaceholder(table + i * kKeywordSize)) chosen = table + i * kKeywordSize;
    if (!chosen) return -1;
    uint16_t opcode = KeyU16(chosen, 10);
    std::memcpy(chosen, keyword, kKeywordSize);
    chosen[10] = uint8_t(opcode);
    chosen[11] = uint8_t(opcode >> 8);
    gKplExtensions[opcode & 0xFF] = handler;
    return int16_t(opcode);
}

int16_t UnregisterKplFunction(int32_t n) {
    uint16_t opcode = uint16_t(kExtensionOpcodeBase + (n & 0xFF));
    uint8_t* table = gKplKeywordTable;
    int32_t count = table ? gKplKeywordTableCount : 0;
    for (int32_t i = 0; i < count; ++i) {
        uint8_t* r = table + i * kKeywordSize;
        if (KeyU16(r, 10) != opcode) continue;
        gKplExtensions[n & 0xFF] = nullptr;
        std::memset(r, 0, kKeywordSize);
        std::memcpy(r, "APP", 3);
        r[10] = uint8_t(opcode);
        r[11] = uint8_t(opcode >> 8);
        r[14] = uint8_t(kPlaceholderKind);
        r[15] = uint8_t(kPlaceholderKind >> 8);
        return 0;
    }
    return -1;
}

// ---- loading --------------------------------------------------------------------------------

namespace {

constexpr const char* kLinkRefusal = "The device library is a link; links are never followed to a library.";

// Where an external library is loaded from: one of the two folders (a
// resolved host path without its trailing '/') and the name of its entry.
struct T_LIBRARYPLACE {
    std::string folder;
    std::string entry;
};

std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// Whether `folder` holds an entry called `entry` (its exact name, else one
// equal without regard to case) that is not a link; its name in *found.
bool FolderHolds(const std::string& folder, const std::string& entry, std::string* found) {
    if (folder.empty() || entry.empty()) return false;
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) return false;
    const int fd = OpenBeneath(folderFd, entry, O_RDONLY);
    const int error = errno;
    std::string name;
    const int parent = fd >= 0 ? OpenParentBeneath(folderFd, entry, &name) : -1;
    if (parent >= 0) ::close(parent);
    if (fd >= 0) ::close(fd);
    ::close(folderFd);
    errno = error;
    if (fd < 0) return false;
    *found = name.empty() ? entry : name;
    return true;
}

// The place of the library a load asks for, or the reason it is refused
// ("" for the reason the last failed call left). The user's own copy comes
// before the program's: a bare name, or a library named in the program's
// device folder, is first looked for by its name in the user's folder. A
// library anywhere else is refused.
const char* PlaceLibrary(const std::string& requested, const std::string& resolved, T_LIBRARYPLACE* place) {
    static std::string refusal;
    const std::string programFolder = gDeviceDir.empty() ? std::string() : ExistingHostPath(gDeviceDir);
    const std::string userFolder = ExistingHostPath(WithoutTrailingSlash(SettingsUserDataFolder()));
    const size_t cut = requested.find_last_of("/\\");
    const std::string entry = cut == std::string::npos ? requested : requested.substr(cut + 1);
    const std::string file = ExistingHostPath(resolved);
    const std::string at = file.empty() ? std::string() : HostFolderOf(file);
    // Looked for by name in the user's folder: a bare name, or one in the
    // program's device folder.
    const std::string named = cut == std::string::npos ? std::string() : ExistingHostPath(requested.substr(0, cut + 1));
    const bool byName = cut == std::string::npos || (!named.empty() && (named == programFolder || named == userFolder));
    std::string found;
    errno = 0;
    if (byName && (file.empty() || at == programFolder) && FolderHolds(userFolder, entry, &found)) {
        *place = {userFolder, found};
        return nullptr;
    }
    if (file.empty()) return errno == ELOOP ? kLinkRefusal : "";
    if (!at.empty() && (at == programFolder || at == userFolder)) {
        *place = {at, file.substr(at.size() + 1)};
        return nullptr;
    }
    refusal = "Device libraries are loaded only from the program's device folder " +
              (programFolder.empty() ? gDeviceDir : programFolder) + " and the user's own folder " +
              (userFolder.empty() ? SettingsUserDataFolder() : userFolder) + ".";
    return refusal.c_str();
}

}  // namespace

int16_t LoadDeviceLibrary(const char* path, int32_t report, int32_t kind) {
    std::string requested = path ? path : "";
    char located[260] = {};
    std::string resolved = LocateFile(requested.c_str(), located) ? std::string(located) : requested;
    std::string folder, name;
    SplitPathUpper(requested.c_str(), &folder, &name);

    int slot = -1;
    for (int i = 0; i < kDeviceSlotCount; ++i)
        if (gDeviceLibraries[i].module == 0) {
            slot = i;
            break;
        }
    if (slot < 0) return -1;
    gLoadingSlot = int16_t(slot);
    int8_t kindByte = static_cast<int8_t>(kind & 0xFF);
    ClearSlot(slot);
    T_DEVICESLOT& s = gDeviceLibraries[slot];
    std::string loadedPath;

    if (kindByte != 0 && kindByte != 8) {
        s.module = kSlotNoLibrary;
    } else if (const T_BUILTINLIBRARY* b = FindBuiltIn(name)) {
        // Our own code: no file is read, wherever the path pointed.
        s.entry = b->entry;
        s.module = uint32_t(slot + 1);
    } else {
        // An external library runs only from the user's own folder or the
        // program's device folder; one carried by a world or a container
        // never runs.
        if (InsideContainer(requested) || InsideContainer(resolved)) {
            ReportLoadFailure(name,
                              "Device libraries inside a world or container are never loaded; only the "
                              "program's device folder and the user's own folder hold them.",
                              report);
            return -30;
        }
        T_LIBRARYPLACE place;
        if (const char* refusal = PlaceLibrary(requested, resolved, &place)) {
            ReportLoadFailure(name, refusal[0] ? std::string(refusal) : LoadReason(), report);
            return -30;
        }
        // Opened as checked: no link is followed out of the folder, and the
        // file loaded is the one opened.
        const int folderFd = ::open(place.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const int fileFd = folderFd >= 0 ? OpenBeneath(folderFd, place.entry, O_RDONLY) : -1;
        if (folderFd >= 0) ::close(folderFd);
        if (fileFd < 0) {
            ReportLoadFailure(name, errno == ELOOP ? std::string(kLinkRefusal) : LoadReason(), report);
            return -30;
        }
        const std::string file = place.folder + "/" + place.entry;
        void* handle = ::dlopen(("/proc/self/fd/" + std::to_string(fileFd)).c_str(), RTLD_NOW | RTLD_LOCAL);
        ::close(fileFd);
        if (!handle) {
            ReportLoadFailure(name, LoadReason(), report);
            return -30;
        }
        void* entry = ::dlsym(handle, "APIEntryPoint");
        if (!entry) {
            ::dlclose(handle);
            ClearSlot(slot);
            EntryPointBox("DLL Entry Point Error");
            return -30;
        }
        gModuleHandles[slot] = handle;
        s.entry = reinterpret_cast<T_APIENTRY>(entry);
        s.module = uint32_t(slot + 1);
        loadedPath = file;
    }

    std::memset(&s.info, 0, sizeof s.info);
    InitApiVectors();
    if (s.entry) {
        FreeSnapshot(slot);
        gCellSnapshots[slot] = new T_CELLSNAPSHOT;
        SnapshotApiCells(gCellSnapshots[slot]->before);
        s.entryResult = CallEntry(slot, gCrtTable, gApiVectors, 0);
        SnapshotApiCells(gCellSnapshots[slot]->after);
        if (!s.entryResult || *static_cast<int16_t*>(s.entryResult) != 0) {
            // Whatever it registered before refusing goes with it.
            RemoveSlotTables(slot);
            RestoreSlotCells(slot);
            if (gModuleHandles[slot]) ::dlclose(gModuleHandles[slot]);
            ClearSlot(slot);
            EntryPointBox("DLL Entry Point Call Error");
            return -29;
        }
    }
    s.flags = kindByte;
    CopyField(s.loadedPath, sizeof s.loadedPath, loadedPath);
    CopyField(s.name, sizeof s.name, name);
    return int16_t(slot);
}

int16_t UnloadDeviceLibrary(int32_t slot) {
    if (slot < 0 || slot >= kDeviceSlotCount) return -1;
    T_DEVICESLOT& s = gDeviceLibraries[slot];
    if (s.module == 0) return -1;
    int16_t status = 0;
    if (s.module != kSlotNoLibrary && s.entry) {
        // Its devices stop while its code is still there.
        CloseSlotDevices(slot);
        void* r = CallEntry(slot, nullptr, nullptr, 1);
        status = r ? *static_cast<int16_t*>(r) : 0;
        RemoveSlotTables(slot);
        RestoreSlotCells(slot);
        // Libraries are never copied out of containers, so there is no
        // temporary copy to delete: the loaded file is the library itself.
        if (gModuleHandles[slot]) ::dlclose(gModuleHandles[slot]);
    }
    ClearSlot(slot);
    return status;
}

int16_t LoadDeviceEntry(const char* name) {
    std::string n = name ? name : "";
    std::string path = n;
    if (n.find_first_of(":\\/") == std::string::npos) path = gDeviceDir + n;
    int16_t slot = LoadDeviceLibrary(path.c_str(), 0, 0);
    if (slot < 0) return -1;
    gDeviceLibraries[slot].flags |= 0x0001;
    // A class-7 table is the loader's own: it leaves the row.
    if (gDeviceOpTables[DEVCLASS_UNKNOWN7][0]) {
        gDeviceOpTables[DEVCLASS_UNKNOWN7][0] = nullptr;
        gTableOwners[DEVCLASS_UNKNOWN7][0] = 0;
    }
    return 0;
}

void UnloadMarkedDevices() {
    // Devices still open are closed by their libraries' unloading, before the
    // rows are cleared.
    for (int i = kDeviceSlotCount - 1; i >= 0; --i)
        if (gDeviceLibraries[i].module != 0 && (gDeviceLibraries[i].flags & 0x0001)) CloseSlotDevices(i);
    std::memset(gDeviceOpTables, 0, sizeof gDeviceOpTables);
    std::memset(gRegisteredDeviceCounts, 0, sizeof gRegisteredDeviceCounts);
    std::memset(gTableOwners, 0, sizeof gTableOwners);
    for (int i = kDeviceSlotCount - 1; i >= 0; --i)
        if (gDeviceLibraries[i].module != 0 && (gDeviceLibraries[i].flags & 0x0001)) UnloadDeviceLibrary(i);
}

void FreeUnkeptDeviceLibraries() {
    for (int i = kDeviceSlotCount - 1; i >= 0; --i)
        if (gDeviceLibraries[i].module != 0 && !(gDeviceLibraries[i].flags & 0x0001)) UnloadDeviceLibrary(i);
}
