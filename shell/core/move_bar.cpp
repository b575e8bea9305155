/*
 * Turns mouse input on a bar of three drag pads and up to four buttons into engine events, menus
 * and window calls. The layout step writes positions into the shared gMoveBarArt, and hit tests
 * read them together with the masks built by the constructor. A press on a pad records where the
 * drag started; from then on the periodic update, not mouse movement, measures the cursor's
 * distance from that point and posts channel events. Buttons act on release. ENGINE_MOVE_BAR_PRESS
 * is raised by an accepted press and has to be lowered again by the release or by the menu
 * closing.
 */
#include "shell/core/move_bar.h"

#include <algorithm>
#include <cstdlib>

#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/display_device.h"
#include "engine/core/engine_state.h"
#include "engine/core/events.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/views.h"
#include "engine/run/beholder.h"
#include "engine/shell_services.h"
#include "shell/core/command_tables.h"
#include "shell/core/shell_state.h"

T_MOVEBARART gMoveBarArt;

namespace {

CKMXMoveBar* gMoveBar;

// Layout thresholds and the pieces the pads stand beside.
constexpr int32_t kWideLayout = 430;
constexpr int32_t kMediumLayout = 191;
constexpr int32_t kWideLeftPiece = 150;
constexpr int32_t kMediumLeftPiece = 32;
constexpr int32_t kTile = 128;
constexpr int32_t kPad1Offset = 39;
constexpr int32_t kPad2Offset = 107;
constexpr int32_t kMenuFromRight = 31;
constexpr int32_t kButtonsBase = 278;
constexpr int32_t kLevelOffset = 6, kResetOffset = 37, kSharedOffset = 79;
constexpr int32_t kMaxDrag = 127;
// The dead zone is 2 pixels plus one for every 8 pixels moved on the other axis, so a nearly
// straight drag doesn't drift sideways.
constexpr int32_t kDeadZoneBase = 2;
constexpr int32_t kDeadZoneShare = 8;
// A channel speed of 3 passes the drag value through unchanged; each step above doubles it and
// each step below halves it.
constexpr int32_t kSpeedShift = 3;
constexpr int32_t kMaxAmount = 0x7FFF;
// The keyboard state's modifier bits: either shift key, the control key.
constexpr uint8_t kShiftBits = 0x03;
constexpr uint8_t kControlBit = 0x04;
constexpr uint32_t kCodeLevelView = FunctionCode(64);
constexpr uint32_t kCodeRestart = FunctionCode(63);
constexpr uint32_t kInterlaceFlag = 0x08000000;

constexpr const char* kDragStatus = "Click and drag to move";
constexpr const char* kReadyStatus = "Ready";
constexpr const char* kButtonStatus[kMoveBarButtonCount] = {
    kDragStatus, kDragStatus, kDragStatus, "", "Ensure that the view is level", "Resets the world.",
    "Go to Oakhollow"};

// The masks: each pad an ellipse filling its cell, each round button a
// circle of 27 pixels in the middle of its cell.
std::vector<uint8_t> EllipseMask(int32_t width, int32_t rw, int32_t rh) {
    // Cells start as 1, outside the shape, and become 0 inside it. HitTest relies on 0 meaning a
    // hit.
    std::vector<uint8_t> mask(size_t(width * kMoveBarHeight), 1);
    const double cx = (width - 1) / 2.0, cy = (kMoveBarHeight - 1) / 2.0;
    for (int32_t y = 0; y < kMoveBarHeight; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const double dx = (x - cx) / rw, dy = (y - cy) / rh;
            if (dx * dx + dy * dy <= 1.0) mask[size_t(y * width + x)] = 0;
        }
    return mask;
}

void BuildMasks() {
    // The masks are shared by every bar, and a filled first mask marks them as built.
    if (!gMoveBarArt.masks[0].empty()) return;
    for (int32_t b = 0; b < kMoveBarButtonCount; ++b) {
        const int32_t w = kMoveBarButtonWidths[size_t(b)];
        gMoveBarArt.masks[size_t(b)] = b < 3 ? EllipseMask(w, w / 2, kMoveBarHeight / 2 - 1) : EllipseMask(w, 13, 13);
    }
}

// A channel of the active table is enabled when its negative-direction
// code and its speed are both nonzero.
const uint8_t* ChannelRecord(int32_t c) {
    // A record holds the event code for negative movement at offset 0 and the one for positive
    // movement at offset 20. The result is null while no view table is active, so callers test it.
    return gViewTypeTable ? gViewTypeTable + VIEWTYPE_CHANNELS + kViewTypeChannelSize * c : nullptr;
}
int8_t ChannelSpeed(int32_t c) { return gViewTypeTable ? int8_t(gViewTypeTable[VIEWTYPE_CHANNEL_SPEEDS + c]) : 0; }
bool ChannelEnabled(int32_t c) {
    const uint8_t* r = ChannelRecord(c);
    return r && LoadU32(r, 0) != 0 && ChannelSpeed(c) != 0;
}
uint16_t PadRow(int32_t first, int32_t second) {
    const bool a = ChannelEnabled(first), b = ChannelEnabled(second);
    return a && b ? PADROW_BOTH : a ? PADROW_FIRST : b ? PADROW_SECOND : PADROW_NONE;
}

// d reduced towards 0 by the dead zone.
int32_t Reduced(int32_t d, int32_t zone) {
    // Subtracting the zone, rather than just ignoring small values, lets movement start from 0 at
    // the zone's edge: with a zone of 4, 4 gives 0 and 5 gives 1.
    if (std::abs(d) <= zone) return 0;
    return d > 0 ? d - zone : d + zone;
}

bool InShapeEditor() { return gModeCode == uint32_t(MODE_SHAPE_EDITOR); }

const int32_t kChannelSign = -1;  // pad 0's horizontal axis turns the other way round

}  // namespace

// HitTest tries this many buttons, so Relayout can leave old x positions in place for buttons the
// mode doesn't show.
int32_t MoveBarButtonCount(int32_t mode) { return mode == 0 ? 7 : mode == 1 ? 4 : 3; }

CKMXMoveBar::CKMXMoveBar(T_MOVEBARWINDOW* window) : window_(window) { BuildMasks(); }

// The channel pairs here have to match those DragStep posts to, or a pad's picture would offer
// axes that do nothing. Call it again when the active view table changes; RefreshMoveBar does so.
void CKMXMoveBar::ComputePadRows() {
    padRows[0] = PadRow(0, 1);
    padRows[1] = PadRow(4, 2);
    padRows[2] = ChannelEnabled(3) ? 0 : 1;
}

// Picks the mode from the width, centres the pad group and redraws. For example, a width of 630
// outside the shape editor gives mode 0 and base 200 / 2 + 150 = 250, so the pads start at 250,
// 289 and 357, and the menu button at 599.
void CKMXMoveBar::Relayout(int32_t w) {
    int16_t mode;
    if (InShapeEditor()) mode = w > kWideLayout ? 4 : 2;
    else mode = w > kWideLayout ? 0 : w > kMediumLayout ? 1 : 2;
    int32_t base = 0;
    switch (mode) {
        case 0:
        case 4: base = (w - kWideLayout) / 2 + kWideLeftPiece; break;
        case 1: base = (w - kMediumLayout) / 2 + kMediumLeftPiece; break;
        case 2: base = std::max(w - kTile, 0) / 2; break;
        default: base = (w - 160) / 2 + kMediumLeftPiece; break;
    }
    T_MOVEBARART& a = gMoveBarArt;
    a.width = uint16_t(w);
    a.mode = mode;
    a.x[0] = uint16_t(base);
    a.x[1] = uint16_t(base + kPad1Offset);
    a.x[2] = uint16_t(base + kPad2Offset);
    if (mode == 0 || mode == 1) a.x[3] = uint16_t(w - kMenuFromRight);
    if (mode == 0) {
        // Halving and doubling again rounds the spare width down to an even number: 630 and 631
        // both give k = 478.
        const int32_t k = 2 * ((w - kWideLayout) / 2) + kButtonsBase;
        a.x[4] = uint16_t(k + kLevelOffset);
        a.x[5] = uint16_t(k + kResetOffset);
        a.x[6] = uint16_t(k + kSharedOffset);
    }
    if (window_) window_->Redraw();
}

int32_t CKMXMoveBar::HitTest(int32_t x, int32_t y) const {
    // This check also keeps the mask index below in range.
    if (y < 0 || y >= kMoveBarHeight) return -1;
    const int32_t count = MoveBarButtonCount(gMoveBarArt.mode);
    for (int32_t b = 0; b < count; ++b) {
        const int32_t bx = x - int32_t(gMoveBarArt.x[size_t(b)]), w = kMoveBarButtonWidths[size_t(b)];
        if (bx < 0 || bx >= w) continue;
        // A point outside a button's shape goes on to the next button, so cells may overlap
        // without hiding each other.
        if (gMoveBarArt.masks[size_t(b)][size_t(y * w + bx)] == 0) return b;
    }
    return -1;
}

std::pair<uint16_t, uint16_t> CKMXMoveBar::Cell(int32_t b) const {
    // Just the button in use shows its picture column; the others stay at column 0.
    const bool current = b == currentButton && (dragging || buttonHeld);
    const uint16_t column = current ? pictureColumn : 0;
    const uint16_t row = b < 3 ? padRows[size_t(b)] : 0;
    return {column, row};
}

bool CKMXMoveBar::Press(int32_t x, int32_t y) {
    const int32_t b = HitTest(x, y);
    if (b < 0) return false;
    // Counts pad presses that lead to no movement, since DragStep refills the counter once a drag
    // posts something. When it drops below 0 the press opens the help window instead and starts no
    // drag, so the press flag stays untouched.
    if (b < 3 && --helpCountdown < 0) {
        helpCountdown = kMoveBarHelpClicks;
        if (window_) window_->ShowHelpWindow();
        return true;
    }
    gEngineStateFlags |= ENGINE_MOVE_BAR_PRESS;
    if (gMouseState) gMouseState->buttons = 0;
    currentButton = uint16_t(b);
    if (b < 3) {
        if (window_) window_->Capture(true);
        dragStartX = x;
        dragStartY = y;
        pictureColumn = 0;
        dragging = 1;
        if (window_) window_->StatusText(kDragStatus);
        return true;
    }
    buttonHeld = 1;
    pictureColumn = 1;
    if (window_) window_->Redraw();
    // The menu button returns before the status text. Its held state ends in MenuClosed, or in
    // Release if that comes first.
    if (b == MOVEBAR_MENU) {
        const int32_t right = gMoveBarArt.x[MOVEBAR_MENU] + kMoveBarButtonWidths[MOVEBAR_MENU] - 1;
        if (window_) window_->OpenMenu(right, 8, false);
        return true;
    }
    if (window_) window_->StatusText(kButtonStatus[b]);
    return true;
}

// Pads are skipped here because DragStep follows them. For a held button, pictureColumn is also
// the armed state: sliding off sets it to 0, sliding back to 1, and Release acts on 1.
void CKMXMoveBar::Move(int32_t x, int32_t y) {
    if (!buttonHeld || currentButton < 3) return;
    const uint16_t column = HitTest(x, y) == currentButton ? 1 : 0;
    if (column != pictureColumn) {
        pictureColumn = column;
        if (window_) window_->Redraw();
    }
}

bool CKMXMoveBar::Release(int32_t x, int32_t y) {
    // Brings pictureColumn up to date with the release point before it decides whether the button
    // fires.
    Move(x, y);
    if (dragging) {
        pictureColumn = 0;
        dragging = 0;
        if (window_) {
            window_->Redraw();
            window_->Capture(false);
        }
    } else if (buttonHeld) {
        if (pictureColumn == 1) {
            if (currentButton == MOVEBAR_LEVEL) PostEvent(kCodeLevelView, 0);
            if (currentButton == MOVEBAR_RESET) PostEvent(kCodeRestart, 0);
            // On failure the same cleanup is done here with an early return, so that the message
            // isn't replaced by the ready text below.
            if (currentButton == MOVEBAR_SHARED_WORLD && window_ && !window_->OpenSharedWorld()) {
                window_->StatusText("The shared world is not available.");
                pictureColumn = 0;
                buttonHeld = 0;
                gEngineStateFlags &= ~uint32_t(ENGINE_MOVE_BAR_PRESS);
                window_->Redraw();
                return true;
            }
        }
        pictureColumn = 0;
        buttonHeld = 0;
        if (window_) window_->Redraw();
    } else {
        // No press was in progress, for instance after one that opened the help window.
        return false;
    }
    gEngineStateFlags &= ~uint32_t(ENGINE_MOVE_BAR_PRESS);
    if (window_) window_->StatusText(kReadyStatus);
    return true;
}

bool CKMXMoveBar::RightPress(int32_t x, int32_t y) {
    if (!gPluginMode) return false;
    if (window_) window_->OpenMenu(x, y, true);
    return true;
}

void CKMXMoveBar::MenuClosed() {
    pictureColumn = 0;
    buttonHeld = 0;
    gEngineStateFlags &= ~uint32_t(ENGINE_MOVE_BAR_PRESS);
    if (window_) {
        window_->Redraw();
        window_->StatusText(kReadyStatus);
    }
}

// The sign of d selects the event code, and the amount posted is its positive size. With d = 40,
// speed 1 gives 40 >> 2 = 10 and speed 5 gives 40 << 2 = 160, or 480 with the control key held.
// Speeds of 0 or less post nothing.
void CKMXMoveBar::PostChannel(int32_t channel, int32_t d) const {
    const uint8_t* r = ChannelRecord(channel);
    if (!r || d == 0) return;
    const uint32_t code = LoadU32(r, d > 0 ? 20 : 0);
    const int32_t shift = ChannelSpeed(channel) - kSpeedShift;
    const int32_t magnitude = std::abs(d);
    int32_t amount;
    if (shift <= -kSpeedShift) amount = 0;
    else if (shift < 0) amount = magnitude >> -shift;
    else amount = magnitude << std::min(shift, 16);
    // Modifiers multiply after the speed shift: shift by 2, control by 3, both by 4.
    const uint8_t modifiers = gKeyboardState ? gKeyboardState->modifiers : 0;
    const bool shifted = (modifiers & kShiftBits) != 0, control = (modifiers & kControlBit) != 0;
    if (shifted && control) amount *= 4;
    else if (control) amount *= 3;
    else if (shifted) amount *= 2;
    if (amount == 0) return;
    // The event takes a 16-bit value, so the amount is capped before the cast to keep it from
    // wrapping negative.
    PostEvent(code, int16_t(std::min(amount, kMaxAmount)));
}

// Works from the distance to the drag's start, so a cursor held still away from it keeps posting.
// On the move pad, dx = 50 and dy = -20 give zones of 20 / 8 + 2 = 4 and 50 / 8 + 2 = 8, leaving
// 46 and -12, halved to 23 and -6. Channel 0 then gets -23, channel 1 gets -6, and the picture
// points up and right.
void CKMXMoveBar::DragStep() {
    if (!dragging || !window_) return;
    int32_t x, y;
    if (!window_->CursorPosition(&x, &y)) return;
    const int32_t pad = currentButton;
    const int32_t dx = pad == MOVEBAR_PAD_LOOK ? 0 : x - dragStartX, dy = y - dragStartY;
    int32_t h = Reduced(dx, std::abs(dy) / kDeadZoneShare + kDeadZoneBase);
    int32_t v = Reduced(dy, std::abs(dx) / kDeadZoneShare + kDeadZoneBase);
    h = std::clamp(h, -kMaxDrag, kMaxDrag) / 2;
    v = std::clamp(v, -kMaxDrag, kMaxDrag) / 2;
    // Which axes moved: an amount that comes to 0 counts as no movement.
    auto posts = [](int32_t channel, int32_t d) {
        // Has to use the same shift rule as PostChannel, or the picture and the help counter would
        // disagree with the events posted. Modifiers can be left out, as they can't turn 0 into
        // something else or the reverse.
        if (d == 0 || !ChannelRecord(channel)) return false;
        const int32_t shift = ChannelSpeed(channel) - kSpeedShift;
        if (shift <= -kSpeedShift) return false;
        return (shift < 0 ? std::abs(d) >> -shift : std::abs(d)) != 0;
    };
    int32_t hChannel = -1, vChannel = -1, hValue = h;
    if (pad == MOVEBAR_PAD_MOVE) {
        hChannel = 0;
        hValue = kChannelSign * h;
        vChannel = 1;
    } else if (pad == MOVEBAR_PAD_SLIDE) {
        hChannel = 4;
        vChannel = 2;
    } else {
        vChannel = 3;
    }
    // The look pad has no horizontal channel; testing for -1 first keeps it from being used as a
    // record index.
    const bool movedH = hChannel >= 0 && posts(hChannel, hValue);
    const bool movedV = posts(vChannel, v);
    if (movedH) PostChannel(hChannel, hValue);
    if (movedV) PostChannel(vChannel, v);
    if (movedH || movedV) helpCountdown = kMoveBarHelpClicks;
    // The pad's picture shows the direction (in screen sense).
    const int32_t sx = movedH ? (h > 0 ? 1 : -1) : 0, sy = movedV ? (v > 0 ? 1 : -1) : 0;
    static constexpr uint16_t kDirection[3][3] = {
        {DIR_UP_LEFT, DIR_LEFT, DIR_DOWN_LEFT}, {DIR_UP, DIR_NONE, DIR_DOWN}, {DIR_UP_RIGHT, DIR_RIGHT, DIR_DOWN_RIGHT}};
    const uint16_t column = kDirection[sx + 1][sy + 1];
    if (column != pictureColumn) {
        pictureColumn = column;
        window_->Redraw();
    }
}

// Stores the pointer without taking ownership. With null, the refresh and update services do
// nothing, so clear it before the bar is destroyed.
void SetMoveBar(CKMXMoveBar* bar) { gMoveBar = bar; }
CKMXMoveBar* CurrentMoveBar() { return gMoveBar; }

// The list is built on the first call and shared afterwards, so the returned reference stays
// valid.
const std::vector<T_MOVEBARMENUITEM>& MoveBarMenuItems() {
    static const std::vector<T_MOVEBARMENUITEM> items = {
        {int32_t(ID_RESET_WORLD), "Reset World"},
        {int32_t(ID_LEVEL), "Level"},
        {int32_t(ID_SELECT_VIEWPOINT), "Select Viewpoint..."},
        {0, ""},
        {-1, "&Display Mode"},
        {0, ""},
        {int32_t(ID_DEVICE_SETUP), "S&etup..."},
        {int32_t(ID_PROPORTIONAL_SETUP), "Proportional Control &Setup"},
        {int32_t(ID_INTERLACE_DISPLAY), "Interlace Display"},
        {0, ""},
        {int32_t(ID_HELP_INDEX), "Help..."},
        {int32_t(ID_WORLD_INFORMATION), "World &Information..."},
        {int32_t(ID_APP_ABOUT), "About 3D Fablewick..."},
        {0, ""},
        {int32_t(ID_SHARED_WORLDS_PAGE), "Go to Oakhollow"},
    };
    return items;
}

std::vector<std::string> DisplayModeNames(int32_t* current) {
    std::vector<std::string> names;
    *current = -1;
    const T_SCREENDESC* s = CurrentScreen();
    if (!s || !s->configNames || s->configCount <= 0) return names;
    // A null name becomes an empty string, so that positions in the list still match the
    // configuration numbers.
    for (int32_t i = 0; i < s->configCount; ++i) names.emplace_back(s->configNames[i] ? s->configNames[i] : "");
    // An index outside the list leaves current at -1, the same as when there is no screen.
    if (s->currentConfig >= 0 && s->currentConfig < s->configCount) *current = s->currentConfig;
    return names;
}

// ---- engine services -----------------------------------------------------------------------------

void RefreshMoveBar() {
    if (!gMoveBar) return;
    // The rows come first because Relayout ends with the redraw that shows them. It reuses the
    // last width.
    gMoveBar->ComputePadRows();
    gMoveBar->Relayout(gMoveBarArt.width);
}

void MoveBarUpdate() {
    // Has to be called repeatedly while a drag lasts, since pad movement is posted from here.
    if (gMoveBar) gMoveBar->DragStep();
}

// The bar menu's Interlace item: checked with the world's interlace flag,
// available in the viewing modes only.
bool MoveBarInterlaceChecked() { return (gWorldConfigFlags & kInterlaceFlag) != 0; }
bool MoveBarInterlaceEnabled() {
    return gModeCode == uint32_t(MODE_BEHOLDER) || gModeCode == uint32_t(MODE_BROWSER);
}
