// The main frame's bars and what the frame remembers of them.
//
// Every bar has an id: the status bar 59393, the function bar 251 (eight
// captions), the move bar 161, the tool bars of the world 174, shape 165,
// image 168, sound 167 and resource 429 editors, the editor tool bar 472
// (Undo and the editor switches), and the status bars of the world 276,
// shape 270, image 273, sound 271, layout 424, resource 425 and keyboard 426
// editors.
//
// Bars keep a remembered visibility apart from their current one: when a
// mode hides a bar the frame stores whether it was visible and restores that
// later, and the saved layout ("Bars") records the remembered value, not what
// the current mode happened to show.
//
// The window position is kept as the preference "Position": "max", "min" or
// the window rectangle "left,top,right,bottom".
#pragma once

#include <cstdint>
#include <string>

enum : int32_t {
    BAR_STATUS = 59393,
    BAR_MOVE = 161,
    BAR_FUNCTION = 251,
    BAR_WORLD_TOOLS = 174,
    BAR_SHAPE_TOOLS = 165,
    BAR_IMAGE_TOOLS = 168,
    BAR_SOUND_TOOLS = 167,
    BAR_RESOURCE_TOOLS = 429,
    BAR_EDITOR_TOOLS = 472,
    BAR_WORLD_STATUS = 276,
    BAR_SHAPE_STATUS = 270,
    BAR_IMAGE_STATUS = 273,
    BAR_SOUND_STATUS = 271,
    BAR_LAYOUT_STATUS = 424,
    BAR_RESOURCE_STATUS = 425,
    BAR_KEYS_STATUS = 426,
    BAR_ALWAYS_SAVED_VISIBLE = 569,
};

enum class T_BARKIND : uint8_t { StatusBar, DialogBar, MoveBar, ToolBar };

struct T_BARDEF {
    int32_t id;
    T_BARKIND kind;
    const char* title;
    bool visibleAtCreation;
    bool dockLeft;          // tool bars dock at the left (and may dock at the right); others sit at the bottom
    const int16_t* wraps;   // tool bars: button indices after which a floating bar starts a new column
    int wrapCount;
};

// The bars in the order the frame creates them.
constexpr int kFrameBarCount = 16;
extern const T_BARDEF kFrameBars[kFrameBarCount];
const T_BARDEF* FindBarDef(int32_t id);
// The seven editor status bars, in creation order.
extern const int32_t kEditorStatusBars[7];
// The six tool bars whose visibility the frame remembers, in creation order.
extern const int32_t kRememberedToolBars[6];

// What the frame's bar operations do to the bar windows.
class BarWindows {
public:
    virtual ~BarWindows() = default;
    virtual bool BarVisible(int32_t id) const = 0;
    // Shows or hides a bar; `delay` lets the layout wait for the next idle pass.
    virtual void ShowBar(int32_t id, bool show, bool delay) = 0;
    // The move bar fits its contents to its width.
    virtual void FitMoveBar() = 0;
};

// The remembered visibilities and the frame's mode operations over them.
class FrameBarMemory {
public:
    bool Remembered(int32_t id) const;
    void SetRemembered(int32_t id, bool shown);

    // Stores the status and function bars' visibility and hides both.
    void HideMainBars(BarWindows& w);
    void RestoreMainBars(BarWindows& w, bool delay);
    // Shows the move bar (forced) or gives it its remembered visibility; then fits it.
    void ShowMoveBar(BarWindows& w, bool force);
    void HideMoveBar(BarWindows& w);
    // The world, shape, image and sound tool bars and the editor tool bar:
    // remember and hide, or show as remembered.
    void HideToolBar(BarWindows& w, int32_t id);
    void RestoreToolBar(BarWindows& w, int32_t id, bool delay);

    // The visibility the saved layout records for a bar whose real visibility is `visible`.
    bool SavedVisibility(int32_t id, bool visible) const;

private:
    bool status_ = true, function_ = false, move_ = true;
    bool world_ = true, shape_ = true, image_ = true, sound_ = true, resource_ = true, editor_ = false;
    bool* Flag(int32_t id);
    const bool* Flag(int32_t id) const;
};

// The tool bar of a mode (MODE_ codes); 0 for a mode without one.
int32_t CurrentEditorToolBar(uint32_t modeCode);

// ---- window position ------------------------------------------------------------------------------

struct T_WINDOWRECT {
    int32_t left, top, right, bottom;
};
enum class T_POSITIONKIND : uint8_t { Maximised, Minimised, Rectangle, None };
constexpr const char* kDefaultPosition = "10,10,610,410";

// Reads a "Position" text: "max" or "min" (any case), or four numbers
// "left,top,right,bottom"; anything else (fewer numbers, a number out of
// range, an empty or inverted rectangle) is None.
T_POSITIONKIND ParsePosition(const std::string& text, T_WINDOWRECT* rect);
std::string FormatPosition(T_POSITIONKIND kind, const T_WINDOWRECT& rect);
