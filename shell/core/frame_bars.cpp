/*
 * Holds the fixed table of the frame's bars, the memory of which bars should be visible, and the
 * text form of the window position. Hiding a tool bar or the main bars first copies their current
 * state from BarWindows into flags, and the matching restore call shows them again from those
 * flags. Flag() maps an id to its flag, so the calls that take an id agree on which bars are
 * remembered. The position functions share no state with the rest.
 */
#include "shell/core/frame_bars.h"

#include <cctype>
#include <climits>

#include "shell/core/view_step.h"

namespace {

const int16_t kWorldWraps[] = {1, 3, 6, 8, 10, 13, 15, 17, 20, 22, 25, 28, 30, 32, 35};
const int16_t kShapeWraps[] = {2, 4, 7, 9, 11, 14, 16, 18, 20, 23, 25, 28, 30, 33};
const int16_t kSoundWraps[] = {2, 4, 7, 9, 12, 14, 16, 18, 21, 23, 25, 27, 29, 32};
const int16_t kImageWraps[] = {2, 4, 7, 10, 12, 14, 16, 19, 21, 23, 25, 28, 31};
const int16_t kResourceWraps[] = {2, 4, 7, 9, 12, 14, 16, 18, 20, 23, 26};
const int16_t kEditorWraps[] = {2, 4};

// Fills two members of T_BARDEF at once, the pointer and the count. The argument must be an array,
// not a pointer, or the division would give a wrong count; kEditorWraps yields 4 / 2 = 2.
#define FW_WRAPS(a) a, int(sizeof a / sizeof a[0])

}  // namespace

// A missing row would still compile and leave an entry with id 0. Visibility at creation is
// separate from the remembered one: BAR_FUNCTION is created visible, while its flag in
// FrameBarMemory starts false.
const T_BARDEF kFrameBars[kFrameBarCount] = {
    {BAR_STATUS, T_BARKIND::StatusBar, "Status Bar", true, false, nullptr, 0},
    {BAR_FUNCTION, T_BARKIND::DialogBar, "Button Commands", true, false, nullptr, 0},
    {BAR_WORLD_TOOLS, T_BARKIND::ToolBar, "World Editor", true, true, FW_WRAPS(kWorldWraps)},
    {BAR_SHAPE_TOOLS, T_BARKIND::ToolBar, "Shape Editor", true, true, FW_WRAPS(kShapeWraps)},
    {BAR_SOUND_TOOLS, T_BARKIND::ToolBar, "Sound Editor", true, true, FW_WRAPS(kSoundWraps)},
    {BAR_IMAGE_TOOLS, T_BARKIND::ToolBar, "Image Editor", true, true, FW_WRAPS(kImageWraps)},
    {BAR_RESOURCE_TOOLS, T_BARKIND::ToolBar, "Resource Editor", true, true, FW_WRAPS(kResourceWraps)},
    {BAR_EDITOR_TOOLS, T_BARKIND::ToolBar, "Editors", false, true, FW_WRAPS(kEditorWraps)},
    {BAR_WORLD_STATUS, T_BARKIND::DialogBar, "World Editor Status", true, false, nullptr, 0},
    {BAR_SHAPE_STATUS, T_BARKIND::DialogBar, "Shape Editor Status", true, false, nullptr, 0},
    {BAR_IMAGE_STATUS, T_BARKIND::DialogBar, "Image Editor Status", true, false, nullptr, 0},
    {BAR_SOUND_STATUS, T_BARKIND::DialogBar, "Sound Editor Status", true, false, nullptr, 0},
    {BAR_LAYOUT_STATUS, T_BARKIND::DialogBar, "Layout Editor Status", true, false, nullptr, 0},
    {BAR_RESOURCE_STATUS, T_BARKIND::DialogBar, "Resource Editor Status", true, false, nullptr, 0},
    {BAR_KEYS_STATUS, T_BARKIND::DialogBar, "Keyboard Editor Status", true, false, nullptr, 0},
    {BAR_MOVE, T_BARKIND::MoveBar, "Movement", true, false, nullptr, 0},
};

const int32_t kEditorStatusBars[7] = {BAR_WORLD_STATUS,  BAR_SHAPE_STATUS,    BAR_IMAGE_STATUS, BAR_SOUND_STATUS,
                                      BAR_LAYOUT_STATUS, BAR_RESOURCE_STATUS, BAR_KEYS_STATUS};
const int32_t kRememberedToolBars[6] = {BAR_WORLD_TOOLS, BAR_SHAPE_TOOLS, BAR_IMAGE_TOOLS,
                                        BAR_SOUND_TOOLS, BAR_RESOURCE_TOOLS, BAR_EDITOR_TOOLS};

// The result points into the static table, so it stays valid and is not to be freed. Null means no
// row, as for BAR_ALWAYS_SAVED_VISIBLE.
const T_BARDEF* FindBarDef(int32_t id) {
    for (const T_BARDEF& b : kFrameBars)
        if (b.id == id) return &b;
    return nullptr;
}

// ---- remembered visibility --------------------------------------------------------------------

bool* FrameBarMemory::Flag(int32_t id) {
    // Ids without a flag, such as the editor status bars, give null, so a caller must test the
    // result before using it.
    switch (id) {
        case BAR_STATUS: return &status_;
        case BAR_FUNCTION: return &function_;
        case BAR_MOVE: return &move_;
        case BAR_WORLD_TOOLS: return &world_;
        case BAR_SHAPE_TOOLS: return &shape_;
        case BAR_IMAGE_TOOLS: return &image_;
        case BAR_SOUND_TOOLS: return &sound_;
        case BAR_RESOURCE_TOOLS: return &resource_;
        case BAR_EDITOR_TOOLS: return &editor_;
        default: return nullptr;
    }
}

// Casting const away is harmless because the other overload only takes an address, and the result
// is const again.
const bool* FrameBarMemory::Flag(int32_t id) const { return const_cast<FrameBarMemory*>(this)->Flag(id); }

bool FrameBarMemory::Remembered(int32_t id) const {
    const bool* f = Flag(id);
    return f && *f;
}

void FrameBarMemory::SetRemembered(int32_t id, bool shown) {
    if (bool* f = Flag(id)) *f = shown;
}

// Both states must be read before the bars are hidden. A second call before RestoreMainBars would
// read the hidden bars and store false for both.
void FrameBarMemory::HideMainBars(BarWindows& w) {
    status_ = w.BarVisible(BAR_STATUS);
    function_ = w.BarVisible(BAR_FUNCTION);
    w.ShowBar(BAR_STATUS, false, false);
    w.ShowBar(BAR_FUNCTION, false, false);
}

void FrameBarMemory::RestoreMainBars(BarWindows& w, bool delay) {
    w.ShowBar(BAR_STATUS, status_, delay);
    w.ShowBar(BAR_FUNCTION, function_, delay);
}

void FrameBarMemory::ShowMoveBar(BarWindows& w, bool force) {
    w.ShowBar(BAR_MOVE, force || move_, false);
    w.FitMoveBar();
}

// Unlike HideToolBar this leaves move_ alone, so a later ShowMoveBar without force goes back to
// the value set earlier.
void FrameBarMemory::HideMoveBar(BarWindows& w) { w.ShowBar(BAR_MOVE, false, false); }

void FrameBarMemory::HideToolBar(BarWindows& w, int32_t id) {
    bool* f = Flag(id);
    // An id without a flag is not hidden either, since its state could not be brought back.
    if (!f) return;
    *f = w.BarVisible(id);
    w.ShowBar(id, false, false);
}

void FrameBarMemory::RestoreToolBar(BarWindows& w, int32_t id, bool delay) {
    if (const bool* f = Flag(id)) w.ShowBar(id, *f, delay);
}

// A bar without a flag has no remembered value, so its real visibility is passed through.
bool FrameBarMemory::SavedVisibility(int32_t id, bool visible) const {
    if (id == BAR_ALWAYS_SAVED_VISIBLE) return true;
    const bool* f = Flag(id);
    return f ? *f : visible;
}

// The 0 for other modes can be handed straight to HideToolBar or RestoreToolBar: Flag(0) is null
// and they do nothing.
int32_t CurrentEditorToolBar(uint32_t modeCode) {
    switch (modeCode) {
        case MODE_WORLD_EDITOR: return BAR_WORLD_TOOLS;
        case MODE_SHAPE_EDITOR: return BAR_SHAPE_TOOLS;
        case MODE_IMAGE_EDITOR: return BAR_IMAGE_TOOLS;
        case MODE_RESOURCE_EDITOR: return BAR_RESOURCE_TOOLS;
        case MODE_SOUND_EDITOR: return BAR_SOUND_TOOLS;
        default: return 0;
    }
}

// ---- window position ------------------------------------------------------------------------------

namespace {

// Only the first text is lowered, so the second must be given in lower case. "MAX" equals "max";
// "maxi" does not, because the loop stops at 3 with a character left over.
bool EqualsNoCase(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
    return i == a.size() && !b[i];
}

// A decimal number as "%d" reads one: blanks, a sign, digits; false when
// there are no digits or the value leaves the 32-bit range.
bool ReadNumber(const std::string& s, size_t& at, int32_t* out) {
    while (at < s.size() && std::isspace(static_cast<unsigned char>(s[at]))) ++at;
    bool negative = false;
    if (at < s.size() && (s[at] == '-' || s[at] == '+')) negative = s[at++] == '-';
    size_t start = at;
    int64_t v = 0;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
        v = v * 10 + (s[at++] - '0');
        // Stopping here keeps v from overflowing on a long run of digits. The limit is one above
        // INT32_MAX because -2147483648 is still a valid number.
        if (v > int64_t(INT32_MAX) + 1) return false;
    }
    if (at == start) return false;
    v = negative ? -v : v;
    // Catches 2147483648 without a minus sign, which the looser limit in the loop lets through.
    if (v < INT32_MIN || v > INT32_MAX) return false;
    *out = int32_t(v);
    return true;
}

}  // namespace

// Writes to rect only when the result is Rectangle; otherwise the caller's values stay as they
// were.
T_POSITIONKIND ParsePosition(const std::string& text, T_WINDOWRECT* rect) {
    if (EqualsNoCase(text, "max")) return T_POSITIONKIND::Maximised;
    if (EqualsNoCase(text, "min")) return T_POSITIONKIND::Minimised;
    int32_t v[4];
    size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            // The comma must follow the number directly, while ReadNumber skips blanks before the
            // next one: "10, 20" goes on, "10 ,20" gives None.
            if (at >= text.size() || text[at] != ',') return T_POSITIONKIND::None;
            ++at;
        }
        if (!ReadNumber(text, at, &v[i])) return T_POSITIONKIND::None;
    }
    // An empty or inverted rectangle would give the window no size.
    if (v[2] <= v[0] || v[3] <= v[1]) return T_POSITIONKIND::None;
    *rect = {v[0], v[1], v[2], v[3]};
    return T_POSITIONKIND::Rectangle;
}

// Any kind other than the first two, None included, is written as the four numbers, so r must then
// hold a real rectangle for ParsePosition to read the text back.
std::string FormatPosition(T_POSITIONKIND kind, const T_WINDOWRECT& r) {
    if (kind == T_POSITIONKIND::Maximised) return "max";
    if (kind == T_POSITIONKIND::Minimised) return "min";
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}
