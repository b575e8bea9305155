// Dialog classes a test registers with the dialogue bridge in place of the
// program's own (stand-ins, or none at all), and the registrations they
// replace put back when the test ends, so that a later test of the same
// process meets the program's dialogs.
#pragma once

#include <cstring>
#include <vector>

#include "shell/core/dialogue_bridge.h"

class BridgeStandIns {
public:
    BridgeStandIns() = default;
    ~BridgeStandIns() {
        for (auto it = kept_.rbegin(); it != kept_.rend(); ++it) RegisterBridgeDialog(*it);
    }
    BridgeStandIns(const BridgeStandIns&) = delete;
    BridgeStandIns& operator=(const BridgeStandIns&) = delete;

    // Registers `dialog` for its class. The class's registration before the
    // first call for it comes back at the end; a class that had none gets one
    // that serves nothing (no template, no dialog, no launcher).
    void Register(const T_BRIDGEDIALOG& dialog) {
        bool kept = false;
        for (const T_BRIDGEDIALOG& k : kept_) kept = kept || std::strcmp(k.className, dialog.className) == 0;
        if (!kept) {
            const T_BRIDGEDIALOG* now = FindBridgeDialog(dialog.className);
            kept_.push_back(now ? *now : T_BRIDGEDIALOG{dialog.className, nullptr, nullptr, nullptr});
        }
        RegisterBridgeDialog(dialog);
    }

private:
    std::vector<T_BRIDGEDIALOG> kept_;
};
