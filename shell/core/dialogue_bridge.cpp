#include "shell/core/dialogue_bridge.h"

#include <cassert>
#include <cstring>
#include <vector>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/dialogue/pick_lists.h"
#include "engine/dialogue/resources.h"
#include "engine/shell_services.h"
#include "platform/clock.h"
#include "shell/core/alert_box.h"
#include "shell/core/dialog_behaviour.h"
#include "shell/core/dxf_dialogs.h"
#include "shell/core/motion_dialogs.h"
#include "shell/core/polled_launchers.h"
#include "shell/core/shell_state.h"
#include "shell/core/summary_dialog.h"
#include "shell/core/view_step.h"

char gEditorDialogName[kEditorDialogNameSize];
int32_t gAutosoundPurgeUnused = 1;

namespace {

// The program output window's dialogue, and its refresh (the name the
// engine runs it by once it is up).
constexpr const char* kKplPrintDialogue = "KPL_PRINT";
constexpr const char* kKplPrintRefreshDialogue = "~KPL_PRINT";


std::vector<T_BRIDGEDIALOG>& Dialogs() {
    static std::vector<T_BRIDGEDIALOG> dialogs;
    return dialogs;
}

// The run-time viewer shows its timings window: input is then not flushed
// around the second table's launchers.
bool ViewerShowsTimings() { return gEditorKind == EDITOR_BEHOLDER && (gWorldConfigFlags & kConfigFlagShowTimings); }

// The input a dialog launch flushes was meant for the window the dialog
// takes the keyboard from. The program output window shows beside the view
// without taking it, and a world that prints does so at every frame: the
// world's keys are its own and are kept.
bool LeavesTheKeyboard(const char* name) {
    return name && (std::strcmp(name, kKplPrintDialogue) == 0 || std::strcmp(name, kKplPrintRefreshDialogue) == 0);
}

// Input is flushed around a launch unless the viewer shows its timings or
// the window leaves the keyboard where it is.
bool FlushesInput(const char* name) { return !ViewerShowsTimings() && !LeavesTheKeyboard(name); }

int32_t HandOutResult(int32_t* result) {
    if (result) *result = gDialogueResult;
    gDialogueResult = 0;
    return 1;
}

// Served, with nothing to answer; the result word stays as it is.
int32_t NoResult(int32_t* result) {
    if (result) *result = 0;
    return 1;
}

const T_BRIDGEROW* FindInTable(const T_BRIDGEROW* table, int rows, const char* name) {
    for (int i = 0; i < rows; ++i)
        if (std::strcmp(table[i].name, name) == 0) return &table[i];
    return nullptr;
}

bool Buildable(const char* className) {
    const T_BRIDGEDIALOG* d = FindBridgeDialog(className);
    return d && d->tmpl && d->make;
}

// A new dialog of the class for one run of `name`.
std::unique_ptr<BridgeDialog> MakeDialog(const char* className, const char* name) {
    const T_BRIDGEDIALOG* d = FindBridgeDialog(className);
    assert(d && d->make);
    return d->make(name);
}

// Runs a dialog of the class modally: its end code, -1 when it cannot be shown.
int32_t RunDialog(const char* className, BridgeDialog& dialog) {
    const T_BRIDGEDIALOG* d = FindBridgeDialog(className);
    DialogRunner* runner = CurrentDialogRunner();
    if (!d || !runner) return -1;
    return runner->RunModal(*d->tmpl, dialog);
}

uint8_t* DataBlock() { return static_cast<uint8_t*>(gDialogueData); }

// The image editor's left and right colour indices in its tool-box data block.
constexpr int32_t kSwatchLeftColour = 40;
constexpr int32_t kSwatchRightColour = 41;

// ---- launchers ----------------------------------------------------------------------------------

// The engine menus and the modes' bars of the main frame. The tool bars show
// as the user left them (the layout waits for the next idle pass); a status
// bar shows at once.
void LaunchFrame(const T_BRIDGEROW&, const char* name) {
    ViewFrame* f = CurrentViewFrame();
    if (!f) return;
    const std::string n = name;
    if (n.size() == 11 && n.compare(6, 5, "_MAIN") == 0) {
        f->PutUpEngineMenu(name);
        return;
    }
    struct Bar {
        const char* name;
        int32_t id;
        bool tools;
    };
    static const Bar kBars[] = {
        {"MENU_W_TOOLS", BAR_WORLD_TOOLS, true},        {"MENU_S_TOOLS", BAR_SHAPE_TOOLS, true},
        {"MENU_N_TOOLS", BAR_SOUND_TOOLS, true},        {"MENU_P_TOOLS", BAR_IMAGE_TOOLS, true},
        {"MENU_E_TOOLS", BAR_RESOURCE_TOOLS, true},     {"MENU_W_STATUS", BAR_WORLD_STATUS, false},
        {"MENU_S_STATUS", BAR_SHAPE_STATUS, false},     {"MENU_P_STATUS", BAR_IMAGE_STATUS, false},
        {"MENU_N_STATUS", BAR_SOUND_STATUS, false},     {"MENU_L_STATUS", BAR_LAYOUT_STATUS, false},
        {"MENU_E_STATUS", BAR_RESOURCE_STATUS, false},
    };
    for (const Bar& b : kBars) {
        if (n != b.name) continue;
        if (b.id == BAR_IMAGE_TOOLS) {
            // The swatch shows the image editor's left and right colours.
            const uint8_t* block = DataBlock();
            bool reached = block && gDialogueDataReachOf == block && gDialogueDataAfter > kSwatchRightColour;
            f->SetSwatchSources(reached ? block + kSwatchLeftColour : nullptr,
                                reached ? block + kSwatchRightColour : nullptr);
        }
        if (b.tools) {
            f->Memory().RestoreToolBar(*f, b.id, true);
        } else {
            f->SetStatusBlock(b.id, DataBlock());
            f->ShowBar(b.id, true, false);
        }
        return;
    }
}

// Rows whose launcher comes with their dialog.
void LaunchOwnDialog(const T_BRIDGEROW& row, const char* name) { FindBridgeDialog(row.dialogClass)->launch(name); }

// A name dialog's 32-byte field in the data block: where it stands, how many
// characters the dialog shows and gives back, and whether an unchanged name
// answers Cancel.
struct T_NAMEFIELD {
    int32_t offset;
    int32_t kept;
    bool unchangedCancels;
};
constexpr int32_t kNameFieldSize = 32;

// OK writes the typed text back zero-filled (an empty one too), without a
// terminator when the name fills the field.
void LaunchName(const T_NAMEFIELD& f, const T_BRIDGEROW& row, const char* name) {
    gDialogueResult = DLGRESULT_CANCEL;
    uint8_t* data = DataBlock();
    if (!data) return;
    char* field = reinterpret_cast<char*>(data + f.offset);
    std::unique_ptr<BridgeDialog> dialog = MakeDialog(row.dialogClass, name);
    dialog->nameText.assign(field, strnlen(field, size_t(f.kept)));
    if (RunDialog(row.dialogClass, *dialog) != IDOK) return;
    const std::string text = dialog->nameText.substr(0, size_t(f.kept));
    if (f.unchangedCancels && std::strncmp(text.c_str(), field, kNameFieldSize) == 0) return;
    std::memset(field, 0, kNameFieldSize);
    std::memcpy(field, text.data(), text.size());
    gDialogueResult = DLGRESULT_OK;
}

// The shape's name: the data block holds the name (NUL-terminated).
void LaunchShapeName(const T_BRIDGEROW& row, const char* name) { LaunchName({0, kNameFieldSize - 1, false}, row, name); }

// The common modal form.
void LaunchModal(const T_BRIDGEROW& row, const char* name) {
    if (row.kind != T_BRIDGEKIND::ModalOwn) gDialogueResult = DLGRESULT_CANCEL;
    std::unique_ptr<BridgeDialog> dialog = MakeDialog(row.dialogClass, name);
    const int32_t code = RunDialog(row.dialogClass, *dialog);
    if (row.kind == T_BRIDGEKIND::ModalOk && code == IDOK) gDialogueResult = DLGRESULT_OK;
}

// The object's name: the field is rewritten only for a changed name; an
// unchanged name is a cancel.
void LaunchObjectName(const T_BRIDGEROW& row, const char* name) {
    static_assert(kObjectNameSize == kNameFieldSize);
    LaunchName({OBJNAME_FIELD, kObjectNameSize, true}, row, name);
}

// The single-choice object list; "pick in the view" makes the view the open
// tool window until the engine has taken the pick.
void RunPickObject(const char* name) {
    std::unique_ptr<BridgeDialog> dialog = MakeDialog("CEditWPickObjDlg", name);
    if (RunDialog("CEditWPickObjDlg", *dialog) == int32_t(kPickInView)) gEditorDialogWnd = gViewWnd;
}

void LaunchPickObject(const T_BRIDGEROW&, const char* name) {
    if (uint8_t* data = DataBlock()) data[PICKLIST_SINGLE] = 1;
    RunPickObject(name);
}

// EDIT_SHAPELIST, EDIT_PICKLIST (own result) and EDIT_PICKSPR (preset cancel):
// the single-choice list when the data block asks for it, else the multiple-choice one.
void LaunchPickList(const T_BRIDGEROW& row, const char* name) {
    if (row.kind == T_BRIDGEKIND::ModalSpecial) gDialogueResult = DLGRESULT_CANCEL;
    const uint8_t* data = DataBlock();
    if (data && (data[PICKLIST_SINGLE] & 1)) {
        RunPickObject(name);
        return;
    }
    std::unique_ptr<BridgeDialog> dialog = MakeDialog("CEditWPickMultiDlg", name);
    RunDialog("CEditWPickMultiDlg", *dialog);
}

// One dialog object for the run, shown again on every request.
void LaunchInitialPosition(const T_BRIDGEROW& row, const char* name) {
    static std::unique_ptr<BridgeDialog> sDialog;
    if (!sDialog) sDialog = MakeDialog(row.dialogClass, name);
    RunDialog(row.dialogClass, *sDialog);
}

// EDIT_W_HELP edits the data block itself; ALERT_HELP shows a copy of the
// text (room for twice its length plus one byte) that is freed afterwards.
void LaunchWorldInfo(const T_BRIDGEROW& row, const char* name) {
    std::unique_ptr<BridgeDialog> dialog = MakeDialog(row.dialogClass, name);
    const char* text = static_cast<const char*>(gDialogueData);
    if (std::strcmp(name, "EDIT_W_HELP") == 0 || !text) {
        RunDialog(row.dialogClass, *dialog);
        return;
    }
    const size_t length = std::strlen(text);
    if (length > size_t(INT32_MAX / 2 - 1)) return;
    const int32_t size = int32_t(2 * length + 1);
    auto* copy = static_cast<char*>(AllocMemory(size));
    if (!copy) return;
    std::memcpy(copy, text, length + 1);
    {
        DialogueDataScope scope(copy, 0, size);
        RunDialog(row.dialogClass, *dialog);
    }
    FreeMemory(copy);
}

// EDIT_LIGHTOPTS (two checks) and EDIT_LIGHTOPTS2 (four) on the low bits of byte 0.
void LaunchColourAttributes(const T_BRIDGEROW& row, const char* name) {
    gDialogueResult = DLGRESULT_CANCEL;
    uint8_t* data = DataBlock();
    if (!data) return;
    const int count = std::strcmp(name, "EDIT_LIGHTOPTS2") == 0 ? 4 : 2;
    std::unique_ptr<BridgeDialog> dialog = MakeDialog(row.dialogClass, name);
    for (int i = 0; i < count; ++i) dialog->checks[i] = (data[0] >> i) & 1;
    if (RunDialog(row.dialogClass, *dialog) != IDOK) return;
    data[0] = 0;
    for (int i = 0; i < count; ++i)
        if (dialog->checks[i]) data[0] |= uint8_t(1 << i);
    gDialogueResult = DLGRESULT_OK;
}

void LaunchAutosound(const T_BRIDGEROW& row, const char* name) {
    gDialogueResult = DLGRESULT_CANCEL;
    std::unique_ptr<BridgeDialog> dialog = MakeDialog(row.dialogClass, name);
    dialog->purgeUnused = gAutosoundPurgeUnused;
    if (RunDialog(row.dialogClass, *dialog) == IDOK) gAutosoundPurgeUnused = dialog->purgeUnused;
}

// Bits 0-2 of the single-shot preference; the other bits stay. The result
// stays Cancel: the changed preference is the effect.
void LaunchSingleShot(const T_BRIDGEROW& row, const char* name) {
    gDialogueResult = DLGRESULT_CANCEL;
    std::unique_ptr<BridgeDialog> dialog = MakeDialog(row.dialogClass, name);
    for (int i = 0; i < 3; ++i) dialog->checks[i] = (gKplSingleShot >> i) & 1;
    if (RunDialog(row.dialogClass, *dialog) != IDOK) return;
    int32_t bits = 0;
    for (int i = 0; i < 3; ++i)
        if (dialog->checks[i]) bits |= 1 << i;
    gKplSingleShot = (gKplSingleShot & ~7) | bits;
}

// EDIT_W_MONI and EDIT_MONITOR: the dialog reopens after each of its own
// buttons (they end it with 0) until OK or Cancel; Cancel puts the environment record back as it
// was before the first opening. A dialog that cannot be shown counts as Cancel.
void LaunchDisplayOptions(const T_BRIDGEROW& row, const char* name) {
    uint8_t saved[kEnvironmentSize];
    if (gEnvironment) std::memcpy(saved, gEnvironment, kEnvironmentSize);
    gDialogueResult = DLGRESULT_CANCEL;
    std::unique_ptr<BridgeDialog> dialog = MakeDialog(row.dialogClass, name);
    for (;;) {
        const int32_t code = RunDialog(row.dialogClass, *dialog);
        if (code == IDOK) {
            gDialogueResult = DLGRESULT_OK;
            return;
        }
        if (code == IDCANCEL || code < 0) break;
    }
    gDialogueResult = DLGRESULT_CANCEL;
    if (gEnvironment) std::memcpy(gEnvironment, saved, kEnvironmentSize);
}

// The history popup menu at the pointer: five texts with their command ids
// from the data block; while a pointer button is held the pump runs. The
// chosen command reaches the frame as an ordinary menu command; the result
// word is left as it was.
void LaunchHistoryMenu(const T_BRIDGEROW&, const char*) {
    ViewFrame* f = CurrentViewFrame();
    const uint8_t* data = DataBlock();
    if (!f || !data) return;
    const auto* commands = PtrAs<const uint8_t>(LoadU32(data, HISTORY_COMMANDS));
    std::vector<std::pair<std::string, uint32_t>> items;
    for (int i = 0; i < kHistoryItems; ++i) {
        const char* text = PtrAs<const char>(LoadU32(data, HISTORY_TEXTS + 4 * i));
        const uint32_t id = commands ? LoadU32(commands, 4 * (kHistoryFirstCommand + i)) : 0;
        items.emplace_back(text ? text : "", id);
    }
    f->TrackHistoryMenu(gMouseState ? gMouseState->x : 0, gMouseState ? gMouseState->y : 0, items);
    while (gMouseState && (gMouseState->buttons & POINTER_BUTTONS))
        if (!PumpMessages()) break;
}

}  // namespace

// ---- the tables ---------------------------------------------------------------------------------

const T_BRIDGEROW gDialogueHandlerTable[kDialogueHandlerRows] = {
    {"MENU_W_MAIN", T_BRIDGEKIND::Frame, nullptr, 0, LaunchFrame},
    {"MENU_S_MAIN", T_BRIDGEKIND::Frame, nullptr, 0, LaunchFrame},
    {"MENU_N_MAIN", T_BRIDGEKIND::Frame, nullptr, 0, LaunchFrame},
    {"MENU_P_MAIN", T_BRIDGEKIND::Frame, nullptr, 0, LaunchFrame},
    {"MENU_K_MAIN", T_BRIDGEKIND::Frame, nullptr, 0, LaunchFrame},
    {"MENU_E_MAIN", T_BRIDGEKIND::Frame, nullptr, 0, LaunchFrame},
    {"MENU_L_MAIN", T_BRIDGEKIND::Frame, nullptr, 0, LaunchFrame},
    {"MENU_W_TOOLS", T_BRIDGEKIND::Frame, nullptr, 0, LaunchFrame},
    {"MENU_S_TOOLS", T_BRIDGEKIND::Frame, nullptr, 0, LaunchFrame},
    {"MENU_N_TOOLS", T_BRIDGEKIND::Frame, nullptr, 0, LaunchFrame},
    {"MENU_P_TOOLS", T_BRIDGEKIND::Frame, nullptr, 0, LaunchFrame},
    {"MENU_E_TOOLS", T_BRIDGEKIND::Frame, nullptr, 0, LaunchFrame},
    {"MENU_W_STATUS", T_BRIDGEKIND::Frame, nullptr, 0, LaunchFrame},
    {"MENU_S_STATUS", T_BRIDGEKIND::Frame, nullptr, 0, LaunchFrame},
    {"MENU_P_STATUS", T_BRIDGEKIND::Frame, nullptr, 0, LaunchFrame},
    {"MENU_N_STATUS", T_BRIDGEKIND::Frame, nullptr, 0, LaunchFrame},
    {"MENU_L_STATUS", T_BRIDGEKIND::Frame, nullptr, 0, LaunchFrame},
    {"MENU_E_STATUS", T_BRIDGEKIND::Frame, nullptr, 0, LaunchFrame},
    {"EDIT_W_OBJNAM", T_BRIDGEKIND::ModalSpecial, "CEditWObjNameDlg", 229, LaunchObjectName},
    {"EDIT_PICKOBJ", T_BRIDGEKIND::ModalOwnSpecial, "CEditWPickObjDlg", 186, LaunchPickObject},
    {"EDIT_SHAPELIST", T_BRIDGEKIND::ModalOwnSpecial, "CEditWPickObjDlg", 186, LaunchPickList},
    {"EDIT_W_PICKFILT", T_BRIDGEKIND::ModalOwn, "CEditWPickFiltDlg", 230, LaunchModal},
    {"EDIT_W_IPS", T_BRIDGEKIND::ModalOwnSpecial, "CEditWInitPosDlg", 221, LaunchInitialPosition},
    {"EDIT_W_ISZ", T_BRIDGEKIND::ModalOwn, "CEditWInitSizeDlg", 222, LaunchModal},
    {"EDIT_W_INV", T_BRIDGEKIND::ModalOwn, "CEditWStdAttInvDlg", 220, LaunchModal},
    {"EDIT_W_INVF", T_BRIDGEKIND::ModalOwn, "CEditWFlagsDlg", 217, LaunchModal},
    {"EDIT_W_REMAP", T_BRIDGEKIND::MediaDialog, "CEditCRemapDlg", 291, LaunchOwnDialog},
    {"EDIT_W_ROTBOX", T_BRIDGEKIND::Polled, "CEditWRotBoxDlg", 233, LaunchRotateBox},
    {"EDIT_W_COL", T_BRIDGEKIND::MediaDialog, "CEditWColDlg", 362, LaunchOwnDialog},
    {"EDIT_W_LIT", T_BRIDGEKIND::MediaDialog, "CEditWLitColDlg", 368, LaunchOwnDialog},
    {"EDIT_W_DLC", T_BRIDGEKIND::MediaDialog, "CEditWInitLitColDlg", 370, LaunchOwnDialog},
    {"EDIT_W_DEF", T_BRIDGEKIND::MediaDialog, "CEditWInitColDlg", 367, LaunchOwnDialog},
    {"EDIT_W_ACL", T_BRIDGEKIND::MediaDialog, "CEditWAnimColDlg", 369, LaunchOwnDialog},
    {"EDIT_S_ACL", T_BRIDGEKIND::MediaDialog, "CEditSAnimColDlg", 372, LaunchOwnDialog},
    {"EDIT_W_BUB", T_BRIDGEKIND::MediaDialog, "CEditWSpeechDlg", 296, LaunchOwnDialog},
    {"EDIT_W_FOG", T_BRIDGEKIND::WorldDialog, "CEditWFogDlg", 482, LaunchOwnDialog},
    {"EDIT_SETCOL", T_BRIDGEKIND::MediaDialog, "CEditCSelColDlg", 294, LaunchOwnDialog},
    {"EDIT_C_FAC", T_BRIDGEKIND::MediaDialog, "CEditCSetCol", 182, LaunchOwnDialog},
    {"EDIT_P_BGCOL", T_BRIDGEKIND::MediaDialog, "CEditPRightDlg", 383, LaunchOwnDialog},
    {"EDIT_P_FGCOL", T_BRIDGEKIND::MediaDialog, "CEditPLeftColDlg", 382, LaunchOwnDialog},
    {"EDIT_C_FACSHP", T_BRIDGEKIND::MediaDialog, "CEditSFscShpDlg", 392, LaunchOwnDialog},
    {"EDIT_HORIZON", T_BRIDGEKIND::MediaDialog, "CEditCHorizonDlg", 292, LaunchOwnDialog},
    {"EDIT_SYSCOLS", T_BRIDGEKIND::MediaDialog, "CEditCSysColsDlg", 183, LaunchOwnDialog},
    {"EDIT_SETCOL", T_BRIDGEKIND::MediaDialog, "CEditCSelColDlg", 294, LaunchOwnDialog},
    {"EDIT_PALFAST", T_BRIDGEKIND::MediaDialog, "CEditCQuickDlg", 290, LaunchOwnDialog},
    {"EDIT_P_NAME", T_BRIDGEKIND::ModalSpecial, "CImageName", 187, LaunchShapeName},
    {"EDIT_PALETTE", T_BRIDGEKIND::MediaDialog, "CEditPalDlg", 185, LaunchOwnDialog},
    {"EDIT_S_FACORD", T_BRIDGEKIND::MediaDialog, "CEditSFacetDlg", 193, LaunchOwnDialog},
    {"EDIT_N_NAME", T_BRIDGEKIND::MediaDialog, "CSoundName", 184, LaunchOwnDialog},
    {"EDIT_W_MOVBOX", T_BRIDGEKIND::Polled, "CEditWMoveBoxMainDlg", 228, LaunchMoveBox},
    {"EDIT_S_ANICON", T_BRIDGEKIND::MediaDialog, "CEditSAniCon", 188, LaunchOwnDialog},
    {"EDIT_S_ANIM", T_BRIDGEKIND::MediaDialog, "CEditSAnim", 189, LaunchOwnDialog},
    {"EDIT_S_ATTRIBS", T_BRIDGEKIND::MediaDialog, "CEditSAttribs", 190, LaunchOwnDialog},
    {"EDIT_S_CUBE", T_BRIDGEKIND::MediaDialog, "CEditSCube", 191, LaunchOwnDialog},
    {"EDIT_S_EXTRUDE", T_BRIDGEKIND::MediaDialog, "CEditSExtrude", 192, LaunchOwnDialog},
    {"EDIT_S_GEOM", T_BRIDGEKIND::MediaDialog, "CEditSGeom", 194, LaunchOwnDialog},
    {"EDIT_S_MESHPNT", T_BRIDGEKIND::MediaDialog, "CEditSMeshPnt", 195, LaunchOwnDialog},
    {"EDIT_S_MESHSIZE", T_BRIDGEKIND::MediaDialog, "CEditSMeshSize", 196, LaunchOwnDialog},
    {"EDIT_S_OPTS", T_BRIDGEKIND::MediaDialog, "CEditSOpts", 197, LaunchOwnDialog},
    {"EDIT_S_REL", T_BRIDGEKIND::MediaDialog, "CEditSRel", 198, LaunchOwnDialog},
    {"EDIT_S_SHNAM", T_BRIDGEKIND::ModalSpecial, "CEditSShnam", 199, LaunchShapeName},
    {"EDIT_S_TXR", T_BRIDGEKIND::MediaDialog, "CEditSTxr", 200, LaunchOwnDialog},
    {"EDIT_S_SYSCOL", T_BRIDGEKIND::MediaDialog, "CEditSSysColsDlg", 385, LaunchOwnDialog},
    {"VRML_Options", T_BRIDGEKIND::ModalOwn, "CEditWExpVRML", 216, LaunchModal},
    {"VRML_EXPORT", T_BRIDGEKIND::Polled, "CEditWVRMLExportDlg", 302, LaunchVrmlExport},
    {"EDIT_K_TABLE", T_BRIDGEKIND::MediaDialog, "CEditKeyDialog", 388, LaunchOwnDialog},
    {"EDIT_MARKFUNC", T_BRIDGEKIND::MediaDialog, "CMarkerSetDialog", 389, LaunchOwnDialog},
    {"EDIT_USERKPL", T_BRIDGEKIND::MediaDialog, "CUserKPLDialog", 391, LaunchOwnDialog},
    {"EDIT_E_NAME", T_BRIDGEKIND::MediaDialog, "CDialogueNameDialog", 397, LaunchOwnDialog},
    {"EDIT_E_HOTKEY", T_BRIDGEKIND::MediaDialog, "CSetFocusKeyDialog", 398, LaunchOwnDialog},
    {"EDIT_C_ICON", T_BRIDGEKIND::MediaDialog, "CEditCIconDialog", 399, LaunchOwnDialog},
    {"EDIT_C_CONS", T_BRIDGEKIND::MediaDialog, "CEditCConsDialog", 400, LaunchOwnDialog},
    {"EDIT_C_TCON", T_BRIDGEKIND::MediaDialog, "CEditCTconDialog", 401, LaunchOwnDialog},
    {"EDIT_C_SPR", T_BRIDGEKIND::MediaDialog, "CEditCSprDialog", 402, LaunchOwnDialog},
    {"EDIT_C_USR", T_BRIDGEKIND::MediaDialog, "CEditCUsrDialog", 403, LaunchOwnDialog},
    {"EDIT_C_TEX", T_BRIDGEKIND::MediaDialog, "CEditCTexDialog", 404, LaunchOwnDialog},
    {"EDIT_C_NUM", T_BRIDGEKIND::MediaDialog, "CEditCNumDialog", 405, LaunchOwnDialog},
    {"EDIT_C_BAR", T_BRIDGEKIND::MediaDialog, "CEditCBarDialog", 406, LaunchOwnDialog},
    {"EDIT_E_TDV", T_BRIDGEKIND::MediaDialog, "CEditETdvDialog", 409, LaunchOwnDialog},
    {"EDIT_E_COLOUR", T_BRIDGEKIND::MediaDialog, "CEditEColourDialog", 414, LaunchOwnDialog},
    {"EDIT_E_ITEM", T_BRIDGEKIND::MediaDialog, "CEditEItemDialog", 422, LaunchOwnDialog},
    {"EDIT_S_NORM", T_BRIDGEKIND::MediaDialog, "EditSNormalDlg", 448, LaunchOwnDialog},
    {"EDIT_W_ADVD", T_BRIDGEKIND::WorldDialog, "CEdtiWAdvDisplayDlg", 452, LaunchOwnDialog},
    {"ALERT_TWTYPE", T_BRIDGEKIND::WorldDialog, "CTweenTypeDlg", 461, LaunchOwnDialog},
    {"EDIT_W_PROPERTIES", T_BRIDGEKIND::WorldDialog, "CObjectPropertiesDlg", 486, LaunchOwnDialog},
    {"EDIT_W_APPLYTEXTURE", T_BRIDGEKIND::WorldDialog, "CEditWApplyTextureDlg", 492, LaunchOwnDialog},
    {"EDIT_W_TEXCOORDS", T_BRIDGEKIND::WorldDialog, "CTextureCoordinatesDlg", 575, LaunchOwnDialog},
    {"EDIT_D_SBALL", T_BRIDGEKIND::ProportionalSheet, "CProportionalControlSetupSheet", 0, LaunchOwnDialog},
    {"EDIT_PICKLIST", T_BRIDGEKIND::ModalOwnSpecial, "CEditWPickObjDlg", 186, LaunchPickList},
};

const T_BRIDGEROW gDialogueHandlerTable2[kDialogueHandlerRows2] = {
    {"EDIT_W_HELP", T_BRIDGEKIND::ModalOwnSpecial, "CEditWInfoDlg", 246, LaunchWorldInfo},
    {"ALERT_HELP", T_BRIDGEKIND::ModalOwnSpecial, "CEditWInfoDlg", 246, LaunchWorldInfo},
    {"EDIT_COPYRGHT", T_BRIDGEKIND::Sheet, "CEditWSummaryPage1", 238, LaunchSummary},
    {"EDIT_W_SOR", T_BRIDGEKIND::ModalPreset, "CEditWSorDlg", 235, LaunchModal},
    {"EDIT_W_ATT", T_BRIDGEKIND::ModalPreset, "CEditAttachDlg", 180, LaunchModal},
    {"EDIT_W_ROT", T_BRIDGEKIND::ModalPreset, "CEditWRot", 232, LaunchModal},
    {"EDIT_W_ANG", T_BRIDGEKIND::ModalPreset, "CEditWAngDlg", 205, LaunchModal},
    {"EDIT_W_DYN", T_BRIDGEKIND::Sheet, "CEditWDyn1", 213, LaunchDynamicsSheet},
    {"EDIT_W_CLN", T_BRIDGEKIND::ModalPreset, "CEditCollCuboidDlg", 208, LaunchModal},
    {"EDIT_W_ANI", T_BRIDGEKIND::ModalPreset, "CEditWAnimDlg", 206, LaunchModal},
    {"EDIT_W_BEN", T_BRIDGEKIND::ModalPreset, "CEditWBendDlg", 207, LaunchModal},
    {"EDIT_W_SHO", T_BRIDGEKIND::ModalPreset, "CEditWShootDlg", 584, LaunchModal},
    {"EDIT_LIGHTOPTS", T_BRIDGEKIND::ModalSpecial, "CEditWAddColourDlg", 203, LaunchColourAttributes},
    {"EDIT_FACDIR", T_BRIDGEKIND::Polled, "CEditWFlipFacDlg", 218, LaunchFlipFacets},
    {"EDIT_LIGHTOBJ", T_BRIDGEKIND::Polled, "CEditWLightObjectDlg", 223, LaunchLightObject},
    {"EDIT_LIGHTSHAPE", T_BRIDGEKIND::Polled, "CEditWLightObjectDlg", 223, LaunchLightObject},
    {"EDIT_W_LIG", T_BRIDGEKIND::ModalPreset, "CEditWLightSourceDlg", 224, LaunchModal},
    {"EDIT_W_AMBIENT", T_BRIDGEKIND::ModalPreset, "CEditWAmbientDlg", 204, LaunchModal},
    {"EDIT_W_TXR", T_BRIDGEKIND::ModalPreset, "CEditWTexturesDlg", 240, LaunchModal},
    {"EDIT_PICKSPR", T_BRIDGEKIND::ModalSpecial, "CEditWPickObjDlg", 186, LaunchPickList},
    {"EDIT_W_SPX", T_BRIDGEKIND::ModalPreset, "CEditWTexturesUsedDlg", 241, LaunchModal},
    {"EDIT_T_TEXT2", T_BRIDGEKIND::ModalPreset, "CEditTText2Dlg", 181, LaunchModal},
    {"EDIT_T_CREP", T_BRIDGEKIND::ModalPreset, "CEditTCrepDlg", 202, LaunchModal},
    {"EDIT_W_SNX", T_BRIDGEKIND::ModalPreset, "CEditWSoundsUsedDlg", 236, LaunchModal},
    {"EDIT_W_DIS", T_BRIDGEKIND::ModalPreset, "CEditWDistInstDlg", 212, LaunchModal},
    {"EDIT_W_MONI", T_BRIDGEKIND::ModalSpecial, "CEditWDispOptsDlg", 210, LaunchDisplayOptions},
    {"EDIT_MONITOR", T_BRIDGEKIND::ModalSpecial, "CEditWDispOptsDlg", 210, LaunchDisplayOptions},
    {"EDIT_W_UPFLAGS", T_BRIDGEKIND::ModalOk, "CEditWPlayOptsDlg", 231, LaunchModal},
    {"EDIT_VIEWPOINT", T_BRIDGEKIND::Polled, "CEditWViewPointDlg", 243, LaunchViewpoint},
    {"EDIT_VIEWPATH", T_BRIDGEKIND::Polled, "CEditWVPPathDlg", 244, LaunchViewPath},
    {"EDIT_VIEWFRAME", T_BRIDGEKIND::ModalOk, "CEditWVPPSelFrameDlg", 245, LaunchModal},
    {"DEBUG_OPTS", T_BRIDGEKIND::ModalOk, "CEditWKPLDbgDlg", 234, LaunchModal},
    {"EDIT_W_GRID", T_BRIDGEKIND::ModalOk, "CEditWGridDlg", 219, LaunchModal},
    {"DEBUG_KPL", T_BRIDGEKIND::Polled, "CEditWDbgKPLDlg", 209, LaunchModal},
    {"DEBUG_VARS", T_BRIDGEKIND::ModalOk, "CEditWVarDispDlg", 242, LaunchModal},
    {"EDIT_NEWSOUND", T_BRIDGEKIND::ModalOk, "CEditNewSoundDlg", 278, LaunchModal},
    {"EDIT_N_SPTCH", T_BRIDGEKIND::ModalOk, "CEditNSPitchDlg", 279, LaunchModal},
    {"EDIT_N_PPTCH", T_BRIDGEKIND::ModalOk, "CEditNPPitchDlg", 283, LaunchModal},
    {"EDIT_LOPASS", T_BRIDGEKIND::ModalOk, "CEditHiLoPassDlg", 280, LaunchModal},
    {"EDIT_HIPASS", T_BRIDGEKIND::ModalOk, "CEditHiLoPassDlg", 280, LaunchModal},
    {"EDIT_BANDPASS", T_BRIDGEKIND::ModalOk, "CEditBandPassDlg", 282, LaunchModal},
    {"EDIT_P_SIZE2", T_BRIDGEKIND::ModalOk, "CEditPSize2Dlg", 284, LaunchModal},
    {"EDIT_P_SCALE", T_BRIDGEKIND::ModalOk, "CEditPScaleDlg", 285, LaunchModal},
    {"EDIT_P_SIZE", T_BRIDGEKIND::ModalOk, "CEditPSizeDlg", 286, LaunchModal},
    {"EDIT_P_HOTSP", T_BRIDGEKIND::ModalOk, "CEditPHotspDlg", 287, LaunchModal},
    {"EDIT_P_BRUSH", T_BRIDGEKIND::ModalOk, "CEditPBrushDlg", 288, LaunchModal},
    {"EDIT_P_SPRAYCAN", T_BRIDGEKIND::ModalOk, "CEditPSprayCanDlg", 289, LaunchModal},
    {"MENU_HISTORY", T_BRIDGEKIND::HistoryMenu, nullptr, 0, LaunchHistoryMenu},
    {"EDIT_W_DISTNC", T_BRIDGEKIND::Polled, "CEditWDistEditDlg", 211, LaunchDistanceEditor},
    {"~EDIT_W_DISTNC", T_BRIDGEKIND::Polled, "CEditWDistEditDlg", 211, LaunchDistanceEditor},
    {"EDIT_W_LAYERS", T_BRIDGEKIND::ModalPreset, "CEditLayersDlg", 300, LaunchModal},
    {"CONV_MAIN", T_BRIDGEKIND::Sheet, "CConvMainImpDlg", 0, LaunchConvMain},
    {"DXF_PROGRESS", T_BRIDGEKIND::Polled, "CEditDxfProgDlg", 374, LaunchDxfProgress},
    {"~DXF_PROGRESS", T_BRIDGEKIND::Polled, "CEditDxfProgDlg", 374, LaunchDxfProgress},
    {"DXF_SEL_BLOCKS", T_BRIDGEKIND::ModalOk, "CEditDxfSelBlocksDlg", 378, LaunchModal},
    {"DXF_SEL_OBJS", T_BRIDGEKIND::ModalOk, "CEditDxfSelObjsDlg", 379, LaunchModal},
    {"DXF_PROGRESS_2", T_BRIDGEKIND::Polled, "CEditDxfProg2Dlg", 375, LaunchDxfProgress},
    {"~DXF_PROGRESS_2", T_BRIDGEKIND::Polled, "CEditDxfProg2Dlg", 375, LaunchDxfProgress},
    {"FILE_APP_TYPE", T_BRIDGEKIND::WorldDialog, "CFileAppTypeDialog", 453, LaunchOwnDialog},
    {"EDIT_W_LINK", T_BRIDGEKIND::WorldDialog, "CEditWLink", 454, LaunchOwnDialog},
    {"EDIT_LIGHTOPTS2", T_BRIDGEKIND::ModalSpecial, "CEditWAddColour2Dlg", 495, LaunchColourAttributes},
    {"EDIT_W_ASN", T_BRIDGEKIND::ModalSpecial, "CEditAutosoundDlg", 533, LaunchAutosound},
    {"EDIT_SINGLESHOT", T_BRIDGEKIND::ModalSpecial, "CEditSingleShotDlg", 582, LaunchSingleShot},
    {kKplPrintDialogue, T_BRIDGEKIND::Polled, "CKPLPrintDlg", 267, LaunchKplPrint},
    {kKplPrintRefreshDialogue, T_BRIDGEKIND::Polled, "CKPLPrintDlg", 267, LaunchKplPrint},
    {"KPL_ERROR", T_BRIDGEKIND::Polled, "CKPLErrorDlg", 295, LaunchKplError},
    {"~KPL_ERROR", T_BRIDGEKIND::Polled, "CKPLErrorDlg", 295, LaunchKplError},
    {"MENU_V_TIMES", T_BRIDGEKIND::Polled, "CTimingsPanelDlg", 574, LaunchTimings},
    {"~MENU_V_TIMES", T_BRIDGEKIND::Polled, "CTimingsPanelDlg", 574, LaunchTimings},
    {"EDIT_RATES", T_BRIDGEKIND::ModalOk, "CEditFrameRates", 447, LaunchModal},
    // The colour tool windows closed by the engine when its loop ends without them.
    {"~EDIT_C_FAC", T_BRIDGEKIND::MediaDialog, "CEditCSetCol", 182, LaunchOwnDialog},
    {"~EDIT_C_FACSHP", T_BRIDGEKIND::MediaDialog, "CEditSFscShpDlg", 392, LaunchOwnDialog},
    {"~EDIT_PALETTE", T_BRIDGEKIND::MediaDialog, "CEditPalDlg", 185, LaunchOwnDialog},
    {"~EDIT_PALFAST", T_BRIDGEKIND::MediaDialog, "CEditCQuickDlg", 290, LaunchOwnDialog},
    {"~EDIT_FACDIR", T_BRIDGEKIND::Polled, "CEditWFlipFacDlg", 218, LaunchFlipFacets},
};

// ---- lookup and protocol ----------------------------------------------------------------------------

const T_BRIDGEROW* FindBridgeRow(const char* name) {
    if (!name) return nullptr;
    if (const T_BRIDGEROW* row = FindInTable(gDialogueHandlerTable, kDialogueHandlerRows, name)) return row;
    return FindInTable(gDialogueHandlerTable2, kDialogueHandlerRows2, name);
}

bool BridgeRowServed(const T_BRIDGEROW& row) {
    if (!row.launcher) return false;
    switch (row.kind) {
        case T_BRIDGEKIND::Frame:
        case T_BRIDGEKIND::HistoryMenu:
            return CurrentViewFrame() != nullptr;
        case T_BRIDGEKIND::MediaDialog:
        case T_BRIDGEKIND::WorldDialog:
        case T_BRIDGEKIND::ProportionalSheet: {
            const T_BRIDGEDIALOG* d = FindBridgeDialog(row.dialogClass);
            return d && d->launch;
        }
        default:
            if (row.launcher == LaunchPickList && !Buildable("CEditWPickMultiDlg")) return false;
            return Buildable(row.dialogClass);
    }
}

int32_t MfcDialogueForName(const char* name, int32_t* result) {
    bool wasIdle = false;
    if (ViewFrame* f = CurrentViewFrame()) f->UpdateEditorStatusBar();
    if (!name || !*name) {
        // The poll: the open tool window's launcher, else a pending result once.
        if (!gEditorDialogWnd) return gDialogueResult ? HandOutResult(result) : 0;
        name = gEditorDialogName;
    } else {
        gEditorDialogName[0] = 0;
        wasIdle = gEditorDialogWnd == 0;
        if (wasIdle && FlushesInput(name)) FlushInputAfterDialog();
    }
    int32_t value;
    const T_BRIDGEROW* row = FindInTable(gDialogueHandlerTable, kDialogueHandlerRows, name);
    if (row && BridgeRowServed(*row)) {
        row->launcher(*row, name);
        if (!gEditorDialogWnd) FlushInputAfterDialog();
        // The frame's menus and bars are put up, not answered: a command the
        // user chose meanwhile stays for the mode's next poll (a command that
        // lights its button must not take it as its tool menu's answer).
        value = row->kind == T_BRIDGEKIND::Frame ? NoResult(result) : HandOutResult(result);
    } else {
        value = MfcDialogueForName2(name, result);
    }
    if (wasIdle && gEditorDialogWnd) {
        std::strncpy(gEditorDialogName, name, kEditorDialogNameSize - 1);
        gEditorDialogName[kEditorDialogNameSize - 1] = 0;
    }
    return value;
}

int32_t MfcDialogueForName2(const char* name, int32_t* result) {
    if (!name) return 0;
    const T_BRIDGEROW* row = FindInTable(gDialogueHandlerTable2, kDialogueHandlerRows2, name);
    if (!row || !BridgeRowServed(*row)) return 0;
    row->launcher(*row, name);
    if (!gEditorDialogWnd && FlushesInput(name)) FlushInputAfterDialog();
    return HandOutResult(result);
}

void DelayWithMessages(uint32_t milliseconds) {
    const uint32_t start = MonotonicMs();
    do {
        if (!PumpMessages()) return;
    } while (MonotonicMs() - start < milliseconds);
}

// ---- dialogs ------------------------------------------------------------------------------------

void RegisterBridgeDialog(const T_BRIDGEDIALOG& dialog) {
    for (T_BRIDGEDIALOG& d : Dialogs())
        if (std::strcmp(d.className, dialog.className) == 0) {
            d = dialog;
            return;
        }
    Dialogs().push_back(dialog);
}

const T_BRIDGEDIALOG* FindBridgeDialog(const char* className) {
    if (!className) return nullptr;
    for (const T_BRIDGEDIALOG& d : Dialogs())
        if (std::strcmp(d.className, className) == 0) return &d;
    return nullptr;
}
