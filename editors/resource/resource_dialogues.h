// The resource editor's commands on the resource block as a whole and on its
// dialogue blocks (open, new, edit as script, undo; step to the next or
// previous dialogue, pick one, create one from a template, duplicate, delete,
// rename), and the block's services that other parts of the program share:
// import of dialogue blocks from another resource file (clashing names made
// unique, identical blocks skipped), export of chosen dialogue blocks into a
// new resource file, and the device-library services that add or delete one
// dialogue block.
#pragma once

#include <cstdint>

#include "engine/dialogue/pick_lists.h"

// ---- dialogue lists ---------------------------------------------------------------------------
// {name, dialogue number} per dialogue block of the world's block, ended by
// a null name (an engine block); null without dialogues. With flags >= 0 the
// user picks from it (the chosen entries stand at its front; null when
// cancelled, the list then freed).
T_PICKENTRY* BuildDialogueList(int32_t prompt, int32_t flags);

// ---- dialogue blocks ----------------------------------------------------------------------------
// Appends template t (1..3) named "Dialog" and the new count, as one undo
// step; it becomes the current dialogue. False when nothing was added.
bool CreateDialogueFromTemplate(int32_t t);
// Renames the current dialogue: 0 done, -1 with the name of another
// dialogue of the block (the refusal shown) or no dialogue. Names of
// system dialogues may be taken.
int32_t RenameCurrentDialogueTo(const char* name);
// Duplicates the current dialogue under `name` as one undo step (a refused
// or null name takes the copy back): 0 or -1.
int32_t DuplicateCurrentDialogueAs(const char* name);
// Asks for the current dialogue's new name with the name dialogue
// (EDIT_E_NAME) until the user gives one that no other dialogue of the block
// has, or cancels; an empty name is refused too. 0 renamed, -1 cancelled or
// no dialogue. Records its bytes in the open undo step.
int32_t RenameCurrentDialogue();
void DeleteCurrentDialogue();

// ---- import and export -----------------------------------------------------------------------------
extern uint8_t* gResImportBlock;  // a block loaded for import, owned until the merge
extern int32_t gResImportBlockUsed;
// Loads a resource file for import beside the world's block; the list of its
// dialogues (the user's pick with ask != 0), or null.
T_PICKENTRY* LoadResourceFileForImport(const char* path, int32_t ask);
// The same for a resource block in memory (copied); a block that is not a
// sound chain of dialogues gets the damaged-file message and no list.
T_PICKENTRY* TakeResourceBlockForImport(const uint8_t* block, int32_t used);
// Merges the listed dialogues of the import block into the world's block:
// 0, or -1 without a list or import block (both freed either way). Each
// entry's name becomes the name the dialogue has in the world.
int32_t MergeImportedResources(T_PICKENTRY* list);
// A new resource block (engine block) of the default header, the listed
// dialogue blocks of the world and the end mark; its size in *size. Null
// after the out-of-memory alert.
uint8_t* BuildResourceBlockForExport(const T_PICKENTRY* list, int32_t* size);

// ---- commands ---------------------------------------------------------------------------------------------
void ResourceCmd_OpenFile();
void ResourceCmd_SaveFileAs();
void ResourceCmd_NewFile();
void ResourceCmd_EditAsScript();
void ResourceCmd_Undo();
void ResourceCmd_NextDialogue();
void ResourceCmd_PreviousDialogue();
void ResourceCmd_SelectDialogue();
void ResourceCmd_CreateDialogue();
void ResourceCmd_DuplicateDialogue();
void ResourceCmd_DeleteDialogue();
void ResourceCmd_RenameDialogue();
void ResourceCmd_Import();
void ResourceCmd_Export();
