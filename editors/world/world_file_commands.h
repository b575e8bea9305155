// The world editor's thin commands that hand their work to other parts of
// the program: Undo and Redo of the world group, the File commands (new,
// save, save as, the world chunk's load and save, the world and the
// configuration edited as scripts), the commands forwarded as function codes,
// Link and the VRML export. Each says what it does around the service it
// calls: leaving and entering the mode again, the option bits a saved world
// keeps, the display filter, the selection and the undo journal.
//
// Save and Save As store, outside the world's own bits (kWorldOwnedConfigFlags),
// the option bits that were in force when the editor was entered, never the
// editor's own; the editor's bits come back after the save.
#pragma once

#include <cstdint>

// Set while Link... dispatches the link attribute's command.
extern uint8_t gLinkEditFlag;

// Undo / Redo: the journal's text on the prompt line, then a redraw.
void WorldCmd_Undo();
void WorldCmd_Redo();
// New: the mode is left, the shell's New runs, the mode is entered again on
// the new world: nothing selected, no display filter, every layer shown.
void WorldCmd_New();
// Save (function code 315, in place) and Save As (308); see the head.
void WorldCmd_Save();
void WorldCmd_SaveAs();
// The world chunk saved on its own (no display filter in the saved layers);
// the undo journal is emptied.
void WorldCmd_SaveWorldChunk();
// The world chunk loaded on its own: the display filter removed, the
// perspective view back; nothing current after a load; the journal emptied.
void WorldCmd_LoadWorldChunk();
// New world chunk: the world alone goes back to the built-in default world
// (after Save / Discard / Cancel for unsaved changes; Cancel changes
// nothing), named NOTNAMED.WLD, unchanged, nothing current, no layers, no
// display filter, the perspective view, the journal emptied.
void ResetToDefaultWorld();
// The world as a script (function code 338) once the journal may be emptied.
void WorldCmd_EditWorldScript();
// The configuration as a script (function code 336) with the world's own
// option bits in force while it runs.
void WorldCmd_EditConfigScript();
// Open...: leaves the mode, opens a world file (function code 320) and
// enters the mode again; unless the open was cancelled, nothing is selected,
// no display filter is in force and every layer is shown. When the mode
// cannot be entered again the tick leaves for the Beholder.
void WorldCmd_Open();
// Runs the function code that the command's row forwards to
// (ForwardedFunctionCode, editors/common/common_commands.h).
void WorldCmd_FunctionCode();
// Link...: the link attribute's command with gLinkEditFlag set.
void WorldCmd_Link();
// Runs EDIT_W_LINK on `block` until it answers Delete, OK or Cancel; that
// answer (Cancel without a block).
int32_t RunLinkDialogue(uint8_t* block);
// Export VRML...: the code the editing-functions library's converter takes.
void WorldCmd_ExportVrml();
