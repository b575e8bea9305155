#include "shell/core/nudge_keys.h"

#include "editors/world/world_commands.h"
#include "engine/core/engine_state.h"
#include "engine/run/beholder.h"
#include "shell/core/shell_state.h"

namespace {

// Within each family of six: forward, back, left, right, up, down.
constexpr uint32_t kFamilySize = 6;
constexpr uint32_t kMoves = WORLDCMD_NUDGE_FIRST;
constexpr uint32_t kExpansions = WORLDCMD_NUDGE_FIRST + kFamilySize;
constexpr uint32_t kShrinks = WORLDCMD_NUDGE_FIRST + 2 * kFamilySize;
// The command of each key within a family, in T_NUDGEKEY order.
constexpr uint32_t kKeyOffset[] = {0, 1, 2, 3, 4, 5};

}  // namespace

uint32_t NudgeKeyCommand(T_NUDGEKEY key, bool shift, bool shrink) {
    if (shift && shrink) return 0;
    const uint32_t family = shift ? kExpansions : shrink ? kShrinks : kMoves;
    return family + kKeyOffset[static_cast<uint8_t>(key)];
}

bool PostNudgeKey(T_NUDGEKEY key, bool shift, bool shrink) {
    if (gModeCode != uint32_t(MODE_WORLD_EDITOR) || ShellBlocked()) return false;
    const uint32_t code = NudgeKeyCommand(key, shift, shrink);
    if (code == 0) return false;
    gDialogueResult = int32_t(code);
    return true;
}
