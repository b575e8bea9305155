// The move bar: the 42-pixel strip at the bottom of the viewer with three
// drag pads (walk and turn; slide and climb; look up and down), the menu
// button, Level, Reset and the shared-world button.
//
// Buttons 0..6 are 39, 63, 21, 31, 31, 31 and 31 pixels wide, all 42 high;
// each has a hit mask (a pixel of value 0 hits) of its size. Layout for a
// bar W pixels wide: mode 0 (W > 430: all seven buttons), 1 (W > 191: the
// pads and the menu), 2 (the pads only); in the shape editor 4 (W > 430) or
// 2, never more than the pads.
//
// A pad's drag posts the active view-type table's channel codes (table
// gViewTypeTable: channel c's record at VIEWTYPE_CHANNELS + 40 c holds the
// code for the negative direction at +0 and for the positive one at +20;
// its speed is the signed byte at VIEWTYPE_CHANNEL_SPEEDS + c, the shift
// speed - 3) on every input poll while the pad is held, scaled by the
// distance dragged: pad 0 turns (channel 0, its sign reversed) and walks
// (1), pad 1 slides (4) and climbs (2), pad 2 looks up and down (3).
//
// The bar's window (the Qt widget) is behind T_MOVEBARWINDOW; the logic
// keeps the state the bar's press, move, release and drag step change.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t kMoveBarHeight = 42;
constexpr int32_t kMoveBarButtonCount = 7;
constexpr int32_t kMoveBarHelpClicks = 3;
// The view-type table's channel speeds: one signed byte per channel.
constexpr int32_t VIEWTYPE_CHANNEL_SPEEDS = 34;
// The fixed help id the bar answers a help hit-test with.
constexpr uint32_t kMoveBarHelpId = 0x200A1;

enum : int32_t {
    MOVEBAR_PAD_MOVE = 0,
    MOVEBAR_PAD_SLIDE = 1,
    MOVEBAR_PAD_LOOK = 2,
    MOVEBAR_MENU = 3,
    MOVEBAR_LEVEL = 4,
    MOVEBAR_RESET = 5,
    MOVEBAR_SHARED_WORLD = 6,
};
// Pad rows: which axes of a pad are enabled.
enum : uint16_t { PADROW_BOTH = 0, PADROW_FIRST = 1, PADROW_SECOND = 2, PADROW_NONE = 3 };
// Picture columns: 0 released, 1 pressed; a pad's drag direction 1..9.
enum : uint16_t {
    DIR_NONE = 1, DIR_UP, DIR_DOWN, DIR_LEFT, DIR_RIGHT, DIR_UP_LEFT, DIR_UP_RIGHT, DIR_DOWN_LEFT, DIR_DOWN_RIGHT
};

constexpr std::array<int32_t, kMoveBarButtonCount> kMoveBarButtonWidths = {39, 63, 21, 31, 31, 31, 31};

// The artwork shared by the bar's drawing and hit test: the hit masks and
// the layout of the bar last laid out.
struct T_MOVEBARART {
    std::array<std::vector<uint8_t>, kMoveBarButtonCount> masks;  // width x 42, rows top first; 0 hits
    uint16_t width = 0;
    std::array<uint16_t, kMoveBarButtonCount> x{};
    int16_t mode = 0;
};
extern T_MOVEBARART gMoveBarArt;

// Buttons shown in a layout mode: 7 in mode 0, 4 in mode 1, else 3.
int32_t MoveBarButtonCount(int32_t mode);

// What the bar asks of its window.
class T_MOVEBARWINDOW {
public:
    virtual ~T_MOVEBARWINDOW() = default;
    virtual void Redraw() = 0;                                           // the whole bar
    virtual bool CursorPosition(int32_t* x, int32_t* y) = 0;             // in client coordinates
    virtual void Capture(bool on) = 0;                                   // the pointer
    virtual void StatusText(const std::string& text) = 0;               // the frame's status line
    virtual void ShowHelpWindow() = 0;                                   // modal
    virtual void OpenMenu(int32_t x, int32_t y, bool atPointer) = 0;     // modal; the command reaches the frame
    virtual bool OpenSharedWorld() = 0;                                  // false when there is none
};

class CKMXMoveBar {
public:
    explicit CKMXMoveBar(T_MOVEBARWINDOW* window);

    // State, in order.
    int32_t swapButtons = 0;
    int32_t reserved = 0;
    int32_t dragging = 0;
    int32_t buttonHeld = 0;
    int32_t dragStartX = 0, dragStartY = 0;
    uint16_t currentButton = 0;
    uint16_t pictureColumn = 0;
    std::array<uint16_t, 3> padRows{};
    int32_t helpCountdown = kMoveBarHelpClicks;

    // The pads' rows from the active view-type table.
    void ComputePadRows();
    // Lays the bar out for a width (the shape editor's own layout there).
    void Relayout(int32_t width);
    // The button under a client point (first whose mask hits), or -1.
    int32_t HitTest(int32_t x, int32_t y) const;
    // The picture cell of button b now: {column, row}.
    std::pair<uint16_t, uint16_t> Cell(int32_t b) const;

    // Left button down / pointer moved / left button up: false when not handled.
    bool Press(int32_t x, int32_t y);
    void Move(int32_t x, int32_t y);
    bool Release(int32_t x, int32_t y);
    // Right button down: the bar's menu at the pointer, in plug-in mode only.
    bool RightPress(int32_t x, int32_t y);
    // Every input poll: while a pad is dragged, posts its channels' codes.
    void DragStep();
    // After the bar's menu closed.
    void MenuClosed();

private:
    void PostChannel(int32_t channel, int32_t d) const;
    T_MOVEBARWINDOW* window_;
};

// The bar the frame shows (null while none): RefreshMoveBar and
// MoveBarUpdate (engine/shell_services.h) reach it.
void SetMoveBar(CKMXMoveBar* bar);
CKMXMoveBar* CurrentMoveBar();

// The bar menu's items: {command id, caption}; id 0 a separator, -1 the
// display-mode pop-up.
struct T_MOVEBARMENUITEM {
    int32_t id;
    const char* caption;
};
const std::vector<T_MOVEBARMENUITEM>& MoveBarMenuItems();
// The display modes of the current display device, and the one in use (-1 none).
std::vector<std::string> DisplayModeNames(int32_t* current);
constexpr int32_t kDisplayModeCommandFirst = 33398;
// The menu's Interlace Display item: checked while the world's interlace
// flag is set; available in the viewing modes only.
bool MoveBarInterlaceChecked();
bool MoveBarInterlaceEnabled();
