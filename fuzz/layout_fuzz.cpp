// The screen layout records of a world configuration: the bytes are the
// configuration member of the sample world, which is opened; the layout
// editor then enters (it refuses records whose lengths and counts disagree),
// lists and draws the elements, and adds and removes a window, an
// instrument and an icon, duplicates every kind of element and stores it
// where it stands, and takes over the same bytes as a configuration file's
// layout (refused when its records disagree); leaving it commits.
#include <cstdint>
#include <cstring>

#include "editors/layout/layout_configuration.h"
#include "editors/layout/layout_elements.h"
#include "editors/layout/layout_mode_state.h"
#include "editors/layout/layout_records.h"
#include "editors/layout/layout_view.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/views.h"
#include "engine/media_editor_services.h"
#include "fuzz/fuzz_engine.h"

namespace {

void Run(const uint8_t* data, size_t size) {
    if (FuzzOpenSampleWith(".CFG", data, size)) {
        gLayoutScriptMode = 1;
        if (EnterLayoutEditor() == 0) {
            FuzzReached();
            uint8_t view[kViewRecordSize] = {};
            StoreI16(view, VIEWREC_HALF_WIDTH, 20);
            StoreI16(view, VIEWREC_HALF_HEIGHT, 10);
            StoreI16(view, VIEWREC_CENTRE_X, 40);
            StoreI16(view, VIEWREC_CENTRE_Y, 30);
            StoreI16(view, VIEWREC_ICON_SET, -1);
            StoreI16(view, VIEWREC_NEXT, -1);
            const int32_t added = AddView(view, gMainViewNumber);
            uint8_t instrument[kInstrumentRecordSize] = {};
            StoreI16(instrument, INSTR_WIDTH, 4);
            StoreI16(instrument, INSTR_HEIGHT, 1);
            StoreI16(instrument, INSTR_VARIABLE, 7);
            const int32_t slot = SetViewInstrument(instrument, gMainViewNumber, -1);
            uint8_t icon[kIconRecordSize] = {};
            StoreU16(icon, ICON_WIDTH, 8);
            StoreU16(icon, ICON_HEIGHT, 8);
            const int32_t set = AddIconToList(icon, 0, -1, 1);
            DrawLayoutView();
            if (set >= 0) DeleteIconFromList(set, gLastIconPosition);
            if (slot >= 0) DeleteViewInstrument(gMainViewNumber, slot);
            if (added > 0) DeleteView(added);
            for (int32_t k = 0; k < kLayoutElementSlots && gLayoutElements[k].kind != LAYKIND_FREE; ++k)
                StoreLayoutElementRect(k, {1, 1, 30, 20});
            // One element of each kind duplicated (placed at the pointer) and stored.
            for (int16_t kind : {int16_t(LAYKIND_WINDOW), int16_t(LAYKIND_ICON), int16_t(0)}) {
                int32_t k = 0;
                while (k < kLayoutElementSlots && gLayoutElements[k].kind != LAYKIND_FREE &&
                       (kind == 0 ? gLayoutElements[k].kind >= LAYKIND_WINDOW : gLayoutElements[k].kind != kind))
                    ++k;
                if (k == kLayoutElementSlots || gLayoutElements[k].kind == LAYKIND_FREE) continue;
                for (T_LAYOUTELEMENT& e : gLayoutElements) e.flags = 0;
                gLayoutElements[k].flags = LAYELEM_SELECTED;
                gCurrentLayoutCommand = LAYOUTCMD_DUPLICATE;
                LayoutCmd_Duplicate();
                EditLayoutElement(LAYEDITMODE_STORE);
            }
            ImportLayoutFromPath(FuzzWriteFile("IMPORT.CFG", data, size).c_str());
            LeaveLayoutEditor();
        }
        gLayoutScriptMode = 0;
        FuzzRunFrames(1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The sample world's configuration is taken in once before the first
    // input: what the layout editor makes once for the program's life is made
    // in the first run (libFuzzer's first input is empty, which the editor
    // never enters on).
    FuzzWarmRun(Run, [] { return FuzzSampleMember(".CFG"); }, data, size);
    return 0;
}
