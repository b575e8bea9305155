#include "shell/world_status_refresh.h"

#include <cstdio>
#include <cstring>

#include "editors/world/world_editor.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/world_reset.h"
#include "shell/core/frame_bars.h"
#include "shell/editor_status_bar.h"

namespace {

enum : int { FIELD_NAME, FIELD_SHAPE, FIELD_LETTERS, FIELD_NUMBER, FIELD_SPARE, FIELD_POSITION, FIELD_SIZE };
// The longest text a slot's text is read to.
constexpr size_t kSlotTextMax = 256;

// The text a Ref32 slot of the area points at (empty for none or a pointer
// outside the arena).
std::string SlotText(const uint8_t* block, int32_t slot) {
    const Ref32 r = LoadU32(block, size_t(slot));
    const char* p = r ? static_cast<const char*>(PtrOf(r)) : nullptr;
    if (!p || !ArenaContains(p)) return {};
    return std::string(p, strnlen(p, kSlotTextMax));
}

std::string Triple(const uint8_t* block, int32_t at) {
    char text[48];
    std::snprintf(text, sizeof text, "%d, %d, %d", LoadI32(block, size_t(at)), LoadI32(block, size_t(at + 4)),
                  LoadI32(block, size_t(at + 8)));
    return text;
}

}  // namespace

std::string WorldStatusPrompt(const unsigned char* block) {
    if (!block || !(block[WMENU_STATUS] & WMSTATUS_PROMPT)) return {};
    return SlotText(block, WMENU_PROMPT);
}

void RefreshWorldStatusBar(CEditorStatusBar& bar) {
    const uint8_t* block = bar.StatusBlock();
    if (!block) return;
    // The prompt takes the line's place while it shows.
    const std::string prompt = WorldStatusPrompt(block);
    const bool none = (block[WMENU_STATUS] & WMSTATUS_NO_OBJECT) || !prompt.empty();
    auto set = [&](int field, const std::string& text) { bar.SetFieldText(field, none ? "" : text.c_str()); };
    set(FIELD_NAME, SlotText(block, WMENU_OBJECT_NAME));
    set(FIELD_SHAPE, SlotText(block, WMENU_SHAPE_NAME));
    set(FIELD_LETTERS, SlotText(block, WMENU_ATTRIBUTE_LETTERS));
    set(FIELD_SPARE, "");
    set(FIELD_NUMBER, std::to_string(LoadI32(block, WMENU_OBJECT_NUMBER)));
    set(FIELD_POSITION, Triple(block, WMENU_POSITION));
    // The root spans the whole world: it has no size to show.
    bool unbounded = false;
    for (int i = 0; i < 3; ++i) unbounded |= LoadI32(block, size_t(WMENU_SIZE + 4 * i)) == kRootUnboundedSize;
    set(FIELD_SIZE, unbounded ? std::string() : Triple(block, WMENU_SIZE));
    bar.SetMessage(prompt.empty() ? nullptr : prompt.c_str());
}

void InstallWorldStatusRefresh() { SetEditorStatusRefresh(BAR_WORLD_STATUS, RefreshWorldStatusBar); }
