// The image editor's commands that choose, create, copy, delete and name
// images, the image picker the other editors use too, the new empty image
// file, and the editor's Undo and Discard Changes.
#pragma once

#include <cstdint>

#include "engine/dialogue/pick_lists.h"

// Adds an image (AddImageData) and, in mode 0, names it: the naming step
// runs the name dialogue; cancelling it deletes the new image again and goes
// back to the image that was current. The new image's number, or -1.
int32_t AddImage(uint16_t widthWord, uint16_t heightWord, const uint8_t* source, int32_t mode);

// The picker's entries: {name, image number, 0}, ended by a null name; in
// the world and layout editors the no-image entry {message 457, 0} first.
// flags >= 0 runs the pick dialogue EDIT_PICKSPR and returns what was chosen
// (null when cancelled); flags < 0 returns the whole list. The caller frees
// the list (FreeMemory).
T_PICKENTRY* Launch_EDIT_PICKSPR(const char* prompt, int32_t flags, int32_t preselected);
// Renames the current image with the dialogue EDIT_P_NAME; RESULT_OK or RESULT_CANCEL.
uint32_t Launch_EDIT_P_NAME();
// Renames the current image without the dialogue (the dialogue's OK with
// `name`): RESULT_OK, or RESULT_CANCEL for a name another image has (after
// message 2570) or no current image.
uint32_t RenameCurrentImage(const char* name);

// ---- commands --------------------------------------------------------------------------------------------
void CreateImage();
void DuplicateImage();
void DeleteImageCommand();
void NextImage();
void PreviousImage();
void SelectImageByName();
void RenameImageCommand();
void NewImageFileCommand();
void UndoImageStep();
// After the journal replayed a step of the image group (Undo, or a redo):
// the current image shown again, or loaded again when its size changed.
void ImageJournalReplayed();
void DiscardImageChanges();
