// The image editor's handlers of the shared file and world commands, and the
// mode switches: the image file's open and save, the world's open, save and
// new around the editor, the palette, and leaving the program.
#pragma once

void OpenImageFileCommand();
void SaveImageFileCommand();
void OpenWorldFromImageEditor();
void SaveWorldFromImageEditor();
void SaveWorldAsFromImageEditor();
void NewWorldFromImageEditor();
void EditPaletteFromImageEditor();
// Edit > System Colors: the image editor's background colour (EDIT_SYSCOLS), then the view redrawn.
void ImageCmd_SystemColours();
void ExitFromImageEditor();
void DoNothingInImageEditor();
