/*
 * Turns the image editor's data block into the texts of its status bar. InstallImageStatusRefresh
 * registers RefreshImageStatusBar for the image bar; a refresh takes the bar's block, has the
 * texts and the message built from it, and hands both to the bar. The texts are built from scratch
 * on every refresh, so a field whose flag has gone off is blanked instead of keeping its old
 * value.
 */
#include "shell/image_status_refresh.h"

#include <cstdio>
#include <cstring>

#include "editors/image/image_mode_state.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "shell/core/frame_bars.h"
#include "shell/editor_status_bar.h"

namespace {

// The values are both the positions in the text vector and the bar's field numbers, so their order
// must match the bar's.
enum : int {
    FIELD_NUMBER,
    FIELD_NAME,
    FIELD_WIDTH,
    FIELD_HEIGHT,
    FIELD_X,
    FIELD_Y,
    FIELD_DRAG_WIDTH,
    FIELD_DRAG_HEIGHT,
    kFieldCount,
};
constexpr size_t kNameMax = 32;
constexpr const char* kNoImages = "No Images";

std::string Format(const char* format, int a) {
    char text[64];
    std::snprintf(text, sizeof text, format, a);
    return text;
}

// A zero reference or a pointer outside the arena gives an empty name. The length is capped at
// kNameMax, so a name without a terminator in its first 32 bytes is cut there.
std::string ImageName(const uint8_t* block) {
    const Ref32 r = LoadU32(block, IMENU_NAME);
    const char* p = r ? static_cast<const char*>(PtrOf(r)) : nullptr;
    if (!p || !ArenaContains(p)) return {};
    return std::string(p, strnlen(p, kNameMax));
}

}  // namespace

std::vector<std::string> ImageStatusTexts(const unsigned char* block) {
    std::vector<std::string> f(kFieldCount);
    if (!block) return f;
    const uint8_t flags = block[IMENU_FLAGS];
    // All fields stay empty here; ImageStatusMessage tests the same flag and supplies the message.
    if (flags & IMFLAG_NO_IMAGE) return f;
    f[FIELD_NUMBER] = Format("Image: %d", LoadI16(block, IMENU_IMAGE));
    f[FIELD_NAME] = ImageName(block);
    f[FIELD_WIDTH] = Format("Width: %d", LoadI16(block, IMENU_WIDTH));
    f[FIELD_HEIGHT] = Format("Height: %d", LoadI16(block, IMENU_HEIGHT));
    if (flags & IMFLAG_POINTER_OVER_IMAGE) {
        f[FIELD_X] = Format("X: %d", LoadI16(block, IMENU_POINTER_X));
        f[FIELD_Y] = Format("Y: %d", LoadI16(block, IMENU_POINTER_Y));
    }
    // The drag's size is only meaningful while a rectangle is dragged.
    if (flags & IMFLAG_DRAGGING) {
        f[FIELD_DRAG_WIDTH] = Format("W: %d", LoadI16(block, IMENU_DRAG_WIDTH));
        f[FIELD_DRAG_HEIGHT] = Format("H: %d", LoadI16(block, IMENU_DRAG_HEIGHT));
    }
    return f;
}

std::string ImageStatusMessage(const unsigned char* block) {
    return block && (block[IMENU_FLAGS] & IMFLAG_NO_IMAGE) ? kNoImages : "";
}

void RefreshImageStatusBar(CEditorStatusBar& bar) {
    const uint8_t* block = bar.StatusBlock();
    // Without a block the bar keeps what it shows.
    if (!block) return;
    const std::vector<std::string> texts = ImageStatusTexts(block);
    // Stops at the shorter of the two, so a bar with fewer fields is not written past its end.
    for (int i = 0; i < kFieldCount && i < bar.FieldCount(); ++i) bar.SetFieldText(i, texts[size_t(i)].c_str());
    const std::string message = ImageStatusMessage(block);
    bar.SetMessage(message.empty() ? nullptr : message.c_str());
}

void InstallImageStatusRefresh() { SetEditorStatusRefresh(BAR_IMAGE_STATUS, RefreshImageStatusBar); }
