// Projectiles, object texts, alerts and dialogues for object programs:
// firing an object along a gun's shooting points, the points of those pairs,
// the text an object carries, the engine's alert with one of seven button
// sets, and a dialogue, menu or toolbox run by resource name on a data block
// of the program's own.
#include <cstring>
#include <string>

#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/hierarchy.h"
#include "engine/core/message_table.h"
#include "engine/core/world_db.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/kpl/kpl_builtins.h"
#include "engine/kpl/kpl_local.h"
#include "engine/shell_services.h"

namespace {

// ---- firing and shooting points ---------------------------------------------------------------------
// fire(projectile, gun, n): along pair n (counted from 1) of the gun.
void OpFire() {
    KplEntry n = KplPopRaw();
    int32_t gun, projectile;
    ObjectArgumentNumbered(ATTR_STANDARD, &gun);
    ObjectArgumentNumbered(ATTR_STANDARD, &projectile);
    // n - 1, wrapping, taken as a 16-bit number
    int32_t pair = int16_t(uint32_t(KplIntegerBeside(n, gun >= 0 && projectile >= 0)) - 1u);
    if (gKplStatus <= 0 || gun < 0 || projectile < 0 || pair < 0) return;
    FireObject(uint32_t(gun), uint32_t(pair), uint32_t(projectile));
}

// shooto(obj, n), shootv(obj, n): the first or second point of pair n.
template <int32_t field>
void OpShootPoint() {
    KplEntry n = KplPopRaw();
    uint8_t* rec = ObjectArgument(ATTR_SHOOT);
    int32_t at = KplEntryOffset(rec, ATTRREC_COUNT, ATTRREC_ENTRIES, kShootPairSize, KplIntegerBeside(n, rec != nullptr));
    PushKplRecordField(at >= 0 ? rec : nullptr, at + field, KPLREF_RO_USHORT);
}

// text(obj): the object's text, read-only; null when it has none.
void OpText() {
    uint8_t* rec = ObjectArgument(ATTR_TEXT);
    int32_t length = rec ? LoadU16(rec, ATTRHEAD_LENGTH) - ATTRREC_DATA : 0;
    if (length <= 0) return KplPush(KPLTYPE_STRING, 0);
    KplNoteEngineField(rec + ATTRREC_DATA, length, 0);
    KplPush(KPLTYPE_STRING, int32_t(RefOf(rec + ATTRREC_DATA)));
}

// ---- alerts -----------------------------------------------------------------------------------------------
// Set while an alert of a program is on screen.
bool gKplAlertShowing;

// The engine alert's button kind for an alert kind: kinds 0 to 6 are the
// alert's sets 1 to 7 (OK; Cancel; OK and Cancel twice; OK, Continue and
// Cancel; Save, Discard and Cancel; Remap, Leave and Cancel); any other kind
// shows the single OK button that Escape does not answer.
int32_t AlertButtonKind(int32_t kind) { return kind >= 0 && kind <= 6 ? kind + 1 : 8; }

// The alert's answer on the value stack: Cancel 0, the third button -1, OK 1.
int32_t AlertAnswer(uint32_t result) {
    if (result == RESULT_CANCEL) return 0;
    if (result == RESULT_THIRD) return -1;
    return 1;
}

constexpr int32_t kNullAlertMessage = 0;

void OpAlert() {
    if (gKplAlertShowing) {
        KplEntry kind = KplPopRaw(), message = KplPopRaw();
        if (kind.tag != KPLTYPE_INT || !(message.tag & kKplTagPointerBit)) gKplStatus = KPLERR_TYPE;
        return KplPushInt(-1);
    }
    int32_t kind = KplPopInt();
    Ref32 message = PopKplString();
    if (gKplStatus <= 0) return KplPushInt(0);
    std::string text = Msg(kNullAlertMessage);
    if (message != 0 && !KplReadText(message, &text)) return KplPushInt(0);
    gKplAlertShowing = true;
    uint32_t result = AlertBox(text.c_str(), ALERT_INFO, AlertButtonKind(kind));
    gKplAlertShowing = false;
    KplPushInt(AlertAnswer(result));
}

// ---- dialogues ------------------------------------------------------------------------------------------------
// Slot 16 of a dialogue's root item: how it is run.
constexpr int32_t kRootItem = 0;
constexpr int32_t kRunModeSlot = 16;
constexpr uint32_t kRunAtPointer = 4;
constexpr uint32_t kRunClearingMark = 6;
constexpr uint32_t kRootMarkBit = 0x2000;
constexpr uint8_t kScriptDialogueMode = 1;

int32_t RunNamedDialogue(const std::string& name) {
    uint8_t* root = FindDialogueByName(name.c_str());
    if (!root) return int32_t(kDialogueCancel);
    uint32_t mode = GetDialItemValue(root, kRootItem, kRunModeSlot);
    if (mode == kRunAtPointer) return RunDialogueAtPointer(name.c_str());
    int32_t result = RunDialogue(name.c_str());
    if (mode == kRunClearingMark)
        if (uint8_t* again = FindDialogueByName(name.c_str())) ClearDialItemFlags(again, kRootItem, kRootMarkBit);
    return result;
}

// dialog(name, data): the dialogue's buffer slots read and write the
// program's variable or array `data` (the bytes from the pointer to the end
// of its place, which must be writable); a null pointer keeps the data block
// in use.
void OpDialog() {
    uint8_t formerMode = SetScriptDialogueMode(kScriptDialogueMode);
    KplEntry data = KplPopRaw();
    Ref32 name = PopKplString();
    if (!(data.tag & kKplTagPointerBit)) {
        gKplStatus = KPLERR_TYPE;
        SetScriptDialogueMode(formerMode);
        return;
    }
    uint8_t* block = nullptr;
    int32_t reach = 0;
    if (data.value != 0 && gKplStatus > 0) {
        reach = KplReadableBytes(Ref32(data.value));
        block = reach > 0 ? KplAccess(Ref32(data.value), reach, 1) : nullptr;
    }
    std::string text;
    bool named = name != 0 && gKplStatus > 0 && KplReadText(name, &text);
    int32_t result = int32_t(kDialogueCancel);
    if (gKplStatus > 0 && (data.value == 0 || block)) {
        if (block) {
            DialogueDataScope scope(block, 0, reach);
            result = named ? RunNamedDialogue(text) : result;
        } else {
            result = named ? RunNamedDialogue(text) : result;
        }
    }
    SetScriptDialogueMode(formerMode);
    KplPushInt(result);
}

}  // namespace

void InstallKplFileAndFireBuiltins(KplHandler* t) {
    InstallKplFileBuiltins(t);
    t[400] = OpFire;
    t[401] = OpShootPoint<SHOOT_TO>;
    t[402] = OpShootPoint<SHOOT_FROM>;
    t[408] = OpText;
    t[409] = OpAlert;
    t[410] = OpDialog;
}
