// What the resource editor's sheet dialogs share (the item dialog, the value
// definition dialog, the item colour dialog): the reading and showing of
// fixed-point, angle and hexadecimal fields with their messages, colour
// numbers, and the line ends of texts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/core/dialog_framework.h"

// The framework's field messages.
constexpr const char* kEnterHexNumber = "Please enter a hexadecimal number.";
constexpr const char* kEnterFixedNumber = "Please enter a fixed point number.";
constexpr const char* kEnterAngle = "Please enter an angle.";
constexpr const char* kEnterNumber = "Please enter a number.";
// The range message of a real number field: the two limits.
constexpr const char* kRealRange = "Please enter a number between %s and %s.";
// Field text is read up to this many characters.
constexpr int32_t kFieldReadChars = 31;

// A fixed-point value with 8 fraction bits as "%.*f" of value / 256.
std::string FormatFixedField(int32_t value, int32_t places);
// An angle in 65536ths of a turn as "%.*f" degrees.
std::string FormatAngleField(int32_t value, int32_t places);
// The 32 bits as upper-case hexadecimal digits without a prefix.
std::string FormatHexField(int32_t value);

// Reading a field back. False with *message when the text does not start
// with a number, or when the value lies outside min..max (the limits shown
// in the field's unit with `places` decimals); the value is then untouched.
bool ReadFixedField(const std::string& text, int32_t places, int32_t min, int32_t max, int32_t* value, std::string* message);
bool ReadAngleField(const std::string& text, int32_t places, int32_t min, int32_t max, int32_t* value, std::string* message);
// The unsigned number the leading hexadecimal digits spell (overflowing
// digits wrap, so every shown value reads back). False (value 0) when no
// digit leads.
bool ReadHexField(const std::string& text, int32_t* value, std::string* message);
// A floating-point field: any finite number within -limit..limit, its 32
// bits as a single-precision number.
bool ReadFloatField(const std::string& text, double limit, int32_t* bits, std::string* message);
std::string FormatFloatField(int32_t bits);

// Colour numbers: below 256 a palette index; from 256 up interface colour
// n - 256, whose palette index the configuration's colour scheme holds.
uint8_t InterfaceColourIndex(int32_t colour);
// The red, green and blue of a colour number's palette index (red in the low byte).
uint32_t ColourNumberToRgb(int32_t colour);
// A colour cell of one plain colour.
void ShowColourCell(DialogControls& c, int32_t id, int32_t colour);
// Pieces of a drawing control's picture in colour numbers: a filled
// rectangle, and a frame `thickness` pixels wide inside `r` whose top and
// left edges are in colour `a` and bottom and right edges in colour `b`.
void AddColourRectangle(std::vector<T_DRAWRECT>* picture, const T_PIXELRECT& r, int32_t colour);
void AddColourFrame(std::vector<T_DRAWRECT>* picture, const T_PIXELRECT& r, int32_t thickness, int32_t a, int32_t b);

// Engine texts break lines with a lone carriage return; edit fields need CR LF.
std::string ExpandCarriageReturns(const std::string& text);
std::string CollapseLineEnds(const std::string& text);

// Shows a field's message (the framework's message box).
void ShowFieldMessage(const std::string& message);
