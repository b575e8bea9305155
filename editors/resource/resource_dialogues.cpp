/*
 * Edits the world's resource block, a header followed by a chain of dialogue blocks and an end
 * mark. Edits that change sizes go through ResizeResourceBlock, after which gOutOfMemoryFlag tells
 * whether they worked. The block may move then, so positions are held as offsets and
 * LoadCurrentDialogue runs again after a change to the dialogue shown. Undoable edits open a step,
 * save the old count and bytes, and then close the step with its header. Import keeps a second
 * block beside the world's, and a pick list of names and numbers leads the merge from one to the
 * other.
 */
#include "editors/resource/resource_dialogues.h"

#include <cassert>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "editors/resource/resource_block.h"
#include "editors/resource/resource_codes.h"
#include "editors/resource/resource_view.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/events.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/undo.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/resources.h"
#include "engine/media_editor_services.h"
#include "engine/shell_services.h"
#include "engine/storage/chunk_file.h"
#include "engine/storage/file_commands.h"
#include "engine/storage/whole_file.h"

// Filled by TakeResourceBlockForImport and emptied by MergeImportedResources. The values in the
// pick list are dialogue numbers in this block, so a list is of use just as long as the block it
// was built from.
uint8_t* gResImportBlock;
int32_t gResImportBlockUsed;

namespace {

// Size of the offset tables below. ListDialogueBlocks gets it as the limit and its result is cut
// to it as well, so the loops stay inside the tables; dialogues beyond the 4096th are left out of
// the lists.
constexpr int32_t kMostDialogues = 4096;
constexpr uint32_t kImportFileTypes = FILETYPE_ALL | FILETYPE_WORLD_FILES | FILETYPE_RESOURCE;
constexpr uint32_t kExportFileTypes = FILETYPE_ALL | FILETYPE_RESOURCE;
constexpr int32_t kPickFlags = 1;
// Marks a slot whose value is the offset of a text inside the same record. The rename looks for
// these flags to learn whether another text follows the name.
constexpr uint16_t kTextSlotFlags = DialValueFlags(DIALKIND_VALUE, DIALTYPE_POINTER);
constexpr int32_t kReportInteractive = 1;  // file errors in an alert
// The name dialogue's data block: a copy of the root record with the name at 90.
constexpr const char* kNameDialogue = "EDIT_E_NAME";
constexpr int32_t kRenameNameAt = 90;
// The name field ends the block: kDialNameMax characters and one byte for the terminator.
constexpr int32_t kRenameBlockSize = kRenameNameAt + kDialNameMax + 1;

void MarkModified() { gDirtyFlags |= CHUNKBIT_RESOURCES; }

// Length of the whole dialogue block with all its records, kept in a slot of the root record.
// ITEMREC_LENGTH is a different number, the length of the root record alone.
int32_t RootLength(const uint8_t* root) {
    return int32_t(LoadU32(root, size_t(DialSlotOffset(SLOT_ROOT_LENGTH) + DIALVALUE_VALUE)));
}

// The list of a block's dialogues: {name, number} and a null entry.
T_PICKENTRY* ListOf(const uint8_t* block, int32_t used) {
    // Static because 4096 offsets of 4 bytes take 16 KB of stack. Each call overwrites them, so
    // nothing may rely on them after the return.
    static int32_t offsets[kMostDialogues];
    const int32_t n = std::min(ListDialogueBlocks(block, used, offsets, kMostDialogues), kMostDialogues);
    // An empty chain gives null, just as a failed allocation does, but without an alert.
    if (n <= 0) return nullptr;
    auto* list = static_cast<T_PICKENTRY*>(AllocMemory(int32_t(sizeof(T_PICKENTRY)) * (n + 1)));
    if (!list) {
        AlertBox(Msg(MSG_OUT_OF_MEMORY), ALERT_ERROR, ALERT_BUTTONS_OK);
        return nullptr;
    }
    // The value is the dialogue's place in the chain, not its offset: an offset goes stale as soon
    // as an earlier block changes size.
    for (int32_t i = 0; i < n; ++i) list[i] = {DialogueBlockName(block + offsets[i]), i, 0};
    list[n] = {nullptr, 0, 0};
    return list;
}

// The insertion point for a new block: the end mark, with gResourceCount
// recounted as the blocks before it plus one. -1 without one.
int32_t AppendPoint() {
    int32_t end = -1;
    const int32_t n = CountDialogueBlocks(gWorldResourceBlock, gWorldResourceBlockUsed, &end);
    if (end < 0) return -1;
    // The count already includes the block about to be inserted. With 3 blocks present it becomes
    // 4, and the callers that show the new dialogue take 4 - 1 = 3 as its number.
    gResourceCount = int16_t(n + 1);
    return end;
}

// Puts the present count into the open undo step. It has to run before AppendPoint or a decrement
// changes the count, or undo would bring back the wrong number.
void SaveCount() {
    SaveUndoBytes(UNDO_GROUP_RESOURCE, UNDO_KIND_ADDRESS, sizeof gResourceCount, sizeof gResourceCount,
                  reinterpret_cast<const uint8_t*>(&gResourceCount));
}

bool InsertBlock(int32_t at, const uint8_t* bytes, int32_t length, bool undo) {
    // The two lengths are those before and after the change: nothing stands here now and length
    // bytes will. The record is made before the resize, while the address still fits the block.
    if (undo) SaveUndoBytes(UNDO_GROUP_RESOURCE, UNDO_KIND_RESOURCES, 0, length, gWorldResourceBlock + at);
    ResizeResourceBlock(gWorldResourceBlock + at, length, 0, bytes);
    return gOutOfMemoryFlag == 0;
}

// Resets pointer and size together, so the merge's test for an import block finds none after a
// release.
void FreeImportBlock() {
    FreeMemory(gResImportBlock);
    gResImportBlock = nullptr;
    gResImportBlockUsed = 0;
}

// Builds the search pattern for the file dialog from the folder resources were last saved in. If
// that path leads into a file ending in .KMX or .YVJ, the directory part split off by
// SplitPathUpper is used instead.
std::string ResourceFolder() {
    std::string folder = gComponentSaveDir[COMP_WORLD_RESOURCES];
    std::string upper = folder;
    // The cast keeps characters above 127 from reaching toupper as negative numbers, for which its
    // result is undefined.
    for (char& c : upper) c = char(std::toupper(uint8_t(c)));
    // The backslash is part of the match: "a.kmx\" counts, in either case of letters, while a path
    // that merely ends in "a.kmx" does not.
    if (upper.find(".KMX\\") != std::string::npos || upper.find(".YVJ\\") != std::string::npos) {
        std::string dir, name;
        SplitPathUpper(folder.c_str(), &dir, &name);
        folder = dir;
    }
    // The wildcard is added without a separator, so the folder has to end in one.
    return folder + Msg(MSG_RESOURCE_WILDCARD);
}

const char* ChooseResourceFile(int32_t prompt, uint32_t types) {
    const std::string pattern = ResourceFolder();
    const char* path = SelectFile(pattern.c_str(), Msg(MSG_RES_DEFAULT_FILE), Msg(prompt), types);
    if (!path) return nullptr;
    // Static because its address is returned; the next call overwrites it. If no short form is
    // found, the path from SelectFile is returned instead.
    static char shortPath[1024];
    return LocateFileShort(path, shortPath, sizeof shortPath) ? shortPath : path;
}

}  // namespace

// ---- dialogue lists ------------------------------------------------------------------------------------
T_PICKENTRY* BuildDialogueList(int32_t prompt, int32_t flags) {
    T_PICKENTRY* list = ListOf(gWorldResourceBlock, gWorldResourceBlockUsed);
    // Negative flags skip the picker and hand over the whole list.
    if (!list || flags < 0) return list;
    T_PICKENTRY* chosen = PickFromListWithDefault(Msg(prompt), list, flags, uint32_t(gResCurrentDialogue), nullptr);
    // A null answer leaves the list with this function, so it is freed here; otherwise the caller
    // frees what it gets.
    if (!chosen) FreeMemory(list);
    return chosen;
}

// ---- dialogue blocks -------------------------------------------------------------------------------------
bool CreateDialogueFromTemplate(int32_t t) {
    // Entry 0 of the template table is never used to create a dialogue; ResourceCmd_CreateDialogue
    // offers its choices with values from 1 on.
    if (t < 1 || t >= kResTemplateCount) return false;
    ClearSelection();
    BeginUndoStep();
    SaveCount();
    int32_t at;
    // With a block present the new dialogue goes in where the end mark stands. Otherwise a fresh
    // block is made, whose chain is empty, so the dialogue is number one and starts right after
    // the header.
    if (gWorldResourceBlock) {
        at = AppendPoint();
        if (at < 0) return RollBackUndoStep(UNDO_GROUP_RESOURCE), false;
    } else {
        if (!EnsureWorldResourceBlock()) return RollBackUndoStep(UNDO_GROUP_RESOURCE), false;
        gResourceCount = 1;
        at = DIALRES_FIRST_BLOCK;
    }
    const T_RESTEMPLATE& tpl = gResDialogueTemplates[t];
    // A copy, because the name is written into it and the template table has to stay as it is for
    // the next dialogue.
    std::vector<uint8_t> block(tpl.records, tpl.records + tpl.length);
    char name[kRootNameRoom + 8];
    // The count already includes the new dialogue, so the fourth one is numbered 4.
    std::snprintf(name, sizeof name, kNewDialogueNameFormat, int(gResourceCount));
    std::memcpy(block.data() + kRootNameOffset, name, kRootNameRoom - 1);
    // Ends the name even if it was cut to fit its room.
    block[kRootNameOffset + kRootNameRoom - 1] = 0;
    if (!InsertBlock(at, block.data(), tpl.length, true)) return false;
    RecordUndoStepHeader(0);
    MarkModified();
    // New blocks go in at the end of the chain, so the last number is the new dialogue's.
    gResCurrentDialogue = int16_t(gResourceCount - 1);
    LoadCurrentDialogue();
    return true;
}

// Builds the changed root record in a copy and then swaps it for the old one in a single resize,
// which shifts the records behind it. It saves the old bytes in the undo step that the caller has
// opened and opens none itself.
int32_t RenameCurrentDialogueTo(const char* name) {
    if (!gResDialogueRoot || !name) return -1;
    char* old = DialogueBlockNameMutable(gResDialogueRoot);
    if (!old) return -1;
    // Tells the search below which dialogue to pass over, so giving a dialogue the name it already
    // has is no clash.
    const int32_t rootAt = int32_t(gResDialogueRoot - gWorldResourceBlock);
    // Looks at one character more than allowed: a name that is too long gives kDialNameMax + 1 and
    // is refused without being read to its end.
    const size_t len = strnlen(name, kDialNameMax + 1);
    if (len == 0 || len > size_t(kDialNameMax)) return -1;
    if (FindOtherWorldDialogue(name, rootAt) >= 0) {
        AlertBox(Msg(MSG_RES_NAME_IN_USE), ALERT_ERROR, ALERT_BUTTONS_OK);
        return -1;
    }
    // The root record grows or shrinks to hold the new name (even length),
    // and the block length with it. A name that is the record's last text is
    // replaced where it stands; otherwise the new one goes at the record's end.
    int32_t nameAt = int32_t(reinterpret_cast<uint8_t*>(old) - gResDialogueRoot);
    const int32_t recLen = LoadU16(gResDialogueRoot, ITEMREC_LENGTH);
    const int32_t type = LoadI16(gResDialogueRoot, ITEMREC_TYPE);
    // Stops at the number of slots the item type has, or earlier where the record ends, so that no
    // text is mistaken for a slot.
    for (int32_t n = 1; n <= kDialSlotCount[type] && DialSlotOffset(n) + DIALVALUE_SIZE <= recLen; ++n) {
        const uint16_t flags = LoadU16(gResDialogueRoot, size_t(DialSlotOffset(n) + DIALVALUE_FLAGS));
        const uint32_t at = LoadU32(gResDialogueRoot, size_t(DialSlotOffset(n) + DIALVALUE_VALUE));
        // A text behind the name would be overwritten by a longer name. With the name at 60,
        // another text at 70 and a record of 80 bytes, the new name goes to 80; the old one's
        // bytes stay, but the name slot no longer points at them. The next rename finds the name
        // last and reuses its place.
        if (n != SLOT_ROOT_NAME && flags == kTextSlotFlags && int64_t(at) > nameAt && at < uint32_t(recLen))
            nameAt = recLen;
    }
    // One byte for the terminator and one to round up to even. From offset 80, a name of 5 gives
    // 87 and so 86, an exact fit; a name of 6 gives 88, with one byte of padding.
    const int32_t newRec = (nameAt + int32_t(len) + 1 + 1) & ~1;
    const int32_t blockLen = RootLength(gResDialogueRoot);
    std::vector<uint8_t> root(gResDialogueRoot, gResDialogueRoot + recLen);
    // Takes the larger of both lengths first, so the clearing below wipes all of the old name when
    // the record shrinks and all of the new room when it grows. The cut to newRec follows once the
    // name is in.
    root.resize(size_t(std::max(newRec, recLen)), 0);
    std::memset(root.data() + nameAt, 0, root.size() - size_t(nameAt));
    std::memcpy(root.data() + nameAt, name, len);
    root.resize(size_t(newRec));
    // Three stored numbers have to agree with the new layout: the name's offset, the record's
    // length and the block's length. A block of 500 whose root grows from 80 to 86 becomes 506; a
    // wrong sum would break the walk to the next dialogue.
    StoreU32(root.data(), size_t(DialSlotOffset(SLOT_ROOT_NAME) + DIALVALUE_VALUE), uint32_t(nameAt));
    StoreU16(root.data(), ITEMREC_LENGTH, uint16_t(newRec));
    StoreU32(root.data(), size_t(DialSlotOffset(SLOT_ROOT_LENGTH) + DIALVALUE_VALUE), uint32_t(blockLen + newRec - recLen));
    // Has to come before the resize, which overwrites these bytes.
    SaveUndoBytes(UNDO_GROUP_RESOURCE, UNDO_KIND_RESOURCES, recLen, newRec, gResDialogueRoot);
    ResizeResourceBlock(gResDialogueRoot, newRec, recLen, root.data());
    if (gOutOfMemoryFlag) return -1;
    MarkModified();
    // The block may have moved, which would leave gResDialogueRoot pointing at the old place.
    LoadCurrentDialogue();
    return 0;
}

namespace {

// Duplicates the current dialogue as one undo step; `rename` names the copy
// (0) or refuses (the copy taken back, the dialogue before current again).
template <typename Rename>
int32_t DuplicateCurrentDialogueWith(Rename rename) {
    if (!gResDialogueRoot) return -1;
    const int16_t kept = gResCurrentDialogue;
    // A copy outside the world's block, because the insert may move that block while the bytes are
    // still needed.
    const std::vector<uint8_t> copy(gResDialogueRoot, gResDialogueRoot + RootLength(gResDialogueRoot));
    BeginUndoStep();
    SaveCount();
    const int32_t at = AppendPoint();
    if (at < 0 || !InsertBlock(at, copy.data(), int32_t(copy.size()), true)) {
        if (at < 0) RollBackUndoStep(UNDO_GROUP_RESOURCE);
        return -1;
    }
    // The rename works on the current dialogue, so the copy has to be current before it runs.
    // Until then the copy bears the original's name.
    gResCurrentDialogue = int16_t(gResourceCount - 1);
    LoadCurrentDialogue();
    // The bytes the rename saves join the step opened above, so one undo removes both name and
    // copy. On a refusal the rollback also restores the count, which has to happen before the kept
    // dialogue is loaded again.
    if (rename() != 0) {
        RollBackUndoStep(UNDO_GROUP_RESOURCE);
        gResCurrentDialogue = kept;
        LoadCurrentDialogue();
        return -1;
    }
    RecordUndoStepHeader(0);
    MarkModified();
    return 0;
}

}  // namespace

int32_t DuplicateCurrentDialogueAs(const char* name) {
    return DuplicateCurrentDialogueWith([name] { return RenameCurrentDialogueTo(name); });
}

int32_t RenameCurrentDialogue() {
    if (!gResDialogueRoot) return -1;
    const char* old = DialogueBlockName(gResDialogueRoot);
    const int32_t recLen = LoadU16(gResDialogueRoot, ITEMREC_LENGTH);
    // The root record's copy, its name at the place the name dialog edits.
    std::vector<uint8_t> work(size_t(std::max(recLen, kRenameBlockSize)), 0);
    // The dialogue edits this copy and the name alone is read back, so whatever else stood from
    // offset 90 on may be overwritten here without harm to the real record.
    std::memcpy(work.data(), gResDialogueRoot, size_t(recLen));
    // Cleared before the name goes in: at most kDialNameMax characters are copied, so a zero is
    // left at the end.
    std::memset(work.data() + kRenameNameAt, 0, size_t(kRenameBlockSize - kRenameNameAt));
    if (old) std::memcpy(work.data() + kRenameNameAt, old, strnlen(old, kDialNameMax));
    const int32_t rootAt = int32_t(gResDialogueRoot - gWorldResourceBlock);
    std::string name;
    // The typed text stays in the work block, so after a refusal the dialogue opens again with it.
    for (;;) {
        uint32_t result;
        {
            // Its braces end the scope before the result is handled, so the alerts below run
            // without the work block as dialogue data.
            DialogueDataScope scope(work.data(), 0, int32_t(work.size()));
            result = uint32_t(RunDialogue(kNameDialogue));
        }
        if (result != RESULT_OK) {
            RefreshResourceEditor();
            return -1;
        }
        const char* typed = reinterpret_cast<const char*>(work.data() + kRenameNameAt);
        name.assign(typed, strnlen(typed, kDialNameMax));
        if (name.empty()) {
            AlertBox(Msg(MSG_RES_NAME_EMPTY), ALERT_ERROR, ALERT_BUTTONS_OK);
        } else if (FindOtherWorldDialogue(name.c_str(), rootAt) >= 0) {
            AlertBox(Msg(MSG_RES_NAME_IN_USE), ALERT_ERROR, ALERT_BUTTONS_OK);
        } else {
            break;
        }
    }
    // Runs its own checks on the name once more, and can still fail, for instance when memory runs
    // out.
    const int32_t r = RenameCurrentDialogueTo(name.c_str());
    RefreshResourceEditor();
    return r;
}

void DeleteCurrentDialogue() {
    if (!gResDialogueRoot || gResourceCount < 1) return;
    ClearSelection();
    BeginUndoStep();
    SaveCount();
    // Read before the resize, which removes the record that holds it.
    const int32_t len = RootLength(gResDialogueRoot);
    SaveUndoBytes(UNDO_GROUP_RESOURCE, UNDO_KIND_RESOURCES, len, 0, gResDialogueRoot);
    ResizeResourceBlock(gResDialogueRoot, 0, len, nullptr);
    if (gOutOfMemoryFlag) return;
    RecordUndoStepHeader(0);
    --gResourceCount;
    // Deleting the last of 3 dialogues, number 2, leaves a count of 2 and makes number 1 current.
    // Deleting one further forward keeps the number, which then belongs to the dialogue that
    // followed. With none left the number stays 0.
    if (gResCurrentDialogue >= gResourceCount && gResCurrentDialogue > 0) --gResCurrentDialogue;
    MarkModified();
    LoadCurrentDialogue();
}

// ---- import and export -------------------------------------------------------------------------------------
T_PICKENTRY* TakeResourceBlockForImport(const uint8_t* block, int32_t used) {
    // An import that was never merged is dropped here, so one import block at most is held.
    FreeImportBlock();
    T_RESOURCEFAULT fault{};
    if (!block || used < DIALRES_EMPTY_SIZE || VerifyResourceBlock(block, used, &fault) < 0) {
        // The message is set in both cases, but while a script is loading no alert interrupts it.
        gMessageText = Msg(MSG_RES_IMPORT_DAMAGED);
        if (!gLoadingFromScript) AlertBox(gMessageText, ALERT_ERROR, ALERT_BUTTONS_OK);
        return nullptr;
    }
    gResImportBlock = static_cast<uint8_t*>(AllocMemory(used));
    if (!gResImportBlock) {
        AlertBox(Msg(MSG_OUT_OF_MEMORY), ALERT_ERROR, ALERT_BUTTONS_OK);
        return nullptr;
    }
    // The caller keeps its own block and may free it at once, as LoadResourceFileForImport does.
    std::memcpy(gResImportBlock, block, size_t(used));
    gResImportBlockUsed = used;
    // A block without dialogues offers nothing to merge: its copy goes now.
    T_PICKENTRY* list = ListOf(gResImportBlock, gResImportBlockUsed);
    if (!list) FreeImportBlock();
    return list;
}

T_PICKENTRY* LoadResourceFileForImport(const char* path, int32_t ask) {
    // The world's block and its names stand aside while the file loads.
    uint8_t* const block = gWorldResourceBlock;
    const int32_t capacity = gWorldResourceBlockCapacity, used = gWorldResourceBlockUsed;
    const int16_t count = gResourceCount;
    const uint32_t dirty = gDirtyFlags & CHUNKBIT_RESOURCES;
    const std::string names[4] = {gComponentDir[COMP_WORLD_RESOURCES], gComponentName[COMP_WORLD_RESOURCES],
                                  gComponentSaveDir[COMP_WORLD_RESOURCES], gComponentSaveName[COMP_WORLD_RESOURCES]};
    // LoadResourcesFile delivers its result in the world's own variables. Emptying them first
    // leaves the world's bytes held by the saved pointer alone and makes the test for a loaded
    // block below meaningful.
    gWorldResourceBlock = nullptr;
    gWorldResourceBlockCapacity = gWorldResourceBlockUsed = 0;
    gResourceCount = 0;
    T_PICKENTRY* list = nullptr;
    if (LoadResourcesFile(path) == 0 && gWorldResourceBlock) {
        list = TakeResourceBlockForImport(gWorldResourceBlock, gWorldResourceBlockUsed);
        // This is the block just loaded, not the world's; the import works on its own copy by now.
        FreeMemory(gWorldResourceBlock);
    }
    gWorldResourceBlock = block;
    gWorldResourceBlockCapacity = capacity;
    gWorldResourceBlockUsed = used;
    gResourceCount = count;
    // Takes back the resource bit alone; the other bits stay as they are after the load.
    gDirtyFlags = (gDirtyFlags & ~CHUNKBIT_RESOURCES) | dirty;
    gComponentDir[COMP_WORLD_RESOURCES] = names[0];
    gComponentName[COMP_WORLD_RESOURCES] = names[1];
    gComponentSaveDir[COMP_WORLD_RESOURCES] = names[2];
    gComponentSaveName[COMP_WORLD_RESOURCES] = names[3];
    if (list && ask) {
        T_PICKENTRY* chosen = PickFromList(Msg(MSG_RES_IMPORT_PICK), list, 0, nullptr);
        // A cancelled pick ends in a null list with the import block still held. Passing that null
        // to MergeImportedResources releases it.
        if (!chosen) FreeMemory(list);
        list = chosen;
    }
    return list;
}

int32_t MergeImportedResources(T_PICKENTRY* list) {
    if (!list) {
        FreeImportBlock();
        return -1;
    }
    if (!gResImportBlock) return -1;
    if (!EnsureWorldResourceBlock()) {
        FreeMemory(list);
        FreeImportBlock();
        return -1;
    }
    // These offsets hold for the whole merge, since the import block itself is not changed.
    static int32_t importOffsets[kMostDialogues];
    const int32_t imported = std::min(ListDialogueBlocks(gResImportBlock, gResImportBlockUsed, importOffsets, kMostDialogues),
                                      kMostDialogues);
    // Names are set once every block is in: the world's block may move meanwhile.
    std::vector<int32_t> nameAt;
    bool first = true;
    for (T_PICKENTRY* e = list; e->text; ++e) {
        // One place per entry, even for those skipped, so that the second pass can match names to
        // entries by position.
        nameAt.push_back(-1);
        if (e->value < 0 || e->value >= imported) continue;
        const uint8_t* block = gResImportBlock + importOffsets[e->value];
        const int32_t len = RootLength(block);
        int32_t end = -1;
        // Counted afresh for each entry, because an insert shifts the end mark and may move the
        // block.
        const int32_t count = CountDialogueBlocks(gWorldResourceBlock, gWorldResourceBlockUsed, &end);
        if (end < 0) break;
        // The first dialogue added becomes current: with 5 in the world, numbered 0 to 4, it gets
        // number 5.
        if (first) gResCurrentDialogue = int16_t(count);
        first = false;
        static int32_t worldOffsets[kMostDialogues];
        // Listed again for each entry, so dialogues added earlier in this merge take part in the
        // comparison.
        const int32_t n = std::min(ListDialogueBlocks(gWorldResourceBlock, gWorldResourceBlockUsed, worldOffsets, kMostDialogues),
                                   kMostDialogues);
        int32_t same = -1;
        for (int32_t i = 0; i < n && same < 0; ++i)
            if (CompareDialogueBlocks(block, gWorldResourceBlock + worldOffsets[i])) same = worldOffsets[i];
        if (same >= 0) {
            // An identical dialogue is not added again; the entry gets the name of the one already
            // there.
            nameAt.back() = same;
            continue;
        }
        if (!InsertBlock(end, block, len, false)) break;
        // The new block now starts where the end mark stood, so end is its offset. If the new name
        // changes its length, the offsets noted before stay right, since this block is the last in
        // the chain.
        MakeDialogueNameUnique(end);
        gResourceCount = int16_t(count + 1);
        nameAt.back() = end;
    }
    // The loop above may have stopped early, so this one ends with the shorter of the two; entries
    // not reached keep their text.
    size_t k = 0;
    for (T_PICKENTRY* e = list; e->text && k < nameAt.size(); ++e, ++k)
        if (nameAt[k] >= 0) e->text = DialogueBlockName(gWorldResourceBlock + nameAt[k]);
    // ListOf took the entries' texts from this block, so the merged entries get their names from
    // the world's block first.
    FreeImportBlock();
    // The merge also serves callers outside the resource editor, where there is no selection or
    // view to renew.
    if (gEditorKind == EDITOR_RESOURCE) {
        ClearSelection();
        LoadCurrentDialogue();
        // The inserts above saved no undo bytes, so older steps no longer fit the block and are
        // dropped.
        ResetUndoJournal();
    }
    return 0;
}

uint8_t* BuildResourceBlockForExport(const T_PICKENTRY* list, int32_t* size) {
    *size = 0;
    static int32_t offsets[kMostDialogues];
    const int32_t n = std::min(ListDialogueBlocks(gWorldResourceBlock, gWorldResourceBlockUsed, offsets, kMostDialogues),
                               kMostDialogues);
    // The empty size covers the header and the end mark. This pass and the copying one skip the
    // same entries, which the assertion at the end relies on.
    int32_t total = DIALRES_EMPTY_SIZE;
    for (const T_PICKENTRY* e = list; e && e->text; ++e)
        if (e->value >= 0 && e->value < n) total += RootLength(gWorldResourceBlock + offsets[e->value]);
    auto* out = static_cast<uint8_t*>(AllocMemory(total));
    if (!out) {
        AlertBox(Msg(MSG_OUT_OF_MEMORY), ALERT_ERROR, ALERT_BUTTONS_OK);
        return nullptr;
    }
    std::memcpy(out, gDefaultResourceHeader, DIALRES_FIRST_BLOCK);
    int32_t at = DIALRES_FIRST_BLOCK;
    // Copies in the order of the list, not of the world's chain; a dialogue listed twice is
    // written twice.
    for (const T_PICKENTRY* e = list; e && e->text; ++e) {
        if (e->value < 0 || e->value >= n) continue;
        const uint8_t* b = gWorldResourceBlock + offsets[e->value];
        std::memcpy(out + at, b, size_t(RootLength(b)));
        at += RootLength(b);
    }
    StoreI16(out, size_t(at), kDialEndMark);
    // The 2 is the end mark just stored.
    assert(at + 2 == total);
    *size = total;
    return out;
}

// ---- the device-library services ---------------------------------------------------------------------------
int16_t AddResourceToWorld(const uint8_t* resource) {
    if (!resource) return -1;
    if (!gWorldResourceBlock) {
        if (!EnsureWorldResourceBlock()) return -1;
    }
    const int32_t at = AppendPoint();
    const int32_t len = RootLength(resource);
    if (at < 0 || DialogueBlockLength(resource, len) != len) return -1;
    if (!InsertBlock(at, resource, len, false)) return -1;
    MarkModified();
    return 0;
}

int16_t DeleteResourceByName(const char* name) {
    if (!name || !gWorldResourceBlock || gResourceCount < 1) return -1;
    uint8_t* root = FindResourceDialogue(name);
    // The search by name may find a dialogue outside the world's block, such as a system one. That
    // must not be cut out, so the address has to lie within the block.
    if (!root || root < gWorldResourceBlock || root >= gWorldResourceBlock + gWorldResourceBlockUsed) return -1;
    ResizeResourceBlock(root, 0, RootLength(root), nullptr);
    if (gOutOfMemoryFlag) return -1;
    --gResourceCount;
    return 0;
}

// The returned bytes are really the pick list. ResourceEditorSave takes the same pointer back,
// merges what it lists and frees it.
uint8_t* ResourceEditorImport(const char* path, int32_t flags) {
    return reinterpret_cast<uint8_t*>(LoadResourceFileForImport(path, flags));
}

uint8_t* ResourceEditorExport(const char* const* names, int32_t count, int32_t* size) {
    *size = 0;
    if (!names || count <= 0 || !gWorldResourceBlock) return nullptr;
    static int32_t offsets[kMostDialogues];
    const int32_t n = std::min(ListDialogueBlocks(gWorldResourceBlock, gWorldResourceBlockUsed, offsets, kMostDialogues),
                               kMostDialogues);
    std::vector<T_PICKENTRY> list;
    // The first dialogue with exactly this name is taken, upper and lower case counting as
    // different. Names not found are passed over; if none is found the result is null with size 0.
    for (int32_t k = 0; k < count; ++k)
        for (int32_t i = 0; i < n; ++i) {
            const char* name = DialogueBlockName(gWorldResourceBlock + offsets[i]);
            if (name && names[k] && std::strcmp(name, names[k]) == 0) {
                list.push_back({name, i, 0});
                break;
            }
        }
    if (list.empty()) return nullptr;
    // BuildResourceBlockForExport reads up to a null text, so the list needs this entry.
    list.push_back({nullptr, 0, 0});
    return BuildResourceBlockForExport(list.data(), size);
}

int32_t ResourceEditorMergeBlock(const uint8_t* block, int32_t used, char* renames, int32_t room) {
    T_RESOURCEFAULT fault{};
    // Checked here before the call below repeats the check, so that a damaged block gives -1
    // without the damaged-file message.
    if (!block || used < DIALRES_EMPTY_SIZE || VerifyResourceBlock(block, used, &fault) < 0) return -1;
    T_PICKENTRY* list = TakeResourceBlockForImport(block, used);
    if (!list) return -1;
    std::vector<std::string> before;
    // Copied as strings, because the merge replaces the entries' texts and frees the block they
    // came from.
    for (const T_PICKENTRY* e = list; e->text; ++e) before.emplace_back(e->text);
    if (MergeImportedResources(list) != 0) return -1;  // the list is freed
    int32_t texts = 0, at = 0;
    size_t k = 0;
    for (const T_PICKENTRY* e = list; e->text && k < before.size(); ++e, ++k) {
        const std::string after = e->text;
        // Each dialogue gives its old and new name, each with a terminator: "Menu" and "Menu2"
        // take 4 + 5 + 2 = 11 bytes. With a room of 20 a second such pair does not fit, and the
        // result is 2, the number of texts written. A pair is never split.
        const int32_t need = int32_t(before[k].size() + after.size() + 2);
        if (at + need > room) break;
        std::memcpy(renames + at, before[k].c_str(), before[k].size() + 1);
        at += int32_t(before[k].size() + 1);
        std::memcpy(renames + at, after.c_str(), after.size() + 1);
        at += int32_t(after.size() + 1);
        texts += 2;
    }
    FreeMemory(list);
    return texts;
}

int16_t ResourceEditorSave(uint8_t* list) {
    T_PICKENTRY* entries = reinterpret_cast<T_PICKENTRY*>(list);
    const int32_t r = MergeImportedResources(entries);
    FreeMemory(entries);
    return int16_t(r);
}

// ---- commands ------------------------------------------------------------------------------------------------
void ResourceCmd_OpenFile() {
    // Without dialogues there is nothing to save, so the bit is dropped before the file command
    // runs.
    if (gResourceCount == 0) gDirtyFlags &= ~CHUNKBIT_RESOURCES;
    if (FileCmd_LoadResources() != 0) {
        RefreshResourceEditor();
        return;
    }
    gResCurrentDialogue = 0;
    ClearSelection();
    LoadCurrentDialogue();
    // The steps recorded so far belong to the block that was just replaced.
    ResetUndoJournal();
    RefreshResourceEditor();
}

void ResourceCmd_SaveFileAs() { FileCmd_SaveResources(); }

void ResourceCmd_NewFile() {
    if (!gWorldResourceBlock) return;
    // Cancel leaves all as it is, OK saves before the block is emptied, and the remaining answer
    // goes on without saving.
    if (gDirtyFlags & CHUNKBIT_RESOURCES) {
        const uint32_t answer = AlertBox(Msg(MSG_SAVE_CHANGES), ALERT_WARNING, ALERT_BUTTONS_SAVE_DISCARD_CANCEL);
        if (answer == RESULT_CANCEL) return;
        if (answer == RESULT_OK) FileCmd_SaveResources();
    }
    // The bytes after the end mark are cleared, as a shrink leaves them.
    std::memset(gWorldResourceBlock + DIALRES_FIRST_BLOCK, 0, size_t(gWorldResourceBlockUsed - DIALRES_FIRST_BLOCK));
    // Set after the clearing, which needs the old size. The allocation stays, with the end mark
    // right behind the header as an empty chain.
    gWorldResourceBlockUsed = DIALRES_EMPTY_SIZE;
    StoreI16(gWorldResourceBlock, DIALRES_FIRST_BLOCK, kDialEndMark);
    gResourceCount = 0;
    gResCurrentDialogue = 0;
    ClearSelection();
    LoadCurrentDialogue();
}

void ResourceCmd_EditAsScript() {
    if (gResourceCount == 0) gDirtyFlags &= ~CHUNKBIT_RESOURCES;
    // The script may have replaced the whole block, so what follows treats it like a newly opened
    // file: first dialogue, no selection, no old undo steps.
    DispatchFunctionCode(kFunctionCodeFamily + FUNC_EDIT_RESOURCE_SCRIPT);
    gResCurrentDialogue = 0;
    ClearSelection();
    LoadCurrentDialogue();
    ResetUndoJournal();
    RefreshResourceEditor();
}

void ResourceCmd_Undo() {
    const int16_t kept = gResCurrentDialogue;
    UndoLastStep(kResourceUndoGroup);
    // Undoing the creation of a fourth dialogue brings the count back to 3 while number 3 was
    // shown, so number 2 is shown instead. The lower bound of 0 serves a block that has no
    // dialogues left.
    if (gResCurrentDialogue >= gResourceCount || kept >= gResourceCount) {
        gResCurrentDialogue = int16_t(std::max(gResourceCount - 1, 0));
        LoadCurrentDialogue();
    } else {
        // The undone step may have changed records of the current block.
        ClearSelection();
        LoadCurrentDialogue();
    }
}

void ResourceCmd_NextDialogue() {
    if (gResourceCount < 1) return;
    // Wraps around at the end: with 3 dialogues, 0, 1, 2 and then 0 again.
    // ResourceCmd_PreviousDialogue goes from 0 to 2.
    gResCurrentDialogue = int16_t(gResCurrentDialogue + 1 >= gResourceCount ? 0 : gResCurrentDialogue + 1);
    ClearSelection();
    LoadCurrentDialogue();
}

void ResourceCmd_PreviousDialogue() {
    if (gResourceCount < 1) return;
    gResCurrentDialogue = int16_t(gResCurrentDialogue <= 0 ? gResourceCount - 1 : gResCurrentDialogue - 1);
    ClearSelection();
    LoadCurrentDialogue();
}

void ResourceCmd_SelectDialogue() {
    T_PICKENTRY* list = BuildDialogueList(MSG_RES_SELECT_DIALOGUE, kPickFlags);
    if (!list) return;
    if (list[0].text) {
        gResCurrentDialogue = int16_t(list[0].value);
        ClearSelection();
        LoadCurrentDialogue();
    }
    FreeMemory(list);
}

void ResourceCmd_CreateDialogue() {
    // Zeroed, with one entry more than the loop fills, so the last one has a null text and ends
    // the list. It lives on the stack and, unlike the lists from ListOf, is not freed.
    T_PICKENTRY choices[kResTemplateCount] = {};
    for (int32_t i = 0; i < kResTemplateCount - 1; ++i) choices[i] = {Msg(MSG_RES_NEW_DIALOGUE_CHOICES + i), i + 1, 0};
    T_PICKENTRY* chosen = PickFromList(Msg(MSG_RES_NEW_DIALOGUE_PROMPT), choices, kPickFlags, nullptr);
    if (!chosen || !chosen[0].text) return;
    CreateDialogueFromTemplate(chosen[0].value);
}

void ResourceCmd_DeleteDialogue() { DeleteCurrentDialogue(); }

void ResourceCmd_RenameDialogue() {
    // RenameCurrentDialogue saves its bytes but opens no step, so this has to come first. The
    // duplicate command has no need of it, since DuplicateCurrentDialogueWith opens one.
    BeginUndoStep();
    // A cancelled rename leaves no step behind: Undo then takes back the change before it.
    if (RenameCurrentDialogue() != 0) {
        RollBackUndoStep(UNDO_GROUP_RESOURCE);
        return;
    }
    RecordUndoStepHeader(0);
}

// The name dialogue serves as the rename step, so cancelling it also takes the copy back.
void ResourceCmd_DuplicateDialogue() { DuplicateCurrentDialogueWith(RenameCurrentDialogue); }

void ResourceCmd_Import() {
    const char* path = ChooseResourceFile(MSG_RES_IMPORT_PROMPT, kImportFileTypes);
    if (!path) return;
    ClearSelection();
    T_PICKENTRY* list = LoadResourceFileForImport(path, 1);
    // Called even when the pick was cancelled and the list is null, because that call then
    // releases the import block.
    MergeImportedResources(list);
    FreeMemory(list);
}

void ResourceCmd_Export() {
    T_PICKENTRY* list = BuildDialogueList(MSG_RES_EXPORT_PICK, 0);
    if (!list) return;
    int32_t size = 0;
    // A list whose first entry has no text means that nothing was picked, and no file is asked
    // for.
    uint8_t* block = list[0].text ? BuildResourceBlockForExport(list, &size) : nullptr;
    if (block && size > 0) {
        if (const char* path = ChooseResourceFile(MSG_RES_EXPORT_PROMPT, kExportFileTypes))
            SaveChunkFile(path, block, size, "RESC", kReportInteractive);
    }
    LoadCurrentDialogue();
    FreeMemory(block);
    FreeMemory(list);
}
