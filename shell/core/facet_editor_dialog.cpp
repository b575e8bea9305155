#include "shell/core/facet_editor_dialog.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "editors/shape/facet_editor.h"
#include "editors/shape/facet_tree.h"
#include "editors/shape/shape_commands.h"
#include "editors/shape/shape_edit_buffer.h"
#include "editors/shape/shape_editor.h"
#include "editors/shape/shape_fragments.h"
#include "editors/shape/shape_views.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/device_library.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/undo.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/resources.h"
#include "engine/dialogue/run_dialogue.h"
#include "engine/shape/shape_index.h"
#include "engine/shell_services.h"
#include "shell/core/dialog_behaviour.h"
#include "shell/core/shell_state.h"

namespace {
// The object header's shape number.
constexpr int32_t kShapeNumberBytes = 2;
}  // namespace

const T_DLGTEMPLATE kFacetEditorTemplate = {
    IDD_FACET_EDITOR,
    "Facet Editor",
    240,
    260,
    8,
    "Sans Serif",
    {
        {T_CONTROLKIND::Static, IDC_FACET_TREE, "", 7, 7, 226, 180},
        {T_CONTROLKIND::CheckBox, IDC_FACET_HIDE_BACKFACES, "Hide Backface Highlights", 7, 192, 120, 10},
        {T_CONTROLKIND::PushButton, IDC_FACET_COPY_TO, "Co&py To...", 7, 206, 50, 14},
        {T_CONTROLKIND::PushButton, IDC_FACET_SELECT_ALL, "Select &All", 95, 206, 50, 14},
        {T_CONTROLKIND::PushButton, IDC_FACET_FLIP, "&Flip", 7, 239, 50, 14},
        {T_CONTROLKIND::PushButton, IDC_FACET_INVERT, "I&nvert", 95, 239, 50, 14},
        {T_CONTROLKIND::DefPushButton, IDOK, "Close", 183, 239, 50, 14},
    },
};

T_RECT32 gFacetEditorRect = {0, -0x8000, 0, 0};
bool (*gFacetEditorCtrlHeld)() = nullptr;
T_FACETWINDOWFACTORY gFacetEditorWindowFactory = nullptr;

namespace {

constexpr int32_t kNothing = -1;
constexpr uint8_t kCtrlModifier = 0x04;

std::unique_ptr<CEditSFacetDlg> sDialog;
std::unique_ptr<ModelessWindow> sWindow;

bool CtrlHeld() { return gFacetEditorCtrlHeld ? gFacetEditorCtrlHeld() : (gLastInputModifiers & kCtrlModifier) != 0; }

void ReallocSelectOrder() {
    gFacetSelectOrder.assign(size_t(HighestRowNumber()) + 4, -1);
    gFacetSelectOrderHead = -2;
}

void RedrawTree() {
    if (sDialog && sDialog->tree.redraw) sDialog->tree.redraw();
}

void DestroyWindow() {
    sWindow.reset();
    sDialog.reset();
    gFacetEditorState = 0;
}

// The tree's selection order chain becomes the shape editor's facet selection,
// which then runs from the oldest selected facet to the newest.
void PassSelection() {
    gFacetSelectionHead = -2;
    const int32_t highest = std::min<int32_t>(ShapeHighestFacetNumber(), kFacetSelectionSlots - 1);
    for (int32_t i = 0; i <= highest; ++i) gFacetSelection[i] = -1;
    int32_t guard = 0;
    for (int32_t n = gFacetSelectOrderHead; n >= 0 && size_t(n) < gFacetSelectOrder.size() && guard++ <= int32_t(gFacetSelectOrder.size());
         n = gFacetSelectOrder[size_t(n)]) {
        auto row = std::find_if(gFacetNodes.begin(), gFacetNodes.end(), [n](const T_FACETNODE& r) { return r.number == n; });
        if (row == gFacetNodes.end() || row->folder || n >= kFacetSelectionSlots) continue;
        gFacetSelection[n] = gFacetSelectionHead;
        gFacetSelectionHead = int16_t(n);
    }
}

bool Open() { return sDialog && sWindow && sWindow->Exists(); }

void OpenWindow(const char* name) {
    if (gFacetEditorState == 0) {
        FreeFacetRows();
        LoadFacetRows();
        MarkTexturedFacets();
        ReallocSelectOrder();
        ClearFacetRowSelection();
    }
    sDialog = std::make_unique<CEditSFacetDlg>();
    (void)name;
    sDialog->tree.MarkAreaStale();
    sDialog->tree.SetStyle(kFacetEditorStyle);
    sDialog->tree.pickColour = [](int32_t number) {
        if (sDialog) sDialog->PickFacetColour(number);
    };
    if (gFacetEditorWindowFactory) {
        sWindow = gFacetEditorWindowFactory(kFacetEditorTemplate, *sDialog);
    } else if (DialogRunner* runner = CurrentDialogRunner()) {
        sWindow = runner->CreateModeless(kFacetEditorTemplate, *sDialog);
    }
    if (!sWindow) {
        // Without a window nothing could end the engine's loop: the run ends at once.
        sDialog.reset();
        gDialogueResult = DLGRESULT_OK;
        return;
    }
    DialogControls& c = sWindow->Controls();
    if (gFacetEditorRect.top != -0x8000) c.SetWindowRect(gFacetEditorRect);
    const auto* data = static_cast<const uint8_t*>(gDialogueData);
    c.SetCheck(IDC_FACET_HIDE_BACKFACES, data && (data[4] & kFacetOrderHideBackfaces));
    gFacetEditorState = 0;
    gColourDialogFlag = 0;
    gEditorDialogWnd = reinterpret_cast<uintptr_t>(sWindow.get());
    sWindow->Show(true);
    RedrawTree();
    RedrawFacetShapeViews();
}

void Poll() {
    // After a pick: the facet under the pointer toggles its rows (alone unless Ctrl is held).
    if (gFacetEditorState == 1) {
        gFacetEditorState = 0;
        if (gPickedFacet > 0) {
            if (!CtrlHeld()) ClearFacetRowSelection();
            for (int32_t i = 0; i < int32_t(gFacetNodes.size()); ++i) {
                const T_FACETNODE& r = gFacetNodes[size_t(i)];
                if (r.folder || r.number != gPickedFacet) continue;
                SelectFacetRow(i, !r.selected);
                if (gFacetNodes[size_t(i)].selected && sDialog) {
                    const std::vector<int32_t> rows = sDialog->tree.VisibleRows();
                    auto at = std::find(rows.begin(), rows.end(), i);
                    const int32_t v = int32_t(at - rows.begin());
                    const int32_t top = sDialog->tree.Top(), page = sDialog->tree.PageRows();
                    if (at != rows.end() && (v < top || v >= top + page)) sDialog->tree.ScrollTo(v - page / 2);
                }
            }
            RedrawTree();
            RedrawFacetShapeViews();
        }
    }
    if (gFacetEditorState == 2) {
        gFacetEditorState = 0;
        RedrawFacetShapeViews();
        gDialogueResult = 1;
    }
    if (sDialog) {
        FacetTreeView& t = sDialog->tree;
        if (gFacetTreeAutoScroll == -1 && t.Top() > 0) t.ScrollTo(t.Top() - 1), RedrawTree();
        if (gFacetTreeAutoScroll == 1 && t.Top() < t.ScrollMax()) t.ScrollTo(t.Top() + 1), RedrawTree();
    }
    if (gDialogueResult == 0) gDialogueResult = kNothing;
    PumpMessages();
    if (sDialog && sDialog->closed) {
        DestroyWindow();
        return;
    }
    if (gMouseState && (gMouseState->buttons & POINTER_BUTTONS)) {
        while (gMouseState->buttons & POINTER_BUTTONS)
            if (!PumpMessages()) break;
        gDialogueResult = kFacetEditorPickResult;
        gFacetEditorState = 1;
    }
}

void LaunchFacetEditor(const char* name) {
    if (sDialog && sDialog->closed) {
        // Closed during a pump outside this launcher: the run ends now.
        DestroyWindow();
        gDialogueResult = DLGRESULT_OK;
        PassSelection();
        return;
    }
    if (!gEditorDialogWnd || !Open()) {
        if (sDialog || sWindow) DestroyWindow();
        OpenWindow(name);
    } else {
        Poll();
    }
    PassSelection();
}

std::unique_ptr<BridgeDialog> MakeFacetEditor(const char*) { return std::make_unique<CEditSFacetDlg>(); }

}  // namespace

// ---- the dialog ------------------------------------------------------------------------------------

void CEditSFacetDlg::OnInit(DialogControls& c) {
    c.Enable(IDC_FACET_COPY_TO, ShapeCommandAvailable(uint32_t(kSelectShapeCommand)));
}

bool CEditSFacetDlg::OnCommand(DialogControls& c, int32_t id, int32_t*) {
    switch (id) {
        case IDOK:
        case IDCANCEL:
            Close(c);
            return true;
        case IDC_FACET_FLIP:
            Flip();
            break;
        case IDC_FACET_HIDE_BACKFACES:
            gDialogueResult = kFacetEditorFrontOnlyResult;
            break;
        case IDC_FACET_COPY_TO:
            CopyToShape(c);
            return closed;
        case IDC_FACET_SELECT_ALL:
            ClearFacetRowSelection();
            for (int32_t i = 0; i < int32_t(gFacetNodes.size()); ++i) SelectFacetRow(i, true);
            gFacetEditorState = 2;
            RedrawTree();
            break;
        case IDC_FACET_INVERT:
            for (int32_t i = 0; i < int32_t(gFacetNodes.size()); ++i) SelectFacetRow(i, !gFacetNodes[size_t(i)].selected);
            gFacetEditorState = 2;
            RedrawTree();
            break;
        case IDM_FACET_MESH_GROUP:
        case IDM_FACET_LIT:
        case IDM_FACET_MESH:
        case IDM_FACET_ASSOCIATE:
        case IDM_FACET_DELETE:
        case IDM_FACET_CUT:
        case IDM_FACET_PASTE:
        case IDM_FACET_PASTE_IN_ORDER:
            tree.Command(id, false);
            break;
        default:
            break;
    }
    return false;
}

void CEditSFacetDlg::Close(DialogControls& c) {
    gFacetEditorRect = c.WindowRect();
    IndexCurrentShapeSections();
    gDialogueResult = DLGRESULT_OK;
    gEditorDialogWnd = 0;
    ClearFacetRowSelection();
    gFacetSelectOrder.clear();
    gFacetEditorState = 0;
    closed = true;
}

void CEditSFacetDlg::Flip() {
    gFacetEditorState = 7;
    FlipSelected();
    StoreFacetRows();
    RedrawFacetShapeViews();
    RedrawTree();
}

int32_t CEditSFacetDlg::PickFacetColour(int32_t number) {
    auto row = std::find_if(gFacetNodes.begin(), gFacetNodes.end(), [number](const T_FACETNODE& r) {
        return !r.folder && (number >= 0 ? r.number == number : r.selected != 0);
    });
    if (row == gFacetNodes.end()) return 0;
    const T_BRIDGEROW* served = FindBridgeRow("EDIT_SETCOL");
    if (!served || !BridgeRowServed(*served)) {
        AlertBox("\"Select Color\" is not available in this version.", ALERT_INFO, ALERT_BUTTONS_OK);
        return 0;
    }
    uint8_t colour[1] = {row->colour};
    const std::string keptName = gEditorDialogName;
    const uintptr_t window = gEditorDialogWnd;
    gEditorDialogWnd = 0;
    int32_t result = 0;
    {
        DialogueDataScope scope(colour, 0, 1);
        ChainNextDialogue();
        if (sWindow) sWindow->Show(false);
        if (uint32_t(RunDialogue("EDIT_SETCOL")) == RESULT_OK) {
            WriteFacetColour(number, colour[0]);
            result = 1;
        }
    }
    gEditorDialogWnd = window;
    std::snprintf(gEditorDialogName, kEditorDialogNameSize, "%s", keptName.c_str());
    if (sWindow) sWindow->Show(true);
    RedrawTree();
    RedrawFacetShapeViews();
    return result;
}

void CEditSFacetDlg::CopyToShape(DialogControls&) {
    CommitShapeEditBuffer();
    IndexCurrentShapeSections();
    const int32_t cells = ShapeCellCount();
    const uintptr_t window = gEditorDialogWnd;
    gEditorDialogWnd = 1;
    uint8_t* fragment = CopySelectedFacets();
    if (!fragment) {
        gEditorDialogWnd = window;
        return;
    }
    ChainNextDialogue();
    const int16_t oldShape = LoadI16(gShapeEditObject, OBJ_SHAPE);
    DispatchShapeCommand(uint32_t(kSelectShapeCommand));
    if (ShapeCellCount() == cells) {
        if (LoadI16(gShapeEditObject, OBJ_SHAPE) != oldShape) {
            BeginUndoStep();
            PasteShapeFragment(fragment);
            RecordUndoStepHeader(kCopyToUndoStep);
            IndexCurrentShapeSections();
        }
        FreeMemory(fragment);
        ReallocSelectOrder();
        gEditorDialogWnd = 0;
        gFacetEditorState = 0;
        closed = true;
        return;
    }
    FreeMemory(fragment);
    AlertBox(kCellsDifferAlert, ALERT_ERROR, ALERT_BUTTONS_OK);
    // The return to the original shape joins the facet editor's step, as
    // the change of shape it takes back did.
    SaveUndoBytes(UNDO_GROUP_SHAPE, UNDO_KIND_ADDRESS, kShapeNumberBytes, kShapeNumberBytes, gShapeEditObject + OBJ_SHAPE);
    if (gShapeOriginalObject)
        SaveUndoBytes(UNDO_GROUP_SHAPE, UNDO_KIND_ADDRESS, kShapeNumberBytes, kShapeNumberBytes,
                      gShapeOriginalObject + OBJ_SHAPE);
    SaveUndoBytes(UNDO_GROUP_SHAPE, UNDO_KIND_ADDRESS, sizeof gShapeEditNumber, sizeof gShapeEditNumber,
                  reinterpret_cast<uint8_t*>(&gShapeEditNumber));
    SaveUndoBytes(UNDO_GROUP_SHAPE, UNDO_KIND_ADDRESS, sizeof gShapeStoredLength, sizeof gShapeStoredLength,
                  reinterpret_cast<uint8_t*>(&gShapeStoredLength));
    StoreI16(gShapeEditObject, OBJ_SHAPE, oldShape);
    if (gShapeOriginalObject) StoreI16(gShapeOriginalObject, OBJ_SHAPE, oldShape);
    CopyShapeToEditBuffer(1);
    FitShapeViewsToObject();
    DispatchShapeCommand(uint32_t(kShowAllPointsCommand));
    gEditorDialogWnd = window;
}

T_PIXELRECT CEditSFacetDlg::Layout(int32_t id, int32_t w, int32_t h, int32_t b, int32_t bh, int32_t scrollWidth) {
    w = std::max(w, 3 * b + 20);
    h = std::max(h, 300);
    switch (id) {
        case IDC_FACET_TREE: {
            int32_t tw = w - scrollWidth - 15;
            if (tw & 1) ++tw;
            return {10, 10, tw + scrollWidth, h - 3 * bh - 40};
        }
        case IDOK: return {w - 10 - b, h - 10 - bh, b, bh};
        case IDC_FACET_INVERT: return {(w - b) / 2, h - 10 - bh, b, bh};
        case IDC_FACET_FLIP: return {10, h - 10 - bh, b, bh};
        case IDC_FACET_SELECT_ALL: return {(w - b) / 2, h - 2 * bh - 20, b, bh};
        case IDC_FACET_COPY_TO: return {10, h - 2 * bh - 20, b, bh};
        case IDC_FACET_HIDE_BACKFACES: return {10, h - 3 * bh - 28, 2 * b, bh};
        default: return {0, 0, 0, 0};
    }
}

CEditSFacetDlg* OpenFacetEditor() { return Open() ? sDialog.get() : nullptr; }
ModelessWindow* OpenFacetEditorWindow() { return Open() ? sWindow.get() : nullptr; }
void CloseFacetEditorWindow() { DestroyWindow(); }

void RegisterFacetEditorDialog() {
    RegisterBridgeDialog({"CEditSFacetDlg", &kFacetEditorTemplate, MakeFacetEditor, LaunchFacetEditor});
}
