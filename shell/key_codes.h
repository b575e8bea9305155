// Keys to the keyboard device: PC set-1 scan codes, the keys of the cursor
// block (Home, the arrows, Page Up and Down, End, Insert, Delete) at their
// set-1 code + 0x20 (Up 0x68, Left 0x6B, Right 0x6D, Down 0x70).
//
// Where the window system gives a key's scan code (X11 and Wayland: the
// evdev code + 8) it decides; otherwise (the offscreen platform gives none,
// as do synthetic events) the key is looked up by its Qt key in a US layout
// table, shifted symbols at their unshifted key.
#pragma once

#include <QKeyEvent>

#include <cstdint>

// The set-1 code of a key; 0 when it has none.
uint8_t ScanCodeOfKeyEvent(const QKeyEvent& e);
// The same from a Qt key alone (keypad keys with Qt::KeypadModifier).
uint8_t ScanCodeOfQtKey(int key, Qt::KeyboardModifiers modifiers);
// The same from an evdev key code; 0 when the table has none.
uint8_t ScanCodeOfEvdev(uint32_t code);
// The device's modifier bits: 1 Shift, 4 Ctrl, 8 Alt.
uint8_t ModifierBits(Qt::KeyboardModifiers modifiers);
