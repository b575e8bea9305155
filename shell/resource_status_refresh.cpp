/*
 * Turns the resource editor's status block into text and puts it on the bar. Once installed,
 * RefreshResourceStatusBar fetches the bar's block, ResourceStatusTexts decodes it into one string
 * per field plus a message, and the strings go to the bar by index. No text is kept here between
 * refreshes.
 */
#include "shell/resource_status_refresh.h"

#include <cstdio>
#include <cstring>

#include "editors/resource/resource_view.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/engine_state.h"
#include "shell/core/frame_bars.h"
#include "shell/editor_status_bar.h"

namespace {

// The order is the bar's field order, since the refresh passes these values as field indexes. The
// four FIELD_SLOT entries must stay adjacent: the slot loop adds 0 to 3 to FIELD_SLOT_X.
enum : int {
    FIELD_DIALOGUE,
    FIELD_NAME,
    FIELD_WIDTH,
    FIELD_HEIGHT,
    FIELD_X,
    FIELD_Y,
    FIELD_W,
    FIELD_H,
    FIELD_CONTROL,
    FIELD_TYPE,
    FIELD_SLOT_X,
    FIELD_SLOT_Y,
    FIELD_SLOT_W,
    FIELD_SLOT_H,
    kFieldCount,
};
constexpr size_t kTextMax = 64;
constexpr const char* kNoDialogues = "No Dialogs";
// Bit 1 of the flags: a position shows; bit 2: a size shows.
constexpr uint16_t kShowsPosition = 0x01;
constexpr uint16_t kShowsSize = 0x02;

std::string Format(const char* format, int a) {
    char text[64];
    std::snprintf(text, sizeof text, format, a);
    return text;
}

// The text a Ref32 of the block points at (empty for none or a pointer outside the arena).
std::string RefText(const uint8_t* block, int32_t at) {
    const Ref32 r = LoadU32(block, size_t(at));
    const char* p = r ? static_cast<const char*>(PtrOf(r)) : nullptr;
    if (!p || !ArenaContains(p)) return {};
    // The length is capped at kTextMax, so text with no NUL in its first 64 bytes is cut there.
    return std::string(p, strnlen(p, kTextMax));
}

}  // namespace

std::vector<std::string> ResourceStatusTexts(const unsigned char* block, std::string* message) {
    std::vector<std::string> f(kFieldCount);
    // Cleared before the block is tested, so message must not be null, and a null block gives
    // empty fields with no message.
    message->clear();
    if (!block) return f;
    const uint16_t flags = LoadU16(block, RESSTATUS_FLAGS);
    if ((flags & RESSTATUSF_NO_DIALOGUE) || !gWorldResourceBlock) {
        *message = kNoDialogues;
        return f;
    }
    f[FIELD_DIALOGUE] = Format("Dialog %d", LoadI16(block, RESSTATUS_DIALOGUE));
    f[FIELD_NAME] = RefText(block, RESSTATUS_NAME);
    f[FIELD_WIDTH] = Format("Width %d", LoadI16(block, RESSTATUS_WIDTH));
    f[FIELD_HEIGHT] = Format("Height %d", LoadI16(block, RESSTATUS_HEIGHT));
    if (flags & kShowsPosition) {
        f[FIELD_X] = Format("X %d", LoadI16(block, RESSTATUS_X));
        f[FIELD_Y] = Format("Y %d", LoadI16(block, RESSTATUS_Y));
    }
    if (flags & kShowsSize) {
        f[FIELD_W] = Format("W %d", LoadI16(block, RESSTATUS_RECT_W));
        f[FIELD_H] = Format("H %d", LoadI16(block, RESSTATUS_RECT_H));
    }
    if (flags & RESSTATUSF_CONTROL) {
        f[FIELD_CONTROL] = Format("Control %d", LoadI16(block, RESSTATUS_ITEM));
        f[FIELD_TYPE] = RefText(block, RESSTATUS_TYPE_NAME);
        const char* const formats[4] = {"X %d", "Y %d", "W %d", "H %d"};
        // The slots are consecutive 16-bit values: n = 2 reads at RESSTATUS_SLOTS + 4 and fills
        // FIELD_SLOT_W through "W %d".
        for (int n = 0; n < 4; ++n)
            f[size_t(FIELD_SLOT_X + n)] = Format(formats[n], LoadI16(block, size_t(RESSTATUS_SLOTS + 2 * n)));
    }
    return f;
}

void RefreshResourceStatusBar(CEditorStatusBar& bar) {
    const uint8_t* block = bar.StatusBlock();
    if (!block) return;
    std::string message;
    const std::vector<std::string> texts = ResourceStatusTexts(block, &message);
    // Blank strings are written too, which clears what an earlier refresh left, such as the fields
    // of a control no longer selected.
    for (int i = 0; i < kFieldCount && i < bar.FieldCount(); ++i) bar.SetFieldText(i, texts[size_t(i)].c_str());
    bar.SetMessage(message.empty() ? nullptr : message.c_str());
}

void InstallResourceStatusRefresh() { SetEditorStatusRefresh(BAR_RESOURCE_STATUS, RefreshResourceStatusBar); }
