/*
 * Formats the shape editor's menu area for its status bar. The installed refresh takes the block
 * from the bar, has ShapeStatusTexts build the strings in stages (shape fields first, then those
 * of a selected point), and writes them by index. The message text is not in the block's decoded
 * fields: the refresh takes it from gShapeStatusText.
 */
#include "shell/shape_status_refresh.h"

#include <cstdio>
#include <cstring>

#include "editors/shape/shape_editor.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/shape/shape_data.h"
#include "engine/shape_editor_services.h"
#include "shell/core/frame_bars.h"
#include "shell/editor_status_bar.h"

namespace {

// These values are the bar's field indexes, so their order must match the bar, though the code
// fills the fields in another order.
enum : int {
    FIELD_NAME,
    FIELD_POINTS,
    FIELD_FACETS,
    FIELD_POINT,
    FIELD_KIND,
    FIELD_RANGE,
    FIELD_POSITION,
    FIELD_CELL,
    FIELD_STEP,
    kFieldCount,
};
constexpr size_t kNameMax = 32;

std::string Format(const char* format, int a) {
    char text[64];
    std::snprintf(text, sizeof text, format, a);
    return text;
}

std::string ShapeName(const uint8_t* block) {
    const Ref32 r = LoadU32(block, SMENU_NAME);
    const char* p = r ? static_cast<const char*>(PtrOf(r)) : nullptr;
    if (!p || !ArenaContains(p)) return {};
    return std::string(p, strnlen(p, kNameMax));
}

}  // namespace

std::vector<std::string> ShapeStatusTexts(const unsigned char* block) {
    std::vector<std::string> f(kFieldCount);
    if (!block) return f;
    const uint16_t flags = LoadU16(block, SMENU_FLAGS);
    // The message bit blanks every field, so nothing stands under the text the refresh sets.
    if (flags & SMFLAG_MESSAGE) return f;
    f[FIELD_NAME] = ShapeName(block);
    f[FIELD_POINTS] = Format("Points: %d", LoadI16(block, SMENU_POINTS));
    f[FIELD_FACETS] = Format("Facets: %d", LoadI16(block, SMENU_FACETS));
    f[FIELD_CELL] = Format("Cel: %d", LoadI16(block, SMENU_CELL));
    f[FIELD_STEP] = Format("Step: %d", LoadI16(block, SMENU_RELATIVE_STEP));
    // Cel and step are already filled here, so without a point only the point, kind, range and
    // position stay blank.
    if (flags & SMFLAG_NO_POINT) return f;
    const uint16_t kind = LoadU16(block, SMENU_POINT_KIND);
    // The kind shares its word with the dynamic bit and the channel, so it is masked before the
    // comparison.
    const bool geometric = (kind & POINT_KIND_MASK) == POINT_GEOMETRIC;
    f[FIELD_POINT] = Format("Point: %d", LoadI16(block, SMENU_POINT_NUMBER));
    if (kind & POINT_DYNAMIC) {
        // Channels are stored from 0 and shown from 1: a stored 2 on a relative point gives
        // "Dyn(3) Rel".
        const int channel = ((kind & POINT_CHANNEL_MASK) >> kPointChannelShift) + 1;
        f[FIELD_KIND] = Format(geometric ? "Dyn(%1d) Geom" : "Dyn(%1d) Rel", channel);
    } else {
        f[FIELD_KIND] = geometric ? "Geometric" : "Relative";
    }
    char text[96];
    if (geometric) {
        std::snprintf(text, sizeof text, "%d - %d, %d/%d", LoadI16(block, SMENU_BASE_A), LoadI16(block, SMENU_BASE_B),
                      LoadI16(block, SMENU_MULTIPLIER), LoadI16(block, SMENU_DIVISOR));
        f[FIELD_RANGE] = text;
        // Replaces the relative step set above: with a geometric step of 4, "Step: 10" becomes
        // "Step: 1/4".
        f[FIELD_STEP] = Format("Step: 1/%d", LoadI16(block, SMENU_GEOMETRIC_STEP));
    }
    std::snprintf(text, sizeof text, "%d, %d, %d", LoadI32(block, SMENU_POSITION), LoadI32(block, SMENU_POSITION + 4),
                  LoadI32(block, SMENU_POSITION + 8));
    f[FIELD_POSITION] = text;
    return f;
}

void RefreshShapeStatusBar(CEditorStatusBar& bar) {
    const uint8_t* block = bar.StatusBlock();
    if (!block) return;
    const std::vector<std::string> texts = ShapeStatusTexts(block);
    for (int i = 0; i < kFieldCount && i < bar.FieldCount(); ++i) bar.SetFieldText(i, texts[size_t(i)].c_str());
    // ShapeStatusTexts returns only fields, so the bit is read again here. If it is set while
    // gShapeStatusText is null, the bar shows blank fields and no message.
    const bool message = (LoadU16(block, SMENU_FLAGS) & SMFLAG_MESSAGE) != 0;
    bar.SetMessage(message && gShapeStatusText ? gShapeStatusText : nullptr);
}

void InstallShapeStatusRefresh() { SetEditorStatusRefresh(BAR_SHAPE_STATUS, RefreshShapeStatusBar); }
