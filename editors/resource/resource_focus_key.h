// The resource editor's focus key: the letter that, with Alt, moves the
// focus to an item. Assign a Focus Key asks for the letter (the Set Focus Key
// dialog, EDIT_E_HOTKEY), stores it upper case as the focus key of each
// selected item that can be selected, marks it in each item's text with an
// ampersand (all others taken out), and then selects every item that answers
// to the same letter, so the user sees where the key is shared.
#pragma once

#include <cstdint>
#include <string>

// The text with every ampersand taken out (a doubled one leaves one) and,
// when the key is not 0, an ampersand before the first character equal to
// it (else the first whose upper case equals it).
std::string MarkFocusKey(const std::string& text, char key);
// Replaces the text of an item's slot 9 in the current dialogue (the record
// grows or shrinks, the texts after it move with it), recorded for undo.
// False when the item has no such text or the block cannot change.
bool ReplaceItemLabel(int32_t item, const std::string& text);

void ResourceCmd_FocusKey();
