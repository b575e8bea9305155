/*
 * Builds the layout editor's status texts from its status block. InstallLayoutStatusRefresh
 * registers RefreshLayoutStatusBar, which fetches the bar's block, has LayoutStatusTexts choose
 * the fields by the kind of item selected, and copies them to the bar. Fields that do not apply to
 * the kind stay empty, which clears what an earlier selection left there.
 */
#include "shell/layout_status_refresh.h"

#include <cstdio>
#include <cstring>

#include "editors/layout/layout_mode_state.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "shell/core/frame_bars.h"
#include "shell/editor_status_bar.h"

namespace {

// These are also the bar's field numbers, so the order must match the bar's.
enum : int {
    FIELD_WHAT,
    FIELD_NAME,
    FIELD_INDEX,
    FIELD_VALUE,
    FIELD_X,
    FIELD_Y,
    FIELD_W,
    FIELD_H,
    kFieldCount,
};
constexpr size_t kNameMax = 80;

// Takes a long so that 16-bit and 32-bit values can share the %ld formats.
std::string Format(const char* format, long a) {
    char text[64];
    std::snprintf(text, sizeof text, format, a);
    return text;
}

// A zero reference or a pointer outside the arena gives empty text; longer text is cut at 80
// bytes.
std::string TextAt(const uint8_t* block, int32_t field) {
    const Ref32 r = LoadU32(block, size_t(field));
    const char* p = r ? static_cast<const char*>(PtrOf(r)) : nullptr;
    if (!p || !ArenaContains(p)) return {};
    return std::string(p, strnlen(p, kNameMax));
}

}  // namespace

std::vector<std::string> LayoutStatusTexts(const unsigned char* block) {
    std::vector<std::string> f(kFieldCount);
    if (!block) return f;
    const int16_t what = LoadI16(block, LAYSTAT_WHAT);
    switch (what) {
        case LAYWHAT_WINDOW:
            f[FIELD_WHAT] = Format("Window %ld", LoadI16(block, LAYSTAT_NUMBER));
            break;
        case LAYWHAT_ICON:
            f[FIELD_WHAT] = "Icon";
            f[FIELD_NAME] = TextAt(block, LAYSTAT_FUNCTION_NAME);
            break;
        case LAYWHAT_INSTRUMENT:
            f[FIELD_WHAT] = Format("Instrument %ld", LoadI16(block, LAYSTAT_NUMBER));
            f[FIELD_NAME] = TextAt(block, LAYSTAT_KIND_NAME);
            // The stored index is one higher than the number shown: 1 reads as "Var 0".
            f[FIELD_INDEX] = Format("Var %ld", LoadI16(block, LAYSTAT_INDEX) - 1);
            f[FIELD_VALUE] = Format("%ld", LoadI32(block, LAYSTAT_VALUE));
            break;
        case LAYWHAT_NOTHING:
            f[FIELD_WHAT] = "No Item Selected";
            // Returns before the position and size, which only the three kinds above share. An
            // unknown kind leaves even the first field empty.
            return f;
        default:
            return f;
    }
    f[FIELD_X] = Format("X: %ld", LoadI16(block, LAYSTAT_X));
    f[FIELD_Y] = Format("Y: %ld", LoadI16(block, LAYSTAT_Y));
    f[FIELD_W] = Format("W: %ld", LoadI16(block, LAYSTAT_WIDTH));
    f[FIELD_H] = Format("H: %ld", LoadI16(block, LAYSTAT_HEIGHT));
    return f;
}

void RefreshLayoutStatusBar(CEditorStatusBar& bar) {
    const uint8_t* block = bar.StatusBlock();
    // Without a block the bar's texts are left as they are.
    if (!block) return;
    const std::vector<std::string> texts = LayoutStatusTexts(block);
    for (int i = 0; i < kFieldCount && i < bar.FieldCount(); ++i) bar.SetFieldText(i, texts[size_t(i)].c_str());
}

void InstallLayoutStatusRefresh() { SetEditorStatusRefresh(BAR_LAYOUT_STATUS, RefreshLayoutStatusBar); }
