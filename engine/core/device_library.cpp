#include "engine/core/device_library.h"

#include <cstring>
#include <string>

#include "engine/core/engine_state.h"
#include "engine/core/message_table.h"
#include "engine/shell_services.h"
#include "engine/storage/chunk_file.h"
#include "engine/storage/whole_file.h"
#include "platform/paths.h"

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

T_DEVICEPARAMBLOCK gDeviceParamBlock;

T_DEVICESLOT gDeviceLibraries[kDeviceSlotCount];
int16_t gLoadingSlot;

namespace {

// The text of a failed load, kept for gMessageText.
std::string gLoadFailureText;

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

void ClearSlot(T_DEVICESLOT& s) { std::memset(&s, 0, sizeof s); }

}  // namespace

void* CallDeviceOp(int32_t cls, int32_t dev, int32_t op, void* arg) {
    if (cls < 0 || cls >= kDeviceClassCount || dev < 0 || dev >= kDevicesPerClass || op < 0 ||
        op >= kDeviceOpCount)
        return nullptr;
    T_DEVICEOPS* t = gDeviceOpTables[cls][dev];
    if (!t || !t->op[op]) return nullptr;
    return t->op[op](arg);
}

// ---- registration -----------------------------------------------------------------------

int16_t RegisterDeviceOps(T_DEVICEOPS* ops, int32_t cls) {
    if (cls < 0 || cls >= kDeviceClassCount) return -1;
    int16_t n = gRegisteredDeviceCounts[cls];
    if (n >= kDevicesPerClass) return -1;
    gDeviceOpTables[cls][n] = ops;
    gRegisteredDeviceCounts[cls] = int16_t(n + 1);
    return n;
}

int16_t ReplaceDeviceOps(T_DEVICEOPS* ops, int32_t cls, int32_t device) {
    if (cls < 0 || cls >= kDeviceClassCount || device < 0 || device >= kDevicesPerClass) return -1;
    if (!gDeviceOpTables[cls][device]) return -1;
    gDeviceOpTables[cls][device] = ops;
    return int16_t(device);
}

int16_t SetDeviceOp(T_DEVICEOP function, int32_t cls, int32_t device, int32_t op) {
    if (cls < 0 || cls >= kDeviceClassCount || device < 0 || device >= kDevicesPerClass) return -1;
    if (op < 0 || op >= kDeviceOpCount || !gDeviceOpTables[cls][device]) return -1;
    gDeviceOpTables[cls][device]->op[op] = function;
    return 0;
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

int32_t DeviceClassChanged(int32_t cls) {
    if (cls < 0 || cls >= kDeviceClassCount) return 0;
    for (int d = 0; d < kDevicesPerClass; ++d) {
        uint8_t f = gDeviceFlags[cls][d];
        if (bool(f & DEVFLAG_ENABLED) != bool(f & DEVFLAG_RUNNING)) return 1;
    }
    return 0;
}

// ---- loading --------------------------------------------------------------------------------

int16_t LoadDeviceLibrary(const char* path, int32_t report, int32_t kind) {
    std::string requested = path ? path : "";
    char located[260];
    LocateFile(requested.c_str(), located);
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
    T_DEVICESLOT& s = gDeviceLibraries[slot];
    int8_t kindByte = static_cast<int8_t>(kind & 0xFF);

    if (kindByte != 0 && kindByte != 8) {
        ClearSlot(s);
        s.module = kSlotNoLibrary;
    } else {
        // Only libraries built into the program run. A container member is
        // never extracted and run, and no library is loaded from a file.
        const T_BUILTINLIBRARY* b = FindBuiltIn(name);
        if (!b || FindMemberSeparator(requested, ".KMX") != std::string::npos ||
            FindMemberSeparator(requested, ".VCA") != std::string::npos) {
            gLoadFailureText = FormatChecked(Msg(390), {name.c_str()});
            if (gLoadFailureText.empty()) gLoadFailureText = "ERROR: Cannot load device library " + name;
            if (report)
                AlertBox(gLoadFailureText.c_str(), 3, 1);
            else
                gMessageText = gLoadFailureText.c_str();
            return -30;
        }
        ClearSlot(s);
        s.entry = b->entry;
        s.module = uint32_t(slot + 1);  // any non-zero, non-sentinel value marks the slot loaded
    }
    std::memset(&s.info, 0, sizeof s.info);
    if (s.entry) {
        s.entryResult = s.entry(nullptr, nullptr, 0);
        if (!s.entryResult || *static_cast<int16_t*>(s.entryResult) != 0) {
            AlertBox("APIEntryPoint", 3, 1);  // "DLL Entry Point Call Error"
            ClearSlot(s);
            return -29;
        }
    }
    s.flags = kindByte;
    s.loadedPath[0] = 0;
    CopyField(s.name, sizeof s.name, name);
    return int16_t(slot);
}

int16_t UnloadDeviceLibrary(int32_t slot) {
    if (slot < 0 || slot >= kDeviceSlotCount) return -1;
    T_DEVICESLOT& s = gDeviceLibraries[slot];
    if (s.module == 0) return -1;
    int16_t status = 0;
    if (s.module != kSlotNoLibrary && s.entry) {
        void* r = s.entry(nullptr, nullptr, 1);
        status = r ? *static_cast<int16_t*>(r) : 0;
        // Its own temporary copy, if it had one, not the newest of all.
        if (s.loadedPath[0]) HostRemove(s.loadedPath);
    }
    ClearSlot(s);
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
    if (gDeviceOpTables[DEVCLASS_UNKNOWN7][0]) gDeviceOpTables[DEVCLASS_UNKNOWN7][0] = nullptr;
    return 0;
}

void UnloadMarkedDevices() {
    std::memset(gDeviceOpTables, 0, sizeof gDeviceOpTables);
    std::memset(gRegisteredDeviceCounts, 0, sizeof gRegisteredDeviceCounts);
    for (int i = kDeviceSlotCount - 1; i >= 0; --i)
        if (gDeviceLibraries[i].module != 0 && (gDeviceLibraries[i].flags & 0x0001)) UnloadDeviceLibrary(i);
}

void FreeUnkeptDeviceLibraries() {
    for (int i = kDeviceSlotCount - 1; i >= 0; --i)
        if (gDeviceLibraries[i].module != 0 && !(gDeviceLibraries[i].flags & 0x0001)) UnloadDeviceLibrary(i);
}
