// The resource editor's Standardize: each selected item takes the standard
// look of its type — its size from its text (6 pixels a character, 8 a
// line), the type's font, colours and style bits; a Text Control reading
// "OK" or "Cancel" becomes the dialogue's OK or Cancel button, one in the
// title colour its title bar.
#pragma once

#include <cstdint>
#include <string>

// The size a label takes: 6 pixels a character of its longest line (a
// doubled ampersand counts once, a single one not at all) and 8 a line
// (lines end at carriage returns; an empty line adds nothing). False when
// either is 0.
bool MeasureLabel(const std::string& text, int32_t* w, int32_t* h);
// The size of the image an integer label names (-n interface image n, n
// world image n) as the current display holds it. False for none.
bool MeasureImage(int32_t image, int32_t* w, int32_t* h);
bool MeasureImageLabel(const uint8_t* rec, int32_t* w, int32_t* h);
// The label of an item being standardized: its text (a text slot 9), or
// the size of the image it names (0 x 0: none). The rules may give a new
// text, a focus key (-1: unchanged) and an anchoring byte (-1: unchanged).
struct T_STDLABEL {
    bool hasText = false;
    std::string text;
    int32_t width = 0, height = 0;
    int32_t focusKey = -1;
    int32_t layout = -1;
};
// The rules on the working values w[1 .. slots] of an item of `type`.
void StandardizeWorkValues(int32_t type, int32_t* w, int32_t slots, T_STDLABEL* label);
// Gives one item of the current dialogue the standard look of its type, in
// the open undo step.
void StandardizeItem(int32_t item);

void ResourceCmd_Standardize();
