// The sound editor's handlers of its file commands, its undo and discard,
// the choice of the current sound and the command history; the import and
// export commands (sound_import.h) and the view's (sound_view.h) are
// declared beside their work.
#pragma once

void OpenSoundFileCommand();
void SaveSoundFileCommand();
void NewSoundFileCommand();
// Undo and Redo of the sound group's newest step; each says on the status
// line what it did ("Fade in undone", "Fade in redone") or that it found
// nothing to do.
void UndoSoundEdit();
void RedoSoundEdit();
// After the journal replayed a step of the sound group (Undo, or a redo)
// that found `slot` current: the totals and name taken from the work record,
// or the sound the step made current selected.
void SoundJournalReplayed(int16_t slot);
void DiscardSoundEdits();
void SoundHistoryCommand();
