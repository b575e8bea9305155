// Fuzz driver for the world's information pages: the input is a count n of
// dialog steps, n step bytes, then the text of the root's text record (put
// into the world with its length set to the bytes given, so that a text
// without a terminator, longer than the pages' room or with any bytes is
// read). World Information then runs with the page editor played by the
// scripted user: each step byte chooses Next, Previous, Delete, an Insert
// (before, after, first, last), a typed page or Cancel; OK ends the run.
// Afterwards the root's text record, when there is one, is at least 6 bytes,
// ends with its terminator and holds no more than the pages' room.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "editors/world/world_editor.h"
#include "editors/world/world_info.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/world_db.h"
#include "engine/shell_services.h"
#include "engine/world_editor_services.h"
#include "fuzz/fuzz_engine.h"
#include "host/headless/headless_host.h"
#include "shell/core/attribute_dialogs.h"
#include "shell/core/dialog_framework.h"
#include "shell/core/world_dialogs.h"
#include "shell/core/world_info_dialog.h"

namespace {

constexpr size_t kMaxInput = 40000;
constexpr int kSteps = 8;

std::vector<T_DIALOGACTION> Step(uint8_t b, const uint8_t* text, size_t size) {
    switch (b % kSteps) {
        case 0: return {DialogPress(IDC_INFO_NEXT)};
        case 1: return {DialogPress(IDC_INFO_PREVIOUS)};
        case 2: return {DialogPress(IDC_INFO_DELETE)};
        case 3: return {DialogSetText(IDC_INFO_TEXT, std::string(reinterpret_cast<const char*>(text), size % 64)),
                        DialogPress(IDC_INFO_NEXT)};
        case 4: return {DialogPress(IDCANCEL)};
        default: return {DialogPress(IDC_INFO_INSERT)};
    }
}

void Run(const uint8_t* bytes, size_t size) {
    if (size < 1 || size > kMaxInput) return;
    const size_t steps = std::min<size_t>(bytes[0] % 16, size - 1);
    const uint8_t* text = bytes + 1 + steps;
    const size_t textSize = size - 1 - steps;
    // A world of its own, which the end of the run replaces by the default world again.
    if (!FuzzOpenWorld(FuzzWriteFile("info.kmx", FuzzSampleContainer()))) std::abort();
    uint8_t* root = GetObjectHeader(0);
    if (!root || EnterWorldEditor() != 0) return;
    RegisterWorldEditorDialogs();
    FuzzReached();
    std::vector<uint8_t> record(4 + textSize);
    StoreI16(record.data(), ATTRHEAD_TYPE, ATTR_TEXT);
    StoreU16(record.data(), ATTRHEAD_LENGTH, uint16_t(record.size()));
    if (textSize) std::memcpy(record.data() + 4, text, textSize);
    root = GetObjectHeader(0);
    if (record.size() + LoadU16(root, OBJ_RUN_LENGTH) <= 0xFFFF)
        ReplaceWorldBytes(root + OBJ_HEADER_SIZE, int32_t(record.size()), 0, gWorldBlock + gWorldBlockUsed, record.data());
    HeadlessDialogs().ClearRuns();
    for (size_t i = 0; i < steps; ++i) {
        HeadlessDialogs().Queue(Step(bytes[1 + i], text, textSize));
        if (bytes[1 + i] % kSteps >= 5) {  // the Insert Item dialog that an Insert opens
            static constexpr int32_t kWhere[] = {IDC_INSERT_BEFORE, IDC_INSERT_AFTER, IDC_INSERT_FIRST, IDC_INSERT_LAST};
            HeadlessDialogs().Queue({DialogPress(kWhere[bytes[1 + i] / kSteps % 4])});
        }
    }
    HeadlessDialogs().Queue({DialogPress(IDOK)});
    WorldCmd_WorldInformation();
    // A record the command wrote is whole: at least 6 bytes, one terminator at its end, within the room.
    const uint8_t* r = GetObjectAttr(0, ATTR_TEXT);
    if (r && !(LoadU16(r, ATTRHEAD_LENGTH) == record.size() && std::memcmp(r, record.data(), record.size()) == 0)) {
        const size_t length = LoadU16(r, ATTRHEAD_LENGTH);
        if (length < size_t(kInfoMinRecordLength) || r[length - 1] != 0) std::abort();
        if (std::strlen(reinterpret_cast<const char*>(r + 4)) != length - 5) std::abort();
        if (length - 5 > size_t(kInfoTextMax)) std::abort();
    }
    ExitWorldEditor();
    HeadlessDialogs().ClearRuns();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    FuzzStartEngine();
    Run(bytes, size);
    FuzzEndRun();
    return 0;
}
