/*
 * Translates key events into one-byte scan codes and modifier bits. ScanCodeOfKeyEvent first tries
 * the window system's own code through ScanCodeOfEvdev, and falls back to the Qt key tables of
 * ScanCodeOfQtKey when the platform gives no usable code or the code is not known. The tables are
 * constant and searched from the front, and 0 means no code throughout, so no row may use 0 as its
 * scan code.
 */
#include "shell/key_codes.h"

#include <QGuiApplication>

namespace {

// In kKeys and kKeypad the key is a Qt key; in kEvdevExtended it is an evdev code.
struct T_KEYROW {
    int key;
    uint8_t scan;
};

// Main block, function keys and the cursor block (US layout; shifted
// symbols share their key's code).
const T_KEYROW kKeys[] = {
    {Qt::Key_Escape, 0x01},
    {Qt::Key_1, 0x02}, {Qt::Key_Exclam, 0x02}, {Qt::Key_2, 0x03}, {Qt::Key_At, 0x03},
    {Qt::Key_3, 0x04}, {Qt::Key_NumberSign, 0x04}, {Qt::Key_4, 0x05}, {Qt::Key_Dollar, 0x05},
    {Qt::Key_5, 0x06}, {Qt::Key_Percent, 0x06}, {Qt::Key_6, 0x07}, {Qt::Key_AsciiCircum, 0x07},
    {Qt::Key_7, 0x08}, {Qt::Key_Ampersand, 0x08}, {Qt::Key_8, 0x09}, {Qt::Key_Asterisk, 0x09},
    {Qt::Key_9, 0x0A}, {Qt::Key_ParenLeft, 0x0A}, {Qt::Key_0, 0x0B}, {Qt::Key_ParenRight, 0x0B},
    {Qt::Key_Minus, 0x0C}, {Qt::Key_Underscore, 0x0C}, {Qt::Key_Equal, 0x0D}, {Qt::Key_Plus, 0x0D},
    {Qt::Key_Backspace, 0x0E}, {Qt::Key_Tab, 0x0F}, {Qt::Key_Backtab, 0x0F},
    {Qt::Key_Q, 0x10}, {Qt::Key_W, 0x11}, {Qt::Key_E, 0x12}, {Qt::Key_R, 0x13}, {Qt::Key_T, 0x14},
    {Qt::Key_Y, 0x15}, {Qt::Key_U, 0x16}, {Qt::Key_I, 0x17}, {Qt::Key_O, 0x18}, {Qt::Key_P, 0x19},
    {Qt::Key_BracketLeft, 0x1A}, {Qt::Key_BraceLeft, 0x1A}, {Qt::Key_BracketRight, 0x1B}, {Qt::Key_BraceRight, 0x1B},
    {Qt::Key_Return, 0x1C}, {Qt::Key_Enter, 0x1C}, {Qt::Key_Control, 0x1D},
    {Qt::Key_A, 0x1E}, {Qt::Key_S, 0x1F}, {Qt::Key_D, 0x20}, {Qt::Key_F, 0x21}, {Qt::Key_G, 0x22},
    {Qt::Key_H, 0x23}, {Qt::Key_J, 0x24}, {Qt::Key_K, 0x25}, {Qt::Key_L, 0x26},
    {Qt::Key_Semicolon, 0x27}, {Qt::Key_Colon, 0x27}, {Qt::Key_Apostrophe, 0x28}, {Qt::Key_QuoteDbl, 0x28},
    {Qt::Key_QuoteLeft, 0x29}, {Qt::Key_AsciiTilde, 0x29}, {Qt::Key_Shift, 0x2A},
    {Qt::Key_Backslash, 0x2B}, {Qt::Key_Bar, 0x2B},
    {Qt::Key_Z, 0x2C}, {Qt::Key_X, 0x2D}, {Qt::Key_C, 0x2E}, {Qt::Key_V, 0x2F}, {Qt::Key_B, 0x30},
    {Qt::Key_N, 0x31}, {Qt::Key_M, 0x32},
    {Qt::Key_Comma, 0x33}, {Qt::Key_Less, 0x33}, {Qt::Key_Period, 0x34}, {Qt::Key_Greater, 0x34},
    {Qt::Key_Slash, 0x35}, {Qt::Key_Question, 0x35},
    {Qt::Key_Alt, 0x38}, {Qt::Key_AltGr, 0x38}, {Qt::Key_Space, 0x39}, {Qt::Key_CapsLock, 0x3A},
    {Qt::Key_F1, 0x3B}, {Qt::Key_F2, 0x3C}, {Qt::Key_F3, 0x3D}, {Qt::Key_F4, 0x3E}, {Qt::Key_F5, 0x3F},
    {Qt::Key_F6, 0x40}, {Qt::Key_F7, 0x41}, {Qt::Key_F8, 0x42}, {Qt::Key_F9, 0x43}, {Qt::Key_F10, 0x44},
    {Qt::Key_NumLock, 0x45}, {Qt::Key_ScrollLock, 0x46}, {Qt::Key_F11, 0x57}, {Qt::Key_F12, 0x58},
    {Qt::Key_Home, 0x67}, {Qt::Key_Up, 0x68}, {Qt::Key_PageUp, 0x69}, {Qt::Key_Left, 0x6B},
    {Qt::Key_Right, 0x6D}, {Qt::Key_End, 0x6F}, {Qt::Key_Down, 0x70}, {Qt::Key_PageDown, 0x71},
    {Qt::Key_Insert, 0x72}, {Qt::Key_Delete, 0x73},
};

// The keypad (keys with Qt::KeypadModifier).
const T_KEYROW kKeypad[] = {
    {Qt::Key_Asterisk, 0x37}, {Qt::Key_7, 0x47}, {Qt::Key_Home, 0x47}, {Qt::Key_8, 0x48}, {Qt::Key_Up, 0x48},
    {Qt::Key_9, 0x49}, {Qt::Key_PageUp, 0x49}, {Qt::Key_Minus, 0x4A}, {Qt::Key_4, 0x4B}, {Qt::Key_Left, 0x4B},
    {Qt::Key_5, 0x4C}, {Qt::Key_Clear, 0x4C}, {Qt::Key_6, 0x4D}, {Qt::Key_Right, 0x4D}, {Qt::Key_Plus, 0x4E},
    {Qt::Key_1, 0x4F}, {Qt::Key_End, 0x4F}, {Qt::Key_2, 0x50}, {Qt::Key_Down, 0x50}, {Qt::Key_3, 0x51},
    {Qt::Key_PageDown, 0x51}, {Qt::Key_0, 0x52}, {Qt::Key_Insert, 0x52}, {Qt::Key_Period, 0x53},
    {Qt::Key_Delete, 0x53}, {Qt::Key_Enter, 0x1C}, {Qt::Key_Slash, 0x35},
};

// Evdev codes above the main block and their set-1 codes.
const T_KEYROW kEvdevExtended[] = {
    {87, 0x57},  {88, 0x58},                                  // F11, F12
    {96, 0x1C},  {97, 0x1D},  {98, 0x35},  {100, 0x38},       // keypad Enter, right Ctrl, keypad /, right Alt
    {102, 0x67}, {103, 0x68}, {104, 0x69}, {105, 0x6B},       // Home, Up, Page Up, Left
    {106, 0x6D}, {107, 0x6F}, {108, 0x70}, {109, 0x71},       // Right, End, Down, Page Down
    {110, 0x72}, {111, 0x73},                                 // Insert, Delete
};

// The platforms whose native scan code is the evdev code + 8.
bool EvdevScanCodes() {
    // Asked at each key event, so it needs the QGuiApplication to exist. Wayland is matched by
    // prefix because its plugins have names such as wayland-egl.
    const QString p = QGuiApplication::platformName();
    return p == QLatin1String("xcb") || p.startsWith(QLatin1String("wayland"));
}

}  // namespace

// Codes 1 to 0x53 pass through unchanged, for example 30 (A) gives 0x1E. Higher ones need the
// table: 103 (Up) gives 0x68. Codes in neither, such as 84 to 86, give 0.
uint8_t ScanCodeOfEvdev(uint32_t code) {
    if (code >= 1 && code <= 0x53) return uint8_t(code);  // the main block and keypad are set 1 as they are
    for (const T_KEYROW& r : kEvdevExtended)
        if (uint32_t(r.key) == code) return r.scan;
    return 0;
}

// The keypad table must come first, because the same Qt key stands in both: Key_7 gives 0x47 with
// the keypad modifier and 0x08 without it. Each keypad digit is listed along with its cursor key,
// so Num Lock does not change the code. A keypad key missing from that table falls through to the
// main one, as Key_Equal does to 0x0D.
uint8_t ScanCodeOfQtKey(int key, Qt::KeyboardModifiers modifiers) {
    if (modifiers & Qt::KeypadModifier)
        for (const T_KEYROW& r : kKeypad)
            if (r.key == key) return r.scan;
    for (const T_KEYROW& r : kKeys)
        if (r.key == key) return r.scan;
    return 0;
}

// The native code names the physical key, so on X11 and Wayland the result does not depend on the
// user's keyboard layout, while the Qt key does.
uint8_t ScanCodeOfKeyEvent(const QKeyEvent& e) {
    // The test for more than 8 keeps the unsigned subtraction from wrapping around and skips
    // events without a native code. For example, native 111 becomes evdev 103 and then 0x68. A
    // result of 0 goes on to the Qt lookup.
    if (EvdevScanCodes() && e.nativeScanCode() > 8)
        if (uint8_t scan = ScanCodeOfEvdev(e.nativeScanCode() - 8)) return scan;
    return ScanCodeOfQtKey(e.key(), e.modifiers());
}

// The bits add up, so Shift with Ctrl gives 5. Other modifiers, the keypad's among them, are
// ignored.
uint8_t ModifierBits(Qt::KeyboardModifiers modifiers) {
    uint8_t bits = 0;
    if (modifiers & Qt::ShiftModifier) bits |= 1;
    if (modifiers & Qt::ControlModifier) bits |= 4;
    if (modifiers & Qt::AltModifier) bits |= 8;
    return bits;
}
