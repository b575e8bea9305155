#include "editors/shape/shape_file_commands.h"

#include <cstring>
#include <string>

#include "editors/common/common_commands.h"
#include "editors/shape/shape_edit_buffer.h"
#include "editors/shape/shape_editor.h"
#include "editors/shape/shape_point_commands.h"
#include "editors/shape/shape_views.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/events.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/core/undo.h"
#include "engine/core/world_db.h"
#include "engine/run/beholder.h"
#include "engine/shape/shape_exchange.h"
#include "engine/shape/shape_index.h"
#include "engine/shape_editor_services.h"
#include "engine/shell_services.h"
#include "engine/storage/chunk_file.h"
#include "engine/storage/file_commands.h"
#include "engine/storage/whole_file.h"
#include "engine/world_editor_services.h"
#include "platform/paths.h"

namespace {

// The shape file as a script: the function slot a script editor fills.
constexpr uint32_t kFuncEditShapeScript = 339;
// File selector kinds: a shape selection is saved as a shape file and may be
// read from shape files, worlds and containers.
constexpr uint32_t kSelectionSaveTypes = FILETYPE_ALL | FILETYPE_SHAPE;
constexpr uint32_t kSelectionLoadTypes = FILETYPE_ALL | FILETYPE_WORLD_FILES | FILETYPE_SHAPE;
constexpr const char* kShapeFileExtension = ".SHP";
// The member separators of containers and script containers in a folder name.
constexpr const char* kMemberSeparators[] = {".KMX", ".YVJ"};
constexpr size_t kSeparatorExtensionLength = 4;

int32_t EditedShapeNumber() { return gSelectedObject ? LoadI16(gSelectedObject, OBJ_SHAPE) : 0; }

void CommitWhenModified() {
    if (gShapeEditModified) CommitShapeEditBuffer();
    IndexShapeBlock();
}

// The chunk's used length as the editor last accounted for it. The stamp
// offset in the header already moves with every insertion before it.
void MarkChunkLength() { gShapeChunkLengthMark = gShapeBlockUsed; }

// No shape asked for after AroundTheEditor: the entry's own choice stands.
constexpr int32_t kEntryChoosesShape = -2;

// Leaves the editor (the edit copy goes out of the world, the world's own
// option bits, background and view type come back), runs `work`, and enters
// again on the shape `work` returns when the chunk has it (else the entry's
// choice). When the editor cannot come back, the Beholder runs.
template <typename Work>
void AroundTheEditor(Work work) {
    gShapeEditorExitCode = MODE_SHAPE_EDITOR;  // the screens stay as they are
    ExitShapeEditor();
    const int32_t shape = work();
    if (EnterShapeEditor() != 0) {
        gShapeEditorExitCode = MODE_BEHOLDER;
        return;
    }
    IndexShapeBlock();
    if (shape != kEntryChoosesShape && shape != EditedShapeNumber() && shape >= -1 && shape <= kMaxShapeNumber && gShapeRecordTable[shape + 1]) {
        StoreI16(gSelectedObject, OBJ_SHAPE, int16_t(shape));
        StoreI32(gSelectedObject, OBJ_CHILD, 0);
        CopyShapeToEditBuffer(0);
        FitShapeViewsToObject();
        ShowAllPoints();
    }
    gShapeMarkedCell = 0;
    MarkChunkLength();
}

// The folder the selection's file dialogs start in: the shape file's own,
// cut before a container member.
std::string SelectionFolder() {
    std::string folder = gComponentDir[COMP_SHAPES];
    for (const char* sep : kMemberSeparators) {
        const size_t at = FindMemberSeparator(folder, sep);
        if (at == std::string::npos) continue;
        std::string name;
        SplitPathUpper(folder.substr(0, at + kSeparatorExtensionLength).c_str(), &folder, &name);
        break;
    }
    return folder;
}

// A world save through `function`: the editor comes back on the same shape.
void RunWorldFunction(uint32_t function) {
    const int32_t shape = EditedShapeNumber();
    AroundTheEditor([function, shape] {
        DispatchFunctionCode(FunctionCode(function));
        return shape;
    });
}

}  // namespace

void OpenShapeFileCmd() {
    CommitWhenModified();
    // The shape file opened is shown from its shape 0; a cancelled open keeps the shape.
    const int32_t shape = EditedShapeNumber();
    AroundTheEditor([shape] { return FileCmd_LoadShapes() == 0 ? 0 : shape; });
}

void SaveShapeFileCmd() {
    CommitWhenModified();
    CopyShapeToEditBuffer(0);
    MarkChunkLength();
    FileCmd_SaveShapes();
    RedrawShapeEditor(1);
}

void NewShapeFileCmd() {
    CommitWhenModified();
    ClearPointSelection();
    const int32_t shape = EditedShapeNumber();
    AroundTheEditor([shape] { return FileCmd_NewShapes() == 0 ? 0 : shape; });
}

void SaveShapeSelection() {
    CommitWhenModified();
    uint8_t* list = BuildShapeList(Msg(MSG_CHOOSE_SHAPES_TO_SAVE), 0, EditedShapeNumber());
    if (!list) return;
    const int32_t chosen = ShapeListCount(list);
    if (chosen == 0) {
        FreeMemory(list);
        return;
    }
    // Shape -1 leads a shape file: a chosen -1 moves to the front, otherwise
    // one under its default name is put there (the list has room for it).
    int32_t minusOne = -1;
    for (int32_t e = 0; e < chosen; ++e)
        if (ShapeListNumber(list, e) == -1) minusOne = e;
    uint8_t entry[kShapeListEntrySize];
    // The list's names are engine references: the default name is copied into engine memory.
    char* defaultName = nullptr;
    if (minusOne >= 0) {
        std::memcpy(entry, list + minusOne * kShapeListEntrySize, kShapeListEntrySize);
        std::memmove(list + kShapeListEntrySize, list, size_t(minusOne) * kShapeListEntrySize);
        std::memcpy(list, entry, kShapeListEntrySize);
    } else {
        const std::string name = Msg(MSG_SHAPE_FIRST_DEFAULT_NAME);
        defaultName = static_cast<char*>(AllocMemory(int32_t(name.size() + 1)));
        if (!defaultName) {
            AlertBox(Msg(MSG_OUT_OF_MEMORY), ALERT_ERROR, ALERT_BUTTONS_OK);
            FreeMemory(list);
            return;
        }
        std::memcpy(defaultName, name.c_str(), name.size() + 1);
        std::memmove(list + kShapeListEntrySize, list, size_t(chosen + 1) * kShapeListEntrySize);
        SetShapeListEntry(list, 0, defaultName, -1, 0);
    }
    int32_t length = 0;
    uint8_t* block = BuildShapeBlockForExport(list, &length);
    FreeMemory(list);
    if (defaultName) FreeMemory(defaultName);
    if (!block) return;
    const std::string folder = SelectionFolder() + Msg(MSG_SHAPE_WILDCARD);
    const char* picked =
        SelectFile(folder.c_str(), Msg(MSG_SHAPE_SELECTION_NAME), Msg(MSG_SAVE_SELECTION_TITLE), kSelectionSaveTypes);
    if (picked && *picked) {
        std::string path = picked;
        if (path.find('.') == std::string::npos) path += kShapeFileExtension;
        char located[1024];
        if (LocateFileCreate(path.c_str(), located, sizeof located))
            SaveChunkFile(located, block, length, "SHAP", 1);
    }
    FreeMemory(block);
    CopyShapeToEditBuffer(0);
    RedrawShapeEditor(1);
}

void LoadShapeSelection() {
    if (CheckUndoRoom(-1) == 0) return;
    CommitWhenModified();
    const int32_t kind = ChunkKindIndex("SHAP");
    const int32_t access = kind >= 0 ? gChunkAccessFlags[kind] : 0;
    const std::string folder = SelectionFolder() + Msg(MSG_SHAPE_WILDCARD);
    const char* picked =
        SelectFile(folder.c_str(), Msg(MSG_SHAPE_SELECTION_NAME), Msg(MSG_LOAD_SELECTION_TITLE), kSelectionLoadTypes);
    char located[1024];
    const bool found = picked && *picked && LocateFileShort(picked, located, sizeof located);
    if (found) {
        if (uint8_t* list = LoadShapeChunkFile(located, 1)) {
            if ((MergeLoadedShapes(list) & 0xFFFF) == 0 && ShapeListName(list, 0) != nullptr)
                StoreI16(gSelectedObject, OBJ_SHAPE, int16_t(ShapeListNumber(list, 0)));
            FreeMemory(list);
            gDirtyFlags |= CHUNKBIT_SHAPES;
        }
    }
    if (kind >= 0) gChunkAccessFlags[kind] |= access;
    if (kind >= 0 && (gChunkAccessFlags[kind] & kChunkAccessNoEdit)) {
        // The editor is left and entered again, which then refuses.
        gShapeEditorExitCode = MODE_SHAPE_EDITOR;
    } else {
        IndexShapeBlock();
        StoreI32(gSelectedObject, OBJ_CHILD, 0);
        CopyShapeToEditBuffer(0);
        FitShapeViewsToObject();
        ShowAllPoints();
        gShapeMarkedCell = 0;
    }
    ResetUndoJournal();
    MarkChunkLength();
    if (gShapeEditorExitCode == MODE_SHAPE_EDITOR) return;
    ShowShapeStatusMessage(nullptr, 0);
    RedrawShapeEditor(1);
}

void ShapeCmd_OpenWorld() {
    CommitWhenModified();
    AroundTheEditor([] {
        DispatchFunctionCode(FunctionCode(FUNC_OPEN_WORLD));
        return kEntryChoosesShape;
    });
}

void ShapeCmd_SaveWorld() {
    CommitWhenModified();
    CopyShapeToEditBuffer(0);
    RunWorldFunction(FUNC_SAVE_WORLD);
}

void ShapeCmd_SaveWorldAs() {
    CommitWhenModified();
    CopyShapeToEditBuffer(0);
    RunWorldFunction(FUNC_SAVE_WORLD_AS);
}

void ShapeCmd_NewWorld() {
    CommitWhenModified();
    AroundTheEditor([] {
        NewWorldFromList();
        return kEntryChoosesShape;
    });
}

bool ShapeScriptEditorPresent() { return gFunctionTable[kFuncEditShapeScript] != DoNothing; }

void ShapeCmd_EditShapeScript() {
    if (!ShapeScriptEditorPresent()) {
        if (!gShapeScriptMode) ShowNotAvailable(kShapeEditorName, "edit the shape file as a script file");
        return;
    }
    if (CheckUndoRoom(-1) == 0) return;
    CommitWhenModified();
    DispatchFunctionCode(FunctionCode(kFuncEditShapeScript));
    AroundTheEditor([] { return 0; });
}
