/*
 * Turns stored integers into field text and field text back into integers, and turns colour
 * numbers into palette indices and drawing rectangles. The fixed-point and angle readers share one
 * scaled reader and differ only in scale and message. A reader answers false with a message, which
 * the caller can hand to ShowFieldMessage. The colour helpers all resolve their number through
 * InterfaceColourIndex, so a change there reaches cells, rectangles, frames and RGB values alike.
 */
#include "shell/core/child_sheet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/config.h"
#include "engine/shell_services.h"
#include "shell/core/dialog_framework.h"

namespace {

// A stored 384 stands for 1.5.
constexpr double kFixedOne = 256.0;
// A stored 8192 stands for 45 degrees (8192 * 360 / 65536).
constexpr double kTurn = 65536.0, kDegrees = 360.0;
constexpr int32_t kFirstInterfaceColour = 256;

std::string Printed(double v, int32_t places) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", int(places), v);
    return buffer;
}

// The decimal number the text starts with (spaces before it allowed).
bool LeadingNumber(const std::string& text, double* out) {
    const std::string head = text.substr(0, size_t(kFieldReadChars));
    const char* start = head.c_str();
    char* end = nullptr;
    const double v = std::strtod(start, &end);
    // strtod leaves end at start when it converts nothing. Text after the number is ignored, so
    // "12abc" reads as 12.
    if (end == start) return false;
    *out = v;
    return true;
}

std::string RangeText(double lo, double hi, int32_t places) {
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, kRealRange, Printed(lo, places).c_str(), Printed(hi, places).c_str());
    return buffer;
}

// Reads a number scaled by `scale` into a 32-bit value within min..max.
bool ReadScaled(const std::string& text, double scale, int32_t places, int32_t min, int32_t max, const char* notNumber,
                int32_t* value, std::string* message) {
    double v = 0;
    // strtod also accepts "inf" and "nan"; both get the not-a-number message here.
    if (!LeadingNumber(text, &v) || !std::isfinite(v)) {
        *message = notNumber;
        return false;
    }
    // Cuts toward zero: in a fixed-point field 1.999 * 256 = 511.744 becomes 511, and -1.999
    // becomes -511.
    const double scaled = std::trunc(v * scale);
    // Compared as doubles before the cast, because converting an out-of-range double to int32_t is
    // undefined. The limits are inclusive and in stored units; the message divides them back, so
    // -256..256 with two places reads -1.00 and 1.00.
    if (!(scaled >= double(min) && scaled <= double(max))) {
        *message = RangeText(double(min) / scale, double(max) / scale, places);
        return false;
    }
    *value = int32_t(scaled);
    return true;
}

}  // namespace

std::string FormatFixedField(int32_t value, int32_t places) { return Printed(double(value) / kFixedOne, places); }
std::string FormatAngleField(int32_t value, int32_t places) { return Printed(double(value) * kDegrees / kTurn, places); }
std::string FormatHexField(int32_t value) {
    char buffer[16];
    // Printed as unsigned, so -1 shows as FFFFFFFF.
    std::snprintf(buffer, sizeof buffer, "%X", unsigned(uint32_t(value)));
    return buffer;
}

bool ReadFixedField(const std::string& text, int32_t places, int32_t min, int32_t max, int32_t* value, std::string* message) {
    return ReadScaled(text, kFixedOne, places, min, max, kEnterFixedNumber, value, message);
}

bool ReadAngleField(const std::string& text, int32_t places, int32_t min, int32_t max, int32_t* value, std::string* message) {
    return ReadScaled(text, kTurn / kDegrees, places, min, max, kEnterAngle, value, message);
}

bool ReadHexField(const std::string& text, int32_t* value, std::string* message) {
    // The cut is 32 characters here, one more than for decimal fields, and leading blanks count
    // towards it.
    const std::string head = text.substr(0, size_t(kFieldReadChars) + 1);
    size_t i = 0;
    while (i < head.size() && (head[i] == ' ' || head[i] == '\t')) ++i;
    uint32_t v = 0;
    // Counted apart from the value, so that a typed "0" differs from no digits at all.
    size_t digits = 0;
    for (; i < head.size(); ++i, ++digits) {
        const char ch = head[i];
        uint32_t d;
        if (ch >= '0' && ch <= '9') d = uint32_t(ch - '0');
        else if (ch >= 'a' && ch <= 'f') d = uint32_t(ch - 'a' + 10);
        else if (ch >= 'A' && ch <= 'F') d = uint32_t(ch - 'A' + 10);
        else break;
        // A ninth digit pushes the first one out: 123456789 gives 23456789.
        v = v << 4 | d;
    }
    *value = int32_t(v);
    if (digits > 0) return true;
    *message = kEnterHexNumber;
    return false;
}

bool ReadFloatField(const std::string& text, double limit, int32_t* bits, std::string* message) {
    double v = 0;
    if (!LeadingNumber(text, &v)) {
        *message = kEnterNumber;
        return false;
    }
    const float f = float(v);
    // Both widths are tested because 1e39 is finite as a double but not as a float. Unlike in
    // ReadScaled, "nan" and "inf" get the range message.
    if (!std::isfinite(v) || !std::isfinite(f) || v < -limit || v > limit) {
        char lo[32], hi[32], buffer[128];
        std::snprintf(lo, sizeof lo, "%g", -limit);
        std::snprintf(hi, sizeof hi, "%g", limit);
        std::snprintf(buffer, sizeof buffer, kRealRange, lo, hi);
        *message = buffer;
        return false;
    }
    // Copies the bit pattern without converting: 1.0 is stored as 0x3F800000.
    std::memcpy(bits, &f, sizeof f);
    return true;
}

std::string FormatFloatField(int32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    char buffer[48];
    // %g keeps six significant digits, so 3.14159265 shows as 3.14159.
    std::snprintf(buffer, sizeof buffer, "%g", double(f));
    return buffer;
}

uint8_t InterfaceColourIndex(int32_t colour) {
    // Only the low 16 bits count. From 256 up the low byte picks the scheme entry, so 259 and 515
    // both read entry 3.
    const uint16_t n = uint16_t(colour);
    if (n < kFirstInterfaceColour) return uint8_t(n);
    // Numbers past the settings record have no index: they show colour 0.
    const int32_t at = SETTINGS_SCHEME + (n & 0xFF);
    return gCnfgSettings && at < kSettingsRecordSize ? gCnfgSettings[at] : 0;
}

uint32_t ColourNumberToRgb(int32_t colour) {
    const uint8_t i = InterfaceColourIndex(colour);
    if (!gPaletteRgb) return 0;
    // Three bytes per palette entry: index 5 starts at byte 15.
    const uint8_t* rgb = gPaletteRgb + 3 * i;
    return uint32_t(rgb[0]) | uint32_t(rgb[1]) << 8 | uint32_t(rgb[2]) << 16;
}

void ShowColourCell(DialogControls& c, int32_t id, int32_t colour) {
    const uint8_t i = InterfaceColourIndex(colour);
    c.SetCellColours(id, {i, i, i, i});
}

void AddColourRectangle(std::vector<T_DRAWRECT>* picture, const T_PIXELRECT& r, int32_t colour) {
    if (r.width > 0 && r.height > 0) picture->push_back({r.x, r.y, r.width, r.height, InterfaceColourIndex(colour)});
}

void AddColourFrame(std::vector<T_DRAWRECT>* picture, const T_PIXELRECT& r, int32_t thickness, int32_t a, int32_t b) {
    // No thicker than half the smaller side, so opposite edges cannot overlap: thickness 4 in a 10
    // by 5 rectangle becomes 2. A side of 1 pixel gives 0 and draws nothing.
    const int32_t t = std::min({thickness, r.width / 2, r.height / 2});
    if (t <= 0) return;
    // Bottom and right first, so that the top and left edges keep the corners they share.
    AddColourRectangle(picture, {r.x, r.y + r.height - t, r.width, t}, b);
    AddColourRectangle(picture, {r.x + r.width - t, r.y, t, r.height}, b);
    // The top and left edges stop t short of their far ends, which leaves the top-right and
    // bottom-left corner squares in colour b.
    AddColourRectangle(picture, {r.x, r.y, r.width - t, t}, a);
    AddColourRectangle(picture, {r.x, r.y, t, r.height - t}, a);
}

// Adds a line feed only after a lone carriage return, so text that already has CR LF passes
// unchanged.
std::string ExpandCarriageReturns(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')) out += '\n';
    }
    return out;
}

// Undoes ExpandCarriageReturns by dropping the line feed after each carriage return; a line feed
// standing alone is kept.
std::string CollapseLineEnds(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
    return out;
}

void ShowFieldMessage(const std::string& message) { AlertBox(message.c_str(), ALERT_WARNING, ALERT_BUTTONS_OK); }
