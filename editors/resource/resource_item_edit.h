// The resource editor's item editing: Edit Control and Flags run the item
// dialog (EDIT_E_ITEM) on a work copy of the primary item, with its
// follow-up dialogues for one slot's definition (EDIT_E_TDV), a colour
// (EDIT_E_COLOUR) and the Standardize rules, until the dialog ends with OK
// (the copy replaces the item, in one undo step) or Cancel (nothing changes).
//
// The work copy (engine/dialogue/item_edit_block.h) keeps slot 9's text in
// place right after the slots and moves the other texts into areas of their
// own; storing it back packs them behind slot 9's text again.
#pragma once

#include <cstdint>
#include <string>

// The page the item dialog showed last when Edit Control opened it (-1 none yet).
extern int16_t gResLastItemPage;

// The copy: the item record at gResItemWork + kItemEditBefore, the editor's
// fields before it.
uint8_t* ResourceWorkItem();
// Copies an item of the current dialogue into the work copy and fills the
// working values and the parent id. False (nothing copied) for no such
// item, or one too long for the copy.
bool CopyItemToWork(int32_t item);
// Stores the working values 1..N back into the copy's slots (values kept in
// the record only: texts and read-only slots stay).
void StoreWorkSlots();
// The record the copy packs into (false when it would not fit a record).
bool PackWorkItem(std::string* record);
// Replaces the item with the packed copy, in the open undo step.
bool CommitWorkItem(int32_t item);

// Edit Control (page -1: the page shown last) and Flags (the Flags page) of
// the primary item; with nothing selected, of the dialogue's root item,
// which they select.
void EditControl(int32_t page);
void ResourceCmd_EditControl();
void ResourceCmd_Flags();
