// The proportional control setup (the engine dialogue EDIT_D_SBALL): the data
// block it edits and the rules of its four pages. No widgets here; the sheet
// is shell/prop_setup_sheet.cpp.
//
// T_PROPSETUP, the block gDialogueData points at (offsets from that pointer):
//   -2            uint8 state: bits 0-1 the device shown (0..2), bits 2-5 the
//                 page shown as one bit (1 Response, 2 Translation, 4
//                 Rotation, 8 Buttons), bits 6-7 kept
//   16            16 bytes type name: at most 15 characters and a zero
//   34 + 13d      T_PROPRESPONSE of device d (0..2)
//   128 + 8k      T_PROPASSIGN entry k (0..59)
// T_PROPRESPONSE (13 signed bytes): sensitivities of X, Y, Z translation and
// X, Y, Z rotation (0..15 each), dead zones in the same order (0..63 each),
// the number of simultaneous axes (0..6).
// T_PROPASSIGN: int32 event code of the assigned action, Ref32 of its display
// text. Entries: buttons k = 8d + i (button i 0..7 of device d); directions
// k = 24 + 12d + 6r + j (r 0 translation, 1 rotation; j 0..5 for X+, X-, Y+,
// Y-, Z+, Z-).
//
// Results left in gDialogueResult: 0x54000003 for the Response page's
// "Se&lect"; 0x54000008 + 2k for "Select" of entry k and 0x54000009 + 2k for
// its "KPL"; 0x58000001 OK and 0x58000002 Cancel.
#pragma once

#include <cstdint>
#include <string>

enum : int32_t {
    PROPSETUP_STATE = -2,
    PROPSETUP_TYPE_NAME = 16,
    PROPSETUP_RESPONSES = 34,
    PROPSETUP_ASSIGNS = 128,
    kPropTypeNameSize = 16,
    kPropResponseSize = 13,
    kPropAssignSize = 8,
    kPropAssignCount = 60,
    kPropSetupSize = PROPSETUP_ASSIGNS + kPropAssignCount * kPropAssignSize,
    kPropDevices = 3,
    kPropAxes = 6,
    kPropButtons = 8,
    kPropDirectionsFirst = 24,
};
enum : int32_t {
    PROPRESP_SENSITIVITY = 0,  // six signed bytes
    PROPRESP_DEAD_ZONE = 6,    // six signed bytes
    PROPRESP_AXES = 12,        // signed byte
    PROPASSIGN_CODE = 0,       // int32
    PROPASSIGN_TEXT = 4,       // Ref32
};
// State byte fields.
enum : uint8_t {
    PROPSTATE_DEVICE = 0x03,
    PROPSTATE_PAGE = 0x3C,
    PROPSTATE_PAGE_SHIFT = 2,
};
// Page bits (bits 2-5 of the state byte, shifted down) and page indexes.
enum : int32_t {
    PROPPAGE_RESPONSE = 1,
    PROPPAGE_TRANSLATION = 2,
    PROPPAGE_ROTATION = 4,
    PROPPAGE_BUTTONS = 8,
};
constexpr int32_t kSensitivityTop = 15;
constexpr int32_t kDeadZoneTop = 63;
constexpr int32_t kSimultaneousAxesTop = 6;

constexpr uint32_t kPropPickResponse = 0x54000003;
constexpr uint32_t kPropPickFirst = 0x54000008;
// A mark function's code enables an entry's "KPL" button.
constexpr uint32_t kMarkFunctionFirst = 0x46008000;
constexpr uint32_t kMarkFunctionLast = 0x4600807F;
// The sheet's private message: lParam is the result, the sheet ends with 0.
constexpr uint32_t WM_PROPSETUP_END = 0x52C;

inline uint32_t PropSelectCode(int32_t k) { return kPropPickFirst + 2 * uint32_t(k); }
inline uint32_t PropKplCode(int32_t k) { return PropSelectCode(k) + 1; }
inline int32_t PropButtonEntry(int32_t device, int32_t button) { return kPropButtons * device + button; }
inline int32_t PropDirectionEntry(int32_t device, int32_t rotation, int32_t direction) {
    return kPropDirectionsFirst + 2 * kPropAxes * device + kPropAxes * rotation + direction;
}
inline bool IsMarkFunctionCode(uint32_t code) { return code >= kMarkFunctionFirst && code <= kMarkFunctionLast; }

struct T_PROPRESPONSE {
    int32_t sensitivity[kPropAxes] = {};
    int32_t deadZone[kPropAxes] = {};
    int32_t axes = 0;
};

// The block the sheet edits: gDialogueData, checked to reach from the state
// byte to the last assignment when the engine gave its reach; null when
// there is none.
uint8_t* PropSetupBlock();

// The state byte's device (0..2; 3 reads as 0) and page bit, and their changes
// (the other bits kept).
int32_t PropDevice(const uint8_t* block);
void SetPropDevice(uint8_t* block, int32_t device);
int32_t PropPageBit(const uint8_t* block);
void SetPropPageBit(uint8_t* block, int32_t bit);
// The page index (0 Response, 1 Translation, 2 Rotation, 3 Buttons) the sheet
// starts on: the page bit's, Response for any other value.
int32_t PropStartPage(const uint8_t* block);
// The page bit of a page index and back.
int32_t PropPageBitOf(int32_t pageIndex);

std::string PropTypeName(const uint8_t* block);
T_PROPRESPONSE LoadPropResponse(const uint8_t* block, int32_t device);
// Writes the type name (cut to 15 characters, zero-filled) and the device's
// 13 response bytes.
void StorePropResponse(uint8_t* block, int32_t device, const std::string& typeName, const T_PROPRESPONSE& r);

// An entry's event code, and its display text: read up to its zero within
// the engine block that holds it (empty for none or a reference outside).
uint32_t PropAssignCode(const uint8_t* block, int32_t k);
std::string PropAssignText(const uint8_t* block, int32_t k);

// The help topic of a Rotation page control (its own number elsewhere).
int32_t RotationHelpTopic(int32_t controlId);
