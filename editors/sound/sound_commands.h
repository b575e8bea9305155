// The sound editor's handlers of its file commands, its undo and discard,
// the choice of the current sound and the command history; the import and
// export commands (sound_import.h) and the view's (sound_view.h) are
// declared beside their work.
#pragma once

void OpenSoundFileCommand();
void SaveSoundFileCommand();
void NewSoundFileCommand();
void UndoSoundEdit();
void DiscardSoundEdits();
void SoundHistoryCommand();
