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
// Gives one item of the current dialogue the standard look of its type, in
// the open undo step.
void StandardizeItem(int32_t item);

void ResourceCmd_Standardize();
